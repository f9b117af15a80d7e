/*
 * Does the arithmetic of a 3x3 matrix stored as three rows, whose columns are the basis axes, and
 * converts it to and from Euler angles, quaternions, axis and angle, and an index of 24
 * axis-aligned bases. The Euler, quaternion and axis-angle readers expect a pure rotation, so a
 * scaled or skewed basis needs orthonormalize() first. Inversion goes through the determinant and
 * accepts a basis where that is not zero.
 */
#include "core/math/matrix3.h"

#include "core/ustring.h"

// A 2x2 minor of the current elements; swapping the two column arguments flips its sign, which is
// how invert() builds in the cofactor signs.
#define cofac(row1, col1, row2, col2) \
	(elements[row1][col1] * elements[row2][col2] - elements[row1][col2] * elements[row2][col1])

// p_z must have unit length: it becomes row 2 unchanged, and rows 0 and 1 are built perpendicular
// to it, with row 0 x row 1 = row 2.
void Matrix3::from_z(const Vector3 &p_z) {
	// For a unit vector this choice keeps a at about 0.5 or more, so the division by its root
	// stays well away from zero.
	if (Math::absf(p_z.z) > Math_SQRT12) {
		// choose p in y-z plane
		real_t a = p_z[1] * p_z[1] + p_z[2] * p_z[2];
		real_t k = 1.0f / (real_t)Math::sqrt(a);
		elements[0] = Vector3(0, -p_z[2] * k, p_z[1] * k);
		elements[1] = Vector3(a * k, -p_z[0] * elements[0][2], p_z[0] * elements[0][1]);
	} else {
		// choose p in x-y plane
		real_t a = p_z.x * p_z.x + p_z.y * p_z.y;
		real_t k = 1.0f / (real_t)Math::sqrt(a);
		elements[0] = Vector3(-p_z.y * k, p_z.x * k, 0);
		elements[1] = Vector3(-p_z.z * elements[0].y, p_z.z * elements[0].x, a * k);
	}
	elements[2] = p_z;
}

void Matrix3::invert() {
	real_t co[3] = {
		cofac(1, 1, 2, 2), cofac(1, 2, 2, 0), cofac(1, 0, 2, 1)
	};
	real_t det = elements[0][0] * co[0] +
			elements[0][1] * co[1] +
			elements[0][2] * co[2];

	// A singular matrix is left as it was. Otherwise the cofactors are all computed as arguments
	// before set() writes over the elements they read.
	ERR_FAIL_COND(det == 0);
	real_t s = 1.0f / det;

	set(co[0] * s, cofac(0, 2, 2, 1) * s, cofac(0, 1, 1, 2) * s,
			co[1] * s, cofac(0, 0, 2, 2) * s, cofac(0, 2, 1, 0) * s,
			co[2] * s, cofac(0, 1, 2, 0) * s, cofac(0, 0, 1, 1) * s);
}

void Matrix3::orthonormalize() {
	// Gram-Schmidt on the columns
	Vector3 x = get_axis(0);
	Vector3 y = get_axis(1);
	Vector3 z = get_axis(2);

	x.normalize();
	// The order matters: x keeps its direction, y loses its part along x, then z its parts along
	// both. With x = (1, 0, 0), y = (3, 4, 0) becomes (0, 4, 0), then (0, 1, 0).
	y = (y - x * (x.dot(y)));
	y.normalize();
	z = (z - x * (x.dot(z)) - y * (y.dot(z)));
	z.normalize();

	set_axis(0, x);
	set_axis(1, y);
	set_axis(2, z);
}

Matrix3 Matrix3::orthonormalized() const {
	Matrix3 c = *this;
	c.orthonormalize();
	return c;
}

Matrix3 Matrix3::inverse() const {
	Matrix3 inv = *this;
	inv.invert();
	return inv;
}

void Matrix3::transpose() {
	SWAP(elements[0][1], elements[1][0]);
	SWAP(elements[0][2], elements[2][0]);
	SWAP(elements[1][2], elements[2][1]);
}

