/*
 * Holds the engine settings in a map from name to value, order and flags, and moves them between
 * memory, scripts and settings files. setup mounts packs or searches folders, then a text or
 * binary loader passes each entry through _set, the same entry that property writes use. A value's
 * text is made by one recursive encoder and read back by one recursive decoder, so a form changed
 * in one must change in the other. Loaders clear registering_order while they run, which sorts
 * file settings after registered ones until code registers them too. Saving gathers the persisting
 * settings under the mutex, sorts them, groups them by the part before the first "/" and hands
 * them to the writer for the file's extension.
 */
#include "core/globals.h"

#include "core/array.h"
#include "core/dictionary.h"
#include "core/dvector.h"
#include "core/image.h"
#include "core/io/marshalls.h"
#include "core/io/variant_parser.h"
#include "core/math/aabb.h"
#include "core/math/color.h"
#include "core/math/math_2d.h"
#include "core/math/matrix3.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/transform.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/print_string.h"

#if __has_include("core/io/file_access_pack.h")
#include "core/io/file_access_pack.h"
// Turns on the body of _load_resource_pack. Without it that method returns false each time, and
// setup goes on to the plain folder search.
#define VX_GLOBALS_HAS_PACKS 1
#endif
#if __has_include("core/io/file_access_network.h")
#include "core/io/file_access_network.h"
// Turns on the step in setup that reads the settings through the network file client.
#define VX_GLOBALS_HAS_REMOTE_FS 1
#endif

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

// Set by the constructor. The destructor clears it only while it still points to the object being
// destroyed.
Globals *Globals::singleton = nullptr;

