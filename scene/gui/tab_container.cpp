/*
 * Stacks the child controls as pages below a strip of tabs and keeps one page visible. A tab index
 * is a position in the list that _get_tabs rebuilds from the children, so it can differ from the
 * child index. Mouse and key input end in set_current_tab, which stores the index and queues a
 * sort; the sort notification then shows one page and hides the others, and the draw notification
 * paints the panel and the strip. Drawing and get_tab_at walk the strip with the same start,
 * widths and gaps, so both must change together.
 */
#include "scene/gui/tab_container.h"

#include "core/object_type_db.h"

// Children that are no Control or are set as toplevel get no tab: with a plain Node, control A, a
// toplevel control and control B, A is tab 0 and B is tab 1. Hidden controls must stay in the
// list, because the sort itself hides the pages that are not current.
Vector<Control *> TabContainer::_get_tabs() const {
	Vector<Control *> tabs;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (c && !c->is_set_as_toplevel())
			tabs.push_back(c);
	}
	return tabs;
}

// Gives -1 when there are no tabs. The stored index is left alone: current 5 with three tabs gives
// 2 here, and 5 counts again once there are six.
int TabContainer::_current_clamped(int p_count) const {
	if (p_count <= 0)
		return -1;
	return CLAMP(current, 0, p_count - 1);
}

// Takes the taller of the two tab styles, so the strip keeps its height whichever tab is current:
// style heights 8 and 6 with a font height of 14.5 give 23. Hidden tabs give 0, which moves the
// panel and the page up to the top edge.
float TabContainer::_tab_height() const {
	if (!tabs_visible)
		return 0;
	Ref<StyleBox> fg = get_stylebox("tab_fg");
	Ref<StyleBox> bg = get_stylebox("tab_bg");
	Ref<Font> font = get_font("font");
	float fh = font.is_valid() ? font->get_height() : 0;
	return Math::ceil(MAX(fg->get_minimum_size().height, bg->get_minimum_size().height) + fh);
}

// Measures with "tab_fg" even for tabs drawn with "tab_bg", so tabs do not shift when the current
// one changes.
float TabContainer::_tab_width(Control *p_tab) const {
	Ref<StyleBox> fg = get_stylebox("tab_fg");
	Ref<Font> font = get_font("font");
	float tw = font.is_valid() ? font->get_string_size(String(p_tab->get_name())).width : 0;
	return Math::ceil(MIN(tw, 2048.0f) + fg->get_minimum_size().width);
}

// Takes the largest width and height over all pages, not just the visible one, so switching tabs
// leaves the minimum size as it is. The strip adds its height but not its width.
Size2 TabContainer::get_minimum_size() const {
	Size2 ms;
	Vector<Control *> tabs = _get_tabs();
	for (int i = 0; i < tabs.size(); i++) {
		Size2 cms = tabs[i]->get_combined_minimum_size();
		ms.x = MAX(ms.x, cms.x);
		ms.y = MAX(ms.y, cms.y);
	}
	ms += get_stylebox("panel")->get_minimum_size();
	ms.y += _tab_height();
	return ms;
}

int TabContainer::get_tab_at(const Point2 &p_pos) const {
	if (!tabs_visible || p_pos.y < 0 || p_pos.y >= _tab_height())
		return -1;
	Vector<Control *> tabs = _get_tabs();
	float x = get_constant("side_margin");
	int hsep = get_constant("hseparation");
	// Each tab covers a half-open range and the gaps belong to none. With a side margin of 4, a
	// width of 50 and a separation of 2, tab 0 takes x from 4 up to but not including 54, 55 hits
	// nothing and tab 1 starts at 56.
	for (int i = 0; i < tabs.size(); i++) {
		float w = _tab_width(tabs[i]);
		if (p_pos.x >= x && p_pos.x < x + w)
			return i;
		x += w + hsep;
	}
	return -1;
}

void TabContainer::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON && p_event.mouse_button.pressed && p_event.mouse_button.button_index == BUTTON_LEFT) {
		int tab = get_tab_at(Point2(p_event.mouse_button.x, p_event.mouse_button.y));
		if (tab >= 0) {
			accept_event();
			set_current_tab(tab);
		}
		return;
	}
	// Releases and the remaining mouse button events stop here, so one key press moves one tab.
	if (!p_event.is_pressed() || p_event.type == InputEvent::MOUSE_BUTTON)
		return;
	int count = get_tab_count();
	if (count == 0)
		return;
	// Steps from the tab that is shown, not from the stored index: with current 5 and three tabs,
	// "ui_left" goes to tab 1. At either end the event is not accepted.
	int cur = _current_clamped(count);
	if (p_event.is_action("ui_left") && cur > 0) {
		accept_event();
		set_current_tab(cur - 1);
	} else if (p_event.is_action("ui_right") && cur < count - 1) {
		accept_event();
		set_current_tab(cur + 1);
	}
}

