/*
 * Holds the records behind 3D rendering: shared resources (the Base structs), the instances that
 * place them in a scenario, and the state used to decide what a camera sees. Callers work with
 * RIDs; the owners turn these into structs that point at each other directly, so links have to be
 * undone on both sides when something is freed. Instance changes are gathered in a queue and
 * applied together by update_dirty_instances(). render_camera() then works with culling buffers
 * that all cameras share, so cameras are handled one at a time.
 */
#ifndef VX_VISUAL_SERVER_SCENE_H
#define VX_VISUAL_SERVER_SCENE_H

#include "core/math/camera_matrix.h"
#include "core/rid.h"
#include "core/set.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/scene_octree.h"
#include "servers/visual/scene_render_list.h"
#include "servers/visual/scratch_array.h"
#include "servers/visual_server.h"

// The 3D side of the rendering server: meshes (as bounds), lights, rooms,
// portals, cameras, scenarios and their instances; the update queue, the
// octree pairing and the per-camera culling that builds the render list.
// VisualServerRaster owns one and forwards the 3D calls to it.
class VisualServerScene {
public:
	// EXTERIOR_BIT is bit 20 (1 << 20 = 0x100000). It shares a mask with the type bits, which are
	// formed as 1 << base_type, so instance types have to stay below 20 or the two would be
	// confused.
	enum {
		MAX_INSTANCE_CULL = 8192,
		MAX_LIGHTS_CULLED = 256,
		MAX_ROOM_CULL = 32,
		MAX_EXTERIOR_PORTALS = 128,
		MAX_PICK_RESULTS = 1024,
		// Portal walks stop this many rooms deep.
		MAX_PORTAL_DEPTH = 32,
		// The pairable type bit of instances that are not inside a room.
		EXTERIOR_BIT = 0x100000,
	};

	struct Instance;

	// A resource instances show; they are queued again when it changes.
	struct Base : public RID_Data {
		// None of the derived structs sets this, so the code that creates a mesh, light, room or
		// portal has to, or the resource would pass for INSTANCE_NONE.
		VisualServer::InstanceType type = VisualServer::INSTANCE_NONE;
		// Plain pointers without ownership: an instance must be taken out when it changes base or
		// is freed, or a later change of the resource would walk a dangling pointer.
		Set<Instance *> instances;
	};

	struct Mesh : public Base {
		AABB aabb;
	};

	struct Light : public Base {
		VisualServer::LightType light_type = VisualServer::LIGHT_OMNI;
		// The list fills the first three slots with 5, 45 and 1 and leaves the others at 0. Slots
		// are indexed by LightParam, so reordering that enum moves these defaults to other
		// parameters.
		float params[VisualServer::LIGHT_PARAM_MAX] = { 5, 45, 1 };
		bool shadow = false;
	};

	struct Room : public Base {
		Vector<Plane> planes;
		AABB bounds;
	};

	struct Portal : public Base {
		Vector<Point2> shape;
		bool enabled = true;
		float disable_distance = 0;
		float connect_range = 0.8f;
	};

	struct Camera : public RID_Data {
		enum Type {
			PERSPECTIVE,
			ORTHOGONAL,
		};
		Type type = PERSPECTIVE;
		float fov = 65;
		float size = 1;
		float znear = 0.1f, zfar = 100;
		bool vaspect = false;
		// All 32 bits are set, so a new camera shares a layer with each instance whose layer_mask
		// is not 0, the default mask of 1 included.
		uint32_t visible_layers = 0xFFFFFFFF;
		RID env;
		Transform transform;
	};

	struct Scenario : public RID_Data {
		RID self;
		SceneOctree octree;
		Set<Instance *> instances;
		Vector<Instance *> directional_lights;
		VisualServer::ScenarioDebugMode debug = VisualServer::SCENARIO_DEBUG_DISABLED;
		RID environment;
		RID fallback_environment;
	};

