/*
 * Shows a top-level control and tells listeners when it opens and closes. The ways of opening lead
 * to popup_at(), which signals, places, shows and then notifies; the centred variants work out a
 * rectangle first. Hiding is caught through the visibility notification, so it is reported
 * whichever call caused it.
 */
#include "scene/gui/popup.h"

#include "core/object_type_db.h"

void Popup::_notification(int p_what) {
	// The tree test keeps the constructor's hide() from being reported.
	if (p_what == NOTIFICATION_VISIBILITY_CHANGED && is_inside_tree() && !is_visible()) {
		notification(NOTIFICATION_POPUP_HIDE);
		emit_signal("popup_hide");
	}
}

void Popup::popup_at(const Rect2 &p_rect) {
	ERR_FAIL_COND(!is_inside_tree());
	// Emitted before placing and showing, so a handler can still prepare the contents.
	emit_signal("about_to_show");
	// An empty rectangle, as popup() passes, leaves position and size alone.
	if (p_rect.size.x > 0 && p_rect.size.y > 0) {
		set_global_pos(p_rect.pos);
		set_size(p_rect.size);
	}
	show_modal(exclusive);
	notification(NOTIFICATION_POST_POPUP);
}

void Popup::popup() {
	popup_at(Rect2());
}

void Popup::popup_centered(const Size2 &p_size) {
	ERR_FAIL_COND(!is_inside_tree());
	Size2 vs = get_viewport()->get_visible_rect().size;
	Size2 s = (p_size.x > 0 && p_size.y > 0) ? p_size : get_size();
	Size2 ms = get_combined_minimum_size();
	s.x = MAX(s.x, ms.x);
	s.y = MAX(s.y, ms.y);
	// Floored to whole pixels: 300x200 in an 800x600 view lands at (250, 200).
	popup_at(Rect2(((vs - s) / 2).floor(), s));
}

void Popup::popup_centered_ratio(float p_ratio) {
	ERR_FAIL_COND(!is_inside_tree());
	Size2 vs = get_viewport()->get_visible_rect().size;
	popup_centered((vs * p_ratio).floor());
}

void Popup::popup_centered_minsize(const Size2 &p_minsize) {
	Size2 ms = get_combined_minimum_size();
	popup_centered(Size2(MAX(ms.x, p_minsize.x), MAX(ms.y, p_minsize.y)));
}

void Popup::set_exclusive(bool p_exclusive) {
	exclusive = p_exclusive;
}

void Popup::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("popup"), &Popup::popup);
	ObjectTypeDB::bind_method(_MD("popup_centered", "size"), &Popup::popup_centered, DEFVAL(Size2()));
	ObjectTypeDB::bind_method(_MD("popup_centered_ratio", "ratio"), &Popup::popup_centered_ratio, DEFVAL(0.75));
	ObjectTypeDB::bind_method(_MD("popup_centered_minsize", "minsize"), &Popup::popup_centered_minsize, DEFVAL(Size2()));
	ObjectTypeDB::bind_method(_MD("set_exclusive", "enable"), &Popup::set_exclusive);
	ObjectTypeDB::bind_method(_MD("is_exclusive"), &Popup::is_exclusive);

	ADD_SIGNAL(MethodInfo("about_to_show"));
	ADD_SIGNAL(MethodInfo("popup_hide"));
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "popup/exclusive"), "set_exclusive", "is_exclusive");

	BIND_CONSTANT(NOTIFICATION_POST_POPUP);
	BIND_CONSTANT(NOTIFICATION_POPUP_HIDE);
}

Popup::Popup() {
	// Being top-level keeps it out of the layout of containers such as MarginContainer.
	set_as_toplevel(true);
	hide();
}

void PopupPanel::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW)
		get_stylebox("panel")->draw(get_canvas_item(), Rect2(Point2(), get_size()));
}
