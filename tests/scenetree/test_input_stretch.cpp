/*
 * Feeds made-up events and window sizes to a SceneTree and checks which nodes react and how the
 * root viewport is laid out. The input tests build an InputTree, send events through input_event()
 * and compare the global g_log, which the nodes append to in call order. The stretch tests set a
 * fake window size, build a tree, and read back the root's rectangle, size override and black
 * bars. That window size outlives a tree, so each of them sets it before building one and resets
 * it at the end.
 */
#include <gtest/gtest.h>

#include "core/os/keyboard.h"
#include "tests/harness/error_capture.h"
#include "tests/scenetree/scenetree_test.h"

typedef std::vector<std::string> Log;

// a, b and c under the root, each taking input, unhandled input and
// unhandled key input.
struct InputTree : TestTree {
	// Indexed in tree order, so n[2], "c", is the first to be offered an event and n[0], "a", the
	// last.
	TNode *n[3];
	InputTree() {
		const char *names[3] = { "a", "b", "c" };
		for (int i = 0; i < 3; i++) {
			n[i] = make_node(names[i]);
			root->add_child(n[i]);
			n[i]->set_process_input(true);
			n[i]->set_process_unhandled_input(true);
			n[i]->set_process_unhandled_key_input(true);
		}
		// Emptied last, so that a test compares only entries made after construction.
		g_log.clear();
	}
};

TEST(SceneTreeInput, CallbacksRunInReverseTreeOrderUntilHandled) {
	struct Case {
		const char *what;
		int handler; // index of the node that handles, -1 for none
		bool key;
		Log expected;
	};
	// The first event of a fresh tree gets id 2.
	const Case cases[] = {
		{ "key, unhandled", -1, true, { "c:input:2", "b:input:2", "a:input:2", "c:unhandled:2", "b:unhandled:2", "a:unhandled:2", "c:unhandled_key:2", "b:unhandled_key:2", "a:unhandled_key:2" } },
		{ "mouse, unhandled", -1, false, { "c:input:2", "b:input:2", "a:input:2", "c:unhandled:2", "b:unhandled:2", "a:unhandled:2" } },
		{ "handled by the first input", 2, true, { "c:input:2" } },
		{ "handled by a middle input", 1, true, { "c:input:2", "b:input:2" } },
	};
	// A new tree for each case restarts the event ids and drops the handle_input flag of the case
	// before, which is why all rows can expect id 2.
	for (const Case &k : cases) {
		InputTree t;
		if (k.handler >= 0)
			t.n[k.handler]->handle_input = true;
		t.tree->input_event(k.key ? key_event(KEY_A) : mouse_button_event(3, 4));
		EXPECT_EQ(g_log, k.expected) << k.what;
		// Holds for the two unhandled rows as well: the flag reads true once an event has run its
		// full course, so it does not tell whether a node took the event.
		EXPECT_TRUE(t.tree->is_input_handled()) << k.what;
	}
}

TEST(SceneTreeInput, UnhandledInputHandledStopsBeforeKeyCallbacks) {
	InputTree t;
	// Handled in "_unhandled_input" by b: a's is skipped, and so are all
	// the unhandled key callbacks. Only the unhandled stage handles here.
	t.n[1]->handle_input = true;
	// handle_input acts in the input stage too. Left on there, b would end the event at
	// "b:input:2" and the unhandled stage would not be reached.
	t.n[1]->set_process_input(false);
	g_log.clear();
	t.tree->input_event(key_event(KEY_B));
	EXPECT_EQ(g_log, (Log{ "c:input:2", "a:input:2", "c:unhandled:2", "b:unhandled:2" }));
}

TEST(SceneTreeInput, EventsGetIncreasingIds) {
	InputTree t;
	t.n[0]->set_process_input(false);
	t.n[1]->set_process_input(false);
	// c comes first and handles each event, so every event leaves a single entry whose last number
	// is its id: 2, then 3.
	t.n[2]->handle_input = true;
	t.tree->input_event(key_event(KEY_A));
	t.tree->input_event(key_event(KEY_A));
	EXPECT_EQ(g_log, (Log{ "c:input:2", "c:input:3" }));
	EXPECT_EQ(t.tree->get_last_event_id(), 3u);
}

TEST(SceneTreeInput, PausedNodesGetNoInput) {
	InputTree t;
	t.n[1]->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	t.tree->set_pause(true);
	// Pausing logs a notification for the nodes, which must not mix with the input entries.
	g_log.clear();
	t.tree->input_event(mouse_button_event(0, 0));
	EXPECT_EQ(g_log, (Log{ "b:input:2", "b:unhandled:2" }));
}

