/*
 * Checks the 2D collision nodes against the physics server behind them: properties and transforms
 * set on a node are read back from the server, and motion, contacts and overlaps computed by the
 * server are read back from the node. Tests that need motion or signals build a BodyTree, add
 * bodies, step it a fixed number of times and look at positions or signal counts; plain parameter
 * tests work on a node outside the tree. After stepping, report() is needed where a test compares
 * the state left by the very last step, because nodes otherwise lag one step behind the server.
 */
#include <gtest/gtest.h>

#include "scene/2d/ray_cast_2d.h"

#include "tests/bodynodes/bodynodes_test.h"

static const float DT = 1.0f / 60.0f;

TEST(World2DSpace, TheWorldHasAnActiveSpaceAndBodiesJoinItInTheTree) {
	BodyTree t;
	RID space = t.space();
	ASSERT_TRUE(space.is_valid());
	EXPECT_TRUE(ps()->space_is_active(space));
	StaticBody2D *b = make_body<StaticBody2D>(rect_shape(Vector2(10, 10)), Vector2(5, 6));
	// The server body exists from the node's creation, but it belongs to no space until the node
	// enters the tree.
	EXPECT_FALSE(ps()->body_get_space(b->get_rid()).is_valid());
	t.root->add_child(b);
	EXPECT_EQ(ps()->body_get_space(b->get_rid()), space);
	EXPECT_EQ(ps()->body_get_shape_count(b->get_rid()), 1);
	Matrix32 xf = ps()->body_get_state(b->get_rid(), Physics2DServer::BODY_STATE_TRANSFORM);
	EXPECT_TRUE(near(xf.get_origin(), Vector2(5, 6)));
	// A move of the node reaches the server body after the transform flush.
	b->set_position(Vector2(-7, 8));
	t.step();
	xf = ps()->body_get_state(b->get_rid(), Physics2DServer::BODY_STATE_TRANSFORM);
	EXPECT_TRUE(near(xf.get_origin(), Vector2(-7, 8)));
	// Removing the node hands it back to the test, which then has to delete it.
	t.root->remove_child(b);
	EXPECT_FALSE(ps()->body_get_space(b->get_rid()).is_valid());
	memdelete(b);
}

TEST(CollisionObject2DShapes, OwnShapesComeFirstAndChildShapesLeaveWithTheChild) {
	BodyTree t;
	StaticBody2D *b = make_body<StaticBody2D>(rect_shape(Vector2(10, 10)), Vector2());
	t.root->add_child(b);
	Ref<CircleShape2D> c = memnew(CircleShape2D);
	b->add_shape(c, Matrix32(0, Vector2(3, 4)));
	// The node counts just the shapes added to it directly, while the server also holds the one
	// from the child: 1 here against 2 below.
	EXPECT_EQ(b->get_shape_count(), 1);
	ASSERT_EQ(ps()->body_get_shape_count(b->get_rid()), 2);
	// The circle was added after the child's rectangle and still takes index 0, so indices of own
	// shapes do not depend on the children.
	EXPECT_EQ(ps()->body_get_shape(b->get_rid(), 0), c->get_rid());
	EXPECT_TRUE(near(ps()->body_get_shape_transform(b->get_rid(), 0).get_origin(), Vector2(3, 4)));
	Node *child = b->get_child(0);
	b->remove_child(child);
	EXPECT_EQ(ps()->body_get_shape_count(b->get_rid()), 1);
	memdelete(child);
	// With the child gone, index 0 is the circle on both the node and the server.
	b->set_shape_as_trigger(0, true);
	EXPECT_TRUE(ps()->body_is_shape_set_as_trigger(b->get_rid(), 0));
}

