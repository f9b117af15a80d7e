/*
 * Supplies what the node tests share: recorders that append text to g_log, helpers that build
 * nodes and trees, and the engine start-up and shutdown around the whole run. Notifications,
 * signals and script callbacks all end up in the one log, so their relative order can be compared.
 * Types are registered during start-up, before a test body runs, because tests reach methods and
 * properties by name.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"

#include "tests/node/node_test.h"

// Shared by all recorders and kept between tests, so a test that compares the whole log clears it
// first.
std::vector<std::string> g_log;
bool LogNode::make_constructor_child = false;
// Holds a single node name. LogScriptInstance::log compares it on "_enter_tree" and empties it
// when it matches.
std::string LogNode::add_child_on_enter;

std::string to_std(const String &p_str) {
	// The CharString has to stay alive while its data pointer is read. A null pointer is turned
	// into "" because std::string cannot be built from null.
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

std::string name_of(const Node *p_node) {
	return to_std(String(p_node->get_name()));
}

// --- LogNode ----------------------------------------------------------------

void LogNode::_notification(int p_what) {
	// Stays null for notifications outside the list, and those leave no log entry.
	const char *what = nullptr;
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: what = "ENTER"; break;
		case NOTIFICATION_EXIT_TREE: what = "EXIT"; break;
		case NOTIFICATION_READY: what = "READY"; break;
		case NOTIFICATION_PARENTED: what = "PARENTED"; break;
		case NOTIFICATION_UNPARENTED: what = "UNPARENTED"; break;
		case NOTIFICATION_MOVED_IN_PARENT: what = "MOVED"; break;
		case NOTIFICATION_PAUSED: what = "PAUSED"; break;
		case NOTIFICATION_UNPAUSED: what = "UNPAUSED"; break;
		case NOTIFICATION_PATH_CHANGED: what = "PATH"; break;
		case NOTIFICATION_PROCESS: what = "PROCESS"; break;
		case NOTIFICATION_FIXED_PROCESS: what = "FIXED"; break;
		case NOTIFICATION_PREDELETE: what = "PREDELETE"; break;
		default: break;
	}
	// Logged before the re-entrant branch below, so the entry carries the name the node had on
	// arrival.
	if (what)
		g_log.push_back(name_of(this) + ":" + what);
	// A node that takes itself out again while it is being removed.
	if (p_what == NOTIFICATION_UNPARENTED && name_of(this) == "reentrant" && get_parent()) {
		// The rename must come before remove_child: if that call sends UNPARENTED again, the name
		// no longer matches and the recursion ends.
		set_name("reentered"); // once
		get_parent()->remove_child(this);
	}
}

void LogNode::on_signal(const String &p_what) {
	g_log.push_back(name_of(this) + ":on_signal:" + to_std(p_what));
}

void LogNode::_bind_methods() {
	// Binding by name is what lets connect, call and rpc find these methods. The properties below
	// do the same for rset and for copying stored values in duplicate.
	ObjectTypeDB::bind_method(_MD("set_value", "value"), &LogNode::set_value);
	ObjectTypeDB::bind_method(_MD("get_value"), &LogNode::get_value);
	ObjectTypeDB::bind_method(_MD("on_signal", "what"), &LogNode::on_signal);
	ObjectTypeDB::bind_method(_MD("set_res", "res"), &LogNode::set_res);
	ObjectTypeDB::bind_method(_MD("get_res"), &LogNode::get_res);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "res", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_res", "get_res");
}

LogNode::LogNode() {
	// The child is added before the creator can add its own, so it takes index 0. It is a plain
	// Node, not a LogNode, because a LogNode would run this constructor again without end.
	if (make_constructor_child) {
		Node *n = memnew(Node);
		n->set_name("built_in");
		add_child(n);
	}
}

// --- SignalLog --------------------------------------------------------------

void SignalLog::on_node_signal(const String &p_signal, Object *p_node) {
	// A null or non-node object yields null here and is logged as "?".
	Node *n = Object::cast_to<Node>(p_node);
	g_log.push_back((n ? name_of(n) : std::string("?")) + ":sig:" + to_std(p_signal));
}

void SignalLog::watch(Node *p_node) {
	const char *signals[] = { "enter_tree", "exit_tree", "renamed" };
	for (const char *s : signals) {
		// These signals bring no arguments of their own, so the handler's two parameters come from
		// the binds, in this order. A rename of node B to C is logged as "C:sig:renamed" if the
		// signal follows the change.
		Vector<Variant> binds;
		binds.push_back(String(s));
		binds.push_back(p_node);
		p_node->connect(s, this, "on_node_signal", binds);
	}
}

void SignalLog::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("on_node_signal", "signal", "node"), &SignalLog::on_node_signal);
}

// --- LogScript --------------------------------------------------------------

ScriptInstance *LogScript::instance_create(Object *p_this) {
	LogScriptInstance *si = memnew(LogScriptInstance);
	si->owner = p_this;
	// The reference keeps the script alive at least as long as its instance, while owner is a
	// plain pointer that holds nothing.
	si->script = Ref<LogScript>(this);
	return si;
}

void LogScriptInstance::log(const StringName &p_method, const char *p_flavour, const Variant **p_args, int p_argcount) {
	std::string m = to_std(String(p_method));
	// Only names with a leading underscore are recorded, so calls such as "set_value" pass through
	// without adding to the log.
	if (m.empty() || m[0] != '_')
		return;
	std::string entry = name_of(Object::cast_to<Node>(owner)) + ":" + m + ":" + p_flavour;
	// Just the first argument is written, for example "(0.1)" after the flavour; further ones are
	// dropped.
	if (p_argcount > 0)
		entry += "(" + to_std(String(*p_args[0])) + ")";
	g_log.push_back(entry);

	if (m == "_enter_tree" && name_of(Object::cast_to<Node>(owner)) == LogNode::add_child_on_enter) {
		// Cleared before add_child so the insertion happens once. The entry for the callback is
		// already in the log, ahead of whatever the late child records.
		LogNode::add_child_on_enter.clear();
		Node *late = make_node("late");
		Object::cast_to<Node>(owner)->add_child(late);
	}
}

bool LogScriptInstance::has_method(const StringName &p_method) const {
	return p_method == "script_echo";
}

Variant LogScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_method == "script_echo") {
		r_error.error = Variant::CallError::CALL_OK;
		g_log.push_back(name_of(Object::cast_to<Node>(owner)) + ":script_echo");
		return Variant();
	}
	log(p_method, "call", p_args, p_argcount);
	// The call is logged yet reported as not handled, which matches has_method: "script_echo" is
	// the one method the instance claims to have.
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

void LogScriptInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	log(p_method, "ml", p_args, p_argcount);
}

void LogScriptInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	log(p_method, "rml", p_args, p_argcount);
}

// --- helpers ----------------------------------------------------------------

LogNode *make_node(const char *p_name) {
	// The caller owns the node until it is added to a parent.
	LogNode *n = memnew(LogNode);
	n->set_name(p_name);
	return n;
}

void set_name_separator(int p_value) {
	// The setting is global and stays in force for later tests until it is set again.
	Globals::get_singleton()->set("node/name_num_separator", p_value);
}

TestTree::TestTree() {
	tree = memnew(SceneTree);
	tree->init();
	// Borrowed from the tree, so the destructor deletes the tree and not the root.
	root = tree->get_root();
}

TestTree::~TestTree() {
	tree->finish();
	memdelete(tree);
}

// --- environment ------------------------------------------------------------

class NodeEnvironment : public ::testing::Environment {
	// Created with plain new and released with delete, unlike globals and queue, which pair memnew
	// with memdelete. Mixing the pairs would corrupt the heap bookkeeping.
	OS_Linux *os = nullptr;
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;

public:
	void SetUp() override {
		// The order matters: the OS layer and type database come first, then the core types, then
		// the singletons, and the scene types that build on them last.
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<LogNode>();
		ObjectTypeDB::register_type<SignalLog>();
		ObjectTypeDB::register_virtual_type<LogScript>();
		// The scene registration may already have added these types, so they are registered only
		// when absent.
		if (!ObjectTypeDB::type_exists("SceneTree"))
			ObjectTypeDB::register_type<SceneTree>();
		if (!ObjectTypeDB::type_exists("Viewport"))
			ObjectTypeDB::register_type<Viewport>();
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	}
	void TearDown() override {
		// Undoes SetUp in reverse, so the scene types go while the queue, globals and core types
		// still exist.
		unregister_scene_types();
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
	}
};

// Runs during static initialisation, before the tests start. Googletest takes ownership of the
// environment, so this pointer must not be deleted.
static ::testing::Environment *const node_env = ::testing::AddGlobalTestEnvironment(new NodeEnvironment);
