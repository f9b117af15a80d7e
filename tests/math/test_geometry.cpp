/*
 * Checks the static Geometry helpers on shapes small enough to work out by hand: segments, lines
 * and circles in 2D, then polygons, then segments, rays, triangles, spheres and boxes in 3D.
 * Functions that find a point return a flag and write the point through an output argument, which
 * the tests read only after a hit. Polygon results are checked through properties such as signed
 * area and index count, so no particular triangle order is demanded.
 */
#include <gtest/gtest.h>

#include "core/math/geometry.h"

#define EXPECT_V2_NEAR(a, b)                 \
	do {                                     \
		Vector2 _a = (a), _b = (b);          \
		EXPECT_NEAR(_a.x, _b.x, 1e-4) << #a; \
		EXPECT_NEAR(_a.y, _b.y, 1e-4) << #a; \
	} while (0)

#define EXPECT_V3_NEAR(a, b)                 \
	do {                                     \
		Vector3 _a = (a), _b = (b);          \
		EXPECT_NEAR(_a.x, _b.x, 1e-4) << #a; \
		EXPECT_NEAR(_a.y, _b.y, 1e-4) << #a; \
		EXPECT_NEAR(_a.z, _b.z, 1e-4) << #a; \
	} while (0)

// Vertex order is kept, and it sets the winding and so the sign of the area.
static Vector<Vector2> poly(std::initializer_list<Vector2> p_points) {
	Vector<Vector2> v;
	for (const Vector2 &p : p_points)
		v.push_back(p);
	return v;
}

TEST(Geometry, Segments2D) {
	const Vector2 seg[2] = { Vector2(0, 0), Vector2(10, 0) };
	struct Case {
		Vector2 point, capped, uncapped;
	};
	// The point (-4, 2) projects to x = -4, before the start of the segment. The capped version
	// stops at (0, 0), the uncapped one follows the line to (-4, 0).
	const Case cases[] = {
		{ Vector2(5, 3), Vector2(5, 0), Vector2(5, 0) },
		{ Vector2(-4, 2), Vector2(0, 0), Vector2(-4, 0) },
		{ Vector2(14, -1), Vector2(10, 0), Vector2(14, 0) },
	};
	for (const Case &c : cases) {
		EXPECT_V2_NEAR(Geometry::get_closest_point_to_segment_2d(c.point, seg), c.capped);
		EXPECT_V2_NEAR(Geometry::get_closest_point_to_segment_uncapped_2d(c.point, seg), c.uncapped);
	}

	struct Cross {
		const char *name;
		Vector2 a0, a1, b0, b1;
		bool hit;
		Vector2 at;
	};
	// A shared end point counts as a hit. In the third row the lines would meet at (2, 2), but
	// both segments end before it.
	const Cross crosses[] = {
		{ "x shape", Vector2(0, 0), Vector2(4, 4), Vector2(0, 4), Vector2(4, 0), true, Vector2(2, 2) },
		{ "touching end", Vector2(0, 0), Vector2(2, 0), Vector2(2, -1), Vector2(2, 1), true, Vector2(2, 0) },
		{ "short of each other", Vector2(0, 0), Vector2(1, 1), Vector2(0, 4), Vector2(1.5f, 2.5f), false, Vector2() },
		{ "parallel", Vector2(0, 0), Vector2(4, 0), Vector2(0, 1), Vector2(4, 1), false, Vector2() },
	};
	for (const Cross &c : crosses) {
		Vector2 at;
		EXPECT_EQ(Geometry::segment_intersects_segment_2d(c.a0, c.a1, c.b0, c.b1, &at), c.hit) << c.name;
		if (c.hit)
			EXPECT_V2_NEAR(at, c.at);
	}

	Vector2 c1, c2;
	// The two lines would meet at x = 8, past both ends, so the end (4, 0) is nearest. Projected
	// on the second segment it falls at 14 / 20 = 0.7 of its length, which is (4.8, 1.6), and the
	// distance is the root of 0.64 + 2.56.
	real_t d = Geometry::get_closest_points_between_segments(Vector2(0, 0), Vector2(4, 0), Vector2(2, 3), Vector2(6, 1), c1, c2);
	EXPECT_V2_NEAR(c1, Vector2(4, 0));
	EXPECT_V2_NEAR(c2, Vector2(4.8f, 1.6f)); // the end of the first projected on the second
	EXPECT_NEAR(d, Math::sqrt(3.2), 1e-5);

	Vector2 x;
	// Each line is a point and a direction, not two points: five steps of (1, 1) from the origin
	// and five of (-1, 1) from (10, 0) both reach (5, 5).
	EXPECT_TRUE(Geometry::line_intersects_line_2d(Vector2(0, 0), Vector2(1, 1), Vector2(10, 0), Vector2(-1, 1), x));
	EXPECT_V2_NEAR(x, Vector2(5, 5));
	// The directions differ in length but are parallel, so there is no crossing to report.
	EXPECT_FALSE(Geometry::line_intersects_line_2d(Vector2(0, 0), Vector2(1, 1), Vector2(1, 0), Vector2(2, 2), x));

	// The result is the fraction of the segment at which it enters the circle: x = -5 is 5 of 20
	// units along, so 0.25. A miss gives -1, which cannot be mistaken for a fraction.
	EXPECT_NEAR(Geometry::segment_intersects_circle(Vector2(-10, 0), Vector2(10, 0), Vector2(0, 0), 5), 0.25f, 1e-5);
	EXPECT_EQ(Geometry::segment_intersects_circle(Vector2(-10, 6), Vector2(10, 6), Vector2(0, 0), 5), -1);
	EXPECT_EQ(Geometry::segment_intersects_circle(Vector2(0, 1), Vector2(10, 1), Vector2(0, 0), 5), 0); // starts inside
	// The distance is exactly 5, so a point on the rim counts as inside.
	EXPECT_TRUE(Geometry::is_point_in_circle(Vector2(3, 4), Vector2(), 5));
}

