/*
 * Moves one body through a simulation step and keeps its derived mass data, activity and contact
 * records up to date. integrate_forces gathers gravity and damping from the overlapping areas and
 * turns them and the applied forces into velocity, the constraints then adjust that velocity, and
 * integrate_velocities turns it into a new transform. Changes of mode or shapes queue the body in
 * its space for update_inertias instead of recomputing the inertia on the spot. Activating a
 * non-static body links it into the space's active list; without a space only its flag changes.
 */
#include "servers/physics_2d/body_2d_sw.h"

#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

// Only queues the work: several changes in a row cost one recomputation, since a body already in
// the list is not added again. Without a space nothing is queued, and set_space calls this again
// once the body has joined one.
void Body2DSW::_update_inertia() {
	if (get_space() && !inertia_update_list.in_list())
		get_space()->body_add_to_inertia_update_list(&inertia_update_list);
}

// Recomputes the inverses that impulses and integration multiply by. An inverse of 0 stands for an
// infinite mass or inertia, so forces and impulses leave that part of the motion unchanged.
void Body2DSW::update_inertias() {
	// Mass and inertia from the shapes (by the area of their boxes).
	switch (mode) {
		case Physics2DServer::BODY_MODE_RIGID: {
			// An inertia set through set_param stays. Breaking out also skips the mass below, so
			// set_param and set_mode have to write _inv_mass themselves.
			if (user_inertia)
				break;

			// The total is needed first, because the share of the mass each shape gets depends on
			// it.
			real_t total_area = 0;
			for (int i = 0; i < get_shape_count(); i++)
				total_area += get_shape_aabb(i).get_area();

			real_t _inertia = 0;
			for (int i = 0; i < get_shape_count(); i++) {
				const Shape2DSW *shape = get_shape(i);
				// With mass 3 and boxes of area 1 and 2 the shapes get 3 * 1 / 3 = 1 and 3 * 2 / 3
				// = 2. The local mass hides the member only inside the loop; the inverse mass
				// further down uses the whole mass again.
				real_t area = get_shape_aabb(i).get_area();
				// Shapes without area (segments, points) share the mass
				// equally when no shape has any.
				real_t mass = total_area > 0 ? area * this->mass / total_area : this->mass / get_shape_count();

				Matrix32 mtx = get_shape_transform(i);
				Vector2 scale = mtx.get_scale();
				// Parallel axis theorem: the shape's own moment plus its mass times the squared
				// distance from the body's origin. A shape of mass 2 at (3, 4) adds 2 * 25 = 50 to
				// its own moment.
				_inertia += shape->get_moment_of_inertia(mass, scale) + mass * mtx.get_origin().length_squared();
			}

			// A body without shapes sums up to 0 and gets an inverse of 0, so torque does not turn
			// it.
			_inv_inertia = _inertia > 0 ? 1.0 / _inertia : 0;
			_inv_mass = mass > 0 ? 1.0 / mass : 0;
		} break;
		case Physics2DServer::BODY_MODE_KINEMATIC:
		case Physics2DServer::BODY_MODE_STATIC: {
			_inv_inertia = 0;
			_inv_mass = 0;
		} break;
		case Physics2DServer::BODY_MODE_CHARACTER: {
			// With no inverse inertia a character is pushed by impulses but not turned by them.
			// The mass needs no zero test, as it starts at 1 and set_param refuses values of 0 or
			// less.
			_inv_inertia = 0;
			_inv_mass = 1.0 / mass;
		} break;
	}
}

// Keeps the flag and the membership in the space's active list in step. The early return keeps a
// repeated call from linking or unlinking the same list node twice.
void Body2DSW::set_active(bool p_active) {
	if (active == p_active)
		return;

	active = p_active;
	if (!p_active) {
		if (get_space())
			get_space()->body_remove_from_active_list(&active_list);
	} else {
		if (mode == Physics2DServer::BODY_MODE_STATIC)
			return; // static bodies are never active
		// Without a space only the flag is kept; set_space links the body when it joins one.
		if (get_space())
			get_space()->body_add_to_active_list(&active_list);
	}
}

