/*
 * Boxes drawn behind interface content, together with the margins that keep the content off their
 * edges. The base class turns margins into a minimum size, an offset and a centre size; a side
 * with no margin of its own takes the one its style suggests through get_style_margin. The
 * textured box answers with its texture margins and the flat box with its border width. Setters
 * emit a change signal, and draw only sends commands to the visual server, doing nothing when
 * there is none.
 */
#include "scene/resources/style_box.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

// --- StyleBox -------------------------------------------------------------

bool StyleBox::test_mask(const Point2 &p_point, const Rect2 &p_rect) const {
	// The base accepts every point and looks at neither argument, so the box counts as solid.
	return true;
}

void StyleBox::set_default_margin(Margin p_margin, float p_value) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	// Stored as given: a negative value puts the side back to the style's own margin.
	margin[p_margin] = p_value;
	emit_changed();
}

float StyleBox::get_default_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
	// The raw setting, which may be -1. Layout code wants get_margin, which resolves it.
	return margin[p_margin];
}

float StyleBox::get_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
	// Negative means not set, while 0 is a real margin. With a flat box whose border is 3, a
	// setting of -1 gives 3 and a setting of 0 gives 0.
	if (margin[p_margin] < 0)
		return get_style_margin(p_margin);
	return margin[p_margin];
}

Size2 StyleBox::get_minimum_size() const {
	// The room taken by the margins alone, without any content. Margins of 4 left and right and 2
	// above and below give (8, 4).
	return Size2(get_margin(MARGIN_LEFT) + get_margin(MARGIN_RIGHT), get_margin(MARGIN_TOP) + get_margin(MARGIN_BOTTOM));
}

Point2 StyleBox::get_offset() const {
	// Where content starts, relative to the top left corner of the box.
	return Point2(get_margin(MARGIN_LEFT), get_margin(MARGIN_TOP));
}

Size2 StyleBox::get_center_size(const Size2 &p_size) const {
	Size2 s = p_size - get_minimum_size();
	// A box smaller than its margins has no room inside, not a negative one: (100, 20) with a
	// minimum of (8, 30) gives (92, 0).
	return Size2(MAX(s.x, 0), MAX(s.y, 0));
}

void StyleBox::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_margin", "margin"), &StyleBox::get_margin);
	ObjectTypeDB::bind_method(_MD("get_minimum_size"), &StyleBox::get_minimum_size);
	ObjectTypeDB::bind_method(_MD("set_default_margin", "margin", "offset"), &StyleBox::set_default_margin);
	ObjectTypeDB::bind_method(_MD("get_default_margin", "margin"), &StyleBox::get_default_margin);
	ObjectTypeDB::bind_method(_MD("get_center_size", "size"), &StyleBox::get_center_size);
	ObjectTypeDB::bind_method(_MD("get_offset"), &StyleBox::get_offset);
	ObjectTypeDB::bind_method(_MD("test_mask", "point", "rect"), &StyleBox::test_mask);
	ObjectTypeDB::bind_method(_MD("draw", "canvas_item", "rect"), &StyleBox::draw);

	// The four sides share one setter and getter, with the margin index bound to each property.
	// The range starts at -1 so that the editor can also choose the style's margin.
	ADD_PROPERTYI(PropertyInfo(Variant::REAL, "content_margin/left", PROPERTY_HINT_RANGE, "-1,2048,1"), "set_default_margin", "get_default_margin", MARGIN_LEFT);
	ADD_PROPERTYI(PropertyInfo(Variant::REAL, "content_margin/right", PROPERTY_HINT_RANGE, "-1,2048,1"), "set_default_margin", "get_default_margin", MARGIN_RIGHT);
	ADD_PROPERTYI(PropertyInfo(Variant::REAL, "content_margin/top", PROPERTY_HINT_RANGE, "-1,2048,1"), "set_default_margin", "get_default_margin", MARGIN_TOP);
	ADD_PROPERTYI(PropertyInfo(Variant::REAL, "content_margin/bottom", PROPERTY_HINT_RANGE, "-1,2048,1"), "set_default_margin", "get_default_margin", MARGIN_BOTTOM);
}

StyleBox::StyleBox() {
	// All sides start out unset, so a new box follows its style.
	for (int i = 0; i < 4; i++)
		margin[i] = -1;
}

// --- StyleBoxTexture ------------------------------------------------------

