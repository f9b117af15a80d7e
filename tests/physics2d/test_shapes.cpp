/*
 * Checks the 2D physics shapes through the physics server, from the data they accept to the
 * answers they give. A test usually creates a shape with make_shape, works on its RID or on the
 * Shape2DSW behind it, and frees it before the next case. The early tests compare with tables
 * worked out by hand, and the later ones with a reference computed without the shape's own code:
 * an exact point test or a linear scan. The last test has no expected geometry and feeds random
 * values to shapes that stay in use by a body.
 */
#include "tests/physics2d/physics2d_test.h"

#include "core/math/geometry.h"
#include "servers/physics_2d/shape_2d_sw.h"

namespace {

// Builds the two-element form that a line takes as [normal, d] and a capsule as [height, radius].
Array arr2(const Variant &p_a, const Variant &p_b) {
	Array a;
	a.push_back(p_a);
	a.push_back(p_b);
	return a;
}

// Gives polygons flat numbers in place of points. Both uses pass a count that does not divide by
// four, 6 and 3, to reach the length checks.
RealArray reals(std::initializer_list<float> p_values) {
	RealArray r;
	for (float v : p_values)
		r.push_back(v);
	return r;
}

Vector2Array points(std::initializer_list<Vector2> p_values) {
	Vector2Array r;
	for (const Vector2 &v : p_values)
		r.push_back(v);
	return r;
}

const real_t NaN = NAN;
const real_t Inf = INFINITY;

// One refusal: good is set first so that the shape has something to keep, then bad must bounce off
// it. good has to be free of NaN, because the final comparison with the old data could not hold
// for a value that differs from itself.
struct BadData {
	const char *name;
	Physics2DServer::ShapeType type;
	Variant good;
	Variant bad;
	const char *message; // a part of the refusal
};

} // namespace

