/*
 * Expands a format string against an array of values in a single pass over the characters. Outside
 * a conversion, characters are copied; a '%' resets the flags, width and precision, and the
 * characters that follow adjust them until a type letter formats the next value and leaves the
 * conversion. value_index is shared by type letters and '*', so values are consumed strictly from
 * left to right. Any error ends the pass at once, and the values must be used up exactly.
 */
#include "core/array.h"
#include "core/ustring.h"
#include "core/variant.h"

// The script format operator: text % values. Conversions are
// %[flags][width][.precision]type with the flags '+', '-' and '0'; '*' takes
// the width or the precision from the next value. On failure the result is
// the message and r_error is set.

static const int MAX_FORMAT_WIDTH = 100000;

// Returns the message as the result, so a caller that ignores the error flag sees the message in
// place of the formatted text.
static String _format_error(bool *r_error, const char *p_message) {
	*r_error = true;
	return String(p_message);
}

// Fills p_str to p_min_chars: on the right when left-justified, else on the
// left; zeros go between the sign and the digits so that the sign stays in
// front ("-0042", not "00-42").
static String _pad(const String &p_str, int p_min_chars, bool p_left_justified, bool p_zeros) {
	int missing = p_min_chars - p_str.length();
	if (missing <= 0)
		return p_str;
	String fill;
	CharType fc = (p_zeros && !p_left_justified) ? '0' : ' ';
	for (int i = 0; i < missing; i++)
		fill += fc;
	if (p_left_justified)
		return p_str + fill;
	if (fc == '0' && p_str.length() && (p_str[0] == '-' || p_str[0] == '+'))
		return p_str.substr(0, 1) + fill + p_str.substr(1, p_str.length() - 1);
	return fill + p_str;
}

String String::sprintf(const Array &values, bool *error) const {
	// Stands in when the caller passes no flag, so the code below can write through error without
	// testing it.
	bool local_error;
	if (!error)
		error = &local_error;
	*error = false;

	String formatted;
	const CharType *self = c_str();
	int len = length();
	bool in_format = false;
	int value_index = 0;
	int min_chars = 0;
	int min_decimals = 6;
	bool in_decimals = false;
	bool pad_with_zeroes = false;
	bool left_justified = false;
	bool show_sign = false;

	for (int i = 0; i < len; i++) {
		CharType c = self[i];

		if (!in_format) {
			if (c == '%') {
				in_format = true;
				min_chars = 0;
				min_decimals = 6;
				in_decimals = false;
				pad_with_zeroes = false;
				left_justified = false;
				show_sign = false;
			} else {
				formatted += c;
			}
			continue;
		}

		switch (c) {
			// "%%" consumes no value.
			case '%': { // a literal '%'
				formatted += c;
				in_format = false;
			} break;

			case 'd':
			case 'o':
			case 'x':
			case 'X': {
				if (value_index >= values.size())
					return _format_error(error, "not enough arguments for format string");
				const Variant &v = values[value_index];
				if (!v.is_num())
					return _format_error(error, "a number is required");
				int64_t value = (long long)v;
				int base = c == 'd' ? 10 : (c == 'o' ? 8 : 16);
				// Negative values keep their sign in the other bases too: -255 with 'x' gives
				// "-ff", not a two's complement pattern.
				String str = num_int64(value, base, c == 'X');
				if (show_sign && value >= 0)
					str = "+" + str;
				formatted += _pad(str, min_chars, left_justified, pad_with_zeroes);
				value_index++;
				in_format = false;
			} break;

			case 'f': {
				if (value_index >= values.size())
					return _format_error(error, "not enough arguments for format string");
				const Variant &v = values[value_index];
				if (!v.is_num())
					return _format_error(error, "a number is required");
				double value = (double)v;
				// num strips trailing zeros and stops at 12 decimals, so pad_decimals restores the
				// requested count: 1.5 with precision 3 goes from "1.5" to "1.500".
				String str = num(value, min_decimals).pad_decimals(min_decimals);
				if (show_sign && value >= 0)
					str = "+" + str;
				formatted += _pad(str, min_chars, left_justified, false);
				value_index++;
				in_format = false;
			} break;

			case 's': {
				if (value_index >= values.size())
					return _format_error(error, "not enough arguments for format string");
				// Relies on Variant's String conversion, so no check of the value's type is needed
				// here.
				String str = values[value_index];
				formatted += _pad(str, min_chars, left_justified, false);
				value_index++;
				in_format = false;
			} break;

			case 'c': {
				if (value_index >= values.size())
					return _format_error(error, "not enough arguments for format string");
				const Variant &v = values[value_index];
				String str;
				if (v.is_num()) {
					int64_t value = (long long)v;
					if (value < 0)
						return _format_error(error, "unsigned byte integer is lower than maximum");
					// A numeric argument must lie in 0..255. A string argument must hold exactly
					// one character.
					if (value > 255)
						return _format_error(error, "unsigned byte integer is greater than maximum");
					str = chr((CharType)value);
				} else if (v.get_type() == Variant::STRING && ((String)v).length() == 1) {
					str = v;
				} else {
					return _format_error(error, "%c requires number or single-character string");
				}
				formatted += _pad(str, min_chars, left_justified, false);
				value_index++;
				in_format = false;
			} break;

			case '-': {
				left_justified = true;
			} break;

			case '+': {
				show_sign = true;
			} break;

			case '0':
			case '1':
			case '2':
			case '3':
			case '4':
			case '5':
			case '6':
			case '7':
			case '8':
			case '9': {
				// widths and precisions are layout values, not allocation
				// requests: they stop growing at MAX_FORMAT_WIDTH
				int n = c - '0';
				if (in_decimals) {
					min_decimals = MIN(min_decimals * 10 + n, MAX_FORMAT_WIDTH);
				} else if (c == '0' && min_chars == 0) {
					pad_with_zeroes = true;
				} else {
					min_chars = MIN(min_chars * 10 + n, MAX_FORMAT_WIDTH);
				}
			} break;

			case '.': {
				if (in_decimals)
					return _format_error(error, "too many decimal points in format");
				in_decimals = true;
				// The default of 6 is dropped as soon as a '.' appears, so "%.f" means no decimals
				// and following digits build up from 0.
				min_decimals = 0;
			} break;

			case '*': {
				if (value_index >= values.size())
					return _format_error(error, "not enough arguments for format string");
				const Variant &v = values[value_index];
				if (!v.is_num())
					return _format_error(error, "* wants number");
				int64_t size = (long long)v;
				if (in_decimals) {
					min_decimals = size < 0 ? 6 : (int)MIN(size, (int64_t)MAX_FORMAT_WIDTH); // a negative precision is no precision
				} else if (size < 0) {
					left_justified = true; // a negative width justifies left
					min_chars = (int)MIN(-size, (int64_t)MAX_FORMAT_WIDTH);
				} else {
					min_chars = (int)MIN(size, (int64_t)MAX_FORMAT_WIDTH);
				}
				// The width or precision uses up a value of its own. "%*d" with 5 and 42 sets the
				// width from 5 and then prints 42 right-aligned in five characters.
				value_index++;
			} break;

			default: {
				return _format_error(error, "unsupported format character");
			}
		}
	}

	// Reached when the text ends inside a conversion, as in "50%".
	if (in_format)
		return _format_error(error, "incomplete format");
	// Leftover values are an error as well, just like missing ones.
	if (value_index != values.size())
		return _format_error(error, "not all arguments converted during string formatting");
	return formatted;
}
