/*
 * Holds the local-space geometry of the 2D collision shapes, from half-plane, ray and segment to
 * convex and concave polygons. Each set_data checks its Variant, fills the shape's fields and,
 * once the data is accepted, ends in configure, which stores the bounding box and notifies the
 * owners. Queries then read those fields: get_supports finds the furthest point or edge along a
 * direction, and intersect_segment finds where a segment hits. The concave shape also builds a
 * tree of boxes in set_data, which its intersect_segment and cull walk to skip distant segments.
 */
#include "servers/physics_2d/shape_2d_sw.h"

#include <algorithm>

#include "core/map.h"
#include "core/math/geometry.h"

#define _SEGMENT_IS_VALID_SUPPORT_THRESHOLD 0.99998

// Entries in the stack of _walk_bvh, which needs one per tree level on the current path.
static const int BVH_STACK_MAX = 64;

// Call this last in set_data: owners are told at once and may read the shape back, so its fields
// must already hold the new values.
void Shape2DSW::configure(const Rect2 &p_aabb) {
	aabb = p_aabb;
	configured = true;
	for (int i = 0; i < owners.size(); i++)
		owners[i].owner->_shape_changed();
}

// Reduces get_supports to one point. The buffer has room for two because an edge reports both of
// its ends; no support at all gives the zero vector.
Vector2 Shape2DSW::get_support(const Vector2 &p_normal) const {
	Vector2 res[2];
	int amnt = 0;
	get_supports(p_normal, res, amnt);
	return amnt ? res[0] : Vector2();
}

// Owners are counted, because one object may use the same shape several times. Each add_owner
// needs a matching remove_owner, and the entry goes away when its count reaches zero.
void Shape2DSW::add_owner(ShapeOwner2DSW *p_owner) {
	for (int i = 0; i < owners.size(); i++) {
		if (owners[i].owner == p_owner) {
			owners.ptrw()[i].count++;
			return;
		}
	}
	owners.push_back({ p_owner, 1 });
}

void Shape2DSW::remove_owner(ShapeOwner2DSW *p_owner) {
	for (int i = 0; i < owners.size(); i++) {
		if (owners[i].owner == p_owner) {
			Owner *w = owners.ptrw();
			w[i].count--;
			if (w[i].count == 0)
				owners.remove(i);
			// Returning here matters: after a removal the entries have shifted and the loop index
			// no longer fits them.
			return;
		}
	}
	// Reached only when the owner was never added or was already fully removed.
	ERR_FAIL_COND(true);
}

bool Shape2DSW::is_owner(ShapeOwner2DSW *p_owner) const {
	for (int i = 0; i < owners.size(); i++) {
		if (owners[i].owner == p_owner)
			return true;
	}
	return false;
}

Shape2DSW::~Shape2DSW() {
	ERR_FAIL_COND(owners.size());
}

/*********************************************************/
/* LINE */

bool LineShape2DSW::contains_point(const Vector2 &p_point) const {
	// The solid side is where the projection on the normal is below d; a point exactly on the line
	// is outside.
	return normal.dot(p_point) < d;
}

// Solves for the fraction of the way from begin to end at which the projection on the normal
// equals d. With normal (0, 1), d 0, begin (0, 10) and end (0, -10), den is 20, dist is 0.5 and
// the hit is (0, 0). Crossings from either side count and return the same normal.
bool LineShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	Vector2 segment = p_begin - p_end;
	real_t den = normal.dot(segment);

	// A segment parallel to the line has no single crossing, and the division below would blow up.
	if (Math::abs(den) <= 0.00001)
		return false;

	real_t dist = (normal.dot(p_begin) - d) / den;

	if (dist < -0.00001 || dist > (1.0 + 0.00001))
		return false;

	r_point = p_begin + segment * -dist;
	r_normal = normal;
	return true;
}

void LineShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(p_data.get_type()!=Variant::ARRAY);
	Array arr = p_data;
	ERR_FAIL_COND(arr.size()!=2);
	ERR_FAIL_COND(arr[0].get_type() != Variant::VECTOR2 || !arr[1].is_num());
	Vector2 n = arr[0];
	real_t dist = arr[1];
	// Values are checked in locals before any field changes, so rejected data leaves the shape as
	// it was.
	ERR_FAIL_COND(!is_finite_vec(n) || !is_finite_real(dist));
	ERR_FAIL_COND(n == Vector2());
	normal = n;
	d = dist;
	// A half-plane has no finite box, so a large square around the origin stands in for it.
	configure(Rect2(Vector2(-1e4, -1e4), Vector2(1e4 * 2, 1e4 * 2)));
}

