// 2D physics: the hash-grid broad phase with 10,000 moving boxes, ray casts
// and shape queries against 10,000 boxes, each beside Box2D 2.4 doing the
// same work when it is installed (libbox2d-dev): its broad phase (dynamic
// tree) keeping the set of overlapping pairs the way its contact manager
// does, its world's ray cast (closest hit) and its AABB query followed by
// an exact overlap test. Box2D is given the same scene in metres (pixels /
// 32), the units its tree margins are tuned for.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

#ifdef VX_BENCH_BOX2D
#include <box2d/box2d.h>
#endif

namespace {

// Sizes the owner array, the partner lists and the loops of both engines, so changing it alters
// both sides together.
const int BOX_COUNT = 10000;
const float WORLD = 4000; // pixels, square
const float B2_SCALE = 1.0f / 32.0f; // pixels to metres for Box2D

// Fixed-seed xorshift generator. A fresh Rng repeats the same sequence, which is how separate
// benchmarks get the same scene and the same queries. The state must not be zero, since shifts and
// xors would leave it at zero for good.
struct Rng {
	uint64_t s = 88172645463325252ULL;
	uint64_t next() {
		s ^= s << 13;
		s ^= s >> 7;
		s ^= s << 17;
		return s;
	}
	// Keeps the top 24 bits, which a float holds exactly, and divides by 2^24, so the result lies
	// in [0, 1) and peaks at 16777215 / 16777216.
	float unit() { return (next() >> 40) * (1.0f / 16777216.0f); }
	float range(float a, float b) { return a + (b - a) * unit(); }
};

// The moving boxes: the same start, sizes and velocities for both sides.
struct MovingBoxes {
	std::vector<Vector2> pos, vel, size;

	MovingBoxes() {
		Rng rng;
		for (int i = 0; i < BOX_COUNT; i++) {
			size.push_back(Vector2(rng.range(8, 24), rng.range(8, 24)));
			// 24 is the upper size limit, so a box starts inside the world whatever its size: 3976
			// + 24 = 4000.
			pos.push_back(Vector2(rng.range(0, WORLD - 24), rng.range(0, WORLD - 24)));
			float a = rng.range(0, 6.2831853f);
			// Speeds are in pixels per step, not per second; step() adds the velocity unscaled.
			float sp = rng.range(0.5f, 3.0f);
			vel.push_back(Vector2(Math::cos(a) * sp, Math::sin(a) * sp));
		}
	}

	// One step: every box moves, bouncing off the world's edges.
	void step() {
		for (int i = 0; i < BOX_COUNT; i++) {
			// A trial position, used only to decide the bounce. The real move uses the velocity
			// after any flip, so no clamping is needed: at x = 1 with velocity -2 the trial is -1,
			// the velocity becomes 2 and the box lands on 3.
			Vector2 p = pos[i] + vel[i];
			if (p.x < 0 || p.x > WORLD - size[i].x)
				vel[i].x = -vel[i].x;
			if (p.y < 0 || p.y > WORLD - size[i].y)
				vel[i].y = -vel[i].y;
			pos[i] += vel[i];
		}
	}
};

/* The hash grid */

struct GridPairs {
	// Pairs that overlap now: one up for each pair call, one down for each unpair. The callbacks
	// are static, so the instance reaches them through ud.
	int64_t live = 0;
	static void *pair(CollisionObject2DSW *, int, CollisionObject2DSW *, int, void *ud) {
		static_cast<GridPairs *>(ud)->live++;
		return ud;
	}
	static void unpair(CollisionObject2DSW *, int, CollisionObject2DSW *, int, void *, void *ud) {
		static_cast<GridPairs *>(ud)->live--;
	}
};

// One byte per box gives each a distinct address to pass as its owner pointer. No
// CollisionObject2DSW is built there, so the pair callbacks must not dereference the pointers they
// get.
char owner_storage[BOX_COUNT];

void BM_BroadPhase_HashGrid(benchmark::State &state) {
	real_t cell = state.range(0);
	MovingBoxes boxes;
	BroadPhase2DHashGrid bp(cell, 4096, 512);
	GridPairs pairs;
	// Set before the first box is placed, so that the pairs of the starting layout are counted
	// too.
	bp.set_pair_callback(GridPairs::pair, &pairs);
	bp.set_unpair_callback(GridPairs::unpair, &pairs);

	std::vector<BroadPhase2DSW::ID> ids;
	for (int i = 0; i < BOX_COUNT; i++) {
		ids.push_back(bp.create(reinterpret_cast<CollisionObject2DSW *>(&owner_storage[i]), i));
		bp.move(ids[i], Rect2(boxes.pos[i], boxes.size[i]));
	}

	int64_t steps = 0, pair_sum = 0;
	for (auto _ : state) {
		boxes.step();
		for (int i = 0; i < BOX_COUNT; i++)
			bp.move(ids[i], Rect2(boxes.pos[i], boxes.size[i]));
		// Sampled once all boxes have moved; midway, the count would mix old and new positions.
		pair_sum += pairs.live;
		steps++;
	}
	state.counters["pairs_per_step"] = (double)pair_sum / steps;

	// pairs is declared after bp and so is destroyed before it. Removing the boxes here means any
	// unpair calls this causes still find a live counter.
	for (int i = 0; i < BOX_COUNT; i++)
		bp.remove(ids[i]);
}
BENCHMARK(BM_BroadPhase_HashGrid)->Arg(128)->Arg(64)->Unit(benchmark::kMicrosecond);

/* Space queries through the server */

struct ServerScene {
	RID space, shape, query_shape;
	std::vector<RID> bodies;
	Physics2DDirectSpaceState *dss = nullptr;

