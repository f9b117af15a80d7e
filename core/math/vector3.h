/*
 * A three-component vector of real_t with its arithmetic, comparison and geometric operations. The
 * short operations are inline, while the longer ones are only declared, which lets String and
 * Matrix3 stay forward declarations. Operators between two vectors work component by component;
 * dot, cross and outer give the other products. The compound operators change the vector and
 * return it for chaining, while the plain ones build a new value.
 */
#ifndef VX_VECTOR3_H
#define VX_VECTOR3_H

#include "core/math/math_funcs.h"

class String;
struct Matrix3;

struct Vector3 {
	enum Axis {
		AXIS_X,
		AXIS_Y,
		AXIS_Z,
	};

	// The named components and coord share the same storage, so writing coord[1] changes y. The
	// members must stay in this order for AXIS_X, AXIS_Y and AXIS_Z to match their indices.
	union {
		struct {
			real_t x;
			real_t y;
			real_t z;
		};
		real_t coord[3];
	};

	// No range check here, unlike set_axis() and get_axis(): p_axis must be 0 to 2.
	_ALWAYS_INLINE_ const real_t &operator[](int p_axis) const { return coord[p_axis]; }
	_ALWAYS_INLINE_ real_t &operator[](int p_axis) { return coord[p_axis]; }

	void set_axis(int p_axis, real_t p_value);
	real_t get_axis(int p_axis) const;

	// Index of the smallest / largest component (the first on ties).
	int min_axis() const;
	int max_axis() const;

	real_t length() const;
	real_t length_squared() const;

	void normalize();
	Vector3 normalized() const;
	// Component-wise reciprocal.
	Vector3 inverse() const;

	void zero() { x = y = z = 0; }

	void snap(real_t p_val);
	Vector3 snapped(real_t p_val) const;

	// Rotation by p_phi radians about p_axis (which must be normalized).
	void rotate(const Vector3 &p_axis, real_t p_phi);
	Vector3 rotated(const Vector3 &p_axis, real_t p_phi) const;

	// p_t is not clamped, so values outside 0 to 1 extrapolate. From x = 2 to x = 10, p_t = 0.25
	// gives 2 + 0.25 * 8 = 4.
	Vector3 linear_interpolate(const Vector3 &p_b, real_t p_t) const {
		return Vector3(x + (p_t * (p_b.x - x)), y + (p_t * (p_b.y - y)), z + (p_t * (p_b.z - z)));
	}
	Vector3 cubic_interpolate(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_t) const;

	// The order of the operands matters: swapping them negates the result. (1, 0, 0) cross (0, 1,
	// 0) gives (0, 0, 1).
	Vector3 cross(const Vector3 &p_b) const {
		return Vector3((y * p_b.z) - (z * p_b.y), (z * p_b.x) - (x * p_b.z), (x * p_b.y) - (y * p_b.x));
	}
	real_t dot(const Vector3 &p_b) const { return x * p_b.x + y * p_b.y + z * p_b.z; }
	Matrix3 outer(const Vector3 &p_b) const;
	Matrix3 to_diagonal_matrix() const;

	Vector3 abs() const { return Vector3(Math::absf(x), Math::absf(y), Math::absf(z)); }
	Vector3 floor() const;
	Vector3 ceil() const;

	real_t distance_to(const Vector3 &p_b) const;
	real_t distance_squared_to(const Vector3 &p_b) const;
	// The unsigned angle between the two vectors, 0 .. pi.
	real_t angle_to(const Vector3 &p_b) const;

	// The component along the plane whose normal is p_normal.
	Vector3 slide(const Vector3 &p_normal) const;
	// Mirrored on the plane whose normal is p_normal (a bounce).
	Vector3 reflect(const Vector3 &p_normal) const;

	Vector3 &operator+=(const Vector3 &p_v) {
		x += p_v.x;
		y += p_v.y;
		z += p_v.z;
		return *this;
	}
	Vector3 operator+(const Vector3 &p_v) const { return Vector3(x + p_v.x, y + p_v.y, z + p_v.z); }
	Vector3 &operator-=(const Vector3 &p_v) {
		x -= p_v.x;
		y -= p_v.y;
		z -= p_v.z;
		return *this;
	}
	Vector3 operator-(const Vector3 &p_v) const { return Vector3(x - p_v.x, y - p_v.y, z - p_v.z); }
	Vector3 &operator*=(const Vector3 &p_v) {
		x *= p_v.x;
		y *= p_v.y;
		z *= p_v.z;
		return *this;
	}
	Vector3 operator*(const Vector3 &p_v) const { return Vector3(x * p_v.x, y * p_v.y, z * p_v.z); }
	Vector3 &operator/=(const Vector3 &p_v) {
		x /= p_v.x;
		y /= p_v.y;
		z /= p_v.z;
		return *this;
	}
	Vector3 operator/(const Vector3 &p_v) const { return Vector3(x / p_v.x, y / p_v.y, z / p_v.z); }
	Vector3 &operator*=(real_t p_scalar) {
		x *= p_scalar;
		y *= p_scalar;
		z *= p_scalar;
		return *this;
	}
	Vector3 operator*(real_t p_scalar) const { return Vector3(x * p_scalar, y * p_scalar, z * p_scalar); }
	Vector3 &operator/=(real_t p_scalar) {
		x /= p_scalar;
		y /= p_scalar;
		z /= p_scalar;
		return *this;
	}
	Vector3 operator/(real_t p_scalar) const { return Vector3(x / p_scalar, y / p_scalar, z / p_scalar); }
	Vector3 operator-() const { return Vector3(-x, -y, -z); }

	// Exact comparison without a tolerance, so values that differ by a rounding error are unequal.
	bool operator==(const Vector3 &p_v) const { return x == p_v.x && y == p_v.y && z == p_v.z; }
	bool operator!=(const Vector3 &p_v) const { return x != p_v.x || y != p_v.y || z != p_v.z; }
	// Lexicographic order: y counts when x is equal, and z when y is equal too, so (1, 9, 9) sorts
	// before (2, 0, 0). This lets vectors serve as keys in sorted containers.
	bool operator<(const Vector3 &p_v) const {
		if (x == p_v.x) {
			if (y == p_v.y)
				return z < p_v.z;
			return y < p_v.y;
		}
		return x < p_v.x;
	}
	bool operator<=(const Vector3 &p_v) const {
		if (x == p_v.x) {
			if (y == p_v.y)
				return z <= p_v.z;
			return y < p_v.y;
		}
		return x < p_v.x;
	}
	bool operator>(const Vector3 &p_v) const { return p_v < *this; }
	bool operator>=(const Vector3 &p_v) const { return p_v <= *this; }

	operator String() const;

	_ALWAYS_INLINE_ Vector3() : x(0), y(0), z(0) {}
	_ALWAYS_INLINE_ Vector3(real_t p_x, real_t p_y, real_t p_z) : x(p_x), y(p_y), z(p_z) {}
};

// Lets the scalar stand on the left, as in 2 * v.
_ALWAYS_INLINE_ Vector3 operator*(real_t p_scalar, const Vector3 &p_vec) { return p_vec * p_scalar; }

_ALWAYS_INLINE_ Vector3 vec3_cross(const Vector3 &p_a, const Vector3 &p_b) { return p_a.cross(p_b); }
_ALWAYS_INLINE_ real_t vec3_dot(const Vector3 &p_a, const Vector3 &p_b) { return p_a.dot(p_b); }

#endif
