/*
 * Ties 2D nodes to bodies in the physics server. Setters keep a value in the node and pass it on
 * under the body's RID, while forces, inertia and collision exceptions live in the server alone.
 * Simulated bodies get their results back through a callback, which copies the transform and
 * velocities into the node and compares the reported contacts with the recorded ones to emit enter
 * and exit signals. Kinematic bodies work the other way round: the node asks the server how far a
 * motion can go, moves itself that far and keeps the collision data for its getters until the next
 * move.
 */
#include "scene/2d/physics_body_2d.h"

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"

// --- Physics2DTestMotionResult ----------------------------------------------

Object *Physics2DTestMotionResult::get_collider() const {
	// Resolved from the id on each call, so a collider freed since the test gives null and not a
	// stale pointer. An id of 0 means there was no collider and skips the lookup.
	return result.collider_id ? ObjectDB::get_instance(result.collider_id) : nullptr;
}

void Physics2DTestMotionResult::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_motion"), &Physics2DTestMotionResult::get_motion);
	ObjectTypeDB::bind_method(_MD("get_motion_remainder"), &Physics2DTestMotionResult::get_motion_remainder);
	ObjectTypeDB::bind_method(_MD("get_collision_point"), &Physics2DTestMotionResult::get_collision_point);
	ObjectTypeDB::bind_method(_MD("get_collision_normal"), &Physics2DTestMotionResult::get_collision_normal);
	ObjectTypeDB::bind_method(_MD("get_collider_velocity"), &Physics2DTestMotionResult::get_collider_velocity);
	ObjectTypeDB::bind_method(_MD("get_collider_id"), &Physics2DTestMotionResult::get_collider_id);
	ObjectTypeDB::bind_method(_MD("get_collider_rid"), &Physics2DTestMotionResult::get_collider_rid);
	ObjectTypeDB::bind_method(_MD("get_collider"), &Physics2DTestMotionResult::get_collider);
	ObjectTypeDB::bind_method(_MD("get_collider_shape"), &Physics2DTestMotionResult::get_collider_shape);
	ObjectTypeDB::bind_method(_MD("get_collider_metadata"), &Physics2DTestMotionResult::get_collider_metadata);
	ObjectTypeDB::bind_method(_MD("is_colliding"), &Physics2DTestMotionResult::is_colliding);
}

// --- PhysicsBody2D ----------------------------------------------------------

static RID _body_create(Physics2DServer::BodyMode p_mode) {
	// Runs before the base class is constructed, since its result is the base constructor's
	// argument. With no server the node still comes to life, with an empty RID.
	return Physics2DServer::get_singleton() ? Physics2DServer::get_singleton()->body_create(p_mode) : RID();
}

// Looked up anew at each use and may be null, so callers test it first. Without a server the
// setters still store their value, and the node's getters and saved properties go on working.
#define PS2D Physics2DServer::get_singleton()

// The field is what the getter and the bit functions read; the server gets its own copy. Code that
// assigned layer_mask directly would leave the two out of step.
void PhysicsBody2D::set_layer_mask(uint32_t p_mask) {
	layer_mask = p_mask;
	if (PS2D)
		PS2D->body_set_layer_mask(get_rid(), p_mask);
}

void PhysicsBody2D::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	if (PS2D)
		PS2D->body_set_collision_mask(get_rid(), p_mask);
}

// Backs the combined "layers" property: one value overwrites both masks, whatever they held
// before.
void PhysicsBody2D::_set_layers(uint32_t p_mask) {
	set_layer_mask(p_mask);
	set_collision_mask(p_mask);
}

// Reports layer_mask alone. If the masks have been set apart, with layers 1 and mask 6 for
// example, this gives 1 and says nothing of the 6; writing that 1 back through _set_layers would
// turn the mask into 1 as well.
uint32_t PhysicsBody2D::_get_layers() const {
	return layer_mask;
}

// Changes one bit and leaves the other 31 alone. With a mask of 5 (binary 101), switching bit 1 on
// gives 7, and switching bit 0 off gives 4.
void PhysicsBody2D::set_layer_mask_bit(int p_bit, bool p_value) {
	// Bits run from 0 to 31; shifting a 32-bit value by 32 or more, or by a negative count, is
	// undefined in C++.
	ERR_FAIL_INDEX(p_bit, 32);
	uint32_t mask = layer_mask;
	if (p_value)
		mask |= 1u << p_bit;
	else
		mask &= ~(1u << p_bit);
	// Goes through the setter so that the server hears of the change too.
	set_layer_mask(mask);
}

bool PhysicsBody2D::get_layer_mask_bit(int p_bit) const {
	// An index out of range reports an error and reads as an unset bit.
	ERR_FAIL_INDEX_V(p_bit, 32, false);
	return layer_mask & (1u << p_bit);
}

// Same scheme as set_layer_mask_bit, on the mask of what this body collides with. The shift uses
// 1u because bit 31 does not fit a signed int.
void PhysicsBody2D::set_collision_mask_bit(int p_bit, bool p_value) {
	ERR_FAIL_INDEX(p_bit, 32);
	uint32_t mask = collision_mask;
	if (p_value)
		mask |= 1u << p_bit;
	else
		mask &= ~(1u << p_bit);
	set_collision_mask(mask);
}

bool PhysicsBody2D::get_collision_mask_bit(int p_bit) const {
	ERR_FAIL_INDEX_V(p_bit, 32, false);
	return collision_mask & (1u << p_bit);
}

// Stored and forwarded as given: the vector is neither normalized nor checked here.
void PhysicsBody2D::set_one_way_collision_direction(const Vector2 &p_dir) {
	one_way_collision_direction = p_dir;
	if (PS2D)
		PS2D->body_set_one_way_collision_direction(get_rid(), p_dir);
}

void PhysicsBody2D::set_one_way_collision_max_depth(float p_depth) {
	one_way_collision_max_depth = p_depth;
	if (PS2D)
		PS2D->body_set_one_way_collision_max_depth(get_rid(), p_depth);
}