float StyleBoxTexture::get_style_margin(Margin p_margin) const {
	// The margins that cut the texture also hold the content back by default, which keeps it off
	// the border part of the image. The index is not checked here, as get_margin has done so
	// before asking.
	return margin[p_margin];
}

void StyleBoxTexture::set_texture(const Ref<Texture> &p_texture) {
	// Setting the same texture again changes nothing, so no signal is sent and users do not redraw
	// for it.
	if (texture == p_texture)
		return;
	texture = p_texture;
	emit_changed();
}

void StyleBoxTexture::set_margin_size(Margin p_margin, float p_size) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	margin[p_margin] = p_size;
	emit_changed();
}

float StyleBoxTexture::get_margin_size(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
	return margin[p_margin];
}

void StyleBoxTexture::set_expand_margin_size(Margin p_margin, float p_size) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	expand_margin[p_margin] = p_size;
	emit_changed();
}

float StyleBoxTexture::get_expand_margin_size(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
	return expand_margin[p_margin];
}

void StyleBoxTexture::set_region_rect(const Rect2 &p_rect) {
	region_rect = p_rect;
	emit_changed();
}

void StyleBoxTexture::set_draw_center(bool p_draw) {
	draw_center = p_draw;
	emit_changed();
}

void StyleBoxTexture::set_modulate(const Color &p_modulate) {
	modulate = p_modulate;
	emit_changed();
}

void StyleBoxTexture::draw(RID p_canvas_item, const Rect2 &p_rect) const {
	VisualServer *vs = VisualServer::get_singleton();
	if (!vs || texture.is_null())
		return;
	Rect2 r = p_rect;
	// The expand margins enlarge only what is drawn; the minimum size and the content offset do
	// not count them. A box at (10, 10) of size (100, 50), expanded by 2 left, 1 above, 3 right
	// and 4 below, is drawn at (8, 9) with size (105, 55).
	r.pos.x -= expand_margin[MARGIN_LEFT];
	r.pos.y -= expand_margin[MARGIN_TOP];
	r.size.x += expand_margin[MARGIN_LEFT] + expand_margin[MARGIN_RIGHT];
	r.size.y += expand_margin[MARGIN_TOP] + expand_margin[MARGIN_BOTTOM];
	Rect2 src = region_rect;
	// A region with no area means the whole texture, so a box works without setting one.
	if (src.size.x <= 0 || src.size.y <= 0)
		src = Rect2(Point2(), texture->get_size());
	// The margins go as two corners, left with top and then right with bottom. They divide the
	// image into corners, edges and a centre, and draw_center decides whether the centre is
	// painted.
	vs->canvas_item_add_style_box(p_canvas_item, r, src, texture->get_rid(), Vector2(margin[MARGIN_LEFT], margin[MARGIN_TOP]), Vector2(margin[MARGIN_RIGHT], margin[MARGIN_BOTTOM]), draw_center, modulate);
}