	explicit ServerScene(Physics2DServer *ps) {
		space = ps->space_create();
		ps->space_set_active(space, true);
		shape = ps->shape_create(Physics2DServer::SHAPE_RECTANGLE);
		// Half extents: these are 16 x 16 pixel boxes, and the query shape below is 40 x 40. Only
		// the positions of MovingBoxes are used, not its sizes.
		ps->shape_set_data(shape, Vector2(8, 8));
		query_shape = ps->shape_create(Physics2DServer::SHAPE_RECTANGLE);
		ps->shape_set_data(query_shape, Vector2(20, 20));
		MovingBoxes boxes;
		for (int i = 0; i < BOX_COUNT; i++) {
			RID b = ps->body_create(Physics2DServer::BODY_MODE_STATIC);
			ps->body_add_shape(b, shape);
			// The shape is centred on the body, so the corner position is shifted by the half
			// extents. Setting the transform before the space lets the body enter at its final
			// place.
			ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, boxes.pos[i] + Vector2(8, 8)));
			ps->body_set_space(b, space);
			bodies.push_back(b);
		}
		dss = ps->space_get_direct_state(space);
	}
};

// Filled in by main before the benchmarks run; the query benchmarks use scene without a null
// check.
Physics2DServerSW *server = nullptr;
ServerScene *scene = nullptr;

void BM_RayCast_Server(benchmark::State &state) {
	Rng rng;
	int64_t hits = 0, rays = 0;
	for (auto _ : state) {
		Vector2 from(rng.range(0, WORLD), rng.range(0, WORLD));
		Vector2 to = from + Vector2(rng.range(-300, 300), rng.range(-300, 300));
		Physics2DDirectSpaceState::RayResult rr;
		if (scene->dss->intersect_ray(from, to, rr))
			hits++;
		rays++;
	}
	state.counters["rays_per_s"] = benchmark::Counter((double)rays, benchmark::Counter::kIsRate);
	state.counters["hit_fraction"] = (double)hits / rays;
}
BENCHMARK(BM_RayCast_Server);

void BM_ShapeQuery_Server(benchmark::State &state) {
	Rng rng;
	int64_t found = 0, queries = 0;
	// The room for 32 results caps a query's count; the Box2D query stops at the same number.
	Physics2DDirectSpaceState::ShapeResult res[32];
	for (auto _ : state) {
		Matrix32 xf(rng.range(-3.14f, 3.14f), Vector2(rng.range(0, WORLD), rng.range(0, WORLD)));
		found += scene->dss->intersect_shape(scene->query_shape, xf, Vector2(), 0, res, 32);
		queries++;
	}
	state.counters["queries_per_s"] = benchmark::Counter((double)queries, benchmark::Counter::kIsRate);
	state.counters["found_per_query"] = (double)found / queries;
}
BENCHMARK(BM_ShapeQuery_Server);

#ifdef VX_BENCH_BOX2D

/* Box2D */

