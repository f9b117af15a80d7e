/*
 * Checks how images are packed when they are saved inside a resource and what unpacking makes of
 * damaged data. A picture is expected as PNG and must come back byte for byte; a photo is expected
 * as WebP and is compared by size and format alone. The saved bytes are searched for the mark of
 * the format, which shows that the packer was really used and the image was not stored raw.
 */
#include <gtest/gtest.h>

#include "core/image.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/io/image_packers.h"
#include "tests/harness/error_capture.h"

#include "tests/binres/binres_test.h"

namespace {

// Byte i is i * 7 modulo 256, so byte 37 is 259 - 256 = 3. As 7 is odd, values repeat only after
// 256 bytes, and shifted or swapped pixels do not go unnoticed in a small image.
Image gradient(int p_w, int p_h, Image::Format p_format) {
	int ps = Image::get_format_pixel_size(p_format);
	DVector<uint8_t> data;
	data.resize(p_w * p_h * ps);
	DVector<uint8_t>::Write w = data.write();
	for (int i = 0; i < p_w * p_h * ps; i++)
		w[i] = uint8_t((i * 7) & 0xff);
	return Image(p_w, p_h, 0, p_format, data);
}

size_t find(const std::vector<uint8_t> &p_hay, const std::vector<uint8_t> &p_needle) {
	auto it = std::search(p_hay.begin(), p_hay.end(), p_needle.begin(), p_needle.end());
	return it == p_hay.end() ? std::string::npos : size_t(it - p_hay.begin());
}

} // namespace

TEST(ImagePackers, LosslessImagesAreStoredAsPngAndComeBackExactly) {
	TempDir dir;
	const Image::Format formats[] = { Image::FORMAT_GRAYSCALE, Image::FORMAT_GRAYSCALE_ALPHA, Image::FORMAT_RGB, Image::FORMAT_RGBA };
	for (Image::Format f : formats) {
		SCOPED_TRACE(int(f));
		Image img = gradient(5, 3, f);
		Ref<BinTestRes> r = memnew(BinTestRes);
		r->set_picture(img);
		String path = dir.file("png.res");
		ASSERT_EQ(ResourceSaver::save(path, r), OK);
		std::vector<uint8_t> b = read_bytes(path);
		EXPECT_NE(find(b, { 0x89, 'P', 'N', 'G' }), std::string::npos);

		Ref<BinTestRes> back = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(back.is_valid());
		Image got = back->get_picture();
		EXPECT_EQ(got.get_width(), 5);
		EXPECT_EQ(got.get_height(), 3);
		EXPECT_EQ(got.get_format(), f);
		EXPECT_TRUE(got.get_data() == img.get_data());
	}
}

TEST(ImagePackers, LossyImagesAreStoredAsWebp) {
	if (!ImagePackers::has_webp())
		GTEST_SKIP() << "built without WebP";
	TempDir dir;
	Image img = gradient(16, 8, Image::FORMAT_RGB);
	Ref<BinTestRes> r = memnew(BinTestRes);
	r->set_photo(img);
	String path = dir.file("webp.res");
	ASSERT_EQ(ResourceSaver::save(path, r), OK);
	std::vector<uint8_t> b = read_bytes(path);
	EXPECT_NE(find(b, { 'W', 'E', 'B', 'P' }), std::string::npos);

	Ref<BinTestRes> back = ResourceLoader::load(path, "", true);
	ASSERT_TRUE(back.is_valid());
	Image got = back->get_photo();
	// Lossy packing may change the pixels, so they are not compared.
	EXPECT_EQ(got.get_width(), 16);
	EXPECT_EQ(got.get_height(), 8);
	EXPECT_EQ(got.get_format(), Image::FORMAT_RGB);
}

TEST(ImagePackers, BrokenPackedDataGivesAnEmptyImage) {
	Image original = gradient(4, 4, Image::FORMAT_RGBA);
	DVector<uint8_t> png = ImagePackers::pack_png(original);
	ASSERT_GT(png.size(), 8);
	// Cuts of a valid PNG (a cut after the pixel data may still decode, to
	// the whole image), and one with a huge declared size.
	for (int len = 0; len < png.size(); len += 3) {
		DVector<uint8_t> cut;
		for (int i = 0; i < len; i++)
			cut.push_back(png[i]);
		ErrorCapture ec;
		Image got = ImagePackers::unpack_png(cut);
		EXPECT_TRUE(got.empty() || (got.get_width() == 4 && got.get_height() == 4 && got.get_data() == original.get_data())) << len;
	}
	DVector<uint8_t> huge = png;
	{
		DVector<uint8_t>::Write w = huge.write();
		// The IHDR width, big-endian, right after the signature and chunk header.
		w[16] = 0x7f;
		// The signature takes 8 bytes, the chunk length 4 and the chunk name 4, so the width lies
		// at 16 to 19. Its bytes 00 00 00 04 become 7f ff 00 04, a width of more than two thousand
		// million.
		w[17] = 0xff;
	}
	ErrorCapture ec;
	EXPECT_TRUE(ImagePackers::unpack_png(huge).empty());
	DVector<uint8_t> junk;
	junk.push_back(1);
	junk.push_back(2);
	EXPECT_TRUE(ImagePackers::unpack_webp(junk).empty());
}
