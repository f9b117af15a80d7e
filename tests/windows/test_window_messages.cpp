/*
 * Sends hand-built messages to the live engine window and checks the events, notifications and
 * state that result. Key tests reset, feed and compare: key messages are buffered, so feed ends
 * with process_key_events. Mouse and window messages take effect inside WndProc and need no flush.
 * The window and the recording loop are shared between tests, so those that change the mouse mode,
 * the size or fullscreen put it back before they end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/image.h"
#include "core/os/keyboard.h"
#include "tests/harness/error_capture.h"
#include "tests/windows/windows_test.h"

#include "platform/windows/key_mapping_windows.h"

namespace {

struct Msg {
	UINT msg;
	WPARAM wparam;
	LPARAM lparam;
};

// The low 1 in each of these constants is the repeat count.
const LPARAM KEY_UP_BITS = (LPARAM)0xC0000001; // previous state and transition
const LPARAM REPEAT_BIT = (LPARAM)0x40000001; // the key was already down
const LPARAM EXTENDED = (LPARAM)0x01000001;

// The default lParam is a repeat count of one with no state bits: a first press of a key that
// isn't extended.
Msg down(WPARAM vk, LPARAM l = 1) {
	return { WM_KEYDOWN, vk, l };
}
Msg up(WPARAM vk) {
	return { WM_KEYUP, vk, KEY_UP_BITS };
}
Msg sysdown(WPARAM vk, LPARAM l = 1) {
	return { WM_SYSKEYDOWN, vk, l };
}
Msg chr(WPARAM c) {
	return { WM_CHAR, c, 1 };
}

// Starts from a known state: activation forgets every remembered modifier.
void reset() {
	win_os()->WndProc(win_os()->get_window_handle(), WM_ACTIVATE, WA_ACTIVE, 0);
	win_os()->process_key_events();
	// Cleared last, because activation produces a focus notification and the flush may bring out
	// keys left by an earlier test.
	win_loop()->clear();
}

// Delivers the whole sequence before the flush, so that a character can be joined to the key press
// before it: a press with its WM_CHAR gives one event, not two.
void feed(const std::vector<Msg> &p_msgs) {
	HWND hwnd = win_os()->get_window_handle();
	for (const Msg &m : p_msgs)
		win_os()->WndProc(hwnd, m.msg, m.wparam, m.lparam);
	win_os()->process_key_events();
}

// The table rows fill this by position, and the last five fields are all bool. Reordering them
// would still compile but would change what each row means.
struct KeyExpect {
	uint32_t scancode;
	uint32_t unicode;
	bool pressed;
	bool echo;
	bool shift, alt, control;
};

struct KeyCase {
	const char *name;
	std::vector<Msg> msgs;
	std::vector<KeyExpect> expect;
};

std::string describe(const InputEvent &e) {
	return String(e).utf8().get_data();
}

} // namespace

TEST(WindowsWindow, WindowExistsWithTheEngineClass) {
	HWND hwnd = win_os()->get_window_handle();
	ASSERT_NE(hwnd, nullptr);
	EXPECT_EQ(FindWindowW(L"Engine", nullptr), hwnd);
	EXPECT_EQ(win_os()->get_window_size(), Size2(640, 480));
	EXPECT_FALSE(win_os()->has_initialize_failed());
	EXPECT_GE(win_os()->get_screen_count(), 1);
}

TEST(WindowsKeys, MessageSequencesGiveKeyEvents) {
	// A modifier's own press and release don't show its own flag. A control character such as 0x01
	// is swallowed: that row sends three messages and expects two events. In the AltGr row the Alt
	// event still shows Control, but Q arrives as '@' with both flags off, so typed text doesn't
	// look like a shortcut.
	const KeyCase cases[] = {
		{ "letter with its character",
				{ down('A'), chr('a'), up('A') },
				{ { KEY_A, 'a', true, false, false, false, false }, { KEY_A, 0, false, false, false, false, false } } },
		{ "shift alone has no shift flag",
				{ down(VK_SHIFT), up(VK_SHIFT) },
				{ { KEY_SHIFT, 0, true, false, false, false, false }, { KEY_SHIFT, 0, false, false, false, false, false } } },
		{ "shifted letter",
				{ down(VK_SHIFT), down('A'), chr('A'), up('A'), up(VK_SHIFT) },
				{ { KEY_SHIFT, 0, true, false, false, false, false }, { KEY_A, 'A', true, false, true, false, false },
						{ KEY_A, 0, false, false, true, false, false }, { KEY_SHIFT, 0, false, false, false, false, false } } },
		{ "control and a letter give no character",
				{ down(VK_CONTROL), down('A'), chr(0x01) },
				{ { KEY_CONTROL, 0, true, false, false, false, false }, { KEY_A, 0, true, false, false, false, true } } },
		{ "right alt (AltGr) clears alt and control for the character",
				{ down(VK_CONTROL), sysdown(VK_MENU, EXTENDED), down('Q'), chr('@') },
				{ { KEY_CONTROL, 0, true, false, false, false, false }, { KEY_MENU, 0, true, false, false, false, true },
						{ KEY_Q, '@', true, false, false, false, false } } },
		{ "shift held with alt arrives as a system key and still counts",
				{ sysdown(VK_MENU), sysdown(VK_SHIFT), sysdown('X') },
				{ { KEY_MENU, 0, true, false, false, false, false }, { KEY_SHIFT, 0, true, false, false, true, false },
						{ KEY_X, 0, true, false, true, true, false } } },
		{ "a character without a key message has no key code",
				{ chr(0xE9), chr('z') },
				{ { 0, 0xE9, true, false, false, false, false }, { 0, 'z', true, false, false, false, false } } },
		{ "auto-repeat is an echo",
				{ down('B'), chr('b'), down('B', REPEAT_BIT), chr('b') },
				{ { KEY_B, 'b', true, false, false, false, false }, { KEY_B, 'b', true, true, false, false, false } } },
		{ "the Windows key gives the meta mask",
				{ down(VK_LWIN) },
				{ { KEY_MASK_META, 0, true, false, false, false, false } } },
	};

	for (const KeyCase &c : cases) {
		SCOPED_TRACE(c.name);
		// Several rows end with keys still held, such as the AltGr one, so each row needs a fresh
		// start.
		reset();
		feed(c.msgs);
		const std::vector<InputEvent> &got = win_loop()->events;
		ASSERT_EQ(got.size(), c.expect.size());
		for (size_t i = 0; i < got.size(); i++) {
			SCOPED_TRACE(describe(got[i]));
			const InputEvent &e = got[i];
			const KeyExpect &x = c.expect[i];
			ASSERT_EQ(e.type, InputEvent::KEY);
			EXPECT_EQ(e.key.scancode, x.scancode);
			EXPECT_EQ(e.key.unicode, x.unicode);
			EXPECT_EQ(e.key.pressed, x.pressed);
			EXPECT_EQ(e.key.echo, x.echo);
			EXPECT_EQ(e.key.mod.shift, x.shift);
			EXPECT_EQ(e.key.mod.alt, x.alt);
			EXPECT_EQ(e.key.mod.control, x.control);
			// IDs must follow without gaps, even where two messages were merged into one event.
			// The first event has no predecessor to compare with.
			if (i > 0) {
				EXPECT_EQ(e.ID, got[i - 1].ID + 1);
			}
		}
	}
}

TEST(WindowsKeys, FocusInForgetsAltGr) {
	reset();
	// AltGr goes down, the window loses and regains focus, then Control and
	// a character: Control must stay on the event.
	feed({ sysdown(VK_MENU, EXTENDED) });
	feed({ { WM_ACTIVATE, WA_INACTIVE, 0 }, { WM_ACTIVATE, WA_ACTIVE, 0 } });
	// Drops the Alt press and the focus notifications, so the two events counted below are Control
	// and K.
	win_loop()->clear();
	feed({ down(VK_CONTROL), down('K'), chr('k') });
	ASSERT_EQ(win_loop()->events.size(), 2u);
	EXPECT_EQ(win_loop()->events[1].key.scancode, (uint32_t)KEY_K);
	// With AltGr still remembered, the Control flag would be cleared, as in the AltGr row of the
	// table above.
	EXPECT_TRUE(win_loop()->events[1].key.mod.control);
}

TEST(WindowsKeys, FullBufferDropsTheMessageWithAReport) {
	reset();
	HWND hwnd = win_os()->get_window_handle();
	ErrorCapture capture;
	// The reset left the buffer empty and nothing flushes it here, so exactly the last press finds
	// it full. That one is reported and lost, and the others come out as one event each.
	for (int i = 0; i < OS_Windows::KEY_EVENT_BUFFER_SIZE + 1; i++)
		win_os()->WndProc(hwnd, WM_KEYDOWN, 'C', 1);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last(), "Condition ' key_event_pos >= KEY_EVENT_BUFFER_SIZE ' is true. returned: 0");
	win_os()->process_key_events();
	EXPECT_EQ(win_loop()->events.size(), (size_t)OS_Windows::KEY_EVENT_BUFFER_SIZE);
}

TEST(WindowsKeys, VirtualKeyTable) {
	// Mostly the ends of code ranges and the gaps between them: 0x6C lies among the keypad codes
	// yet has no key. Different codes may share a key, as the generic Alt 0x12 and the right Alt
	// 0xA5 do.
	struct {
		unsigned int vk;
		unsigned int key;
	} table[] = {
		{ 0x08, KEY_BACKSPACE }, { 0x0D, KEY_RETURN }, { 0x12, KEY_MENU }, { 0x2A, KEY_PRINT }, { 0x2C, KEY_PRINT },
		{ 0x30, KEY_0 }, { 0x39, KEY_9 }, { 0x41, KEY_A }, { 0x5A, KEY_Z }, { 0x5C, KEY_MASK_META },
		{ 0x60, KEY_KP_0 }, { 0x6F, KEY_KP_DIVIDE }, { 0x70, KEY_F1 }, { 0x7F, KEY_F16 }, { 0xA1, KEY_SHIFT },
		{ 0xA5, KEY_MENU }, { 0xB7, KEY_LAUNCH1 }, { 0xC0, KEY_QUOTELEFT }, { 0xDE, KEY_APOSTROPHE },
		{ 0x6C, KEY_UNKNOWN }, { 0xFF, KEY_UNKNOWN }, { 0x00, KEY_UNKNOWN },
	};
	for (const auto &t : table) {
		SCOPED_TRACE(t.vk);
		EXPECT_EQ(KeyMappingWindows::get_keysym(t.vk), t.key);
	}
}

namespace {

// The mask holds the buttons down after the event, 1 left, 2 right and 4 middle, so a lone
// button's press includes its bit and its release gives 0.
struct ButtonExpect {
	int button_index;
	bool pressed;
	bool doubleclick;
	int mask;
};

struct MouseCase {
	const char *name;
	std::vector<Msg> msgs;
	std::vector<ButtonExpect> expect;
};

LPARAM xy(int x, int y) {
	return MAKELPARAM(x, y);
}

// Wheel messages carry screen coordinates. Converting from a client point keeps the expected
// position at (10, 20) wherever the window stands.
LPARAM screen_xy(int x, int y) {
	POINT p = { x, y };
	ClientToScreen(win_os()->get_window_handle(), &p);
	return MAKELPARAM(p.x, p.y);
}

} // namespace

TEST(WindowsMouse, ButtonAndWheelMessages) {
	// A wheel notch has no release message of its own, so one message gives both a press and a
	// release. The delta sits in the high word, where -120 is stored as 0xFF88 and must be read as
	// signed. Zero delta gives no event, so the three horizontal messages make four events.
	const MouseCase cases[] = {
		{ "left press and release",
				{ { WM_LBUTTONDOWN, MK_LBUTTON, xy(10, 20) }, { WM_LBUTTONUP, 0, xy(10, 20) } },
				{ { BUTTON_LEFT, true, false, 1 }, { BUTTON_LEFT, false, false, 0 } } },
		{ "right double click",
				{ { WM_RBUTTONDBLCLK, MK_RBUTTON, xy(10, 20) } },
				{ { BUTTON_RIGHT, true, true, 2 } } },
		{ "middle double click is a press",
				{ { WM_MBUTTONDBLCLK, MK_MBUTTON, xy(10, 20) }, { WM_MBUTTONUP, 0, xy(10, 20) } },
				{ { BUTTON_MIDDLE, true, true, 4 }, { BUTTON_MIDDLE, false, false, 0 } } },
		{ "a wheel notch up is a press and a release",
				{ { WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), screen_xy(10, 20) } },
				{ { BUTTON_WHEEL_UP, true, false, 0 }, { BUTTON_WHEEL_UP, false, false, 0 } } },
		{ "a wheel notch down",
				{ { WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-WHEEL_DELTA), screen_xy(10, 20) } },
				{ { BUTTON_WHEEL_DOWN, true, false, 0 }, { BUTTON_WHEEL_DOWN, false, false, 0 } } },
		{ "horizontal wheel: right, left, and nothing for no motion",
				{ { WM_MOUSEHWHEEL, MAKEWPARAM(0, WHEEL_DELTA), screen_xy(10, 20) }, { WM_MOUSEHWHEEL, MAKEWPARAM(0, 0), screen_xy(10, 20) },
						{ WM_MOUSEHWHEEL, MAKEWPARAM(0, (WORD)-WHEEL_DELTA), screen_xy(10, 20) } },
				{ { BUTTON_WHEEL_RIGHT, true, false, 0 }, { BUTTON_WHEEL_RIGHT, false, false, 0 }, { BUTTON_WHEEL_LEFT, true, false, 0 },
						{ BUTTON_WHEEL_LEFT, false, false, 0 } } },
	};

	HWND hwnd = win_os()->get_window_handle();
	for (const MouseCase &c : cases) {
		SCOPED_TRACE(c.name);
		reset();
		// No flush here: mouse messages become events inside WndProc and don't pass through the
		// key buffer.
		for (const Msg &m : c.msgs)
			win_os()->WndProc(hwnd, m.msg, m.wparam, m.lparam);
		const std::vector<InputEvent> &got = win_loop()->events;
		ASSERT_EQ(got.size(), c.expect.size());
		for (size_t i = 0; i < got.size(); i++) {
			SCOPED_TRACE(describe(got[i]));
			const InputEvent &e = got[i];
			ASSERT_EQ(e.type, InputEvent::MOUSE_BUTTON);
			EXPECT_EQ(e.mouse_button.button_index, c.expect[i].button_index);
			EXPECT_EQ(e.mouse_button.pressed, c.expect[i].pressed);
			EXPECT_EQ(e.mouse_button.doubleclick, c.expect[i].doubleclick);
			EXPECT_EQ(e.mouse_button.button_mask, c.expect[i].mask);
			// wheel positions come in screen space and are given in client space
			EXPECT_EQ(e.mouse_button.x, 10);
			EXPECT_EQ(e.mouse_button.y, 20);
			if (i > 0) {
				EXPECT_EQ(e.ID, got[i - 1].ID + 1);
			}
		}
	}
	// The right double click has no release row, yet after the later messages without button flags
	// no button may still count as held.
	EXPECT_EQ(win_os()->get_mouse_button_state(), 0);
}

TEST(WindowsMouse, MotionMeasuresFromThePreviousPosition) {
	reset();
	HWND hwnd = win_os()->get_window_handle();
	// Forgets the pointer position; otherwise the first motion would be measured from wherever an
	// earlier test left it.
	win_os()->WndProc(hwnd, WM_MOUSELEAVE, 0, 0);
	// Removes the exit notification, so that the enter notification is the only one left to count.
	win_loop()->clear();
	win_os()->WndProc(hwnd, WM_MOUSEMOVE, 0, xy(100, 50));
	win_os()->WndProc(hwnd, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, xy(103, 46));
	ASSERT_EQ(win_loop()->notifications.size(), 1u);
	EXPECT_EQ(win_loop()->notifications[0], (int)MainLoop::NOTIFICATION_WM_MOUSE_ENTER);
	ASSERT_EQ(win_loop()->events.size(), 2u);
	const InputEventMouseMotion &first = win_loop()->events[0].mouse_motion;
	const InputEventMouseMotion &second = win_loop()->events[1].mouse_motion;
	EXPECT_EQ(first.relative_x, 0); // no valid previous position after leaving
	EXPECT_EQ(first.relative_y, 0);
	// 103 - 100 = 3 and 46 - 50 = -4. Of the two flags sent with this motion, the left button goes
	// to the mask and Shift to the modifiers.
	EXPECT_EQ(second.relative_x, 3);
	EXPECT_EQ(second.relative_y, -4);
	EXPECT_EQ(second.button_mask, 1);
	EXPECT_TRUE(second.mod.shift);
	EXPECT_EQ(win_os()->get_mouse_pos(), Point2(103, 46));
}

TEST(WindowsMouse, CapturedModeUsesAVirtualPosition) {
	reset();
	HWND hwnd = win_os()->get_window_handle();
	// Sets the position that captured motion builds on: an offset of (7, -2) from the centre must
	// give 200 + 7 = 207 and 200 - 2 = 198.
	win_os()->WndProc(hwnd, WM_MOUSEMOVE, 0, xy(200, 200));
	win_os()->set_mouse_mode(OS::MOUSE_MODE_CAPTURED);
	win_loop()->clear();
	Size2 size = win_os()->get_window_size();
	int cx = (int)size.width / 2, cy = (int)size.height / 2;
	// the warp to the centre makes no event; the next motion is relative to it
	win_os()->WndProc(hwnd, WM_MOUSEMOVE, 0, xy(cx, cy));
	win_os()->WndProc(hwnd, WM_MOUSEMOVE, 0, xy(cx + 7, cy - 2));
	// Restored before the checks, because a failed ASSERT leaves the test at once and later tests
	// would run with the pointer captured.
	win_os()->set_mouse_mode(OS::MOUSE_MODE_VISIBLE);
	ASSERT_EQ(win_loop()->events.size(), 1u);
	const InputEventMouseMotion &mm = win_loop()->events[0].mouse_motion;
	EXPECT_EQ(mm.x, 207);
	EXPECT_EQ(mm.y, 198);
	EXPECT_EQ(mm.relative_x, 7);
	EXPECT_EQ(mm.relative_y, -2);
	EXPECT_TRUE(win_loop()->notifications.empty()); // no enter/exit while captured
}

TEST(WindowsWindow, NotificationsFromWindowMessages) {
	struct {
		const char *name;
		Msg msg;
		int notification;
	} table[] = {
		{ "activation", { WM_ACTIVATE, WA_CLICKACTIVE, 0 }, MainLoop::NOTIFICATION_WM_FOCUS_IN },
		{ "deactivation", { WM_ACTIVATE, WA_INACTIVE, 0 }, MainLoop::NOTIFICATION_WM_FOCUS_OUT },
		{ "pointer leaves", { WM_MOUSELEAVE, 0, 0 }, MainLoop::NOTIFICATION_WM_MOUSE_EXIT },
		{ "close request", { WM_CLOSE, 0, 0 }, MainLoop::NOTIFICATION_WM_QUIT_REQUEST },
	};
	HWND hwnd = win_os()->get_window_handle();
	for (const auto &t : table) {
		SCOPED_TRACE(t.name);
		reset();
		// Zero means that the procedure handled the message itself. The system's default handling
		// of WM_CLOSE would destroy the window that later tests need.
		EXPECT_EQ(win_os()->WndProc(hwnd, t.msg.msg, t.msg.wparam, t.msg.lparam), 0);
		ASSERT_EQ(win_loop()->notifications.size(), 1u);
		EXPECT_EQ(win_loop()->notifications[0], t.notification);
	}
	EXPECT_TRUE(IsWindow(hwnd)); // closing only asks the main loop
}

TEST(WindowsWindow, SizeMessagesKeepTheLastNonEmptySize) {
	HWND hwnd = win_os()->get_window_handle();
	OS::VideoMode before = win_os()->get_video_mode();
	// One zero side makes the whole size empty, so the width of 320 must be ignored as well.
	win_os()->WndProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 0));
	EXPECT_EQ(win_os()->get_video_mode().width, before.width);
	win_os()->WndProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 200));
	EXPECT_EQ(win_os()->get_video_mode().width, 320);
	EXPECT_EQ(win_os()->get_video_mode().height, 200);
	// WM_SIZE only reports a size, so sending the saved values puts the recorded video mode back
	// for later tests.
	win_os()->WndProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(before.width, before.height));
}

TEST(WindowsWindow, BadIndicesReportAndAnswerNeutrally) {
	// Each bad call must report once and still return: 72 dpi for a screen that doesn't exist, a
	// zero size for a negative index. The reports are kept in call order, so index 2 belongs to
	// the cursor shape.
	ErrorCapture capture;
	EXPECT_EQ(win_os()->get_screen_dpi(99), 72);
	EXPECT_EQ(win_os()->get_screen_size(-1), Size2());
	win_os()->set_cursor_shape((OS::CursorShape)17);
	ASSERT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.errors[0].error, "Index p_screen out of size (monitor_info.size()).");
	EXPECT_EQ(capture.errors[2].error, "Index p_shape out of size (CURSOR_MAX).");
}

TEST(WindowsWindow, ClipboardRoundTrip) {
	// The second text has characters outside ASCII, two and three bytes long in UTF-8, so a
	// conversion that lost them would show.
	const char *texts[] = { "plain", "caf\xc3\xa9 \xe2\x82\xac", "" };
	for (const char *t : texts) {
		String s = String::utf8(t);
		win_os()->set_clipboard(s);
		EXPECT_EQ(win_os()->get_clipboard(), s);
	}
}

TEST(WindowsWindow, IconFromAnImage) {
	// The second image isn't square and has no alpha channel, so the icon code must cope with
	// both.
	struct {
		int w, h;
		Image::Format format;
	} table[] = { { 16, 16, Image::FORMAT_RGBA }, { 32, 20, Image::FORMAT_RGB } };
	HWND hwnd = win_os()->get_window_handle();
	for (const auto &t : table) {
		SCOPED_TRACE(t.w);
		// Removes the icons first, so a handle found below must come from this row and not from an
		// earlier one.
		SendMessageW(hwnd, WM_SETICON, ICON_BIG, 0);
		SendMessageW(hwnd, WM_SETICON, ICON_SMALL, 0);
		Image img(t.w, t.h, false, t.format);
		win_os()->set_icon(img);
		EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);
		EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), 0);
	}
	ErrorCapture capture;
	// An empty image must be refused with one report.
	win_os()->set_icon(Image());
	EXPECT_EQ(capture.count(), 1u);
}

TEST(WindowsWindow, FullscreenAndBack) {
	Size2 windowed = win_os()->get_window_size();
	win_os()->set_window_fullscreen(true);
	EXPECT_TRUE(win_os()->is_window_fullscreen());
	// Compared with the screen the window is on, which needn't be the first one.
	EXPECT_EQ(win_os()->get_window_size(), win_os()->get_screen_size(win_os()->get_current_screen()));
	win_os()->set_window_fullscreen(false);
	EXPECT_FALSE(win_os()->is_window_fullscreen());
	// Uses the size measured at the start rather than a fixed 640 by 480, so the check holds
	// whatever size the window had.
	EXPECT_EQ(win_os()->get_window_size(), windowed);
}
