/*
 * Lays out, draws and handles input for a scrolling grid of selectable items. The geometry is
 * worked out on demand from the items, theme and size: _cell_size() feeds _columns(), and both
 * feed _item_rect(), which drawing, hit testing and scrolling share, so they agree on where an
 * item lies. Item rects are in content coordinates, before the content origin and the scroll value
 * are applied. Changes to the items request a redraw, and the scroll range catches up when the
 * draw notification runs _update_scroll(). Selecting by input emits signals, while select() and
 * unselect() change the flags silently.
 */
#include "scene/gui/item_list.h"

#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "servers/visual_server.h"

// Lists refuse items past this count; texts are drawn cut at their cell.
static const int MAX_ITEMS = 1 << 20;

// The area inside the "bg" margins, less the scroll bar while that is shown. Showing the bar can
// therefore change how many columns fit.
Rect2 ItemList::_content_rect() const {
	Ref<StyleBox> bg = get_stylebox("bg");
	Rect2 r(bg->get_offset(), get_size() - bg->get_minimum_size());
	if (scroll->is_visible())
		r.size.width -= scroll->get_size().width;
	// A control smaller than its margins would give a negative size, so both sides stop at 0.
	r.size.width = MAX(0.0f, r.size.width);
	r.size.height = MAX(0.0f, r.size.height);
	return r;
}

// One size serves the whole list: the widest item by the tallest icon or the font height,
// whichever is greater.
Size2 ItemList::_cell_size() const {
	Ref<Font> font = get_font("font");
	int icon_margin = get_constant("icon_margin");
	Size2 s;
	float fh = font.is_valid() ? font->get_height() : 0;
	s.height = fh;
	for (int i = 0; i < items.size(); i++) {
		const Item &it = items[i];
		float w = 0;
		// The margin separates icon and text, so an icon without text does not get it.
		if (it.icon.is_valid()) {
			w += it.icon->get_width() + (it.text != String() ? icon_margin : 0);
			s.height = MAX(s.height, it.icon->get_height());
		}
		// A fixed column width makes measuring the text needless. Otherwise a very long text
		// counts for at most 4096 pixels, so it cannot stretch the cells without limit.
		if (fixed_column_width <= 0 && font.is_valid())
			w += MIN(font->get_string_size(it.text).width, 4096.0f);
		s.width = MAX(s.width, w);
	}
	if (fixed_column_width > 0)
		s.width = fixed_column_width;
	// The separations become part of the cell as padding around its content, and _item_rect()
	// leaves its own gap between cells. Rounding up keeps cell sizes whole: a widest item of 45.3
	// with hseparation 4 gives 50.
	s.width = Math::ceil(s.width + get_constant("hseparation"));
	s.height = Math::ceil(s.height + get_constant("vseparation"));
	return s;
}

int ItemList::_columns() const {
	Size2 cell = _cell_size();
	// A column takes its cell plus one separation: with a content width of 200, cells of 50 and
	// hseparation 4, 200 / 54 gives 3 columns. The result is at least 1, which the division in
	// _item_rect() relies on.
	int fit = cell.width > 0 ? MAX(1, (int)(_content_rect().size.width / (cell.width + get_constant("hseparation")))) : 1;
	if (max_columns > 0)
		return MIN(max_columns, fit);
	return fit;
}

// Rows fill from left to right: with 3 columns, index 7 is in row 2, column 1. The rect ignores
// scrolling, so callers shift it themselves.
Rect2 ItemList::_item_rect(int p_idx) const {
	Size2 cell = _cell_size();
	int cols = _columns();
	int hsep = get_constant("hseparation");
	int lsep = get_constant("line_separation");
	int row = p_idx / cols, col = p_idx % cols;
	Rect2 r(col * (cell.width + hsep), row * (cell.height + lsep), cell.width, cell.height);
	// A single column stretches to the content width, so the highlight and clicks cover the full
	// row.
	if (cols == 1)
		r.size.width = MAX(r.size.width, _content_rect().size.width);
	return r;
}

