#ifndef VX_MATH_2D_H
#define VX_MATH_2D_H

#include "core/math/math_funcs.h"

class String;

// 2D vector. Angles follow the engine's 2D convention: Vector2::angle() is
// atan2(x, y), so angle 0 points along +y and a positive rotation turns +y
// towards +x (and +x towards -y). Matrix32(rot, pos) rotates the same way.
// The sides of a rectangle, in the order margins are given.
enum Margin {
	MARGIN_LEFT,
	MARGIN_TOP,
	MARGIN_RIGHT,
	MARGIN_BOTTOM
};

struct Vector2 {
	union {
		real_t x;
		real_t width;
	};
	union {
		real_t y;
		real_t height;
	};

	_ALWAYS_INLINE_ real_t &operator[](int p_idx) { return p_idx ? y : x; }
	_ALWAYS_INLINE_ const real_t &operator[](int p_idx) const { return p_idx ? y : x; }

	void normalize();
	Vector2 normalized() const;

	real_t length() const;
	real_t length_squared() const;

	real_t distance_to(const Vector2 &p_vector2) const;
	real_t distance_squared_to(const Vector2 &p_vector2) const;
	real_t angle_to(const Vector2 &p_vector2) const;
	real_t angle_to_point(const Vector2 &p_vector2) const;

	real_t dot(const Vector2 &p_other) const;
	real_t cross(const Vector2 &p_other) const;
	Vector2 cross(real_t p_other) const;
	Vector2 project(const Vector2 &p_vec) const;

	Vector2 plane_project(real_t p_d, const Vector2 &p_vec) const;

	Vector2 clamped(real_t p_len) const;

	_ALWAYS_INLINE_ static Vector2 linear_interpolate(const Vector2 &p_a, const Vector2 &p_b, real_t p_t);
	_ALWAYS_INLINE_ Vector2 linear_interpolate(const Vector2 &p_b, real_t p_t) const;
	Vector2 cubic_interpolate(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_t) const;

	// The component of this vector along the line whose normal is p_normal.
	Vector2 slide(const Vector2 &p_normal) const;
	// This vector mirrored on the line whose normal is p_normal (a bounce).
	Vector2 reflect(const Vector2 &p_normal) const;

	Vector2 operator+(const Vector2 &p_v) const { return Vector2(x + p_v.x, y + p_v.y); }
	void operator+=(const Vector2 &p_v) {
		x += p_v.x;
		y += p_v.y;
	}
	Vector2 operator-(const Vector2 &p_v) const { return Vector2(x - p_v.x, y - p_v.y); }
	void operator-=(const Vector2 &p_v) {
		x -= p_v.x;
		y -= p_v.y;
	}
	Vector2 operator*(const Vector2 &p_v1) const { return Vector2(x * p_v1.x, y * p_v1.y); }
	Vector2 operator*(const real_t &rvalue) const { return Vector2(x * rvalue, y * rvalue); }
	void operator*=(const real_t &rvalue) {
		x *= rvalue;
		y *= rvalue;
	}
	void operator*=(const Vector2 &rvalue) { *this = *this * rvalue; }
	Vector2 operator/(const Vector2 &p_v1) const { return Vector2(x / p_v1.x, y / p_v1.y); }
	Vector2 operator/(const real_t &rvalue) const { return Vector2(x / rvalue, y / rvalue); }
	void operator/=(const real_t &rvalue) {
		x /= rvalue;
		y /= rvalue;
	}
	Vector2 operator-() const { return Vector2(-x, -y); }

	bool operator==(const Vector2 &p_vec2) const { return x == p_vec2.x && y == p_vec2.y; }
	bool operator!=(const Vector2 &p_vec2) const { return x != p_vec2.x || y != p_vec2.y; }
	bool operator<(const Vector2 &p_vec2) const { return (x == p_vec2.x) ? (y < p_vec2.y) : (x < p_vec2.x); }
	bool operator<=(const Vector2 &p_vec2) const { return (x == p_vec2.x) ? (y <= p_vec2.y) : (x <= p_vec2.x); }
	bool operator>(const Vector2 &p_vec2) const { return p_vec2 < *this; }
	bool operator>=(const Vector2 &p_vec2) const { return p_vec2 <= *this; }

	// atan2(x, y): the angle from +y.
	real_t angle() const;
	// Sets a unit vector of the given angle (the inverse of angle()).
	void set_rotation(real_t p_radians) {
		x = (real_t)Math::sin(p_radians);
		y = (real_t)Math::cos(p_radians);
	}

	Vector2 abs() const { return Vector2(Math::absf(x), Math::absf(y)); }
	Vector2 rotated(real_t p_by) const;
	// Perpendicular: (y, -x).
	Vector2 tangent() const { return Vector2(y, -x); }

	Vector2 floor() const;
	Vector2 floorf() const { return floor(); }
	Vector2 snapped(const Vector2 &p_by) const;
	real_t get_aspect() const { return width / height; }

	operator String() const;

