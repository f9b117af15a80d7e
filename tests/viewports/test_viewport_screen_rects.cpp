#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "tests/harness/run_process.h"
#include "tests/harness/x_environment.h"
#include "tests/harness/x_tools.h"

// Viewports that show on parts of the window, run by the real binary on a
// private X server (tests/fixtures/viewports/screen_rects): a viewport in
// a rectangle of the screen and a render target copied to a screen
// rectangle must land on top of the root's picture, in every thread model
// and every update mode of the target. The references come from
// viewports_reference.py, computed from the scene's geometry.

static ::testing::Environment *const viewports_x_env = ::testing::AddGlobalTestEnvironment(new PrivateXEnvironment);

static std::string python() {
	return "/usr/bin/python3";
}

static std::string reference_tool() {
	return std::string(VEXEL_TEST_SOURCE_DIR) + "/viewports/viewports_reference.py";
}

// The screenshot comparison the 2D node pictures use (edges may fall a
// pixel either way).
static std::string compare_tool() {
	return std::string(VEXEL_TEST_SOURCE_DIR) + "/nodes2d/nodes2d_reference.py";
}

struct ScreenRectsCase {
	int thread_model;
	int target_mode; // Viewport.RENDER_TARGET_UPDATE_*
	const char *what;
};

static void PrintTo(const ScreenRectsCase &p_case, std::ostream *r_os) {
	*r_os << p_case.what;
}

class ViewportScreenRects : public ::testing::TestWithParam<ScreenRectsCase> {};

TEST_P(ViewportScreenRects, ShowOnTopOfTheRootsPicture) {
	if (!private_x_running())
		GTEST_SKIP() << "Xvfb is not installed: the pixel tests need it";
	ASSERT_EQ(run_process(python(), { "-c", "import numpy, PIL" }).exit_code, 0) << "python3-numpy and python3-pil are needed";
	const ScreenRectsCase &c = GetParam();
	std::string dir = make_temp_dir("vexel-viewports");
	ASSERT_FALSE(dir.empty());
	std::string project = dir + "/project";
	ASSERT_EQ(system(("cp -r '" + std::string(VEXEL_TEST_FIXTURES) + "/viewports/screen_rects' '" + project + "'").c_str()), 0);
	// The render section is the file's last.
	FILE *f = fopen((project + "/engine.cfg").c_str(), "a");
	ASSERT_NE(f, nullptr);
	fprintf(f, "thread_model=%d\n\n[test]\n\ntarget_mode=%d\n", c.thread_model, c.target_mode);
	fclose(f);

	BackgroundProcess game;
	game.output_path = dir + "/output.txt";
	setenv("XDG_DATA_HOME", dir.c_str(), 1);
	bool started = game.start(VEXEL_BINARY, { "-ad", "Dummy", "-path", project }, dir);
	unsetenv("XDG_DATA_HOME");
	ASSERT_TRUE(started);
	unsigned long window = 0;
	for (int i = 0; i < 500 && !window; i++) {
		window = find_window_by_title("Viewports screen_rects");
		if (!window)
			sleep_ms(20);
	}
	ASSERT_NE(window, 0ul) << game.output();
	ASSERT_TRUE(game.wait_output("viewports ready", 10000)) << game.output();
	// Many frames later: a target drawn once keeps showing its picture.
	sleep_ms(1500);
	std::string shot = dir + "/shot.png", ref = dir + "/ref.png";
	ASSERT_TRUE(capture_window_id(window, shot));
	ProcessResult r = run_process(python(), { reference_tool(), "render", ref });
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	r = run_process(python(), { compare_tool(), "compare", shot, ref });
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err << "\nimages in " << dir << "\n"
							  << game.output();
	EXPECT_EQ(game.output().find("ERROR"), std::string::npos) << game.output();
	game.kill_now();
	if (!::testing::Test::HasFailure())
		remove_tree(dir);
}

// Update modes: 1 once, 2 when visible, 3 always.
INSTANTIATE_TEST_SUITE_P(ThreadModelsAndUpdateModes, ViewportScreenRects,
		::testing::Values(
				ScreenRectsCase{ 0, 3, "raw_server_always" },
				ScreenRectsCase{ 1, 3, "queued_always" },
				ScreenRectsCase{ 2, 3, "render_thread_always" },
				ScreenRectsCase{ 1, 2, "queued_when_visible" },
				ScreenRectsCase{ 1, 1, "queued_once" },
				ScreenRectsCase{ 2, 1, "render_thread_once" }),
		[](const ::testing::TestParamInfo<ScreenRectsCase> &p_info) { return std::string(p_info.param.what); });
