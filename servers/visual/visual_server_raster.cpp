/*
 * Records viewports, canvases, items and lights as they are set, and turns them into rasterizer
 * calls when draw() runs. Setters look the object up by its handle, mark a change and store the
 * value. draw() renders the render targets first and then the window: _draw_viewport() gathers the
 * lights, _render_canvas() sorts items into lists by z, and the rasterizer receives those lists.
 * Objects point at each other in both directions, so free() has to undo the links before it
 * deletes. Textures and shaders belong to the rasterizer, the 3D side to the scene object.
 */
#include "servers/visual/visual_server_raster.h"

#include "servers/visual/visual_server_scene.h"

#include "core/globals.h"
#include "core/math/geometry.h"
#include "core/os/os.h"

// --- Z lists ---------------------------------------------------------------

VisualServerRaster::ZLists::ZLists() {
	// reset() clears just the slots between min_z and max_z, so it relies on the others being null
	// from the start.
	memset(head, 0, sizeof(head));
	memset(tail, 0, sizeof(tail));
}

// Clears only the range used last time, so a canvas with few z values does not pay for the whole
// table. When empty, min_z is above max_z: a loop from one to the other runs zero times, and the
// first add() sets both.
void VisualServerRaster::ZLists::reset() {
	for (int i = min_z; i <= max_z; i++) {
		head[i] = nullptr;
		tail[i] = nullptr;
	}
	min_z = Z_LIST_COUNT;
	max_z = -1;
}

// Appending at the tail keeps items of one z in the order the tree walk reached them. The link is
// the item's own next field, so an item can be in one list at a time. That is why
// _render_canvas_item_tree() hands over its lists before a mirrored item is walked again.
void VisualServerRaster::ZLists::add(int p_index, Rasterizer::CanvasItem *p_item) {
	p_item->next = nullptr;
	if (tail[p_index])
		tail[p_index]->next = p_item;
	else
		head[p_index] = p_item;
	tail[p_index] = p_item;
	if (p_index < min_z)
		min_z = p_index;
	if (p_index > max_z)
		max_z = p_index;
}

Size2 VisualServerRaster::_window_size() const {
	// Without an OS object the size is zero, and _draw_cursors_and_margins() and set_boot_image()
	// then draw nothing.
	return OS::get_singleton() ? OS::get_singleton()->get_window_size() : Size2();
}

// --- Textures ----------------------------------------------------------------

RID VisualServerRaster::texture_create() {
	// A texture that was just created is not shown anywhere yet, so unlike the texture setters
	// this marks no change. The handle is the rasterizer's own, which is one reason why free()
	// asks the rasterizer first.
	return rasterizer->texture_create();
}

void VisualServerRaster::texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) {
	_changed();
	rasterizer->texture_allocate(p_texture, p_width, p_height, p_format, p_flags);
}

void VisualServerRaster::texture_set_data(RID p_texture, const Image &p_image) {
	_changed();
	rasterizer->texture_set_data(p_texture, p_image);
}

void VisualServerRaster::texture_set_data_partial(RID p_texture, const Image &p_image, int p_src_x, int p_src_y, int p_src_w, int p_src_h, int p_dst_x, int p_dst_y) {
	_changed();
	rasterizer->texture_set_data_partial(p_texture, p_image, p_src_x, p_src_y, p_src_w, p_src_h, p_dst_x, p_dst_y);
}

Image VisualServerRaster::texture_get_data(RID p_texture) const {
	return rasterizer->texture_get_data(p_texture);
}

void VisualServerRaster::texture_set_flags(RID p_texture, uint32_t p_flags) {
	_changed();
	rasterizer->texture_set_flags(p_texture, p_flags);
}

uint32_t VisualServerRaster::texture_get_flags(RID p_texture) const {
	return rasterizer->texture_get_flags(p_texture);
}

Image::Format VisualServerRaster::texture_get_format(RID p_texture) const {
	return rasterizer->texture_get_format(p_texture);
}

int VisualServerRaster::texture_get_width(RID p_texture) const {
	return rasterizer->texture_get_width(p_texture);
}

int VisualServerRaster::texture_get_height(RID p_texture) const {
	return rasterizer->texture_get_height(p_texture);
}

void VisualServerRaster::texture_set_size_override(RID p_texture, int p_width, int p_height) {
	_changed();
	rasterizer->texture_set_size_override(p_texture, p_width, p_height);
}

// --- Viewports ---------------------------------------------------------------

#define VIEWPORT_GET(m_ret)                               \
	Viewport *viewport = viewport_owner.get(p_viewport); \
	ERR_FAIL_COND_V(!viewport, m_ret)
// Both macros need a parameter named p_viewport and declare the local viewport. An unknown handle
// reports an error and returns, so they stand before _changed(): a failed call asks for no new
// frame.
#define VIEWPORT_GET_VOID()                               \
	Viewport *viewport = viewport_owner.get(p_viewport); \
	ERR_FAIL_COND(!viewport)

RID VisualServerRaster::viewport_create() {
	Viewport *viewport = memnew(Viewport);
	RID rid = viewport_owner.make_rid(viewport);
	// The viewport needs its own handle because canvases and items refer to it by RID;
	// _free_viewport() uses it to find and remove those references.
	viewport->self = rid;
	return rid;
}

// Here the screen number only matters by its sign: zero and above means the viewport is drawn in
// the window, below zero that it is not.
void VisualServerRaster::viewport_attach_to_screen(RID p_viewport, int p_screen) {
	VIEWPORT_GET_VOID();
	_changed();
	viewport->screen = p_screen;
	_update_screen_list(viewport);
}

void VisualServerRaster::viewport_detach(RID p_viewport) {
	VIEWPORT_GET_VOID();
	// Detaching a viewport that is on no screen is an error. After a successful detach it may
	// still appear in the window, if its render target is copied there.
	ERR_FAIL_COND(viewport->screen < 0);
	_changed();
	viewport->screen = -1;
	_update_screen_list(viewport);
}

// Rect2() turns the copying off. Another rect puts the viewport on the screen list as soon as it
// also has a render target, whichever of the two is set first.
void VisualServerRaster::viewport_set_render_target_to_screen_rect(RID p_viewport, const Rect2 &p_rect) {
	VIEWPORT_GET_VOID();
	_changed();
	viewport->rt_to_screen_rect = p_rect;
	_update_screen_list(viewport);
}

// Whether render_target is valid is the on/off state itself, so asking for the present state
// returns early. Switching on creates the target at the viewport's current size, requests a clear
// and lists the viewport for draw() unless its updates are disabled. Switching off frees the
// target and takes the viewport off that list.
void VisualServerRaster::viewport_set_as_render_target(RID p_viewport, bool p_enable) {
	VIEWPORT_GET_VOID();
	if (viewport->render_target.is_valid() == p_enable)
		return;
	_changed();
	if (!p_enable) {
		rasterizer->free(viewport->render_target);
		viewport->render_target = RID();
		int idx = rt_viewports.find(viewport);
		if (idx >= 0)
			rt_viewports.remove(idx);
	} else {
		viewport->render_target = rasterizer->render_target_create();
		rasterizer->render_target_set_size(viewport->render_target, viewport->rect.width, viewport->rect.height);
		viewport->render_target_clear = true;
		if (viewport->render_target_update_mode != RENDER_TARGET_UPDATE_DISABLED)
			rt_viewports.push_back(viewport);
	}
	// Neither a freed target nor a new one has anything to show, so draw() must not copy it to the
	// screen before it was rendered.
	viewport->rt_has_picture = false;
	_update_screen_list(viewport);
}

// rt_viewports holds the viewports that have a target and a mode other than disabled. Membership
// is worked out before and after the change, and only a difference touches the list. A viewport
// that goes from one active mode to another thus keeps its place in the drawing order.
void VisualServerRaster::viewport_set_render_target_update_mode(RID p_viewport, RenderTargetUpdateMode p_mode) {
	VIEWPORT_GET_VOID();
	if (viewport->render_target_update_mode == p_mode)
		return;
	_changed();
	bool was_listed = viewport->render_target.is_valid() && viewport->render_target_update_mode != RENDER_TARGET_UPDATE_DISABLED;
	viewport->render_target_update_mode = p_mode;
	bool listed = viewport->render_target.is_valid() && p_mode != RENDER_TARGET_UPDATE_DISABLED;
	if (was_listed && !listed) {
		int idx = rt_viewports.find(viewport);
		if (idx >= 0)
			rt_viewports.remove(idx);
	} else if (!was_listed && listed) {
		rt_viewports.push_back(viewport);
	}
}

VisualServer::RenderTargetUpdateMode VisualServerRaster::viewport_get_render_target_update_mode(RID p_viewport) const {
	VIEWPORT_GET(RENDER_TARGET_UPDATE_DISABLED);
	return viewport->render_target_update_mode;
}

RID VisualServerRaster::viewport_get_render_target_texture(RID p_viewport) const {
	VIEWPORT_GET(RID());
	// Asked anew on each call, since switching the target off and on again creates another one.
	// Without a target the answer is an invalid RID.
	return viewport->render_target.is_valid() ? rasterizer->render_target_get_texture(viewport->render_target) : RID();
}

void VisualServerRaster::viewport_set_render_target_vflip(RID p_viewport, bool p_enable) {
	VIEWPORT_GET_VOID();
	_changed();
	viewport->render_target_vflip = p_enable;
}

bool VisualServerRaster::viewport_get_render_target_vflip(RID p_viewport) const {
	VIEWPORT_GET(false);
	return viewport->render_target_vflip;
}

void VisualServerRaster::viewport_set_render_target_clear_on_new_frame(RID p_viewport, bool p_enable) {
	VIEWPORT_GET_VOID();
	_changed();
	viewport->render_target_clear_on_new_frame = p_enable;
}

bool VisualServerRaster::viewport_get_render_target_clear_on_new_frame(RID p_viewport) const {
	VIEWPORT_GET(false);
	return viewport->render_target_clear_on_new_frame;
}

// A request for one clear: _draw_viewport() drops the flag once it has cleared.
// render_target_clear_on_new_frame, in contrast, stays set and clears at each drawing.
void VisualServerRaster::viewport_render_target_clear(RID p_viewport) {
	VIEWPORT_GET_VOID();
	_changed();
	viewport->render_target_clear = true;
}

// The picture is taken at the end of the viewport's next drawing, so viewport_get_screen_capture()
// has it only after a later draw().
void VisualServerRaster::viewport_queue_screen_capture(RID p_viewport) {
	VIEWPORT_GET_VOID();
	_changed();
	viewport->queue_capture = true;
}

// Reading takes the picture away: the stored image is replaced by an empty one, although the
// method is const. A second call answers an empty image until another capture was queued and
// drawn.
Image VisualServerRaster::viewport_get_screen_capture(RID p_viewport) const {
	VIEWPORT_GET(Image());
	Image capture = viewport->capture;
	viewport->capture = Image();
	return capture;
}

void VisualServerRaster::viewport_set_rect(RID p_viewport, const ViewportRect &p_rect) {
	VIEWPORT_GET_VOID();
	if (viewport->rect == p_rect)
		return;
	_changed();
	viewport->rect = p_rect;
	// The target follows the viewport's size. Its old picture no longer counts, so the copy to the
	// screen waits until the target was rendered again.
	if (viewport->render_target.is_valid()) {
		rasterizer->render_target_set_size(viewport->render_target, p_rect.width, p_rect.height);
		viewport->rt_has_picture = false;
	}
}

VisualServer::ViewportRect VisualServerRaster::viewport_get_rect(RID p_viewport) const {
	VIEWPORT_GET(ViewportRect());
	return viewport->rect;
}

void VisualServerRaster::viewport_set_hide_scenario(RID p_viewport, bool p_hide) {
	VIEWPORT_GET_VOID();
	_changed();
	viewport->hide_scenario = p_hide;
}

void VisualServerRaster::viewport_set_hide_canvas(RID p_viewport, bool p_hide) {
	VIEWPORT_GET_VOID();
	_changed();
	viewport->hide_canvas = p_hide;
}

void VisualServerRaster::viewport_set_disable_environment(RID p_viewport, bool p_disable) {
	VIEWPORT_GET_VOID();
	_changed();
	viewport->disable_environment = p_disable;
}

