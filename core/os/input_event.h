/*
 * Defines the value type that carries one input event, along with the button and axis numbers used
 * in it. InputEvent pairs a type tag with a union of small payload structs, one for each kind of
 * event; whoever fills a record sets the tag and writes the matching member, and readers choose
 * the member by the tag. The payloads hold only plain numbers and flags, which is what lets the
 * record be zeroed as raw bytes and copied freely.
 */
#ifndef VX_INPUT_EVENT_H
#define VX_INPUT_EVENT_H

#include "core/typedefs.h"
#include "core/ustring.h"

// A forward declaration is enough, because the transform is only taken by reference here.
struct Matrix32;

// Mouse buttons and their bits in a platform button mask.
enum {
	BUTTON_LEFT = 1,
	BUTTON_RIGHT = 2,
	BUTTON_MIDDLE = 3,
	BUTTON_WHEEL_UP = 4,
	BUTTON_WHEEL_DOWN = 5,
	BUTTON_WHEEL_LEFT = 6,
	BUTTON_WHEEL_RIGHT = 7,
	// Button n owns bit n - 1, so left, right and middle give 1, 2 and 4. An index and a mask are
	// not interchangeable: 4 is the wheel-up index but the middle button's mask.
	BUTTON_MASK_LEFT = (1 << (BUTTON_LEFT - 1)),
	BUTTON_MASK_RIGHT = (1 << (BUTTON_RIGHT - 1)),
	BUTTON_MASK_MIDDLE = (1 << (BUTTON_MIDDLE - 1)),
};

// Joystick buttons 0..15 with the layout names and the face-button aliases of
// the pad families; axes 0..7.
enum {
	JOY_BUTTON_0 = 0,
	JOY_BUTTON_1 = 1,
	JOY_BUTTON_2 = 2,
	JOY_BUTTON_3 = 3,
	JOY_BUTTON_4 = 4,
	JOY_BUTTON_5 = 5,
	JOY_BUTTON_6 = 6,
	JOY_BUTTON_7 = 7,
	JOY_BUTTON_8 = 8,
	JOY_BUTTON_9 = 9,
	JOY_BUTTON_10 = 10,
	JOY_BUTTON_11 = 11,
	JOY_BUTTON_12 = 12,
	JOY_BUTTON_13 = 13,
	JOY_BUTTON_14 = 14,
	JOY_BUTTON_15 = 15,
	// A count, one past the last valid button.
	JOY_BUTTON_MAX = 16,

	JOY_L = JOY_BUTTON_4,
	JOY_R = JOY_BUTTON_5,
	JOY_L2 = JOY_BUTTON_6,
	JOY_R2 = JOY_BUTTON_7,
	JOY_L3 = JOY_BUTTON_8,
	JOY_R3 = JOY_BUTTON_9,
	JOY_SELECT = JOY_BUTTON_10,
	JOY_START = JOY_BUTTON_11,
	JOY_DPAD_UP = JOY_BUTTON_12,
	JOY_DPAD_DOWN = JOY_BUTTON_13,
	JOY_DPAD_LEFT = JOY_BUTTON_14,
	JOY_DPAD_RIGHT = JOY_BUTTON_15,

	// The aliases name positions, so the same letter can mean different buttons: X is 3 for SNES,
	// 2 for XBOX and 0 for SONY. Aliases of one number cannot both be case labels in a switch.
	JOY_SNES_B = JOY_BUTTON_0,
	JOY_SNES_A = JOY_BUTTON_1,
	JOY_SNES_Y = JOY_BUTTON_2,
	JOY_SNES_X = JOY_BUTTON_3,

	JOY_SONY_X = JOY_BUTTON_0,
	JOY_SONY_CIRCLE = JOY_BUTTON_1,
	JOY_SONY_SQUARE = JOY_BUTTON_2,
	JOY_SONY_TRIANGLE = JOY_BUTTON_3,

	JOY_SEGA_A = JOY_BUTTON_0,
	JOY_SEGA_B = JOY_BUTTON_1,
	JOY_SEGA_X = JOY_BUTTON_2,
	JOY_SEGA_Y = JOY_BUTTON_3,

	JOY_XBOX_A = JOY_BUTTON_0,
	JOY_XBOX_B = JOY_BUTTON_1,
	JOY_XBOX_X = JOY_BUTTON_2,
	JOY_XBOX_Y = JOY_BUTTON_3,

	JOY_DS_B = JOY_BUTTON_0,
	JOY_DS_A = JOY_BUTTON_1,
	JOY_DS_Y = JOY_BUTTON_2,
	JOY_DS_X = JOY_BUTTON_3,

