/*
 * Answers closest-point, intersection and polygon questions in 2D and 3D with functions that keep
 * no state between calls. Segment pairs share one solver, which their callers may enter only after
 * handling the case of two points. Triangulation builds on the signed area, vec2_cross and the
 * point-in-triangle test, so these must agree on winding. The intersection tests that return bool
 * write their output arguments only when they succeed.
 */
#include "core/math/geometry.h"

// The closest points of two segments, as the parameters s and t along their
// directions d1 and d2 (r is the first start minus the second start), each
// clamped to [0, 1]; a = d1.d1, e = d2.d2 and f = d2.r come from the caller,
// which has handled two degenerate (point) segments already.
template <class V>
static void _closest_segment_params(const V &d1, const V &d2, const V &r, real_t a, real_t e, real_t f, real_t &s, real_t &t) {
	const real_t eps = (real_t)CMP_EPSILON;
	// The first segment is a point, so it is projected onto the second. e is above eps here, since
	// the callers return early when both are tiny.
	if (a <= eps) {
		s = 0.0f;
		t = CLAMP(f / e, 0.0f, 1.0f);
	} else {
		real_t c = d1.dot(r);
		// The mirror case: the second segment is a point and is projected onto the first.
		if (e <= eps) {
			t = 0.0f;
			s = CLAMP(-c / a, 0.0f, 1.0f);
		} else {
			real_t b = d1.dot(d2);
			real_t denom = a * e - b * b;
			// denom is zero for parallel segments, where many pairs are equally close; s = 0 picks
			// one and t follows from it.
			s = denom != 0.0f ? CLAMP((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
			// The best t for this s may fall off the second segment. It is then pinned to the
			// nearer end and s is solved again for that end. For (0,0)-(1,0) and (3,1)-(3,2), t
			// comes out as -1, so t = 0 and s = 1, pairing (1,0) with (3,1).
			t = (b * s + f) / e;
			if (t < 0.0f) {
				t = 0.0f;
				s = CLAMP(-c / a, 0.0f, 1.0f);
			} else if (t > 1.0f) {
				t = 1.0f;
				s = CLAMP((b - c) / a, 0.0f, 1.0f);
			}
		}
	}
}

Vector2 Geometry::get_closest_point_to_segment_2d(const Vector2 &p_point, const Vector2 *p_segment) {
	Vector2 p = p_point - p_segment[0];
	Vector2 n = p_segment[1] - p_segment[0];
	real_t l2 = n.length_squared();
	// Guards the division by the squared length.
	if (l2 < 1e-20f)
		return p_segment[0]; // both points are the same
	// d is the fraction along the segment, so p_segment[1] is at 1. For (0,0)-(4,0) and the point
	// (6,2), d = 24 / 16 = 1.5 and the end point is returned.
	real_t d = n.dot(p) / l2;
	if (d <= 0.0f)
		return p_segment[0];
	if (d >= 1.0f)
		return p_segment[1];
	return p_segment[0] + n * d;
}

Vector2 Geometry::get_closest_point_to_segment_uncapped_2d(const Vector2 &p_point, const Vector2 *p_segment) {
	Vector2 p = p_point - p_segment[0];
	Vector2 n = p_segment[1] - p_segment[0];
	real_t l2 = n.length_squared();
	if (l2 < 1e-20f)
		return p_segment[0];
	// The fraction is not limited here, so the result may lie beyond either point: (6,2) against
	// (0,0)-(4,0) gives (6,0).
	return p_segment[0] + n * (n.dot(p) / l2);
}

// The arguments run start, end, start, end as p1, q1, p2, q2. The 3D overload names its first
// segment p1, p2 instead, so check the order when moving code between them.
real_t Geometry::get_closest_points_between_segments(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2, const Vector2 &q2, Vector2 &c1, Vector2 &c2) {
	Vector2 d1 = q1 - p1; // direction of segment 1
	Vector2 d2 = q2 - p2; // direction of segment 2
	Vector2 r = p1 - p2;
	real_t a = d1.dot(d1);
	real_t e = d2.dot(d2);
	real_t f = d2.dot(r);
	real_t s, t;
	const real_t eps = (real_t)CMP_EPSILON;
	// a and e are squared lengths, so eps limits the square of the length.
	if (a <= eps && e <= eps) {
		// both segments are points
		c1 = p1;
		c2 = p2;
		return Math::sqrt((c1 - c2).dot(c1 - c2));
	}
	_closest_segment_params(d1, d2, r, a, e, f, s, t);
	c1 = p1 + d1 * s;
	c2 = p2 + d2 * t;
	return Math::sqrt((c1 - c2).dot(c1 - c2));
}

bool Geometry::segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b, const Vector2 &p_to_b, Vector2 *r_result) {
	Vector2 r = p_to_a - p_from_a;
	Vector2 s = p_to_b - p_from_b;
	real_t denom = r.cross(s);
	// Collinear segments also end here, even when they overlap, because they have no single
	// crossing point.
	if (Math::absf(denom) < 1e-12f)
		return false; // parallel (or degenerate)
	Vector2 qp = p_from_b - p_from_a;
	// t and u are the fractions along the first and second segment. For (0,0)-(2,2) and
	// (0,2)-(2,0), denom is -8 and both are -4 / -8 = 0.5, so the crossing is (1,1).
	real_t t = qp.cross(s) / denom;
	real_t u = qp.cross(r) / denom;
	if (t < 0 || t > 1 || u < 0 || u > 1)
		return false;
	if (r_result)
		*r_result = p_from_a + r * t;
	return true;
}

bool Geometry::line_intersects_line_2d(const Vector2 &p_from_a, const Vector2 &p_dir_a, const Vector2 &p_from_b, const Vector2 &p_dir_b, Vector2 &r_result) {
	real_t denom = p_dir_a.cross(p_dir_b);
	if (Math::absf(denom) < 1e-12f)
		return false;
	// t counts in lengths of p_dir_a and has no range limit, so the directions need not be unit
	// vectors and the crossing may lie behind either start.
	real_t t = (p_from_b - p_from_a).cross(p_dir_b) / denom;
	r_result = p_from_a + p_dir_a * t;
	return true;
}

real_t Geometry::segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos, real_t p_circle_radius) {
	Vector2 line_vec = p_to - p_from;
	Vector2 vec_to_line = p_from - p_circle_pos;

	// solve |from + t * line_vec - pos|^2 = r^2 for t
	real_t a = line_vec.dot(line_vec);
	real_t b = 2 * vec_to_line.dot(line_vec);
	real_t c = vec_to_line.dot(vec_to_line) - p_circle_radius * p_circle_radius;
	// A zero-length segment would divide by zero; it counts as a hit at 0 when its point is in the
	// circle.
	if (a == 0)
		return c <= 0 ? 0 : -1;

	real_t sqrtterm = b * b - 4 * a * c;
	if (sqrtterm < 0)
		return -1;
	sqrtterm = Math::sqrt(sqrtterm);
	// res1 is the entry and res2 the exit. From (0,0) to (10,0) with radius 2 around (5,0), the
	// square root is 40 and res1 = 60 / 200 = 0.3, the point (3,0).
	real_t res1 = (-b - sqrtterm) / (2 * a);
	real_t res2 = (-b + sqrtterm) / (2 * a);
	if (res1 >= 0 && res1 <= 1)
		return res1;
	if (res1 < 0 && res2 >= 0)
		return 0; // starts inside
	return -1;
}

