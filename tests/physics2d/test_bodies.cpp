#include "tests/physics2d/physics2d_test.h"

#include <cmath>
#include <cstring>

#include "core/object_type_db.h"

// Body integration, contacts, joints and sleeping, through the server.
// Expected values are closed-form physics or hand computation for the
// integrator the server uses: each step v += a*dt first, then x += v*dt.

namespace {

typedef Physics2DServer PS;

const real_t DT = 1.0 / 60.0;

// A space with gravity g along +y, no damping, and what is put in it.
struct World {
	RidGuard g;
	RID space;

	explicit World(real_t p_gravity = 100) {
		space = g.add(ps()->space_create());
		ps()->space_set_active(space, true);
		ps()->area_set_param(space, PS::AREA_PARAM_GRAVITY, p_gravity);
		ps()->area_set_param(space, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		ps()->area_set_param(space, PS::AREA_PARAM_LINEAR_DAMP, 0.0);
		ps()->area_set_param(space, PS::AREA_PARAM_ANGULAR_DAMP, 0.0);
	}
	~World() {
		ps()->space_set_active(space, false);
	}

	RID body(PS::BodyMode p_mode, RID p_shape, const Vector2 &p_pos, real_t p_rot = 0) {
		RID b = g.add(ps()->body_create(p_mode));
		ps()->body_add_shape(b, p_shape);
		ps()->body_set_space(b, space);
		ps()->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(p_rot, p_pos));
		return b;
	}
	RID rect(const Vector2 &p_half) { return g.add(make_shape(PS::SHAPE_RECTANGLE, p_half)); }
	RID circle(real_t p_radius) { return g.add(make_shape(PS::SHAPE_CIRCLE, p_radius)); }

	void step(int p_count, real_t p_dt = DT) {
		for (int i = 0; i < p_count; i++) {
			ps()->sync();
			ps()->flush_queries();
			ps()->end_sync();
			ps()->step(p_dt);
		}
	}
};

Vector2 pos_of(RID p_body) {
	Matrix32 t = ps()->body_get_state(p_body, PS::BODY_STATE_TRANSFORM);
	return t.get_origin();
}

Vector2 vel_of(RID p_body) {
	return ps()->body_get_state(p_body, PS::BODY_STATE_LINEAR_VELOCITY);
}

bool sleeping(RID p_body) {
	return ps()->body_get_state(p_body, PS::BODY_STATE_SLEEPING);
}

// Receives force integration callbacks and copies what the state shows.
class StateLog : public Object {
	OBJ_TYPE(StateLog, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("on_state", "state"), &StateLog::on_state);
		ObjectTypeDB::bind_method(_MD("on_state_udata", "state", "udata"), &StateLog::on_state_udata);
	}

public:
	int calls = 0;
	int last_contact_count = -1;
	int max_contact_count = 0;
	Vector2 gravity;
	real_t step = 0;
	bool do_integrate = false;
	Variant udata;
	std::vector<ObjectID> colliders;
	std::vector<Object *> collider_objects;
	std::vector<Vector2> normals;

	void on_state(Object *p_state) {
		Physics2DDirectBodyState *s = Object::cast_to<Physics2DDirectBodyState>(p_state);
		ASSERT_TRUE(s != nullptr);
		calls++;
		last_contact_count = s->get_contact_count();
		max_contact_count = MAX(max_contact_count, last_contact_count);
		gravity = s->get_total_gravity();
		step = s->get_step();
		colliders.clear();
		collider_objects.clear();
		normals.clear();
		for (int i = 0; i < s->get_contact_count(); i++) {
			colliders.push_back(s->get_contact_collider_id(i));
			collider_objects.push_back(s->get_contact_collider_object(i));
			normals.push_back(s->get_contact_local_normal(i));
		}
		if (do_integrate)
			s->integrate_forces();
	}
	void on_state_udata(Object *p_state, const Variant &p_udata) {
		udata = p_udata;
		on_state(p_state);
	}
};

void ensure_registered() {
	static bool done = false;
	if (!done) {
		ObjectTypeDB::register_type<StateLog>();
		done = true;
	}
}

} // namespace

/* INTEGRATION */

