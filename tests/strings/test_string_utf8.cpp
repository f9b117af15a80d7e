#include <gtest/gtest.h>

#include <string.h>

#include "core/ustring.h"
#include "strings_env.h"

static std::vector<CharType> chars(const String &p_s) {
	return std::vector<CharType>(p_s.c_str(), p_s.c_str() + p_s.length());
}

TEST(StringUTF8, EveryBMPCodePointRoundTrips) {
	// Surrogate code points have no special meaning in a 16-bit String: they
	// are encoded as three bytes like any other character and read back.
	String all;
	all.resize(0xFFFF + 1);
	CharType *w = all.ptrw();
	for (int c = 1; c <= 0xFFFF; c++)
		w[c - 1] = (CharType)c;
	w[0xFFFF] = 0;
	CharString enc = all.utf8();
	// 127 one-byte, 1920 two-byte and the rest three-byte characters
	EXPECT_EQ(enc.length(), 127 + 1920 * 2 + (0xFFFF - 0x7FF) * 3);
	String back;
	PrintCapture pc;
	EXPECT_FALSE(back.parse_utf8(enc.get_data(), enc.length()));
	EXPECT_TRUE(pc.lines.empty());
	ASSERT_EQ(back.length(), 0xFFFF);
	for (int c = 1; c <= 0xFFFF; c++)
		ASSERT_EQ(back[c - 1], c) << std::hex << c;
}

TEST(StringUTF8, Encoding) {
	struct Case {
		std::vector<CharType> text;
		const char *bytes;
	} cases[] = {
		{ { 'A' }, "A" },
		{ { 0x7F }, "\x7F" },
		{ { 0x80 }, "\xC2\x80" },
		{ { 0x7FF }, "\xDF\xBF" },
		{ { 0x800 }, "\xE0\xA0\x80" },
		{ { 0x20AC }, "\xE2\x82\xAC" },
		{ { 0xFFFF }, "\xEF\xBF\xBF" },
		{ { 'a', 0xE9, 0x4E2D }, "a\xC3\xA9\xE4\xB8\xAD" },
	};
	for (const Case &c : cases) {
		String s(c.text.data(), (int)c.text.size());
		CharString cs = s.utf8();
		EXPECT_STREQ(cs.get_data(), c.bytes);
		EXPECT_EQ(cs.length(), (int)strlen(c.bytes));
	}
	EXPECT_STREQ(String().utf8().get_data(), "");
	EXPECT_EQ(String().utf8().length(), 0);
}

TEST(StringUTF8, Decoding) {
	struct Case {
		const char *bytes;
		int len;
		std::vector<CharType> expect;
	} cases[] = {
		{ "\xEF\xBB\xBF" "A", -1, { 'A' } }, // byte-order mark skipped
		{ "\xEF\xBB\xBF" "AB", 4, { 'A' } },
		{ "\xF0\x9F\x98\x80", -1, { ' ' } }, // above U+FFFF: a space
		{ "a\xF0\x9F\x98\x80z", -1, { 'a', ' ', 'z' } },
		{ "\xF8\x88\x80\x80\x80", -1, { ' ' } }, // five-byte form of 0x200000
		{ "\xC3\xA9t\xC3\xA9", -1, { 0xE9, 't', 0xE9 } },
		{ "abcdef", 3, { 'a', 'b', 'c' } },
		{ "0123456789abcdefghij", -1, { '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j' } },
	};
	for (const Case &c : cases) {
		String s;
		PrintCapture pc;
		EXPECT_FALSE(s.parse_utf8(c.bytes, c.len)) << c.bytes;
		EXPECT_TRUE(pc.lines.empty());
		EXPECT_EQ(chars(s), c.expect) << c.bytes;
	}
	String e;
	EXPECT_FALSE(e.parse_utf8("", -1));
	EXPECT_EQ(e.ptr(), nullptr);
	EXPECT_FALSE(e.parse_utf8("\xEF\xBB\xBF", -1)); // only a byte-order mark
	EXPECT_TRUE(e.empty());
	EXPECT_EQ(u8(String::utf8("h\xC3\xA9llo")), "h\xC3\xA9llo");
}

