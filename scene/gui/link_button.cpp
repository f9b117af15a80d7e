/*
 * Draws two kinds of button, a text link with an optional underline and a button made of textures.
 * Both take their look from get_draw_mode() each time they are drawn and keep no pressed or hover
 * state here. Setters that can affect the size call minimum_size_changed() as well as update(), so
 * that layout and picture follow the new value.
 */
#include "scene/gui/link_button.h"

#include "core/object_type_db.h"

// Leaves room below the text for the gap and the underline, which is 1 high: a font height of 14
// and a spacing of 2 give 17. The room is kept in each underline mode, so set_underline_mode()
// needs only a redraw.
Size2 LinkButton::get_minimum_size() const {
	Ref<Font> font = get_font("font");
	if (font.is_null())
		return Size2();
	Size2 s = font->get_string_size(text);
	return Size2(Math::ceil(s.width), font->get_height() + get_constant("underline_spacing") + 1);
}

void LinkButton::_notification(int p_what) {
	if (p_what == NOTIFICATION_THEME_CHANGED)
		minimum_size_changed();
	if (p_what != NOTIFICATION_DRAW)
		return;
	RID ci = get_canvas_item();
	DrawMode mode = get_draw_mode();
	Color color;
	// Starting value for the modes that do not change it below. With UNDERLINE_MODE_ON_HOVER the
	// line is missing in the normal and disabled looks and present while hovered or pressed; with
	// UNDERLINE_MODE_NEVER no look gets it.
	bool underline = underline_mode == UNDERLINE_MODE_ALWAYS;
	switch (mode) {
		case DRAW_PRESSED: color = get_color("font_color_pressed"); break;
		case DRAW_HOVER:
			color = get_color("font_color_hover");
			underline = underline_mode != UNDERLINE_MODE_NEVER;
			break;
		case DRAW_DISABLED: color = get_color("font_color_disabled"); break;
		default: color = get_color("font_color"); break;
	}
	if (mode == DRAW_PRESSED && underline_mode == UNDERLINE_MODE_ON_HOVER)
		underline = true;
	// Drawn before the text, so the focus box lies beneath it.
	if (has_focus())
		get_stylebox("focus")->draw(ci, Rect2(Point2(), get_size()));
	Ref<Font> font = get_font("font");
	if (font.is_null())
		return;
	font->draw(ci, Point2(0, font->get_ascent()), text, color);
	if (underline) {
		// Measured from the baseline: an ascent of 11 and a spacing of 2 put the line at y 13.
		float y = font->get_ascent() + get_constant("underline_spacing");
		float w = font->get_string_size(text).width;
		VisualServer::get_singleton()->canvas_item_add_rect(ci, Rect2(0, y, w, 1), color);
	}
}

void LinkButton::set_text(const String &p_text) {
	text = p_text;
	minimum_size_changed();
	update();
}

void LinkButton::set_underline_mode(UnderlineMode p_mode) {
	// An index outside the three modes returns early and leaves the mode unchanged.
	ERR_FAIL_INDEX(p_mode, 3);
	underline_mode = p_mode;
	update();
}

void LinkButton::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_text", "text"), &LinkButton::set_text);
	ObjectTypeDB::bind_method(_MD("get_text"), &LinkButton::get_text);
	ObjectTypeDB::bind_method(_MD("set_underline_mode", "underline_mode"), &LinkButton::set_underline_mode);
	ObjectTypeDB::bind_method(_MD("get_underline_mode"), &LinkButton::get_underline_mode);
	BIND_CONSTANT(UNDERLINE_MODE_ALWAYS);
	BIND_CONSTANT(UNDERLINE_MODE_ON_HOVER);
	BIND_CONSTANT(UNDERLINE_MODE_NEVER);
	ADD_PROPERTYNZ(PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
	// The hint names stand for values by position, so their order has to follow the UnderlineMode
	// values.
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "underline", PROPERTY_HINT_ENUM, "Always,On Hover,Never"), "set_underline_mode", "get_underline_mode");
}

LinkButton::LinkButton() {
	set_enabled_focus_mode(FOCUS_ALL);
	set_default_cursor_shape(CURSOR_POINTING_HAND);
}

// --- TextureButton ---------------------------------------------------------