// Refuses non-finite values first, as they would spread through velocities and transforms in the
// following steps.
void Body2DSW::set_param(Physics2DServer::BodyParameter p_param, real_t p_value) {
	ERR_FAIL_COND(!is_finite_real(p_value));
	switch (p_param) {
		case Physics2DServer::BODY_PARAM_BOUNCE: {
			bounce = p_value;
		} break;
		case Physics2DServer::BODY_PARAM_FRICTION: {
			friction = p_value;
		} break;
		case Physics2DServer::BODY_PARAM_MASS: {
			// Keeps the mass above 0, so the plain divisions by it are defined.
			ERR_FAIL_COND(p_value<=0);
			mass = p_value;
			// The inverse mass follows at once, also for a body whose
			// inertia was set explicitly (it is not recomputed then).
			if (mode == Physics2DServer::BODY_MODE_RIGID || mode == Physics2DServer::BODY_MODE_CHARACTER)
				_inv_mass = 1.0 / mass;
			// The inertia grows with the mass, so a computed one is out of date now.
			if (!user_inertia)
				_update_inertia();
		} break;
		case Physics2DServer::BODY_PARAM_INERTIA: {
			// A value of 0 or less hands the inertia back to the computation from the shapes; the
			// old inverse stays in use until update_inertias runs.
			if (p_value <= 0) {
				user_inertia = false;
				_update_inertia();
			} else {
				user_inertia = true;
				_inv_inertia = 1.0 / p_value;
			}
		} break;
		case Physics2DServer::BODY_PARAM_GRAVITY_SCALE: {
			gravity_scale = p_value;
		} break;
		case Physics2DServer::BODY_PARAM_LINEAR_DAMP: {
			linear_damp = p_value;
		} break;
		case Physics2DServer::BODY_PARAM_ANGULAR_DAMP: {
			angular_damp = p_value;
		} break;
		default: {
		}
	}
}

real_t Body2DSW::get_param(Physics2DServer::BodyParameter p_param) const {
	switch (p_param) {
		case Physics2DServer::BODY_PARAM_BOUNCE: {
			return bounce;
		}
		case Physics2DServer::BODY_PARAM_FRICTION: {
			return friction;
		}
		case Physics2DServer::BODY_PARAM_MASS: {
			return mass;
		}
		case Physics2DServer::BODY_PARAM_INERTIA: {
			// Only the inverse is stored, so it is inverted back, and 0 is reported for a body
			// that torque does not turn. After a change of shapes this is the old value until
			// update_inertias has run.
			return _inv_inertia == 0 ? 0 : 1.0 / _inv_inertia;
		}
		case Physics2DServer::BODY_PARAM_GRAVITY_SCALE: {
			return gravity_scale;
		}
		case Physics2DServer::BODY_PARAM_LINEAR_DAMP: {
			return linear_damp;
		}
		case Physics2DServer::BODY_PARAM_ANGULAR_DAMP: {
			return angular_damp;
		}
		default: {
		}
	}

	return 0;
}

// Switches the kind of body. The mode is stored before the rest because set_active reads it, and
// the inverse mass is set at once while the inertia waits for update_inertias.
void Body2DSW::set_mode(Physics2DServer::BodyMode p_mode) {
	Physics2DServer::BodyMode prev = mode;
	mode = p_mode;

	switch (p_mode) {
		case Physics2DServer::BODY_MODE_STATIC:
		case Physics2DServer::BODY_MODE_KINEMATIC: {
			// Static and kinematic transforms may carry a scale, since set_state does not
			// orthonormalize them, so the general inverse is needed here.
			_set_inv_transform(get_transform().affine_inverse());
			_inv_mass = 0;
			_set_static(p_mode == Physics2DServer::BODY_MODE_STATIC);
			// A kinematic body stays active here only if it has room for contact records;
			// otherwise it rests until, for instance, set_state gives it a target.
			set_active(p_mode == Physics2DServer::BODY_MODE_KINEMATIC && contacts.size());
			linear_velocity = Vector2();
			angular_velocity = 0;
			// Makes the next transform given to the body a jump, so that the distance from its old
			// place does not become a velocity.
			if (mode == Physics2DServer::BODY_MODE_KINEMATIC && prev != mode)
				first_time_kinematic = true;
		} break;
		case Physics2DServer::BODY_MODE_RIGID: {
			_inv_mass = mass > 0 ? (1.0 / mass) : 0;
			_set_static(false);
		} break;
		case Physics2DServer::BODY_MODE_CHARACTER: {
			_inv_mass = mass > 0 ? (1.0 / mass) : 0;
			_set_static(false);
		} break;
	}

	_update_inertia();
}

