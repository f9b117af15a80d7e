/*
 * Declares an abstract interface for polling input rather than receiving events. Callers fetch the
 * shared object with get_singleton and ask it by device, button, axis or action; the pure virtuals
 * leave the answers to the subclass. Mouse mode is the exception: its setter and getter are not
 * virtual, so a subclass cannot replace them for callers that hold an Input pointer.
 */
#ifndef VX_INPUT_H
#define VX_INPUT_H

#include "core/array.h"
#include "core/math/math_2d.h"
#include "core/math/vector3.h"
#include "core/object.h"
#include "core/resource.h"

// The input state as scripts see it: held keys, buttons and axes, actions,
// the mouse, joysticks and their vibration. One implementation exists
// (InputDefault); the platform creates it.
class Input : public Object {
	OBJ_TYPE(Input, Object);

	static Input *singleton;

	// Passes the enum out as a plain int: 0 for visible, 1 for hidden, 2 for captured.
	int _get_mouse_mode() const { return (int)get_mouse_mode(); }
	void _set_mouse_mode(int p_mode);
	String _get_joy_guid(int p_device) const { return get_joy_guid(p_device); }

protected:
	static void _bind_methods();

public:
	// The order fixes the numbers that _get_mouse_mode returns, so inserting a mode in the middle
	// renumbers the later ones.
	enum MouseMode {
		MOUSE_MODE_VISIBLE,
		MOUSE_MODE_HIDDEN,
		MOUSE_MODE_CAPTURED,
	};

	// Returns the pointer as it stands: nothing is created on demand and nothing is checked here.
	static Input *get_singleton() { return singleton; }

	void set_mouse_mode(MouseMode p_mode);
	MouseMode get_mouse_mode() const;

	virtual bool is_key_pressed(int p_scancode) = 0;
	virtual bool is_mouse_button_pressed(int p_button) = 0;
	virtual bool is_joy_button_pressed(int p_device, int p_button) = 0;
	virtual bool is_action_pressed(const StringName &p_action) = 0;
	virtual bool is_action_just_pressed(const StringName &p_action) = 0;
	virtual bool is_action_just_released(const StringName &p_action) = 0;

	virtual float get_joy_axis(int p_device, int p_axis) = 0;
	virtual String get_joy_name(int p_device) = 0;
	virtual Array get_connected_joysticks() = 0;
	virtual void joy_connection_changed(int p_device, bool p_connected, String p_name, String p_guid) = 0;
	virtual void add_joy_mapping(String p_mapping, bool p_update_existing = false) = 0;
	virtual void remove_joy_mapping(String p_guid) = 0;
	virtual bool is_joy_known(int p_device) = 0;
	// Const, unlike its neighbours, because the const wrapper _get_joy_guid calls it.
	virtual String get_joy_guid(int p_device) const = 0;
	virtual Vector2 get_joy_vibration_strength(int p_device) = 0;
	virtual float get_joy_vibration_duration(int p_device) = 0;
	virtual uint64_t get_joy_vibration_timestamp(int p_device) = 0;
	// A default argument follows the static type, so a call through Input uses this 0 whatever an
	// override declares.
	virtual void start_joy_vibration(int p_device, float p_weak_magnitude, float p_strong_magnitude, float p_duration = 0) = 0;
	virtual void stop_joy_vibration(int p_device) = 0;

	virtual Point2 get_mouse_pos() const = 0;
	virtual Point2 get_mouse_speed() const = 0;
	virtual int get_mouse_button_mask() const = 0;
	virtual void warp_mouse_pos(const Vector2 &p_to) = 0;

	virtual Vector3 get_accelerometer() = 0;
	virtual Vector3 get_magnetometer() = 0;
	virtual Vector3 get_gyroscope() = 0;

	virtual void action_press(const StringName &p_action) = 0;
	virtual void action_release(const StringName &p_action) = 0;

	virtual bool is_emulating_touchscreen() const = 0;

	virtual void set_custom_mouse_cursor(const RES &p_cursor, const Vector2 &p_hotspot = Vector2()) = 0;
	virtual void set_mouse_in_window(bool p_in_window) = 0;

	virtual String get_joy_button_string(int p_button) = 0;
	virtual String get_joy_axis_string(int p_axis) = 0;
	virtual int get_joy_button_index_from_string(String p_button) = 0;
	virtual int get_joy_axis_index_from_string(String p_axis) = 0;

	Input();
	~Input();
};

#endif
