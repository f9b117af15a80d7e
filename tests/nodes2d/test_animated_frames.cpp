#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <sstream>
#include <string>

#include "tests/harness/run_process.h"

// tests/fixtures/projects/animated_frames run by the real binary without a
// window: each idle frame its script prints the idle time so far (the sum
// of the deltas the sprites saw, as they come before it in the tree) and
// the frame of three AnimatedSprites. Whatever the frames' lengths, the
// frame shown after t seconds is fixed by the animation's speed:
//   Walk  4 frames, 10 per second, looping:       floor(10 t) mod 4
//   Slow  the same at speed scale 0.5:            floor(5 t) mod 4
//   Once  3 frames, 20 per second, not looping:   min(floor(20 t), 2)

namespace {

// Whether p_frame is what p_rate frames per second show after p_t seconds;
// at a frame's boundary (within the printed precision) either side counts.
bool frame_matches(double p_t, double p_rate, int p_count, bool p_loop, int p_frame) {
	double f = p_t * p_rate;
	for (double probe : { f - 1e-3, f + 1e-3 }) {
		long n = (long)floor(probe);
		if (n < 0)
			n = 0;
		long expected = p_loop ? n % p_count : (n < p_count - 1 ? n : p_count - 1);
		if (expected == p_frame)
			return true;
	}
	return false;
}

} // namespace

TEST(AnimatedSpriteRun, FramesFollowTheAnimationSpeedFrameByFrame) {
	std::string home = make_temp_dir("vexel-animframes");
	ProcessOptions options;
	options.timeout_ms = 60000;
	options.env_set.push_back("XDG_DATA_HOME=" + home);
	ProcessResult r = run_vexel({ "-nowindow", "-ad", "Dummy", "-path", std::string(VEXEL_TEST_FIXTURES) + "/projects/animated_frames" }, options);
	remove_tree(home);
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;

	std::istringstream lines(r.out);
	std::string line;
	int count = 0;
	double last_t = 0;
	bool walk_wrapped = false;
	int last_walk = 0;
	while (std::getline(lines, line)) {
		double t;
		int walk, slow, once;
		ASSERT_EQ(sscanf(line.c_str(), "%lf %d %d %d", &t, &walk, &slow, &once), 4) << line;
		EXPECT_GT(t, last_t) << line;
		EXPECT_TRUE(frame_matches(t, 10, 4, true, walk)) << line;
		EXPECT_TRUE(frame_matches(t, 5, 4, true, slow)) << line;
		EXPECT_TRUE(frame_matches(t, 20, 3, false, once)) << line;
		if (walk < last_walk)
			walk_wrapped = true;
		last_walk = walk;
		last_t = t;
		count++;
	}
	EXPECT_GE(count, 8) << r.out;
	EXPECT_GT(last_t, 1.0) << r.out; // Walk looped twice, Once ended
	EXPECT_TRUE(walk_wrapped) << r.out;
}
