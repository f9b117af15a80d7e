#include "servers/physics_2d/body_pair_2d_sw.h"

#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

#define POSITION_CORRECTION
#define ACCUMULATE_IMPULSES

void BodyPair2DSW::_add_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_self) {
	BodyPair2DSW *self = (BodyPair2DSW *)p_self;
	self->contact_added_callback(p_point_A, p_point_B);
}

void BodyPair2DSW::contact_added_callback(const Vector2 &p_point_A, const Vector2 &p_point_B) {
	// Points come in A's frame without translation (B is offset_B away).
	Vector2 local_A = A->get_inv_transform().basis_xform(p_point_A);
	Vector2 local_B = B->get_inv_transform().basis_xform(p_point_B - offset_B);

	Contact contact;
	contact.acc_normal_impulse = 0;
	contact.acc_bias_impulse = 0;
	contact.acc_tangent_impulse = 0;
	contact.local_A = local_A;
	contact.local_B = local_B;
	contact.reused = true;

	Vector2 n = p_point_A - p_point_B;
	if (n == Vector2()) {
		// Touching points: the normal is the axis the narrow phase found
		// (it gives it through the pair's axis while reporting).
		n = sep_axis;
		if (n == Vector2())
			return; // no direction to push along
	}
	contact.normal = n.normalized();

	// Recycle a stored contact that is close enough (keeps its impulses).
	real_t recycle_radius_2 = space->get_contact_recycle_radius() * space->get_contact_recycle_radius();
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		if (c.local_A.distance_squared_to(local_A) < recycle_radius_2 &&
				c.local_B.distance_squared_to(local_B) < recycle_radius_2) {
			contact.acc_normal_impulse = c.acc_normal_impulse;
			contact.acc_tangent_impulse = c.acc_tangent_impulse;
			contact.acc_bias_impulse = c.acc_bias_impulse;
			c = contact;
			return;
		}
	}

	if (contact_count == MAX_CONTACTS) {
		// Full: the least deep of the stored ones and the new one goes.
		int least_deep = -1;
		real_t min_depth = 1e10;

		for (int i = 0; i <= contact_count; i++) {
			Contact &c = (i == contact_count) ? contact : contacts[i];
			Vector2 global_A = A->get_transform().basis_xform(c.local_A);
			Vector2 global_B = B->get_transform().basis_xform(c.local_B) + offset_B;

			Vector2 axis = global_A - global_B;
			real_t depth = axis.dot(c.normal);

			if (depth < min_depth) {
				min_depth = depth;
				least_deep = i;
			}
		}

		ERR_FAIL_COND(least_deep == -1);

		if (least_deep < contact_count) // replace the stored one
			contacts[least_deep] = contact;
		return; // else the new one is the least deep: dropped
	}

	contacts[contact_count++] = contact;
}

void BodyPair2DSW::_validate_contacts() {
	// Contacts that drifted apart go. A contact the narrow phase did not
	// report again stays while its two points remain close: the narrow
	// phase gives a single corner as soon as two faces are not exactly
	// parallel, and a box resting on another would otherwise rock from
	// corner to corner, each step on one point.
	real_t max_separation = space->get_contact_max_separation();
	real_t max_separation2 = max_separation * max_separation;

	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];

		bool erase = false;
		{
			c.reused = false;

			Vector2 global_A = A->get_transform().basis_xform(c.local_A);
			Vector2 global_B = B->get_transform().basis_xform(c.local_B) + offset_B;
			Vector2 axis = global_A - global_B;
			real_t depth = axis.dot(c.normal);

			if (depth < -max_separation || (global_B + c.normal * depth - global_A).length_squared() > max_separation2)
				erase = true;
		}

		if (erase) {
			// Move the last contact into this slot.
			if (i < (contact_count - 1))
				contacts[i] = contacts[contact_count - 1];
			contact_count--;
			i--;
		}
	}
}

