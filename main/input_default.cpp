/*
 * Keeps the current input state and turns raw controller reports into engine events. Ready-made
 * events enter through parse_input_event, while joy_button, joy_axis and joy_hat first translate
 * raw indices through the device's mapping. Both paths meet in _parse_input_event_unlocked, which
 * updates the held state, then the actions, then hands the event to the main loop, so handlers
 * already see the new state. The mutex is held during that delivery and is created recursive so
 * that a handler can query this object on the same thread. Joystick records and fallback_mapping
 * name mapping_db entries by index, so removing an entry must renumber them.
 */
#include "main/input_default.h"

#include "core/input_map.h"
#include "core/object_type_db.h"
#include "core/os/main_loop.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "main/default_controller_mappings.h"

#include <math.h>

// Keys of the joystick state sets and maps: the device above bit 20.
static inline int _joy_key(int p_device, int p_index) {
	// Device 1 with index 3 gives 0x100003. The mask keeps an index from spilling into the device
	// bits, and the shift is done unsigned so that a negative device number is well defined.
	return (int)(((uint32_t)p_device << 20) | ((uint32_t)p_index & 0xFFFFF));
}

/* Mouse speed */

InputDefault::SpeedTrack::SpeedTrack() {
	slice_time = 0.1f;
	smoothing_time = 0.3f;
	pending_time = 0;
	last_tick_usec = 0;
	reset();
}

void InputDefault::SpeedTrack::reset() {
	// Without an OS singleton the clock starts at 0, so a track can be built before the OS object
	// exists.
	last_tick_usec = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
	speed = Vector2();
	pending_time = 0;
}

void InputDefault::SpeedTrack::update(const Vector2 &p_delta_p) {
	uint64_t tick = OS::get_singleton()->get_ticks_usec();
	// Full 64-bit ticks: the difference stays right across the point where
	// the low 32 bits wrap (every 71 minutes). A clock that went back counts
	// as no time.
	uint64_t elapsed = tick >= last_tick_usec ? tick - last_tick_usec : 0;
	float delta_t = (float)((double)elapsed / 1000000.0);
	last_tick_usec = tick;

	pending_motion += p_delta_p;
	pending_time += delta_t;
	// With a smoothing time of 0.3 this caps the backlog at 3 seconds, so the loop below runs
	// about 30 times at most after a long pause.
	if (pending_time > 10 * smoothing_time)
		pending_time = 10 * smoothing_time;

	// Each slice takes the share of the motion that matches its share of the time, then the speed
	// moves two thirds of the way to the slice's speed. For example, 30 pixels over 0.2 s from
	// rest make two slices of 15 pixels, each at 150 pixels per second: the speed becomes 100
	// after the first and about 133 after the second. Time short of a full slice waits for the
	// next update.
	while (pending_time >= slice_time) {
		Vector2 slice = pending_motion * (slice_time / pending_time);
		pending_motion -= slice;
		pending_time -= slice_time;
		Vector2 slice_speed = slice / slice_time;
		speed = slice_speed + (speed - slice_speed) * (slice_time / smoothing_time);
	}
}

/* Joystick record */

InputDefault::Joystick::Joystick() {
	for (int i = 0; i < JOY_RAW_BUTTONS; i++)
		last_buttons[i] = false;
	for (int i = 0; i < JOY_RAW_AXES; i++)
		last_axis[i] = 0;
}

/* State queries */

bool InputDefault::is_key_pressed(int p_scancode) {
	MutexLock lock(mutex);
	return held_keys.has(p_scancode);
}

bool InputDefault::is_mouse_button_pressed(int p_button) {
	MutexLock lock(mutex);
	// The mask has 32 bits; shifting by a number outside 0 to 31 would be undefined.
	if (p_button < 0 || p_button > 31)
		return false;
	return (mouse_button_mask & (1 << p_button)) != 0;
}

bool InputDefault::is_joy_button_pressed(int p_device, int p_button) {
	MutexLock lock(mutex);
	return held_joy_buttons.has(_joy_key(p_device, p_button));
}

bool InputDefault::is_action_pressed(const StringName &p_action) {
	MutexLock lock(mutex);
	const ActionState *s = action_states.getptr(p_action);
	return s && s->pressed;
}

// True only while the frame counter still equals the stamp stored with the press. Both counters
// are stamped: an action pressed at fixed step 40 and idle frame 100 is new to fixed-step callers
// while the step count is 40, and to other callers while the idle count is 100. An action with no
// record yet gives false.
bool InputDefault::is_action_just_pressed(const StringName &p_action) {
	MutexLock lock(mutex);
	const ActionState *s = action_states.getptr(p_action);
	if (!s || !s->pressed)
		return false;
	OS *os = OS::get_singleton();
	if (os->is_in_fixed_step())
		return s->fixed_frame == os->get_fixed_step_count();
	return s->idle_frame == os->get_idle_frame_count();
}

// The mirror image of is_action_just_pressed, reading the same stamps with the state reversed. A
// release event for an action without a record leaves none behind and so never shows here, but
// action_release stores a stamp even when no press came before it.
bool InputDefault::is_action_just_released(const StringName &p_action) {
	MutexLock lock(mutex);
	const ActionState *s = action_states.getptr(p_action);
	if (!s || s->pressed)
		return false;
	OS *os = OS::get_singleton();
	if (os->is_in_fixed_step())
		return s->fixed_frame == os->get_fixed_step_count();
	return s->idle_frame == os->get_idle_frame_count();
}

