/*
 * Stores an image as one byte buffer: the mipmap levels from largest to smallest, then the palette
 * for indexed formats. The level size and offset helpers define that layout, and the pixel access,
 * conversion and resizing code relies on them to find its bytes. Per-pixel work goes through an
 * 8-bit RGBA value, so convert(), resize() and generate_mipmaps() decode to RGBA, work there and
 * encode back to the wanted format. The editing methods that touch just the base level mostly drop
 * the mipmaps first, because the smaller levels would no longer match. Block compression, file
 * loading and PNG saving are done through static function pointers that must be set before use.
 */
#include "core/image.h"

#include "core/ustring.h"

// These hooks start out null and are shared by all images. compress(), decompress(), load() and
// save_png() test theirs before the call and return ERR_UNAVAILABLE while it is unset.
Error (*Image::save_png_func)(const String &, const Image &) = nullptr;
Error (*Image::load_func)(const String &, Image *) = nullptr;
void (*Image::_image_compress_bc_func)(Image *) = nullptr;
void (*Image::_image_compress_pvrtc2_func)(Image *) = nullptr;
void (*Image::_image_compress_pvrtc4_func)(Image *) = nullptr;
void (*Image::_image_compress_etc_func)(Image *) = nullptr;
void (*Image::_image_decompress_pvrtc)(Image *) = nullptr;
void (*Image::_image_decompress_bc)(Image *) = nullptr;
void (*Image::_image_decompress_etc)(Image *) = nullptr;
DVector<uint8_t> (*Image::lossy_packer)(const Image &, float) = nullptr;
Image (*Image::lossy_unpacker)(const DVector<uint8_t> &) = nullptr;
DVector<uint8_t> (*Image::lossless_packer)(const Image &) = nullptr;
Image (*Image::lossless_unpacker)(const DVector<uint8_t> &) = nullptr;

// Largest accepted width or height.
static const int IMAGE_MAX_SIZE = 16384;

// Indexed directly by the format value, so the order here has to follow the Format enum. A format
// added to the enum needs its name at the same position.
static const char *_format_names[Image::FORMAT_MAX] = {
	"Grayscale", "Intensity", "GrayscaleAlpha", "RGB", "RGBA", "Indexed", "IndexedAlpha", "YUV422", "YUV444",
	"BC1", "BC2", "BC3", "BC4", "BC5", "PVRTC2", "PVRTC2Alpha", "PVRTC4", "PVRTC4Alpha", "ETC", "ATC",
	"ATCAlphaExplicit", "ATCAlphaInterpolated", "Custom"
};

String Image::get_format_name(Format p_format) {
	ERR_FAIL_INDEX_V(p_format, FORMAT_MAX, String());
	return _format_names[p_format];
}

// Returns 0 for block formats and custom data, which have no whole number of bytes per pixel;
// _level_size() takes that 0 as "not computable". The 2 for YUV 4:2:2 is an average, since two
// neighbouring pixels share four bytes.
int Image::get_format_pixel_size(Format p_format) {
	switch (p_format) {
		case FORMAT_GRAYSCALE: return 1;
		case FORMAT_INTENSITY: return 1;
		case FORMAT_GRAYSCALE_ALPHA: return 2;
		case FORMAT_RGB: return 3;
		case FORMAT_RGBA: return 4;
		case FORMAT_INDEXED: return 1;
		case FORMAT_INDEXED_ALPHA: return 1;
		case FORMAT_YUV_422: return 2;
		case FORMAT_YUV_444: return 3;
		default: return 0;
	}
}

// The palette has a fixed size of 256 entries however many colours are in use: 768 bytes for RGB
// entries, 1024 with alpha. Code that needs the palette finds it by subtracting this size from the
// end of the data.
int Image::get_format_pallete_size(Format p_format) {
	switch (p_format) {
		case FORMAT_INDEXED: return 256 * 3;
		case FORMAT_INDEXED_ALPHA: return 256 * 4;
		default: return 0;
	}
}

// Block formats: block width and height, bytes per block, and the smallest
// level size in pixels.
static bool _block_info(Image::Format p_format, int &r_bw, int &r_bh, int &r_bytes, int &r_minw, int &r_minh) {
	// The outputs are set only when the result is true. Callers must not read them after false,
	// which means the format is not stored in blocks.
	switch (p_format) {
		case Image::FORMAT_BC1:
		case Image::FORMAT_BC4:
		case Image::FORMAT_ETC:
		case Image::FORMAT_ATC:
			r_bw = r_bh = 4;
			r_bytes = 8;
			r_minw = r_minh = 4;
			return true;
		case Image::FORMAT_BC2:
		case Image::FORMAT_BC3:
		case Image::FORMAT_BC5:
		case Image::FORMAT_ATC_ALPHA_EXPLICIT:
		case Image::FORMAT_ATC_ALPHA_INTERPOLATED:
			r_bw = r_bh = 4;
			r_bytes = 16;
			r_minw = r_minh = 4;
			return true;
		case Image::FORMAT_PVRTC2:
		case Image::FORMAT_PVRTC2_ALPHA:
			// 8x4 pixels in 8 bytes (2 bits per pixel), at least 16x8
			r_bw = 8;
			r_bh = 4;
			r_bytes = 8;
			r_minw = 16;
			r_minh = 8;
			return true;
		case Image::FORMAT_PVRTC4:
		case Image::FORMAT_PVRTC4_ALPHA:
			// 4x4 pixels in 8 bytes (4 bits per pixel), at least 8x8
			r_bw = r_bh = 4;
			r_bytes = 8;
			r_minw = r_minh = 8;
			return true;
		default:
			return false;
	}
}

// Bytes of one level (no palette), -1 when not computable.
static int64_t _level_size(int p_width, int p_height, Image::Format p_format) {
	int bw, bh, bytes, minw, minh;
	if (_block_info(p_format, bw, bh, bytes, minw, minh)) {
		// Sizes are raised to the minimum and then rounded up to whole blocks. A 10x6 BC1 level
		// takes 3 x 2 blocks of 8 bytes, 48 in all; a 4x4 PVRTC2 level counts as 16x8, so 2 x 2
		// blocks and 32 bytes.
		int64_t w = MAX(p_width, minw);
		int64_t h = MAX(p_height, minh);
		return ((w + bw - 1) / bw) * ((h + bh - 1) / bh) * bytes;
	}
	// This has to come before the general formula, because an odd width still stores a full last
	// pair. A 5x3 level takes 3 pairs x 4 bytes x 3 rows = 36 bytes, where 2 bytes per pixel would
	// give 30.
	if (p_format == Image::FORMAT_YUV_422) {
		// pairs of pixels share 4 bytes
		return (((int64_t)p_width + 1) / 2) * 4 * (int64_t)p_height;
	}
	int ps = Image::get_format_pixel_size(p_format);
	if (ps == 0)
		return -1;
	return (int64_t)p_width * (int64_t)p_height * ps;
}

