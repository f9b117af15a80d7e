/*
 * Stores visual scripts as functions made of nodes and connections, and runs them for the objects
 * they are attached to. VisualScript holds the editable graph; VisualScriptInstance::create turns
 * it into node instances joined by slot numbers, and call() sets up one block on the native stack
 * that _call_internal works through node by node. When a node yields, the block's contents are
 * copied into a VisualScriptFunctionState, whose resume() rebuilds the block and goes on. Adding,
 * removing and connecting nodes is refused while the script has instances, because their tables
 * are built once and not updated.
 */
#include "modules/visual_script/visual_script.h"

#include "core/object_type_db.h"
#include "core/os/os.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/main/node.h"

#include <new>
#ifdef _WIN32
#include <malloc.h>
#else
#include <alloca.h>
#endif

// The flow-stack entries: the node id in the low 30 bits, the continue bit
// on an entry whose node was pushed and continues when its branch ends.
enum {
	// For node 5 a pushed entry is 1073741824 + 5 = 1073741829, and masking it with 1073741823
	// gives 5 back. An id that used this bit itself would read as pushed.
	FLOW_STACK_PUSHED_BIT = 1 << 30,
	FLOW_STACK_MASK = FLOW_STACK_PUSHED_BIT - 1
};

// A call block larger than this is refused rather than placed on the
// native stack.
static const int MAX_CALL_BLOCK_SIZE = 1 << 20;

// ---------------------------------------------------------------------------
// VisualScriptNode

void VisualScriptNode::ports_changed_notify() {
	// Keep one default value per input port.
	int count = get_input_value_port_count();
	// A negative count leaves the values alone. Shrinking drops values from the end, growing keeps
	// the old ones: going from 1 port to 3 keeps index 0 and fills indices 1 and 2.
	if (count >= 0 && default_input_values.size() != count) {
		int old = default_input_values.size();
		default_input_values.resize(count);
		for (int i = old; i < count; i++) {
			PropertyInfo pi = get_input_value_port_info(i);
			Variant::CallError ce;
			// Built from the port's type without arguments, so an input that is never connected
			// has something to read before a value is set.
			default_input_values[i] = Variant::construct(pi.type, nullptr, 0, ce);
		}
	}
	// Sent whether or not the count changed, and after the resize, so that listeners find the
	// values already fitted. VisualScript::_node_ports_changed is one of them and prunes
	// connections.
	emit_signal("ports_changed");
}

void VisualScriptNode::set_default_input_value(int p_port, const Variant &p_value) {
	// The array is sized by ports_changed_notify, not here, so a value for a port the node does
	// not have is refused instead of growing it.
	ERR_FAIL_INDEX(p_port, default_input_values.size());
	default_input_values[p_port] = p_value;
}

Variant VisualScriptNode::get_default_input_value(int p_port) const {
	ERR_FAIL_INDEX_V(p_port, default_input_values.size(), Variant());
	return default_input_values[p_port];
}

// Takes the whole array without matching it to the ports; add_node fits the size later through
// ports_changed_notify.
void VisualScriptNode::_set_default_input_values(Array p_values) {
	default_input_values = p_values;
}

Array VisualScriptNode::_get_default_input_values() const {
	return default_input_values;
}

void VisualScriptNode::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_default_input_value", "port_idx", "value"), &VisualScriptNode::set_default_input_value);
	ObjectTypeDB::bind_method(_MD("get_default_input_value", "port_idx"), &VisualScriptNode::get_default_input_value);
	ObjectTypeDB::bind_method(_MD("_set_default_input_values", "values"), &VisualScriptNode::_set_default_input_values);
	ObjectTypeDB::bind_method(_MD("_get_default_input_values"), &VisualScriptNode::_get_default_input_values);
	// Stored along with the node, but hidden from the editor.
	ADD_PROPERTY(PropertyInfo(Variant::ARRAY, "_default_input_values", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_default_input_values", "_get_default_input_values");
	ADD_SIGNAL(MethodInfo("ports_changed"));
}

VisualScriptNode::VisualScriptNode() {
}

// Frees the tables that VisualScriptInstance::create allocates when a count is not zero. The node
// instances that sequence_outputs points to are not deleted here: they belong to the instances map
// of the VisualScriptInstance.
VisualScriptNodeInstance::~VisualScriptNodeInstance() {
	if (sequence_outputs)
		memdelete_arr(sequence_outputs);
	if (input_ports)
		memdelete_arr(input_ports);
	if (output_ports)
		memdelete_arr(output_ports);
}

// ---------------------------------------------------------------------------
// VisualScript: functions

void VisualScript::add_function(const StringName &p_name) {
	// The same check guards the other structural edits. An instance works on tables built from the
	// graph, and nothing rebuilds them, so such edits have to wait until the last instance is
	// gone.
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!String(p_name).is_valid_identifier());
	ERR_FAIL_COND(functions.has(p_name));
	functions[p_name] = Function();
	functions[p_name].scroll = Vector2(-50, -100);
}

bool VisualScript::has_function(const StringName &p_name) const {
	return functions.has(p_name);
}

void VisualScript::remove_function(const StringName &p_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!functions.has(p_name));
	// A node may be referenced elsewhere and outlive the function. If it stayed connected, a later
	// ports_changed would call the handler with an id that no function holds.
	for (Map<int, Function::NodeData>::Element *E = functions[p_name].nodes.front(); E; E = E->next())
		E->get().node->disconnect("ports_changed", this, "_node_ports_changed");
	functions.erase(p_name);
}

void VisualScript::rename_function(const StringName &p_name, const StringName &p_new_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!functions.has(p_name));
	// Tested before the uniqueness checks, which would otherwise refuse the unchanged name as
	// already taken.
	if (p_new_name == p_name)
		return;
	ERR_FAIL_COND(!String(p_new_name).is_valid_identifier());
	ERR_FAIL_COND(functions.has(p_new_name));
	ERR_FAIL_COND(variables.has(p_new_name));
	ERR_FAIL_COND(custom_signals.has(p_new_name));
	// The copy refers to the same nodes, and their signal is bound to the node id alone, not to
	// the function name, so nothing has to be reconnected.
	functions[p_new_name] = functions[p_name];
	functions.erase(p_name);
}

void VisualScript::set_function_scroll(const StringName &p_name, const Vector2 &p_scroll) {
	ERR_FAIL_COND(!functions.has(p_name));
	functions[p_name].scroll = p_scroll;
}

Vector2 VisualScript::get_function_scroll(const StringName &p_name) const {
	ERR_FAIL_COND_V(!functions.has(p_name), Vector2());
	return functions[p_name].scroll;
}

void VisualScript::get_function_list(List<StringName> *r_functions) const {
	for (const Map<StringName, Function>::Element *E = functions.front(); E; E = E->next())
		r_functions->push_back(E->key());
}

// An unknown function gives -1, which is also what remove_node stores when the start node is
// deleted, so callers test for a negative result.
int VisualScript::get_function_node_id(const StringName &p_name) const {
	ERR_FAIL_COND_V(!functions.has(p_name), -1);
	return functions[p_name].function_id;
}

// ---------------------------------------------------------------------------
// VisualScript: nodes

void VisualScript::_node_ports_changed(int p_id) {
	StringName function;
	for (Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		if (E->get().nodes.has(p_id)) {
			function = E->key();
			break;
		}
	}
	ERR_FAIL_COND(function == StringName());

	Function &func = functions[function];
	Ref<VisualScriptNode> vsn = func.nodes[p_id].node;

	// Drop the connections that no longer fit the node's ports.
	for (Set<SequenceConnection>::Element *E = func.sequence_connections.front(); E;) {
		// Taken before a possible erase, which frees the current element; asking it for its
		// successor afterwards would read freed memory.
		Set<SequenceConnection>::Element *N = E->next();
		// Outputs count from 0: with 2 outputs left, a connection from output 2 is dropped and one
		// from output 1 stays.
		if (E->get().from_node() == p_id && E->get().from_output() >= vsn->get_output_sequence_port_count())
			func.sequence_connections.erase(E);
		else if (E->get().to_node() == p_id && !vsn->has_input_sequence_port())
			func.sequence_connections.erase(E);
		E = N;
	}
	// Data connections carry a port number at both ends, so both are compared with a count,
	// whereas a sequence input is merely present or absent.
	for (Set<DataConnection>::Element *E = func.data_connections.front(); E;) {
		Set<DataConnection>::Element *N = E->next();
		if (E->get().from_node() == p_id && E->get().from_port() >= vsn->get_output_value_port_count())
			func.data_connections.erase(E);
		else if (E->get().to_node() == p_id && E->get().to_port() >= vsn->get_input_value_port_count())
			func.data_connections.erase(E);
		E = N;
	}
	// Sent after the pruning, so listeners see the connections that are left.
	emit_signal("node_ports_changed", function, p_id);
}

// The checks all come before the first change, so a refused call leaves the function and the node
// as they were.
void VisualScript::add_node(const StringName &p_func, int p_id, const Ref<VisualScriptNode> &p_node, const Vector2 &p_pos) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!functions.has(p_func));
	ERR_FAIL_COND(p_node.is_null());
	ERR_FAIL_COND(p_id < 0 || p_id > MAX_NODE_ID);
	// VisualScriptInstance keeps the node instances of all functions in one map keyed by id, where
	// a repeated id would let one function's node replace another's.
	for (Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		ERR_FAIL_COND(E->get().nodes.has(p_id)); // ids are unique across functions
	}

	Function &func = functions[p_func];
	if (Object::cast_to<VisualScriptFunction>(p_node.ptr())) {
		// The start node of the function.
		ERR_FAIL_COND(func.function_id >= 0);
		// VisualScriptInstance::create begins the function at this id, and get_method_info reads
		// the arguments from this node.
		func.function_id = p_id;
	}

	Function::NodeData nd;
	nd.node = p_node;
	nd.pos = p_pos;

	Ref<VisualScriptNode> vsn = p_node;
	// Has to run before the connect below: the node is not in func.nodes yet, so
	// _node_ports_changed would find no function for the id and report an error.
	vsn->ports_changed_notify(); // fits the default values to the ports
	Vector<Variant> binds;
	// The signal has no arguments of its own; the bound id is how the handler knows which node
	// sent it.
	binds.push_back(p_id);
	vsn->connect("ports_changed", this, "_node_ports_changed", binds);

	func.nodes[p_id] = nd;
}

