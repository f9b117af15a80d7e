/*
 * Implements the 2D vector, axis-aligned rectangle and affine transform operations that are not
 * inline in the header. The three types build on one another: transforms map vectors through two
 * basis axes plus an origin, and rectangles are mapped corner by corner and re-bounded.
 * Composition, inversion and interpolation of transforms go through the same few basis helpers, so
 * the sign convention for rotation has to agree across the vector and matrix code. Methods that
 * return a modified transform mostly copy it and call the in-place version. No state is kept
 * outside the objects themselves.
 */
#include "core/math/math_2d.h"

#include "core/ustring.h"

real_t Vector2::angle() const {
	return (real_t)Math::atan2(x, y);
}

real_t Vector2::distance_to(const Vector2 &p_vector2) const {
	return (real_t)Math::sqrt((x - p_vector2.x) * (x - p_vector2.x) + (y - p_vector2.y) * (y - p_vector2.y));
}

// The rotation that turns this vector's direction onto p_vector2's
// (so that rotated(angle_to(v)) points along v).
real_t Vector2::angle_to(const Vector2 &p_vector2) const {
	// The tangent is (y, -x), so its dot product acts as the sine term and the plain dot as the
	// cosine term; both carry the same length factor, so neither vector needs normalizing. From
	// (0, 1) to (1, 0) the terms are 1 and 0, giving +pi/2.
	return (real_t)Math::atan2(tangent().dot(p_vector2), dot(p_vector2));
}

// The angle of the direction from p_vector2 to this point.
real_t Vector2::angle_to_point(const Vector2 &p_vector2) const {
	return (real_t)Math::atan2(x - p_vector2.x, y - p_vector2.y);
}

Vector2 Vector2::cross(real_t p_other) const {
	// Equals tangent() times p_other: a perpendicular vector scaled by the scalar.
	return Vector2(p_other * y, -p_other * x);
}

Vector2 Vector2::project(const Vector2 &p_vec) const {
	real_t l2 = p_vec.length_squared();
	// A zero p_vec has no direction, and the division below would be by zero.
	if (l2 == 0)
		return Vector2();
	// Dividing by the squared length lets p_vec have any length. Projecting (3, 4) on (2, 0) gives
	// 6 / 4 = 1.5, hence (3, 0).
	return p_vec * (dot(p_vec) / l2);
}

// Here this vector is the line's normal and p_d its distance from the origin along that normal;
// p_vec is the point moved onto the line. The normal must have unit length for the result to land
// on the line.
Vector2 Vector2::plane_project(real_t p_d, const Vector2 &p_vec) const {
	return p_vec - *this * (dot(p_vec) - p_d);
}

Vector2 Vector2::floor() const {
	return Vector2((real_t)Math::floor(x), (real_t)Math::floor(y));
}

Vector2 Vector2::rotated(real_t p_by) const {
	// the same rotation as Matrix32(p_by, Vector2())
	real_t c = (real_t)Math::cos(p_by);
	real_t s = (real_t)Math::sin(p_by);
	return Vector2(c * x + s * y, c * y - s * x);
}

Vector2 Vector2::snapped(const Vector2 &p_by) const {
	return Vector2((real_t)Math::stepify(x, p_by.x), (real_t)Math::stepify(y, p_by.y));
}

Vector2 Vector2::clamped(real_t p_len) const {
	real_t l = length();
	Vector2 v = *this;
	// The length test keeps a zero vector out of the division; vectors already short enough come
	// back unchanged.
	if (l > 0 && p_len < l) {
		v /= l;
		v *= p_len;
	}
	return v;
}