namespace {

// Holds the settings mutex (when the platform has one) for a scope.
struct _GlobalsLock {
	// Null when there is no mutex; the scope then locks nothing.
	Mutex *m;
	explicit _GlobalsLock(Mutex *p_mutex) : m(p_mutex) {
		if (m)
			m->lock();
	}
	~_GlobalsLock() {
		if (m)
			m->unlock();
	}
};

// Largest width or height an image may have.
const int _IMAGE_MAX_SIZE = 16384;

// Nesting limit of arrays and dictionaries in a settings value.
const int _MAX_VALUE_DEPTH = 128;

// strtod stops at the first character that does not fit and gives 0 when no number starts the
// text. Callers that must refuse such text check it with _is_number first.
double _text_to_double(const String &p_text) {
	CharString cs = p_text.ascii();
	return strtod(cs.get_data(), nullptr);
}

// A real that reads back as a real: it always carries a ".".
String _real_text(double p_value) {
	String s = rtos_shortest(p_value);
	// These words have no digits to put a "." after, and the decoder compares them exactly as they
	// stand.
	if (s == "nan" || s == "inf" || s == "-inf")
		return s;
	// Without the "." the decoder would take a whole number for an int, so 3 is written as "3.0".
	// With an exponent the ".0" goes before the "e": "1e+20" becomes "1.0e+20".
	if (s.find(".") == -1) {
		int e = s.find("e");
		if (e == -1)
			s += ".0";
		else
			s = s.substr(0, e) + ".0" + s.substr(e, s.length() - e);
	}
	return s;
}

// An optional sign, digits with at most one ".", then optionally "e", an
// optional sign and digits; at least one digit before the "e".
bool _is_number(const String &p_text, bool &r_has_dot, bool &r_has_exp) {
	// Both flags mean something only when the result is true: a text can set r_has_dot and still
	// be refused further on. "-1.5e3" sets both, while "." fails for want of a digit and "1e" for
	// want of an exponent digit.
	int len = p_text.length();
	int i = 0;
	r_has_dot = false;
	r_has_exp = false;
	if (i < len && (p_text[i] == '+' || p_text[i] == '-'))
		i++;
	int digits = 0;
	for (; i < len; i++) {
		CharType c = p_text[i];
		if (c >= '0' && c <= '9') {
			digits++;
		} else if (c == '.') {
			// A second "." rules the text out, so "1.2.3" is not a number.
			if (r_has_dot)
				return false;
			r_has_dot = true;
		} else {
			break;
		}
	}
	if (digits == 0)
		return false;
	if (i == len)
		return true;
	// Anything but an exponent after the digits refuses the text, which leaves "1,2" for the
	// number list form.
	if (p_text[i] != 'e' && p_text[i] != 'E')
		return false;
	r_has_exp = true;
	i++;
	if (i < len && (p_text[i] == '+' || p_text[i] == '-'))
		i++;
	int exp_digits = 0;
	for (; i < len; i++) {
		CharType c = p_text[i];
		if (c < '0' || c > '9')
			return false;
		exp_digits++;
	}
	return exp_digits > 0;
}

// Returns -1 for any other character, which lets each caller choose: the colour reader refuses the
// text and the image reader skips the character.
int _hex_digit(CharType c) {
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// Six digits are red, green, blue with alpha 1; eight digits put alpha first. "80ff0000" gives
// alpha 128/255, red 1, green 0 and blue 0.
Color _color_from_hex(const String &p_hex) {
	int len = p_hex.length();
	// The length limit also keeps v in range below, since eight digits of four bits fill its 32
	// bits exactly.
	if (len != 6 && len != 8) {
		ERR_FAIL_V(Color());
	}
	uint32_t v = 0;
	for (int i = 0; i < len; i++) {
		int d = _hex_digit(p_hex[i]);
		if (d < 0) {
			ERR_FAIL_V(Color());
		}
		v = (v << 4) | (uint32_t)d;
	}
	Color c;
	if (len == 8)
		c.a = ((v >> 24) & 0xFF) / 255.0f;
	else
		c.a = 1.0f;
	c.r = ((v >> 16) & 0xFF) / 255.0f;
	c.g = ((v >> 8) & 0xFF) / 255.0f;
	c.b = (v & 0xFF) / 255.0f;
	return c;
}

int _color_channel_byte(float p_c) {
	// rounded to the nearest step, so a colour read from text writes back
	// the same digits
	float v = p_c * 255.0f;
	// Written as a negated test so that a NaN also ends here as 0 and never reaches the cast to
	// int.
	if (!(v > 0.0f))
		return 0;
	if (v >= 255.0f)
		return 255;
	// Adding a half before the cut rounds to the nearest step: 0.5 gives 127.5, then 128.
	return (int)(v + 0.5f);
}

// True when each component is exactly some byte divided by 255, the same division _color_from_hex
// does, so the hex form loses nothing. 1.0 passes as 255. 0.5 goes to byte 128, and 128/255 is not
// 0.5, so such a colour is written as Color(...) instead.
bool _color_is_8bit(const Color &p_color) {
	const float comps[4] = { p_color.r, p_color.g, p_color.b, p_color.a };
	for (int i = 0; i < 4; i++) {
		// The negated range test also refuses NaN.
		if (!(comps[i] >= 0.0f && comps[i] <= 1.0f))
			return false;
		if (_color_channel_byte(comps[i]) / 255.0f != comps[i])
			return false;
	}
	return true;
}

// Image formats by name, for both directions.
struct _ImageFormatName {
	// Cast to Image::Format when reading and compared with get_format() when writing, so each
	// number must stay equal to that enum's value.
	int format;
	const char *name;
};

// The names are part of the file syntax: renaming one makes settings files that hold the old name
// unreadable for that format.
const _ImageFormatName _image_format_names[] = {
	{ 0, "grayscale" },
	{ 1, "intensity" },
	{ 2, "grayscale_alpha" },
	{ 3, "rgb" },
	{ 4, "rgba" },
	{ 5, "indexed" },
	{ 6, "indexed_alpha" },
	{ 7, "yuv_422" },
	{ 8, "yuv_444" },
	{ 9, "bc1" },
	{ 10, "bc2" },
	{ 11, "bc3" },
	{ 12, "bc4" },
	{ 13, "bc5" },
	{ 14, "pvrtc2" },
	{ 15, "pvrtc2_alpha" },
	{ 16, "pvrtc4" },
	{ 17, "pvrtc4_alpha" },
	{ 18, "etc" },
	{ 19, "atc" },
	{ 20, "atc_alpha_explicit" },
	{ 21, "atc_alpha_interpolated" },
	{ 22, "custom" },
};

const int _image_format_name_count = (int)(sizeof(_image_format_names) / sizeof(_image_format_names[0]));

// The parameters of key(...), mbutton(...), jbutton(...), jaxis(...) and
// img(...): the text between the first "(" and the first ")", split at ",".
Vector<String> _get_chunk_params(const String &p_text) {
	int begin = p_text.find("(");
	// A text without "(" reports an error and yields no parameters, so callers must check the
	// count before they index the result.
	ERR_FAIL_COND_V(begin==-1, Vector<String>());
	begin++;
	int end = p_text.find(")");
	// One test covers both a missing ")", where end is -1, and a ")" that stands before the "(".
	ERR_FAIL_COND_V(end<begin, Vector<String>());
	Vector<String> params = p_text.substr(begin, end - begin).split(",");
	for (int i = 0; i < params.size(); i++) {
		params.set(i, params[i].strip_edges());
	}
	return params;
}

// Position of the bracket that closes the one at p_from (same kind only),
// skipping quoted text; -1 when there is none.
int _find_closing(const String &p_text, int p_from, CharType p_open, CharType p_close) {
	// Counts only brackets of the requested kind. In "[a,[b]]" from position 0 the depth goes 1,
	// 2, 1, 0, and position 6 is returned.
	int depth = 0;
	bool in_quote = false;
	int len = p_text.length();
	for (int i = p_from; i < len; i++) {
		CharType c = p_text[i];
		// Each quote flips the state, with no escape character. This fits text from
		// _escape_string, where a quote inside a string is written as an entity.
		if (c == '"') {
			in_quote = !in_quote;
			continue;
		}
		if (in_quote)
			continue;
		if (c == p_open) {
			depth++;
		} else if (c == p_close) {
			depth--;
			if (depth == 0)
				return i;
		}
	}
	return -1;
}

// Splits the inside of an array or dictionary into element texts. Returns
// false (with what was read so far) on an unterminated element.
bool _split_chunks(const String &p_text, Vector<String> &r_chunks) {
	// Walks the text once, cutting one element per round and then skipping separators. The inside
	// of a container such as "a":1, [2,3] (with the quotes) gives three chunks: the quoted a, then
	// 1, then [2,3]. Commas and colons count alike, so a dictionary comes out as keys and values
	// in turn.
	int len = p_text.length();
	int pos = 0;
	while (pos < len) {
		int i = pos;
		for (; i < len; i++) {
			CharType c = p_text[i];
			// a bare element also ends at a ":", so a dictionary key that is
			// not quoted (a number, say) stays apart from its value
			if (c == '"' || c == '(' || c == '{' || c == '[' || c == ',' || c == ':')
				break;
		}
		String chunk;
		if (i == len) {
			chunk = p_text.substr(pos, len - pos);
			pos = len;
		} else {
			CharType c = p_text[i];
			// Stays -1 when the opening character has no partner, which is told apart from a bare
			// element just below.
			int end = -1;
			if (c == '"') {
				end = p_text.find("\"", i + 1);
			} else if (c == '(') {
				end = p_text.find(")", i + 1);
			} else if (c == '{') {
				end = _find_closing(p_text, i, '{', '}');
			} else if (c == '[') {
				end = _find_closing(p_text, i, '[', ']');
			}
			if (c == ',' || c == ':') {
				// A bare element stops before its separator; the skip loop at the end of the round
				// steps over it.
				chunk = p_text.substr(pos, i - pos);
				pos = i;
			} else {
				if (end == -1) {
					_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' end==-1 ' is true. returned: Variant()");
					return false;
				}
				// Cut from pos, not from the bracket, so a name in front stays attached:
				// "Vector2(1, 2)" is one chunk.
				chunk = p_text.substr(pos, end + 1 - pos);
				pos = end + 1;
			}
		}
		r_chunks.push_back(chunk);
		// A whole run of separators is skipped at once, so "1,,2" gives two elements and no empty
		// one between them.
		while (pos < len && (p_text[pos] == ',' || p_text[pos] == ' ' || p_text[pos] == ':'))
			pos++;
	}
	return true;
}

// The numbers of a constructor form Name(a, b, ...); false when p_text is
// not of that form or the count differs from p_count (-1: any count).
bool _parse_construct(const String &p_text, const char *p_name, int p_count, Vector<double> &r_values) {
	String name = p_name;
	// A different name is no error: the caller tries one constructor after another. Including the
	// "(" keeps "Vector2" from matching "Vector2Array(" and "Matrix3" from matching "Matrix32(".
	if (!p_text.begins_with(name + "("))
		return false;
	ERR_FAIL_COND_V(!p_text.ends_with(")"), false);
	// For "Vector2(1, 2)" from is 8 and the inner length is 13 - 1 - 8 = 4, which cuts out "1, 2".
	int from = name.length() + 1;
	String inner = p_text.substr(from, p_text.length() - 1 - from).strip_edges();
	// The caller reuses one vector for all its attempts, so values of an earlier attempt must go.
	r_values.clear();
	// Empty parentheses mean no numbers, so "ByteArray()" with a count of -1 succeeds as an empty
	// array.
	if (inner != "") {
		Vector<String> parts = inner.split(",");
		for (int i = 0; i < parts.size(); i++) {
			String part = parts[i].strip_edges();
			bool has_dot, has_exp;
			if (part == "nan") {
				r_values.push_back(NAN);
			} else if (part == "inf") {
				r_values.push_back(INFINITY);
			} else if (part == "-inf") {
				r_values.push_back(-INFINITY);
			} else {
				// Unlike a wrong name, a part that is not a number is reported, because the text
				// has already claimed this form.
				ERR_FAIL_COND_V(!_is_number(part, has_dot, has_exp), false);
				r_values.push_back(_text_to_double(part));
			}
		}
	}
	ERR_FAIL_COND_V(p_count >= 0 && r_values.size() != p_count, false);
	return true;
}

// Gives the event forms a starting event; fields that a form does not name keep what the
// InputEvent constructor sets.
InputEvent _zeroed_event() {
	InputEvent ie;
	return ie;
}

String _xml_unescape(const String &p_text);

// Reads img(format, mipmaps, width, height, hex data), the field order that
// _encode_value_unchecked writes. Each refusal returns an empty Image rather than a NIL value, so
// the setting still exists after a failed read.
Variant _decode_image(const String &p_text) {
	Vector<String> params = _get_chunk_params(p_text);
	// "img()" is how the writer stores an empty image, so this is a normal result and reports
	// nothing.
	if (params.size() == 0 || (params.size() == 1 && params[0] == ""))
		return Image();
	ERR_FAIL_COND_V(params.size()!=5, Image());

	String format = params[0].strip_edges();
	// the writer's form of the custom format carries its data size
	if (format.begins_with("custom "))
		format = "custom";
	int imgformat = -1;
	for (int i = 0; i < _image_format_name_count; i++) {
		if (format == _image_format_names[i].name) {
			imgformat = _image_format_names[i].format;
			break;
		}
	}
	if (imgformat == -1) {
		ERR_FAIL_V(Image());
	}

	int mipmaps = params[1].to_int();
	int w = params[2].to_int();
	int h = params[3].to_int();
	// Both sizes at zero mean an empty image. Only one at zero is refused by the range test that
	// follows.
	if (w == 0 && h == 0)
		return Image();
	ERR_FAIL_COND_V(w <= 0 || h <= 0 || mipmaps < 0 || w > _IMAGE_MAX_SIZE || h > _IMAGE_MAX_SIZE, Image());

	String data = params[4];
	// Two digits make a byte. This is an upper bound, because characters that are not hex digits
	// are counted here and skipped in the loop.
	int datasize = data.length() / 2;
	DVector<uint8_t> pixels;
	if (datasize > 0) {
		ERR_FAIL_COND_V(pixels.resize(datasize) != OK, Image());
		// The accessor lives only inside this block. Its lock on the array's size and its hold on
		// the block are gone by the time pixels goes to the Image.
		DVector<uint8_t>::Write wb = pixels.write();
		int byte = 0;
		int nibble = 0;
		int count = 0;
		int len = data.length();
		for (int i = 0; i < len && count < datasize; i++) {
			CharType c = data[i];
			if (c == '<') {
				// a truncated value: no image rather than a partial one
				_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' c=='<' ' is true. returned: ERR_FILE_CORRUPT");
				return Image();
			}
			int d = _hex_digit(c);
			if (d < 0)
				continue;
			// The first digit of a pair is the high half: "3F" goes 3, then 3 * 16 + 15 = 63.
			byte = (byte << 4) | d;
			nibble++;
			if (nibble == 2) {
				wb[count++] = (uint8_t)byte;
				byte = 0;
				nibble = 0;
			}
		}
		// Reached with work to do only when skipped characters left fewer bytes than datasize.
		for (int i = count; i < datasize; i++) {
			wb[i] = 0;
		}
	}
	// For the named formats the byte count must be exactly what the size, format and mipmap count
	// call for. A custom format skips both tests and takes the data at its given length.
	if (imgformat != Image::FORMAT_CUSTOM) {
		ERR_FAIL_COND_V(mipmaps > Image::get_image_required_mipmaps(w, h, (Image::Format)imgformat), Image());
		ERR_FAIL_COND_V(datasize != Image::get_image_data_size(w, h, (Image::Format)imgformat, mipmaps), Image());
	}
	return Image(w, h, mipmaps, (Image::Format)imgformat, pixels);
}

// Declared ahead because arrays and dictionaries decode their elements through it, depth check
// included.
Variant _decode_value(const String &p_text, int p_depth);

Variant _decode_value_unchecked(const String &value, int p_depth) {
	// Only true, false and nil ignore case. The words nan, inf and -inf below must match exactly.
	String lower = value.to_lower();
	if (lower == "true")
		return true;
	if (lower == "false")
		return false;
	if (lower == "nil")
		return Variant();
	if (value == "nan")
		return NAN;
	if (value == "inf")
		return INFINITY;
	if (value == "-inf")
		return -INFINITY;

	bool has_dot, has_exp;
	// The spelling picks the type: "3" is an int, "3.0" a real, "1e3" the int 1000, and "1e10" a
	// real because it does not fit an int. Numbers are tested before the other forms, so a leading
	// sign or digit needs no special care later.
	if (_is_number(value, has_dot, has_exp)) {
		if (has_dot)
			return _text_to_double(value);
		if (has_exp) {
			// an exponent without a ".": the number it writes, as an int
			// when it is a whole number in range
			double d = _text_to_double(value);
			// The range test must come before the cast, since converting a double outside the
			// range of int is undefined.
			if (d == floor(d) && d >= -2147483648.0 && d <= 2147483647.0)
				return (int)d;
			return d;
		}
		return value.to_int();
	}

	if (value.begins_with("#")) {
		return _color_from_hex(value.substr(1, value.length() - 1));
	}

	if (value.begins_with("\"")) {
		// Takes the last quote as the closing one. Position 0 means the opening quote is the only
		// one in the text.
		int end = value.find_last("\"");
		ERR_FAIL_COND_V(end==0, Variant());
		return _xml_unescape(value.substr(1, end - 1));
	}

	if (value.begins_with("[")) {
		// The text starts with the bracket, so the last "]" is taken as its partner and whatever
		// follows it is ignored.
		int close_pos = value.find_last("]");
		ERR_FAIL_COND_V(close_pos==-1, Variant());
		Vector<String> chunks;
		// An unterminated element discards the whole array, including the elements already split
		// off.
		if (!_split_chunks(value.substr(1, close_pos - 1), chunks))
			return Variant();
		Array arr;
		for (int i = 0; i < chunks.size(); i++) {
			// The depth grows by one per level. That stops endless nesting, and it also keeps
			// elements out of the general value syntax, which is tried at depth 0 only.
			arr.push_back(_decode_value(chunks[i], p_depth + 1));
		}
		return arr;
	}

	if (value.begins_with("{")) {
		int close_pos = value.find_last("}");
		ERR_FAIL_COND_V(close_pos==-1, Variant());
		Vector<String> chunks;
		if (!_split_chunks(value.substr(1, close_pos - 1), chunks))
			return Variant();
		Dictionary dict;
		// Takes chunks in pairs; a last key without a value is dropped. A key that occurs twice
		// keeps its later value, because operator[] returns the entry already there.
		for (int i = 0; i + 1 < chunks.size(); i += 2) {
			dict[_decode_value(chunks[i], p_depth + 1)] = _decode_value(chunks[i + 1], p_depth + 1);
		}
		return dict;
	}

	if (value.begins_with("key")) {
		Vector<String> params = _get_chunk_params(value);
		// One parameter is the key alone, two add the modifier letters, as in "key(A, CS)" for
		// control and shift.
		ERR_FAIL_COND_V(params.size()!=1 && params.size()!=2, Variant());
		InputEvent ie = _zeroed_event();
		ie.type = InputEvent::KEY;
		String name = params[0];
		int scode;
		if (name.is_valid_integer()) {
			int n = name.to_int();
			// A single digit means the key with that digit, so "key(5)" is KEY_0 + 5. Other
			// numbers are taken as the key code itself, the form the writer uses for codes without
			// a usable name.
			scode = (n >= 0 && n < 10) ? (KEY_0 + n) : n;
		} else {
			scode = find_keycode(name);
		}
		ie.key.scancode = (uint32_t)scode;
		if (params.size() == 2) {
			// Each letter is searched for on its own, so their order does not matter and unknown
			// letters are ignored.
			String mods = params[1];
			ie.key.mod.control = mods.findn("C") != -1;
			ie.key.mod.alt = mods.findn("A") != -1;
			ie.key.mod.shift = mods.findn("S") != -1;
			ie.key.mod.meta = mods.findn("M") != -1;
		}
		return ie;
	}

	if (value.begins_with("mbutton")) {
		Vector<String> params = _get_chunk_params(value);
		ERR_FAIL_COND_V(params.size()!=2, Variant());
		InputEvent ie = _zeroed_event();
		ie.type = InputEvent::MOUSE_BUTTON;
		ie.device = params[0].to_int();
		ie.mouse_button.button_index = params[1].to_int();
		return ie;
	}

	if (value.begins_with("jbutton")) {
		Vector<String> params = _get_chunk_params(value);
		ERR_FAIL_COND_V(params.size()!=2, Variant());
		InputEvent ie = _zeroed_event();
		ie.type = InputEvent::JOYSTICK_BUTTON;
		ie.device = params[0].to_int();
		ie.joystick_button.button_index = params[1].to_int();
		return ie;
	}

	if (value.begins_with("jaxis")) {
		Vector<String> params = _get_chunk_params(value);
		ERR_FAIL_COND_V(params.size()!=2, Variant());
		InputEvent ie = _zeroed_event();
		ie.type = InputEvent::JOYSTICK_MOTION;
		ie.device = params[0].to_int();
		int n = params[1].to_int();
		// One number holds both axis and direction, twice the axis plus 1 for positive. 5 reads as
		// axis 2 with value 1, and 4 as axis 2 with value -1.
		ie.joystick_motion.axis = n / 2;
		ie.joystick_motion.value = (n % 2 != 0) ? 1.0f : -1.0f;
		return ie;
	}

	if (value.begins_with("img")) {
		return _decode_image(value);
	}

	// Constructor forms the writer uses for the types without a shorter one.
	{
		// Shared by the attempts below; _parse_construct empties it once a name matches.
		Vector<double> v;
		if (_parse_construct(value, "Vector2", 2, v))
			return Vector2(v[0], v[1]);
		if (_parse_construct(value, "Vector3", 3, v))
			return Vector3(v[0], v[1], v[2]);
		if (_parse_construct(value, "Rect2", 4, v))
			return Rect2(v[0], v[1], v[2], v[3]);
		if (_parse_construct(value, "Plane", 4, v))
			return Plane(v[0], v[1], v[2], v[3]);
		if (_parse_construct(value, "Quat", 4, v))
			return Quat(v[0], v[1], v[2], v[3]);
		if (_parse_construct(value, "Color", 4, v))
			return Color(v[0], v[1], v[2], v[3]);
		if (_parse_construct(value, "AABB", 6, v))
			return AABB(Vector3(v[0], v[1], v[2]), Vector3(v[3], v[4], v[5]));
		if (_parse_construct(value, "Matrix32", 6, v)) {
			// The numbers come row by row, two to a row, so v[3] lands in elements[1][1].
			Matrix32 m;
			for (int i = 0; i < 6; i++)
				m.elements[i / 2][i % 2] = v[i];
			return m;
		}
		if (_parse_construct(value, "Matrix3", 9, v)) {
			Matrix3 m;
			for (int i = 0; i < 9; i++)
				m.elements[i / 3][i % 3] = v[i];
			return m;
		}
		if (_parse_construct(value, "Transform", 12, v)) {
			// The first nine numbers are the basis, row by row, and the last three the origin.
			Transform t;
			for (int i = 0; i < 9; i++)
				t.basis.elements[i / 3][i % 3] = v[i];
			t.origin = Vector3(v[9], v[10], v[11]);
			return t;
		}
		if (_parse_construct(value, "ByteArray", -1, v)) {
			DVector<uint8_t> arr;
			arr.resize(v.size());
			for (int i = 0; i < v.size(); i++)
				arr.set(i, (uint8_t)(int)v[i]);
			return arr;
		}
		if (_parse_construct(value, "Vector2Array", -1, v)) {
			DVector<Vector2> arr;
			// Two numbers make one element and an incomplete last pair is dropped: three numbers
			// give one Vector2. The Vector3 and Color arrays treat leftovers the same way.
			for (int i = 0; i + 1 < v.size(); i += 2)
				arr.push_back(Vector2(v[i], v[i + 1]));
			return arr;
		}
		if (_parse_construct(value, "Vector3Array", -1, v)) {
			DVector<Vector3> arr;
			for (int i = 0; i + 2 < v.size(); i += 3)
				arr.push_back(Vector3(v[i], v[i + 1], v[i + 2]));
			return arr;
		}
		if (_parse_construct(value, "ColorArray", -1, v)) {
			DVector<Color> arr;
			for (int i = 0; i + 3 < v.size(); i += 4)
				arr.push_back(Color(v[i], v[i + 1], v[i + 2], v[i + 3]));
			return arr;
		}
		if (value.begins_with("NodePath(") && value.ends_with(")")) {
			int first = value.find("\"");
			int last = value.find_last("\"");
			// Requires two separate quotes, so the length taken below cannot be negative.
			ERR_FAIL_COND_V(first == -1 || last <= first, Variant());
			return NodePath(_xml_unescape(value.substr(first + 1, last - first - 1)));
		}
	}

	// The short list form without a name: "1, 2" is a Vector2 and "1, 2, 3" a Vector3. Other
	// counts are an error. The parts are not checked as numbers, so a word reads as 0.
	if (value.find(",") != -1) {
		Vector<String> parts = value.split(",");
		if (parts.size() == 2)
			return Vector2(_text_to_double(parts[0].strip_edges()), _text_to_double(parts[1].strip_edges()));
		if (parts.size() == 3)
			return Vector3(_text_to_double(parts[0].strip_edges()), _text_to_double(parts[1].strip_edges()), _text_to_double(parts[2].strip_edges()));
		ERR_FAIL_V(Variant());
	}

	// Text in no known form becomes NIL without a report. For a settings file that matters, since
	// setting NIL removes the setting.
	return Variant();
}

// Texts of strings read through the value syntax also have the entities of
// this file's own string form turned back into characters.
Variant _unescape_strings(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::STRING:
			return _xml_unescape(p_value);
		case Variant::NODE_PATH:
			return NodePath(_xml_unescape(String(p_value.operator NodePath())));
		case Variant::STRING_ARRAY: {
			DVector<String> a = p_value;
			for (int i = 0; i < a.size(); i++)
				a.set(i, _xml_unescape(a[i]));
			return a;
		}
		case Variant::ARRAY: {
			// Results go into a new array, and the one held by p_value is only read. The
			// dictionary case does the same.
			Array a = p_value;
			Array out;
			for (int i = 0; i < a.size(); i++)
				out.push_back(_unescape_strings(a[i]));
			return out;
		}
		case Variant::DICTIONARY: {
			Dictionary d = p_value;
			Dictionary out;
			List<Variant> keys;
			d.get_key_list(&keys);
			// Keys are converted as well as values. Two keys that become equal once their entities
			// are resolved end up as one entry with the later value.
			for (List<Variant>::Element *E = keys.front(); E; E = E->next())
				out[_unescape_strings(E->get())] = _unescape_strings(d[E->get()]);
			return out;
		}
		default:
			return p_value;
	}
}

// A value text in the value syntax that the rest of the engine writes and
// reads (the forms VariantWriter writes): true when p_text is one such value
// and nothing else. The forms this file has always read in a way of its own
// (numbers, case-free words, bare number lists, "img" images and the
// old-style event forms) are left to the settings codec.
bool _decode_with_value_syntax(const String &p_text, Variant &r_value) {
	bool has_dot, has_exp;
	if (p_text.empty() || _is_number(p_text, has_dot, has_exp))
		return false;
	// Matched by prefix only, before parsing, so these texts go straight to the settings codec.
	static const char *own_forms[] = { "img", "key", "mbutton", "jbutton", "jaxis" };
	for (const char *form : own_forms) {
		if (p_text.begins_with(form))
			return false;
	}
	VariantParser::StreamString ss(p_text);
	String err_text;
	int line = 1;
	Variant value;
	// A failed parse is an ordinary outcome here: err_text is dropped and the caller falls back to
	// the settings codec.
	if (VariantParser::parse(&ss, value, err_text, line) != OK)
		return false;
	VariantParser::Token rest;
	// The parser stops after one value, so the next token must be the end of the text. Something
	// left over, as in the list "1, 2", means this was not one whole value.
	if (VariantParser::get_token(&ss, rest, line, err_text) != OK || rest.type != VariantParser::TK_EOF)
		return false;
	r_value = _unescape_strings(value);
	return true;
}

Variant _decode_value(const String &p_text, int p_depth) {
	// Bounds the recursion through nested containers; a value nested deeper becomes NIL, with an
	// error.
	ERR_FAIL_COND_V(p_depth > _MAX_VALUE_DEPTH, Variant());
	String text = p_text.strip_edges();
	Variant value;
	// Tried for the whole text only. Nested elements get here after it has failed for the text
	// around them, and use the settings codec alone.
	if (p_depth == 0 && _decode_with_value_syntax(text, value))
		return value;
	return _decode_value_unchecked(text, p_depth);
}

// The XML entities "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and numeric
// character references ("&#10;", "&#x0A;") turned back into characters.
String _xml_unescape(const String &p_text) {
	// Each length is stored beside its entity and must equal its character count, as it both
	// limits the comparison and advances the position.
	static const struct {
		const char *entity;
		int len;
		CharType c;
	} entities[] = { { "&amp;", 5, '&' }, { "&lt;", 4, '<' }, { "&gt;", 4, '>' }, { "&quot;", 6, '"' }, { "&apos;", 6, '\'' } };

	int len = p_text.length();
	const CharType *src = p_text.ptr();
	String out;
	for (int i = 0; i < len; i++) {
		if (src[i] != '&') {
			out += src[i];
			continue;
		}
		bool done = false;
		for (const auto &e : entities) {
			// Checks that the entity fits in what is left of the text before any character of it
			// is compared.
			if (i + e.len <= len) {
				bool match = true;
				for (int j = 0; j < e.len; j++) {
					if (src[i + j] != (CharType)e.entity[j]) {
						match = false;
						break;
					}
				}
				if (match) {
					out += e.c;
					// One less than the length, since the loop's own i++ takes the last step. What
					// was produced is not scanned again, so "&amp;lt;" gives "&lt;" and not "<".
					i += e.len - 1;
					done = true;
					break;
				}
			}
		}
		// The shortest reference, "&#", one digit and ";", takes four characters, hence i + 3 must
		// lie inside the text.
		if (!done && i + 3 < len && src[i + 1] == '#') {
			int j = i + 2;
			bool hex = false;
			if (src[j] == 'x' || src[j] == 'X') {
				hex = true;
				j++;
			}
			uint32_t code = 0;
			int digits = 0;
			// At most eight digits are read, which keeps code within 32 bits in hex as well as in
			// decimal.
			while (j < len && digits < 8) {
				int d = hex ? _hex_digit(src[j]) : ((src[j] >= '0' && src[j] <= '9') ? src[j] - '0' : -1);
				if (d < 0)
					break;
				code = code * (hex ? 16 : 10) + (uint32_t)d;
				digits++;
				j++;
			}
			// Needs at least one digit, the closing ";" and a code from 1 to 0xFFFF; otherwise the
			// text stays as written. In "&#10;" j stops at 4, the character 10 is added and i
			// moves to 4.
			if (digits > 0 && j < len && src[j] == ';' && code > 0 && code <= 0xFFFF) {
				out += (CharType)code;
				i = j;
				done = true;
			}
		}
		if (!done)
			out += src[i];
	}
	return out;
}

// Text of a String value: "&", "<", ">" and the double quote become entities
// and line breaks numeric references, so the value stays on its line and
// reads back whole.
String _escape_string(const String &p_string) {
	String s;
	int len = p_string.length();
	for (int i = 0; i < len; i++) {
		CharType c = p_string[i];
		switch (c) {
			// The ampersand itself must be escaped, or a string that holds the characters "&lt;"
			// would come back as "<".
			case '&':
				s += "&amp;";
				break;
			case '<':
				s += "&lt;";
				break;
			case '>':
				s += "&gt;";
				break;
			// With inner quotes gone, a bare quote in written text marks the start or end of a
			// string. The element splitter and the comment scan in _load_settings depend on that.
			case '"':
				s += "&quot;";
				break;
			case '\n':
				s += "&#10;";
				break;
			case '\r':
				s += "&#13;";
				break;
			case '\\':
				// read as an escape by the value syntax
				s += "&#92;";
				break;
			default:
				s += c;
		}
	}
	return s;
}

// Returns an empty text for a number that is not in the table.
String _image_format_name(int p_format) {
	for (int i = 0; i < _image_format_name_count; i++) {
		if (_image_format_names[i].format == p_format)
			return _image_format_names[i].name;
	}
	return "";
}

// Writes the Name(a, b, ...) form that _parse_construct reads.
String _encode_floats(const char *p_name, const float *p_values, int p_count) {
	String s = String(p_name) + "(";
	for (int i = 0; i < p_count; i++) {
		if (i > 0)
			s += ", ";
		s += rtos_shortest_float(p_values[i]);
	}
	return s + ")";
}

// Declared ahead so that container cases recurse through the depth check.
String _encode_value(const Variant &p_value, int p_depth);

String _encode_value_unchecked(const Variant &p_value, int p_depth) {
	switch (p_value.get_type()) {
		case Variant::BOOL:
			return p_value.operator bool() ? "true" : "false";
		case Variant::INT:
			return itos((int)p_value);
		case Variant::REAL:
			return _real_text((double)p_value);
		case Variant::STRING:
			return "\"" + _escape_string(p_value) + "\"";
		case Variant::VECTOR2: {
			Vector2 v = p_value;
			return "Vector2(" + rtos_shortest_float(v.x) + ", " + rtos_shortest_float(v.y) + ")";
		}
		case Variant::VECTOR3: {
			Vector3 v = p_value;
			return "Vector3(" + rtos_shortest_float(v.x) + ", " + rtos_shortest_float(v.y) + ", " + rtos_shortest_float(v.z) + ")";
		}
		case Variant::RECT2:
		case Variant::PLANE:
		case Variant::QUAT:
		case Variant::_AABB:
		case Variant::MATRIX32:
		case Variant::MATRIX3:
		case Variant::TRANSFORM: {
			// Twelve is the most that these types need: a Transform has nine basis numbers and
			// three for its origin.
			float f[12];
			int n = VariantWriter::get_reals(p_value, f);
			// The type's own name becomes the constructor name, so it has to match the names
			// listed in _decode_value_unchecked. The temporary UTF-8 text lives until the call
			// returns.
			return _encode_floats(Variant::get_type_name(p_value.get_type()).utf8().get_data(), f, n);
		}
		case Variant::COLOR: {
			Color c = p_value;
			// Hex is used only when it is exact; other colours keep their four floats.
			if (!_color_is_8bit(c)) {
				float f[12];
				int n = VariantWriter::get_reals(c, f);
				return _encode_floats("Color", f, n);
			}
			static const char hex[] = "0123456789abcdef";
			// Alpha first, the order _color_from_hex expects for eight digits: opaque red is
			// "#ffff0000".
			int bytes[4] = { _color_channel_byte(c.a), _color_channel_byte(c.r), _color_channel_byte(c.g), _color_channel_byte(c.b) };
			String s = "#";
			for (int i = 0; i < 4; i++) {
				s += (CharType)hex[bytes[i] >> 4];
				s += (CharType)hex[bytes[i] & 0xF];
			}
			return s;
		}
		case Variant::IMAGE: {
			Image img = p_value;
			if (img.empty())
				return "img()";
			String s = "img(";
			if (img.get_format() == Image::FORMAT_CUSTOM)
				s += "custom custom_size=" + itos(img.get_data().size());
			else
				s += _image_format_name(img.get_format());
			// Mipmaps come before width and height; _decode_image takes the fields by position.
			s += ", " + itos(img.get_mipmaps()) + ", " + itos(img.get_width()) + ", " + itos(img.get_height()) + ", ";
			DVector<uint8_t> data = img.get_data();
			int len = data.size();
			if (len) {
				static const char hex[] = "0123456789ABCDEF";
				DVector<uint8_t>::Read rd = data.read();
				for (int i = 0; i < len; i++) {
					// High half first, matching the way _decode_image joins two digits.
					s += (CharType)hex[rd[i] >> 4];
					s += (CharType)hex[rd[i] & 0xF];
				}
			}
			return s + ")";
		}
		case Variant::NODE_PATH: {
			return "NodePath(\"" + _escape_string(String(p_value.operator NodePath())) + "\")";
		}
		case Variant::INPUT_EVENT: {
			InputEvent ie = p_value;
			switch (ie.type) {
				case InputEvent::KEY: {
					// Cuts the code down to its key part; modifiers are written separately from
					// the mod flags.
					uint32_t code = ie.key.scancode & KEY_CODE_MASK;
					// a code without a name is written as its number
					String name = keycode_get_string(code);
					// The name is used only if looking it up gives the same code again, so that
					// reading the text finds the same key.
					if (find_keycode(name) != (int)code || name.length() == 0)
						name = itos(code);
					String mods;
					if (ie.key.mod.control)
						mods += "C";
					if (ie.key.mod.shift)
						mods += "S";
					if (ie.key.mod.alt)
						mods += "A";
					if (ie.key.mod.meta)
						mods += "M";
					if (mods != "")
						return "key(" + name + ", " + mods + ")";
					return "key(" + name + ")";
				}
				case InputEvent::MOUSE_BUTTON:
					return "mbutton(" + itos(ie.device) + ", " + itos(ie.mouse_button.button_index) + ")";
				case InputEvent::JOYSTICK_BUTTON:
					return "jbutton(" + itos(ie.device) + ", " + itos(ie.joystick_button.button_index) + ")";
				case InputEvent::JOYSTICK_MOTION:
					// Only the sign of the value is kept: axis 2 at -0.5 is written as 4 and reads
					// back as -1. A value of 0 counts as positive.
					return "jaxis(" + itos(ie.device) + ", " + itos(ie.joystick_motion.axis * 2 + (ie.joystick_motion.value >= 0 ? 1 : 0)) + ")";
				default:
					// Other kinds of event have no text form. "nil" reads back as NIL.
					return "nil";
			}
		}
		case Variant::DICTIONARY: {
			Dictionary d = p_value;
			List<Variant> keys;
			d.get_key_list(&keys);
			String s = "{";
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				if (E != keys.front())
					s += ", ";
				s += _encode_value(E->get(), p_depth + 1);
				s += ":";
				s += _encode_value(d[E->get()], p_depth + 1);
			}
			return s + "}";
		}
		// Int and string arrays share the plain bracket form, which does not record that they were
		// typed arrays.
		case Variant::ARRAY:
		case Variant::INT_ARRAY:
		case Variant::STRING_ARRAY: {
			Array a = p_value;
			String s = "[";
			for (int i = 0; i < a.size(); i++) {
				if (i > 0)
					s += ", ";
				s += _encode_value(a[i], p_depth + 1);
			}
			return s + "]";
		}
		case Variant::REAL_ARRAY: {
			// 32-bit elements: written with the digits a float needs
			DVector<float> a = p_value;
			String s = "[";
			for (int i = 0; i < a.size(); i++) {
				if (i > 0)
					s += ", ";
				String f = rtos_shortest_float(a.get(i));
				// Whole floats get a ".0" so they read as reals, as in _real_text. Looking for "n"
				// picks out both nan and inf, which stay as they are.
				if (f.find(".") == -1 && f.find("n") == -1) {
					int e = f.find("e");
					f = e == -1 ? f + ".0" : f.substr(0, e) + ".0" + f.substr(e, f.length() - e);
				}
				s += f;
			}
			return s + "]";
		}
		case Variant::RAW_ARRAY: {
			DVector<uint8_t> a = p_value;
			String s = "ByteArray(";
			for (int i = 0; i < a.size(); i++) {
				if (i > 0)
					s += ", ";
				s += itos(a.get(i));
			}
			return s + ")";
		}
		case Variant::VECTOR2_ARRAY: {
			DVector<Vector2> a = p_value;
			String s = "Vector2Array(";
			for (int i = 0; i < a.size(); i++) {
				if (i > 0)
					s += ", ";
				s += rtos_shortest_float(a.get(i).x) + ", " + rtos_shortest_float(a.get(i).y);
			}
			return s + ")";
		}
		case Variant::VECTOR3_ARRAY: {
			DVector<Vector3> a = p_value;
			String s = "Vector3Array(";
			for (int i = 0; i < a.size(); i++) {
				if (i > 0)
					s += ", ";
				Vector3 v = a.get(i);
				s += rtos_shortest_float(v.x) + ", " + rtos_shortest_float(v.y) + ", " + rtos_shortest_float(v.z);
			}
			return s + ")";
		}
		case Variant::COLOR_ARRAY: {
			DVector<Color> a = p_value;
			String s = "ColorArray(";
			for (int i = 0; i < a.size(); i++) {
				if (i > 0)
					s += ", ";
				Color c = a.get(i);
				s += rtos_shortest_float(c.r) + ", " + rtos_shortest_float(c.g) + ", " + rtos_shortest_float(c.b) + ", " + rtos_shortest_float(c.a);
			}
			return s + ")";
		}
		// Types without a case of their own, NIL among them, are written as "nil".
		default:
			return "nil";
	}
}

