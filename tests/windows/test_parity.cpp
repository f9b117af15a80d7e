/*
 * Checks that input scenarios shared between platforms give the expected log when they arrive
 * through the Windows window procedure. Player turns each neutral step into messages and tracks
 * held modifiers and buttons, because Windows repeats that state in later messages. For each
 * scenario the test resets the window and the log, plays the steps, flushes the buffered keys and
 * compares the log entry by entry, with event ids taken relative to the first event.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform_parity/parity_table.h"
#include "tests/windows/windows_test.h"

#include <shlobj.h>

// The platform-neutral scenarios, played as the window messages Windows
// sends for them.

namespace {

// Bits of a key message's lParam: 24 marks an extended key, 30 a key that was already down, 31 a
// release. The last one is cast before the shift because bit 31 doesn't fit a positive int.
const LPARAM EXTENDED_KEY = 1 << 24;
const LPARAM PREVIOUS_DOWN = 1 << 30;
const LPARAM RELEASING = (LPARAM)1 << 31;

struct WinKey {
	WPARAM vk;
	LPARAM flags;
};

WinKey _win_key(int p_key) {
	switch (p_key) {
		case parity::K_A:
			return { 'A', 0 };
		case parity::K_B:
			return { 'B', 0 };
		case parity::K_C:
			return { 'C', 0 };
		case parity::K_1:
			return { '1', 0 };
		case parity::K_SHIFT:
			return { VK_SHIFT, 0 };
		case parity::K_CONTROL:
			return { VK_CONTROL, 0 };
		case parity::K_ALT:
			return { VK_MENU, 0 };
		case parity::K_ALTGR:
			// Left and right Alt share one virtual key and only the extended bit tells them apart,
			// as with Return and keypad Enter below.
			return { VK_MENU, EXTENDED_KEY };
		case parity::K_LOGO:
			return { VK_LWIN, EXTENDED_KEY };
		case parity::K_RETURN:
			return { VK_RETURN, 0 };
		case parity::K_KP_ENTER:
			return { VK_RETURN, EXTENDED_KEY };
		case parity::K_KP_5:
			return { VK_NUMPAD5, 0 };
		case parity::K_BACKSPACE:
			return { VK_BACK, 0 };
		case parity::K_ESCAPE:
			return { VK_ESCAPE, 0 };
		case parity::K_F1:
			return { VK_F1, 0 };
		case parity::K_COMMA:
			return { VK_OEM_COMMA, 0 };
		case parity::K_SEMICOLON:
			return { VK_OEM_1, 0 };
		case parity::K_APPLICATION:
			return { VK_APPS, EXTENDED_KEY };
		// An unmapped key becomes virtual key 0, and its message is still sent.
		default:
			return { 0, 0 };
	}
}

// Plays the steps as Windows would send them; keeps what the user holds.
class Player {
	HWND hwnd;
	bool alt = false, shift = false, control = false;
	// Buttons held now: bit 1 is left, 2 is right, 4 is middle.
	int buttons = 0;

	WPARAM _mouse_wparam() const {
		WPARAM w = 0;
		if (buttons & 1)
			w |= MK_LBUTTON;
		if (buttons & 2)
			w |= MK_RBUTTON;
		if (buttons & 4)
			w |= MK_MBUTTON;
		if (shift)
			w |= MK_SHIFT;
		if (control)
			w |= MK_CONTROL;
		return w;
	}

	void send(UINT m, WPARAM w, LPARAM l) {
		// Calls the procedure directly, so the message is fully handled before this returns and no
		// queue can reorder it.
		win_os()->WndProc(hwnd, m, w, l);
	}

public:
	explicit Player(HWND p_hwnd) :
			hwnd(p_hwnd) {}

	void play(const parity::Step &s) {
		switch (s.kind) {
			case parity::STEP_KEY_DOWN:
			case parity::STEP_KEY_REPEAT: {
				WinKey k = _win_key(s.key_or_button);
				// The 1 is the repeat count. A repeat differs from a first press only in the
				// previous-state bit.
				LPARAM l = 1 | k.flags | (s.kind == parity::STEP_KEY_REPEAT ? PREVIOUS_DOWN : 0);
				// Alt held (without Control, as with AltGr) makes keys system keys
				bool sys = (k.vk == VK_MENU && !control) || (alt && !control);
				// The kind of message depends on the state before this key, so the flags change
				// only afterwards. Control pressed while Alt is held is still a system key; Alt
				// pressed while Control is held, as AltGr does, is an ordinary one.
				send(sys ? WM_SYSKEYDOWN : WM_KEYDOWN, k.vk, l);
				if (k.vk == VK_MENU)
					alt = true;
				if (k.vk == VK_SHIFT)
					shift = true;
				if (k.vk == VK_CONTROL)
					control = true;
			} break;
			case parity::STEP_KEY_UP: {
				WinKey k = _win_key(s.key_or_button);
				// The alt flag is still set when Alt itself goes up, so without Control that
				// release is a system key too.
				bool sys = alt && !control;
				send(sys ? WM_SYSKEYUP : WM_KEYUP, k.vk, 1 | k.flags | PREVIOUS_DOWN | RELEASING);
				if (k.vk == VK_MENU)
					alt = false;
				if (k.vk == VK_SHIFT)
					shift = false;
				if (k.vk == VK_CONTROL)
					control = false;
			} break;
			case parity::STEP_TEXT: {
				String text = String::utf8(s.text);
				for (int i = 0; i < text.length(); i++)
					send(WM_CHAR, (WPARAM)text[i], 1);
			} break;
			case parity::STEP_POLL:
				// Key messages wait in a buffer until this call, so a scenario decides where
				// between its steps the flush happens.
				win_os()->process_key_events();
				break;
			case parity::STEP_MOTION:
				send(WM_MOUSEMOVE, _mouse_wparam(), MAKELPARAM(s.x, s.y));
				break;
			case parity::STEP_RELATIVE_MOTION: {
				// The pointer moves away from the centre and is warped back,
				// which Windows reports as one more motion to the centre.
				Size2 size = win_os()->get_window_size();
				int cx = (int)size.width / 2, cy = (int)size.height / 2;
				// The step is an offset from the centre. In a 640 by 480 window a step of (5, -3)
				// sends (325, 237) and then (320, 240).
				send(WM_MOUSEMOVE, _mouse_wparam(), MAKELPARAM(cx + s.x, cy + s.y));
				send(WM_MOUSEMOVE, _mouse_wparam(), MAKELPARAM(cx, cy));
			} break;
			case parity::STEP_BUTTON_DOWN:
			case parity::STEP_BUTTON_UP: {
				bool down = s.kind == parity::STEP_BUTTON_DOWN;
				// Buttons count from 1, so button 3 gives bit 4 here and row 2 of the message
				// table.
				int bit = 1 << (s.key_or_button - 1);
				// Updated before the message is built: Windows includes the button in the flags of
				// its own press and leaves it out of its release.
				if (down)
					buttons |= bit;
				else
					buttons &= ~bit;
				static const UINT msgs[3][3] = {
					{ WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK },
					{ WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK },
					{ WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK },
				};
				// Windows sends the double-click message in place of the second press, so two or
				// more clicks pick the last column. A release ignores the click count.
				int which = !down ? 1 : (s.clicks >= 2 ? 2 : 0);
				send(msgs[s.key_or_button - 1][which], _mouse_wparam(), MAKELPARAM(s.x, s.y));
			} break;
			case parity::STEP_WHEEL: {
				// Wheel messages carry screen coordinates, unlike the button messages, so the
				// client origin is converted first.
				POINT p = { 0, 0 };
				ClientToScreen(hwnd, &p);
				LPARAM at = MAKELPARAM(p.x, p.y);
				// A purely horizontal step sends no vertical message, while a step of (0, 0) still
				// sends one with delta 0. A y of -1 becomes -120, stored as 0xFF88 in the high
				// word.
				if (s.y != 0 || s.x == 0)
					send(WM_MOUSEWHEEL, MAKEWPARAM(_mouse_wparam(), (WORD)(s.y * WHEEL_DELTA)), at);
				if (s.x != 0)
					send(WM_MOUSEHWHEEL, MAKEWPARAM(_mouse_wparam(), (WORD)(s.x * WHEEL_DELTA)), at);
			} break;
			case parity::STEP_CAPTURE:
				win_os()->set_mouse_mode(OS::MOUSE_MODE_CAPTURED);
				break;
			case parity::STEP_POINTER_LEAVE:
				send(WM_MOUSELEAVE, 0, 0);
				break;
			case parity::STEP_POINTER_ENTER:
				break; // Windows learns it from the next motion
			case parity::STEP_FOCUS_IN:
				send(WM_ACTIVATE, WA_ACTIVE, 0);
				break;
			case parity::STEP_FOCUS_OUT:
				send(WM_ACTIVATE, WA_INACTIVE, 0);
				break;
			case parity::STEP_CLOSE:
				send(WM_CLOSE, 0, 0);
				break;
			case parity::STEP_DROP: {
				// a drop handle as the shell makes it: the header, then the
				// paths as wide strings with an empty one at the end
				String paths = String::utf8(s.text);
				Vector<String> list = paths.split("\n");
				// Starts at 1 for the closing empty string. The paths "a" and "bc" need 1 + 2 + 3
				// = 6 characters.
				size_t chars = 1;
				for (int i = 0; i < list.size(); i++)
					chars += list[i].length() + 1;
				// GHND memory is zeroed, so the header fields not set below are 0.
				HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
				DROPFILES *df = (DROPFILES *)GlobalLock(mem);
				df->pFiles = sizeof(DROPFILES);
				df->fWide = TRUE;
				wchar_t *dst = (wchar_t *)((char *)df + sizeof(DROPFILES));
				for (int i = 0; i < list.size(); i++) {
					for (int c = 0; c < list[i].length(); c++)
						*dst++ = (wchar_t)list[i][c];
					*dst++ = 0;
				}
				*dst = 0;
				GlobalUnlock(mem);
				send(WM_DROPFILES, (WPARAM)mem, 0); // the window procedure frees it
			} break;
			case parity::STEP_END:
				break;
		}
	}
};

// The letters come in the fixed order S, C, A, M, because the result is compared as a string:
// shift with alt is "SA".
std::string _mods(const InputModifierState &m) {
	std::string s;
	if (m.shift)
		s += "S";
	if (m.control)
		s += "C";
	if (m.alt)
		s += "A";
	if (m.meta)
		s += "M";
	return s;
}


} // namespace

TEST(WindowsParity, NeutralScenariosThroughTheWindowProcedure) {
	HWND hwnd = win_os()->get_window_handle();
	ASSERT_NE(hwnd, nullptr);
	for (const parity::Scenario &sc : parity::scenarios) {
		SCOPED_TRACE(sc.name);
		// fresh state: modifiers forgotten, pointer without a previous position
		win_os()->set_mouse_mode(OS::MOUSE_MODE_VISIBLE);
		win_os()->WndProc(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
		win_os()->WndProc(hwnd, WM_MOUSELEAVE, 0, 0);
		win_os()->process_key_events();
		// Cleared last, because the activation and the pointer leaving produce notifications of
		// their own.
		win_loop()->clear();

		Player player(hwnd);
		for (const parity::Step &st : sc.steps) {
			if (st.kind == parity::STEP_END)
				break;
			player.play(st);
		}
		// Keys still in the buffer must reach the log before it is read.
		win_os()->process_key_events();
		win_os()->set_mouse_mode(OS::MOUSE_MODE_VISIBLE);

		std::vector<parity::Expect> expect;
		for (const parity::Expect &e : sc.expected) {
			if (e.kind == parity::EXPECT_END)
				break;
			expect.push_back(e);
		}

		std::vector<RecordingLoop::Entry> got = win_loop()->log;
		// Windows learns that the pointer is inside from its first motion: the
		// enter notification of that motion is part of the starting state.
		if (!got.empty() && got[0].kind == RecordingLoop::Entry::NOTIFICATION && got[0].what == MainLoop::NOTIFICATION_WM_MOUSE_ENTER)
			got.erase(got.begin());

		// Stops here on a mismatch, since the loop below indexes both lists with one counter.
		ASSERT_EQ(got.size(), expect.size());
		uint32_t id_base = 0;
		bool have_base = false;
		for (size_t i = 0; i < got.size(); i++) {
			const parity::Expect &x = expect[i];
			const RecordingLoop::Entry &g = got[i];
			SCOPED_TRACE(i);
			switch (x.kind) {
				case parity::EXPECT_NOTIFICATION:
					ASSERT_EQ(g.kind, RecordingLoop::Entry::NOTIFICATION);
					EXPECT_EQ(g.what, (int)x.code);
					// Skips the event checks: notifications and drops take no part in the id
					// comparison.
					continue;
				case parity::EXPECT_DROP:
					ASSERT_EQ(g.kind, RecordingLoop::Entry::DROP);
					EXPECT_EQ(g.files, x.text);
					continue;
				default:
					break;
			}
			ASSERT_EQ(g.kind, RecordingLoop::Entry::EVENT);
			const InputEvent &e = g.event;
			SCOPED_TRACE(std::string(String(e).utf8().get_data()));
			if (!have_base) {
				// The first event fixes the base. If its ID is 57 and the table says 1, the base
				// is 56, and an event listed as 2 must have ID 58. A separate flag is kept because
				// 0 is a possible base.
				id_base = e.ID - x.id;
				have_base = true;
			}
			EXPECT_EQ(e.ID - id_base, x.id);
			switch (x.kind) {
				case parity::EXPECT_KEY:
					ASSERT_EQ(e.type, InputEvent::KEY);
					EXPECT_EQ(e.key.scancode, x.code);
					EXPECT_EQ(e.key.pressed, x.pressed);
					EXPECT_EQ(e.key.unicode, x.unicode);
					EXPECT_EQ(_mods(e.key.mod), x.mod);
					EXPECT_EQ(e.key.echo, x.echo_or_doubleclick);
					break;
				case parity::EXPECT_MOTION:
					ASSERT_EQ(e.type, InputEvent::MOUSE_MOTION);
					EXPECT_EQ(e.mouse_motion.x, x.x);
					EXPECT_EQ(e.mouse_motion.y, x.y);
					EXPECT_EQ(e.mouse_motion.relative_x, x.rel_x);
					EXPECT_EQ(e.mouse_motion.relative_y, x.rel_y);
					EXPECT_EQ(e.mouse_motion.button_mask, x.mask);
					break;
				case parity::EXPECT_BUTTON:
					ASSERT_EQ(e.type, InputEvent::MOUSE_BUTTON);
					EXPECT_EQ(e.mouse_button.button_index, (int)x.code);
					EXPECT_EQ(e.mouse_button.pressed, x.pressed);
					EXPECT_EQ(e.mouse_button.doubleclick, x.echo_or_doubleclick);
					EXPECT_EQ(e.mouse_button.x, x.x);
					EXPECT_EQ(e.mouse_button.y, x.y);
					EXPECT_EQ(e.mouse_button.button_mask, x.mask);
					EXPECT_EQ(_mods(e.mouse_button.mod), x.mod);
					break;
				default:
					break;
			}
		}
	}
}
