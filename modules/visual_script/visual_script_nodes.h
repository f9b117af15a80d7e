/*
 * Declares the node types from which visual script graphs are built. Each class describes its
 * sequence ports, value ports, caption and category through virtual overrides, and its instance()
 * returns the VisualScriptNodeInstance that belongs to one VisualScriptInstance. Settings live in
 * plain fields, and the port queries work from those fields or from constants at the time of the
 * call, so a changed setting can add, remove or rename ports at once. Nodes whose work must happen
 * at a given point carry sequence ports; pure data nodes declare value ports alone and leave the
 * sequence queries to the base class.
 */
#ifndef VX_VISUAL_SCRIPT_NODES_H
#define VX_VISUAL_SCRIPT_NODES_H

#include "core/node_path.h"
#include "modules/visual_script/visual_script.h"

// The node library. Port names and property names are stored in saved
// graphs: they do not change.

// The start node of a function: one value output per argument, one sequence
// output.
class VisualScriptFunction : public VisualScriptNode {
	OBJ_TYPE(VisualScriptFunction, VisualScriptNode);

	// An argument becomes a value output of the node. NIL, the default type, stands for a port
	// with no fixed type, as on the Iterator's "input".
	struct Argument {
		String name;
		Variant::Type type = Variant::NIL;
	};
	// The length of this list is the number of value outputs: three arguments make three ports,
	// and an empty list leaves the node with its sequence output alone.
	Vector<Argument> arguments;
	// Neither stack setting takes part in the port layout, which depends on the arguments alone.
	bool stack_less = false;
	int stack_size = 256;

	// The whole list passes through one Array in both directions. The setter reads the form the
	// getter builds, so a change to the layout in one needs the same change in the other.
	void _set_arguments(const Array &p_arguments);
	Array _get_arguments() const;

protected:
	static void _bind_methods();

public:
	// One output leads into the body of the function. The class does not override the sequence
	// input or the value inputs, so the base class answers for those.
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual int get_output_value_port_count() const override { return arguments.size(); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override { return "Function"; }
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void add_argument(Variant::Type p_type, const String &p_name, int p_index = -1);
	void remove_argument(int p_argidx);
	int get_argument_count() const { return arguments.size(); }
	String get_argument_name(int p_argidx) const;
	Variant::Type get_argument_type(int p_argidx) const;

	void set_stack_less(bool p_enable);
	bool is_stack_less() const { return stack_less; }
	void set_stack_size(int p_size);
	int get_stack_size() const { return stack_size; }
};

// Ends the function, with the value of its input when enabled.
class VisualScriptReturn : public VisualScriptNode {
	OBJ_TYPE(VisualScriptReturn, VisualScriptNode);

	// Decides whether the "result" input exists at all. The type is a separate field, so it can be
	// held while the value is disabled and is there again when the input comes back.
	bool with_value = false;
	Variant::Type type = Variant::NIL;

protected:
	static void _bind_methods();

public:
	virtual bool has_input_sequence_port() const override { return true; }
	virtual int get_input_value_port_count() const override { return with_value ? 1 : 0; }
	virtual int get_output_value_port_count() const override { return 0; }
	// The index is ignored because there is at most one input. The description is still built
	// while with_value is false, so callers must go by the port count to know whether the port
	// exists.
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override { return PropertyInfo(type, "result"); }
	// With an output count of 0 no index is valid, so the empty PropertyInfo is just a filler. The
	// other nodes without value outputs do the same.
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return "Return"; }
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_enable_return_value(bool p_enable);
	bool is_return_value_enabled() const { return with_value; }
	// The type goes in and out as an int while the field is a Variant::Type, so the setter has to
	// convert explicitly. The constant, operator and yield mode setters have the same split.
	void set_return_type(int p_type);
	int get_return_type() const { return type; }
};

