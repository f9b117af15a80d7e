/*
 * Feeds game controllers to InputDefault through two APIs: XInput pads in x_joysticks and the
 * remaining DirectInput devices in d_joysticks. Both draw engine ids from the shared attached_ids
 * table, so an id is held by one device at a time whichever API found it. probe_joysticks detects
 * arrivals and removals and reports them as connection changes; process_joysticks polls the
 * attached devices, emits their button, axis and hat state, and applies vibration requests to
 * XInput pads. The event id is threaded through the input calls and handed back. The InputDefault
 * must outlive this object: the destructor still reports disconnections to it.
 */
#include "platform/windows/joystick_windows.h"

#include "core/os/os.h"
#include "core/print_string.h"

#include <stdio.h>
#include <string.h>

// These GUIDs are defined here so no import library has to provide them.
static const GUID _IID_IDirectInput8W = { 0xbf798031, 0x483a, 0x4da2, { 0xaa, 0x99, 0x5d, 0x64, 0xed, 0x36, 0x97, 0x00 } };
static const GUID _GUID_XAxis = { 0xa36d02e0, 0xc9f3, 0x11cf, { 0xbf, 0xc7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00 } };
static const GUID _GUID_YAxis = { 0xa36d02e1, 0xc9f3, 0x11cf, { 0xbf, 0xc7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00 } };
static const GUID _GUID_ZAxis = { 0xa36d02e2, 0xc9f3, 0x11cf, { 0xbf, 0xc7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00 } };
static const GUID _GUID_RxAxis = { 0xa36d02f4, 0xc9f3, 0x11cf, { 0xbf, 0xc7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00 } };
static const GUID _GUID_RyAxis = { 0xa36d02f5, 0xc9f3, 0x11cf, { 0xbf, 0xc7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00 } };
static const GUID _GUID_RzAxis = { 0xa36d02e3, 0xc9f3, 0x11cf, { 0xbf, 0xc7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00 } };
static const GUID _GUID_Slider = { 0xa36d02e4, 0xc9f3, 0x11cf, { 0xbf, 0xc7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00 } };

JoystickWindows::DInputJoystick::DInputJoystick() {
	// An unused entry is -1 rather than 0, because DIJOFS_X is itself offset 0.
	for (int i = 0; i < JOY_AXIS_COUNT; i++)
		joy_axis[i] = -1;
	memset(&guid, 0, sizeof(guid));
}

// Matches the eight exact angles, clockwise from up in steps of 4500. A diagonal sets two bits, so
// 13500 gives right plus down.
int JoystickWindows::pov_to_hat_mask(DWORD p_pov) {
	switch (p_pov) {
		case 0:
			return InputDefault::HAT_MASK_UP;
		case 4500:
			return InputDefault::HAT_MASK_UP | InputDefault::HAT_MASK_RIGHT;
		case 9000:
			return InputDefault::HAT_MASK_RIGHT;
		case 13500:
			return InputDefault::HAT_MASK_RIGHT | InputDefault::HAT_MASK_DOWN;
		case 18000:
			return InputDefault::HAT_MASK_DOWN;
		case 22500:
			return InputDefault::HAT_MASK_DOWN | InputDefault::HAT_MASK_LEFT;
		case 27000:
			return InputDefault::HAT_MASK_LEFT;
		case 31500:
			return InputDefault::HAT_MASK_LEFT | InputDefault::HAT_MASK_UP;
		default:
			return 0; // centred (0xFFFFFFFF) or an angle between the eight
	}
}

String JoystickWindows::guid_to_string(const GUID &p_guid) {
	// The digits come to 8 + 4 + 4 + 16 = 32, which leaves room for the terminator.
	char buf[40];
	snprintf(buf, sizeof(buf), "%08lx%04hx%04hx%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx",
			(unsigned long)p_guid.Data1, p_guid.Data2, p_guid.Data3,
			p_guid.Data4[0], p_guid.Data4[1], p_guid.Data4[2], p_guid.Data4[3],
			p_guid.Data4[4], p_guid.Data4[5], p_guid.Data4[6], p_guid.Data4[7]);
	return String(buf);
}

// Values from -9 to 9 count as rest. The halves use different divisors because the 16-bit range is
// lopsided: -32768 / 32768 gives -1 and 32767 / 32767 gives 1. With p_negate, -32768 becomes 1.
InputDefault::JoyAxis JoystickWindows::thumb_axis(int p_value, bool p_negate) {
	InputDefault::JoyAxis a;
	a.min = -1;
	if (p_value > -10 && p_value < 10) {
		a.value = 0.0f;
	} else {
		float v = p_value < 0 ? (float)p_value / 32768.0f : (float)p_value / 32767.0f;
		a.value = p_negate ? -v : v;
	}
	return a;
}

