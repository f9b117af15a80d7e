/*
 * Checks Base64 at two levels: the base64_encode and base64_decode functions on raw bytes, then
 * the Marshalls object, which wraps them for variants, byte arrays and UTF-8 text. The decoder is
 * expected to forgive blanks and missing padding but to refuse other malformed text with an error
 * and an empty result. At the Marshalls level a failure shows as a nil or empty value.
 */
#include <gtest/gtest.h>

#include "core/dvector.h"
#include "core/io/marshalls.h"
#include "core/variant.h"
#include "tests/harness/error_capture.h"
#include "tests/settings/settings_test.h"

// The test vectors of RFC 4648, section 10.
struct Base64Vector {
	const char *plain;
	const char *encoded;
};

// Lengths 0 to 6 cover each remainder of a division by 3 and so each amount of padding: none, two
// or one "=".
static const Base64Vector rfc_vectors[] = {
	{ "", "" },
	{ "f", "Zg==" },
	{ "fo", "Zm8=" },
	{ "foo", "Zm9v" },
	{ "foob", "Zm9vYg==" },
	{ "fooba", "Zm9vYmE=" },
	{ "foobar", "Zm9vYmFy" },
};

TEST(Base64, RfcVectorsBothWays) {
	for (const Base64Vector &v : rfc_vectors) {
		SCOPED_TRACE(v.plain);
		EXPECT_EQ(base64_encode((const uint8_t *)v.plain, (int)strlen(v.plain)), String(v.encoded));
		Vector<uint8_t> out;
		ASSERT_EQ(base64_decode(v.encoded, out), OK);
		EXPECT_EQ(std::string((const char *)out.ptr(), out.size()), std::string(v.plain));
	}
}

TEST(Base64, EveryByteValueAndTheWholeAlphabet) {
	uint8_t all[256];
	for (int i = 0; i < 256; i++)
		all[i] = (uint8_t)i;
	// 256 is 85 * 3 + 1, so the text ends in a padded group as well.
	String enc = base64_encode(all, 256);
	// bytes 0xFB 0xEF 0xBE give "++++" and 0xFF 0xFF 0xFF "////"
	const uint8_t plus[3] = { 0xFB, 0xEF, 0xBE };
	const uint8_t slash[3] = { 0xFF, 0xFF, 0xFF };
	// The 24 bits are read in groups of six: the first input gives 62 four times, which is "+",
	// and the second gives 63, which is "/".
	EXPECT_EQ(base64_encode(plus, 3), String("++++"));
	EXPECT_EQ(base64_encode(slash, 3), String("////"));
	Vector<uint8_t> back;
	ASSERT_EQ(base64_decode(enc, back), OK);
	ASSERT_EQ(back.size(), 256);
	for (int i = 0; i < 256; i++)
		EXPECT_EQ(back[i], i);
}

TEST(Base64, LenientAboutBlanksAndMissingPadding) {
	struct Case {
		const char *text;
		const char *plain;
	} cases[] = {
		{ "Zm9v\nYmFy", "foobar" },
		{ " Zm9v YmE= \r\n", "fooba" },
		{ "Zg", "f" },
		{ "Zm8", "fo" },
	};
	// "Zg" carries 12 bits, one byte and four spare; "Zm8" carries 18, two bytes and two spare.
	// The spare bits are dropped.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		Vector<uint8_t> out;
		ASSERT_EQ(base64_decode(c.text, out), OK);
		EXPECT_EQ(std::string((const char *)out.ptr(), out.size()), std::string(c.plain));
	}
}

TEST(Base64, MalformedTextIsRefused) {
	// A single leftover character, as in "Z" or "Zm9vY", holds only 6 bits and cannot make a byte.
	// The other rows have padding in the wrong place or amount, or characters outside the
	// alphabet, among them the "-" and "_" of the URL variant.
	const char *bad[] = {
		"Zm9v!",
		"Z",
		"Zm9vY",
		"=Zm9",
		"Zg==Zg==",
		"Zg===",
		"Zm-v",
		"Zm_v",
	};
	for (const char *b : bad) {
		SCOPED_TRACE(b);
		ErrorCapture capture;
		Vector<uint8_t> out;
		// Put in beforehand, so that a size of 0 proves the decoder empties the output on failure.
		out.push_back(1);
		EXPECT_EQ(base64_decode(b, out), ERR_INVALID_DATA);
		EXPECT_EQ(out.size(), 0);
		EXPECT_GE(capture.count(), 1u);
	}
}