Matrix3 Matrix3::transposed() const {
	Matrix3 tr = *this;
	tr.transpose();
	return tr;
}

// Scales the rows, so the scale acts after the existing transform. On a quarter turn about z, (2,
// 1, 1) stretches the second column, and get_scale() then reads (1, 2, 1).
void Matrix3::scale(const Vector3 &p_scale) {
	elements[0][0] *= p_scale.x;
	elements[0][1] *= p_scale.x;
	elements[0][2] *= p_scale.x;
	elements[1][0] *= p_scale.y;
	elements[1][1] *= p_scale.y;
	elements[1][2] *= p_scale.y;
	elements[2][0] *= p_scale.z;
	elements[2][1] *= p_scale.z;
	elements[2][2] *= p_scale.z;
}

Matrix3 Matrix3::scaled(const Vector3 &p_scale) const {
	Matrix3 m = *this;
	m.scale(p_scale);
	return m;
}

Vector3 Matrix3::get_scale() const {
	return Vector3(get_axis(0).length(), get_axis(1).length(), get_axis(2).length());
}

// Multiplying on the left turns the matrix about an axis of the outer frame, after what it already
// does.
void Matrix3::rotate(const Vector3 &p_axis, real_t p_phi) {
	*this = Matrix3(p_axis, p_phi) * (*this);
}

Matrix3 Matrix3::rotated(const Vector3 &p_axis, real_t p_phi) const {
	return Matrix3(p_axis, p_phi) * (*this);
}

Vector3 Matrix3::get_euler() const {
	// rot = cy*cz          -cy*sz           sy
	//       cz*sx*sy+cx*sz  cx*cz-sx*sy*sz -cy*sx
	//      -cx*cz*sy+sx*sz  cz*sx+cx*sy*sz  cx*cy
	const Matrix3 &m = *this;
	Vector3 euler;

	// Element [0][2] is the sine of y. Strictly between -1 and 1 the cosine of y is positive and
	// cancels in both atan2 calls; the tests also keep a value rounded past 1 away from asin,
	// which would return NaN.
	if (m[0][2] < 1.0f) {
		if (m[0][2] > -1.0f) {
			euler.x = (real_t)Math::atan2(-m[1][2], m[2][2]);
			euler.y = (real_t)Math::asin(m[0][2]);
			euler.z = (real_t)Math::atan2(-m[0][1], m[0][0]);
		} else {
			// not a unique solution
			euler.x = -(real_t)Math::atan2(m[0][1], m[1][1]);
			euler.y = -(real_t)Math_PI / 2.0f;
			euler.z = 0.0f;
		}
	} else {
		// not a unique solution
		euler.x = (real_t)Math::atan2(m[0][1], m[1][1]);
		euler.y = (real_t)Math_PI / 2.0f;
		euler.z = 0.0f;
	}
	return euler;
}

// Builds x * (y * z), so a vector is turned about z first, then y, then x.
void Matrix3::set_euler(const Vector3 &p_euler) {
	real_t c, s;

	c = (real_t)Math::cos(p_euler.x);
	s = (real_t)Math::sin(p_euler.x);
	Matrix3 xmat(1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c);

	c = (real_t)Math::cos(p_euler.y);
	s = (real_t)Math::sin(p_euler.y);
	Matrix3 ymat(c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c);

	c = (real_t)Math::cos(p_euler.z);
	s = (real_t)Math::sin(p_euler.z);
	Matrix3 zmat(c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0);

	*this = xmat * (ymat * zmat);
}

bool Matrix3::operator==(const Matrix3 &p_matrix) const {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (elements[i][j] != p_matrix.elements[i][j])
				return false;
		}
	}
	return true;
}

bool Matrix3::operator!=(const Matrix3 &p_matrix) const {
	return (!(*this == p_matrix));
}

