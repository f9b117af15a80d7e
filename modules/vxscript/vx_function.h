#ifndef VX_FUNCTION_H
#define VX_FUNCTION_H

#include "core/list.h"
#include "core/object.h"
#include "core/reference.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "core/vector.h"

class VXScript;
class VXInstance;

// One compiled VXScript function: a flat array of 32-bit words (an opcode
// followed by its operands) that VXFunction::call interprets. Operands that
// name a value are address words: the kind in the top 8 bits, an index in
// the low 24 (see Address).
class VXFunction {
public:
	enum Opcode {
		OPCODE_OPERATOR,
		OPCODE_EXTENDS_TEST,
		OPCODE_SET,
		OPCODE_GET,
		OPCODE_SET_NAMED,
		OPCODE_GET_NAMED,
		OPCODE_ASSIGN,
		OPCODE_ASSIGN_TRUE,
		OPCODE_ASSIGN_FALSE,
		OPCODE_CONSTRUCT,
		OPCODE_CONSTRUCT_ARRAY,
		OPCODE_CONSTRUCT_DICTIONARY,
		OPCODE_CALL,
		OPCODE_CALL_RETURN,
		OPCODE_CALL_BUILT_IN,
		OPCODE_CALL_SELF,
		OPCODE_CALL_SELF_BASE,
		OPCODE_YIELD,
		OPCODE_YIELD_SIGNAL,
		OPCODE_YIELD_RESUME,
		OPCODE_JUMP,
		OPCODE_JUMP_IF,
		OPCODE_JUMP_IF_NOT,
		OPCODE_JUMP_TO_DEF_ARGUMENT,
		OPCODE_RETURN,
		OPCODE_ITERATE_BEGIN,
		OPCODE_ITERATE,
		OPCODE_ASSERT,
		OPCODE_BREAKPOINT,
		OPCODE_LINE,
		OPCODE_END,
		// Internal forms the compiler emits for speed; they never reach files.
		// Counted loop of `for v in range(...)`: slot counter, slot end,
		// slot step, exit pos, addr variable (begin), same for next.
		OPCODE_RANGE_BEGIN,
		OPCODE_RANGE_NEXT,
		OPCODE_MAX
	};

	// The forms of the run-time copy of the code (see _predecode); they never
	// leave memory. An operand of theirs is a slot word: SLOT_CONSTANT in the
	// top bits for a local constant, none for a stack slot.
	enum RunOpcode {
		RUN_ADD = OPCODE_MAX,
		RUN_SUBTRACT,
		RUN_MULTIPLY,
		RUN_LESS,
		RUN_LESS_EQUAL,
		RUN_GREATER,
		RUN_GREATER_EQUAL,
		RUN_EQUAL,
		RUN_NOT_EQUAL,
		RUN_DIVIDE,
		RUN_MODULE,
		RUN_BIT_AND,
		RUN_OPERATOR, // any other operator, on slot operands
		// `v op= x` on a local or member v: the operator and the ASSIGN after
		// it that stores its result back in v, in one go (a string grows in
		// place); the target word is a slot word or SLOT_MEMBER and an index
		RUN_ADD_ASSIGN,
		RUN_SUBTRACT_ASSIGN,
		RUN_MULTIPLY_ASSIGN,
		// a comparison whose result the next instruction (a JUMP_IF_NOT on
		// it) tests: compares, stores the bool and jumps in one go
		RUN_LESS_JUMP_IF_NOT,
		RUN_LESS_EQUAL_JUMP_IF_NOT,
		RUN_GREATER_JUMP_IF_NOT,
		RUN_GREATER_EQUAL_JUMP_IF_NOT,
		RUN_EQUAL_JUMP_IF_NOT,
		RUN_NOT_EQUAL_JUMP_IF_NOT,
		RUN_ASSIGN,
		RUN_GET,
		RUN_SET,
		RUN_JUMP_IF,
		RUN_JUMP_IF_NOT,
		RUN_CALL, // CALL/CALL_RETURN with the call site's cache index in place of the name
		RUN_RANGE_NEXT,
		RUN_MAX
	};
	enum {
		SLOT_CONSTANT_SHIFT = 24,
		SLOT_INDEX_MASK = (1 << SLOT_CONSTANT_SHIFT) - 1,
		SLOT_MEMBER = 2,
	};

	enum Address {
		ADDR_BITS = 24,
		ADDR_MASK = ((1 << ADDR_BITS) - 1),
		ADDR_TYPE_MASK = ~ADDR_MASK,
		ADDR_TYPE_SELF = 0,
		ADDR_TYPE_CLASS = 1,
		ADDR_TYPE_MEMBER = 2,
		ADDR_TYPE_CLASS_CONSTANT = 3,
		ADDR_TYPE_LOCAL_CONSTANT = 4,
		ADDR_TYPE_STACK = 5,
		ADDR_TYPE_STACK_VARIABLE = 6,
		ADDR_TYPE_GLOBAL = 7,
		ADDR_TYPE_NIL = 8,
	};

	struct StackDebug {
		int line = 0;
		int pos = 0;
		bool added = false;
		StringName identifier;
	};

