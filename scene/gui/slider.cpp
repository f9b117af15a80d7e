/*
 * Turns a pointer position into a ratio from 0 to 1 and draws that ratio back as a grabber
 * position. Both directions use the same travel, the control's length less the grabber's, so the
 * grabber's centre lands under the pointer; a change to one must be made in the other. Vertical
 * sliders grow upwards, so their ratio is inverted in both places. Presses and drags go through
 * _set_from_pos(), while the wheel and keys change the value directly.
 */
#include "scene/gui/slider.h"

#include "core/object_type_db.h"
#include "core/os/keyboard.h"

// The normal icon gives the size even while "grabber_hilite" is drawn, so hovering does not change
// how positions map to values.
Size2 Slider::_grabber_size() const {
	Ref<Texture> g = get_icon("grabber");
	return g.is_valid() ? g->get_size() : Size2();
}

Size2 Slider::get_minimum_size() const {
	Ref<StyleBox> style = get_stylebox("slider");
	Size2 ss = style->get_minimum_size();
	Size2 gs = _grabber_size();
	if (orientation == VERTICAL)
		return Size2(MAX(ss.width, gs.width), gs.height);
	return Size2(gs.width, MAX(ss.height, gs.height));
}

// With a width of 210 and a grabber of 10, the travel is 200, and a press at x = 55 gives (55 - 5)
// / 200 = 0.25. The same numbers on a vertical slider give 0.75. Presses within half a grabber of
// an end give ratios outside 0 to 1, which are passed on as they are. Without travel the ratio is
// 0, which avoids dividing by zero.
void Slider::_set_from_pos(const Point2 &p_pos) {
	Size2 gs = _grabber_size();
	Size2 size = get_size();
	float ratio;
	if (orientation == VERTICAL) {
		float travel = size.height - gs.height;
		ratio = travel > 0 ? 1.0 - (p_pos.y - gs.height / 2) / travel : 0;
	} else {
		float travel = size.width - gs.width;
		ratio = travel > 0 ? (p_pos.x - gs.width / 2) / travel : 0;
	}
	set_unit_value(ratio);
}

void Slider::_input_event(InputEvent p_event) {
	// A slider that is not editable leaves events unaccepted.
	if (!editable)
		return;
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		int button = p_event.mouse_button.button_index;
		Point2 pos(p_event.mouse_button.x, p_event.mouse_button.y);
		if (button == BUTTON_LEFT) {
			if (p_event.mouse_button.pressed) {
				// Set before the value changes, so code that reacts to the change already sees
				// is_dragging() as true.
				dragging = true;
				// Code reacting to the new value may free this slider. The ID is taken beforehand
				// and looked up afterwards, so that no member is touched once the object is gone.
				ObjectID id = get_instance_ID();
				_set_from_pos(pos);
				if (!ObjectDB::get_instance(id))
					return;
			} else {
				dragging = false;
			}
			update();
			accept_event();
		} else if (p_event.mouse_button.pressed && (button == BUTTON_WHEEL_UP || button == BUTTON_WHEEL_DOWN)) {
			// Wheel up raises the value in both orientations. With a step of 0 and a range of 0 to
			// 1, one notch is 0.01.
			double s = get_step() > 0 ? get_step() : (get_max() - get_min()) / 100.0;
			set_val(get_val() + (button == BUTTON_WHEEL_UP ? s : -s));
			accept_event();
		}
		return;
	}
	if (p_event.type == InputEvent::MOUSE_MOTION) {
		if (dragging) {
			_set_from_pos(Point2(p_event.mouse_motion.x, p_event.mouse_motion.y));
			accept_event();
		}
		return;
	}
	if (!p_event.is_pressed())
		return;
	double s = get_step() > 0 ? get_step() : (get_max() - get_min()) / 100.0;
	// Up raises a vertical slider, the reverse of a vertical ScrollBar, where down does.
	const char *dec = orientation == VERTICAL ? "ui_down" : "ui_left";
	const char *inc = orientation == VERTICAL ? "ui_up" : "ui_right";
	if (p_event.is_action(dec)) {
		set_val(get_val() - s);
		accept_event();
	} else if (p_event.is_action(inc)) {
		set_val(get_val() + s);
		accept_event();
	} else if (p_event.type == InputEvent::KEY && p_event.key.scancode == KEY_HOME) {
		set_val(get_min());
		accept_event();
	} else if (p_event.type == InputEvent::KEY && p_event.key.scancode == KEY_END) {
		set_val(get_max());
		accept_event();
	}
}