void VisualScript::remove_node(const StringName &p_func, int p_id) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!functions.has(p_func));
	Function &func = functions[p_func];
	ERR_FAIL_COND(!func.nodes.has(p_id));

	// Both ends are tested. A connection left behind would name a missing node and be skipped with
	// an error when an instance is created.
	for (Set<SequenceConnection>::Element *E = func.sequence_connections.front(); E;) {
		Set<SequenceConnection>::Element *N = E->next();
		if (E->get().from_node() == p_id || E->get().to_node() == p_id)
			func.sequence_connections.erase(E);
		E = N;
	}
	for (Set<DataConnection>::Element *E = func.data_connections.front(); E;) {
		Set<DataConnection>::Element *N = E->next();
		if (E->get().from_node() == p_id || E->get().to_node() == p_id)
			func.data_connections.erase(E);
		E = N;
	}

	// Lets add_node accept a new start node. It has to come before the erase, since it looks at
	// the type of the node.
	if (Object::cast_to<VisualScriptFunction>(func.nodes[p_id].node.ptr()))
		func.function_id = -1;

	func.nodes[p_id].node->disconnect("ports_changed", this, "_node_ports_changed");
	func.nodes.erase(p_id);
}

bool VisualScript::has_node(const StringName &p_func, int p_id) const {
	ERR_FAIL_COND_V(!functions.has(p_func), false);
	return functions[p_func].nodes.has(p_id);
}

Ref<VisualScriptNode> VisualScript::get_node(const StringName &p_func, int p_id) const {
	ERR_FAIL_COND_V(!functions.has(p_func), Ref<VisualScriptNode>());
	const Function &func = functions[p_func];
	ERR_FAIL_COND_V(!func.nodes.has(p_id), Ref<VisualScriptNode>());
	return func.nodes[p_id].node;
}

// Allowed while instances exist, as they never read the position.
void VisualScript::set_node_pos(const StringName &p_func, int p_id, const Vector2 &p_pos) {
	ERR_FAIL_COND(!functions.has(p_func));
	Function &func = functions[p_func];
	ERR_FAIL_COND(!func.nodes.has(p_id));
	func.nodes[p_id].pos = p_pos;
}

Vector2 VisualScript::get_node_pos(const StringName &p_func, int p_id) const {
	ERR_FAIL_COND_V(!functions.has(p_func), Vector2());
	const Function &func = functions[p_func];
	ERR_FAIL_COND_V(!func.nodes.has(p_id), Vector2());
	return func.nodes[p_id].pos;
}

// Ids are appended to whatever the list holds already, in ascending order, because Map keeps its
// keys sorted.
void VisualScript::get_node_list(const StringName &p_func, List<int> *r_nodes) const {
	ERR_FAIL_COND(!functions.has(p_func));
	const Function &func = functions[p_func];
	for (const Map<int, Function::NodeData>::Element *E = func.nodes.front(); E; E = E->next())
		r_nodes->push_back(E->key());
}

// ---------------------------------------------------------------------------
// VisualScript: connections

Error VisualScript::sequence_connect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) {
	ERR_FAIL_COND_V(instances.size(), ERR_LOCKED);
	ERR_FAIL_COND_V(!functions.has(p_func), ERR_INVALID_PARAMETER);
	// Refused before packing: what does not fit the key would alias another
	// connection.
	ERR_FAIL_COND_V(p_from_node < 0 || p_from_node > MAX_NODE_ID, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_to_node < 0 || p_to_node > MAX_NODE_ID, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_from_output < 0 || p_from_output > MAX_SEQUENCE_OUTPUT, ERR_INVALID_PARAMETER);
	Function &func = functions[p_func];
	ERR_FAIL_COND_V(!func.nodes.has(p_from_node), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!func.nodes.has(p_to_node), ERR_INVALID_PARAMETER);
	// The output must exist on the node now. If the ports shrink later, _node_ports_changed
	// removes the connection.
	ERR_FAIL_COND_V(p_from_output >= func.nodes[p_from_node].node->get_output_sequence_port_count(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!func.nodes[p_to_node].node->has_input_sequence_port(), ERR_INVALID_PARAMETER);

	SequenceConnection sc = SequenceConnection::make(p_from_node, p_from_output, p_to_node);
	ERR_FAIL_COND_V(func.sequence_connections.has(sc), ERR_ALREADY_EXISTS);
	func.sequence_connections.insert(sc);
	return OK;
}

void VisualScript::sequence_disconnect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!functions.has(p_func));
	Function &func = functions[p_func];
	SequenceConnection sc = SequenceConnection::make(p_from_node, p_from_output, p_to_node);
	ERR_FAIL_COND(!func.sequence_connections.has(sc));
	func.sequence_connections.erase(sc);
}

bool VisualScript::has_sequence_connection(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) const {
	ERR_FAIL_COND_V(!functions.has(p_func), false);
	// Numbers out of range are a quiet no here, not an error, and are sorted out before make() so
	// that they cannot match some other key.
	if (p_from_node < 0 || p_from_node > MAX_NODE_ID || p_to_node < 0 || p_to_node > MAX_NODE_ID || p_from_output < 0 || p_from_output > MAX_SEQUENCE_OUTPUT)
		return false;
	return functions[p_func].sequence_connections.has(SequenceConnection::make(p_from_node, p_from_output, p_to_node));
}

Error VisualScript::data_connect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
	ERR_FAIL_COND_V(instances.size(), ERR_LOCKED);
	ERR_FAIL_COND_V(!functions.has(p_func), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_from_node < 0 || p_from_node > MAX_NODE_ID, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_to_node < 0 || p_to_node > MAX_NODE_ID, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_from_port < 0 || p_from_port > MAX_DATA_PORT, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_to_port < 0 || p_to_port > MAX_DATA_PORT, ERR_INVALID_PARAMETER);
	Function &func = functions[p_func];
	ERR_FAIL_COND_V(!func.nodes.has(p_from_node), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!func.nodes.has(p_to_node), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_from_port >= func.nodes[p_from_node].node->get_output_value_port_count(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_to_port >= func.nodes[p_to_node].node->get_input_value_port_count(), ERR_INVALID_PARAMETER);

	DataConnection dc = DataConnection::make(p_from_node, p_from_port, p_to_node, p_to_port);
	// With output 0 of node 1 joined to input 2 of node 4, adding the same connection again ends
	// here, while joining node 2 to that input ends in the loop below with ERR_ALREADY_IN_USE.
	ERR_FAIL_COND_V(func.data_connections.has(dc), ERR_ALREADY_EXISTS);
	// An input takes one value only.
	for (Set<DataConnection>::Element *E = func.data_connections.front(); E; E = E->next()) {
		// An instance keeps a single slot number per input port, so a second source would
		// overwrite the first. One output may still feed several inputs.
		ERR_FAIL_COND_V(E->get().to_node() == p_to_node && E->get().to_port() == p_to_port, ERR_ALREADY_IN_USE);
	}
	func.data_connections.insert(dc);
	return OK;
}

void VisualScript::data_disconnect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!functions.has(p_func));
	Function &func = functions[p_func];
	DataConnection dc = DataConnection::make(p_from_node, p_from_port, p_to_node, p_to_port);
	ERR_FAIL_COND(!func.data_connections.has(dc));
	func.data_connections.erase(dc);
}

bool VisualScript::has_data_connection(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port) const {
	ERR_FAIL_COND_V(!functions.has(p_func), false);
	if (p_from_node < 0 || p_from_node > MAX_NODE_ID || p_to_node < 0 || p_to_node > MAX_NODE_ID || p_from_port < 0 || p_from_port > MAX_DATA_PORT || p_to_port < 0 || p_to_port > MAX_DATA_PORT)
		return false;
	return functions[p_func].data_connections.has(DataConnection::make(p_from_node, p_from_port, p_to_node, p_to_port));
}

int VisualScript::get_sequence_connection_count(const StringName &p_func) const {
	ERR_FAIL_COND_V(!functions.has(p_func), 0);
	return functions[p_func].sequence_connections.size();
}

int VisualScript::get_data_connection_count(const StringName &p_func) const {
	ERR_FAIL_COND_V(!functions.has(p_func), 0);
	return functions[p_func].data_connections.size();
}

// ---------------------------------------------------------------------------
// VisualScript: variables and signals

void VisualScript::add_variable(const StringName &p_name, const Variant &p_default_value, bool p_export) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!String(p_name).is_valid_identifier());
	ERR_FAIL_COND(variables.has(p_name));

	Variable v;
	v.default_value = p_default_value;
	// The declared type follows the default value, so a variable added without one is of type Nil
	// until set_variable_info changes it.
	v.info.type = p_default_value.get_type();
	v.info.name = p_name;
	v.info.hint = PROPERTY_HINT_NONE;
	v._export = p_export;
	variables[p_name] = v;
}

bool VisualScript::has_variable(const StringName &p_name) const {
	return variables.has(p_name);
}

void VisualScript::remove_variable(const StringName &p_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!variables.has(p_name));
	variables.erase(p_name);
}

// Needs no instance check: create() copies the defaults into each instance, so a new default
// reaches only instances made later. The declared type in info is left as it was.
void VisualScript::set_variable_default_value(const StringName &p_name, const Variant &p_value) {
	ERR_FAIL_COND(!variables.has(p_name));
	variables[p_name].default_value = p_value;
}

Variant VisualScript::get_variable_default_value(const StringName &p_name) const {
	ERR_FAIL_COND_V(!variables.has(p_name), Variant());
	return variables[p_name].default_value;
}

void VisualScript::set_variable_info(const StringName &p_name, const PropertyInfo &p_info) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!variables.has(p_name));
	variables[p_name].info = p_info;
	// The map key decides: whatever name the given info carries is replaced, which keeps info.name
	// and the key equal.
	variables[p_name].info.name = p_name;
}

