/*
 * Runtime side of the visual script nodes, together with their registration. Each node class holds
 * editable settings, and its instance() copies them into a small runtime object, so later edits to
 * the node do not reach an instance already made. The interpreter then calls step(), which reads
 * inputs through pointers, writes outputs in place and returns a sequence port number, optionally
 * joined with STEP_ bits for pushing the stack, leaving the function or yielding. Values that must
 * last between steps of one run live in the working memory whose size the instance declares.
 * Failures travel through r_error and r_error_str, not through the returned number.
 */
#include "modules/visual_script/visual_script_nodes.h"

#include "core/object_type_db.h"
#include "core/os/input.h"
#include "core/os/os.h"
#include "modules/vxscript/vx_functions.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"

typedef VisualScriptNodeInstance NI;

// Lets a step fail in one statement: it fills in both error outputs and gives back 0 for the step
// to return. That 0 looks the same as output port 0, so a caller has to look at r_error before it
// uses the number. CALL_INVALID_METHOD serves here as the general failure code, with the real
// cause in the message.
static int _error(Variant::CallError &r_error, String &r_error_str, const String &p_message) {
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	r_error_str = p_message;
	return 0;
}

// Prefers the tree that the owner is in. An owner that is not a Node, or a Node outside the tree,
// falls through to the main loop. The result is null when that main loop is not a SceneTree, so
// callers must test it.
static SceneTree *_tree_of(VisualScriptInstance *p_instance) {
	Node *node = Object::cast_to<Node>(p_instance->get_owner_ptr());
	// The owner is tested before get_tree() because the cast gives null for scripts on objects
	// that are not Nodes.
	if (node && node->get_tree())
		return node->get_tree();
	return Object::cast_to<SceneTree>(OS::get_singleton()->get_main_loop());
}

// The object of a node in the given call mode; null with an error set.
static Object *_base_object(VisualScriptInstance *p_instance, int p_call_mode, const NodePath &p_path, const Variant **p_inputs, Variant::CallError &r_error, String &r_error_str) {
	// The owner is the object that the script instance is attached to. SELF returns it directly,
	// while NODE_PATH uses it as the start of the path.
	Object *owner = p_instance->get_owner_ptr();
	switch (p_call_mode) {
		case VISUAL_SCRIPT_CALL_MODE_SELF:
			return owner;
		case VISUAL_SCRIPT_CALL_MODE_NODE_PATH: {
			Node *node = Object::cast_to<Node>(owner);
			// A path can only be resolved from a Node, so a script on another kind of object fails
			// here with a message instead of reaching has_node().
			if (!node) {
				_error(r_error, r_error_str, "Base object is not a Node!");
				return nullptr;
			}
			// Checked before get_node() so that a wrong path becomes a script error with the path
			// in its text.
			if (!node->has_node(p_path)) {
				_error(r_error, r_error_str, "Path does not lead to a Node: " + String(p_path));
				return nullptr;
			}
			return node->get_node(p_path);
		}
		// Instance mode: the object comes from input port 0. The node's own arguments therefore
		// begin at input 1, and callers have to shift their indices to match.
		default: {
			Object *obj = *p_inputs[0];
			if (!obj) {
				// A null instance has its own error code, unlike the path failures above. The text
				// is cleared because the code alone tells the cause.
				r_error.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
				r_error_str = String();
			}
			return obj;
		}
	}
}

// ---------------------------------------------------------------------------
// Function

PropertyInfo VisualScriptFunction::get_output_value_port_info(int p_idx) const {
	// The function node shows its arguments as output ports, so a port index is also an index into
	// arguments. An index out of range gives an empty PropertyInfo.
	ERR_FAIL_INDEX_V(p_idx, arguments.size(), PropertyInfo());
	return PropertyInfo(arguments[p_idx].type, arguments[p_idx].name);
}

// Inserts before p_index when that is an existing position, and appends otherwise. With two
// arguments, index 1 puts the new one between them, while 2, -1 or 50 puts it last.
void VisualScriptFunction::add_argument(Variant::Type p_type, const String &p_name, int p_index) {
	Argument arg;
	arg.name = p_name;
	arg.type = p_type;
	if (p_index >= 0 && p_index < arguments.size())
		arguments.insert(p_index, arg);
	else
		arguments.push_back(arg);
	// Arguments are output ports of this node, so whatever shows or wires the ports has to hear of
	// the change.
	ports_changed_notify();
}

// Arguments after the removed one move down by one, and their port numbers move with them. An
// index out of range changes nothing and sends no notice.
void VisualScriptFunction::remove_argument(int p_argidx) {
	ERR_FAIL_INDEX(p_argidx, arguments.size());
	arguments.remove(p_argidx);
	ports_changed_notify();
}

String VisualScriptFunction::get_argument_name(int p_argidx) const {
	ERR_FAIL_INDEX_V(p_argidx, arguments.size(), String());
	return arguments[p_argidx].name;
}

Variant::Type VisualScriptFunction::get_argument_type(int p_argidx) const {
	// NIL is also a type an argument can really have, so the return value alone does not tell a
	// bad index from an untyped argument.
	ERR_FAIL_INDEX_V(p_argidx, arguments.size(), Variant::NIL);
	return arguments[p_argidx].type;
}

void VisualScriptFunction::set_stack_less(bool p_enable) {
	stack_less = p_enable;
}

// Accepts 1 to 100000, both ends included. A value outside that range is reported and the old size
// stays.
void VisualScriptFunction::set_stack_size(int p_size) {
	ERR_FAIL_COND(p_size < 1 || p_size > 100000);
	stack_size = p_size;
}

// Rebuilds the list from the flat form that _get_arguments() writes: name, type, name, type. The
// two methods must keep the same order, or stored scripts would load with names and types swapped.
void VisualScriptFunction::_set_arguments(const Array &p_arguments) {
	arguments.clear();
	// The test on i + 1 makes sure a pair is complete before it is read. Five elements give two
	// arguments, from 0-1 and 2-3, and the fifth is left out. An empty array gives no arguments.
	for (int i = 0; i + 1 < p_arguments.size(); i += 2) {
		Argument arg;
		arg.name = p_arguments[i];
		arg.type = Variant::Type(int(p_arguments[i + 1]));
		arguments.push_back(arg);
	}
	// One notice after the loop covers the whole new list, so listeners do not see it half filled.
	ports_changed_notify();
}

// Types are stored as plain ints so that the array holds only simple values. _set_arguments()
// turns them back into Variant::Type.
Array VisualScriptFunction::_get_arguments() const {
	Array a;
	for (int i = 0; i < arguments.size(); i++) {
		a.push_back(arguments[i].name);
		a.push_back(int(arguments[i].type));
	}
	return a;
}

