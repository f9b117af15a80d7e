/*
 * Keeps a physics server joint in step with the settings of a joint node. Joint2D owns the joint's
 * RID and its lifetime, and each derived class supplies _configure_joint, which finds the bodies
 * and creates the server joint from the node's global transform. _update_joint is the one path
 * that builds: it frees the old joint, calls _configure_joint and then applies the bias. Settings
 * fixed at creation, such as the body paths and lengths, go through that rebuild. The others are
 * sent to the live joint, and are read from their fields again at the next build.
 */
#include "scene/2d/joints_2d.h"

#include "core/object_type_db.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/main/scene_main_loop.h"
#include "servers/physics_2d_server.h"

// Looked up at each use and null when there is no physics server. The _configure_joint methods use
// it without a test because _update_joint, their caller, has already made one.
#define PS2D Physics2DServer::get_singleton()

// --- Joint2D ----------------------------------------------------------------

PhysicsBody2D *Joint2D::_get_body(const NodePath &p_path) const {
	// An empty path, a path that leads to no node and a node that is not a physics body all end as
	// null, so callers have one case to handle.
	if (p_path.is_empty() || !has_node(p_path))
		return nullptr;
	return Object::cast_to<PhysicsBody2D>(get_node(p_path));
}

void Joint2D::_update_joint() {
	if (!PS2D)
		return;
	// Freed before the new joint is made, so the node never owns two. Clearing the RID matters as
	// well: if the build below fails or is skipped, no handle to a freed joint is left.
	if (joint.is_valid()) {
		PS2D->free(joint);
		joint = RID();
	}
	// Tested after the free, so a call from outside the tree still drops the old joint. Building
	// needs the tree for the global transform.
	if (!is_inside_tree())
		return;
	joint = _configure_joint();
	// The bias is common to the joint kinds, so it is applied here and the derived classes need
	// not repeat it.
	if (joint.is_valid())
		PS2D->joint_set_param(joint, Physics2DServer::JOINT_PARAM_BIAS, bias);
}

void Joint2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY: {
			_update_joint();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// The RID is cleared along with the free so that the destructor, which tests it, does
			// not free the same joint twice.
			if (joint.is_valid() && PS2D) {
				PS2D->free(joint);
				joint = RID();
			}
		} break;
	}
}

// The bodies are given to the server only at creation, so a new path means a new joint. Outside
// the tree the path is just stored, and the READY build picks it up.
void Joint2D::set_node_a(const NodePath &p_node_a) {
	a = p_node_a;
	if (is_inside_tree())
		_update_joint();
}

void Joint2D::set_node_b(const NodePath &p_node_b) {
	b = p_node_b;
	if (is_inside_tree())
		_update_joint();
}

void Joint2D::set_bias(real_t p_bias) {
	bias = p_bias;
	// Changed in place, with no rebuild. Without a live joint the stored value waits for
	// _update_joint to apply it.
	if (joint.is_valid() && PS2D)
		PS2D->joint_set_param(joint, Physics2DServer::JOINT_PARAM_BIAS, bias);
}

void Joint2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_node_a", "node"), &Joint2D::set_node_a);
	ObjectTypeDB::bind_method(_MD("get_node_a"), &Joint2D::get_node_a);
	ObjectTypeDB::bind_method(_MD("set_node_b", "node"), &Joint2D::set_node_b);
	ObjectTypeDB::bind_method(_MD("get_node_b"), &Joint2D::get_node_b);
	ObjectTypeDB::bind_method(_MD("set_bias", "bias"), &Joint2D::set_bias);
	ObjectTypeDB::bind_method(_MD("get_bias"), &Joint2D::get_bias);
	ObjectTypeDB::bind_method(_MD("get_joint"), &Joint2D::get_joint);

	ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "node_a"), "set_node_a", "get_node_a");
	ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "node_b"), "set_node_b", "get_node_b");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "bias/bias", PROPERTY_HINT_RANGE, "0,0.9,0.01"), "set_bias", "get_bias");
}

Joint2D::Joint2D() {}

// Frees directly and does not call _update_joint: the derived part is already gone here, and
// _configure_joint is pure virtual in this class.
Joint2D::~Joint2D() {
	if (joint.is_valid() && PS2D)
		PS2D->free(joint);
}

// --- PinJoint2D -------------------------------------------------------------