// Takes a plain Node so that scripts can pass what they have, then insists on a PhysicsBody2D,
// because the server needs that body's RID. The exception is recorded in the server only, not in
// the node, and is not among the stored properties.
void PhysicsBody2D::add_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	PhysicsBody2D *physics_body = Object::cast_to<PhysicsBody2D>(p_node);
	ERR_FAIL_COND(!physics_body);
	if (PS2D)
		PS2D->body_add_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody2D::remove_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	PhysicsBody2D *physics_body = Object::cast_to<PhysicsBody2D>(p_node);
	// Null and nodes of other types are refused with an error before the server is asked, as in
	// add_collision_exception_with.
	ERR_FAIL_COND(!physics_body);
	if (PS2D)
		PS2D->body_remove_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_layer_mask", "mask"), &PhysicsBody2D::set_layer_mask);
	ObjectTypeDB::bind_method(_MD("get_layer_mask"), &PhysicsBody2D::get_layer_mask);
	ObjectTypeDB::bind_method(_MD("set_collision_mask", "mask"), &PhysicsBody2D::set_collision_mask);
	ObjectTypeDB::bind_method(_MD("get_collision_mask"), &PhysicsBody2D::get_collision_mask);
	ObjectTypeDB::bind_method(_MD("set_collision_mask_bit", "bit", "value"), &PhysicsBody2D::set_collision_mask_bit);
	ObjectTypeDB::bind_method(_MD("get_collision_mask_bit", "bit"), &PhysicsBody2D::get_collision_mask_bit);
	ObjectTypeDB::bind_method(_MD("set_layer_mask_bit", "bit", "value"), &PhysicsBody2D::set_layer_mask_bit);
	ObjectTypeDB::bind_method(_MD("get_layer_mask_bit", "bit"), &PhysicsBody2D::get_layer_mask_bit);
	ObjectTypeDB::bind_method(_MD("_set_layers", "mask"), &PhysicsBody2D::_set_layers);
	ObjectTypeDB::bind_method(_MD("_get_layers"), &PhysicsBody2D::_get_layers);
	ObjectTypeDB::bind_method(_MD("set_one_way_collision_direction", "dir"), &PhysicsBody2D::set_one_way_collision_direction);
	ObjectTypeDB::bind_method(_MD("get_one_way_collision_direction"), &PhysicsBody2D::get_one_way_collision_direction);
	ObjectTypeDB::bind_method(_MD("set_one_way_collision_max_depth", "depth"), &PhysicsBody2D::set_one_way_collision_max_depth);
	ObjectTypeDB::bind_method(_MD("get_one_way_collision_max_depth"), &PhysicsBody2D::get_one_way_collision_max_depth);
	ObjectTypeDB::bind_method(_MD("add_collision_exception_with", "body:PhysicsBody2D"), &PhysicsBody2D::add_collision_exception_with);
	ObjectTypeDB::bind_method(_MD("remove_collision_exception_with", "body:PhysicsBody2D"), &PhysicsBody2D::remove_collision_exception_with);

	// "layers" sets both masks; the two below are what scenes store.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "layers", PROPERTY_HINT_ALL_FLAGS, "", PROPERTY_USAGE_EDITOR), "_set_layers", "_get_layers");
	// These two go through separate setters, so a scene can keep layers and mask that differ.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "collision/layers", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "collision/mask", PROPERTY_HINT_ALL_FLAGS), "set_collision_mask", "get_collision_mask");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "one_way_collision/direction"), "set_one_way_collision_direction", "get_one_way_collision_direction");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "one_way_collision/max_depth"), "set_one_way_collision_max_depth", "get_one_way_collision_max_depth");
}

// The body is created in its final mode and handed to the base class, so get_rid() is already
// usable in the constructors of derived classes; RigidBody2D relies on that to register its
// callback.
PhysicsBody2D::PhysicsBody2D(Physics2DServer::BodyMode p_mode) :
		CollisionObject2D(_body_create(p_mode), false) {
	// Bodies start out not pickable, so one that should react to picking has to have it switched
	// on explicitly.
	set_pickable(false);
}

// With no mode given the body is static.
PhysicsBody2D::PhysicsBody2D() :
		PhysicsBody2D(Physics2DServer::BODY_MODE_STATIC) {}

// --- StaticBody2D -----------------------------------------------------------

void StaticBody2D::set_constant_linear_velocity(const Vector2 &p_vel) {
	// Nothing here moves the node. The velocity is only given to the server as the body's state,
	// and a KinematicBody2D that hits a body gets the velocity the server reports for it as
	// collider_vel, which is how move_and_slide is carried along by a floor.
	constant_linear_velocity = p_vel;
	if (PS2D)
		PS2D->body_set_state(get_rid(), Physics2DServer::BODY_STATE_LINEAR_VELOCITY, constant_linear_velocity);
}

void StaticBody2D::set_constant_angular_velocity(real_t p_vel) {
	constant_angular_velocity = p_vel;
	if (PS2D)
		PS2D->body_set_state(get_rid(), Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, constant_angular_velocity);
}

void StaticBody2D::set_friction(real_t p_friction) {
	// Both ends of the range are allowed. A value outside it is refused with an error, and the
	// previous friction stays in the node and in the server.
	ERR_FAIL_COND(p_friction<0 || p_friction>1);
	friction = p_friction;
	if (PS2D)
		PS2D->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_FRICTION, friction);
}

void StaticBody2D::set_bounce(real_t p_bounce) {
	// Same rule as for friction: 0 and 1 pass, anything beyond them leaves the old bounce in
	// place.
	ERR_FAIL_COND(p_bounce<0 || p_bounce>1);
	bounce = p_bounce;
	if (PS2D)
		PS2D->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_BOUNCE, bounce);
}

void StaticBody2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_constant_linear_velocity", "vel"), &StaticBody2D::set_constant_linear_velocity);
	ObjectTypeDB::bind_method(_MD("set_constant_angular_velocity", "vel"), &StaticBody2D::set_constant_angular_velocity);
	ObjectTypeDB::bind_method(_MD("get_constant_linear_velocity"), &StaticBody2D::get_constant_linear_velocity);
	ObjectTypeDB::bind_method(_MD("get_constant_angular_velocity"), &StaticBody2D::get_constant_angular_velocity);
	ObjectTypeDB::bind_method(_MD("set_friction", "friction"), &StaticBody2D::set_friction);
	ObjectTypeDB::bind_method(_MD("get_friction"), &StaticBody2D::get_friction);
	ObjectTypeDB::bind_method(_MD("set_bounce", "bounce"), &StaticBody2D::set_bounce);
	ObjectTypeDB::bind_method(_MD("get_bounce"), &StaticBody2D::get_bounce);

	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "constant_linear_velocity"), "set_constant_linear_velocity", "get_constant_linear_velocity");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "constant_angular_velocity"), "set_constant_angular_velocity", "get_constant_angular_velocity");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction", "get_friction");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce", "get_bounce");
}

StaticBody2D::StaticBody2D() :
		PhysicsBody2D(Physics2DServer::BODY_MODE_STATIC) {}

// --- RigidBody2D ------------------------------------------------------------

static Vector<Variant> _binds(ObjectID p_id) {
	Vector<Variant> binds;
	binds.push_back(p_id);
	return binds;
}

