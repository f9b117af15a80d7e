/*
 * Passes the 3D calls of the visual server on to the scene object, each to the method of the same
 * name there. Setters call _changed() first and then hand their arguments over untouched; creation
 * calls, getters and cull queries go straight through. Nothing about these objects is stored here,
 * so handle checks, range checks and the values returned on failure come from the scene. A setter
 * added here needs both steps, or _changed() misses the change.
 */
#include "servers/visual/visual_server_raster.h"

#include "servers/visual/visual_server_scene.h"

// The 3D calls go to the scene side.

RID VisualServerRaster::mesh_create() {
	// No _changed() here: a new mesh has no instances, so no scenario depends on it until
	// instance_set_base() attaches it, and that call reports the change.
	return scene->mesh_create();
}

void VisualServerRaster::mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) {
	// Runs before the scene looks at the arguments, so an unknown mesh or a box that is not finite
	// still counts as a change, although the stored box stays as it was.
	_changed();
	scene->mesh_set_custom_aabb(p_mesh, p_aabb);
}

AABB VisualServerRaster::mesh_get_custom_aabb(RID p_mesh) const {
	return scene->mesh_get_custom_aabb(p_mesh);
}

RID VisualServerRaster::light_create(VisualServer::LightType p_type) {
	// The scene accepts type values 0 to 2 and answers others with an empty RID.
	return scene->light_create(p_type);
}

VisualServer::LightType VisualServerRaster::light_get_type(RID p_light) const {
	return scene->light_get_type(p_light);
}

void VisualServerRaster::light_set_param(RID p_light, VisualServer::LightParam p_param, float p_value) {
	// Reported for each parameter alike, while the scene recomputes bounds for the range and the
	// spot angle alone.
	_changed();
	scene->light_set_param(p_light, p_param, p_value);
}

float VisualServerRaster::light_get_param(RID p_light, VisualServer::LightParam p_param) const {
	return scene->light_get_param(p_light, p_param);
}

void VisualServerRaster::light_set_shadow(RID p_light, bool p_enabled) {
	_changed();
	scene->light_set_shadow(p_light, p_enabled);
}

bool VisualServerRaster::light_has_shadow(RID p_light) const {
	return scene->light_has_shadow(p_light);
}

RID VisualServerRaster::room_create() {
	return scene->room_create();
}

// The planes are in the room's own space with their normals pointing outwards; the instance that
// uses the room places them in the world.
void VisualServerRaster::room_set_bounds(RID p_room, const Vector<Plane> &p_planes) {
	_changed();
	scene->room_set_bounds(p_room, p_planes);
}

Vector<Plane> VisualServerRaster::room_get_bounds(RID p_room) const {
	return scene->room_get_bounds(p_room);
}

RID VisualServerRaster::portal_create() {
	return scene->portal_create();
}

// The points lie in the portal's local XY plane. Which way the opening looks is not part of the
// shape: it is local +Z, turned by the instance's transform.
void VisualServerRaster::portal_set_shape(RID p_portal, const Vector<Point2> &p_shape) {
	_changed();
	scene->portal_set_shape(p_portal, p_shape);
}

Vector<Point2> VisualServerRaster::portal_get_shape(RID p_portal) const {
	return scene->portal_get_shape(p_portal);
}

void VisualServerRaster::portal_set_enabled(RID p_portal, bool p_enabled) {
	_changed();
	scene->portal_set_enabled(p_portal, p_enabled);
}

bool VisualServerRaster::portal_is_enabled(RID p_portal) const {
	return scene->portal_is_enabled(p_portal);
}

// Zero or less switches the limit off. A positive distance closes the portal for cameras farther
// than that from its centre.
void VisualServerRaster::portal_set_disable_distance(RID p_portal, float p_distance) {
	_changed();
	scene->portal_set_disable_distance(p_portal, p_distance);
}

float VisualServerRaster::portal_get_disable_distance(RID p_portal) const {
	return scene->portal_get_disable_distance(p_portal);
}

void VisualServerRaster::portal_set_connect_range(RID p_portal, float p_range) {
	_changed();
	scene->portal_set_connect_range(p_portal, p_range);
}

float VisualServerRaster::portal_get_connect_range(RID p_portal) const {
	return scene->portal_get_connect_range(p_portal);
}

