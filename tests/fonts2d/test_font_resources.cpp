/*
 * Checks dynamic and bitmap fonts by what they report: glyph and atlas counters, metrics, errors,
 * and what survives saving and loading. Expected metrics come from the FreeType reference tool or
 * from a small bitmap font built in code with known numbers. The tests create their FontEngine
 * before their fonts, so the fonts are released first when the scope ends. One bitmap test opens a
 * window and checks a screenshot, and the default font tests change global settings and clear the
 * shared default at the end.
 */
#include "tests/fonts2d/font_test.h"

#include <stdio.h>
#include <unistd.h>

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/file_access.h"
#include "tests/harness/error_capture.h"
#include "tests/harness/run_process.h"
#include "tests/harness/x_tools.h"

// Font resources through their public interfaces, with the rendering
// server of the no-window mode (atlas textures are made but not drawn).

static std::string temp_file(const std::string &p_dir, const char *p_name) {
	return p_dir + "/" + p_name;
}

// Has to return void, because ASSERT_TRUE returns from the function without a value. An empty
// vector still creates the file, with no bytes in it.
static void write_file(const std::string &p_path, const std::vector<uint8_t> &p_bytes) {
	FILE *f = fopen(p_path.c_str(), "wb");
	ASSERT_TRUE(f);
	if (!p_bytes.empty())
		fwrite(p_bytes.data(), 1, p_bytes.size(), f);
	fclose(f);
}

// A file that cannot be opened gives an empty vector, the same as an empty file. The default p_max
// is the largest size_t, so it reads to the end.
static std::vector<uint8_t> read_file(const std::string &p_path, size_t p_max = (size_t)-1) {
	std::vector<uint8_t> out;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f)
		return out;
	// An int, so that a 0xFF byte is not taken for EOF.
	int c;
	while (out.size() < p_max && (c = fgetc(f)) != EOF)
		out.push_back((uint8_t)c);
	fclose(f);
	return out;
}

// The 8x8 image is thrown away: the tool skips pixels outside it but still advances the pen, so
// the printed metrics do not depend on the image size. If the tool fails, the test is marked as
// failed and zeros are returned.
static ReferenceMetrics reference_metrics(const char *p_font, int p_size, const char *p_text) {
	ReferenceMetrics m;
	std::string dir = make_temp_dir("vexel-fonts2d");
	std::string report;
	EXPECT_TRUE(render_reference(dejavu(p_font), p_size, 0, 0, 8, 8, -1, p_text, dir + "/m.pgm", &m, &report)) << report;
	remove_tree(dir);
	return m;
}

TEST(DynamicFontGlyphs, EachGlyphIsRasterisedOncePerSize) {
	FontEngine fe(64, 64, false);
	Ref<DynamicFont> a = make_dynamic_font(dejavu("DejaVuSans.ttf"), 16);
	a->draw(fe.item, Point2(0, 20), "hello hello");
	EXPECT_EQ(a->get_cached_glyph_count(), 5); // h e l o and the space
	EXPECT_EQ(a->get_rasterization_count(), 5u);
	a->draw(fe.item, Point2(0, 40), "hello");
	// Measuring goes through the same cache: h, o, l and e are there already, so the counter stays
	// at 5.
	a->get_string_size("hole");
	EXPECT_EQ(a->get_rasterization_count(), 5u);

	// another font of the same data and size shares the glyphs
	Ref<DynamicFont> b;
	// Shares a's DynamicFontData object; a second object made from the same path would not test
	// the sharing.
	b.instance();
	b->set_font_data(a->get_font_data());
	b->set_size(16);
	b->draw(fe.item, Point2(0, 20), "oh");
	EXPECT_EQ(b->get_rasterization_count(), 5u);

	// another size has its own
	b->set_size(17);
	b->draw(fe.item, Point2(0, 20), "oh");
	// The counter follows the current size: at 17 just o and h have been made, while a still
	// reports the 5 glyphs of size 16.
	EXPECT_EQ(b->get_rasterization_count(), 2u);
	EXPECT_EQ(a->get_rasterization_count(), 5u);
	EXPECT_EQ(a->get_atlas_page_count(), 1);
}

