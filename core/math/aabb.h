#ifndef VX_AABB_H
#define VX_AABB_H

#include "core/math/plane.h"

// Axis-aligned box: position (the minimum corner) and size.
struct AABB {
	Vector3 pos;
	Vector3 size;

	real_t get_area() const; // the volume
	_ALWAYS_INLINE_ bool has_no_area() const { return (size.x <= CMP_EPSILON || size.y <= CMP_EPSILON || size.z <= CMP_EPSILON); }
	_ALWAYS_INLINE_ bool has_no_surface() const { return (size.x <= CMP_EPSILON && size.y <= CMP_EPSILON && size.z <= CMP_EPSILON); }

	const Vector3 &get_pos() const { return pos; }
	void set_pos(const Vector3 &p_pos) { pos = p_pos; }
	const Vector3 &get_size() const { return size; }
	void set_size(const Vector3 &p_size) { size = p_size; }
	Vector3 get_end() const { return pos + size; }
	void set_end(const Vector3 &p_end) { size = p_end - pos; }

	bool operator==(const AABB &p_rval) const { return pos == p_rval.pos && size == p_rval.size; }
	bool operator!=(const AABB &p_rval) const { return pos != p_rval.pos || size != p_rval.size; }

	// Overlap in a volume (touching faces do not count).
	bool intersects(const AABB &p_aabb) const;
	// Overlap or touching.
	bool intersects_inclusive(const AABB &p_aabb) const;
	bool encloses(const AABB &p_aabb) const;

	AABB merge(const AABB &p_with) const;
	void merge_with(const AABB &p_aabb);
	// The common box; an empty AABB when they do not intersect.
	AABB intersection(const AABB &p_aabb) const;
	bool intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip = nullptr, Vector3 *r_normal = nullptr) const;
	bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_clip = nullptr, Vector3 *r_normal = nullptr) const;
	bool smits_intersect_ray(const Vector3 &p_from, const Vector3 &p_dir, real_t t0, real_t t1) const;

	bool intersects_convex_shape(const Plane *p_plane, int p_plane_count) const;
	// True when the plane passes through the box (corners on both sides).
	bool intersects_plane(const Plane &p_plane) const;

	bool has_point(const Vector3 &p_point) const;
	// The corner furthest along p_normal.
	Vector3 get_support(const Vector3 &p_normal) const;

	Vector3 get_longest_axis() const;
	int get_longest_axis_index() const;
	real_t get_longest_axis_size() const;

	Vector3 get_shortest_axis() const;
	int get_shortest_axis_index() const;
	real_t get_shortest_axis_size() const;

	AABB grow(real_t p_by) const;
	void grow_by(real_t p_amount);

	// Corner 0..7: bit 2 selects the x end, bit 1 the y end, bit 0 the z end.
	Vector3 get_endpoint(int p_point) const;

	AABB expand(const Vector3 &p_vector) const;
	void expand_to(const Vector3 &p_vector);
	void project_range_in_plane(const Plane &p_plane, real_t &r_min, real_t &r_max) const;

	operator String() const;

	AABB() {}
	AABB(const Vector3 &p_pos, const Vector3 &p_size) : pos(p_pos), size(p_size) {}
};

typedef AABB Rect3;

#endif
