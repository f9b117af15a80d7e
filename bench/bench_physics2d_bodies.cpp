// 2D physics: whole simulation steps (integration, contacts, solving) on
// four scenes, each beside Box2D 2.4 and Chipmunk 7 built as the same scene
// when they are installed (libbox2d-dev, libchipmunk-dev):
//
//   pyramid20   a 20-row pyramid of boxes (210) on a static floor
//   pyramid40   a 40-row pyramid (820)
//   circles1k   1,000 circles dropped into a static box
//   circles10k  10,000 circles dropped into a static box
//
// Every engine steps at 1/60 s with 8 solver iterations (Box2D: 8 velocity
// and 3 position iterations), sleeping and continuous detection off,
// effective friction 0.6, and
// the scene in metres for the peers, in pixels (x 20) for the server. Each
// engine runs its scene from the start for STEPS steps; the time per step is
// the mean over the same window of steps, and each scene is run ROUNDS
// times per engine in alternation (the median is reported). For pyramids
// the top box's drift (metres, from where it started: across, and down) is
// reported as well, so that a fast step whose stack collapses does not
// count; for circles, the number that left the box.
//
// Run pinned to one core: taskset -c 3 build/bench/bench_physics2d_bodies
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

#ifdef VX_BENCH_BOX2D
#include <box2d/box2d.h>
#endif
#ifdef VX_BENCH_CHIPMUNK
#include <chipmunk/chipmunk.h>
#endif

namespace {

const double DT = 1.0 / 60.0;
const int ITERATIONS = 8;
float PX = 20.0f; // pixels per metre for the server (--px=)
int g_cell = 0; // the hash grid's cell size in pixels (--cell=; 0: the default, 128)
const float GRAVITY = 10.0f; // m/s^2
const float FRICTION = 0.6f; // effective, per pair
const float BOX_HALF = 0.5f;
const float CIRCLE_R = 0.25f;

int g_steps = 300;
int g_window_from = 60; // steps [from, steps) are timed
int g_rounds = 3;
bool g_server_only = false; // for profiling
bool g_phases = false; // the server's time per phase (--phases)
bool g_checksum = false; // a hash of the server's final body transforms (--checksum), to see that a change kept results bit for bit

// A scene description shared by all engines (metres, y up).
struct Body {
	bool circle;
	float x, y;
};

struct SceneDef {
	std::string name;
	std::vector<Body> bodies;
	// Static boxes: centre and half extents.
	struct StaticBox {
		float x, y, hx, hy;
	};
	std::vector<StaticBox> statics;
	int top_index = -1; // the pyramid's top box
	float inner = 0; // the circles' box: inside width
};

SceneDef make_pyramid(int p_rows) {
	SceneDef s;
	s.name = "pyramid" + std::to_string(p_rows);
	s.statics.push_back({ 0, -1, 60, 1 }); // floor, top at y = 0
	const float gap = 0.05f;
	for (int row = 0; row < p_rows; row++) {
		int n = p_rows - row;
		float w = n * (2 * BOX_HALF + gap) - gap;
		float x0 = -w * 0.5f + BOX_HALF;
		float y = BOX_HALF + row * 2 * BOX_HALF;
		for (int i = 0; i < n; i++)
			s.bodies.push_back({ false, x0 + i * (2 * BOX_HALF + gap), y });
	}
	s.top_index = (int)s.bodies.size() - 1;
	return s;
}

SceneDef make_circles(int p_count, int p_per_row) {
	SceneDef s;
	s.name = p_count >= 10000 ? "circles10k" : "circles1k";
	float inner = p_per_row * 2 * CIRCLE_R * 1.25f; // container width
	s.inner = inner;
	float height = (p_count / p_per_row + 2) * 2 * CIRCLE_R * 1.1f + 4;
	s.statics.push_back({ 0, -1, inner * 0.5f + 1, 1 }); // floor
	s.statics.push_back({ -inner * 0.5f - 0.5f, height * 0.5f, 0.5f, height * 0.5f }); // walls
	s.statics.push_back({ inner * 0.5f + 0.5f, height * 0.5f, 0.5f, height * 0.5f });
	uint64_t rng = 88172645463325252ULL;
	for (int i = 0; i < p_count; i++) {
		rng ^= rng << 13;
		rng ^= rng >> 7;
		rng ^= rng << 17;
		float jitter = ((rng >> 40) * (1.0f / 16777216.0f) - 0.5f) * 0.1f;
		int row = i / p_per_row, col = i % p_per_row;
		float x = -inner * 0.5f + CIRCLE_R * 1.25f + col * 2 * CIRCLE_R * 1.25f + jitter;
		float y = 2 + row * 2 * CIRCLE_R * 1.1f;
		s.bodies.push_back({ true, x, y });
	}
	return s;
}

struct Result {
	double ms_per_step = 0;
	double dx = 0, dy = 0; // the top box's drift (metres)
	int escaped = 0; // circles out of their box
};

// One engine's run of a scene: build, step, time the window, tear down.
struct Runner {
	virtual ~Runner() {}
	virtual const char *name() const = 0;
	virtual void build(const SceneDef &p_scene) = 0;
	virtual void step() = 0;
	virtual void position(int p_index, float &r_x, float &r_y) = 0;
	virtual void destroy() = 0;

