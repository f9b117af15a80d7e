/*
 * Implements the renderer's resource storage without drawing anything. Textures are kept as images
 * in main memory, while render targets, shaders, occluders and shadow buffers are small records,
 * each kind held by its own RID owner. A method looks its handle up in the matching owner and,
 * when it is unknown, reports an error and returns a neutral value. Records live until free() is
 * called on their handle or finish() clears the owners, which the destructor also does.
 */
#include "servers/visual/rasterizer_dummy.h"

RID RasterizerDummy::texture_create() {
	return texture_owner.make_rid(memnew(Texture));
}

void RasterizerDummy::texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND(!t);
	ERR_FAIL_COND(p_width <= 0 || p_height <= 0);
	t->width = p_width;
	t->height = p_height;
	t->format = p_format;
	t->flags = p_flags;
	// Allocating again replaces the stored image, so earlier pixels are lost, but a size override
	// set before stays in force.
	t->image = Image(p_width, p_height, false, p_format);
}

void RasterizerDummy::texture_set_data(RID p_texture, const Image &p_image) {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND(!t);
	ERR_FAIL_COND(p_image.empty());
	// Works on a copy because the source is const. The allocation decides format and size, and the
	// image is converted and resized to fit them, so the stored image keeps agreeing with the
	// texture's fields.
	Image img = p_image;
	if (img.get_format() != t->format)
		img.convert(t->format);
	if (img.get_width() != t->width || img.get_height() != t->height)
		img.resize(t->width, t->height);
	t->image = img;
}

void RasterizerDummy::texture_set_data_partial(RID p_texture, const Image &p_image, int p_src_x, int p_src_y, int p_src_w, int p_src_h, int p_dst_x, int p_dst_y) {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND(!t);
	ERR_FAIL_COND(p_src_w <= 0 || p_src_h <= 0 || p_src_x < 0 || p_src_y < 0 || p_src_x + p_src_w > p_image.get_width() || p_src_y + p_src_h > p_image.get_height());
	// No clipping is done: a block that sticks out is refused whole. On a texture 64 wide, a block
	// 8 wide at x 60 would end at 68 and fails. The limits are the allocated size, not the size
	// override.
	ERR_FAIL_COND(p_dst_x < 0 || p_dst_y < 0 || p_dst_x + p_src_w > t->width || p_dst_y + p_src_h > t->height);
	Image img = p_image;
	if (img.get_format() != t->format)
		img.convert(t->format);
	t->image.blit_rect(img, Rect2(p_src_x, p_src_y, p_src_w, p_src_h), Point2(p_dst_x, p_dst_y));
}

Image RasterizerDummy::texture_get_data(RID p_texture) const {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND_V(!t, Image());
	return t->image;
}

void RasterizerDummy::texture_set_flags(RID p_texture, uint32_t p_flags) {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND(!t);
	t->flags = p_flags;
}

uint32_t RasterizerDummy::texture_get_flags(RID p_texture) const {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND_V(!t, 0);
	return t->flags;
}

Image::Format RasterizerDummy::texture_get_format(RID p_texture) const {
	Texture *t = texture_owner.get(p_texture);
	// An unknown handle gives the same answer as a real grayscale texture, so callers cannot
	// detect the failure from the value.
	ERR_FAIL_COND_V(!t, Image::FORMAT_GRAYSCALE);
	return t->format;
}

int RasterizerDummy::texture_get_width(RID p_texture) const {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND_V(!t, 0);
	// An override of 0 means none, and each axis is decided alone: a 512x512 texture with override
	// (100, 0) reports 100x512. The stored image keeps its real size.
	return t->size_override_w ? t->size_override_w : t->width;
}

int RasterizerDummy::texture_get_height(RID p_texture) const {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND_V(!t, 0);
	return t->size_override_h ? t->size_override_h : t->height;
}

void RasterizerDummy::texture_set_size_override(RID p_texture, int p_width, int p_height) {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND(!t);
	ERR_FAIL_COND(p_width < 0 || p_height < 0);
	t->size_override_w = p_width;
	t->size_override_h = p_height;
}

RID RasterizerDummy::render_target_create() {
	RenderTarget *rt = memnew(RenderTarget);
	// The target owns this texture and frees it with itself. It has no allocation until
	// render_target_set_size() gets a positive size.
	rt->texture = texture_create();
	return render_target_owner.make_rid(rt);
}

