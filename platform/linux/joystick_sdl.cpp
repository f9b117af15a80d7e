/*
 * Opens SDL pads as they are announced, keeps them in a fixed table and forwards their input to
 * InputDefault. SDL's input events name a pad by instance id, so each is first matched to a table
 * slot, whose index is the engine's device number. Event ids pass through process_event: it takes
 * the last one used and returns the new last one. Vibration goes the other way, read from
 * InputDefault by process_vibration. The InputDefault must outlive this object, because closing a
 * pad reports to it.
 */
#include "platform/linux/joystick_sdl.h"

#include <SDL2/SDL.h>

#include "core/error_macros.h"
#include "main/input_default.h"

// Free slots are skipped by their null joy, so an instance of -1, SDL's answer for an invalid
// index, matches nothing.
int JoystickSDL::_device_for_instance(int32_t p_instance) const {
	for (int i = 0; i < JOYSTICKS_MAX; i++) {
		if (pads[i].joy && pads[i].instance == p_instance)
			return i;
	}
	return -1;
}

bool JoystickSDL::is_open(int p_device) const {
	return p_device >= 0 && p_device < JOYSTICKS_MAX && pads[p_device].joy != nullptr;
}

void JoystickSDL::_open(int p_sdl_index) {
	// Pads present at start-up may be announced twice.
	if (_device_for_instance(SDL_JoystickGetDeviceInstanceID(p_sdl_index)) >= 0)
		return;
	int device = -1;
	for (int i = 0; i < JOYSTICKS_MAX; i++) {
		if (!pads[i].joy) {
			device = i;
			break;
		}
	}
	ERR_FAIL_COND(device < 0); // every device index is in use

	SDL_Joystick *joy = SDL_JoystickOpen(p_sdl_index);
	if (!joy) {
		ERR_EXPLAIN(SDL_GetError());
		ERR_FAIL();
	}
	pads[device].joy = joy;
	pads[device].instance = SDL_JoystickInstanceID(joy);
	// The slot may have served an earlier pad; starting from the current timestamp keeps an old
	// request from being played on the new one.
	pads[device].vibration_timestamp = input ? input->get_joy_vibration_timestamp(device) : 0;

	char guid[33];
	SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joy), guid, sizeof(guid));
	const char *name = SDL_JoystickName(joy);
	if (input)
		input->joy_connection_changed(device, true, String::utf8(name ? name : ""), String(guid));
}

void JoystickSDL::_close(int p_device) {
	Pad &pad = pads[p_device];
	if (!pad.joy)
		return;
	SDL_JoystickClose(pad.joy);
	pad.joy = nullptr;
	pad.instance = -1;
	if (input)
		input->joy_connection_changed(p_device, false, "", "");
}

uint32_t JoystickSDL::process_event(const SDL_Event &p_event, uint32_t p_last_id) {
	switch (p_event.type) {
		// Here "which" is a position in SDL's device list; in the removal and input events it is
		// the instance id.
		case SDL_JOYDEVICEADDED:
			_open(p_event.jdevice.which);
			return p_last_id;
		case SDL_JOYDEVICEREMOVED: {
			int d = _device_for_instance(p_event.jdevice.which);
			if (d >= 0)
				_close(d);
			return p_last_id;
		}
		default:
			break;
	}
	if (!input)
		return p_last_id;

	switch (p_event.type) {
		case SDL_JOYAXISMOTION: {
			int d = _device_for_instance(p_event.jaxis.which);
			if (d < 0 || p_event.jaxis.axis >= InputDefault::JOY_RAW_AXES)
				return p_last_id;
			int v = p_event.jaxis.value;
			InputDefault::JoyAxis axis;
			axis.min = -1;
			// The negative side has one more step, so each side has its own divisor: -32768 gives
			// -1 and 32767 gives exactly 1.
			axis.value = v < 0 ? v / 32768.0f : v / 32767.0f;
			return input->joy_axis(p_last_id, d, p_event.jaxis.axis, axis);
		}
		case SDL_JOYBUTTONDOWN:
		case SDL_JOYBUTTONUP: {
			int d = _device_for_instance(p_event.jbutton.which);
			if (d < 0 || p_event.jbutton.button >= InputDefault::JOY_RAW_BUTTONS)
				return p_last_id;
			return input->joy_button(p_last_id, d, p_event.jbutton.button, p_event.type == SDL_JOYBUTTONDOWN);
		}
		case SDL_JOYHATMOTION: {
			int d = _device_for_instance(p_event.jhat.which);
			if (d < 0 || p_event.jhat.hat != 0)
				return p_last_id;
			// SDL's hat bits are the engine's: up 1, right 2, down 4, left 8.
			return input->joy_hat(p_last_id, d, p_event.jhat.value & 0x0F);
		}
		default:
			return p_last_id;
	}
}

void JoystickSDL::process_vibration() {
	if (!input)
		return;
	for (int i = 0; i < JOYSTICKS_MAX; i++) {
		Pad &pad = pads[i];
		if (!pad.joy)
			continue;
		uint64_t ts = input->get_joy_vibration_timestamp(i);
		if (ts <= pad.vibration_timestamp)
			continue;
		pad.vibration_timestamp = ts;
		Vector2 strength = input->get_joy_vibration_strength(i); // weak, strong
		float duration = input->get_joy_vibration_duration(i);
		Uint16 low = (Uint16)(CLAMP(strength.y, 0.0f, 1.0f) * 65535.0f); // the strong motor
		Uint16 high = (Uint16)(CLAMP(strength.x, 0.0f, 1.0f) * 65535.0f);
		// Zero strength on both motors keeps ms at 0 and stops the rumble. Otherwise 0.5 seconds
		// becomes 500 ms, and a duration of zero or less asks for SDL_HAPTIC_INFINITY.
		Uint32 ms = 0;
		if (low || high)
			ms = duration > 0 ? (Uint32)MIN(duration * 1000.0f, 4294967294.0f) : SDL_HAPTIC_INFINITY;
		SDL_JoystickRumble(pad.joy, low, high, ms);
	}
}

JoystickSDL::JoystickSDL(InputDefault *p_input) {
	input = p_input;
}

JoystickSDL::~JoystickSDL() {
	for (int i = 0; i < JOYSTICKS_MAX; i++)
		_close(i);
}