TEST(DynamicFontGlyphs, AtlasGrowsByPagesAndHoldsTheGlyphs) {
	FontEngine fe(64, 64, false);
	Ref<DynamicFont> f = make_dynamic_font(dejavu("DejaVuSerif.ttf"), 120);
	// 52 different letters at size 120 are too many for two pages, and none repeats, so the glyph
	// count must equal the string length.
	String all = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
	f->draw(fe.item, Point2(0, 100), all);
	EXPECT_EQ(f->get_cached_glyph_count(), all.length());
	ASSERT_GT(f->get_atlas_page_count(), 2);
	for (int p = 0; p < f->get_atlas_page_count(); p++) {
		EXPECT_TRUE(f->get_atlas_page_texture(p).is_valid());
		Image img = f->get_atlas_page_image(p);
		ASSERT_EQ(img.get_format(), Image::FORMAT_GRAYSCALE_ALPHA);
		EXPECT_EQ(fe.vs()->texture_get_width(f->get_atlas_page_texture(p)), img.get_width());
		DVector<uint8_t> d = img.get_data();
		DVector<uint8_t>::Read r = d.read();
		int covered = 0;
		// A pixel is a gray byte followed by an alpha byte. Starting at 1 and stepping by 2 reads
		// the alpha, where the coverage is; a page with too few covered pixels was added but
		// hardly filled.
		for (int i = 1; i < d.size(); i += 2)
			covered += r[i] > 128;
		EXPECT_GT(covered, 1000) << "page " << p;
	}
}

struct MetricCase {
	const char *font;
	int size;
	const char *text;
};

static const MetricCase metric_cases[] = {
	{ "DejaVuSans.ttf", 16, "AV" },
	{ "DejaVuSans.ttf", 48, "AVAT Ty Yo" },
	{ "DejaVuSerif.ttf", 13, "Wave To" },
	{ "DejaVuSansMono.ttf", 20, "mono 1234" },
	{ "DejaVuSerif.ttf", 40, "\xc3\x85ngstr\xc3\xb6m" },
};

static void PrintTo(const MetricCase &p_case, std::ostream *r_os) {
	*r_os << p_case.font << " " << p_case.size << " \"" << p_case.text << "\"";
}

class FontMetrics : public ::testing::TestWithParam<MetricCase> {};

TEST_P(FontMetrics, MatchTheFreeTypeReference) {
	const MetricCase &c = GetParam();
	ReferenceMetrics m = reference_metrics(c.font, c.size, c.text);
	FontEngine fe(64, 64, false);
	Ref<DynamicFont> f = make_dynamic_font(dejavu(c.font), c.size);
	EXPECT_EQ(f->get_ascent(), m.ascent);
	EXPECT_EQ(f->get_descent(), m.descent);
	// Holds as long as no extra spacing is set, which is the case for a new font.
	EXPECT_EQ(f->get_height(), m.ascent + m.descent);
	Size2 s = f->get_string_size(String::utf8(c.text));
	EXPECT_EQ(s.width, m.width);
	EXPECT_EQ(s.height, m.ascent + m.descent);
	// the advances of the characters, kerned, add up to the string's width
	String t = String::utf8(c.text);
	// The last character is passed 0 as its next one, so it gets no kerning. Comparing floats
	// exactly works here because the reference rounds every advance and kerning value to whole
	// pixels.
	float w = 0;
	for (int i = 0; i < t.length(); i++)
		w += f->get_char_size(t[i], i + 1 < t.length() ? t[i + 1] : 0).width;
	EXPECT_EQ(w, m.width);
}