// The scroll bar's width is reserved even while it is hidden, so showing it does not change the
// minimum size. The items add nothing, since they scroll.
Size2 ItemList::get_minimum_size() const {
	return get_stylebox("bg")->get_minimum_size() + Size2(scroll->get_combined_minimum_size().width, 0);
}

void ItemList::_update_scroll() {
	Ref<StyleBox> bg = get_stylebox("bg");
	Size2 inner = get_size() - bg->get_minimum_size();
	// The bottom of the last item is the content height. With 7 items in 3 columns, cells 20 high
	// and line_separation 2, the last one is in row 2, so the total is 44 + 20 = 64.
	float total = items.size() ? _item_rect(items.size() - 1).pos.y + _cell_size().height : 0;
	bool show = total > inner.height;
	// This also runs on each draw, so visibility is set only when it differs.
	if (scroll->is_visible() != show)
		scroll->set_visible(show);
	float sw = scroll->get_combined_minimum_size().width;
	scroll->set_pos(Point2(get_size().width - bg->get_margin(MARGIN_RIGHT) - sw, bg->get_offset().y));
	scroll->set_size(Size2(sw, MAX(0.0f, inner.height)));
	// Range and page are both in pixels, so the bar's value is directly the offset that drawing
	// subtracts.
	scroll->set_max(total);
	scroll->set_page(inner.height);
	// With everything in view, a leftover offset would still shift the items.
	if (!show)
		scroll->set_val(0);
}

// The new value is not needed here, since drawing reads it from scroll.
void ItemList::_scroll_changed(double) {
	update();
}

// Reverses _item_rect(): dividing by the cell size plus gap gives a candidate, which is then
// checked against its real rect.
int ItemList::get_item_at_pos(const Point2 &p_pos) const {
	Rect2 cr = _content_rect();
	if (!cr.has_point(p_pos))
		return -1;
	Point2 p = p_pos - cr.pos + Point2(0, scroll->get_val());
	Size2 cell = _cell_size();
	int cols = _columns();
	int hsep = get_constant("hseparation");
	int lsep = get_constant("line_separation");
	if (cell.height <= 0)
		return -1;
	int row = (int)(p.y / (cell.height + lsep));
	// A lone column is wider than its cell, so dividing x there could give a column past the first
	// and lose the click.
	int col = cols == 1 ? 0 : (int)(p.x / (cell.width + hsep));
	if (col >= cols)
		return -1;
	int idx = row * cols + col;
	// The last row may be partly filled, and the space below it belongs to no item.
	if (idx < 0 || idx >= items.size())
		return -1;
	// Turns down points in the gaps: with cells 20 high and line_separation 2, y = 65 gives row 2,
	// but that row ends at 64, so the result is -1.
	return _item_rect(idx).has_point(p) ? idx : -1;
}

// Takes out-of-range indices too, such as the -1 of an unset cursor, and answers false for them.
bool ItemList::_can_select(int p_idx) const {
	return p_idx >= 0 && p_idx < items.size() && items[p_idx].selectable && !items[p_idx].disabled;
}

// A p_selected below 0 leaves out the second argument, as "item_selected" and "item_activated"
// carry just the index. The ID is read before emitting because the object may be gone afterwards;
// on false the caller must not touch the list again.
bool ItemList::_emit(const char *p_signal, int p_idx, int p_selected) {
	ObjectID id = get_instance_ID();
	if (p_selected >= 0)
		emit_signal(p_signal, p_idx, (bool)p_selected);
	else
		emit_signal(p_signal, p_idx);
	// A handler may free the list or empty it.
	return ObjectDB::get_instance(id) != nullptr;
}

// The cursor may land on a disabled or unselectable item; the selection then stays as it was and
// no signal goes out.
void ItemList::_move_cursor(int p_to, bool p_select_only) {
	if (p_to < 0 || p_to >= items.size())
		return;
	cursor = p_to;
	_ensure_visible(p_to);
	update();
	if (!_can_select(p_to))
		return;
	if (select_mode == SELECT_SINGLE) {
		// Landing on the item already selected emits nothing, so in SELECT_SINGLE the signal tells
		// of a change and not of a click.
		if (items[p_to].selected)
			return;
		select(p_to, true);
		_emit("item_selected", p_to);
	} else if (p_select_only) {
		select(p_to, true);
		_emit("multi_selected", p_to, 1);
	}
}

