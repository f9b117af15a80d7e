/*
 * Provides MD5, SHA-256, HMAC-SHA256, AES-256 on raw blocks, random bytes, wiping and comparison,
 * through OpenSSL when VEXEL_HAS_OPENSSL is defined and through crypto_portable otherwise. Each
 * context keeps its backend object behind the untyped ctx pointer, created by the first start or
 * key call and freed by the destructor. Hashing runs start, then update as often as needed, then
 * finish; AES needs a key before process. Used out of that order with no ctx yet, these calls
 * return ERR_UNCONFIGURED.
 */
#include "core/io/crypto_core.h"

#include <string.h>

#include "core/error_macros.h"

#ifdef VEXEL_HAS_OPENSSL
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#endif

#ifdef VEXEL_HAS_OPENSSL

namespace {

// Allocates the context on first use and reuses it afterwards, so one object can hash several
// messages in turn.
Error digest_start(void *&ctx, const EVP_MD *md) {
	if (!ctx)
		ctx = EVP_MD_CTX_new();
	if (!ctx)
		return ERR_OUT_OF_MEMORY;
	return EVP_DigestInit_ex((EVP_MD_CTX *)ctx, md, nullptr) == 1 ? OK : FAILED;
}

Error digest_update(void *ctx, const uint8_t *p_src, size_t p_len) {
	if (!ctx)
		return ERR_UNCONFIGURED;
	return EVP_DigestUpdate((EVP_MD_CTX *)ctx, p_src, p_len) == 1 ? OK : FAILED;
}

// Closes the digest: start must run again before more data goes in. r_hash needs room for the full
// digest, 16 bytes for MD5 and 32 for SHA-256.
Error digest_finish(void *ctx, uint8_t *r_hash) {
	if (!ctx)
		return ERR_UNCONFIGURED;
	unsigned int len = 0;
	return EVP_DigestFinal_ex((EVP_MD_CTX *)ctx, r_hash, &len) == 1 ? OK : FAILED;
}

void digest_free(void *ctx) {
	if (ctx)
		EVP_MD_CTX_free((EVP_MD_CTX *)ctx);
}

} // namespace

Error CryptoCore::MD5Context::start() { return digest_start(ctx, EVP_md5()); }
Error CryptoCore::MD5Context::update(const uint8_t *p_src, size_t p_len) { return digest_update(ctx, p_src, p_len); }
Error CryptoCore::MD5Context::finish(uint8_t r_hash[16]) { return digest_finish(ctx, r_hash); }
CryptoCore::MD5Context::MD5Context() {}
CryptoCore::MD5Context::~MD5Context() { digest_free(ctx); }

Error CryptoCore::SHA256Context::start() { return digest_start(ctx, EVP_sha256()); }
Error CryptoCore::SHA256Context::update(const uint8_t *p_src, size_t p_len) { return digest_update(ctx, p_src, p_len); }
Error CryptoCore::SHA256Context::finish(uint8_t r_hash[32]) { return digest_finish(ctx, r_hash); }
CryptoCore::SHA256Context::SHA256Context() {}
CryptoCore::SHA256Context::~SHA256Context() { digest_free(ctx); }

// ECB handles each 16-byte block on its own, so there is no IV and any chaining is up to the
// caller. Calling this again replaces key and direction in the same context.
static Error aes_setup(void *&ctx, const uint8_t *p_key, bool p_encrypt) {
	if (!ctx)
		ctx = EVP_CIPHER_CTX_new();
	if (!ctx)
		return ERR_OUT_OF_MEMORY;
	EVP_CIPHER_CTX *c = (EVP_CIPHER_CTX *)ctx;
	if (EVP_CipherInit_ex(c, EVP_aes_256_ecb(), nullptr, p_key, nullptr, p_encrypt ? 1 : 0) != 1)
		return FAILED;
	// With padding on, decrypting 32 bytes would hand out only 16 and hold the last block back,
	// which the length check in process would take for a failure.
	EVP_CIPHER_CTX_set_padding(c, 0);
	return OK;
}

Error CryptoCore::AESContext::set_encode_key(const uint8_t p_key[32]) {
	encrypt = true;
	return aes_setup(ctx, p_key, true);
}

