/*
 * Edits, scrolls and draws one line of text. The caret, the selection and window_pos are indices
 * into text and fit the masked string too, because _shown_text() keeps its length. Typing,
 * erasing, pasting and undo go through _set_text_internal(), which saves the undo text, moves the
 * caret, refits the window and then signals; set_text() does similar work without the signal.
 * Drawing and mouse hits both start at window_pos, and _pos_to_index() repeats the layout of the
 * draw code, so the two must change together.
 */
#include "scene/gui/line_edit.h"

#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"

// The masked string has exactly as many characters as text, so an index into one is valid in the
// other.
String LineEdit::_shown_text() const {
	if (!secret)
		return text;
	CharType c = secret_character.length() ? secret_character[0] : '*';
	String s;
	// The size includes the terminating zero: "abc" takes 4 places, three masks and a 0.
	s.resize(text.length() + 1);
	for (int i = 0; i < text.length(); i++)
		s.set(i, c);
	s.set(text.length(), 0);
	return s;
}

// Measures a character together with the one after it, as the draw code does. A missing font or an
// index outside the string gives 0.
float LineEdit::_char_width(const String &p_shown, int p_idx) const {
	Ref<Font> font = get_font("font");
	if (font.is_null() || p_idx < 0 || p_idx >= p_shown.length())
		return 0;
	return font->get_char_size(p_shown[p_idx], p_idx + 1 < p_shown.length() ? p_shown[p_idx + 1] : 0).width;
}

// The style depends on editable, so the margins and the minimum size may change when the field
// becomes read-only.
static Ref<StyleBox> _line_edit_style(const LineEdit *p_le) {
	return p_le->get_stylebox(p_le->is_editable() ? "normal" : "read_only");
}

// Scrolls just far enough to keep the caret visible, then back if space would stay empty after the
// text. With 12 characters 10 wide, an area of 50 and the caret at 8, first is 3 and tail is 7, so
// window_pos ends between 3 and 7.
void LineEdit::_fit_window() {
	String shown = _shown_text();
	float area = get_size().width - _line_edit_style(this)->get_minimum_size().width - 1; // 1 for the caret
	if (area <= 0) {
		window_pos = cursor_pos;
		return;
	}
	if (window_pos > cursor_pos)
		window_pos = cursor_pos;
	// the first index from which the caret is still visible
	float w = 0;
	int first = cursor_pos;
	while (first > 0 && w + _char_width(shown, first - 1) <= area) {
		w += _char_width(shown, first - 1);
		first--;
	}
	if (window_pos < first)
		window_pos = first;
	// show as much of the end as fits
	w = 0;
	// The caret is at or before the end, so tail is not below first, and lowering window_pos to
	// tail keeps the caret visible.
	int tail = shown.length();
	while (tail > 0 && w + _char_width(shown, tail - 1) <= area) {
		w += _char_width(shown, tail - 1);
		tail--;
	}
	if (window_pos > tail)
		window_pos = tail;
	if (window_pos < 0)
		window_pos = 0;
}

// Walks the shown characters from window_pos. An x left of the text gives window_pos; the walk
// goes on past the right edge, so a drag there reaches hidden characters and _fit_window() scrolls
// to them.
int LineEdit::_pos_to_index(float p_x) const {
	String shown = _shown_text();
	Ref<StyleBox> style = _line_edit_style(this);
	float x = style->get_offset().x;
	float area = get_size().width - style->get_minimum_size().width;
	// Alignment shifts the text only while it is unscrolled and narrower than the area. ALIGN_FILL
	// is placed like ALIGN_CENTER.
	if (align != ALIGN_LEFT && window_pos == 0) {
		float tw = 0;
		for (int i = 0; i < shown.length() && tw <= area; i++)
			tw += _char_width(shown, i);
		if (tw < area)
			x += align == ALIGN_RIGHT ? area - tw : Math::floor((area - tw) / 2);
	}
	int idx = window_pos;
	while (idx < shown.length()) {
		float cw = _char_width(shown, idx);
		// The caret goes to the nearer side of a character: with characters 10 wide starting at 4,
		// a click at 18 is past the first middle (9) but before the second (19), giving index 1.
		if (p_x < x + cw / 2)
			break;
		x += cw;
		idx++;
	}
	return idx;
}

