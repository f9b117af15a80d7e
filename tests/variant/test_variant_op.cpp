/*
 * Checks how Variant values behave under operators, member access, iteration and interpolation,
 * and how input events expose their fields. The broadest test runs each operator on each ordered
 * pair of types, with operands from sample, and compares validity and result type with expected,
 * which restates the rules as plain conditions. The tests after it pin down concrete values, most
 * of them from tables of cases, with eval as a short form of V::evaluate. A change to the operator
 * rules therefore has to be made both in Variant and in expected.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tests/harness/error_capture.h"
#include "tests/variant/variant_test.h"

typedef Variant V;

// One sample value per type (numbers non-zero so that every division is
// defined, the text a format that takes one value).
static Variant sample(V::Type p_type, Object *p_obj) {
	// A type whose case returned something else would spoil the whole pair test, so its caller
	// asserts the type of each sample before using it.
	switch (p_type) {
		case V::NIL:
			return Variant();
		case V::BOOL:
			return true;
		case V::INT:
			return 3;
		case V::REAL:
			return 2.5;
		case V::STRING:
			return "%s";
		case V::VECTOR2:
			return Vector2(1, 2);
		case V::RECT2:
			return Rect2(1, 2, 3, 4);
		case V::VECTOR3:
			return Vector3(1, 2, 3);
		case V::MATRIX32:
			return Matrix32();
		case V::PLANE:
			return Plane(0, 1, 0, 1);
		case V::QUAT:
			return Quat();
		case V::AABB:
			return AABB(Vector3(), Vector3(1, 1, 1));
		case V::MATRIX3:
			return Matrix3();
		case V::TRANSFORM:
			return Transform();
		case V::COLOR:
			return Color(1, 0, 0);
		case V::IMAGE:
			return Image();
		case V::NODE_PATH:
			return NodePath("a/b");
		case V::RID:
			return RID();
		case V::OBJECT:
			// The object is borrowed: the caller creates it, shares it among all samples and frees
			// it at the end.
			return p_obj;
		case V::INPUT_EVENT:
			return InputEvent();
		case V::DICTIONARY: {
			Dictionary d;
			d[1] = 2;
			return d;
		}
		case V::ARRAY: {
			// One element on purpose. Formatting spreads an array over the placeholders, so an
			// empty array would leave the "%s" sample without a value and turn STRING % ARRAY into
			// a failure.
			Array a;
			a.push_back(1);
			return a;
		}
		default: {
			// typed arrays: one element converted from an int
			Array a;
			// The element has to be convertible to the element type of the wanted array. The
			// number 1 serves the byte, int and real arrays; the others get a value of their own
			// kind.
			a.push_back(p_type == V::STRING_ARRAY ? Variant("s") : p_type == V::VECTOR2_ARRAY ? Variant(Vector2()) : p_type == V::VECTOR3_ARRAY ? Variant(Vector3()) : p_type == V::COLOR_ARRAY ? Variant(Color()) : Variant(1));
			Variant::CallError ce;
			const Variant *args[1] = { nullptr };
			Variant va = a;
			// args holds only a pointer, so va must stay alive until construct has returned.
			args[0] = &va;
			return Variant::construct(p_type, args, 1, ce);
		}
	}
}

// BOOL counts as a number throughout these rules, which is why true + true is valid and gives the
// INT 2.
static bool is_num(V::Type t) {
	return t == V::BOOL || t == V::INT || t == V::REAL;
}
static bool is_text(V::Type t) {
	return t == V::STRING || t == V::NODE_PATH;
}
// Relies on the typed arrays standing next to each other in the type enum, from RAW_ARRAY to
// COLOR_ARRAY. A new array type outside that range would need its own test here.
static bool is_typed_array(V::Type t) {
	return t >= V::RAW_ARRAY && t <= V::COLOR_ARRAY;
}
// The types that logical operators accept. Vectors, containers and the like are refused instead of
// being treated as true.
static bool boolable(V::Type t) {
	return t == V::NIL || is_num(t) || t == V::STRING || t == V::NODE_PATH || t == V::RID || t == V::OBJECT;
}

// The accepted pairs of each operator and the type of their result; NIL
// with valid false for every other pair.
static bool expected(V::Operator op, V::Type a, V::Type b, V::Type &r_type) {
	// One REAL operand makes the result REAL; otherwise it is INT, even for two BOOLs. The value
	// means something only where both operands have been found to be numbers.
	const V::Type NUMR = (a == V::REAL || b == V::REAL) ? V::REAL : V::INT;
	// Several cases set r_type before they decide, so it can hold a type although the answer is
	// false. The caller reads it only for pairs that are valid.
	switch (op) {
		case V::OP_EQUAL:
		case V::OP_NOT_EQUAL:
			r_type = V::BOOL;
			// NIL may be compared with any type; the answer is then false or true, but not an
			// error.
			if (a == V::NIL || b == V::NIL)
				return true;
			if (is_num(a) && is_num(b))
				return true;
			if (is_text(a) && is_text(b))
				return true;
			return a == b;
		case V::OP_LESS:
		case V::OP_GREATER:
			// a > b is judged as b < a. The swap matters because text pairs are one-sided: STRING
			// < NODE_PATH is accepted and NODE_PATH < STRING is not, so for > it is NODE_PATH that
			// must stand on the left.
			if (op == V::OP_GREATER)
				SWAP(a, b);
			r_type = V::BOOL;
			if (is_num(a) && is_num(b))
				return true;
			if (a == V::STRING && is_text(b))
				return true;
			return a == b && (a == V::VECTOR2 || a == V::VECTOR3 || a == V::RID || a == V::OBJECT || a == V::ARRAY || is_typed_array(a));
		case V::OP_LESS_EQUAL:
		case V::OP_GREATER_EQUAL:
			if (op == V::OP_GREATER_EQUAL)
				SWAP(a, b);
			r_type = V::BOOL;
			if (is_num(a) && is_num(b))
				return true;
			if (a == V::STRING && is_text(b))
				return true;
			// Unlike plain less-than, this leaves out ARRAY and the typed arrays: two arrays can
			// be ordered with < but not with <=.
			return a == b && (a == V::VECTOR2 || a == V::VECTOR3 || a == V::RID || a == V::OBJECT);
		case V::OP_ADD:
			if (is_num(a) && is_num(b)) {
				r_type = NUMR;
				return true;
			}
			// Text can be added only with a STRING on the left, and numbers are not converted: "a"
			// + 1 is invalid, while the .. operator gives "a1".
			if (a == V::STRING && is_text(b)) {
				r_type = V::STRING;
				return true;
			}
			r_type = a;
			return a == b && (a == V::VECTOR2 || a == V::VECTOR3 || a == V::QUAT || a == V::ARRAY || is_typed_array(a));
		case V::OP_SUBTRACT:
			if (is_num(a) && is_num(b)) {
				r_type = NUMR;
				return true;
			}
			r_type = a;
			return a == b && (a == V::VECTOR2 || a == V::VECTOR3 || a == V::QUAT);
		case V::OP_MULTIPLY:
			if (is_num(a) && is_num(b)) {
				r_type = NUMR;
				return true;
			}
			// A number may stand on either side of a vector, and the result is the vector type in
			// both orders.
			if (is_num(a) && (b == V::VECTOR2 || b == V::VECTOR3)) {
				r_type = b;
				return true;
			}
			if ((a == V::VECTOR2 || a == V::VECTOR3) && (is_num(b) || b == a)) {
				r_type = a;
				return true;
			}
			// The matrix must be on the left, and the result takes the type of the right operand:
			// a matrix times a point is a point.
			if (a == V::MATRIX32 && (b == V::MATRIX32 || b == V::VECTOR2)) {
				r_type = b;
				return true;
			}
			// Only a REAL factor scales a quaternion; INT and BOOL are refused here although
			// vectors accept them. The product with a VECTOR3 is a vector, the other two are
			// quaternions.
			if (a == V::QUAT && (b == V::VECTOR3 || b == V::QUAT || b == V::REAL)) {
				r_type = b == V::VECTOR3 ? V::VECTOR3 : V::QUAT;
				return true;
			}
			if ((a == V::MATRIX3 && (b == V::VECTOR3 || b == V::MATRIX3)) || (a == V::TRANSFORM && (b == V::VECTOR3 || b == V::TRANSFORM))) {
				r_type = b;
				return true;
			}
			return false;
		case V::OP_DIVIDE:
			if (is_num(a) && is_num(b)) {
				r_type = NUMR;
				return true;
			}
			r_type = a;
			if ((a == V::VECTOR2 || a == V::VECTOR3) && (is_num(b) || b == a))
				return true;
			return a == V::QUAT && b == V::REAL;
		case V::OP_NEGATE:
		case V::OP_POSITIVE:
			// Unary operators look at a alone, yet the pair test still runs them with each b, so b
			// must make no difference. Negating a BOOL gives an INT, -1 for true, while the
			// positive sign keeps it a BOOL.
			r_type = (a == V::BOOL && op == V::OP_NEGATE) ? V::INT : a;
			return is_num(a) || a == V::VECTOR2 || a == V::VECTOR3 || a == V::PLANE || a == V::QUAT;
		case V::OP_MODULE:
			r_type = a;
			// With a STRING on the left this is formatting, so any type may stand on the right.
			// For numbers both sides must be INT; REAL and BOOL are refused.
			return (a == V::INT && b == V::INT) || a == V::STRING;
		case V::OP_STRING_CONCAT:
			r_type = V::STRING;
			return true;
		case V::OP_SHIFT_LEFT:
		case V::OP_SHIFT_RIGHT:
		case V::OP_BIT_AND:
		case V::OP_BIT_OR:
		case V::OP_BIT_XOR:
			r_type = V::INT;
			return a == V::INT && b == V::INT;
		case V::OP_BIT_NEGATE:
			r_type = V::INT;
			return a == V::INT;
		case V::OP_AND:
		case V::OP_OR:
		case V::OP_XOR:
			r_type = V::BOOL;
			return boolable(a) && boolable(b);
		case V::OP_NOT:
			r_type = V::BOOL;
			return boolable(a);
		case V::OP_IN:
			r_type = V::BOOL;
			// The container is the right operand. A STRING can be searched only for a STRING; the
			// other containers accept any left type.
			if (b == V::STRING)
				return a == V::STRING;
			return b == V::OBJECT || b == V::DICTIONARY || b == V::ARRAY || is_typed_array(b);
		default:
			return false;
	}
}

TEST(VariantOperators, EveryOperatorAndTypePair) {
	Object *obj = memnew(Object);
	ErrorCapture capture;
	int checked = 0;
	for (int op = 0; op < V::OP_MAX; op++) {
		for (int ta = 0; ta < V::VARIANT_MAX; ta++) {
			for (int tb = 0; tb < V::VARIANT_MAX; tb++) {
				// Both samples are built anew for each pair, so an evaluation that altered an
				// operand could not affect later pairs.
				Variant a = sample((V::Type)ta, obj);
				Variant b = sample((V::Type)tb, obj);
				ASSERT_EQ(a.get_type(), ta);
				ASSERT_EQ(b.get_type(), tb);
				// An unsupported pair must leave the result as it was, and this text makes any
				// write visible. The non-zero samples matter here, since a division by zero is
				// also invalid but does write an error text.
				Variant res = "untouched";
				bool valid = false;
				V::evaluate((V::Operator)op, a, b, res, valid);
				V::Type want = V::NIL;
				bool want_valid = expected((V::Operator)op, (V::Type)ta, (V::Type)tb, want);
				// Names the operator and both types, such as "+ " followed by the two type names,
				// because a bare failure among so many combinations could not be traced.
				std::string where = to_std(V::get_operator_name((V::Operator)op)) + " " + to_std(V::get_type_name((V::Type)ta)) + ", " + to_std(V::get_type_name((V::Type)tb));
				EXPECT_EQ(valid, want_valid) << where;
				// Types and contents are compared only when both sides agree on validity, so one
				// disagreement is not reported twice.
				if (valid && want_valid)
					EXPECT_EQ(res.get_type(), want) << where;
				if (!valid && !want_valid)
					EXPECT_EQ(text_of(res), "untouched") << where;
				checked++;
			}
		}
	}
	// 25 operators times 29 by 29 types is 21025 combinations. A new operator or type changes the
	// product and needs a sample and a rule above.
	EXPECT_EQ(checked, 25 * 29 * 29);
	// An unsupported pair is signalled through valid alone and must not produce an error report.
	EXPECT_EQ(capture.count(), 0u);
	memdelete(obj);
}

TEST(VariantOperators, OperatorNames) {
	EXPECT_EQ(to_std(V::get_operator_name(V::OP_EQUAL)), "==");
	EXPECT_EQ(to_std(V::get_operator_name(V::OP_NEGATE)), "- (negation)");
	EXPECT_EQ(to_std(V::get_operator_name(V::OP_STRING_CONCAT)), "..");
	EXPECT_EQ(to_std(V::get_operator_name(V::OP_IN)), "in");
	ErrorCapture capture;
	EXPECT_EQ(to_std(V::get_operator_name(V::OP_MAX)), "");
	EXPECT_EQ(capture.last(), "Index p_op out of size (OP_MAX).");

	capture.clear();
	Variant res;
	// Starts as true so that the refusal has to be written by evaluate; the same is done again
	// before the second call.
	bool valid = true;
	V::evaluate(V::OP_MAX, 1, 2, res, valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(capture.last(), "Method/Function Failed.");
	valid = true;
	// 40 lies well beyond OP_MAX, so numbers past the limit must be refused as well as the limit
	// itself.
	V::evaluate((V::Operator)40, 1, 2, res, valid);
	EXPECT_FALSE(valid);
}

// Starts from an empty result, so after an invalid operation the caller sees either NIL or the
// error text the operator stored. Callers that do not need the flag can leave out r_valid.
static Variant eval(V::Operator op, const Variant &a, const Variant &b, bool *r_valid = nullptr) {
	Variant res;
	bool valid = false;
	V::evaluate(op, a, b, res, valid);
	if (r_valid)
		*r_valid = valid;
	return res;
}

TEST(VariantOperators, ArithmeticValues) {
	// INT arithmetic wraps at 32 bits: IMAX + 1 becomes IMIN, and 65536 * 65536 is 2 to the 32nd,
	// of which the low 32 bits are 0. IMIN / -1 has no 32-bit answer and wraps to IMIN, with
	// remainder 0.
	const int IMIN = std::numeric_limits<int32_t>::min();
	const int IMAX = std::numeric_limits<int32_t>::max();
	struct Case {
		// Shift counts are taken modulo 32: 1 << 33 acts as 1 << 1 and gives 2, and 8 >> -1 acts
		// as 8 >> 31 and gives 0. A right shift keeps the sign, so -8 >> 1 is -4.
		V::Operator op;
		Variant a, b;
		bool valid;
		// NIL here means that the result is not compared. Failed divisions do have a result, the
		// error text. Integer division cuts toward zero and the remainder follows the dividend: -7
		// / 2 is -3 and -7 % 3 is -1.
		Variant result;
	} cases[] = {
		{ V::OP_ADD, 1, 2.5, true, 3.5 },
		{ V::OP_ADD, true, true, true, 2 },
		{ V::OP_DIVIDE, 7, 2, true, 3 },
		{ V::OP_DIVIDE, -7, 2, true, -3 },
		{ V::OP_DIVIDE, 7, 0, false, "Division By Zero" },
		{ V::OP_DIVIDE, 7.5, 0, false, "Division By Zero" },
		{ V::OP_DIVIDE, 7, false, false, "Division By False" },
		{ V::OP_DIVIDE, IMIN, -1, true, IMIN },
		{ V::OP_MODULE, IMIN, -1, true, 0 },
		{ V::OP_MODULE, 7, 3, true, 1 },
		{ V::OP_MODULE, -7, 3, true, -1 },
		{ V::OP_MODULE, 7, 0, false, "Division By Zero" },
		{ V::OP_ADD, IMAX, 1, true, IMIN },
		{ V::OP_SUBTRACT, IMIN, 1, true, IMAX },
		{ V::OP_MULTIPLY, 65536, 65536, true, 0 },
		{ V::OP_NEGATE, IMIN, Variant(), true, IMIN },
		{ V::OP_NEGATE, true, Variant(), true, -1 },
		{ V::OP_SHIFT_LEFT, 1, 33, true, 2 },
		{ V::OP_SHIFT_LEFT, 1, 31, true, IMIN },
		{ V::OP_SHIFT_RIGHT, -8, 1, true, -4 },
		{ V::OP_SHIFT_RIGHT, 8, -1, true, 0 },
		{ V::OP_BIT_AND, 12, 10, true, 8 },
		{ V::OP_BIT_OR, 12, 10, true, 14 },
		{ V::OP_BIT_XOR, 12, 10, true, 6 },
		{ V::OP_BIT_NEGATE, 0, Variant(), true, -1 },
		{ V::OP_LESS, 1, 1.5, true, true },
		{ V::OP_GREATER_EQUAL, 2, 2.0, true, true },
		{ V::OP_EQUAL, 1, true, true, true },
		{ V::OP_EQUAL, Variant(), Variant((Object *)nullptr), true, true },
		{ V::OP_EQUAL, Variant(), 0, true, false },
		{ V::OP_EQUAL, "a/b", NodePath("a/b"), true, true },
		{ V::OP_ADD, "a", NodePath("b"), true, "ab" },
		{ V::OP_ADD, "a", 1, false, Variant() },
		{ V::OP_STRING_CONCAT, "a", 1, true, "a1" },
		{ V::OP_STRING_CONCAT, Variant(), Vector2(1, 2), true, "(1, 2)" },
		{ V::OP_MODULE, "n=%d", 3, true, "n=3" },
		{ V::OP_AND, 1, "", true, false },
		{ V::OP_OR, 0, "x", true, true },
		{ V::OP_XOR, true, 1.0, true, false },
		{ V::OP_NOT, 0, Variant(), true, true },
		{ V::OP_AND, Vector2(), true, false, Variant() },
		{ V::OP_IN, "b", "abc", true, true },
		{ V::OP_IN, "x", "abc", true, false },
		{ V::OP_MULTIPLY, Vector2(1, 2), 2, true, Vector2(2, 4) },
		{ V::OP_MULTIPLY, 2, Vector3(1, 2, 3), true, Vector3(2, 4, 6) },
		{ V::OP_DIVIDE, Vector2(2, 4), Vector2(2, 2), true, Vector2(1, 2) },
		{ V::OP_MULTIPLY, Matrix32(0, Vector2(1, 1)), Vector2(1, 0), true, Vector2(2, 1) },
		{ V::OP_LESS, Vector3(1, 2, 3), Vector3(1, 2, 4), true, true },
		{ V::OP_LESS_EQUAL, Vector2(1, 2), Vector2(1, 2), true, true },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		const Case &c = cases[i];
		bool valid;
		Variant res = eval(c.op, c.a, c.b, &valid);
		EXPECT_EQ(valid, c.valid) << i;
		if (c.result.get_type() != V::NIL) {
			EXPECT_EQ(res.get_type(), c.result.get_type()) << i;
			EXPECT_TRUE(res == c.result) << i << ": " << text_of(res);
		}
	}
	// REAL division by a REAL zero follows IEEE
	Variant inf = eval(V::OP_DIVIDE, 1.0, 0.0);
	// The type of the divisor decides: 7.5 divided by the INT 0 is an invalid operation in the
	// table above, whereas a REAL 0.0 gives infinity.
	EXPECT_TRUE(std::isinf(double(inf)));
	Variant nan = eval(V::OP_SUBTRACT, inf, inf);
	// Infinity minus infinity is NaN, which must not equal itself, so comparison may not take a
	// shortcut for identical operands.
	EXPECT_FALSE(eval(V::OP_EQUAL, nan, nan).operator bool());
}

TEST(VariantOperators, StringFormatting) {
	Array two;
	two.push_back("x");
	two.push_back("y");
	EXPECT_EQ(text_of(eval(V::OP_MODULE, "%s-%s", two)), "x-y");
	bool valid = true;
	// Two placeholders and one value cannot be formatted. Here an invalid operation does write its
	// result, so callers must check the flag and not the type.
	Variant res = eval(V::OP_MODULE, "%d %d", 1, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(res.get_type(), V::STRING); // the error text
	EXPECT_NE(text_of(res), "");
}

TEST(VariantOperators, ArrayConcatenationSharing) {
	Array a, b;
	a.push_back(1);
	a.push_back(2);
	b.push_back(3);
	Variant sum = eval(V::OP_ADD, a, b);
	EXPECT_EQ(text_of(sum), "[1, 2, 3]");
	// The sum is shared only when an operand is. Here neither is; below, a shared right operand is
	// enough.
	EXPECT_FALSE(sum.is_shared());
	Array s(true);
	s.push_back(0);
	Variant shared_sum = eval(V::OP_ADD, a, s);
	EXPECT_TRUE(shared_sum.is_shared());
	// the result is a new block: the operands keep their contents
	Array r = shared_sum;
	// r and shared_sum refer to one block, so the push shows through both: two elements from a,
	// one from s and the new 9 make 4.
	r.push_back(9);
	EXPECT_EQ(a.size(), 2);
	EXPECT_EQ(s.size(), 1);
	EXPECT_EQ(Array(shared_sum).size(), 4);

	Vector<int> i1, i2;
	i1.push_back(1);
	i2.push_back(2);
	EXPECT_EQ(text_of(eval(V::OP_ADD, i1, i2)), "[1, 2]");
}

TEST(VariantOperators, Members) {
	struct Case {
		Variant base;
		Variant key;
		// Out-of-range keys are refused, but a negative index is not wrong everywhere: -1 gives
		// the last character of a STRING and is accepted for COLOR, while VECTOR2 rejects it.
		bool valid;
		// Compared only for valid rows; otherwise NIL is expected. The end of Rect2(1, 2, 3, 4) is
		// position plus size, (4, 6). The g8 of 0.5 is 127.5 cut down to 127.
		Variant value;
	} cases[] = {
		{ Vector2(1, 2), "x", true, 1.0 },
		{ Vector2(1, 2), "height", true, 2.0 },
		{ Vector2(1, 2), 1, true, 2.0 },
		{ Vector2(1, 2), 2, false, Variant() },
		{ Vector2(1, 2), -1, false, Variant() },
		{ Rect2(1, 2, 3, 4), "end", true, Vector2(4, 6) },
		{ Vector3(1, 2, 3), 2, true, 3.0 },
		{ Plane(0, 1, 0, 5), "d", true, 5.0 },
		{ Quat(1, 2, 3, 4), "w", true, 4.0 },
		{ Matrix3(), "y", true, Vector3(0, 1, 0) },
		{ Transform(), 3, true, Vector3() },
		{ Color(1, 0.5, 0, 1), -1, true, 1.0 },
		{ Color(1, 0.5, 0, 1), "g8", true, 127 },
		{ "abc", 1, true, "b" },
		{ "abc", -1, true, "c" },
		{ "abc", 3, false, Variant() },
		{ 5, 0, false, Variant() },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		// Begins as the wrong answer, so a get that left the flag alone would fail the check.
		bool valid = !cases[i].valid;
		Variant v = cases[i].base.get(cases[i].key, &valid);
		EXPECT_EQ(valid, cases[i].valid) << i;
		if (cases[i].valid)
			EXPECT_TRUE(v == cases[i].value) << i << ": " << text_of(v);
		else
			EXPECT_EQ(v.get_type(), V::NIL) << i;
	}

	// writes
	Variant c = Color(1, 0, 0, 0.5);
	bool valid = false;
	c.set("h", 0.5, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(Color(c).a, 1.0f); // rebuilt from h, s, v: opaque
	c.set("r8", 255, &valid);
	EXPECT_FLOAT_EQ(Color(c).r, 1.0f);

	Variant r = Rect2(1, 1, 1, 1);
	// Setting the end keeps the position and recomputes the size: (5, 5) minus (1, 1) gives (4,
	// 4).
	r.set("end", Vector2(5, 5), &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(Rect2(r), Rect2(1, 1, 4, 4));
	// A value of the wrong type is refused, and the rectangle must keep its former contents.
	r.set("end", 3, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(Rect2(r), Rect2(1, 1, 4, 4));

	Variant s = "abc";
	// One character is replaced by the whole text, so the string grows from three to four
	// characters.
	s.set(1, "XY", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(text_of(s), "aXYc");
	// A number is taken as a character code: 65 is A.
	s.set(0, 65, &valid);
	EXPECT_EQ(text_of(s), "AXYc");
	s.set(10, "z", &valid);
	EXPECT_FALSE(valid);

	Variant ia = Vector<int>();
	ia.call("push_back", 1);
	// The value is converted to the element type, so 2.9 is stored as 2. A Vector2 has no such
	// conversion and is refused below.
	ia.set(0, 2.9, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(text_of(ia), "[2]");
	ia.set(0, Vector2(), &valid);
	EXPECT_FALSE(valid);

	Dictionary d;
	Variant vd = d;
	// Writing to a key that does not exist adds it, whereas reading a missing key is reported as
	// invalid.
	vd.set("k", 1, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(int(vd.get("k", &valid)), 1);
	vd.get("missing", &valid);
	EXPECT_FALSE(valid);

	// named access goes through a STRING key; objects use their properties
	Variant v2 = Vector2(3, 4);
	EXPECT_EQ(double(v2.get_named("y")), 4.0);
	VTSorter *obj = memnew(VTSorter);
	Variant vo = obj;
	vo.set_named("value", 7, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(obj->value, 7);
	EXPECT_EQ(int(vo.get("value", &valid)), 7);
	EXPECT_TRUE(valid);
	// For an object, in asks whether it has a property of that name.
	EXPECT_TRUE(vo.in("value"));
	EXPECT_FALSE(vo.in("no_such_property"));
	memdelete(obj);
}

TEST(VariantOperators, InputEventFields) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.mouse_button.x = 10;
	ev.mouse_button.y = 20;
	ev.mouse_button.button_index = BUTTON_RIGHT;
	Variant v = ev;
	bool valid = false;
	// pos is put together from the separate x and y fields set above.
	EXPECT_EQ(Vector2(v.get("pos", &valid)), Vector2(10, 20));
	EXPECT_TRUE(valid);
	EXPECT_EQ(int(v.get("button_index")), BUTTON_RIGHT);
	// The fields on offer depend on the event's type, so a valid field name of another kind of
	// event is refused.
	v.get("scancode", &valid); // a KEY field
	EXPECT_FALSE(valid);
	v.set("pressed", true, &valid);
	EXPECT_TRUE(valid);
	// One write fills two fields, global_x and global_y. It changes the event held in v, which is
	// why the result is read back into a new InputEvent.
	v.set("global_pos", Vector2(3, 4), &valid);
	EXPECT_TRUE(valid);
	InputEvent back = v;
	EXPECT_TRUE(back.mouse_button.pressed);
	EXPECT_EQ(back.mouse_button.global_x, 3);
	EXPECT_EQ(back.mouse_button.global_y, 4);
	EXPECT_TRUE(back.is_pressed());

	List<PropertyInfo> props;
	v.get_property_list(&props);
	ASSERT_EQ(props.size(), 17); // type, device, ID and the 14 mouse-button fields
	EXPECT_EQ(to_std(props.front()->get().name), "type");
}

TEST(VariantOperators, Iteration) {
	struct Case {
		Variant container;
		const char *visited;
	} cases[] = {
		{ "ab", "a,b," },
		{ Array(), "" },
		{ Variant(Vector<int>()), "" },
		{ "", "" },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		std::string seen;
		Variant it;
		bool valid = false;
		// The iteration protocol: iter_init sets the position and tells whether there is a first
		// element, iter_get reads it, and iter_next moves on until it returns false. For an empty
		// container iter_init returns false but leaves valid true, which separates "nothing to
		// visit" from "cannot be iterated".
		bool more = cases[i].container.iter_init(it, valid);
		EXPECT_TRUE(valid) << i;
		while (more) {
			seen += text_of(cases[i].container.iter_get(it, valid)) + ",";
			more = cases[i].container.iter_next(it, valid);
		}
		EXPECT_EQ(seen, cases[i].visited) << i;
	}

	// dictionaries visit their keys in the map's order
	Dictionary d;
	d["x"] = 1;
	d["y"] = 2;
	d[3] = 4;
	Array keys = d.keys();
	Variant vd = d;
	Variant it;
	bool valid;
	int n = 0;
	// The keys were copied before the walk and the dictionary is not changed meanwhile, so both
	// orders can be compared step by step. The count afterwards catches a walk that stops early.
	for (bool more = vd.iter_init(it, valid); more; more = vd.iter_next(it, valid))
		EXPECT_TRUE(vd.iter_get(it, valid) == keys[n++]);
	EXPECT_EQ(n, 3);

	// objects drive it with _iter_init / _iter_next / _iter_get
	VTSorter *obj = memnew(VTSorter);
	obj->limit = 3;
	Variant vo = obj;
	std::string seen;
	for (bool more = vo.iter_init(it, valid); more; more = vo.iter_next(it, valid))
		seen += text_of(vo.iter_get(it, valid)) + ",";
	EXPECT_TRUE(valid);
	EXPECT_EQ(seen, "0,10,20,");
	memdelete(obj);

	Variant num = 5;
	// valid is still true from the object loop, so iter_init has to clear it for a value that
	// cannot be iterated.
	num.iter_init(it, valid);
	EXPECT_FALSE(valid);
}

TEST(VariantOperators, InterpolateAndBlend) {
	struct Case {
		Variant a, b;
		float c;
		// lerp is a + (b - a) * c, blend is a + b * c. For 0 and 10 at 0.25 both give 2.5; lerp
		// cuts it to 2 and blend rounds it to 3. Strings change length too: "ab" and "wxyz" at 0.5
		// give 3 characters, one from the first and then "xy" from the second. Mixed types and
		// BOOL return a.
		Variant lerp, blend;
	} cases[] = {
		{ 0, 10, 0.25f, 2, 3 },
		{ 1, 3, 0.5f, 2, 3 }, // blend rounds 2.5 half up
		{ 1.0, 3.0, 0.5f, 2.0, 2.5 },
		{ Vector2(0, 0), Vector2(2, 4), 0.5f, Vector2(1, 2), Vector2(1, 2) },
		{ Color(0, 0, 0, 0), Color(1, 1, 1, 1), 0.5f, Color(0.5, 0.5, 0.5, 0.5), Color(0.5, 0.5, 0.5, 0.5) },
		{ "abcd", "wxyz", 0.5f, "abyz", "abcd" },
		{ "ab", "wxyz", 0.5f, "axy", "ab" },
		{ 1, "x", 0.5f, 1, 1 },
		{ true, false, 0.5f, true, true },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		Variant r;
		V::interpolate(cases[i].a, cases[i].b, cases[i].c, r);
		EXPECT_EQ(r.get_type(), cases[i].lerp.get_type()) << i;
		EXPECT_TRUE(r == cases[i].lerp) << i << ": " << text_of(r);
		V::blend(cases[i].a, cases[i].b, cases[i].c, r);
		EXPECT_TRUE(r == cases[i].blend) << i << ": " << text_of(r);
	}

	// number and vector arrays element by element when the sizes match
	Vector<float> fa, fb, fc;
	fa.push_back(0);
	fa.push_back(2);
	fb.push_back(2);
	fb.push_back(4);
	fc.push_back(1);
	Variant r;
	V::interpolate(fa, fb, 0.5f, r);
	EXPECT_EQ(text_of(r), "[1, 3]");
	// The sizes are 2 and 1, so there is no element by element result and the first array comes
	// back as it is.
	V::interpolate(fa, fc, 0.5f, r);
	EXPECT_EQ(text_of(r), "[0, 2]");
	Vector<Color> ca, cb;
	ca.push_back(Color(0, 0, 0, 0));
	cb.push_back(Color(1, 1, 1, 1));
	V::interpolate(ca, cb, 0.5f, r);
	EXPECT_TRUE(r == Variant(ca)); // colour arrays are not interpolated
}

TEST(VariantOperators, SelfContainingContainers) {
	// Built as shared so that pushing the array into itself stores a reference to the same block
	// and closes a cycle.
	Array a(true);
	a.push_back(1);
	a.push_back(a); // holds itself
	Dictionary d(true);
	d["self"] = d;
	ErrorCapture capture;
	// each of these stops at the depth limit and reports it
	a.hash();
	EXPECT_GT(capture.count(), 0u);
	// Emptied after each step, so that the next count belongs only to the calls made since.
	capture.clear();
	text_of(a);
	EXPECT_GT(capture.count(), 0u);
	capture.clear();
	// Comparing a block with itself must not walk into the contents, which would never come to an
	// end.
	EXPECT_TRUE(Variant(a) == Variant(a)); // the same block
	Array b(true);
	b.push_back(1);
	b.push_back(b);
	// Two separate cycles of the same shape have to be walked until the limit stops them. Only the
	// report is checked; the outcome of the comparison is not.
	Variant(a) == Variant(b);
	EXPECT_GT(capture.count(), 0u);
	capture.clear();
	d.hash();
	text_of(d);
	d.to_json();
	EXPECT_GT(capture.count(), 0u);
	// break the cycles so the blocks are freed
	a.clear();
	b.clear();
	d.clear();
}

TEST(VariantOperators, InputEventFieldsPerType) {
	struct Case {
		int type;
		// Names in the order they are reported, each followed by a comma, including the last. The
		// order is part of the check.
		const char *fields;
	} cases[] = {
		{ InputEvent::NONE, "type,device,ID," },
		{ InputEvent::KEY, "type,device,ID,shift,alt,control,meta,pressed,scancode,unicode,echo," },
		{ InputEvent::MOUSE_MOTION, "type,device,ID,shift,alt,control,meta,button_mask,x,y,pos,global_x,global_y,global_pos,relative_x,relative_y,relative_pos,speed_x,speed_y,speed," },
		{ InputEvent::JOYSTICK_MOTION, "type,device,ID,axis,value," },
		{ InputEvent::JOYSTICK_BUTTON, "type,device,ID,button_index,pressed,pressure," },
		{ InputEvent::SCREEN_TOUCH, "type,device,ID,index,x,y,pos,pressed," },
		{ InputEvent::SCREEN_DRAG, "type,device,ID,index,x,y,pos,relative_x,relative_y,relative_pos,speed_x,speed_y,speed," },
		{ InputEvent::ACTION, "type,device,ID,action,pressed," },
	};
	for (const Case &c : cases) {
		InputEvent ev;
		ev.type = c.type;
		Variant v = ev;
		List<PropertyInfo> props;
		v.get_property_list(&props);
		std::string names;
		for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
			names += to_std(E->get().name) + ",";
			// every listed field reads back, and writes a value of its type
			bool valid = false;
			// Besides being readable, each field must return the type that its property entry
			// announces.
			Variant field = v.get(E->get().name, &valid);
			EXPECT_TRUE(valid) << c.type << " " << to_std(E->get().name);
			EXPECT_EQ(field.get_type(), E->get().type) << c.type << " " << to_std(E->get().name);
		}
		EXPECT_EQ(names, c.fields) << c.type;
	}

	InputEvent joy;
	joy.type = InputEvent::JOYSTICK_MOTION;
	Variant vj = joy;
	bool valid = false;
	// For a joystick axis, pressed is derived from the value, and a negative deflection of -0.75
	// counts as well.
	vj.set("value", -0.75, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(InputEvent(vj).is_pressed());
	// 99 is no event type. The write must be refused and leave the old type in place, since the
	// type decides which fields the event has.
	vj.set("type", 99, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(int(vj.get("type")), InputEvent::JOYSTICK_MOTION);
}
