/*
 * Connects the input singleton to the operating system layer and to scripts. Mouse mode calls are
 * passed straight to OS, so these methods keep no copy of the mode and OS must exist before they
 * are used. _bind_methods publishes the queries, actions, constants and signal under their script
 * names. The constructor and destructor maintain the singleton pointer.
 */
#include "core/os/input.h"

#include "core/object_type_db.h"
#include "core/os/os.h"

Input *Input::singleton = nullptr;

// Accepts 0 to 2; other values are reported and OS is not called. The casts here and in
// get_mouse_mode convert by number, so both MouseMode enums must list the modes with equal values.
void Input::set_mouse_mode(MouseMode p_mode) {
	ERR_FAIL_INDEX(p_mode, 3);
	OS::get_singleton()->set_mouse_mode((OS::MouseMode)p_mode);
}

Input::MouseMode Input::get_mouse_mode() const {
	return (MouseMode)OS::get_singleton()->get_mouse_mode();
}

// Entry point for scripts, which pass a plain integer. The range is checked before the cast, so a
// value outside the enum is not turned into one.
void Input::_set_mouse_mode(int p_mode) {
	ERR_FAIL_INDEX(p_mode, 3);
	set_mouse_mode((MouseMode)p_mode);
}

// The strings are the names scripts use, so renaming one breaks callers even if the C++ method
// stays. The argument names follow the parameter order.
void Input::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("is_key_pressed", "scancode"), &Input::is_key_pressed);
	ObjectTypeDB::bind_method(_MD("is_mouse_button_pressed", "button"), &Input::is_mouse_button_pressed);
	ObjectTypeDB::bind_method(_MD("is_joy_button_pressed", "device", "button"), &Input::is_joy_button_pressed);
	ObjectTypeDB::bind_method(_MD("is_action_pressed", "action"), &Input::is_action_pressed);
	ObjectTypeDB::bind_method(_MD("is_action_just_pressed", "action"), &Input::is_action_just_pressed);
	ObjectTypeDB::bind_method(_MD("is_action_just_released", "action"), &Input::is_action_just_released);
	// DEFVAL values fill arguments from the end of the list, so this one belongs to
	// update_existing and a call may pass the mapping alone.
	ObjectTypeDB::bind_method(_MD("add_joy_mapping", "mapping", "update_existing"), &Input::add_joy_mapping, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("remove_joy_mapping", "guid"), &Input::remove_joy_mapping);
	ObjectTypeDB::bind_method(_MD("is_joy_known", "device"), &Input::is_joy_known);
	ObjectTypeDB::bind_method(_MD("get_joy_axis", "device", "axis"), &Input::get_joy_axis);
	ObjectTypeDB::bind_method(_MD("get_joy_name", "device"), &Input::get_joy_name);
	// Bound to the underscore variant under the public name, as are set_mouse_mode and
	// get_mouse_mode below.
	ObjectTypeDB::bind_method(_MD("get_joy_guid", "device"), &Input::_get_joy_guid);
	ObjectTypeDB::bind_method(_MD("get_connected_joysticks"), &Input::get_connected_joysticks);
	ObjectTypeDB::bind_method(_MD("get_joy_vibration_strength", "device"), &Input::get_joy_vibration_strength);
	ObjectTypeDB::bind_method(_MD("get_joy_vibration_duration", "device"), &Input::get_joy_vibration_duration);
	ObjectTypeDB::bind_method(_MD("get_joy_button_string", "button_index"), &Input::get_joy_button_string);
	ObjectTypeDB::bind_method(_MD("get_joy_button_index_from_string", "button"), &Input::get_joy_button_index_from_string);
	ObjectTypeDB::bind_method(_MD("get_joy_axis_string", "axis_index"), &Input::get_joy_axis_string);
	ObjectTypeDB::bind_method(_MD("get_joy_axis_index_from_string", "axis"), &Input::get_joy_axis_index_from_string);
	ObjectTypeDB::bind_method(_MD("start_joy_vibration", "device", "weak_magnitude", "strong_magnitude", "duration"), &Input::start_joy_vibration, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("stop_joy_vibration", "device"), &Input::stop_joy_vibration);
	ObjectTypeDB::bind_method(_MD("get_accelerometer"), &Input::get_accelerometer);
	ObjectTypeDB::bind_method(_MD("get_magnetometer"), &Input::get_magnetometer);
	ObjectTypeDB::bind_method(_MD("get_gyroscope"), &Input::get_gyroscope);
	ObjectTypeDB::bind_method(_MD("get_mouse_speed"), &Input::get_mouse_speed);
	ObjectTypeDB::bind_method(_MD("get_mouse_button_mask"), &Input::get_mouse_button_mask);
	ObjectTypeDB::bind_method(_MD("set_mouse_mode", "mode"), &Input::_set_mouse_mode);
	ObjectTypeDB::bind_method(_MD("get_mouse_mode"), &Input::_get_mouse_mode);
	ObjectTypeDB::bind_method(_MD("warp_mouse_pos", "to"), &Input::warp_mouse_pos);
	ObjectTypeDB::bind_method(_MD("action_press", "action"), &Input::action_press);
	ObjectTypeDB::bind_method(_MD("action_release", "action"), &Input::action_release);
	ObjectTypeDB::bind_method(_MD("set_custom_mouse_cursor", "image", "hotspot"), &Input::set_custom_mouse_cursor, DEFVAL(Vector2()));

	BIND_CONSTANT(MOUSE_MODE_VISIBLE);
	BIND_CONSTANT(MOUSE_MODE_HIDDEN);
	BIND_CONSTANT(MOUSE_MODE_CAPTURED);

	// Only declares the signal; code that emits it must pass the device index first and the
	// connected flag second.
	ADD_SIGNAL(MethodInfo("joy_connection_changed", PropertyInfo(Variant::INT, "index"), PropertyInfo(Variant::BOOL, "connected")));
}

Input::Input() {
	// the first one made (the platform's) is the singleton
	if (!singleton)
		singleton = this;
}

// Destroying an extra instance leaves the registered one in place. Once the pointer is cleared,
// the next Input constructed takes over; instances that already exist are not promoted.
Input::~Input() {
	if (singleton == this)
		singleton = nullptr;
}