String _encode_value(const Variant &p_value, int p_depth) {
	// The same limit and the same counting as in _decode_value, so nesting that is written in full
	// stays within what the reader accepts. Anything deeper is replaced by "nil", with an error.
	ERR_FAIL_COND_V(p_depth > _MAX_VALUE_DEPTH, "nil");
	return _encode_value_unchecked(p_value, p_depth);
}

// Whether a setting name can be written as a line of a text settings file
// and read back as the same name.
bool _text_key_is_safe(const String &p_key) {
	// The loader trims names, so outer spaces would be lost.
	if (p_key != p_key.strip_edges())
		return false;
	// A line that starts with "[" is read as a section heading.
	if (p_key.begins_with("["))
		return false;
	int len = p_key.length();
	for (int i = 0; i < len; i++) {
		CharType c = p_key[i];
		// The loader splits a line at its first "=", cuts it at a ";" and ends it at a line break,
		// so none of these can stand in a name.
		if (c == '=' || c == ';' || c == '\n' || c == '\r')
			return false;
	}
	return true;
}

// A category is written between brackets. "=" is allowed here because the loader tests for a
// heading before it looks for "=", and an inner "]" works because the loader uses the last one.
bool _text_category_is_safe(const String &p_category) {
	if (p_category != p_category.strip_edges())
		return false;
	int len = p_category.length();
	for (int i = 0; i < len; i++) {
		CharType c = p_category[i];
		if (c == ';' || c == '\n' || c == '\r')
			return false;
	}
	return true;
}