TEST(StringUTF8, MalformedInput) {
	struct Case {
		const char *name;
		const char *bytes;
		int len;
		const char *message;
		std::vector<CharType> kept; // the characters before the fault
	} cases[] = {
		{ "overlong two-byte", "\xC0\x80", -1, "unicode error: overlong rejected", {} },
		{ "overlong C1", "ab\xC1\xBF", -1, "unicode error: overlong rejected", { 'a', 'b' } },
		{ "overlong three-byte", "\xE0\x9F\xBF", -1, "unicode error: invalid utf8 overlong", {} },
		{ "overlong four-byte", "x\xF0\x8F\xBF\xBF", -1, "unicode error: invalid utf8 overlong", { 'x' } },
		{ "overlong three-byte slash", "\xE0\x80\xAF", -1, "unicode error: invalid utf8 overlong", {} },
		{ "stray continuation", "a\x80" "b", -1, "unicode error: invalid skip", { 'a' } },
		{ "byte FE", "\xFE", -1, "unicode error: invalid skip", {} },
		{ "byte FF", "ok\xFF", -1, "unicode error: invalid skip", { 'o', 'k' } },
		{ "truncated at the end", "ab\xE2\x82", -1, "unicode error: no space left", { 'a', 'b' } },
		{ "truncated by the length", "ab\xE2\x82\xAC", 4, "unicode error: no space left", { 'a', 'b' } },
		{ "bad continuation", "a\xE2(\xAC", -1, "unicode error: invalid utf8", { 'a' } },
		{ "ASCII after a lead", "\xC3" "abcdefghij", -1, "unicode error: invalid utf8", {} },
	};
	for (const Case &c : cases) {
		String s = "stale text that must not survive";
		PrintCapture pc;
		EXPECT_TRUE(s.parse_utf8(c.bytes, c.len)) << c.name;
		ASSERT_EQ(pc.lines.size(), 1u) << c.name;
		EXPECT_EQ(pc.lines[0], c.message) << c.name;
		EXPECT_EQ(chars(s), c.kept) << c.name;
	}
	// the smallest valid form of each length is accepted
	const char *valid[] = { "\xC2\x80", "\xE0\xA0\x80", "\xF0\x90\x80\x80" };
	for (const char *v : valid) {
		String s;
		EXPECT_FALSE(s.parse_utf8(v)) << v;
	}
}

TEST(StringUTF8, DecodingStopsAtTheGivenLength) {
	// the buffer holds no terminator: reading past p_len would overrun it
	char *buf = (char *)malloc(5);
	memcpy(buf, "abc\xE2\x82", 5);
	String s;
	PrintCapture pc;
	EXPECT_TRUE(s.parse_utf8(buf, 5));
	EXPECT_EQ(u8(s), "abc");
	free(buf);
}

TEST(StringUTF8, Ascii) {
	String s = String::utf8("a\xC3\xA9\xE4\xB8\xAD");
	EXPECT_STREQ(s.ascii().get_data(), "a??");
	EXPECT_STREQ(s.ascii(true).get_data(), "a\xE9?");
	EXPECT_STREQ(String("plain").ascii().get_data(), "plain");
	EXPECT_EQ(String().ascii().length(), 0);
}

TEST(CharString, Basics) {
	CharString e;
	EXPECT_STREQ(e.get_data(), "");
	EXPECT_EQ(e.length(), 0);
	CharString a("abc");
	EXPECT_EQ(a.length(), 3);
	CharString b = a;
	b += 'd';
	EXPECT_STREQ(a.get_data(), "abc");
	EXPECT_STREQ(b.get_data(), "abcd");
	EXPECT_TRUE(a < b);
	EXPECT_FALSE(b < a);
	EXPECT_TRUE(a == CharString("abc"));
	EXPECT_TRUE(a != b);
	EXPECT_STREQ(CharString("abcdef", 2).get_data(), "ab");
}

