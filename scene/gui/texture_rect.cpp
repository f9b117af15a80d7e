/*
 * Implements three controls that paint a colour, a texture or a nine-patch frame over their own
 * rectangle. Setters store the value and ask for a redraw, and the painting happens later in the
 * draw notification. A setter whose value feeds get_minimum_size also calls minimum_size_changed;
 * a new property that affects the size has to do the same, or the layout keeps the old size.
 */
#include "scene/gui/texture_rect.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

// --- ColorRect ---------------------------------------------------------------

void ColorRect::_notification(int p_what) {
	// Drawing is in local coordinates, so the rectangle starts at the origin wherever the control
	// is placed.
	if (p_what == NOTIFICATION_DRAW)
		draw_rect(Rect2(Point2(), get_size()), color);
}

void ColorRect::set_frame_color(const Color &p_color) {
	color = p_color;
	update();
}

void ColorRect::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_frame_color", "color"), &ColorRect::set_frame_color);
	ObjectTypeDB::bind_method(_MD("get_frame_color"), &ColorRect::get_frame_color);
	ADD_PROPERTY(PropertyInfo(Variant::COLOR, "color"), "set_frame_color", "get_frame_color");
}

// --- TextureRect -------------------------------------------------------------

Size2 TextureRect::get_minimum_size() const {
	// With expand set the texture makes no claim on space, so a layout may shrink the control
	// below the picture's size.
	if (expand || texture.is_null())
		return Size2();
	return texture->get_size();
}

void TextureRect::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || texture.is_null())
		return;
	RID ci = get_canvas_item();
	Size2 size = get_size();
	Size2 ts = texture->get_size();
	// The aspect modes below divide by both sides of the texture, so an empty one has to stop
	// here.
	if (ts.width <= 0 || ts.height <= 0)
		return;
	switch (stretch_mode) {
		// The one mode whose result depends on expand; in the others expand changes just the
		// minimum size.
		case STRETCH_SCALE_ON_EXPAND:
			if (expand)
				texture->draw_rect(ci, Rect2(Point2(), size));
			else
				texture->draw(ci, Point2());
			break;
		case STRETCH_SCALE:
			texture->draw_rect(ci, Rect2(Point2(), size));
			break;
		case STRETCH_TILE:
			texture->draw_rect(ci, Rect2(Point2(), size), true);
			break;
		case STRETCH_KEEP:
			texture->draw(ci, Point2());
			break;
		case STRETCH_KEEP_CENTERED:
			// Rounded down to whole pixels: a 33x20 texture in a 100x50 control is drawn at (33,
			// 15). A texture larger than the control gets a negative offset and sticks out on both
			// sides.
			texture->draw(ci, ((size - ts) / 2).floor());
			break;
		case STRETCH_KEEP_ASPECT:
		case STRETCH_KEEP_ASPECT_CENTERED: {
			// The smaller ratio is the one at which both sides fit. A 50x50 texture in a 200x100
			// control has ratios 4 and 2, so it is drawn at 100x100, at (50, 0) when centred and
			// at the origin otherwise.
			float scale = MIN(size.width / ts.width, size.height / ts.height);
			Size2 s = (ts * scale).floor();
			Point2 ofs = stretch_mode == STRETCH_KEEP_ASPECT_CENTERED ? ((size - s) / 2).floor() : Point2();
			texture->draw_rect(ci, Rect2(ofs, s));
		} break;
	}
}

void TextureRect::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	minimum_size_changed();
	update();
}

void TextureRect::set_expand(bool p_expand) {
	expand = p_expand;
	minimum_size_changed();
	update();
}

// The mode alters how the texture is painted but not the minimum size, so a redraw is enough.
void TextureRect::set_stretch_mode(StretchMode p_mode) {
	// 7 is the number of StretchMode values. A new mode needs this limit raised, a case in
	// _notification, a bound constant and a name in the property's enum hint.
	ERR_FAIL_INDEX(p_mode, 7);
	stretch_mode = p_mode;
	update();
}

void TextureRect::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_texture", "texture"), &TextureRect::set_texture);
	ObjectTypeDB::bind_method(_MD("get_texture"), &TextureRect::get_texture);
	ObjectTypeDB::bind_method(_MD("set_expand", "enable"), &TextureRect::set_expand);
	ObjectTypeDB::bind_method(_MD("has_expand"), &TextureRect::has_expand);
	ObjectTypeDB::bind_method(_MD("set_stretch_mode", "stretch_mode"), &TextureRect::set_stretch_mode);
	ObjectTypeDB::bind_method(_MD("get_stretch_mode"), &TextureRect::get_stretch_mode);
	BIND_CONSTANT(STRETCH_SCALE_ON_EXPAND);
	BIND_CONSTANT(STRETCH_SCALE);
	BIND_CONSTANT(STRETCH_TILE);
	BIND_CONSTANT(STRETCH_KEEP);
	BIND_CONSTANT(STRETCH_KEEP_CENTERED);
	BIND_CONSTANT(STRETCH_KEEP_ASPECT);
	BIND_CONSTANT(STRETCH_KEEP_ASPECT_CENTERED);
	ADD_PROPERTYNZ(PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture");
	ADD_PROPERTYNZ(PropertyInfo(Variant::BOOL, "expand"), "set_expand", "has_expand");
	// The names in the hint stand in the order of the enum, since the property holds the mode as
	// its number.
	ADD_PROPERTYNZ(PropertyInfo(Variant::INT, "stretch_mode", PROPERTY_HINT_ENUM, "Scale On Expand,Scale,Tile,Keep,Keep Centered,Keep Aspect,Keep Aspect Centered"), "set_stretch_mode", "get_stretch_mode");
}

