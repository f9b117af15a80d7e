/*
 * Draws a texture, or one cell of it, as a 2D node. The setters store the settings, and
 * _get_rects() turns them into a source and a destination rectangle whenever the node is drawn or
 * asked for its bounds. Setters that can alter the bounds go through _texture_changed(), which
 * redraws and announces the new rectangle, while flips and frame changes only redraw. The sprite
 * also listens to its texture's "changed" signal, so that connection has to follow each change of
 * texture. The frame counts stay at 1 or more, and the frame stays inside the grid they form.
 */
#include "scene/2d/sprite.h"

#include "core/object_type_db.h"

// Returns false without touching the outputs when there is no texture; callers must not use the
// rectangles then.
bool Sprite::_get_rects(Rect2 &r_src, Rect2 &r_dst) const {
	if (texture.is_null())
		return false;
	Size2 s;
	Point2 base;
	// A region takes the place of the whole texture as the sheet, so the frames divide the region
	// and not the full image.
	if (region) {
		s = region_rect.size;
		base = region_rect.pos;
	} else {
		s = texture->get_size();
	}
	// The setters refuse counts below 1, so neither this division nor the modulo below can meet a
	// zero.
	s = Size2(s.x / hframes, s.y / vframes);
	// Column is the remainder and row the quotient by hframes. A 128 x 64 texture with 4 x 2
	// frames has cells of 32 x 32; frame 6 is column 2, row 1, so its source starts at (64, 32). A
	// region at (10, 0) of the same size would shift that to (74, 32).
	r_src = Rect2(base + Point2((frame % hframes) * s.x, (frame / hframes) * s.y), s);
	Point2 ofs = offset;
	// Half of one frame, not of the sheet: a 32 x 32 cell with no offset is drawn from (-16, -16).
	if (centered)
		ofs -= s / 2;
	r_dst = Rect2(ofs, s);
	return true;
}

Rect2 Sprite::get_item_rect() const {
	Rect2 src, dst;
	if (!_get_rects(src, dst)) {
		// Something to select and to notify about even without a texture.
		return Rect2(-10, -10, 20, 20);
	}
	// Flips are not applied here, so turning the sprite over leaves its bounds unchanged.
	return dst;
}

void Sprite::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW)
		return;
	Rect2 src, dst;
	if (!_get_rects(src, dst))
		return;
	// Flipping keeps the rectangle in place: the server flips the source
	// for a negative size.
	if (hflip)
		dst.size.x = -dst.size.x;
	if (vflip)
		dst.size.y = -dst.size.y;
	draw_texture_rect_region(texture, dst, src);
}

// Serves both as the handler of the texture's signal and as the common end of the setters that may
// change the bounds.
void Sprite::_texture_changed() {
	update();
	emit_signal("item_rect_changed");
}

void Sprite::set_texture(const Ref<Texture> &p_texture) {
	// Setting the same texture again keeps the existing connection and sends no notice.
	if (p_texture == texture)
		return;
	// Has to happen before the reference is replaced, or the old texture would keep calling this
	// sprite.
	if (texture.is_valid())
		texture->disconnect("changed", this, "_texture_changed");
	texture = p_texture;
	if (texture.is_valid())
		texture->connect("changed", this, "_texture_changed");
	_texture_changed();
}

void Sprite::set_centered(bool p_center) {
	centered = p_center;
	_texture_changed();
}

void Sprite::set_offset(const Point2 &p_offset) {
	offset = p_offset;
	_texture_changed();
}

void Sprite::set_flip_h(bool p_flip) {
	hflip = p_flip;
	// The bounds do not depend on the flip, so a redraw is enough.
	update();
}

void Sprite::set_flip_v(bool p_flip) {
	vflip = p_flip;
	update();
}

void Sprite::set_region(bool p_region) {
	region = p_region;
	_texture_changed();
}

void Sprite::set_region_rect(const Rect2 &p_rect) {
	// Stored even while region is off, so the rectangle and the switch can be set in either order.
	region_rect = p_rect;
	_texture_changed();
}

void Sprite::set_frame(int p_frame) {
	// Valid frames run from 0 to vframes * hframes - 1; any other leaves the current one in place.
	ERR_FAIL_INDEX(p_frame, vframes * hframes);
	if (frame == p_frame)
		return;
	frame = p_frame;
	// All frames have the same size, so the bounds stay as they are and item_rect_changed is not
	// needed.
	update();
	emit_signal("frame_changed");
}