	Result run(const SceneDef &p_scene) {
		build(p_scene);
		float x0 = 0, y0 = 0;
		if (p_scene.top_index >= 0)
			position(p_scene.top_index, x0, y0);
		double t = 0;
		for (int i = 0; i < g_steps; i++) {
			auto a = std::chrono::steady_clock::now();
			step();
			auto b = std::chrono::steady_clock::now();
			if (i >= g_window_from)
				t += std::chrono::duration<double, std::milli>(b - a).count();
		}
		Result r;
		r.ms_per_step = t / (g_steps - g_window_from);
		if (p_scene.top_index >= 0) {
			float x, y;
			position(p_scene.top_index, x, y);
			r.dx = std::fabs(x - x0);
			r.dy = y0 - y;
		}
		if (p_scene.inner > 0) {
			for (int i = 0; i < (int)p_scene.bodies.size(); i++) {
				float x, y;
				position(i, x, y);
				if (y < 0 || std::fabs(x) > p_scene.inner * 0.5f || !std::isfinite(x) || !std::isfinite(y))
					r.escaped++;
			}
		}
		destroy();
		return r;
	}
};

/* THE SERVER */

struct ServerRunner : Runner {
	typedef Physics2DServer PS;
	Physics2DServerSW *server;
	RID space, box_shape, circle_shape;
	std::vector<RID> shapes;
	std::vector<RID> bodies;
	std::vector<RID> statics;

	explicit ServerRunner(Physics2DServerSW *p_server) :
			server(p_server) {}

	const char *name() const override { return "server"; }

	void build(const SceneDef &p_scene) override {
		space = server->space_create();
		server->space_set_active(space, true);
		server->area_set_param(space, PS::AREA_PARAM_GRAVITY, GRAVITY * PX);
		server->area_set_param(space, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1)); // y down in pixels
		server->area_set_param(space, PS::AREA_PARAM_LINEAR_DAMP, 0.0);
		server->area_set_param(space, PS::AREA_PARAM_ANGULAR_DAMP, 0.0);

		box_shape = server->shape_create(PS::SHAPE_RECTANGLE);
		server->shape_set_data(box_shape, Vector2(BOX_HALF, BOX_HALF) * PX);
		circle_shape = server->shape_create(PS::SHAPE_CIRCLE);
		server->shape_set_data(circle_shape, CIRCLE_R * PX);

