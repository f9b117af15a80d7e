/*
 * Runs a menu from a flat list of items, with nothing about the layout stored: hit testing, size
 * and drawing all derive it from _item_height(), so rows stay in agreement. Mouse and keyboard
 * share one highlight, `mouse_over`, which is -1 for none. Input moves it or calls
 * activate_item(), which opens a submenu or emits "item_pressed" and then closes the chain of
 * menus. Submenus are other PopupMenu nodes, named by the item and looked up when needed.
 */
#include "scene/gui/popup_menu.h"

#include "core/object_type_db.h"
#include "core/os/keyboard.h"

// Menus stay usable with absurd input: past this many items more are
// refused, and item texts are drawn cut at the menu's width.
static const int MAX_ITEMS = 65536;

// A row is as tall as its tallest part, rounded up, plus the spacing: a font of 17.2 and an icon
// of 16 with a "vseparation" of 4 give 18 + 4 = 22.
int PopupMenu::_item_height(int p_idx) const {
	const Item &it = items[p_idx];
	int vsep = get_constant("vseparation");
	if (it.separator) {
		Ref<StyleBox> sep = get_stylebox("separator");
		return MAX(vsep, (int)sep->get_minimum_size().height + vsep);
	}
	Ref<Font> font = get_font("font");
	float h = font.is_valid() ? font->get_height() : 0;
	if (it.icon.is_valid())
		h = MAX(h, it.icon->get_height());
	// The "checked" icon is measured whatever the item's state, so toggling an item doesn't change
	// its row height.
	if (it.checkable) {
		Ref<Texture> c = get_icon("checked");
		if (c.is_valid())
			h = MAX(h, c->get_height());
	}
	return (int)Math::ceil(h) + vsep;
}

// Adds up the rows above the item, starting below the panel's top margin: with an offset of 4 and
// rows of 20, item 2 starts at 44. An index past the end gives the bottom of the last row.
float PopupMenu::_item_y(int p_idx) const {
	float y = get_stylebox("panel")->get_offset().y;
	for (int i = 0; i < p_idx && i < items.size(); i++)
		y += _item_height(i);
	return y;
}

// Takes a position local to the menu. Separators and disabled items are returned as well, so
// callers must check _selectable() before acting on the result.
int PopupMenu::_item_at(const Point2 &p_pos) const {
	Ref<StyleBox> panel = get_stylebox("panel");
	// Tested against the full width, so a row also answers in the panel's left and right margins.
	// The top and bottom margins belong to no row and give -1.
	if (p_pos.x < 0 || p_pos.x >= get_size().width)
		return -1;
	float y = panel->get_offset().y;
	for (int i = 0; i < items.size(); i++) {
		int h = _item_height(i);
		// The lower edge is left out, so adjoining rows don't both match: with rows of 20 from y =
		// 4, a position of 24 is in row 1.
		if (p_pos.y >= y && p_pos.y < y + h)
			return i;
		y += h;
	}
	return -1;
}

// The width is the sum of the columns for check mark, icon, text and submenu arrow, counted where
// some item uses them. _notification() lays out the same columns when drawing, so a change to one
// needs the same change in the other.
Size2 PopupMenu::get_minimum_size() const {
	Ref<StyleBox> panel = get_stylebox("panel");
	Ref<Font> font = get_font("font");
	int hsep = get_constant("hseparation");
	bool any_check = false, any_sub = false;
	float icon_w = 0, text_w = 0, h = 0;
	for (int i = 0; i < items.size(); i++) {
		const Item &it = items[i];
		h += _item_height(i);
		any_check = any_check || it.checkable;
		any_sub = any_sub || it.submenu != String();
		if (it.icon.is_valid())
			icon_w = MAX(icon_w, it.icon->get_width() + hsep);
		if (font.is_valid() && !it.separator)
			text_w = MAX(text_w, font->get_string_size(it.text).width);
	}
	// Each column but the text brings its own gap: an icon of 16, a check mark of 16 and a text of
	// 60 with a gap of 4 give 20 + 20 + 60 = 100.
	float w = icon_w + text_w;
	Ref<Texture> check = get_icon("checked");
	if (any_check && check.is_valid())
		w += check->get_width() + hsep;
	Ref<Texture> sub = get_icon("submenu");
	if (any_sub && sub.is_valid())
		w += sub->get_width() + hsep;
	// The cap holds for the contents, before the panel's margins are added. Longer texts are cut
	// when drawn.
	return panel->get_minimum_size() + Size2(Math::ceil(MIN(w, 4096.0f)), h);
}