// The handle is stored as given. _draw_viewport() renders the scene only when camera and scenario
// are both set, so the order of the two calls does not matter.
void VisualServerRaster::viewport_attach_camera(RID p_viewport, RID p_camera) {
	VIEWPORT_GET_VOID();
	_changed();
	viewport->camera = p_camera;
}

void VisualServerRaster::viewport_set_scenario(RID p_viewport, RID p_scenario) {
	VIEWPORT_GET_VOID();
	_changed();
	viewport->scenario = p_scenario;
}

RID VisualServerRaster::viewport_get_attached_camera(RID p_viewport) const {
	VIEWPORT_GET(RID());
	return viewport->camera;
}

RID VisualServerRaster::viewport_get_scenario(RID p_viewport) const {
	VIEWPORT_GET(RID());
	return viewport->scenario;
}

// Links both ways. The viewport keeps the canvas pointer together with a transform and a layer, so
// two viewports can show one canvas differently. The canvas remembers the viewport's handle, which
// lets free() take the entry out of the map before the pointer goes stale. Attaching the same
// canvas twice to a viewport is an error.
void VisualServerRaster::viewport_attach_canvas(RID p_viewport, RID p_canvas) {
	VIEWPORT_GET_VOID();
	Canvas *canvas = canvas_owner.get(p_canvas);
	ERR_FAIL_COND(!canvas);
	ERR_FAIL_COND(viewport->canvas_map.has(p_canvas));
	_changed();
	Viewport::CanvasData cd;
	cd.canvas = canvas;
	viewport->canvas_map[p_canvas] = cd;
	canvas->viewports.insert(p_viewport);
}

void VisualServerRaster::viewport_remove_canvas(RID p_viewport, RID p_canvas) {
	VIEWPORT_GET_VOID();
	Canvas *canvas = canvas_owner.get(p_canvas);
	ERR_FAIL_COND(!canvas);
	ERR_FAIL_COND(!viewport->canvas_map.has(p_canvas));
	_changed();
	viewport->canvas_map.erase(p_canvas);
	canvas->viewports.erase(p_viewport);
}

void VisualServerRaster::viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Matrix32 &p_offset) {
	VIEWPORT_GET_VOID();
	Map<RID, Viewport::CanvasData>::Element *E = viewport->canvas_map.find(p_canvas);
	ERR_FAIL_COND(!E);
	_changed();
	E->get().transform = p_offset;
}

Matrix32 VisualServerRaster::viewport_get_canvas_transform(RID p_viewport, RID p_canvas) const {
	VIEWPORT_GET(Matrix32());
	const Map<RID, Viewport::CanvasData>::Element *E = viewport->canvas_map.find(p_canvas);
	ERR_FAIL_COND_V(!E, Matrix32());
	return E->get().transform;
}

void VisualServerRaster::viewport_set_transparent_background(RID p_viewport, bool p_enabled) {
	VIEWPORT_GET_VOID();
	_changed();
	viewport->transparent_bg = p_enabled;
}

bool VisualServerRaster::viewport_has_transparent_background(RID p_viewport) const {
	VIEWPORT_GET(false);
	return viewport->transparent_bg;
}

void VisualServerRaster::viewport_set_global_canvas_transform(RID p_viewport, const Matrix32 &p_transform) {
	VIEWPORT_GET_VOID();
	_changed();
	viewport->global_transform = p_transform;
}

Matrix32 VisualServerRaster::viewport_get_global_canvas_transform(RID p_viewport) const {
	VIEWPORT_GET(Matrix32());
	return viewport->global_transform;
}

// Canvases on higher layers are drawn later and so end up on top. The layer_min and layer_max of
// the lights are compared with this number as well.
void VisualServerRaster::viewport_set_canvas_layer(RID p_viewport, RID p_canvas, int p_layer) {
	VIEWPORT_GET_VOID();
	Map<RID, Viewport::CanvasData>::Element *E = viewport->canvas_map.find(p_canvas);
	ERR_FAIL_COND(!E);
	_changed();
	E->get().layer = p_layer;
}

// --- Canvases ----------------------------------------------------------------

RID VisualServerRaster::canvas_create() {
	return canvas_owner.make_rid(memnew(Canvas));
}

// The mirroring is stored in the canvas's entry for the child, not in the item. It therefore
// exists only for items directly on the canvas and is lost when the item gets a new parent.
// _render_canvas() uses the offset as the distance of the extra copies.
void VisualServerRaster::canvas_set_item_mirroring(RID p_canvas, RID p_item, const Point2 &p_mirroring) {
	Canvas *canvas = canvas_owner.get(p_canvas);
	ERR_FAIL_COND(!canvas);
	CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND(!canvas_item);
	int idx = canvas->find_item(canvas_item);
	ERR_FAIL_COND(idx==-1);
	_changed();
	canvas->child_items.ptrw()[idx].mirror = p_mirroring;
}

Point2 VisualServerRaster::canvas_get_item_mirroring(RID p_canvas, RID p_item) const {
	Canvas *canvas = canvas_owner.get(p_canvas);
	ERR_FAIL_COND_V(!canvas, Point2());
	CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND_V(!canvas_item, Point2());
	int idx = canvas->find_item(canvas_item);
	ERR_FAIL_COND_V(idx==-1, Point2());
	return canvas->child_items[idx].mirror;
}

void VisualServerRaster::canvas_set_modulate(RID p_canvas, const Color &p_color) {
	Canvas *canvas = canvas_owner.get(p_canvas);
	ERR_FAIL_COND(!canvas);
	_changed();
	canvas->modulate = p_color;
}

// --- Canvas items -------------------------------------------------------------

#define CANVAS_ITEM_GET_VOID()                                \
	CanvasItem *canvas_item = canvas_item_owner.get(p_item); \
	ERR_FAIL_COND(!canvas_item)
// m_ret is what a query answers for an unknown handle, after the error was reported.
#define CANVAS_ITEM_GET(m_ret)                                \
	CanvasItem *canvas_item = canvas_item_owner.get(p_item); \
	ERR_FAIL_COND_V(!canvas_item, m_ret)

RID VisualServerRaster::canvas_item_create() {
	return canvas_item_owner.make_rid(memnew(CanvasItem));
}

// A parent handle can name a canvas or another item, so both owners are tried. The item's own
// parent is cleared in either case, even if the parent is no longer found.
void VisualServerRaster::_canvas_item_remove_from_parent(CanvasItem *p_item) {
	if (!p_item->parent.is_valid())
		return;
	if (Canvas *canvas = canvas_owner.getornull(p_item->parent)) {
		canvas->erase_item(p_item);
	} else if (CanvasItem *item_owner = canvas_item_owner.getornull(p_item->parent)) {
		int idx = item_owner->child_items.find(p_item);
		if (idx >= 0)
			item_owner->child_items.remove(idx);
	}
	p_item->parent = RID();
}

// Whether p_rid names p_ancestor or one of the items below it.
bool VisualServerRaster::_is_item_or_descendant(const CanvasItem *p_ancestor, RID p_rid) const {
	// Climbs from p_rid through the parents. The climb ends at a canvas or at an empty parent, as
	// canvas_item_owner knows neither. p_rid naming the ancestor itself also counts, so an item
	// cannot become its own parent.
	CanvasItem *ci = canvas_item_owner.getornull(p_rid);
	while (ci) {
		if (ci == p_ancestor)
			return true;
		ci = canvas_item_owner.getornull(ci->parent);
	}
	return false;
}

void VisualServerRaster::canvas_item_set_parent(RID p_item, RID p_parent) {
	CANVAS_ITEM_GET_VOID();
	if (p_parent.is_valid()) {
		// An item under its own descendant would be drawn forever.
		ERR_FAIL_COND(_is_item_or_descendant(canvas_item, p_parent));
	}
	_changed();
	// The check for a cycle has to come before this, because from here on the item has left its
	// old place. A handle that is neither a canvas nor an item fails further down, and the item
	// then stays without a parent.
	_canvas_item_remove_from_parent(canvas_item);
	if (!p_parent.is_valid())
		return;
	if (Canvas *canvas = canvas_owner.getornull(p_parent)) {
		Canvas::ChildItem ci;
		ci.item = canvas_item;
		// New children go last, which puts them in front of siblings with the same z.
		canvas->child_items.push_back(ci);
	} else if (CanvasItem *item_owner = canvas_item_owner.getornull(p_parent)) {
		item_owner->child_items.push_back(canvas_item);
	} else {
		ERR_FAIL();
	}
	canvas_item->parent = p_parent;
}

RID VisualServerRaster::canvas_item_get_parent(RID p_item) const {
	CANVAS_ITEM_GET(RID());
	return canvas_item->parent;
}

void VisualServerRaster::canvas_item_set_visible(RID p_item, bool p_visible) {
	CANVAS_ITEM_GET_VOID();
	_changed();
	canvas_item->visible = p_visible;
}

bool VisualServerRaster::canvas_item_is_visible(RID p_item) const {
	CANVAS_ITEM_GET(false);
	return canvas_item->visible;
}

void VisualServerRaster::canvas_item_set_light_mask(RID p_item, int p_mask) {
	CANVAS_ITEM_GET_VOID();
	_changed();
	canvas_item->light_mask = p_mask;
}

void VisualServerRaster::canvas_item_set_blend_mode(RID p_item, MaterialBlendMode p_blend) {
	CANVAS_ITEM_GET_VOID();
	_changed();
	canvas_item->blend_mode = p_blend;
}

// An invalid handle stops the item from showing a viewport; a handle that names something else is
// refused. The item keeps the RID, not a pointer: _render_canvas_item() prepares the embedded
// drawing from it, and _free_viewport() clears it when the viewport goes.
void VisualServerRaster::canvas_item_attach_viewport(RID p_item, RID p_viewport) {
	CANVAS_ITEM_GET_VOID();
	ERR_FAIL_COND(p_viewport.is_valid() && !viewport_owner.owns(p_viewport));
	_changed();
	canvas_item->viewport = p_viewport;
}

void VisualServerRaster::canvas_item_set_transform(RID p_item, const Matrix32 &p_transform) {
	CANVAS_ITEM_GET_VOID();
	_changed();
	canvas_item->xform = p_transform;
}

void VisualServerRaster::canvas_item_set_clip(RID p_item, bool p_clip) {
	CANVAS_ITEM_GET_VOID();
	_changed();
	canvas_item->clip = p_clip;
}

void VisualServerRaster::canvas_item_set_distance_field_mode(RID p_item, bool p_distance_field) {
	CANVAS_ITEM_GET_VOID();
	_changed();
	canvas_item->distance_field = p_distance_field;
}

void VisualServerRaster::canvas_item_set_custom_rect(RID p_item, bool p_custom_rect, const Rect2 &p_rect) {
	CANVAS_ITEM_GET_VOID();
	_changed();
	canvas_item->custom_rect = p_custom_rect;
	// With the custom rect switched off, rect still holds the caller's rectangle, so it is marked
	// dirty to be worked out from the commands again.
	if (p_custom_rect)
		canvas_item->rect = p_rect;
	else
		canvas_item->rect_dirty = true;
}

void VisualServerRaster::canvas_item_set_opacity(RID p_item, float p_opacity) {
	CANVAS_ITEM_GET_VOID();
	_changed();
	canvas_item->opacity = p_opacity;
}

// An unknown handle answers -1, which no sensible opacity equals.
float VisualServerRaster::canvas_item_get_opacity(RID p_item, float p_opacity) const {
	CANVAS_ITEM_GET(-1);
	return canvas_item->opacity;
}

void VisualServerRaster::canvas_item_set_self_opacity(RID p_item, float p_self_opacity) {
	CANVAS_ITEM_GET_VOID();
	_changed();
	canvas_item->self_opacity = p_self_opacity;
}

float VisualServerRaster::canvas_item_get_self_opacity(RID p_item, float p_self_opacity) const {
	CANVAS_ITEM_GET(-1);
	return canvas_item->self_opacity;
}