// Sequence outputs "true", "false" and "done"; input "cond".
class VisualScriptCondition : public VisualScriptNode {
	// The node adds no settings of its own, so its port layout is fixed and there is nothing here
	// to bind or to configure before instance() is called.
	OBJ_TYPE(VisualScriptCondition, VisualScriptNode);

public:
	// Valid ports run from 0 to 2, and get_output_sequence_port_text() needs a text for each of
	// them. A change to this count has to be matched there.
	virtual int get_output_sequence_port_count() const override { return 3; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual String get_output_sequence_port_text(int p_port) const override;
	virtual int get_input_value_port_count() const override { return 1; }
	virtual int get_output_value_port_count() const override { return 0; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override { return PropertyInfo(Variant::BOOL, "cond"); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return "Condition"; }
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;
};

// Sequence outputs "repeat" and "exit"; input "cond".
class VisualScriptWhile : public VisualScriptNode {
	OBJ_TYPE(VisualScriptWhile, VisualScriptNode);

public:
	virtual int get_output_sequence_port_count() const override { return 2; }
	virtual bool has_input_sequence_port() const override { return true; }
	// Port 0 is the loop body, and whatever other number is passed gives "exit". With a count of 2
	// that means port 1, but a third output would need its own case here.
	virtual String get_output_sequence_port_text(int p_port) const override { return p_port == 0 ? "repeat" : "exit"; }
	virtual int get_input_value_port_count() const override { return 1; }
	virtual int get_output_value_port_count() const override { return 0; }
	// The port is declared BOOL, so an output such as "pressed" of VisualScriptInputAction has the
	// matching type to drive the loop.
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override { return PropertyInfo(Variant::BOOL, "cond"); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return "While"; }
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;
};

// Sequence outputs "each" and "exit"; input "input" (anything iterable),
// output "elem".
class VisualScriptIterator : public VisualScriptNode {
	OBJ_TYPE(VisualScriptIterator, VisualScriptNode);

public:
	virtual int get_output_sequence_port_count() const override { return 2; }
	virtual bool has_input_sequence_port() const override { return true; }
	// Uses the same numbering as VisualScriptWhile: port 0 is taken once per element, port 1 when
	// the iteration is over.
	virtual String get_output_sequence_port_text(int p_port) const override { return p_port == 0 ? "each" : "exit"; }
	virtual int get_input_value_port_count() const override { return 1; }
	virtual int get_output_value_port_count() const override { return 1; }
	// Both value ports are typed NIL because the container may be of several Variant types, and
	// the type of "elem" depends on what the container holds.
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, "input"); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, "elem"); }
	virtual String get_caption() const override { return "Iterator"; }
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;
};

// "steps" sequence outputs "1".."n", run in order; output "current".
class VisualScriptSequence : public VisualScriptNode {
	OBJ_TYPE(VisualScriptSequence, VisualScriptNode);

	// Serves directly as the number of sequence outputs, so it must not be negative. The default
	// of 1 gives a new node a single output.
	int steps = 1;

protected:
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return steps; }
	virtual bool has_input_sequence_port() const override { return true; }
	// Ports count from 0 but their labels from 1. With steps at 3, ports 0, 1 and 2 read "1", "2"
	// and "3"; lowering steps to 2 takes away the port labelled "3" and leaves the other labels as
	// they were.
	virtual String get_output_sequence_port_text(int p_port) const override { return itos(p_port + 1); }
	virtual int get_output_value_port_count() const override { return 1; }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(Variant::INT, "current"); }
	virtual String get_caption() const override { return "Sequence"; }
	virtual String get_category() const override { return "flow_control"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_steps(int p_steps);
	int get_steps() const { return steps; }
};

// Output "value": a constant of the chosen type.
class VisualScriptConstant : public VisualScriptNode {
	OBJ_TYPE(VisualScriptConstant, VisualScriptNode);

	// The declared type of the port comes from this field and not from the value, so a change to
	// the value field alone does not alter what the port announces.
	Variant::Type type = Variant::NIL;
	Variant value;

protected:
	static void _bind_methods();

public:
	virtual int get_output_value_port_count() const override { return 1; }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(type, "value"); }
	virtual String get_caption() const override { return "Constant"; }
	virtual String get_category() const override { return "constants"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_constant_type(int p_type);
	int get_constant_type() const { return type; }
	void set_constant_value(const Variant &p_value);
	Variant get_constant_value() const { return value; }
};

// Output "value": a member variable of the script.
class VisualScriptVariableGet : public VisualScriptNode {
	OBJ_TYPE(VisualScriptVariableGet, VisualScriptNode);

	// The variable is held by name, not by reference, so the node can be set up without a running
	// script instance.
	StringName variable;

protected:
	static void _bind_methods();

public:
	virtual int get_output_value_port_count() const override { return 1; }
	// Typed NIL because the node knows just the name of the variable, not its type.
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, "value"); }
	virtual String get_caption() const override { return "Get Variable"; }
	virtual String get_category() const override { return "data"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	// Stores the name without looking it up, so a name that matches no variable is accepted at
	// this point.
	void set_variable(const StringName &p_variable) { variable = p_variable; }
	StringName get_variable() const { return variable; }
};

