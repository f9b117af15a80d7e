/*
 * Checks searching, matching, splitting, slicing, replacing and padding in String. Tables hold the
 * edge cases that callers lean on: empty needles, starts outside the text, overlapping matches and
 * empty pieces. A failed search gives -1 and a cut outside the text gives an empty String, with no
 * error expected. The last test sweeps a needle over many lengths and positions to reach each path
 * of the block-wise scan.
 */
#include <gtest/gtest.h>

#include "core/ustring.h"
#include "strings_env.h"

// Copies the result into standard types, so a whole list can be compared at once and gtest can
// print both sides on a failure.
static std::vector<std::string> pieces(const Vector<String> &p_v) {
	std::vector<std::string> out;
	for (int i = 0; i < p_v.size(); i++)
		out.push_back(u8(p_v[i]));
	return out;
}

TEST(StringSearch, Find) {
	struct Case {
		const char *text, *what;
		// The start applies to find and findn only; the two backward searches run from the end of
		// the text.
		int from;
		int find, findn, rfind, rfindn;
	} cases[] = {
		{ "hello world", "o", 0, 4, 4, 7, 7 },
		{ "hello world", "o", 5, 7, 7, 7, 7 },
		{ "hello world", "O", 0, -1, 4, -1, 7 },
		{ "hello world", "world", 0, 6, 6, 6, 6 },
		{ "hello world", "xyz", 0, -1, -1, -1, -1 },
		{ "hello world", "", 0, -1, -1, -1, -1 },
		{ "", "a", 0, -1, -1, -1, -1 },
		{ "aaa", "aa", 0, 0, 0, 1, 1 },
		{ "abc", "abcd", 0, -1, -1, -1, -1 },
		{ "abc", "c", 3, -1, -1, 2, 2 },
	};
	for (const Case &c : cases) {
		String s = c.text;
		EXPECT_EQ(s.find(c.what, c.from), c.find) << c.text << " / " << c.what;
		EXPECT_EQ(s.findn(c.what, c.from), c.findn) << c.text << " / " << c.what;
		EXPECT_EQ(s.rfind(c.what), c.rfind) << c.text << " / " << c.what;
		EXPECT_EQ(s.rfindn(c.what), c.rfindn) << c.text << " / " << c.what;
		EXPECT_EQ(s.find_last(c.what), c.rfind) << c.text << " / " << c.what;
	}
	EXPECT_EQ(String("abc").find("a", -1), -1); // negative start
	// The start bounds where a match may begin, so the second "abc" at 3 is out of reach and the
	// one at 0 is found.
	EXPECT_EQ(String("abcabc").rfind("abc", 2), 0); // backwards from 2
	EXPECT_EQ(String("hello").find("l", 99), -1);
}

// The earliest position wins, not the first key in the list: "b" at 1 beats "cd" at 2 although
// "cd" is key 0. From position 2 on only "cd" is left.
TEST(StringSearch, FindMk) {
	Vector<String> keys;
	keys.push_back("cd");
	keys.push_back("b");
	int key = -1;
	EXPECT_EQ(String("abcd").findmk(keys, 0, &key), 1);
	EXPECT_EQ(key, 1);
	EXPECT_EQ(String("abcd").findmk(keys, 2, &key), 2);
	EXPECT_EQ(key, 0);
	EXPECT_EQ(String("xyz").findmk(keys, 0, &key), -1);
}

TEST(StringSearch, BeginsEndsWith) {
	String s = "res://icon.png";
	EXPECT_TRUE(s.begins_with("res://"));
	EXPECT_TRUE(s.begins_with(String("res")));
	EXPECT_TRUE(s.begins_with(""));
	EXPECT_FALSE(s.begins_with("res://icon.png.import"));
	EXPECT_FALSE(String("re").begins_with("res"));
	EXPECT_TRUE(s.ends_with(".png"));
	EXPECT_FALSE(s.ends_with(".jpg"));
	// The last letters agree, but a suffix longer than the text must be turned down before any
	// comparing could run off its start.
	EXPECT_FALSE(String("a").ends_with("ba"));
}

