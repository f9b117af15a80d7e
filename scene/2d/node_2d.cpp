/*
 * Keeps a 2D node's position, rotation and scale beside the matrix made from them, and passes that
 * matrix to the visual server. Setters of single parts rebuild the matrix through
 * _update_transform, while set_transform goes the other way and reads the parts out of a given
 * matrix. The global setters convert their argument with the parent item's global transform and
 * then call the local ones. A new method that changes a part should go through these setters, or
 * the matrix and the server keep the old value.
 */
#include "scene/2d/node_2d.h"

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "servers/visual_server.h"

void Node2D::_update_transform() {
	_mat.set_rotation_and_scale(angle, _scale);
	_mat.set_origin(pos);
	if (VisualServer::get_singleton())
		VisualServer::get_singleton()->canvas_item_set_transform(get_canvas_item(), _mat);
	// Comes last, so that code reacting to the notification already reads the new matrix from
	// get_transform.
	_notify_transform();
}

void Node2D::set_position(const Point2 &p_pos) {
	pos = p_pos;
	_update_transform();
}

void Node2D::set_rotation(float p_radians) {
	// The angle is kept as given, without wrapping, so full turns survive in get_rotation until
	// set_transform reads the angle back from a matrix.
	angle = p_radians;
	_update_transform();
}

void Node2D::set_rotation_deg(float p_degrees) {
	set_rotation(Math::deg2rad(p_degrees));
}

float Node2D::get_rotation_deg() const {
	return Math::rad2deg(angle);
}

void Node2D::set_scale(const Size2 &p_scale) {
	// Just an exact zero is replaced below, axis by axis; negative values pass unchanged and
	// mirror the axis. After set_scale((0, 2)), get_scale returns (CMP_EPSILON, 2).
	_scale = p_scale;
	// A zero scale cannot be inverted (to_local, input): keep it tiny.
	if (_scale.x == 0)
		_scale.x = CMP_EPSILON;
	if (_scale.y == 0)
		_scale.y = CMP_EPSILON;
	_update_transform();
}

void Node2D::rotate(float p_radians) {
	set_rotation(angle + p_radians);
}

// The amount is in the parent's coordinates: the node's own rotation and scale do not affect it,
// unlike in move_local_x and move_local_y.
void Node2D::translate(const Vector2 &p_amount) {
	set_position(pos + p_amount);
}

void Node2D::move_local_x(float p_delta, bool p_scaled) {
	// The first matrix column is the node's x axis in the parent's coordinates, and its length is
	// the x scale. With a scale of 2 and a delta of 10, the node moves 10 units when normalised
	// and 20 when p_scaled is true.
	Vector2 m = _mat[0];
	if (!p_scaled)
		m = m.normalized();
	set_position(pos + m * p_delta);
}

void Node2D::move_local_y(float p_delta, bool p_scaled) {
	Vector2 m = _mat[1];
	if (!p_scaled)
		m = m.normalized();
	set_position(pos + m * p_delta);
}

void Node2D::global_translate(const Vector2 &p_amount) {
	// Going through the global position makes the amount count in canvas coordinates, whatever the
	// parent's rotation and scale.
	set_global_position(get_global_position() + p_amount);
}

void Node2D::scale(const Size2 &p_amount) {
	// Multiplies the present scale: (2, 2) by (0.5, 1) gives (1, 2).
	set_scale(Size2(_scale.x * p_amount.x, _scale.y * p_amount.y));
}

Point2 Node2D::get_global_position() const {
	return get_global_transform().get_origin();
}

void Node2D::set_global_position(const Point2 &p_pos) {
	CanvasItem *pi = get_parent_item();
	// Under a parent whose global origin is (100, 0) and scale 2, the global point (120, 0)
	// becomes the local position (10, 0). Without a parent item, local and global are the same.
	if (pi)
		set_position(pi->get_global_transform().affine_inverse().xform(p_pos));
	else
		set_position(p_pos);
}

float Node2D::get_global_rotation() const {
	return get_global_transform().get_rotation();
}

void Node2D::set_global_rotation(float p_radians) {
	CanvasItem *pi = get_parent_item();
	// The parent's turn is taken off first: for 90 degrees under a parent turned by 30, the node
	// itself gets 60.
	set_rotation(pi ? p_radians - pi->get_global_transform().get_rotation() : p_radians);
}

Size2 Node2D::get_global_scale() const {
	return get_global_transform().get_scale();
}

void Node2D::set_global_scale(const Size2 &p_scale) {
	CanvasItem *pi = get_parent_item();
	if (pi) {
		Size2 ps = pi->get_global_transform().get_scale();
		// A global scale of 1 under a parent scaled by 2 needs a local scale of 0.5.
		set_scale(Size2(p_scale.x / ps.x, p_scale.y / ps.y));
	} else {
		set_scale(p_scale);
	}
}

void Node2D::set_global_transform(const Matrix32 &p_transform) {
	CanvasItem *pi = get_parent_item();
	// A global transform is the parent's times the local one, so the parent's inverse must stand
	// on the left; matrix products cannot be swapped.
	set_transform(pi ? pi->get_global_transform().affine_inverse() * p_transform : p_transform);
}