// Hostile data is refused with an error and the shape keeps what it had.
TEST(Physics2DShapes, BadDataIsRefusedAndTheOldDataStays) {
	// The messages quote the failing condition as it is spelled in the shape code, spacing
	// included, so rewording a check there means editing its row here. The rows of one shape reach
	// different checks: type, size, sign and finiteness.
	const BadData cases[] = {
		{ "line not an array", Physics2DServer::SHAPE_LINE, arr2(Vector2(0, -1), 2.0), Vector2(1, 1), "p_data.get_type()!=Variant::ARRAY" },
		{ "line wrong size", Physics2DServer::SHAPE_LINE, arr2(Vector2(0, -1), 2.0), Array(), "arr.size()!=2" },
		{ "line zero normal", Physics2DServer::SHAPE_LINE, arr2(Vector2(0, -1), 2.0), arr2(Vector2(), 1.0), "n == Vector2()" },
		{ "line nan d", Physics2DServer::SHAPE_LINE, arr2(Vector2(0, -1), 2.0), arr2(Vector2(0, 1), NaN), "is_finite" },
		{ "ray negative", Physics2DServer::SHAPE_RAY, 10.0, -1.0, "l < 0" },
		{ "ray nan", Physics2DServer::SHAPE_RAY, 10.0, NaN, "is_finite" },
		{ "segment not a rect", Physics2DServer::SHAPE_SEGMENT, Rect2(0, 0, 5, 5), 3.0, "p_data.get_type()!=Variant::RECT2" },
		{ "segment inf", Physics2DServer::SHAPE_SEGMENT, Rect2(0, 0, 5, 5), Rect2(0, 0, Inf, 5), "is_finite" },
		{ "circle not a number", Physics2DServer::SHAPE_CIRCLE, 4.0, Vector2(1, 1), "!p_data.is_num()" },
		{ "circle negative", Physics2DServer::SHAPE_CIRCLE, 4.0, -4.0, "r < 0" },
		{ "circle nan", Physics2DServer::SHAPE_CIRCLE, 4.0, NaN, "is_finite" },
		{ "rectangle not a vector", Physics2DServer::SHAPE_RECTANGLE, Vector2(2, 3), 2.0, "p_data.get_type()!=Variant::VECTOR2" },
		{ "rectangle negative", Physics2DServer::SHAPE_RECTANGLE, Vector2(2, 3), Vector2(-2, 3), "he.x < 0" },
		{ "rectangle nan", Physics2DServer::SHAPE_RECTANGLE, Vector2(2, 3), Vector2(2, NaN), "is_finite" },
		{ "capsule wrong type", Physics2DServer::SHAPE_CAPSULE, Vector2(2, 3), 5.0, "p_data.get_type()!=Variant::ARRAY && p_data.get_type()!=Variant::VECTOR2" },
		{ "capsule short array", Physics2DServer::SHAPE_CAPSULE, Vector2(2, 3), Array(), "arr.size()!=2" },
		{ "capsule negative", Physics2DServer::SHAPE_CAPSULE, Vector2(2, 3), Vector2(2, -3), "h < 0" },
		{ "convex wrong type", Physics2DServer::SHAPE_CONVEX_POLYGON, regular_polygon(5, 3), 3.0, "p_data.get_type()!=Variant::VECTOR2_ARRAY && p_data.get_type()!=Variant::REAL_ARRAY" },
		{ "convex empty", Physics2DServer::SHAPE_CONVEX_POLYGON, regular_polygon(5, 3), Vector2Array(), "arr.size()==0" },
		{ "convex two points", Physics2DServer::SHAPE_CONVEX_POLYGON, regular_polygon(5, 3), points({ Vector2(), Vector2(1, 0) }), "arr.size() < 3" },
		{ "convex nan point", Physics2DServer::SHAPE_CONVEX_POLYGON, regular_polygon(5, 3), points({ Vector2(), Vector2(1, 0), Vector2(NaN, 1) }), "is_finite" },
		{ "convex reals not by four", Physics2DServer::SHAPE_CONVEX_POLYGON, regular_polygon(5, 3), reals({ 0, 0, 1, 0, 1, 1 }), "dvr.size() % 4 != 0" },
		{ "concave wrong type", Physics2DServer::SHAPE_CONCAVE_POLYGON, points({ Vector2(), Vector2(4, 0) }), Rect2(), "p_data.get_type()!=Variant::VECTOR2_ARRAY && p_data.get_type()!=Variant::REAL_ARRAY" },
		{ "concave empty", Physics2DServer::SHAPE_CONCAVE_POLYGON, points({ Vector2(), Vector2(4, 0) }), Vector2Array(), "p2arr.size() == 0" },
		{ "concave odd", Physics2DServer::SHAPE_CONCAVE_POLYGON, points({ Vector2(), Vector2(4, 0) }), points({ Vector2(), Vector2(4, 0), Vector2(1, 1) }), "p2arr.size() % 2" },
		{ "concave reals odd", Physics2DServer::SHAPE_CONCAVE_POLYGON, points({ Vector2(), Vector2(4, 0) }), reals({ 0, 0, 1 }), "rarr.size() % 4" },
		{ "concave inf", Physics2DServer::SHAPE_CONCAVE_POLYGON, points({ Vector2(), Vector2(4, 0) }), points({ Vector2(), Vector2(Inf, 0) }), "is_finite" },
	};

	for (const BadData &c : cases) {
		SCOPED_TRACE(c.name);
		RID s = make_shape(c.type, c.good);
		Variant before = ps()->shape_get_data(s);
		// A shape that took no data reads back as NIL both times, and the comparison after the
		// refusal would then pass without proving anything.
		ASSERT_NE(before.get_type(), Variant::NIL);
		{
			// The capture covers just the bad call. Exactly one error is expected, so a check that
			// reports and then runs on into a second failing check is caught too.
			ErrorCapture ec;
			ps()->shape_set_data(s, c.bad);
			EXPECT_EQ(ec.count(), 1u);
			EXPECT_TRUE(ec.has(c.message)) << ec.last();
		}
		EXPECT_TRUE(ps()->shape_get_data(s) == before);
		ps()->free(s);
	}
}

