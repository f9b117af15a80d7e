/*
 * Turns a VXParser tree into VXFunction bytecode and fills in a VXScript. compile() enters at the
 * root class; _parse_class() resolves the base, records members, constants and signals, recurses
 * into subclasses, then hands functions to _parse_function(), which uses _parse_block() for
 * statements and _parse_expression() for values. An expression yields an address word, or a
 * negative number on failure. One CodeGen per function gathers opcodes, constants, names and line
 * data, while temporaries sit in stack slots above the arguments and locals. A finished function
 * is verified and predecoded before the script takes it.
 */
#include "modules/vxscript/vx_compiler.h"

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"

typedef VXParser P;
typedef VXFunction F;

// An address word keeps the kind above the low ADDR_BITS bits and the index below them. With 24
// index bits, kind 2 and index 5 give 0x02000005. Kinds must leave the sign bit clear, because
// callers treat a negative address as failure.
#define ADDR(m_kind, m_index) (((m_kind) << F::ADDR_BITS) | (m_index))
// The cast makes the shift unsigned, so the kind comes out as a plain number without sign
// extension.
#define ADDR_KIND(m_addr) ((unsigned int)(m_addr) >> F::ADDR_BITS)
#define STACK_ADDR(m_slot) ADDR(F::ADDR_TYPE_STACK, (m_slot))
// Stands in where an instruction needs an operand but the source gives none: a bare return, or the
// absent arguments of range().
#define NIL_ADDR ADDR(F::ADDR_TYPE_NIL, 0)

// Slots, constants and names are 24-bit indices in address words.
static const int MAX_INDEX = F::ADDR_MASK;

// Binding a name that is already visible replaces its slot in stack_identifiers, so an inner local
// shadows an outer one until pop_stack_identifiers() puts the saved map back.
void VXCompiler::CodeGen::add_stack_identifier(const StringName &p_id, int p_stackpos) {
	stack_identifiers[p_id] = p_stackpos;
	if (debug_stack) {
		// Tracked separately from stack_identifiers so that the pop can tell the names of this
		// block from those it inherited.
		block_identifiers[p_id] = p_stackpos;
		VXFunction::StackDebug sd;
		sd.added = true;
		sd.line = current_line;
		sd.identifier = p_id;
		sd.pos = p_stackpos;
		stack_debug.push_back(sd);
	}
}

// Saves a copy of the visible names and leaves the live map filled, so the new block still sees
// outer locals. The block's own list, in contrast, starts empty.
void VXCompiler::CodeGen::push_stack_identifiers() {
	stack_id_stack.push_back(stack_identifiers);
	if (debug_stack) {
		block_identifier_stack.push_back(block_identifiers);
		block_identifiers.clear();
	}
}

// Undoes one push. A pop without a matching push returns without touching the maps. Function
// arguments are added before the first push, so no block's pop removes them.
void VXCompiler::CodeGen::pop_stack_identifiers() {
	if (stack_id_stack.size() == 0)
		return;
	stack_identifiers = stack_id_stack[stack_id_stack.size() - 1];
	stack_id_stack.resize(stack_id_stack.size() - 1);
	if (debug_stack) {
		// Writes a removal record for the names this block declared, stamped with the current
		// line, to pair with the records from add_stack_identifier(). This lets a debugger tell
		// which name a reused slot belongs to at a given line.
		for (Map<StringName, int>::Element *E = block_identifiers.front(); E; E = E->next()) {
			VXFunction::StackDebug sd;
			sd.added = false;
			sd.identifier = E->key();
			sd.line = current_line;
			sd.pos = E->get();
			stack_debug.push_back(sd);
		}
		if (block_identifier_stack.size()) {
			block_identifiers = block_identifier_stack[block_identifier_stack.size() - 1];
			block_identifier_stack.resize(block_identifier_stack.size() - 1);
		}
	}
}

// Interns a name: the first request appends it and later ones get the same index. Asking for "a",
// "b", "a" returns 0, 1, 0. The map and the vector must grow together, since the index is taken
// from names.size() before the append.
int VXCompiler::CodeGen::get_name_map_pos(const StringName &p_identifier) {
	const int *pos = name_map.getptr(p_identifier);
	if (pos)
		return *pos;
	int ret = names.size();
	name_map[p_identifier] = ret;
	names.push_back(p_identifier);
	return ret;
}

// Same scheme as get_name_map_pos(), but ConstantKey's comparison decides which values may share
// one slot.
int VXCompiler::CodeGen::get_constant_pos(const Variant &p_constant) {
	ConstantKey k;
	k.value = p_constant;
	const int *pos = constant_map.getptr(k);
	if (pos)
		return *pos;
	int ret = constants.size();
	constant_map.set(k, ret);
	constants.push_back(p_constant);
	return ret;
}

// Keeps lines as a flat list of pairs, opcode position then source line. Marking 10 at position 0
// gives [0, 10]; marking 12 before more code is added turns that into [0, 12]; marking 12 again at
// position 5 adds nothing; marking 13 there appends [5, 13]. That trace is without a debugger,
// whose markers also take up opcode positions.
void VXCompiler::CodeGen::mark_line(int p_line) {
	current_line = p_line;
	int n = lines.size();
	// No code was added since the last pair, so that pair covers nothing yet and is retargeted.
	// Appending instead would leave two lines claiming the same position.
	if (n >= 2 && lines[n - 2] == opcodes.size()) {
		lines.set(n - 1, p_line);
		return;
	}
	if (n >= 2 && lines[n - 1] == p_line)
		return;
	lines.push_back(opcodes.size());
	lines.push_back(p_line);
	// With a debugger attached every line gets its marker, where the VM
	// stops for breakpoints and steps; without one no line costs anything.
	if (debug_stack) {
		// Follows the pair pushed just above, so the recorded position points at the marker
		// itself.
		opcodes.push_back(F::OPCODE_LINE);
		opcodes.push_back(p_line);
	}
}

// The first error wins. Inner methods report the precise cause, and a caller that reports again
// while unwinding can't overwrite it. Without a node, as for an implicit function, the position
// becomes 0, 0 rather than the -1 set by compile().
void VXCompiler::_set_error(const String &p_error, const VXParser::Node *p_node) {
	if (error != "")
		return;
	error = p_error;
	if (p_node) {
		err_line = p_node->line;
		err_column = p_node->column;
	} else {
		err_line = 0;
		err_column = 0;
	}
}

// Compiles an operand of a multi-operand instruction at r_level; a temporary
// result moves the level on so that later operands keep it intact.
int VXCompiler::_parse_operand(CodeGen &codegen, const VXParser::Node *p_node, int &r_level) {
	int addr = _parse_expression(codegen, p_node, r_level);
	if (addr < 0)
		return -1;
	// Locals, members and constants already have a home and use up no temporary slot. At level 3,
	// a computed operand lands in slot 3 and moves the level to 4, while a local in slot 1 leaves
	// the level at 3.
	if (ADDR_KIND(addr) == F::ADDR_TYPE_STACK) {
		r_level++;
		codegen.alloc_stack(r_level);
	}
	return addr;
}

// Emits an operator instruction without its destination word, which the shared tail of
// _parse_expression() appends. Code added between the two would end up inside the instruction.
bool VXCompiler::_create_unary_operator(CodeGen &codegen, const VXParser::OperatorNode *on, Variant::Operator op, int p_stack_level) {
	ERR_FAIL_COND_V(on->arguments.size() != 1, false);
	int src_address_a = _parse_expression(codegen, on->arguments[0], p_stack_level);
	if (src_address_a < 0)
		return false;
	codegen.add(F::OPCODE_OPERATOR);
	codegen.add(op);
	// The operand goes in twice because OPCODE_OPERATOR has a two-operand layout; the second fills
	// the unused place.
	codegen.add(src_address_a);
	codegen.add(src_address_a);
	return true;
}

// Leaves the destination word to the caller, like the unary form. For x * 2 + y * 3 at level 4,
// the left product goes to slot 4, the level rises to 5 and the right product goes to slot 5. The
// caller may then put the sum back in slot 4.
bool VXCompiler::_create_binary_operator(CodeGen &codegen, const VXParser::OperatorNode *on, Variant::Operator op, int p_stack_level, bool p_initializer) {
	ERR_FAIL_COND_V(on->arguments.size() != 2, false);
	int level = p_stack_level;
	int src_address_a = _parse_expression(codegen, on->arguments[0], level, false, p_initializer);
	if (src_address_a < 0)
		return false;
	if (ADDR_KIND(src_address_a) == F::ADDR_TYPE_STACK) {
		level++;
		codegen.alloc_stack(level);
	}
	int src_address_b = _parse_expression(codegen, on->arguments[1], level, false, p_initializer);
	if (src_address_b < 0)
		return false;
	codegen.add(F::OPCODE_OPERATOR);
	codegen.add(op);
	codegen.add(src_address_a);
	codegen.add(src_address_b);
	return true;
}

