/*
 * Computes MD5, SHA-256, HMAC-SHA-256 and AES-256 with plain integer arithmetic. Both hashes
 * stream the same way: start loads the initial state, update cuts input into 64-byte blocks and
 * keeps a partial one in buf, and finish pads through update before writing the state out. A
 * context therefore needs start before each message, also after a finish. For AES, set_key has to
 * expand the key before either block method runs; those methods keep nothing between calls.
 */
#include "core/io/crypto_portable.h"

#include <string.h>

namespace crypto_portable {

// c must be 1 to 31, because shifting a 32-bit value by 32 is undefined.
static inline uint32_t rotl(uint32_t x, int c) {
	return (x << c) | (x >> (32 - c));
}

static inline uint32_t rotr(uint32_t x, int c) {
	return (x >> c) | (x << (32 - c));
}

// MD5

static const uint32_t MD5_K[64] = {
	0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
	0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
	0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
	0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
	0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
	0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
	0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
	0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391
};

static const int MD5_S[64] = {
	7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
	5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
	4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
	6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21
};

// Mixes one 64-byte block into h. Words are assembled byte by byte, low byte first, so neither the
// host's byte order nor the alignment of p matters.
static void md5_block(uint32_t h[4], const uint8_t *p) {
	uint32_t m[16];
	for (int i = 0; i < 16; i++)
		m[i] = (uint32_t)p[i * 4] | ((uint32_t)p[i * 4 + 1] << 8) | ((uint32_t)p[i * 4 + 2] << 16) | ((uint32_t)p[i * 4 + 3] << 24);
	uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
	for (int i = 0; i < 64; i++) {
		uint32_t f;
		int g;
		// Each group of 16 steps reads every message word once, in its own order: step 16 takes
		// word (5 * 16 + 1) % 16 = 1, step 17 takes word 6.
		if (i < 16) {
			f = (b & c) | (~b & d);
			g = i;
		} else if (i < 32) {
			f = (d & b) | (~d & c);
			g = (5 * i + 1) % 16;
		} else if (i < 48) {
			f = b ^ c ^ d;
			g = (3 * i + 5) % 16;
		} else {
			f = c ^ (b | ~d);
			g = (7 * i) % 16;
		}
		// The old d has to wait in t, because d is overwritten before a receives it.
		uint32_t t = d;
		d = c;
		c = b;
		b = b + rotl(a + f + MD5_K[i] + m[g], MD5_S[i]);
		a = t;
	}
	h[0] += a;
	h[1] += b;
	h[2] += c;
	h[3] += d;
}

// h has no initialiser, so hashing without this call would begin from undefined values.
void MD5::start() {
	h[0] = 0x67452301;
	h[1] = 0xefcdab89;
	h[2] = 0x98badcfe;
	h[3] = 0x10325476;
	total = 0;
	buf_len = 0;
}

// A block is hashed straight from p_src only while buf is empty, which keeps the bytes in order.
// From empty, 100 bytes hash 64 directly and buffer 36; 30 more fill buf with 28, hash it and
// leave 2.
void MD5::update(const uint8_t *p_src, size_t p_len) {
	total += p_len;
	while (p_len) {
		if (buf_len == 0 && p_len >= 64) {
			md5_block(h, p_src);
			p_src += 64;
			p_len -= 64;
			continue;
		}
		size_t n = 64 - buf_len < p_len ? 64 - buf_len : p_len;
		memcpy(buf + buf_len, p_src, n);
		buf_len += n;
		p_src += n;
		p_len -= n;
		if (buf_len == 64) {
			md5_block(h, buf);
			buf_len = 0;
		}
	}
}

void MD5::finish(uint8_t r_hash[16]) {
	// Taken before padding, since update adds the padding to total.
	uint64_t bits = total * 8;
	uint8_t pad[72];
	// Padding stops 8 bytes short of a block boundary to leave room for the length. With buf_len
	// 60 it must spill into another block: 60 + 60 + 8 = 128. The largest case, buf_len 56, needs
	// 64 + 8 = 72 bytes, the size of pad.
	size_t pad_len = (buf_len < 56 ? 56 - buf_len : 120 - buf_len);
	memset(pad, 0, sizeof(pad));
	pad[0] = 0x80;
	for (int i = 0; i < 8; i++)
		pad[pad_len + i] = (uint8_t)(bits >> (8 * i));
	uint64_t keep = total;
	update(pad, pad_len + 8);
	total = keep;
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			r_hash[i * 4 + j] = (uint8_t)(h[i] >> (8 * j));
}

// SHA-256

static const uint32_t SHA_K[64] = {
	0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
	0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
	0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
	0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
	0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
	0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
	0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
	0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
};

// Like md5_block, but the words are read high byte first and the 16 of them are stretched to 64
// before mixing.
static void sha_block(uint32_t h[8], const uint8_t *p) {
	uint32_t w[64];
	for (int i = 0; i < 16; i++)
		w[i] = ((uint32_t)p[i * 4] << 24) | ((uint32_t)p[i * 4 + 1] << 16) | ((uint32_t)p[i * 4 + 2] << 8) | (uint32_t)p[i * 4 + 3];
	for (int i = 16; i < 64; i++) {
		uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
		uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
		w[i] = w[i - 16] + s0 + w[i - 7] + s1;
	}
	uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
	for (int i = 0; i < 64; i++) {
		uint32_t S1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
		uint32_t ch = (e & f) ^ (~e & g);
		uint32_t t1 = hh + S1 + ch + SHA_K[i] + w[i];
		uint32_t S0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
		uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
		uint32_t t2 = S0 + maj;
		hh = g;
		g = f;
		f = e;
		e = d + t1;
		d = c;
		c = b;
		b = a;
		a = t1 + t2;
	}
	h[0] += a;
	h[1] += b;
	h[2] += c;
	h[3] += d;
	h[4] += e;
	h[5] += f;
	h[6] += g;
	h[7] += hh;
}

void SHA256::start() {
	static const uint32_t init[8] = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };
	memcpy(h, init, sizeof(init));
	total = 0;
	buf_len = 0;
}