TEST(StaticBody2DParams, ValuesReachTheServerAndOutOfRangeOnesAreRefused) {
	StaticBody2D *b = memnew(StaticBody2D);
	b->set_friction(0.25);
	b->set_bounce(0.5);
	b->set_constant_linear_velocity(Vector2(30, 0));
	EXPECT_FLOAT_EQ(ps()->body_get_param(b->get_rid(), Physics2DServer::BODY_PARAM_FRICTION), 0.25);
	EXPECT_FLOAT_EQ(ps()->body_get_param(b->get_rid(), Physics2DServer::BODY_PARAM_BOUNCE), 0.5);
	Vector2 v = ps()->body_get_state(b->get_rid(), Physics2DServer::BODY_STATE_LINEAR_VELOCITY);
	EXPECT_TRUE(near(v, Vector2(30, 0)));
	// Both values are outside the accepted range and must leave the earlier 0.25 and 0.5 in place,
	// not be clamped to 1 and 0.
	b->set_friction(1.5);
	b->set_bounce(-1);
	EXPECT_FLOAT_EQ(b->get_friction(), 0.25);
	EXPECT_FLOAT_EQ(b->get_bounce(), 0.5);
	memdelete(b);
}

TEST(PhysicsBody2DLayers, LayersSetsBothMasksAndBitsWork) {
	KinematicBody2D *b = memnew(KinematicBody2D);
	// 6 is bits 1 and 2. The joint property writes both masks; setting bit 0 of the collision mask
	// afterwards gives 7 there and leaves the layer mask at 6.
	b->set("layers", 6);
	EXPECT_EQ(b->get_layer_mask(), 6u);
	EXPECT_EQ(b->get_collision_mask(), 6u);
	EXPECT_EQ((int)b->get("layers"), 6);
	b->set_collision_mask_bit(0, true);
	EXPECT_EQ(b->get_collision_mask(), 7u);
	EXPECT_EQ(ps()->body_get_collision_mask(b->get_rid()), 7u);
	EXPECT_TRUE(b->get_layer_mask_bit(2));
	EXPECT_FALSE(b->get_layer_mask_bit(0));
	memdelete(b);
}

// --- RigidBody2D ------------------------------------------------------------

TEST(RigidBody2DSync, FreeFallMatchesTheClosedFormAndTheServerState) {
	BodyTree t;
	RigidBody2D *r = make_body<RigidBody2D>(rect_shape(Vector2(5, 5)), Vector2(0, 0));
	// The closed form below has no damping term, so damping must be off for the numbers to agree.
	r->set_linear_damp(0);
	t.root->add_child(r);
	const int N = 60;
	t.step(N);
	// Without this the node would still show the position of step 59.
	t.report();
	// Velocity first, then position: y_n = g dt^2 n (n + 1) / 2.
	float expected = 98.0f * DT * DT * N * (N + 1) / 2.0f;
	// For 60 steps this is 98 * 61 / 120, about 49.82 pixels. The continuous formula g t^2 / 2
	// gives 49, so the tolerance is tight enough to tell the two apart.
	EXPECT_NEAR(r->get_position().y, expected, 0.01);
	EXPECT_NEAR(r->get_position().x, 0, 1e-4);
	EXPECT_NEAR(r->get_linear_velocity().y, 98.0f * DT * N, 0.01);
	Matrix32 xf = ps()->body_get_state(r->get_rid(), Physics2DServer::BODY_STATE_TRANSFORM);
	EXPECT_TRUE(near(xf.get_origin(), r->get_position(), 1e-4));
}

TEST(RigidBody2DSync, GravityScaleAndModeAreForwarded) {
	BodyTree t;
	RigidBody2D *a = make_body<RigidBody2D>(rect_shape(Vector2(5, 5)), Vector2(0, 0));
	// The bodies stand 100 pixels apart with a half size of 5, so they fall without touching.
	RigidBody2D *b = make_body<RigidBody2D>(rect_shape(Vector2(5, 5)), Vector2(100, 0));
	a->set_linear_damp(0);
	b->set_linear_damp(0);
	b->set_gravity_scale(0.5);
	RigidBody2D *s = make_body<RigidBody2D>(rect_shape(Vector2(5, 5)), Vector2(200, 0));
	s->set_mode(RigidBody2D::MODE_STATIC);
	t.root->add_child(a);
	t.root->add_child(b);
	t.root->add_child(s);
	t.step(30);
	t.report();
	// The distance fallen is proportional to gravity: about 12.66 pixels for a after 30 steps, and
	// half of that for b.
	EXPECT_NEAR(b->get_position().y, a->get_position().y * 0.5, 0.01);
	EXPECT_TRUE(near(s->get_position(), Vector2(200, 0)));
	EXPECT_EQ(ps()->body_get_mode(s->get_rid()), Physics2DServer::BODY_MODE_STATIC);
}

