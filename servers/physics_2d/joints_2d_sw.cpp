#include "servers/physics_2d/joints_2d_sw.h"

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

GrooveJoint2DSW::~GrooveJoint2DSW() {
	A->remove_constraint(this);
	B->remove_constraint(this);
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