INSTANTIATE_TEST_SUITE_P(DejaVu, FontMetrics, ::testing::ValuesIn(metric_cases));

TEST(DynamicFontKerning, PairsAreKernedLikeTheReference) {
	ReferenceMetrics av = reference_metrics("DejaVuSans.ttf", 40, "AV");
	ReferenceMetrics a = reference_metrics("DejaVuSans.ttf", 40, "A");
	ReferenceMetrics v = reference_metrics("DejaVuSans.ttf", 40, "V");
	FontEngine fe(64, 64, false);
	Ref<DynamicFont> f = make_dynamic_font(dejavu("DejaVuSans.ttf"), 40);
	// What is left of the pair's width after both single advances is the kerning. If A and V were
	// 27 wide each and AV 51, it would be 51 - 27 - 27 = -3.
	EXPECT_EQ(f->get_kerning('A', 'V'), av.width - a.width - v.width);
	// The kerning belongs to the first character of a pair, so A before V is the pair's width less
	// the plain advance of V.
	EXPECT_EQ(f->get_char_size('A', 'V').width, av.width - v.width);
	EXPECT_EQ(f->get_char_size('A').width, a.width);
}

TEST(DynamicFontSpacing, ExtraSpacingChangesTheMetrics) {
	FontEngine fe(64, 64, false);
	Ref<DynamicFont> f = make_dynamic_font(dejavu("DejaVuSans.ttf"), 20);
	// Read before any spacing is set, as the base for the differences below.
	float asc = f->get_ascent(), desc = f->get_descent();
	float w = f->get_string_size("a b c").width;
	f->set_spacing(DynamicFont::SPACING_TOP, 3);
	f->set_spacing(DynamicFont::SPACING_BOTTOM, 5);
	f->set_spacing(DynamicFont::SPACING_CHAR, 2);
	f->set_spacing(DynamicFont::SPACING_SPACE, 7);
	EXPECT_EQ(f->get_ascent(), asc + 3);
	EXPECT_EQ(f->get_descent(), desc + 5);
	EXPECT_EQ(f->get_height(), asc + desc + 8);
	// The character spacing applies to all 5 characters, the last one and the spaces included, and
	// the 2 spaces get the space spacing on top: 10 + 14 = 24 more pixels.
	EXPECT_EQ(f->get_string_size("a b c").width, w + 5 * 2 + 2 * 7);
	// a draw returns the advance that get_char_size gives
	EXPECT_EQ(f->draw_char(fe.item, Point2(), ' ', 'c'), f->get_char_size(' ', 'c').width);
}

TEST(DynamicFontSize, OutOfRangeSizesAndSpacingsAreRefused) {
	FontEngine fe(64, 64, false);
	Ref<DynamicFont> f = make_dynamic_font(dejavu("DejaVuSans.ttf"), 20);
	ErrorCapture errors;
	// Zero, a negative value, the first value above the limit and a huge one. A refused size must
	// keep the old 20 and report exactly one error, which is why the capture is cleared in each
	// round.
	const int bad_sizes[] = { 0, -4, DynamicFont::MAX_SIZE + 1, 1 << 30 };
	for (int s : bad_sizes) {
		errors.clear();
		f->set_size(s);
		EXPECT_EQ(f->get_size(), 20) << s;
		EXPECT_EQ(errors.count(), 1u) << s;
	}
	f->set_spacing(DynamicFont::SPACING_CHAR, 1 << 20);
	EXPECT_EQ(f->get_spacing(DynamicFont::SPACING_CHAR), 0);
	// 9 is not one of the spacing kinds: setting it must be harmless and reading it back gives 0.
	f->set_spacing(9, 1);
	EXPECT_EQ(f->get_spacing(9), 0);
	// the largest size works
	f->set_size(DynamicFont::MAX_SIZE);
	EXPECT_GT(f->get_string_size("W").width, 500);
}

