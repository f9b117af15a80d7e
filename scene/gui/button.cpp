/*
 * Measures and draws a button's style box, check icon, icon and text, using the state that
 * BaseButton tracks. get_minimum_size() and the draw notification must agree on widths and gaps,
 * or the content would not fit. Drawing starts from the area inside the style's margins and lets
 * each icon cut its width off before the text is aligned in the rest. CheckBox and CheckButton
 * plug in by supplying a check icon and turning on toggle mode.
 */
#include "scene/gui/button.h"

#include "core/object_type_db.h"

// Indexed by DrawMode, as are the colours below, so both must keep the order of that enum.
static const char *_style_names[] = { "normal", "pressed", "hover", "disabled" };
static const char *_color_names[] = { "font_color", "font_color_pressed", "font_color_hover", "font_color_disabled" };

Size2 Button::get_minimum_size() const {
	// The "normal" style is measured whatever the state, so hovering or pressing does not change
	// the minimum size.
	Ref<StyleBox> style = get_stylebox("normal");
	Ref<Font> font = get_font("font");
	int hsep = get_constant("hseparation");
	Size2 content;
	if (font.is_valid()) {
		content.height = font->get_height();
		// Clipped text asks for no width, which lets the button become narrower than its text.
		if (!clip_text)
			content.width = font->get_string_size(text).width;
	}
	Ref<Texture> side_icons[2] = { icon, get_check_icon() };
	for (int i = 0; i < 2; i++) {
		if (side_icons[i].is_null())
			continue;
		Size2 is = side_icons[i]->get_size();
		content.height = MAX(content.height, is.height);
		// The check icon, at index 1, brings a gap even without text; the plain icon only with
		// text. With a gap of 4, a 16 wide icon and 40 wide text need 60, the icon alone 16, and a
		// check icon of that size alone 20.
		content.width += is.width + (text != String() || i == 1 ? hsep : 0);
	}
	return style->get_minimum_size() + Size2(Math::ceil(content.width), Math::ceil(content.height));
}

void Button::_notification(int p_what) {
	// A new theme can bring other fonts, margins and gaps, so the size is measured again as well.
	if (p_what == NOTIFICATION_THEME_CHANGED) {
		minimum_size_changed();
		update();
	}
	if (p_what != NOTIFICATION_DRAW)
		return;

	RID ci = get_canvas_item();
	Size2 size = get_size();
	DrawMode mode = get_draw_mode();
	Ref<StyleBox> style = get_stylebox(_style_names[mode]);
	// A flat button loses only its background; the style's margins still place the content.
	if (!flat)
		style->draw(ci, Rect2(Point2(), size));
	if (has_focus())
		get_stylebox("focus")->draw(ci, Rect2(Point2(), size));

	Color color = get_color(_color_names[mode]);
	int hsep = get_constant("hseparation");
	Rect2 area(style->get_offset(), size - style->get_minimum_size());

	Ref<Texture> check = get_check_icon();
	if (check.is_valid()) {
		Size2 cs = check->get_size();
		float y = area.pos.y + Math::floor((area.size.height - cs.height) / 2);
		if (is_check_icon_right()) {
			check->draw(ci, Point2(area.pos.x + area.size.width - cs.width, y));
			// On the right the area only gets narrower; on the left its start moves too.
			area.size.width -= cs.width + hsep;
		} else {
			check->draw(ci, Point2(area.pos.x, y));
			area.pos.x += cs.width + hsep;
			area.size.width -= cs.width + hsep;
		}
	}
	if (icon.is_valid()) {
		Size2 is = icon->get_size();
		// A disabled icon is drawn at 40% opacity.
		Color mod = mode == DRAW_DISABLED ? Color(1, 1, 1, 0.4) : Color(1, 1, 1);
		icon->draw(ci, Point2(area.pos.x, area.pos.y + Math::floor((area.size.height - is.height) / 2)), mod);
		float used = is.width + (text != String() ? hsep : 0);
		area.pos.x += used;
		area.size.width -= used;
	}

	Ref<Font> font = get_font("font");
	if (font.is_null() || text == String())
		return;
	float text_w = font->get_string_size(text).width;
	float x = area.pos.x;
	switch (align) {
		// With the area starting at 10 and 100 wide, a 40 wide text starts at 40 when centred and
		// at 70 when right-aligned.
		case ALIGN_CENTER: x += Math::floor((area.size.width - text_w) / 2); break;
		case ALIGN_RIGHT: x += area.size.width - text_w; break;
		default: break;
	}
	if (x < area.pos.x)
		x = area.pos.x; // too narrow: keep the start visible
	// The text is placed by its baseline, hence the ascent: an area at 5 and 30 high, with a font
	// 20 high and an ascent of 15, gives 5 + 5 + 15 = 25.
	float y = area.pos.y + Math::floor((area.size.height - font->get_height()) / 2) + font->get_ascent();
	// The width left from the text's start to the area's right edge, at least 0; -1 is passed when
	// clipping is off.
	int clip_w = clip_text ? (int)MAX(0.0f, area.pos.x + area.size.width - x) : -1;
	font->draw(ci, Point2(x, y), text, color, clip_w);
}

