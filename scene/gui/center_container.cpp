/*
 * Answers the container's sort notification by giving each visible child control that is not
 * top-level a rectangle of its own minimum size, centred in the container or on its origin. The
 * children are stacked over the same centre, so the container's own minimum is the per-axis
 * maximum of theirs and not a sum.
 */
#include "scene/gui/center_container.h"

#include "core/object_type_db.h"

Size2 CenterContainer::get_minimum_size() const {
	if (use_top_left)
		return Size2();
	Size2 ms;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || !c->is_visible() || c->is_set_as_toplevel())
			continue;
		Size2 cms = c->get_combined_minimum_size();
		ms.x = MAX(ms.x, cms.x);
		ms.y = MAX(ms.y, cms.y);
	}
	return ms;
}

void CenterContainer::_notification(int p_what) {
	if (p_what != NOTIFICATION_SORT_CHILDREN)
		return;
	Size2 size = get_size();
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || !c->is_visible() || c->is_set_as_toplevel())
			continue;
		Size2 ms = c->get_combined_minimum_size();
		// Floored to whole pixels: a 50-wide child in a 101-wide container starts at 25, not 25.5.
		Point2 ofs = use_top_left ? (-ms / 2).floor() : ((size - ms) / 2).floor();
		fit_child_in_rect(c, Rect2(ofs, ms));
	}
}

void CenterContainer::set_use_top_left(bool p_enable) {
	use_top_left = p_enable;
	minimum_size_changed();
	queue_sort();
}

void CenterContainer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_use_top_left", "enable"), &CenterContainer::set_use_top_left);
	ObjectTypeDB::bind_method(_MD("is_using_top_left"), &CenterContainer::is_using_top_left);
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "use_top_left"), "set_use_top_left", "is_using_top_left");
}