// Called when a body that is already in contact enters the scene tree. The contacts were recorded
// while it was outside without any signal, so they are all announced now: first the body, then
// each of its shape pairs.
void RigidBody2D::_body_enter_tree(ObjectID p_id) {
	Object *obj = ObjectDB::get_instance(p_id);
	Node *node = Object::cast_to<Node>(obj);
	ERR_FAIL_COND(!node);
	ERR_FAIL_COND(!contact_monitor);
	Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.find(p_id);
	ERR_FAIL_COND(!E);
	// The record must still say "outside", otherwise the same entry would be announced twice.
	ERR_FAIL_COND(E->get().in_tree);

	// Set before the signals, so that pairs added by _body_inout from now on are announced there.
	E->get().in_tree = true;
	contact_monitor->locked = true;
	emit_signal("body_enter", node);
	// The record may change (or go) while the signal runs.
	for (int i = 0; contact_monitor && (E = contact_monitor->body_map.find(p_id)) && i < E->get().shapes.size(); i++)
		emit_signal("body_enter_shape", p_id, node, E->get().shapes[i].body_shape, E->get().shapes[i].local_shape);
	if (contact_monitor)
		contact_monitor->locked = false;
}

// Counterpart of _body_enter_tree for a touching body that leaves the tree. The record and its
// shape pairs stay, since the physics contact has not ended; if the body comes back while still
// touching, the pairs are announced again.
void RigidBody2D::_body_exit_tree(ObjectID p_id) {
	Object *obj = ObjectDB::get_instance(p_id);
	Node *node = Object::cast_to<Node>(obj);
	ERR_FAIL_COND(!node);
	ERR_FAIL_COND(!contact_monitor);
	Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.find(p_id);
	ERR_FAIL_COND(!E);
	ERR_FAIL_COND(!E->get().in_tree);
	// From here on _body_inout changes the pairs silently, so a contact that ends while the body
	// is outside does not emit a second exit.
	E->get().in_tree = false;
	contact_monitor->locked = true;
	emit_signal("body_exit", node);
	// Here the body's exit comes before those of its shapes, while _body_inout sends the shape
	// first. The record is looked up on each pass because a handler may have switched the monitor
	// off or changed the pairs.
	for (int i = 0; contact_monitor && (E = contact_monitor->body_map.find(p_id)) && i < E->get().shapes.size(); i++)
		emit_signal("body_exit_shape", p_id, node, E->get().shapes[i].body_shape, E->get().shapes[i].local_shape);
	if (contact_monitor)
		contact_monitor->locked = false;
}

// Adds or removes one shape pair of one body and emits what follows from it. A record exists as
// long as the body has at least one pair, so body_enter belongs to the first pair and body_exit to
// the last, with the shape signals in between. With two pairs coming and going the order is
// body_enter, shape, shape, then shape, shape, body_exit.
void RigidBody2D::_body_inout(int p_status, ObjectID p_instance, int p_body_shape, int p_local_shape) {
	ERR_FAIL_COND(!contact_monitor);
	// 1 means the pair began; any other value is treated as its end. _direct_state_changed passes
	// 1 and 0.
	bool body_in = p_status == 1;
	ObjectID objid = p_instance;

	// Looked up by id each time: a freed body is no longer reported.
	Object *obj = ObjectDB::get_instance(objid);
	Node *node = Object::cast_to<Node>(obj);

	Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.find(objid);

	// A removal needs a record; past this check the else branch can use E without testing it.
	ERR_FAIL_COND(!body_in && !E);

	if (body_in) {
		// First pair with this body: make the record and watch the node, so that tree changes
		// during the contact are noticed. Later pairs find the record and skip this, which keeps
		// the connections and body_enter to one per contact.
		if (!E) {
			E = contact_monitor->body_map.insert(objid, BodyState());
			// A null node also counts as outside. Its record is kept all the same, so that its
			// pairs can be matched and removed later, but no signal is sent for it.
			E->get().in_tree = node && node->is_inside_tree();
			if (node) {
				node->connect("enter_tree", this, "_body_enter_tree", _binds(objid));
				node->connect("exit_tree", this, "_body_exit_tree", _binds(objid));
				if (E->get().in_tree)
					emit_signal("body_enter", node);
			}
		}
		if (!contact_monitor)
			return; // turned off by the signal
		// The old E may be dangling: the body_enter handler may have dropped the record, or
		// switched the monitor off and on again, which replaces the whole map. In that case the
		// pair is not stored here.
		E = contact_monitor->body_map.find(objid);
		if (!E)
			return;
		// Stored only after body_enter, so _body_enter_tree cannot announce this pair as well, and
		// before body_enter_shape, so that handler finds it recorded.
		E->get().shapes.push_back(ShapePair(p_body_shape, p_local_shape));
		if (node && E->get().in_tree)
			emit_signal("body_enter_shape", objid, node, p_body_shape, p_local_shape);
	} else {
		// Pairs are unique within a record, as _direct_state_changed filters out duplicates, so
		// removing the first match is enough.
		for (int i = 0; i < E->get().shapes.size(); i++) {
			if (E->get().shapes[i].body_shape == p_body_shape && E->get().shapes[i].local_shape == p_local_shape) {
				E->get().shapes.remove(i);
				break;
			}
		}
		// Copied out because erase() below destroys the record that E points to, and both values
		// are still needed for the signals.
		bool in_tree = E->get().in_tree;
		bool last = E->get().shapes.empty();
		if (last) {
			// A freed body has no node left to disconnect from, but its record must still go.
			if (node) {
				node->disconnect("enter_tree", this, "_body_enter_tree");
				node->disconnect("exit_tree", this, "_body_exit_tree");
			}
			contact_monitor->body_map.erase(E);
		}
		// Sent when the bookkeeping is finished: a handler that calls get_colliding_bodies() after
		// the last pair has ended no longer finds the body. The monitor is not touched after this
		// point, so the handler may also switch it off.
		if (node && in_tree)
			emit_signal("body_exit_shape", objid, node, p_body_shape, p_local_shape);
		if (node && in_tree && last)
			emit_signal("body_exit", node);
	}
}