// Includes the range check, so callers can pass -1 or a stale index.
bool PopupMenu::_selectable(int p_idx) const {
	return p_idx >= 0 && p_idx < items.size() && !items[p_idx].separator && !items[p_idx].disabled;
}

// A separator, a disabled item or an index out of range turns the highlight off. The redraw is
// requested just when something changed, as mouse motion calls this often.
void PopupMenu::set_highlighted(int p_idx) {
	int n = _selectable(p_idx) ? p_idx : -1;
	if (n != mouse_over) {
		mouse_over = n;
		update();
	}
}

// Moves to the next selectable item in the direction given and wraps at the ends.
void PopupMenu::_move_highlight(int p_dir) {
	int n = items.size();
	if (n == 0)
		return;
	int at = mouse_over;
	// At most n steps, so a menu with nothing selectable ends the search and keeps its highlight
	// as it was.
	for (int k = 0; k < n; k++) {
		// With no highlight it starts at the first or last item. Adding n keeps the remainder from
		// going negative: of 3 items, up from 0 gives (0 - 1 + 3) % 3 = 2, and down from 2 gives
		// 0.
		at = at < 0 ? (p_dir > 0 ? 0 : n - 1) : (at + p_dir + n) % n;
		if (_selectable(at)) {
			set_highlighted(at);
			return;
		}
	}
}

// Resolves the item's name as a path relative to this menu. The node is looked up anew at each
// call, so no pointer is kept that could outlive it. A missing node or one of another type gives
// null.
PopupMenu *PopupMenu::_get_submenu(int p_idx) const {
	if (p_idx < 0 || p_idx >= items.size() || items[p_idx].submenu == String())
		return nullptr;
	NodePath path(items[p_idx].submenu);
	if (!has_node(path))
		return nullptr;
	Node *n = get_node(path);
	return Object::cast_to<PopupMenu>(n);
}

bool PopupMenu::_open_submenu(int p_idx) {
	PopupMenu *sub = _get_submenu(p_idx);
	// A path such as "." leads back to this menu, which must not open itself.
	if (!sub || sub == this)
		return false;
	if (sub->is_visible())
		return true;
	// Placed at the right edge with its first row level with the item. For an item at y = 44 and a
	// submenu panel offset of 4, the submenu starts at 40, so its first row is at 44.
	Point2 at = get_global_pos() + Point2(get_size().width, _item_y(p_idx) - sub->get_stylebox("panel")->get_offset().y);
	sub->popup_at(Rect2(at, sub->get_combined_minimum_size()));
	// popup_at() runs signal handlers, so the submenu may not be showing afterwards.
	if (sub->is_visible()) {
		// Clearing the highlight first makes _move_highlight() begin at the top rather than step
		// on from an old position.
		sub->set_highlighted(-1);
		sub->_move_highlight(1);
		sub->grab_focus();
	}
	return true;
}

void PopupMenu::_close_chain() {
	// This menu and every menu it was opened from.
	Node *n = this;
	// Climbs through the parents and stops at the first that isn't a PopupMenu, such as an
	// OptionButton. This relies on submenus being children of the menu that opens them.
	while (PopupMenu *pm = Object::cast_to<PopupMenu>(n)) {
		if (pm->is_visible())
			pm->hide();
		n = pm->get_parent();
	}
}

// The common end of mouse release and "ui_accept", and callable from scripts. Separators and
// disabled items are ignored; an item with a submenu opens it and emits nothing.
void PopupMenu::activate_item(int p_idx) {
	ERR_FAIL_INDEX(p_idx, items.size());
	if (!_selectable(p_idx))
		return;
	if (items[p_idx].submenu != String()) {
		_open_submenu(p_idx);
		return;
	}
	bool checkable = items[p_idx].checkable;
	if (checkable) {
		// Toggled before the signal, so the handler reads the new state.
		items[p_idx].checked = !items[p_idx].checked;
		update();
	}
	// The id is copied, as is `checkable` above, because the handler may change `items` and the
	// entry must not be read after the signal.
	int id = items[p_idx].id;
	// Held as an ID because a member can't be used to ask whether this object still exists.
	ObjectID self = get_instance_ID();
	emit_signal("item_pressed", id);
	// The handler may have freed or emptied the menu.
	if (!ObjectDB::get_instance(self) || !is_inside_tree())
		return;
	// Checkable items have a flag of their own, so a menu can stay open while several are toggled.
	if (checkable ? hide_on_checkable_item_selection : hide_on_item_selection)
		_close_chain();
}