// Computes the value to be stored but leaves the store to the caller. For x += 2 with x in slot 0
// and level 1, it emits an add of x and the constant into temporary slot 1 and returns that slot.
// A plain assignment returns the address of its right side, with no extra copy.
int VXCompiler::_parse_assign_right_expression(CodeGen &codegen, const VXParser::OperatorNode *p_expression, int p_stack_level) {
	Variant::Operator var_op = Variant::OP_MAX;
	switch (p_expression->op) {
		case P::OperatorNode::OP_ASSIGN_ADD: var_op = Variant::OP_ADD; break;
		case P::OperatorNode::OP_ASSIGN_SUB: var_op = Variant::OP_SUBTRACT; break;
		case P::OperatorNode::OP_ASSIGN_MUL: var_op = Variant::OP_MULTIPLY; break;
		case P::OperatorNode::OP_ASSIGN_DIV: var_op = Variant::OP_DIVIDE; break;
		case P::OperatorNode::OP_ASSIGN_MOD: var_op = Variant::OP_MODULE; break;
		case P::OperatorNode::OP_ASSIGN_SHIFT_LEFT: var_op = Variant::OP_SHIFT_LEFT; break;
		case P::OperatorNode::OP_ASSIGN_SHIFT_RIGHT: var_op = Variant::OP_SHIFT_RIGHT; break;
		case P::OperatorNode::OP_ASSIGN_BIT_AND: var_op = Variant::OP_BIT_AND; break;
		case P::OperatorNode::OP_ASSIGN_BIT_OR: var_op = Variant::OP_BIT_OR; break;
		case P::OperatorNode::OP_ASSIGN_BIT_XOR: var_op = Variant::OP_BIT_XOR; break;
		case P::OperatorNode::OP_INIT_ASSIGN:
		case P::OperatorNode::OP_ASSIGN: {
			// plain assignment: the value itself
			return _parse_expression(codegen, p_expression->arguments[1], p_stack_level, false, p_expression->op == P::OperatorNode::OP_INIT_ASSIGN);
		}
		default: {
			ERR_FAIL_V(-1);
		}
	}
	bool initializer = p_expression->op == P::OperatorNode::OP_INIT_ASSIGN;
	// The assignment node doubles as a binary operator node: argument 0 is the target, read here
	// as the left operand, and argument 1 is the right operand.
	if (!_create_binary_operator(codegen, p_expression, var_op, p_stack_level, initializer))
		return -1;
	// This may be the slot that already holds the left operand, so the instruction has to cope
	// with a destination that is also a source.
	int dst_addr = STACK_ADDR(p_stack_level);
	codegen.add(dst_addr);
	codegen.alloc_stack(p_stack_level);
	return dst_addr;
}

// Tries the scopes from nearest to farthest and stops at the first hit, so a local hides a member,
// which hides a constant, which hides a global. With p_skip_stack, arguments and locals are passed
// over: the target x of an OP_INIT_ASSIGN compiled into _init(x) then means the member, not the
// argument.
int VXCompiler::_resolve_identifier(CodeGen &codegen, const StringName &p_name, bool p_skip_stack, const VXParser::Node *p_node) {
	// 1. arguments and locals
	if (!p_skip_stack) {
		const int *slot = codegen.stack_identifiers.getptr(p_name);
		if (slot)
			return ADDR(F::ADDR_TYPE_STACK_VARIABLE, *slot);
	}
	// 2. members (own or inherited)
	if (!codegen.function_node || !codegen.function_node->_static) {
		// One lookup covers the whole inheritance chain, because _parse_class() starts
		// member_indices from a copy of the base's map. Implicit functions have no function_node
		// and may use members; static functions may not.
		const VXScript::MemberInfo *mi = codegen.script->member_indices.getptr(p_name);
		if (mi)
			return ADDR(F::ADDR_TYPE_MEMBER, mi->index);
	}
	// 3. class constants of this class, its bases and its owners; integer
	// constants of a native base
	for (VXScript *owner = codegen.script; owner; owner = owner->_owner) {
		// A class's whole base chain is searched before its owner's, so an inherited constant
		// hides one of the same name in an enclosing class. The address carries the index of the
		// name, not the value.
		for (VXScript *scr = owner; scr; scr = scr->_base) {
			if (scr->constants.has(p_name))
				return ADDR(F::ADDR_TYPE_CLASS_CONSTANT, codegen.get_name_map_pos(p_name));
		}
		for (VXScript *scr = owner; scr; scr = scr->_base) {
			if (scr->native.is_valid()) {
				// A separate flag is needed because 0 is a legitimate constant value. A constant
				// that is found gets copied into the function's own constant table.
				bool success = false;
				int value = ObjectTypeDB::get_integer_constant(scr->native->get_name(), p_name, &success);
				if (success)
					return ADDR(F::ADDR_TYPE_LOCAL_CONSTANT, codegen.get_constant_pos(value));
			}
		}
	}
	// 4. named globals of the language
	VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
	if (lang) {
		// The map yields an index into the language's global array, the same index _parse_class()
		// uses to find native base classes.
		const int *idx = lang->get_global_map().getptr(p_name);
		if (idx)
			return ADDR(F::ADDR_TYPE_GLOBAL, *idx);
	}
	_set_error("Identifier not found: " + String(p_name), p_node);
	return -1;
}