// The signal goes out last, so a listener that calls back finds text, caret and window in
// agreement.
void LineEdit::_text_changed() {
	ObjectID id = get_instance_ID();
	if (expand_to_text_length)
		minimum_size_changed();
	update();
	emit_signal("text_changed", text);
	(void)id;
}

// The old text is saved before text is overwritten. p_text must not refer to undo_text, which is
// replaced before p_text is read.
void LineEdit::_set_text_internal(const String &p_text, int p_cursor) {
	undo_text = text;
	text = p_text;
	cursor_pos = CLAMP(p_cursor, 0, text.length());
	selection.enabled = false;
	_fit_window();
	_text_changed();
}

// The result tells Backspace and Delete whether a single character is still to be erased. "hello"
// with 1 to 4 selected becomes "ho", caret at 1.
bool LineEdit::_delete_selection() {
	if (!selection.enabled)
		return false;
	int b = selection.begin, e = selection.end;
	_set_text_internal(text.substr(0, b) + text.substr(e, text.length() - e), b);
	return true;
}

// A new selection is anchored at the old caret. From 3, Shift+Left selects 2 to 3; Shift+Right
// then brings both ends to 3, which turns the selection off.
void LineEdit::_move_cursor(int p_pos, bool p_select) {
	p_pos = CLAMP(p_pos, 0, text.length());
	if (p_select) {
		if (!selection.enabled)
			selection.anchor = cursor_pos;
		selection.begin = MIN(selection.anchor, p_pos);
		selection.end = MAX(selection.anchor, p_pos);
		selection.enabled = selection.begin != selection.end;
	} else {
		selection.enabled = false;
	}
	cursor_pos = p_pos;
	_fit_window();
	update();
}

static bool _is_word_char(CharType c) {
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c > 127;
}