void VisualScriptFunction::_bind_methods() {
	// The -1 is the default for the last parameter, index, so a script call that leaves it out
	// appends the argument.
	ObjectTypeDB::bind_method(_MD("add_argument", "type", "name", "index"), &VisualScriptFunction::add_argument, -1);
	ObjectTypeDB::bind_method(_MD("remove_argument", "argidx"), &VisualScriptFunction::remove_argument);
	ObjectTypeDB::bind_method(_MD("get_argument_count"), &VisualScriptFunction::get_argument_count);
	ObjectTypeDB::bind_method(_MD("_set_arguments", "arguments"), &VisualScriptFunction::_set_arguments);
	ObjectTypeDB::bind_method(_MD("_get_arguments"), &VisualScriptFunction::_get_arguments);
	ObjectTypeDB::bind_method(_MD("set_stack_less", "enable"), &VisualScriptFunction::set_stack_less);
	ObjectTypeDB::bind_method(_MD("is_stack_less"), &VisualScriptFunction::is_stack_less);
	ObjectTypeDB::bind_method(_MD("set_stack_size", "size"), &VisualScriptFunction::set_stack_size);
	ObjectTypeDB::bind_method(_MD("get_stack_size"), &VisualScriptFunction::get_stack_size);
	// NOEDITOR keeps the raw array out of the inspector while it is still stored with the script.
	// The setter and getter are given by name and must match names bound above.
	ADD_PROPERTY(PropertyInfo(Variant::ARRAY, "arguments", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_arguments", "_get_arguments");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "stack/stackless"), "set_stack_less", "is_stack_less");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "stack/size"), "set_stack_size", "get_stack_size");
}

// Entry point of a function: the call's arguments arrive as inputs and are handed on to the output
// ports, where other nodes read them.
class VisualScriptNodeInstanceFunction : public VisualScriptNodeInstance {
public:
	// Number of arguments when the instance was made. It bounds both pointer arrays in step(),
	// which carry no length of their own.
	int count = 0;
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		for (int i = 0; i < count; i++)
			*p_outputs[i] = *p_inputs[i];
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptFunction::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceFunction *instance = memnew(VisualScriptNodeInstanceFunction);
	instance->count = arguments.size();
	return instance;
}

// ---------------------------------------------------------------------------
// Return

void VisualScriptReturn::set_enable_return_value(bool p_enable) {
	// Leaving early on an equal value avoids a ports notice when nothing changed. Many setters in
	// these nodes follow the same pattern.
	if (with_value == p_enable)
		return;
	with_value = p_enable;
	// The value port exists only while a value is returned, so switching this changes the node's
	// inputs.
	ports_changed_notify();
}

void VisualScriptReturn::set_return_type(int p_type) {
	// VARIANT_MAX itself is refused, as it is the count of types and not a type.
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
	type = Variant::Type(p_type);
}

void VisualScriptReturn::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_return_type", "type"), &VisualScriptReturn::set_return_type);
	ObjectTypeDB::bind_method(_MD("get_return_type"), &VisualScriptReturn::get_return_type);
	ObjectTypeDB::bind_method(_MD("set_enable_return_value", "enable"), &VisualScriptReturn::set_enable_return_value);
	ObjectTypeDB::bind_method(_MD("is_return_value_enabled"), &VisualScriptReturn::is_return_value_enabled);
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "return_value/enabled"), "set_enable_return_value", "is_return_value_enabled");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "return_value/type"), "set_return_type", "get_return_type");
}

// Ends the running function. The result is left in working memory slot 0, where the interpreter
// can pick it up, because this node has no output for it.
class VisualScriptNodeInstanceReturn : public VisualScriptNodeInstance {
public:
	// Guards the read of input 0 in step(): when it is false that pointer is not touched and the
	// result is nil.
	bool with_value = false;
	virtual int get_working_memory_size() const override { return 1; }
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		*p_working_mem = with_value ? *p_inputs[0] : Variant();
		// The bit tells the interpreter to leave the function, so no sequence port is followed.
		return STEP_EXIT_FUNCTION_BIT;
	}
};

VisualScriptNodeInstance *VisualScriptReturn::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceReturn *instance = memnew(VisualScriptNodeInstanceReturn);
	instance->with_value = with_value;
	return instance;
}

// ---------------------------------------------------------------------------
// Condition, While, Iterator, Sequence

String VisualScriptCondition::get_output_sequence_port_text(int p_port) const {
	switch (p_port) {
		case 0: return "true";
		case 1: return "false";
		default: return "done";
	}
}

// Runs in two visits. The first picks a branch and asks to be kept on the stack; when that branch
// has ended the node is visited again and goes on to the done port.
class VisualScriptNodeInstanceCondition : public VisualScriptNodeInstance {
public:
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		// This is the visit after the branch. Without this test the condition would be evaluated
		// again and the branch would run a second time.
		if (p_start_mode == START_MODE_CONTINUE_SEQUENCE)
			return 2;
		// Any Variant is accepted, through its own conversion to bool. An input of 5 gives 0 with
		// the push bit, so the true port runs; 0 gives 1 with the push bit.
		return (p_inputs[0]->operator bool() ? 0 : 1) | STEP_PUSH_STACK_BIT;
	}
};

VisualScriptNodeInstance *VisualScriptCondition::instance(VisualScriptInstance *p_instance) {
	return memnew(VisualScriptNodeInstanceCondition);
}

// Loops by being visited again after each run of the body. It keeps no state and ignores the start
// mode, since the first visit and the later ones do the same test.
class VisualScriptNodeInstanceWhile : public VisualScriptNodeInstance {
public:
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		// While the input is true, port 0 runs the body and the push bit brings control back here.
		// Once it is false, port 1 is returned without the bit, which ends the loop.
		if (p_inputs[0]->operator bool())
			return 0 | STEP_PUSH_STACK_BIT;
		return 1;
	}
};

VisualScriptNodeInstance *VisualScriptWhile::instance(VisualScriptInstance *p_instance) {
	return memnew(VisualScriptNodeInstanceWhile);
}

// Working memory: the container, the iterator.
class VisualScriptNodeInstanceIterator : public VisualScriptNodeInstance {
public:
	// Slot 0 keeps the container and slot 1 the position. Both have to outlast a single step, as
	// the loop body runs between two visits.
	virtual int get_working_memory_size() const override { return 2; }
	// For a container of two elements the visits return port 0, port 0 and then port 1. An empty
	// one returns port 1 on the first visit, so the body does not run.
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		bool valid = true;
		bool more;
		// Only the first visit reads the container from the input. Later visits go on with the
		// stored one, so wiring that yields another container in mid-loop does not restart or
		// redirect the loop.
		if (p_start_mode == START_MODE_BEGIN_SEQUENCE) {
			p_working_mem[0] = *p_inputs[0];
			// The return value and valid answer different questions: false with valid set means
			// there are no elements, while valid cleared means this type cannot be iterated at
			// all.
			more = p_working_mem[0].iter_init(p_working_mem[1], valid);
			if (!valid)
				return _error(r_error, r_error_str, "Input type not iterable: " + Variant::get_type_name(p_inputs[0]->get_type()));
		} else {
			// Moves the position in slot 1 on. It may only follow an iter_init() that worked,
			// because the format of that slot belongs to the container's type.
			more = p_working_mem[0].iter_next(p_working_mem[1], valid);
			if (!valid)
				return _error(r_error, r_error_str, "Iterator became invalid: " + Variant::get_type_name(p_inputs[0]->get_type()));
		}
		// Tested before iter_get(), because at the end the position no longer points at an
		// element.
		if (!more)
			return 1; // exit
		*p_outputs[0] = p_working_mem[0].iter_get(p_working_mem[1], valid);
		if (!valid)
			return _error(r_error, r_error_str, "Iterator became invalid");
		// The push bit brings control back for the next element once the body has run.
		return 0 | STEP_PUSH_STACK_BIT; // each
	}
};

VisualScriptNodeInstance *VisualScriptIterator::instance(VisualScriptInstance *p_instance) {
	return memnew(VisualScriptNodeInstanceIterator);
}