TEST(Physics2DBodies, FreeFallFollowsTheIntegrator) {
	struct Case {
		real_t gravity;
		real_t gravity_scale;
		int steps;
	} cases[] = {
		{ 100, 1, 1 },
		{ 100, 1, 60 },
		{ 9.8, 1, 120 },
		{ 100, 0.5, 30 },
		{ 100, 0, 30 },
	};
	for (const Case &c : cases) {
		World w(c.gravity);
		RID b = w.body(PS::BODY_MODE_RIGID, w.circle(1), Vector2(0, 0));
		ps()->body_set_param(b, PS::BODY_PARAM_GRAVITY_SCALE, c.gravity_scale);
		w.step(c.steps);
		// v_n = n g dt, y_n = g dt^2 n (n + 1) / 2
		double g = c.gravity * c.gravity_scale;
		double n = c.steps;
		double y = g * DT * DT * n * (n + 1) / 2;
		double v = g * DT * n;
		EXPECT_NEAR(pos_of(b).y, y, 1e-4 * (1 + y)) << c.gravity << " " << c.steps;
		EXPECT_NEAR(vel_of(b).y, v, 1e-4 * (1 + v));
		EXPECT_EQ(pos_of(b).x, 0);
	}
}

TEST(Physics2DBodies, DampingAndAppliedForces) {
	// One step from v0 = (60, 0): v = v0 * (1 - dt * damp) + F / m * dt.
	struct Case {
		const char *name;
		real_t area_damp;
		real_t body_damp;
		Vector2 force;
		real_t mass;
		real_t expected_vx;
	} cases[] = {
		{ "area damp", 6, -1, Vector2(), 1, 60 * (1 - DT * 6) },
		{ "body damp replaces", 6, 0, Vector2(), 1, 60 },
		{ "body damp 3", 0, 3, Vector2(), 1, 60 * (1 - DT * 3) },
		{ "damp clamps at zero", 120, -1, Vector2(), 1, 0 },
		{ "force over mass", 0, -1, Vector2(120, 0), 2, 60 + 60 * DT },
	};
	for (const Case &c : cases) {
		World w(0);
		ps()->area_set_param(w.space, PS::AREA_PARAM_LINEAR_DAMP, c.area_damp);
		RID b = w.body(PS::BODY_MODE_RIGID, w.circle(1), Vector2());
		ps()->body_set_param(b, PS::BODY_PARAM_LINEAR_DAMP, c.body_damp);
		ps()->body_set_param(b, PS::BODY_PARAM_MASS, c.mass);
		ps()->body_set_state(b, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(60, 0));
		ps()->body_set_applied_force(b, c.force);
		w.step(1);
		EXPECT_NEAR(vel_of(b).x, c.expected_vx, 1e-4) << c.name;
	}
}

TEST(Physics2DBodies, AreaGravityByPriorityAndMode) {
	struct AreaDef {
		int priority;
		PS::AreaSpaceOverrideMode mode;
		Vector2 gravity; // vector x strength 1
	};
	struct Case {
		const char *name;
		std::vector<AreaDef> areas;
		Vector2 expected; // total gravity seen by the body (default area: (0, 100))
	} cases[] = {
		{ "none", {}, Vector2(0, 100) },
		{ "combine adds to the default", { { 1, PS::AREA_SPACE_OVERRIDE_COMBINE, Vector2(5, 0) } }, Vector2(5, 100) },
		{ "replace hides the default", { { 1, PS::AREA_SPACE_OVERRIDE_REPLACE, Vector2(5, 0) } }, Vector2(5, 0) },
		{ "disabled is skipped", { { 1, PS::AREA_SPACE_OVERRIDE_DISABLED, Vector2(5, 0) } }, Vector2(0, 100) },
		{ "priority 2 replace over 1 combine", { { 1, PS::AREA_SPACE_OVERRIDE_COMBINE, Vector2(5, 0) }, { 2, PS::AREA_SPACE_OVERRIDE_REPLACE, Vector2(0, 7) } }, Vector2(0, 7) },
		{ "combine-replace stops the walk", { { 1, PS::AREA_SPACE_OVERRIDE_COMBINE, Vector2(5, 0) }, { 2, PS::AREA_SPACE_OVERRIDE_COMBINE_REPLACE, Vector2(0, 7) } }, Vector2(0, 7) },
		{ "replace-combine goes on", { { 1, PS::AREA_SPACE_OVERRIDE_COMBINE, Vector2(5, 0) }, { 2, PS::AREA_SPACE_OVERRIDE_REPLACE_COMBINE, Vector2(0, 7) } }, Vector2(5, 107) },
	};
	ensure_registered();
	for (const Case &c : cases) {
		World w(100);
		RID big = w.rect(Vector2(100, 100));
		for (const AreaDef &a : c.areas) {
			RID area = w.g.add(ps()->area_create());
			ps()->area_add_shape(area, big);
			ps()->area_set_space(area, w.space);
			ps()->area_set_space_override_mode(area, a.mode);
			ps()->area_set_param(area, PS::AREA_PARAM_PRIORITY, a.priority);
			ps()->area_set_param(area, PS::AREA_PARAM_GRAVITY, 1.0);
			ps()->area_set_param(area, PS::AREA_PARAM_GRAVITY_VECTOR, a.gravity);
			ps()->area_set_param(area, PS::AREA_PARAM_LINEAR_DAMP, 0.0);
			ps()->area_set_param(area, PS::AREA_PARAM_ANGULAR_DAMP, 0.0);
		}
		StateLog *log = memnew(StateLog);
		RID b = w.body(PS::BODY_MODE_RIGID, w.circle(1), Vector2());
		ps()->body_set_force_integration_callback(b, log, "on_state");
		w.step(3);
		EXPECT_NEAR(log->gravity.x, c.expected.x, 1e-4) << c.name;
		EXPECT_NEAR(log->gravity.y, c.expected.y, 1e-4) << c.name;
		memdelete(log);
	}
}

