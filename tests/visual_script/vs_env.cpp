/*
 * Holds what the visual script tests share: the engine's start and shutdown, the helper node types
 * and the graph builder. A static initialiser registers the environment before main runs, and the
 * test framework then calls SetUp ahead of the first test and TearDown after the last. Builder
 * methods configure a node and pass it to add(), which numbers it and stores it under the current
 * function; seq() and data() then connect nodes by those ids.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "modules/register_module_types.h"
#include "platform/linux/os_linux.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"

#include "tests/visual_script/vs_test.h"

std::string to_std(const String &p_str) {
	// cs must outlive the copy, as get_data() points into it. The pointer can be null, which
	// std::string does not accept.
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

// Graphs find these methods by the bound names, so the strings must match those the tests pass to
// set_function and set_property.
void VSLog::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("log", "value"), &VSLog::log);
	ObjectTypeDB::bind_method(_MD("log2", "a", "b"), &VSLog::log2);
	ObjectTypeDB::bind_method(_MD("get_ticks"), &VSLog::get_ticks);
	ObjectTypeDB::bind_method(_MD("set_ticks", "ticks"), &VSLog::set_ticks);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "ticks", PROPERTY_HINT_NONE, "", 0), "set_ticks", "get_ticks");
}

VSLog::VSLog() {
	// Added in the constructor, so the signal exists before a script is attached or a yield
	// connects to it.
	add_user_signal(MethodInfo("go", PropertyInfo(Variant::NIL, "value")));
}

class VSBadNodeInstance : public VisualScriptNodeInstance {
public:
	int step(const Variant **, Variant **, StartMode, Variant *, Variant::CallError &, String &) override { return 1; }
};

VisualScriptNodeInstance *VSBadNode::instance(VisualScriptInstance *) {
	return memnew(VSBadNodeInstance);
}

GraphBuilder::GraphBuilder(const char *p_func, int p_args) {
	script.instance();
	script->set_instance_base_type("Node");
	func = p_func;
	// The function must exist before the start node can be added to it.
	script->add_function(func);
	Ref<VisualScriptFunction> f;
	f.instance();
	for (int i = 0; i < p_args; i++)
		f->add_argument(Variant::NIL, "a" + itos(i));
	start = add(f);
}

int GraphBuilder::add(const Ref<VisualScriptNode> &p_node) {
	// The counter runs on when func changes, so an id is unique in the whole script and not just
	// within one function.
	int id = next_id++;
	script->add_node(func, id, p_node);
	return id;
}

int GraphBuilder::constant(const Variant &p_value) {
	Ref<VisualScriptConstant> c;
	c.instance();
	c->set_constant_value(p_value);
	return add(c);
}

int GraphBuilder::log_call(int p_argument_count) {
	Ref<VisualScriptFunctionCall> c;
	c.instance();
	// The count fixes the number of input ports, and a test may later replace the function name
	// while keeping them.
	c->set_function("log");
	c->set_argument_count(p_argument_count);
	return add(c);
}

int GraphBuilder::builtin(const char *p_name, int p_argc) {
	Ref<VisualScriptNode> n = VisualScriptLanguage::singleton->create_node_from_name(String("functions/built_in/") + p_name);
	// Both references point to the same node; this one only gives access to set_argument_count. A
	// negative p_argc keeps the node's own count.
	Ref<VisualScriptBuiltinFunc> b = n;
	if (p_argc >= 0)
		b->set_argument_count(p_argc);
	return add(n);
}

int GraphBuilder::op(Variant::Operator p_op) {
	Ref<VisualScriptOperator> o;
	o.instance();
	o->set_operator(p_op);
	return add(o);
}

int GraphBuilder::var_get(const char *p_name) {
	Ref<VisualScriptVariableGet> g;
	g.instance();
	g->set_variable(p_name);
	return add(g);
}

int GraphBuilder::var_set(const char *p_name) {
	Ref<VisualScriptVariableSet> s;
	s.instance();
	s->set_variable(p_name);
	return add(s);
}

void GraphBuilder::seq(int p_from, int p_output, int p_to) {
	// A refused connection fails the test but does not stop the building. Both nodes must belong
	// to the current func.
	EXPECT_EQ(script->sequence_connect(func, p_from, p_output, p_to), OK);
}

void GraphBuilder::data(int p_from, int p_port, int p_to, int p_to_port) {
	EXPECT_EQ(script->data_connect(func, p_from, p_port, p_to, p_to_port), OK);
}

class VisualScriptEnvironment : public ::testing::Environment {
	OS_Linux *os = nullptr;
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;

public:
	void SetUp() override {
		// Created with plain new, so TearDown must release it with plain delete, unlike the memnew
		// objects below.
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		queue = memnew(MessageQueue);
		register_scene_types();
		// Registers the type only if register_scene_types() has not already done so.
		if (!ObjectTypeDB::type_exists("SceneTree"))
			ObjectTypeDB::register_type<SceneTree>();
		if (!ObjectTypeDB::type_exists("Viewport"))
			ObjectTypeDB::register_type<Viewport>();
		register_module_types();
		// The helper types come last because their base classes, Node and VisualScriptNode, have
		// to be registered first.
		ObjectTypeDB::register_type<VSLog>();
		ObjectTypeDB::register_type<VSBadNode>();
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	}
	void TearDown() override {
		// Undoes SetUp in reverse: modules go before the scene types they build on, and the core
		// is finalised last.
		unregister_module_types();
		unregister_scene_types();
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
	}
};

// The framework takes ownership of the environment and deletes it; the variable exists only to
// make the registration run at start-up.
static ::testing::Environment *const vs_env = ::testing::AddGlobalTestEnvironment(new VisualScriptEnvironment);