bool Geometry::is_point_in_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c) {
	real_t d1 = vec2_cross(a, b, s);
	real_t d2 = vec2_cross(b, c, s);
	real_t d3 = vec2_cross(c, a, s);
	// The point is outside only when it lies left of one edge and right of another. Zeros count
	// for neither side, which lets border points in and makes the winding irrelevant.
	bool has_neg = (d1 < 0) || (d2 < 0) || (d3 < 0);
	bool has_pos = (d1 > 0) || (d2 > 0) || (d3 > 0);
	return !(has_neg && has_pos);
}

bool Geometry::is_point_in_polygon(const Vector2 &p_point, const Vector<Vector2> &p_polygon) {
	int n = p_polygon.size();
	if (n < 3)
		return false;
	const Vector2 *p = p_polygon.ptr();
	bool in = false;
	for (int i = 0, j = n - 1; i < n; j = i++) {
		// Flips the state for each edge crossed by a ray towards +x. Using > for both ends counts
		// a shared vertex once and skips horizontal edges, so the division can't be by zero.
		if (((p[i].y > p_point.y) != (p[j].y > p_point.y)) &&
				(p_point.x < (p[j].x - p[i].x) * (p_point.y - p[i].y) / (p[j].y - p[i].y) + p[i].x))
			in = !in;
	}
	return in;
}

