/*
 * Shows children through a window whose offset is the values of two scroll bars. Each sort
 * measures the children into content_size, lets _update_scrollbars() settle which bars show and
 * what they span, then places the children shifted by the bars' values. The wheel, the setters and
 * focus following only change a bar's value; its "value_changed" signal reaches _scroll_moved(),
 * which queues the next sort. The bars are children too, so the loops over children must skip
 * them.
 */
#include "scene/gui/scroll_container.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

Size2 ScrollContainer::get_minimum_size() const {
	// Whatever does not fit is scrolled, so only the bars and the
	// background count; an axis that does not scroll needs its content.
	Size2 ms;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || _is_bar(c) || !c->is_visible() || c->is_set_as_toplevel())
			continue;
		Size2 cms = c->get_combined_minimum_size();
		if (!scroll_h)
			ms.x = MAX(ms.x, cms.x);
		if (!scroll_v)
			ms.y = MAX(ms.y, cms.y);
	}
	// Room for an enabled bar is counted whether or not it is showing, so the minimum size does
	// not depend on the current scroll state.
	if (scroll_v)
		ms.x += v_scroll->get_combined_minimum_size().x;
	if (scroll_h)
		ms.y += h_scroll->get_combined_minimum_size().y;
	Ref<StyleBox> bg = get_stylebox("bg");
	if (bg.is_valid())
		ms += bg->get_minimum_size();
	return ms;
}

// The value is ignored because the sort reads both bars itself.
void ScrollContainer::_scroll_moved(double) {
	queue_sort();
}

// Needs content_size to be up to date. For example, with 100 x 100 inside, bars 10 thick and
// content of 150 x 95, the horizontal bar is needed; it leaves a height of 90, so the vertical one
// shows too and the view is 90 x 90.
void ScrollContainer::_update_scrollbars() {
	Ref<StyleBox> bg = get_stylebox("bg");
	Size2 size = get_size();
	if (bg.is_valid())
		size -= bg->get_minimum_size();
	Size2 hmin = h_scroll->get_combined_minimum_size();
	Size2 vmin = v_scroll->get_combined_minimum_size();
	bool show_h = scroll_h && content_size.x > size.x;
	bool show_v = scroll_v && content_size.y > size.y;
	// A bar takes room from the other axis, which may then need its own.
	if (show_h && !show_v && scroll_v && content_size.y > size.y - hmin.y)
		show_v = true;
	// At most one of these two corrections applies, since each needs exactly one bar showing and
	// ends with both.
	if (show_v && !show_h && scroll_h && content_size.x > size.x - vmin.x)
		show_h = true;
	Point2 ofs = bg.is_valid() ? bg->get_offset() : Point2();
	Size2 view(size.x - (show_v ? vmin.x : 0), size.y - (show_h ? hmin.y : 0));
	h_scroll->set_visible(show_h);
	v_scroll->set_visible(show_v);
	if (show_h) {
		h_scroll->set_pos(ofs + Point2(0, size.y - hmin.y));
		h_scroll->set_size(Size2(view.x, hmin.y));
	}
	if (show_v) {
		v_scroll->set_pos(ofs + Point2(size.x - vmin.x, 0));
		v_scroll->set_size(Size2(vmin.x, view.y));
	}
	// With max as the content and page as the view, the grabber's travel stands for content minus
	// view: 150 - 90 = 60 in the example above.
	h_scroll->set_max(content_size.x);
	h_scroll->set_page(view.x);
	v_scroll->set_max(content_size.y);
	v_scroll->set_page(view.y);
	// A bar that is not needed goes back to 0, or content that now fits would stay shifted.
	if (!show_h)
		h_scroll->set_val(0);
	if (!show_v)
		v_scroll->set_val(0);
}