InputDefault::JoyAxis JoystickWindows::trigger_axis(int p_value) {
	InputDefault::JoyAxis a;
	a.min = 0;
	// Readings below 10 count as released; 51 gives 0.2 and 255 gives 1.
	a.value = p_value < 10 ? 0.0f : (float)p_value / 255.0f;
	return a;
}

// Returns the lowest id that neither API holds, or -1 when all are taken. For a DirectInput device
// the id is also its index in d_joysticks; an XInput pad keeps its own index and only stores the
// id.
int JoystickWindows::_free_id() const {
	for (int i = 0; i < JOYSTICKS_MAX; i++) {
		if (!attached_ids[i])
			return i;
	}
	return -1;
}

bool JoystickWindows::_have_device(const GUID &p_guid) const {
	for (int i = 0; i < JOYSTICKS_MAX; i++) {
		if (d_joysticks[i].attached && memcmp(&d_joysticks[i].guid, &p_guid, sizeof(GUID)) == 0)
			return true;
	}
	return false;
}

// An XInput pad also shows up through DirectInput; its raw input device
// name carries "IG_" and its vendor and product ids match the product GUID.
bool JoystickWindows::_is_xinput_device(const GUID *p_product) const {
	UINT count = 0;
	// With a null list the call only reports how many devices there are.
	if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) == (UINT)-1 || count == 0)
		return false;
	if (count > 1024)
		count = 1024;
	RAWINPUTDEVICELIST *list = (RAWINPUTDEVICELIST *)memalloc(sizeof(RAWINPUTDEVICELIST) * count);
	ERR_FAIL_NULL_V(list, false);
	// A failed call returns (UINT)-1, which skips the loop but still reaches memfree.
	UINT got = GetRawInputDeviceList(list, &count, sizeof(RAWINPUTDEVICELIST));
	bool found = false;
	for (UINT i = 0; got != (UINT)-1 && i < got && !found; i++) {
		RID_DEVICE_INFO rdi;
		rdi.cbSize = sizeof(rdi);
		UINT size = sizeof(rdi);
		char name[256];
		UINT name_size = sizeof(name) - 1;
		if (GetRawInputDeviceInfoA(list[i].hDevice, RIDI_DEVICEINFO, &rdi, &size) == (UINT)-1)
			continue;
		if (rdi.dwType != RIM_TYPEHID)
			continue;
		// The product GUID starts with the vendor id in the low word and the product id in the
		// high word: 0x1234 and 0x5678 compare as 0x56781234.
		if ((LONG)MAKELONG(rdi.hid.dwVendorId, rdi.hid.dwProductId) != (LONG)p_product->Data1)
			continue;
		UINT n = GetRawInputDeviceInfoA(list[i].hDevice, RIDI_DEVICENAME, name, &name_size);
		if (n == (UINT)-1 || n == 0)
			continue;
		name[sizeof(name) - 1] = 0;
		if (strstr(name, "IG_") != nullptr)
			found = true;
	}
	memfree(list);
	return found;
}