void SHA256::update(const uint8_t *p_src, size_t p_len) {
	total += p_len;
	while (p_len) {
		if (buf_len == 0 && p_len >= 64) {
			sha_block(h, p_src);
			p_src += 64;
			p_len -= 64;
			continue;
		}
		size_t n = 64 - buf_len < p_len ? 64 - buf_len : p_len;
		memcpy(buf + buf_len, p_src, n);
		buf_len += n;
		p_src += n;
		p_len -= n;
		if (buf_len == 64) {
			sha_block(h, buf);
			buf_len = 0;
		}
	}
}

// Pads as MD5::finish does, but the bit count and the digest words go out high byte first.
void SHA256::finish(uint8_t r_hash[32]) {
	uint64_t bits = total * 8;
	uint8_t pad[72];
	size_t pad_len = (buf_len < 56 ? 56 - buf_len : 120 - buf_len);
	memset(pad, 0, sizeof(pad));
	pad[0] = 0x80;
	for (int i = 0; i < 8; i++)
		pad[pad_len + i] = (uint8_t)(bits >> (56 - 8 * i));
	update(pad, pad_len + 8);
	for (int i = 0; i < 8; i++)
		for (int j = 0; j < 4; j++)
			r_hash[i * 4 + j] = (uint8_t)(h[i] >> (24 - 8 * j));
}

// Hashes the opad block followed by the hash of the ipad block and the message. A key longer than
// 64 bytes is replaced by its 32-byte digest; either way the rest of k stays zero. With p_len 0,
// p_src is not read.
void hmac_sha256(const uint8_t *p_key, size_t p_key_len, const uint8_t *p_src, size_t p_len, uint8_t r_hash[32]) {
	uint8_t k[64];
	memset(k, 0, 64);
	if (p_key_len > 64) {
		SHA256 s;
		s.start();
		s.update(p_key, p_key_len);
		s.finish(k);
	} else if (p_key_len) {
		memcpy(k, p_key, p_key_len);
	}
	uint8_t ipad[64], opad[64];
	for (int i = 0; i < 64; i++) {
		ipad[i] = k[i] ^ 0x36;
		opad[i] = k[i] ^ 0x5c;
	}
	uint8_t inner[32];
	SHA256 s;
	s.start();
	s.update(ipad, 64);
	s.update(p_src, p_len);
	s.finish(inner);
	s.start();
	s.update(opad, 64);
	s.update(inner, 32);
	s.finish(r_hash);
	memset(k, 0, 64);
	memset(ipad, 0, 64);
	memset(opad, 0, 64);
}

// AES-256