// A copy of what sorting needs, since the settings map is walked by name and not by order.
struct _SettingSort {
	StringName name;
	int order = 0;
	// Filled in for the property list only; save_custom has already left out settings that do not
	// persist.
	bool persisting = false;
	bool operator<(const _SettingSort &p_other) const {
		// Equal orders can occur, as set_order accepts any number. The name then decides, which
		// keeps lists and files in a repeatable order.
		if (order == p_other.order)
			return String(name) < String(p_other.name);
		return order < p_other.order;
	}
};

} // namespace

Variant Globals::decode_setting_value(const String &p_text) {
	// Depth 0 lets the general value syntax have the first try.
	return _decode_value(p_text, 0);
}

String Globals::encode_setting_value(const Variant &p_value) {
	return _encode_value(p_value, 0);
}

// Settings as properties.

void Globals::_set_unlocked(const StringName &p_name, const Variant &p_value, bool p_from_override) {
	// The caller must hold the mutex. Setting NIL means removal, so a setting in the map never
	// gets NIL from here.
	if (p_value.get_type() == Variant::NIL) {
		props.erase(p_name);
	} else if (props.has(p_name)) {
		VariantContainer &vc = props[p_name];
		// an overridden value changes only through another override
		if (!vc.overridden || p_from_override)
			vc.value = p_value;
		// An order from NO_ORDER_BASE up marks a setting so far known only from a file. Once code
		// sets it outside a load, it takes the next regular place.
		if (vc.order >= NO_ORDER_BASE && registering_order) {
			vc.order = last_order++;
		}
	} else {
		// The counter advances in both cases, so file settings keep their order among themselves:
		// with last_order at 40 during a load, the new entry gets NO_ORDER_BASE + 40.
		props[p_name] = VariantContainer(p_value, last_order++ + (registering_order ? 0 : NO_ORDER_BASE));
	}

	if (p_from_override) {
		// a nil override removes the setting and leaves nothing behind
		if (p_value.get_type() != Variant::NIL && props.has(p_name))
			props[p_name].overridden = true;
		// Ends here without looking for a platform part, so the recursive call below goes one
		// level deep only.
		return;
	}

	// Platform override: "display.Windows/driver" also sets "display/driver"
	// on the platform named after the dot.
	String name = p_name;
	// The dot has to stand before the first slash. In "display.Windows/driver" the dot is at 7 and
	// the slash at 15; a dot in a later part of a name means nothing.
	int slash = name.find("/");
	int dot = name.find(".");
	if (slash == -1 || dot == -1 || dot > slash)
		return;
	OS *os = OS::get_singleton();
	if (!os)
		return;
	String os_name = os->get_name();
	// Gives "display" and "Windows", with "/driver" as the rest. Further dotted words are each
	// compared with the platform, so one line can serve several.
	Vector<String> words = name.substr(0, slash).split(".");
	String rest = name.substr(slash, name.length() - slash);
	for (int i = 1; i < words.size(); i++) {
		if (words[i] == os_name) {
			// Marks the plain setting as overridden. A later ordinary write to it then leaves the
			// value alone, which lets the plain line follow the platform line in a file.
			_set_unlocked(words[0] + rest, p_value, true);
		}
	}
}

