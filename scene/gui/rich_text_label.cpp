/*
 * Shows styled text built either by calls such as add_text() and push_bold() or from BBCode. Both
 * fill runs, strings that carry the style, color and meta open at that moment; _layout() cuts the
 * runs into words placed on lines, and drawing and mouse hits work on those pieces. The layout is
 * made on demand and refers to runs by index, so code that reads pieces must call _layout() first
 * or check layout_dirty. stack holds the open styles, while colors and metas hold one entry for
 * each open color or meta, so they must grow and shrink together with it.
 */
#include "scene/gui/rich_text_label.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

// Styles nest this deep at most; a tag past it stays literal text.
static const int MAX_DEPTH = 128;

void RichTextLabel::_invalidate() {
	layout_dirty = true;
	update();
}

// Text takes the style open now and the innermost color and meta. A later push or pop does not
// restyle it, apart from the meta that pop() fills in for a plain [url].
void RichTextLabel::_add_run(const String &p_text) {
	if (p_text.empty())
		return;
	Run r;
	r.text = p_text;
	r.style = cur_style;
	if (colors.size()) {
		r.has_color = true;
		r.color = colors[colors.size() - 1];
	}
	if (metas.size()) {
		r.has_meta = true;
		r.meta = metas[metas.size() - 1];
	}
	runs.push_back(r);
	_invalidate();
}

void RichTextLabel::add_text(const String &p_text) {
	_add_run(p_text);
}

void RichTextLabel::newline() {
	_add_run("\n");
}

// Kinds 0 to 2 are bold, italics and underline and double as bit numbers in cur_style, so they
// must match the STYLE_ flags; 3 is a color and 4 a meta. first_run marks where the runs added
// under this entry begin.
void RichTextLabel::_push(int p_kind, bool p_meta_from_text) {
	ERR_FAIL_COND(stack.size() >= MAX_DEPTH);
	Open o;
	o.kind = p_kind;
	o.first_run = runs.size();
	o.meta_from_text = p_meta_from_text;
	stack.push_back(o);
	if (p_kind <= 2)
		cur_style |= 1 << p_kind;
}

void RichTextLabel::push_bold() {
	_push(0);
}

void RichTextLabel::push_italics() {
	_push(1);
}

void RichTextLabel::push_underline() {
	_push(2);
}

void RichTextLabel::push_color(const Color &p_color) {
	// Checked before colors grows: _push() would refuse the entry, and the color would stay behind
	// with nothing on the stack to remove it.
	if (stack.size() >= MAX_DEPTH)
		return _push(3); // reports the error
	colors.push_back(p_color);
	_push(3);
}

void RichTextLabel::push_meta(const Variant &p_meta) {
	if (stack.size() >= MAX_DEPTH)
		return _push(4);
	metas.push_back(p_meta);
	_push(4);
}

void RichTextLabel::pop() {
	ERR_FAIL_COND(stack.empty());
	Open o = stack[stack.size() - 1];
	stack.resize(stack.size() - 1);
	if (o.kind == 3 && colors.size())
		colors.resize(colors.size() - 1);
	if (o.kind == 4 && metas.size()) {
		metas.resize(metas.size() - 1);
		// A [url] without a value takes its own text as the meta, which is known only now.
		// [url]page [b]2[/b][/url] makes the runs "page " and "2", and both get the meta "page 2".
		if (o.meta_from_text) {
			String text;
			for (int i = o.first_run; i < runs.size(); i++)
				text += runs[i].text;
			for (int i = o.first_run; i < runs.size(); i++)
				runs[i].meta = text;
		}
	}
	// Rebuilt from what is still open instead of clearing one bit, as the same style can be open
	// twice: in [b][b]x[/b]y the y stays bold.
	cur_style = 0;
	for (int i = 0; i < stack.size(); i++)
		if (stack[i].kind <= 2)
			cur_style |= 1 << stack[i].kind;
}

void RichTextLabel::clear() {
	runs.clear();
	stack.clear();
	colors.clear();
	metas.clear();
	cur_style = 0;
	_invalidate();
}

