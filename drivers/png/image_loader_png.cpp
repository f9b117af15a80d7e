#include "drivers/png/image_loader_png.h"

#include "core/os/file_access.h"
#include "scene/io/image_packers.h"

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
	if (png_sig_cmp((png_const_bytep)p_data, 0, 8) != 0)
		return ERR_FILE_UNRECOGNIZED;
	DVector<uint8_t> bytes;
	bytes.resize(p_size);
	{
		DVector<uint8_t>::Write w = bytes.write();
		memcpy(w.ptr(), p_data, p_size);
	}
	// The decoder of the binary resources' packed images does the work.
	Image img = ImagePackers::unpack_png(bytes);
	if (img.empty())
		return ERR_FILE_CORRUPT;
	*r_image = img;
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

Error ImageLoaderPNG::save_image(const String &p_path, const Image &p_image) {
#ifdef VEXEL_HAS_PNG
	DVector<uint8_t> bytes = ImagePackers::pack_png(p_image);
	ERR_FAIL_COND_V(bytes.size() == 0, ERR_INVALID_DATA);
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::WRITE, &err);
	if (!f)
		return err != OK ? err : ERR_FILE_CANT_WRITE;
	DVector<uint8_t>::Read r = bytes.read();
	f->store_buffer(r.ptr(), bytes.size());
	memdelete(f);
	return OK;
#else
	ERR_EXPLAIN("PNG images are not available: this build has no libpng.");
	ERR_FAIL_V(ERR_UNAVAILABLE);
#endif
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
	if (Image::load_func == _load_image_hook)
		Image::load_func = nullptr;
	if (Image::save_png_func == save_image)
		Image::save_png_func = nullptr;
}