// Adds up the sizes of the levels before p_mipmap, halving the dimensions at each step with a
// floor of 1. It does no checking itself, so callers validate the level first. For an 8x4 RGBA
// image, level 2 starts at 128 + 32 = 160 and is 2x1.
void Image::_get_mipmap_offset_and_size(int p_width, int p_height, Format p_format, int p_mipmap, int *r_offset, int *r_width, int *r_height) {
	int64_t ofs = 0;
	int w = p_width;
	int h = p_height;
	for (int i = 0; i < p_mipmap; i++) {
		ofs += _level_size(w, h, p_format);
		w = MAX(1, w >> 1);
		h = MAX(1, h >> 1);
	}
	*r_offset = (int)ofs;
	*r_width = w;
	*r_height = h;
}

// Counts the halvings needed to reach 1x1; the base level is not included. A 256x64 image gives 8,
// because the longer side decides and the shorter one stays at 1 once it gets there.
int Image::get_image_required_mipmaps(int p_width, int p_height, Format p_format) {
	if (p_width <= 0 || p_height <= 0)
		return 0;
	int w = p_width, h = p_height;
	int mm = 0;
	while (w > 1 || h > 1) {
		w = MAX(1, w >> 1);
		h = MAX(1, h >> 1);
		mm++;
	}
	return mm;
}

// Total bytes of the base level, p_mipmaps further levels and the palette. Apart from the format
// check, bad input gives 0 without an error message, so callers treat 0 as a refusal. A 4x2 RGBA
// image with 2 mipmaps needs 32 + 8 + 4 = 44 bytes.
int Image::get_image_data_size(int p_width, int p_height, Format p_format, int p_mipmaps) {
	ERR_FAIL_INDEX_V(p_format, FORMAT_MAX, 0);
	if (p_format == FORMAT_CUSTOM)
		return 0; // opaque data: no size can be computed
	if (p_width <= 0 || p_height <= 0 || p_width > IMAGE_MAX_SIZE || p_height > IMAGE_MAX_SIZE)
		return 0;
	// A chain may stop early but cannot go past 1x1, so the 4x2 image above accepts 0 to 2
	// mipmaps.
	if (p_mipmaps < 0 || p_mipmaps > get_image_required_mipmaps(p_width, p_height, p_format))
		return 0;
	// Summed in 64 bits so that the limit test below sees the true total before it is narrowed to
	// int.
	int64_t size = 0;
	int w = p_width, h = p_height;
	for (int i = 0; i <= p_mipmaps; i++) {
		size += _level_size(w, h, p_format);
		w = MAX(1, w >> 1);
		h = MAX(1, h >> 1);
	}
	// The palette is stored once, after the last level, and is shared by all levels.
	size += get_format_pallete_size(p_format);
	if (size > 0x7FFFFFFF)
		return 0;
	return (int)size;
}

int Image::get_mipmap_offset(int p_mipmap) const {
	// Level 0 is the base image, so the valid range is 0 to mipmaps inclusive, hence the + 1.
	ERR_FAIL_INDEX_V(p_mipmap, mipmaps + 1, -1);
	int ofs, w, h;
	_get_mipmap_offset_and_size(width, height, format, p_mipmap, &ofs, &w, &h);
	return ofs;
}

void Image::get_mipmap_offset_and_size(int p_mipmap, int &r_offset, int &r_size) const {
	int w, h;
	get_mipmap_offset_size_and_dimensions(p_mipmap, r_offset, r_size, w, h);
}

void Image::get_mipmap_offset_size_and_dimensions(int p_mipmap, int &r_offset, int &r_size, int &w, int &h) const {
	// The outputs are zeroed before the index check, so a bad level leaves the caller with zeros
	// instead of unset values.
	r_offset = 0;
	r_size = 0;
	w = h = 0;
	ERR_FAIL_INDEX(p_mipmap, mipmaps + 1);
	_get_mipmap_offset_and_size(width, height, format, p_mipmap, &r_offset, &w, &h);
	r_size = (int)_level_size(w, h, format);
}

bool Image::empty() const {
	return width == 0 || height == 0 || data.size() == 0;
}

// The image is reset before the arguments are checked, so a failed call leaves it empty and its
// former content is gone. The fields are filled in only after the buffer has been allocated, which
// keeps size, format and data consistent.
void Image::create(int p_width, int p_height, int p_mipmaps, Format p_format) {
	*this = Image();
	ERR_FAIL_INDEX(p_format, FORMAT_MAX);
	ERR_FAIL_COND(p_format == FORMAT_CUSTOM); // needs its data
	int size = get_image_data_size(p_width, p_height, p_format, p_mipmaps);
	ERR_FAIL_COND(size <= 0);
	DVector<uint8_t> d;
	ERR_FAIL_COND(d.resize(size) != OK);
	{
		DVector<uint8_t>::Write w = d.write();
		for (int i = 0; i < size; i++)
			w[i] = 0;
		// blank YUV pixels are black: no chroma offset
		if (p_format == FORMAT_YUV_422) {
			// The bytes run Y0 U Y1 V, so the odd positions are the chroma, and 128 is its neutral
			// value.
			for (int i = 1; i < size; i += 2)
				w[i] = 128;
		} else if (p_format == FORMAT_YUV_444) {
			// Three bytes per pixel in the order Y U V: the first of each triple stays 0 and the
			// other two become 128.
			for (int i = 0; i < size; i++)
				w[i] = (i % 3) ? 128 : 0;
		}
	}
	width = p_width;
	height = p_height;
	mipmaps = p_mipmaps;
	format = p_format;
	data = d;
}

// Takes over existing pixel data. As in the other create(), the image is reset first and stays
// empty when a check fails.
void Image::create(int p_width, int p_height, int p_mipmaps, Format p_format, const DVector<uint8_t> &p_data) {
	*this = Image();
	ERR_FAIL_INDEX(p_format, FORMAT_MAX);
	if (p_width == 0 && p_height == 0 && p_data.size() == 0)
		return; // an empty image
	if (p_format == FORMAT_CUSTOM) {
		// The size of custom data cannot be worked out, so it is only required to be present, with
		// positive dimensions.
		ERR_FAIL_COND(p_width <= 0 || p_height <= 0 || p_mipmaps < 0 || p_data.size() == 0);
	} else {
		int size = get_image_data_size(p_width, p_height, p_format, p_mipmaps);
		ERR_FAIL_COND(size <= 0);
		// The length must match exactly, palette included. Later code derives offsets from the
		// dimensions and finds the palette from the end of the data, so a longer buffer would be
		// as wrong as a shorter one.
		ERR_FAIL_COND(p_data.size() != size);
	}
	width = p_width;
	height = p_height;
	mipmaps = p_mipmaps;
	format = p_format;
	data = p_data;
}

