#ifndef VX_VISUAL_SERVER_H
#define VX_VISUAL_SERVER_H

#include "core/dvector.h"
#include "core/image.h"
#include "core/math/aabb.h"
#include "core/math/math_2d.h"
#include "core/math/transform.h"
#include "core/object.h"
#include "core/rid.h"
#include "core/variant.h"

// The rendering server interface: textures, canvases with their canvas items
// and recorded drawing commands, canvas lights and occluders, canvas item
// materials and viewports; the 3D scenarios with their cameras and
// instances. Scene nodes own RID handles to the server's
// objects and send commands; a handle that names nothing reports the failed
// condition and the call does nothing (getters answer a zero value).
//
// VisualServerRaster implements it over a Rasterizer (OpenGL 2.1 with a
// window, a rasterizer that draws nothing in no-window mode);
// VisualServerWrapMT wraps it for the thread models 1 and 2.
class VisualServer : public Object {
	OBJ_TYPE(VisualServer, Object);

	static VisualServer *singleton;

	void _canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector<float> &p_margins, const Color &p_modulate);
	RID _texture_create_from_image(const Image &p_image, uint32_t p_flags);
	// Script forms of the 3D calls whose values scripts pass as arrays.
	void _room_set_bounds(RID p_room, const Array &p_planes);
	Array _room_get_bounds(RID p_room) const;
	Array _instances_cull_aabb(const AABB &p_aabb, RID p_scenario);
	Array _instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario);
	Array _instances_cull_convex(const Array &p_convex, RID p_scenario);
	RID _light_create(int p_type);

protected:
	static void _bind_methods();

