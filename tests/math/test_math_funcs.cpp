/*
 * Checks the Math scalar helpers, the seeded random generator and the copy behaviour of the math
 * value types. The scalar cases are rows of a table that one loop compares. The random checks
 * share the generator's global state, so each group seeds it first and follows it with a local
 * state run through rand_from_seed.
 */
#include <gtest/gtest.h>

#include "core/math/math_funcs.h"

TEST(Math, ScalarHelpers) {
	struct Case {
		const char *name;
		double got, expected;
	};
	// fposmod(-3, 3) is expected to be 3, not 0, so a caller cannot assume the result is below the
	// divisor. stepify(1.26, 0.5) has 1.26 / 0.5 = 2.52, nearest whole 3, hence 1.5. dectime(0.1,
	// 1, 1) would reach -0.9 and stops at 0 instead.
	const Case cases[] = {
		{ "fposmod positive", Math::fposmod(7, 3), 1 },
		{ "fposmod negative", Math::fposmod(-1, 3), 2 },
		{ "fposmod negative multiple gives b", Math::fposmod(-3, 3), 3 },
		{ "stepify", Math::stepify(1.26, 0.5), 1.5 },
		{ "stepify negative", Math::stepify(-1.26, 0.5), -1.5 },
		{ "stepify zero step", Math::stepify(1.26, 0), 1.26 },
		{ "round half up", Math::round(2.5), 3 },
		{ "round half away from zero", Math::round(-2.5), -3 },
		{ "ease linear", Math::ease(0.25, 1), 0.25 },
		{ "ease in", Math::ease(0.5, 2), 0.25 },
		{ "ease out", Math::ease(0.5, 0.5), 0.75 },
		{ "ease in-out first half", Math::ease(0.25, -2), 0.125 },
		{ "ease in-out second half", Math::ease(0.75, -2), 0.875 },
		{ "ease clamps", Math::ease(2, 3), 1 },
		{ "ease zero", Math::ease(0.5, 0), 0 },
		{ "dectime", Math::dectime(1, 0.25, 2), 0.5 },
		{ "dectime negative", Math::dectime(-1, 0.25, 2), -0.5 },
		{ "dectime past zero", Math::dectime(0.1, 1, 1), 0 },
		{ "deg2rad", Math::deg2rad(180), Math_PI },
		{ "rad2deg", Math::rad2deg(Math_PI / 2), 90 },
		{ "lerp", Math::lerp(2, 4, 0.25f), 2.5 },
		{ "linear2db", Math::linear2db(10), 20 },
		{ "db2linear", Math::db2linear(20), 10 },
	};
	for (const Case &c : cases)
		EXPECT_NEAR(c.got, c.expected, 1e-6) << c.name;

	struct Dec {
		double step;
		int decimals;
	};
	// The sign of the step is ignored, 0.25 counts as one decimal, and 1e-12 shows the result is
	// capped at 9.
	const Dec decs[] = { { 1, 0 }, { 5, 0 }, { 0.1, 1 }, { 0.25, 1 }, { 0.01, 2 }, { 0.001, 3 }, { -0.001, 3 }, { 1e-8, 8 }, { 1e-12, 9 } };
	for (const Dec &d : decs)
		EXPECT_EQ(Math::step_decimals(d.step), d.decimals) << d.step;
}

TEST(Math, RandomGenerator) {
	// one xorshift (13, 17, 5) step per number; state 0 becomes 0x800BA01F
	uint32_t st = 0;
	// The result is the new state with its top bit cleared: 0x800BA01F becomes 0x000BA01F, which
	// is 761887.
	EXPECT_EQ(Math::rand_from_seed(&st), 761887u);
	EXPECT_EQ(st, 0x800BA01Fu);
	st = 1;
	// From 1, the shift by 13 gives 8193, the shift by 17 changes nothing, and the shift by 5
	// gives 270369. The top bit is clear, so result and state agree.
	EXPECT_EQ(Math::rand_from_seed(&st), 270369u);
	EXPECT_EQ(st, 270369u);

	Math::seed(1);
	EXPECT_EQ(Math::rand(), 270369u);
	EXPECT_EQ(Math::get_seed(), 270369u);

	Math::seed(1234567);
	uint32_t shadow = 1234567;
	for (int i = 0; i < 100; i++) {
		uint32_t expect = Math::rand_from_seed(&shadow);
		ASSERT_EQ(Math::rand(), expect);
		ASSERT_LE(expect, 2147483647u);
	}
	Math::seed(42);
	uint32_t k = 42;
	// randf must use up exactly one number and scale it by the largest possible result.
	EXPECT_DOUBLE_EQ(Math::randf(), Math::rand_from_seed(&k) / 2147483647.0);
	double r = Math::random(5, 6);
	EXPECT_GE(r, 5);
	EXPECT_LE(r, 6);

	Math::seed(99);
	Math::randomize();
	EXPECT_NE(Math::get_seed(), 99u);
}

#include <type_traits>

#include "core/math/aabb.h"
#include "core/math/color.h"
#include "core/math/math_2d.h"
#include "core/math/transform.h"
#include "core/os/memory.h"

TEST(Math, ValueTypesAreTriviallyCopyable) {
	static_assert(std::is_trivially_copyable<Vector2>::value, "Vector2");
	static_assert(std::is_trivially_copyable<Rect2>::value, "Rect2");
	static_assert(std::is_trivially_copyable<Matrix32>::value, "Matrix32");
	static_assert(std::is_trivially_copyable<Vector3>::value, "Vector3");
	static_assert(std::is_trivially_copyable<Plane>::value, "Plane");
	static_assert(std::is_trivially_copyable<Quat>::value, "Quat");
	static_assert(std::is_trivially_copyable<AABB>::value, "AABB");
	static_assert(std::is_trivially_copyable<Matrix3>::value, "Matrix3");
	static_assert(std::is_trivially_copyable<Transform>::value, "Transform");
	static_assert(std::is_trivially_copyable<Color>::value, "Color");
	// That is six, twelve and four 4-byte floats, so padding or an extra member breaks the build.
	static_assert(sizeof(Matrix32) == 24 && sizeof(Transform) == 48 && sizeof(Color) == 16, "packed floats");

	// Taken before the first value is built, so an allocation made by a constructor, copy or
	// product shows up in the later comparison.
	uint64_t before = Memory::get_alloc_count();
	Transform t(Matrix3(Vector3(0, 1, 0), 0.3f), Vector3(1, 2, 3));
	Transform copies[4] = { t, t, t, t };
	Matrix32 m = Matrix32(0.5f, Vector2(1, 1)) * Matrix32(0.25f, Vector2());
	EXPECT_EQ(copies[3], t);
	EXPECT_NE(m, Matrix32());
	EXPECT_EQ(Memory::get_alloc_count(), before);
	EXPECT_EQ(Math::abs((long long)-5), 5);
	EXPECT_EQ(Math::sign(-2.0), -1.0);
}