// With p_use_mipmaps the full chain down to 1x1 is allocated, filled with blank pixels like the
// base level.
Image::Image(int p_width, int p_height, bool p_use_mipmaps, Format p_format) {
	create(p_width, p_height, p_use_mipmaps ? get_image_required_mipmaps(p_width, p_height, p_format) : 0, p_format);
}

Image::Image(int p_width, int p_height, int p_mipmaps, Format p_format, const DVector<uint8_t> &p_data) {
	create(p_width, p_height, p_mipmaps, p_format, p_data);
}

bool Image::operator==(const Image &p_image) const {
	// Equal bytes mean different pictures under another size or format, so the description has to
	// match before the data is compared.
	if (width != p_image.width || height != p_image.height || mipmaps != p_image.mipmaps || format != p_image.format)
		return false;
	return data == p_image.data;
}

/* pixel codecs */

static _ALWAYS_INLINE_ uint8_t _clamp_byte(float p_v) {
	// Written as a negated test so that NaN also ends up as 0; a plain "p_v <= 0" would let it
	// through to the cast.
	if (!(p_v > 0.0f))
		return 0;
	if (p_v >= 255.0f)
		return 255;
	// Adding 0.5 before the cast rounds to the nearest value: 28.59 becomes 29.
	return (uint8_t)(p_v + 0.5f);
}

// Maps the 0 to 1 range of a Color channel to a byte, with anything outside clamped: 0.5 gives
// 127.5, stored as 128.
static _ALWAYS_INLINE_ uint8_t _to_byte(float p_v) {
	return _clamp_byte(p_v * 255.0f);
}

// Common currency of the pixel codecs: _read_pixel() produces it from any plain format and
// _write_pixel() consumes it.
struct _RGBA8 {
	uint8_t r, g, b, a;
};

// Full-range conversion with chroma centred on 128. Y 100, U 128, V 228 gives red 240, green 29
// and blue 100. YUV carries no alpha, so the result is opaque.
static void _yuv_to_rgb(int y, int u, int v, _RGBA8 &c) {
	float fy = (float)y, fu = (float)(u - 128), fv = (float)(v - 128);
	c.r = _clamp_byte(fy + 1.402f * fv);
	c.g = _clamp_byte(fy - 0.344136f * fu - 0.714136f * fv);
	c.b = _clamp_byte(fy + 1.772f * fu);
	c.a = 255;
}

// Inverse of _yuv_to_rgb() up to rounding and clamping; alpha is dropped. Pure red (255, 0, 0)
// becomes Y 76, U 85, and V 255 after clamping 255.5.
static void _rgb_to_yuv(const _RGBA8 &c, uint8_t &y, uint8_t &u, uint8_t &v) {
	float r = c.r, g = c.g, b = c.b;
	y = _clamp_byte(0.299f * r + 0.587f * g + 0.114f * b);
	u = _clamp_byte(-0.168736f * r - 0.331264f * g + 0.5f * b + 128.0f);
	v = _clamp_byte(0.5f * r - 0.418688f * g - 0.081312f * b + 128.0f);
}

// Reads pixel x of a row (level data starting at p_level, p_width pixels
// wide) for the plain formats.
static _RGBA8 _read_pixel(const uint8_t *p_level, const uint8_t *p_palette, Image::Format p_format, int p_width, int p_x, int p_y) {
	// Starts as opaque black, so formats without alpha need not set it, and a format not handled
	// below yields this value. Coordinates are not checked here; the palette pointer is used only
	// by the indexed formats.
	_RGBA8 c = { 0, 0, 0, 255 };
	switch (p_format) {
		case Image::FORMAT_GRAYSCALE: {
			uint8_t l = p_level[p_y * p_width + p_x];
			c.r = c.g = c.b = l;
		} break;
		case Image::FORMAT_INTENSITY: {
			// Intensity holds only alpha, and the colour reads as white.
			c.r = c.g = c.b = 255;
			c.a = p_level[p_y * p_width + p_x];
		} break;
		case Image::FORMAT_GRAYSCALE_ALPHA: {
			const uint8_t *p = &p_level[(p_y * p_width + p_x) * 2];
			c.r = c.g = c.b = p[0];
			c.a = p[1];
		} break;
		case Image::FORMAT_RGB: {
			const uint8_t *p = &p_level[(p_y * p_width + p_x) * 3];
			c.r = p[0];
			c.g = p[1];
			c.b = p[2];
		} break;
		case Image::FORMAT_RGBA: {
			const uint8_t *p = &p_level[(p_y * p_width + p_x) * 4];
			c.r = p[0];
			c.g = p[1];
			c.b = p[2];
			c.a = p[3];
		} break;
		case Image::FORMAT_INDEXED: {
			const uint8_t *p = &p_palette[p_level[p_y * p_width + p_x] * 3];
			c.r = p[0];
			c.g = p[1];
			c.b = p[2];
		} break;
		case Image::FORMAT_INDEXED_ALPHA: {
			const uint8_t *p = &p_palette[p_level[p_y * p_width + p_x] * 4];
			c.r = p[0];
			c.g = p[1];
			c.b = p[2];
			c.a = p[3];
		} break;
		case Image::FORMAT_YUV_422: {
			// Y0 U Y1 V per pair of pixels
			int pairs = (p_width + 1) / 2;
			// Pixels 2 and 3 of a row both land on pair 1; the even one takes its luma from byte
			// 0, the odd one from byte 2, and both use the chroma in bytes 1 and 3.
			const uint8_t *p = &p_level[(p_y * pairs + p_x / 2) * 4];
			_yuv_to_rgb(p[(p_x & 1) ? 2 : 0], p[1], p[3], c);
		} break;
		case Image::FORMAT_YUV_444: {
			const uint8_t *p = &p_level[(p_y * p_width + p_x) * 3];
			_yuv_to_rgb(p[0], p[1], p[2], c);
		} break;
		default: {
		}
	}
	return c;
}