// At least one step is needed: the instance finds its last step by comparing step + 1 with steps,
// and with 0 steps that would not match at the start. A value out of range leaves the old count.
void VisualScriptSequence::set_steps(int p_steps) {
	ERR_FAIL_COND(p_steps < 1 || p_steps > VisualScript::MAX_SEQUENCE_OUTPUT + 1);
	if (steps == p_steps)
		return;
	steps = p_steps;
	ports_changed_notify();
}

void VisualScriptSequence::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_steps", "steps"), &VisualScriptSequence::set_steps);
	ObjectTypeDB::bind_method(_MD("get_steps"), &VisualScriptSequence::get_steps);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "steps", PROPERTY_HINT_RANGE, "1,64,1"), "set_steps", "get_steps");
}

// Working memory: the next step.
class VisualScriptNodeInstanceSequence : public VisualScriptNodeInstance {
public:
	// Must be at least 1, which set_steps() upholds for values set through it.
	int steps = 1;
	virtual int get_working_memory_size() const override { return 1; }
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		// Working memory may hold something from before, so the counter is set at the start of a
		// run. Visits that continue the sequence must not reset it, or port 0 would run for ever.
		if (p_start_mode == START_MODE_BEGIN_SEQUENCE)
			p_working_mem[0] = 0;
		// The current step also goes to output 0, so nodes after a port can read which step they
		// are in.
		int step = p_working_mem[0];
		*p_outputs[0] = step;
		// The last step is returned without the push bit, as there is nothing left to come back
		// for. A sequence of one step therefore passes straight through port 0.
		if (step + 1 == steps)
			return step;
		// The next step is stored before returning, because the next visit starts from this slot
		// alone.
		p_working_mem[0] = step + 1;
		return step | STEP_PUSH_STACK_BIT;
	}
};

VisualScriptNodeInstance *VisualScriptSequence::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSequence *instance = memnew(VisualScriptNodeInstanceSequence);
	instance->steps = steps;
	return instance;
}

// ---------------------------------------------------------------------------
// Constant, variables

void VisualScriptConstant::set_constant_type(int p_type) {
	// Only the numbers of real types pass, so the cast to Variant::Type further down is within
	// range.
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
	// This return also protects the value: setting the type that is already there does not replace
	// the constant with a default one.
	if (type == p_type)
		return;
	type = Variant::Type(p_type);
	Variant::CallError ce;
	// The old value does not fit the new type, so it gives way to the default of that type. Going
	// from STRING to INT drops the text and leaves 0.
	value = Variant::construct(type, nullptr, 0, ce);
	ports_changed_notify();
}

// Takes a value of any type. Giving 2.5 to a constant of type INT makes it REAL and does not round
// the number.
void VisualScriptConstant::set_constant_value(const Variant &p_value) {
	if (p_value.get_type() != type) {
		// The type follows the value.
		type = p_value.get_type();
		ports_changed_notify();
	}
	value = p_value;
}

void VisualScriptConstant::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_constant_type", "type"), &VisualScriptConstant::set_constant_type);
	ObjectTypeDB::bind_method(_MD("get_constant_type"), &VisualScriptConstant::get_constant_type);
	ObjectTypeDB::bind_method(_MD("set_constant_value", "value"), &VisualScriptConstant::set_constant_value);
	ObjectTypeDB::bind_method(_MD("get_constant_value"), &VisualScriptConstant::get_constant_value);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "constant/type"), "set_constant_type", "get_constant_type");
	// Declared as NIL because the value has no fixed type; it changes along with constant/type.
	ADD_PROPERTY(PropertyInfo(Variant::NIL, "constant/value"), "set_constant_value", "get_constant_value");
}

class VisualScriptNodeInstanceConstant : public VisualScriptNodeInstance {
public:
	// The node's value when the instance was made, written to the output unchanged on each step.
	Variant constant;
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		*p_outputs[0] = constant;
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptConstant::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceConstant *instance = memnew(VisualScriptNodeInstanceConstant);
	instance->constant = value;
	return instance;
}

void VisualScriptVariableGet::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_variable", "name"), &VisualScriptVariableGet::set_variable);
	ObjectTypeDB::bind_method(_MD("get_variable"), &VisualScriptVariableGet::get_variable);
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "variable/name"), "set_variable", "get_variable");
}

// Looks the variable up by name on every step, so it reads the value of that moment and not the
// one at creation.
class VisualScriptNodeInstanceVariableGet : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	StringName variable;
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		// The instance writes the value straight into the output and returns false for an unknown
		// name, which turns into a script error here.
		if (!instance->get_variable(variable, p_outputs[0]))
			return _error(r_error, r_error_str, "VariableGet not found: " + String(variable));
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptVariableGet::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceVariableGet *instance = memnew(VisualScriptNodeInstanceVariableGet);
	instance->instance = p_instance;
	instance->variable = variable;
	return instance;
}

void VisualScriptVariableSet::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_variable", "name"), &VisualScriptVariableSet::set_variable);
	ObjectTypeDB::bind_method(_MD("get_variable"), &VisualScriptVariableSet::get_variable);
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "variable/name"), "set_variable", "get_variable");
}

// Writes input 0 to a variable of the running script instance. It has no value output; other nodes
// read the result through a get node.
class VisualScriptNodeInstanceVariableSet : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	StringName variable;
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		// A false result means the variable could not be set, and the step fails with the name in
		// the message.
		if (!instance->set_variable(variable, *p_inputs[0]))
			return _error(r_error, r_error_str, "VariableSet not found: " + String(variable));
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptVariableSet::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceVariableSet *instance = memnew(VisualScriptNodeInstanceVariableSet);
	instance->instance = p_instance;
	instance->variable = variable;
	return instance;
}

// ---------------------------------------------------------------------------
// Operator

bool VisualScriptOperator::is_unary(Variant::Operator p_op) {
	return p_op == Variant::OP_NEGATE || p_op == Variant::OP_POSITIVE || p_op == Variant::OP_BIT_NEGATE || p_op == Variant::OP_NOT;
}

String VisualScriptOperator::get_caption() const {
	return Variant::get_operator_name(op);
}

void VisualScriptOperator::set_operator(int p_op) {
	// OP_MAX is the count of operators and is refused like any other value outside the range.
	ERR_FAIL_INDEX(p_op, Variant::OP_MAX);
	if (op == p_op)
		return;
	op = Variant::Operator(p_op);
	// A change such as from add to negate alters how many operands are needed, so the ports may
	// differ afterwards.
	ports_changed_notify();
}

void VisualScriptOperator::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_operator", "op"), &VisualScriptOperator::set_operator);
	ObjectTypeDB::bind_method(_MD("get_operator"), &VisualScriptOperator::get_operator);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "operator"), "set_operator", "get_operator");
}

class VisualScriptNodeInstanceOperator : public VisualScriptNodeInstance {
public:
	Variant::Operator op = Variant::OP_EQUAL;
	// Must agree with op, which is why instance() derives it from op and does not take it from
	// elsewhere. If it were wrong, step() would read an input that is not there or leave out the
	// second operand.
	bool unary = false;
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		bool valid = true;
		const Variant &a = *p_inputs[0];
		// For a unary operator there is no input 1, so an empty Variant stands in for it. The
		// conditional yields a temporary in both cases, and binding it to a const reference keeps
		// it alive to the end of the step.
		const Variant &b = unary ? Variant() : *p_inputs[1];
		// The result goes directly into output 0. Whether the operand types fit the operator is
		// known only here, as the inputs may be of any type at run time.
		Variant::evaluate(op, a, b, *p_outputs[0], valid);
		if (!valid) {
			if (unary)
				return _error(r_error, r_error_str, "Invalid operand for operator '" + Variant::get_operator_name(op) + "': " + Variant::get_type_name(a.get_type()) + ".");
			return _error(r_error, r_error_str, "Invalid operands for operator '" + Variant::get_operator_name(op) + "': " + Variant::get_type_name(a.get_type()) + " and " + Variant::get_type_name(b.get_type()) + ".");
		}
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptOperator::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceOperator *instance = memnew(VisualScriptNodeInstanceOperator);
	instance->op = op;
	instance->unary = is_unary(op);
	return instance;
}

