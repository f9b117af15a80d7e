/*
 * Checks the binary form of Variant values in both directions. One table of hand-written hex
 * fixtures drives the tests for encoding, appending, decoding and truncation, and a second table
 * holds malformed input together with the message it must produce. The local encode() helper makes
 * the two-call form, measuring first and writing second, and later tests take its bytes as the
 * reference for the one-pass form that appends to a Vector. Tests that expect a refusal keep an
 * ErrorCapture alive around the call. The larger tests at the end build big containers to exercise
 * text sharing, memory use, key order and random damage.
 */
#include <gtest/gtest.h>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/dvector.h"
#include "core/image.h"
#include "core/io/marshalls.h"
#include "core/math/aabb.h"
#include "core/math/color.h"
#include "core/math/math_2d.h"
#include "core/math/matrix3.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/transform.h"
#include "core/node_path.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/memory.h"
#include "core/rid.h"
#include "core/variant.h"
#include "tests/harness/error_capture.h"
#include "tests/settings/settings_test.h"

#include <string.h>

#include <algorithm>

// Byte helpers.

TEST(MarshallBytes, LittleEndianOnEveryPlatform) {
	uint8_t buf[8];
	// The filler shows a write that goes too far: 0x1234 must become 34 12 and leave the third
	// byte at EE.
	memset(buf, 0xEE, sizeof(buf));
	EXPECT_EQ(encode_uint16(0x1234, buf), 2u);
	EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), hex_bytes("3412 EE"));
	EXPECT_EQ(decode_uint16(buf), 0x1234);

	EXPECT_EQ(encode_uint32(0x89ABCDEFu, buf), 4u);
	EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5), hex_bytes("EFCDAB89 EE"));
	EXPECT_EQ(decode_uint32(buf), 0x89ABCDEFu);

	EXPECT_EQ(encode_uint64(0x0102030405060708ull, buf), 8u);
	EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), hex_bytes("0807060504030201"));
	EXPECT_EQ(decode_uint64(buf), 0x0102030405060708ull);

	// 1.5f has the bit pattern 0x3FC00000, so its low zero bytes come first and 3F comes last.
	EXPECT_EQ(encode_float(1.5f, buf), 4u);
	EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), hex_bytes("0000C03F"));
	EXPECT_EQ(decode_float(buf), 1.5f);

	EXPECT_EQ(encode_double(-2.0, buf), 8u);
	EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), hex_bytes("00000000000000C0"));
	EXPECT_EQ(decode_double(buf), -2.0);
}

TEST(MarshallBytes, CStringWithTerminator) {
	uint8_t buf[8];
	memset(buf, 0xEE, sizeof(buf));
	// A null buffer only measures. The result counts the terminator, so three letters give 4 and
	// an empty string still takes 1 byte.
	EXPECT_EQ(encode_cstring("abc", nullptr), 4);
	EXPECT_EQ(encode_cstring("abc", buf), 4);
	EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5), hex_bytes("61626300 EE"));
	EXPECT_EQ(encode_cstring("", buf), 1);
	EXPECT_EQ(buf[0], 0);
}

// Values: every type has a hand-computed fixture that it must encode to
// exactly and decode from.

static std::vector<uint8_t> encode(const Variant &p_value, Error *r_err = nullptr) {
	int len = -1;
	// The first call has no buffer and only reports the size through len, which the second call
	// then needs to have room for.
	Error err = encode_variant(p_value, nullptr, len);
	if (r_err)
		*r_err = err;
	if (err != OK)
		return {};
	// Eight spare bytes of 0xEE follow the measured size, so a second pass that writes more than
	// the first one announced changes a byte that the loop below looks at.
	std::vector<uint8_t> out(len + 8, 0xEE);
	int len2 = -1;
	err = encode_variant(p_value, out.data(), len2);
	if (r_err)
		*r_err = err;
	// Measuring and writing have to agree, because a caller allocates by the first length.
	EXPECT_EQ(len, len2);
	// nothing past the reported length is touched
	for (size_t i = len; i < out.size(); i++)
		EXPECT_EQ(out[i], 0xEE);
	// The guard bytes are cut off so that callers can compare the result with a fixture directly.
	out.resize(len);
	return out;
}

// Builds the event behind the "key event" fixture. Shift and control travel as one word of mask
// bits, 0x02000000 | 0x10000000 = 0x12000000, which reads 00000012 in the hex, and KEY_A follows
// as 0x41. The length word before them is 0x14 = 20: three header words (event type, device,
// length) and two payload words, without the Variant type word in front.
static InputEvent key_event() {
	InputEvent ie;
	ie.type = InputEvent::KEY;
	ie.key.scancode = KEY_A;
	ie.key.mod.shift = true;
	ie.key.mod.control = true;
	ie.key.pressed = true; // does not travel
	return ie;
}

// Sets just the type and the device; a caller fills in the part that belongs to that type before
// wrapping the event in a Variant. With InputEvent::NONE nothing more is needed, and the length
// word is 12 for the three header words alone.
static InputEvent event_of(int p_type, int p_device) {
	InputEvent ie;
	ie.type = p_type;
	ie.device = p_device;
	return ie;
}

// Two RGB pixels in one row without mipmaps take 2 * 1 * 3 = 6 bytes, which is the size the
// decoder insists on. Six is not a multiple of 4, so the fixture also shows two bytes of padding
// after the data.
static Image test_image() {
	DVector<uint8_t> data;
	for (int i = 1; i <= 6; i++)
		data.push_back((uint8_t)i);
	return Image(2, 1, 0, Image::FORMAT_RGB, data);
}

// An absolute path with two names, one subname and a property, so that each kind of part appears
// in the fixture. The strings follow the counts in the order a, bc, d, e, each with its own length
// and padded to a whole word.
static NodePath test_path() {
	Vector<StringName> names;
	names.push_back("a");
	names.push_back("bc");
	Vector<StringName> subnames;
	subnames.push_back("d");
	return NodePath(names, subnames, true, "e");
}

// One row of the table. The name also becomes part of the test's name, so it has to stay unique
// once spaces turn into underscores. The value comes from a function rather than being stored, so
// each test builds a fresh one; a lambda fits the plain pointer only as long as it captures
// nothing.
struct ValueFixture {
	const char *name;
	Variant (*make)();
	const char *hex;
};

