#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "core/image.h"
#include "drivers/png/image_loader_png.h"
#include "main/boot_images.h"
#include "tests/canvas/canvas_env.h"
#include "tests/harness/run_process.h"
#include "tests/harness/x_tools.h"

// The boot splash as start-up shows it: the splash image embedded in the
// binary given to the real rendering server, in a real window, at its own
// size centred on the background or scaled to the window keeping its
// aspect; screenshots against images the numpy tool computes from the
// PNG in the source tree.

struct SplashCase {
	int width, height;
	bool fullsize;
	int thread_model;
};

static const SplashCase splash_cases[] = {
	{ 400, 300, false, 0 }, // centred, background around
	{ 400, 300, false, 1 },
	{ 400, 300, false, 2 },
	{ 250, 170, false, 1 }, // a window smaller than the image crops it
	{ 480, 240, true, 1 }, // wider than the image: bars left and right
	{ 300, 400, true, 2 }, // taller: bars above and below
};

TEST(CanvasSplash, TheBuiltInSplashIsPlacedAndScaledLikeTheReference) {
	REQUIRE_CANVAS_X();
	ASSERT_TRUE(reference_tool_available());
	std::string png = std::string(VEXEL_TEST_SOURCE_DIR) + "/../main/boot_images/splash.png";
	std::string dir = make_temp_dir("vexel-splash");
	const Color bg(224 / 255.0, 224 / 255.0, 224 / 255.0, 1);
	for (const SplashCase &c : splash_cases) {
		SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.fullsize ? " fullsize" : " own size") + " model " + std::to_string(c.thread_model));
		std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.fullsize ? "-full" : "") + "-model" + std::to_string(c.thread_model);
		std::string title = "vexel-splash-" + name;
		std::string shot = dir + "/" + name + ".png", ref = dir + "/" + name + "-reference.png";
		{
			CanvasEngine engine(c.width, c.height, c.thread_model, true, title);
			ASSERT_TRUE(engine.has_window());
			Image splash;
			ASSERT_EQ(ImageLoaderPNG::load_from_buffer(boot_splash_png, boot_splash_png_size, &splash), OK);
			// Shown by the call itself: no frame is drawn.
			engine.vs()->set_boot_image(splash, bg, c.fullsize);
			sleep_ms(150);
			ASSERT_TRUE(capture_window(title, shot));
		}
		std::string report;
		ASSERT_TRUE(reference_run({ "splash", std::to_string(c.width), std::to_string(c.height), png, c.fullsize ? "fullsize" : "own", "0.878431", "0.878431", "0.878431", ref }, &report)) << report;
		EXPECT_TRUE(reference_compare(shot, ref, &report)) << report << " (images in " << dir << ")";
	}
	// VEXEL_CANVAS_KEEP=1 keeps the screenshots to look at.
	if (!::testing::Test::HasFailure() && !getenv("VEXEL_CANVAS_KEEP"))
		remove_tree(dir);
	else
		printf("splash images in %s\n", dir.c_str());
}
