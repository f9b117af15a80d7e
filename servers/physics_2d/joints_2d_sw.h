#ifndef VX_JOINTS_2D_SW_H
#define VX_JOINTS_2D_SW_H

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

// The base of joints: bias, maximum bias and maximum force. The joint
// classes keep their anchors in the bodies' frames; setup computes the
// arms and effective masses of the step and warm-starts with the impulse
// accumulated so far, solve applies the corrective impulse of one pass.
class Joint2DSW : public Constraint2DSW {
	real_t max_force = 3.40282e+38;
	real_t bias = 0;
	real_t max_bias = 3.40282e+38;

public:
	_FORCE_INLINE_ void set_max_force(real_t p_force) { max_force = p_force; }
	_FORCE_INLINE_ real_t get_max_force() const { return max_force; }

	_FORCE_INLINE_ void set_bias(real_t p_bias) { bias = p_bias; }
	_FORCE_INLINE_ real_t get_bias() const { return bias; }

	_FORCE_INLINE_ void set_max_bias(real_t p_bias) { max_bias = p_bias; }
	_FORCE_INLINE_ real_t get_max_bias() const { return max_bias; }

	virtual Physics2DServer::JointType get_type() const = 0;

	virtual bool setup(real_t p_step) override { return false; }
	virtual void solve(real_t p_step) override {}

	Joint2DSW(Body2DSW **p_body_ptr = nullptr, int p_body_count = 0) :
			Constraint2DSW(p_body_ptr, p_body_count) {}
};

class PinJoint2DSW : public Joint2DSW {
	union {
		struct {
			Body2DSW *A;
			Body2DSW *B;
		};

		Body2DSW *_arr[2];
	};

	Vector2 anchor_A;
	Vector2 anchor_B;
	Vector2 P; // accumulated impulse
	real_t softness = 0;

	// Of the step.
	Vector2 rA, rB;
	real_t M[2][2] = { { 0, 0 }, { 0, 0 } }; // inverse of the effective mass matrix
	Vector2 bias;

public:
	virtual bool setup(real_t p_step) override;
	virtual void solve(real_t p_step) override;

	virtual Physics2DServer::JointType get_type() const override { return Physics2DServer::JOINT_PIN; }

	_FORCE_INLINE_ const Vector2 &get_anchor_A() const { return anchor_A; }
	_FORCE_INLINE_ const Vector2 &get_anchor_B() const { return anchor_B; }

	void set_param(Physics2DServer::PinJointParam p_param, real_t p_value);
	real_t get_param(Physics2DServer::PinJointParam p_param) const;

	PinJoint2DSW(const Vector2 &p_pos, Body2DSW *p_body_a, Body2DSW *p_body_b = nullptr);
	~PinJoint2DSW();
};

class GrooveJoint2DSW : public Joint2DSW {
	union {
		struct {
			Body2DSW *A;
			Body2DSW *B;
		};

		Body2DSW *_arr[2];
	};

	Vector2 A_groove_1;
	Vector2 A_groove_2;
	Vector2 A_groove_normal;
	Vector2 B_anchor;
	Vector2 jn_acc;

	// Of the step.
	Vector2 rA, rB;
	Vector2 xf_normal;
	Vector2 k1, k2; // the effective mass, by columns
	Vector2 gbias;
	real_t jn_max = 0;
	real_t clamp = 0;

	void k_tensor(const real_t p_k[2][2]);

public:
	virtual bool setup(real_t p_step) override;
	virtual void solve(real_t p_step) override;

	virtual Physics2DServer::JointType get_type() const override { return Physics2DServer::JOINT_GROOVE; }

	_FORCE_INLINE_ const Vector2 &get_groove_1() const { return A_groove_1; }
	_FORCE_INLINE_ const Vector2 &get_groove_2() const { return A_groove_2; }
	_FORCE_INLINE_ const Vector2 &get_anchor_B() const { return B_anchor; }

	GrooveJoint2DSW(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, Body2DSW *p_body_a, Body2DSW *p_body_b);
	~GrooveJoint2DSW();
};

class DampedSpringJoint2DSW : public Joint2DSW {
	union {
		struct {
			Body2DSW *A;
			Body2DSW *B;
		};

		Body2DSW *_arr[2];
	};

	Vector2 anchor_A;
	Vector2 anchor_B;

	real_t rest_length;
	real_t damping = 1.5;
	real_t stiffness = 20;

	// Of the step.
	Vector2 rA, rB;
	Vector2 n;
	real_t n_mass = 0;
	real_t target_vrn = 0;
	real_t v_coef = 0;

public:
	virtual bool setup(real_t p_step) override;
	virtual void solve(real_t p_step) override;

	virtual Physics2DServer::JointType get_type() const override { return Physics2DServer::JOINT_DAMPED_SPRING; }

	_FORCE_INLINE_ const Vector2 &get_anchor_A() const { return anchor_A; }
	_FORCE_INLINE_ const Vector2 &get_anchor_B() const { return anchor_B; }

	void set_param(Physics2DServer::DampedStringParam p_param, real_t p_value);
	real_t get_param(Physics2DServer::DampedStringParam p_param) const;

	DampedSpringJoint2DSW(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, Body2DSW *p_body_a, Body2DSW *p_body_b);
	~DampedSpringJoint2DSW();
};

#endif
