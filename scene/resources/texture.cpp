/*
 * Turns textures into rectangle commands on canvas items, sent to the rendering server.
 * ImageTexture owns a server texture: creating, loading and setting an image all end in
 * set_data(), which uploads the pixels and then emits "changed". AtlasTexture owns no pixels: its
 * draw() calls draw_rect(), which calls draw_rect_region(), where get_rect_region() maps the
 * request onto the atlas or reports that nothing is visible. Server calls come after a null test
 * of the singleton, so textures can exist while there is no server.
 */
#include "scene/resources/texture.h"

#include "core/object_type_db.h"

// May return null, so callers keep the result in a local and test it before use.
static VisualServer *_vs() {
	return VisualServer::get_singleton();
}

// --- Texture --------------------------------------------------------------

void Texture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose) const {
	// get_size() is virtual, so the rectangle follows a subclass's reported size, such as an
	// ImageTexture's size override.
	VisualServer *vs = _vs();
	if (vs)
		vs->canvas_item_add_texture_rect(p_canvas_item, Rect2(p_pos, get_size()), get_rid(), false, p_modulate, p_transpose);
}

void Texture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose) const {
	VisualServer *vs = _vs();
	if (vs)
		vs->canvas_item_add_texture_rect(p_canvas_item, p_rect, get_rid(), p_tile, p_modulate, p_transpose);
}

void Texture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) const {
	VisualServer *vs = _vs();
	if (vs)
		vs->canvas_item_add_texture_rect_region(p_canvas_item, p_rect, get_rid(), p_src_rect, p_modulate, p_transpose);
}

// A plain texture needs no translation, so both rectangles pass through unchanged and the answer
// is true even for empty ones. AtlasTexture replaces this with real clipping.
bool Texture::get_rect_region(const Rect2 &p_rect, const Rect2 &p_src, Rect2 &r_rect, Rect2 &r_src) const {
	r_rect = p_rect;
	r_src = p_src;
	return true;
}

void Texture::_bind_methods() {
	// Pointers to virtual members dispatch on the object, so these bindings also reach the
	// overrides in ImageTexture and AtlasTexture.
	ObjectTypeDB::bind_method(_MD("get_width"), &Texture::get_width);
	ObjectTypeDB::bind_method(_MD("get_height"), &Texture::get_height);
	ObjectTypeDB::bind_method(_MD("get_size"), &Texture::get_size);
	ObjectTypeDB::bind_method(_MD("get_rid"), &Texture::get_rid);
	ObjectTypeDB::bind_method(_MD("has_alpha"), &Texture::has_alpha);
	ObjectTypeDB::bind_method(_MD("set_flags", "flags"), &Texture::set_flags);
	ObjectTypeDB::bind_method(_MD("get_flags"), &Texture::get_flags);
	// Default arguments are not part of a member pointer, so they are repeated here and have to be
	// kept equal to those in the class declaration.
	ObjectTypeDB::bind_method(_MD("draw", "canvas_item", "pos", "modulate", "transpose"), &Texture::draw, DEFVAL(Color(1, 1, 1)), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("draw_rect", "canvas_item", "rect", "tile", "modulate", "transpose"), &Texture::draw_rect, DEFVAL(Color(1, 1, 1)), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("draw_rect_region", "canvas_item", "rect", "src_rect", "modulate", "transpose"), &Texture::draw_rect_region, DEFVAL(Color(1, 1, 1)), DEFVAL(false));

	BIND_CONSTANT(FLAG_MIPMAPS);
	BIND_CONSTANT(FLAG_REPEAT);
	BIND_CONSTANT(FLAG_FILTER);
	BIND_CONSTANT(FLAG_ANISOTROPIC_FILTER);
	BIND_CONSTANT(FLAG_CONVERT_TO_LINEAR);
	BIND_CONSTANT(FLAG_MIRRORED_REPEAT);
	BIND_CONSTANT(FLAGS_DEFAULT);
}

