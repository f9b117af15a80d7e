#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/canvas/canvas_env.h"
#include "tests/harness/run_process.h"
#include "tests/harness/x_tools.h"

// The vexel binary in a window on the private X server: what a project
// shows without any node (its clear colour through each stretch mode, its
// boot splash), the CPU an idle window costs with vsync, and closing it.

static std::string tool() {
	return canvas_reference_tool();
}

// A plain MainLoop sets no window title: its window is found by class.
static unsigned long find_window_by_class(const std::string &p_class) {
	std::string out = x_tool("xdotool", { "search", "--class", p_class });
	return strtoul(out.c_str(), nullptr, 10);
}

struct Game {
	std::string dir;
	BackgroundProcess process;
	unsigned long window = 0;

	bool start(const std::string &p_title, const std::string &p_settings) {
		dir = make_temp_dir("vexel-canvas-e2e");
		// Without a title: a plain MainLoop, which draws no viewport, so the
		// boot splash stays on the window.
		std::string cfg = p_title.empty() ? "[application]\n\nmain_loop_type=\"MainLoop\"\n" + p_settings : "[application]\n\nname=\"" + p_title + "\"\n\n" + p_settings;
		if (dir.empty() || !write_file(dir + "/engine.cfg", cfg))
			return false;
		process.output_path = dir + "/output.txt";
		setenv("XDG_DATA_HOME", dir.c_str(), 1);
		bool ok = process.start(VEXEL_BINARY, { "-path", dir }, dir);
		unsetenv("XDG_DATA_HOME");
		if (!ok)
			return false;
		for (int i = 0; i < 500 && !window; i++) {
			window = p_title.empty() ? find_window_by_class("vexel") : find_window_by_title(p_title);
			if (!window)
				sleep_ms(20);
		}
		return window != 0;
	}
	~Game() {
		process.kill_now();
		if (!dir.empty())
			remove_tree(dir);
	}
};

struct StretchCase {
	const char *mode;
	const char *aspect;
};

static void check_stretch(StretchCase c) {
	ASSERT_TRUE(reference_tool_available());
	std::string title = std::string("Vexel Stretch ") + c.mode + " " + c.aspect;
	Game game;
	ASSERT_TRUE(game.start(title,
			"[display]\n\nwidth=160\nheight=120\ntest_width=320\ntest_height=180\n"
			"stretch_mode=\"" + std::string(c.mode) + "\"\nstretch_aspect=\"" + c.aspect + "\"\n\n"
			"[render]\n\ndefault_clear_color=Color( 0.2, 0.6, 0.9, 1 )\n"))
			<< game.process.output();
	sleep_ms(1500);
	std::string shot = game.dir + "/shot.png", ref = game.dir + "/ref.png";
	ASSERT_TRUE(capture_window(title, shot));
	ProcessResult r = run_process("/usr/bin/python3", { tool(), "stretch", "320", "180", "160", "120", c.mode, c.aspect, "0.2", "0.6", "0.9", ref });
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	std::string report;
	EXPECT_TRUE(reference_compare(shot, ref, &report)) << report << "\n"
													   << game.process.output();
}

