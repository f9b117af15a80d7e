/*
 * Writes a complete project into a temporary folder, runs the engine binary on it as a separate
 * process, and judges it by its printed output and, for the small map, by a capture of its window.
 * Both tests share write_project(), which packs a TileMap into the scene that the generated script
 * loads. The script quits by itself only with more than 1000 cells; a small map stays on screen
 * until the test has its picture and ends the process. The folder is removed only if the test had
 * no failure.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include "core/io/resource_saver.h"
#include "scene/resources/packed_scene.h"
#include "tests/harness/run_process.h"
#include "tests/harness/x_environment.h"
#include "tests/harness/x_tools.h"

#include "tests/tilemap/tilemap_test.h"

// The real binary shows a small map on a private X server; the picture is
// compared with what tests/tilemap/tilemap_reference.py computes from the
// same cells. A 100 x 100 map of one texture is drawn in a few draw calls,
// as the rendering server's frame info counts them.

static ::testing::Environment *const tilemap_x_env = ::testing::AddGlobalTestEnvironment(new PrivateXEnvironment);

static std::string reference_tool() {
	return std::string(VEXEL_TEST_SOURCE_DIR) + "/tilemap/tilemap_reference.py";
}

// The "cells " and "draw_calls " lines are what the tests search for, so their wording must stay
// in step. The draw calls are read in the twentieth frame, when the map has already been drawn.
static const char *const main_script =
		"extends Node2D\n"
		"\n"
		"var frames = 0\n"
		"var map\n"
		"\n"
		"func _ready():\n"
		"\tmap = load(\"res://map.scn\").instance()\n"
		"\tadd_child(map)\n"
		"\tprint(\"cells \", map.get_used_cells().size())\n"
		"\tset_process(true)\n"
		"\n"
		"func _process(delta):\n"
		"\tframes += 1\n"
		"\tif frames == 20:\n"
		"\t\tprint(\"draw_calls \", Performance.get_monitor(Performance.RENDER_DRAW_CALLS_IN_FRAME))\n"
		"\t\tif map.get_used_cells().size() > 1000:\n"
		"\t\t\tget_tree().quit()\n";

static const char *const main_scene =
		"[vx_scene load_steps=2 format=1]\n"
		"\n"
		"[ext_resource path=\"res://main.vx\" type=\"Script\" id=1]\n"
		"\n"
		"[node name=\"Main\" type=\"Node2D\"]\n"
		"\n"
		"script/script = ExtResource( 1 )\n";

struct PixelCell {
	int x, y, tile;
	bool fx, fy, tr;
};

// A project showing a map of p_cells, its TileMap at p_origin.
static void write_project(const std::string &p_dir, const std::string &p_title, int p_w, int p_h, const Vector2 &p_origin, int p_cell, const std::vector<PixelCell> &p_cells) {
	TileMap *map = memnew(TileMap);
	map->set_name("Map");
	map->set_tileset(strip_tile_set(4));
	map->set_cell_size(Size2(p_cell, p_cell));
	map->set_position(p_origin);
	for (const PixelCell &c : p_cells)
		map->set_cell(c.x, c.y, c.tile, c.fx, c.fy, c.tr);
	Ref<PackedScene> scene = memnew(PackedScene);
	// A fatal assertion in this helper leaves the helper alone: the failure is recorded, but the
	// calling test goes on.
	ASSERT_EQ(scene->pack(map), OK);
	memdelete(map);
	ASSERT_EQ(ResourceSaver::save(String::utf8((p_dir + "/map.scn").c_str()), scene), OK);
	ASSERT_TRUE(write_file(p_dir + "/main.vx", main_script));
	ASSERT_TRUE(write_file(p_dir + "/main.tscn", main_scene));
	std::string cfg = "[application]\n\nname=\"" + p_title + "\"\nmain_scene=\"res://main.tscn\"\n\n[display]\n\nwidth=" + std::to_string(p_w) + "\nheight=" + std::to_string(p_h) + "\nresizable=false\n\n[render]\n\ndefault_clear_color=Color( 0.2, 0.4, 0.6, 1 )\n";
	ASSERT_TRUE(write_file(p_dir + "/engine.cfg", cfg));
}

static bool capture(unsigned long p_window, const std::string &p_png) {
	char id[32];
	snprintf(id, sizeof(id), "0x%lx", p_window);
	// Starts as a failure, so only an exit code of 0 reported by the tool counts as a capture.
	int code = -1;
	x_tool("import", { "-window", id, p_png }, &code);
	return code == 0;
}

TEST(TileMapPixels, ASmallMapMatchesTheReference) {
	if (!private_x_running())
		GTEST_SKIP() << "Xvfb is not installed: the pixel tests need it";
	ASSERT_EQ(run_process("/usr/bin/python3", { "-c", "import numpy, PIL" }).exit_code, 0) << "python3-numpy and python3-pil are needed";
	std::string dir = make_temp_dir("vexel-tilemap-pixels");
	std::string project = dir + "/game";
	ASSERT_EQ(run_process("/bin/mkdir", { project }).exit_code, 0);
	// Every tile, each flip and the transpose, and gaps; drawn row by row.
	std::vector<PixelCell> cells = {
		{ 0, 0, 0, false, false, false }, { 1, 0, 1, false, false, false }, { 2, 0, 2, false, false, false }, { 3, 0, 3, false, false, false },
		{ 5, 0, 1, true, false, false }, { 6, 0, 1, false, true, false }, { 7, 0, 1, true, true, false },
		{ 0, 1, 2, false, false, true }, { 1, 1, 2, true, false, true }, { 2, 1, 2, false, true, true },
		{ 4, 2, 3, false, false, false }, { 5, 3, 0, false, false, true }, { 7, 4, 3, true, false, false },
		{ -1, 2, 1, false, false, false }, { 8, 5, 2, false, false, false },
	};
	// Cell (-1, 2) starts at x = 8 - 16 = -8, so the window's left edge cuts it in half.
	write_project(project, "TileMap pixels", 160, 120, Vector2(8, 12), 16, cells);
	// The reference draws in the map's order: row by row.
	std::vector<PixelCell> sorted = cells;
	// Sorts by y, then x: (-1, 2) moves ahead of (4, 2) although it is listed later.
	std::stable_sort(sorted.begin(), sorted.end(), [](const PixelCell &a, const PixelCell &b) { return a.y == b.y ? a.x < b.x : a.y < b.y; });
	// Window size, background, map origin and cell size. These must agree with the call above and
	// with the clear colour in write_project(): 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153.
	std::string table = "160 120 51 102 153 8 12 16\n";
	for (const PixelCell &c : sorted)
		table += std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.tile) + " " + std::to_string(c.fx) + " " + std::to_string(c.fy) + " " + std::to_string(c.tr) + "\n";
	ASSERT_TRUE(write_file(dir + "/cells.txt", table));

	BackgroundProcess game;
	game.output_path = dir + "/output.txt";
	// Set only around the start, so the game inherits it and the test program does not keep it.
	setenv("XDG_DATA_HOME", dir.c_str(), 1);
	bool started = game.start(VEXEL_BINARY, { "-ad", "Dummy", "-path", project }, dir);
	unsetenv("XDG_DATA_HOME");
	ASSERT_TRUE(started);
	unsigned long window = 0;
	// Looks for the window up to 500 times with 20 ms between tries, about ten seconds in all, and
	// stops at the first match.
	for (int i = 0; i < 500 && !window; i++) {
		window = find_window_by_title("TileMap pixels");
		if (!window)
			sleep_ms(20);
	}
	ASSERT_NE(window, 0ul) << game.output();
	// This line appears in the twentieth frame, so the picture is not taken from a window that has
	// yet to draw.
	ASSERT_TRUE(game.wait_output("draw_calls ", 20000)) << game.output();
	sleep_ms(300);
	std::string shot = dir + "/shot.png", ref = dir + "/ref.png";
	ASSERT_TRUE(capture(window, shot));
	EXPECT_NE(game.output().find("cells 15"), std::string::npos) << game.output();
	ProcessResult r = run_process("/usr/bin/python3", { reference_tool(), "render", dir + "/cells.txt", ref });
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	r = run_process("/usr/bin/python3", { reference_tool(), "compare", shot, ref });
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err << "\nshot: " << shot << "\n"
							  << game.output();
	// The script does not quit with 15 cells, so the process is ended here, before its folder is
	// removed.
	game.kill_now();
	if (!::testing::Test::HasFailure())
		remove_tree(dir);
}

TEST(TileMapPixels, AHundredByHundredMapOfOneTextureTakesFewDrawCalls) {
	if (!private_x_running())
		GTEST_SKIP() << "Xvfb is not installed: the draw-call count needs a GL window";
	std::string dir = make_temp_dir("vexel-tilemap-calls");
	std::vector<PixelCell> cells;
	for (int y = 0; y < 100; y++)
		for (int x = 0; x < 100; x++)
			cells.push_back({ x, y, (x * 7 + y) % 4, x % 3 == 0, false, y % 5 == 0 });
	// Cells of 2 pixels make the map 200 x 200, so it exactly fills the window and all of its
	// quadrants are visible.
	write_project(dir, "TileMap calls", 200, 200, Vector2(0, 0), 2, cells);
	ProcessOptions o;
	o.env_set = { "XDG_DATA_HOME=" + dir };
	// With 10000 cells the script ends the program itself; the limit of a minute covers a run that
	// hangs.
	o.timeout_ms = 60000;
	ProcessResult r = run_vexel({ "-path", dir }, o);
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_NE(r.out.find("cells 10000"), std::string::npos) << r.out;
	size_t at = r.out.find("draw_calls ");
	ASSERT_NE(at, std::string::npos) << r.out;
	// 11 is the length of "draw_calls ", so the number starts right there; atoi stops at the first
	// character that is not a digit.
	int calls = atoi(r.out.c_str() + at + 11);
	// 49 quadrants of 16 x 16 cells of one texture: the rasterizer joins
	// their rectangles into a handful of draw calls at most; drawn tile by
	// tile with a call each it would take 10000.
	EXPECT_GE(calls, 1);
	EXPECT_LE(calls, 60) << r.out;
	if (!::testing::Test::HasFailure())
		remove_tree(dir);
}
