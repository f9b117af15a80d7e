#include <benchmark/benchmark.h>

#include "bench/bench_pair.h"

#include <time.h>

#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "main/main.h"
#include "platform/linux/os_linux.h"
#include "servers/audio_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

// The frame loop of a headless run with an empty main loop, against a floor
// loop that makes the same clock reads and the same empty virtual calls.

static const char *empty_project() {
	return VEXEL_TEST_FIXTURES "/projects/main_loop";
}

struct Engine {
	OS_Linux os;
	bool ok = false;

	Engine() {
		static char arg0[] = "bench_main_loop";
		static char a1[] = "-nowindow";
		static char a2[] = "-quiet";
		static char a3[] = "-path";
		static char project[4096];
		snprintf(project, sizeof(project), "%s", empty_project());
		char *argv[] = { a1, a2, a3, project, nullptr };
		ok = Main::setup(arg0, 4, argv) == OK && Main::start();
		if (ok)
			os.get_main_loop()->init();
	}
	~Engine() {
		if (ok)
			os.get_main_loop()->finish();
		Main::cleanup();
	}
};

static Engine *engine = nullptr;

static void BM_MainLoopIteration(benchmark::State &state) {
	if (!engine || !engine->ok) {
		state.SkipWithError("the engine did not start");
		return;
	}
	Main::reset_frame_timing();
	Main::last_ticks = OS::get_singleton()->get_ticks_usec();
	uint64_t allocs_outside_report = 0;
	uint64_t reports = 0;
	for (auto _ : state) {
		uint64_t before = Memory::get_alloc_count();
		bool quit = Main::iteration();
		benchmark::DoNotOptimize(quit);
		uint64_t made = Memory::get_alloc_count() - before;
		if (Main::frames == 0)
			reports++; // the once-per-second report ran in this frame
		else
			allocs_outside_report += made;
	}
	state.counters["allocs_per_frame_outside_report"] = (double)allocs_outside_report / (double)state.iterations();
	state.counters["reports"] = (double)reports;
}
BENCHMARK(BM_MainLoopIteration)->Iterations(100000)->Unit(benchmark::kNanosecond);

// The floor: what a frame cannot avoid (clock reads and one call into each
// server and the main loop), with nothing else.
struct FloorLoop {
	OS *os = OS::get_singleton();
	MainLoop *ml = os->get_main_loop();
	VisualServer *vs = VisualServer::get_singleton();
	PhysicsServer *ps = PhysicsServer::get_singleton();
	Physics2DServer *ps2d = Physics2DServer::get_singleton();
	AudioServer *as = AudioServer::get_singleton();
	SpatialSoundServer *ss = SpatialSoundServer::get_singleton();
	SpatialSound2DServer *ss2d = SpatialSound2DServer::get_singleton();
	uint64_t last = os->get_ticks_usec();
	float accum = 0;

	void frame() {
		const float slice = 1.0f / 60.0f;
		uint64_t now = os->get_ticks_usec();
		accum += (now - last) / 1000000.0f;
		last = now;
		while (accum > slice) {
			uint64_t b = os->get_ticks_usec();
			ps->sync();
			ps->flush_queries();
			ps2d->sync();
			ps2d->flush_queries();
			benchmark::DoNotOptimize(ml->iteration(slice));
			ps->step(slice);
			ps2d->end_sync();
			ps2d->step(slice);
			accum -= slice;
			benchmark::DoNotOptimize(os->get_ticks_usec() - b);
		}
		uint64_t idle = os->get_ticks_usec();
		benchmark::DoNotOptimize(ml->idle(0));
		ss->update(0);
		ss2d->update(0);
		vs->sync();
		if (os->can_draw())
			vs->draw();
		as->update();
		benchmark::DoNotOptimize(os->get_ticks_usec() - idle);
	}
};

// A frame of the real loop interleaved with the floor; per frame.
static void BM_MainLoopIteration_VsFloorLoop(benchmark::State &state) {
	if (!engine || !engine->ok) {
		state.SkipWithError("the engine did not start");
		return;
	}
	Main::reset_frame_timing();
	Main::last_ticks = OS::get_singleton()->get_ticks_usec();
	FloorLoop floor;
	vx_bench_pair(
			state, 1000, []() { benchmark::DoNotOptimize(Main::iteration()); }, [&]() { floor.frame(); });
}
BENCHMARK(BM_MainLoopIteration_VsFloorLoop)->Iterations(100);

static uint64_t wall_usec() {
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (uint64_t)ts.tv_sec * 1000000ULL + ts.tv_nsec / 1000;
}

int main(int argc, char **argv) {
	// Start-up to the first frame, and the exit, of a no-window run on an
	// empty project (measured once: the start-up is once per process).
	uint64_t t0 = wall_usec();
	engine = new Engine;
	if (engine->ok)
		Main::iteration();
	uint64_t t1 = wall_usec();

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();

	uint64_t t2 = wall_usec();
	delete engine;
	uint64_t t3 = wall_usec();
	printf("start-up to first frame: %.3f ms, exit: %.3f ms\n", (t1 - t0) / 1000.0, (t3 - t2) / 1000.0);
	benchmark::Shutdown();
	return 0;
}