	// The saved state of a call suspended by yield.
	struct CallState {
		ObjectID instance_id = 0;
		ObjectID script_id = 0;
		VXInstance *instance = nullptr;
		Vector<Variant> stack;
		Variant self;
		VXScript *_class = nullptr;
		int ip = 0;
		int line = 0;
		int defarg = 0;
		Variant result;
	};

private:
	friend class VXCompiler;
	friend class VXScript;
	friend class VXFunctionState;
	friend class VXScriptLanguage;

	StringName name;
	bool _static = false;
	int rpc_mode = 0;
	Vector<Variant> constants;
	Vector<StringName> global_names;
	Vector<int> code;
	Vector<int> default_arguments;
	Vector<int> lines; // pairs (code position, source line), ascending by position
	int argument_count = 0;
	int _stack_size = 0;
	int _call_size = 0;
	int _initial_line = 0;
	int _constant_count = 0;
	int _global_names_count = 0;
	int _code_size = 0;
	int _default_arg_count = 0;
	VXScript *_script = nullptr;
	StringName source;
	List<StackDebug> stack_debug;
	Variant nil;

	// The code as call() runs it: the same length and instruction positions
	// as `code` (so jumps, the line table, default-argument positions and a
	// suspended call's position stay valid), with the common instructions
	// rewritten to RunOpcode forms whose operands need no address decoding.
	// Everything not rewritten reads its operands from `code`.
	Vector<int> run_code;
	// What each call site of a method last resolved to, valid while no
	// function was created or freed since (see function_epoch).
	struct CallCache {
		uint32_t seq = 0; // odd while the entry is being written
		uint32_t epoch = 0;
		VXScript *script = nullptr;
		VXFunction *function = nullptr;
		bool lookup(VXScript *p_script, uint32_t p_epoch, VXFunction *&r_function) const;
		void store(VXScript *p_script, uint32_t p_epoch, VXFunction *p_function);
	};
	CallCache *call_cache = nullptr; // one per RUN_CALL site, owned
	int call_cache_count = 0;
	void _predecode();

	// Checks every instruction once when the function is built: lengths,
	// address kinds and indices, jump targets on instruction boundaries,
	// built-in indices, operator ids. p_member_count is the number of member
	// slots an instance of the owning script has.
	bool _verify(int p_member_count, int p_global_count, String &r_error) const;
	int _line_at(int p_ip) const;
	// p_owner_held: the caller guarantees a counted owner of p_instance stays
	// referenced for the whole call (a script call on a stack slot holding it,
	// or on self from a call that holds it), so the call need not hold it.
	// p_move_args: bit i set when argument i is a caller's temporary that is
	// not read again, whose value the call may take instead of copying it.
	Variant _call(VXInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_error, CallState *p_state, bool p_owner_held, uint32_t p_move_args = 0);
	Variant *_get_variant(int p_address, VXInstance *p_instance, bool p_had_instance, VXScript *p_class, Variant &p_self, Variant *p_stack, Variant &p_nil, String &r_error) const;

public:
	static int get_instruction_size(const int *p_code, int p_ip, int p_size);

	const StringName &get_name() const { return name; }
	const int *get_code() const { return code.ptr(); }
	int get_code_size() const { return _code_size; }
	Variant get_constant(int p_idx) const;
	StringName get_global_name(int p_idx) const;
	int get_default_argument_count() const { return _default_arg_count; }
	int get_default_argument_addr(int p_idx) const;
	int get_max_stack_size() const { return _stack_size; }
	int get_argument_count() const { return argument_count; }
	bool is_static() const { return _static; }
	int get_rpc_mode() const { return rpc_mode; }
	VXScript *get_script() const { return _script; }
	StringName get_source() const { return source; }
	int get_initial_line() const { return _initial_line; }
	const List<StackDebug> &get_stack_debug() const { return stack_debug; }

	// "source::name:line", made the first time the profiler sees the function.
	StringName profile_signature;

	Variant call(VXInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_error, CallState *p_state = nullptr) {
		return _call(p_instance, p_args, p_argcount, r_error, p_state, false);
	}

	// Script call depth on this thread (counted with or without a debugger).
	static int get_call_depth();

	VXFunction();
	VXFunction(const VXFunction &) = delete; // owns its call-site caches
	VXFunction &operator=(const VXFunction &) = delete;
	~VXFunction();
};

// What a function returns when it suspends itself with yield; resume()
// continues it once.
class VXFunctionState : public Reference {
	OBJ_TYPE(VXFunctionState, Reference);

	friend class VXFunction;
	VXFunction *function = nullptr;
	VXFunction::CallState state;
	Ref<Reference> script_ref; // keeps the script (and so the function) alive
	uint32_t generation = 0; // the script's reload generation at the yield

	bool _check_alive(String &r_error) const;

protected:
	static void _bind_methods();

public:
	Variant _signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant resume(const Variant &p_arg = Variant());
	bool is_valid() const;

	VXFunctionState() {}
	~VXFunctionState();
};

#endif
