#include <gtest/gtest.h>

#include "platform/linux/os_linux.h"
#include "tests/harness/error_capture.h"
#include "tests/linux_platform/linux_test.h"

// Without a window the platform keeps its no-window answers: nothing of the
// desktop is touched.

TEST(NoWindowTest, AnswersWithoutADesktop) {
	OS_Linux *os = test_os();
	ASSERT_TRUE(os->is_no_window_mode_enabled());
	EXPECT_FALSE(os->has_window());
	EXPECT_TRUE(os->can_draw());
	EXPECT_EQ(os->get_screen_count(), 1);
	EXPECT_EQ(os->get_screen_dpi(0), 72);
	EXPECT_EQ(os->get_window_size(), Size2(1024, 600));
	EXPECT_FALSE(os->is_window_fullscreen());
	EXPECT_FALSE(os->is_window_minimized());

	os->set_clipboard("kept in the process");
	EXPECT_EQ(os->get_clipboard(), "kept in the process");

	os->set_use_vsync(false);
	EXPECT_FALSE(os->is_vsync_enabled()); // remembered for a later context
	os->set_use_vsync(true);

	ErrorCapture capture;
	os->set_cursor_shape(OS::CURSOR_MAX);
	EXPECT_EQ(capture.last(), "Index p_shape out of size (CURSOR_MAX).");

	os->set_mouse_mode(OS::MOUSE_MODE_CAPTURED);
	os->warp_mouse_pos(Point2(3, 4));
	EXPECT_EQ(os->get_mouse_pos(), Point2(3, 4));
	os->set_mouse_mode(OS::MOUSE_MODE_VISIBLE);
	os->process_events(); // nothing to poll
}