float InputDefault::get_joy_axis(int p_device, int p_axis) {
	MutexLock lock(mutex);
	const Map<int, float>::Element *E = joy_axis_values.find(_joy_key(p_device, p_axis));
	return E ? E->get() : 0;
}

String InputDefault::get_joy_name(int p_device) {
	MutexLock lock(mutex);
	const Map<int, Joystick>::Element *E = joy_names.find(p_device);
	return E ? String(E->get().name) : String();
}

Array InputDefault::get_connected_joysticks() {
	MutexLock lock(mutex);
	Array ret;
	for (const Map<int, Joystick>::Element *E = joy_names.front(); E; E = E->next()) {
		if (E->get().connected)
			ret.push_back(E->key());
	}
	return ret;
}

Vector2 InputDefault::get_joy_vibration_strength(int p_device) {
	MutexLock lock(mutex);
	const Map<int, VibrationInfo>::Element *E = vibration.find(p_device);
	if (!E)
		return Vector2();
	return Vector2(E->get().weak_magnitude, E->get().strong_magnitude);
}

float InputDefault::get_joy_vibration_duration(int p_device) {
	MutexLock lock(mutex);
	const Map<int, VibrationInfo>::Element *E = vibration.find(p_device);
	return E ? E->get().duration : 0.f;
}

uint64_t InputDefault::get_joy_vibration_timestamp(int p_device) {
	MutexLock lock(mutex);
	const Map<int, VibrationInfo>::Element *E = vibration.find(p_device);
	return E ? E->get().timestamp : 0;
}

void InputDefault::start_joy_vibration(int p_device, float p_weak_magnitude, float p_strong_magnitude, float p_duration) {
	// NaN passes every range comparison, so finiteness is tested first
	if (!isfinite(p_weak_magnitude) || !isfinite(p_strong_magnitude) || !isfinite(p_duration))
		return;
	// A magnitude outside 0 to 1 drops the whole request: nothing is clamped, and the record from
	// an earlier call stays as it was.
	if (p_weak_magnitude < 0.f || p_weak_magnitude > 1.f || p_strong_magnitude < 0.f || p_strong_magnitude > 1.f)
		return;
	MutexLock lock(mutex);
	VibrationInfo vib;
	vib.weak_magnitude = p_weak_magnitude;
	vib.strong_magnitude = p_strong_magnitude;
	vib.duration = p_duration;
	vib.timestamp = OS::get_singleton()->get_ticks_usec();
	vibration[p_device] = vib;
}

// Stopping writes a new record that sets just the time, instead of erasing the old one, so code
// that compares timestamps can notice the stop.
void InputDefault::stop_joy_vibration(int p_device) {
	MutexLock lock(mutex);
	VibrationInfo vib;
	vib.timestamp = OS::get_singleton()->get_ticks_usec();
	vibration[p_device] = vib;
}

Point2 InputDefault::get_mouse_pos() const {
	MutexLock lock(mutex);
	return mouse_pos;
}

Point2 InputDefault::get_mouse_speed() const {
	MutexLock lock(mutex);
	return mouse_speed_track.speed;
}

int InputDefault::get_mouse_button_mask() const {
	// Asks the OS rather than returning mouse_button_mask, which follows the parsed events, so
	// this and is_mouse_button_pressed can disagree for a while. No member is read, hence no lock.
	return OS::get_singleton()->get_mouse_button_state();
}

void InputDefault::warp_mouse_pos(const Vector2 &p_to) {
	OS::get_singleton()->warp_mouse_pos(p_to);
}

Vector3 InputDefault::get_accelerometer() {
	MutexLock lock(mutex);
	return accelerometer;
}

Vector3 InputDefault::get_magnetometer() {
	MutexLock lock(mutex);
	return magnetometer;
}

Vector3 InputDefault::get_gyroscope() {
	MutexLock lock(mutex);
	return gyroscope;
}

// Stamps the action on every call, even if the state stays the same. Calling action_press each
// frame therefore keeps is_action_just_pressed true, whereas _update_action calls this only for an
// action's first press. The caller holds the mutex.
void InputDefault::_set_action_state(const StringName &p_action, bool p_pressed) {
	OS *os = OS::get_singleton();
	ActionState s;
	s.fixed_frame = os->get_fixed_step_count();
	s.idle_frame = os->get_idle_frame_count();
	s.pressed = p_pressed;
	action_states.set(p_action, s);
}

void InputDefault::action_press(const StringName &p_action) {
	MutexLock lock(mutex);
	_set_action_state(p_action, true);
}

void InputDefault::action_release(const StringName &p_action) {
	MutexLock lock(mutex);
	_set_action_state(p_action, false);
}

bool InputDefault::is_emulating_touchscreen() const {
	return emulate_touch;
}