Variant LineShape2DSW::get_data() const {
	Array arr;
	arr.resize(2);
	arr[0] = normal;
	arr[1] = d;
	return arr;
}

/*********************************************************/
/* RAY */

void RayShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	// The ray runs from the origin to (0, length), so only the sign of y decides which end is
	// furthest.
	r_amount = 1;
	if (p_normal.y > 0)
		*r_supports = Vector2(0, length);
	else
		*r_supports = Vector2();
}

void RayShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(!p_data.is_num());
	real_t l = p_data;
	ERR_FAIL_COND(!is_finite_real(l) || l < 0);
	length = l;
	// The small width keeps the box from having no area across the ray.
	configure(Rect2(0, 0, 0.001, length));
}

Variant RayShape2DSW::get_data() const {
	return length;
}

/*********************************************************/
/* SEGMENT */

void SegmentShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	// The absolute value accepts both faces of the segment, since either side can be the one
	// touched.
	if (Math::abs(p_normal.dot(n)) > _SEGMENT_IS_VALID_SUPPORT_THRESHOLD) {
		r_supports[0] = a;
		r_supports[1] = b;
		r_amount = 2;
		return;
	}

	// Otherwise the end further along the direction wins; a tie goes to a.
	real_t dp = p_normal.dot(b - a);
	if (dp > 0)
		*r_supports = b;
	else
		*r_supports = a;
	r_amount = 1;
}

bool SegmentShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	if (!Geometry::segment_intersects_segment_2d(p_begin, p_end, a, b, &r_point))
		return false;

	// The normal is turned to the side on which the query begins, so the segment can be hit from
	// both sides.
	if (n.dot(p_begin) > n.dot(a))
		r_normal = n;
	else
		r_normal = -n;

	return true;
}

real_t SegmentShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	Vector2 s[2] = { a * p_scale, b * p_scale };
	real_t l = s[1].distance_to(s[0]);
	Vector2 ofs = (s[0] + s[1]) * 0.5;
	// Inertia of a thin rod about its centre, plus the parallel axis term for the distance of that
	// centre from the origin. A rod from (0, 0) to (6, 0) with mass 1 gives 3 + 9 = 12.
	return p_mass * (l * l / 12.0 + ofs.length_squared());
}

void SegmentShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(p_data.get_type()!=Variant::RECT2);
	Rect2 r = p_data;
	ERR_FAIL_COND(!is_finite_rect(r));
	// The Rect2 is only a carrier for two points: size holds the second end, not an extent.
	// get_data packs them the same way.
	a = r.pos;
	b = r.size;
	n = (b - a).tangent();
	n.normalize();

	Rect2 aabb;
	aabb.pos = a;
	aabb.expand_to(b);
	// A horizontal or vertical segment would give a box of zero thickness, so that side gets a
	// small one.
	if (aabb.size.x == 0)
		aabb.size.x = 0.001;
	if (aabb.size.y == 0)
		aabb.size.y = 0.001;
	configure(aabb);
}

Variant SegmentShape2DSW::get_data() const {
	Rect2 r;
	r.pos = a;
	r.size = b;
	return r;
}

/*********************************************************/
/* CIRCLE */

bool CircleShape2DSW::contains_point(const Vector2 &p_point) const {
	return p_point.length_squared() < radius * radius;
}

// Scales the direction to the rim, which is right only for a unit p_normal.
void CircleShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	r_amount = 1;
	*r_supports = p_normal * radius;
}