// Writes a pixel of a non-indexed plain format.
static void _write_pixel(uint8_t *p_level, Image::Format p_format, int p_width, int p_x, int p_y, const _RGBA8 &c) {
	// Indexed formats fall to the default and write nothing, because storing a colour there would
	// need a palette search. Channels that the format cannot hold are lost.
	switch (p_format) {
		case Image::FORMAT_GRAYSCALE: {
			// Grey is the plain average of the three channels, and the + 1 rounds it to nearest:
			// 10, 10, 12 sums to 32, and 33 / 3 gives 11.
			p_level[p_y * p_width + p_x] = (uint8_t)((c.r + c.g + c.b + 1) / 3);
		} break;
		case Image::FORMAT_INTENSITY: {
			p_level[p_y * p_width + p_x] = c.a;
		} break;
		case Image::FORMAT_GRAYSCALE_ALPHA: {
			uint8_t *p = &p_level[(p_y * p_width + p_x) * 2];
			p[0] = (uint8_t)((c.r + c.g + c.b + 1) / 3);
			p[1] = c.a;
		} break;
		case Image::FORMAT_RGB: {
			uint8_t *p = &p_level[(p_y * p_width + p_x) * 3];
			p[0] = c.r;
			p[1] = c.g;
			p[2] = c.b;
		} break;
		case Image::FORMAT_RGBA: {
			uint8_t *p = &p_level[(p_y * p_width + p_x) * 4];
			p[0] = c.r;
			p[1] = c.g;
			p[2] = c.b;
			p[3] = c.a;
		} break;
		case Image::FORMAT_YUV_422: {
			int pairs = (p_width + 1) / 2;
			uint8_t *p = &p_level[(p_y * pairs + p_x / 2) * 4];
			uint8_t y, u, v;
			_rgb_to_yuv(c, y, u, v);
			p[(p_x & 1) ? 2 : 0] = y;
			// the pair shares its chroma: the last write sets it
			p[1] = u;
			p[3] = v;
		} break;
		case Image::FORMAT_YUV_444: {
			uint8_t *p = &p_level[(p_y * p_width + p_x) * 3];
			_rgb_to_yuv(c, p[0], p[1], p[2]);
		} break;
		default: {
		}
	}
}

// Depends on the enum order: the formats with directly readable pixels must stay before the block
// formats, with YUV_444 as the last of them.
static bool _is_plain(Image::Format p_format) {
	return p_format <= Image::FORMAT_YUV_444;
}

static bool _is_indexed(Image::Format p_format) {
	return p_format == Image::FORMAT_INDEXED || p_format == Image::FORMAT_INDEXED_ALPHA;
}

