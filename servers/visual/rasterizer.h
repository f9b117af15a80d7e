#ifndef VX_RASTERIZER_H
#define VX_RASTERIZER_H

#include "core/map.h"
#include "core/math/camera_matrix.h"
#include "core/string_name.h"
#include "servers/visual/scene_render_list.h"
#include "servers/visual_server.h"

// What the rendering server asks of a renderer: texture and render-target
// storage, the frame, and the canvas operations that turn canvas items'
// commands into drawing. VisualServerRaster is its only caller, always on the
// thread that owns the rendering context.
class Rasterizer {
public:
	// --- The records the canvas renderer reads -------------------------

	struct CanvasLight;

	// A canvas item material: its shader (none: the built-in program), the
	// shader's parameter values and how lights apply.
	struct CanvasItemMaterial : public RID_Data {
		RID shader;
		Map<StringName, Variant> shader_param;
		VisualServer::CanvasItemShadingMode shading_mode = VisualServer::CANVAS_ITEM_SHADING_NORMAL;
	};

	struct CanvasItem;

	// Something that can draw a viewport inside a rectangle of the current
	// one (the rendering server, for viewports attached to canvas items).
	class EmbeddedViewportDrawer {
	public:
		virtual void draw_embedded_viewport(RID p_viewport, const Rect2 &p_rect) = 0;
		virtual ~EmbeddedViewportDrawer() {}
	};

	struct CanvasItem : public RID_Data {
		struct Command {
			enum Type {
				TYPE_LINE,
				TYPE_RECT,
				TYPE_STYLE,
				TYPE_PRIMITIVE,
				TYPE_POLYGON,
				TYPE_POLYGON_PTR,
				TYPE_CIRCLE,
				TYPE_TRANSFORM,
				TYPE_BLEND_MODE,
				TYPE_CLIP_IGNORE,
			};
			Type type;
			explicit Command(Type p_type) :
					type(p_type) {}
			virtual ~Command() {}
		};

		struct CommandLine : public Command {
			Point2 from, to;
			Color color;
			float width = 1;
			bool antialiased = false;
			CommandLine() :
					Command(TYPE_LINE) {}
		};

		struct CommandRect : public Command {
			enum Flags {
				FLAG_REGION = 1,
				FLAG_TILE = 2,
				FLAG_FLIP_H = 4,
				FLAG_FLIP_V = 8,
				FLAG_TRANSPOSE = 16,
			};
			Rect2 rect;
			RID texture;
			Color modulate;
			Rect2 source;
			uint8_t flags = 0;
			CommandRect() :
					Command(TYPE_RECT) {}
		};

		struct CommandStyle : public Command {
			Rect2 rect;
			Rect2 source; // a size of 0 or less: the texture's size
			RID texture;
			float margin[4] = {}; // left, top, right, bottom
			bool draw_center = true;
			Color color;
			CommandStyle() :
					Command(TYPE_STYLE) {}
		};

		struct CommandPrimitive : public Command {
			Vector<Point2> points;
			Vector<Point2> uvs;
			Vector<Color> colors;
			RID texture;
			float width = 1;
			CommandPrimitive() :
					Command(TYPE_PRIMITIVE) {}
		};

		// Also the record of the pointer form (type 5), which copies its
		// arrays when recorded: `count` is the number of indices (or of
		// vertices without indices) to draw, and every index, colour and uv
		// it uses was checked against the arrays.
		struct CommandPolygon : public Command {
			Vector<int> indices;
			Vector<Point2> points;
			Vector<Point2> uvs;
			Vector<Color> colors;
			RID texture;
			int count = 0;
			CommandPolygon() :
					Command(TYPE_POLYGON) {}
		};

		struct CommandCircle : public Command {
			Point2 pos;
			float radius = 0;
			Color color;
			CommandCircle() :
					Command(TYPE_CIRCLE) {}
		};

		struct CommandTransform : public Command {
			Matrix32 xform;
			CommandTransform() :
					Command(TYPE_TRANSFORM) {}
		};

		struct CommandBlendMode : public Command {
			VisualServer::MaterialBlendMode blend_mode = VisualServer::MATERIAL_BLEND_MODE_MIX;
			CommandBlendMode() :
					Command(TYPE_BLEND_MODE) {}
		};

