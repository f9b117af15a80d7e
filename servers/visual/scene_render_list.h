#ifndef VX_SCENE_RENDER_LIST_H
#define VX_SCENE_RENDER_LIST_H

#include "core/math/camera_matrix.h"
#include "core/rid.h"
#include "servers/visual/scratch_array.h"
#include "servers/visual_server.h"

// What one camera sees of a scenario in one frame, as the rendering server
// hands it to the rasterizer: the camera, the directional lights, the other
// visible lights nearest first, and the visible geometry with the lights
// that light each one.
struct SceneRenderList {
	struct Geometry {
		RID instance;
		RID base;
		VisualServer::InstanceType base_type;
		Transform transform;
		bool mirror;
		AABB aabb; // in world space
		RID material_override;
		VisualServer::ShadowCastingSetting cast_shadows;
		uint32_t object_id;
		int light_from; // its lights: lights_of_geometry[light_from, light_from + light_count)
		int light_count;
	};

	RID camera;
	RID scenario;
	RID environment; // the camera's, else the scenario's, else its fallback
	VisualServer::ScenarioDebugMode debug_mode = VisualServer::SCENARIO_DEBUG_DISABLED;
	VisualServer::ViewportRect rect;
	Transform camera_transform;
	CameraMatrix projection;
	float z_near = 0, z_far = 0;
	// The depth range the drawn geometry covers along the view, clamped to
	// the camera's range.
	float shadow_near = 0, shadow_far = 0;
	// Instances the frustum found before layers, rooms and flags.
	int culled_count = 0;

	ScratchArray<RID> directional_lights;
	ScratchArray<RID> lights;
	ScratchArray<Geometry> geometry;
	ScratchArray<RID> lights_of_geometry;

	void clear() {
		directional_lights.clear();
		lights.clear();
		geometry.clear();
		lights_of_geometry.clear();
		culled_count = 0;
	}
};

#endif
