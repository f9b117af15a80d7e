#ifndef VX_PARSER_H
#define VX_PARSER_H

#include "core/hash_map.h"
#include "core/list.h"
#include "core/object.h"
#include "core/script_language.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "core/vector.h"
#include "modules/vxscript/vx_functions.h"
#include "modules/vxscript/vx_tokenizer.h"

// Turns the token stream of one VXScript file into a syntax tree: a root
// ClassNode holding inner classes, constants, members, signals, functions and
// the two initializer blocks. Constant sub-expressions are folded while
// parsing (Variant operators, built-in type constructors and the
// deterministic built-in functions). Only the first error is kept, with its
// line and column.
//
// Use: parse() or parse_bytecode(), then walk get_parse_tree(); every node
// belongs to the parser and is freed by clear() or the destructor.
//
// A tree from this parser is bounded: blocks, classes and bracketed
// sub-expressions nest at most MAX_NESTING levels, and no expression tree is
// deeper than MAX_EXPRESSION_DEPTH, so walkers may recurse.
class VXParser {
public:
	enum {
		MAX_NESTING = 256,
		MAX_EXPRESSION_DEPTH = 1024,
	};

	struct ClassNode;
	struct FunctionNode;
	struct BlockNode;

	struct Node {
		enum Type {
			TYPE_CLASS, // ClassNode
			TYPE_FUNCTION, // FunctionNode
			TYPE_BUILT_IN_FUNCTION, // BuiltInFunctionNode
			TYPE_BLOCK, // BlockNode
			TYPE_IDENTIFIER, // IdentifierNode
			TYPE_TYPE, // TypeNode
			TYPE_CONSTANT, // ConstantNode
			TYPE_ARRAY, // ArrayNode
			TYPE_DICTIONARY, // DictionaryNode
			TYPE_SELF, // SelfNode
			TYPE_OPERATOR, // OperatorNode
			TYPE_CONTROL_FLOW, // ControlFlowNode
			TYPE_LOCAL_VAR, // LocalVarNode
			TYPE_ASSERT, // AssertNode
			TYPE_BREAKPOINT, // BreakpointNode
			TYPE_NEWLINE, // NewLineNode
		};

		Node *next = nullptr; // the node allocated before this one
		int line = 0; // of the token the node was made at
		int column = 0; // 0 in trees read from compiled token files
		int depth = 1; // height of the expression below this node (1 for a leaf)
		Type type;

		explicit Node(Type p_type) : type(p_type) {}
		virtual ~Node() {}
	};

	struct FunctionNode : public Node {
		bool _static = false;
		ScriptInstance::RPCMode rpc_mode = ScriptInstance::RPC_MODE_DISABLED;
		StringName name;
		Vector<StringName> arguments;
		// One per trailing argument with a default, in order: an OP_ASSIGN
		// OperatorNode of the argument's IdentifierNode and the value.
		Vector<Node *> default_values;
		BlockNode *body = nullptr;
		// `line` is the line of the opening parenthesis.
		FunctionNode() : Node(TYPE_FUNCTION) {}
	};

	struct BlockNode : public Node {
		ClassNode *parent_class = nullptr;
		BlockNode *parent_block = nullptr;
		Vector<Node *> statements;
		Vector<StringName> variables; // locals declared in this block
		Vector<int> variable_lines; // the line of each
		Vector<BlockNode *> child_blocks; // blocks of the control flow statements in this block
		int end_line = -1;
		BlockNode() : Node(TYPE_BLOCK) {}
	};

	struct ClassNode : public Node {
		struct Member {
			PropertyInfo _export; // type NIL when not exported; `name` is the member's
			StringName identifier;
			StringName setter;
			StringName getter;
			int line = 0;
			Node *expression = nullptr; // the initial value, or null
			ScriptInstance::RPCMode rpc_mode = ScriptInstance::RPC_MODE_DISABLED;
		};
		struct Constant {
			StringName identifier;
			Node *expression = nullptr; // always a ConstantNode
		};
		struct Signal {
			StringName name;
			Vector<StringName> arguments;
		};

