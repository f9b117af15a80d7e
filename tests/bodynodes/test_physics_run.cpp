#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <map>
#include <sstream>
#include <string>

#include "tests/harness/run_process.h"

// The physics_scene fixture run by the real binary without a window: its
// main scene (probe.tscn) prints, after 60 and after 120 fixed steps, where
// the free faller, the lifted floater, the pinned swing and a kinematic
// walker (move_and_slide up a slope rising 1 in 2) are, then quits.

namespace {

struct Positions {
	std::map<std::string, std::pair<double, double>> at;
};

ProcessResult run_scene() {
	std::string home = make_temp_dir("vexel-physrun");
	ProcessOptions options;
	options.timeout_ms = 60000;
	options.env_set.push_back("XDG_DATA_HOME=" + home);
	ProcessResult r = run_vexel({ "-nowindow", "-ad", "Dummy", "-path", std::string(VEXEL_TEST_FIXTURES) + "/projects/physics_scene" }, options);
	remove_tree(home);
	return r;
}

// "after N steps" blocks of "name x y" lines, by step count.
std::map<int, Positions> parse(const std::string &p_out) {
	std::map<int, Positions> out;
	std::istringstream lines(p_out);
	std::string line;
	int steps = -1;
	while (std::getline(lines, line)) {
		int n;
		char name[32];
		double x, y;
		if (sscanf(line.c_str(), "after %d steps", &n) == 1)
			steps = n;
		else if (steps >= 0 && sscanf(line.c_str(), "%31s %lf %lf", name, &x, &y) == 3)
			out[steps].at[name] = { x, y };
	}
	return out;
}

} // namespace

TEST(PhysicsSceneRun, PositionsAfterFixedStepsFollowTheClosedFormAndRepeatExactly) {
	ProcessResult a = run_scene();
	ASSERT_TRUE(a.started);
	EXPECT_FALSE(a.timed_out);
	EXPECT_EQ(a.exit_code, 0) << a.err;
	EXPECT_EQ(a.err, "");
	std::map<int, Positions> runs = parse(a.out);
	ASSERT_EQ(runs.size(), 2u) << a.out;
	const double dt = 1.0 / 60.0;
	for (int n : { 60, 120 }) {
		ASSERT_EQ(runs.count(n), 1u) << a.out;
		Positions &p = runs[n];
		ASSERT_EQ(p.at.size(), 4u) << a.out;
		// Velocity first, then position: y_n = g dt^2 n (n + 1) / 2.
		EXPECT_NEAR(p.at["faller"].second, 98.0 * dt * dt * n * (n + 1) / 2.0, 0.01) << n;
		EXPECT_NEAR(p.at["faller"].first, -100, 1e-4);
		// The lift's gravity points up.
		EXPECT_LT(p.at["floater"].second, 200) << n;
		EXPECT_NEAR(p.at["floater"].first, 100, 1e-3);
		// The walker went right and up, its box (5 by 5 each way) resting
		// on the slope's surface y = 400 - (x - 600) / 2 at its lower
		// right corner.
		double wx = p.at["walker"].first, wy = p.at["walker"].second;
		EXPECT_GT(wx, 620 + 0.8 * 60 * n * dt) << n;
		EXPECT_LT(wy, 370) << n;
		EXPECT_NEAR(wy + 5, 400 - (wx + 5 - 600) / 2, 0.5) << n;
	}
	EXPECT_GT(runs[120].at["walker"].first, runs[60].at["walker"].first);
	EXPECT_LT(runs[120].at["walker"].second, runs[60].at["walker"].second);

	// The same to the last digit printed on a second run.
	ProcessResult b = run_scene();
	ASSERT_TRUE(b.started);
	EXPECT_EQ(b.exit_code, 0) << b.err;
	EXPECT_EQ(b.out, a.out);
}