TEST(SceneTreeInput, DisabledViewportInputAndEditorJoysticksAreIgnored) {
	{
		// The event is a key that all three nodes listen for, so an empty log can only come from
		// the root's disabled input.
		InputTree t;
		t.root->set_disable_input(true);
		t.tree->input_event(key_event(KEY_A));
		EXPECT_TRUE(g_log.empty());
	}
	{
		InputTree t;
		t.tree->set_editor_hint(true);
		InputEvent ev;
			ev.type = InputEvent::JOYSTICK_BUTTON;
		t.tree->input_event(ev);
		EXPECT_TRUE(g_log.empty());
		// A fresh tree stands at id 1 and its first event takes 2. Still reading 1 shows that the
		// joystick event was dropped before it was given an id.
		EXPECT_EQ(t.tree->get_last_event_id(), 1u);
	}
}

TEST(SceneTreeInput, UnhandledPointerEventsAreQueuedForPicking) {
	InputTree t;
	t.tree->input_event(mouse_button_event(1, 1));
	t.tree->input_event(key_event(KEY_A));
	EXPECT_EQ(t.root->get_physics_picking_event_count(), 1);
	// a is last in line, so c and b see this event first. Being handled, it is not queued and the
	// count stays at 1, just as the key event left it.
	t.n[0]->handle_input = true;
	t.tree->input_event(mouse_button_event(1, 1));
	EXPECT_EQ(t.root->get_physics_picking_event_count(), 1);
}

// --- screen stretch -------------------------------------------------------

TEST(SceneTreeStretch, RootRectangleFollowsModeAndAspect) {
	// In bars, entries 0 and 2 are the side bars, 1 and 3 those above and below. override_size is
	// compared only where override_on is true; elsewhere it is a filler.
	struct Case {
		SceneTree::StretchMode mode;
		SceneTree::StretchAspect aspect;
		Size2 base, window;
		Rect2 root_rect;
		bool override_on;
		Size2 override_size;
		int bars[4];
	};
	typedef SceneTree S;
	// With keep, 800x600 in a 1000x600 window scales by min(1000/800, 600/600) = 1 and leaves 200
	// pixels, 100 for each side. In an 800x1000 window 400 are left, 200 above and below.
	// keep_height instead widens the override to 1000, so no bars remain. In viewport mode the
	// root stays at the origin in base size, and the offset of 100 moves to the render target's
	// screen rectangle.
	const Case cases[] = {
		{ S::STRETCH_MODE_DISABLED, S::STRETCH_ASPECT_KEEP, Size2(800, 600), Size2(1000, 600), Rect2(0, 0, 1000, 600), false, Size2(), { 0, 0, 0, 0 } },
		{ S::STRETCH_MODE_2D, S::STRETCH_ASPECT_KEEP, Size2(800, 600), Size2(1000, 600), Rect2(100, 0, 800, 600), true, Size2(800, 600), { 100, 0, 100, 0 } },
		{ S::STRETCH_MODE_2D, S::STRETCH_ASPECT_IGNORE, Size2(800, 600), Size2(1000, 600), Rect2(0, 0, 1000, 600), true, Size2(800, 600), { 0, 0, 0, 0 } },
		{ S::STRETCH_MODE_2D, S::STRETCH_ASPECT_KEEP_HEIGHT, Size2(800, 600), Size2(1000, 600), Rect2(0, 0, 1000, 600), true, Size2(1000, 600), { 0, 0, 0, 0 } },
		{ S::STRETCH_MODE_2D, S::STRETCH_ASPECT_KEEP, Size2(800, 600), Size2(800, 1000), Rect2(0, 200, 800, 600), true, Size2(800, 600), { 0, 200, 0, 200 } },
		{ S::STRETCH_MODE_2D, S::STRETCH_ASPECT_KEEP_WIDTH, Size2(800, 600), Size2(800, 1000), Rect2(0, 0, 800, 1000), true, Size2(800, 1000), { 0, 0, 0, 0 } },
		// keep_width on a wider window keeps the aspect like keep.
		{ S::STRETCH_MODE_2D, S::STRETCH_ASPECT_KEEP_WIDTH, Size2(800, 600), Size2(1000, 600), Rect2(100, 0, 800, 600), true, Size2(800, 600), { 100, 0, 100, 0 } },
		{ S::STRETCH_MODE_VIEWPORT, S::STRETCH_ASPECT_KEEP, Size2(800, 600), Size2(1000, 600), Rect2(0, 0, 800, 600), false, Size2(), { 100, 0, 100, 0 } },
	};
	for (const Case &k : cases) {
		set_test_window_size(k.window);
		TestTree t;
		// No idle step follows before the checks, so this call has to apply the new layout at
		// once.
		t.tree->set_screen_stretch(k.mode, k.aspect, k.base);
		Rect2 r = t.root->get_rect();
		EXPECT_EQ(r.pos, k.root_rect.pos) << k.mode << "/" << k.aspect;
		EXPECT_EQ(r.size, k.root_rect.size) << k.mode << "/" << k.aspect;
		EXPECT_EQ(t.root->is_size_override_enabled(), k.override_on);
		if (k.override_on) {
			EXPECT_EQ(t.root->get_size_override(), k.override_size) << k.mode << "/" << k.aspect;
			EXPECT_TRUE(t.root->is_size_override_stretch_enabled());
		}
		int bars[4];
		t.tree->get_screen_black_bars(bars[0], bars[1], bars[2], bars[3]);
		for (int i = 0; i < 4; i++)
			EXPECT_EQ(bars[i], k.bars[i]) << k.mode << "/" << k.aspect << " bar " << i;
		EXPECT_EQ(t.root->is_set_as_render_target(), k.mode == S::STRETCH_MODE_VIEWPORT);
		// The literals below fit the single viewport row of the table; another such row with
		// different sizes needs its own expected rectangle.
		if (k.mode == S::STRETCH_MODE_VIEWPORT) {
			EXPECT_EQ(t.root->get_render_target_to_screen_rect().pos, Vector2(100, 0));
			EXPECT_EQ(t.root->get_render_target_to_screen_rect().size, Vector2(800, 600));
		}
	}
	set_test_window_size(Size2());
}

