#ifndef VX_COMPRESSION_H
#define VX_COMPRESSION_H

#include "core/typedefs.h"

// Block compression for the compressed-file container and compressed
// resources: FastLZ (mode 0) and Deflate (mode 1, a zlib stream with header
// at the default level).
class Compression {
public:
	enum Mode {
		MODE_FASTLZ,
		MODE_DEFLATE
	};

	// Returns the compressed size, or -1 for an unknown mode or a failure.
	// p_dst must hold get_max_compressed_buffer_size(p_src_size) bytes.
	static int compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode = MODE_FASTLZ);
	static int get_max_compressed_buffer_size(int p_src_size, Mode p_mode = MODE_FASTLZ);
	// Decompresses into p_dst, writing at most p_dst_max_size bytes. Returns
	// the decompressed size, or -1 for an unknown mode or corrupt data.
	static int decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Mode p_mode = MODE_FASTLZ);
};

#endif