// Such a child is drawn after its parent and so in front of it; the others are drawn before the
// parent, behind it. Both hold among items of the same z.
void VisualServerRaster::canvas_item_set_on_top(RID p_item, bool p_on_top) {
	CANVAS_ITEM_GET_VOID();
	_changed();
	canvas_item->ontop = p_on_top;
}

bool VisualServerRaster::canvas_item_is_on_top(RID p_item) const {
	CANVAS_ITEM_GET(false);
	return canvas_item->ontop;
}

// --- Recording ------------------------------------------------------------------

typedef Rasterizer::CanvasItem RCanvasItem;

// The recorders that draw work alike: they build a command, append it to the item and set
// rect_dirty, since the item's bounds decide whether it is drawn at all. The commands stay on the
// item from frame to frame until canvas_item_clear(), so unchanged items need not be recorded
// again.
void VisualServerRaster::canvas_item_add_line(RID p_item, const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width, bool p_antialiased) {
	CANVAS_ITEM_GET_VOID();
	RCanvasItem::CommandLine *line = memnew(RCanvasItem::CommandLine);
	line->color = p_color;
	line->from = p_from;
	line->to = p_to;
	line->width = p_width;
	line->antialiased = p_antialiased;
	canvas_item->rect_dirty = true;
	canvas_item->commands.push_back(line);
	_changed();
}

void VisualServerRaster::canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) {
	CANVAS_ITEM_GET_VOID();
	RCanvasItem::CommandRect *rect = memnew(RCanvasItem::CommandRect);
	rect->modulate = p_color;
	rect->rect = p_rect;
	canvas_item->rect_dirty = true;
	canvas_item->commands.push_back(rect);
	_changed();
}

void VisualServerRaster::canvas_item_add_circle(RID p_item, const Point2 &p_pos, float p_radius, const Color &p_color) {
	CANVAS_ITEM_GET_VOID();
	RCanvasItem::CommandCircle *circle = memnew(RCanvasItem::CommandCircle);
	circle->color = p_color;
	circle->pos = p_pos;
	circle->radius = p_radius;
	canvas_item->rect_dirty = true;
	canvas_item->commands.push_back(circle);
	_changed();
}

void VisualServerRaster::_add_texture_rect(CanvasItem *p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src, uint8_t p_flags, const Color &p_modulate, bool p_transpose) {
	RCanvasItem::CommandRect *rect = memnew(RCanvasItem::CommandRect);
	rect->modulate = p_modulate;
	rect->rect = p_rect;
	rect->texture = p_texture;
	rect->source = p_src;
	rect->flags = p_flags;
	// A negative size asks for a flip: the sign becomes a flag, and the stored size is positive. A
	// rect at (10, 10) of size -32 by 16 is kept at (10, 10) as 32 by 16 with FLAG_FLIP_H.
	if (p_rect.size.x < 0) {
		rect->flags |= RCanvasItem::CommandRect::FLAG_FLIP_H;
		rect->rect.size.x = -rect->rect.size.x;
	}
	if (p_rect.size.y < 0) {
		rect->flags |= RCanvasItem::CommandRect::FLAG_FLIP_V;
		rect->rect.size.y = -rect->rect.size.y;
	}
	// The swap comes after the flips, so FLAG_FLIP_H follows the sign of the width the caller
	// gave, not that of the swapped one. A size of 32 by 16 is stored as 16 by 32.
	if (p_transpose) {
		rect->flags |= RCanvasItem::CommandRect::FLAG_TRANSPOSE;
		SWAP(rect->rect.size.x, rect->rect.size.y);
	}
	p_item->rect_dirty = true;
	p_item->commands.push_back(rect);
	_changed();
}

void VisualServerRaster::canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose) {
	CANVAS_ITEM_GET_VOID();
	uint8_t flags = 0;
	Rect2 src;
	// Tiling takes a source region as large as the rect itself. A rect of 256 by 128 reads 256 by
	// 128 source pixels, which is 4 by 2 repeats of a 64 by 64 texture. The sizes lose their sign
	// here because a region has no direction; _add_texture_rect() still sees the signed rect and
	// sets the flips.
	if (p_tile) {
		flags = RCanvasItem::CommandRect::FLAG_REGION | RCanvasItem::CommandRect::FLAG_TILE;
		src = Rect2(0, 0, Math::abs(p_rect.size.x), Math::abs(p_rect.size.y));
	}
	_add_texture_rect(canvas_item, p_rect, p_texture, src, flags, p_modulate, p_transpose);
}

void VisualServerRaster::canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) {
	CANVAS_ITEM_GET_VOID();
	_add_texture_rect(canvas_item, p_rect, p_texture, p_src_rect, RCanvasItem::CommandRect::FLAG_REGION, p_modulate, p_transpose);
}

void VisualServerRaster::canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center, const Color &p_modulate) {
	CANVAS_ITEM_GET_VOID();
	RCanvasItem::CommandStyle *style = memnew(RCanvasItem::CommandStyle);
	style->texture = p_texture;
	style->rect = p_rect;
	style->source = p_source;
	style->draw_center = p_draw_center;
	style->color = p_modulate;
	// Two vectors carry four margins: x and y of p_topleft are left and top, those of
	// p_bottomright are right and bottom.
	style->margin[MARGIN_LEFT] = p_topleft.x;
	style->margin[MARGIN_TOP] = p_topleft.y;
	style->margin[MARGIN_RIGHT] = p_bottomright.x;
	style->margin[MARGIN_BOTTOM] = p_bottomright.y;
	canvas_item->rect_dirty = true;
	canvas_item->commands.push_back(style);
	_changed();
}

void VisualServerRaster::canvas_item_add_primitive(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, float p_width) {
	CANVAS_ITEM_GET_VOID();
	// Colours and uvs are read per point: none, or one per point.
	int ps = p_points.size();
	// Checked before the command is allocated, so a mismatch leaves the item as it was. Four
	// points accept no colours, one or four, and no uvs or four.
	ERR_FAIL_COND(!p_colors.empty() && p_colors.size()!=ps && p_colors.size()!=1);
	ERR_FAIL_COND(!p_uvs.empty() && p_uvs.size()!=ps);
	RCanvasItem::CommandPrimitive *prim = memnew(RCanvasItem::CommandPrimitive);
	prim->texture = p_texture;
	prim->points = p_points;
	prim->uvs = p_uvs;
	if (p_colors.size() == 1 && ps > 1) {
		// One colour serves every point.
		prim->colors.resize(ps);
		for (int i = 0; i < ps; i++)
			prim->colors.ptrw()[i] = p_colors[0];
	} else {
		prim->colors = p_colors;
	}
	prim->width = p_width;
	canvas_item->rect_dirty = true;
	canvas_item->commands.push_back(prim);
	_changed();
}

// p_count is the number of indices to draw or, without indices, the number of points. It is not
// the number of triangles.
RCanvasItem::CommandPolygon *VisualServerRaster::_make_polygon(const Vector<int> &p_indices, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, int p_count) {
	RCanvasItem::CommandPolygon *polygon = memnew(RCanvasItem::CommandPolygon);
	polygon->texture = p_texture;
	polygon->points = p_points;
	polygon->uvs = p_uvs;
	polygon->colors = p_colors;
	polygon->indices = p_indices;
	polygon->count = p_count;
	return polygon;
}

void VisualServerRaster::canvas_item_add_polygon(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture) {
	CANVAS_ITEM_GET_VOID();
	int ps = p_points.size();
	ERR_FAIL_COND(!p_colors.empty() && p_colors.size()!=ps && p_colors.size()!=1);
	ERR_FAIL_COND(!p_uvs.empty() && p_uvs.size()!=ps);

	// The outline is split into triangles once, when it is recorded, and not at each drawing. If
	// no triangles come out of it, the call fails with nothing recorded.
	Vector<int> indices = Geometry::triangulate_polygon(p_points);
	ERR_FAIL_COND_V(indices.empty(), );

	RCanvasItem::CommandPolygon *polygon = _make_polygon(indices, p_points, p_colors, p_uvs, p_texture, indices.size());
	canvas_item->rect_dirty = true;
	canvas_item->commands.push_back(polygon);
	_changed();
}

// Every index must name a point.
static bool _indices_in_range(const int *p_indices, int p_count, int p_points) {
	for (int i = 0; i < p_count; i++) {
		if (p_indices[i] < 0 || p_indices[i] >= p_points)
			return false;
	}
	return true;
}

void VisualServerRaster::canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, int p_count) {
	CANVAS_ITEM_GET_VOID();
	int ps = p_points.size();
	ERR_FAIL_COND(!p_colors.empty() && p_colors.size()!=ps && p_colors.size()!=1);
	ERR_FAIL_COND(!p_uvs.empty() && p_uvs.size()!=ps);

	Vector<int> indices = p_indices;
	// p_count counts triangles: 2 means 6 indices, or 6 points when there are no indices. -1 asks
	// for the whole array and is replaced below; any other negative value is caught by the range
	// check.
	int count = p_count * 3;
	if (indices.empty()) {
		ERR_FAIL_COND(ps % 3 != 0);
		if (p_count == -1)
			count = ps;
	} else {
		ERR_FAIL_COND(indices.size() % 3 != 0);
		if (p_count == -1)
			count = indices.size();
	}
	// The drawn range lies inside the arrays, and every index names a point.
	ERR_FAIL_COND(count < 0 || count > (indices.empty() ? ps : indices.size()));
	// Only the part to be drawn is looked at: with 9 indices and a p_count of 2, the first 6.
	ERR_FAIL_COND(!indices.empty() && !_indices_in_range(indices.ptr(), count, ps));

	RCanvasItem::CommandPolygon *polygon = _make_polygon(indices, p_points, p_colors, p_uvs, p_texture, count);
	canvas_item->rect_dirty = true;
	canvas_item->commands.push_back(polygon);
	_changed();
}

void VisualServerRaster::canvas_item_add_triangle_array_ptr(RID p_item, int p_count, const int *p_indices, const Point2 *p_points, const Color *p_colors, const Point2 *p_uvs, RID p_texture) {
	CANVAS_ITEM_GET_VOID();
	ERR_FAIL_COND(p_count <= 0);
	ERR_FAIL_COND(p_points == __null);

	// The caller's arrays are copied now: the command outlives the call.
	int count = p_count * 3;
	// The caller gives no number of points, so it is derived. Without indices each triangle has
	// three points of its own. With indices it is the highest index plus one: 0, 1, 2, 2, 1, 3 are
	// 6 indices but need 4 points. The caller's points, and its uvs and colours if given, must
	// hold that many.
	int vertices = count;
	if (p_indices) {
		vertices = 0;
		for (int i = 0; i < count; i++) {
			// A negative index would point before the arrays. The loop runs before the command is
			// allocated, so leaving here has nothing to clean up.
			ERR_FAIL_COND(p_indices[i] < 0);
			vertices = MAX(vertices, p_indices[i] + 1);
		}
	}
	RCanvasItem::CommandPolygon *polygon = memnew(RCanvasItem::CommandPolygon);
	polygon->type = RCanvasItem::Command::TYPE_POLYGON_PTR;
	polygon->texture = p_texture;
	polygon->count = count;
	polygon->points.resize(vertices);
	memcpy(polygon->points.ptrw(), p_points, sizeof(Point2) * vertices);
	if (p_indices) {
		polygon->indices.resize(count);
		memcpy(polygon->indices.ptrw(), p_indices, sizeof(int) * count);
	}
	if (p_uvs) {
		polygon->uvs.resize(vertices);
		memcpy(polygon->uvs.ptrw(), p_uvs, sizeof(Point2) * vertices);
	}
	if (p_colors) {
		polygon->colors.resize(vertices);
		for (int i = 0; i < vertices; i++)
			polygon->colors.ptrw()[i] = p_colors[i];
	}
	canvas_item->rect_dirty = true;
	canvas_item->commands.push_back(polygon);
	_changed();
}

void VisualServerRaster::canvas_item_add_set_transform(RID p_item, const Matrix32 &p_transform) {
	CANVAS_ITEM_GET_VOID();
	RCanvasItem::CommandTransform *tr = memnew(RCanvasItem::CommandTransform);
	tr->xform = p_transform;
	// rect_dirty is not set here: a transform draws nothing itself, and the drawing commands
	// recorded after it set the flag.
	canvas_item->commands.push_back(tr);
	_changed();
}