// Other shapes mean another inertia, and neighbours at rest may have lost or gained contact, so
// they are woken to find out.
void Body2DSW::_shapes_changed() {
	_update_inertia();
	wakeup_neighbours();
}

// Applies a state from outside, with rules that depend on the mode. A non-finite transform or
// velocity ends the call before anything is stored.
void Body2DSW::set_state(Physics2DServer::BodyState p_state, const Variant &p_variant) {
	switch (p_state) {
		case Physics2DServer::BODY_STATE_TRANSFORM: {
			Matrix32 t = p_variant;
			ERR_FAIL_COND(!is_finite_xform(t));
			if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
				// Reached during the next step (the first one jumps there).
				new_transform = t;
				// wakeup skips kinematic bodies, so the body is activated directly.
				set_active(true);
				if (first_time_kinematic) {
					// With transform and target equal, the next integrate_forces finds a motion of
					// zero.
					_set_transform(t);
					_set_inv_transform(get_transform().affine_inverse());
					first_time_kinematic = false;
				}
			} else if (mode == Physics2DServer::BODY_MODE_STATIC) {
				_set_transform(t);
				_set_inv_transform(get_transform().affine_inverse());
				// A static body is not woken itself, but bodies resting on it must notice that it
				// moved.
				wakeup_neighbours();
			} else {
				// Removes scale and skew, so the inverse for pure rotation and translation is
				// enough below. It comes before the comparison, so a scaled version of the current
				// transform counts as the same.
				t.orthonormalize();
				if (get_transform() == t)
					break; // the same transform does not wake the body
				_set_transform(t);
				_set_inv_transform(get_transform().inverse());
			}
			wakeup();
		} break;
		case Physics2DServer::BODY_STATE_LINEAR_VELOCITY: {
			Vector2 v = p_variant;
			ERR_FAIL_COND(!is_finite_vec(v));
			linear_velocity = v;
			// A sleeping body is out of the active list, so the new velocity would lie unused
			// without this.
			wakeup();
		} break;
		case Physics2DServer::BODY_STATE_ANGULAR_VELOCITY: {
			real_t v = p_variant;
			ERR_FAIL_COND(!is_finite_real(v));
			angular_velocity = v;
			wakeup();
		} break;
		case Physics2DServer::BODY_STATE_SLEEPING: {
			// The activity of these modes does not follow sleep requests: a kinematic body is
			// activated by a new target or by contact reporting.
			if (mode == Physics2DServer::BODY_MODE_STATIC || mode == Physics2DServer::BODY_MODE_KINEMATIC)
				break;
			bool do_sleep = p_variant;
			if (do_sleep) {
				// Clearing the velocities keeps the body from resuming its old motion when it
				// wakes.
				linear_velocity = Vector2();
				angular_velocity = 0;
				set_active(false);
			} else {
				set_active(true);
			}
		} break;
		case Physics2DServer::BODY_STATE_CAN_SLEEP: {
			can_sleep = p_variant;
			// A rigid body that is already asleep may not stay so once sleeping is forbidden.
			if (mode == Physics2DServer::BODY_MODE_RIGID && !active && !can_sleep)
				set_active(true);
		} break;
	}
}

Variant Body2DSW::get_state(Physics2DServer::BodyState p_state) const {
	switch (p_state) {
		case Physics2DServer::BODY_STATE_TRANSFORM: {
			return get_transform();
		}
		case Physics2DServer::BODY_STATE_LINEAR_VELOCITY: {
			return linear_velocity;
		}
		case Physics2DServer::BODY_STATE_ANGULAR_VELOCITY: {
			return angular_velocity;
		}
		case Physics2DServer::BODY_STATE_SLEEPING: {
			// Sleeping is the opposite of the active flag, so a kinematic body at rest reports
			// true too.
			return !is_active();
		}
		case Physics2DServer::BODY_STATE_CAN_SLEEP: {
			return can_sleep;
		}
	}

	return Variant();
}

