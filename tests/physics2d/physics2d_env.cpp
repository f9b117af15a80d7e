/*
 * Brings up the engine core and a single 2D physics server before the first test and takes them
 * down after the last one. The environment is registered during static initialisation, and gtest
 * then calls its SetUp and TearDown around the whole run. Both work on the file's static server
 * pointer, which ps() hands to the helpers here and to the tests, so ps() is null outside that
 * span.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "scene/register_scene_types.h"
#include "servers/register_server_types.h"

#include "tests/physics2d/physics2d_test.h"

static Physics2DServerSW *server = nullptr;

Physics2DServerSW *ps() {
	return server;
}

std::string to_std(const String &p_str) {
	// A std::string must not be built from a null pointer, so null data becomes an empty string.
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

RID make_shape(Physics2DServer::ShapeType p_type, const Variant &p_data) {
	RID s = ps()->shape_create(p_type);
	ps()->shape_set_data(s, p_data);
	return s;
}

Vector2Array regular_polygon(int p_sides, real_t p_radius, real_t p_phase) {
	Vector2Array pts;
	for (int i = 0; i < p_sides; i++) {
		real_t a = p_phase + Math_PI * 2 * i / p_sides;
		pts.push_back(Vector2(Math::cos(a), Math::sin(a)) * p_radius);
	}
	return pts;
}

class Physics2DEnvironment : public ::testing::Environment {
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
		server = memnew(Physics2DServerSW);
		server->init();
		register_server_types();
		register_scene_types();
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	}
	void TearDown() override {
		unregister_scene_types();
		server->finish();
		memdelete(server);
		server = nullptr;
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
	}
};

// gtest takes ownership of the environment and deletes it.
static ::testing::Environment *const physics2d_env = ::testing::AddGlobalTestEnvironment(new Physics2DEnvironment);