TEST(StringUTF8, RandomBytesStayInsideTheBuffer) {
	// Exactly-sized heap buffers, so that a read past the end shows under the
	// address sanitizer; every decode either succeeds with at most one
	// character per byte or reports exactly one error.
	uint32_t seed = 0x12345678;
	for (int round = 0; round < 2000; round++) {
		seed = seed * 1664525u + 1013904223u;
		int len = 1 + (seed >> 24) % 24;
		uint8_t *buf = (uint8_t *)malloc(len);
		for (int i = 0; i < len; i++) {
			seed = seed * 1664525u + 1013904223u;
			uint8_t b = seed >> 24;
			buf[i] = (round & 1) ? (uint8_t)(0x80 | (b & 0x7F)) : (b ? b : 1); // odd rounds: mostly multi-byte forms
		}
		String s;
		PrintCapture pc;
		bool err = s.parse_utf8((const char *)buf, len);
		EXPECT_LE(s.length(), len);
		EXPECT_EQ(pc.lines.size(), err ? 1u : 0u);
		if (!err) {
			// a successful decode re-encodes to the same bytes unless it held
			// characters above U+FFFF (stored as spaces)
			CharString back = s.utf8();
			bool had_wide = false;
			for (int i = 0; i < len; i++)
				had_wide |= buf[i] >= 0xF0;
			if (!had_wide) {
				EXPECT_EQ(back.length(), len);
				EXPECT_EQ(memcmp(back.get_data(), buf, len), 0);
			}
		}
		free(buf);
	}
}

TEST(StringUTF8, ASCIIRunsOfEveryLengthAroundMultiByteCharacters) {
	// runs of ASCII of every length up to 40 before and after a two- and a
	// three-byte character, so every block boundary of the fast path is met
	for (int n = 0; n <= 40; n++) {
		for (int m = 0; m <= 40; m += 7) {
			std::string bytes = std::string(n, 'a') + "\xC3\xA9" + std::string(m, 'b') + "\xE4\xB8\xAD" + std::string(n, 'c');
			String s;
			ASSERT_FALSE(s.parse_utf8(bytes.data(), (int)bytes.size()));
			ASSERT_EQ(s.length(), n + 1 + m + 1 + n);
			EXPECT_EQ(s[n], 0xE9);
			EXPECT_EQ(s[n + 1 + m], 0x4E2D);
			EXPECT_EQ(s.utf8().get_data(), bytes) << n << "," << m;
		}
	}
}

// The raw form used by the binary encoders: exactly utf8_size bytes, nothing
// written past them, and the same bytes as utf8().
TEST(StringUTF8, RawFormWritesExactlyItsSize) {
	const CharType specials[] = { 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF };
	for (CharType special : specials) {
		for (int len = 0; len <= 24; len++) {
			for (int at = -1; at < len; at++) {
				std::vector<CharType> text(len, (CharType)'x');
				for (int i = 0; i < len; i++)
					text[i] = (CharType)('a' + i % 26);
				if (at >= 0)
					text[at] = special;
				String s(text.data(), len);
				CharString want = s.utf8();
				int64_t size = String::utf8_size(text.data(), len);
				ASSERT_EQ(size, (int64_t)want.length()) << len << " " << at;
				std::vector<uint8_t> out(size + 16, 0xEE);
				ASSERT_EQ(String::utf8_write(text.data(), len, out.data()), size);
				ASSERT_EQ(memcmp(out.data(), want.get_data(), size), 0) << len << " " << at;
				for (int i = 0; i < 16; i++)
					ASSERT_EQ(out[size + i], 0xEE) << "written past the end: " << len << " " << at;
			}
		}
	}
}