// Callback registered with the server in the constructor. It takes over the simulated state, lets
// the script adjust the forces, then turns the full list of current contacts into changes: old
// pairs are untagged, those reported again get tagged, what stays untagged has ended, and what has
// no record is new.
void RigidBody2D::_direct_state_changed(Object *p_state) {
	Physics2DDirectBodyState *state = Object::cast_to<Physics2DDirectBodyState>(p_state);
	ERR_FAIL_COND(!state);

	Matrix32 xform = state->get_transform();
	// A kinematic body is placed by its node, so the transform from the state must not overwrite
	// it.
	if (mode != MODE_KINEMATIC) {
		set_global_transform(xform);
		_set_server_transform(get_global_transform());
	}
	// Assigned directly and not through the setters, which would send the values straight back to
	// the server.
	linear_velocity = state->get_linear_velocity();
	angular_velocity = state->get_angular_velocity();
	bool state_sleeping = state->is_sleeping();
	// Signalled on a real change only. set_sleeping() writes the same field, so a state that
	// merely confirms a value set there emits nothing.
	if (sleeping != state_sleeping) {
		sleeping = state_sleeping;
		emit_signal("sleeping_state_changed");
	}
	// The script gets the live state object, after the node's fields have been refreshed, so both
	// show the same step.
	if (get_script_instance())
		get_script_instance()->call("_integrate_forces", state);

	// Tested after the script call and not before, because the script may have switched the
	// monitor on or off.
	if (!contact_monitor)
		return;

	contact_monitor->locked = true;

	// Clearing every tag first makes "tagged" mean "reported in this call"; a tag left over from
	// the last call would hide an ended contact.
	for (Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next())
		for (int i = 0; i < E->get().shapes.size(); i++)
			E->get().shapes[i].tagged = false;

	struct Change {
		ObjectID id;
		int body_shape;
		int local_shape;
	};
	// Changes are gathered here and applied after the scan, because _body_inout emits signals
	// whose handlers can alter the map being walked. Example: the record holds A(0,0) and C(0,0),
	// and the report lists A(0,0), then A(1,0) twice. A(0,0) is tagged, A(1,0) is queued once, and
	// C(0,0) ends up in removed.
	Vector<Change> added;
	int count = state->get_contact_count();
	for (int i = 0; i < count; i++) {
		ObjectID obj = state->get_contact_collider_id(i);
		int local_shape = state->get_contact_local_shape(i);
		int shape = state->get_contact_collider_shape(i);

		// Matches need the body, its shape and our own shape all equal: one body touching two of
		// our shapes makes two pairs.
		Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.find(obj);
		bool found = false;
		if (E) {
			for (int j = 0; j < E->get().shapes.size(); j++) {
				if (E->get().shapes[j].body_shape == shape && E->get().shapes[j].local_shape == local_shape) {
					E->get().shapes[j].tagged = true;
					found = true;
					break;
				}
			}
		}
		if (!found) {
			// Two shapes can touch in several points, each reported as a contact of its own.
			// Without this search the pair would be stored twice, and it would take two removals
			// to end it.
			bool queued = false;
			for (int j = 0; j < added.size(); j++)
				if (added[j].id == obj && added[j].body_shape == shape && added[j].local_shape == local_shape)
					queued = true;
			if (!queued)
				added.push_back(Change{ obj, shape, local_shape });
		}
	}

	// Pairs that the report did not mention have ended. This includes pairs with freed bodies,
	// since the record is keyed by id and needs no living object.
	Vector<Change> removed;
	for (Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next())
		for (int i = 0; i < E->get().shapes.size(); i++)
			if (!E->get().shapes[i].tagged)
				removed.push_back(Change{ E->key(), E->get().shapes[i].body_shape, E->get().shapes[i].local_shape });

	contact_monitor->locked = false;

	// Removals first, then additions; a signal may turn the monitor off.
	for (int i = 0; i < removed.size() && contact_monitor; i++)
		_body_inout(0, removed[i].id, removed[i].body_shape, removed[i].local_shape);
	// Because removals ran first, a body whose only pair changes from (0,0) to (1,0) loses its
	// record and gets a new one, so its body_exit is followed by a body_enter within the same
	// call.
	for (int i = 0; i < added.size() && contact_monitor; i++)
		_body_inout(1, added[i].id, added[i].body_shape, added[i].local_shape);
}

void RigidBody2D::set_mode(Mode p_mode) {
	// Checked before the value is stored, so the switch below only meets the four known modes.
	ERR_FAIL_INDEX((int)p_mode, 4);
	mode = p_mode;
	if (!PS2D)
		return;
	// Translated name by name, so Mode and the server's BodyMode need not share their numbers.
	switch (p_mode) {
		case MODE_RIGID: PS2D->body_set_mode(get_rid(), Physics2DServer::BODY_MODE_RIGID); break;
		case MODE_STATIC: PS2D->body_set_mode(get_rid(), Physics2DServer::BODY_MODE_STATIC); break;
		case MODE_KINEMATIC: PS2D->body_set_mode(get_rid(), Physics2DServer::BODY_MODE_KINEMATIC); break;
		case MODE_CHARACTER: PS2D->body_set_mode(get_rid(), Physics2DServer::BODY_MODE_CHARACTER); break;
	}
}

void RigidBody2D::set_mass(real_t p_mass) {
	// Zero is refused as well as negative values; the old mass then stays in force.
	ERR_FAIL_COND(p_mass<=0);
	mass = p_mass;
	if (PS2D)
		PS2D->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_MASS, mass);
}

// Not kept in the node: get_inertia() asks the server, and gives 0 when there is none.
void RigidBody2D::set_inertia(real_t p_inertia) {
	ERR_FAIL_COND(p_inertia<=0);
	if (PS2D)
		PS2D->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_INERTIA, p_inertia);
}

real_t RigidBody2D::get_inertia() const {
	return PS2D ? PS2D->body_get_param(get_rid(), Physics2DServer::BODY_PARAM_INERTIA) : 0;
}

void RigidBody2D::set_weight(real_t p_weight) {
	// Weight is only another way to enter the mass, with 9.8 as the gravity: a weight of 98 stores
	// a mass of 10. Zero or less is refused by set_mass.
	set_mass(p_weight / 9.8);
}

void RigidBody2D::set_friction(real_t p_friction) {
	ERR_FAIL_COND(p_friction<0 || p_friction>1);
	friction = p_friction;
	if (PS2D)
		PS2D->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_FRICTION, friction);
}

void RigidBody2D::set_bounce(real_t p_bounce) {
	ERR_FAIL_COND(p_bounce<0 || p_bounce>1);
	bounce = p_bounce;
	if (PS2D)
		PS2D->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_BOUNCE, bounce);
}

void RigidBody2D::set_gravity_scale(real_t p_scale) {
	gravity_scale = p_scale;
	if (PS2D)
		PS2D->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_GRAVITY_SCALE, gravity_scale);
}

void RigidBody2D::set_linear_damp(real_t p_damp) {
	// -1 is the lowest value accepted, and the editor range of the property starts there too.
	ERR_FAIL_COND(p_damp<-1);
	linear_damp = p_damp;
	if (PS2D)
		PS2D->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_LINEAR_DAMP, linear_damp);
}