// ---------------------------------------------------------------------------
// Function call

PropertyInfo VisualScriptFunctionCall::get_input_value_port_info(int p_idx) const {
	if (call_mode == VISUAL_SCRIPT_CALL_MODE_INSTANCE) {
		if (p_idx == 0)
			return PropertyInfo(Variant::OBJECT, "instance");
		p_idx--;
	}
	return PropertyInfo(Variant::NIL, "arg" + itos(p_idx));
}

void VisualScriptFunctionCall::set_call_mode(int p_mode) {
	// The three modes are 0 to 2 and match the three entries of the enum hint in _bind_methods().
	ERR_FAIL_INDEX(p_mode, 3);
	if (call_mode == p_mode)
		return;
	call_mode = p_mode;
	// Going to or from instance mode adds or removes the object port and shifts the argument ports
	// by one.
	ports_changed_notify();
}

void VisualScriptFunctionCall::set_argument_count(int p_count) {
	// The upper limit leaves room for the instance port: with it the node has up to MAX_DATA_PORT
	// + 1 inputs, the same bound that the signal nodes set on their arguments.
	ERR_FAIL_COND(p_count < 0 || p_count > VisualScript::MAX_DATA_PORT);
	if (argument_count == p_count)
		return;
	argument_count = p_count;
	ports_changed_notify();
}

void VisualScriptFunctionCall::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_call_mode", "mode"), &VisualScriptFunctionCall::set_call_mode);
	ObjectTypeDB::bind_method(_MD("get_call_mode"), &VisualScriptFunctionCall::get_call_mode);
	ObjectTypeDB::bind_method(_MD("set_base_path", "base_path"), &VisualScriptFunctionCall::set_base_path);
	ObjectTypeDB::bind_method(_MD("get_base_path"), &VisualScriptFunctionCall::get_base_path);
	ObjectTypeDB::bind_method(_MD("set_function", "function"), &VisualScriptFunctionCall::set_function);
	ObjectTypeDB::bind_method(_MD("get_function"), &VisualScriptFunctionCall::get_function);
	ObjectTypeDB::bind_method(_MD("set_argument_count", "count"), &VisualScriptFunctionCall::set_argument_count);
	ObjectTypeDB::bind_method(_MD("get_argument_count"), &VisualScriptFunctionCall::get_argument_count);
	// The editor passes on the position of the chosen entry as the number, so the order of these
	// words must stay in step with the call mode values.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "call/mode", PROPERTY_HINT_ENUM, "Self,Node Path,Instance"), "set_call_mode", "get_call_mode");
	ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "call/base_path"), "set_base_path", "get_base_path");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "call/function"), "set_function", "get_function");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "call/argument_count"), "set_argument_count", "get_argument_count");
}

// Calls a method by name on the owner, on a node found by path, or on whatever arrives at input 0.
// The target is found anew on each step, so a node that moved or was replaced is seen.
class VisualScriptNodeInstanceFunctionCall : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	int call_mode = 0;
	NodePath base_path;
	StringName function;
	// Counts the method's arguments alone; the instance port is not included.
	int argument_count = 0;

	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		// No arguments are copied: args points into the input array, and instance mode just moves
		// it one place forward. With inputs (object, 4, 7) the method gets 4 and 7.
		const Variant **args = p_inputs;
		if (call_mode == VISUAL_SCRIPT_CALL_MODE_INSTANCE) {
			args++;
			// Values such as strings or vectors are not objects and must be called through
			// Variant. An input of type OBJECT goes on to _base_object(), which also catches the
			// null object.
			if (p_inputs[0]->get_type() != Variant::OBJECT) {
				// Built-in methods of the value types.
				Variant base = *p_inputs[0];
				*p_outputs[0] = base.call(function, args, argument_count, r_error);
				return 0;
			}
		}
		Object *object = _base_object(instance, call_mode, base_path, p_inputs, r_error, r_error_str);
		// _base_object() has already set the error, so the 0 only ends the step.
		if (!object)
			return 0;
		*p_outputs[0] = object->call(function, args, argument_count, r_error);
		// The call reports a code but knows nothing of this text. The function name is added here
		// so that the error tells which call failed.
		if (r_error.error != Variant::CallError::CALL_OK && r_error_str == String())
			r_error_str = "On call to '" + String(function) + "':";
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptFunctionCall::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceFunctionCall *instance = memnew(VisualScriptNodeInstanceFunctionCall);
	instance->instance = p_instance;
	instance->call_mode = call_mode;
	instance->base_path = base_path;
	instance->function = function;
	instance->argument_count = argument_count;
	return instance;
}

// ---------------------------------------------------------------------------
// Property get and set

void VisualScriptPropertyGet::set_call_mode(int p_mode) {
	ERR_FAIL_INDEX(p_mode, 3);
	if (call_mode == p_mode)
		return;
	call_mode = p_mode;
	ports_changed_notify();
}

void VisualScriptPropertyGet::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_call_mode", "mode"), &VisualScriptPropertyGet::set_call_mode);
	ObjectTypeDB::bind_method(_MD("get_call_mode"), &VisualScriptPropertyGet::get_call_mode);
	ObjectTypeDB::bind_method(_MD("set_base_path", "base_path"), &VisualScriptPropertyGet::set_base_path);
	ObjectTypeDB::bind_method(_MD("get_base_path"), &VisualScriptPropertyGet::get_base_path);
	ObjectTypeDB::bind_method(_MD("set_property", "property"), &VisualScriptPropertyGet::set_property);
	ObjectTypeDB::bind_method(_MD("get_property"), &VisualScriptPropertyGet::get_property);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "property/mode", PROPERTY_HINT_ENUM, "Self,Node Path,Instance"), "set_call_mode", "get_call_mode");
	ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "property/base_path"), "set_base_path", "get_base_path");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "property/property"), "set_property", "get_property");
}

// Reads a property from an object or, in instance mode, also from a plain value, such as x of a
// vector.
class VisualScriptNodeInstancePropertyGet : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	int call_mode = 0;
	NodePath base_path;
	StringName property;

	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		bool valid = true;
		// The mode is tested first because p_inputs[0] exists only in instance mode; in the other
		// modes this node has no object input to look at.
		if (call_mode == VISUAL_SCRIPT_CALL_MODE_INSTANCE && p_inputs[0]->get_type() != Variant::OBJECT) {
			*p_outputs[0] = p_inputs[0]->get(String(property), &valid);
		} else {
			Object *object = _base_object(instance, call_mode, base_path, p_inputs, r_error, r_error_str);
			if (!object)
				return 0;
			*p_outputs[0] = object->get(property, &valid);
		}
		// Both ways of reading report through valid, so an unknown property name is handled once
		// for the two of them.
		if (!valid)
			return _error(r_error, r_error_str, "Invalid index property name: " + String(property));
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptPropertyGet::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstancePropertyGet *instance = memnew(VisualScriptNodeInstancePropertyGet);
	instance->instance = p_instance;
	instance->call_mode = call_mode;
	instance->base_path = base_path;
	instance->property = property;
	return instance;
}