// Damaged and foreign files: a clear error, no font, no crash.
struct BadFileCase {
	const char *name;
	int kind; // 0 garbage, 1 truncated font, 2 empty, 3 missing, 4 a PNG-like header
};

static const BadFileCase bad_file_cases[] = {
	{ "garbage", 0 },
	{ "truncated", 1 },
	{ "empty", 2 },
	{ "missing", 3 },
	{ "header_only", 4 },
};

static void PrintTo(const BadFileCase &p_case, std::ostream *r_os) {
	*r_os << p_case.name;
}

class BadFontFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFontFile, FailsToLoadWithAClearError) {
	const BadFileCase &c = GetParam();
	std::string dir = make_temp_dir("vexel-fonts2d");
	std::string path = temp_file(dir, "bad.ttf");
	std::vector<uint8_t> bytes;
	if (c.kind == 0) {
		// Fixed pseudo-random bytes, the same in every run: 7, 138, then 269 cut to 13, and so on.
		for (int i = 0; i < 5000; i++)
			bytes.push_back((uint8_t)(i * 131 + 7));
	} else if (c.kind == 1) {
		// Begins like a real font but stops after 600 bytes, so the tables its header announces
		// are missing or cut off.
		bytes = read_file(dejavu("DejaVuSans.ttf"), 600);
	} else if (c.kind == 4) {
		bytes = read_file(dejavu("DejaVuSans.ttf"), 12); // the table directory header alone
	}
	// Kind 2 gets here with no bytes and leaves an empty file; kind 3 writes nothing, so the path
	// does not exist.
	if (c.kind != 3)
		write_file(path, bytes);
	{
		FontEngine fe(64, 64, false);
		ErrorCapture errors;
		Error err = OK;
		Ref<Resource> res = ResourceLoader::load(String::utf8(path.c_str()), "", false, &err);
		EXPECT_TRUE(res.is_null());
		EXPECT_NE(err, OK);
		// The message has to name the file, otherwise a user could not tell which font is broken.
		EXPECT_TRUE(errors.has("bad.ttf")) << errors.last();

		// a font made by code from the same file draws nothing and measures 0
		Ref<DynamicFont> f = make_dynamic_font(path, 16);
		// Forgets the loader's errors, so the count below covers just the use of the font. Neither
		// creating it nor setting its size is counted.
		errors.clear();
		f->draw(fe.item, Point2(0, 20), "text");
		EXPECT_EQ(f->get_string_size("text").width, 0);
		EXPECT_EQ(f->get_height(), 0);
		EXPECT_GE(errors.count(), 1u);
	}
	remove_tree(dir);
}

INSTANTIATE_TEST_SUITE_P(Files, BadFontFile, ::testing::ValuesIn(bad_file_cases),
		[](const ::testing::TestParamInfo<BadFileCase> &p_info) { return std::string(p_info.param.name); });

TEST(FontFiles, TtfFilesLoadAsDynamicFontData) {
	FontEngine fe(64, 64, false);
	Ref<DynamicFontData> d = ResourceLoader::load(String::utf8(dejavu("DejaVuSansMono.ttf").c_str()));
	ASSERT_TRUE(d.is_valid());
	EXPECT_EQ(to_std(d->get_type()), "DynamicFontData");
	EXPECT_EQ(to_std(ResourceLoader::get_resource_type(String::utf8(dejavu("DejaVuSansMono.ttf").c_str()))), "DynamicFontData");
	Ref<DynamicFont> f;
	f.instance();
	f->set_font_data(d);
	f->set_size(10);
	// a monospaced font: every character has the same advance
	EXPECT_EQ(f->get_char_size('i').width, f->get_char_size('W').width);
	EXPECT_GT(f->get_char_size('i').width, 0);
}

// --- BitmapFont ------------------------------------------------------------