void ItemList::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON && p_event.mouse_button.pressed) {
		int b = p_event.mouse_button.button_index;
		if (b == BUTTON_WHEEL_UP || b == BUTTON_WHEEL_DOWN) {
			if (!scroll->is_visible())
				return;
			double before = scroll->get_val();
			// One wheel notch moves an eighth of the view, at least 1 pixel: a page of 240 moves
			// by 30.
			double step = MAX(1.0, scroll->get_page() / 8);
			scroll->set_val(before + (b == BUTTON_WHEEL_UP ? -step : step));
			// At either end the value does not change, and the event stays unaccepted so that
			// something else may use it.
			if (scroll->get_val() != before)
				accept_event();
			return;
		}
		if (b != BUTTON_LEFT)
			return;
		int idx = get_item_at_pos(Point2(p_event.mouse_button.x, p_event.mouse_button.y));
		// Accepted before signals go out, because a handler may free the list.
		accept_event();
		if (idx < 0)
			return;
		if (p_event.mouse_button.doubleclick) {
			cursor = idx;
			_emit("item_activated", idx);
			return;
		}
		const InputModifierState &mod = p_event.mouse_button.mod;
		// Ctrl+click on an item that cannot be selected goes on to the cases below instead of
		// toggling.
		if (select_mode == SELECT_MULTI && _can_select(idx) && mod.control) {
			bool sel = !items[idx].selected;
			if (sel)
				select(idx, false);
			else
				unselect(idx);
			// Set before the signal for the same reason; it is also the anchor for a later
			// shift+click.
			cursor = idx;
			_emit("multi_selected", idx, sel ? 1 : 0);
			return;
		}
		// The cursor stays put as the anchor, so a second shift+click spans from the same item.
		// Selections outside the span are kept. With the cursor at 5 and a click on 2, items 2 to
		// 5 are visited in rising order, and those already selected are passed over without a
		// signal.
		if (select_mode == SELECT_MULTI && mod.shift && cursor >= 0 && cursor < items.size()) {
			int from = MIN(cursor, idx), to = MAX(cursor, idx);
			for (int i = from; i <= to; i++) {
				if (_can_select(i) && !items[i].selected) {
					select(i, false);
					// The handler may have freed or shortened the list, so both are tested before
					// items is read again.
					if (!_emit("multi_selected", i, 1) || i >= items.size())
						return;
				}
			}
			return;
		}
		_move_cursor(idx, true);
		return;
	}
	if (!p_event.is_pressed() || p_event.type == InputEvent::MOUSE_BUTTON || p_event.type == InputEvent::MOUSE_MOTION)
		return;
	int cols = _columns();
	int n = items.size();
	if (n == 0)
		return;
	int at = cursor < 0 ? -1 : cursor;
	if (p_event.is_action("ui_down")) {
		// Without a cursor the first press lands on item 0. Otherwise it moves one row down and
		// stops at the last item: with 10 items in 4 columns, 7 goes to MIN(9, 11) = 9.
		_move_cursor(at < 0 ? 0 : MIN(n - 1, at + cols), true);
		accept_event();
	} else if (p_event.is_action("ui_up")) {
		_move_cursor(at < 0 ? 0 : MAX(0, at - cols), true);
		accept_event();
	} else if (cols > 1 && p_event.is_action("ui_right")) {
		// Left and right follow the index, so they cross row ends. With one column these branches
		// are skipped and the event stays unaccepted.
		_move_cursor(at < 0 ? 0 : MIN(n - 1, at + 1), true);
		accept_event();
	} else if (cols > 1 && p_event.is_action("ui_left")) {
		_move_cursor(at < 0 ? 0 : MAX(0, at - 1), true);
		accept_event();
	} else if (p_event.type == InputEvent::KEY && p_event.key.scancode == KEY_HOME) {
		_move_cursor(0, true);
		accept_event();
	} else if (p_event.type == InputEvent::KEY && p_event.key.scancode == KEY_END) {
		_move_cursor(n - 1, true);
		accept_event();
	} else if (p_event.is_action("ui_accept")) {
		if (at >= 0 && at < n)
			_emit("item_activated", at);
		accept_event();
	} else if (select_mode == SELECT_MULTI && p_event.is_action("ui_select")) {
		// Also turns down an unset cursor, whose index is -1.
		if (_can_select(at)) {
			bool sel = !items[at].selected;
			if (sel)
				select(at, false);
			else
				unselect(at);
			_emit("multi_selected", at, sel ? 1 : 0);
		}
		accept_event();
	}
}

