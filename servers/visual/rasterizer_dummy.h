/*
 * Keeps the records of a renderer without drawing anything. Textures, render targets and the
 * helpers of 2D light live as plain data behind RIDs, one owner per kind, so the server above can
 * create, size, query and free them as usual. The frame, viewport and canvas_draw calls have empty
 * bodies, and the status queries answer no or zero. VisualServerRaster reads those answers to
 * decide what it can skip.
 */
#ifndef VX_RASTERIZER_DUMMY_H
#define VX_RASTERIZER_DUMMY_H

#include "servers/visual/rasterizer.h"

// The renderer of the no-window mode: textures and render targets keep
// their sizes, flags and pixels in memory so that everything built on them
// works, and nothing is ever drawn.
class RasterizerDummy : public Rasterizer {
	struct Texture : public RID_Data {
		int width = 0, height = 0;
		// Kept apart from width and height, so an override does not lose the allocated size.
		int size_override_w = 0, size_override_h = 0;
		Image::Format format = Image::FORMAT_RGBA;
		uint32_t flags = 0;
		Image image;
	};
	struct RenderTarget : public RID_Data {
		// A handle of a texture, so that the target's picture can be used like any other texture.
		RID texture;
	};
	struct Occluder : public RID_Data {
		int segments = 0;
	};
	struct ShadowBuffer : public RID_Data {
		int size = 0;
	};
	struct CanvasItemShader : public RID_Data {
		String fragment, light;
	};

	// Mutable, as const queries such as is_texture() go through the owners.
	mutable RID_Owner<Texture> texture_owner;
	mutable RID_Owner<RenderTarget> render_target_owner;
	mutable RID_Owner<Occluder> occluder_owner;
	mutable RID_Owner<ShadowBuffer> shadow_buffer_owner;
	mutable RID_Owner<CanvasItemShader> shader_owner;

public:
	RID texture_create() override;
	void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) override;
	void texture_set_data(RID p_texture, const Image &p_image) override;
	void texture_set_data_partial(RID p_texture, const Image &p_image, int p_src_x, int p_src_y, int p_src_w, int p_src_h, int p_dst_x, int p_dst_y) override;
	Image texture_get_data(RID p_texture) const override;
	void texture_set_flags(RID p_texture, uint32_t p_flags) override;
	uint32_t texture_get_flags(RID p_texture) const override;
	Image::Format texture_get_format(RID p_texture) const override;
	int texture_get_width(RID p_texture) const override;
	int texture_get_height(RID p_texture) const override;
	void texture_set_size_override(RID p_texture, int p_width, int p_height) override;
	// The server checks cursor and black bar images with this before it draws them.
	bool is_texture(RID p_rid) const override { return texture_owner.owns(p_rid); }

	RID render_target_create() override;
	void render_target_set_size(RID p_render_target, int p_width, int p_height) override;
	RID render_target_get_texture(RID p_render_target) const override;
	// With this answer VisualServerRaster::draw() redraws a target in the when-visible mode only
	// if it is copied to the screen or has a capture queued.
	bool render_target_renedered_in_frame(RID p_render_target) override { return false; }

	RID canvas_item_shader_create() override;
	void canvas_item_shader_set_code(RID p_shader, const String &p_fragment, const String &p_light) override;
	RID canvas_light_occluder_create() override;
	void canvas_light_occluder_set_polylines(RID p_occluder, const DVector<Vector2> &p_lines) override;
	RID canvas_light_shadow_buffer_create(int p_size) override;
	// Leaves the CameraMatrix alone; the server passes the light's own shadow_matrix_cache there.
	void canvas_light_shadow_buffer_update(RID, const Matrix32 &, int, float, float, CanvasLightOccluderInstance *, CameraMatrix *) override {}

	// The result matters: the server offers a freed handle here first and goes on to the scene and
	// its own objects only on false.
	bool free(RID p_rid) override;

	void init() override {}
	void finish() override;
	void begin_frame() override {}
	void end_frame(bool) override {}
	void set_viewport(const VisualServer::ViewportRect &) override {}
	void set_render_target(RID, bool, bool) override {}
	void clear_viewport(const Color &) override {}
	// A queued capture is answered with an empty image instead of being left pending.
	void capture_viewport(Image *r_capture) override { *r_capture = Image(); }

	void begin_canvas_bg() override {}
	void canvas_begin() override {}
	void canvas_disable_blending() override {}
	void canvas_set_opacity(float) override {}
	void canvas_set_blend_mode(VisualServer::MaterialBlendMode) override {}
	void canvas_begin_rect(const Matrix32 &) override {}
	void canvas_set_clip(bool, const Rect2 &) override {}
	void canvas_end_rect() override {}
	void canvas_draw_line(const Point2 &, const Point2 &, const Color &, float, bool) override {}
	void canvas_draw_rect(const Rect2 &, int, const Rect2 &, RID, const Color &) override {}
	void canvas_draw_style_box(const Rect2 &, const Rect2 &, RID, const float *, bool, const Color &) override {}
	void canvas_draw_primitive(const Vector<Point2> &, const Vector<Color> &, const Vector<Point2> &, RID, float) override {}
	void canvas_draw_polygon(int, const int *, const Vector2 *, const Vector2 *, const Color *, const RID &, bool) override {}
	void canvas_set_transform(const Matrix32 &) override {}
	void canvas_render_items(CanvasItem *p_item_list, int p_z, const Color &p_modulate, CanvasLight *p_light) override;

	// draw() copies this into draw_extra_frame, so has_changed() depends on real changes alone.
	bool needs_to_draw_next_frame() const override { return false; }
	int get_render_info(VisualServer::RenderInfo p_info) override { return 0; }
	// Makes set_boot_image() return before it starts a frame.
	bool can_draw() const override { return false; }

	~RasterizerDummy();
};

#endif