namespace {

struct Tables {
	uint8_t sbox[256];
	uint8_t inv_sbox[256];
	Tables() {
		// the S-box from its definition: the multiplicative inverse in
		// GF(2^8), then the affine transform
		uint8_t p = 1, q = 1;
		// Each turn multiplies p by 3 and divides q by 3 in GF(2^8), so q stays the inverse of p.
		// The first turn gives p = 3 and q = 0xF6, hence sbox[3] = 0x7B. Powers of 3 reach all 255
		// non-zero bytes before p returns to 1.
		do {
			p = p ^ (uint8_t)(p << 1) ^ (p & 0x80 ? 0x1B : 0);
			q ^= q << 1;
			q ^= q << 2;
			q ^= q << 4;
			q ^= q & 0x80 ? 0x09 : 0;
			uint8_t x = q ^ (uint8_t)((q << 1) | (q >> 7)) ^ (uint8_t)((q << 2) | (q >> 6)) ^ (uint8_t)((q << 3) | (q >> 5)) ^ (uint8_t)((q << 4) | (q >> 4));
			sbox[p] = x ^ 0x63;
		} while (p != 1);
		// Zero has no inverse and the loop never reaches it.
		sbox[0] = 0x63;
		for (int i = 0; i < 256; i++)
			inv_sbox[sbox[i]] = (uint8_t)i;
	}
};

// Built on the first call; since C++11, concurrent first calls wait for that one construction.
const Tables &tables() {
	static const Tables t;
	return t;
}

// Doubles x in GF(2^8). A top bit that falls out is folded back as 0x1B, so 0x80 becomes 0x1B.
inline uint8_t xtime(uint8_t x) {
	return (uint8_t)((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

// XORs together the doublings of a picked by the set bits of b: b = 9 gives a ^ 8a.
inline uint8_t gmul(uint8_t a, uint8_t b) {
	uint8_t r = 0;
	while (b) {
		if (b & 1)
			r ^= a;
		a = xtime(a);
		b >>= 1;
	}
	return r;
}

} // namespace

// Expands the key into 60 four-byte words, which make 15 round keys. The first eight are the key
// itself; each later word is the one eight back XORed with the previous word, which is transformed
// first at every fourth step.
void AES256::set_key(const uint8_t p_key[32]) {
	const Tables &t = tables();
	memcpy(round_keys, p_key, 32);
	uint8_t rcon = 1;
	for (int i = 8; i < 60; i++) {
		uint8_t temp[4];
		memcpy(temp, round_keys + (i - 1) * 4, 4);
		if (i % 8 == 0) {
			uint8_t t0 = temp[0];
			temp[0] = t.sbox[temp[1]] ^ rcon;
			temp[1] = t.sbox[temp[2]];
			temp[2] = t.sbox[temp[3]];
			temp[3] = t.sbox[t0];
			rcon = xtime(rcon);
		} else if (i % 8 == 4) {
			for (int j = 0; j < 4; j++)
				temp[j] = t.sbox[temp[j]];
		}
		for (int j = 0; j < 4; j++)
			round_keys[i * 4 + j] = round_keys[(i - 8) * 4 + j] ^ temp[j];
	}
}

// r_out is written only at the end, so it may be the same buffer as p_in.
void AES256::encrypt_block(const uint8_t p_in[16], uint8_t r_out[16]) const {
	const Tables &t = tables();
	uint8_t s[16];
	for (int i = 0; i < 16; i++)
		s[i] = p_in[i] ^ round_keys[i];
	for (int round = 1; round <= 14; round++) {
		uint8_t n[16];
		// SubBytes and ShiftRows (the state is column-major)
		for (int c = 0; c < 4; c++)
			for (int r = 0; r < 4; r++)
				n[c * 4 + r] = t.sbox[s[((c + r) % 4) * 4 + r]];
		// The last round has no MixColumns, which is why decrypt_block starts without undoing one.
		if (round != 14) {
			for (int c = 0; c < 4; c++) {
				uint8_t *col = n + c * 4;
				uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
				col[0] = xtime(a0) ^ (xtime(a1) ^ a1) ^ a2 ^ a3;
				col[1] = a0 ^ xtime(a1) ^ (xtime(a2) ^ a2) ^ a3;
				col[2] = a0 ^ a1 ^ xtime(a2) ^ (xtime(a3) ^ a3);
				col[3] = (xtime(a0) ^ a0) ^ a1 ^ a2 ^ xtime(a3);
			}
		}
		for (int i = 0; i < 16; i++)
			s[i] = n[i] ^ round_keys[round * 16 + i];
	}
	memcpy(r_out, s, 16);
}

void AES256::decrypt_block(const uint8_t p_in[16], uint8_t r_out[16]) const {
	const Tables &t = tables();
	uint8_t s[16];
	for (int i = 0; i < 16; i++)
		s[i] = p_in[i] ^ round_keys[14 * 16 + i];
	for (int round = 13; round >= 0; round--) {
		uint8_t n[16];
		// inverse ShiftRows and SubBytes
		for (int c = 0; c < 4; c++)
			for (int r = 0; r < 4; r++)
				n[((c + r) % 4) * 4 + r] = t.inv_sbox[s[c * 4 + r]];
		// The key is removed before the inverse MixColumns. Swapping the two would need
		// transformed round keys instead of those from set_key.
		for (int i = 0; i < 16; i++)
			n[i] ^= round_keys[round * 16 + i];
		// encrypt_block adds round key 0 before any mixing, so round 0 has no column step to undo.
		if (round != 0) {
			for (int c = 0; c < 4; c++) {
				uint8_t *col = n + c * 4;
				uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
				col[0] = gmul(a0, 14) ^ gmul(a1, 11) ^ gmul(a2, 13) ^ gmul(a3, 9);
				col[1] = gmul(a0, 9) ^ gmul(a1, 14) ^ gmul(a2, 11) ^ gmul(a3, 13);
				col[2] = gmul(a0, 13) ^ gmul(a1, 9) ^ gmul(a2, 14) ^ gmul(a3, 11);
				col[3] = gmul(a0, 11) ^ gmul(a1, 13) ^ gmul(a2, 9) ^ gmul(a3, 14);
			}
		}
		memcpy(s, n, 16);
	}
	memcpy(r_out, s, 16);
}

} // namespace crypto_portable
