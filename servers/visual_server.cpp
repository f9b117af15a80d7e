#include "servers/visual_server.h"

#include "core/object_type_db.h"

VisualServer *VisualServer::singleton = nullptr;

VisualServer *VisualServer::get_singleton() {
	return singleton;
}

RID VisualServer::texture_create_from_image(const Image &p_image, uint32_t p_flags) {
	ERR_FAIL_COND_V(p_image.empty(), RID());
	RID texture = texture_create();
	texture_allocate(texture, p_image.get_width(), p_image.get_height(), p_image.get_format(), p_flags);
	texture_set_data(texture, p_image);
	return texture;
}

RID VisualServer::instance_create2(RID p_base, RID p_scenario) {
	RID instance = instance_create();
	instance_set_base(instance, p_base);
	instance_set_scenario(instance, p_scenario);
	return instance;
}

RID VisualServer::_texture_create_from_image(const Image &p_image, uint32_t p_flags) {
	return texture_create_from_image(p_image, p_flags);
}

void VisualServer::_canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector<float> &p_margins, const Color &p_modulate) {
	ERR_FAIL_COND(p_margins.size()!=4);
	canvas_item_add_style_box(p_item, p_rect, p_source, p_texture, Vector2(p_margins[0], p_margins[1]), Vector2(p_margins[2], p_margins[3]), true, p_modulate);
}