// The shoelace sum. The square (0,0), (1,0), (1,1), (0,1) gives 2 * 0.5 = 1, and the reverse order
// gives -1. An empty polygon gives 0, as the loop doesn't run.
real_t Geometry::get_polygon_area(const Vector<Vector2> &p_polygon) {
	int n = p_polygon.size();
	const Vector2 *p = p_polygon.ptr();
	real_t area = 0;
	for (int i = 0; i < n; i++)
		area += p[i].cross(p[(i + 1) % n]);
	return area * 0.5f;
}

Vector<int> Geometry::triangulate_polygon(const Vector<Vector2> &p_polygon) {
	Vector<int> result;
	int n = p_polygon.size();
	if (n < 3)
		return result;
	const Vector2 *p = p_polygon.ptr();

	// idx lists the vertices still uncut. Cutting an ear removes an entry here, so the results
	// keep referring to positions in p_polygon.
	Vector<int> idx;
	idx.resize(n);
	bool ccw = get_polygon_area(p_polygon) > 0;
	for (int i = 0; i < n; i++)
		idx.set(i, ccw ? i : n - 1 - i); // work counter-clockwise

	int remaining = n;
	int guard = 2 * n; // an ear must turn up within this many tries
	int v = remaining - 1;
	while (remaining > 2) {
		// Each failed candidate costs one try. Running out means a full search found no ear, and
		// the triangles gathered so far are dropped.
		if (guard-- <= 0)
			return Vector<int>(); // not a simple polygon
		// u, v and w are consecutive entries, wrapping at the end. v starts on the last entry, so
		// the first candidate tip is entry 0.
		int u = v;
		if (remaining <= u)
			u = 0;
		v = u + 1;
		if (remaining <= v)
			v = 0;
		int w = v + 1;
		if (remaining <= w)
			w = 0;

		const Vector2 &A = p[idx[u]];
		const Vector2 &B = p[idx[v]];
		const Vector2 &C = p[idx[w]];
		// An ear needs a counter-clockwise corner of some size; reflex and nearly straight corners
		// are passed over.
		bool ear = vec2_cross(A, B, C) > CMP_EPSILON;
		for (int k = 0; ear && k < remaining; k++) {
			if (k == u || k == v || k == w)
				continue;
			const Vector2 &P = p[idx[k]];
			// Vertices that coincide with a corner would count as inside and block the ear, so
			// repeated points are ignored.
			if (P == A || P == B || P == C)
				continue;
			if (is_point_in_triangle(P, A, B, C))
				ear = false;
		}
		if (!ear)
			continue;

		result.push_back(idx[u]);
		result.push_back(idx[v]);
		result.push_back(idx[w]);
		// Later entries move down by one, so v now names the vertex after the removed tip and
		// becomes the next u.
		idx.remove(v);
		remaining--;
		// A cut can turn a neighbour into an ear, so the search gets a fresh allowance for the
		// smaller polygon.
		guard = 2 * remaining;
	}
	return result;
}

struct _Point2Less {
	bool operator()(const Point2 &a, const Point2 &b) const { return a < b; }
};