void ItemList::_ensure_visible(int p_idx) {
	if (p_idx < 0 || p_idx >= items.size())
		return;
	// Items may have been added since the last draw, so the range must be refreshed before the
	// value is set.
	_update_scroll();
	if (!scroll->is_visible())
		return;
	Rect2 r = _item_rect(p_idx);
	float view = _content_rect().size.height;
	// Scrolls by the least amount: an item above the view goes to its top edge, one below it to
	// its bottom edge. An item at 100 with height 20 in a view of 60 gives 100 + 20 - 60 = 60.
	if (r.pos.y < scroll->get_val())
		scroll->set_val(r.pos.y);
	else if (r.pos.y + r.size.height > scroll->get_val() + view)
		scroll->set_val(r.pos.y + r.size.height - view);
}

void ItemList::ensure_current_is_visible() {
	_ensure_visible(cursor);
}

void ItemList::_notification(int p_what) {
	if (p_what == NOTIFICATION_RESIZED || p_what == NOTIFICATION_THEME_CHANGED) {
		_update_scroll();
		update();
		return;
	}
	if (p_what != NOTIFICATION_DRAW)
		return;
	// Has to come before _content_rect() and _columns() are read below, since it may show or hide
	// the bar and so change both.
	_update_scroll();
	RID ci = get_canvas_item();
	// Cuts rows that are partly scrolled out at the control's edge.
	VisualServer::get_singleton()->canvas_item_set_clip(ci, true);
	Size2 size = get_size();
	get_stylebox("bg")->draw(ci, Rect2(Point2(), size));
	Ref<StyleBox> sel = get_stylebox(has_focus() ? "selected_focus" : "selected");
	Ref<StyleBox> cur = get_stylebox("cursor");
	Ref<Font> font = get_font("font");
	Color fc = get_color("font_color");
	Color fcs = get_color("font_color_selected");
	int icon_margin = get_constant("icon_margin");
	int hsep = get_constant("hseparation");
	Rect2 cr = _content_rect();
	float ofs = scroll->get_val();
	Size2 cell = _cell_size();
	int cols = _columns();
	int lsep = get_constant("line_separation");
	// Only the rows inside the window are drawn.
	int first_row = cell.height + lsep > 0 ? (int)(ofs / (cell.height + lsep)) : 0;
	// Starts with the first item of the row under the top edge: with rows 22 apart and an offset
	// of 50, that is row 2, which begins at 44 and is partly in view.
	for (int i = MAX(0, first_row * cols); i < items.size(); i++) {
		const Item &it = items[i];
		Rect2 r = _item_rect(i);
		r.pos += cr.pos - Point2(0, ofs);
		if (r.pos.y > cr.pos.y + cr.size.height)
			break;
		if (it.selected)
			sel->draw(ci, r);
		// Half of hseparation goes to the left, as _cell_size() counted it into the width.
		float x = r.pos.x + Math::floor(hsep / 2.0f);
		if (it.icon.is_valid()) {
			Color m = it.disabled ? Color(1, 1, 1, 0.5) : Color(1, 1, 1);
			it.icon->draw(ci, Point2(x, r.pos.y + Math::floor((r.size.height - it.icon->get_height()) / 2)), m);
			x += it.icon->get_width() + icon_margin;
		}
		if (font.is_valid() && it.text != String()) {
			Color c = it.selected ? fcs : fc;
			if (it.disabled)
				c.a *= 0.5;
			// Text is placed by its baseline, so the ascent is added to the centred top edge.
			float ty = r.pos.y + Math::floor((r.size.height - font->get_height()) / 2) + font->get_ascent();
			// The last argument limits the text to what the icon leaves of the cell.
			font->draw(ci, Point2(x, ty), it.text, c, (int)MAX(0.0f, r.pos.x + r.size.width - x));
		}
		if (i == cursor && has_focus())
			cur->draw(ci, r);
	}
	// Drawn last, so that the focus frame lies over the items.
	if (has_focus())
		get_stylebox("bg_focus")->draw(ci, Rect2(Point2(), size));
}

