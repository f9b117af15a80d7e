#ifndef VX_TEST_FONT_TEST_H
#define VX_TEST_FONT_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/resources/dynamic_font.h"
#include "scene/resources/font.h"
#include "tests/canvas/canvas_env.h"

// The DejaVu fonts of Debian's fonts-dejavu-core package.
std::string dejavu(const char *p_file);

// The engine with the scene types, a window (or the no-window mode) and
// one screen viewport of its size with one canvas and one canvas item.
class FontEngine {
public:
	CanvasEngine *engine = nullptr;
	RID viewport, canvas, item;
	int width, height;
	std::string title;

	FontEngine(int p_width, int p_height, bool p_window, const std::string &p_title = "vexel-fonts2d");
	~FontEngine();
	VisualServer *vs() const { return VisualServer::get_singleton(); }
};

Ref<DynamicFont> make_dynamic_font(const std::string &p_path, int p_size);

// A gray image: the FreeType reference tool's output.
struct GrayImage {
	int width = 0, height = 0;
	std::vector<uint8_t> pixels;
	int at(int x, int y) const { return pixels[y * width + x]; }
};

struct ReferenceMetrics {
	int ascent = 0, descent = 0, width = 0;
};

// Runs the reference tool (false with r_report explaining when it failed).
bool render_reference(const std::string &p_font, int p_size, int p_pen_x, int p_pen_y, int p_width, int p_height, int p_clip_w,
		const std::string &p_text, const std::string &p_pgm, ReferenceMetrics *r_metrics, std::string *r_report);
bool read_pgm(const std::string &p_path, GrayImage *r_image);

std::string to_std(const String &p_str);

#endif
