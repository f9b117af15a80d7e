/*
 * Brings up a working engine once for the test program and gives the tests helpers that compile a
 * script, instance it and call its run function. SetUp builds the layers from the bottom: OS, core
 * types, project settings, message queue, scene types, then the script language. The helpers
 * depend on that, so they can be used inside test bodies but not during static initialization.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "core/script_language.h"
#include "platform/linux/os_linux.h"
#include "scene/register_scene_types.h"
#include "tests/harness/error_capture.h"
#include "tests/vxscript/vx_test.h"

#include <stdlib.h>

#include <fstream>

namespace {
std::string g_res_dir;
}

std::string to_std(const String &p_str) {
	CharString cs = p_str.utf8();
	// Building a std::string from a null pointer is undefined, so missing data becomes an empty
	// string.
	return std::string(cs.get_data() ? cs.get_data() : "");
}

String from_std(const std::string &p_str) {
	return String::utf8(p_str.c_str());
}

const std::string &res_dir() {
	return g_res_dir;
}

void write_res_file(const std::string &p_name, const std::string &p_content) {
	std::ofstream f(g_res_dir + "/" + p_name, std::ios::binary);
	f << p_content;
}

Ref<VXScript> make_script(const std::string &p_source, Error *r_error, const std::string &p_name) {
	Ref<VXScript> s = memnew(VXScript);
	s->set_source_code(from_std(p_source));
	s->set_path(from_std("res://" + p_name));
	Error err = s->reload();
	if (r_error)
		*r_error = err;
	return s;
}

Variant run_value(const std::string &p_source) {
	Error err;
	Ref<VXScript> s = make_script(p_source, &err);
	if (err != OK)
		return String("<compile error>");
	Variant::CallError ce;
	Variant obj = s->_new(nullptr, 0, ce);
	if (ce.error != Variant::CallError::CALL_OK || obj.get_type() != Variant::OBJECT)
		return String("<new failed>");
	Object *o = obj;
	Variant ret = o->call("run");
	// A Reference is freed when obj, which counts it, goes out of scope. Other objects have no
	// count and must be deleted here, after run has returned.
	Reference *r = Object::cast_to<Reference>(o);
	if (!r)
		memdelete(o);
	return ret;
}

std::string run_text(const std::string &p_source) {
	return to_std(String(run_value(p_source)));
}

class VXLanguageEnvironment : public ::testing::Environment {
	OS_Linux *os = nullptr;
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;

public:
	void SetUp() override {
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		// mkdtemp overwrites the X characters in place, so this must be a writable array.
		char tmpl[] = "/tmp/vx_lang_XXXXXX";
		char *d = mkdtemp(tmpl);
		ASSERT_NE(d, nullptr);
		g_res_dir = d;
		write_res_file("engine.cfg", "");
		globals = memnew(Globals);
		ASSERT_EQ(globals->setup(String::utf8(g_res_dir.c_str()), ""), OK);
		queue = memnew(MessageQueue);
		register_scene_types();
		register_vxscript_types();
		ScriptServer::init_languages();
	}

	void TearDown() override {
		// Undoes SetUp in reverse, since later layers use the earlier ones.
		unregister_vxscript_types();
		unregister_scene_types();
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
		std::string cmd = "rm -rf '" + g_res_dir + "'";
		(void)system(cmd.c_str());
	}
};

::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new VXLanguageEnvironment);