TEST(Physics2DShapes, DataBoundsAndKinds) {
	struct Case {
		Physics2DServer::ShapeType type;
		Variant data;
		Rect2 bounds;
	};
	// The boxes are worked out by hand. A segment's Rect2 holds its two end points, not a corner
	// and an extent: (3, 1) to (-1, 4) spans x -1..3 and y 1..4. A capsule's height is the
	// straight part between the cap centres, so [2, 5] reaches 2 / 2 + 5 = 6 each way and (2, 5)
	// reaches 5 / 2 + 2 = 4.5. A ray lies along +y from the origin, and flat shapes get a
	// thickness of 0.001.
	const Case cases[] = {
		{ Physics2DServer::SHAPE_LINE, arr2(Vector2(0, -1), 0.0), Rect2(-10000, -10000, 20000, 20000) },
		{ Physics2DServer::SHAPE_RAY, 7.0, Rect2(0, 0, 0.001, 7) },
		{ Physics2DServer::SHAPE_SEGMENT, Rect2(Vector2(3, 1), Vector2(-1, 4)), Rect2(-1, 1, 4, 3) },
		{ Physics2DServer::SHAPE_SEGMENT, Rect2(Vector2(2, 2), Vector2(2, 2)), Rect2(2, 2, 0.001, 0.001) },
		{ Physics2DServer::SHAPE_CIRCLE, 3, Rect2(-3, -3, 6, 6) },
		{ Physics2DServer::SHAPE_RECTANGLE, Vector2(2, 5), Rect2(-2, -5, 4, 10) },
		// Array form: [height, radius]; Vector2 form: (radius, height).
		{ Physics2DServer::SHAPE_CAPSULE, arr2(2.0, 5.0), Rect2(-5, -6, 10, 12) },
		{ Physics2DServer::SHAPE_CAPSULE, Vector2(2, 5), Rect2(-2, -4.5, 4, 9) },
		{ Physics2DServer::SHAPE_CONVEX_POLYGON, points({ Vector2(-1, 0), Vector2(3, -2), Vector2(2, 4) }), Rect2(-1, -2, 4, 6) },
		{ Physics2DServer::SHAPE_CONCAVE_POLYGON, points({ Vector2(-1, 0), Vector2(3, -2), Vector2(3, -2), Vector2(2, 4) }), Rect2(-1, -2, 4, 6) },
	};
	for (const Case &c : cases) {
		RID s = make_shape(c.type, c.data);
		Shape2DSW *sh = ps()->get_shape(s);
		ASSERT_TRUE(sh);
		EXPECT_EQ(ps()->shape_get_type(s), c.type);
		EXPECT_TRUE(sh->is_configured());
		// The tolerance is a tenth of the 0.001 thickness, so a box that came out completely flat
		// would fail.
		EXPECT_NEAR(sh->get_aabb().pos.x, c.bounds.pos.x, 1e-4) << (int)c.type;
		EXPECT_NEAR(sh->get_aabb().pos.y, c.bounds.pos.y, 1e-4) << (int)c.type;
		EXPECT_NEAR(sh->get_aabb().size.x, c.bounds.size.x, 1e-4) << (int)c.type;
		EXPECT_NEAR(sh->get_aabb().size.y, c.bounds.size.y, 1e-4) << (int)c.type;
		ps()->free(s);
	}

	// The capsule reads back as (radius, height).
	RID cap = make_shape(Physics2DServer::SHAPE_CAPSULE, arr2(2.0, 5.0));
	EXPECT_TRUE(ps()->shape_get_data(cap) == Variant(Vector2(5, 2)));
	ps()->free(cap);

	// The concave polygon merges equal points but gives back its segments.
	RID cc = make_shape(Physics2DServer::SHAPE_CONCAVE_POLYGON, points({ Vector2(-1, 0), Vector2(3, -2), Vector2(3, -2), Vector2(2, 4) }));
	Vector2Array back = ps()->shape_get_data(cc);
	// Two segments need four points even though they share (3, -2). Index 2 is the start of the
	// second segment, the copy that merging could have lost.
	ASSERT_EQ(back.size(), 4);
	EXPECT_EQ(back[2], Vector2(3, -2));
	ps()->free(cc);

	ErrorCapture ec;
	// A custom shape has no implementation to create, so the server answers with an invalid RID
	// and the general failure message.
	EXPECT_FALSE(ps()->shape_create(Physics2DServer::SHAPE_CUSTOM).is_valid());
	EXPECT_TRUE(ec.has("Method/Function Failed, returning: RID()"));

	// A shape whose data was never set gives no data.
	RID unset = ps()->shape_create(Physics2DServer::SHAPE_CIRCLE);
	ec.clear();
	// This NIL is the value that BadDataIsRefusedAndTheOldDataStays rules out before it compares
	// old and new data.
	EXPECT_EQ(ps()->shape_get_data(unset).get_type(), Variant::NIL);
	ps()->free(unset);
}