// Shared checks of get_pixel() and put_pixel(). The coordinates are tested against the size of the
// chosen level, not of the base image, and the outputs are written only when the result is OK.
Error Image::_locate_pixel(int p_x, int p_y, int p_mipmap, int *r_offset, int *r_width) const {
	ERR_FAIL_COND_V(empty(), ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(!_is_plain(format), ERR_UNAVAILABLE);
	ERR_FAIL_INDEX_V(p_mipmap, mipmaps + 1, ERR_INVALID_PARAMETER);
	int ofs, w, h;
	_get_mipmap_offset_and_size(width, height, format, p_mipmap, &ofs, &w, &h);
	ERR_FAIL_INDEX_V(p_x, w, ERR_INVALID_PARAMETER);
	ERR_FAIL_INDEX_V(p_y, h, ERR_INVALID_PARAMETER);
	*r_offset = ofs;
	*r_width = w;
	return OK;
}

Color Image::get_pixel(int p_x, int p_y, int p_mipmap) const {
	int ofs, w;
	if (_locate_pixel(p_x, p_y, p_mipmap, &ofs, &w) != OK)
		return Color();
	DVector<uint8_t>::Read r = data.read();
	// The palette occupies the last bytes of the buffer, whichever level is being read.
	const uint8_t *palette = _is_indexed(format) ? r.ptr() + data.size() - get_format_pallete_size(format) : nullptr;
	_RGBA8 c = _read_pixel(r.ptr() + ofs, palette, format, w, p_x, p_y);
	return Color(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// Changes one level only; the others keep their old content. In YUV 4:2:2 the neighbour in the
// same pair takes on the new chroma too.
void Image::put_pixel(int p_x, int p_y, const Color &p_color, int p_mipmap) {
	ERR_FAIL_COND(_is_indexed(format));
	int ofs, w;
	if (_locate_pixel(p_x, p_y, p_mipmap, &ofs, &w) != OK)
		return;
	_RGBA8 c = { _to_byte(p_color.r), _to_byte(p_color.g), _to_byte(p_color.b), _to_byte(p_color.a) };
	DVector<uint8_t>::Write wr = data.write();
	_write_pixel(wr.ptr() + ofs, format, w, p_x, p_y, c);
}

/* conversion */

// Decodes every level to RGBA8 (same layout as an RGBA image with the same mipmaps).
static DVector<uint8_t> _decode_to_rgba(const Image &p_img) {
	// An empty result means failure. The RGBA levels are packed without gaps, so dst_ofs grows by
	// width x height x 4 per level and ends at the computed size.
	DVector<uint8_t> out;
	int size = Image::get_image_data_size(p_img.get_width(), p_img.get_height(), Image::FORMAT_RGBA, p_img.get_mipmaps());
	ERR_FAIL_COND_V(size <= 0, out);
	ERR_FAIL_COND_V(out.resize(size) != OK, out);
	DVector<uint8_t> src = p_img.get_data();
	DVector<uint8_t>::Read r = src.read();
	DVector<uint8_t>::Write w = out.write();
	Image::Format fmt = p_img.get_format();
	const uint8_t *palette = _is_indexed(fmt) ? r.ptr() + src.size() - Image::get_format_pallete_size(fmt) : nullptr;
	int dst_ofs = 0;
	for (int m = 0; m <= p_img.get_mipmaps(); m++) {
		int ofs, size_l, lw, lh;
		p_img.get_mipmap_offset_size_and_dimensions(m, ofs, size_l, lw, lh);
		for (int y = 0; y < lh; y++) {
			for (int x = 0; x < lw; x++) {
				_RGBA8 c = _read_pixel(r.ptr() + ofs, palette, fmt, lw, x, y);
				uint8_t *d = &w[dst_ofs + (y * lw + x) * 4];
				d[0] = c.r;
				d[1] = c.g;
				d[2] = c.b;
				d[3] = c.a;
			}
		}
		dst_ofs += lw * lh * 4;
	}
	return out;
}

// Converts all levels, keeping size and mipmap count. The result is built in a separate buffer,
// and format and data are replaced only at the very end, so each failing check leaves the image as
// it was. Block formats are refused on both sides; they go through compress() and decompress().
void Image::convert(Format p_new_format) {
	ERR_FAIL_INDEX(p_new_format, FORMAT_MAX);
	if (empty() || p_new_format == format)
		return;
	ERR_FAIL_COND(!_is_plain(format));
	ERR_FAIL_COND(!_is_plain(p_new_format));

	DVector<uint8_t> rgba = _decode_to_rgba(*this);
	ERR_FAIL_COND(rgba.size() == 0);

	int new_size = get_image_data_size(width, height, p_new_format, mipmaps);
	ERR_FAIL_COND(new_size <= 0);
	DVector<uint8_t> nd;
	ERR_FAIL_COND(nd.resize(new_size) != OK);

	DVector<uint8_t>::Read r = rgba.read();
	if (_is_indexed(p_new_format)) {
		// exact palette: only images with at most 256 colours
		bool with_alpha = p_new_format == FORMAT_INDEXED_ALPHA;
		int pal_bytes = with_alpha ? 4 : 3;
		uint32_t palette[256];
		int pal_count = 0;
		int pixels = rgba.size() / 4;
		DVector<uint8_t>::Write w = nd.write();
		// One pass over the pixels of all levels, since both buffers hold them in the same order
		// and an index takes one byte. Palette entries are handed out in order of first
		// appearance.
		for (int i = 0; i < pixels; i++) {
			const uint8_t *p = &r[i * 4];
			// Packs the colour with red in the lowest byte, so (1, 2, 3) becomes 0x030201. Without
			// alpha in the target, colours that differ only in alpha share one entry.
			uint32_t key = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | (with_alpha ? ((uint32_t)p[3] << 24) : 0);
			int idx = -1;
			for (int j = 0; j < pal_count; j++) {
				if (palette[j] == key) {
					idx = j;
					break;
				}
			}
			if (idx < 0) {
				ERR_FAIL_COND(pal_count == 256); // more than 256 colours: left unchanged
				idx = pal_count;
				palette[pal_count++] = key;
			}
			w[i] = (uint8_t)idx;
		}
		// The palette is written after the last level, unpacking each key lowest byte first, the
		// reverse of how it was packed. Unused entries are filled with zeros so that no byte of
		// the buffer stays unset.
		uint8_t *pal = &w[new_size - get_format_pallete_size(p_new_format)];
		for (int j = 0; j < 256; j++) {
			uint32_t key = j < pal_count ? palette[j] : 0;
			for (int k = 0; k < pal_bytes; k++)
				pal[j * pal_bytes + k] = (uint8_t)(key >> (8 * k));
		}
	} else {
		DVector<uint8_t>::Write w = nd.write();
		int src_ofs = 0;
		for (int m = 0; m <= mipmaps; m++) {
			int ofs, lw, lh;
			// Offsets in the target come from the new format, while src_ofs follows the RGBA
			// buffer; the two advance at different rates.
			_get_mipmap_offset_and_size(width, height, p_new_format, m, &ofs, &lw, &lh);
			for (int y = 0; y < lh; y++) {
				for (int x = 0; x < lw; x++) {
					const uint8_t *p = &r[src_ofs + (y * lw + x) * 4];
					_RGBA8 c = { p[0], p[1], p[2], p[3] };
					if (p_new_format == FORMAT_YUV_422) {
						if (x & 1)
							continue; // written with its pair
						// a pair of pixels: both lumas, the average chroma
						uint8_t *pp = &w[ofs + (y * ((lw + 1) / 2) + x / 2) * 4];
						uint8_t y0, u0, v0, y1, u1, v1;
						_rgb_to_yuv(c, y0, u0, v0);
						// In an odd-width row the last pixel has no partner, so its own values are
						// doubled to fill the pair.
						if (x + 1 < lw) {
							const uint8_t *q = p + 4;
							_RGBA8 c1 = { q[0], q[1], q[2], q[3] };
							_rgb_to_yuv(c1, y1, u1, v1);
						} else {
							y1 = y0;
							u1 = u0;
							v1 = v0;
						}
						pp[0] = y0;
						// Averaging with rounding: chroma values 85 and 128 give (85 + 128 + 1) /
						// 2 = 107.
						pp[1] = (uint8_t)((u0 + u1 + 1) / 2);
						pp[2] = y1;
						pp[3] = (uint8_t)((v0 + v1 + 1) / 2);
					} else {
						_write_pixel(w.ptr() + ofs, p_new_format, lw, x, y, c);
					}
				}
			}
			src_ofs += lw * lh * 4;
		}
	}
	format = p_new_format;
	data = nd;
}

// Works on a copy. If the conversion is refused, the copy comes back still in the old format, so a
// caller that depends on the format should check it.
Image Image::converted(int p_new_format) const {
	ERR_FAIL_INDEX_V(p_new_format, FORMAT_MAX, Image());
	Image img = *this;
	img.convert((Format)p_new_format);
	return img;
}

/* resizing */

static void _sample_bilinear(const uint8_t *p_src, int p_w, int p_h, float p_x, float p_y, float r_out[4]) {
	// Pixel centres lie at half coordinates, so 0.5 is taken off to get from a position to pixel
	// indices. Position 1.0 becomes 0.5, an equal blend of pixels 0 and 1. Positions before the
	// first centre are clamped to it.
	float fx = p_x - 0.5f, fy = p_y - 0.5f;
	if (fx < 0)
		fx = 0;
	if (fy < 0)
		fy = 0;
	int x0 = (int)fx, y0 = (int)fy;
	if (x0 > p_w - 1)
		x0 = p_w - 1;
	if (y0 > p_h - 1)
		y0 = p_h - 1;
	// At the right and bottom borders the second sample repeats the last pixel instead of reading
	// past it.
	int x1 = MIN(x0 + 1, p_w - 1), y1 = MIN(y0 + 1, p_h - 1);
	float tx = fx - x0, ty = fy - y0;
	if (tx > 1)
		tx = 1;
	if (ty > 1)
		ty = 1;
	for (int c = 0; c < 4; c++) {
		float a = p_src[(y0 * p_w + x0) * 4 + c] * (1 - tx) + p_src[(y0 * p_w + x1) * 4 + c] * tx;
		float b = p_src[(y1 * p_w + x0) * 4 + c] * (1 - tx) + p_src[(y1 * p_w + x1) * 4 + c] * tx;
		r_out[c] = a * (1 - ty) + b * ty;
	}
}

static float _cubic_weight(float p_t) {
	// Catmull-Rom
	float t = Math::absf(p_t);
	// The weight is 1 at distance 0 and 0 at distances 1 and 2. A sample exactly on a pixel centre
	// therefore returns that pixel, and the two pieces meet without a jump.
	if (t < 1.0f)
		return 1.5f * t * t * t - 2.5f * t * t + 1.0f;
	if (t < 2.0f)
		return -0.5f * t * t * t + 2.5f * t * t - 4.0f * t + 2.0f;
	return 0.0f;
}

static void _sample_cubic(const uint8_t *p_src, int p_w, int p_h, float p_x, float p_y, float r_out[4]) {
	float fx = p_x - 0.5f, fy = p_y - 0.5f;
	// floor() and not a cast, because fx can be negative near the left or top edge and a cast
	// would round it towards zero.
	int ix = (int)Math::floor(fx), iy = (int)Math::floor(fy);
	float acc[4] = { 0, 0, 0, 0 };
	float wsum = 0;
	for (int j = -1; j <= 2; j++) {
		float wy = _cubic_weight(fy - (iy + j));
		// Rows and columns outside the image repeat the border pixel, so the kernel always has its
		// 4x4 samples.
		int sy = CLAMP(iy + j, 0, p_h - 1);
		for (int i = -1; i <= 2; i++) {
			float wgt = wy * _cubic_weight(fx - (ix + i));
			int sx = CLAMP(ix + i, 0, p_w - 1);
			for (int c = 0; c < 4; c++)
				acc[c] += p_src[(sy * p_w + sx) * 4 + c] * wgt;
			wsum += wgt;
		}
	}
	// Dividing by the weight sum evens out rounding in the weights. Negative weights can push the
	// result outside 0 to 255, so the caller clamps it.
	for (int c = 0; c < 4; c++)
		r_out[c] = wsum != 0 ? acc[c] / wsum : 0;
}

// Resamples the base level into a new image of the same format without mipmaps. Indexed images are
// refused, since blended colours may not fit a palette.
void Image::resize(int p_width, int p_height, Interpolation p_interpolation) {
	ERR_FAIL_COND(empty());
	ERR_FAIL_COND(!_is_plain(format) || _is_indexed(format));
	ERR_FAIL_COND(p_width <= 0 || p_height <= 0 || p_width > IMAGE_MAX_SIZE || p_height > IMAGE_MAX_SIZE);
	// The same size with mipmaps present is not a shortcut: the work goes on, and the result has
	// no mipmaps.
	if (p_width == width && p_height == height && mipmaps == 0)
		return;

	Format orig = format;
	// src is a copy, so width and height in the loop below still describe the source until the
	// result is assigned at the end.
	Image src = *this;
	src.clear_mipmaps();
	src.convert(FORMAT_RGBA);

	Image dst;
	dst.create(p_width, p_height, 0, FORMAT_RGBA);
	ERR_FAIL_COND(dst.empty());
	{
		DVector<uint8_t>::Read r = src.data.read();
		DVector<uint8_t>::Write w = dst.data.write();
		for (int y = 0; y < p_height; y++) {
			for (int x = 0; x < p_width; x++) {
				// the centre of the destination pixel in source pixels
				float sx = (x + 0.5f) * width / (float)p_width;
				// Going from 4 pixels to 2, destination pixel 0 has its centre at 0.5 * 4 / 2 =
				// 1.0 in the source. Nearest then picks pixel 1, and bilinear mixes pixels 0 and 1
				// equally.
				float sy = (y + 0.5f) * height / (float)p_height;
				uint8_t *d = &w[(y * p_width + x) * 4];
				if (p_interpolation == INTERPOLATE_NEAREST) {
					int ix = MIN((int)sx, width - 1), iy = MIN((int)sy, height - 1);
					const uint8_t *s = &r[(iy * width + ix) * 4];
					d[0] = s[0];
					d[1] = s[1];
					d[2] = s[2];
					d[3] = s[3];
				} else {
					float out[4];
					if (p_interpolation == INTERPOLATE_CUBIC)
						_sample_cubic(r.ptr(), width, height, sx, sy, out);
					else
						_sample_bilinear(r.ptr(), width, height, sx, sy, out);
					for (int c = 0; c < 4; c++)
						d[c] = _clamp_byte(out[c]);
				}
			}
		}
	}
	dst.convert(orig);
	*this = dst;
}

Image Image::resized(int p_width, int p_height, int p_interpolation) const {
	Image img = *this;
	img.resize(p_width, p_height, (Interpolation)p_interpolation);
	return img;
}

void Image::resize_to_po2(bool p_square) {
	ERR_FAIL_COND(empty());
	int w = nearest_power_of_2(width);
	int h = nearest_power_of_2(height);
	if (p_square)
		w = h = MAX(w, h);
	// An image that already fits is left alone, mipmaps included; otherwise resize() drops them.
	if (w == width && h == height)
		return;
	resize(w, h);
}

void Image::shrink_x2() {
	ERR_FAIL_COND(empty());
	if (mipmaps > 0) {
		// the first mipmap level becomes the image
		int ofs, size, w, h;
		get_mipmap_offset_size_and_dimensions(1, ofs, size, w, h);
		// Size of the remaining levels plus the palette, which is exactly what follows level 0 in
		// the buffer. One straight copy from the level 1 offset is therefore enough, and it works
		// for indexed and block formats without decoding.
		int new_size = get_image_data_size(w, h, format, mipmaps - 1);
		DVector<uint8_t> nd;
		ERR_FAIL_COND(nd.resize(new_size) != OK);
		{
			DVector<uint8_t>::Read r = data.read();
			DVector<uint8_t>::Write wr = nd.write();
			for (int i = 0; i < new_size; i++)
				wr[i] = r[ofs + i]; // levels, then the palette, follow in order
		}
		width = w;
		height = h;
		mipmaps--;
		data = nd;
		return;
	}
	// average 2x2 blocks: build the first mipmap level and keep only it
	if (generate_mipmaps(1) != OK)
		return;
	shrink_x2();
}

// Mirrors each row in place by swapping pixels from both ends; with an odd width the middle column
// stays. Indexed images work because only the indices move. YUV 4:2:2 is refused because its
// pixels cannot be moved singly out of their pairs.
void Image::flip_x() {
	ERR_FAIL_COND(empty());
	ERR_FAIL_COND(!_is_plain(format) || format == FORMAT_YUV_422);
	clear_mipmaps();
	int ps = get_format_pixel_size(format);
	DVector<uint8_t>::Write w = data.write();
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width / 2; x++) {
			uint8_t *a = &w[(y * width + x) * ps];
			uint8_t *b = &w[(y * width + (width - 1 - x)) * ps];
			for (int k = 0; k < ps; k++)
				SWAP(a[k], b[k]);
		}
	}
}

void Image::flip_y() {
	ERR_FAIL_COND(empty());
	ERR_FAIL_COND(!_is_plain(format));
	clear_mipmaps();
	// Whole rows are swapped, so pixel pairs stay intact and YUV 4:2:2 is allowed here. The row
	// length comes from _level_size() to include the padding of an odd width.
	int row = (int)_level_size(width, 1, format);
	DVector<uint8_t>::Write w = data.write();
	for (int y = 0; y < height / 2; y++) {
		uint8_t *a = &w[y * row];
		uint8_t *b = &w[(height - 1 - y) * row];
		for (int k = 0; k < row; k++)
			SWAP(a[k], b[k]);
	}
}

void Image::clear_mipmaps() {
	if (mipmaps == 0 || empty())
		return;
	int size = get_image_data_size(width, height, format, 0);
	int level = (int)_level_size(width, height, format);
	int pal = get_format_pallete_size(format);
	DVector<uint8_t> nd;
	ERR_FAIL_COND(nd.resize(size) != OK);
	{
		DVector<uint8_t>::Read r = data.read();
		DVector<uint8_t>::Write w = nd.write();
		for (int i = 0; i < level; i++)
			w[i] = r[i];
		// The palette moves from the end of the old buffer to directly after the base level, where
		// the shorter layout expects it.
		for (int i = 0; i < pal; i++)
			w[level + i] = r[data.size() - pal + i];
	}
	data = nd;
	mipmaps = 0;
}

// Rebuilds the chain from the base level; existing mipmaps are discarded. A negative amount, or
// one above what the size allows, means the full chain down to 1x1. Levels are averaged in RGBA
// and converted back at the end.
Error Image::generate_mipmaps(int p_amount) {
	ERR_FAIL_COND_V(empty(), ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(!_is_plain(format) || _is_indexed(format), ERR_UNAVAILABLE);
	int required = get_image_required_mipmaps(width, height, format);
	int amount = (p_amount < 0 || p_amount > required) ? required : p_amount;

	Format orig = format;
	Image base = *this;
	base.clear_mipmaps();
	base.convert(FORMAT_RGBA);

	int size = get_image_data_size(width, height, FORMAT_RGBA, amount);
	DVector<uint8_t> nd;
	ERR_FAIL_COND_V(nd.resize(size) != OK, ERR_OUT_OF_MEMORY);
	{
		DVector<uint8_t>::Read r = base.data.read();
		DVector<uint8_t>::Write w = nd.write();
		int l0 = width * height * 4;
		for (int i = 0; i < l0; i++)
			w[i] = r[i];
		int prev_ofs = 0, pw = width, ph = height;
		int ofs = l0;
		// Each level is made from the one before it, already in the same buffer, so the levels
		// must be built in this order.
		for (int m = 1; m <= amount; m++) {
			int lw = MAX(1, pw >> 1), lh = MAX(1, ph >> 1);
			for (int y = 0; y < lh; y++) {
				for (int x = 0; x < lw; x++) {
					// box filter over the (up to) 2x2 source pixels
					int x0 = MIN(x * 2, pw - 1), x1 = MIN(x * 2 + 1, pw - 1);
					int y0 = MIN(y * 2, ph - 1), y1 = MIN(y * 2 + 1, ph - 1);
					for (int c = 0; c < 4; c++) {
						int s = w[prev_ofs + (y0 * pw + x0) * 4 + c] + w[prev_ofs + (y0 * pw + x1) * 4 + c] +
								w[prev_ofs + (y1 * pw + x0) * 4 + c] + w[prev_ofs + (y1 * pw + x1) * 4 + c];
						// The + 2 rounds to nearest: 10, 11, 11, 11 sums to 43, and 45 / 4 gives
						// 11.
						w[ofs + (y * lw + x) * 4 + c] = (uint8_t)((s + 2) / 4);
					}
				}
			}
			prev_ofs = ofs;
			ofs += lw * lh * 4;
			pw = lw;
			ph = lh;
		}
	}
	Image res(width, height, amount, FORMAT_RGBA, nd);
	res.convert(orig);
	*this = res;
	return OK;
}

/* regions */

Image Image::get_rect(const Rect2 &p_area) const {
	ERR_FAIL_COND_V(empty(), Image());
	ERR_FAIL_COND_V(!_is_plain(format), Image());
	// The corners are truncated to whole pixels, the far one after adding position and size:
	// position 1.5 with size 1.5 covers pixels 1 and 2. The part outside the image is cut off, not
	// padded, so the result can be smaller than requested.
	int x0 = (int)p_area.pos.x, y0 = (int)p_area.pos.y;
	int x1 = (int)(p_area.pos.x + p_area.size.x), y1 = (int)(p_area.pos.y + p_area.size.y);
	x0 = CLAMP(x0, 0, width);
	y0 = CLAMP(y0, 0, height);
	x1 = CLAMP(x1, 0, width);
	y1 = CLAMP(y1, 0, height);
	if (x1 <= x0 || y1 <= y0)
		return Image();

	Image src = *this;
	src.clear_mipmaps();
	Format orig = src.format;
	bool back = !(orig == FORMAT_RGBA);
	if (back)
		src.convert(FORMAT_RGBA);
	Image dst;
	dst.create(x1 - x0, y1 - y0, 0, FORMAT_RGBA);
	{
		DVector<uint8_t>::Read r = src.data.read();
		DVector<uint8_t>::Write w = dst.data.write();
		for (int y = y0; y < y1; y++) {
			for (int x = x0; x < x1; x++) {
				for (int c = 0; c < 4; c++)
					w[((y - y0) * (x1 - x0) + (x - x0)) * 4 + c] = r[(y * width + x) * 4 + c];
			}
		}
	}
	// Converting back to an indexed format fits its palette, since a cut-out has no more colours
	// than its source.
	if (back)
		dst.convert(orig);
	return dst;
}

// Smallest rectangle of the base level that holds all pixels with alpha above 0. Formats without
// alpha read as opaque and give the full image; block formats and fully transparent images give an
// empty rectangle.
Rect2 Image::get_used_rect() const {
	if (empty() || !_is_plain(format))
		return Rect2();
	int minx = width, miny = height, maxx = -1, maxy = -1;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			if (get_pixel(x, y).a > 0) {
				minx = MIN(minx, x);
				miny = MIN(miny, y);
				maxx = MAX(maxx, x);
				maxy = MAX(maxy, y);
			}
		}
	}
	if (maxx < 0)
		return Rect2();
	// maxx and maxy are inclusive, so the size needs the + 1.
	return Rect2(minx, miny, maxx - minx + 1, maxy - miny + 1);
}