// Compiles one node and returns the address of its value, or a negative number on failure.
// p_stack_level is the first free slot: a new temporary goes there, so the caller must keep live
// temporaries below it. p_root says the value will be dropped, and p_initializer makes a directly
// given identifier skip arguments and locals.
int VXCompiler::_parse_expression(CodeGen &codegen, const VXParser::Node *p_expression, int p_stack_level, bool p_root, bool p_initializer) {
	// Testing at each expression stops an oversized function early. _parse_function() tests again
	// at the end, when the constant and name tables count too.
	if (codegen.opcodes.size() > MAX_INDEX || codegen.stack_max > MAX_INDEX) {
		_set_error("Function too large.", p_expression);
		return -1;
	}
	switch (p_expression->type) {
		case P::Node::TYPE_IDENTIFIER: {
			const P::IdentifierNode *in = static_cast<const P::IdentifierNode *>(p_expression);
			return _resolve_identifier(codegen, in->name, p_initializer, p_expression);
		}
		case P::Node::TYPE_CONSTANT: {
			const P::ConstantNode *cn = static_cast<const P::ConstantNode *>(p_expression);
			// Leaves such as this emit no code; the address alone is the result and takes no
			// temporary slot.
			return ADDR(F::ADDR_TYPE_LOCAL_CONSTANT, codegen.get_constant_pos(cn->value));
		}
		case P::Node::TYPE_SELF: {
			// A static function has no instance to refer to. A null function_node means an
			// implicit initializer or ready function, where self is allowed.
			if (codegen.function_node && codegen.function_node->_static) {
				_set_error("'self' not present in static function!", p_expression);
				return -1;
			}
			return ADDR(F::ADDR_TYPE_SELF, 0);
		}
		case P::Node::TYPE_ARRAY: {
			const P::ArrayNode *an = static_cast<const P::ArrayNode *>(p_expression);
			// Operands are compiled first and their addresses collected, because each may emit
			// instructions that must come before the array instruction. For [f(), x, g()] at level
			// 2 with x a local, f() lands in slot 2, x keeps its own address and g() lands in slot
			// 3; the finished array then goes to slot 2.
			Vector<int> values;
			int slevel = p_stack_level;
			for (int i = 0; i < an->elements.size(); i++) {
				int ret = _parse_operand(codegen, an->elements[i], slevel);
				if (ret < 0)
					return ret;
				values.push_back(ret);
			}
			codegen.add(F::OPCODE_CONSTRUCT_ARRAY);
			codegen.add(values.size());
			for (int i = 0; i < values.size(); i++)
				codegen.add(values[i]);
			int dst_addr = STACK_ADDR(p_stack_level);
			codegen.add(dst_addr);
			codegen.alloc_stack(p_stack_level);
			return dst_addr;
		}
		case P::Node::TYPE_DICTIONARY: {
			const P::DictionaryNode *dn = static_cast<const P::DictionaryNode *>(p_expression);
			// Holds keys and values alternately, in source order.
			Vector<int> values;
			int slevel = p_stack_level;
			for (int i = 0; i < dn->elements.size(); i++) {
				int ret = _parse_operand(codegen, dn->elements[i].key, slevel);
				if (ret < 0)
					return ret;
				values.push_back(ret);
				ret = _parse_operand(codegen, dn->elements[i].value, slevel);
				if (ret < 0)
					return ret;
				values.push_back(ret);
			}
			codegen.add(F::OPCODE_CONSTRUCT_DICTIONARY);
			// Counts pairs, not addresses: {"a": 1, "b": 2} writes 2 here, followed by four
			// addresses.
			codegen.add(dn->elements.size());
			for (int i = 0; i < values.size(); i++)
				codegen.add(values[i]);
			int dst_addr = STACK_ADDR(p_stack_level);
			codegen.add(dst_addr);
			codegen.alloc_stack(p_stack_level);
			return dst_addr;
		}
		case P::Node::TYPE_OPERATOR: {
			const P::OperatorNode *on = static_cast<const P::OperatorNode *>(p_expression);
			switch (on->op) {
				// Argument 0 picks the form: a type node is a constructor, a built-in function
				// node a direct built-in call, and otherwise it is the receiver, with the method
				// name as argument 1. The three forms share the destination word added after the
				// switch.
				case P::OperatorNode::OP_CALL: {
					if (on->arguments.size() < 1) {
						_set_error("Invalid call.", on);
						return -1;
					}
					if (on->arguments[0]->type == P::Node::TYPE_TYPE) {
						const P::TypeNode *tn = static_cast<const P::TypeNode *>(on->arguments[0]);
						Vector<int> arguments;
						int slevel = p_stack_level;
						for (int i = 1; i < on->arguments.size(); i++) {
							int ret = _parse_operand(codegen, on->arguments[i], slevel);
							if (ret < 0)
								return ret;
							arguments.push_back(ret);
						}
						// Reports the argument count so that the function's _call_size, taken from
						// call_max, can cover its widest call.
						codegen.alloc_call(arguments.size());
						codegen.add(F::OPCODE_CONSTRUCT);
						codegen.add(tn->vtype);
						codegen.add(arguments.size());
						for (int i = 0; i < arguments.size(); i++)
							codegen.add(arguments[i]);
					} else if (on->arguments[0]->type == P::Node::TYPE_BUILT_IN_FUNCTION) {
						const P::BuiltInFunctionNode *bn = static_cast<const P::BuiltInFunctionNode *>(on->arguments[0]);
						Vector<int> arguments;
						int slevel = p_stack_level;
						for (int i = 1; i < on->arguments.size(); i++) {
							int ret = _parse_operand(codegen, on->arguments[i], slevel);
							if (ret < 0)
								return ret;
							arguments.push_back(ret);
						}
						codegen.alloc_call(arguments.size());
						codegen.add(F::OPCODE_CALL_BUILT_IN);
						codegen.add(bn->function);
						codegen.add(arguments.size());
						for (int i = 0; i < arguments.size(); i++)
							codegen.add(arguments[i]);
					} else {
						if (on->arguments.size() < 2) {
							_set_error("Invalid call.", on);
							return -1;
						}
						Vector<int> arguments;
						int slevel = p_stack_level;
						int receiver;
						// As a receiver, self is accepted even in a static function, where it
						// stands for the class. Compiling it as an ordinary expression would hit
						// the static function error. The class address uses no temporary, so the
						// level stays put.
						if (on->arguments[0]->type == P::Node::TYPE_SELF && codegen.function_node && codegen.function_node->_static) {
							receiver = ADDR(F::ADDR_TYPE_CLASS, 0);
						} else {
							receiver = _parse_operand(codegen, on->arguments[0], slevel);
							if (receiver < 0)
								return -1;
						}
						if (on->arguments[1]->type != P::Node::TYPE_IDENTIFIER) {
							_set_error("Attempt to call a non-identifier.", on);
							return -1;
						}
						const P::IdentifierNode *id = static_cast<const P::IdentifierNode *>(on->arguments[1]);
						int name_idx = codegen.get_name_map_pos(id->name);
						// Method arguments start at 2, after the receiver and the name. They are
						// compiled after the receiver, with the level already past it, so a
						// temporary receiver survives their evaluation.
						for (int i = 2; i < on->arguments.size(); i++) {
							int ret = _parse_operand(codegen, on->arguments[i], slevel);
							if (ret < 0)
								return ret;
							arguments.push_back(ret);
						}
						codegen.alloc_call(arguments.size());
						// A call used as a statement takes the variant without a result. Both
						// variants have the same operand layout, including the destination word,
						// so the choice does not alter the instruction's length.
						codegen.add(p_root ? F::OPCODE_CALL : F::OPCODE_CALL_RETURN);
						codegen.add(arguments.size());
						codegen.add(receiver);
						codegen.add(name_idx);
						for (int i = 0; i < arguments.size(); i++)
							codegen.add(arguments[i]);
					}
				} break;
				case P::OperatorNode::OP_PARENT_CALL: {
					if (on->arguments.size() < 1 || on->arguments[0]->type != P::Node::TYPE_IDENTIFIER) {
						_set_error("Attempt to call a non-identifier.", on);
						return -1;
					}
					const P::IdentifierNode *id = static_cast<const P::IdentifierNode *>(on->arguments[0]);
					Vector<int> arguments;
					int slevel = p_stack_level;
					for (int i = 1; i < on->arguments.size(); i++) {
						int ret = _parse_operand(codegen, on->arguments[i], slevel);
						if (ret < 0)
							return ret;
						arguments.push_back(ret);
					}
					codegen.alloc_call(arguments.size());
					codegen.add(F::OPCODE_CALL_SELF_BASE);
					// The name comes before the count here, whereas OPCODE_CALL starts with the
					// count. The implicit initializer in _parse_function() writes this same layout
					// by hand and must change along with it.
					codegen.add(codegen.get_name_map_pos(id->name));
					codegen.add(arguments.size());
					for (int i = 0; i < arguments.size(); i++)
						codegen.add(arguments[i]);
				} break;
				case P::OperatorNode::OP_YIELD: {
					if (on->arguments.size() == 0) {
						codegen.add(F::OPCODE_YIELD);
					} else if (on->arguments.size() == 2) {
						int slevel = p_stack_level;
						int obj = _parse_operand(codegen, on->arguments[0], slevel);
						if (obj < 0)
							return -1;
						int sig = _parse_operand(codegen, on->arguments[1], slevel);
						if (sig < 0)
							return -1;
						codegen.add(F::OPCODE_YIELD_SIGNAL);
						codegen.add(obj);
						codegen.add(sig);
					} else {
						ERR_FAIL_V(-1);
					}
					// The destination word from the shared tail follows this opcode rather than
					// the yield before it, so resuming and receiving the result form an
					// instruction of their own.
					codegen.add(F::OPCODE_YIELD_RESUME);
				} break;
				case P::OperatorNode::OP_EXTENDS: {
					ERR_FAIL_COND_V(on->arguments.size() != 2, -1);
					int slevel = p_stack_level;
					int a = _parse_operand(codegen, on->arguments[0], slevel);
					if (a < 0)
						return -1;
					int b = _parse_operand(codegen, on->arguments[1], slevel);
					if (b < 0)
						return -1;
					codegen.add(F::OPCODE_EXTENDS_TEST);
					codegen.add(a);
					codegen.add(b);
				} break;
				case P::OperatorNode::OP_INDEX_NAMED:
				case P::OperatorNode::OP_INDEX: {
					ERR_FAIL_COND_V(on->arguments.size() != 2, -1);
					bool named = on->op == P::OperatorNode::OP_INDEX_NAMED;
					StringName name;
					if (named) {
						if (on->arguments[1]->type != P::Node::TYPE_IDENTIFIER) {
							_set_error("Invalid named index.", on);
							return -1;
						}
						name = static_cast<const P::IdentifierNode *>(on->arguments[1])->name;
						// Reading self.x becomes a direct member address, with no instruction,
						// when x is a script member without a getter. With a getter, the read goes
						// on to the named get below so that the getter isn't bypassed here.
						if (on->arguments[0]->type == P::Node::TYPE_SELF && codegen.function_node && !codegen.function_node->_static) {
							const VXScript::MemberInfo *mi = codegen.script->member_indices.getptr(name);
							if (mi && mi->getter == StringName())
								return ADDR(F::ADDR_TYPE_MEMBER, mi->index);
						}
					} else if (on->arguments[1]->type == P::Node::TYPE_CONSTANT && static_cast<const P::ConstantNode *>(on->arguments[1])->value.get_type() == Variant::STRING) {
						// A constant string key is handled like a name, so d["hp"] compiles to the
						// same named get as d.hp.
						named = true;
						name = String(static_cast<const P::ConstantNode *>(on->arguments[1])->value);
					}
					int slevel = p_stack_level;
					int from = _parse_operand(codegen, on->arguments[0], slevel);
					if (from < 0)
						return -1;
					if (named) {
						codegen.add(F::OPCODE_GET_NAMED);
						codegen.add(from);
						// For a named get this word is an index into the name table, not an
						// address.
						codegen.add(codegen.get_name_map_pos(name));
					} else {
						int index = _parse_operand(codegen, on->arguments[1], slevel);
						if (index < 0)
							return -1;
						codegen.add(F::OPCODE_GET);
						codegen.add(from);
						codegen.add(index);
					}
				} break;
				case P::OperatorNode::OP_AND:
				case P::OperatorNode::OP_OR: {
					// Short circuit: either operand that decides the result
					// (false for "and", true for "or") jumps to the store of
					// that result; otherwise the other one is stored.
					ERR_FAIL_COND_V(on->arguments.size() != 2, -1);
					const bool is_and = on->op == P::OperatorNode::OP_AND;
					const int decide = is_and ? F::OPCODE_JUMP_IF_NOT : F::OPCODE_JUMP_IF;
					// Both operands use the same level. The conditional jump has consumed the left
					// value before the right one is computed, so the slot can be reused.
					int res = _parse_expression(codegen, on->arguments[0], p_stack_level);
					if (res < 0)
						return res;
					codegen.add(decide);
					codegen.add(res);
					// Remembers where the jump's operand word lies; the zero written there is a
					// placeholder until the target is known.
					int decided_pos = codegen.get_pos();
					codegen.add(0);
					res = _parse_expression(codegen, on->arguments[1], p_stack_level);
					if (res < 0)
						return res;
					codegen.add(decide);
					codegen.add(res);
					int decided_pos2 = codegen.get_pos();
					codegen.add(0);
					codegen.alloc_stack(p_stack_level);
					codegen.add(is_and ? F::OPCODE_ASSIGN_TRUE : F::OPCODE_ASSIGN_FALSE);
					codegen.add(STACK_ADDR(p_stack_level));
					codegen.add(F::OPCODE_JUMP);
					// At this point get_pos() is the jump's own operand word, and adding 3 passes
					// it and the two-word store that follows. With the jump at 20, its operand is
					// at 21, the other store fills 22 and 23, and the target is 24.
					codegen.add(codegen.get_pos() + 3);
					codegen.patch(decided_pos, codegen.get_pos());
					codegen.patch(decided_pos2, codegen.get_pos());
					codegen.add(is_and ? F::OPCODE_ASSIGN_FALSE : F::OPCODE_ASSIGN_TRUE);
					codegen.add(STACK_ADDR(p_stack_level));
					// Returns directly because the stores above already carry their destination.
					// Breaking out would let the shared tail append a stray word.
					return STACK_ADDR(p_stack_level);
				}
				// Both branches copy their value into the slot at p_stack_level, so the result has
				// one address whichever branch ran. The copy is needed because a branch may yield
				// the address of a constant or variable instead of a temporary.
				case P::OperatorNode::OP_TERNARY_IF: {
					ERR_FAIL_COND_V(on->arguments.size() != 3, -1);
					int res = _parse_expression(codegen, on->arguments[0], p_stack_level);
					if (res < 0)
						return res;
					codegen.add(F::OPCODE_JUMP_IF_NOT);
					codegen.add(res);
					int jump_else_pos = codegen.get_pos();
					codegen.add(0);
					res = _parse_expression(codegen, on->arguments[1], p_stack_level);
					if (res < 0)
						return res;
					codegen.alloc_stack(p_stack_level);
					codegen.add(F::OPCODE_ASSIGN);
					codegen.add(STACK_ADDR(p_stack_level));
					codegen.add(res);
					codegen.add(F::OPCODE_JUMP);
					int jump_past_pos = codegen.get_pos();
					codegen.add(0);
					// The else branch starts here, after the jump that lets the true branch skip
					// it. Patching before that jump was written would send a false condition
					// straight past the else value.
					codegen.patch(jump_else_pos, codegen.get_pos());
					res = _parse_expression(codegen, on->arguments[2], p_stack_level);
					if (res < 0)
						return res;
					codegen.add(F::OPCODE_ASSIGN);
					codegen.add(STACK_ADDR(p_stack_level));
					codegen.add(res);
					codegen.patch(jump_past_pos, codegen.get_pos());
					return STACK_ADDR(p_stack_level);
				}
				case P::OperatorNode::OP_NEG:
					if (!_create_unary_operator(codegen, on, Variant::OP_NEGATE, p_stack_level))
						return -1;
					break;
				case P::OperatorNode::OP_POS:
					if (!_create_unary_operator(codegen, on, Variant::OP_POSITIVE, p_stack_level))
						return -1;
					break;
				case P::OperatorNode::OP_NOT:
					if (!_create_unary_operator(codegen, on, Variant::OP_NOT, p_stack_level))
						return -1;
					break;
				case P::OperatorNode::OP_BIT_INVERT:
					if (!_create_unary_operator(codegen, on, Variant::OP_BIT_NEGATE, p_stack_level))
						return -1;
					break;
				case P::OperatorNode::OP_IN:
				case P::OperatorNode::OP_EQUAL:
				case P::OperatorNode::OP_NOT_EQUAL:
				case P::OperatorNode::OP_LESS:
				case P::OperatorNode::OP_LESS_EQUAL:
				case P::OperatorNode::OP_GREATER:
				case P::OperatorNode::OP_GREATER_EQUAL:
				case P::OperatorNode::OP_ADD:
				case P::OperatorNode::OP_SUB:
				case P::OperatorNode::OP_MUL:
				case P::OperatorNode::OP_DIV:
				case P::OperatorNode::OP_MOD:
				case P::OperatorNode::OP_SHIFT_LEFT:
				case P::OperatorNode::OP_SHIFT_RIGHT:
				case P::OperatorNode::OP_BIT_AND:
				case P::OperatorNode::OP_BIT_OR:
				case P::OperatorNode::OP_BIT_XOR: {
					// Translates the parser's operator into the Variant operator; the outer case
					// labels admit just the operators listed here.
					Variant::Operator op = Variant::OP_MAX;
					switch (on->op) {
						case P::OperatorNode::OP_IN: op = Variant::OP_IN; break;
						case P::OperatorNode::OP_EQUAL: op = Variant::OP_EQUAL; break;
						case P::OperatorNode::OP_NOT_EQUAL: op = Variant::OP_NOT_EQUAL; break;
						case P::OperatorNode::OP_LESS: op = Variant::OP_LESS; break;
						case P::OperatorNode::OP_LESS_EQUAL: op = Variant::OP_LESS_EQUAL; break;
						case P::OperatorNode::OP_GREATER: op = Variant::OP_GREATER; break;
						case P::OperatorNode::OP_GREATER_EQUAL: op = Variant::OP_GREATER_EQUAL; break;
						case P::OperatorNode::OP_ADD: op = Variant::OP_ADD; break;
						case P::OperatorNode::OP_SUB: op = Variant::OP_SUBTRACT; break;
						case P::OperatorNode::OP_MUL: op = Variant::OP_MULTIPLY; break;
						case P::OperatorNode::OP_DIV: op = Variant::OP_DIVIDE; break;
						case P::OperatorNode::OP_MOD: op = Variant::OP_MODULE; break;
						case P::OperatorNode::OP_SHIFT_LEFT: op = Variant::OP_SHIFT_LEFT; break;
						case P::OperatorNode::OP_SHIFT_RIGHT: op = Variant::OP_SHIFT_RIGHT; break;
						case P::OperatorNode::OP_BIT_AND: op = Variant::OP_BIT_AND; break;
						case P::OperatorNode::OP_BIT_OR: op = Variant::OP_BIT_OR; break;
						case P::OperatorNode::OP_BIT_XOR: op = Variant::OP_BIT_XOR; break;
						default: break;
					}
					if (!_create_binary_operator(codegen, on, op, p_stack_level))
						return -1;
				} break;
				case P::OperatorNode::OP_INIT_ASSIGN:
				case P::OperatorNode::OP_ASSIGN:
				case P::OperatorNode::OP_ASSIGN_ADD:
				case P::OperatorNode::OP_ASSIGN_SUB:
				case P::OperatorNode::OP_ASSIGN_MUL:
				case P::OperatorNode::OP_ASSIGN_DIV:
				case P::OperatorNode::OP_ASSIGN_MOD:
				case P::OperatorNode::OP_ASSIGN_SHIFT_LEFT:
				case P::OperatorNode::OP_ASSIGN_SHIFT_RIGHT:
				case P::OperatorNode::OP_ASSIGN_BIT_AND:
				case P::OperatorNode::OP_ASSIGN_BIT_OR:
				case P::OperatorNode::OP_ASSIGN_BIT_XOR: {
					// Assignments are expressions too and yield the assigned value. Indexed
					// targets need the read and write-back sequence, while plain variables and
					// members take a single copy.
					ERR_FAIL_COND_V(on->arguments.size() != 2, -1);
					const P::Node *target = on->arguments[0];
					bool initializer = on->op == P::OperatorNode::OP_INIT_ASSIGN;
					bool is_index = target->type == P::Node::TYPE_OPERATOR &&
							(static_cast<const P::OperatorNode *>(target)->op == P::OperatorNode::OP_INDEX || static_cast<const P::OperatorNode *>(target)->op == P::OperatorNode::OP_INDEX_NAMED);
					if (is_index) {
						// a[i].b = v: read each inner level into a temporary,
						// set the outermost key, then write the temporaries back
						// from the innermost written level outwards.
						Vector<const P::OperatorNode *> chain;
						// Walks from the outermost index down to the base. For a[i].b the chain
						// becomes .b, then [i], and n ends on a.
						const P::Node *n = target;
						while (n->type == P::Node::TYPE_OPERATOR && (static_cast<const P::OperatorNode *>(n)->op == P::OperatorNode::OP_INDEX || static_cast<const P::OperatorNode *>(n)->op == P::OperatorNode::OP_INDEX_NAMED)) {
							const P::OperatorNode *ion = static_cast<const P::OperatorNode *>(n);
							ERR_FAIL_COND_V(ion->arguments.size() != 2, -1);
							chain.push_back(ion);
							n = ion->arguments[0];
						}
						// chain[0] is the outermost; n is the innermost base
						int slevel = p_stack_level;
						int prev_pos = _parse_expression(codegen, n, slevel, false, initializer);
						if (prev_pos < 0)
							return -1;
						if (ADDR_KIND(prev_pos) == F::ADDR_TYPE_STACK) {
							// A base that is itself a temporary, such as a call result, must stay
							// intact until the last write-back, so later keys and values go above
							// it.
							slevel++;
							codegen.alloc_stack(slevel);
						}
						// Remembers the addresses used for one read so that the write-back can
						// repeat them without evaluating the key again: in a[f()].b = v, f() runs
						// once. When named is set, key is a name index; otherwise it is an
						// address.
						struct Level {
							int container;
							int key;
							bool named;
							int temp;
						};
						Vector<Level> levels;
						// Runs from the innermost index outwards and stops before chain[0], which
						// is written rather than read. For a simple a[i] = v the loop doesn't run
						// and there is nothing to write back.
						for (int i = chain.size() - 1; i >= 1; i--) {
							const P::OperatorNode *ion = chain[i];
							Level lv;
							lv.container = prev_pos;
							lv.named = ion->op == P::OperatorNode::OP_INDEX_NAMED;
							const P::Node *key_node = ion->arguments[1];
							if (lv.named) {
								if (key_node->type != P::Node::TYPE_IDENTIFIER) {
									_set_error("Invalid named index.", ion);
									return -1;
								}
								lv.key = codegen.get_name_map_pos(static_cast<const P::IdentifierNode *>(key_node)->name);
							} else if (key_node->type == P::Node::TYPE_CONSTANT && static_cast<const P::ConstantNode *>(key_node)->value.get_type() == Variant::STRING) {
								lv.named = true;
								lv.key = codegen.get_name_map_pos(String(static_cast<const P::ConstantNode *>(key_node)->value));
							} else {
								lv.key = _parse_operand(codegen, key_node, slevel);
								if (lv.key < 0)
									return -1;
							}
							// The temporary goes above its key, which may have just taken a slot
							// of its own. Neither may be reused before the write-back, so the
							// level moves past both.
							lv.temp = STACK_ADDR(slevel);
							codegen.alloc_stack(slevel);
							slevel++;
							codegen.alloc_stack(slevel);
							codegen.add(lv.named ? F::OPCODE_GET_NAMED : F::OPCODE_GET);
							codegen.add(lv.container);
							codegen.add(lv.key);
							codegen.add(lv.temp);
							levels.push_back(lv);
							prev_pos = lv.temp;
						}
						const P::OperatorNode *outer = chain[0];
						bool named = outer->op == P::OperatorNode::OP_INDEX_NAMED;
						int key;
						const P::Node *key_node = outer->arguments[1];
						if (named) {
							if (key_node->type != P::Node::TYPE_IDENTIFIER) {
								_set_error("Invalid named index.", outer);
								return -1;
							}
							key = codegen.get_name_map_pos(static_cast<const P::IdentifierNode *>(key_node)->name);
						} else if (key_node->type == P::Node::TYPE_CONSTANT && static_cast<const P::ConstantNode *>(key_node)->value.get_type() == Variant::STRING) {
							named = true;
							key = codegen.get_name_map_pos(String(static_cast<const P::ConstantNode *>(key_node)->value));
						} else {
							key = _parse_operand(codegen, key_node, slevel);
							if (key < 0)
								return -1;
						}
						// Compiled above the containers and keys, which are still needed once the
						// value is ready.
						int value = _parse_assign_right_expression(codegen, on, slevel);
						if (value < 0)
							return -1;
						codegen.add(named ? F::OPCODE_SET_NAMED : F::OPCODE_SET);
						codegen.add(prev_pos);
						codegen.add(key);
						codegen.add(value);
						// Stores each temporary back into the container it was read from, needed
						// wherever the read gave a copy. With a, i and v as locals at level 5,
						// a[i].b = v reads a[i] into slot 5, sets b on slot 5 to v, then stores
						// slot 5 into a[i]. Deeper chains go from the last temporary back to the
						// base, so each container is up to date before it is stored in turn.
						for (int i = levels.size() - 1; i >= 0; i--) {
							codegen.add(levels[i].named ? F::OPCODE_SET_NAMED : F::OPCODE_SET);
							codegen.add(levels[i].container);
							codegen.add(levels[i].key);
							codegen.add(levels[i].temp);
						}
						// Hands back the value's address rather than reading the element again.
						return value;
					}
					int slevel = p_stack_level;
					// For a variable or member this emits no code and returns just the address to
					// write to.
					int dst_address_a = _parse_expression(codegen, target, slevel, false, initializer);
					if (dst_address_a < 0)
						return -1;
					unsigned int kind = ADDR_KIND(dst_address_a);
					if (kind != F::ADDR_TYPE_STACK_VARIABLE && kind != F::ADDR_TYPE_MEMBER) {
						// constants, globals, self and temporaries hold no variable
						_set_error("Invalid assignment target (only variables and members can be assigned).", on);
						return -1;
					}
					int src_address_b = _parse_assign_right_expression(codegen, on, slevel);
					if (src_address_b < 0)
						return -1;
					codegen.add(F::OPCODE_ASSIGN);
					codegen.add(dst_address_a);
					codegen.add(src_address_b);
					// Returning the target lets assignments nest: x = y = 3 first copies 3 to y,
					// then copies y to x.
					return dst_address_a;
				}
				default: {
					_set_error("Bug in bytecode compiler, unexpected operator #" + itos(on->op) + " in parse tree while parsing expression.", p_expression);
					return -1;
				}
			}
			// Operator cases that break out of the switch end one word short, and the destination
			// is supplied here. Cases that produce a complete instruction sequence must return
			// instead.
			int dst_addr = STACK_ADDR(p_stack_level);
			codegen.add(dst_addr);
			codegen.alloc_stack(p_stack_level);
			return dst_addr;
		}
		default: {
			_set_error("Bug in bytecode compiler, unexpected node in parse tree while parsing expression.", p_expression);
			return -1;
		}
	}
}