void Button::set_text(const String &p_text) {
	// Setting the same text again causes no new layout or redraw.
	if (text == p_text)
		return;
	text = p_text;
	minimum_size_changed();
	update();
}

void Button::set_button_icon(const Ref<Texture> &p_icon) {
	icon = p_icon;
	minimum_size_changed();
	update();
}

void Button::set_flat(bool p_flat) {
	flat = p_flat;
	// The minimum size does not depend on the background, so a redraw is enough.
	update();
}

void Button::set_clip_text(bool p_clip) {
	clip_text = p_clip;
	minimum_size_changed();
	update();
}

void Button::set_text_align(TextAlign p_align) {
	ERR_FAIL_INDEX(p_align, 3);
	align = p_align;
	update();
}

void Button::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_text", "text"), &Button::set_text);
	ObjectTypeDB::bind_method(_MD("get_text"), &Button::get_text);
	ObjectTypeDB::bind_method(_MD("set_button_icon", "texture"), &Button::set_button_icon);
	ObjectTypeDB::bind_method(_MD("get_button_icon"), &Button::get_button_icon);
	ObjectTypeDB::bind_method(_MD("set_flat", "enabled"), &Button::set_flat);
	ObjectTypeDB::bind_method(_MD("is_flat"), &Button::is_flat);
	ObjectTypeDB::bind_method(_MD("set_clip_text", "enabled"), &Button::set_clip_text);
	ObjectTypeDB::bind_method(_MD("get_clip_text"), &Button::get_clip_text);
	ObjectTypeDB::bind_method(_MD("set_text_align", "align"), &Button::set_text_align);
	ObjectTypeDB::bind_method(_MD("get_text_align"), &Button::get_text_align);

	BIND_CONSTANT(ALIGN_LEFT);
	BIND_CONSTANT(ALIGN_CENTER);
	BIND_CONSTANT(ALIGN_RIGHT);

	ADD_PROPERTYNZ(PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_MULTILINE_TEXT), "set_text", "get_text");
	ADD_PROPERTYNZ(PropertyInfo(Variant::OBJECT, "icon", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_button_icon", "get_button_icon");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "flat"), "set_flat", "is_flat");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "clip_text"), "set_clip_text", "get_clip_text");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right"), "set_text_align", "get_text_align");
}

Button::Button(const String &p_text) {
	text = p_text;
}

// --- CheckBox / CheckButton ----------------------------------------------

Ref<Texture> CheckBox::get_check_icon() const {
	// In toggle mode is_pressed() is the toggle state, so the icon changes when the click
	// completes, not while the button is held.
	return get_icon(is_pressed() ? "checked" : "unchecked");
}

CheckBox::CheckBox(const String &p_text) :
		Button(p_text) {
	// Without toggle mode a click would not be remembered, and the icon would show "checked" only
	// while held.
	set_toggle_mode(true);
	set_text_align(ALIGN_LEFT);
}

Ref<Texture> CheckButton::get_check_icon() const {
	// Works as in CheckBox, with its own pair of theme icons.
	return get_icon(is_pressed() ? "on" : "off");
}

CheckButton::CheckButton(const String &p_text) :
		Button(p_text) {
	set_toggle_mode(true);
	set_text_align(ALIGN_LEFT);
}
