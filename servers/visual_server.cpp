/*
 * Gives scripts a callable face on the rendering server and holds the global pointer through which
 * the rest of the engine reaches it. Scripts enter through the names registered in _bind_methods;
 * many bindings lead straight to the server's own methods, while those whose arguments or results
 * need reshaping pass through underscore-prefixed wrappers that check and convert Arrays, Vectors
 * and enums. Two convenience methods bundle several server calls into one and hand back a ready
 * RID. Bad script input is reported and ends in an empty result or an unchanged server. The shared
 * singleton pointer is set on construction and cleared on destruction, so a server must exist
 * before anyone asks for it.
 */
#include "servers/visual_server.h"

#include "core/object_type_db.h"

// Does not own the object: nothing here allocates or deletes through it. It stays null until a
// constructor has run.
VisualServer *VisualServer::singleton = nullptr;

VisualServer *VisualServer::get_singleton() {
	// Returns null before a server is constructed and after the registered one is destroyed. There
	// is no lazy creation, so callers that may run during startup or shutdown must allow for null.
	return singleton;
}

// Runs create, allocate and upload as one step and returns the new texture's RID. The caller is
// responsible for the returned RID and releases it through the server's free method. An empty
// image yields an invalid RID.
RID VisualServer::texture_create_from_image(const Image &p_image, uint32_t p_flags) {
	// Checked before texture_create, so a rejected image leaves no half-built texture behind that
	// nobody holds a RID for.
	ERR_FAIL_COND_V(p_image.empty(), RID());
	RID texture = texture_create();
	// Storage must be described before data is uploaded. Width, height and format come from the
	// same image that is uploaded next, so the two always agree; a 64 by 32 image allocates a 64
	// by 32 texture in that image's own format.
	texture_allocate(texture, p_image.get_width(), p_image.get_height(), p_image.get_format(), p_flags);
	texture_set_data(texture, p_image);
	return texture;
}

// Shorthand for creating an instance, giving it a base and placing it in a scenario. Neither RID
// is checked here, so whatever the two setters do with an invalid one applies, and the new
// instance's RID is returned in any case. The caller has to free it.
RID VisualServer::instance_create2(RID p_base, RID p_scenario) {
	RID instance = instance_create();
	instance_set_base(instance, p_base);
	instance_set_scenario(instance, p_scenario);
	return instance;
}

// Script entry point registered as texture_create_from_image. It adds no check of its own; the
// empty-image test in the method it forwards to covers script calls as well.
RID VisualServer::_texture_create_from_image(const Image &p_image, uint32_t p_flags) {
	return texture_create_from_image(p_image, p_flags);
}

// Lets scripts pass four margins as one list, which is split into the two Vector2 arguments of
// canvas_item_add_style_box. Elements 0 and 1 form the first vector, 2 and 3 the second: [4, 6, 8,
// 10] becomes (4, 6) and (8, 10). The literal true fills a parameter that the script binding does
// not expose, so scripts always get that setting.
void VisualServer::_canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector<float> &p_margins, const Color &p_modulate) {
	// Exactly four values are required because elements 0 to 3 are indexed below without further
	// tests. A list of any other length, including an empty one, reports an error and draws
	// nothing.
	ERR_FAIL_COND(p_margins.size()!=4);
	canvas_item_add_style_box(p_item, p_rect, p_source, p_texture, Vector2(p_margins[0], p_margins[1]), Vector2(p_margins[2], p_margins[3]), true, p_modulate);
}

// Converts a script Array to planes by appending to r_planes, and returns false at the first
// element that is not a Plane. Planes accepted before that point stay in r_planes: [plane, plane,
// vector] returns false with two entries left behind. Callers should therefore pass a fresh vector
// and ignore it on failure, as both callers in this file do. An empty Array succeeds and adds
// nothing.
static bool _planes_from_array(const Array &p_array, Vector<Plane> &r_planes) {
	for (int i = 0; i < p_array.size(); i++) {
		// Supplies the text for the error macro that follows, so it has to stay directly before
		// that check; placed after it, the message would miss the failure it describes.
		ERR_EXPLAIN("Expected an array of planes.");
		// Tests the exact Variant type rather than relying on conversion, since the push_back
		// below turns the Variant into a Plane implicitly and would not report a wrong type by
		// itself.
		ERR_FAIL_COND_V(p_array[i].get_type() != Variant::PLANE, false);
		r_planes.push_back(p_array[i]);
	}
	return true;
}