// Solves the quadratic for the fraction at which the segment is one radius from the origin. With
// radius 5, begin (-10, 0) and end (10, 0), a is 400, b is -400 and c is 75, so res is 0.25 and
// the hit is (-5, 0).
bool CircleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	Vector2 line_vec = p_end - p_begin;

	real_t a, b, c;
	a = line_vec.dot(line_vec);
	b = 2 * p_begin.dot(line_vec);
	c = p_begin.dot(p_begin) - radius * radius;

	// A segment of zero length would divide by zero below.
	if (a == 0)
		return false;

	real_t sqrtterm = b * b - 4 * a * c;
	if (sqrtterm < 0)
		return false;
	sqrtterm = Math::sqrt(sqrtterm);
	// The smaller root is the entry point. When the segment begins inside the circle this root is
	// negative, so no hit is reported.
	real_t res = (-b - sqrtterm) / (2 * a);

	if (res < 0 || res > 1 + CMP_EPSILON)
		return false;

	r_point = p_begin + line_vec * res;
	r_normal = r_point.normalized();
	return true;
}

real_t CircleShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	return (radius * radius) * (p_scale.x * 0.5 + p_scale.y * 0.5) * p_mass;
}

void CircleShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(!p_data.is_num());
	real_t r = p_data;
	ERR_FAIL_COND(!is_finite_real(r) || r < 0);
	radius = r;
	configure(Rect2(-radius, -radius, radius * 2, radius * 2));
}

Variant CircleShape2DSW::get_data() const {
	return radius;
}

/*********************************************************/
/* RECTANGLE */

void RectangleShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	// Tries each axis in turn; i ^ 1 is the other axis. With half extents (4, 2) and direction (0,
	// -1), the second pass returns the edge from (4, -2) to (-4, -2).
	for (int i = 0; i < 2; i++) {
		Vector2 ag;
		ag[i] = 1.0;
		real_t dp = ag.dot(p_normal);
		if (Math::abs(dp) < _SEGMENT_IS_VALID_SUPPORT_THRESHOLD)
			continue;

		real_t sgn = dp > 0 ? 1.0 : -1.0;

		r_amount = 2;

		r_supports[0][i] = half_extents[i] * sgn;
		r_supports[0][i ^ 1] = half_extents[i ^ 1];

		r_supports[1][i] = half_extents[i] * sgn;
		r_supports[1][i ^ 1] = -half_extents[i ^ 1];

		return;
	}

	// A corner.
	r_amount = 1;
	r_supports[0] = Vector2(
			(p_normal.x < 0) ? -half_extents.x : half_extents.x,
			(p_normal.y < 0) ? -half_extents.y : half_extents.y);
}

bool RectangleShape2DSW::contains_point(const Vector2 &p_point) const {
	// Strict comparisons leave points on the border outside.
	return Math::absf(p_point.x) < half_extents.x && Math::absf(p_point.y) < half_extents.y;
}

bool RectangleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	// The box stored by configure is exactly this rectangle, so the box test is an exact test
	// here.
	return get_aabb().intersects_segment(p_begin, p_end, &r_point, &r_normal);
}

real_t RectangleShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	// The inertia formula takes full side lengths, hence the doubling.
	Vector2 he2 = half_extents * 2 * p_scale;
	return p_mass * he2.dot(he2) / 12.0;
}

void RectangleShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(p_data.get_type()!=Variant::VECTOR2);
	Vector2 he = p_data;
	ERR_FAIL_COND(!is_finite_vec(he) || he.x < 0 || he.y < 0);
	half_extents = he;
	configure(Rect2(-half_extents, half_extents * 2.0));
}

Variant RectangleShape2DSW::get_data() const {
	return half_extents;
}

/*********************************************************/
/* CAPSULE */

void CapsuleShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	Vector2 n = p_normal;

	real_t d = n.y;

	// A direction almost square to the axis touches the straight side, so both of its ends are
	// returned. Clearing y first gives them the same x.
	if (Math::abs(d) < (1.0 - _SEGMENT_IS_VALID_SUPPORT_THRESHOLD)) {
		// The flat side.
		n.y = 0;
		n.normalize();
		n *= radius;

		r_amount = 2;
		r_supports[0] = n;
		r_supports[0].y += height * 0.5;
		r_supports[1] = n;
		r_supports[1].y -= height * 0.5;
	} else {
		real_t h = (d > 0) ? height : -height;

		// The furthest point is on a cap: the cap's centre plus one radius along the direction.
		// With radius 10, height 20 and direction (0, 1) this gives (0, 20).
		n *= radius;
		n.y += h * 0.5;
		r_amount = 1;
		*r_supports = n;
	}
}