// Input "set": assigns a member variable of the script.
class VisualScriptVariableSet : public VisualScriptNode {
	OBJ_TYPE(VisualScriptVariableSet, VisualScriptNode);

	StringName variable;

protected:
	static void _bind_methods();

public:
	// An assignment has an effect, so it needs a place in the order of execution. That is why this
	// node has a sequence input and output while VisualScriptVariableGet has none.
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual int get_input_value_port_count() const override { return 1; }
	virtual int get_output_value_port_count() const override { return 0; }
	// As with the getter, the type of the variable is not known here, so the input announces NIL.
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, "set"); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return "Set Variable"; }
	virtual String get_category() const override { return "data"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_variable(const StringName &p_variable) { variable = p_variable; }
	StringName get_variable() const { return variable; }
};

// Any Variant operator: inputs "a" (and "b" for binary operators), output
// "result".
class VisualScriptOperator : public VisualScriptNode {
	OBJ_TYPE(VisualScriptOperator, VisualScriptNode);

	// Equality takes two operands, so a new node starts with both "a" and "b".
	Variant::Operator op = Variant::OP_EQUAL;

protected:
	static void _bind_methods();

public:
	// Static, so an operator can be classified without a node at hand. The input count depends on
	// this answer, and an operator put in the wrong class would gain a needless "b" or lose the
	// one it needs.
	static bool is_unary(Variant::Operator p_op);

	// Worked out from the current operator on each call: going from a binary to a unary operator
	// drops the count from 2 to 1, and "b" disappears.
	virtual int get_input_value_port_count() const override { return is_unary(op) ? 1 : 2; }
	virtual int get_output_value_port_count() const override { return 1; }
	// Index 0 is "a" and any other index is "b". For a unary operator index 1 is still described,
	// although the count excludes it.
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, p_idx == 0 ? "a" : "b"); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, "result"); }
	virtual String get_caption() const override;
	virtual String get_category() const override { return "operators"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_operator(int p_op);
	int get_operator() const { return op; }
};

// The object a call, property or signal node works on: the script's owner,
// a node by path from the owner, or the "instance" input.
enum VisualScriptCallMode {
	// The nodes keep the mode in an int field, so the numbers 0, 1 and 2 carry the meaning. A mode
	// inserted between these would give ints already held another meaning; a new one belongs at
	// the end.
	VISUAL_SCRIPT_CALL_MODE_SELF,
	VISUAL_SCRIPT_CALL_MODE_NODE_PATH,
	VISUAL_SCRIPT_CALL_MODE_INSTANCE,
};

// Calls a method (native or script). Inputs ["instance"], "arg0".."argN-1";
// output "return"; one sequence input and output.
class VisualScriptFunctionCall : public VisualScriptNode {
	OBJ_TYPE(VisualScriptFunctionCall, VisualScriptNode);

	// Besides choosing the target object, the mode changes the ports: INSTANCE adds an input that
	// the other two modes do not have.
	int call_mode = VISUAL_SCRIPT_CALL_MODE_SELF;
	// Has a meaning in NODE_PATH mode. The setter stores it whatever the mode, so the path and the
	// mode can be set in either order.
	NodePath base_path;
	StringName function;
	// Counts the arguments of the method alone. The "instance" input is not part of it and is
	// added by the port count.
	int argument_count = 0;

protected:
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	// With argument_count at 2 the node has 2 inputs in SELF and NODE_PATH mode, and 3 in INSTANCE
	// mode.
	virtual int get_input_value_port_count() const override { return argument_count + (call_mode == VISUAL_SCRIPT_CALL_MODE_INSTANCE ? 1 : 0); }
	virtual int get_output_value_port_count() const override { return 1; }
	// What an index means depends on the mode. In the port order given above, "arg0" is index 0
	// until INSTANCE mode puts "instance" in front and moves it to index 1. Code that maps inputs
	// to arguments has to allow for that shift.
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	// The port is there whichever method is named, and it is typed NIL because the node holds a
	// method name and no return type.
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, "return"); }
	virtual String get_caption() const override { return "Call"; }
	// The caption stays the same for every call, so this text is what tells one call node from
	// another.
	virtual String get_text() const override { return String(function); }
	virtual String get_category() const override { return "functions"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_call_mode(int p_mode);
	int get_call_mode() const { return call_mode; }
	void set_base_path(const NodePath &p_path) { base_path = p_path; }
	NodePath get_base_path() const { return base_path; }
	void set_function(const StringName &p_function) { function = p_function; }
	StringName get_function() const { return function; }
	// The count is added into the number of inputs as it stands, so a negative value must not
	// reach the field.
	void set_argument_count(int p_count);
	int get_argument_count() const { return argument_count; }
};

