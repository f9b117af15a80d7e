/*
 * Shows a text that may be wrapped, clipped, uppercased or partly revealed. _update_lines() splits
 * the shown text into index ranges with measured widths and caches them in lines; the line count,
 * the minimum size and the draw code call it first, and it returns at once while the cache still
 * fits. Setters that affect the breaks mark the cache dirty, and those that affect the size call
 * minimum_size_changed(). Drawing picks the visible lines, places the block by valign, then draws
 * line by line, one character at a time.
 */
#include "scene/gui/label.h"

#include "core/object_type_db.h"

// The ranges in lines index this string, so measuring and drawing must both take it from here.
String Label::_shown_text() const {
	return uppercase ? text.to_upper() : text;
}

float Label::_wrap_width() const {
	Ref<StyleBox> style = get_stylebox("normal");
	// Stays at 1 or more even when the margins fill the whole control.
	return MAX(1.0f, get_size().width - style->get_minimum_size().width);
}

void Label::_update_lines() const {
	float width = autowrap ? _wrap_width() : 0;
	// Without autowrap the width has no effect on the breaks, so a resize keeps the cache.
	if (!lines_dirty && (!autowrap || width == lines_width))
		return;
	lines_dirty = false;
	lines_width = width;
	lines.clear();

	Ref<Font> font = get_font("font");
	String s = _shown_text();
	int len = s.length();
	const CharType *c = s.c_str();
	// The following character is passed along because kerning may change the width; it is 0 at the
	// end of the text.
	auto char_w = [&](int i) -> float {
		return font.is_valid() ? font->get_char_size(c[i], i + 1 < len ? c[i + 1] : 0).width : 0;
	};
	// Covers from up to but not including to; equal values make an empty line. Spaces are counted
	// for ALIGN_FILL.
	auto push = [&](int from, int to) {
		Line l;
		l.from = from;
		l.length = MAX(0, to - from);
		for (int i = from; i < to; i++) {
			l.width += char_w(i);
			if (c[i] == ' ')
				l.spaces++;
		}
		lines.push_back(l);
	};

	int line_start = 0;
	int last_space = -1;
	float w = 0;
	for (int i = 0; i < len; i++) {
		if (c[i] == '\n') {
			push(line_start, i);
			line_start = i + 1;
			last_space = -1;
			w = 0;
			continue;
		}
		float cw = char_w(i);
		// A space does not trigger a wrap and may hang over the edge. i > line_start keeps a
		// character wider than the line from pushing an empty line before itself.
		if (autowrap && c[i] != ' ' && w + cw > width && i > line_start) {
			// Breaks at the last space, which belongs to neither line. With 10 wide characters and
			// width 50, "abc def" overflows at "e" (50 + 10): "abc" is pushed, the next line
			// starts at "d", and w is measured again as 10.
			if (last_space >= line_start) {
				push(line_start, last_space);
				line_start = last_space + 1;
			} else {
				push(line_start, i); // a word wider than the line
				line_start = i;
			}
			last_space = -1;
			w = 0;
			for (int j = line_start; j < i; j++)
				w += char_w(j);
		}
		if (c[i] == ' ')
			last_space = i;
		w += cw;
	}
	// Runs for an empty text as well, so there is at least one line, and a trailing line break
	// adds an empty one.
	push(line_start, len);
}

int Label::get_line_height() const {
	Ref<Font> font = get_font("font");
	return font.is_valid() ? (int)font->get_height() : 1;
}

int Label::get_line_count() const {
	_update_lines();
	return lines.size();
}

int Label::get_visible_line_count() const {
	// A negative max_lines_visible means no limit; skipping more lines than there are gives 0.
	int count = MAX(0, get_line_count() - lines_skipped);
	if (max_lines_visible >= 0 && count > max_lines_visible)
		count = max_lines_visible;
	return count;
}

int Label::get_total_character_count() const {
	int n = 0;
	// Line breaks are left out, to match how drawing counts against visible_chars.
	for (int i = 0; i < text.length(); i++)
		if (text[i] != '\n')
			n++;
	return n;
}

