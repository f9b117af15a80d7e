/*
 * Casts a ray through the 2D physics space and keeps the outcome for later questions. Entering the
 * tree or enabling the node turns on physics processing, each physics step then runs
 * force_raycast_update(), and that fills the hit fields. The getters only read those fields, so
 * they describe the last cast and not the present state of the world. The collided flag guards the
 * other hit fields, which may hold old values while it is false. A set of excluded RIDs, with the
 * parent's among them while in the tree, goes into each cast.
 */
#include "scene/2d/ray_cast_2d.h"

#include "core/object_type_db.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/physics_2d_server.h"

// Needs both conditions, and is called when either changes to true, so a ray enabled before it
// enters the tree starts working on entry.
void RayCast2D::_update_fixed_process() {
	set_fixed_process(enabled && is_inside_tree());
}

void RayCast2D::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	_update_fixed_process();
	// Processing has stopped, so no later cast would replace the old hit; without this the getters
	// would go on reporting it.
	if (!enabled)
		collided = false;
}

void RayCast2D::set_cast_to(const Vector2 &p_point) {
	cast_to = p_point;
	// Redraws the debug line only. The stored hit still belongs to the old target until the next
	// cast.
	update();
}

void RayCast2D::set_layer_mask(uint32_t p_mask) {
	layer_mask = p_mask;
}

void RayCast2D::set_type_mask(uint32_t p_mask) {
	type_mask = p_mask;
}

Object *RayCast2D::get_collider() const {
	// Id 0 stands for no object, so it is ruled out before the lookup.
	if (!collided || against == 0)
		return nullptr;
	return ObjectDB::get_instance(against);
}

int RayCast2D::get_collider_shape() const {
	// -1 marks no hit, since 0 is a valid shape index.
	return collided ? against_shape : -1;
}

Vector2 RayCast2D::get_collision_point() const {
	// With no hit this is the far end of the ray. Both answers are in global coordinates: an
	// unrotated, unscaled node at (100, 20) with cast_to (0, 50) gives (100, 70).
	return collided ? collision_point : get_global_transform().xform(cast_to);
}

Vector2 RayCast2D::get_collision_normal() const {
	return collided ? collision_normal : Vector2();
}

void RayCast2D::force_raycast_update() {
	// Cleared before the checks, so each early return below leaves the ray reporting no hit. The
	// enabled flag is not consulted: a disabled ray can be cast by hand.
	collided = false;
	ERR_FAIL_COND(!is_inside_tree());
	Ref<World2D> world = get_viewport() ? get_viewport()->find_world_2d() : Ref<World2D>();
	if (world.is_null())
		return;
	Physics2DDirectSpaceState *dss = world->get_direct_space_state();
	ERR_FAIL_COND(!dss);

	// Both ends are given in global space. The transform also rotates and scales cast_to, so
	// scaling the node changes the ray's length.
	Matrix32 gt = get_global_transform();
	Vector2 to = cast_to;
	// A ray of zero length has no direction, so a very short one pointing down the local y axis is
	// used. Only the local copy changes; cast_to stays zero.
	if (to == Vector2())
		to = Vector2(0, 0.01);

	Physics2DDirectSpaceState::RayResult rr;
	if (dss->intersect_ray(gt.get_origin(), gt.xform(to), rr, exclude, layer_mask, type_mask)) {
		collided = true;
		against = rr.collider_id;
		collision_point = rr.position;
		collision_normal = rr.normal;
		against_shape = rr.shape;
	} else {
		// The point, normal and shape keep their previous values after a miss; the getters hide
		// them because collided is false.
		against = 0;
	}
}

void RayCast2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			_update_fixed_process();
			// The body the ray starts in is not hit.
			if (CollisionObject2D *co = Object::cast_to<CollisionObject2D>(get_parent()))
				exclude.insert(co->get_rid());
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Switched off directly, so the result does not depend on what is_inside_tree()
			// answers during this notification.
			set_fixed_process(false);
			if (CollisionObject2D *co = Object::cast_to<CollisionObject2D>(get_parent()))
				exclude.erase(co->get_rid());
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			if (enabled)
				force_raycast_update();
		} break;
		case NOTIFICATION_DRAW: {
			// Drawn only while the tree's collision debugging is on. The line is in local
			// coordinates, from the node's origin to cast_to, and grey when the ray is disabled.
			if (!get_tree() || !get_tree()->is_debugging_collisions_hint())
				break;
			Color c = enabled ? Color(1.0, 0.8, 0.6) : Color(0.5, 0.5, 0.5);
			draw_line(Vector2(), cast_to, c, 2);
		} break;
	}
}

