/*
 * Starts the engine's core, servers and scene types once for the whole test program, and gives the
 * tests the means to step a scene tree and count signals. SetUp creates the physics server that
 * ps() returns and BodyTree drives, so both work only between SetUp and TearDown. Nodes, server
 * and signal log are tied together by the message queue, which is flushed at fixed points of a
 * step.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "drivers/register_driver_types.h"
#include "platform/linux/os_linux.h"
#include "scene/register_scene_types.h"
#include "servers/register_server_types.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"

#include "tests/bodynodes/bodynodes_test.h"

static Physics2DServerSW *server = nullptr;

Physics2DServerSW *ps() {
	return server;
}

std::string to_std(const String &p_str) {
	// Held in a local so that the pointer stays valid during the copy; null data becomes an empty
	// string.
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

void flush_queue() {
	MessageQueue::get_singleton()->flush();
}

// Compares each axis on its own, bounds included, so two points can be up to 1.41 times p_eps
// apart.
bool near(const Vector2 &a, const Vector2 &b, float p_eps) {
	return Math::abs(a.x - b.x) <= p_eps && Math::abs(a.y - b.y) <= p_eps;
}

Ref<RectangleShape2D> rect_shape(const Vector2 &p_extents) {
	Ref<RectangleShape2D> r = memnew(RectangleShape2D);
	r->set_extents(p_extents);
	return r;
}

BodyTree::BodyTree() {
	tree = memnew(SceneTree);
	tree->init();
	root = tree->get_root();
	root->set_rect(Rect2(0, 0, 320, 240));
	flush_queue();
}

BodyTree::~BodyTree() {
	tree->finish();
	memdelete(tree);
	flush_queue();
}

void BodyTree::step(int p_count, float p_step) {
	for (int i = 0; i < p_count; i++) {
		// The server's results from the previous step reach the nodes before their iteration, and
		// the new physics step comes last. What it computes stays unseen by the nodes until the
		// next step or report().
		server->sync();
		server->flush_queries();
		tree->iteration(p_step);
		flush_queue();
		server->end_sync();
		server->step(p_step);
		flush_queue();
	}
}

void BodyTree::report() {
	server->sync();
	server->flush_queries();
	server->end_sync();
	flush_queue();
}

void SignalLog::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("on0", "name"), &SignalLog::on0);
	ObjectTypeDB::bind_method(_MD("on1", "a", "name"), &SignalLog::on1);
	ObjectTypeDB::bind_method(_MD("on4", "a", "b", "c", "d", "name"), &SignalLog::on4);
}

void SignalLog::on0(String p_name) {
	counts[p_name] = count(p_name) + 1;
}

void SignalLog::on1(Variant a, String p_name) {
	counts[p_name] = count(p_name) + 1;
	last_object[p_name] = a;
}

void SignalLog::on4(Variant a, Variant b, Variant c, Variant d, String p_name) {
	counts[p_name] = count(p_name) + 1;
	// Keeps the second argument, unlike on1, which keeps the first.
	last_object[p_name] = b;
}

void SignalLog::watch(Object *p_obj, const String &p_signal, int p_args) {
	Vector<Variant> binds;
	// Bound values follow the signal's own arguments, so the handler gets the signal name last and
	// can serve several signals.
	binds.push_back(p_signal);
	p_obj->connect(p_signal, this, p_args == 0 ? "on0" : (p_args == 1 ? "on1" : "on4"), binds);
}

class BodyNodesEnvironment : public ::testing::Environment {
	OS_Linux *os = nullptr;
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;
	VisualServerRaster *vs = nullptr;

public:
	void SetUp() override {
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		queue = memnew(MessageQueue);
		vs = memnew(VisualServerRaster(memnew(RasterizerDummy)));
		vs->init();
		server = memnew(Physics2DServerSW);
		server->init();
		register_core_driver_types();
		register_driver_types();
		register_server_types();
		register_scene_types();
		ObjectTypeDB::register_type<SignalLog>();
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	}
	void TearDown() override {
		// Types go before the servers, and the servers before the queue, the globals and the core.
		unregister_scene_types();
		unregister_server_types();
		unregister_driver_types();
		unregister_core_driver_types();
		server->finish();
		memdelete(server);
		vs->finish();
		memdelete(vs);
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
	}
};

// Registered during static initialization, before the tests run; googletest takes ownership of the
// object.
static ::testing::Environment *const bodynodes_env = ::testing::AddGlobalTestEnvironment(new BodyNodesEnvironment);