static bool _parse_color(const String &p_text, Color &r_color) {
	static const struct {
		const char *name;
		Color color;
	} named[] = {
		{ "white", Color(1, 1, 1) },
		{ "black", Color(0, 0, 0) },
		{ "red", Color(1, 0, 0) },
		{ "green", Color(0, 1, 0) },
		{ "blue", Color(0, 0, 1) },
		{ "yellow", Color(1, 1, 0) },
		{ "aqua", Color(0, 1, 1) },
		{ "cyan", Color(0, 1, 1) },
		{ "fuchsia", Color(1, 0, 1) },
		{ "magenta", Color(1, 0, 1) },
		{ "gray", Color(0.5, 0.5, 0.5) },
		{ "grey", Color(0.5, 0.5, 0.5) },
		{ "orange", Color(1, 0.65, 0) },
		{ "purple", Color(0.5, 0, 0.5) },
		{ "maroon", Color(0.5, 0, 0) },
		{ "navy", Color(0, 0, 0.5) },
		{ "teal", Color(0, 0.5, 0.5) },
		{ "olive", Color(0.5, 0.5, 0) },
		{ "silver", Color(0.75, 0.75, 0.75) },
		{ "lime", Color(0, 1, 0) },
	};
	String t = p_text.strip_edges().to_lower();
	for (const auto &n : named) {
		if (t == n.name) {
			r_color = n.color;
			return true;
		}
	}
	if (!t.begins_with("#"))
		return false;
	String hex = t.substr(1, t.length() - 1);
	int len = hex.length();
	if (len != 3 && len != 6 && len != 8)
		return false;
	for (int i = 0; i < len; i++) {
		CharType c = hex[i];
		if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
			return false;
	}
	// Doubles each digit, so #f80 becomes ff8800. Starting from an empty String makes the + signs
	// join characters instead of adding their codes.
	if (len == 3)
		hex = String() + hex[0] + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
	if (!Color::html_is_valid(hex))
		return false;
	r_color = Color::html(hex);
	return true;
}

// Adds to the text already there. Plain text gathers in a local string and becomes a run just
// before a style opens or closes, so it gets the style it was written under. Tags that can't be
// used stay visible as typed and make the result ERR_PARSE_ERROR, but the rest is still processed,
// so an error does not mean an empty label.
Error RichTextLabel::append_bbcode(const String &p_bbcode) {
	static const char *kinds[] = { "b", "i", "u", "color", "url" };
	bool malformed = false;
	String text;
	int len = p_bbcode.length();
	int pos = 0;
	while (pos < len) {
		int open = p_bbcode.find("[", pos);
		if (open < 0) {
			text += p_bbcode.substr(pos, len - pos);
			break;
		}
		text += p_bbcode.substr(pos, open - pos);
		int close = p_bbcode.find("]", open + 1);
		if (close < 0) {
			malformed = true;
			text += p_bbcode.substr(open, len - open);
			break;
		}
		String tag = p_bbcode.substr(open + 1, close - open - 1);
		pos = close + 1;
		String literal = "[" + tag + "]";
		if (tag == "lb") {
			text += "[";
			continue;
		}
		if (tag == "rb") {
			text += "]";
			continue;
		}
		if (tag.begins_with("/")) {
			String name = tag.substr(1, tag.length() - 1);
			int kind = -1;
			for (int k = 0; k < 5; k++)
				if (name == kinds[k])
					kind = k;
			int at = -1;
			for (int i = stack.size() - 1; i >= 0 && kind >= 0; i--) {
				if (stack[i].kind == kind) {
					at = i;
					break;
				}
			}
			// Reached for an unknown name and for a known one that is not open, such as the [/i]
			// in [b][i]x[/b]y[/i], where [/b] has already closed the italics.
			if (at < 0) {
				malformed = true;
				text += literal;
				continue;
			}
			_add_run(text);
			text = String();
			// Closing an outer tag closes the ones inside it too.
			while (stack.size() > at)
				pop();
			continue;
		}
		int kind = -1;
		Color color;
		Variant meta;
		bool meta_from_text = false;
		if (tag == "b" || tag == "i" || tag == "u") {
			kind = tag == "b" ? 0 : (tag == "i" ? 1 : 2);
		} else if (tag.begins_with("color=")) {
			if (_parse_color(tag.substr(6, tag.length() - 6), color))
				kind = 3;
		} else if (tag == "url") {
			kind = 4;
			meta_from_text = true;
		} else if (tag.begins_with("url=")) {
			kind = 4;
			meta = tag.substr(4, tag.length() - 4);
		}
		if (kind < 0 || stack.size() >= MAX_DEPTH) {
			malformed = true;
			text += literal;
			continue;
		}
		_add_run(text);
		text = String();
		if (kind == 3) {
			colors.push_back(color);
			_push(3);
		} else if (kind == 4) {
			metas.push_back(meta);
			_push(4, meta_from_text);
		} else {
			_push(kind);
		}
	}
	_add_run(text);
	// Tags left open end with the text.
	while (stack.size())
		pop();
	_invalidate();
	return malformed ? ERR_PARSE_ERROR : OK;
}

