/*
 * Drives the physics server through its public calls, from refused input and default settings to
 * stepping, script access, shape resources and the threaded wrapper. Most tests work on the shared
 * server returned by ps() and enter their handles in a RidGuard, while ErrorCapture gathers the
 * reported errors for checking. Bodies are set up with shape, state and space before a step, and
 * the results are then read back from getters, counters or space queries. The wrapper test builds
 * a second server of its own and has to leave the shared one in place as the singleton.
 */
#include "tests/physics2d/physics2d_test.h"

#include <algorithm>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "scene/resources/shape_2d.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

// Handles that name nothing: the failed condition is reported and a zero
// value comes back.
TEST(Physics2DServerApi, HandlesThatNameNothing) {
	RID nothing;
	// The expected texts contain expressions from the server's own source, so renaming a variable
	// there, such as body or area, changes the message and fails these checks.
	ErrorCapture ec;
	ps()->body_set_mode(nothing, Physics2DServer::BODY_MODE_RIGID);
	EXPECT_TRUE(ec.has("Condition ' !body ' is true."));
	// The shape count answers -1 instead of 0, which tells a bad handle from a body without
	// shapes.
	EXPECT_EQ(ps()->body_get_shape_count(nothing), -1);
	EXPECT_EQ(ps()->body_get_layer_mask(nothing), 0u);
	EXPECT_TRUE(ec.has("Condition ' !body ' is true. returned: 0"));
	// Clearing between groups keeps an earlier message from satisfying a later check.
	ec.clear();
	ps()->area_set_param(nothing, Physics2DServer::AREA_PARAM_GRAVITY, 3);
	EXPECT_TRUE(ec.has("Condition ' !area ' is true."));
	ps()->space_set_param(nothing, Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS, 1);
	EXPECT_TRUE(ec.has("Condition ' !space ' is true."));
	EXPECT_EQ(ps()->space_get_direct_state(nothing), nullptr);
	ps()->shape_set_data(nothing, 3.0);
	EXPECT_TRUE(ec.has("Condition ' !shape ' is true."));
	ps()->free(nothing);
	EXPECT_TRUE(ec.has("Invalid ID"));

	RidGuard g;
	RID body = g.add(ps()->body_create());
	ec.clear();
	// The body has no shapes yet, so index 0 is already out of range.
	ps()->body_set_shape_transform(body, 0, Matrix32());
	EXPECT_TRUE(ec.has("Index p_shape_idx out of size (body->get_shape_count())."));
	// This shape is created without data, unlike the circle made with a radius. The circle is
	// added first so that index 0 exists and the refusal below comes from the unset shape, not
	// from the index.
	RID unset = g.add(ps()->shape_create(Physics2DServer::SHAPE_CIRCLE));
	RID circle = g.add(make_shape(Physics2DServer::SHAPE_CIRCLE, 2.0));
	ps()->body_add_shape(body, circle);
	ec.clear();
	ps()->body_set_shape(body, 0, unset);
	EXPECT_TRUE(ec.has("Condition ' !shape->is_configured() ' is true."));

	RID a = g.add(ps()->body_create());
	RID b = g.add(ps()->body_create());
	RID pin = g.add(ps()->pin_joint_create(Vector2(), a, b));
	RID spring = g.add(ps()->damped_spring_joint_create(Vector2(), Vector2(0, 10), a, b));
	ec.clear();
	// Each setter gets a valid joint of the other type, so it is the type check that must refuse,
	// not the handle check.
	ps()->damped_string_joint_set_param(pin, Physics2DServer::DAMPED_STRING_STIFFNESS, 3);
	EXPECT_TRUE(ec.has("Condition ' j->get_type()!=JOINT_DAMPED_SPRING ' is true."));
	ps()->pin_joint_set_param(spring, Physics2DServer::PIN_JOINT_SOFTNESS, 3);
	EXPECT_TRUE(ec.has("Condition ' j->get_type()!=JOINT_PIN ' is true."));
	// The rest length comes from the anchors given at creation, (0, 0) and (0, 10), which are 10
	// apart. The attempt to set a stiffness of 3 went to the pin joint, so the spring still has
	// its default of 20.
	EXPECT_EQ(ps()->damped_string_joint_get_param(spring, Physics2DServer::DAMPED_STRING_REST_LENGTH), 10);
	EXPECT_EQ(ps()->damped_string_joint_get_param(spring, Physics2DServer::DAMPED_STRING_STIFFNESS), 20);
	EXPECT_EQ(ps()->joint_get_type(spring), Physics2DServer::JOINT_DAMPED_SPRING);
}