		struct CommandClipIgnore : public Command {
			bool ignore = false;
			CommandClipIgnore() :
					Command(TYPE_CLIP_IGNORE) {}
		};

		struct CopyBackBuffer {
			Rect2 rect;
			Rect2 screen_rect;
			bool full = true;
		};

		// A viewport to draw inside this item this frame.
		struct ViewportRender {
			EmbeddedViewportDrawer *drawer = nullptr;
			RID viewport;
			Rect2 rect;
		};

		// Persistent state.
		Matrix32 xform;
		bool clip = false;
		bool visible = true;
		bool ontop = true;
		VisualServer::MaterialBlendMode blend_mode = VisualServer::MATERIAL_BLEND_MODE_MIX;
		int light_mask = 1;
		Vector<Command *> commands;
		mutable bool custom_rect = false;
		mutable bool rect_dirty = true;
		mutable Rect2 rect;
		CanvasItemMaterial *material = nullptr;
		CopyBackBuffer *copy_back_buffer = nullptr;
		bool distance_field = false;

		// Per-frame state, written by the server's traversal.
		CanvasItem *next = nullptr;
		Matrix32 final_transform;
		float final_opacity = 1;
		Rect2 final_clip_rect;
		CanvasItem *final_clip_owner = nullptr;
		CanvasItem *material_owner = nullptr;
		bool has_pending_viewport_draw = false;
		ViewportRender pending_viewport_draw;
		bool light_masked = false;
		Rect2 global_rect_cache;

		// The item's bounding rectangle in its own coordinates.
		const Rect2 &get_rect() const;

		void clear() {
			for (int i = 0; i < commands.size(); i++)
				memdelete(commands[i]);
			commands.clear();
			clip = false;
			rect_dirty = true;
			final_clip_owner = nullptr;
			material_owner = nullptr;
			light_masked = false;
		}

		CanvasItem() {}
		virtual ~CanvasItem() { clear(); }
	};

	struct CanvasLight : public RID_Data {
		bool enabled = true;
		Color color = Color(1, 1, 1, 1);
		Matrix32 xform;
		float height = 0;
		float energy = 1;
		float scale = 1;
		int z_min = -1024;
		int z_max = 1024;
		int layer_min = 0;
		int layer_max = 0;
		int item_mask = 1;
		int item_shadow_mask = -1;
		VisualServer::CanvasLightMode mode = VisualServer::CANVAS_LIGHT_MODE_ADD;
		RID texture;
		Vector2 texture_offset;
		RID canvas;
		RID shadow_buffer;
		int shadow_buffer_size = 2048;
		float shadow_esm_mult = 80;
		Color shadow_color = Color(0, 0, 0, 0);

		// Per-frame caches.
		Rect2 rect_cache;
		Matrix32 xform_cache;
		float radius_cache = 0;
		CameraMatrix shadow_matrix_cache;
		Matrix32 light_shader_xform;
		Vector2 light_shader_pos;

		CanvasLight *filter_next_ptr = nullptr;
		CanvasLight *next_ptr = nullptr;
		CanvasLight *shadows_next_ptr = nullptr;
		CanvasLight *mask_next_ptr = nullptr;
	};

	struct CanvasLightOccluderInstance : public RID_Data {
		bool enabled = true;
		RID canvas;
		RID polygon;
		RID polygon_buffer;
		Rect2 aabb_cache;
		Matrix32 xform;
		Matrix32 xform_cache;
		int light_mask = 1;
		VisualServer::CanvasOccluderPolygonCullMode cull_mode = VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_DISABLED;
		CanvasLightOccluderInstance *next = nullptr;
	};

	// --- Textures ---------------------------------------------------------

