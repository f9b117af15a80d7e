/*
 * Converts between PNG bytes and Image objects through libpng's simplified API. Loading a file
 * reads it whole and hands the bytes to the buffer decoder; saving one reduces the image to a
 * single level of RGB or RGBA, encodes it into a buffer and writes that out. Installing puts the
 * file routines into Image's static function pointers, which is how Image reaches them. No state
 * is kept here between calls.
 */
#include "drivers/png/image_loader_png.h"

#include "core/os/file_access.h"

#include <string.h>

#ifdef VEXEL_HAS_PNG
#include <png.h>
#endif

bool ImageLoaderPNG::is_available() {
#ifdef VEXEL_HAS_PNG
	return true;
#else
	return false;
#endif
}

bool ImageLoaderPNG::handles_path(const String &p_path) {
	return p_path.extension().to_lower() == "png";
}

Error ImageLoaderPNG::load_from_buffer(const uint8_t *p_data, int p_size, Image *r_image) {
	ERR_FAIL_NULL_V(r_image, ERR_INVALID_PARAMETER);
#ifdef VEXEL_HAS_PNG
	ERR_FAIL_COND_V(!p_data || p_size < 8, ERR_FILE_CORRUPT);
	// A wrong signature yields ERR_FILE_UNRECOGNIZED, while failures past this point yield
	// ERR_FILE_CORRUPT, so a caller can tell another file type from a bad PNG.
	if (png_sig_cmp((png_const_bytep)p_data, 0, 8) != 0)
		return ERR_FILE_UNRECOGNIZED;
	png_image pi;
	memset(&pi, 0, sizeof(pi));
	pi.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_memory(&pi, p_data, p_size)) {
		ERR_EXPLAIN(pi.message);
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	// The cap bounds the allocation below: 16384 x 16384 x 4 bytes is 1 GiB, which still fits a
	// signed 32-bit size.
	if (pi.width == 0 || pi.height == 0 || pi.width > 16384 || pi.height > 16384) {
		png_image_free(&pi);
		ERR_EXPLAIN("PNG image too large");
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	Image::Format fmt;
	bool alpha = pi.format & PNG_FORMAT_FLAG_ALPHA;
	// Overwriting pi.format makes libpng convert while reading, so palette and 16-bit files also
	// come out as 8 bits per channel. Only the file's colour and alpha flags decide the layout.
	if (pi.format & PNG_FORMAT_FLAG_COLOR) {
		pi.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
		fmt = alpha ? Image::FORMAT_RGBA : Image::FORMAT_RGB;
	} else {
		pi.format = alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY;
		fmt = alpha ? Image::FORMAT_GRAYSCALE_ALPHA : Image::FORMAT_GRAYSCALE;
	}
	DVector<uint8_t> data;
	// PNG_IMAGE_SIZE reads pi.format, so the layout must be chosen first: 10 x 10 in RGB gives 300
	// bytes.
	data.resize(PNG_IMAGE_SIZE(pi));
	{
		// Write access ends with this block, before the data is passed to the Image.
		DVector<uint8_t>::Write w = data.write();
		if (!png_image_finish_read(&pi, nullptr, w.ptr(), 0, nullptr)) {
			ERR_EXPLAIN(pi.message);
			png_image_free(&pi);
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
	}
	png_image_free(&pi);
	*r_image = Image(pi.width, pi.height, 0, fmt, data);
	return OK;
#else
	ERR_EXPLAIN("PNG images are not available: this build has no libpng.");
	ERR_FAIL_V(ERR_UNAVAILABLE);
#endif
}

Error ImageLoaderPNG::load_image(const String &p_path, Image *r_image) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f)
		return err != OK ? err : ERR_FILE_CANT_OPEN;
	uint64_t len = f->get_len();
	// The decoder takes its size as an int, so longer files are refused before anything is
	// allocated.
	if (len > 0x7FFFFFFF) {
		memdelete(f);
		return ERR_FILE_CORRUPT;
	}
	uint8_t *data = (uint8_t *)memalloc(len ? len : 1);
	int read = f->get_buffer(data, (int)len);
	memdelete(f);
	if (read != (int)len) {
		memfree(data);
		return ERR_FILE_CANT_READ;
	}
	err = load_from_buffer(data, (int)len, r_image);
	memfree(data);
	return err;
}