void InputDefault::set_custom_mouse_cursor(const RES &p_cursor, const Vector2 &p_hotspot) {
	MutexLock lock(mutex);
	custom_cursor = p_cursor;
	custom_cursor_hotspot = p_hotspot;
	// The custom image replaces the system pointer while it is set. Drawing
	// it is the rendering server's software cursor.
	if (custom_cursor.is_valid())
		set_mouse_mode(MOUSE_MODE_HIDDEN);
	else
		set_mouse_mode(MOUSE_MODE_VISIBLE);
}

void InputDefault::set_mouse_in_window(bool p_in_window) {
	MutexLock lock(mutex);
	// Without a custom cursor the mouse mode is left alone, so a mode chosen elsewhere survives
	// the pointer entering and leaving the window.
	if (custom_cursor.is_null())
		return;
	// outside the window the system pointer shows again
	set_mouse_mode(p_in_window ? MOUSE_MODE_HIDDEN : MOUSE_MODE_VISIBLE);
}

/* Display names of the engine buttons and axes */

static const char *_buttons[JOY_BUTTON_MAX] = {
	"Face Button Bottom",
	"Face Button Right",
	"Face Button Left",
	"Face Button Top",
	"L",
	"R",
	"L2",
	"R2",
	"L3",
	"R3",
	"Select",
	"Start",
	"DPAD Up",
	"DPAD Down",
	"DPAD Left",
	"DPAD Right"
};

// The position in the table is the axis number, so the two unnamed axes keep empty entries;
// without them L2 and R2 would not land on 6 and 7.
static const char *_axes[JOY_AXIS_MAX] = {
	"Left Stick X",
	"Left Stick Y",
	"Right Stick X",
	"Right Stick Y",
	"",
	"",
	"L2",
	"R2"
};

String InputDefault::get_joy_button_string(int p_button) {
	ERR_FAIL_INDEX_V(p_button, JOY_BUTTON_MAX, "");
	return _buttons[p_button];
}

int InputDefault::get_joy_button_index_from_string(String p_button) {
	for (int i = 0; i < JOY_BUTTON_MAX; i++) {
		if (p_button == _buttons[i])
			return i;
	}
	ERR_FAIL_V(-1);
}

String InputDefault::get_joy_axis_string(int p_axis) {
	ERR_FAIL_INDEX_V(p_axis, JOY_AXIS_MAX, "");
	return _axes[p_axis];
}

int InputDefault::get_joy_axis_index_from_string(String p_axis) {
	// the unnamed axes are not found by the empty name
	if (!p_axis.empty()) {
		for (int i = 0; i < JOY_AXIS_MAX; i++) {
			if (p_axis == _axes[i])
				return i;
		}
	}
	ERR_FAIL_V(-1);
}

/* Events */

struct InputDefault::ActionUpdate {
	// Passed as the void pointer through for_each_action_of_event to _update_action. It lives on
	// the stack of _parse_input_event_unlocked, so it must not be kept after that call.
	InputDefault *self;
	bool pressed;
};

void InputDefault::parse_input_event(const InputEvent &p_event) {
	MutexLock lock(mutex);
	_parse_input_event_unlocked(p_event);
}

void InputDefault::_parse_input_event_unlocked(const InputEvent &p_event) {
	switch (p_event.type) {
		case InputEvent::KEY: {
			// Leaving the switch skips only the record of held keys. The event still goes to the
			// main loop, and to the actions too unless it is an echo.
			if (p_event.key.echo || p_event.key.scancode == 0)
				break;
			if (p_event.key.pressed)
				held_keys.set(p_event.key.scancode, true);
			else
				held_keys.erase(p_event.key.scancode);
		} break;
		case InputEvent::MOUSE_BUTTON: {
			if (p_event.mouse_button.doubleclick)
				break;
			int index = p_event.mouse_button.button_index;
			if (index >= 0 && index < 32) { // a bit of the mask exists for it
				if (p_event.mouse_button.pressed)
					mouse_button_mask |= (1 << index);
				else
					mouse_button_mask &= ~(1 << index);
			}
			// The emulated touch goes straight to the main loop, ahead of the mouse event it comes
			// from. It does not pass through this function again, so it is not matched against the
			// actions a second time.
			if (emulate_touch && main_loop && index == BUTTON_LEFT) {
				InputEvent touch;
				touch.type = InputEvent::SCREEN_TOUCH;
				touch.screen_touch.index = 0;
				touch.screen_touch.x = p_event.mouse_button.x;
				touch.screen_touch.y = p_event.mouse_button.y;
				touch.screen_touch.pressed = p_event.mouse_button.pressed;
				main_loop->input_event(touch);
			}
		} break;
		case InputEvent::MOUSE_MOTION: {
			// Bit 0 of the event's own mask is tested, not mouse_button_mask, whose bits are
			// numbered by button index. Motion without that button gives no drag.
			if (emulate_touch && main_loop && (p_event.mouse_motion.button_mask & 1)) {
				InputEvent drag;
				drag.type = InputEvent::SCREEN_DRAG;
				drag.screen_drag.index = 0;
				drag.screen_drag.x = p_event.mouse_motion.x;
				drag.screen_drag.y = p_event.mouse_motion.y;
				drag.screen_drag.relative_x = p_event.mouse_motion.relative_x;
				drag.screen_drag.relative_y = p_event.mouse_motion.relative_y;
				drag.screen_drag.speed_x = p_event.mouse_motion.speed_x;
				drag.screen_drag.speed_y = p_event.mouse_motion.speed_y;
				main_loop->input_event(drag);
			}
		} break;
		case InputEvent::JOYSTICK_MOTION: {
			joy_axis_values[_joy_key(p_event.device, p_event.joystick_motion.axis)] = p_event.joystick_motion.value;
		} break;
		case InputEvent::JOYSTICK_BUTTON: {
			int key = _joy_key(p_event.device, p_event.joystick_button.button_index);
			if (p_event.joystick_button.pressed)
				held_joy_buttons.set(key, true);
			else
				held_joy_buttons.erase(key);
		} break;
		default:
			break;
	}

	// Echoes are kept from the actions, so a key held down does not press its action again.
	if (!p_event.is_echo()) {
		InputMap *map = InputMap::get_singleton();
		if (map) {
			ActionUpdate update = { this, p_event.is_pressed() };
			map->for_each_action_of_event(p_event, _update_action, &update);
		}
	}

	if (main_loop)
		main_loop->input_event(p_event);
}