Size2 Label::get_minimum_size() const {
	Size2 ms = get_stylebox("normal")->get_minimum_size();
	int line_h = get_line_height();
	int spacing = get_constant("line_spacing");
	if (autowrap) {
		// The width comes from the layout, so just 1 is asked for, and the height follows from the
		// wrapped lines. Three lines of 14 with spacing 2 need 3 * 14 + 2 * 2 = 46.
		int n = get_visible_line_count();
		return ms + Size2(1, n > 0 ? n * line_h + (n - 1) * spacing : line_h);
	}
	_update_lines();
	// Clipped text may be cut on both axes, so one line's height is enough.
	if (clip)
		return ms + Size2(1, line_h);
	int n = get_visible_line_count();
	float max_w = 0;
	// n counts the lines left after the skipped ones, so the index stays inside lines.
	for (int i = lines_skipped; i < lines_skipped + n; i++)
		max_w = MAX(max_w, lines[i].width);
	return ms + Size2(Math::ceil(max_w), n > 0 ? n * line_h + (n - 1) * spacing : line_h);
}

void Label::_notification(int p_what) {
	if (p_what == NOTIFICATION_RESIZED) {
		if (autowrap) {
			int before = lines.size();
			_update_lines();
			// The minimum height depends on the number of lines, so the layout is told only when
			// that number changes.
			if (lines.size() != before)
				minimum_size_changed();
		}
		update();
		return;
	}
	if (p_what == NOTIFICATION_THEME_CHANGED) {
		// A new font changes the widths, and with them the breaks.
		lines_dirty = true;
		minimum_size_changed();
		update();
		return;
	}
	if (p_what != NOTIFICATION_DRAW)
		return;

	RID ci = get_canvas_item();
	Size2 size = get_size();
	Ref<StyleBox> style = get_stylebox("normal");
	style->draw(ci, Rect2(Point2(), size));
	Ref<Font> font = get_font("font");
	if (font.is_null())
		return;
	_update_lines();

	Color color = get_color("font_color");
	Color shadow = get_color("font_color_shadow");
	Point2 shadow_ofs(get_constant("shadow_offset_x"), get_constant("shadow_offset_y"));
	int line_h = get_line_height();
	int spacing = get_constant("line_spacing");
	Point2 ofs = style->get_offset();
	Size2 area = size - style->get_minimum_size();

	int first = lines_skipped;
	int count = get_visible_line_count();
	// The last line needs no spacing below it, hence the added spacing: an area of 50 with lines
	// of 14 and spacing 4 gives 54 / 18 = 3. At least one line is kept, however small the area.
	if (clip || autowrap) {
		// only whole lines that fit
		int fit = MAX(1, (int)((area.height + spacing) / MAX(1, line_h + spacing)));
		count = MIN(count, fit);
	}
	float total_h = count > 0 ? count * line_h + (count - 1) * spacing : 0;
	float y = ofs.y;
	switch (valign) {
		case VALIGN_CENTER: y += Math::floor((area.height - total_h) / 2); break;
		case VALIGN_BOTTOM: y += area.height - total_h; break;
		default: break;
	}
	float fill_spacing = spacing;
	// Shares the free height between the gaps: 3 lines of 14 in 100 leave (100 - 42) / 2 = 29 for
	// each. A single line has no gap, and the test avoids dividing by 0.
	if (valign == VALIGN_FILL && count > 1)
		fill_spacing = (area.height - count * line_h) / (count - 1);

	String s = _shown_text();
	const CharType *c = s.c_str();
	int len = s.length();
	// characters (line breaks excluded) that come before each index
	int newlines_before = 0;
	int scan = 0;

	for (int li = first; li < first + count && li < lines.size(); li++) {
		const Line &l = lines[li];
		// scan carries on from line to line, so the text is walked once. It starts at 0, so line
		// breaks in skipped lines count too.
		for (; scan < l.from; scan++)
			if (c[scan] == '\n')
				newlines_before++;
		// For "ab\ncd" the second line starts at 3 with one break before it, so 2 characters come
		// first; visible_chars = 3 then shows "c" of it. Spaces dropped by wrapping and characters
		// in skipped lines still count, so wrapping does not change the pace of a reveal.
		int shown_before = l.from - newlines_before;
		if (visible_chars >= 0 && shown_before >= visible_chars)
			break;

		float x = ofs.x;
		float gap_extra = 0;
		switch (align) {
			case ALIGN_CENTER: x += Math::floor((area.width - l.width) / 2); break;
			case ALIGN_RIGHT: x += area.width - l.width; break;
			case ALIGN_FILL:
				// Stretches lines that ended by wrapping; the last line and those before a line
				// break stay left. An area of 100 with a width of 80 and 4 spaces adds 5 to each
				// space.
				if (l.spaces > 0 && li + 1 < lines.size() && l.from + l.length < len && c[l.from + l.length] != '\n')
					gap_extra = MAX(0.0f, (area.width - l.width) / l.spaces);
				break;
			default: break;
		}
		// Centred or right-aligned text wider than the area would start left of it, so the start
		// is kept in view and the end is cut.
		if (clip && x < ofs.x)
			x = ofs.x;
		float baseline = y + font->get_ascent();
		for (int i = 0; i < l.length; i++) {
			if (visible_chars >= 0 && shown_before + i >= visible_chars)
				break;
			int idx = l.from + i;
			CharType ch = c[idx];
			CharType next = idx + 1 < len ? c[idx + 1] : 0;
			float cw = font->get_char_size(ch, next).width;
			// Stops at the first character that does not fit whole.
			if (clip && x + cw > ofs.x + area.width)
				break;
			// Drawn before the character, so that it lies underneath.
			if (shadow.a > 0)
				font->draw_char(ci, Point2(x, baseline) + shadow_ofs, ch, next, shadow);
			font->draw_char(ci, Point2(x, baseline), ch, next, color);
			x += cw;
			if (ch == ' ')
				x += gap_extra;
		}
		y += line_h + (valign == VALIGN_FILL ? fill_spacing : spacing);
	}
}

