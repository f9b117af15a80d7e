/*
 * Answers the 2D physics API by turning RID handles into shapes, spaces, areas, bodies and joints,
 * and passing calls on to the object found. One owner table per kind maps handles to heap objects;
 * a failed lookup reports an error and returns a neutral value. free() finds the table that holds
 * a handle and undoes the object's links before deleting it. After init(), step() advances the
 * spaces listed in active_spaces, sync() opens the period in which threaded callers may read space
 * state, flush_queries() runs the spaces' queued queries, end_sync() closes that period, and
 * finish() releases the helpers.
 */
#include "servers/physics_2d/physics_2d_server_sw.h"

#include "core/os/os.h"
#include "core/script_language.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"

// The most recently constructed server. The constructor saves the earlier value and the destructor
// puts it back, so servers can be nested.
Physics2DServerSW *Physics2DServerSW::singletonsw = nullptr;

/* SHAPE API */

RID Physics2DServerSW::shape_create(ShapeType p_shape) {
	Shape2DSW *shape = nullptr;
	// Only built-in kinds are allocated. SHAPE_CUSTOM shares the default branch, which fails with
	// an empty RID before anything has been created.
	switch (p_shape) {
		case SHAPE_LINE: {
			shape = memnew(LineShape2DSW);
		} break;
		case SHAPE_RAY: {
			shape = memnew(RayShape2DSW);
		} break;
		case SHAPE_SEGMENT: {
			shape = memnew(SegmentShape2DSW);
		} break;
		case SHAPE_CIRCLE: {
			shape = memnew(CircleShape2DSW);
		} break;
		case SHAPE_RECTANGLE: {
			shape = memnew(RectangleShape2DSW);
		} break;
		case SHAPE_CAPSULE: {
			shape = memnew(CapsuleShape2DSW);
		} break;
		case SHAPE_CONVEX_POLYGON: {
			shape = memnew(ConvexPolygonShape2DSW);
		} break;
		case SHAPE_CONCAVE_POLYGON: {
			shape = memnew(ConcavePolygonShape2DSW);
		} break;
		case SHAPE_CUSTOM:
		default: {
			ERR_FAIL_V(RID());
		} break;
	}

	// The owner table must hold the shape before its handle exists, so set_self() comes second.
	// Storing the handle in the object lets area_get_shape() and body_get_shape() go from pointer
	// back to RID without a search.
	RID id = shape_owner.make_rid(shape);
	shape->set_self(id);

	return id;
}

void Physics2DServerSW::shape_set_data(RID p_shape, const Variant &p_data) {
	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	shape->set_data(p_data);
}

void Physics2DServerSW::shape_set_custom_solver_bias(RID p_shape, real_t p_bias) {
	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	// NaN and infinity are stopped here, as in the other setters with finite checks, because one
	// such number would spread through all later solver arithmetic that uses it.
	ERR_FAIL_COND(!is_finite_real(p_bias));
	shape->set_custom_bias(p_bias);
}

Physics2DServer::ShapeType Physics2DServerSW::shape_get_type(RID p_shape) const {
	const Shape2DSW *shape = shape_owner.get(p_shape);
	// The answer for an unknown handle is SHAPE_CUSTOM, a kind shape_create() refuses to make.
	ERR_FAIL_COND_V(!shape, SHAPE_CUSTOM);
	return shape->get_type();
}

Variant Physics2DServerSW::shape_get_data(RID p_shape) const {
	const Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, Variant());
	// A shape has no data to return until shape_set_data() has configured it, so an unconfigured
	// one fails with an empty Variant.
	ERR_FAIL_COND_V(!shape->is_configured(), Variant());
	return shape->get_data();
}

real_t Physics2DServerSW::shape_get_custom_solver_bias(RID p_shape) const {
	const Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, 0);
	return shape->get_custom_bias();
}

// Tests two shapes given by handle, each with its own transform and motion, and optionally
// collects contact points. The return value says whether they collide; r_result_count says how
// much of r_results was filled.
bool Physics2DServerSW::shape_collide(RID p_shape_A, const Matrix32 &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Matrix32 &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) {
	// Cleared before the checks, so a caller that ignores the return value still reads zero
	// results after a failure.
	r_result_count = 0;
	Shape2DSW *shape_A = shape_owner.get(p_shape_A);
	ERR_FAIL_COND_V(!shape_A, false);
	Shape2DSW *shape_B = shape_owner.get(p_shape_B);
	ERR_FAIL_COND_V(!shape_B, false);
	ERR_FAIL_COND_V(!is_finite_xform(p_xform_A) || !is_finite_xform(p_xform_B) || !is_finite_vec(p_motion_A) || !is_finite_vec(p_motion_B), false);

	// Without room for results this becomes a plain yes or no test: the solver gets no callback,
	// and r_result_count stays 0 even when the shapes collide.
	if (p_result_max <= 0 || !r_results)
		return CollisionSolver2DSW::solve(shape_A, p_xform_A, p_motion_A, shape_B, p_xform_B, p_motion_B, nullptr, nullptr);

	// The collector lives on the stack for this one call. It writes straight into the caller's
	// buffer, with p_result_max as its limit, and counts in amount what it has taken.
	ContactCollector2DSW cbk;
	cbk.max = p_result_max;
	cbk.ptr = r_results;

	bool res = CollisionSolver2DSW::solve(shape_A, p_xform_A, p_motion_A, shape_B, p_xform_B, p_motion_B, ContactCollector2DSW::callback, &cbk);
	r_result_count = cbk.amount;
	return res;
}

/* SPACE API */