	virtual RID texture_create() = 0;
	virtual void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) = 0;
	virtual void texture_set_data(RID p_texture, const Image &p_image) = 0;
	virtual void texture_set_data_partial(RID p_texture, const Image &p_image, int p_src_x, int p_src_y, int p_src_w, int p_src_h, int p_dst_x, int p_dst_y) = 0;
	virtual Image texture_get_data(RID p_texture) const = 0;
	virtual void texture_set_flags(RID p_texture, uint32_t p_flags) = 0;
	virtual uint32_t texture_get_flags(RID p_texture) const = 0;
	virtual Image::Format texture_get_format(RID p_texture) const = 0;
	virtual int texture_get_width(RID p_texture) const = 0;
	virtual int texture_get_height(RID p_texture) const = 0;
	virtual void texture_set_size_override(RID p_texture, int p_width, int p_height) = 0;
	virtual bool is_texture(RID p_rid) const = 0;

	// --- Render targets ---------------------------------------------------

	virtual RID render_target_create() = 0;
	virtual void render_target_set_size(RID p_render_target, int p_width, int p_height) = 0;
	virtual RID render_target_get_texture(RID p_render_target) const = 0;
	// Whether the render target's texture was drawn with in this frame.
	virtual bool render_target_renedered_in_frame(RID p_render_target) = 0;

	// --- Canvas lights ----------------------------------------------------

	// A canvas-item shader (GLSL fragment and light snippets); compiled when
	// first drawn with, errors reported with their line in the snippet.
	virtual RID canvas_item_shader_create() = 0;
	virtual void canvas_item_shader_set_code(RID p_shader, const String &p_fragment, const String &p_light) = 0;

	virtual RID canvas_light_occluder_create() = 0;
	virtual void canvas_light_occluder_set_polylines(RID p_occluder, const DVector<Vector2> &p_lines) = 0;
	virtual RID canvas_light_shadow_buffer_create(int p_size) = 0;
	virtual void canvas_light_shadow_buffer_update(RID p_buffer, const Matrix32 &p_light_xform, int p_light_mask, float p_near, float p_far, CanvasLightOccluderInstance *p_occluders, CameraMatrix *p_xform_cache) = 0;

	// Frees a texture, render target, occluder or shadow buffer; false when
	// the handle is none of those.
	virtual bool free(RID p_rid) = 0;

	// --- The frame --------------------------------------------------------

	virtual void init() = 0;
	virtual void finish() = 0;

	virtual void begin_frame() = 0;
	// Ends the frame; with p_present the back buffer is shown (swap).
	virtual void end_frame(bool p_present) = 0;

	virtual void set_viewport(const VisualServer::ViewportRect &p_viewport) = 0;
	virtual void set_render_target(RID p_render_target, bool p_transparent_bg = false, bool p_vflip = false) = 0;
	virtual void clear_viewport(const Color &p_color) = 0;
	virtual void capture_viewport(Image *r_capture) = 0;

	// --- Canvas -----------------------------------------------------------

	virtual void begin_canvas_bg() = 0;
	virtual void canvas_begin() = 0;
	virtual void canvas_disable_blending() = 0;
	virtual void canvas_set_opacity(float p_opacity) = 0;
	virtual void canvas_set_blend_mode(VisualServer::MaterialBlendMode p_mode) = 0;
	virtual void canvas_begin_rect(const Matrix32 &p_transform) = 0;
	virtual void canvas_set_clip(bool p_clip, const Rect2 &p_rect) = 0;
	virtual void canvas_end_rect() = 0;
	virtual void canvas_draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width, bool p_antialiased) = 0;
	virtual void canvas_draw_rect(const Rect2 &p_rect, int p_flags, const Rect2 &p_source, RID p_texture, const Color &p_modulate) = 0;
	virtual void canvas_draw_style_box(const Rect2 &p_rect, const Rect2 &p_src_region, RID p_texture, const float *p_margins, bool p_draw_center = true, const Color &p_modulate = Color(1, 1, 1)) = 0;
	virtual void canvas_draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, float p_width) = 0;
	virtual void canvas_draw_polygon(int p_vertex_count, const int *p_indices, const Vector2 *p_vertices, const Vector2 *p_uvs, const Color *p_colors, const RID &p_texture, bool p_singlecolor) = 0;
	virtual void canvas_set_transform(const Matrix32 &p_transform) = 0;

	virtual void canvas_render_items(CanvasItem *p_item_list, int p_z, const Color &p_modulate, CanvasLight *p_light) = 0;

	virtual bool needs_to_draw_next_frame() const = 0;
	virtual int get_render_info(VisualServer::RenderInfo p_info) = 0;
	// One camera's view of a scenario, once per viewport that shows one
	// (the 3D drawing itself is the renderer's; the list is valid during
	// the call only).
	virtual void scene_render_list(const SceneRenderList &p_list) {}

	// Whether this renderer draws at all (false: the no-window renderer).
	virtual bool can_draw() const { return true; }

	virtual ~Rasterizer() {}
};

#endif
