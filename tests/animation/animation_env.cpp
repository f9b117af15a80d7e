/*
 * Starts enough of the engine inside the test process for nodes, resources and canvas items to
 * work, and gives the test objects their logging and bindings. The environment registers itself
 * during static initialization, so GoogleTest runs SetUp before the first test and TearDown after
 * the last. Animations, signals and tweens reach the bound methods by name, and several of those
 * append to g_log, which tests compare in order. The temporary directory made in SetUp serves as
 * project path and as scratch space behind res_dir.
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
#include "servers/visual/visual_server_raster.h"
#include "tests/animation/animation_test.h"
#include "tests/harness/run_process.h"

std::vector<std::string> g_log;
static std::string g_res_dir;

std::string to_std(const String &p_str) {
	// The CharString has to stay alive while its buffer is copied. A null buffer is turned into ""
	// because std::string cannot be built from a null pointer.
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

std::string res_dir() {
	return g_res_dir;
}

void AnimData::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_amount", "amount"), &AnimData::set_amount);
	ObjectTypeDB::bind_method(_MD("get_amount"), &AnimData::get_amount);
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "amount"), "set_amount", "get_amount");
}

// Logs on every call, even when the number is unchanged, so a test can tell how often a key fired
// and not just the final value.
void AnimTarget::set_count(int p_count) {
	count = p_count;
	g_log.push_back("count=" + std::to_string(p_count));
}

void AnimTarget::mark(const String &p_what) {
	g_log.push_back("mark:" + to_std(p_what));
}

void AnimTarget::mark2(const String &p_what, int p_n) {
	g_log.push_back("mark2:" + to_std(p_what) + ":" + std::to_string(p_n));
}

void AnimTarget::on_finished() {
	g_log.push_back("finished");
}

void AnimTarget::on_changed(const String &p_old, const String &p_new) {
	g_log.push_back("changed:" + to_std(p_old) + ">" + to_std(p_new));
}

void AnimTarget::on_started(const String &p_name) {
	g_log.push_back("started:" + to_std(p_name));
}

// Only the key is logged, so a tween of offset:y gives "tween:offset:y" whichever object it ran
// on.
void AnimTarget::on_tween(Object *p_object, const String &p_key) {
	g_log.push_back("tween:" + to_std(p_key));
}

void AnimTarget::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_value", "value"), &AnimTarget::set_value);
	ObjectTypeDB::bind_method(_MD("get_value"), &AnimTarget::get_value);
	ObjectTypeDB::bind_method(_MD("set_count", "count"), &AnimTarget::set_count);
	ObjectTypeDB::bind_method(_MD("get_count"), &AnimTarget::get_count);
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &AnimTarget::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &AnimTarget::get_offset);
	ObjectTypeDB::bind_method(_MD("set_tint", "tint"), &AnimTarget::set_tint);
	ObjectTypeDB::bind_method(_MD("get_tint"), &AnimTarget::get_tint);
	ObjectTypeDB::bind_method(_MD("set_data", "data"), &AnimTarget::set_data);
	ObjectTypeDB::bind_method(_MD("get_data"), &AnimTarget::get_data);
	ObjectTypeDB::bind_method(_MD("mark", "what"), &AnimTarget::mark);
	ObjectTypeDB::bind_method(_MD("mark2", "what", "n"), &AnimTarget::mark2);
	ObjectTypeDB::bind_method(_MD("on_finished"), &AnimTarget::on_finished);
	ObjectTypeDB::bind_method(_MD("on_changed", "old", "new"), &AnimTarget::on_changed);
	ObjectTypeDB::bind_method(_MD("on_started", "name"), &AnimTarget::on_started);
	ObjectTypeDB::bind_method(_MD("on_tween", "object", "key"), &AnimTarget::on_tween);
	// Writes to a property go through the named setter, which is why a track on Target:count
	// leaves "count=" lines in the log.
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "value"), "set_value", "get_value");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "count"), "set_count", "get_count");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	ADD_PROPERTY(PropertyInfo(Variant::COLOR, "tint"), "set_tint", "get_tint");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "data", PROPERTY_HINT_RESOURCE_TYPE, "AnimData"), "set_data", "get_data");
}

class AnimationEnvironment : public ::testing::Environment {
	OS_Linux *os = nullptr;
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;
	VisualServer *server = nullptr; // canvas items need one

public:
	void SetUp() override {
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		g_res_dir = make_temp_dir("vx_animation");
		// An empty config file is in place before setup is pointed at the directory.
		write_file(g_res_dir + "/engine.cfg", "");
		globals = memnew(Globals);
		ASSERT_EQ(globals->setup(g_res_dir.c_str(), ""), OK);
		queue = memnew(MessageQueue);
		server = memnew(VisualServerRaster(memnew(RasterizerDummy)));
		server->init();
		register_core_driver_types();
		register_driver_types();
		register_scene_types();
		// These derive from Resource and Node, so they follow the engine's own types.
		ObjectTypeDB::register_type<AnimData>();
		ObjectTypeDB::register_type<AnimTarget>();
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	}
	void TearDown() override {
		// Undoes SetUp from the top down: types first, then the server, queue and globals, then
		// the core and the OS object. The directory goes last.
		unregister_scene_types();
		unregister_driver_types();
		unregister_core_driver_types();
		server->finish();
		memdelete(server);
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
		remove_tree(g_res_dir);
	}
};

// GoogleTest takes ownership of the environment and deletes it.
static ::testing::Environment *const animation_env = ::testing::AddGlobalTestEnvironment(new AnimationEnvironment);