// Reads a property. Inputs ["instance"]; output "value".
class VisualScriptPropertyGet : public VisualScriptNode {
	OBJ_TYPE(VisualScriptPropertyGet, VisualScriptNode);

	int call_mode = VISUAL_SCRIPT_CALL_MODE_SELF;
	NodePath base_path;
	StringName property;

protected:
	static void _bind_methods();

public:
	// In SELF and NODE_PATH mode the target comes from the settings, so the node has no inputs at
	// all.
	virtual int get_input_value_port_count() const override { return call_mode == VISUAL_SCRIPT_CALL_MODE_INSTANCE ? 1 : 0; }
	virtual int get_output_value_port_count() const override { return 1; }
	// The index can be ignored because "instance" is the sole input this node ever has.
	// VisualScriptPropertySet, with up to two inputs, cannot do this.
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override { return PropertyInfo(Variant::OBJECT, "instance"); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, "value"); }
	virtual String get_caption() const override { return "Get"; }
	virtual String get_text() const override { return String(property); }
	virtual String get_category() const override { return "functions"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_call_mode(int p_mode);
	int get_call_mode() const { return call_mode; }
	void set_base_path(const NodePath &p_path) { base_path = p_path; }
	NodePath get_base_path() const { return base_path; }
	void set_property(const StringName &p_property) { property = p_property; }
	StringName get_property() const { return property; }
};

// Writes a property. Inputs ["instance"], "value"; one sequence input and
// output.
class VisualScriptPropertySet : public VisualScriptNode {
	OBJ_TYPE(VisualScriptPropertySet, VisualScriptNode);

	// Selects the target as in the other call nodes, and also decides whether "value" is the first
	// or the second input.
	int call_mode = VISUAL_SCRIPT_CALL_MODE_SELF;
	NodePath base_path;
	StringName property;

protected:
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	// The "value" input is always present, and INSTANCE mode adds the target object, which makes
	// two.
	virtual int get_input_value_port_count() const override { return call_mode == VISUAL_SCRIPT_CALL_MODE_INSTANCE ? 2 : 1; }
	virtual int get_output_value_port_count() const override { return 0; }
	// Index 0 is "value" in SELF and NODE_PATH mode but "instance" in INSTANCE mode, where "value"
	// moves to index 1. The answer therefore has to take the mode into account.
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return "Set"; }
	virtual String get_text() const override { return String(property); }
	virtual String get_category() const override { return "functions"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_call_mode(int p_mode);
	int get_call_mode() const { return call_mode; }
	void set_base_path(const NodePath &p_path) { base_path = p_path; }
	NodePath get_base_path() const { return base_path; }
	void set_property(const StringName &p_property) { property = p_property; }
	StringName get_property() const { return property; }
};

// Emits a signal of the script's owner. Inputs "arg0".."argN-1"; one
// sequence input and output.
class VisualScriptEmitSignal : public VisualScriptNode {
	OBJ_TYPE(VisualScriptEmitSignal, VisualScriptNode);

	// There is no call mode beside the signal name, because the emitter is the script's owner in
	// every case.
	StringName signal;
	int argument_count = 0;

protected:
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual int get_input_value_port_count() const override { return argument_count; }
	virtual int get_output_value_port_count() const override { return 0; }
	// With no "instance" input in front, port index and argument number are the same: a count of 3
	// gives "arg0", "arg1" and "arg2".
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, "arg" + itos(p_idx)); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return "Emit Signal"; }
	virtual String get_text() const override { return String(signal); }
	virtual String get_category() const override { return "functions"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_signal(const StringName &p_signal) { signal = p_signal; }
	StringName get_signal() const { return signal; }
	// The field is returned directly as the input count, so it has to stay at 0 or above.
	void set_argument_count(int p_count);
	int get_argument_count() const { return argument_count; }
};