RID Physics2DServerSW::space_create() {
	// A new space is not in active_spaces, so step() passes it over until space_set_active() adds
	// it.
	Space2DSW *space = memnew(Space2DSW);
	RID id = space_owner.make_rid(space);
	space->set_self(id);
	// The direct state keeps a plain pointer back to this server; the server does not hand over
	// ownership.
	space->get_direct_state()->server = this;

	// The space's default area holds its gravity and damping, and is named
	// by the space's handle in the area calls.
	Area2DSW *area = memnew(Area2DSW);
	// The default area is registered in area_owner like any other and has a handle of its own. Its
	// lifetime is tied to the space, though: free() refuses it by that handle and deletes it
	// together with the space.
	RID area_id = area_owner.make_rid(area);
	area->set_self(area_id);
	area->set_space(space);
	space->set_default_area(area);

	return id;
}

void Physics2DServerSW::space_set_active(RID p_space, bool p_active) {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	// Looking the space up first makes the call repeatable. Activating twice must not add a second
	// entry, since step() walks the list and would then advance the same space twice in one step.
	// Deactivating an inactive space does nothing.
	int idx = active_spaces.find(space);
	if (p_active) {
		if (idx == -1)
			active_spaces.push_back(space);
	} else if (idx != -1) {
		active_spaces.remove(idx);
	}
}

bool Physics2DServerSW::space_is_active(RID p_space) const {
	const Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, false);
	// The list stores non-const pointers, so the cast is there only to let find() compare; the
	// space is not changed.
	return active_spaces.find(const_cast<Space2DSW *>(space)) != -1;
}

void Physics2DServerSW::space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	space->set_param(p_param, p_value);
}

real_t Physics2DServerSW::space_get_param(RID p_space, SpaceParameter p_param) const {
	const Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_param(p_param);
}

void Physics2DServerSW::space_set_debug_contacts(RID p_space, int p_max_contacts) {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	space->set_debug_contacts(p_max_contacts);
}

Vector<Vector2> Physics2DServerSW::space_get_contacts(RID p_space) const {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, Vector<Vector2>());
	return space->get_debug_contacts();
}

int Physics2DServerSW::space_get_contact_count(RID p_space) const {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_debug_contact_count();
}

Physics2DDirectSpaceState *Physics2DServerSW::space_get_direct_state(RID p_space) {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, NULL);
	// Two conditions close the door. With threads in use, access is allowed only between sync()
	// and end_sync(), since the simulation may otherwise be running. In either mode a locked space
	// is refused.
	if ((using_threads && !doing_sync) || space->is_locked()) {
		ERR_EXPLAIN("Space state is inaccessible right now, wait for iteration or fixed process notification.");
		ERR_FAIL_V(NULL);
	}

	return space->get_direct_state();
}

/* AREA API */

RID Physics2DServerSW::area_create() {
	// The area starts without a space or shapes being assigned here; area_set_space() and
	// area_add_shape() do that later.
	Area2DSW *area = memnew(Area2DSW);
	RID rid = area_owner.make_rid(area);
	area->set_self(rid);
	return rid;
}

// The area a handle names; the handle of a space names its default area.
#define GET_AREA(m_var, m_rid)                                   \
	Area2DSW *m_var = nullptr;                                   \
	if (space_owner.owns(m_rid)) {                               \
		Space2DSW *_space = space_owner.get(m_rid);              \
		m_var = _space ? _space->get_default_area() : nullptr;   \
	} else {                                                     \
		m_var = area_owner.get(m_rid);                           \
	}

void Physics2DServerSW::area_set_space(RID p_area, RID p_space) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	// An empty RID is a valid request and leaves space null, which takes the area out of its
	// space. A handle that is not empty but names no space is an error, and the area stays where
	// it was.
	Space2DSW *space = nullptr;
	if (p_space.is_valid()) {
		space = space_owner.get(p_space);
		ERR_FAIL_COND(!space);
	}

	area->set_space(space);
}

RID Physics2DServerSW::area_get_space(RID p_area) const {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, RID());

	Space2DSW *space = area->get_space();
	// Belonging to no space is a normal state, so this returns an empty RID without reporting an
	// error.
	if (!space)
		return RID();
	return space->get_self();
}

void Physics2DServerSW::area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	// The enum is checked as an index from 0 up to AREA_SPACE_OVERRIDE_REPLACE_COMBINE. A mode
	// added after that one would be rejected until this bound is moved.
	ERR_FAIL_INDEX(p_mode, AREA_SPACE_OVERRIDE_REPLACE_COMBINE + 1);

	area->set_space_override_mode(p_mode);
}

Physics2DServer::AreaSpaceOverrideMode Physics2DServerSW::area_get_space_override_mode(RID p_area) const {
	const Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, AREA_SPACE_OVERRIDE_DISABLED);

	return area->get_space_override_mode();
}

void Physics2DServerSW::area_add_shape(RID p_area, RID p_shape, const Matrix32 &p_transform) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);

	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	ERR_FAIL_COND(!is_finite_xform(p_transform));

	area->add_shape(shape, p_transform);
}

void Physics2DServerSW::area_set_shape(RID p_area, int p_shape_idx, RID p_shape) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);

	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	// Replacing a shape demands one that already has its data, while area_add_shape() accepts a
	// shape that is still unconfigured.
	ERR_FAIL_COND(!shape->is_configured());
	// Valid indexes run from 0 to the count minus 1, so an area without shapes refuses every
	// index.
	ERR_FAIL_INDEX(p_shape_idx, area->get_shape_count());

	area->set_shape(p_shape_idx, shape);
}

void Physics2DServerSW::area_set_shape_transform(RID p_area, int p_shape_idx, const Matrix32 &p_transform) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	ERR_FAIL_INDEX(p_shape_idx, area->get_shape_count());
	ERR_FAIL_COND(!is_finite_xform(p_transform));

	area->set_shape_transform(p_shape_idx, p_transform);
}

int Physics2DServerSW::area_get_shape_count(RID p_area) const {
	Area2DSW *area = area_owner.get(p_area);
	// -1 marks an unknown handle and keeps it apart from 0, the answer for an area that has no
	// shapes.
	ERR_FAIL_COND_V(!area, -1);

	return area->get_shape_count();
}