TEST(Physics2DBodies, PointGravity) {
	// Strength 50 towards (0, 10) from the origin: scale 0 constant, scale 1
	// at distance 10 divided by (10 + 1)^2.
	struct Case {
		real_t scale;
		real_t expected;
	} cases[] = { { 0, 50 }, { 1, 50.0 / 121.0 } };
	ensure_registered();
	for (const Case &c : cases) {
		World w(100);
		RID area = w.g.add(ps()->area_create());
		ps()->area_add_shape(area, w.rect(Vector2(100, 100)));
		ps()->area_set_space(area, w.space);
		ps()->area_set_space_override_mode(area, PS::AREA_SPACE_OVERRIDE_REPLACE);
		ps()->area_set_param(area, PS::AREA_PARAM_GRAVITY_IS_POINT, true);
		ps()->area_set_param(area, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 10));
		ps()->area_set_param(area, PS::AREA_PARAM_GRAVITY, 50.0);
		ps()->area_set_param(area, PS::AREA_PARAM_GRAVITY_DISTANCE_SCALE, c.scale);
		StateLog *log = memnew(StateLog);
		RID b = w.body(PS::BODY_MODE_RIGID, w.circle(1), Vector2());
		ps()->body_set_state(b, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(0, 0));
		ps()->body_set_param(b, PS::BODY_PARAM_GRAVITY_SCALE, 1);
		ps()->body_set_omit_force_integration(b, true); // stays at the origin
		ps()->body_set_force_integration_callback(b, log, "on_state");
		w.step(3); // found in the area in the first step, pulled in the second
		EXPECT_NEAR(log->gravity.x, 0, 1e-5);
		EXPECT_NEAR(log->gravity.y, c.expected, 1e-4 * c.expected) << c.scale;
		EXPECT_EQ(pos_of(b), Vector2());
		memdelete(log);
	}
}

TEST(Physics2DBodies, KinematicVelocityFromItsTarget) {
	World w(0);
	RID k = w.body(PS::BODY_MODE_KINEMATIC, w.rect(Vector2(1, 1)), Vector2());
	ps()->body_set_state(k, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(10, 0)));
	EXPECT_EQ(pos_of(k), Vector2()); // reached during the next step
	w.step(1);
	EXPECT_EQ(pos_of(k), Vector2(10, 0));
	EXPECT_NEAR(vel_of(k).x, 600, 1e-2);
}

/* CONTACTS */

TEST(Physics2DBodies, BounceHeight) {
	// Dropped from rest with its bottom h above the floor: the rebound
	// reaches about bounce^2 * h.
	const real_t g = 400, h = 200, r = 10;
	real_t bounces[] = { 0.5, 0.8 };
	for (real_t bounce : bounces) {
		World w(g);
		RID floor = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(500, 50)), Vector2(0, 50));
		ps()->body_set_param(floor, PS::BODY_PARAM_BOUNCE, 0);
		RID ball = w.body(PS::BODY_MODE_RIGID, w.circle(r), Vector2(0, -h - r));
		ps()->body_set_param(ball, PS::BODY_PARAM_BOUNCE, bounce);

		bool hit = false;
		real_t highest = 1e9; // smallest y after the first contact
		for (int i = 0; i < 240; i++) {
			w.step(1);
			Vector2 v = vel_of(ball);
			if (!hit && v.y < 0)
				hit = true;
			if (hit) {
				highest = MIN(highest, pos_of(ball).y);
				if (v.y > 0)
					break; // at the top
			}
		}
		ASSERT_TRUE(hit) << bounce;
		real_t rebound = -(highest + r);
		real_t expected = bounce * bounce * h;
		EXPECT_NEAR(rebound, expected, expected * 0.06) << bounce;
	}
}