void ScrollContainer::_notification(int p_what) {
	if (p_what == NOTIFICATION_ENTER_TREE) {
		set_process(true);
		return;
	}
	if (p_what == NOTIFICATION_PROCESS) {
		// Focus is polled on each process step, which is why processing is switched on when
		// entering the tree.
		if (follow_focus)
			_ensure_focus_visible();
		return;
	}
	if (p_what == NOTIFICATION_DRAW) {
		// The content is cut at the window's edges.
		VisualServer::get_singleton()->canvas_item_set_clip(get_canvas_item(), true);
		Ref<StyleBox> bg = get_stylebox("bg");
		if (bg.is_valid())
			bg->draw(get_canvas_item(), Rect2(Point2(), get_size()));
		return;
	}
	if (p_what != NOTIFICATION_SORT_CHILDREN)
		return;

	Ref<StyleBox> bg = get_stylebox("bg");
	Point2 ofs = bg.is_valid() ? bg->get_offset() : Point2();
	Size2 inner = get_size() - (bg.is_valid() ? bg->get_minimum_size() : Size2());
	// Two passes: the bars' visibility depends on the content and the
	// content's room on the bars.
	content_size = Size2();
	// Children share one origin and overlap, so the content size is the largest minimum on each
	// axis, not a sum.
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || _is_bar(c) || !c->is_visible() || c->is_set_as_toplevel())
			continue;
		Size2 cms = c->get_combined_minimum_size();
		content_size.x = MAX(content_size.x, cms.x);
		content_size.y = MAX(content_size.y, cms.y);
	}
	_update_scrollbars();
	// Must come after _update_scrollbars(), which sets the visibility, sizes and values read here.
	Size2 view(inner.x - (v_scroll->is_visible() ? v_scroll->get_size().x : 0), inner.y - (h_scroll->is_visible() ? h_scroll->get_size().y : 0));
	Point2 scroll(h_scroll->get_val(), v_scroll->get_val());
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || _is_bar(c) || !c->is_visible() || c->is_set_as_toplevel())
			continue;
		Size2 cms = c->get_combined_minimum_size();
		Size2 s = cms;
		// On a scrolling axis a child is stretched to the view only with SIZE_EXPAND. With a
		// minimum width of 40 in a view of 90, it gets 90 with the flag and 40 without.
		if (!scroll_h || (c->get_h_size_flags() & SIZE_EXPAND))
			s.x = MAX(s.x, view.x);
		if (!scroll_v || (c->get_v_size_flags() & SIZE_EXPAND))
			s.y = MAX(s.y, view.y);
		// Rounded down to whole pixels, as the bars' values may be fractional.
		c->set_pos((ofs - scroll).floor());
		c->set_size(s);
	}
	// Keep the bars above the content.
	int n = get_child_count();
	// The horizontal bar goes last first, then the vertical one after it, which leaves them at n -
	// 2 and n - 1. Nothing is moved when they are already there.
	if (h_scroll->get_index() != n - 2 || v_scroll->get_index() != n - 1) {
		move_child(h_scroll, n - 1);
		move_child(v_scroll, n - 1);
	}
	update();
}

void ScrollContainer::_input_event(const InputEvent &p_event) {
	if (p_event.type != InputEvent::MOUSE_BUTTON || !p_event.mouse_button.pressed)
		return;
	int b = p_event.mouse_button.button_index;
	bool shift = p_event.mouse_button.mod.shift;
	ScrollBar *bar = nullptr;
	bool back = b == BUTTON_WHEEL_UP || b == BUTTON_WHEEL_LEFT;
	// The plain wheel also scrolls sideways when the vertical bar is hidden.
	if (b == BUTTON_WHEEL_UP || b == BUTTON_WHEEL_DOWN)
		bar = (shift || !v_scroll->is_visible()) ? (ScrollBar *)h_scroll : (ScrollBar *)v_scroll;
	else if (b == BUTTON_WHEEL_LEFT || b == BUTTON_WHEEL_RIGHT)
		bar = h_scroll;
	if (!bar || !bar->is_visible())
		return;
	double page = bar->get_page();
	// An eighth of the view per notch, but at least 1: a view of 400 moves by 50.
	double step = page > 0 ? MAX(1.0, page / 8.0) : 20.0;
	double before = bar->get_val();
	bar->set_val(before + (back ? -step : step));
	// At the end of the scroll the event is not accepted, which leaves it for an enclosing
	// control.
	if (bar->get_val() != before)
		accept_event();
}

bool ScrollContainer::clips_input() const {
	return true;
}

// Scrolls by the smallest amount that brings p_control in, working from global rectangles and so
// from the positions of the last sort. An axis whose bar is hidden is left alone. Fails when
// p_control is null or not a descendant.
void ScrollContainer::ensure_control_visible(Control *p_control) {
	ERR_FAIL_NULL(p_control);
	ERR_FAIL_COND(!is_a_parent_of(p_control));
	Rect2 r = p_control->get_global_rect();
	Rect2 mine = get_global_rect();
	Ref<StyleBox> bg = get_stylebox("bg");
	Point2 ofs = bg.is_valid() ? bg->get_offset() : Point2();
	Size2 inner = get_size() - (bg.is_valid() ? bg->get_minimum_size() : Size2());
	Size2 view(inner.x - (v_scroll->is_visible() ? v_scroll->get_size().x : 0), inner.y - (h_scroll->is_visible() ? h_scroll->get_size().y : 0));
	Point2 rel = r.pos - mine.pos - ofs;
	if (h_scroll->is_visible()) {
		// With a view 100 wide, a control at 80 that is 50 wide sticks out by 30, so the scroll
		// grows by 30. One at 20 that is 150 wide sticks out by 70, but MIN picks 20, so its left
		// edge stays in view.
		if (rel.x < 0)
			h_scroll->set_val(h_scroll->get_val() + rel.x);
		else if (rel.x + r.size.x > view.x)
			h_scroll->set_val(h_scroll->get_val() + MIN(rel.x, rel.x + r.size.x - view.x));
	}
	if (v_scroll->is_visible()) {
		if (rel.y < 0)
			v_scroll->set_val(v_scroll->get_val() + rel.y);
		else if (rel.y + r.size.y > view.y)
			v_scroll->set_val(v_scroll->get_val() + MIN(rel.y, rel.y + r.size.y - view.y));
	}
}

