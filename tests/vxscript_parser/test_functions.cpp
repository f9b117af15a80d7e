/*
 * Calls the script language's built-in functions directly through VXFunctions, with no script or
 * parser involved, and checks their names, argument counts, results and error reports. The tests
 * hand literal arguments to the call() helper, which turns them into the pointer array that
 * F::call takes and returns the value and the error together. Expected results come in two groups:
 * real arguments give a REAL, while integer arguments to functions such as abs, max and clamp keep
 * the INT type. The random number test works on the engine's global seed, so it saves the seed
 * first and puts it back at the end.
 */
#include <gtest/gtest.h>

#include "core/math/math_funcs.h"
#include "modules/vxscript/vx_functions.h"
#include "tests/harness/error_capture.h"
#include "tests/vxscript_parser/vxscript_test.h"

#include <math.h>

#include <set>
#include <vector>

namespace {

typedef VXFunctions F;

// Holds both outputs of F::call. The value matters after some failures too, because convert() and
// range() put their error text there.
struct CallResult {
	Variant value;
	Variant::CallError error;
};

CallResult call(F::Function p_func, const std::vector<Variant> &p_args) {
	// The pointers refer to the elements of p_args, so they are valid only during this call. An
	// empty list is passed as nullptr with a count of 0.
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	CallResult r;
	F::call(p_func, ptrs.empty() ? nullptr : ptrs.data(), (int)ptrs.size(), r.value, r.error);
	return r;
}

// Takes each id to its name and back. A name shared by two ids would fail the lookup for one of
// them and also shrink the set below 66.
TEST(VXFunctions, TableOfNames) {
	std::set<std::string> names;
	for (int i = 0; i < F::FUNC_MAX; i++) {
		std::string n = F::get_func_name(F::Function(i));
		EXPECT_FALSE(n.empty());
		names.insert(n);
		EXPECT_EQ(F::find_function(from_std(n)), F::Function(i));
		// The info record carries no name, so code that needs one for a message has to ask
		// get_func_name.
		EXPECT_TRUE(String(F::get_info(F::Function(i)).name).empty());
	}
	EXPECT_EQ(names.size(), 66u);
	EXPECT_STREQ(F::get_func_name(F::MATH_SIN), "sin");
	EXPECT_STREQ(F::get_func_name(F::LOGIC_NEAREST_PO2), "nearest_po2");
	EXPECT_STREQ(F::get_func_name(F::TEXT_STR), "str");
	EXPECT_STREQ(F::get_func_name(F::COLOR8), "Color8");
	EXPECT_STREQ(F::get_func_name(F::INSTANCE_FROM_ID), "instance_from_id");
	// Pins the number itself: 66 names counted from 0 make 65 the last id, so inserting or
	// removing a function shows up here.
	EXPECT_EQ((int)F::INSTANCE_FROM_ID, 65);
	// FUNC_MAX doubles as the "not found" result, so callers must compare with it before using the
	// id.
	EXPECT_EQ(F::find_function("nope"), F::FUNC_MAX);
}

TEST(VXFunctions, DeterministicOnes) {
	// The list has to be complete, because the loop below checks both directions: a function left
	// out of it must report false.
	const F::Function deterministic[] = {
		F::MATH_SIN, F::MATH_COS, F::MATH_TAN, F::MATH_SINH, F::MATH_COSH, F::MATH_TANH, F::MATH_ASIN, F::MATH_ACOS,
		F::MATH_ATAN, F::MATH_ATAN2, F::MATH_SQRT, F::MATH_FMOD, F::MATH_FPOSMOD, F::MATH_FLOOR, F::MATH_CEIL, F::MATH_ROUND,
		F::MATH_ABS, F::MATH_SIGN, F::MATH_POW, F::MATH_LOG, F::MATH_EXP, F::MATH_ISNAN, F::MATH_ISINF, F::MATH_EASE,
		F::MATH_DECIMALS, F::MATH_STEPIFY, F::MATH_LERP, F::MATH_DECTIME, F::MATH_DEG2RAD, F::MATH_RAD2DEG, F::MATH_LINEAR2DB,
		F::MATH_DB2LINEAR, F::LOGIC_MAX, F::LOGIC_MIN, F::LOGIC_CLAMP, F::LOGIC_NEAREST_PO2, F::TYPE_CONVERT, F::TYPE_OF,
		F::TYPE_EXISTS, F::TEXT_CHAR, F::TEXT_STR, F::COLOR8
	};
	std::set<int> d(std::begin(deterministic), std::end(deterministic));
	for (int i = 0; i < F::FUNC_MAX; i++)
		EXPECT_EQ(F::is_deterministic(F::Function(i)), d.count(i) == 1) << F::get_func_name(F::Function(i));
}

// For a wrong count, error.argument holds a limit and not a position: the minimum when there are
// too few, the maximum when there are too many. Color8 takes 3 or 4 arguments, so 2 arguments
// report 3 and 5 arguments report 4.
TEST(VXFunctions, ArityIsCheckedFirst) {
	CallResult r = call(F::MATH_SIN, {});
	EXPECT_EQ(r.error.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
	EXPECT_EQ(r.error.argument, 1);
	r = call(F::MATH_ATAN2, { 1, 2, 3 });
	EXPECT_EQ(r.error.error, Variant::CallError::CALL_TOO_MANY_ARGUMENTS);
	EXPECT_EQ(r.error.argument, 2);
	EXPECT_EQ(r.value.get_type(), Variant::NIL);
	r = call(F::COLOR8, { 1, 2 });
	EXPECT_EQ(r.error.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
	EXPECT_EQ(r.error.argument, 3);
	r = call(F::COLOR8, { 1, 2, 3, 4, 5 });
	EXPECT_EQ(r.error.error, Variant::CallError::CALL_TOO_MANY_ARGUMENTS);
	EXPECT_EQ(r.error.argument, 4);
	r = call(F::GEN_RANGE, {});
	EXPECT_EQ(r.error.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
	EXPECT_EQ(r.error.argument, 1);
	r = call(F::GEN_RANGE, { 1, 2, 3, 4 });
	EXPECT_EQ(r.error.error, Variant::CallError::CALL_TOO_MANY_ARGUMENTS);
	EXPECT_EQ(r.error.argument, 3);
	// Calling str with no arguments still gives a string, not nil.
	EXPECT_EQ(call(F::TEXT_STR, {}).value.get_type(), Variant::STRING);

	// The capture has to exist before the failing call, or ec.last() would have no message to
	// return.
	ErrorCapture ec;
	Variant keep = 7;
	Variant::CallError ce;
	// An id out of range reports an engine error and leaves the result variable as it was, hence
	// the 7 checked below.
	F::call(F::FUNC_MAX, nullptr, 0, keep, ce);
	EXPECT_EQ(ec.last(), "Method/Function Failed.");
	EXPECT_EQ((int)keep, 7);
}

// One call whose result must be a REAL within 1e-9 of the expected number.
struct RealCase {
	F::Function func;
	std::vector<Variant> args;
	double expected;
};

TEST(VXFunctions, NumericResults) {
	// Some rows fix less obvious results. fposmod of -4 by 2 is 2, not 0, while -3 by 2 is 1.
	// Halves round away from zero. ease treats an input of 2.0 as 1.0, and a negative curve eases
	// both ends: 0.25 with -2 is (0.25 * 2)^2 / 2 = 0.125. dectime shrinks the magnitude and keeps
	// the sign: -5 less 1 * 2 is -3. One real among the arguments of max, min or clamp is enough
	// for a REAL.
	const RealCase cases[] = {
		{ F::MATH_SIN, { 0.5 }, sin(0.5) },
		{ F::MATH_COS, { 1 }, cos(1.0) },
		{ F::MATH_ATAN2, { 1, -1 }, atan2(1.0, -1.0) },
		{ F::MATH_SQRT, { 16 }, 4.0 },
		{ F::MATH_FMOD, { -7, 3 }, -1.0 },
		{ F::MATH_FPOSMOD, { -4, 2 }, 2.0 },
		{ F::MATH_FPOSMOD, { -3, 2 }, 1.0 },
		{ F::MATH_FPOSMOD, { 5, 3 }, 2.0 },
		{ F::MATH_FLOOR, { -1.5 }, -2.0 },
		{ F::MATH_CEIL, { 1.2 }, 2.0 },
		{ F::MATH_ROUND, { -2.5 }, -3.0 },
		{ F::MATH_ROUND, { 2.5 }, 3.0 },
		{ F::MATH_POW, { 2, 10 }, 1024.0 },
		{ F::MATH_LOG, { 1 }, 0.0 },
		{ F::MATH_EXP, { 0 }, 1.0 },
		{ F::MATH_EASE, { 0.5, 2.0 }, 0.25 },
		{ F::MATH_EASE, { 2.0, 0.5 }, 1.0 },
		{ F::MATH_EASE, { 0.25, -2.0 }, 0.125 },
		{ F::MATH_EASE, { 0.5, 0.0 }, 0.0 },
		{ F::MATH_STEPIFY, { 5, 0 }, 5.0 },
		{ F::MATH_LERP, { 0, 10, 0.25 }, 2.5 },
		{ F::MATH_DECTIME, { -5, 1, 2 }, -3.0 },
		{ F::MATH_DEG2RAD, { 180 }, 3.141592653589793 },
		{ F::MATH_RAD2DEG, { 3.141592653589793 }, 180.0 },
		{ F::MATH_LINEAR2DB, { 1 }, 0.0 },
		{ F::MATH_DB2LINEAR, { 0 }, 1.0 },
		{ F::MATH_ABS, { -2.5 }, 2.5 },
		{ F::MATH_SIGN, { -0.5 }, -1.0 },
		{ F::LOGIC_MAX, { 1, 2.5 }, 2.5 },
		{ F::LOGIC_MIN, { 1.5, 2 }, 1.5 },
		{ F::LOGIC_CLAMP, { 5.0, 0, 3 }, 3.0 },
	};
	for (const RealCase &c : cases) {
		CallResult r = call(c.func, c.args);
		EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK) << F::get_func_name(c.func);
		EXPECT_EQ(r.value.get_type(), Variant::REAL) << F::get_func_name(c.func);
		EXPECT_NEAR((double)r.value, c.expected, 1e-9) << F::get_func_name(c.func);
	}
	// 1.26 goes to the nearest multiple of 0.1, which is 1.3; the tolerance is looser than in the
	// table.
	EXPECT_NEAR((double)call(F::MATH_STEPIFY, { 1.26, 0.1 }).value, 1.3, 1e-6);
	// The magnitude 1 less 1 * 2 would fall below zero and stops there. Since -0.0 equals 0.0 in a
	// comparison, only signbit can see the sign.
	EXPECT_EQ(std::signbit((double)call(F::MATH_DECTIME, { -1, 1, 2 }).value), true); // a zero with the value's sign
	EXPECT_TRUE((bool)call(F::MATH_ISNAN, { NAN }).value);
	EXPECT_TRUE((bool)call(F::MATH_ISINF, { INFINITY }).value);
	EXPECT_EQ((int)call(F::MATH_DECIMALS, { 0.01 }).value, 2);
	EXPECT_EQ((int)call(F::MATH_DECIMALS, { 5 }).value, 0);
	// The count of decimals stops at 9, though 1e-12 would need 12.
	EXPECT_EQ((int)call(F::MATH_DECIMALS, { 1e-12 }).value, 9);
}

TEST(VXFunctions, IntegerResults) {
	CallResult r = call(F::MATH_ABS, { -5 });
	EXPECT_EQ(r.value.get_type(), Variant::INT);
	EXPECT_EQ((int)r.value, 5);
	// The magnitude of -2147483648 does not fit in 32 bits, so the same negative number comes
	// back.
	EXPECT_EQ((int)call(F::MATH_ABS, { (int)0x80000000 }).value, (int)0x80000000); // wraps, no overflow
	EXPECT_EQ((int)call(F::MATH_SIGN, { -9 }).value, -1);
	EXPECT_EQ(call(F::MATH_SIGN, { 0 }).value.get_type(), Variant::INT);
	r = call(F::LOGIC_CLAMP, { 5, 0, 3 });
	EXPECT_EQ(r.value.get_type(), Variant::INT);
	EXPECT_EQ((int)r.value, 3);
	EXPECT_EQ((int)call(F::LOGIC_MAX, { 3, 9 }).value, 9);
	EXPECT_EQ(call(F::LOGIC_MAX, { 3, 9 }).value.get_type(), Variant::INT);
	// Rounds up to a power of two: 5 becomes 8, 1 is one already, and 0 stays 0.
	EXPECT_EQ((int)call(F::LOGIC_NEAREST_PO2, { 0 }).value, 0);
	EXPECT_EQ((int)call(F::LOGIC_NEAREST_PO2, { 1 }).value, 1);
	EXPECT_EQ((int)call(F::LOGIC_NEAREST_PO2, { 5 }).value, 8);
	EXPECT_EQ((int)call(F::TYPE_OF, { String("x") }).value, (int)Variant::STRING);
}

TEST(VXFunctions, InvalidArguments) {
	for (F::Function f : { F::MATH_ABS, F::MATH_SIGN }) {
		CallResult r = call(f, { String("x") });
		EXPECT_EQ(r.error.error, Variant::CallError::CALL_INVALID_ARGUMENT);
		// Here error.argument is an index counted from 0, unlike the limits reported for a wrong
		// count.
		EXPECT_EQ(r.error.argument, 0);
		EXPECT_EQ(r.error.expected, Variant::REAL);
	}
	// 99 is not a Variant type. The error names INT as the expected type and the value carries the
	// readable message.
	CallResult r = call(F::TYPE_CONVERT, { 1, 99 });
	EXPECT_EQ(r.error.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	EXPECT_EQ(r.error.expected, Variant::INT);
	EXPECT_EQ(to_std(r.value), "Invalid type argument to convert(), use TYPE_* constants.");
}

TEST(VXFunctions, ConversionsAndText) {
	CallResult r = call(F::TYPE_CONVERT, { String("12"), (int)Variant::INT });
	EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(r.value.get_type(), Variant::INT);
	EXPECT_EQ((int)r.value, 12);
	// The pieces are joined without a separator, and a bool is written with a capital letter.
	EXPECT_EQ(to_std(call(F::TEXT_STR, { 1, String("a"), true }).value), "1aTrue");
	EXPECT_EQ(to_std(call(F::TEXT_CHAR, { 65 }).value), "A");
	EXPECT_TRUE((bool)call(F::TYPE_EXISTS, { String("Object") }).value);
	EXPECT_FALSE((bool)call(F::TYPE_EXISTS, { String("NoSuchClass") }).value);
	// Channels run from 0 to 255, and a missing alpha means opaque. In the next call an alpha of
	// 51 gives 51 / 255 = 0.2.
	Color c = call(F::COLOR8, { 255, 0, 0 }).value;
	EXPECT_EQ(c, Color(1, 0, 0, 1));
	Color ca = call(F::COLOR8, { 0, 0, 255, 51 }).value;
	EXPECT_FLOAT_EQ(ca.a, 0.2f);
}

TEST(VXFunctions, RandomNumbersShareTheEngineGenerator) {
	// The seed is shared by the whole process, so it is restored below to keep this test from
	// affecting others.
	uint32_t saved = Math::get_seed();
	call(F::MATH_SEED, { 0 });
	EXPECT_EQ((int)call(F::MATH_RAND, {}).value, 761887);
	EXPECT_EQ(Math::get_seed(), 0x800BA01Fu);
	// rand_seed returns the number together with the following seed, the same two values that
	// seeding with 0 and calling rand gave above.
	CallResult pair = call(F::MATH_RANDSEED, { 0 });
	Array a = pair.value;
	ASSERT_EQ(a.size(), 2);
	EXPECT_EQ((int)a[0], 761887);
	// The seed has its top bit set and comes back as a negative int; the cast restores the
	// unsigned value.
	EXPECT_EQ((uint32_t)(int)a[1], 0x800BA01Fu);
	EXPECT_EQ(Math::get_seed(), 0x800BA01Fu); // untouched by rand_seed
	double f = call(F::MATH_RANDF, {}).value;
	EXPECT_GE(f, 0.0);
	EXPECT_LE(f, 1.0);
	double rr = call(F::MATH_RANDOM, { 10, 20 }).value;
	EXPECT_GE(rr, 10.0);
	EXPECT_LE(rr, 20.0);
	Math::seed(saved);
}

TEST(VXFunctions, Range) {
	struct RangeCase {
		std::vector<Variant> args;
		std::vector<int> expected;
	};
	// The end is excluded: 5, 0, -2 gives 5, 3, 1. A step pointing away from the end gives an
	// empty array, and reals are truncated first, so 1.9 and 3.2 act as 1 and 3.
	const RangeCase cases[] = {
		{ { 4 }, { 0, 1, 2, 3 } },
		{ { 0 }, {} },
		{ { -3 }, {} },
		{ { 2, 5 }, { 2, 3, 4 } },
		{ { 3, 0 }, {} },
		{ { 5, 0, -2 }, { 5, 3, 1 } },
		{ { 0, 5, -1 }, {} },
		{ { 0, 10, 4 }, { 0, 4, 8 } },
		{ { 1.9, 3.2 }, { 1, 2 } },
	};
	for (const RangeCase &c : cases) {
		CallResult r = call(F::GEN_RANGE, c.args);
		ASSERT_EQ(r.error.error, Variant::CallError::CALL_OK);
		Array a = r.value;
		ASSERT_EQ(a.size(), (int)c.expected.size());
		for (int i = 0; i < a.size(); i++)
			EXPECT_EQ((int)a[i], c.expected[i]);
	}
	// A step of zero would never reach the end, so it is refused, with the reason in the value.
	CallResult r = call(F::GEN_RANGE, { 0, 5, 0 });
	EXPECT_EQ(r.error.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(to_std(r.value), "step argument is zero!");
}

TEST(VXFunctions, BytesAndHash) {
	Array arr;
	arr.push_back(1);
	arr.push_back(String("two"));
	CallResult enc = call(F::VAR_TO_BYTES, { arr });
	ASSERT_EQ(enc.value.get_type(), Variant::RAW_ARRAY);
	CallResult dec = call(F::BYTES_TO_VAR, { enc.value });
	EXPECT_EQ(dec.error.error, Variant::CallError::CALL_OK);
	EXPECT_TRUE(dec.value == Variant(arr));
	CallResult bad = call(F::BYTES_TO_VAR, { 5 });
	EXPECT_EQ(bad.error.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	EXPECT_EQ(bad.error.expected, Variant::RAW_ARRAY);
	// The 32-bit hash travels as a signed INT, so it is cast back before comparing.
	EXPECT_EQ((uint32_t)(int)call(F::HASH, { String("abc") }).value, String("abc").hash());
}

} // namespace
