#ifndef VX_GEOMETRY_H
#define VX_GEOMETRY_H

#include "core/math/face3.h"
#include "core/math/math_2d.h"
#include "core/math/plane.h"
#include "core/math/vector3.h"
#include "core/vector.h"

// Geometry algorithms on the math types (closest points, intersections,
// polygons). All functions are static.
class Geometry {
	Geometry() {}

public:
	/* 2D */

	// Closest point of the segment s[0]..s[1] to the point.
	static Vector2 get_closest_point_to_segment_2d(const Vector2 &p_point, const Vector2 *p_segment);
	// The same on the infinite line through the two points.
	static Vector2 get_closest_point_to_segment_uncapped_2d(const Vector2 &p_point, const Vector2 *p_segment);
	// Closest points c1 on p1..q1 and c2 on p2..q2; returns their distance.
	static real_t get_closest_points_between_segments(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2, const Vector2 &q2, Vector2 &c1, Vector2 &c2);
	// True when the segments cross (touching ends count); r_result gets the point.
	static bool segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b, const Vector2 &p_to_b, Vector2 *r_result);
	// True unless the lines are parallel.
	static bool line_intersects_line_2d(const Vector2 &p_from_a, const Vector2 &p_dir_a, const Vector2 &p_from_b, const Vector2 &p_dir_b, Vector2 &r_result);
	// Parameter (0..1) where the segment first enters the circle, -1 for none.
	static real_t segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos, real_t p_circle_radius);
	static bool is_point_in_circle(const Vector2 &p_point, const Vector2 &p_circle_pos, real_t p_circle_radius) {
		return p_point.distance_squared_to(p_circle_pos) <= p_circle_radius * p_circle_radius;
	}
	// Inside or on the border, either winding.
	static bool is_point_in_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c);
	// Even-odd rule.
	static bool is_point_in_polygon(const Vector2 &p_point, const Vector<Vector2> &p_polygon);
	// Twice the signed area of triangle o, a, b (positive when a to b turns
	// counter-clockwise in y-up terms).
	static real_t vec2_cross(const Point2 &O, const Point2 &A, const Point2 &B) {
		return (real_t)(A.x - O.x) * (B.y - O.y) - (real_t)(A.y - O.y) * (B.x - O.x);
	}
	// Signed area of a simple polygon (same sign convention).
	static real_t get_polygon_area(const Vector<Vector2> &p_polygon);
	// Triangle indices (three per triangle) of a simple polygon by ear
	// clipping; empty when the polygon has fewer than 3 points or is not simple.
	static Vector<int> triangulate_polygon(const Vector<Vector2> &p_polygon);
	// Convex hull (monotone chain), counter-clockwise in y-up terms, the
	// first point repeated at the end.
	static Vector<Point2> convex_hull_2d(Vector<Point2> p_points);

	/* 3D */

	static Vector3 get_closest_point_to_segment(const Vector3 &p_point, const Vector3 *p_segment);
	static Vector3 get_closest_point_to_segment_uncapped(const Vector3 &p_point, const Vector3 *p_segment);
	static void get_closest_points_between_segments(const Vector3 &p1, const Vector3 &p2, const Vector3 &q1, const Vector3 &q2, Vector3 &c1, Vector3 &c2);
	static real_t get_closest_distance_between_segments(const Vector3 &p_from_a, const Vector3 &p_to_a, const Vector3 &p_from_b, const Vector3 &p_to_b);
	// Möller-Trumbore; both faces count.
	static bool ray_intersects_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2, Vector3 *r_res = nullptr);
	static bool segment_intersects_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2, Vector3 *r_res = nullptr);
	// First point where the segment enters the sphere, with the outward normal there.
	static bool segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_sphere_pos, real_t p_sphere_radius, Vector3 *r_res = nullptr, Vector3 *r_norm = nullptr);
	// The six planes of a box centred at the origin (normals pointing out).
	static Vector<Plane> build_box_planes(const Vector3 &p_extents);
};

#endif
