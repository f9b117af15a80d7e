/*
 * Loads an image file and wraps it in a new ImageTexture. WebP files are read whole and decoded by
 * ImagePackers, other extensions go through Image::load, and both ways meet at the check for an
 * empty image.
 */
#include "scene/io/resource_format_image.h"

#include "core/os/file_access.h"
#include "scene/io/image_packers.h"
#include "scene/resources/texture.h"

Ref<Resource> ResourceFormatLoaderImageTexture::load(const String &p_path, const String &p_original_path, Error *r_error) {
	// Set up front so that an early return reports a failure; later steps replace it where they
	// know more.
	if (r_error)
		*r_error = ERR_FILE_CANT_OPEN;
	Image image;
	String ext = p_path.extension().to_lower();
	if (ext == "webp") {
		if (!ImagePackers::has_webp()) {
			if (r_error)
				*r_error = ERR_UNAVAILABLE;
			ERR_EXPLAIN(String("This build cannot read WebP images: " + p_path).utf8().get_data());
			ERR_FAIL_V(Ref<Resource>());
		}
		Vector<uint8_t> bytes = FileAccess::get_file_as_array(p_path);
		if (bytes.empty()) {
			ERR_EXPLAIN(String("Cannot open image file: " + p_path).utf8().get_data());
			ERR_FAIL_V(Ref<Resource>());
		}
		DVector<uint8_t> buffer;
		buffer.resize(bytes.size());
		{
			// The scope closes the write access before unpack_webp reads the buffer.
			DVector<uint8_t>::Write w = buffer.write();
			memcpy(w.ptr(), bytes.ptr(), bytes.size());
		}
		image = ImagePackers::unpack_webp(buffer);
	} else {
		Error err = image.load(p_path);
		if (err != OK) {
			if (r_error)
				*r_error = err;
			ERR_EXPLAIN(String("Cannot load image file: " + p_path).utf8().get_data());
			ERR_FAIL_V(Ref<Resource>());
		}
	}
	// unpack_webp reports a failure only through an empty image, so a broken WebP file gets its
	// error code here.
	if (image.empty()) {
		if (r_error)
			*r_error = ERR_FILE_CORRUPT;
		ERR_EXPLAIN(String("Invalid image file: " + p_path).utf8().get_data());
		ERR_FAIL_V(Ref<Resource>());
	}
	Ref<ImageTexture> texture = memnew(ImageTexture);
	texture->create_from_image(image);
	if (r_error)
		*r_error = OK;
	return texture;
}

void ResourceFormatLoaderImageTexture::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("png");
	p_extensions->push_back("webp");
}

bool ResourceFormatLoaderImageTexture::handles_type(const String &p_type) const {
	return p_type == "Texture" || p_type == "ImageTexture";
}

// Goes by the extension alone, without opening the file, and must match the list in
// get_recognized_extensions.
String ResourceFormatLoaderImageTexture::get_resource_type(const String &p_path) const {
	String ext = p_path.extension().to_lower();
	if (ext == "png" || ext == "webp")
		return "ImageTexture";
	return "";
}