bool CapsuleShape2DSW::contains_point(const Vector2 &p_point) const {
	Vector2 p = p_point;
	// Folds the point onto the positive half and measures from that cap's centre. Beside the
	// straight part y is clamped to 0, leaving only the sideways distance. With radius 10 and
	// height 20, (3, 14) becomes (3, 4), whose squared length 25 is below 100.
	p.y = Math::abs(p.y);
	p.y -= height * 0.5;
	if (p.y < 0)
		p.y = 0;

	return p.length_squared() < radius * radius;
}

// Tests two circles and a box and keeps the hit with the smallest projection on the segment's
// direction, which is the one met first.
bool CapsuleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	real_t d = 1e10;
	Vector2 n = (p_end - p_begin).normalized();
	bool collided = false;

	// The two caps.
	for (int i = 0; i < 2; i++) {
		Vector2 begin = p_begin;
		Vector2 end = p_end;
		// Shifts the segment instead of the cap, so the circle equation can assume a centre at the
		// origin. The hit is shifted back in pointf, while the normal uses the unshifted point,
		// which is relative to the cap's centre.
		real_t ofs = (i == 0) ? -height * 0.5 : height * 0.5;
		begin.y += ofs;
		end.y += ofs;

		Vector2 line_vec = end - begin;

		real_t a, b, c;
		a = line_vec.dot(line_vec);
		b = 2 * begin.dot(line_vec);
		c = begin.dot(begin) - radius * radius;

		if (a == 0)
			continue;

		real_t sqrtterm = b * b - 4 * a * c;

		if (sqrtterm < 0)
			continue;

		sqrtterm = Math::sqrt(sqrtterm);
		real_t res = (-b - sqrtterm) / (2 * a);

		if (res < 0 || res > 1 + CMP_EPSILON)
			continue;

		Vector2 point = begin + line_vec * res;
		Vector2 pointf(point.x, point.y - ofs);
		real_t pd = n.dot(pointf);
		if (pd < d) {
			r_point = pointf;
			r_normal = point.normalized();
			d = pd;
			collided = true;
		}
	}

	// The box between them.
	Vector2 rpos, rnorm;
	if (Rect2(Point2(-radius, -height * 0.5), Size2(radius * 2.0, height)).intersects_segment(p_begin, p_end, &rpos, &rnorm)) {
		real_t pd = n.dot(rpos);
		if (pd < d) {
			r_point = rpos;
			r_normal = rnorm;
			d = pd;
			collided = true;
		}
	}

	return collided;
}

real_t CapsuleShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	// The capsule is treated as its bounding box, caps included.
	Vector2 he2 = Vector2(radius * 2, height + radius * 2) * p_scale;
	return p_mass * he2.dot(he2) / 12.0;
}

void CapsuleShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(p_data.get_type()!=Variant::ARRAY && p_data.get_type()!=Variant::VECTOR2);

	real_t r, h;
	if (p_data.get_type() == Variant::ARRAY) {
		Array arr = p_data;
		ERR_FAIL_COND(arr.size()!=2);
		ERR_FAIL_COND(!arr[0].is_num() || !arr[1].is_num());
		// The array form holds height first and radius second, while the vector form has radius in
		// x and height in y. get_data returns the vector form.
		h = arr[0];
		r = arr[1];
	} else {
		Point2 p = p_data;
		r = p.x;
		h = p.y;
	}
	ERR_FAIL_COND(!is_finite_real(r) || !is_finite_real(h) || r < 0 || h < 0);
	radius = r;
	height = h;

	// height covers only the straight part, so each cap adds one radius to the half length.
	Point2 he(radius, height * 0.5 + radius);
	configure(Rect2(-he, he * 2));
}

Variant CapsuleShape2DSW::get_data() const {
	return Point2(radius, height);
}

/*********************************************************/
/* CONVEX POLYGON */

void ConvexPolygonShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	int support_idx = -1;
	real_t d = -1e10;
	r_amount = 0;

	for (int i = 0; i < point_count; i++) {
		// An edge facing the direction.
		real_t ld = p_normal.dot(points[i].normal);
		if (ld > _SEGMENT_IS_VALID_SUPPORT_THRESHOLD) {
			r_amount = 2;
			r_supports[0] = points[i].pos;
			r_supports[1] = points[(i + 1) % point_count].pos;
			return;
		}

		real_t ldp = p_normal.dot(points[i].pos);
		if (ldp > d) {
			d = ldp;
			support_idx = i;
		}
	}

	// With no points there is no support; r_amount is still 0, which get_support turns into the
	// zero vector.
	ERR_FAIL_COND(support_idx==-1);

	r_amount = 1;
	r_supports[0] = points[support_idx].pos;
}

bool ConvexPolygonShape2DSW::contains_point(const Vector2 &p_point) const {
	if (point_count < 3)
		return false;
	bool out = false;
	bool in = false;

	for (int i = 0; i < point_count; i++) {
		real_t d = points[i].normal.dot(p_point) - points[i].normal.dot(points[i].pos);
		if (d > 0)
			out = true;
		else
			in = true;
	}

	// The point is inside when it lies on the same side of every edge, so consistent normals work
	// whether they point out or in. A mix of sides means outside.
	return in != out;
}

bool ConvexPolygonShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	Vector2 n = (p_end - p_begin).normalized();
	real_t d = 1e10;
	bool inters = false;

	for (int i = 0; i < point_count; i++) {
		Vector2 res;

		if (!Geometry::segment_intersects_segment_2d(p_begin, p_end, points[i].pos, points[(i + 1) % point_count].pos, &res))
			continue;

		real_t nd = n.dot(res);
		if (nd < d) {
			d = nd;
			r_point = res;
			r_normal = points[i].normal;
			inters = true;
		}
	}

	if (inters) {
		// Turns the normal against the segment's direction, so a query that begins inside gets a
		// normal facing back at it.
		if (n.dot(r_normal) > 0)
			r_normal = -r_normal;
	}

	return inters;
}

real_t ConvexPolygonShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	if (point_count <= 0)
		return 0;
	Rect2 aabb;
	aabb.pos = points[0].pos * p_scale;
	for (int i = 0; i < point_count; i++) {
		aabb.expand_to(points[i].pos * p_scale);
	}

	// Approximates the polygon by its scaled bounding box: the box's own inertia, plus the
	// parallel axis term for its centre's distance from the origin.
	return p_mass * aabb.size.dot(aabb.size) / 12.0 + p_mass * (aabb.pos + aabb.size * 0.5).length_squared();
}

// Accepts either bare points, whose edge normals are worked out here, or four reals per point:
// position, then the normal of the edge to the next point. The new array is allocated only after
// all checks pass, so a failure neither leaks nor disturbs the current polygon.
void ConvexPolygonShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(p_data.get_type()!=Variant::VECTOR2_ARRAY && p_data.get_type()!=Variant::REAL_ARRAY);

	Point *new_points = nullptr;
	int new_count = 0;

	if (p_data.get_type() == Variant::VECTOR2_ARRAY) {
		DVector<Vector2> arr = p_data;
		ERR_FAIL_COND(arr.size()==0);
		ERR_FAIL_COND(arr.size() < 3);
		new_count = arr.size();
		DVector<Vector2>::Read r = arr.read();
		for (int i = 0; i < new_count; i++)
			ERR_FAIL_COND(!is_finite_vec(r[i]));

		new_points = memnew_arr(Point, new_count);
		for (int i = 0; i < new_count; i++)
			new_points[i].pos = r[i];

		for (int i = 0; i < new_count; i++) {
			Vector2 p = new_points[i].pos;
			Vector2 pn = new_points[(i + 1) % new_count].pos;
			new_points[i].normal = (p - pn).tangent().normalized();
		}

		// Whichever way the points wind, the edge normals point out.
		Vector2 centre;
		for (int i = 0; i < new_count; i++)
			centre += new_points[i].pos;
		centre /= new_count;
		// Sums how far each edge lies from the centre along its normal. For a square of side 2 the
		// sum is 4 when the normals point out and -4 when they point in, so the sign tells whether
		// to flip them all.
		real_t outward = 0;
		for (int i = 0; i < new_count; i++)
			outward += new_points[i].normal.dot(new_points[i].pos - centre);
		if (outward < 0) {
			for (int i = 0; i < new_count; i++)
				new_points[i].normal = -new_points[i].normal;
		}
	} else {
		DVector<real_t> dvr = p_data;
		ERR_FAIL_COND(dvr.size() == 0);
		ERR_FAIL_COND(dvr.size() % 4 != 0);
		ERR_FAIL_COND(dvr.size() / 4 < 3);
		new_count = dvr.size() / 4;
		DVector<real_t>::Read r = dvr.read();
		for (int i = 0; i < dvr.size(); i++)
			ERR_FAIL_COND(!is_finite_real(r[i]));

		new_points = memnew_arr(Point, new_count);
		for (int i = 0; i < new_count; i++) {
			int idx = i << 2;
			new_points[i].pos.x = r[idx + 0];
			new_points[i].pos.y = r[idx + 1];
			// Supplied normals are stored as given, so they must already have unit length for the
			// threshold in get_supports to work.
			new_points[i].normal.x = r[idx + 2];
			new_points[i].normal.y = r[idx + 3];
		}
	}

	// The shape owns this array; it is null until the first successful call.
	if (points)
		memdelete_arr(points);
	points = new_points;
	point_count = new_count;

	Rect2 aabb;
	aabb.pos = points[0].pos;
	for (int i = 1; i < point_count; i++)
		aabb.expand_to(points[i].pos);

	configure(aabb);
}