void Image::blit_rect(const Image &p_src, const Rect2 &p_src_rect, const Point2 &p_dest) {
	ERR_FAIL_COND(empty() || p_src.empty());
	ERR_FAIL_COND(format != p_src.format);
	// Raw bytes are copied, so both images must share a format in which a pixel stands on its own.
	// Indices would refer to different palettes, and YUV 4:2:2 pixels share chroma.
	ERR_FAIL_COND(!_is_plain(format) || _is_indexed(format) || format == FORMAT_YUV_422);
	clear_mipmaps();
	int ps = get_format_pixel_size(format);
	int sx0 = (int)p_src_rect.pos.x, sy0 = (int)p_src_rect.pos.y;
	int sw = (int)p_src_rect.size.x, sh = (int)p_src_rect.size.y;
	int dx0 = (int)p_dest.x, dy0 = (int)p_dest.y;
	DVector<uint8_t>::Read r = p_src.data.read();
	DVector<uint8_t>::Write w = data.write();
	for (int y = 0; y < sh; y++) {
		int sy = sy0 + y, dy = dy0 + y;
		// Clipping is done per row and per pixel against both images, so negative positions and
		// oversized rectangles simply copy less.
		if (sy < 0 || sy >= p_src.height || dy < 0 || dy >= height)
			continue;
		for (int x = 0; x < sw; x++) {
			int sx = sx0 + x, dx = dx0 + x;
			if (sx < 0 || sx >= p_src.width || dx < 0 || dx >= width)
				continue;
			for (int k = 0; k < ps; k++)
				w[(dy * width + dx) * ps + k] = r[(sy * p_src.width + sx) * ps + k];
		}
	}
}