// Each row starts with the type word, and numbers are little-endian. A string is its byte length
// without the terminator, then its UTF-8 bytes, then zeros up to a multiple of 4: the utf8 row has
// 2 + 3 = 5 bytes and therefore 3 bytes of padding. Real numbers are written as 4-byte singles,
// also where the Variant was made from a double.
static const ValueFixture fixtures[] = {
	{ "nil", [] { return Variant(); }, "00000000" },
	{ "bool true", [] { return Variant(true); }, "01000000 01000000" },
	{ "bool false", [] { return Variant(false); }, "01000000 00000000" },
	{ "int", [] { return Variant(-2); }, "02000000 FEFFFFFF" },
	{ "float", [] { return Variant(1.5); }, "03000000 0000C03F" },
	{ "string", [] { return Variant("abc"); }, "04000000 03000000 61626300" },
	{ "empty string", [] { return Variant(""); }, "04000000 00000000" },
	{ "utf8 string", [] { return Variant(String::utf8("\xC3\xA9xyz")); }, "04000000 05000000 C3A97879 7A000000" },
	{ "vector2", [] { return Variant(Vector2(1, -2)); }, "05000000 0000803F 000000C0" },
	{ "rect2", [] { return Variant(Rect2(1, 2, 3, 4)); }, "06000000 0000803F 00000040 00004040 00008040" },
	{ "vector3", [] { return Variant(Vector3(1, 2, 3)); }, "07000000 0000803F 00000040 00004040" },
	{ "matrix32", [] { return Variant(Matrix32(1, 2, 3, 4, 5, 6)); }, "08000000 0000803F 00000040 00004040 00008040 0000A040 0000C040" },
	{ "plane", [] { return Variant(Plane(1, 2, 3, 4)); }, "09000000 0000803F 00000040 00004040 00008040" },
	{ "quat", [] { return Variant(Quat(1, 2, 3, 4)); }, "0A000000 0000803F 00000040 00004040 00008040" },
	{ "aabb", [] { return Variant(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))); }, "0B000000 0000803F 00000040 00004040 00008040 0000A040 0000C040" },
	{ "matrix3", [] { return Variant(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)); }, "0C000000 0000803F 00000040 00004040 00008040 0000A040 0000C040 0000E040 00000041 00001041" },
	{ "transform", [] { return Variant(Transform(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12))); }, "0D000000 0000803F 00000040 00004040 00008040 0000A040 0000C040 0000E040 00000041 00001041 00002041 00003041 00004041" },
	{ "color", [] { return Variant(Color(0.5, 0.25, 1, 0)); }, "0E000000 0000003F 0000803E 0000803F 00000000" },
	{ "image", [] { return Variant(test_image()); }, "0F000000 03000000 00000000 02000000 01000000 06000000 01020304 05060000" },
	{ "empty image", [] { return Variant(Image()); }, "0F000000 00000000 00000000 00000000 00000000 00000000" },
	{ "node path", [] { return Variant(test_path()); }, "10000000 02000080 01000000 03000000 01000000 61000000 02000000 62630000 01000000 64000000 01000000 65000000" },
	{ "rid", [] { return Variant(RID()); }, "11000000" },
	{ "object", [] { return Variant((Object *)nullptr); }, "12000000" },
	{ "key event", [] { return Variant(key_event()); }, "13000000 01000000 00000000 14000000 00000012 41000000" },
	{ "mouse button event", [] {
		 // The device, 2, comes before the length word. That length is 16: 12 bytes of header and
		 // 4 for the button index.
		 InputEvent ie = event_of(InputEvent::MOUSE_BUTTON, 2);
		 ie.mouse_button.button_index = 3;
		 return Variant(ie); }, "13000000 03000000 02000000 10000000 03000000" },
	{ "joystick motion event", [] {
		 // Two payload words make the length 20. The value -1 is the single 0xBF800000.
		 InputEvent ie = event_of(InputEvent::JOYSTICK_MOTION, 1);
		 ie.joystick_motion.axis = 2;
		 ie.joystick_motion.value = -1;
		 return Variant(ie); }, "13000000 04000000 01000000 14000000 02000000 000080BF" },
	{ "joystick button event", [] {
		 InputEvent ie = event_of(InputEvent::JOYSTICK_BUTTON, 0);
		 ie.joystick_button.button_index = 5;
		 return Variant(ie); }, "13000000 05000000 00000000 10000000 05000000" },
	{ "screen touch event", [] {
		 InputEvent ie = event_of(InputEvent::SCREEN_TOUCH, 0);
		 ie.screen_touch.index = 7;
		 return Variant(ie); }, "13000000 06000000 00000000 10000000 07000000" },
	{ "event without payload", [] { return Variant(event_of(InputEvent::NONE, 0)); }, "13000000 00000000 00000000 0C000000" },
	{ "dictionary", [] {
		 // The count is the number of pairs. Key and value are complete encoded values with their
		 // own type words, first the int 1 and then the string "x".
		 Dictionary d;
		 d[1] = "x";
		 return Variant(d); }, "14000000 01000000 02000000 01000000 04000000 01000000 78000000" },
	{ "shared dictionary", [] { return Variant(Dictionary(true)); }, "14000000 00000080" },
	{ "array", [] {
		 // The elements carry their own types, so an int and a bool can stand side by side.
		 Array a;
		 a.push_back(1);
		 a.push_back(true);
		 return Variant(a); }, "15000000 02000000 02000000 01000000 01000000 01000000" },
	{ "shared array", [] {
		 // Being shared is kept in bit 31 of the count word: 2 | 0x80000000 appears as 02000080.
		 Array a(true);
		 a.push_back(1);
		 a.push_back(2);
		 return Variant(a); }, "15000000 02000080 02000000 01000000 02000000 02000000" },
	{ "nested array", [] {
		 // The inner array is encoded as an ordinary element, with its own type and count.
		 Array inner;
		 inner.push_back("q");
		 Array a;
		 a.push_back(inner);
		 return Variant(a); }, "15000000 01000000 15000000 01000000 04000000 01000000 71000000" },
	{ "raw array", [] {
		 // Bytes are packed, not widened to words; the three here are followed by one byte of
		 // padding.
		 DVector<uint8_t> r;
		 r.push_back(1);
		 r.push_back(2);
		 r.push_back(3);
		 return Variant(r); }, "16000000 03000000 01020300" },
	{ "int array", [] {
		 // Typed arrays carry no type word per element: after the count come the bare 4-byte
		 // values, with -1 as FFFFFFFF.
		 DVector<int> r;
		 r.push_back(1);
		 r.push_back(-1);
		 return Variant(r); }, "17000000 02000000 01000000 FFFFFFFF" },
	{ "real array", [] {
		 DVector<float> r;
		 r.push_back(0.5);
		 return Variant(r); }, "18000000 01000000 0000003F" },
	{ "string array", [] {
		 // Padding is worked out string by string: "a" takes three filler bytes, while "bcde"
		 // already fills its word and gets none.
		 DVector<String> r;
		 r.push_back("a");
		 r.push_back("bcde");
		 return Variant(r); }, "19000000 02000000 01000000 61000000 04000000 62636465" },
	{ "vector2 array", [] {
		 DVector<Vector2> r;
		 r.push_back(Vector2(1, 2));
		 return Variant(r); }, "1A000000 01000000 0000803F 00000040" },
	{ "vector3 array", [] {
		 DVector<Vector3> r;
		 r.push_back(Vector3(1, 2, 3));
		 return Variant(r); }, "1B000000 01000000 0000803F 00000040 00004040" },
	{ "color array", [] {
		 DVector<Color> r;
		 r.push_back(Color(1, 0, 0, 1));
		 return Variant(r); }, "1C000000 01000000 0000803F 00000000 00000000 0000803F" },
};

