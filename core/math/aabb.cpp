/*
 * Implements overlap tests, ray and segment hits, plane tests and resizing for boxes stored as a
 * minimum corner plus a size. Far corners are computed as pos + size where needed, so the code
 * expects sizes that are not negative. The by-value variants merge, grow and expand copy the box
 * and call their in-place counterparts, which hold the arithmetic. Ray and segment tests share one
 * idea: intersect the parameter ranges in which the line lies between the two planes of an axis,
 * and miss once the range is empty.
 */
#include "core/math/aabb.h"

#include "core/ustring.h"

// Multiplies all three extents, so a box that is flat along one axis gives 0.
real_t AABB::get_area() const {
	return size.x * size.y * size.z;
}

// Looks for an axis that separates the boxes. Spans 0..1 and 1..2 are separated because 1 <= 1,
// yet a zero-size box strictly inside another one still counts as intersecting.
bool AABB::intersects(const AABB &p_aabb) const {
	if (pos.x >= (p_aabb.pos.x + p_aabb.size.x))
		return false;
	if ((pos.x + size.x) <= p_aabb.pos.x)
		return false;
	if (pos.y >= (p_aabb.pos.y + p_aabb.size.y))
		return false;
	if ((pos.y + size.y) <= p_aabb.pos.y)
		return false;
	if (pos.z >= (p_aabb.pos.z + p_aabb.size.z))
		return false;
	if ((pos.z + size.z) <= p_aabb.pos.z)
		return false;
	return true;
}

// The strict comparisons let equal faces through: for spans 0..1 and 1..2 the test 1 < 1 fails, so
// that axis does not separate them.
bool AABB::intersects_inclusive(const AABB &p_aabb) const {
	if (pos.x > (p_aabb.pos.x + p_aabb.size.x))
		return false;
	if ((pos.x + size.x) < p_aabb.pos.x)
		return false;
	if (pos.y > (p_aabb.pos.y + p_aabb.size.y))
		return false;
	if ((pos.y + size.y) < p_aabb.pos.y)
		return false;
	if (pos.z > (p_aabb.pos.z + p_aabb.size.z))
		return false;
	if ((pos.z + size.z) < p_aabb.pos.z)
		return false;
	return true;
}

// Shared faces are allowed, so a box encloses itself.
bool AABB::encloses(const AABB &p_aabb) const {
	Vector3 src_min = pos;
	Vector3 src_max = pos + size;
	Vector3 dst_min = p_aabb.pos;
	Vector3 dst_max = p_aabb.pos + p_aabb.size;

	return ((src_min.x <= dst_min.x) &&
			(src_max.x >= dst_max.x) &&
			(src_min.y <= dst_min.y) &&
			(src_max.y >= dst_max.y) &&
			(src_min.z <= dst_min.z) &&
			(src_max.z >= dst_max.z));
}

void AABB::merge_with(const AABB &p_aabb) {
	Vector3 beg_1, beg_2;
	Vector3 end_1, end_2;
	Vector3 min, max;

	beg_1 = pos;
	beg_2 = p_aabb.pos;
	end_1 = Vector3(size.x, size.y, size.z) + beg_1;
	end_2 = Vector3(p_aabb.size.x, p_aabb.size.y, p_aabb.size.z) + beg_2;

	min.x = (beg_1.x < beg_2.x) ? beg_1.x : beg_2.x;
	min.y = (beg_1.y < beg_2.y) ? beg_1.y : beg_2.y;
	min.z = (beg_1.z < beg_2.z) ? beg_1.z : beg_2.z;

	max.x = (end_1.x > end_2.x) ? end_1.x : end_2.x;
	max.y = (end_1.y > end_2.y) ? end_1.y : end_2.y;
	max.z = (end_1.z > end_2.z) ? end_1.z : end_2.z;

	pos = min;
	size = max - min;
}

AABB AABB::merge(const AABB &p_with) const {
	AABB aabb = *this;
	aabb.merge_with(p_with);
	return aabb;
}

