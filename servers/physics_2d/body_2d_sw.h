/*
 * Declares the state of a simulated body and the small inline operations on it, plus the object
 * through which a callback reads and changes that body. Between integrate_forces and
 * integrate_velocities, apply_impulse changes the lasting velocity, apply_bias_impulse changes a
 * correction that lives for one step, and add_contact fills the contact records. Apart from the
 * step length, the direct state holds no values of its own: its methods go to the body that
 * call_queries has set.
 */
#ifndef VX_BODY_2D_SW_H
#define VX_BODY_2D_SW_H

#include "core/string_name.h"
#include "core/set.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/collision_object_2d_sw.h"

class Constraint2DSW;

// A body of a space: static, kinematic, rigid or character. The body
// keeps its mode, transforms, velocities, parameters, the constraints that
// touch it and the areas it is in; integrate_forces and
// integrate_velocities are where a step moves it.
class Body2DSW : public CollisionObject2DSW {
	// Changed through set_mode, which also brings the inverse mass, the static flag and the
	// activity in line with it.
	Physics2DServer::BodyMode mode = Physics2DServer::BODY_MODE_RIGID;

	// Extra velocity for one step: cleared by integrate_forces, raised by apply_bias_impulse and
	// added to the motion by integrate_velocities.
	Vector2 biased_linear_velocity;
	real_t biased_angular_velocity = 0;

	Vector2 linear_velocity;
	real_t angular_velocity = 0;

	// A negative value means that the damping of the areas applies; 0 already counts as the body's
	// own and switches the areas' damping off.
	real_t linear_damp = -1;
	real_t angular_damp = -1;
	real_t gravity_scale = 1.0;

	real_t mass = 1;
	real_t bounce = 0;
	real_t friction = 1;

	// Inverses are stored because impulses multiply by them, and 0 can then stand for a body that
	// does not respond. The inertia stays 0 until update_inertias has run or a value is set
	// explicitly.
	real_t _inv_mass = 1;
	real_t _inv_inertia = 0;
	// True while the inertia comes from set_param, which keeps update_inertias from overwriting
	// it.
	bool user_inertia = false;

	// Results of the last integrate_forces for a rigid or character body: gravity after
	// gravity_scale, and damping after the body's own values have replaced the areas'.
	Vector2 gravity;
	real_t area_linear_damp = 0;
	real_t area_angular_damp = 0;

	// Time spent below both sleep thresholds without a break, in the unit of the step; sleep_test
	// adds to it and resets it.
	real_t still_time = 0;

	// Force and torque act in each step until they are changed, as integrate_forces does not clear
	// them.
	Vector2 applied_force;
	real_t applied_torque = 0;

	Vector2 one_way_collision_direction;
	real_t one_way_collision_max_depth = 0.1;

	// Nodes embedded in the body, so joining a list needs no allocation, but a node can be in one
	// list at a time. They must be unlinked before the body changes its space.
	SelfList<Body2DSW> active_list;
	SelfList<Body2DSW> inertia_update_list;
	SelfList<Body2DSW> direct_state_query_list;

	// Held by RID, so an entry does not depend on a pointer to the other body.
	Set<RID> exceptions;
	Physics2DServer::CCDMode continuous_cd_mode = Physics2DServer::CCD_MODE_DISABLED;
	// Skips damping, gravity and applied forces in integrate_forces; constraints and the existing
	// velocity still move the body.
	bool omit_force_integration = false;
	bool active = true;
	bool can_sleep = false;
	// Set on the change to kinematic and cleared by the first transform, which is applied at once
	// instead of being travelled to.
	bool first_time_kinematic = false;
	bool first_integration = false;
	// Whether the direction above differs from zero, kept so that the query needs no vector
	// comparison.
	bool using_one_way_cache = false;
	void _update_inertia();
	void _compute_area_gravity_and_dampenings(const Area2DSW *p_area);
	virtual void _shapes_changed() override;
	// For a kinematic body the target of the next step; with continuous detection a copy of the
	// transform reached by the last integration.
	Matrix32 new_transform;

	// Each constraint touching the body, with the body's index in it, in the
	// order the constraints were made.
	struct ConstraintEntry {
		Constraint2DSW *constraint;
		// The body's own place in the constraint's body array, so the other places are its
		// neighbours.
		int index;
	};
	Vector<ConstraintEntry> constraint_map;

