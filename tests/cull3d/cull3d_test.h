#ifndef VX_TEST_CULL3D_H
#define VX_TEST_CULL3D_H

#include <set>
#include <vector>

#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual/visual_server_scene.h"

// A copy of the render lists the server handed over in the last frame.
struct RecordedList {
	std::vector<RID> geometry;
	std::vector<std::vector<RID>> geometry_lights; // per geometry, in list order
	std::vector<RID> lights;
	std::vector<RID> directional_lights;
	int culled = 0;
	float shadow_near = 0, shadow_far = 0;
	RID environment;
	std::set<uint32_t> geometry_set() const {
		std::set<uint32_t> s;
		for (const RID &r : geometry)
			s.insert(r.get_id());
		return s;
	}
};

class RecordingRasterizer : public RasterizerDummy {
public:
	std::vector<RecordedList> lists;
	void scene_render_list(const SceneRenderList &p_list) override;
};

// The raster server over the recording rasterizer, with one screen
// viewport of p_width x p_height showing a scenario through a camera.
struct Scene3D {
	RecordingRasterizer *rasterizer = nullptr;
	VisualServerRaster *vs = nullptr;
	RID viewport, scenario, camera;

	Scene3D(int p_width = 200, int p_height = 100);
	~Scene3D();
	// One drawn frame; the lists of its cameras.
	const std::vector<RecordedList> &frame();
	// The geometry the one camera drew in a new frame.
	std::set<uint32_t> drawn();
	RID add_mesh_instance(const AABB &p_aabb, const Transform &p_xform, RID *r_mesh = nullptr);
};

std::set<uint32_t> rid_set(const Vector<RID> &p_rids);
std::set<uint32_t> rid_set(const std::vector<RID> &p_rids);

#endif
