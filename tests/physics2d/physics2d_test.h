#ifndef VX_PHYSICS2D_TEST_H
#define VX_PHYSICS2D_TEST_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/math_2d.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/harness/error_capture.h"

// The server of the test program (made by the environment).
Physics2DServerSW *ps();

std::string to_std(const String &p_str);

// A small deterministic generator (xorshift), so every run sees the same cases.
struct TestRng {
	uint64_t s;
	explicit TestRng(uint64_t p_seed) : s(p_seed * 0x9E3779B97F4A7C15ULL + 1) {}
	uint64_t next() {
		s ^= s << 13;
		s ^= s >> 7;
		s ^= s << 17;
		return s;
	}
	double unit() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
	double range(double p_a, double p_b) { return p_a + (p_b - p_a) * unit(); }
	int irange(int p_a, int p_b) { return p_a + (int)(next() % (uint64_t)(p_b - p_a + 1)); }
};

// A shape made on the server with its data; freed with the helper.
RID make_shape(Physics2DServer::ShapeType p_type, const Variant &p_data);

// A regular polygon's points.
Vector2Array regular_polygon(int p_sides, real_t p_radius, real_t p_phase = 0);

// Frees the handles it is given when it goes.
struct RidGuard {
	std::vector<RID> rids;
	RID add(const RID &p_rid) {
		rids.push_back(p_rid);
		return p_rid;
	}
	~RidGuard() {
		for (auto it = rids.rbegin(); it != rids.rend(); ++it)
			ps()->free(*it);
	}
};

#endif