	// An area with the number of times it was added. Equality goes by the area's RID but order by
	// its priority, so two different areas can be neither smaller nor equal to one another.
	struct AreaCMP {
		Area2DSW *area;
		int refCount;
		_FORCE_INLINE_ bool operator==(const AreaCMP &p_cmp) const { return area->get_self() == p_cmp.area->get_self(); }
		_FORCE_INLINE_ bool operator<(const AreaCMP &p_cmp) const { return area->get_priority() < p_cmp.area->get_priority(); }
		// Vector needs a default constructor for its elements; a real entry starts with a count of
		// 1.
		_FORCE_INLINE_ AreaCMP() :
				area(nullptr), refCount(0) {}
		_FORCE_INLINE_ AreaCMP(Area2DSW *p_area) {
			area = p_area;
			refCount = 1;
		}
	};

	Vector<AreaCMP> areas; // ascending priority

public:
	// One touching point as seen from this body: the local fields describe this body's side, the
	// collider fields the other one. The collider is kept as RID and instance id, so a record may
	// outlast it.
	struct Contact {
		Vector2 local_pos;
		Vector2 local_normal;
		real_t depth;
		int local_shape;
		Vector2 collider_pos;
		int collider_shape;
		ObjectID collider_instance_id;
		RID collider;
		Vector2 collider_velocity_at_pos;
	};

private:

	Vector<Contact> contacts; // no contacts by default (capacity 0)
	// Number of records valid for this step, from 0 to contacts.size(); entries beyond it are left
	// over from earlier steps.
	int contact_count = 0;
	// Only stored and returned by this class; add_contact does not compare depths with it.
	real_t contacts_reported_depth_treshold = 0;

	// Who to call and with what. The id is looked up at call time, so the record does not keep the
	// receiver alive.
	struct ForceIntegrationCallback {
		ObjectID id;
		StringName method;
		Variant udata;
	};

	// Owned by the body and null when no callback is set; replaced by
	// set_force_integration_callback and freed by the destructor.
	ForceIntegrationCallback *fi_callback = nullptr;

	// Marks and links for grouping bodies into islands. The body only keeps them; reading and
	// resetting is up to the code that builds the islands.
	uint64_t island_step = 0;
	Body2DSW *island_next = nullptr;
	Body2DSW *island_list_next = nullptr;

public:
	// An id of 0 removes the callback. With p_udata left out the method is called with one
	// argument.
	void set_force_integration_callback(ObjectID p_id, const StringName &p_method, const Variant &p_udata = Variant());
	_FORCE_INLINE_ bool has_force_integration_callback() const { return fi_callback != nullptr; }

	void add_area(Area2DSW *p_area);
	void remove_area(Area2DSW *p_area);
	_FORCE_INLINE_ int get_area_count() const { return areas.size(); }
	_FORCE_INLINE_ Area2DSW *get_area(int p_idx) const { return areas[p_idx].area; }

	// Sets the capacity and drops the records of the current step, since a smaller capacity could
	// otherwise leave contact_count beyond the end. A kinematic body is activated because it can
	// only report while it is processed.
	_FORCE_INLINE_ void set_max_contacts_reported(int p_size) {
		contacts.resize(MAX(p_size, 0));
		contact_count = 0;
		if (mode == Physics2DServer::BODY_MODE_KINEMATIC && p_size)
			set_active(true);
	}
	_FORCE_INLINE_ int get_max_contacts_reported() const { return contacts.size(); }
	_FORCE_INLINE_ bool can_report_contacts() const { return !contacts.empty(); }
	_FORCE_INLINE_ int get_contact_count() const { return contact_count; }
	// Does no range check of its own against contact_count; the direct state tests the index
	// before it calls this.
	_FORCE_INLINE_ const Contact &get_contact(int p_idx) const { return contacts[p_idx]; }

	// Records a contact of the step: appended while there is room, else it
	// replaces the shallowest record when deeper. A capacity of 0 records
	// nothing.
	void add_contact(const Vector2 &p_local_pos, const Vector2 &p_local_normal, real_t p_depth, int p_local_shape, const Vector2 &p_collider_pos, int p_collider_shape, ObjectID p_collider_instance_id, const RID &p_collider, const Vector2 &p_collider_velocity_at_pos);

	_FORCE_INLINE_ void set_contacts_reported_depth_treshold(real_t p_treshold) { contacts_reported_depth_treshold = p_treshold; }
	_FORCE_INLINE_ real_t get_contacts_reported_depth_treshold() const { return contacts_reported_depth_treshold; }