// Non-finite transforms, velocities and parameters are refused and the old
// value stays.
TEST(Physics2DServerApi, NonFiniteValuesAreRefused) {
	RidGuard g;
	RID space = g.add(ps()->space_create());
	RID body = g.add(ps()->body_create(Physics2DServer::BODY_MODE_RIGID));
	RID circle = g.add(make_shape(Physics2DServer::SHAPE_CIRCLE, 2.0));
	ps()->body_add_shape(body, circle);
	ps()->body_set_space(body, space);
	// Good values are stored first, each different from the default where one is set, so that a
	// refused call which overwrote or reset them would show.
	Matrix32 t(0.5, Vector2(3, 4));
	ps()->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, t);
	ps()->body_set_state(body, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(1, 2));
	ps()->body_set_param(body, Physics2DServer::BODY_PARAM_MASS, 3);
	RID area = g.add(ps()->area_create());

	const real_t nan = NAN, inf = INFINITY;
	ErrorCapture ec;
	ps()->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(nan, 0)));
	// An infinite angle has no sine or cosine, so here the axes are not finite although the origin
	// is. Together with the call before it, both parts of the transform are covered.
	ps()->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(inf, Vector2(0, 0)));
	ps()->body_set_state(body, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(inf, 0));
	ps()->body_set_state(body, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, nan);
	ps()->body_set_param(body, Physics2DServer::BODY_PARAM_MASS, nan);
	// A mass of -1 is finite but refused too, so it counts among the errors below.
	ps()->body_set_param(body, Physics2DServer::BODY_PARAM_MASS, -1);
	ps()->body_set_param(body, Physics2DServer::BODY_PARAM_FRICTION, inf);
	ps()->body_apply_impulse(body, Vector2(), Vector2(nan, 0));
	ps()->body_set_shape_transform(body, 0, Matrix32(0, Vector2(nan, nan)));
	ps()->body_set_one_way_collision_direction(body, Vector2(nan, 0));
	ps()->area_set_transform(area, Matrix32(0, Vector2(inf, 0)));
	ps()->area_set_param(area, Physics2DServer::AREA_PARAM_GRAVITY, nan);
	ps()->space_set_param(space, Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP, nan);
	// The thirteen calls above must report one error each; adding a call to the list means raising
	// this number.
	EXPECT_EQ(ec.count(), 13u);

	Matrix32 now = ps()->body_get_state(body, Physics2DServer::BODY_STATE_TRANSFORM);
	// The body keeps an orthonormalized transform, so the comparison applies the same step to t
	// instead of expecting its exact digits.
	EXPECT_EQ(now, t.orthonormalized());
	EXPECT_TRUE(ps()->body_get_state(body, Physics2DServer::BODY_STATE_LINEAR_VELOCITY) == Variant(Vector2(1, 2)));
	EXPECT_EQ(ps()->body_get_param(body, Physics2DServer::BODY_PARAM_MASS), 3);
	// Friction was not set before the refused call, so 1 is the default; the same goes for the
	// shape transform, area transform, gravity and sleep time checked below.
	EXPECT_EQ(ps()->body_get_param(body, Physics2DServer::BODY_PARAM_FRICTION), 1);
	EXPECT_EQ(ps()->body_get_shape_transform(body, 0), Matrix32());
	EXPECT_TRUE(ps()->area_get_transform(area) == Matrix32());
	// Both sides are brought to real_t, because 9.80665 stored as a float does not equal the
	// double literal.
	EXPECT_EQ((real_t)ps()->area_get_param(area, Physics2DServer::AREA_PARAM_GRAVITY), (real_t)9.80665);
	EXPECT_NEAR(ps()->space_get_param(space, Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP), 0.5, 1e-6);

	// Queries refuse them too.
	Physics2DDirectSpaceState *dss = ps()->space_get_direct_state(space);
	Physics2DDirectSpaceState::RayResult rr;
	// A refused query looks to its caller like one that found nothing: false for the ray and the
	// motion test, a count of 0 for the shape.
	EXPECT_FALSE(dss->intersect_ray(Vector2(nan, 0), Vector2(1, 1), rr));
	Physics2DDirectSpaceState::ShapeResult sr[4];
	EXPECT_EQ(dss->intersect_shape(circle, Matrix32(0, Vector2(inf, 0)), Vector2(), 0, sr, 4), 0);
	EXPECT_FALSE(ps()->body_test_motion(body, Matrix32(), Vector2(nan, 0), 0));
}

