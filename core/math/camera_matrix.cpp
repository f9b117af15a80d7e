/*
 * Builds projection matrices and takes them apart again. The perspective, orthogonal and frustum
 * setters share one clip convention: the near plane lands at depth -1, the far plane at +1, and a
 * perspective w is the distance in front of the camera. The queries for near, far, view angle,
 * planes and corners keep no record of the setter's arguments; they rederive them from sums and
 * differences of matrix rows. Rejected arguments and singular inversions leave the matrix as it
 * was, so callers see the old contents rather than a half-written result.
 */
#include "core/math/camera_matrix.h"

#include "core/ustring.h"

void CameraMatrix::set_identity() {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++)
			matrix[i][j] = (i == j) ? 1 : 0;
	}
}

void CameraMatrix::set_zero() {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++)
			matrix[i][j] = 0;
	}
}

void CameraMatrix::set_perspective(real_t p_fov_degrees, real_t p_aspect, real_t p_z_near, real_t p_z_far, bool p_vertical_fov) {
	ERR_FAIL_COND(p_aspect <= 0 || p_z_near <= 0 || p_z_far <= p_z_near);
	// get_fovy() multiplies the half-angle tangent by its second argument, so it needs height over
	// width, hence the reciprocal. A horizontal 90 degrees at aspect 2 gives 2 * atan(0.5), about
	// 53.13 degrees vertically.
	real_t fovy = p_vertical_fov ? p_fov_degrees : get_fovy(p_fov_degrees, 1.0f / p_aspect);
	double radians = Math::deg2rad(fovy / 2.0);
	double sine = Math::sin(radians);
	ERR_FAIL_COND(sine == 0);
	double cotangent = Math::cos(radians) / sine;
	double delta_z = p_z_far - p_z_near;

	set_identity();
	matrix[0][0] = (real_t)(cotangent / p_aspect);
	matrix[1][1] = (real_t)cotangent;
	// With near 1 and far 3 this is -2 and the [3][2] term is -3. A point at z = -1 gets depth 2 -
	// 3 = -1 over w = 1, and one at z = -3 gets 6 - 3 = 3 over w = 3, which is +1.
	matrix[2][2] = (real_t)(-(p_z_far + p_z_near) / delta_z);
	matrix[2][3] = -1;
	matrix[3][2] = (real_t)(-2.0 * p_z_near * p_z_far / delta_z);
	// Clears the 1 left by set_identity(), so w is exactly -z; is_orthogonal() also tells the two
	// kinds apart by this entry.
	matrix[3][3] = 0;
}

void CameraMatrix::set_orthogonal(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_znear, real_t p_zfar) {
	// Only equal bounds are refused, since they would divide by zero. Reversed bounds pass and
	// mirror that axis.
	ERR_FAIL_COND(p_right == p_left || p_top == p_bottom || p_zfar == p_znear);
	set_identity();
	matrix[0][0] = 2.0f / (p_right - p_left);
	// Shifts the centre of the range to 0. For left 0 and right 4 the scale is 0.5 and the shift
	// -1, so x = 0 maps to -1 and x = 4 to +1.
	matrix[3][0] = -((p_right + p_left) / (p_right - p_left));
	matrix[1][1] = 2.0f / (p_top - p_bottom);
	matrix[3][1] = -((p_top + p_bottom) / (p_top - p_bottom));
	matrix[2][2] = -2.0f / (p_zfar - p_znear);
	matrix[3][2] = -((p_zfar + p_znear) / (p_zfar - p_znear));
	matrix[3][3] = 1.0f;
}

void CameraMatrix::set_orthogonal(real_t p_size, real_t p_aspect, real_t p_znear, real_t p_zfar, bool p_vertical_size) {
	ERR_FAIL_COND(p_aspect <= 0);
	real_t w, h;
	if (p_vertical_size) {
		h = p_size;
		w = p_size * p_aspect;
	} else {
		w = p_size;
		h = p_size / p_aspect;
	}
	set_orthogonal(-w / 2, w / 2, -h / 2, h / 2, p_znear, p_zfar);
}

void CameraMatrix::set_frustum(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_near, real_t p_far) {
	ERR_FAIL_COND(p_right <= p_left || p_top <= p_bottom || p_far <= p_near || p_near <= 0);
	set_zero();
	matrix[0][0] = 2 * p_near / (p_right - p_left);
	matrix[1][1] = 2 * p_near / (p_top - p_bottom);
	// The off-centre shift sits in the z column, not the translation column, so that it survives
	// the divide by -z. It is 0 for symmetric bounds.
	matrix[2][0] = (p_right + p_left) / (p_right - p_left);
	matrix[2][1] = (p_top + p_bottom) / (p_top - p_bottom);
	matrix[2][2] = -(p_far + p_near) / (p_far - p_near);
	matrix[2][3] = -1;
	matrix[3][2] = -2 * p_far * p_near / (p_far - p_near);
}