	_FORCE_INLINE_ void add_exception(const RID &p_exception) { exceptions.insert(p_exception); }
	_FORCE_INLINE_ void remove_exception(const RID &p_exception) { exceptions.erase(p_exception); }
	_FORCE_INLINE_ bool has_exception(const RID &p_exception) const { return exceptions.has(p_exception); }
	_FORCE_INLINE_ const Set<RID> &get_exceptions() const { return exceptions; }

	_FORCE_INLINE_ uint64_t get_island_step() const { return island_step; }
	_FORCE_INLINE_ void set_island_step(uint64_t p_step) { island_step = p_step; }

	_FORCE_INLINE_ Body2DSW *get_island_next() const { return island_next; }
	_FORCE_INLINE_ void set_island_next(Body2DSW *p_next) { island_next = p_next; }

	_FORCE_INLINE_ Body2DSW *get_island_list_next() const { return island_list_next; }
	_FORCE_INLINE_ void set_island_list_next(Body2DSW *p_next) { island_list_next = p_next; }

	void add_constraint(Constraint2DSW *p_constraint, int p_pos);
	void remove_constraint(Constraint2DSW *p_constraint);
	_FORCE_INLINE_ int get_constraint_count() const { return constraint_map.size(); }
	_FORCE_INLINE_ Constraint2DSW *get_constraint(int p_idx) const { return constraint_map[p_idx].constraint; }
	_FORCE_INLINE_ int get_constraint_index(int p_idx) const { return constraint_map[p_idx].index; }

	_FORCE_INLINE_ void set_omit_force_integration(bool p_omit) { omit_force_integration = p_omit; }
	_FORCE_INLINE_ bool get_omit_force_integration() const { return omit_force_integration; }

	// Unlike set_state, the plain velocity setters neither check the value nor wake the body.
	_FORCE_INLINE_ void set_linear_velocity(const Vector2 &p_velocity) { linear_velocity = p_velocity; }
	_FORCE_INLINE_ Vector2 get_linear_velocity() const { return linear_velocity; }

	_FORCE_INLINE_ void set_angular_velocity(real_t p_velocity) { angular_velocity = p_velocity; }
	_FORCE_INLINE_ real_t get_angular_velocity() const { return angular_velocity; }

	_FORCE_INLINE_ void set_biased_linear_velocity(const Vector2 &p_velocity) { biased_linear_velocity = p_velocity; }
	_FORCE_INLINE_ Vector2 get_biased_linear_velocity() const { return biased_linear_velocity; }

	_FORCE_INLINE_ void set_biased_angular_velocity(real_t p_velocity) { biased_angular_velocity = p_velocity; }
	_FORCE_INLINE_ real_t get_biased_angular_velocity() const { return biased_angular_velocity; }

	// p_pos is the offset from the body's origin, not a world position. With inverse mass 0.5 and
	// inverse inertia 0.1, an impulse (0, 4) at (2, 0) adds (0, 2) to the linear and 0.1 * 8 = 0.8
	// to the angular velocity. It does not wake the body.
	_FORCE_INLINE_ void apply_impulse(const Vector2 &p_pos, const Vector2 &p_j) {
		linear_velocity += p_j * _inv_mass;
		angular_velocity += _inv_inertia * p_pos.cross(p_j);
	}

	// Same arithmetic as apply_impulse, but the result moves the body in this step only and leaves
	// its real velocity as it was.
	_FORCE_INLINE_ void apply_bias_impulse(const Vector2 &p_pos, const Vector2 &p_j) {
		biased_linear_velocity += p_j * _inv_mass;
		biased_angular_velocity += _inv_inertia * p_pos.cross(p_j);
	}

	void set_active(bool p_active);
	_FORCE_INLINE_ bool is_active() const { return active; }

	// For rigid and character bodies inside a space. Kinematic bodies are left out, so code that
	// needs one active calls set_active.
	_FORCE_INLINE_ void wakeup() {
		if ((!get_space()) || mode == Physics2DServer::BODY_MODE_STATIC || mode == Physics2DServer::BODY_MODE_KINEMATIC)
			return;
		set_active(true);
	}

	void set_param(Physics2DServer::BodyParameter p_param, real_t p_value);
	real_t get_param(Physics2DServer::BodyParameter p_param) const;

	void set_mode(Physics2DServer::BodyMode p_mode);
	Physics2DServer::BodyMode get_mode() const { return mode; }