TEST(Physics2DServerApi, SpacesStepsAndSettings) {
	RidGuard g;
	RID space = g.add(ps()->space_create());
	struct Param {
		Physics2DServer::SpaceParameter p;
		real_t def;
	};
	const Param params[] = {
		{ Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS, 1.0 },
		{ Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION, 1.5 },
		{ Physics2DServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION, 0.3 },
		{ Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_TRESHOLD, 2.0 },
		{ Physics2DServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_TRESHOLD, 0.13962634 },
		{ Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP, 0.5 },
		{ Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS, 0.2 },
	};
	// Each default is read after the earlier parameters were set to 7, so two parameters sharing
	// one store would be noticed. The defaults get a tolerance for rounding, while 7 is exact in
	// real_t.
	for (const Param &p : params) {
		EXPECT_NEAR(ps()->space_get_param(space, p.p), p.def, 1e-6);
		ps()->space_set_param(space, p.p, 7);
		EXPECT_EQ(ps()->space_get_param(space, p.p), 7);
	}
	// Settings are looked up by name, so these keys must match letter for letter, the spelling
	// "threashold" included.
	EXPECT_TRUE(Globals::get_singleton()->has("physics_2d/sleep_threashold_linear"));
	EXPECT_TRUE(Globals::get_singleton()->has("physics_2d/sleep_threshold_angular"));
	EXPECT_TRUE(Globals::get_singleton()->has("physics_2d/time_before_sleep"));

	// The space handle names its default area.
	ps()->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, 20);
	EXPECT_EQ((real_t)ps()->area_get_param(space, Physics2DServer::AREA_PARAM_GRAVITY), 20);
	EXPECT_TRUE(ps()->area_get_param(space, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR) == Variant(Vector2(0, -1)));

	// Activity and the counters of a step.
	EXPECT_FALSE(ps()->space_is_active(space));
	ps()->space_set_active(space, true);
	EXPECT_TRUE(ps()->space_is_active(space));
	RID box = g.add(make_shape(Physics2DServer::SHAPE_RECTANGLE, Vector2(5, 5)));
	RID k = g.add(ps()->body_create(Physics2DServer::BODY_MODE_KINEMATIC));
	// Spending the first transform here, before the body enters the space, makes the later change
	// to x = 10 a movement with a velocity instead of a jump.
	ps()->body_set_state(k, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32()); // the first one jumps
	RID r = g.add(ps()->body_create(Physics2DServer::BODY_MODE_RIGID));
	ps()->body_add_shape(k, box);
	ps()->body_add_shape(r, box);
	// With half extents of 5 the boxes span -5 to 5 and -1 to 9 on x, so they overlap and make the
	// single pair counted after the step.
	ps()->body_set_state(r, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(4, 0)));
	ps()->body_set_space(k, space);
	ps()->body_set_space(r, space);
	ps()->step(1.0 / 60);
	EXPECT_EQ(ps()->get_process_info(Physics2DServer::INFO_COLLISION_PAIRS), 1);
	EXPECT_EQ(ps()->get_process_info(Physics2DServer::INFO_ACTIVE_OBJECTS), 2); // a kinematic body given a transform wakes

	// A kinematic body travels to its new transform during the step, at
	// the velocity that takes it there.
	ps()->body_set_state(k, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(10, 0)));
	ps()->step(1.0 / 60);
	Matrix32 kt = ps()->body_get_state(k, Physics2DServer::BODY_STATE_TRANSFORM);
	EXPECT_EQ(kt.get_origin(), Vector2(10, 0));
	Vector2 kv = ps()->body_get_state(k, Physics2DServer::BODY_STATE_LINEAR_VELOCITY);
	// The velocity is the distance over the step time: 10 / (1/60) = 600 units per second.
	EXPECT_NEAR(kv.x, 600, 1e-2);

	// Steps of no time, negative or not a number do nothing.
	ps()->body_set_state(k, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(20, 0)));
	// The move to x = 20 is pending while these steps are refused. The getter must still give 10
	// afterwards, and the next proper step must deliver the body, which shows that the target was
	// not lost.
	ps()->step(0);
	ps()->step(-1);
	ps()->step(NAN);
	kt = ps()->body_get_state(k, Physics2DServer::BODY_STATE_TRANSFORM);
	EXPECT_EQ(kt.get_origin(), Vector2(10, 0));
	ps()->step(1.0 / 60);
	kt = ps()->body_get_state(k, Physics2DServer::BODY_STATE_TRANSFORM);
	EXPECT_EQ(kt.get_origin(), Vector2(20, 0));

	// Freeing a shape takes it out of the bodies using it.
	ps()->free(box);
	// The shape has just been freed by hand, so its handle must leave the guard, which would
	// otherwise free it a second time.
	g.rids.erase(std::find(g.rids.begin(), g.rids.end(), box));
	EXPECT_EQ(ps()->body_get_shape_count(k), 0);
	EXPECT_EQ(ps()->body_get_shape_count(r), 0);
	// Both bodies are still in the space but have no shapes, so the pair has to be gone after one
	// more step.
	ps()->step(1.0 / 60);
	EXPECT_EQ(ps()->get_process_info(Physics2DServer::INFO_COLLISION_PAIRS), 0);
}

