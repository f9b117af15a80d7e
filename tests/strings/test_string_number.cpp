/*
 * Checks the conversions between numbers and text in both directions, and the predicates that
 * judge whether a text is a valid number, identifier, colour or IP address. Nearly every test is a
 * table of inputs with exact expected results, run through the member and, where there is one, the
 * static form. Cases that must report an error or a warning open an ErrorCapture first and then
 * compare the message it caught. Much of the table content pins down lenient parsing: bad input
 * gives a partial value or zero, not a failure.
 */
#include <gtest/gtest.h>

#include <locale.h>
#include <math.h>

#include "core/ustring.h"
#include "strings_env.h"
#include "tests/harness/error_capture.h"

// A decimals value of -1 stands for six. The number is printed with the full count of decimals,
// then trailing zeros and a bare '.' are cut: 0.1 with 3 decimals goes from 0.100 to 0.1. The sign
// survives the cut, which is why -1e-9 ends as -0.
TEST(StringNumber, Num) {
	struct Case {
		double value;
		int decimals;
		const char *expect;
	} cases[] = {
		{ 1.5, -1, "1.5" },
		{ 2.0, -1, "2" },
		{ 0.1, 3, "0.1" },
		{ 0.0, -1, "0" },
		{ -0.5, -1, "-0.5" },
		{ 1234567.0, -1, "1234567" },
		{ 3.14159265, -1, "3.141593" }, // six decimals, rounded
		{ 3.14159265, 2, "3.14" },
		{ 2.5, 0, "2" }, // %.0lf rounds half to even on the exact binary value
		{ 3.5, 0, "4" },
		{ 0.125, 2, "0.12" }, // an exact tie rounds to even
		{ 1e-7, -1, "0" },
		{ 1.0 / 3.0, 12, "0.333333333333" },
		{ 1.0 / 3.0, 20, "0.333333333333" }, // more than 12 decimals use 12
		{ 100.0, 2, "100" }, // zeros before the '.' are kept
		{ 1e20, -1, "100000000000000000000" },
		{ -1e-9, 3, "-0" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(u8(String::num(c.value, c.decimals)), c.expect) << c.value << " /" << c.decimals;
	EXPECT_EQ(u8(rtos(1.25)), "1.25");
	EXPECT_EQ(u8(rtos(-7.0)), "-7");
}

TEST(StringNumber, NumIgnoresTheCLocale) {
	// a locale with a decimal comma must not change engine text
	const char *old = setlocale(LC_NUMERIC, nullptr);
	// A later setlocale() call may overwrite the buffer behind the returned pointer, so the name
	// is copied before the locale is switched.
	std::string saved = old ? old : "C";
	// The second locale is tried only if the first is not installed. A failed setlocale() changes
	// nothing, so the skip below has nothing to restore.
	bool switched = setlocale(LC_NUMERIC, "de_DE.UTF-8") || setlocale(LC_NUMERIC, "fr_FR.UTF-8");
	if (!switched)
		GTEST_SKIP() << "no decimal-comma locale installed";
	EXPECT_EQ(u8(String::num(1.5)), "1.5");
	EXPECT_EQ(u8(String::num_scientific(0.00015)), "0.00015");
	EXPECT_DOUBLE_EQ(String("2.75").to_double(), 2.75);
	// The locale belongs to the whole process, so it has to be put back for later tests. The
	// checks above are EXPECT and not ASSERT so that a failure still reaches this line.
	setlocale(LC_NUMERIC, saved.c_str());
}

// Negative values are written as a sign and a magnitude in every base, not as two's complement.
// INT64_MIN is the hard case, since its magnitude 2^63 does not fit in an int64_t and plain
// negation would overflow.
TEST(StringNumber, NumInt64) {
	struct Case {
		int64_t value;
		int base;
		bool cap;
		const char *expect;
	} cases[] = {
		{ 255, 16, true, "FF" },
		{ 255, 16, false, "ff" },
		{ -255, 10, false, "-255" },
		{ 0, 10, false, "0" },
		{ 8, 8, false, "10" },
		{ 5, 2, false, "101" },
		{ 35, 36, false, "z" },
		{ INT64_MAX, 10, false, "9223372036854775807" },
		{ INT64_MIN, 10, false, "-9223372036854775808" },
		{ INT64_MIN, 16, false, "-8000000000000000" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(u8(String::num_int64(c.value, c.base, c.cap)), c.expect) << c.value;
	EXPECT_EQ(u8(itos(-255)), "-255");
	EXPECT_EQ(u8(itos(1234567890123LL)), "1234567890123");
	ErrorCapture ec;
	// Base 1 lies outside the range 2 to 36 and must give an empty text along with the error.
	EXPECT_TRUE(String::num_int64(5, 1).empty());
	EXPECT_EQ(ec.last(), "Condition ' base < 2 || base > 36 ' is true. returned: String()");
}

// Six significant digits are kept, so 123456789 becomes 1.23457e+08. The exponent form is used
// only for very large or small values: 0.0001 stays as it is, while 1e-5 switches over.
TEST(StringNumber, Scientific) {
	struct Case {
		double value;
		const char *expect;
	} cases[] = {
		{ 1e20, "1e+20" },
		{ 123456789.0, "1.23457e+08" },
		{ 0.0001, "0.0001" },
		{ 1.5, "1.5" },
		{ -2.0, "-2" },
		{ 1e-5, "1e-05" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(u8(String::num_scientific(c.value)), c.expect) << c.value;
		EXPECT_EQ(u8(rtoss(c.value)), c.expect) << c.value;
	}
}

TEST(StringNumber, NumReal) {
	struct Case {
		double value;
		const char *expect;
	} cases[] = {
		{ 1.0, "1.0" },
		{ 0.0, "0.0" },
		{ -2.0, "-2.0" },
		{ 0.5, "0.5" },
		{ 1.25, "1.25" },
		{ -0.75, "-0.75" },
		{ 3.1415926, "3.141593" }, // digit after the sixth decimal above 5 rounds up
		{ 0.9999999, "1.000000" }, // carries into the integer part
		{ 12.0000001, "12.0" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(u8(String::num_real(c.value)), c.expect) << c.value;
}

// A unit is left only when the size is above 1024 of it, so 1024 stays in bytes and 1048576 stays
// at 1024 KB. One more byte, 1025, already reads as 1 KB. The ull suffixes matter because these
// shifts would overflow an int.
TEST(StringNumber, HumanizeSize) {
	struct Case {
		uint64_t bytes;
		const char *expect;
	} cases[] = {
		{ 0, "0 Bytes" },
		{ 1024, "1024 Bytes" },
		{ 1536, "1.5 KB" },
		{ 1025, "1 KB" },
		{ 150 * 1024, "150 KB" },
		{ 1048576, "1024 KB" },
		{ 1048576 * 3 + 524288, "3.5 MB" },
		{ 5ull << 30, "5 GB" },
		{ 3ull << 40, "3TB" },
		{ 7ull << 50, "7 PB" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(u8(String::humanize_size(c.bytes)), c.expect) << c.bytes;
}

// The first result fills or cuts the digits after the '.', and a count of 0 removes the '.' too.
// The second counts only the digits before the '.' and puts zeros after the sign, so -3.5 padded
// to 2 gives -03.5. Neither shortens the integer part.
TEST(StringNumber, PadDecimalsAndZeros) {
	struct Case {
		const char *text;
		int n;
		const char *decimals, *zeros;
	} cases[] = {
		{ "1.5", 3, "1.500", "001.5" },
		{ "1.23456", 2, "1.23", "01.23456" },
		{ "7", 2, "7.00", "07" },
		{ "7.25", 0, "7", "7.25" },
		{ "-3.5", 2, "-3.50", "-03.5" },
		{ "12345", 3, "12345.000", "12345" },
		{ "abc", 2, "abc.00", "abc" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(u8(String(c.text).pad_decimals(c.n)), c.decimals) << c.text;
		EXPECT_EQ(u8(String(c.text).pad_zeros(c.n)), c.zeros) << c.text;
	}
}

// The parser steps over characters that are not digits, so 1a2 reads as 12, but it stops at a '.'.
// Each '-' before the first digit flips the sign, which makes --5 positive. The 32-bit form wraps:
// 4294967297 is 2^32 + 1 and leaves 1, while to_int64() keeps it whole.
TEST(StringNumber, ToInt) {
	struct Case {
		const char *text;
		int64_t expect;
	} cases[] = {
		{ "", 0 },
		{ "12abc", 12 },
		{ "--5", 5 },
		{ "-5", -5 },
		{ "3.99", 3 },
		{ "-3.9", -3 },
		{ "1a2", 12 },
		{ "5-3", 53 }, // a '-' after digits does not flip the sign
		{ "abc", 0 },
		{ "+7", 7 },
		{ ".5", 0 },
		{ "2147483647", 2147483647 },
		{ "4294967297", 1 }, // 32-bit wrapping
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).to_int(), (int)c.expect) << c.text;
		EXPECT_EQ(String::to_int(c.text), (int)c.expect) << c.text;
	}
	EXPECT_EQ(String("4294967297").to_int64(), 4294967297LL);
	EXPECT_EQ(String("-9000000000").to_int64(), -9000000000LL);
	// The length limits how many characters are read, in the 8-bit form here and in the wide form
	// below.
	EXPECT_EQ(String::to_int("12345", 3), 123);
	EXPECT_EQ(String::to_int(String("987").c_str(), 2), 98);
}

// Leading white space is skipped and reading stops at the first character that cannot continue the
// number. The results are compared exactly, not within a tolerance, because the nearest double is
// expected.
TEST(StringNumber, ToDouble) {
	struct Case {
		const char *text;
		double expect;
	} cases[] = {
		{ "", 0.0 },
		{ "1e3", 1000.0 },
		{ "  \t\n2.5", 2.5 },
		{ "-0.125", -0.125 },
		{ "+4", 4.0 },
		{ "3.25abc", 3.25 },
		{ "1.5.5", 1.5 }, // a second '.' stops the parse
		{ "1e", 1.0 }, // an exponent without digits is not read
		{ "2E-2", 0.02 },
		{ "1e+2x", 100.0 },
		{ ".5", 0.5 },
		{ "5.", 5.0 },
		{ "0.1", 0.1 }, // rounded correctly to the nearest double
		{ "123456789012345678901234", 1.2345678901234568e23 }, // digits past 18 only shift the exponent
		{ "0.000000000000000000001234", 1.234e-21 },
		{ "1.7976931348623157e308", 1.7976931348623157e308 },
		{ "abc", 0.0 },
		{ "e5", 0.0 },
		{ " 1", 1.0 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).to_double(), c.expect) << c.text;
		EXPECT_EQ(String::to_double(c.text), c.expect) << c.text;
	}
	// An equality check would not do here, since -0.0 == 0.0 holds; only the sign bit tells them
	// apart.
	EXPECT_TRUE(signbit(String("-").to_double())); // no digits after '-' gives -0
	EXPECT_TRUE(signbit(String("-x").to_double()));
	EXPECT_FLOAT_EQ(String("0.3").to_float(), 0.3f);

	// the static wide form reports where it stopped
	String t = "42.5px";
	const CharType *end = nullptr;
	EXPECT_EQ(String::to_double(t.c_str(), &end), 42.5);
	// The parse stops at the 'p', so end lies just past the four characters of 42.5.
	EXPECT_EQ(end - t.c_str(), 4);
}

// Two limits are told apart by counting messages. An exponent of 600 is clamped with a warning,
// while 400 passes without one and simply overflows to HUGE_VAL or underflows to zero. The count
// must therefore stay at 2 over the last two conversions.
TEST(StringNumber, ToDoubleExponentClamp) {
	ErrorCapture ec;
	EXPECT_EQ(String("1e600").to_double(), HUGE_VAL);
	EXPECT_EQ(ec.last(), "Exponent too high");
	EXPECT_EQ(ec.errors.back().type, ERR_HANDLER_WARNING);
	EXPECT_EQ(String("-1e-600").to_double(), 0.0);
	EXPECT_EQ(ec.count(), 2u);
	EXPECT_EQ(String("1e400").to_double(), HUGE_VAL); // in range of the clamp, out of range of double
	EXPECT_EQ(String("1e-400").to_double(), 0.0);
	EXPECT_EQ(ec.count(), 2u);
}

// One bad digit makes the whole result 0, so 0x1g does not give 1; to_int() would step over the
// letter instead. With the prefix asked for, it must be a lower-case 0x, and a '-' goes before it.
// The value wraps at 32 bits, so 0xFFFFFFFF is -1.
TEST(StringNumber, HexToInt) {
	struct Case {
		const char *text;
		bool prefix;
		int expect;
	} cases[] = {
		{ "0x1A", true, 26 },
		{ "1A", true, 0 },
		{ "-0xff", true, -255 },
		{ "0xFFFFFFFF", true, -1 }, // 32-bit
		{ "0x", true, 0 },
		{ "0x1g", true, 0 },
		{ "1A", false, 26 },
		{ "ff", false, 255 },
		{ "-10", false, -16 },
		{ "", false, 0 },
		{ "0X1A", true, 0 },
	};
	for (const Case &c : cases)
		EXPECT_EQ(String(c.text).hex_to_int(c.prefix), c.expect) << c.text;
}

// The three number checks differ in strictness. A leading '+' passes as integer and float but not
// as numeric, while a lone '-' passes only as numeric, so is_numeric() does not prove that there
// is a digit to read.
TEST(StringNumber, Checks) {
	struct Case {
		const char *text;
		bool numeric, integer, flt;
	} cases[] = {
		{ "123", true, true, true },
		{ "-123", true, true, true },
		{ "+123", false, true, true },
		{ "-", true, false, false },
		{ "", false, false, false },
		{ "1.5", false, false, true },
		{ ".5", false, false, true },
		{ "1.5.5", false, false, false },
		{ "1e5", false, false, true },
		{ "1e-5", false, false, true },
		{ "1e--5", false, false, false },
		{ "1E5", false, false, false }, // only a lower-case exponent
		{ "e5", false, false, false },
		{ "12a", false, false, false },
	};
	for (const Case &c : cases) {
		String s = c.text;
		EXPECT_EQ(s.is_numeric(), c.numeric) << c.text;
		EXPECT_EQ(s.is_valid_integer(), c.integer) << c.text;
		EXPECT_EQ(s.is_valid_float(), c.flt) << c.text;
	}
	// A sign may stand before the prefix, and at least one hex digit must follow, so 0x alone
	// fails.
	struct HCase {
		const char *text;
		bool with_prefix, expect;
	} hex[] = {
		{ "0x1f", true, true },
		{ "1f", true, false },
		{ "1f", false, true },
		{ "-0xAB", true, true },
		{ "0x", true, false },
		{ "0xg", true, false },
		{ "", false, false },
	};
	for (const HCase &c : hex)
		EXPECT_EQ(String(c.text).is_valid_hex_number(c.with_prefix), c.expect) << c.text;

	struct ICase {
		const char *text;
		bool expect;
	} idents[] = { { "abc_1", true }, { "_x", true }, { "1abc", false }, { "", false }, { "a-b", false }, { "a b", false } };
	for (const ICase &c : idents)
		EXPECT_EQ(String(c.text).is_valid_identifier(), c.expect) << c.text;

	// The '#' is optional, and 3, 6 or 8 hex digits must follow. The "#-ff" row has the right
	// length but a sign in it, which must not pass as a digit.
	ICase colors[] = { { "#fff", true }, { "fff", true }, { "#ff00ff", true }, { "#80ff00ff", true }, { "#ff00f", false }, { "#ggg", false }, { "", false }, { "#-ff", false } };
	for (const ICase &c : colors)
		EXPECT_EQ(String(c.text).is_valid_html_color(), c.expect) << c.text;

	// An IPv6 text needs eight groups unless one :: fills the gap, and a dotted IPv4 tail counts
	// as two of them. Six groups and a tail make 8 and pass, while seven make 9 and fail. Six
	// groups, :: and a tail fail too, since no group is left for the :: to stand for.
	ICase ips[] = { { "192.168.0.1", true }, { "255.255.255.255", true }, { "256.1.1.1", false }, { "1.2.3", false }, { "1.2.3.4.5", false }, { "1..2.3", false }, { "a.b.c.d", false }, { "::1", true }, { "fe80::1:2", true }, { "2001:db8:0:0:0:0:0:1", true }, { "1:2:3:4:5:6:7", false }, { "1::2::3", false }, { "12345::", false }, { "", false }, { "::ffff:192.168.0.1", true }, { "1:2:3:4:5:6:1.2.3.4", true }, { "1:2:3:4:5:6:7:1.2.3.4", false }, { "::ffff:300.1.1.1", false }, { "::1.2.3.4", true }, { "1:2:3:4:5:6::1.2.3.4", false } };
	for (const ICase &c : ips)
		EXPECT_EQ(String(c.text).is_valid_ip_address(), c.expect) << c.text;
}

// Takes the units one step past PB. The value 3 * 2^60 still fits in 64 bits.
TEST(StringNumber, HumanizeSizeBeyondPetabytes) {
	EXPECT_EQ(u8(String::humanize_size(3ull << 60)), "3 EB");
}
