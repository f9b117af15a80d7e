#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "scene/resources/dynamic_font.h"

// The Windows build's FreeType measures DejaVu Sans (2.37, Debian's
// fonts-dejavu-core, read through wine's Z: drive) as the FreeType-only
// reference program of tests/fonts2d does on Linux:
//   font_reference DejaVuSans.ttf 40 0 0 8 8 -1 "AV"  ->  ascent 38 descent 10 width 51
//   ... "A" -> width 27, "V" -> width 27
static const char *dejavu_sans = "Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(WindowsFonts, DejaVuSansMeasuresLikeTheReference) {
	Ref<DynamicFontData> data = ResourceLoader::load(dejavu_sans);
	ASSERT_TRUE(data.is_valid());
	Ref<DynamicFont> font;
	font.instance();
	font->set_font_data(data);
	font->set_size(40);
	EXPECT_EQ(font->get_ascent(), 38);
	EXPECT_EQ(font->get_descent(), 10);
	EXPECT_EQ(font->get_string_size("AV").width, 51);
	EXPECT_EQ(font->get_char_size('A').width, 27);
	EXPECT_EQ(font->get_kerning('A', 'V'), -3);
	// measured glyphs are cached: once per character
	font->get_string_size("AVAVA");
	EXPECT_EQ(font->get_rasterization_count(), 2u);
}

TEST(WindowsFonts, AMissingFontFileIsRefused) {
	Ref<Resource> res = ResourceLoader::load("Z:/usr/share/fonts/truetype/dejavu/NoSuchFont.ttf");
	EXPECT_TRUE(res.is_null());
}