RID Physics2DServerSW::area_get_shape(RID p_area, int p_shape_idx) const {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, RID());
	ERR_FAIL_INDEX_V(p_shape_idx, area->get_shape_count(), RID());

	Shape2DSW *shape = area->get_shape(p_shape_idx);
	return shape->get_self();
}

Matrix32 Physics2DServerSW::area_get_shape_transform(RID p_area, int p_shape_idx) const {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, Matrix32());
	ERR_FAIL_INDEX_V(p_shape_idx, area->get_shape_count(), Matrix32());

	return area->get_shape_transform(p_shape_idx);
}

void Physics2DServerSW::area_remove_shape(RID p_area, int p_shape_idx) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	ERR_FAIL_INDEX(p_shape_idx, area->get_shape_count());

	area->remove_shape(p_shape_idx);
}

void Physics2DServerSW::area_clear_shapes(RID p_area) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);

	// Index 0 exists as long as the count is not zero, so removing it repeatedly needs no index
	// bookkeeping while the list shrinks.
	while (area->get_shape_count())
		area->remove_shape(0);
}

void Physics2DServerSW::area_attach_object_instance_ID(RID p_area, ObjectID p_ID) {
	// A space's handle is swapped for that of its default area, so the lookup below finds an area
	// either way. The getter does the same swap, which keeps the two in agreement about whose ID
	// is meant.
	if (space_owner.owns(p_area)) {
		Space2DSW *space = space_owner.get(p_area);
		p_area = space->get_default_area()->get_self();
	}
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_instance_id(p_ID);
}

ObjectID Physics2DServerSW::area_get_object_instance_ID(RID p_area) const {
	if (space_owner.owns(p_area)) {
		Space2DSW *space = space_owner.get(p_area);
		p_area = space->get_default_area()->get_self();
	}
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, 0);
	return area->get_instance_id();
}

void Physics2DServerSW::area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) {
	// Parameters can be addressed through the space itself: given a space's handle, this reaches
	// the area that holds the gravity and damping of the whole space.
	GET_AREA(area, p_area);
	ERR_FAIL_COND(!area);

	area->set_param(p_param, p_value);
}

void Physics2DServerSW::area_set_transform(RID p_area, const Matrix32 &p_transform) {
	GET_AREA(area, p_area);
	ERR_FAIL_COND(!area);
	ERR_FAIL_COND(!is_finite_xform(p_transform));
	area->set_transform(p_transform);
}

Variant Physics2DServerSW::area_get_param(RID p_area, AreaParameter p_param) const {
	GET_AREA(area, p_area);
	ERR_FAIL_COND_V(!area, Variant());

	return area->get_param(p_param);
}

Matrix32 Physics2DServerSW::area_get_transform(RID p_area) const {
	GET_AREA(area, p_area);
	ERR_FAIL_COND_V(!area, Matrix32());

	return area->get_transform();
}

void Physics2DServerSW::area_set_pickable(RID p_area, bool p_pickable) {
	// Looks in area_owner alone. From here on the area setters do not translate a space's handle
	// into its default area.
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_pickable(p_pickable);
}

void Physics2DServerSW::area_set_monitorable(RID p_area, bool p_monitorable) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);

	area->set_monitorable(p_monitorable);
}

void Physics2DServerSW::area_set_collision_mask(RID p_area, uint32_t p_mask) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);

	area->set_collision_mask(p_mask);
}

void Physics2DServerSW::area_set_layer_mask(RID p_area, uint32_t p_mask) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);

	area->set_layer_mask(p_mask);
}

void Physics2DServerSW::area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);

	// The receiver is passed on as an instance ID rather than a pointer, so the area does not
	// depend on the object staying alive. A null receiver becomes ID 0.
	area->set_monitor_callback(p_receiver ? p_receiver->get_instance_ID() : 0, p_method);
}

void Physics2DServerSW::area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);

	// Same conversion as in area_set_monitor_callback(), but for the separate callback that
	// concerns other areas.
	area->set_area_monitor_callback(p_receiver ? p_receiver->get_instance_ID() : 0, p_method);
}

/* BODY API */

RID Physics2DServerSW::body_create(BodyMode p_mode, bool p_init_sleeping) {
	// Checked before the allocation, so a bad mode leaves neither an object nor a handle behind.
	ERR_FAIL_INDEX_V(p_mode, BODY_MODE_CHARACTER + 1, RID());

	Body2DSW *body = memnew(Body2DSW);
	// set_mode() is skipped for BODY_MODE_RIGID, which relies on a new body already being rigid.
	// If the default in Body2DSW changes, this test has to change with it.
	if (p_mode != BODY_MODE_RIGID)
		body->set_mode(p_mode);
	if (p_init_sleeping)
		body->set_state(BODY_STATE_SLEEPING, p_init_sleeping);
	RID rid = body_owner.make_rid(body);
	body->set_self(rid);
	return rid;
}

void Physics2DServerSW::body_set_space(RID p_body, RID p_space) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	Space2DSW *space = nullptr;

	// As with areas, an empty RID means no space and removes the body from its present one, while
	// an unknown space handle is an error that changes nothing.
	if (p_space.is_valid()) {
		space = space_owner.get(p_space);
		ERR_FAIL_COND(!space);
	}

	// Setting the same space again would make the body leave and re-enter for no gain. The test
	// also covers a body without a space being given none.
	if (body->get_space() == space)
		return; // pointless

	body->set_space(space);
}

RID Physics2DServerSW::body_get_space(RID p_body) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, RID());

	Space2DSW *space = body->get_space();
	if (!space)
		return RID();
	return space->get_self();
}

