/*
 * Wraps FastLZ and zlib's deflate behind one pair of calls for whole memory blocks. Neither mode
 * hands the original length back separately, so the caller has to keep it and pass it to
 * decompress as p_dst_max_size; for short FastLZ blocks that is also what cuts off the padding.
 */
#include "core/io/compression.h"

#include <string.h>
#include <zlib.h>

#include "core/error_macros.h"
#include "core/io/fastlz.h"

// FastLZ works on at least 16 bytes: shorter inputs are padded with zeros
// and shorter outputs decoded into a scratch area.
static const int FASTLZ_MIN = 16;

int Compression::compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode) {
	ERR_FAIL_COND_V(p_src_size < 0, -1);
	switch (p_mode) {
		case MODE_FASTLZ: {
			// 5 bytes are compressed as 16, with 11 zeros added; decompress with p_dst_max_size 5
			// decodes all 16 and returns the first 5.
			if (p_src_size < FASTLZ_MIN) {
				uint8_t src[FASTLZ_MIN];
				memset(src, 0, FASTLZ_MIN);
				if (p_src_size)
					memcpy(src, p_src, p_src_size);
				return fastlz_compress(src, FASTLZ_MIN, p_dst);
			}
			return fastlz_compress(p_src, p_src_size, p_dst);
		}
		case MODE_DEFLATE: {
			// compress2 takes this as the room in p_dst, so the buffer must really be that large.
			uLongf dest_len = compressBound((uLong)p_src_size);
			int r = compress2(p_dst, &dest_len, p_src, (uLong)p_src_size, Z_DEFAULT_COMPRESSION);
			if (r != Z_OK)
				return -1;
			return (int)dest_len;
		}
	}
	ERR_FAIL_V(-1);
}

// Applies the same 16-byte minimum as compress, since a padded input needs the larger bound.
int Compression::get_max_compressed_buffer_size(int p_src_size, Mode p_mode) {
	switch (p_mode) {
		case MODE_FASTLZ:
			return fastlz_max_output(p_src_size < FASTLZ_MIN ? FASTLZ_MIN : p_src_size);
		case MODE_DEFLATE:
			return (int)compressBound((uLong)(p_src_size < 0 ? 0 : p_src_size));
	}
	ERR_FAIL_V(-1);
}

int Compression::decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Mode p_mode) {
	if (p_dst_max_size < 0 || p_src_size < 0)
		return -1;
	switch (p_mode) {
		case MODE_FASTLZ: {
			if (p_src_size == 0)
				return -1;
			if (p_dst_max_size < FASTLZ_MIN) {
				uint8_t dst[FASTLZ_MIN];
				int r = fastlz_decompress(p_src, p_src_size, dst, FASTLZ_MIN);
				if (r <= 0)
					return -1;
				int n = r < p_dst_max_size ? r : p_dst_max_size;
				memcpy(p_dst, dst, n);
				return n;
			}
			int r = fastlz_decompress(p_src, p_src_size, p_dst, p_dst_max_size);
			return r > 0 ? r : -1;
		}
		case MODE_DEFLATE: {
			z_stream strm;
			memset(&strm, 0, sizeof(strm));
			if (inflateInit(&strm) != Z_OK)
				return -1;
			strm.next_in = (Bytef *)p_src;
			strm.avail_in = (uInt)p_src_size;
			uint8_t dummy = 0; // zlib wants an output pointer even for an empty block
			strm.next_out = p_dst_max_size ? p_dst : &dummy;
			strm.avail_out = (uInt)p_dst_max_size;
			// Z_FINISH asks for everything in one call, so Z_STREAM_END comes only if the stream
			// was complete and its output fitted.
			int r = inflate(&strm, Z_FINISH);
			int total = (int)strm.total_out;
			inflateEnd(&strm);
			if (r != Z_STREAM_END)
				return -1; // corrupt, truncated, or larger than the output
			return total;
		}
	}
	ERR_FAIL_V(-1);
}