void LineEdit::_input_event(InputEvent p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON) {
		if (p_event.mouse_button.button_index != BUTTON_LEFT)
			return;
		if (p_event.mouse_button.pressed) {
			if (p_event.mouse_button.doubleclick) {
				select_all();
			} else {
				int idx = _pos_to_index(p_event.mouse_button.x);
				bool shift = p_event.mouse_button.mod.shift;
				if (shift) {
					_move_cursor(idx, true);
				} else {
					selection.enabled = false;
					selection.anchor = idx;
					cursor_pos = idx;
					_fit_window();
					update();
				}
				selection.dragging = true;
			}
		} else {
			selection.dragging = false;
		}
		accept_event();
		return;
	}
	if (p_event.type == InputEvent::MOUSE_MOTION) {
		// The pointer may be on either side of the anchor, so the ends are sorted on each move.
		if (selection.dragging) {
			int idx = _pos_to_index(p_event.mouse_motion.x);
			selection.begin = MIN(selection.anchor, idx);
			selection.end = MAX(selection.anchor, idx);
			selection.enabled = selection.begin != selection.end;
			cursor_pos = idx;
			_fit_window();
			update();
			accept_event();
		}
		return;
	}
	if (p_event.type != InputEvent::KEY || !p_event.key.pressed)
		return;

	const InputEventKey &k = p_event.key;
	bool ctrl = k.mod.control || k.mod.meta;
	// An edit or "text_entered" may run a listener that frees this field, so the id is looked up
	// before the object is touched again at the end.
	ObjectID id = get_instance_ID();
	bool handled = true;

	if (ctrl && !k.mod.alt) {
		switch (k.scancode) {
			case KEY_A: select_all(); break;
			case KEY_C: copy_text(); break;
			case KEY_X: cut_text(); break;
			case KEY_V: paste_text(); break;
			case KEY_Z: undo(); break;
			// Skips separators, then the word before them: in "foo bar" the caret goes from 7 to
			// 4, then to 0.
			case KEY_LEFT: {
				int p = cursor_pos;
				while (p > 0 && !_is_word_char(text[p - 1]))
					p--;
				while (p > 0 && _is_word_char(text[p - 1]))
					p--;
				_move_cursor(p, k.mod.shift);
			} break;
			case KEY_RIGHT: {
				int p = cursor_pos;
				while (p < text.length() && !_is_word_char(text[p]))
					p++;
				while (p < text.length() && _is_word_char(text[p]))
					p++;
				_move_cursor(p, k.mod.shift);
			} break;
			default: handled = false; break;
		}
	} else {
		switch (k.scancode) {
			case KEY_BACKSPACE:
				// A selection is erased as a whole; the character before the caret goes only when
				// nothing was selected.
				if (editable && !_delete_selection() && cursor_pos > 0)
					_set_text_internal(text.substr(0, cursor_pos - 1) + text.substr(cursor_pos, text.length() - cursor_pos), cursor_pos - 1);
				break;
			case KEY_DELETE:
				if (editable && !_delete_selection() && cursor_pos < text.length())
					_set_text_internal(text.substr(0, cursor_pos) + text.substr(cursor_pos + 1, text.length() - cursor_pos - 1), cursor_pos);
				break;
			case KEY_LEFT:
				if (selection.enabled && !k.mod.shift)
					_move_cursor(selection.begin, false);
				else
					_move_cursor(cursor_pos - 1, k.mod.shift);
				break;
			case KEY_RIGHT:
				if (selection.enabled && !k.mod.shift)
					_move_cursor(selection.end, false);
				else
					_move_cursor(cursor_pos + 1, k.mod.shift);
				break;
			case KEY_HOME: _move_cursor(0, k.mod.shift); break;
			case KEY_END: _move_cursor(text.length(), k.mod.shift); break;
			case KEY_RETURN:
			case KEY_ENTER:
			case KEY_KP_ENTER:
				emit_signal("text_entered", text);
				break;
			default:
				// Control codes, DEL (127) and code points beyond 0xFFFF are not typed. In a
				// read-only field a printable key is accepted without effect.
				if (k.unicode >= 32 && k.unicode != 127 && k.unicode < 0x10000 && !k.mod.alt) {
					if (editable) {
						String c;
						c += (CharType)k.unicode;
						append_at_cursor(c);
					}
				} else {
					handled = false;
				}
				break;
		}
	}
	if (handled && ObjectDB::get_instance(id))
		accept_event();
}

// The extra 1 is the caret width that _fit_window() takes off. An 'M' of 9 with minimum_spaces 12
// gives 108; when expanding, a text of 130.4 raises that to 131.4, rounded up to 132.
Size2 LineEdit::get_minimum_size() const {
	Ref<StyleBox> style = _line_edit_style(this);
	Ref<Font> font = get_font("font");
	Size2 ms = style->get_minimum_size();
	if (font.is_null())
		return ms;
	float w = font->get_char_size('M').width * get_constant("minimum_spaces");
	if (expand_to_text_length)
		w = MAX(w, font->get_string_size(_shown_text()).width + 1);
	return ms + Size2(Math::ceil(w), font->get_height());
}

Control::CursorShape LineEdit::get_cursor_shape(const Point2 &p_pos) const {
	return CURSOR_IBEAM;
}

