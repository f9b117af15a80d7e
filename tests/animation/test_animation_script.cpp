// The fixture project "animation_script" run by the real binary without a
// window: method keys of an autoplayed animation call functions of Main's
// VXScript, with their arguments, in fixed steps of 0.1 s.
#include <gtest/gtest.h>

#include "tests/harness/run_process.h"

// Step n advances the animation from 0.1 (n - 1) to 0.1 n and calls the keys
// in [from, to) (a key at the very end included) deferred, after the step;
// Main's _fixed_process counted the step first (Main comes before Player).
//   step 1: [0, 0.1)   the key at 0.05: say("one", 1)
//   step 3: [0.2, 0.3) the key at 0.25: say("two", Vector2(2, 3))
//   step 4: [0.3, 0.4] the key at 0.3 is queued; the end is reached, so
//           "finished" is emitted at once and Main prints its count of
//           calls before the queued count_up runs.
static const char *expected_output = "say one 1 at step 1\n"
									 "say two (2, 3) at step 3\n"
									 "finished after 2 calls\n"
									 "count_up: 3 calls\n";

TEST(AnimationScriptFixture, MethodKeysCallScriptFunctionsWithTheirArguments) {
	std::string home = make_temp_dir("vexel-animscript");
	ProcessOptions options;
	options.timeout_ms = 60000;
	options.env_set.push_back("XDG_DATA_HOME=" + home);
	ProcessResult r = run_vexel({ "-nowindow", "-ad", "Dummy", "-path", std::string(VEXEL_TEST_FIXTURES) + "/projects/animation_script" }, options);
	remove_tree(home);
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, expected_output) << r.err;
}