// Holds no state of its own; GetParam() hands a test its row, and the instantiation below runs the
// tests of this suite once per row.
class ValueEncoding : public ::testing::TestWithParam<ValueFixture> {};

TEST_P(ValueEncoding, EncodesToFixture) {
	const ValueFixture &f = GetParam();
	Error err;
	EXPECT_EQ(encode(f.make(), &err), hex_bytes(f.hex));
	EXPECT_EQ(err, OK);
}

// The one-pass form appends after what the buffer holds (three bytes here,
// so the encoding starts off a word boundary) and writes the same bytes.
TEST_P(ValueEncoding, OnePassAppendsTheFixture) {
	const ValueFixture &f = GetParam();
	Vector<uint8_t> buf;
	buf.push_back(0xAB);
	buf.push_back(0xCD);
	buf.push_back(0xEF);
	// The assertion ends the test on failure, so the comparison below does not run on a buffer
	// that lacks the value.
	ASSERT_EQ(encode_variant(f.make(), buf), OK);
	std::vector<uint8_t> expected = { 0xAB, 0xCD, 0xEF };
	std::vector<uint8_t> fixture = hex_bytes(f.hex);
	expected.insert(expected.end(), fixture.begin(), fixture.end());
	EXPECT_EQ(std::vector<uint8_t>(buf.ptr(), buf.ptr() + buf.size()), expected);
}

TEST_P(ValueEncoding, DecodesFromFixture) {
	const ValueFixture &f = GetParam();
	std::vector<uint8_t> bytes = hex_bytes(f.hex);
	Variant v;
	// Starts at an impossible count, so a decoder that forgets to set it is noticed.
	int consumed = -1;
	ASSERT_EQ(decode_variant(v, bytes.data(), (int)bytes.size(), &consumed), OK);
	EXPECT_EQ(consumed, (int)bytes.size());
	// Only the types are compared directly. The contents are compared by encoding the decoded
	// value again, which works alike for all the types in the table.
	Variant expected = f.make();
	EXPECT_EQ(v.get_type(), expected.get_type());
	// the decoded value carries exactly what the fixture holds
	EXPECT_EQ(encode(v), bytes);
}

// A truncated value never decodes: every shorter prefix is an error that
// leaves nil behind.
TEST_P(ValueEncoding, EveryTruncationFails) {
	const ValueFixture &f = GetParam();
	std::vector<uint8_t> bytes = hex_bytes(f.hex);
	ErrorCapture capture;
	// Starts with no data at all and stops one byte short of the full value, which would decode.
	for (size_t cut = 0; cut < bytes.size(); cut++) {
		SCOPED_TRACE(cut);
		// a copy of exactly the prefix, so reading past it is caught
		std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + cut);
		// Holds an int beforehand, so finding nil afterwards proves that the failed call replaced
		// the old value.
		Variant v = 123;
		int consumed = -1;
		EXPECT_EQ(decode_variant(v, prefix.data(), (int)cut, &consumed), ERR_INVALID_DATA);
		EXPECT_EQ(v.get_type(), Variant::NIL);
	}
}

// A test name may hold letters, digits and underscores, so "utf8 string" becomes "utf8_string". A
// row whose name has other punctuation would need more replacing than this.
INSTANTIATE_TEST_SUITE_P(AllTypes, ValueEncoding, ::testing::ValuesIn(fixtures), [](const ::testing::TestParamInfo<ValueFixture> &p_info) {
	std::string n = p_info.param.name;
	for (char &c : n) {
		if (c == ' ')
			c = '_';
	}
	return n;
});

