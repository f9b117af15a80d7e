#ifndef VX_DIALOGS_H
#define VX_DIALOGS_H

#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/label.h"
#include "scene/gui/popup.h"

// A popup window with a title bar: the "panel" style box's top margin
// holds the title, drawn centred with "title_font" in "title_color" at
// "title_height" above the content. Dragging the title bar moves the
// window (it stays inside the viewport).
class WindowDialog : public Popup {
	OBJ_TYPE(WindowDialog, Popup);

	String title;
	bool dragging = false;
	Point2 drag_ofs;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);

	void set_title(const String &p_title);
	String get_title() const { return title; }

	WindowDialog();
};

// A dialog with a text, an OK button and optionally more buttons in a row
// at the bottom. OK (or "ui_accept" while no button has the focus) emits
// "confirmed" and, with hide_on_ok, hides the dialog; a button added with
// an action emits "custom_action" (action). Children the user adds share
// the area above the buttons with the text.
// Theme: those of WindowDialog, plus constant "margin" (around the
// content) and "button_margin" (between the content and the buttons).
class AcceptDialog : public WindowDialog {
	OBJ_TYPE(AcceptDialog, WindowDialog);

	HBoxContainer *hbc = nullptr;
	Label *label = nullptr;
	Button *ok = nullptr;
	bool hide_on_ok = true;

	void _ok_pressed();
	void _custom_action(const String &p_action);
	void _cancel_pressed();
	void _layout();
	bool _is_internal(Node *p_node) const { return p_node == hbc || p_node == label; }

protected:
	virtual void ok_pressed() {}
	virtual void cancel_pressed() {}
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);
	virtual Size2 get_minimum_size() const override;

	Button *get_ok() const { return ok; }
	Label *get_label() const { return label; }
	void set_text(const String &p_text);
	String get_text() const;
	void set_hide_on_ok(bool p_hide);
	bool get_hide_on_ok() const { return hide_on_ok; }

	// A button after (p_right: before) the others; p_action, when given,
	// is sent with "custom_action" when it is pressed.
	Button *add_button(const String &p_text, bool p_right = false, const String &p_action = String());
	// A button that hides the dialog (and emits nothing else).
	Button *add_cancel(const String &p_cancel = String());

	AcceptDialog();
};

// An AcceptDialog with a Cancel button beside OK.
class ConfirmationDialog : public AcceptDialog {
	OBJ_TYPE(ConfirmationDialog, AcceptDialog);

	Button *cancel = nullptr;

protected:
	static void _bind_methods();

public:
	Button *get_cancel() const { return cancel; }

	ConfirmationDialog();
};

#endif
