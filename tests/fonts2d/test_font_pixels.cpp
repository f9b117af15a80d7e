/*
 * Draws a line of text twice, once with a separate FreeType program into a PGM and once with the
 * engine into a window, and compares the two channel by channel. A case supplies the font, size,
 * string, colour and clip. The reference is made first, because its metrics are checked against
 * the font before the text is drawn. The screenshot is loaded while the engine still runs and
 * compared after it is gone. A failed test leaves its images on disk.
 */
#include "tests/fonts2d/font_test.h"

#include <stdlib.h>
#include <unistd.h>

#include "core/image.h"
#include "tests/harness/run_process.h"
#include "tests/harness/x_tools.h"

// Text drawn through the real rendering server and OpenGL rasterizer in a
// real window (software GL on a private X server), screenshot from the X
// server and compared with what the FreeType-only reference program
// renders from the same font, size, pen position and string.

struct TextCase {
	// Becomes part of the file names, the window title and the gtest case name, so it must be
	// unique and use letters, digits and underscores.
	const char *name;
	const char *font;
	int size;
	const char *text; // UTF-8
	Color modulate;
	// Counted from the pen, not the window edge: 143 with PEN_X 7 cuts at column 150.
	int clip_w; // -1: no clipping
};

static const TextCase text_cases[] = {
	{ "sans16", "DejaVuSans.ttf", 16, "Vexel: AVA To WAVE, 0123!", Color(1, 1, 1), -1 },
	{ "sans31", "DejaVuSans.ttf", 31, "Kerning AV Ty \xc3\xa9t\xc3\xa9", Color(1, 1, 1), -1 },
	{ "serif13", "DejaVuSerif.ttf", 13, "The quick brown fox jumps over", Color(1, 1, 1), -1 },
	{ "serif40", "DejaVuSerif.ttf", 40, "Glyphs \xc3\x85g\xc3\xb8", Color(1, 1, 1), -1 },
	{ "mono20_red", "DejaVuSansMono.ttf", 20, "mono {x = 42;}", Color(1, 0.25, 0), -1 },
	{ "sans24_clipped", "DejaVuSans.ttf", 24, "Clipped in the middle of a glyph", Color(1, 1, 1), 143 },
};

static void PrintTo(const TextCase &p_case, std::ostream *r_os) {
	*r_os << p_case.name;
}

static const int W = 480, H = 72, PEN_X = 7, PEN_Y = 50;

class TextPixels : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextPixels, ScreenshotMatchesTheFreeTypeReference) {
	REQUIRE_CANVAS_X();
	const TextCase &c = GetParam();
	ASSERT_EQ(access(dejavu(c.font).c_str(), R_OK), 0) << dejavu(c.font) << " is missing (fonts-dejavu-core)";
	ASSERT_FALSE(find_program("import").empty()) << "ImageMagick's import is missing";
	std::string dir = make_temp_dir("vexel-fonts2d");
	std::string ref_path = dir + "/" + c.name + "-reference.pgm";
	std::string shot_path = dir + "/" + c.name + ".png";
	std::string report;
	ReferenceMetrics m;
	ASSERT_TRUE(render_reference(dejavu(c.font), c.size, PEN_X, PEN_Y, W, H, c.clip_w, c.text, ref_path, &m, &report)) << report;
	GrayImage ref;
	ASSERT_TRUE(read_pgm(ref_path, &ref));

	std::string title = std::string("vexel-fonts2d-") + c.name;
	// Outlives the engine, which goes at the end of the block below.
	Image shot;
	{
		FontEngine fe(W, H, true, title);
		ASSERT_TRUE(fe.engine->has_window());
		Ref<DynamicFont> font = make_dynamic_font(dejavu(c.font), c.size);
		String text = String::utf8(c.text);
		EXPECT_EQ(font->get_ascent(), m.ascent);
		EXPECT_EQ(font->get_descent(), m.descent);
		if (c.clip_w < 0)
			EXPECT_EQ(font->get_string_size(text).width, m.width);
		fe.engine->frame();
		// Taken on a frame without text, so the later difference is what the line adds.
		int base_calls = fe.vs()->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME);
		font->draw(fe.item, Point2(PEN_X, PEN_Y), text, c.modulate, c.clip_w);
		for (int i = 0; i < 3; i++)
			fe.engine->frame();
		sleep_ms(150);
		fe.engine->frame();
		ASSERT_TRUE(capture_window(title, shot_path));
		// every glyph of the line comes from one atlas page: one draw call
		EXPECT_EQ(font->get_atlas_page_count(), 1);
		EXPECT_EQ(fe.vs()->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME), base_calls + 1);
		// the PNG loader lives with the engine
		ASSERT_EQ(shot.load(String::utf8(shot_path.c_str())), OK) << shot_path;
	}

	ASSERT_EQ(shot.get_width(), W);
	ASSERT_EQ(shot.get_height(), H);
	shot.convert(Image::FORMAT_RGB);
	DVector<uint8_t> data = shot.get_data();
	DVector<uint8_t>::Read r = data.read();
	int max_diff = 0, bad = 0, lit = 0;
	long total = 0;
	float mod[3] = { c.modulate.r, c.modulate.g, c.modulate.b };
	for (int y = 0; y < H; y++) {
		for (int x = 0; x < W; x++) {
			int cov = ref.at(x, y);
			if (cov > 0)
				lit++;
			for (int k = 0; k < 3; k++) {
				// Over black the result is coverage times modulate, rounded: coverage 200 with
				// green 0.25 gives 50.
				int expect = (int)(cov * mod[k] + 0.5f);
				int d = abs((int)r[(y * W + x) * 3 + k] - expect);
				max_diff = MAX(max_diff, d);
				total += d;
				if (d > 4)
					bad++;
			}
		}
	}
	// Two blank images would match perfectly, so the reference must contain some text.
	EXPECT_GT(lit, 100) << "the reference drew nothing";
	EXPECT_LE(max_diff, 4) << bad << " channel values differ by more than 4 (images in " << dir << ")";
	// Limits the mean error too: the 480 * 72 * 3 = 103680 values may be off by less than 51840 in
	// total, which catches small errors spread over the whole image.
	EXPECT_LT(total / (double)(W * H * 3), 0.5);
	if (!::testing::Test::HasFailure() && !getenv("VEXEL_CANVAS_KEEP"))
		remove_tree(dir);
	else
		printf("font images in %s\n", dir.c_str());
}

INSTANTIATE_TEST_SUITE_P(DejaVu, TextPixels, ::testing::ValuesIn(text_cases),
		[](const ::testing::TestParamInfo<TextCase> &p_info) { return std::string(p_info.param.name); });