void VisualServerRaster::canvas_item_add_set_blend_mode(RID p_item, MaterialBlendMode p_blend) {
	CANVAS_ITEM_GET_VOID();
	RCanvasItem::CommandBlendMode *bm = memnew(RCanvasItem::CommandBlendMode);
	bm->blend_mode = p_blend;
	canvas_item->commands.push_back(bm);
	_changed();
}

void VisualServerRaster::canvas_item_add_clip_ignore(RID p_item, bool p_ignore) {
	CANVAS_ITEM_GET_VOID();
	RCanvasItem::CommandClipIgnore *ci = memnew(RCanvasItem::CommandClipIgnore);
	ci->ignore = p_ignore;
	canvas_item->commands.push_back(ci);
	_changed();
}

void VisualServerRaster::canvas_item_set_sort_children_by_y(RID p_item, bool p_enable) {
	CANVAS_ITEM_GET_VOID();
	_changed();
	canvas_item->sort_y = p_enable;
}

void VisualServerRaster::canvas_item_set_z(RID p_item, int p_z) {
	// Keeps p_z - CANVAS_ITEM_Z_MIN a valid slot of the z lists for items whose z is absolute, as
	// _render_canvas_item() clamps only relative ones.
	ERR_FAIL_COND(p_z<CANVAS_ITEM_Z_MIN || p_z>CANVAS_ITEM_Z_MAX);
	CANVAS_ITEM_GET_VOID();
	_changed();
	canvas_item->z = p_z;
}

void VisualServerRaster::canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enable) {
	CANVAS_ITEM_GET_VOID();
	_changed();
	canvas_item->z_relative = p_enable;
}

// The record is allocated on first use and then reused. Its mere presence gets the item into the z
// lists, even without commands. A p_rect equal to Rect2() sets full instead of limiting the copy
// to a rectangle.
void VisualServerRaster::canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enable, const Rect2 &p_rect) {
	CANVAS_ITEM_GET_VOID();
	_changed();
	if (!p_enable) {
		if (canvas_item->copy_back_buffer) {
			memdelete(canvas_item->copy_back_buffer);
			canvas_item->copy_back_buffer = nullptr;
		}
		return;
	}
	if (!canvas_item->copy_back_buffer)
		canvas_item->copy_back_buffer = memnew(RCanvasItem::CopyBackBuffer);
	canvas_item->copy_back_buffer->rect = p_rect;
	canvas_item->copy_back_buffer->full = p_rect == Rect2();
}

void VisualServerRaster::canvas_item_clear(RID p_item) {
	CANVAS_ITEM_GET_VOID();
	_changed();
	canvas_item->clear();
}

// Takes the item out of its siblings and puts it back at the end, in front of those with the same
// z. On a canvas the whole entry moves, so the mirroring is kept. An item without a parent stays
// as it is.
void VisualServerRaster::canvas_item_raise(RID p_item) {
	CANVAS_ITEM_GET_VOID();
	if (Canvas *canvas = canvas_owner.getornull(canvas_item->parent)) {
		int idx = canvas->find_item(canvas_item);
		ERR_FAIL_COND(idx<0);
		Canvas::ChildItem ci = canvas->child_items[idx];
		canvas->child_items.remove(idx);
		canvas->child_items.push_back(ci);
	} else if (CanvasItem *item_owner = canvas_item_owner.getornull(canvas_item->parent)) {
		int idx = item_owner->child_items.find(canvas_item);
		ERR_FAIL_COND(idx<0);
		item_owner->child_items.remove(idx);
		item_owner->child_items.push_back(canvas_item);
	}
	_changed();
}

// An invalid handle removes the material, while an unknown one is an error that changes nothing.
// The item keeps a bare pointer, so free() goes through the items and clears it when the material
// is deleted.
void VisualServerRaster::canvas_item_set_material(RID p_item, RID p_material) {
	CANVAS_ITEM_GET_VOID();
	Rasterizer::CanvasItemMaterial *material = nullptr;
	if (p_material.is_valid()) {
		material = canvas_item_material_owner.get(p_material);
		ERR_FAIL_COND(!material);
	}
	_changed();
	canvas_item->material = material;
}

void VisualServerRaster::canvas_item_set_use_parent_material(RID p_item, bool p_enable) {
	CANVAS_ITEM_GET_VOID();
	_changed();
	canvas_item->use_parent_material = p_enable;
}

// --- Canvas lights --------------------------------------------------------------

#define LIGHT_GET_VOID()                                                 \
	Rasterizer::CanvasLight *clight = canvas_light_owner.get(p_light); \
	ERR_FAIL_COND(!clight)

RID VisualServerRaster::canvas_light_create() {
	return canvas_light_owner.make_rid(memnew(Rasterizer::CanvasLight));
}

// An invalid p_canvas just detaches the light. An unknown one fails before anything has moved. The
// light leaves its old canvas before it joins the new one, so attaching it to the canvas it is
// already on works too.
void VisualServerRaster::canvas_light_attach_to_canvas(RID p_light, RID p_canvas) {
	LIGHT_GET_VOID();
	Canvas *canvas = nullptr;
	if (p_canvas.is_valid()) {
		canvas = canvas_owner.get(p_canvas);
		ERR_FAIL_COND(!canvas);
	}
	_changed();
	if (Canvas *old = canvas_owner.getornull(clight->canvas))
		old->lights.erase(clight);
	clight->canvas = canvas ? p_canvas : RID();
	if (canvas)
		canvas->lights.insert(clight);
}

void VisualServerRaster::canvas_light_set_enabled(RID p_light, bool p_enabled) {
	LIGHT_GET_VOID();
	_changed();
	clight->enabled = p_enabled;
}

void VisualServerRaster::canvas_light_set_scale(RID p_light, float p_scale) {
	LIGHT_GET_VOID();
	_changed();
	clight->scale = p_scale;
}

void VisualServerRaster::canvas_light_set_transform(RID p_light, const Matrix32 &p_transform) {
	LIGHT_GET_VOID();
	_changed();
	clight->xform = p_transform;
}

void VisualServerRaster::canvas_light_set_texture(RID p_light, RID p_texture) {
	LIGHT_GET_VOID();
	_changed();
	clight->texture = p_texture;
}

void VisualServerRaster::canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) {
	LIGHT_GET_VOID();
	_changed();
	clight->texture_offset = p_offset;
}

void VisualServerRaster::canvas_light_set_color(RID p_light, const Color &p_color) {
	LIGHT_GET_VOID();
	_changed();
	clight->color = p_color;
}

void VisualServerRaster::canvas_light_set_height(RID p_light, float p_height) {
	LIGHT_GET_VOID();
	_changed();
	clight->height = p_height;
}

void VisualServerRaster::canvas_light_set_energy(RID p_light, float p_energy) {
	LIGHT_GET_VOID();
	_changed();
	clight->energy = p_energy;
}

// Both ends belong to the range, as _light_mask_canvas_items() compares with >= and <=. The layer
// range below is inclusive in the same way, but it selects whole canvases.
void VisualServerRaster::canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) {
	LIGHT_GET_VOID();
	_changed();
	clight->z_min = p_min_z;
	clight->z_max = p_max_z;
}

void VisualServerRaster::canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) {
	LIGHT_GET_VOID();
	_changed();
	clight->layer_min = p_min_layer;
	clight->layer_max = p_max_layer;
}

void VisualServerRaster::canvas_light_set_item_mask(RID p_light, int p_mask) {
	LIGHT_GET_VOID();
	_changed();
	clight->item_mask = p_mask;
}

void VisualServerRaster::canvas_light_set_item_shadow_mask(RID p_light, int p_mask) {
	LIGHT_GET_VOID();
	_changed();
	clight->item_shadow_mask = p_mask;
}

void VisualServerRaster::canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) {
	LIGHT_GET_VOID();
	_changed();
	clight->mode = p_mode;
}

// The buffer itself is the switch: shadows are on while shadow_buffer is valid, so a light without
// shadows holds no buffer. The wanted size lives in shadow_buffer_size and outlasts switching off.
void VisualServerRaster::canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) {
	LIGHT_GET_VOID();
	if (clight->shadow_buffer.is_valid() == p_enabled)
		return;
	_changed();
	if (p_enabled) {
		clight->shadow_buffer = rasterizer->canvas_light_shadow_buffer_create(clight->shadow_buffer_size);
	} else {
		rasterizer->free(clight->shadow_buffer);
		clight->shadow_buffer = RID();
	}
}

void VisualServerRaster::canvas_light_set_shadow_buffer_size(RID p_light, int p_size) {
	LIGHT_GET_VOID();
	ERR_FAIL_COND(p_size<32 || p_size>16384);
	_changed();
	clight->shadow_buffer_size = nearest_power_of_2(p_size);
	// A buffer in use is replaced by one of the new size. With shadows off only the number is
	// stored, and it is used when they are switched on.
	if (clight->shadow_buffer.is_valid()) {
		rasterizer->free(clight->shadow_buffer);
		clight->shadow_buffer = rasterizer->canvas_light_shadow_buffer_create(clight->shadow_buffer_size);
	}
}

void VisualServerRaster::canvas_light_set_shadow_esm_multiplier(RID p_light, float p_multiplier) {
	LIGHT_GET_VOID();
	_changed();
	clight->shadow_esm_mult = p_multiplier;
}

void VisualServerRaster::canvas_light_set_shadow_color(RID p_light, const Color &p_color) {
	LIGHT_GET_VOID();
	_changed();
	clight->shadow_color = p_color;
}

// --- Occluders ------------------------------------------------------------------

#define OCCLUDER_GET_VOID()                                                                     \
	Rasterizer::CanvasLightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder); \
	ERR_FAIL_COND(!occluder)

RID VisualServerRaster::canvas_light_occluder_create() {
	return canvas_light_occluder_owner.make_rid(memnew(Rasterizer::CanvasLightOccluderInstance));
}

// Same steps as for lights: look up the new canvas first, then leave the old one, then join. The
// sets on the canvas hold bare pointers, which free() removes from both ends.
void VisualServerRaster::canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) {
	OCCLUDER_GET_VOID();
	Canvas *canvas = nullptr;
	if (p_canvas.is_valid()) {
		canvas = canvas_owner.get(p_canvas);
		ERR_FAIL_COND(!canvas);
	}
	_changed();
	if (Canvas *old = canvas_owner.getornull(occluder->canvas))
		old->occluders.erase(occluder);
	occluder->canvas = canvas ? p_canvas : RID();
	if (canvas)
		canvas->occluders.insert(occluder);
}

void VisualServerRaster::canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) {
	OCCLUDER_GET_VOID();
	_changed();
	occluder->enabled = p_enabled;
}

void VisualServerRaster::canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) {
	OCCLUDER_GET_VOID();
	CanvasLightOccluderPolygon *polygon = nullptr;
	if (p_polygon.is_valid()) {
		polygon = canvas_light_occluder_polygon_owner.get(p_polygon);
		ERR_FAIL_COND(!polygon);
	}
	_changed();
	if (CanvasLightOccluderPolygon *old = canvas_light_occluder_polygon_owner.getornull(occluder->polygon))
		old->owners.erase(occluder);
	// The instance copies the polygon's buffer handle, bounds and cull mode, so drawing need not
	// look the polygon up. In return the polygon lists the instance among its owners, and the
	// polygon setters below write later changes into those copies.
	occluder->polygon = polygon ? p_polygon : RID();
	occluder->polygon_buffer = RID();
	if (polygon) {
		occluder->polygon_buffer = polygon->occluder;
		occluder->aabb_cache = polygon->aabb;
		occluder->cull_mode = polygon->cull_mode;
		polygon->owners.insert(occluder);
	}
}

void VisualServerRaster::canvas_light_occluder_set_transform(RID p_occluder, const Matrix32 &p_xform) {
	OCCLUDER_GET_VOID();
	_changed();
	occluder->xform = p_xform;
}

void VisualServerRaster::canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) {
	OCCLUDER_GET_VOID();
	_changed();
	occluder->light_mask = p_mask;
}

