/*
 * Converts colours between float components and packed integers, HSV, hex strings and linear
 * light, and does the blending arithmetic. Output to 8 bits goes through _to_byte, which clamps,
 * so out-of-range floats can't spill into a neighbouring channel. String parsing goes through
 * _hex_digit and _parse_col, which pass -1 upwards for bad input. Alpha takes part in blending and
 * packing, but inversion, contrast and the linear conversion leave it alone.
 */
#include "core/math/color.h"

#include "core/ustring.h"

static uint32_t _to_byte(float p_v) {
	float v = p_v * 255.0f;
	// The test is negated because comparisons with NaN are false; a plain v <= 0 would let NaN
	// reach the integer cast, which is undefined.
	if (!(v > 0.0f)) // also NaN
		return 0;
	if (v >= 255.0f)
		return 255;
	// Adding a half before truncating rounds to nearest: 0.5 gives 127.5, then 128. Here v is
	// below 255, so the result can't reach 256.
	return (uint32_t)(v + 0.5f);
}

// Builds the value from the top byte down, shifting before each new channel. Opaque red gives
// 0xFFFF0000.
uint32_t Color::to_ARGB32() const {
	uint32_t c = _to_byte(a);
	c <<= 8;
	c |= _to_byte(r);
	c <<= 8;
	c |= _to_byte(g);
	c <<= 8;
	c |= _to_byte(b);
	return c;
}

uint32_t Color::to_32() const {
	return to_ARGB32();
}

// A plain mean of the channels, with no weighting for perceived brightness.
float Color::gray() const {
	return (r + g + b) / 3.0f;
}

float Color::get_h() const {
	float min = MIN(r, g);
	min = MIN(min, b);
	float max = MAX(r, g);
	max = MAX(max, b);

	float delta = max - min;
	// Greys have no hue; returning 0 also avoids dividing by zero below.
	if (delta == 0)
		return 0;

	float h;
	if (r == max)
		h = (g - b) / delta; // between yellow and magenta
	else if (g == max)
		h = 2 + (b - r) / delta; // between cyan and yellow
	else
		h = 4 + (r - g) / delta; // between magenta and cyan

	// h counts sixths of the colour circle. Pure blue gives 4 / 6 = 0.667, while (1, 0, 0.5) gives
	// -0.5 / 6 = -0.083 and wraps to 0.917.
	h /= 6.0f;
	if (h < 0)
		h += 1.0f;
	return h;
}

float Color::get_s() const {
	float min = MIN(r, g);
	min = MIN(min, b);
	float max = MAX(r, g);
	max = MAX(max, b);
	float delta = max - min;
	// Black has a maximum of 0 and is given saturation 0 instead of a division by zero.
	return (max != 0) ? (delta / max) : 0;
}

float Color::get_v() const {
	float max = MAX(r, g);
	max = MAX(max, b);
	return max;
}

void Color::set_hsv(float p_h, float p_s, float p_v, float p_alpha) {
	a = p_alpha;
	if (p_s == 0) {
		// achromatic (grey)
		r = g = b = p_v;
		return;
	}

	// The hue wraps, so -0.25 is the same as 0.75. A hue of 0.5 with full saturation and value
	// lands in sector 3 with f = 0, giving (0, 1, 1).
	p_h = (float)Math::fposmod(p_h, 1.0) * 6.0f; // sector 0 to 5
	int i = (int)Math::floor(p_h);
	// A hue just under a whole turn can round up to 1.0 in the float cast and give 6; sector 5
	// with f = 1 then yields the same colour as hue 0.
	if (i > 5)
		i = 5;
	float f = p_h - i;
	// p is the lowest channel, q falls from p_v to p across the sector and t rises from p to p_v.
	// The switch only decides which channel gets which.
	float p = p_v * (1 - p_s);
	float q = p_v * (1 - p_s * f);
	float t = p_v * (1 - p_s * (1 - f));

	switch (i) {
		case 0:
			r = p_v;
			g = t;
			b = p;
			break;
		case 1:
			r = q;
			g = p_v;
			b = p;
			break;
		case 2:
			r = p;
			g = p_v;
			b = t;
			break;
		case 3:
			r = p;
			g = q;
			b = p_v;
			break;
		case 4:
			r = t;
			g = p;
			b = p_v;
			break;
		default: // case 5:
			r = p_v;
			g = p;
			b = q;
			break;
	}
}

void Color::invert() {
	r = 1.0f - r;
	g = 1.0f - g;
	b = 1.0f - b;
}

void Color::contrast() {
	// Moves each channel half the range away with wrap-around: 0.2 becomes 0.7 and 0.8 becomes
	// 0.3.
	r = (float)Math::fmod(r + 0.5, 1.0);
	g = (float)Math::fmod(g + 0.5, 1.0);
	b = (float)Math::fmod(b + 0.5, 1.0);
}

Color Color::inverted() const {
	Color c = *this;
	c.invert();
	return c;
}

