#ifndef VX_TRANSFORM_H
#define VX_TRANSFORM_H

#include "core/math/aabb.h"
#include "core/math/matrix3.h"
#include "core/math/plane.h"

// 3D affine transform: a basis and an origin.
struct Transform {
	Matrix3 basis;
	Vector3 origin;

	// Inverse of an orthonormal transform (transposed basis).
	void invert();
	Transform inverse() const;

	// Inverse of any invertible affine transform.
	void affine_invert();
	Transform affine_inverse() const;

	Transform rotated(const Vector3 &p_axis, real_t p_phi) const;
	void rotate(const Vector3 &p_axis, real_t p_phi);
	void rotate_basis(const Vector3 &p_axis, real_t p_phi);

	void set_look_at(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up);
	// Turns the transform so that -z points at p_target, keeping the origin.
	Transform looking_at(const Vector3 &p_target, const Vector3 &p_up) const;

	void scale(const Vector3 &p_scale);
	Transform scaled(const Vector3 &p_scale) const;
	void scale_basis(const Vector3 &p_scale);
	// Moves along the transform's own axes.
	void translate(real_t p_tx, real_t p_ty, real_t p_tz);
	void translate(const Vector3 &p_translation);
	Transform translated(const Vector3 &p_translation) const;

	const Matrix3 &get_basis() const { return basis; }
	void set_basis(const Matrix3 &p_basis) { basis = p_basis; }
	const Vector3 &get_origin() const { return origin; }
	void set_origin(const Vector3 &p_origin) { origin = p_origin; }

	void orthonormalize();
	Transform orthonormalized() const;

	bool operator==(const Transform &p_transform) const;
	bool operator!=(const Transform &p_transform) const;

	_ALWAYS_INLINE_ Vector3 xform(const Vector3 &p_vector) const {
		return Vector3(basis[0].dot(p_vector) + origin.x, basis[1].dot(p_vector) + origin.y, basis[2].dot(p_vector) + origin.z);
	}
	// The exact inverse mapping, also for scaled transforms.
	Vector3 xform_inv(const Vector3 &p_vector) const;
	Plane xform(const Plane &p_plane) const;
	Plane xform_inv(const Plane &p_plane) const;
	// Bounding boxes of the transformed box's eight corners.
	AABB xform(const AABB &p_aabb) const;
	AABB xform_inv(const AABB &p_aabb) const;

	void operator*=(const Transform &p_transform);
	Transform operator*(const Transform &p_transform) const;

	Transform interpolate_with(const Transform &p_transform, real_t p_c) const;

	operator String() const;

	void set(real_t xx, real_t xy, real_t xz, real_t yx, real_t yy, real_t yz, real_t zx, real_t zy, real_t zz, real_t tx, real_t ty, real_t tz) {
		basis.set(xx, xy, xz, yx, yy, yz, zx, zy, zz);
		origin.x = tx;
		origin.y = ty;
		origin.z = tz;
	}

	Transform(const Matrix3 &p_basis, const Vector3 &p_origin = Vector3()) : basis(p_basis), origin(p_origin) {}
	Transform(const Vector3 &p_x_axis, const Vector3 &p_y_axis, const Vector3 &p_z_axis, const Vector3 &p_origin) : basis(p_x_axis, p_y_axis, p_z_axis), origin(p_origin) {}
	Transform() {}
};

#endif
