#ifndef VX_JOINTS_2D_H
#define VX_JOINTS_2D_H

#include "scene/2d/node_2d.h"

class PhysicsBody2D;

// Joins two physics bodies (node_a and node_b, paths from the joint) with
// a server joint, made when the joint is ready in the tree from where the
// joint and the bodies stand then, and remade when its settings change.
class Joint2D : public Node2D {
	OBJ_TYPE(Joint2D, Node2D);

	RID joint;
	NodePath a;
	NodePath b;
	real_t bias = 0;

protected:
	void _update_joint();
	void _notification(int p_what);
	// Makes the server joint between the two bodies; invalid when it cannot.
	virtual RID _configure_joint() = 0;
	PhysicsBody2D *_get_body(const NodePath &p_path) const;
	static void _bind_methods();

public:
	void set_node_a(const NodePath &p_node_a);
	NodePath get_node_a() const { return a; }
	void set_node_b(const NodePath &p_node_b);
	NodePath get_node_b() const { return b; }
	void set_bias(real_t p_bias);
	real_t get_bias() const { return bias; }

	RID get_joint() const { return joint; }

	Joint2D();
	~Joint2D();
};

// Pins the bodies together at the joint's position; softness lets them
// drift apart a little.
class PinJoint2D : public Joint2D {
	OBJ_TYPE(PinJoint2D, Joint2D);

	real_t softness = 0;

protected:
	void _notification(int p_what);
	RID _configure_joint() override;
	static void _bind_methods();

public:
	void set_softness(real_t p_softness);
	real_t get_softness() const { return softness; }

	PinJoint2D();
};

// Body b's anchor (at initial_offset along the groove) slides along a
// groove of body a, from the joint's position down its y axis for length.
class GrooveJoint2D : public Joint2D {
	OBJ_TYPE(GrooveJoint2D, Joint2D);

	real_t length = 50;
	real_t initial_offset = 25;

protected:
	void _notification(int p_what);
	RID _configure_joint() override;
	static void _bind_methods();

public:
	void set_length(real_t p_length);
	real_t get_length() const { return length; }
	void set_initial_offset(real_t p_initial_offset);
	real_t get_initial_offset() const { return initial_offset; }

	GrooveJoint2D();
};

// A spring from the joint's position (on body a) to the point length
// down its y axis (on body b), pulling towards rest_length (length when
// 0) with the given stiffness and damping.
class DampedSpringJoint2D : public Joint2D {
	OBJ_TYPE(DampedSpringJoint2D, Joint2D);

	real_t stiffness = 20;
	real_t damping = 1;
	real_t rest_length = 0;
	real_t length = 50;

protected:
	void _notification(int p_what);
	RID _configure_joint() override;
	static void _bind_methods();

public:
	void set_length(real_t p_length);
	real_t get_length() const { return length; }
	void set_rest_length(real_t p_rest_length);
	real_t get_rest_length() const { return rest_length; }
	void set_stiffness(real_t p_stiffness);
	real_t get_stiffness() const { return stiffness; }
	void set_damping(real_t p_damping);
	real_t get_damping() const { return damping; }

	DampedSpringJoint2D();
};

#endif