		const float f = std::sqrt(FRICTION); // the pair uses the product
		for (const SceneDef::StaticBox &sb : p_scene.statics) {
			RID shape = server->shape_create(PS::SHAPE_RECTANGLE);
			server->shape_set_data(shape, Vector2(sb.hx, sb.hy) * PX);
			shapes.push_back(shape);
			RID b = server->body_create(PS::BODY_MODE_STATIC);
			server->body_add_shape(b, shape);
			server->body_set_param(b, PS::BODY_PARAM_FRICTION, f);
			server->body_set_space(b, space);
			server->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(sb.x, -sb.y) * PX));
			statics.push_back(b);
		}
		for (const Body &bd : p_scene.bodies) {
			RID b = server->body_create(PS::BODY_MODE_RIGID);
			server->body_add_shape(b, bd.circle ? circle_shape : box_shape);
			server->body_set_param(b, PS::BODY_PARAM_FRICTION, f);
			server->body_set_space(b, space);
			server->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(bd.x, -bd.y) * PX));
			bodies.push_back(b);
		}
	}

	uint64_t phase_us[Space2DSW::ELAPSED_TIME_MAX] = {};
	uint64_t step_us = 0;
	int phase_steps = 0;

	void step() override {
		auto a = std::chrono::steady_clock::now();
		server->sync();
		server->flush_queries();
		server->end_sync();
		server->step(DT);
		auto b = std::chrono::steady_clock::now();
		if (g_phases) {
			Space2DSW *sp = server->get_space(space);
			for (int i = 0; i < Space2DSW::ELAPSED_TIME_MAX; i++)
				phase_us[i] += sp->get_elapsed_time(Space2DSW::ElapsedTime(i));
			step_us += std::chrono::duration_cast<std::chrono::microseconds>(b - a).count();
			phase_steps++;
		}
	}

	void position(int p_index, float &r_x, float &r_y) override {
		Matrix32 t = server->body_get_state(bodies[p_index], PS::BODY_STATE_TRANSFORM);
		r_x = t.get_origin().x / PX;
		r_y = -t.get_origin().y / PX;
	}

	void destroy() override {
		if (g_phases && phase_steps) {
			static const char *names[] = { "integrate_forces", "islands", "setup", "solve", "integrate_velocities+sleep" };
			uint64_t sum = 0;
			for (int i = 0; i < Space2DSW::ELAPSED_TIME_MAX; i++) {
				printf("  %-28s %8.3f ms\n", names[i], phase_us[i] / 1000.0 / phase_steps);
				sum += phase_us[i];
			}
			printf("  %-28s %8.3f ms\n", "whole step", step_us / 1000.0 / phase_steps);
			for (int i = 0; i < Space2DSW::ELAPSED_TIME_MAX; i++)
				phase_us[i] = 0;
			step_us = 0;
			phase_steps = 0;
		}
		if (g_checksum) {
			uint64_t h = 1469598103934665603ULL; // FNV-1a over the bits of every transform
			for (RID b : bodies) {
				Matrix32 t = server->body_get_state(b, PS::BODY_STATE_TRANSFORM);
				const unsigned char *p = (const unsigned char *)&t;
				for (size_t k = 0; k < sizeof(t); k++)
					h = (h ^ p[k]) * 1099511628211ULL;
			}
			printf("  checksum %016llx\n", (unsigned long long)h);
		}
		server->space_set_active(space, false);
		for (RID b : bodies)
			server->free(b);
		for (RID b : statics)
			server->free(b);
		for (RID s : shapes)
			server->free(s);
		server->free(box_shape);
		server->free(circle_shape);
		server->free(space);
		bodies.clear();
		statics.clear();
		shapes.clear();
	}
};

#ifdef VX_BENCH_BOX2D
struct Box2DRunner : Runner {
	b2World *world = nullptr;
	std::vector<b2Body *> bodies;

	const char *name() const override { return "Box2D"; }

