/*
 * Converts between a value in the range and pixels along a track. The geometry helpers build on
 * one another: track length gives grabber length, both give the grabber's offset, and
 * get_grabber_rect() serves drawing and hit testing alike, so a press hits what was drawn. A left
 * press either moves the value by a page or records a drag origin, from which later motion events
 * compute the value until the release.
 */
#include "scene/gui/scroll_bar.h"

#include "core/object_type_db.h"
#include "core/os/keyboard.h"

Size2 ScrollBar::get_minimum_size() const {
	Ref<StyleBox> bg = get_stylebox("scroll");
	Ref<StyleBox> gr = get_stylebox("grabber");
	Size2 ms = bg->get_minimum_size();
	Size2 gs = gr->get_minimum_size();
	if (orientation == VERTICAL)
		return Size2(MAX(ms.width, gs.width), ms.height + gs.height);
	return Size2(ms.width + gs.width, MAX(ms.height, gs.height));
}

// Track length inside the style box margins, held at 0 when the control is smaller than those
// margins.
float ScrollBar::_length() const {
	Ref<StyleBox> bg = get_stylebox("scroll");
	Size2 s = get_size() - bg->get_minimum_size();
	return MAX(0.0f, orientation == VERTICAL ? s.height : s.width);
}

// With a 200 px track, a range of 0 to 100 and a page of 25, the grabber is 200 * 0.25 = 50 px.
// Without a page or a range it takes its minimum length, which is at least 4 px.
float ScrollBar::_grabber_length() const {
	float len = _length();
	double range = get_max() - get_min();
	Ref<StyleBox> gr = get_stylebox("grabber");
	float min_len = orientation == VERTICAL ? gr->get_minimum_size().height : gr->get_minimum_size().width;
	min_len = MAX(min_len, 4.0f);
	float g = (range > 0 && get_page() > 0) ? (float)(len * MIN(1.0, get_page() / range)) : min_len;
	// The track length is applied last: on a very short track the grabber fills it, and the travel
	// becomes 0 instead of negative.
	return MIN(len, MAX(g, min_len));
}

// The value travels only up to max - page, so that is the divisor. In the example above, a value
// of 30 gives 30 / 75 = 0.4 of the 150 px travel, or 60 px.
float ScrollBar::_grabber_ofs() const {
	double range = get_max() - get_min() - get_page();
	if (range <= 0)
		return 0;
	float travel = _length() - _grabber_length();
	return (float)(travel * CLAMP((get_val() - get_min()) / range, 0.0, 1.0));
}

Rect2 ScrollBar::get_grabber_rect() const {
	Ref<StyleBox> bg = get_stylebox("scroll");
	Point2 o = bg->get_offset();
	Size2 inner = get_size() - bg->get_minimum_size();
	if (orientation == VERTICAL)
		return Rect2(o.x, o.y + _grabber_ofs(), inner.width, _grabber_length());
	return Rect2(o.x + _grabber_ofs(), o.y, _grabber_length(), inner.height);
}

// A custom_step of 0 or less, such as the initial -1, counts as unset. With no step and no page
// either, the result is 1/100 of the range.
double ScrollBar::_step() const {
	if (custom_step > 0)
		return custom_step;
	if (get_step() > 0)
		return get_step();
	return get_page() > 0 ? get_page() / 20.0 : (get_max() - get_min()) / 100.0;
}

