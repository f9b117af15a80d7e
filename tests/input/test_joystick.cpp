/*
 * Checks joypads: how mapping lines are read, how raw buttons, axes and hats become engine events,
 * and what connecting, unplugging or changing a mapping does to the state. A test connects a
 * device with a guid, which selects the mapping line; then it makes raw calls as a driver would
 * and compares the events that reach a RecordingLoop. A raw call takes the last event id and
 * returns the new one. InputDefault reads extra mappings from the environment when it is
 * constructed, so the variable has to be set or cleared before that.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <map>
#include <string>

#include "core/input_map.h"
#include "core/object_type_db.h"
#include "main/default_controller_mappings.h"
#include "tests/harness/error_capture.h"
#include "tests/input/input_test.h"

// Guid, name, then output:input pairs. It covers what the built-in XInput line lacks: two D-pad
// directions on one axis, a single hat bit and a button that drives an axis. The last fields are
// broken on purpose: one has blanks around it, one has no colon, one has no output and one names
// an unknown output. The parser must pass over them and keep the rest.
static const char *TEST_PAD = "03000000999900000a0a000000000000,Test Pad,a:b2,leftx:a1,dpup:a3,dpdown:a3,dpleft:h0.8,lefttrigger:a4,x:a5,righty:b4, platform:Linux ,nonsense,:b1,frobnicate:b3,";

// Null removes the variable. The final 1 passed to setenv() overwrites a value that is already
// there.
static void _set_env(const char *p_value) {
	if (p_value)
		setenv("SDL_GAMECONTROLLERCONFIG", p_value, 1);
	else
		unsetenv("SDL_GAMECONTROLLERCONFIG");
}

class JoystickTest : public ::testing::Test {
protected:
	InputDefault *input = nullptr;
	RecordingLoop *loop = nullptr;

	void SetUp() override {
		// Must come before the InputDefault is made; a variable set on the machine would otherwise
		// add lines and upset the mapping counts.
		_set_env(nullptr);
		input = memnew(InputDefault);
		loop = memnew(RecordingLoop);
		input->set_main_loop(loop);
	}
	void TearDown() override {
		memdelete(input);
		memdelete(loop);
		// The action map outlives the fixture, so actions added by a test are taken out here.
		List<StringName> actions = InputMap::get_singleton()->get_actions();
		for (List<StringName>::Element *E = actions.front(); E; E = E->next())
			InputMap::get_singleton()->erase_action(E->get());
	}
};

TEST_F(JoystickTest, BuiltInDatabase) {
	int count = 0;
	// The table has no stored length; a null pointer ends it.
	while (DefaultControllerMappings::mappings[count])
		count++;
	ASSERT_EQ(count, 46);
	// Equals the length of the table, so no built-in line was dropped while loading.
	EXPECT_EQ(input->get_mapping_count(), 46);
	EXPECT_EQ(String(DefaultControllerMappings::mappings[0]).get_slice(",", 1), "RetroUSB.com RetroPad");
	EXPECT_STREQ(DefaultControllerMappings::mappings[45],
			"__XINPUT_DEVICE__,XInput Gamepad,a:b12,b:b13,x:b14,y:b15,start:b4,back:b5,leftstick:b6,rightstick:b7,leftshoulder:b8,rightshoulder:b9,dpup:b0,dpdown:b1,dpleft:b2,dpright:b3,leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,");
}

// Every bind of every built-in line translates its raw input to the named
// engine button or axis.
TEST_F(JoystickTest, EveryBuiltInLineParses) {
	// The engine's number for each output name, written out here so that the parser is checked
	// against an independent table.
	static const std::map<std::string, int> buttons = {
		{ "a", 0 }, { "b", 1 }, { "x", 2 }, { "y", 3 }, { "leftshoulder", 4 }, { "rightshoulder", 5 }, { "lefttrigger", 6 },
		{ "righttrigger", 7 }, { "leftstick", 8 }, { "rightstick", 9 }, { "back", 10 }, { "start", 11 }, { "dpup", 12 },
		{ "dpdown", 13 }, { "dpleft", 14 }, { "dpright", 15 }, { "guide", 16 }
	};
	static const std::map<std::string, int> axes = { { "leftx", 0 }, { "lefty", 1 }, { "rightx", 2 }, { "righty", 3 } };

	// Counts up once per bind, not per line, so that every bind gets a device without earlier raw
	// state.
	int device = 0;
	for (int l = 0; DefaultControllerMappings::mappings[l]; l++) {
		String line = DefaultControllerMappings::mappings[l];
		SCOPED_TRACE(line.utf8().get_data());
		Vector<String> fields = line.split(",");
		// The guid, the name and at least one bind.
		ASSERT_GE(fields.size(), 3);
		ASSERT_EQ(fields[0].length() == 32 || fields[0] == "__XINPUT_DEVICE__", true);

		std::map<std::string, std::string> by_input; // the last bind of an input wins
		for (int f = 2; f < fields.size(); f++) {
			// The trailing comma of a line leaves an empty last field.
			if (fields[f].empty())
				continue;
			std::string out = fields[f].get_slice(":", 0).utf8().get_data();
			std::string in = fields[f].get_slice(":", 1).utf8().get_data();
			// An unknown output would be skipped by the parser without an event, so a misspelled
			// name in the table is caught here.
			ASSERT_TRUE(buttons.count(out) || axes.count(out)) << out;
			by_input[in] = out;
		}
		ASSERT_FALSE(by_input.empty());

		for (const auto &bind : by_input) {
			SCOPED_TRACE(bind.first + " -> " + bind.second);
			device++;
			input->joy_connection_changed(device, true, "pad", fields[0]);
			// Stops here on failure: without the mapping the raw input would pass through
			// unchanged and the checks below would mislead.
			ASSERT_TRUE(input->is_joy_mapped(device));
			// The name from the line takes the place of the "pad" the driver reported.
			EXPECT_EQ(input->get_joy_name(device), fields[1]);
			loop->events.clear();

			const std::string &in = bind.first;
			char kind = in[0];
			// Skips the kind letter, so "b12" gives 12. For a hat this number is not used.
			int raw = atoi(in.c_str() + 1);
			bool to_axis = axes.count(bind.second) != 0;
			int target = to_axis ? axes.at(bind.second) : buttons.at(bind.second);
			// Each kind gets one input that should trigger the bind: a press, an axis at 0.75 in a
			// -1..1 range, or a hat mask. In "h0.8" the mask begins at the fourth character, which
			// gives 8.
			if (kind == 'b')
				input->joy_button(0, device, raw, true);
			else if (kind == 'a')
				input->joy_axis(0, device, raw, InputDefault::JoyAxis{ -1, 0.75f });
			else if (kind == 'h')
				input->joy_hat(0, device, atoi(in.c_str() + 3));
			else
				FAIL() << "unknown input kind";

			// a positive value on a D-pad axis presses the higher button of the pair
			if (!to_axis && kind == 'a' && target >= 12 && target <= 15)
				target = target <= 13 ? 13 : 15;

			ASSERT_FALSE(loop->events.empty());
			// The last event is the one to check, because a trigger bound to an axis sends a
			// motion first and then its button.
			const InputEvent &ev = loop->events.back();
			EXPECT_EQ(ev.device, device);
			if (to_axis) {
				EXPECT_EQ(ev.type, InputEvent::JOYSTICK_MOTION);
				EXPECT_EQ(ev.joystick_motion.axis, target);
				// Both sources exceed this: an axis arrives as 0.75 and a pressed button as 1.
				EXPECT_GT(ev.joystick_motion.value, 0.5f);
			} else {
				EXPECT_EQ(ev.type, InputEvent::JOYSTICK_BUTTON);
				EXPECT_EQ(ev.joystick_button.button_index, target);
				EXPECT_TRUE(ev.joystick_button.pressed);
			}
		}
	}
}

struct RawOp {
	char kind; // 'b' button, 'a' axis, 'h' hat
	// In a hat mask 1 is up, 2 right, 4 down and 8 left, so 3 is up-right and 12 down-left.
	int index; // raw button or axis; the mask for a hat
	float value; // pressed (0/1) for buttons
	// Lower end of the axis range: -1 for a centred axis, 0 for one that runs from 0 to 1. Buttons
	// and hats ignore it.
	int min;
};

struct Expect {
	int type; // InputEvent::JOYSTICK_BUTTON or JOYSTICK_MOTION
	int index;
	float value; // pressed (0/1) for buttons
};

// The operations run in order on one freshly connected device. The expected list is complete: an
// extra event fails the case just as a missing one does.
struct TranslationCase {
	const char *what;
	const char *guid; // "" for a pad without a mapping
	std::vector<RawOp> ops;
	std::vector<Expect> expected;
};

static const int B = InputEvent::JOYSTICK_BUTTON;
static const int A = InputEvent::JOYSTICK_MOTION;
static const char *XINPUT = "__XINPUT_DEVICE__";
// Has to stay equal to the first field of TEST_PAD, or its cases would run on an unmapped pad.
static const char *TESTPAD = "03000000999900000a0a000000000000";

TEST_F(JoystickTest, RawEventsBecomeEngineEvents) {
	// Registered before the devices connect below, so that their guid finds this line.
	input->parse_mapping(TEST_PAD);
	// A 0..1 axis is stretched for an ordinary axis, 2 * 0.75 - 1 = 0.5, while a centred axis is
	// squeezed for a trigger, (0.5 + 1) / 2 = 0.75. A jump from 0.9 to -0.9 first sends 0.1, a
	// weak value on the old side, so that an action bound to that side is let go before the new
	// side is reported. After 0.5 the move to 0.505 is dropped and 0.49 gets through. Where one
	// axis serves two D-pad buttons, the held one is released before the other is pressed.
	const TranslationCase cases[] = {
		// no mapping
		{ "button as it is", "", { { 'b', 3, 1, 0 } }, { { B, 3, 1 } } },
		{ "the same state again sends nothing", "", { { 'b', 3, 1, 0 }, { 'b', 3, 1, 0 }, { 'b', 3, 0, 0 } }, { { B, 3, 1 }, { B, 3, 0 } } },
		{ "centred axis", "", { { 'a', 2, 0.6f, -1 } }, { { A, 2, 0.6f } } },
		{ "a 0..1 axis is spread to -1..1", "", { { 'a', 5, 0.75f, 0 } }, { { A, 5, 0.5f } } },
		{ "a move below the filter is dropped", "", { { 'a', 1, 0.5f, -1 }, { 'a', 1, 0.505f, -1 }, { 'a', 1, 0.49f, -1 } }, { { A, 1, 0.5f }, { A, 1, 0.49f } } },
		{ "crossing the centre releases the old side first", "", { { 'a', 0, 0.9f, -1 }, { 'a', 0, -0.9f, -1 } }, { { A, 0, 0.9f }, { A, 0, 0.1f }, { A, 0, -0.9f } } },
		{ "and the other way", "", { { 'a', 0, -0.9f, -1 }, { 'a', 0, 0.9f, -1 } }, { { A, 0, -0.9f }, { A, 0, -0.1f }, { A, 0, 0.9f } } },
		{ "hat up, then up-right", "", { { 'h', 1, 0, 0 }, { 'h', 3, 0, 0 } }, { { B, 12, 1 }, { B, 15, 1 } } },
		{ "hat down-left, then centred", "", { { 'h', 12, 0, 0 }, { 'h', 0, 0, 0 } }, { { B, 13, 1 }, { B, 14, 1 }, { B, 13, 0 }, { B, 14, 0 } } },
		// the XInput line
		{ "a:b12", XINPUT, { { 'b', 12, 1, 0 } }, { { B, 0, 1 } } },
		{ "dpup:b0", XINPUT, { { 'b', 0, 1, 0 }, { 'b', 0, 0, 0 } }, { { B, 12, 1 }, { B, 12, 0 } } },
		{ "an unbound raw button", XINPUT, { { 'b', 10, 1, 0 } }, {} },
		{ "leftx:a0", XINPUT, { { 'a', 0, -0.5f, -1 } }, { { A, 0, -0.5f } } },
		{ "lefttrigger:a4 on a 0..1 axis", XINPUT, { { 'a', 4, 0.8f, 0 }, { 'a', 4, 0.2f, 0 } }, { { A, 6, 0.8f }, { B, 6, 1 }, { A, 6, 0.2f }, { B, 6, 0 } } },
		{ "an unbound raw axis", XINPUT, { { 'a', 6, 0.8f, -1 } }, {} },
		{ "a mapping without hat binds sends nothing for the hat", XINPUT, { { 'h', 1, 0, 0 } }, {} },
		// a pad of its own
		{ "righty:b4, a button to an axis", TESTPAD, { { 'b', 4, 1, 0 }, { 'b', 4, 0, 0 } }, { { A, 3, 1 }, { A, 3, 0 } } },
		{ "a D-pad on one axis", TESTPAD, { { 'a', 3, -1, -1 }, { 'a', 3, 1, -1 }, { 'a', 3, -1, -1 }, { 'a', 3, 0, -1 } },
				{ { B, 12, 1 }, { B, 12, 0 }, { B, 13, 1 }, { B, 13, 0 }, { B, 12, 1 }, { B, 12, 0 } } },
		{ "a trigger on a centred axis", TESTPAD, { { 'a', 4, 0.5f, -1 } }, { { A, 6, 0.75f }, { B, 6, 1 } } },
		{ "a button on a centred axis", TESTPAD, { { 'a', 5, 0.3f, -1 }, { 'a', 5, 0.35f, -1 }, { 'a', 5, -0.3f, -1 } }, { { B, 2, 1 }, { B, 2, 0 } } },
		{ "dpleft:h0.8", TESTPAD, { { 'h', 8, 0, 0 }, { 'h', 0, 0, 0 } }, { { B, 14, 1 }, { B, 14, 0 } } },
		{ "a hat bit the mapping leaves out", TESTPAD, { { 'h', 1, 0, 0 } }, {} },
		{ "a:b2", TESTPAD, { { 'b', 2, 1, 0 } }, { { B, 0, 1 } } },
		{ "binds with unknown outputs are skipped", TESTPAD, { { 'b', 1, 1, 0 }, { 'b', 3, 1, 0 } }, {} },
	};

	int device = 10;
	for (const TranslationCase &c : cases) {
		SCOPED_TRACE(c.what);
		device++;
		// An empty guid is swapped for one that no line has. Passing "" itself would make the
		// device build a guid from its name.
		input->joy_connection_changed(device, true, "Some Pad", c.guid[0] ? c.guid : "no-such-guid");
		loop->events.clear();
		// Any start other than 0 will do; it shows that ids continue from the value passed in.
		uint32_t id = 100;
		for (const RawOp &op : c.ops) {
			if (op.kind == 'b')
				id = input->joy_button(id, device, op.index, op.value != 0);
			else if (op.kind == 'a')
				id = input->joy_axis(id, device, op.index, InputDefault::JoyAxis{ op.min, op.value });
			else
				id = input->joy_hat(id, device, op.index);
		}
		ASSERT_EQ(loop->events.size(), c.expected.size());
		// One id per event sent, so a case without events hands 100 back unchanged.
		EXPECT_EQ(id, 100 + c.expected.size());
		for (size_t i = 0; i < c.expected.size(); i++) {
			const InputEvent &ev = loop->events[i];
			const Expect &e = c.expected[i];
			SCOPED_TRACE(testing::Message() << "event " << i);
			// Ids run without gaps in sending order, also when one raw call sends several events.
			EXPECT_EQ(ev.ID, 101 + i);
			EXPECT_EQ(ev.device, device);
			ASSERT_EQ(ev.type, e.type);
			if (e.type == B) {
				EXPECT_EQ(ev.joystick_button.button_index, e.index);
				EXPECT_EQ(ev.joystick_button.pressed, e.value != 0);
			} else {
				EXPECT_EQ(ev.joystick_motion.axis, e.index);
				// Computed values such as 0.1 are not exact in floating point.
				EXPECT_NEAR(ev.joystick_motion.value, e.value, 1e-6);
			}
		}
	}
}

TEST_F(JoystickTest, DriverIndicesAreChecked) {
	ErrorCapture errors;
	// Raw buttons run from 0 to 16, axes from 0 to 7 and hat masks from 0 to 15. A refused call
	// returns the id it was given, so the driver's numbering does not move.
	EXPECT_EQ(input->joy_button(5, 0, 17, true), 5u);
	EXPECT_EQ(errors.last(), "Index p_button out of size (JOY_RAW_BUTTONS).");
	EXPECT_EQ(input->joy_button(5, 0, -1, true), 5u);
	EXPECT_EQ(input->joy_axis(5, 0, 8, InputDefault::JoyAxis{ -1, 1 }), 5u);
	EXPECT_EQ(errors.last(), "Index p_axis out of size (JOY_RAW_AXES).");
	EXPECT_EQ(input->joy_axis(5, 0, -3, InputDefault::JoyAxis{ -1, 1 }), 5u);
	EXPECT_EQ(input->joy_hat(5, 0, 16), 5u);
	EXPECT_EQ(input->joy_hat(5, 0, -1), 5u);
	// One error for each of the six refused calls.
	EXPECT_EQ(errors.count(), 6u);
	EXPECT_TRUE(loop->events.empty());
	// raw button 16 (a guide button) is in range
	EXPECT_EQ(input->joy_button(5, 0, 16, true), 6u);
}

TEST_F(JoystickTest, ConnectionAndUids) {
	input->joy_connection_changed(0, true, "Pad", "");
	// Without a guid the name's characters are written in hex: P is 50, a is 61, d is 64.
	EXPECT_EQ(input->get_joy_guid(0), "506164");
	EXPECT_FALSE(input->is_joy_mapped(0));
	input->joy_connection_changed(1, true, "A Very Long Controller Name", "");
	EXPECT_EQ(input->get_joy_guid(1), "412056657279204c6f6e6720436f6e74"); // 16 characters, 32 digits
	input->joy_connection_changed(2, true, "Whatever", XINPUT);
	EXPECT_EQ(input->get_joy_name(2), "XInput Gamepad");
	EXPECT_TRUE(input->is_joy_mapped(2));
	EXPECT_TRUE(input->is_joy_known(2));
	EXPECT_EQ(input->get_joy_guid_remapped(2), XINPUT);

	Array connected = input->get_connected_joysticks();
	ASSERT_EQ(connected.size(), 3);
	input->joy_connection_changed(1, false, "", "");
	connected = input->get_connected_joysticks();
	ASSERT_EQ(connected.size(), 2);
	// The list holds devices 0 and 2 now, so an entry's position is not its device number.
	EXPECT_EQ(int(connected[1]), 2);
	EXPECT_EQ(input->get_joy_name(1), "");

	ErrorCapture errors;
	EXPECT_EQ(input->get_joy_guid_remapped(9), "");
	EXPECT_EQ(errors.last(), "Condition ' !joy_names.has(p_device) ' is true. returned: \"\"");

	// a fallback serves unknown pads, which still are not "mapped"
	input->set_fallback_mapping(XINPUT);
	input->joy_connection_changed(3, true, "Odd Pad", "deadbeef");
	// The guid "deadbeef" has no line of its own, so only the fallback can explain the translation
	// below.
	EXPECT_FALSE(input->is_joy_mapped(3));
	loop->events.clear();
	input->joy_button(0, 3, 12, true);
	ASSERT_EQ(loop->events.size(), 1u);
	// The XInput line binds a to b12, which turns raw button 12 into engine button 0.
	EXPECT_EQ(loop->events[0].joystick_button.button_index, 0);
}

TEST_F(JoystickTest, UnpluggingReleasesEverything) {
	InputMap *map = InputMap::get_singleton();
	map->add_action("fire");
	// The actions are bound to device 4 and to engine numbers; the raw numbers used further down
	// are translated first.
	map->action_add_event("fire", joy_button_event(4, 0, false));
	map->add_action("steer");
	map->action_add_event("steer", joy_motion_event(4, 0, -1));
	input_os()->set_frames(1, 1, false);

	input->joy_connection_changed(4, true, "Pad", XINPUT);
	input->joy_button(0, 4, 12, true); // engine button 0
	input->joy_button(0, 4, 13, true); // engine button 1
	input->joy_axis(0, 4, 0, InputDefault::JoyAxis{ -1, -0.9f });
	ASSERT_TRUE(input->is_joy_button_pressed(4, 0));
	ASSERT_TRUE(input->is_action_pressed("fire"));
	ASSERT_TRUE(input->is_action_pressed("steer"));
	ASSERT_NEAR(input->get_joy_axis(4, 0), -0.9f, 1e-6);

	// Unplugging happens one idle frame after the presses, so the release must carry its own stamp
	// to count as just released.
	input_os()->set_frames(1, 2, false);
	size_t delivered = loop->events.size();
	input->joy_connection_changed(4, false, "", "");
	// State and actions are reset without telling the main loop, so code that waits for release
	// events gets none here.
	EXPECT_EQ(loop->events.size(), delivered); // no events
	EXPECT_FALSE(input->is_joy_button_pressed(4, 0));
	EXPECT_FALSE(input->is_joy_button_pressed(4, 1));
	EXPECT_EQ(input->get_joy_axis(4, 0), 0.0f);
	EXPECT_FALSE(input->is_action_pressed("fire"));
	EXPECT_TRUE(input->is_action_just_released("fire"));
	EXPECT_FALSE(input->is_action_pressed("steer"));

	// plugged in again, its raw state starts fresh: a press gets through
	input->joy_connection_changed(4, true, "Pad", XINPUT);
	input->joy_button(0, 4, 12, true);
	// Raw button 12 was still down when the pad was unplugged. Had that been remembered, this
	// press would look like a repeat and be dropped.
	EXPECT_TRUE(input->is_joy_button_pressed(4, 0));
	input_os()->set_frames(0, 0, false);
}

TEST_F(JoystickTest, AddingAndRemovingMappings) {
	const char *first = "0300000011110000aaaa000000000000,First,a:b1,";
	const char *second = "0300000022220000bbbb000000000000,Second,a:b2,";
	input->add_joy_mapping(first);
	input->add_joy_mapping(second);
	// Connected after the lines were added, so both pads pick up their mapping at this point.
	input->joy_connection_changed(0, true, "p0", "0300000011110000aaaa000000000000");
	input->joy_connection_changed(1, true, "p1", "0300000022220000bbbb000000000000");
	EXPECT_EQ(input->get_joy_name(1), "Second");

	// a newer line for a connected pad, applied at once when asked
	input->add_joy_mapping("0300000022220000bbbb000000000000,Second Mk2,b:b2,", true);
	EXPECT_EQ(input->get_joy_name(1), "Second Mk2");
	loop->events.clear();
	input->joy_button(0, 1, 2, true);
	ASSERT_EQ(loop->events.size(), 1u);
	// Raw button 2 was "a" in the older line and is "b" in the newer one, so 1 here proves that
	// the newer line is in use.
	EXPECT_EQ(loop->events[0].joystick_button.button_index, 1);

	// Includes the three lines added above, the older "Second" line among them: a newer line does
	// not replace the old entry.
	int before = input->get_mapping_count();
	input->remove_joy_mapping("0300000011110000aaaa000000000000");
	EXPECT_EQ(input->get_mapping_count(), before - 1);
	EXPECT_FALSE(input->is_joy_mapped(0));
	// the other pad still uses its own line after the entries moved down
	EXPECT_TRUE(input->is_joy_mapped(1));
	loop->events.clear();
	// Releases the button pressed earlier, so besides the mapping the pad's raw state has to
	// survive the removal too.
	input->joy_button(0, 1, 2, false);
	ASSERT_EQ(loop->events.size(), 1u);
	EXPECT_EQ(loop->events[0].joystick_button.button_index, 1);
	EXPECT_FALSE(loop->events[0].joystick_button.pressed);
	// the removed pad passes raw buttons through
	loop->events.clear();
	input->joy_button(0, 0, 1, true);
	ASSERT_EQ(loop->events.size(), 1u);
	// With its line, raw button 1 would have come out as engine button 0.
	EXPECT_EQ(loop->events[0].joystick_button.button_index, 1);

	// both lines with one guid go
	input->remove_joy_mapping("0300000022220000bbbb000000000000");
	// Three fewer than before: "First" went earlier, "Second" and "Second Mk2" go now.
	EXPECT_EQ(input->get_mapping_count(), before - 3);
	EXPECT_FALSE(input->is_joy_mapped(1));
}

TEST_F(JoystickTest, MappingsFromTheEnvironment) {
	// Two mapping lines divided by newlines, with a carriage return, an empty line and a line of
	// blanks between them.
	_set_env("0300000033330000cccc000000000000,Env Pad,a:b7,\r\n\n  \n0300000044440000dddd000000000000,Other Env Pad,b:b7,");
	// Has to be made while the variable is set; the fixture's own instance was made without it.
	InputDefault *in = memnew(InputDefault);
	_set_env(nullptr);
	RecordingLoop *rec = memnew(RecordingLoop);
	in->set_main_loop(rec);
	// The 46 built-in lines plus two: the blank lines add nothing.
	EXPECT_EQ(in->get_mapping_count(), 48);
	in->joy_connection_changed(0, true, "x", "0300000033330000cccc000000000000");
	in->joy_connection_changed(1, true, "y", "0300000044440000dddd000000000000");
	EXPECT_EQ(in->get_joy_name(0), "Env Pad");
	EXPECT_EQ(in->get_joy_name(1), "Other Env Pad");
	in->joy_button(0, 0, 7, true);
	in->joy_button(0, 1, 7, true);
	ASSERT_EQ(rec->events.size(), 2u);
	// The same raw button 7 gives a different engine button per device, since each pad follows its
	// own line.
	EXPECT_EQ(rec->events[0].joystick_button.button_index, 0);
	EXPECT_EQ(rec->events[1].joystick_button.button_index, 1);
	memdelete(in);
	memdelete(rec);
}

// Receives "joy_connection_changed".
class ConnectionLog : public Object {
	OBJ_TYPE(ConnectionLog, Object);

protected:
	static void _bind_methods() {
		// The method is registered under its name because the signal is connected to the string
		// "on_joy".
		ObjectTypeDB::bind_method(_MD("on_joy", "index", "connected"), &ConnectionLog::on_joy);
	}

public:
	// Kept in order of arrival, so the test can check the sequence as well as the values.
	std::vector<std::pair<int, bool> > log;
	void on_joy(int p_index, bool p_connected) { log.push_back(std::make_pair(p_index, p_connected)); }
};

TEST_F(JoystickTest, ConnectionSignal) {
	ConnectionLog *receiver = memnew(ConnectionLog);
	// A failed connection would leave the log empty, so the test stops here instead.
	ASSERT_EQ(input->connect("joy_connection_changed", receiver, "on_joy"), OK);
	input->joy_connection_changed(3, true, "Pad", XINPUT);
	input->joy_connection_changed(3, false, "", "");
	ASSERT_EQ(receiver->log.size(), 2u);
	EXPECT_EQ(receiver->log[0], std::make_pair(3, true));
	// The signal fires for unplugging as well, with the same device number and false.
	EXPECT_EQ(receiver->log[1], std::make_pair(3, false));
	memdelete(receiver);
}