// Keeps the larger minimum and the smaller maximum per axis: spans 0..2 and 1..3 give position 1,
// size 1. Boxes that only touch pass these checks and produce a box of zero thickness, although
// intersects() reports false for them.
AABB AABB::intersection(const AABB &p_aabb) const {
	Vector3 src_min = pos;
	Vector3 src_max = pos + size;
	Vector3 dst_min = p_aabb.pos;
	Vector3 dst_max = p_aabb.pos + p_aabb.size;

	Vector3 min, max;

	if (src_min.x > dst_max.x || src_max.x < dst_min.x)
		return AABB();
	min.x = (src_min.x > dst_min.x) ? src_min.x : dst_min.x;
	max.x = (src_max.x < dst_max.x) ? src_max.x : dst_max.x;

	if (src_min.y > dst_max.y || src_max.y < dst_min.y)
		return AABB();
	min.y = (src_min.y > dst_min.y) ? src_min.y : dst_min.y;
	max.y = (src_max.y < dst_max.y) ? src_max.y : dst_max.y;

	if (src_min.z > dst_max.z || src_max.z < dst_min.z)
		return AABB();
	min.z = (src_min.z > dst_min.z) ? src_min.z : dst_min.z;
	max.z = (src_max.z < dst_max.z) ? src_max.z : dst_max.z;

	return AABB(min, max - min);
}

// Narrows near..far axis by axis; the distances are multiples of p_dir, which need not be unit
// length. For a box spanning 0..1, a ray from x = -2 along +x gives t1 = 2 and t2 = 3, so it
// enters at x = 0 with normal -x. The output pointers are optional and stay untouched on a miss.
bool AABB::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_clip, Vector3 *r_normal) const {
	Vector3 end = pos + size;
	real_t near = -1e20f;
	real_t far = 1e20f;
	int axis = 0;
	real_t nsign = 0;

	for (int i = 0; i < 3; i++) {
		// A ray parallel to this pair of planes would divide by zero; it either lies between them
		// for its whole length or misses.
		if (p_dir[i] == 0) {
			if ((p_from[i] < pos[i]) || (p_from[i] > end[i]))
				return false;
			continue;
		}
		// the ray crosses the two planes of this axis at t1 and t2
		real_t t1 = (pos[i] - p_from[i]) / p_dir[i];
		real_t t2 = (end[i] - p_from[i]) / p_dir[i];
		real_t s = -1.0f; // entering through the lower face
		if (t1 > t2) {
			SWAP(t1, t2);
			s = 1.0f;
		}
		// The box is entered at the last of the entry planes, so the largest t1 also decides which
		// face supplies the normal.
		if (t1 > near) {
			near = t1;
			axis = i;
			nsign = s;
		}
		if (t2 < far)
			far = t2;
		// A negative far means that the box lies entirely behind the start point.
		if ((near > far) || (far < 0))
			return false;
	}
	if (near < 0)
		near = 0; // the ray starts inside the box
	if (r_clip)
		*r_clip = p_from + p_dir * near;
	if (r_normal) {
		*r_normal = Vector3();
		(*r_normal)[axis] = nsign;
	}
	return true;
}