void RigidBody2D::set_angular_damp(real_t p_damp) {
	ERR_FAIL_COND(p_damp<-1);
	angular_damp = p_damp;
	if (PS2D)
		PS2D->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_ANGULAR_DAMP, angular_damp);
}

// Replaces the part of the velocity that lies along p_axis and keeps the part across it. With a
// velocity of (3,4) and p_axis (0,-10), the unit axis is (0,-1) and the dot product -4, so (0,4)
// is taken away, leaving (3,0), and the result is (3,-10). Useful for a jump that must not depend
// on the current fall speed.
void RigidBody2D::set_axis_velocity(const Vector2 &p_axis) {
	Vector2 v = linear_velocity;
	Vector2 axis = p_axis.normalized();
	v -= axis * axis.dot(v);
	v += p_axis;
	// The node keeps the computed sum so that get_linear_velocity() is right at once; the server
	// receives p_axis itself, not this sum.
	linear_velocity = v;
	if (PS2D)
		PS2D->body_set_axis_velocity(get_rid(), p_axis);
}

void RigidBody2D::set_linear_velocity(const Vector2 &p_velocity) {
	// Visible to the getter immediately, but only until the next _direct_state_changed, which
	// overwrites it with the simulated velocity.
	linear_velocity = p_velocity;
	if (PS2D)
		PS2D->body_set_state(get_rid(), Physics2DServer::BODY_STATE_LINEAR_VELOCITY, linear_velocity);
}

void RigidBody2D::set_angular_velocity(real_t p_velocity) {
	angular_velocity = p_velocity;
	if (PS2D)
		PS2D->body_set_state(get_rid(), Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, angular_velocity);
}

void RigidBody2D::set_use_custom_integrator(bool p_enable) {
	if (custom_integrator == p_enable)
		return;
	// When on, the server is told to leave out its own force integration, and the script's
	// _integrate_forces is the place to do it instead.
	custom_integrator = p_enable;
	if (PS2D)
		PS2D->body_set_omit_force_integration(get_rid(), p_enable);
}

void RigidBody2D::set_sleeping(bool p_sleeping) {
	sleeping = p_sleeping;
	if (PS2D)
		PS2D->body_set_state(get_rid(), Physics2DServer::BODY_STATE_SLEEPING, sleeping);
}

void RigidBody2D::set_can_sleep(bool p_active) {
	can_sleep = p_active;
	if (PS2D)
		PS2D->body_set_state(get_rid(), Physics2DServer::BODY_STATE_CAN_SLEEP, p_active);
}

// Contact monitoring depends on this: _direct_state_changed knows only the contacts in the
// server's report, and a recorded pair missing from the report counts as ended.
void RigidBody2D::set_max_contacts_reported(int p_amount) {
	max_contacts_reported = p_amount;
	if (PS2D)
		PS2D->body_set_max_contacts_reported(get_rid(), p_amount);
}

void RigidBody2D::set_continuous_collision_detection_mode(CCDMode p_mode) {
	ERR_FAIL_INDEX((int)p_mode, 3);
	ccd_mode = p_mode;
	// Converted by a plain cast, unlike the body mode, so the values of the two CCDMode enums must
	// stay equal.
	if (PS2D)
		PS2D->body_set_continuous_collision_detection_mode(get_rid(), Physics2DServer::CCDMode(p_mode));
}

// The monitor object exists only while monitoring is on. A new one starts empty, so bodies already
// touching are announced as entering at the next state callback.
void RigidBody2D::set_contact_monitor(bool p_enabled) {
	// Also guards the branches below: one needs an existing monitor to walk, and the other would
	// leak the old one if it ran twice.
	if (p_enabled == is_contact_monitor_enabled())
		return;
	if (!p_enabled) {
		// Dropped without signals.
		for (Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
			// The nodes must be disconnected while the map still lists them; otherwise they would
			// go on calling _body_enter_tree and _body_exit_tree, which then fail for lack of a
			// monitor. Bodies freed in the meantime are skipped.
			Object *obj = ObjectDB::get_instance(E->key());
			Node *node = Object::cast_to<Node>(obj);
			if (node) {
				node->disconnect("enter_tree", this, "_body_enter_tree");
				node->disconnect("exit_tree", this, "_body_exit_tree");
			}
		}
		memdelete(contact_monitor);
		contact_monitor = nullptr;
	} else {
		contact_monitor = memnew(ContactMonitor);
	}
}

void RigidBody2D::apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse) {
	// The node's cached velocities do not change here; they follow with the next state callback.
	if (PS2D)
		PS2D->body_apply_impulse(get_rid(), p_offset, p_impulse);
}

void RigidBody2D::set_applied_force(const Vector2 &p_force) {
	if (PS2D)
		PS2D->body_set_applied_force(get_rid(), p_force);
}

// Read back from the server, which holds the only copy; without a server the answer is a zero
// vector.
Vector2 RigidBody2D::get_applied_force() const {
	return PS2D ? PS2D->body_get_applied_force(get_rid()) : Vector2();
}

void RigidBody2D::set_applied_torque(float p_torque) {
	if (PS2D)
		PS2D->body_set_applied_torque(get_rid(), p_torque);
}

float RigidBody2D::get_applied_torque() const {
	return PS2D ? PS2D->body_get_applied_torque(get_rid()) : 0;
}

void RigidBody2D::add_force(const Vector2 &p_offset, const Vector2 &p_force) {
	if (PS2D)
		PS2D->body_add_force(get_rid(), p_offset, p_force);
}

// Asks whether the motion would hit something, starting from the current global transform, and
// leaves the body where it is. The details go into p_result if one is given.
bool RigidBody2D::test_motion(const Vector2 &p_motion, float p_margin, const Ref<Physics2DTestMotionResult> &p_result) {
	// The global transform used as the starting point needs the node to be in the tree.
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	if (!PS2D)
		return false;
	// The result object is optional. The Ref gives const access here, but the object is meant to
	// be filled in, hence the cast.
	Physics2DTestMotionResult *res = const_cast<Physics2DTestMotionResult *>(p_result.ptr());
	bool colliding = PS2D->body_test_motion(get_rid(), get_global_transform(), p_motion, p_margin, res ? &res->result : nullptr);
	if (res)
		res->colliding = colliding;
	return colliding;
}

// Lists each touching body once, however many shape pairs it has. The list is as fresh as the last
// state callback, and it is empty while the monitor is off.
Array RigidBody2D::get_colliding_bodies() const {
	Array ret;
	if (!contact_monitor)
		return ret;
	for (const Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
		Object *obj = ObjectDB::get_instance(E->key());
		// A record can outlive its body until the next contact report, so ids that no longer
		// resolve are left out.
		if (obj)
			ret.push_back(obj);
	}
	return ret;
}