PropertyInfo VisualScript::get_variable_info(const StringName &p_name) const {
	ERR_FAIL_COND_V(!variables.has(p_name), PropertyInfo());
	return variables[p_name].info;
}

// May change while instances exist, because get_property_list reads the flag from the script on
// each call.
void VisualScript::set_variable_export(const StringName &p_name, bool p_export) {
	ERR_FAIL_COND(!variables.has(p_name));
	variables[p_name]._export = p_export;
}

bool VisualScript::get_variable_export(const StringName &p_name) const {
	ERR_FAIL_COND_V(!variables.has(p_name), false);
	return variables[p_name]._export;
}

void VisualScript::rename_variable(const StringName &p_name, const StringName &p_new_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!variables.has(p_name));
	if (p_new_name == p_name)
		return;
	ERR_FAIL_COND(!String(p_new_name).is_valid_identifier());
	ERR_FAIL_COND(functions.has(p_new_name));
	ERR_FAIL_COND(variables.has(p_new_name));
	ERR_FAIL_COND(custom_signals.has(p_new_name));
	variables[p_new_name] = variables[p_name];
	// The name is kept twice, as the key and inside info, and both have to change together.
	variables[p_new_name].info.name = p_new_name;
	variables.erase(p_name);
}

// Unpacks the dictionary form that bound callers and _set_data use. Absent keys keep
// PropertyInfo's own defaults, and a name entry has no lasting effect, since set_variable_info
// puts the key back.
void VisualScript::_set_variable_info(const StringName &p_name, const Dictionary &p_info) {
	PropertyInfo pinfo;
	if (p_info.has("type"))
		pinfo.type = Variant::Type(int(p_info["type"]));
	if (p_info.has("name"))
		pinfo.name = p_info["name"];
	if (p_info.has("hint"))
		pinfo.hint = PropertyHint(int(p_info["hint"]));
	if (p_info.has("hint_string"))
		pinfo.hint_string = p_info["hint_string"];
	if (p_info.has("usage"))
		pinfo.usage = p_info["usage"];
	set_variable_info(p_name, pinfo);
}

Dictionary VisualScript::_get_variable_info(const StringName &p_name) const {
	PropertyInfo pinfo = get_variable_info(p_name);
	Dictionary d;
	// Enums go out as plain integers, the form _set_variable_info converts back.
	d["type"] = int(pinfo.type);
	d["name"] = pinfo.name;
	d["hint"] = int(pinfo.hint);
	d["hint_string"] = pinfo.hint_string;
	d["usage"] = pinfo.usage;
	return d;
}

void VisualScript::add_custom_signal(const StringName &p_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!String(p_name).is_valid_identifier());
	ERR_FAIL_COND(custom_signals.has(p_name));
	// In each pair the name comes first and the type second; _get_data writes them out in that
	// order.
	custom_signals[p_name] = Vector<Pair<String, Variant::Type>>();
}

bool VisualScript::has_custom_signal(const StringName &p_name) const {
	return custom_signals.has(p_name);
}

void VisualScript::custom_signal_add_argument(const StringName &p_func, Variant::Type p_type, const String &p_name, int p_index) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!custom_signals.has(p_func));
	Pair<String, Variant::Type> arg(p_name, p_type);
	// The default index of the bound method, meaning the end of the list.
	if (p_index == -1)
		custom_signals[p_func].push_back(arg);
	else
		custom_signals[p_func].insert(p_index, arg);
}

void VisualScript::custom_signal_set_argument_type(const StringName &p_func, int p_argidx, Variant::Type p_type) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!custom_signals.has(p_func));
	ERR_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
	custom_signals[p_func][p_argidx].second = p_type;
}

Variant::Type VisualScript::custom_signal_get_argument_type(const StringName &p_func, int p_argidx) const {
	ERR_FAIL_COND_V(!custom_signals.has(p_func), Variant::NIL);
	ERR_FAIL_INDEX_V(p_argidx, custom_signals[p_func].size(), Variant::NIL);
	return custom_signals[p_func][p_argidx].second;
}

void VisualScript::custom_signal_set_argument_name(const StringName &p_func, int p_argidx, const String &p_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!custom_signals.has(p_func));
	ERR_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
	custom_signals[p_func][p_argidx].first = p_name;
}

String VisualScript::custom_signal_get_argument_name(const StringName &p_func, int p_argidx) const {
	ERR_FAIL_COND_V(!custom_signals.has(p_func), String());
	ERR_FAIL_INDEX_V(p_argidx, custom_signals[p_func].size(), String());
	return custom_signals[p_func][p_argidx].first;
}

void VisualScript::custom_signal_remove_argument(const StringName &p_func, int p_argidx) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!custom_signals.has(p_func));
	ERR_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
	custom_signals[p_func].remove(p_argidx);
}

int VisualScript::custom_signal_get_argument_count(const StringName &p_func) const {
	ERR_FAIL_COND_V(!custom_signals.has(p_func), 0);
	return custom_signals[p_func].size();
}

void VisualScript::custom_signal_swap_argument(const StringName &p_func, int p_argidx, int p_with_argidx) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!custom_signals.has(p_func));
	ERR_FAIL_INDEX(p_argidx, custom_signals[p_func].size());
	ERR_FAIL_INDEX(p_with_argidx, custom_signals[p_func].size());
	// A copy, because the next assignment overwrites this element. Equal indices leave the list
	// unchanged.
	Pair<String, Variant::Type> a = custom_signals[p_func][p_argidx];
	custom_signals[p_func][p_argidx] = custom_signals[p_func][p_with_argidx];
	custom_signals[p_func][p_with_argidx] = a;
}

void VisualScript::remove_custom_signal(const StringName &p_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!custom_signals.has(p_name));
	custom_signals.erase(p_name);
}

void VisualScript::rename_custom_signal(const StringName &p_name, const StringName &p_new_name) {
	ERR_FAIL_COND(instances.size());
	ERR_FAIL_COND(!custom_signals.has(p_name));
	if (p_new_name == p_name)
		return;
	ERR_FAIL_COND(!String(p_new_name).is_valid_identifier());
	ERR_FAIL_COND(functions.has(p_new_name));
	ERR_FAIL_COND(variables.has(p_new_name));
	ERR_FAIL_COND(custom_signals.has(p_new_name));
	custom_signals[p_new_name] = custom_signals[p_name];
	custom_signals.erase(p_name);
}

void VisualScript::set_instance_base_type(const StringName &p_type) {
	ERR_FAIL_COND(instances.size());
	base_type = p_type;
}

// ---------------------------------------------------------------------------
// VisualScript: the Script interface

bool VisualScript::can_instance() const {
	return ScriptServer::is_scripting_enabled();
}

ScriptInstance *VisualScript::instance_create(Object *p_this) {
	ERR_FAIL_NULL_V(p_this, nullptr);
	// Accepts an owner of the base type or of a type derived from it. An empty base type turns the
	// test off.
	if (base_type != StringName() && !ObjectTypeDB::is_type(p_this->get_type_name(), base_type)) {
		ERR_EXPLAIN(("Script inherits from native type '" + String(base_type) + "', so it can't be instanced in object of type: '" + p_this->get_type() + "'").utf8().get_data());
		ERR_FAIL_V(nullptr);
	}
	VisualScriptInstance *instance = memnew(VisualScriptInstance);
	instance->create(Ref<VisualScript>(this), p_this);
	// This entry is what locks the graph against structural edits; the destructor of
	// VisualScriptInstance removes it again.
	instances[p_this] = instance;
	return instance;
}

bool VisualScript::instance_has(const Object *p_this) const {
	// The map is keyed by non-const pointers, so the cast serves the lookup alone and nothing is
	// changed through it.
	return instances.has(const_cast<Object *>(p_this));
}

// The arguments are read from the start node, since the function stores none itself. An unknown
// method gives an empty MethodInfo, a function without a start node gives its name and no
// arguments.
MethodInfo VisualScript::get_method_info(const StringName &p_method) const {
	const Function *func = functions.getptr(p_method);
	if (!func)
		return MethodInfo();
	MethodInfo mi;
	mi.name = p_method;
	if (func->function_id >= 0 && func->nodes.has(func->function_id)) {
		Ref<VisualScriptFunction> vsf = func->nodes[func->function_id].node;
		if (vsf.is_valid()) {
			for (int i = 0; i < vsf->get_argument_count(); i++)
				mi.arguments.push_back(PropertyInfo(vsf->get_argument_type(i), vsf->get_argument_name(i)));
		}
	}
	return mi;
}

ScriptLanguage *VisualScript::get_language() const {
	return VisualScriptLanguage::singleton;
}

void VisualScript::get_script_signal_list(List<MethodInfo> *r_signals) const {
	for (const Map<StringName, Vector<Pair<String, Variant::Type>>>::Element *E = custom_signals.front(); E; E = E->next()) {
		MethodInfo mi;
		mi.name = E->key();
		// PropertyInfo takes the type before the name, the reverse of the stored pair.
		for (int i = 0; i < E->get().size(); i++)
			mi.arguments.push_back(PropertyInfo(E->get()[i].second, E->get()[i].first));
		r_signals->push_back(mi);
	}
}

// Answers for variables that are not exported too. When the result is false, r_value has not been
// touched.
bool VisualScript::get_property_default_value(const StringName &p_property, Variant &r_value) const {
	if (!variables.has(p_property))
		return false;
	r_value = variables[p_property].default_value;
	return true;
}

void VisualScript::get_script_method_list(List<MethodInfo> *p_list) const {
	for (const Map<StringName, Function>::Element *E = functions.front(); E; E = E->next())
		p_list->push_back(get_method_info(E->key()));
}

void VisualScript::get_script_property_list(List<PropertyInfo> *p_list) const {
	for (const Map<StringName, Variable>::Element *E = variables.front(); E; E = E->next()) {
		if (!E->get()._export)
			continue;
		PropertyInfo pi = E->get().info;
		// Set on a copy, so the usage stored in the script stays as it was given.
		pi.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
		p_list->push_back(pi);
	}
}

// ---------------------------------------------------------------------------
// VisualScript: the "data" dictionary