RID VisualServerRaster::canvas_occluder_polygon_create() {
	CanvasLightOccluderPolygon *polygon = memnew(CanvasLightOccluderPolygon);
	// Created once and kept for the polygon's whole life, so the polygon_buffer copied into the
	// instances stays right when the shape changes.
	polygon->occluder = rasterizer->canvas_light_occluder_create();
	return canvas_light_occluder_polygon_owner.make_rid(polygon);
}

void VisualServerRaster::canvas_occluder_polygon_set_shape(RID p_polygon, const DVector<Vector2> &p_shape, bool p_closed) {
	// Fewer than three points need no rewriting: two already form one segment, none empties the
	// shape, and a single point is refused by the check for an even count.
	if (p_shape.size() < 3) {
		canvas_occluder_polygon_set_shape_as_lines(p_polygon, p_shape);
		return;
	}
	DVector<Vector2> lines;
	int n = p_shape.size();
	// Each segment is written out with both its ends. Four points, closed, give 4 segments and 8
	// points, the last going from point 3 back to point 0 through the modulo. Open, they give 3
	// segments and 6 points.
	int segments = p_closed ? n : n - 1;
	lines.resize(segments * 2);
	{
		// The block ends the read and write access before the array is passed on.
		DVector<Vector2>::Write w = lines.write();
		DVector<Vector2>::Read r = p_shape.read();
		for (int i = 0; i < segments; i++) {
			w[i * 2 + 0] = r[i];
			w[i * 2 + 1] = r[(i + 1) % n];
		}
	}
	canvas_occluder_polygon_set_shape_as_lines(p_polygon, lines);
}

void VisualServerRaster::canvas_occluder_polygon_set_shape_as_lines(RID p_polygon, const DVector<Vector2> &p_shape) {
	CanvasLightOccluderPolygon *polygon = canvas_light_occluder_polygon_owner.get(p_polygon);
	ERR_FAIL_COND(!polygon);
	ERR_FAIL_COND(p_shape.size()&1);
	_changed();
	int n = p_shape.size();
	polygon->active = n > 0;
	polygon->aabb = Rect2();
	{
		DVector<Vector2>::Read r = p_shape.read();
		for (int i = 0; i < n; i++) {
			// The box starts at the first point with no size. Growing the empty Rect2() instead
			// would pull the origin in: points between (10, 10) and (20, 20) would get a box from
			// (0, 0).
			if (i == 0)
				polygon->aabb = Rect2(r[i], Size2());
			else
				polygon->aabb.expand_to(r[i]);
		}
	}
	rasterizer->canvas_light_occluder_set_polylines(polygon->occluder, p_shape);
	// The instances are culled by their own copy of the bounds, so without this loop they would
	// still be judged by the old shape.
	for (Set<Rasterizer::CanvasLightOccluderInstance *>::Element *E = polygon->owners.front(); E; E = E->next())
		E->get()->aabb_cache = polygon->aabb;
}

void VisualServerRaster::canvas_occluder_polygon_set_cull_mode(RID p_polygon, CanvasOccluderPolygonCullMode p_mode) {
	CanvasLightOccluderPolygon *polygon = canvas_light_occluder_polygon_owner.get(p_polygon);
	ERR_FAIL_COND(!polygon);
	_changed();
	polygon->cull_mode = p_mode;
	for (Set<Rasterizer::CanvasLightOccluderInstance *>::Element *E = polygon->owners.front(); E; E = E->next())
		E->get()->cull_mode = p_mode;
}

// --- Materials ------------------------------------------------------------------

RID VisualServerRaster::canvas_item_shader_create() {
	return rasterizer->canvas_item_shader_create();
}

void VisualServerRaster::canvas_item_shader_set_code(RID p_shader, const String &p_fragment, const String &p_light) {
	_changed();
	rasterizer->canvas_item_shader_set_code(p_shader, p_fragment, p_light);
}

RID VisualServerRaster::canvas_item_material_create() {
	return canvas_item_material_owner.make_rid(memnew(Rasterizer::CanvasItemMaterial));
}

void VisualServerRaster::canvas_item_material_set_shader(RID p_material, RID p_shader) {
	Rasterizer::CanvasItemMaterial *material = canvas_item_material_owner.get(p_material);
	ERR_FAIL_COND(!material);
	_changed();
	material->shader = p_shader;
}

void VisualServerRaster::canvas_item_material_set_shader_param(RID p_material, const StringName &p_param, const Variant &p_value) {
	Rasterizer::CanvasItemMaterial *material = canvas_item_material_owner.get(p_material);
	ERR_FAIL_COND(!material);
	_changed();
	// A nil value deletes the parameter. Asking for it afterwards answers nil, the same as for one
	// that was not set.
	if (p_value.get_type() == Variant::NIL)
		material->shader_param.erase(p_param);
	else
		material->shader_param[p_param] = p_value;
}

Variant VisualServerRaster::canvas_item_material_get_shader_param(RID p_material, const StringName &p_param) const {
	Rasterizer::CanvasItemMaterial *material = canvas_item_material_owner.get(p_material);
	ERR_FAIL_COND_V(!material, Variant());
	const Map<StringName, Variant>::Element *E = material->shader_param.find(p_param);
	return E ? E->get() : Variant();
}

void VisualServerRaster::canvas_item_material_set_shading_mode(RID p_material, CanvasItemShadingMode p_mode) {
	Rasterizer::CanvasItemMaterial *material = canvas_item_material_owner.get(p_material);
	ERR_FAIL_COND(!material);
	_changed();
	material->shading_mode = p_mode;
}

// --- Cursors and black bars ---------------------------------------------------------

void VisualServerRaster::cursor_set_rotation(float p_rotation, int p_cursor) {
	ERR_FAIL_INDEX(p_cursor, MAX_CURSORS);
	_changed();
	cursors[p_cursor].rotation = p_rotation;
}

void VisualServerRaster::cursor_set_texture(RID p_texture, const Point2 &p_center_offset, int p_cursor, const Rect2 &p_region) {
	ERR_FAIL_INDEX(p_cursor, MAX_CURSORS);
	_changed();
	cursors[p_cursor].texture = p_texture;
	cursors[p_cursor].center = p_center_offset;
	cursors[p_cursor].region = p_region;
}

void VisualServerRaster::cursor_set_visible(bool p_visible, int p_cursor) {
	ERR_FAIL_INDEX(p_cursor, MAX_CURSORS);
	_changed();
	cursors[p_cursor].visible = p_visible;
}

void VisualServerRaster::cursor_set_pos(const Point2 &p_pos, int p_cursor) {
	ERR_FAIL_INDEX(p_cursor, MAX_CURSORS);
	// A cursor that has not moved must not count as a change, or has_changed() would ask for a
	// frame with the same picture.
	if (cursors[p_cursor].pos == p_pos)
		return;
	_changed();
	cursors[p_cursor].pos = p_pos;
}

void VisualServerRaster::black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) {
	_changed();
	black_margin[MARGIN_LEFT] = p_left;
	black_margin[MARGIN_TOP] = p_top;
	black_margin[MARGIN_RIGHT] = p_right;
	black_margin[MARGIN_BOTTOM] = p_bottom;
}

void VisualServerRaster::black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) {
	_changed();
	black_image[MARGIN_LEFT] = p_left;
	black_image[MARGIN_TOP] = p_top;
	black_image[MARGIN_RIGHT] = p_right;
	black_image[MARGIN_BOTTOM] = p_bottom;
}

// --- Freeing -----------------------------------------------------------------------

void VisualServerRaster::_free_viewport(Viewport *p_viewport) {
	if (p_viewport->render_target.is_valid())
		rasterizer->free(p_viewport->render_target);
	// rt_viewports and screen_list hold bare pointers, so an entry left in either would be used by
	// the next draw(). Both are searched whatever the viewport's state.
	int idx = rt_viewports.find(p_viewport);
	if (idx >= 0)
		rt_viewports.remove(idx);
	int shown = screen_list.find(p_viewport);
	if (shown >= 0)
		screen_list.remove(shown);
	for (Map<RID, Viewport::CanvasData>::Element *E = p_viewport->canvas_map.front(); E; E = E->next())
		E->get().canvas->viewports.erase(p_viewport->self);
	// Items showing this viewport show nothing now.
	List<RID> items;
	canvas_item_owner.get_owned_list(&items);
	for (List<RID>::Element *E = items.front(); E; E = E->next()) {
		CanvasItem *ci = canvas_item_owner.getornull(E->get());
		if (ci && ci->viewport == p_viewport->self)
			ci->viewport = RID();
	}
	viewport_owner.free(p_viewport->self);
	memdelete(p_viewport);
}

// Asks the rasterizer, then the scene, then the owners of this class; the first that knows the
// handle ends the search. Each branch clears what points at the object before deleting it. What
// depends on an object is not deleted with it: the children of an item and the items, lights and
// occluders of a canvas live on without a parent or canvas.
void VisualServerRaster::free(RID p_rid) {
	if (!p_rid.is_valid())
		return;
	_changed();
	if (rasterizer->free(p_rid))
		return;
	if (scene->free(p_rid))
		return;

	if (CanvasItem *canvas_item = canvas_item_owner.getornull(p_rid)) {
		_canvas_item_remove_from_parent(canvas_item);
		for (int i = 0; i < canvas_item->child_items.size(); i++)
			canvas_item->child_items[i]->parent = RID();
		if (canvas_item->copy_back_buffer)
			memdelete(canvas_item->copy_back_buffer);
		canvas_item_owner.free(p_rid);
		memdelete(canvas_item);
	} else if (Canvas *canvas = canvas_owner.getornull(p_rid)) {
		// The viewports' maps hold the bare canvas pointer, so their entries must go before the
		// canvas does.
		for (Set<RID>::Element *E = canvas->viewports.front(); E; E = E->next()) {
			Viewport *vp = viewport_owner.getornull(E->get());
			if (vp)
				vp->canvas_map.erase(p_rid);
		}
		for (int i = 0; i < canvas->child_items.size(); i++)
			canvas->child_items[i].item->parent = RID();
		for (Set<Rasterizer::CanvasLight *>::Element *E = canvas->lights.front(); E; E = E->next())
			E->get()->canvas = RID();
		for (Set<Rasterizer::CanvasLightOccluderInstance *>::Element *E = canvas->occluders.front(); E; E = E->next())
			E->get()->canvas = RID();
		canvas_owner.free(p_rid);
		memdelete(canvas);
	} else if (Viewport *viewport = viewport_owner.getornull(p_rid)) {
		_free_viewport(viewport);
	} else if (Rasterizer::CanvasLight *clight = canvas_light_owner.getornull(p_rid)) {
		if (Canvas *c = canvas_owner.getornull(clight->canvas))
			c->lights.erase(clight);
		// The buffer was created for this light alone and would otherwise be left behind in the
		// rasterizer.
		if (clight->shadow_buffer.is_valid())
			rasterizer->free(clight->shadow_buffer);
		canvas_light_owner.free(p_rid);
		memdelete(clight);
	} else if (Rasterizer::CanvasLightOccluderInstance *occluder = canvas_light_occluder_owner.getornull(p_rid)) {
		if (CanvasLightOccluderPolygon *polygon = canvas_light_occluder_polygon_owner.getornull(occluder->polygon))
			polygon->owners.erase(occluder);
		if (Canvas *c = canvas_owner.getornull(occluder->canvas))
			c->occluders.erase(occluder);
		canvas_light_occluder_owner.free(p_rid);
		memdelete(occluder);
	} else if (CanvasLightOccluderPolygon *polygon = canvas_light_occluder_polygon_owner.getornull(p_rid)) {
		rasterizer->free(polygon->occluder);
		// The instances stay alive without a shape. Both the handle and the copied buffer have to
		// go, as the rasterizer's occluder was just freed.
		for (Set<Rasterizer::CanvasLightOccluderInstance *>::Element *E = polygon->owners.front(); E; E = E->next()) {
			E->get()->polygon = RID();
			E->get()->polygon_buffer = RID();
		}
		canvas_light_occluder_polygon_owner.free(p_rid);
		memdelete(polygon);
	} else if (Rasterizer::CanvasItemMaterial *material = canvas_item_material_owner.getornull(p_rid)) {
		List<RID> items;
		// A material keeps no list of its users, so all items are looked through for the pointer.
		canvas_item_owner.get_owned_list(&items);
		for (List<RID>::Element *E = items.front(); E; E = E->next()) {
			CanvasItem *ci = canvas_item_owner.getornull(E->get());
			if (ci && ci->material == material)
				ci->material = nullptr;
		}
		canvas_item_material_owner.free(p_rid);
		memdelete(material);
	} else {
		ERR_EXPLAIN("Invalid ID");
		ERR_FAIL();
	}
}