void Physics2DServerSW::body_set_mode(RID p_body, BodyMode p_mode) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	// BODY_MODE_CHARACTER is taken as the last mode, here and in body_create(); both bounds must
	// move together if the enum grows.
	ERR_FAIL_INDEX(p_mode, BODY_MODE_CHARACTER + 1);

	body->set_mode(p_mode);
}

Physics2DServer::BodyMode Physics2DServerSW::body_get_mode(RID p_body) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, BODY_MODE_STATIC);

	return body->get_mode();
}

void Physics2DServerSW::body_add_shape(RID p_body, RID p_shape, const Matrix32 &p_transform) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);

	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	ERR_FAIL_COND(!is_finite_xform(p_transform));

	body->add_shape(shape, p_transform);
}

void Physics2DServerSW::body_set_shape(RID p_body, int p_shape_idx, RID p_shape) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);

	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	// The shape must have its data before it can replace another, the same rule as in
	// area_set_shape().
	ERR_FAIL_COND(!shape->is_configured());
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());

	body->set_shape(p_shape_idx, shape);
}

void Physics2DServerSW::body_set_shape_transform(RID p_body, int p_shape_idx, const Matrix32 &p_transform) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	ERR_FAIL_COND(!is_finite_xform(p_transform));

	body->set_shape_transform(p_shape_idx, p_transform);
}

void Physics2DServerSW::body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	body->set_shape_metadata(p_shape_idx, p_metadata);
}

Variant Physics2DServerSW::body_get_shape_metadata(RID p_body, int p_shape_idx) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Variant());
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), Variant());
	return body->get_shape_metadata(p_shape_idx);
}

int Physics2DServerSW::body_get_shape_count(RID p_body) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, -1);

	return body->get_shape_count();
}

RID Physics2DServerSW::body_get_shape(RID p_body, int p_shape_idx) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, RID());
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), RID());

	// The index was checked above, so the pointer is used directly; the handle comes from the one
	// shape_create() stored in the shape.
	Shape2DSW *shape = body->get_shape(p_shape_idx);
	return shape->get_self();
}

Matrix32 Physics2DServerSW::body_get_shape_transform(RID p_body, int p_shape_idx) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Matrix32());
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), Matrix32());

	return body->get_shape_transform(p_shape_idx);
}

void Physics2DServerSW::body_remove_shape(RID p_body, int p_shape_idx) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());

	body->remove_shape(p_shape_idx);
}

void Physics2DServerSW::body_clear_shapes(RID p_body) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);

	// Removes the first shape until none is left, as free() also does before deleting a body.
	while (body->get_shape_count())
		body->remove_shape(0);
}

void Physics2DServerSW::body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());

	body->set_shape_as_trigger(p_shape_idx, p_enable);
}

bool Physics2DServerSW::body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), false);

	return body->is_shape_set_as_trigger(p_shape_idx);
}

void Physics2DServerSW::body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	// CCD_MODE_CAST_SHAPE is the highest mode accepted.
	ERR_FAIL_INDEX(p_mode, CCD_MODE_CAST_SHAPE + 1);

	body->set_continuous_collision_detection_mode(p_mode);
}

Physics2DServer::CCDMode Physics2DServerSW::body_get_continuous_collision_detection_mode(RID p_body) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, CCD_MODE_DISABLED);

	return body->get_continuous_collision_detection_mode();
}

void Physics2DServerSW::body_attach_object_instance_ID(RID p_body, uint32_t p_ID) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);

	body->set_instance_id(p_ID);
}

uint32_t Physics2DServerSW::body_get_object_instance_ID(RID p_body) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);

	return body->get_instance_id();
}

void Physics2DServerSW::body_set_layer_mask(RID p_body, uint32_t p_mask) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_layer_mask(p_mask);
}

uint32_t Physics2DServerSW::body_get_layer_mask(RID p_body) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);

	return body->get_layer_mask();
}

void Physics2DServerSW::body_set_collision_mask(RID p_body, uint32_t p_mask) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_collision_mask(p_mask);
}

uint32_t Physics2DServerSW::body_get_collision_mask(RID p_body) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);

	return body->get_collision_mask();
}

void Physics2DServerSW::body_set_param(RID p_body, BodyParameter p_param, float p_value) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);

	body->set_param(p_param, p_value);
}

float Physics2DServerSW::body_get_param(RID p_body, BodyParameter p_param) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);

	return body->get_param(p_param);
}

void Physics2DServerSW::body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);

	body->set_state(p_state, p_variant);
}

Variant Physics2DServerSW::body_get_state(RID p_body, BodyState p_state) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Variant());

	return body->get_state(p_state);
}

void Physics2DServerSW::body_set_applied_force(RID p_body, const Vector2 &p_force) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_COND(!is_finite_vec(p_force));

	body->set_applied_force(p_force);
	// Waking comes after the new value is in place. The setters for force, torque, impulse,
	// velocity and collision exceptions all do this, so that a body at rest does not sleep through
	// the change.
	body->wakeup();
}

Vector2 Physics2DServerSW::body_get_applied_force(RID p_body) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Vector2());
	return body->get_applied_force();
}

void Physics2DServerSW::body_set_applied_torque(RID p_body, float p_torque) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_COND(!is_finite_real(p_torque));

	body->set_applied_torque(p_torque);
	body->wakeup();
}

float Physics2DServerSW::body_get_applied_torque(RID p_body) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);

	return body->get_applied_torque();
}

void Physics2DServerSW::body_apply_impulse(RID p_body, const Vector2 &p_pos, const Vector2 &p_impulse) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_COND(!is_finite_vec(p_pos) || !is_finite_vec(p_impulse));

	body->apply_impulse(p_pos, p_impulse);
	body->wakeup();
}