RID PinJoint2D::_configure_joint() {
	PhysicsBody2D *body_a = _get_body(get_node_a());
	PhysicsBody2D *body_b = _get_body(get_node_b());
	// One body is enough for a pin. With neither, the invalid RID tells _update_joint that there
	// is no joint to set up.
	if (!body_a && !body_b)
		return RID();
	// The create call takes its first body without a null test, so a lone body moves into that
	// slot. With only node_b set, its body is passed first and an empty RID second.
	if (!body_a) {
		body_a = body_b;
		body_b = nullptr;
	}
	// The pin point is this node's origin in global coordinates, taken once; moving the node later
	// does not rebuild the joint.
	RID j = PS2D->pin_joint_create(get_global_transform().get_origin(), body_a->get_rid(), body_b ? body_b->get_rid() : RID());
	if (j.is_valid())
		PS2D->pin_joint_set_param(j, Physics2DServer::PIN_JOINT_SOFTNESS, softness);
	return j;
}

void PinJoint2D::_notification(int p_what) {
	// The tree is tested before its debug hint is read. The cross is drawn in the node's own
	// space, centred on the pin point.
	if (p_what == NOTIFICATION_DRAW && get_tree() && get_tree()->is_debugging_collisions_hint()) {
		Color c(0.7, 0.6, 0.0, 0.5);
		draw_line(Point2(-10, 0), Point2(10, 0), c, 3);
		draw_line(Point2(0, -10), Point2(0, 10), c, 3);
	}
}

void PinJoint2D::set_softness(real_t p_softness) {
	softness = p_softness;
	// A live joint is adjusted in place; otherwise _configure_joint applies the stored value when
	// it creates one.
	if (get_joint().is_valid() && PS2D)
		PS2D->pin_joint_set_param(get_joint(), Physics2DServer::PIN_JOINT_SOFTNESS, p_softness);
}

void PinJoint2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_softness", "softness"), &PinJoint2D::set_softness);
	ObjectTypeDB::bind_method(_MD("get_softness"), &PinJoint2D::get_softness);
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "softness", PROPERTY_HINT_EXP_RANGE, "0.00,16,0.01"), "set_softness", "get_softness");
}

PinJoint2D::PinJoint2D() {}

// --- GrooveJoint2D ----------------------------------------------------------

RID GrooveJoint2D::_configure_joint() {
	PhysicsBody2D *body_a = _get_body(get_node_a());
	PhysicsBody2D *body_b = _get_body(get_node_b());
	// Both bodies are required here, unlike the pin: one carries the groove and the other the
	// anchor.
	if (!body_a || !body_b)
		return RID();
	// The points are set in local space and moved to global space. With the defaults, length 50
	// and offset 25, an unrotated and unscaled joint at (100,200) gives a groove from (100,200) to
	// (100,250) and an anchor at (100,225).
	Matrix32 gt = get_global_transform();
	Vector2 groove_A1 = gt.get_origin();
	Vector2 groove_A2 = gt.xform(Vector2(0, length));
	Vector2 anchor_B = gt.xform(Vector2(0, initial_offset));
	return PS2D->groove_joint_create(groove_A1, groove_A2, anchor_B, body_a->get_rid(), body_b->get_rid());
}

void GrooveJoint2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW && get_tree() && get_tree()->is_debugging_collisions_hint()) {
		Color c(0.7, 0.6, 0.0, 0.5);
		draw_line(Point2(-10, 0), Point2(10, 0), c, 3);
		draw_line(Point2(-10, length), Point2(10, length), c, 3);
		draw_line(Point2(0, 0), Point2(0, length), c, 3);
		draw_line(Point2(-10, initial_offset), Point2(10, initial_offset), c, 3);
	}
}

void GrooveJoint2D::set_length(real_t p_length) {
	length = p_length;
	// The debug marks are drawn from length, so they need a redraw even when no joint is rebuilt.
	update();
	// The groove's ends are passed only when the joint is created, so a new length cannot be sent
	// to the live joint.
	if (is_inside_tree())
		_update_joint();
}

void GrooveJoint2D::set_initial_offset(real_t p_initial_offset) {
	initial_offset = p_initial_offset;
	update();
	// Rebuilding places the anchor again from the node's present transform, not from where it had
	// slid to.
	if (is_inside_tree())
		_update_joint();
}

void GrooveJoint2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_length", "length"), &GrooveJoint2D::set_length);
	ObjectTypeDB::bind_method(_MD("get_length"), &GrooveJoint2D::get_length);
	ObjectTypeDB::bind_method(_MD("set_initial_offset", "offset"), &GrooveJoint2D::set_initial_offset);
	ObjectTypeDB::bind_method(_MD("get_initial_offset"), &GrooveJoint2D::get_initial_offset);
	// These ranges are property hints; the setter stores the value it is given without clamping.
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_EXP_RANGE, "1,65535,1"), "set_length", "get_length");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "initial_offset", PROPERTY_HINT_EXP_RANGE, "1,65535,1"), "set_initial_offset", "get_initial_offset");
}