// Row i of the matrix as a plane (a, b, c, d).
static void _row(const CameraMatrix &p_m, int p_i, real_t r_out[4]) {
	for (int c = 0; c < 4; c++)
		r_out[c] = p_m.matrix[c][p_i];
}

// The plane of points where (r3 + p_sign * ri) . (v, 1) = 0, the normal
// pointing away from the inside (where that product is positive).
static Plane _clip_plane(const CameraMatrix &p_m, int p_i, real_t p_sign) {
	real_t r3[4], ri[4];
	_row(p_m, 3, r3);
	_row(p_m, p_i, ri);
	real_t a = r3[0] + p_sign * ri[0];
	real_t b = r3[1] + p_sign * ri[1];
	real_t c = r3[2] + p_sign * ri[2];
	real_t d = r3[3] + p_sign * ri[3];
	Plane p(Vector3(-a, -b, -c), d);
	// Scales the normal to unit length so that d becomes a true distance, which get_z_near() and
	// get_z_far() return directly.
	p.normalize();
	return p;
}

real_t CameraMatrix::get_z_far() const {
	// the far plane faces -z at distance far
	return _clip_plane(*this, 2, -1).d;
}

real_t CameraMatrix::get_z_near() const {
	// the near plane faces +z through z = -near
	return -_clip_plane(*this, 2, 1).d;
}

real_t CameraMatrix::get_aspect() const {
	// The width-dependent scale is the divisor: cotangent / (cotangent / aspect) leaves the
	// aspect, and an orthogonal matrix likewise gives width / height.
	return matrix[1][1] / matrix[0][0];
}

real_t CameraMatrix::get_fov() const {
	Plane right = _clip_plane(*this, 0, -1);
	// Without this exit a normal with no x part would yield acos(0) doubled, 180 degrees.
	// Normally, a [0][0] of 1 gives a normal x of about 0.707, so 45 degrees doubled to 90.
	if (right.normal.z == 0 && right.normal.x == 0)
		return 0;
	// the angle between the right plane and the view direction, twice
	return (real_t)Math::rad2deg(Math::acos(Math::abs(right.normal.x))) * 2.0f;
}

bool CameraMatrix::is_orthogonal() const {
	// The exact comparison works because the setters store literal 0 or 1 here. An identity matrix
	// also counts as orthogonal.
	return matrix[3][3] == 1.0f;
}

void CameraMatrix::get_projection_planes(const Transform &p_transform, Plane *r_planes) const {
	// The slots must follow the order of the Planes enum, because get_endpoints() indexes this
	// array with those constants.
	r_planes[0] = p_transform.xform(_clip_plane(*this, 2, 1)); // near
	r_planes[1] = p_transform.xform(_clip_plane(*this, 2, -1)); // far
	r_planes[2] = p_transform.xform(_clip_plane(*this, 0, 1)); // left
	r_planes[3] = p_transform.xform(_clip_plane(*this, 1, -1)); // top
	r_planes[4] = p_transform.xform(_clip_plane(*this, 0, -1)); // right
	r_planes[5] = p_transform.xform(_clip_plane(*this, 1, 1)); // bottom
}

Vector<Plane> CameraMatrix::get_projection_planes(const Transform &p_transform) const {
	Plane fixed[6];
	get_projection_planes(p_transform, fixed);
	Vector<Plane> planes;
	planes.resize(6);
	for (int i = 0; i < 6; i++)
		planes.set(i, fixed[i]);
	return planes;
}

bool CameraMatrix::get_endpoints(const Transform &p_transform, Vector3 *p_8points) const {
	Plane planes[6];
	// Intersects in camera space and applies p_transform once per corner below. If three planes
	// fail to meet, corners already written stay in p_8points.
	get_projection_planes(Transform(), planes);
	const int intersections[8][3] = {
		{ PLANE_FAR, PLANE_LEFT, PLANE_TOP },
		{ PLANE_FAR, PLANE_LEFT, PLANE_BOTTOM },
		{ PLANE_FAR, PLANE_RIGHT, PLANE_TOP },
		{ PLANE_FAR, PLANE_RIGHT, PLANE_BOTTOM },
		{ PLANE_NEAR, PLANE_LEFT, PLANE_TOP },
		{ PLANE_NEAR, PLANE_LEFT, PLANE_BOTTOM },
		{ PLANE_NEAR, PLANE_RIGHT, PLANE_TOP },
		{ PLANE_NEAR, PLANE_RIGHT, PLANE_BOTTOM },
	};
	for (int i = 0; i < 8; i++) {
		Vector3 point;
		bool res = planes[intersections[i][0]].intersect_3(planes[intersections[i][1]], planes[intersections[i][2]], &point);
		ERR_FAIL_COND_V(!res, false);
		p_8points[i] = p_transform.xform(point);
	}
	return true;
}