// Supports for directions, as tabled for each shape.
TEST(Physics2DShapes, Supports) {
	// A support is the part of the shape farthest along dir: one point, or both ends of an edge
	// that faces dir squarely. The directions have unit length, so a circle's support is simply
	// dir times the radius.
	struct Case {
		Physics2DServer::ShapeType type;
		Variant data;
		Vector2 dir;
		std::vector<Vector2> expected;
	};
	// Circle of radius 2 along (0.6, 0.8): the point is (1.2, 1.6). Capsule of radius 1 and height
	// 4 along (0.6, -0.8): the lower cap centre (0, -2) plus dir gives (0.6, -2.8). For a segment
	// from (0, 0) to (4, 0) the sign of dir.x picks the end, unless dir is square to it and both
	// ends count.
	const Case cases[] = {
		{ Physics2DServer::SHAPE_RAY, 5.0, Vector2(0, 1), { Vector2(0, 5) } },
		{ Physics2DServer::SHAPE_RAY, 5.0, Vector2(1, 0), { Vector2(0, 0) } },
		{ Physics2DServer::SHAPE_SEGMENT, Rect2(Vector2(0, 0), Vector2(4, 0)), Vector2(0, -1), { Vector2(0, 0), Vector2(4, 0) } },
		{ Physics2DServer::SHAPE_SEGMENT, Rect2(Vector2(0, 0), Vector2(4, 0)), Vector2(0.6, 0.8), { Vector2(4, 0) } },
		{ Physics2DServer::SHAPE_SEGMENT, Rect2(Vector2(0, 0), Vector2(4, 0)), Vector2(-0.6, 0.8), { Vector2(0, 0) } },
		{ Physics2DServer::SHAPE_CIRCLE, 2.0, Vector2(0.6, 0.8), { Vector2(1.2, 1.6) } },
		{ Physics2DServer::SHAPE_RECTANGLE, Vector2(2, 3), Vector2(1, 0), { Vector2(2, 3), Vector2(2, -3) } },
		{ Physics2DServer::SHAPE_RECTANGLE, Vector2(2, 3), Vector2(0, -1), { Vector2(2, -3), Vector2(-2, -3) } },
		{ Physics2DServer::SHAPE_RECTANGLE, Vector2(2, 3), Vector2(-0.6, 0.8), { Vector2(-2, 3) } },
		{ Physics2DServer::SHAPE_CAPSULE, Vector2(1, 4), Vector2(1, 0), { Vector2(1, 2), Vector2(1, -2) } },
		{ Physics2DServer::SHAPE_CAPSULE, Vector2(1, 4), Vector2(0.6, -0.8), { Vector2(0.6, -2.8) } },
		{ Physics2DServer::SHAPE_CONVEX_POLYGON, points({ Vector2(0, 0), Vector2(4, 0), Vector2(4, 4), Vector2(0, 4) }), Vector2(0.6, 0.8), { Vector2(4, 4) } },
	};
	for (const Case &c : cases) {
		RID s = make_shape(c.type, c.data);
		Vector2 sup[2];
		int n = 0;
		ps()->get_shape(s)->get_supports(c.dir, sup, n);
		// The count must match before the loop, which uses n to index expected. The order of the
		// two ends is checked as well: a rectangle gives (2, 3) before (2, -3) for a direction of
		// (1, 0).
		ASSERT_EQ(n, (int)c.expected.size()) << (int)c.type;
		for (int i = 0; i < n; i++) {
			EXPECT_NEAR(sup[i].x, c.expected[i].x, 1e-5) << (int)c.type;
			EXPECT_NEAR(sup[i].y, c.expected[i].y, 1e-5) << (int)c.type;
		}
		ps()->free(s);
	}

	// A polygon edge facing the direction is returned whole, whichever way
	// the points wind.
	for (int wind = 0; wind < 2; wind++) {
		// Both lists trace the same 4 by 4 square, once in each sense. The edge facing (1, 0) runs
		// from (4, 0) to (4, 4) in one and back in the other.
		Vector2Array sq = wind ? points({ Vector2(0, 0), Vector2(0, 4), Vector2(4, 4), Vector2(4, 0) }) : points({ Vector2(0, 0), Vector2(4, 0), Vector2(4, 4), Vector2(0, 4) });
		RID s = make_shape(Physics2DServer::SHAPE_CONVEX_POLYGON, sq);
		Vector2 sup[2];
		int n = 0;
		ps()->get_shape(s)->get_supports(Vector2(1, 0), sup, n);
		ASSERT_EQ(n, 2);
		// Both ends of the facing edge have x = 4. Leaving y out keeps the test independent of
		// which end comes first.
		EXPECT_EQ(sup[0].x, 4);
		EXPECT_EQ(sup[1].x, 4);
		ps()->free(s);
	}
}

