/*
 * Gives a node a local transform, a global one derived from its Spatial ancestors, and a
 * visibility that its ancestors can override. The local transform is the source: rotation and
 * scale are split from its basis on demand, and the global transform is cached until a change
 * marks it stale. Changes travel down through Spatial children, while reads climb through Spatial
 * parents. Entering the tree looks up the viewport's world and announces it to the subclasses;
 * leaving announces the exit before letting go of it.
 */
#include "scene/3d/spatial.h"

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "scene/3d/finite_3d.h"
#include "scene/main/viewport.h"

// A basis whose determinant is this close to zero cannot be inverted
// safely (to_local, the parent of other transforms).
static const real_t SINGULAR_DETERMINANT = 1e-12;

// The determinant is the product of the scales, so a uniform scale of 0.001 (1e-9) passes and one
// of 0.00001 (1e-15) does not. Taking the absolute value lets mirrored bases through.
static bool _invertible(const Matrix3 &p_basis) {
	return Math::abs(p_basis.determinant()) > SINGULAR_DETERMINANT;
}

// Null when the parent is not a Spatial. Such a parent cuts the chain: the node then inherits
// neither transform nor visibility from any Spatial further up.
Spatial *Spatial::get_parent_spatial() const {
	return Object::cast_to<Spatial>(get_parent());
}

// --- Local transform ------------------------------------------------------

void Spatial::_decompose() const {
	if (decomposed)
		return;
	const Matrix3 &b = local.basis;
	Vector3 s = b.get_scale();
	// A mirrored basis keeps a proper rotation with a negated scale.
	if (b.determinant() < 0)
		s = -s;
	// Dividing each axis by its scale leaves the pure rotation that the Euler angles are read
	// from. A basis with diagonal (-2, 1, 1) gives scale (-2, -1, -1) and a half turn about x,
	// which multiply back to the same basis. The zero test below avoids a division by zero.
	Matrix3 r = b;
	for (int i = 0; i < 3; i++) {
		real_t k = s[i];
		r.set_axis(i, k != 0 ? r.get_axis(i) / k : Vector3());
	}
	rotation = r.get_euler();
	_scale = s;
	decomposed = true;
}

// Rebuilds the basis from `rotation` and `_scale`, so both must be up to date before the call. Any
// shear the old basis had is lost.
void Spatial::_compose() {
	Matrix3 b;
	b.set_euler(rotation);
	for (int i = 0; i < 3; i++)
		b.set_axis(i, b.get_axis(i) * _scale[i]);
	local.basis = b;
	// The stored parts remain the truth and are not split from the basis again, so a rotation set
	// to 270 degrees reads back as 270 and not as an equivalent angle.
	decomposed = true;
	_propagate_transform_changed();
}

void Spatial::set_transform(const Transform &p_transform) {
	ERR_EXPLAIN("A Spatial's transform must be finite.");
	ERR_FAIL_COND(!vx_finite(p_transform));
	ERR_EXPLAIN("A Spatial's transform must be invertible (no zero scale).");
	ERR_FAIL_COND(!_invertible(p_transform.basis));
	local = p_transform;
	// Rotation and scale now belong to the old basis; the next read or partial change splits them
	// anew.
	decomposed = false;
	_propagate_transform_changed();
}

void Spatial::set_translation(const Vector3 &p_translation) {
	ERR_EXPLAIN("A Spatial's translation must be finite.");
	ERR_FAIL_COND(!vx_finite(p_translation));
	// The origin plays no part in rotation or scale, so `decomposed` stays as it is.
	local.origin = p_translation;
	_propagate_transform_changed();
}

void Spatial::set_rotation(const Vector3 &p_radians) {
	ERR_EXPLAIN("A Spatial's rotation must be finite.");
	ERR_FAIL_COND(!vx_finite(p_radians));
	// Brings `_scale` up to date first; otherwise _compose would write a stale scale into the
	// basis after a set_transform.
	_decompose();
	rotation = p_radians;
	_compose();
}

Vector3 Spatial::get_rotation() const {
	_decompose();
	return rotation;
}

