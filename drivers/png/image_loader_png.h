#ifndef VX_IMAGE_LOADER_PNG_H
#define VX_IMAGE_LOADER_PNG_H

#include "core/image.h"
#include "core/ustring.h"

// PNG images through libpng: files (any path the file system opens) and
// bytes in memory. Installed as Image's loader and PNG saver at start-up;
// a build without libpng reports ERR_UNAVAILABLE with an explanation.
class ImageLoaderPNG {
public:
	static bool is_available();
	static Error load_from_buffer(const uint8_t *p_data, int p_size, Image *r_image);
	static Error load_image(const String &p_path, Image *r_image);
	static Error save_image(const String &p_path, const Image &p_image);
	// The first level of a grayscale, grayscale-alpha, RGB or RGBA image
	// as PNG bytes (other formats: ERR_INVALID_PARAMETER).
	static Error save_to_buffer(const Image &p_image, DVector<uint8_t> *r_buffer);
	// Whether a path names a file this loader reads (by extension).
	static bool handles_path(const String &p_path);

	static void install();
	static void uninstall();
};

#endif