static Ref<BitmapFont> make_bitmap_font() {
	Ref<BitmapFont> f;
	f.instance();
	f->set_height(12);
	f->set_ascent(9);
	// Columns 0 to 3 are opaque white, 4 to 6 white at half alpha and the rest transparent, so a
	// wrong source region shows up as a different brightness on screen.
	Image page(16, 8, false, Image::FORMAT_RGBA);
	for (int y = 0; y < 8; y++)
		for (int x = 0; x < 16; x++)
			page.put_pixel(x, y, x < 4 ? Color(1, 1, 1, 1) : (x < 7 ? Color(1, 1, 1, 0.5) : Color(0, 0, 0, 0)));
	f->add_page(page);
	// After the region come the offset from the pen and the advance. An offset of -6 in y puts the
	// top of the 6 pixel high glyph 6 rows above the baseline, so it stands on it.
	f->add_char('A', 0, Rect2(0, 0, 4, 6), Vector2(0, -6), 5);
	f->add_char('B', 0, Rect2(4, 0, 3, 6), Vector2(1, -6), 4);
	// Page -1 means no picture: the space has nothing to draw and just moves the pen by 3.
	f->add_char(' ', -1, Rect2(), Vector2(), 3);
	f->add_kerning_pair('A', 'B', -1);
	return f;
}

TEST(BitmapFontTable, MetricsComeFromTheTable) {
	FontEngine fe(64, 64, false);
	Ref<BitmapFont> f = make_bitmap_font();
	EXPECT_EQ(f->get_height(), 12);
	EXPECT_EQ(f->get_ascent(), 9);
	// The descent is not stored but follows from height less ascent, 12 - 9.
	EXPECT_EQ(f->get_descent(), 3);
	EXPECT_EQ(f->get_char_size('A').width, 5);
	// The advance of 5 with the kerning of -1 towards B.
	EXPECT_EQ(f->get_char_size('A', 'B').width, 4);
	EXPECT_EQ(f->get_char_size('Z').width, 0);
	// A kerned to 4, B 4, space 3 and the last A 5, together 16. Only A followed by B has a
	// kerning pair.
	EXPECT_EQ(f->get_string_size("AB A").width, 4 + 4 + 3 + 5);
	EXPECT_EQ(f->get_kerning_pair('A', 'B'), -1);
	// Pairs are ordered, so the reverse one has no entry and counts as 0.
	EXPECT_EQ(f->get_kerning_pair('B', 'A'), 0);
	EXPECT_EQ(f->get_char_count(), 3);
}

TEST(BitmapFontPixels, DrawsTheRegionsOfItsPage) {
	REQUIRE_CANVAS_X();
	ASSERT_FALSE(find_program("import").empty());
	std::string dir = make_temp_dir("vexel-fonts2d");
	std::string shot_path = dir + "/bitmap.png";
	Image shot;
	{
		FontEngine fe(40, 24, true, "vexel-fonts2d-bitmap");
		Ref<BitmapFont> f = make_bitmap_font();
		// The clip width counts from the pen, so nothing is drawn from x = 10 + 12 = 22 on. The
		// full string would end at 10 + 4 + 4 + 5 = 23. Pure green modulate must leave the red
		// channel at 0.
		f->draw(fe.item, Point2(10, 16), "ABA", Color(0, 1, 0), 12);
		for (int i = 0; i < 3; i++)
			fe.engine->frame();
		sleep_ms(150);
		fe.engine->frame();
		ASSERT_TRUE(capture_window("vexel-fonts2d-bitmap", shot_path));
		ASSERT_EQ(shot.load(String::utf8(shot_path.c_str())), OK);
	}
	// A at x 10..13, B (kerned by -1, aligned by +1) at 15..17 half green,
	// the second A from 18, clipped at 22; rows 10..15
	for (int y = 0; y < 24; y++) {
		for (int x = 0; x < 40; x++) {
			int g = 0;
			if (y >= 10 && y < 16) {
				// The pen goes from 10 to 14 (5 - 1), B is drawn one further at 15, and its
				// advance of 4 brings the second A to 18. Column 14 stays black. The baseline 16
				// less 6 gives the top row 10.
				if (x >= 10 && x < 14)
					g = 255;
				else if (x >= 15 && x < 18)
					g = 128;
				else if (x >= 18 && x < 22)
					g = 255;
			}
			Color c = shot.get_pixel(x, y);
			// The tolerance of 3 takes in the rounding of half alpha, 127.5, through the blend and
			// the screenshot.
			EXPECT_NEAR(c.g * 255, g, 3) << x << "," << y;
			EXPECT_NEAR(c.r * 255, 0, 3) << x << "," << y;
		}
	}
	if (!::testing::Test::HasFailure())
		remove_tree(dir);
}