// Outside instance mode the value is port 0; in instance mode the object takes that place and the
// value becomes port 1. step() has to pick the same index.
PropertyInfo VisualScriptPropertySet::get_input_value_port_info(int p_idx) const {
	if (call_mode == VISUAL_SCRIPT_CALL_MODE_INSTANCE && p_idx == 0)
		return PropertyInfo(Variant::OBJECT, "instance");
	return PropertyInfo(Variant::NIL, "value");
}

void VisualScriptPropertySet::set_call_mode(int p_mode) {
	ERR_FAIL_INDEX(p_mode, 3);
	if (call_mode == p_mode)
		return;
	call_mode = p_mode;
	ports_changed_notify();
}

void VisualScriptPropertySet::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_call_mode", "mode"), &VisualScriptPropertySet::set_call_mode);
	ObjectTypeDB::bind_method(_MD("get_call_mode"), &VisualScriptPropertySet::get_call_mode);
	ObjectTypeDB::bind_method(_MD("set_base_path", "base_path"), &VisualScriptPropertySet::set_base_path);
	ObjectTypeDB::bind_method(_MD("get_base_path"), &VisualScriptPropertySet::get_base_path);
	ObjectTypeDB::bind_method(_MD("set_property", "property"), &VisualScriptPropertySet::set_property);
	ObjectTypeDB::bind_method(_MD("get_property"), &VisualScriptPropertySet::get_property);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "property/mode", PROPERTY_HINT_ENUM, "Self,Node Path,Instance"), "set_call_mode", "get_call_mode");
	ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "property/base_path"), "set_base_path", "get_base_path");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "property/property"), "set_property", "get_property");
}

// Writes to objects only. There is no branch for plain values as in the get node, since a changed
// value would have to be handed back through an output; the index set node works that way.
class VisualScriptNodeInstancePropertySet : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	int call_mode = 0;
	NodePath base_path;
	StringName property;

	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		Object *object = _base_object(instance, call_mode, base_path, p_inputs, r_error, r_error_str);
		if (!object)
			return 0;
		bool valid = true;
		// The index follows the port layout: input 1 in instance mode, where input 0 is the
		// object, and input 0 otherwise.
		object->set(property, *p_inputs[call_mode == VISUAL_SCRIPT_CALL_MODE_INSTANCE ? 1 : 0], &valid);
		if (!valid)
			return _error(r_error, r_error_str, "Invalid set value '" + String(property) + "' on object of type " + object->get_type() + ".");
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptPropertySet::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstancePropertySet *instance = memnew(VisualScriptNodeInstancePropertySet);
	instance->instance = p_instance;
	instance->call_mode = call_mode;
	instance->base_path = base_path;
	instance->property = property;
	return instance;
}

// ---------------------------------------------------------------------------
// Emit signal

void VisualScriptEmitSignal::set_argument_count(int p_count) {
	// The limit is MAX_DATA_PORT + 1 because the signal goes out from the owner, so no port is
	// taken up by an object.
	ERR_FAIL_COND(p_count < 0 || p_count > VisualScript::MAX_DATA_PORT + 1);
	if (argument_count == p_count)
		return;
	argument_count = p_count;
	ports_changed_notify();
}

void VisualScriptEmitSignal::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_signal", "name"), &VisualScriptEmitSignal::set_signal);
	ObjectTypeDB::bind_method(_MD("get_signal"), &VisualScriptEmitSignal::get_signal);
	ObjectTypeDB::bind_method(_MD("set_argument_count", "count"), &VisualScriptEmitSignal::set_argument_count);
	ObjectTypeDB::bind_method(_MD("get_argument_count"), &VisualScriptEmitSignal::get_argument_count);
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "signal/signal"), "set_signal", "get_signal");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "signal/argument_count"), "set_argument_count", "get_argument_count");
}

// Emits from the object that the script is attached to. The inputs are the signal's arguments from
// index 0 on and are passed along without copying.
class VisualScriptNodeInstanceEmitSignal : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	StringName signal;
	int argument_count = 0;
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		instance->get_owner_ptr()->emit_signal(signal, p_inputs, argument_count);
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptEmitSignal::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceEmitSignal *instance = memnew(VisualScriptNodeInstanceEmitSignal);
	instance->instance = p_instance;
	instance->signal = signal;
	instance->argument_count = argument_count;
	return instance;
}

// ---------------------------------------------------------------------------
// Built-in functions

int VisualScriptBuiltinFunc::get_input_value_port_count() const {
	VXFunctions::Function f = VXFunctions::find_function(function);
	// An unknown name has no arity to ask for, so the node shows no inputs.
	if (f == VXFunctions::FUNC_MAX)
		return 0;
	VXFunctions::Arity arity = VXFunctions::get_arity(f);
	if (argument_count >= 0) {
		int count = argument_count;
		if (count < arity.min)
			count = arity.min;
		// A negative arity.max means there is no upper limit, and the count is then bounded only
		// from below.
		if (arity.max >= 0 && count > arity.max)
			count = arity.max;
		return count;
	}
	// With no count set, a function with a limit shows all its ports. One without a limit shows
	// its minimum, but at least one port: a minimum of 0 gives 1, and a minimum of 3 gives 3.
	return arity.max >= 0 ? arity.max : (arity.min > 1 ? arity.min : 1);
}

// The name is stored without being checked. An unknown one shows up later, as zero ports and as a
// null result from instance().
void VisualScriptBuiltinFunc::set_function(const String &p_function) {
	if (function == p_function)
		return;
	function = p_function;
	ports_changed_notify();
}

void VisualScriptBuiltinFunc::set_argument_count(int p_count) {
	// -1 is allowed and means that no count is set, which leaves the number of ports to the
	// function's arity.
	ERR_FAIL_COND(p_count < -1 || p_count > VisualScript::MAX_DATA_PORT + 1);
	if (argument_count == p_count)
		return;
	argument_count = p_count;
	ports_changed_notify();
}

// Switches between a node that runs in the sequence and one that only supplies data, hence the
// notice about the ports.
void VisualScriptBuiltinFunc::set_sequenced(bool p_sequenced) {
	if (sequenced == p_sequenced)
		return;
	sequenced = p_sequenced;
	ports_changed_notify();
}

void VisualScriptBuiltinFunc::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_function", "name"), &VisualScriptBuiltinFunc::set_function);
	ObjectTypeDB::bind_method(_MD("get_function"), &VisualScriptBuiltinFunc::get_function);
	ObjectTypeDB::bind_method(_MD("set_argument_count", "count"), &VisualScriptBuiltinFunc::set_argument_count);
	ObjectTypeDB::bind_method(_MD("get_argument_count"), &VisualScriptBuiltinFunc::get_argument_count);
	ObjectTypeDB::bind_method(_MD("set_sequenced", "enable"), &VisualScriptBuiltinFunc::set_sequenced);
	ObjectTypeDB::bind_method(_MD("is_sequenced"), &VisualScriptBuiltinFunc::is_sequenced);
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "function/name"), "set_function", "get_function");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "function/argument_count"), "set_argument_count", "get_argument_count");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "function/sequenced"), "set_sequenced", "is_sequenced");
}

