#include "servers/physics_2d/body_2d_sw.h"

#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

void Body2DSW::_update_inertia() {
	if (get_space() && !inertia_update_list.in_list())
		get_space()->body_add_to_inertia_update_list(&inertia_update_list);
}

void Body2DSW::update_inertias() {
	// Mass and inertia from the shapes (by the area of their boxes).
	switch (mode) {
		case Physics2DServer::BODY_MODE_RIGID: {
			if (user_inertia)
				break;

			real_t total_area = 0;
			for (int i = 0; i < get_shape_count(); i++)
				total_area += get_shape_aabb(i).get_area();

			real_t _inertia = 0;
			for (int i = 0; i < get_shape_count(); i++) {
				const Shape2DSW *shape = get_shape(i);
				real_t area = get_shape_aabb(i).get_area();
				real_t mass = total_area > 0 ? area * this->mass / total_area : 0;

				Matrix32 mtx = get_shape_transform(i);
				Vector2 scale = mtx.get_scale();
				_inertia += shape->get_moment_of_inertia(mass, scale) + mass * mtx.get_origin().length_squared();
			}

			_inv_inertia = _inertia > 0 ? 1.0 / _inertia : 0;
			_inv_mass = mass > 0 ? 1.0 / mass : 0;
		} break;
		case Physics2DServer::BODY_MODE_KINEMATIC:
		case Physics2DServer::BODY_MODE_STATIC: {
			_inv_inertia = 0;
			_inv_mass = 0;
		} break;
		case Physics2DServer::BODY_MODE_CHARACTER: {
			_inv_inertia = 0;
			_inv_mass = 1.0 / mass;
		} break;
	}
}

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
		if (get_space())
			get_space()->body_add_to_active_list(&active_list);
	}
}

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
			ERR_FAIL_COND(p_value <= 0);
			mass = p_value;
			_update_inertia();
		} break;
		case Physics2DServer::BODY_PARAM_INERTIA: {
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

void Body2DSW::set_mode(Physics2DServer::BodyMode p_mode) {
	Physics2DServer::BodyMode prev = mode;
	mode = p_mode;

	switch (p_mode) {
		case Physics2DServer::BODY_MODE_STATIC:
		case Physics2DServer::BODY_MODE_KINEMATIC: {
			_set_inv_transform(get_transform().affine_inverse());
			_inv_mass = 0;
			_set_static(p_mode == Physics2DServer::BODY_MODE_STATIC);
			set_active(p_mode == Physics2DServer::BODY_MODE_KINEMATIC && contacts.size());
			linear_velocity = Vector2();
			angular_velocity = 0;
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

void Body2DSW::_shapes_changed() {
	_update_inertia();
	wakeup_neighbours();
}

void Body2DSW::set_state(Physics2DServer::BodyState p_state, const Variant &p_variant) {
	switch (p_state) {
		case Physics2DServer::BODY_STATE_TRANSFORM: {
			Matrix32 t = p_variant;
			ERR_FAIL_COND(!is_finite_xform(t));
			if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
				// Reached during the next step (the first one jumps there).
				new_transform = t;
				set_active(true);
				if (first_time_kinematic) {
					_set_transform(t);
					_set_inv_transform(get_transform().affine_inverse());
					first_time_kinematic = false;
				}
			} else if (mode == Physics2DServer::BODY_MODE_STATIC) {
				_set_transform(t);
				_set_inv_transform(get_transform().affine_inverse());
				wakeup_neighbours();
			} else {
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
			wakeup();
		} break;
		case Physics2DServer::BODY_STATE_ANGULAR_VELOCITY: {
			real_t v = p_variant;
			ERR_FAIL_COND(!is_finite_real(v));
			angular_velocity = v;
			wakeup();
		} break;
		case Physics2DServer::BODY_STATE_SLEEPING: {
			if (mode == Physics2DServer::BODY_MODE_STATIC || mode == Physics2DServer::BODY_MODE_KINEMATIC)
				break;
			bool do_sleep = p_variant;
			if (do_sleep) {
				linear_velocity = Vector2();
				angular_velocity = 0;
				set_active(false);
			} else {
				set_active(true);
			}
		} break;
		case Physics2DServer::BODY_STATE_CAN_SLEEP: {
			can_sleep = p_variant;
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
			return !is_active();
		}
		case Physics2DServer::BODY_STATE_CAN_SLEEP: {
			return can_sleep;
		}
	}

	return Variant();
}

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
		_update_inertia();
		// (joining may already have woken it: a kinematic body entering an area)
		if (active && !active_list.in_list())
			get_space()->body_add_to_active_list(&active_list);
	}

	first_integration = false;
}

void Body2DSW::add_area(Area2DSW *p_area) {
	for (int i = 0; i < areas.size(); i++) {
		if (areas[i].area == p_area) {
			areas.ptrw()[i].refCount++;
			return;
		}
	}
	// Before the first area of higher priority.
	int pos = areas.size();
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

void Body2DSW::add_constraint(Constraint2DSW *p_constraint, int p_pos) {
	constraint_map.push_back({ p_constraint, p_pos });
}

void Body2DSW::remove_constraint(Constraint2DSW *p_constraint) {
	for (int i = 0; i < constraint_map.size(); i++) {
		if (constraint_map[i].constraint == p_constraint) {
			constraint_map.remove(i);
			return;
		}
	}
}

void Body2DSW::integrate_forces(real_t p_step) {
	if (mode == Physics2DServer::BODY_MODE_STATIC)
		return;

	if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
		// The velocity that takes the body to its target in this step.
		Vector2 motion = new_transform.get_origin() - get_transform().get_origin();
		linear_velocity = motion / p_step;
		real_t rot = new_transform.affine_inverse().basis_xform(get_transform().elements[1]).angle();
		angular_velocity = rot / p_step;

		biased_angular_velocity = 0;
		biased_linear_velocity = Vector2();

		// The boxes cover the whole way.
		_update_shapes_with_motion(motion);
		contact_count = 0;
		return;
	}

	// Rigid and character bodies: gravity, damping and applied forces are
	// integrated here by the body solver.

	biased_angular_velocity = 0;
	biased_linear_velocity = Vector2();
	contact_count = 0;
}

void Body2DSW::integrate_velocities(real_t p_step) {
	if (mode == Physics2DServer::BODY_MODE_STATIC)
		return;

	if (fi_callback && get_space())
		get_space()->body_add_to_state_query_list(&direct_state_query_list);

	if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
		_set_transform(new_transform, false);
		_set_inv_transform(new_transform.affine_inverse());
		if (contacts.size() == 0 && linear_velocity == Vector2() && angular_velocity == 0)
			set_active(false); // stopped moving
		return;
	}

	// Rigid and character bodies: the body solver turns velocities into
	// motion here.
}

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

void Body2DSW::call_queries() {
	if (fi_callback) {
		// Reporting the body state to the callback belongs to the body
		// solver (with the direct body state); a deleted receiver is dropped.
		Object *obj = ObjectDB::get_instance(fi_callback->id);
		if (!obj)
			set_force_integration_callback(0, StringName());
	}
}

bool Body2DSW::sleep_test(real_t p_step) {
	if (mode == Physics2DServer::BODY_MODE_STATIC || mode == Physics2DServer::BODY_MODE_KINEMATIC)
		return true;
	else if (mode == Physics2DServer::BODY_MODE_CHARACTER)
		return !active; // characters sleep only when put to sleep
	else if (!can_sleep)
		return false;

	if (Math::abs(angular_velocity) < get_space()->get_body_angular_velocity_sleep_treshold() && Math::abs(linear_velocity.length_squared()) < get_space()->get_body_linear_velocity_sleep_treshold() * get_space()->get_body_linear_velocity_sleep_treshold()) {
		still_time += p_step;
		return still_time > get_space()->get_body_time_to_sleep();
	} else {
		still_time = 0;
		return false;
	}
}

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