// --- Saving and loading ----------------------------------------------------

struct SaveCase {
	// Without the dot. It is used for the file name, the search in can_save() and the gtest case
	// name.
	const char *ext;
};
static const SaveCase save_cases[] = { { "res" }, { "tres" } };

static void PrintTo(const SaveCase &p_case, std::ostream *r_os) {
	*r_os << p_case.ext;
}

class FontSaveLoad : public ::testing::TestWithParam<SaveCase> {
protected:
	std::string dir;
	void SetUp() override { dir = make_temp_dir("vexel-fonts2d"); }
	// Runs after a failed ASSERT or a skip as well, so the directory does not stay behind.
	void TearDown() override { remove_tree(dir); }
	String path(const char *p_name) const {
		return String::utf8((dir + "/" + p_name + "." + GetParam().ext).c_str());
	}
	// Asks the savers that are registered at this moment, so a FontEngine must exist before the
	// call.
	bool can_save(const Ref<Resource> &p_res) {
		List<String> exts;
		ResourceSaver::get_recognized_extensions(p_res, &exts);
		for (List<String>::Element *E = exts.front(); E; E = E->next())
			if (E->get() == GetParam().ext)
				return true;
		return false;
	}
};

TEST_P(FontSaveLoad, BitmapFontRoundTrips) {
	FontEngine fe(64, 64, false);
	Ref<BitmapFont> f = make_bitmap_font();
	if (!can_save(f))
		GTEST_SKIP() << "no saver for ." << GetParam().ext << " in this build";
	ASSERT_EQ(ResourceSaver::save(path("bitmap"), f), OK);
	Ref<BitmapFont> g = ResourceLoader::load(path("bitmap"), "", true);
	ASSERT_TRUE(g.is_valid());
	EXPECT_EQ(g->get_height(), 12);
	EXPECT_EQ(g->get_ascent(), 9);
	ASSERT_EQ(g->get_page_count(), 1);
	// Compares the page contents of the loaded font with those of the original, which must
	// therefore still be alive.
	EXPECT_TRUE(g->get_page(0) == f->get_page(0));
	ASSERT_EQ(g->get_char_count(), 3);
	BitmapFont::Character b = g->get_char('B');
	EXPECT_EQ(b.page, 0);
	EXPECT_EQ(b.rect, Rect2(4, 0, 3, 6));
	EXPECT_EQ(b.align, Vector2(1, -6));
	EXPECT_EQ(b.advance, 4);
	// The -1 has to come back as a negative number; read as unsigned it would point to a page that
	// does not exist.
	EXPECT_EQ(g->get_char(' ').page, -1);
	EXPECT_EQ(g->get_kerning_pair('A', 'B'), -1);
	EXPECT_EQ(g->get_string_size("AB A").width, f->get_string_size("AB A").width);
}

