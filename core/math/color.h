#ifndef VX_COLOR_H
#define VX_COLOR_H

#include "core/math/math_funcs.h"

class String;

// RGBA colour, four 32-bit floats (normally 0..1). The default is opaque black.
struct Color {
	union {
		struct {
			float r;
			float g;
			float b;
			float a;
		};
		float components[4];
	};

	bool operator==(const Color &p_color) const { return (r == p_color.r && g == p_color.g && b == p_color.b && a == p_color.a); }
	bool operator!=(const Color &p_color) const { return (r != p_color.r || g != p_color.g || b != p_color.b || a != p_color.a); }

	// 0xAARRGGBB, each component scaled to 0..255 (rounded, clamped).
	uint32_t to_32() const;
	uint32_t to_ARGB32() const;
	float gray() const;
	float get_h() const;
	float get_s() const;
	float get_v() const;
	// Hue, saturation and value in 0..1; alpha becomes p_alpha.
	void set_hsv(float p_h, float p_s, float p_v, float p_alpha = 1.0);

	_ALWAYS_INLINE_ float &operator[](int idx) { return components[idx]; }
	_ALWAYS_INLINE_ const float &operator[](int idx) const { return components[idx]; }

	void invert();
	void contrast();
	Color inverted() const;
	Color contrasted() const;

	Color linear_interpolate(const Color &p_b, float p_t) const {
		Color res = *this;
		res.r += (p_t * (p_b.r - r));
		res.g += (p_t * (p_b.g - g));
		res.b += (p_t * (p_b.b - b));
		res.a += (p_t * (p_b.a - a));
		return res;
	}

	// p_over composited on top of this colour ("over" alpha blending).
	Color blend(const Color &p_over) const;

	Color to_linear() const;

	// 0xRRGGBBAA.
	static Color hex(uint32_t p_hex);
	// "rrggbb" (opaque) or "aarrggbb", with or without a leading "#";
	// anything else reports the failure and gives Color().
	static Color html(const String &p_color);
	static bool html_is_valid(const String &p_color);
	// "aarrggbb" with alpha, "rrggbb" without (lower-case, no "#").
	String to_html(bool p_alpha = true) const;

	operator String() const;

	_ALWAYS_INLINE_ Color(float p_r, float p_g, float p_b, float p_a = 1.0) : r(p_r), g(p_g), b(p_b), a(p_a) {}
	_ALWAYS_INLINE_ Color() : r(0), g(0), b(0), a(1.0) {}
};

#endif