// Blends p_src into this image at p_dest, with the alpha of the brush pixel at the same place as
// the blend factor: 0 leaves the target, 1 replaces it. Source and brush must be equal in size but
// can have any plain format, indexed included, as they are only read through get_pixel().
void Image::brush_transfer(const Image &p_src, const Image &p_brush, const Point2 &p_dest) {
	ERR_FAIL_COND(empty() || p_src.empty() || p_brush.empty());
	ERR_FAIL_COND(p_src.width != p_brush.width || p_src.height != p_brush.height);
	ERR_FAIL_COND(!_is_plain(format) || _is_indexed(format));
	ERR_FAIL_COND(!_is_plain(p_src.format) || !_is_plain(p_brush.format));
	clear_mipmaps();
	int dx0 = (int)p_dest.x, dy0 = (int)p_dest.y;
	for (int y = 0; y < p_src.height; y++) {
		int dy = dy0 + y;
		if (dy < 0 || dy >= height)
			continue;
		for (int x = 0; x < p_src.width; x++) {
			int dx = dx0 + x;
			if (dx < 0 || dx >= width)
				continue;
			float alpha = p_brush.get_pixel(x, y).a;
			if (alpha <= 0)
				continue;
			Color s = p_src.get_pixel(x, y);
			Color d = get_pixel(dx, dy);
			put_pixel(dx, dy, d.linear_interpolate(s, alpha));
		}
	}
}

