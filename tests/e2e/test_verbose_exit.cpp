#include <gtest/gtest.h>

#include <string>

#include "tests/harness/run_process.h"

// A clean run in verbose mode ends without reporting any leaked name: the
// engine's own static names (class names, the names the object model, the
// nodes and the tree keep for their lookups) are released by the shutdown,
// not taken for leaks.
TEST(VerboseExit, ACleanRunReportsNoOrphanNames) {
	const char *projects[] = { "binary_scenes", "scene_tree" };
	for (const char *p : projects) {
		SCOPED_TRACE(p);
		ProcessOptions options;
		options.timeout_ms = 60000;
		options.signal_on_output = "FPS: ";
		ProcessResult r = run_vexel({ "-v", "-nowindow", "-path", std::string(VEXEL_TEST_FIXTURES) + "/projects/" + p }, options);
		ASSERT_TRUE(r.started);
		EXPECT_EQ(r.exit_code, 0) << r.err;
		EXPECT_NE(r.out.find("FPS: "), std::string::npos) << "ran frames in verbose mode";
		EXPECT_EQ(r.out.find("Orphan StringName"), std::string::npos) << r.out;
		EXPECT_NE(r.out.find("StringName: 0 unclaimed string names at exit."), std::string::npos) << r.out;
	}
}
