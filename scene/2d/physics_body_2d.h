/*
 * Declares the scene nodes that stand for bodies of the 2D physics server, plus the object that
 * carries a motion test's answer. PhysicsBody2D holds the settings shared by the static, rigid and
 * kinematic bodies, which derive from it. Most settings are mirrored in node fields, so their
 * inline getters answer from the node without asking the server. RigidBody2D adds a state written
 * back by the simulation and an optional record of contacts. KinematicBody2D instead keeps what
 * its own moves met, for game code to read afterwards.
 */
#ifndef VX_PHYSICS_BODY_2D_H
#define VX_PHYSICS_BODY_2D_H

#include "scene/2d/collision_object_2d.h"
#include "servers/physics_2d_server.h"

// What a body's motion test met: filled by RigidBody2D::test_motion.
class Physics2DTestMotionResult : public Reference {
	OBJ_TYPE(Physics2DTestMotionResult, Reference);

protected:
	static void _bind_methods();

public:
	// Held whole as the server's own struct; the getters below pick single members out of it.
	Physics2DServer::MotionResult result;
	// Kept apart from result. The getters do not look at this flag, so callers ask is_colliding()
	// before they rely on a collision point, normal or collider.
	bool colliding = false;

	Vector2 get_motion() const { return result.motion; }
	Vector2 get_motion_remainder() const { return result.remainder; }
	Vector2 get_collision_point() const { return result.collision_point; }
	Vector2 get_collision_normal() const { return result.collision_normal; }
	Vector2 get_collider_velocity() const { return result.collider_velocity; }
	ObjectID get_collider_id() const { return result.collider_id; }
	RID get_collider_rid() const { return result.collider; }
	// Looked up by id: null once the collider is freed.
	Object *get_collider() const;
	int get_collider_shape() const { return result.collider_shape; }
	Variant get_collider_metadata() const { return result.collider_metadata; }
	bool is_colliding() const { return colliding; }

	Physics2DTestMotionResult() {}
};

// A collision object that is a body of the 2D physics server: its layers
// and masks, one-way collision and collision exceptions.
class PhysicsBody2D : public CollisionObject2D {
	OBJ_TYPE(PhysicsBody2D, CollisionObject2D);

	// One bit per layer, 32 in all. The default 1 has only bit 0 set, in both masks.
	uint32_t layer_mask = 1;
	uint32_t collision_mask = 1;
	Vector2 one_way_collision_direction;
	float one_way_collision_max_depth = 0;

	void _set_layers(uint32_t p_mask);
	uint32_t _get_layers() const;

protected:
	static void _bind_methods();
	// Protected, so the server's body mode is picked by a derived class when it is constructed and
	// not by outside code.
	PhysicsBody2D(Physics2DServer::BodyMode p_mode);

public:
	void set_layer_mask(uint32_t p_mask);
	uint32_t get_layer_mask() const { return layer_mask; }
	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }
	void set_layer_mask_bit(int p_bit, bool p_value);
	bool get_layer_mask_bit(int p_bit) const;
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;

	void set_one_way_collision_direction(const Vector2 &p_dir);
	Vector2 get_one_way_collision_direction() const { return one_way_collision_direction; }
	void set_one_way_collision_max_depth(float p_depth);
	float get_one_way_collision_max_depth() const { return one_way_collision_max_depth; }

	// Accepts any Node, so the compiler does not ensure that a physics body is passed.
	void add_collision_exception_with(Node *p_node);
	void remove_collision_exception_with(Node *p_node);

	PhysicsBody2D();
};

// An immovable body; its constant velocities move what touches it
// (a conveyor belt) while it stays where it is.
class StaticBody2D : public PhysicsBody2D {
	OBJ_TYPE(StaticBody2D, PhysicsBody2D);

	Vector2 constant_linear_velocity;
	real_t constant_angular_velocity = 0;
	real_t friction = 1;
	real_t bounce = 0;

protected:
	static void _bind_methods();

public:
	void set_constant_linear_velocity(const Vector2 &p_vel);
	Vector2 get_constant_linear_velocity() const { return constant_linear_velocity; }
	void set_constant_angular_velocity(real_t p_vel);
	real_t get_constant_angular_velocity() const { return constant_angular_velocity; }
	void set_friction(real_t p_friction);
	real_t get_friction() const { return friction; }
	void set_bounce(real_t p_bounce);
	real_t get_bounce() const { return bounce; }

