#ifndef VX_FUNCTIONS_H
#define VX_FUNCTIONS_H

#include "core/object.h"
#include "core/variant.h"

// The functions VXScript code calls by bare name, without an object
// ("sin(x)", "print(a, b)", "range(10)"). The tokenizer turns their names into
// built-in-function tokens carrying the index below, the parser folds calls
// of the deterministic ones whose arguments are all constants, and the
// interpreter dispatches every other call to VXFunctions::call.
//
// The index is stored in compiled token files and compiled code: the order
// is fixed, new functions only ever go at the end (before FUNC_MAX).
class VXFunctions {
public:
	enum Function {
		MATH_SIN,
		MATH_COS,
		MATH_TAN,
		MATH_SINH,
		MATH_COSH,
		MATH_TANH,
		MATH_ASIN,
		MATH_ACOS,
		MATH_ATAN,
		MATH_ATAN2,
		MATH_SQRT,
		MATH_FMOD,
		MATH_FPOSMOD,
		MATH_FLOOR,
		MATH_CEIL,
		MATH_ROUND,
		MATH_ABS,
		MATH_SIGN,
		MATH_POW,
		MATH_LOG,
		MATH_EXP,
		MATH_ISNAN,
		MATH_ISINF,
		MATH_EASE,
		MATH_DECIMALS,
		MATH_STEPIFY,
		MATH_LERP,
		MATH_DECTIME,
		MATH_RANDOMIZE,
		MATH_RAND,
		MATH_RANDF,
		MATH_RANDOM,
		MATH_SEED,
		MATH_RANDSEED,
		MATH_DEG2RAD,
		MATH_RAD2DEG,
		MATH_LINEAR2DB,
		MATH_DB2LINEAR,
		LOGIC_MAX,
		LOGIC_MIN,
		LOGIC_CLAMP,
		LOGIC_NEAREST_PO2,
		OBJ_WEAKREF,
		FUNC_FUNCREF,
		TYPE_CONVERT,
		TYPE_OF,
		TYPE_EXISTS,
		TEXT_CHAR,
		TEXT_STR,
		TEXT_PRINT,
		TEXT_PRINT_TABBED,
		TEXT_PRINT_SPACED,
		TEXT_PRINTERR,
		TEXT_PRINTRAW,
		VAR_TO_STR,
		STR_TO_VAR,
		VAR_TO_BYTES,
		BYTES_TO_VAR,
		GEN_RANGE,
		RESOURCE_LOAD,
		INST2DICT,
		DICT2INST,
		HASH,
		COLOR8,
		PRINT_STACK,
		INSTANCE_FROM_ID,
		FUNC_MAX
	};

	// Argument counts a function accepts: min..max, max -1 for "any number".
	struct Arity {
		int min;
		int max;
	};

	// The function's name as scripts write it; "" outside 0..FUNC_MAX-1.
	static const char *get_func_name(Function p_func);
	// The index of a name, or FUNC_MAX when no built-in function has it.
	static Function find_function(const String &p_name);
	// True for the functions whose result depends on their arguments only
	// (no state, no output, no objects): the parser evaluates calls of these
	// with constant arguments while parsing.
	static bool is_deterministic(Function p_func);
	// The counts call() accepts before anything else is checked.
	static Arity get_arity(Function p_func);
	// An empty MethodInfo in this runtime (argument and return descriptions
	// are an editor matter).
	static MethodInfo get_info(Function p_func);

	// Calls function p_func with p_arg_count arguments. r_error starts as
	// CALL_OK; a wrong count gives CALL_TOO_MANY_ARGUMENTS or
	// CALL_TOO_FEW_ARGUMENTS with `argument` = the count expected and a nil
	// result; a wrong argument CALL_INVALID_ARGUMENT with its index and the
	// type expected. Some failures also leave a message String in r_ret,
	// which the caller may show. An index outside the table prints
	// "Method/Function Failed.", gives CALL_INVALID_METHOD and leaves r_ret
	// as it was.
	static void call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error);

private:
	static void _inst2dict(const Variant &p_value, Variant &r_ret, Variant::CallError &r_error);
	static void _dict2inst(const Variant &p_value, Variant &r_ret, Variant::CallError &r_error);
};

#endif