// Works on fractions of the segment, 0 at p_from and 1 at p_to. Going from x = -1 to 3 through a
// box spanning 0..2 gives cmin = 1/4 and cmax = 3/4. A segment starting inside never raises min
// above 0, so r_clip receives p_from and the normal is zero.
bool AABB::intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip, Vector3 *r_normal) const {
	real_t min = 0, max = 1;
	int axis = 0;
	real_t sign = 0;

	for (int i = 0; i < 3; i++) {
		real_t seg_from = p_from[i];
		real_t seg_to = p_to[i];
		real_t box_begin = pos[i];
		real_t box_end = box_begin + size[i];
		real_t cmin, cmax;
		real_t csign;

		if (seg_from < seg_to) {
			if (seg_from > box_end || seg_to < box_begin)
				return false;
			real_t length = seg_to - seg_from;
			cmin = (seg_from < box_begin) ? ((box_begin - seg_from) / length) : 0;
			cmax = (seg_to > box_end) ? ((box_end - seg_from) / length) : 1;
			csign = -1.0;
		} else if (seg_from > seg_to) {
			if (seg_to > box_end || seg_from < box_begin)
				return false;
			// The length is negative here, as are the distances divided by it, so the fractions
			// still come out between 0 and 1.
			real_t length = seg_to - seg_from;
			cmin = (seg_from > box_end) ? (box_end - seg_from) / length : 0;
			cmax = (seg_to < box_begin) ? (box_begin - seg_from) / length : 1;
			csign = 1.0;
		} else {
			// parallel to this axis
			if (seg_from < box_begin || seg_from > box_end)
				return false;
			continue;
		}

		// The strict comparison keeps the earlier axis when the segment enters exactly through an
		// edge or corner.
		if (cmin > min) {
			min = cmin;
			axis = i;
			sign = csign;
		}
		if (cmax < max)
			max = cmax;
		if (max < min)
			return false;
	}

	Vector3 rel = p_to - p_from;
	if (r_normal) {
		Vector3 normal;
		normal[axis] = sign;
		*r_normal = normal;
	}
	if (r_clip)
		*r_clip = p_from + rel * min;
	return true;
}

// Tests whether the line is inside the box somewhere between t0 and t1, in multiples of dir. No
// hit point is produced.
bool AABB::smits_intersect_ray(const Vector3 &from, const Vector3 &dir, real_t t0, real_t t1) const {
	real_t divx = 1.0f / dir.x;
	real_t divy = 1.0f / dir.y;
	real_t divz = 1.0f / dir.z;

	Vector3 upbound = pos + size;
	real_t tmin, tmax, tymin, tymax, tzmin, tzmax;
	// The direction's sign tells which plane is reached first, so tmin and tmax are in order
	// without a swap.
	if (dir.x >= 0) {
		tmin = (pos.x - from.x) * divx;
		tmax = (upbound.x - from.x) * divx;
	} else {
		tmin = (upbound.x - from.x) * divx;
		tmax = (pos.x - from.x) * divx;
	}
	if (dir.y >= 0) {
		tymin = (pos.y - from.y) * divy;
		tymax = (upbound.y - from.y) * divy;
	} else {
		tymin = (upbound.y - from.y) * divy;
		tymax = (pos.y - from.y) * divy;
	}
	// The ranges of x and y must overlap before they are merged into one; z is then tested against
	// the merged range.
	if ((tmin > tymax) || (tymin > tmax))
		return false;
	if (tymin > tmin)
		tmin = tymin;
	if (tymax < tmax)
		tmax = tymax;
	if (dir.z >= 0) {
		tzmin = (pos.z - from.z) * divz;
		tzmax = (upbound.z - from.z) * divz;
	} else {
		tzmin = (upbound.z - from.z) * divz;
		tzmax = (pos.z - from.z) * divz;
	}
	if ((tmin > tzmax) || (tzmin > tmax))
		return false;
	if (tzmin > tmin)
		tmin = tzmin;
	if (tzmax < tmax)
		tmax = tzmax;
	// Strict comparisons: a box that is only reached at exactly t1, or left at exactly t0, is not
	// a hit.
	return ((tmin < t1) && (tmax > t0));
}