RID VisualServerRaster::camera_create() {
	return scene->camera_create();
}

// Shares the near and far distances with camera_set_orthogonal(), so whichever of the two ran last
// decides the projection and both distances.
void VisualServerRaster::camera_set_perspective(RID p_camera, float p_fovy_degrees, float p_z_near, float p_z_far) {
	_changed();
	scene->camera_set_perspective(p_camera, p_fovy_degrees, p_z_near, p_z_far);
}

void VisualServerRaster::camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) {
	_changed();
	scene->camera_set_orthogonal(p_camera, p_size, p_z_near, p_z_far);
}

// Scale in p_transform has no effect, because the scene stores the transform orthonormalized.
void VisualServerRaster::camera_set_transform(RID p_camera, const Transform &p_transform) {
	_changed();
	scene->camera_set_transform(p_camera, p_transform);
}

// One bit per layer, tested against the instance's own mask: layers 5 (binary 101) show an
// instance with mask 4 and hide one with mask 2.
void VisualServerRaster::camera_set_visible_layers(RID p_camera, uint32_t p_layers) {
	_changed();
	scene->camera_set_visible_layers(p_camera, p_layers);
}

uint32_t VisualServerRaster::camera_get_visible_layers(RID p_camera) const {
	return scene->camera_get_visible_layers(p_camera);
}

// An empty RID hands the choice to the scenario's environment, and to its fallback environment if
// that is empty too.
void VisualServerRaster::camera_set_environment(RID p_camera, RID p_env) {
	_changed();
	scene->camera_set_environment(p_camera, p_env);
}

RID VisualServerRaster::camera_get_environment(RID p_camera) const {
	return scene->camera_get_environment(p_camera);
}

void VisualServerRaster::camera_set_use_vertical_aspect(RID p_camera, bool p_enable) {
	_changed();
	scene->camera_set_use_vertical_aspect(p_camera, p_enable);
}

bool VisualServerRaster::camera_is_using_vertical_aspect(RID p_camera) const {
	return scene->camera_is_using_vertical_aspect(p_camera);
}

RID VisualServerRaster::scenario_create() {
	return scene->scenario_create();
}

void VisualServerRaster::scenario_set_debug(RID p_scenario, VisualServer::ScenarioDebugMode p_debug_mode) {
	_changed();
	scene->scenario_set_debug(p_scenario, p_debug_mode);
}

void VisualServerRaster::scenario_set_environment(RID p_scenario, RID p_environment) {
	_changed();
	scene->scenario_set_environment(p_scenario, p_environment);
}

RID VisualServerRaster::scenario_get_environment(RID p_scenario) const {
	return scene->scenario_get_environment(p_scenario);
}

void VisualServerRaster::scenario_set_fallback_environment(RID p_scenario, RID p_environment) {
	_changed();
	scene->scenario_set_fallback_environment(p_scenario, p_environment);
}

RID VisualServerRaster::instance_create() {
	return scene->instance_create();
}

// Drops the old base and what was built for it before the new one is attached. An empty RID leaves
// the instance without a base.
void VisualServerRaster::instance_set_base(RID p_instance, RID p_base) {
	_changed();
	scene->instance_set_base(p_instance, p_base);
}

RID VisualServerRaster::instance_get_base(RID p_instance) const {
	return scene->instance_get_base(p_instance);
}

void VisualServerRaster::instance_set_scenario(RID p_instance, RID p_scenario) {
	_changed();
	scene->instance_set_scenario(p_instance, p_scenario);
}

RID VisualServerRaster::instance_get_scenario(RID p_instance) const {
	return scene->instance_get_scenario(p_instance);
}

void VisualServerRaster::instance_set_layer_mask(RID p_instance, uint32_t p_mask) {
	_changed();
	scene->instance_set_layer_mask(p_instance, p_mask);
}

uint32_t VisualServerRaster::instance_get_layer_mask(RID p_instance) const {
	return scene->instance_get_layer_mask(p_instance);
}

void VisualServerRaster::instance_set_transform(RID p_instance, const Transform &p_transform) {
	// Called even when p_transform equals the stored one, a case in which the scene returns
	// without queueing an update.
	_changed();
	scene->instance_set_transform(p_instance, p_transform);
}

