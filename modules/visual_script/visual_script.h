/*
 * Holds an editable graph and the machine that runs it, in two layers: a shared script resource
 * with nodes and packed connections, and a per-object instance with compiled nodes and variable
 * values. Compiled nodes know their inputs and outputs as slot numbers, so a running call works on
 * one block of memory that the nodes read and write through pointers. Control moves by the value
 * each step() returns, which can follow an output, go back to an earlier node, leave the function
 * or yield. A yield copies the block into a function state, and resuming hands that copy to the
 * same interpreter. An instance has no owner or script until create() has run.
 */
#ifndef VX_VISUAL_SCRIPT_H
#define VX_VISUAL_SCRIPT_H

#include "core/map.h"
#include "core/script_language.h"
#include "core/set.h"

// Visual scripts: graphs of nodes joined by sequence connections (what runs
// next) and data connections (which output feeds which input). A
// VisualScript holds named functions, member variables and custom signals;
// attaching it to an object creates a VisualScriptInstance, which compiles
// every function graph into node instances with preassigned stack slots and
// interprets calls with a small flow-stack machine.

class VisualScriptInstance;
class VisualScriptNodeInstance;
class VisualScript;

// One node of a graph. Subclasses describe their ports and create the
// runtime object that does the work.
class VisualScriptNode : public Resource {
	OBJ_TYPE(VisualScriptNode, Resource);

	// Both friends need the private default input values: the script holds the node and the
	// instance compiles it.
	friend class VisualScript;
	friend class VisualScriptInstance;
	// Indexed by input value port. An entry is the fallback for a port that no data connection
	// feeds.
	Array default_input_values;

	void _set_default_input_values(Array p_values);
	Array _get_default_input_values() const;

protected:
	// Tells the script holding this node that its ports changed, so that
	// connections that no longer fit are removed.
	void ports_changed_notify();
	static void _bind_methods();

public:
	// Sequence ports and input values: none unless a node says otherwise
	// (the data nodes have neither); every node names its outputs.
	virtual int get_output_sequence_port_count() const { return 0; }
	virtual bool has_input_sequence_port() const { return false; }
	virtual String get_output_sequence_port_text(int p_port) const { return String(); }
	virtual bool has_mixed_input_and_sequence_ports() const { return false; }

	// The count and the port info belong together: a node that overrides the count must override
	// get_input_value_port_info() too, or its ports are described by an empty PropertyInfo.
	virtual int get_input_value_port_count() const { return 0; }
	virtual int get_output_value_port_count() const = 0;
	virtual PropertyInfo get_input_value_port_info(int p_idx) const { return PropertyInfo(); }
	virtual PropertyInfo get_output_value_port_info(int p_idx) const = 0;

	virtual String get_caption() const = 0;
	virtual String get_text() const { return String(); }
	virtual String get_category() const = 0;

	// A new runtime object for this node, owned by the caller; null when the
	// node cannot run.
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) = 0;

	void set_default_input_value(int p_port, const Variant &p_value);
	Variant get_default_input_value(int p_port) const;

	VisualScriptNode();
};

// The runtime object of a node, filled by compilation.
class VisualScriptNodeInstance {
	friend class VisualScriptInstance;

	// An input entry is one int that names either a slot of the call block or a default value. For
	// example, 16777219 is INPUT_DEFAULT_VALUE_BIT plus 3, and masking with INPUT_MASK gives index
	// 3 in the instance's default_values, while a plain 3 is slot 3 of the block.
	enum { // input_slots entries with this bit index the default values
		INPUT_SHIFT = 1 << 24,
		INPUT_MASK = INPUT_SHIFT - 1,
		INPUT_DEFAULT_VALUE_BIT = INPUT_SHIFT,
	};

	int id = 0;
	// Node ids may be as large as 16777215, so per-call bits are not indexed by id. With nodes 7
	// and 300, dense indices 0 and 1 need two bits where ids would need 301.
	int sequence_index = 0; // seq_slot: dense index within the function
	// A raw array of raw pointers that carries no length. An index has to be checked against
	// sequence_output_count before it is used.
	VisualScriptNodeInstance **sequence_outputs = nullptr; // next_nodes
	int sequence_output_count = 0;
	// Nodes that must have run before this one's inputs are read, because their outputs fill the
	// slots those inputs point at. _dependency_step() takes care of them.
	Vector<VisualScriptNodeInstance *> dependencies;
	int *input_ports = nullptr; // input_slots
	int input_port_count = 0;
	int *output_ports = nullptr; // output_slots
	int output_port_count = 0;
	// Start of the node's own slots in the call block. It stays -1 for a node that asks for none,
	// which is the default of get_working_memory_size().
	int working_mem_idx = -1; // memory_slot
	// Index into the pass stack of a call. The initial -1 is not a usable index, so test for it
	// first.
	int pass_idx = -1;

