/*
 * Gathers what happens to an area and hands it on at the next flush. A change of transform or
 * shape puts the area on its space's moved list, and overlaps counted by the pair constraints put
 * it on the monitor query list. call_queries() then turns the net counts into calls on the
 * receivers, which are kept as object ids because they can be freed in the meantime. Both lists
 * belong to the current space, so set_space() takes the area off them before it switches.
 */
#include "servers/physics_2d/area_2d_sw.h"

#include "core/object.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

// The key copies the RID and instance id and keeps no pointer, so an exit can still be reported
// after the body is freed.
Area2DSW::BodyKey::BodyKey(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	rid = p_body->get_self();
	instance_id = p_body->get_instance_id();
	body_shape = p_body_shape;
	area_shape = p_area_shape;
}

Area2DSW::BodyKey::BodyKey(Area2DSW *p_area, uint32_t p_body_shape, uint32_t p_area_shape) {
	rid = p_area->get_self();
	instance_id = p_area->get_instance_id();
	body_shape = p_body_shape;
	area_shape = p_area_shape;
}

void Area2DSW::_shapes_changed() {
	if (get_space())
		get_space()->area_add_to_moved_list(&moved_list);
}

void Area2DSW::_queue_monitor_update() {
	ERR_FAIL_COND(!get_space());
	// However many overlaps change before the flush, the area is queued once.
	if (!monitor_query_list.in_list())
		get_space()->area_add_to_monitor_query_list(&monitor_query_list);
}

void Area2DSW::set_transform(const Matrix32 &p_transform) {
	if (get_space())
		get_space()->area_add_to_moved_list(&moved_list);

	_set_transform(p_transform);
	_set_inv_transform(p_transform.affine_inverse());
}

void Area2DSW::set_space(Space2DSW *p_space) {
	// The list nodes are unlinked while get_space() still returns the old space; after
	// _set_space() the old lists could no longer be reached from here.
	if (get_space()) {
		if (monitor_query_list.in_list())
			get_space()->area_remove_from_monitor_query_list(&monitor_query_list);
		if (moved_list.in_list())
			get_space()->area_remove_from_moved_list(&moved_list);
	}

	monitored_bodies.clear();
	monitored_areas.clear();

	_set_space(p_space);
}

void Area2DSW::set_monitor_callback(ObjectID p_id, const StringName &p_method) {
	// The same receiver with another method keeps the counts gathered so far, which go to the new
	// method at the next flush. A different receiver, below, starts from empty maps.
	if (p_id == monitor_callback_id) {
		monitor_callback_method = p_method;
		return;
	}

	monitor_callback_id = p_id;
	monitor_callback_method = p_method;

	monitored_bodies.clear();
	monitored_areas.clear();
}

void Area2DSW::set_area_monitor_callback(ObjectID p_id, const StringName &p_method) {
	if (p_id == area_monitor_callback_id) {
		area_monitor_callback_method = p_method;
		return;
	}

	area_monitor_callback_id = p_id;
	area_monitor_callback_method = p_method;

	monitored_bodies.clear();
	monitored_areas.clear();
}

void Area2DSW::set_space_override_mode(Physics2DServer::AreaSpaceOverrideMode p_mode) {
	bool do_override = p_mode != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED;
	// Pairs only ask whether the mode is DISABLED, so going from one enabled mode to another needs
	// no new pairs.
	if (do_override == (space_override_mode != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED)) {
		space_override_mode = p_mode;
		return;
	}
	// The pairs are made again, so that bodies inside learn of the change.
	if (get_space())
		_unregister_shapes();
	// The mode changes between removing and adding the shapes: a pair's destructor reads it to
	// decide on remove_area(), so it must still see the mode under which add_area() was called.
	space_override_mode = p_mode;
	if (get_space())
		_shape_changed();
}

