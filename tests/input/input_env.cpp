/*
 * Brings up the engine core and one InputTestOS for the whole test program, and offers builders
 * for input events. Google Test calls SetUp before the first test and TearDown after the last, so
 * input_os() returns null outside that span. Tests share this one instance, so a clock or mouse
 * mode set by one is still there for the next.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"

#include "tests/input/input_test.h"

static InputTestOS *os_instance = nullptr;

InputTestOS *input_os() {
	return os_instance;
}

// Core start-up as the engine does it, then the platform (which makes the
// input singleton). Globals and the action map live for the whole run; tests
// load the actions they need.
class InputEnvironment : public ::testing::Environment {
	Globals *globals = nullptr;
	MessageQueue *message_queue = nullptr;
	InputMap *input_map = nullptr;

public:
	void SetUp() override {
		os_instance = new InputTestOS;
		os_instance->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		input_map = memnew(InputMap);
		message_queue = memnew(MessageQueue);
		os_instance->set_no_window_mode(true);
		os_instance->initialize(OS::VideoMode(), 0, 0);
	}
	// Undoes SetUp roughly in reverse: the platform goes first, while the objects made before it
	// still exist, and the core last.
	void TearDown() override {
		os_instance->finalize();
		memdelete(message_queue);
		memdelete(input_map);
		memdelete(globals);
		unregister_core_types();
		os_instance->finalize_core();
		delete os_instance;
		os_instance = nullptr;
	}
};

// Registration happens during static initialisation, before main. Google Test takes ownership of
// the environment and deletes it.
static ::testing::Environment *const input_env = ::testing::AddGlobalTestEnvironment(new InputEnvironment);

// These builders set only the fields shown; the others, such as the device here, keep what
// InputEvent starts with.
InputEvent key_event(uint32_t p_scancode, bool p_pressed, bool p_shift, bool p_echo) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.scancode = p_scancode;
	ev.key.pressed = p_pressed;
	ev.key.mod.shift = p_shift;
	ev.key.echo = p_echo;
	return ev;
}

InputEvent joy_button_event(int p_device, int p_button, bool p_pressed) {
	InputEvent ev;
	ev.type = InputEvent::JOYSTICK_BUTTON;
	ev.device = p_device;
	ev.joystick_button.button_index = p_button;
	ev.joystick_button.pressed = p_pressed;
	return ev;
}

InputEvent joy_motion_event(int p_device, int p_axis, float p_value) {
	InputEvent ev;
	ev.type = InputEvent::JOYSTICK_MOTION;
	ev.device = p_device;
	ev.joystick_motion.axis = p_axis;
	ev.joystick_motion.value = p_value;
	return ev;
}

InputEvent mouse_button_event(int p_button, bool p_pressed, int p_x, int p_y) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.mouse_button.button_index = p_button;
	ev.mouse_button.pressed = p_pressed;
	ev.mouse_button.x = p_x;
	ev.mouse_button.y = p_y;
	return ev;
}