void RigidBody2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_mode", "mode"), &RigidBody2D::set_mode);
	ObjectTypeDB::bind_method(_MD("get_mode"), &RigidBody2D::get_mode);
	ObjectTypeDB::bind_method(_MD("set_mass", "mass"), &RigidBody2D::set_mass);
	ObjectTypeDB::bind_method(_MD("get_mass"), &RigidBody2D::get_mass);
	ObjectTypeDB::bind_method(_MD("get_inertia"), &RigidBody2D::get_inertia);
	ObjectTypeDB::bind_method(_MD("set_inertia", "inertia"), &RigidBody2D::set_inertia);
	ObjectTypeDB::bind_method(_MD("set_weight", "weight"), &RigidBody2D::set_weight);
	ObjectTypeDB::bind_method(_MD("get_weight"), &RigidBody2D::get_weight);
	ObjectTypeDB::bind_method(_MD("set_friction", "friction"), &RigidBody2D::set_friction);
	ObjectTypeDB::bind_method(_MD("get_friction"), &RigidBody2D::get_friction);
	ObjectTypeDB::bind_method(_MD("set_bounce", "bounce"), &RigidBody2D::set_bounce);
	ObjectTypeDB::bind_method(_MD("get_bounce"), &RigidBody2D::get_bounce);
	ObjectTypeDB::bind_method(_MD("set_gravity_scale", "gravity_scale"), &RigidBody2D::set_gravity_scale);
	ObjectTypeDB::bind_method(_MD("get_gravity_scale"), &RigidBody2D::get_gravity_scale);
	ObjectTypeDB::bind_method(_MD("set_linear_damp", "linear_damp"), &RigidBody2D::set_linear_damp);
	ObjectTypeDB::bind_method(_MD("get_linear_damp"), &RigidBody2D::get_linear_damp);
	ObjectTypeDB::bind_method(_MD("set_angular_damp", "angular_damp"), &RigidBody2D::set_angular_damp);
	ObjectTypeDB::bind_method(_MD("get_angular_damp"), &RigidBody2D::get_angular_damp);
	ObjectTypeDB::bind_method(_MD("set_linear_velocity", "linear_velocity"), &RigidBody2D::set_linear_velocity);
	ObjectTypeDB::bind_method(_MD("get_linear_velocity"), &RigidBody2D::get_linear_velocity);
	ObjectTypeDB::bind_method(_MD("set_angular_velocity", "angular_velocity"), &RigidBody2D::set_angular_velocity);
	ObjectTypeDB::bind_method(_MD("get_angular_velocity"), &RigidBody2D::get_angular_velocity);
	ObjectTypeDB::bind_method(_MD("set_max_contacts_reported", "amount"), &RigidBody2D::set_max_contacts_reported);
	ObjectTypeDB::bind_method(_MD("get_max_contacts_reported"), &RigidBody2D::get_max_contacts_reported);
	ObjectTypeDB::bind_method(_MD("set_use_custom_integrator", "enable"), &RigidBody2D::set_use_custom_integrator);
	ObjectTypeDB::bind_method(_MD("is_using_custom_integrator"), &RigidBody2D::is_using_custom_integrator);
	ObjectTypeDB::bind_method(_MD("set_contact_monitor", "enabled"), &RigidBody2D::set_contact_monitor);
	ObjectTypeDB::bind_method(_MD("is_contact_monitor_enabled"), &RigidBody2D::is_contact_monitor_enabled);
	ObjectTypeDB::bind_method(_MD("set_continuous_collision_detection_mode", "mode"), &RigidBody2D::set_continuous_collision_detection_mode);
	ObjectTypeDB::bind_method(_MD("get_continuous_collision_detection_mode"), &RigidBody2D::get_continuous_collision_detection_mode);
	ObjectTypeDB::bind_method(_MD("set_axis_velocity", "axis_velocity"), &RigidBody2D::set_axis_velocity);
	ObjectTypeDB::bind_method(_MD("apply_impulse", "offset", "impulse"), &RigidBody2D::apply_impulse);
	ObjectTypeDB::bind_method(_MD("set_applied_force", "force"), &RigidBody2D::set_applied_force);
	ObjectTypeDB::bind_method(_MD("get_applied_force"), &RigidBody2D::get_applied_force);
	ObjectTypeDB::bind_method(_MD("set_applied_torque", "torque"), &RigidBody2D::set_applied_torque);
	ObjectTypeDB::bind_method(_MD("get_applied_torque"), &RigidBody2D::get_applied_torque);
	ObjectTypeDB::bind_method(_MD("add_force", "offset", "force"), &RigidBody2D::add_force);
	ObjectTypeDB::bind_method(_MD("set_sleeping", "sleeping"), &RigidBody2D::set_sleeping);
	ObjectTypeDB::bind_method(_MD("is_sleeping"), &RigidBody2D::is_sleeping);
	ObjectTypeDB::bind_method(_MD("set_can_sleep", "able_to_sleep"), &RigidBody2D::set_can_sleep);
	ObjectTypeDB::bind_method(_MD("is_able_to_sleep"), &RigidBody2D::is_able_to_sleep);
	// The defaults let scripts pass the motion alone: a margin of 0.08 and no result object.
	ObjectTypeDB::bind_method(_MD("test_motion", "motion", "margin", "result:Physics2DTestMotionResult"), &RigidBody2D::test_motion, DEFVAL(0.08), DEFVAL(Variant()));
	// These three are called by name, from the server callback and from connect(), so the strings
	// must match those used there.
	ObjectTypeDB::bind_method(_MD("_direct_state_changed", "state"), &RigidBody2D::_direct_state_changed);
	ObjectTypeDB::bind_method(_MD("_body_enter_tree", "id"), &RigidBody2D::_body_enter_tree);
	ObjectTypeDB::bind_method(_MD("_body_exit_tree", "id"), &RigidBody2D::_body_exit_tree);
	ObjectTypeDB::bind_method(_MD("get_colliding_bodies"), &RigidBody2D::get_colliding_bodies);

	// Declares the hook that _direct_state_changed calls on the script.
	ObjectTypeDB::add_virtual_method(get_type_static(), MethodInfo("_integrate_forces", PropertyInfo(Variant::OBJECT, "state:Physics2DDirectBodyState")));

	// The names in the hint stand for the values 0, 1, 2 and so on, so their order has to follow
	// the Mode enum.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Rigid,Static,Character,Kinematic"), "set_mode", "get_mode");
	// The hint starts at 0.01, which keeps values entered in the editor clear of the zero that
	// set_mass refuses.
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "mass", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01"), "set_mass", "get_mass");
	// Shown in the editor only, as mass already stores the same quantity; saving both would apply
	// it twice on loading.
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "weight", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01", PROPERTY_USAGE_EDITOR), "set_weight", "get_weight");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction", "get_friction");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce", "get_bounce");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "gravity_scale", PROPERTY_HINT_RANGE, "-128,128,0.01"), "set_gravity_scale", "get_gravity_scale");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "custom_integrator"), "set_use_custom_integrator", "is_using_custom_integrator");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "continuous_cd", PROPERTY_HINT_ENUM, "Disabled,Cast Ray,Cast Shape"), "set_continuous_collision_detection_mode", "get_continuous_collision_detection_mode");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "contacts_reported"), "set_max_contacts_reported", "get_max_contacts_reported");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "contact_monitor"), "set_contact_monitor", "is_contact_monitor_enabled");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "sleeping"), "set_sleeping", "is_sleeping");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "can_sleep"), "set_can_sleep", "is_able_to_sleep");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "velocity/linear"), "set_linear_velocity", "get_linear_velocity");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "velocity/angular"), "set_angular_velocity", "get_angular_velocity");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "damp_override/linear", PROPERTY_HINT_RANGE, "-1,128,0.01"), "set_linear_damp", "get_linear_damp");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "damp_override/angular", PROPERTY_HINT_RANGE, "-1,128,0.01"), "set_angular_damp", "get_angular_damp");

	ADD_SIGNAL(MethodInfo("body_enter_shape", PropertyInfo(Variant::INT, "body_id"), PropertyInfo(Variant::OBJECT, "body"), PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "local_shape")));
	ADD_SIGNAL(MethodInfo("body_exit_shape", PropertyInfo(Variant::INT, "body_id"), PropertyInfo(Variant::OBJECT, "body"), PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "local_shape")));
	ADD_SIGNAL(MethodInfo("body_enter", PropertyInfo(Variant::OBJECT, "body")));
	ADD_SIGNAL(MethodInfo("body_exit", PropertyInfo(Variant::OBJECT, "body")));
	ADD_SIGNAL(MethodInfo("sleeping_state_changed"));

	BIND_CONSTANT(MODE_STATIC);
	BIND_CONSTANT(MODE_KINEMATIC);
	BIND_CONSTANT(MODE_RIGID);
	BIND_CONSTANT(MODE_CHARACTER);
	BIND_CONSTANT(CCD_MODE_DISABLED);
	BIND_CONSTANT(CCD_MODE_CAST_RAY);
	BIND_CONSTANT(CCD_MODE_CAST_SHAPE);
}