bool Globals::_set(const StringName &p_name, const Variant &p_value) {
	_GlobalsLock lock(mutex);
	_set_unlocked(p_name, p_value);
	// Any name is accepted, so new settings come into being by being set.
	return true;
}

bool Globals::_get(const StringName &p_name, Variant &r_ret) const {
	_GlobalsLock lock(mutex);
	// Looks the entry up through a pointer, so a missing name is reported as false and leaves
	// r_ret untouched.
	const VariantContainer *vc = props.getptr(p_name);
	if (!vc)
		return false;
	r_ret = vc->value;
	return true;
}

void Globals::_get_property_list(List<PropertyInfo> *p_list) const {
	_GlobalsLock lock(mutex);

	// Collected first and sorted after, under one lock, so that each name is still in the map when
	// its value is read below.
	Vector<_SettingSort> sorted;
	for (const Map<StringName, VariantContainer>::Element *E = props.front(); E; E = E->next()) {
		_SettingSort s;
		s.name = E->key();
		s.order = E->get().order;
		s.persisting = E->get().persisting;
		sorted.push_back(s);
	}
	sorted.sort();

	for (int i = 0; i < sorted.size(); i++) {
		const _SettingSort &s = sorted[i];
		String name = s.name;
		const VariantContainer &vc = props[s.name];

		uint32_t usage;
		// Settings under these prefixes are stored but lack the editor flag; the others carry
		// both.
		if (name.begins_with("input/") || name.begins_with("import/") || name.begins_with("export/") || name.begins_with("/remap") || name.begins_with("/locale") || name.begins_with("/autoload"))
			usage = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_CHECKABLE;
		else
			usage = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_CHECKABLE;
		// The checked state shows whether the setting persists, that is, whether save_custom would
		// write it.
		if (s.persisting)
			usage |= PROPERTY_USAGE_CHECKED;

		const PropertyInfo *custom = custom_property_info.getptr(s.name);
		if (custom) {
			// A copy, because usage is worked out anew for each list while the type and hint come
			// from the registered info.
			PropertyInfo pi = *custom;
			pi.usage = usage;
			p_list->push_back(pi);
		} else {
			p_list->push_back(PropertyInfo(vc.value.get_type(), name, PROPERTY_HINT_NONE, "", usage));
		}
	}
}

bool Globals::has(String p_var) const {
	_GlobalsLock lock(mutex);
	return props.has(p_var);
}

void Globals::set_persisting(const String &p_name, bool p_persist) {
	_GlobalsLock lock(mutex);
	ERR_FAIL_COND(!props.has(p_name));
	// This flag decides what gets saved. Loaders set it for each setting that they read.
	props[p_name].persisting = p_persist;
}

bool Globals::is_persisting(const String &p_name) const {
	_GlobalsLock lock(mutex);
	ERR_FAIL_COND_V(!props.has(p_name), false);
	return props[p_name].persisting;
}

void Globals::set_order(const String &p_name, int p_order) {
	_GlobalsLock lock(mutex);
	ERR_FAIL_COND(!props.has(p_name));
	// Neither checks for a duplicate nor moves last_order; settings that share an order are sorted
	// by name.
	props[p_name].order = p_order;
}

int Globals::get_order(const String &p_name) const {
	_GlobalsLock lock(mutex);
	// An unknown name gives -1, along with an error.
	ERR_FAIL_COND_V(!props.has(p_name), -1);
	return props[p_name].order;
}

void Globals::clear(const String &p_name) {
	_GlobalsLock lock(mutex);
	ERR_FAIL_COND(!props.has(p_name));
	// Only the value goes. Custom property info for the name stays and applies again if the
	// setting returns.
	props.erase(p_name);
}

// Returns the value in force: the existing one when there is one, otherwise the default, which is
// registered on the spot. A default with a platform part in its name goes through the same
// override step as any other write.
Variant Globals::global_def(const String &p_name, const Variant &p_default) {
	_GlobalsLock lock(mutex);
	StringName name = p_name;
	VariantContainer *vc = props.getptr(name);
	if (vc) {
		// first registration of a setting read from a file: it takes its
		// place among the registered settings and keeps the file's value
		if (vc->order >= NO_ORDER_BASE && registering_order)
			vc->order = last_order++;
		return vc->value;
	}
	// The unlocked form, as the mutex is already held here.
	_set_unlocked(name, p_default);
	return p_default;
}

