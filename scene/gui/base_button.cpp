/*
 * Turns mouse, key and joystick events into clicks and keeps the state that buttons are drawn
 * from. _input_event() tracks a press in `status` and calls _do_click() on press or release; that
 * flips the toggle state, releases the rest of the group and then notifies the subclass and the
 * signal listeners. Handlers may free the button, so the instance ID is looked up after signals
 * before members are used again. A ButtonGroup holds plain pointers, which buttons add and remove
 * themselves.
 */
#include "scene/gui/base_button.h"

#include "core/object_type_db.h"

bool BaseButton::_do_click() {
	ObjectID id = get_instance_ID();
	if (toggle_mode) {
		// Counts as a handled click, but neither "toggled" nor "pressed" is sent for it.
		if (group.is_valid() && status.pressed)
			return true; // a pressed radio button stays pressed
		status.pressed = !status.pressed;
		// The others are released before this button announces its change, so a handler of its
		// "toggled" finds them already up.
		if (status.pressed)
			_unpress_group();
		toggled(status.pressed);
		emit_signal("toggled", status.pressed);
		if (!ObjectDB::get_instance(id))
			return false;
	}
	pressed();
	emit_signal("pressed");
	if (!ObjectDB::get_instance(id))
		return false;
	update();
	return true;
}

void BaseButton::_unpress_group() {
	if (group.is_null())
		return;
	Vector<BaseButton *> others = group->buttons;
	for (int i = 0; i < others.size(); i++) {
		BaseButton *b = others[i];
		// Buttons that are already up are passed over and get no "toggled" signal.
		if (b == this || !b->status.pressed)
			continue;
		b->status.pressed = false;
		b->update();
		// Taken before toggled(), since the override could free the button and the ID could then
		// no longer be read from it.
		ObjectID id = b->get_instance_ID();
		b->toggled(false);
		if (ObjectDB::get_instance(id))
			b->emit_signal("toggled", false);
	}
}

void BaseButton::_input_event(InputEvent p_event) {
	if (status.disabled)
		return;
	ObjectID id = get_instance_ID();

	if (p_event.type == InputEvent::MOUSE_BUTTON && p_event.mouse_button.button_index == BUTTON_LEFT) {
		bool inside = has_point(Point2(p_event.mouse_button.x, p_event.mouse_button.y));
		if (p_event.mouse_button.pressed) {
			// A second press while the first is still held changes nothing.
			if (status.press_attempt)
				return;
			status.press_attempt = true;
			status.pressing_inside = true;
			update();
			emit_signal("button_down");
			if (!ObjectDB::get_instance(id))
				return;
			// With click_on_press the click happens here, and the release below brings only
			// "button_up".
			if (click_on_press && !_do_click())
				return;
		} else {
			// A release whose press began elsewhere is not ours.
			if (!status.press_attempt)
				return;
			// Worked out before the flags are cleared. Pressing inside, dragging out and letting
			// go there gives false; dragging back in before letting go gives true again.
			bool click = status.pressing_inside && inside && !click_on_press;
			status.press_attempt = false;
			status.pressing_inside = false;
			update();
			emit_signal("button_up");
			if (!ObjectDB::get_instance(id))
				return;
			if (click && !_do_click())
				return;
		}
		accept_event();
		return;
	}

	if (p_event.type == InputEvent::MOUSE_MOTION) {
		if (status.press_attempt) {
			bool inside = has_point(Point2(p_event.mouse_motion.x, p_event.mouse_motion.y));
			// Redraws only when the pointer crosses the edge during a press, not on each motion.
			if (inside != status.pressing_inside) {
				status.pressing_inside = inside;
				update();
			}
		}
		return;
	}

	if ((p_event.type == InputEvent::KEY || p_event.type == InputEvent::ACTION || p_event.type == InputEvent::JOYSTICK_BUTTON) && p_event.is_action("ui_accept")) {
		// Key repeats are dropped, so holding the key down clicks once.
		if (p_event.is_echo())
			return;
		if (p_event.is_pressed()) {
			// Another "ui_accept" press while one is held, for instance from a second key, is
			// consumed without a second click.
			if (status.pressing_key) {
				accept_event();
				return;
			}
			status.pressing_key = true;
			update();
			emit_signal("button_down");
			if (!ObjectDB::get_instance(id))
				return;
			if (click_on_press && !_do_click())
				return;
		} else {
			// The key may have gone down before this button had the focus; such a release does not
			// click.
			if (!status.pressing_key)
				return;
			status.pressing_key = false;
			update();
			emit_signal("button_up");
			if (!ObjectDB::get_instance(id))
				return;
			if (!click_on_press && !_do_click())
				return;
		}
		accept_event();
	}
}

