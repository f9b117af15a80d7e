/*
 * Changes the platform's window through the engine and compares the result with what separate X
 * clients report, or changes it from such a client and checks what the engine notices. The tests
 * share one window, so size, title and modes carry over from one to the next, and several tests
 * put back what they changed. X answers asynchronously, so many checks repeat through pump_until,
 * which processes window events between attempts.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "core/image.h"
#include "core/os/main_loop.h"
#include "platform/linux/os_linux.h"
#include "tests/harness/error_capture.h"
#include "tests/harness/run_process.h"
#include "tests/linux_window/window_test.h"
#include "tests/harness/x_tools.h"

// The platform's window operations, checked from outside with the X tools.

// The X window of the platform, found once by a title given for that.
static unsigned long x_window() {
	// The id is kept because tests change the title afterwards, and a second search would then
	// find nothing. A failed search leaves 0, so the next call tries again.
	static unsigned long id = 0;
	if (!id) {
		window_os()->set_window_title("Vexel Window Tests");
		window_os()->process_events();
		id = find_window_by_title("Vexel Window Tests");
	}
	return id;
}

static std::string hex(unsigned long p_id) {
	// The X tools accept a window id in this 0x form.
	char buf[32];
	snprintf(buf, sizeof(buf), "0x%lx", p_id);
	return buf;
}

// Pumps the window until p_done holds (at most about 5 s).
template <class F>
static bool pump_until(F p_done) {
	// 250 rounds of 20 ms make the 5 s; a condition that runs an X tool adds its own time. Events
	// are processed before each check, so the condition sees the newest state.
	for (int i = 0; i < 250; i++) {
		window_os()->process_events();
		if (p_done())
			return true;
		sleep_ms(20);
	}
	return false;
}

TEST(WindowTest, TitleReachesTheWindowManagerProperties) {
	REQUIRE_X_SERVER();
	unsigned long w = x_window();
	ASSERT_NE(w, 0ul);
	// The two escaped bytes are U+00DC in UTF-8. A wrong or doubled conversion on the way would
	// change them in the property.
	window_os()->set_window_title(String::utf8("Vexel Title \xc3\x9c"));
	window_os()->process_events();
	std::string props = x_tool("xprop", { "-id", hex(w), "_NET_WM_NAME", "WM_NAME" });
	EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \"Vexel Title \xc3\x9c\""), std::string::npos) << props;
}

TEST(WindowTest, SizeIsTheClientAreaBothWays) {
	REQUIRE_X_SERVER();
	unsigned long w = x_window();
	ASSERT_NE(w, 0ul);
	window_os()->set_window_size(Size2(400, 300));
	// Declared outside the lambda so that a failure prints the tool's last answer.
	std::string info;
	ASSERT_TRUE(pump_until([&]() {
		info = x_tool("xwininfo", { "-id", hex(w) });
		return info.find("Width: 400") != std::string::npos && info.find("Height: 300") != std::string::npos;
	})) << info;
	EXPECT_EQ(window_os()->get_window_size(), Size2(400, 300));

	// Resized from outside: the engine hears of it.
	x_tool("xdotool", { "windowsize", hex(w), "360", "200" });
	// The engine learns of the new size from a window event, so reading it without pumping could
	// still give 400 x 300.
	EXPECT_TRUE(pump_until([]() { return window_os()->get_window_size() == Size2(360, 200); }))
			<< window_os()->get_window_size().x << "x" << window_os()->get_window_size().y;
}

TEST(WindowTest, ClipboardIsTheDesktopClipboard) {
	REQUIRE_X_SERVER();
	ASSERT_FALSE(find_program("xclip").empty()) << "xclip is not installed";
	// The engine's text, read by another client while the engine serves it.
	window_os()->set_clipboard(String::utf8("from the engine \xe2\x9c\x93"));
	// The reader has to run in the background: the engine owns the selection and can answer only
	// while its events are processed. Waiting for xclip with x_tool would block that until the
	// time limit.
	BackgroundProcess reader;
	reader.output_path = std::string("/tmp/vexel-clip-") + std::to_string(getpid()) + ".txt";
	ASSERT_TRUE(reader.start(find_program("xclip"), { "-o", "-selection", "clipboard" }, ""));
	int code = -1;
	// A wait of 0 ms only looks, so control returns to the pump between checks.
	ASSERT_TRUE(pump_until([&]() { return reader.wait_exit(0, &code); }));
	EXPECT_EQ(code, 0);
	EXPECT_EQ(reader.output(), "from the engine \xe2\x9c\x93");
	unlink(reader.output_path.c_str());

	// Text another client copied (xclip serves it in the foreground).
	std::string file = std::string("/tmp/vexel-clip-in-") + std::to_string(getpid()) + ".txt";
	ASSERT_TRUE(write_file(file, "copied elsewhere"));
	BackgroundProcess writer;
	writer.output_path = file + ".log";
	ASSERT_TRUE(writer.start(find_program("xclip"), { "-quiet", "-i", "-selection", "clipboard", file }, ""));
	String got;
	// xclip takes the selection some time after it starts, so early reads may still return the
	// older text.
	EXPECT_TRUE(pump_until([&]() {
		got = window_os()->get_clipboard();
		return got == "copied elsewhere";
	})) << got.utf8().get_data();
	// xclip stays to serve the selection and wouldn't end here by itself. Because it runs in the
	// foreground, the pid held by writer is the process that owns the selection.
	writer.kill_now();
	unlink(file.c_str());
	unlink(writer.output_path.c_str());
}

TEST(WindowTest, MonitorsAndTheirErrors) {
	REQUIRE_X_SERVER();
	OS_Linux *os = window_os();
	ASSERT_EQ(os->get_screen_count(), 1);
	// This is the screen size XServer::start passes to Xvfb; the two must change together.
	EXPECT_EQ(os->get_screen_size(0), Size2(1280, 1024));
	EXPECT_EQ(os->get_screen_position(0), Point2(0, 0));
	EXPECT_GT(os->get_screen_dpi(0), 0);
	EXPECT_EQ(os->get_current_screen(), 0);

	ErrorCapture capture;
	// Index 1 is one past the only monitor. A bad index must give a fallback, 72 dpi or an empty
	// size, along with an error.
	EXPECT_EQ(os->get_screen_dpi(1), 72);
	EXPECT_EQ(capture.last(), "Index p_screen out of size (monitor_info.size()).");
	EXPECT_EQ(os->get_screen_size(-1), Size2());
	EXPECT_EQ(capture.last(), "Index p_screen out of size (monitor_info.size()).");
	os->set_current_screen(3);
	// One error for each of the three bad calls: dpi of 1, size of -1 and current screen 3.
	EXPECT_EQ(capture.count(), 3u);
}

TEST(WindowTest, CursorShapesAndTheirRange) {
	REQUIRE_X_SERVER();
	ErrorCapture capture;
	// CURSOR_MAX is the count of shapes, so the loop covers the valid range and the call after it
	// is the first value outside.
	for (int i = 0; i < OS::CURSOR_MAX; i++)
		window_os()->set_cursor_shape((OS::CursorShape)i);
	EXPECT_EQ(capture.count(), 0u);
	window_os()->set_cursor_shape(OS::CURSOR_MAX);
	EXPECT_EQ(capture.last(), "Index p_shape out of size (CURSOR_MAX).");
	window_os()->set_cursor_shape(OS::CURSOR_ARROW);
}

TEST(WindowTest, VsyncRequestIsRememberedAndMinimisedCannotDraw) {
	REQUIRE_X_SERVER();
	OS_Linux *os = window_os();
	os->set_use_vsync(false);
	EXPECT_FALSE(os->is_vsync_enabled());
	os->set_use_vsync(true);
	EXPECT_TRUE(os->is_vsync_enabled()); // even where the driver refuses it

	EXPECT_TRUE(os->can_draw());
	// No events are pumped between these calls and their checks, so the platform's answers must
	// change within the call itself.
	os->set_window_minimized(true);
	EXPECT_TRUE(os->is_window_minimized());
	EXPECT_FALSE(os->can_draw());
	os->set_window_minimized(false);
	EXPECT_FALSE(os->is_window_minimized());
	EXPECT_TRUE(os->can_draw());
}

TEST(WindowTest, WarpInCapturedModeMovesOnlyTheVirtualPosition) {
	REQUIRE_X_SERVER();
	OS_Linux *os = window_os();
	os->set_mouse_mode(OS::MOUSE_MODE_CAPTURED);
	EXPECT_EQ(os->get_mouse_mode(), OS::MOUSE_MODE_CAPTURED);
	// The position is read back without pumping, which shows that in captured mode it doesn't wait
	// for a motion event.
	os->warp_mouse_pos(Point2(17, 23));
	EXPECT_EQ(os->get_mouse_pos(), Point2(17, 23));
	os->set_mouse_mode(OS::MOUSE_MODE_VISIBLE);
	EXPECT_EQ(os->get_mouse_mode(), OS::MOUSE_MODE_VISIBLE);
	// Visible: the pointer itself moves, and the motion comes back as an event.
	os->warp_mouse_pos(Point2(30, 40));
	EXPECT_TRUE(pump_until([&]() { return os->get_mouse_pos() == Point2(30, 40); }));
}

TEST(WindowTest, IconReachesTheWindowProperties) {
	REQUIRE_X_SERVER();
	unsigned long w = x_window();
	ASSERT_NE(w, 0ul);
	DVector<uint8_t> data;
	// Two pixels in RGBA byte order. They differ in colour and alpha, so swapped channels or a
	// lost alpha would show.
	const uint8_t pixels[] = { 255, 0, 0, 255, 0, 0, 255, 128 }; // opaque red, half-transparent blue
	for (uint8_t b : pixels)
		data.push_back(b);
	window_os()->set_icon(Image(2, 1, 0, Image::FORMAT_RGBA, data));
	window_os()->process_events();
	// Width, height, then each pixel as ARGB.
	std::string props = x_tool("xprop", { "-id", hex(w), "-notype", "32c", "_NET_WM_ICON" });
	// Red is 0xFFFF0000, or 4294901760; blue with alpha 128 is 0x800000FF, or 2147483903. The
	// format 32c makes xprop print them as unsigned decimals.
	EXPECT_NE(props.find("2, 1, 4294901760, 2147483903"), std::string::npos) << props;
}

TEST(WindowTest, PositionMovesTheWindow) {
	REQUIRE_X_SERVER();
	unsigned long w = x_window();
	ASSERT_NE(w, 0ul);
	window_os()->set_window_position(Point2(50, 60));
	std::string info;
	ASSERT_TRUE(pump_until([&]() {
		info = x_tool("xwininfo", { "-id", hex(w) });
		// The newline ends the number, so 50 can't match 500.
		return info.find("Absolute upper-left X:  50\n") != std::string::npos && info.find("Absolute upper-left Y:  60\n") != std::string::npos;
	})) << info;
	// The tool has confirmed the real position; this checks that the engine's own record follows.
	EXPECT_TRUE(pump_until([]() { return window_os()->get_window_position() == Point2(50, 60); }));
}

#include "core/bind/core_bind.h"

// The script-facing OS object reaches the real window: what a game's
// options menu does with "fullscreen" and the window size.
TEST(WindowTest, ScriptFacingOSDrivesFullscreenAndSize) {
	REQUIRE_X_SERVER();
	unsigned long w = x_window();
	ASSERT_NE(w, 0ul);
	// Methods are called by name, as a script does, so the asserts stop the test before the calls
	// if a binding is missing.
	Object *os = _OS::get_singleton();
	ASSERT_TRUE(os->has_method("set_window_fullscreen"));
	ASSERT_TRUE(os->has_method("is_window_fullscreen"));
	EXPECT_FALSE(bool(os->call("is_window_fullscreen")));
	EXPECT_FALSE(bool(os->call("is_no_window_mode_enabled")));

	// A size unlike the full screen's, so the last check can tell a restored window from one left
	// at 1280 x 1024.
	os->call("set_window_size", Vector2(300, 200));
	EXPECT_TRUE(pump_until([&]() { return Vector2(os->call("get_window_size")) == Vector2(300, 200); }));

	os->call("set_window_fullscreen", true);
	EXPECT_TRUE(pump_until([&]() { return bool(os->call("is_window_fullscreen")); }));
	// The private X server's one screen is 1280 x 1024.
	EXPECT_TRUE(pump_until([&]() { return Vector2(os->call("get_window_size")) == Vector2(1280, 1024); }))
			<< Vector2(os->call("get_window_size")).x;
	// Leaving fullscreen also returns the shared window to a normal state for any test that runs
	// later.
	os->call("set_window_fullscreen", false);
	EXPECT_TRUE(pump_until([&]() { return !bool(os->call("is_window_fullscreen")); }));
	// Back in a window, at the size it had before.
	EXPECT_TRUE(pump_until([&]() { return Vector2(os->call("get_window_size")) == Vector2(300, 200); }))
			<< Vector2(os->call("get_window_size")).x;
}