	StaticBody2D();
};

// A body simulated by the server; every physics step its state comes
// back into the node.
class RigidBody2D : public PhysicsBody2D {
	OBJ_TYPE(RigidBody2D, PhysicsBody2D);

public:
	// The values are implicit, from MODE_RIGID = 0 to MODE_KINEMATIC = 3. Reordering them changes
	// the integers seen by whatever stores or passes a mode as a number.
	enum Mode {
		MODE_RIGID,
		MODE_STATIC,
		MODE_CHARACTER,
		MODE_KINEMATIC,
	};
	enum CCDMode {
		CCD_MODE_DISABLED,
		CCD_MODE_CAST_RAY,
		CCD_MODE_CAST_SHAPE,
	};

private:
	bool can_sleep = true;
	Mode mode = MODE_RIGID;
	real_t bounce = 0;
	real_t mass = 1;
	real_t friction = 1;
	real_t gravity_scale = 1;
	real_t linear_damp = -1;
	real_t angular_damp = -1;
	Vector2 linear_velocity;
	real_t angular_velocity = 0;
	bool sleeping = false;
	int max_contacts_reported = 0;
	bool custom_integrator = false;
	CCDMode ccd_mode = CCD_MODE_DISABLED;

	// One touching pair of shapes, identified by the index on the other body and the index on this
	// one.
	struct ShapePair {
		int body_shape;
		int local_shape;
		bool tagged;
		// Orders by body_shape, then by local_shape: (1, 5) comes before (2, 0), which comes
		// before (2, 3). The tagged flag takes no part, so two pairs that differ only in it count
		// as the same when sorted or searched.
		bool operator<(const ShapePair &p_sp) const {
			if (body_shape == p_sp.body_shape)
				return local_shape < p_sp.local_shape;
			return body_shape < p_sp.body_shape;
		}
		// Sets no field: a pair made this way has to be assigned before it is read.
		ShapePair() {}
		ShapePair(int p_bs, int p_ls) {
			body_shape = p_bs;
			local_shape = p_ls;
			tagged = false;
		}
	};
	// What is recorded for one other body: whether it is in the tree, and the shape pairs through
	// which it touches this one.
	struct BodyState {
		bool in_tree = false;
		Vector<ShapePair> shapes;
	};
	// Keyed by object id and not by pointer, so an entry can outlast its body without leaving a
	// dangling pointer behind.
	struct ContactMonitor {
		bool locked = false;
		Map<ObjectID, BodyState> body_map;
	};
	// Null means that monitoring is off; is_contact_monitor_enabled() tests just this. Code that
	// reads the record has to check the pointer first.
	ContactMonitor *contact_monitor = nullptr;

	void _body_enter_tree(ObjectID p_id);
	void _body_exit_tree(ObjectID p_id);
	// The shape indices come in the order ShapePair's constructor takes them: the other body's,
	// then this body's. Swapping them would still compile, as both are int.
	void _body_inout(int p_status, ObjectID p_instance, int p_body_shape, int p_local_shape);
	void _direct_state_changed(Object *p_state);

protected:
	static void _bind_methods();

public:
	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_mass(real_t p_mass);
	real_t get_mass() const { return mass; }
	void set_inertia(real_t p_inertia);
	// The class has no inertia field, so unlike get_mass() this cannot simply return a member.
	real_t get_inertia() const;
	void set_weight(real_t p_weight);
	// Derived from the mass on each call, so it follows set_mass() at once: a mass of 2 gives
	// 19.6. gravity_scale is not counted in.
	real_t get_weight() const { return mass * 9.8; }
	void set_friction(real_t p_friction);
	real_t get_friction() const { return friction; }
	void set_bounce(real_t p_bounce);
	real_t get_bounce() const { return bounce; }
	void set_gravity_scale(real_t p_scale);
	real_t get_gravity_scale() const { return gravity_scale; }
	void set_linear_damp(real_t p_damp);
	real_t get_linear_damp() const { return linear_damp; }
	void set_angular_damp(real_t p_damp);
	real_t get_angular_damp() const { return angular_damp; }
	void set_linear_velocity(const Vector2 &p_velocity);
	// Returns the node's copy of the velocity, not a fresh query to the server.
	Vector2 get_linear_velocity() const { return linear_velocity; }
	void set_axis_velocity(const Vector2 &p_axis);
	void set_angular_velocity(real_t p_velocity);
	real_t get_angular_velocity() const { return angular_velocity; }
	void set_use_custom_integrator(bool p_enable);
	bool is_using_custom_integrator() const { return custom_integrator; }
	void set_contact_monitor(bool p_enabled);
	bool is_contact_monitor_enabled() const { return contact_monitor != nullptr; }
	void set_max_contacts_reported(int p_amount);
	int get_max_contacts_reported() const { return max_contacts_reported; }
	void set_continuous_collision_detection_mode(CCDMode p_mode);
	CCDMode get_continuous_collision_detection_mode() const { return ccd_mode; }
	void set_sleeping(bool p_sleeping);
	bool is_sleeping() const { return sleeping; }
	void set_can_sleep(bool p_active);
	bool is_able_to_sleep() const { return can_sleep; }