void PopupMenu::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_MOTION) {
		int over = _item_at(Point2(p_event.mouse_motion.x, p_event.mouse_motion.y));
		// Acts on entering another row, so motion within the highlighted one doesn't reopen its
		// submenu.
		if (over != mouse_over) {
			set_highlighted(over);
			if (_selectable(over) && items[over].submenu != String())
				_open_submenu(over);
		}
		accept_event();
		return;
	}
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		// Items react to the release of the left button, not to the press. Other button events are
		// accepted without effect.
		if (p_event.mouse_button.button_index == BUTTON_LEFT && !p_event.mouse_button.pressed) {
			int over = _item_at(Point2(p_event.mouse_button.x, p_event.mouse_button.y));
			if (_selectable(over))
				activate_item(over);
		}
		accept_event();
		return;
	}
	if (!p_event.is_pressed())
		return;
	if (p_event.is_action("ui_down")) {
		_move_highlight(1);
		accept_event();
	} else if (p_event.is_action("ui_up")) {
		_move_highlight(-1);
		accept_event();
	} else if (p_event.is_action("ui_right")) {
		// The highlighted item may have been disabled since it was highlighted, so it is checked
		// again.
		if (_selectable(mouse_over))
			_open_submenu(mouse_over);
		accept_event();
	} else if (p_event.is_action("ui_left")) {
		// Closes a submenu and returns to its parent menu. A menu that isn't inside another stays
		// open.
		if (Object::cast_to<PopupMenu>(get_parent()))
			hide();
		accept_event();
	} else if (p_event.is_action("ui_accept")) {
		if (_selectable(mouse_over))
			activate_item(mouse_over);
		accept_event();
	} else if (p_event.type == InputEvent::KEY && (p_event.key.scancode == KEY_HOME || p_event.key.scancode == KEY_END)) {
		bool home = p_event.key.scancode == KEY_HOME;
		// With the highlight cleared, the search starts from the end asked for: Home finds the
		// first selectable item, End the last.
		set_highlighted(-1);
		_move_highlight(home ? 1 : -1);
		accept_event();
	}
}