	void set_state(Physics2DServer::BodyState p_state, const Variant &p_variant);
	Variant get_state(Physics2DServer::BodyState p_state) const;

	void set_applied_force(const Vector2 &p_force) { applied_force = p_force; }
	Vector2 get_applied_force() const { return applied_force; }

	void set_applied_torque(real_t p_torque) { applied_torque = p_torque; }
	real_t get_applied_torque() const { return applied_torque; }

	// Adds to the force already applied, and off-centre forces add torque: (3, 0) at offset (0, 2)
	// gives 0 * 0 - 2 * 3 = -6. Repeated calls pile up, since a step does not clear the sums.
	_FORCE_INLINE_ void add_force(const Vector2 &p_force, const Vector2 &p_offset) {
		applied_force += p_force;
		applied_torque += p_offset.cross(p_force);
	}

	_FORCE_INLINE_ void set_continuous_collision_detection_mode(Physics2DServer::CCDMode p_mode) { continuous_cd_mode = p_mode; }
	_FORCE_INLINE_ Physics2DServer::CCDMode get_continuous_collision_detection_mode() const { return continuous_cd_mode; }

	void set_space(Space2DSW *p_space) override;

	void update_inertias();

	// These return what was last computed, so after a change of shapes they lag behind until
	// update_inertias runs.
	_FORCE_INLINE_ real_t get_inv_mass() const { return _inv_mass; }
	_FORCE_INLINE_ real_t get_inv_inertia() const { return _inv_inertia; }
	_FORCE_INLINE_ real_t get_friction() const { return friction; }
	_FORCE_INLINE_ Vector2 get_gravity() const { return gravity; }
	_FORCE_INLINE_ real_t get_bounce() const { return bounce; }
	// The body's own setting, possibly negative for unset; get_area_linear_damp gives the value in
	// effect.
	_FORCE_INLINE_ real_t get_linear_damp() const { return linear_damp; }
	_FORCE_INLINE_ real_t get_angular_damp() const { return angular_damp; }
	_FORCE_INLINE_ real_t get_area_linear_damp() const { return area_linear_damp; }
	_FORCE_INLINE_ real_t get_area_angular_damp() const { return area_angular_damp; }
	_FORCE_INLINE_ const Matrix32 &get_new_transform() const { return new_transform; }

	// A zero vector turns one-way collision off. The cached flag is renewed here, so the direction
	// must not be written directly.
	void set_one_way_collision_direction(const Vector2 &p_dir) {
		one_way_collision_direction = p_dir;
		using_one_way_cache = one_way_collision_direction != Vector2();
	}
	Vector2 get_one_way_collision_direction() const { return one_way_collision_direction; }
	_FORCE_INLINE_ bool is_using_one_way_collision() const { return using_one_way_cache; }

	void set_one_way_collision_max_depth(real_t p_depth) { one_way_collision_max_depth = p_depth; }
	real_t get_one_way_collision_max_depth() const { return one_way_collision_max_depth; }

	// One step of the body: forces (and, for a kinematic body, the velocity
	// that reaches its target transform) before the constraints are solved,
	// velocities into motion after.
	void integrate_forces(real_t p_step);
	// Expects integrate_forces to have run with the same step, as a kinematic body's velocity and
	// the cleared bias come from there.
	void integrate_velocities(real_t p_step);

	// The velocity of the body at a world point.
	_FORCE_INLINE_ Vector2 get_motion() const {
		if (mode > Physics2DServer::BODY_MODE_KINEMATIC)
			return new_transform.get_origin() - get_transform().get_origin();
		else if (mode == Physics2DServer::BODY_MODE_KINEMATIC)
			return get_transform().get_origin() - new_transform.get_origin();
		return Vector2();
	}

	// Linear velocity plus the part due to rotation, with r as the offset from the origin: an
	// angular velocity of 2 at r = (0, 3) adds (-6, 0). The bias velocities are left out.
	_FORCE_INLINE_ Vector2 get_velocity_at_point(const Vector2 &p_point) const {
		Vector2 r = p_point - get_transform().get_origin();
		return linear_velocity + Vector2(-angular_velocity * r.y, angular_velocity * r.x);
	}

	void call_queries();
	void wakeup_neighbours();

	// Changes still_time by p_step, so calling it more than once in a step would let the body fall
	// asleep too early.
	bool sleep_test(real_t p_step);