void BaseButton::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_MOUSE_ENTER:
			status.hovering = true;
			update();
			break;
		case NOTIFICATION_MOUSE_EXIT:
			status.hovering = false;
			update();
			break;
		case NOTIFICATION_FOCUS_EXIT:
			// Losing the focus cancels a held key without a click. The later release is then
			// ignored, as pressing_key is false.
			if (status.pressing_key) {
				status.pressing_key = false;
				update();
			}
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
		case NOTIFICATION_EXIT_TREE:
			// a hidden or removed button gets no release: forget the press
			status.press_attempt = false;
			status.pressing_inside = false;
			status.pressing_key = false;
			status.hovering = false;
			update();
			break;
	}
}

bool BaseButton::is_pressed() const {
	return toggle_mode ? status.pressed : is_pressing();
}

bool BaseButton::is_pressing() const {
	// A mouse press counts only while the pointer is inside; a held key has no such condition.
	return (status.press_attempt && status.pressing_inside) || status.pressing_key;
}

void BaseButton::set_pressed(bool p_pressed) {
	// Outside toggle mode the call is ignored, so toggle_mode has to be set before the pressed
	// state.
	if (!toggle_mode || status.pressed == p_pressed)
		return;
	status.pressed = p_pressed;
	if (p_pressed)
		_unpress_group();
	update();
	// Calls the subclass hook but emits no signal for this button. Group members released by
	// _unpress_group() do emit "toggled".
	toggled(p_pressed);
}

void BaseButton::set_toggle_mode(bool p_on) {
	toggle_mode = p_on;
	// The toggle state is dropped without a call to toggled().
	if (!p_on)
		status.pressed = false;
	update();
}

void BaseButton::set_disabled(bool p_disabled) {
	status.disabled = p_disabled;
	if (p_disabled) {
		// A disabled button ignores input and would not see the release, so a press in progress is
		// forgotten now.
		status.press_attempt = false;
		status.pressing_inside = false;
		status.pressing_key = false;
		// Saved for when the button is enabled again. FOCUS_NONE is not saved, or disabling twice
		// would overwrite the remembered mode.
		if (get_focus_mode() != FOCUS_NONE)
			enabled_focus_mode = get_focus_mode();
		set_focus_mode(FOCUS_NONE);
	} else {
		set_focus_mode(enabled_focus_mode);
	}
	update();
}

void BaseButton::set_click_on_press(bool p_click_on_press) {
	click_on_press = p_click_on_press;
}

void BaseButton::set_enabled_focus_mode(FocusMode p_mode) {
	enabled_focus_mode = p_mode;
	// While disabled the mode is only stored; set_disabled(false) applies it.
	if (!status.disabled)
		set_focus_mode(p_mode);
}

void BaseButton::set_button_group(const Ref<ButtonGroup> &p_group) {
	// Leaving the old group first keeps the button in one list at a time. Setting the same group
	// again moves it to the end.
	if (group.is_valid())
		group->buttons.erase(this);
	group = p_group;
	if (group.is_valid())
		group->buttons.push_back(this);
}

