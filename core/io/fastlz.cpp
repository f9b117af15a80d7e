/*
 * Compresses a buffer with a greedy one-pass search and unpacks the result again. The compressor
 * remembers the latest position for each three-byte hash, verifies and extends the candidate,
 * flushes the bytes since anchor as literals and then emits the match through Emitter. The decoder
 * replays these instructions, checking each length and distance against its buffers before
 * copying. Both sides depend on the same bit layout, so a change in Emitter needs its counterpart
 * in fastlz_decompress.
 */
#include "core/io/fastlz.h"

#include <stdint.h>
#include <string.h>

namespace {

const int HASH_LOG = 13;
const int HASH_SIZE = 1 << HASH_LOG;
const int MAX_COPY = 32; // longest literal run of one instruction
const int L1_MAX_LEN = 264; // 7 + 2 + 255
const int L1_MAX_DISTANCE = 8192; // back-distance, inclusive
// At distance 8192 the low byte would be 255 with 31 in the high bits, which is the far marker, so
// near matches stop one earlier.
const int L2_NEAR_MAX_DISTANCE = 8191; // (31 << 8 | 254) + 1
const int L2_FAR_MAX_DISTANCE = 65535 + 8192;

inline uint32_t read3(const uint8_t *p) {
	return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16);
}

inline uint32_t hash3(const uint8_t *p) {
	return (read3(p) * 2654435761u) >> (32 - HASH_LOG);
}

struct Emitter {
	uint8_t *op;
	const uint8_t *in;

	void literals(int p_from, int p_to) {
		while (p_from < p_to) {
			// Longer runs are split: 70 bytes go out as 32, 32 and 6 and take 73 bytes.
			int run = p_to - p_from;
			if (run > MAX_COPY)
				run = MAX_COPY;
			*op++ = (uint8_t)(run - 1);
			memcpy(op, in + p_from, run);
			op += run;
			p_from += run;
		}
	}

	// One level 1 match instruction: 3 <= len <= 264, 1 <= dist <= 8192.
	void match1(int len, int dist) {
		int d = dist - 1;
		int l = len - 2;
		if (l < 7) {
			*op++ = (uint8_t)((l << 5) + (d >> 8));
		} else {
			*op++ = (uint8_t)((7 << 5) + (d >> 8));
			*op++ = (uint8_t)(l - 7);
		}
		*op++ = (uint8_t)(d & 255);
	}

	// One level 2 match instruction, any len >= 3.
	void match2(int len, int dist) {
		int l = len - 2;
		bool far = dist > L2_NEAR_MAX_DISTANCE;
		int d = far ? 0 : dist - 1;
		int hi = far ? 31 : (d >> 8);
		if (l < 7) {
			*op++ = (uint8_t)((l << 5) + hi);
		} else {
			*op++ = (uint8_t)((7 << 5) + hi);
			// The chain must end in a byte below 255, so a remainder of exactly 255 is followed by
			// 0. For len 300 the bytes are 255 and 36.
			for (l -= 7; l >= 255; l -= 255)
				*op++ = 255;
			*op++ = (uint8_t)l;
		}
		if (far) {
			// A distance of 10000 leaves 1808, stored as 255, 7, 16.
			int fd = dist - 8192;
			*op++ = 255;
			*op++ = (uint8_t)(fd >> 8);
			*op++ = (uint8_t)(fd & 255);
		} else {
			*op++ = (uint8_t)(d & 255);
		}
	}
};

} // namespace

int fastlz_max_output(int p_length) {
	if (p_length <= 0)
		return 66;
	// Output made only of literals adds one byte per 32, about 3 percent, which the 6 percent
	// covers.
	int64_t n = (int64_t)p_length + (int64_t)p_length * 6 / 100;
	if (n < 66)
		n = 66;
	if (n > 0x7FFFFFFF)
		n = 0x7FFFFFFF;
	return (int)n;
}

