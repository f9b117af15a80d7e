/*
 * Basics shared across the engine's C++ code: version strings, short type names, small macros,
 * power-of-two arithmetic and one-step hashes that callers chain by passing the previous result as
 * p_prev. Macros guarded by ifndef give way to a definition made earlier.
 */
#ifndef VX_TYPEDEFS_H
#define VX_TYPEDEFS_H

#include <stddef.h>
#include <stdint.h>

#include "core/error_list.h"

#ifndef _ALWAYS_INLINE_
#define _ALWAYS_INLINE_ inline __attribute__((always_inline))
#endif
#ifndef _FORCE_INLINE_
#define _FORCE_INLINE_ _ALWAYS_INLINE_
#endif

#define VERSION_MAJOR 2
#define VERSION_MINOR 2
#define VERSION_PATCH ""
#define VERSION_STATUS "alpha"
#define VERSION_REVISION "custom_build"
#define VERSION_NAME "Vexel Engine"
#define VERSION_MKSTRING "2.2.alpha.custom_build"
#define VERSION_FULL_NAME VERSION_NAME " v" VERSION_MKSTRING

typedef float real_t;
typedef unsigned int uint;
typedef unsigned char uchar;

#ifndef ABS
#define ABS(m_v) (((m_v) < 0) ? (-(m_v)) : (m_v))
#endif
#ifndef SGN
#define SGN(m_v) (((m_v) < 0) ? (-1.0) : (+1.0))
#endif
#ifndef MIN
// The chosen argument is evaluated twice, so pass no expression with side effects. The same goes
// for MAX.
#define MIN(m_a, m_b) (((m_a) < (m_b)) ? (m_a) : (m_b))
#endif
#ifndef MAX
#define MAX(m_a, m_b) (((m_a) > (m_b)) ? (m_a) : (m_b))
#endif
#ifndef CLAMP
#define CLAMP(m_a, m_min, m_max) (((m_a) < (m_min)) ? (m_min) : (((m_a) > (m_max)) ? m_max : m_a))
#endif

#define SWAP(m_x, m_y) __swap_tmpl(m_x, m_y)
template <class T>
inline void __swap_tmpl(T &x, T &y) {
	T aux = x;
	x = y;
	y = aux;
}

#define _STR(m_x) #m_x
// The extra level expands m_x before it becomes text; _STR alone would quote the macro's own name.
#define _MKSTR(m_x) _STR(m_x)

// Copies the top bit of x - 1 into all lower bits, then adds one: 5 becomes 4, 7, 8. The first
// decrement keeps exact powers, so 8 stays 8. Zero wraps round and returns 0.
static inline unsigned int nearest_power_of_2(unsigned int x) {
	--x;
	x |= x >> 1;
	x |= x >> 2;
	x |= x >> 4;
	x |= x >> 8;
	x |= x >> 16;
	return ++x;
}

static inline int get_shift_from_power_of_2(unsigned int p_pixel) {
	for (unsigned int i = 0; i < 32; i++) {
		if (p_pixel == (unsigned int)(1u << i))
			return i;
	}
	return -1;
}

static inline uint32_t nearest_shift(uint32_t p_number) {
	for (int i = 30; i >= 0; i--) {
		if (p_number & (1u << i))
			return i + 1;
	}
	return 0;
}

// djb2-style hash step over 32-bit values, used by containers and Variant.
static inline uint32_t hash_djb2_one_32(uint32_t p_in, uint32_t p_prev = 5381) {
	return ((p_prev << 5) + p_prev) + p_in;
}

static inline uint32_t hash_djb2_one_float(float p_in, uint32_t p_prev = 5381) {
	union {
		float f;
		uint32_t i;
	} u;
	// normalise -0.0 to 0.0 so equal values hash equally
	u.f = (p_in == 0.0f) ? 0.0f : p_in;
	return ((p_prev << 5) + p_prev) + u.i;
}

static inline uint32_t hash_djb2_one_64(uint64_t p_in, uint32_t p_prev = 5381) {
	return ((p_prev << 5) + p_prev) + (uint32_t)p_in;
}

#define VX_UNUSED(m_x) (void)(m_x)

#endif