Error CryptoCore::AESContext::set_decode_key(const uint8_t p_key[32]) {
	encrypt = false;
	return aes_setup(ctx, p_key, false);
}

// The length must be a whole number of blocks; 0 succeeds and writes nothing. If a later piece
// fails, p_dst already holds the output of the earlier ones.
Error CryptoCore::AESContext::process(const uint8_t *p_src, uint8_t *p_dst, size_t p_len) {
	if (!ctx)
		return ERR_UNCONFIGURED;
	if (p_len % 16)
		return ERR_INVALID_PARAMETER;
	EVP_CIPHER_CTX *c = (EVP_CIPHER_CTX *)ctx;
	// Large inputs go through in pieces that fit an int.
	const size_t piece = 1 << 24;
	// 1 << 24 is a multiple of 16, so pieces end on block borders: 40 MiB goes through as 16, 16
	// and 8.
	while (p_len) {
		size_t n = p_len < piece ? p_len : piece;
		int outl = 0;
		if (EVP_CipherUpdate(c, p_dst, &outl, p_src, (int)n) != 1 || (size_t)outl != n)
			return FAILED;
		p_src += n;
		p_dst += n;
		p_len -= n;
	}
	return OK;
}

CryptoCore::AESContext::AESContext() {}
CryptoCore::AESContext::~AESContext() {
	if (ctx)
		EVP_CIPHER_CTX_free((EVP_CIPHER_CTX *)ctx); // clears the key schedule
}

Error CryptoCore::md5(const uint8_t *p_src, size_t p_len, uint8_t r_hash[16]) {
	MD5Context c;
	Error err = c.start();
	if (err == OK)
		err = c.update(p_src, p_len);
	if (err == OK)
		err = c.finish(r_hash);
	return err;
}

Error CryptoCore::sha256(const uint8_t *p_src, size_t p_len, uint8_t r_hash[32]) {
	SHA256Context c;
	Error err = c.start();
	if (err == OK)
		err = c.update(p_src, p_len);
	if (err == OK)
		err = c.finish(r_hash);
	return err;
}

Error CryptoCore::hmac_sha256(const uint8_t *p_key, size_t p_key_len, const uint8_t *p_src, size_t p_len, uint8_t r_hash[32]) {
	unsigned int len = 32;
	if (!HMAC(EVP_sha256(), p_key, (int)p_key_len, p_src, p_len, r_hash, &len))
		return FAILED;
	return OK;
}

Error CryptoCore::random_bytes(uint8_t *p_dst, size_t p_len) {
	// RAND_bytes can return -1 as well as 0 on failure, so the result is compared with 1 rather
	// than tested for non-zero.
	return RAND_bytes(p_dst, (int)p_len) == 1 ? OK : FAILED;
}

void CryptoCore::secure_zero(void *p_mem, size_t p_len) {
	OPENSSL_cleanse(p_mem, p_len);
}

#else

// No libcrypto in this build: the portable versions.

#include "core/io/crypto_portable.h"
#include "core/os/memory.h"

Error CryptoCore::MD5Context::start() {
	if (!ctx)
		ctx = memnew(crypto_portable::MD5);
	((crypto_portable::MD5 *)ctx)->start();
	return OK;
}
Error CryptoCore::MD5Context::update(const uint8_t *p_src, size_t p_len) {
	ERR_FAIL_COND_V(!ctx, ERR_UNCONFIGURED);
	((crypto_portable::MD5 *)ctx)->update(p_src, p_len);
	return OK;
}
Error CryptoCore::MD5Context::finish(uint8_t r_hash[16]) {
	ERR_FAIL_COND_V(!ctx, ERR_UNCONFIGURED);
	((crypto_portable::MD5 *)ctx)->finish(r_hash);
	return OK;
}
CryptoCore::MD5Context::MD5Context() {}
CryptoCore::MD5Context::~MD5Context() {
	if (ctx)
		memdelete((crypto_portable::MD5 *)ctx);
}