class VisualScriptNodeInstanceBuiltinFunc : public VisualScriptNodeInstance {
public:
	VXFunctions::Function func = VXFunctions::FUNC_MAX;
	// Taken from get_input_value_port_count() and not from the raw setting, so it equals the
	// number of connected inputs and lies within the function's arity.
	int count = 0;
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		Variant ret;
		// The result goes to a local first, because on failure ret may hold an error text, which
		// must not reach the output port.
		VXFunctions::call(func, p_inputs, count, ret, r_error);
		if (r_error.error != Variant::CallError::CALL_OK) {
			// A String in ret is the function's own explanation and is preferred. Otherwise the
			// function's name is all that can be added to the error code.
			if (ret.get_type() == Variant::STRING)
				r_error_str = ret;
			else
				r_error_str = String("On call to '") + VXFunctions::get_func_name(func) + "':";
			return 0;
		}
		*p_outputs[0] = ret;
		return 0;
	}
};

// May return null, unlike the other nodes' instance() methods, so the code that builds a function
// has to check for it. The name is resolved once here, and steps then use the number.
VisualScriptNodeInstance *VisualScriptBuiltinFunc::instance(VisualScriptInstance *p_instance) {
	VXFunctions::Function f = VXFunctions::find_function(function);
	if (f == VXFunctions::FUNC_MAX)
		return nullptr; // an unknown function cannot run
	VisualScriptNodeInstanceBuiltinFunc *instance = memnew(VisualScriptNodeInstanceBuiltinFunc);
	instance->func = f;
	instance->count = get_input_value_port_count();
	return instance;
}

// ---------------------------------------------------------------------------
// Self, scene node, scene tree, input action

class VisualScriptNodeInstanceSelf : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		*p_outputs[0] = instance->get_owner_ptr();
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptSelf::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSelf *instance = memnew(VisualScriptNodeInstanceSelf);
	instance->instance = p_instance;
	return instance;
}

void VisualScriptSceneNode::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_node_path", "path"), &VisualScriptSceneNode::set_node_path);
	ObjectTypeDB::bind_method(_MD("get_node_path"), &VisualScriptSceneNode::get_node_path);
	ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "node_path"), "set_node_path", "get_node_path");
}

class VisualScriptNodeInstanceSceneNode : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	NodePath path;
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		// Always resolves by path, starting from the owner. The inputs are passed along only
		// because the signature asks for them; this mode does not read them.
		Object *object = _base_object(instance, VISUAL_SCRIPT_CALL_MODE_NODE_PATH, path, p_inputs, r_error, r_error_str);
		*p_outputs[0] = object;
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptSceneNode::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSceneNode *instance = memnew(VisualScriptNodeInstanceSceneNode);
	instance->instance = p_instance;
	instance->path = path;
	return instance;
}

class VisualScriptNodeInstanceSceneTree : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		SceneTree *tree = _tree_of(instance);
		// Happens when the owner is in no tree and the main loop is of another kind.
		if (!tree)
			return _error(r_error, r_error_str, "There is no scene tree.");
		*p_outputs[0] = tree;
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptSceneTree::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSceneTree *instance = memnew(VisualScriptNodeInstanceSceneTree);
	instance->instance = p_instance;
	return instance;
}

void VisualScriptInputAction::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_action_name", "name"), &VisualScriptInputAction::set_action_name);
	ObjectTypeDB::bind_method(_MD("get_action_name"), &VisualScriptInputAction::get_action_name);
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "action"), "set_action_name", "get_action_name");
}

class VisualScriptNodeInstanceInputAction : public VisualScriptNodeInstance {
public:
	StringName action;
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		Input *input = Input::get_singleton();
		*p_outputs[0] = input ? input->is_action_pressed(action) : false;
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptInputAction::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceInputAction *instance = memnew(VisualScriptNodeInstanceInputAction);
	instance->action = action;
	return instance;
}

// ---------------------------------------------------------------------------
// Index get and set

class VisualScriptNodeInstanceIndexGet : public VisualScriptNodeInstance {
public:
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		bool valid = true;
		*p_outputs[0] = p_inputs[0]->get(*p_inputs[1], &valid);
		if (!valid)
			return _error(r_error, r_error_str, "Invalid get: " + Variant::get_type_name(p_inputs[0]->get_type()) + "[" + String(*p_inputs[1]) + "]");
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptIndexGet::instance(VisualScriptInstance *p_instance) {
	return memnew(VisualScriptNodeInstanceIndexGet);
}

// The order base, index, value is the one in which step() reads inputs 0, 1 and 2.
PropertyInfo VisualScriptIndexSet::get_input_value_port_info(int p_idx) const {
	switch (p_idx) {
		case 0: return PropertyInfo(Variant::NIL, "base");
		case 1: return PropertyInfo(Variant::NIL, "index");
		default: return PropertyInfo(Variant::NIL, "value");
	}
}

// Inputs are read-only, so the change is made to a local Variant that is then sent out. For a
// value type such as a vector the source keeps its old content, and the script must use the output
// to see the change.
class VisualScriptNodeInstanceIndexSet : public VisualScriptNodeInstance {
public:
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		bool valid = true;
		Variant base = *p_inputs[0];
		// The output is written only after this has worked, so a failed set leaves it as it was.
		base.set(*p_inputs[1], *p_inputs[2], &valid);
		if (!valid)
			return _error(r_error, r_error_str, "Invalid set: " + Variant::get_type_name(p_inputs[0]->get_type()) + "[" + String(*p_inputs[1]) + "]");
		*p_outputs[0] = base;
		return 0;
	}
};

VisualScriptNodeInstance *VisualScriptIndexSet::instance(VisualScriptInstance *p_instance) {
	return memnew(VisualScriptNodeInstanceIndexSet);
}

// ---------------------------------------------------------------------------
// Yield and yield on a signal

void VisualScriptYield::set_yield_mode(int p_mode) {
	// The three modes are numbered 0 to 2, in the order of the enum hint below.
	ERR_FAIL_INDEX(p_mode, 3);
	yield_mode = YieldMode(p_mode);
}

void VisualScriptYield::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_yield_mode", "mode"), &VisualScriptYield::set_yield_mode);
	ObjectTypeDB::bind_method(_MD("get_yield_mode"), &VisualScriptYield::get_yield_mode);
	ObjectTypeDB::bind_method(_MD("set_wait_time", "sec"), &VisualScriptYield::set_wait_time);
	ObjectTypeDB::bind_method(_MD("get_wait_time"), &VisualScriptYield::get_wait_time);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Frame,FixedFrame,Time"), "set_yield_mode", "get_yield_mode");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "wait_time"), "set_wait_time", "get_wait_time");
	BIND_CONSTANT(YIELD_FRAME);
	BIND_CONSTANT(YIELD_FIXED_FRAME);
	BIND_CONSTANT(YIELD_WAIT);
}