// A shape large enough on a body becomes a large element of the grid (its
// box grows by 5 percent).
TEST(Physics2DServerApi, LargeBodiesSkipTheGrid) {
	RidGuard g;
	RID space = g.add(ps()->space_create());
	RID big = g.add(make_shape(Physics2DServer::SHAPE_RECTANGLE, Vector2(1408, 1408)));
	RID body = g.add(ps()->body_create(Physics2DServer::BODY_MODE_STATIC));
	ps()->body_add_shape(body, big);
	ps()->body_set_space(body, space);
	// The cast holds as long as spaces are built with the hash grid; with another broad phase this
	// test would have to change.
	BroadPhase2DHashGrid *bp = static_cast<BroadPhase2DHashGrid *>(ps()->get_space(space)->get_broadphase());
	EXPECT_EQ(bp->get_large_element_count(), 1);
	// The space's one body is kept as a large element, so it must not fill grid cells as well.
	EXPECT_EQ(bp->get_cell_count(), 0);

	// A body far away, or with a huge shape, leaves the step quick.
	RID huge = g.add(make_shape(Physics2DServer::SHAPE_RECTANGLE, Vector2(1e9, 1e9)));
	RID far = g.add(ps()->body_create(Physics2DServer::BODY_MODE_KINEMATIC));
	ps()->body_add_shape(far, huge);
	ps()->body_set_state(far, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(1e15, -1e15)));
	ps()->body_set_space(far, space);
	ps()->space_set_active(space, true);
	for (int i = 0; i < 3; i++) {
		// The target moves by 1e13 from one step to the next, large enough not to be lost to
		// rounding at 1e15, so the broad phase gets a changed box to handle.
		ps()->body_set_state(far, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(1e15, -1e15 + i * 1e13)));
		ps()->step(1.0 / 60);
	}
	Physics2DDirectSpaceState::RayResult rr;
	// The ray runs along y = 0 through the static box at the origin. The far body lies around y =
	// -1e15 and cannot be what it hits.
	EXPECT_TRUE(ps()->space_get_direct_state(space)->intersect_ray(Vector2(-1e18, 0), Vector2(1e18, 0), rr));
}

