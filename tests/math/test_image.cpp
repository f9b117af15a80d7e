/*
 * Exercises Image through its public calls, checking byte sizes, creation, pixel access, format
 * conversion, resizing, region copies and in-place edits. Most tests build a tiny image, write a
 * few pixels with put_pixel(), run one operation and read the result back with get_pixel().
 * Expected colours are often written as n / 255.0f because a channel passes through a byte.
 * Failure paths construct an ErrorCapture before the failing call and compare last() with the full
 * message, so rewording a checked condition inside Image breaks these tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/image.h"
#include "core/ustring.h"
#include "tests/harness/error_capture.h"

TEST(Image, DataSizes) {
	struct Case {
		const char *name;
		int w, h;
		Image::Format format;
		int mipmaps;
		// Counts the whole buffer in bytes, with 0 standing for a request that is refused.
		int size;
	};
	// The mipmaps column excludes the base level, so 4x4 RGB with 2 adds the 2x2 and 1x1 levels:
	// 48 + 12 + 3. Indexed formats append a full 256-entry palette of 3 or 4 bytes each, however
	// few pixels there are. YUV 4:2:2 rounds the width up to a pair, so 3x2 takes 4 * 2 * 2 = 16.
	// BC1 stores 8 bytes per 4x4 block, so 6x6 needs four blocks. The 4x4 PVRTC4 image is charged
	// as 8x8 at 4 bits per pixel, giving 32.
	const Case cases[] = {
		{ "rgba", 4, 4, Image::FORMAT_RGBA, 0, 64 },
		{ "rgb with mipmaps", 4, 4, Image::FORMAT_RGB, 2, 48 + 12 + 3 },
		{ "grayscale odd", 3, 5, Image::FORMAT_GRAYSCALE, 0, 15 },
		{ "grayscale alpha chain", 4, 2, Image::FORMAT_GRAYSCALE_ALPHA, 2, 16 + 4 + 2 },
		{ "indexed with palette", 2, 2, Image::FORMAT_INDEXED, 0, 4 + 768 },
		{ "indexed alpha palette", 2, 2, Image::FORMAT_INDEXED_ALPHA, 0, 4 + 1024 },
		{ "yuv422 pairs", 3, 2, Image::FORMAT_YUV_422, 0, 16 },
		{ "yuv444", 2, 2, Image::FORMAT_YUV_444, 0, 12 },
		{ "bc1", 8, 8, Image::FORMAT_BC1, 0, 32 },
		{ "bc1 partial blocks", 6, 6, Image::FORMAT_BC1, 0, 32 },
		{ "bc1 tiny", 1, 1, Image::FORMAT_BC1, 0, 8 },
		{ "bc3", 8, 4, Image::FORMAT_BC3, 0, 32 },
		{ "bc1 chain", 8, 8, Image::FORMAT_BC1, 3, 32 + 8 + 8 + 8 },
		{ "pvrtc2", 16, 16, Image::FORMAT_PVRTC2, 0, 64 },
		{ "pvrtc4 minimum", 4, 4, Image::FORMAT_PVRTC4, 0, 32 },
		{ "etc", 4, 4, Image::FORMAT_ETC, 0, 8 },
		{ "too many mipmaps", 4, 4, Image::FORMAT_RGBA, 3, 0 },
		{ "zero width", 0, 4, Image::FORMAT_RGBA, 0, 0 },
		{ "too large", 20000, 4, Image::FORMAT_RGBA, 0, 0 },
		{ "custom has no computable size", 4, 4, Image::FORMAT_CUSTOM, 0, 0 },
	};
	for (const Case &c : cases)
		EXPECT_EQ(Image::get_image_data_size(c.w, c.h, c.format, c.mipmaps), c.size) << c.name;
	// 8x2 halves to 4x1, 2x1 and 1x1, as a side that reaches 1 stays there; a 1x1 image has
	// nothing left to halve.
	EXPECT_EQ(Image::get_image_required_mipmaps(8, 2, Image::FORMAT_RGBA), 3);
	EXPECT_EQ(Image::get_image_required_mipmaps(1, 1, Image::FORMAT_RGBA), 0);
}

TEST(Image, CreateValidatesData) {
	DVector<uint8_t> d;
	// Exactly 2 * 2 * 3 bytes, which suits RGB; the same buffer is then offered as RGBA to provoke
	// the size check.
	d.resize(12);
	Image ok(2, 2, 0, Image::FORMAT_RGB, d);
	EXPECT_FALSE(ok.empty());
	EXPECT_EQ(ok.get_width(), 2);
	EXPECT_EQ(ok.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(ok.get_data().size(), 12);

	ErrorCapture ec;
	Image bad(2, 2, 0, Image::FORMAT_RGBA, d); // needs 16 bytes
	EXPECT_TRUE(bad.empty());
	EXPECT_EQ(bad.get_width(), 0);
	EXPECT_EQ(ec.last(), "Condition ' p_data.size() != size ' is true.");

	Image huge;
	// The pixel count alone passes the range of a 32-bit int, so the refusal must come from the
	// size calculation returning 0 and not from a wrapped product.
	huge.create(100000, 100000, 0, Image::FORMAT_RGBA);
	EXPECT_TRUE(huge.empty());
	EXPECT_EQ(ec.last(), "Condition ' size <= 0 ' is true.");

	Image blank(3, 3, true, Image::FORMAT_RGBA);
	// 3x3 halves with rounding down straight to 1x1, hence a single extra level.
	EXPECT_EQ(blank.get_mipmaps(), 1);
	EXPECT_EQ(blank.get_pixel(2, 2), Color(0, 0, 0, 0));
	EXPECT_TRUE(Image().empty());
}

TEST(Image, PixelsRoundTripPerFormat) {
	struct Case {
		Image::Format format;
		Color put;
		Color get;
	};
	const Color c(1, 0.5f, 0.25f, 0.75f);
	// The sum and the division by 3 are in integers: 448 / 3 gives 149, and only then is it scaled
	// by 255.0f. The added 1 rounds the average to the nearest whole number.
	const float g = (255 + 128 + 64 + 1) / 3 / 255.0f; // grey of the colour's bytes
	const Case cases[] = {
		{ Image::FORMAT_RGBA, c, Color(1, 128 / 255.0f, 64 / 255.0f, 191 / 255.0f) },
		{ Image::FORMAT_RGB, c, Color(1, 128 / 255.0f, 64 / 255.0f, 1) },
		{ Image::FORMAT_GRAYSCALE, c, Color(g, g, g, 1) },
		{ Image::FORMAT_GRAYSCALE_ALPHA, c, Color(g, g, g, 191 / 255.0f) },
		{ Image::FORMAT_INTENSITY, c, Color(1, 1, 1, 191 / 255.0f) },
	};
	for (const Case &cs : cases) {
		// The write goes to the last pixel of a non-square image, so a wrong row stride or pixel
		// size would land elsewhere.
		Image img(3, 2, false, cs.format);
		img.put_pixel(2, 1, cs.put);
		EXPECT_EQ(img.get_pixel(2, 1), cs.get) << Image::get_format_name(cs.format).utf8().get_data();
		// Intensity keeps only alpha and reads colour as white, so even an untouched pixel has r =
		// 1.
		EXPECT_EQ(img.get_pixel(0, 0).r, cs.format == Image::FORMAT_INTENSITY ? 1.0f : 0.0f);
	}

	Image yuv(2, 1, false, Image::FORMAT_YUV_444);
	yuv.put_pixel(0, 0, Color(0.2f, 0.6f, 0.4f));
	Color back = yuv.get_pixel(0, 0);
	// YUV goes through rounded bytes in both directions, so the match is approximate; 0.02 is
	// about five byte steps.
	EXPECT_NEAR(back.r, 0.2f, 0.02f);
	EXPECT_NEAR(back.g, 0.6f, 0.02f);
	EXPECT_NEAR(back.b, 0.4f, 0.02f);

	Image small(2, 2, true, Image::FORMAT_RGBA);
	// The last argument picks the mipmap level. Level 1 of a 2x2 image is its 1x1 level, and
	// writing there must leave the base level alone.
	small.put_pixel(0, 0, Color(1, 0, 0, 1), 1);
	EXPECT_EQ(small.get_pixel(0, 0, 1), Color(1, 0, 0, 1));
	EXPECT_EQ(small.get_pixel(0, 0, 0), Color(0, 0, 0, 0));

	ErrorCapture ec;
	EXPECT_EQ(small.get_pixel(2, 0), Color());
	EXPECT_EQ(ec.last(), "Index p_x out of size (w).");
	// Level 2 does not exist here, since 2x2 has one level below the base.
	EXPECT_EQ(small.get_pixel(0, 0, 2), Color());
	Image bc(4, 4, false, Image::FORMAT_BC1);
	// Block-compressed data has no separately addressable pixels, so the read reports an error and
	// returns the default colour.
	EXPECT_EQ(bc.get_pixel(0, 0), Color());
	EXPECT_EQ(ec.last(), "Condition ' !_is_plain(format) ' is true. returned: ERR_UNAVAILABLE");
}

TEST(Image, Conversions) {
	Image img(2, 2, false, Image::FORMAT_RGBA);
	img.put_pixel(0, 0, Color(1, 0, 0, 1));
	img.put_pixel(1, 0, Color(0, 1, 0, 0.5f));
	img.put_pixel(0, 1, Color(0, 0, 1, 1));
	img.put_pixel(1, 1, Color(1, 1, 1, 1));

	Image rgb = img.converted(Image::FORMAT_RGB);
	EXPECT_EQ(rgb.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(rgb.get_data().size(), 12);
	// The source alpha of 0.5 is lost in RGB, which reads back as opaque.
	EXPECT_EQ(rgb.get_pixel(1, 0), Color(0, 1, 0, 1));
	EXPECT_EQ(rgb.converted(Image::FORMAT_RGBA).get_pixel(0, 1), Color(0, 0, 1, 1));

	Image gray = img.converted(Image::FORMAT_GRAYSCALE);
	EXPECT_EQ(gray.get_pixel(1, 1), Color(1, 1, 1, 1));
	// Pure red averages to (255 + 0 + 0 + 1) / 3 = 85.
	EXPECT_EQ(gray.get_pixel(0, 0), Color(85 / 255.0f, 85 / 255.0f, 85 / 255.0f, 1));

	// at most 256 colours convert exactly to a palette and back
	Image indexed = img.converted(Image::FORMAT_INDEXED_ALPHA);
	// ASSERT stops the test here, because a refused conversion keeps the old format and the
	// palette checks below would then mean nothing.
	ASSERT_EQ(indexed.get_format(), Image::FORMAT_INDEXED_ALPHA);
	EXPECT_EQ(indexed.get_data().size(), 4 + 1024);
	for (int y = 0; y < 2; y++) {
		for (int x = 0; x < 2; x++)
			EXPECT_EQ(indexed.get_pixel(x, y), img.get_pixel(x, y)) << x << "," << y;
	}
	EXPECT_EQ(indexed.converted(Image::FORMAT_RGBA), img);

	// Builds 512 different colours, twice what a palette holds: three bits of i go to each
	// channel, so i = 9 gives red 1/7, green 1/7 and blue 0.
	Image many(32, 16, false, Image::FORMAT_RGB);
	for (int i = 0; i < 512; i++)
		many.put_pixel(i % 32, i / 32, Color((i & 7) / 7.0f, ((i >> 3) & 7) / 7.0f, (i >> 6) / 7.0f));
	ErrorCapture ec;
	Image refused = many.converted(Image::FORMAT_INDEXED);
	EXPECT_EQ(ec.last(), "Condition ' pal_count == 256 ' is true.");
	EXPECT_EQ(refused, many); // left unchanged

	Image yuv = img.converted(Image::FORMAT_YUV_422);
	// Two bytes per pixel: each horizontal pair stores two luma values and one shared pair of
	// chroma values.
	EXPECT_EQ(yuv.get_data().size(), 8);
	// This white pixel shares its chroma with the blue one to its left, so its exact colour is
	// lost. The bounds accept a channel sum from 1.5 to 3.
	Color w = yuv.get_pixel(1, 1);
	EXPECT_NEAR(w.r + w.g + w.b, 3.0f * 0.75f, 0.75f); // a shared-chroma pair keeps its brightness

	Image bc(4, 4, false, Image::FORMAT_BC1);
	bc.convert(Image::FORMAT_RGBA);
	EXPECT_EQ(bc.get_format(), Image::FORMAT_BC1);
	EXPECT_EQ(ec.last(), "Condition ' !_is_plain(format) ' is true.");
}

TEST(Image, ResizeMipmapsAndRegions) {
	Image img(2, 2, false, Image::FORMAT_RGB);
	img.put_pixel(0, 0, Color(1, 0, 0));
	img.put_pixel(1, 0, Color(0, 1, 0));
	img.put_pixel(0, 1, Color(0, 0, 1));
	img.put_pixel(1, 1, Color(1, 1, 1));

	// Nearest sampling turns each source pixel into a 2x2 block, so (2, 1) falls in the block of
	// source pixel (1, 0).
	Image big = img.resized(4, 4, Image::INTERPOLATE_NEAREST);
	EXPECT_EQ(big.get_width(), 4);
	EXPECT_EQ(big.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(big.get_pixel(1, 1), Color(1, 0, 0));
	EXPECT_EQ(big.get_pixel(2, 1), Color(0, 1, 0));
	EXPECT_EQ(big.get_pixel(3, 3), Color(1, 1, 1));

	Image smooth = img.resized(4, 4, Image::INTERPOLATE_BILINEAR);
	EXPECT_EQ(smooth.get_pixel(0, 0), Color(1, 0, 0)); // corners keep their colour
	Color between = smooth.get_pixel(1, 0);
	// Loose bounds leave the sampling position open: a green weight of 1/4 or of 1/3 would pass.
	EXPECT_GT(between.r, 0.5f);
	EXPECT_GT(between.g, 0.1f);
	Image cubic = img.resized(3, 3, Image::INTERPOLATE_CUBIC);
	EXPECT_EQ(cubic.get_width(), 3);

	Image mm = img.resized(8, 4, Image::INTERPOLATE_NEAREST);
	EXPECT_EQ(mm.generate_mipmaps(), OK);
	// 8x4 halves to 4x2, 2x1 and 1x1.
	EXPECT_EQ(mm.get_mipmaps(), 3);
	EXPECT_EQ(mm.get_data().size(), Image::get_image_data_size(8, 4, Image::FORMAT_RGB, 3));
	Color avg = mm.get_pixel(0, 0, 3); // the 1x1 level averages everything
	// Each channel is full in two of the four source colours, its own primary and white, which
	// makes the average one half.
	EXPECT_NEAR(avg.r, 0.5f, 0.01f);
	EXPECT_NEAR(avg.g, 0.5f, 0.01f);
	EXPECT_NEAR(avg.b, 0.5f, 0.01f);
	mm.clear_mipmaps();
	EXPECT_EQ(mm.get_data().size(), 8 * 4 * 3);

	Image part = big.get_rect(Rect2(2, 0, 5, 2)); // clipped to the image
	EXPECT_EQ(part.get_width(), 2);
	EXPECT_EQ(part.get_height(), 2);
	EXPECT_EQ(part.get_pixel(0, 0), Color(0, 1, 0));

	Image canvas(4, 4, false, Image::FORMAT_RGBA);
	EXPECT_EQ(canvas.get_used_rect(), Rect2());
	Image dot(1, 1, false, Image::FORMAT_RGBA);
	dot.put_pixel(0, 0, Color(1, 1, 0, 1));
	canvas.blit_rect(dot, Rect2(0, 0, 1, 1), Point2(2, 1));
	canvas.blit_rect(dot, Rect2(0, 0, 1, 1), Point2(3, 3));
	canvas.blit_rect(dot, Rect2(0, 0, 1, 1), Point2(9, 9)); // outside: nothing
	EXPECT_EQ(canvas.get_pixel(2, 1), Color(1, 1, 0, 1));
	// The opaque pixels at (2, 1) and (3, 3) are both included, so the size is 3 - 2 + 1 by 3 - 1
	// + 1.
	EXPECT_EQ(canvas.get_used_rect(), Rect2(2, 1, 2, 3));

	Image brush(1, 1, false, Image::FORMAT_INTENSITY);
	brush.put_pixel(0, 0, Color(1, 1, 1, 1));
	// The single brush pixel is fully opaque, so the source colour arrives unmixed.
	Image painted = canvas.brushed(dot, brush, Point2(0, 0));
	EXPECT_EQ(painted.get_pixel(0, 0), Color(1, 1, 0, 1));
	EXPECT_EQ(canvas.get_pixel(0, 0), Color(0, 0, 0, 0)); // the original is a separate value
}

TEST(Image, HooksAreReportedWhenMissing) {
	Image img(2, 2, false, Image::FORMAT_RGBA);
	ErrorCapture ec;
	EXPECT_EQ(img.save_png("user://x.png"), ERR_UNAVAILABLE);
	EXPECT_EQ(img.compress(Image::COMPRESS_BC), ERR_UNAVAILABLE);
	EXPECT_EQ(img.load("res://x.png"), ERR_UNAVAILABLE);
	// Each refused call must report exactly one error besides returning its code.
	EXPECT_EQ(ec.count(), 3u);
	EXPECT_EQ(img.get_format(), Image::FORMAT_RGBA);
}

TEST(Image, InPlaceEdits) {
	// a 3x2 RGBA image with one coloured pixel at (0, 0)
	struct Case {
		const char *name;
		// A plain function pointer is enough because the lambdas capture nothing; adding a capture
		// would stop them converting.
		void (*op)(Image &);
		int x, y; // where the coloured pixel ends up
		int w, h;
	};
	const Case cases[] = {
		{ "flip_x", [](Image &i) { i.flip_x(); }, 2, 0, 3, 2 },
		{ "flip_y", [](Image &i) { i.flip_y(); }, 0, 1, 3, 2 },
		{ "resize_to_po2", [](Image &i) { i.resize_to_po2(); }, 0, 0, 4, 2 },
		{ "shrink_x2", [](Image &i) { i.shrink_x2(); }, 0, 0, 1, 1 },
	};
	for (const Case &c : cases) {
		Image img(3, 2, false, Image::FORMAT_RGBA);
		img.put_pixel(0, 0, Color(1, 0, 0, 1));
		c.op(img);
		EXPECT_EQ(img.get_width(), c.w) << c.name;
		EXPECT_EQ(img.get_height(), c.h) << c.name;
		// Only a trace of red is required, since shrinking mixes the pixel with blank neighbours.
		EXPECT_GT(img.get_pixel(c.x, c.y).r, 0.0f) << c.name;
		EXPECT_EQ(img.get_format(), Image::FORMAT_RGBA) << c.name;
	}

	// with mipmaps, shrinking drops the top level
	Image mm(4, 4, false, Image::FORMAT_GRAYSCALE);
	mm.generate_mipmaps();
	// Written to level 1 alone while the base stays blank, so finding it after the shrink proves
	// that the stored level was promoted and not recomputed. It has to follow generate_mipmaps(),
	// which creates that level.
	mm.put_pixel(1, 1, Color(1, 1, 1), 1);
	mm.shrink_x2();
	EXPECT_EQ(mm.get_width(), 2);
	EXPECT_EQ(mm.get_mipmaps(), 1);
	EXPECT_EQ(mm.get_pixel(1, 1), Color(1, 1, 1));

	Image edge(3, 1, false, Image::FORMAT_RGBA);
	edge.put_pixel(0, 0, Color(0.5f, 1, 0, 1));
	edge.fix_alpha_edges();
	Color fixed = edge.get_pixel(1, 0);
	EXPECT_EQ(fixed, Color(128 / 255.0f, 1, 0, 0)); // colour copied, alpha kept
	EXPECT_EQ(edge.get_pixel(0, 0).a, 1.0f);

	Image pm(1, 1, false, Image::FORMAT_RGBA);
	pm.put_pixel(0, 0, Color(1, 1, 1, 0.5f));
	pm.premultiply_alpha();
	EXPECT_NEAR(pm.get_pixel(0, 0).r, 0.5f, 0.005f);
	// Premultiplying scales the colour but keeps the partial alpha, so transparency is still
	// detected.
	EXPECT_TRUE(pm.detect_alpha());

	// One uniform colour means sharing chroma within a pair loses nothing, leaving only rounding
	// error.
	Image yuv(4, 2, false, Image::FORMAT_RGB);
	for (int y = 0; y < 2; y++) {
		for (int x = 0; x < 4; x++)
			yuv.put_pixel(x, y, Color(0.2f, 0.4f, 0.6f));
	}
	Image back = yuv.converted(Image::FORMAT_YUV_422).converted(Image::FORMAT_RGB);
	for (int x = 0; x < 4; x++) {
		Color c = back.get_pixel(x, 1);
		EXPECT_NEAR(c.r, 0.2f, 0.02f) << x;
		EXPECT_NEAR(c.g, 0.4f, 0.02f) << x;
		EXPECT_NEAR(c.b, 0.6f, 0.02f) << x;
	}
}

// Neutral chroma sits in the middle of the byte range, so a buffer filled with zeros would decode
// to a tint and not to black. A new YUV image therefore needs its chroma set when it is created.
TEST(Image, BlankYuvIsBlack) {
	const Image::Format formats[] = { Image::FORMAT_YUV_422, Image::FORMAT_YUV_444 };
	for (Image::Format f : formats) {
		Image img(4, 2, false, f);
		EXPECT_EQ(img.get_pixel(3, 1), Color(0, 0, 0, 1)) << (int)f;
		// Pixel 1 is the second of its pair in 4:2:2, which covers the write path for the odd
		// position.
		img.put_pixel(1, 0, Color(1, 1, 1));
		Color c = img.get_pixel(1, 0);
		EXPECT_NEAR(c.r, 1, 0.02f) << (int)f;
		EXPECT_NEAR(c.g, 1, 0.02f) << (int)f;
		EXPECT_NEAR(c.b, 1, 0.02f) << (int)f;
	}
}