// --- ImageTexture ---------------------------------------------------------

void ImageTexture::_upload() {
	VisualServer *vs = _vs();
	if (!vs || !texture.is_valid())
		return;
	if (image.empty())
		return;
	// Storage is allocated with the image's size and format before the pixels go in. The size
	// override is sent last, which also delivers one that was set while there was no image yet.
	vs->texture_allocate(texture, image.get_width(), image.get_height(), image.get_format(), flags);
	vs->texture_set_data(texture, image);
	if (size_override.x > 0 && size_override.y > 0)
		vs->texture_set_size_override(texture, (int)size_override.x, (int)size_override.y);
}

void ImageTexture::create(int p_width, int p_height, Image::Format p_format, uint32_t p_flags) {
	// A bad size returns here, before the flags or the current image are touched.
	ERR_FAIL_COND(p_width <= 0 || p_height <= 0);
	create_from_image(Image(p_width, p_height, false, p_format), p_flags);
}

void ImageTexture::create_from_image(const Image &p_image, uint32_t p_flags) {
	// Flags go first because set_data() uploads at once and _upload() allocates with the member;
	// the other order would allocate with the old flags.
	flags = p_flags;
	set_data(p_image);
}

void ImageTexture::set_data(const Image &p_image) {
	// Size and alpha are worked out once here, so the getters never have to scan the image. The
	// upload precedes the signal so that listeners redraw with the new pixels.
	image = p_image;
	w = image.get_width();
	h = image.get_height();
	alpha = !image.empty() && image.detect_alpha();
	_upload();
	emit_changed();
}

Error ImageTexture::load(const String &p_path) {
	// Reading into a local image leaves the current texture as it was when loading fails. The
	// present flags are passed on explicitly, since the default argument would reset them to
	// FLAGS_DEFAULT.
	Image img;
	Error err = img.load(p_path);
	if (err != OK)
		return err;
	create_from_image(img, flags);
	return OK;
}

void ImageTexture::set_flags(uint32_t p_flags) {
	// The value is stored even when the server cannot take it yet; the next _upload() passes it
	// on.
	flags = p_flags;
	VisualServer *vs = _vs();
	if (vs && texture.is_valid() && !image.empty())
		vs->texture_set_flags(texture, flags);
}

// A positive override wins and is truncated, so 64.9 reports 64; otherwise the image's own width
// counts.
int ImageTexture::get_width() const {
	return size_override.x > 0 ? (int)size_override.x : w;
}

int ImageTexture::get_height() const {
	return size_override.y > 0 ? (int)size_override.y : h;
}

void ImageTexture::set_size_override(const Size2 &p_size) {
	// Stored first, so get_width() and get_height() follow it at once. With no image the server is
	// not told here; _upload() does that later.
	size_override = p_size;
	VisualServer *vs = _vs();
	if (vs && texture.is_valid() && !image.empty() && p_size.x > 0 && p_size.y > 0)
		vs->texture_set_size_override(texture, (int)p_size.x, (int)p_size.y);
	emit_changed();
}

void ImageTexture::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("create", "width", "height", "format", "flags"), &ImageTexture::create, DEFVAL((int)FLAGS_DEFAULT));
	ObjectTypeDB::bind_method(_MD("create_from_image", "image", "flags"), &ImageTexture::create_from_image, DEFVAL((int)FLAGS_DEFAULT));
	ObjectTypeDB::bind_method(_MD("load", "path"), &ImageTexture::load);
	ObjectTypeDB::bind_method(_MD("set_data", "image"), &ImageTexture::set_data);
	ObjectTypeDB::bind_method(_MD("get_data"), &ImageTexture::get_data);
	ObjectTypeDB::bind_method(_MD("set_size_override", "size"), &ImageTexture::set_size_override);
	ObjectTypeDB::bind_method(_MD("get_size_override"), &ImageTexture::get_size_override);

	// Flags first: loading sets the image after them, uploading once.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "flags", PROPERTY_HINT_FLAGS, "Mipmaps,Repeat,Filter,Anisotropic,Convert to Linear,Mirrored Repeat"), "set_flags", "get_flags");
	ADD_PROPERTY(PropertyInfo(Variant::IMAGE, "image", PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS), "set_data", "get_data");
	// Coming after the image, the override finds pixels already uploaded and goes straight to the
	// server.
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "size_override"), "set_size_override", "get_size_override");
}

