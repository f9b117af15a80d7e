/*
 * Implements the behaviour of the tagged input record: building it empty, reading its pressed and
 * echo state, moving it into another coordinate space, comparing it and printing it. Each of these
 * looks at type first and then reads just the union member that belongs to it, since the members
 * share storage. A new event type therefore needs a case in each switch here, or it falls to the
 * default branch. Nothing here changes an existing record after construction; xform_by returns an
 * altered copy.
 */
#include "core/os/input_event.h"

#include "core/error_macros.h"
#include "core/math/math_2d.h"
#include "core/os/keyboard.h"

#include <string.h>

// Zeroing also sets type to NONE, so a fresh record is a valid empty event until the caller fills
// in type and the matching member.
InputEvent::InputEvent() {
	// every byte, padding included, so equal records hash alike
	memset((void *)this, 0, sizeof(InputEvent));
}

// Folds key and modifiers into one number by OR, so a modifier bit already present in scancode
// stays as it is. Control and Shift held with A give KEY_A | KEY_MASK_CTRL | KEY_MASK_SHIFT, the
// form that keycode_get_string can print. The scancode field itself is not changed.
uint32_t InputEventKey::get_scancode_with_modifiers() const {
	uint32_t sc = scancode;
	if (mod.control)
		sc |= KEY_MASK_CTRL;
	if (mod.alt)
		sc |= KEY_MASK_ALT;
	if (mod.shift)
		sc |= KEY_MASK_SHIFT;
	if (mod.meta)
		sc |= KEY_MASK_META;
	return sc;
}

bool InputEvent::is_pressed() const {
	switch (type) {
		case KEY:
			return key.pressed;
		case MOUSE_BUTTON:
			return mouse_button.pressed;
		case JOYSTICK_BUTTON:
			return joystick_button.pressed;
		case SCREEN_TOUCH:
			return screen_touch.pressed;
		case JOYSTICK_MOTION:
			// An axis counts as pressed past half its travel in either direction. The comparison
			// is strict: 0.5 is not pressed, while 0.6 and -0.6 are.
			return joystick_motion.value < -0.5f || joystick_motion.value > 0.5f;
		case ACTION:
			return action.pressed;
		// Mouse motion, screen drags and empty events have no pressed state and end here.
		default:
			return false;
	}
}

bool InputEvent::is_echo() const {
	// The type test must come first, because for other events the bytes of key.echo belong to a
	// different union member.
	return type == KEY && key.echo;
}

// is_action, is_action_pressed, is_action_released and set_as_action ask
// the action map and are defined with it (core/input_map.cpp).

static void _xform_point(const Matrix32 &p_xform, int &x, int &y) {
	// Positions take the full transform, translation included. The casts back to int drop the
	// fraction toward zero: at a scale of 0.5, 7 becomes 3 and -7 becomes -3.
	Vector2 v = p_xform.xform(Vector2(x, y));
	x = (int)v.x;
	y = (int)v.y;
}

static void _xform_vector(const Matrix32 &p_xform, int &x, int &y) {
	// Movements use only the basis, without the translation. Under a pure shift by (100, 0), a
	// relative motion of (5, 0) must stay (5, 0), while a position would move by 100.
	Vector2 v = p_xform.basis_xform(Vector2(x, y));
	x = (int)v.x;
	y = (int)v.y;
}

// Overload picked for the float speeds; it keeps the fraction that the int version cuts off.
static void _xform_vector(const Matrix32 &p_xform, float &x, float &y) {
	Vector2 v = p_xform.basis_xform(Vector2(x, y));
	x = v.x;
	y = v.y;
}

// Maps the coordinates of pointer and touch events and leaves the other kinds as plain copies.
// Positions go through _xform_point, relative motion and speed through _xform_vector; a new
// coordinate field has to be sent to the right one of the two.
InputEvent InputEvent::xform_by(const Matrix32 &p_xform) const {
	InputEvent ev = *this;
	switch (ev.type) {
		case MOUSE_BUTTON:
			_xform_point(p_xform, ev.mouse_button.x, ev.mouse_button.y);
			// The global position gets the same transform as the local one, so both end up in the
			// new space.
			_xform_point(p_xform, ev.mouse_button.global_x, ev.mouse_button.global_y);
			break;
		case MOUSE_MOTION:
			_xform_point(p_xform, ev.mouse_motion.x, ev.mouse_motion.y);
			_xform_point(p_xform, ev.mouse_motion.global_x, ev.mouse_motion.global_y);
			_xform_vector(p_xform, ev.mouse_motion.relative_x, ev.mouse_motion.relative_y);
			_xform_vector(p_xform, ev.mouse_motion.speed_x, ev.mouse_motion.speed_y);
			break;
		case SCREEN_TOUCH:
			_xform_point(p_xform, ev.screen_touch.x, ev.screen_touch.y);
			break;
		case SCREEN_DRAG:
			_xform_point(p_xform, ev.screen_drag.x, ev.screen_drag.y);
			_xform_vector(p_xform, ev.screen_drag.relative_x, ev.screen_drag.relative_y);
			_xform_vector(p_xform, ev.screen_drag.speed_x, ev.screen_drag.speed_y);
			break;
		default:
			break;
	}
	return ev;
}

