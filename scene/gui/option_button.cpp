/*
 * Keeps a button's face in step with one entry of a child PopupMenu, which holds the items
 * themselves. `current` is an index into that list, and _select() makes a new choice: it updates
 * index, text and icon, and emits the signal when asked. A press opens the menu, whose
 * item_pressed signal comes back by id to _selected(); the up and down actions reach _select()
 * directly. Edit items through this class: edits made straight on the popup leave `current` and
 * the face as they were.
 */
#include "scene/gui/option_button.h"

#include "core/object_type_db.h"

// Measures the widest item rather than the chosen one, so the room for text doesn't change with
// the selection.
Size2 OptionButton::get_minimum_size() const {
	Size2 ms = Button::get_minimum_size();
	// Wide enough for the widest item, and the arrow.
	Ref<Font> font = get_font("font");
	if (font.is_valid()) {
		float w = 0;
		for (int i = 0; i < popup->get_item_count(); i++)
			w = MAX(w, font->get_string_size(popup->get_item_text(i)).width);
		float tw = font->get_string_size(get_text()).width;
		// Button's size is taken to include the current text, so just the difference is added:
		// widest item 120 and current text 80 give 40 more.
		if (w > tw)
			ms.width += Math::ceil(MIN(w, 4096.0f) - tw);
	}
	Ref<Texture> arrow = get_icon("arrow");
	if (arrow.is_valid()) {
		ms.width += arrow->get_width() + get_constant("hseparation");
		ms.height = MAX(ms.height, arrow->get_height() + get_stylebox("normal")->get_minimum_size().height);
	}
	return ms;
}

void OptionButton::_notification(int p_what) {
	// Button draws first, so the arrow lands on top of its face.
	Button::_notification(p_what);
	if (p_what != NOTIFICATION_DRAW)
		return;
	Ref<Texture> arrow = get_icon("arrow");
	if (arrow.is_null())
		return;
	Size2 size = get_size();
	int margin = get_constant("arrow_margin");
	// Right-aligned by "arrow_margin" and centred vertically on a whole pixel: a height of 25 and
	// an arrow of 10 give y = 7.
	arrow->draw(get_canvas_item(), Point2(size.width - margin - arrow->get_width(), Math::floor((size.height - arrow->get_height()) / 2)));
}

void OptionButton::pressed() {
	Size2 ms = popup->get_combined_minimum_size();
	Rect2 r = get_global_rect();
	// The menu hangs from the button's lower left corner and is at least as wide as the button. A
	// 100x24 button at (50, 200) with a 160x90 menu gives (50, 224) and 160x90.
	popup->popup_at(Rect2(r.pos + Point2(0, r.size.height), Size2(MAX(ms.width, r.size.width), ms.height)));
	// popup_at() can return without showing the menu. Hiding the menu resets its highlight, so it
	// is set anew at each opening; a disabled current item gets no highlight.
	if (popup->is_visible() && current >= 0)
		popup->set_highlighted(current);
}

void OptionButton::_input_event(const InputEvent &p_event) {
	BaseButton::_input_event(p_event);
	// Mouse buttons have been dealt with by BaseButton; what follows is for actions that step the
	// selection.
	if (!p_event.is_pressed() || is_disabled() || p_event.type == InputEvent::MOUSE_BUTTON)
		return;
	int dir = p_event.is_action("ui_down") ? 1 : (p_event.is_action("ui_up") ? -1 : 0);
	if (!dir)
		return;
	// Steps over separators and disabled items and doesn't wrap. With nothing selected (-1), down
	// starts at 0, while up starts at -2 and the loop doesn't run.
	for (int i = current + dir; i >= 0 && i < popup->get_item_count(); i += dir) {
		if (!popup->is_item_separator(i) && !popup->is_item_disabled(i)) {
			_select(i, true);
			break;
		}
	}
	// Accepted even when no item was found, so up and down don't travel on from either end of the
	// list.
	accept_event();
}

// The menu reports an id, while the selection is kept as an index, so it is converted here. An
// unknown id changes nothing.
void OptionButton::_selected(int p_id) {
	int idx = popup->get_item_index(p_id);
	if (idx >= 0)
		_select(idx, true);
}