void Spatial::set_rotation_deg(const Vector3 &p_degrees) {
	set_rotation(Vector3(Math::deg2rad(p_degrees.x), Math::deg2rad(p_degrees.y), Math::deg2rad(p_degrees.z)));
}

Vector3 Spatial::get_rotation_deg() const {
	Vector3 r = get_rotation();
	return Vector3(Math::rad2deg(r.x), Math::rad2deg(r.y), Math::rad2deg(r.z));
}

void Spatial::set_scale(const Vector3 &p_scale) {
	ERR_EXPLAIN("A Spatial's scale must be finite.");
	ERR_FAIL_COND(!vx_finite(p_scale));
	_decompose();
	_scale = p_scale;
	// A zero scale cannot be inverted (to_local, the children): keep it tiny.
	for (int i = 0; i < 3; i++) {
		if (_scale[i] == 0)
			_scale[i] = CMP_EPSILON;
	}
	_compose();
}

Vector3 Spatial::get_scale() const {
	_decompose();
	return _scale;
}

// --- Global transform -----------------------------------------------------

void Spatial::_propagate_transform_changed() {
	// A subtree that is already stale was told before and has not been
	// read since; when nothing asks for the notification it can stop here.
	global_invalid = true;
	// The global transform is marked stale before this, so a handler that reads it gets the new
	// value.
	if (is_inside_tree() && notify_transform)
		notification(NOTIFICATION_TRANSFORM_CHANGED);
	for (int i = 0; i < get_child_count(); i++) {
		Spatial *c = Object::cast_to<Spatial>(get_child(i));
		if (c)
			c->_propagate_transform_changed();
	}
}

// Computes on demand, climbing until it meets an ancestor whose cache is still valid. With an
// unrotated, unscaled parent at (10, 0, 0), a local origin of (1, 0, 0) gives (11, 0, 0). The
// cache holds only because each change to a local transform goes through
// _propagate_transform_changed.
Transform Spatial::get_global_transform() const {
	if (global_invalid) {
		const Spatial *p = get_parent_spatial();
		global = p ? p->get_global_transform() * local : local;
		global_invalid = false;
	}
	return global;
}

void Spatial::set_global_transform(const Transform &p_transform) {
	ERR_EXPLAIN("A Spatial's transform must be finite.");
	ERR_FAIL_COND(!vx_finite(p_transform));
	const Spatial *p = get_parent_spatial();
	// Undoes the parent's transform to find the local one: under a plain parent at (10, 0, 0), a
	// global origin of (12, 0, 0) is stored as (2, 0, 0). The affine inverse is needed because
	// parents may be scaled. set_transform still refuses a result that cannot be inverted.
	set_transform(p ? p->get_global_transform().affine_inverse() * p_transform : p_transform);
}

void Spatial::rotate(const Vector3 &p_axis, float p_radians) {
	ERR_EXPLAIN("A rotation needs a finite, non-zero axis and a finite angle.");
	ERR_FAIL_COND(!vx_finite(p_axis) || !vx_finite(p_radians) || p_axis.length() == 0);
	Transform t = local;
	// Only the basis turns, so the node rotates in place. The axis is normalized because an
	// axis-angle rotation needs a unit axis.
	t.basis.rotate(p_axis.normalized(), p_radians);
	set_transform(t);
}

void Spatial::rotate_x(float p_radians) {
	rotate(Vector3(1, 0, 0), p_radians);
}

void Spatial::rotate_y(float p_radians) {
	rotate(Vector3(0, 1, 0), p_radians);
}

void Spatial::rotate_z(float p_radians) {
	rotate(Vector3(0, 0, 1), p_radians);
}

void Spatial::translate(const Vector3 &p_offset) {
	ERR_EXPLAIN("A Spatial's translation must be finite.");
	ERR_FAIL_COND(!vx_finite(p_offset));
	// The offset is along the node's own axes and includes its scale: at scale 2 without rotation,
	// (1, 0, 0) moves the node 2 units in its parent's space.
	set_translation(local.origin + local.basis.xform(p_offset));
}