	// A plain pointer that does not keep the node alive. The Ref in the script's NodeData does
	// that, and the instance in turn holds a Ref to the script.
	VisualScriptNode *base = nullptr;

public:
	// Tells step() why it is being run: on first arrival, on a return through the flow stack, or
	// after a yield. A loop node, for instance, can push itself and run its body on BEGIN, then
	// decide on CONTINUE whether to go round again.
	enum StartMode {
		START_MODE_BEGIN_SEQUENCE,
		START_MODE_CONTINUE_SEQUENCE,
		START_MODE_RESUME_YIELD
	};

	// Flags start at bit 24, which leaves the low 24 bits, read with STEP_MASK, for an output
	// number. They are separate bits, so one result can carry both: STEP_PUSH_STACK_BIT | 1 is
	// 16777217, meaning push this node and take output 1.
	enum {
		STEP_SHIFT = 1 << 24,
		STEP_MASK = STEP_SHIFT - 1,
		STEP_PUSH_STACK_BIT = STEP_SHIFT, // push the node on the flow stack
		STEP_GO_BACK_BIT = STEP_SHIFT << 1, // go back to the previous flow-stack entry
		STEP_NO_ADVANCE_BIT = STEP_SHIFT << 2, // do not follow any output
		STEP_EXIT_FUNCTION_BIT = STEP_SHIFT << 3, // return the first working-memory value
		STEP_YIELD_BIT = STEP_SHIFT << 4, // a function state is in the first working-memory slot
	};

	int get_id() const { return id; }
	VisualScriptNode *get_base_node() { return base; }

	virtual int get_working_memory_size() const { return 0; }
	// Inputs are pointers to values the node must not change; outputs are pointers it writes
	// through. Anything that must last from one step to the next belongs in p_working_mem and not
	// in a member, because one node object serves all calls of its function, including recursive
	// and suspended ones.
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) = 0;

	VisualScriptNodeInstance() {}
	// Virtual because subclass objects are held and deleted through pointers to this base.
	virtual ~VisualScriptNodeInstance();
};

class VisualScript : public Script {
	OBJ_TYPE(VisualScript, Script);
	// The extension "vs" is repeated in the language's get_extension() and
	// get_recognized_extensions(); change all three together.
	RES_BASE_EXTENSION("vs");

	friend class VisualScriptInstance;

	StringName base_type;

public:
	// A sequence connection: from_node (24 bits), from_output (16 bits),
	// to_node (24 bits), packed from the most significant end into the
	// 64-bit key that orders the set.
	struct SequenceConnection {
		uint64_t id = 0;

		int from_node() const { return int((id >> 40) & 0xFFFFFF); }
		int from_output() const { return int((id >> 24) & 0xFFFF); }
		int to_node() const { return int(id & 0xFFFFFF); }
		// Packs the three numbers so that one integer comparison orders connections. From node 2,
		// output 1, to node 5 gives 0x0000020001000005. The masks keep an oversized number from
		// spilling into its neighbour but also cut it down silently, so range checks must come
		// before this call.
		static SequenceConnection make(int p_from_node, int p_from_output, int p_to_node) {
			SequenceConnection sc;
			sc.id = (uint64_t(p_from_node & 0xFFFFFF) << 40) | (uint64_t(p_from_output & 0xFFFF) << 24) | uint64_t(p_to_node & 0xFFFFFF);
			return sc;
		}
		// Orders by source node, then output, then target, so the connections leaving one node lie
		// next to each other in the set.
		bool operator<(const SequenceConnection &p_connection) const { return id < p_connection.id; }
	};

	// A data connection: from_node (24 bits), from_port (8 bits), to_node (24
	// bits), to_port (8 bits).
	struct DataConnection {
		uint64_t id = 0;