TEST(ValueDecoding, FieldsComeBack) {
	// The modifier word is 0x12000000. The bits for alt, 0x04000000, and meta, 0x08000000, are
	// clear in it, and nothing in the data stands for pressed, so that must read false.
	std::vector<uint8_t> b = hex_bytes("13000000 01000000 00000000 14000000 00000012 41000000");
	Variant v;
	ASSERT_EQ(decode_variant(v, b.data(), (int)b.size()), OK);
	InputEvent ie = v;
	EXPECT_EQ(ie.type, (int)InputEvent::KEY);
	EXPECT_EQ(ie.key.scancode, (uint32_t)KEY_A);
	EXPECT_TRUE(ie.key.mod.shift);
	EXPECT_TRUE(ie.key.mod.control);
	EXPECT_FALSE(ie.key.mod.alt);
	EXPECT_FALSE(ie.key.mod.meta);
	EXPECT_FALSE(ie.key.pressed);

	// The same variable takes one type after another in this test, so a decode also has to replace
	// a value of a different type.
	b = hex_bytes("10000000 02000080 01000000 03000000 01000000 61000000 02000000 62630000 01000000 64000000 01000000 65000000");
	ASSERT_EQ(decode_variant(v, b.data(), (int)b.size()), OK);
	NodePath np = v;
	EXPECT_TRUE(np.is_absolute());
	ASSERT_EQ(np.get_name_count(), 2);
	EXPECT_EQ(String(np.get_name(1)), String("bc"));
	ASSERT_EQ(np.get_subname_count(), 1);
	EXPECT_EQ(String(np.get_subname(0)), String("d"));
	EXPECT_EQ(String(np.get_property()), String("e"));

	b = hex_bytes("15000000 02000080 02000000 01000000 02000000 02000000");
	ASSERT_EQ(decode_variant(v, b.data(), (int)b.size()), OK);
	// Bit 31 of the count must come back as the shared flag and must not be left in the size,
	// which is 2.
	EXPECT_TRUE(v.is_shared());
	Array a = v;
	ASSERT_EQ(a.size(), 2);
	EXPECT_EQ((int)a[1], 2);

	// After the type word come format, mipmaps, width, height and data length. The last data word
	// holds bytes 5 and 6 and two of padding, which must not be counted in the size of 6.
	b = hex_bytes("0F000000 03000000 00000000 02000000 01000000 06000000 01020304 05060000");
	ASSERT_EQ(decode_variant(v, b.data(), (int)b.size()), OK);
	Image img = v;
	EXPECT_EQ(img.get_width(), 2);
	EXPECT_EQ(img.get_height(), 1);
	EXPECT_EQ(img.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(img.get_data().size(), 6);
	EXPECT_EQ(img.get_data().get(5), 6);
}

TEST(ValueDecoding, OlderNodePathForm) {
	// bit 31 clear: the byte length of the path's text, no padding
	std::vector<uint8_t> b = hex_bytes("10000000 04000000 2F612F62 02000000");
	Variant v;
	int consumed = -1;
	ASSERT_EQ(decode_variant(v, b.data(), (int)b.size(), &consumed), OK);
	// Type word, length word and the four bytes of "/a/b". The last word in the buffer belongs to
	// whatever follows and must not be consumed.
	EXPECT_EQ(consumed, 4 + 4 + 4);
	EXPECT_EQ(v.get_type(), Variant::NODE_PATH);
	NodePath np = v;
	// This form has no flag for an absolute path; the leading slash of the text makes it one.
	EXPECT_TRUE(np.is_absolute());
	ASSERT_EQ(np.get_name_count(), 2);
	EXPECT_EQ(String(np.get_name(0)), String("a"));
	EXPECT_EQ(String(np.get_name(1)), String("b"));
}

TEST(ValueDecoding, ObjectsAndRidsComeBackEmpty) {
	// The type word is the whole encoding, so a pointer cannot travel. The value comes back with
	// type OBJECT and holding null, not as nil.
	std::vector<uint8_t> b = hex_bytes("12000000");
	Variant v = 5;
	ASSERT_EQ(decode_variant(v, b.data(), (int)b.size()), OK);
	EXPECT_EQ(v.get_type(), Variant::OBJECT);
	EXPECT_EQ(v.operator Object *(), nullptr);

	b = hex_bytes("11000000");
	ASSERT_EQ(decode_variant(v, b.data(), (int)b.size()), OK);
	EXPECT_EQ(v.get_type(), Variant::RID);
}

TEST(ValueDecoding, NegativeStringArrayCountIsEmpty) {
	// The count reads as -1. For a string array that means no elements, whereas the same count for
	// an int array is refused in the table further down.
	std::vector<uint8_t> b = hex_bytes("19000000 FFFFFFFF");
	Variant v;
	ASSERT_EQ(decode_variant(v, b.data(), (int)b.size()), OK);
	EXPECT_EQ(v.get_type(), Variant::STRING_ARRAY);
	EXPECT_EQ(v.operator DVector<String>().size(), 0);
}

TEST(ValueDecoding, ValuesBackToBack) {
	std::vector<uint8_t> b = hex_bytes("04000000 03000000 61626300 02000000 07000000 00000000");
	Variant v;
	int consumed = 0;
	ASSERT_EQ(decode_variant(v, b.data(), (int)b.size(), &consumed), OK);
	// The string takes 4 + 4 + 4 = 12 bytes, its padding included, so the next value starts right
	// there.
	EXPECT_EQ(consumed, 12);
	EXPECT_EQ(String(v), String("abc"));
	int second = 0;
	ASSERT_EQ(decode_variant(v, b.data() + consumed, (int)b.size() - consumed, &second), OK);
	EXPECT_EQ(second, 8);
	EXPECT_EQ((int)v, 7);
	// The pointer and the remaining size are worked out before the call starts, so second can
	// serve as input and as output. 12 + 8 = 20 bytes are used by now, and the 4 left are a nil.
	ASSERT_EQ(decode_variant(v, b.data() + consumed + second, (int)b.size() - consumed - second, &second), OK);
	EXPECT_EQ(v.get_type(), Variant::NIL);
}

TEST(ValueDecoding, BoolReadsAnyNonZeroAsTrue) {
	// The word is 0x100 and its first byte is zero, so reading just one byte would wrongly give
	// false.
	std::vector<uint8_t> b = hex_bytes("01000000 00010000");
	Variant v;
	ASSERT_EQ(decode_variant(v, b.data(), (int)b.size()), OK);
	EXPECT_EQ(v.get_type(), Variant::BOOL);
	EXPECT_TRUE(v.operator bool());
}

// Hostile data: counts and lengths that would overflow or outgrow the
// buffer, bad ids, mismatched images. Each is refused with its message.
struct HostileCase {
	// The message contains the text of the failed condition, so a row has to be kept in step with
	// the wording the decoder reports. The name is turned into a test name and must stay unique
	// after the replacing below.
	const char *name;
	const char *hex;
	const char *message;
};

// Several counts are picked so that a 32-bit product wraps to a harmless size. 0x40000001 * 4
// gives 4, exactly the bytes that remain; 0x20000000 * 8 and 0x10000000 * 16 give 0; 0x15555556 *
// 12 gives 8, again what remains. A check on the product alone would let them through. In "type
// with high bits" the word is 0x01000004, whose low byte is the valid string type, so the whole
// word has to be compared.
static const HostileCase hostile[] = {
	{ "type 29", "1D000000", "Condition ' type>=Variant::VARIANT_MAX ' is true. returned: ERR_INVALID_DATA" },
	{ "type with high bits", "04000001 00000000", "Condition ' type>=Variant::VARIANT_MAX ' is true. returned: ERR_INVALID_DATA" },
	{ "string longer than the data", "04000000 FFFFFF7F 61626364", "Condition ' (int)strlen>len ' is true. returned: ERR_INVALID_DATA" },
	{ "negative string length", "04000000 FFFFFFFF 61626364", "Condition ' (int)strlen>len ' is true. returned: ERR_INVALID_DATA" },
	{ "int array count wrapping to 4 bytes", "17000000 01000040 01000000", "Condition ' (int)count*4>len ' is true. returned: ERR_INVALID_DATA" },
	{ "negative int array count", "17000000 FFFFFFFF 01000000", "Condition ' (int)count*4>len ' is true. returned: ERR_INVALID_DATA" },
	{ "real array count wrapping to 0", "18000000 00000040", "Condition ' (int)count*4>len ' is true. returned: ERR_INVALID_DATA" },
	{ "vector2 array count wrapping to 0", "1A000000 00000020", "Condition ' (int)count*4*2>len ' is true. returned: ERR_INVALID_DATA" },
	{ "vector3 array count wrapping to 8", "1B000000 56555515 00000000 00000000", "Condition ' (int)count*4*3>len ' is true. returned: ERR_INVALID_DATA" },
	{ "color array count wrapping to 0", "1C000000 00000010", "Condition ' (int)count*4*4>len ' is true. returned: ERR_INVALID_DATA" },
	{ "negative raw array count", "16000000 FCFFFFFF 00000000", "Condition ' (int)count>len ' is true. returned: ERR_INVALID_DATA" },
	{ "raw array longer than the data", "16000000 09000000 0102030405060708", "Condition ' (int)count>len ' is true. returned: ERR_INVALID_DATA" },
	{ "string array count", "19000000 FFFFFF3F 00000000", "Condition ' (int)count*4>len ' is true. returned: ERR_INVALID_DATA" },
	{ "array count", "15000000 FFFFFF7F 00000000", "Condition ' (int)count*4>len ' is true. returned: ERR_INVALID_DATA" },
	{ "dictionary count", "14000000 FFFFFF7F 00000000 00000000", "Condition ' (int)count*8>len ' is true. returned: ERR_INVALID_DATA" },
	{ "image format 23", "0F000000 17000000 00000000 01000000 01000000 00000000", "Index fmt out of size (Image::FORMAT_MAX)." },
	{ "image data longer than the buffer", "0F000000 03000000 00000000 01000000 01000000 FFFFFF7F", "Condition ' len < datalen ' is true. returned: ERR_INVALID_DATA" },
	{ "negative image data length", "0F000000 03000000 00000000 01000000 01000000 FFFFFFFF", "Condition ' len < datalen ' is true. returned: ERR_INVALID_DATA" },
	{ "image data shorter than its size", "0F000000 03000000 00000000 02000000 01000000 05000000 01020304 05000000", "Condition ' datalen!=Image::get_image_data_size(w,h,fmt,mipmaps) ' is true. returned: ERR_INVALID_DATA" },
	{ "image of a huge size", "0F000000 04000000 00000000 00000100 00000100 04000000 01020304", "Condition ' mipmaps<0 || w<0 || h<0 || w>_IMAGE_MAX_SIZE || h>_IMAGE_MAX_SIZE ' is true. returned: ERR_INVALID_DATA" },
	{ "image with too many mipmaps", "0F000000 03000000 40000000 02000000 01000000 06000000 01020304 05060000", "Condition ' mipmaps>Image::get_image_required_mipmaps(w,h,fmt) ' is true. returned: ERR_INVALID_DATA" },
	{ "node path name count", "10000000 FFFFFFFF 00000000 00000000", "Condition ' (int)len<4 ' is true. returned: ERR_INVALID_DATA" },
	{ "node path string overrun", "10000000 01000080 00000000 00000000 FFFFFF7F", "Condition ' (int)strlen+pad>len ' is true. returned: ERR_INVALID_DATA" },
	{ "old node path overrun", "10000000 FFFFFF7F 2F61", "Condition ' (int)strlen>len ' is true. returned: ERR_INVALID_DATA" },
	{ "short bool", "01000000 0100", "Condition ' len<4 ' is true. returned: ERR_INVALID_DATA" },
	{ "short matrix3", "0C000000 00000000 00000000", "Condition ' len<(int)4*9 ' is true. returned: ERR_INVALID_DATA" },
	{ "bad element inside an array", "15000000 01000000 1D000000", "Condition ' err ' is true. returned: err" },
};

// Adds no state; it exists so that the one test below runs for each row of the table above.
class HostileValues : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileValues, RefusedWithMessage) {
	const HostileCase &c = GetParam();
	std::vector<uint8_t> b = hex_bytes(c.hex);
	ErrorCapture capture;
	// Not nil at the start, so that the check for nil says something about the call.
	Variant v = 1;
	EXPECT_EQ(decode_variant(v, b.data(), (int)b.size()), ERR_INVALID_DATA);
	EXPECT_EQ(v.get_type(), Variant::NIL);
	EXPECT_TRUE(capture.has(c.message)) << capture.last();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileValues, ::testing::ValuesIn(hostile), [](const ::testing::TestParamInfo<HostileCase> &p_info) {
	std::string n = p_info.param.name;
	for (char &c : n) {
		// The cast matters, since isalnum is undefined for a negative char value.
		if (!isalnum((unsigned char)c))
			c = '_';
	}
	return n;
});

