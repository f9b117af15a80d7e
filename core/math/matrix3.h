#ifndef VX_MATRIX3_H
#define VX_MATRIX3_H

#include "core/math/quat.h"
#include "core/math/vector3.h"

// 3x3 basis. elements[i] is row i; the columns (get_axis) are the basis
// vectors, and a vector maps to elements * v.
struct Matrix3 {
	Vector3 elements[3];

	_ALWAYS_INLINE_ const Vector3 &operator[](int axis) const { return elements[axis]; }
	_ALWAYS_INLINE_ Vector3 &operator[](int axis) { return elements[axis]; }

	void invert();
	void transpose();

	// The exact inverse (a singular matrix reports the failure and gives the matrix unchanged).
	Matrix3 inverse() const;
	Matrix3 transposed() const;

	_ALWAYS_INLINE_ real_t determinant() const;

	void from_z(const Vector3 &p_z);

	_ALWAYS_INLINE_ Vector3 get_axis(int p_axis) const {
		// the column
		return Vector3(elements[0][p_axis], elements[1][p_axis], elements[2][p_axis]);
	}
	_ALWAYS_INLINE_ void set_axis(int p_axis, const Vector3 &p_value) {
		elements[0][p_axis] = p_value.x;
		elements[1][p_axis] = p_value.y;
		elements[2][p_axis] = p_value.z;
	}

	// Rotations and scales are applied on top of the basis (in the parent frame).
	void rotate(const Vector3 &p_axis, real_t p_phi);
	Matrix3 rotated(const Vector3 &p_axis, real_t p_phi) const;

	void scale(const Vector3 &p_scale);
	Matrix3 scaled(const Vector3 &p_scale) const;
	// Lengths of the three basis columns.
	Vector3 get_scale() const;

	// Euler angles (x, y, z) of a rotation matrix built as X * Y * Z.
	Vector3 get_euler() const;
	void set_euler(const Vector3 &p_euler);

	// Dot products with the columns (the transposed transform).
	_ALWAYS_INLINE_ real_t tdotx(const Vector3 &v) const { return elements[0][0] * v[0] + elements[1][0] * v[1] + elements[2][0] * v[2]; }
	_ALWAYS_INLINE_ real_t tdoty(const Vector3 &v) const { return elements[0][1] * v[0] + elements[1][1] * v[1] + elements[2][1] * v[2]; }
	_ALWAYS_INLINE_ real_t tdotz(const Vector3 &v) const { return elements[0][2] * v[0] + elements[1][2] * v[1] + elements[2][2] * v[2]; }

	bool operator==(const Matrix3 &p_matrix) const;
	bool operator!=(const Matrix3 &p_matrix) const;

	_ALWAYS_INLINE_ Vector3 xform(const Vector3 &p_vector) const;
	// The exact inverse mapping, also for scaled bases.
	Vector3 xform_inv(const Vector3 &p_vector) const;
	_ALWAYS_INLINE_ void operator*=(const Matrix3 &p_matrix);
	_ALWAYS_INLINE_ Matrix3 operator*(const Matrix3 &p_matrix) const;

	// Index (0..23) of the closest of the 24 axis-aligned orthogonal
	// rotations; set_orthogonal_index() builds it back.
	int get_orthogonal_index() const;
	void set_orthogonal_index(int p_index);

	operator String() const;

	void get_axis_and_angle(Vector3 &r_axis, real_t &r_angle) const;

	void set(real_t xx, real_t xy, real_t xz, real_t yx, real_t yy, real_t yz, real_t zx, real_t zy, real_t zz) {
		elements[0][0] = xx;
		elements[0][1] = xy;
		elements[0][2] = xz;
		elements[1][0] = yx;
		elements[1][1] = yy;
		elements[1][2] = yz;
		elements[2][0] = zx;
		elements[2][1] = zy;
		elements[2][2] = zz;
	}

	void orthonormalize();
	Matrix3 orthonormalized() const;

	operator Quat() const;

	Matrix3(const Quat &p_quat);
	Matrix3(const Vector3 &p_axis, real_t p_phi);

	Matrix3(real_t xx, real_t xy, real_t xz, real_t yx, real_t yy, real_t yz, real_t zx, real_t zy, real_t zz) {
		set(xx, xy, xz, yx, yy, yz, zx, zy, zz);
	}
	// From the three basis columns.
	Matrix3(const Vector3 &p_x_axis, const Vector3 &p_y_axis, const Vector3 &p_z_axis) {
		set_axis(0, p_x_axis);
		set_axis(1, p_y_axis);
		set_axis(2, p_z_axis);
	}
	Matrix3() {
		elements[0][0] = 1;
		elements[1][1] = 1;
		elements[2][2] = 1;
	}
};

_ALWAYS_INLINE_ void Matrix3::operator*=(const Matrix3 &p_matrix) {
	set(
			p_matrix.tdotx(elements[0]), p_matrix.tdoty(elements[0]), p_matrix.tdotz(elements[0]),
			p_matrix.tdotx(elements[1]), p_matrix.tdoty(elements[1]), p_matrix.tdotz(elements[1]),
			p_matrix.tdotx(elements[2]), p_matrix.tdoty(elements[2]), p_matrix.tdotz(elements[2]));
}

_ALWAYS_INLINE_ Matrix3 Matrix3::operator*(const Matrix3 &p_matrix) const {
	return Matrix3(
			p_matrix.tdotx(elements[0]), p_matrix.tdoty(elements[0]), p_matrix.tdotz(elements[0]),
			p_matrix.tdotx(elements[1]), p_matrix.tdoty(elements[1]), p_matrix.tdotz(elements[1]),
			p_matrix.tdotx(elements[2]), p_matrix.tdoty(elements[2]), p_matrix.tdotz(elements[2]));
}

_ALWAYS_INLINE_ Vector3 Matrix3::xform(const Vector3 &p_vector) const {
	return Vector3(elements[0].dot(p_vector), elements[1].dot(p_vector), elements[2].dot(p_vector));
}

_ALWAYS_INLINE_ real_t Matrix3::determinant() const {
	return elements[0][0] * (elements[1][1] * elements[2][2] - elements[2][1] * elements[1][2]) -
			elements[1][0] * (elements[0][1] * elements[2][2] - elements[2][1] * elements[0][2]) +
			elements[2][0] * (elements[0][1] * elements[1][2] - elements[1][1] * elements[0][2]);
}

#endif
