/*
 * Pins down the sign and order conventions of Vector2, Matrix32 and Rect2 with values that can be
 * worked out by hand. Vector tests fix the direction of a positive angle, and the matrix tests
 * then require xform() to agree with rotated(). Later tests build on this with composition,
 * inverses, interpolation and rectangle transforms. Results of float arithmetic are mostly
 * compared through the two near helpers, while rectangles with whole-number results use exact
 * equality.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/math/math_2d.h"
#include "core/ustring.h"
#include "tests/harness/error_capture.h"

// Copies the characters into a std::string, so the result does not depend on the buffer from
// utf8() and gtest compares and prints text instead of pointers.
static std::string s(const String &p_str) {
	return p_str.utf8().get_data();
}

// A macro and not a function, so a failure is reported at the caller's line with the source text
// of the first argument. Each argument is evaluated once, into _a and _b, which callers must
// therefore not use as names in their arguments. The do-while wrapper makes it one statement that
// fits in an unbraced loop.
#define EXPECT_V2_NEAR(a, b)                  \
	do {                                      \
		Vector2 _a = (a), _b = (b);           \
		EXPECT_NEAR(_a.x, _b.x, 1e-5) << #a;  \
		EXPECT_NEAR(_a.y, _b.y, 1e-5) << #a;  \
	} while (0)

// Elements 0 and 1 are the axes and element 2 is the origin. Failures carry this function's line,
// so the what text has to identify the case.
static void expect_m32_near(const Matrix32 &a, const Matrix32 &b, const char *what) {
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(a.elements[i].x, b.elements[i].x, 1e-4) << what << " element " << i;
		EXPECT_NEAR(a.elements[i].y, b.elements[i].y, 1e-4) << what << " element " << i;
	}
}

TEST(Vector2, AngleConvention) {
	// angle() is atan2(x, y): 0 along +y, a quarter turn along +x
	struct Case {
		Vector2 v;
		double angle;
	};
	// With x as the first atan2 argument, (-1, 0) gives atan2(-1, 0), a negative quarter turn.
	const Case cases[] = {
		{ Vector2(0, 1), 0 },
		{ Vector2(1, 0), Math_PI / 2 },
		{ Vector2(0, -1), Math_PI },
		{ Vector2(-1, 0), -Math_PI / 2 },
	};
	for (const Case &c : cases)
		EXPECT_NEAR(c.v.angle(), c.angle, 1e-6) << c.v.x << "," << c.v.y;

	// rotated() turns +y towards +x, and +x towards -y
	EXPECT_V2_NEAR(Vector2(0, 1).rotated(Math_PI / 2), Vector2(1, 0));
	// rotated() adds to angle(): this vector starts at a quarter turn and ends at a half turn.
	EXPECT_V2_NEAR(Vector2(1, 0).rotated(Math_PI / 2), Vector2(0, -1));
	Vector2 a(0.3f, -2.0f), b(-1.5f, 0.25f);
	// angle_to() carries direction only, and the lengths differ (about 2.02 and 1.52), so both
	// sides are normalized before comparing.
	EXPECT_V2_NEAR(a.rotated(a.angle_to(b)).normalized(), b.normalized());
	// The angle is that of this point minus the argument, (0, 4), which is 0; the opposite
	// difference would give a half turn.
	EXPECT_NEAR(Vector2(3, 4).angle_to_point(Vector2(3, 0)), 0, 1e-6);
}

TEST(Vector2, Operations) {
	// slide() removes the part along the normal once and reflect() removes it twice. The dot
	// product is -4, so y goes from -4 to 0 and to 4 respectively.
	EXPECT_V2_NEAR(Vector2(3, -4).slide(Vector2(0, 1)), Vector2(3, 0));
	EXPECT_V2_NEAR(Vector2(3, -4).reflect(Vector2(0, 1)), Vector2(3, 4));
	EXPECT_V2_NEAR(Vector2(3, 4).clamped(2.5f), Vector2(1.5f, 2));
	EXPECT_V2_NEAR(Vector2(1, 1).clamped(5), Vector2(1, 1));
	// Rounds to the nearest step, also below zero: 1.26 / 0.5 = 2.52 becomes 3 steps, and -1.24 /
	// 0.5 = -2.48 becomes -2 steps.
	EXPECT_V2_NEAR(Vector2(1.26f, -1.24f).snapped(Vector2(0.5f, 0.5f)), Vector2(1.5f, -1.0f));
	EXPECT_V2_NEAR(Vector2(-1.5f, 2.5f).floor(), Vector2(-2, 2));
	EXPECT_V2_NEAR(Vector2(2, 3).tangent(), Vector2(3, -2));
	// At weights 0 and 1 the curve must pass through its end points whatever the two outer control
	// points are.
	EXPECT_V2_NEAR(Vector2(1, 2).cubic_interpolate(Vector2(5, 6), Vector2(0, 0), Vector2(9, 9), 0), Vector2(1, 2));
	EXPECT_V2_NEAR(Vector2(1, 2).cubic_interpolate(Vector2(5, 6), Vector2(0, 0), Vector2(9, 9), 1), Vector2(5, 6));
	EXPECT_FLOAT_EQ(Vector2(3, 4).length(), 5);
	EXPECT_FLOAT_EQ(Vector2(4, 2).get_aspect(), 2);
	// A zero vector has no direction, so normalizing leaves it at zero and must not divide by its
	// length.
	EXPECT_V2_NEAR(Vector2().normalized(), Vector2());
	// Ordering looks at x first and uses y only to break a tie.
	EXPECT_TRUE(Vector2(1, 5) < Vector2(2, 0));
	EXPECT_TRUE(Vector2(1, 2) < Vector2(1, 3));
}

TEST(Matrix32, RotationConventionByHand) {
	// Matrix32(rot, pos): x axis (cos, -sin), y axis (sin, cos)
	Matrix32 m(Math_PI / 2, Vector2(10, 20));
	EXPECT_V2_NEAR(m.elements[0], Vector2(0, -1));
	EXPECT_V2_NEAR(m.elements[1], Vector2(1, 0));
	EXPECT_V2_NEAR(m.get_origin(), Vector2(10, 20));
	// The image of a unit vector is the matching axis plus the origin: (0, -1) + (10, 20).
	EXPECT_V2_NEAR(m.xform(Vector2(1, 0)), Vector2(10, 19));
	EXPECT_V2_NEAR(m.xform(Vector2(0, 1)), Vector2(11, 20));
	// The basis form leaves the origin out: 2 * (0, -1) + 3 * (1, 0) = (3, -2).
	EXPECT_V2_NEAR(m.basis_xform(Vector2(2, 3)), Vector2(3, -2));
	EXPECT_V2_NEAR(m.xform_inv(Vector2(10, 19)), Vector2(1, 0));

	// All lie between minus and plus a half turn, where get_rotation() can return the same number;
	// 2.0 and -2.9 go past a quarter turn to check the quadrant.
	const double angles[] = { 0, 0.5, -0.5, 2.0, -2.9, Math_PI / 2 };
	for (double a : angles) {
		Matrix32 r(a, Vector2());
		EXPECT_NEAR(r.get_rotation(), a, 1e-6) << a;
		Vector2 v(0.7f, -1.3f);
		EXPECT_V2_NEAR(r.xform(v), v.rotated(a));
		Matrix32 t;
		t.set_rotation(a);
		expect_m32_near(t, r, "set_rotation");
	}
}

TEST(Matrix32, ScaleRotationAndComposition) {
	Matrix32 m;
	m.set_rotation_and_scale(0.75f, Size2(2, 3));
	EXPECT_NEAR(m.get_rotation(), 0.75f, 1e-6);
	EXPECT_V2_NEAR(m.get_scale(), Vector2(2, 3));

	Matrix32 mirror(1, 0, 0, -1, 0, 0); // y flipped
	// A flip is reported as a negative y scale with no rotation, although a half turn with a
	// negative x scale would describe the same matrix.
	EXPECT_V2_NEAR(mirror.get_scale(), Vector2(1, -1));
	EXPECT_NEAR(mirror.get_rotation(), 0, 1e-6);

	// A * B applies B first
	Matrix32 a(0.3f, Vector2(1, 2));
	// The offset is measured along the doubled axes, so the origin becomes (10, 0) and p maps to
	// (13, -1).
	Matrix32 b = Matrix32().scaled(Size2(2, 2)).translated(Vector2(5, 0));
	Vector2 p(1.5f, -0.5f);
	EXPECT_V2_NEAR((a * b).xform(p), a.xform(b.xform(p)));

	// rotated, scaled: on top of the transform; translated: along its own axes
	EXPECT_V2_NEAR(a.rotated(0.4f).xform(p), Matrix32(0.4f, Vector2()).xform(a.xform(p)));
	// Scaling on top also affects the origin, which moves from (1, 2) to (2, 6).
	EXPECT_V2_NEAR(a.scaled(Size2(2, 3)).xform(p), a.xform(p) * Vector2(2, 3));
	EXPECT_V2_NEAR(a.translated(Vector2(1, 0)).get_origin(), a.xform(Vector2(1, 0)));
}

TEST(Matrix32, InversesRoundTrip) {
	struct Case {
		const char *name;
		Matrix32 m;
	};
	// The axes are not perpendicular, so transposing the basis would not invert it.
	Matrix32 sheared(1.5f, 0.5f, -0.25f, 2.0f, 3, -4);
	Matrix32 scaled(0.6f, Vector2(7, 8));
	scaled.scale_basis(Size2(3, 0.5f));
	const Case cases[] = {
		{ "identity", Matrix32() },
		{ "rotation", Matrix32(1.1f, Vector2(-3, 2)) },
		{ "sheared", sheared },
		{ "scaled", scaled },
	};
	const Vector2 points[] = { Vector2(0, 0), Vector2(1, 2), Vector2(-5.5f, 3.25f) };
	for (const Case &c : cases) {
		Matrix32 inv = c.m.affine_inverse();
		// Both orders are checked because each product should give the identity.
		expect_m32_near(inv * c.m, Matrix32(), c.name);
		expect_m32_near(c.m * inv, Matrix32(), c.name);
		for (const Vector2 &p : points) {
			EXPECT_V2_NEAR(c.m.xform_inv(c.m.xform(p)), p);
			EXPECT_V2_NEAR(inv.xform(p), c.m.xform_inv(p));
			EXPECT_V2_NEAR(c.m.basis_xform_inv(c.m.basis_xform(p)), p);
		}
	}
	// A rotation with an offset needs no division by a determinant, and here inverse() must match
	// the general affine_inverse().
	Matrix32 r(0.8f, Vector2(4, -1));
	expect_m32_near(r.inverse(), r.affine_inverse(), "inverse of a rotation");

	ErrorCapture ec;
	// The second axis is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0. Only the
	// reported error matters, and the returned matrix is ignored.
	Matrix32 singular(1, 2, 2, 4, 0, 0);
	singular.affine_inverse();
	EXPECT_EQ(ec.last(), "Condition ' det == 0 ' is true.");
}

TEST(Matrix32, InterpolateWith) {
	Matrix32 a;
	a.set_rotation_and_scale(0.2f, Size2(1, 2));
	a.elements[2] = Vector2(1, 1);
	Matrix32 b;
	b.set_rotation_and_scale(1.4f, Size2(3, 0.5f));
	b.elements[2] = Vector2(5, -3);

	expect_m32_near(a.interpolate_with(b, 0), a, "c = 0");
	expect_m32_near(a.interpolate_with(b, 1), b, "c = 1");
	// Rotation, scale and origin are each blended separately: (0.2 + 1.4) / 2 = 0.8, and the
	// scales meet at (2, 1.25). Averaging the raw axes would shorten them.
	Matrix32 mid = a.interpolate_with(b, 0.5f);
	EXPECT_NEAR(mid.get_rotation(), 0.8f, 1e-5);
	EXPECT_V2_NEAR(mid.get_scale(), Vector2(2, 1.25f));
	EXPECT_V2_NEAR(mid.get_origin(), Vector2(3, -1));

	// the shorter way round: from 170 to -170 degrees passes 180
	Matrix32 p(Math::deg2rad(170), Vector2()), q(Math::deg2rad(-170), Vector2());
	// Plus and minus a half turn are the same rotation, hence abs(). Averaging the two angles
	// directly would give 0.
	EXPECT_NEAR(Math::abs(p.interpolate_with(q, 0.5f).get_rotation()), Math_PI, 1e-5);
}

TEST(Matrix32, RectTransforms) {
	Matrix32 m(Math_PI / 2, Vector2(10, 0));
	// The result is the box around the turned corners: (2, 1) goes to (1, -2) before the offset,
	// so the position is (10, -2) and the sides swap.
	Rect2 r = m.xform(Rect2(0, 0, 2, 1));
	EXPECT_V2_NEAR(r.pos, Vector2(10, -2));
	EXPECT_V2_NEAR(r.size, Vector2(1, 2));
	// The round trip is exact only because a quarter turn keeps edges parallel to the axes; at
	// other angles the box would grow.
	Rect2 back = m.xform_inv(r);
	EXPECT_V2_NEAR(back.pos, Vector2(0, 0));
	EXPECT_V2_NEAR(back.size, Vector2(2, 1));
}

TEST(Rect2, Queries) {
	Rect2 a(0, 0, 10, 10);
	struct Case {
		Rect2 b;
		bool intersects, encloses;
	};
	const Case cases[] = {
		{ Rect2(5, 5, 10, 10), true, false },
		{ Rect2(10, 0, 5, 5), false, false }, // touching edges only
		{ Rect2(2, 2, 3, 3), true, true },
		{ Rect2(-5, -5, 2, 2), false, false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(a.intersects(c.b), c.intersects) << s(c.b);
		EXPECT_EQ(a.encloses(c.b), c.encloses) << s(c.b);
	}
	EXPECT_EQ(a.clip(Rect2(5, 5, 10, 10)), Rect2(5, 5, 5, 5));
	EXPECT_EQ(a.clip(Rect2(20, 20, 1, 1)), Rect2());
	// The union spans x from -2 to 10 and y from 0 to 25.
	EXPECT_EQ(a.merge(Rect2(-2, 5, 1, 20)), Rect2(-2, 0, 12, 25));
	EXPECT_TRUE(a.has_point(Vector2(0, 0)));
	// The left and top edges belong to the rectangle, the right and bottom ones do not.
	EXPECT_FALSE(a.has_point(Vector2(10, 5)));
	EXPECT_EQ(a.grow(1), Rect2(-1, -1, 12, 12));
	EXPECT_EQ(a.expand(Vector2(-3, 12)), Rect2(-3, 0, 13, 12));
	EXPECT_TRUE(Rect2(0, 0, 0, 5).has_no_area());
	EXPECT_FLOAT_EQ(a.get_area(), 100);

	Vector2 hit, normal;
	EXPECT_TRUE(a.intersects_segment(Vector2(-5, 5), Vector2(5, 5), &hit, &normal));
	EXPECT_V2_NEAR(hit, Vector2(0, 5));
	EXPECT_V2_NEAR(normal, Vector2(-1, 0));
	// The segment stays left of x = 0 throughout. The output pointers may be omitted.
	EXPECT_FALSE(a.intersects_segment(Vector2(-5, -5), Vector2(-1, 20)));

	// At about 45 degrees the square's corner reaches 2.83 from its centre, so from x = 12 it gets
	// to 9.17, inside the edge at 10; unrotated it would only touch. From 16 it stops at 13.17.
	EXPECT_TRUE(a.intersects_transformed(Matrix32(0.785f, Vector2(12, 5)), Rect2(-2, -2, 4, 4)));
	EXPECT_FALSE(a.intersects_transformed(Matrix32(0.785f, Vector2(16, 5)), Rect2(-2, -2, 4, 4)));
}

TEST(Math2D, TextForms) {
	Matrix32 m(1, 0, 0, 1, 2.5f, -3);
	struct Case {
		// Each value converts to String as the table is built, which is the conversion under test.
		String text;
		const char *expected;
	};
	const Case cases[] = {
		{ Vector2(1, 2), "(1, 2)" },
		{ Vector2(-0.5f, 0.25f), "(-0.5, 0.25)" },
		{ Rect2(1, 2, 3, 4), "(1, 2, 3, 4)" },
		{ m, "((1, 0), (0, 1), (2.5, -3))" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(s(c.text), c.expected);
}