TEST(Physics2DShapes, MomentsOfInertia) {
	struct Case {
		Physics2DServer::ShapeType type;
		Variant data;
		real_t mass;
		Vector2 scale;
		real_t expected;
	};
	// Moments are taken about the shape's origin, not its centre. The segment from 0 to 6 has its
	// middle at 3, so it gets 9 for the offset plus 36 / 12 for its length, times mass 2 = 24. The
	// square from (0, 0) to (2, 2) gets 8 / 12 plus 2 for its centre at (1, 1). The rectangle's
	// half extents (1, 2) are sides of 2 and 4, and the capsule counts as the same box. The
	// circle's scale (2, 4) enters as its mean, 3.
	const Case cases[] = {
		{ Physics2DServer::SHAPE_LINE, arr2(Vector2(0, 1), 0.0), 2, Vector2(1, 1), 0 },
		{ Physics2DServer::SHAPE_RAY, 3.0, 2, Vector2(1, 1), 0 },
		{ Physics2DServer::SHAPE_SEGMENT, Rect2(Vector2(0, 0), Vector2(6, 0)), 2, Vector2(1, 1), 2 * (9 + 36.0 / 12) },
		{ Physics2DServer::SHAPE_CIRCLE, 3.0, 2, Vector2(1, 1), 2 * 9 },
		{ Physics2DServer::SHAPE_CIRCLE, 3.0, 2, Vector2(2, 4), 2 * 9 * 3 },
		{ Physics2DServer::SHAPE_RECTANGLE, Vector2(1, 2), 3, Vector2(1, 1), 3 * (4 + 16) / 12.0 },
		{ Physics2DServer::SHAPE_CAPSULE, Vector2(1, 2), 3, Vector2(1, 1), 3 * (4 + 16) / 12.0 },
		{ Physics2DServer::SHAPE_CONVEX_POLYGON, points({ Vector2(0, 0), Vector2(2, 0), Vector2(2, 2), Vector2(0, 2) }), 1, Vector2(1, 1), 8.0 / 12 + 2 },
		{ Physics2DServer::SHAPE_CONCAVE_POLYGON, points({ Vector2(0, 0), Vector2(2, 0) }), 1, Vector2(1, 1), 0 },
	};
	for (const Case &c : cases) {
		RID s = make_shape(c.type, c.data);
		EXPECT_NEAR(ps()->get_shape(s)->get_moment_of_inertia(c.mass, c.scale), c.expected, 1e-4) << (int)c.type;
		ps()->free(s);
	}
}

namespace {

// Exact point tests, written independently of the shapes.
bool ref_contains(Physics2DServer::ShapeType p_type, const Variant &p_data, const Vector2 &p) {
	switch (p_type) {
		case Physics2DServer::SHAPE_CIRCLE: {
			real_t r = p_data;
			return p.length() < r;
		}
		case Physics2DServer::SHAPE_RECTANGLE: {
			Vector2 he = p_data;
			return Math::abs(p.x) < he.x && Math::abs(p.y) < he.y;
		}
		case Physics2DServer::SHAPE_CAPSULE: {
			Vector2 rh = p_data;
			// Folds the capsule into a circle: the straight part takes up to height / 2 off the
			// distance along y, and only the rest counts. With radius 1.5 and height 4, the point
			// (1, 3) leaves y = 1 and a length of 1.41, which is inside.
			real_t y = MAX((real_t)0, (real_t)Math::abs(p.y) - rh.y / 2);
			return Vector2(p.x, y).length() < rh.x;
		}
		case Physics2DServer::SHAPE_CONVEX_POLYGON: {
			Vector2Array pts = p_data;
			int n = pts.size();
			int pos = 0, neg = 0;
			for (int i = 0; i < n; i++) {
				// The sign tells on which side of the edge p lies. Inside a convex polygon the
				// sides agree for the whole outline, all positive or all negative depending on the
				// winding, so either winding works. A zero adds to neither count and makes the
				// point outside.
				real_t c = (pts[(i + 1) % n] - pts[i]).cross(p - pts[i]);
				if (c > 0)
					pos++;
				if (c < 0)
					neg++;
			}
			return pos == n || neg == n;
		}
		default:
			return false;
	}
}

} // namespace

