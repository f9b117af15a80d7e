/*
 * Checks the text form of Variant values in both directions, first with tables of hand-written
 * rows and then with generated values. The read tables hand a text to the parser and compare the
 * value, or the error code, message and line it stopped on; the write tables compare the writer's
 * exact output. Later tests read tags and assignments one after another from a single stream, in
 * memory or from a file, where the stream position and the line number carry over from call to
 * call. The last tests push seeded random values through writer and parser and then feed the
 * parser damaged copies of such texts. The small builders at the top make the events and arrays
 * that the rows compare against.
 */
#include <gtest/gtest.h>

#include "core/image.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "tests/harness/error_capture.h"

#include "tests/textres/textres_test.h"

#include <math.h>
#include <random>

// Builds the key event a row expects. Each letter of p_mods sets one flag wherever it stands, so
// "SC" and "CS" give the same event, and a missing letter clears its flag. Fields not set here,
// such as pressed and device, stay as the InputEvent constructor leaves them.
static InputEvent key_event(uint32_t p_code, const char *p_mods = "") {
	InputEvent ie;
	ie.type = InputEvent::KEY;
	ie.key.scancode = p_code;
	std::string m = p_mods;
	ie.key.mod.shift = m.find('S') != std::string::npos;
	ie.key.mod.alt = m.find('A') != std::string::npos;
	ie.key.mod.control = m.find('C') != std::string::npos;
	ie.key.mod.meta = m.find('M') != std::string::npos;
	return ie;
}

// p_type decides which part of the event p_index goes to, so it must be one of the three types
// tested here; with another type the index is dropped. p_value counts for axis motion alone.
static InputEvent device_event(int p_type, int p_device, int p_index, float p_value = 0) {
	InputEvent ie;
	ie.type = p_type;
	ie.device = p_device;
	if (p_type == InputEvent::MOUSE_BUTTON)
		ie.mouse_button.button_index = p_index;
	else if (p_type == InputEvent::JOYSTICK_BUTTON)
		ie.joystick_button.button_index = p_index;
	else if (p_type == InputEvent::JOYSTICK_MOTION) {
		ie.joystick_motion.axis = p_index;
		ie.joystick_motion.value = p_value;
	}
	return ie;
}

// The element type has to be named by the caller, as in dvec<uint8_t>({ 1, 2 }), because plain
// literals would deduce int and make an array of another Variant type. An empty list gives an
// empty array.
template <class T>
static DVector<T> dvec(std::initializer_list<T> p_items) {
	DVector<T> v;
	for (const T &t : p_items)
		v.push_back(t);
	return v;
}

// Each item converts to Variant on its own, so one list can mix types and hold further arr() calls
// for nested arrays.
static Array arr(std::initializer_list<Variant> p_items) {
	Array a;
	for (const Variant &v : p_items)
		a.push_back(v);
	return a;
}

// Hand-written texts of every form and the values they stand for.
TEST(ValueText, GoldenTextsOfEveryForm) {
	// Has one string key and one int key, and serves two rows: the text with a trailing comma must
	// give the same dictionary as the text without it.
	Dictionary dict;
	dict["a"] = 1;
	dict[2] = arr({ true, Variant() });
	Matrix32 m32;
	// Six different numbers, so that a swapped row or component in the text order would show up in
	// the comparison.
	m32.elements[0] = Vector2(1, 2);
	m32.elements[1] = Vector2(3, 4);
	m32.elements[2] = Vector2(5, 6);
	Matrix3 m3;
	// Fills row by row: i = 5 sets elements[1][2] to 6, which is the order the nine numbers have
	// in the text.
	for (int i = 0; i < 9; i++)
		m3.elements[i / 3][i % 3] = i + 1;
	Transform tr;
	tr.basis = m3;
	tr.origin = Vector3(10, 11, 12);
	// Two RGB pixels of three bytes each. The values from 250 up would turn negative if they were
	// handled as signed bytes.
	DVector<uint8_t> pixels = dvec<uint8_t>({ 1, 2, 3, 250, 251, 252 });

	// Some rows fix less obvious rules. An eight-digit colour has its alpha first, so "#80ff0000"
	// is red with alpha 128/255. key(5) means the character '5', code 53, not the number 5. The
	// second number of jaxis packs axis and direction: 3 is axis 1 with value 1, and 2 is axis 1
	// with value -1. Packed arrays drop an incomplete last element, so five numbers in a
	// Vector2Array give two vectors. The old img() form is read through to its end but gives an
	// empty Image.
	struct Case {
		const char *text;
		Variant value;
	} cases[] = {
		{ "5", 5 },
		{ "-17", -17 },
		{ "5.0", 5.0 },
		{ "-2.5e-3", -2.5e-3 },
		{ "1e+20", 1e20 }, // an exponent makes a real
		{ "1e20", 1e20 },
		{ "-", 0 }, // a lone minus is the int 0
		{ "nan", NAN },
		{ "inf", INFINITY },
		{ "-inf", -INFINITY },
		{ "true", true },
		{ "false", false },
		{ "null", Variant() },
		{ "nil", Variant() },
		{ "\"text\"", "text" },
		{ "\"q\\\"b\\\\n\\n\\t\\a\\v\\b\\f\\r\\'\\?\"", "q\"b\\n\n\t\a\v\b\f\r'?" },
		{ "\"\\u00e9\\u4E2D\"", String::utf8("\xC3\xA9\xE4\xB8\xAD") },
		{ "\"two\nlines\"", "two\nlines" },
		{ "#ff0000", Color(1, 0, 0, 1) },
		{ "#80ff0000", Color(1, 0, 0, 128 / 255.0f) },
		{ "Vector2( 1, -2.5 )", Vector2(1, -2.5) },
		{ "Vector2(1,2)", Vector2(1, 2) },
		{ "Rect2( 1, 2, 3, 4 )", Rect2(1, 2, 3, 4) },
		{ "Vector3( 1, 2, 3 )", Vector3(1, 2, 3) },
		{ "Matrix32( 1, 2, 3, 4, 5, 6 )", m32 },
		{ "Plane( 0, 1, 0, 5 )", Plane(0, 1, 0, 5) },
		{ "Quat( 0, 0, 0, 1 )", Quat(0, 0, 0, 1) },
		{ "AABB( 1, 2, 3, 4, 5, 6 )", AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)) },
		{ "Matrix3( 1, 2, 3, 4, 5, 6, 7, 8, 9 )", m3 },
		{ "Transform( 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 )", tr },
		{ "Color( 1, 0.5, 0, 1 )", Color(1, 0.5, 0, 1) },
		{ "Image()", Image() },
		{ "Image( 2, 1, 0, RGB, 1, 2, 3, 250, 251, 252 )", Image(2, 1, 0, Image::FORMAT_RGB, pixels) },
		{ "NodePath(\"a/b:c\")", NodePath("a/b:c") },
		{ "RID( 7 )", 7 },
		{ "InputEvent( NONE )", InputEvent() },
		{ "InputEvent(KEY,65,SC)", key_event(KEY_A, "SC") },
		{ "InputEvent( KEY, Escape )", key_event(KEY_ESCAPE) },
		{ "InputEvent(MBUTTON,2)", device_event(InputEvent::MOUSE_BUTTON, 0, 2) },
		{ "InputEvent(JBUTTON,3)", device_event(InputEvent::JOYSTICK_BUTTON, 0, 3) },
		{ "InputEvent(JAXIS,1,-1)", device_event(InputEvent::JOYSTICK_MOTION, 0, 1, -1) },
		{ "key(Escape)", key_event(KEY_ESCAPE) },
		{ "key(5)", key_event(53) },
		{ "key( A , CS )", key_event(KEY_A, "CS") },
		{ "mbutton(1, 2)", device_event(InputEvent::MOUSE_BUTTON, 1, 2) },
		{ "jbutton(2, 7)", device_event(InputEvent::JOYSTICK_BUTTON, 2, 7) },
		{ "jaxis(0, 3)", device_event(InputEvent::JOYSTICK_MOTION, 0, 1, 1) },
		{ "jaxis( 0 , 2 )", device_event(InputEvent::JOYSTICK_MOTION, 0, 1, -1) },
		{ "img(rgb, 0, 1, 1, 010203)", Image() },
		{ "ByteArray( 1, 2, 511 )", dvec<uint8_t>({ 1, 2, 255 }) },
		{ "ByteArray(  )", DVector<uint8_t>() },
		{ "IntArray( 1, -2, 3 )", dvec<int>({ 1, -2, 3 }) },
		{ "FloatArray( 0.5, 2 )", dvec<float>({ 0.5f, 2.0f }) },
		{ "StringArray( \"a\", \"b\\\"\" )", dvec<String>({ "a", "b\"" }) },
		{ "StringArray()", DVector<String>() },
		{ "Vector2Array( 1, 2, 3, 4, 5 )", dvec<Vector2>({ Vector2(1, 2), Vector2(3, 4) }) },
		{ "Vector3Array( 1, 2, 3, 4 )", dvec<Vector3>({ Vector3(1, 2, 3) }) },
		{ "ColorArray( 1, 0, 0, 1, 0.5 )", dvec<Color>({ Color(1, 0, 0, 1) }) },
		{ "[ 1, \"x\", [ 2 ] ]", arr({ 1, "x", arr({ 2 }) }) },
		{ "[ 1, 2, ]", arr({ 1, 2 }) },
		{ "[  ]", Array() },
		{ "{ \"a\":1, 2:[ true, null ] }", dict },
		{ "{ \"a\":1, 2:[ true, null ], }", dict },
		{ "{  }", Dictionary() },
		{ "; a comment\n  5", 5 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		Variant v;
		std::string err;
		// An assertion, not an expectation: after a failed parse there is no value worth
		// comparing, so the test ends here and shows the parser's message.
		ASSERT_EQ(parse_text(String::utf8(c.text), v, &err), OK) << err;
		std::string why;
		// The nan row could not pass a plain floating-point ==, since NaN differs even from
		// itself.
		EXPECT_TRUE(same_value(v, c.value, &why)) << why;
	}
}

