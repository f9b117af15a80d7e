/*
 * Compares the answers of the direct space state for points, rays, shapes, motions and resting
 * contacts with results worked out another way. Two tests fill a random Scene, which records each
 * object next to the server's own copy so that the expected answer can be recomputed from the
 * record. The other two build small spaces by hand, where the right numbers follow from the
 * layout. Objects are set up and put in the space before queries run, and the RIDs are handed to a
 * guard instead of being freed one by one.
 */
#include "tests/physics2d/physics2d_test.h"

#include <map>
#include <set>

#include "servers/physics_2d/collision_solver_2d_sw.h"

// The space queries against brute force over every object of the space
// (no broad phase), through the shapes and the narrow phase directly.

namespace {

// The test's own record of what the server was told. The brute force reads nothing else about an
// object's place or layer, so a value changed on the server must be changed here too. mode means
// nothing when area is set.
struct Obj {
	RID rid;
	bool area = false;
	Physics2DServer::BodyMode mode = Physics2DServer::BODY_MODE_STATIC;
	uint32_t layer = 1;
	RID shape;
	Matrix32 xform; // object transform
	Matrix32 shape_xform;
	// The shape's own transform applies first and the object's second. Its inverse takes a world
	// point into the shape's space.
	Matrix32 world() const { return xform * shape_xform; }
};

struct Scene {
	RidGuard guard;
	RID space;
	std::vector<Obj> objs;
	std::vector<RID> shapes;
	Physics2DDirectSpaceState *dss = nullptr;

	Scene(uint64_t p_seed, int p_count, real_t p_world) {
		TestRng rng(p_seed);
		space = guard.add(ps()->space_create());
		ps()->space_set_active(space, true);

		Vector2Array tri;
		tri.push_back(Vector2(-8, -6));
		tri.push_back(Vector2(9, -4));
		tri.push_back(Vector2(0, 10));
		// The four solid shapes come first and the segment last. CastMotionAgreesWithSampledMotion
		// picks solid shapes by taking its index modulo 4, so it depends on this order.
		shapes.push_back(guard.add(make_shape(Physics2DServer::SHAPE_CIRCLE, 7.0)));
		shapes.push_back(guard.add(make_shape(Physics2DServer::SHAPE_RECTANGLE, Vector2(9, 4))));
		shapes.push_back(guard.add(make_shape(Physics2DServer::SHAPE_CAPSULE, Vector2(4, 10))));
		shapes.push_back(guard.add(make_shape(Physics2DServer::SHAPE_CONVEX_POLYGON, tri)));
		shapes.push_back(guard.add(make_shape(Physics2DServer::SHAPE_SEGMENT, Rect2(Vector2(-10, 0), Vector2(10, 3)))));

		for (int i = 0; i < p_count; i++) {
			Obj o;
			o.area = rng.unit() < 0.15;
			o.layer = rng.unit() < 0.2 ? 2 : 1;
			o.shape = shapes[rng.irange(0, (int)shapes.size() - 1)];
			o.xform = Matrix32(rng.range(-3, 3), Vector2(rng.range(0, p_world), rng.range(0, p_world)));
			// A turn and an offset inside the object, so that a query which ignored the shape's
			// own transform would give different answers.
			o.shape_xform = Matrix32(rng.range(-3, 3), Vector2(rng.range(-3, 3), rng.range(-3, 3)));
			if (o.area) {
				o.rid = guard.add(ps()->area_create());
				ps()->area_add_shape(o.rid, o.shape, o.shape_xform);
				ps()->area_set_transform(o.rid, o.xform);
				ps()->area_set_layer_mask(o.rid, o.layer);
				// Not kept in Obj, and matches() does not look at it: the queries are expected to
				// find an area whether or not it is monitorable.
				ps()->area_set_monitorable(o.rid, rng.unit() < 0.5);
				ps()->area_set_space(o.rid, space);
			} else {
				// The draw covers the four body modes, 0 to 3, which become the type bits 1, 2, 4
				// and 8 in matches().
				o.mode = (Physics2DServer::BodyMode)rng.irange(0, 3);
				o.rid = guard.add(ps()->body_create(o.mode));
				ps()->body_add_shape(o.rid, o.shape, o.shape_xform);
				ps()->body_set_state(o.rid, Physics2DServer::BODY_STATE_TRANSFORM, o.xform);
				ps()->body_set_layer_mask(o.rid, o.layer);
				ps()->body_set_space(o.rid, space);
				// Stores the object's index as an integer, which the first test looks for in a
				// query result.
				ps()->body_set_shape_metadata(o.rid, 0, i);
			}
			objs.push_back(o);
		}
		dss = ps()->space_get_direct_state(space);
	}