void CameraMatrix::invert() {
	// Gauss-Jordan elimination with partial pivoting on [M | I]
	double a[4][8];
	for (int r = 0; r < 4; r++) {
		for (int c = 0; c < 4; c++) {
			// Swaps the indices so that a[r] is a mathematical row; the copy back at the end swaps
			// them again.
			a[r][c] = matrix[c][r];
			a[r][c + 4] = (r == c) ? 1.0 : 0.0;
		}
	}
	for (int col = 0; col < 4; col++) {
		int pivot = col;
		for (int r = col + 1; r < 4; r++) {
			// The largest remaining entry becomes the divisor, which avoids zero pivots and limits
			// rounding error.
			if (Math::abs(a[r][col]) > Math::abs(a[pivot][col]))
				pivot = r;
		}
		ERR_FAIL_COND(a[pivot][col] == 0); // singular: left unchanged
		if (pivot != col) {
			for (int c = 0; c < 8; c++)
				SWAP(a[pivot][c], a[col][c]);
		}
		double inv = 1.0 / a[col][col];
		for (int c = 0; c < 8; c++)
			a[col][c] *= inv;
		// Clears the column above as well as below the pivot, so the left half ends as the
		// identity and no back substitution is needed.
		for (int r = 0; r < 4; r++) {
			if (r == col)
				continue;
			double f = a[r][col];
			if (f == 0)
				continue;
			for (int c = 0; c < 8; c++)
				a[r][c] -= f * a[col][c];
		}
	}
	for (int r = 0; r < 4; r++) {
		for (int c = 0; c < 4; c++)
			matrix[c][r] = (real_t)a[r][c + 4];
	}
}

CameraMatrix CameraMatrix::inverse() const {
	CameraMatrix cm = *this;
	// A singular matrix comes back as an uninverted copy.
	cm.invert();
	return cm;
}

CameraMatrix CameraMatrix::operator*(const CameraMatrix &p_matrix) const {
	CameraMatrix new_matrix;
	for (int j = 0; j < 4; j++) {
		for (int i = 0; i < 4; i++) {
			real_t ab = 0;
			// p_matrix acts first: (A * B) applied to v equals A applied to (B applied to v).
			for (int k = 0; k < 4; k++)
				ab += matrix[k][i] * p_matrix.matrix[j][k];
			new_matrix.matrix[j][i] = ab;
		}
	}
	return new_matrix;
}

Plane CameraMatrix::xform4(const Plane &p_vec4) const {
	// Plane serves here as a plain four-component vector with d as w; this does not transform a
	// geometric plane.
	Plane ret;
	ret.normal.x = matrix[0][0] * p_vec4.normal.x + matrix[1][0] * p_vec4.normal.y + matrix[2][0] * p_vec4.normal.z + matrix[3][0] * p_vec4.d;
	ret.normal.y = matrix[0][1] * p_vec4.normal.x + matrix[1][1] * p_vec4.normal.y + matrix[2][1] * p_vec4.normal.z + matrix[3][1] * p_vec4.d;
	ret.normal.z = matrix[0][2] * p_vec4.normal.x + matrix[1][2] * p_vec4.normal.y + matrix[2][2] * p_vec4.normal.z + matrix[3][2] * p_vec4.d;
	ret.d = matrix[0][3] * p_vec4.normal.x + matrix[1][3] * p_vec4.normal.y + matrix[2][3] * p_vec4.normal.z + matrix[3][3] * p_vec4.d;
	return ret;
}

Vector3 CameraMatrix::xform(const Vector3 &p_vec3) const {
	Plane h = xform4(Plane(p_vec3, 1.0f));
	if (h.d == 0)
		return h.normal; // a point at infinity: no divide
	return h.normal / h.d;
}

bool CameraMatrix::operator==(const CameraMatrix &p_cam) const {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			// Exact comparison without tolerance, so results that differ only by rounding are
			// unequal.
			if (matrix[i][j] != p_cam.matrix[i][j])
				return false;
		}
	}
	return true;
}

CameraMatrix::operator String() const {
	String str;
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++)
			str += String((j > 0) ? ", " : "\n") + String::num(matrix[i][j]);
	}
	return str;
}

CameraMatrix::operator Transform() const {
	Transform tr;
	for (int c = 0; c < 3; c++) {
		// Row 3 of the matrix is dropped, so only matrices whose row 3 is 0, 0, 0, 1 convert
		// without loss.
		tr.basis.set_axis(c, Vector3(matrix[c][0], matrix[c][1], matrix[c][2]));
	}
	tr.origin = Vector3(matrix[3][0], matrix[3][1], matrix[3][2]);
	return tr;
}

CameraMatrix::CameraMatrix() {
	set_identity();
}

CameraMatrix::CameraMatrix(const Transform &p_transform) {
	// Supplies the 0, 0, 0, 1 of row 3, which the assignments below never touch.
	set_identity();
	for (int c = 0; c < 3; c++) {
		Vector3 axis = p_transform.basis.get_axis(c);
		matrix[c][0] = axis.x;
		matrix[c][1] = axis.y;
		matrix[c][2] = axis.z;
	}
	matrix[3][0] = p_transform.origin.x;
	matrix[3][1] = p_transform.origin.y;
	matrix[3][2] = p_transform.origin.z;
}
