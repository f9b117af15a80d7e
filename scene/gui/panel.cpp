/*
 * Paints its style boxes over the whole rectangle when drawn, and stops mouse events by default.
 */
#include "scene/gui/panel.h"

void Panel::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		RID ci = get_canvas_item();
		Rect2 r(Point2(), get_size());
		get_stylebox("panel")->draw(ci, r);
		if (has_focus())
			get_stylebox("focus")->draw(ci, r);
	}
}

Panel::Panel() {
	set_stop_mouse(true);
}