bool JoystickWindows::_setup_dinput_joystick(const DIDEVICEINSTANCEW *p_instance) {
	int slot = _free_id();
	if (slot == -1 || _have_device(p_instance->guidInstance))
		return false;

	DInputJoystick &joy = d_joysticks[slot];
	// On failure nothing has been marked attached yet, so the slot stays free for a later probe.
	HRESULT hr = dinput->CreateDevice(p_instance->guidInstance, &joy.di_joy, nullptr);
	if (FAILED(hr) || !joy.di_joy)
		return false;

	// The product GUID, shared by identical controllers, goes to the input side; the instance GUID
	// stored below tells such controllers apart on the next probe.
	String guid = guid_to_string(p_instance->guidProduct);
	String name = String(reinterpret_cast<const CharType *>(p_instance->tszProductName));

	// The format fixes the DIJOYSTATE2 layout that process_joysticks reads, and must be set before
	// the device can be acquired. The cooperative level lets it be read while the window is in the
	// background.
	joy.di_joy->SetDataFormat(&c_dfDIJoystick2);
	joy.di_joy->SetCooperativeLevel(*hWnd, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
	joy.axis_count = 0;
	for (int i = 0; i < JOY_AXIS_COUNT; i++)
		joy.joy_axis[i] = -1;
	joy.di_joy->EnumObjects(_objects_callback, &joy, DIDFT_AXIS);

	joy.attached = true;
	joy.confirmed = true;
	joy.id = slot;
	joy.guid = p_instance->guidInstance;
	attached_ids[slot] = true;
	joystick_count++;
	input->joy_connection_changed(slot, true, name, guid);
	return true;
}

// Runs once per axis, and the listing order becomes the engine's axis number: a device listing X,
// Y, Rz gets Rz as axis 2. An axis of another type, or one that refuses the range, is left out
// without ending the enumeration.
BOOL CALLBACK JoystickWindows::_objects_callback(const DIDEVICEOBJECTINSTANCEW *p_instance, void *p_context) {
	DInputJoystick *joy = static_cast<DInputJoystick *>(p_context);
	if (!(p_instance->dwType & DIDFT_AXIS))
		return DIENUM_CONTINUE;

	int ofs;
	if (p_instance->guidType == _GUID_XAxis)
		ofs = DIJOFS_X;
	else if (p_instance->guidType == _GUID_YAxis)
		ofs = DIJOFS_Y;
	else if (p_instance->guidType == _GUID_ZAxis)
		ofs = DIJOFS_Z;
	else if (p_instance->guidType == _GUID_RxAxis)
		ofs = DIJOFS_RX;
	else if (p_instance->guidType == _GUID_RyAxis)
		ofs = DIJOFS_RY;
	else if (p_instance->guidType == _GUID_RzAxis)
		ofs = DIJOFS_RZ;
	else if (p_instance->guidType == _GUID_Slider)
		ofs = DIJOFS_SLIDER(0);
	else
		return DIENUM_CONTINUE;

	DIPROPRANGE range;
	range.diph.dwSize = sizeof(range);
	range.diph.dwHeaderSize = sizeof(range.diph);
	range.diph.dwHow = DIPH_BYID;
	range.diph.dwObj = p_instance->dwType;
	range.lMin = MIN_JOY_AXIS;
	range.lMax = MAX_JOY_AXIS;
	if (FAILED(joy->di_joy->SetProperty(DIPROP_RANGE, &range.diph)))
		return DIENUM_CONTINUE;

	if (joy->axis_count < JOY_AXIS_COUNT)
		joy->joy_axis[joy->axis_count++] = ofs;
	return DIENUM_CONTINUE;
}

BOOL CALLBACK JoystickWindows::_enum_callback(const DIDEVICEINSTANCEW *p_instance, void *p_context) {
	JoystickWindows *self = static_cast<JoystickWindows *>(p_context);
	if (self->_is_xinput_device(&p_instance->guidProduct))
		return DIENUM_CONTINUE; // read through XInput
	// A device that is already open only gets its mark renewed, so it keeps its slot and id.
	for (int i = 0; i < JOYSTICKS_MAX; i++) {
		if (self->d_joysticks[i].attached && memcmp(&self->d_joysticks[i].guid, &p_instance->guidInstance, sizeof(GUID)) == 0) {
			self->d_joysticks[i].confirmed = true;
			return DIENUM_CONTINUE;
		}
	}
	self->_setup_dinput_joystick(p_instance);
	return DIENUM_CONTINUE;
}

// The slot must be attached, since joy.id indexes attached_ids. The COM object is released by hand
// because the final reset merely clears the pointer.
void JoystickWindows::_close_joystick(int p_slot) {
	DInputJoystick &joy = d_joysticks[p_slot];
	if (joy.di_joy) {
		joy.di_joy->Unacquire();
		joy.di_joy->Release();
	}
	attached_ids[joy.id] = false;
	input->joy_connection_changed(joy.id, false, "");
	joystick_count--;
	joy = DInputJoystick();
}

void JoystickWindows::probe_joysticks() {
	for (int i = 0; i < XUSER_COUNT && xinput_get_state; i++) {
		XINPUT_STATE state;
		ZeroMemory(&state, sizeof(state));
		bool connected = xinput_get_state(i, &state) == ERROR_SUCCESS;
		XInputPad &pad = x_joysticks[i];
		if (connected && !pad.attached) {
			int id = _free_id();
			if (id == -1)
				continue;
			pad.attached = true;
			pad.id = id;
			// One less than the current number always differs from it, even at 0, where the
			// unsigned value wraps.
			pad.last_packet = state.dwPacketNumber - 1; // read on the next poll
			pad.ff_timestamp = 0;
			pad.vibrating = false;
			attached_ids[id] = true;
			input->joy_connection_changed(id, true, "XInput Gamepad", "__XINPUT_DEVICE__");
		} else if (!connected && pad.attached) {
			attached_ids[pad.id] = false;
			input->joy_connection_changed(pad.id, false, "");
			pad = XInputPad();
		}
	}

	if (!dinput)
		return;
	// Mark and sweep: the enumeration confirms each device still present, and an attached one left
	// unconfirmed is closed afterwards.
	for (int i = 0; i < JOYSTICKS_MAX; i++)
		d_joysticks[i].confirmed = false;
	dinput->EnumDevices(DI8DEVCLASS_GAMECTRL, _enum_callback, this, DIEDFL_ATTACHEDONLY);
	for (int i = 0; i < JOYSTICKS_MAX; i++) {
		if (d_joysticks[i].attached && !d_joysticks[i].confirmed)
			_close_joystick(i);
	}
}

// Strengths are expected in 0..1; 0.5 becomes motor speed 32767.
void JoystickWindows::_xinput_vibration(int p_pad, float p_weak, float p_strong) {
	if (!xinput_set_state)
		return;
	XINPUT_VIBRATION v;
	v.wLeftMotorSpeed = (WORD)(p_strong * 65535.0f); // the low-frequency motor
	v.wRightMotorSpeed = (WORD)(p_weak * 65535.0f);
	xinput_set_state(p_pad, &v);
}

uint32_t JoystickWindows::process_joysticks(uint32_t p_last_id) {
	for (int i = 0; i < XUSER_COUNT && xinput_get_state; i++) {
		XInputPad &pad = x_joysticks[i];
		if (!pad.attached)
			continue;
		XINPUT_STATE state;
		ZeroMemory(&state, sizeof(state));
		// A pad that stops answering is dropped here as well, without waiting for the next probe.
		if (xinput_get_state(i, &state) != ERROR_SUCCESS) {
			attached_ids[pad.id] = false;
			input->joy_connection_changed(pad.id, false, "");
			pad = XInputPad();
			continue;
		}
		// The packet number changes only when the pad's state does, so an idle pad emits nothing.
		if (state.dwPacketNumber != pad.last_packet) {
			pad.last_packet = state.dwPacketNumber;
			int button_mask = state.Gamepad.wButtons;
			for (int b = 0; b < MAX_JOY_BUTTONS; b++)
				p_last_id = input->joy_button(p_last_id, pad.id, b, (button_mask & (1 << b)) != 0);
			p_last_id = input->joy_axis(p_last_id, pad.id, 0, thumb_axis(state.Gamepad.sThumbLX, false));
			// XInput reports up as positive, so both Y axes are negated: 32767 goes out as -1.
			p_last_id = input->joy_axis(p_last_id, pad.id, 1, thumb_axis(state.Gamepad.sThumbLY, true));
			p_last_id = input->joy_axis(p_last_id, pad.id, 2, thumb_axis(state.Gamepad.sThumbRX, false));
			p_last_id = input->joy_axis(p_last_id, pad.id, 3, thumb_axis(state.Gamepad.sThumbRY, true));
			p_last_id = input->joy_axis(p_last_id, pad.id, 4, trigger_axis(state.Gamepad.bLeftTrigger));
			p_last_id = input->joy_axis(p_last_id, pad.id, 5, trigger_axis(state.Gamepad.bRightTrigger));
		}

		uint64_t timestamp = input->get_joy_vibration_timestamp(pad.id);
		// A timestamp newer than the last one handled is a new request. A duration of 0 stores end
		// time 0, which never expires; 1.5 seconds adds 1500000 microseconds.
		if (timestamp > pad.ff_timestamp) {
			Vector2 strength = input->get_joy_vibration_strength(pad.id);
			float duration = input->get_joy_vibration_duration(pad.id);
			if (strength.x == 0 && strength.y == 0) {
				_xinput_vibration(i, 0, 0);
				pad.vibrating = false;
			} else {
				_xinput_vibration(i, strength.x, strength.y);
				pad.vibrating = true;
				pad.ff_end_timestamp = duration == 0 ? 0 : timestamp + (uint64_t)(duration * 1000000.0);
			}
			pad.ff_timestamp = timestamp;
		} else if (pad.vibrating && pad.ff_end_timestamp != 0 && OS::get_singleton()->get_ticks_usec() >= pad.ff_end_timestamp) {
			_xinput_vibration(i, 0, 0);
			pad.vibrating = false;
			input->stop_joy_vibration(pad.id);
			// Read again after the stop, so that the stop is not taken for a new request on the
			// next pass.
			pad.ff_timestamp = input->get_joy_vibration_timestamp(pad.id);
		}
	}

	for (int i = 0; i < JOYSTICKS_MAX; i++) {
		DInputJoystick &joy = d_joysticks[i];
		if (!joy.attached || !joy.di_joy)
			continue;
		// A new device has not been acquired yet, so its first pass acquires it here, as does one
		// whose access was lost.
		HRESULT hr = joy.di_joy->Poll();
		if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED)
			joy.di_joy->Acquire();
		DIJOYSTATE2 js;
		ZeroMemory(&js, sizeof(js));
		if (FAILED(joy.di_joy->GetDeviceState(sizeof(DIJOYSTATE2), &js)))
			continue;

		p_last_id = input->joy_hat(p_last_id, joy.id, pov_to_hat_mask(js.rgdwPOV[0]));
		for (int b = 0; b < MAX_JOY_BUTTONS; b++)
			p_last_id = input->joy_button(p_last_id, joy.id, b, (js.rgbButtons[b] & 0x80) != 0);

		// the axes in the order the device listed them
		const LONG *values = &js.lX;
		// The stored offsets are in bytes and lX lies at offset 0, so DIJOFS_RZ, 20, selects
		// values[5].
		for (int a = 0; a < joy.axis_count; a++) {
			int ofs = joy.joy_axis[a];
			LONG raw;
			if (ofs == DIJOFS_SLIDER(0))
				raw = js.rglSlider[0];
			else
				raw = values[ofs / sizeof(LONG)];
			InputDefault::JoyAxis axis;
			axis.min = -1;
			axis.value = raw < 0 ? (float)raw / 32768.0f : (float)raw / 32767.0f;
			// The top of the range, 32768, divided by 32767 is slightly above 1.
			if (axis.value > 1.0f)
				axis.value = 1.0f;
			p_last_id = input->joy_axis(p_last_id, joy.id, a, axis);
		}
	}
	return p_last_id;
}

