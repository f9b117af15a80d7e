#ifndef VX_PLANE_H
#define VX_PLANE_H

#include "core/math/vector3.h"

// The plane of points p with normal.dot(p) == d.
struct Plane {
	Vector3 normal;
	real_t d = 0;

	void set_normal(const Vector3 &p_normal) { normal = p_normal; }
	const Vector3 &get_normal() const { return normal; }

	void normalize();
	Plane normalized() const;

	// The point of the plane closest to the origin.
	Vector3 center() const { return normal * d; }
	Vector3 get_any_point() const;
	Vector3 get_any_perpendicular_normal() const;

	// Above: on the side the normal points to.
	_ALWAYS_INLINE_ bool is_point_over(const Vector3 &p_point) const { return normal.dot(p_point) > d; }
	// Signed distance (positive above the plane).
	_ALWAYS_INLINE_ real_t distance_to(const Vector3 &p_point) const { return normal.dot(p_point) - d; }
	bool has_point(const Vector3 &p_point, real_t _epsilon = CMP_EPSILON) const;

	// The point where the three planes meet; false when two are parallel.
	bool intersect_3(const Plane &p_plane1, const Plane &p_plane2, Vector3 *r_result = nullptr) const;
	// The point where the ray (from, along dir) crosses the plane; false when
	// it runs parallel to it or points away.
	bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *p_intersection) const;
	// The point where the segment begin..end crosses the plane.
	bool intersects_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 *p_intersection) const;

	// The point's orthogonal projection onto the plane.
	Vector3 project(const Vector3 &p_point) const { return p_point - normal * distance_to(p_point); }

	Plane operator-() const { return Plane(-normal, -d); }
	bool is_almost_like(const Plane &p_plane) const;

	bool operator==(const Plane &p_plane) const { return normal == p_plane.normal && d == p_plane.d; }
	bool operator!=(const Plane &p_plane) const { return normal != p_plane.normal || d != p_plane.d; }
	operator String() const;

	Plane() {}
	Plane(real_t p_a, real_t p_b, real_t p_c, real_t p_d) : normal(p_a, p_b, p_c), d(p_d) {}
	Plane(const Vector3 &p_normal, real_t p_d) : normal(p_normal), d(p_d) {}
	// Through p_point with the given normal.
	Plane(const Vector3 &p_point, const Vector3 &p_normal) : normal(p_normal), d(p_normal.dot(p_point)) {}
	// Through three points; the normal follows the winding (clockwise by default).
	Plane(const Vector3 &p_point1, const Vector3 &p_point2, const Vector3 &p_point3, ClockDirection p_dir = CLOCKWISE);
};

#endif
