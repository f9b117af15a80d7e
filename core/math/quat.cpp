/*
 * Builds, composes and interpolates rotation quaternions. Rotating a vector, reading out a
 * rotation and blending all rest on unit length, so code that accumulates products or sums has to
 * call normalize() to stay on it. The interpolators build on each other: cubic_slerp() feeds one
 * slerp() and one slerpni() result into a final slerpni(). q and -q describe the same rotation,
 * which is what lets slerp() flip a sign.
 */
#include "core/math/quat.h"

#include "core/ustring.h"

void Quat::set_euler(const Vector3 &p_euler) {
	real_t half_yaw = p_euler.x * 0.5f;
	real_t half_pitch = p_euler.y * 0.5f;
	real_t half_roll = p_euler.z * 0.5f;
	real_t cos_yaw = (real_t)Math::cos(half_yaw);
	real_t sin_yaw = (real_t)Math::sin(half_yaw);
	real_t cos_pitch = (real_t)Math::cos(half_pitch);
	real_t sin_pitch = (real_t)Math::sin(half_pitch);
	real_t cos_roll = (real_t)Math::cos(half_roll);
	real_t sin_roll = (real_t)Math::sin(half_roll);
	set(cos_roll * sin_pitch * cos_yaw + sin_roll * cos_pitch * sin_yaw,
			cos_roll * cos_pitch * sin_yaw - sin_roll * sin_pitch * cos_yaw,
			sin_roll * cos_pitch * cos_yaw - cos_roll * sin_pitch * sin_yaw,
			cos_roll * cos_pitch * cos_yaw + sin_roll * sin_pitch * sin_yaw);
}

// All four products are computed before set() stores anything, so q may be this same quaternion.
// The order matters: for unit quaternions the product applies q first, then the old value.
void Quat::operator*=(const Quat &q) {
	set(w * q.x + x * q.w + y * q.z - z * q.y,
			w * q.y + y * q.w + z * q.x - x * q.z,
			w * q.z + z * q.w + x * q.y - y * q.x,
			w * q.w - x * q.x - y * q.y - z * q.z);
}

Quat Quat::operator*(const Quat &q) const {
	Quat r = *this;
	r *= q;
	return r;
}

real_t Quat::length_squared() const {
	return dot(*this);
}

real_t Quat::length() const {
	return (real_t)Math::sqrt(length_squared());
}

void Quat::normalize() {
	real_t l = length();
	// A zero quaternion has no direction to keep, so it stays zero instead of being divided by
	// zero.
	if (l == 0)
		return;
	*this /= l;
}

Quat Quat::normalized() const {
	Quat q = *this;
	q.normalize();
	return q;
}

Quat Quat::inverse() const {
	// The conjugate equals the inverse only at unit length.
	return Quat(-x, -y, -z, w);
}

Vector3 Quat::xform(const Vector3 &v) const {
	// The vector acts as a quaternion with w = 0. With a non-unit quaternion the result would also
	// be scaled by its squared length.
	Quat q = *this * v;
	q *= this->inverse();
	return Vector3(q.x, q.y, q.z);
}

Quat Quat::slerp(const Quat &q, real_t t) const {
	Quat to1;
	real_t omega, cosom, sinom, scale0, scale1;

	cosom = dot(q);

	// take the shorter arc
	if (cosom < 0.0f) {
		cosom = -cosom;
		to1 = -q;
	} else {
		to1 = q;
	}

	// Near a cosine of 1 the sine used as divisor approaches zero. Otherwise the weights follow
	// the arc: 90 degrees between the quaternions at t = 0.5 gives 0.7071 for both.
	if ((1.0f - cosom) > CMP_EPSILON) {
		// standard case (slerp)
		omega = (real_t)Math::acos(cosom);
		sinom = (real_t)Math::sin(omega);
		scale0 = (real_t)Math::sin((1.0 - t) * omega) / sinom;
		scale1 = (real_t)Math::sin(t * omega) / sinom;
	} else {
		// very close: linear interpolation
		scale0 = 1.0f - t;
		scale1 = t;
	}
	return Quat(scale0 * x + scale1 * to1.x,
			scale0 * y + scale1 * to1.y,
			scale0 * z + scale1 * to1.z,
			scale0 * w + scale1 * to1.w);
}