void RasterizerDummy::render_target_set_size(RID p_render_target, int p_width, int p_height) {
	RenderTarget *rt = render_target_owner.get(p_render_target);
	ERR_FAIL_COND(!rt);
	// A zero or negative size is ignored without an error and the previous size stays. The same
	// texture is allocated again, so a handle obtained from render_target_get_texture() still
	// names it after a resize.
	if (p_width > 0 && p_height > 0)
		texture_allocate(rt->texture, p_width, p_height, Image::FORMAT_RGBA, 0);
}

RID RasterizerDummy::render_target_get_texture(RID p_render_target) const {
	RenderTarget *rt = render_target_owner.get(p_render_target);
	ERR_FAIL_COND_V(!rt, RID());
	return rt->texture;
}

RID RasterizerDummy::canvas_item_shader_create() {
	return shader_owner.make_rid(memnew(CanvasItemShader));
}

void RasterizerDummy::canvas_item_shader_set_code(RID p_shader, const String &p_fragment, const String &p_light) {
	CanvasItemShader *s = shader_owner.get(p_shader);
	ERR_FAIL_COND(!s);
	// The snippets are only stored, never compiled, so mistakes in them are not reported here.
	s->fragment = p_fragment;
	s->light = p_light;
}

RID RasterizerDummy::canvas_light_occluder_create() {
	return occluder_owner.make_rid(memnew(Occluder));
}

void RasterizerDummy::canvas_light_occluder_set_polylines(RID p_occluder, const DVector<Vector2> &p_lines) {
	Occluder *o = occluder_owner.get(p_occluder);
	ERR_FAIL_COND(!o);
	// Two points make one segment, so 6 points count as 3; an odd last point is dropped by the
	// division. The points themselves are not kept.
	o->segments = p_lines.size() / 2;
}

RID RasterizerDummy::canvas_light_shadow_buffer_create(int p_size) {
	ShadowBuffer *sb = memnew(ShadowBuffer);
	sb->size = p_size;
	return shadow_buffer_owner.make_rid(sb);
}

void RasterizerDummy::canvas_render_items(CanvasItem *p_item_list, int p_z, const Color &p_modulate, CanvasLight *p_light) {
	// Embedded viewports still run their record-keeping.
	for (CanvasItem *ci = p_item_list; ci; ci = ci->next) {
		if (ci->has_pending_viewport_draw) {
			// Cleared before the call, so an item met again during the nested drawing does not
			// start the same viewport a second time.
			ci->has_pending_viewport_draw = false;
			ci->pending_viewport_draw.drawer->draw_embedded_viewport(ci->pending_viewport_draw.viewport, ci->pending_viewport_draw.rect);
		}
	}
}

bool RasterizerDummy::free(RID p_rid) {
	if (Texture *t = texture_owner.getornull(p_rid)) {
		texture_owner.free(p_rid);
		memdelete(t);
	} else if (RenderTarget *rt = render_target_owner.getornull(p_rid)) {
		// The texture has to go while rt can still be read; after the memdelete its handle would
		// be lost.
		free(rt->texture);
		render_target_owner.free(p_rid);
		memdelete(rt);
	} else if (Occluder *o = occluder_owner.getornull(p_rid)) {
		occluder_owner.free(p_rid);
		memdelete(o);
	} else if (ShadowBuffer *sb = shadow_buffer_owner.getornull(p_rid)) {
		shadow_buffer_owner.free(p_rid);
		memdelete(sb);
	} else if (CanvasItemShader *s = shader_owner.getornull(p_rid)) {
		shader_owner.free(p_rid);
		memdelete(s);
	} else {
		return false;
	}
	return true;
}

void RasterizerDummy::finish() {
	// The handles are copied into a list first because free() removes entries from the owners. A
	// target's texture is listed as well, but is already gone with its target when its turn comes;
	// that call just returns false.
	List<RID> rids;
	render_target_owner.get_owned_list(&rids);
	texture_owner.get_owned_list(&rids);
	occluder_owner.get_owned_list(&rids);
	shadow_buffer_owner.get_owned_list(&rids);
	shader_owner.get_owned_list(&rids);
	for (List<RID>::Element *E = rids.front(); E; E = E->next())
		free(E->get());
}

RasterizerDummy::~RasterizerDummy() {
	// Inside a destructor this runs the class's own finish(). After an earlier finish() the owners
	// are empty and nothing is freed twice.
	finish();
}
