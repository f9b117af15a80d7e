#ifndef VX_TEST_INPUT_TEST_H
#define VX_TEST_INPUT_TEST_H

#include <vector>

#include "core/os/input_event.h"
#include "core/os/main_loop.h"
#include "main/input_default.h"
#include "platform/linux/os_linux.h"

// The platform OS with a clock, frame counters and mouse mode the tests set.
class InputTestOS : public OS_Linux {
public:
	uint64_t now = 1000000;
	MouseMode mouse_mode = MOUSE_MODE_VISIBLE;

	uint64_t get_ticks_usec() const override { return now; }
	void set_mouse_mode(MouseMode p_mode) override { mouse_mode = p_mode; }
	MouseMode get_mouse_mode() const override { return mouse_mode; }

	// the counters the frame loop advances
	void set_frames(uint64_t p_fixed, uint64_t p_idle, bool p_in_fixed_step) {
		fixed_step_count = p_fixed;
		idle_frame_count = p_idle;
		in_fixed_step = p_in_fixed_step;
	}
};

InputTestOS *input_os();

// A main loop that keeps every event it is given.
class RecordingLoop : public MainLoop {
	OBJ_TYPE(RecordingLoop, MainLoop);

public:
	std::vector<InputEvent> events;
	void input_event(const InputEvent &p_event) override { events.push_back(p_event); }
};

InputEvent key_event(uint32_t p_scancode, bool p_pressed, bool p_shift = false, bool p_echo = false);
InputEvent joy_button_event(int p_device, int p_button, bool p_pressed);
InputEvent joy_motion_event(int p_device, int p_axis, float p_value);
InputEvent mouse_button_event(int p_button, bool p_pressed, int p_x = 0, int p_y = 0);

#endif