// The letters must occur in the same order, though gaps are allowed, so "ace" fits and "aec" does
// not.
TEST(StringSearch, Subsequence) {
	EXPECT_TRUE(String("ace").is_subsequence_of("abcde"));
	EXPECT_FALSE(String("aec").is_subsequence_of("abcde"));
	EXPECT_FALSE(String("ACE").is_subsequence_of("abcde"));
	EXPECT_TRUE(String("ACE").is_subsequence_ofi("abcde"));
	EXPECT_TRUE(String("").is_subsequence_of("x"));
	EXPECT_FALSE(String("abc").is_subsequence_of("ab"));
}

// After a '*' the first fit is not always the right one: for a*bc on abcbc, taking the first "bc"
// leaves text over, so the star has to grow and try again. The last row has many stars and no 'b'
// to find. Trying every split there takes a huge number of steps, so the matcher needs a bounded
// way of going back.
TEST(StringSearch, Match) {
	struct Case {
		const char *text, *pattern;
		bool match, matchn;
	} cases[] = {
		{ "icon.png", "*.png", true, true },
		{ "icon.png", "*.PNG", false, true },
		{ "icon.png", "icon.???", true, true },
		{ "icon.png", "icon?png", false, false }, // '?' never matches '.'
		{ "icon.png", "*", true, true },
		{ "", "*", false, false }, // both texts must be non-empty
		{ "abc", "", false, false },
		{ "abc", "a*c", true, true },
		{ "ac", "a*c", true, true }, // '*' matches an empty run
		{ "abcbc", "a*bc", true, true },
		{ "abcbd", "a*bc", false, false },
		{ "abc", "abc*", true, true },
		{ "abc", "ab", false, false },
		{ "ab", "abc", false, false },
		{ "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*a*a*a*a*b", false, false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).match(c.pattern), c.match) << c.text << " ~ " << c.pattern;
		EXPECT_EQ(String(c.text).matchn(c.pattern), c.matchn) << c.text << " ~ " << c.pattern;
	}
}

TEST(StringSearch, Similarity) {
	EXPECT_EQ(String("abc").similarity("abc"), 1.0f);
	EXPECT_EQ(String("abc").similarity("xyz"), 0.0f);
	// One letter has no pairs at all, so a plain share of the total would be 0 / 0; the result
	// must be 0 instead.
	EXPECT_EQ(String("a").similarity("b"), 0.0f);
	// The pairs are ni, ig, gh, ht and na, ac, ch, ht. Only ht is shared, which gives 2 * 1 / (4 +
	// 4) = 0.25.
	EXPECT_FLOAT_EQ(String("night").similarity("nacht"), 0.25f); // one shared pair of four each
	EXPECT_EQ(pieces(String("abcd").bigrams()), std::vector<std::string>({ "ab", "bc", "cd" }));
	EXPECT_TRUE(String("a").bigrams().empty());
}

// A count past the end is cut to what is left, while a negative start or a count of 0 or less
// gives an empty text.
TEST(StringPieces, Substr) {
	String s = "hello";
	struct Case {
		int from, count;
		const char *expect;
	} cases[] = { { 1, 3, "ell" }, { 0, 5, "hello" }, { 3, 99, "lo" }, { 5, 1, "" }, { -1, 2, "" }, { 2, 0, "" }, { 2, -1, "" } };
	for (const Case &c : cases)
		EXPECT_EQ(u8(s.substr(c.from, c.count)), c.expect) << c.from << "," << c.count;
	EXPECT_EQ(u8(s.left(2)), "he");
	EXPECT_EQ(u8(s.left(99)), "hello");
	EXPECT_EQ(u8(s.left(-1)), "");
	// The argument of right() is a start position, not a length: from position 3 of "hello" just
	// "lo" remains, and 0 returns everything.
	EXPECT_EQ(u8(s.right(3)), "lo");
	EXPECT_EQ(u8(s.right(99)), "");
	EXPECT_EQ(u8(s.right(0)), "hello");
}

