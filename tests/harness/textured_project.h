#ifndef VX_TESTS_TEXTURED_PROJECT_H
#define VX_TESTS_TEXTURED_PROJECT_H

#include "core/image.h"

// The project in tests/fixtures/projects/textured_zip: all its files are in
// data.zip, which the engine finds in the project folder. Its main scene
// (res://main.scn) has a root "Main" whose metadata "texture" holds a 16x8
// RGBA image, stored in the scene file as PNG, and a child "Sprite"; Main's
// "enter_tree" prints Main's tree. The Linux and Windows test programs both
// check what the engine reads back against this.

inline Image textured_project_texture() {
	const int w = 16, h = 8;
	DVector<uint8_t> data;
	data.resize(w * h * 4);
	{
		DVector<uint8_t>::Write wr = data.write();
		uint8_t *p = wr.ptr();
		for (int y = 0; y < h; y++) {
			for (int x = 0; x < w; x++) {
				uint8_t *px = p + (y * w + x) * 4;
				px[0] = (uint8_t)(x * 17);
				px[1] = (uint8_t)(y * 36);
				px[2] = (uint8_t)((x ^ y) * 15);
				px[3] = (uint8_t)(255 - x * 8);
			}
		}
	}
	return Image(w, h, 0, Image::FORMAT_RGBA, data);
}

// What a run of the project prints, line by line, on every platform.
static const char *const textured_project_output[] = { ".", "Sprite" };

#endif
