/*
 * Keeps a retained 2D scene and the viewports that show it, and hands it to a Rasterizer for
 * drawing. Callers hold RIDs, which the owner tables turn into the structs declared here; the
 * structs then refer to one another by raw pointer or by RID. The setters build up that lasting
 * state, while a frame goes from viewport to canvas to item tree and gathers items into lists by
 * z. Drawing can re-enter itself, because an item may show another viewport, so the per-frame
 * state is kept per nesting level or on a stack. Links that run in both directions have to be
 * changed on both sides, or a freed object stays reachable.
 */
#ifndef VX_VISUAL_SERVER_RASTER_H
#define VX_VISUAL_SERVER_RASTER_H

#include "core/set.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/scratch_array.h"
#include "servers/visual_server.h"

class VisualServerScene;

// The rendering server over a Rasterizer: owns every canvas, canvas item,
// light, occluder, material and viewport, keeps the canvas item tree and
// decides each frame what is drawn, in which order, clipped and lit how.
// Single-threaded: every call comes from the thread that owns the
// rendering context (VisualServerWrapMT provides the other thread models).
class VisualServerRaster : public VisualServer, public Rasterizer::EmbeddedViewportDrawer {
	OBJ_TYPE(VisualServerRaster, VisualServer);

public:
	enum {
		// The range includes both ends, hence the + 1: limits of -2 and 2 would need 5 lists, not
		// 4.
		Z_LIST_COUNT = CANVAS_ITEM_Z_MAX - CANVAS_ITEM_Z_MIN + 1,
		// Viewports drawn inside canvas items may nest this deep.
		MAX_VIEWPORT_NESTING = 16,
	};

	struct CanvasItem;

	struct Canvas : public RID_Data {
		// Entry for an item placed directly under a canvas. The mirroring lives here and not in
		// the item, so it exists only for such top-level items and is lost when the entry is
		// removed.
		struct ChildItem {
			Point2 mirror;
			// Not owned: removing the entry leaves the item itself alive in canvas_item_owner.
			CanvasItem *item = nullptr;
		};
		// Holds RIDs where the other links of a canvas are pointers, so a lookup in viewport_owner
		// is needed to reach the viewport.
		Set<RID> viewports;
		Vector<ChildItem> child_items;
		Color modulate = Color(1, 1, 1, 1);
		Set<Rasterizer::CanvasLight *> lights;
		Set<Rasterizer::CanvasLightOccluderInstance *> occluders;

		// Linear search by pointer. With entries A, B, C it returns 2 for C, and -1 for an item
		// that is not a direct child, even if it sits deeper in the tree.
		int find_item(CanvasItem *p_item) const {
			for (int i = 0; i < child_items.size(); i++) {
				if (child_items[i].item == p_item)
					return i;
			}
			return -1;
		}
		// Does nothing when the item is absent. It takes out the first match only, so an item must
		// not be listed twice, or a stale pointer would remain. The other entries keep their
		// relative order.
		void erase_item(CanvasItem *p_item) {
			int idx = find_item(p_item);
			// find_item gives -1 for a missing item, which must not reach remove() as an index.
			if (idx >= 0)
				child_items.remove(idx);
		}
	};

	// Adds the tree links and the inheritable settings to the rasterizer's own item type. The z
	// lists link the base type, so the rasterizer works on these same objects without a copy.
	struct CanvasItem : public Rasterizer::CanvasItem {
		RID parent; // a canvas or a canvas item
		RID viewport;
		// A signed level, not a list index. ZLists arrays start at 0, so the level has to be
		// shifted by CANVAS_ITEM_Z_MIN first: with a minimum of -2, z = 0 belongs in slot 2.
		int z = 0;
		bool z_relative = true;
		bool sort_y = false;
		// Kept apart from self_opacity because the traversal hands an opacity down to children.
		// This factor is meant to reach the whole subtree, the other just the item's own drawing.
		float opacity = 1;
		float self_opacity = 1;
		// The traversal carries a p_material_owner down the tree for this, so that a chain of
		// items with the flag set can share the material of one ancestor.
		bool use_parent_material = false;
		// Raw pointers in sibling order. Sorting is done on copies in child_scratch, so this order
		// outlasts a frame.
		Vector<CanvasItem *> child_items;
	};