bool AABB::intersects_plane(const Plane &p_plane) const {
	Vector3 points[8] = {
		Vector3(pos.x, pos.y, pos.z),
		Vector3(pos.x, pos.y, pos.z + size.z),
		Vector3(pos.x, pos.y + size.y, pos.z),
		Vector3(pos.x, pos.y + size.y, pos.z + size.z),
		Vector3(pos.x + size.x, pos.y, pos.z),
		Vector3(pos.x + size.x, pos.y, pos.z + size.z),
		Vector3(pos.x + size.x, pos.y + size.y, pos.z),
		Vector3(pos.x + size.x, pos.y + size.y, pos.z + size.z),
	};

	bool over = false;
	bool under = false;
	for (int i = 0; i < 8; i++) {
		// A corner lying on the plane counts as under. A box standing on the plane is therefore
		// reported as crossing it, while one touching it from below is not.
		if (p_plane.distance_to(points[i]) > 0)
			over = true;
		else
			under = true;
	}
	return under && over;
}

// Expects plane normals that point out of the shape. True means that no single plane has the whole
// box on its outer side, which can also hold for a box just outside an edge of the shape. With no
// planes the result is true.
bool AABB::intersects_convex_shape(const Plane *p_planes, int p_plane_count) const {
	Vector3 half_extents = size * 0.5f;
	Vector3 ofs = pos + half_extents;

	for (int i = 0; i < p_plane_count; i++) {
		const Plane &p = p_planes[i];
		// Picks the corner lying furthest against the normal; if even that one is over the plane,
		// the whole box is. For normal +x and a box spanning 0..2 it is the corner at x = 0.
		Vector3 point(
				(p.normal.x > 0) ? -half_extents.x : half_extents.x,
				(p.normal.y > 0) ? -half_extents.y : half_extents.y,
				(p.normal.z > 0) ? -half_extents.z : half_extents.z);
		point += ofs;
		if (p.is_point_over(point))
			return false;
	}
	return true;
}

// Points on the faces count as inside, at both the low and the high end.
bool AABB::has_point(const Vector3 &p_point) const {
	if (p_point.x < pos.x)
		return false;
	if (p_point.y < pos.y)
		return false;
	if (p_point.z < pos.z)
		return false;
	if (p_point.x > pos.x + size.x)
		return false;
	if (p_point.y > pos.y + size.y)
		return false;
	if (p_point.z > pos.z + size.z)
		return false;
	return true;
}

// Only the signs of p_normal matter, so it need not be unit length. A zero component selects the
// low side: for a span of 0..2, a positive component gives 2 and any other gives 0.
Vector3 AABB::get_support(const Vector3 &p_normal) const {
	Vector3 half_extents = size * 0.5f;
	Vector3 ofs = pos + half_extents;
	return Vector3(
				   (p_normal.x > 0) ? half_extents.x : -half_extents.x,
				   (p_normal.y > 0) ? half_extents.y : -half_extents.y,
				   (p_normal.z > 0) ? half_extents.z : -half_extents.z) +
			ofs;
}

Vector3 AABB::get_longest_axis() const {
	Vector3 axis(1, 0, 0);
	real_t max_size = size.x;
	// The strict comparison settles ties in favour of the earlier axis, so size (2, 2, 1) yields
	// x. get_longest_axis_index compares in the same order and must keep agreeing.
	if (size.y > max_size) {
		axis = Vector3(0, 1, 0);
		max_size = size.y;
	}
	if (size.z > max_size)
		axis = Vector3(0, 0, 1);
	return axis;
}

int AABB::get_longest_axis_index() const {
	int axis = 0;
	real_t max_size = size.x;
	if (size.y > max_size) {
		axis = 1;
		max_size = size.y;
	}
	if (size.z > max_size)
		axis = 2;
	return axis;
}

real_t AABB::get_longest_axis_size() const {
	real_t max_size = size.x;
	if (size.y > max_size)
		max_size = size.y;
	if (size.z > max_size)
		max_size = size.z;
	return max_size;
}

Vector3 AABB::get_shortest_axis() const {
	Vector3 axis(1, 0, 0);
	real_t min_size = size.x;
	// Ties again go to the earlier axis: size (1, 1, 2) yields x, in line with
	// get_shortest_axis_index.
	if (size.y < min_size) {
		axis = Vector3(0, 1, 0);
		min_size = size.y;
	}
	if (size.z < min_size)
		axis = Vector3(0, 0, 1);
	return axis;
}