// Called once for each action that the event matches. A stamp is written only when the state
// flips, so an input that reports again while held keeps the frame of its first press. A release
// for an action without a record is ignored; creating one would make the action look just
// released.
void InputDefault::_update_action(void *p_update, const StringName &p_action) {
	const ActionUpdate *update = (const ActionUpdate *)p_update;
	ActionState *s = update->self->action_states.getptr(p_action);
	if (!s) {
		if (update->pressed)
			update->self->_set_action_state(p_action, true);
		return;
	}
	if (s->pressed != update->pressed) {
		OS *os = OS::get_singleton();
		s->fixed_frame = os->get_fixed_step_count();
		s->idle_frame = os->get_idle_frame_count();
		s->pressed = update->pressed;
	}
}

void InputDefault::set_main_loop(MainLoop *p_main_loop) {
	MutexLock lock(mutex);
	main_loop = p_main_loop;
}

void InputDefault::set_mouse_pos(const Point2 &p_pos) {
	MutexLock lock(mutex);
	// The speed needs the distance from the old position, so this must come before mouse_pos is
	// overwritten.
	mouse_speed_track.update(p_pos - mouse_pos);
	mouse_pos = p_pos;
}

void InputDefault::set_accelerometer(const Vector3 &p_accel) {
	MutexLock lock(mutex);
	accelerometer = p_accel;
}

void InputDefault::set_magnetometer(const Vector3 &p_magnetometer) {
	MutexLock lock(mutex);
	magnetometer = p_magnetometer;
}

void InputDefault::set_gyroscope(const Vector3 &p_gyroscope) {
	MutexLock lock(mutex);
	gyroscope = p_gyroscope;
}

void InputDefault::set_emulate_touch(bool p_emulate) {
	emulate_touch = p_emulate;
}

void InputDefault::iteration(float p_step) {
}

/* Joysticks */

void InputDefault::_button_event(uint32_t p_last_id, int p_device, int p_index, bool p_pressed) {
	InputEvent ev;
	ev.type = InputEvent::JOYSTICK_BUTTON;
	ev.ID = p_last_id;
	ev.device = p_device;
	ev.joystick_button.button_index = p_index;
	ev.joystick_button.pressed = p_pressed;
	ev.joystick_button.pressure = p_pressed ? 1.0f : 0.0f;
	_parse_input_event_unlocked(ev);
}

void InputDefault::_axis_event(uint32_t p_last_id, int p_device, int p_axis, float p_value) {
	InputEvent ev;
	ev.type = InputEvent::JOYSTICK_MOTION;
	ev.ID = p_last_id;
	ev.device = p_device;
	ev.joystick_motion.axis = p_axis;
	ev.joystick_motion.value = p_value;
	_parse_input_event_unlocked(ev);
}

uint32_t InputDefault::joy_button(uint32_t p_last_id, int p_device, int p_button, bool p_pressed) {
	MutexLock lock(mutex);
	return _joy_button_unlocked(p_last_id, p_device, p_button, p_pressed);
}

// Each event sent takes the next ID, and the last one used is returned; a call that sends nothing
// returns p_last_id unchanged. The caller holds the mutex and must carry the result into its next
// call. On a device without a mapping the raw button number is used as the engine's own, while on
// a mapped device a button with no bind is recorded but sends nothing.
uint32_t InputDefault::_joy_button_unlocked(uint32_t p_last_id, int p_device, int p_button, bool p_pressed) {
	ERR_FAIL_INDEX_V(p_button, JOY_RAW_BUTTONS, p_last_id);
	Joystick &joy = joy_names[p_device];
	// Drivers may report the same state repeatedly; only a change goes further.
	if (joy.last_buttons[p_button] == p_pressed)
		return p_last_id;
	joy.last_buttons[p_button] = p_pressed;

	if (joy.mapping == -1) {
		_button_event(++p_last_id, p_device, p_button, p_pressed);
		return p_last_id;
	}

	const JoyDeviceMapping &map = mapping_db[joy.mapping];
	const Map<int, JoyEvent>::Element *E = map.buttons.find(p_button);
	if (!E)
		return p_last_id;
	const JoyEvent &target = E->get();

	if (target.type == TYPE_AXIS) {
		_axis_event(++p_last_id, p_device, target.index, p_pressed ? 1.0f : 0.0f);
		return p_last_id;
	}
	if (target.type == TYPE_BUTTON) {
		if (target.index == JOY_L2 || target.index == JOY_R2) {
			// triggers report on their axis too
			_axis_event(++p_last_id, p_device, target.index == JOY_L2 ? JOY_ANALOG_L2 : JOY_ANALOG_R2, p_pressed ? 1.0f : 0.0f);
		}
		_button_event(++p_last_id, p_device, target.index, p_pressed);
	}
	return p_last_id;
}

