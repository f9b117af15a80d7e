#ifndef VX_JOYSTICK_SDL_H
#define VX_JOYSTICK_SDL_H

#include "core/typedefs.h"

union SDL_Event;
struct _SDL_Joystick;
class InputDefault;

// The joystick driver on SDL's raw joystick API: each pad that appears is
// opened and given the smallest free device index; its buttons, axes and
// first hat go to InputDefault's raw entry points, which translate them
// through the controller mapping database. The GUID is the 32 lower-case
// hexadecimal digits the mapping lines use. Vibration requests are applied
// when InputDefault has a newer one than the last applied.
class JoystickSDL {
public:
	enum {
		JOYSTICKS_MAX = 16,
	};

private:
	struct Pad {
		_SDL_Joystick *joy = nullptr;
		int32_t instance = -1;
		uint64_t vibration_timestamp = 0;
	};

	InputDefault *input = nullptr;
	Pad pads[JOYSTICKS_MAX];

	int _device_for_instance(int32_t p_instance) const;
	void _open(int p_sdl_index);
	void _close(int p_device);

public:
	// One polled joystick event; returns the last event id used.
	uint32_t process_event(const SDL_Event &p_event, uint32_t p_last_id);
	// Sends newer vibration requests to the pads.
	void process_vibration();

	int get_device_for_instance(int32_t p_instance) const { return _device_for_instance(p_instance); }
	bool is_open(int p_device) const;

	JoystickSDL(InputDefault *p_input);
	~JoystickSDL();
};

#endif
