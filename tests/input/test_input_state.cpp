/*
 * Drives InputDefault, which turns incoming events into held keys, mouse buttons, actions, pointer
 * speed and vibration data, and forwards the events to a main loop. A test feeds
 * parse_input_event() or a setter, reads the resulting state back and looks at what a
 * RecordingLoop received. Frame numbers and the clock come from input_os() and are set by hand, so
 * timing results are exact; tests that move them set a common value again at their end. The action
 * map is a singleton, so the fixture clears it on both sides of a test.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include "core/globals.h"
#include "core/input_map.h"
#include "core/os/keyboard.h"
#include "tests/harness/error_capture.h"
#include "tests/input/input_test.h"

// A fresh input state per test, with the action map emptied.
class InputStateTest : public ::testing::Test {
protected:
	// Owned by the fixture and made anew in SetUp(), so no held key or stamp passes from one test
	// to the next.
	InputDefault *input = nullptr;
	// The shared singleton: cleared but not freed here.
	InputMap *map = nullptr;
	RecordingLoop *loop = nullptr;

	void _clear_map() {
		List<StringName> actions = map->get_actions();
		for (List<StringName>::Element *E = actions.front(); E; E = E->next())
			map->erase_action(E->get());
	}
	void SetUp() override {
		map = InputMap::get_singleton();
		_clear_map();
		// Fixed frame 0, idle frame 0, outside a fixed step: a known start for the press and
		// release stamps.
		input_os()->set_frames(0, 0, false);
		input = memnew(InputDefault);
		loop = memnew(RecordingLoop);
		input->set_main_loop(loop);
	}
	void TearDown() override {
		// The input object goes first because it was given a pointer to the loop.
		memdelete(input);
		memdelete(loop);
		_clear_map();
	}
};

TEST_F(InputStateTest, HeldKeysAndEcho) {
	map->add_action("jump");
	map->action_add_event("jump", key_event(KEY_SPACE, false));

	input->parse_input_event(key_event(KEY_SPACE, true));
	EXPECT_TRUE(input->is_key_pressed(KEY_SPACE));
	EXPECT_TRUE(input->is_action_pressed("jump"));

	// An echo is delivered but changes neither the keys nor the actions:
	// an echoed release (which a platform never sends) proves it.
	input->parse_input_event(key_event(KEY_SPACE, false, false, true));
	EXPECT_TRUE(input->is_key_pressed(KEY_SPACE));
	EXPECT_TRUE(input->is_action_pressed("jump"));
	ASSERT_EQ(loop->events.size(), 2u);
	// The echo arrives as the second event with its flag intact, although it changed no state.
	EXPECT_TRUE(loop->events[1].key.echo);

	input->parse_input_event(key_event(KEY_SPACE, false));
	EXPECT_FALSE(input->is_key_pressed(KEY_SPACE));
	EXPECT_FALSE(input->is_action_pressed("jump"));

	// scancode 0 changes nothing
	input->parse_input_event(key_event(0, true));
	// The press above must not mark entry 0 as held.
	EXPECT_FALSE(input->is_key_pressed(0));
}

TEST_F(InputStateTest, ShiftReleasedBeforeTheLetter) {
	map->add_action("shout");
	map->action_add_event("shout", key_event(KEY_A, false, true));

	input->parse_input_event(key_event(KEY_A, true, true));
	EXPECT_TRUE(input->is_action_pressed("shout"));
	input->parse_input_event(key_event(KEY_SHIFT, false));
	input->parse_input_event(key_event(KEY_A, false)); // no Shift any more
	// A release matches whatever its modifiers are. If it needed Shift like the press, letting go
	// of Shift first would leave the action held.
	EXPECT_FALSE(input->is_action_pressed("shout"));
	input->parse_input_event(key_event(KEY_A, true));
	// The press, by contrast, needs the bound Shift, so plain A does not start the action.
	EXPECT_FALSE(input->is_action_pressed("shout"));
}

TEST_F(InputStateTest, JustPressedAndReleasedFollowTheFrameCounters) {
	map->add_action("jump");
	map->action_add_event("jump", key_event(KEY_SPACE, false));
	InputTestOS *os = input_os();

	// The press below is stamped with fixed frame 7 and idle frame 20; the rows are all measured
	// against that pair.
	os->set_frames(7, 20, false);
	input->parse_input_event(key_event(KEY_SPACE, true));

	struct Row {
		uint64_t fixed, idle;
		bool in_fixed;
		bool just_pressed;
	};
	const Row after_press[] = {
		{ 7, 20, false, true }, // the idle step of the frame of the press
		{ 7, 20, true, true }, // a fixed step with the same fixed number
		{ 8, 20, true, false }, // the next fixed step
		{ 8, 21, false, false }, // the next idle frame
		{ 7, 21, true, true }, // inside a fixed step only fixed numbers count
	};
	// No event is sent inside this loop. Only the counters move, so differing answers come from
	// the comparison with the stamp.
	for (const Row &r : after_press) {
		SCOPED_TRACE(testing::Message() << r.fixed << "/" << r.idle << (r.in_fixed ? " fixed" : " idle"));
		os->set_frames(r.fixed, r.idle, r.in_fixed);
		EXPECT_TRUE(input->is_action_pressed("jump"));
		// Inside a fixed step the fixed numbers are compared, otherwise the idle ones. Row 7/21
		// fixed is true because 7 equals 7; row 8/21 idle is false because 21 is not 20.
		EXPECT_EQ(input->is_action_just_pressed("jump"), r.just_pressed);
		EXPECT_FALSE(input->is_action_just_released("jump"));
	}

	// a second press while held changes nothing, so the stamp stays old
	os->set_frames(9, 22, false);
	input->parse_input_event(key_event(KEY_SPACE, true));
	// Now at idle frame 22 while the stamp still says 20. A restamp on every repeated press would
	// make this true.
	EXPECT_FALSE(input->is_action_just_pressed("jump"));

	input->parse_input_event(key_event(KEY_SPACE, false));
	EXPECT_TRUE(input->is_action_just_released("jump"));
	// Both questions are asked in frame 22, but only the release happened in it.
	EXPECT_FALSE(input->is_action_just_pressed("jump"));
	os->set_frames(9, 23, false);
	EXPECT_FALSE(input->is_action_just_released("jump"));
	EXPECT_FALSE(input->is_action_pressed("jump"));

	// action_press and action_release stamp without an event
	size_t delivered = loop->events.size();
	// The press and the release below both fall in idle frame 23, and each has to be visible right
	// after its own call.
	input->action_press("jump");
	EXPECT_TRUE(input->is_action_just_pressed("jump"));
	input->action_release("jump");
	EXPECT_TRUE(input->is_action_just_released("jump"));
	// The count was taken before the two calls, so equality shows that the main loop got nothing
	// from them.
	EXPECT_EQ(loop->events.size(), delivered);

	// A name without any recorded state simply answers false.
	EXPECT_FALSE(input->is_action_pressed("never_seen"));
	EXPECT_FALSE(input->is_action_just_released("never_seen"));
	// The OS object outlives this test, so its counters go back to the fixture's starting values.
	os->set_frames(0, 0, false);
}

// Actions of a project's settings through the platform's input singleton
// and the main loop the platform hands it.
TEST_F(InputStateTest, ProjectActionsReachTheMainLoop) {
	Globals *globals = Globals::get_singleton();
	String project = String(VEXEL_TEST_FIXTURES) + "/input/project";
	// Must succeed before load_from_globals(), which reads the actions this project defines.
	ASSERT_EQ(globals->setup(project, ""), OK);
	map->load_from_globals();
	ASSERT_TRUE(map->has_action("jump"));
	ASSERT_TRUE(map->has_action("fire"));

	InputTestOS *os = input_os();
	// The singleton and not the fixture's instance: this test covers the path from the platform's
	// input to the platform's main loop.
	InputDefault *platform_input = Object::cast_to<InputDefault>(Input::get_singleton());
	ASSERT_TRUE(platform_input);
	RecordingLoop *game = memnew(RecordingLoop);
	// From here the platform holds the loop. The test ends with delete_main_loop() instead of a
	// memdelete, and game is not touched after that.
	os->set_main_loop(game);

	// One event, the idle frame it arrives in, and what the named action must answer straight
	// afterwards.
	struct Step {
		InputEvent ev;
		uint64_t idle;
		const char *action;
		bool pressed, just_pressed, just_released;
	};
	// An action has one held state, not a count per binding. Step 3 presses "jump" again with the
	// pad, yet the Space release in step 4 ends it; step 5 ends "fire" with a mouse button release
	// although Shift+F pressed it. An axis presses only when it is far enough out: -0.8 holds
	// "left", and -0.2 releases it although the sign is still the bound one.
	const Step steps[] = {
		{ key_event(KEY_SPACE, true), 1, "jump", true, true, false },
		{ key_event(KEY_F, true), 1, "fire", false, false, false }, // needs Shift
		{ key_event(KEY_F, true, true), 2, "fire", true, true, false },
		{ joy_button_event(0, 0, true), 3, "jump", true, false, false }, // already held
		{ key_event(KEY_SPACE, false), 4, "jump", false, false, true },
		{ mouse_button_event(BUTTON_LEFT, false), 5, "fire", false, false, true },
		{ joy_motion_event(0, 0, -0.8f), 6, "left", true, true, false },
		{ joy_motion_event(0, 0, -0.2f), 7, "left", false, false, true },
		{ joy_motion_event(0, 0, 0.8f), 7, "right", true, true, false },
	};
	for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
		const Step &s = steps[i];
		SCOPED_TRACE(testing::Message() << "step " << i);
		// The fixed number stays at 100 and the step is idle, so only s.idle decides the "just"
		// answers.
		os->set_frames(100, s.idle, false);
		platform_input->parse_input_event(s.ev);
		// Every step is forwarded exactly once, including step 1, which matches no press of
		// "fire".
		ASSERT_EQ(game->events.size(), i + 1);
		EXPECT_TRUE(game->events[i] == s.ev);
		EXPECT_EQ(Input::get_singleton()->is_action_pressed(s.action), s.pressed);
		EXPECT_EQ(Input::get_singleton()->is_action_just_pressed(s.action), s.just_pressed);
		EXPECT_EQ(Input::get_singleton()->is_action_just_released(s.action), s.just_released);
	}
	// "fire" was released at idle frame 5; one frame later that is old news
	os->set_frames(100, 6, false);
	EXPECT_FALSE(Input::get_singleton()->is_action_just_released("fire"));

	os->delete_main_loop();
	// with the main loop gone nothing is delivered any more
	platform_input->parse_input_event(key_event(KEY_SPACE, true));
	// Leaves Space up in the singleton, which lives on after this test.
	platform_input->parse_input_event(key_event(KEY_SPACE, false));
	os->set_frames(0, 0, false);
}

TEST_F(InputStateTest, MouseButtonsAndTouchEmulation) {
	input->parse_input_event(mouse_button_event(BUTTON_LEFT, true, 10, 20));
	EXPECT_TRUE(input->is_mouse_button_pressed(BUTTON_LEFT));
	EXPECT_FALSE(input->is_mouse_button_pressed(BUTTON_RIGHT));
	InputEvent dbl = mouse_button_event(BUTTON_LEFT, false);
	dbl.mouse_button.doubleclick = true;
	input->parse_input_event(dbl); // double-clicks change no state
	EXPECT_TRUE(input->is_mouse_button_pressed(BUTTON_LEFT));
	input->parse_input_event(mouse_button_event(BUTTON_LEFT, false));
	EXPECT_FALSE(input->is_mouse_button_pressed(BUTTON_LEFT));
	// The double-click event was left out of the state but still delivered, which makes three.
	ASSERT_EQ(loop->events.size(), 3u);

	// a huge index does not shift past the mask
	input->parse_input_event(mouse_button_event(40, true));
	EXPECT_FALSE(input->is_mouse_button_pressed(40));
	// Index 40 in a 32-bit shift can wrap around by 32 and land on button 8, so that one is
	// checked as well.
	EXPECT_FALSE(input->is_mouse_button_pressed(8));

	// Makes the indices below start at the first event after emulation is switched on.
	loop->events.clear();
	input->set_emulate_touch(true);
	EXPECT_TRUE(input->is_emulating_touchscreen());
	input->parse_input_event(mouse_button_event(BUTTON_LEFT, true, 10, 20));
	InputEvent motion;
	motion.type = InputEvent::MOUSE_MOTION;
	// Dragging depends on the mask carried by the motion event itself, which is why the same
	// motion with another mask gives no drag below.
	motion.mouse_motion.button_mask = BUTTON_MASK_LEFT;
	motion.mouse_motion.x = 12;
	motion.mouse_motion.y = 21;
	motion.mouse_motion.relative_x = 2;
	motion.mouse_motion.relative_y = 1;
	motion.mouse_motion.speed_x = 5;
	input->parse_input_event(motion);
	motion.mouse_motion.button_mask = BUTTON_MASK_RIGHT; // no drag without the left button
	input->parse_input_event(motion);
	input->parse_input_event(mouse_button_event(BUTTON_RIGHT, true)); // no touch for other buttons

	// Two for the left press, two for the left drag, one for the right-button motion and one for
	// the right press. The touch or drag comes before the mouse event it is made from, and the
	// mouse event is still sent.
	ASSERT_EQ(loop->events.size(), 6u);
	EXPECT_EQ(loop->events[0].type, InputEvent::SCREEN_TOUCH);
	EXPECT_EQ(loop->events[0].screen_touch.x, 10);
	EXPECT_EQ(loop->events[0].screen_touch.y, 20);
	EXPECT_TRUE(loop->events[0].screen_touch.pressed);
	EXPECT_EQ(loop->events[1].type, InputEvent::MOUSE_BUTTON);
	EXPECT_EQ(loop->events[2].type, InputEvent::SCREEN_DRAG);
	EXPECT_EQ(loop->events[2].screen_drag.x, 12);
	EXPECT_EQ(loop->events[2].screen_drag.relative_x, 2);
	EXPECT_EQ(loop->events[2].screen_drag.speed_x, 5.0f);
	EXPECT_EQ(loop->events[3].type, InputEvent::MOUSE_MOTION);
	EXPECT_EQ(loop->events[4].type, InputEvent::MOUSE_MOTION);
	EXPECT_EQ(loop->events[5].type, InputEvent::MOUSE_BUTTON);
}

// Speed is worked out in slices of 0.1 s. When a slice is complete, its own speed is blended with
// the previous result, which keeps a third of its weight.
TEST_F(InputStateTest, MouseSpeed) {
	struct Row {
		const char *what;
		uint64_t start;
	};
	// the second start lies just before the low 32 bits of the clock wrap
	const Row rows[] = {
		{ "plain", 1000000 },
		{ "across the 32-bit wrap", (1ull << 32) - 50000 },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		// Set before the instance is made, because its first slice is measured from this moment.
		input_os()->now = r.start;
		InputDefault *in = memnew(InputDefault);
		input_os()->now = r.start + 100000; // 0.1 s: one slice
		in->set_mouse_pos(Point2(10, -20));
		// the slice's speed (100, -200) keeps a third of the old (zero)
		EXPECT_NEAR(in->get_mouse_speed().x, 66.6667f, 0.01f);
		// The slice gives -20 px / 0.1 s = -200, and -200 + (0 + 200) / 3 = -133.333.
		EXPECT_NEAR(in->get_mouse_speed().y, -133.333f, 0.01f);
		EXPECT_EQ(in->get_mouse_pos(), Point2(10, -20));

		input_os()->now += 50000; // half a slice: no new slice yet
		// The 10 px moved here are kept for the slice that is still open; the reported speed stays
		// as it was.
		in->set_mouse_pos(Point2(20, -20));
		EXPECT_NEAR(in->get_mouse_speed().x, 66.6667f, 0.01f);
		input_os()->now += 50000; // completes a slice of 10 px
		// The position does not change, but time does: 50000 + 50000 fills the slice, and the 10
		// px from the call before give 100 px/s.
		in->set_mouse_pos(Point2(20, -20));
		// 100 + (66.6667 - 100) / 3 = 88.8889.
		EXPECT_NEAR(in->get_mouse_speed().x, 100.0f + (66.6667f - 100.0f) / 3.0f, 0.01f);
		memdelete(in);
	}
	input_os()->now = 1000000;
}

TEST_F(InputStateTest, CustomCursorSwitchesTheSystemPointer) {
	InputTestOS *os = input_os();
	os->mouse_mode = OS::MOUSE_MODE_VISIBLE;
	input->set_mouse_in_window(false); // without a custom cursor: nothing
	EXPECT_EQ(os->mouse_mode, OS::MOUSE_MODE_VISIBLE);

	// Held through a reference, so it needs no memdelete.
	RES cursor = memnew(Resource);
	input->set_custom_mouse_cursor(cursor, Vector2(3, 4));
	// The system pointer is hidden as soon as a custom cursor is set, since both would show
	// otherwise.
	EXPECT_EQ(os->mouse_mode, OS::MOUSE_MODE_HIDDEN);
	EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_HIDDEN);
	input->set_mouse_in_window(false);
	// Outside the window the system pointer has to be visible again; coming back hides it once
	// more.
	EXPECT_EQ(os->mouse_mode, OS::MOUSE_MODE_VISIBLE);
	input->set_mouse_in_window(true);
	EXPECT_EQ(os->mouse_mode, OS::MOUSE_MODE_HIDDEN);
	input->set_custom_mouse_cursor(RES());
	// An empty reference removes the custom cursor and brings the system pointer back.
	EXPECT_EQ(os->mouse_mode, OS::MOUSE_MODE_VISIBLE);
}

TEST_F(InputStateTest, Vibration) {
	struct Row {
		float weak, strong, duration;
		bool accepted;
	};
	// Strengths from 0 to 1 are accepted with both ends included, and the duration must be finite.
	// NaN gets rows of its own because it compares false with everything, so a plain test for too
	// low or too high lets it through.
	const Row rows[] = {
		{ 0.5f, 1.0f, 2.0f, true },
		{ 0.0f, 0.0f, 0.0f, true },
		{ 1.5f, 0.5f, 1.0f, false },
		{ 0.5f, -0.1f, 1.0f, false },
		{ NAN, 0.5f, 1.0f, false },
		{ 0.5f, NAN, 1.0f, false },
		{ 0.5f, 0.5f, INFINITY, false },
	};
	uint64_t t = 5000000;
	for (const Row &r : rows) {
		SCOPED_TRACE(testing::Message() << r.weak << " " << r.strong << " " << r.duration);
		// Runs while the clock still shows the previous time, which gives a refused start a known
		// state to leave alone: zero strength and the older timestamp.
		input->stop_joy_vibration(0);
		input_os()->now = ++t;
		input->start_joy_vibration(0, r.weak, r.strong, r.duration);
		if (r.accepted) {
			EXPECT_EQ(input->get_joy_vibration_strength(0), Vector2(r.weak, r.strong));
			EXPECT_EQ(input->get_joy_vibration_duration(0), r.duration);
			EXPECT_EQ(input->get_joy_vibration_timestamp(0), t);
		} else {
			EXPECT_EQ(input->get_joy_vibration_strength(0), Vector2());
			// The refused call changed nothing, so the time of the stop above is still there, one
			// tick before t.
			EXPECT_EQ(input->get_joy_vibration_timestamp(0), t - 1);
		}
	}
	input->start_joy_vibration(1, 0.3f, 0.4f, 1.0f);
	input_os()->now = ++t;
	input->stop_joy_vibration(1);
	EXPECT_EQ(input->get_joy_vibration_strength(1), Vector2());
	// Stopping records its own time as well; it does not keep that of the start.
	EXPECT_EQ(input->get_joy_vibration_timestamp(1), t);
	EXPECT_EQ(input->get_joy_vibration_strength(7), Vector2()); // never started
	input_os()->now = 1000000;
}

TEST_F(InputStateTest, ButtonAndAxisNames) {
	EXPECT_EQ(input->get_joy_button_string(JOY_BUTTON_0), "Face Button Bottom");
	EXPECT_EQ(input->get_joy_button_string(JOY_DPAD_RIGHT), "DPAD Right");
	EXPECT_EQ(input->get_joy_axis_string(JOY_ANALOG_1_Y), "Right Stick Y");
	EXPECT_EQ(input->get_joy_axis_string(JOY_ANALOG_R2), "R2");
	EXPECT_EQ(input->get_joy_button_index_from_string("Select"), JOY_SELECT);
	EXPECT_EQ(input->get_joy_axis_index_from_string("L2"), JOY_ANALOG_L2);

	// Created after the successful lookups, so the count at the end covers the four bad calls
	// only.
	ErrorCapture errors;
	EXPECT_EQ(input->get_joy_button_string(JOY_BUTTON_MAX), "");
	EXPECT_EQ(errors.last(), "Index p_button out of size (JOY_BUTTON_MAX).");
	// A negative index is refused in the same way as one past the end.
	EXPECT_EQ(input->get_joy_axis_string(-1), "");
	EXPECT_EQ(errors.last(), "Index p_axis out of size (JOY_AXIS_MAX).");
	EXPECT_EQ(input->get_joy_button_index_from_string("Nope"), -1);
	EXPECT_EQ(errors.last(), "Method/Function Failed, returning: -1");
	EXPECT_EQ(input->get_joy_axis_index_from_string("Nope"), -1);
	EXPECT_EQ(errors.count(), 4u);
}

TEST_F(InputStateTest, ScriptsSeeTheInputObject) {
	input->parse_input_event(key_event(KEY_Q, true));
	EXPECT_TRUE(bool(input->call("is_key_pressed", KEY_Q)));
	EXPECT_EQ(String(input->call("get_joy_button_string", JOY_START)), "Start");
	// The enum reaches scripts as a plain integer.
	EXPECT_EQ(int(input->call("get_mouse_mode")), (int)Input::MOUSE_MODE_VISIBLE);
}

// The binding index answers exactly what a walk over every action would.
TEST_F(InputStateTest, IndexedMatchingAgreesWithAFullWalk) {
	// A fixed seed, so a failure shows up again in the next run.
	uint32_t seed = 12345;
	// A small linear congruential generator that returns 0 to n - 1. It uses the upper bits
	// because the low bits of such a generator repeat after a short period. Unsigned arithmetic
	// makes the overflow well defined.
	auto rnd = [&seed](int n) {
		seed = seed * 1103515245u + 12345u;
		return (int)((seed >> 16) % (uint32_t)n);
	};
	// Draws from very small ranges, so that random events often hit random bindings. Bindings are
	// made unpressed and with a full axis value; events to be parsed may also be presses or weak
	// axis values.
	auto random_event = [&](bool p_for_binding) {
		InputEvent ev;
		switch (rnd(4)) {
			case 0:
				ev = key_event(KEY_A + rnd(4), !p_for_binding && rnd(2), rnd(2));
				ev.device = rnd(2);
				break;
			case 1:
				ev = joy_button_event(rnd(2), rnd(3), !p_for_binding && rnd(2));
				break;
			case 2:
				ev = joy_motion_event(rnd(2), rnd(2), rnd(2) ? 0.8f : -0.8f);
				// A value of 0.2 is on a bound side but too weak to press, so it acts as a
				// release.
				if (!p_for_binding && rnd(3) == 0)
					ev.joystick_motion.value = rnd(2) ? 0.2f : -0.2f;
				break;
			default:
				ev = mouse_button_event(1 + rnd(3), !p_for_binding && rnd(2));
				break;
		}
		return ev;
	};
	for (int a = 0; a < 30; a++) {
		StringName name = String("act") + itos(a);
		map->add_action(name);
		// The start value is drawn once, giving zero to three attempts per action. Actions without
		// bindings are part of the mix.
		for (int b = rnd(4); b > 0; b--)
			map->action_add_event(name, random_event(true));
	}
	// Taken once, as no action is added or removed after this point.
	List<StringName> actions = map->get_actions();
	for (int i = 0; i < 2000; i++) {
		InputEvent ev = random_event(false);
		input->parse_input_event(ev);
		for (List<StringName>::Element *E = actions.front(); E; E = E->next()) {
			// Asks about one action directly. Where it matches, the state that parse_input_event()
			// set must follow the event, pressed or released; actions that do not match are not
			// checked for this event.
			if (map->event_is_action(ev, E->get())) {
				ASSERT_EQ(input->is_action_pressed(E->get()), ev.is_pressed()) << i << " " << String(E->get()).utf8().get_data();
			}
		}
	}
}