	// State of one placed light, apart from the shared Light: two instances of the same light can
	// be switched on and off separately, and each has its own shadow state.
	struct LightData {
		// The other end of Instance::lights. Pairing and unpairing must change both sets together,
		// or one side keeps a pointer to an instance that no longer knows it.
		Set<Instance *> geometries;
		bool enabled = true;
		bool shadow_dirty = true;
		uint64_t last_cull_pass = 0;
		float sort_distance = 0;
	};

	struct RoomData {
		Set<Instance *> owned; // exterior geometry paired with the room
		Vector<Instance *> portals; // portal instances set in this room
		Transform inverse;
		uint64_t reached_pass = 0;
		int walk_depth = 0; // > 0 while a portal walk is inside the room
	};

	struct PortalData {
		Set<Instance *> candidates;
		// A single pointer, so out of several candidates a portal leads to at most one at a time;
		// null means it is connected to none.
		Instance *connected = nullptr;
		Vector<Vector3> world_shape;
		Plane plane; // facing out of the portal's room
		Vector3 center;
	};

	struct Instance : public RID_Data {
		RID self;
		VisualServer::InstanceType base_type = VisualServer::INSTANCE_NONE;
		RID base_rid;
		Scenario *scenario = nullptr;
		SceneOctree::ID octree_id = 0;
		Transform transform;
		bool mirror = false;
		AABB aabb;
		AABB transformed_aabb;
		uint32_t object_id = 0;
		uint32_t layer_mask = 1;
		float extra_margin = 0;

		RID material_override;
		VisualServer::ShadowCastingSetting cast_shadows = VisualServer::SHADOW_CASTING_SETTING_ON;
		float draw_range_begin = 0, draw_range_end = 0;
		// Only the first two flags start as true, the rest are zero-filled. The order of
		// InstanceFlags therefore decides which ones are on by default.
		bool flags[VisualServer::INSTANCE_FLAG_MAX] = { true, true };
		Set<Instance *> lights;
		bool lighting_dirty = true;
		ScratchArray<RID> light_list; // the refreshed light list

		// These three start as null and each belongs to one kind of base, so check the pointer or
		// base_type before following one.
		LightData *light_info = nullptr;
		RoomData *room_info = nullptr;
		PortalData *portal_info = nullptr;

		Instance *room = nullptr; // set by the user
		Instance *auto_room = nullptr; // the paired room that holds it
		Set<Instance *> paired_rooms;
		Set<Instance *> room_members; // for rooms: instances set in it
		bool exterior = false;

		// Tells that the instance is already in update_queue, so several changes before the next
		// update need just one entry. needs_aabb and needs_materials gather what those changes
		// asked for.
		bool update_queued = false;
		bool needs_update = false;
		bool needs_aabb = false;
		bool needs_materials = false;
		uint64_t drawn_pass = 0;

		// Tests the type as a bit: a base_type of 3 gives 1 << 3 = 8, which is looked up in the
		// mask. One test thus covers several geometry types.
		_FORCE_INLINE_ bool is_geometry() const { return (1 << base_type) & VisualServer::INSTANCE_GEOMETRY_MASK; }
		// The room set by the user wins over the one found by pairing. With neither the result is
		// null, so callers have to handle an instance without a room.
		_FORCE_INLINE_ Instance *get_room() const { return room ? room : auto_room; }
	};

	// Counters of the last frame (summed over its cameras).
	struct FrameInfo {
		int instances_culled = 0;
		int instances_drawn = 0;
		int lights = 0;
		int instance_lights = 0;
	};

private:
	Rasterizer *rasterizer = nullptr;

	// The owners are mutable because the const getters also look handles up in them.
	mutable RID_Owner<Mesh> mesh_owner;
	mutable RID_Owner<Light> light_owner;
	mutable RID_Owner<Room> room_owner;
	mutable RID_Owner<Portal> portal_owner;
	mutable RID_Owner<Camera> camera_owner;
	mutable RID_Owner<Scenario> scenario_owner;
	mutable RID_Owner<Instance> instance_owner;