TEST(StringPieces, StripEdges) {
	String s = " \t\n x y \r\n";
	EXPECT_EQ(u8(s.strip_edges()), "x y");
	EXPECT_EQ(u8(s.strip_edges(true, false)), "x y \r\n");
	EXPECT_EQ(u8(s.strip_edges(false, true)), " \t\n x y");
	EXPECT_EQ(u8(String("   ").strip_edges()), "");
	// Only the escape character itself goes; the printable rest of the colour code stays in the
	// text.
	EXPECT_EQ(u8(String("\x1b[1mbold\x1b[0m").strip_escapes()), "[1mbold[0m");
}

// With empty pieces allowed, n delimiters give n + 1 pieces, so even an empty text gives one.
// Delimiters are taken from the left without overlap, so a:::b is cut at the first two colons and
// the third stays with b. An empty delimiter cuts nothing.
TEST(StringPieces, Split) {
	struct Case {
		const char *text, *delim;
		bool allow_empty;
		std::vector<std::string> expect;
	} cases[] = {
		{ "a,,b", ",", false, { "a", "b" } },
		{ "a,,b", ",", true, { "a", "", "b" } },
		{ "a,", ",", true, { "a", "" } },
		{ "a,", ",", false, { "a" } },
		{ ",a", ",", true, { "", "a" } },
		{ "", ",", true, { "" } },
		{ "", ",", false, {} },
		{ "abc", ",", true, { "abc" } },
		{ "a::b::c", "::", true, { "a", "b", "c" } },
		{ "a:::b", "::", true, { "a", ":b" } },
		{ "abc", "", true, { "abc" } },
	};
	for (const Case &c : cases)
		EXPECT_EQ(pieces(String(c.text).split(c.delim, c.allow_empty)), c.expect) << "'" << c.text << "' by '" << c.delim << "' " << c.allow_empty;

	EXPECT_EQ(pieces(String("  a \t b\n\nc  ").split_spaces()), std::vector<std::string>({ "a", "b", "c" }));
	EXPECT_TRUE(String("   ").split_spaces().empty());

	Vector<float> f = String("1.5,x,-2").split_floats(",");
	// An ASSERT ends the test on a wrong size, so the reads below cannot go out of range.
	ASSERT_EQ(f.size(), 3);
	EXPECT_EQ(f[0], 1.5f);
	// A piece that is no number still takes its place in the list, as 0.
	EXPECT_EQ(f[1], 0.0f);
	EXPECT_EQ(f[2], -2.0f);
	Vector<int> n = String("1,,3").split_ints(",", false);
	ASSERT_EQ(n.size(), 2);
	EXPECT_EQ(n[0], 1);
	EXPECT_EQ(n[1], 3);

	Vector<String> delims;
	delims.push_back(",");
	delims.push_back(" ");
	// Each delimiter in the list cuts, so ", " leaves an empty piece between the two and ",,"
	// another. Dropping both leaves 1, 2, 3 and 4.
	Vector<int> mk = String("1, 2 3,,4").split_ints_mk(delims, false);
	ASSERT_EQ(mk.size(), 4);
	EXPECT_EQ(mk[3], 4);
	Vector<float> mkf = String("0.5 1.5").split_floats_mk(delims);
	ASSERT_EQ(mkf.size(), 2);
	EXPECT_EQ(mkf[1], 1.5f);
}