// Usable before a Globals exists or after it is gone: it then just hands back the default and
// registers nothing.
Variant _GLOBAL_DEF(const String &p_var, const Variant &p_default) {
	Globals *g = Globals::get_singleton();
	if (!g)
		return p_default;
	return g->global_def(p_var, p_default);
}

void Globals::set_custom_property_info(const String &p_prop, const PropertyInfo &p_info) {
	_GlobalsLock lock(mutex);
	// The setting must exist first, so callers define the default and then attach the info.
	ERR_FAIL_COND(!props.has(p_prop));
	custom_property_info[p_prop] = p_info;
}

void Globals::_add_property_info_bind(const Dictionary &p_info) {
	// The two required keys are checked first; hint and hint_string are optional.
	ERR_FAIL_COND(!p_info.has("name"));
	ERR_FAIL_COND(!p_info.has("type"));

	_GlobalsLock lock(mutex);
	PropertyInfo pinfo;
	pinfo.name = p_info["name"];
	ERR_FAIL_COND(!props.has(pinfo.name));
	int type = p_info["type"];
	pinfo.type = (Variant::Type)type;
	// The number comes from a script, so it is checked against the known types before it is kept.
	ERR_FAIL_INDEX(pinfo.type, Variant::VARIANT_MAX);

	if (p_info.has("hint"))
		pinfo.hint = PropertyHint(p_info["hint"].operator int());
	if (p_info.has("hint_string"))
		pinfo.hint_string = p_info["hint_string"];
	pinfo.usage = PROPERTY_USAGE_DEFAULT;

	// Locks the mutex again on the same thread, so this call needs a mutex that its owner may lock
	// more than once.
	set_custom_property_info(pinfo.name, pinfo);
}

// Paths.

String Globals::get_resource_path() const {
	return resource_path;
}

String Globals::globalize_path(const String &p_path) const {
	if (p_path.begins_with("res://")) {
		if (resource_path != "") {
			return resource_path + p_path.substr(5, p_path.length() - 5);
		}
		// With no project folder the prefix is dropped whole, which leaves a relative path.
		return p_path.substr(6, p_path.length() - 6);
	}
	return p_path;
}

// p_path: an absolute, simplified path under resource_path.
static String _localize_absolute(const String &p_path, const String &p_resource_path) {
	// Entering the folder and asking where that led gives the path as the file system reports it,
	// and that path is tested against the project folder.
	DirAccess *dir = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	if (dir && dir->change_dir(p_path) == OK) {
		String cwd = dir->get_current_dir().replace("\\", "/");
		memdelete(dir);
		if (!FileAccess::is_path_under(cwd, p_resource_path))
			return String(); // a link that leads out of the project
		if (cwd == p_resource_path)
			return "res://";
		// The slash after the project folder completes the prefix: "/home/p/a" turns into "res:/"
		// followed by "/a".
		return cwd.replace_first(p_resource_path, "res:/");
	}
	if (dir)
		memdelete(dir);

	// a file (or a folder that does not exist): localize its folder
	int sep = p_path.find_last("/");
	// Ends the recursion at the project folder itself or when there is no parent left.
	if (sep <= 0 || p_path == p_resource_path)
		return String();
	String parent = p_path.substr(0, sep);
	String file = p_path.substr(sep + 1, p_path.length() - sep - 1);
	if (!FileAccess::is_path_under(parent, p_resource_path))
		return String();
	// Each level drops one name until a folder that exists is found, and the dropped names are
	// added again on the way back.
	String plocal = _localize_absolute(parent, p_resource_path);
	if (plocal == "")
		return String();
	if (plocal.ends_with("/"))
		return plocal + file;
	return plocal + "/" + file;
}

String Globals::localize_path(const String &p_path) const {
	if (resource_path == "")
		return p_path;

	if (p_path.begins_with("res://") || p_path.begins_with("user://"))
		return p_path.simplify_path();

	// A leading slash or backslash counts as absolute, and so does a drive or scheme such as
	// "C:/".
	bool absolute = p_path.begins_with("/") || p_path.begins_with("\\") || p_path.find(":/") != -1 || p_path.find(":\\") != -1;
	String path = p_path.replace("\\", "/");
	if (!absolute) {
		// relative to the current folder of the file system
		DirAccess *d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
		if (!d)
			return p_path;
		String cwd = d->get_current_dir().replace("\\", "/");
		memdelete(d);
		path = cwd.ends_with("/") ? cwd + path : cwd + "/" + path;
	}
	path = path.simplify_path();

	// a path outside the project stays as it is
	if (!FileAccess::is_path_under(path, resource_path))
		return absolute ? p_path.simplify_path() : p_path;

	// An empty result means that no place inside the project was found, and the caller's path is
	// then returned much as it came.
	String local = _localize_absolute(path, resource_path);
	if (local == "")
		return absolute ? p_path.simplify_path() : p_path;
	return local;
}

// Packs and the project search.

bool Globals::_load_resource_pack(const String &p_pack) {
#ifdef VX_GLOBALS_HAS_PACKS
	PackedData *pd = PackedData::get_singleton();
	// Reports failure quietly, since setup tries several packs and expects most tries to fail.
	if (!pd || pd->is_disabled())
		return false;
	bool ok = pd->add_pack(p_pack) == OK;
	if (!ok)
		return false;
	// directory listing of "res://" now walks the mounted packs
	DirAccess::make_default<DirAccessPack>(DirAccess::ACCESS_RESOURCES);
	using_datapack = true;
	return true;
#else
	return false;
#endif
}

bool Globals::load_resource_pack(const String &p_pack) {
	return _load_resource_pack(p_pack);
}

bool Globals::is_using_datapack() const {
	return using_datapack;
}

bool Globals::_load_settings_from_folder(const String &p_folder) {
	String base = p_folder;
	if (!base.ends_with("/"))
		base += "/";
	// The text file comes first; the binary one is opened only when the text file did not load.
	bool found = _load_settings(base + "engine.cfg") == OK || _load_settings_binary(base + "engine.cfb") == OK;
	// Loaded after the main file so that its values replace those. It is optional, so its result
	// is ignored.
	if (found)
		_load_settings(base + "override.cfg");
	return found;
}

Error Globals::setup(const String &p_path, const String &p_main_pack) {
	OS *os = OS::get_singleton();

	// A pack that was named explicitly must mount, or setup fails. There is no fallback to the
	// other sources, while a mounted pack without settings still counts as success.
	if (p_main_pack != "") {
		bool ok = _load_resource_pack(p_main_pack);
		ERR_FAIL_COND_V(!ok, ERR_CANT_OPEN);
		_load_settings_from_folder("res://");
		return OK;
	}

	String exec_path = os ? os->get_executable_path() : String();
	// The executable itself is tried as a pack, for a project attached to its program.
	if (exec_path != "" && _load_resource_pack(exec_path)) {
		if (p_path != "") {
			resource_path = p_path;
		} else {
			DirAccess *d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
			if (d) {
				resource_path = d->get_current_dir();
				memdelete(d);
			}
		}
		resource_path = resource_path.replace("\\", "/");
		// Paths are joined and compared without a trailing slash. A lone "/" is left as it is
		// here.
		if (resource_path.length() > 1 && resource_path.ends_with("/"))
			resource_path = resource_path.substr(0, resource_path.length() - 1);
		_load_settings_from_folder("res://");
		return OK;
	}

#ifdef VX_GLOBALS_HAS_REMOTE_FS
	if (FileAccessNetworkClient::get_singleton()) {
		_load_settings_from_folder("res://");
		return OK;
	}
#endif

	// A platform with its own resource folder uses that alone and never searches parent folders.
	// Missing settings are no error in this case.
	String res_dir = os ? os->get_resource_dir() : String();
	if (res_dir != "") {
		resource_path = res_dir.replace("\\", "/");
		if (resource_path.length() > 0 && resource_path[resource_path.length() - 1] == '/')
			resource_path = resource_path.substr(0, resource_path.length() - 1);
		print_line("has res dir: " + resource_path);
		if (!_load_resource_pack("res://data.pck"))
			_load_resource_pack("res://data.zip");
		print_line("exists engine cfg? " + itos(FileAccess::exists(resource_path + "/engine.cfg")));
		if (_load_settings("res://engine.cfg") == OK || _load_settings_binary("res://engine.cfb") == OK) {
			print_line("loaded engine.cfg");
			_load_settings("res://override.cfg");
		}
		return OK;
	}

	DirAccess *d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	if (!d) {
		resource_path = p_path;
	} else {
		d->change_dir(p_path);

		// Stays the starting folder unless the upward search finds the settings in a parent.
		String candidate = d->get_current_dir();
		String current_dir = d->get_current_dir();
		// The program's name without folder and extension: "/opt/game.bin" looks for "game.pck",
		// then "game.zip".
		String exec_name = exec_path.get_file().basename();
		bool found = false;
		bool searched_packs = false;

		if (exec_name != "") {
			if (_load_resource_pack(current_dir + "/" + exec_name + ".pck") || _load_resource_pack(current_dir + "/" + exec_name + ".zip")) {
				found = _load_settings_from_folder("res://");
				// Set even when the pack holds no settings. The upward search is then skipped, and
				// found decides the result.
				searched_packs = true;
			}
		}
		if (!searched_packs) {
			if (_load_resource_pack(current_dir + "/data.pck") || _load_resource_pack(current_dir + "/data.zip")) {
				found = _load_settings_from_folder("res://");
				searched_packs = true;
			}
		}

		if (!searched_packs) {
			// Climbs one folder at a time, so the engine can be started from inside a project's
			// subfolder.
			while (true) {
				if (_load_settings(current_dir + "/engine.cfg") == OK || _load_settings_binary(current_dir + "/engine.cfb") == OK) {
					_load_settings(current_dir + "/override.cfg");
					candidate = current_dir;
					found = true;
					break;
				}
				d->change_dir("..");
				// Going up from the root changes nothing, and that ends the climb.
				if (d->get_current_dir() == current_dir)
					break; // the root was reached
				current_dir = d->get_current_dir();
			}
		}

		// Set before the failure return, so resource_path names the starting folder even when no
		// settings were found.
		resource_path = candidate.replace("\\", "/");
		memdelete(d);
		if (!found)
			return ERR_FILE_NOT_FOUND;
	}

	if (resource_path.length() && resource_path[resource_path.length() - 1] == '/')
		resource_path = resource_path.substr(0, resource_path.length() - 1);
	return OK;
}

