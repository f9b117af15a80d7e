#ifndef VX_TESTS_NODES3D_TEST_H
#define VX_TESTS_NODES3D_TEST_H

#include <set>
#include <string>
#include <vector>

#include "scene/3d/camera.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/portal.h"
#include "scene/3d/room_instance.h"
#include "scene/3d/spatial.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual/visual_server_scene.h"

std::string to_std(const String &p_str);

// What one camera drew in a frame, by the object ids of the nodes.
struct DrawnList {
	std::set<uint32_t> geometry;
	std::vector<uint32_t> lights; // the object ids of the visible lights
	int culled = 0;
};

// The rasterizer that draws nothing and keeps the render lists it is
// handed.
class ListRasterizer : public RasterizerDummy {
public:
	std::vector<DrawnList> lists;
	void scene_render_list(const SceneRenderList &p_list) override;
};

// The real rendering server over ListRasterizer (the singleton for the
// whole program).
VisualServerRaster *test_server();
ListRasterizer *test_rasterizer();

// A scene tree with its root viewport at p_size, torn down with the object.
struct TestTree {
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;
	explicit TestTree(const Size2 &p_size = Size2(200, 100));
	~TestTree();
	// One idle frame of p_step seconds and the message-queue flush after it.
	void frame(float p_step = 1.0f / 60.0f);
	// A drawn frame of the server: what the root viewport's camera saw
	// (empty when it drew nothing).
	DrawnList draw();
	std::set<uint32_t> drawn() { return draw().geometry; }
};

void flush_queue();
bool write_file_text(const std::string &p_path, const std::string &p_text);

// The ids of the nodes, for comparing with what was drawn.
std::set<uint32_t> ids(const std::vector<Object *> &p_nodes);

// A unit box mesh (-0.5 to 0.5 on each axis).
Ref<Mesh> unit_box();
MeshInstance *box_at(Node *p_parent, const Vector3 &p_pos, const char *p_name = "Box");

// Counts the calls of its "hit" method (a signal connected to it).
class HitCounter : public Object {
	OBJ_TYPE(HitCounter, Object);

protected:
	static void _bind_methods();

public:
	int hits = 0;
	void hit() { hits++; }
};

bool near(const Vector3 &a, const Vector3 &b, float p_eps = 1e-4f);
bool near(const Transform &a, const Transform &b, float p_eps = 1e-4f);

#endif