GrooveJoint2D::GrooveJoint2D() {}

// --- DampedSpringJoint2D ----------------------------------------------------

RID DampedSpringJoint2D::_configure_joint() {
	PhysicsBody2D *body_a = _get_body(get_node_a());
	PhysicsBody2D *body_b = _get_body(get_node_b());
	if (!body_a || !body_b)
		return RID();
	// The anchors are this node's origin and the point length down its y axis: an unrotated,
	// unscaled joint at (100,200) with length 50 gives (100,200) and (100,250).
	Matrix32 gt = get_global_transform();
	Vector2 anchor_A = gt.get_origin();
	Vector2 anchor_B = gt.xform(Vector2(0, length));
	RID j = PS2D->damped_spring_joint_create(anchor_A, anchor_B, body_a->get_rid(), body_b->get_rid());
	if (!j.is_valid())
		return j;
	// A rest length of 0 stands for the spring's own length: with length 50, a rest length of 0
	// sends 50 and one of 30 sends 30. set_rest_length applies the same rule and must be kept
	// equal to it.
	PS2D->damped_string_joint_set_param(j, Physics2DServer::DAMPED_STRING_REST_LENGTH, rest_length ? rest_length : length);
	PS2D->damped_string_joint_set_param(j, Physics2DServer::DAMPED_STRING_STIFFNESS, stiffness);
	PS2D->damped_string_joint_set_param(j, Physics2DServer::DAMPED_STRING_DAMPING, damping);
	return j;
}

void DampedSpringJoint2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW && get_tree() && get_tree()->is_debugging_collisions_hint()) {
		Color c(0.7, 0.6, 0.0, 0.5);
		draw_line(Point2(-10, 0), Point2(10, 0), c, 3);
		draw_line(Point2(-10, length), Point2(10, length), c, 3);
		draw_line(Point2(0, 0), Point2(0, length), c, 3);
	}
}

void DampedSpringJoint2D::set_length(real_t p_length) {
	length = p_length;
	update();
	// The rebuild moves the second anchor, and it also renews the rest length when that falls back
	// to length.
	if (is_inside_tree())
		_update_joint();
}

void DampedSpringJoint2D::set_rest_length(real_t p_rest_length) {
	rest_length = p_rest_length;
	// Sends the length in place of 0, as _configure_joint does, while the field keeps the 0 so
	// that the fallback still follows later length changes.
	if (get_joint().is_valid() && PS2D)
		PS2D->damped_string_joint_set_param(get_joint(), Physics2DServer::DAMPED_STRING_REST_LENGTH, p_rest_length ? p_rest_length : length);
}

void DampedSpringJoint2D::set_stiffness(real_t p_stiffness) {
	stiffness = p_stiffness;
	if (get_joint().is_valid() && PS2D)
		PS2D->damped_string_joint_set_param(get_joint(), Physics2DServer::DAMPED_STRING_STIFFNESS, p_stiffness);
}

void DampedSpringJoint2D::set_damping(real_t p_damping) {
	damping = p_damping;
	if (get_joint().is_valid() && PS2D)
		PS2D->damped_string_joint_set_param(get_joint(), Physics2DServer::DAMPED_STRING_DAMPING, p_damping);
}

void DampedSpringJoint2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_length", "length"), &DampedSpringJoint2D::set_length);
	ObjectTypeDB::bind_method(_MD("get_length"), &DampedSpringJoint2D::get_length);
	ObjectTypeDB::bind_method(_MD("set_rest_length", "rest_length"), &DampedSpringJoint2D::set_rest_length);
	ObjectTypeDB::bind_method(_MD("get_rest_length"), &DampedSpringJoint2D::get_rest_length);
	ObjectTypeDB::bind_method(_MD("set_stiffness", "stiffness"), &DampedSpringJoint2D::set_stiffness);
	ObjectTypeDB::bind_method(_MD("get_stiffness"), &DampedSpringJoint2D::get_stiffness);
	ObjectTypeDB::bind_method(_MD("set_damping", "damping"), &DampedSpringJoint2D::set_damping);
	ObjectTypeDB::bind_method(_MD("get_damping"), &DampedSpringJoint2D::get_damping);
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_EXP_RANGE, "1,65535,1"), "set_length", "get_length");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "rest_length", PROPERTY_HINT_EXP_RANGE, "0,65535,1"), "set_rest_length", "get_rest_length");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "stiffness", PROPERTY_HINT_EXP_RANGE, "0.1,64,0.1"), "set_stiffness", "get_stiffness");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "damping", PROPERTY_HINT_EXP_RANGE, "0.01,16,0.01"), "set_damping", "get_damping");
}

DampedSpringJoint2D::DampedSpringJoint2D() {}