void VisualServer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("texture_create"), &VisualServer::texture_create);
	ObjectTypeDB::bind_method(_MD("texture_create_from_image", "image", "flags"), &VisualServer::_texture_create_from_image, DEFVAL((int)TEXTURE_FLAGS_DEFAULT));
	ObjectTypeDB::bind_method(_MD("texture_set_data", "texture", "image"), &VisualServer::texture_set_data);
	ObjectTypeDB::bind_method(_MD("texture_get_data", "texture"), &VisualServer::texture_get_data);
	ObjectTypeDB::bind_method(_MD("texture_set_flags", "texture", "flags"), &VisualServer::texture_set_flags);
	ObjectTypeDB::bind_method(_MD("texture_get_flags", "texture"), &VisualServer::texture_get_flags);
	ObjectTypeDB::bind_method(_MD("texture_get_width", "texture"), &VisualServer::texture_get_width);
	ObjectTypeDB::bind_method(_MD("texture_get_height", "texture"), &VisualServer::texture_get_height);
	ObjectTypeDB::bind_method(_MD("texture_set_size_override", "texture", "width", "height"), &VisualServer::texture_set_size_override);

	ObjectTypeDB::bind_method(_MD("viewport_create"), &VisualServer::viewport_create);
	ObjectTypeDB::bind_method(_MD("viewport_attach_to_screen", "viewport", "screen"), &VisualServer::viewport_attach_to_screen, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("viewport_detach", "viewport"), &VisualServer::viewport_detach);
	ObjectTypeDB::bind_method(_MD("viewport_set_as_render_target", "viewport", "enable"), &VisualServer::viewport_set_as_render_target);
	ObjectTypeDB::bind_method(_MD("viewport_set_render_target_update_mode", "viewport", "mode"), &VisualServer::viewport_set_render_target_update_mode);
	ObjectTypeDB::bind_method(_MD("viewport_get_render_target_update_mode", "viewport"), &VisualServer::viewport_get_render_target_update_mode);
	ObjectTypeDB::bind_method(_MD("viewport_get_render_target_texture", "viewport"), &VisualServer::viewport_get_render_target_texture);
	ObjectTypeDB::bind_method(_MD("viewport_queue_screen_capture", "viewport"), &VisualServer::viewport_queue_screen_capture);
	ObjectTypeDB::bind_method(_MD("viewport_get_screen_capture", "viewport"), &VisualServer::viewport_get_screen_capture);
	ObjectTypeDB::bind_method(_MD("viewport_attach_canvas", "viewport", "canvas"), &VisualServer::viewport_attach_canvas);
	ObjectTypeDB::bind_method(_MD("viewport_remove_canvas", "viewport", "canvas"), &VisualServer::viewport_remove_canvas);
	ObjectTypeDB::bind_method(_MD("viewport_set_global_canvas_transform", "viewport", "transform"), &VisualServer::viewport_set_global_canvas_transform);

	ObjectTypeDB::bind_method(_MD("canvas_create"), &VisualServer::canvas_create);
	ObjectTypeDB::bind_method(_MD("canvas_set_item_mirroring", "canvas", "item", "mirroring"), &VisualServer::canvas_set_item_mirroring);
	ObjectTypeDB::bind_method(_MD("canvas_set_modulate", "canvas", "color"), &VisualServer::canvas_set_modulate);

	ObjectTypeDB::bind_method(_MD("canvas_item_create"), &VisualServer::canvas_item_create);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_parent", "item", "parent"), &VisualServer::canvas_item_set_parent);
	ObjectTypeDB::bind_method(_MD("canvas_item_get_parent", "item"), &VisualServer::canvas_item_get_parent);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_visible", "item", "visible"), &VisualServer::canvas_item_set_visible);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_transform", "item", "transform"), &VisualServer::canvas_item_set_transform);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_clip", "item", "clip"), &VisualServer::canvas_item_set_clip);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_opacity", "item", "opacity"), &VisualServer::canvas_item_set_opacity);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_self_opacity", "item", "self_opacity"), &VisualServer::canvas_item_set_self_opacity);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_on_top", "item", "on_top"), &VisualServer::canvas_item_set_on_top);
	ObjectTypeDB::bind_method(_MD("canvas_item_add_line", "item", "from", "to", "color", "width", "antialiased"), &VisualServer::canvas_item_add_line, DEFVAL(1.0), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("canvas_item_add_rect", "item", "rect", "color"), &VisualServer::canvas_item_add_rect);
	ObjectTypeDB::bind_method(_MD("canvas_item_add_circle", "item", "pos", "radius", "color"), &VisualServer::canvas_item_add_circle);
	ObjectTypeDB::bind_method(_MD("canvas_item_add_texture_rect", "item", "rect", "texture", "tile", "modulate", "transpose"), &VisualServer::canvas_item_add_texture_rect, DEFVAL(false), DEFVAL(Color(1, 1, 1)), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("canvas_item_add_texture_rect_region", "item", "rect", "texture", "src_rect", "modulate", "transpose"), &VisualServer::canvas_item_add_texture_rect_region, DEFVAL(Color(1, 1, 1)), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("canvas_item_add_style_box", "item", "rect", "source", "texture", "margins", "modulate"), &VisualServer::_canvas_item_add_style_box, DEFVAL(Color(1, 1, 1)));
	ObjectTypeDB::bind_method(_MD("canvas_item_add_primitive", "item", "points", "colors", "uvs", "texture", "width"), &VisualServer::canvas_item_add_primitive, DEFVAL(1.0));
	ObjectTypeDB::bind_method(_MD("canvas_item_add_polygon", "item", "points", "colors", "uvs", "texture"), &VisualServer::canvas_item_add_polygon, DEFVAL(Vector<Point2>()), DEFVAL(RID()));
	ObjectTypeDB::bind_method(_MD("canvas_item_add_triangle_array", "item", "indices", "points", "colors", "uvs", "texture", "count"), &VisualServer::canvas_item_add_triangle_array, DEFVAL(Vector<Point2>()), DEFVAL(RID()), DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("canvas_item_add_set_transform", "item", "transform"), &VisualServer::canvas_item_add_set_transform);
	ObjectTypeDB::bind_method(_MD("canvas_item_add_set_blend_mode", "item", "mode"), &VisualServer::canvas_item_add_set_blend_mode);
	ObjectTypeDB::bind_method(_MD("canvas_item_add_clip_ignore", "item", "ignore"), &VisualServer::canvas_item_add_clip_ignore);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_sort_children_by_y", "item", "enable"), &VisualServer::canvas_item_set_sort_children_by_y);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_z", "item", "z"), &VisualServer::canvas_item_set_z);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_z_as_relative_to_parent", "item", "enable"), &VisualServer::canvas_item_set_z_as_relative_to_parent);
	ObjectTypeDB::bind_method(_MD("canvas_item_clear", "item"), &VisualServer::canvas_item_clear);
	ObjectTypeDB::bind_method(_MD("canvas_item_raise", "item"), &VisualServer::canvas_item_raise);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_blend_mode", "item", "mode"), &VisualServer::canvas_item_set_blend_mode);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_material", "item", "material"), &VisualServer::canvas_item_set_material);

	ObjectTypeDB::bind_method(_MD("black_bars_set_margins", "left", "top", "right", "bottom"), &VisualServer::black_bars_set_margins);
	ObjectTypeDB::bind_method(_MD("free_rid", "rid"), &VisualServer::free);
	ObjectTypeDB::bind_method(_MD("draw"), &VisualServer::draw);
	ObjectTypeDB::bind_method(_MD("sync"), &VisualServer::sync);
	ObjectTypeDB::bind_method(_MD("has_changed"), &VisualServer::has_changed);
	ObjectTypeDB::bind_method(_MD("get_render_info", "info"), &VisualServer::get_render_info);
	ObjectTypeDB::bind_method(_MD("set_default_clear_color", "color"), &VisualServer::set_default_clear_color);

	BIND_CONSTANT(CANVAS_ITEM_Z_MIN);
	BIND_CONSTANT(CANVAS_ITEM_Z_MAX);
	BIND_CONSTANT(TEXTURE_FLAG_MIPMAPS);
	BIND_CONSTANT(TEXTURE_FLAG_REPEAT);
	BIND_CONSTANT(TEXTURE_FLAG_FILTER);
	BIND_CONSTANT(TEXTURE_FLAG_ANISOTROPIC_FILTER);
	BIND_CONSTANT(TEXTURE_FLAG_CONVERT_TO_LINEAR);
	BIND_CONSTANT(TEXTURE_FLAG_MIRRORED_REPEAT);
	BIND_CONSTANT(TEXTURE_FLAGS_DEFAULT);
	BIND_CONSTANT(MATERIAL_BLEND_MODE_MIX);
	BIND_CONSTANT(MATERIAL_BLEND_MODE_ADD);
	BIND_CONSTANT(MATERIAL_BLEND_MODE_SUB);
	BIND_CONSTANT(MATERIAL_BLEND_MODE_MUL);
	BIND_CONSTANT(MATERIAL_BLEND_MODE_PREMULT_ALPHA);
	BIND_CONSTANT(RENDER_TARGET_UPDATE_DISABLED);
	BIND_CONSTANT(RENDER_TARGET_UPDATE_ONCE);
	BIND_CONSTANT(RENDER_TARGET_UPDATE_WHEN_VISIBLE);
	BIND_CONSTANT(RENDER_TARGET_UPDATE_ALWAYS);
	BIND_CONSTANT(INFO_OBJECTS_IN_FRAME);
	BIND_CONSTANT(INFO_VERTICES_IN_FRAME);
	BIND_CONSTANT(INFO_MATERIAL_CHANGES_IN_FRAME);
	BIND_CONSTANT(INFO_SHADER_CHANGES_IN_FRAME);
	BIND_CONSTANT(INFO_SURFACE_CHANGES_IN_FRAME);
	BIND_CONSTANT(INFO_DRAW_CALLS_IN_FRAME);
	BIND_CONSTANT(INFO_USAGE_VIDEO_MEM_TOTAL);
	BIND_CONSTANT(INFO_VIDEO_MEM_USED);
	BIND_CONSTANT(INFO_TEXTURE_MEM_USED);
	BIND_CONSTANT(INFO_VERTEX_MEM_USED);
}

VisualServer::VisualServer() {
	singleton = this;
}

VisualServer::~VisualServer() {
	if (singleton == this)
		singleton = nullptr;
}