Error ImageLoaderPNG::save_to_buffer(const Image &p_image, DVector<uint8_t> *r_buffer) {
	ERR_FAIL_NULL_V(r_buffer, ERR_INVALID_PARAMETER);
#ifdef VEXEL_HAS_PNG
	png_image pi;
	memset(&pi, 0, sizeof(pi));
	pi.version = PNG_IMAGE_VERSION;
	pi.width = p_image.get_width();
	pi.height = p_image.get_height();
	switch (p_image.get_format()) {
		case Image::FORMAT_GRAYSCALE: pi.format = PNG_FORMAT_GRAY; break;
		case Image::FORMAT_GRAYSCALE_ALPHA: pi.format = PNG_FORMAT_GA; break;
		case Image::FORMAT_RGB: pi.format = PNG_FORMAT_RGB; break;
		case Image::FORMAT_RGBA: pi.format = PNG_FORMAT_RGBA; break;
		default: ERR_FAIL_V(ERR_INVALID_PARAMETER);
	}
	// Only the first level is encoded, so extra data such as mipmaps is accepted: 4 x 4 RGBA needs
	// at least 64 bytes. The 64-bit product keeps large dimensions from wrapping.
	int64_t base = (int64_t)pi.width * pi.height * Image::get_format_pixel_size(p_image.get_format());
	DVector<uint8_t> data = p_image.get_data();
	ERR_FAIL_COND_V(base <= 0 || data.size() < base, ERR_INVALID_DATA);
	DVector<uint8_t>::Read r = data.read();
	png_alloc_size_t size = 0;
	// With a null buffer libpng only reports the size needed; the second call does the writing.
	if (!png_image_write_to_memory(&pi, nullptr, &size, 0, r.ptr(), 0, nullptr) || size == 0 || size > 0x7FFFFFFF) {
		png_image_free(&pi);
		ERR_FAIL_V(ERR_INVALID_DATA);
	}
	DVector<uint8_t> out;
	out.resize((int)size);
	{
		DVector<uint8_t>::Write w = out.write();
		if (!png_image_write_to_memory(&pi, w.ptr(), &size, 0, r.ptr(), 0, nullptr)) {
			png_image_free(&pi);
			ERR_FAIL_V(ERR_INVALID_DATA);
		}
	}
	png_image_free(&pi);
	// The second call stores the byte count really written in size.
	out.resize((int)size);
	*r_buffer = out;
	return OK;
#else
	ERR_EXPLAIN("PNG images are not available: this build has no libpng.");
	ERR_FAIL_V(ERR_UNAVAILABLE);
#endif
}

Error ImageLoaderPNG::save_image(const String &p_path, const Image &p_image) {
	Image img = p_image;
	img.clear_mipmaps();
	// Grayscale images are widened to RGBA here too, although save_to_buffer could encode them
	// directly.
	if (img.get_format() != Image::FORMAT_RGB && img.get_format() != Image::FORMAT_RGBA)
		img.convert(Image::FORMAT_RGBA);
	ERR_FAIL_COND_V(img.empty() || (img.get_format() != Image::FORMAT_RGB && img.get_format() != Image::FORMAT_RGBA), ERR_INVALID_DATA);
	DVector<uint8_t> bytes;
	Error err = save_to_buffer(img, &bytes);
	if (err != OK)
		return err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::WRITE, &err);
	if (!f)
		return err != OK ? err : ERR_FILE_CANT_WRITE;
	DVector<uint8_t>::Read r = bytes.read();
	f->store_buffer(r.ptr(), bytes.size());
	memdelete(f);
	return OK;
}

static Error _load_image_hook(const String &p_path, Image *r_image) {
	if (!ImageLoaderPNG::handles_path(p_path))
		return ERR_FILE_UNRECOGNIZED;
	return ImageLoaderPNG::load_image(p_path, r_image);
}

void ImageLoaderPNG::install() {
	Image::load_func = _load_image_hook;
	Image::save_png_func = save_image;
}

void ImageLoaderPNG::uninstall() {
	// Each pointer is cleared only if it is still ours, so a replacement installed later survives.
	if (Image::load_func == _load_image_hook)
		Image::load_func = nullptr;
	if (Image::save_png_func == save_image)
		Image::save_png_func = nullptr;
}
