#ifndef VX_QUAT_H
#define VX_QUAT_H

#include "core/math/vector3.h"

// Rotation quaternion (x, y, z, w); the identity is (0, 0, 0, 1).
struct Quat {
	real_t x = 0, y = 0, z = 0, w = 1;

	real_t length_squared() const;
	real_t length() const;
	void normalize();
	Quat normalized() const;
	Quat inverse() const;
	_ALWAYS_INLINE_ real_t dot(const Quat &q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }

	void set_euler(const Vector3 &p_euler);
	// Spherical interpolation along the shortest arc.
	Quat slerp(const Quat &q, real_t t) const;
	// Spherical interpolation without taking the shortest arc.
	Quat slerpni(const Quat &q, real_t t) const;
	Quat cubic_slerp(const Quat &q, const Quat &prep, const Quat &postq, real_t t) const;

	void get_axis_and_angle(Vector3 &r_axis, real_t &r_angle) const;

	void operator*=(const Quat &q);
	Quat operator*(const Quat &q) const;

	Quat operator*(const Vector3 &v) const {
		return Quat(w * v.x + y * v.z - z * v.y,
				w * v.y + z * v.x - x * v.z,
				w * v.z + x * v.y - y * v.x,
				-x * v.x - y * v.y - z * v.z);
	}

	// Rotates the vector: q * v * q^-1.
	Vector3 xform(const Vector3 &v) const;

	void operator+=(const Quat &q) {
		x += q.x;
		y += q.y;
		z += q.z;
		w += q.w;
	}
	void operator-=(const Quat &q) {
		x -= q.x;
		y -= q.y;
		z -= q.z;
		w -= q.w;
	}
	void operator*=(real_t s) {
		x *= s;
		y *= s;
		z *= s;
		w *= s;
	}
	void operator/=(real_t s) { *this *= 1.0f / s; }
	Quat operator+(const Quat &q2) const { return Quat(x + q2.x, y + q2.y, z + q2.z, w + q2.w); }
	Quat operator-(const Quat &q2) const { return Quat(x - q2.x, y - q2.y, z - q2.z, w - q2.w); }
	Quat operator-() const { return Quat(-x, -y, -z, -w); }
	Quat operator*(real_t s) const { return Quat(x * s, y * s, z * s, w * s); }
	Quat operator/(real_t s) const { return *this * (1.0f / s); }

	bool operator==(const Quat &p_quat) const { return x == p_quat.x && y == p_quat.y && z == p_quat.z && w == p_quat.w; }
	bool operator!=(const Quat &p_quat) const { return !(*this == p_quat); }

	operator String() const;

	void set(real_t p_x, real_t p_y, real_t p_z, real_t p_w) {
		x = p_x;
		y = p_y;
		z = p_z;
		w = p_w;
	}
	Quat(real_t p_x, real_t p_y, real_t p_z, real_t p_w) : x(p_x), y(p_y), z(p_z), w(p_w) {}
	// Rotation of p_angle radians about p_axis (normalized).
	Quat(const Vector3 &p_axis, real_t p_angle);
	// The shortest rotation taking v0 onto v1 (both normalized).
	Quat(const Vector3 &v0, const Vector3 &v1);
	Quat() {}
};

#endif