// Builds p_depth arrays of one element around the int 42. A level adds 8 bytes, its type and a
// count of 1, and the leaf adds 8 more, so the size is 8 * p_depth + 8 bytes.
static std::vector<uint8_t> nested_arrays(int p_depth) {
	std::vector<uint8_t> b;
	for (int i = 0; i < p_depth; i++) {
		std::vector<uint8_t> level = hex_bytes("15000000 01000000");
		b.insert(b.end(), level.begin(), level.end());
	}
	std::vector<uint8_t> leaf = hex_bytes("02000000 2A000000");
	b.insert(b.end(), leaf.begin(), leaf.end());
	return b;
}

TEST(ValueDecoding, NestingHasALimit) {
	Variant v;
	// Exactly the limit is still accepted: the arrays fill the allowed depth, and the int inside
	// the last one does not count as a further level.
	std::vector<uint8_t> ok = nested_arrays(MARSHALLS_MAX_DEPTH);
	EXPECT_EQ(decode_variant(v, ok.data(), (int)ok.size()), OK);

	// About 800 KB of valid headers. A decoder that recursed without a limit could run out of
	// stack here instead of returning an error.
	std::vector<uint8_t> deep = nested_arrays(100000);
	ErrorCapture capture;
	EXPECT_EQ(decode_variant(v, deep.data(), (int)deep.size()), ERR_INVALID_DATA);
	EXPECT_TRUE(capture.has("Condition ' depth>=MARSHALLS_MAX_DEPTH ' is true. returned: ERR_INVALID_DATA"));
	EXPECT_EQ(v.get_type(), Variant::NIL);
}