String ItemList::get_tooltip(const Point2 &p_pos) const {
	int idx = get_item_at_pos(p_pos);
	if (idx >= 0 && items[idx].tooltip != String())
		return items[idx].tooltip;
	return Control::get_tooltip(p_pos);
}

void ItemList::add_item(const String &p_text, const Ref<Texture> &p_icon, bool p_selectable) {
	// A refused item leaves the list unchanged, so a caller that goes on to use the last index
	// must check the count itself.
	ERR_FAIL_COND(items.size() >= MAX_ITEMS);
	Item it;
	it.text = p_text;
	it.icon = p_icon;
	it.selectable = p_selectable;
	items.push_back(it);
	update();
}

void ItemList::add_icon_item(const Ref<Texture> &p_icon, bool p_selectable) {
	add_item(String(), p_icon, p_selectable);
}

void ItemList::remove_item(int p_idx) {
	ERR_FAIL_INDEX(p_idx, items.size());
	items.remove(p_idx);
	// Keeps the cursor in range: removing the last of 3 items with the cursor at 2 leaves it at 1,
	// and removing the only item leaves -1.
	if (cursor >= items.size())
		cursor = items.size() - 1;
	update();
}

void ItemList::clear() {
	items.clear();
	cursor = -1;
	scroll->set_val(0);
	update();
}

// The generated setters reject an index out of range without a change, and the getters return
// m_default for it.
#define ITEM_SETTER(m_name, m_type, m_field)              \
	void ItemList::m_name(int p_idx, m_type p_value) {    \
		ERR_FAIL_INDEX(p_idx, items.size());              \
		items[p_idx].m_field = p_value;                   \
		update();                                         \
	}
#define ITEM_GETTER(m_name, m_type, m_field, m_default)   \
	m_type ItemList::m_name(int p_idx) const {            \
		ERR_FAIL_INDEX_V(p_idx, items.size(), m_default); \
		return items[p_idx].m_field;                      \
	}

// The selected flag gets a getter but no setter, since select() also has to keep SELECT_SINGLE to
// one item and move the cursor.
ITEM_SETTER(set_item_text, const String &, text)
ITEM_GETTER(get_item_text, String, text, String())
ITEM_SETTER(set_item_icon, const Ref<Texture> &, icon)
ITEM_GETTER(get_item_icon, Ref<Texture>, icon, Ref<Texture>())
ITEM_SETTER(set_item_selectable, bool, selectable)
ITEM_GETTER(is_item_selectable, bool, selectable, false)
ITEM_SETTER(set_item_disabled, bool, disabled)
ITEM_GETTER(is_item_disabled, bool, disabled, false)
ITEM_SETTER(set_item_metadata, const Variant &, metadata)
ITEM_GETTER(get_item_metadata, Variant, metadata, Variant())
ITEM_SETTER(set_item_tooltip, const String &, tooltip)
ITEM_GETTER(get_item_tooltip, String, tooltip, String())
ITEM_GETTER(is_selected, bool, selected, false)

void ItemList::select(int p_idx, bool p_single) {
	ERR_FAIL_INDEX(p_idx, items.size());
	// In SELECT_SINGLE p_single makes no difference. The clearing and the cursor move happen even
	// if the item turns out not to be selectable; adding to a multiple selection leaves the cursor
	// alone.
	if (p_single || select_mode == SELECT_SINGLE) {
		for (int i = 0; i < items.size(); i++)
			items[i].selected = false;
		cursor = p_idx;
	}
	if (items[p_idx].selectable)
		items[p_idx].selected = true;
	update();
}