TEST(SceneTreeStretch, ZeroSizesKeepTheLastLayout) {
	// Each pair is the base size, then the window size. The last base size shows that one zero
	// component is enough.
	const Size2 sizes[][2] = {
		{ Size2(800, 600), Size2(0, 0) }, // minimised window
		{ Size2(0, 0), Size2(1000, 600) }, // no base size
		{ Size2(800, 0), Size2(1000, 600) },
	};
	for (const auto &s : sizes) {
		set_test_window_size(Size2(1000, 600));
		TestTree t;
		// Sets up the valid layout, 800x600 at x 100, that must survive the zero sizes applied
		// next.
		t.tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, Size2(800, 600));
		set_test_window_size(s[1]);
		t.tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, s[0]);
		// The idle step looks at the window size too, so the old layout has to hold on both paths.
		t.tree->idle(0.1f);
		EXPECT_EQ(t.root->get_rect().pos, Vector2(100, 0));
		EXPECT_EQ(t.root->get_rect().size, Vector2(800, 600));
		EXPECT_EQ(t.root->get_size_override(), Size2(800, 600));
	}
	set_test_window_size(Size2());
}

TEST(SceneTreeStretch, WindowResizeUpdatesTheRootOnTheNextIdle) {
	set_test_window_size(Size2(640, 480));
	TestTree t;
	EXPECT_EQ(t.root->get_rect().size, Vector2(640, 480));
	set_test_window_size(Size2(1024, 768));
	// The tree took 640x480 when it was built and does not notice the new size until a step runs.
	EXPECT_EQ(t.root->get_rect().size, Vector2(640, 480));
	t.tree->idle(0.1f);
	EXPECT_EQ(t.root->get_rect().size, Vector2(1024, 768));
	set_test_window_size(Size2());
}

TEST(SceneTreeStretch, InputPositionsAreMappedToTheStretchedViewport) {
	set_test_window_size(Size2(1600, 600));
	InputTree t;
	// Base 400x300 in a 1600x600 window: the picture is 800x600 at x 400.
	t.tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, Size2(400, 300));
	// The mapping checked below rests on this offset, so the test stops here if the layout is
	// wrong.
	ASSERT_EQ(t.root->get_rect().pos, Vector2(400, 0));
	t.tree->input_event(mouse_button_event(600, 200));
	// (600 - 400) / 2, 200 / 2
	EXPECT_EQ(t.n[0]->last_pos, Vector2(100, 100));
	set_test_window_size(Size2());
}
