#ifndef VX_JOYSTICK_WINDOWS_H
#define VX_JOYSTICK_WINDOWS_H

#include "main/input_default.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#define DIRECTINPUT_VERSION 0x0800
#include <dinput.h>
#include <xinput.h>

// Game controllers: up to 4 XInput pads (XInput 1.4, 1.3 or 9.1.0, loaded at
// run time) and the DirectInput 8 devices that are not XInput pads. Raw
// buttons, axes and hats go to InputDefault; vibration requests come back.
class JoystickWindows {
public:
	enum {
		JOYSTICKS_MAX = 16,
		JOY_AXIS_COUNT = 8,
		XUSER_COUNT = 4,
		MAX_JOY_BUTTONS = 17,
		MIN_JOY_AXIS = -32768,
		MAX_JOY_AXIS = 32768,
		MAX_TRIGGER = 255,
	};

	// Point-of-view angle (hundredths of a degree) to the hat bit mask.
	static int pov_to_hat_mask(DWORD p_pov);
	// A product GUID as 32 hexadecimal digits.
	static String guid_to_string(const GUID &p_guid);
	// XInput thumb and trigger values as the -1..1 / 0..1 raw axis values.
	static InputDefault::JoyAxis thumb_axis(int p_value, bool p_negate);
	static InputDefault::JoyAxis trigger_axis(int p_value);

private:
	struct DInputJoystick {
		bool attached = false;
		bool confirmed = false;
		int id = -1;
		int joy_axis[JOY_AXIS_COUNT];
		int axis_count = 0;
		GUID guid;
		LPDIRECTINPUTDEVICE8W di_joy = nullptr;

		DInputJoystick();
	};

	struct XInputPad {
		int id = -1;
		bool attached = false;
		bool vibrating = false;
		DWORD last_packet = 0;
		uint64_t ff_timestamp = 0;
		uint64_t ff_end_timestamp = 0;
	};

	typedef DWORD(WINAPI *XInputGetStateFunc)(DWORD, XINPUT_STATE *);
	typedef DWORD(WINAPI *XInputSetStateFunc)(DWORD, XINPUT_VIBRATION *);

	InputDefault *input = nullptr;
	HWND *hWnd = nullptr;
	HMODULE xinput_dll = nullptr;
	XInputGetStateFunc xinput_get_state = nullptr;
	XInputSetStateFunc xinput_set_state = nullptr;
	LPDIRECTINPUT8W dinput = nullptr;

	bool attached_ids[JOYSTICKS_MAX];
	DInputJoystick d_joysticks[JOYSTICKS_MAX];
	XInputPad x_joysticks[XUSER_COUNT];
	int joystick_count = 0;

	int _free_id() const;
	bool _have_device(const GUID &p_guid) const;
	bool _is_xinput_device(const GUID *p_product) const;
	bool _setup_dinput_joystick(const DIDEVICEINSTANCEW *p_instance);
	void _close_joystick(int p_slot);
	void _load_xinput();
	void _unload_xinput();
	void _xinput_vibration(int p_pad, float p_weak, float p_strong);

	static BOOL CALLBACK _enum_callback(const DIDEVICEINSTANCEW *p_instance, void *p_context);
	static BOOL CALLBACK _objects_callback(const DIDEVICEOBJECTINSTANCEW *p_instance, void *p_context);

public:
	// Looks for newly attached and removed devices.
	void probe_joysticks();
	// Reads every device once; returns the last event id used.
	uint32_t process_joysticks(uint32_t p_last_id);

	JoystickWindows(InputDefault *p_input, HWND *p_hwnd);
	~JoystickWindows();
};

#endif