// Reading settings files.

Error Globals::_load_settings(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	// A null file must never be reported as OK, whatever the error value says.
	if (!f)
		return err == OK ? ERR_CANT_OPEN : err;

	String section;
	String prefix;
	int line_count = 0;
	// Settings that are new during this load are placed after the registered ones. The flag has to
	// be true again before returning, and nothing inside the loop returns early.
	registering_order = false;

	while (!f->eof_reached()) {
		String line = f->get_line().strip_edges();
		line_count++;
		if (line == "")
			continue;

		// comments: a ";" outside double quotes cuts the line (inside a
		// quoted text a backslash escapes the character after it)
		bool in_string = false;
		for (int i = 0; i < line.length(); i++) {
			CharType c = line[i];
			if (in_string) {
				// Steps over the escaped character, so a quote behind a backslash does not end the
				// text.
				if (c == '\\')
					i++;
				else if (c == '"')
					in_string = false;
			} else if (c == '"') {
				in_string = true;
			} else if (c == ';') {
				line = line.substr(0, i).strip_edges();
				break;
			}
		}
		if (line == "")
			continue;

		if (line.begins_with("[")) {
			int end = line.find_last("]");
			// A heading must close at the end of its line. A broken one is skipped with an error,
			// and the lines below it keep the previous prefix.
			ERR_CONTINUE(end!=line.length()-1);
			section = line.substr(1, end - 1);
			// Names under "global" or an empty heading get no prefix, which is why the text writer
			// puts full names on such lines.
			if (section == "global" || section == "")
				prefix = "";
			else
				prefix = section + "/";
		} else if (line.find("=") != -1) {
			// Splits at the first "=", so the value may contain more of them. Under "[display]"
			// the line "width=1024" sets "display/width" to 1024.
			int eqpos = line.find("=");
			String var = line.substr(0, eqpos).strip_edges();
			String value = line.substr(eqpos + 1, line.length() - eqpos - 1).strip_edges();
			Variant val = decode_setting_value(value);
			String name = prefix + var;
			_set(name, val);
			// A NIL value has just removed the setting, and set_persisting would report an error
			// for a missing name.
			if (val.get_type() != Variant::NIL && has(name))
				set_persisting(name, true);
		} else {
			ERR_PRINT("Syntax error on line " + itos(line_count) + " of file " + p_path);
		}
	}

	registering_order = true;
	memdelete(f);
	return OK;
}