// Scripts reach the server, the space state and the query parameters
// through the class database; the dictionaries hold what the native calls fill.
TEST(Physics2DServerApi, ScriptFacingCalls) {
	RidGuard g;
	// Going through the Object base and call() looks methods up by name, so a missing or wrongly
	// bound method fails here even if the native call works.
	Object *server = ps();
	RID space = server->call("space_create");
	g.add(space);
	server->call("space_set_active", space, true);
	// Enum values are passed as int because a Variant has no enum types.
	RID box = server->call("shape_create", (int)Physics2DServer::SHAPE_RECTANGLE);
	g.add(box);
	server->call("shape_set_data", box, Vector2(10, 10));
	EXPECT_TRUE(server->call("shape_get_data", box) == Variant(Vector2(10, 10)));
	RID body = server->call("body_create", (int)Physics2DServer::BODY_MODE_STATIC);
	g.add(body);
	server->call("body_add_shape", body, box);
	// The box has half extents of 10 and stands at x = 50, so its faces are at x = 40 and x = 60.
	// The positions and fractions expected below follow from these numbers.
	server->call("body_set_state", body, (int)Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(50, 0)));
	server->call("body_attach_object_instance_ID", body, 77);
	server->call("body_set_shape_metadata", body, 0, "wall");
	server->call("body_set_space", body, space);
	EXPECT_EQ((int)ObjectTypeDB::get_integer_constant("Physics2DServer", "BODY_MODE_CHARACTER"), 3);
	EXPECT_EQ((int)ObjectTypeDB::get_integer_constant("Physics2DServer", "SHAPE_CUSTOM"), 8);

	Object *dss = server->call("space_get_direct_state", space);
	ASSERT_TRUE(dss);
	Dictionary d = dss->call("intersect_ray", Vector2(0, 0), Vector2(100, 0));
	Physics2DDirectSpaceState::RayResult rr;
	// The same ray goes through the native call, with the masks written out, so the dictionary can
	// be compared with the result entry by entry.
	ASSERT_TRUE(static_cast<Physics2DDirectSpaceState *>(dss)->intersect_ray(Vector2(0, 0), Vector2(100, 0), rr, Set<RID>(), 0x7FFFFFFF, 15));
	EXPECT_EQ(d.size(), 7);
	EXPECT_TRUE(d["position"] == Variant(rr.position));
	EXPECT_TRUE(d["normal"] == Variant(rr.normal));
	EXPECT_TRUE(d["rid"] == Variant(rr.rid));
	EXPECT_EQ((int)d["collider_id"], 77);
	EXPECT_TRUE(d["shape"] == Variant(0));
	EXPECT_TRUE(d["metadata"] == Variant("wall"));
	// The id 77 was not taken from an object made here, so just the presence of this entry is
	// checked, not its value.
	EXPECT_TRUE(d.has("collider"));
	EXPECT_NEAR(((Vector2)d["position"]).x, 40, 1e-4);

	// Excluded, masked and missing give an empty dictionary.
	Array ex;
	ex.push_back(body);
	// The three calls repeat the ray that hit before and change one filter each. Type mask 16
	// shares no bit with the 15 used above, so neither bodies nor areas selected by 15 can match
	// it.
	EXPECT_EQ(((Dictionary)dss->call("intersect_ray", Vector2(0, 0), Vector2(100, 0), ex)).size(), 0);
	EXPECT_EQ(((Dictionary)dss->call("intersect_ray", Vector2(0, 0), Vector2(100, 0), Array(), 2)).size(), 0);
	EXPECT_EQ(((Dictionary)dss->call("intersect_ray", Vector2(0, 0), Vector2(100, 0), Array(), 0x7FFFFFFF, 16)).size(), 0);

	// The point lies within the box, which covers 40 to 60 on x and -10 to 10 on y, so exactly one
	// result is expected.
	Array pts = dss->call("intersect_point", Vector2(50, 5));
	ASSERT_EQ(pts.size(), 1);
	EXPECT_EQ(((Dictionary)pts[0]).size(), 5);

	// Shape queries through the parameters object and a shape resource.
	Ref<CircleShape2D> circle = memnew(CircleShape2D);
	circle->call("set_radius", 5.0);
	Ref<Physics2DShapeQueryParameters> q = memnew(Physics2DShapeQueryParameters);
	q->call("set_shape", circle);
	// The parameters object holds the handle of the resource's shape, so the query runs on the
	// shape that the resource itself manages.
	EXPECT_EQ(q->get_shape_rid(), circle->get_rid());
	// With radius 5 the circle reaches x = 42, 2 units into the wall at 40.
	q->call("set_transform", Matrix32(0, Vector2(37, 0)));
	Array hits = dss->call("intersect_shape", q);
	ASSERT_EQ(hits.size(), 1);
	EXPECT_TRUE(((Dictionary)hits[0])["rid"] == Variant(body));
	Array cs = dss->call("collide_shape", q);
	// The contacts come as a flat array with two points for each, so its size must be even.
	EXPECT_GE(cs.size(), 2);
	EXPECT_EQ(cs.size() % 2, 0);
	Dictionary rest = dss->call("get_rest_info", q);
	EXPECT_EQ(rest.size(), 7);
	EXPECT_NEAR(((Vector2)rest["normal"]).x, -1, 1e-4); // from the wall toward the query shape

	q->call("set_transform", Matrix32(0, Vector2(0, 0)));
	q->call("set_motion", Vector2(100, 0));
	Array cm = dss->call("cast_motion", q);
	ASSERT_EQ(cm.size(), 2);
	// Starting at x = 0, the circle's edge is at 5 and has 35 units to go to the wall at 40. Out
	// of a motion of 100 that is a fraction of 0.35.
	EXPECT_NEAR((float)cm[0], 0.35, 0.01);
	q->call("set_motion", Vector2());
	q->call("set_transform", Matrix32(0, Vector2(45, 0)));
	q->call("set_motion", Vector2(10, 0));
	EXPECT_EQ(((Array)dss->call("cast_motion", q)).size(), 0); // starts inside
	// The circle still overlaps the wall at x = 45, so an empty result here can come only from the
	// exclusion list.
	q->call("set_exclude", ex);
	EXPECT_EQ(((Array)q->call("get_exclude")).size(), 1);
	EXPECT_EQ(((Array)dss->call("intersect_shape", q)).size(), 0);
}

