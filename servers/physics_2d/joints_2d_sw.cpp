#include "servers/physics_2d/joints_2d_sw.h"

#include "servers/physics_2d/space_2d_sw.h"

// The velocity of B's point at rB relative to A's point at rA.
static inline Vector2 relative_velocity(Body2DSW *a, Body2DSW *b, const Vector2 &rA, const Vector2 &rB) {
	Vector2 sum = a->get_linear_velocity() + Vector2(-rA.y, rA.x) * a->get_angular_velocity();
	if (b)
		return (b->get_linear_velocity() + Vector2(-rB.y, rB.x) * b->get_angular_velocity()) - sum;
	return -sum;
}

static inline real_t normal_relative_velocity(Body2DSW *a, Body2DSW *b, const Vector2 &rA, const Vector2 &rB, const Vector2 &n) {
	return relative_velocity(a, b, rA, rB).dot(n);
}

// The 2x2 effective mass of a point constraint between rA on A and rB on
// B, before inversion.
static inline void point_mass_matrix(Body2DSW *a, Body2DSW *b, const Vector2 &rA, const Vector2 &rB, real_t r_k[2][2]) {
	real_t m_sum = a->get_inv_mass() + (b ? b->get_inv_mass() : 0);
	real_t k11 = m_sum, k12 = 0, k21 = 0, k22 = m_sum;

	real_t a_i_inv = a->get_inv_inertia();
	k11 += rA.y * rA.y * a_i_inv;
	k12 += -rA.x * rA.y * a_i_inv;
	k21 += -rA.x * rA.y * a_i_inv;
	k22 += rA.x * rA.x * a_i_inv;

	if (b) {
		real_t b_i_inv = b->get_inv_inertia();
		k11 += rB.y * rB.y * b_i_inv;
		k12 += -rB.x * rB.y * b_i_inv;
		k21 += -rB.x * rB.y * b_i_inv;
		k22 += rB.x * rB.x * b_i_inv;
	}

	r_k[0][0] = k11;
	r_k[0][1] = k12;
	r_k[1][0] = k21;
	r_k[1][1] = k22;
}

/* PIN */

bool PinJoint2DSW::setup(real_t p_step) {
	Space2DSW *space = A->get_space();
	ERR_FAIL_COND_V(!space, false);

	rA = A->get_transform().basis_xform(anchor_A);
	rB = B ? B->get_transform().basis_xform(anchor_B) : anchor_B;

	real_t K[2][2];
	point_mass_matrix(A, B, rA, B ? rB : Vector2(), K);
	K[0][0] += softness;
	K[1][1] += softness;

	real_t det = K[0][0] * K[1][1] - K[0][1] * K[1][0];
	if (det == 0)
		return false; // nothing can move the anchors (two immovable bodies): skipped

	real_t det_inv = 1.0 / det;
	M[0][0] = K[1][1] * det_inv;
	M[0][1] = -K[0][1] * det_inv;
	M[1][0] = -K[1][0] * det_inv;
	M[1][1] = K[0][0] * det_inv;

	Vector2 gA = A->get_transform().get_origin() + rA;
	Vector2 gB = B ? B->get_transform().get_origin() + rB : anchor_B;

	Vector2 delta = gB - gA;

	bias = delta * -(get_bias() == 0 ? space->get_constraint_bias() : get_bias()) * (1.0 / p_step);

	// Warm start.
	A->apply_impulse(rA, -P);
	if (B)
		B->apply_impulse(rB, P);

	return true;
}

void PinJoint2DSW::solve(real_t p_step) {
	Vector2 rel_vel = relative_velocity(A, B, rA, rB);

	Vector2 v = bias - rel_vel - Vector2(softness, softness) * P;
	Vector2 impulse(M[0][0] * v.x + M[0][1] * v.y, M[1][0] * v.x + M[1][1] * v.y);

	A->apply_impulse(rA, -impulse);
	if (B)
		B->apply_impulse(rB, impulse);

	P += impulse;
}

void PinJoint2DSW::set_param(Physics2DServer::PinJointParam p_param, real_t p_value) {
	if (p_param == Physics2DServer::PIN_JOINT_SOFTNESS)
		softness = p_value;
}