// Point containment against an exact reference, and the segment test
// against points sampled along the segment.
TEST(Physics2DShapes, PointsAndSegmentsAgainstReference) {
	TestRng rng(7);
	struct Case {
		Physics2DServer::ShapeType type;
		Variant data;
	};
	// These are the kinds that ref_contains knows, with the capsule in its Vector2 form. Adding
	// another kind here needs a case there first, or the reference would call each point outside.
	const Case cases[] = {
		{ Physics2DServer::SHAPE_CIRCLE, 3.0 },
		{ Physics2DServer::SHAPE_RECTANGLE, Vector2(2, 3.5) },
		{ Physics2DServer::SHAPE_CAPSULE, Vector2(1.5, 4) },
		{ Physics2DServer::SHAPE_CONVEX_POLYGON, regular_polygon(6, 3, 0.3) },
		{ Physics2DServer::SHAPE_CONVEX_POLYGON, points({ Vector2(-2, -1), Vector2(0, 3), Vector2(3, -2) }) },
	};
	for (const Case &c : cases) {
		RID s = make_shape(c.type, c.data);
		Shape2DSW *sh = ps()->get_shape(s);
		int hits = 0;
		for (int i = 0; i < 2000; i++) {
			Vector2 p(rng.range(-5, 5), rng.range(-5, 5));
			bool ref = ref_contains(c.type, c.data, p);
			EXPECT_EQ(sh->contains_point(p), ref) << (int)c.type << " " << p.x << "," << p.y;
		}
		for (int i = 0; i < 400; i++) {
			Vector2 from(rng.range(-8, 8), rng.range(-8, 8));
			Vector2 to(rng.range(-8, 8), rng.range(-8, 8));
			if (ref_contains(c.type, c.data, from))
				continue; // rays start outside
			// The first sampled point inside.
			const int N = 4000;
			// Stays -1 when none of the 4001 samples is inside. The longest segment is about 22.6
			// units, so samples lie up to 0.006 apart and a shorter cut through a corner can slip
			// between them.
			int first = -1;
			for (int k = 0; k <= N; k++) {
				if (ref_contains(c.type, c.data, from + (to - from) * ((real_t)k / N))) {
					first = k;
					break;
				}
			}
			Vector2 pt, nrm;
			bool hit = sh->intersect_segment(from, to, pt, nrm);
			// first cannot be 0, because segments that start inside were skipped. When first is N,
			// only the very end is inside, too close to call, and neither branch checks it.
			if (first > 0 && first < N) {
				hits++;
				ASSERT_TRUE(hit) << (int)c.type;
				real_t t = (pt - from).length() / (to - from).length();
				// The true crossing lies up to one step before the first inside sample. With first
				// = 1000 the fraction is 0.25, and t may differ from it by 2 / 4000 + 0.0001 =
				// 0.0006.
				EXPECT_NEAR(t, (real_t)first / N, 2.0 / N + 1e-4) << (int)c.type;
				EXPECT_NEAR(nrm.length(), 1, 1e-4);
				EXPECT_LE(nrm.dot(to - from), 1e-4); // faces the ray
			} else if (first == -1) {
				// A miss, unless the segment only grazes the shape.
				if (hit) {
					// A reported hit that sampling missed has to lie on the surface: one
					// thousandth out along the normal must already be outside the shape.
					EXPECT_FALSE(ref_contains(c.type, c.data, pt + nrm * 1e-3));
				}
			}
		}
		// Keeps the comparison from passing idle, as it would if hardly any segment entered the
		// shape.
		EXPECT_GT(hits, 20) << (int)c.type;
		ps()->free(s);
	}

	// The line: hits where the segment crosses it, the normal is the line's.
	RID line = make_shape(Physics2DServer::SHAPE_LINE, arr2(Vector2(0, -1), 2.0));
	Vector2 pt, nrm;
	// Normal (0, -1) with d = 2 describes y = -2, and the solid side is the one the normal points
	// away from, y > -2. This segment therefore starts inside and is still hit on its way out,
	// with the line's own normal rather than one facing the ray. The second segment stops at y =
	// 0, short of the line.
	EXPECT_TRUE(ps()->get_shape(line)->intersect_segment(Vector2(1, 5), Vector2(1, -5), pt, nrm));
	EXPECT_NEAR(pt.y, -2, 1e-5);
	EXPECT_EQ(nrm, Vector2(0, -1));
	EXPECT_FALSE(ps()->get_shape(line)->intersect_segment(Vector2(1, 5), Vector2(1, 0), pt, nrm));
	EXPECT_TRUE(ps()->get_shape(line)->contains_point(Vector2(0, 0)));
	EXPECT_FALSE(ps()->get_shape(line)->contains_point(Vector2(0, -3)));
	ps()->free(line);
}