Vector2 Vector2::cubic_interpolate(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_t) const {
	Vector2 p0 = p_pre_a;
	Vector2 p1 = *this;
	Vector2 p2 = p_b;
	Vector2 p3 = p_post_b;

	real_t t = p_t;
	real_t t2 = t * t;
	real_t t3 = t2 * t;

	Vector2 out;
	// Catmull-Rom spline: the curve passes through this vector at t = 0 and p_b at t = 1, while
	// the outer two points only shape the tangents. At t = 1 the p_b weights sum to 1 + 4 - 3 = 2,
	// which the final 0.5 turns into 1, and the other weights cancel.
	out = ((p1 * 2.0f) +
				  (-p0 + p2) * t +
				  (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
				  (-p0 + p1 * 3.0f - p2 * 3.0f + p3) * t3) *
			0.5f;
	return out;
}

Vector2 Vector2::slide(const Vector2 &p_normal) const {
	// Subtracting the normal part leaves the part along the surface; this holds only for a unit
	// p_normal, as in reflect().
	return *this - p_normal * dot(p_normal);
}

Vector2 Vector2::reflect(const Vector2 &p_normal) const {
	return *this - p_normal * dot(p_normal) * 2.0f;
}

Vector2::operator String() const {
	return "(" + String::num(x) + ", " + String::num(y) + ")";
}

/* Rect2 */

real_t Rect2::distance_to(const Vector2 &p_point) const {
	real_t dist = 1e20f;
	bool inside = true;
	if (p_point.x < pos.x) {
		real_t d = pos.x - p_point.x;
		dist = inside ? d : MIN(dist, d);
		inside = false;
	}
	if (p_point.y < pos.y) {
		real_t d = pos.y - p_point.y;
		dist = inside ? d : MIN(dist, d);
		inside = false;
	}
	if (p_point.x >= (pos.x + size.x)) {
		real_t d = p_point.x - (pos.x + size.x);
		dist = inside ? d : MIN(dist, d);
		inside = false;
	}
	if (p_point.y >= (pos.y + size.y)) {
		real_t d = p_point.y - (pos.y + size.y);
		dist = inside ? d : MIN(dist, d);
		inside = false;
	}
	return inside ? 0 : dist;
}

Rect2 Rect2::clip(const Rect2 &p_rect) const {
	Rect2 new_rect = p_rect;
	// Rectangles that merely touch also end here, so the sizes computed below come out positive.
	if (!intersects(new_rect))
		return Rect2();

	// The position must be settled first because the sizes are measured from it. Clipping (5, 5,
	// 10, 10) to (0, 0, 10, 10) gives position (5, 5) and size 10 - 5 = 5 on both axes.
	new_rect.pos.x = MAX(p_rect.pos.x, pos.x);
	new_rect.pos.y = MAX(p_rect.pos.y, pos.y);

	Point2 p_rect_end = p_rect.pos + p_rect.size;
	Point2 end = pos + size;

	new_rect.size.x = MIN(p_rect_end.x, end.x) - new_rect.pos.x;
	new_rect.size.y = MIN(p_rect_end.y, end.y) - new_rect.pos.y;
	return new_rect;
}

Rect2 Rect2::merge(const Rect2 &p_rect) const {
	Rect2 new_rect;
	new_rect.pos.x = MIN(p_rect.pos.x, pos.x);
	new_rect.pos.y = MIN(p_rect.pos.y, pos.y);
	// The size temporarily holds the far corner. An empty rectangle still contributes its
	// position, so merging with Rect2() stretches the result to the origin.
	new_rect.size.x = MAX(p_rect.pos.x + p_rect.size.x, pos.x + size.x);
	new_rect.size.y = MAX(p_rect.pos.y + p_rect.size.y, pos.y + size.y);
	new_rect.size = new_rect.size - new_rect.pos; // make relative again
	return new_rect;
}

// Works on the two corners so that moving the near one does not shift the far one. A point that
// sets the far edge lies on the border, which has_point() does not count as inside.
void Rect2::expand_to(const Vector2 &p_vector) {
	Vector2 begin = pos;
	Vector2 end = pos + size;
	if (p_vector.x < begin.x)
		begin.x = p_vector.x;
	if (p_vector.y < begin.y)
		begin.y = p_vector.y;
	if (p_vector.x > end.x)
		end.x = p_vector.x;
	if (p_vector.y > end.y)
		end.y = p_vector.y;
	pos = begin;
	size = end - begin;
}

bool Rect2::intersects_segment(const Point2 &p_from, const Point2 &p_to, Point2 *r_pos, Point2 *r_normal) const {
	// The interval min..max is the part of the segment, as a fraction of its length, that lies
	// within the sides tested so far. Each axis narrows it, and an empty interval means a miss.
	real_t min = 0, max = 1;
	int axis = 0;
	real_t sign = 0;

	for (int i = 0; i < 2; i++) {
		real_t seg_from = p_from[i];
		real_t seg_to = p_to[i];
		real_t box_begin = pos[i];
		real_t box_end = box_begin + size[i];
		real_t cmin, cmax;
		real_t csign;

		if (seg_from < seg_to) {
			if (seg_from > box_end || seg_to < box_begin)
				return false;
			// For (-5, 5) to (15, 5) against (0, 0, 10, 10), the x axis gives 5 / 20 = 0.25 and 15
			// / 20 = 0.75, so the hit is at (0, 5) with normal (-1, 0).
			real_t length = seg_to - seg_from;
			cmin = (seg_from < box_begin) ? ((box_begin - seg_from) / length) : 0;
			cmax = (seg_to > box_end) ? ((box_end - seg_from) / length) : 1;
			csign = -1.0;
		} else if (seg_from > seg_to) {
			if (seg_to > box_end || seg_from < box_begin)
				return false;
			// The length is negative here, and so are the differences divided by it, which keeps
			// the fractions in 0..1.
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

		// Only the latest entry counts, since the segment is inside once it has passed the entry
		// side of both axes; that side also supplies the normal.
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

	Vector2 rel = p_to - p_from;
	if (r_normal) {
		Vector2 normal;
		// When the segment starts inside the rectangle no entry was recorded: sign is still 0, so
		// the normal is zero and the reported position is p_from.
		normal[axis] = sign;
		*r_normal = normal;
	}
	if (r_pos)
		*r_pos = p_from + rel * min;
	return true;
}

bool Rect2::intersects_transformed(const Matrix32 &p_xform, const Rect2 &p_rect) const {
	// separating axes: the two axes of this rectangle and the two of the other
	const Vector2 xf_points[4] = {
		p_xform.xform(p_rect.pos),
		p_xform.xform(Vector2(p_rect.pos.x + p_rect.size.x, p_rect.pos.y)),
		p_xform.xform(Vector2(p_rect.pos.x, p_rect.pos.y + p_rect.size.y)),
		p_xform.xform(Vector2(p_rect.pos.x + p_rect.size.x, p_rect.pos.y + p_rect.size.y)),
	};

	// Declared without an initializer because the jumps below may not skip over an initialized
	// variable in C++.
	real_t low_limit;

	// this rectangle's axes
	if (xf_points[0].y > pos.y)
		goto next1;
	if (xf_points[1].y > pos.y)
		goto next1;
	if (xf_points[2].y > pos.y)
		goto next1;
	if (xf_points[3].y > pos.y)
		goto next1;
	return false;

next1:
	low_limit = pos.y + size.y;
	if (xf_points[0].y < low_limit)
		goto next2;
	if (xf_points[1].y < low_limit)
		goto next2;
	if (xf_points[2].y < low_limit)
		goto next2;
	if (xf_points[3].y < low_limit)
		goto next2;
	return false;

next2:
	if (xf_points[0].x > pos.x)
		goto next3;
	if (xf_points[1].x > pos.x)
		goto next3;
	if (xf_points[2].x > pos.x)
		goto next3;
	if (xf_points[3].x > pos.x)
		goto next3;
	return false;

next3:
	low_limit = pos.x + size.x;
	if (xf_points[0].x < low_limit)
		goto next4;
	if (xf_points[1].x < low_limit)
		goto next4;
	if (xf_points[2].x < low_limit)
		goto next4;
	if (xf_points[3].x < low_limit)
		goto next4;
	return false;

next4:
	const Vector2 xf_points2[4] = {
		pos,
		Vector2(pos.x + size.x, pos.y),
		Vector2(pos.x, pos.y + size.y),
		Vector2(pos.x + size.x, pos.y + size.y),
	};

	for (int axis_i = 0; axis_i < 2; axis_i++) {
		// The axis need not have unit length, because both sets of projections are stretched by
		// the same factor. Unlike the edge tests above, equal limits here are not treated as a
		// separation.
		Vector2 axis = p_xform.elements[axis_i];
		real_t maxa = axis.dot(xf_points2[0]);
		real_t mina = maxa;
		for (int i = 1; i < 4; i++) {
			real_t d = axis.dot(xf_points2[i]);
			maxa = MAX(d, maxa);
			mina = MIN(d, mina);
		}
		real_t maxb = axis.dot(xf_points[0]);
		real_t minb = maxb;
		for (int i = 1; i < 4; i++) {
			real_t d = axis.dot(xf_points[i]);
			maxb = MAX(d, maxb);
			minb = MIN(d, minb);
		}
		if (mina > maxb)
			return false;
		if (minb > maxa)
			return false;
	}
	return true;
}

Rect2::operator String() const {
	return "(" + String::num(pos.x) + ", " + String::num(pos.y) + ", " + String::num(size.x) + ", " + String::num(size.y) + ")";
}

/* Matrix32 */

Matrix32::Matrix32(real_t p_rot, const Vector2 &p_pos) {
	real_t cr = (real_t)Math::cos(p_rot);
	real_t sr = (real_t)Math::sin(p_rot);
	elements[0][0] = cr;
	elements[0][1] = -sr;
	elements[1][0] = sr;
	elements[1][1] = cr;
	elements[2] = p_pos;
}

void Matrix32::invert() {
	// orthonormal basis: the inverse is the transpose
	SWAP(elements[0][1], elements[1][0]);
	// Has to follow the swap: the negated origin must go through the already inverted basis.
	elements[2] = basis_xform(-elements[2]);
}

Matrix32 Matrix32::inverse() const {
	Matrix32 inv = *this;
	inv.invert();
	return inv;
}

void Matrix32::affine_invert() {
	real_t det = basis_determinant();
	// A zero determinant means the basis is collapsed; the transform is then left unchanged, and
	// affine_inverse() returns a plain copy.
	ERR_FAIL_COND(det == 0);
	real_t idet = 1.0f / det;
	// The 2x2 inverse in place: swap the diagonal, negate the off-diagonal, divide by the
	// determinant. The origin comes last because it needs the finished basis.
	SWAP(elements[0][0], elements[1][1]);
	elements[0] *= Vector2(idet, -idet);
	elements[1] *= Vector2(-idet, idet);
	elements[2] = basis_xform(-elements[2]);
}

Matrix32 Matrix32::affine_inverse() const {
	Matrix32 inv = *this;
	inv.affine_invert();
	return inv;
}

void Matrix32::rotate(real_t p_phi) {
	*this = Matrix32(p_phi, Vector2()) * (*this);
}

real_t Matrix32::get_rotation() const {
	// from the x axis: (cos, -sin) scaled by the x scale
	return (real_t)Math::atan2(-elements[0][1], elements[0][0]);
}

void Matrix32::set_rotation(real_t p_rot) {
	// The scale must be read before the basis is overwritten. Any skew is lost, since the new axes
	// are perpendicular.
	Size2 s = get_scale();
	set_rotation_and_scale(p_rot, s);
}

void Matrix32::set_rotation_and_scale(real_t p_rot, const Size2 &p_scale) {
	real_t cr = (real_t)Math::cos(p_rot);
	real_t sr = (real_t)Math::sin(p_rot);
	elements[0][0] = cr * p_scale.x;
	elements[0][1] = -sr * p_scale.x;
	elements[1][0] = sr * p_scale.y;
	elements[1][1] = cr * p_scale.y;
}

Size2 Matrix32::get_scale() const {
	// A mirrored basis has a negative determinant; the mirroring is assigned to y by convention,
	// so a flip in x reads back as a y flip plus a rotation.
	real_t det_sign = basis_determinant() < 0 ? -1.0f : 1.0f;
	return Size2(elements[0].length(), det_sign * elements[1].length());
}

void Matrix32::scale(const Size2 &p_scale) {
	scale_basis(p_scale);
	elements[2] *= p_scale;
}

void Matrix32::scale_basis(const Size2 &p_scale) {
	// Scales the x and y components of both axes, not each axis by its own factor, so a rotated
	// transform can become skewed.
	elements[0][0] *= p_scale.x;
	elements[0][1] *= p_scale.y;
	elements[1][0] *= p_scale.x;
	elements[1][1] *= p_scale.y;
}

void Matrix32::translate(real_t p_tx, real_t p_ty) {
	translate(Vector2(p_tx, p_ty));
}

void Matrix32::translate(const Vector2 &p_translation) {
	// The offset passes through the basis, so with a scale of 2 a translation of (1, 0) moves the
	// origin by (2, 0).
	elements[2] += basis_xform(p_translation);
}

void Matrix32::orthonormalize() {
	// Gram-Schmidt
	Vector2 x = elements[0];
	Vector2 y = elements[1];
	x.normalize();
	// The x axis keeps its direction and y gives up its part along x. Scale is dropped, but a
	// mirrored basis stays mirrored.
	y = (y - x * (x.dot(y)));
	y.normalize();
	elements[0] = x;
	elements[1] = y;
}

Matrix32 Matrix32::orthonormalized() const {
	Matrix32 on = *this;
	on.orthonormalize();
	return on;
}

bool Matrix32::operator==(const Matrix32 &p_transform) const {
	// Exact float comparison, so transforms that differ only by rounding are unequal.
	for (int i = 0; i < 3; i++) {
		if (elements[i] != p_transform.elements[i])
			return false;
	}
	return true;
}

bool Matrix32::operator!=(const Matrix32 &p_transform) const {
	return !(*this == p_transform);
}

void Matrix32::operator*=(const Matrix32 &p_transform) {
	// The product applies p_transform first, then this transform. The origin is computed while the
	// old basis is intact, and the four temporaries exist because tdotx() and tdoty() read the
	// elements being replaced.
	elements[2] = xform(p_transform.elements[2]);

	real_t x0, x1, y0, y1;
	x0 = tdotx(p_transform.elements[0]);
	x1 = tdoty(p_transform.elements[0]);
	y0 = tdotx(p_transform.elements[1]);
	y1 = tdoty(p_transform.elements[1]);

	elements[0][0] = x0;
	elements[0][1] = x1;
	elements[1][0] = y0;
	elements[1][1] = y1;
}

Matrix32 Matrix32::operator*(const Matrix32 &p_transform) const {
	Matrix32 t = *this;
	t *= p_transform;
	return t;
}

Matrix32 Matrix32::scaled(const Size2 &p_scale) const {
	Matrix32 copy = *this;
	copy.scale(p_scale);
	return copy;
}

Matrix32 Matrix32::basis_scaled(const Size2 &p_scale) const {
	Matrix32 copy = *this;
	copy.scale_basis(p_scale);
	return copy;
}

Matrix32 Matrix32::untranslated() const {
	Matrix32 copy = *this;
	copy.elements[2] = Vector2();
	return copy;
}

Matrix32 Matrix32::translated(const Vector2 &p_offset) const {
	Matrix32 copy = *this;
	copy.translate(p_offset);
	return copy;
}

Matrix32 Matrix32::rotated(real_t p_phi) const {
	Matrix32 copy = *this;
	copy.rotate(p_phi);
	return copy;
}

real_t Matrix32::basis_determinant() const {
	return elements[0].x * elements[1].y - elements[0].y * elements[1].x;
}

Vector2 Matrix32::basis_xform_inv(const Vector2 &p_vec) const {
	real_t det = basis_determinant();
	// A collapsed basis has no inverse mapping; the zero vector is returned after the failure is
	// reported.
	ERR_FAIL_COND_V(det == 0, Vector2());
	// Cramer's rule on [e0 e1] * r = v
	return Vector2((p_vec.x * elements[1].y - p_vec.y * elements[1].x) / det,
			(elements[0].x * p_vec.y - elements[0].y * p_vec.x) / det);
}

Vector2 Matrix32::xform_inv(const Vector2 &p_vec) const {
	return basis_xform_inv(p_vec - elements[2]);
}

Rect2 Matrix32::xform(const Rect2 &p_rect) const {
	Vector2 x = elements[0] * p_rect.size.x;
	Vector2 y = elements[1] * p_rect.size.y;
	Vector2 pos = xform(p_rect.pos);

	Rect2 new_rect;
	// Starts as a zero-size rectangle on a real corner, so the origin is not pulled into the
	// bounds.
	new_rect.pos = pos;
	new_rect.expand_to(pos + x);
	new_rect.expand_to(pos + y);
	new_rect.expand_to(pos + x + y);
	return new_rect;
}

Rect2 Matrix32::xform_inv(const Rect2 &p_rect) const {
	Vector2 ends[4] = {
		xform_inv(p_rect.pos),
		xform_inv(Vector2(p_rect.pos.x, p_rect.pos.y + p_rect.size.y)),
		xform_inv(Vector2(p_rect.pos.x + p_rect.size.x, p_rect.pos.y + p_rect.size.y)),
		xform_inv(Vector2(p_rect.pos.x + p_rect.size.x, p_rect.pos.y))
	};

	Rect2 new_rect;
	new_rect.pos = ends[0];
	new_rect.expand_to(ends[1]);
	new_rect.expand_to(ends[2]);
	new_rect.expand_to(ends[3]);
	return new_rect;
}

Matrix32 Matrix32::interpolate_with(const Matrix32 &p_transform, real_t p_c) const {
	// decompose
	Vector2 p1 = get_origin();
	Vector2 p2 = p_transform.get_origin();

	real_t r1 = get_rotation();
	real_t r2 = p_transform.get_rotation();

	Size2 s1 = get_scale();
	Size2 s2 = p_transform.get_scale();

	// slerp the rotation along the shorter way
	Vector2 v1(Math::cos(r1), Math::sin(r1));
	Vector2 v2(Math::cos(r2), Math::sin(r2));

	real_t dot = v1.dot(v2);
	// Rounding can push the product just past 1 or -1, where acos() would give NaN.
	dot = (dot < -1.0f) ? -1.0f : ((dot > 1.0f) ? 1.0f : dot);

	Vector2 v;
	if (dot > 0.9995f) {
		v = Vector2::linear_interpolate(v1, v2, p_c).normalized(); // too close: linear
	} else {
		real_t angle = p_c * (real_t)Math::acos(dot);
		// The part of v2 perpendicular to v1, which together with v1 spans the turn. From 170 to
		// -170 degrees the angle is 20, so p_c = 0.5 gives 180 rather than 0.
		Vector2 v3 = (v2 - v1 * dot).normalized();
		v = v1 * (real_t)Math::cos(angle) + v3 * (real_t)Math::sin(angle);
	}

	// recompose
	Matrix32 res;
	// These unit vectors store (cos, sin), so the angle is atan2(y, x) and not Vector2::angle().
	// Skew in either input does not survive the decomposition.
	res.set_rotation_and_scale((real_t)Math::atan2(v.y, v.x), Vector2::linear_interpolate(s1, s2, p_c));
	res.elements[2] = Vector2::linear_interpolate(p1, p2, p_c);
	return res;
}

Matrix32::operator String() const {
	return "(" + String(elements[0]) + ", " + String(elements[1]) + ", " + String(elements[2]) + ")";
}