RigidBody2D::RigidBody2D() :
		PhysicsBody2D(Physics2DServer::BODY_MODE_RIGID) {
	// Registered by method name, so _direct_state_changed must remain bound under exactly this
	// name.
	if (PS2D)
		PS2D->body_set_force_integration_callback(get_rid(), this, "_direct_state_changed");
}

RigidBody2D::~RigidBody2D() {
	// The monitor belongs to this object: set_contact_monitor creates it, and it is freed either
	// there or here.
	if (contact_monitor)
		memdelete(contact_monitor);
}

// --- KinematicBody2D --------------------------------------------------------

Vector2 KinematicBody2D::move(const Vector2 &p_motion) {
	// The starting transform is read once and then used both for the query and for the new
	// position.
	Matrix32 gt = get_global_transform();
	Physics2DServer::MotionResult result;
	// With no server nothing can be hit: colliding is false, and the whole motion is applied
	// through the line below.
	colliding = PS2D && PS2D->body_test_motion(get_rid(), gt, p_motion, collision_margin, &result);
	if (!PS2D)
		result.motion = p_motion;

	// Overwritten by every move, with or without a hit, so these fields describe the last move
	// only. Most getters therefore check colliding first.
	collider_metadata = result.collider_metadata;
	collider_shape = result.collider_shape;
	collider_vel = result.collider_velocity;
	collision_normal = result.collision_normal;
	collision_pos = result.collision_point;
	collider = result.collider_id;
	collider_rid = result.collider;

	// elements[2] is the origin of the transform; rotation and scale stay as they are. The motion
	// is added on a hit or a miss alike, so the server must fill it in for both.
	gt.elements[2] += result.motion;
	set_global_transform(gt);
	// Sent now: the next query of this frame must find the body here.
	_update_xform();
	travel = result.motion;
	return result.remainder;
}

Vector2 KinematicBody2D::move_to(const Vector2 &p_position) {
	// Not a teleport: the way to the target is tested like any other motion, and the body may stop
	// short. The return value is the distance still missing.
	return move(p_position - get_global_position());
}

// Tries a motion from any transform, not just the current one. Neither the position nor the stored
// collision data change.
bool KinematicBody2D::test_move(const Matrix32 &p_from, const Vector2 &p_motion) {
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	if (!PS2D)
		return false;
	return PS2D->body_test_motion(get_rid(), p_from, p_motion, collision_margin);
}

// Takes back the last move only, by subtracting its travel. Clearing travel makes a second call
// harmless. The collision fields are kept, so is_colliding() still answers for the move taken
// back.
void KinematicBody2D::revert_motion() {
	Matrix32 gt = get_global_transform();
	gt.elements[2] -= travel;
	travel = Vector2();
	set_global_transform(gt);
	_update_xform();
}