		int from_node() const { return int((id >> 40) & 0xFFFFFF); }
		int from_port() const { return int((id >> 32) & 0xFF); }
		int to_node() const { return int((id >> 8) & 0xFFFFFF); }
		int to_port() const { return int(id & 0xFF); }
		// Same idea with four parts: node 2, port 1 to node 5, port 3 gives 0x0000020100000503.
		// The casts to 64 bits come before the shifts, since shifting an int by 32 or more is
		// undefined.
		static DataConnection make(int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
			DataConnection dc;
			dc.id = (uint64_t(p_from_node & 0xFFFFFF) << 40) | (uint64_t(p_from_port & 0xFF) << 32) | (uint64_t(p_to_node & 0xFFFFFF) << 8) | uint64_t(p_to_port & 0xFF);
			return dc;
		}
		// The source is in the high bits, so finding what feeds a given input means looking
		// through the set, not seeking by key.
		bool operator<(const DataConnection &p_connection) const { return id < p_connection.id; }
	};

	// The largest numbers the packed keys can hold. One more would wrap in make(): node 16777216
	// and port 256 would both turn into 0 and name a different connection.
	enum {
		MAX_NODE_ID = (1 << 24) - 1,
		MAX_SEQUENCE_OUTPUT = (1 << 16) - 1,
		MAX_DATA_PORT = (1 << 8) - 1,
	};

private:
	struct Function {
		struct NodeData {
			Vector2 pos;
			Ref<VisualScriptNode> node;
		};

		// Keyed by node id, the same number that the packed connections store. A node and the
		// connections that mention its id must therefore be changed together.
		Map<int, NodeData> nodes;
		Set<SequenceConnection> sequence_connections;
		Set<DataConnection> data_connections;
		// Id of the function's own node. Packed ids are never negative, so -1 can stand for none.
		int function_id = -1;
		Vector2 scroll;
	};

	struct Variable {
		PropertyInfo info;
		Variant default_value;
		bool _export = false;
	};

	Map<StringName, Function> functions;
	Map<StringName, Variable> variables;
	// The position in the vector is the argument's position in the signal, so swapping or removing
	// entries changes the signature that receivers see.
	Map<StringName, Vector<Pair<String, Variant::Type>>> custom_signals;

	// One entry per object, so an object has at most one instance of this script. Neither pointer
	// is owned through the map, so an entry must not outlive its object or its instance.
	Map<Object *, VisualScriptInstance *> instances;

	// The script as a Dictionary. The two methods must agree on its keys and layout, so change
	// them together.
	void _set_data(const Dictionary &p_data);
	Dictionary _get_data() const;
	void _node_ports_changed(int p_id);
	// A node stores neither its id nor its function, so both have to be searched for from the
	// reference. Use r_func and r_id only when the result is true.
	bool _find_node(const Ref<VisualScriptNode> &p_node, StringName *r_func, int *r_id) const;

protected:
	static void _bind_methods();

public:
	void add_function(const StringName &p_name);
	bool has_function(const StringName &p_name) const;
	void remove_function(const StringName &p_name);
	void rename_function(const StringName &p_name, const StringName &p_new_name);
	void set_function_scroll(const StringName &p_name, const Vector2 &p_scroll);
	Vector2 get_function_scroll(const StringName &p_name) const;
	void get_function_list(List<StringName> *r_functions) const;
	int get_function_node_id(const StringName &p_name) const;

	void add_node(const StringName &p_func, int p_id, const Ref<VisualScriptNode> &p_node, const Vector2 &p_pos = Vector2());
	void remove_node(const StringName &p_func, int p_id);
	bool has_node(const StringName &p_func, int p_id) const;
	Ref<VisualScriptNode> get_node(const StringName &p_func, int p_id) const;
	void set_node_pos(const StringName &p_func, int p_id, const Vector2 &p_pos);
	Vector2 get_node_pos(const StringName &p_func, int p_id) const;
	void get_node_list(const StringName &p_func, List<int> *r_nodes) const;

