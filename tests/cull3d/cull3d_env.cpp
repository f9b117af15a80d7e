/*
 * Builds the small 3D scene that the culling tests share and records what the visual server asks
 * to have drawn. A frame clears the recorded lists, has the server draw, and hands back the copies
 * that the rasterizer made in its callback. An environment registered with googletest brings up
 * the engine core before the tests and takes it down after them.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"

#include "tests/cull3d/cull3d_test.h"

void RecordingRasterizer::scene_render_list(const SceneRenderList &p_list) {
	RecordedList r;
	for (int i = 0; i < p_list.geometry.size(); i++) {
		const SceneRenderList::Geometry &g = p_list.geometry[i];
		r.geometry.push_back(g.instance);
		std::vector<RID> lights;
		// A geometry's lights are a slice of one shared array: light_from 3 with light_count 2
		// takes entries 3 and 4.
		for (int j = 0; j < g.light_count; j++)
			lights.push_back(p_list.lights_of_geometry[g.light_from + j]);
		r.geometry_lights.push_back(lights);
	}
	for (int i = 0; i < p_list.lights.size(); i++)
		r.lights.push_back(p_list.lights[i]);
	for (int i = 0; i < p_list.directional_lights.size(); i++)
		r.directional_lights.push_back(p_list.directional_lights[i]);
	r.culled = p_list.culled_count;
	r.shadow_near = p_list.shadow_near;
	r.shadow_far = p_list.shadow_far;
	r.environment = p_list.environment;
	lists.push_back(r);
}

Scene3D::Scene3D(int p_width, int p_height) {
	rasterizer = memnew(RecordingRasterizer);
	vs = memnew(VisualServerRaster(rasterizer));
	vs->init();
	viewport = vs->viewport_create();
	vs->viewport_set_rect(viewport, VisualServer::ViewportRect(0, 0, p_width, p_height));
	vs->viewport_attach_to_screen(viewport, 0);
	scenario = vs->scenario_create();
	camera = vs->camera_create();
	vs->viewport_set_scenario(viewport, scenario);
	vs->viewport_attach_camera(viewport, camera);
}

Scene3D::~Scene3D() {
	vs->finish();
	memdelete(vs);
}

// The reference is to the rasterizer's own vector, which the next frame() or drawn() clears; copy
// the lists to keep them longer.
const std::vector<RecordedList> &Scene3D::frame() {
	rasterizer->lists.clear();
	vs->draw();
	return rasterizer->lists;
}

std::set<uint32_t> Scene3D::drawn() {
	const std::vector<RecordedList> &l = frame();
	// More or fewer lists than one fail the test, and the empty set avoids indexing a missing
	// list.
	if (l.size() != 1) {
		ADD_FAILURE() << "expected one render list, got " << l.size();
		return std::set<uint32_t>();
	}
	return l[0].geometry_set();
}

RID Scene3D::add_mesh_instance(const AABB &p_aabb, const Transform &p_xform, RID *r_mesh) {
	RID mesh = vs->mesh_create();
	vs->mesh_set_custom_aabb(mesh, p_aabb);
	RID ins = vs->instance_create2(mesh, scenario);
	vs->instance_set_transform(ins, p_xform);
	if (r_mesh)
		*r_mesh = mesh;
	return ins;
}

std::set<uint32_t> rid_set(const Vector<RID> &p_rids) {
	std::set<uint32_t> s;
	for (int i = 0; i < p_rids.size(); i++)
		s.insert(p_rids[i].get_id());
	return s;
}

std::set<uint32_t> rid_set(const std::vector<RID> &p_rids) {
	std::set<uint32_t> s;
	for (const RID &r : p_rids)
		s.insert(r.get_id());
	return s;
}

class Cull3DEnvironment : public ::testing::Environment {
	OS_Linux *os = nullptr;
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;

public:
	void SetUp() override {
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		queue = memnew(MessageQueue);
	}
	void TearDown() override {
		// Teardown runs in the reverse order of SetUp.
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
	}
};

// Registered during static initialisation, before the tests run. googletest owns the environment
// and deletes it, so nothing here may.
static ::testing::Environment *const cull3d_env = ::testing::AddGlobalTestEnvironment(new Cull3DEnvironment);