Vector<Point2> Geometry::convex_hull_2d(Vector<Point2> P) {
	int n = P.size(), k = 0;
	Vector<Point2> H;
	// Fewer than three points come back as given, without the repeated first point.
	if (n < 3)
		return P;
	// The lower pass keeps at most n points and the upper pass adds at most n - 1, so 2n is
	// enough.
	H.resize(2 * n);
	// The scans rely on sorted input, in the order set by Point2's operator<. P is a copy, so the
	// caller's order is untouched.
	P.sort_custom<_Point2Less>();
	// lower hull
	for (int i = 0; i < n; ++i) {
		// Drops the last point while it makes a clockwise turn or none, so points in the middle of
		// a straight edge are left out.
		while (k >= 2 && vec2_cross(H[k - 2], H[k - 1], P[i]) <= 0)
			k--;
		H.set(k++, P[i]);
	}
	// upper hull
	for (int i = n - 2, t = k + 1; i >= 0; i--) {
		// t stops this pass from popping the finished lower chain.
		while (k >= t && vec2_cross(H[k - 2], H[k - 1], P[i]) <= 0)
			k--;
		H.set(k++, P[i]);
	}
	// The upper pass ends on P[0], which is why the first point appears twice: the hull of a
	// square has 5 entries.
	H.resize(k);
	return H;
}

/* 3D */

Vector3 Geometry::get_closest_point_to_segment(const Vector3 &p_point, const Vector3 *p_segment) {
	Vector3 p = p_point - p_segment[0];
	Vector3 n = p_segment[1] - p_segment[0];
	real_t l2 = n.length_squared();
	if (l2 < 1e-20f)
		return p_segment[0];
	// The same projection and clamping as in the 2D version.
	real_t d = n.dot(p) / l2;
	if (d <= 0.0f)
		return p_segment[0];
	if (d >= 1.0f)
		return p_segment[1];
	return p_segment[0] + n * d;
}

Vector3 Geometry::get_closest_point_to_segment_uncapped(const Vector3 &p_point, const Vector3 *p_segment) {
	Vector3 p = p_point - p_segment[0];
	Vector3 n = p_segment[1] - p_segment[0];
	real_t l2 = n.length_squared();
	if (l2 < 1e-20f)
		return p_segment[0];
	return p_segment[0] + n * (n.dot(p) / l2);
}

// The first segment is p1 to p2 and the second q1 to q2. Unlike the 2D overload it returns no
// distance; get_closest_distance_between_segments adds that.
void Geometry::get_closest_points_between_segments(const Vector3 &p1, const Vector3 &p2, const Vector3 &q1, const Vector3 &q2, Vector3 &c1, Vector3 &c2) {
	Vector3 d1 = p2 - p1;
	Vector3 d2 = q2 - q1;
	Vector3 r = p1 - q1;
	real_t a = d1.dot(d1);
	real_t e = d2.dot(d2);
	real_t f = d2.dot(r);
	real_t s, t;
	const real_t eps = (real_t)CMP_EPSILON;
	if (a <= eps && e <= eps) {
		c1 = p1;
		c2 = q1;
		return;
	}
	_closest_segment_params(d1, d2, r, a, e, f, s, t);
	c1 = p1 + d1 * s;
	c2 = q1 + d2 * t;
}

real_t Geometry::get_closest_distance_between_segments(const Vector3 &p_from_a, const Vector3 &p_to_a, const Vector3 &p_from_b, const Vector3 &p_to_b) {
	Vector3 c1, c2;
	get_closest_points_between_segments(p_from_a, p_to_a, p_from_b, p_to_b, c1, c2);
	return c1.distance_to(c2);
}

bool Geometry::ray_intersects_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2, Vector3 *r_res) {
	Vector3 e1 = p_v1 - p_v0;
	Vector3 e2 = p_v2 - p_v0;
	Vector3 h = p_dir.cross(e2);
	real_t a = e1.dot(h);
	// a is the determinant of the system. It is near zero when the ray runs along the plane, and
	// it also shrinks with the length of p_dir and the size of the triangle.
	if (a > -CMP_EPSILON && a < CMP_EPSILON)
		return false; // parallel to the triangle
	real_t f = 1.0f / a;
	Vector3 s = p_from - p_v0;
	// u and v are the weights of p_v1 and p_v2 at the hit; p_v0 gets the rest, hence the test on u
	// + v.
	real_t u = f * s.dot(h);
	if (u < 0.0f || u > 1.0f)
		return false;
	Vector3 q = s.cross(e1);
	real_t v = f * p_dir.dot(q);
	if (v < 0.0f || u + v > 1.0f)
		return false;
	// t counts in lengths of p_dir. From (0.25, 0.25, 1) along (0, 0, -1) at the triangle (0,0,0),
	// (1,0,0), (0,1,0), u = v = 0.25 and t = 1.
	real_t t = f * e2.dot(q);
	if (t < 0)
		return false; // behind the ray
	if (r_res)
		*r_res = p_from + p_dir * t;
	return true;
}