void PopupMenu::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_POST_POPUP:
			// Without focus the keyboard actions in _input_event() wouldn't reach the menu.
			grab_focus();
			return;
		case NOTIFICATION_POPUP_HIDE:
			// Set directly, without a redraw, as the menu is hidden by now.
			mouse_over = -1;
			for (int i = 0; i < items.size(); i++) {
				// Hiding a submenu raises the same notification there, so deeper levels close in
				// turn.
				PopupMenu *sub = _get_submenu(i);
				if (sub && sub != this && sub->is_visible())
					sub->hide();
			}
			return;
		case NOTIFICATION_MOUSE_EXIT:
			// The highlight stays while the item's submenu is open, since the pointer leaves this
			// menu to get to it.
			if (mouse_over >= 0 && !(_get_submenu(mouse_over) && _get_submenu(mouse_over)->is_visible()))
				set_highlighted(-1);
			return;
		case NOTIFICATION_THEME_CHANGED:
			// Fonts, icons and spacing come from the theme, so the row heights and the width may
			// have changed.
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
	Ref<StyleBox> panel = get_stylebox("panel");
	Ref<StyleBox> hover = get_stylebox("hover");
	Ref<StyleBox> sep = get_stylebox("separator");
	Ref<Font> font = get_font("font");
	Ref<Texture> checked = get_icon("checked");
	Ref<Texture> unchecked = get_icon("unchecked");
	Ref<Texture> sub_icon = get_icon("submenu");
	int hsep = get_constant("hseparation");
	panel->draw(ci, Rect2(Point2(), size));

	// Column widths are taken over the whole list before drawing, so that the texts line up.
	bool any_check = false;
	float icon_w = 0;
	for (int i = 0; i < items.size(); i++) {
		any_check = any_check || items[i].checkable;
		if (items[i].icon.is_valid())
			icon_w = MAX(icon_w, items[i].icon->get_width() + hsep);
	}
	float check_w = any_check && checked.is_valid() ? checked->get_width() + hsep : 0;
	Point2 ofs = panel->get_offset();
	float inner_w = size.width - panel->get_minimum_size().width;
	float y = ofs.y;
	for (int i = 0; i < items.size(); i++) {
		const Item &it = items[i];
		int h = _item_height(i);
		// Rows below the menu's lower edge are not drawn.
		if (y > size.height)
			break;
		if (it.separator) {
			float sh = sep->get_minimum_size().height;
			// The line is centred in its row: a row of 7 and a line of 3 put it 2 below the row's
			// top.
			sep->draw(ci, Rect2(ofs.x, y + Math::floor((h - sh) / 2), inner_w, sh));
			y += h;
			continue;
		}
		if (i == mouse_over)
			hover->draw(ci, Rect2(ofs.x, y, inner_w, h));
		float x = ofs.x;
		if (it.checkable) {
			Ref<Texture> c = it.checked ? checked : unchecked;
			if (c.is_valid())
				c->draw(ci, Point2(x, y + Math::floor((h - c->get_height()) / 2)));
		}
		// Added for items without a check mark too, which keeps their icons and texts in the same
		// columns.
		x += check_w;
		if (it.icon.is_valid())
			it.icon->draw(ci, Point2(x, y + Math::floor((h - it.icon->get_height()) / 2)));
		x += icon_w;
		float right = ofs.x + inner_w;
		if (it.submenu != String() && sub_icon.is_valid()) {
			sub_icon->draw(ci, Point2(right - sub_icon->get_width(), y + Math::floor((h - sub_icon->get_height()) / 2)));
			// The arrow takes its room from the text, whose width limit below is measured up to
			// `right`.
			right -= sub_icon->get_width() + hsep;
		}
		if (font.is_valid()) {
			Color c = get_color(it.disabled ? "font_color_disabled" : (i == mouse_over ? "font_color_hover" : "font_color"));
			// The text is placed by its baseline, hence the ascent: in a row of 24 at y = 4, a
			// font 16 high with an ascent of 12 gives 4 + 4 + 12 = 20.
			float ty = y + Math::floor((h - font->get_height()) / 2) + font->get_ascent();
			// The limit is held at zero when the columns use up the width.
			font->draw(ci, Point2(x, ty), it.text, c, (int)MAX(0.0f, right - x));
		}
		y += h;
	}
}

void PopupMenu::add_item(const String &p_label, int p_id) {
	ERR_FAIL_COND(items.size() >= MAX_ITEMS);
	Item it;
	it.text = p_label;
	// A negative id is replaced by the item's index at this moment, so the third item gets 2. The
	// id doesn't change when earlier items are removed later.
	it.id = p_id < 0 ? items.size() : p_id;
	items.push_back(it);
	minimum_size_changed();
	update();
}

void PopupMenu::add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_id) {
	add_item(p_label, p_id);
	if (items.size())
		set_item_icon(items.size() - 1, p_icon);
}

void PopupMenu::add_check_item(const String &p_label, int p_id) {
	add_item(p_label, p_id);
	if (items.size())
		set_item_as_checkable(items.size() - 1, true);
}

void PopupMenu::add_submenu_item(const String &p_label, const String &p_submenu, int p_id) {
	add_item(p_label, p_id);
	if (items.size())
		set_item_submenu(items.size() - 1, p_submenu);
}

void PopupMenu::add_separator() {
	ERR_FAIL_COND(items.size() >= MAX_ITEMS);
	Item it;
	it.separator = true;
	// Separators share the id -1, and get_item_index() passes over them.
	it.id = -1;
	items.push_back(it);
	minimum_size_changed();
	update();
}

void PopupMenu::remove_item(int p_idx) {
	ERR_FAIL_INDEX(p_idx, items.size());
	items.remove(p_idx);
	if (mouse_over >= items.size())
		mouse_over = -1;
	minimum_size_changed();
	update();
}

void PopupMenu::clear() {
	items.clear();
	// The old index would point past the emptied list.
	mouse_over = -1;
	minimum_size_changed();
	update();
}

// Generates a setter that ignores a bad index. Size and redraw are requested for every field
// alike, also for id and metadata, which don't show.
#define ITEM_SETTER(m_name, m_type, m_field)              \
	void PopupMenu::m_name(int p_idx, m_type p_value) {   \
		ERR_FAIL_INDEX(p_idx, items.size());              \
		items[p_idx].m_field = p_value;                   \
		minimum_size_changed();                           \
		update();                                         \
	}
