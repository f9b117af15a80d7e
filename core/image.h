#ifndef VX_IMAGE_H
#define VX_IMAGE_H

#include "core/dvector.h"
#include "core/error_list.h"
#include "core/math/color.h"
#include "core/math/math_2d.h"

class String;

// An image: width, height, the number of extra mipmap levels, the format and
// the bytes of every level, largest first (indexed formats keep their
// palette after the last level). A value type: copies share the byte array
// until one of them is written.
class Image {
public:
	enum Format {
		FORMAT_GRAYSCALE, // 1 byte: luminance
		FORMAT_INTENSITY, // 1 byte: white with this alpha
		FORMAT_GRAYSCALE_ALPHA, // 2 bytes
		FORMAT_RGB, // 3 bytes
		FORMAT_RGBA, // 4 bytes
		FORMAT_INDEXED, // 1 byte index, then a palette of 256 RGB entries
		FORMAT_INDEXED_ALPHA, // 1 byte index, then a palette of 256 RGBA entries
		FORMAT_YUV_422, // 2 bytes per pixel (pairs of pixels share U and V)
		FORMAT_YUV_444, // 3 bytes
		FORMAT_BC1, // 4x4 blocks of 8 bytes
		FORMAT_BC2, // 4x4 blocks of 16 bytes
		FORMAT_BC3, // 4x4 blocks of 16 bytes
		FORMAT_BC4, // 4x4 blocks of 8 bytes
		FORMAT_BC5, // 4x4 blocks of 16 bytes
		FORMAT_PVRTC2, // 2 bits per pixel, at least 16x8
		FORMAT_PVRTC2_ALPHA,
		FORMAT_PVRTC4, // 4 bits per pixel, at least 8x8
		FORMAT_PVRTC4_ALPHA,
		FORMAT_ETC, // 4x4 blocks of 8 bytes
		FORMAT_ATC, // 4x4 blocks of 8 bytes
		FORMAT_ATC_ALPHA_EXPLICIT, // 4x4 blocks of 16 bytes
		FORMAT_ATC_ALPHA_INTERPOLATED, // 4x4 blocks of 16 bytes
		FORMAT_CUSTOM, // opaque bytes of any size
		FORMAT_MAX
	};

	enum Interpolation {
		INTERPOLATE_NEAREST,
		INTERPOLATE_BILINEAR,
		INTERPOLATE_CUBIC,
	};

	enum CompressMode {
		COMPRESS_BC,
		COMPRESS_PVRTC2,
		COMPRESS_PVRTC4,
		COMPRESS_ETC
	};

	// Hooks installed by the image modules and drivers.
	static Error (*save_png_func)(const String &p_path, const Image &p_img);
	static Error (*load_func)(const String &p_path, Image *r_image);
	static void (*_image_compress_bc_func)(Image *);
	static void (*_image_compress_pvrtc2_func)(Image *);
	static void (*_image_compress_pvrtc4_func)(Image *);
	static void (*_image_compress_etc_func)(Image *);
	static void (*_image_decompress_pvrtc)(Image *);
	static void (*_image_decompress_bc)(Image *);
	static void (*_image_decompress_etc)(Image *);
	static DVector<uint8_t> (*lossy_packer)(const Image &p_image, float p_quality);
	static Image (*lossy_unpacker)(const DVector<uint8_t> &p_buffer);
	static DVector<uint8_t> (*lossless_packer)(const Image &p_image);
	static Image (*lossless_unpacker)(const DVector<uint8_t> &p_buffer);

private:
	Format format = FORMAT_GRAYSCALE;
	DVector<uint8_t> data;
	int width = 0;
	int height = 0;
	int mipmaps = 0;

	static void _get_mipmap_offset_and_size(int p_width, int p_height, Format p_format, int p_mipmap, int *r_offset, int *r_width, int *r_height);
	bool _can_modify(Format p_format) const;
	Error _locate_pixel(int p_x, int p_y, int p_mipmap, int *r_offset, int *r_width) const;

public:
	int get_width() const { return width; }
	int get_height() const { return height; }
	int get_mipmaps() const { return mipmaps; }
	Format get_format() const { return format; }
	DVector<uint8_t> get_data() const { return data; }