void Spatial::global_translate(const Vector3 &p_offset) {
	ERR_EXPLAIN("A Spatial's translation must be finite.");
	ERR_FAIL_COND(!vx_finite(p_offset));
	Transform g = get_global_transform();
	g.origin += p_offset;
	set_global_transform(g);
}

void Spatial::look_at(const Vector3 &p_target, const Vector3 &p_up) {
	ERR_EXPLAIN("look_at needs a finite target and up.");
	ERR_FAIL_COND(!vx_finite(p_target) || !vx_finite(p_up));
	Transform g = get_global_transform();
	Vector3 eye = g.origin;
	ERR_EXPLAIN("look_at: the target is at the node's position.");
	ERR_FAIL_COND((p_target - eye).length() < CMP_EPSILON);
	Vector3 dir = (p_target - eye).normalized();
	ERR_EXPLAIN("look_at: the up vector is zero or along the view direction.");
	// With `up` parallel to the view direction the cross product vanishes, and there is no
	// sideways axis to build a basis from.
	ERR_FAIL_COND(p_up.cross(dir).length() < CMP_EPSILON);
	// The look-at basis is a pure rotation, so the global scale is saved here and multiplied back
	// into the axes below; without that, look_at would reset the node's size.
	Vector3 s = g.basis.get_scale();
	Transform t;
	t.set_look_at(eye, p_target, p_up);
	for (int i = 0; i < 3; i++)
		t.basis.set_axis(i, t.basis.get_axis(i) * s[i]);
	set_global_transform(t);
}

Vector3 Spatial::to_local(const Vector3 &p_global) const {
	return get_global_transform().affine_inverse().xform(p_global);
}

Vector3 Spatial::to_global(const Vector3 &p_local) const {
	return get_global_transform().xform(p_local);
}

// --- Visibility -----------------------------------------------------------

bool Spatial::is_visible_in_tree() const {
	if (!is_inside_tree())
		return false;
	for (const Spatial *s = this; s; s = s->get_parent_spatial()) {
		if (!s->visible)
			return false;
	}
	return true;
}

void Spatial::_propagate_visibility_changed() {
	notification(NOTIFICATION_VISIBILITY_CHANGED);
	emit_signal("visibility_changed");
	for (int i = 0; i < get_child_count(); i++) {
		Spatial *c = Object::cast_to<Spatial>(get_child(i));
		// A hidden child did not show before and does not now, so it and its subtree are not told.
		if (c && c->visible)
			c->_propagate_visibility_changed();
	}
}

void Spatial::set_visible(bool p_visible) {
	if (visible == p_visible)
		return;
	// Stored before anything is announced, so that handlers calling is_visible_in_tree see the new
	// state.
	visible = p_visible;
	if (!is_inside_tree())
		return;
	Spatial *p = get_parent_spatial();
	if (p && !p->is_visible_in_tree())
		return; // nothing shows either way
	_propagate_visibility_changed();
}

// --- Tree -----------------------------------------------------------------

void Spatial::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The node may have a new parent, so a global transform cached outside the tree cannot
			// be kept.
			global_invalid = true;
			Viewport *vp = get_viewport();
			// The world is set before NOTIFICATION_ENTER_WORLD so that handlers can use it.
			// Without a viewport it is a null reference, and the notification is sent all the
			// same.
			world = vp ? vp->find_world() : Ref<World>();
			inside_world = true;
			notification(NOTIFICATION_ENTER_WORLD);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (inside_world) {
				// Sent while the world is still held, so that subclasses can undo what they set up
				// in it; the reference is dropped only afterwards.
				notification(NOTIFICATION_EXIT_WORLD, true);
				inside_world = false;
			}
			world = Ref<World>();
			global_invalid = true;
		} break;
	}
}