void ItemList::unselect(int p_idx) {
	ERR_FAIL_INDEX(p_idx, items.size());
	items[p_idx].selected = false;
	update();
}

Vector<int> ItemList::get_selected_items() const {
	// Indices come out in rising order, not in the order of selection.
	Vector<int> r;
	for (int i = 0; i < items.size(); i++)
		if (items[i].selected)
			r.push_back(i);
	return r;
}

void ItemList::set_select_mode(SelectMode p_mode) {
	ERR_FAIL_COND(p_mode != SELECT_SINGLE && p_mode != SELECT_MULTI);
	select_mode = p_mode;
	if (select_mode == SELECT_SINGLE) {
		// Keep the first selection only.
		bool seen = false;
		// The flag is tested before it is updated, so the first selected item survives: with 1 and
		// 4 selected, 1 sets seen and 4 is cleared.
		for (int i = 0; i < items.size(); i++) {
			if (items[i].selected && seen)
				items[i].selected = false;
			seen = seen || items[i].selected;
		}
	}
	update();
}

void ItemList::set_max_columns(int p_amount) {
	ERR_FAIL_COND(p_amount < 0);
	max_columns = p_amount;
	update();
}

void ItemList::set_fixed_column_width(int p_width) {
	ERR_FAIL_COND(p_width < 0);
	fixed_column_width = p_width;
	update();
}

// Three values an item: text, icon, disabled.
Array ItemList::_get_items() const {
	// Selectable flag, metadata, tooltip and selection are left out, so _set_items() brings them
	// back as defaults.
	Array a;
	for (int i = 0; i < items.size(); i++) {
		a.push_back(items[i].text);
		a.push_back(items[i].icon);
		a.push_back(items[i].disabled);
	}
	return a;
}

void ItemList::_set_items(const Array &p_items) {
	// Checked before clear(), so an array of the wrong length leaves the old items in place.
	ERR_FAIL_COND(p_items.size() % 3 != 0);
	clear();
	// Six values give two items. The count is tested here too, because after a refused add_item()
	// the next line would overwrite the flag of an earlier item.
	for (int i = 0; i + 3 <= p_items.size() && items.size() < MAX_ITEMS; i += 3) {
		add_item(p_items[i], p_items[i + 1]);
		items[items.size() - 1].disabled = p_items[i + 2];
	}
}

