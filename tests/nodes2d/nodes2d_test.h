#ifndef VX_TESTS_NODES2D_TEST_H
#define VX_TESTS_NODES2D_TEST_H

#include <map>
#include <string>
#include <vector>

#include "scene/2d/node_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/visual/visual_server_raster.h"

std::string to_std(const String &p_str);

// One recorded drawing command of a canvas item.
struct DrawCall {
	std::string kind; // "rect", "texture_rect", "texture_region", "line", "circle", "polygon"
	Rect2 rect;
	Rect2 src;
	RID texture;
	Color color;
};

// The real rendering server over the dummy rasterizer, remembering the
// commands each canvas item holds (cleared with the item).
class RecordingServer : public VisualServerRaster {
public:
	std::map<RID, std::vector<DrawCall> > calls;
	std::map<RID, int> clears;

	void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) override;
	void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose) override;
	void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) override;
	void canvas_item_add_line(RID p_item, const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width, bool p_antialiased) override;
	void canvas_item_add_circle(RID p_item, const Point2 &p_pos, float p_radius, const Color &p_color) override;
	void canvas_item_clear(RID p_item) override;

	RecordingServer();
};

RecordingServer *recording_server();

// A scene tree with its root viewport at p_size, torn down with the object.
struct TestTree {
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;
	explicit TestTree(const Size2 &p_size = Size2(320, 240));
	~TestTree();
	// One idle frame of p_step seconds and the message-queue flush after it.
	void frame(float p_step = 1.0f / 60.0f);
};

void flush_queue();

// A node that draws one rectangle of colour (1, 0.5, 0.25) and counts its draws.
class Scribble : public Node2D {
	OBJ_TYPE(Scribble, Node2D);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_DRAW) {
			draws++;
			draw_rect(Rect2(1, 2, 3, 4), Color(1, 0.5, 0.25, 1));
		}
	}

public:
	int draws = 0;
};

// Matrices and rectangles compared within a small tolerance.
bool near(const Matrix32 &a, const Matrix32 &b, float p_eps = 1e-3f);
bool near(const Rect2 &a, const Rect2 &b, float p_eps = 1e-3f);
bool near(const Vector2 &a, const Vector2 &b, float p_eps = 1e-3f);

#endif