// --- Drawing --------------------------------------------------------------------------

void VisualServerRaster::_render_canvas_item(CanvasItem *p_item, const Matrix32 &p_transform, const Rect2 &p_clip_rect, float p_opacity, int p_z, ZLists *p_z_lists, CanvasItem *p_canvas_clip, CanvasItem *p_material_owner) {
	// Walks the item and its descendants and puts those to be drawn into the list of their z. The
	// transform, opacity, clip and material owner found on the way are left in the items for the
	// rasterizer. p_transform, p_opacity and p_z are what the parent hands down.
	CanvasItem *ci = p_item;
	// p_opacity comes from the ancestors and does not include the item's own. The branch below a
	// transparent item therefore ends one level further down, when its children receive the
	// product.
	if (!ci->visible || p_opacity < 0.007)
		return;

	Rect2 rect = ci->get_rect();
	Matrix32 xform = p_transform * ci->xform;
	Rect2 global_rect = xform.xform(rect);
	// xform is relative to the viewport, while p_clip_rect carries the viewport's place in the
	// window. In a viewport at (100, 50) an item at (10, 10) is tested at (110, 60).
	global_rect.pos += p_clip_rect.pos;

	ci->has_pending_viewport_draw = false;
	// The viewport shown by the item is not drawn now, only described, with this server as the
	// drawer. Its rect is in whole window pixels, hence the offset of viewport_rect. The size
	// takes the length of each axis: 100 by 50 under a scale of 2 becomes 200 by 100.
	if (ci->viewport.is_valid() && global_rect.intersects(p_clip_rect)) {
		ci->has_pending_viewport_draw = true;
		ci->pending_viewport_draw.drawer = this;
		ci->pending_viewport_draw.viewport = ci->viewport;
		Vector2 origin = xform.get_origin();
		ci->pending_viewport_draw.rect.pos = Vector2((int)(origin.x + viewport_rect.x), (int)(origin.y + viewport_rect.y));
		ci->pending_viewport_draw.rect.size = Size2((int)(rect.size.x * xform.elements[0].length()), (int)(rect.size.y * xform.elements[1].length()));
	}

	// An item that uses its parent's material points at the nearest ancestor with one of its own
	// and hands the same ancestor on. Otherwise it becomes the owner for its descendants, and a
	// null material_owner marks an item that uses its own.
	if (ci->use_parent_material && p_material_owner) {
		ci->material_owner = p_material_owner;
	} else {
		p_material_owner = ci;
		ci->material_owner = nullptr;
	}

	float opacity = ci->opacity * p_opacity;

	// The children, copied to the shared scratch (sorted by y if asked);
	// positions only, since deeper levels may grow the scratch.
	int child_base = child_scratch.size();
	int child_count = ci->child_items.size();
	if (child_count) {
		CanvasItem **dst = child_scratch.append(child_count);
		if (!dst)
			return;
		memcpy(dst, ci->child_items.ptr(), sizeof(CanvasItem *) * child_count);
		if (ci->sort_y) {
			// Insertion sort: stable, and y-sorted children are usually
			// almost in order from the last frame.
			for (int i = 1; i < child_count; i++) {
				CanvasItem *v = dst[i];
				float y = v->xform.elements[2].y;
				int j = i;
				// Strictly greater, so children at the same height keep their order. The y
				// compared is the position relative to the parent: 30, 10, 20 ends as 10, 20, 30.
				while (j > 0 && dst[j - 1]->xform.elements[2].y > y) {
					dst[j] = dst[j - 1];
					j--;
				}
				dst[j] = v;
			}
		}
	}

	// A nested clip can only get smaller, since it is cut with the enclosing one. An item that
	// does not clip hands the enclosing owner on, so each descendant finds its nearest clipping
	// ancestor through final_clip_owner.
	if (ci->clip) {
		if (p_canvas_clip != nullptr)
			ci->final_clip_rect = p_canvas_clip->final_clip_rect.clip(global_rect);
		else
			ci->final_clip_rect = global_rect;
		ci->final_clip_owner = ci;
	} else {
		ci->final_clip_owner = p_canvas_clip;
	}

	// Relative values add up along the tree: 5 from the parent and 3 here make 8, and the children
	// start from 8. The clamp keeps the sum within the range that indexes the z lists, however
	// deep the tree is.
	if (ci->z_relative)
		p_z = CLAMP(p_z + ci->z, CANVAS_ITEM_Z_MIN, CANVAS_ITEM_Z_MAX);
	else
		p_z = ci->z;

	// Added before the item itself, so these children are drawn behind it; the loop after it adds
	// those in front. This order decides only among items of equal z, because the lists are drawn
	// from the lowest z up.
	for (int i = 0; i < child_count; i++) {
		CanvasItem *child = child_scratch[child_base + i];
		if (!child->ontop)
			_render_canvas_item(child, xform, p_clip_rect, opacity, p_z, p_z_lists, static_cast<CanvasItem *>(ci->final_clip_owner), p_material_owner);
	}

	if (ci->copy_back_buffer)
		ci->copy_back_buffer->screen_rect = xform.xform(ci->copy_back_buffer->rect).clip(p_clip_rect);

	// Lying outside the clip rect drops only this item, since its children are walked in any case
	// and may lie elsewhere. A pending viewport or a back buffer copy gets the item listed even
	// without commands.
	if ((!ci->commands.empty() && p_clip_rect.intersects(global_rect)) || ci->has_pending_viewport_draw || ci->copy_back_buffer) {
		ci->final_transform = xform;
		// opacity goes on to the children, self_opacity concerns this item alone. With 0.5 from
		// the ancestors and 0.5 for both values here, the children receive 0.25 and the item is
		// drawn at 0.125.
		ci->final_opacity = opacity * ci->self_opacity;
		ci->global_rect_cache = global_rect;
		// Back to coordinates relative to the viewport, in which the cached transforms of the
		// lights are kept too; _light_mask_canvas_items() compares the two.
		ci->global_rect_cache.pos -= p_clip_rect.pos;
		ci->light_masked = false;
		// Slot 0 is the lowest allowed z, so that negative values can index the table.
		p_z_lists->add(p_z - CANVAS_ITEM_Z_MIN, ci);
	}

	for (int i = 0; i < child_count; i++) {
		CanvasItem *child = child_scratch[child_base + i];
		if (child->ontop)
			_render_canvas_item(child, xform, p_clip_rect, opacity, p_z, p_z_lists, static_cast<CanvasItem *>(ci->final_clip_owner), p_material_owner);
	}

	// child_scratch works as a stack shared by all levels: this cuts off the children copied by
	// this call and leaves those of the callers in place.
	child_scratch.resize(child_base);
}

// Marks the items reached by at least one mask light: they share a mask bit, the z lies in the
// light's range and the rects overlap. One p_z is enough, as all items of a list have the same z.
void VisualServerRaster::_light_mask_canvas_items(int p_z, Rasterizer::CanvasItem *p_list, Rasterizer::CanvasLight *p_masked_lights) {
	for (Rasterizer::CanvasItem *ci = p_list; ci; ci = ci->next) {
		for (Rasterizer::CanvasLight *light = p_masked_lights; light; light = light->mask_next_ptr) {
			if ((ci->light_mask & light->item_mask) && p_z >= light->z_min && p_z <= light->z_max && ci->global_rect_cache.intersects_transformed(light->xform_cache, light->rect_cache))
				ci->light_masked = true;
		}
	}
}

// Walks one item tree into its own lists and hands them to the rasterizer at once. The walk stores
// its results in the items, so the tree can be walked again with another transform only after the
// first copy was drawn.
void VisualServerRaster::_render_canvas_item_tree(CanvasItem *p_item, const Matrix32 &p_transform, const Rect2 &p_clip_rect, Rasterizer::CanvasLight *p_lights, Rasterizer::CanvasLight *p_masked_lights, bool p_masking) {
	ERR_FAIL_COND(canvas_depth < 0);
	// The pool holds pointers, so when a nested drawing makes it grow, the lists in use further
	// out stay where they are.
	while (z_lists_pool.size() <= canvas_depth)
		z_lists_pool.push_back(memnew(ZLists));
	ZLists *z_lists = z_lists_pool[canvas_depth];
	z_lists->reset();

	// Embedded viewports drawn from inside this canvas use the next level.
	canvas_depth++;
	_render_canvas_item(p_item, p_transform, p_clip_rect, 1, 0, z_lists, nullptr, nullptr);
	for (int i = z_lists->min_z; i <= z_lists->max_z; i++) {
		if (!z_lists->head[i])
			continue;
		if (p_masking && p_masked_lights)
			_light_mask_canvas_items(CANVAS_ITEM_Z_MIN + i, z_lists->head[i], p_masked_lights);
		rasterizer->canvas_render_items(z_lists->head[i], CANVAS_ITEM_Z_MIN + i, Color(1, 1, 1, 1), p_lights);
	}
	canvas_depth--;
}

void VisualServerRaster::_render_canvas(Canvas *p_canvas, const Matrix32 &p_transform, Rasterizer::CanvasLight *p_lights, Rasterizer::CanvasLight *p_masked_lights) {
	rasterizer->canvas_begin();

	int l = p_canvas->child_items.size();
	const Canvas::ChildItem *ci = p_canvas->child_items.ptr();

	// One mirrored child sends the whole canvas down the second path, where each child of the
	// canvas is drawn by itself. There z orders the items within one child's tree, while on the
	// first path it orders them across the canvas.
	bool has_mirror = false;
	for (int i = 0; i < l; i++) {
		if (ci[i].mirror.x || ci[i].mirror.y) {
			has_mirror = true;
			break;
		}
	}

	// Includes the viewport's place in the window, unlike the clip rect _draw_viewport() uses for
	// the lights.
	Rect2 clip_rect(viewport_rect.x, viewport_rect.y, viewport_rect.width, viewport_rect.height);

	while (z_lists_pool.size() <= canvas_depth)
		z_lists_pool.push_back(memnew(ZLists));
	ZLists *z_lists = z_lists_pool[canvas_depth];

	if (!has_mirror) {
		z_lists->reset();
		// Raised while the lists are in use, so a viewport embedded in this canvas takes the next
		// set of lists and does not overwrite this one.
		canvas_depth++;
		for (int i = 0; i < l; i++)
			_render_canvas_item(ci[i].item, p_transform, clip_rect, 1, 0, z_lists, nullptr, nullptr);
		for (int i = z_lists->min_z; i <= z_lists->max_z; i++) {
			if (!z_lists->head[i])
				continue;
			// light_masked has to be settled before the list is handed over.
			if (p_masked_lights)
				_light_mask_canvas_items(CANVAS_ITEM_Z_MIN + i, z_lists->head[i], p_masked_lights);
			rasterizer->canvas_render_items(z_lists->head[i], CANVAS_ITEM_Z_MIN + i, p_canvas->modulate, p_lights);
		}
		canvas_depth--;
		return;
	}

	// Each child is drawn as it stands and then once more for each mirrored axis, plus the corner
	// if both are set. A mirror of (1024, 0) gives two copies, (1024, 600) gives four.
	for (int i = 0; i < l; i++) {
		const Canvas::ChildItem &child = ci[i];
		Matrix32 shifted;
		_render_canvas_item_tree(child.item, p_transform, clip_rect, p_lights, nullptr, false);
		if (child.mirror.x) {
			shifted = p_transform;
			shifted.translate(child.mirror.x, 0);
			_render_canvas_item_tree(child.item, shifted, clip_rect, p_lights, nullptr, false);
		}
		if (child.mirror.y) {
			shifted = p_transform;
			shifted.translate(0, child.mirror.y);
			_render_canvas_item_tree(child.item, shifted, clip_rect, p_lights, nullptr, false);
		}
		if (child.mirror.x && child.mirror.y) {
			shifted = p_transform;
			shifted.translate(child.mirror.x, child.mirror.y);
			_render_canvas_item_tree(child.item, shifted, clip_rect, p_lights, nullptr, false);
		}
	}
}