TEST(RigidBody2DParams, RefusedValuesLeaveTheOldOnes) {
	RigidBody2D *r = memnew(RigidBody2D);
	r->set_mass(2);
	// Weight is mass times 9.8 and is not stored apart from it, as the reverse direction below
	// shows: a weight of 9.8 gives a mass of 1.
	EXPECT_FLOAT_EQ(r->get_weight(), 2 * 9.8f);
	r->set_weight(9.8);
	EXPECT_FLOAT_EQ(r->get_mass(), 1);
	r->set_mass(0);
	EXPECT_FLOAT_EQ(r->get_mass(), 1);
	r->set_inertia(-1);
	r->set_inertia(3);
	EXPECT_FLOAT_EQ(r->get_inertia(), 3);
	r->set_friction(2);
	EXPECT_FLOAT_EQ(r->get_friction(), 1);
	r->set_linear_velocity(Vector2(3, 4));
	// Replaces the part of the velocity along the given axis and keeps the rest: (3, 4) becomes
	// (3, -10), not (3, -6).
	r->set_axis_velocity(Vector2(0, -10));
	EXPECT_TRUE(near(r->get_linear_velocity(), Vector2(3, -10)));
	memdelete(r);
}

TEST(AreaGravity, AnAreaReplacingGravityTurnsItAround) {
	BodyTree t;
	Area2D *area = make_body<Area2D>(rect_shape(Vector2(100, 100)), Vector2(0, 0));
	// Replace mode makes the area's own gravity stand in for the default 98 downwards instead of
	// adding to it.
	area->set_space_override_mode(Area2D::SPACE_OVERRIDE_REPLACE);
	area->set_gravity_vector(Vector2(0, -1));
	area->set_gravity(49);
	area->set_linear_damp(0);
	t.root->add_child(area);
	RigidBody2D *r = make_body<RigidBody2D>(rect_shape(Vector2(5, 5)), Vector2(0, 0));
	r->set_linear_damp(0);
	t.root->add_child(r);
	t.step(31);
	t.report();
	// The first step has no area pair yet; the other 30 pull up at 49.
	EXPECT_LT(r->get_position().y, 0);
	// One step down gives about 1.63 and thirty steps up take away 24.5, so the result is near
	// -22.87.
	EXPECT_NEAR(r->get_linear_velocity().y, 98.0f * DT - 49.0f * DT * 30, 0.05);
}

// A rigid body on a floor, watched by the contact monitor.
struct RestingBody {
	BodyTree t;
	StaticBody2D *floor = nullptr;
	RigidBody2D *r = nullptr;
	SignalLog *log = nullptr;
	RestingBody(int p_contacts) {
		floor = make_body<StaticBody2D>(rect_shape(Vector2(200, 10)), Vector2(0, 100));
		t.root->add_child(floor);
		// The floor's top is at 100 - 10 = 90 and the body's underside at 79 + 10 = 89. It starts
		// one pixel clear, so the landing happens during the steps and the enter signal can be
		// counted.
		r = make_body<RigidBody2D>(rect_shape(Vector2(10, 10)), Vector2(0, 79));
		r->set_contact_monitor(true);
		r->set_max_contacts_reported(p_contacts);
		t.root->add_child(r);
		// Connected before the first step so that no contact is missed.
		log = memnew(SignalLog);
		log->watch(r, "body_enter", 1);
		log->watch(r, "body_exit", 1);
		log->watch(r, "body_enter_shape", 4);
		log->watch(r, "body_exit_shape", 4);
	}
	// The log is not part of the tree and has to be deleted here. The destructor body runs before
	// the members are destroyed, so the watched body still exists at this point.
	~RestingBody() { memdelete(log); }
};

