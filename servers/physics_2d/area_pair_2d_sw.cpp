/*
 * Turns the overlap of two shapes into single enter and leave events. setup() compares the new
 * result with the stored colliding flag and acts only on a change; the destructor sends the leave
 * event if the flag is still set. Each pair enters itself in the constraint lists of its two
 * objects and leaves them when destroyed, so both objects have to outlive it.
 */
#include "servers/physics_2d/area_pair_2d_sw.h"

#include "servers/physics_2d/collision_solver_2d_sw.h"

// Each shape's own transform is applied before that of its object. The null arguments ask for no
// contacts, only for a yes or no.
static bool _shapes_overlap(CollisionObject2DSW *p_a, int p_shape_a, CollisionObject2DSW *p_b, int p_shape_b) {
	Matrix32 xform_a = p_a->get_transform() * p_a->get_shape_transform(p_shape_a);
	Matrix32 xform_b = p_b->get_transform() * p_b->get_shape_transform(p_shape_b);
	return CollisionSolver2DSW::solve(p_a->get_shape(p_shape_a), xform_a, Vector2(), p_b->get_shape(p_shape_b), xform_b, Vector2(), nullptr, nullptr, nullptr, 0, 0);
}

bool AreaPair2DSW::setup(real_t p_step) {
	// A failing mask test skips the shape test and counts as no overlap, so a mask changed while
	// the shapes touch produces an exit at the next setup().
	bool result = area->test_collision_mask(body) && _shapes_overlap(body, body_shape, area, area_shape);

	// Results of no, yes, yes, no give one add and one remove; the second yes changes nothing.
	if (result != colliding) {
		if (result) {
			if (area->get_space_override_mode() != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED)
				body->add_area(area);
			if (area->has_monitor_callback())
				area->add_body_to_query(body, body_shape, area_shape);
		} else {
			if (area->get_space_override_mode() != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED)
				body->remove_area(area);
			if (area->has_monitor_callback())
				area->remove_body_from_query(body, body_shape, area_shape);
		}

		colliding = result;
	}

	return false; // never solved
}

AreaPair2DSW::AreaPair2DSW(Body2DSW *p_body, int p_body_shape, Area2DSW *p_area, int p_area_shape) :
		Constraint2DSW(&body, 1) {
	// The base received the address of this field before it had a value; it is filled here, before
	// the pair joins the constraint lists.
	body = p_body;
	area = p_area;
	body_shape = p_body_shape;
	area_shape = p_area_shape;
	body->add_constraint(this, 0);
	area->add_constraint(this);
	if (p_body->get_mode() == Physics2DServer::BODY_MODE_KINEMATIC)
		p_body->set_active(true);
}

AreaPair2DSW::~AreaPair2DSW() {
	// A pair that goes away while its shapes overlap reports the exit.
	if (colliding) {
		if (area->get_space_override_mode() != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED)
			body->remove_area(area);
		if (area->has_monitor_callback())
			area->remove_body_from_query(body, body_shape, area_shape);
	}
	body->remove_constraint(this);
	area->remove_constraint(this);
}

//////////////////////////////////

bool Area2Pair2DSW::setup(real_t p_step) {
	bool result = area_a->test_collision_mask(area_b) && _shapes_overlap(area_a, shape_a, area_b, shape_b);

	if (result != colliding) {
		if (result) {
			// Each direction is decided on its own: area_b is told of area_a only if area_b has a
			// receiver and area_a is monitorable. The other area's shape is passed first, so the
			// shapes swap places in the second call.
			if (area_b->has_area_monitor_callback() && area_a->is_monitorable())
				area_b->add_area_to_query(area_a, shape_a, shape_b);
			if (area_a->has_area_monitor_callback() && area_b->is_monitorable())
				area_a->add_area_to_query(area_b, shape_b, shape_a);
		} else {
			if (area_b->has_area_monitor_callback() && area_a->is_monitorable())
				area_b->remove_area_from_query(area_a, shape_a, shape_b);
			if (area_a->has_area_monitor_callback() && area_b->is_monitorable())
				area_a->remove_area_from_query(area_b, shape_b, shape_a);
		}

		colliding = result;
	}

	return false; // never solved
}

Area2Pair2DSW::Area2Pair2DSW(Area2DSW *p_area_a, int p_shape_a, Area2DSW *p_area_b, int p_shape_b) {
	area_a = p_area_a;
	area_b = p_area_b;
	shape_a = p_shape_a;
	shape_b = p_shape_b;
	area_a->add_constraint(this);
	area_b->add_constraint(this);
}

Area2Pair2DSW::~Area2Pair2DSW() {
	// The same tests as in setup() pick who gets the exit, with the shapes in the same order, so
	// it lands under the key the entry used.
	if (colliding) {
		if (area_b->has_area_monitor_callback() && area_a->is_monitorable())
			area_b->remove_area_from_query(area_a, shape_a, shape_b);
		if (area_a->has_area_monitor_callback() && area_b->is_monitorable())
			area_a->remove_area_from_query(area_b, shape_b, shape_a);
	}
	area_a->remove_constraint(this);
	area_b->remove_constraint(this);
}