// Generates the matching getter, which returns the default for a bad index.
#define ITEM_GETTER(m_name, m_type, m_field, m_default) \
	m_type PopupMenu::m_name(int p_idx) const {         \
		ERR_FAIL_INDEX_V(p_idx, items.size(), m_default); \
		return items[p_idx].m_field;                      \
	}

ITEM_SETTER(set_item_text, const String &, text)
ITEM_GETTER(get_item_text, String, text, String())
ITEM_SETTER(set_item_icon, const Ref<Texture> &, icon)
ITEM_GETTER(get_item_icon, Ref<Texture>, icon, Ref<Texture>())
ITEM_SETTER(set_item_ID, int, id)
ITEM_GETTER(get_item_ID, int, id, -1)
ITEM_SETTER(set_item_as_checkable, bool, checkable)
ITEM_GETTER(is_item_checkable, bool, checkable, false)
ITEM_SETTER(set_item_checked, bool, checked)
ITEM_GETTER(is_item_checked, bool, checked, false)
ITEM_SETTER(set_item_disabled, bool, disabled)
ITEM_GETTER(is_item_disabled, bool, disabled, false)
ITEM_SETTER(set_item_as_separator, bool, separator)
ITEM_GETTER(is_item_separator, bool, separator, false)
ITEM_SETTER(set_item_submenu, const String &, submenu)
ITEM_GETTER(get_item_submenu, String, submenu, String())
ITEM_SETTER(set_item_metadata, const Variant &, metadata)
ITEM_GETTER(get_item_metadata, Variant, metadata, Variant())

int PopupMenu::get_item_index(int p_id) const {
	// With repeated ids the first item wins, so the ids must be distinct for the result to be
	// unambiguous.
	for (int i = 0; i < items.size(); i++)
		if (items[i].id == p_id && !items[i].separator)
			return i;
	return -1;
}

void PopupMenu::set_hide_on_item_selection(bool p_hide) {
	hide_on_item_selection = p_hide;
}

void PopupMenu::set_hide_on_checkable_item_selection(bool p_hide) {
	hide_on_checkable_item_selection = p_hide;
}

// Stored as a flat array, eight values an item: text, icon, checkable,
// checked, disabled, id, separator, submenu name.
static const int ITEM_FIELDS = 8;

// The order of the values must match the offsets read in _set_items(), and their number must equal
// ITEM_FIELDS.
Array PopupMenu::_get_items() const {
	Array a;
	for (int i = 0; i < items.size(); i++) {
		const Item &it = items[i];
		a.push_back(it.text);
		a.push_back(it.icon);
		a.push_back(it.checkable);
		a.push_back(it.checked);
		a.push_back(it.disabled);
		a.push_back(it.id);
		a.push_back(it.separator);
		a.push_back(it.submenu);
	}
	return a;
}

void PopupMenu::_set_items(const Array &p_items) {
	// Refused before clear(), so a malformed array leaves the menu as it was.
	ERR_FAIL_COND(p_items.size() % ITEM_FIELDS != 0);
	clear();
	// Entries past MAX_ITEMS are dropped. An array of 16 values gives two items, read from offsets
	// 0 and 8.
	for (int i = 0; i + ITEM_FIELDS <= p_items.size() && items.size() < MAX_ITEMS; i += ITEM_FIELDS) {
		Item it;
		it.text = p_items[i];
		it.icon = p_items[i + 1];
		it.checkable = p_items[i + 2];
		it.checked = p_items[i + 3];
		it.disabled = p_items[i + 4];
		it.id = p_items[i + 5];
		it.separator = p_items[i + 6];
		it.submenu = p_items[i + 7];
		// Appended directly rather than through add_item(), so ids are restored as stored, and
		// size and redraw are requested once at the end.
		items.push_back(it);
	}
	minimum_size_changed();
	update();
}

