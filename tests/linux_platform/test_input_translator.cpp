/*
 * Feeds hand-made SDL events to InputTranslatorSDL and checks the result in two places: the log of
 * a LogLoop and the state of the shared input singleton. The fixture joins a fresh translator, the
 * singleton and a fresh loop for each test. Key messages are buffered until poll(), so a test must
 * call it before looking for them, while mouse buttons and motion take effect at once. The first
 * test replays the parity table against the log; the others cover cases such as a full key buffer,
 * broken UTF-8 and a missing main loop.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>

#include "core/input_map.h"
#include "core/os/keyboard.h"
#include "main/input_default.h"
#include "platform/linux/input_translator_sdl.h"
#include "tests/harness/error_capture.h"
#include "tests/linux_platform/linux_test.h"
#include "tests/platform_parity/parity_table.h"

// The translation from SDL events to engine events, with SDL events built
// here: no display is needed.

static int32_t sdl_key(int p_key) {
	// A parity key without a case here is sent as SDLK_UNKNOWN, so a key added to the table needs
	// a line in this switch too.
	switch (p_key) {
		case parity::K_A: return SDLK_a;
		case parity::K_B: return SDLK_b;
		case parity::K_C: return SDLK_c;
		case parity::K_1: return SDLK_1;
		case parity::K_SHIFT: return SDLK_LSHIFT;
		case parity::K_CONTROL: return SDLK_LCTRL;
		case parity::K_ALT: return SDLK_LALT;
		case parity::K_ALTGR: return SDLK_RALT;
		case parity::K_LOGO: return SDLK_LGUI;
		case parity::K_RETURN: return SDLK_RETURN;
		case parity::K_KP_ENTER: return SDLK_KP_ENTER;
		case parity::K_KP_5: return SDLK_KP_5;
		case parity::K_BACKSPACE: return SDLK_BACKSPACE;
		case parity::K_ESCAPE: return SDLK_ESCAPE;
		case parity::K_F1: return SDLK_F1;
		case parity::K_COMMA: return SDLK_COMMA;
		case parity::K_SEMICOLON: return SDLK_SEMICOLON;
		case parity::K_APPLICATION: return SDLK_APPLICATION;
		default: return SDLK_UNKNOWN;
	}
}

static int sdl_button(int p_engine_button) {
	// The numbers can't be passed through: the engine's 2 is the right button, while SDL's 2 is
	// the middle one. Any value other than 1 or 2 becomes the middle button.
	return p_engine_button == 1 ? SDL_BUTTON_LEFT : p_engine_button == 2 ? SDL_BUTTON_RIGHT : SDL_BUTTON_MIDDLE;
}

static SDL_Event window_event(Uint8 p_what, int p_data1 = 0, int p_data2 = 0) {
	SDL_Event ev;
	// SDL_Event is a union on the stack, so it is cleared first; the fields a helper doesn't set
	// then read as zero instead of garbage.
	SDL_zero(ev);
	ev.type = SDL_WINDOWEVENT;
	ev.window.event = p_what;
	ev.window.data1 = p_data1;
	ev.window.data2 = p_data2;
	return ev;
}

static SDL_Event key(bool p_down, int32_t p_sym, bool p_repeat = false) {
	SDL_Event ev;
	SDL_zero(ev);
	ev.type = p_down ? SDL_KEYDOWN : SDL_KEYUP;
	ev.key.state = p_down ? SDL_PRESSED : SDL_RELEASED;
	ev.key.repeat = p_repeat ? 1 : 0;
	ev.key.keysym.sym = p_sym;
	return ev;
}

static SDL_Event text(const char *p_text) {
	SDL_Event ev;
	SDL_zero(ev);
	ev.type = SDL_TEXTINPUT;
	// The event holds the text in a fixed array, so a longer string is cut to fit and still ends
	// in a null byte.
	SDL_strlcpy(ev.text.text, p_text, sizeof(ev.text.text));
	return ev;
}

// Carries both the absolute position and the relative movement; the scenarios fill in one pair and
// leave the other at zero.
static SDL_Event motion(int p_x, int p_y, int p_dx, int p_dy, Uint32 p_state = 0) {
	SDL_Event ev;
	SDL_zero(ev);
	ev.type = SDL_MOUSEMOTION;
	ev.motion.x = p_x;
	ev.motion.y = p_y;
	ev.motion.xrel = p_dx;
	ev.motion.yrel = p_dy;
	ev.motion.state = p_state;
	return ev;
}

static SDL_Event button(bool p_down, int p_sdl_button, int p_x, int p_y, int p_clicks) {
	SDL_Event ev;
	SDL_zero(ev);
	ev.type = p_down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
	ev.button.button = p_sdl_button;
	ev.button.state = p_down ? SDL_PRESSED : SDL_RELEASED;
	ev.button.clicks = p_clicks;
	ev.button.x = p_x;
	ev.button.y = p_y;
	return ev;
}

static SDL_Event wheel(int p_dx, int p_dy, int p_x, int p_y, bool p_flipped = false) {
	SDL_Event ev;
	SDL_zero(ev);
	ev.type = SDL_MOUSEWHEEL;
	ev.wheel.x = p_dx;
	ev.wheel.y = p_dy;
	ev.wheel.direction = p_flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
	ev.wheel.mouseX = p_x;
	ev.wheel.mouseY = p_y;
	return ev;
}

static SDL_Event drop(Uint32 p_type, const char *p_file = nullptr) {
	SDL_Event ev;
	SDL_zero(ev);
	ev.type = p_type;
	ev.drop.file = p_file ? SDL_strdup(p_file) : nullptr; // the receiver frees it
	return ev;
}

// The letters come in the fixed order S, C, A, M, so a plain string comparison is enough: shift
// with alt gives "SA", no modifier gives an empty string.
static std::string mod_letters(const InputModifierState &p_mod) {
	std::string s;
	if (p_mod.shift)
		s += "S";
	if (p_mod.control)
		s += "C";
	if (p_mod.alt)
		s += "A";
	if (p_mod.meta)
		s += "M";
	return s;
}

class TranslatorTest : public ::testing::Test {
protected:
	InputTranslatorSDL tr;
	LogLoop *loop = nullptr;

	void SetUp() override {
		loop = memnew(LogLoop);
		tr.set_input(test_input());
		// The pointer starts inside the window.
		tr.process_event(window_event(SDL_WINDOWEVENT_ENTER));
		// Attached only after the enter event, so the notification for it isn't logged and each
		// test starts with an empty log.
		tr.set_main_loop(loop);
		test_input()->set_main_loop(loop);
	}
	void TearDown() override {
		// The input singleton outlives the fixture, so it has to let go of the loop before the
		// loop is freed.
		test_input()->set_main_loop(nullptr);
		memdelete(loop);
	}
	// Ends one round of input: the buffered key messages are delivered first, then the drops are
	// flushed.
	void poll() {
		tr.process_key_events();
		tr.flush_drops();
	}
};

TEST_F(TranslatorTest, ParityScenariosGiveTheSameEngineEventsAsEveryDesktop) {
	for (const parity::Scenario &sc : parity::scenarios) {
		SCOPED_TRACE(sc.name);
		// Each scenario needs a clean start within one test, so the fixture is reset by hand. This
		// frees the loop of the previous SetUp, and the new translator starts its ids, key buffer
		// and mouse mode afresh. The loop of the last scenario is freed by googletest's own
		// TearDown.
		TearDown();
		tr = InputTranslatorSDL();
		SetUp();

		for (const parity::Step &st : sc.steps) {
			if (st.kind == parity::STEP_END)
				break;
			switch (st.kind) {
				case parity::STEP_KEY_DOWN: tr.process_event(key(true, sdl_key(st.key_or_button))); break;
				case parity::STEP_KEY_REPEAT: tr.process_event(key(true, sdl_key(st.key_or_button), true)); break;
				case parity::STEP_KEY_UP: tr.process_event(key(false, sdl_key(st.key_or_button))); break;
				case parity::STEP_TEXT: tr.process_event(text(st.text)); break;
				case parity::STEP_POLL: poll(); break;
				case parity::STEP_MOTION: tr.process_event(motion(st.x, st.y, 0, 0)); break;
				case parity::STEP_RELATIVE_MOTION: tr.process_event(motion(0, 0, st.x, st.y)); break;
				case parity::STEP_BUTTON_DOWN: tr.process_event(button(true, sdl_button(st.key_or_button), st.x, st.y, st.clicks)); break;
				case parity::STEP_BUTTON_UP: tr.process_event(button(false, sdl_button(st.key_or_button), st.x, st.y, 1)); break;
				case parity::STEP_WHEEL: tr.process_event(wheel(st.x, st.y, 0, 0)); break;
				case parity::STEP_CAPTURE: tr.set_mouse_mode(OS::MOUSE_MODE_CAPTURED); break;
				case parity::STEP_POINTER_LEAVE: tr.process_event(window_event(SDL_WINDOWEVENT_LEAVE)); break;
				case parity::STEP_POINTER_ENTER: tr.process_event(window_event(SDL_WINDOWEVENT_ENTER)); break;
				case parity::STEP_FOCUS_IN: tr.process_event(window_event(SDL_WINDOWEVENT_FOCUS_GAINED)); break;
				case parity::STEP_FOCUS_OUT: tr.process_event(window_event(SDL_WINDOWEVENT_FOCUS_LOST)); break;
				case parity::STEP_CLOSE: tr.process_event(window_event(SDL_WINDOWEVENT_CLOSE)); break;
				case parity::STEP_DROP: {
					tr.process_event(drop(SDL_DROPBEGIN));
					std::string all = st.text;
					size_t start = 0;
					// Sends one SDL_DROPFILE for each line. For "a\nb" the first pass finds the
					// newline at 1 and sends "a", the second starts at 2, finds none, sends "b"
					// and stops. An empty text still sends one empty name.
					while (true) {
						size_t nl = all.find('\n', start);
						tr.process_event(drop(SDL_DROPFILE, all.substr(start, nl == std::string::npos ? std::string::npos : nl - start).c_str()));
						if (nl == std::string::npos)
							break;
						start = nl + 1;
					}
					tr.process_event(drop(SDL_DROPCOMPLETE));
				} break;
				default: break;
			}
		}
		// Delivers what the last steps left waiting, for scenarios that don't end with a poll of
		// their own.
		poll();

		size_t n = 0;
		for (const parity::Expect &ex : sc.expected) {
			if (ex.kind == parity::EXPECT_END)
				break;
			SCOPED_TRACE("expected entry " + std::to_string(n));
			// This has to stop the test, since the next line would index past the end of the log.
			// It also leaves the scenarios after this one unrun.
			ASSERT_LT(n, loop->log.size());
			const LogLoop::Entry &got = loop->log[n++];
			switch (ex.kind) {
				case parity::EXPECT_NOTIFICATION:
					ASSERT_EQ(got.kind, LogLoop::NOTIFICATION);
					EXPECT_EQ(got.what, (int)ex.code);
					break;
				case parity::EXPECT_DROP:
					ASSERT_EQ(got.kind, LogLoop::DROP);
					EXPECT_EQ(got.files, ex.text);
					break;
				case parity::EXPECT_KEY: {
					ASSERT_EQ(got.kind, LogLoop::EVENT);
					const InputEvent &e = got.event;
					// The type is asserted before the fields are read, because only the group of
					// fields that belongs to the type has a meaning.
					ASSERT_EQ(e.type, InputEvent::KEY);
					EXPECT_EQ(e.ID, ex.id);
					EXPECT_EQ(e.key.scancode, ex.code);
					EXPECT_EQ(e.key.pressed, ex.pressed);
					EXPECT_EQ(e.key.unicode, ex.unicode);
					EXPECT_EQ(e.key.echo, ex.echo_or_doubleclick);
					EXPECT_EQ(mod_letters(e.key.mod), ex.mod);
				} break;
				case parity::EXPECT_MOTION: {
					ASSERT_EQ(got.kind, LogLoop::EVENT);
					const InputEvent &e = got.event;
					ASSERT_EQ(e.type, InputEvent::MOUSE_MOTION);
					EXPECT_EQ(e.ID, ex.id);
					EXPECT_EQ(e.mouse_motion.x, ex.x);
					EXPECT_EQ(e.mouse_motion.y, ex.y);
					EXPECT_EQ(e.mouse_motion.global_x, ex.x);
					EXPECT_EQ(e.mouse_motion.global_y, ex.y);
					EXPECT_EQ(e.mouse_motion.relative_x, ex.rel_x);
					EXPECT_EQ(e.mouse_motion.relative_y, ex.rel_y);
					EXPECT_EQ(e.mouse_motion.button_mask, ex.mask);
				} break;
				case parity::EXPECT_BUTTON: {
					ASSERT_EQ(got.kind, LogLoop::EVENT);
					const InputEvent &e = got.event;
					ASSERT_EQ(e.type, InputEvent::MOUSE_BUTTON);
					EXPECT_EQ(e.ID, ex.id);
					EXPECT_EQ(e.mouse_button.button_index, (int)ex.code);
					EXPECT_EQ(e.mouse_button.pressed, ex.pressed);
					EXPECT_EQ(e.mouse_button.doubleclick, ex.echo_or_doubleclick);
					EXPECT_EQ(e.mouse_button.x, ex.x);
					EXPECT_EQ(e.mouse_button.y, ex.y);
					EXPECT_EQ(e.mouse_button.button_mask, ex.mask);
					EXPECT_EQ(mod_letters(e.mouse_button.mod), ex.mod);
				} break;
				default:
					break;
			}
		}
		// The loop above only notices missing or wrong entries; this catches surplus ones, such as
		// an event delivered twice.
		EXPECT_EQ(loop->log.size(), n) << "more entries than expected";
	}
}

TEST_F(TranslatorTest, EventsReachTheInputState) {
	InputDefault *in = test_input();
	tr.process_event(key(true, SDLK_q));
	poll();
	EXPECT_TRUE(in->is_key_pressed(KEY_Q));
	tr.process_event(key(true, SDLK_q, true)); // an echo changes nothing
	tr.process_event(key(false, SDLK_q));
	poll();
	EXPECT_FALSE(in->is_key_pressed(KEY_Q));

	tr.process_event(button(true, SDL_BUTTON_RIGHT, 3, 4, 1));
	EXPECT_TRUE(in->is_mouse_button_pressed(BUTTON_RIGHT));
	// Button 2 has bit 1 of the mask, 1 << (2 - 1) = 2. No poll() is needed before these checks.
	EXPECT_EQ(tr.get_mouse_button_state(), 2);
	tr.process_event(button(false, SDL_BUTTON_RIGHT, 3, 4, 1));
	EXPECT_FALSE(in->is_mouse_button_pressed(BUTTON_RIGHT));

	tr.process_event(motion(40, 50, 0, 0));
	EXPECT_EQ(in->get_mouse_pos(), Point2(40, 50));
	EXPECT_EQ(tr.get_mouse_pos(), Point2(40, 50));
}

TEST_F(TranslatorTest, ExtraButtonsAndFlippedWheelsAndCombinedWheels) {
	tr.process_event(button(true, SDL_BUTTON_X1, 1, 1, 1)); // no engine meaning
	tr.process_event(wheel(0, 1, 9, 8, true)); // flipped: down
	tr.process_event(wheel(2, -3, 9, 8)); // one notch down, then one right
	std::vector<InputEvent> ev = loop->events();
	struct Want {
		int button;
		bool pressed;
	};
	// The flipped wheel turns +1 into down, button 5. In the second event the sizes 2 and 3 don't
	// count: each axis gives a single press and release, the vertical one first.
	const Want want[] = { { 5, true }, { 5, false }, { 5, true }, { 5, false }, { 7, true }, { 7, false } };
	ASSERT_EQ(ev.size(), sizeof(want) / sizeof(want[0]));
	for (size_t i = 0; i < ev.size(); i++) {
		// Ids start at 1 with the new translator, so this also shows that the ignored extra button
		// took none.
		EXPECT_EQ(ev[i].ID, i + 1);
		EXPECT_EQ(ev[i].mouse_button.button_index, want[i].button) << i;
		EXPECT_EQ(ev[i].mouse_button.pressed, want[i].pressed) << i;
		EXPECT_EQ(ev[i].mouse_button.x, 9);
		EXPECT_EQ(ev[i].mouse_button.y, 8);
	}
}

TEST_F(TranslatorTest, ThirdClickOfASeriesIsAPlainPress) {
	const int clicks[] = { 1, 2, 3, 4 };
	// SDL keeps counting within a series, and each even count is a double click: 2 and 4 are, 1
	// and 3 are not.
	const bool dbl[] = { false, true, false, true };
	for (int c : clicks) {
		tr.process_event(button(true, SDL_BUTTON_MIDDLE, 0, 0, c));
		tr.process_event(button(false, SDL_BUTTON_MIDDLE, 0, 0, c));
	}
	std::vector<InputEvent> ev = loop->events();
	ASSERT_EQ(ev.size(), 8u);
	// Every click logs a press and then a release, so click i is at i * 2 and i * 2 + 1. A release
	// never carries the double click flag.
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(ev[i * 2].mouse_button.doubleclick, dbl[i]) << i;
		EXPECT_FALSE(ev[i * 2 + 1].mouse_button.doubleclick) << i;
	}
}

TEST_F(TranslatorTest, WindowStateFromWindowEvents) {
	EXPECT_FALSE(tr.take_redraw_request());
	tr.process_event(window_event(SDL_WINDOWEVENT_EXPOSED));
	EXPECT_TRUE(tr.take_redraw_request());
	EXPECT_FALSE(tr.take_redraw_request()); // taken once

	tr.process_event(window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 500));
	EXPECT_EQ(tr.get_window_size(), Size2(800, 500));
	tr.process_event(window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 500)); // a zero size keeps the last
	EXPECT_EQ(tr.get_window_size(), Size2(800, 500));

	tr.process_event(window_event(SDL_WINDOWEVENT_MINIMIZED));
	EXPECT_TRUE(tr.is_minimized());
	tr.process_event(window_event(SDL_WINDOWEVENT_MAXIMIZED));
	EXPECT_FALSE(tr.is_minimized());
	EXPECT_TRUE(tr.is_maximized());
	tr.process_event(window_event(SDL_WINDOWEVENT_RESTORED));
	EXPECT_FALSE(tr.is_minimized());
	EXPECT_FALSE(tr.is_maximized());
	// The exposure's request was already taken above, so this one comes from the window events
	// sent since.
	EXPECT_TRUE(tr.take_redraw_request());
}

TEST_F(TranslatorTest, FullKeyBufferDropsTheMessageWithAReport) {
	ErrorCapture capture;
	// Presses and releases alternate and the count is even, so the buffer is filled exactly and
	// its last message is a release of X.
	for (int i = 0; i < InputTranslatorSDL::KEY_EVENT_BUFFER_SIZE; i++)
		tr.process_event(key(i % 2 == 0, SDLK_x));
	EXPECT_EQ(capture.count(), 0u);
	tr.process_event(key(true, SDLK_y)); // the 513th message of the poll
	// The report quotes the condition's source text, so renaming either identifier in the
	// translator changes the expected string.
	EXPECT_EQ(capture.last(), "Condition ' key_event_pos >= KEY_EVENT_BUFFER_SIZE ' is true.");
	poll();
	std::vector<InputEvent> ev = loop->events();
	ASSERT_EQ(ev.size(), (size_t)InputTranslatorSDL::KEY_EVENT_BUFFER_SIZE);
	EXPECT_EQ(ev.back().key.scancode, (uint32_t)KEY_X);
	// The buffer is empty again after the poll.
	tr.process_event(key(true, SDLK_y));
	poll();
	EXPECT_EQ(loop->events().back().key.scancode, (uint32_t)KEY_Y);
}

TEST_F(TranslatorTest, BrokenTextIsSkippedNotDelivered) {
	// Three kinds of bad UTF-8: a byte that is never valid, a three-byte sequence cut after two,
	// and an overlong form of '/'. The literal is split because a hex escape would otherwise
	// swallow the 'a' or 'b' after it.
	tr.process_event(text("\xff" "a\xe2\x82" "b\xc0\xaf"));
	poll();
	std::vector<InputEvent> ev = loop->events();
	ASSERT_EQ(ev.size(), 2u);
	EXPECT_EQ(ev[0].key.unicode, (uint32_t)'a');
	EXPECT_EQ(ev[1].key.unicode, (uint32_t)'b');
}

TEST_F(TranslatorTest, NothingIsDeliveredWithoutAMainLoop) {
	// Only the translator lets go of the loop; the fixture still owns it, so its log can be
	// checked below.
	tr.set_main_loop(nullptr);
	tr.process_event(window_event(SDL_WINDOWEVENT_CLOSE));
	tr.process_event(key(true, SDLK_a));
	tr.process_event(drop(SDL_DROPBEGIN));
	tr.process_event(drop(SDL_DROPFILE, "/x"));
	tr.process_event(drop(SDL_DROPCOMPLETE));
	poll();
	EXPECT_TRUE(loop->log.empty());
	// The count is exactly 1, so the enter, close and drop events took no id.
	EXPECT_EQ(tr.get_last_id(), 1u); // the key still took an id
}
