/*
 * Declares the compiler pass that turns a parsed class tree into opcode words. compile() is the
 * public entry, and the private methods divide the work by class, function, block and expression.
 * The ones that emit code share one CodeGen, passed by reference, which gathers the opcodes, the
 * constant and name tables and the peak stack sizes. After a failure, the getters give the message
 * and its position.
 */
#ifndef VX_COMPILER_H
#define VX_COMPILER_H

#include "core/hash_map.h"

#include <string.h>
#include "modules/vxscript/vx_parser.h"
#include "modules/vxscript/vx_script.h"

// Turns the syntax tree of one script file into class data and one
// VXFunction per function of a VXScript. Only the first error is kept.
class VXCompiler {
	// Key of constant_map. Keys that compare equal must also hash alike, so a change to operator==
	// has to be checked against hash().
	struct ConstantKey {
		Variant value;
		bool operator==(const ConstantKey &p_other) const {
			// 1 and 1.0, or 0.0 and -0.0, compare equal as values but are
			// different constants
			if (value.get_type() != p_other.value.get_type())
				return false;
			if (value.get_type() == Variant::REAL) {
				// Comparing the bytes also lets a NaN match an identical NaN, which == on doubles
				// would never do, so its entry can be found again.
				double a = value, b = p_other.value;
				return memcmp(&a, &b, sizeof(double)) == 0;
			}
			return value == p_other.value;
		}
		uint32_t hash() const { return value.hash(); }
	};

	struct CodeGen {
		VXScript *script = nullptr;
		const VXParser::ClassNode *class_node = nullptr;
		const VXParser::FunctionNode *function_node = nullptr;
		bool debug_stack = false;

		Vector<Map<StringName, int>> stack_id_stack;
		Map<StringName, int> stack_identifiers;
		List<VXFunction::StackDebug> stack_debug;
		Vector<Map<StringName, int>> block_identifier_stack;
		Map<StringName, int> block_identifiers;

		HashMap<ConstantKey, int> constant_map;
		Vector<Variant> constants;
		Map<StringName, int> name_map;
		Vector<StringName> names;

		Vector<int> opcodes;
		Vector<int> lines;
		int current_line = 0;
		int stack_max = 0;
		int call_max = 0;

		void add_stack_identifier(const StringName &p_id, int p_stackpos);
		void push_stack_identifiers();
		void pop_stack_identifiers();
		int get_name_map_pos(const StringName &p_identifier);
		int get_constant_pos(const Variant &p_constant);
		// p_level is a zero-based slot, so the size needed is one more: level 4 raises a stack_max
		// of 3 to 5, while level 2 leaves it alone.
		void alloc_stack(int p_level) {
			if (p_level >= stack_max)
				stack_max = p_level + 1;
		}
		// Takes a count, not an index, hence no + 1 here: 3 parameters give a call_max of 3.
		void alloc_call(int p_params) {
			if (p_params >= call_max)
				call_max = p_params;
		}
		void mark_line(int p_line);
		// Index the next add() will write to. Read it before adding a word that has to be patched
		// later.
		int get_pos() const { return opcodes.size(); }
		void add(int p_word) { opcodes.push_back(p_word); }
		// Overwrites a word already emitted, so p_at must be below get_pos(). This allows a
		// placeholder to be added first and filled in once its value is known.
		void patch(int p_at, int p_word) { opcodes.set(p_at, p_word); }
	};

	const VXParser *parser = nullptr;
	String error;
	// Line and column start at -1, which the getters return as long as no position has been
	// stored.
	int err_line = -1;
	int err_column = -1;
	StringName source;

	bool _create_unary_operator(CodeGen &codegen, const VXParser::OperatorNode *on, Variant::Operator op, int p_stack_level);
	bool _create_binary_operator(CodeGen &codegen, const VXParser::OperatorNode *on, Variant::Operator op, int p_stack_level, bool p_initializer = false);
	int _parse_assign_right_expression(CodeGen &codegen, const VXParser::OperatorNode *p_expression, int p_stack_level);
	int _parse_expression(CodeGen &codegen, const VXParser::Node *p_expression, int p_stack_level, bool p_root = false, bool p_initializer = false);
	int _parse_operand(CodeGen &codegen, const VXParser::Node *p_node, int &r_level);
	Error _parse_block(CodeGen &codegen, const VXParser::BlockNode *p_block, int p_stack_level = 0, int p_break_addr = -1, int p_continue_addr = -1);
	Error _parse_function(VXScript *p_script, const VXParser::ClassNode *p_class, const VXParser::FunctionNode *p_func, bool p_for_ready = false, bool p_defaults_only = false);
	Error _parse_class(VXScript *p_script, VXScript *p_owner, const VXParser::ClassNode *p_class, bool p_keep_state);
	int _resolve_identifier(CodeGen &codegen, const StringName &p_name, bool p_skip_stack, const VXParser::Node *p_node);
	void _set_error(const String &p_error, const VXParser::Node *p_node);

public:
	Error compile(const VXParser *p_parser, VXScript *p_script, bool p_keep_state = false);

	String get_error() const { return error; }
	int get_error_line() const { return err_line; }
	int get_error_column() const { return err_column; }

	VXCompiler() {}
};

#endif