void Spatial::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_transform", "local"), &Spatial::set_transform);
	ObjectTypeDB::bind_method(_MD("get_transform"), &Spatial::get_transform);
	ObjectTypeDB::bind_method(_MD("set_translation", "translation"), &Spatial::set_translation);
	ObjectTypeDB::bind_method(_MD("get_translation"), &Spatial::get_translation);
	ObjectTypeDB::bind_method(_MD("set_rotation", "radians"), &Spatial::set_rotation);
	ObjectTypeDB::bind_method(_MD("get_rotation"), &Spatial::get_rotation);
	ObjectTypeDB::bind_method(_MD("set_rotation_deg", "degrees"), &Spatial::set_rotation_deg);
	ObjectTypeDB::bind_method(_MD("get_rotation_deg"), &Spatial::get_rotation_deg);
	ObjectTypeDB::bind_method(_MD("set_scale", "scale"), &Spatial::set_scale);
	ObjectTypeDB::bind_method(_MD("get_scale"), &Spatial::get_scale);
	ObjectTypeDB::bind_method(_MD("set_global_transform", "global"), &Spatial::set_global_transform);
	ObjectTypeDB::bind_method(_MD("get_global_transform"), &Spatial::get_global_transform);
	ObjectTypeDB::bind_method(_MD("get_parent_spatial"), &Spatial::get_parent_spatial);
	ObjectTypeDB::bind_method(_MD("rotate", "normal", "radians"), &Spatial::rotate);
	ObjectTypeDB::bind_method(_MD("rotate_x", "radians"), &Spatial::rotate_x);
	ObjectTypeDB::bind_method(_MD("rotate_y", "radians"), &Spatial::rotate_y);
	ObjectTypeDB::bind_method(_MD("rotate_z", "radians"), &Spatial::rotate_z);
	ObjectTypeDB::bind_method(_MD("translate", "offset"), &Spatial::translate);
	ObjectTypeDB::bind_method(_MD("global_translate", "offset"), &Spatial::global_translate);
	ObjectTypeDB::bind_method(_MD("look_at", "target", "up"), &Spatial::look_at);
	ObjectTypeDB::bind_method(_MD("to_local", "global_point"), &Spatial::to_local);
	ObjectTypeDB::bind_method(_MD("to_global", "local_point"), &Spatial::to_global);
	ObjectTypeDB::bind_method(_MD("set_visible", "visible"), &Spatial::set_visible);
	ObjectTypeDB::bind_method(_MD("is_visible"), &Spatial::is_visible);
	ObjectTypeDB::bind_method(_MD("is_visible_in_tree"), &Spatial::is_visible_in_tree);
	ObjectTypeDB::bind_method(_MD("show"), &Spatial::show);
	ObjectTypeDB::bind_method(_MD("hide"), &Spatial::hide);
	ObjectTypeDB::bind_method(_MD("set_notify_transform", "enable"), &Spatial::set_notify_transform);
	ObjectTypeDB::bind_method(_MD("is_transform_notification_enabled"), &Spatial::is_transform_notification_enabled);
	ObjectTypeDB::bind_method(_MD("get_world:World"), &Spatial::get_world);

	// The transform is what scenes store; its parts are for the editor
	// and for scripts.
	ADD_PROPERTY(PropertyInfo(Variant::TRANSFORM, "transform"), "set_transform", "get_transform");
	// With usage 0 this property can be reached by name but is neither stored nor shown in the
	// editor, since it follows from the local transform and the parents.
	ADD_PROPERTY(PropertyInfo(Variant::TRANSFORM, "global_transform", PROPERTY_HINT_NONE, "", 0), "set_global_transform", "get_global_transform");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR3, "translation", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_translation", "get_translation");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR3, "rotation", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_rotation", "get_rotation");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR3, "rotation_deg", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_rotation_deg", "get_rotation_deg");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR3, "scale", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_scale", "get_scale");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "visible"), "set_visible", "is_visible");

	ADD_SIGNAL(MethodInfo("visibility_changed"));

	BIND_CONSTANT(NOTIFICATION_TRANSFORM_CHANGED);
	BIND_CONSTANT(NOTIFICATION_ENTER_WORLD);
	BIND_CONSTANT(NOTIFICATION_EXIT_WORLD);
	BIND_CONSTANT(NOTIFICATION_VISIBILITY_CHANGED);
}