// The overlapping pairs, kept as Box2D's contact manager keeps its contacts:
// new pairs from the broad phase, found again through per-proxy lists, and
// pruned each step when the fat boxes no longer overlap.
struct B2Pairs {
	// Not owned. bp and proxies must be set before prune(), and partners sized to the box count
	// before the first AddPair().
	b2BroadPhase *bp;
	const std::vector<int32> *proxies; // box index to proxy id
	std::vector<std::vector<int32>> partners;
	std::vector<std::pair<int32, int32>> list;

	bool has(int32 a, int32 b) const {
		const std::vector<int32> &pa = partners[a];
		const std::vector<int32> &pb = partners[b];
		// Either list can answer, as a pair is entered in both, so the shorter is scanned for the
		// other box's index.
		const std::vector<int32> &s = pa.size() < pb.size() ? pa : pb;
		int32 o = pa.size() < pb.size() ? b : a;
		for (int32 x : s) {
			if (x == o)
				return true;
		}
		return false;
	}

	static void erase(std::vector<int32> &v, int32 x) {
		for (size_t i = 0; i < v.size(); i++) {
			if (v[i] == x) {
				// Fills the gap with the last element: constant time, but order is lost. Stopping
				// at the first match is enough because AddPair() admits no duplicates.
				v[i] = v.back();
				v.pop_back();
				return;
			}
		}
	}

	// Called by b2BroadPhase::UpdatePairs, which requires this name. The user data are box indices
	// stored as pointers, not addresses. A moved proxy can report a pair already known, hence the
	// has() test.
	void AddPair(void *proxyUserDataA, void *proxyUserDataB) {
		int32 a = (int32)(intptr_t)proxyUserDataA;
		int32 b = (int32)(intptr_t)proxyUserDataB;
		if (a == b || has(a, b))
			return;
		partners[a].push_back(b);
		partners[b].push_back(a);
		list.push_back({ a, b });
	}

	void prune() {
		for (size_t i = 0; i < list.size();) {
			if (!bp->TestOverlap((*proxies)[list[i].first], (*proxies)[list[i].second])) {
				erase(partners[list[i].first], list[i].second);
				erase(partners[list[i].second], list[i].first);
				// The last pair moves into slot i, so i stays put to test it next. The partner
				// entries must be erased first, while list[i] still names the old pair.
				list[i] = list.back();
				list.pop_back();
			} else {
				i++;
			}
		}
	}
};

b2AABB b2_box(const Vector2 &p, const Vector2 &s) {
	b2AABB r;
	// For example, a 16 pixel box at (320, 0) spans (10, 0) to (10.5, 0.5) metres.
	r.lowerBound.Set(p.x * B2_SCALE, p.y * B2_SCALE);
	r.upperBound.Set((p.x + s.x) * B2_SCALE, (p.y + s.y) * B2_SCALE);
	return r;
}

void BM_BroadPhase_Box2D(benchmark::State &state) {
	MovingBoxes boxes;
	b2BroadPhase bp;
	B2Pairs pairs;
	pairs.bp = &bp;
	pairs.partners.resize(BOX_COUNT);

	std::vector<int32> proxies;
	for (int i = 0; i < BOX_COUNT; i++)
		proxies.push_back(bp.CreateProxy(b2_box(boxes.pos[i], boxes.size[i]), (void *)(intptr_t)i));
	pairs.proxies = &proxies;
	// Collects the starting pairs outside the timed loop, so the first step handles only changes.
	bp.UpdatePairs(&pairs);

	int64_t steps = 0, pair_sum = 0;
	for (auto _ : state) {
		boxes.step();
		// The velocity passed is the displacement step() has just applied, flips included; the
		// tree uses it to stretch the fat box along the motion.
		for (int i = 0; i < BOX_COUNT; i++)
			bp.MoveProxy(proxies[i], b2_box(boxes.pos[i], boxes.size[i]), b2Vec2(boxes.vel[i].x * B2_SCALE, boxes.vel[i].y * B2_SCALE));
		bp.UpdatePairs(&pairs);
		pairs.prune();
		pair_sum += pairs.list.size();
		steps++;
	}
	state.counters["pairs_per_step"] = (double)pair_sum / steps;
}
BENCHMARK(BM_BroadPhase_Box2D)->Unit(benchmark::kMicrosecond);

struct B2Scene {
	// The world is never stepped. Creating a fixture enters it in the tree at once, so queries
	// work without a step.
	b2World world = b2World(b2Vec2(0, 0));
	b2PolygonShape query_box;