	// Repeats the filter the queries apply: some layer bit in common, not excluded, and the type
	// allowed. An area answers to its own type bit and a body to the bit of its mode, so mode 2
	// needs bit 4.
	bool matches(const Obj &o, uint32_t p_layers, uint32_t p_types, const Set<RID> &p_exclude) const {
		if (!(o.layer & p_layers) || p_exclude.has(o.rid))
			return false;
		if (o.area)
			return p_types & Physics2DDirectSpaceState::TYPE_MASK_AREA;
		return p_types & (1 << o.mode);
	}
};

} // namespace

TEST(Physics2DSpaceQueries, PointRayAndShapeAgreeWithBruteForce) {
	Scene sc(5, 500, 800);
	ASSERT_TRUE(sc.dss);
	TestRng rng(6);

	// The masks stand for the four body modes, bodies and areas together, areas alone, and modes 0
	// and 2.
	const uint32_t type_masks[] = { 15, 31, 16, 1 | 4 };
	Set<RID> none;

	int point_hits = 0, ray_hits = 0, shape_hits = 0;
	for (int q = 0; q < 300; q++) {
		// Layers, types and exclusion change with periods of 3, 4 and 5, so the combinations
		// repeat only after 60 queries and the 300 queries go through them five times.
		uint32_t layers = q % 3 == 0 ? 2 : 0x7FFFFFFF;
		uint32_t types = type_masks[q % 4];
		Set<RID> exclude;
		if (q % 5 == 0)
			exclude.insert(sc.objs[rng.irange(0, (int)sc.objs.size() - 1)].rid);

		// Points.
		Vector2 p(rng.range(0, 800), rng.range(0, 800));
		std::set<RID> ref_point;
		for (const Obj &o : sc.objs) {
			// The point is moved into the shape's space instead of moving the shape. Each object
			// has a single shape, so a set of RIDs holds the full answer.
			if (sc.matches(o, layers, types, exclude) && ps()->get_shape(o.shape)->contains_point(o.world().affine_inverse().xform(p)))
				ref_point.insert(o.rid);
		}
		// The 64 slots must exceed the number of objects found, since a cut-off result would
		// differ from the brute-force set. A denser scene would need more.
		Physics2DDirectSpaceState::ShapeResult res[64];
		int n = sc.dss->intersect_point(p, res, 64, exclude, layers, types);
		std::set<RID> got;
		for (int i = 0; i < n; i++)
			got.insert(res[i].rid);
		EXPECT_EQ(got, ref_point);
		point_hits += n;

		// Rays: the nearest hit.
		Vector2 from(rng.range(0, 800), rng.range(0, 800));
		Vector2 to = from + Vector2(rng.range(-200, 200), rng.range(-200, 200));
		Vector2 dir = (to - from).normalized();
		real_t best = 1e20;
		RID best_rid;
		for (const Obj &o : sc.objs) {
			if (!sc.matches(o, layers, types, exclude))
				continue;
			Matrix32 inv = o.world().affine_inverse();
			Vector2 hp, hn;
			if (ps()->get_shape(o.shape)->intersect_segment(inv.xform(from), inv.xform(to), hp, hn)) {
				// Measured along dir from the world origin, not from the start of the ray. The
				// difference is the same for each object, so the smallest value is still the
				// nearest hit, and rr.position is projected the same way below.
				real_t d = dir.dot(o.world().xform(hp));
				if (d < best) {
					best = d;
					best_rid = o.rid;
				}
			}
		}
		Physics2DDirectSpaceState::RayResult rr;
		bool hit = sc.dss->intersect_ray(from, to, rr, exclude, layers, types);
		EXPECT_EQ(hit, best < 1e19);
		if (hit) {
			ray_hits++;
			EXPECT_NEAR(dir.dot(rr.position), best, 1e-2);
			if ((rr.position - from).length() > 1e-3) {
				// (a ray starting inside a box has no normal)
				EXPECT_NEAR(rr.normal.length(), 1, 1e-4) << rr.normal.x << "," << rr.normal.y;
				EXPECT_LE(rr.normal.dot(dir), 1e-3);
			}
		}

		// Shapes, with a motion and a margin now and then.
		RID qs = sc.shapes[q % sc.shapes.size()];
		Matrix32 qx(rng.range(-3, 3), Vector2(rng.range(0, 800), rng.range(0, 800)));
		// Odd queries carry a motion, and one in three a margin of 2, so the plain, moved and
		// grown cases all occur, alone and together.
		Vector2 motion = q % 2 ? Vector2(rng.range(-20, 20), rng.range(-20, 20)) : Vector2();
		real_t margin = q % 3 == 1 ? 2 : 0;
		std::set<RID> ref_shape;
		for (const Obj &o : sc.objs) {
			// Only the yes or no of solve is needed, so no callback for contacts is passed.
			if (sc.matches(o, layers, types, exclude) && CollisionSolver2DSW::solve(ps()->get_shape(qs), qx, motion, ps()->get_shape(o.shape), o.world(), Vector2(), nullptr, nullptr, nullptr, margin))
				ref_shape.insert(o.rid);
		}
		n = sc.dss->intersect_shape(qs, qx, motion, margin, res, 64, exclude, layers, types);
		got.clear();
		for (int i = 0; i < n; i++)
			got.insert(res[i].rid);
		// Boxes are grown by the margin, not by the motion.
		if (motion == Vector2())
			EXPECT_EQ(got, ref_shape);
		else
			for (const RID &r : got)
				EXPECT_TRUE(ref_shape.count(r));
		shape_hits += n;

		// Contact pairs exist exactly where shapes overlap.
		Vector2 pairs[16];
		int pc = 0;
		// Up to 8 pairs fit the 16 vectors. Both calls here use no motion and no margin, so they
		// ask the same question and have to agree.
		bool coll = sc.dss->collide_shape(qs, qx, Vector2(), 0, pairs, 8, pc, exclude, layers, types);
		int overlapping = sc.dss->intersect_shape(qs, qx, Vector2(), 0, res, 64, exclude, layers, types);
		EXPECT_EQ(coll, overlapping > 0);
		EXPECT_EQ(coll, pc > 0);
		EXPECT_LE(pc, 8);
	}
	// The comparisons above also hold when both sides are empty, so these totals make sure that
	// enough queries found something.
	EXPECT_GT(point_hits, 10);
	EXPECT_GT(ray_hits, 50);
	EXPECT_GT(shape_hits, 50);

	// Metadata and instance ids come with the results.
	Physics2DDirectSpaceState::ShapeResult one;
	for (const Obj &o : sc.objs) {
		if (o.area)
			continue;
		Vector2 c = o.world().get_origin();
		// With room for one result, another body lying over the same spot may be reported instead.
		// The loop then tries the next object and stops at the first that is found at its own
		// origin.
		if (sc.dss->intersect_point(c, &one, 1, none, 0xFFFFFFFF, 15) == 1 && one.rid == o.rid) {
			EXPECT_EQ(one.shape, 0);
			EXPECT_EQ(one.metadata.get_type(), Variant::INT);
			break;
		}
	}
}