void StyleBoxTexture::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_texture", "texture:Texture"), &StyleBoxTexture::set_texture);
	ObjectTypeDB::bind_method(_MD("get_texture:Texture"), &StyleBoxTexture::get_texture);
	ObjectTypeDB::bind_method(_MD("set_margin_size", "margin", "size"), &StyleBoxTexture::set_margin_size);
	ObjectTypeDB::bind_method(_MD("get_margin_size", "margin"), &StyleBoxTexture::get_margin_size);
	ObjectTypeDB::bind_method(_MD("set_expand_margin_size", "margin", "size"), &StyleBoxTexture::set_expand_margin_size);
	ObjectTypeDB::bind_method(_MD("get_expand_margin_size", "margin"), &StyleBoxTexture::get_expand_margin_size);
	ObjectTypeDB::bind_method(_MD("set_region_rect", "region"), &StyleBoxTexture::set_region_rect);
	ObjectTypeDB::bind_method(_MD("get_region_rect"), &StyleBoxTexture::get_region_rect);
	ObjectTypeDB::bind_method(_MD("set_draw_center", "enable"), &StyleBoxTexture::set_draw_center);
	ObjectTypeDB::bind_method(_MD("get_draw_center"), &StyleBoxTexture::get_draw_center);
	ObjectTypeDB::bind_method(_MD("set_modulate", "color"), &StyleBoxTexture::set_modulate);
	ObjectTypeDB::bind_method(_MD("get_modulate"), &StyleBoxTexture::get_modulate);

	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture");
	ADD_PROPERTY(PropertyInfo(Variant::RECT2, "region_rect"), "set_region_rect", "get_region_rect");
	ADD_PROPERTYI(PropertyInfo(Variant::REAL, "margin/left", PROPERTY_HINT_RANGE, "0,2048,1"), "set_margin_size", "get_margin_size", MARGIN_LEFT);
	ADD_PROPERTYI(PropertyInfo(Variant::REAL, "margin/right", PROPERTY_HINT_RANGE, "0,2048,1"), "set_margin_size", "get_margin_size", MARGIN_RIGHT);
	ADD_PROPERTYI(PropertyInfo(Variant::REAL, "margin/top", PROPERTY_HINT_RANGE, "0,2048,1"), "set_margin_size", "get_margin_size", MARGIN_TOP);
	ADD_PROPERTYI(PropertyInfo(Variant::REAL, "margin/bottom", PROPERTY_HINT_RANGE, "0,2048,1"), "set_margin_size", "get_margin_size", MARGIN_BOTTOM);
	ADD_PROPERTYI(PropertyInfo(Variant::REAL, "expand_margin/left", PROPERTY_HINT_RANGE, "0,2048,1"), "set_expand_margin_size", "get_expand_margin_size", MARGIN_LEFT);
	ADD_PROPERTYI(PropertyInfo(Variant::REAL, "expand_margin/right", PROPERTY_HINT_RANGE, "0,2048,1"), "set_expand_margin_size", "get_expand_margin_size", MARGIN_RIGHT);
	ADD_PROPERTYI(PropertyInfo(Variant::REAL, "expand_margin/top", PROPERTY_HINT_RANGE, "0,2048,1"), "set_expand_margin_size", "get_expand_margin_size", MARGIN_TOP);
	ADD_PROPERTYI(PropertyInfo(Variant::REAL, "expand_margin/bottom", PROPERTY_HINT_RANGE, "0,2048,1"), "set_expand_margin_size", "get_expand_margin_size", MARGIN_BOTTOM);
	ADD_PROPERTY(PropertyInfo(Variant::COLOR, "modulate/color"), "set_modulate", "get_modulate");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "draw_center"), "set_draw_center", "get_draw_center");
}

StyleBoxTexture::StyleBoxTexture() {
	for (int i = 0; i < 4; i++) {
		// No growth and no border until set.
		expand_margin[i] = 0;
		margin[i] = 0;
	}
}

// --- StyleBoxFlat ---------------------------------------------------------

float StyleBoxFlat::get_style_margin(Margin p_margin) const {
	// The border is equally wide on all sides, so the side does not matter. By default the content
	// thus begins just inside it.
	return border_size;
}

void StyleBoxFlat::set_bg_color(const Color &p_color) {
	bg_color = p_color;
	emit_changed();
}

void StyleBoxFlat::set_light_color(const Color &p_color) {
	light_color = p_color;
	emit_changed();
}

void StyleBoxFlat::set_dark_color(const Color &p_color) {
	dark_color = p_color;
	emit_changed();
}

void StyleBoxFlat::set_border_color(const Color &p_color) {
	// A shortcut for a border of one colour: it overwrites both the light and the dark one, so the
	// raised look is lost until they are set apart again.
	light_color = p_color;
	dark_color = p_color;
	emit_changed();
}

void StyleBoxFlat::set_border_size(int p_size) {
	// Negative sizes become 0, which means no border. The editor's range does not bind scripts, so
	// the limit is needed here too.
	border_size = MAX(p_size, 0);
	emit_changed();
}

void StyleBoxFlat::set_border_blend(bool p_blend) {
	border_blend = p_blend;
	emit_changed();
}

void StyleBoxFlat::set_draw_bg(bool p_draw) {
	draw_bg = p_draw;
	emit_changed();
}