bool BodyPair2DSW::_test_ccd(real_t p_step, Body2DSW *p_A, int p_shape_A, const Matrix32 &p_xform_A, Body2DSW *p_B, int p_shape_B, const Matrix32 &p_xform_B, bool p_swap_result) {
	Vector2 motion = p_A->get_linear_velocity() * p_step;
	real_t mlen = motion.length();
	if (mlen < CMP_EPSILON)
		return false;

	Vector2 mnormal = motion / mlen;

	real_t min, max;
	p_A->get_shape(p_shape_A)->project_rangev(mnormal, p_xform_A, min, max);
	bool fast_object = mlen > (max - min) * 0.3; // moves more than a third of its size along the motion

	if (!fast_object)
		return false;

	// A ray from the leading point of the shape along the motion.
	Vector2 local_dir = p_xform_A.basis_xform_inv(mnormal).normalized();
	Vector2 supp = p_xform_A.xform(p_A->get_shape(p_shape_A)->get_support(local_dir));
	Vector2 from = supp - motion * 0.1;
	Vector2 to = supp + motion;

	Matrix32 from_inv = p_xform_B.affine_inverse();

	Vector2 rpos, rnorm;
	if (!p_B->get_shape(p_shape_B)->intersect_segment(from_inv.xform(from), from_inv.xform(to), rpos, rnorm))
		return false;

	// A contact between where the ray met B and where A would be.
	Vector2 contact_A = to;
	Vector2 contact_B = p_xform_B.xform(rpos);

	if (p_swap_result)
		contact_added_callback(contact_B, contact_A);
	else
		contact_added_callback(contact_A, contact_B);

	return true;
}

static real_t combine_bounce(Body2DSW *A, Body2DSW *B) {
	return MAX(A->get_bounce(), B->get_bounce());
}

static real_t combine_friction(Body2DSW *A, Body2DSW *B) {
	return A->get_friction() * B->get_friction();
}

