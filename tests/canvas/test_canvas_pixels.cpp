/*
 * Turns each scene name into a test that computes one reference picture, then opens a new window
 * per thread model, draws the scene and compares a screenshot with that reference. Afterwards the
 * screenshots of models 1 and 2 are checked against the one of model 0. The steps hand images to
 * each other as files in one temporary directory, so they rely on a common naming scheme. A
 * separate test draws items with broken shaders and looks for the compile errors captured during
 * the frame.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "tests/canvas/canvas_env.h"
#include "tests/harness/run_process.h"
#include "tests/harness/x_tools.h"

// Fixture scenes drawn by the real rendering server and OpenGL rasterizer
// in a real window (software GL on a private X server), screenshot from the
// X server and compared with images that the numpy tool computes from the
// same scene text; every thread model must give the very same pixels.

struct PixelCase {
	const char *scene;
};

// Both the capture loop and the later model-to-model check build their file names here, so the two
// agree on where a screenshot lies: scene "order" with model 2 gives "order-model2.png" in the
// directory.
static std::string shot_path(const std::string &p_dir, const std::string &p_scene, int p_model) {
	return p_dir + "/" + p_scene + "-model" + std::to_string(p_model) + ".png";
}

// Draws the scene in a window with the thread model and screenshots it.
static void draw_and_capture(const std::string &p_scene, int p_model, const std::string &p_png) {
	std::string path = canvas_fixture(p_scene + ".scene");
	int w = 0, h = 0;
	// The size has to be known before the engine exists, because the window is created with it.
	ASSERT_TRUE(SceneDriver::read_size(path, &w, &h)) << path;
	// The screenshot finds its window by this title, so scene and model are both part of it.
	std::string title = "vexel-canvas-" + p_scene + "-" + std::to_string(p_model);
	CanvasEngine engine(w, h, p_model, true, title);
	ASSERT_TRUE(engine.has_window());
	{
		// The inner block destroys the scene driver while the engine it draws through is still
		// alive; the frame after the block then runs without the scene.
		SceneDriver scene(engine.vs());
		std::string error;
		ASSERT_TRUE(scene.load(path, &error)) << error;
		for (int i = 0; i < 3; i++)
			engine.frame();
		sleep_ms(150);
		engine.frame();
		ASSERT_TRUE(capture_window(title, p_png));
	}
	engine.frame();
}

static void check_scene(const std::string &scene) {
	ASSERT_TRUE(reference_tool_available()) << "numpy and Pillow for /usr/bin/python3 (python3-numpy, python3-pil)";
	ASSERT_FALSE(find_program("import").empty()) << "ImageMagick's import is missing";
	std::string dir = make_temp_dir("vexel-canvas");
	std::string ref = dir + "/" + scene + "-reference.png";
	std::string report;
	ASSERT_TRUE(reference_render(canvas_fixture(scene + ".scene"), ref, &report)) << report;

	for (int model = 0; model < 3; model++) {
		std::string shot = shot_path(dir, scene, model);
		draw_and_capture(scene, model, shot);
		// A failed ASSERT inside draw_and_capture leaves only that function. Without this check
		// the loop would go on to compare a screenshot that may not exist.
		if (::testing::Test::HasFatalFailure())
			return;
		EXPECT_TRUE(reference_compare(shot, ref, &report)) << "thread model " << model << ": " << report << " (images in " << dir << ")";
	}
	// Comparing 0 with 1 and 0 with 2 is enough: if both pairs are identical, 1 and 2 are
	// identical too.
	for (int model = 1; model < 3; model++) {
		ProcessResult r = run_process("/usr/bin/python3", { canvas_reference_tool(), "identical", shot_path(dir, scene, 0), shot_path(dir, scene, model) });
		EXPECT_EQ(r.exit_code, 0) << "thread model " << model << " differs from model 0: " << r.out;
	}
	// VEXEL_CANVAS_KEEP=1 keeps the screenshots to look at.
	if (!::testing::Test::HasFailure() && !getenv("VEXEL_CANVAS_KEEP"))
		remove_tree(dir);
	else
		printf("canvas images in %s\n", dir.c_str());
}


// The name is used twice: pasted into the test name and turned into a string for the file, so
// "commands" needs a fixture called commands.scene.
#define CANVAS_SCENE_TEST(m_name)                                  \
	TEST(CanvasPixels, m_name##MatchesTheReferenceInEveryThreadModel) { \
		REQUIRE_CANVAS_X();                                        \
		check_scene(#m_name);                                      \
	}

CANVAS_SCENE_TEST(commands)
CANVAS_SCENE_TEST(order)
CANVAS_SCENE_TEST(clip_blend)
CANVAS_SCENE_TEST(textures)
CANVAS_SCENE_TEST(borrowed)
CANVAS_SCENE_TEST(lights_modes)
CANVAS_SCENE_TEST(lights_masks)
CANVAS_SCENE_TEST(lights_materials)
CANVAS_SCENE_TEST(lights_shadows)
CANVAS_SCENE_TEST(lights_custom)

#include "tests/harness/error_capture.h"

// A custom shader that fails to compile is reported with the snippet and
// the line of the mistake in it (uniform lines count, as written).
TEST(CanvasShaders, CompileErrorsNameTheSnippetAndItsLine) {
	REQUIRE_CANVAS_X();
	struct Case {
		const char *fragment;
		const char *light;
		const char *expected;
	};
	const Case cases[] = {
		{ "color = nothing_here;", "", "fragment code, line 1:" },
		{ "uniform float a;\ncolor.r *= a;\n\ncolor = vec4(1.0) +;", "", "fragment code, line 4:" },
		{ "color.r = 1.0;", "uniform vec4 tint;\nlight *= tint;\nlight = wrong_name;", "light code, line 3:" },
	};
	CanvasEngine engine(64, 64, 0, true, "vexel-canvas-shader-errors");
	ASSERT_TRUE(engine.has_window());
	VisualServer *vs = engine.vs();
	RID viewport = vs->viewport_create();
	RID canvas = vs->canvas_create();
	vs->viewport_attach_canvas(viewport, canvas);
	vs->viewport_set_rect(viewport, VisualServer::ViewportRect(0, 0, 64, 64));
	vs->viewport_attach_to_screen(viewport, 0);
	Image img(4, 4, false, Image::FORMAT_RGBA);
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 4; x++)
			img.put_pixel(x, y, Color(1, 1, 1, 1));
	RID tex = vs->texture_create_from_image(img, 0);
	RID light = vs->canvas_light_create();
	vs->canvas_light_attach_to_canvas(light, canvas);
	vs->canvas_light_set_texture(light, tex);
	// The 4-pixel texture scaled by 16 spans 64 units; centred on (32, 32) it covers the whole
	// viewport, so the light reaches the item.
	vs->canvas_light_set_scale(light, 16);
	vs->canvas_light_set_transform(light, Matrix32(0, Vector2(32, 32)));
	for (const Case &c : cases) {
		RID shader = vs->canvas_item_shader_create();
		vs->canvas_item_shader_set_code(shader, String::utf8(c.fragment), String::utf8(c.light));
		RID material = vs->canvas_item_material_create();
		vs->canvas_item_material_set_shader(material, shader);
		RID item = vs->canvas_item_create();
		vs->canvas_item_set_parent(item, canvas);
		vs->canvas_item_add_rect(item, Rect2(8, 8, 48, 48), Color(0.5, 0.5, 0.5, 1));
		vs->canvas_item_set_material(item, material);
		// Capturing starts after the shader code was set, so the test expects the error while the
		// frame is drawn, not from the call that sets the code.
		ErrorCapture errors;
		engine.frame();
		EXPECT_TRUE(errors.has(c.expected)) << c.fragment << " / " << c.light << ": " << errors.last();
		// Freed within the loop so that the next case draws only its own item and shader.
		vs->free(item);
		vs->free(material);
		vs->free(shader);
	}
	vs->free(light);
	vs->free(tex);
	vs->free(canvas);
	vs->free(viewport);
	engine.frame();
}