	// Holds raw pointers, so an instance freed while update_queued is set must also leave this
	// array before its memory goes.
	ScratchArray<Instance *> update_queue;
	// Numbers the culling passes. The stamps in LightData, RoomData and Instance also start at 0,
	// so a pass needs a number above 0 for a fresh stamp to count as not yet seen.
	uint64_t render_pass = 0;
	FrameInfo frame_info, last_frame_info;
	bool room_cull_enabled = true;
	bool light_discard_enabled = true;
	bool shadows_enabled = true;

	// Culling buffers, made with the server.
	Instance **instance_cull_result = nullptr;
	Instance **light_cull_result = nullptr;
	Instance **room_cull_result = nullptr;
	Instance **exterior_portal_result = nullptr;
	int portal_walk_steps = 0;
	bool exterior_reached = false;
	bool exterior_walk_active = false;
	SceneRenderList render_list;

	// Static, so they can be called back with plain pointers: p_self carries the server, and what
	// the pair call returns comes back to the unpair call as p_pair_data.
	static void *_instance_pair(void *p_self, void *p_a, void *p_b);
	static void _instance_unpair(void *p_self, void *p_a, void *p_b, void *p_pair_data);

	Base *_get_base(RID p_base) const;
	void _queue_update(Instance *p_instance, bool p_aabb, bool p_materials);
	void _queue_base_users(Base *p_base);
	void _update_instance(Instance *p_instance);
	void _update_instance_aabb(Instance *p_instance);
	void _remove_from_octree(Instance *p_instance);
	void _pairable_for(const Instance *p_instance, uint32_t *r_type, uint32_t *r_mask, uint32_t *r_require) const;
	void _refresh_pairable(Instance *p_instance);
	void _teardown_base(Instance *p_instance);
	void _validate_auto_room(Instance *p_instance);
	void _portal_attempt_connect(Instance *p_portal);
	void _portal_disconnect(Instance *p_portal);
	bool _room_has_point(const Instance *p_room, const Vector3 &p_point) const;
	// The walk functions take p_planes as a bare pointer, so the array must outlive the call.
	// p_depth counts how deep the walk is, so that MAX_PORTAL_DEPTH can end one through portals
	// that lead round in a circle.
	void _portal_walk(Instance *p_portal, const Vector3 &p_cam_pos, const Plane *p_planes, int p_plane_count, int p_depth);
	void _walk_room(Instance *p_room, const Vector3 &p_cam_pos, const Plane *p_planes, int p_plane_count, int p_depth);
	void _walk_exterior(const Vector3 &p_cam_pos, const Plane *p_planes, int p_plane_count, int p_depth, Scenario *p_scenario);
	void _free_instance(Instance *p_instance);
	void _free_base(Base *p_base, RID p_rid);

public:
	void set_rasterizer(Rasterizer *p_rasterizer) { rasterizer = p_rasterizer; }