TEST(Geometry, Polygons) {
	Vector<Vector2> square = poly({ Vector2(0, 0), Vector2(4, 0), Vector2(4, 4), Vector2(0, 4) });
	EXPECT_NEAR(Geometry::get_polygon_area(square), 16, 1e-5);
	EXPECT_TRUE(Geometry::is_point_in_polygon(Vector2(2, 2), square));
	EXPECT_FALSE(Geometry::is_point_in_polygon(Vector2(5, 2), square));
	EXPECT_TRUE(Geometry::is_point_in_triangle(Vector2(1, 1), Vector2(0, 0), Vector2(4, 0), Vector2(0, 4)));
	EXPECT_TRUE(Geometry::is_point_in_triangle(Vector2(1, 1), Vector2(0, 0), Vector2(0, 4), Vector2(4, 0))); // either winding
	// Within the triangle's bounding box but past its long side, where x + y = 4.
	EXPECT_FALSE(Geometry::is_point_in_triangle(Vector2(3, 3), Vector2(0, 0), Vector2(4, 0), Vector2(0, 4)));

	// an L shape (concave), in both windings: triangles cover the area exactly
	Vector<Vector2> l_shape = poly({ Vector2(0, 0), Vector2(6, 0), Vector2(6, 2), Vector2(2, 2), Vector2(2, 6), Vector2(0, 6) });
	for (int pass = 0; pass < 2; pass++) {
		Vector<Vector2> p = l_shape;
		if (pass == 1)
			p.invert();
		Vector<int> tris = Geometry::triangulate_polygon(p);
		// A polygon of n corners splits into n - 2 triangles of three indices each, so the six
		// corners here give 12.
		ASSERT_EQ(tris.size(), (p.size() - 2) * 3) << pass;
		real_t area = 0;
		for (int i = 0; i < tris.size(); i += 3) {
			Vector<Vector2> t = poly({ p[tris[i]], p[tris[i + 1]], p[tris[i + 2]] });
			// The area is signed, so a positive value proves the winding as well as the size, even
			// for the reversed polygon of the second pass.
			real_t a = Geometry::get_polygon_area(t);
			EXPECT_GT(a, 0) << pass; // counter-clockwise, no slivers
			area += a;
			// the centre of every triangle lies inside the polygon
			EXPECT_TRUE(Geometry::is_point_in_polygon((t[0] + t[1] + t[2]) / 3.0f, p)) << pass;
		}
		// The L is 6 by 2 plus 2 by 4. A gap or an overlap between triangles would change the sum.
		EXPECT_NEAR(area, 20, 1e-4) << pass;
	}
	// Two points enclose nothing, so the result is empty.
	EXPECT_EQ(Geometry::triangulate_polygon(poly({ Vector2(0, 0), Vector2(1, 1) })).size(), 0);
	// a self-crossing bow tie is refused instead of looping
	Vector<Vector2> bow = poly({ Vector2(0, 0), Vector2(4, 4), Vector2(4, 0), Vector2(0, 4) });
	Vector<int> bt = Geometry::triangulate_polygon(bow);
	// Both answers pass, no triangles or two whole ones; what counts is that the call returns and
	// leaves no partial list.
	EXPECT_TRUE(bt.size() == 0 || bt.size() == 6);

	Vector<Point2> pts = poly({ Vector2(0, 0), Vector2(2, 1), Vector2(4, 0), Vector2(4, 4), Vector2(1, 2), Vector2(0, 4), Vector2(2, 2) });
	// The points (2, 1), (1, 2) and (2, 2) lie within the 4 by 4 square of the others and must
	// drop out.
	Vector<Point2> hull = Geometry::convex_hull_2d(pts);
	ASSERT_EQ(hull.size(), 5); // four corners and the first one again
	EXPECT_EQ(hull[0], hull[4]);
	// The repeated last point is left out, and the positive area shows that the hull runs
	// counter-clockwise.
	EXPECT_NEAR(Geometry::get_polygon_area(poly({ hull[0], hull[1], hull[2], hull[3] })), 16, 1e-5);
}

