/*
 * Composes, inverts and interpolates affine transforms, and carries points, planes and boxes
 * through them. A point maps to basis * p + origin, and the other mappings reduce to that rule or
 * its inverse. Operations named after a plain verb change the object, while their past-participle
 * forms work on a copy, except that rotate() is itself built on rotated(). Rotation and scale act
 * in the parent's frame and so move the origin too, unless the _basis variant is used; translation
 * acts along the local axes.
 */
#include "core/math/transform.h"

#include "core/ustring.h"

void Transform::affine_invert() {
	basis.invert();
	// The basis has to be inverted first: solving q = basis * p + origin for p gives a new origin
	// of inverse basis * -origin.
	origin = basis.xform(-origin);
}

Transform Transform::affine_inverse() const {
	Transform ret = *this;
	ret.affine_invert();
	return ret;
}

void Transform::invert() {
	// A transpose equals the inverse only for orthonormal axes; with scale or shear in the basis,
	// affine_invert() is the one to use.
	basis.transpose();
	origin = basis.xform(-origin);
}

Transform Transform::inverse() const {
	Transform ret = *this;
	ret.invert();
	return ret;
}

void Transform::rotate(const Vector3 &p_axis, real_t p_phi) {
	// applied on top (in the parent's frame), like the other math types
	*this = rotated(p_axis, p_phi);
}

Transform Transform::rotated(const Vector3 &p_axis, real_t p_phi) const {
	// The rotation is the left factor, so it turns the origin around the parent's origin as well:
	// a quarter turn about z takes origin (1, 0, 0) to (0, 1, 0).
	return Transform(Matrix3(p_axis, p_phi), Vector3()) * (*this);
}

void Transform::rotate_basis(const Vector3 &p_axis, real_t p_phi) {
	basis.rotate(p_axis, p_phi);
}

Transform Transform::looking_at(const Vector3 &p_target, const Vector3 &p_up) const {
	Transform t = *this;
	t.set_look_at(origin, p_target, p_up);
	return t;
}

void Transform::set_look_at(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up) {
	// -z looks at the target, y stays as close to p_up as possible
	Vector3 v_x, v_y, v_z;

	v_z = p_eye - p_target;
	v_z.normalize();
	v_y = p_up;

	v_x = v_y.cross(v_z);
	// The test comes before any member is written, so a rejected call leaves the transform as it
	// was, and looking_at() then returns an unchanged copy.
	ERR_FAIL_COND(v_x.length_squared() == 0); // up is parallel to the view direction

	// Crossing again makes y perpendicular to z even when p_up is tilted. With the eye at (0, 0,
	// 5), the target at the origin and up (0, 1, 0), the axes come out as plain x, y and z.
	v_y = v_z.cross(v_x);
	v_x.normalize();
	v_y.normalize();

	basis.set_axis(0, v_x);
	basis.set_axis(1, v_y);
	basis.set_axis(2, v_z);
	origin = p_eye;
}

Transform Transform::interpolate_with(const Transform &p_transform, real_t p_c) const {
	// rotation by slerp, scale and origin linearly
	Vector3 src_scale = basis.get_scale();
	// Scale is taken out before the conversion because a quaternion can hold only a rotation.
	Quat src_rot = basis.orthonormalized();
	Vector3 src_loc = origin;

	Vector3 dst_scale = p_transform.basis.get_scale();
	Quat dst_rot = p_transform.basis.orthonormalized();
	Vector3 dst_loc = p_transform.origin;

	Transform dst;
	// The linear branch of slerp() can return slightly less than unit length, so the result is
	// normalized before it becomes a matrix.
	dst.basis = Matrix3(src_rot.slerp(dst_rot, p_c).normalized());
	// scale the columns (the orthonormal axes) back
	Vector3 s = src_scale.linear_interpolate(dst_scale, p_c);
	// Scaling columns stretches along the local axes; basis.scale() works in the parent's frame
	// and would skew a rotated basis. Column lengths 1 and 3 at p_c = 0.5 give 2.
	dst.basis.set_axis(0, dst.basis.get_axis(0) * s.x);
	dst.basis.set_axis(1, dst.basis.get_axis(1) * s.y);
	dst.basis.set_axis(2, dst.basis.get_axis(2) * s.z);
	dst.origin = src_loc.linear_interpolate(dst_loc, p_c);
	return dst;
}

void Transform::scale(const Vector3 &p_scale) {
	basis.scale(p_scale);
	// Scaling happens in the parent's frame, so the distance to its origin scales too;
	// scale_basis() leaves the position alone.
	origin *= p_scale;
}

Transform Transform::scaled(const Vector3 &p_scale) const {
	Transform t = *this;
	t.scale(p_scale);
	return t;
}

void Transform::scale_basis(const Vector3 &p_scale) {
	basis.scale(p_scale);
}

void Transform::translate(real_t p_tx, real_t p_ty, real_t p_tz) {
	translate(Vector3(p_tx, p_ty, p_tz));
}

