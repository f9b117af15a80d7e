// The window, private X server and screenshot tools of the canvas tests.
#include "tests/canvas/canvas_env.cpp"

#include "tests/fonts2d/font_test.h"

#include <stdio.h>

#include "scene/register_scene_types.h"

std::string dejavu(const char *p_file) {
	return std::string("/usr/share/fonts/truetype/dejavu/") + p_file;
}

std::string to_std(const String &p_str) {
	// The CharString has to stay alive until the copy is made, because get_data() points into it.
	// A null pointer becomes an empty string, since std::string cannot be built from null.
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

FontEngine::FontEngine(int p_width, int p_height, bool p_window, const std::string &p_title) :
		width(p_width), height(p_height), title(p_title) {
	engine = new CanvasEngine(p_width, p_height, 0, p_window, p_title);
	// Needs the engine to exist first; the destructor undoes the two in the opposite order.
	register_scene_types();
	VisualServer *v = vs();
	v->set_default_clear_color(Color(0, 0, 0, 1));
	viewport = v->viewport_create();
	canvas = v->canvas_create();
	v->viewport_attach_canvas(viewport, canvas);
	v->viewport_attach_to_screen(viewport, 0);
	v->viewport_set_rect(viewport, VisualServer::ViewportRect(0, 0, p_width, p_height));
	item = v->canvas_item_create();
	v->canvas_item_set_parent(item, canvas);
}

FontEngine::~FontEngine() {
	VisualServer *v = vs();
	v->free(item);
	v->free(canvas);
	v->free(viewport);
	// fonts made by the tests are gone by now; the default font goes here
	unregister_scene_types();
	engine->frame();
	delete engine;
}

Ref<DynamicFont> make_dynamic_font(const std::string &p_path, int p_size) {
	Ref<DynamicFontData> data;
	data.instance();
	data->set_font_path(String::utf8(p_path.c_str()));
	Ref<DynamicFont> font;
	font.instance();
	font->set_font_data(data);
	font->set_size(p_size);
	return font;
}

bool render_reference(const std::string &p_font, int p_size, int p_pen_x, int p_pen_y, int p_width, int p_height, int p_clip_w,
		const std::string &p_text, const std::string &p_pgm, ReferenceMetrics *r_metrics, std::string *r_report) {
	// The order is that of the tool's argv[1] to argv[9]; it refuses to run with any other number
	// of arguments.
	ProcessResult r = run_process(VEXEL_FONT_REFERENCE, { p_font, std::to_string(p_size), std::to_string(p_pen_x), std::to_string(p_pen_y),
																std::to_string(p_width), std::to_string(p_height), std::to_string(p_clip_w), p_text, p_pgm });
	// Filled before the exit code is checked, so a failed run still hands the caller the tool's
	// messages.
	if (r_report)
		*r_report = r.out + r.err;
	if (r.exit_code != 0)
		return false;
	ReferenceMetrics m;
	// Parsed into a local, so the caller's metrics stay untouched unless the three numbers were
	// read.
	if (sscanf(r.out.c_str(), "ascent %d descent %d width %d", &m.ascent, &m.descent, &m.width) != 3)
		return false;
	if (r_metrics)
		*r_metrics = m;
	return true;
}

bool read_pgm(const std::string &p_path, GrayImage *r_image) {
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f)
		return false;
	int w, h, maxv;
	bool ok = fscanf(f, "P5 %d %d %d", &w, &h, &maxv) == 3 && maxv == 255 && w > 0 && h > 0;
	if (ok) {
		// Skips the single newline after 255. A space in the fscanf format would also swallow
		// leading pixels whose value is a whitespace code, such as 10 or 32.
		fgetc(f);
		r_image->width = w;
		r_image->height = h;
		r_image->pixels.resize((size_t)w * h);
		// A short file gives false, but r_image has its new size by then.
		ok = fread(r_image->pixels.data(), 1, r_image->pixels.size(), f) == r_image->pixels.size();
	}
	fclose(f);
	return ok;
}