		bool tool = false;
		StringName name; // empty for the file's class
		bool extends_used = false;
		StringName extends_file; // path given to `extends`, or empty
		Vector<StringName> extends_class; // dotted names given to `extends`
		Vector<ClassNode *> subclasses;
		Vector<Member> variables;
		Vector<Constant> constant_expressions; // constants and enum entries, in order
		Vector<FunctionNode *> functions;
		Vector<FunctionNode *> static_functions;
		Vector<Signal> signals;
		// OP_INIT_ASSIGN statements for the members' initial values: run on
		// instancing, or (for `onready` members) before `_ready`.
		BlockNode *initializer = nullptr;
		BlockNode *ready = nullptr;
		ClassNode *owner = nullptr; // enclosing class, null for the file's class
		int end_line = -1;
		ClassNode() : Node(TYPE_CLASS) {}
	};

	struct BuiltInFunctionNode : public Node {
		VXFunctions::Function function = VXFunctions::FUNC_MAX;
		BuiltInFunctionNode() : Node(TYPE_BUILT_IN_FUNCTION) {}
	};

	struct IdentifierNode : public Node {
		StringName name;
		IdentifierNode() : Node(TYPE_IDENTIFIER) {}
	};

	struct TypeNode : public Node {
		Variant::Type vtype = Variant::NIL;
		TypeNode() : Node(TYPE_TYPE) {}
	};

	struct ConstantNode : public Node {
		Variant value;
		ConstantNode() : Node(TYPE_CONSTANT) {}
	};

	struct ArrayNode : public Node {
		Vector<Node *> elements;
		ArrayNode() : Node(TYPE_ARRAY) {}
	};

	struct DictionaryNode : public Node {
		struct Pair {
			Node *key = nullptr;
			Node *value = nullptr;
		};
		Vector<Pair> elements;
		DictionaryNode() : Node(TYPE_DICTIONARY) {}
	};

	struct SelfNode : public Node {
		SelfNode() : Node(TYPE_SELF) {}
	};

	struct OperatorNode : public Node {
		// Argument layouts:
		//   OP_CALL: a TypeNode or BuiltInFunctionNode, then the arguments;
		//     or the receiver (a SelfNode for a bare `f(...)`), an
		//     IdentifierNode with the method name, then the arguments.
		//   OP_PARENT_CALL: an IdentifierNode with the method name, then the
		//     arguments.
		//   OP_YIELD: none, or the object and the signal name.
		//   OP_INDEX: base and index; OP_INDEX_NAMED: base and IdentifierNode.
		//   OP_TERNARY_IF: condition, value if true, value if false.
		//   assignments: target and value; unary: one; binary: two.
		enum Operator {
			OP_CALL,
			OP_PARENT_CALL,
			OP_YIELD,
			OP_EXTENDS, // instance test
			OP_INDEX,
			OP_INDEX_NAMED,
			OP_NEG,
			OP_POS,
			OP_NOT,
			OP_BIT_INVERT,
			OP_PREINC, // never produced
			OP_PREDEC, // never produced
			OP_INC, // never produced
			OP_DEC, // never produced
			OP_IN,
			OP_EQUAL,
			OP_NOT_EQUAL,
			OP_LESS,
			OP_LESS_EQUAL,
			OP_GREATER,
			OP_GREATER_EQUAL,
			OP_AND,
			OP_OR,
			OP_ADD,
			OP_SUB,
			OP_MUL,
			OP_DIV,
			OP_MOD,
			OP_SHIFT_LEFT,
			OP_SHIFT_RIGHT,
			OP_INIT_ASSIGN, // a member's initial value
			OP_ASSIGN,
			OP_ASSIGN_ADD,
			OP_ASSIGN_SUB,
			OP_ASSIGN_MUL,
			OP_ASSIGN_DIV,
			OP_ASSIGN_MOD,
			OP_ASSIGN_SHIFT_LEFT,
			OP_ASSIGN_SHIFT_RIGHT,
			OP_ASSIGN_BIT_AND,
			OP_ASSIGN_BIT_OR,
			OP_ASSIGN_BIT_XOR,
			OP_BIT_AND,
			OP_BIT_OR,
			OP_BIT_XOR,
			OP_TERNARY_IF,
			OP_TERNARY_ELSE, // only while reducing; never in a tree
		};