Error RichTextLabel::parse_bbcode(const String &p_bbcode) {
	clear();
	return append_bbcode(p_bbcode);
}

void RichTextLabel::set_use_bbcode(bool p_enable) {
	if (use_bbcode == p_enable)
		return;
	use_bbcode = p_enable;
	// Builds the runs again from the stored source, which also drops anything added by add_text()
	// since. [b]x[/b] changes between eight literal characters and a bold x.
	set_bbcode(bbcode);
}

void RichTextLabel::set_bbcode(const String &p_bbcode) {
	bbcode = p_bbcode;
	if (use_bbcode) {
		parse_bbcode(p_bbcode);
	} else {
		clear();
		add_text(p_bbcode);
	}
}

String RichTextLabel::get_text() const {
	String t;
	for (int i = 0; i < runs.size(); i++)
		t += runs[i].text;
	return t;
}

Ref<Font> RichTextLabel::_font_for(int p_style) const {
	bool bold = p_style & STYLE_BOLD, italics = p_style & STYLE_ITALICS;
	if (bold && italics && has_font("bold_italics_font"))
		return get_font("bold_italics_font");
	if (bold && has_font("bold_font"))
		return get_font("bold_font");
	if (italics && has_font("italics_font"))
		return get_font("italics_font");
	return get_font("normal_font");
}

void RichTextLabel::_layout() {
	Ref<StyleBox> style = get_stylebox("normal");
	float width = MAX(1.0f, get_size().width - style->get_minimum_size().width);
	// Nothing is redone while the layout is current and the width is the same, so each reader of
	// pieces or lines can simply call this first.
	if (!layout_dirty && width == layout_width)
		return;
	layout_dirty = false;
	layout_width = width;
	pieces.clear();
	lines.clear();
	total_chars = 0;
	int lsep = get_constant("line_separation");

	Line line;
	line.y = 0;
	line.height = 0;
	line.ascent = 0;
	float x = 0;
	auto end_line = [&]() {
		if (line.height == 0) {
			Ref<Font> f = get_font("normal_font");
			line.height = f.is_valid() ? f->get_height() : 1;
			line.ascent = f.is_valid() ? f->get_ascent() : 1;
		}
		lines.push_back(line);
		line.y += line.height + lsep;
		line.height = 0;
		line.ascent = 0;
		x = 0;
	};
	auto place = [&](int p_run, const String &p_text, float p_w, const Ref<Font> &p_font) {
		Piece p;
		p.run = p_run;
		// The open line is not in lines yet, so lines.size() is the index it will get from
		// end_line().
		p.line = lines.size();
		p.x = x;
		p.width = p_w;
		p.text = p_text;
		p.first_char = total_chars;
		pieces.push_back(p);
		// Newlines never get here, so characters are numbered without them, as
		// get_total_character_count() counts them; visible_characters is compared with these
		// numbers.
		total_chars += p_text.length();
		x += p_w;
		if (p_font.is_valid()) {
			line.height = MAX(line.height, p_font->get_height());
			line.ascent = MAX(line.ascent, p_font->get_ascent());
		}
	};

	for (int r = 0; r < runs.size(); r++) {
		const Run &run = runs[r];
		Ref<Font> font = _font_for(run.style);
		const String &t = run.text;
		int n = t.length();
		int i = 0;
		while (i < n) {
			if (t[i] == '\n') {
				end_line();
				i++;
				continue;
			}
			// A word and the spaces after it.
			int j = i;
			while (j < n && t[j] != ' ' && t[j] != '\n')
				j++;
			int word_end = j;
			while (j < n && t[j] == ' ')
				j++;
			String word = t.substr(i, word_end - i);
			String token = t.substr(i, j - i);
			float ww = font.is_valid() ? font->get_string_size(word).width : 0;
			float tw = font.is_valid() ? font->get_string_size(token).width : 0;
			// Only the word has to fit; the spaces after it may run past the edge. With width 100,
			// x 60, a word of 40 and a space of 5, the word stays, x becomes 105 and the next word
			// wraps.
			if (x > 0 && x + ww > width)
				end_line();
			if (ww > width) {
				// Longer than a line: broken between characters.
				int k = i;
				while (k < j) {
					int start = k;
					float w = 0;
					while (k < j) {
						float cw = font.is_valid() ? font->get_char_size(t[k], k + 1 < j ? t[k + 1] : 0).width : 0;
						// k > start lets at least one character onto each line; without it a width
						// smaller than one character would loop forever. With width 50 and
						// characters of 10, a word of 12 characters splits into 5, 5 and 2.
						if (k > start && x + w + cw > width)
							break;
						w += cw;
						k++;
					}
					place(r, t.substr(start, k - start), w, font);
					if (k < j)
						end_line();
				}
			} else {
				place(r, token, tw, font);
			}
			i = j;
		}
	}
	// Ends the last line if it holds something, and gives empty text one line. After a final
	// newline nothing is left to end, so "a\n" counts as one line and "a\n\n" as two.
	if (line.height > 0 || lines.empty() || x > 0)
		end_line();
}