// The text carries only the key code and the modifier letters, so device and pressed must keep
// their defaults and the unwritten modifiers must be false.
TEST(ValueText, InputEventFieldsAreExactlyThoseWritten) {
	Variant v;
	ASSERT_EQ(parse_text("InputEvent(KEY,65,SC)", v), OK);
	InputEvent ie = v;
	EXPECT_EQ(ie.device, 0);
	EXPECT_TRUE(ie.key.mod.shift);
	EXPECT_TRUE(ie.key.mod.control);
	EXPECT_FALSE(ie.key.mod.alt);
	EXPECT_FALSE(ie.key.mod.meta);
	EXPECT_FALSE(ie.key.pressed);

	// The writer puts no blanks inside an event, unlike the "( 1, 2 )" style of the vector types.
	EXPECT_EQ(to_std(write_text_value(key_event(KEY_A, "SC"))), "InputEvent(KEY,65,SC)");
}

TEST(ValueText, WriterSeparatorsAndSortedKeys) {
	// Keys go in as "b", 1.5, "a", 3 and must come out as 3, 1.5, "a", "b". Ints come before reals
	// and reals before strings, whatever their size, which is why 3 precedes 1.5; within a type
	// the keys are sorted by value.
	Dictionary d;
	d["b"] = 2;
	d[1.5] = "r";
	d["a"] = Vector2(0.5, 0);
	d[3] = Array();
	// Mouse motion has no text of its own and is written as NONE, so such an event does not
	// survive a round trip.
	InputEvent motion;
	motion.type = InputEvent::MOUSE_MOTION;
	// A lone real keeps a ".0", because "2" would read back as an int; inside a constructor the
	// numbers are floats anyway, so Vector2 writes a plain 1. Negative zero keeps its sign in both
	// places. A float is written with the digits that float needs, so 0.1f gives 0.1 and not its
	// longer double expansion. Modifier letters come out in the fixed order A, S, C, M, however
	// the event was built.
	struct Case {
		Variant value;
		const char *text;
	} cases[] = {
		{ Variant(), "null" },
		{ true, "true" },
		{ -3, "-3" },
		{ 2.0, "2.0" },
		{ 0.0, "0.0" },
		{ -0.0, "-0.0" },
		{ 0.1, "0.1" },
		{ 1e20, "1e+20" },
		{ 1.0 / 3.0, "0.3333333333333333" },
		{ NAN, "nan" },
		{ -INFINITY, "-inf" },
		{ "a\"b\n\\?", "\"a\\\"b\\n\\\\\\?\"" },
		{ Vector2(1, 0), "Vector2( 1, 0 )" },
		{ Vector2(0.1f, -0.0f), "Vector2( 0.1, -0.0 )" },
		{ Rect2(1, 2, 3, 4), "Rect2( 1, 2, 3, 4 )" },
		{ Vector3(1, 2, 1e20f), "Vector3( 1, 2, 1e+20 )" },
		{ Matrix32(), "Matrix32( 1, 0, 0, 1, 0, 0 )" },
		{ Plane(0, 1, 0, 2), "Plane( 0, 1, 0, 2 )" },
		{ Quat(), "Quat( 0, 0, 0, 1 )" },
		{ AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), "AABB( 1, 2, 3, 4, 5, 6 )" },
		{ Matrix3(), "Matrix3( 1, 0, 0, 0, 1, 0, 0, 0, 1 )" },
		{ Transform(), "Transform( 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 )" },
		{ Color(1, 0.5, 0, 1), "Color( 1, 0.5, 0, 1 )" },
		{ Image(), "Image()" },
		{ Image(1, 2, 0, Image::FORMAT_GRAYSCALE, dvec<uint8_t>({ 0, 255 })), "Image( 1, 2, 0, GRAYSCALE, 0, 255 )" },
		{ NodePath("a/b"), "NodePath(\"a/b\")" },
		{ RID(), "null" },
		{ key_event(KEY_A, "AMCS"), "InputEvent(KEY,65,ASCM)" },
		{ InputEvent(), "InputEvent(NONE)" },
		{ motion, "InputEvent(NONE)" },
		{ device_event(InputEvent::JOYSTICK_MOTION, 0, 2, -1), "InputEvent(JAXIS,2,-1)" },
		{ device_event(InputEvent::MOUSE_BUTTON, 0, 3), "InputEvent(MBUTTON,3)" },
		{ d, "{ 3:[  ], 1.5:\"r\", \"a\":Vector2( 0.5, 0 ), \"b\":2 }" },
		{ Dictionary(), "{  }" },
		{ arr({ 1, "x" }), "[ 1, \"x\" ]" },
		{ dvec<uint8_t>({ 0, 255 }), "ByteArray( 0, 255 )" },
		{ dvec<int>({ -1, 2 }), "IntArray( -1, 2 )" },
		{ dvec<float>({ 0.5f, 0 }), "FloatArray( 0.5, 0 )" },
		{ dvec<String>({ "a", "\"" }), "StringArray( \"a\", \"\\\"\" )" },
		{ DVector<String>(), "StringArray(  )" },
		{ dvec<Vector2>({ Vector2(1, 2) }), "Vector2Array( 1, 2 )" },
		{ dvec<Vector3>({ Vector3(1, 2, 3) }), "Vector3Array( 1, 2, 3 )" },
		{ dvec<Color>({ Color(1, 0, 0, 1) }), "ColorArray( 1, 0, 0, 1 )" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(to_std(write_text_value(c.value)), std::string(c.text));
	}
}