// A built-in function of the script language, by name. Inputs
// "arg0".."argN-1", output "result"; "sequenced" gives it a sequence input
// and output (for functions with effects, such as print), otherwise it is a
// data node.
class VisualScriptBuiltinFunc : public VisualScriptNode {
	OBJ_TYPE(VisualScriptBuiltinFunc, VisualScriptNode);

	String function;
	// Because -1 cannot serve as a port count, get_input_value_port_count() has to resolve it,
	// while get_argument_count() returns it raw. For a function that takes at most 2 arguments,
	// the first gives 2 and the second -1.
	int argument_count = -1; // -1: the function's largest count (1 for any)
	// One flag drives both sequence queries, so the sequence input and output appear and vanish
	// together. A new node starts with both.
	bool sequenced = true;

protected:
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return sequenced ? 1 : 0; }
	virtual bool has_input_sequence_port() const override { return sequenced; }
	virtual int get_input_value_port_count() const override;
	virtual int get_output_value_port_count() const override { return 1; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, "arg" + itos(p_idx)); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, "result"); }
	// The function name itself is the caption, unlike the call node, which has a fixed caption and
	// shows the name as its text.
	virtual String get_caption() const override { return function; }
	virtual String get_category() const override { return "functions"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	// While argument_count is -1, a new function name can change the number of inputs as well,
	// since the count is then taken from the function.
	void set_function(const String &p_function);
	String get_function() const { return function; }
	void set_argument_count(int p_count);
	int get_argument_count() const { return argument_count; }
	void set_sequenced(bool p_sequenced);
	bool is_sequenced() const { return sequenced; }
};

// Output "instance": the script's owner.
class VisualScriptSelf : public VisualScriptNode {
	OBJ_TYPE(VisualScriptSelf, VisualScriptNode);

public:
	virtual int get_output_value_port_count() const override { return 1; }
	// Has the same name and type as the "instance" input of the call, property and yield nodes, so
	// it can supply their target in INSTANCE mode.
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(Variant::OBJECT, "instance"); }
	virtual String get_caption() const override { return "Self"; }
	virtual String get_category() const override { return "data"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;
};

// Output "node": the node at "path" from the script's owner.
class VisualScriptSceneNode : public VisualScriptNode {
	OBJ_TYPE(VisualScriptSceneNode, VisualScriptNode);

	// Kept as a path, so the node can be configured when no scene is present. The setter does not
	// check that the path leads anywhere.
	NodePath path;

protected:
	static void _bind_methods();

public:
	virtual int get_output_value_port_count() const override { return 1; }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(Variant::OBJECT, "node"); }
	virtual String get_caption() const override { return "Scene Node"; }
	virtual String get_text() const override { return String(path); }
	virtual String get_category() const override { return "data"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_node_path(const NodePath &p_path) { path = p_path; }
	NodePath get_node_path() const { return path; }
};

// Output "tree": the scene tree.
class VisualScriptSceneTree : public VisualScriptNode {
	OBJ_TYPE(VisualScriptSceneTree, VisualScriptNode);

public:
	virtual int get_output_value_port_count() const override { return 1; }
	// Declared as a plain OBJECT, which fits the "instance" input of a call node, so methods of
	// the tree can be called from a graph.
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(Variant::OBJECT, "tree"); }
	virtual String get_caption() const override { return "Scene Tree"; }
	virtual String get_category() const override { return "data"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;
};

// Output "pressed": whether the input action is held.
class VisualScriptInputAction : public VisualScriptNode {
	OBJ_TYPE(VisualScriptInputAction, VisualScriptNode);

	// Held by name and not checked against the defined actions when it is set.
	StringName action;

protected:
	static void _bind_methods();

public:
	virtual int get_output_value_port_count() const override { return 1; }
	// A BOOL output, so it can feed the "cond" input of a condition or a loop directly.
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(Variant::BOOL, "pressed"); }
	virtual String get_caption() const override { return "Action"; }
	virtual String get_text() const override { return String(action); }
	virtual String get_category() const override { return "data"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_action_name(const StringName &p_action) { action = p_action; }
	StringName get_action_name() const { return action; }
};

