#include <gtest/gtest.h>

#include <string>

#include "core/image.h"
#include "core/os/memory.h"
#include "main/performance.h"
#include "tests/canvas/canvas_env.h"

// The render monitors of Performance read from the real rendering server
// and GL rasterizer after a frame: what was drawn, in how many draw calls,
// and the video memory of textures and vertex buffers.

TEST(CanvasMonitors, TheRenderMonitorsCountTheLastFrame) {
	REQUIRE_CANVAS_X();
	for (int model = 0; model < 3; model++) {
		SCOPED_TRACE("thread model " + std::to_string(model));
		CanvasEngine engine(160, 120, model, true, "vexel-monitors-" + std::to_string(model));
		ASSERT_TRUE(engine.has_window());
		Performance *perf = memnew(Performance);
		VisualServer *vs = engine.vs();
		RID viewport = vs->viewport_create();
		RID canvas = vs->canvas_create();
		vs->viewport_attach_canvas(viewport, canvas);
		vs->viewport_set_rect(viewport, VisualServer::ViewportRect(0, 0, 160, 120));
		vs->viewport_attach_to_screen(viewport, 0);
		Image img(16, 8, false, Image::FORMAT_RGBA);
		RID tex_a = vs->texture_create_from_image(img, 0);
		RID tex_b = vs->texture_create_from_image(img, 0);

		struct Step {
			int items_a, items_b; // sprites of texture a, then of texture b
			int draw_calls;
		};
		// Consecutive sprites of one texture share a draw call.
		const Step steps[] = { { 5, 0, 1 }, { 3, 2, 2 }, { 1, 0, 1 } };
		for (const Step &s : steps) {
			SCOPED_TRACE(testing::Message() << "frame of " << s.items_a << " sprites of texture a, then " << s.items_b << " of texture b");
			Vector<RID> items;
			for (int i = 0; i < s.items_a + s.items_b; i++) {
				RID item = vs->canvas_item_create();
				vs->canvas_item_set_parent(item, canvas);
				vs->canvas_item_add_texture_rect(item, Rect2(i * 10, 10, 16, 8), i < s.items_a ? tex_a : tex_b);
				items.push_back(item);
			}
			engine.frame();
			int n = s.items_a + s.items_b;
			EXPECT_EQ(perf->get_monitor(Performance::RENDER_OBJECTS_IN_FRAME), n);
			EXPECT_EQ(perf->get_monitor(Performance::RENDER_VERTICES_IN_FRAME), 4 * n);
			EXPECT_EQ(perf->get_monitor(Performance::RENDER_DRAW_CALLS_IN_FRAME), s.draw_calls);
			EXPECT_EQ(perf->get_monitor(Performance::RENDER_TEXTURE_MEM_USED), 2 * 16 * 8 * 4);
			// The last batch sits in the stream buffers: 32-byte vertices and
			// six 32-bit indices per sprite.
			float vertex_mem = perf->get_monitor(Performance::RENDER_VERTEX_MEM_USED);
			EXPECT_GT(vertex_mem, 0);
			EXPECT_EQ(perf->get_monitor(Performance::RENDER_VIDEO_MEM_USED), 2 * 16 * 8 * 4 + vertex_mem);
			for (int i = 0; i < items.size(); i++)
				vs->free(items[i]);
		}
		engine.frame();
		EXPECT_EQ(perf->get_monitor(Performance::RENDER_OBJECTS_IN_FRAME), 0);
		EXPECT_EQ(perf->get_monitor(Performance::RENDER_DRAW_CALLS_IN_FRAME), 0);
		vs->free(tex_a);
		vs->free(tex_b);
		vs->free(canvas);
		vs->free(viewport);
		engine.frame();
		memdelete(perf);
	}
}