public:
	enum {
		CANVAS_ITEM_Z_MIN = -4096,
		CANVAS_ITEM_Z_MAX = 4096,
		MAX_CURSORS = 8,
	};

	enum TextureFlags {
		TEXTURE_FLAG_MIPMAPS = 1, // a mipmap chain is generated (or the image's own is used)
		TEXTURE_FLAG_REPEAT = 2, // texture coordinates outside 0..1 wrap around
		TEXTURE_FLAG_FILTER = 4, // linear filtering (nearest without)
		TEXTURE_FLAG_ANISOTROPIC_FILTER = 8,
		TEXTURE_FLAG_CONVERT_TO_LINEAR = 16,
		TEXTURE_FLAG_MIRRORED_REPEAT = 32, // with REPEAT: every other repetition is mirrored
		TEXTURE_FLAGS_DEFAULT = TEXTURE_FLAG_REPEAT | TEXTURE_FLAG_MIPMAPS | TEXTURE_FLAG_FILTER,
	};

	enum MaterialBlendMode {
		MATERIAL_BLEND_MODE_MIX,
		MATERIAL_BLEND_MODE_ADD,
		MATERIAL_BLEND_MODE_SUB,
		MATERIAL_BLEND_MODE_MUL,
		MATERIAL_BLEND_MODE_PREMULT_ALPHA,
	};

	enum CanvasLightMode {
		CANVAS_LIGHT_MODE_ADD,
		CANVAS_LIGHT_MODE_SUB,
		CANVAS_LIGHT_MODE_MIX,
		CANVAS_LIGHT_MODE_MASK,
	};

	enum CanvasOccluderPolygonCullMode {
		CANVAS_OCCLUDER_POLYGON_CULL_DISABLED,
		CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE,
		CANVAS_OCCLUDER_POLYGON_CULL_COUNTER_CLOCKWISE,
	};

	enum CanvasItemShadingMode {
		CANVAS_ITEM_SHADING_NORMAL,
		CANVAS_ITEM_SHADING_UNSHADED,
		CANVAS_ITEM_SHADING_ONLY_LIGHT,
	};

	enum RenderTargetUpdateMode {
		RENDER_TARGET_UPDATE_DISABLED,
		RENDER_TARGET_UPDATE_ONCE,
		RENDER_TARGET_UPDATE_WHEN_VISIBLE,
		RENDER_TARGET_UPDATE_ALWAYS,
	};

	enum RenderInfo {
		INFO_OBJECTS_IN_FRAME,
		INFO_VERTICES_IN_FRAME,
		INFO_MATERIAL_CHANGES_IN_FRAME,
		INFO_SHADER_CHANGES_IN_FRAME,
		INFO_SURFACE_CHANGES_IN_FRAME,
		INFO_DRAW_CALLS_IN_FRAME,
		INFO_USAGE_VIDEO_MEM_TOTAL,
		INFO_VIDEO_MEM_USED,
		INFO_TEXTURE_MEM_USED,
		INFO_VERTEX_MEM_USED,
		INFO_INSTANCES_CULLED_IN_FRAME, // 3D instances the camera frusta found
		INFO_INSTANCES_DRAWN_IN_FRAME, // 3D geometry instances handed to the rasterizer
		INFO_LIGHTS_IN_FRAME, // 3D lights handed to the rasterizer
		INFO_INSTANCE_LIGHTS_IN_FRAME, // lights lighting the drawn instances, summed
		INFO_MAX,
	};

	struct ViewportRect {
		int x = 0, y = 0, width = 0, height = 0;
		bool operator==(const ViewportRect &p_o) const { return x == p_o.x && y == p_o.y && width == p_o.width && height == p_o.height; }
		bool operator!=(const ViewportRect &p_o) const { return !(*this == p_o); }
		ViewportRect() {}
		ViewportRect(int p_x, int p_y, int p_w, int p_h) :
				x(p_x), y(p_y), width(p_w), height(p_h) {}
	};

	static VisualServer *get_singleton();

	// --- Textures ------------------------------------------------------

	virtual RID texture_create() = 0;
	// Storage of this size and format with these flags (contents undefined
	// until data is set).
	virtual void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags = TEXTURE_FLAGS_DEFAULT) = 0;
	// Replaces the contents; an image of another size or format than the
	// allocation is converted and scaled to it.
	virtual void texture_set_data(RID p_texture, const Image &p_image) = 0;
	// Writes the p_src rectangle of the image at (p_dst_x, p_dst_y); the
	// rectangle must lie inside both the image and the texture.
	virtual void texture_set_data_partial(RID p_texture, const Image &p_image, int p_src_x, int p_src_y, int p_src_w, int p_src_h, int p_dst_x, int p_dst_y) = 0;
	virtual Image texture_get_data(RID p_texture) const = 0;
	virtual void texture_set_flags(RID p_texture, uint32_t p_flags) = 0;
	virtual uint32_t texture_get_flags(RID p_texture) const = 0;
	virtual Image::Format texture_get_format(RID p_texture) const = 0;
	virtual int texture_get_width(RID p_texture) const = 0;
	virtual int texture_get_height(RID p_texture) const = 0;
	// The size the canvas uses for the texture (0: its real size).
	virtual void texture_set_size_override(RID p_texture, int p_width, int p_height) = 0;
	// A texture allocated and filled from the image in one go.
	RID texture_create_from_image(const Image &p_image, uint32_t p_flags = TEXTURE_FLAGS_DEFAULT);

	// --- Viewports -----------------------------------------------------

	virtual RID viewport_create() = 0;
	virtual void viewport_attach_to_screen(RID p_viewport, int p_screen = 0) = 0;
	virtual void viewport_detach(RID p_viewport) = 0;
	virtual void viewport_set_render_target_to_screen_rect(RID p_viewport, const Rect2 &p_rect) = 0;
	virtual void viewport_set_as_render_target(RID p_viewport, bool p_enable) = 0;
	virtual void viewport_set_render_target_update_mode(RID p_viewport, RenderTargetUpdateMode p_mode) = 0;
	virtual RenderTargetUpdateMode viewport_get_render_target_update_mode(RID p_viewport) const = 0;
	virtual RID viewport_get_render_target_texture(RID p_viewport) const = 0;
	virtual void viewport_set_render_target_vflip(RID p_viewport, bool p_enable) = 0;
	virtual bool viewport_get_render_target_vflip(RID p_viewport) const = 0;
	virtual void viewport_set_render_target_clear_on_new_frame(RID p_viewport, bool p_enable) = 0;
	virtual bool viewport_get_render_target_clear_on_new_frame(RID p_viewport) const = 0;
	virtual void viewport_render_target_clear(RID p_viewport) = 0;
	virtual void viewport_queue_screen_capture(RID p_viewport) = 0;
	// The image captured by the last draw after a queued capture (taken
	// once: the next call answers an empty image until another capture).
	virtual Image viewport_get_screen_capture(RID p_viewport) const = 0;
	virtual void viewport_set_rect(RID p_viewport, const ViewportRect &p_rect) = 0;
	virtual ViewportRect viewport_get_rect(RID p_viewport) const = 0;
	virtual void viewport_set_hide_scenario(RID p_viewport, bool p_hide) = 0;
	virtual void viewport_set_hide_canvas(RID p_viewport, bool p_hide) = 0;
	virtual void viewport_set_disable_environment(RID p_viewport, bool p_disable) = 0;
	virtual void viewport_attach_camera(RID p_viewport, RID p_camera) = 0;
	virtual void viewport_set_scenario(RID p_viewport, RID p_scenario) = 0;
	virtual RID viewport_get_attached_camera(RID p_viewport) const = 0;
	virtual RID viewport_get_scenario(RID p_viewport) const = 0;
	virtual void viewport_attach_canvas(RID p_viewport, RID p_canvas) = 0;
	virtual void viewport_remove_canvas(RID p_viewport, RID p_canvas) = 0;
	virtual void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Matrix32 &p_offset) = 0;
	virtual Matrix32 viewport_get_canvas_transform(RID p_viewport, RID p_canvas) const = 0;
	virtual void viewport_set_transparent_background(RID p_viewport, bool p_enabled) = 0;
	virtual bool viewport_has_transparent_background(RID p_viewport) const = 0;
	virtual void viewport_set_global_canvas_transform(RID p_viewport, const Matrix32 &p_transform) = 0;
	virtual Matrix32 viewport_get_global_canvas_transform(RID p_viewport) const = 0;
	virtual void viewport_set_canvas_layer(RID p_viewport, RID p_canvas, int p_layer) = 0;

	// --- Canvases and canvas items --------------------------------------

	virtual RID canvas_create() = 0;
	virtual void canvas_set_item_mirroring(RID p_canvas, RID p_item, const Point2 &p_mirroring) = 0;
	virtual Point2 canvas_get_item_mirroring(RID p_canvas, RID p_item) const = 0;
	virtual void canvas_set_modulate(RID p_canvas, const Color &p_color) = 0;

	virtual RID canvas_item_create() = 0;
	virtual void canvas_item_set_parent(RID p_item, RID p_parent) = 0;
	virtual RID canvas_item_get_parent(RID p_item) const = 0;
	virtual void canvas_item_set_visible(RID p_item, bool p_visible) = 0;
	virtual bool canvas_item_is_visible(RID p_item) const = 0;
	virtual void canvas_item_set_light_mask(RID p_item, int p_mask) = 0;
	virtual void canvas_item_set_blend_mode(RID p_item, MaterialBlendMode p_blend) = 0;
	virtual void canvas_item_attach_viewport(RID p_item, RID p_viewport) = 0;
	virtual void canvas_item_set_transform(RID p_item, const Matrix32 &p_transform) = 0;
	virtual void canvas_item_set_clip(RID p_item, bool p_clip) = 0;
	virtual void canvas_item_set_distance_field_mode(RID p_item, bool p_distance_field) = 0;
	virtual void canvas_item_set_custom_rect(RID p_item, bool p_custom_rect, const Rect2 &p_rect = Rect2()) = 0;
	virtual void canvas_item_set_opacity(RID p_item, float p_opacity) = 0;
	virtual float canvas_item_get_opacity(RID p_item, float p_opacity) const = 0;
	virtual void canvas_item_set_self_opacity(RID p_item, float p_self_opacity) = 0;
	virtual float canvas_item_get_self_opacity(RID p_item, float p_self_opacity) const = 0;
	virtual void canvas_item_set_on_top(RID p_item, bool p_on_top) = 0;
	virtual bool canvas_item_is_on_top(RID p_item) const = 0;

	virtual void canvas_item_add_line(RID p_item, const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width = 1.0, bool p_antialiased = false) = 0;
	virtual void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) = 0;
	virtual void canvas_item_add_circle(RID p_item, const Point2 &p_pos, float p_radius, const Color &p_color) = 0;
	virtual void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile = false, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) = 0;
	virtual void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) = 0;
	virtual void canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center = true, const Color &p_modulate = Color(1, 1, 1)) = 0;
	virtual void canvas_item_add_primitive(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, float p_width = 1.0) = 0;
	virtual void canvas_item_add_polygon(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs = Vector<Point2>(), RID p_texture = RID()) = 0;
	virtual void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs = Vector<Point2>(), RID p_texture = RID(), int p_count = -1) = 0;
	// p_count triangles; the arrays are copied when the command is recorded
	// (indices, colours and uvs may be null; colours and uvs, when given,
	// have one entry per vertex that the triangles use).
	virtual void canvas_item_add_triangle_array_ptr(RID p_item, int p_count, const int *p_indices, const Point2 *p_points, const Color *p_colors, const Point2 *p_uvs = nullptr, RID p_texture = RID()) = 0;
	virtual void canvas_item_add_set_transform(RID p_item, const Matrix32 &p_transform) = 0;
	virtual void canvas_item_add_set_blend_mode(RID p_item, MaterialBlendMode p_blend) = 0;
	virtual void canvas_item_add_clip_ignore(RID p_item, bool p_ignore) = 0;

	virtual void canvas_item_set_sort_children_by_y(RID p_item, bool p_enable) = 0;
	virtual void canvas_item_set_z(RID p_item, int p_z) = 0;
	virtual void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enable) = 0;
	virtual void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enable, const Rect2 &p_rect) = 0;
	virtual void canvas_item_clear(RID p_item) = 0;
	virtual void canvas_item_raise(RID p_item) = 0;
	virtual void canvas_item_set_material(RID p_item, RID p_material) = 0;
	virtual void canvas_item_set_use_parent_material(RID p_item, bool p_enable) = 0;

	// --- Canvas lights and occluders -------------------------------------

	virtual RID canvas_light_create() = 0;
	virtual void canvas_light_attach_to_canvas(RID p_light, RID p_canvas) = 0;
	virtual void canvas_light_set_enabled(RID p_light, bool p_enabled) = 0;
	virtual void canvas_light_set_scale(RID p_light, float p_scale) = 0;
	virtual void canvas_light_set_transform(RID p_light, const Matrix32 &p_transform) = 0;
	virtual void canvas_light_set_texture(RID p_light, RID p_texture) = 0;
	virtual void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) = 0;
	virtual void canvas_light_set_color(RID p_light, const Color &p_color) = 0;
	virtual void canvas_light_set_height(RID p_light, float p_height) = 0;
	virtual void canvas_light_set_energy(RID p_light, float p_energy) = 0;
	virtual void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) = 0;
	virtual void canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) = 0;
	virtual void canvas_light_set_item_mask(RID p_light, int p_mask) = 0;
	virtual void canvas_light_set_item_shadow_mask(RID p_light, int p_mask) = 0;
	virtual void canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) = 0;
	virtual void canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) = 0;
	virtual void canvas_light_set_shadow_buffer_size(RID p_light, int p_size) = 0;
	virtual void canvas_light_set_shadow_esm_multiplier(RID p_light, float p_multiplier) = 0;
	virtual void canvas_light_set_shadow_color(RID p_light, const Color &p_color) = 0;

	virtual RID canvas_light_occluder_create() = 0;
	virtual void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) = 0;
	virtual void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) = 0;
	virtual void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) = 0;
	virtual void canvas_light_occluder_set_transform(RID p_occluder, const Matrix32 &p_xform) = 0;
	virtual void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) = 0;

	virtual RID canvas_occluder_polygon_create() = 0;
	virtual void canvas_occluder_polygon_set_shape(RID p_polygon, const DVector<Vector2> &p_shape, bool p_closed) = 0;
	virtual void canvas_occluder_polygon_set_shape_as_lines(RID p_polygon, const DVector<Vector2> &p_shape) = 0;
	virtual void canvas_occluder_polygon_set_cull_mode(RID p_polygon, CanvasOccluderPolygonCullMode p_mode) = 0;

	// --- Canvas item materials --------------------------------------------

	// Canvas-item shaders: GLSL snippets spliced into the canvas program
	// (see the README's "Custom canvas materials"); a material uses one
	// through canvas_item_material_set_shader.
	virtual RID canvas_item_shader_create() = 0;
	virtual void canvas_item_shader_set_code(RID p_shader, const String &p_fragment, const String &p_light) = 0;

	virtual RID canvas_item_material_create() = 0;
	virtual void canvas_item_material_set_shader(RID p_material, RID p_shader) = 0;
	virtual void canvas_item_material_set_shader_param(RID p_material, const StringName &p_param, const Variant &p_value) = 0;
	virtual Variant canvas_item_material_get_shader_param(RID p_material, const StringName &p_param) const = 0;
	virtual void canvas_item_material_set_shading_mode(RID p_material, CanvasItemShadingMode p_mode) = 0;

	// --- 3D: resources, cameras, scenarios and instances -------------------
	//
	// A scenario is a 3D world: instances placed in it show a base resource
	// (a mesh, a light, a room, a portal) with a transform. Each frame every
	// viewport with a scenario and an attached camera culls the scenario
	// against the camera and hands the visible lights and geometry to the
	// rasterizer as a render list. Changes to instances are queued and
	// applied once per frame (or before a picking query).

	enum InstanceType {
		INSTANCE_NONE,
		INSTANCE_MESH,
		INSTANCE_MULTIMESH,
		INSTANCE_IMMEDIATE,
		INSTANCE_PARTICLES,
		INSTANCE_LIGHT,
		INSTANCE_ROOM,
		INSTANCE_PORTAL,
		INSTANCE_BAKED_LIGHT,
		INSTANCE_BAKED_LIGHT_SAMPLER,
		INSTANCE_MAX,
		INSTANCE_GEOMETRY_MASK = (1 << INSTANCE_MESH) | (1 << INSTANCE_MULTIMESH) | (1 << INSTANCE_IMMEDIATE) | (1 << INSTANCE_PARTICLES),
	};

	enum InstanceFlags {
		INSTANCE_FLAG_VISIBLE,
		INSTANCE_FLAG_RECEIVE_SHADOWS,
		INSTANCE_FLAG_MAX,
	};

	enum ShadowCastingSetting {
		SHADOW_CASTING_SETTING_OFF,
		SHADOW_CASTING_SETTING_ON,
		SHADOW_CASTING_SETTING_DOUBLE_SIDED,
		SHADOW_CASTING_SETTING_SHADOWS_ONLY,
	};

	enum ScenarioDebugMode {
		SCENARIO_DEBUG_DISABLED,
		SCENARIO_DEBUG_WIREFRAME,
		SCENARIO_DEBUG_OVERDRAW,
	};

	enum LightType {
		LIGHT_DIRECTIONAL,
		LIGHT_OMNI,
		LIGHT_SPOT,
	};

	enum LightParam {
		LIGHT_PARAM_RANGE, // omni and spot: the reach (default 5)
		LIGHT_PARAM_SPOT_ANGLE, // spot: the half angle of the cone in degrees (default 45)
		LIGHT_PARAM_ENERGY, // default 1
		LIGHT_PARAM_MAX,
	};

	// A mesh as the culling sees it: its bounds (drawing is the
	// rasterizer's).
	virtual RID mesh_create() = 0;
	virtual void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) = 0;
	virtual AABB mesh_get_custom_aabb(RID p_mesh) const = 0;

	// Omni lights reach a sphere of their range around their origin, spot
	// lights a cone of their range along their -z axis, directional lights
	// the whole scenario.
	virtual RID light_create(LightType p_type) = 0;
	virtual LightType light_get_type(RID p_light) const = 0;
	virtual void light_set_param(RID p_light, LightParam p_param, float p_value) = 0;
	virtual float light_get_param(RID p_light, LightParam p_param) const = 0;
	virtual void light_set_shadow(RID p_light, bool p_enabled) = 0;
	virtual bool light_has_shadow(RID p_light) const = 0;

	// A room is the convex volume behind all its planes (normals pointing
	// out), in the space of the instances that show it.
	virtual RID room_create() = 0;
	virtual void room_set_bounds(RID p_room, const Vector<Plane> &p_planes) = 0;
	virtual Vector<Plane> room_get_bounds(RID p_room) const = 0;

	// A portal is a convex polygon in its local xy plane, facing +z (out of
	// the room it belongs to). Two portals of different rooms (or of a room
	// and the exterior) connect when they face each other and their centres
	// are within the larger of their connect ranges (default 0.8). Beyond
	// the disable distance (0: never) a portal is seen as closed.
	virtual RID portal_create() = 0;
	virtual void portal_set_shape(RID p_portal, const Vector<Point2> &p_shape) = 0;
	virtual Vector<Point2> portal_get_shape(RID p_portal) const = 0;
	virtual void portal_set_enabled(RID p_portal, bool p_enabled) = 0;
	virtual bool portal_is_enabled(RID p_portal) const = 0;
	virtual void portal_set_disable_distance(RID p_portal, float p_distance) = 0;
	virtual float portal_get_disable_distance(RID p_portal) const = 0;
	virtual void portal_set_connect_range(RID p_portal, float p_range) = 0;
	virtual float portal_get_connect_range(RID p_portal) const = 0;

	// Cameras look along their -z axis; they start perspective (65 degrees,
	// 0.1 to 100) and see every layer.
	virtual RID camera_create() = 0;
	virtual void camera_set_perspective(RID p_camera, float p_fovy_degrees, float p_z_near, float p_z_far) = 0;
	virtual void camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) = 0;
	virtual void camera_set_transform(RID p_camera, const Transform &p_transform) = 0;
	virtual void camera_set_visible_layers(RID p_camera, uint32_t p_layers) = 0;
	virtual uint32_t camera_get_visible_layers(RID p_camera) const = 0;
	virtual void camera_set_environment(RID p_camera, RID p_env) = 0;
	virtual RID camera_get_environment(RID p_camera) const = 0;
	virtual void camera_set_use_vertical_aspect(RID p_camera, bool p_enable) = 0;
	virtual bool camera_is_using_vertical_aspect(RID p_camera) const = 0;

	virtual RID scenario_create() = 0;
	virtual void scenario_set_debug(RID p_scenario, ScenarioDebugMode p_debug_mode) = 0;
	virtual void scenario_set_environment(RID p_scenario, RID p_environment) = 0;
	virtual RID scenario_get_environment(RID p_scenario) const = 0;
	virtual void scenario_set_fallback_environment(RID p_scenario, RID p_environment) = 0;

	virtual RID instance_create() = 0;
	// An instance of the base placed in the scenario in one go.
	RID instance_create2(RID p_base, RID p_scenario);
	virtual void instance_set_base(RID p_instance, RID p_base) = 0;
	virtual RID instance_get_base(RID p_instance) const = 0;
	virtual void instance_set_scenario(RID p_instance, RID p_scenario) = 0;
	virtual RID instance_get_scenario(RID p_instance) const = 0;
	// Drawn by cameras whose visible layers share a bit with it (default 1).
	virtual void instance_set_layer_mask(RID p_instance, uint32_t p_mask) = 0;
	virtual uint32_t instance_get_layer_mask(RID p_instance) const = 0;
	virtual void instance_set_transform(RID p_instance, const Transform &p_transform) = 0;
	virtual Transform instance_get_transform(RID p_instance) const = 0;
	virtual void instance_attach_object_instance_ID(RID p_instance, uint32_t p_id) = 0;
	virtual uint32_t instance_get_object_instance_ID(RID p_instance) const = 0;
	// An exterior instance is never placed in a room automatically.
	virtual void instance_set_exterior(RID p_instance, bool p_enabled) = 0;
	virtual bool instance_is_exterior(RID p_instance) const = 0;
	// The room instance the instance belongs to (empty: the room whose
	// volume holds the instance's centre, if any).
	virtual void instance_set_room(RID p_instance, RID p_room) = 0;
	virtual RID instance_get_room(RID p_instance) const = 0;
	virtual void instance_set_extra_visibility_margin(RID p_instance, float p_margin) = 0;
	virtual float instance_get_extra_visibility_margin(RID p_instance) const = 0;

	// Instances of the scenario whose world bounds meet the shape.
	virtual Vector<RID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario) = 0;
	virtual Vector<RID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) = 0;
	virtual Vector<RID> instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario) = 0;

	virtual void instance_geometry_set_flag(RID p_instance, InstanceFlags p_flag, bool p_enabled) = 0;
	virtual bool instance_geometry_get_flag(RID p_instance, InstanceFlags p_flag) const = 0;
	virtual void instance_geometry_set_cast_shadows_setting(RID p_instance, ShadowCastingSetting p_setting) = 0;
	virtual ShadowCastingSetting instance_geometry_get_cast_shadows_setting(RID p_instance) const = 0;
	virtual void instance_geometry_set_material_override(RID p_instance, RID p_material) = 0;
	virtual RID instance_geometry_get_material_override(RID p_instance) const = 0;
	// Drawn while the distance from the camera's near plane is in
	// [p_min, p_max) (p_max 0: always).
	virtual void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max) = 0;
	virtual float instance_geometry_get_draw_range_min(RID p_instance) const = 0;
	virtual float instance_geometry_get_draw_range_max(RID p_instance) const = 0;
	virtual void instance_light_set_enabled(RID p_instance, bool p_enabled) = 0;
	virtual bool instance_light_is_enabled(RID p_instance) const = 0;

	// --- Frame ------------------------------------------------------------

	virtual void cursor_set_rotation(float p_rotation, int p_cursor = 0) = 0;
	virtual void cursor_set_texture(RID p_texture, const Point2 &p_center_offset = Point2(), int p_cursor = 0, const Rect2 &p_region = Rect2()) = 0;
	virtual void cursor_set_visible(bool p_visible, int p_cursor = 0) = 0;
	virtual void cursor_set_pos(const Point2 &p_pos, int p_cursor = 0) = 0;

	virtual void black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) = 0;
	virtual void black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) = 0;

	virtual void free(RID p_rid) = 0;

	virtual void draw() = 0;
	virtual void sync() = 0;
	virtual bool has_changed() const = 0;
	virtual void init() = 0;
	virtual void finish() = 0;

	virtual int get_render_info(RenderInfo p_info) = 0;
	virtual void set_default_clear_color(const Color &p_color) = 0;
	virtual Color get_default_clear_color() const = 0;
	// Shows the image centred (scaled to fit the window when p_scale) over
	// p_color and presents the frame at once: the splash of start-up.
	virtual void set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) = 0;

	VisualServer();
	virtual ~VisualServer();
};


#endif