	// Refuse (with an error, returning ERR_INVALID_PARAMETER) ids, outputs
	// and ports that do not fit their packed keys or the nodes' ports.
	Error sequence_connect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node);
	void sequence_disconnect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node);
	bool has_sequence_connection(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) const;
	Error data_connect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
	void data_disconnect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
	bool has_data_connection(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port) const;
	int get_sequence_connection_count(const StringName &p_func) const;
	int get_data_connection_count(const StringName &p_func) const;

	void add_variable(const StringName &p_name, const Variant &p_default_value = Variant(), bool p_export = false);
	bool has_variable(const StringName &p_name) const;
	void remove_variable(const StringName &p_name);
	void set_variable_default_value(const StringName &p_name, const Variant &p_value);
	Variant get_variable_default_value(const StringName &p_name) const;
	void set_variable_info(const StringName &p_name, const PropertyInfo &p_info);
	PropertyInfo get_variable_info(const StringName &p_name) const;
	void set_variable_export(const StringName &p_name, bool p_export);
	bool get_variable_export(const StringName &p_name) const;
	void rename_variable(const StringName &p_name, const StringName &p_new_name);
	// Dictionary forms of the variable info, for callers that go through Variant, which cannot
	// hold a PropertyInfo.
	void _set_variable_info(const StringName &p_name, const Dictionary &p_info);
	Dictionary _get_variable_info(const StringName &p_name) const;

	void add_custom_signal(const StringName &p_name);
	bool has_custom_signal(const StringName &p_name) const;
	void custom_signal_add_argument(const StringName &p_func, Variant::Type p_type, const String &p_name, int p_index = -1);
	void custom_signal_set_argument_type(const StringName &p_func, int p_argidx, Variant::Type p_type);
	Variant::Type custom_signal_get_argument_type(const StringName &p_func, int p_argidx) const;
	void custom_signal_set_argument_name(const StringName &p_func, int p_argidx, const String &p_name);
	String custom_signal_get_argument_name(const StringName &p_func, int p_argidx) const;
	void custom_signal_remove_argument(const StringName &p_func, int p_argidx);
	int custom_signal_get_argument_count(const StringName &p_func) const;
	void custom_signal_swap_argument(const StringName &p_func, int p_argidx, int p_with_argidx);
	void remove_custom_signal(const StringName &p_name);
	void rename_custom_signal(const StringName &p_name, const StringName &p_new_name);

	void set_instance_base_type(const StringName &p_type);

	// Script
	virtual bool can_instance() const override;
	// A null Ref: visual scripts do not inherit from other scripts, so lookups end at this one.
	virtual Ref<Script> get_base_script() const override { return Ref<Script>(); }
	virtual StringName get_instance_base_type() const override { return base_type; }
	virtual ScriptInstance *instance_create(Object *p_this) override;
	virtual bool instance_has(const Object *p_this) const override;
	// The graph is the script and there is no text behind it. Text passed to set_source_code() is
	// dropped, and reload() reports success without doing anything.
	virtual bool has_source_code() const override { return false; }
	virtual String get_source_code() const override { return String(); }
	virtual void set_source_code(const String &p_code) override {}
	virtual Error reload(bool p_keep_state = false) override { return OK; }
	// Answers for graph functions only; methods of the base type are not included.
	virtual bool has_method(const StringName &p_method) const override { return functions.has(p_method); }
	virtual MethodInfo get_method_info(const StringName &p_method) const override;
	virtual bool is_tool() const override { return false; }
	virtual String get_node_type() const override { return String(); }
	virtual ScriptLanguage *get_language() const override;
	virtual bool has_script_signal(const StringName &p_signal) const override { return custom_signals.has(p_signal); }
	virtual void get_script_signal_list(List<MethodInfo> *r_signals) const override;
	virtual bool get_property_default_value(const StringName &p_property, Variant &r_value) const override;
	virtual void get_script_method_list(List<MethodInfo> *p_list) const override;
	virtual void get_script_property_list(List<PropertyInfo> *p_list) const override;

	VisualScript();
	~VisualScript();
};

class VisualScriptFunctionState;

class VisualScriptInstance : public ScriptInstance {
	Object *owner = nullptr;
	Ref<VisualScript> script;

	// Current values for this object. The script's own map holds only the defaults, so writing
	// here does not affect other objects.
	Map<StringName, Variant> variables;
	// The key is an int without a function name, so a node id must be unique in the whole script,
	// not just within its function.
	Map<int, VisualScriptNodeInstance *> instances;

	// The compiled counterpart of VisualScript::Function: the sizes a call needs to lay out its
	// block. They describe the graph as it was when compiled, not as edited later.
	struct Function {
		int node = -1;
		int max_stack = 0;
		// Nodes write outputs through pointers, so an output nobody reads still needs a place to
		// go. Such outputs can share this one slot because its value is never used.
		int trash_pos = 0; // discard_slot
		int flow_stack_size = 0; // flow_depth
		int pass_stack_size = 0; // pass_count
		int node_count = 0;
		int argument_count = 0;
		bool valid = false; // false when some node could not be instanced
	};