// The border is drawn as nested one-pixel frames, each side a rectangle:
// the top row and left column of a ring in the light colour, the bottom
// row and right column in the dark colour. The top and bottom rows span
// the ring's full width; the side columns fill between them.
void StyleBoxFlat::draw(RID p_canvas_item, const Rect2 &p_rect) const {
	VisualServer *vs = VisualServer::get_singleton();
	if (!vs)
		return;
	Rect2 r = p_rect;
	for (int i = 0; i < border_size; i++) {
		// Each ring takes 2 off both sizes, so a thick border can use up a small box. A 10 by 6
		// box shrinks to 8 by 4, 6 by 2 and then 4 by 0, where drawing ends with no room left for
		// a background.
		if (r.size.x <= 0 || r.size.y <= 0)
			return;
		Color light = light_color;
		Color dark = dark_color;
		if (border_blend) {
			// The blend goes from the outer ring inwards. Dividing by border_size + 1 keeps t
			// strictly between 0 and 1: a border of 3 uses 0.25, 0.5 and 0.75, so even the
			// innermost ring still differs from the background by a step.
			float t = (float)(i + 1) / (float)(border_size + 1);
			light = light_color.linear_interpolate(bg_color, t);
			dark = dark_color.linear_interpolate(bg_color, t);
		}
		vs->canvas_item_add_rect(p_canvas_item, Rect2(r.pos, Size2(r.size.x, 1)), light);
		// In a ring one pixel high the bottom row would cover the top one.
		if (r.size.y > 1)
			vs->canvas_item_add_rect(p_canvas_item, Rect2(Point2(r.pos.x, r.pos.y + r.size.y - 1), Size2(r.size.x, 1)), dark);
		// The side columns leave out the rows already drawn, so no pixel is painted twice, which
		// would show with translucent colours. A ring 6 high has columns of 4, and one 2 high
		// needs none.
		if (r.size.y > 2) {
			vs->canvas_item_add_rect(p_canvas_item, Rect2(Point2(r.pos.x, r.pos.y + 1), Size2(1, r.size.y - 2)), light);
			// With a width of one pixel the left column already fills the ring.
			if (r.size.x > 1)
				vs->canvas_item_add_rect(p_canvas_item, Rect2(Point2(r.pos.x + r.size.x - 1, r.pos.y + 1), Size2(1, r.size.y - 2)), dark);
		}
		// Moves in by one pixel on every side; the size loses 2 because both edges move.
		r.pos += Vector2(1, 1);
		r.size -= Vector2(2, 2);
	}
	// r is now what the rings left over, so the background lies inside the border and never under
	// it. With draw_bg off the border is still drawn, and a blended one still fades towards
	// bg_color.
	if (draw_bg && r.size.x > 0 && r.size.y > 0)
		vs->canvas_item_add_rect(p_canvas_item, r, bg_color);
}

void StyleBoxFlat::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_bg_color", "color"), &StyleBoxFlat::set_bg_color);
	ObjectTypeDB::bind_method(_MD("get_bg_color"), &StyleBoxFlat::get_bg_color);
	ObjectTypeDB::bind_method(_MD("set_light_color", "color"), &StyleBoxFlat::set_light_color);
	ObjectTypeDB::bind_method(_MD("get_light_color"), &StyleBoxFlat::get_light_color);
	ObjectTypeDB::bind_method(_MD("set_dark_color", "color"), &StyleBoxFlat::set_dark_color);
	ObjectTypeDB::bind_method(_MD("get_dark_color"), &StyleBoxFlat::get_dark_color);
	ObjectTypeDB::bind_method(_MD("set_border_color", "color"), &StyleBoxFlat::set_border_color);
	ObjectTypeDB::bind_method(_MD("set_border_size", "size"), &StyleBoxFlat::set_border_size);
	ObjectTypeDB::bind_method(_MD("get_border_size"), &StyleBoxFlat::get_border_size);
	ObjectTypeDB::bind_method(_MD("set_border_blend", "blend"), &StyleBoxFlat::set_border_blend);
	ObjectTypeDB::bind_method(_MD("get_border_blend"), &StyleBoxFlat::get_border_blend);
	ObjectTypeDB::bind_method(_MD("set_draw_bg", "enable"), &StyleBoxFlat::set_draw_bg);
	ObjectTypeDB::bind_method(_MD("get_draw_bg"), &StyleBoxFlat::get_draw_bg);

	ADD_PROPERTY(PropertyInfo(Variant::COLOR, "bg_color"), "set_bg_color", "get_bg_color");
	ADD_PROPERTY(PropertyInfo(Variant::COLOR, "light_color"), "set_light_color", "get_light_color");
	ADD_PROPERTY(PropertyInfo(Variant::COLOR, "dark_color"), "set_dark_color", "get_dark_color");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "border_size", PROPERTY_HINT_RANGE, "0,4096,1"), "set_border_size", "get_border_size");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "border_blend"), "set_border_blend", "get_border_blend");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "draw_bg"), "set_draw_bg", "get_draw_bg");
}
