#ifndef VX_TEST_VISUAL_SCRIPT_H
#define VX_TEST_VISUAL_SCRIPT_H

#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/main/node.h"

#include <string>
#include <vector>

std::string to_std(const String &p_str);

// The owner of the scripts under test: "log" records its arguments, reading
// "ticks" counts the reads, and the user signal "go" takes one argument.
class VSLog : public Node {
	OBJ_TYPE(VSLog, Node);

protected:
	static void _bind_methods();

public:
	std::vector<std::string> entries;
	int reads = 0;

	void log(const Variant &p_value) { entries.push_back(to_std(String(p_value))); }
	void log2(const Variant &p_a, const Variant &p_b) { entries.push_back(to_std(String(p_a)) + " " + to_std(String(p_b))); }
	int get_ticks() {
		reads++;
		return reads;
	}
	void set_ticks(int) {}

	VSLog();
};

// A node that follows a sequence output it does not have.
class VSBadNode : public VisualScriptNode {
	OBJ_TYPE(VSBadNode, VisualScriptNode);

public:
	int get_output_sequence_port_count() const override { return 1; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int) const override { return String(); }
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 0; }
	PropertyInfo get_input_value_port_info(int) const override { return PropertyInfo(); }
	PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(); }
	String get_caption() const override { return "Bad"; }
	String get_category() const override { return "test"; }
	VisualScriptNodeInstance *instance(VisualScriptInstance *) override;
};

// Builds a graph through the editing operations.
struct GraphBuilder {
	Ref<VisualScript> script;
	StringName func;
	int next_id = 1;

	explicit GraphBuilder(const char *p_func = "run", int p_args = 0);
	int add(const Ref<VisualScriptNode> &p_node);
	int constant(const Variant &p_value);
	int log_call(int p_argument_count = 1); // self.log(arg0)
	int builtin(const char *p_name, int p_argc = -1);
	int op(Variant::Operator p_op);
	int var_get(const char *p_name);
	int var_set(const char *p_name);
	void seq(int p_from, int p_output, int p_to);
	void data(int p_from, int p_port, int p_to, int p_to_port);
	int start = 0;
};

#endif