// Compiles statements in a scope of their own. p_stack_level is a copy, so slots taken by this
// block's locals become free for the code after it. The break and continue addresses are negative
// outside a loop and are handed unchanged through nested if blocks.
Error VXCompiler::_parse_block(CodeGen &codegen, const VXParser::BlockNode *p_block, int p_stack_level, int p_break_addr, int p_continue_addr) {
	codegen.push_stack_identifiers();
	codegen.current_line = p_block->line;

	for (int i = 0; i < p_block->statements.size(); i++) {
		const P::Node *s = p_block->statements[i];
		// Newlines and breakpoints produce no code, so they get no entry in the line table either.
		if (s->type != P::Node::TYPE_NEWLINE && s->type != P::Node::TYPE_BREAKPOINT)
			codegen.mark_line(s->line);
		switch (s->type) {
			case P::Node::TYPE_NEWLINE:
			case P::Node::TYPE_BREAKPOINT:
				break;
			case P::Node::TYPE_CONTROL_FLOW: {
				const P::ControlFlowNode *cf = static_cast<const P::ControlFlowNode *>(s);
				switch (cf->cf_type) {
					case P::ControlFlowNode::CF_IF: {
						int ret = _parse_expression(codegen, cf->arguments[0], p_stack_level, false);
						if (ret < 0)
							return ERR_PARSE_ERROR;
						codegen.add(F::OPCODE_JUMP_IF_NOT);
						codegen.add(ret);
						// This is the position of the jump's operand, not yet a target. It is
						// patched to the start of the else body, or to the end of the if when
						// there is none.
						int else_addr = codegen.get_pos();
						codegen.add(0);
						Error err = _parse_block(codegen, cf->body, p_stack_level, p_break_addr, p_continue_addr);
						if (err)
							return err;
						if (cf->body_else) {
							codegen.add(F::OPCODE_JUMP);
							// The true branch has to jump over the else body, and the else target
							// is set only after this jump's two words, so a false condition
							// doesn't run into it.
							int end_addr = codegen.get_pos();
							codegen.add(0);
							codegen.patch(else_addr, codegen.get_pos());
							err = _parse_block(codegen, cf->body_else, p_stack_level, p_break_addr, p_continue_addr);
							if (err)
								return err;
							codegen.patch(end_addr, codegen.get_pos());
						} else {
							codegen.patch(else_addr, codegen.get_pos());
						}
					} break;
					case P::ControlFlowNode::CF_FOR: {
						if (cf->arguments.size() != 2 || cf->arguments[0]->type != P::Node::TYPE_IDENTIFIER) {
							_set_error("Invalid for loop.", cf);
							return ERR_COMPILATION_FAILED;
						}
						// Takes three slots from level L: the loop variable at L, the iteration
						// state at L+1 and the container at L+2. The body starts above them, so
						// its locals can't overwrite the loop's state.
						int slevel = p_stack_level;
						int iter_stack_pos = slevel;
						int counter_addr = STACK_ADDR(slevel + 1);
						int container_addr = STACK_ADDR(slevel + 2);
						slevel += 3;
						codegen.alloc_stack(slevel);
						// An extra scope for the loop variable, outside the one _parse_block()
						// opens for the body. It is popped after the loop, when the name stops
						// being visible.
						codegen.push_stack_identifiers();
						codegen.add_stack_identifier(static_cast<const P::IdentifierNode *>(cf->arguments[0])->name, iter_stack_pos);
						int var_addr = ADDR(F::ADDR_TYPE_STACK_VARIABLE, iter_stack_pos);

						const P::Node *container = cf->arguments[1];
						const P::OperatorNode *range_call = nullptr;
						if (container->type == P::Node::TYPE_OPERATOR) {
							const P::OperatorNode *con = static_cast<const P::OperatorNode *>(container);
							// Argument 0 is the function itself, so sizes 2 to 4 mean range() with
							// one to three arguments. Other counts take the general path as an
							// ordinary built-in call.
							if (con->op == P::OperatorNode::OP_CALL && con->arguments.size() >= 2 && con->arguments.size() <= 4 && con->arguments[0]->type == P::Node::TYPE_BUILT_IN_FUNCTION &&
									static_cast<const P::BuiltInFunctionNode *>(con->arguments[0])->function == VXFunctions::GEN_RANGE)
								range_call = con;
						}
						int exit_patch, b_pos, end_patch, c_pos, jbody;
						if (range_call) {
							// `for v in range(...)`: a counted loop without the
							// Array. Slots: L+1 the current value, L+2 the count
							// left, L+3 the step.
							int step_addr = STACK_ADDR(slevel);
							slevel++;
							codegen.alloc_stack(slevel);
							// Absent arguments stay nil, which keeps the instruction at a fixed
							// length; nargs tells how many were given.
							int args[3] = { NIL_ADDR, NIL_ADDR, NIL_ADDR };
							int nargs = range_call->arguments.size() - 1;
							// Argument temporaries go above the step slot. RANGE_BEGIN is the last
							// to use them, so the body, compiled at slevel, may reuse their slots.
							int alevel = slevel;
							for (int a = 0; a < nargs; a++) {
								args[a] = _parse_operand(codegen, range_call->arguments[a + 1], alevel);
								if (args[a] < 0)
									return ERR_COMPILATION_FAILED;
							}
							codegen.add(F::OPCODE_RANGE_BEGIN);
							codegen.add(nargs);
							codegen.add(args[0]);
							codegen.add(args[1]);
							codegen.add(args[2]);
							codegen.add(counter_addr);
							codegen.add(container_addr);
							codegen.add(step_addr);
							exit_patch = codegen.get_pos();
							codegen.add(0);
							codegen.add(var_addr);
							codegen.add(F::OPCODE_JUMP);
							jbody = codegen.get_pos();
							codegen.add(0);
							// The break target is a jump placed ahead of the body, so its address
							// is known while the body is compiled. Break statements can use it at
							// once, and just this one jump needs patching when the end of the loop
							// is known.
							b_pos = codegen.get_pos();
							codegen.add(F::OPCODE_JUMP);
							end_patch = codegen.get_pos();
							codegen.add(0);
							c_pos = codegen.get_pos();
							// The continue target: it advances the loop and, when the range is
							// used up, goes to the break jump. Otherwise execution falls through
							// into the body, which is emitted right after this instruction.
							codegen.add(F::OPCODE_RANGE_NEXT);
							codegen.add(counter_addr);
							codegen.add(container_addr);
							codegen.add(step_addr);
							codegen.add(b_pos);
							codegen.add(var_addr);
						} else {
							int ret = _parse_expression(codegen, container, slevel, false);
							if (ret < 0)
								return ERR_COMPILATION_FAILED;
							// The container is evaluated once and kept in a hidden slot. Assigning
							// something else to the source variable inside the body therefore
							// doesn't change what the loop walks over.
							codegen.add(F::OPCODE_ASSIGN);
							codegen.add(container_addr);
							codegen.add(ret);
							codegen.add(F::OPCODE_ITERATE_BEGIN);
							codegen.add(counter_addr);
							codegen.add(container_addr);
							exit_patch = codegen.get_pos();
							codegen.add(0);
							codegen.add(var_addr);
							codegen.add(F::OPCODE_JUMP);
							jbody = codegen.get_pos();
							codegen.add(0);
							b_pos = codegen.get_pos();
							codegen.add(F::OPCODE_JUMP);
							end_patch = codegen.get_pos();
							codegen.add(0);
							c_pos = codegen.get_pos();
							codegen.add(F::OPCODE_ITERATE);
							codegen.add(counter_addr);
							codegen.add(container_addr);
							codegen.add(b_pos);
							codegen.add(var_addr);
						}
						// A loop with nothing to iterate leaves through the same jump as break.
						codegen.patch(exit_patch, b_pos);
						// The first pass skips the break jump and the advance step, since the
						// begin instruction has already been given the loop variable to fill.
						codegen.patch(jbody, codegen.get_pos());
						Error err = _parse_block(codegen, cf->body, slevel, b_pos, c_pos);
						if (err)
							return err;
						codegen.add(F::OPCODE_JUMP);
						codegen.add(c_pos);
						codegen.patch(end_patch, codegen.get_pos());
						codegen.pop_stack_identifiers();
					} break;
					case P::ControlFlowNode::CF_WHILE: {
						// Enters the loop past the break jump. If this opcode is at 10, its
						// operand at 11 holds 14, the break jump fills 12 and 13, and the
						// condition starts at 14, which is also the continue target.
						codegen.add(F::OPCODE_JUMP);
						codegen.add(codegen.get_pos() + 3);
						int break_addr = codegen.get_pos();
						codegen.add(F::OPCODE_JUMP);
						int end_patch = codegen.get_pos();
						codegen.add(0);
						int continue_addr = codegen.get_pos();
						int ret = _parse_expression(codegen, cf->arguments[0], p_stack_level, false);
						if (ret < 0)
							return ERR_PARSE_ERROR;
						// A false condition goes to the break jump, which leads on to the end, so
						// end_patch is the one address to fill in.
						codegen.add(F::OPCODE_JUMP_IF_NOT);
						codegen.add(ret);
						codegen.add(break_addr);
						Error err = _parse_block(codegen, cf->body, p_stack_level, break_addr, continue_addr);
						if (err)
							return err;
						codegen.add(F::OPCODE_JUMP);
						codegen.add(continue_addr);
						codegen.patch(end_patch, codegen.get_pos());
					} break;
					case P::ControlFlowNode::CF_SWITCH:
						break;
					case P::ControlFlowNode::CF_BREAK: {
						// A negative address means that no loop encloses this statement in the
						// function.
						if (p_break_addr < 0) {
							_set_error("'break'' not within loop", cf);
							return ERR_COMPILATION_FAILED;
						}
						codegen.add(F::OPCODE_JUMP);
						codegen.add(p_break_addr);
					} break;
					case P::ControlFlowNode::CF_CONTINUE: {
						if (p_continue_addr < 0) {
							_set_error("'continue' not within loop", cf);
							return ERR_COMPILATION_FAILED;
						}
						codegen.add(F::OPCODE_JUMP);
						codegen.add(p_continue_addr);
					} break;
					case P::ControlFlowNode::CF_RETURN: {
						int ret;
						if (cf->arguments.size()) {
							ret = _parse_expression(codegen, cf->arguments[0], p_stack_level, false);
							if (ret < 0)
								return ERR_PARSE_ERROR;
						} else {
							ret = NIL_ADDR;
						}
						codegen.add(F::OPCODE_RETURN);
						codegen.add(ret);
					} break;
				}
			} break;
			case P::Node::TYPE_ASSERT: {
				const P::AssertNode *as = static_cast<const P::AssertNode *>(s);
				int ret = _parse_expression(codegen, as->condition, p_stack_level, false);
				if (ret < 0)
					return ERR_PARSE_ERROR;
				codegen.add(F::OPCODE_ASSERT);
				codegen.add(ret);
			} break;
			case P::Node::TYPE_LOCAL_VAR: {
				// Binds the name to the next free slot and stores nothing in it. In a function
				// with two arguments, the first local gets slot 2 and the next slot 3. Raising the
				// level keeps temporaries of later statements off the new local.
				const P::LocalVarNode *lv = static_cast<const P::LocalVarNode *>(s);
				codegen.add_stack_identifier(lv->name, p_stack_level);
				p_stack_level++;
				codegen.alloc_stack(p_stack_level);
			} break;
			default: {
				// The result is dropped, which lets a method call use the form without a return
				// value. A temporary it leaves behind can be overwritten by the next statement.
				int ret = _parse_expression(codegen, s, p_stack_level, true);
				if (ret < 0)
					return ERR_PARSE_ERROR;
			} break;
		}
	}
	codegen.pop_stack_identifiers();
	return OK;
}

