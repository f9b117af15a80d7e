/*
 * Implements the longer Vector3 operations, from length and snapping to rotation, interpolation
 * and plane projection. The in-place methods carry the arithmetic, and their copying counterparts
 * apply them to a copy, so both forms give the same result. Rotation and the matrix builders rely
 * on Matrix3, which the vector header only forward-declares.
 */
#include "core/math/vector3.h"

#include "core/math/matrix3.h"
#include "core/ustring.h"

void Vector3::set_axis(int p_axis, real_t p_value) {
	ERR_FAIL_INDEX(p_axis, 3);
	coord[p_axis] = p_value;
}

real_t Vector3::get_axis(int p_axis) const {
	ERR_FAIL_INDEX_V(p_axis, 3, 0);
	return coord[p_axis];
}

int Vector3::min_axis() const {
	// The comparisons are strict, so a tie goes to the later index: (1, 1, 5) gives 1 and (1, 1,
	// 1) gives 2.
	return x < y ? (x < z ? 0 : 2) : (y < z ? 1 : 2);
}

int Vector3::max_axis() const {
	return x < y ? (y < z ? 2 : 1) : (x < z ? 2 : 0);
}

real_t Vector3::length() const {
	return (real_t)Math::sqrt(x * x + y * y + z * z);
}

real_t Vector3::length_squared() const {
	return x * x + y * y + z * z;
}

void Vector3::normalize() {
	real_t l = length();
	// A zero vector stays zero; dividing by its length would fill it with NaN.
	if (l == 0) {
		x = y = z = 0;
	} else {
		x /= l;
		y /= l;
		z /= l;
	}
}

Vector3 Vector3::normalized() const {
	Vector3 v = *this;
	v.normalize();
	return v;
}

Vector3 Vector3::inverse() const {
	return Vector3(1.0f / x, 1.0f / y, 1.0f / z);
}

void Vector3::snap(real_t p_val) {
	x = (real_t)Math::stepify(x, p_val);
	y = (real_t)Math::stepify(y, p_val);
	z = (real_t)Math::stepify(z, p_val);
}

Vector3 Vector3::snapped(real_t p_val) const {
	Vector3 v = *this;
	v.snap(p_val);
	return v;
}

void Vector3::rotate(const Vector3 &p_axis, real_t p_phi) {
	*this = Matrix3(p_axis, p_phi).xform(*this);
}

Vector3 Vector3::rotated(const Vector3 &p_axis, real_t p_phi) const {
	Vector3 r = *this;
	r.rotate(p_axis, p_phi);
	return r;
}

Vector3 Vector3::cubic_interpolate(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_t) const {
	Vector3 p0 = p_pre_a;
	Vector3 p1 = *this;
	Vector3 p2 = p_b;
	Vector3 p3 = p_post_b;

	real_t t = p_t;
	real_t t2 = t * t;
	real_t t3 = t2 * t;

	Vector3 out;
	// Catmull-Rom spline from p1 at t = 0 to p2 at t = 1, with the outer points shaping the
	// tangents. At t = 1 the p0, p1 and p3 terms cancel and leave p2 * 2 * 0.5.
	out = ((p1 * 2.0f) +
				  (-p0 + p2) * t +
				  (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
				  (-p0 + p1 * 3.0f - p2 * 3.0f + p3) * t3) *
			0.5f;
	return out;
}

Matrix3 Vector3::outer(const Vector3 &p_b) const {
	Vector3 row0(x * p_b.x, x * p_b.y, x * p_b.z);
	Vector3 row1(y * p_b.x, y * p_b.y, y * p_b.z);
	Vector3 row2(z * p_b.x, z * p_b.y, z * p_b.z);
	Matrix3 m;
	m.elements[0] = row0;
	m.elements[1] = row1;
	m.elements[2] = row2;
	return m;
}

Matrix3 Vector3::to_diagonal_matrix() const {
	return Matrix3(x, 0, 0, 0, y, 0, 0, 0, z);
}

Vector3 Vector3::floor() const {
	return Vector3((real_t)Math::floor(x), (real_t)Math::floor(y), (real_t)Math::floor(z));
}

Vector3 Vector3::ceil() const {
	return Vector3((real_t)Math::ceil(x), (real_t)Math::ceil(y), (real_t)Math::ceil(z));
}

real_t Vector3::distance_to(const Vector3 &p_b) const {
	return (p_b - *this).length();
}

real_t Vector3::distance_squared_to(const Vector3 &p_b) const {
	return (p_b - *this).length_squared();
}

real_t Vector3::angle_to(const Vector3 &p_b) const {
	// Neither vector has to be normalized, since both atan2 terms scale with the product of the
	// lengths.
	return (real_t)Math::atan2(cross(p_b).length(), dot(p_b));
}

Vector3 Vector3::slide(const Vector3 &p_normal) const {
	// p_normal must have unit length, otherwise the removed part is scaled by its squared length.
	return *this - p_normal * dot(p_normal);
}

Vector3 Vector3::reflect(const Vector3 &p_normal) const {
	return *this - p_normal * dot(p_normal) * 2.0f;
}

Vector3::operator String() const {
	return "(" + String::num(x) + ", " + String::num(y) + ", " + String::num(z) + ")";
}