int fastlz_compress_level(int p_level, const void *p_input, int p_length, void *p_output) {
	if ((p_level != 1 && p_level != 2) || p_length <= 0 || !p_input || !p_output)
		return 0;
	const uint8_t *in = (const uint8_t *)p_input;
	Emitter e;
	e.op = (uint8_t *)p_output;
	e.in = in;
	uint8_t *start = e.op;

	const int max_distance = p_level == 1 ? L1_MAX_DISTANCE : L2_FAR_MAX_DISTANCE;
	// Unseen hashes point at position 0, so the first bytes are candidates
	// too; every candidate is verified before use.
	int32_t htab[HASH_SIZE];
	for (int i = 0; i < HASH_SIZE; i++)
		htab[i] = 0;

	int anchor = 0; // first byte not yet emitted
	int ip = 1; // the first byte is always a literal
	const int limit = p_length - 3; // a match needs three bytes at ip
	while (ip <= limit) {
		uint32_t h = hash3(in + ip);
		int32_t ref = htab[h];
		htab[h] = ip;
		int dist = ip - ref;
		if (dist <= 0 || dist > max_distance || read3(in + ref) != read3(in + ip)) {
			ip++;
			continue;
		}
		int len = 3;
		int max_len = p_length - ip;
		// The match may run past ip into itself; the decoder reproduces such an overlap by copying
		// byte by byte.
		while (len < max_len && in[ref + len] == in[ip + len])
			len++;
		if (p_level == 2 && dist > L2_NEAR_MAX_DISTANCE && len < 5) {
			ip++; // a far match costs two more bytes: not worth it this short
			continue;
		}
		e.literals(anchor, ip);
		if (p_level == 1) {
			int rest = len;
			while (rest >= 3) {
				int l = rest > L1_MAX_LEN ? L1_MAX_LEN : rest;
				// A length of 266 is split into 263 and 3, since taking 264 would leave 2, too
				// short for a match.
				if (rest - l > 0 && rest - l < 3)
					l = rest - 3; // leave a whole match for the next instruction
				e.match1(l, dist);
				rest -= l;
			}
			len -= rest; // a tail of 1-2 bytes goes out as literals
		} else {
			e.match2(len, dist);
		}
		ip += len;
		anchor = ip;
		// keep the table fresh with the last positions of the match
		if (ip - 2 <= limit)
			htab[hash3(in + ip - 2)] = ip - 2;
		// hash3 reads three bytes, so a position beyond limit must not be hashed.
		if (ip - 1 <= limit)
			htab[hash3(in + ip - 1)] = ip - 1;
	}
	e.literals(anchor, p_length);
	// The first instruction is a literal run with its top bits clear, so the level fits there; the
	// decoder masks it off again.
	if (p_level == 2)
		start[0] |= (1 << 5);
	return (int)(e.op - start);
}

int fastlz_compress(const void *p_input, int p_length, void *p_output) {
	return fastlz_compress_level(p_length < 65536 ? 1 : 2, p_input, p_length, p_output);
}

int fastlz_decompress(const void *p_input, int p_length, void *p_output, int p_maxout) {
	if (p_length <= 0 || !p_input || !p_output || p_maxout < 0)
		return 0;
	const uint8_t *ip = (const uint8_t *)p_input;
	const uint8_t *ip_end = ip + p_length;
	uint8_t *op = (uint8_t *)p_output;
	uint8_t *const op_start = op;
	uint8_t *const op_end = op + p_maxout;

	int level = (ip[0] >> 5) + 1;
	if (level != 1 && level != 2)
		return 0;

	uint32_t ctrl = *ip++ & 31;
	for (;;) {
		if (ctrl >= 32) {
			size_t len = (ctrl >> 5) - 1;
			size_t ofs = (ctrl & 31) << 8;
			if (len == 7 - 1) {
				if (level == 1) {
					if (ip >= ip_end)
						return 0;
					len += *ip++;
				} else {
					uint8_t code;
					do {
						if (ip >= ip_end)
							return 0;
						code = *ip++;
						len += code;
						// Checked after each byte, so a long chain of 255s stops early and len
						// cannot wrap.
						if (len > (size_t)p_maxout)
							return 0;
					} while (code == 255);
				}
			}
			if (ip >= ip_end)
				return 0;
			uint8_t code = *ip++;
			len += 3;
			size_t back = ofs + code + 1;
			if (level == 2 && code == 255 && ofs == (31u << 8)) {
				if (ip_end - ip < 2)
					return 0;
				back = (((size_t)ip[0] << 8) | ip[1]) + 8192;
				ip += 2;
			}
			if (back > (size_t)(op - op_start) || len > (size_t)(op_end - op))
				return 0;
			const uint8_t *ref = op - back;
			// memcpy needs separate ranges. When back is smaller than len, the copy has to read
			// bytes it has just written.
			if (back >= len) {
				memcpy(op, ref, len);
				op += len;
			} else {
				for (size_t i = 0; i < len; i++)
					*op++ = *ref++;
			}
		} else {
			size_t run = ctrl + 1;
			if (run > (size_t)(ip_end - ip) || run > (size_t)(op_end - op))
				return 0;
			memcpy(op, ip, run);
			ip += run;
			op += run;
		}
		if (ip >= ip_end)
			break;
		ctrl = *ip++;
	}
	return (int)(op - op_start);
}