// Inputs "base", "index"; output "value" (base[index]).
class VisualScriptIndexGet : public VisualScriptNode {
	OBJ_TYPE(VisualScriptIndexGet, VisualScriptNode);

public:
	virtual int get_input_value_port_count() const override { return 2; }
	virtual int get_output_value_port_count() const override { return 1; }
	// Index 0 is "base" and any other index is "index". Both are typed NIL because the kind of
	// index depends on the base, such as a position in an array or a key in a dictionary.
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, p_idx == 0 ? "base" : "index"); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, "value"); }
	virtual String get_caption() const override { return "Get Index"; }
	virtual String get_category() const override { return "index"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;
};

// Inputs "base", "index", "value"; output "result" (base with base[index]
// set); one sequence input and output.
class VisualScriptIndexSet : public VisualScriptNode {
	OBJ_TYPE(VisualScriptIndexSet, VisualScriptNode);

public:
	// Writing an element is an effect, so this node takes its turn in the sequence, whereas
	// VisualScriptIndexGet is a pure data node.
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual int get_input_value_port_count() const override { return 3; }
	virtual int get_output_value_port_count() const override { return 1; }
	// Three inputs need three names, so the two-way choice used by VisualScriptIndexGet is not
	// enough here.
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	// Hands the changed base on, so that a graph can carry the change further when the base is a
	// plain value and not a shared container.
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, "result"); }
	virtual String get_caption() const override { return "Set Index"; }
	virtual String get_category() const override { return "index"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;
};

// Suspends the function until the next idle frame, the next fixed frame or
// "wait_time" seconds later (a scene-tree timer).
class VisualScriptYield : public VisualScriptNode {
	OBJ_TYPE(VisualScriptYield, VisualScriptNode);

public:
	enum YieldMode {
		// The mode is set and read as an int, so the order of these values gives them their
		// meaning: 0, 1 and 2. Add new modes at the end.
		YIELD_FRAME,
		YIELD_FIXED_FRAME,
		YIELD_WAIT
	};

private:
	YieldMode yield_mode = YIELD_FRAME;
	// Seconds, used by YIELD_WAIT. The setter stores the time whatever the mode and applies no
	// range limit of its own.
	float wait_time = 1;

protected:
	static void _bind_methods();

public:
	// The single output is where the function goes on once the wait is over.
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual int get_output_value_port_count() const override { return 0; }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(); }
	virtual String get_caption() const override { return "Wait"; }
	virtual String get_category() const override { return "functions"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_yield_mode(int p_mode);
	int get_yield_mode() const { return yield_mode; }
	void set_wait_time(float p_time) { wait_time = p_time; }
	float get_wait_time() const { return wait_time; }
};

// Suspends the function until an object emits "signal". Inputs
// ["instance"]; outputs "arg0".."argN-1", the signal's arguments.
class VisualScriptYieldSignal : public VisualScriptNode {
	OBJ_TYPE(VisualScriptYieldSignal, VisualScriptNode);

	int call_mode = VISUAL_SCRIPT_CALL_MODE_SELF;
	NodePath base_path;
	StringName signal;
	// Here the arguments are outputs, the reverse of VisualScriptEmitSignal, because the values
	// arrive with the signal.
	int argument_count = 0;

protected:
	static void _bind_methods();

public:
	virtual int get_output_sequence_port_count() const override { return 1; }
	virtual bool has_input_sequence_port() const override { return true; }
	virtual int get_input_value_port_count() const override { return call_mode == VISUAL_SCRIPT_CALL_MODE_INSTANCE ? 1 : 0; }
	// The mode affects the inputs alone. With two arguments in INSTANCE mode the node has one
	// input, "instance", and two outputs, "arg0" and "arg1".
	virtual int get_output_value_port_count() const override { return argument_count; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override { return PropertyInfo(Variant::OBJECT, "instance"); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override { return PropertyInfo(Variant::NIL, "arg" + itos(p_idx)); }
	virtual String get_caption() const override { return "Yield Signal"; }
	virtual String get_text() const override { return String(signal); }
	virtual String get_category() const override { return "functions"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	void set_call_mode(int p_mode);
	int get_call_mode() const { return call_mode; }
	void set_base_path(const NodePath &p_path) { base_path = p_path; }
	NodePath get_base_path() const { return base_path; }
	void set_signal(const StringName &p_signal) { signal = p_signal; }
	StringName get_signal() const { return signal; }
	// Sets the number of outputs directly, so the count must not be negative.
	void set_argument_count(int p_count);
	int get_argument_count() const { return argument_count; }
};

void register_visual_script_nodes();

#endif
