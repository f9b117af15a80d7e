/*
 * Brings up enough of the engine inside the test process to run 2D nodes without a real renderer.
 * A global gtest environment builds the OS object, core, rendering server and scene types once,
 * and takes them down after the last test. RecordingServer logs the draw commands it overrides per
 * canvas item, then hands them to the real server code. TestTree relies on g_os and the message
 * queue, so it may exist only while the environment is up.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "drivers/register_driver_types.h"
#include "platform/linux/os_linux.h"
#include "scene/register_scene_types.h"
#include "servers/visual/rasterizer_dummy.h"

#include "tests/nodes2d/nodes2d_test.h"

// A null data pointer becomes an empty string, since std::string must not be built from null.
std::string to_std(const String &p_str) {
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

// --- RecordingServer ------------------------------------------------------

RecordingServer::RecordingServer() :
		VisualServerRaster(memnew(RasterizerDummy)) {}

void RecordingServer::canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) {
	calls[p_item].push_back(DrawCall{ "rect", p_rect, Rect2(), RID(), p_color });
	VisualServerRaster::canvas_item_add_rect(p_item, p_rect, p_color);
}

// p_tile and p_transpose are forwarded but not recorded, so a test cannot see them in the
// DrawCall.
void RecordingServer::canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose) {
	calls[p_item].push_back(DrawCall{ "texture_rect", p_rect, Rect2(), p_texture, p_modulate });
	VisualServerRaster::canvas_item_add_texture_rect(p_item, p_rect, p_texture, p_tile, p_modulate, p_transpose);
}

void RecordingServer::canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) {
	calls[p_item].push_back(DrawCall{ "texture_region", p_rect, p_src_rect, p_texture, p_modulate });
	VisualServerRaster::canvas_item_add_texture_rect_region(p_item, p_rect, p_texture, p_src_rect, p_modulate, p_transpose);
}

// The rect holds the start point and a signed offset: a line from (10, 20) to (4, 25) is stored
// with size (-6, 5).
void RecordingServer::canvas_item_add_line(RID p_item, const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width, bool p_antialiased) {
	calls[p_item].push_back(DrawCall{ "line", Rect2(p_from, p_to - p_from), Rect2(), RID(), p_color });
	VisualServerRaster::canvas_item_add_line(p_item, p_from, p_to, p_color, p_width, p_antialiased);
}

// The rect is not a bounding box: its pos is the centre and both sizes are the radius, so radius 3
// at (5, 5) gives (5, 5, 3, 3).
void RecordingServer::canvas_item_add_circle(RID p_item, const Point2 &p_pos, float p_radius, const Color &p_color) {
	calls[p_item].push_back(DrawCall{ "circle", Rect2(p_pos, Size2(p_radius, p_radius)), Rect2(), RID(), p_color });
	VisualServerRaster::canvas_item_add_circle(p_item, p_pos, p_radius, p_color);
}

// The command list starts over, but the count in clears keeps growing, which lets a test tell a
// redraw from no redraw.
void RecordingServer::canvas_item_clear(RID p_item) {
	calls[p_item].clear();
	clears[p_item]++;
	VisualServerRaster::canvas_item_clear(p_item);
}

// Null outside the span between the environment's SetUp and TearDown.
static RecordingServer *g_server = nullptr;

RecordingServer *recording_server() {
	return g_server;
}

// --- TestTree -------------------------------------------------------------

class Nodes2DTestOS : public OS_Linux {
public:
	Size2 window = Size2(320, 240);
	Size2 get_window_size() const override { return window; }
};

static Nodes2DTestOS *g_os = nullptr;

// The window size is set before the tree is made, so code asking the OS during init() already gets
// p_size. The flush delivers calls queued by the setup before the test starts.
TestTree::TestTree(const Size2 &p_size) {
	g_os->window = p_size;
	tree = memnew(SceneTree);
	tree->init();
	root = tree->get_root();
	root->set_rect(Rect2(Point2(), p_size));
	flush_queue();
}

// The last flush keeps messages queued during the teardown from reaching the next test.
TestTree::~TestTree() {
	tree->finish();
	memdelete(tree);
	flush_queue();
}

void TestTree::frame(float p_step) {
	tree->idle(p_step);
	flush_queue();
}

void flush_queue() {
	MessageQueue::get_singleton()->flush();
}

// Each axis is compared by itself, limit included: a difference of (0.0009, 0.0009) passes at
// 0.001 although its length is about 0.0013.
bool near(const Vector2 &a, const Vector2 &b, float p_eps) {
	return Math::abs(a.x - b.x) <= p_eps && Math::abs(a.y - b.y) <= p_eps;
}

bool near(const Matrix32 &a, const Matrix32 &b, float p_eps) {
	return near(a.elements[0], b.elements[0], p_eps) && near(a.elements[1], b.elements[1], p_eps) && near(a.elements[2], b.elements[2], p_eps);
}

// Size is compared, not the far corner, which may therefore differ by up to twice p_eps.
bool near(const Rect2 &a, const Rect2 &b, float p_eps) {
	return near(a.pos, b.pos, p_eps) && near(a.size, b.size, p_eps);
}

// --- environment ----------------------------------------------------------

class Nodes2DEnvironment : public ::testing::Environment {
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;

public:
	void SetUp() override {
		// Plain new and delete, not memnew, because this object exists before initialize_core()
		// and is deleted after finalize_core().
		g_os = new Nodes2DTestOS;
		g_os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		queue = memnew(MessageQueue);
		g_server = memnew(RecordingServer);
		g_server->init();
		register_core_driver_types();
		register_driver_types();
		register_scene_types();
		ObjectTypeDB::register_type<Scribble>();
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	}
	// Undoes SetUp in reverse, so the types are unregistered while the server, queue and globals
	// still exist.
	void TearDown() override {
		unregister_scene_types();
		unregister_driver_types();
		unregister_core_driver_types();
		g_server->finish();
		memdelete(g_server);
		g_server = nullptr;
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		g_os->finalize_core();
		delete g_os;
		g_os = nullptr;
	}
};

// Registered during static initialisation, but gtest calls SetUp only once the tests are run, and
// it owns and deletes the object.
static ::testing::Environment *const nodes2d_env = ::testing::AddGlobalTestEnvironment(new Nodes2DEnvironment);