uint32_t InputDefault::joy_axis(uint32_t p_last_id, int p_device, int p_axis, const JoyAxis &p_value) {
	MutexLock lock(mutex);
	return _joy_axis_unlocked(p_last_id, p_device, p_axis, p_value);
}

// Filters a raw axis report, records it, and sends it as an axis, a trigger, a D-pad pair or a
// plain button, depending on the bind. IDs are handled as in _joy_button_unlocked.
uint32_t InputDefault::_joy_axis_unlocked(uint32_t p_last_id, int p_device, int p_axis, const JoyAxis &p_value) {
	ERR_FAIL_INDEX_V(p_axis, JOY_RAW_AXES, p_last_id);
	Joystick &joy = joy_names[p_device];
	float last = joy.last_axis[p_axis];

	if (last == p_value.value)
		return p_last_id;
	// Moves smaller than the filter are dropped. With a filter of 0.1 and a last value of 0.5,
	// reports of 0.55 and 0.45 are ignored while 0.7 and 0.3 pass. A dropped report does not move
	// last_axis, so a slow drift gets through once it adds up.
	if (p_value.value > last) {
		if (p_value.value < last + joy.filter)
			return p_last_id;
	} else if (p_value.value > last - joy.filter) {
		return p_last_id;
	}

	if ((last > 0.5f && p_value.value < 0) || (last < -0.5f && p_value.value > 0)) {
		// crossing the centre in one report: release the old side first
		JoyAxis jx;
		jx.min = p_value.min;
		jx.value = p_value.value < 0 ? 0.1f : -0.1f;
		// Going from 0.8 to -0.7 sends 0.1 first and then -0.7. The in-between value lies on the
		// old side of the centre, so the nested call cannot take this branch again.
		p_last_id = _joy_axis_unlocked(p_last_id, p_device, p_axis, jx);
	}

	// the record may have moved while the nested call ran: look it up again
	Joystick &js = joy_names[p_device];
	js.last_axis[p_axis] = p_value.value;
	// A minimum of 0 marks an axis that runs from 0 to 1. It is stretched to the full range: 0
	// becomes -1, 0.5 becomes 0 and 1 stays 1.
	float val = p_value.min == 0 ? -1.0f + 2.0f * p_value.value : p_value.value;

	if (js.mapping == -1) {
		_axis_event(++p_last_id, p_device, p_axis, val);
		return p_last_id;
	}

	const JoyDeviceMapping &map = mapping_db[js.mapping];
	const Map<int, JoyEvent>::Element *E = map.axis.find(p_axis);
	if (!E)
		return p_last_id;
	const JoyEvent &target = E->get();

	if (target.type == TYPE_AXIS) {
		_axis_event(++p_last_id, p_device, target.index, val);
		return p_last_id;
	}
	if (target.type != TYPE_BUTTON)
		return p_last_id;

	if (target.index == JOY_L2 || target.index == JOY_R2) {
		// The reverse conversion, since trigger axes are reported from 0 to 1: on a full-range
		// axis -1 becomes 0, 0 becomes 0.5 and 1 stays 1.
		float trigger = p_value.min == 0 ? p_value.value : 0.5f + p_value.value * 0.5f;
		_axis_event(++p_last_id, p_device, target.index == JOY_L2 ? JOY_ANALOG_L2 : JOY_ANALOG_R2, trigger);
	}

	if (target.index >= JOY_DPAD_UP && target.index <= JOY_DPAD_RIGHT) {
		// the two buttons of a D-pad axis act as one three-state control
		int low = target.index <= JOY_DPAD_DOWN ? JOY_DPAD_UP : JOY_DPAD_LEFT;
		// Relies on down following up and right following left in the button constants. The bind
		// only selects the pair: an axis bound to either up or down drives both, negative values
		// pressing the lower button and positive ones the higher. The opposite button is released
		// before the new one is pressed, so this axis does not leave both held.
		int high = low + 1;
		bool low_held = held_joy_buttons.has(_joy_key(p_device, low));
		bool high_held = held_joy_buttons.has(_joy_key(p_device, high));
		if (val == 0) {
			if (low_held)
				_button_event(++p_last_id, p_device, low, false);
			if (high_held)
				_button_event(++p_last_id, p_device, high, false);
		} else if (val < 0) {
			if (high_held)
				_button_event(++p_last_id, p_device, high, false);
			if (!low_held)
				_button_event(++p_last_id, p_device, low, true);
		} else {
			if (low_held)
				_button_event(++p_last_id, p_device, low, false);
			if (!high_held)
				_button_event(++p_last_id, p_device, high, true);
		}
		return p_last_id;
	}

	// The axis counts as pressed above its midpoint, 0.5 or 0 depending on its range. Comparing
	// with the held set sends one press for 0.6 followed by 0.9, not two.
	bool pressed = p_value.min == 0 ? p_value.value > 0.5f : p_value.value > 0.f;
	if (pressed != held_joy_buttons.has(_joy_key(p_device, target.index)))
		_button_event(++p_last_id, p_device, target.index, pressed);
	return p_last_id;
}