void TabContainer::_notification(int p_what) {
	if (p_what == NOTIFICATION_SORT_CHILDREN) {
		Vector<Control *> tabs = _get_tabs();
		int cur = _current_clamped(tabs.size());
		Ref<StyleBox> panel = get_stylebox("panel");
		float th = _tab_height();
		// The page gets what the strip and the panel's style leave. A size of 200x100, a strip of
		// 20, a style offset of (5, 5) and a style minimum of 10x10 give a rectangle at (5, 25) of
		// 190x70.
		Rect2 r(panel->get_offset() + Point2(0, th), get_size() - panel->get_minimum_size() - Size2(0, th));
		for (int i = 0; i < tabs.size(); i++) {
			bool show = i == cur;
			if (tabs[i]->is_visible() != show)
				tabs[i]->set_visible(show);
			if (show)
				fit_child_in_rect(tabs[i], r);
		}
		update();
		return;
	}
	if (p_what == NOTIFICATION_THEME_CHANGED) {
		minimum_size_changed();
		queue_sort();
		return;
	}
	if (p_what != NOTIFICATION_DRAW)
		return;
	RID ci = get_canvas_item();
	Size2 size = get_size();
	float th = _tab_height();
	get_stylebox("panel")->draw(ci, Rect2(0, th, size.width, size.height - th));
	if (tabs_visible) {
		Vector<Control *> tabs = _get_tabs();
		int cur = _current_clamped(tabs.size());
		Ref<StyleBox> fg = get_stylebox("tab_fg");
		Ref<StyleBox> bg = get_stylebox("tab_bg");
		Ref<Font> font = get_font("font");
		float x = get_constant("side_margin");
		int hsep = get_constant("hseparation");
		// Ends at the first tab that would start at or beyond the right edge.
		for (int i = 0; i < tabs.size() && x < size.width; i++) {
			float w = _tab_width(tabs[i]);
			Ref<StyleBox> sb = i == cur ? fg : bg;
			Rect2 tr(x, 0, w, th);
			sb->draw(ci, tr);
			if (font.is_valid()) {
				// The text position is its baseline, hence the ascent on top of the centring: a
				// strip of 24, a font height of 15 and an ascent of 12 give floor(4.5) + 12 = 16.
				Point2 tp(x + sb->get_offset().x, Math::floor((th - font->get_height()) / 2) + font->get_ascent());
				font->draw(ci, tp, String(tabs[i]->get_name()), get_color(i == cur ? "font_color_fg" : "font_color_bg"), (int)MAX(0.0f, size.width - tp.x));
			}
			if (i == cur && has_focus())
				get_stylebox("focus")->draw(ci, tr);
			x += w + hsep;
		}
	}
}

void TabContainer::add_child_notify(Node *p_child) {
	Container::add_child_notify(p_child);
	minimum_size_changed();
	update();
}

void TabContainer::remove_child_notify(Node *p_child) {
	Container::remove_child_notify(p_child);
	minimum_size_changed();
	update();
}

int TabContainer::get_tab_count() const {
	return _get_tabs().size();
}

void TabContainer::set_current_tab(int p_tab) {
	ERR_FAIL_COND(p_tab < 0);
	int count = get_tab_count();
	// While loading, the children come after the properties.
	if (is_inside_tree())
		ERR_FAIL_INDEX(p_tab, count);
	// Compares with the stored index, so setting the same value again emits no signal.
	if (p_tab == current)
		return;
	// Stored before the signal goes out, so a handler that calls get_current_tab reads the new
	// index.
	current = p_tab;
	queue_sort();
	update();
	emit_signal("tab_changed", current);
}

// A bad index is reported as an error and gives null, while get_current_tab_control returns null
// quietly when there are no tabs.
Control *TabContainer::get_tab_control(int p_tab) const {
	Vector<Control *> tabs = _get_tabs();
	ERR_FAIL_INDEX_V(p_tab, tabs.size(), nullptr);
	return tabs[p_tab];
}

Control *TabContainer::get_current_tab_control() const {
	Vector<Control *> tabs = _get_tabs();
	int cur = _current_clamped(tabs.size());
	return cur >= 0 ? tabs[cur] : nullptr;
}

String TabContainer::get_tab_title(int p_tab) const {
	Control *c = get_tab_control(p_tab);
	return c ? String(c->get_name()) : String();
}

void TabContainer::set_tabs_visible(bool p_visible) {
	tabs_visible = p_visible;
	minimum_size_changed();
	queue_sort();
	update();
}

void TabContainer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event", "event"), &TabContainer::_input_event);
	ObjectTypeDB::bind_method(_MD("get_tab_count"), &TabContainer::get_tab_count);
	ObjectTypeDB::bind_method(_MD("set_current_tab", "tab_idx"), &TabContainer::set_current_tab);
	ObjectTypeDB::bind_method(_MD("get_current_tab"), &TabContainer::get_current_tab);
	ObjectTypeDB::bind_method(_MD("get_current_tab_control"), &TabContainer::get_current_tab_control);
	ObjectTypeDB::bind_method(_MD("get_tab_control", "idx"), &TabContainer::get_tab_control);
	ObjectTypeDB::bind_method(_MD("get_tab_title", "idx"), &TabContainer::get_tab_title);
	ObjectTypeDB::bind_method(_MD("get_tab_at", "pos"), &TabContainer::get_tab_at);
	ObjectTypeDB::bind_method(_MD("set_tabs_visible", "visible"), &TabContainer::set_tabs_visible);
	ObjectTypeDB::bind_method(_MD("are_tabs_visible"), &TabContainer::are_tabs_visible);
	ADD_SIGNAL(MethodInfo("tab_changed", PropertyInfo(Variant::INT, "tab")));
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "current_tab"), "set_current_tab", "get_current_tab");
	ADD_PROPERTYNO(PropertyInfo(Variant::BOOL, "tabs_visible"), "set_tabs_visible", "are_tabs_visible");
}

TabContainer::TabContainer() {
	// Key switching and the "focus" style box both depend on the container being able to take the
	// focus.
	set_focus_mode(FOCUS_ALL);
	set_stop_mouse(true);
}