// The entry for viewports prepared in pending_viewport_draw. If the viewport no longer exists,
// nothing is drawn. p_rect is in window pixels; its position is added to the viewport's own and
// its size replaces the viewport's.
void VisualServerRaster::draw_embedded_viewport(RID p_viewport, const Rect2 &p_rect) {
	Viewport *vp = viewport_owner.getornull(p_viewport);
	if (!vp)
		return;
	_draw_viewport(vp, (int)p_rect.pos.x, (int)p_rect.pos.y, (int)p_rect.size.x, (int)p_rect.size.y);
}

// Draws one viewport into the current target: clear, 3D scene, canvases, then a capture if one is
// queued. It can be entered again for a viewport embedded in a canvas, so it remembers the rect it
// found and lists itself in viewport_stack while it runs.
void VisualServerRaster::_draw_viewport(Viewport *p_viewport, int p_ofs_x, int p_ofs_y, int p_parent_w, int p_parent_h) {
	// A viewport shown inside its own canvas (directly or further down)
	// would draw itself forever.
	for (int i = 0; i < viewport_depth; i++) {
		if (viewport_stack[i] == p_viewport) {
			ERR_EXPLAIN("A viewport cannot be drawn inside its own canvas.");
			ERR_FAIL();
		}
	}
	// The checks come before the viewport is put on the stack, so returning here leaves the stack
	// balanced.
	ERR_FAIL_COND(viewport_depth >= MAX_VIEWPORT_NESTING);

	ViewportRect desired_rect = p_viewport->rect;
	ViewportRect old_rect = viewport_rect;
	// A parent size counts only if both sides are non-zero. A viewport of 640 by 480 at (0, 0),
	// embedded at (100, 50) with 320 by 240, is drawn at (100, 50) with 320 by 240.
	if (p_parent_w != 0 && p_parent_h != 0) {
		desired_rect.width = p_parent_w;
		desired_rect.height = p_parent_h;
	}
	ERR_FAIL_COND(desired_rect.width<=0 || desired_rect.height<=0);
	desired_rect.x += p_ofs_x;
	desired_rect.y += p_ofs_y;

	// A viewport with a render target sets the rect in any case, as the target may just have been
	// switched.
	if (p_viewport->render_target.is_valid() || viewport_rect != desired_rect) {
		rasterizer->set_viewport(desired_rect);
		viewport_rect = desired_rect;
	}

	viewport_stack[viewport_depth++] = p_viewport;

	if (p_viewport->render_target_clear_on_new_frame || p_viewport->render_target_clear) {
		if (p_viewport->transparent_bg)
			rasterizer->clear_viewport(Color(0, 0, 0, 0));
		else
			rasterizer->clear_viewport(clear_color);
		p_viewport->render_target_clear = false;
	}

	// The scene goes first, so the canvases land on top of it.
	if (!p_viewport->hide_scenario && p_viewport->camera.is_valid() && p_viewport->scenario.is_valid())
		scene->render_camera(p_viewport->camera, p_viewport->scenario, viewport_rect);

	if (!p_viewport->hide_canvas) {
		// Lights are handled in the viewport's own coordinates, so this rect starts at zero and
		// leaves out the window offset.
		Rect2 clip_rect(0, 0, viewport_rect.width, viewport_rect.height);
		// One light can be in several lists at the same time, so each list has its own link field:
		// filter_next_ptr for the lights in view, shadows_next_ptr and mask_next_ptr for two
		// subsets of them, and next_ptr for the choice made per canvas.
		Rasterizer::CanvasLight *lights = nullptr;
		Rasterizer::CanvasLight *lights_with_shadow = nullptr;
		Rasterizer::CanvasLight *lights_with_mask = nullptr;
		Rect2 shadow_rect;

		canvas_order_scratch.clear();
		for (Map<RID, Viewport::CanvasData>::Element *E = p_viewport->canvas_map.front(); E; E = E->next()) {
			Matrix32 xf = p_viewport->global_transform * E->get().transform;
			Canvas *canvas = E->get().canvas;
			for (Set<Rasterizer::CanvasLight *>::Element *F = canvas->lights.front(); F; F = F->next()) {
				Rasterizer::CanvasLight *cl = F->get();
				if (!cl->enabled || !cl->texture.is_valid())
					continue;
				Size2 tsize(rasterizer->texture_get_width(cl->texture), rasterizer->texture_get_height(cl->texture));
				tsize *= cl->scale;
				// A light of no size covers nothing (and its texture matrix
				// would have no inverse).
				if (tsize.x == 0 || tsize.y == 0)
					continue;
				// The texture is centred on the light and then moved by texture_offset. One of 256
				// by 128 at scale 2 covers 512 by 256, so without an offset the rect starts at
				// (-256, -128).
				Vector2 offset = tsize / 2.0;
				cl->rect_cache = Rect2(-offset + cl->texture_offset, tsize);
				cl->xform_cache = xf * cl->xform;
				if (clip_rect.intersects_transformed(cl->xform_cache, cl->rect_cache)) {
					cl->filter_next_ptr = lights;
					lights = cl;
					// This matrix stretches the unit square over the light's rect, and xform_cache
					// carries it into the viewport. The inverse takes a position in the viewport
					// to 0 to 1 across the light's texture.
					Matrix32 scale;
					scale.scale(cl->rect_cache.size);
					scale.elements[2] = cl->rect_cache.pos;
					cl->light_shader_xform = (cl->xform_cache * scale).affine_inverse();
					cl->light_shader_pos = cl->xform_cache.elements[2];
					if (cl->shadow_buffer.is_valid() && shadows_enabled) {
						cl->shadows_next_ptr = lights_with_shadow;
						// The first light sets the rect and later ones widen it. Merging the first
						// with the empty rect would stretch the area to the origin and let in
						// occluders that matter to no light.
						if (lights_with_shadow == nullptr)
							shadow_rect = cl->xform_cache.xform(cl->rect_cache);
						else
							shadow_rect = shadow_rect.merge(cl->xform_cache.xform(cl->rect_cache));
						lights_with_shadow = cl;
						// The diagonal of the rect: 300 by 400 gives 500, and the shadow update
						// below then receives 0.5 and 550.
						cl->radius_cache = cl->rect_cache.size.length();
					}
					if (cl->mode == CANVAS_LIGHT_MODE_MASK) {
						cl->mask_next_ptr = lights_with_mask;
						lights_with_mask = cl;
					}
				}
			}
			// In (layer, handle) order: the map is in handle order, and a
			// stable insertion by layer keeps that among equal layers.
			const Viewport::CanvasData *cd = &E->get();
			int j = canvas_order_scratch.size();
			canvas_order_scratch.push_back(cd);
			while (j > 0 && canvas_order_scratch[j - 1]->layer > cd->layer) {
				canvas_order_scratch[j] = canvas_order_scratch[j - 1];
				j--;
			}
			canvas_order_scratch[j] = cd;
		}

		if (lights_with_shadow) {
			// A single list serves all lights with shadows. It holds the enabled occluders that
			// touch the joint area of those lights, so some of them may be out of reach of a
			// particular light.
			Rasterizer::CanvasLightOccluderInstance *occluders = nullptr;
			for (Map<RID, Viewport::CanvasData>::Element *E = p_viewport->canvas_map.front(); E; E = E->next()) {
				Matrix32 xf = p_viewport->global_transform * E->get().transform;
				Canvas *canvas = E->get().canvas;
				for (Set<Rasterizer::CanvasLightOccluderInstance *>::Element *F = canvas->occluders.front(); F; F = F->next()) {
					Rasterizer::CanvasLightOccluderInstance *occ = F->get();
					if (!occ->enabled)
						continue;
					occ->xform_cache = xf * occ->xform;
					if (shadow_rect.intersects_transformed(occ->xform_cache, occ->aabb_cache)) {
						occ->next = occluders;
						occluders = occ;
					}
				}
			}
			for (Rasterizer::CanvasLight *light = lights_with_shadow; light; light = light->shadows_next_ptr)
				rasterizer->canvas_light_shadow_buffer_update(light->shadow_buffer, light->xform_cache.affine_inverse(), light->item_shadow_mask, light->radius_cache / 1000.0, light->radius_cache * 1.1, occluders, &light->shadow_matrix_cache);
			// Set again so that the canvases do not depend on what the shadow updates left behind.
			rasterizer->set_viewport(viewport_rect);
		}

		for (int c = 0; c < canvas_order_scratch.size(); c++) {
			const Viewport::CanvasData *cd = canvas_order_scratch[c];
			Matrix32 xform = p_viewport->global_transform * cd->transform;
			// Chosen for each canvas by its layer. The candidates come from all canvases of the
			// viewport, so a light attached to one canvas can light another whose layer is in its
			// range. next_ptr is overwritten for the next canvas, so the rasterizer can use this
			// chain only during the call.
			Rasterizer::CanvasLight *canvas_lights = nullptr;
			for (Rasterizer::CanvasLight *ptr = lights; ptr; ptr = ptr->filter_next_ptr) {
				if (cd->layer >= ptr->layer_min && cd->layer <= ptr->layer_max) {
					ptr->next_ptr = canvas_lights;
					canvas_lights = ptr;
				}
			}
			_render_canvas(cd->canvas, xform, canvas_lights, lights_with_mask);
		}
	}

	// Taken while the viewport's own rect is still set, after its last canvas.
	if (p_viewport->queue_capture) {
		rasterizer->capture_viewport(&p_viewport->capture);
		p_viewport->queue_capture = false;
	}

	viewport_depth--;

	// Gives an outer viewport its rect back after an embedded one was drawn. A viewport drawn into
	// a fresh target starts from an empty rect, and then there is nothing to restore.
	if (viewport_rect != old_rect && old_rect.width > 0 && old_rect.height > 0) {
		rasterizer->set_viewport(old_rect);
		viewport_rect = old_rect;
	}
}

// Goes over the finished window picture, with the rect set to the whole window. The bars come
// after the cursors, so they cover a cursor that reaches into them.
void VisualServerRaster::_draw_cursors_and_margins() {
	Size2 ws = _window_size();
	int window_w = (int)ws.x, window_h = (int)ws.y;
	if (window_w <= 0 || window_h <= 0)
		return;

	ViewportRect full(0, 0, window_w, window_h);
	rasterizer->set_viewport(full);
	viewport_rect = full;
	rasterizer->canvas_begin();
	rasterizer->canvas_begin_rect(Matrix32());

	for (int i = 0; i < MAX_CURSORS; i++) {
		if (!cursors[i].visible)
			continue;
		RID tex = cursors[i].texture.is_valid() && rasterizer->is_texture(cursors[i].texture) ? cursors[i].texture : RID();
		// A visible cursor without a usable texture is reported and passed over; the other cursors
		// are still drawn.
		ERR_CONTINUE(!tex.is_valid());
		Point2 size(rasterizer->texture_get_width(tex), rasterizer->texture_get_height(tex));
		Rect2 region = cursors[i].region;
		// A region without a positive width and height means the whole texture.
		bool has_region = region.size.x > 0 && region.size.y > 0;
		if (has_region)
			size = region.size;
		// The center offset names the point of the image that lies at the cursor's position: with
		// pos (100, 100) and center (8, 8) the image starts at (92, 92).
		rasterizer->canvas_draw_rect(Rect2(cursors[i].pos - cursors[i].center, size), has_region ? Rasterizer::CanvasItem::CommandRect::FLAG_REGION : 0, region, tex, Color(1, 1, 1, 1));
	}

	// The order has to match the MARGIN_ values, since one index selects the bar, its margin and
	// its image. In a window of 1280 by 720 a right margin of 100 gives a bar at x 1180, 100 wide
	// and 720 high.
	const Rect2 bars[4] = {
		Rect2(0, 0, black_margin[MARGIN_LEFT], window_h),
		Rect2(0, 0, window_w, black_margin[MARGIN_TOP]),
		Rect2(window_w - black_margin[MARGIN_RIGHT], 0, black_margin[MARGIN_RIGHT], window_h),
		Rect2(0, window_h - black_margin[MARGIN_BOTTOM], window_w, black_margin[MARGIN_BOTTOM]),
	};
	for (int i = 0; i < 4; i++) {
		if (black_margin[i] <= 0)
			continue;
		// Black goes under the image, so transparent parts of it show black and not the frame
		// beneath.
		rasterizer->canvas_draw_rect(bars[i], 0, Rect2(), RID(), Color(0, 0, 0, 1));
		if (black_image[i].is_valid() && rasterizer->is_texture(black_image[i])) {
			Rect2 src(0, 0, rasterizer->texture_get_width(black_image[i]), rasterizer->texture_get_height(black_image[i]));
			rasterizer->canvas_draw_rect(bars[i], Rasterizer::CanvasItem::CommandRect::FLAG_REGION, src, black_image[i], Color(1, 1, 1, 1));
		}
	}
	rasterizer->canvas_end_rect();
}

