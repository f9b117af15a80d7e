#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "tests/canvas/canvas_env.h"
#include "tests/harness/run_process.h"
#include "tests/harness/x_tools.h"

// What the window shows when several viewports land on it: a full-window
// viewport attached first clears and draws the window, then a viewport in
// a rectangle of the screen and a render target copied to a screen
// rectangle land on top of it, whichever handles they got. The reference
// is filled with numpy from the same rectangles.

struct FilledRect {
	int x, y, w, h;
	Color color;
};

static std::string byte(float p_c) {
	return std::to_string((int)(p_c * 255.0f + 0.5f));
}

// The picture of these rectangles filled in order, into p_png.
static bool reference_of(int p_w, int p_h, const std::vector<FilledRect> &p_rects, const std::string &p_png, std::string *r_report) {
	std::string code = "import numpy as np\nfrom PIL import Image\nimg = np.zeros((" + std::to_string(p_h) + ", " + std::to_string(p_w) + ", 3), dtype=np.uint8)\n";
	for (const FilledRect &r : p_rects) {
		code += "img[" + std::to_string(r.y) + ":" + std::to_string(r.y + r.h) + ", " + std::to_string(r.x) + ":" + std::to_string(r.x + r.w) + "] = (" + byte(r.color.r) + ", " + byte(r.color.g) + ", " + byte(r.color.b) + ")\n";
	}
	code += "Image.fromarray(img).save('" + p_png + "')\n";
	ProcessResult res = run_process("/usr/bin/python3", { "-c", code });
	*r_report = res.out + res.err;
	return res.exit_code == 0;
}

static const Color clear_color(0.2, 0.2, 0.2);
static const Color red(0.8, 0.1, 0.1), green(0.1, 0.8, 0.1), blue(0.1, 0.1, 0.8), yellow(0.8, 0.8, 0.1);

struct Shown {
	RID viewport, canvas, item;
};

static Shown make_viewport(VisualServer *p_vs, const VisualServer::ViewportRect &p_rect, const Rect2 &p_box, const Color &p_color) {
	Shown s;
	s.viewport = p_vs->viewport_create();
	s.canvas = p_vs->canvas_create();
	p_vs->viewport_attach_canvas(s.viewport, s.canvas);
	p_vs->viewport_set_rect(s.viewport, p_rect);
	s.item = p_vs->canvas_item_create();
	p_vs->canvas_item_set_parent(s.item, s.canvas);
	p_vs->canvas_item_add_rect(s.item, p_box, p_color);
	return s;
}

static void free_shown(VisualServer *p_vs, const Shown &p_shown) {
	p_vs->free(p_shown.item);
	p_vs->free(p_shown.canvas);
	p_vs->free(p_shown.viewport);
}

TEST(CanvasViewportOrder, LaterViewportsAndCopiedTargetsLandOnTopOfTheFirstOne) {
	REQUIRE_CANVAS_X();
	ASSERT_TRUE(reference_tool_available()) << "numpy and Pillow for /usr/bin/python3 (python3-numpy, python3-pil)";
	const int W = 64, H = 64;
	std::string dir = make_temp_dir("vexel-viewport-order");
	std::string report;
	std::string ref = dir + "/reference.png";
	ASSERT_TRUE(reference_of(W, H, {
										   { 0, 0, W, H, red }, // the full-window viewport's item
										   { 10, 10, 20, 16, clear_color }, // the inset's own clear
										   { 12, 14, 8, 6, green }, // its item
										   { 36, 36, 24, 20, clear_color }, // the render target's picture
										   { 40, 38, 10, 8, blue },
										   { 2, 40, 12, 12, yellow }, // a target drawn once, copied later
								   },
			ref, &report))
			<< report;

	for (int model = 0; model < 3; model++) {
		std::string title = "vexel-viewport-order-" + std::to_string(model);
		CanvasEngine engine(W, H, model, true, title);
		ASSERT_TRUE(engine.has_window());
		VisualServer *vs = engine.vs();
		vs->set_default_clear_color(clear_color);
		// Made before the full-window one: with the direct server their
		// handles come first.
		Shown inset = make_viewport(vs, VisualServer::ViewportRect(10, 10, 20, 16), Rect2(2, 4, 8, 6), green);
		Shown target = make_viewport(vs, VisualServer::ViewportRect(0, 0, 24, 20), Rect2(4, 2, 10, 8), blue);
		Shown once = make_viewport(vs, VisualServer::ViewportRect(0, 0, 12, 12), Rect2(0, 0, 12, 12), yellow);
		Shown root = make_viewport(vs, VisualServer::ViewportRect(0, 0, W, H), Rect2(0, 0, W, H), red);
		vs->viewport_attach_to_screen(root.viewport, 0);
		vs->viewport_attach_to_screen(inset.viewport, 0);
		vs->viewport_set_as_render_target(target.viewport, true);
		vs->viewport_set_render_target_update_mode(target.viewport, VisualServer::RENDER_TARGET_UPDATE_WHEN_VISIBLE);
		vs->viewport_set_render_target_to_screen_rect(target.viewport, Rect2(36, 36, 24, 20));
		vs->viewport_set_as_render_target(once.viewport, true);
		vs->viewport_set_render_target_update_mode(once.viewport, VisualServer::RENDER_TARGET_UPDATE_ONCE);
		for (int i = 0; i < 3; i++)
			engine.frame();
		// Shown on the screen only after it was drawn.
		vs->viewport_set_render_target_to_screen_rect(once.viewport, Rect2(2, 40, 12, 12));
		for (int i = 0; i < 3; i++)
			engine.frame();
		sleep_ms(150);
		engine.frame();
		EXPECT_EQ(vs->viewport_get_render_target_update_mode(once.viewport), VisualServer::RENDER_TARGET_UPDATE_DISABLED);
		std::string shot = dir + "/shot-model" + std::to_string(model) + ".png";
		ASSERT_TRUE(capture_window(title, shot));
		EXPECT_TRUE(reference_compare(shot, ref, &report)) << "thread model " << model << ": " << report << " (images in " << dir << ")";
		free_shown(vs, once);
		free_shown(vs, target);
		free_shown(vs, inset);
		free_shown(vs, root);
		engine.frame();
	}
	if (!::testing::Test::HasFailure())
		remove_tree(dir);
}