// Pauses the function in two visits. The first connects a function state to a signal and yields;
// the second comes when that signal has fired and just goes on at port 0.
class VisualScriptNodeInstanceYield : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	VisualScriptYield::YieldMode mode = VisualScriptYield::YIELD_FRAME;
	// Read in the YIELD_WAIT case alone; the frame modes ignore it.
	float wait_time = 0;

	virtual int get_working_memory_size() const override { return 1; }
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		// Must come before the rest. Otherwise the resumed function would connect to the next
		// signal and wait again without end.
		if (p_start_mode == START_MODE_RESUME_YIELD)
			return 0;
		SceneTree *tree = _tree_of(instance);
		if (!tree)
			return _error(r_error, r_error_str, "Main Loop is not SceneTree");

		// The state stands for the paused function. It is made only once the tree is known, so a
		// failure leaves nothing connected.
		Ref<VisualScriptFunctionState> state;
		state.instance();
		switch (mode) {
			case VisualScriptYield::YIELD_FRAME:
				// Resumes at the tree's next idle frame. The empty Array means that no extra
				// arguments are bound to the connection.
				state->connect_to_signal(tree, "idle_frame", Array());
				break;
			case VisualScriptYield::YIELD_FIXED_FRAME:
				state->connect_to_signal(tree, "fixed_frame", Array());
				break;
			case VisualScriptYield::YIELD_WAIT: {
				// Each wait makes a timer of its own, so several paused functions do not disturb
				// one another.
				Ref<SceneTreeTimer> timer = tree->create_timer(wait_time);
				state->connect_to_signal(timer.ptr(), "timeout", Array());
			} break;
		}
		*p_working_mem = state;
		// The bit makes the interpreter stop here and take the state from working memory slot 0,
		// so the slot has to be filled before this return.
		return STEP_YIELD_BIT;
	}
};

VisualScriptNodeInstance *VisualScriptYield::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceYield *instance = memnew(VisualScriptNodeInstanceYield);
	instance->instance = p_instance;
	instance->mode = yield_mode;
	instance->wait_time = wait_time;
	return instance;
}

void VisualScriptYieldSignal::set_call_mode(int p_mode) {
	ERR_FAIL_INDEX(p_mode, 3);
	if (call_mode == p_mode)
		return;
	call_mode = p_mode;
	ports_changed_notify();
}

// Here the arguments are outputs: they show what the signal carried when it fired. The count is
// set by hand and need not match the signal.
void VisualScriptYieldSignal::set_argument_count(int p_count) {
	ERR_FAIL_COND(p_count < 0 || p_count > VisualScript::MAX_DATA_PORT + 1);
	if (argument_count == p_count)
		return;
	argument_count = p_count;
	ports_changed_notify();
}

void VisualScriptYieldSignal::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_call_mode", "mode"), &VisualScriptYieldSignal::set_call_mode);
	ObjectTypeDB::bind_method(_MD("get_call_mode"), &VisualScriptYieldSignal::get_call_mode);
	ObjectTypeDB::bind_method(_MD("set_base_path", "base_path"), &VisualScriptYieldSignal::set_base_path);
	ObjectTypeDB::bind_method(_MD("get_base_path"), &VisualScriptYieldSignal::get_base_path);
	ObjectTypeDB::bind_method(_MD("set_signal", "signal"), &VisualScriptYieldSignal::set_signal);
	ObjectTypeDB::bind_method(_MD("get_signal"), &VisualScriptYieldSignal::get_signal);
	ObjectTypeDB::bind_method(_MD("set_argument_count", "count"), &VisualScriptYieldSignal::set_argument_count);
	ObjectTypeDB::bind_method(_MD("get_argument_count"), &VisualScriptYieldSignal::get_argument_count);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "signal/mode", PROPERTY_HINT_ENUM, "Self,Node Path,Instance"), "set_call_mode", "get_call_mode");
	ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "signal/base_path"), "set_base_path", "get_base_path");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "signal/signal"), "set_signal", "get_signal");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "signal/argument_count"), "set_argument_count", "get_argument_count");
}

// Waits for a signal of any object that _base_object() can find. Working memory slot 0 has two
// uses: it holds the function state when yielding and the signal's arguments when the function is
// resumed.
class VisualScriptNodeInstanceYieldSignal : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	int call_mode = 0;
	NodePath base_path;
	StringName signal;
	int argument_count = 0;

	virtual int get_working_memory_size() const override { return 1; }
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override {
		// The object is not looked up again on resuming, since it may have been freed or moved
		// while the function waited.
		if (p_start_mode == START_MODE_RESUME_YIELD) {
			// The signal's arguments, as resume() stored them.
			Array args = *p_working_mem;
			// The loop runs over the declared outputs and not over what arrived. With three
			// outputs and two arguments the third becomes nil; with four arguments the last one is
			// dropped.
			for (int i = 0; i < argument_count; i++)
				*p_outputs[i] = i < args.size() ? args[i] : Variant();
			return 0;
		}
		Object *object = _base_object(instance, call_mode, base_path, p_inputs, r_error, r_error_str);
		// An unresolved object ends the step without the yield bit, so the function does not pause
		// for a signal that cannot come.
		if (!object)
			return 0;
		Ref<VisualScriptFunctionState> state;
		state.instance();
		state->connect_to_signal(object, signal, Array());
		*p_working_mem = state;
		return STEP_YIELD_BIT;
	}
};

VisualScriptNodeInstance *VisualScriptYieldSignal::instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceYieldSignal *instance = memnew(VisualScriptNodeInstanceYieldSignal);
	instance->instance = p_instance;
	instance->call_mode = call_mode;
	instance->base_path = base_path;
	instance->signal = signal;
	instance->argument_count = argument_count;
	return instance;
}

// ---------------------------------------------------------------------------
// Registration under the library names

template <class T>
static Ref<VisualScriptNode> create_node_generic(const String &p_name) {
	Ref<T> node;
	node.instance();
	return node;
}

// Makes the same node type as the plain return entry, with the value port already switched on.
static Ref<VisualScriptNode> create_return_with_value(const String &p_name) {
	Ref<VisualScriptReturn> node;
	node.instance();
	node->set_enable_return_value(true);
	return node;
}

// One factory serves all built-in functions, so it has to learn from the entry's name which one is
// meant.
static Ref<VisualScriptNode> create_builtin_func(const String &p_name) {
	// Slices count from 0: "functions/built_in/sin" gives "functions", "built_in" and "sin". If
	// the prefix gets more or fewer parts, this index has to change with it.
	String name = p_name.get_slice("/", 2);
	Ref<VisualScriptBuiltinFunc> node;
	node.instance();
	node->set_function(name);
	VXFunctions::Function f = VXFunctions::find_function(name);
	// Functions without effects are data nodes, evaluated where they are read.
	node->set_sequenced(f == VXFunctions::FUNC_MAX || !VXFunctions::is_deterministic(f));
	return node;
}

// The mode is a template argument because a plain function pointer cannot carry data; each mode
// becomes a function of its own.
template <int MODE>
static Ref<VisualScriptNode> create_yield(const String &p_name) {
	Ref<VisualScriptYield> node;
	node.instance();
	node->set_yield_mode(MODE);
	return node;
}

// As with the yield factory, the operator is fixed at compile time, so each library entry gets its
// own function without having to read the name.
template <Variant::Operator OP>
static Ref<VisualScriptNode> create_operator(const String &p_name) {
	Ref<VisualScriptOperator> node;
	node.instance();
	node->set_operator(OP);
	return node;
}

// The functions to offer in the library, in this order. The closing nullptr ends the loop that
// reads the list, so new names go before it.
static const char *builtin_library_names[] = {
	"sin", "cos", "tan", "sinh", "cosh", "tanh", "asin", "acos", "atan", "atan2", "sqrt", "fmod", "fposmod",
	"floor", "ceil", "round", "abs", "sign", "pow", "log", "exp", "isnan", "isinf", "ease", "decimals",
	"stepify", "lerp", "dectime", "randomize", "rand", "randf", "random", "seed", "randseed", "deg2rad",
	"rad2deg", "linear2db", "db2linear", "max", "min", "clamp", "nearest_po2", "weakref", "funcref",
	"convert", "typeof", "type_exists", "char", "str", "print", "printerr", "printraw", "var2str",
	"str2var", "var2bytes", "bytes2var", nullptr
};