	JOY_AXIS_0 = 0,
	JOY_AXIS_1 = 1,
	JOY_AXIS_2 = 2,
	JOY_AXIS_3 = 3,
	JOY_AXIS_4 = 4,
	JOY_AXIS_5 = 5,
	JOY_AXIS_6 = 6,
	JOY_AXIS_7 = 7,
	JOY_AXIS_MAX = 8,

	// Analog pair n uses axes 2n and 2n + 1, so pair 1 is on axes 2 and 3. L2 and R2 follow at 6
	// and 7, the same numbers as their button forms, so only the event type tells them apart.
	JOY_ANALOG_0_X = JOY_AXIS_0,
	JOY_ANALOG_0_Y = JOY_AXIS_1,
	JOY_ANALOG_1_X = JOY_AXIS_2,
	JOY_ANALOG_1_Y = JOY_AXIS_3,
	JOY_ANALOG_2_X = JOY_AXIS_4,
	JOY_ANALOG_2_Y = JOY_AXIS_5,
	JOY_ANALOG_L2 = JOY_AXIS_6,
	JOY_ANALOG_R2 = JOY_AXIS_7,
};

// The four modifier flags, in this order.
struct InputModifierState {
	bool shift;
	bool alt;
	bool control;
	bool meta;

	bool operator==(const InputModifierState &p_other) const {
		return shift == p_other.shift && alt == p_other.alt && control == p_other.control && meta == p_other.meta;
	}
};

struct InputEventKey {
	InputModifierState mod;
	bool pressed;
	uint32_t scancode;
	uint32_t unicode;
	bool echo;

	// scancode with the KEY_MASK bits of the held modifiers
	uint32_t get_scancode_with_modifiers() const;
};

// Fields shared by button and motion events, which inherit them.
struct InputEventMouse {
	InputModifierState mod;
	int button_mask;
	int x, y;
	int global_x, global_y;
	int touch_pointer;
};

struct InputEventMouseButton : public InputEventMouse {
	int button_index;
	bool pressed;
	bool doubleclick;
};

struct InputEventMouseMotion : public InputEventMouse {
	int relative_x, relative_y;
	float speed_x, speed_y;
};

struct InputEventJoystickMotion {
	int axis;
	float value; // -1..1
};

struct InputEventJoystickButton {
	int button_index;
	bool pressed;
	float pressure;
};

struct InputEventScreenTouch {
	int index;
	int x, y;
	bool pressed;
};

struct InputEventScreenDrag {
	int index;
	int x, y;
	int relative_x, relative_y;
	float speed_x, speed_y;
};

struct InputEventAction {
	// A numeric id rather than a String: a member with its own constructor would not survive the
	// byte-wise zeroing of InputEvent.
	int action;
	bool pressed;
};

// The fixed-size input record, copied by value. Every byte (padding too)
// starts zeroed, so two equal records hash alike.
struct InputEvent {
	// NONE must stay first: its value 0 is what a zeroed record holds in type.
	enum Type {
		NONE,
		KEY,
		MOUSE_MOTION,
		MOUSE_BUTTON,
		JOYSTICK_MOTION,
		JOYSTICK_BUTTON,
		SCREEN_TOUCH,
		SCREEN_DRAG,
		ACTION,
		TYPE_MAX
	};

	uint32_t ID;
	int type;
	int device;

	// The members overlap, so writing one overwrites the others. Read only the one that type
	// names.
	union {
		InputEventMouseMotion mouse_motion;
		InputEventMouseButton mouse_button;
		InputEventJoystickMotion joystick_motion;
		InputEventJoystickButton joystick_button;
		InputEventKey key;
		InputEventScreenTouch screen_touch;
		InputEventScreenDrag screen_drag;
		InputEventAction action;
	};

	bool is_pressed() const;
	bool is_echo() const;

	// These ask the action map (InputMap) and live with it.
	bool is_action(const String &p_action) const;
	bool is_action_pressed(const String &p_action) const;
	bool is_action_released(const String &p_action) const;
	void set_as_action(const String &p_action, bool p_pressed);

	// Returns a transformed copy; the record it is called on stays unchanged.
	InputEvent xform_by(const Matrix32 &p_xform) const;

	bool operator==(const InputEvent &p_event) const;
	// Defined through operator==, so the two cannot disagree.
	bool operator!=(const InputEvent &p_event) const { return !(*this == p_event); }
	operator String() const;

	InputEvent();
};

#endif