	// An occluder shape that several occluder instances can share.
	struct CanvasLightOccluderPolygon : public RID_Data {
		bool active = false;
		Rect2 aabb;
		CanvasOccluderPolygonCullMode cull_mode = CANVAS_OCCLUDER_POLYGON_CULL_DISABLED;
		RID occluder;
		// Back links to the instances using this polygon. They make it possible to reach those
		// instances from the polygon when it changes or is freed, so they must match what the
		// instances refer to.
		Set<Rasterizer::CanvasLightOccluderInstance *> owners;
	};

	struct Viewport : public RID_Data {
		// How this viewport shows one canvas. Transform and layer are stored per pairing, so the
		// same canvas can appear in two viewports at different places and depths.
		struct CanvasData {
			Canvas *canvas = nullptr;
			Matrix32 transform;
			// canvas_map is ordered by RID and not by layer, so drawing by layer needs a separate
			// sorted list, canvas_order_scratch.
			int layer = 0;
		};

		// Lets code that holds just the pointer name the viewport by RID, as the set in
		// Canvas::viewports requires.
		RID self;
		ViewportRect rect;
		RID camera;
		RID scenario;
		bool hide_scenario = false;
		bool hide_canvas = false;
		bool disable_environment = false;
		bool transparent_bg = false;
		int screen = -1; // attached to this screen, -1: none

		RID render_target;
		RenderTargetUpdateMode render_target_update_mode = RENDER_TARGET_UPDATE_WHEN_VISIBLE;
		bool render_target_vflip = false;
		// A lasting setting, whereas render_target_clear below is a pending request that
		// viewport_render_target_clear can raise for a single clear.
		bool render_target_clear_on_new_frame = true;
		bool render_target_clear = true;
		Rect2 rt_to_screen_rect;
		bool rendered_in_prev_frame = false;
		bool rt_has_picture = false; // the render target was drawn since it was (re)made or resized
		// Mirrors membership in screen_list, which saves a search. The flag and the list must
		// change together, or a viewport could be listed twice or never taken off.
		bool on_screen_list = false;

		// A capture takes two steps: the request sets this flag, and the picture is read later
		// from capture, after a frame has been drawn.
		bool queue_capture = false;
		Image capture;

		Matrix32 global_transform;
		// Keyed by canvas RID, so a canvas can be attached to a given viewport at most once.
		Map<RID, CanvasData> canvas_map;
	};

private:
	// Linked lists of items, one per z level. Walking the levels upwards and each list from head
	// to tail gives the paint order.
	struct ZLists {
		// The arrays have no initializer, unlike the two bounds below, so the constructor has to
		// clear them before the first add().
		Rasterizer::CanvasItem *head[Z_LIST_COUNT];
		// Lets an item be appended without walking the list, which keeps items of equal z in the
		// order they were added.
		Rasterizer::CanvasItem *tail[Z_LIST_COUNT];
		// Together with max_z = -1 this forms an empty range: a loop from min_z to max_z runs zero
		// times. After a single add at index 7 both bounds should be 7, so a frame visits one
		// level instead of Z_LIST_COUNT.
		int min_z = Z_LIST_COUNT;
		int max_z = -1;
		ZLists();
		void reset();
		// p_index is a slot from 0 to Z_LIST_COUNT - 1, not a z value; anything outside writes
		// past the arrays.
		void add(int p_index, Rasterizer::CanvasItem *p_item);
	};

	struct Cursor {
		Point2 pos;
		float rotation = 0;
		RID texture;
		Point2 center;
		bool visible = false;
		Rect2 region;
	};

	Rasterizer *rasterizer = nullptr;
	VisualServerScene *scene = nullptr; // the 3D side
	bool owns_rasterizer = true;

	// The owners are mutable so that const getters can look up through them. There is one table
	// per type, which is also how free() can tell what kind of object a bare RID names.
	mutable RID_Owner<Canvas> canvas_owner;
	mutable RID_Owner<CanvasItem> canvas_item_owner;
	mutable RID_Owner<Rasterizer::CanvasLight> canvas_light_owner;
	mutable RID_Owner<Rasterizer::CanvasLightOccluderInstance> canvas_light_occluder_owner;
	mutable RID_Owner<CanvasLightOccluderPolygon> canvas_light_occluder_polygon_owner;
	mutable RID_Owner<Rasterizer::CanvasItemMaterial> canvas_item_material_owner;
	mutable RID_Owner<Viewport> viewport_owner;