	_ALWAYS_INLINE_ Vector2(real_t p_x, real_t p_y) : x(p_x), y(p_y) {}
	_ALWAYS_INLINE_ Vector2() : x(0), y(0) {}
};

_ALWAYS_INLINE_ Vector2 operator*(real_t p_scalar, const Vector2 &p_vec) { return p_vec * p_scalar; }

// The small ones are inline: the physics inner loops call them per contact.
inline real_t Vector2::length() const {
	return (real_t)Math::sqrt(x * x + y * y);
}

inline real_t Vector2::length_squared() const {
	return x * x + y * y;
}

inline void Vector2::normalize() {
	real_t l = x * x + y * y;
	if (l != 0) {
		l = (real_t)Math::sqrt(l);
		x /= l;
		y /= l;
	}
}

inline Vector2 Vector2::normalized() const {
	Vector2 v = *this;
	v.normalize();
	return v;
}

inline real_t Vector2::distance_squared_to(const Vector2 &p_vector2) const {
	return (x - p_vector2.x) * (x - p_vector2.x) + (y - p_vector2.y) * (y - p_vector2.y);
}

inline real_t Vector2::dot(const Vector2 &p_other) const {
	return x * p_other.x + y * p_other.y;
}

inline real_t Vector2::cross(const Vector2 &p_other) const {
	return x * p_other.y - y * p_other.x;
}

Vector2 Vector2::linear_interpolate(const Vector2 &p_b, real_t p_t) const {
	Vector2 res = *this;
	res.x += (p_t * (p_b.x - x));
	res.y += (p_t * (p_b.y - y));
	return res;
}

Vector2 Vector2::linear_interpolate(const Vector2 &p_a, const Vector2 &p_b, real_t p_t) {
	return p_a.linear_interpolate(p_b, p_t);
}

typedef Vector2 Size2;
typedef Vector2 Point2;

struct Matrix32;

// Axis-aligned rectangle: position and size. A rectangle with a negative
// size has no area and contains nothing.
struct Rect2 {
	Point2 pos;
	Size2 size;

	const Vector2 &get_pos() const { return pos; }
	void set_pos(const Vector2 &p_pos) { pos = p_pos; }
	const Vector2 &get_size() const { return size; }
	void set_size(const Vector2 &p_size) { size = p_size; }
	Vector2 get_end() const { return pos + size; }
	void set_end(const Vector2 &p_end) { size = p_end - pos; }

	real_t get_area() const { return size.width * size.height; }

	// True when the two rectangles overlap in an area (touching edges do not count).
	bool intersects(const Rect2 &p_rect) const {
		if (pos.x >= (p_rect.pos.x + p_rect.size.width))
			return false;
		if ((pos.x + size.width) <= p_rect.pos.x)
			return false;
		if (pos.y >= (p_rect.pos.y + p_rect.size.height))
			return false;
		if ((pos.y + size.height) <= p_rect.pos.y)
			return false;
		return true;
	}

	real_t distance_to(const Vector2 &p_point) const;

	// Separating-axis test of this rectangle against p_rect placed by p_xform.
	bool intersects_transformed(const Matrix32 &p_xform, const Rect2 &p_rect) const;

	bool intersects_segment(const Point2 &p_from, const Point2 &p_to, Point2 *r_pos = nullptr, Point2 *r_normal = nullptr) const;

	bool encloses(const Rect2 &p_rect) const {
		return (p_rect.pos.x >= pos.x) && (p_rect.pos.y >= pos.y) &&
				((p_rect.pos.x + p_rect.size.x) <= (pos.x + size.x)) &&
				((p_rect.pos.y + p_rect.size.y) <= (pos.y + size.y));
	}

	bool has_no_area() const { return (size.x <= 0 || size.y <= 0); }

	// The intersection; an empty rectangle when they do not intersect.
	Rect2 clip(const Rect2 &p_rect) const;
	Rect2 merge(const Rect2 &p_rect) const;

	// pos <= point < pos + size.
	bool has_point(const Point2 &p_point) const {
		if (p_point.x < pos.x)
			return false;
		if (p_point.y < pos.y)
			return false;
		if (p_point.x >= (pos.x + size.x))
			return false;
		if (p_point.y >= (pos.y + size.y))
			return false;
		return true;
	}

	bool no_area() const { return (size.width <= 0 || size.height <= 0); }

	bool operator==(const Rect2 &p_rect) const { return pos == p_rect.pos && size == p_rect.size; }
	bool operator!=(const Rect2 &p_rect) const { return pos != p_rect.pos || size != p_rect.size; }

	Rect2 grow(real_t p_by) const {
		Rect2 g = *this;
		g.pos.x -= p_by;
		g.pos.y -= p_by;
		g.size.width += p_by * 2;
		g.size.height += p_by * 2;
		return g;
	}

	// The smallest rectangle holding this one and the point.
	Rect2 expand(const Vector2 &p_vector) const {
		Rect2 r = *this;
		r.expand_to(p_vector);
		return r;
	}

	void expand_to(const Vector2 &p_vector);

	operator String() const;