class MarshallsObject : public ::testing::Test {
protected:
	Marshalls *m = nullptr;
	// Creating the object also makes it the singleton, so each test gets its own and frees it
	// afterwards.
	void SetUp() override { m = memnew(Marshalls); }
	void TearDown() override { memdelete(m); }
};

TEST_F(MarshallsObject, IsTheSingleton) {
	EXPECT_EQ(Marshalls::get_singleton(), m);
}

TEST_F(MarshallsObject, VariantsThroughBase64) {
	// int 7: type word 2, then 7
	EXPECT_EQ(m->variant_to_base64(7), String("AgAAAAcAAAA="));
	// The text stands for the eight bytes 02 00 00 00 07 00 00 00, little-endian; eight bytes
	// leave a remainder of two, hence the single "=".
	Variant v = m->base64_to_variant("AgAAAAcAAAA=");
	EXPECT_EQ(v.get_type(), Variant::INT);
	EXPECT_EQ((int)v, 7);

	Array a;
	a.push_back("text");
	a.push_back(2.5);
	Variant back = m->base64_to_variant(m->variant_to_base64(a));
	ASSERT_EQ(back.get_type(), Variant::ARRAY);
	Array b = back;
	ASSERT_EQ(b.size(), 2);
	EXPECT_EQ(String(b[0]), String("text"));
	EXPECT_EQ((double)b[1], 2.5);
}

TEST_F(MarshallsObject, BadInputGivesNil) {
	ErrorCapture capture;
	// Fails at the Base64 stage, while the next value decodes to 1D 00 00 00 and fails only when
	// read as a variant.
	EXPECT_EQ(m->base64_to_variant("not base64!").get_type(), Variant::NIL);
	// valid Base64 of bytes that are not a value (type 29)
	EXPECT_EQ(m->base64_to_variant("HQAAAA==").get_type(), Variant::NIL);
	EXPECT_EQ(m->base64_to_raw("***").size(), 0);
	EXPECT_EQ(m->base64_to_utf8("@@"), String());
}

TEST_F(MarshallsObject, RawAndUtf8) {
	DVector<uint8_t> raw;
	raw.push_back('f');
	raw.push_back('o');
	raw.push_back('o');
	EXPECT_EQ(m->raw_to_base64(raw), String("Zm9v"));
	DVector<uint8_t> back = m->base64_to_raw("Zm9vYg==");
	ASSERT_EQ(back.size(), 4);
	EXPECT_EQ(back.get(3), 'b');
	EXPECT_EQ(m->raw_to_base64(DVector<uint8_t>()), String());

	// Four characters but six UTF-8 bytes, and it is the bytes that are encoded: eight characters
	// of Base64 without padding.
	String text = String::utf8("gr\xC3\xBC\xC3\x9F");
	EXPECT_EQ(m->utf8_to_base64(text), String("Z3LDvMOf"));
	EXPECT_EQ(m->base64_to_utf8("Z3LDvMOf"), text);
}

TEST_F(MarshallsObject, MethodsAreBoundForScripts) {
	const char *methods[] = { "variant_to_base64", "base64_to_variant", "raw_to_base64", "base64_to_raw", "utf8_to_base64", "base64_to_utf8" };
	for (const char *name : methods) {
		SCOPED_TRACE(name);
		EXPECT_TRUE(m->has_method(name));
	}
	// Reports whether the call itself went through, which the returned value alone would not show.
	Variant::CallError ce;
	Variant arg = "Zm9v";
	const Variant *args[1] = { &arg };
	Variant r = m->call("base64_to_utf8", args, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(String(r), String("foo"));
}