void Physics2DServerSW::body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_COND(!is_finite_vec(p_offset) || !is_finite_vec(p_force));

	// The order of arguments flips here: this API takes offset then force, while the body takes
	// force then offset. Both are Vector2, so the compiler would not notice a mix-up.
	body->add_force(p_force, p_offset);
	body->wakeup();
}

// Replaces the part of the velocity that lies along the given direction and keeps the part across
// it. With velocity (3, 4) and p_axis_velocity (10, 0), the axis is (1, 0) and the dot product 3,
// so v first becomes (0, 4) and then (10, 4).
void Physics2DServerSW::body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_COND(!is_finite_vec(p_axis_velocity));

	Vector2 v = body->get_linear_velocity();
	// The projection below needs a unit vector, or the amount removed would scale with the square
	// of the axis length. A zero vector stays zero when normalized, so then the velocity is left
	// as it was.
	Vector2 axis = p_axis_velocity.normalized();
	v -= axis * axis.dot(v);
	v += p_axis_velocity;
	body->set_linear_velocity(v);
	body->wakeup();
}

void Physics2DServerSW::body_add_collision_exception(RID p_body, RID p_body_b) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);

	// The exception is recorded by handle and on p_body alone; p_body_b is not looked up here.
	body->add_exception(p_body_b);
	body->wakeup();
}

void Physics2DServerSW::body_remove_collision_exception(RID p_body, RID p_body_b) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);

	body->remove_exception(p_body_b);
	body->wakeup();
}

void Physics2DServerSW::body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);

	// Handles are appended to the caller's list, which is not cleared first, and p_exceptions must
	// point to a real list.
	for (const Set<RID>::Element *E = body->get_exceptions().front(); E; E = E->next())
		p_exceptions->push_back(E->get());
}

void Physics2DServerSW::body_set_contacts_reported_depth_treshold(RID p_body, float p_treshold) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_COND(!is_finite_real(p_treshold));
	body->set_contacts_reported_depth_treshold(p_treshold);
}

float Physics2DServerSW::body_get_contacts_reported_depth_treshold(RID p_body) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_contacts_reported_depth_treshold();
}

void Physics2DServerSW::body_set_omit_force_integration(RID p_body, bool p_omit) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);

	body->set_omit_force_integration(p_omit);
}

bool Physics2DServerSW::body_is_omitting_force_integration(RID p_body) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	return body->get_omit_force_integration();
}

void Physics2DServerSW::body_set_max_contacts_reported(RID p_body, int p_contacts) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	// Zero is allowed; negative counts and those above 4096 are refused, which bounds what a
	// caller can ask the body to report.
	ERR_FAIL_COND(p_contacts < 0 || p_contacts > 4096);
	body->set_max_contacts_reported(p_contacts);
}

int Physics2DServerSW::body_get_max_contacts_reported(RID p_body) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, -1);
	return body->get_max_contacts_reported();
}

void Physics2DServerSW::body_set_one_way_collision_direction(RID p_body, const Vector2 &p_direction) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_COND(!is_finite_vec(p_direction));
	body->set_one_way_collision_direction(p_direction);
}

Vector2 Physics2DServerSW::body_get_one_way_collision_direction(RID p_body) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Vector2());
	return body->get_one_way_collision_direction();
}

void Physics2DServerSW::body_set_one_way_collision_max_depth(RID p_body, float p_max_depth) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_COND(!is_finite_real(p_max_depth));
	body->set_one_way_collision_max_depth(p_max_depth);
}

float Physics2DServerSW::body_get_one_way_collision_max_depth(RID p_body) const {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_one_way_collision_max_depth();
}

void Physics2DServerSW::body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	// As with the area callbacks, the body gets an instance ID instead of a pointer, with 0 for a
	// null receiver. p_udata is handed on unchanged.
	body->set_force_integration_callback(p_receiver ? p_receiver->get_instance_ID() : ObjectID(0), p_method, p_udata);
}

// Tests one shape of a body against a free shape by handing both to shape_collide(), which looks
// up p_shape and checks the transforms and motion.
bool Physics2DServerSW::body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) {
	r_result_count = 0;
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	ERR_FAIL_INDEX_V(p_body_shape, body->get_shape_count(), false);

	// The product applies the shape's local transform first and the body's second, giving the
	// shape's place in the world. Without rotation, a body at (100, 0) with a shape offset of (10,
	// 0) puts it at (110, 0). The body is treated as standing still, so only the other shape
	// moves.
	return shape_collide(body->get_shape(p_body_shape)->get_self(), body->get_transform() * body->get_shape_transform(p_body_shape), Vector2(), p_shape, p_shape_xform, p_motion, r_results, p_result_max, r_result_count);
}

void Physics2DServerSW::body_set_pickable(RID p_body, bool p_pickable) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_pickable(p_pickable);
}

bool Physics2DServerSW::body_test_motion(RID p_body, const Matrix32 &p_from, const Vector2 &p_motion, float p_margin, MotionResult *r_result) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	// The motion is tested against the contents of the body's space, so a body outside any space
	// cannot be tested.
	ERR_FAIL_COND_V(!body->get_space(), false);
	// A locked space is refused, the same rule space_get_direct_state() applies.
	ERR_FAIL_COND_V(body->get_space()->is_locked(), false);

	return body->get_space()->test_body_motion(body, p_from, p_motion, p_margin, r_result);
}

/* JOINT API */

void Physics2DServerSW::joint_set_param(RID p_joint, JointParam p_param, real_t p_value) {
	Joint2DSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND(!is_finite_real(p_value));

	// These three settings exist on the common joint class, so no type check is needed here,
	// unlike in the pin and spring setters below.
	switch (p_param) {
		case JOINT_PARAM_BIAS: joint->set_bias(p_value); break;
		case JOINT_PARAM_MAX_BIAS: joint->set_max_bias(p_value); break;
		case JOINT_PARAM_MAX_FORCE: joint->set_max_force(p_value); break;
	}
}