uint32_t InputDefault::joy_hat(uint32_t p_last_id, int p_device, int p_val) {
	MutexLock lock(mutex);
	return _joy_hat_unlocked(p_last_id, p_device, p_val);
}

uint32_t InputDefault::_joy_hat_unlocked(uint32_t p_last_id, int p_device, int p_val) {
	ERR_FAIL_COND_V(p_val < 0 || p_val > (HAT_MASK_UP | HAT_MASK_RIGHT | HAT_MASK_DOWN | HAT_MASK_LEFT), p_last_id);
	Joystick &joy = joy_names[p_device];
	// Both tables hold four entries in the order up, right, down, left, and the loop pairs entry i
	// with bit i of the mask.
	const JoyEvent *map = joy.mapping == -1 ? default_hat_map : mapping_db[joy.mapping].hat;

	// Only directions that changed send events. Going from mask 3 to mask 2 gives a difference of
	// 1, so entry 0 is released and the direction still held stays silent.
	int changed = p_val ^ joy.last_hat_mask;
	for (int i = 0; i < HAT_MAX; i++) {
		int bit = 1 << i;
		if (!(changed & bit))
			continue;
		bool on = (p_val & bit) != 0;
		// a mapping that binds nothing to this direction sends nothing
		if (map[i].type == TYPE_BUTTON)
			_button_event(++p_last_id, p_device, map[i].index, on);
		else if (map[i].type == TYPE_AXIS)
			_axis_event(++p_last_id, p_device, map[i].index, on ? (float)map[i].value : 0.0f);
	}
	joy_names[p_device].last_hat_mask = p_val;
	return p_last_id;
}

void InputDefault::_release_joystick(int p_device) {
	// Actions held through this device are released (with this frame's
	// stamps) before its state goes; no events reach the main loop.
	InputMap *map = InputMap::get_singleton();
	// With main_loop cleared, the events built below update the held state and the actions but are
	// not delivered. It is put back at the end, so an early return in between would cut off all
	// later input.
	MainLoop *loop = main_loop;
	main_loop = nullptr;

	// The keys are collected first because handling them erases from held_joy_buttons, which must
	// not change while it is being walked.
	Vector<int> buttons;
	for (const int *K = held_joy_buttons.next(nullptr); K; K = held_joy_buttons.next(K)) {
		// The device number goes through the same two shifts as the key, so both sides lose the
		// same high bits and get the same sign.
		if ((*K >> 20) == ((int)((uint32_t)p_device << 20) >> 20))
			buttons.push_back(*K & 0xFFFFF);
	}
	for (int i = 0; i < buttons.size(); i++) {
		if (map) {
			InputEvent ev;
			ev.type = InputEvent::JOYSTICK_BUTTON;
			ev.device = p_device;
			ev.joystick_button.button_index = buttons[i];
			_parse_input_event_unlocked(ev);
		}
		held_joy_buttons.erase(_joy_key(p_device, buttons[i]));
	}
	for (int i = 0; i < JOY_BUTTON_MAX; i++)
		held_joy_buttons.erase(_joy_key(p_device, i));

	for (int i = 0; i < JOY_AXIS_MAX; i++) {
		Map<int, float>::Element *E = joy_axis_values.find(_joy_key(p_device, i));
		if (E && map && E->get() != 0) {
			InputEvent ev;
			ev.type = InputEvent::JOYSTICK_MOTION;
			ev.device = p_device;
			ev.joystick_motion.axis = i;
			ev.joystick_motion.value = E->get() < 0 ? -0.1f : 0.1f; // released, on the same side
			_parse_input_event_unlocked(ev);
		}
		// The event above stored 0.1 or -0.1 as the axis value, so the rest position has to be
		// written after it.
		joy_axis_values[_joy_key(p_device, i)] = 0;
	}
	main_loop = loop;
}

void InputDefault::joy_connection_changed(int p_device, bool p_connected, String p_name, String p_guid) {
	{
		MutexLock lock(mutex);
		// A fresh record replaces the old one on connection and on disconnection, so the last
		// buttons, axes and hat mask of an earlier controller do not carry over.
		Joystick js;
		if (p_connected) {
			js.name = p_name;
			String uid = p_guid;
			if (uid.empty()) {
				// a uid from the name: two hex digits per character, 16 at most
				static const char hex[] = "0123456789abcdef";
				int count = MIN(p_name.length(), 16);
				for (int i = 0; i < count; i++) {
					// Only the low byte of a character is used: "Pad" becomes "506164". Names that
					// agree in their first 16 characters get the same uid.
					uint8_t b = (uint8_t)(p_name[i] & 0xFF);
					CharType digits[3] = { (CharType)hex[b >> 4], (CharType)hex[b & 0xF], 0 };
					uid += String(digits);
				}
			}
			js.uid = uid;
			js.connected = true;
			js.mapping = fallback_mapping;
			// The search runs to the end of the list, so among entries with the same uid the last
			// one wins. Without a match the fallback mapping stays, which may be -1 for none.
			for (int i = 0; i < mapping_db.size(); i++) {
				if (mapping_db[i].uid == uid) {
					js.mapping = i;
					js.name = mapping_db[i].name;
				}
			}
		} else {
			_release_joystick(p_device);
		}
		joy_names[p_device] = js;
	}
	// Sent after the inner scope has released its lock, so that receivers do not run under the
	// lock taken here.
	emit_signal("joy_connection_changed", p_device, p_connected);
}