// Moves the body to another space, or out of its space when p_space is null. The list nodes are
// linked into the old space's lists, so they are unlinked before _set_space replaces the pointer
// needed to reach them.
void Body2DSW::set_space(Space2DSW *p_space) {
	if (get_space()) {
		wakeup_neighbours();

		if (inertia_update_list.in_list())
			get_space()->body_remove_from_inertia_update_list(&inertia_update_list);
		if (active_list.in_list())
			get_space()->body_remove_from_active_list(&active_list);
		if (direct_state_query_list.in_list())
			get_space()->body_remove_from_state_query_list(&direct_state_query_list);
	}

	_set_space(p_space);

	if (get_space()) {
		// Changes made while there was no space could not be queued, so the inertia is queued now.
		_update_inertia();
		// (joining may already have woken it: a kinematic body entering an area)
		if (active && !active_list.in_list())
			get_space()->body_add_to_active_list(&active_list);
	}

	first_integration = false;
}

// Keeps one entry for each area with a count of the calls, so an area added twice is left only
// after two calls of remove_area.
void Body2DSW::add_area(Area2DSW *p_area) {
	for (int i = 0; i < areas.size(); i++) {
		if (areas[i].area == p_area) {
			// Vector is copy-on-write, so changing an element goes through ptrw.
			areas.ptrw()[i].refCount++;
			return;
		}
	}
	// Before the first area of higher priority.
	int pos = areas.size();
	// Equal priorities are passed over, so a new area goes after its equals: priority 1 added to
	// 0, 1, 2 gets position 2.
	for (int i = 0; i < areas.size(); i++) {
		if (areas[i].area->get_priority() > p_area->get_priority()) {
			pos = i;
			break;
		}
	}
	areas.insert(pos, AreaCMP(p_area));
}

void Body2DSW::remove_area(Area2DSW *p_area) {
	for (int i = 0; i < areas.size(); i++) {
		if (areas[i].area == p_area) {
			areas.ptrw()[i].refCount--;
			if (areas[i].refCount < 1)
				areas.remove(i);
			return;
		}
	}
}

// p_pos is the body's own index among the constraint's bodies; wakeup_neighbours uses it to skip
// the body itself.
void Body2DSW::add_constraint(Constraint2DSW *p_constraint, int p_pos) {
	constraint_map.push_back({ p_constraint, p_pos });
}

// Removes the first matching entry and keeps the order of the rest; an unknown constraint is
// ignored.
void Body2DSW::remove_constraint(Constraint2DSW *p_constraint) {
	for (int i = 0; i < constraint_map.size(); i++) {
		if (constraint_map[i].constraint == p_constraint) {
			constraint_map.remove(i);
			return;
		}
	}
}

