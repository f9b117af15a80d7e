/*
 * Checks the 3D math types and Color against results that can be worked out by hand. Rotation
 * tests start from a quarter turn about z taking +x to +y and then compare quaternions, matrices
 * and transforms with each other, mostly by applying an operation and undoing it. Plane, box and
 * face tests cover hits, misses and touching boundaries. Color tests cover text and packed forms,
 * where channel order and rounding matter. Float results mostly go through tolerant helpers, while
 * error cases compare the captured message exactly.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/math/aabb.h"
#include "core/math/color.h"
#include "core/math/face3.h"
#include "core/math/matrix3.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/transform.h"
#include "core/ustring.h"
#include "tests/harness/error_capture.h"

// Copies the text out of the utf8() buffer, so that comparisons with the expected literals are by
// content.
static std::string s(const String &p_str) {
	return p_str.utf8().get_data();
}

// Works as a single statement even under an unbraced for or if, as several tests below use it.
// Both arguments are evaluated once and quoted in the failure message, which helps when the call
// sits in a loop.
#define EXPECT_V3_NEAR(a, b)                            \
	do {                                                \
		Vector3 _a = (a), _b = (b);                     \
		EXPECT_NEAR(_a.x, _b.x, 1e-4) << #a << " vs " << #b; \
		EXPECT_NEAR(_a.y, _b.y, 1e-4) << #a << " vs " << #b; \
		EXPECT_NEAR(_a.z, _b.z, 1e-4) << #a << " vs " << #b; \
	} while (0)

static void expect_quat_near(const Quat &a, const Quat &b) {
	// q and -q are the same rotation
	real_t sign = a.dot(b) < 0 ? -1.0f : 1.0f;
	EXPECT_NEAR(a.x, b.x * sign, 1e-5);
	EXPECT_NEAR(a.y, b.y * sign, 1e-5);
	EXPECT_NEAR(a.z, b.z * sign, 1e-5);
	EXPECT_NEAR(a.w, b.w * sign, 1e-5);
}

TEST(Quat, RotationAndSlerp) {
	Quat id;
	// A quarter turn about z, taking +x to +y; the matrix built from it must turn the same way.
	Quat qz(Vector3(0, 0, 1), Math_PI / 2);
	EXPECT_V3_NEAR(qz.xform(Vector3(1, 0, 0)), Vector3(0, 1, 0));
	EXPECT_V3_NEAR(Matrix3(qz).xform(Vector3(1, 0, 0)), Vector3(0, 1, 0));

	struct Case {
		real_t t;
		real_t angle;
	};
	const Case cases[] = { { 0, 0 }, { 0.25f, Math_PI / 8 }, { 0.5f, Math_PI / 4 }, { 1, Math_PI / 2 } };
	for (const Case &c : cases) {
		// The angle must grow evenly with t: 0.25 of a quarter turn is Math_PI / 8.
		expect_quat_near(id.slerp(qz, c.t), Quat(Vector3(0, 0, 1), c.angle));
		// -qz is the same rotation: slerp still takes the short way
		expect_quat_near(id.slerp(-qz, c.t), Quat(Vector3(0, 0, 1), c.angle));
	}
	expect_quat_near(qz * qz.inverse(), id);
	expect_quat_near(qz * qz, Quat(Vector3(0, 0, 1), Math_PI));
	// The raw length is the square root of 30, so this fails unless all four components are
	// divided by it.
	EXPECT_NEAR(Quat(1, 2, 3, 4).normalized().length(), 1, 1e-6);
	// The two neighbouring rotations shape the path only between the ends, so weights 0 and 1
	// return the end points.
	expect_quat_near(id.cubic_slerp(qz, id, qz, 0), id);
	expect_quat_near(id.cubic_slerp(qz, id, qz, 1), qz);

	Quat between(Vector3(1, 0, 0), Vector3(0, 0, 1));
	EXPECT_V3_NEAR(between.xform(Vector3(1, 0, 0)), Vector3(0, 0, 1));
	// Opposite directions have a zero cross product and so give no rotation axis; the constructor
	// must still produce some half turn that maps one onto the other.
	Quat opposite(Vector3(0, 1, 0), Vector3(0, -1, 0));
	EXPECT_V3_NEAR(opposite.xform(Vector3(0, 1, 0)), Vector3(0, -1, 0));
}

TEST(Matrix3, InverseEulerAndQuat) {
	// The axis is normalized first, since the axis-angle formula yields a pure rotation only for a
	// unit axis.
	Matrix3 m(Vector3(1, 2, 3).normalized(), 0.9f);
	Quat q = m;
	Matrix3 back(q);
	for (int i = 0; i < 3; i++)
		EXPECT_V3_NEAR(back.elements[i], m.elements[i]);

	// All three angles stay below a quarter turn, because the same rotation can also be written
	// with a different, larger triple, and get_euler() can return only one of them.
	Vector3 euler(0.3f, -0.6f, 1.1f);
	Matrix3 e;
	e.set_euler(euler);
	EXPECT_V3_NEAR(e.get_euler(), euler);

	Matrix3 scaled = m.scaled(Vector3(2, 3, 0.5f));
	Vector3 v(1, -2, 0.5f);
	// With scale in the basis the transpose is no longer the inverse, so xform_inv() has to undo
	// the scale as well.
	EXPECT_V3_NEAR(scaled.xform_inv(scaled.xform(v)), v);
	EXPECT_V3_NEAR(scaled.inverse().xform(scaled.xform(v)), v);
	// A rotation has determinant 1, so what remains is the product of the scales: 2 * 3 * 0.5.
	EXPECT_NEAR(scaled.determinant(), 3, 1e-4);
	// The unscaled m is a pure rotation, for which transposing is enough to invert.
	EXPECT_V3_NEAR(m.transposed().xform(m.xform(v)), v);
	EXPECT_V3_NEAR(Matrix3().scaled(Vector3(2, 3, 4)).get_scale(), Vector3(2, 3, 4));

	Matrix3 rz(Vector3(0, 0, 1), Math_PI / 2);
	EXPECT_V3_NEAR(rz.get_axis(0), Vector3(0, 1, 0));
	// Checks the number itself as well as the round trip below, so renumbering the orientations
	// would fail here.
	EXPECT_EQ(rz.get_orthogonal_index(), 1);
	Matrix3 o;
	o.set_orthogonal_index(rz.get_orthogonal_index());
	EXPECT_V3_NEAR(o.get_axis(0), Vector3(0, 1, 0));

	ErrorCapture ec;
	// The second row is twice the first, which makes the determinant zero.
	Matrix3 singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
	singular.invert();
	EXPECT_EQ(ec.last(), "Condition ' det == 0 ' is true.");
}

TEST(Transform, InverseAndTransforms) {
	// Combines rotation, uneven scale and offset, so the general inverse is needed to get the
	// points back.
	Transform t(Matrix3(Vector3(0, 1, 0), 0.7f).scaled(Vector3(2, 1, 3)), Vector3(1, 2, 3));
	Transform inv = t.affine_inverse();
	const Vector3 points[] = { Vector3(), Vector3(1, 1, 1), Vector3(-3, 0.5f, 2) };
	for (const Vector3 &p : points) {
		EXPECT_V3_NEAR(inv.xform(t.xform(p)), p);
		EXPECT_V3_NEAR(t.xform_inv(t.xform(p)), p);
	}
	// No scale here, so the cheaper inverse() has to be enough.
	Transform r(Matrix3(Vector3(1, 0, 0), 0.4f), Vector3(5, 0, 0));
	EXPECT_V3_NEAR(r.inverse().xform(r.xform(Vector3(1, 2, 3))), Vector3(1, 2, 3));

	// planes and boxes
	Transform move(Matrix3(), Vector3(0, 5, 0));
	Plane p = move.xform(Plane(Vector3(0, 1, 0), 1));
	EXPECT_V3_NEAR(p.normal, Vector3(0, 1, 0));
	// The plane y = 1 moves up by 5 along its own normal, so its distance becomes 6.
	EXPECT_NEAR(p.d, 6, 1e-5);
	// The turn sends (x, y) to (-y, x), so x now runs from -1 to 0 and y from 0 to 2.
	AABB box = Transform(Matrix3(Vector3(0, 0, 1), Math_PI / 2), Vector3()).xform(AABB(Vector3(0, 0, 0), Vector3(2, 1, 1)));
	EXPECT_V3_NEAR(box.pos, Vector3(-1, 0, 0));
	EXPECT_V3_NEAR(box.size, Vector3(1, 2, 1));

	Transform look = Transform().looking_at(Vector3(0, 0, 10), Vector3(0, 1, 0));
	EXPECT_V3_NEAR(look.basis.get_axis(2), Vector3(0, 0, -1)); // -z faces the target
	// The offset is applied along the transform's own rotated and scaled axes, not those of the
	// parent.
	EXPECT_V3_NEAR(t.translated(Vector3(1, 0, 0)).origin, t.xform(Vector3(1, 0, 0)));

	Transform a(Matrix3(Vector3(0, 1, 0), 0.2f), Vector3(0, 0, 0));
	Transform b(Matrix3(Vector3(0, 1, 0), 1.0f).scaled(Vector3(2, 2, 2)), Vector3(4, 0, 0));
	// The parts are blended separately: both turns are about y, so the angle is (0.2 + 1.0) / 2 =
	// 0.6, the scale goes halfway from 1 to 2, and the origin halfway to 4.
	Transform mid = a.interpolate_with(b, 0.5f);
	Transform expect(Matrix3(Vector3(0, 1, 0), 0.6f).scaled(Vector3(1.5f, 1.5f, 1.5f)), Vector3(2, 0, 0));
	for (int i = 0; i < 3; i++)
		EXPECT_V3_NEAR(mid.basis.elements[i], expect.basis.elements[i]);
	EXPECT_V3_NEAR(mid.origin, expect.origin);
}

TEST(Plane, Intersections) {
	// A plane holds the points whose dot product with the normal equals d, so these three are y =
	// 0, x = 2 and z = -3, and they meet in (2, 0, -3).
	Plane floor(Vector3(0, 1, 0), 0);
	Plane wall(Vector3(1, 0, 0), 2);
	Plane side(Vector3(0, 0, 1), -3);
	Vector3 r;
	EXPECT_TRUE(floor.intersect_3(wall, side, &r));
	EXPECT_V3_NEAR(r, Vector3(2, 0, -3));
	EXPECT_FALSE(floor.intersect_3(Plane(Vector3(0, 1, 0), 5), side, &r)); // parallel

	struct RayCase {
		const char *name;
		Vector3 from, dir;
		bool hit;
		Vector3 point;
	};
	// The last ray comes from behind the plane and must still count as a hit: after two steps of
	// (1, 1, 0) it goes from (0, -2, 0) to (2, 0, 0).
	const RayCase rays[] = {
		{ "down onto it", Vector3(1, 5, 1), Vector3(0, -1, 0), true, Vector3(1, 0, 1) },
		{ "pointing away", Vector3(1, 5, 1), Vector3(0, 1, 0), false, Vector3() },
		{ "parallel", Vector3(1, 5, 1), Vector3(1, 0, 0), false, Vector3() },
		{ "slanted from below", Vector3(0, -2, 0), Vector3(1, 1, 0), true, Vector3(2, 0, 0) },
	};
	for (const RayCase &c : rays) {
		Vector3 p;
		EXPECT_EQ(floor.intersects_ray(c.from, c.dir, &p), c.hit) << c.name;
		// The point is compared only on a hit, since a miss promises nothing about it.
		if (c.hit)
			EXPECT_V3_NEAR(p, c.point);
	}
	Vector3 p;
	EXPECT_TRUE(floor.intersects_segment(Vector3(0, 1, 0), Vector3(0, -3, 0), &p));
	EXPECT_V3_NEAR(p, Vector3(0, 0, 0));
	// The segment ends at y = 0.5, short of the plane, though a ray along it would hit.
	EXPECT_FALSE(floor.intersects_segment(Vector3(0, 1, 0), Vector3(0, 0.5f, 0), &p));

	Plane through(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1));
	// The winding of the three points decides which way the normal faces, so only its axis is
	// checked.
	EXPECT_NEAR(Math::abs(through.normal.y), 1, 1e-6);
	EXPECT_TRUE(wall.has_point(Vector3(2, 7, -1)));
	EXPECT_FALSE(wall.has_point(Vector3(2.1f, 7, -1)));
	EXPECT_TRUE(wall.is_point_over(Vector3(3, 0, 0)));
	EXPECT_NEAR(wall.distance_to(Vector3(5, 1, 1)), 3, 1e-6);
	EXPECT_V3_NEAR(wall.project(Vector3(5, 1, 1)), Vector3(2, 1, 1));
	// The centre is the plane's point nearest the origin, normal * d.
	EXPECT_V3_NEAR(wall.center(), Vector3(2, 0, 0));
	// Halving the normal must halve d too, 4 to 2, or the plane would move.
	Plane n = Plane(0, 2, 0, 4).normalized();
	EXPECT_V3_NEAR(n.normal, Vector3(0, 1, 0));
	EXPECT_NEAR(n.d, 2, 1e-6);
}

TEST(AABB, Queries) {
	AABB a(Vector3(0, 0, 0), Vector3(2, 2, 2));
	struct Case {
		AABB b;
		bool intersects;
	};
	const Case cases[] = {
		{ AABB(Vector3(1, 1, 1), Vector3(2, 2, 2)), true },
		{ AABB(Vector3(2, 0, 0), Vector3(1, 1, 1)), false }, // touching face
		{ AABB(Vector3(-1, -1, -1), Vector3(0.5f, 5, 5)), false },
	};
	for (const Case &c : cases)
		EXPECT_EQ(a.intersects(c.b), c.intersects) << s(c.b);
	// Both boxes cover 1 to 2 on each axis, so the overlap is a unit cube; the distant box below
	// yields an empty AABB.
	EXPECT_EQ(a.intersection(AABB(Vector3(1, 1, 1), Vector3(2, 2, 2))), AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)));
	EXPECT_EQ(a.intersection(AABB(Vector3(5, 5, 5), Vector3(1, 1, 1))), AABB());
	// The union spans -1 to 2 in x, 0 to 3 in y and 0 to 2 in z.
	EXPECT_EQ(a.merge(AABB(Vector3(-1, 0, 0), Vector3(1, 3, 1))), AABB(Vector3(-1, 0, 0), Vector3(3, 3, 2)));
	EXPECT_TRUE(a.encloses(AABB(Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 1, 1))));

	EXPECT_TRUE(a.intersects_plane(Plane(Vector3(1, 0, 0), 1)));
	EXPECT_FALSE(a.intersects_plane(Plane(Vector3(1, 0, 0), 3)));

	Vector3 clip, normal;
	EXPECT_TRUE(a.intersects_segment(Vector3(-1, 1, 1), Vector3(3, 1, 1), &clip, &normal));
	EXPECT_V3_NEAR(clip, Vector3(0, 1, 1));
	EXPECT_V3_NEAR(normal, Vector3(-1, 0, 0));
	// Runs parallel to the box at y = 3, above its top at 2.
	EXPECT_FALSE(a.intersects_segment(Vector3(-1, 3, 1), Vector3(3, 3, 1)));

	// rays report the entry point and the face normal facing the ray
	EXPECT_TRUE(a.intersects_ray(Vector3(5, 1, 1), Vector3(-1, 0, 0), &clip, &normal));
	EXPECT_V3_NEAR(clip, Vector3(2, 1, 1));
	EXPECT_V3_NEAR(normal, Vector3(1, 0, 0));
	// The direction has length 2, so the reported point must not depend on a unit direction.
	EXPECT_TRUE(a.intersects_ray(Vector3(1, -4, 1), Vector3(0, 2, 0), &clip, &normal));
	EXPECT_V3_NEAR(clip, Vector3(1, 0, 1));
	EXPECT_V3_NEAR(normal, Vector3(0, -1, 0));
	EXPECT_FALSE(a.intersects_ray(Vector3(5, 1, 1), Vector3(1, 0, 0)));

	// The support point is the corner farthest along the direction, so each axis picks its high or
	// low side by the sign of that component.
	EXPECT_V3_NEAR(a.get_support(Vector3(1, -1, 1)), Vector3(2, 0, 2));
	// 5 is 101 in binary: the outer bits choose the high side of x and z, and the clear middle bit
	// the low side of y.
	EXPECT_V3_NEAR(a.get_endpoint(5), Vector3(2, 0, 2));
	AABB tall(Vector3(), Vector3(1, 5, 2));
	EXPECT_EQ(tall.get_longest_axis_index(), 1);
	EXPECT_EQ(tall.get_shortest_axis_index(), 0);
	EXPECT_FLOAT_EQ(tall.get_longest_axis_size(), 5);
	// For a box this is the volume, 1 * 5 * 2.
	EXPECT_FLOAT_EQ(tall.get_area(), 10);
	EXPECT_EQ(a.expand(Vector3(3, -1, 1)), AABB(Vector3(0, -1, 0), Vector3(3, 3, 2)));
	EXPECT_EQ(a.grow(1), AABB(Vector3(-1, -1, -1), Vector3(4, 4, 4)));
	// The far corner counts as inside, while intersects() does not count boxes that merely share a
	// face.
	EXPECT_TRUE(a.has_point(Vector3(2, 2, 2)));
	EXPECT_FALSE(a.has_point(Vector3(2.01f, 2, 2)));

	ErrorCapture ec;
	// Corners are numbered 0 to 7, so 8 is the first bad index.
	EXPECT_EQ(a.get_endpoint(8), Vector3());
	EXPECT_EQ(ec.last(), "Method/Function Failed, returning: Vector3()");
}

TEST(Vector3, Operations) {
	EXPECT_EQ(Vector3(3, 1, 2).min_axis(), 1);
	EXPECT_EQ(Vector3(3, 1, 2).max_axis(), 0);
	EXPECT_V3_NEAR(Vector3(1, 0, 0).cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
	EXPECT_V3_NEAR(Vector3(1, 0, 0).rotated(Vector3(0, 0, 1), Math_PI / 2), Vector3(0, 1, 0));
	// The second vector has length 3 to show that length does not affect the angle.
	EXPECT_NEAR(Vector3(1, 0, 0).angle_to(Vector3(0, 3, 0)), Math_PI / 2, 1e-6);
	EXPECT_V3_NEAR(Vector3(2, 4, 8).inverse(), Vector3(0.5f, 0.25f, 0.125f));
	EXPECT_V3_NEAR(Vector3(1, -2, 3).slide(Vector3(0, 1, 0)), Vector3(1, 0, 3));
	EXPECT_V3_NEAR(Vector3(1, -2, 3).reflect(Vector3(0, 1, 0)), Vector3(1, 2, 3));
	EXPECT_V3_NEAR(Vector3(1.2f, -1.2f, 0.6f).snapped(0.5f), Vector3(1, -1, 0.5f));
	EXPECT_TRUE(Vector3(1, 2, 3) < Vector3(1, 2, 4));
	EXPECT_TRUE(Vector3(1, 2, 3) <= Vector3(1, 2, 3));
	// Comparison goes x, y, z and stops at the first difference: 3 > 2 in y settles it, whatever z
	// is.
	EXPECT_FALSE(Vector3(1, 3, 0) <= Vector3(1, 2, 9));
}

TEST(Color, HtmlHexAndPacking) {
	struct Case {
		const char *html;
		Color color;
	};
	// In the eight-digit form alpha comes first, so 800000ff is a half-transparent blue.
	const Case cases[] = {
		{ "ff0000", Color(1, 0, 0, 1) },
		{ "#00ff00", Color(0, 1, 0, 1) },
		{ "800000ff", Color(0, 0, 1, 128 / 255.0f) },
		{ "FFFFFF", Color(1, 1, 1, 1) },
	};
	for (const Case &c : cases) {
		Color got = Color::html(c.html);
		EXPECT_EQ(got, c.color) << c.html;
		EXPECT_TRUE(Color::html_is_valid(c.html)) << c.html;
		// to_html() writes alpha by default, so this also parses the eight-digit form for colours
		// given with six.
		EXPECT_EQ(Color::html(got.to_html()), got) << c.html;
	}
	EXPECT_EQ(s(Color(1, 0.5f, 0, 1).to_html()), "ffff8000");
	EXPECT_EQ(s(Color(1, 0.5f, 0, 1).to_html(false)), "ff8000");

	const char *bad[] = { "fff", "12345", "gg0000", "" };
	for (const char *b : bad) {
		// A new capture for each string keeps an earlier message from satisfying the check.
		ErrorCapture ec;
		EXPECT_EQ(Color::html(b), Color(0, 0, 0, 1)) << b;
		EXPECT_EQ(ec.last(), "Method/Function Failed, returning: Color()") << b;
		EXPECT_FALSE(Color::html_is_valid(b)) << b;
	}

	// hex() reads red from the highest byte and alpha from the lowest, while to_ARGB32() puts
	// alpha highest, so the same colour has two different numbers.
	EXPECT_EQ(Color::hex(0xFF8000FF), Color(1, 128 / 255.0f, 0, 1));
	EXPECT_EQ(Color(1, 128 / 255.0f, 0, 1).to_ARGB32(), 0xFFFF8000u);
	EXPECT_EQ(Color(2, -1, 0.5f, 1).to_ARGB32(), 0xFFFF0080u); // clamped, rounded
	EXPECT_EQ(Color(0.2f, 0.4f, 0.6f, 1).to_32(), Color(0.2f, 0.4f, 0.6f, 1).to_ARGB32());
}

TEST(Color, Operations) {
	// The plain mean of the channels, 1.8 / 3, without weighting by perceived brightness.
	EXPECT_FLOAT_EQ(Color(0.3f, 0.6f, 0.9f).gray(), 0.6f);
	EXPECT_EQ(Color(0.25f, 0.5f, 1, 0.5f).inverted(), Color(0.75f, 0.5f, 0, 0.5f));
	// Adds one half to each colour channel and wraps at 1, so 0.5 becomes 0 and 1 becomes 0.5;
	// alpha is kept.
	EXPECT_EQ(Color(0.25f, 0.5f, 1, 0.5f).contrasted(), Color(0.75f, 0, 0.5f, 0.5f));
	EXPECT_EQ(Color(0, 0, 0, 1).linear_interpolate(Color(1, 1, 1, 0), 0.5f), Color(0.5f, 0.5f, 0.5f, 0.5f));
	// opaque over anything is itself; transparent over is a no-op
	EXPECT_EQ(Color(0.2f, 0.3f, 0.4f, 1).blend(Color(1, 0, 0, 1)), Color(1, 0, 0, 1));
	EXPECT_EQ(Color(0.2f, 0.3f, 0.4f, 1).blend(Color(1, 0, 0, 0)), Color(0.2f, 0.3f, 0.4f, 1));
	// Half-transparent red over opaque blue takes half of each, and the result stays opaque
	// because the background is.
	Color half = Color(0, 0, 1, 1).blend(Color(1, 0, 0, 0.5f));
	EXPECT_FLOAT_EQ(half.r, 0.5f);
	EXPECT_FLOAT_EQ(half.b, 0.5f);
	EXPECT_FLOAT_EQ(half.a, 1);

	Color c;
	// Hue runs from 0 to 1 around the colour circle, so one third is pure green.
	c.set_hsv(1.0f / 3.0f, 1, 1, 0.25f);
	EXPECT_NEAR(c.g, 1, 1e-6);
	EXPECT_NEAR(c.r, 0, 1e-6);
	EXPECT_FLOAT_EQ(c.a, 0.25f);
	Color o(0.2f, 0.4f, 0.8f);
	Color h;
	// Converting to hue, saturation and value and back must restore the colour; for this one the
	// value is 0.8 and the saturation (0.8 - 0.2) / 0.8 = 0.75.
	h.set_hsv(o.get_h(), o.get_s(), o.get_v());
	EXPECT_NEAR(h.r, o.r, 1e-5);
	EXPECT_NEAR(h.g, o.g, 1e-5);
	EXPECT_NEAR(h.b, o.b, 1e-5);
}

TEST(Math3D, TextForms) {
	Transform t(Matrix3(), Vector3(1, 2, 3));
	struct Case {
		String text;
		const char *expected;
	};
	// The formats differ between types: a box prints position and size, not two corners, and a
	// transform prints its nine basis numbers before the origin.
	const Case cases[] = {
		{ Vector3(1, 2, 3), "(1, 2, 3)" },
		{ Plane(0, 1, 0, 2.5f), "0, 1, 0, 2.5" },
		{ Quat(0, 0, 0, 1), "(0, 0, 0, 1)" },
		{ AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), "1, 2, 3 - 4, 5, 6" },
		{ Matrix3(), "((1, 0, 0), (0, 1, 0), (0, 0, 1))" },
		{ t, "1, 0, 0, 0, 1, 0, 0, 0, 1 - 1, 2, 3" },
		{ Color(1, 0.5f, 0, 1), "1,0.5,0,1" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(s(c.text), c.expected);
}

TEST(Face3, Basics) {
	// A right triangle with legs of 2, so the area is 2 * 2 / 2 and the box around it has no
	// depth.
	Face3 f(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0));
	EXPECT_FLOAT_EQ(f.get_area(), 2);
	EXPECT_V3_NEAR(f.get_median_point(), Vector3(2.0f / 3, 2.0f / 3, 0));
	EXPECT_EQ(f.get_aabb(), AABB(Vector3(), Vector3(2, 2, 0)));
	EXPECT_FALSE(f.is_degenerate());
	// The three points lie on one line, so they span no area.
	EXPECT_TRUE(Face3(Vector3(), Vector3(1, 1, 1), Vector3(2, 2, 2)).is_degenerate());
}