Vector3 Matrix3::xform_inv(const Vector3 &p_vector) const {
	// solve elements * r = v (Cramer's rule)
	real_t det = determinant();
	ERR_FAIL_COND_V(det == 0, Vector3());
	Vector3 c0 = get_axis(0), c1 = get_axis(1), c2 = get_axis(2);
	// Each component is a determinant with one column replaced by p_vector, so scaled and skewed
	// bases work too.
	return Vector3(p_vector.dot(c1.cross(c2)) / det, c0.dot(p_vector.cross(c2)) / det, c0.dot(c1.cross(p_vector)) / det);
}

Matrix3::operator String() const {
	String mtx("(");
	for (int i = 0; i < 3; i++) {
		if (i != 0)
			mtx += ", ";
		mtx += "(";
		for (int j = 0; j < 3; j++) {
			if (j != 0)
				mtx += ", ";
			mtx += String::num(elements[i][j]);
		}
		mtx += ")";
	}
	mtx += ")";
	return mtx;
}

// The 24 orthogonal bases (axis-aligned rotations).
static const Matrix3 _ortho_bases[24] = {
	Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1),
	Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1),
	Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1),
	Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1),
	Matrix3(1, 0, 0, 0, 0, -1, 0, 1, 0),
	Matrix3(0, 0, 1, 1, 0, 0, 0, 1, 0),
	Matrix3(-1, 0, 0, 0, 0, 1, 0, 1, 0),
	Matrix3(0, 0, -1, -1, 0, 0, 0, 1, 0),
	Matrix3(1, 0, 0, 0, -1, 0, 0, 0, -1),
	Matrix3(0, 1, 0, 1, 0, 0, 0, 0, -1),
	Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1),
	Matrix3(0, -1, 0, -1, 0, 0, 0, 0, -1),
	Matrix3(1, 0, 0, 0, 0, 1, 0, -1, 0),
	Matrix3(0, 0, -1, 1, 0, 0, 0, -1, 0),
	Matrix3(-1, 0, 0, 0, 0, -1, 0, -1, 0),
	Matrix3(0, 0, 1, -1, 0, 0, 0, -1, 0),
	Matrix3(0, 0, 1, 0, 1, 0, -1, 0, 0),
	Matrix3(0, -1, 0, 0, 0, 1, -1, 0, 0),
	Matrix3(0, 0, -1, 0, -1, 0, -1, 0, 0),
	Matrix3(0, 1, 0, 0, 0, -1, -1, 0, 0),
	Matrix3(0, 0, 1, 0, -1, 0, 1, 0, 0),
	Matrix3(0, 1, 0, 0, 0, 1, 1, 0, 0),
	Matrix3(0, 0, -1, 0, 1, 0, 1, 0, 0),
	Matrix3(0, -1, 0, 0, 0, -1, 1, 0, 0)
};

int Matrix3::get_orthogonal_index() const {
	// could be sped up if i come up with a way
	Matrix3 orth = *this;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			real_t v = orth[i][j];
			// Snapping lets a slightly drifted basis pass the exact comparison below: 0.98 becomes
			// 1 and 0.17 becomes 0.
			if (v > 0.5f)
				v = 1.0f;
			else if (v < -0.5f)
				v = -1.0f;
			else
				v = 0;
			orth[i][j] = v;
		}
	}
	for (int i = 0; i < 24; i++) {
		if (_ortho_bases[i] == orth)
			return i;
	}
	// No match gives 0, which is also the index of the identity.
	return 0;
}

void Matrix3::set_orthogonal_index(int p_index) {
	ERR_FAIL_INDEX(p_index, 24);
	*this = _ortho_bases[p_index];
}