void LineEdit::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_RESIZED:
			_fit_window();
			update();
			return;
		case NOTIFICATION_THEME_CHANGED:
			minimum_size_changed();
			update();
			return;
		case NOTIFICATION_FOCUS_ENTER:
		case NOTIFICATION_FOCUS_EXIT:
			selection.dragging = false;
			update();
			return;
		case NOTIFICATION_DRAW:
			break;
		default:
			return;
	}
	RID ci = get_canvas_item();
	Size2 size = get_size();
	Ref<StyleBox> style = _line_edit_style(this);
	style->draw(ci, Rect2(Point2(), size));
	if (has_focus())
		get_stylebox("focus")->draw(ci, Rect2(Point2(), size));
	Ref<Font> font = get_font("font");
	if (font.is_null())
		return;

	Point2 ofs = style->get_offset();
	Size2 area = size - style->get_minimum_size();
	// Centres the line: an area 20 high and a font 14 high put top 3 below the style's offset.
	float baseline = ofs.y + Math::floor((area.height - font->get_height()) / 2) + font->get_ascent();
	float top = baseline - font->get_ascent();
	bool show_placeholder = text.length() == 0 && placeholder.length() > 0;
	String shown = show_placeholder ? placeholder : _shown_text();
	Color color = get_color(editable ? "font_color" : "font_color_uneditable");
	if (show_placeholder)
		color.a *= placeholder_alpha;
	Color sel_font = get_color("font_color_selected");
	Color sel_color = get_color("selection_color");
	Color caret_color = get_color("cursor_color");

	float x = ofs.x;
	int first = show_placeholder ? 0 : window_pos;
	if (align != ALIGN_LEFT && first == 0) {
		float tw = 0;
		for (int i = 0; i < shown.length() && tw <= area.width; i++)
			tw += font->get_char_size(shown[i], i + 1 < shown.length() ? shown[i + 1] : 0).width;
		if (tw < area.width)
			x += align == ALIGN_RIGHT ? area.width - tw : Math::floor((area.width - tw) / 2);
	}
	float right = ofs.x + area.width;
	float caret_x = -1;
	// Runs one step past the last character, as the caret may stand there. The caret test precedes
	// the width test, so a caret before the first character that does not fit is still found.
	for (int i = first; i <= shown.length(); i++) {
		if (!show_placeholder && i == cursor_pos)
			caret_x = x;
		if (i == shown.length())
			break;
		CharType next = i + 1 < shown.length() ? shown[i + 1] : 0;
		float cw = font->get_char_size(shown[i], next).width;
		if (x + cw > right)
			break;
		bool selected = !show_placeholder && selection.enabled && i >= selection.begin && i < selection.end;
		if (selected)
			VisualServer::get_singleton()->canvas_item_add_rect(ci, Rect2(x, top, cw, font->get_height()), sel_color);
		font->draw_char(ci, Point2(x, baseline), shown[i], next, selected ? sel_font : color);
		x += cw;
	}
	if (show_placeholder && has_focus())
		caret_x = ofs.x;
	if (has_focus() && editable && caret_x >= 0)
		VisualServer::get_singleton()->canvas_item_add_rect(ci, Rect2(caret_x, top, 1, font->get_height()), caret_color);
}

// Emits no "text_changed". p_text can be the member text itself, as in set_max_length(), so it is
// copied before text is assigned.
void LineEdit::set_text(const String &p_text) {
	String t = p_text;
	if (max_length > 0 && t.length() > max_length)
		t = t.substr(0, max_length);
	undo_text = text;
	text = t;
	cursor_pos = MIN(cursor_pos, text.length());
	selection.enabled = false;
	window_pos = 0;
	_fit_window();
	if (expand_to_text_length)
		minimum_size_changed();
	update();
}

void LineEdit::clear() {
	if (text.length() == 0)
		return;
	_set_text_internal(String(), 0);
}

// Replaces the selection, or inserts at the caret, as one undo step. With max_length 5 and 1 to 4
// of "hello" selected, inserting "abcd" leaves base "ho" and room 3, so the text becomes "habco",
// caret at 4. The callers for keys and paste test editable first.
void LineEdit::append_at_cursor(const String &p_text) {
	if (!selection.enabled && p_text.length() == 0)
		return;
	String base = text;
	int at = cursor_pos;
	if (selection.enabled) {
		base = text.substr(0, selection.begin) + text.substr(selection.end, text.length() - selection.end);
		at = selection.begin;
	}
	String ins = p_text;
	if (max_length > 0) {
		int room = MAX(0, max_length - base.length());
		if (ins.length() > room)
			ins = ins.substr(0, room);
	}
	if (ins.length() == 0 && base == text)
		return;
	_set_text_internal(base.substr(0, at) + ins + base.substr(at, base.length() - at), at + ins.length());
}

void LineEdit::set_cursor_pos(int p_pos) {
	cursor_pos = CLAMP(p_pos, 0, text.length());
	_fit_window();
	update();
}