TEST(RigidBody2DContacts, ARestingBodyReportsItsFloorOnce) {
	RestingBody s(4);
	s.t.step(30);
	// The body keeps touching the floor for many steps, but the signal marks the start of the
	// contact and does not repeat.
	EXPECT_EQ(s.log->count("body_enter"), 1);
	EXPECT_EQ(s.log->count("body_enter_shape"), 1);
	EXPECT_EQ(s.log->count("body_exit"), 0);
	Array bodies = s.r->get_colliding_bodies();
	ASSERT_EQ(bodies.size(), 1);
	EXPECT_EQ((Object *)bodies[0], (Object *)s.floor);
}

TEST(RigidBody2DContacts, NoContactsReportedMeansNoSignals) {
	// The monitor is on here too; the limit of 0 contacts alone keeps the record empty.
	RestingBody s(0);
	s.t.step(30);
	EXPECT_EQ(s.log->count("body_enter"), 0);
	EXPECT_EQ(s.r->get_colliding_bodies().size(), 0);
}

TEST(RigidBody2DContacts, AFreedBodyIsSkipped) {
	RestingBody s(4);
	s.t.step(30);
	ASSERT_EQ(s.r->get_colliding_bodies().size(), 1);
	// The floor is a child of the tree, and deleting it takes it out first, so the tree does not
	// free it again later.
	memdelete(s.floor);
	// Freed: it leaves the tree (one exit) and is never handed out again.
	EXPECT_EQ(s.r->get_colliding_bodies().size(), 0);
	// The exit is counted before another step runs: it comes from the deletion, not from the
	// server's next report. The steps below make sure that report does not add a second one.
	EXPECT_EQ(s.log->count("body_exit"), 1);
	s.t.step(10);
	EXPECT_EQ(s.log->count("body_exit"), 1);
	EXPECT_EQ(s.log->count("body_enter"), 1);
	EXPECT_EQ(s.r->get_colliding_bodies().size(), 0);
}

TEST(RigidBody2DContacts, TurningTheMonitorOffDropsTheRecordSilently) {
	RestingBody s(4);
	s.t.step(30);
	s.r->set_contact_monitor(false);
	EXPECT_EQ(s.r->get_colliding_bodies().size(), 0);
	// The floor is still being touched, so clearing the record is not taken for a contact that
	// ended.
	EXPECT_EQ(s.log->count("body_exit"), 0);
}

// --- Area2D signals ---------------------------------------------------------

TEST(Area2DSignals, EnterAndExitOnceEach) {
	BodyTree t;
	Area2D *area = make_body<Area2D>(rect_shape(Vector2(50, 50)), Vector2(0, 0));
	t.root->add_child(area);
	// Declared after the tree, so it is destroyed before the tree and the area it listens to.
	SignalLog log;
	for (const char *s : { "body_enter", "body_exit", "area_enter", "area_exit" })
		log.watch(area, s, 1);
	for (const char *s : { "body_enter_shape", "body_exit_shape", "area_enter_shape", "area_exit_shape" })
		log.watch(area, s, 4);
	// At x = 300 the body lies far outside the area, whose half size is 50, so the first steps
	// must give no signal.
	KinematicBody2D *k = make_body<KinematicBody2D>(rect_shape(Vector2(5, 5)), Vector2(300, 0));
	t.root->add_child(k);
	Area2D *other = make_body<Area2D>(rect_shape(Vector2(5, 5)), Vector2(-300, 0));
	t.root->add_child(other);
	t.step(3);
	EXPECT_EQ(log.count("body_enter"), 0);
	k->set_position(Vector2(0, 0));
	other->set_position(Vector2(10, 10));
	// A move first has to reach the server, then be stepped, then be reported at the start of a
	// later step; a single step would not show it.
	t.step(3);
	EXPECT_EQ(log.count("body_enter"), 1);
	EXPECT_EQ(log.count("body_enter_shape"), 1);
	EXPECT_EQ(log.count("area_enter"), 1);
	EXPECT_EQ(log.count("area_enter_shape"), 1);
	// The counts alone would not tell which object came in; the recorded argument does.
	EXPECT_EQ((Object *)log.last_object["body_enter"], (Object *)k);
	EXPECT_EQ((Object *)log.last_object["area_enter"], (Object *)other);
	EXPECT_TRUE(area->overlaps_body(k));
	EXPECT_EQ(area->get_overlapping_bodies().size(), 1);
	EXPECT_EQ(area->get_overlapping_areas().size(), 1);
	k->set_position(Vector2(300, 0));
	other->set_position(Vector2(-300, 0));
	t.step(3);
	EXPECT_EQ(log.count("body_exit"), 1);
	EXPECT_EQ(log.count("body_exit_shape"), 1);
	EXPECT_EQ(log.count("area_exit"), 1);
	EXPECT_EQ(log.count("area_exit_shape"), 1);
	// Still 1 after leaving: the way out must not produce another enter.
	EXPECT_EQ(log.count("body_enter"), 1);
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
}