Color Color::contrasted() const {
	Color c = *this;
	c.contrast();
	return c;
}

Color Color::blend(const Color &p_over) const {
	Color res;
	// sa is the share of this colour that shows through p_over. Half-transparent blue over opaque
	// red gives alpha 1 and (0.5, 0, 0.5).
	float sa = 1.0f - p_over.a;
	res.a = a * sa + p_over.a;
	// With nothing visible in either colour, the divisions below would be 0 / 0.
	if (res.a == 0) {
		return Color(0, 0, 0, 0);
	}
	// Components are not premultiplied, so each is weighted by its alpha and the sum is divided by
	// the resulting alpha.
	res.r = (r * a * sa + p_over.r * p_over.a) / res.a;
	res.g = (g * a * sa + p_over.g * p_over.a) / res.a;
	res.b = (b * a * sa + p_over.b * p_over.a) / res.a;
	return res;
}

Color Color::to_linear() const {
	// The sRGB decoding curve: a straight line near black and a power curve above it. A channel of
	// 0.5 becomes about 0.214.
	return Color(
			r < 0.04045f ? r * (1.0f / 12.92f) : (float)Math::pow((r + 0.055) * (1.0 / (1 + 0.055)), 2.4),
			g < 0.04045f ? g * (1.0f / 12.92f) : (float)Math::pow((g + 0.055) * (1.0 / (1 + 0.055)), 2.4),
			b < 0.04045f ? b * (1.0f / 12.92f) : (float)Math::pow((b + 0.055) * (1.0 / (1 + 0.055)), 2.4),
			a);
}

// Takes bytes off the low end, alpha first. The layout differs from to_32, which keeps alpha in
// the top byte, so the two don't round-trip.
Color Color::hex(uint32_t p_hex) {
	float a = (p_hex & 0xFF) / 255.0f;
	p_hex >>= 8;
	float b = (p_hex & 0xFF) / 255.0f;
	p_hex >>= 8;
	float g = (p_hex & 0xFF) / 255.0f;
	p_hex >>= 8;
	float r = (p_hex & 0xFF) / 255.0f;
	return Color(r, g, b, a);
}

static int _hex_digit(CharType c) {
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// The byte written by the two digits at p_ofs, -1 when they are not hexadecimal.
static int _parse_col(const String &p_str, int p_ofs) {
	// Reads two characters, so p_ofs + 1 must lie inside the string; html checks the length before
	// it calls.
	int hi = _hex_digit(p_str[p_ofs]);
	int lo = _hex_digit(p_str[p_ofs + 1]);
	if (hi < 0 || lo < 0)
		return -1;
	// "7f" gives 7 * 16 + 15 = 127.
	return hi * 16 + lo;
}

Color Color::html(const String &p_color) {
	String color = p_color;
	if (color.length() > 0 && color[0] == '#')
		color = color.substr(1, color.length() - 1);

	bool alpha = false;
	if (color.length() == 8) {
		alpha = true;
	} else if (color.length() == 6) {
		alpha = false;
	} else {
		ERR_FAIL_V(Color());
	}

	int a = 255;
	if (alpha) {
		a = _parse_col(color, 0);
		if (a < 0) {
				ERR_FAIL_V(Color());
		}
	}

	// The eight-digit form starts with alpha, so red begins two characters later. "#80ff0000"
	// gives a = 128 and r = 255.
	int from = alpha ? 2 : 0;

	int r = _parse_col(color, from + 0);
	int g = _parse_col(color, from + 2);
	int b = _parse_col(color, from + 4);
	if (r < 0 || g < 0 || b < 0) {
		ERR_FAIL_V(Color());
	}

	return Color(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

// Accepts the same strings as html but reports no error, so it can test user input first. A lone
// "#" fails on the length check after the strip.
bool Color::html_is_valid(const String &p_color) {
	String color = p_color;
	if (color.length() == 0)
		return false;
	if (color[0] == '#')
		color = color.substr(1, color.length() - 1);
	if (color.length() != 6 && color.length() != 8)
		return false;
	for (int i = 0; i < color.length(); i++) {
		if (_hex_digit(color[i]) < 0)
			return false;
	}
	return true;
}

static String _to_hex(float p_val) {
	int v = (int)_to_byte(p_val);
	static const char digits[] = "0123456789abcdef";
	String ret;
	// v is within 0..255, so both halves index the 16 digits, and small values keep their leading
	// zero.
	ret += (CharType)digits[v >> 4];
	ret += (CharType)digits[v & 0xF];
	return ret;
}

// The digit order matches html, which can read the result back, with channels rounded to steps of
// 1/255.
String Color::to_html(bool p_alpha) const {
	String txt;
	if (p_alpha)
		txt += _to_hex(a);
	txt += _to_hex(r);
	txt += _to_hex(g);
	txt += _to_hex(b);
	return txt;
}

Color::operator String() const {
	return String::num(r) + "," + String::num(g) + "," + String::num(b) + "," + String::num(a);
}