void JoystickWindows::_load_xinput() {
	static const wchar_t *names[] = { L"XInput1_4.dll", L"XInput1_3.dll", L"XInput9_1_0.dll" };
	for (const wchar_t *n : names) {
		xinput_dll = LoadLibraryW(n);
		if (xinput_dll)
			break;
	}
	if (!xinput_dll) {
		print_line("Could not find XInput, using DirectInput only");
		return;
	}
	xinput_get_state = (XInputGetStateFunc)(void *)GetProcAddress(xinput_dll, "XInputGetState");
	xinput_set_state = (XInputSetStateFunc)(void *)GetProcAddress(xinput_dll, "XInputSetState");
	// Without the read function the library is of no use; unloading clears the pointers, which
	// switches the XInput loops off. The vibration function may be absent, and _xinput_vibration
	// checks for that.
	if (!xinput_get_state) {
		print_line("Could not find XInput, using DirectInput only");
		_unload_xinput();
	}
}

void JoystickWindows::_unload_xinput() {
	if (xinput_dll)
		FreeLibrary(xinput_dll);
	xinput_dll = nullptr;
	xinput_get_state = nullptr;
	xinput_set_state = nullptr;
}

JoystickWindows::JoystickWindows(InputDefault *p_input, HWND *p_hwnd) {
	input = p_input;
	hWnd = p_hwnd;
	for (int i = 0; i < JOYSTICKS_MAX; i++)
		attached_ids[i] = false;

	_load_xinput();

	HRESULT result = DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, _IID_IDirectInput8W, (void **)&dinput, nullptr);
	if (FAILED(result)) {
		printf("failed init DINPUT: %ld\n", (long)result);
		// A null dinput makes probe_joysticks stop after its XInput half.
		dinput = nullptr;
	}
	probe_joysticks();
}

// Devices are released before the DirectInput object that made them, and motors are stopped while
// the XInput functions are still loaded.
JoystickWindows::~JoystickWindows() {
	for (int i = 0; i < JOYSTICKS_MAX; i++) {
		if (d_joysticks[i].attached)
			_close_joystick(i);
	}
	for (int i = 0; i < XUSER_COUNT; i++) {
		if (x_joysticks[i].attached && x_joysticks[i].vibrating)
			_xinput_vibration(i, 0, 0);
	}
	if (dinput)
		dinput->Release();
	_unload_xinput();
}