TEST(Physics2DBodies, FrictionStoppingDistance) {
	// A box sliding at v0 on a floor stops after v0^2 / (2 mu g).
	const real_t g = 400, v0 = 300;
	real_t frictions[] = { 0.25, 0.5, 1.0 };
	for (real_t mu : frictions) {
		World w(g);
		RID floor = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(2000, 50)), Vector2(0, 50));
		ps()->body_set_param(floor, PS::BODY_PARAM_FRICTION, 1.0);
		// Flat, so that it does not tip over its front edge (it would for
		// friction above half-width / half-height).
		RID box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(20, 5)), Vector2(0, -5));
		ps()->body_set_param(box, PS::BODY_PARAM_FRICTION, mu);
		w.step(10); // settle on the floor
		real_t x0 = pos_of(box).x;
		ps()->body_set_state(box, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(v0, 0));
		w.step(240);
		real_t d = pos_of(box).x - x0;
		real_t expected = v0 * v0 / (2 * mu * g);
		EXPECT_NEAR(d, expected, expected * 0.05) << mu;
		EXPECT_NEAR(vel_of(box).x, 0, 1e-3) << mu;
	}
}

TEST(Physics2DBodies, BounceAndFrictionCombine) {
	// The pair uses the larger bounce and the product of the frictions:
	// bounce 0.5 with 0 bounces at half speed; friction 0.5 x 0.4 = 0.2.
	const real_t g = 400, v0 = 200;
	World w(g);
	RID floor = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(2000, 50)), Vector2(0, 50));
	ps()->body_set_param(floor, PS::BODY_PARAM_FRICTION, 0.4);
	RID box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, -10));
	ps()->body_set_param(box, PS::BODY_PARAM_FRICTION, 0.5);
	w.step(10);
	real_t x0 = pos_of(box).x;
	ps()->body_set_state(box, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(v0, 0));
	w.step(240);
	real_t expected = v0 * v0 / (2 * 0.2 * g);
	EXPECT_NEAR(pos_of(box).x - x0, expected, expected * 0.05);
}

TEST(Physics2DBodies, TriggerShapesReportButDoNotPush) {
	ensure_registered();
	World w(100);
	RID floor = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(500, 50)), Vector2(0, 50));
	ps()->body_set_shape_as_trigger(floor, 0, true);
	RID box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, -9));
	StateLog *log = memnew(StateLog);
	ps()->body_set_max_contacts_reported(box, 4);
	ps()->body_set_force_integration_callback(box, log, "on_state");
	w.step(2);
	w.step(1);
	EXPECT_GT(log->max_contact_count, 0);
	// Free fall all the same.
	w.step(57);
	double n = 60;
	EXPECT_NEAR(pos_of(box).y, -9 + 100 * DT * DT * n * (n + 1) / 2, 1e-2);
	memdelete(log);
}

TEST(Physics2DBodies, ContactReportsAndCapacity) {
	ensure_registered();
	struct Case {
		int capacity;
		int expected; // a box resting on a floor touches at 2 points
	} cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 8, 2 } };
	for (const Case &c : cases) {
		World w(100);
		RID floor = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(500, 50)), Vector2(0, 50));
		ps()->body_attach_object_instance_ID(floor, 4242);
		RID box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, -9.9));
		StateLog *log = memnew(StateLog);
		ps()->body_set_max_contacts_reported(box, c.capacity);
		ps()->body_set_force_integration_callback(box, log, "on_state");
		w.step(30);
		EXPECT_GT(log->calls, 0);
		EXPECT_EQ(log->last_contact_count, c.expected) << c.capacity;
		for (size_t i = 0; i < log->colliders.size(); i++) {
			EXPECT_EQ(log->colliders[i], 4242u);
			EXPECT_EQ(log->collider_objects[i], nullptr); // no such object: looked up, none found
			// The normal on the box points away from the floor (up).
			EXPECT_NEAR(log->normals[i].y, -1, 1e-4);
		}
		memdelete(log);
	}
}

TEST(Physics2DBodies, ContactColliderObjectsAreLookedUpById) {
	ensure_registered();
	World w(100);
	RID floor = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(500, 50)), Vector2(0, 50));
	StateLog *owner = memnew(StateLog); // stands for the floor's node
	ps()->body_attach_object_instance_ID(floor, owner->get_instance_ID());
	RID box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, -9.9));
	StateLog *log = memnew(StateLog);
	ps()->body_set_max_contacts_reported(box, 2);
	ps()->body_set_force_integration_callback(box, log, "on_state");
	w.step(10);
	ASSERT_GT(log->collider_objects.size(), 0u);
	EXPECT_EQ(log->collider_objects[0], owner);
	memdelete(owner);
	w.step(2);
	ASSERT_GT(log->collider_objects.size(), 0u);
	EXPECT_EQ(log->collider_objects[0], nullptr); // freed: skipped, never dangling
	memdelete(log);
}