void PopupMenu::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event", "event"), &PopupMenu::_input_event);
	ObjectTypeDB::bind_method(_MD("add_item", "label", "id"), &PopupMenu::add_item, DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("add_icon_item", "texture", "label", "id"), &PopupMenu::add_icon_item, DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("add_check_item", "label", "id"), &PopupMenu::add_check_item, DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("add_submenu_item", "label", "submenu", "id"), &PopupMenu::add_submenu_item, DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("add_separator"), &PopupMenu::add_separator);
	ObjectTypeDB::bind_method(_MD("remove_item", "idx"), &PopupMenu::remove_item);
	ObjectTypeDB::bind_method(_MD("clear"), &PopupMenu::clear);
	ObjectTypeDB::bind_method(_MD("get_item_count"), &PopupMenu::get_item_count);
	ObjectTypeDB::bind_method(_MD("set_item_text", "idx", "text"), &PopupMenu::set_item_text);
	ObjectTypeDB::bind_method(_MD("get_item_text", "idx"), &PopupMenu::get_item_text);
	ObjectTypeDB::bind_method(_MD("set_item_icon", "idx", "icon"), &PopupMenu::set_item_icon);
	ObjectTypeDB::bind_method(_MD("get_item_icon", "idx"), &PopupMenu::get_item_icon);
	ObjectTypeDB::bind_method(_MD("set_item_ID", "idx", "id"), &PopupMenu::set_item_ID);
	ObjectTypeDB::bind_method(_MD("get_item_ID", "idx"), &PopupMenu::get_item_ID);
	ObjectTypeDB::bind_method(_MD("get_item_index", "id"), &PopupMenu::get_item_index);
	ObjectTypeDB::bind_method(_MD("set_item_as_checkable", "idx", "enable"), &PopupMenu::set_item_as_checkable);
	ObjectTypeDB::bind_method(_MD("is_item_checkable", "idx"), &PopupMenu::is_item_checkable);
	ObjectTypeDB::bind_method(_MD("set_item_checked", "idx", "checked"), &PopupMenu::set_item_checked);
	ObjectTypeDB::bind_method(_MD("is_item_checked", "idx"), &PopupMenu::is_item_checked);
	ObjectTypeDB::bind_method(_MD("set_item_disabled", "idx", "disabled"), &PopupMenu::set_item_disabled);
	ObjectTypeDB::bind_method(_MD("is_item_disabled", "idx"), &PopupMenu::is_item_disabled);
	ObjectTypeDB::bind_method(_MD("set_item_as_separator", "idx", "enable"), &PopupMenu::set_item_as_separator);
	ObjectTypeDB::bind_method(_MD("is_item_separator", "idx"), &PopupMenu::is_item_separator);
	ObjectTypeDB::bind_method(_MD("set_item_submenu", "idx", "submenu"), &PopupMenu::set_item_submenu);
	ObjectTypeDB::bind_method(_MD("get_item_submenu", "idx"), &PopupMenu::get_item_submenu);
	ObjectTypeDB::bind_method(_MD("set_item_metadata", "idx", "metadata"), &PopupMenu::set_item_metadata);
	ObjectTypeDB::bind_method(_MD("get_item_metadata", "idx"), &PopupMenu::get_item_metadata);
	ObjectTypeDB::bind_method(_MD("activate_item", "idx"), &PopupMenu::activate_item);
	ObjectTypeDB::bind_method(_MD("set_highlighted", "idx"), &PopupMenu::set_highlighted);
	ObjectTypeDB::bind_method(_MD("get_highlighted"), &PopupMenu::get_highlighted);
	ObjectTypeDB::bind_method(_MD("set_hide_on_item_selection", "enable"), &PopupMenu::set_hide_on_item_selection);
	ObjectTypeDB::bind_method(_MD("is_hide_on_item_selection"), &PopupMenu::is_hide_on_item_selection);
	ObjectTypeDB::bind_method(_MD("set_hide_on_checkable_item_selection", "enable"), &PopupMenu::set_hide_on_checkable_item_selection);
	ObjectTypeDB::bind_method(_MD("is_hide_on_checkable_item_selection"), &PopupMenu::is_hide_on_checkable_item_selection);
	ObjectTypeDB::bind_method(_MD("_set_items", "items"), &PopupMenu::_set_items);
	ObjectTypeDB::bind_method(_MD("_get_items"), &PopupMenu::_get_items);

	// The accessors named here must be bound above under the same names.
	ADD_PROPERTYNZ(PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_items", "_get_items");
	ADD_PROPERTYNO(PropertyInfo(Variant::BOOL, "hide_on_item_selection"), "set_hide_on_item_selection", "is_hide_on_item_selection");
	ADD_PROPERTYNO(PropertyInfo(Variant::BOOL, "hide_on_checkable_item_selection"), "set_hide_on_checkable_item_selection", "is_hide_on_checkable_item_selection");
	ADD_SIGNAL(MethodInfo("item_pressed", PropertyInfo(Variant::INT, "ID")));
}

PopupMenu::PopupMenu() {
	// Needed for the grab_focus() made when the menu opens.
	set_focus_mode(FOCUS_ALL);
}