void Transform::translate(const Vector3 &p_translation) {
	// The offset passes through the basis, scale included: with an x column of length 2, moving by
	// (1, 0, 0) shifts the origin 2 units.
	origin += basis.xform(p_translation);
}

Transform Transform::translated(const Vector3 &p_translation) const {
	Transform t = *this;
	t.translate(p_translation);
	return t;
}

void Transform::orthonormalize() {
	basis.orthonormalize();
}

Transform Transform::orthonormalized() const {
	Transform _copy = *this;
	_copy.orthonormalize();
	return _copy;
}

bool Transform::operator==(const Transform &p_transform) const {
	return (basis == p_transform.basis && origin == p_transform.origin);
}

bool Transform::operator!=(const Transform &p_transform) const {
	return (basis != p_transform.basis || origin != p_transform.origin);
}

void Transform::operator*=(const Transform &p_transform) {
	// The origin must be updated while the basis still holds its old value; swapping these lines
	// would apply p_transform's basis to its own origin.
	origin = xform(p_transform.origin);
	basis *= p_transform.basis;
}

Transform Transform::operator*(const Transform &p_transform) const {
	Transform t = *this;
	t *= p_transform;
	return t;
}

Vector3 Transform::xform_inv(const Vector3 &p_vector) const {
	// The forward mapping adds the origin last, so it has to come off first.
	return basis.xform_inv(p_vector - origin);
}

Plane Transform::xform(const Plane &p_plane) const {
	Vector3 point = p_plane.normal * p_plane.d;
	Vector3 point_dir = point + p_plane.normal;
	point = xform(point);
	point_dir = xform(point_dir);

	Vector3 normal = point_dir - point;
	normal.normalize();
	// The old d belongs to the other frame, so it is measured again along the new normal: plane z
	// = 2 moved by (0, 0, 3) gives d = 5.
	real_t d = normal.dot(point);
	return Plane(normal, d);
}

Plane Transform::xform_inv(const Plane &p_plane) const {
	Vector3 point = p_plane.normal * p_plane.d;
	Vector3 point_dir = point + p_plane.normal;
	point = xform_inv(point);
	point_dir = xform_inv(point_dir);

	Vector3 normal = point_dir - point;
	normal.normalize();
	real_t d = normal.dot(point);
	return Plane(normal, d);
}

AABB Transform::xform(const AABB &p_aabb) const {
	// the box of the eight transformed corners
	Vector3 x = basis.get_axis(0) * p_aabb.size.x;
	Vector3 y = basis.get_axis(1) * p_aabb.size.y;
	Vector3 z = basis.get_axis(2) * p_aabb.size.z;
	// The origin enters once, through pos; the edge vectors use the basis alone, so adding them
	// yields the remaining corners. A box of size (2, 1, 1) turned a quarter about z ends up with
	// size (1, 2, 1).
	Vector3 pos = xform(p_aabb.pos);

	AABB new_aabb;
	new_aabb.pos = pos;
	new_aabb.expand_to(pos + x);
	new_aabb.expand_to(pos + y);
	new_aabb.expand_to(pos + z);
	new_aabb.expand_to(pos + x + y);
	new_aabb.expand_to(pos + x + z);
	new_aabb.expand_to(pos + y + z);
	new_aabb.expand_to(pos + x + y + z);
	return new_aabb;
}

AABB Transform::xform_inv(const AABB &p_aabb) const {
	Vector3 vertices[8] = {
		Vector3(p_aabb.pos.x + p_aabb.size.x, p_aabb.pos.y + p_aabb.size.y, p_aabb.pos.z + p_aabb.size.z),
		Vector3(p_aabb.pos.x + p_aabb.size.x, p_aabb.pos.y + p_aabb.size.y, p_aabb.pos.z),
		Vector3(p_aabb.pos.x + p_aabb.size.x, p_aabb.pos.y, p_aabb.pos.z + p_aabb.size.z),
		Vector3(p_aabb.pos.x + p_aabb.size.x, p_aabb.pos.y, p_aabb.pos.z),
		Vector3(p_aabb.pos.x, p_aabb.pos.y + p_aabb.size.y, p_aabb.pos.z + p_aabb.size.z),
		Vector3(p_aabb.pos.x, p_aabb.pos.y + p_aabb.size.y, p_aabb.pos.z),
		Vector3(p_aabb.pos.x, p_aabb.pos.y, p_aabb.pos.z + p_aabb.size.z),
		Vector3(p_aabb.pos.x, p_aabb.pos.y, p_aabb.pos.z)
	};

	AABB ret;
	// Starting from a real corner keeps the box from also covering the default position.
	ret.pos = xform_inv(vertices[0]);
	for (int i = 1; i < 8; i++)
		ret.expand_to(xform_inv(vertices[i]));
	return ret;
}

Transform::operator String() const {
	String s;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			// Only the very first element, where i and j are both 0, goes without a separator.
			if (i + j > 0)
				s += ", ";
			s += String::num(basis.elements[i][j]);
		}
	}
	return s + " - " + String::num(origin.x) + ", " + String::num(origin.y) + ", " + String::num(origin.z);
}