TEST(Physics2DBodies, ForceIntegrationCallback) {
	ensure_registered();
	World w(100);
	StateLog *log = memnew(StateLog);
	log->do_integrate = true;
	RID b = w.body(PS::BODY_MODE_RIGID, w.circle(1), Vector2());
	ps()->body_set_omit_force_integration(b, true);
	ps()->body_set_force_integration_callback(b, log, "on_state_udata", 7);
	// The callback runs in flush_queries, after the step: it integrates
	// gravity itself (v += g dt) for the next one.
	w.step(3);
	EXPECT_EQ(log->calls, 2);
	EXPECT_EQ((int)log->udata, 7);
	EXPECT_NEAR(log->step, DT, 1e-7);
	EXPECT_NEAR(vel_of(b).y, 100 * DT * 2, 1e-4);
	// A deleted receiver is dropped silently.
	memdelete(log);
	ErrorCapture ec;
	w.step(3);
	EXPECT_EQ(ec.count(), 0u);
	EXPECT_NEAR(vel_of(b).y, 100 * DT * 2, 1e-4);
}

TEST(Physics2DBodies, OneWayCollisions) {
	// A platform (half height 5 at y = 0) with direction (0, 1) stops
	// boxes (half height 5) falling onto it from above and lets through
	// those coming from below. One rising from below passes and comes down
	// on top; one whose velocity turns while it overlaps keeps passing and
	// falls out underneath. Both pair orders: the platform made first or last.
	for (int order = 0; order < 2; order++) {
		World w(100);
		RID platform_shape = w.rect(Vector2(100, 5));
		RID box_shape = w.rect(Vector2(5, 5));
		RID platform;
		if (order == 0)
			platform = w.body(PS::BODY_MODE_STATIC, platform_shape, Vector2(0, 0));
		RID falling = w.body(PS::BODY_MODE_RIGID, box_shape, Vector2(-60, -20));
		RID rising = w.body(PS::BODY_MODE_RIGID, box_shape, Vector2(0, 20));
		RID turning = w.body(PS::BODY_MODE_RIGID, box_shape, Vector2(60, 9));
		if (order == 1)
			platform = w.body(PS::BODY_MODE_STATIC, platform_shape, Vector2(0, 0));
		ps()->body_set_one_way_collision_direction(platform, Vector2(0, 1));
		ps()->body_set_state(rising, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(0, -150)); // peak at 20 - 112.5
		ps()->body_set_state(turning, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(0, -30)); // peak at 9 - 4.5
		real_t rising_top = 1e9;
		real_t turning_top = 1e9;
		for (int i = 0; i < 300; i++) {
			w.step(1);
			rising_top = MIN(rising_top, pos_of(rising).y);
			turning_top = MIN(turning_top, pos_of(turning).y);
		}
		EXPECT_NEAR(pos_of(falling).y, -10, 0.5) << order; // resting on top
		EXPECT_LT(rising_top, -80) << order; // went up through
		EXPECT_NEAR(pos_of(rising).y, -10, 0.5) << order; // and landed on top
		EXPECT_NEAR(turning_top, 4.5, 0.5) << order; // turned inside
		EXPECT_GT(pos_of(turning).y, 100) << order; // and fell out underneath
	}
}

/* CONTINUOUS DETECTION */

TEST(Physics2DBodies, BulletAndThinWall) {
	struct Case {
		PS::CCDMode mode;
		bool passes;
	} cases[] = { { PS::CCD_MODE_DISABLED, true }, { PS::CCD_MODE_CAST_RAY, false } };
	for (const Case &c : cases) {
		// A wall 4 thick at x = 98..102; a bullet of radius 2 moving 100 per
		// step from x = 37 is at 137 after one step: it never overlaps it.
		World w(0);
		w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(2, 100)), Vector2(100, 0));
		RID bullet = w.body(PS::BODY_MODE_RIGID, w.circle(2), Vector2(37, 0));
		ps()->body_set_continuous_collision_detection_mode(bullet, c.mode);
		ps()->body_set_state(bullet, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(6000, 0));
		w.step(5);
		if (c.passes)
			EXPECT_GT(pos_of(bullet).x, 102) << c.mode;
		else
			EXPECT_LT(pos_of(bullet).x, 98) << c.mode;
	}
}

/* JOINTS */