// Builds one function and gives it to the script. With p_func null it makes an implicit one: _init
// by default, _ready with p_for_ready, or, with p_defaults_only, a function that runs just the
// class's own member initializers.
Error VXCompiler::_parse_function(VXScript *p_script, const VXParser::ClassNode *p_class, const VXParser::FunctionNode *p_func, bool p_for_ready, bool p_defaults_only) {
	CodeGen codegen;
	codegen.script = p_script;
	codegen.class_node = p_class;
	codegen.function_node = p_func;
	// Read once per function, because the CodeGen's push and pop of debug scopes must agree from
	// start to finish.
	codegen.debug_stack = ScriptDebugger::get_singleton() != nullptr;

	int stack_level = 0;
	if (p_func) {
		// Arguments take slots 0 to n-1 in order, and locals and temporaries start at n.
		for (int i = 0; i < p_func->arguments.size(); i++)
			codegen.add_stack_identifier(p_func->arguments[i], i);
		stack_level = p_func->arguments.size();
	}
	codegen.alloc_stack(stack_level);

	StringName func_name;
	if (p_func)
		func_name = p_func->name;
	else
		func_name = p_for_ready ? StringName("_ready") : StringName("_init");

	// An explicit _init counts as well: the class's member initializers are compiled in front of
	// its body, so the body sees members already set. _ready gets the class's ready block in the
	// same way.
	bool is_initializer = !p_for_ready && (!p_func || String(p_func->name) == "_init");
	bool is_ready = p_for_ready || (p_func && String(p_func->name) == "_ready");
	if (p_defaults_only) {
		is_initializer = true;
		is_ready = false;
	}

	if (is_initializer) {
		// Applies when the class extends a script, which is the case when extends is used and
		// native is null. An explicit _init gets no such call from here, and neither does the
		// defaults function.
		if (!p_func && !p_defaults_only && p_class->extends_used && p_script->native.is_null()) {
			// the implicit initializer runs the base's first
			codegen.add(F::OPCODE_CALL_SELF_BASE);
			codegen.add(codegen.get_name_map_pos("_init"));
			codegen.add(0);
			codegen.add(STACK_ADDR(0));
		}
		if (p_class->initializer) {
			Error err = _parse_block(codegen, p_class->initializer, stack_level);
			if (err)
				return err;
		}
	}
	if (is_ready && p_class->ready && p_class->ready->statements.size()) {
		Error err = _parse_block(codegen, p_class->ready, stack_level);
		if (err)
			return err;
	}

	Vector<int> defarg_addr;
	if (p_func && p_func->default_values.size()) {
		// Placed after the initializer and ready blocks, so these run whatever number of arguments
		// was passed.
		codegen.add(F::OPCODE_JUMP_TO_DEF_ARGUMENT);
		// Collects the start of each default plus the start of the body. For f(a, b=1, c=2) that
		// is b's code, c's code, body. After the inversion, entry k is where to begin when the
		// last k arguments are missing: 0 goes to the body, 2 starts at b and falls through c.
		defarg_addr.push_back(codegen.get_pos());
		for (int i = 0; i < p_func->default_values.size(); i++) {
			codegen.mark_line(p_func->default_values[i]->line);
			// The returned address is merely checked for failure, so a default value node must
			// itself store into its argument's slot.
			int ret = _parse_expression(codegen, p_func->default_values[i], stack_level, true);
			if (ret < 0)
				return ERR_PARSE_ERROR;
			defarg_addr.push_back(codegen.get_pos());
		}
		defarg_addr.invert();
	}

	if (p_func && p_func->body) {
		Error err = _parse_block(codegen, p_func->body, stack_level);
		if (err)
			return err;
	}
	// Ends a body that has no return of its own, and gives jumps patched to the end of the last
	// statement an instruction to land on.
	codegen.add(F::OPCODE_END);

	// Constants and names are checked as well, since their positions become the index part of
	// address words.
	if (codegen.opcodes.size() > MAX_INDEX || codegen.stack_max > MAX_INDEX || codegen.constants.size() > MAX_INDEX || codegen.names.size() > MAX_INDEX) {
		_set_error("Function too large.", p_func);
		return ERR_OUT_OF_MEMORY;
	}

	VXFunction *f = memnew(VXFunction);
	f->name = func_name;
	f->_static = p_func ? p_func->_static : false;
	f->rpc_mode = p_func ? p_func->rpc_mode : 0;
	f->constants = codegen.constants;
	f->_constant_count = codegen.constants.size();
	f->global_names = codegen.names;
	f->_global_names_count = codegen.names.size();
	f->code = codegen.opcodes;
	f->_code_size = codegen.opcodes.size();
	f->lines = codegen.lines;
	f->default_arguments = defarg_addr;
	// The table has one entry more than there are defaults, the one for the body. Three entries
	// mean two default arguments, and an empty table means none.
	f->_default_arg_count = defarg_addr.size() > 0 ? defarg_addr.size() - 1 : 0;
	f->argument_count = p_func ? p_func->arguments.size() : 0;
	f->_stack_size = codegen.stack_max;
	f->_call_size = codegen.call_max;
	f->_script = p_script;
	f->source = source;
	f->_initial_line = p_func ? p_func->line : 0;
	if (codegen.debug_stack)
		f->stack_debug = codegen.stack_debug;

	String verr;
	VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
	// Checks the code against the member count, inherited members included, and the size of the
	// global array before predecoding it. The function has no owner yet at this point, so a
	// failure must delete it here.
	if (!f->_verify(p_script->member_indices.size(), lang ? lang->get_global_array_size() : 0, verr)) {
		memdelete(f);
		_set_error("Invalid compiled code in function '" + String(func_name) + "': " + verr, p_func);
		return ERR_BUG;
	}
	f->_predecode();

	// Stored apart from member_functions, and before the lookup by name, because this function too
	// is called _init and would otherwise replace the real one.
	if (p_defaults_only) {
		if (p_script->member_defaults)
			memdelete(p_script->member_defaults);
		p_script->member_defaults = f;
		return OK;
	}

	// The script holds functions by raw pointer, so one already registered under the same name is
	// freed before the new one takes its place.
	VXFunction **old = p_script->member_functions.getptr(func_name);
	if (old) {
		memdelete(*old);
		p_script->member_functions.erase(func_name);
	}
	p_script->member_functions[func_name] = f;
	if (is_initializer)
		p_script->initializer = f;
	// Set just for a ready function the compiler made up, not for one written in the script.
	if (p_for_ready)
		p_script->implicit_ready = f;
	return OK;
}

