/*
 * Turns images into PNG or WebP bytes and back, and plugs these functions into the packer hooks of
 * Image. Packing first reduces the image to its base level in a format the encoder takes. Failures
 * on either way come back as an empty buffer or an empty image, so callers have to test for that.
 */
#include "scene/io/image_packers.h"

#include "core/error_macros.h"

#include <string.h>

#include "drivers/png/image_loader_png.h"
#ifdef VEXEL_HAS_WEBP
#include <webp/decode.h>
#include <webp/encode.h>
#endif

namespace ImagePackers {

// The first mipmap level in one of the formats the packers take: the
// format as it is when it is grayscale, grayscale-alpha, RGB or RGBA,
// otherwise converted to RGBA. Empty when the format cannot be converted.
static Image _base_level(const Image &p_image, bool p_gray_ok) {
	// Works on its own Image, so the conversion below does not change the caller's.
	Image img = p_image;
	Image::Format f = img.get_format();
	bool direct = f == Image::FORMAT_RGB || f == Image::FORMAT_RGBA || (p_gray_ok && (f == Image::FORMAT_GRAYSCALE || f == Image::FORMAT_GRAYSCALE_ALPHA));
	if (!direct) {
		// Relies on the order of Image::Format, where the compressed formats start at FORMAT_BC1.
		if (f >= Image::FORMAT_BC1)
			return Image(); // compressed formats are stored raw
		img.convert(Image::FORMAT_RGBA);
		// The format is checked afterwards because this is how a failed conversion shows.
		if (img.get_format() != Image::FORMAT_RGBA)
			return Image();
	}
	int ps = Image::get_format_pixel_size(img.get_format());
	// Widened before multiplying, as 32768x32768 RGBA is already 2^32 bytes. The base level lies
	// first in the data, so cutting at this size drops the mipmaps: a 4x4 RGBA image keeps 64
	// bytes.
	int64_t base = (int64_t)img.get_width() * img.get_height() * ps;
	DVector<uint8_t> data = img.get_data();
	if (base <= 0 || data.size() < base)
		return Image();
	if (data.size() > base)
		data.resize(base);
	return Image(img.get_width(), img.get_height(), 0, img.get_format(), data);
}

// PNG goes through the drivers' libpng code, the one PNG codec of the engine.
DVector<uint8_t> pack_png(const Image &p_image) {
	DVector<uint8_t> out;
	if (!ImageLoaderPNG::is_available())
		return out;
	Image img = _base_level(p_image, true);
	if (img.empty() || ImageLoaderPNG::save_to_buffer(img, &out) != OK)
		return DVector<uint8_t>();
	return out;
}

Image unpack_png(const DVector<uint8_t> &p_buffer) {
	if (p_buffer.size() == 0 || !ImageLoaderPNG::is_available())
		return Image();
	Image img;
	DVector<uint8_t>::Read r = p_buffer.read();
	if (ImageLoaderPNG::load_from_buffer(r.ptr(), p_buffer.size(), &img) != OK)
		return Image();
	if (img.get_width() > MAX_SIDE || img.get_height() > MAX_SIDE)
		return Image();
	return img;
}

#ifdef VEXEL_HAS_WEBP

bool has_webp() {
	return true;
}

DVector<uint8_t> pack_webp(const Image &p_image, float p_quality) {
	// Grayscale is not taken directly, since the two encoder calls below read RGB or RGBA; it
	// arrives here as RGBA.
	Image img = _base_level(p_image, false);
	if (img.empty())
		return DVector<uint8_t>();
	// Values outside 0 to 1, and 0 itself, fall back to 0.7. The encoder's scale runs to 100, so
	// 0.7 is passed as 70.
	if (p_quality <= 0 || p_quality > 1)
		p_quality = 0.7;

	DVector<uint8_t> data = img.get_data();
	DVector<uint8_t>::Read r = data.read();
	uint8_t *out = nullptr;
	size_t size;
	int w = img.get_width();
	int h = img.get_height();
	if (img.get_format() == Image::FORMAT_RGBA)
		size = WebPEncodeRGBA(r.ptr(), w, h, w * 4, p_quality * 100.0f, &out);
	else
		size = WebPEncodeRGB(r.ptr(), w, h, w * 3, p_quality * 100.0f, &out);

	DVector<uint8_t> ret;
	// The size has to fit the int that resize is given.
	if (out && size > 0 && size <= 0x7FFFFFFF) {
		ret.resize((int)size);
		DVector<uint8_t>::Write wr = ret.write();
		memcpy(wr.ptr(), out, size);
	}
	// The buffer belongs to libwebp and needs its own free function, also when the result was not
	// copied.
	if (out)
		WebPFree(out);
	return ret;
}

Image unpack_webp(const DVector<uint8_t> &p_buffer) {
	if (p_buffer.size() == 0)
		return Image();
	DVector<uint8_t>::Read r = p_buffer.read();
	WebPBitstreamFeatures features;
	if (WebPGetFeatures(r.ptr(), p_buffer.size(), &features) != VP8_STATUS_OK) {
		ERR_EXPLAIN("Not a WebP image");
		ERR_FAIL_V(Image());
	}
	// Must come before the buffer is sized: at the limit 16384 * 16384 * 4 is 2^30, which still
	// fits an int.
	if (features.width <= 0 || features.height <= 0 || features.width > MAX_SIDE || features.height > MAX_SIDE) {
		ERR_EXPLAIN("WebP image too large");
		ERR_FAIL_V(Image());
	}

	bool alpha = features.has_alpha;
	int ps = alpha ? 4 : 3;
	DVector<uint8_t> data;
	data.resize(features.width * features.height * ps);
	uint8_t *ok;
	{
		// The inner scope ends the write access before the data is handed to the image.
		DVector<uint8_t>::Write w = data.write();
		if (alpha)
			ok = WebPDecodeRGBAInto(r.ptr(), p_buffer.size(), w.ptr(), data.size(), features.width * 4);
		else
			ok = WebPDecodeRGBInto(r.ptr(), p_buffer.size(), w.ptr(), data.size(), features.width * 3);
	}
	if (!ok) {
		ERR_EXPLAIN("Broken WebP image");
		ERR_FAIL_V(Image());
	}
	return Image(features.width, features.height, 0, alpha ? Image::FORMAT_RGBA : Image::FORMAT_RGB, data);
}

#else

bool has_webp() {
	return false;
}

// Builds without WebP keep the same functions, which report failure by an empty result.
DVector<uint8_t> pack_webp(const Image &, float) {
	return DVector<uint8_t>();
}

Image unpack_webp(const DVector<uint8_t> &) {
	return Image();
}

#endif

void install() {
	if (ImageLoaderPNG::is_available()) {
		Image::lossless_packer = pack_png;
		Image::lossless_unpacker = unpack_png;
	}
#ifdef VEXEL_HAS_WEBP
	Image::lossy_packer = pack_webp;
	Image::lossy_unpacker = unpack_webp;
#endif
}

void uninstall() {
	// Clears the hooks only while they still hold these functions, so a packer set by other code
	// stays. Just the packer is compared, so packer and unpacker must be replaced as a pair.
	if (Image::lossless_packer == pack_png) {
		Image::lossless_packer = nullptr;
		Image::lossless_unpacker = nullptr;
	}
	if (Image::lossy_packer == pack_webp) {
		Image::lossy_packer = nullptr;
		Image::lossy_unpacker = nullptr;
	}
}

} // namespace ImagePackers