TEST(Physics2DBodies, PendulumPeriod) {
	// A disc hung from a pin at distance L: T = 2 pi sqrt(I / (m g L)),
	// I = I_cm + m L^2, with the small-amplitude correction 1 + a^2 / 16.
	struct Case {
		real_t length;
		real_t amplitude;
	} cases[] = { { 100, 0.1 }, { 200, 0.2 } };
	for (const Case &c : cases) {
		const real_t g = 400, m = 2, icm = 50;
		World w(g);
		Vector2 start(c.length * Math::sin(c.amplitude), c.length * Math::cos(c.amplitude));
		RID bob = w.body(PS::BODY_MODE_RIGID, w.circle(5), start);
		ps()->body_set_param(bob, PS::BODY_PARAM_MASS, m);
		ps()->body_set_param(bob, PS::BODY_PARAM_INERTIA, icm);
		RID pin = w.g.add(ps()->pin_joint_create(Vector2(), bob));
		ASSERT_TRUE(pin.is_valid());

		double expected = 2 * Math_PI * std::sqrt((icm + m * c.length * c.length) / (m * g * c.length)) * (1 + c.amplitude * c.amplitude / 16);

		// Times at which x goes from positive to negative.
		std::vector<double> crossings;
		real_t prev_x = start.x;
		for (int i = 1; i < 60 * 20 && crossings.size() < 4; i++) {
			w.step(1);
			real_t x = pos_of(bob).x;
			if (prev_x > 0 && x <= 0)
				crossings.push_back((i - 1 + prev_x / (prev_x - x)) * DT);
			prev_x = x;
		}
		ASSERT_EQ(crossings.size(), 4u);
		double period = (crossings[3] - crossings[0]) / 3;
		EXPECT_NEAR(period, expected, expected * 0.01) << c.length;
		// The bob stays on its circle.
		EXPECT_NEAR(pos_of(bob).length(), c.length, c.length * 0.01);
	}
}

TEST(Physics2DBodies, GrooveKeepsTheAnchorOnTheGroove) {
	// A static body with a horizontal groove from (-50, 0) to (50, 0); a
	// body hung on it falls no further and slides freely along it.
	World w(100);
	RID base = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(1, 1)), Vector2(0, -100));
	RID b = w.body(PS::BODY_MODE_RIGID, w.circle(5), Vector2(0, 0));
	ps()->body_set_state(b, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(30, 0));
	RID j = w.g.add(ps()->groove_joint_create(Vector2(-50, 0), Vector2(50, 0), Vector2(0, 0), base, b));
	ASSERT_TRUE(j.is_valid());
	w.step(60);
	EXPECT_NEAR(pos_of(b).y, 0, 1.0);
	EXPECT_NEAR(pos_of(b).x, 30, 1.5); // slides at its speed
	w.step(120);
	EXPECT_LE(pos_of(b).x, 51); // held at the end
	EXPECT_NEAR(pos_of(b).y, 0, 1.0);
}

TEST(Physics2DBodies, DampedSpringOscillates) {
	// A spring of stiffness k between a static anchor and a body: pulled
	// and released without damping it swings back through its rest length
	// after half a period pi sqrt(m / k).
	World w(0);
	RID base = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(1, 1)), Vector2(0, 0));
	RID b = w.body(PS::BODY_MODE_RIGID, w.circle(2), Vector2(100, 0));
	RID j = w.g.add(ps()->damped_spring_joint_create(Vector2(0, 0), Vector2(100, 0), base, b));
	ASSERT_TRUE(j.is_valid());
	EXPECT_NEAR(ps()->damped_string_joint_get_param(j, PS::DAMPED_STRING_REST_LENGTH), 100, 1e-4);
	ps()->damped_string_joint_set_param(j, PS::DAMPED_STRING_DAMPING, 0);
	ps()->damped_string_joint_set_param(j, PS::DAMPED_STRING_STIFFNESS, 40);
	ps()->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(120, 0)));
	real_t prev = 120;
	int crossing = -1;
	for (int i = 1; i < 600; i++) {
		w.step(1);
		real_t x = pos_of(b).x;
		if (prev > 100 && x <= 100) {
			crossing = i;
			break;
		}
		prev = x;
	}
	// Quarter period: pi / 2 sqrt(1 / 40) = 0.248 s, about 15 steps.
	double quarter = Math_PI / 2 * std::sqrt(1.0 / 40);
	EXPECT_NEAR(crossing * DT, quarter, 2 * DT);
}

/* SLEEPING AND ISLANDS */