void Node2D::set_transform(const Matrix32 &p_transform) {
	// The matrix is kept exactly as given and not rebuilt through _update_transform. Skew has no
	// field of its own, so it lasts only until another setter rebuilds the matrix from angle,
	// scale and position.
	_mat = p_transform;
	angle = _mat.get_rotation();
	_scale = _mat.get_scale();
	pos = _mat.get_origin();
	if (VisualServer::get_singleton())
		VisualServer::get_singleton()->canvas_item_set_transform(get_canvas_item(), _mat);
	_notify_transform();
}

float Node2D::get_angle_to(const Point2 &p_point) const {
	Vector2 d = p_point - get_global_position();
	if (d == Vector2())
		return 0;
	// The rotation whose x axis, (cos, -sin), points along d.
	float target = Math::atan2(-d.y, d.x);
	// Wraps the difference into -pi to pi, so the node takes the shorter way round. For a target
	// of 170 degrees and a rotation of -170, the difference 340 becomes -20.
	float a = (float)Math::fposmod(target - get_global_rotation() + Math_PI, Math_PI * 2.0) - (float)Math_PI;
	return a;
}

void Node2D::look_at(const Point2 &p_point) {
	rotate(get_angle_to(p_point));
}

Point2 Node2D::to_local(const Point2 &p_global) const {
	return get_global_transform().affine_inverse().xform(p_global);
}

Point2 Node2D::to_global(const Point2 &p_local) const {
	return get_global_transform().xform(p_local);
}

Matrix32 Node2D::get_relative_transform_to_parent(const Node *p_parent) const {
	if (p_parent == this)
		return Matrix32();
	const Node2D *parent_2d = Object::cast_to<Node2D>(get_parent());
	ERR_FAIL_COND_V(!parent_2d, Matrix32());
	if (p_parent == parent_2d)
		return get_transform();
	// Climbs one parent at a time, multiplying on the left, until p_parent is reached. The parents
	// on the way, p_parent included, must be Node2D; another kind of parent triggers the error
	// above.
	return parent_2d->get_relative_transform_to_parent(p_parent) * get_transform();
}

void Node2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_position", "position"), &Node2D::set_position);
	ObjectTypeDB::bind_method(_MD("get_position"), &Node2D::get_position);
	ObjectTypeDB::bind_method(_MD("set_rotation", "radians"), &Node2D::set_rotation);
	ObjectTypeDB::bind_method(_MD("get_rotation"), &Node2D::get_rotation);
	ObjectTypeDB::bind_method(_MD("set_rotation_deg", "degrees"), &Node2D::set_rotation_deg);
	ObjectTypeDB::bind_method(_MD("get_rotation_deg"), &Node2D::get_rotation_deg);
	ObjectTypeDB::bind_method(_MD("set_scale", "scale"), &Node2D::set_scale);
	ObjectTypeDB::bind_method(_MD("get_scale"), &Node2D::get_scale);
	ObjectTypeDB::bind_method(_MD("rotate", "radians"), &Node2D::rotate);
	ObjectTypeDB::bind_method(_MD("translate", "offset"), &Node2D::translate);
	// The default for scaled must agree with the one in the class declaration.
	ObjectTypeDB::bind_method(_MD("move_local_x", "delta", "scaled"), &Node2D::move_local_x, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("move_local_y", "delta", "scaled"), &Node2D::move_local_y, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("global_translate", "offset"), &Node2D::global_translate);
	ObjectTypeDB::bind_method(_MD("scale", "ratio"), &Node2D::scale);
	ObjectTypeDB::bind_method(_MD("set_global_position", "position"), &Node2D::set_global_position);
	ObjectTypeDB::bind_method(_MD("get_global_position"), &Node2D::get_global_position);
	ObjectTypeDB::bind_method(_MD("set_global_rotation", "radians"), &Node2D::set_global_rotation);
	ObjectTypeDB::bind_method(_MD("get_global_rotation"), &Node2D::get_global_rotation);
	ObjectTypeDB::bind_method(_MD("set_global_scale", "scale"), &Node2D::set_global_scale);
	ObjectTypeDB::bind_method(_MD("get_global_scale"), &Node2D::get_global_scale);
	ObjectTypeDB::bind_method(_MD("set_global_transform", "xform"), &Node2D::set_global_transform);
	ObjectTypeDB::bind_method(_MD("set_transform", "xform"), &Node2D::set_transform);
	ObjectTypeDB::bind_method(_MD("get_transform"), &Node2D::get_transform);
	ObjectTypeDB::bind_method(_MD("look_at", "point"), &Node2D::look_at);
	ObjectTypeDB::bind_method(_MD("get_angle_to", "point"), &Node2D::get_angle_to);
	ObjectTypeDB::bind_method(_MD("to_local", "global_point"), &Node2D::to_local);
	ObjectTypeDB::bind_method(_MD("to_global", "local_point"), &Node2D::to_global);
	ObjectTypeDB::bind_method(_MD("get_relative_transform_to_parent", "parent"), &Node2D::get_relative_transform_to_parent);

	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "position"), "set_position", "get_position");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "rotation", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT), "set_rotation", "get_rotation");
	// Degrees and transform are offered in the editor only; position, rotation and scale are what
	// gets saved, so the same state is not stored twice.
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "rotation_deg", PROPERTY_HINT_RANGE, "-1440,1440,0.1", PROPERTY_USAGE_EDITOR), "set_rotation_deg", "get_rotation_deg");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "scale"), "set_scale", "get_scale");
	ADD_PROPERTY(PropertyInfo(Variant::MATRIX32, "transform", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_transform", "get_transform");
}