real_t Physics2DServerSW::joint_get_param(RID p_joint, JointParam p_param) const {
	const Joint2DSW *joint = joint_owner.get(p_joint);
	// An unknown joint answers -1, while a parameter outside the enum falls through the switch to
	// 0.
	ERR_FAIL_COND_V(!joint, -1);

	switch (p_param) {
		case JOINT_PARAM_BIAS: return joint->get_bias();
		case JOINT_PARAM_MAX_BIAS: return joint->get_max_bias();
		case JOINT_PARAM_MAX_FORCE: return joint->get_max_force();
	}

	return 0;
}

// Pins body A at a point, either to a second body or on its own. The second handle is optional,
// which sets this apart from the other two joint constructors.
RID Physics2DServerSW::pin_joint_create(const Vector2 &p_pos, RID p_body_a, RID p_body_b) {
	Body2DSW *A = body_owner.get(p_body_a);
	ERR_FAIL_COND_V(!A, RID());
	Body2DSW *B = nullptr;
	// owns() is asked first so that a missing second body is not reported as an error. An empty
	// RID, or any handle that is not a body's, leaves B null, and the joint is built with A alone.
	if (body_owner.owns(p_body_b)) {
		B = body_owner.get(p_body_b);
		ERR_FAIL_COND_V(!B, RID());
	}
	ERR_FAIL_COND_V(A == B, RID()); // a body cannot be pinned to itself
	// All checks stand before memnew, so a refused joint never exists and has nothing to clean up.
	ERR_FAIL_COND_V(!is_finite_vec(p_pos), RID());

	Joint2DSW *joint = memnew(PinJoint2DSW(p_pos, A, B));
	RID self = joint_owner.make_rid(joint);
	joint->set_self(self);

	return self;
}

RID Physics2DServerSW::groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) {
	Body2DSW *A = body_owner.get(p_body_a);
	ERR_FAIL_COND_V(!A, RID());

	// Both bodies are required here, so B goes through the failing lookup and an empty handle is
	// an error.
	Body2DSW *B = body_owner.get(p_body_b);
	ERR_FAIL_COND_V(!B, RID());
	ERR_FAIL_COND_V(A == B, RID()); // a joint needs two bodies
	ERR_FAIL_COND_V(!is_finite_vec(p_a_groove1) || !is_finite_vec(p_a_groove2) || !is_finite_vec(p_b_anchor), RID());

	Joint2DSW *joint = memnew(GrooveJoint2DSW(p_a_groove1, p_a_groove2, p_b_anchor, A, B));
	RID self = joint_owner.make_rid(joint);
	joint->set_self(self);
	return self;
}

RID Physics2DServerSW::damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b) {
	Body2DSW *A = body_owner.get(p_body_a);
	ERR_FAIL_COND_V(!A, RID());

	Body2DSW *B = body_owner.get(p_body_b);
	ERR_FAIL_COND_V(!B, RID());
	ERR_FAIL_COND_V(A == B, RID()); // a joint needs two bodies
	ERR_FAIL_COND_V(!is_finite_vec(p_anchor_a) || !is_finite_vec(p_anchor_b), RID());

	// The joint keeps plain pointers to both bodies. That is why freeing either body must also
	// free the joint, which _free_joints_of() takes care of.
	Joint2DSW *joint = memnew(DampedSpringJoint2DSW(p_anchor_a, p_anchor_b, A, B));
	RID self = joint_owner.make_rid(joint);
	joint->set_self(self);
	return self;
}

void Physics2DServerSW::pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) {
	Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND(!j);
	// static_cast does no check at run time, so the type must be confirmed first. Without this,
	// another kind of joint would be read and written as if it had a pin joint's fields.
	ERR_FAIL_COND(j->get_type()!=JOINT_PIN);
	ERR_FAIL_COND(!is_finite_real(p_value));

	PinJoint2DSW *pin_joint = static_cast<PinJoint2DSW *>(j);
	pin_joint->set_param(p_param, p_value);
}

real_t Physics2DServerSW::pin_joint_get_param(RID p_joint, PinJointParam p_param) const {
	Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!j, 0);
	ERR_FAIL_COND_V(j->get_type()!=JOINT_PIN, 0);

	PinJoint2DSW *pin_joint = static_cast<PinJoint2DSW *>(j);
	return pin_joint->get_param(p_param);
}

void Physics2DServerSW::damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, real_t p_value) {
	Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND(!j);
	// The parameters belong to the joints made by damped_spring_joint_create(), so the type tested
	// before the cast is JOINT_DAMPED_SPRING.
	ERR_FAIL_COND(j->get_type()!=JOINT_DAMPED_SPRING);
	ERR_FAIL_COND(!is_finite_real(p_value));

	DampedSpringJoint2DSW *dsj = static_cast<DampedSpringJoint2DSW *>(j);
	dsj->set_param(p_param, p_value);
}

real_t Physics2DServerSW::damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const {
	Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!j, 0);
	ERR_FAIL_COND_V(j->get_type()!=JOINT_DAMPED_SPRING, 0);

	DampedSpringJoint2DSW *dsj = static_cast<DampedSpringJoint2DSW *>(j);
	return dsj->get_param(p_param);
}

Physics2DServer::JointType Physics2DServerSW::joint_get_type(RID p_joint) const {
	Joint2DSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, JOINT_PIN);

	return joint->get_type();
}

/* MISC */