void Label::set_text(const String &p_text) {
	// An unchanged text skips the new layout and redraw.
	if (text == p_text)
		return;
	text = p_text;
	lines_dirty = true;
	minimum_size_changed();
	update();
}

void Label::set_align(Align p_align) {
	// Alignment moves finished lines about, so neither the cache nor the minimum size is affected.
	ERR_FAIL_INDEX(p_align, 4);
	align = p_align;
	update();
}

void Label::set_valign(VAlign p_align) {
	ERR_FAIL_INDEX(p_align, 4);
	valign = p_align;
	update();
}

void Label::set_autowrap(bool p_autowrap) {
	autowrap = p_autowrap;
	// Needed when switching off, since without autowrap _update_lines() would accept the wrapped
	// lines as still valid.
	lines_dirty = true;
	minimum_size_changed();
	update();
}

void Label::set_clip_text(bool p_clip) {
	// Clipping changes the minimum size but not the breaks, so the cache stays.
	clip = p_clip;
	minimum_size_changed();
	update();
}

void Label::set_uppercase(bool p_uppercase) {
	uppercase = p_uppercase;
	// Capitals may have other widths, so the breaks are found again.
	lines_dirty = true;
	minimum_size_changed();
	update();
}

void Label::set_visible_characters(int p_amount) {
	// Negative amounts are stored as -1, meaning all characters. The minimum size stays that of
	// the full text, so the layout does not move during a reveal.
	visible_chars = p_amount < 0 ? -1 : p_amount;
	update();
}

void Label::set_percent_visible(float p_percent) {
	// The fraction is kept as a count, rounded down: 0.5 of 7 characters stores 3, which reads
	// back as 3 / 7. A later set_text() keeps the count, not the fraction.
	if (p_percent < 0 || p_percent >= 1)
		visible_chars = -1;
	else
		visible_chars = (int)(get_total_character_count() * p_percent);
	update();
}

float Label::get_percent_visible() const {
	int total = get_total_character_count();
	// An empty text counts as fully shown, which also avoids dividing by 0; the MIN covers a count
	// above the length.
	if (visible_chars < 0 || total == 0)
		return 1.0;
	return MIN(1.0f, (float)visible_chars / total);
}

void Label::set_lines_skipped(int p_lines) {
	lines_skipped = MAX(0, p_lines);
	minimum_size_changed();
	update();
}

