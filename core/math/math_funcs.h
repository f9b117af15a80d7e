#ifndef VX_MATH_FUNCS_H
#define VX_MATH_FUNCS_H

#include <math.h>

#include "core/error_macros.h"
#include "core/math/math_defs.h"
#include "core/typedefs.h"

// Scalar helpers and the engine's random generator. The generator has one
// process-wide 32-bit state (xorshift 13/17/5) shared by every user; the OS
// constructor seeds it with 1234567.
class Math {
	static uint32_t default_seed;

public:
	Math() {} // useless to instance

	enum {
		RANDOM_MAX = 2147483647L
	};

	static _ALWAYS_INLINE_ double sin(double p_x) { return ::sin(p_x); }
	static _ALWAYS_INLINE_ double cos(double p_x) { return ::cos(p_x); }
	static _ALWAYS_INLINE_ double tan(double p_x) { return ::tan(p_x); }
	static _ALWAYS_INLINE_ double sinh(double p_x) { return ::sinh(p_x); }
	static _ALWAYS_INLINE_ double cosh(double p_x) { return ::cosh(p_x); }
	static _ALWAYS_INLINE_ double tanh(double p_x) { return ::tanh(p_x); }
	static _ALWAYS_INLINE_ double asin(double p_x) { return ::asin(p_x); }
	static _ALWAYS_INLINE_ double acos(double p_x) { return ::acos(p_x); }
	static _ALWAYS_INLINE_ double atan(double p_x) { return ::atan(p_x); }
	static _ALWAYS_INLINE_ double atan2(double p_y, double p_x) { return ::atan2(p_y, p_x); }
	static _ALWAYS_INLINE_ double sqrt(double p_x) { return ::sqrt(p_x); }
	static _ALWAYS_INLINE_ double fmod(double p_x, double p_y) { return ::fmod(p_x, p_y); }
	static _ALWAYS_INLINE_ double floor(double p_x) { return ::floor(p_x); }
	static _ALWAYS_INLINE_ double ceil(double p_x) { return ::ceil(p_x); }
	static _ALWAYS_INLINE_ double pow(double p_x, double p_y) { return ::pow(p_x, p_y); }
	static _ALWAYS_INLINE_ double log(double p_x) { return ::log(p_x); }
	static _ALWAYS_INLINE_ double exp(double p_x) { return ::exp(p_x); }
	static _ALWAYS_INLINE_ bool is_nan(double p_x) { return isnan(p_x); }
	static _ALWAYS_INLINE_ bool is_inf(double p_x) { return isinf(p_x); }
	static _ALWAYS_INLINE_ double abs(double p_x) { return ::fabs(p_x); }
	static _ALWAYS_INLINE_ float absf(float p_x) { return ::fabsf(p_x); }
	static _ALWAYS_INLINE_ int abs(int p_x) { return p_x < 0 ? -p_x : p_x; }
	static _ALWAYS_INLINE_ long abs(long p_x) { return p_x < 0 ? -p_x : p_x; }
	static _ALWAYS_INLINE_ long long abs(long long p_x) { return p_x < 0 ? -p_x : p_x; }
	static _ALWAYS_INLINE_ double sign(double p_x) { return p_x < 0 ? -1.0 : (p_x > 0 ? 1.0 : 0.0); }

	// a >= 0 gives fmod(a, b); a < 0 gives b - fmod(-a, b) (so a negative
	// exact multiple of b gives b, not 0).
	static double fposmod(double p_x, double p_y);
	// Halves away from zero.
	static double round(double p_val);
	// A step of 0 returns the value; otherwise floor(value / step + 0.5) * step.
	static double stepify(double p_value, double p_step);
	static double ease(double p_x, double p_c);
	static int step_decimals(double p_step);
	static double dectime(double p_value, double p_amount, double p_step);

	static _ALWAYS_INLINE_ double deg2rad(double p_y) { return p_y * Math_PI / 180.0; }
	static _ALWAYS_INLINE_ double rad2deg(double p_y) { return p_y * 180.0 / Math_PI; }
	static _ALWAYS_INLINE_ float lerp(float p_from, float p_to, float p_weight) { return p_from + (p_to - p_from) * p_weight; }
	static _ALWAYS_INLINE_ double linear2db(double p_linear) { return ::log(p_linear) * 8.6858896380650365530225783783321; }
	static _ALWAYS_INLINE_ double db2linear(double p_db) { return ::exp(p_db * 0.11512925464970228420089957273422); }
	static _ALWAYS_INLINE_ real_t clamp(real_t p_v, real_t p_min, real_t p_max) { return p_v < p_min ? p_min : (p_v > p_max ? p_max : p_v); }

	static _ALWAYS_INLINE_ int fast_ftoi(float a) { return (int)::lrintf(a); }
	static uint32_t larger_prime(uint32_t p_val);

	// Random numbers. One step on state s: 0 becomes 0x800BA01F (output
	// 761887); otherwise xorshift 13, 17, 5 and the output is s & 0x7FFFFFFF.
	static uint32_t rand_from_seed(uint32_t *p_seed);
	static void seed(uint32_t p_seed);
	static uint32_t get_seed();
	static uint32_t rand(); // 0 .. 2147483647
	static double randf(); // 0 .. 1
	static double random(double p_from, double p_to);
	// Reseeds from the local time of day and the microsecond clock.
	static void randomize();
};

#endif