		Operator op = OP_CALL;
		Vector<Node *> arguments;
		OperatorNode() : Node(TYPE_OPERATOR) {}
	};

	struct ControlFlowNode : public Node {
		enum CFType {
			CF_IF, // arguments: condition; body; body_else (an elif is an else block holding one if)
			CF_FOR, // arguments: IdentifierNode of the loop variable, container; body
			CF_WHILE, // arguments: condition; body
			CF_SWITCH, // never produced
			CF_BREAK,
			CF_CONTINUE,
			CF_RETURN, // arguments: the value, or none
		};

		CFType cf_type = CF_IF;
		Vector<Node *> arguments;
		BlockNode *body = nullptr;
		BlockNode *body_else = nullptr;
		ControlFlowNode() : Node(TYPE_CONTROL_FLOW) {}
	};

	// `var name [= value]` in a block. The parser also appends an OP_ASSIGN
	// of the name and the value (a nil constant without "=") right after it.
	struct LocalVarNode : public Node {
		StringName name;
		Node *assign = nullptr;
		LocalVarNode() : Node(TYPE_LOCAL_VAR) {}
	};

	struct AssertNode : public Node {
		Node *condition = nullptr;
		AssertNode() : Node(TYPE_ASSERT) {}
	};

	struct BreakpointNode : public Node {
		BreakpointNode() : Node(TYPE_BREAKPOINT) {}
	};

	// Marks a source line (for the debugger); no code.
	struct NewLineNode : public Node {
		NewLineNode() : Node(TYPE_NEWLINE) {}
	};

	enum CompletionType {
		COMPLETION_NONE,
		COMPLETION_BUILT_IN_TYPE_CONSTANT,
		COMPLETION_FUNCTION,
		COMPLETION_IDENTIFIER,
		COMPLETION_PARENT_FUNCTION,
		COMPLETION_METHOD,
		COMPLETION_CALL_ARGUMENTS,
		COMPLETION_INDEX,
		COMPLETION_VIRTUAL_FUNC,
	};

	// Resolves a named global of the language (engine constants, class
	// names, singletons) for identifiers in constant expressions; the script
	// language sets it when it starts. Without it, constant expressions see
	// only the constants of the class being parsed.
	typedef bool (*GlobalConstantLookup)(const StringName &p_name, Variant &r_value);
	static void set_global_constant_lookup(GlobalConstantLookup p_lookup);

	// p_base_path: folder for relative preload paths; p_self_path: the
	// file's own path (preloading it is refused); p_just_validate: preload
	// only checks that files exist; p_for_completion: the cursor character
	// records what an editor would complete.
	Error parse(const String &p_code, const String &p_base_path = "", bool p_just_validate = false, const String &p_self_path = "", bool p_for_completion = false);
	// Reads a compiled token file (".vxc"); a file the tokenizer refuses
	// gives ERR_INVALID_DATA, a parse error ERR_PARSE_ERROR.
	Error parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path = "", const String &p_self_path = "");

	bool is_tool_script() const;
	const Node *get_parse_tree() const; // the root ClassNode, or null

	bool has_error() const { return error_set; }
	String get_error() const { return error; }
	int get_error_line() const { return error_line; }
	int get_error_column() const { return error_column; }

	CompletionType get_completion_type() const { return completion_type; }
	StringName get_completion_cursor() const { return completion_cursor; }
	int get_completion_line() const { return completion_line; }
	Variant::Type get_completion_built_in_constant() const { return completion_built_in_constant; }
	Node *get_completion_node() const { return completion_node; }
	BlockNode *get_completion_block() const { return completion_block; }
	ClassNode *get_completion_class() const { return completion_class; }
	FunctionNode *get_completion_function() const { return completion_function; }
	int get_completion_argument_index() const { return completion_argument; }
	bool get_completion_identifier_is_function() const { return completion_ident_is_call; }

	void clear();

	VXParser() {}
	~VXParser();