	Body2DSW();
	~Body2DSW();
};

// The direct state handed to force integration callbacks: one object of
// the server, pointed at the body whose callback runs.
class Physics2DDirectBodyStateSW : public Physics2DDirectBodyState {
	OBJ_TYPE(Physics2DDirectBodyStateSW, Physics2DDirectBodyState);

public:
	// Set by the constructor and used by call_queries, which needs the object to exist before a
	// callback can run.
	static Physics2DDirectBodyStateSW *singleton;
	// Must be set before the methods below are used, since they follow it without a null test. It
	// changes with each callback, so a receiver should not keep the state to read the same body
	// later.
	Body2DSW *body = nullptr;
	// Handed out by get_step as it is; call_queries does not set it, so it has to be filled in
	// before the callbacks run.
	real_t step = 0;

	// Gravity here already includes the body's gravity_scale, and the damping values are those in
	// effect after the body's own overrides.
	virtual Vector2 get_total_gravity() const override { return body->get_gravity(); }
	virtual float get_total_angular_damp() const override { return body->get_area_angular_damp(); }
	virtual float get_total_linear_damp() const override { return body->get_area_linear_damp(); }

	virtual float get_inverse_mass() const override { return body->get_inv_mass(); }
	virtual real_t get_inverse_inertia() const override { return body->get_inv_inertia(); }

	// Writes the velocity without waking the body.
	virtual void set_linear_velocity(const Vector2 &p_velocity) override { body->set_linear_velocity(p_velocity); }
	virtual Vector2 get_linear_velocity() const override { return body->get_linear_velocity(); }

	virtual void set_angular_velocity(real_t p_velocity) override { body->set_angular_velocity(p_velocity); }
	virtual real_t get_angular_velocity() const override { return body->get_angular_velocity(); }

	// Goes through set_state, so the rules of the mode hold: a kinematic body gets a new target, a
	// rigid one loses any scale.
	virtual void set_transform(const Matrix32 &p_transform) override { body->set_state(Physics2DServer::BODY_STATE_TRANSFORM, p_transform); }
	virtual Matrix32 get_transform() const override { return body->get_transform(); }

	// Changes the activity directly, so unlike the sleeping state in set_state it keeps the
	// velocities.
	virtual void set_sleep_state(bool p_enable) override { body->set_active(!p_enable); }
	virtual bool is_sleeping() const override { return !body->is_active(); }

	virtual int get_contact_count() const override { return body->get_contact_count(); }

	// The contact getters accept 0 to get_contact_count() - 1; another index reports an error and
	// returns the default given in the check.
	virtual Vector2 get_contact_local_pos(int p_contact_idx) const override {
		ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), Vector2());
		return body->get_contact(p_contact_idx).local_pos;
	}
	virtual Vector2 get_contact_local_normal(int p_contact_idx) const override {
		ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), Vector2());
		return body->get_contact(p_contact_idx).local_normal;
	}
	virtual int get_contact_local_shape(int p_contact_idx) const override {
		ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), -1);
		return body->get_contact(p_contact_idx).local_shape;
	}
	virtual RID get_contact_collider(int p_contact_idx) const override {
		ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), RID());
		return body->get_contact(p_contact_idx).collider;
	}
	virtual Vector2 get_contact_collider_pos(int p_contact_idx) const override {
		ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), Vector2());
		return body->get_contact(p_contact_idx).collider_pos;
	}
	virtual ObjectID get_contact_collider_id(int p_contact_idx) const override {
		ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), 0);
		return body->get_contact(p_contact_idx).collider_instance_id;
	}
	virtual int get_contact_collider_shape(int p_contact_idx) const override {
		ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), 0);
		return body->get_contact(p_contact_idx).collider_shape;
	}
	virtual Variant get_contact_collider_shape_metadata(int p_contact_idx) const override;
	virtual Vector2 get_contact_collider_velocity_at_pos(int p_contact_idx) const override {
		ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), Vector2());
		return body->get_contact(p_contact_idx).collider_velocity_at_pos;
	}

	virtual Physics2DDirectSpaceState *get_space_state() override;

	virtual real_t get_step() const override { return step; }

	// The newest object becomes the singleton. The destructor clears the pointer only if it still
	// refers to this object, so destroying an older one does not cut off its successor.
	Physics2DDirectBodyStateSW() { singleton = this; }
	~Physics2DDirectBodyStateSW() {
		if (singleton == this)
			singleton = nullptr;
	}
};

#endif