int RichTextLabel::get_line_count() {
	_layout();
	return lines.size();
}

int RichTextLabel::get_content_height() {
	_layout();
	if (lines.empty())
		return 0;
	const Line &l = lines[lines.size() - 1];
	return (int)Math::ceil(l.y + l.height);
}

int RichTextLabel::get_total_character_count() const {
	int n = 0;
	for (int i = 0; i < runs.size(); i++)
		for (int j = 0; j < runs[i].text.length(); j++)
			if (runs[i].text[j] != '\n')
				n++;
	return n;
}

// Reads pieces and runs as they are, so the layout must be current. The gap between lines hits
// nothing, and a piece that begins at or after visible_characters counts as absent, so a hidden
// link does not react.
int RichTextLabel::_piece_at(const Point2 &p_pos) const {
	Ref<StyleBox> style = get_stylebox("normal");
	Point2 p = p_pos - style->get_offset();
	for (int i = 0; i < pieces.size(); i++) {
		const Piece &pc = pieces[i];
		const Line &l = lines[pc.line];
		if (p.y >= l.y && p.y < l.y + l.height && p.x >= pc.x && p.x < pc.x + pc.width) {
			if (visible_characters >= 0 && pc.first_char >= visible_characters)
				return -1;
			return i;
		}
	}
	return -1;
}

void RichTextLabel::_input_event(const InputEvent &p_event) {
	if (p_event.type != InputEvent::MOUSE_BUTTON || !p_event.mouse_button.pressed || p_event.mouse_button.button_index != BUTTON_LEFT)
		return;
	_layout();
	int at = _piece_at(Point2(p_event.mouse_button.x, p_event.mouse_button.y));
	if (at < 0 || !runs[pieces[at].run].has_meta)
		return;
	// Copied first, since a handler of the signal may clear() the label and empty runs.
	Variant meta = runs[pieces[at].run].meta;
	accept_event();
	emit_signal("meta_clicked", meta);
}

Control::CursorShape RichTextLabel::get_cursor_shape(const Point2 &p_pos) const {
	// A const method can't call _layout(), and old pieces could index runs that are gone, so the
	// default cursor is used until the layout is redone.
	if (!layout_dirty) {
		int at = _piece_at(p_pos);
		if (at >= 0 && runs[pieces[at].run].has_meta)
			return CURSOR_POINTING_HAND;
	}
	return get_default_cursor_shape();
}

void RichTextLabel::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_RESIZED:
		case NOTIFICATION_THEME_CHANGED:
			// Fonts and spacing can change while the width stays the same, which _layout() would
			// not notice by itself.
			_invalidate();
			return;
		case NOTIFICATION_DRAW:
			break;
		default:
			return;
	}
	_layout();
	RID ci = get_canvas_item();
	// What does not fit is cut at the edges.
	VisualServer::get_singleton()->canvas_item_set_clip(ci, true);
	Size2 size = get_size();
	Ref<StyleBox> style = get_stylebox("normal");
	style->draw(ci, Rect2(Point2(), size));
	Point2 ofs = style->get_offset();
	Color def = get_color("default_color");
	Color url = get_color("url_color");
	float bottom = size.height - style->get_margin(MARGIN_BOTTOM);
	for (int i = 0; i < pieces.size(); i++) {
		const Piece &pc = pieces[i];
		const Line &l = lines[pc.line];
		if (ofs.y + l.y > bottom)
			break;
		String text = pc.text;
		if (visible_characters >= 0) {
			if (pc.first_char >= visible_characters)
				break;
			// With visible_characters 5, a piece that starts at 3 and has six characters shows its
			// first two. The layout covers the full text, so words don't jump between lines while
			// it is revealed.
			if (pc.first_char + text.length() > visible_characters)
				text = text.substr(0, visible_characters - pc.first_char);
		}
		const Run &run = runs[pc.run];
		Ref<Font> font = _font_for(run.style);
		if (font.is_null())
			continue;
		Color c = run.has_color ? run.color : (run.has_meta ? url : def);
		// All pieces of a line share one baseline, set by its largest ascent, so mixed fonts line
		// up.
		Point2 base(ofs.x + pc.x, ofs.y + l.y + l.ascent);
		font->draw(ci, base, text, c);
		if ((run.style & STYLE_UNDERLINE) || (run.has_meta && meta_underlined)) {
			// The spaces after a word are not underlined. The line is 1 pixel thick up to a font
			// height of 31 and 2 from 32.
			float w = font->get_string_size(text.strip_edges(false, true)).width;
			float uh = MAX(1.0f, Math::floor(font->get_height() / 16));
			VisualServer::get_singleton()->canvas_item_add_rect(ci, Rect2(base.x, base.y + uh + 1, w, uh), c);
		}
	}
	if (has_focus())
		get_stylebox("focus")->draw(ci, Rect2(Point2(), size));
}