Error Globals::_load_settings_binary(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f)
		return err == OK ? ERR_CANT_OPEN : err;

	uint8_t hdr[4];
	int hdr_read = f->get_buffer(hdr, 4);
	// The layout is the four letters "ECFG", a 32-bit entry count, then for each entry a key
	// length, the key in UTF-8, a value length and the encoded value.
	if (hdr_read != 4 || hdr[0] != 'E' || hdr[1] != 'C' || hdr[2] != 'F' || hdr[3] != 'G') {
		memdelete(f);
		ERR_FAIL_V(ERR_FILE_CORRUPT;);
	}

	// Every count and length is checked against the bytes the file still
	// holds; the whole file is validated before any setting changes.
	uint64_t file_len = f->get_len();
	struct Entry {
		String key;
		Vector<uint8_t> value;
	};
	// Entries are held here until the whole file has been walked, so a file that is cut short
	// changes no setting.
	Vector<Entry> entries;

	uint8_t word[4];
	if (f->get_buffer(word, 4) != 4) {
		memdelete(f);
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	uint32_t count = decode_uint32(word);
	// The count only drives the loop and reserves nothing. One that is too large ends as a corrupt
	// file once the bytes run out.
	for (uint32_t i = 0; i < count; i++) {
		uint64_t remaining = file_len - f->get_pos();
		if (remaining < 4 || f->get_buffer(word, 4) != 4) {
			memdelete(f);
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		// Read as signed, so a length word above 0x7FFFFFFF turns negative and is refused by the
		// next test.
		int64_t slen = (int32_t)decode_uint32(word);
		remaining -= 4;
		if (slen < 0 || (uint64_t)slen > remaining) {
			memdelete(f);
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		Entry e;
		CharString cs;
		// One byte more than the key, for the terminator that is set after reading.
		cs.resize((int)slen + 1);
		if (f->get_buffer((uint8_t *)cs.ptrw(), (int)slen) != (int)slen) {
			memdelete(f);
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		cs.set((int)slen, 0);
		e.key.parse_utf8(cs.get_data(), (int)slen);
		remaining -= slen;

		if (remaining < 4 || f->get_buffer(word, 4) != 4) {
			memdelete(f);
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		int64_t vlen = (int32_t)decode_uint32(word);
		remaining -= 4;
		if (vlen < 0 || (uint64_t)vlen > remaining) {
			memdelete(f);
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		e.value.resize((int)vlen);
		if (vlen > 0 && f->get_buffer(e.value.ptrw(), (int)vlen) != (int)vlen) {
			memdelete(f);
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		entries.push_back(e);
	}
	memdelete(f);

	registering_order = false;
	for (int i = 0; i < entries.size(); i++) {
		const Entry &e = entries[i];
		Variant value;
		Error err = decode_variant(value, e.value.ptr(), e.value.size());
		// Lengths were already checked, but a value can still fail to decode. Only that entry is
		// skipped.
		ERR_CONTINUE(err!=OK);
		_set(e.key, value);
		if (value.get_type() != Variant::NIL && has(e.key))
			set_persisting(e.key, true);
	}
	registering_order = true;
	return OK;
}

// Saving.

Error Globals::save() {
	// without a project folder the file goes where "res://" points, never to
	// the root of the file system
	if (resource_path == "")
		return save_custom("res://engine.cfg");
	return save_custom(get_resource_path() + "/engine.cfg");
}

Error Globals::_save_custom_bind(const String &p_file) {
	// The form bound for scripts takes a path alone, leaving extra values and ignore masks at
	// their defaults.
	return save_custom(p_file);
}


Error Globals::_save_settings_text(const String &p_file, const Map<String, List<String> > &p_props, const CustomMap &p_custom) {
	// check every name first: one the text form cannot carry fails the save
	// instead of coming back as another setting
	for (const Map<String, List<String> >::Element *E = p_props.front(); E; E = E->next()) {
		ERR_FAIL_COND_V(!_text_category_is_safe(E->key()), ERR_INVALID_DATA);
		for (const List<String>::Element *F = E->get().front(); F; F = F->next()) {
			ERR_FAIL_COND_V(!_text_key_is_safe(F->get()), ERR_INVALID_DATA);
		}
	}

	FileAccessSafeWriter w;
	Error err = w.open(p_file);
	ERR_FAIL_COND_V(err, err);
	FileAccess *file = w.file();

	// Prevents a blank line at the top of the file when no headless names come before the first
	// heading.
	bool first = true;
	// Names without a category, and those of the "global" category (which
	// reads back without a prefix), go first and carry their full names.
	for (int pass = 0; pass < 2; pass++) {
		for (const Map<String, List<String> >::Element *E = p_props.front(); E; E = E->next()) {
			bool headless = E->key() == "" || E->key() == "global";
			// The first pass takes only the headless categories and the second only the rest.
			// Headless lines must come first, since after a heading the loader would give them its
			// prefix.
			if ((pass == 0) != headless)
				continue;
			if (pass == 1) {
				if (!first)
					file->store_string("\n");
				file->store_string("[" + E->key() + "]\n\n");
			}
			first = false;
			for (const List<String>::Element *F = E->get().front(); F; F = F->next()) {
				String key = F->get();
				String full = key;
				if (E->key() != "")
					full = E->key() + "/" + key;
				Variant value;
				// A value passed in by the caller wins over the stored one.
				if (p_custom.has(full))
					value = p_custom[full];
				else
					_get(full, value);
				// Under a heading the short name is enough. A name of the "global" category is
				// written whole, as "global/x", because its prefix is not added again on reading.
				String line_key = pass == 0 ? full : key;
				file->store_string(line_key + "=" + encode_setting_value(value) + "\n");
			}
		}
	}

	return w.commit();
}

Error Globals::_save_settings_binary(const String &p_file, const Map<String, List<String> > &p_props, const CustomMap &p_custom) {
	FileAccessSafeWriter w;
	Error err = w.open(p_file);
	ERR_FAIL_COND_V(err, err);
	FileAccess *file = w.file();

	uint8_t hdr[4] = { 'E', 'C', 'F', 'G' };
	file->store_buffer(hdr, 4);

	// The count stands before the entries in the file, so it is added up in a walk of its own.
	int count = 0;
	for (const Map<String, List<String> >::Element *E = p_props.front(); E; E = E->next()) {
		count += E->get().size();
	}
	file->store_32(count);

	Vector<uint8_t> buff;
	for (const Map<String, List<String> >::Element *E = p_props.front(); E; E = E->next()) {
		for (const List<String>::Element *F = E->get().front(); F; F = F->next()) {
			String key = F->get();
			// The binary form has no headings, so each entry carries its category in its name.
			if (E->key() != "")
				key = E->key() + "/" + key;
			Variant value;
			if (p_custom.has(key))
				value = p_custom[key];
			else
				_get(key, value);

			CharString utf8 = key.utf8();
			// The length is in bytes of UTF-8, not characters, as the reader expects.
			file->store_32(utf8.length());
			file->store_buffer((const uint8_t *)utf8.get_data(), utf8.length());

			// the length word, then the value encoded after it in one pass;
			// the buffer keeps its storage for the next value
			buff.resize(4);
			err = encode_variant(value, buff);
			if (err != OK) {
				// A value that cannot be encoded gives up the whole save instead of leaving out
				// one entry.
				w.abort();
				ERR_FAIL_COND_V(err != OK, ERR_INVALID_DATA);
			}
			// Fills in the first four bytes once the size is known and leaves them out of the
			// count: a buffer of 12 bytes gets the length 8.
			encode_uint32((uint32_t)(buff.size() - 4), buff.ptrw());
			file->store_buffer(buff.ptr(), buff.size());
		}
	}

	return w.commit();
}

Error Globals::save_custom(const String &p_path, const CustomMap &p_custom, const Set<String> &p_ignore_masks) {
	// The extension of the path picks the format, so an empty path cannot be served.
	ERR_FAIL_COND_V(p_path=="", ERR_INVALID_PARAMETER);

	Vector<_SettingSort> stored;
	{
		// Held only while the names are gathered. The writers fetch each value later through _get,
		// which takes the lock for itself.
		_GlobalsLock lock(mutex);
		for (const Map<StringName, VariantContainer>::Element *E = props.front(); E; E = E->next()) {
			if (!E->get().persisting)
				continue;
			String name = E->key();
			// Names from p_custom are added further down, so taking them here too would write them
			// twice.
			if (p_custom.has(name))
				continue;
			bool ignore = false;
			for (const Set<String>::Element *M = p_ignore_masks.front(); M; M = M->next()) {
				// One matching mask is enough to leave a setting out. Masks apply to stored
				// settings and not to p_custom.
				if (name.match(M->get())) {
					ignore = true;
					break;
				}
			}
			if (ignore)
				continue;
			_SettingSort s;
			s.name = E->key();
			s.order = E->get().order;
			stored.push_back(s);
		}
	}
	stored.sort();

	List<String> names;
	for (int i = 0; i < stored.size(); i++) {
		names.push_back(stored[i].name);
	}
	// the extra values come after the stored ones, by name (the map's order)
	for (const CustomMap::Element *E = p_custom.front(); E; E = E->next()) {
		names.push_back(E->key());
	}

	// Categories come out in the map's order, while the names inside one keep the sorted order in
	// which they are added here.
	Map<String, List<String> > categories;
	for (const List<String>::Element *E = names.front(); E; E = E->next()) {
		String name = E->get();
		String category;
		String entry = name;
		// Only the first slash divides: "a/b/c" belongs to category "a" with the entry "b/c". A
		// name without a slash goes under the empty category.
		int div = name.find("/");
		if (div != -1) {
			category = name.substr(0, div);
			entry = name.substr(div + 1, name.length() - div - 1);
		}
		categories[category].push_back(entry);
	}

	if (p_path.ends_with(".cfg"))
		return _save_settings_text(p_path, categories, p_custom);
	if (p_path.ends_with(".cfb"))
		return _save_settings_binary(p_path, categories, p_custom);
	ERR_FAIL_V(ERR_FILE_UNRECOGNIZED);
}

// Singletons.

void Globals::add_singleton(const Singleton &p_singleton) {
	// The list keeps the order of registration and the map serves lookups by name. With a repeated
	// name the list holds both while the map holds the later object. The objects are not owned:
	// the destructor does not delete them.
	singletons.push_back(p_singleton);
	singleton_objects[p_singleton.name] = p_singleton.ptr;
}

void Globals::get_singletons(List<Singleton> *p_singletons) {
	for (List<Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		// Adds to the caller's list without clearing it first.
		p_singletons->push_back(E->get());
	}
}

bool Globals::has_singleton(const String &p_name) const {
	// A name that was registered with a null object counts as absent.
	return get_singleton_object(p_name) != nullptr;
}

Object *Globals::get_singleton_object(const String &p_name) const {
	Object *const *obj = singleton_objects.getptr(p_name);
	if (!obj)
		return nullptr;
	return *obj;
}

Object *Globals::_get_singleton_object_bind(const String &p_name) const {
	return get_singleton_object(p_name);
}

Globals *Globals::get_singleton() {
	return singleton;
}

void Globals::register_global_defaults() {
	// On the platform named after the dot, registering such a name also sets the plain one, here
	// "rasterizer/use_fragment_lighting". On other platforms only the full name exists.
	GLOBAL_DEF("rasterizer.Android/use_fragment_lighting", false);
	GLOBAL_DEF("rasterizer.Android/fp16_framebuffer", false);
	GLOBAL_DEF("display.Android/driver", "GLES2");
	// Must follow the definition of the setting, as info for an unknown name is refused.
	set_custom_property_info("display.Android/driver", PropertyInfo(Variant::STRING, "display.Android/driver", PROPERTY_HINT_ENUM, "GLES2"));

	GLOBAL_DEF("rasterizer.iOS/use_fragment_lighting", false);
	GLOBAL_DEF("rasterizer.iOS/fp16_framebuffer", false);
	GLOBAL_DEF("display.iOS/driver", "GLES2");
	set_custom_property_info("display.iOS/driver", PropertyInfo(Variant::STRING, "display.iOS/driver", PROPERTY_HINT_ENUM, "GLES1,GLES2"));
	GLOBAL_DEF("display.iOS/use_cadisplaylink", true);
}

void Globals::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("has", "name"), &Globals::has);
	ObjectTypeDB::bind_method(_MD("set_order", "name", "pos"), &Globals::set_order);
	ObjectTypeDB::bind_method(_MD("get_order", "name"), &Globals::get_order);
	ObjectTypeDB::bind_method(_MD("set_persisting", "name", "enable"), &Globals::set_persisting);
	ObjectTypeDB::bind_method(_MD("is_persisting", "name"), &Globals::is_persisting);
	ObjectTypeDB::bind_method(_MD("add_property_info", "hint"), &Globals::_add_property_info_bind);
	ObjectTypeDB::bind_method(_MD("clear", "name"), &Globals::clear);
	ObjectTypeDB::bind_method(_MD("localize_path", "path"), &Globals::localize_path);
	ObjectTypeDB::bind_method(_MD("globalize_path", "path"), &Globals::globalize_path);
	ObjectTypeDB::bind_method(_MD("save"), &Globals::save);
	ObjectTypeDB::bind_method(_MD("has_singleton", "name"), &Globals::has_singleton);
	// Scripts know the lookup by name as get_singleton; it is not the static method that returns
	// this object.
	ObjectTypeDB::bind_method(_MD("get_singleton", "name"), &Globals::_get_singleton_object_bind);
	ObjectTypeDB::bind_method(_MD("load_resource_pack", "pack"), &Globals::load_resource_pack);
	ObjectTypeDB::bind_method(_MD("save_custom", "file"), &Globals::_save_custom_bind);
}

namespace {

// Builds an event with the given key code, leaving the modifiers other than shift at their
// constructed values.
InputEvent _key_event(uint32_t p_scancode, bool p_shift = false) {
	InputEvent ie;
	ie.type = InputEvent::KEY;
	ie.key.scancode = p_scancode;
	ie.key.mod.shift = p_shift;
	return ie;
}

InputEvent _joy_button_event(int p_button) {
	InputEvent ie;
	ie.type = InputEvent::JOYSTICK_BUTTON;
	ie.joystick_button.button_index = p_button;
	return ie;
}

} // namespace

Globals::Globals() {
	singleton = this;
	// Created before the first _set below, since each of those calls locks it.
	mutex = Mutex::create();

	// The order of these calls is the order of the settings in lists and files. An empty string is
	// a value like any other, unlike NIL, so the setting exists from the start.
	_set("application/name", "");
	_set("application/main_scene", "");
	custom_property_info["application/main_scene"] = PropertyInfo(Variant::STRING, "application/main_scene", PROPERTY_HINT_FILE, "tscn,scn,xscn,xml,res");
	_set("application/disable_stdout", false);
	_set("application/use_shared_user_dir", true);

	Array va;

	va.push_back(_key_event(KEY_RETURN));
	va.push_back(_key_event(KEY_ENTER));
	va.push_back(_key_event(KEY_SPACE));
	va.push_back(_joy_button_event(JOY_BUTTON_0));
	_set("input/ui_accept", va);

	// A new array for each action, so that the events already stored for the previous one are left
	// alone.
	va = Array();
	va.push_back(_key_event(KEY_SPACE));
	va.push_back(_joy_button_event(JOY_BUTTON_3));
	_set("input/ui_select", va);

	va = Array();
	va.push_back(_key_event(KEY_ESCAPE));
	va.push_back(_joy_button_event(JOY_BUTTON_1));
	_set("input/ui_cancel", va);

	va = Array();
	va.push_back(_key_event(KEY_TAB));
	_set("input/ui_focus_next", va);

	va = Array();
	// The same key as for ui_focus_next; only the shift flag tells the two actions apart.
	va.push_back(_key_event(KEY_TAB, true));
	_set("input/ui_focus_prev", va);

	va = Array();
	va.push_back(_key_event(KEY_LEFT));
	va.push_back(_joy_button_event(JOY_DPAD_LEFT));
	_set("input/ui_left", va);

	va = Array();
	va.push_back(_key_event(KEY_RIGHT));
	va.push_back(_joy_button_event(JOY_DPAD_RIGHT));
	_set("input/ui_right", va);

	va = Array();
	va.push_back(_key_event(KEY_UP));
	va.push_back(_joy_button_event(JOY_DPAD_UP));
	_set("input/ui_up", va);

	va = Array();
	va.push_back(_key_event(KEY_DOWN));
	va.push_back(_joy_button_event(JOY_DPAD_DOWN));
	_set("input/ui_down", va);

	va = Array();
	va.push_back(_key_event(KEY_PAGEUP));
	_set("input/ui_page_up", va);

	va = Array();
	va.push_back(_key_event(KEY_PAGEDOWN));
	_set("input/ui_page_down", va);

	_set("debug/profiler_max_functions", 16384);

	// Written straight into the map, because these settings are not defined here and
	// set_custom_property_info would refuse them. The info takes effect once a setting of that
	// name exists.
	custom_property_info["display/orientation"] = PropertyInfo(Variant::STRING, "display/orientation", PROPERTY_HINT_ENUM, "landscape,portrait,reverse_landscape,reverse_portrait,sensor_landscape,sensor_portrait,sensor");
	custom_property_info["render/mipmap_policy"] = PropertyInfo(Variant::INT, "render/mipmap_policy", PROPERTY_HINT_ENUM, "Allow,Allow For Po2,Disallow");
	custom_property_info["render/thread_model"] = PropertyInfo(Variant::INT, "render/thread_model", PROPERTY_HINT_ENUM, "Single-Unsafe,Single-Safe,Multi-Threaded");
	custom_property_info["physics_2d/thread_model"] = PropertyInfo(Variant::INT, "physics_2d/thread_model", PROPERTY_HINT_ENUM, "Single-Unsafe,Single-Safe,Multi-Threaded");
}

Globals::~Globals() {
	// Another Globals made later may have taken over the pointer, and it must not be cleared then.
	if (singleton == this)
		singleton = nullptr;
	if (mutex)
		memdelete(mutex);
}
