/*
 * Converts between Image objects and PNG or WebP byte buffers, using libpng's simplified API and
 * libwebp. Packing first reduces the image to one tightly packed mipmap level, then encodes it;
 * unpacking checks the header's dimensions before allocating pixels and decoding. Failures come
 * back as an empty buffer or image. install() places the functions in Image's static hooks, and
 * uninstall() takes them out again. A codec left out of the build keeps its functions as stubs
 * that return empty results.
 */
#include "scene/io/image_packers.h"

#include "core/error_macros.h"

#include <string.h>

#ifdef VEXEL_HAS_PNG
#include <png.h>
#endif
#ifdef VEXEL_HAS_WEBP
#include <webp/decode.h>
#include <webp/encode.h>
#endif

namespace ImagePackers {

#if defined(VEXEL_HAS_PNG) || defined(VEXEL_HAS_WEBP)
// The first mipmap level in one of the formats the packers take: the
// format as it is when it is grayscale, grayscale-alpha, RGB or RGBA,
// otherwise converted to RGBA. Empty when the format cannot be converted.
static Image _base_level(const Image &p_image, bool p_gray_ok) {
	Image img = p_image;
	Image::Format f = img.get_format();
	bool direct = f == Image::FORMAT_RGB || f == Image::FORMAT_RGBA || (p_gray_ok && (f == Image::FORMAT_GRAYSCALE || f == Image::FORMAT_GRAYSCALE_ALPHA));
	if (!direct) {
		// This relies on the order of the Format enum: formats from BC1 upwards count as
		// compressed. A new uncompressed format must be placed before it.
		if (f >= Image::FORMAT_BC1)
			return Image(); // compressed formats are stored raw
		img.convert(Image::FORMAT_RGBA);
		if (img.get_format() != Image::FORMAT_RGBA)
			return Image();
	}
	int ps = Image::get_format_pixel_size(img.get_format());
	// Computed in 64 bits because 32768 x 32768 x 4 is 4294967296, which would wrap to 0 in 32
	// bits and slip past the size check.
	int64_t base = (int64_t)img.get_width() * img.get_height() * ps;
	DVector<uint8_t> data = img.get_data();
	if (base <= 0 || data.size() < base)
		return Image();
	// Cuts off the smaller mipmap levels, which follow the first. A 4x4 RGBA image with its full
	// chain has 64 + 16 + 4 = 84 bytes and keeps 64.
	if (data.size() > base)
		data.resize(base);
	return Image(img.get_width(), img.get_height(), 0, img.get_format(), data);
}
#endif

#ifdef VEXEL_HAS_PNG

DVector<uint8_t> pack_png(const Image &p_image) {
	Image img = _base_level(p_image, true);
	if (img.empty())
		return DVector<uint8_t>();

	png_image pi;
	memset(&pi, 0, sizeof(pi));
	pi.version = PNG_IMAGE_VERSION;
	pi.width = img.get_width();
	pi.height = img.get_height();
	switch (img.get_format()) {
		case Image::FORMAT_GRAYSCALE: pi.format = PNG_FORMAT_GRAY; break;
		case Image::FORMAT_GRAYSCALE_ALPHA: pi.format = PNG_FORMAT_GA; break;
		case Image::FORMAT_RGB: pi.format = PNG_FORMAT_RGB; break;
		default: pi.format = PNG_FORMAT_RGBA; break;
	}

	DVector<uint8_t> data = img.get_data();
	DVector<uint8_t>::Read r = data.read();
	png_alloc_size_t size = 0;
	// With a null buffer libpng only reports the size needed; the second call below does the
	// writing. The row stride of 0 means tightly packed rows. The upper limit keeps the cast to
	// int from overflowing.
	if (!png_image_write_to_memory(&pi, nullptr, &size, 0, r.ptr(), 0, nullptr) || size == 0 || size > 0x7FFFFFFF) {
		png_image_free(&pi);
		return DVector<uint8_t>();
	}
	DVector<uint8_t> out;
	out.resize((int)size);
	{
		// The inner block ends this write access before the buffer is resized again.
		DVector<uint8_t>::Write w = out.write();
		if (!png_image_write_to_memory(&pi, w.ptr(), &size, 0, r.ptr(), 0, nullptr)) {
			png_image_free(&pi);
			return DVector<uint8_t>();
		}
	}
	// The second call stores the number of bytes really written in size, so the buffer is trimmed
	// to it.
	out.resize((int)size);
	png_image_free(&pi);
	return out;
}

Image unpack_png(const DVector<uint8_t> &p_buffer) {
	if (p_buffer.size() == 0)
		return Image();
	png_image pi;
	memset(&pi, 0, sizeof(pi));
	pi.version = PNG_IMAGE_VERSION;
	DVector<uint8_t>::Read r = p_buffer.read();
	if (!png_image_begin_read_from_memory(&pi, r.ptr(), p_buffer.size())) {
		ERR_EXPLAIN(pi.message);
		ERR_FAIL_V(Image());
	}
	// Checked before any pixel memory is requested. At the limit, 16384 x 16384 x 4 is 1073741824
	// bytes, which still fits in an int.
	if (pi.width == 0 || pi.height == 0 || pi.width > MAX_SIDE || pi.height > MAX_SIDE) {
		png_image_free(&pi);
		ERR_EXPLAIN("PNG image too large");
		ERR_FAIL_V(Image());
	}

	Image::Format fmt;
	bool alpha = pi.format & PNG_FORMAT_FLAG_ALPHA;
	// Setting pi.format here asks libpng to convert while reading, so palette and 16-bit files
	// also arrive as 8-bit channels. It must precede PNG_IMAGE_SIZE, which computes the size from
	// this format.
	if (pi.format & PNG_FORMAT_FLAG_COLOR) {
		pi.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
		fmt = alpha ? Image::FORMAT_RGBA : Image::FORMAT_RGB;
	} else {
		pi.format = alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY;
		fmt = alpha ? Image::FORMAT_GRAYSCALE_ALPHA : Image::FORMAT_GRAYSCALE;
	}

	DVector<uint8_t> data;
	data.resize(PNG_IMAGE_SIZE(pi));
	{
		DVector<uint8_t>::Write w = data.write();
		if (!png_image_finish_read(&pi, nullptr, w.ptr(), 0, nullptr)) {
			ERR_EXPLAIN(pi.message);
			png_image_free(&pi);
			ERR_FAIL_V(Image());
		}
	}
	png_image_free(&pi);
	return Image(pi.width, pi.height, 0, fmt, data);
}

#else

// Without libpng these stand in, so callers need no build checks and see the same empty result as
// on failure.
DVector<uint8_t> pack_png(const Image &) {
	return DVector<uint8_t>();
}

Image unpack_png(const DVector<uint8_t> &) {
	return Image();
}

#endif

#ifdef VEXEL_HAS_WEBP

bool has_webp() {
	return true;
}

DVector<uint8_t> pack_webp(const Image &p_image, float p_quality) {
	// Gray formats are refused here because the encoders below take only RGB or RGBA; they are
	// converted to RGBA.
	Image img = _base_level(p_image, false);
	if (img.empty())
		return DVector<uint8_t>();
	// A quality outside the range above 0 up to 1 falls back to 0.7, which reaches libwebp as 70
	// on its scale of 0 to 100.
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
	if (out && size > 0 && size <= 0x7FFFFFFF) {
		ret.resize((int)size);
		DVector<uint8_t>::Write wr = ret.write();
		memcpy(wr.ptr(), out, size);
	}
	// The encoder allocated this buffer, so it goes back through WebPFree, even when its size was
	// rejected above.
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
		DVector<uint8_t>::Write w = data.write();
		if (alpha)
			ok = WebPDecodeRGBAInto(r.ptr(), p_buffer.size(), w.ptr(), data.size(), features.width * 4);
		else
			ok = WebPDecodeRGBInto(r.ptr(), p_buffer.size(), w.ptr(), data.size(), features.width * 3);
	}
	// The decoders return null on failure and otherwise the buffer they were given.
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

DVector<uint8_t> pack_webp(const Image &, float) {
	return DVector<uint8_t>();
}

Image unpack_webp(const DVector<uint8_t> &) {
	return Image();
}

#endif

void install() {
#ifdef VEXEL_HAS_PNG
	Image::lossless_packer = pack_png;
	Image::lossless_unpacker = unpack_png;
#endif
#ifdef VEXEL_HAS_WEBP
	Image::lossy_packer = pack_webp;
	Image::lossy_unpacker = unpack_webp;
#endif
}

void uninstall() {
	// Clears the hooks only while they still hold this packer, so a packer installed later by
	// other code survives. The unpacker is not tested itself and goes with its packer.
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
