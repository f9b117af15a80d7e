/*
 * Steps one shared 32-bit random state and offers scalar helpers for rounding, easing and table
 * sizes. Each draw goes through rand_from_seed(), which works on the caller's copy; rand()
 * publishes the stepped copy atomically, and randf() and random() scale its output. The scalar
 * helpers keep no state.
 */
#include "core/math/math_funcs.h"

#include "core/os/os.h"

uint32_t Math::default_seed = 1;

uint32_t Math::rand_from_seed(uint32_t *p_seed) {
	uint32_t s = *p_seed;
	// Xorshift maps 0 to 0, so a zero state would repeat forever without this branch.
	if (s == 0) {
		*p_seed = 0x800BA01F;
		return 0x800BA01F & 0x7FFFFFFF;
	}
	s ^= s << 13;
	s ^= s >> 17;
	s ^= s << 5;
	*p_seed = s;
	return s & 0x7FFFFFFF;
}

void Math::seed(uint32_t p_seed) {
	__atomic_store_n(&default_seed, p_seed, __ATOMIC_RELAXED);
}

uint32_t Math::get_seed() {
	return __atomic_load_n(&default_seed, __ATOMIC_RELAXED);
}

uint32_t Math::rand() {
	// one step on the shared state, atomically so threads never lose a step
	uint32_t old_s = __atomic_load_n(&default_seed, __ATOMIC_RELAXED);
	uint32_t new_s, out;
	do {
		// A failed exchange reloads old_s, so each retry recomputes the step from the newest
		// state.
		new_s = old_s;
		out = rand_from_seed(&new_s);
	} while (!__atomic_compare_exchange_n(&default_seed, &old_s, new_s, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
	return out;
}

double Math::randf() {
	return (double)rand() / (double)RANDOM_MAX;
}

double Math::random(double p_from, double p_to) {
	return p_from + (p_to - p_from) * randf();
}

void Math::randomize() {
	uint32_t s = get_seed();
	uint32_t out = rand_from_seed(&s); // the stepped state is not kept
	OS *os = OS::get_singleton();
	uint64_t v = out;
	if (os) {
		OS::Time t = os->get_time();
		// The added ones keep midnight, or a zero minute or second, from making the product 0.
		v = (uint64_t)(t.hour + 1) * (uint64_t)(t.min + 1) * (uint64_t)(t.sec + 1) * os->get_ticks_usec() * (uint64_t)out;
	}
	seed((uint32_t)v);
}

double Math::fposmod(double p_x, double p_y) {
	if (p_x >= 0)
		return ::fmod(p_x, p_y);
	return p_y - ::fmod(-p_x, p_y);
}

double Math::round(double p_val) {
	if (p_val >= 0)
		return ::floor(p_val + 0.5);
	return -::floor(0.5 - p_val);
}

double Math::stepify(double p_value, double p_step) {
	if (p_step != 0)
		p_value = ::floor(p_value / p_step + 0.5) * p_step;
	return p_value;
}

double Math::ease(double p_x, double p_c) {
	if (p_x < 0)
		p_x = 0;
	else if (p_x > 1.0)
		p_x = 1.0;
	// With p_x = 0.5, p_c = 2 gives 0.25 (slow start) and p_c = 0.5 gives 0.75 (fast start).
	if (p_c > 0) {
		if (p_c < 1.0)
			return 1.0 - ::pow(1.0 - p_x, 1.0 / p_c);
		return ::pow(p_x, p_c);
	} else if (p_c < 0) {
		// inout ease
		if (p_x < 0.5)
			return ::pow(p_x * 2.0, -p_c) * 0.5;
		return (1.0 - ::pow(1.0 - (p_x - 0.5) * 2.0, -p_c)) * 0.5 + 0.5;
	}
	return 0; // no ease (raw)
}

int Math::step_decimals(double p_step) {
	// Each limit sits just under a power of ten to absorb float rounding: 0.01 gives 2, and 0
	// gives 9.
	static const float thresholds[9] = { 0.9999f, 0.09999f, 0.009999f, 0.0009999f, 0.00009999f, 0.000009999f, 0.0000009999f, 0.00000009999f, 0.000000009999f };
	float s = ::fabsf((float)p_step);
	for (int i = 0; i < 9; i++) {
		if (s >= thresholds[i])
			return i;
	}
	return 9;
}

double Math::dectime(double p_value, double p_amount, double p_step) {
	float sgn = p_value < 0 ? -1.0f : 1.0f;
	float val = ::fabsf((float)p_value);
	// Works on the magnitude, so both signs move towards 0 and stop there: -5 with 2 * 0.5 gives
	// -4.
	val -= (float)p_amount * (float)p_step;
	if (val < 0.0f)
		val = 0.0f;
	return val * sgn;
}

uint32_t Math::larger_prime(uint32_t p_val) {
	static const uint32_t primes[] = {
		5, 13, 23, 47, 97, 193, 389, 769, 1543, 3079, 6151, 12289, 24593, 49157, 98317, 196613, 393241, 786433, 1572869,
		3145739, 6291469, 12582917, 25165843, 50331653, 100663319, 201326611, 402653189, 805306457, 1610612741, 0
	};
	int idx = 0;
	while (true) {
		// The 0 ends the table: a p_val of 1610612741 or more fails here and returns 0.
		ERR_FAIL_COND_V(primes[idx] == 0, 0);
		if (primes[idx] > p_val)
			return primes[idx];
		idx++;
	}
	return 0;
}
