// GUI speed: hit testing a point over 1,000 controls, re-laying out a tree
// of 1,000 controls in containers after the viewport is resized, and the
// heap allocations of one idle frame of an unchanged GUI (reported as a
// counter; zero is the goal).

#include <benchmark/benchmark.h>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "scene/gui/box_container.h"
#include "scene/gui/control.h"
#include "scene/gui/panel.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"

struct Engine {
	OS_Linux os;
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;
	Engine() {
		os.initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		queue = memnew(MessageQueue);
		register_scene_types();
	}
	~Engine() {
		unregister_scene_types();
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		os.finalize_core();
	}
};

static Engine *engine() {
	static Engine e;
	return &e;
}

struct GuiScene {
	SceneTree *tree;
	Viewport *root;
	GuiScene() {
		engine();
		tree = memnew(SceneTree);
		tree->init();
		root = tree->get_root();
		root->set_rect(Rect2(0, 0, 1280, 1024));
		MessageQueue::get_singleton()->flush();
	}
	~GuiScene() {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
	}
};

// 10 columns of 10 panels, each with 9 small children: 1,000 controls plus
// their containers, a grid of rectangles over the whole screen.
static void build_grid(Viewport *p_root) {
	Control *base = memnew(Control);
	base->set_area_as_parent_rect();
	for (int c = 0; c < 10; c++) {
		for (int r = 0; r < 10; r++) {
			Panel *p = memnew(Panel);
			p->set_begin(Point2(c * 128, r * 100));
			p->set_end(Point2(c * 128 + 120, r * 100 + 90));
			for (int k = 0; k < 9; k++) {
				Control *leaf = memnew(Control);
				leaf->set_begin(Point2((k % 3) * 40, (k / 3) * 30));
				leaf->set_end(Point2((k % 3) * 40 + 36, (k / 3) * 30 + 26));
				p->add_child(leaf);
			}
			base->add_child(p);
		}
	}
	p_root->add_child(base);
}

static void BM_HitTest1000Controls(benchmark::State &state) {
	GuiScene s;
	build_grid(s.root);
	MessageQueue::get_singleton()->flush();
	int i = 0;
	for (auto _ : state) {
		// a gap between the first panels: every panel and leaf is tried
		// (back to front) before the base control answers
		Point2 p(122 + (i & 3), 92 + (i & 3));
		benchmark::DoNotOptimize(s.root->gui_find_control(p));
		i++;
	}
}
BENCHMARK(BM_HitTest1000Controls)->Unit(benchmark::kMicrosecond);

// 10 vertical boxes of 99 expanding controls each in a horizontal box that
// fills the viewport; one resize re-lays out all 1,000.
static void BM_Relayout1000ControlsAfterResize(benchmark::State &state) {
	GuiScene s;
	HBoxContainer *row = memnew(HBoxContainer);
	row->set_area_as_parent_rect();
	for (int c = 0; c < 10; c++) {
		VBoxContainer *col = memnew(VBoxContainer);
		col->set_h_size_flags(Control::SIZE_EXPAND_FILL);
		for (int k = 0; k < 99; k++) {
			Control *leaf = memnew(Control);
			leaf->set_v_size_flags(Control::SIZE_EXPAND_FILL);
			leaf->set_custom_minimum_size(Size2(4, 2));
			col->add_child(leaf);
		}
		row->add_child(col);
	}
	s.root->add_child(row);
	MessageQueue::get_singleton()->flush();
	bool big = false;
	for (auto _ : state) {
		big = !big;
		s.root->set_rect(Rect2(0, 0, big ? 1600 : 1280, big ? 1200 : 1024));
		MessageQueue::get_singleton()->flush();
	}
}
BENCHMARK(BM_Relayout1000ControlsAfterResize)->Unit(benchmark::kMillisecond);

static void BM_IdleFrameOfAnUnchangedGui(benchmark::State &state) {
	GuiScene s;
	build_grid(s.root);
	for (int i = 0; i < 3; i++) {
		s.tree->idle(1.0 / 60.0);
		MessageQueue::get_singleton()->flush();
	}
	uint64_t allocs = 0, frames = 0;
	for (auto _ : state) {
		uint64_t before = Memory::get_alloc_count();
		s.tree->idle(1.0 / 60.0);
		MessageQueue::get_singleton()->flush();
		allocs += Memory::get_alloc_count() - before;
		frames++;
	}
	state.counters["allocs_per_frame"] = frames ? (double)allocs / frames : 0;
}
BENCHMARK(BM_IdleFrameOfAnUnchangedGui)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