void VisualScript::_set_data(const Dictionary &p_data) {
	ERR_FAIL_COND(instances.size());

	Dictionary d = p_data;
	if (d.has("base_type"))
		base_type = d["base_type"];

	// The old nodes may be held elsewhere. Left connected, one of them could report a port change
	// that would be taken for a change of a new node with the same id.
	for (Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		for (Map<int, Function::NodeData>::Element *F = E->get().nodes.front(); F; F = F->next())
			F->get().node->disconnect("ports_changed", this, "_node_ports_changed");
	}
	variables.clear();
	functions.clear();
	custom_signals.clear();

	// A missing section reads as an empty array, so a dictionary with nothing but base_type gives
	// an empty script.
	Array vars = d.has("variables") ? Array(d["variables"]) : Array();
	for (int i = 0; i < vars.size(); i++) {
		Dictionary v = vars[i];
		StringName name = v["name"];
		// Comes first because the three calls after it fail for unknown names. The variable starts
		// as Nil, and the stored info then supplies its type.
		add_variable(name);
		_set_variable_info(name, v);
		set_variable_default_value(name, v["default_value"]);
		set_variable_export(name, v.has("export") && bool(v["export"]));
	}

	Array sigs = d.has("signals") ? Array(d["signals"]) : Array();
	for (int i = 0; i < sigs.size(); i++) {
		Dictionary c = sigs[i];
		StringName name = c["name"];
		add_custom_signal(name);
		Array args = c["arguments"];
		// The arguments are a flat list of name and type in turn: 4 entries make two arguments,
		// read at j = 0 and j = 2. The j + 1 test passes over a lone name at the end.
		for (int j = 0; j + 1 < args.size(); j += 2)
			custom_signal_add_argument(name, Variant::Type(int(args[j + 1])), args[j]);
	}

	Array funcs = d.has("functions") ? Array(d["functions"]) : Array();
	for (int i = 0; i < funcs.size(); i++) {
		Dictionary func = funcs[i];
		StringName name = func["name"];
		add_function(name);
		// add_function returns nothing, so whether the name was accepted has to be looked up;
		// otherwise the calls below would each fail for the missing function.
		if (!functions.has(name))
			continue;
		set_function_scroll(name, func["scroll"]);

		Array nodes = func["nodes"];
		// Three entries per node: id, position, node. Nodes are added before the connections,
		// which are refused for ids not yet in the function. The stored function_id is not read,
		// as add_node finds the start node by its type.
		for (int j = 0; j + 2 < nodes.size(); j += 3) {
			Ref<VisualScriptNode> node = nodes[j + 2];
			ERR_CONTINUE(node.is_null());
			add_node(name, nodes[j], node, nodes[j + 1]);
		}

		// The connections were made through the checked operations when the
		// graph was built; ids that do not fit are refused again here.
		Array sequence_connections = func["sequence_connections"];
		for (int j = 0; j + 2 < sequence_connections.size(); j += 3)
			sequence_connect(name, sequence_connections[j], sequence_connections[j + 1], sequence_connections[j + 2]);

		Array data_connections = func["data_connections"];
		// Four numbers per connection: 1, 0, 4, 2 joins output 0 of node 1 to input 2 of node 4.
		for (int j = 0; j + 3 < data_connections.size(); j += 4)
			data_connect(name, data_connections[j], data_connections[j + 1], data_connections[j + 2], data_connections[j + 3]);
	}
}

// Writes the layout that _set_data reads, so the two have to change together. Connections are
// written as separate numbers, which keeps the packing of their keys out of the stored data.
Dictionary VisualScript::_get_data() const {
	Dictionary d;
	d["base_type"] = base_type;

	Array vars;
	for (const Map<StringName, Variable>::Element *E = variables.front(); E; E = E->next()) {
		Dictionary var = _get_variable_info(E->key());
		var["name"] = E->key();
		var["default_value"] = E->get().default_value;
		var["export"] = E->get()._export;
		vars.push_back(var);
	}
	d["variables"] = vars;

	Array sigs;
	for (const Map<StringName, Vector<Pair<String, Variant::Type>>>::Element *E = custom_signals.front(); E; E = E->next()) {
		Dictionary cs;
		cs["name"] = E->key();
		Array args;
		for (int i = 0; i < E->get().size(); i++) {
			args.push_back(E->get()[i].first);
			args.push_back(int(E->get()[i].second));
		}
		cs["arguments"] = args;
		sigs.push_back(cs);
	}
	d["signals"] = sigs;

	Array funcs;
	for (const Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		Dictionary func;
		func["name"] = E->key();
		func["function_id"] = E->get().function_id;
		func["scroll"] = E->get().scroll;

		Array nodes;
		for (const Map<int, Function::NodeData>::Element *F = E->get().nodes.front(); F; F = F->next()) {
			nodes.push_back(F->key());
			nodes.push_back(F->get().pos);
			// The reference itself goes in, not a copy, so a script that is handed this dictionary
			// directly shares its nodes with this one.
			nodes.push_back(F->get().node);
		}
		func["nodes"] = nodes;

		Array sequence_connections;
		for (const Set<SequenceConnection>::Element *F = E->get().sequence_connections.front(); F; F = F->next()) {
			sequence_connections.push_back(F->get().from_node());
			sequence_connections.push_back(F->get().from_output());
			sequence_connections.push_back(F->get().to_node());
		}
		func["sequence_connections"] = sequence_connections;

		Array data_connections;
		for (const Set<DataConnection>::Element *F = E->get().data_connections.front(); F; F = F->next()) {
			data_connections.push_back(F->get().from_node());
			data_connections.push_back(F->get().from_port());
			data_connections.push_back(F->get().to_node());
			data_connections.push_back(F->get().to_port());
		}
		func["data_connections"] = data_connections;

		funcs.push_back(func);
	}
	d["functions"] = funcs;
	return d;
}

void VisualScript::_bind_methods() {
	// connect() and disconnect() in this class find the handler by this string, so the names must
	// stay the same.
	ObjectTypeDB::bind_method(_MD("_node_ports_changed"), &VisualScript::_node_ports_changed);

	ObjectTypeDB::bind_method(_MD("add_function", "name"), &VisualScript::add_function);
	ObjectTypeDB::bind_method(_MD("has_function", "name"), &VisualScript::has_function);
	ObjectTypeDB::bind_method(_MD("remove_function", "name"), &VisualScript::remove_function);
	ObjectTypeDB::bind_method(_MD("rename_function", "name", "new_name"), &VisualScript::rename_function);
	ObjectTypeDB::bind_method(_MD("set_function_scroll", "name", "ofs"), &VisualScript::set_function_scroll);
	ObjectTypeDB::bind_method(_MD("get_function_scroll", "name"), &VisualScript::get_function_scroll);

	ObjectTypeDB::bind_method(_MD("add_node", "func", "id", "node", "pos"), &VisualScript::add_node, Vector2());
	ObjectTypeDB::bind_method(_MD("remove_node", "func", "id"), &VisualScript::remove_node);
	ObjectTypeDB::bind_method(_MD("get_node", "func", "id"), &VisualScript::get_node);
	ObjectTypeDB::bind_method(_MD("set_node_pos", "func", "id", "pos"), &VisualScript::set_node_pos);
	ObjectTypeDB::bind_method(_MD("get_node_pos", "func", "id"), &VisualScript::get_node_pos);

	ObjectTypeDB::bind_method(_MD("sequence_connect", "func", "from_node", "from_output", "to_node"), &VisualScript::sequence_connect);
	ObjectTypeDB::bind_method(_MD("sequence_disconnect", "func", "from_node", "from_output", "to_node"), &VisualScript::sequence_disconnect);
	ObjectTypeDB::bind_method(_MD("has_sequence_connection", "func", "from_node", "from_output", "to_node"), &VisualScript::has_sequence_connection);
	ObjectTypeDB::bind_method(_MD("data_connect", "func", "from_node", "from_port", "to_node", "to_port"), &VisualScript::data_connect);
	ObjectTypeDB::bind_method(_MD("data_disconnect", "func", "from_node", "from_port", "to_node", "to_port"), &VisualScript::data_disconnect);
	ObjectTypeDB::bind_method(_MD("has_data_connection", "func", "from_node", "from_port", "to_node", "to_port"), &VisualScript::has_data_connection);

	// The trailing values are the defaults of the last parameters: a bound caller may give the
	// name alone and gets a Nil variable that is not exported.
	ObjectTypeDB::bind_method(_MD("add_variable", "name", "default_value", "export"), &VisualScript::add_variable, Variant(), false);
	ObjectTypeDB::bind_method(_MD("has_variable", "name"), &VisualScript::has_variable);
	ObjectTypeDB::bind_method(_MD("remove_variable", "name"), &VisualScript::remove_variable);
	ObjectTypeDB::bind_method(_MD("set_variable_default_value", "name", "value"), &VisualScript::set_variable_default_value);
	ObjectTypeDB::bind_method(_MD("get_variable_default_value", "name"), &VisualScript::get_variable_default_value);
	ObjectTypeDB::bind_method(_MD("set_variable_info", "name", "value"), &VisualScript::_set_variable_info);
	ObjectTypeDB::bind_method(_MD("get_variable_info", "name"), &VisualScript::_get_variable_info);
	ObjectTypeDB::bind_method(_MD("set_variable_export", "name", "enable"), &VisualScript::set_variable_export);
	ObjectTypeDB::bind_method(_MD("get_variable_export", "name"), &VisualScript::get_variable_export);
	ObjectTypeDB::bind_method(_MD("rename_variable", "name", "new_name"), &VisualScript::rename_variable);

	ObjectTypeDB::bind_method(_MD("add_custom_signal", "name"), &VisualScript::add_custom_signal);
	ObjectTypeDB::bind_method(_MD("has_custom_signal", "name"), &VisualScript::has_custom_signal);
	ObjectTypeDB::bind_method(_MD("custom_signal_add_argument", "name", "type", "argname", "index"), &VisualScript::custom_signal_add_argument, -1);
	ObjectTypeDB::bind_method(_MD("custom_signal_set_argument_type", "name", "argidx", "type"), &VisualScript::custom_signal_set_argument_type);
	ObjectTypeDB::bind_method(_MD("custom_signal_get_argument_type", "name", "argidx"), &VisualScript::custom_signal_get_argument_type);
	ObjectTypeDB::bind_method(_MD("custom_signal_set_argument_name", "name", "argidx", "argname"), &VisualScript::custom_signal_set_argument_name);
	ObjectTypeDB::bind_method(_MD("custom_signal_get_argument_name", "name", "argidx"), &VisualScript::custom_signal_get_argument_name);
	ObjectTypeDB::bind_method(_MD("custom_signal_remove_argument", "argidx"), &VisualScript::custom_signal_remove_argument);
	ObjectTypeDB::bind_method(_MD("custom_signal_get_argument_count", "name"), &VisualScript::custom_signal_get_argument_count);
	ObjectTypeDB::bind_method(_MD("custom_signal_swap_argument", "name", "argidx", "withidx"), &VisualScript::custom_signal_swap_argument);
	ObjectTypeDB::bind_method(_MD("remove_custom_signal", "name"), &VisualScript::remove_custom_signal);
	ObjectTypeDB::bind_method(_MD("rename_custom_signal", "name", "new_name"), &VisualScript::rename_custom_signal);

	ObjectTypeDB::bind_method(_MD("set_instance_base_type", "type"), &VisualScript::set_instance_base_type);

	ObjectTypeDB::bind_method(_MD("_set_data", "data"), &VisualScript::_set_data);
	ObjectTypeDB::bind_method(_MD("_get_data"), &VisualScript::_get_data);
	// The whole graph is saved as this single property, which the editor does not show.
	ADD_PROPERTY(PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_data", "_get_data");

	ADD_SIGNAL(MethodInfo("node_ports_changed", PropertyInfo(Variant::STRING, "function"), PropertyInfo(Variant::INT, "id")));
}

VisualScript::VisualScript() {
	// Object is the root type, so any owner is accepted until set_instance_base_type narrows it.
	base_type = "Object";
}

VisualScript::~VisualScript() {
	// Instances hold a reference to the script, so none is left here.
	for (Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		for (Map<int, Function::NodeData>::Element *F = E->get().nodes.front(); F; F = F->next())
			F->get().node->disconnect("ports_changed", this, "_node_ports_changed");
	}
}

// ---------------------------------------------------------------------------
// VisualScriptInstance

bool VisualScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	Map<StringName, Variant>::Element *E = variables.find(p_name);
	if (!E)
		return false;
	E->get() = p_value;
	return true;
}

