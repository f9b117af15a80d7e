/*
 * Checks the hashes, digests and hex output of String against known values. The 32-bit and 64-bit
 * hashes are compared with the same recurrence worked out locally, so every overload has to agree
 * with it. The digest test has two forms, chosen at build time by whether OpenSSL is present.
 */
#include <gtest/gtest.h>

#include "core/ustring.h"
#include "strings_env.h"
#include "tests/harness/error_capture.h"

// Reference hash: each 16-bit code is added after multiplying by 33. Unsigned overflow wraps
// modulo 2^32 by definition, so long texts still have one exact answer. For "ab" it goes 5381,
// then 177670, then 177670 * 33 + 98 = 5863208.
static uint32_t djb2(const std::u16string &p_s) {
	uint32_t h = 5381;
	for (char16_t c : p_s)
		h = h * 33 + c;
	return h;
}

TEST(StringHash, Djb2) {
	struct Case {
		const char *text;
		uint32_t expect;
	} cases[] = {
		{ "", 5381u },
		{ "a", 177670u }, // 5381 * 33 + 97
		{ "ab", 5863208u },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).hash(), c.expect) << c.text;
		EXPECT_EQ(String::hash(c.text), c.expect) << c.text;
	}
	// wrapping 32-bit arithmetic over the 16-bit codes
	std::u16string wide = u"\u4E2D\u6587 and a much longer text so the value wraps around";
	String w(wide.c_str());
	EXPECT_EQ(w.hash(), djb2(wide));
	EXPECT_EQ(String::hash(wide.c_str()), djb2(wide));
	// The length argument counts 16-bit codes, so 2 covers just the two leading CJK characters.
	EXPECT_EQ(String::hash(wide.c_str(), 2), djb2(wide.substr(0, 2)));
	EXPECT_EQ(String::hash("abcdef", 3), String("abc").hash());
	// 8-bit and wide forms agree on ASCII
	EXPECT_EQ(String::hash("Node2D"), String("Node2D").hash());

	// Same seed and factor in 64 bits; the low 32 bits therefore still equal hash().
	uint64_t h64 = 5381;
	for (char16_t c : wide)
		h64 = h64 * 33 + c;
	EXPECT_EQ(w.hash64(), h64);
}

TEST(StringHash, Digests) {
#ifdef VEXEL_HAS_OPENSSL
	struct Case {
		const char *text, *md5, *sha256;
	} cases[] = {
		{ "", "d41d8cd98f00b204e9800998ecf8427e", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
		{ "abc", "900150983cd24fb0d6963f7d28e17f72", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
		{ "The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6", "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(u8(String(c.text).md5_text()), c.md5) << c.text;
		EXPECT_EQ(u8(String(c.text).sha256_text()), c.sha256) << c.text;
		EXPECT_EQ(String(c.text).md5_buffer().size(), 16);
		EXPECT_EQ(String(c.text).sha256_buffer().size(), 32);
	}
	// the digest is over the UTF-8 bytes
	EXPECT_EQ(u8(String::utf8("\xC3\xA9").md5_text()), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
#else
	ErrorCapture ec;
	// Without OpenSSL a digest call has to report an error and return an empty text rather than a
	// made-up digest.
	EXPECT_TRUE(String("abc").md5_text().empty());
	EXPECT_TRUE(ec.has("not available in this build"));
#endif
}

TEST(StringHash, HexEncode) {
	const uint8_t bytes[] = { 0x00, 0x0f, 0xa5, 0xff };
	// Each byte takes two lower-case digits, so the leading zeros of 00 and 0f must survive.
	EXPECT_EQ(u8(String::hex_encode_buffer(bytes, 4)), "000fa5ff");
	EXPECT_EQ(u8(String::hex_encode_buffer(bytes, 0)), "");
}