// An index out of range or on a separator clears the selection and emits nothing, even with p_emit
// set. A disabled item is accepted here; the stepping in _input_event() does its own check for
// that.
void OptionButton::_select(int p_idx, bool p_emit) {
	if (p_idx < 0 || p_idx >= popup->get_item_count() || popup->is_item_separator(p_idx)) {
		current = -1;
		set_text("");
		set_button_icon(Ref<Texture>());
		return;
	}
	// Index, text and icon are set before the signal, so a handler that reads the selection sees
	// the new item.
	current = p_idx;
	set_text(popup->get_item_text(p_idx));
	set_button_icon(popup->get_item_icon(p_idx));
	if (p_emit)
		emit_signal("item_selected", current);
}

void OptionButton::select(int p_idx) {
	_select(p_idx, false);
}

// Read from the popup at the time of the call, so a later set_item_ID() on the selected item shows
// up here.
int OptionButton::get_selected_ID() const {
	return current >= 0 ? popup->get_item_ID(current) : -1;
}

Variant OptionButton::get_selected_metadata() const {
	return current >= 0 ? popup->get_item_metadata(current) : Variant();
}

void OptionButton::add_item(const String &p_label, int p_id) {
	popup->add_item(p_label, p_id);
	// The first item put into an empty list becomes the selection, without a signal.
	if (current < 0 && popup->get_item_count() == 1)
		_select(0, false);
	// A new label may be the widest, which get_minimum_size() depends on.
	minimum_size_changed();
}

void OptionButton::add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_id) {
	popup->add_icon_item(p_icon, p_label, p_id);
	if (current < 0 && popup->get_item_count() == 1)
		_select(0, false);
	minimum_size_changed();
}

void OptionButton::add_separator() {
	popup->add_separator();
}

void OptionButton::remove_item(int p_idx) {
	ERR_FAIL_INDEX(p_idx, popup->get_item_count());
	popup->remove_item(p_idx);
	// The item that moved into the gap is selected, or the new last one: removing 2 of three items
	// selects 1. Removing the sole item gives MIN(0, -1) = -1, which clears the selection.
	// Removing an earlier item just shifts the index, as the chosen item stays the same.
	if (current == p_idx)
		_select(MIN(p_idx, popup->get_item_count() - 1), false);
	else if (current > p_idx)
		current--;
	minimum_size_changed();
}

void OptionButton::clear() {
	popup->clear();
	// With -1, _select() empties the text and icon too, which would otherwise still show the
	// removed item.
	_select(-1, false);
	minimum_size_changed();
}

int OptionButton::get_item_count() const {
	return popup->get_item_count();
}

void OptionButton::set_item_text(int p_idx, const String &p_text) {
	popup->set_item_text(p_idx, p_text);
	// The button's face has its own text, so renaming the chosen item must update both.
	if (p_idx == current)
		set_text(p_text);
	minimum_size_changed();
}

String OptionButton::get_item_text(int p_idx) const {
	return popup->get_item_text(p_idx);
}

void OptionButton::set_item_icon(int p_idx, const Ref<Texture> &p_icon) {
	popup->set_item_icon(p_idx, p_icon);
	if (p_idx == current)
		set_button_icon(p_icon);
}

Ref<Texture> OptionButton::get_item_icon(int p_idx) const {
	return popup->get_item_icon(p_idx);
}

void OptionButton::set_item_ID(int p_idx, int p_id) {
	popup->set_item_ID(p_idx, p_id);
}

int OptionButton::get_item_ID(int p_idx) const {
	return popup->get_item_ID(p_idx);
}

void OptionButton::set_item_disabled(int p_idx, bool p_disabled) {
	popup->set_item_disabled(p_idx, p_disabled);
}

bool OptionButton::is_item_disabled(int p_idx) const {
	return popup->is_item_disabled(p_idx);
}

void OptionButton::set_item_metadata(int p_idx, const Variant &p_metadata) {
	popup->set_item_metadata(p_idx, p_metadata);
}

Variant OptionButton::get_item_metadata(int p_idx) const {
	return popup->get_item_metadata(p_idx);
}

// Five values an item: text, icon, disabled, id, metadata.
Array OptionButton::_get_items() const {
	Array a;
	for (int i = 0; i < popup->get_item_count(); i++) {
		a.push_back(popup->get_item_text(i));
		a.push_back(popup->get_item_icon(i));
		a.push_back(popup->is_item_disabled(i));
		a.push_back(popup->get_item_ID(i));
		a.push_back(popup->get_item_metadata(i));
	}
	return a;
}