TEST(Geometry, Intersections3D) {
	const Vector3 seg[2] = { Vector3(0, 0, 0), Vector3(0, 0, 10) };
	EXPECT_V3_NEAR(Geometry::get_closest_point_to_segment(Vector3(1, 1, 4), seg), Vector3(0, 0, 4));
	EXPECT_V3_NEAR(Geometry::get_closest_point_to_segment(Vector3(1, 1, 14), seg), Vector3(0, 0, 10));
	EXPECT_V3_NEAR(Geometry::get_closest_point_to_segment_uncapped(Vector3(1, 1, 14), seg), Vector3(0, 0, 14));
	// Seen along z the two segments cross at the origin, so the gap is just their difference in z.
	EXPECT_NEAR(Geometry::get_closest_distance_between_segments(Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, -1, 3), Vector3(0, 1, 3)), 3, 1e-5);

	const Vector3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
	struct Case {
		const char *name;
		Vector3 from, to;
		bool hit;
		Vector3 at;
	};
	// The triangle lies in the plane z = 0 and is hit from either side. The last segment ends at z
	// = 1, above the plane, though its line would pass through.
	const Case cases[] = {
		{ "through", Vector3(1, 1, 5), Vector3(1, 1, -5), true, Vector3(1, 1, 0) },
		{ "from below", Vector3(1, 1, -5), Vector3(1, 1, 5), true, Vector3(1, 1, 0) },
		{ "outside the triangle", Vector3(3, 3, 5), Vector3(3, 3, -5), false, Vector3() },
		{ "stops short", Vector3(1, 1, 5), Vector3(1, 1, 1), false, Vector3() },
	};
	for (const Case &cs : cases) {
		Vector3 at;
		EXPECT_EQ(Geometry::segment_intersects_triangle(cs.from, cs.to, a, b, c, &at), cs.hit) << cs.name;
		if (cs.hit)
			EXPECT_V3_NEAR(at, cs.at);
	}
	Vector3 at;
	EXPECT_TRUE(Geometry::ray_intersects_triangle(Vector3(1, 1, 5), Vector3(0, 0, -1), a, b, c, &at)); // the ray is unbounded
	EXPECT_V3_NEAR(at, Vector3(1, 1, 0));
	// Same start but pointing away from the triangle: a ray does not reach behind its origin.
	EXPECT_FALSE(Geometry::ray_intersects_triangle(Vector3(1, 1, 5), Vector3(0, 0, 1), a, b, c));

	Vector3 n;
	EXPECT_TRUE(Geometry::segment_intersects_sphere(Vector3(-10, 0, 0), Vector3(10, 0, 0), Vector3(), 2, &at, &n));
	// Of the two crossings, at x = -2 and x = 2, the one nearer the start is returned, with the
	// normal pointing out of the sphere.
	EXPECT_V3_NEAR(at, Vector3(-2, 0, 0));
	EXPECT_V3_NEAR(n, Vector3(-1, 0, 0));
	EXPECT_FALSE(Geometry::segment_intersects_sphere(Vector3(-10, 3, 0), Vector3(10, 3, 0), Vector3(), 2));
	// The line would enter at x = -2, but the segment already ends at -5.
	EXPECT_FALSE(Geometry::segment_intersects_sphere(Vector3(-10, 0, 0), Vector3(-5, 0, 0), Vector3(), 2));

	Vector<Plane> box = Geometry::build_box_planes(Vector3(1, 2, 3));
	ASSERT_EQ(box.size(), 6);
	// An AABB takes a position and a size, so this one spans -0.5 to 0.5 around the origin, while
	// the one below runs from 5 to 6 in x.
	AABB inside(Vector3(-0.5f, -0.5f, -0.5f), Vector3(1, 1, 1));
	EXPECT_TRUE(inside.intersects_convex_shape(box.ptr(), box.size()));
	AABB outside(Vector3(5, 0, 0), Vector3(1, 1, 1));
	EXPECT_FALSE(outside.intersects_convex_shape(box.ptr(), box.size()));
}
