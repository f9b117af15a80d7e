/*
 * Turns numbers into String text and back, and checks whether text has the form of a number,
 * identifier, colour or IP address. Formatting fills a stack buffer and then builds the String
 * from an explicit length. Parsing runs through two templates, _to_int_chars() and
 * _parse_double(), which the 8-bit and 16-bit entry points share, so a change there reaches both.
 * The parsers give 0 for text without digits; a caller that has to tell this from a real 0 must
 * check the text first. No state is kept between calls.
 */
#include "core/ustring.h"

#include <math.h>
#include <string.h>

#include <charconv>
#include <stdio.h>
#include <stdlib.h>

// Number formatting and parsing. Nothing here goes through the C locale:
// conversions use the locale-independent <charconv> routines, so a decimal
// comma in the user's locale never leaks into engine text.

static _ALWAYS_INLINE_ bool _is_digit(uint32_t c) {
	return c >= '0' && c <= '9';
}

// Takes the range [p_begin, p_end). The length is passed on, so the buffers need no terminator.
static String _from_ascii(const char *p_begin, const char *p_end) {
	return String(p_begin, (int)(p_end - p_begin));
}

String String::num(double p_num, int p_decimals) {
	if (p_decimals < 0)
		p_decimals = 6;
	if (p_decimals > 12)
		p_decimals = 12;
	// The largest double has 309 integer digits; with sign, point and 12 decimals that makes 323
	// characters.
	char buf[400];
	std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), p_num, std::chars_format::fixed, p_decimals);
	if (r.ec != std::errc())
		return String();
	char *end = r.ptr;
	// Zeros are stripped only after a point, or 100 with no decimals would shrink to "1".
	// "2.500000" becomes "2.5", and "3.000000" loses its zeros and then the point.
	if (memchr(buf, '.', end - buf)) {
		while (end > buf && end[-1] == '0')
			end--;
		if (end > buf && end[-1] == '.')
			end--;
	}
	return _from_ascii(buf, end);
}

String String::num_scientific(double p_num) {
	char buf[64];
	// At most 6 significant digits, with an exponent only when the size calls for it: 1234567
	// gives "1.23457e+06", while 0.5 stays "0.5".
	std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), p_num, std::chars_format::general, 6);
	if (r.ec != std::errc())
		return String();
	return _from_ascii(buf, r.ptr);
}

String String::num_int64(int64_t p_num, int base, bool capitalize_hex) {
	ERR_FAIL_COND_V(base < 2 || base > 36, String());
	bool sign = p_num < 0;
	// Negated as unsigned because the lowest int64_t has no positive counterpart; 0 - 2^63 in
	// uint64_t yields the right magnitude.
	uint64_t n = sign ? (uint64_t)0 - (uint64_t)p_num : (uint64_t)p_num;
	// The longest result is 64 binary digits and a sign.
	char buf[72];
	int pos = sizeof(buf);
	// Digits come out lowest first, so the buffer fills from its end. The test sits at the bottom
	// so that 0 still produces one digit.
	do {
		int mod = (int)(n % base);
		buf[--pos] = mod >= 10 ? (char)((capitalize_hex ? 'A' : 'a') + (mod - 10)) : (char)('0' + mod);
		n /= base;
	} while (n);
	if (sign)
		buf[--pos] = '-';
	return _from_ascii(buf + pos, buf + sizeof(buf));
}

String String::num_real(double p_num) {
	// Infinity and NaN have no fraction to split, and the casts to int below would be undefined
	// for them.
	if (!isfinite(p_num))
		return num(p_num);
	bool neg = p_num < 0;
	double mag = fabs(p_num);
	double intpart = floor(mag);
	double dec = mag - intpart;

	String decimals;
	if (dec == 0) {
		decimals = "0";
	} else {
		int digits = 0;
		uint32_t dec_int = 0;
		uint32_t dec_max = 0;
		// Takes one decimal digit per pass. For 0.05 the passes give 0 and 5, leaving dec_int 5,
		// dec_max 99 and digits 2.
		for (;;) {
			dec *= 10.0;
			int d = (int)dec;
			dec -= d;
			dec_int = dec_int * 10 + d;
			dec_max = dec_max * 10 + 9;
			digits++;
			if (dec < 1e-6 || digits == 6)
				break;
		}
		int next = (int)(dec * 10.0);
		if (next > 5) {
			// All nines carry into the integer part: 0.9999999 ends with dec_int 999999 and
			// becomes "1.000000".
			if (dec_int == dec_max) {
				dec_int = 0;
				intpart += 1.0;
			} else {
				dec_int++;
			}
		}
		// An integer has no leading zeros, so padding to digits restores them: 5 with digits 2
		// becomes "05", not "5".
		String s = num_int64(dec_int);
		decimals = s.lpad(digits, "0");
	}
	String res = num(intpart, 0) + "." + decimals;
	// The sign is added last because the integer part of -0.5 is 0 and could not carry it.
	return neg ? "-" + res : res;
}