void Physics2DServerSW::_free_joints_of(Body2DSW *p_body) {
	// Joints are the constraints that are not pairs: their handles are ours.
	List<RID> joints;
	// Works on a copy of the handles, because free() takes entries out of joint_owner while the
	// loop runs.
	joint_owner.get_owned_list(&joints);
	// Sorting makes the joints go in handle order, independent of how the owner table happens to
	// list them.
	joints.sort();
	for (List<RID>::Element *E = joints.front(); E; E = E->next()) {
		// A handle in the copy may have been released in the meantime; getornull() then gives null
		// and the entry is skipped.
		Joint2DSW *joint = joint_owner.getornull(E->get());
		if (!joint)
			continue;
		bool uses = false;
		// The number of bodies varies with the joint, so every slot is compared. The flag delays
		// the deletion until the loop has finished reading the joint's body array.
		for (int i = 0; i < joint->get_body_count(); i++) {
			if (joint->get_body_ptr()[i] == p_body)
				uses = true;
		}
		if (uses)
			free(E->get());
	}
}

// Deletes whatever the handle names. The tables are asked in turn, and each branch first undoes
// the links other objects have to this one, then drops the handle, then deletes the memory. Inside
// the class this member hides the C library's free().
void Physics2DServerSW::free(RID p_rid) {
	if (shape_owner.owns(p_rid)) {
		Shape2DSW *shape = shape_owner.get(p_rid);

		// Every object using it lets it go first.
		while (shape->get_owner_count()) {
			// The first owner is fetched anew each round, since removing the shape changes the
			// owner list. The loop ends only because each remove_shape() lowers the owner count.
			ShapeOwner2DSW *so = shape->get_owner(0);
			so->remove_shape(shape);
		}

		// The handle goes before the object, so no table entry is left pointing at deleted memory.
		shape_owner.free(p_rid);
		memdelete(shape);
	} else if (body_owner.owns(p_rid)) {
		Body2DSW *body = body_owner.get(p_rid);

		// Leaving the space comes first, so shapes are then removed from a body that no longer
		// takes part in a simulation.
		body->set_space(nullptr);

		while (body->get_shape_count())
			body->remove_shape(0);

		// Must run while the body still exists: joints hold raw pointers to it and would be left
		// dangling after memdelete.
		_free_joints_of(body);

		body_owner.free(p_rid);
		memdelete(body);

	} else if (area_owner.owns(p_rid)) {
		Area2DSW *area = area_owner.get(p_rid);

		// The space keeps using its default area, so deleting it alone would leave the space with
		// a dead pointer. Such an area goes only through the space's own branch below.
		if (area->get_space() && area->get_space()->get_default_area() == area) {
			ERR_EXPLAIN("A space's default area is freed with the space.");
			ERR_FAIL();
		}

		area->set_space(nullptr);

		while (area->get_shape_count())
			area->remove_shape(0);

		area_owner.free(p_rid);
		memdelete(area);
	} else if (space_owner.owns(p_rid)) {
		Space2DSW *space = space_owner.get(p_rid);

		// Its objects leave it first (their pairs and reports go with them).
		Area2DSW *default_area = space->get_default_area();
		// The default area's pointer was read before this call, so the deletion below does not
		// depend on what the space still refers to once it has been emptied.
		space->remove_all_objects();

		// step() and flush_queries() follow the raw pointers in active_spaces, so the entry must
		// be gone before the space is deleted.
		int idx = active_spaces.find(space);
		if (idx != -1)
			active_spaces.remove(idx);

		// Deleted by hand because calling free() on its handle would hit the default area check
		// and be refused.
		if (default_area) {
			area_owner.free(default_area->get_self());
			memdelete(default_area);
		}

		space_owner.free(p_rid);
		memdelete(space);
	} else if (joint_owner.owns(p_rid)) {
		Joint2DSW *joint = joint_owner.get(p_rid);

		joint_owner.free(p_rid);
		memdelete(joint);

	} else {
		// Reached by any handle that no table holds, such as an empty one or one that was already
		// freed.
		ERR_EXPLAIN("Invalid ID");
		ERR_FAIL();
	}
}

void Physics2DServerSW::set_active(bool p_active) {
	// While this is false, step() and flush_queries() return at once; creating, changing and
	// freeing objects still works.
	active = p_active;
}

// Must run before the first active step, because step() fails without the two helpers allocated
// here. The server owns both.
void Physics2DServerSW::init() {
	doing_sync = false;
	// A small nonzero value to stand until step() stores the real one.
	last_step = 0.001;
	iterations = 8; // 8 solver passes per step
	stepper = memnew(Step2DSW);
	direct_state = memnew(Physics2DDirectBodyStateSW);
}

// Advances all active spaces by p_step seconds and gathers the statistics get_process_info()
// reports. When it returns early, the figures from the previous step are kept.
void Physics2DServerSW::step(float p_step) {
	if (!active)
		return;
	// A step of no time (or of no number) moves nothing.
	if (!(p_step > 0) || !is_finite_real(p_step))
		return;
	ERR_FAIL_COND(!stepper);
	ERR_FAIL_COND(!direct_state);

	// Ends any open sync period, so that with threads in use space_get_direct_state() refuses
	// access while the spaces are moving.
	doing_sync = false;

	last_step = p_step;
	// The single body state object must carry the same step length as the simulation, and must
	// have it before any space is stepped.
	direct_state->step = p_step;

	// The counters are totals over all active spaces for this step, so they restart from zero. Two
	// spaces with 3 and 2 islands give an island_count of 5.
	island_count = 0;
	active_objects = 0;
	collision_pairs = 0;
	for (int i = 0; i < active_spaces.size(); i++) {
		stepper->step(active_spaces[i], p_step, iterations);
		island_count += active_spaces[i]->get_island_count();
		active_objects += active_spaces[i]->get_active_objects();
		collision_pairs += active_spaces[i]->get_collision_pairs();
	}
}

void Physics2DServerSW::sync() {
	// From here until end_sync() or the next step(), threaded callers may fetch a space's direct
	// state, provided the space is not locked.
	doing_sync = true;
}