TEST(Physics2DServerApi, ShapeResources) {
	// Each row names a setter that is called with a good value and then with a bad one; after the
	// bad call the server must still hold the data from the good one.
	struct Case {
		Ref<Shape2D> shape;
		const char *setter;
		Variant good;
		Variant bad;
		Physics2DServer::ShapeType type;
	};
	Vector2Array tri;
	tri.push_back(Vector2());
	tri.push_back(Vector2(5, 0));
	tri.push_back(Vector2(0, 5));
	Vector2Array segs;
	segs.push_back(Vector2());
	segs.push_back(Vector2(5, 0));
	// The bad values cover negative sizes, NaN, infinity, a normal of length zero and empty point
	// lists.
	Case cases[] = {
		{ Ref<Shape2D>(memnew(CircleShape2D)), "set_radius", 3.0, -1.0, Physics2DServer::SHAPE_CIRCLE },
		{ Ref<Shape2D>(memnew(RectangleShape2D)), "set_extents", Vector2(2, 3), Vector2(NAN, 3), Physics2DServer::SHAPE_RECTANGLE },
		{ Ref<Shape2D>(memnew(CapsuleShape2D)), "set_height", 4.0, (real_t)INFINITY, Physics2DServer::SHAPE_CAPSULE },
		{ Ref<Shape2D>(memnew(SegmentShape2D)), "set_b", Vector2(4, 4), Vector2(NAN, 0), Physics2DServer::SHAPE_SEGMENT },
		{ Ref<Shape2D>(memnew(RayShape2D)), "set_length", 8.0, -2.0, Physics2DServer::SHAPE_RAY },
		{ Ref<Shape2D>(memnew(LineShape2D)), "set_normal", Vector2(1, 0), Vector2(), Physics2DServer::SHAPE_LINE },
		{ Ref<Shape2D>(memnew(ConvexPolygonShape2D)), "set_points", tri, Vector2Array(), Physics2DServer::SHAPE_CONVEX_POLYGON },
		{ Ref<Shape2D>(memnew(ConcavePolygonShape2D)), "set_segments", segs, Vector2Array(), Physics2DServer::SHAPE_CONCAVE_POLYGON },
	};
	for (Case &c : cases) {
		SCOPED_TRACE(c.setter);
		// The handle must exist from construction on, before a setter has run.
		ASSERT_TRUE(c.shape->get_rid().is_valid());
		EXPECT_EQ(ps()->shape_get_type(c.shape->get_rid()), c.type);
		c.shape->call(c.setter, c.good);
		// The data is read back from the server instead of being compared with the good value
		// itself, because it may hold more than the one property: a capsule's data has its radius
		// beside the height.
		Variant data = ps()->shape_get_data(c.shape->get_rid());
		ErrorCapture ec;
		c.shape->call(c.setter, c.bad);
		EXPECT_GE(ec.count(), 1u);
		EXPECT_TRUE(ps()->shape_get_data(c.shape->get_rid()) == data);
	}

	Ref<CircleShape2D> a = memnew(CircleShape2D);
	Ref<RectangleShape2D> b = memnew(RectangleShape2D);
	// Both resources keep their default sizes, so these two checks hold as long as their reaches
	// add up to between 15 and 25; a changed default may break them.
	EXPECT_TRUE(a->collide(Matrix32(), b, Matrix32(0, Vector2(15, 0))));
	EXPECT_FALSE(a->collide(Matrix32(), b, Matrix32(0, Vector2(25, 0))));
	Variant contacts = a->collide_and_get_contacts(Matrix32(), b, Matrix32(0, Vector2(15, 0)));
	EXPECT_EQ(contacts.get_type(), Variant::ARRAY);
	// The motion of 20 brings the circle to 15 units from the rectangle at 35, the same distance
	// at which the resting shapes collided above.
	EXPECT_TRUE(a->collide_with_motion(Matrix32(), Vector2(20, 0), b, Matrix32(0, Vector2(35, 0)), Vector2()));

	// The shape's handle goes with the resource.
	RID rid = a->get_rid();
	// Replacing the last reference destroys the resource and the server shape with it, so the
	// saved handle names nothing and its use must report an error.
	a = Ref<CircleShape2D>();
	ErrorCapture ec;
	ps()->shape_get_type(rid);
	EXPECT_GE(ec.count(), 1u);
}