void Slider::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_MOUSE_ENTER:
			hovering = true;
			update();
			return;
		case NOTIFICATION_MOUSE_EXIT:
			hovering = false;
			update();
			return;
		case NOTIFICATION_VISIBILITY_CHANGED:
		case NOTIFICATION_EXIT_TREE:
			// A release may not arrive once the slider is hidden or out of the tree, so no drag
			// may outlive this.
			dragging = false;
			hovering = false;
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
	Size2 size = get_size();
	Ref<StyleBox> track = get_stylebox("slider");
	Ref<StyleBox> area = get_stylebox("grabber_area");
	Ref<Texture> grabber = get_icon((hovering || dragging) && editable ? "grabber_hilite" : "grabber");
	Ref<Texture> tick = get_icon("tick");
	Size2 gs = _grabber_size();
	double r = get_unit_value();
	if (orientation == VERTICAL) {
		float tw = track->get_minimum_size().width;
		float x = Math::floor((size.width - tw) / 2);
		track->draw(ci, Rect2(x, 0, tw, size.height));
		// With a height of 210, a grabber of 10 and a ratio of 0.25, gy is 0.75 * 200 = 150. The
		// filled area then runs from the grabber's centre at 155 down to 210.
		float gy = Math::floor((1.0 - r) * (size.height - gs.height));
		area->draw(ci, Rect2(x, gy + gs.height / 2, tw, size.height - gy - gs.height / 2));
		// The spacing divides by ticks - 1, so a single tick is not drawn.
		if (ticks > 1 && tick.is_valid()) {
			float travel = size.height - gs.height;
			for (int i = 0; i < ticks; i++) {
				// Border ticks are skipped but still count for the spacing: 5 ticks over a travel
				// of 200 fall at 0, 50, 100, 150 and 200, and without borders only the middle
				// three are drawn.
				if (!ticks_on_borders && (i == 0 || i == ticks - 1))
					continue;
				float ty = gs.height / 2 + Math::floor(travel * i / (ticks - 1)) - tick->get_height() / 2;
				tick->draw(ci, Point2(x + Math::floor((tw - tick->get_width()) / 2), ty));
			}
		}
		grabber->draw(ci, Point2(Math::floor((size.width - gs.width) / 2), gy));
	} else {
		float th = track->get_minimum_size().height;
		float y = Math::floor((size.height - th) / 2);
		track->draw(ci, Rect2(0, y, size.width, th));
		float gx = Math::floor(r * (size.width - gs.width));
		area->draw(ci, Rect2(0, y, gx + gs.width / 2, th));
		if (ticks > 1 && tick.is_valid()) {
			float travel = size.width - gs.width;
			for (int i = 0; i < ticks; i++) {
				if (!ticks_on_borders && (i == 0 || i == ticks - 1))
					continue;
				// Half a grabber is added so that a tick lines up with the grabber's centre at the
				// matching value.
				float tx = gs.width / 2 + Math::floor(travel * i / (ticks - 1)) - tick->get_width() / 2;
				tick->draw(ci, Point2(tx, y + Math::floor((th - tick->get_height()) / 2)));
			}
		}
		// Drawn after the track, the filled area and the ticks so that it covers them.
		grabber->draw(ci, Point2(gx, Math::floor((size.height - gs.height) / 2)));
	}
	if (has_focus())
		get_stylebox("focus")->draw(ci, Rect2(Point2(), size));
}

void Slider::set_ticks(int p_count) {
	// The upper bound limits the loop that runs on each draw.
	ticks = CLAMP(p_count, 0, 4096);
	update();
}

void Slider::set_ticks_on_borders(bool p_on) {
	ticks_on_borders = p_on;
	update();
}

void Slider::set_editable(bool p_editable) {
	editable = p_editable;
	// A drag has to end here, because _input_event() would ignore the release and leave dragging
	// set.
	if (!editable)
		dragging = false;
	update();
}

void Slider::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event", "event"), &Slider::_input_event);
	ObjectTypeDB::bind_method(_MD("set_ticks", "count"), &Slider::set_ticks);
	ObjectTypeDB::bind_method(_MD("get_ticks"), &Slider::get_ticks);
	ObjectTypeDB::bind_method(_MD("set_ticks_on_borders", "ticks_on_border"), &Slider::set_ticks_on_borders);
	ObjectTypeDB::bind_method(_MD("get_ticks_on_borders"), &Slider::get_ticks_on_borders);
	ObjectTypeDB::bind_method(_MD("set_editable", "editable"), &Slider::set_editable);
	ObjectTypeDB::bind_method(_MD("is_editable"), &Slider::is_editable);
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "tick_count", PROPERTY_HINT_RANGE, "0,4096,1"), "set_ticks", "get_ticks");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "ticks_on_borders"), "set_ticks_on_borders", "get_ticks_on_borders");
	ADD_PROPERTYNO(PropertyInfo(Variant::BOOL, "editable"), "set_editable", "is_editable");
}

Slider::Slider(Orientation p_orientation) {
	orientation = p_orientation;
	// Lets the slider take focus for the direction actions and Home/End.
	set_focus_mode(FOCUS_ALL);
}