TEST(Physics2DBodies, StackOfTenSleepsAndStands) {
	World w(400);
	w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(500, 50)), Vector2(0, 50));
	RID box = w.rect(Vector2(10, 10));
	std::vector<RID> boxes;
	for (int i = 0; i < 10; i++) {
		RID b = w.body(PS::BODY_MODE_RIGID, box, Vector2(0, -10 - 20 * i));
		ps()->body_set_state(b, PS::BODY_STATE_CAN_SLEEP, true);
		boxes.push_back(b);
	}
	int slept_at = -1;
	for (int i = 0; i < 600 && slept_at < 0; i++) {
		w.step(1);
		bool all = true;
		for (RID b : boxes)
			all = all && sleeping(b);
		if (all)
			slept_at = i;
	}
	ASSERT_GE(slept_at, 0) << "the stack never slept";
	EXPECT_GT(slept_at, 30); // not before still for time_to_sleep (0.5 s)
	for (int i = 0; i < 10; i++) {
		Vector2 p = pos_of(boxes[i]);
		EXPECT_NEAR(p.x, 0, 0.5) << i;
		EXPECT_NEAR(p.y, -10 - 20 * i, 3.5) << i; // standing (a little sunk at most)
	}
	// Asleep it stays put.
	Vector2 top = pos_of(boxes[9]);
	w.step(60);
	EXPECT_EQ(pos_of(boxes[9]), top);
	EXPECT_TRUE(sleeping(boxes[9]));
	// An impulse wakes the island.
	ps()->body_apply_impulse(boxes[0], Vector2(), Vector2(1, 0));
	w.step(1);
	EXPECT_FALSE(sleeping(boxes[9]));
}

TEST(Physics2DBodies, BodiesWithoutCanSleepStayAwake) {
	World w(400);
	w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(500, 50)), Vector2(0, 50));
	RID b = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, -10));
	w.step(120);
	EXPECT_FALSE(sleeping(b));
}

TEST(Physics2DBodies, TenThousandBodyPileIsOneIsland) {
	// Circles touching their neighbours in a 100 x 100 grid: one island of
	// 10,000 bodies, built without recursion.
	World w(0);
	RID c = w.circle(10);
	for (int y = 0; y < 100; y++) {
		for (int x = 0; x < 100; x++)
			w.body(PS::BODY_MODE_RIGID, c, Vector2(x * 19, y * 19));
	}
	w.step(2);
	EXPECT_EQ(ps()->get_process_info(PS::INFO_ISLAND_COUNT), 1);
	EXPECT_EQ(ps()->get_process_info(PS::INFO_ACTIVE_OBJECTS), 10000);
}

/* DETERMINISM */

TEST(Physics2DBodies, IdenticalRunsAreBitIdentical) {
	auto run = []() {
		World w(400);
		w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(500, 50)), Vector2(0, 50));
		RID box = w.rect(Vector2(8, 8));
		RID ball = w.circle(6);
		std::vector<RID> bodies;
		TestRng rng(5);
		for (int i = 0; i < 60; i++) {
			RID b = w.body(PS::BODY_MODE_RIGID, (i & 1) ? box : ball, Vector2(rng.range(-100, 100), -20 - i * 15), rng.range(0, 3));
			ps()->body_set_param(b, PS::BODY_PARAM_BOUNCE, rng.range(0, 0.5));
			bodies.push_back(b);
		}
		w.step(180);
		std::vector<real_t> out;
		for (RID b : bodies) {
			Matrix32 t = ps()->body_get_state(b, PS::BODY_STATE_TRANSFORM);
			out.push_back(t.elements[0].x);
			out.push_back(t.elements[0].y);
			out.push_back(t.elements[2].x);
			out.push_back(t.elements[2].y);
		}
		return out;
	};
	std::vector<real_t> a = run();
	std::vector<real_t> b = run();
	ASSERT_EQ(a.size(), b.size());
	EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(real_t)));
	for (real_t v : a)
		EXPECT_TRUE(std::isfinite(v));
}

/* FAULTS */