// Copies cull results into an Array that scripts can read, keeping their order. No hits gives an
// empty Array.
static Array _rids_to_array(const Vector<RID> &p_rids) {
	Array a;
	for (int i = 0; i < p_rids.size(); i++)
		a.push_back(p_rids[i]);
	return a;
}

// Applies the new bounds all or nothing. If one element is not a Plane, the error is reported
// during conversion and room_set_bounds is never called, so the room keeps its previous bounds.
void VisualServer::_room_set_bounds(RID p_room, const Array &p_planes) {
	Vector<Plane> planes;
	// An empty Array counts as a successful conversion, so it does reach room_set_bounds with an
	// empty list instead of being ignored.
	if (_planes_from_array(p_planes, planes))
		room_set_bounds(p_room, planes);
}

// Counterpart of _room_set_bounds. The result is a newly built Array, so editing it in a script
// does not alter the room; the changed list has to be sent back through room_set_bounds.
Array VisualServer::_room_get_bounds(RID p_room) const {
	Vector<Plane> planes = room_get_bounds(p_room);
	Array a;
	for (int i = 0; i < planes.size(); i++)
		a.push_back(planes[i]);
	return a;
}

// Script form of the box query. The native method returns a Vector of RIDs, which is repacked as
// an Array; the ray and convex variants below use the same helper, so all three give scripts the
// same result shape.
Array VisualServer::_instances_cull_aabb(const AABB &p_aabb, RID p_scenario) {
	return _rids_to_array(instances_cull_aabb(p_aabb, p_scenario));
}

Array VisualServer::_instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) {
	return _rids_to_array(instances_cull_ray(p_from, p_to, p_scenario));
}

// Culls against a convex volume given as an Array of planes. A wrong element type returns an empty
// Array, which looks the same to a script as a query that found nothing; the reported error is
// what tells the two apart.
Array VisualServer::_instances_cull_convex(const Array &p_convex, RID p_scenario) {
	Vector<Plane> planes;
	if (!_planes_from_array(p_convex, planes))
		return Array();
	return _rids_to_array(instances_cull_convex(planes, p_scenario));
}

// Takes a plain int because scripts pass enum values as integers, and validates it before it
// becomes a LightType. An out-of-range value gives an invalid RID and creates no light.
RID VisualServer::_light_create(int p_type) {
	// The macro rejects negative values and anything at or above its limit, so the + 1 is what
	// makes LIGHT_SPOT itself acceptable: LIGHT_SPOT passes, LIGHT_SPOT + 1 fails. A light type
	// added after LIGHT_SPOT would be refused here until this limit is raised.
	ERR_FAIL_INDEX_V(p_type, LIGHT_SPOT + 1, RID());
	return light_create((LightType)p_type);
}