Image Image::brushed(const Image &p_src, const Image &p_brush, const Point2 &p_dest) const {
	Image img = *this;
	img.brush_transfer(p_src, p_brush, p_dest);
	return img;
}

bool Image::detect_alpha() const {
	if (empty() || !_is_plain(format))
		return false;
	// Looks at the base level and stops at the first pixel that is not fully opaque. Opaque images
	// are the slow case, since each pixel is then read through get_pixel() and its checks.
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			if (get_pixel(x, y).a < 1.0f)
				return true;
		}
	}
	return false;
}

void Image::fix_alpha_edges() {
	// fully transparent pixels next to visible ones take the colour of the
	// nearest visible pixel (within 2 pixels), so filtering does not bleed
	// dark edges in
	ERR_FAIL_COND(empty());
	if (format != FORMAT_RGBA)
		return; // only RGBA keeps colour under transparency
	const int radius = 2;
	DVector<uint8_t> src = data;
	DVector<uint8_t>::Read r = src.read();
	DVector<uint8_t>::Write w = data.write();
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			const uint8_t *p = &r[(y * width + x) * 4];
			if (p[3] != 0)
				continue;
			int best = -1;
			int best_dist = 0x7FFFFFFF;
			for (int j = -radius; j <= radius; j++) {
				int yy = y + j;
				if (yy < 0 || yy >= height)
					continue;
				for (int i = -radius; i <= radius; i++) {
					int xx = x + i;
					if (xx < 0 || xx >= width)
						continue;
					const uint8_t *q = &r[(yy * width + xx) * 4];
					// Only pixels with alpha of at least 128 can lend their colour. Filled pixels
					// keep alpha 0, so a colour does not spread from one filled pixel to the next.
					if (q[3] < 128)
						continue;
					// The squared distance is enough for comparing. On a tie the strict test keeps
					// the first pixel found, going row by row from the top left.
					int dist = i * i + j * j;
					if (dist < best_dist) {
						best_dist = dist;
						best = yy * width + xx;
					}
				}
			}
			if (best >= 0) {
				uint8_t *d = &w[(y * width + x) * 4];
				d[0] = r[best * 4 + 0];
				d[1] = r[best * 4 + 1];
				d[2] = r[best * 4 + 2];
			}
		}
	}
}

// Scales the colour of each pixel by its alpha, in place. Nothing records that it was done, so a
// second call darkens the image again.
void Image::premultiply_alpha() {
	ERR_FAIL_COND(empty());
	if (format != FORMAT_RGBA)
		return;
	DVector<uint8_t>::Write w = data.write();
	// Counted from the buffer size, so the mipmap levels are processed along with the base level.
	int n = data.size() / 4;
	for (int i = 0; i < n; i++) {
		uint8_t *p = &w[i * 4];
		for (int c = 0; c < 3; c++)
			p[c] = (uint8_t)((p[c] * p[3] + 127) / 255);
	}
}

/* compression (codecs are installed by the image modules) */

bool Image::is_compressed() const {
	// A range test on the enum order, with the block formats lying between the plain ones and
	// FORMAT_CUSTOM. Custom data does not count as compressed.
	return format >= FORMAT_BC1 && format < FORMAT_CUSTOM;
}

Error Image::compress(CompressMode p_mode) {
	void (*func)(Image *) = nullptr;
	switch (p_mode) {
		case COMPRESS_BC: func = _image_compress_bc_func; break;
		case COMPRESS_PVRTC2: func = _image_compress_pvrtc2_func; break;
		case COMPRESS_PVRTC4: func = _image_compress_pvrtc4_func; break;
		case COMPRESS_ETC: func = _image_compress_etc_func; break;
		default: ERR_FAIL_V(ERR_INVALID_PARAMETER);
	}
	ERR_FAIL_COND_V(!func, ERR_UNAVAILABLE); // no codec installed
	// The hook replaces the content of this image itself and returns nothing, so OK says that a
	// codec was called, not that the format changed.
	func(this);
	return OK;
}

// The error code is not passed on: without a codec the result is an unchanged copy, which
// is_compressed() can tell apart.
Image Image::compressed(int p_mode) const {
	Image img = *this;
	img.compress((CompressMode)p_mode);
	return img;
}

// The hook is picked by format family, again by enum order. Images that are not compressed count
// as success, and the ATC formats match no family, so they end in ERR_UNAVAILABLE.
Error Image::decompress() {
	if (!is_compressed())
		return OK;
	void (*func)(Image *) = nullptr;
	if (format >= FORMAT_BC1 && format <= FORMAT_BC5)
		func = _image_decompress_bc;
	else if (format >= FORMAT_PVRTC2 && format <= FORMAT_PVRTC4_ALPHA)
		func = _image_decompress_pvrtc;
	else if (format == FORMAT_ETC)
		func = _image_decompress_etc;
	ERR_FAIL_COND_V(!func, ERR_UNAVAILABLE); // no codec installed
	func(this);
	return OK;
}

// As in compressed(), a failure is not reported and the copy comes back still compressed.
Image Image::decompressed() const {
	Image img = *this;
	img.decompress();
	return img;
}

Error Image::load(const String &p_path) {
	ERR_FAIL_COND_V(!load_func, ERR_UNAVAILABLE); // no image loader installed
	// The loader receives this image and fills it; its error code goes straight back to the
	// caller.
	return load_func(p_path, this);
}

Error Image::save_png(const String &p_path) const {
	ERR_FAIL_COND_V(!save_png_func, ERR_UNAVAILABLE); // no PNG saver installed
	return save_png_func(p_path, *this);
}