String itos(int64_t p_val) {
	return String::num_int64(p_val);
}

String rtos(double p_val) {
	return String::num(p_val);
}

String rtoss(double p_val) {
	return String::num_scientific(p_val);
}

// The text with the fewest significant digits that reads back as p_value
// (the closest one when several do), laid out as "%.Pg" lays out its
// digits, P being that digit count but at least p_min_digits (so values of
// ordinary size keep the plain decimal form).
template <class T>
static int _shortest_chars(T p_value, int p_min_digits, char *r_out) {
	if (isnan(p_value)) {
		memcpy(r_out, "nan", 4);
		return 3;
	}
	if (isinf(p_value)) {
		const char *text = p_value < 0 ? "-inf" : "inf";
		int len = (int)strlen(text);
		memcpy(r_out, text, len + 1);
		return len;
	}

	char sci[64];
	// Without a precision argument to_chars() gives the shortest digits that read back exactly.
	// One byte is held back for the terminator that the scans below stop at.
	std::to_chars_result r = std::to_chars(sci, sci + sizeof(sci) - 1, p_value, std::chars_format::scientific);
	*r.ptr = 0;

	// [-]d[.ddd]e(+|-)xx
	const char *c = sci;
	bool neg = *c == '-';
	if (neg)
		c++;
	char digits[32];
	int ndigits = 0;
	// 1234.5 arrives as "1.2345e+03" and leaves digits "12345" with exp 3.
	while (*c && *c != 'e') {
		if (*c != '.' && ndigits < (int)sizeof(digits))
			digits[ndigits++] = *c;
		c++;
	}
	int exp = 0;
	if (*c == 'e') {
		c++;
		bool exp_neg = *c == '-';
		if (*c == '-' || *c == '+')
			c++;
		while (*c >= '0' && *c <= '9')
			exp = exp * 10 + (*c++ - '0');
		if (exp_neg)
			exp = -exp;
	}

	char *out = r_out;
	int n = 0;
	if (neg)
		out[n++] = '-';
	// Decides between plain and exponent form. As a double, 100000 has one digit but exp 5 is
	// below 15, so it prints in full; 1e15 reaches the limit and prints as "1e+15".
	int precision = ndigits > p_min_digits ? ndigits : p_min_digits;
	if (exp < -4 || exp >= precision) {
		out[n++] = digits[0];
		if (ndigits > 1) {
			out[n++] = '.';
			for (int i = 1; i < ndigits; i++)
				out[n++] = digits[i];
		}
		n += snprintf(out + n, 16, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
	} else if (exp >= 0) {
		// Places beyond the last known digit are filled with zeros up to the units.
		for (int i = 0; i <= exp; i++)
			out[n++] = i < ndigits ? digits[i] : '0';
		if (ndigits > exp + 1) {
			out[n++] = '.';
			for (int i = exp + 1; i < ndigits; i++)
				out[n++] = digits[i];
		}
	} else {
		out[n++] = '0';
		out[n++] = '.';
		// An exponent of -3 needs two zeros after the point: 0.001.
		for (int i = 0; i < -exp - 1; i++)
			out[n++] = '0';
		for (int i = 0; i < ndigits; i++)
			out[n++] = digits[i];
	}
	out[n] = 0;
	return n;
}

// The digit floor differs by width, so 1000000 prints as "1e+06" for a float and "1000000" for a
// double.
int rtos_shortest_chars(double p_val, bool p_single, char *r_buf) {
	if (p_single)
		return _shortest_chars<float>((float)p_val, 6, r_buf);
	return _shortest_chars<double>(p_val, 15, r_buf);
}

String rtos_shortest(double p_val) {
	char buf[64];
	int len = rtos_shortest_chars(p_val, false, buf);
	return String(buf, len);
}

String rtos_shortest_float(float p_val) {
	char buf[64];
	int len = rtos_shortest_chars(p_val, true, buf);
	return String(buf, len);
}

/* Parsing */

template <class C>
static int64_t _to_int_chars(const C *p_str, int p_len, bool p_64) {
	// Only the part before the first '.' is read; other characters are
	// skipped and a '-' seen while the value is still 0 flips the sign.
	uint64_t integer = 0;
	int sign = 1;
	// A negative p_len reads to the terminator. With a given length, a 0 inside the text still
	// ends the scan below.
	for (int i = 0; p_len < 0 ? p_str[i] != 0 : i < p_len; i++) {
		uint32_t c = (uint32_t)(typename std::make_unsigned<C>::type)p_str[i];
		if (c == 0 || c == '.')
			break;
		if (_is_digit(c)) {
			integer = integer * 10 + (c - '0');
			// Keeps the value modulo 2^32, so "4294967297" gives 1.
			if (!p_64)
				integer &= 0xFFFFFFFFu;
		} else if (c == '-' && integer == 0) {
			sign = -sign;
		}
	}
	// Negating as unsigned avoids signed overflow at the lowest value.
	if (p_64)
		return (int64_t)(sign < 0 ? (uint64_t)0 - integer : integer);
	uint32_t v = (uint32_t)integer;
	if (sign < 0)
		v = 0u - v;
	return (int32_t)v;
}

int String::to_int() const {
	if (empty())
		return 0;
	return (int)_to_int_chars(c_str(), length(), false);
}

int64_t String::to_int64() const {
	if (empty())
		return 0;
	return _to_int_chars(c_str(), length(), true);
}

int String::to_int(const char *p_str, int p_len) {
	if (!p_str)
		return 0;
	return (int)_to_int_chars(p_str, p_len, false);
}

int64_t String::to_int(const CharType *p_str, int p_len) {
	if (!p_str)
		return 0;
	return _to_int_chars(p_str, p_len, true);
}

// Decimal parser: skips leading spaces, tabs and line feeds, reads an
// optional sign, digits with at most one '.', and an optional exponent, and
// stops at the first character that does not fit. At most 18 significant
// digits are used; the value is then rounded correctly.
template <class C>
static double _parse_double(const C *p_str, const C **r_end) {
	const C *s = p_str;
	while (*s == ' ' || *s == '\t' || *s == '\n')
		s++;
	bool neg = false;
	if (*s == '-') {
		neg = true;
		s++;
	} else if (*s == '+') {
		s++;
	}

	uint64_t mantissa = 0;
	int sig_digits = 0;
	int dec_exp = 0;
	bool any_digit = false;
	bool seen_point = false;
	for (;; s++) {
		uint32_t c = (uint32_t)(typename std::make_unsigned<C>::type)*s;
		if (_is_digit(c)) {
			any_digit = true;
			// Eighteen digits fit in uint64_t. Leading zeros do not use up the allowance.
			if (sig_digits < 18) {
				if (mantissa || c != '0') {
					mantissa = mantissa * 10 + (c - '0');
					sig_digits++;
				}
				// Each digit after the point lowers the exponent, zeros included: "0.001" ends
				// with mantissa 1 and dec_exp -3.
				if (seen_point)
					dec_exp--;
			} else if (!seen_point) {
				dec_exp++; // further digits only shift the exponent
			}
		} else if (c == '.' && !seen_point) {
			seen_point = true;
		} else {
			break;
		}
	}
	if (!any_digit) {
		// Nothing counts as read, not even skipped spaces or a sign.
		if (r_end)
			*r_end = p_str;
		return neg ? -0.0 : 0.0;
	}

	if (*s == 'e' || *s == 'E') {
		// Looks ahead with its own pointer, and s moves only if a digit follows. "5em" therefore
		// reads as 5 and stops at the 'e'.
		const C *e = s + 1;
		bool eneg = false;
		if (*e == '-') {
			eneg = true;
			e++;
		} else if (*e == '+') {
			e++;
		}
		if (_is_digit((uint32_t)*e)) {
			int exp = 0;
			while (_is_digit((uint32_t)*e)) {
				// Stops growing before int can overflow, while the remaining digits are still
				// consumed.
				if (exp < 100000)
					exp = exp * 10 + (*e - '0');
				e++;
			}
			dec_exp += eneg ? -exp : exp;
			s = e;
		}
	}
	if (r_end)
		*r_end = s;

	if (dec_exp > 511) {
		WARN_PRINT("Exponent too high");
		dec_exp = 511;
	} else if (dec_exp < -511) {
		WARN_PRINT("Exponent too high");
		dec_exp = -511;
	}

	double value = 0.0;
	if (mantissa) {
		// Joins the parts as text, "12.5e3" becoming "125e2", so that from_chars() rounds once;
		// scaling by powers of ten would round repeatedly.
		char buf[48];
		std::to_chars_result r = std::to_chars(buf, buf + 30, mantissa);
		char *p = r.ptr;
		*p++ = 'e';
		r = std::to_chars(p, buf + sizeof(buf) - 1, dec_exp);
		*r.ptr = 0;
		std::from_chars_result fr = std::from_chars(buf, r.ptr, value);
		// from_chars() leaves value alone when out of range, so the exponent's sign decides
		// between infinity and 0.
		if (fr.ec == std::errc::result_out_of_range)
			value = dec_exp > 0 ? HUGE_VAL : 0.0;
	}
	return neg ? -value : value;
}

double String::to_double(const char *p_str) {
	if (!p_str)
		return 0;
	return _parse_double(p_str, (const char **)nullptr);
}

double String::to_double(const CharType *p_str, const CharType **r_end) {
	if (!p_str) {
		if (r_end)
			*r_end = p_str;
		return 0;
	}
	return _parse_double(p_str, r_end);
}

double String::to_double() const {
	if (empty())
		return 0;
	return _parse_double(c_str(), (const CharType **)nullptr);
}

float String::to_float() const {
	return (float)to_double();
}

int String::hex_to_int(bool p_with_prefix) const {
	int len = length();
	if (len == 0)
		return 0;
	// The shortest prefixed form is "0x" and one digit.
	if (p_with_prefix && len < 3)
		return 0;
	const CharType *s = c_str();
	int sign = 1;
	if (s[0] == '-') {
		sign = -1;
		s++;
	}
	if (p_with_prefix) {
		if (s[0] != '0' || s[1] != 'x')
			return 0;
		s += 2;
	}
	uint32_t hex = 0;
	while (*s) {
		CharType c = *s;
		uint32_t n;
		if (c >= '0' && c <= '9')
			n = c - '0';
		else if (c >= 'a' && c <= 'f')
			n = c - 'a' + 10;
		else if (c >= 'A' && c <= 'F')
			n = c - 'A' + 10;
		else
			return 0;
		// Wraps at 32 bits, and the final cast makes "0xFFFFFFFF" read as -1.
		hex = hex * 16 + n;
		s++;
	}
	return (int)(sign < 0 ? 0u - hex : hex);
}

bool String::is_numeric() const {
	int len = length();
	if (len == 0)
		return false;
	const CharType *s = c_str();
	int i = s[0] == '-' ? 1 : 0;
	for (; i < len; i++) {
		if (!_is_digit(s[i]))
			return false;
	}
	return true;
}

bool String::is_valid_integer() const {
	int len = length();
	if (len == 0)
		return false;
	const CharType *s = c_str();
	int from = (s[0] == '-' || s[0] == '+') ? 1 : 0;
	// A lone sign is not a number.
	if (from >= len)
		return false;
	for (int i = from; i < len; i++) {
		if (!_is_digit(s[i]))
			return false;
	}
	return true;
}

bool String::is_valid_float() const {
	int len = length();
	if (len == 0)
		return false;
	const CharType *s = c_str();
	int from = (s[0] == '-' || s[0] == '+') ? 1 : 0;
	bool exponent_found = false;
	bool period_found = false;
	bool sign_found = false;
	bool exponent_values_found = false;
	bool numbers_found = false;
	// The flags record what has been seen and so what may follow. "1.5e-3" passes; "1e5.0" fails
	// because a point is refused after the exponent, and "." fails for want of digits. Just a
	// lower-case 'e' is accepted.
	for (int i = from; i < len; i++) {
		CharType c = s[i];
		if (_is_digit(c)) {
			if (exponent_found)
				exponent_values_found = true;
			else
				numbers_found = true;
		} else if (numbers_found && !exponent_found && c == 'e') {
			exponent_found = true;
		} else if (!period_found && !exponent_found && c == '.') {
			period_found = true;
		} else if ((c == '-' || c == '+') && exponent_found && !exponent_values_found && !sign_found) {
			sign_found = true;
		} else {
			return false;
		}
	}
	return numbers_found;
}

bool String::is_valid_hex_number(bool p_with_prefix) const {
	int len = length();
	const CharType *s = c_str();
	int from = 0;
	if (len > 0 && (s[0] == '-' || s[0] == '+'))
		from++;
	if (p_with_prefix) {
		if (len - from < 3 || s[from] != '0' || s[from + 1] != 'x')
			return false;
		from += 2;
	}
	if (from >= len)
		return false;
	for (int i = from; i < len; i++) {
		CharType c = s[i];
		if (!(_is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
			return false;
	}
	return true;
}

bool String::is_valid_identifier() const {
	int len = length();
	if (len == 0)
		return false;
	const CharType *s = c_str();
	for (int i = 0; i < len; i++) {
		CharType c = s[i];
		if (i == 0 && _is_digit(c))
			return false;
		bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || _is_digit(c) || c == '_';
		if (!ok)
			return false;
	}
	return true;
}

// "#rgb", "#argb", "#rrggbb" or "#aarrggbb", the '#' being optional.
bool String::is_valid_html_color() const {
	String c = begins_with("#") ? substr(1, length() - 1) : *this;
	int len = c.length();
	if (len != 3 && len != 4 && len != 6 && len != 8)
		return false;
	// is_valid_hex_number() allows a leading sign, so "+12" would otherwise pass as a three-digit
	// colour.
	return c.is_valid_hex_number(false) && c[0] != '-' && c[0] != '+';
}

static bool _is_valid_ipv4(const String &p_ip) {
	Vector<String> ip = p_ip.split(".");
	if (ip.size() != 4)
		return false;
	for (int i = 0; i < ip.size(); i++) {
		String n = ip[i];
		// Rejects the empty piece in "1..2.3".
		if (n.empty() || n.length() > 3)
			return false;
		for (int j = 0; j < n.length(); j++) {
			if (!_is_digit(n[j]))
				return false;
		}
		if (n.to_int() > 255)
			return false;
	}
	return true;
}

// A dotted IPv4 address (four numbers 0..255) or an IPv6 address (up to
// eight groups of one to four hex digits, "::" at most once, the last two
// groups optionally written as an IPv4 address).
bool String::is_valid_ip_address() const {
	if (find(":") >= 0) {
		int last_colon = rfind(":");
		if (find(".", last_colon) >= 0) {
			// "::ffff:192.168.0.1": the IPv4 tail stands for two groups
			if (!_is_valid_ipv4(substr(last_colon + 1, length())))
				return false;
			// Swapping the tail for two plain groups turns the example into "::ffff:0:0". That
			// text has no '.' after its last ':', so the recursion goes one level deep.
			return (substr(0, last_colon + 1) + "0:0").is_valid_ip_address();
		}
		int len = length();
		if (len < 2)
			return false;
		const CharType *s = c_str();
		int groups = 0;
		bool compressed = false;
		int i = 0;
		// A leading ':' is valid only as part of "::".
		if (s[0] == ':') {
			if (s[1] != ':')
				return false;
			compressed = true;
			i = 2;
		}
		while (i < len) {
			int digits = 0;
			while (i < len && s[i] != ':') {
				CharType c = s[i];
				if (!(_is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
					return false;
				digits++;
				i++;
			}
			if (digits == 0 || digits > 4)
				return false;
			groups++;
			if (i < len) { // at a ':'
				i++;
				if (i < len && s[i] == ':') {
					if (compressed)
						return false;
					compressed = true;
					i++;
				} else if (i == len) {
					return false; // trailing single ':'
				}
			}
		}
		// "::" stands for at least one group, so no more than seven may be written beside it.
		return compressed ? groups < 8 : groups == 8;
	}
	return _is_valid_ipv4(*this);
}

// Cuts or pads the decimals without rounding: "3.14159" with 2 gives "3.14" and "3" gives "3.00".
// With 0 or less the point goes as well.
String String::pad_decimals(int p_digits) const {
	String s = *this;
	int c = s.find(".");
	if (c == -1) {
		if (p_digits <= 0)
			return s;
		s += ".";
		c = s.length() - 1;
	} else if (p_digits <= 0) {
		return s.substr(0, c);
	}
	int have = s.length() - (c + 1);
	if (have > p_digits)
		return s.substr(0, c + p_digits + 1);
	while (have < p_digits) {
		s += "0";
		have++;
	}
	return s;
}

String String::pad_zeros(int p_digits) const {
	String s = *this;
	int end = s.find(".");
	if (end == -1)
		end = s.length();
	if (end == 0)
		return s;
	int begin = 0;
	while (begin < end && !_is_digit(s[begin]))
		begin++;
	if (begin >= end)
		return s;
	// Counts integer digits only, and the zeros go in after a sign: "-5" with 3 has one digit,
	// needs two zeros and becomes "-005".
	int pad = p_digits - (end - begin);
	if (pad <= 0)
		return s;
	String zeros;
	for (int i = 0; i < pad; i++)
		zeros += "0";
	s.insert(begin, zeros);
	return s;
}