// Runs the queued queries of each active space and, while a script profiler is listening, sends it
// the time spent. With threads in use, sync() has to come first if code called from here needs a
// space's direct state.
void Physics2DServerSW::flush_queries() {
	if (!active)
		return;

	OS *os = OS::get_singleton();
	// The 0 used when there is no OS object is never read, since the profiling block below also
	// requires os.
	uint64_t time_beg = os ? os->get_ticks_usec() : 0;

	for (int i = 0; i < active_spaces.size(); i++)
		active_spaces[i]->call_queries();

	if (os && ScriptDebugger::get_singleton() && ScriptDebugger::get_singleton()->is_profiling()) {
		uint64_t total_time[Space2DSW::ELAPSED_TIME_MAX];
		// The names are matched to Space2DSW::ElapsedTime by position. A new enumerator needs its
		// name at the same place here, or the names shift or the last slot stays null.
		static const char *time_name[Space2DSW::ELAPSED_TIME_MAX] = {
			"integrate_forces",
			"generate_islands",
			"setup_constraints",
			"solve_constraints",
			"integrate_velocities"
		};

		for (int i = 0; i < Space2DSW::ELAPSED_TIME_MAX; i++)
			total_time[i] = 0;

		for (int i = 0; i < active_spaces.size(); i++) {
			// Each phase is summed over all active spaces, so the profiler sees one figure per
			// phase, not one per space.
			for (int j = 0; j < Space2DSW::ELAPSED_TIME_MAX; j++)
				total_time[j] += active_spaces[i]->get_elapsed_time(Space2DSW::ElapsedTime(j));
		}

		Array values;
		// The array is flat, a name followed by its value. Phase 2 fills slots 4 and 5, with
		// "setup_constraints" and its time.
		values.resize(Space2DSW::ELAPSED_TIME_MAX * 2);
		for (int i = 0; i < Space2DSW::ELAPSED_TIME_MAX; i++) {
			values[i * 2 + 0] = time_name[i];
			// Microseconds become seconds, so a total of 2500 is sent as 0.0025. The cast to
			// double has to precede the division to keep the fraction.
			values[i * 2 + 1] = (double)(total_time[i]) / 1000000.0;
		}
		// Appended behind the sized part as one more name and value pair. The clock is read only
		// now, so this figure also includes the summing above.
		values.push_back("flush_queries");
		values.push_back((double)(os->get_ticks_usec() - time_beg) / 1000000.0);

		ScriptDebugger::get_singleton()->add_profiling_frame_data("physics_2d", values);
	}
}

void Physics2DServerSW::end_sync() {
	// Closes the period opened by sync(); with threads in use, direct state is refused again.
	doing_sync = false;
}

// Releases what init() allocated. Clearing the pointers makes a second call harmless, keeps the
// destructor from deleting the stepper again, and makes a later step() fail its checks.
void Physics2DServerSW::finish() {
	if (stepper) {
		memdelete(stepper);
		stepper = nullptr;
	}
	if (direct_state) {
		memdelete(direct_state);
		direct_state = nullptr;
	}
}

int Physics2DServerSW::get_process_info(ProcessInfo p_info) {
	// Reports the totals of the last step that ran to its end of the loop, not a live count; a
	// query outside these three kinds gives 0.
	switch (p_info) {
		case INFO_ACTIVE_OBJECTS: {
			return active_objects;
		} break;
		case INFO_COLLISION_PAIRS: {
			return collision_pairs;
		} break;
		case INFO_ISLAND_COUNT: {
			return island_count;
		} break;
	}

	return 0;
}

Physics2DServerSW::Physics2DServerSW() {
	// The earlier server is saved before the static pointer is overwritten, so the destructor can
	// restore it.
	previous_singletonsw = singletonsw;
	singletonsw = this;
	// Selects the hash grid as the implementation that BroadPhase2DSW's creation hook produces.
	// The hook is static, so the choice is shared by the whole process.
	BroadPhase2DSW::create_func = BroadPhase2DHashGrid::_create;
}

Physics2DServerSW::~Physics2DServerSW() {
	// Whatever is left goes: joints, bodies and areas, spaces, shapes.
	List<RID> owned;
	// Joints and bodies are collected into one list and freed in handle order, so a body may come
	// before a joint that uses it.
	joint_owner.get_owned_list(&owned);
	body_owner.get_owned_list(&owned);
	List<RID> areas;
	area_owner.get_owned_list(&areas);
	owned.sort();
	for (List<RID>::Element *E = owned.front(); E; E = E->next()) {
		// Ownership is asked again for each handle because freeing a body also frees its joints.
		// Without this, a joint already gone would reach free() and be reported as an invalid ID.
		if (joint_owner.owns(E->get()) || body_owner.owns(E->get()))
			free(E->get());
	}
	areas.sort();
	for (List<RID>::Element *E = areas.front(); E; E = E->next()) {
		Area2DSW *area = area_owner.getornull(E->get());
		// Default areas are passed over, since free() refuses them; they go with their spaces in
		// the next loop.
		if (area && !(area->get_space() && area->get_space()->get_default_area() == area))
			free(E->get());
	}
	List<RID> spaces;
	// By now the bodies and the ordinary areas are gone, so each space has only its default area
	// left to take down.
	space_owner.get_owned_list(&spaces);
	spaces.sort();
	for (List<RID>::Element *E = spaces.front(); E; E = E->next())
		free(E->get());
	List<RID> shapes;
	// Shapes come last because bodies and areas refer to them. With those users already freed,
	// free() has no such owners left to detach.
	shape_owner.get_owned_list(&shapes);
	shapes.sort();
	for (List<RID>::Element *E = shapes.front(); E; E = E->next())
		free(E->get());

	// Applies only when finish() was not called, since finish() sets the pointer to null.
	if (stepper)
		memdelete(stepper);
	// Restores the earlier server only if this one is still current. If a second server was built
	// after a first, destroying the second makes the first current again.
	if (singletonsw == this)
		singletonsw = previous_singletonsw;
}