	// No pixels (and no data).
	bool empty() const;

	// Colours of the formats with plain pixels (grayscale, intensity,
	// grayscale-alpha, RGB, RGBA, the indexed and the YUV formats); other
	// formats or positions outside the image report and give Color().
	Color get_pixel(int p_x, int p_y, int p_mipmap = 0) const;
	// Not available for indexed and compressed formats.
	void put_pixel(int p_x, int p_y, const Color &p_color, int p_mipmap = 0);

	// A blank image (zeroed data) of the given size, mipmap count and format.
	void create(int p_width, int p_height, int p_mipmaps, Format p_format);
	// An image over existing data; data of the wrong size for the format is
	// refused (the image becomes empty).
	void create(int p_width, int p_height, int p_mipmaps, Format p_format, const DVector<uint8_t> &p_data);

	// Converts between the plain-pixel formats (to an indexed format only
	// when the image has at most 256 colours).
	void convert(Format p_new_format);
	Image converted(int p_new_format) const;

	// Size of one pixel of a plain format, 0 for block formats.
	static int get_format_pixel_size(Format p_format);
	static int get_format_pallete_size(Format p_format);
	// Bytes needed by an image of this size, format and mipmap count
	// (palette included); 0 for an invalid request or the custom format.
	static int get_image_data_size(int p_width, int p_height, Format p_format, int p_mipmaps = 0);
	// Extra levels of a full mipmap chain down to 1x1.
	static int get_image_required_mipmaps(int p_width, int p_height, Format p_format);
	static String get_format_name(Format p_format);

	int get_mipmap_offset(int p_mipmap) const;
	void get_mipmap_offset_and_size(int p_mipmap, int &r_offset, int &r_size) const;
	void get_mipmap_offset_size_and_dimensions(int p_mipmap, int &r_offset, int &r_size, int &w, int &h) const;

	// Scales the image (plain RGB-like formats); mipmaps are dropped.
	void resize(int p_width, int p_height, Interpolation p_interpolation = INTERPOLATE_BILINEAR);
	Image resized(int p_width, int p_height, int p_interpolation = INTERPOLATE_BILINEAR) const;
	void resize_to_po2(bool p_square = false);
	void shrink_x2();
	void flip_x();
	void flip_y();

	Error generate_mipmaps(int p_amount = -1);
	void clear_mipmaps();

	// The part of the image inside the rectangle (clipped).
	Image get_rect(const Rect2 &p_area) const;
	// The smallest rectangle holding every pixel with alpha above zero.
	Rect2 get_used_rect() const;
	// Copies the p_src_rect part of p_src to p_dest (same format).
	void blit_rect(const Image &p_src, const Rect2 &p_src_rect, const Point2 &p_dest);
	// Blends p_src onto this image at p_dest through the alpha of p_brush.
	void brush_transfer(const Image &p_src, const Image &p_brush, const Point2 &p_dest);
	Image brushed(const Image &p_src, const Image &p_brush, const Point2 &p_dest) const;

	bool detect_alpha() const;
	void fix_alpha_edges();
	void premultiply_alpha();

	Error compress(CompressMode p_mode = COMPRESS_BC);
	Image compressed(int p_mode) const;
	Error decompress();
	Image decompressed() const;
	bool is_compressed() const;

	Error load(const String &p_path);
	Error save_png(const String &p_path) const;

	bool operator==(const Image &p_image) const;
	bool operator!=(const Image &p_image) const { return !(*this == p_image); }

	Image() {}
	Image(int p_width, int p_height, bool p_use_mipmaps, Format p_format);
	Image(int p_width, int p_height, int p_mipmaps, Format p_format, const DVector<uint8_t> &p_data);
};

#endif