	void build(const SceneDef &p_scene) override {
		world = new b2World(b2Vec2(0, -GRAVITY));
		world->SetAllowSleeping(false);
		world->SetContinuousPhysics(false); // as the others: no continuous detection
		for (const SceneDef::StaticBox &sb : p_scene.statics) {
			b2BodyDef bd;
			bd.position.Set(sb.x, sb.y);
			b2Body *b = world->CreateBody(&bd);
			b2PolygonShape shape;
			shape.SetAsBox(sb.hx, sb.hy);
			b2FixtureDef fd;
			fd.shape = &shape;
			fd.friction = FRICTION;
			b->CreateFixture(&fd);
		}
		b2PolygonShape box;
		box.SetAsBox(BOX_HALF, BOX_HALF);
		b2CircleShape circle;
		circle.m_radius = CIRCLE_R;
		for (const Body &body : p_scene.bodies) {
			b2BodyDef bd;
			bd.type = b2_dynamicBody;
			bd.position.Set(body.x, body.y);
			b2Body *b = world->CreateBody(&bd);
			b2FixtureDef fd;
			fd.shape = body.circle ? (b2Shape *)&circle : (b2Shape *)&box;
			fd.density = 1.0f;
			fd.friction = FRICTION;
			b->CreateFixture(&fd);
			bodies.push_back(b);
		}
	}

	void step() override { world->Step(DT, ITERATIONS, 3); }

	void position(int p_index, float &r_x, float &r_y) override {
		b2Vec2 p = bodies[p_index]->GetPosition();
		r_x = p.x;
		r_y = p.y;
	}

	void destroy() override {
		delete world;
		world = nullptr;
		bodies.clear();
	}
};
#endif

#ifdef VX_BENCH_CHIPMUNK
struct ChipmunkRunner : Runner {
	cpSpace *space = nullptr;
	std::vector<cpBody *> bodies;
	std::vector<cpShape *> shapes;

	const char *name() const override { return "Chipmunk"; }

	void build(const SceneDef &p_scene) override {
		space = cpSpaceNew();
		cpSpaceSetIterations(space, ITERATIONS);
		cpSpaceSetGravity(space, cpv(0, -GRAVITY));
		const float f = std::sqrt(FRICTION); // the pair uses the product
		cpBody *ground = cpSpaceGetStaticBody(space);
		for (const SceneDef::StaticBox &sb : p_scene.statics) {
			cpBB bb = cpBBNew(sb.x - sb.hx, sb.y - sb.hy, sb.x + sb.hx, sb.y + sb.hy);
			cpShape *s = cpSpaceAddShape(space, cpBoxShapeNew2(ground, bb, 0));
			cpShapeSetFriction(s, f);
			shapes.push_back(s);
		}
		for (const Body &body : p_scene.bodies) {
			cpFloat mass = body.circle ? M_PI * CIRCLE_R * CIRCLE_R : 4 * BOX_HALF * BOX_HALF;
			cpFloat moment = body.circle ? cpMomentForCircle(mass, 0, CIRCLE_R, cpvzero) : cpMomentForBox(mass, 2 * BOX_HALF, 2 * BOX_HALF);
			cpBody *b = cpSpaceAddBody(space, cpBodyNew(mass, moment));
			cpBodySetPosition(b, cpv(body.x, body.y));
			cpShape *s = body.circle ? cpCircleShapeNew(b, CIRCLE_R, cpvzero) : cpBoxShapeNew(b, 2 * BOX_HALF, 2 * BOX_HALF, 0);
			cpSpaceAddShape(space, s);
			cpShapeSetFriction(s, f);
			shapes.push_back(s);
			bodies.push_back(b);
		}
	}

	void step() override { cpSpaceStep(space, DT); }

	void position(int p_index, float &r_x, float &r_y) override {
		cpVect p = cpBodyGetPosition(bodies[p_index]);
		r_x = p.x;
		r_y = p.y;
	}

	void destroy() override {
		for (cpShape *s : shapes) {
			cpSpaceRemoveShape(space, s);
			cpShapeFree(s);
		}
		for (cpBody *b : bodies) {
			cpSpaceRemoveBody(space, b);
			cpBodyFree(b);
		}
		cpSpaceFree(space);
		space = nullptr;
		shapes.clear();
		bodies.clear();
	}
};
#endif