bool BodyPair2DSW::setup(real_t p_step) {
	// Pairs that may not interact are never solved.
	if (!A->test_collision_mask(B) || A->has_exception(B->get_self()) || B->has_exception(A->get_self())) {
		collided = false;
		return false;
	}

	bool report_contacts_only = false;
	if ((A->get_mode() <= Physics2DServer::BODY_MODE_KINEMATIC) && (B->get_mode() <= Physics2DServer::BODY_MODE_KINEMATIC)) {
		if ((A->get_max_contacts_reported() > 0 || B->get_max_contacts_reported() > 0)) {
			report_contacts_only = true;
		} else {
			collided = false;
			return false;
		}
	}

	offset_B = B->get_transform().get_origin() - A->get_transform().get_origin();

	_validate_contacts();

	Vector2 offset_A = A->get_transform().get_origin();
	Matrix32 xform_Au = A->get_transform().untranslated();
	const Matrix32 &xform_A = xform_Au * A->get_shape_transform(shape_A);

	Matrix32 xform_Bu = B->get_transform();
	xform_Bu.elements[2] -= offset_A;
	const Matrix32 &xform_B = xform_Bu * B->get_shape_transform(shape_B);

	Shape2DSW *shape_A_ptr = A->get_shape(shape_A);
	Shape2DSW *shape_B_ptr = B->get_shape(shape_B);

	Vector2 motion_A, motion_B;

	if (A->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_CAST_SHAPE)
		motion_A = A->get_motion();
	if (B->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_CAST_SHAPE)
		motion_B = B->get_motion();

	collided = CollisionSolver2DSW::solve(shape_A_ptr, xform_A, motion_A, shape_B_ptr, xform_B, motion_B, _add_contact, this, &sep_axis);
	if (!collided) {
		// Fast bodies: a ray along the motion, for what the shapes skipped.
		if (A->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_CAST_RAY && A->get_mode() > Physics2DServer::BODY_MODE_KINEMATIC)
			collided = _test_ccd(p_step, A, shape_A, xform_A, B, shape_B, xform_B);

		if (!collided && B->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_CAST_RAY && B->get_mode() > Physics2DServer::BODY_MODE_KINEMATIC)
			collided = _test_ccd(p_step, B, shape_B, xform_B, A, shape_A, xform_A, true);

		if (!collided) {
			oneway_disabled = false;
			return false;
		}
	}

	if (oneway_disabled)
		return false; // passing through until the shapes separate

	// One-way bodies: valid only for a body moving along the direction
	// and touching from the side the direction comes from. The normal
	// points from A into B; for A it is turned around so that both bodies
	// are tested the same way.
	if (A->is_using_one_way_collision()) {
		Vector2 direction = A->get_one_way_collision_direction();
		bool valid = false;
		if (B->get_linear_velocity().dot(direction) >= 0) {
			for (int i = 0; i < contact_count; i++) {
				Contact &c = contacts[i];
				if (!c.reused)
					continue;
				if ((-c.normal).dot(direction) < 0)
					continue;

				valid = true;
				break;
			}
		}

		if (!valid) {
			collided = false;
			oneway_disabled = true;
			return false;
		}
	}

	if (B->is_using_one_way_collision()) {
		Vector2 direction = B->get_one_way_collision_direction();
		bool valid = false;
		if (A->get_linear_velocity().dot(direction) >= 0) {
			for (int i = 0; i < contact_count; i++) {
				Contact &c = contacts[i];
				if (!c.reused)
					continue;
				if (c.normal.dot(direction) < 0)
					continue;

				valid = true;
				break;
			}
		}
		if (!valid) {
			collided = false;
			oneway_disabled = true;
			return false;
		}
	}

	real_t bias = 0.3;
	if (shape_A_ptr->get_custom_bias() || shape_B_ptr->get_custom_bias()) {
		if (shape_A_ptr->get_custom_bias() == 0)
			bias = shape_B_ptr->get_custom_bias();
		else if (shape_B_ptr->get_custom_bias() == 0)
			bias = shape_A_ptr->get_custom_bias();
		else
			bias = (shape_B_ptr->get_custom_bias() + shape_A_ptr->get_custom_bias()) * 0.5;
	}

	real_t inv_dt = 1.0 / p_step;
	real_t max_penetration = space->get_contact_max_allowed_penetration();

	bool do_process = false;

	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];

		Vector2 global_A = xform_Au.xform(c.local_A);
		Vector2 global_B = xform_Bu.basis_xform(c.local_B) + offset_B;

		real_t depth = c.normal.dot(global_A - global_B);

		if (depth <= 0) {
			c.active = false;
			continue;
		}

		c.active = true;

		c.rA = global_A;
		c.rB = global_B - offset_B;

		if (A->can_report_contacts() || B->can_report_contacts()) {
			Vector2 world_A = global_A + offset_A;
			Vector2 world_B = global_B + offset_A;
			if (A->can_report_contacts())
				A->add_contact(world_A, -c.normal, depth, shape_A, world_B, shape_B, B->get_instance_id(), B->get_self(), B->get_velocity_at_point(world_B));
			if (B->can_report_contacts())
				B->add_contact(world_B, c.normal, depth, shape_B, world_A, shape_A, A->get_instance_id(), A->get_self(), A->get_velocity_at_point(world_A));
		}

		if (space->is_debugging_contacts()) {
			space->add_debug_contact(global_A + offset_A);
			space->add_debug_contact(global_B + offset_A);
		}

		if (report_contacts_only || A->is_shape_set_as_trigger(shape_A) || B->is_shape_set_as_trigger(shape_B)) {
			// Reported, never pushed.
			c.active = false;
			collided = false;
			continue;
		}

		// Precompute the normal and tangent masses.
		real_t rnA = c.rA.dot(c.normal);
		real_t rnB = c.rB.dot(c.normal);
		real_t kNormal = A->get_inv_mass() + B->get_inv_mass();
		kNormal += A->get_inv_inertia() * (c.rA.dot(c.rA) - rnA * rnA) + B->get_inv_inertia() * (c.rB.dot(c.rB) - rnB * rnB);
		c.mass_normal = kNormal > 0 ? 1.0f / kNormal : 0;

		Vector2 tangent = c.normal.tangent();
		real_t rtA = c.rA.dot(tangent);
		real_t rtB = c.rB.dot(tangent);
		real_t kTangent = A->get_inv_mass() + B->get_inv_mass();
		kTangent += A->get_inv_inertia() * (c.rA.dot(c.rA) - rtA * rtA) + B->get_inv_inertia() * (c.rB.dot(c.rB) - rtB * rtB);
		c.mass_tangent = kTangent > 0 ? 1.0f / kTangent : 0;

		c.depth = depth;
		c.bias = -bias * inv_dt * MIN(0.0f, -depth + max_penetration);

		// Warm start: the impulses of the last step.
		Vector2 P = c.acc_normal_impulse * c.normal + c.acc_tangent_impulse * tangent;
		A->apply_impulse(c.rA, -P);
		B->apply_impulse(c.rB, P);

		c.bounce = combine_bounce(A, B);
		if (c.bounce) {
			Vector2 crA(-A->get_angular_velocity() * c.rA.y, A->get_angular_velocity() * c.rA.x);
			Vector2 crB(-B->get_angular_velocity() * c.rB.y, B->get_angular_velocity() * c.rB.x);
			Vector2 dv = B->get_linear_velocity() + crB - A->get_linear_velocity() - crA;
			c.bounce = c.bounce * dv.dot(c.normal);
		}

		do_process = true;
	}

	// Two active contacts are solved together along their normals when
	// their effective mass matrix is well conditioned: solving them one
	// after the other leaves a turn that makes stacks sway.
	use_block = false;
	if (do_process && contact_count == 2 && contacts[0].active && contacts[1].active) {
		const Contact &c1 = contacts[0];
		const Contact &c2 = contacts[1];
		real_t mA = A->get_inv_mass(), mB = B->get_inv_mass();
		real_t iA = A->get_inv_inertia(), iB = B->get_inv_inertia();
		real_t rn1A = c1.rA.cross(c1.normal), rn1B = c1.rB.cross(c1.normal);
		real_t rn2A = c2.rA.cross(c2.normal), rn2B = c2.rB.cross(c2.normal);
		real_t nn = c1.normal.dot(c2.normal);
		real_t k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
		real_t k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
		real_t k12 = (mA + mB) * nn + iA * rn1A * rn2A + iB * rn1B * rn2B;
		real_t det = k11 * k22 - k12 * k12;
		const real_t max_condition = 1000.0;
		if (k11 > 0 && k22 > 0 && k11 * k11 < max_condition * det) {
			block_k[0][0] = k11;
			block_k[0][1] = k12;
			block_k[1][0] = k12;
			block_k[1][1] = k22;
			real_t det_inv = 1.0 / det;
			block_inv[0][0] = k22 * det_inv;
			block_inv[0][1] = -k12 * det_inv;
			block_inv[1][0] = -k12 * det_inv;
			block_inv[1][1] = k11 * det_inv;
			use_block = true;
		}
	}

	return do_process;
}