TEST(Physics2DBodies, JointsThatCannotBeSolvedAreSkipped) {
	World w(100);
	RID s1 = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(5, 5)), Vector2(0, 0));
	RID s2 = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(5, 5)), Vector2(50, 0));
	RID b = w.body(PS::BODY_MODE_RIGID, w.circle(5), Vector2(0, -100));
	RID b2 = w.body(PS::BODY_MODE_RIGID, w.circle(5), Vector2(50, -100));
	{
		ErrorCapture ec;
		EXPECT_FALSE(ps()->pin_joint_create(Vector2(), b, b).is_valid());
		EXPECT_FALSE(ps()->groove_joint_create(Vector2(), Vector2(1, 0), Vector2(), b, b).is_valid());
		EXPECT_FALSE(ps()->damped_spring_joint_create(Vector2(), Vector2(1, 0), b, b).is_valid());
		EXPECT_TRUE(ec.has("A == B"));
	}
	// Between two static bodies the pin's mass matrix is singular.
	w.g.add(ps()->pin_joint_create(Vector2(25, 0), s1, s2));
	// A groove without length.
	w.g.add(ps()->groove_joint_create(Vector2(0, 0), Vector2(0, 0), Vector2(0, -100), s1, b));
	// A spring without stiffness.
	RID spring = w.g.add(ps()->damped_spring_joint_create(Vector2(50, 0), Vector2(50, -100), s2, b2));
	ps()->damped_string_joint_set_param(spring, PS::DAMPED_STRING_STIFFNESS, 0);
	w.step(30);
	// Nothing divided by zero: both bodies fall freely.
	double n = 30;
	double y = -100 + 100 * DT * DT * n * (n + 1) / 2;
	EXPECT_NEAR(pos_of(b).y, y, 1e-2);
	EXPECT_NEAR(pos_of(b2).y, y, 1e-2);
	EXPECT_EQ(pos_of(s1), Vector2());
	EXPECT_EQ(pos_of(s2), Vector2(50, 0));
}

TEST(Physics2DBodies, MassAndInertiaFromShapes) {
	struct Case {
		const char *name;
		real_t mass;
		bool segments; // two segments (no area) or two boxes
		real_t expected_inertia;
	} cases[] = {
		// Two boxes of 10 x 10 at x = +-10: each m/2, I = m/2 * (200/12) + m/2 * 100, twice.
		{ "boxes", 6, false, 6 * (200.0 / 12.0) + 6 * 100 },
		// Two 12-long horizontal segments at y = +-5 have no area: m/2 each,
		// I = m/2 * (144/12 + 25) twice.
		{ "segments share equally", 4, true, 4 * (144.0 / 12.0 + 25) },
	};
	for (const Case &c : cases) {
		World w(0);
		RID b = w.g.add(ps()->body_create(PS::BODY_MODE_RIGID));
		if (c.segments) {
			RID s = w.g.add(make_shape(PS::SHAPE_SEGMENT, Rect2(-6, 0, 6, 0)));
			ps()->body_add_shape(b, s, Matrix32(0, Vector2(0, 5)));
			ps()->body_add_shape(b, s, Matrix32(0, Vector2(0, -5)));
		} else {
			RID s = w.rect(Vector2(5, 5));
			ps()->body_add_shape(b, s, Matrix32(0, Vector2(10, 0)));
			ps()->body_add_shape(b, s, Matrix32(0, Vector2(-10, 0)));
		}
		ps()->body_set_param(b, PS::BODY_PARAM_MASS, c.mass);
		ps()->body_set_space(b, w.space);
		w.step(1);
		EXPECT_NEAR(ps()->body_get_param(b, PS::BODY_PARAM_INERTIA), c.expected_inertia, c.expected_inertia * 1e-5) << c.name;
	}
}

TEST(Physics2DBodies, MassChangeWithExplicitInertiaTakesEffect) {
	World w(0);
	RID b = w.body(PS::BODY_MODE_RIGID, w.circle(5), Vector2());
	ps()->body_set_param(b, PS::BODY_PARAM_INERTIA, 10);
	ps()->body_set_param(b, PS::BODY_PARAM_MASS, 4);
	ps()->body_apply_impulse(b, Vector2(), Vector2(8, 0));
	EXPECT_NEAR(vel_of(b).x, 2, 1e-6);
	w.step(1);
	ps()->body_set_param(b, PS::BODY_PARAM_MASS, 2);
	ps()->body_apply_impulse(b, Vector2(), Vector2(8, 0));
	EXPECT_NEAR(vel_of(b).x, 6, 1e-5);
	EXPECT_NEAR(ps()->body_get_param(b, PS::BODY_PARAM_INERTIA), 10, 1e-5);
	// Refused: the mass stays.
	ErrorCapture ec;
	ps()->body_set_param(b, PS::BODY_PARAM_MASS, 0);
	EXPECT_TRUE(ec.has("p_value<=0"));
	EXPECT_EQ(ps()->body_get_param(b, PS::BODY_PARAM_MASS), 2);
}

TEST(Physics2DBodies, ExactlyTouchingBoxesStayFinite) {
	// Resting exactly on the floor the contact points coincide; the pair
	// takes the separating axis for the normal and nothing becomes NaN.
	World w(100);
	w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(500, 50)), Vector2(0, 50));
	RID box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, -10));
	RID ball = w.body(PS::BODY_MODE_RIGID, w.circle(10), Vector2(100, -10));
	w.step(60);
	for (RID b : { box, ball }) {
		Vector2 p = pos_of(b);
		EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
		EXPECT_NEAR(p.y, -10, 0.5);
	}
}