// A negative or too large p_to means the end of the text, and reversed ends are swapped: select(4,
// 1) gives 1 to 4. The caret stays where it is.
void LineEdit::select(int p_from, int p_to) {
	int len = text.length();
	if (p_to < 0 || p_to > len)
		p_to = len;
	p_from = CLAMP(p_from, 0, len);
	if (p_from > p_to)
		SWAP(p_from, p_to);
	selection.begin = p_from;
	selection.end = p_to;
	selection.anchor = p_from;
	selection.enabled = p_from != p_to;
	update();
}

void LineEdit::select_all() {
	select(0, -1);
	cursor_pos = text.length();
	_fit_window();
}

// begin and end keep their old values and count only while enabled is true.
void LineEdit::deselect() {
	selection.enabled = false;
	update();
}

String LineEdit::get_selected_text() const {
	if (!selection.enabled)
		return String();
	return text.substr(selection.begin, selection.end - selection.begin);
}

// Does nothing in secret mode, since the clipboard would get the real text.
void LineEdit::copy_text() {
	if (secret || !selection.enabled)
		return;
	OS::get_singleton()->set_clipboard(get_selected_text());
}

void LineEdit::cut_text() {
	if (secret || !selection.enabled || !editable)
		return;
	// Must come before the deletion, which clears the selection being read.
	OS::get_singleton()->set_clipboard(get_selected_text());
	_delete_selection();
}

void LineEdit::paste_text() {
	if (!editable)
		return;
	String clip = OS::get_singleton()->get_clipboard();
	// one line: line breaks and tabs become spaces
	for (int i = 0; i < clip.length(); i++)
		if (clip[i] == '\n' || clip[i] == '\r' || clip[i] == '\t')
			clip.set(i, ' ');
	append_at_cursor(clip);
}

// One level deep: the present text becomes the new undo text, so a second undo brings it back.
void LineEdit::undo() {
	if (!editable || undo_text == text)
		return;
	// The copy is needed because _set_text_internal() overwrites undo_text before it reads its
	// argument.
	String prev = undo_text;
	_set_text_internal(prev, prev.length());
}

void LineEdit::set_placeholder(const String &p_text) {
	placeholder = p_text;
	update();
}

void LineEdit::set_placeholder_alpha(float p_alpha) {
	placeholder_alpha = CLAMP(p_alpha, 0.0f, 1.0f);
	update();
}

void LineEdit::set_align(Align p_align) {
	ERR_FAIL_INDEX(p_align, 4);
	align = p_align;
	update();
}

// 0 or less means no limit. A text already too long is cut by set_text(), without a signal.
void LineEdit::set_max_length(int p_length) {
	max_length = MAX(0, p_length);
	if (max_length > 0 && text.length() > max_length)
		set_text(text);
}

// Stops typing, erasing, cutting, pasting and undo, while set_text(), clear() and
// append_at_cursor() still work from code.
void LineEdit::set_editable(bool p_editable) {
	editable = p_editable;
	minimum_size_changed();
	update();
}

void LineEdit::set_secret(bool p_secret) {
	secret = p_secret;
	// The mask may be wider or narrower than the real characters.
	_fit_window();
	update();
}

void LineEdit::set_secret_character(const String &p_char) {
	secret_character = p_char.length() ? p_char.substr(0, 1) : String("*");
	update();
}

void LineEdit::set_expand_to_text_length(bool p_expand) {
	expand_to_text_length = p_expand;
	minimum_size_changed();
}

