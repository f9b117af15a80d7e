#ifndef VX_RASTERIZER_GLES2_H
#define VX_RASTERIZER_GLES2_H

// The engine's headers come before the GL ones (which bring windows.h and
// its macros on Windows).
#include "servers/visual/rasterizer.h"
#include "servers/visual/scratch_array.h"

#include "drivers/gles2/gl_include.h"
#include "drivers/gles2/shader_gles2.h"

// The OpenGL ES 2.0 level renderer on a desktop OpenGL 2.1 context.
//
// Canvas drawing keeps the exact command order but batches: the vertices of
// consecutive commands that share the texture, blend mode, clip and shader
// state are transformed on the CPU into one client-side array and drawn
// with one call; a change of any of those state flushes the batch first.
class RasterizerGLES2 : public Rasterizer {
	struct Texture : public RID_Data {
		GLuint tex_id = 0;
		int width = 0, height = 0; // the allocation
		int size_override_w = 0, size_override_h = 0;
		Image::Format format = Image::FORMAT_RGBA; // as asked
		Image::Format upload_format = Image::FORMAT_RGBA; // as stored
		GLenum gl_format = GL_RGBA;
		uint32_t flags = 0;
		bool active = false;
		bool has_mipmaps = false;
		bool render_target = false; // the colour texture of a render target
		uint64_t used_in_frame = 0;
		int memory = 0;
	};

	struct RenderTarget : public RID_Data {
		GLuint fbo = 0;
		GLuint depth = 0;
		RID texture;
		int width = 0, height = 0;
		bool complete = false;
	};

	struct CanvasOccluder : public RID_Data {
		GLuint vertex_id = 0;
		GLuint index_id = 0;
		int len = 0;
		int memory = 0; // bytes in its two buffers
	};

	struct ShadowBuffer : public RID_Data {
		GLuint fbo = 0;
		GLuint depth = 0;
		GLuint rgba = 0;
		int size = 0;
		bool complete = false;
	};

	// A canvas-item shader: its snippets, the custom code of the canvas
	// program built from them, and its parameters in declaration order.
	struct CanvasItemShader : public RID_Data {
		String fragment, light;
		uint32_t code_id = 0;
		Vector<StringName> params;
	};

	struct BatchVertex {
		float x, y, u, v;
		float r, g, b, a;
	};

	mutable RID_Owner<Texture> texture_owner;
	mutable RID_Owner<RenderTarget> render_target_owner;
	mutable RID_Owner<CanvasOccluder> canvas_occluder_owner;
	mutable RID_Owner<ShadowBuffer> shadow_buffer_owner;
	mutable RID_Owner<CanvasItemShader> canvas_item_shader_owner;

	CanvasShaderGLES2 canvas_shader;
	CanvasShadowShaderGLES2 canvas_shadow_shader;

	bool use_framebuffers = true;
	bool use_depth_textures = false;
	int max_texture_size = 2048;
	int max_texture_units = 8;
	bool pixel_snap = false;
	float time_rollback = 300;
	float time_scale = 1;
	GLuint white_tex = 0;
	// The stream buffers each batch is uploaded into (orphaned per flush).
	GLuint batch_vertex_buffer = 0;
	GLuint batch_index_buffer = 0;
	GLuint screen_copy_tex = 0;
	int screen_copy_w = 0, screen_copy_h = 0;
	bool screen_copied = false;

	uint64_t frame = 0;
	uint64_t frame_start_usec = 0;
	bool draw_next_frame = false;

	// The frame's target and viewport.
	RenderTarget *current_rt = nullptr;
	bool current_rt_transparent = false;
	bool current_rt_vflip = false;
	VisualServer::ViewportRect viewport;
	int target_w = 0, target_h = 0; // the framebuffer being drawn

	// Canvas state.
	struct CanvasState {
		Matrix32 modelview; // the item's transform
		Matrix32 extra; // the last transform command's
		Matrix32 xform; // modelview x extra: what the vertices go through
		float opacity = 1;
		VisualServer::MaterialBlendMode blend_mode = VisualServer::MATERIAL_BLEND_MODE_MIX;
		bool blend_enabled = true;
		GLuint bound_texture = 0;
		Texture *bound_texture_rec = nullptr;
		// The last texture handle looked up, so that runs of commands on one
		// texture skip the owner table (cleared when a texture is freed).
		RID lookup_rid;
		Texture *lookup_texture = nullptr;
		Color modulate = Color(1, 1, 1, 1);
		bool uniforms_dirty = true;
		bool scissor = false;
		Rect2 scissor_rect;
		bool light_pass = false;
		// The material whose parameters the bound custom variant has.
		CanvasItemMaterial *material = nullptr;
		bool material_dirty = true;
	} canvas;

	ScratchArray<BatchVertex> batch_vertices;
	ScratchArray<uint32_t> batch_indices;

	// Counters of the last drawn frame and of the frame being drawn.
	int info[VisualServer::INFO_MAX] = {};
	int frame_info[VisualServer::INFO_MAX] = {};
	int texture_memory = 0;
	int vertex_memory = 0; // occluder buffers and the batch stream buffers
	int batch_vertex_bytes = 0, batch_index_bytes = 0;