// A maximum below 1 returns nothing; no query writes past its scratch or the
// caller's array, whatever the number of candidates.
TEST(Physics2DSpaceQueries, LimitsAndScratch) {
	RidGuard g;
	RID space = g.add(ps()->space_create());
	RID circle = g.add(make_shape(Physics2DServer::SHAPE_CIRCLE, 5.0));
	const int N = 3000;
	for (int i = 0; i < N; i++) {
		RID b = g.add(ps()->body_create(Physics2DServer::BODY_MODE_STATIC));
		ps()->body_add_shape(b, circle);
		// The centres form a grid of 7 by 5 spots. The farthest is 3.6 from (3, 2), less than the
		// radius of 5, so all 3000 circles contain that point.
		ps()->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(i % 7, i % 5)));
		ps()->body_set_space(b, space);
	}
	Physics2DDirectSpaceState *dss = ps()->space_get_direct_state(space);
	ASSERT_TRUE(dss);

	// Has more room than there are bodies, so the array is never what limits the large queries.
	std::vector<Physics2DDirectSpaceState::ShapeResult> res(N + 10);
	EXPECT_EQ(dss->intersect_point(Vector2(3, 2), res.data(), 0), 0);
	EXPECT_EQ(dss->intersect_point(Vector2(3, 2), res.data(), -4), 0);
	EXPECT_EQ(dss->intersect_shape(circle, Matrix32(0, Vector2(3, 2)), Vector2(), 0, res.data(), 0), 0);
	EXPECT_EQ(dss->intersect_shape(circle, Matrix32(0, Vector2(3, 2)), Vector2(), 0, res.data(), 7), 7);
	int n = dss->intersect_shape(circle, Matrix32(0, Vector2(3, 2)), Vector2(), 0, res.data(), N + 10);
	// Holds only while the cap is below the 3000 candidates. If INTERSECTION_QUERY_MAX is raised
	// past that, N has to grow with it.
	EXPECT_EQ(n, (int)Space2DSW::INTERSECTION_QUERY_MAX);
	n = dss->intersect_point(Vector2(3, 2), res.data(), N + 10);
	EXPECT_EQ(n, (int)Space2DSW::INTERSECTION_QUERY_MAX);

	Vector2 pairs[8];
	// Starts at -1 so that the next call has to write the zero itself, even with no room for
	// pairs.
	int pc = -1;
	EXPECT_FALSE(dss->collide_shape(circle, Matrix32(), Vector2(), 0, pairs, 0, pc));
	EXPECT_EQ(pc, 0);
	EXPECT_TRUE(dss->collide_shape(circle, Matrix32(), Vector2(), 0, pairs, 4, pc));
	EXPECT_EQ(pc, 4);

	// The script form caps what it asks for.
	Array arr = dss->call("intersect_point", Vector2(3, 2), 100000);
	EXPECT_EQ(arr.size(), (int)Space2DSW::INTERSECTION_QUERY_MAX);
	arr = dss->call("intersect_point", Vector2(3, 2), 0);
	EXPECT_EQ(arr.size(), 0);

	// A shape handle that names nothing.
	ErrorCapture ec;
	EXPECT_EQ(dss->intersect_shape(RID(), Matrix32(), Vector2(), 0, res.data(), 4), 0);
	EXPECT_TRUE(ec.has("Condition ' !shape ' is true. returned: 0"));
}

