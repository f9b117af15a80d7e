#ifndef VX_POPUP_H
#define VX_POPUP_H

#include "scene/gui/control.h"

// A top-level control shown above everything as a modal popup: popup()
// shows it on the viewport's modal stack. A click outside it (or
// "ui_cancel") closes it unless it is `exclusive`; the click that opened
// it never closes it. Hidden, it emits "popup_hide"; just before showing,
// "about_to_show".
class Popup : public Control {
	OBJ_TYPE(Popup, Control);

	bool exclusive = false;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	enum {
		NOTIFICATION_POST_POPUP = 80,
		NOTIFICATION_POPUP_HIDE = 81,
	};

	// Shows the popup where it is (at its size).
	void popup();
	// Shows it at p_rect (in the viewport's coordinates) when given a
	// non-empty rectangle.
	void popup_at(const Rect2 &p_rect);
	// Centred in the visible rectangle at p_size (its own size when zero).
	void popup_centered(const Size2 &p_size = Size2());
	// Centred, sized at p_ratio of the visible rectangle.
	void popup_centered_ratio(float p_ratio = 0.75);
	void popup_centered_minsize(const Size2 &p_minsize = Size2());

	void set_exclusive(bool p_exclusive);
	bool is_exclusive() const { return exclusive; }

	Popup();
};

// A popup painted with the "panel" style box of type PopupPanel; its
// children are laid out by their own anchors.
class PopupPanel : public Popup {
	OBJ_TYPE(PopupPanel, Popup);

protected:
	void _notification(int p_what);
};

#endif
