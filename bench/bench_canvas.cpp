// Moving 32x32 textured sprites drawn by the real rendering server and GL
// rasterizer in a 1024x768 window (vsync off): frames per second, draw
// calls per frame, the CPU time of draw() on the calling thread and heap
// allocations per frame. Needs a display (bench/canvas_vs_love.sh runs it
// under Xvfb next to LOVE drawing the same sprites).
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdlib.h>
#include <time.h>

#include "core/globals.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "drivers/register_driver_types.h"
#include "platform/linux/os_linux.h"
#include "servers/visual_server.h"

static double thread_cpu_seconds() {
	timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

class BenchOS : public OS_Linux {
public:
	void set_thread_model(int p_model) { _render_thread_mode = p_model; }
};

struct SpriteWorld {
	BenchOS *os = nullptr;
	Globals *globals = nullptr;
	InputMap *input_map = nullptr;
	MessageQueue *message_queue = nullptr;
	VisualServer *vs = nullptr;
	RID viewport, canvas, texture;
	Vector<RID> items;
	Vector<Vector2> pos, vel;

	explicit SpriteWorld(int p_count) {
		os = new BenchOS;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		register_core_driver_types();
		globals = memnew(Globals);
		input_map = memnew(InputMap);
		message_queue = memnew(MessageQueue);
		const char *model = getenv("VEXEL_BENCH_THREAD_MODEL");
		os->set_thread_model(model ? atoi(model) : 1);
		os->set_use_vsync(false);
		os->initialize(OS::VideoMode(1024, 768, false, false, false), 0, 0);
		os->set_window_title("vexel-bench-canvas");
		vs = VisualServer::get_singleton();
		viewport = vs->viewport_create();
		canvas = vs->canvas_create();
		vs->viewport_attach_canvas(viewport, canvas);
		vs->viewport_set_rect(viewport, VisualServer::ViewportRect(0, 0, 1024, 768));
		vs->viewport_attach_to_screen(viewport, 0);
		Image img(32, 32, false, Image::FORMAT_RGBA);
		for (int y = 0; y < 32; y++)
			for (int x = 0; x < 32; x++)
				img.put_pixel(x, y, Color(x / 31.0, y / 31.0, 0.5, 1));
		texture = vs->texture_create_from_image(img, VisualServer::TEXTURE_FLAG_FILTER);
		srand(1);
		for (int i = 0; i < p_count; i++) {
			RID item = vs->canvas_item_create();
			vs->canvas_item_set_parent(item, canvas);
			vs->canvas_item_add_texture_rect(item, Rect2(0, 0, 32, 32), texture);
			items.push_back(item);
			pos.push_back(Vector2(rand() % 992, rand() % 736));
			vel.push_back(Vector2(rand() % 200 - 100, rand() % 200 - 100) / 60.0);
		}
	}

	void move() {
		Vector2 *p = pos.ptrw();
		Vector2 *v = vel.ptrw();
		for (int i = 0; i < items.size(); i++) {
			p[i] += v[i];
			if (p[i].x < 0 || p[i].x > 992)
				v[i].x = -v[i].x;
			if (p[i].y < 0 || p[i].y > 736)
				v[i].y = -v[i].y;
			vs->canvas_item_set_transform(items[i], Matrix32(0, p[i]));
		}
	}

	// Ten frames to settle, then the measured ones: frames per second, the
	// CPU time of draw() on this thread and heap allocations per frame.
	void run_frames(benchmark::State &state) {
		for (int i = 0; i < 10; i++) {
			move();
			vs->sync();
			vs->draw();
		}
		double draw_cpu = 0;
		uint64_t allocs = 0;
		int frames = 0;
		for (auto _ : state) {
			os->process_events();
			move();
			vs->sync();
			uint64_t a = Memory::get_alloc_count();
			double t = thread_cpu_seconds();
			vs->draw();
			draw_cpu += thread_cpu_seconds() - t;
			allocs += Memory::get_alloc_count() - a;
			frames++;
		}
		state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
		state.counters["draw_cpu_ms"] = draw_cpu * 1000.0 / frames;
		state.counters["allocs_per_frame"] = double(allocs) / frames;
	}

	~SpriteWorld() {
		for (int i = 0; i < items.size(); i++)
			vs->free(items[i]);
		vs->free(texture);
		vs->free(canvas);
		vs->free(viewport);
		os->finalize();
		memdelete(message_queue);
		memdelete(input_map);
		memdelete(globals);
		unregister_core_driver_types();
		unregister_core_types();
		os->finalize_core();
		delete os;
	}
};

static void BM_MovingSprites(benchmark::State &state) {
	SpriteWorld world((int)state.range(0));
	if (!world.os->has_window()) {
		state.SkipWithError("no display");
		return;
	}
	world.run_frames(state);
	state.counters["draw_calls"] = world.vs->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME);
	state.counters["items"] = world.vs->get_render_info(VisualServer::INFO_OBJECTS_IN_FRAME);
}
BENCHMARK(BM_MovingSprites)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same 1,000 moving sprites under N canvas lights of 256x256 pixels
// (adding, spread over the window), each sprite drawn once more per light
// that covers it; with shadows, every light has a 512 shadow buffer and
// 16 square occluders cast into it.
static void BM_LitSprites(benchmark::State &state) {
	SpriteWorld world(1000);
	if (!world.os->has_window()) {
		state.SkipWithError("no display");
		return;
	}
	VisualServer *vs = world.vs;
	int light_count = (int)state.range(0);
	bool shadows = state.range(1) != 0;
	Image img(8, 8, false, Image::FORMAT_RGBA);
	for (int y = 0; y < 8; y++)
		for (int x = 0; x < 8; x++)
			img.put_pixel(x, y, Color(1, 0.9, 0.7, 1 - (fabs(x - 3.5) + fabs(y - 3.5)) / 8.0));
	RID light_tex = vs->texture_create_from_image(img, VisualServer::TEXTURE_FLAG_FILTER);
	Vector<RID> lights, occluders, polygons;
	for (int i = 0; i < light_count; i++) {
		RID l = vs->canvas_light_create();
		vs->canvas_light_attach_to_canvas(l, world.canvas);
		vs->canvas_light_set_texture(l, light_tex);
		vs->canvas_light_set_scale(l, 32);
		vs->canvas_light_set_transform(l, Matrix32(0, Vector2(128 + (i % 4) * 256, 96 + ((i / 4) % 4) * 192)));
		if (shadows) {
			vs->canvas_light_set_shadow_buffer_size(l, 512);
			vs->canvas_light_set_shadow_enabled(l, true);
		}
		lights.push_back(l);
	}
	if (shadows) {
		for (int i = 0; i < 16; i++) {
			RID poly = vs->canvas_occluder_polygon_create();
			DVector<Vector2> pts;
			pts.push_back(Vector2(0, 0));
			pts.push_back(Vector2(24, 0));
			pts.push_back(Vector2(24, 24));
			pts.push_back(Vector2(0, 24));
			vs->canvas_occluder_polygon_set_shape(poly, pts, true);
			RID occ = vs->canvas_light_occluder_create();
			vs->canvas_light_occluder_attach_to_canvas(occ, world.canvas);
			vs->canvas_light_occluder_set_polygon(occ, poly);
			vs->canvas_light_occluder_set_transform(occ, Matrix32(0, Vector2(60 + (i % 4) * 256, 40 + (i / 4) * 192)));
			polygons.push_back(poly);
			occluders.push_back(occ);
		}
	}
	world.run_frames(state);
	state.counters["draw_calls"] = vs->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME);
	for (int i = 0; i < occluders.size(); i++)
		vs->free(occluders[i]);
	for (int i = 0; i < polygons.size(); i++)
		vs->free(polygons[i]);
	for (int i = 0; i < lights.size(); i++)
		vs->free(lights[i]);
	vs->free(light_tex);
}
BENCHMARK(BM_LitSprites)->ArgsProduct({ { 1, 4, 16 }, { 0, 1 } })->ArgNames({ "lights", "shadows" })->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// 1,000 moving sprites on the root, plus N inset viewports in rectangles
// of the window and N render targets of 64x64 copied to the window, each
// with 16 sprites of its own: the cost of drawing the window in order
// (root, then insets and copies on top) as viewports are added.
static void BM_ViewportsOnScreen(benchmark::State &state) {
	SpriteWorld world(1000);
	if (!world.os->has_window()) {
		state.SkipWithError("no display");
		return;
	}
	VisualServer *vs = world.vs;
	int n = (int)state.range(0);
	Vector<RID> made;
	for (int i = 0; i < 2 * n; i++) {
		bool target = i >= n;
		int k = target ? i - n : i;
		RID vp = vs->viewport_create();
		RID canvas = vs->canvas_create();
		vs->viewport_attach_canvas(vp, canvas);
		int x = (k % 8) * 120 + (target ? 56 : 0), y = (k / 8) * 90 + (target ? 20 : 0);
		if (target) {
			vs->viewport_set_rect(vp, VisualServer::ViewportRect(0, 0, 64, 64));
			vs->viewport_set_as_render_target(vp, true);
			vs->viewport_set_render_target_update_mode(vp, VisualServer::RENDER_TARGET_UPDATE_ALWAYS);
			vs->viewport_set_render_target_to_screen_rect(vp, Rect2(x, y, 64, 64));
		} else {
			vs->viewport_set_rect(vp, VisualServer::ViewportRect(x, y, 64, 64));
			vs->viewport_attach_to_screen(vp, 0);
		}
		for (int j = 0; j < 16; j++) {
			RID item = vs->canvas_item_create();
			vs->canvas_item_set_parent(item, canvas);
			vs->canvas_item_add_texture_rect(item, Rect2((j % 4) * 16, (j / 4) * 16, 16, 16), world.texture);
			made.push_back(item);
		}
		made.push_back(canvas);
		made.push_back(vp);
	}
	world.run_frames(state);
	for (int i = 0; i < made.size(); i++)
		vs->free(made[i]);
}
BENCHMARK(BM_ViewportsOnScreen)->Arg(0)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