void OptionButton::_set_items(const Array &p_items) {
	// A malformed array is refused before clear(), so the present items survive it.
	ERR_FAIL_COND(p_items.size() % 5 != 0);
	clear();
	// The offsets must follow the order written by _get_items(). An array of 10 values gives items
	// starting at 0 and 5, with the second id at 8.
	for (int i = 0; i + 5 <= p_items.size(); i += 5) {
		int id = p_items[i + 3];
		popup->add_icon_item(p_items[i + 1], p_items[i], id);
		int idx = popup->get_item_count() - 1;
		if (idx < 0)
			break; // too many
		popup->set_item_disabled(idx, p_items[i + 2]);
		popup->set_item_metadata(idx, p_items[i + 4]);
	}
	// Loading resets the selection to the first entry, without a signal, or to -1 for an empty
	// list.
	_select(popup->get_item_count() ? 0 : -1, false);
	minimum_size_changed();
}

void OptionButton::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event", "event"), &OptionButton::_input_event);
	// Needs binding because the constructor connects the popup's signal to it by name.
	ObjectTypeDB::bind_method(_MD("_selected", "id"), &OptionButton::_selected);
	ObjectTypeDB::bind_method(_MD("add_item", "label", "id"), &OptionButton::add_item, DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("add_icon_item", "texture", "label", "id"), &OptionButton::add_icon_item, DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("add_separator"), &OptionButton::add_separator);
	ObjectTypeDB::bind_method(_MD("remove_item", "idx"), &OptionButton::remove_item);
	ObjectTypeDB::bind_method(_MD("clear"), &OptionButton::clear);
	ObjectTypeDB::bind_method(_MD("get_item_count"), &OptionButton::get_item_count);
	ObjectTypeDB::bind_method(_MD("set_item_text", "idx", "text"), &OptionButton::set_item_text);
	ObjectTypeDB::bind_method(_MD("get_item_text", "idx"), &OptionButton::get_item_text);
	ObjectTypeDB::bind_method(_MD("set_item_icon", "idx", "texture"), &OptionButton::set_item_icon);
	ObjectTypeDB::bind_method(_MD("get_item_icon", "idx"), &OptionButton::get_item_icon);
	ObjectTypeDB::bind_method(_MD("set_item_ID", "idx", "id"), &OptionButton::set_item_ID);
	ObjectTypeDB::bind_method(_MD("get_item_ID", "idx"), &OptionButton::get_item_ID);
	ObjectTypeDB::bind_method(_MD("set_item_disabled", "idx", "disabled"), &OptionButton::set_item_disabled);
	ObjectTypeDB::bind_method(_MD("is_item_disabled", "idx"), &OptionButton::is_item_disabled);
	ObjectTypeDB::bind_method(_MD("set_item_metadata", "idx", "metadata"), &OptionButton::set_item_metadata);
	ObjectTypeDB::bind_method(_MD("get_item_metadata", "idx"), &OptionButton::get_item_metadata);
	ObjectTypeDB::bind_method(_MD("select", "idx"), &OptionButton::select);
	ObjectTypeDB::bind_method(_MD("get_selected"), &OptionButton::get_selected);
	ObjectTypeDB::bind_method(_MD("get_selected_ID"), &OptionButton::get_selected_ID);
	ObjectTypeDB::bind_method(_MD("get_selected_metadata"), &OptionButton::get_selected_metadata);
	ObjectTypeDB::bind_method(_MD("get_popup"), &OptionButton::get_popup);
	ObjectTypeDB::bind_method(_MD("_set_items", "items"), &OptionButton::_set_items);
	ObjectTypeDB::bind_method(_MD("_get_items"), &OptionButton::_get_items);

	ADD_PROPERTYNZ(PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_items", "_get_items");
	// Setting "items" resets the selection, so a stored "selected" has to be applied after it.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "selected"), "select", "get_selected");
	ADD_SIGNAL(MethodInfo("item_selected", PropertyInfo(Variant::INT, "ID")));
}

OptionButton::OptionButton() {
	set_text_align(ALIGN_LEFT);
	// The popup is added as a child, so it is freed along with the button. The other methods use
	// the pointer without a check and rely on it being made here.
	popup = memnew(PopupMenu);
	popup->set_name("_popup");
	add_child(popup);
	popup->connect("item_pressed", this, "_selected");
}