ImageTexture::ImageTexture() {
	// One RID serves for the object's whole life: later uploads reallocate under it, so get_rid()
	// stays the same when the image changes.
	VisualServer *vs = _vs();
	if (vs)
		texture = vs->texture_create();
}

ImageTexture::~ImageTexture() {
	// The server may already be gone when the last reference is dropped, hence the test before
	// freeing.
	VisualServer *vs = _vs();
	if (vs && texture.is_valid())
		vs->free(texture);
}

// --- AtlasTexture ---------------------------------------------------------

void AtlasTexture::set_atlas(const Ref<Texture> &p_atlas) {
	atlas = p_atlas;
	emit_changed();
}

void AtlasTexture::set_region(const Rect2 &p_region) {
	region = p_region;
	emit_changed();
}

void AtlasTexture::set_margin(const Rect2 &p_margin) {
	margin = p_margin;
	emit_changed();
}

// margin.size is the total extra space, not the right side alone. With a region 32 wide,
// margin.pos.x 6 and margin.size.width 8, the result is 40: 6 empty on the left, 32 of region, 2
// empty on the right.
int AtlasTexture::get_width() const {
	if (region.size.width == 0)
		return atlas.is_valid() ? atlas->get_width() + (int)margin.size.width : 1;
	return (int)(region.size.width + margin.size.width);
}

int AtlasTexture::get_height() const {
	if (region.size.height == 0)
		return atlas.is_valid() ? atlas->get_height() + (int)margin.size.height : 1;
	return (int)(region.size.height + margin.size.height);
}

// This names the whole atlas, so code that draws with it directly must first translate its source
// through get_rect_region().
RID AtlasTexture::get_rid() const {
	return atlas.is_valid() ? atlas->get_rid() : RID();
}

// Answers for the whole atlas; the region itself may be opaque.
bool AtlasTexture::has_alpha() const {
	return atlas.is_valid() && atlas->has_alpha();
}

// The flags belong to the atlas, so setting them here affects everything else that uses it.
void AtlasTexture::set_flags(uint32_t p_flags) {
	if (atlas.is_valid())
		atlas->set_flags(p_flags);
}

uint32_t AtlasTexture::get_flags() const {
	return atlas.is_valid() ? atlas->get_flags() : 0;
}

// The whole atlas when no region is set.
static Rect2 _atlas_region(const Rect2 &p_region, const Ref<Texture> &p_atlas) {
	// p_atlas is dereferenced, so the caller must have ruled out null. A zero on either axis is
	// enough to select the whole atlas.
	if (p_region.size.width == 0 || p_region.size.height == 0)
		return Rect2(Point2(), p_atlas->get_size());
	return p_region;
}

void AtlasTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose) const {
	draw_rect(p_canvas_item, Rect2(p_pos, get_size()), false, p_modulate, p_transpose);
}

void AtlasTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose) const {
	// Tiling repeats the underlying texture, which an atlas cannot do for
	// its region: the region is stretched instead.
	VX_UNUSED(p_tile);
	// The source is the full texture with its margin, so the empty space is scaled along with the
	// region.
	draw_rect_region(p_canvas_item, p_rect, Rect2(Point2(), get_size()), p_modulate, p_transpose);
}

void AtlasTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) const {
	VisualServer *vs = _vs();
	if (!vs || atlas.is_null())
		return;
	Rect2 rect, src;
	if (!get_rect_region(p_rect, p_src_rect, rect, src))
		return;
	vs->canvas_item_add_texture_rect_region(p_canvas_item, rect, atlas->get_rid(), src, p_modulate, p_transpose);
}