// The same calls give the same results, run after run.
TEST(Physics2DServerApi, Deterministic) {
	// A run makes its own space and bodies and starts the generator from the same seed, so nothing
	// but the server itself can make two runs differ.
	auto run = []() {
		std::vector<double> out;
		RidGuard g;
		RID space = g.add(ps()->space_create());
		ps()->space_set_active(space, true);
		RID box = g.add(make_shape(Physics2DServer::SHAPE_RECTANGLE, Vector2(6, 6)));
		TestRng rng(3);
		std::vector<RID> bodies;
		// Two hundred boxes 12 units wide on a field of 300 by 300 overlap often, which gives the
		// pair counts something to track.
		for (int i = 0; i < 200; i++) {
			RID b = g.add(ps()->body_create(Physics2DServer::BODY_MODE_KINEMATIC));
			ps()->body_add_shape(b, box);
			ps()->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(rng.range(0, 300), rng.range(0, 300))));
			ps()->body_set_space(b, space);
			bodies.push_back(b);
		}
		for (int s = 0; s < 20; s++) {
			for (RID b : bodies) {
				Matrix32 t = ps()->body_get_state(b, Physics2DServer::BODY_STATE_TRANSFORM);
				t.elements[2] += Vector2(rng.range(-3, 3), rng.range(-3, 3));
				ps()->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, t);
			}
			ps()->step(1.0 / 60);
			out.push_back(ps()->get_process_info(Physics2DServer::INFO_COLLISION_PAIRS));
			Physics2DDirectSpaceState::ShapeResult res[16];
			int n = ps()->space_get_direct_state(space)->intersect_shape(box, Matrix32(0, Vector2(150, 150)), Vector2(), 0, res, 16);
			for (int i = 0; i < n; i++)
				out.push_back(std::find(bodies.begin(), bodies.end(), res[i].rid) - bodies.begin());
		}
		return out;
	};
	std::vector<double> first = run();
	// The 20 steps add 20 pair counts by themselves. More than 40 entries means the queries found
	// over one body per step on average, so the comparison is not made on nearly empty results.
	EXPECT_GT(first.size(), 40u);
	// The values are compared without a tolerance, since counts and indices have to repeat
	// exactly.
	EXPECT_EQ(run(), first);
}