Transform VisualServerRaster::instance_get_transform(RID p_instance) const {
	return scene->instance_get_transform(p_instance);
}

void VisualServerRaster::instance_attach_object_instance_ID(RID p_instance, uint32_t p_id) {
	_changed();
	scene->instance_attach_object_instance_ID(p_instance, p_id);
}

uint32_t VisualServerRaster::instance_get_object_instance_ID(RID p_instance) const {
	return scene->instance_get_object_instance_ID(p_instance);
}

void VisualServerRaster::instance_set_exterior(RID p_instance, bool p_enabled) {
	_changed();
	scene->instance_set_exterior(p_instance, p_enabled);
}

bool VisualServerRaster::instance_is_exterior(RID p_instance) const {
	return scene->instance_is_exterior(p_instance);
}

// p_room is the handle of an instance whose base is a room, not the handle from room_create(). An
// empty RID takes the instance out of its room.
void VisualServerRaster::instance_set_room(RID p_instance, RID p_room) {
	_changed();
	scene->instance_set_room(p_instance, p_room);
}

RID VisualServerRaster::instance_get_room(RID p_instance) const {
	return scene->instance_get_room(p_instance);
}

void VisualServerRaster::instance_set_extra_visibility_margin(RID p_instance, float p_margin) {
	_changed();
	scene->instance_set_extra_visibility_margin(p_instance, p_margin);
}

float VisualServerRaster::instance_get_extra_visibility_margin(RID p_instance) const {
	return scene->instance_get_extra_visibility_margin(p_instance);
}

// Not const, like the two queries after it: the scene first brings its queued instances up to
// date, so the answer includes setters called just before.
Vector<RID> VisualServerRaster::instances_cull_aabb(const AABB &p_aabb, RID p_scenario) {
	return scene->instances_cull_aabb(p_aabb, p_scenario);
}

Vector<RID> VisualServerRaster::instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) {
	return scene->instances_cull_ray(p_from, p_to, p_scenario);
}

Vector<RID> VisualServerRaster::instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario) {
	return scene->instances_cull_convex(p_convex, p_scenario);
}

void VisualServerRaster::instance_geometry_set_flag(RID p_instance, VisualServer::InstanceFlags p_flag, bool p_enabled) {
	_changed();
	scene->instance_geometry_set_flag(p_instance, p_flag, p_enabled);
}

bool VisualServerRaster::instance_geometry_get_flag(RID p_instance, VisualServer::InstanceFlags p_flag) const {
	return scene->instance_geometry_get_flag(p_instance, p_flag);
}

void VisualServerRaster::instance_geometry_set_cast_shadows_setting(RID p_instance, VisualServer::ShadowCastingSetting p_setting) {
	_changed();
	scene->instance_geometry_set_cast_shadows_setting(p_instance, p_setting);
}

VisualServer::ShadowCastingSetting VisualServerRaster::instance_geometry_get_cast_shadows_setting(RID p_instance) const {
	return scene->instance_geometry_get_cast_shadows_setting(p_instance);
}

void VisualServerRaster::instance_geometry_set_material_override(RID p_instance, RID p_material) {
	_changed();
	scene->instance_geometry_set_material_override(p_instance, p_material);
}

RID VisualServerRaster::instance_geometry_get_material_override(RID p_instance) const {
	return scene->instance_geometry_get_material_override(p_instance);
}

// Takes effect only while p_max is above zero; the distance is measured from the camera's near
// plane.
void VisualServerRaster::instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max) {
	_changed();
	scene->instance_geometry_set_draw_range(p_instance, p_min, p_max);
}

float VisualServerRaster::instance_geometry_get_draw_range_min(RID p_instance) const {
	return scene->instance_geometry_get_draw_range_min(p_instance);
}

float VisualServerRaster::instance_geometry_get_draw_range_max(RID p_instance) const {
	return scene->instance_geometry_get_draw_range_max(p_instance);
}

// The instance needs a light as its base at this point, because the switch lives in data that
// exists only while a light is attached.
void VisualServerRaster::instance_light_set_enabled(RID p_instance, bool p_enabled) {
	_changed();
	scene->instance_light_set_enabled(p_instance, p_enabled);
}

bool VisualServerRaster::instance_light_is_enabled(RID p_instance) const {
	return scene->instance_light_is_enabled(p_instance);
}