real_t PinJoint2DSW::get_param(Physics2DServer::PinJointParam p_param) const {
	if (p_param == Physics2DServer::PIN_JOINT_SOFTNESS)
		return softness;
	ERR_FAIL_V(0);
}

PinJoint2DSW::PinJoint2DSW(const Vector2 &p_pos, Body2DSW *p_body_a, Body2DSW *p_body_b) :
		Joint2DSW(_arr, p_body_b ? 2 : 1) {
	A = p_body_a;
	B = p_body_b;
	anchor_A = p_body_a->get_inv_transform().xform(p_pos);
	anchor_B = p_body_b ? p_body_b->get_inv_transform().xform(p_pos) : p_pos;

	p_body_a->add_constraint(this, 0);
	if (p_body_b)
		p_body_b->add_constraint(this, 1);
}

PinJoint2DSW::~PinJoint2DSW() {
	if (A)
		A->remove_constraint(this);
	if (B)
		B->remove_constraint(this);
}

GrooveJoint2DSW::GrooveJoint2DSW(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, Body2DSW *p_body_a, Body2DSW *p_body_b) :
		Joint2DSW(_arr, 2) {
	A = p_body_a;
	B = p_body_b;

	A_groove_1 = A->get_inv_transform().xform(p_a_groove1);
	A_groove_2 = A->get_inv_transform().xform(p_a_groove2);
	B_anchor = B->get_inv_transform().xform(p_b_anchor);
	A_groove_normal = -(A_groove_2 - A_groove_1).normalized().tangent();

	A->add_constraint(this, 0);
	B->add_constraint(this, 1);
}

/* GROOVE */

bool GrooveJoint2DSW::setup(real_t p_step) {
	if (A_groove_1 == A_groove_2)
		return false; // a groove without length has no direction: skipped

	// The groove in world coordinates.
	Vector2 ta = A->get_transform().xform(A_groove_1);
	Vector2 tb = A->get_transform().xform(A_groove_2);

	Vector2 e = tb - ta;
	Vector2 n = Vector2(-e.y, e.x).normalized();
	Vector2 dir = e.normalized();

	xf_normal = n;

	rB = B->get_transform().basis_xform(B_anchor);

	// Where the anchor stands along the groove.
	Vector2 td = B->get_transform().get_origin() + rB;
	real_t td_along = td.cross(n);

	if (td_along <= ta.cross(n)) {
		clamp = 1.0;
		rA = ta - A->get_transform().get_origin();
	} else if (td_along >= tb.cross(n)) {
		clamp = -1.0;
		rA = tb - A->get_transform().get_origin();
	} else {
		clamp = 0.0;
		rA = (ta + dir * (td - ta).dot(dir)) - A->get_transform().get_origin();
	}

	// The effective mass (the previous one stays when it cannot be inverted).
	real_t K[2][2];
	point_mass_matrix(A, B, rA, rB, K);
	k_tensor(K);

	jn_max = get_max_force() * p_step;

	Vector2 delta = (B->get_transform().get_origin() + rB) - (A->get_transform().get_origin() + rA);
	gbias = (delta * -0.001 * (1.0 / p_step)).clamped(get_max_bias());

	// Warm start.
	A->apply_impulse(rA, -jn_acc);
	B->apply_impulse(rB, jn_acc);

	return true;
}

void GrooveJoint2DSW::k_tensor(const real_t p_k[2][2]) {
	real_t determinant = p_k[0][0] * p_k[1][1] - p_k[0][1] * p_k[1][0];
	ERR_FAIL_COND(determinant== 0.0);

	real_t det_inv = 1.0 / determinant;
	k1 = Vector2(p_k[1][1] * det_inv, -p_k[1][0] * det_inv);
	k2 = Vector2(-p_k[0][1] * det_inv, p_k[0][0] * det_inv);
}