/* Mapping database */

static const char *_mapping_buttons[] = {
	"a", "b", "x", "y", "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "leftstick", "rightstick",
	"back", "start", "dpup", "dpdown", "dpleft", "dpright", "guide", nullptr
};

static const char *_mapping_axes[] = {
	"leftx", "lefty", "rightx", "righty", nullptr
};

// The position found is used directly as the engine's button or axis number, so the order of both
// name tables matters: "a" gives button 0 and "leftx" axis 0. The null pointer ends the search,
// and -1 means unknown.
static int _find_name(const char **p_names, const String &p_name) {
	for (int i = 0; p_names[i]; i++) {
		if (p_name == p_names[i])
			return i;
	}
	return -1;
}

// A raw index: decimal digits only, below p_max.
static int _parse_index(const String &p_text, int p_max) {
	// Four digits are at most 9999, so the sum below cannot overflow. Empty text is refused here
	// because the loop would otherwise return 0 for it.
	if (p_text.empty() || p_text.length() > 4)
		return -1;
	int v = 0;
	for (int i = 0; i < p_text.length(); i++) {
		CharType c = p_text[i];
		if (c < '0' || c > '9')
			return -1;
		v = v * 10 + (c - '0');
	}
	return v < p_max ? v : -1;
}

// Reads one line made of uid, name and then binds written as output:input. In "a:b3" the output
// "a" is engine button 0 and the input is raw button 3, so buttons[3] points to button 0;
// "leftx:a2" sends raw axis 2 to axis 0. A bind that cannot be read is skipped and the rest are
// kept, while a line with fewer than two fields adds nothing. A later bind for the same raw input
// replaces the earlier one.
void InputDefault::_parse_mapping_unlocked(const String &p_mapping) {
	JoyDeviceMapping mapping;
	Vector<String> entries = p_mapping.split(",");
	ERR_FAIL_COND(entries.size() < 2);
	mapping.uid = entries[0];
	mapping.name = entries[1];

	for (int idx = 2; idx < entries.size(); idx++) {
		// Spaces are removed from the binds only; the uid and name above keep theirs.
		String entry = entries[idx].replace(" ", "");
		if (entry.empty())
			continue;
		int colon = entry.find(":");
		if (colon < 0)
			continue; // not a bind
		String output = entry.substr(0, colon);
		String input = entry.substr(colon + 1, entry.length());
		if (input.length() < 2)
			continue;

		JoyEvent target;
		int button = _find_name(_mapping_buttons, output);
		int axis = button < 0 ? _find_name(_mapping_axes, output) : -1;
		if (button >= 0) {
			target.type = TYPE_BUTTON;
			target.index = button;
		} else if (axis >= 0) {
			target.type = TYPE_AXIS;
			target.index = axis;
		} else {
			continue; // unknown output
		}

		CharType kind = input[0];
		String code = input.substr(1, input.length());
		if (kind == 'b') {
			int raw = _parse_index(code, JOY_RAW_BUTTONS);
			if (raw < 0)
				continue;
			mapping.buttons[raw] = target;
		} else if (kind == 'a') {
			int raw = _parse_index(code, JOY_RAW_AXES);
			if (raw < 0)
				continue;
			mapping.axis[raw] = target;
		} else if (kind == 'h') {
			int dot = code.find(".");
			if (dot < 0)
				continue;
			// one hat per controller is read
			if (_parse_index(code.substr(0, dot), 1) != 0)
				continue;
			int bit = _parse_index(code.substr(dot + 1, code.length()), 9);
			// Turns the mask value into the entry number used by _joy_hat_unlocked. A failed parse
			// or a value that is not exactly one of the four masks gives -1, and the bind is
			// skipped.
			int slot = bit == HAT_MASK_UP ? 0 : bit == HAT_MASK_RIGHT ? 1 : bit == HAT_MASK_DOWN ? 2 : bit == HAT_MASK_LEFT ? 3 : -1;
			if (slot < 0)
				continue;
			// _joy_hat_unlocked sends this value while the direction is held and 0 on release, so
			// a hat's left direction bound to leftx reads -1.
			if (target.type == TYPE_AXIS)
				target.value = (slot == 0 || slot == 3) ? -1 : 1; // up and left are the negative side
			mapping.hat[slot] = target;
		}
	}
	mapping_db.push_back(mapping);
}

void InputDefault::parse_mapping(String p_mapping) {
	MutexLock lock(mutex);
	_parse_mapping_unlocked(p_mapping);
}