Error CryptoCore::SHA256Context::start() {
	if (!ctx)
		ctx = memnew(crypto_portable::SHA256);
	((crypto_portable::SHA256 *)ctx)->start();
	return OK;
}
Error CryptoCore::SHA256Context::update(const uint8_t *p_src, size_t p_len) {
	ERR_FAIL_COND_V(!ctx, ERR_UNCONFIGURED);
	((crypto_portable::SHA256 *)ctx)->update(p_src, p_len);
	return OK;
}
Error CryptoCore::SHA256Context::finish(uint8_t r_hash[32]) {
	ERR_FAIL_COND_V(!ctx, ERR_UNCONFIGURED);
	((crypto_portable::SHA256 *)ctx)->finish(r_hash);
	return OK;
}
CryptoCore::SHA256Context::SHA256Context() {}
CryptoCore::SHA256Context::~SHA256Context() {
	if (ctx)
		memdelete((crypto_portable::SHA256 *)ctx);
}

Error CryptoCore::AESContext::set_encode_key(const uint8_t p_key[32]) {
	if (!ctx)
		ctx = memnew(crypto_portable::AES256);
	encrypt = true;
	((crypto_portable::AES256 *)ctx)->set_key(p_key);
	return OK;
}
Error CryptoCore::AESContext::set_decode_key(const uint8_t p_key[32]) {
	Error err = set_encode_key(p_key);
	// Has to follow set_encode_key, which sets the flag to true; process reads it to pick the
	// direction. Both directions share one set_key.
	encrypt = false;
	return err;
}
Error CryptoCore::AESContext::process(const uint8_t *p_src, uint8_t *p_dst, size_t p_len) {
	if (!ctx)
		return ERR_UNCONFIGURED;
	if (p_len % 16)
		return ERR_INVALID_PARAMETER;
	crypto_portable::AES256 *aes = (crypto_portable::AES256 *)ctx;
	for (size_t i = 0; i < p_len; i += 16) {
		if (encrypt)
			aes->encrypt_block(p_src + i, p_dst + i);
		else
			aes->decrypt_block(p_src + i, p_dst + i);
	}
	return OK;
}
CryptoCore::AESContext::AESContext() {}
CryptoCore::AESContext::~AESContext() {
	if (ctx) {
		// Wipes the key material while the memory is still owned, before memdelete gives it back.
		secure_zero(ctx, sizeof(crypto_portable::AES256));
		memdelete((crypto_portable::AES256 *)ctx);
	}
}

Error CryptoCore::md5(const uint8_t *p_src, size_t p_len, uint8_t r_hash[16]) {
	crypto_portable::MD5 m;
	m.start();
	m.update(p_src, p_len);
	m.finish(r_hash);
	return OK;
}

Error CryptoCore::sha256(const uint8_t *p_src, size_t p_len, uint8_t r_hash[32]) {
	crypto_portable::SHA256 m;
	m.start();
	m.update(p_src, p_len);
	m.finish(r_hash);
	return OK;
}

Error CryptoCore::hmac_sha256(const uint8_t *p_key, size_t p_key_len, const uint8_t *p_src, size_t p_len, uint8_t r_hash[32]) {
	crypto_portable::hmac_sha256(p_key, p_key_len, p_src, p_len, r_hash);
	return OK;
}

CryptoCore::RandomFunc CryptoCore::random_func = nullptr;

// A source has to be installed in random_func first. Without one the call fails and leaves p_dst
// untouched, so callers must check the result.
Error CryptoCore::random_bytes(uint8_t *p_dst, size_t p_len) {
	if (!random_func) {
		ERR_PRINT("No secure random source is installed");
		return ERR_UNAVAILABLE;
	}
	return random_func(p_dst, p_len);
}

void CryptoCore::secure_zero(void *p_mem, size_t p_len) {
	// Writes through a volatile pointer must be carried out, even if the memory is never read
	// again.
	volatile uint8_t *p = (volatile uint8_t *)p_mem;
	while (p_len--)
		*p++ = 0;
}

#endif

// Gathers differences with OR instead of stopping at the first, so the loop length does not reveal
// where the inputs differ. 0x5A against 0x5B gives 0x01, which later equal bytes cannot clear. A
// length of 0 counts as equal.
bool CryptoCore::constant_time_equal(const uint8_t *p_a, const uint8_t *p_b, size_t p_len) {
	uint8_t d = 0;
	for (size_t i = 0; i < p_len; i++)
		d |= p_a[i] ^ p_b[i];
	return d == 0;
}
