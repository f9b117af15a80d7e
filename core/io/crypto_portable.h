#ifndef VX_CRYPTO_PORTABLE_H
#define VX_CRYPTO_PORTABLE_H

#include <stddef.h>
#include <stdint.h>

// Plain C++ versions of MD5 (RFC 1321), SHA-256 (FIPS 180-4) and AES-256
// (FIPS-197), for builds without libcrypto (the Windows build configured
// without its libraries). Slower than libcrypto, but the same results.
namespace crypto_portable {

struct MD5 {
	uint32_t h[4];
	uint64_t total = 0;
	uint8_t buf[64];
	size_t buf_len = 0;
	void start();
	void update(const uint8_t *p_src, size_t p_len);
	void finish(uint8_t r_hash[16]);
};

struct SHA256 {
	uint32_t h[8];
	uint64_t total = 0;
	uint8_t buf[64];
	size_t buf_len = 0;
	void start();
	void update(const uint8_t *p_src, size_t p_len);
	void finish(uint8_t r_hash[32]);
};

void hmac_sha256(const uint8_t *p_key, size_t p_key_len, const uint8_t *p_src, size_t p_len, uint8_t r_hash[32]);

struct AES256 {
	uint8_t round_keys[15 * 16];
	void set_key(const uint8_t p_key[32]);
	void encrypt_block(const uint8_t p_in[16], uint8_t r_out[16]) const;
	void decrypt_block(const uint8_t p_in[16], uint8_t r_out[16]) const;
};

} // namespace crypto_portable

#endif