TextureRect::TextureRect() {
	set_ignore_mouse(true);
}

// --- NinePatchRect -----------------------------------------------------------

Size2 NinePatchRect::get_minimum_size() const {
	// Room for the corners alone: margins of 8 left, 12 right, 4 top and 4 bottom give 20x8, where
	// opposite corners just touch. The texture's size does not count, so set_texture need not
	// report a new minimum.
	return Size2(margin[MARGIN_LEFT] + margin[MARGIN_RIGHT], margin[MARGIN_TOP] + margin[MARGIN_BOTTOM]);
}

void NinePatchRect::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || texture.is_null())
		return;
	// A region without area, which is the default, stands for the whole texture.
	Rect2 src = region_rect.has_no_area() ? Rect2(Point2(), texture->get_size()) : region_rect;
	// The margins go in as two pairs, left and top for the first corner, right and bottom for the
	// opposite one.
	VisualServer::get_singleton()->canvas_item_add_style_box(get_canvas_item(), Rect2(Point2(), get_size()), src, texture->get_rid(),
			Vector2(margin[MARGIN_LEFT], margin[MARGIN_TOP]), Vector2(margin[MARGIN_RIGHT], margin[MARGIN_BOTTOM]), draw_center);
}

void NinePatchRect::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	update();
}

void NinePatchRect::set_patch_margin(Margin p_margin, int p_size) {
	ERR_FAIL_INDEX(p_margin, 4);
	// Negative sizes become 0, so -5 is stored as 0 and the minimum size cannot drop below zero.
	margin[p_margin] = MAX(0, p_size);
	minimum_size_changed();
	update();
}

// A margin outside the four sides is reported as an error and reads as 0.
int NinePatchRect::get_patch_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V(p_margin, 4, 0);
	return margin[p_margin];
}

void NinePatchRect::set_region_rect(const Rect2 &p_rect) {
	region_rect = p_rect;
	update();
}

void NinePatchRect::set_draw_center(bool p_draw) {
	draw_center = p_draw;
	update();
}

void NinePatchRect::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_texture", "texture"), &NinePatchRect::set_texture);
	ObjectTypeDB::bind_method(_MD("get_texture"), &NinePatchRect::get_texture);
	ObjectTypeDB::bind_method(_MD("set_patch_margin", "margin", "value"), &NinePatchRect::set_patch_margin);
	ObjectTypeDB::bind_method(_MD("get_patch_margin", "margin"), &NinePatchRect::get_patch_margin);
	ObjectTypeDB::bind_method(_MD("set_region_rect", "rect"), &NinePatchRect::set_region_rect);
	ObjectTypeDB::bind_method(_MD("get_region_rect"), &NinePatchRect::get_region_rect);
	ObjectTypeDB::bind_method(_MD("set_draw_center", "draw_center"), &NinePatchRect::set_draw_center);
	ObjectTypeDB::bind_method(_MD("get_draw_center"), &NinePatchRect::get_draw_center);
	ADD_PROPERTYNZ(PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture");
	ADD_PROPERTYNO(PropertyInfo(Variant::BOOL, "draw_center"), "set_draw_center", "get_draw_center");
	ADD_PROPERTYNZ(PropertyInfo(Variant::RECT2, "region_rect"), "set_region_rect", "get_region_rect");
	// The four margin properties share one setter and getter; the last argument is the side that
	// is passed to them as the index.
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "patch_margin/left", PROPERTY_HINT_RANGE, "0,16384,1"), "set_patch_margin", "get_patch_margin", MARGIN_LEFT);
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "patch_margin/top", PROPERTY_HINT_RANGE, "0,16384,1"), "set_patch_margin", "get_patch_margin", MARGIN_TOP);
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "patch_margin/right", PROPERTY_HINT_RANGE, "0,16384,1"), "set_patch_margin", "get_patch_margin", MARGIN_RIGHT);
	ADD_PROPERTYI(PropertyInfo(Variant::INT, "patch_margin/bottom", PROPERTY_HINT_RANGE, "0,16384,1"), "set_patch_margin", "get_patch_margin", MARGIN_BOTTOM);
}

NinePatchRect::NinePatchRect() {
	set_ignore_mouse(true);
}
