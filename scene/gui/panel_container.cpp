/*
 * Draws a style box and fits its children inside it, in one shared rectangle. The size request and
 * the sort pass skip the same children and both take the margins from the "panel" style, so the
 * room asked for matches the room handed out.
 */
#include "scene/gui/panel_container.h"

Size2 PanelContainer::get_minimum_size() const {
	Size2 ms;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || !c->is_visible() || c->is_set_as_toplevel())
			continue;
		Size2 cms = c->get_combined_minimum_size();
		ms.x = MAX(ms.x, cms.x);
		ms.y = MAX(ms.y, cms.y);
	}
	// The largest child plus the style's own minimum: 40x30 inside a style of 8x8 asks for 48x38.
	Ref<StyleBox> style = get_stylebox("panel");
	if (style.is_valid())
		ms += style->get_minimum_size();
	return ms;
}

void PanelContainer::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		RID ci = get_canvas_item();
		Rect2 r(Point2(), get_size());
		get_stylebox("panel")->draw(ci, r);
		if (has_focus())
			get_stylebox("focus")->draw(ci, r);
	} else if (p_what == NOTIFICATION_SORT_CHILDREN) {
		Ref<StyleBox> style = get_stylebox("panel");
		Rect2 r(Point2(), get_size());
		// Without a style the children get the full rectangle.
		if (style.is_valid()) {
			r.pos = style->get_offset();
			r.size = style->get_center_size(get_size());
		}
		for (int i = 0; i < get_child_count(); i++) {
			Control *c = Object::cast_to<Control>(get_child(i));
			if (!c || !c->is_visible() || c->is_set_as_toplevel())
				continue;
			fit_child_in_rect(c, r);
		}
	}
}

PanelContainer::PanelContainer() {
	set_stop_mouse(true);
}