// The concave polygon's tree finds the nearest crossed segment, as a linear
// scan of its segments does.
TEST(Physics2DShapes, ConcaveTreeMatchesLinearScan) {
	TestRng rng(11);
	Vector2Array segs;
	std::vector<std::pair<Vector2, Vector2>> list;
	for (int i = 0; i < 300; i++) {
		Vector2 a(rng.range(-100, 100), rng.range(-100, 100));
		// Segments stay short, at most 10 along each axis in a field 200 wide, so their boxes are
		// small and the tree has something to prune.
		Vector2 b = a + Vector2(rng.range(-10, 10), rng.range(-10, 10));
		segs.push_back(a);
		segs.push_back(b);
		list.push_back({ a, b });
	}
	RID s = make_shape(Physics2DServer::SHAPE_CONCAVE_POLYGON, segs);
	// The cast holds because the shape was created as a concave polygon just above. The segment
	// count, the tree depth and the cull are used through it.
	ConcavePolygonShape2DSW *cc = static_cast<ConcavePolygonShape2DSW *>(ps()->get_shape(s));
	EXPECT_EQ(cc->get_segment_count(), 300);
	// A balanced binary tree over 300 leaves is about 9 levels deep, as 2^9 = 512. The limit of 12
	// leaves some slack but fails a tree that has degraded into a chain.
	EXPECT_LE(cc->get_bvh_depth(), 12);

	for (int i = 0; i < 300; i++) {
		Vector2 from(rng.range(-120, 120), rng.range(-120, 120));
		Vector2 to(rng.range(-120, 120), rng.range(-120, 120));
		// Stands for no hit. Real distances stay below 340, the diagonal of the 240 by 240 field,
		// so comparing with 1e19 later separates the two.
		real_t best = 1e20;
		Vector2 dir = (to - from).normalized();
		for (auto &sg : list) {
			Vector2 r;
			// Crossings lie on the ray, so their projection on dir is their distance from its
			// start. Only the distance is compared afterwards, which lets two segments crossed at
			// the same place tie.
			if (Geometry::segment_intersects_segment_2d(from, to, sg.first, sg.second, &r))
				best = MIN(best, dir.dot(r - from));
		}
		Vector2 pt, nrm;
		bool hit = cc->intersect_segment(from, to, pt, nrm);
		EXPECT_EQ(hit, best < 1e19);
		if (hit)
			EXPECT_NEAR(dir.dot(pt - from), best, 1e-3);
	}

	// The cull hands over exactly the segments whose boxes overlap.
	struct Count {
		int n = 0;
		// The cull takes a plain function and a user pointer. The pointer carries the Count, so
		// each call adds one to the counter of this box.
		static void cb(void *ud, Shape2DSW *) { static_cast<Count *>(ud)->n++; }
	};
	for (int i = 0; i < 100; i++) {
		Rect2 box(rng.range(-110, 90), rng.range(-110, 90), rng.range(0, 40), rng.range(0, 40));
		int expected = 0;
		for (auto &sg : list) {
			// Starting from an empty box at one end and growing it to the other keeps the size
			// positive whichever way the segment runs.
			Rect2 sb(sg.first, Vector2());
			sb.expand_to(sg.second);
			if (box.intersects(sb))
				expected++;
		}
		Count c;
		cc->cull(box, Count::cb, &c);
		EXPECT_EQ(c.n, expected);
	}
	ps()->free(s);
}