TEST(ValueEncodingErrors, SelfContainingArrayIsRefused) {
	// The shared flag lets the array hold itself and not a snapshot, which makes the cycle that
	// clear() undoes at the end. Without the refusal, measuring its size would have no end.
	Array a(true);
	a.push_back(1);
	a.push_back(a);
	ErrorCapture capture;
	int len = 0;
	EXPECT_EQ(encode_variant(a, nullptr, len), ERR_INVALID_DATA);
	a.clear(); // break the cycle
}

TEST(ValueEncoding, DoubleTravelsAsSingle) {
	std::vector<uint8_t> b = encode(Variant(0.1));
	// 0.1 rounded to a single is 0x3DCCCCCD. Decoding cannot restore the lost digits, so the value
	// is compared with 0.1f widened to double and not with 0.1.
	EXPECT_EQ(b, hex_bytes("03000000 CDCCCC3D"));
	Variant v;
	ASSERT_EQ(decode_variant(v, b.data(), (int)b.size()), OK);
	EXPECT_EQ((double)v, (double)0.1f);
}

TEST(ValueEncoding, LargeIntArrayRoundTrips) {
	DVector<int> arr;
	arr.resize(100000);
	{
		// The inner block ends the write access before the array is read by encode.
		DVector<int>::Write w = arr.write();
		for (int i = 0; i < arr.size(); i++)
			w[i] = i * 7 - 3;
	}
	std::vector<uint8_t> b = encode(arr);
	// The type and count words take 8 bytes and the 100000 elements 4 bytes each.
	ASSERT_EQ(b.size(), 8u + 400000u);
	Variant v;
	ASSERT_EQ(decode_variant(v, b.data(), (int)b.size()), OK);
	DVector<int> back = v;
	ASSERT_EQ(back.size(), arr.size());
	EXPECT_EQ(back.get(99999), 99999 * 7 - 3);
}

// Large containers share repeated short strings while decoding; every value
// must still come back as it was, and a truncated copy must still fail.
TEST(ValueDecoding, RepeatedStringsInLargeContainers) {
	Array records;
	for (int i = 0; i < 200; i++) {
		Dictionary d;
		// Only seven different names occur in 200 records, and the keys repeat in all of them, so
		// there is much to share. The value under the long key differs in each record.
		d["name"] = "item_" + itos(i % 7);
		d["id"] = i;
		d["a_key_much_longer_than_the_cached_texts"] = String("long ") + itos(i);
		DVector<String> tags;
		tags.push_back("alpha");
		tags.push_back(i % 2 ? "beta" : "gamma");
		d["tags"] = tags;
		records.push_back(d);
	}
	std::vector<uint8_t> b = encode(records);
	// Guards the premise: if the records were made smaller, the test could pass without dealing
	// with a large container.
	ASSERT_GT(b.size(), 4096u);
	Variant v;
	ASSERT_EQ(decode_variant(v, b.data(), (int)b.size()), OK);
	Array back = v;
	ASSERT_EQ(back.size(), 200);
	for (int i = 0; i < 200; i++) {
		SCOPED_TRACE(i);
		Dictionary d = back[i];
		EXPECT_EQ(String(d["name"]), "item_" + itos(i % 7));
		EXPECT_EQ((int)d["id"], i);
		EXPECT_EQ(String(d["a_key_much_longer_than_the_cached_texts"]), String("long ") + itos(i));
		DVector<String> tags = d["tags"];
		ASSERT_EQ(tags.size(), 2);
		EXPECT_EQ(tags.get(1), String(i % 2 ? "beta" : "gamma"));
	}
	// shared texts stay independent values
	Dictionary first = back[0];
	// Record 7 has the same text as record 0, since 7 % 7 = 0, so a change written through shared
	// storage would show there.
	first["name"] = "changed";
	EXPECT_EQ(String(Dictionary(back[7])["name"]), String("item_0"));
	// The change to first must not reach the array either: encoding it still gives the original
	// bytes.
	EXPECT_EQ(encode(back), b);

	ErrorCapture capture;
	// 37 leaves a remainder of 1 when divided by 4, so successive cuts fall at different places
	// within a word while the number of decodes stays small.
	for (size_t cut = 0; cut < b.size(); cut += 37) {
		std::vector<uint8_t> prefix(b.begin(), b.begin() + cut);
		EXPECT_EQ(decode_variant(v, prefix.data(), (int)cut), ERR_INVALID_DATA);
	}
}

// Copies the contents from p_from to the end into a std::vector for comparing. p_from must not be
// greater than the size of the buffer.
static std::vector<uint8_t> bytes_of(const Vector<uint8_t> &p_buf, int p_from = 0) {
	return std::vector<uint8_t>(p_buf.ptr() + p_from, p_buf.ptr() + p_buf.size());
}

// Growing from nothing through many doublings, with texts of every UTF-8
// width (the one-pass form makes room for three bytes a character, or for
// the exact size of a long text), gives the bytes of the two-call form.
TEST(ValueEncoding, OnePassMatchesTheTwoCallForm) {
	String wide; // 2- and 3-byte characters and a surrogate pair
	wide += (CharType)0x00E9;
	wide += (CharType)0x4E2D;
	wide += (CharType)0xD83D;
	wide += (CharType)0xDE00;
	String long_text; // past the length where the exact size is measured first
	// One character in three takes 3 bytes in UTF-8 and the others take 1, so the text is 10000 *
	// 3 + 20000 = 50000 bytes. Room at three bytes a character would be 90000, well above the
	// exact size.
	for (int i = 0; i < 30000; i++)
		long_text += (CharType)(i % 3 ? 'a' + i % 26 : 0x20AC);
	Array records;
	for (int i = 0; i < 3000; i++) {
		Dictionary d;
		d["name"] = "item_" + itos(i) + (i % 3 ? wide : String());
		d["id"] = i;
		d["value"] = i * 0.25;
		Array tags;
		tags.push_back(i % 2 ? "alpha" : "beta");
		tags.push_back(Vector3(i, 1, 2));
		tags.push_back(Variant());
		d["tags"] = tags;
		DVector<int> ints;
		// The lengths run from 0 to 4 here and from 0 to 5 for the raw bytes below, which covers
		// empty arrays and each possible amount of padding.
		for (int k = 0; k < i % 5; k++)
			ints.push_back(k * i);
		d["ints"] = ints;
		DVector<uint8_t> raw;
		for (int k = 0; k < i % 6; k++)
			raw.push_back((uint8_t)k);
		d["raw"] = raw;
		records.push_back(d);
	}
	records.push_back(long_text);
	DVector<String> texts;
	texts.push_back(wide);
	texts.push_back(long_text);
	records.push_back(texts);

	std::vector<uint8_t> two_call = encode(records);
	ASSERT_GT(two_call.size(), 200000u);
	Vector<uint8_t> buf;
	ASSERT_EQ(encode_variant(records, buf), OK);
	EXPECT_EQ(bytes_of(buf), two_call);

	// again into the same buffer after a prefix: the storage is reused
	buf.resize(4);
	ASSERT_EQ(encode_variant(records, buf), OK);
	// Skips the four bytes kept from the first run, because the second encoding must start right
	// after them.
	EXPECT_EQ(bytes_of(buf, 4), two_call);
}