void InputDefault::add_joy_mapping(String p_mapping, bool p_update_existing) {
	MutexLock lock(mutex);
	int before = mapping_db.size();
	_parse_mapping_unlocked(p_mapping);
	// An unchanged size means that the line was refused, so the last entry is not the new one and
	// must not be given to any joystick.
	if (mapping_db.size() == before || !p_update_existing)
		return;
	int index = mapping_db.size() - 1;
	const JoyDeviceMapping &m = mapping_db[index];
	for (Map<int, Joystick>::Element *E = joy_names.front(); E; E = E->next()) {
		Joystick &js = E->get();
		// Joysticks already connected switch to the new entry at once. Older entries with this uid
		// stay in the list, which keeps the other indices valid.
		if (js.connected && String(js.uid) == m.uid) {
			js.mapping = index;
			js.name = m.name;
		}
	}
}

void InputDefault::remove_joy_mapping(String p_guid) {
	MutexLock lock(mutex);
	// Walking backwards means that a removal shifts only entries already visited, so none is
	// skipped when several share the uid.
	for (int i = mapping_db.size() - 1; i >= 0; i--) {
		if (mapping_db[i].uid != p_guid)
			continue;
		mapping_db.remove(i);
		// the entries after it move down one place: so do the indices
		// that name them
		for (Map<int, Joystick>::Element *E = joy_names.front(); E; E = E->next()) {
			Joystick &js = E->get();
			// After entry 3 is removed, a joystick on 5 moves to 4, and one on 3 gets -1 and sends
			// its raw numbers from then on, even if another entry has its uid.
			if (js.mapping == i)
				js.mapping = -1;
			else if (js.mapping > i)
				js.mapping--;
		}
		if (fallback_mapping == i)
			fallback_mapping = -1;
		else if (fallback_mapping > i)
			fallback_mapping--;
	}
}

int InputDefault::_mapping_for_uid(const String &p_uid) const {
	for (int i = 0; i < mapping_db.size(); i++) {
		if (mapping_db[i].uid == p_uid)
			return i;
	}
	return -1;
}

void InputDefault::set_fallback_mapping(String p_guid) {
	MutexLock lock(mutex);
	// A uid that is not in the database gives -1, which turns the fallback off. Joysticks already
	// connected keep their mapping, as the fallback is read only on connection.
	fallback_mapping = _mapping_for_uid(p_guid);
}

bool InputDefault::is_joy_mapped(int p_device) {
	MutexLock lock(mutex);
	const Map<int, Joystick>::Element *E = joy_names.find(p_device);
	if (!E)
		return false;
	// A joystick that runs on the fallback does not count as mapped, since the entry was not
	// chosen for its uid.
	return E->get().mapping != -1 && E->get().mapping != fallback_mapping;
}

bool InputDefault::is_joy_known(int p_device) {
	return is_joy_mapped(p_device);
}

String InputDefault::_get_joy_guid_unlocked(int p_device) const {
	const Map<int, Joystick>::Element *E = joy_names.find(p_device);
	return E ? String(E->get().uid) : String();
}

String InputDefault::get_joy_guid(int p_device) const {
	MutexLock lock(mutex);
	return _get_joy_guid_unlocked(p_device);
}

String InputDefault::get_joy_guid_remapped(int p_device) const {
	MutexLock lock(mutex);
	// Unlike get_joy_guid, which quietly returns an empty string, this reports an error for a
	// device that has no record.
	ERR_FAIL_COND_V(!joy_names.has(p_device), "");
	return _get_joy_guid_unlocked(p_device);
}

int InputDefault::get_mapping_count() const {
	MutexLock lock(mutex);
	return mapping_db.size();
}

InputDefault::InputDefault() {
	mutex = Mutex::create(true);

	// The order up, right, down, left must match the entry numbers set in _parse_mapping_unlocked,
	// since _joy_hat_unlocked reads either table by the same index.
	default_hat_map[0].type = TYPE_BUTTON;
	default_hat_map[0].index = JOY_DPAD_UP;
	default_hat_map[1].type = TYPE_BUTTON;
	default_hat_map[1].index = JOY_DPAD_RIGHT;
	default_hat_map[2].type = TYPE_BUTTON;
	default_hat_map[2].index = JOY_DPAD_DOWN;
	default_hat_map[3].type = TYPE_BUTTON;
	default_hat_map[3].index = JOY_DPAD_LEFT;

	OS *os = OS::get_singleton();
	if (os && os->has_environment("SDL_GAMECONTROLLERCONFIG")) {
		// The variable holds one mapping per line; blank lines are left out because the parser
		// would report each as an error. No lock is taken, as the object is still being built.
		Vector<String> lines = os->get_environment("SDL_GAMECONTROLLERCONFIG").split("\n");
		for (int i = 0; i < lines.size(); i++) {
			String line = lines[i].strip_edges();
			if (!line.empty())
				_parse_mapping_unlocked(line);
		}
	}

	for (int i = 0; DefaultControllerMappings::mappings[i]; i++)
		_parse_mapping_unlocked(DefaultControllerMappings::mappings[i]);
}

InputDefault::~InputDefault() {
	if (mutex)
		memdelete(mutex);
}
