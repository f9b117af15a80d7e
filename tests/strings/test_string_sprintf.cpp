/*
 * Checks String::sprintf against two tables, one of formats that convert and one of formats that
 * are refused. A row pairs a format with its argument array and the text that must come back.
 * Success or failure arrives through the bool out-parameter, and on failure the returned string is
 * the error message instead of partial output. The last test shows that oversized widths and
 * precisions are capped rather than refused.
 */
#include <gtest/gtest.h>

#include "core/array.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "strings_env.h"

// Keeps the order of the list, which matters because a * takes its width or precision from the
// array just before the value it applies to.
static Array args(std::initializer_list<Variant> p_values) {
	Array a;
	for (const Variant &v : p_values)
		a.push_back(v);
	return a;
}

TEST(StringSprintf, Conversions) {
	struct Case {
		const char *format;
		Array values;
		const char *expect;
	} cases[] = {
		{ "%5.2f", args({ 3.14159 }), " 3.14" },
		{ "%-4s|", args({ "a" }), "a   |" },
		{ "%d", args({ 42 }), "42" },
		{ "%d", args({ 2.9 }), "2" }, // a real is converted to an integer
		{ "%05d", args({ -42 }), "-0042" }, // zeros go after the sign
		{ "%05d", args({ 42 }), "00042" },
		{ "%5d", args({ -42 }), "  -42" },
		{ "%-5d|", args({ -42 }), "-42  |" },
		{ "%-05d|", args({ 7 }), "7    |" }, // left-justified: never zeros on the right
		{ "%+d %+d", args({ 5, -5 }), "+5 -5" },
		{ "%+05d", args({ 42 }), "+0042" },
		{ "%x %X %o", args({ 255, 255, 8 }), "ff FF 10" },
		{ "%f", args({ 1.5 }), "1.500000" },
		{ "%.0f", args({ 2.5 }), "2" },
		{ "%.3f", args({ 2 }), "2.000" },
		{ "%+.1f", args({ 0.25 }), "+0.2" },
		{ "%8.3f|", args({ -1.0 }), "  -1.000|" },
		{ "%s and %s", args({ "cats", 3 }), "cats and 3" },
		{ "%c%c", args({ 72, "i" }), "Hi" },
		{ "%3c|", args({ 65 }), "  A|" },
		{ "100%%", Array(), "100%" },
		{ "%*d|", args({ 4, 7 }), "   7|" },
		{ "%-*d|", args({ 3, 7 }), "7  |" },
		{ "%*d|", args({ -3, 7 }), "7  |" }, // a negative width justifies left
		{ "%.*f", args({ 2, 3.14159 }), "3.14" },
		{ "plain text", Array(), "plain text" },
		{ "", Array(), "" },
	};
	for (const Case &c : cases) {
		// Starts as true, so the check below passes only if sprintf itself clears the flag.
		bool error = true;
		String out = String(c.format).sprintf(c.values, &error);
		EXPECT_FALSE(error) << c.format;
		EXPECT_EQ(u8(out), c.expect) << c.format;
	}
}

TEST(StringSprintf, Errors) {
	struct Case {
		const char *format;
		Array values;
		const char *message;
	} cases[] = {
		{ "%d", args({ "text" }), "a number is required" },
		{ "%f", args({ "text" }), "a number is required" },
		{ "%d %d", args({ 1 }), "not enough arguments for format string" },
		{ "%s", Array(), "not enough arguments for format string" },
		{ "%c", args({ "ab" }), "%c requires number or single-character string" },
		{ "%c", args({ -1 }), "unsigned byte integer is lower than maximum" },
		{ "%c", args({ 256 }), "unsigned byte integer is greater than maximum" },
		{ "%1.2.3f", args({ 1.0 }), "too many decimal points in format" },
		{ "%*d", args({ "w", 1 }), "* wants number" },
		{ "%q", args({ 1 }), "unsupported format character" },
		{ "50%", Array(), "incomplete format" },
		{ "%d", args({ 1, 2 }), "not all arguments converted during string formatting" },
	};
	for (const Case &c : cases) {
		// Starts as false here, so sprintf has to raise the flag itself.
		bool error = false;
		String out = String(c.format).sprintf(c.values, &error);
		EXPECT_TRUE(error) << c.format;
		EXPECT_EQ(u8(out), c.message) << c.format;
	}
}

TEST(StringSprintf, HugeWidthIsBounded) {
	bool error = true;
	String out = String("%999999999d").sprintf(args({ 1 }), &error);
	EXPECT_FALSE(error);
	// The width is cut to 100000: 99999 characters of padding and the digit 1.
	EXPECT_EQ(out.length(), 100000);
	out = String("%*d|%.*f").sprintf(args({ 2000000000, 1, 2000000000, 0.5 }), &error);
	EXPECT_FALSE(error);
	// The capped integer field, the bar, "0." and then 100000 decimals.
	EXPECT_EQ(out.length(), 100000 + 1 + 2 + 100000);
}