bool Geometry::segment_intersects_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2, Vector3 *r_res) {
	// The same solution as the ray test with the full segment as direction, so t from 0 to 1
	// covers exactly the segment.
	Vector3 rel = p_to - p_from;
	Vector3 e1 = p_v1 - p_v0;
	Vector3 e2 = p_v2 - p_v0;
	Vector3 h = rel.cross(e2);
	real_t a = e1.dot(h);
	if (a > -CMP_EPSILON && a < CMP_EPSILON)
		return false;
	real_t f = 1.0f / a;
	Vector3 s = p_from - p_v0;
	real_t u = f * s.dot(h);
	if (u < 0.0f || u > 1.0f)
		return false;
	Vector3 q = s.cross(e1);
	real_t v = f * rel.dot(q);
	if (v < 0.0f || u + v > 1.0f)
		return false;
	real_t t = f * e2.dot(q);
	if (t < 0 || t > 1)
		return false; // the crossing is outside the segment
	if (r_res)
		*r_res = p_from + rel * t;
	return true;
}

// Only an entry from outside counts: a segment that starts inside the sphere puts the entry behind
// p_from and returns false, whereas segment_intersects_circle returns 0 there.
bool Geometry::segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_sphere_pos, real_t p_sphere_radius, Vector3 *r_res, Vector3 *r_norm) {
	Vector3 sphere_pos = p_sphere_pos - p_from;
	Vector3 rel = (p_to - p_from);
	real_t rel_l = rel.length();
	if (rel_l < CMP_EPSILON)
		return false; // both points are the same
	Vector3 normal = rel / rel_l;

	// sphere_d is how far along the line the point nearest the centre lies, and ray_distance is
	// how far that point is from the centre. A line that only touches the sphere is a miss.
	real_t sphere_d = normal.dot(sphere_pos);
	real_t ray_distance = sphere_pos.distance_to(normal * sphere_d);
	if (ray_distance >= p_sphere_radius)
		return false;

	// Half the chord, squared. From (0,0,0) to (10,0,0) with radius 3 around (5,0,0), it is 9, so
	// the entry is at 5 - 3 = 2. Near a tangent it is tiny and the nearest point stands in for the
	// entry.
	real_t inters_d2 = p_sphere_radius * p_sphere_radius - ray_distance * ray_distance;
	real_t inters_d = sphere_d;
	if (inters_d2 >= CMP_EPSILON)
		inters_d -= Math::sqrt(inters_d2);

	// the entry point must lie on the segment
	if (inters_d < 0 || inters_d > rel_l)
		return false;

	Vector3 result = p_from + normal * inters_d;
	if (r_res)
		*r_res = result;
	if (r_norm)
		*r_norm = (result - p_sphere_pos).normalized();
	return true;
}

Vector<Plane> Geometry::build_box_planes(const Vector3 &p_extents) {
	// The extents are half sizes: p_extents.x = 2 bounds the box at x = -2 and x = 2.
	Vector<Plane> planes;
	planes.push_back(Plane(Vector3(1, 0, 0), p_extents.x));
	planes.push_back(Plane(Vector3(-1, 0, 0), p_extents.x));
	planes.push_back(Plane(Vector3(0, 1, 0), p_extents.y));
	planes.push_back(Plane(Vector3(0, -1, 0), p_extents.y));
	planes.push_back(Plane(Vector3(0, 0, 1), p_extents.z));
	planes.push_back(Plane(Vector3(0, 0, -1), p_extents.z));
	return planes;
}