// A value that cannot be encoded leaves the buffer as it was, and a buffer
// whose storage another Vector shares is copied, not written through.
TEST(ValueEncoding, OnePassKeepsTheBuffer) {
	Vector<uint8_t> buf;
	ASSERT_EQ(encode_variant(Variant(7), buf), OK);
	const std::vector<uint8_t> before = bytes_of(buf);

	Array a(true);
	// The text stands before the array itself, so there is something to encode before the cycle is
	// met. The comparison with before shows that none of it stays in the buffer.
	a.push_back("text");
	a.push_back(a);
	{
		ErrorCapture capture;
		EXPECT_EQ(encode_variant(a, buf), ERR_INVALID_DATA);
	}
	a.clear(); // break the cycle
	EXPECT_EQ(bytes_of(buf), before);

	Vector<uint8_t> other = buf; // shares the storage
	ASSERT_EQ(encode_variant(Variant("more"), buf), OK);
	EXPECT_EQ(bytes_of(other), before);
	std::vector<uint8_t> expected = before;
	// The expected bytes come from the two-call form, joined to what the buffer held earlier.
	std::vector<uint8_t> more = encode(Variant("more"));
	expected.insert(expected.end(), more.begin(), more.end());
	EXPECT_EQ(bytes_of(buf), expected);
}

// Texts shared through the decoder's cache, some far more often than the
// references it counts ahead at a time and some pushed out of it by others,
// are all released with the decoded value: the memory in use comes back to
// exactly where it was, and each decoded text stays its own value.
TEST(ValueDecoding, SharedTextsAreReleasedExactly) {
	Array records;
	for (int i = 0; i < 3000; i++) {
		Dictionary d;
		d["kind"] = "common"; // 3000 times
		// There are 700 different keys and 900 different values, and a text comes round again only
		// after hundreds of others, unlike "common", which is in each record.
		d["tag_" + itos(i % 700)] = "v" + itos(i % 900); // many texts, one cache
		records.push_back(d);
	}
	std::vector<uint8_t> b = encode(records);
	// Read once the source data exists and before anything is decoded. The block below destroys
	// the decoded value and the copies taken from it before the second reading; a variable moved
	// out of the block would break the equality.
	const int64_t before = Memory::get_mem_usage();
	{
		Variant v;
		ASSERT_EQ(decode_variant(v, b.data(), (int)b.size()), OK);
		Array back = v;
		ASSERT_EQ(back.size(), 3000);
		Dictionary first = back[0];
		first["kind"] = "changed";
		EXPECT_EQ(String(Dictionary(back[1])["kind"]), String("common"));
		// 2999 % 700 = 199 and 2999 % 900 = 299, so the last record holds "v299" under "tag_199".
		EXPECT_EQ(String(Dictionary(back[2999])["tag_" + itos(2999 % 700)]), "v" + itos(2999 % 900));
		EXPECT_EQ(encode(back).size(), b.size());
	}
	EXPECT_EQ(Memory::get_mem_usage(), before);
}

// A key that comes twice in one map (texts shared through the decoder's
// cache) gives one entry holding the later value, found by a fresh key.
TEST(ValueDecoding, RepeatedKeyInOneMapKeepsTheLaterValue) {
	Array records;
	for (int i = 0; i < 100; i++) {
		Dictionary d;
		d["k"] = i;
		d["z"] = 1000 + i;
		records.push_back(d);
	}
	std::vector<uint8_t> b = encode(records);
	ASSERT_GT(b.size(), 1024u);
	// the first map's second key becomes "k" too
	const uint8_t z_key[] = { 4, 0, 0, 0, 1, 0, 0, 0, 'z', 0, 0, 0 };
	// The pattern is a complete string value: type 4, length 1 and the padded letter. The search
	// stops at the first match, which is the key in the first map, and offset 8 skips the type and
	// length words to reach the letter.
	auto at = std::search(b.begin(), b.end(), z_key, z_key + sizeof(z_key));
	ASSERT_NE(at, b.end());
	at[8] = 'k';
	Variant v;
	ASSERT_EQ(decode_variant(v, b.data(), (int)b.size()), OK);
	Array back = v;
	ASSERT_EQ(back.size(), 100);
	Dictionary first = back[0];
	EXPECT_EQ(first.size(), 1);
	// The first map now reads k = 0 and then k = 1000, and the later pair wins. Only that one byte
	// was changed, so the second map keeps both of its keys.
	EXPECT_EQ((int)first[String("k")], 1000);
	EXPECT_FALSE(first.has(String("z")));
	Dictionary second = back[1];
	EXPECT_EQ(second.size(), 2);
	EXPECT_EQ((int)second[String("k")], 1);
	EXPECT_EQ((int)second[String("z")], 1001);
}

// Containers nested in one another, each claiming as many elements as the
// bytes after its count could hold, must not each set storage aside for all
// of them: the data is refused without the memory growing far beyond the
// size of the buffer.
static std::vector<uint8_t> greedy_nesting(uint32_t p_type, int p_depth, int p_bytes) {
	// The smallest encoded value is a bare type word of 4 bytes. An array element therefore needs
	// at least 4 bytes, and a dictionary pair at least 8.
	const int per_element = p_type == Variant::DICTIONARY ? 8 : 4;
	std::vector<uint8_t> b(p_bytes, 0);
	int at = 0;
	for (int i = 0; i < p_depth; i++) {
		encode_uint32(p_type, &b[at]);
		// The largest count that still passes a check against the bytes left. For 262144 bytes the
		// outermost array claims (262144 - 8) / 4 = 65534 elements. The caller must pass enough
		// bytes for all levels, 8 each for arrays and 16 for dictionaries, plus the last word.
		encode_uint32((uint32_t)((p_bytes - at - 8) / per_element), &b[at + 4]);
		at += 8;
		if (p_type == Variant::DICTIONARY) { // an int key before each nested value
			encode_uint32(Variant::INT, &b[at]);
			// Steps over the key's type word and its number, which stays 0 from the initial fill.
			at += 8;
		}
	}
	encode_uint32(29, &b[at]); // then a value of no type at all
	return b;
}

