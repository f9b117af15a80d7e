/*
 * Measures and draws the single line of a tooltip with the theme's font, and reports a new minimum
 * size whenever the text is set.
 */
#include "scene/gui/tooltip.h"

#include "core/object_type_db.h"

TooltipPanel::TooltipPanel() {
	set_ignore_mouse(true);
}

void TooltipLabel::set_text(const String &p_text) {
	text = p_text;
	minimum_size_changed();
	update();
}

Size2 TooltipLabel::get_minimum_size() const {
	Ref<Font> font = get_font("font");
	if (font.is_null())
		return Size2();
	Size2 s = font->get_string_size(text);
	// The height comes from the font and not from the text, so it is the same for every string.
	return Size2(Math::ceil(s.x), Math::ceil(font->get_height()));
}

void TooltipLabel::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		Ref<Font> font = get_font("font");
		// The position is the baseline, so the ascent puts the top of the line at 0.
		if (font.is_valid())
			draw_string(font, Point2(0, font->get_ascent()), text, get_color("font_color"));
	}
}

void TooltipLabel::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_text", "text"), &TooltipLabel::set_text);
	ObjectTypeDB::bind_method(_MD("get_text"), &TooltipLabel::get_text);
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
}

TooltipLabel::TooltipLabel() {
	set_ignore_mouse(true);
}