bool VisualScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	const Map<StringName, Variant>::Element *E = variables.find(p_name);
	if (!E)
		return false;
	r_ret = E->get();
	return true;
}

void VisualScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	for (const Map<StringName, VisualScript::Variable>::Element *E = script->variables.front(); E; E = E->next()) {
		if (!E->get()._export)
			continue;
		PropertyInfo p = E->get().info;
		p.name = String(E->key());
		p.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
		p_properties->push_back(p);
	}
}

// An unknown name is an error and gives NIL; r_is_valid, when passed, tells this apart from a
// variable whose declared type is NIL.
Variant::Type VisualScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
	const Map<StringName, VisualScript::Variable>::Element *E = script->variables.find(p_name);
	if (!E) {
		if (r_is_valid)
			*r_is_valid = false;
		ERR_FAIL_V(Variant::NIL);
	}
	if (r_is_valid)
		*r_is_valid = true;
	return E->get().info.type;
}

void VisualScriptInstance::get_method_list(List<MethodInfo> *p_list) const {
	script->get_script_method_list(p_list);
}

bool VisualScriptInstance::has_method(const StringName &p_method) const {
	return script->functions.has(p_method);
}

// Evaluates a data node after the nodes it reads, depth first, leaving its results in their slots
// on variant_stack. If a step fails, the failing node is passed up through r_error_node, however
// deep it was, and the callers above stop as well.
bool VisualScriptInstance::_dependency_step(VisualScriptNodeInstance *p_node, int p_pass, int *pass_stack, const Variant **input_args, Variant **output_args, Variant *variant_stack, Variant::CallError &r_error, String &error_str, VisualScriptNodeInstance **r_error_node) {
	// Without a number from create() the node has no entry, and -1 would index in front of
	// pass_stack.
	ERR_FAIL_COND_V(p_node->pass_idx == -1, false);

	if (pass_stack[p_node->pass_idx] == p_pass)
		return true; // evaluated in this pass already

	// Marked before the recursion, so a loop among data nodes arrives at a marked node and ends
	// instead of recursing forever. A node that feeds two others is stepped once per pass for the
	// same reason.
	pass_stack[p_node->pass_idx] = p_pass;

	// Has to finish before the argument tables are filled: they are shared by all nodes of the
	// call, and a nested step overwrites them.
	for (int i = 0; i < p_node->dependencies.size(); i++) {
		if (!_dependency_step(p_node->dependencies[i], p_pass, pass_stack, input_args, output_args, variant_stack, r_error, error_str, r_error_node))
			return false;
	}

	for (int i = 0; i < p_node->input_port_count; i++) {
		int index = p_node->input_ports[i];
		// The bit tells where the value lives: in default_values, which belongs to the instance,
		// or in a slot of this call alone.
		if (index & VisualScriptNodeInstance::INPUT_DEFAULT_VALUE_BIT)
			input_args[i] = &default_values[index & VisualScriptNodeInstance::INPUT_MASK];
		else
			input_args[i] = &variant_stack[index];
	}
	for (int i = 0; i < p_node->output_port_count; i++)
		output_args[i] = &variant_stack[p_node->output_ports[i]];

	Variant *working_mem = p_node->working_mem_idx >= 0 ? &variant_stack[p_node->working_mem_idx] : nullptr;

	// A data node has no sequence to continue, so each evaluation begins afresh and the returned
	// number is ignored.
	p_node->step(input_args, output_args, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, working_mem, r_error, error_str);
	if (r_error.error != Variant::CallError::CALL_OK) {
		*r_error_node = p_node;
		return false;
	}
	return true;
}

// Places the parts of a call block one after another. Assuming 24-byte Variants and 8-byte
// pointers, 3 values, 2 inputs, 1 output, 4 flow entries, 2 pass marks and 3 nodes give the
// offsets 0, 72, 88, 96, 112 and 120; the end at 123 is rounded up to a size of 128.
VisualScriptInstance::Layout VisualScriptInstance::_layout(const Function &p_func) const {
	Layout l;
	int at = 0;
	l.variants = at;
	at += p_func.max_stack * sizeof(Variant);
	// Rounds up to a multiple of the alignment, which must be a power of two: with 8, an offset of
	// 68 becomes (68 + 7) & ~7 = 72.
	at = (at + alignof(void *) - 1) & ~int(alignof(void *) - 1);
	l.inputs = at;
	// Sized for the widest node of the whole instance, not of this function, as create() takes the
	// maximum over all functions.
	at += max_input_args * sizeof(Variant *);
	l.outputs = at;
	at += max_output_args * sizeof(Variant *);
	at = (at + alignof(int) - 1) & ~int(alignof(int) - 1);
	// From here to the end there are just ints and flags, which is why call() may clear the range
	// with memset and a yield may save it with memcpy.
	l.flow = at;
	at += p_func.flow_stack_size * sizeof(int);
	l.pass = at;
	at += p_func.pass_stack_size * sizeof(int);
	l.bits = at;
	at += p_func.node_count;
	at = (at + alignof(Variant) - 1) & ~int(alignof(Variant) - 1);
	l.size = at;
	return l;
}

void VisualScriptInstance::_report_error(const StringName &p_method, int p_node_id, String p_error_str, const Variant::CallError &p_error) {
	if (!(p_error_str == String() && p_error.error == Variant::CallError::CALL_INVALID_METHOD)) {
		String description;
		switch (p_error.error) {
			case Variant::CallError::CALL_INVALID_METHOD:
				description = "Invalid Call.";
				break;
			case Variant::CallError::CALL_INVALID_ARGUMENT:
				// The index counts from 0 and the message from 1, so index 0 is reported as
				// argument 1.
				description = "Cannot convert argument " + itos(p_error.argument + 1) + " to " + Variant::get_type_name(p_error.expected) + ".";
				break;
			case Variant::CallError::CALL_TOO_MANY_ARGUMENTS:
			case Variant::CallError::CALL_TOO_FEW_ARGUMENTS:
				// For these two errors the field holds the expected number of arguments, as call()
				// fills it in, not a position.
				description = "Expected " + itos(p_error.argument) + " arguments.";
				break;
			case Variant::CallError::CALL_INSTANCE_IS_NULL:
				description = "Base Instance is null";
				break;
			default:
				break;
		}
		if (description != String()) {
			if (p_error_str != String())
				p_error_str += " ";
			p_error_str += description;
		}
	}

	// An attached debugger takes the error over; printing is the fallback, with the node id in the
	// place of a line number.
	if (!VisualScriptLanguage::singleton->debug_break(p_error_str, false)) {
		String file = script->get_path();
		// Kept in named variables so that the buffers behind get_data() last until the print is
		// done.
		CharString func = String(p_method).utf8();
		CharString f = file.utf8();
		_err_print_error(func.get_data(), f.get_data(), p_node_id, p_error_str, ERR_HANDLER_SCRIPT);
	}
}

