#include "tests/fonts2d/font_test.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "tests/harness/run_process.h"
#include "tests/harness/x_tools.h"

// tests/fixtures/projects/font_scene shown by the real binary: a VXScript
// node draws a line in DejaVu Sans at 14 pixels and one in DejaVu Serif at
// 22 with two DynamicFonts, white on black. The screenshot must be what
// the FreeType-only reference program renders for each line at the same
// pen position (the lines' rows do not overlap), and the metrics the
// script prints must be the reference's.

namespace {

struct Line {
	const char *font;
	int size, pen_x, pen_y;
	const char *text;
};

const Line lines[] = {
	{ "DejaVuSans.ttf", 14, 8, 30, "Sans at 14: AV To 0123" },
	{ "DejaVuSerif.ttf", 22, 8, 78, "Serif at 22, Wavy" },
};

const int W = 320, H = 100;

} // namespace

TEST(FontScene, TwoDynamicFontsInAScriptMatchTheFreeTypeReference) {
	REQUIRE_CANVAS_X();
	ASSERT_FALSE(find_program("import").empty()) << "ImageMagick's import is missing";
	std::string dir = make_temp_dir("vexel-fontscene");
	std::vector<uint8_t> expected(W * H, 0);
	std::string expected_out;
	for (const Line &l : lines) {
		ASSERT_EQ(access(dejavu(l.font).c_str(), R_OK), 0) << dejavu(l.font) << " is missing (fonts-dejavu-core)";
		std::string pgm = dir + "/" + l.font + ".pgm", report;
		ReferenceMetrics m;
		ASSERT_TRUE(render_reference(dejavu(l.font), l.size, l.pen_x, l.pen_y, W, H, -1, l.text, pgm, &m, &report)) << report;
		GrayImage g;
		ASSERT_TRUE(read_pgm(pgm, &g));
		ASSERT_EQ(g.width, W);
		for (int i = 0; i < W * H; i++)
			expected[i] = std::max(expected[i], g.pixels[i]);
		expected_out += std::string(l.size == 14 ? "sans" : "serif") + " ascent " + std::to_string(m.ascent) + " descent " +
				std::to_string(m.descent) + " width " + std::to_string(m.width) + "\n";
	}

	BackgroundProcess game;
	game.output_path = dir + "/output.txt";
	setenv("XDG_DATA_HOME", dir.c_str(), 1);
	bool started = game.start(VEXEL_BINARY, { "-ad", "Dummy", "-path", std::string(VEXEL_TEST_FIXTURES) + "/projects/font_scene" }, dir);
	unsetenv("XDG_DATA_HOME");
	ASSERT_TRUE(started);
	ASSERT_TRUE(game.wait_output("serif ascent", 30000)) << game.output();
	std::string shot_path = dir + "/shot.png";
	bool captured = false;
	for (int i = 0; i < 250 && !captured; i++) {
		captured = capture_window("Vexel Font Scene", shot_path);
		if (!captured)
			sleep_ms(20);
	}
	ASSERT_TRUE(captured) << game.output();
	// Frames go on: a later picture must match as well.
	sleep_ms(500);
	ASSERT_TRUE(capture_window("Vexel Font Scene", shot_path));
	std::string out = game.output();
	game.kill_now();
	EXPECT_NE(out.find(expected_out), std::string::npos) << out << "expected:\n"
														  << expected_out;
	EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;

	// The shot as a binary PPM (ImageMagick), read here.
	std::string ppm_path = dir + "/shot.ppm";
	int code = -1;
	x_tool("convert", { shot_path, "-depth", "8", ppm_path }, &code);
	ASSERT_EQ(code, 0);
	FILE *f = fopen(ppm_path.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	int w = 0, h = 0, maxv = 0;
	bool header = fscanf(f, "P6 %d %d %d", &w, &h, &maxv) == 3;
	fgetc(f);
	std::vector<uint8_t> r((size_t)W * H * 3);
	bool complete = header && w == W && h == H && maxv == 255 && fread(r.data(), 1, r.size(), f) == r.size();
	fclose(f);
	ASSERT_TRUE(complete) << "a " << w << "x" << h << " shot (" << ppm_path << ")";
	int max_diff = 0, bad = 0, lit = 0;
	for (int i = 0; i < W * H; i++) {
		if (expected[i] > 0)
			lit++;
		for (int k = 0; k < 3; k++) {
			int d = abs((int)r[i * 3 + k] - (int)expected[i]);
			max_diff = std::max(max_diff, d);
			if (d > 4)
				bad++;
		}
	}
	EXPECT_GT(lit, 300) << "the reference drew nothing";
	EXPECT_LE(max_diff, 4) << bad << " channel values differ by more than 4 (images in " << dir << ")";
	if (!::testing::Test::HasFailure())
		remove_tree(dir);
}
