/*
 * Holds a triangle as three ordered points and derives its plane, centre, area and bounding box
 * from them on demand. Nothing is cached, so vertex can be changed freely.
 */
#ifndef VX_FACE3_H
#define VX_FACE3_H

#include "core/math/aabb.h"
#include "core/math/plane.h"

// A triangle (three points).
struct Face3 {
	Vector3 vertex[3];

	Plane get_plane(ClockDirection p_dir = CLOCKWISE) const { return Plane(vertex[0], vertex[1], vertex[2], p_dir); }
	Vector3 get_median_point() const { return (vertex[0] + vertex[1] + vertex[2]) / 3.0f; }
	real_t get_area() const { return (vertex[0] - vertex[1]).cross(vertex[0] - vertex[2]).length() * 0.5f; }
	// Compares the squared length of the cross product, which is twice the area, and so needs no
	// square root.
	bool is_degenerate() const { return (vertex[0] - vertex[1]).cross(vertex[0] - vertex[2]).length_squared() < CMP_EPSILON2; }
	AABB get_aabb() const {
		// Starts as an empty box on the first vertex, so the origin isn't drawn into the bounds.
		AABB aabb(vertex[0], Vector3());
		aabb.expand_to(vertex[1]);
		aabb.expand_to(vertex[2]);
		return aabb;
	}

	// Vertex order matters: the same triangle listed from another corner compares unequal.
	bool operator==(const Face3 &p_f) const { return vertex[0] == p_f.vertex[0] && vertex[1] == p_f.vertex[1] && vertex[2] == p_f.vertex[2]; }
	bool operator!=(const Face3 &p_f) const { return !(*this == p_f); }

	Face3() {}
	Face3(const Vector3 &p_v1, const Vector3 &p_v2, const Vector3 &p_v3) {
		vertex[0] = p_v1;
		vertex[1] = p_v2;
		vertex[2] = p_v3;
	}
};

#endif