// Solves w = K x + b with x >= 0, w >= 0 and x_i w_i = 0 for two
// contacts; false when no case fits (the impulses stay).
static _FORCE_INLINE_ bool solve_block(const real_t p_k[2][2], const real_t p_inv[2][2], const real_t p_b[2], real_t r_x[2]) {
	// Both pushing.
	real_t x1 = -(p_inv[0][0] * p_b[0] + p_inv[0][1] * p_b[1]);
	real_t x2 = -(p_inv[1][0] * p_b[0] + p_inv[1][1] * p_b[1]);
	if (x1 >= 0 && x2 >= 0) {
		r_x[0] = x1;
		r_x[1] = x2;
		return true;
	}
	// The first only.
	x1 = -p_b[0] / p_k[0][0];
	if (x1 >= 0 && p_k[1][0] * x1 + p_b[1] >= 0) {
		r_x[0] = x1;
		r_x[1] = 0;
		return true;
	}
	// The second only.
	x2 = -p_b[1] / p_k[1][1];
	if (x2 >= 0 && p_k[0][1] * x2 + p_b[0] >= 0) {
		r_x[0] = 0;
		r_x[1] = x2;
		return true;
	}
	// Neither.
	if (p_b[0] >= 0 && p_b[1] >= 0) {
		r_x[0] = 0;
		r_x[1] = 0;
		return true;
	}
	return false;
}