private:
	struct Expression {
		bool is_op = false;
		OperatorNode::Operator op = OperatorNode::OP_CALL;
		Node *node = nullptr;
		int line = 0;
		int column = 0;
	};

	VXTokenizer *tokenizer = nullptr;

	Node *head = nullptr;
	Node *list = nullptr;

	// Nodes live in large blocks (each starts with a link to the block
	// before it); clear() runs their destructors and frees the blocks.
	enum {
		NODE_BLOCK_SIZE = 64 * 1024,
	};
	uint8_t *node_block = nullptr;
	size_t node_block_used = 0;
	void *_alloc_node_memory(size_t p_size);

	bool validating = false;
	bool for_completion = false;
	int parenthesis = 0;
	int nesting = 0;
	bool error_set = false;
	String error;
	int error_line = 0;
	int error_column = 0;

	String base_path;
	String self_path;

	ClassNode *current_class = nullptr;
	FunctionNode *current_function = nullptr;
	BlockNode *current_block = nullptr;

	List<int> tab_level;

	PropertyInfo current_export;
	bool plain_export = false; // `export` without a hint list, for the next var
	ScriptInstance::RPCMode rpc_mode = ScriptInstance::RPC_MODE_DISABLED;

	bool completion_found = false;
	CompletionType completion_type = COMPLETION_NONE;
	StringName completion_cursor;
	Variant::Type completion_built_in_constant = Variant::NIL;
	Node *completion_node = nullptr;
	ClassNode *completion_class = nullptr;
	FunctionNode *completion_function = nullptr;
	BlockNode *completion_block = nullptr;
	int completion_line = 0;
	int completion_argument = 0;
	bool completion_ident_is_call = false;

	HashMap<StringName, int, StringNameHasher> *class_function_lines = nullptr;

	static GlobalConstantLookup global_constant_lookup;

	// Counts one level of nesting while it lives.
	struct NestingGuard {
		VXParser *parser;
		bool ok;
		explicit NestingGuard(VXParser *p_parser);
		~NestingGuard() { parser->nesting--; }
	};

	template <class T>
	T *alloc_node();

	void _set_error(const String &p_error, int p_line = -1, int p_column = -1);
	void _set_error_at(const String &p_error, const Node *p_node);
	bool _check_depth(Node *p_node);
	static void _add_argument(OperatorNode *p_op, Node *p_arg);

	bool _get_completable_identifier(CompletionType p_type, StringName &r_identifier);
	void _make_completable_call(int p_arg);
	bool _recover_from_completion();

	bool _parse_arguments(Node *p_parent, Vector<Node *> &p_args, bool p_static, bool p_can_codecomplete = false, bool p_parsing_constant = false);
	Node *_parse_operand(Node *p_parent, bool p_static, bool p_allow_assign, bool p_parsing_constant);
	Node *_parse_postfix(Node *p_expr, bool p_static, bool p_parsing_constant);
	enum {
		EXPRESSION_LOCAL_SIZE = 16,
	};
	Node *_reduce_operators(Expression *p_expression, int p_count);
	Node *_parse_expression(Node *p_parent, bool p_static, bool p_allow_assign = false, bool p_parsing_constant = false);
	Node *_reduce_expression(Node *p_node, bool p_to_const = false);
	Node *_parse_and_reduce_expression(Node *p_parent, bool p_static, bool p_reduce_const = false, bool p_allow_assign = false);

	bool _enter_indent_block(BlockNode *p_block = nullptr);
	bool _parse_newline();
	bool _end_statement();
	void _parse_block(BlockNode *p_block, bool p_static);
	BlockNode *_parse_control_block(BlockNode *p_block, bool p_static, const char *p_expected);
	void _parse_extends(ClassNode *p_class);
	bool _parse_export(ClassNode *p_class);
	bool _parse_name_list_hint(const char *p_expected, const char *p_separator_error);
	bool _parse_range_hint();
	void _parse_class(ClassNode *p_class);
	void _parse_class_member(ClassNode *p_class);
	void _parse_function(ClassNode *p_class);
	void _parse_enum(ClassNode *p_class);

	Error _parse(const String &p_base_path);
};

#endif