void ScrollContainer::_ensure_focus_visible() {
	Control *f = get_focus_owner();
	ObjectID id = f ? f->get_instance_ID() : 0;
	// Acts only when the focus changes; otherwise the user could not scroll away from a focused
	// control. Keeping an ID instead of a pointer means a freed control is never dereferenced.
	if (id == last_focus)
		return;
	// Stored even when the focus is outside this container, so that coming back to the same
	// control scrolls to it again.
	last_focus = id;
	if (f && f != this && !_is_bar(f) && is_a_parent_of(f))
		ensure_control_visible(f);
}

// Both calls are needed: an axis that does not scroll adds its content to the minimum size, and
// the bars have to be worked out again.
void ScrollContainer::set_enable_h_scroll(bool p_enable) {
	scroll_h = p_enable;
	minimum_size_changed();
	queue_sort();
}

void ScrollContainer::set_enable_v_scroll(bool p_enable) {
	scroll_v = p_enable;
	minimum_size_changed();
	queue_sort();
}

// last_focus is not updated while this is off, so turning it on can scroll to a control focused in
// the meantime.
void ScrollContainer::set_follow_focus(bool p_follow) {
	follow_focus = p_follow;
}

// The children move at the next sort. If that sort finds the bar is not needed, the value returns
// to 0.
void ScrollContainer::set_h_scroll(int p_pos) {
	h_scroll->set_val(p_pos);
}

int ScrollContainer::get_h_scroll() const {
	return (int)h_scroll->get_val();
}

void ScrollContainer::set_v_scroll(int p_pos) {
	v_scroll->set_val(p_pos);
}

int ScrollContainer::get_v_scroll() const {
	return (int)v_scroll->get_val();
}

void ScrollContainer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event", "event"), &ScrollContainer::_input_event);
	// The constructor connects to this method by name, so the two strings must match.
	ObjectTypeDB::bind_method(_MD("_scroll_moved", "value"), &ScrollContainer::_scroll_moved);
	ObjectTypeDB::bind_method(_MD("set_enable_h_scroll", "enable"), &ScrollContainer::set_enable_h_scroll);
	ObjectTypeDB::bind_method(_MD("is_h_scroll_enabled"), &ScrollContainer::is_h_scroll_enabled);
	ObjectTypeDB::bind_method(_MD("set_enable_v_scroll", "enable"), &ScrollContainer::set_enable_v_scroll);
	ObjectTypeDB::bind_method(_MD("is_v_scroll_enabled"), &ScrollContainer::is_v_scroll_enabled);
	ObjectTypeDB::bind_method(_MD("set_follow_focus", "enable"), &ScrollContainer::set_follow_focus);
	ObjectTypeDB::bind_method(_MD("is_following_focus"), &ScrollContainer::is_following_focus);
	ObjectTypeDB::bind_method(_MD("set_h_scroll", "value"), &ScrollContainer::set_h_scroll);
	ObjectTypeDB::bind_method(_MD("get_h_scroll"), &ScrollContainer::get_h_scroll);
	ObjectTypeDB::bind_method(_MD("set_v_scroll", "value"), &ScrollContainer::set_v_scroll);
	ObjectTypeDB::bind_method(_MD("get_v_scroll"), &ScrollContainer::get_v_scroll);
	ObjectTypeDB::bind_method(_MD("ensure_control_visible", "control"), &ScrollContainer::ensure_control_visible);
	ObjectTypeDB::bind_method(_MD("get_h_scrollbar"), &ScrollContainer::get_h_scrollbar);
	ObjectTypeDB::bind_method(_MD("get_v_scrollbar"), &ScrollContainer::get_v_scrollbar);
	ADD_PROPERTYNO(PropertyInfo(Variant::BOOL, "scroll/horizontal"), "set_enable_h_scroll", "is_h_scroll_enabled");
	ADD_PROPERTYNO(PropertyInfo(Variant::BOOL, "scroll/vertical"), "set_enable_v_scroll", "is_v_scroll_enabled");
	ADD_PROPERTYNO(PropertyInfo(Variant::BOOL, "scroll/follow_focus"), "set_follow_focus", "is_following_focus");
}

ScrollContainer::ScrollContainer() {
	h_scroll = memnew(HScrollBar);
	h_scroll->set_name("_h_scroll");
	add_child(h_scroll);
	v_scroll = memnew(VScrollBar);
	v_scroll->set_name("_v_scroll");
	add_child(v_scroll);
	// Hidden until the first sort knows whether the content fits.
	h_scroll->hide();
	v_scroll->hide();
	h_scroll->connect("value_changed", this, "_scroll_moved");
	v_scroll->connect("value_changed", this, "_scroll_moved");
	set_stop_mouse(true);
}