BaseButton::DrawMode BaseButton::get_draw_mode() const {
	// The order gives the priority: disabled beats pressed, and pressed beats hover, so a
	// toggled-on button under the pointer still draws as pressed.
	if (status.disabled)
		return DRAW_DISABLED;
	if (is_pressed())
		return DRAW_PRESSED;
	if (status.hovering && !status.press_attempt)
		return DRAW_HOVER;
	if (status.press_attempt && !status.pressing_inside)
		return status.hovering ? DRAW_HOVER : DRAW_NORMAL;
	// An unpressed toggle button held down with the mouse inside also ends here: it draws as
	// pressed only after the click has flipped its state.
	return DRAW_NORMAL;
}

void BaseButton::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event", "event"), &BaseButton::_input_event);
	ObjectTypeDB::bind_method(_MD("set_pressed", "pressed"), &BaseButton::set_pressed);
	ObjectTypeDB::bind_method(_MD("is_pressed"), &BaseButton::is_pressed);
	ObjectTypeDB::bind_method(_MD("is_hovered"), &BaseButton::is_hovered);
	ObjectTypeDB::bind_method(_MD("set_toggle_mode", "enabled"), &BaseButton::set_toggle_mode);
	ObjectTypeDB::bind_method(_MD("is_toggle_mode"), &BaseButton::is_toggle_mode);
	ObjectTypeDB::bind_method(_MD("set_disabled", "disabled"), &BaseButton::set_disabled);
	ObjectTypeDB::bind_method(_MD("is_disabled"), &BaseButton::is_disabled);
	ObjectTypeDB::bind_method(_MD("set_click_on_press", "enable"), &BaseButton::set_click_on_press);
	ObjectTypeDB::bind_method(_MD("get_click_on_press"), &BaseButton::get_click_on_press);
	ObjectTypeDB::bind_method(_MD("set_enabled_focus_mode", "mode"), &BaseButton::set_enabled_focus_mode);
	ObjectTypeDB::bind_method(_MD("get_enabled_focus_mode"), &BaseButton::get_enabled_focus_mode);
	ObjectTypeDB::bind_method(_MD("set_button_group", "group"), &BaseButton::set_button_group);
	ObjectTypeDB::bind_method(_MD("get_button_group"), &BaseButton::get_button_group);
	ObjectTypeDB::bind_method(_MD("get_draw_mode"), &BaseButton::get_draw_mode);

	ADD_SIGNAL(MethodInfo("pressed"));
	ADD_SIGNAL(MethodInfo("button_down"));
	ADD_SIGNAL(MethodInfo("button_up"));
	ADD_SIGNAL(MethodInfo("toggled", PropertyInfo(Variant::BOOL, "pressed")));

	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "toggle_mode"), "set_toggle_mode", "is_toggle_mode");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "is_pressed"), "set_pressed", "is_pressed");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "click_on_press"), "set_click_on_press", "get_click_on_press");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "enabled_focus_mode", PROPERTY_HINT_ENUM, "None,Click,All"), "set_enabled_focus_mode", "get_enabled_focus_mode");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "group", PROPERTY_HINT_RESOURCE_TYPE, "ButtonGroup"), "set_button_group", "get_button_group");

	BIND_CONSTANT(DRAW_NORMAL);
	BIND_CONSTANT(DRAW_PRESSED);
	BIND_CONSTANT(DRAW_HOVER);
	BIND_CONSTANT(DRAW_DISABLED);
}

BaseButton::BaseButton() {
	set_focus_mode(FOCUS_ALL);
}

BaseButton::~BaseButton() {
	// The group does not own its buttons; without this its list would keep a pointer to freed
	// memory.
	if (group.is_valid())
		group->buttons.erase(this);
}

BaseButton *ButtonGroup::get_pressed_button() const {
	// Searches in the order of joining. For buttons outside toggle mode, is_pressed() means held
	// down at the moment.
	for (int i = 0; i < buttons.size(); i++)
		if (buttons[i]->is_pressed())
			return buttons[i];
	return nullptr;
}

void ButtonGroup::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_pressed_button"), &ButtonGroup::get_pressed_button);
	ObjectTypeDB::bind_method(_MD("get_button_count"), &ButtonGroup::get_button_count);
}