TEST(ValueText, ParseErrors) {
	struct Case {
		const char *text;
		Error error;
		const char *message;
		int line;
	} cases[] = {
		{ "[ , 1 ]", ERR_PARSE_ERROR, "Expected value, got ','.", 1 },
		{ "Vector2( 1 )", ERR_PARSE_ERROR, "Expected 2 arguments for constructor", 1 },
		{ "Vector2()", ERR_PARSE_ERROR, "Expected 2 arguments for constructor", 1 },
		{ "Transform( 1 )", ERR_PARSE_ERROR, "Expected 12 arguments for constructor", 1 },
		{ "Vector2( 1, )", ERR_PARSE_ERROR, "Expected float in constructor", 1 },
		{ "Vector2 1, 2", ERR_PARSE_ERROR, "Expected '(' in constructor", 1 },
		{ "Vector2( 1 2 )", ERR_PARSE_ERROR, "Expected ',' or ')' in constructor", 1 },
		{ "[ 1\n 2 ]", ERR_PARSE_ERROR, "Expected ','", 2 },
		{ "[ 1,\n\n", ERR_FILE_CORRUPT, "Unexpected End of File while parsing array", 3 },
		{ "{ \"a\" 1 }", ERR_PARSE_ERROR, "Expected ':'", 1 },
		{ "{ \"a\":1 \"b\":2 }", ERR_PARSE_ERROR, "Expected '}' or ','", 1 },
		{ "{ \"a\":", ERR_FILE_CORRUPT, "Unexpected End of File while parsing dictionary", 1 },
		{ "\"open", ERR_PARSE_ERROR, "Unterminated String", 1 },
		{ "\"\\uZZ\"", ERR_PARSE_ERROR, "Malformed hex constant in string", 1 },
		{ "@", ERR_PARSE_ERROR, "Unexpected character.", 1 },
		{ "bogus", ERR_PARSE_ERROR, "Unexpected identifier: 'bogus'.", 1 },
		{ "NodePath( 5 )", ERR_PARSE_ERROR, "Expected string as argument for NodePath()", 1 },
		{ "NodePath( \"a\" ", ERR_PARSE_ERROR, "Expected ')'", 1 },
		{ "RID( \"a\" )", ERR_PARSE_ERROR, "Expected number as argument", 1 },
		{ "StringArray( 1 )", ERR_PARSE_ERROR, "Expected string", 1 },
		{ "StringArray( \"a\" \"b\" )", ERR_PARSE_ERROR, "Expected ',' or ')'", 1 },
		{ "Image( 1, 1, 0, WEIRD, 0 )", ERR_PARSE_ERROR, "Invalid image format: 'WEIRD'", 1 },
		{ "Image( a )", ERR_PARSE_ERROR, "Expected number (width)", 1 },
		{ "Image( 1, b )", ERR_PARSE_ERROR, "Expected number (height)", 1 },
		{ "Image( 1, 1, c )", ERR_PARSE_ERROR, "Expected number (mipmaps)", 1 },
		{ "Image( 1, 1, 0, 5 )", ERR_PARSE_ERROR, "Expected identifier (format)", 1 },
		{ "Image( 1, 1, 0, RGB, 1, 2 )", ERR_PARSE_ERROR, "Expected ','", 1 },
		{ "Image( 1, 1, 0, RGB, 1, 2, x )", ERR_PARSE_ERROR, "Expected number", 1 },
		{ "Image( 1, 1, 0, RGB, 1, 2, 3, 4 )", ERR_PARSE_ERROR, "Expected ')'", 1 },
		{ "InputEvent( 5 )", ERR_PARSE_ERROR, "Expected identifier", 1 },
		{ "InputEvent( KEY 5 )", ERR_PARSE_ERROR, "Expected ','", 1 },
		{ "InputEvent( KEY, \"a\" )", ERR_PARSE_ERROR, "Expected string or integer for keycode", 1 },
		{ "InputEvent( KEY, 5, 6 )", ERR_PARSE_ERROR, "Expected identifier with modifier flas", 1 },
		{ "InputEvent( KEY, 5 6 )", ERR_PARSE_ERROR, "Expected ')' or modifier flags.", 1 },
		{ "InputEvent( MBUTTON, x )", ERR_PARSE_ERROR, "Expected button index", 1 },
		{ "InputEvent( JAXIS, x )", ERR_PARSE_ERROR, "Expected axis index", 1 },
		{ "InputEvent( JAXIS, 1 2 )", ERR_PARSE_ERROR, "Expected ',' after axis index", 1 },
		{ "InputEvent( JAXIS, 1, x )", ERR_PARSE_ERROR, "Expected axis sign", 1 },
		{ "InputEvent( JAXIS, 1, 1 2 )", ERR_PARSE_ERROR, "Expected ')' for jaxis", 1 },
		{ "InputEvent( TOUCH, 1 )", ERR_PARSE_ERROR, "Invalid input event type.", 1 },
		{ "key A", ERR_PARSE_ERROR, "Expected '(' in old-style engine.cfg construct", 1 },
		{ "key(A\n", ERR_PARSE_ERROR, "Unexpected EOF while parsing old-style engine.cfg construct", 2 },
		{ "img( 1, 2", ERR_PARSE_ERROR, "Unexpected EOF in old style engine.cfg img()", 1 },
		{ "Resource( 5 )", ERR_PARSE_ERROR, "Expected string as argument for Resource().", 1 },
		{ "Resource( \"/etc/passwd\" )", ERR_PARSE_ERROR, "Resource paths must begin with 'res://' or 'user://': '/etc/passwd'.", 1 },
		{ "Resource( \"res://missing.tres\" )", ERR_PARSE_ERROR, "Can't load resource at path: 'res://missing.tres'.", 1 },
		{ "ExtResource( 1 )", ERR_PARSE_ERROR, "Expected string as argument for Resource().", 1 },
		{ "", ERR_PARSE_ERROR, "Expected value, got EOF.", 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		ErrorCapture capture;
		Variant v;
		std::string err;
		// Starts at 0, which no row expects, so a line that was never filled in cannot pass.
		int line = 0;
		EXPECT_EQ(parse_text(String::utf8(c.text), v, &err, &line), c.error);
		EXPECT_EQ(err, c.message);
		EXPECT_EQ(line, c.line);
	}
}

// A wrong number of parameters is noticed through the reported condition and not through the
// parser's message. key() takes one or two parameters, mbutton() and jaxis() exactly two. The rows
// hold the condition's source text, so renaming params in the parser would break them.
TEST(ValueText, OldStyleParameterCountsAreChecked) {
	struct Case {
		const char *text;
		const char *report;
	} cases[] = {
		{ "key(A, B, C)", "Condition ' params.size()!=1 && params.size()!=2 ' is true. returned: ERR_PARSE_ERROR" },
		{ "mbutton(1)", "Condition ' params.size()!=2 ' is true. returned: ERR_PARSE_ERROR" },
		{ "jaxis(1, 2, 3)", "Condition ' params.size()!=2 ' is true. returned: ERR_PARSE_ERROR" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		ErrorCapture capture;
		Variant v;
		EXPECT_EQ(parse_text(c.text, v), ERR_PARSE_ERROR);
		EXPECT_TRUE(capture.has(c.report)) << capture.last();
	}
}

// Five digits fit neither the six-digit nor the eight-digit form. The parse still succeeds, so the
// report is the only sign that the colour was not understood.
TEST(ValueText, ColorsOfOtherLengthsReportAndGiveOpaqueBlack) {
	ErrorCapture capture;
	Variant v;
	ASSERT_EQ(parse_text("#12345", v), OK);
	EXPECT_EQ(v, Variant(Color(0, 0, 0, 1)));
	EXPECT_TRUE(capture.has("Method/Function Failed, returning: Color()"));
}

TEST(ValueText, NestingIsLimited) {
	// As deep as the writer writes reads back; one more level is refused.
	Variant deep = Array();
	// Counts from 1 because the empty array already is one level. With a limit of 3 the loop would
	// run twice and give [[[]]].
	for (int i = 1; i < VariantParser::MAX_NESTING_DEPTH; i++)
		deep = arr({ deep });
	String text = write_text_value(deep);
	Variant back;
	ASSERT_EQ(parse_text(text, back), OK);
	// Compares the texts, which shows every level came back because each one adds its own
	// brackets.
	EXPECT_EQ(write_text_value(back), text);

	// One bracket more than allowed and none closed. The depth check must act before the parser
	// meets the end of the text, which would give ERR_FILE_CORRUPT instead.
	std::string over(VariantParser::MAX_NESTING_DEPTH + 1, '[');
	std::string err;
	EXPECT_EQ(parse_text(over.c_str(), back, &err), ERR_PARSE_ERROR);
	EXPECT_EQ(err, "Values nest too deeply");

	// A hundred thousand brackets end the same way, without running deep.
	std::string huge(100000, '{');
	// Braces take the dictionary path: each one stands where the first key of the dictionary
	// before it should be, so keys have to count towards the depth as well.
	EXPECT_EQ(parse_text(huge.c_str(), back, &err), ERR_PARSE_ERROR);

	// Writing deeper than that is refused.
	Variant deeper = arr({ deep });
	// deeper is one level past the limit. The writer is called directly below because its error
	// code is what matters here.
	ErrorCapture capture;
	String out;
	EXPECT_EQ(VariantWriter::write_to_string(deeper, out), ERR_INVALID_DATA);
}

TEST(ValueText, ImageSizesFromTheTextAreBounded) {
	// The sizes fail for different reasons. 100000 by 100000 RGBA needs 40,000,000,000 bytes, more
	// than 32 bits can count; 99 is too many mipmaps for 16384 by 16384; zero and negative sides
	// are refused; and 1e30 does not fit an int.
	struct Case {
		const char *text;
	} cases[] = {
		{ "Image( 100000, 100000, 0, RGBA, 1 )" },
		{ "Image( 2147483647, 2147483647, 0, RGBA, 1 )" },
		{ "Image( 16384, 16384, 99, RGBA, 1 )" },
		{ "Image( 0, 5, 0, RGB )" },
		{ "Image( -4, 5, 0, RGB )" },
		{ "Image( 1e30, 5, 0, RGB )" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		Variant v;
		std::string err;
		EXPECT_EQ(parse_text(c.text, v, &err), ERR_PARSE_ERROR);
		// Position 0 means the message must begin with these words; what follows them is left
		// open.
		EXPECT_EQ(err.find("Invalid image size"), 0u) << err;
	}
	// A large declared image whose data stops early fails without having
	// made room for all of it.
	Variant v;
	std::string err;
	// 16384 * 16384 * 4 is 1,073,741,824 bytes, a size the bounds check lets through with no
	// mipmaps. The error therefore comes from the data, where the parser wants a comma after the
	// second byte and finds the bracket.
	EXPECT_EQ(parse_text("Image( 16384, 16384, 0, RGBA, 1, 2 )", v, &err), ERR_PARSE_ERROR);
	EXPECT_EQ(err, "Expected ','");
}

TEST(ValueText, CustomAndYuvImagesReadBack) {
	DVector<uint8_t> data = dvec<uint8_t>({ 9, 8, 7 });
	// The data length has to suit format and size: 2 by 1 in YUV_422 takes four bytes, two for
	// each pixel, while one YUV_444 pixel takes three.
	Variant images[] = {
		Image(3, 1, 0, Image::FORMAT_CUSTOM, data),
		Image(2, 1, 0, Image::FORMAT_YUV_422, dvec<uint8_t>({ 1, 2, 3, 4 })),
		Image(1, 1, 0, Image::FORMAT_YUV_444, data),
	};
	for (const Variant &img : images) {
		String text = write_text_value(img);
		SCOPED_TRACE(to_std(text));
		Variant back;
		ASSERT_EQ(parse_text(text, back), OK);
		EXPECT_TRUE(back == img);
	}
}

// An image has its own reading loop for the bytes, which must consume the closing bracket and
// nothing beyond it. Otherwise the second assignment would start in the wrong place.
TEST(ValueText, AnImageAssignmentIsFollowedByTheNextOne) {
	Image img(2, 2, 0, Image::FORMAT_GRAYSCALE, dvec<uint8_t>({ 0, 64, 128, 255 }));
	String text = "picture = " + write_text_value(img) + "\nnext = 7\n";
	VariantParser::StreamString ss(text);
	// Passed by reference to each call and never reset between them, so it goes on counting
	// through the whole stream.
	int line = 1;
	String err;
	VariantParser::Tag tag;
	String assign;
	Variant value;
	ASSERT_EQ(VariantParser::parse_tag_assign_eof(&ss, line, err, tag, assign, value), OK) << to_std(err);
	EXPECT_EQ(to_std(assign), "picture");
	EXPECT_TRUE(value == Variant(img));
	ASSERT_EQ(VariantParser::parse_tag_assign_eof(&ss, line, err, tag, assign, value), OK);
	EXPECT_EQ(to_std(assign), "next");
	EXPECT_EQ(value, Variant(7));
	// Only the newline between the two assignments has been crossed; the last one is still unread
	// and is consumed by the call that finds the end.
	EXPECT_EQ(line, 2);
	EXPECT_EQ(VariantParser::parse_tag_assign_eof(&ss, line, err, tag, assign, value), ERR_FILE_EOF);
}

TEST(ValueText, LinesAreCountedEverywhere) {
	// newlines in blanks, comments, strings and old-style forms all count
	Variant v;
	std::string err;
	int line = 0;
	EXPECT_EQ(parse_text("[\n\"a\nb\", ; c\n key(\nA\n), @ ]", v, &err, &line), ERR_PARSE_ERROR);
	EXPECT_EQ(err, "Unexpected character.");
	EXPECT_EQ(line, 6);
}

TEST(ValueText, StringsFromFilesAreUtf8) {
	TempDir dir;
	String path = dir.file("v.txt");
	// Mixes both ways to write a character: three raw UTF-8 bytes that must become one character,
	// and an escape for another.
	write_text(path, "\"\xE6\x97\xA5 \\u00e9\" [ 1 ]");
	FileAccess *f = FileAccess::open(path, FileAccess::READ);
	ASSERT_NE(f, nullptr);
	VariantParser::StreamFile stream;
	// The stream reads through f while the test owns it, so f is deleted only after the last
	// parse.
	stream.set_file(f);
	Variant v;
	String err;
	int line = 1;
	ASSERT_EQ(VariantParser::parse(&stream, v, err, line), OK);
	EXPECT_EQ(v, Variant(String::utf8("\xE6\x97\xA5 \xC3\xA9")));
	// A parse takes one value and leaves the stream just behind it, so the next call goes on with
	// the array.
	ASSERT_EQ(VariantParser::parse(&stream, v, err, line), OK);
	EXPECT_EQ(v.get_type(), Variant::ARRAY);
	EXPECT_EQ(VariantParser::parse(&stream, v, err, line), ERR_FILE_EOF);
	memdelete(f);
}

TEST(ValueText, TagsAndAssignments) {
	VariantParser::StreamString ss(String::utf8("[ext_resource path=\"res://a b.tres\" id=3]\n"
												"; comment\n"
												"key = 5\n"
												"\"quoted key\" = \"v\"\n"
												"spaced name = [ 1 ]\n"
												"[sub.tag:x]\n"
												"[bad\n"));
	int line = 1;
	String err;
	VariantParser::Tag tag;
	String assign;
	Variant value;

	// One call gives one item. An empty assign means it was a tag; a filled one means key and
	// value were read.
	ASSERT_EQ(VariantParser::parse_tag_assign_eof(&ss, line, err, tag, assign, value), OK);
	EXPECT_EQ(to_std(assign), "");
	EXPECT_EQ(to_std(tag.name), "ext_resource");
	EXPECT_EQ(tag.fields["path"], Variant("res://a b.tres"));
	EXPECT_EQ(tag.fields["id"], Variant(3));

	ASSERT_EQ(VariantParser::parse_tag_assign_eof(&ss, line, err, tag, assign, value), OK);
	EXPECT_EQ(to_std(assign), "key");
	EXPECT_EQ(value, Variant(5));
	EXPECT_EQ(line, 3);

	ASSERT_EQ(VariantParser::parse_tag_assign_eof(&ss, line, err, tag, assign, value), OK);
	EXPECT_EQ(to_std(assign), "quoted key");
	EXPECT_EQ(value, Variant("v"));

	ASSERT_EQ(VariantParser::parse_tag_assign_eof(&ss, line, err, tag, assign, value), OK);
	// Blanks in an unquoted key are dropped, so a key that needs them has to be quoted, like the
	// one before.
	EXPECT_EQ(to_std(assign), "spacedname");

	ASSERT_EQ(VariantParser::parse_tag_assign_eof(&ss, line, err, tag, assign, value), OK);
	EXPECT_EQ(to_std(tag.name), "sub.tag:x");

	// The newline after the name does not end a tag; only "]" does, so the parser runs on to the
	// end of the text.
	EXPECT_EQ(VariantParser::parse_tag_assign_eof(&ss, line, err, tag, assign, value), ERR_FILE_CORRUPT);
	EXPECT_EQ(to_std(err), "Unexpected End of File while parsing tag: bad");

	VariantParser::StreamString simple(" [ my section ] \n a = 1");
	line = 1;
	// With the last argument true, everything up to "]" is the tag's name, without the blanks
	// around it. Read the normal way, "section" would be taken for a field.
	ASSERT_EQ(VariantParser::parse_tag_assign_eof(&simple, line, err, tag, assign, value, nullptr, true), OK);
	EXPECT_EQ(to_std(tag.name), "my section");

	// The same kind of cut gives different codes in the two modes: ERR_FILE_CORRUPT for a normal
	// tag and ERR_PARSE_ERROR for a simple one. An empty text is no error but the end of the
	// input. A field name with no "=" after it fails without a message.
	struct Case {
		const char *text;
		bool simple;
		Error error;
		const char *message;
	} cases[] = {
		{ "x", false, ERR_PARSE_ERROR, "Expected '['" },
		{ "[ 5 ]", false, ERR_PARSE_ERROR, "Expected identifier (tag name)" },
		{ "[a 5]", false, ERR_PARSE_ERROR, "Expected Identifier" },
		{ "[a b 5]", false, ERR_PARSE_ERROR, "" },
		{ "[a b=", false, ERR_FILE_CORRUPT, "Unexpected End of File while parsing tag: a" },
		{ "[abc", true, ERR_PARSE_ERROR, "Unexpected EOF while parsing simple tag" },
		{ "", false, ERR_FILE_EOF, "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		VariantParser::StreamString s(c.text);
		line = 1;
		// err is shared by all rows, and a message left over from the row before would spoil those
		// that expect an empty one.
		err = String();
		EXPECT_EQ(VariantParser::parse_tag(&s, line, err, tag, nullptr, c.simple), c.error);
		EXPECT_EQ(to_std(err), c.message);
	}

	// a key whose value never comes is an error, not the end
	VariantParser::StreamString cut("key");
	line = 1;
	EXPECT_EQ(VariantParser::parse_tag_assign_eof(&cut, line, err, tag, assign, value), ERR_PARSE_ERROR);
	EXPECT_EQ(to_std(err), "Unexpected end of file after key: 'key'");
}

// Reads every item of p_text, from a text and from a file, and gives what
// each was: "[name field=value ...]" for a tag, "key=value" for an
// assignment (values as written back).
static std::vector<std::string> read_items(const std::string &p_text, bool p_from_file) {
	std::vector<std::string> items;
	// Declared outside the branch, so that the directory outlives the file opened in it.
	TempDir dir;
	FileAccess *f = nullptr;
	VariantParser::StreamString ss(String::utf8(p_text.c_str()));
	VariantParser::StreamFile sf;
	VariantParser::Stream *stream = &ss;
	if (p_from_file) {
		String path = dir.file("items.txt");
		write_text(path, p_text);
		f = FileAccess::open(path, FileAccess::READ);
		sf.set_file(f);
		stream = &sf;
	}
	int line = 1;
	String err;
	// One tag object serves the whole loop on purpose: fields left over from an earlier tag would
	// then turn up in a later item.
	VariantParser::Tag tag;
	String assign;
	Variant value;
	// Ends on an error as well as on the end of the input, and does not say which. A caller sees a
	// failure as missing items at the end of the list.
	while (VariantParser::parse_tag_assign_eof(stream, line, err, tag, assign, value) == OK) {
		String item;
		if (assign != String()) {
			item = assign + "=" + write_text_value(value);
		} else {
			item = "[" + tag.name;
			// Goes by index, so the fields appear in the order the tag holds them, which makes
			// that order part of what the callers compare.
			for (int i = 0; i < tag.fields.size(); i++)
				item += " " + tag.fields.get_key(i) + "=" + write_text_value(tag.fields.get_value(i));
			item += "]";
		}
		items.push_back(to_std(item));
	}
	if (f)
		memdelete(f);
	return items;
}

TEST(ValueText, TagFieldsBelongToTheirOwnTag) {
	// tags of one kind reuse the room of the one before: nothing of an
	// earlier tag may show through, and a field given twice keeps its last value
	std::string text = "[node name=\"A\" type=\"T\" parent=\".\"]\n"
					   "[node name=\"B\" parent=\"A\"]\n"
					   "[node type=\"U\" name=\"C\" name=\"D\"]\n"
					   "[other]\n"
					   "[node x=1 y=[ 2 ]]\n";
	// In the third tag the repeated name keeps its first place and takes its last value, "D".
	std::vector<std::string> expected = {
		"[node name=\"A\" type=\"T\" parent=\".\"]",
		"[node name=\"B\" parent=\"A\"]",
		"[node type=\"U\" name=\"D\"]",
		"[other]",
		"[node x=1 y=[ 2 ]]",
	};
	for (bool from_file : { false, true }) {
		EXPECT_EQ(read_items(text, from_file), expected) << from_file;
	}
	VariantParser::StreamString ss(String::utf8(text.c_str()));
	int line = 1;
	String err;
	VariantParser::Tag tag;
	ASSERT_EQ(VariantParser::parse_tag(&ss, line, err, tag), OK);
	// The first tag set three fields and the second sets two into the same object, so type must
	// now be gone and not merely empty.
	ASSERT_EQ(VariantParser::parse_tag(&ss, line, err, tag), OK);
	EXPECT_FALSE(tag.fields.has("type"));
	EXPECT_TRUE(tag.fields.get("type").get_type() == Variant::NIL);
	EXPECT_EQ(tag.fields.get("parent"), Variant("A"));
}

TEST(ValueText, FilesLongerThanOneReadBlockReadWhole) {
	// values and keys that straddle the reader's blocks (whatever their
	// size), and lines counted across them
	std::string text;
	std::vector<std::string> expected;
	std::string long_text(70000, 'x');
	text += "a = \"" + long_text + "\"\n";
	expected.push_back("a=\"" + long_text + "\"");
	// Keys and numbers grow from one digit to five, so line lengths vary and block edges fall on
	// different parts of a line.
	for (int i = 0; i < 30000; i++) {
		text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
		expected.push_back("k" + std::to_string(i) + "=" + std::to_string(i));
	}
	EXPECT_EQ(read_items(text, true), expected);

	TempDir dir;
	String path = dir.file("lines.txt");
	write_text(path, text + "[end]\n");
	FileAccess *f = FileAccess::open(path, FileAccess::READ);
	ASSERT_NE(f, nullptr);
	VariantParser::StreamFile stream;
	stream.set_file(f);
	int line = 1;
	String err;
	VariantParser::Tag tag;
	String assign;
	Variant value;
	// The body is empty because the condition does the work. tag starts out new and assignments
	// leave its name empty, so the loop stops at the first tag or at the first failure.
	while (VariantParser::parse_tag_assign_eof(&stream, line, err, tag, assign, value) == OK && tag.name == String()) {
	}
	EXPECT_EQ(to_std(tag.name), "end");
	EXPECT_EQ(line, 30002);
	// right after the tag's "]"
	EXPECT_EQ(stream.get_position(), text.size() + 5);
	memdelete(f);
}

TEST(ValueText, LongKeysWithQuotedPartsKeepEveryCharacter) {
	// a key longer than the reader's first buffer, a quoted part, then more
	std::string head(300, 'k');
	std::string text = head + "\"q r\"tail = 1\nnext = 2\n";
	// The quotes themselves disappear but the blank between them stays, and the unquoted tail
	// joins on directly.
	std::vector<std::string> expected = { head + "q rtail=1", "next=2" };
	for (bool from_file : { false, true }) {
		EXPECT_EQ(read_items(text, from_file), expected) << from_file;
	}
}

// Random values of every type, nested, with odd strings and reals of every
// magnitude, written and read back bit for bit.
struct RandomValues {
	std::mt19937 rng;
	explicit RandomValues(uint32_t p_seed) :
			rng(p_seed) {}

	// Gives 0 to p_n - 1, so p_n must be above zero. The remainder is taken unsigned, since a
	// negative one would be useless as an index or a count.
	int range(int p_n) { return (int)(rng() % (uint32_t)p_n); }
	// Mixes whole numbers from -100 to 99, raw bit patterns, negative zero and small fractions, as
	// each is written in its own way.
	float real32() {
		switch (range(4)) {
			case 0:
				return (float)range(200) - 100;
			case 1: {
				// Random bits reach every exponent, including infinities and the tiniest numbers,
				// which a uniform range would almost never give. NaN is replaced by 0.5.
				uint32_t bits = rng();
				float f;
				memcpy(&f, &bits, 4);
				return isnan(f) ? 0.5f : f;
			}
			case 2:
				// Equal to plain zero in a comparison, so a lost sign shows up only when bits or
				// texts are compared.
				return -0.0f;
			default:
				return std::uniform_real_distribution<float>(-1, 1)(rng);
		}
	}
	double real64() {
		// Half of the results are raw bit patterns and may be infinite or NaN, which are kept
		// here, unlike in real32().
		if (range(2)) {
			uint64_t bits = ((uint64_t)rng() << 32) | rng();
			double d;
			memcpy(&d, &bits, 8);
			return d;
		}
		return std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
	}
	String text() {
		// Most pieces are characters that mean something to the parser and must lose that meaning
		// inside quotes. The last is a backslash followed by letters, not an escape: if the writer
		// did not double the backslash, it would read back as "A".
		static const char *pieces[] = { "a", "\"", "\\", "\n", "\r", "\t", "\a", "\v", "\b", "\f", "'", "?", ";", "=", "[", "]", "{", "}", "(", ")", ",", ":", " ", "#", "\xE6\x97\xA5", "\xC3\xA9", "ExtResource( 1 )", "\\u0041" };
		String s;
		int n = range(8);
		for (int i = 0; i < n; i++)
			s += String::utf8(pieces[range(sizeof(pieces) / sizeof(pieces[0]))]);
		return s;
	}
	// Picks a type with equal chance and builds a value of it. p_depth is 0 for the outermost
	// value and grows by one for each container. The default branch serves the colour array, the
	// one type without its own case, so a type added to Variant needs a case here or it would come
	// out as colours too.
	Variant value(int p_depth) {
		int t = range(Variant::VARIANT_MAX);
		switch (t) {
			case Variant::NIL:
				return Variant();
			case Variant::BOOL:
				return range(2) == 1;
			case Variant::INT:
				// The cast turns the upper half of the unsigned range into negative numbers, so
				// all ints can occur.
				return (int)rng();
			case Variant::REAL:
				return real64();
			case Variant::STRING:
				return text();
			case Variant::VECTOR2:
				// The order in which the arguments are evaluated is up to the compiler, so one
				// seed may give different vectors on different builds. Tests should rely on round
				// trips and not on particular values.
				return Vector2(real32(), real32());
			case Variant::RECT2:
				return Rect2(real32(), real32(), real32(), real32());
			case Variant::VECTOR3:
				return Vector3(real32(), real32(), real32());
			case Variant::MATRIX32: {
				Matrix32 m;
				for (int i = 0; i < 3; i++)
					m.elements[i] = Vector2(real32(), real32());
				return m;
			}
			case Variant::PLANE:
				return Plane(real32(), real32(), real32(), real32());
			case Variant::QUAT:
				return Quat(real32(), real32(), real32(), real32());
			case Variant::_AABB:
				return AABB(Vector3(real32(), real32(), real32()), Vector3(real32(), real32(), real32()));
			case Variant::MATRIX3: {
				Matrix3 m;
				for (int i = 0; i < 9; i++)
					m.elements[i / 3][i % 3] = real32();
				return m;
			}
			case Variant::TRANSFORM: {
				Transform tr;
				for (int i = 0; i < 9; i++)
					tr.basis.elements[i / 3][i % 3] = real32();
				tr.origin = Vector3(real32(), real32(), real32());
				return tr;
			}
			case Variant::COLOR:
				return Color(real32(), real32(), real32(), real32());
			case Variant::IMAGE: {
				if (range(3) == 0)
					return Image();
				int w = 1 + range(3), h = 1 + range(3);
				Image::Format f = range(2) ? Image::FORMAT_RGBA : Image::FORMAT_GRAYSCALE;
				DVector<uint8_t> data;
				// The number of bytes has to match the size and format: an RGBA image of 3 by 2
				// takes 24.
				for (int i = 0; i < Image::get_image_data_size(w, h, f, 0); i++)
					data.push_back((uint8_t)rng());
				return Image(w, h, 0, f, data);
			}
			case Variant::NODE_PATH:
				return range(2) ? NodePath("a/b:c") : NodePath("/root/x");
			case Variant::_RID:
			case Variant::OBJECT:
				return Variant(); // written as null
			case Variant::INPUT_EVENT: {
				switch (range(5)) {
					case 0:
						return InputEvent();
					case 1:
						return key_event(rng() % 0x2000000, range(2) ? "SC" : "AM");
					case 2:
						// The device stays 0 because the written form has no place for it, and any
						// other number would be lost on the way back.
						return device_event(InputEvent::MOUSE_BUTTON, 0, range(9));
					case 3:
						return device_event(InputEvent::JOYSTICK_BUTTON, 0, range(16));
					default:
						// Only the direction of an axis is written, so the value is exactly 1 or
						// -1.
						return device_event(InputEvent::JOYSTICK_MOTION, 0, range(8), range(2) ? 1 : -1);
				}
			}
			case Variant::DICTIONARY: {
				Dictionary d;
				// Containers at depth 4 stay empty, which ends the recursion and keeps the nesting
				// well under the parser's limit.
				if (p_depth < 4) {
					// Up to three entries are drawn, but a key that comes up twice replaces the
					// earlier entry, so the dictionary may end up smaller.
					int n = range(4);
					for (int i = 0; i < n; i++)
						d[value(p_depth + 1)] = value(p_depth + 1);
				}
				return d;
			}
			case Variant::ARRAY: {
				Array a;
				if (p_depth < 4) {
					int n = range(4);
					for (int i = 0; i < n; i++)
						a.push_back(value(p_depth + 1));
				}
				return a;
			}
			case Variant::RAW_ARRAY: {
				DVector<uint8_t> a;
				// Counting down draws the length once, from 0 to 4. With the draw in the loop
				// condition, a new length would be picked on every pass.
				for (int i = range(5); i > 0; i--)
					a.push_back((uint8_t)rng());
				return a;
			}
			case Variant::INT_ARRAY: {
				DVector<int> a;
				for (int i = range(5); i > 0; i--)
					a.push_back((int)rng());
				return a;
			}
			case Variant::REAL_ARRAY: {
				DVector<float> a;
				for (int i = range(5); i > 0; i--)
					a.push_back(real32());
				return a;
			}
			case Variant::STRING_ARRAY: {
				DVector<String> a;
				for (int i = range(4); i > 0; i--)
					a.push_back(text());
				return a;
			}
			case Variant::VECTOR2_ARRAY: {
				DVector<Vector2> a;
				for (int i = range(4); i > 0; i--)
					a.push_back(Vector2(real32(), real32()));
				return a;
			}
			case Variant::VECTOR3_ARRAY: {
				DVector<Vector3> a;
				for (int i = range(4); i > 0; i--)
					a.push_back(Vector3(real32(), real32(), real32()));
				return a;
			}
			default: {
				DVector<Color> a;
				for (int i = range(4); i > 0; i--)
					a.push_back(Color(real32(), real32(), real32(), real32()));
				return a;
			}
		}
	}
};

TEST(ValueText, RandomValuesRoundTripBitForBit) {
	// The fixed seed keeps the sequence repeatable on a given build, so a failing value comes up
	// again on the next run.
	RandomValues random(12345);
	for (int i = 0; i < 3000; i++) {
		Variant v = random.value(0);
		String text = write_text_value(v);
		SCOPED_TRACE(to_std(text));
		Variant back;
		std::string err;
		ASSERT_EQ(parse_text(text, back, &err), OK) << err;
		std::string why;
		// The comparison runs before the second write, because equal texts alone would not show a
		// value that was changed in the same way both times.
		ASSERT_TRUE(same_value(back, v, &why)) << why;
		// and the same text again
		ASSERT_EQ(to_std(write_text_value(back)), to_std(text));
	}
}

TEST(ValueText, RandomRealsRoundTripAsShortestText) {
	std::mt19937 rng(99);
	for (int i = 0; i < 20000; i++) {
		uint64_t bits = ((uint64_t)rng() << 32) | rng();
		double d;
		memcpy(&d, &bits, 8);
		String text = write_text_value(d);
		Variant back;
		ASSERT_EQ(parse_text(text, back), OK) << to_std(text);
		ASSERT_TRUE(same_value(back, d)) << to_std(text);
		// one digit fewer does not read back
		if (!isnan(d) && !isinf(d) && d != 0) {
			char buf[64];
			// Needed as bare digits, so that they can be counted below.
			String shortest = rtos_shortest(d);
			int digits = 0;
			bool leading = true;
			// Counts significant digits and stops at the exponent. In 0.00125 the zeros in front
			// are skipped and 1, 2 and 5 give three; a zero after the first other digit does
			// count.
			for (int j = 0; j < shortest.length() && shortest[j] != 'e'; j++) {
				if (shortest[j] < '0' || shortest[j] > '9')
					continue;
				leading = leading && shortest[j] == '0';
				digits += leading ? 0 : 1;
			}
			// Prints d with one digit fewer: 0.3333333333333333 has 16 and is printed with 15,
			// which must read back as another number. The precision is held at 1 or more, and a
			// number with a single digit is not checked, as nothing shorter exists.
			snprintf(buf, sizeof(buf), "%.*g", digits - 1 > 0 ? digits - 1 : 1, d);
			if (digits > 1)
				ASSERT_NE(strtod(buf, nullptr), d) << to_std(text);
		}
	}
}

// Text cut or scrambled anywhere gives an error or a value, never a crash
// or a hang.
TEST(ValueText, BoundedFuzz) {
	RandomValues random(777);
	// Separate from the generator inside random, so changing how texts are damaged does not change
	// which values are made.
	std::mt19937 rng(4242);
	for (int i = 0; i < 400; i++) {
		std::string text = to_std(write_text_value(random.value(0)));
		for (int k = 0; k < 8; k++) {
			// Each of the eight rounds starts from the intact text, so a text has one change and
			// the damage does not add up.
			std::string t = text;
			switch (rng() % 3) {
				case 0:
					// The added 1 lets the cut fall behind the last character too, so the result
					// ranges from empty to the whole text.
					t = t.substr(0, rng() % (t.size() + 1));
					break;
				case 1:
					// An empty text has no character to replace, and the remainder by its size
					// would divide by zero.
					if (!t.empty())
						t[rng() % t.size()] = (char)(rng() % 128);
					break;
				default:
					// Inserts one of 13 characters that open, close, separate or start something,
					// at any place including the end. The 13 must follow the length of the string.
					t.insert(rng() % (t.size() + 1), 1, "[{(\",:)}]#-e."[rng() % 13]);
					break;
			}
			ErrorCapture capture;
			Variant v;
			// The result is ignored on purpose, since some damaged texts are still valid; what
			// counts is that the call returns.
			parse_text(String::utf8(t.c_str()), v);
		}
	}
}