Quat Quat::slerpni(const Quat &q, real_t t) const {
	const Quat &from = *this;

	real_t dot = from.dot(q);
	// The sine vanishes for nearly equal and nearly opposite quaternions alike, so both cases
	// return the start, whatever t is.
	if (Math::absf(dot) > 0.9999f)
		return from;

	real_t theta = (real_t)Math::acos(dot);
	real_t sinT = 1.0f / (real_t)Math::sin(theta);
	real_t newFactor = (real_t)Math::sin(t * theta) * sinT;
	real_t invFactor = (real_t)Math::sin((1.0f - t) * theta) * sinT;

	return Quat(invFactor * from.x + newFactor * q.x,
			invFactor * from.y + newFactor * q.y,
			invFactor * from.z + newFactor * q.z,
			invFactor * from.w + newFactor * q.w);
}

Quat Quat::cubic_slerp(const Quat &q, const Quat &prep, const Quat &postq, real_t t) const {
	// spherical cubic (squad-like): two slerps blended by 2t(1 - t)
	real_t t2 = (1.0f - t) * t * 2;
	// The blend weight is 0 at t = 0 and t = 1 and peaks at 0.5 midway, so prep and postq bend the
	// path but leave the end rotations in place.
	Quat sp = this->slerp(q, t);
	Quat sq = prep.slerpni(postq, t);
	return sp.slerpni(sq, t2);
}

void Quat::get_axis_and_angle(Vector3 &r_axis, real_t &r_angle) const {
	Quat q = normalized();
	// Rounding can push w just past 1, where acos and the square root below have no real result.
	real_t ww = CLAMP(q.w, -1.0f, 1.0f);
	r_angle = 2.0f * (real_t)Math::acos(ww);
	real_t s = (real_t)Math::sqrt(1.0f - ww * ww);
	// s is the sine of half the angle; near zero there is hardly any rotation and the axis is
	// arbitrary, so x is reported.
	if (s < CMP_EPSILON) {
		r_axis = Vector3(1, 0, 0);
	} else {
		r_axis = Vector3(q.x / s, q.y / s, q.z / s);
	}
}

Quat::Quat(const Vector3 &p_axis, real_t p_angle) {
	real_t d = p_axis.length();
	if (d == 0) {
		set(0, 0, 0, 0);
	} else {
		// Dividing by the axis length accepts an axis of any non-zero length: half a turn about
		// (0, 0, 2) gives s = 0.5 and (0, 0, 1, 0). A zero axis gives the all-zero quaternion
		// above, not the identity.
		real_t s = (real_t)Math::sin(p_angle * 0.5f) / d;
		set(p_axis.x * s, p_axis.y * s, p_axis.z * s, (real_t)Math::cos(p_angle * 0.5f));
	}
}

Quat::Quat(const Vector3 &v0, const Vector3 &v1) {
	Vector3 c = v0.cross(v1);
	real_t d = v0.dot(v1);

	if (d < -1.0f + CMP_EPSILON) {
		// opposite: half a turn about any perpendicular axis
		Vector3 axis = Vector3(1, 0, 0).cross(v0);
		// The cross product with x vanishes when v0 lies along x, so y takes over there.
		if (axis.length_squared() < CMP_EPSILON)
			axis = Vector3(0, 1, 0).cross(v0);
		axis.normalize();
		set(axis.x, axis.y, axis.z, 0);
	} else {
		// s is twice the cosine of half the angle, which avoids any trigonometric call:
		// perpendicular vectors have d = 0, s = 1.4142 and w = 0.7071.
		real_t s = (real_t)Math::sqrt((1.0f + d) * 2.0f);
		real_t rs = 1.0f / s;
		set(c.x * rs, c.y * rs, c.z * rs, s * 0.5f);
	}
}

Quat::operator String() const {
	return "(" + String::num(x) + ", " + String::num(y) + ", " + String::num(z) + ", " + String::num(w) + ")";
}