	Texture *_bind_canvas_texture(const RID &p_texture);
	void _set_texture_wrap(Texture *p_texture, bool p_repeat);
	void _apply_texture_flags(Texture *p_texture);
	void _upload_texture_image(Texture *p_texture, const Image &p_image);
	void _free_texture(Texture *p_texture, RID p_rid);
	void _free_render_target(RenderTarget *p_rt);
	void _allocate_render_target(RenderTarget *p_rt);
	void _free_shadow_buffer(ShadowBuffer *p_sb);

	void _canvas_bind_shader();
	// Selects the custom code of the item's material (none without a
	// valid shader) for the next bind.
	void _canvas_select_material(CanvasItemMaterial *p_material);
	// After a bind: falls back to the built-in program when the custom
	// variant failed, and sends the material's parameters.
	void _canvas_material_setup(bool p_program_changed);
	void _canvas_send_uniforms();
	void _set_projection();
	void _canvas_apply_blend(VisualServer::MaterialBlendMode p_mode);
	void _set_scissor(bool p_enable, const Rect2 &p_rect);

	void _bind_framebuffer(GLuint p_fbo);
	_FORCE_INLINE_ BatchVertex *_batch_alloc(int p_vertices, int p_indices, uint32_t &r_base);
	void _flush_batch();
	void _batch_quad(const Point2 *p_points, const Point2 *p_uvs, const Color &p_color);
	void _batch_rect(const Rect2 &p_rect, const Rect2 &p_uv, const Color &p_color);
	void _draw_immediate(GLenum p_primitive, int p_count, const Point2 *p_points, const Point2 *p_uvs, const Color *p_colors, const Color &p_color);
	void _canvas_item_render_commands(CanvasItem *p_item, CanvasItem *p_current_clip, bool &r_reclip);
	void _copy_screen(const Rect2 &p_rect);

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
	bool is_texture(RID p_rid) const override { return texture_owner.owns(p_rid); }

	RID render_target_create() override;
	void render_target_set_size(RID p_render_target, int p_width, int p_height) override;
	RID render_target_get_texture(RID p_render_target) const override;
	bool render_target_renedered_in_frame(RID p_render_target) override;

	RID canvas_light_occluder_create() override;
	void canvas_light_occluder_set_polylines(RID p_occluder, const DVector<Vector2> &p_lines) override;
	RID canvas_item_shader_create() override;
	void canvas_item_shader_set_code(RID p_shader, const String &p_fragment, const String &p_light) override;
	RID canvas_light_shadow_buffer_create(int p_size) override;
	// The size a shadow buffer gets: the requested one, but no larger than
	// the driver's texture, renderbuffer and viewport limits (each as the
	// largest power of two within it; limits of 0 or less are ignored).
	static int clamp_shadow_buffer_size(int p_size, int p_max_texture, int p_max_renderbuffer, int p_max_viewport);
	void canvas_light_shadow_buffer_update(RID p_buffer, const Matrix32 &p_light_xform, int p_light_mask, float p_near, float p_far, CanvasLightOccluderInstance *p_occluders, CameraMatrix *p_xform_cache) override;

	bool free(RID p_rid) override;

	void init() override;
	void finish() override;
	void begin_frame() override;
	void end_frame(bool p_present) override;
	void set_viewport(const VisualServer::ViewportRect &p_viewport) override;
	void set_render_target(RID p_render_target, bool p_transparent_bg = false, bool p_vflip = false) override;
	void clear_viewport(const Color &p_color) override;
	void capture_viewport(Image *r_capture) override;

	void begin_canvas_bg() override;
	void canvas_begin() override;
	void canvas_disable_blending() override;
	void canvas_set_opacity(float p_opacity) override;
	void canvas_set_blend_mode(VisualServer::MaterialBlendMode p_mode) override;
	void canvas_begin_rect(const Matrix32 &p_transform) override;
	void canvas_set_clip(bool p_clip, const Rect2 &p_rect) override;
	void canvas_end_rect() override;
	void canvas_draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width, bool p_antialiased) override;
	void canvas_draw_rect(const Rect2 &p_rect, int p_flags, const Rect2 &p_source, RID p_texture, const Color &p_modulate) override;
	void canvas_draw_style_box(const Rect2 &p_rect, const Rect2 &p_src_region, RID p_texture, const float *p_margins, bool p_draw_center = true, const Color &p_modulate = Color(1, 1, 1)) override;
	void canvas_draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, float p_width) override;
	void canvas_draw_polygon(int p_vertex_count, const int *p_indices, const Vector2 *p_vertices, const Vector2 *p_uvs, const Color *p_colors, const RID &p_texture, bool p_singlecolor) override;
	void canvas_set_transform(const Matrix32 &p_transform) override;
	void canvas_render_items(CanvasItem *p_item_list, int p_z, const Color &p_modulate, CanvasLight *p_light) override;

	bool needs_to_draw_next_frame() const override { return draw_next_frame; }
	int get_render_info(VisualServer::RenderInfo p_info) override;

	// False when the context lacks OpenGL 2.1 (the caller ends start-up).
	static bool is_supported();

	RasterizerGLES2();
	~RasterizerGLES2();
};

#endif