	void apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse);
	void set_applied_force(const Vector2 &p_force);
	// Neither the applied force nor the applied torque is mirrored in a field here, so their
	// getters are not plain member reads.
	Vector2 get_applied_force() const;
	void set_applied_torque(float p_torque);
	float get_applied_torque() const;
	void add_force(const Vector2 &p_offset, const Vector2 &p_force);

	// p_result may be left out, which passes a null reference, when the returned bool is all the
	// caller needs. The default margin equals the initial collision_margin of KinematicBody2D.
	bool test_motion(const Vector2 &p_motion, float p_margin = 0.08, const Ref<Physics2DTestMotionResult> &p_result = Ref<Physics2DTestMotionResult>());
	// The live bodies of the contact record (empty with the monitor off).
	Array get_colliding_bodies() const;

	RigidBody2D();
	~RigidBody2D();
};

// A body moved by game code: moves stop at what they meet and report it.
class KinematicBody2D : public PhysicsBody2D {
	OBJ_TYPE(KinematicBody2D, PhysicsBody2D);

	float collision_margin = 0.08;

	// The record of a single collision, with this flag telling whether there is one. The collider
	// is kept as an id, so the record does not hold a pointer to an object that may be freed.
	bool colliding = false;
	Vector2 collision_pos;
	Vector2 collision_normal;
	Vector2 collider_vel;
	ObjectID collider = 0;
	RID collider_rid;
	int collider_shape = 0;
	Variant collider_metadata;
	Vector2 travel;

	// Results of move_and_slide, kept apart from the single record above because one slide can
	// meet several bodies.
	Vector2 move_and_slide_floor_velocity;
	bool move_and_slide_on_floor = false;
	bool move_and_slide_on_ceiling = false;
	bool move_and_slide_on_wall = false;
	Array move_and_slide_colliders;

	Variant _get_collider() const;

protected:
	static void _bind_methods();

public:
	Vector2 move(const Vector2 &p_motion);
	Vector2 move_to(const Vector2 &p_position);
	// Takes the starting transform as a parameter, so a motion can be tried from a place other
	// than where the body stands.
	bool test_move(const Matrix32 &p_from, const Vector2 &p_motion);
	// Takes a linear velocity, whereas move and test_move take a motion. p_max_bounces is an upper
	// bound, 4 unless the caller says otherwise.
	Vector2 move_and_slide(const Vector2 &p_linear_velocity, const Vector2 &p_floor_direction = Vector2(0, 0), float p_slope_stop_min_velocity = 5, int p_max_bounces = 4);

	Vector2 get_travel() const { return travel; }
	void revert_motion();

	bool is_colliding() const { return colliding; }
	Vector2 get_collision_pos() const;
	Vector2 get_collision_normal() const;
	Vector2 get_collider_velocity() const;
	Object *get_collider() const;
	int get_collider_shape() const;
	Variant get_collider_metadata() const;

	bool is_move_and_slide_on_floor() const { return move_and_slide_on_floor; }
	bool is_move_and_slide_on_wall() const { return move_and_slide_on_wall; }
	bool is_move_and_slide_on_ceiling() const { return move_and_slide_on_ceiling; }
	Array get_move_and_slide_colliders() const { return move_and_slide_colliders; }

	void set_collision_margin(float p_margin);
	float get_collision_margin() const { return collision_margin; }

	KinematicBody2D();
};

#endif