TEST_P(FontSaveLoad, DynamicFontRoundTripsWithItsDataInsideOrByPath) {
	FontEngine fe(64, 64, false);
	// Round 0 saves a font whose data object was made in code, round 1 one whose data came from
	// the loader. Both must come back with the same font path.
	for (int by_path = 0; by_path < 2; by_path++) {
		Ref<DynamicFont> f;
		f.instance();
		Ref<DynamicFontData> d;
		if (by_path) {
			d = ResourceLoader::load(String::utf8(dejavu("DejaVuSerif.ttf").c_str()));
		} else {
			d.instance();
			d->set_font_path(String::utf8(dejavu("DejaVuSerif.ttf").c_str()));
		}
		ASSERT_TRUE(d.is_valid());
		f->set_font_data(d);
		f->set_size(37);
		// A negative value, to see that the sign survives both formats.
		f->set_spacing(DynamicFont::SPACING_TOP, -2);
		f->set_spacing(DynamicFont::SPACING_BOTTOM, 4);
		f->set_spacing(DynamicFont::SPACING_CHAR, 1);
		f->set_spacing(DynamicFont::SPACING_SPACE, 6);
		// The skip leaves the whole test, not just this round.
		if (!can_save(f))
			GTEST_SKIP() << "no saver for ." << GetParam().ext << " in this build";
		String p = path(by_path ? "dynamic_path" : "dynamic_inside");
		ASSERT_EQ(ResourceSaver::save(p, f), OK);
		Ref<DynamicFont> g = ResourceLoader::load(p, "", true);
		ASSERT_TRUE(g.is_valid()) << by_path;
		EXPECT_EQ(g->get_size(), 37);
		EXPECT_EQ(g->get_spacing(DynamicFont::SPACING_TOP), -2);
		EXPECT_EQ(g->get_spacing(DynamicFont::SPACING_BOTTOM), 4);
		EXPECT_EQ(g->get_spacing(DynamicFont::SPACING_CHAR), 1);
		EXPECT_EQ(g->get_spacing(DynamicFont::SPACING_SPACE), 6);
		ASSERT_TRUE(g->get_font_data().is_valid());
		EXPECT_EQ(to_std(g->get_font_data()->get_font_path()), dejavu("DejaVuSerif.ttf"));
		// Equal widths show that the loaded font can really open its file and applies the saved
		// size and spacing, beyond having the right property values.
		EXPECT_EQ(g->get_string_size("Saved text").width, f->get_string_size("Saved text").width);
		EXPECT_EQ(g->get_height(), f->get_height());
	}
}

INSTANTIATE_TEST_SUITE_P(Formats, FontSaveLoad, ::testing::ValuesIn(save_cases),
		[](const ::testing::TestParamInfo<SaveCase> &p_info) { return std::string(p_info.param.ext); });

// --- The default font --------------------------------------------------------

TEST(DefaultFont, IsDejaVuSansAtTheSettingsSize) {
	FontEngine fe(64, 64, false);
	// Set before the first get_default() call, because later calls return the font that was
	// already made, as the check below shows.
	Globals::get_singleton()->set("gui/default_font_size", 22);
	Ref<Font> f = Font::get_default();
	ASSERT_TRUE(f.is_valid());
	Ref<DynamicFont> d = f;
	ASSERT_TRUE(d.is_valid());
	EXPECT_EQ(d->get_size(), 22);
	EXPECT_EQ(to_std(d->get_font_data()->get_font_path()), dejavu("DejaVuSans.ttf"));
	EXPECT_TRUE(Font::get_default() == f);
	// Drops the shared font, so that the next test makes its own from the settings it finds.
	Font::clear_default();
}

TEST(DefaultFont, AMissingFileGivesAClearError) {
	FontEngine fe(64, 64, false);
	Globals::get_singleton()->set("gui/default_font", "/nonexistent/NoSuchFont.ttf");
	ErrorCapture errors;
	EXPECT_TRUE(Font::get_default().is_null());
	EXPECT_TRUE(errors.has("NoSuchFont.ttf"));
	// The setting is named as well as the file, as that is where the wrong path has to be changed.
	EXPECT_TRUE(errors.has("gui/default_font"));
	Font::clear_default();
}