// Runs the function from p_node on a block that call() or resume() has prepared. Each round
// evaluates the data nodes needed, fills the argument tables, steps one node and picks the next
// from the bits it returns. The caller must have constructed max_stack Variants in the block; they
// are destroyed at the end, so the block cannot be run twice.
Variant VisualScriptInstance::_call_internal(const StringName &p_method, void *p_stack, int p_stack_size, VisualScriptNodeInstance *p_node, int p_flow_stack_pos, int p_pass, bool p_resuming_yield, Variant::CallError &r_error) {
	Map<StringName, Function>::Element *F = functions.find(p_method);
	ERR_FAIL_COND_V(!F, Variant());
	Function *f = &F->get();

	Layout layout = _layout(*f);
	// The offsets are computed anew here, so the block must have been laid out for the same
	// function.
	ERR_FAIL_COND_V(p_stack_size != layout.size, Variant());

	uint8_t *block = (uint8_t *)p_stack;
	Variant *variant_stack = (Variant *)(block + layout.variants);
	const Variant **input_args = (const Variant **)(block + layout.inputs);
	Variant **output_args = (Variant **)(block + layout.outputs);
	// Null for a stack-less function, so the uses below are guarded. Such a function has no entry
	// to return to and ends at the first node without a successor.
	int *flow_stack = f->flow_stack_size ? (int *)(block + layout.flow) : nullptr;
	int *pass_stack = (int *)(block + layout.pass);
	bool *sequence_bits = (bool *)(block + layout.bits);

	Variant return_value;
	VisualScriptNodeInstance *node = p_node;
	VisualScriptNodeInstance *error_node = nullptr;
	bool error = false;
	int current_node_id = node->id;
	String error_str;
	int flow_stack_pos = p_flow_stack_pos;

	while (true) {
		// The marks begin at zero and call() passes 0, so the first round is pass 1 and no data
		// node counts as evaluated. A new number per round makes data nodes run again without
		// clearing the marks.
		p_pass++;
		current_node_id = node->id;

		// The arguments lie in the first slots, so slot i is argument i, and no data nodes are
		// evaluated for the start node.
		if (node->id == f->node) {
			// The start node reads the arguments.
			for (int i = 0; i < f->argument_count; i++)
				input_args[i] = &variant_stack[i];
		} else {
			for (int i = 0; i < node->dependencies.size(); i++) {
				if (!_dependency_step(node->dependencies[i], p_pass, pass_stack, input_args, output_args, variant_stack, r_error, error_str, &error_node)) {
					// The report should name the data node that failed, not the node that asked
					// for its value.
					error = true;
					current_node_id = error_node->id;
					break;
				}
			}
			if (error)
				break;

			for (int i = 0; i < node->input_port_count; i++) {
				int index = node->input_ports[i];
				if (index & VisualScriptNodeInstance::INPUT_DEFAULT_VALUE_BIT)
					input_args[i] = &default_values[index & VisualScriptNodeInstance::INPUT_MASK];
				else
					input_args[i] = &variant_stack[index];
			}
		}
		for (int i = 0; i < node->output_port_count; i++)
			output_args[i] = &variant_stack[node->output_ports[i]];

		Variant *working_mem = node->working_mem_idx >= 0 ? &variant_stack[node->working_mem_idx] : nullptr;

		VisualScriptNodeInstance::StartMode start_mode;
		// Resuming concerns the first step alone, so the flag is dropped at once. Afterwards the
		// mark on the current entry decides: it tells a node that the branch it pushed has ended.
		if (p_resuming_yield) {
			start_mode = VisualScriptNodeInstance::START_MODE_RESUME_YIELD;
			p_resuming_yield = false;
		} else if (flow_stack && (flow_stack[flow_stack_pos] & FLOW_STACK_PUSHED_BIT)) {
			start_mode = VisualScriptNodeInstance::START_MODE_CONTINUE_SEQUENCE;
		} else {
			start_mode = VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE;
		}

		int ret = node->step(input_args, output_args, start_mode, working_mem, r_error, error_str);

		if (r_error.error != Variant::CallError::CALL_OK) {
			error = true;
			break;
		}

		if (ret & VisualScriptNodeInstance::STEP_YIELD_BIT) {
			// The state is handed over in the first working memory slot, so a node that yields has
			// to reserve at least one.
			if (node->working_mem_idx < 0) {
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				error_str = "A node yielded without working memory, please read the docs on how to yield properly!";
				error = true;
				break;
			}
			Ref<VisualScriptFunctionState> state = *working_mem;
			if (!state.is_valid()) {
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				error_str = "Node yielded, but did not return a function state in the first working memory.";
				error = true;
				break;
			}

			// The ids let VisualScriptFunctionState::is_valid find out whether the owner and the
			// script still exist before the instance pointer is followed.
			state->instance_id = owner->get_instance_ID();
			state->script_id = script->get_instance_ID();
			state->instance = this;
			state->function = p_method;
			state->node = node->id;
			state->working_mem_index = node->working_mem_idx;
			// The loop goes on later at this entry. The increment at the top of the first resumed
			// round gives a number newer than any saved mark, so data nodes are evaluated again
			// after the wait.
			state->flow_stack_pos = flow_stack_pos;
			state->pass = p_pass;

			// The state keeps copies of the values; the block's own values are
			// released below like those of a call that returns. The slot that
			// holds the state itself is not copied (it would keep the state
			// alive through itself): resuming writes the arguments there.
			state->stack_values.resize(f->max_stack);
			for (int i = 0; i < f->max_stack; i++) {
				if (i != node->working_mem_idx)
					state->stack_values[i] = variant_stack[i];
			}
			// Flow stack, pass marks, sequence bits and padding: 128 - 96 = 32 bytes in the
			// example at _layout. The two pointer tables are left out, since they point into this
			// block and are filled again before each step.
			int plain = layout.size - layout.flow;
			state->plain_data.resize(plain);
			if (plain)
				memcpy(state->plain_data.ptrw(), block + layout.flow, plain);

			return_value = state;
			break;
		}

		if (ret & VisualScriptNodeInstance::STEP_EXIT_FUNCTION_BIT) {
			if (node->working_mem_idx < 0) {
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				error_str = "Return value must be assigned to first element of node working memory! Fix your node please.";
				error = true;
				break;
			}
			// Copied out of the first working memory slot, because the slots are destroyed before
			// the method returns.
			return_value = *working_mem;
			break;
		}

		int output = ret & VisualScriptNodeInstance::STEP_MASK;
		VisualScriptNodeInstance *next = nullptr;
		bool pushed = false;

		// True for a bare output number and for one with the push bit. A go-back without a push
		// takes the other branch, which rewrites the entry unmarked.
		if (ret == output || (ret & VisualScriptNodeInstance::STEP_PUSH_STACK_BIT)) {
			// Without sequence outputs next stays null, as it does for an output that leads
			// nowhere. Either way the branch ends; it is no error.
			if (node->sequence_output_count) {
				if (output >= node->sequence_output_count) {
					r_error.error = Variant::CallError::CALL_INVALID_METHOD;
					error_str = "Node returned an invalid sequence output: " + itos(output);
					error = true;
					break;
				}
				next = node->sequence_outputs[output];
			}
			if (flow_stack) {
				if (ret & VisualScriptNodeInstance::STEP_PUSH_STACK_BIT) {
					// Marked before the branch runs, so that the search further down finds this
					// node when the branch has ended and steps it with
					// START_MODE_CONTINUE_SEQUENCE.
					flow_stack[flow_stack_pos] = node->id | FLOW_STACK_PUSHED_BIT;
					sequence_bits[node->sequence_index] = true;
					pushed = true;
				} else {
					flow_stack[flow_stack_pos] = node->id;
				}
			}
		} else if (flow_stack) {
			flow_stack[flow_stack_pos] = node->id;
		}

		// A node that did not push has nothing to continue, so entering it again later gets a new
		// entry instead of a return to an old one.
		if (!pushed)
			sequence_bits[node->sequence_index] = false;

		// Returns to the entry directly below, marked or not. Its mark decides whether that node
		// continues or begins again, and has to be masked off to get the id.
		if (ret & VisualScriptNodeInstance::STEP_GO_BACK_BIT) {
			if (!flow_stack || flow_stack_pos == 0)
				break; // the function ends
			flow_stack_pos--;
			VisualScriptNodeInstance **back = instances.getptr(flow_stack[flow_stack_pos] & FLOW_STACK_MASK);
			if (!back) {
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				error_str = "Found sequence bit but not the node in the stack, report bug!";
				error = true;
				break;
			}
			node = *back;
			continue;
		}

		// Suppose node 4 was pushed at position 1 and its branch went through nodes 6 and 7 at
		// positions 2 and 3. When 7 has no successor, positions 3 and 2 are passed over as
		// unmarked and node 4 is stepped again from position 1.
		if (!next) {
			if (!flow_stack)
				break;
			// Back to the nearest node waiting for its branch to end.
			bool found = false;
			// Starts at the current entry, not below it, so a node that pushed towards an
			// unconnected output is continued at once.
			while (true) {
				if (flow_stack[flow_stack_pos] & FLOW_STACK_PUSHED_BIT) {
					found = true;
					break;
				}
				if (flow_stack_pos == 0)
					break;
				flow_stack_pos--;
			}
			if (!found)
				break; // the function ends
			node = instances[flow_stack[flow_stack_pos] & FLOW_STACK_MASK];
			continue;
		}

		if (flow_stack && sequence_bits[next->sequence_index]) {
			// The node is suspended further down the flow stack (a loop head):
			// continue from its entry instead of pushing it again.
			bool found = false;
			// Searched from the top down, so the nearest entry wins. Lowering the position gives
			// up the entries above it, and a loop that returns to its head does not use up the
			// stack.
			for (int i = flow_stack_pos; i >= 0; i--) {
				if ((flow_stack[i] & FLOW_STACK_MASK) == next->id) {
					flow_stack_pos = i;
					found = true;
					break;
				}
			}
			if (!found) {
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				error_str = "Found sequence bit but not the node in the stack, report bug!";
				error = true;
				break;
			}
			// With the mark gone, the next round steps the node with START_MODE_BEGIN_SEQUENCE.
			flow_stack[flow_stack_pos] &= ~FLOW_STACK_PUSHED_BIT;
			sequence_bits[next->sequence_index] = false;
			node = next;
			continue;
		}

		if (flow_stack) {
			flow_stack_pos++;
			// Each node in a chain takes an entry, pushed or not, so the size also limits a
			// straight chain: with size 4 the positions are 0 to 3, and a fifth node in a row is
			// refused.
			if (flow_stack_pos >= f->flow_stack_size) {
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				error_str = "Stack overflow with stack depth: " + itos(f->flow_stack_size);
				error = true;
				break;
			}
			flow_stack[flow_stack_pos] = next->id;
		}
		node = next;
	}

	if (error) {
		_report_error(p_method, current_node_id, error_str, r_error);
		// After an error the caller gets Nil; the cause stays in r_error.
		return_value = Variant();
	}

	// Every value of the block is released exactly once, here.
	for (int i = 0; i < f->max_stack; i++)
		variant_stack[i].~Variant();

	return return_value;
}

