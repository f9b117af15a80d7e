#ifndef VX_TEST_CANVAS_ENV_H
#define VX_TEST_CANVAS_ENV_H

#include <map>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "drivers/register_driver_types.h"
#include "platform/linux/os_linux.h"
#include "servers/visual_server.h"

// The real Linux platform with a window on a private X server (or without
// one), the real rendering server of a thread model, and core start-up
// around them; everything goes with the object.
class CanvasOS : public OS_Linux {
public:
	void set_thread_model(int p_model) { _render_thread_mode = p_model; }
};

class CanvasEngine {
	Globals *globals = nullptr;
	InputMap *input_map = nullptr;
	MessageQueue *message_queue = nullptr;

public:
	CanvasOS *os = nullptr;

	// With p_window false: the no-window mode (the renderer draws nothing).
	CanvasEngine(int p_width, int p_height, int p_thread_model, bool p_window, const std::string &p_title = "vexel-canvas");
	~CanvasEngine();
	bool has_window() const { return os && os->has_window(); }
	VisualServer *vs() const { return VisualServer::get_singleton(); }
	// sync() and draw() as the frame loop makes them.
	void frame();
};

// The private X server of this test program ("" when Xvfb is missing).
std::string canvas_display();

#define REQUIRE_CANVAS_X()                                                   \
	do {                                                                     \
		if (canvas_display().empty())                                        \
			GTEST_SKIP() << "Xvfb is not installed: the pixel tests need it"; \
	} while (0)

// Screenshot of the top-level window with this title into a PNG (through
// ImageMagick's import); false when it failed.
bool capture_window(const std::string &p_title, const std::string &p_png);

// The reference tool of tests/canvas (numpy and Pillow): renders a scene
// into a PNG, compares a screenshot with a reference (true: they match;
// r_report gets the tool's line).
// The numpy tool that computes reference images and compares screenshots.
std::string canvas_reference_tool();
bool reference_render(const std::string &p_scene, const std::string &p_png, std::string *r_report);
bool reference_compare(const std::string &p_shot, const std::string &p_ref, std::string *r_report);
bool reference_tool_available();
// Any command of the tool (its arguments after the script).
bool reference_run(const std::vector<std::string> &p_args, std::string *r_report);

// A fixture scene (tests/fixtures/canvas/*.scene) sent to the server: a
// screen viewport of the scene's size with one canvas, and the scene's
// textures, items and commands.
class SceneDriver {
	VisualServer *vs;
	std::map<std::string, RID> textures;
	std::map<std::string, RID> items;
	std::map<std::string, RID> lights;
	std::map<std::string, RID> occluders;
	std::map<std::string, RID> occluder_polygons;
	std::map<std::string, RID> materials;
	std::map<std::string, RID> shaders;
	std::map<std::string, std::pair<std::string, std::string>> shader_code;
	RID viewport, canvas;
	RID rt_viewport, rt_canvas;

public:
	int width = 320, height = 240;
	bool load(const std::string &p_path, std::string *r_error);
	static bool read_size(const std::string &p_path, int *r_width, int *r_height);
	explicit SceneDriver(VisualServer *p_vs) :
			vs(p_vs) {}
	~SceneDriver();
};

std::string canvas_fixture(const std::string &p_name);

#endif