TEST(Physics2DSpaceQueries, CastMotionAgreesWithSampledMotion) {
	Scene sc(9, 150, 500);
	TestRng rng(10);
	Set<RID> none;
	int stopped = 0, free_moves = 0;
	for (int q = 0; q < 100; q++) {
		RID qs = sc.shapes[q % 4]; // solid shapes
		Matrix32 qx(rng.range(-3, 3), Vector2(rng.range(0, 500), rng.range(0, 500)));
		Vector2 motion(rng.range(-80, 80), rng.range(-80, 80));

		// Only objects near the way can be met.
		Rect2 way = qx.xform(ps()->get_shape(qs)->get_aabb());
		// A box around the start and end positions covers the straight way between them. The extra
		// unit keeps objects that just touch the way.
		way = way.merge(Rect2(way.pos + motion, way.size)).grow(1);
		std::vector<const Obj *> near;
		for (const Obj &o : sc.objs) {
			if (way.intersects(o.world().xform(ps()->get_shape(o.shape)->get_aabb())))
				near.push_back(&o);
		}
		// Tells whether the shape overlaps a body after the fraction t of the motion. It places
		// the shape there and solves without motion, so it does not rely on the sweep that is
		// being tested.
		auto collides_at = [&](real_t t) {
			for (const Obj *op : near) {
				const Obj &o = *op;
				if (!sc.matches(o, 0x7FFFFFFF, 15, none))
					continue;
				Matrix32 x = qx;
				// Column 2 holds the origin, so the motion is added in world space and is not
				// turned by the shape's rotation.
				x.elements[2] += motion * t;
				if (CollisionSolver2DSW::solve(ps()->get_shape(qs), x, Vector2(), ps()->get_shape(o.shape), o.world(), Vector2(), nullptr, nullptr))
					return true;
			}
			return false;
		};

		// Values outside 0 to 1 show up in the checks below if the call leaves them unwritten.
		float safe = -1, unsafe = -1;
		bool ok = sc.dss->cast_motion(qs, qx, motion, 0, safe, unsafe, none, 0x7FFFFFFF, 15);
		if (collides_at(0)) {
			EXPECT_FALSE(ok); // already overlapping
			continue;
		}
		ASSERT_TRUE(ok);
		const int STEPS = 1024;
		int first = -1;
		// Begins at 1 because the start position was found free above.
		for (int k = 1; k <= STEPS; k++) {
			if (collides_at((real_t)k / STEPS)) {
				first = k;
				break;
			}
		}
		if (first == -1) {
			EXPECT_EQ(safe, 1);
			EXPECT_EQ(unsafe, 1);
			free_moves++;
		} else {
			stopped++;
			real_t t = (real_t)first / STEPS;
			EXPECT_LE(safe, t + 1e-6);
			// With the first overlap at sample 512, t is 0.5 and unsafe must be at least 0.5 -
			// 0.0039 - 0.001 = 0.4951. The slack is one step of the search plus one sample.
			EXPECT_GE(unsafe, t - 1.0 / 256 - 1.0 / STEPS);
			// The pair closes in on the contact to 1 / 256 of the motion, which is the range 0 to
			// 1 halved eight times.
			EXPECT_NEAR(unsafe - safe, 1.0 / 256, 1e-6);
			EXPECT_FALSE(collides_at(safe));
		}
	}
	EXPECT_GT(stopped, 10);
	EXPECT_GT(free_moves, 10);
}