void ScrollBar::_input_event(InputEvent p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		int button = p_event.mouse_button.button_index;
		if (!p_event.mouse_button.pressed) {
			if (button == BUTTON_LEFT && dragging) {
				dragging = false;
				update();
				accept_event();
			}
			return;
		}
		bool vertical = orientation == VERTICAL;
		if (button == BUTTON_WHEEL_UP || button == BUTTON_WHEEL_DOWN || button == BUTTON_WHEEL_LEFT || button == BUTTON_WHEEL_RIGHT) {
			// A vertical bar ignores the sideways wheel, while a horizontal one answers to both
			// wheel directions.
			bool matches = vertical ? (button == BUTTON_WHEEL_UP || button == BUTTON_WHEEL_DOWN) : true;
			if (!matches)
				return;
			bool back = button == BUTTON_WHEEL_UP || button == BUTTON_WHEEL_LEFT;
			double before = get_val();
			set_val(get_val() + (back ? -_step() : _step()));
			// At the end of the range nothing changes, and the event stays unaccepted.
			if (get_val() != before)
				accept_event();
			return;
		}
		if (button != BUTTON_LEFT)
			return;
		Point2 pos(p_event.mouse_button.x, p_event.mouse_button.y);
		Rect2 g = get_grabber_rect();
		float p = vertical ? pos.y : pos.x;
		float gb = vertical ? g.pos.y : g.pos.x;
		float ge = gb + (vertical ? g.size.height : g.size.width);
		accept_event();
		// The grabber covers gb up to but not including ge, so a press exactly at ge already pages
		// forward.
		if (p < gb) {
			set_val(get_val() - (get_page() > 0 ? get_page() : _step()));
		} else if (p >= ge) {
			set_val(get_val() + (get_page() > 0 ? get_page() : _step()));
		} else {
			dragging = true;
			drag_from_ofs = p;
			drag_from_val = get_val();
			update();
		}
		return;
	}
	if (p_event.type == InputEvent::MOUSE_MOTION) {
		bool vertical = orientation == VERTICAL;
		Point2 pos(p_event.mouse_motion.x, p_event.mouse_motion.y);
		if (dragging) {
			float travel = _length() - _grabber_length();
			double range = get_max() - get_min() - get_page();
			// The value is computed from the start of the drag, not from the previous motion, so
			// rounding or clamping does not add up. With 150 px of travel for 75 units, moving 30
			// px adds 15. Without travel the division is skipped, but the motion is still
			// accepted.
			if (travel > 0 && range > 0) {
				float d = (vertical ? pos.y : pos.x) - drag_from_ofs;
				set_val(drag_from_val + d / travel * range);
			}
			accept_event();
			return;
		}
		bool h = get_grabber_rect().has_point(pos);
		if (h != hover_grabber) {
			hover_grabber = h;
			update();
		}
		return;
	}
	if (!p_event.is_pressed())
		return;
	const char *dec = orientation == VERTICAL ? "ui_up" : "ui_left";
	const char *inc = orientation == VERTICAL ? "ui_down" : "ui_right";
	if (p_event.is_action(dec)) {
		set_val(get_val() - _step());
		accept_event();
	} else if (p_event.is_action(inc)) {
		set_val(get_val() + _step());
		accept_event();
	} else if (p_event.type == InputEvent::KEY && p_event.key.scancode == KEY_HOME) {
		set_val(get_min());
		accept_event();
	} else if (p_event.type == InputEvent::KEY && p_event.key.scancode == KEY_END) {
		set_val(get_max());
		accept_event();
	}
}

void ScrollBar::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_MOUSE_EXIT:
			if (hover_grabber) {
				hover_grabber = false;
				update();
			}
			return;
		case NOTIFICATION_VISIBILITY_CHANGED:
		case NOTIFICATION_EXIT_TREE:
			// The release may not arrive once the bar is hidden or out of the tree, so the drag is
			// ended here.
			dragging = false;
			hover_grabber = false;
			return;
		case NOTIFICATION_THEME_CHANGED:
			minimum_size_changed();
			update();
			return;
		case NOTIFICATION_DRAW:
			break;
		default:
			return;
	}
	RID ci = get_canvas_item();
	get_stylebox("scroll")->draw(ci, Rect2(Point2(), get_size()));
	const char *g = dragging ? "grabber_pressed" : (hover_grabber ? "grabber_hilite" : "grabber");
	get_stylebox(g)->draw(ci, get_grabber_rect());
	if (has_focus())
		get_stylebox("scroll_focus")->draw(ci, Rect2(Point2(), get_size()));
}

void ScrollBar::set_custom_step(float p_step) {
	custom_step = p_step;
}

void ScrollBar::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event", "event"), &ScrollBar::_input_event);
	ObjectTypeDB::bind_method(_MD("set_custom_step", "step"), &ScrollBar::set_custom_step);
	ObjectTypeDB::bind_method(_MD("get_custom_step"), &ScrollBar::get_custom_step);
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "custom_step", PROPERTY_HINT_RANGE, "-1,4096"), "set_custom_step", "get_custom_step");
}

ScrollBar::ScrollBar(Orientation p_orientation) {
	orientation = p_orientation;
	// With a step of 0, _step() uses the page or range fraction unless custom_step is set.
	set_step(0);
}