// An empty result is ambiguous: the index may be out of range, the piece may be empty or the
// delimiter may be. Text without the delimiter is returned whole for index 5 as well, so a loop
// over slices has to be bounded by get_slice_count().
TEST(StringPieces, Slices) {
	struct Case {
		const char *text, *delim;
		int index;
		const char *expect;
	} cases[] = {
		{ "a,b,c", ",", 0, "a" },
		{ "a,b,c", ",", 2, "c" },
		{ "a,b,c", ",", 3, "" }, // past the last piece
		{ "a,b,c", ",", -1, "" },
		{ "abc", ",", 0, "abc" }, // no delimiter: the whole text for every index
		{ "abc", ",", 5, "abc" },
		{ "", ",", 0, "" },
		{ "a,b", "", 0, "" },
		{ "a,,c", ",", 1, "" },
		{ "key=value=x", "=", 1, "value" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(u8(String(c.text).get_slice(c.delim, c.index)), c.expect) << c.text << " [" << c.index << "]";
	EXPECT_EQ(u8(String("a/b/c").get_slicec('/', 1)), "b");
	EXPECT_EQ(u8(String("a/b/c").get_slicec('/', 3)), "");
	EXPECT_EQ(String("a,b,c").get_slice_count(","), 3);
	EXPECT_EQ(String("abc").get_slice_count(","), 1);
	// An empty text counts as no slices, although split() with empty pieces allowed gives one.
	EXPECT_EQ(String("").get_slice_count(","), 0);
}

// The search goes on behind the inserted text; otherwise replacing "a" by "aa" would never end. An
// empty needle leaves the text alone. Only replacen() ignores case, so replace_first() passes over
// "Hello" and changes the second word.
TEST(StringPieces, Replace) {
	struct Case {
		const char *text, *what, *with;
		const char *all, *first, *nocase;
	} cases[] = {
		{ "a.b.c", ".", "/", "a/b/c", "a/b.c", "a/b/c" },
		{ "aaa", "a", "aa", "aaaaaa", "aaaa", "aaaaaa" }, // replacements are not searched again
		{ "Hello hello", "hello", "bye", "Hello bye", "Hello bye", "bye bye" },
		{ "abc", "", "x", "abc", "abc", "abc" },
		{ "abc", "abc", "", "", "", "" },
		{ "none", "x", "y", "none", "none", "none" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(u8(String(c.text).replace(c.what, c.with)), c.all) << c.text;
		EXPECT_EQ(u8(String(c.text).replace_first(c.what, c.with)), c.first) << c.text;
		EXPECT_EQ(u8(String(c.text).replacen(c.what, c.with)), c.nocase) << c.text;
	}
}

TEST(StringPieces, PadAndWrap) {
	EXPECT_EQ(u8(String("7").lpad(3, "0")), "007");
	EXPECT_EQ(u8(String("7").rpad(3)), "7  ");
	// Padding never shortens: a text already longer than the asked width comes back whole.
	EXPECT_EQ(u8(String("long").lpad(2)), "long");
	// A third word would take the line to 15 characters, above 10, so the break replaces the space
	// before "brown". A word longer than the width is cut hard, as the next check shows, and a
	// width of 0 turns wrapping off.
	EXPECT_EQ(u8(String("the quick brown fox").word_wrap(10)), "the quick\nbrown fox");
	EXPECT_EQ(u8(String("abcdefghij").word_wrap(4)), "abcd\nefgh\nij");
	EXPECT_EQ(u8(String("a b\nc d").word_wrap(10)), "a b\nc d");
	EXPECT_EQ(u8(String("short").word_wrap(0)), "short");
}

TEST(StringSearch, FindAtEveryPositionOfALongText) {
	// the needle at each position (and a near miss before it), so the match
	// falls in every lane of the block scan and at the very end
	for (int len = 1; len <= 40; len++) {
		for (int pos = 0; pos + 2 <= len; pos++) {
			std::u16string t(len, u'.');
			if (pos > 0)
				t[pos - 1] = u'x'; // first character without the rest
			t[pos] = u'x';
			// With pos above 0 the text reads "xxy" here, so a scan that gives up after the first
			// 'x' misses the match.
			t[pos + 1] = u'y';
			String s(t.c_str());
			EXPECT_EQ(s.find("xy"), pos) << len << " @" << pos;
			EXPECT_EQ(s.find("xy", pos + 1), -1) << len << " @" << pos;
			EXPECT_EQ(s.find("x."), -1) << len << " @" << pos; // an 'x' is never followed by '.'
		}
		// The same sweep for a needle of one character. It also covers length 1, where the inner
		// loop has no room for "xy" and does not run.
		std::u16string t(len, u'.');
		EXPECT_EQ(String(t.c_str()).find("x"), -1);
		t[len - 1] = u'z';
		EXPECT_EQ(String(t.c_str()).find("z"), len - 1);
	}
}