Variant ConvexPolygonShape2DSW::get_data() const {
	DVector<Vector2> dvr;
	dvr.resize(point_count);
	{
		// The inner block ends the write access before the array is returned.
		DVector<Vector2>::Write w = dvr.write();
		for (int i = 0; i < point_count; i++)
			w[i] = points[i].pos;
	}
	return dvr;
}

ConvexPolygonShape2DSW::~ConvexPolygonShape2DSW() {
	if (points)
		memdelete_arr(points);
}

/*********************************************************/
/* CONCAVE POLYGON */

void ConcavePolygonShape2DSW::project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
	// Only its segments take part in collisions; the range of the points is
	// given for callers that want one anyway.
	r_min = r_max = 0;
	if (points.size() == 0)
		return;
	r_min = r_max = p_normal.dot(p_transform.xform(points[0]));
	for (int i = 1; i < points.size(); i++) {
		real_t d = p_normal.dot(p_transform.xform(points[i]));
		if (d < r_min)
			r_min = d;
		if (d > r_max)
			r_max = d;
	}
}

// Walks the tree without recursion and calls p_leaf with the two ends of each segment whose box,
// and those of all its ancestors, pass p_box_test. The order follows the tree, not distance, so
// callers looking for the nearest hit must compare all of them.
template <class BoxTest, class Leaf>
void ConcavePolygonShape2DSW::_walk_bvh(BoxTest p_box_test, Leaf p_leaf) const {
	if (bvh.size() == 0)
		return;

	// The tree is split at medians, so its depth stays near log2 of the
	// segment count.
	uint32_t stack[BVH_STACK_MAX];
	// The root has depth 1 and sits at level 0, so the deepest level used is bvh_depth - 1.
	ERR_FAIL_COND(bvh_depth + 1 >= BVH_STACK_MAX);

	// These are successive states, not separate flags. A stack entry keeps the state in its top 3
	// bits and the node index in the low 29, so indices must stay below 2^29.
	enum {
		TEST_AABB_BIT = 0,
		VISIT_LEFT_BIT = 1,
		VISIT_RIGHT_BIT = 2,
		VISIT_DONE_BIT = 3,
		VISITED_BIT_SHIFT = 29,
		NODE_IDX_MASK = (1 << VISITED_BIT_SHIFT) - 1,
	};

	int level = 0;
	const Segment *segmentptr = &segments[0];
	const Vector2 *pointptr = &points[0];
	const BVH *bvhptr = &bvh[0];

	stack[0] = 0;
	while (true) {
		uint32_t node = stack[level] & NODE_IDX_MASK;
		const BVH &b = bvhptr[node];

		switch (stack[level] >> VISITED_BIT_SHIFT) {
			case TEST_AABB_BIT: {
				if (!p_box_test(b.aabb)) {
					// A failed box test skips the whole subtree by going straight to the done
					// state.
					stack[level] = (VISIT_DONE_BIT << VISITED_BIT_SHIFT) | node;
				} else if (b.left < 0) {
					// A negative left marks a leaf, and right is then a segment index instead of a
					// child node.
					const Segment &s = segmentptr[b.right];
					p_leaf(pointptr[s.points[0]], pointptr[s.points[1]]);
					stack[level] = (VISIT_DONE_BIT << VISITED_BIT_SHIFT) | node;
				} else {
					stack[level] = (VISIT_LEFT_BIT << VISITED_BIT_SHIFT) | node;
				}
			} break;
			case VISIT_LEFT_BIT: {
				// The next state is stored before descending, so the walk resumes with the right
				// child when it returns to this level.
				stack[level] = (VISIT_RIGHT_BIT << VISITED_BIT_SHIFT) | node;
				stack[level + 1] = b.left | TEST_AABB_BIT;
				level++;
			} break;
			case VISIT_RIGHT_BIT: {
				stack[level] = (VISIT_DONE_BIT << VISITED_BIT_SHIFT) | node;
				stack[level + 1] = b.right | TEST_AABB_BIT;
				level++;
			} break;
			case VISIT_DONE_BIT: {
				if (level == 0)
					return;
				level--;
			} break;
		}
	}
}