void RichTextLabel::set_visible_characters(int p_count) {
	visible_characters = p_count < 0 ? -1 : p_count;
	update();
}

void RichTextLabel::set_meta_underline(bool p_underline) {
	meta_underlined = p_underline;
	update();
}

void RichTextLabel::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event", "event"), &RichTextLabel::_input_event);
	ObjectTypeDB::bind_method(_MD("add_text", "text"), &RichTextLabel::add_text);
	ObjectTypeDB::bind_method(_MD("newline"), &RichTextLabel::newline);
	ObjectTypeDB::bind_method(_MD("push_bold"), &RichTextLabel::push_bold);
	ObjectTypeDB::bind_method(_MD("push_italics"), &RichTextLabel::push_italics);
	ObjectTypeDB::bind_method(_MD("push_underline"), &RichTextLabel::push_underline);
	ObjectTypeDB::bind_method(_MD("push_color", "color"), &RichTextLabel::push_color);
	ObjectTypeDB::bind_method(_MD("push_meta", "data"), &RichTextLabel::push_meta);
	ObjectTypeDB::bind_method(_MD("pop"), &RichTextLabel::pop);
	ObjectTypeDB::bind_method(_MD("clear"), &RichTextLabel::clear);
	ObjectTypeDB::bind_method(_MD("parse_bbcode", "bbcode"), &RichTextLabel::parse_bbcode);
	ObjectTypeDB::bind_method(_MD("append_bbcode", "bbcode"), &RichTextLabel::append_bbcode);
	ObjectTypeDB::bind_method(_MD("set_use_bbcode", "enable"), &RichTextLabel::set_use_bbcode);
	ObjectTypeDB::bind_method(_MD("is_using_bbcode"), &RichTextLabel::is_using_bbcode);
	ObjectTypeDB::bind_method(_MD("set_bbcode", "text"), &RichTextLabel::set_bbcode);
	ObjectTypeDB::bind_method(_MD("get_bbcode"), &RichTextLabel::get_bbcode);
	ObjectTypeDB::bind_method(_MD("get_text"), &RichTextLabel::get_text);
	ObjectTypeDB::bind_method(_MD("set_visible_characters", "amount"), &RichTextLabel::set_visible_characters);
	ObjectTypeDB::bind_method(_MD("get_visible_characters"), &RichTextLabel::get_visible_characters);
	ObjectTypeDB::bind_method(_MD("get_total_character_count"), &RichTextLabel::get_total_character_count);
	ObjectTypeDB::bind_method(_MD("set_meta_underline", "enable"), &RichTextLabel::set_meta_underline);
	ObjectTypeDB::bind_method(_MD("is_meta_underlined"), &RichTextLabel::is_meta_underlined);
	ObjectTypeDB::bind_method(_MD("get_line_count"), &RichTextLabel::get_line_count);
	ObjectTypeDB::bind_method(_MD("get_content_height"), &RichTextLabel::get_content_height);

	ADD_SIGNAL(MethodInfo("meta_clicked", PropertyInfo(Variant::NIL, "meta")));
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "bbcode_enabled"), "set_use_bbcode", "is_using_bbcode");
	// Comes after bbcode_enabled so that loading parses the text once; the other way round it
	// would be built as literal text first and then parsed.
	ADD_PROPERTYNZ(PropertyInfo(Variant::STRING, "bbcode_text", PROPERTY_HINT_MULTILINE_TEXT), "set_bbcode", "get_bbcode");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "visible_characters", PROPERTY_HINT_RANGE, "-1,128000,1"), "set_visible_characters", "get_visible_characters");
	ADD_PROPERTYNO(PropertyInfo(Variant::BOOL, "meta_underlined"), "set_meta_underline", "is_meta_underlined");
}

RichTextLabel::RichTextLabel() {
	set_stop_mouse(true);
}