	B2Scene() {
		MovingBoxes boxes;
		b2PolygonShape box;
		box.SetAsBox(8 * B2_SCALE, 8 * B2_SCALE);
		for (int i = 0; i < BOX_COUNT; i++) {
			b2BodyDef bd;
			bd.type = b2_staticBody;
			Vector2 c = boxes.pos[i] + Vector2(8, 8);
			bd.position.Set(c.x * B2_SCALE, c.y * B2_SCALE);
			b2Body *body = world.CreateBody(&bd);
			body->CreateFixture(&box, 0);
		}
		query_box.SetAsBox(20 * B2_SCALE, 20 * B2_SCALE);
	}
};

B2Scene *b2scene = nullptr;

struct ClosestRay : public b2RayCastCallback {
	bool hit = false;
	float ReportFixture(b2Fixture *, const b2Vec2 &, const b2Vec2 &, float fraction) override {
		hit = true;
		// Shortens the ray to this hit, so later reports can only be nearer. Returning 1 would
		// keep the full length, and 0 would end the cast at the first fixture found.
		return fraction; // clip to the closest
	}
};

void BM_RayCast_Box2D(benchmark::State &state) {
	Rng rng;
	int64_t hits = 0, rays = 0;
	for (auto _ : state) {
		Vector2 from(rng.range(0, WORLD), rng.range(0, WORLD));
		Vector2 to = from + Vector2(rng.range(-300, 300), rng.range(-300, 300));
		// Made anew for each ray, because hit is never reset.
		ClosestRay cb;
		b2scene->world.RayCast(&cb, b2Vec2(from.x * B2_SCALE, from.y * B2_SCALE), b2Vec2(to.x * B2_SCALE, to.y * B2_SCALE));
		if (cb.hit)
			hits++;
		rays++;
	}
	state.counters["rays_per_s"] = benchmark::Counter((double)rays, benchmark::Counter::kIsRate);
	state.counters["hit_fraction"] = (double)hits / rays;
}
BENCHMARK(BM_RayCast_Box2D);

struct OverlapQuery : public b2QueryCallback {
	const b2Shape *shape;
	b2Transform xf;
	int found = 0;
	bool ReportFixture(b2Fixture *fixture) override {
		if (b2TestOverlap(shape, 0, fixture->GetShape(), 0, xf, fixture->GetBody()->GetTransform()))
			found++;
		// False ends the query, here at the 32nd real overlap; fixtures that fail the exact test
		// do not count.
		return found < 32;
	}
};

void BM_ShapeQuery_Box2D(benchmark::State &state) {
	Rng rng;
	int64_t found = 0, queries = 0;
	for (auto _ : state) {
		float rot = rng.range(-3.14f, 3.14f);
		Vector2 pos(rng.range(0, WORLD), rng.range(0, WORLD));
		OverlapQuery q;
		q.shape = &b2scene->query_box;
		q.xf.Set(b2Vec2(pos.x * B2_SCALE, pos.y * B2_SCALE), rot);
		b2AABB aabb;
		// The box around the rotated shape is only a first filter: at 45 degrees the 1.25 m square
		// needs one about 1.8 m wide, so ReportFixture() tests the shapes themselves.
		b2scene->query_box.ComputeAABB(&aabb, q.xf, 0);
		b2scene->world.QueryAABB(&q, aabb);
		found += q.found;
		queries++;
	}
	state.counters["queries_per_s"] = benchmark::Counter((double)queries, benchmark::Counter::kIsRate);
	state.counters["found_per_query"] = (double)found / queries;
}
BENCHMARK(BM_ShapeQuery_Box2D);

#endif

} // namespace

int main(int argc, char **argv) {
	OS_Linux *os = new OS_Linux;
	os->initialize_core();
	ObjectTypeDB::init();
	register_core_types();
	Globals *globals = memnew(Globals);

	server = memnew(Physics2DServerSW);
	server->init();
	// Both query scenes are built once, ahead of the run, so their setup is not timed and the ray
	// and shape benchmarks share them.
	scene = new ServerScene(server);
#ifdef VX_BENCH_BOX2D
	b2scene = new B2Scene;
#endif

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

#ifdef VX_BENCH_BOX2D
	delete b2scene;
#endif
	// Teardown runs in reverse: the scene holds a state pointer obtained from the server, and the
	// server goes before the globals and core types it was created after.
	delete scene;
	server->finish();
	memdelete(server);
	memdelete(globals);
	unregister_core_types();
	os->finalize_core();
	delete os;
	return 0;
}