	// Holds raw pointers, as does screen_list, so a viewport must leave both lists before it is
	// deleted.
	Vector<Viewport *> rt_viewports; // in the order they became render targets
	// What shows on the window, in the order it started to: viewports
	// attached to a screen and render targets copied to a screen rectangle.
	// The root comes first, so the later ones land on top of its clear.
	Vector<Viewport *> screen_list;
	// To be run after a change to the screen attachment, the render target state or the screen
	// rectangle, since those decide whether a viewport belongs on the window.
	void _update_screen_list(Viewport *p_viewport);
	void _draw_rt_to_screen(Viewport *p_viewport, int p_window_w, int p_window_h);

	int changes = 0;
	bool draw_extra_frame = false;
	Color clear_color = Color(0.3, 0.3, 0.3, 1);
	// Fixed array: the p_cursor argument of the cursor calls must lie between 0 and MAX_CURSORS -
	// 1.
	Cursor cursors[MAX_CURSORS];
	int black_margin[4] = {};
	RID black_image[4];

	bool shadows_enabled = true;
	bool room_cull_enabled = true;
	bool light_discard_enabled = true;

	// Per-frame state.
	ViewportRect viewport_rect; // the rasterizer's current viewport
	// An item drawn from the outer canvas's lists may embed a viewport whose canvases need lists
	// of their own. With a single set, the inner canvas would overwrite lists the outer one is
	// still walking. The pool stores pointers, so growing it does not move a set that is in use.
	ScratchArray<ZLists *> z_lists_pool; // one set of z lists per canvas nesting level
	int canvas_depth = 0;
	// One array serves the whole recursion, so a level must leave alone the part its callers are
	// still iterating.
	ScratchArray<CanvasItem *> child_scratch; // the sorted child copies of the traversal
	ScratchArray<const Viewport::CanvasData *> canvas_order_scratch;
	// The viewports now being drawn, outermost first; viewport_depth is the number of used slots.
	// The depth must be checked before a push: 15 leaves one free slot, 16 leaves none.
	Viewport *viewport_stack[MAX_VIEWPORT_NESTING];
	int viewport_depth = 0;

	// Setters that affect the picture need to call this, otherwise a caller that draws only when
	// has_changed() reports true would miss the change.
	_FORCE_INLINE_ void _changed() { changes++; }

	// Guards reparenting. An item placed under itself or one of its descendants would form a
	// cycle, and the recursive traversal would never end.
	bool _is_item_or_descendant(const CanvasItem *p_ancestor, RID p_rid) const;
	// The parent RID can name a canvas or an item, so the entry is removed from
	// Canvas::child_items or from CanvasItem::child_items accordingly.
	void _canvas_item_remove_from_parent(CanvasItem *p_item);
	// Shared builder for the indexed drawing calls. The caller gets a raw command pointer, which
	// has to be attached to an item or deleted.
	Rasterizer::CanvasItem::CommandPolygon *_make_polygon(const Vector<int> &p_indices, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, int p_count);
	void _add_texture_rect(CanvasItem *p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src, uint8_t p_flags, const Color &p_modulate, bool p_transpose);