	RID mesh_create();
	void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb);
	AABB mesh_get_custom_aabb(RID p_mesh) const;

	RID light_create(VisualServer::LightType p_type);
	VisualServer::LightType light_get_type(RID p_light) const;
	void light_set_param(RID p_light, VisualServer::LightParam p_param, float p_value);
	float light_get_param(RID p_light, VisualServer::LightParam p_param) const;
	void light_set_shadow(RID p_light, bool p_enabled);
	bool light_has_shadow(RID p_light) const;

	RID room_create();
	void room_set_bounds(RID p_room, const Vector<Plane> &p_planes);
	Vector<Plane> room_get_bounds(RID p_room) const;

	RID portal_create();
	void portal_set_shape(RID p_portal, const Vector<Point2> &p_shape);
	Vector<Point2> portal_get_shape(RID p_portal) const;
	void portal_set_enabled(RID p_portal, bool p_enabled);
	bool portal_is_enabled(RID p_portal) const;
	void portal_set_disable_distance(RID p_portal, float p_distance);
	float portal_get_disable_distance(RID p_portal) const;
	void portal_set_connect_range(RID p_portal, float p_range);
	float portal_get_connect_range(RID p_portal) const;

	RID camera_create();
	void camera_set_perspective(RID p_camera, float p_fovy_degrees, float p_z_near, float p_z_far);
	void camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far);
	void camera_set_transform(RID p_camera, const Transform &p_transform);
	void camera_set_visible_layers(RID p_camera, uint32_t p_layers);
	uint32_t camera_get_visible_layers(RID p_camera) const;
	void camera_set_environment(RID p_camera, RID p_env);
	RID camera_get_environment(RID p_camera) const;
	void camera_set_use_vertical_aspect(RID p_camera, bool p_enable);
	bool camera_is_using_vertical_aspect(RID p_camera) const;

	RID scenario_create();
	void scenario_set_debug(RID p_scenario, VisualServer::ScenarioDebugMode p_debug_mode);
	void scenario_set_environment(RID p_scenario, RID p_environment);
	RID scenario_get_environment(RID p_scenario) const;
	void scenario_set_fallback_environment(RID p_scenario, RID p_environment);

	RID instance_create();
	void instance_set_base(RID p_instance, RID p_base);
	RID instance_get_base(RID p_instance) const;
	void instance_set_scenario(RID p_instance, RID p_scenario);
	RID instance_get_scenario(RID p_instance) const;
	void instance_set_layer_mask(RID p_instance, uint32_t p_mask);
	uint32_t instance_get_layer_mask(RID p_instance) const;
	void instance_set_transform(RID p_instance, const Transform &p_transform);
	Transform instance_get_transform(RID p_instance) const;
	void instance_attach_object_instance_ID(RID p_instance, uint32_t p_id);
	uint32_t instance_get_object_instance_ID(RID p_instance) const;
	void instance_set_exterior(RID p_instance, bool p_enabled);
	bool instance_is_exterior(RID p_instance) const;
	void instance_set_room(RID p_instance, RID p_room);
	RID instance_get_room(RID p_instance) const;
	void instance_set_extra_visibility_margin(RID p_instance, float p_margin);
	float instance_get_extra_visibility_margin(RID p_instance) const;

	Vector<RID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario);
	Vector<RID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario);
	Vector<RID> instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario);

	void instance_geometry_set_flag(RID p_instance, VisualServer::InstanceFlags p_flag, bool p_enabled);
	bool instance_geometry_get_flag(RID p_instance, VisualServer::InstanceFlags p_flag) const;
	void instance_geometry_set_cast_shadows_setting(RID p_instance, VisualServer::ShadowCastingSetting p_setting);
	VisualServer::ShadowCastingSetting instance_geometry_get_cast_shadows_setting(RID p_instance) const;
	void instance_geometry_set_material_override(RID p_instance, RID p_material);
	RID instance_geometry_get_material_override(RID p_instance) const;
	void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max);
	float instance_geometry_get_draw_range_min(RID p_instance) const;
	float instance_geometry_get_draw_range_max(RID p_instance) const;
	void instance_light_set_enabled(RID p_instance, bool p_enabled);
	bool instance_light_is_enabled(RID p_instance) const;

	// Applies the queued instance changes.
	void update_dirty_instances();
	// Culls the scenario for the camera into the render list and hands it
	// to the rasterizer.
	void render_camera(RID p_camera, RID p_scenario, const VisualServer::ViewportRect &p_rect);
	// Starts a frame's counters (the last frame's become readable).
	void begin_frame();
	void end_frame();
	// Gives the counters of the finished frame, not frame_info, which is still being added to
	// while cameras render.
	const FrameInfo &get_last_frame_info() const { return last_frame_info; }
	// The list the last camera render built (valid until the next one).
	const SceneRenderList &get_render_list() const { return render_list; }
	// The octree pairs of an instance (tests and diagnostics).
	int instance_get_pair_count(RID p_instance) const;
	// The portal instance this portal instance is connected to.
	RID portal_instance_get_connection(RID p_instance) const;

	// True when the handle was one of the 3D objects (it is freed).
	bool free(RID p_rid);
	void finish();

	VisualServerScene();
	~VisualServerScene();
};

#endif