	Map<StringName, Function> functions;
	// Default input values gathered for the whole instance. They lie outside the call block, so
	// calls read them in place and need no slots for them.
	Vector<Variant> default_values;
	// Taken over the nodes of all functions, not one. The pointer arrays in a block are therefore
	// wide enough for whichever node is stepped.
	int max_input_args = 0; // widest_input
	int max_output_args = 0; // widest_output

	StringName source;

	// Resuming re-enters the private _call_internal(), so the function state needs access.
	friend class VisualScriptFunctionState;
	friend class VisualScript;

	// The layout of one call block: the Variant slots first, then the input
	// and output pointer arrays, the flow and pass stacks and the sequence
	// bits, each aligned for its type.
	struct Layout {
		int variants = 0;
		int inputs = 0;
		int outputs = 0;
		int flow = 0;
		int pass = 0;
		int bits = 0;
		int size = 0;
	};
	// The call that fills a block and the resume that restores it must get the same offsets, so
	// all users should take them from here and not work them out again.
	Layout _layout(const Function &p_func) const;
	// The plain (non-Variant) part of a block.
	int _plain_offset(const Function &p_func) const { return _layout(p_func).flow; }

	// Runs what p_node depends on before the node itself. The pass number, compared with the
	// node's entry in pass_stack, shows whether it has already run in this pass. On failure
	// r_error_node names the node at fault, which may lie deeper than p_node.
	bool _dependency_step(VisualScriptNodeInstance *p_node, int p_pass, int *pass_stack, const Variant **input_args, Variant **output_args, Variant *variant_stack, Variant::CallError &r_error, String &error_str, VisualScriptNodeInstance **r_error_node);
	// Serves both new and resumed calls: node, flow-stack position and pass say where to start,
	// and a function state keeps these same values. p_stack is raw memory, so its Variant slots
	// must be constructed before use and destroyed afterwards.
	Variant _call_internal(const StringName &p_method, void *p_stack, int p_stack_size, VisualScriptNodeInstance *p_node, int p_flow_stack_pos, int p_pass, bool p_resuming_yield, Variant::CallError &r_error);
	void _report_error(const StringName &p_method, int p_node_id, String p_error_str, const Variant::CallError &p_error);
	void _clear();

public:
	virtual bool set(const StringName &p_name, const Variant &p_value) override;
	virtual bool get(const StringName &p_name, Variant &r_ret) const override;
	virtual void get_property_list(List<PropertyInfo> *p_properties) const override;
	virtual Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const override;

	virtual void get_method_list(List<MethodInfo> *p_list) const override;
	virtual bool has_method(const StringName &p_method) const override;
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	virtual void notification(int p_notification) override;

	virtual Ref<Script> get_script() const override;
	virtual ScriptLanguage *get_language() override;

	// Only assigns variables that already exist. It uses find() because operator[] would add an
	// unknown name; such a name gives false and changes nothing.
	bool set_variable(const StringName &p_variable, const Variant &p_value) {
		Map<StringName, Variant>::Element *E = variables.find(p_variable);
		if (!E)
			return false;
		E->get() = p_value;
		return true;
	}
	// When the name is unknown, the result is false and r_variable is left as it was. Otherwise
	// the value is written through the pointer, which must not be null.
	bool get_variable(const StringName &p_variable, Variant *r_variable) const {
		const Map<StringName, Variant>::Element *E = variables.find(p_variable);
		if (!E)
			return false;
		*r_variable = E->get();
		return true;
	}

	Object *get_owner_ptr() { return owner; }
	void create(const Ref<VisualScript> &p_script, Object *p_owner);

	VisualScriptInstance();
	~VisualScriptInstance();
};

// The suspended state of a yielded call: a private copy of its call block,
// resumed once.
class VisualScriptFunctionState : public Reference {
	OBJ_TYPE(VisualScriptFunctionState, Reference);

	friend class VisualScriptInstance;

	// The object or script may be freed while the call is suspended, and the raw instance pointer
	// cannot show that. Ids can be looked up first, so check them before touching instance.
	ObjectID instance_id = 0;
	ObjectID script_id = 0;
	VisualScriptInstance *instance = nullptr;
	StringName function;
	int node = -1;
	int working_mem_index = -1;
	int flow_stack_pos = 0;
	int pass = 0;
	// Real Variant copies, so that strings, arrays and references keep their counts right; copying
	// the bytes of the slots would not do that.
	Vector<Variant> stack_values; // copies of the call block's Variant slots
	// Numbers only, so a byte copy is enough. The input and output pointer arrays are left out
	// because they point into the block of the call that yielded and have to be set up again.
	Vector<uint8_t> plain_data; // the flow stack, pass stack and sequence bits