// Sets up a block for one run and hands it to _call_internal. Values, flow stack and marks are
// separate for each call, so a function may call itself; the node instances, variables and default
// values are shared.
Variant VisualScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;

	Map<StringName, Function>::Element *F = functions.find(p_method);
	if (!F) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	Function *f = &F->get();
	// create() keeps a function whose nodes could not all be instanced, but without usable tables.
	if (!f->valid) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		ERR_EXPLAIN(("The function '" + String(p_method) + "' could not be built.").utf8().get_data());
		ERR_FAIL_V(Variant());
	}

	Map<int, VisualScriptNodeInstance *>::Element *E = instances.find(f->node);
	if (!E) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		ERR_FAIL_V(Variant());
	}

	// The count has to match exactly. For a function of 2 arguments, passing 1 or 3 is an error,
	// and r_error.argument is 2 in both cases.
	if (p_argcount < f->argument_count) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = f->argument_count;
		return Variant();
	}
	if (p_argcount > f->argument_count) {
		r_error.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
		r_error.argument = f->argument_count;
		return Variant();
	}

	Layout layout = _layout(*f);
	ERR_FAIL_COND_V(layout.size > MAX_CALL_BLOCK_SIZE, Variant());
	// This memory lasts until call() returns, long enough for the run but not for a yield, which
	// is why a state takes copies.
	uint8_t *block = (uint8_t *)alloca(layout.size);

	Variant *variant_stack = (Variant *)(block + layout.variants);
	// The raw memory has to become Variants before anything is assigned to it. A slot that is read
	// before a node has written it gives Nil.
	for (int i = 0; i < f->max_stack; i++)
		new (&variant_stack[i]) Variant;
	// These are the slots that create() reserves before all others.
	for (int i = 0; i < p_argcount; i++)
		variant_stack[i] = *p_args[i];
	memset(block + layout.flow, 0, layout.size - layout.flow); // flow, pass and sequence bits

	// The start node takes entry 0, unmarked, so it begins its sequence. Without a flow stack this
	// place already belongs to the pass marks or what follows them, hence the test.
	if (f->flow_stack_size)
		((int *)(block + layout.flow))[0] = f->node;

	return _call_internal(p_method, block, layout.size, E->get(), 0, 0, false, r_error);
}

// Passes the number as the single argument of the function whose name the language keeps. Many
// scripts may have no such function, and the resulting CALL_INVALID_METHOD is simply dropped.
void VisualScriptInstance::notification(int p_notification) {
	Variant what = p_notification;
	const Variant *whatp = &what;
	Variant::CallError ce;
	call(VisualScriptLanguage::singleton->notification, &whatp, 1, ce); // errors are ignored
}

Ref<Script> VisualScriptInstance::get_script() const {
	return script;
}

ScriptLanguage *VisualScriptInstance::get_language() {
	return VisualScriptLanguage::singleton;
}

// The node instances point at each other through dependencies and sequence_outputs, so they are
// all deleted together, along with the functions that name them by id.
void VisualScriptInstance::_clear() {
	for (Map<int, VisualScriptNodeInstance *>::Element *E = instances.front(); E; E = E->next())
		memdelete(E->get());
	instances.clear();
	functions.clear();
}

// Builds the tables for all functions: node instances and working memory first, then slots for
// connected outputs, the sequence links, and last the unconnected ports. With 2 arguments and one
// node that needs 1 slot of memory, the arguments take slots 0 and 1, the memory 2, unused outputs
// 3 and the first connected output 4, so max_stack is 5.
void VisualScriptInstance::create(const Ref<VisualScript> &p_script, Object *p_owner) {
	script = p_script;
	owner = p_owner;
	source = p_script->get_path();

	max_input_args = 0;
	max_output_args = 0;

	// A Node has to be told to deliver these callbacks, so each is switched on when the script has
	// a function of that name.
	if (Node *node = Object::cast_to<Node>(p_owner)) {
		if (p_script->functions.has("_process"))
			node->set_process(true);
		if (p_script->functions.has("_fixed_process"))
			node->set_fixed_process(true);
		if (p_script->functions.has("_input"))
			node->set_process_input(true);
		if (p_script->functions.has("_unhandled_input"))
			node->set_process_unhandled_input(true);
		if (p_script->functions.has("_unhandled_key_input"))
			node->set_process_unhandled_key_input(true);
	}

	// Copies the defaults, so each instance changes its own values and not the script's.
	for (const Map<StringName, VisualScript::Variable>::Element *E = script->variables.front(); E; E = E->next())
		variables[E->key()] = E->get().default_value;

	for (const Map<StringName, VisualScript::Function>::Element *E = script->functions.front(); E; E = E->next()) {
		const VisualScript::Function &vsfn = E->get();

		// There is nowhere to begin, so the function is left out of the tables and call() answers
		// CALL_INVALID_METHOD.
		if (vsfn.function_id < 0) {
			VisualScriptLanguage::singleton->debug_break_parse(script->get_path(), 0, "No start node in function: " + String(E->key()));
			continue;
		}

		Function function;
		function.node = vsfn.function_id;
		// Counts the slots as they are handed out, so its value is the next free one at each step
		// below.
		function.max_stack = 0;
		function.flow_stack_size = 0;
		function.pass_stack_size = 0;
		function.node_count = 0;

		// The conversion gives null if the node is of another type.
		Ref<VisualScriptFunction> func_node = script->get_node(E->key(), vsfn.function_id);
		if (func_node.is_null()) {
			VisualScriptLanguage::singleton->debug_break_parse(script->get_path(), 0, "No VisualScriptFunction typed start node in function: " + String(E->key()));
			continue;
		}

		function.argument_count = func_node->get_argument_count();
		function.max_stack += function.argument_count;
		// Zero tells _call_internal to work without a flow stack.
		function.flow_stack_size = func_node->is_stack_less() ? 0 : func_node->get_stack_size();
		if (function.argument_count > max_input_args)
			max_input_args = function.argument_count; // the start node reads them as its inputs

		// This function's node instances, to be dropped again if one of them
		// cannot be created.
		Vector<int> created;
		bool failed = false;

		for (const Map<int, VisualScript::Function::NodeData>::Element *F = vsfn.nodes.front(); F; F = F->next()) {
			Ref<VisualScriptNode> node = F->get().node;
			VisualScriptNodeInstance *instance = node->instance(this);
			if (!instance) {
				ERR_PRINT(("Node " + itos(F->key()) + " of function '" + String(E->key()) + "' cannot be instanced: the function is unusable.").utf8().get_data());
				failed = true;
				break;
			}

			instance->base = node.ptr();
			instance->id = F->key();
			instance->input_port_count = node->get_input_value_port_count();
			instance->output_port_count = node->get_output_value_port_count();
			instance->sequence_output_count = node->get_output_sequence_port_count();
			// Numbers the nodes of this function from 0, as the index into the sequence bits; the
			// final node_count is their length.
			instance->sequence_index = function.node_count++;

			if (instance->input_port_count) {
				instance->input_ports = memnew_arr(int, instance->input_port_count);
				// -1 marks a port that has no slot yet. None may be left at the end: -1 has all
				// bits set and would be read as the index of a default value.
				for (int i = 0; i < instance->input_port_count; i++)
					instance->input_ports[i] = -1;
			}
			if (instance->output_port_count) {
				instance->output_ports = memnew_arr(int, instance->output_port_count);
				for (int i = 0; i < instance->output_port_count; i++)
					instance->output_ports[i] = -1;
			}
			if (instance->sequence_output_count) {
				instance->sequence_outputs = memnew_arr(VisualScriptNodeInstance *, instance->sequence_output_count);
				for (int i = 0; i < instance->sequence_output_count; i++)
					instance->sequence_outputs[i] = nullptr;
			}
			instance->pass_idx = -1;

			int mem = instance->get_working_memory_size();
			if (mem > 0) {
				// The node gets mem slots in a row from here. They last for the whole call, so
				// what it keeps in them survives from one of its steps to the next.
				instance->working_mem_idx = function.max_stack;
				function.max_stack += mem;
			} else {
				instance->working_mem_idx = -1;
			}

			if (instance->input_port_count > max_input_args)
				max_input_args = instance->input_port_count;
			if (instance->output_port_count > max_output_args)
				max_output_args = instance->output_port_count;

			// From here on the map owns the node instance, and _clear() deletes it.
			instances[F->key()] = instance;
			created.push_back(F->key());
		}

		if (failed) {
			// No half-built tables: the function is kept, marked unusable.
			for (int i = 0; i < created.size(); i++) {
				// The list holds this function's ids alone, so functions built earlier keep their
				// nodes.
				memdelete(instances[created[i]]);
				instances.erase(created[i]);
			}
			function.valid = false;
			functions[E->key()] = function;
			continue;
		}

		// One slot for all unconnected outputs. No input is joined to it, so they can share it,
		// and a node may write each of its outputs without asking whether it is used.
		function.trash_pos = function.max_stack++;

		for (const Set<VisualScript::DataConnection>::Element *F = vsfn.data_connections.front(); F; F = F->next()) {
			struct {
				int from_node, from_port, to_node, to_port;
			} dc = { F->get().from_node(), F->get().from_port(), F->get().to_node(), F->get().to_port() };
			// A skipped connection leaves its input at -1, and the input then gets its default
			// value below.
			ERR_CONTINUE(!instances.has(dc.from_node));
			VisualScriptNodeInstance *from = instances[dc.from_node];
			ERR_CONTINUE(!instances.has(dc.to_node));
			VisualScriptNodeInstance *to = instances[dc.to_node];
			ERR_CONTINUE(dc.from_port >= from->output_port_count);
			ERR_CONTINUE(dc.to_port >= to->input_port_count);

			// The first connection creates the slot and later ones reuse it, so an output that
			// feeds three inputs still takes one slot.
			if (from->output_ports[dc.from_port] == -1)
				from->output_ports[dc.from_port] = function.max_stack++;

			// A node with sequence outputs runs when the flow reaches it, and its readers take
			// what it left in the slot. The find() test keeps a source that feeds two ports of one
			// reader from being listed twice.
			if (from->get_base_node()->get_output_sequence_port_count() == 0 && to->dependencies.find(from) == -1) {
				// A pure data node, evaluated before the node that reads it.
				if (from->pass_idx == -1)
					from->pass_idx = function.pass_stack_size++;
				to->dependencies.push_back(from);
			}

			// Writer and reader now use the same slot, so a value passes between them without a
			// copy.
			to->input_ports[dc.to_port] = from->output_ports[dc.from_port];
		}

		for (const Set<VisualScript::SequenceConnection>::Element *F = vsfn.sequence_connections.front(); F; F = F->next()) {
			struct {
				int from_node, from_output, to_node;
			} sc = { F->get().from_node(), F->get().from_output(), F->get().to_node() };
			ERR_CONTINUE(!instances.has(sc.from_node));
			VisualScriptNodeInstance *from = instances[sc.from_node];
			ERR_CONTINUE(!instances.has(sc.to_node));
			VisualScriptNodeInstance *to = instances[sc.to_node];
			ERR_CONTINUE(sc.from_output >= from->sequence_output_count);
			from->sequence_outputs[sc.from_output] = to;
		}

		// Comes after the connections, because only now does -1 mean that a port is unconnected.
		for (int k = 0; k < created.size(); k++) {
			VisualScriptNodeInstance *instance = instances[created[k]];
			Ref<VisualScriptNode> node = instance->base;
			for (int i = 0; i < instance->input_port_count; i++) {
				if (instance->input_ports[i] == -1) {
					// With two defaults stored already, this port gets index 2 plus the bit, and
					// INPUT_MASK gives 2 back. The size is read before push_back, which then puts
					// the value at that index.
					instance->input_ports[i] = default_values.size() | VisualScriptNodeInstance::INPUT_DEFAULT_VALUE_BIT;
					Variant v;
					// Copied, so a default changed on the node later does not reach instances that
					// exist already.
					if (i < node->default_input_values.size())
						v = node->default_input_values[i];
					else
						ERR_PRINT("Index p_port out of size (default_input_values.size()).");
					default_values.push_back(v);
				}
			}
			for (int i = 0; i < instance->output_port_count; i++) {
				if (instance->output_ports[i] == -1)
					instance->output_ports[i] = function.trash_pos;
			}
		}

		function.valid = true;
		functions[E->key()] = function;
	}
}

