/*
 * Runs the portable MD5, SHA-256, HMAC and AES-256 code against known answers, comparing the
 * results as lower-case hex text. Digest objects go through start, update and finish in that
 * order, and the MD5 inputs are also fed in single bytes to show that splitting the updates
 * doesn't change the result.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/io/crypto_portable.h"

// The portable digests and cipher (used where libcrypto is not available)
// against the published vectors.

namespace {

std::string hex(const uint8_t *p, size_t n) {
	static const char *d = "0123456789abcdef";
	std::string s;
	for (size_t i = 0; i < n; i++) {
		s += d[p[i] >> 4];
		s += d[p[i] & 15];
	}
	return s;
}

// Takes two digits at a time. The i + 1 test drops a trailing odd digit, so "abc" gives the single
// byte 0xab.
std::vector<uint8_t> unhex(const std::string &p_hex) {
	std::vector<uint8_t> out;
	for (size_t i = 0; i + 1 < p_hex.size(); i += 2)
		out.push_back((uint8_t)strtol(p_hex.substr(i, 2).c_str(), nullptr, 16));
	return out;
}

} // namespace

TEST(CryptoPortable, Md5Rfc1321) {
	struct Case {
		std::string in;
		const char *md5;
	} cases[] = {
		{ "", "d41d8cd98f00b204e9800998ecf8427e" },
		{ "a", "0cc175b9c0f1b6a831c399e269772661" },
		{ "abc", "900150983cd24fb0d6963f7d28e17f72" },
		{ "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
		{ "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
		{ "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
		{ "12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a" },
	};
	// The longer inputs reach the block handling: 62 bytes leave too little room in a 64-byte
	// block for the padding mark and the 8-byte length, and 80 bytes fill one block before padding
	// starts.
	for (const Case &c : cases) {
		// whole, and fed one byte at a time
		for (int split = 0; split < 2; split++) {
			crypto_portable::MD5 m;
			m.start();
			if (split) {
				for (char ch : c.in)
					m.update((const uint8_t *)&ch, 1);
			} else {
				m.update((const uint8_t *)c.in.data(), c.in.size());
			}
			uint8_t h[16];
			m.finish(h);
			EXPECT_EQ(hex(h, 16), c.md5) << c.in;
		}
	}
}

TEST(CryptoPortable, Sha256AndHmac) {
	struct Case {
		std::string in;
		const char *sha;
	} cases[] = {
		{ "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
		{ "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
		{ "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
	};
	// The 56-byte input just fails to fit one block: with the padding mark and the 8-byte length
	// it comes to 65 bytes, so the digest needs a second block of 64.
	for (const Case &c : cases) {
		crypto_portable::SHA256 s;
		s.start();
		s.update((const uint8_t *)c.in.data(), c.in.size());
		uint8_t h[32];
		s.finish(h);
		EXPECT_EQ(hex(h, 32), c.sha) << c.in;
	}
	// RFC 4231 test case 2
	uint8_t mac[32];
	const char *msg = "what do ya want for nothing?";
	crypto_portable::hmac_sha256((const uint8_t *)"Jefe", 4, (const uint8_t *)msg, strlen(msg), mac);
	EXPECT_EQ(hex(mac, 32), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(CryptoPortable, Aes256Fips197) {
	std::vector<uint8_t> key = unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
	std::vector<uint8_t> plain = unhex("00112233445566778899aabbccddeeff");
	crypto_portable::AES256 aes;
	aes.set_key(key.data());
	uint8_t out[16], back[16];
	aes.encrypt_block(plain.data(), out);
	EXPECT_EQ(hex(out, 16), "8ea2b7ca516745bfeafc49904b496089");
	// The same object decrypts without another set_key(), so that one call has to prepare both
	// directions.
	aes.decrypt_block(out, back);
	EXPECT_EQ(hex(back, 16), "00112233445566778899aabbccddeeff");
}