// First half of a step. Bias velocities and contact records start from zero here, because they
// describe this step only.
void Body2DSW::integrate_forces(real_t p_step) {
	if (mode == Physics2DServer::BODY_MODE_STATIC)
		return;

	if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
		// The velocity that takes the body to its target in this step.
		Vector2 motion = new_transform.get_origin() - get_transform().get_origin();
		// Dividing by the step turns the distance into a speed: a target 5 units away with a step
		// of 0.1 gives 50 units per second.
		linear_velocity = motion / p_step;
		// The current Y axis is expressed in the target's frame, which leaves just the turn
		// between the two transforms.
		real_t rot = new_transform.affine_inverse().basis_xform(get_transform().elements[1]).angle();
		angular_velocity = rot / p_step;

		biased_angular_velocity = 0;
		biased_linear_velocity = Vector2();

		// The boxes cover the whole way.
		_update_shapes_with_motion(motion);
		contact_count = 0;
		return;
	}

	Area2DSW *def_area = get_space()->get_default_area();
	ERR_FAIL_COND(!def_area);

	// Area effects are summed anew in each step, so nothing remains from areas the body has left.
	gravity = Vector2();
	area_linear_damp = 0;
	area_angular_damp = 0;

	bool stopped = false;
	int ac = areas.size();
	if (ac) {
		// add_area orders by the priority at the time of insertion; sorting again takes in
		// priorities changed since. The pointer is taken afterwards, as sorting writes to the
		// vector and may move its storage.
		areas.sort();
		const AreaCMP *aa = &areas[0];
		for (int i = ac - 1; i >= 0 && !stopped; i--) {
			// This mode is the area's and hides the body's mode inside the loop.
			Physics2DServer::AreaSpaceOverrideMode mode = aa[i].area->get_space_override_mode();
			switch (mode) {
				case Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE:
				case Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE: {
					_compute_area_gravity_and_dampenings(aa[i].area);
					stopped = mode == Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE;
				} break;
				case Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE:
				case Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE_COMBINE: {
					// Drops what areas of higher priority added, as the loop runs from the highest
					// down. REPLACE then ends the walk, while REPLACE_COMBINE lets lower areas and
					// the default area add to it.
					gravity = Vector2();
					area_linear_damp = 0;
					area_angular_damp = 0;
					_compute_area_gravity_and_dampenings(aa[i].area);
					stopped = mode == Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE;
				} break;
				default: {
				}
			}
		}
	}
	// The default area acts as the last in the row, also for a body that is in no other area.
	if (!stopped)
		_compute_area_gravity_and_dampenings(def_area);

	gravity *= gravity_scale;

	// A body's own damping (0 or more) replaces the areas'.
	if (angular_damp >= 0)
		area_angular_damp = angular_damp;
	if (linear_damp >= 0)
		area_linear_damp = linear_damp;

	Vector2 motion;
	bool do_motion = false;

	// With integration omitted, gravity and damping are still computed and can be read, but they
	// leave the velocities alone.
	if (!omit_force_integration) {
		Vector2 force = gravity * mass;
		force += applied_force;
		real_t torque = applied_torque;

		real_t damp = 1.0 - p_step * area_linear_damp;
		// Strong damping stops the body instead of reversing it: damping 2 with a step of 0.1
		// gives a factor of 0.8, damping 20 would give -1 and is held at 0.
		if (damp < 0)
			damp = 0;
		real_t angular_damp_new = 1.0 - p_step * area_angular_damp;
		if (angular_damp_new < 0)
			angular_damp_new = 0;

		linear_velocity *= damp;
		angular_velocity *= angular_damp_new;

		// Gravity was multiplied by the mass and is divided by it here, so bodies of different
		// mass fall alike, while an applied force moves a heavier body less. Damping came first,
		// so it does not touch what this step adds.
		linear_velocity += _inv_mass * force * p_step;
		angular_velocity += _inv_inertia * torque * p_step;
	}

	if (continuous_cd_mode != Physics2DServer::CCD_MODE_DISABLED) {
		// The boxes cover the way the body is about to go, so that the
		// pairs of what it may hit exist (for a rigid body the stored new
		// transform equals the transform right after integration, so its
		// difference alone would cover nothing).
		motion = linear_velocity * p_step;
		do_motion = true;
	}

	biased_angular_velocity = 0;
	biased_linear_velocity = Vector2();

	if (do_motion) // shapes moved in the last integration, boxes cover the way
		_update_shapes_with_motion(motion);

	contact_count = 0;
}

// Adds one area's gravity and damping to the sums; resetting them is left to the caller.
void Body2DSW::_compute_area_gravity_and_dampenings(const Area2DSW *p_area) {
	if (p_area->is_gravity_point()) {
		// For a point area the gravity vector is a position in the area's own coordinates, and the
		// pull runs from the body's origin toward it.
		Vector2 v = p_area->get_transform().xform(p_area->get_gravity_vector()) - get_transform().get_origin();
		if (p_area->get_gravity_distance_scale() > 0) {
			// The pull falls with the square of d, and the added 1 keeps d away from 0: at
			// distance 100 with scale 0.01, d is 2 and a quarter of the gravity is left.
			real_t d = v.length() * p_area->get_gravity_distance_scale() + 1;
			gravity += v.normalized() * (p_area->get_gravity() / (d * d));
		} else {
			gravity += v.normalized() * p_area->get_gravity();
		}
	} else {
		gravity += p_area->get_gravity_vector() * p_area->get_gravity();
	}

	area_linear_damp += p_area->get_linear_damp();
	area_angular_damp += p_area->get_angular_damp();
}

