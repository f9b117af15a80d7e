#ifndef VX_IMAGE_PACKERS_H
#define VX_IMAGE_PACKERS_H

#include "core/image.h"

// The packed image encodings of binary resources: lossless (PNG) and lossy
// (WebP, where the build has it). Installed into Image's packer hooks by
// the scene type registration.
namespace ImagePackers {

// Grayscale, grayscale-alpha, RGB and RGBA images are packed as they are;
// other uncompressed formats go through RGBA. Only the first mipmap level
// is kept. An empty result means the image could not be packed.
DVector<uint8_t> pack_png(const Image &p_image);
// A PNG of at most MAX_SIDE pixels a side; anything else gives an empty image.
Image unpack_png(const DVector<uint8_t> &p_buffer);

bool has_webp();
DVector<uint8_t> pack_webp(const Image &p_image, float p_quality);
Image unpack_webp(const DVector<uint8_t> &p_buffer);

enum {
	MAX_SIDE = 16384,
};

void install();
void uninstall();

} // namespace ImagePackers

#endif
