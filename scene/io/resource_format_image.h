#ifndef VX_RESOURCE_FORMAT_IMAGE_H
#define VX_RESOURCE_FORMAT_IMAGE_H

#include "core/io/resource_loader.h"

// PNG and WebP files load by path as ImageTexture (res://hero.png), with
// the default texture flags.
class ResourceFormatLoaderImageTexture : public ResourceFormatLoader {
public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

#endif