// Random values of every kind, and degenerate geometry, thrown at every
// shape and then collided: refused or taken, never a crash.
TEST(Physics2DShapes, HostileDataFuzz) {
	TestRng rng(31337);
	// NaN, the infinities, negative zero and very large or small magnitudes, which random draws
	// from a normal range would hardly meet.
	const real_t specials[] = { 0, -0.0f, 1e-30f, -1e30f, 1e30f, NAN, INFINITY, -INFINITY, 3.5f };
	// Roughly three numbers in ten are special ones. The upper bound 8 is the last index of the
	// table and has to follow it when entries are added.
	auto num = [&]() { return rng.unit() < 0.3 ? specials[rng.irange(0, 8)] : (real_t)rng.range(-50, 50); };
	auto vec = [&]() { return Vector2(num(), num()); };
	// Kinds 0 to 5 build types that some shape accepts, 6 is a string and 7 falls to the empty
	// Variant. The caller draws from 0 to 7, so a new kind needs that range widened.
	auto value = [&](int p_kind) -> Variant {
		switch (p_kind) {
			case 0: return num();
			case 1: return vec();
			case 2: return Rect2(vec(), vec());
			case 3: {
				Array a;
				// Lengths 0 to 3 include the two elements that lines and capsules want, so some
				// arrays pass the size check and reach the checks on their contents.
				int n = rng.irange(0, 3);
				for (int i = 0; i < n; i++)
					a.push_back(rng.unit() < 0.5 ? Variant(num()) : Variant(vec()));
				return a;
			}
			case 4: {
				Vector2Array a;
				int n = rng.irange(0, 9);
				Vector2 same = vec();
				for (int i = 0; i < n; i++)
					a.push_back(rng.unit() < 0.3 ? same : vec()); // repeated and collinear points too
				return a;
			}
			case 5: {
				RealArray a;
				// Lengths up to 17 mix multiples of four with others, so both outcomes of the
				// polygon length checks come up.
				int n = rng.irange(0, 17);
				for (int i = 0; i < n; i++)
					a.push_back(num());
				return a;
			}
			case 6: return String("nonsense");
			default: return Variant();
		}
	};

	RidGuard g;
	std::vector<RID> shapes;
	// Makes one shape of each built-in kind and stops before SHAPE_CUSTOM, which shape_create
	// refuses. They start without data and live through the whole test.
	for (int t = 0; t <= Physics2DServer::SHAPE_CONCAVE_POLYGON; t++)
		shapes.push_back(g.add(ps()->shape_create((Physics2DServer::ShapeType)t)));
	RID probe = g.add(make_shape(Physics2DServer::SHAPE_RECTANGLE, Vector2(3, 3)));
	RID space = g.add(ps()->space_create());
	ps()->space_set_active(space, true);
	RID body = g.add(ps()->body_create(Physics2DServer::BODY_MODE_KINEMATIC));
	ps()->body_set_space(body, space);

	ErrorCapture ec;
	for (int i = 0; i < 3000; i++) {
		RID s = shapes[rng.irange(0, (int)shapes.size() - 1)];
		ps()->shape_set_data(s, value(rng.irange(0, 7)));
		// Skips a shape until some value has been accepted. After that it stays configured,
		// because a refused value leaves the earlier data in place.
		if (ps()->get_shape(s)->is_configured()) {
			// Up to four shapes are hung on the body, so later rounds change the data of shapes
			// that are in use inside an active space.
			if (ps()->body_get_shape_count(body) < 4)
				ps()->body_add_shape(body, s);
			Vector2 res[8];
			// The limit of 4 counts contact pairs, and each pair takes two of the eight vectors in
			// res.
			int n = 0;
			ps()->shape_collide(s, Matrix32(num(), vec()), rng.unit() < 0.5 ? vec() : Vector2(), probe, Matrix32(num(), vec()), Vector2(), res, 4, n);
			EXPECT_LE(n, 4);
			Vector2 p, nrm;
			ps()->get_shape(s)->intersect_segment(vec(), vec(), p, nrm);
			ps()->get_shape(s)->contains_point(vec());
		}
		// Sixty of the 3000 rounds also throw the body to a random place, which may not be finite,
		// step the world and run the space queries. Their results go unchecked; getting through
		// them is the test.
		if (i % 50 == 0) {
			ps()->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(num(), vec()));
			ps()->step(1.0 / 60);
			Physics2DDirectSpaceState *dss = ps()->space_get_direct_state(space);
			Physics2DDirectSpaceState::RayResult rr;
			dss->intersect_ray(vec(), vec(), rr);
			Physics2DDirectSpaceState::ShapeResult sr[4];
			dss->intersect_shape(probe, Matrix32(num(), vec()), vec(), num(), sr, 4);
			dss->intersect_point(vec(), sr, 4);
			float safe, unsafe;
			dss->cast_motion(probe, Matrix32(num(), vec()), vec(), num(), safe, unsafe);
			Physics2DDirectSpaceState::ShapeRestInfo ri;
			dss->rest_info(probe, Matrix32(num(), vec()), vec(), num(), &ri);
		}
	}
	// Shows that bad values really were refused with errors along the way and not quietly
	// swallowed.
	EXPECT_GT(ec.count(), 100u);
	ps()->body_clear_shapes(body);
}
