/*
 * Keeps a local copy of every area setting beside a record of what currently overlaps the area.
 * Getters answer from the local copy, while setters also forward to the physics server. The record
 * is filled by the server callbacks and read by the overlap queries, so those depend on monitoring
 * being on.
 */
#ifndef VX_AREA_2D_H
#define VX_AREA_2D_H

#include "scene/2d/collision_object_2d.h"
#include "servers/physics_2d_server.h"

// A region of the 2D world: it reports the bodies and areas that enter and
// leave it, and may change gravity and damping for the bodies inside.
class Area2D : public CollisionObject2D {
	OBJ_TYPE(Area2D, CollisionObject2D);

public:
	// The numbering is relied on by the cast and range check in set_space_override_mode and by the
	// property's hint string, so a change here must be made there too.
	enum SpaceOverride {
		SPACE_OVERRIDE_DISABLED,
		SPACE_OVERRIDE_COMBINE,
		SPACE_OVERRIDE_COMBINE_REPLACE,
		SPACE_OVERRIDE_REPLACE,
		SPACE_OVERRIDE_REPLACE_COMBINE,
	};

private:
	SpaceOverride space_override = SPACE_OVERRIDE_DISABLED;
	Vector2 gravity_vec = Vector2(0, 1);
	real_t gravity = 98;
	bool gravity_is_point = false;
	real_t gravity_distance_scale = 0;
	real_t linear_damp = 0.1;
	real_t angular_damp = 1;
	uint32_t collision_mask = 1;
	uint32_t layer_mask = 1;
	int priority = 0;
	// Starts false so that the constructor's set_enable_monitoring(true) counts as a change and
	// registers the callbacks.
	bool monitoring = false;
	bool monitorable = false;

	// One overlap between a shape of the reported object and a shape of this area, both as shape
	// indices.
	struct ShapePair {
		int other_shape;
		int area_shape;
	};
	// Exists from an object's first overlapping pair until its last one is removed. While in_tree
	// is false, changes to shapes are recorded without signals.
	struct ObjectState {
		bool in_tree = false;
		Vector<ShapePair> shapes;
	};
	// Keyed by instance id: objects are looked up each time they are
	// reported, so a freed one is never handed to a signal.
	Map<ObjectID, ObjectState> body_map;
	Map<ObjectID, ObjectState> area_map;

	// Shared by the two callbacks below; p_area selects area_map over body_map and the matching
	// signal names.
	void _inout(bool p_area, int p_status, ObjectID p_instance, int p_other_shape, int p_area_shape);
	void _body_inout(int p_status, const RID &p_body, int p_instance, int p_body_shape, int p_area_shape);
	void _area_inout(int p_status, const RID &p_area, int p_instance, int p_area_shape, int p_self_shape);
	void _object_enter_tree(ObjectID p_id, bool p_area);
	void _object_exit_tree(ObjectID p_id, bool p_area);
	void _clear_monitoring();
	void _update_monitor_callbacks();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_space_override_mode(SpaceOverride p_mode);
	SpaceOverride get_space_override_mode() const { return space_override; }
	void set_gravity_is_point(bool p_enabled);
	bool is_gravity_a_point() const { return gravity_is_point; }
	void set_gravity_distance_scale(real_t p_scale);
	real_t get_gravity_distance_scale() const { return gravity_distance_scale; }
	void set_gravity_vector(const Vector2 &p_vec);
	Vector2 get_gravity_vector() const { return gravity_vec; }
	void set_gravity(real_t p_gravity);
	real_t get_gravity() const { return gravity; }
	void set_linear_damp(real_t p_damp);
	real_t get_linear_damp() const { return linear_damp; }
	void set_angular_damp(real_t p_damp);
	real_t get_angular_damp() const { return angular_damp; }
	void set_priority(int p_priority);
	int get_priority() const { return priority; }

	void set_enable_monitoring(bool p_enable);
	bool is_monitoring_enabled() const { return monitoring; }
	void set_monitorable(bool p_enable);
	bool is_monitorable() const { return monitorable; }

	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }
	void set_layer_mask(uint32_t p_mask);
	uint32_t get_layer_mask() const { return layer_mask; }
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;
	void set_layer_mask_bit(int p_bit, bool p_value);
	bool get_layer_mask_bit(int p_bit) const;

	// The live objects inside (requires monitoring).
	Array get_overlapping_bodies() const;
	Array get_overlapping_areas() const;
	// Both queries reject null with an error and return false.
	bool overlaps_body(Node *p_body) const;
	bool overlaps_area(Node *p_area) const;

	Area2D();
	~Area2D();
};

#endif