// Registers the script API. In each _MD the first string is the name scripts call and the rest
// name the arguments in order, so they must match the bound method's parameter list. DEFVAL values
// fill parameters from the right, the last DEFVAL belonging to the last argument. Scripts depend
// on these strings, so renaming one breaks them even though the C++ still compiles.
void VisualServer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("texture_create"), &VisualServer::texture_create);
	// Binds the wrapper under the public name. The default is cast to int so that the enum value
	// is stored in the Variant as an ordinary integer.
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
	// Two defaults for six arguments: width becomes 1.0 and antialiased false, while item, from,
	// to and color stay mandatory.
	ObjectTypeDB::bind_method(_MD("canvas_item_add_line", "item", "from", "to", "color", "width", "antialiased"), &VisualServer::canvas_item_add_line, DEFVAL(1.0), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("canvas_item_add_rect", "item", "rect", "color"), &VisualServer::canvas_item_add_rect);
	ObjectTypeDB::bind_method(_MD("canvas_item_add_circle", "item", "pos", "radius", "color"), &VisualServer::canvas_item_add_circle);
	// The three defaults map to tile, modulate and transpose in that order. White modulate
	// multiplies by one and so leaves the texture's colors unchanged.
	ObjectTypeDB::bind_method(_MD("canvas_item_add_texture_rect", "item", "rect", "texture", "tile", "modulate", "transpose"), &VisualServer::canvas_item_add_texture_rect, DEFVAL(false), DEFVAL(Color(1, 1, 1)), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("canvas_item_add_texture_rect_region", "item", "rect", "texture", "src_rect", "modulate", "transpose"), &VisualServer::canvas_item_add_texture_rect_region, DEFVAL(Color(1, 1, 1)), DEFVAL(false));
	// Goes through the wrapper, so scripts give one margins list here where the C++ method takes
	// two vectors.
	ObjectTypeDB::bind_method(_MD("canvas_item_add_style_box", "item", "rect", "source", "texture", "margins", "modulate"), &VisualServer::_canvas_item_add_style_box, DEFVAL(Color(1, 1, 1)));
	ObjectTypeDB::bind_method(_MD("canvas_item_add_primitive", "item", "points", "colors", "uvs", "texture", "width"), &VisualServer::canvas_item_add_primitive, DEFVAL(1.0));
	// uvs and texture may both be left out, in which case an empty list and an invalid RID are
	// passed on. Colors has no default and must be given.
	ObjectTypeDB::bind_method(_MD("canvas_item_add_polygon", "item", "points", "colors", "uvs", "texture"), &VisualServer::canvas_item_add_polygon, DEFVAL(Vector<Point2>()), DEFVAL(RID()));
	// The three defaults cover uvs, texture and count, so a script that omits count sends -1.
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

	ObjectTypeDB::bind_method(_MD("mesh_create"), &VisualServer::mesh_create);
	ObjectTypeDB::bind_method(_MD("mesh_set_custom_aabb", "mesh", "aabb"), &VisualServer::mesh_set_custom_aabb);
	ObjectTypeDB::bind_method(_MD("mesh_get_custom_aabb", "mesh"), &VisualServer::mesh_get_custom_aabb);
	// Bound to the checking wrapper rather than to light_create, so an integer from a script is
	// range-tested before the cast to the enum.
	ObjectTypeDB::bind_method(_MD("light_create", "type"), &VisualServer::_light_create);
	ObjectTypeDB::bind_method(_MD("light_get_type", "light"), &VisualServer::light_get_type);
	ObjectTypeDB::bind_method(_MD("light_set_param", "light", "param", "value"), &VisualServer::light_set_param);
	ObjectTypeDB::bind_method(_MD("light_get_param", "light", "param"), &VisualServer::light_get_param);
	ObjectTypeDB::bind_method(_MD("light_set_shadow", "light", "enabled"), &VisualServer::light_set_shadow);
	ObjectTypeDB::bind_method(_MD("light_has_shadow", "light"), &VisualServer::light_has_shadow);
	ObjectTypeDB::bind_method(_MD("room_create"), &VisualServer::room_create);
	// Both room bounds calls use wrappers because scripts exchange planes as an Array while the
	// server works with Vector<Plane>.
	ObjectTypeDB::bind_method(_MD("room_set_bounds", "room", "planes"), &VisualServer::_room_set_bounds);
	ObjectTypeDB::bind_method(_MD("room_get_bounds", "room"), &VisualServer::_room_get_bounds);
	ObjectTypeDB::bind_method(_MD("portal_create"), &VisualServer::portal_create);
	ObjectTypeDB::bind_method(_MD("portal_set_shape", "portal", "shape"), &VisualServer::portal_set_shape);
	ObjectTypeDB::bind_method(_MD("portal_get_shape", "portal"), &VisualServer::portal_get_shape);
	ObjectTypeDB::bind_method(_MD("portal_set_enabled", "portal", "enabled"), &VisualServer::portal_set_enabled);
	ObjectTypeDB::bind_method(_MD("portal_is_enabled", "portal"), &VisualServer::portal_is_enabled);
	ObjectTypeDB::bind_method(_MD("portal_set_disable_distance", "portal", "distance"), &VisualServer::portal_set_disable_distance);
	ObjectTypeDB::bind_method(_MD("portal_get_disable_distance", "portal"), &VisualServer::portal_get_disable_distance);
	ObjectTypeDB::bind_method(_MD("portal_set_connect_range", "portal", "range"), &VisualServer::portal_set_connect_range);
	ObjectTypeDB::bind_method(_MD("portal_get_connect_range", "portal"), &VisualServer::portal_get_connect_range);
	ObjectTypeDB::bind_method(_MD("camera_create"), &VisualServer::camera_create);
	ObjectTypeDB::bind_method(_MD("camera_set_perspective", "camera", "fovy_degrees", "z_near", "z_far"), &VisualServer::camera_set_perspective);
	ObjectTypeDB::bind_method(_MD("camera_set_orthogonal", "camera", "size", "z_near", "z_far"), &VisualServer::camera_set_orthogonal);
	ObjectTypeDB::bind_method(_MD("camera_set_transform", "camera", "transform"), &VisualServer::camera_set_transform);
	ObjectTypeDB::bind_method(_MD("camera_set_visible_layers", "camera", "layers"), &VisualServer::camera_set_visible_layers);
	ObjectTypeDB::bind_method(_MD("camera_get_visible_layers", "camera"), &VisualServer::camera_get_visible_layers);
	ObjectTypeDB::bind_method(_MD("camera_set_environment", "camera", "env"), &VisualServer::camera_set_environment);
	ObjectTypeDB::bind_method(_MD("camera_get_environment", "camera"), &VisualServer::camera_get_environment);
	ObjectTypeDB::bind_method(_MD("camera_set_use_vertical_aspect", "camera", "enable"), &VisualServer::camera_set_use_vertical_aspect);
	ObjectTypeDB::bind_method(_MD("camera_is_using_vertical_aspect", "camera"), &VisualServer::camera_is_using_vertical_aspect);
	ObjectTypeDB::bind_method(_MD("viewport_attach_camera", "viewport", "camera"), &VisualServer::viewport_attach_camera);
	ObjectTypeDB::bind_method(_MD("viewport_set_scenario", "viewport", "scenario"), &VisualServer::viewport_set_scenario);
	ObjectTypeDB::bind_method(_MD("viewport_get_attached_camera", "viewport"), &VisualServer::viewport_get_attached_camera);
	ObjectTypeDB::bind_method(_MD("viewport_get_scenario", "viewport"), &VisualServer::viewport_get_scenario);
	ObjectTypeDB::bind_method(_MD("scenario_create"), &VisualServer::scenario_create);
	ObjectTypeDB::bind_method(_MD("scenario_set_debug", "scenario", "debug_mode"), &VisualServer::scenario_set_debug);
	ObjectTypeDB::bind_method(_MD("scenario_set_environment", "scenario", "environment"), &VisualServer::scenario_set_environment);
	ObjectTypeDB::bind_method(_MD("scenario_get_environment", "scenario"), &VisualServer::scenario_get_environment);
	ObjectTypeDB::bind_method(_MD("scenario_set_fallback_environment", "scenario", "environment"), &VisualServer::scenario_set_fallback_environment);
	ObjectTypeDB::bind_method(_MD("instance_create"), &VisualServer::instance_create);
	ObjectTypeDB::bind_method(_MD("instance_create2", "base", "scenario"), &VisualServer::instance_create2);
	ObjectTypeDB::bind_method(_MD("instance_set_base", "instance", "base"), &VisualServer::instance_set_base);
	ObjectTypeDB::bind_method(_MD("instance_get_base", "instance"), &VisualServer::instance_get_base);
	ObjectTypeDB::bind_method(_MD("instance_set_scenario", "instance", "scenario"), &VisualServer::instance_set_scenario);
	ObjectTypeDB::bind_method(_MD("instance_get_scenario", "instance"), &VisualServer::instance_get_scenario);
	ObjectTypeDB::bind_method(_MD("instance_set_layer_mask", "instance", "mask"), &VisualServer::instance_set_layer_mask);
	ObjectTypeDB::bind_method(_MD("instance_get_layer_mask", "instance"), &VisualServer::instance_get_layer_mask);
	ObjectTypeDB::bind_method(_MD("instance_set_transform", "instance", "transform"), &VisualServer::instance_set_transform);
	ObjectTypeDB::bind_method(_MD("instance_get_transform", "instance"), &VisualServer::instance_get_transform);
	ObjectTypeDB::bind_method(_MD("instance_attach_object_instance_ID", "instance", "id"), &VisualServer::instance_attach_object_instance_ID);
	ObjectTypeDB::bind_method(_MD("instance_get_object_instance_ID", "instance"), &VisualServer::instance_get_object_instance_ID);
	ObjectTypeDB::bind_method(_MD("instance_set_exterior", "instance", "enabled"), &VisualServer::instance_set_exterior);
	ObjectTypeDB::bind_method(_MD("instance_is_exterior", "instance"), &VisualServer::instance_is_exterior);
	ObjectTypeDB::bind_method(_MD("instance_set_room", "instance", "room"), &VisualServer::instance_set_room);
	ObjectTypeDB::bind_method(_MD("instance_get_room", "instance"), &VisualServer::instance_get_room);
	ObjectTypeDB::bind_method(_MD("instance_set_extra_visibility_margin", "instance", "margin"), &VisualServer::instance_set_extra_visibility_margin);
	ObjectTypeDB::bind_method(_MD("instance_get_extra_visibility_margin", "instance"), &VisualServer::instance_get_extra_visibility_margin);
	// The three cull queries are registered under names without the underscore, each pointing at
	// the wrapper that returns an Array.
	ObjectTypeDB::bind_method(_MD("instances_cull_aabb", "aabb", "scenario"), &VisualServer::_instances_cull_aabb);
	ObjectTypeDB::bind_method(_MD("instances_cull_ray", "from", "to", "scenario"), &VisualServer::_instances_cull_ray);
	ObjectTypeDB::bind_method(_MD("instances_cull_convex", "convex", "scenario"), &VisualServer::_instances_cull_convex);
	ObjectTypeDB::bind_method(_MD("instance_geometry_set_flag", "instance", "flag", "enabled"), &VisualServer::instance_geometry_set_flag);
	ObjectTypeDB::bind_method(_MD("instance_geometry_get_flag", "instance", "flag"), &VisualServer::instance_geometry_get_flag);
	ObjectTypeDB::bind_method(_MD("instance_geometry_set_cast_shadows_setting", "instance", "setting"), &VisualServer::instance_geometry_set_cast_shadows_setting);
	ObjectTypeDB::bind_method(_MD("instance_geometry_get_cast_shadows_setting", "instance"), &VisualServer::instance_geometry_get_cast_shadows_setting);
	ObjectTypeDB::bind_method(_MD("instance_geometry_set_material_override", "instance", "material"), &VisualServer::instance_geometry_set_material_override);
	ObjectTypeDB::bind_method(_MD("instance_geometry_get_material_override", "instance"), &VisualServer::instance_geometry_get_material_override);
	ObjectTypeDB::bind_method(_MD("instance_geometry_set_draw_range", "instance", "min", "max"), &VisualServer::instance_geometry_set_draw_range);
	ObjectTypeDB::bind_method(_MD("instance_geometry_get_draw_range_min", "instance"), &VisualServer::instance_geometry_get_draw_range_min);
	ObjectTypeDB::bind_method(_MD("instance_geometry_get_draw_range_max", "instance"), &VisualServer::instance_geometry_get_draw_range_max);
	ObjectTypeDB::bind_method(_MD("instance_light_set_enabled", "instance", "enabled"), &VisualServer::instance_light_set_enabled);
	ObjectTypeDB::bind_method(_MD("instance_light_is_enabled", "instance"), &VisualServer::instance_light_is_enabled);

	ObjectTypeDB::bind_method(_MD("black_bars_set_margins", "left", "top", "right", "bottom"), &VisualServer::black_bars_set_margins);
	// The script name differs from the C++ one: scripts call free_rid, which runs
	// VisualServer::free. This is how a script releases RIDs it obtained from the create calls
	// above.
	ObjectTypeDB::bind_method(_MD("free_rid", "rid"), &VisualServer::free);
	ObjectTypeDB::bind_method(_MD("draw"), &VisualServer::draw);
	ObjectTypeDB::bind_method(_MD("sync"), &VisualServer::sync);
	ObjectTypeDB::bind_method(_MD("has_changed"), &VisualServer::has_changed);
	ObjectTypeDB::bind_method(_MD("get_render_info", "info"), &VisualServer::get_render_info);
	ObjectTypeDB::bind_method(_MD("set_default_clear_color", "color"), &VisualServer::set_default_clear_color);

	// BIND_CONSTANT publishes each constant under its C++ identifier with its integer value.
	// Renaming an enumerator therefore changes the script API, and renumbering one alters the
	// behavior of any script that stored the raw number.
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
	BIND_CONSTANT(INFO_INSTANCES_CULLED_IN_FRAME);
	BIND_CONSTANT(INFO_INSTANCES_DRAWN_IN_FRAME);
	BIND_CONSTANT(INFO_LIGHTS_IN_FRAME);
	BIND_CONSTANT(INFO_INSTANCE_LIGHTS_IN_FRAME);
	BIND_CONSTANT(INSTANCE_NONE);
	BIND_CONSTANT(INSTANCE_MESH);
	BIND_CONSTANT(INSTANCE_MULTIMESH);
	BIND_CONSTANT(INSTANCE_IMMEDIATE);
	BIND_CONSTANT(INSTANCE_PARTICLES);
	BIND_CONSTANT(INSTANCE_LIGHT);
	BIND_CONSTANT(INSTANCE_ROOM);
	BIND_CONSTANT(INSTANCE_PORTAL);
	BIND_CONSTANT(INSTANCE_BAKED_LIGHT);
	BIND_CONSTANT(INSTANCE_BAKED_LIGHT_SAMPLER);
	BIND_CONSTANT(INSTANCE_GEOMETRY_MASK);
	BIND_CONSTANT(INSTANCE_FLAG_VISIBLE);
	BIND_CONSTANT(INSTANCE_FLAG_RECEIVE_SHADOWS);
	BIND_CONSTANT(SHADOW_CASTING_SETTING_OFF);
	BIND_CONSTANT(SHADOW_CASTING_SETTING_ON);
	BIND_CONSTANT(SHADOW_CASTING_SETTING_DOUBLE_SIDED);
	BIND_CONSTANT(SHADOW_CASTING_SETTING_SHADOWS_ONLY);
	BIND_CONSTANT(SCENARIO_DEBUG_DISABLED);
	BIND_CONSTANT(SCENARIO_DEBUG_WIREFRAME);
	BIND_CONSTANT(SCENARIO_DEBUG_OVERDRAW);
	// The light types are what a script passes to light_create; a new one needs both a line here
	// and a matching limit in _light_create.
	BIND_CONSTANT(LIGHT_DIRECTIONAL);
	BIND_CONSTANT(LIGHT_OMNI);
	BIND_CONSTANT(LIGHT_SPOT);
	BIND_CONSTANT(LIGHT_PARAM_RANGE);
	BIND_CONSTANT(LIGHT_PARAM_SPOT_ANGLE);
	BIND_CONSTANT(LIGHT_PARAM_ENERGY);
}

// Registers the object as the global server without looking at the previous value, so the most
// recently constructed server is the one get_singleton returns.
VisualServer::VisualServer() {
	singleton = this;
}

VisualServer::~VisualServer() {
	// Clears the pointer only if it still refers to this object. If A is built and then B,
	// destroying A leaves B registered; without the test, get_singleton would return null while B
	// was still in use. Destroying B sets the pointer to null and does not bring A back.
	if (singleton == this)
		singleton = nullptr;
}