// Resets the script and rebuilds it from the class node. The order matters: the base comes first
// because members number on from it, and members, constants and subclasses come before functions
// because function bodies resolve names against them. An error returns at once and leaves the
// script partly filled.
Error VXCompiler::_parse_class(VXScript *p_script, VXScript *p_owner, const VXParser::ClassNode *p_class, bool p_keep_state) {
	Map<StringName, Ref<VXScript>> old_subclasses;
	// Copied before the map is cleared below; the references keep the old subclass objects alive
	// so they can be compiled again in place.
	if (p_keep_state)
		old_subclasses = p_script->subclasses;

	p_script->native = Ref<VXNativeClass>();
	p_script->base = Ref<VXScript>();
	p_script->_base = nullptr;
	p_script->members.clear();
	p_script->constants.clear();
	p_script->_clear_functions();
	p_script->member_indices.clear();
	p_script->member_info.clear();
	p_script->_signals.clear();
	// These point at functions just cleared, so they must not outlive them.
	p_script->initializer = nullptr;
	p_script->implicit_ready = nullptr;
	p_script->subclasses.clear();
	// Set early because subclass compilation and identifier lookup walk outwards through the
	// owners.
	p_script->_owner = p_owner;
	p_script->tool = p_class->tool;
	p_script->name = p_class->name;

	Ref<VXNativeClass> native;

	if (p_class->extends_used) {
		Ref<VXScript> script;
		if (String(p_class->extends_file) != "") {
			String path = p_class->extends_file;
			// A relative path counts from the folder of the file holding the class. An inner class
			// may have no path of its own, so the nearest owner with one is used. A script at
			// /a/b/s that extends "../t" resolves to /a/t.
			if (path.is_rel_path()) {
				String base;
				if (p_owner) {
					VXScript *current_class = p_owner;
					while (current_class != nullptr) {
						base = current_class->get_path();
						if (base == "")
							current_class = current_class->_owner;
						else
							break;
					}
				} else {
					base = p_script->get_path();
				}
				if (base == "" || base.is_rel_path()) {
					_set_error("Could not resolve relative path for parent class: " + path, p_class);
					return ERR_FILE_NOT_FOUND;
				}
				path = base.get_base_dir().plus_file(path).simplify_path();
			}
			Ref<Resource> res = ResourceLoader::load(path);
			script = res;
			if (script.is_null()) {
				_set_error("Could not load base class: " + path, p_class);
				return ERR_FILE_NOT_FOUND;
			}
			// The flag is set as the last step of _parse_class(), so a base that is still in its
			// first compilation, as in a cycle of extends, is refused here.
			if (!script->valid) {
				_set_error("Script not fully loaded (cyclic preload?): " + path, p_class);
				return ERR_BUSY;
			}
			// Follows names after the file path one level at a time, so extending "file".A.B ends
			// on subclass B of A.
			for (int i = 0; i < p_class->extends_class.size(); i++) {
				String sub = p_class->extends_class[i];
				if (script->subclasses.has(sub)) {
					script = script->subclasses[sub];
				} else {
					_set_error("Could not find subclass: " + sub, p_class);
					return ERR_FILE_NOT_FOUND;
				}
			}
		} else {
			ERR_FAIL_COND_V(p_class->extends_class.size() == 0, ERR_BUG);
			StringName base = p_class->extends_class[0];
			bool found = false;
			// Looks for the first name among the subclasses of the enclosing classes, nearest
			// first. An inner class therefore hides a global of the same name, and a root class,
			// having no owner, goes straight to the globals.
			for (VXScript *p = p_owner; p; p = p->_owner) {
				if (p->subclasses.has(base)) {
					script = p->subclasses[base];
					found = true;
					break;
				}
			}
			if (found) {
				for (int i = 1; i < p_class->extends_class.size(); i++) {
					String sub = p_class->extends_class[i];
					if (script->subclasses.has(sub)) {
						script = script->subclasses[sub];
					} else {
						_set_error("Could not find subclass: " + sub, p_class);
						return ERR_FILE_NOT_FOUND;
					}
				}
			} else {
				// A global here can only be a native class, which has no script subclasses for
				// further names to select.
				if (p_class->extends_class.size() > 1) {
					_set_error("Invalid inheritance (unknown class+subclasses)", p_class);
					return ERR_FILE_NOT_FOUND;
				}
				VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
				const int *idx = lang ? lang->get_global_map().getptr(base) : nullptr;
				if (!idx) {
					_set_error("Unknown class: '" + String(base) + "'", p_class);
					return ERR_FILE_NOT_FOUND;
				}
				Ref<Reference> gref = lang->get_global_array()[*idx];
				Ref<VXNativeClass> nc = gref;
				if (nc.is_null()) {
					_set_error("Global not a class: '" + String(base) + "'", p_class);
					return ERR_FILE_NOT_FOUND;
				}
				native = nc;
			}
		}

		if (script.is_valid()) {
			// A class that became its own base would make the loops that follow _base run forever.
			if (script.ptr() == p_script) {
				_set_error("Could not determine inheritance", p_class);
				return ERR_FILE_NOT_FOUND;
			}
			p_script->base = script;
			p_script->_base = script.ptr();
			// Starts from the base's indices so that inherited members keep their positions, and
			// code compiled for the base still finds them in a derived instance.
			p_script->member_indices = script->member_indices;
		} else if (native.is_valid()) {
			p_script->native = native;
		} else {
			_set_error("Could not determine inheritance", p_class);
			return ERR_FILE_NOT_FOUND;
		}
	}

	for (int i = 0; i < p_class->variables.size(); i++) {
		const P::ClassNode::Member &m = p_class->variables[i];
		StringName name = m.identifier;
		// The map already holds inherited members, so this also rejects redeclaring one of those.
		// Overwriting an entry would leave the map's size unchanged, and the next new member could
		// then share an index.
		if (p_script->member_indices.has(name)) {
			_set_error("Member '" + String(name) + "' already exists (in current or parent class)", p_class);
			return ERR_ALREADY_EXISTS;
		}
		if (m._export.type != Variant::NIL)
			p_script->member_info[name] = m._export;
		else
			p_script->member_info[name] = PropertyInfo(Variant::NIL, name, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_SCRIPT_VARIABLE);
		VXScript::MemberInfo minfo;
		// Taken before the insertion below: with three inherited members at 0 to 2, the first
		// member of this class gets 3.
		minfo.index = p_script->member_indices.size();
		minfo.setter = m.setter;
		minfo.getter = m.getter;
		minfo.rpc_mode = m.rpc_mode;
		p_script->member_indices[name] = minfo;
		p_script->members.insert(name);
	}

	for (int i = 0; i < p_class->constant_expressions.size(); i++) {
		StringName name = p_class->constant_expressions[i].identifier;
		const P::Node *e = p_class->constant_expressions[i].expression;
		if (!e || e->type != P::Node::TYPE_CONSTANT) {
			ERR_PRINT("Condition ' p_class->constant_expressions[i].expression->type!=VXParser::Node::TYPE_CONSTANT ' is true. Continuing..:");
			continue;
		}
		p_script->constants.insert(name, static_cast<const P::ConstantNode *>(e)->value);
	}

	for (int i = 0; i < p_class->signals.size(); i++) {
		StringName name = p_class->signals[i].name;
		// Starts at this class, so a signal declared twice in it is caught along with a clash with
		// a base script.
		for (VXScript *c = p_script; c; c = c->_base) {
			if (c->_signals.has(name)) {
				_set_error("Signal '" + String(name) + "' redefined (in current or parent class)", p_class);
				return ERR_ALREADY_EXISTS;
			}
		}
		if (native.is_valid() && ObjectTypeDB::has_signal(native->get_name(), name)) {
			_set_error("Signal '" + String(name) + "' redefined (original in native class '" + String(native->get_name()) + "')", p_class);
			return ERR_ALREADY_EXISTS;
		}
		p_script->_signals[name] = p_class->signals[i].arguments;
	}

	for (int i = 0; i < p_class->subclasses.size(); i++) {
		StringName name = p_class->subclasses[i]->name;
		Ref<VXScript> subclass;
		// Reusing the old object keeps references to the subclass valid across a recompile, while
		// a new name gets a fresh script.
		if (old_subclasses.has(name))
			subclass = old_subclasses[name];
		else
			subclass.instance();
		Error err = _parse_class(subclass.ptr(), p_script, p_class->subclasses[i], p_keep_state);
		if (err)
			return err;
		// Entered in both maps: constants lets function code find the class by name, and
		// subclasses serves extends lookups and later reuse. As this happens after compilation, a
		// subclass can extend a sibling declared before it, but not one declared after it.
		p_script->constants.insert(name, subclass);
		p_script->subclasses.insert(name, subclass);
	}

	bool has_initializer = false;
	bool has_ready = false;
	for (int i = 0; i < p_class->functions.size(); i++) {
		StringName fname = p_class->functions[i]->name;
		if (!has_initializer && String(fname) == "_init")
			has_initializer = true;
		if (!has_ready && String(fname) == "_ready")
			has_ready = true;
		Error err = _parse_function(p_script, p_class, p_class->functions[i]);
		if (err)
			return err;
	}
	for (int i = 0; i < p_class->static_functions.size(); i++) {
		Error err = _parse_function(p_script, p_class, p_class->static_functions[i]);
		if (err)
			return err;
	}
	// Built even when there are no member initializers, since it may still have to run the base's
	// _init.
	if (!has_initializer) {
		Error err = _parse_function(p_script, p_class, nullptr);
		if (err)
			return err;
	}
	// Unlike _init, an implicit _ready is made just when there are statements for it to run.
	if (!has_ready && p_class->ready && p_class->ready->statements.size()) {
		Error err = _parse_function(p_script, p_class, nullptr, true);
		if (err)
			return err;
	}

	// A second copy of the member initializers, without the base call or any _init body, kept in
	// member_defaults.
	if (p_class->initializer && p_class->initializer->statements.size()) {
		Error err = _parse_function(p_script, p_class, nullptr, false, true);
		if (err)
			return err;
	}

	p_script->valid = true;
	return OK;
}

// Entry point. It clears the previous error, so one compiler object can be used again; after a
// failure reported through _set_error(), the error text and position describe the first problem
// met.
Error VXCompiler::compile(const VXParser *p_parser, VXScript *p_script, bool p_keep_state) {
	err_line = -1;
	err_column = -1;
	error = "";
	parser = p_parser;
	const P::Node *root = p_parser->get_parse_tree();
	ERR_FAIL_COND_V(!root || root->type != P::Node::TYPE_CLASS, ERR_INVALID_DATA);
	// Must be set before the classes are parsed, because each function built copies it.
	source = p_script->get_path();
	Error err = _parse_class(p_script, nullptr, static_cast<const P::ClassNode *>(root), p_keep_state);
	if (err)
		return err;
	return OK;
}