VisualScriptInstance::VisualScriptInstance() {
}

VisualScriptInstance::~VisualScriptInstance() {
	// The owner is the key used in instance_create. Once the map is empty, the script can be
	// edited again.
	if (script.is_valid() && owner)
		script->instances.erase(owner);
	_clear();
}

// ---------------------------------------------------------------------------
// VisualScriptFunctionState

void VisualScriptFunctionState::connect_to_signal(Object *p_obj, const String &p_signal, Array p_binds) {
	ERR_FAIL_NULL(p_obj);
	Vector<Variant> binds;
	for (int i = 0; i < p_binds.size(); i++)
		binds.push_back(p_binds[i]);
	// Has to be the last binding, because _signal_callback looks for the state at the end of the
	// arguments.
	binds.push_back(Ref<VisualScriptFunctionState>(this)); // keeps the state alive until the signal comes
	// The connection ends with the first signal, which suits a state that can be resumed once.
	p_obj->connect(p_signal, this, "_signal_callback", binds, Object::CONNECT_ONESHOT);
}

// Also false once resume() has been called, since that clears the function name.
bool VisualScriptFunctionState::is_valid() const {
	if (function == StringName())
		return false;
	// Found by id, as the owner may have been freed. The saved instance pointer is compared but
	// not followed, and an owner whose script instance was replaced fails the comparison.
	Object *obj = ObjectDB::get_instance(instance_id);
	if (!obj || obj->get_script_instance() != instance)
		return false;
	if (!ObjectDB::get_instance(script_id))
		return false;
	return true;
}

// Receives the signal's arguments, then the caller's bindings, then the state. With 2 arguments
// and 1 binding p_argcount is 4: the state is at index 3, and resume() gets an array of the first
// 3.
Variant VisualScriptFunctionState::_signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_argcount == 0) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = 1;
		return Variant();
	}
	if (!Object::cast_to<VisualScriptFunctionState>((Object *)*p_args[p_argcount - 1])) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = p_argcount - 1;
		r_error.expected = Variant::OBJECT;
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;

	Array args;
	for (int i = 0; i < p_argcount - 1; i++)
		args.push_back(*p_args[i]);

	// The binding that kept this state alive goes with the connection once
	// the call is over; hold it meanwhile.
	Ref<VisualScriptFunctionState> self = *p_args[p_argcount - 1];
	return resume(args);
}

// Rebuilds the block from the saved copies and enters the loop again at the node that yielded. It
// can be called directly or through the connected signal.
Variant VisualScriptFunctionState::resume(Array p_args) {
	ERR_FAIL_COND_V(function==StringName(), Variant());
	if (!is_valid()) {
		// Clearing the name makes later calls stop at the first check, and the saved values are
		// released since nobody will use them.
		function = StringName();
		stack_values.clear();
		ERR_EXPLAIN("Resumed after yield, but the instance or its script is gone.");
		ERR_FAIL_V(Variant());
	}

	StringName func = function;
	// Cleared before the run, so a second resume coming from inside it is refused.
	function = StringName(); // each state resumes once

	VisualScriptInstance::Function *f = instance->functions.getptr(func);
	ERR_FAIL_COND_V(!f, Variant());
	VisualScriptNodeInstance **node = instance->instances.getptr(this->node);
	ERR_FAIL_COND_V(!node, Variant());

	VisualScriptInstance::Layout layout = instance->_layout(*f);
	ERR_FAIL_COND_V(layout.size > MAX_CALL_BLOCK_SIZE, Variant());
	// These comparisons guard the copying below, which would read beyond the saved data if the
	// sizes differed.
	ERR_FAIL_COND_V(stack_values.size() != f->max_stack, Variant());
	ERR_FAIL_COND_V(plain_data.size() != layout.size - layout.flow, Variant());

	uint8_t *block = (uint8_t *)alloca(layout.size);
	Variant *variant_stack = (Variant *)(block + layout.variants);
	// Each slot is constructed directly from its copy. The one that held the state was not copied
	// at the yield and gets its value below.
	for (int i = 0; i < f->max_stack; i++)
		new (&variant_stack[i]) Variant(stack_values[i]);
	// The block holds the values now, so the state need not keep the same objects alive any
	// longer.
	stack_values.clear();
	if (plain_data.size())
		memcpy(block + layout.flow, plain_data.ptr(), plain_data.size());
	plain_data.clear();

	// Goes into the slot the state was taken from, where the node finds the arguments as an Array
	// when stepped with START_MODE_RESUME_YIELD.
	variant_stack[working_mem_index] = p_args;

	Variant::CallError r_error;
	return instance->_call_internal(func, block, layout.size, *node, flow_stack_pos, pass, true, r_error);
}

void VisualScriptFunctionState::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("connect_to_signal", "obj", "signals", "args"), &VisualScriptFunctionState::connect_to_signal);
	ObjectTypeDB::bind_method(_MD("resume:Variant", "args"), &VisualScriptFunctionState::resume, Array());
	ObjectTypeDB::bind_method(_MD("is_valid"), &VisualScriptFunctionState::is_valid);
	// Bound with the raw argument array, because the number of arguments depends on the signal and
	// on the bindings.
	ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "_signal_callback", &VisualScriptFunctionState::_signal_callback, MethodInfo("_signal_callback"));
}

VisualScriptFunctionState::~VisualScriptFunctionState() {
}

// ---------------------------------------------------------------------------
// VisualScriptLanguage

VisualScriptLanguage *VisualScriptLanguage::singleton = nullptr;

void VisualScriptLanguage::add_register_func(const String &p_name, VisualScriptNodeRegisterFunc p_func) {
	// A name keeps its first function; registering it again is an error and changes nothing.
	ERR_FAIL_COND(register_funcs.has(p_name));
	register_funcs[p_name] = p_func;
}

Ref<VisualScriptNode> VisualScriptLanguage::create_node_from_name(const String &p_name) {
	ERR_FAIL_COND_V(!register_funcs.has(p_name), Ref<VisualScriptNode>());
	// The name is passed on, so one function can be registered under several names and still know
	// which node is wanted.
	return register_funcs[p_name](p_name);
}

void VisualScriptLanguage::get_registered_node_names(List<String> *r_names) {
	for (Map<String, VisualScriptNodeRegisterFunc>::Element *E = register_funcs.front(); E; E = E->next())
		r_names->push_back(E->key());
}

bool VisualScriptLanguage::debug_break(const String &p_error, bool p_allow_continue) {
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (debugger) {
		// Stored before debug() is entered, as the debugger is handed this language and not the
		// text. The result tells _report_error whether it still has to print.
		_debug_error = p_error;
		debugger->debug(this, p_allow_continue);
		return true;
	}
	return false;
}

// Unlike debug_break, this prints the error itself when no debugger is attached, so create() can
// ignore the result.
bool VisualScriptLanguage::debug_break_parse(const String &p_file, int p_node, const String &p_error) {
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (debugger) {
		_debug_error = p_error;
		debugger->debug(this, false);
		return true;
	}
	CharString f = p_file.utf8();
	_err_print_error("", f.get_data(), p_node, p_error, ERR_HANDLER_SCRIPT);
	return false;
}

Script *VisualScriptLanguage::create_script() const {
	return memnew(VisualScript);
}

VisualScriptLanguage::VisualScriptLanguage() {
	// create(), notification() and _report_error() use the pointer without a null test, so the
	// language has to be made before the first script instance and outlive the last.
	singleton = this;
}

VisualScriptLanguage::~VisualScriptLanguage() {
	// Leaves the pointer alone if a later language object has taken it over.
	if (singleton == this)
		singleton = nullptr;
}