bool ConcavePolygonShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	Vector2 n = (p_end - p_begin).normalized();
	real_t d = 1e10;
	bool inters = false;

	// The box test only prunes; the exact crossing is worked out for each remaining segment, and
	// the nearest one is kept.
	_walk_bvh([&](const Rect2 &p_box) { return p_box.intersects_segment(p_begin, p_end); },
			[&](const Vector2 &p_a, const Vector2 &p_b) {
				Vector2 res;
				if (!Geometry::segment_intersects_segment_2d(p_begin, p_end, p_a, p_b, &res))
					return;
				real_t nd = n.dot(res);
				if (nd < d) {
					d = nd;
					r_point = res;
					r_normal = (p_b - p_a).tangent().normalized();
					inters = true;
				}
			});

	if (inters) {
		if (n.dot(r_normal) > 0)
			r_normal = -r_normal;
	}

	return inters;
}

// Builds the subtree for p_len elements, reordering them in place, and returns its node index.
// p_len must be at least 1; from 2 upwards both halves are non-empty, so the recursion ends. Five
// segments split into 2 and 3, then 3 into 1 and 2, giving depth 4 and 9 nodes.
int ConcavePolygonShape2DSW::_generate_bvh(BVH *p_bvh, int p_len, int p_depth) {
	if (p_len == 1) {
		bvh_depth = MAX(p_depth, bvh_depth);
		bvh.push_back(*p_bvh);
		return bvh.size() - 1;
	}

	// The joint box; the elements are split at the median along its longer side.
	Rect2 global_aabb = p_bvh[0].aabb;
	for (int i = 1; i < p_len; i++)
		global_aabb = global_aabb.merge(p_bvh[i].aabb);

	if (global_aabb.size.x > global_aabb.size.y)
		std::stable_sort(p_bvh, p_bvh + p_len, BVH_CompareX());
	else
		std::stable_sort(p_bvh, p_bvh + p_len, BVH_CompareY());

	int median = p_len / 2;

	BVH node;
	node.aabb = global_aabb;
	node.left = 0;
	node.right = 0;
	// The node is added before its children, so the root gets index 0, where _walk_bvh begins.
	int node_idx = bvh.size();
	bvh.push_back(node);

	int l = _generate_bvh(p_bvh, median, p_depth + 1);
	int r = _generate_bvh(&p_bvh[median], p_len - median, p_depth + 1);
	// The children are linked by index after both calls, because the recursion grows bvh and may
	// move its storage.
	bvh.ptrw()[node_idx].left = l;
	bvh.ptrw()[node_idx].right = r;

	return node_idx;
}

void ConcavePolygonShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(p_data.get_type()!=Variant::VECTOR2_ARRAY && p_data.get_type()!=Variant::REAL_ARRAY);

	// All end points are gathered and checked here first, so bad input returns before the current
	// segments are cleared.
	Vector<Vector2> ends;
	if (p_data.get_type() == Variant::VECTOR2_ARRAY) {
		DVector<Vector2> p2arr = p_data;
		ERR_FAIL_COND(p2arr.size() == 0);
		ERR_FAIL_COND(p2arr.size() % 2);
		DVector<Vector2>::Read r = p2arr.read();
		ends.resize(p2arr.size());
		for (int i = 0; i < p2arr.size(); i++) {
			ERR_FAIL_COND(!is_finite_vec(r[i]));
			ends.ptrw()[i] = r[i];
		}
	} else {
		DVector<real_t> rarr = p_data;
		ERR_FAIL_COND(rarr.size() == 0);
		ERR_FAIL_COND(rarr.size() % 4);
		DVector<real_t>::Read r = rarr.read();
		ends.resize(rarr.size() / 2);
		for (int i = 0; i < ends.size(); i++) {
			Vector2 p(r[i * 2 + 0], r[i * 2 + 1]);
			ERR_FAIL_COND(!is_finite_vec(p));
			ends.ptrw()[i] = p;
		}
	}

	segments.clear();
	points.clear();
	bvh.clear();
	// Must be reset, since _generate_bvh only ever raises it.
	bvh_depth = 1;

	int len = ends.size();
	const Vector2 *arr = ends.ptr();

	// Gives equal end points one shared index. Segments A-B and B-C yield the index pairs 0, 1 and
	// 1, 2, with three stored points instead of four.
	Map<Point2, int> pointmap;
	for (int i = 0; i < len; i += 2) {
		Point2 p1 = arr[i];
		Point2 p2 = arr[i + 1];
		int idx_p1, idx_p2;

		if (pointmap.has(p1)) {
			idx_p1 = pointmap[p1];
		} else {
			// The size is read before the insertion, so indices run from 0 without gaps.
			idx_p1 = pointmap.size();
			pointmap[p1] = idx_p1;
		}

		if (pointmap.has(p2)) {
			idx_p2 = pointmap[p2];
		} else {
			idx_p2 = pointmap.size();
			pointmap[p2] = idx_p2;
		}

		Segment s;
		s.points[0] = idx_p1;
		s.points[1] = idx_p2;
		segments.push_back(s);
	}

	points.resize(pointmap.size());
	Rect2 aabb;
	aabb.pos = arr[0];
	for (Map<Point2, int>::Element *E = pointmap.front(); E; E = E->next()) {
		aabb.expand_to(E->key());
		// The map iterates in key order, so each point is placed by its stored index.
		points.ptrw()[E->get()] = E->key();
	}

	Vector<BVH> main_vbh;
	main_vbh.resize(segments.size());
	for (int i = 0; i < main_vbh.size(); i++) {
		BVH &b = main_vbh.ptrw()[i];
		b.aabb.pos = points[segments[i].points[0]];
		b.aabb.size = Vector2();
		b.aabb.expand_to(points[segments[i].points[1]]);
		// Leaf marker and segment index, as _walk_bvh expects. The index travels with the box when
		// the boxes are sorted, and segments itself keeps its order.
		b.left = -1;
		b.right = i;
	}

	_generate_bvh(main_vbh.ptrw(), main_vbh.size(), 1);

	configure(aabb);
}

Variant ConcavePolygonShape2DSW::get_data() const {
	DVector<Vector2> rsegments;
	int len = segments.size();
	rsegments.resize(len * 2);
	DVector<Vector2>::Write w = rsegments.write();

	// Expands the shared points back into pairs, in the order the segments were given.
	for (int i = 0; i < len; i++) {
		w[(i << 1) + 0] = points[segments[i].points[0]];
		w[(i << 1) + 1] = points[segments[i].points[1]];
	}

	return rsegments;
}

// Passes on each segment whose box overlaps the given box; the segment itself may still miss it.
void ConcavePolygonShape2DSW::cull(const Rect2 &p_local_aabb, Callback p_callback, void *p_userdata) const {
	_walk_bvh([&](const Rect2 &p_box) { return p_local_aabb.intersects(p_box); },
			[&](const Vector2 &p_a, const Vector2 &p_b) {
				// This temporary shape lives only for the duration of the callback, which must not
				// keep the pointer or leave an owner registered on it.
				SegmentShape2DSW ss(p_a, p_b, (p_b - p_a).tangent().normalized());
				p_callback(p_userdata, &ss);
			});
}