void Body2DSW::integrate_velocities(real_t p_step) {
	if (mode == Physics2DServer::BODY_MODE_STATIC)
		return;

	// Queued before the kinematic branch returns, so kinematic bodies get their callback as well.
	if (fi_callback && get_space())
		get_space()->body_add_to_state_query_list(&direct_state_query_list);

	if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
		_set_transform(new_transform, false);
		_set_inv_transform(new_transform.affine_inverse());
		// In the step that moves the body its velocity is not zero; the following step finds
		// target and transform equal and puts it to rest. A body with room for contact records
		// stays active to go on reporting.
		if (contacts.size() == 0 && linear_velocity == Vector2() && angular_velocity == 0)
			set_active(false); // stopped moving
		return;
	}

	// The bias takes part in this one move but is not stored in the velocity, so a position
	// correction leaves no lasting speed.
	Vector2 total_linear_velocity = linear_velocity + biased_linear_velocity;
	real_t total_angular_velocity = angular_velocity + biased_angular_velocity;

	real_t angle = get_transform().get_rotation() - total_angular_velocity * p_step;
	Vector2 pos = get_transform().get_origin() + total_linear_velocity * p_step;

	bool ccd = continuous_cd_mode != Physics2DServer::CCD_MODE_DISABLED;
	_set_transform(Matrix32(angle, pos), !ccd);
	_set_inv_transform(get_transform().inverse());

	// With continuous detection the shapes (and their boxes, extended by the
	// motion) are updated by the next integrate_forces.
	if (ccd)
		new_transform = get_transform();
}

void Body2DSW::add_contact(const Vector2 &p_local_pos, const Vector2 &p_local_normal, real_t p_depth, int p_local_shape, const Vector2 &p_collider_pos, int p_collider_shape, ObjectID p_collider_instance_id, const RID &p_collider, const Vector2 &p_collider_velocity_at_pos) {
	int c_max = contacts.size();
	if (c_max == 0)
		return;

	Contact *c = contacts.ptrw();
	int idx = -1;

	if (contact_count < c_max) {
		idx = contact_count++;
	} else {
		// The records are full, so the shallowest is looked for: with depths 3, 1, 2 a new depth
		// of 2.5 replaces the 1, while 0.5 is dropped.
		real_t least_depth = 1e20;
		int least_deep = -1;
		for (int i = 0; i < c_max; i++) {
			if (i == 0 || c[i].depth < least_depth) {
				least_deep = i;
				least_depth = c[i].depth;
			}
		}

		if (least_deep >= 0 && least_depth < p_depth)
			idx = least_deep;
		if (idx == -1)
			return; // shallower than every record
	}

	c[idx].local_pos = p_local_pos;
	c[idx].local_normal = p_local_normal;
	c[idx].depth = p_depth;
	c[idx].local_shape = p_local_shape;
	c[idx].collider_pos = p_collider_pos;
	c[idx].collider_shape = p_collider_shape;
	c[idx].collider_instance_id = p_collider_instance_id;
	c[idx].collider = p_collider;
	c[idx].collider_velocity_at_pos = p_collider_velocity_at_pos;
}

// Activates the other rigid bodies that share a constraint with this one. It reaches direct
// neighbours only; bodies touching those are not woken by this call.
void Body2DSW::wakeup_neighbours() {
	for (int i = 0; i < constraint_map.size(); i++) {
		const Constraint2DSW *c = constraint_map[i].constraint;
		Body2DSW **n = c->get_body_ptr();
		int bc = c->get_body_count();

		for (int j = 0; j < bc; j++) {
			if (j == constraint_map[i].index)
				continue;
			Body2DSW *b = n[j];
			if (b->mode != Physics2DServer::BODY_MODE_RIGID)
				continue;

			if (!b->is_active())
				b->set_active(true);
		}
	}
}

