#ifndef VX_BASE_BUTTON_H
#define VX_BASE_BUTTON_H

#include "scene/gui/control.h"

class ButtonGroup;

// What every button shares: clicks with the left mouse button (acting on
// release inside the button, or on press with click_on_press), "ui_accept"
// while focused, hover tracking, the disabled state, toggle mode and
// radio-like groups.
//
// Signals: "button_down" and "button_up" as the button is held and let go,
// "pressed" once per click, "toggled" (pressed) when a toggle button
// changes state. Subclasses react through pressed() and toggled().
class BaseButton : public Control {
	OBJ_TYPE(BaseButton, Control);

public:
	enum DrawMode {
		DRAW_NORMAL,
		DRAW_PRESSED,
		DRAW_HOVER,
		DRAW_DISABLED,
	};

private:
	bool toggle_mode = false;
	bool click_on_press = false;
	FocusMode enabled_focus_mode = FOCUS_ALL;
	Ref<ButtonGroup> group;

	struct Status {
		bool pressed = false; // toggle state
		bool hovering = false;
		bool press_attempt = false; // the mouse button went down on us
		bool pressing_inside = false;
		bool pressing_key = false; // "ui_accept" held
		bool disabled = false;
	} status;

	// Runs the click; returns false when the button was freed by it.
	bool _do_click();
	void _unpress_group();

protected:
	virtual void pressed() {}
	virtual void toggled(bool p_pressed) {}

	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(InputEvent p_event);

	// Whether the button is drawn pressed (held down or toggled on).
	bool is_pressed() const;
	bool is_pressing() const; // held down right now
	bool is_hovered() const { return status.hovering; }

	void set_pressed(bool p_pressed);
	void set_toggle_mode(bool p_on);
	bool is_toggle_mode() const { return toggle_mode; }
	void set_disabled(bool p_disabled);
	bool is_disabled() const { return status.disabled; }
	void set_click_on_press(bool p_click_on_press);
	bool get_click_on_press() const { return click_on_press; }
	void set_enabled_focus_mode(FocusMode p_mode);
	FocusMode get_enabled_focus_mode() const { return enabled_focus_mode; }
	void set_button_group(const Ref<ButtonGroup> &p_group);
	Ref<ButtonGroup> get_button_group() const { return group; }

	DrawMode get_draw_mode() const;

	BaseButton();
	~BaseButton();
};

// Toggle buttons that share one group act like radio buttons: pressing
// one releases the others.
class ButtonGroup : public Resource {
	OBJ_TYPE(ButtonGroup, Resource);

	friend class BaseButton;
	Vector<BaseButton *> buttons;

protected:
	static void _bind_methods();

public:
	BaseButton *get_pressed_button() const;
	int get_button_count() const { return buttons.size(); }
};

#endif
