/*
 * Insets its children by theme margins and stacks them in one shared rectangle. The size request
 * and the layout pass skip the same children (hidden, top-level or not a Control), so the two
 * agree.
 */
#include "scene/gui/margin_container.h"

Size2 MarginContainer::get_minimum_size() const {
	Size2 ms;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || !c->is_visible() || c->is_set_as_toplevel())
			continue;
		Size2 cms = c->get_combined_minimum_size();
		ms.x = MAX(ms.x, cms.x);
		ms.y = MAX(ms.y, cms.y);
	}
	// The children overlap, so the largest counts, not the sum: 40x20 and 30x50 with margins of 5
	// give 50x60.
	ms.x += get_constant("margin_left") + get_constant("margin_right");
	ms.y += get_constant("margin_top") + get_constant("margin_bottom");
	return ms;
}

void MarginContainer::_notification(int p_what) {
	if (p_what != NOTIFICATION_SORT_CHILDREN)
		return;
	int left = get_constant("margin_left");
	int top = get_constant("margin_top");
	int right = get_constant("margin_right");
	int bottom = get_constant("margin_bottom");
	Size2 s = get_size();
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || !c->is_visible() || c->is_set_as_toplevel())
			continue;
		fit_child_in_rect(c, Rect2(left, top, s.x - left - right, s.y - top - bottom));
	}
}
