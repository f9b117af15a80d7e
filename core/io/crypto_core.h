#ifndef VX_CRYPTO_CORE_H
#define VX_CRYPTO_CORE_H

#include "core/typedefs.h"

// The two published standards the file layer uses: MD5 (RFC 1321) for pack
// and path hashing and AES-256 (FIPS-197) in ECB mode for the encrypted-file
// container, plus SHA-256 and HMAC-SHA-256 for file digests and the remote
// file system's handshake. Backed by libcrypto; a build without it (the
// Windows build configured without its libraries) uses the portable
// versions of crypto_portable.h and the random source its platform driver
// installs.
class CryptoCore {
public:
	class MD5Context {
		void *ctx = nullptr;

	public:
		Error start();
		Error update(const uint8_t *p_src, size_t p_len);
		Error finish(uint8_t r_hash[16]);
		MD5Context();
		~MD5Context();
		MD5Context(const MD5Context &) = delete;
		MD5Context &operator=(const MD5Context &) = delete;
	};

	class SHA256Context {
		void *ctx = nullptr;

	public:
		Error start();
		Error update(const uint8_t *p_src, size_t p_len);
		Error finish(uint8_t r_hash[32]);
		SHA256Context();
		~SHA256Context();
		SHA256Context(const SHA256Context &) = delete;
		SHA256Context &operator=(const SHA256Context &) = delete;
	};

	// AES-256 on whole 16-byte blocks, each block on its own (ECB).
	class AESContext {
		void *ctx = nullptr;
		bool encrypt = false;

	public:
		Error set_encode_key(const uint8_t p_key[32]);
		Error set_decode_key(const uint8_t p_key[32]);
		// p_len must be a multiple of 16; p_src and p_dst may be the same.
		Error process(const uint8_t *p_src, uint8_t *p_dst, size_t p_len);
		AESContext();
		~AESContext();
		AESContext(const AESContext &) = delete;
		AESContext &operator=(const AESContext &) = delete;
	};

	static Error md5(const uint8_t *p_src, size_t p_len, uint8_t r_hash[16]);
	static Error sha256(const uint8_t *p_src, size_t p_len, uint8_t r_hash[32]);
	static Error hmac_sha256(const uint8_t *p_key, size_t p_key_len, const uint8_t *p_src, size_t p_len, uint8_t r_hash[32]);
	// Fills p_dst with bytes from the system's secure random source.
	static Error random_bytes(uint8_t *p_dst, size_t p_len);
	// Compares without an early exit, so timing tells nothing about where
	// two digests differ.
	static bool constant_time_equal(const uint8_t *p_a, const uint8_t *p_b, size_t p_len);
	// Overwrites memory that held a secret.
	static void secure_zero(void *p_mem, size_t p_len);

#ifndef VEXEL_HAS_OPENSSL
	typedef Error (*RandomFunc)(uint8_t *p_dst, size_t p_len);
	static RandomFunc random_func; // installed by the platform's file driver
#endif
};

#endif