// Compares the payload of two events of the same type. ID and device are not looked at, so the
// same key press from two devices compares equal. Some payload fields are left out as well, among
// them the global position and speed of mouse motion and the pressed flag's companion doubleclick
// on buttons.
bool InputEvent::operator==(const InputEvent &p_event) const {
	if (type != p_event.type)
		return false;
	switch (type) {
		case NONE:
			return true;
		case KEY:
			return key.mod == p_event.key.mod && key.pressed == p_event.key.pressed && key.scancode == p_event.key.scancode &&
					key.unicode == p_event.key.unicode && key.echo == p_event.key.echo;
		case MOUSE_MOTION:
			return mouse_motion.x == p_event.mouse_motion.x && mouse_motion.y == p_event.mouse_motion.y &&
					mouse_motion.relative_x == p_event.mouse_motion.relative_x && mouse_motion.relative_y == p_event.mouse_motion.relative_y &&
					mouse_motion.button_mask == p_event.mouse_motion.button_mask && mouse_motion.mod == p_event.mouse_motion.mod;
		case MOUSE_BUTTON:
			return mouse_button.x == p_event.mouse_button.x && mouse_button.y == p_event.mouse_button.y &&
					mouse_button.button_index == p_event.mouse_button.button_index && mouse_button.pressed == p_event.mouse_button.pressed &&
					mouse_button.button_mask == p_event.mouse_button.button_mask && mouse_button.mod == p_event.mouse_button.mod;
		case JOYSTICK_MOTION:
			// The axis value is compared exactly, without a tolerance, so the smallest change
			// makes two motions differ.
			return joystick_motion.axis == p_event.joystick_motion.axis && joystick_motion.value == p_event.joystick_motion.value;
		case JOYSTICK_BUTTON:
			return joystick_button.button_index == p_event.joystick_button.button_index &&
					joystick_button.pressed == p_event.joystick_button.pressed && joystick_button.pressure == p_event.joystick_button.pressure;
		case SCREEN_TOUCH:
			return screen_touch.index == p_event.screen_touch.index && screen_touch.x == p_event.screen_touch.x &&
					screen_touch.y == p_event.screen_touch.y && screen_touch.pressed == p_event.screen_touch.pressed;
		case SCREEN_DRAG:
			return screen_drag.index == p_event.screen_drag.index && screen_drag.x == p_event.screen_drag.x && screen_drag.y == p_event.screen_drag.y;
		case ACTION:
			return action.action == p_event.action.action && action.pressed == p_event.action.pressed;
		default:
			ERR_PRINT("No logic to compare InputEvents of this type, this shouldn't happen.");
			return false;
	}
}

static String _b(bool p_value) {
	return p_value ? "True" : "False";
}

// Builds the letters in the fixed order S, C, A, M: Shift with Control gives "SC", and no modifier
// gives an empty string.
static String _mods(const InputModifierState &p_mod) {
	String s;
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

// Gives a one-line description for logs and debugging. Device and ID are in the shared head, which
// the None and Unknown texts omit.
InputEvent::operator String() const {
	String head = " Device: " + itos(device) + " ID: " + itos(ID);
	switch (type) {
		case NONE:
			return "Event: None";
		case KEY: {
			String s = "Event: Key" + head + " Unicode: " + String::chr((CharType)key.unicode) + " Scan: " + itos(key.scancode) +
					" Echo: " + _b(key.echo) + " Pressed: " + _b(key.pressed);
			String m = _mods(key.mod);
			// The Mod part is added only when a modifier is held, so a plain key line ends after
			// Pressed.
			if (!m.empty())
				s += " Mod: " + m;
			return s;
		}
		case MOUSE_MOTION:
			return "Event: Motion" + head + " Pos: " + itos(mouse_motion.x) + "," + itos(mouse_motion.y) + " Rel: " + itos(mouse_motion.relative_x) + "," +
					itos(mouse_motion.relative_y) + " Mask: " + itos(mouse_motion.button_mask);
		case MOUSE_BUTTON:
			return "Event: Button" + head + " Pressed: " + _b(mouse_button.pressed) + " Pos: " + itos(mouse_button.x) + "," + itos(mouse_button.y) +
					" Button: " + itos(mouse_button.button_index) + " Mask: " + itos(mouse_button.button_mask) + " DoubleClick: " + _b(mouse_button.doubleclick);
		case JOYSTICK_MOTION:
			return "Event: JoystickMotion" + head + " Axis: " + itos(joystick_motion.axis) + " Value: " + rtos(joystick_motion.value);
		case JOYSTICK_BUTTON:
			return "Event: JoystickButton" + head + " Pressed: " + _b(joystick_button.pressed) + " Button: " + itos(joystick_button.button_index) +
					" Pressure: " + rtos(joystick_button.pressure);
		case SCREEN_TOUCH:
			return "Event: ScreenTouch" + head + " Pressed: " + _b(screen_touch.pressed) + " Index: " + itos(screen_touch.index) + " Pos: " +
					itos(screen_touch.x) + "," + itos(screen_touch.y);
		case SCREEN_DRAG:
			return "Event: ScreenDrag" + head + " Index: " + itos(screen_drag.index) + " Pos: " + itos(screen_drag.x) + "," + itos(screen_drag.y) +
					" Rel: " + itos(screen_drag.relative_x) + "," + itos(screen_drag.relative_y);
		case ACTION:
			// The action is stored as a number, so its id is printed here and not its name.
			return "Event: Action:" + itos(action.action) + head + " Pressed: " + _b(action.pressed);
		default:
			return "Event: Unknown";
	}
}