// Moves by a velocity for one fixed step and slides along whatever is hit, up to p_max_bounces
// moves. Returns the velocity without the parts that ran into surfaces, for the caller to use in
// the next step. Afterwards is_colliding() and travel describe the last of these moves, which may
// have been free; the on_floor, on_ceiling and on_wall flags cover the whole call.
Vector2 KinematicBody2D::move_and_slide(const Vector2 &p_linear_velocity, const Vector2 &p_floor_direction, float p_slope_stop_min_velocity, int p_max_bounces) {
	// Adds the floor velocity found by the previous call, so a body standing on a moving platform
	// goes with it. It has to be read before the reset below. The returned velocity leaves it out,
	// otherwise it would build up from call to call.
	Vector2 motion = (move_and_slide_floor_velocity + p_linear_velocity) * get_fixed_process_delta_time();
	Vector2 lv = p_linear_velocity;

	move_and_slide_on_floor = false;
	move_and_slide_on_ceiling = false;
	move_and_slide_on_wall = false;
	move_and_slide_colliders.clear();
	move_and_slide_floor_velocity = Vector2();

	while (p_max_bounces) {
		// What one move could not use becomes the motion of the next, so the distance covered
		// stays within that of a single step.
		motion = move(motion);
		if (!is_colliding())
			break;

		Vector2 n = collision_normal;
		// Without a floor direction there is no up or down, and every hit counts as a wall.
		if (p_floor_direction == Vector2()) {
			move_and_slide_on_wall = true;
		} else if (n.dot(p_floor_direction) > Math::cos(Math_PI / 4.0)) {
			move_and_slide_on_floor = true;
			move_and_slide_floor_velocity = collider_vel;
			// Keeps a slow body from creeping down a slope: if this move covered less than 1 unit
			// and the speed along x relative to the floor is below the limit, the move is undone.
			// With the default of 5 and a floor at rest, an x speed of 3 stops and one of 8 slides
			// on. The floor flag and floor velocity stay set for the next call, but this collider
			// is not added to the list.
			if (get_travel().length() < 1 && ABS((lv.x - move_and_slide_floor_velocity.x)) < p_slope_stop_min_velocity) {
				revert_motion();
				return Vector2();
			}
		} else if (n.dot(p_floor_direction) < -Math::cos(Math_PI / 4.0)) {
			move_and_slide_on_ceiling = true;
		} else {
			move_and_slide_on_wall = true;
		}

		// Removes the part that points into the surface and keeps the part along it. A leftover of
		// (4,3) on a floor with normal (0,-1) has a dot product of -3, so (0,3) is subtracted and
		// (4,0) remains.
		motion = motion - n * n.dot(motion);
		// The velocity is treated the same way: (100,50) becomes (100,0) on that floor, so falling
		// speed does not pile up while standing.
		lv = lv - n * n.dot(lv);

		// One entry per hit, so a body struck twice in a call is listed twice.
		if (Object *c = ObjectDB::get_instance(collider))
			move_and_slide_colliders.push_back(c);

		// A head-on hit leaves nothing to slide with, so another move would be pointless.
		if (motion == Vector2())
			break;
		p_max_bounces--;
	}
	return lv;
}

Vector2 KinematicBody2D::get_collision_pos() const {
	// Asking without a collision is reported as an error and gives a zero vector, as the stored
	// point would mean nothing.
	ERR_FAIL_COND_V(!colliding, Vector2());
	return collision_pos;
}

Vector2 KinematicBody2D::get_collision_normal() const {
	ERR_FAIL_COND_V(!colliding, Vector2());
	return collision_normal;
}

Vector2 KinematicBody2D::get_collider_velocity() const {
	// Answers without the check for a collision that the other getters make.
	return collider_vel;
}

Object *KinematicBody2D::get_collider() const {
	ERR_FAIL_COND_V(!colliding, nullptr);
	// Looked up by id, so a collider freed since the move gives null.
	return collider ? ObjectDB::get_instance(collider) : nullptr;
}

// Version for scripts: a null collider becomes an empty Variant and not a Variant that holds a
// null object.
Variant KinematicBody2D::_get_collider() const {
	Object *obj = get_collider();
	return obj ? Variant(obj) : Variant();
}

int KinematicBody2D::get_collider_shape() const {
	ERR_FAIL_COND_V(!colliding, 0);
	return collider_shape;
}

Variant KinematicBody2D::get_collider_metadata() const {
	ERR_FAIL_COND_V(!colliding, Variant());
	return collider_metadata;
}

void KinematicBody2D::set_collision_margin(float p_margin) {
	// Kept in the node alone and passed along with each query, so a change takes effect at the
	// next move or test_move.
	collision_margin = p_margin;
}

void KinematicBody2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("move", "rel_vec"), &KinematicBody2D::move);
	ObjectTypeDB::bind_method(_MD("move_to", "position"), &KinematicBody2D::move_to);
	// The defaults apply to calls from scripts: no floor direction, so every hit is a wall, then a
	// slope stop speed of 5 and at most 4 moves.
	ObjectTypeDB::bind_method(_MD("move_and_slide", "linear_velocity", "floor_normal", "slope_stop_min_velocity", "max_bounces"), &KinematicBody2D::move_and_slide, DEFVAL(Vector2(0, 0)), DEFVAL(5), DEFVAL(4));
	ObjectTypeDB::bind_method(_MD("test_move", "from", "rel_vec"), &KinematicBody2D::test_move);
	ObjectTypeDB::bind_method(_MD("get_travel"), &KinematicBody2D::get_travel);
	ObjectTypeDB::bind_method(_MD("revert_motion"), &KinematicBody2D::revert_motion);
	ObjectTypeDB::bind_method(_MD("is_colliding"), &KinematicBody2D::is_colliding);
	ObjectTypeDB::bind_method(_MD("get_collision_pos"), &KinematicBody2D::get_collision_pos);
	ObjectTypeDB::bind_method(_MD("get_collision_normal"), &KinematicBody2D::get_collision_normal);
	ObjectTypeDB::bind_method(_MD("get_collider_velocity"), &KinematicBody2D::get_collider_velocity);
	// Bound to the Variant version, while C++ callers use get_collider() and receive the pointer.
	ObjectTypeDB::bind_method(_MD("get_collider:Variant"), &KinematicBody2D::_get_collider);
	ObjectTypeDB::bind_method(_MD("get_collider_shape"), &KinematicBody2D::get_collider_shape);
	ObjectTypeDB::bind_method(_MD("get_collider_metadata:Variant"), &KinematicBody2D::get_collider_metadata);
	ObjectTypeDB::bind_method(_MD("get_move_and_slide_colliders"), &KinematicBody2D::get_move_and_slide_colliders);
	ObjectTypeDB::bind_method(_MD("is_move_and_slide_on_floor"), &KinematicBody2D::is_move_and_slide_on_floor);
	ObjectTypeDB::bind_method(_MD("is_move_and_slide_on_ceiling"), &KinematicBody2D::is_move_and_slide_on_ceiling);
	ObjectTypeDB::bind_method(_MD("is_move_and_slide_on_wall"), &KinematicBody2D::is_move_and_slide_on_wall);
	ObjectTypeDB::bind_method(_MD("set_collision_margin", "pixels"), &KinematicBody2D::set_collision_margin);
	ObjectTypeDB::bind_method(_MD("get_collision_margin", "pixels"), &KinematicBody2D::get_collision_margin);

	// The range limits the editor only; set_collision_margin takes any value.
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "collision/margin", PROPERTY_HINT_RANGE, "0.001,256,0.001"), "set_collision_margin", "get_collision_margin");
}

KinematicBody2D::KinematicBody2D() :
		PhysicsBody2D(Physics2DServer::BODY_MODE_KINEMATIC) {}
