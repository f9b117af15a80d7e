#ifndef VX_CAMERA_MATRIX_H
#define VX_CAMERA_MATRIX_H

#include "core/math/transform.h"
#include "core/vector.h"

class String;

// 4x4 projection matrix, column-major: matrix[column][row]. A camera-space
// point v maps to clip space as matrix * (v, 1); the camera looks along -z.
struct CameraMatrix {
	enum Planes {
		PLANE_NEAR,
		PLANE_FAR,
		PLANE_LEFT,
		PLANE_TOP,
		PLANE_RIGHT,
		PLANE_BOTTOM
	};

	real_t matrix[4][4];

	void set_identity();
	void set_zero();
	// p_vertical_fov: the field of view is the vertical one (else the
	// horizontal one, converted through the aspect).
	void set_perspective(real_t p_fov_degrees, real_t p_aspect, real_t p_z_near, real_t p_z_far, bool p_vertical_fov = true);
	// p_vertical_size: the size is the view's height (else its width).
	void set_orthogonal(real_t p_size, real_t p_aspect, real_t p_znear, real_t p_zfar, bool p_vertical_size = true);
	void set_orthogonal(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_znear, real_t p_zfar);
	void set_frustum(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_near, real_t p_far);

	// Converts a horizontal field of view to the vertical one (degrees).
	static real_t get_fovy(real_t p_fovx, real_t p_aspect) {
		return (real_t)Math::rad2deg(Math::atan(p_aspect * Math::tan(Math::deg2rad(p_fovx) * 0.5)) * 2.0);
	}

	real_t get_z_far() const;
	real_t get_z_near() const;
	real_t get_aspect() const;
	// The horizontal field of view (degrees) of a perspective matrix.
	real_t get_fov() const;
	bool is_orthogonal() const;

	// The six planes (near, far, left, top, right, bottom) in the space of
	// p_transform (the camera's transform), normals pointing out of the view.
	Vector<Plane> get_projection_planes(const Transform &p_transform) const;
	// The same six planes written into r_planes[0..5], without allocating.
	void get_projection_planes(const Transform &p_transform, Plane *r_planes) const;
	// The eight corners of the view volume: the far ones, then the near ones.
	bool get_endpoints(const Transform &p_transform, Vector3 *p_8points) const;

	void invert();
	CameraMatrix inverse() const;

	CameraMatrix operator*(const CameraMatrix &p_matrix) const;

	Plane xform4(const Plane &p_vec4) const;
	// With the perspective divide.
	Vector3 xform(const Vector3 &p_vec3) const;

	bool operator==(const CameraMatrix &p_cam) const;
	bool operator!=(const CameraMatrix &p_cam) const { return !(*this == p_cam); }

	operator String() const;
	operator Transform() const;

	CameraMatrix();
	CameraMatrix(const Transform &p_transform);
};

#endif