void LineEdit::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event", "event"), &LineEdit::_input_event);
	ObjectTypeDB::bind_method(_MD("set_text", "text"), &LineEdit::set_text);
	ObjectTypeDB::bind_method(_MD("get_text"), &LineEdit::get_text);
	ObjectTypeDB::bind_method(_MD("clear"), &LineEdit::clear);
	ObjectTypeDB::bind_method(_MD("append_at_cursor", "text"), &LineEdit::append_at_cursor);
	ObjectTypeDB::bind_method(_MD("set_cursor_pos", "pos"), &LineEdit::set_cursor_pos);
	ObjectTypeDB::bind_method(_MD("get_cursor_pos"), &LineEdit::get_cursor_pos);
	ObjectTypeDB::bind_method(_MD("select", "from", "to"), &LineEdit::select, DEFVAL(0), DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("select_all"), &LineEdit::select_all);
	ObjectTypeDB::bind_method(_MD("deselect"), &LineEdit::deselect);
	ObjectTypeDB::bind_method(_MD("get_selected_text"), &LineEdit::get_selected_text);
	ObjectTypeDB::bind_method(_MD("cut_text"), &LineEdit::cut_text);
	ObjectTypeDB::bind_method(_MD("copy_text"), &LineEdit::copy_text);
	ObjectTypeDB::bind_method(_MD("paste_text"), &LineEdit::paste_text);
	ObjectTypeDB::bind_method(_MD("undo"), &LineEdit::undo);
	ObjectTypeDB::bind_method(_MD("set_placeholder", "text"), &LineEdit::set_placeholder);
	ObjectTypeDB::bind_method(_MD("get_placeholder"), &LineEdit::get_placeholder);
	ObjectTypeDB::bind_method(_MD("set_placeholder_alpha", "alpha"), &LineEdit::set_placeholder_alpha);
	ObjectTypeDB::bind_method(_MD("get_placeholder_alpha"), &LineEdit::get_placeholder_alpha);
	ObjectTypeDB::bind_method(_MD("set_align", "align"), &LineEdit::set_align);
	ObjectTypeDB::bind_method(_MD("get_align"), &LineEdit::get_align);
	ObjectTypeDB::bind_method(_MD("set_max_length", "chars"), &LineEdit::set_max_length);
	ObjectTypeDB::bind_method(_MD("get_max_length"), &LineEdit::get_max_length);
	ObjectTypeDB::bind_method(_MD("set_editable", "enabled"), &LineEdit::set_editable);
	ObjectTypeDB::bind_method(_MD("is_editable"), &LineEdit::is_editable);
	ObjectTypeDB::bind_method(_MD("set_secret", "enabled"), &LineEdit::set_secret);
	ObjectTypeDB::bind_method(_MD("is_secret"), &LineEdit::is_secret);
	ObjectTypeDB::bind_method(_MD("set_secret_character", "character"), &LineEdit::set_secret_character);
	ObjectTypeDB::bind_method(_MD("get_secret_character"), &LineEdit::get_secret_character);
	ObjectTypeDB::bind_method(_MD("set_expand_to_text_length", "enabled"), &LineEdit::set_expand_to_text_length);
	ObjectTypeDB::bind_method(_MD("get_expand_to_text_length"), &LineEdit::get_expand_to_text_length);

	ADD_SIGNAL(MethodInfo("text_changed", PropertyInfo(Variant::STRING, "text")));
	ADD_SIGNAL(MethodInfo("text_entered", PropertyInfo(Variant::STRING, "text")));

	BIND_CONSTANT(ALIGN_LEFT);
	BIND_CONSTANT(ALIGN_CENTER);
	BIND_CONSTANT(ALIGN_RIGHT);
	BIND_CONSTANT(ALIGN_FILL);

	ADD_PROPERTYNZ(PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
	ADD_PROPERTYNZ(PropertyInfo(Variant::STRING, "placeholder/text"), "set_placeholder", "get_placeholder");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "placeholder/alpha", PROPERTY_HINT_RANGE, "0,1,0.001"), "set_placeholder_alpha", "get_placeholder_alpha");
	// The hint names stand for values by position, so they must keep the order of Align.
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right,Fill"), "set_align", "get_align");
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "max_length", PROPERTY_HINT_RANGE, "0,100000,1"), "set_max_length", "get_max_length");
	ADD_PROPERTYNO(PropertyInfo(Variant::BOOL, "editable"), "set_editable", "is_editable");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "secret"), "set_secret", "is_secret");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "secret_character"), "set_secret_character", "get_secret_character");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "expand_to_len"), "set_expand_to_text_length", "get_expand_to_text_length");
}

LineEdit::LineEdit() {
	set_focus_mode(FOCUS_ALL);
	set_default_cursor_shape(CURSOR_IBEAM);
	set_v_size_flags(0);
}