	Variant _signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

protected:
	static void _bind_methods();

public:
	// The state is reference-counted, so something has to hold a reference until the signal
	// arrives, or the suspended call is lost with it.
	void connect_to_signal(Object *p_obj, const String &p_signal, Array p_binds);
	bool is_valid() const;
	Variant resume(Array p_args);

	VisualScriptFunctionState() {}
	~VisualScriptFunctionState();
};

// Receives the type name, so one function can create nodes for several registered names.
typedef Ref<VisualScriptNode> (*VisualScriptNodeRegisterFunc)(const String &p_type);

class VisualScriptLanguage : public ScriptLanguage {
	Map<String, VisualScriptNodeRegisterFunc> register_funcs;

public:
	static VisualScriptLanguage *singleton;

	// Built once with the language. Making a StringName from text means a lookup in a global
	// table, which is worth avoiding for something as frequent as notifications.
	StringName notification = "_notification";

	void add_register_func(const String &p_name, VisualScriptNodeRegisterFunc p_func);
	Ref<VisualScriptNode> create_node_from_name(const String &p_name);
	void get_registered_node_names(List<String> *r_names);

	// Reports a run-time error; true when a debugger took it.
	bool debug_break(const String &p_error, bool p_allow_continue = true);
	// The place of an error is given as a node id, since a graph has no line numbers.
	bool debug_break_parse(const String &p_file, int p_node, const String &p_error);

	virtual String get_name() const override { return "VisualScript"; }
	virtual void init() override {}
	virtual String get_type() const override { return "VisualScript"; }
	virtual String get_extension() const override { return "vs"; }
	// Scripts run only through instances, so running a file directly is refused with an error.
	virtual Error execute_file(const String &p_path) override { return ERR_UNAVAILABLE; }
	virtual void finish() override {}

	virtual void get_reserved_words(List<String> *p_words) const override {}
	virtual void get_comment_delimiters(List<String> *p_delimiters) const override {}
	virtual void get_string_delimiters(List<String> *p_delimiters) const override {}
	virtual String get_template(const String &p_class_name, const String &p_base_class_name) const override { return String(); }
	// There is no source text to check, so the answer is false and the line, column and error
	// outputs are left untouched.
	virtual bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error, const String &p_path = "", List<String> *r_functions = nullptr) const override { return false; }
	virtual Script *create_script() const override;
	virtual bool has_named_classes() const override { return false; }
	virtual int find_function(const String &p_function, const String &p_code) const override { return -1; }
	virtual String make_function(const String &p_class, const String &p_name, const DVector<String> &p_args) const override { return String(); }
	virtual void auto_indent_code(String &p_code, int p_from_line, int p_to_line) const override {}
	virtual void add_global_constant(const StringName &p_variable, const Variant &p_value) override {}

	virtual String debug_get_error() const override { return _debug_error; }
	// With no levels reported, a debugger has none to ask about; the per-level methods below give
	// empty results and leave their lists unchanged.
	virtual int debug_get_stack_level_count() const override { return 0; }
	virtual int debug_get_stack_level_line(int p_level) const override { return 0; }
	virtual String debug_get_stack_level_function(int p_level) const override { return String(); }
	virtual String debug_get_stack_level_source(int p_level) const override { return String(); }
	virtual void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) override {}
	virtual void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) override {}
	virtual void debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) override {}
	virtual String debug_parse_stack_level_expression(int p_level, const String &p_expression, int p_max_subitems = -1, int p_max_depth = -1) override { return String(); }

	virtual void reload_all_scripts() override {}
	virtual void reload_tool_script(const Ref<Script> &p_script, bool p_soft_reload) override {}
	virtual void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("vs"); }
	virtual void get_public_functions(List<MethodInfo> *p_functions) const override {}
	virtual void get_public_constants(List<Pair<String, Variant>> *p_constants) const override {}

	virtual void profiling_start() override {}
	virtual void profiling_stop() override {}
	// Zero entries are reported and p_info_arr is not written, so callers must go by the returned
	// count.
	virtual int profiling_get_total_data(ProfilingInfo *p_info_arr, int p_info_max) override { return 0; }
	virtual int profiling_get_frame_data(ProfilingInfo *p_info_arr, int p_info_max) override { return 0; }

	// The text that debug_get_error() hands to the debugger.
	String _debug_error;

	VisualScriptLanguage();
	~VisualScriptLanguage();
};

#endif
