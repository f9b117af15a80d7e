/*
 * Hosts the 3D node tests on a real rendering server whose rasterizer records render lists and
 * draws nothing. A global gtest environment creates the engine singletons once. Each test then
 * builds a TestTree, changes nodes and calls draw(), which runs the server and hands back the last
 * list that scene_render_list stored. The window size, server and rasterizer are shared by the
 * trees, so one tree should be in use at a time.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "drivers/register_driver_types.h"
#include "platform/linux/os_linux.h"
#include "scene/register_scene_types.h"

#include "tests/nodes3d/nodes3d_test.h"

std::string to_std(const String &p_str) {
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

// The server calls this while it draws. Geometry goes into a set, so order and repeats are lost,
// while lights keep theirs. Lights arrive as RIDs and are turned into node ids through the server.
void ListRasterizer::scene_render_list(const SceneRenderList &p_list) {
	DrawnList d;
	for (int i = 0; i < p_list.geometry.size(); i++)
		d.geometry.insert(p_list.geometry[i].object_id);
	VisualServer *vs = VisualServer::get_singleton();
	for (int i = 0; i < p_list.lights.size(); i++)
		d.lights.push_back(vs->instance_get_object_instance_ID(p_list.lights[i]));
	d.culled = p_list.culled_count;
	lists.push_back(d);
}

// Null before SetUp and again after TearDown, so the accessors below are of use only while tests
// run.
static VisualServerRaster *g_server = nullptr;
static ListRasterizer *g_rasterizer = nullptr;

VisualServerRaster *test_server() {
	return g_server;
}

ListRasterizer *test_rasterizer() {
	return g_rasterizer;
}

// --- TestTree -------------------------------------------------------------

class Nodes3DTestOS : public OS_Linux {
public:
	Size2 window = Size2(200, 100);
	Size2 get_window_size() const override { return window; }
};

static Nodes3DTestOS *g_os = nullptr;

TestTree::TestTree(const Size2 &p_size) {
	// Must come before init(), so that the tree already finds p_size when it asks for the window
	// size.
	g_os->window = p_size;
	tree = memnew(SceneTree);
	tree->init();
	root = tree->get_root();
	root->set_rect(Rect2(Point2(), p_size));
	flush_queue();
}

TestTree::~TestTree() {
	tree->finish();
	memdelete(tree);
	// Runs what the teardown queued, so that no message is left over for the next test.
	flush_queue();
}

void TestTree::frame(float p_step) {
	tree->idle(p_step);
	flush_queue();
}

DrawnList TestTree::draw() {
	// Without this, a frame that renders no list would return the one from an earlier draw.
	g_rasterizer->lists.clear();
	g_server->draw();
	if (g_rasterizer->lists.empty())
		return DrawnList();
	return g_rasterizer->lists.back();
}

void flush_queue() {
	MessageQueue::get_singleton()->flush();
}

std::set<uint32_t> ids(const std::vector<Object *> &p_nodes) {
	std::set<uint32_t> s;
	for (Object *o : p_nodes)
		s.insert(o->get_instance_ID());
	return s;
}

Ref<Mesh> unit_box() {
	Ref<Mesh> m = memnew(Mesh);
	// AABB takes a corner and a size, so this box ends at 0.5.
	m->set_custom_aabb(AABB(Vector3(-0.5, -0.5, -0.5), Vector3(1, 1, 1)));
	return m;
}

MeshInstance *box_at(Node *p_parent, const Vector3 &p_pos, const char *p_name) {
	MeshInstance *mi = memnew(MeshInstance);
	mi->set_name(p_name);
	mi->set_mesh(unit_box());
	mi->set_translation(p_pos);
	p_parent->add_child(mi);
	return mi;
}

bool near(const Vector3 &a, const Vector3 &b, float p_eps) {
	// A NaN component fails the comparison, so it never counts as near.
	return Math::abs(a.x - b.x) <= p_eps && Math::abs(a.y - b.y) <= p_eps && Math::abs(a.z - b.z) <= p_eps;
}

bool near(const Transform &a, const Transform &b, float p_eps) {
	for (int i = 0; i < 3; i++) {
		if (!near(a.basis.get_axis(i), b.basis.get_axis(i), p_eps))
			return false;
	}
	return near(a.origin, b.origin, p_eps);
}

void HitCounter::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("hit"), &HitCounter::hit);
}

// --- environment ----------------------------------------------------------

class Nodes3DEnvironment : public ::testing::Environment {
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;

public:
	void SetUp() override {
		g_os = new Nodes3DTestOS;
		g_os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		queue = memnew(MessageQueue);
		g_rasterizer = memnew(ListRasterizer);
		g_server = memnew(VisualServerRaster(g_rasterizer));
		g_server->init();
		register_core_driver_types();
		register_driver_types();
		register_scene_types();
		ObjectTypeDB::register_type<HitCounter>();
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	}
	void TearDown() override {
		unregister_scene_types();
		unregister_driver_types();
		unregister_core_driver_types();
		g_server->finish();
		memdelete(g_server);
		g_server = nullptr;
		g_rasterizer = nullptr;
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		g_os->finalize_core();
		delete g_os;
		g_os = nullptr;
	}
};

// Registered during static initialization, before the tests run; gtest owns and deletes the
// environment.
static ::testing::Environment *const nodes3d_env = ::testing::AddGlobalTestEnvironment(new Nodes3DEnvironment);

bool write_file_text(const std::string &p_path, const std::string &p_text) {
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f)
		return false;
	bool ok = fwrite(p_text.data(), 1, p_text.size(), f) == p_text.size();
	fclose(f);
	return ok;
}