TEST(ValueDecoding, GreedyNestedCountsStayBounded) {
	for (uint32_t type : { (uint32_t)Variant::ARRAY, (uint32_t)Variant::DICTIONARY }) {
		SCOPED_TRACE(type);
		const int bytes = 256 * 1024;
		// 200 levels need at most 200 * 16 + 4 = 3204 bytes, so nearly the whole buffer is left
		// for the counts to claim.
		std::vector<uint8_t> b = greedy_nesting(type, 200, bytes);
		uint64_t before = Memory::get_mem_usage();
		uint64_t peak_before = Memory::get_mem_max_usage();
		Variant v;
		{
			ErrorCapture capture;
			EXPECT_EQ(decode_variant(v, b.data(), (int)b.size()), ERR_INVALID_DATA);
			// The message shows that decoding got through all the levels to the bad type and was
			// not turned away earlier by a count or by the depth limit.
			EXPECT_TRUE(capture.has("Condition ' type>=Variant::VARIANT_MAX ' is true. returned: ERR_INVALID_DATA"));
		}
		EXPECT_EQ(v.get_type(), Variant::NIL);
		uint64_t peak = Memory::get_mem_max_usage();
		// 200 levels of full-size storage would be hundreds of megabytes
		if (peak > peak_before) {
			// The limit is 262144 * 32 bytes, or 8 MiB, above the usage before the decode. If the
			// peak did not rise, an earlier one was at least as high and there is nothing to
			// measure.
			EXPECT_LT(peak - before, (uint64_t)bytes * 32);
		}
	}
}

// Dictionaries decoded from counts get their room up front and still have
// the order of a map built by inserting the pairs as they were read.
TEST(ValueDecoding, DecodedDictionaryOrderIsTheInsertionOrder) {
	Dictionary d;
	for (int i = 0; i < 1000; i++)
		d[(i % 2) ? Variant(i * 7) : Variant("key " + itos(i))] = i;
	std::vector<uint8_t> b = encode(d);
	Variant v;
	ASSERT_EQ(decode_variant(v, b.data(), (int)b.size()), OK);
	Dictionary back = v;
	Dictionary inserted;
	// The expected order comes from inserting the pairs again one at a time, not from d itself,
	// because the claim is about a map filled in reading order. Int and string keys alternate, so
	// both kinds are covered.
	Array read_order = d.keys();
	for (int i = 0; i < read_order.size(); i++)
		inserted[read_order[i]] = d[read_order[i]];
	Array want = inserted.keys();
	Array got = back.keys();
	ASSERT_EQ(got.size(), want.size());
	for (int i = 0; i < want.size(); i++) {
		ASSERT_TRUE(got[i] == want[i]) << i;
		EXPECT_EQ((int)back[got[i]], (int)d[want[i]]);
	}
	// The encoding follows the order of the pairs, so this compares order and contents in one
	// step.
	EXPECT_EQ(encode(back), encode(inserted));
}

// Damaged copies of a structured value (single words overwritten with
// random or extreme numbers) decode to a value or to ERR_INVALID_DATA, never
// reading past the buffer nor reporting more bytes than it holds.
TEST(ValueDecoding, DamagedStructuredValues) {
	Array records;
	for (int i = 0; i < 64; i++) {
		Dictionary d;
		d["name"] = "item_" + itos(i) + (i % 3 ? String("_with_a_longer_name") : String::utf8("_\xC3\xA9\xE4\xB8\xAD"));
		d["id"] = i;
		d["value"] = i * 0.5;
		Array tags;
		tags.push_back("alpha");
		tags.push_back(i % 2 ? "beta" : "");
		d["tags"] = tags;
		d["flag"] = (i & 1) != 0;
		records.push_back(d);
	}
	const std::vector<uint8_t> good = encode(records);
	ASSERT_GT(good.size(), 1024u);
	// A fixed seed gives the same damage on each run, so a reported round can be repeated.
	uint32_t seed = 77;
	auto rnd = [&seed]() {
		seed = seed * 1103515245u + 12345u;
		// The low bits of such a generator repeat after short periods, and the shift drops them
		// before the callers take remainders.
		return seed >> 8;
	};
	// Mixes limits of signed and unsigned words with type numbers: 20 is a dictionary, 21 an
	// array, 4 a string, and 29 is past the last type. The 10 used when drawing from this table is
	// its length and has to change with it.
	const uint32_t extremes[] = { 0, 1, 3, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 20, 21, 4, 29 };
	ErrorCapture capture;
	for (int round = 0; round < 3000; round++) {
		std::vector<uint8_t> b = good;
		int words = 1 + (int)(rnd() % 3);
		for (int k = 0; k < words; k++) {
			// Offsets are multiples of 4, so a whole type, count or value word is replaced, and
			// the division keeps the last write inside the buffer.
			size_t at = (rnd() % (b.size() / 4)) * 4;
			uint32_t v = (rnd() & 1) ? extremes[rnd() % 10] : rnd();
			encode_uint32(v, &b[at]);
		}
		// About one round in four is also cut short, possibly down to nothing.
		size_t cut = (rnd() % 4 == 0) ? rnd() % b.size() : b.size();
		std::vector<uint8_t> part(b.begin(), b.begin() + cut); // exactly sized, so overreads are caught
		Variant v;
		int used = -1;
		Error err = decode_variant(v, part.data(), (int)part.size(), &used);
		if (err == OK) {
			// Success is allowed, since damage may land in a number or a text and leave valid
			// data. At least the type word must then have been used.
			EXPECT_GE(used, 4);
			EXPECT_LE(used, (int)part.size());
		} else {
			ASSERT_EQ(err, ERR_INVALID_DATA) << round;
			EXPECT_EQ(v.get_type(), Variant::NIL);
		}
	}
}