Size2 TextureButton::get_minimum_size() const {
	// An expanding button asks for no space of its own, because its textures are stretched to
	// whatever size it gets. Otherwise the normal texture sets the size, or the pressed one if
	// there is no normal; the hover, disabled and focused textures do not count.
	if (expand)
		return Size2();
	Ref<Texture> t = normal.is_valid() ? normal : pressed_tex;
	return t.is_valid() ? t->get_size() : Size2();
}

void TextureButton::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW)
		return;
	Ref<Texture> t;
	switch (get_draw_mode()) {
		case DRAW_PRESSED: t = pressed_tex; break;
		case DRAW_HOVER: t = hover; break;
		case DRAW_DISABLED: t = disabled; break;
		default: break;
	}
	// A state without a texture of its own looks like the normal one. If that is missing too, just
	// the focus texture can appear.
	if (t.is_null())
		t = normal;
	RID ci = get_canvas_item();
	Rect2 r(Point2(), get_size());
	if (t.is_valid()) {
		if (expand)
			t->draw_rect(ci, r);
		else
			t->draw(ci, Point2());
	}
	// The focus texture is added on top of the state texture and does not replace it.
	if (has_focus() && focused.is_valid()) {
		if (expand)
			focused->draw_rect(ci, r);
		else
			focused->draw(ci, Point2());
	}
}

// Makes one setter for each texture. The minimum size is reported as changed in all of them,
// although get_minimum_size() reads only normal and pressed_tex, so the shared body stays right if
// another texture starts to count.
#define TB_SETTER(m_name, m_member)                                  \
	void TextureButton::m_name(const Ref<Texture> &p_texture) {      \
		m_member = p_texture;                                         \
		minimum_size_changed();                                       \
		update();                                                     \
	}
TB_SETTER(set_normal_texture, normal)
TB_SETTER(set_pressed_texture, pressed_tex)
TB_SETTER(set_hover_texture, hover)
TB_SETTER(set_disabled_texture, disabled)
TB_SETTER(set_focused_texture, focused)
#undef TB_SETTER

void TextureButton::set_expand(bool p_expand) {
	expand = p_expand;
	// Switching expand moves the minimum size between zero and the texture size.
	minimum_size_changed();
	update();
}

void TextureButton::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_normal_texture", "texture"), &TextureButton::set_normal_texture);
	ObjectTypeDB::bind_method(_MD("get_normal_texture"), &TextureButton::get_normal_texture);
	ObjectTypeDB::bind_method(_MD("set_pressed_texture", "texture"), &TextureButton::set_pressed_texture);
	ObjectTypeDB::bind_method(_MD("get_pressed_texture"), &TextureButton::get_pressed_texture);
	ObjectTypeDB::bind_method(_MD("set_hover_texture", "texture"), &TextureButton::set_hover_texture);
	ObjectTypeDB::bind_method(_MD("get_hover_texture"), &TextureButton::get_hover_texture);
	ObjectTypeDB::bind_method(_MD("set_disabled_texture", "texture"), &TextureButton::set_disabled_texture);
	ObjectTypeDB::bind_method(_MD("get_disabled_texture"), &TextureButton::get_disabled_texture);
	ObjectTypeDB::bind_method(_MD("set_focused_texture", "texture"), &TextureButton::set_focused_texture);
	ObjectTypeDB::bind_method(_MD("get_focused_texture"), &TextureButton::get_focused_texture);
	ObjectTypeDB::bind_method(_MD("set_expand", "expand"), &TextureButton::set_expand);
	ObjectTypeDB::bind_method(_MD("get_expand"), &TextureButton::get_expand);
	// The setter and getter names are plain strings and must match the names bound above.
	ADD_PROPERTYNZ(PropertyInfo(Variant::OBJECT, "textures/normal", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_normal_texture", "get_normal_texture");
	ADD_PROPERTYNZ(PropertyInfo(Variant::OBJECT, "textures/pressed", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_pressed_texture", "get_pressed_texture");
	ADD_PROPERTYNZ(PropertyInfo(Variant::OBJECT, "textures/hover", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_hover_texture", "get_hover_texture");
	ADD_PROPERTYNZ(PropertyInfo(Variant::OBJECT, "textures/disabled", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_disabled_texture", "get_disabled_texture");
	ADD_PROPERTYNZ(PropertyInfo(Variant::OBJECT, "textures/focused", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_focused_texture", "get_focused_texture");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "expand"), "set_expand", "get_expand");
}
