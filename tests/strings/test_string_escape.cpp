/*
 * Checks the escaping methods of String against literal tables. Three of the four tests run each
 * row both ways: escaping the plain side must give the escaped side, and unescaping that must give
 * the plain side back. The checks after the loops feed the unescapers text that holds no valid
 * escape, which has to come through unchanged.
 */
#include <gtest/gtest.h>

#include "core/ustring.h"
#include "strings_env.h"

TEST(StringEscape, CEscapeRoundTrip) {
	struct Case {
		const char *plain, *escaped;
	} cases[] = {
		{ "a\nb", "a\\nb" },
		{ "tab\there", "tab\\there" },
		{ "\a\b\f\r\v", "\\a\\b\\f\\r\\v" },
		{ "say \"hi\"", "say \\\"hi\\\"" },
		{ "it's", "it\\'s" },
		{ "what?", "what\\?" },
		{ "back\\slash", "back\\\\slash" },
		{ "\\n", "\\\\n" }, // a backslash and a letter stay two characters
		{ "plain", "plain" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(u8(String(c.plain).c_escape()), c.escaped) << c.plain;
		EXPECT_EQ(u8(String(c.escaped).c_unescape()), c.plain) << c.escaped;
	}
	EXPECT_EQ(u8(String("\\q and \\").c_unescape()), "\\q and \\"); // unknown escapes are kept
}

// JSON needs no escape for ' and ?, so they stay bare here, while c_escape() puts a backslash
// before both.
TEST(StringEscape, Json) {
	EXPECT_EQ(u8(String("a\"b\\c\n\t").json_escape()), "a\\\"b\\\\c\\n\\t");
	EXPECT_EQ(u8(String("it's?").json_escape()), "it's?");
}

// The "&lt;" row guards the order of replacement: its escaped form "&amp;lt;" must come back as
// "&lt;", but decoding "&amp;" first and "&lt;" afterwards would end at "<".
TEST(StringEscape, Xml) {
	struct Case {
		const char *plain;
		bool quotes;
		const char *escaped;
	} cases[] = {
		{ "a<b>&c", false, "a&lt;b&gt;&amp;c" },
		{ "'q' \"d\"", false, "'q' \"d\"" },
		{ "'q' \"d\"", true, "&apos;q&apos; &quot;d&quot;" },
		{ "&lt;", false, "&amp;lt;" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(u8(String(c.plain).xml_escape(c.quotes)), c.escaped) << c.plain;
		EXPECT_EQ(u8(String(c.escaped).xml_unescape()), c.plain) << c.escaped;
	}
	EXPECT_EQ(u8(String("&unknown; & &amp").xml_unescape()), "&unknown; & &amp");
}

TEST(StringEscape, HttpAndPercent) {
	struct Case {
		// The two encoders differ in the case of their hex digits: '/' becomes %2F in http and %2f
		// in percent.
		const char *plain, *http, *percent;
	} cases[] = {
		{ "abc-._~XYZ019", "abc-._~XYZ019", "abc-._~XYZ019" },
		{ "a b/c?d=e&f", "a%20b%2Fc%3Fd%3De%26f", "a%20b%2fc%3fd%3de%26f" },
		{ "caf\xC3\xA9", "caf%C3%A9", "caf%c3%a9" }, // UTF-8 bytes
		{ "", "", "" },
	};
	for (const Case &c : cases) {
		// Decoding as UTF-8 makes one character of the bytes C3 A9, which both encoders must write
		// out again as two escaped bytes.
		String plain = String::utf8(c.plain);
		EXPECT_EQ(u8(plain.http_escape()), c.http) << c.plain;
		EXPECT_EQ(u8(plain.percent_encode()), c.percent) << c.plain;
		EXPECT_EQ(u8(String(c.http).http_unescape()), c.plain) << c.http;
		EXPECT_EQ(u8(String(c.percent).percent_decode()), c.plain) << c.percent;
	}
	// a '%' without two hex digits stays as it is
	EXPECT_EQ(u8(String("100%").http_unescape()), "100%");
	EXPECT_EQ(u8(String("%zz%4").percent_decode()), "%zz%4");
	EXPECT_EQ(u8(String("a+b").http_unescape()), "a+b");
}