void RayCast2D::add_exception_rid(const RID &p_rid) {
	// The exclusions form a set, so adding the same RID twice has no further effect and one
	// removal undoes both.
	exclude.insert(p_rid);
}

void RayCast2D::add_exception(const Object *p_object) {
	ERR_FAIL_NULL(p_object);
	const CollisionObject2D *co = Object::cast_to<CollisionObject2D>(p_object);
	// Only collision objects have a RID to exclude; for null or another kind of object an error is
	// reported and the set is unchanged.
	ERR_FAIL_COND(!co);
	add_exception_rid(co->get_rid());
}

void RayCast2D::remove_exception_rid(const RID &p_rid) {
	exclude.erase(p_rid);
}

// Removing the parent lets the ray hit it, until clear_exceptions() or the next entry into the
// tree puts it back.
void RayCast2D::remove_exception(const Object *p_object) {
	ERR_FAIL_NULL(p_object);
	const CollisionObject2D *co = Object::cast_to<CollisionObject2D>(p_object);
	ERR_FAIL_COND(!co);
	remove_exception_rid(co->get_rid());
}

void RayCast2D::clear_exceptions() {
	exclude.clear();
	// The parent's exclusion comes from entering the tree, not from the caller, so it is restored
	// here. Outside the tree, the next entry adds it.
	if (is_inside_tree())
		if (CollisionObject2D *co = Object::cast_to<CollisionObject2D>(get_parent()))
			exclude.insert(co->get_rid());
}

void RayCast2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_enabled", "enabled"), &RayCast2D::set_enabled);
	ObjectTypeDB::bind_method(_MD("is_enabled"), &RayCast2D::is_enabled);
	ObjectTypeDB::bind_method(_MD("set_cast_to", "local_point"), &RayCast2D::set_cast_to);
	ObjectTypeDB::bind_method(_MD("get_cast_to"), &RayCast2D::get_cast_to);
	ObjectTypeDB::bind_method(_MD("is_colliding"), &RayCast2D::is_colliding);
	ObjectTypeDB::bind_method(_MD("force_raycast_update"), &RayCast2D::force_raycast_update);
	ObjectTypeDB::bind_method(_MD("get_collider"), &RayCast2D::get_collider);
	ObjectTypeDB::bind_method(_MD("get_collider_shape"), &RayCast2D::get_collider_shape);
	ObjectTypeDB::bind_method(_MD("get_collision_point"), &RayCast2D::get_collision_point);
	ObjectTypeDB::bind_method(_MD("get_collision_normal"), &RayCast2D::get_collision_normal);
	ObjectTypeDB::bind_method(_MD("add_exception_rid", "rid"), &RayCast2D::add_exception_rid);
	ObjectTypeDB::bind_method(_MD("add_exception", "node"), &RayCast2D::add_exception);
	ObjectTypeDB::bind_method(_MD("remove_exception_rid", "rid"), &RayCast2D::remove_exception_rid);
	ObjectTypeDB::bind_method(_MD("remove_exception", "node"), &RayCast2D::remove_exception);
	ObjectTypeDB::bind_method(_MD("clear_exceptions"), &RayCast2D::clear_exceptions);
	ObjectTypeDB::bind_method(_MD("set_layer_mask", "mask"), &RayCast2D::set_layer_mask);
	ObjectTypeDB::bind_method(_MD("get_layer_mask"), &RayCast2D::get_layer_mask);
	ObjectTypeDB::bind_method(_MD("set_type_mask", "mask"), &RayCast2D::set_type_mask);
	ObjectTypeDB::bind_method(_MD("get_type_mask"), &RayCast2D::get_type_mask);

	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "cast_to"), "set_cast_to", "get_cast_to");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "layer_mask", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
	// The flag names take successive bits: Static 1, Kinematic 2, Rigid 4, Character 8, Area 16.
	// The default mask 15 is the sum of the first four.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "type_mask", PROPERTY_HINT_FLAGS, "Static,Kinematic,Rigid,Character,Area"), "set_type_mask", "get_type_mask");
}

RayCast2D::RayCast2D() {}