// The wrapper on the main thread (1) and with a physics thread (2).
TEST(Physics2DServerApi, ThreadedWrapper) {
	for (int model = 1; model <= 2; model++) {
		SCOPED_TRACE(model);
		// Creating another server replaces the singletons. They are remembered here to check at
		// the end that deleting the wrapper puts them back.
		Physics2DServerSW *saved_sw = Physics2DServerSW::get_singleton_sw();
		Physics2DServer *saved = Physics2DServer::get_singleton();
		// The inner server is handed over to the wrapper, which is why the clean-up below deletes
		// the wrapper alone.
		Physics2DServerWrapMT *wrapper = memnew(Physics2DServerWrapMT(memnew(Physics2DServerSW), model == 2));
		Physics2DServer *wrap = wrapper;
		wrap->init();

		RID space = wrap->space_create();
		wrap->space_set_active(space, true);
		RID box = wrap->shape_create(Physics2DServer::SHAPE_RECTANGLE);
		wrap->shape_set_data(box, Vector2(5, 5));
		RID body = wrap->body_create(Physics2DServer::BODY_MODE_KINEMATIC);
		wrap->body_add_shape(body, box);
		wrap->body_set_space(body, space);

		// The frame order matters: sync opens the window in which state may be read, flush_queries
		// comes before the queries, end_sync closes the window, and step then starts the next
		// round.
		for (int f = 0; f < 10; f++) {
			wrap->sync();
			wrap->flush_queries();
			Physics2DDirectSpaceState *dss = wrap->space_get_direct_state(space);
			EXPECT_TRUE(dss);
			// The frame before sent the body to x = f * 2, so in frame 3 it is expected at 6 and
			// the point query there must find it. The first three frames are left out of this
			// check.
			if (dss && f > 2) {
				Physics2DDirectSpaceState::ShapeResult res[2];
				EXPECT_EQ(dss->intersect_point(Vector2(f * 2, 0), res, 2), 1);
			}
			wrap->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2((f + 1) * 2, 0)));
			wrap->end_sync();
			// With a physics thread the space may be in the middle of a step outside the window,
			// so its state is refused with a null result and one error.
			if (model == 2) {
				ErrorCapture ec;
				EXPECT_EQ(wrap->space_get_direct_state(space), nullptr); // outside sync .. end_sync
				EXPECT_EQ(ec.count(), 1u);
			}
			wrap->step(1.0 / 60);
		}
		// This sync picks up the last step. The tenth frame, f = 9, sent the body to (9 + 1) * 2 =
		// 20, the position expected below.
		wrap->sync();
		Matrix32 t = wrap->body_get_state(body, Physics2DServer::BODY_STATE_TRANSFORM);
		EXPECT_EQ(t.get_origin(), Vector2(20, 0));
		wrap->end_sync();

		// These handles belong to the wrapper's server and not to ps(), so they are freed through
		// the wrapper, and before finish shuts it down.
		wrap->free(body);
		wrap->free(box);
		wrap->free(space);
		wrap->finish();
		memdelete(wrapper);
		// The test program's server is the singleton again.
		EXPECT_EQ(Physics2DServer::get_singleton(), saved);
		EXPECT_EQ(Physics2DServerSW::get_singleton_sw(), saved_sw);
	}
}