	// Position and parent size are parameters because the same routine serves viewports on the
	// window and viewports embedded in an item's rectangle.
	void _draw_viewport(Viewport *p_viewport, int p_ofs_x, int p_ofs_y, int p_parent_w, int p_parent_h);
	void _render_canvas(Canvas *p_canvas, const Matrix32 &p_transform, Rasterizer::CanvasLight *p_lights, Rasterizer::CanvasLight *p_masked_lights);
	// Entry point for one top-level item: it gathers the subtree into z lists and then passes the
	// filled levels to the rasterizer.
	void _render_canvas_item_tree(CanvasItem *p_item, const Matrix32 &p_transform, const Rect2 &p_clip_rect, Rasterizer::CanvasLight *p_lights, Rasterizer::CanvasLight *p_masked_lights, bool p_masking);
	// Recursive step that collects items instead of painting them. Transform, opacity, z, clip
	// item and material owner arrive as accumulated from the ancestors, so a child never has to
	// look upwards.
	void _render_canvas_item(CanvasItem *p_item, const Matrix32 &p_transform, const Rect2 &p_clip_rect, float p_opacity, int p_z, ZLists *p_z_lists, CanvasItem *p_canvas_clip, CanvasItem *p_material_owner);
	// Handles a single z level, since a light's z range can include one level and leave out the
	// next.
	void _light_mask_canvas_items(int p_z, Rasterizer::CanvasItem *p_list, Rasterizer::CanvasLight *p_masked_lights);
	void _draw_cursors_and_margins();
	void _free_viewport(Viewport *p_viewport);
	Size2 _window_size() const;

public:
	// Draws a viewport inside a canvas item's rectangle (called by the
	// rasterizer while it renders that item's z list).
	void draw_embedded_viewport(RID p_viewport, const Rect2 &p_rect) override;

	Rasterizer *get_rasterizer() const { return rasterizer; }
	VisualServerScene *get_scene() const { return scene; }

#include "servers/visual/visual_server_raster_scene.inc"