// Makes the types known to ObjectTypeDB, then lists the ready-made entries that create them.
// VisualScriptLanguage::singleton must be set before this is called. The slashes in the names form
// groups, and several entries may create the same type with different settings.
void register_visual_script_nodes() {
	// Registered as a type like the others, but given no library entry below.
	ObjectTypeDB::register_type<VisualScriptFunction>();
	ObjectTypeDB::register_type<VisualScriptReturn>();
	ObjectTypeDB::register_type<VisualScriptCondition>();
	ObjectTypeDB::register_type<VisualScriptWhile>();
	ObjectTypeDB::register_type<VisualScriptIterator>();
	ObjectTypeDB::register_type<VisualScriptSequence>();
	ObjectTypeDB::register_type<VisualScriptConstant>();
	ObjectTypeDB::register_type<VisualScriptVariableGet>();
	ObjectTypeDB::register_type<VisualScriptVariableSet>();
	ObjectTypeDB::register_type<VisualScriptOperator>();
	ObjectTypeDB::register_type<VisualScriptFunctionCall>();
	ObjectTypeDB::register_type<VisualScriptPropertyGet>();
	ObjectTypeDB::register_type<VisualScriptPropertySet>();
	ObjectTypeDB::register_type<VisualScriptEmitSignal>();
	ObjectTypeDB::register_type<VisualScriptBuiltinFunc>();
	ObjectTypeDB::register_type<VisualScriptSelf>();
	ObjectTypeDB::register_type<VisualScriptSceneNode>();
	ObjectTypeDB::register_type<VisualScriptSceneTree>();
	ObjectTypeDB::register_type<VisualScriptInputAction>();
	ObjectTypeDB::register_type<VisualScriptIndexGet>();
	ObjectTypeDB::register_type<VisualScriptIndexSet>();
	ObjectTypeDB::register_type<VisualScriptYield>();
	ObjectTypeDB::register_type<VisualScriptYieldSignal>();

	VisualScriptLanguage *l = VisualScriptLanguage::singleton;
	l->add_register_func("flow_control/return", create_node_generic<VisualScriptReturn>);
	l->add_register_func("flow_control/return_with_value", create_return_with_value);
	l->add_register_func("flow_control/condition", create_node_generic<VisualScriptCondition>);
	l->add_register_func("flow_control/while", create_node_generic<VisualScriptWhile>);
	l->add_register_func("flow_control/iterator", create_node_generic<VisualScriptIterator>);
	l->add_register_func("flow_control/sequence", create_node_generic<VisualScriptSequence>);

	l->add_register_func("functions/call", create_node_generic<VisualScriptFunctionCall>);
	l->add_register_func("functions/set", create_node_generic<VisualScriptPropertySet>);
	l->add_register_func("functions/get", create_node_generic<VisualScriptPropertyGet>);
	l->add_register_func("functions/emit_signal", create_node_generic<VisualScriptEmitSignal>);
	for (int i = 0; builtin_library_names[i]; i++) {
		// A name that VXFunctions does not know is left out, so the library does not offer an
		// entry whose instance() would return null.
		if (VXFunctions::find_function(builtin_library_names[i]) != VXFunctions::FUNC_MAX)
			l->add_register_func(String("functions/built_in/") + builtin_library_names[i], create_builtin_func);
	}
	l->add_register_func("functions/wait/wait_frame", create_yield<VisualScriptYield::YIELD_FRAME>);
	l->add_register_func("functions/wait/wait_fixed_frame", create_yield<VisualScriptYield::YIELD_FIXED_FRAME>);
	l->add_register_func("functions/wait/wait_time", create_yield<VisualScriptYield::YIELD_WAIT>);
	// The same factory and mode as wait_frame, offered under a second name. The mode can be
	// changed on the node afterwards.
	l->add_register_func("functions/yield", create_yield<VisualScriptYield::YIELD_FRAME>);
	l->add_register_func("functions/yield_signal", create_node_generic<VisualScriptYieldSignal>);

	l->add_register_func("data/set_variable", create_node_generic<VisualScriptVariableSet>);
	l->add_register_func("data/get_variable", create_node_generic<VisualScriptVariableGet>);
	l->add_register_func("data/scene_node", create_node_generic<VisualScriptSceneNode>);
	l->add_register_func("data/scene_tree", create_node_generic<VisualScriptSceneTree>);
	l->add_register_func("data/self", create_node_generic<VisualScriptSelf>);
	l->add_register_func("data/action", create_node_generic<VisualScriptInputAction>);

	l->add_register_func("constants/constant", create_node_generic<VisualScriptConstant>);

	l->add_register_func("index/get_index", create_node_generic<VisualScriptIndexGet>);
	l->add_register_func("index/set_index", create_node_generic<VisualScriptIndexSet>);

	l->add_register_func("operators/compare/equal", create_operator<Variant::OP_EQUAL>);
	l->add_register_func("operators/compare/not_equal", create_operator<Variant::OP_NOT_EQUAL>);
	l->add_register_func("operators/compare/less", create_operator<Variant::OP_LESS>);
	l->add_register_func("operators/compare/less_equal", create_operator<Variant::OP_LESS_EQUAL>);
	l->add_register_func("operators/compare/greater", create_operator<Variant::OP_GREATER>);
	l->add_register_func("operators/compare/greater_equal", create_operator<Variant::OP_GREATER_EQUAL>);
	l->add_register_func("operators/math/add", create_operator<Variant::OP_ADD>);
	l->add_register_func("operators/math/subtract", create_operator<Variant::OP_SUBTRACT>);
	l->add_register_func("operators/math/multiply", create_operator<Variant::OP_MULTIPLY>);
	l->add_register_func("operators/math/divide", create_operator<Variant::OP_DIVIDE>);
	l->add_register_func("operators/math/negate", create_operator<Variant::OP_NEGATE>);
	l->add_register_func("operators/math/positive", create_operator<Variant::OP_POSITIVE>);
	// The entry is called remainder, while the operator behind it is OP_MODULE.
	l->add_register_func("operators/math/remainder", create_operator<Variant::OP_MODULE>);
	l->add_register_func("operators/math/string_concat", create_operator<Variant::OP_STRING_CONCAT>);
	l->add_register_func("operators/bitwise/shift_left", create_operator<Variant::OP_SHIFT_LEFT>);
	l->add_register_func("operators/bitwise/shift_right", create_operator<Variant::OP_SHIFT_RIGHT>);
	l->add_register_func("operators/bitwise/bit_and", create_operator<Variant::OP_BIT_AND>);
	l->add_register_func("operators/bitwise/bit_or", create_operator<Variant::OP_BIT_OR>);
	l->add_register_func("operators/bitwise/bit_xor", create_operator<Variant::OP_BIT_XOR>);
	l->add_register_func("operators/bitwise/bit_negate", create_operator<Variant::OP_BIT_NEGATE>);
	l->add_register_func("operators/logic/and", create_operator<Variant::OP_AND>);
	l->add_register_func("operators/logic/or", create_operator<Variant::OP_OR>);
	l->add_register_func("operators/logic/xor", create_operator<Variant::OP_XOR>);
	l->add_register_func("operators/logic/not", create_operator<Variant::OP_NOT>);
	l->add_register_func("operators/logic/in", create_operator<Variant::OP_IN>);
}
