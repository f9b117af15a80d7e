/*
 * Holds an area's settings and the bookkeeping between the pair constraints, which find overlaps,
 * and the flush, which reports them. A pair calls the inline add and remove methods; these change
 * a signed count under a key made of the other object and the two shapes, and queue the area with
 * its space. Gravity override and monitoring are independent: the override mode decides whether
 * pairs add the area to bodies, the callbacks whether they count.
 */
#ifndef VX_AREA_2D_SW_H
#define VX_AREA_2D_SW_H

#include "core/map.h"
#include "core/self_list.h"
#include "core/string_name.h"
#include "servers/physics_2d/collision_object_2d_sw.h"

class Space2DSW;
class Body2DSW;
class Constraint2DSW;

// A region of a space: it changes gravity and damping for the bodies inside
// (when its override mode says so) and reports bodies and areas entering
// and leaving to its monitor callbacks.
class Area2DSW : public CollisionObject2DSW {
	Physics2DServer::AreaSpaceOverrideMode space_override_mode = Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED;
	real_t gravity = 9.80665;
	Vector2 gravity_vector = Vector2(0, -1);
	bool gravity_is_point = false;
	real_t gravity_distance_scale = 0;
	real_t point_attenuation = 1;
	real_t linear_damp = 0.1;
	real_t angular_damp = 1.0;
	int priority = 0;
	bool monitorable = false;

	// An id of 0 means no receiver; _report() sets it back to 0 when it finds the object gone.
	ObjectID monitor_callback_id = 0;
	StringName monitor_callback_method;

	ObjectID area_monitor_callback_id = 0;
	StringName area_monitor_callback_method;

	// These nodes are part of the area itself, and in_list() tells whether it is already queued.
	SelfList<Area2DSW> monitor_query_list;
	SelfList<Area2DSW> moved_list;

	// Names one shape of the other object against one shape of this area, so a body with two
	// shapes inside is counted and reported once for each.
	struct BodyKey {
		RID rid;
		ObjectID instance_id;
		uint32_t body_shape;
		uint32_t area_shape;

		// Orders by rid, then body_shape, then area_shape: for one rid, shapes (1, 2) come before
		// (2, 0). instance_id takes no part; it is only carried along for the report.
		_FORCE_INLINE_ bool operator<(const BodyKey &p_key) const {
			if (rid == p_key.rid) {
				if (body_shape == p_key.body_shape) {
					return area_shape < p_key.area_shape;
				} else
					return body_shape < p_key.body_shape;
			} else
				return rid < p_key.rid;
		}

		_FORCE_INLINE_ BodyKey() {}
		BodyKey(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
		BodyKey(Area2DSW *p_area, uint32_t p_body_shape, uint32_t p_area_shape);
	};

	struct BodyState {
		// Starts at 0 because the map creates the entry on first use, and has to be signed because
		// an exit can be the first change after a flush.
		int state = 0;
		_FORCE_INLINE_ void inc() { state++; }
		_FORCE_INLINE_ void dec() { state--; }
	};

	Map<BodyKey, BodyState> monitored_bodies;
	Map<BodyKey, BodyState> monitored_areas;

	// The constraints touching the area, in the order they were made.
	Vector<Constraint2DSW *> constraints;

	virtual void _shapes_changed() override;
	void _queue_monitor_update();
	// Calls the receiver once for each key whose count is not 0, then forgets them.
	static void _report(Map<BodyKey, BodyState> &r_monitored, ObjectID &r_callback_id, const StringName &p_method);

public:
	void set_monitor_callback(ObjectID p_id, const StringName &p_method);
	_FORCE_INLINE_ bool has_monitor_callback() const { return monitor_callback_id; }

	void set_area_monitor_callback(ObjectID p_id, const StringName &p_method);
	_FORCE_INLINE_ bool has_area_monitor_callback() const { return area_monitor_callback_id; }

	_FORCE_INLINE_ void add_body_to_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	_FORCE_INLINE_ void remove_body_from_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);

	_FORCE_INLINE_ void add_area_to_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);
	_FORCE_INLINE_ void remove_area_from_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);

	void set_param(Physics2DServer::AreaParameter p_param, const Variant &p_value);
	Variant get_param(Physics2DServer::AreaParameter p_param) const;

	void set_space_override_mode(Physics2DServer::AreaSpaceOverrideMode p_mode);
	Physics2DServer::AreaSpaceOverrideMode get_space_override_mode() const { return space_override_mode; }

	_FORCE_INLINE_ real_t get_gravity() const { return gravity; }
	_FORCE_INLINE_ Vector2 get_gravity_vector() const { return gravity_vector; }
	_FORCE_INLINE_ bool is_gravity_point() const { return gravity_is_point; }
	_FORCE_INLINE_ real_t get_gravity_distance_scale() const { return gravity_distance_scale; }
	_FORCE_INLINE_ real_t get_point_attenuation() const { return point_attenuation; }
	_FORCE_INLINE_ real_t get_linear_damp() const { return linear_damp; }
	_FORCE_INLINE_ real_t get_angular_damp() const { return angular_damp; }
	_FORCE_INLINE_ int get_priority() const { return priority; }

	// Duplicates are not looked for: a pair adds itself once in its constructor and removes itself
	// in its destructor.
	_FORCE_INLINE_ void add_constraint(Constraint2DSW *p_constraint) { constraints.push_back(p_constraint); }
	void remove_constraint(Constraint2DSW *p_constraint);
	_FORCE_INLINE_ const Vector<Constraint2DSW *> &get_constraints() const { return constraints; }

	void set_monitorable(bool p_monitorable);
	_FORCE_INLINE_ bool is_monitorable() const { return monitorable; }

	void set_transform(const Matrix32 &p_transform);

	void set_space(Space2DSW *p_space) override;

	// Reports the entries and exits gathered since the last call.
	void call_queries();

	Area2DSW();
	~Area2DSW();
};

void Area2DSW::add_body_to_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	BodyKey bk(p_body, p_body_shape, p_area_shape);
	monitored_bodies[bk].inc();
	_queue_monitor_update();
}

void Area2DSW::remove_body_from_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	BodyKey bk(p_body, p_body_shape, p_area_shape);
	// Reporting empties the map, so the exit of a body reported earlier creates a fresh entry and
	// takes it from 0 to -1.
	monitored_bodies[bk].dec();
	_queue_monitor_update();
}

void Area2DSW::add_area_to_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	// The other area's shape takes the body_shape place and this area's own shape the area_shape
	// place, so _report() passes both kinds of key in the same argument order.
	BodyKey bk(p_area, p_area_shape, p_self_shape);
	monitored_areas[bk].inc();
	_queue_monitor_update();
}

void Area2DSW::remove_area_from_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	// The shape order must match add_area_to_query(), or the exit would be counted under another
	// key instead of cancelling the add.
	BodyKey bk(p_area, p_area_shape, p_self_shape);
	monitored_areas[bk].dec();
	_queue_monitor_update();
}

#endif