void ItemList::_bind_methods() {
	// These two are bound so they can be called by name, as the connect() in the constructor does
	// with "_scroll_changed".
	ObjectTypeDB::bind_method(_MD("_input_event", "event"), &ItemList::_input_event);
	ObjectTypeDB::bind_method(_MD("_scroll_changed", "value"), &ItemList::_scroll_changed);
	// The defaults repeat those in the header and must be kept in step with them.
	ObjectTypeDB::bind_method(_MD("add_item", "text", "icon", "selectable"), &ItemList::add_item, DEFVAL(Variant()), DEFVAL(true));
	ObjectTypeDB::bind_method(_MD("add_icon_item", "icon", "selectable"), &ItemList::add_icon_item, DEFVAL(true));
	ObjectTypeDB::bind_method(_MD("remove_item", "idx"), &ItemList::remove_item);
	ObjectTypeDB::bind_method(_MD("clear"), &ItemList::clear);
	ObjectTypeDB::bind_method(_MD("get_item_count"), &ItemList::get_item_count);
	ObjectTypeDB::bind_method(_MD("set_item_text", "idx", "text"), &ItemList::set_item_text);
	ObjectTypeDB::bind_method(_MD("get_item_text", "idx"), &ItemList::get_item_text);
	ObjectTypeDB::bind_method(_MD("set_item_icon", "idx", "icon"), &ItemList::set_item_icon);
	ObjectTypeDB::bind_method(_MD("get_item_icon", "idx"), &ItemList::get_item_icon);
	ObjectTypeDB::bind_method(_MD("set_item_selectable", "idx", "selectable"), &ItemList::set_item_selectable);
	ObjectTypeDB::bind_method(_MD("is_item_selectable", "idx"), &ItemList::is_item_selectable);
	ObjectTypeDB::bind_method(_MD("set_item_disabled", "idx", "disabled"), &ItemList::set_item_disabled);
	ObjectTypeDB::bind_method(_MD("is_item_disabled", "idx"), &ItemList::is_item_disabled);
	ObjectTypeDB::bind_method(_MD("set_item_metadata", "idx", "metadata"), &ItemList::set_item_metadata);
	ObjectTypeDB::bind_method(_MD("get_item_metadata", "idx"), &ItemList::get_item_metadata);
	ObjectTypeDB::bind_method(_MD("set_item_tooltip", "idx", "tooltip"), &ItemList::set_item_tooltip);
	ObjectTypeDB::bind_method(_MD("get_item_tooltip", "idx"), &ItemList::get_item_tooltip);
	ObjectTypeDB::bind_method(_MD("select", "idx", "single"), &ItemList::select, DEFVAL(true));
	ObjectTypeDB::bind_method(_MD("unselect", "idx"), &ItemList::unselect);
	ObjectTypeDB::bind_method(_MD("is_selected", "idx"), &ItemList::is_selected);
	ObjectTypeDB::bind_method(_MD("get_selected_items"), &ItemList::get_selected_items);
	ObjectTypeDB::bind_method(_MD("get_current"), &ItemList::get_current);
	ObjectTypeDB::bind_method(_MD("ensure_current_is_visible"), &ItemList::ensure_current_is_visible);
	ObjectTypeDB::bind_method(_MD("get_item_at_pos", "pos"), &ItemList::get_item_at_pos);
	ObjectTypeDB::bind_method(_MD("set_select_mode", "mode"), &ItemList::set_select_mode);
	ObjectTypeDB::bind_method(_MD("get_select_mode"), &ItemList::get_select_mode);
	ObjectTypeDB::bind_method(_MD("set_max_columns", "amount"), &ItemList::set_max_columns);
	ObjectTypeDB::bind_method(_MD("get_max_columns"), &ItemList::get_max_columns);
	ObjectTypeDB::bind_method(_MD("set_fixed_column_width", "width"), &ItemList::set_fixed_column_width);
	ObjectTypeDB::bind_method(_MD("get_fixed_column_width"), &ItemList::get_fixed_column_width);
	ObjectTypeDB::bind_method(_MD("get_v_scroll"), &ItemList::get_v_scroll);
	ObjectTypeDB::bind_method(_MD("_set_items", "items"), &ItemList::_set_items);
	ObjectTypeDB::bind_method(_MD("_get_items"), &ItemList::_get_items);

	ADD_PROPERTYNZ(PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_items", "_get_items");
	// The names in the hint follow the order of SelectMode, whose values they stand for.
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "select_mode", PROPERTY_HINT_ENUM, "Single,Multi"), "set_select_mode", "get_select_mode");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "max_columns", PROPERTY_HINT_RANGE, "0,256,1"), "set_max_columns", "get_max_columns");
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "fixed_column_width", PROPERTY_HINT_RANGE, "0,1024,1"), "set_fixed_column_width", "get_fixed_column_width");

	// The arguments must match what _emit() sends.
	ADD_SIGNAL(MethodInfo("item_selected", PropertyInfo(Variant::INT, "index")));
	ADD_SIGNAL(MethodInfo("multi_selected", PropertyInfo(Variant::INT, "index"), PropertyInfo(Variant::BOOL, "selected")));
	ADD_SIGNAL(MethodInfo("item_activated", PropertyInfo(Variant::INT, "index")));
	BIND_CONSTANT(SELECT_SINGLE);
	BIND_CONSTANT(SELECT_MULTI);
}

ItemList::ItemList() {
	// The other methods use scroll without a null test, so it has to be created here. As a child
	// node it is freed together with the list.
	scroll = memnew(VScrollBar);
	scroll->set_name("_v_scroll");
	add_child(scroll);
	scroll->hide();
	scroll->connect("value_changed", this, "_scroll_changed");
	// Keyboard input reaches the control that has the focus, so the list must be able to take it.
	set_focus_mode(FOCUS_ALL);
	set_stop_mouse(true);
}
