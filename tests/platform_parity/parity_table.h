#ifndef VX_TEST_PARITY_TABLE_H
#define VX_TEST_PARITY_TABLE_H

// What a game sees for the same user actions on every desktop platform: each
// scenario is a list of user actions (in platform-neutral terms; each
// platform's test turns them into its own window-system messages) and the
// engine events and notifications that must reach the main loop, in order.
// Data only. Every scenario starts on a fresh platform state with the
// pointer inside the window and visible mouse mode; event ids count from 1.

#include "core/os/input_event.h"
#include "core/os/keyboard.h"

namespace parity {

// Keys by their place on the keyboard, not by any platform's code.
enum Key {
	K_NONE,
	K_A,
	K_B,
	K_C,
	K_1,
	K_SHIFT,
	K_CONTROL,
	K_ALT, // left Alt
	K_ALTGR, // right Alt
	K_LOGO, // the left logo (Windows/Super) key
	K_RETURN,
	K_KP_ENTER,
	K_KP_5,
	K_BACKSPACE,
	K_ESCAPE,
	K_F1,
	K_COMMA,
	K_SEMICOLON,
	K_APPLICATION, // the context-menu key: no engine code
};

enum StepKind {
	STEP_END, // ends the list
	STEP_KEY_DOWN, // key
	STEP_KEY_REPEAT, // key held down: an automatic repeat
	STEP_KEY_UP, // key
	STEP_TEXT, // text (UTF-8) typed by the key message before, or alone
	STEP_POLL, // the end of one poll of the window system (key messages are combined per poll)
	STEP_MOTION, // x, y (client coordinates)
	STEP_RELATIVE_MOTION, // dx, dy (captured mode: the pointer does not move)
	STEP_BUTTON_DOWN, // button (engine numbering 1 left, 2 right, 3 middle), x, y, clicks in the series
	STEP_BUTTON_UP, // button, x, y
	STEP_WHEEL, // x: horizontal notches (right > 0), y: vertical (up > 0); at client position 0, 0
	STEP_CAPTURE, // switch to captured mouse mode
	STEP_POINTER_LEAVE,
	STEP_POINTER_ENTER,
	STEP_FOCUS_IN,
	STEP_FOCUS_OUT,
	STEP_CLOSE, // the user closes the window
	STEP_DROP, // text: file paths separated by '\n', dropped at once
};

struct Step {
	StepKind kind;
	int key_or_button;
	int x;
	int y;
	int clicks;
	const char *text;
};

enum ExpectKind {
	EXPECT_END,
	EXPECT_KEY,
	EXPECT_MOTION,
	EXPECT_BUTTON,
	EXPECT_NOTIFICATION, // code: the main loop notification
	EXPECT_DROP, // text: the dropped paths joined by '\n'
};

struct Expect {
	ExpectKind kind;
	uint32_t id; // 0 for notifications and drops
	uint32_t code; // scancode, button index or notification
	bool pressed;
	uint32_t unicode;
	const char *mod; // held modifiers as letters of "SCAM" (shift, control, alt, meta)
	bool echo_or_doubleclick;
	int x, y; // positions (mouse)
	int rel_x, rel_y; // motion
	int mask; // button mask (mouse)
	const char *text;
};

#define P_STEP(m_kind, ...) \
	{ m_kind, __VA_ARGS__ }
#define P_KEY(m_id, m_code, m_pressed, m_unicode, m_mod, m_echo) \
	{ EXPECT_KEY, m_id, (uint32_t)(m_code), m_pressed, m_unicode, m_mod, m_echo, 0, 0, 0, 0, 0, nullptr }
#define P_MOTION(m_id, m_x, m_y, m_rx, m_ry, m_mask) \
	{ EXPECT_MOTION, m_id, 0, false, 0, "", false, m_x, m_y, m_rx, m_ry, m_mask, nullptr }
#define P_BUTTON(m_id, m_button, m_pressed, m_dbl, m_x, m_y, m_mask, m_mod) \
	{ EXPECT_BUTTON, m_id, m_button, m_pressed, 0, m_mod, m_dbl, m_x, m_y, 0, 0, m_mask, nullptr }
#define P_NOTIFY(m_what) \
	{ EXPECT_NOTIFICATION, 0, m_what, false, 0, "", false, 0, 0, 0, 0, 0, nullptr }
#define P_DROP(m_text) \
	{ EXPECT_DROP, 0, 0, false, 0, "", false, 0, 0, 0, 0, 0, m_text }

enum {
	N_MOUSE_ENTER = 3,
	N_MOUSE_EXIT = 4,
	N_FOCUS_IN = 5,
	N_FOCUS_OUT = 6,
	N_QUIT_REQUEST = 7,
};

struct Scenario {
	const char *name;
	Step steps[12];
	Expect expected[12];
};

static const Scenario scenarios[] = {
	{ "key press with its text is one event, the release another",
			{ { STEP_KEY_DOWN, K_A }, { STEP_TEXT, 0, 0, 0, 0, "a" }, { STEP_KEY_UP, K_A }, { STEP_POLL } },
			{ P_KEY(1, KEY_A, true, 'a', "", false), P_KEY(2, KEY_A, false, 0, "", false) } },
	{ "shift alone does not report shift; the letter after it does",
			{ { STEP_KEY_DOWN, K_SHIFT }, { STEP_KEY_DOWN, K_B }, { STEP_TEXT, 0, 0, 0, 0, "B" }, { STEP_KEY_UP, K_B }, { STEP_KEY_UP, K_SHIFT }, { STEP_POLL } },
			{ P_KEY(1, KEY_SHIFT, true, 0, "", false), P_KEY(2, KEY_B, true, 'B', "S", false), P_KEY(3, KEY_B, false, 0, "S", false), P_KEY(4, KEY_SHIFT, false, 0, "", false) } },
	{ "control and a letter types no character",
			{ { STEP_KEY_DOWN, K_CONTROL }, { STEP_KEY_DOWN, K_C }, { STEP_TEXT, 0, 0, 0, 0, "\x03" }, { STEP_KEY_UP, K_C }, { STEP_KEY_UP, K_CONTROL }, { STEP_POLL } },
			{ P_KEY(1, KEY_CONTROL, true, 0, "", false), P_KEY(2, KEY_C, true, 0, "C", false), P_KEY(3, KEY_C, false, 0, "C", false), P_KEY(4, KEY_CONTROL, false, 0, "", false) } },
	{ "right Alt with a character clears alt and control",
			{ { STEP_KEY_DOWN, K_ALTGR }, { STEP_KEY_DOWN, K_1 }, { STEP_TEXT, 0, 0, 0, 0, "\xc2\xb9" }, { STEP_POLL }, { STEP_KEY_UP, K_ALTGR }, { STEP_POLL } },
			{ P_KEY(1, KEY_MENU, true, 0, "", false), P_KEY(2, KEY_1, true, 0xB9, "", false), P_KEY(3, KEY_MENU, false, 0, "", false) } },
	{ "left Alt is the menu key and stays a modifier",
			{ { STEP_KEY_DOWN, K_ALT }, { STEP_KEY_DOWN, K_F1 }, { STEP_KEY_UP, K_F1 }, { STEP_KEY_UP, K_ALT }, { STEP_POLL } },
			{ P_KEY(1, KEY_MENU, true, 0, "", false), P_KEY(2, KEY_F1, true, 0, "A", false), P_KEY(3, KEY_F1, false, 0, "A", false), P_KEY(4, KEY_MENU, false, 0, "", false) } },
	{ "an automatic repeat is an echo",
			{ { STEP_KEY_DOWN, K_A }, { STEP_TEXT, 0, 0, 0, 0, "a" }, { STEP_KEY_REPEAT, K_A }, { STEP_TEXT, 0, 0, 0, 0, "a" }, { STEP_POLL } },
			{ P_KEY(1, KEY_A, true, 'a', "", false), P_KEY(2, KEY_A, true, 'a', "", true) } },
	// A character without a key message carries no key code: a key code there
	// would be held down with no release ever coming.
	{ "text without a key message is a press of its own; further characters too",
			{ { STEP_TEXT, 0, 0, 0, 0, "\xc3\xa9z" }, { STEP_POLL } },
			{ P_KEY(1, 0, true, 0xE9, "", false), P_KEY(2, 0, true, 'z', "", false) } },
	{ "a press typing two characters carries the first; the second is its own event",
			{ { STEP_KEY_DOWN, K_A }, { STEP_TEXT, 0, 0, 0, 0, "ab" }, { STEP_POLL } },
			{ P_KEY(1, KEY_A, true, 'a', "", false), P_KEY(2, 0, true, 'b', "", false) } },
	{ "keys with the desktop key codes",
			{ { STEP_KEY_DOWN, K_RETURN }, { STEP_KEY_DOWN, K_KP_ENTER }, { STEP_KEY_DOWN, K_BACKSPACE }, { STEP_KEY_DOWN, K_LOGO }, { STEP_KEY_DOWN, K_SEMICOLON }, { STEP_KEY_DOWN, K_COMMA }, { STEP_KEY_DOWN, K_APPLICATION }, { STEP_KEY_DOWN, K_KP_5 }, { STEP_KEY_DOWN, K_ESCAPE }, { STEP_POLL } },
			{ P_KEY(1, KEY_RETURN, true, 0, "", false), P_KEY(2, KEY_RETURN, true, 0, "", false), P_KEY(3, KEY_BACKSPACE, true, 0, "", false), P_KEY(4, KEY_MASK_META, true, 0, "", false), P_KEY(5, KEY_SEMICOLON, true, 0, "", false), P_KEY(6, KEY_COMMA, true, 0, "", false), P_KEY(7, KEY_UNKNOWN, true, 0, "", false), P_KEY(8, KEY_KP_5, true, 0, "", false), P_KEY(9, KEY_ESCAPE, true, 0, "", false) } },
	{ "focus in forgets held modifiers",
			{ { STEP_KEY_DOWN, K_SHIFT }, { STEP_FOCUS_OUT }, { STEP_FOCUS_IN }, { STEP_KEY_DOWN, K_A }, { STEP_POLL } },
			{ P_NOTIFY(N_FOCUS_OUT), P_NOTIFY(N_FOCUS_IN), P_KEY(1, KEY_SHIFT, true, 0, "", false), P_KEY(2, KEY_A, true, 0, "", false) } },
	{ "motion: client coordinates, relative from the previous, none after leaving",
			{ { STEP_MOTION, 0, 10, 20 }, { STEP_MOTION, 0, -5, 25 }, { STEP_POINTER_LEAVE }, { STEP_MOTION, 0, 30, 40 } },
			{ P_MOTION(1, 10, 20, 0, 0, 0), P_MOTION(2, -5, 25, -15, 5, 0), P_NOTIFY(N_MOUSE_EXIT), P_NOTIFY(N_MOUSE_ENTER), P_MOTION(3, 30, 40, 0, 0, 0) } },
	{ "buttons 1, 2, 3 with their masks; the second press is the double click",
			{ { STEP_BUTTON_DOWN, 1, 5, 6, 1 }, { STEP_BUTTON_UP, 1, 5, 6 }, { STEP_BUTTON_DOWN, 1, 5, 6, 2 }, { STEP_BUTTON_DOWN, 2, 5, 6, 1 }, { STEP_BUTTON_DOWN, 3, 5, 6, 1 }, { STEP_BUTTON_UP, 2, 5, 6 }, { STEP_BUTTON_UP, 3, 5, 6 }, { STEP_BUTTON_UP, 1, 5, 6 } },
			{ P_BUTTON(1, 1, true, false, 5, 6, 1, ""), P_BUTTON(2, 1, false, false, 5, 6, 0, ""), P_BUTTON(3, 1, true, true, 5, 6, 1, ""), P_BUTTON(4, 2, true, false, 5, 6, 3, ""), P_BUTTON(5, 3, true, false, 5, 6, 7, ""), P_BUTTON(6, 2, false, false, 5, 6, 5, ""), P_BUTTON(7, 3, false, false, 5, 6, 1, ""), P_BUTTON(8, 1, false, false, 5, 6, 0, "") } },
	{ "a wheel notch is a press and a release with the next id; a zero delta gives nothing",
			{ { STEP_WHEEL, 0, 0, 1, 0 }, { STEP_WHEEL, 0, 0, 0, 0 }, { STEP_WHEEL, 0, 0, -1, 0 }, { STEP_WHEEL, 0, 1, 0, 0 }, { STEP_WHEEL, 0, -1, 0, 0 } },
			{ P_BUTTON(1, 4, true, false, 0, 0, 0, ""), P_BUTTON(2, 4, false, false, 0, 0, 0, ""), P_BUTTON(3, 5, true, false, 0, 0, 0, ""), P_BUTTON(4, 5, false, false, 0, 0, 0, ""), P_BUTTON(5, 7, true, false, 0, 0, 0, ""), P_BUTTON(6, 7, false, false, 0, 0, 0, ""), P_BUTTON(7, 6, true, false, 0, 0, 0, ""), P_BUTTON(8, 6, false, false, 0, 0, 0, "") } },
	{ "captured: a virtual position moved by relative motion, no enter or exit, buttons at the virtual position",
			{ { STEP_MOTION, 0, 100, 100 }, { STEP_CAPTURE }, { STEP_RELATIVE_MOTION, 0, 7, -3 }, { STEP_POINTER_LEAVE }, { STEP_RELATIVE_MOTION, 0, 1, 1 }, { STEP_BUTTON_DOWN, 1, 50, 50, 1 } },
			{ P_MOTION(1, 100, 100, 0, 0, 0), P_MOTION(2, 107, 97, 7, -3, 0), P_MOTION(3, 108, 98, 0, 0, 0), P_BUTTON(4, 1, true, false, 108, 98, 1, "") } },
	{ "mouse events carry the held modifiers",
			{ { STEP_KEY_DOWN, K_CONTROL }, { STEP_POLL }, { STEP_BUTTON_DOWN, 1, 1, 2, 1 } },
			{ P_KEY(1, KEY_CONTROL, true, 0, "", false), P_BUTTON(2, 1, true, false, 1, 2, 1, "C") } },
	{ "closing asks to quit; focus changes are notified",
			{ { STEP_FOCUS_IN }, { STEP_CLOSE }, { STEP_FOCUS_OUT } },
			{ P_NOTIFY(N_FOCUS_IN), P_NOTIFY(N_QUIT_REQUEST), P_NOTIFY(N_FOCUS_OUT) } },
	{ "dropped files arrive in one call, in order",
			{ { STEP_DROP, 0, 0, 0, 0, "/tmp/a b.png\n/tmp/c.txt" } },
			{ P_DROP("/tmp/a b.png\n/tmp/c.txt") } },
};

} // namespace parity

#endif