// p_src is in this texture's coordinates (margin included): the part of
// it that lies on the region is drawn, into the matching part of p_rect.
bool AtlasTexture::get_rect_region(const Rect2 &p_rect, const Rect2 &p_src, Rect2 &r_rect, Rect2 &r_src) const {
	// A zero source size would divide by zero when the scale is computed below.
	if (atlas.is_null() || p_src.size.x == 0 || p_src.size.y == 0)
		return false;
	Rect2 reg = _atlas_region(region, atlas);
	// The region's place inside this texture.
	Rect2 content(margin.pos, reg.size);
	// Normalise a flipped source or destination: flips are carried by the
	// sign of the destination size.
	Rect2 src = p_src;
	Rect2 dst = p_rect;
	// Clipping needs positive sizes. A source at x 40 with width -40 becomes x 0, width 40, and a
	// destination width of 80 turns into -80. If the destination was already negative, the two
	// flips cancel.
	if (src.size.x < 0) {
		src.pos.x += src.size.x;
		src.size.x = -src.size.x;
		dst.size.x = -dst.size.x;
	}
	if (src.size.y < 0) {
		src.pos.y += src.size.y;
		src.size.y = -src.size.y;
		dst.size.y = -dst.size.y;
	}
	// What falls in the margin is cut off here. A source lying entirely in the margin leaves
	// nothing, and the caller then draws nothing.
	Rect2 vis = src.clip(content);
	if (vis.size.x <= 0 || vis.size.y <= 0)
		return false;
	// The scale keeps the sign of the destination, so a negative value marks a mirrored axis.
	Vector2 scale(dst.size.x / src.size.x, dst.size.y / src.size.y);
	// Which side the visible part starts from depends on the flip.
	Vector2 rel = vis.pos - src.pos;
	Point2 pos = dst.pos;
	// The position stays the low corner even when mirrored; only the size is negative. Take a
	// source 40 wide whose visible part starts at 6 and is 32 wide, drawn 80 wide at x 100.
	// Unflipped, it lands at 100 + 6 * 2 = 112 with width 64. Mirrored, the 2 empty pixels on the
	// right come first: 100 + 2 * 2 = 104, with width -64.
	pos.x += scale.x >= 0 ? rel.x * scale.x : (src.size.x - rel.x - vis.size.x) * -scale.x;
	pos.y += scale.y >= 0 ? rel.y * scale.y : (src.size.y - rel.y - vis.size.y) * -scale.y;
	r_rect = Rect2(pos, Size2(vis.size.x * scale.x, vis.size.y * scale.y));
	// From this texture's coordinates to the atlas's: with margin.pos.x 6 and a region at x 128, a
	// visible part at 6 reads from 128. The size stays in unscaled atlas pixels.
	r_src = Rect2(vis.pos - margin.pos + reg.pos, vis.size);
	return true;
}

void AtlasTexture::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_atlas", "atlas:Texture"), &AtlasTexture::set_atlas);
	ObjectTypeDB::bind_method(_MD("get_atlas:Texture"), &AtlasTexture::get_atlas);
	ObjectTypeDB::bind_method(_MD("set_region", "region"), &AtlasTexture::set_region);
	ObjectTypeDB::bind_method(_MD("get_region"), &AtlasTexture::get_region);
	ObjectTypeDB::bind_method(_MD("set_margin", "margin"), &AtlasTexture::set_margin);
	ObjectTypeDB::bind_method(_MD("get_margin"), &AtlasTexture::get_margin);

	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "atlas", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_atlas", "get_atlas");
	ADD_PROPERTY(PropertyInfo(Variant::RECT2, "region"), "set_region", "get_region");
	ADD_PROPERTY(PropertyInfo(Variant::RECT2, "margin"), "set_margin", "get_margin");
}