// Has to be called after each change to screen, render_target or rt_to_screen_rect, which together
// decide whether the viewport shows in the window. The place in screen_list is the drawing order:
// a viewport that stays shown keeps it, and one that comes back goes last, on top.
void VisualServerRaster::_update_screen_list(Viewport *p_viewport) {
	bool shown = p_viewport->screen >= 0 || (p_viewport->render_target.is_valid() && p_viewport->rt_to_screen_rect != Rect2());
	if (shown == p_viewport->on_screen_list)
		return;
	if (shown) {
		screen_list.push_back(p_viewport);
	} else {
		int idx = screen_list.find(p_viewport);
		if (idx >= 0)
			screen_list.remove(idx);
	}
	p_viewport->on_screen_list = shown;
}

void VisualServerRaster::_draw_rt_to_screen(Viewport *p_viewport, int p_window_w, int p_window_h) {
	ViewportRect full(0, 0, p_window_w, p_window_h);
	if (viewport_rect != full) {
		rasterizer->set_viewport(full);
		viewport_rect = full;
	}
	rasterizer->canvas_begin();
	// Without blending the picture replaces what is beneath it, whatever alpha it holds.
	rasterizer->canvas_disable_blending();
	rasterizer->canvas_begin_rect(Matrix32());
	RID texture = rasterizer->render_target_get_texture(p_viewport->render_target);
	rasterizer->canvas_draw_rect(p_viewport->rt_to_screen_rect, 0, Rect2(0, 0, p_viewport->rect.width, p_viewport->rect.height), texture, Color(1, 1, 1, 1));
	rasterizer->canvas_end_rect();
}

void VisualServerRaster::draw() {
	// Reset before drawing, so a change made while the frame is being drawn still calls for
	// another one.
	changes = 0;

	rasterizer->begin_frame();
	scene->begin_frame();
	Size2 ws = _window_size();
	int window_w = (int)ws.x, window_h = (int)ws.y;
	// An empty rect equals that of no drawable viewport, so the first one drawn is sure to set its
	// own.
	viewport_rect = ViewportRect();
	viewport_depth = 0;
	canvas_depth = 0;
	child_scratch.clear();

	// Render targets first, in the order they were made so: whatever
	// samples them later in the frame sees this frame's picture.
	for (int i = 0; i < rt_viewports.size(); i++) {
		Viewport *vp = rt_viewports[i];
		ERR_CONTINUE(!vp);
		// One copied to the screen is visible by itself.
		bool shown = vp->rt_to_screen_rect != Rect2();
		// Use is known one frame late: rendered_in_prev_frame was stored at the end of the last
		// draw(). A target that comes into use is thus refreshed from the next frame on. A queued
		// capture or a copy to the screen gets it drawn in any case.
		if (vp->render_target_update_mode == RENDER_TARGET_UPDATE_WHEN_VISIBLE && !vp->rendered_in_prev_frame && !vp->queue_capture && !shown)
			continue;
		rasterizer->set_render_target(vp->render_target, vp->transparent_bg, vp->render_target_vflip);
		// The rect remembered from the previous target says nothing about this one.
		viewport_rect = ViewportRect();
		_draw_viewport(vp, 0, 0, vp->rect.width, vp->rect.height);
		vp->rt_has_picture = true;
		if (vp->render_target_update_mode == RENDER_TARGET_UPDATE_ONCE || (vp->render_target_update_mode == RENDER_TARGET_UPDATE_DISABLED && vp->queue_capture)) {
			vp->render_target_update_mode = RENDER_TARGET_UPDATE_DISABLED;
			// An update-once viewport has had its turn and leaves the list. The next entry moves
			// into its place, so i steps back or that entry would be skipped.
			rt_viewports.remove(i);
			i--;
		}
	}
	rasterizer->set_render_target(RID());
	viewport_rect = ViewportRect();

	// Then the window, in the order things started to show on it: the root
	// clears it first and the others land on top. A render target copied to
	// the screen keeps showing its last picture when it is not redrawn.
	for (int i = 0; i < screen_list.size(); i++) {
		Viewport *vp = screen_list[i];
		ERR_CONTINUE(!vp);
		if (vp->screen >= 0) {
			// A viewport without a size of its own takes that of the window, side by side: a width
			// of 0 in a window of 1280 by 720 becomes 1280, while a height of 300 stays.
			int w = vp->rect.width <= 0 ? window_w : vp->rect.width;
			int h = vp->rect.height <= 0 ? window_h : vp->rect.height;
			_draw_viewport(vp, 0, 0, w, h);
		}
		if (vp->render_target.is_valid() && vp->rt_has_picture && vp->rt_to_screen_rect != Rect2())
			_draw_rt_to_screen(vp, window_w, window_h);
	}

	// Asked only after the targets and the window were drawn, since both can use a target's
	// texture.
	for (int i = 0; i < rt_viewports.size(); i++) {
		Viewport *vp = rt_viewports[i];
		if (vp->render_target_update_mode == RENDER_TARGET_UPDATE_WHEN_VISIBLE)
			vp->rendered_in_prev_frame = rasterizer->render_target_renedered_in_frame(vp->render_target);
	}

	_draw_cursors_and_margins();

	scene->end_frame();
	rasterizer->end_frame(true);
	// Lets the renderer ask for a further frame although nothing was set; has_changed() reports
	// it.
	draw_extra_frame = rasterizer->needs_to_draw_next_frame();
}

void VisualServerRaster::sync() {
}

bool VisualServerRaster::has_changed() const {
	return changes > 0 || draw_extra_frame;
}

void VisualServerRaster::init() {
	rasterizer->init();
	// Read in _draw_viewport(): when off, lights with a shadow buffer are still drawn but their
	// buffers are not updated.
	shadows_enabled = GLOBAL_DEF("render/shadows_enabled", true);
	room_cull_enabled = GLOBAL_DEF("render/room_cull_enabled", true);
	light_discard_enabled = GLOBAL_DEF("render/light_discard_enabled", true);
}

void VisualServerRaster::finish() {
	// Everything still alive goes, items first (they point at materials).
	List<RID> rids;
	canvas_item_owner.get_owned_list(&rids);
	for (List<RID>::Element *E = rids.front(); E; E = E->next())
		free(E->get());
	rids.clear();
	// The handles can be collected in one go, because free() only detaches the other objects of
	// this class and does not delete them; each is still valid when its turn comes.
	viewport_owner.get_owned_list(&rids);
	canvas_owner.get_owned_list(&rids);
	canvas_light_owner.get_owned_list(&rids);
	canvas_light_occluder_owner.get_owned_list(&rids);
	canvas_light_occluder_polygon_owner.get_owned_list(&rids);
	canvas_item_material_owner.get_owned_list(&rids);
	for (List<RID>::Element *E = rids.front(); E; E = E->next())
		free(E->get());
	for (int i = 0; i < z_lists_pool.size(); i++)
		memdelete(z_lists_pool[i]);
	// Leaves the pool empty, so the destructor does not delete the same lists again.
	z_lists_pool.reset();
	child_scratch.reset();
	canvas_order_scratch.reset();
	// The scene works with the rasterizer, so it finishes while the rasterizer is still up.
	scene->finish();
	rasterizer->finish();
}

int VisualServerRaster::get_render_info(RenderInfo p_info) {
	// The scene supplies the instance and light counts; other questions go to the rasterizer.
	const VisualServerScene::FrameInfo &fi = scene->get_last_frame_info();
	switch (p_info) {
		case INFO_INSTANCES_CULLED_IN_FRAME: return fi.instances_culled;
		case INFO_INSTANCES_DRAWN_IN_FRAME: return fi.instances_drawn;
		case INFO_LIGHTS_IN_FRAME: return fi.lights;
		case INFO_INSTANCE_LIGHTS_IN_FRAME: return fi.instance_lights;
		default: break;
	}
	return rasterizer->get_render_info(p_info);
}

void VisualServerRaster::set_default_clear_color(const Color &p_color) {
	_changed();
	clear_color = p_color;
}

Color VisualServerRaster::get_default_clear_color() const {
	return clear_color;
}

void VisualServerRaster::set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) {
	// A renderer that cannot draw, such as RasterizerDummy, gets no boot frame.
	if (!rasterizer->can_draw())
		return;
	Size2 ws = _window_size();
	int window_w = (int)ws.x, window_h = (int)ws.y;
	if (window_w <= 0 || window_h <= 0)
		return;

	// A complete frame of its own, outside draw() and without any viewport or canvas.
	rasterizer->begin_frame();
	rasterizer->set_render_target(RID());
	ViewportRect full(0, 0, window_w, window_h);
	rasterizer->set_viewport(full);
	viewport_rect = full;
	rasterizer->clear_viewport(p_color);

	if (!p_image.empty()) {
		uint32_t flags = p_scale ? (uint32_t)TEXTURE_FLAG_FILTER : 0;
		RID texture = texture_create_from_image(p_image, flags);
		if (texture.is_valid()) {
			rasterizer->canvas_begin();
			rasterizer->canvas_begin_rect(Matrix32());
			Size2 isize(p_image.get_width(), p_image.get_height());
			Rect2 screen_rect;
			if (p_scale) {
				// As large as the window allows, keeping the aspect.
				if (window_w * isize.y > window_h * isize.x) {
					// The window is wider in proportion than the image, so the height decides. For
					// 400 by 300 in 1280 by 720, 384000 is more than 288000: the width becomes
					// 960, with 160 left free on each side.
					float w = isize.x * window_h / isize.y;
					screen_rect = Rect2((window_w - w) / 2, 0, w, window_h);
				} else {
					// Here the width decides. An image of 1600 by 400 in 1280 by 720 becomes 1280
					// by 320 and starts at y 200.
					float h = isize.y * window_w / isize.x;
					screen_rect = Rect2(0, (window_h - h) / 2, window_w, h);
				}
			} else {
				// Rounded down to start on a whole pixel: a width of 401 in 1280 leaves 439.5,
				// which becomes 439. An image larger than the window starts at a negative
				// position, so its middle is what shows.
				screen_rect = Rect2(Math::floor((window_w - isize.x) / 2), Math::floor((window_h - isize.y) / 2), isize.x, isize.y);
			}
			rasterizer->canvas_draw_rect(screen_rect, Rasterizer::CanvasItem::CommandRect::FLAG_REGION, Rect2(Point2(), isize), texture, Color(1, 1, 1, 1));
			rasterizer->canvas_end_rect();
			// The texture served this one frame.
			rasterizer->free(texture);
		}
	}
	rasterizer->end_frame(true);
}

VisualServerRaster::VisualServerRaster(Rasterizer *p_rasterizer) {
	rasterizer = p_rasterizer;
	scene = memnew(VisualServerScene);
	scene->set_rasterizer(rasterizer);
}

VisualServerRaster::~VisualServerRaster() {
	memdelete(scene);
	// After finish() the pool is empty and the loop does nothing; it matters for a server that is
	// destroyed without it.
	for (int i = 0; i < z_lists_pool.size(); i++)
		memdelete(z_lists_pool[i]);
	z_lists_pool.reset();
	if (rasterizer && owns_rasterizer)
		memdelete(rasterizer);
}