Matrix3::operator Quat() const {
	// from a rotation matrix (orthonormal)
	Matrix3 m = *this;
	real_t trace = m.elements[0][0] + m.elements[1][1] + m.elements[2][2];
	real_t temp[4];

	// For a rotation the trace is 4w² - 1, so s is 2w. A quarter turn about z has trace 1, giving
	// w = 0.7071 and z = 2 * 0.3536 = 0.7071.
	if (trace > 0.0f) {
		real_t s = (real_t)Math::sqrt(trace + 1.0f);
		temp[3] = (s * 0.5f);
		s = 0.5f / s;
		temp[0] = ((m.elements[2][1] - m.elements[1][2]) * s);
		temp[1] = ((m.elements[0][2] - m.elements[2][0]) * s);
		temp[2] = ((m.elements[1][0] - m.elements[0][1]) * s);
	} else {
		// Here w may be near 0, so the largest diagonal element picks the largest of x, y and z as
		// divisor. A half turn about z, diagonal (-1, -1, 1), picks i = 2 and gives z = 1, w = 0.
		int i = m.elements[0][0] < m.elements[1][1] ? (m.elements[1][1] < m.elements[2][2] ? 2 : 1) : (m.elements[0][0] < m.elements[2][2] ? 2 : 0);
		int j = (i + 1) % 3;
		int k = (i + 2) % 3;

		real_t s = (real_t)Math::sqrt(m.elements[i][i] - m.elements[j][j] - m.elements[k][k] + 1.0f);
		temp[i] = s * 0.5f;
		s = 0.5f / s;

		temp[3] = (m.elements[k][j] - m.elements[j][k]) * s;
		temp[j] = (m.elements[j][i] + m.elements[i][j]) * s;
		temp[k] = (m.elements[k][i] + m.elements[i][k]) * s;
	}
	return Quat(temp[0], temp[1], temp[2], temp[3]);
}

void Matrix3::get_axis_and_angle(Vector3 &r_axis, real_t &r_angle) const {
	Quat(*this).get_axis_and_angle(r_axis, r_angle);
}

Matrix3::Matrix3(const Quat &p_quat) {
	real_t d = p_quat.length_squared();
	// Dividing by the squared length lets a non-unit quaternion give the same rotation as its unit
	// form; a zero quaternion gives the identity.
	real_t s = d == 0 ? 0.0f : 2.0f / d;
	real_t xs = p_quat.x * s, ys = p_quat.y * s, zs = p_quat.z * s;
	real_t wx = p_quat.w * xs, wy = p_quat.w * ys, wz = p_quat.w * zs;
	real_t xx = p_quat.x * xs, xy = p_quat.x * ys, xz = p_quat.x * zs;
	real_t yy = p_quat.y * ys, yz = p_quat.y * zs, zz = p_quat.z * zs;
	set(1.0f - (yy + zz), xy - wz, xz + wy,
			xy + wz, 1.0f - (xx + zz), yz - wx,
			xz - wy, yz + wx, 1.0f - (xx + yy));
}

// The axis is not normalized here and must have unit length. A quarter turn about (0, 0, 1) gives
// rows (0, -1, 0), (1, 0, 0), (0, 0, 1), so +x goes to +y.
Matrix3::Matrix3(const Vector3 &p_axis, real_t p_phi) {
	// Rotation matrix from axis and angle (right-handed, counter-clockwise
	// when looking down the axis).
	Vector3 axis_sq(p_axis.x * p_axis.x, p_axis.y * p_axis.y, p_axis.z * p_axis.z);

	real_t cosine = (real_t)Math::cos(p_phi);
	real_t sine = (real_t)Math::sin(p_phi);

	elements[0][0] = axis_sq.x + cosine * (1.0f - axis_sq.x);
	elements[0][1] = p_axis.x * p_axis.y * (1.0f - cosine) - p_axis.z * sine;
	elements[0][2] = p_axis.z * p_axis.x * (1.0f - cosine) + p_axis.y * sine;

	elements[1][0] = p_axis.x * p_axis.y * (1.0f - cosine) + p_axis.z * sine;
	elements[1][1] = axis_sq.y + cosine * (1.0f - axis_sq.y);
	elements[1][2] = p_axis.y * p_axis.z * (1.0f - cosine) - p_axis.x * sine;

	elements[2][0] = p_axis.z * p_axis.x * (1.0f - cosine) - p_axis.y * sine;
	elements[2][1] = p_axis.y * p_axis.z * (1.0f - cosine) + p_axis.x * sine;
	elements[2][2] = axis_sq.z + cosine * (1.0f - axis_sq.z);
}