double median(std::vector<double> v) {
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
	std::vector<std::string> only;
	for (int i = 1; i < argc; i++) {
		if (!strncmp(argv[i], "--steps=", 8))
			g_steps = atoi(argv[i] + 8);
		else if (!strncmp(argv[i], "--from=", 7))
			g_window_from = atoi(argv[i] + 7);
		else if (!strncmp(argv[i], "--px=", 5))
			PX = atof(argv[i] + 5);
		else if (!strncmp(argv[i], "--cell=", 7))
			g_cell = atoi(argv[i] + 7);
		else if (!strcmp(argv[i], "--phases"))
			g_phases = true;
		else if (!strcmp(argv[i], "--checksum"))
			g_checksum = true;
		else if (!strcmp(argv[i], "--server-only"))
			g_server_only = true;
		else if (!strncmp(argv[i], "--rounds=", 9))
			g_rounds = atoi(argv[i] + 9);
		else
			only.push_back(argv[i]); // scene names
	}
	if (g_window_from >= g_steps)
		g_window_from = 0;

	OS_Linux *os = new OS_Linux;
	os->initialize_core();
	ObjectTypeDB::init();
	register_core_types();
	Globals *globals = memnew(Globals);
	if (g_cell > 0)
		globals->set("physics_2d/cell_size", g_cell);

	Physics2DServerSW *server = memnew(Physics2DServerSW);
	server->init();

	std::vector<Runner *> runners;
	runners.push_back(new ServerRunner(server));
	if (g_server_only)
		goto runners_done;
#ifdef VX_BENCH_BOX2D
	runners.push_back(new Box2DRunner);
#endif
#ifdef VX_BENCH_CHIPMUNK
	runners.push_back(new ChipmunkRunner);
#endif
runners_done:

	std::vector<SceneDef> scenes = { make_pyramid(20), make_pyramid(40), make_circles(1000, 40), make_circles(10000, 80) };

	printf("steps %d, timed window [%d, %d), %d rounds, dt 1/60, %d iterations, %g px/m, cell %d px\n", g_steps, g_window_from, g_steps, g_rounds, ITERATIONS, PX, g_cell > 0 ? g_cell : 128);
	printf("%-11s %-9s %10s %12s  %s\n", "scene", "engine", "ms/step", "ratio", "check");
	for (const SceneDef &scene : scenes) {
		if (!only.empty() && std::find(only.begin(), only.end(), scene.name) == only.end())
			continue;
		std::vector<std::vector<double>> times(runners.size());
		std::vector<Result> last(runners.size());
		for (int r = 0; r < g_rounds; r++) {
			for (size_t k = 0; k < runners.size(); k++) {
				// Alternate who goes first from round to round.
				size_t idx = (k + r) % runners.size();
				Result res = runners[idx]->run(scene);
				times[idx].push_back(res.ms_per_step);
				last[idx] = res;
			}
		}
		double base = runners.size() > 1 ? median(times[1]) : 0;
		for (size_t k = 0; k < runners.size(); k++) {
			double m = median(times[k]);
			char ratio[32] = "-";
			if (k == 0 && base > 0)
				snprintf(ratio, sizeof(ratio), "%.2fx B2D", m / base);
			else if (k == 2 && base > 0)
				snprintf(ratio, sizeof(ratio), "%.2fx B2D", m / base);
			char d[64] = "";
			if (scene.top_index >= 0)
				snprintf(d, sizeof(d), "top box: %.3f m across, %.3f m down", last[k].dx, last[k].dy);
			else
				snprintf(d, sizeof(d), "%d circles out of the box", last[k].escaped);
			printf("%-11s %-9s %10.3f %12s  %s\n", scene.name.c_str(), runners[k]->name(), m, ratio, d);
		}
		fflush(stdout);
	}

	for (Runner *r : runners)
		delete r;
	server->finish();
	memdelete(server);
	memdelete(globals);
	unregister_core_types();
	os->finalize_core();
	delete os;
	return 0;
}
