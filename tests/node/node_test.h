#ifndef VX_TESTS_NODE_TEST_H
#define VX_TESTS_NODE_TEST_H

#include <string>
#include <vector>

#include "core/script_language.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"

// Everything the logging nodes, scripts and signal handlers record, in order.
extern std::vector<std::string> g_log;
std::string to_std(const String &p_str);
std::string name_of(const Node *p_node);

// A node that records the notifications the tree sends it as
// "<name>:<what>" (ENTER, EXIT, READY, PARENTED, UNPARENTED, MOVED, PAUSED,
// UNPAUSED, PATH, PROCESS, FIXED, PREDELETE).
class LogNode : public Node {
	OBJ_TYPE(LogNode, Node);

	int value = 0;
	Ref<Resource> res;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// Adds a child from the constructor (a "parent owned" child) when set.
	static bool make_constructor_child;
	// Names of nodes whose enter/ready handlers add a child to the node.
	static std::string add_child_on_enter;

	void set_res(const Ref<Resource> &p_res) { res = p_res; }
	Ref<Resource> get_res() const { return res; }
	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	void on_signal(const String &p_what);

	LogNode();
};

// Records signal emissions as "<node>:sig:<signal>".
class SignalLog : public Object {
	OBJ_TYPE(SignalLog, Object);

protected:
	static void _bind_methods();

public:
	void on_node_signal(const String &p_signal, Object *p_node);
	void watch(Node *p_node); // connects enter_tree, exit_tree and renamed
};

// A script whose instance records the node callbacks it receives as
// "<node>:<callback>:<flavour>" (flavour: "call", "ml" for multilevel,
// "rml" for reversed multilevel).
class LogScript : public Script {
	OBJ_TYPE(LogScript, Script);

public:
	ScriptInstance::RPCMode rpc_mode = ScriptInstance::RPC_MODE_DISABLED;

	bool can_instance() const override { return true; }
	Ref<Script> get_base_script() const override { return Ref<Script>(); }
	StringName get_instance_base_type() const override { return StringName("Node"); }
	ScriptInstance *instance_create(Object *p_this) override;
	bool instance_has(const Object *) const override { return false; }
	bool has_source_code() const override { return false; }
	String get_source_code() const override { return String(); }
	void set_source_code(const String &) override {}
	Error reload(bool) override { return OK; }
	bool has_method(const StringName &) const override { return false; }
	MethodInfo get_method_info(const StringName &p_method) const override { return MethodInfo(p_method); }
	bool is_tool() const override { return false; }
	String get_node_type() const override { return String(); }
	ScriptLanguage *get_language() const override { return nullptr; }
	bool has_script_signal(const StringName &) const override { return false; }
	void get_script_signal_list(List<MethodInfo> *) const override {}
	bool get_property_default_value(const StringName &, Variant &) const override { return false; }
	void get_script_method_list(List<MethodInfo> *) const override {}
	void get_script_property_list(List<PropertyInfo> *) const override {}
};

class LogScriptInstance : public ScriptInstance {
public:
	Object *owner = nullptr;
	Ref<LogScript> script;

	void log(const StringName &p_method, const char *p_flavour, const Variant **p_args, int p_argcount);

	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	Variant::Type get_property_type(const StringName &, bool *r_is_valid) const override {
		if (r_is_valid)
			*r_is_valid = false;
		return Variant::NIL;
	}
	void get_method_list(List<MethodInfo> *) const override {}
	bool has_method(const StringName &p_method) const override;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void notification(int) override {}
	Ref<Script> get_script() const override { return script; }
	RPCMode get_rpc_mode(const StringName &) const override { return script->rpc_mode; }
	ScriptLanguage *get_language() override { return nullptr; }
};

// A tree for a test: an initialised SceneTree and its root viewport.
struct TestTree {
	SceneTree *tree = nullptr;
	Node *root = nullptr;

	TestTree();
	~TestTree();
};

LogNode *make_node(const char *p_name);
void set_name_separator(int p_value);

#endif