void BodyPair2DSW::_solve_block() {
	Contact &c1 = contacts[0];
	Contact &c2 = contacts[1];
	const real_t friction = combine_friction(A, B);

	// The velocities are worked on in locals and written back at the end.
	const real_t mA = A->get_inv_mass(), mB = B->get_inv_mass();
	const real_t iA = A->get_inv_inertia(), iB = B->get_inv_inertia();
	Vector2 vA = A->get_linear_velocity(), vB = B->get_linear_velocity();
	real_t wA = A->get_angular_velocity(), wB = B->get_angular_velocity();
	Vector2 bvA = A->get_biased_linear_velocity(), bvB = B->get_biased_linear_velocity();
	real_t bwA = A->get_biased_angular_velocity(), bwB = B->get_biased_angular_velocity();

	// The velocity of B relative to A at a contact.
#define REL_VEL(m_vA, m_wA, m_vB, m_wB, m_c) \
	Vector2((m_vB).x - (m_wB) * (m_c).rB.y - (m_vA).x + (m_wA) * (m_c).rA.y, (m_vB).y + (m_wB) * (m_c).rB.x - (m_vA).y - (m_wA) * (m_c).rA.x)
#define APPLY(m_vA, m_wA, m_vB, m_wB, m_c, m_j)                              \
	{                                                                        \
		(m_vA) -= (m_j) * mA;                                                \
		(m_wA) -= iA * ((m_c).rA.x * (m_j).y - (m_c).rA.y * (m_j).x);       \
		(m_vB) += (m_j) * mB;                                                \
		(m_wB) += iB * ((m_c).rB.x * (m_j).y - (m_c).rB.y * (m_j).x);       \
	}

	// Friction first, bounded by the normal impulses so far.
	for (int i = 0; i < 2; i++) {
		Contact &c = contacts[i];
		Vector2 dv = REL_VEL(vA, wA, vB, wB, c);
		Vector2 tangent(c.normal.y, -c.normal.x);
		real_t vt = dv.x * tangent.x + dv.y * tangent.y;

		real_t jtMax = friction * c.acc_normal_impulse;
		real_t jt = -vt * c.mass_tangent;
		real_t jtOld = c.acc_tangent_impulse;
		c.acc_tangent_impulse = CLAMP(jtOld + jt, -jtMax, jtMax);

		Vector2 j = tangent * (c.acc_tangent_impulse - jtOld);
		APPLY(vA, wA, vB, wB, c, j);
	}

	// Position bias (biased velocities only), both contacts at once. With
	// no bias, no bias impulse so far and both bodies without biased
	// velocity there is nothing to solve (the result would be zero).
	if (c1.bias != 0 || c2.bias != 0 || c1.acc_bias_impulse != 0 || c2.acc_bias_impulse != 0 || bwA != 0 || bwB != 0 || bvA != Vector2() || bvB != Vector2()) {
		Vector2 dbv1 = REL_VEL(bvA, bwA, bvB, bwB, c1);
		Vector2 dbv2 = REL_VEL(bvA, bwA, bvB, bwB, c2);
		real_t a[2] = { c1.acc_bias_impulse, c2.acc_bias_impulse };
		real_t b[2] = {
			dbv1.x * c1.normal.x + dbv1.y * c1.normal.y - c1.bias - (block_k[0][0] * a[0] + block_k[0][1] * a[1]),
			dbv2.x * c2.normal.x + dbv2.y * c2.normal.y - c2.bias - (block_k[1][0] * a[0] + block_k[1][1] * a[1])
		};
		real_t x[2];
		if (solve_block(block_k, block_inv, b, x)) {
			Vector2 j1 = c1.normal * (x[0] - a[0]);
			Vector2 j2 = c2.normal * (x[1] - a[1]);
			APPLY(bvA, bwA, bvB, bwB, c1, j1);
			APPLY(bvA, bwA, bvB, bwB, c2, j2);
			c1.acc_bias_impulse = x[0];
			c2.acc_bias_impulse = x[1];
		}
	}

	// Normal impulses (with bounce), both contacts at once.
	{
		Vector2 dv1 = REL_VEL(vA, wA, vB, wB, c1);
		Vector2 dv2 = REL_VEL(vA, wA, vB, wB, c2);
		real_t a[2] = { c1.acc_normal_impulse, c2.acc_normal_impulse };
		real_t b[2] = {
			dv1.x * c1.normal.x + dv1.y * c1.normal.y + c1.bounce - (block_k[0][0] * a[0] + block_k[0][1] * a[1]),
			dv2.x * c2.normal.x + dv2.y * c2.normal.y + c2.bounce - (block_k[1][0] * a[0] + block_k[1][1] * a[1])
		};
		real_t x[2];
		if (solve_block(block_k, block_inv, b, x)) {
			Vector2 j1 = c1.normal * (x[0] - a[0]);
			Vector2 j2 = c2.normal * (x[1] - a[1]);
			APPLY(vA, wA, vB, wB, c1, j1);
			APPLY(vA, wA, vB, wB, c2, j2);
			c1.acc_normal_impulse = x[0];
			c2.acc_normal_impulse = x[1];
		}
	}
#undef REL_VEL
#undef APPLY

	A->set_linear_velocity(vA);
	A->set_angular_velocity(wA);
	A->set_biased_linear_velocity(bvA);
	A->set_biased_angular_velocity(bwA);
	B->set_linear_velocity(vB);
	B->set_angular_velocity(wB);
	B->set_biased_linear_velocity(bvB);
	B->set_biased_angular_velocity(bwB);
}