TEST(Physics2DSpaceQueries, RestInfoAndMotionTest) {
	RidGuard g;
	RID space = g.add(ps()->space_create());
	RID floor_shape = g.add(make_shape(Physics2DServer::SHAPE_RECTANGLE, Vector2(500, 10)));
	RID floor = g.add(ps()->body_create(Physics2DServer::BODY_MODE_KINEMATIC));
	ps()->body_add_shape(floor, floor_shape);
	// The half height is 10, so the top of the floor is at y = 90. Positive y points down, which
	// makes the floor's upward normal (0, -1).
	ps()->body_set_state(floor, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(0, 100)));
	ps()->body_set_state(floor, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(3, 0));
	ps()->body_set_state(floor, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, 0.5);
	ps()->body_set_shape_metadata(floor, 0, "floor");
	ps()->body_set_space(floor, space);
	Physics2DDirectSpaceState *dss = ps()->space_get_direct_state(space);

	// Rest information: the deepest contact, with the floor's velocity there.
	RID ball = g.add(make_shape(Physics2DServer::SHAPE_CIRCLE, 10.0));
	Physics2DDirectSpaceState::ShapeRestInfo ri;
	// The bottom of the ball is at 82 + 10 = 92, two units into the floor. From y = 50 it reaches
	// only 60 and finds nothing.
	ASSERT_TRUE(dss->rest_info(ball, Matrix32(0, Vector2(20, 82)), Vector2(), 0, &ri));
	EXPECT_EQ(ri.rid, floor);
	EXPECT_NEAR(ri.point.y, 90, 1e-3);
	EXPECT_NEAR(ri.normal.y, -1, 1e-4);
	Vector2 r = ri.point - Vector2(0, 100);
	// The velocity at a point is the linear one plus the spin around the body's centre. The
	// contact is at about (20, -10) from there, which gives 3 + 5 = 8 along x and 10 along y.
	EXPECT_NEAR(ri.linear_velocity.x, 3 - 0.5 * r.y, 1e-3);
	EXPECT_NEAR(ri.linear_velocity.y, 0.5 * r.x, 1e-3);
	EXPECT_TRUE(ri.metadata == Variant("floor"));
	EXPECT_FALSE(dss->rest_info(ball, Matrix32(0, Vector2(20, 50)), Vector2(), 0, &ri));

	// Touching exactly: the contact has no length, so no direction to rest
	// along; it is skipped rather than giving a normal of NaNs.
	RID square = g.add(make_shape(Physics2DServer::SHAPE_RECTANGLE, Vector2(10, 10)));
	Vector2 touch[4];
	int tc = 0;
	// The bottom of the square is at 80 + 10 = 90, exactly the floor's top, which still counts as
	// a collision.
	EXPECT_TRUE(dss->collide_shape(square, Matrix32(0, Vector2(20, 80)), Vector2(), 0, touch, 2, tc));
	EXPECT_EQ(touch[0].distance_to(touch[1]), 0);
	EXPECT_FALSE(dss->rest_info(square, Matrix32(0, Vector2(20, 80)), Vector2(), 0, &ri));

	// A body falling onto the floor stops on it.
	RID body = g.add(ps()->body_create(Physics2DServer::BODY_MODE_KINEMATIC));
	ps()->body_add_shape(body, ball);
	ps()->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(20, 0)));
	ps()->body_set_space(body, space);
	Physics2DServer::MotionResult mr;
	EXPECT_TRUE(ps()->body_test_motion(body, Matrix32(0, Vector2(20, 0)), Vector2(0, 200), 0, &mr));
	// The ball can fall from a bottom of 10 to the floor at 90, so 80 of the 200. A search ending
	// within 1 / 256 of the motion may be off by 0.78, which the tolerance of 1 allows.
	EXPECT_NEAR(mr.motion.y, 80, 1);
	EXPECT_NEAR(mr.motion.y + mr.remainder.y, 200, 1e-3);
	EXPECT_EQ(mr.collider, floor);
	EXPECT_NEAR(mr.collision_normal.y, -1, 1e-3);
	EXPECT_FALSE(ps()->body_test_motion(body, Matrix32(0, Vector2(20, 0)), Vector2(0, 50), 0, &mr));
	EXPECT_EQ(mr.motion, Vector2(0, 50));
	EXPECT_EQ(mr.remainder, Vector2());

	// Embedded 10 pixels: each of four attempts pushes out 40 percent of
	// what is left.
	// Still overlapping after that, the body is stuck where it got to.
	EXPECT_TRUE(ps()->body_test_motion(body, Matrix32(0, Vector2(20, 90)), Vector2(), 0, &mr));
	// The pushes are 4, 2.4, 1.44 and 0.864, together 8.704, and 1.296 is left. The push goes up,
	// so the motion is negated to compare.
	real_t expected = 10 * (1 - 0.6 * 0.6 * 0.6 * 0.6);
	EXPECT_NEAR(-mr.motion.y, expected, 1e-2);

	// Collision exceptions and masks remove candidates.
	ps()->body_add_collision_exception(body, floor);
	EXPECT_FALSE(ps()->body_test_motion(body, Matrix32(0, Vector2(20, 0)), Vector2(0, 200), 0, &mr));
	// Must go before the mask check, or the exception alone would keep the floor out and the masks
	// would prove nothing.
	ps()->body_remove_collision_exception(body, floor);
	ps()->body_set_collision_mask(body, 2);
	ps()->body_set_layer_mask(body, 2);
	EXPECT_FALSE(ps()->body_test_motion(body, Matrix32(0, Vector2(20, 0)), Vector2(0, 200), 0, &mr));
	ps()->body_set_collision_mask(body, 1);

	// A one-way floor lets a shape that starts inside it move on.
	ps()->body_set_one_way_collision_direction(floor, Vector2(0, -1));
	float safe, unsafe;
	// The ball starts 5 units under the floor's top. The return value tells whether that start
	// blocks the move; safe and unsafe are not checked, as the way up also meets the body at (20,
	// 0).
	EXPECT_TRUE(dss->cast_motion(ball, Matrix32(0, Vector2(20, 95)), Vector2(0, -100), 0, safe, unsafe));
	ps()->body_set_one_way_collision_direction(floor, Vector2());
	// A zero direction turns one-way collision off, and the same start inside the floor now blocks
	// the move.
	EXPECT_FALSE(dss->cast_motion(ball, Matrix32(0, Vector2(20, 95)), Vector2(0, -100), 0, safe, unsafe));
}