void GrooveJoint2DSW::solve(real_t p_step) {
	Vector2 vr = relative_velocity(A, B, rA, rB);

	Vector2 v = gbias - vr;
	Vector2 j = k1 * v.x + k2 * v.y;
	Vector2 jOld = jn_acc;
	j += jOld;

	// Along the groove the anchor is free, except against a clamped end.
	jn_acc = ((clamp * j.cross(xf_normal)) > 0) ? j : xf_normal * xf_normal.dot(j);
	jn_acc = jn_acc.clamped(jn_max);

	j = jn_acc - jOld;

	A->apply_impulse(rA, -j);
	B->apply_impulse(rB, j);
}

GrooveJoint2DSW::~GrooveJoint2DSW() {
	A->remove_constraint(this);
	B->remove_constraint(this);
}

/* DAMPED SPRING */

bool DampedSpringJoint2DSW::setup(real_t p_step) {
	if (stiffness == 0)
		return false; // a spring without stiffness does nothing: skipped

	rA = A->get_transform().basis_xform(anchor_A);
	rB = B->get_transform().basis_xform(anchor_B);

	Vector2 delta = (B->get_transform().get_origin() + rB) - (A->get_transform().get_origin() + rA);
	real_t dist = delta.length();

	if (dist)
		n = delta / dist;
	else
		n = Vector2();

	real_t rcnA = rA.cross(n);
	real_t rcnB = rB.cross(n);
	real_t k = A->get_inv_mass() + A->get_inv_inertia() * rcnA * rcnA + B->get_inv_mass() + B->get_inv_inertia() * rcnB * rcnB;
	if (k == 0)
		return false; // nothing can move the anchors apart: skipped

	n_mass = 1.0 / k;

	target_vrn = 0.0f;
	v_coef = 1.0 - Math::exp(-damping * p_step * k);

	// The spring's impulse for the step.
	real_t f_spring = (rest_length - dist) * stiffness;
	Vector2 j = n * f_spring * p_step;

	A->apply_impulse(rA, -j);
	B->apply_impulse(rB, j);

	return true;
}

void DampedSpringJoint2DSW::solve(real_t p_step) {
	// The damping along the spring.
	real_t vrn = normal_relative_velocity(A, B, rA, rB, n) - target_vrn;

	real_t v_damp = -vrn * v_coef;
	target_vrn = vrn + v_damp;
	Vector2 j = n * v_damp * n_mass;

	A->apply_impulse(rA, -j);
	B->apply_impulse(rB, j);
}

void DampedSpringJoint2DSW::set_param(Physics2DServer::DampedStringParam p_param, real_t p_value) {
	switch (p_param) {
		case Physics2DServer::DAMPED_STRING_REST_LENGTH: {
			rest_length = p_value;
		} break;
		case Physics2DServer::DAMPED_STRING_DAMPING: {
			damping = p_value;
		} break;
		case Physics2DServer::DAMPED_STRING_STIFFNESS: {
			ERR_FAIL_COND(p_value < 0);
			stiffness = p_value;
		} break;
	}
}

real_t DampedSpringJoint2DSW::get_param(Physics2DServer::DampedStringParam p_param) const {
	switch (p_param) {
		case Physics2DServer::DAMPED_STRING_REST_LENGTH: {
			return rest_length;
		} break;
		case Physics2DServer::DAMPED_STRING_DAMPING: {
			return damping;
		} break;
		case Physics2DServer::DAMPED_STRING_STIFFNESS: {
			return stiffness;
		} break;
	}

	ERR_FAIL_V(0);
}

DampedSpringJoint2DSW::DampedSpringJoint2DSW(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, Body2DSW *p_body_a, Body2DSW *p_body_b) :
		Joint2DSW(_arr, 2) {
	A = p_body_a;
	B = p_body_b;
	anchor_A = A->get_inv_transform().xform(p_anchor_a);
	anchor_B = B->get_inv_transform().xform(p_anchor_b);

	rest_length = p_anchor_a.distance_to(p_anchor_b);

	A->add_constraint(this, 0);
	B->add_constraint(this, 1);
}

DampedSpringJoint2DSW::~DampedSpringJoint2DSW() {
	A->remove_constraint(this);
	B->remove_constraint(this);
}
