#ifndef VX_SPATIAL_H
#define VX_SPATIAL_H

#include "core/math/transform.h"
#include "scene/main/node.h"
#include "scene/resources/world.h"

// The base of every node placed in 3D. Its `transform` is relative to the
// parent Spatial (the world when the parent is not one); it is also seen
// as a translation, a rotation (Euler angles in radians, applied X, then
// Y, then Z: the basis is X * Y * Z) and a scale applied before the
// rotation. A mirrored transform set as a whole is seen with its whole
// scale negated.
//
// While in the tree a Spatial is in the World of its viewport: it gets
// NOTIFICATION_ENTER_WORLD after entering the tree and
// NOTIFICATION_EXIT_WORLD before leaving it. A change of its global
// transform (its own or a parent's) sends NOTIFICATION_TRANSFORM_CHANGED
// right away to the nodes that ask for it (set_notify_transform; every
// VisualInstance and Camera does). Hiding or showing a node that is inside
// the tree sends NOTIFICATION_VISIBILITY_CHANGED and "visibility_changed"
// to it and to the visible Spatials under it.
//
// Transforms with a non-finite value or a basis that cannot be inverted
// (a zero scale) are refused with an error; a zero scale component given
// to set_scale is made tiny instead (1e-5), so the node stays invertible.
class Spatial : public Node {
	OBJ_TYPE(Spatial, Node);

public:
	enum {
		NOTIFICATION_TRANSFORM_CHANGED = 29,
		NOTIFICATION_ENTER_WORLD = 41,
		NOTIFICATION_EXIT_WORLD = 42,
		NOTIFICATION_VISIBILITY_CHANGED = 43,
	};

private:
	Transform local;
	// The Euler rotation and the scale local was built from (recomputed
	// from local when it was set as a whole).
	mutable Vector3 rotation;
	mutable Vector3 _scale = Vector3(1, 1, 1);
	mutable bool decomposed = true;
	mutable Transform global;
	mutable bool global_invalid = true;

	bool visible = true;
	bool notify_transform = false;
	bool inside_world = false;
	Ref<World> world;

	void _decompose() const;
	void _compose();
	void _propagate_transform_changed();
	void _propagate_visibility_changed();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// The parent Spatial (null when the parent is not one).
	Spatial *get_parent_spatial() const;

	void set_transform(const Transform &p_transform);
	Transform get_transform() const { return local; }
	void set_translation(const Vector3 &p_translation);
	Vector3 get_translation() const { return local.origin; }
	void set_rotation(const Vector3 &p_radians);
	Vector3 get_rotation() const;
	void set_rotation_deg(const Vector3 &p_degrees);
	Vector3 get_rotation_deg() const;
	void set_scale(const Vector3 &p_scale);
	Vector3 get_scale() const;

	void set_global_transform(const Transform &p_transform);
	Transform get_global_transform() const;

	// Turns the node about an axis of its parent's space.
	void rotate(const Vector3 &p_axis, float p_radians);
	void rotate_x(float p_radians);
	void rotate_y(float p_radians);
	void rotate_z(float p_radians);
	// Moves the node along its own (rotated and scaled) axes.
	void translate(const Vector3 &p_offset);
	void global_translate(const Vector3 &p_offset);
	// Turns the node (keeping its position and scale) so that its -z axis
	// points at a global target, with its y axis towards p_up. A target at
	// the node's position, or an up along the view, is refused.
	void look_at(const Vector3 &p_target, const Vector3 &p_up);
	Vector3 to_local(const Vector3 &p_global) const;
	Vector3 to_global(const Vector3 &p_local) const;

	void set_visible(bool p_visible);
	bool is_visible() const { return visible; }
	void show() { set_visible(true); }
	void hide() { set_visible(false); }
	// Visible, with every parent Spatial visible, inside the tree.
	bool is_visible_in_tree() const;

	void set_notify_transform(bool p_enable) { notify_transform = p_enable; }
	bool is_transform_notification_enabled() const { return notify_transform; }

	// The World this node is in (null outside the tree).
	Ref<World> get_world() const { return world; }

	Spatial() {}
};

#endif