void Label::set_max_lines_visible(int p_lines) {
	// Negative means no limit, while 0 shows no lines.
	max_lines_visible = p_lines < 0 ? -1 : p_lines;
	minimum_size_changed();
	update();
}

void Label::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_text", "text"), &Label::set_text);
	ObjectTypeDB::bind_method(_MD("get_text"), &Label::get_text);
	ObjectTypeDB::bind_method(_MD("set_align", "align"), &Label::set_align);
	ObjectTypeDB::bind_method(_MD("get_align"), &Label::get_align);
	ObjectTypeDB::bind_method(_MD("set_valign", "valign"), &Label::set_valign);
	ObjectTypeDB::bind_method(_MD("get_valign"), &Label::get_valign);
	ObjectTypeDB::bind_method(_MD("set_autowrap", "enable"), &Label::set_autowrap);
	ObjectTypeDB::bind_method(_MD("has_autowrap"), &Label::has_autowrap);
	ObjectTypeDB::bind_method(_MD("set_clip_text", "enable"), &Label::set_clip_text);
	ObjectTypeDB::bind_method(_MD("is_clipping_text"), &Label::is_clipping_text);
	ObjectTypeDB::bind_method(_MD("set_uppercase", "enable"), &Label::set_uppercase);
	ObjectTypeDB::bind_method(_MD("is_uppercase"), &Label::is_uppercase);
	ObjectTypeDB::bind_method(_MD("set_visible_characters", "amount"), &Label::set_visible_characters);
	ObjectTypeDB::bind_method(_MD("get_visible_characters"), &Label::get_visible_characters);
	ObjectTypeDB::bind_method(_MD("set_percent_visible", "percent_visible"), &Label::set_percent_visible);
	ObjectTypeDB::bind_method(_MD("get_percent_visible"), &Label::get_percent_visible);
	ObjectTypeDB::bind_method(_MD("set_lines_skipped", "lines_skipped"), &Label::set_lines_skipped);
	ObjectTypeDB::bind_method(_MD("get_lines_skipped"), &Label::get_lines_skipped);
	ObjectTypeDB::bind_method(_MD("set_max_lines_visible", "lines_visible"), &Label::set_max_lines_visible);
	ObjectTypeDB::bind_method(_MD("get_max_lines_visible"), &Label::get_max_lines_visible);
	ObjectTypeDB::bind_method(_MD("get_line_height"), &Label::get_line_height);
	ObjectTypeDB::bind_method(_MD("get_line_count"), &Label::get_line_count);
	ObjectTypeDB::bind_method(_MD("get_visible_line_count"), &Label::get_visible_line_count);
	ObjectTypeDB::bind_method(_MD("get_total_character_count"), &Label::get_total_character_count);

	BIND_CONSTANT(ALIGN_LEFT);
	BIND_CONSTANT(ALIGN_CENTER);
	BIND_CONSTANT(ALIGN_RIGHT);
	BIND_CONSTANT(ALIGN_FILL);
	BIND_CONSTANT(VALIGN_TOP);
	BIND_CONSTANT(VALIGN_CENTER);
	BIND_CONSTANT(VALIGN_BOTTOM);
	BIND_CONSTANT(VALIGN_FILL);

	ADD_PROPERTYNZ(PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_MULTILINE_TEXT), "set_text", "get_text");
	// The names in both hints follow the order of the enum values.
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right,Fill"), "set_align", "get_align");
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "valign", PROPERTY_HINT_ENUM, "Top,Center,Bottom,Fill"), "set_valign", "get_valign");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "autowrap"), "set_autowrap", "has_autowrap");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "clip_text"), "set_clip_text", "is_clipping_text");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "uppercase"), "set_uppercase", "is_uppercase");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "visible_characters", PROPERTY_HINT_RANGE, "-1,128000,1"), "set_visible_characters", "get_visible_characters");
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "lines_skipped", PROPERTY_HINT_RANGE, "0,999,1"), "set_lines_skipped", "get_lines_skipped");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "max_lines_visible", PROPERTY_HINT_RANGE, "-1,999,1"), "set_max_lines_visible", "get_max_lines_visible");
}

Label::Label(const String &p_text) {
	text = p_text;
	// Mouse events pass the label by, so it does not block controls behind it.
	set_ignore_mouse(true);
}