TEST(Area2DSignals, AFreedBodyInsideIsSkipped) {
	BodyTree t;
	Area2D *area = make_body<Area2D>(rect_shape(Vector2(50, 50)), Vector2(0, 0));
	t.root->add_child(area);
	SignalLog log;
	log.watch(area, "body_enter", 1);
	log.watch(area, "body_exit", 1);
	KinematicBody2D *k = make_body<KinematicBody2D>(rect_shape(Vector2(5, 5)), Vector2(0, 0));
	t.root->add_child(k);
	t.step(3);
	ASSERT_EQ(log.count("body_enter"), 1);
	// Deleted while inside the area. The exit must follow at once, and the steps after it must not
	// report the body again.
	memdelete(k);
	EXPECT_EQ(log.count("body_exit"), 1);
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
	t.step(3);
	EXPECT_EQ(log.count("body_exit"), 1);
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
}

// --- RayCast2D --------------------------------------------------------------

TEST(RayCast2DResults, HitsTheFloorAndHonoursExceptions) {
	BodyTree t;
	StaticBody2D *floor = make_body<StaticBody2D>(rect_shape(Vector2(200, 10)), Vector2(0, 100));
	t.root->add_child(floor);
	RayCast2D *ray = memnew(RayCast2D);
	// The ray runs straight down at x = 20 from y = 0 to y = 200. The floor's top is at 100 - 10 =
	// 90, hence the hit at (20, 90) with a normal pointing up.
	ray->set_position(Vector2(20, 0));
	ray->set_cast_to(Vector2(0, 200));
	ray->set_enabled(true);
	t.root->add_child(ray);
	t.step(2);
	ASSERT_TRUE(ray->is_colliding());
	EXPECT_TRUE(near(ray->get_collision_point(), Vector2(20, 90)));
	EXPECT_TRUE(near(ray->get_collision_normal(), Vector2(0, -1)));
	EXPECT_EQ(ray->get_collider(), (Object *)floor);
	EXPECT_EQ(ray->get_collider_shape(), 0);
	// Nothing else changes, so the missing hit can come from the exception alone.
	ray->add_exception(floor);
	t.step(1);
	EXPECT_FALSE(ray->is_colliding());
	// Cleared first, or the short ray below would miss because of the exception and prove nothing
	// about its length.
	ray->clear_exceptions();
	// Ends at y = 50, 40 pixels above the floor.
	ray->set_cast_to(Vector2(0, 50));
	t.step(1);
	EXPECT_FALSE(ray->is_colliding()); // too short
	// Back to the length that hit before, which leaves the layer mask as the one reason for a
	// miss.
	ray->set_cast_to(Vector2(0, 200));
	ray->set_layer_mask(2);
	t.step(1);
	EXPECT_FALSE(ray->is_colliding()); // other layer
}