void Area2DSW::set_param(Physics2DServer::AreaParameter p_param, const Variant &p_value) {
	// A real or vector that is not finite is refused and the old value stays, which keeps NaN and
	// infinity out of what the getters return.
	switch (p_param) {
		case Physics2DServer::AREA_PARAM_GRAVITY: {
			real_t v = p_value;
			ERR_FAIL_COND(!is_finite_real(v));
			gravity = v;
		} break;
		case Physics2DServer::AREA_PARAM_GRAVITY_VECTOR: {
			Vector2 v = p_value;
			ERR_FAIL_COND(!is_finite_vec(v));
			gravity_vector = v;
		} break;
		case Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT: gravity_is_point = p_value; break;
		case Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE: {
			real_t v = p_value;
			ERR_FAIL_COND(!is_finite_real(v));
			gravity_distance_scale = v;
		} break;
		case Physics2DServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION: {
			real_t v = p_value;
			ERR_FAIL_COND(!is_finite_real(v));
			point_attenuation = v;
		} break;
		case Physics2DServer::AREA_PARAM_LINEAR_DAMP: {
			real_t v = p_value;
			ERR_FAIL_COND(!is_finite_real(v));
			linear_damp = v;
		} break;
		case Physics2DServer::AREA_PARAM_ANGULAR_DAMP: {
			real_t v = p_value;
			ERR_FAIL_COND(!is_finite_real(v));
			angular_damp = v;
		} break;
		case Physics2DServer::AREA_PARAM_PRIORITY: priority = p_value; break;
	}
}

Variant Area2DSW::get_param(Physics2DServer::AreaParameter p_param) const {
	switch (p_param) {
		case Physics2DServer::AREA_PARAM_GRAVITY: return gravity;
		case Physics2DServer::AREA_PARAM_GRAVITY_VECTOR: return gravity_vector;
		case Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT: return gravity_is_point;
		case Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE: return gravity_distance_scale;
		case Physics2DServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION: return point_attenuation;
		case Physics2DServer::AREA_PARAM_LINEAR_DAMP: return linear_damp;
		case Physics2DServer::AREA_PARAM_ANGULAR_DAMP: return angular_damp;
		case Physics2DServer::AREA_PARAM_PRIORITY: return priority;
	}

	return Variant();
}

// Drops the first match and stops; a pointer that is not in the list changes nothing.
void Area2DSW::remove_constraint(Constraint2DSW *p_constraint) {
	for (int i = 0; i < constraints.size(); i++) {
		if (constraints[i] == p_constraint) {
			constraints.remove(i);
			return;
		}
	}
}

void Area2DSW::set_monitorable(bool p_monitorable) {
	if (monitorable == p_monitorable)
		return;

	monitorable = p_monitorable;
	// Static is kept as the reverse of monitorable, which is also how the constructor leaves it.
	_set_static(!monitorable);
}

void Area2DSW::_report(Map<BodyKey, BodyState> &r_monitored, ObjectID &r_callback_id, const StringName &p_method) {
	if (!r_callback_id || r_monitored.empty()) {
		r_monitored.clear();
		return;
	}

	Object *obj = ObjectDB::get_instance(r_callback_id);
	if (!obj) {
		// The receiver is gone: it is forgotten, silently.
		r_monitored.clear();
		r_callback_id = 0;
		return;
	}

	// Taken out first: what the calls cause (a body freed by a receiver)
	// is reported at the next flush.
	Map<BodyKey, BodyState> pending = r_monitored;
	r_monitored.clear();

	Variant res[5];
	const Variant *resptr[5];
	for (int i = 0; i < 5; i++)
		resptr[i] = &res[i];

	for (Map<BodyKey, BodyState>::Element *E = pending.front(); E; E = E->next()) {
		// The sign of the net count picks the message: one entry gives 1 and AREA_BODY_ADDED, an
		// exit whose entry was reported earlier gives -1 and AREA_BODY_REMOVED, and an entry plus
		// an exit gives 0 and no call.
		if (E->get().state == 0)
			continue; // entered and left again before the report

		res[0] = E->get().state > 0 ? Physics2DServer::AREA_BODY_ADDED : Physics2DServer::AREA_BODY_REMOVED;
		res[1] = E->key().rid;
		res[2] = E->key().instance_id;
		res[3] = E->key().body_shape;
		res[4] = E->key().area_shape;

		Variant::CallError ce;
		obj->call(p_method, resptr, 5, ce);
		// r_callback_id refers to the area's own field, so this lookup also picks up a receiver
		// that the call has just replaced.
		obj = ObjectDB::get_instance(r_callback_id);
		if (!obj)
			break; // the receiver freed itself
	}
}

void Area2DSW::call_queries() {
	_report(monitored_bodies, monitor_callback_id, monitor_callback_method);
	_report(monitored_areas, area_monitor_callback_id, area_monitor_callback_method);
}

Area2DSW::Area2DSW() :
		CollisionObject2DSW(TYPE_AREA),
		monitor_query_list(this),
		moved_list(this) {
	_set_static(true); // areas are static until monitorable
}

Area2DSW::~Area2DSW() {
}
