/*
 * Exercises String's storage and basic operations: the terminated buffer, construction from 8-bit
 * and 16-bit text, copy-on-write, editing, comparison, case conversion and copying across threads.
 * Several tests walk a table of cases, and results mostly pass through u8 so that failures print
 * as readable text. Buffer pointers are compared where the text alone cannot show whether storage
 * is absent or shared.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/ustring.h"
#include "strings_env.h"
#include "tests/harness/error_capture.h"

TEST(String, EmptyStringHoldsNoBuffer) {
	String e;
	EXPECT_EQ(e.length(), 0);
	EXPECT_TRUE(e.empty());
	EXPECT_EQ(e.ptr(), nullptr);
	// Fatal on failure, because the next check reads through this pointer. Unlike ptr(), c_str()
	// gives a readable terminator even when there is no buffer.
	ASSERT_NE(e.c_str(), nullptr);
	EXPECT_EQ(e.c_str()[0], 0);
	// texts that turn out empty hold no buffer either
	EXPECT_EQ(String("").ptr(), nullptr);
	EXPECT_EQ(String(u"").ptr(), nullptr);
	EXPECT_EQ(String("abc").substr(1, 0).ptr(), nullptr);
	EXPECT_EQ(String::chr(0).ptr(), nullptr);
}

TEST(String, TerminatedAndLengthExcludesTerminator) {
	String s = "abc";
	EXPECT_EQ(s.length(), 3);
	// size() counts the terminator and length() does not, so "abc" gives 4 and 3.
	EXPECT_EQ(s.size(), 4);
	EXPECT_EQ(s.c_str()[3], 0);
	EXPECT_EQ(s[3], 0); // reading the terminator is allowed
}

TEST(String, Construction) {
	// The closing 0 ends the text for the constructor that takes no length. The pointer pair is
	// half-open: wide + 1 to wide + 3 yields two characters.
	const CharType wide[] = { 'w', 0x4E2D, 'x', 0 };
	struct Case {
		String value;
		std::vector<CharType> expect;
	} cases[] = {
		{ String("ab\xE9"), { 'a', 'b', 0xE9 } }, // 8-bit text: one character per byte
		{ String("abcdef", 3), { 'a', 'b', 'c' } },
		{ String("ab", 10), { 'a', 'b' } }, // clipping never reads past the terminator
		{ String(wide), { 'w', 0x4E2D, 'x' } },
		{ String(wide, 2), { 'w', 0x4E2D } },
		{ String(wide + 1, wide + 3), { 0x4E2D, 'x' } },
		{ String(StrRange(wide, 1)), { 'w' } },
		{ String::chr(0x263A), { 0x263A } },
	};
	for (const Case &c : cases) {
		// Compares raw character codes, so a wrong 16-bit value shows up directly and not through
		// its UTF-8 form.
		std::vector<CharType> got(c.value.c_str(), c.value.c_str() + c.value.length());
		EXPECT_EQ(got, c.expect) << u8(c.value);
	}
}

TEST(String, CopyOnWrite) {
	String a = "hello";
	String b = a;
	EXPECT_EQ(a.ptr(), b.ptr());
	// Writing through the index gives b a buffer of its own; until then both strings point at the
	// same one.
	b[0] = 'j';
	EXPECT_EQ(u8(a), "hello");
	EXPECT_EQ(u8(b), "jello");
	String c = a;
	c += "!";
	EXPECT_EQ(u8(a), "hello");
	EXPECT_EQ(u8(c), "hello!");
}

TEST(String, Concatenation) {
	String s = "a";
	s += String("b");
	s += 'c';
	s += "d";
	s += u"e";
	EXPECT_EQ(u8(s), "abcde");
	EXPECT_EQ(u8("x" + s), "xabcde");
	EXPECT_EQ(u8(u"y" + s), "yabcde");
	EXPECT_EQ(u8(CharType('z') + s), "zabcde");
	EXPECT_EQ(u8(s + 'f' + "g" + String("h")), "abcdefgh");
	// Source and destination are the same string here, so the append must not lose the old text
	// while the buffer grows.
	s += s; // appending to itself
	EXPECT_EQ(u8(s), "abcdeabcde");
	String e;
	e += String();
	// A null character adds nothing; it must not be counted as text.
	e += CharType(0);
	EXPECT_TRUE(e.empty());
}

TEST(String, InsertAndErase) {
	struct Case {
		const char *text;
		int pos;
		const char *what;
		const char *expect;
	} inserts[] = {
		{ "held", 2, "llo wor", "hello world" },
		{ "bc", 0, "a", "abc" },
		{ "ab", 2, "c", "abc" },
		{ "ab", 9, "c", "abc" },
		{ "ab", -1, "c", "ab" },
		{ "", 0, "x", "x" },
	};
	// A position past the end appends, as with "ab" at 9, while a negative one leaves the text
	// unchanged.
	for (const Case &c : inserts) {
		String s = c.text;
		s.insert(c.pos, c.what);
		EXPECT_EQ(u8(s), c.expect) << c.text << " @" << c.pos;
	}
	struct ECase {
		const char *text;
		int pos, count;
		const char *expect;
	} erases[] = {
		{ "hello world", 5, 6, "hello" },
		{ "hello", 0, 1, "ello" },
		{ "hello", 3, 99, "hel" },
		{ "hello", 5, 1, "hello" },
		{ "hello", -1, 2, "hello" },
		{ "hello", 1, 0, "hello" },
	};
	// The count is clipped to what remains: erasing 99 from position 3 of "hello" leaves "hel". A
	// start at the end or below zero removes nothing.
	for (const ECase &c : erases) {
		String s = c.text;
		s.erase(c.pos, c.count);
		EXPECT_EQ(u8(s), c.expect) << c.text << " " << c.pos << "," << c.count;
	}
}

TEST(String, OrdAt) {
	String s = "AZ";
	EXPECT_EQ(s.ord_at(1), 'Z');
	ErrorCapture ec;
	// Index 2 is where the terminator sits. The index operator may read it, but ord_at reports an
	// error and returns 0.
	EXPECT_EQ(s.ord_at(2), 0);
	EXPECT_EQ(ec.last(), "Index p_idx out of size (length()).");
	EXPECT_EQ(s.ord_at(-1), 0);
	EXPECT_EQ(ec.count(), 2u);
}

TEST(String, Comparison) {
	struct Case {
		const char *a, *b;
		bool less, equal;
	} cases[] = {
		{ "abc", "abd", true, false },
		{ "ab", "abc", true, false }, // a prefix sorts first
		{ "abc", "ab", false, false },
		{ "", "a", true, false },
		{ "", "", false, true },
		{ "B", "a", true, false }, // by character code
		{ "same", "same", false, true },
	};
	for (const Case &c : cases) {
		String a = c.a, b = c.b;
		EXPECT_EQ(a < b, c.less) << c.a << " < " << c.b;
		EXPECT_EQ(a <= b, c.less || c.equal) << c.a << " <= " << c.b;
		EXPECT_EQ(a == b, c.equal) << c.a << " == " << c.b;
		// Comparing with a C string directly must give the same answer as converting it to a
		// String first.
		EXPECT_EQ(a == c.b, c.equal) << c.a << " == char* " << c.b;
		EXPECT_EQ(a != b, !c.equal);
		EXPECT_EQ(a < c.b, c.less);
	}
	// characters above 0x7FFF sort after ASCII (unsigned 16-bit codes)
	EXPECT_TRUE(String("z") < String::chr(0x8000));
	// Where char is signed this byte is negative, so it has to be widened as unsigned to equal
	// 0xE9.
	EXPECT_TRUE(String::chr(0xE9) == "\xE9");
}

TEST(String, CaseComparisons) {
	struct Case {
		const char *a, *b;
		// Results are exactly -1, 0 or 1. "abc" against "ABC" gives 1 by code, since 'a' is 97 and
		// 'A' 65, and 0 when case is ignored.
		int cas, nocase;
	} cases[] = {
		{ "", "", 0, 0 },
		{ "", "a", -1, -1 },
		{ "a", "", 1, 1 },
		{ "abc", "ABC", 1, 0 },
		{ "ABC", "abd", -1, -1 },
		{ "abc", "abcd", -1, -1 },
		{ "abcd", "ABC", 1, 1 },
		{ "Hello", "Hello", 0, 0 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.a).casecmp_to(c.b), c.cas) << c.a << " vs " << c.b;
		EXPECT_EQ(String(c.a).nocasecmp_to(c.b), c.nocase) << c.a << " vs " << c.b;
	}
	// non-ASCII letters compare through the case tables
	EXPECT_EQ(String::utf8("\xC3\xA9t\xC3\xA9").nocasecmp_to(String::utf8("\xC3\x89T\xC3\x89")), 0);
}

TEST(String, CaseTables) {
	struct Case {
		CharType c, upper, lower;
	} cases[] = {
		{ 'a', 'A', 'a' },
		{ 'Z', 'Z', 'z' },
		{ '1', '1', '1' },
		{ 0xE9, 0xC9, 0xE9 }, // e acute
		{ 0xFF, 0x178, 0xFF }, // y diaeresis upper-cases outside Latin-1
		{ 0x3B1, 0x391, 0x3B1 }, // Greek alpha
		{ 0x416, 0x416, 0x436 }, // Cyrillic zhe
		{ 0x561, 0x531, 0x561 }, // Armenian ayb
		{ 0x1E01, 0x1E00, 0x1E01 },
		{ 0xFF41, 0xFF21, 0xFF41 }, // full-width a
		{ 0x4E2D, 0x4E2D, 0x4E2D }, // no case
		{ 0xDF, 0xDF, 0xDF }, // sharp s has no one-character upper case
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String::char_uppercase(c.c), c.upper) << std::hex << c.c;
		EXPECT_EQ(String::char_lowercase(c.c), c.lower) << std::hex << c.c;
	}
	// The literals are split because a hex escape takes in every hex digit that follows, and the
	// "e" and "E" would be read as part of it.
	EXPECT_EQ(u8(String::utf8("Stra\xC3\x9F" "e \xCE\xB1\xCE\xB2").to_upper()), "STRA\xC3\x9F" "E \xCE\x91\xCE\x92");
	EXPECT_EQ(u8(String("MiXeD 123").to_lower()), "mixed 123");
}

TEST(String, CapitalizeAndCamelCase) {
	struct Case {
		const char *text, *capitalized, *underscored;
	} cases[] = {
		{ "someVariableName", "Some Variable Name", "some_variable_name" },
		{ "some_variable_name", "Some Variable Name", "some_variable_name" },
		{ "HTTPRequest", "Http Request", "http_request" },
		{ "get_node2D", "Get Node2d", "get_node2d" },
		{ "", "", "" },
		{ "  spaced  out ", "Spaced Out", "  spaced  out " },
	};
	// A run of capitals splits before its last letter when a lower-case one follows, so
	// "HTTPRequest" becomes "http_request". capitalize() also drops surplus spaces, which
	// camelcase_to_underscore() keeps.
	for (const Case &c : cases) {
		EXPECT_EQ(u8(String(c.text).capitalize()), c.capitalized) << c.text;
		EXPECT_EQ(u8(String(c.text).camelcase_to_underscore()), c.underscored) << c.text;
	}
	// Passing false keeps the letters' case and only inserts the underscores.
	EXPECT_EQ(u8(String("someName").camelcase_to_underscore(false)), "some_Name");
}

TEST(String, CopiesAcrossThreads) {
	// the shared buffer's count is atomic and writes go to private copies
	const String shared = "shared between threads";
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		// The string is captured by reference so that all threads copy the same object; t is
		// captured by value because the loop goes on changing it.
		threads.emplace_back([&shared, t] {
			for (int i = 0; i < 2000; i++) {
				String c = shared;
				// The append must detach c from the shared buffer; a write into that buffer would
				// show up as another thread's letter or a wrong length.
				c += CharType('a' + t);
				if (c.length() != shared.length() + 1 || c[c.length() - 1] != CharType('a' + t))
					ADD_FAILURE();
			}
		});
	}
	// Joining comes first: destroying a joinable std::thread ends the program, and the final check
	// needs all the writers finished.
	for (std::thread &th : threads)
		th.join();
	EXPECT_EQ(u8(shared), "shared between threads");
}