	Rect2() {}
	Rect2(real_t p_x, real_t p_y, real_t p_width, real_t p_height) : pos(Point2(p_x, p_y)), size(Size2(p_width, p_height)) {}
	Rect2(const Point2 &p_pos, const Size2 &p_size) : pos(p_pos), size(p_size) {}
};

// 2D affine transform: two basis columns, elements[0] (the x axis) and
// elements[1] (the y axis), and the origin elements[2]. A point p maps to
// elements[0] * p.x + elements[1] * p.y + elements[2].
//
// Matrix32(rot, pos) has the x axis (cos rot, -sin rot) and the y axis
// (sin rot, cos rot), so it rotates vectors exactly like Vector2::rotated(rot);
// get_rotation() returns rot back. elements[i] are also called the rows of
// the matrix in the text form and in scripts ("x", "y", "o").
struct Matrix32 {
	Vector2 elements[3];

	_ALWAYS_INLINE_ real_t tdotx(const Vector2 &v) const { return elements[0][0] * v.x + elements[1][0] * v.y; }
	_ALWAYS_INLINE_ real_t tdoty(const Vector2 &v) const { return elements[0][1] * v.x + elements[1][1] * v.y; }

	const Vector2 &operator[](int p_idx) const { return elements[p_idx]; }
	Vector2 &operator[](int p_idx) { return elements[p_idx]; }

	_ALWAYS_INLINE_ Vector2 get_axis(int p_axis) const {
		ERR_FAIL_INDEX_V(p_axis, 3, Vector2());
		return elements[p_axis];
	}
	_ALWAYS_INLINE_ void set_axis(int p_axis, const Vector2 &p_vec) {
		ERR_FAIL_INDEX(p_axis, 3);
		elements[p_axis] = p_vec;
	}

	// Inverse of an orthonormal basis (rotation only): the transposed basis.
	void invert();
	Matrix32 inverse() const;

	// Inverse of any invertible affine transform.
	void affine_invert();
	Matrix32 affine_inverse() const;

	void set_rotation(real_t p_phi);
	real_t get_rotation() const;
	void set_rotation_and_scale(real_t p_phi, const Size2 &p_scale);
	// Lengths of the two axes; the y scale is negative for a mirrored basis.
	Size2 get_scale() const;

	// Rotation, scale and translation are applied on top of the transform
	// (in the parent's frame); translated() moves along the transform's own axes.
	void rotate(real_t p_phi);
	void scale(const Size2 &p_scale);
	void scale_basis(const Size2 &p_scale);
	void translate(real_t p_tx, real_t p_ty);
	void translate(const Vector2 &p_translation);

	real_t basis_determinant() const;

	const Vector2 &get_origin() const { return elements[2]; }
	void set_origin(const Vector2 &p_origin) { elements[2] = p_origin; }

	Matrix32 scaled(const Size2 &p_scale) const;
	Matrix32 basis_scaled(const Size2 &p_scale) const;
	Matrix32 translated(const Vector2 &p_offset) const;
	Matrix32 rotated(real_t p_phi) const;

	Matrix32 untranslated() const;

	void orthonormalize();
	Matrix32 orthonormalized() const;

	bool operator==(const Matrix32 &p_transform) const;
	bool operator!=(const Matrix32 &p_transform) const;

	void operator*=(const Matrix32 &p_transform);
	Matrix32 operator*(const Matrix32 &p_transform) const;

	// Rotation (shortest way), scale and origin interpolated separately.
	Matrix32 interpolate_with(const Matrix32 &p_transform, real_t p_c) const;

	_ALWAYS_INLINE_ Vector2 basis_xform(const Vector2 &p_vec) const { return Vector2(tdotx(p_vec), tdoty(p_vec)); }
	Vector2 basis_xform_inv(const Vector2 &p_vec) const;
	_ALWAYS_INLINE_ Vector2 xform(const Vector2 &p_vec) const { return Vector2(tdotx(p_vec), tdoty(p_vec)) + elements[2]; }
	// The exact inverse mapping, also for scaled or skewed transforms.
	Vector2 xform_inv(const Vector2 &p_vec) const;
	// Bounding rectangles of the transformed rectangle's four corners.
	Rect2 xform(const Rect2 &p_rect) const;
	Rect2 xform_inv(const Rect2 &p_rect) const;

	operator String() const;

	Matrix32(real_t xx, real_t xy, real_t yx, real_t yy, real_t ox, real_t oy) {
		elements[0][0] = xx;
		elements[0][1] = xy;
		elements[1][0] = yx;
		elements[1][1] = yy;
		elements[2][0] = ox;
		elements[2][1] = oy;
	}
	Matrix32(const Vector2 &p_x, const Vector2 &p_y, const Vector2 &p_origin) {
		elements[0] = p_x;
		elements[1] = p_y;
		elements[2] = p_origin;
	}
	Matrix32(real_t p_rot, const Vector2 &p_pos);
	Matrix32() {
		elements[0][0] = 1.0;
		elements[1][1] = 1.0;
	}
};

#endif