void BodyPair2DSW::solve(real_t p_step) {
	if (!collided)
		return;

	if (use_block) {
		_solve_block();
		return;
	}

	const real_t friction = combine_friction(A, B);

	// The velocities are worked on in locals and written back at the end.
	const real_t mA = A->get_inv_mass(), mB = B->get_inv_mass();
	const real_t iA = A->get_inv_inertia(), iB = B->get_inv_inertia();
	Vector2 vA = A->get_linear_velocity(), vB = B->get_linear_velocity();
	real_t wA = A->get_angular_velocity(), wB = B->get_angular_velocity();
	Vector2 bvA = A->get_biased_linear_velocity(), bvB = B->get_biased_linear_velocity();
	real_t bwA = A->get_biased_angular_velocity(), bwB = B->get_biased_angular_velocity();
	bool any = false;

	for (int i = 0; i < contact_count; ++i) {
		Contact &c = contacts[i];

		if (!c.active)
			continue;
		any = true;

		// Relative velocity at the contact (B's point minus A's), real and biased.
		Vector2 dv(vB.x - wB * c.rB.y - vA.x + wA * c.rA.y, vB.y + wB * c.rB.x - vA.y - wA * c.rA.x);
		Vector2 dbv(bvB.x - bwB * c.rB.y - bvA.x + bwA * c.rA.y, bvB.y + bwB * c.rB.x - bvA.y - bwA * c.rA.x);

		real_t vn = dv.x * c.normal.x + dv.y * c.normal.y;
		real_t vbn = dbv.x * c.normal.x + dbv.y * c.normal.y;
		Vector2 tangent(c.normal.y, -c.normal.x);
		real_t vt = dv.x * tangent.x + dv.y * tangent.y;

		// Position bias (biased velocities only).
		real_t jbn = (c.bias - vbn) * c.mass_normal;
		real_t jbnOld = c.acc_bias_impulse;
		c.acc_bias_impulse = MAX(jbnOld + jbn, 0.0f);

		Vector2 jb = c.normal * (c.acc_bias_impulse - jbnOld);
		bvA -= jb * mA;
		bwA -= iA * (c.rA.x * jb.y - c.rA.y * jb.x);
		bvB += jb * mB;
		bwB += iB * (c.rB.x * jb.y - c.rB.y * jb.x);

		// Normal impulse, with bounce.
		real_t jn = -(c.bounce + vn) * c.mass_normal;
		real_t jnOld = c.acc_normal_impulse;
		c.acc_normal_impulse = MAX(jnOld + jn, 0.0f);

		// Friction, bounded by the normal impulse.
		real_t jtMax = friction * c.acc_normal_impulse;
		real_t jt = -vt * c.mass_tangent;
		real_t jtOld = c.acc_tangent_impulse;
		c.acc_tangent_impulse = CLAMP(jtOld + jt, -jtMax, jtMax);

		Vector2 j = c.normal * (c.acc_normal_impulse - jnOld) + tangent * (c.acc_tangent_impulse - jtOld);
		vA -= j * mA;
		wA -= iA * (c.rA.x * j.y - c.rA.y * j.x);
		vB += j * mB;
		wB += iB * (c.rB.x * j.y - c.rB.y * j.x);
	}

	if (!any)
		return;

	A->set_linear_velocity(vA);
	A->set_angular_velocity(wA);
	A->set_biased_linear_velocity(bvA);
	A->set_biased_angular_velocity(bwA);
	B->set_linear_velocity(vB);
	B->set_angular_velocity(wB);
	B->set_biased_linear_velocity(bvB);
	B->set_biased_angular_velocity(bwB);
}

BodyPair2DSW::BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B) :
		Constraint2DSW(_arr, 2) {
	A = p_A;
	B = p_B;
	shape_A = p_shape_A;
	shape_B = p_shape_B;
	space = A->get_space();
	A->add_constraint(this, 0);
	B->add_constraint(this, 1);
}

BodyPair2DSW::~BodyPair2DSW() {
	A->remove_constraint(this);
	B->remove_constraint(this);
}