// Points the shared direct state at this body and hands it to the registered method.
void Body2DSW::call_queries() {
	if (fi_callback) {
		Physics2DDirectBodyStateSW *dbs = Physics2DDirectBodyStateSW::singleton;
		ERR_FAIL_COND(!dbs);
		dbs->body = this;

		Variant v = dbs;

		// The receiver is kept by id and not by pointer, so its deletion is noticed before the
		// call.
		Object *obj = ObjectDB::get_instance(fi_callback->id);
		if (!obj) {
			// The receiver was deleted: the callback goes with it.
			set_force_integration_callback(0, StringName());
		} else {
			const Variant *vp[2] = { &v, &fi_callback->udata };

			Variant::CallError ce;
			// Without user data the method gets the state only; otherwise the data follows as
			// second argument.
			int argc = (fi_callback->udata.get_type() == Variant::NIL) ? 1 : 2;
			obj->call(fi_callback->method, vp, argc, ce);
		}
	}
}

// The metadata is read from the collider now, not from the contact record. The collider may have
// been freed or have lost shapes since the contact was recorded, hence the checks of its RID and
// shape index.
Variant Physics2DDirectBodyStateSW::get_contact_collider_shape_metadata(int p_contact_idx) const {
	ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), Variant());
	ERR_FAIL_COND_V(!body->get_space(), Variant());
	Physics2DServerSW *server = body->get_space()->get_direct_state()->server;
	ERR_FAIL_COND_V(!server, Variant());
	const Body2DSW::Contact &c = body->get_contact(p_contact_idx);
	if (!server->body_owner.owns(c.collider))
		return Variant(); // the collider is gone
	Body2DSW *other = server->body_owner.get(c.collider);
	ERR_FAIL_INDEX_V(c.collider_shape, other->get_shape_count(), Variant());
	return other->get_shape_metadata(c.collider_shape);
}

Physics2DDirectSpaceState *Physics2DDirectBodyStateSW::get_space_state() {
	ERR_FAIL_COND_V(!body->get_space(), nullptr);
	return body->get_space()->get_direct_state();
}

Physics2DDirectBodyStateSW *Physics2DDirectBodyStateSW::singleton = nullptr;

// Tells whether the body is ready to sleep and counts how long it has been still. A rigid body
// that can sleep must be in a space, since the thresholds come from there.
bool Body2DSW::sleep_test(real_t p_step) {
	if (mode == Physics2DServer::BODY_MODE_STATIC || mode == Physics2DServer::BODY_MODE_KINEMATIC)
		return true;
	else if (mode == Physics2DServer::BODY_MODE_CHARACTER)
		return !active; // characters sleep only when put to sleep
	else if (!can_sleep)
		return false;

	// Squares are compared to avoid a root: with a linear threshold of 2, a speed of 1.5 passes as
	// 2.25 < 4.
	if (Math::abs(angular_velocity) < get_space()->get_body_angular_velocity_sleep_treshold() && Math::abs(linear_velocity.length_squared()) < get_space()->get_body_linear_velocity_sleep_treshold() * get_space()->get_body_linear_velocity_sleep_treshold()) {
		still_time += p_step;
		return still_time > get_space()->get_body_time_to_sleep();
	} else {
		// One step above a threshold starts the count again, so the rest has to be unbroken.
		still_time = 0;
		return false;
	}
}

// Replaces the callback. The old one is deleted first, so an id of 0 simply removes it.
void Body2DSW::set_force_integration_callback(ObjectID p_id, const StringName &p_method, const Variant &p_udata) {
	if (fi_callback) {
		memdelete(fi_callback);
		fi_callback = nullptr;
	}

	if (p_id != 0) {
		fi_callback = memnew(ForceIntegrationCallback);
		fi_callback->id = p_id;
		fi_callback->method = p_method;
		fi_callback->udata = p_udata;
	}
}

// Each list node is given this body, so that a walk through a list leads back to it.
Body2DSW::Body2DSW() :
		CollisionObject2DSW(TYPE_BODY),
		active_list(this),
		inertia_update_list(this),
		direct_state_query_list(this) {
	_set_static(false);
}

Body2DSW::~Body2DSW() {
	if (fi_callback)
		memdelete(fi_callback);
}