	// Yields just a handle. texture_allocate must set the size and format before image data can be
	// uploaded.
	RID texture_create() override;
	void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags = TEXTURE_FLAGS_DEFAULT) override;
	void texture_set_data(RID p_texture, const Image &p_image) override;
	void texture_set_data_partial(RID p_texture, const Image &p_image, int p_src_x, int p_src_y, int p_src_w, int p_src_h, int p_dst_x, int p_dst_y) override;
	Image texture_get_data(RID p_texture) const override;
	void texture_set_flags(RID p_texture, uint32_t p_flags) override;
	uint32_t texture_get_flags(RID p_texture) const override;
	Image::Format texture_get_format(RID p_texture) const override;
	int texture_get_width(RID p_texture) const override;
	int texture_get_height(RID p_texture) const override;
	void texture_set_size_override(RID p_texture, int p_width, int p_height) override;

	RID viewport_create() override;
	void viewport_attach_to_screen(RID p_viewport, int p_screen = 0) override;
	void viewport_detach(RID p_viewport) override;
	void viewport_set_render_target_to_screen_rect(RID p_viewport, const Rect2 &p_rect) override;
	void viewport_set_as_render_target(RID p_viewport, bool p_enable) override;
	void viewport_set_render_target_update_mode(RID p_viewport, RenderTargetUpdateMode p_mode) override;
	RenderTargetUpdateMode viewport_get_render_target_update_mode(RID p_viewport) const override;
	RID viewport_get_render_target_texture(RID p_viewport) const override;
	void viewport_set_render_target_vflip(RID p_viewport, bool p_enable) override;
	bool viewport_get_render_target_vflip(RID p_viewport) const override;
	void viewport_set_render_target_clear_on_new_frame(RID p_viewport, bool p_enable) override;
	bool viewport_get_render_target_clear_on_new_frame(RID p_viewport) const override;
	void viewport_render_target_clear(RID p_viewport) override;
	void viewport_queue_screen_capture(RID p_viewport) override;
	Image viewport_get_screen_capture(RID p_viewport) const override;
	void viewport_set_rect(RID p_viewport, const ViewportRect &p_rect) override;
	ViewportRect viewport_get_rect(RID p_viewport) const override;
	void viewport_set_hide_scenario(RID p_viewport, bool p_hide) override;
	void viewport_set_hide_canvas(RID p_viewport, bool p_hide) override;
	void viewport_set_disable_environment(RID p_viewport, bool p_disable) override;
	void viewport_attach_camera(RID p_viewport, RID p_camera) override;
	void viewport_set_scenario(RID p_viewport, RID p_scenario) override;
	RID viewport_get_attached_camera(RID p_viewport) const override;
	RID viewport_get_scenario(RID p_viewport) const override;
	void viewport_attach_canvas(RID p_viewport, RID p_canvas) override;
	// Drops the canvas_map entry together with its transform and layer, so attaching the canvas
	// again starts from the defaults.
	void viewport_remove_canvas(RID p_viewport, RID p_canvas) override;
	void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Matrix32 &p_offset) override;
	Matrix32 viewport_get_canvas_transform(RID p_viewport, RID p_canvas) const override;
	void viewport_set_transparent_background(RID p_viewport, bool p_enabled) override;
	bool viewport_has_transparent_background(RID p_viewport) const override;
	void viewport_set_global_canvas_transform(RID p_viewport, const Matrix32 &p_transform) override;
	Matrix32 viewport_get_global_canvas_transform(RID p_viewport) const override;
	void viewport_set_canvas_layer(RID p_viewport, RID p_canvas, int p_layer) override;

	RID canvas_create() override;
	// The mirroring is stored in the canvas's child entry, so p_item must already be a direct
	// child of p_canvas.
	void canvas_set_item_mirroring(RID p_canvas, RID p_item, const Point2 &p_mirroring) override;
	Point2 canvas_get_item_mirroring(RID p_canvas, RID p_item) const override;
	void canvas_set_modulate(RID p_canvas, const Color &p_color) override;

	RID canvas_item_create() override;
	// Accepts a canvas or an item as the parent. The old link has to be removed first, or the item
	// would be drawn from two places.
	void canvas_item_set_parent(RID p_item, RID p_parent) override;
	RID canvas_item_get_parent(RID p_item) const override;
	void canvas_item_set_visible(RID p_item, bool p_visible) override;
	bool canvas_item_is_visible(RID p_item) const override;
	void canvas_item_set_light_mask(RID p_item, int p_mask) override;
	void canvas_item_set_blend_mode(RID p_item, MaterialBlendMode p_blend) override;
	void canvas_item_attach_viewport(RID p_item, RID p_viewport) override;
	void canvas_item_set_transform(RID p_item, const Matrix32 &p_transform) override;
	void canvas_item_set_clip(RID p_item, bool p_clip) override;
	void canvas_item_set_distance_field_mode(RID p_item, bool p_distance_field) override;
	void canvas_item_set_custom_rect(RID p_item, bool p_custom_rect, const Rect2 &p_rect = Rect2()) override;
	void canvas_item_set_opacity(RID p_item, float p_opacity) override;
	float canvas_item_get_opacity(RID p_item, float p_opacity) const override;
	void canvas_item_set_self_opacity(RID p_item, float p_self_opacity) override;
	float canvas_item_get_self_opacity(RID p_item, float p_self_opacity) const override;
	void canvas_item_set_on_top(RID p_item, bool p_on_top) override;
	bool canvas_item_is_on_top(RID p_item) const override;

	// The add calls append to the item's command list, which is kept between frames. Repeating
	// them without canvas_item_clear makes the list grow and draws the older shapes again.
	void canvas_item_add_line(RID p_item, const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width = 1.0, bool p_antialiased = false) override;
	void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) override;
	void canvas_item_add_circle(RID p_item, const Point2 &p_pos, float p_radius, const Color &p_color) override;
	void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile = false, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) override;
	void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) override;
	void canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center = true, const Color &p_modulate = Color(1, 1, 1)) override;
	void canvas_item_add_primitive(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, float p_width = 1.0) override;
	void canvas_item_add_polygon(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs = Vector<Point2>(), RID p_texture = RID()) override;
	// p_count counts triangles, not indices: 2 means 6 indices. The default of -1 means the whole
	// array.
	void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs = Vector<Point2>(), RID p_texture = RID(), int p_count = -1) override;
	// The pointers carry no lengths, so the caller must make sure that the arrays cover p_count
	// triangles and the highest index used.
	void canvas_item_add_triangle_array_ptr(RID p_item, int p_count, const int *p_indices, const Point2 *p_points, const Color *p_colors, const Point2 *p_uvs = nullptr, RID p_texture = RID()) override;
	// Takes a place in the command list, so it affects the commands added after it, unlike
	// canvas_item_set_transform, which places the item and its children.
	void canvas_item_add_set_transform(RID p_item, const Matrix32 &p_transform) override;
	void canvas_item_add_set_blend_mode(RID p_item, MaterialBlendMode p_blend) override;
	void canvas_item_add_clip_ignore(RID p_item, bool p_ignore) override;

	void canvas_item_set_sort_children_by_y(RID p_item, bool p_enable) override;
	void canvas_item_set_z(RID p_item, int p_z) override;
	void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enable) override;
	void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enable, const Rect2 &p_rect) override;
	// Removes the drawing commands; the item's place in the tree and its children stay.
	void canvas_item_clear(RID p_item) override;
	// Moves the item to the end of its parent's child list, so it paints over siblings with the
	// same z.
	void canvas_item_raise(RID p_item) override;
	void canvas_item_set_material(RID p_item, RID p_material) override;
	void canvas_item_set_use_parent_material(RID p_item, bool p_enable) override;

	RID canvas_light_create() override;
	void canvas_light_attach_to_canvas(RID p_light, RID p_canvas) override;
	void canvas_light_set_enabled(RID p_light, bool p_enabled) override;
	void canvas_light_set_scale(RID p_light, float p_scale) override;
	void canvas_light_set_transform(RID p_light, const Matrix32 &p_transform) override;
	void canvas_light_set_texture(RID p_light, RID p_texture) override;
	void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) override;
	void canvas_light_set_color(RID p_light, const Color &p_color) override;
	void canvas_light_set_height(RID p_light, float p_height) override;
	void canvas_light_set_energy(RID p_light, float p_energy) override;
	void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) override;
	void canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) override;
	void canvas_light_set_item_mask(RID p_light, int p_mask) override;
	void canvas_light_set_item_shadow_mask(RID p_light, int p_mask) override;
	void canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) override;
	void canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) override;
	void canvas_light_set_shadow_buffer_size(RID p_light, int p_size) override;
	void canvas_light_set_shadow_esm_multiplier(RID p_light, float p_multiplier) override;
	void canvas_light_set_shadow_color(RID p_light, const Color &p_color) override;

	RID canvas_light_occluder_create() override;
	void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) override;
	void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) override;
	// Must update owners on both the old and the new polygon, or one of them keeps a wrong back
	// link.
	void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) override;
	void canvas_light_occluder_set_transform(RID p_occluder, const Matrix32 &p_xform) override;
	void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) override;

	RID canvas_occluder_polygon_create() override;
	// Points form a connected outline: four points give four segments when closed and three when
	// open.
	void canvas_occluder_polygon_set_shape(RID p_polygon, const DVector<Vector2> &p_shape, bool p_closed) override;
	// Points are read in pairs, each pair a separate segment: A, B, C, D gives AB and CD with no
	// link from B to C.
	void canvas_occluder_polygon_set_shape_as_lines(RID p_polygon, const DVector<Vector2> &p_shape) override;
	void canvas_occluder_polygon_set_cull_mode(RID p_polygon, CanvasOccluderPolygonCullMode p_mode) override;

	RID canvas_item_material_create() override;
	RID canvas_item_shader_create() override;
	void canvas_item_shader_set_code(RID p_shader, const String &p_fragment, const String &p_light) override;
	void canvas_item_material_set_shader(RID p_material, RID p_shader) override;
	void canvas_item_material_set_shader_param(RID p_material, const StringName &p_param, const Variant &p_value) override;
	Variant canvas_item_material_get_shader_param(RID p_material, const StringName &p_param) const override;
	void canvas_item_material_set_shading_mode(RID p_material, CanvasItemShadingMode p_mode) override;

	void cursor_set_rotation(float p_rotation, int p_cursor = 0) override;
	void cursor_set_texture(RID p_texture, const Point2 &p_center_offset = Point2(), int p_cursor = 0, const Rect2 &p_region = Rect2()) override;
	void cursor_set_visible(bool p_visible, int p_cursor = 0) override;
	void cursor_set_pos(const Point2 &p_pos, int p_cursor = 0) override;

	void black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) override;
	void black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) override;

	// Before deletion the object has to be unlinked from whatever points at it, such as child
	// lists, the light and occluder sets of a canvas, polygon owners and the viewport lists,
	// because those hold raw pointers.
	void free(RID p_rid) override;

	void draw() override;
	void sync() override;
	bool has_changed() const override;
	void init() override;
	void finish() override;

	int get_render_info(RenderInfo p_info) override;
	void set_default_clear_color(const Color &p_color) override;
	Color get_default_clear_color() const override;
	void set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) override;

	// The server takes the rasterizer and deletes it with itself.
	explicit VisualServerRaster(Rasterizer *p_rasterizer);
	~VisualServerRaster();
};

#endif
