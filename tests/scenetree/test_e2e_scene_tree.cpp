#include <gtest/gtest.h>

#include <signal.h>

#include "tests/harness/run_process.h"

static std::string fixture(const std::string &p_name) {
	return std::string(VEXEL_TEST_FIXTURES) + "/projects/" + p_name;
}

// The real binary, without a window: the scene tree is the main loop, runs
// frames (the "-v" frame-rate report shows the loop is going) and ends
// cleanly when the process is asked to stop, which it hears as the quit
// request a window close would send.
TEST(SceneTreeEndToEnd, RunsFramesAndQuitsOnTheQuitRequest) {
	struct Case {
		int signal_number;
		const char *name;
	};
	const Case cases[] = { { SIGTERM, "SIGTERM" }, { SIGINT, "SIGINT" } };
	for (const Case &k : cases) {
		ProcessOptions options;
		options.timeout_ms = 60000;
		options.signal_on_output = "FPS: ";
		options.signal_number = k.signal_number;
		ProcessResult r = run_vexel({ "-v", "-path", fixture("scene_tree") }, options);
		ASSERT_TRUE(r.started);
		EXPECT_FALSE(r.timed_out) << k.name;
		EXPECT_EQ(r.term_signal, 0) << k.name;
		EXPECT_EQ(r.exit_code, 0) << k.name << "\n" << r.err;
		EXPECT_NE(r.out.find("FPS: "), std::string::npos) << k.name;
		EXPECT_EQ(r.out.find("MainLoop type doesn't exist"), std::string::npos) << r.out;
		EXPECT_EQ(r.err, "") << k.name;
	}
}

TEST(SceneTreeEndToEnd, TheSceneTreeCanBeNamedAsTheMainLoopType) {
	std::string dir = make_temp_dir("vexel-scenetree");
	ASSERT_TRUE(write_file(dir + "/engine.cfg", "[application]\n\nname=\"Named Tree\"\nmain_loop_type=\"SceneTree\"\n"));
	ProcessOptions options;
	options.timeout_ms = 60000;
	options.signal_on_output = "FPS: ";
	ProcessResult r = run_vexel({ "-v", "-path", dir }, options);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.out.find("FPS: "), std::string::npos);
	EXPECT_EQ(r.err, "");
	remove_tree(dir);
}