void Sprite::set_vframes(int p_amount) {
	ERR_FAIL_COND(p_amount < 1);
	vframes = p_amount;
	// Shrinking the grid can leave the frame outside it. With 4 columns and frame 6, going from 2
	// rows to 1 leaves 4 frames, so the frame returns to 0.
	if (frame >= vframes * hframes)
		frame = 0;
	_texture_changed();
}

void Sprite::set_hframes(int p_amount) {
	ERR_FAIL_COND(p_amount < 1);
	// The frame number is kept if it still fits, but it may name another cell: frame 5 is column
	// 1, row 1 with 4 columns, and column 2, row 1 with 3.
	hframes = p_amount;
	if (frame >= vframes * hframes)
		frame = 0;
	_texture_changed();
}

Sprite::~Sprite() {
	// The texture is reference counted and may outlive the sprite, so it must not keep a
	// connection to it.
	if (texture.is_valid())
		texture->disconnect("changed", this, "_texture_changed");
}

void Sprite::_bind_methods() {
	// Bound because the texture's signal is connected to this method by name.
	ObjectTypeDB::bind_method(_MD("_texture_changed"), &Sprite::_texture_changed);
	ObjectTypeDB::bind_method(_MD("set_texture", "texture:Texture"), &Sprite::set_texture);
	ObjectTypeDB::bind_method(_MD("get_texture:Texture"), &Sprite::get_texture);
	ObjectTypeDB::bind_method(_MD("set_centered", "centered"), &Sprite::set_centered);
	ObjectTypeDB::bind_method(_MD("is_centered"), &Sprite::is_centered);
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &Sprite::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &Sprite::get_offset);
	ObjectTypeDB::bind_method(_MD("set_flip_h", "flip_h"), &Sprite::set_flip_h);
	ObjectTypeDB::bind_method(_MD("is_flipped_h"), &Sprite::is_flipped_h);
	ObjectTypeDB::bind_method(_MD("set_flip_v", "flip_v"), &Sprite::set_flip_v);
	ObjectTypeDB::bind_method(_MD("is_flipped_v"), &Sprite::is_flipped_v);
	ObjectTypeDB::bind_method(_MD("set_region", "enabled"), &Sprite::set_region);
	ObjectTypeDB::bind_method(_MD("is_region"), &Sprite::is_region);
	ObjectTypeDB::bind_method(_MD("set_region_rect", "rect"), &Sprite::set_region_rect);
	ObjectTypeDB::bind_method(_MD("get_region_rect"), &Sprite::get_region_rect);
	ObjectTypeDB::bind_method(_MD("set_frame", "frame"), &Sprite::set_frame);
	ObjectTypeDB::bind_method(_MD("get_frame"), &Sprite::get_frame);
	ObjectTypeDB::bind_method(_MD("set_vframes", "vframes"), &Sprite::set_vframes);
	ObjectTypeDB::bind_method(_MD("get_vframes"), &Sprite::get_vframes);
	ObjectTypeDB::bind_method(_MD("set_hframes", "hframes"), &Sprite::set_hframes);
	ObjectTypeDB::bind_method(_MD("get_hframes"), &Sprite::get_hframes);

	ADD_SIGNAL(MethodInfo("frame_changed"));

	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "centered"), "set_centered", "is_centered");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "flip_h"), "set_flip_h", "is_flipped_h");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "flip_v"), "set_flip_v", "is_flipped_v");
	// The frame count comes before the frame, so that loading can set it.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "vframes", PROPERTY_HINT_RANGE, "1,16384,1"), "set_vframes", "get_vframes");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "hframes", PROPERTY_HINT_RANGE, "1,16384,1"), "set_hframes", "get_hframes");
	// With the initial 1 x 1 grid set_frame() accepts nothing but 0, so moving this above the
	// counts would lose a stored frame.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "frame", PROPERTY_HINT_SPRITE_FRAME), "set_frame", "get_frame");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "region_enabled"), "set_region", "is_region");
	ADD_PROPERTY(PropertyInfo(Variant::RECT2, "region_rect"), "set_region_rect", "get_region_rect");
}