#define CANVAS_STRETCH_TEST(m_mode, m_aspect)                          \
	TEST(CanvasStretch, Mode_##m_mode##_##m_aspect) { \
		REQUIRE_CANVAS_X();                                            \
		check_stretch(StretchCase{ #m_mode, #m_aspect });              \
	}

CANVAS_STRETCH_TEST(disabled, ignore)
CANVAS_STRETCH_TEST(2d, keep)
CANVAS_STRETCH_TEST(2d, ignore)
CANVAS_STRETCH_TEST(viewport, keep)
CANVAS_STRETCH_TEST(viewport, keep_width)

static double cpu_seconds(int p_pid) {
	std::ifstream in("/proc/" + std::to_string(p_pid) + "/stat");
	std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	size_t close = stat.rfind(')');
	if (close == std::string::npos)
		return -1;
	// After the name: state, then fields 4..; utime and stime are 14 and 15.
	std::istringstream rest(stat.substr(close + 2));
	std::string field;
	long utime = 0, stime = 0;
	for (int i = 3; i <= 15 && (rest >> field); i++) {
		if (i == 14)
			utime = atol(field.c_str());
		if (i == 15)
			stime = atol(field.c_str());
	}
	return double(utime + stime) / sysconf(_SC_CLK_TCK);
}

// A resource check, not a speed one: with vsync each frame waits for the
// display, so an idle game stays far below a whole core.
TEST(CanvasIdle, AnIdleWindowWithVsyncUsesLittleCpuAndClosingQuits) {
	REQUIRE_CANVAS_X();
	Game game;
	ASSERT_TRUE(game.start("Vexel Idle", "[display]\n\nwidth=320\nheight=240\nuse_vsync=true\n")) << game.process.output();
	sleep_ms(1000);
	double before = cpu_seconds(game.process.get_pid());
	sleep_ms(3000);
	double after = cpu_seconds(game.process.get_pid());
	ASSERT_GE(before, 0);
	EXPECT_LT((after - before) / 3.0, 0.5) << "CPU seconds used in 3 s: " << (after - before);

	ASSERT_TRUE(send_close_request(game.window));
	int code = -1;
	ASSERT_TRUE(game.process.wait_exit(10000, &code)) << game.process.output();
	EXPECT_EQ(code, 0) << game.process.output();
}

TEST(CanvasBootSplash, AProjectSplashLoadsAndAMissingOneFallsBack) {
	REQUIRE_CANVAS_X();
	ASSERT_TRUE(reference_tool_available());
	for (bool missing : { false, true }) {
		Game game;
		std::string dir = make_temp_dir("vexel-splash");
		std::string png = dir + "/splash.png";
		if (!missing) {
			ProcessResult r = run_process("/usr/bin/python3", { "-c", "from PIL import Image; Image.new('RGB', (64, 32), (255, 128, 0)).save('" + png + "')" });
			ASSERT_EQ(r.exit_code, 0) << r.err;
		}
		std::string title = missing ? "Vexel Splash Missing" : "Vexel Splash";
		ASSERT_TRUE(game.start(title, "boot_splash=\"" + png + "\"\n\n[display]\n\nwidth=320\nheight=240\n")) << game.process.output();
		ASSERT_TRUE(game.process.wait_output("Boot splash path: " + png, 10000)) << game.process.output();
		sleep_ms(500);
		std::string out = game.process.output();
		if (missing)
			EXPECT_NE(out.find("Non-existing or invalid boot splash at: " + png + ". Loading default splash."), std::string::npos) << out;
		else
			EXPECT_EQ(out.find("Non-existing or invalid boot splash"), std::string::npos) << out;
		remove_tree(dir);
	}
}

// The window carries the engine's built-in icon (main/boot_images/icon.png,
// 64 x 64) as its window-manager icon.
TEST(CanvasIcon, TheWindowCarriesTheBuiltInIcon) {
	REQUIRE_CANVAS_X();
	Game game;
	ASSERT_TRUE(game.start("Vexel Icon", "[display]\n\nwidth=320\nheight=240\n")) << game.process.output();
	std::string props;
	for (int i = 0; i < 100 && props.find("Icon (") == std::string::npos; i++) {
		props = x_tool("xprop", { "-id", std::to_string(game.window), "_NET_WM_ICON" });
		sleep_ms(20);
	}
	EXPECT_NE(props.find("Icon (64 x 64)"), std::string::npos) << props.substr(0, 200);
}

// The boot splash as the vexel binary shows it: the built-in one at its own
// size on its background, or the project's "application/boot_splash" at its
// own size or (with "application/boot_splash_fullsize") scaled to the window
// keeping its aspect; numpy references from the same PNG files.
struct SplashCase {
	const char *name;
	bool project_png;
	bool fullsize;
};

static const SplashCase e2e_splash_cases[] = {
	{ "built-in", false, false },
	{ "project, own size", true, false },
	{ "project, fullsize", true, true },
};

TEST(CanvasBootSplash, TheSplashIsPlacedAndScaledLikeTheReference) {
	REQUIRE_CANVAS_X();
	ASSERT_TRUE(reference_tool_available());
	for (const SplashCase &c : e2e_splash_cases) {
		SCOPED_TRACE(c.name);
		Game game;
		std::string dir = make_temp_dir("vexel-splash-png");
		std::string png = std::string(VEXEL_TEST_SOURCE_DIR) + "/../main/boot_images/splash.png";
		std::string settings;
		if (c.project_png) {
			// Four coloured blocks with a see-through one.
			png = dir + "/splash.png";
			ProcessResult r = run_process("/usr/bin/python3", { "-c", "from PIL import Image\n"
																	  "im = Image.new('RGBA', (60, 40), (255, 128, 0, 255))\n"
																	  "im.paste((0, 64, 255, 255), (30, 0, 60, 20))\n"
																	  "im.paste((20, 200, 20, 128), (0, 20, 30, 40))\n"
																	  "im.paste((0, 0, 0, 0), (30, 20, 60, 40))\n"
																	  "im.save('" + png + "')" });
			ASSERT_EQ(r.exit_code, 0) << r.err;
			settings = std::string("boot_splash=\"") + png + "\"\nboot_splash_fullsize=" + (c.fullsize ? "true" : "false") + "\nboot_bg_color=Color( 0.1, 0.2, 0.4, 1 )\n";
		}
		ASSERT_TRUE(game.start("", settings + "\n[display]\n\nwidth=300\nheight=150\n")) << game.process.output();
		sleep_ms(1000);
		std::string shot = dir + "/shot.png", ref = dir + "/ref.png";
		int code = -1;
		x_tool("import", { "-window", std::to_string(game.window), shot }, &code);
		ASSERT_EQ(code, 0);
		std::vector<std::string> bg = c.project_png ? std::vector<std::string>{ "0.1", "0.2", "0.4" } : std::vector<std::string>{ "0.878431", "0.878431", "0.878431" };
		ProcessResult r = run_process("/usr/bin/python3", { tool(), "splash", "300", "150", png, c.fullsize ? "fullsize" : "own", bg[0], bg[1], bg[2], ref });
		ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
		std::string report;
		EXPECT_TRUE(reference_compare(shot, ref, &report)) << report << " (images in " << dir << ")\n"
														   << game.process.output();
		if (!::testing::Test::HasFailure())
			remove_tree(dir);
	}
}