int AABB::get_shortest_axis_index() const {
	int axis = 0;
	real_t min_size = size.x;
	if (size.y < min_size) {
		axis = 1;
		min_size = size.y;
	}
	if (size.z < min_size)
		axis = 2;
	return axis;
}

real_t AABB::get_shortest_axis_size() const {
	real_t min_size = size.x;
	if (size.y < min_size)
		min_size = size.y;
	if (size.z < min_size)
		min_size = size.z;
	return min_size;
}

AABB AABB::grow(real_t p_by) const {
	AABB aabb = *this;
	aabb.grow_by(p_by);
	return aabb;
}

// Moves each face outward by p_amount, hence twice the amount in size: position 0, size 4 grown by
// 1 becomes position -1, size 6. Negative amounts shrink the box, and the size is not clamped at
// zero.
void AABB::grow_by(real_t p_amount) {
	pos.x -= p_amount;
	pos.y -= p_amount;
	pos.z -= p_amount;
	size.x += 2.0f * p_amount;
	size.y += 2.0f * p_amount;
	size.z += 2.0f * p_amount;
}

Vector3 AABB::get_endpoint(int p_point) const {
	switch (p_point) {
		case 0: return Vector3(pos.x, pos.y, pos.z);
		case 1: return Vector3(pos.x, pos.y, pos.z + size.z);
		case 2: return Vector3(pos.x, pos.y + size.y, pos.z);
		case 3: return Vector3(pos.x, pos.y + size.y, pos.z + size.z);
		case 4: return Vector3(pos.x + size.x, pos.y, pos.z);
		case 5: return Vector3(pos.x + size.x, pos.y, pos.z + size.z);
		case 6: return Vector3(pos.x + size.x, pos.y + size.y, pos.z);
		case 7: return Vector3(pos.x + size.x, pos.y + size.y, pos.z + size.z);
	};
	// Reached for an index outside 0..7.
	ERR_FAIL_V(Vector3());
}

AABB AABB::expand(const Vector3 &p_vector) const {
	AABB aabb = *this;
	aabb.expand_to(p_vector);
	return aabb;
}

void AABB::expand_to(const Vector3 &p_vector) {
	Vector3 begin = pos;
	// The far corner is saved before pos changes, because moving pos alone would shift it.
	// Expanding a span of 0..2 to the point 5 gives size 5.
	Vector3 end = pos + size;

	if (p_vector.x < begin.x)
		begin.x = p_vector.x;
	if (p_vector.y < begin.y)
		begin.y = p_vector.y;
	if (p_vector.z < begin.z)
		begin.z = p_vector.z;

	if (p_vector.x > end.x)
		end.x = p_vector.x;
	if (p_vector.y > end.y)
		end.y = p_vector.y;
	if (p_vector.z > end.z)
		end.z = p_vector.z;

	pos = begin;
	size = end - begin;
}

// Gives the signed distances from the plane between which the box lies. For the plane y = 0 with
// normal +y and a box from y = 2 to 4, the centre is at 3 and the half length is 1, so the range
// is 2..4.
void AABB::project_range_in_plane(const Plane &p_plane, real_t &r_min, real_t &r_max) const {
	Vector3 half_extents(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
	Vector3 center(pos.x + half_extents.x, pos.y + half_extents.y, pos.z + half_extents.z);

	// Taking absolute values of the normal selects the corner that reaches furthest along it
	// without testing all eight.
	real_t length = p_plane.normal.abs().dot(half_extents);
	real_t distance = p_plane.distance_to(center);
	r_min = distance - length;
	r_max = distance + length;
}

AABB::operator String() const {
	return String::num(pos.x) + ", " + String::num(pos.y) + ", " + String::num(pos.z) + " - " + String::num(size.x) + ", " + String::num(size.y) + ", " + String::num(size.z);
}
