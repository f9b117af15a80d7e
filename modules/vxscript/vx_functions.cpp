/*
 * Runs the functions built into the script language by index. A constant table gives the script
 * name, argument limits and determinism flag for an index, and the lookup methods read only that
 * table. call() checks the index and the argument count against it, then dispatches through one
 * switch, so a case can rely on its minimum number of arguments. Values come back in r_ret and
 * failures in r_error, in several cases with a message string left in r_ret for the caller to
 * show. inst2dict and dict2inst are a pair: the second rebuilds an object from the "@path" and
 * "@subpath" keys that the first writes.
 */
#include "modules/vxscript/vx_functions.h"

#include "core/func_ref.h"
#include "core/io/marshalls.h"
#include "core/io/resource_loader.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/reference.h"
#include "core/io/variant_parser.h"
#include "modules/vxscript/vx_script.h"

namespace {

// One row of function_table. Rows are matched to the enum by position alone, so an entry added to
// one must go in the same place in the other. A row left out at the end would still compile and be
// zero-filled, with a null name.
struct FunctionEntry {
	const char *name;
	// call() refuses fewer arguments than this before any case runs. Cases index p_args below this
	// bound without a check; an optional argument beyond it needs a test of p_arg_count first.
	int min_args;
	int max_args; // -1: any number
	// False for the functions that print, use the random generator, load resources or create
	// reference objects.
	bool deterministic;
};

// In index order; the index is the Function value.
const FunctionEntry function_table[VXFunctions::FUNC_MAX] = {
	{ "sin", 1, 1, true },
	{ "cos", 1, 1, true },
	{ "tan", 1, 1, true },
	{ "sinh", 1, 1, true },
	{ "cosh", 1, 1, true },
	{ "tanh", 1, 1, true },
	{ "asin", 1, 1, true },
	{ "acos", 1, 1, true },
	{ "atan", 1, 1, true },
	{ "atan2", 2, 2, true },
	{ "sqrt", 1, 1, true },
	{ "fmod", 2, 2, true },
	{ "fposmod", 2, 2, true },
	{ "floor", 1, 1, true },
	{ "ceil", 1, 1, true },
	{ "round", 1, 1, true },
	{ "abs", 1, 1, true },
	{ "sign", 1, 1, true },
	{ "pow", 2, 2, true },
	{ "log", 1, 1, true },
	{ "exp", 1, 1, true },
	{ "is_nan", 1, 1, true },
	{ "is_inf", 1, 1, true },
	{ "ease", 2, 2, true },
	{ "decimals", 1, 1, true },
	{ "stepify", 2, 2, true },
	{ "lerp", 3, 3, true },
	{ "dectime", 3, 3, true },
	{ "randomize", 0, 0, false },
	{ "randi", 0, 0, false },
	{ "randf", 0, 0, false },
	{ "rand_range", 2, 2, false },
	{ "seed", 1, 1, false },
	{ "rand_seed", 1, 1, false },
	{ "deg2rad", 1, 1, true },
	{ "rad2deg", 1, 1, true },
	{ "linear2db", 1, 1, true },
	{ "db2linear", 1, 1, true },
	{ "max", 2, 2, true },
	{ "min", 2, 2, true },
	{ "clamp", 3, 3, true },
	{ "nearest_po2", 1, 1, true },
	{ "weakref", 1, 1, false },
	{ "funcref", 2, 2, false },
	{ "convert", 2, 2, true },
	{ "typeof", 1, 1, true },
	{ "type_exists", 1, 1, true },
	{ "char", 1, 1, true },
	{ "str", 0, -1, true },
	{ "print", 0, -1, false },
	{ "printt", 0, -1, false },
	{ "prints", 0, -1, false },
	{ "printerr", 0, -1, false },
	{ "printraw", 0, -1, false },
	{ "var2str", 1, 1, false },
	{ "str2var", 1, 1, false },
	{ "var2bytes", 1, 1, false },
	{ "bytes2var", 1, 1, false },
	{ "range", 1, 3, false },
	{ "load", 1, 1, false },
	{ "inst2dict", 1, 1, false },
	{ "dict2inst", 1, 1, false },
	{ "hash", 1, 1, false },
	{ "Color8", 3, 4, true },
	{ "print_stack", 0, 0, false },
	{ "instance_from_id", 1, 1, false },
};

// Only fills in r_error; the caller still has to set r_ret and leave its case. p_index counts from
// zero.
inline void invalid_argument(Variant::CallError &r_error, int p_index, Variant::Type p_expected) {
	r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
	r_error.argument = p_index;
	r_error.expected = p_expected;
}

// The arguments' text forms joined by p_sep.
String join_args(const Variant **p_args, int p_arg_count, const char *p_sep) {
	// Stays empty when there are no arguments.
	String s;
	for (int i = 0; i < p_arg_count; i++) {
		// The separator goes only between items, so "a" and 1 joined by a tab give "a\t1" with
		// nothing before or after. A null p_sep joins them directly.
		if (i > 0 && p_sep)
			s += p_sep;
		s += String(*p_args[i]);
	}
	return s;
}

// Builds the array for range(to), range(from, to) or range(from, to, step). The end is excluded,
// and the element count is worked out first so the array is sized once.
void call_range(const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error) {
	int64_t from = 0, to = 0, step = 1;
	if (p_arg_count == 1) {
		to = (int)*p_args[0];
	} else {
		from = (int)*p_args[0];
		to = (int)*p_args[1];
		if (p_arg_count == 3)
			step = (int)*p_args[2];
	}
	// With a zero step neither branch below would apply and the result would be an empty array;
	// this reports an error instead.
	if (step == 0) {
		r_ret = String("step argument is zero!");
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return;
	}
	// counted in 64 bits: the 32-bit ends cannot overflow the difference
	int64_t count = 0;
	// Division rounded up, written without overshooting: range(2, 10, 3) gives (8 - 1) / 3 + 1 = 3
	// elements, 2, 5 and 8. The downward branch mirrors it: range(5, 0, -2) gives 5, 3, 1. If the
	// step points away from the end, count stays 0 and the result is an empty array, not an error.
	if (step > 0 && from < to)
		count = ((to - from) - 1) / step + 1;
	else if (step < 0 && from > to)
		count = ((from - to) - 1) / (-step) + 1;
	Array arr(true);
	// The limit is tested before the cast, since a full span from the smallest to the largest int
	// counts 4294967295 elements, which an int cannot hold.
	if (count > 0x7FFFFFFF || arr.resize((int)count) != OK) {
		r_ret = Variant();
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return;
	}
	// Kept in 64 bits because the last addition goes one step past the final element and may leave
	// the int range, though each stored value fits.
	int64_t v = from;
	for (int i = 0; i < (int)count; i++) {
		arr[i] = (int)v;
		v += step;
	}
	r_ret = arr;
}

} // namespace

// Returns the table's own string literal, which the caller must not free. A bad index logs an
// error and gives an empty string.
const char *VXFunctions::get_func_name(Function p_func) {
	ERR_FAIL_INDEX_V(p_func, FUNC_MAX, "");
	return function_table[p_func].name;
}

// Linear scan of the table. FUNC_MAX means not found, so callers must test for it before using the
// result as an index.
VXFunctions::Function VXFunctions::find_function(const String &p_name) {
	for (int i = 0; i < FUNC_MAX; i++) {
		if (p_name == function_table[i].name)
			return Function(i);
	}
	return FUNC_MAX;
}

// A bad index counts as not deterministic.
bool VXFunctions::is_deterministic(Function p_func) {
	ERR_FAIL_INDEX_V(p_func, FUNC_MAX, false);
	return function_table[p_func].deterministic;
}

// A maximum of -1 means no upper limit; a bad index gives 0 and 0.
VXFunctions::Arity VXFunctions::get_arity(Function p_func) {
	ERR_FAIL_INDEX_V(p_func, FUNC_MAX, Arity({ 0, 0 }));
	return Arity({ function_table[p_func].min_args, function_table[p_func].max_args });
}

MethodInfo VXFunctions::get_info(Function p_func) {
	ERR_FAIL_INDEX_V(p_func, FUNC_MAX, MethodInfo());
	return MethodInfo();
}

// p_args must hold p_arg_count valid pointers. r_error starts as CALL_OK, so a case touches it
// only to report a failure.
void VXFunctions::call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	if (p_func < 0 || p_func >= FUNC_MAX) {
		// no such function: the caller reports an invalid method
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		// Logs and returns here, leaving r_ret as the caller passed it.
		ERR_FAIL();
	}

	const FunctionEntry &fe = function_table[p_func];
	if (p_arg_count < fe.min_args) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		// For count errors this field carries the limit, not an argument position: lerp called
		// with two arguments reports 3.
		r_error.argument = fe.min_args;
		r_ret = Variant();
		return;
	}
	// A negative maximum skips this test, which is how str and the print functions take any
	// number.
	if (fe.max_args >= 0 && p_arg_count > fe.max_args) {
		r_error.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
		r_error.argument = fe.max_args;
		r_ret = Variant();
		return;
	}

// Both macros read p_args unchecked and rely on the count tests above. They are undefined again
// after the switch.
#define ARG(m_i) (*p_args[m_i])
#define REAL_ARG(m_i) ((double)*p_args[m_i])

	switch (p_func) {
		case MATH_SIN: r_ret = Math::sin(REAL_ARG(0)); break;
		case MATH_COS: r_ret = Math::cos(REAL_ARG(0)); break;
		case MATH_TAN: r_ret = Math::tan(REAL_ARG(0)); break;
		case MATH_SINH: r_ret = Math::sinh(REAL_ARG(0)); break;
		case MATH_COSH: r_ret = Math::cosh(REAL_ARG(0)); break;
		case MATH_TANH: r_ret = Math::tanh(REAL_ARG(0)); break;
		case MATH_ASIN: r_ret = Math::asin(REAL_ARG(0)); break;
		case MATH_ACOS: r_ret = Math::acos(REAL_ARG(0)); break;
		case MATH_ATAN: r_ret = Math::atan(REAL_ARG(0)); break;
		case MATH_ATAN2: r_ret = Math::atan2(REAL_ARG(0), REAL_ARG(1)); break;
		case MATH_SQRT: r_ret = Math::sqrt(REAL_ARG(0)); break;
		case MATH_FMOD: r_ret = Math::fmod(REAL_ARG(0), REAL_ARG(1)); break;
		case MATH_FPOSMOD: r_ret = Math::fposmod(REAL_ARG(0), REAL_ARG(1)); break;
		case MATH_FLOOR: r_ret = Math::floor(REAL_ARG(0)); break;
		case MATH_CEIL: r_ret = Math::ceil(REAL_ARG(0)); break;
		case MATH_ROUND: r_ret = Math::round(REAL_ARG(0)); break;
		case MATH_ABS: {
			if (ARG(0).get_type() == Variant::INT) {
				// wraps for the smallest int instead of overflowing
				int32_t v = (int)ARG(0);
				// Negating as unsigned is defined for every value: -2147483648 becomes 2147483648
				// and converts back to -2147483648.
				r_ret = v < 0 ? (int32_t)(0u - (uint32_t)v) : v;
			} else if (ARG(0).get_type() == Variant::REAL) {
				// Goes through single precision, so 16777217.0 comes back as 16777216.0.
				r_ret = (double)Math::absf((float)REAL_ARG(0));
			} else {
				invalid_argument(r_error, 0, Variant::REAL);
				r_ret = Variant();
			}
		} break;
		// The result keeps the argument's kind: an int gives an int, a real gives a real.
		case MATH_SIGN: {
			if (ARG(0).get_type() == Variant::INT) {
				int32_t v = (int)ARG(0);
				r_ret = v < 0 ? -1 : (v > 0 ? 1 : 0);
			} else if (ARG(0).get_type() == Variant::REAL) {
				float v = (float)REAL_ARG(0);
				// NaN fails both comparisons and gives 0.0, as does a value too small for a float,
				// such as 1e-50.
				r_ret = v < 0.0f ? -1.0 : (v > 0.0f ? 1.0 : 0.0);
			} else {
				invalid_argument(r_error, 0, Variant::REAL);
				r_ret = Variant();
			}
		} break;
		case MATH_POW: r_ret = Math::pow(REAL_ARG(0), REAL_ARG(1)); break;
		case MATH_LOG: r_ret = Math::log(REAL_ARG(0)); break;
		case MATH_EXP: r_ret = Math::exp(REAL_ARG(0)); break;
		case MATH_ISNAN: r_ret = Math::is_nan(REAL_ARG(0)); break;
		case MATH_ISINF: r_ret = Math::is_inf(REAL_ARG(0)); break;
		case MATH_EASE: r_ret = Math::ease(REAL_ARG(0), REAL_ARG(1)); break;
		case MATH_DECIMALS: r_ret = Math::step_decimals(REAL_ARG(0)); break;
		case MATH_STEPIFY: r_ret = Math::stepify(REAL_ARG(0), REAL_ARG(1)); break;
		case MATH_LERP: r_ret = (double)Math::lerp((float)REAL_ARG(0), (float)REAL_ARG(1), (float)REAL_ARG(2)); break;
		case MATH_DECTIME: {
			// single precision; a value that would cross zero stops at a zero
			// of its own sign
			float value = (float)REAL_ARG(0);
			float sgn = value < 0 ? -1.0f : 1.0f;
			// The size shrinks by the second argument times the third and the sign is put back
			// after: (-5, 2, 0.5) gives 5 - 1 = 4, so -4.
			float r = Math::abs(value) - (float)REAL_ARG(1) * (float)REAL_ARG(2);
			if (r < 0)
				r_ret = (double)(0.0f * sgn);
			else
				r_ret = (double)(sgn * r);
		} break;
		case MATH_RANDOMIZE: {
			Math::randomize();
			r_ret = Variant();
		} break;
		case MATH_RAND: r_ret = (int)Math::rand(); break;
		case MATH_RANDF: r_ret = Math::randf(); break;
		case MATH_RANDOM: r_ret = Math::random(REAL_ARG(0), REAL_ARG(1)); break;
		case MATH_SEED: {
			Math::seed((unsigned int)ARG(0));
			r_ret = Variant();
		} break;
		case MATH_RANDSEED: {
			uint32_t s = (unsigned int)ARG(0);
			// s is passed by pointer, so the pair holds the drawn number first and then the seed
			// as this call left it.
			uint32_t out = Math::rand_from_seed(&s);
			Array pair;
			pair.push_back((int)out);
			pair.push_back((int)s);
			r_ret = pair;
		} break;
		case MATH_DEG2RAD: r_ret = REAL_ARG(0) * 3.141592653589793 / 180.0; break;
		case MATH_RAD2DEG: r_ret = REAL_ARG(0) * 180.0 / 3.141592653589793; break;
		case MATH_LINEAR2DB: r_ret = Math::linear2db(REAL_ARG(0)); break;
		case MATH_DB2LINEAR: r_ret = Math::db2linear(REAL_ARG(0)); break;
		case LOGIC_MAX:
		case LOGIC_MIN: {
			bool is_max = p_func == LOGIC_MAX;
			// Ints stay ints only when both arguments are ints. A mix is compared as floats and
			// returns a real, so max(3, 2.5) gives 3.0.
			if (ARG(0).get_type() == Variant::INT && ARG(1).get_type() == Variant::INT) {
				int a = ARG(0), b = ARG(1);
				r_ret = is_max ? MAX(a, b) : MIN(a, b);
			} else {
				float a = (float)REAL_ARG(0), b = (float)REAL_ARG(1);
				r_ret = (double)(is_max ? MAX(a, b) : MIN(a, b));
			}
		} break;
		case LOGIC_CLAMP: {
			// As with max and min, one real among the three makes the result real.
			if (ARG(0).get_type() == Variant::INT && ARG(1).get_type() == Variant::INT && ARG(2).get_type() == Variant::INT) {
				int v = ARG(0), lo = ARG(1), hi = ARG(2);
				// The low bound is tested first, which matters when the bounds are swapped:
				// clamp(5, 10, 0) gives 10, while clamp(20, 10, 0) gives 0.
				r_ret = v < lo ? lo : (v > hi ? hi : v);
			} else {
				float v = (float)REAL_ARG(0), lo = (float)REAL_ARG(1), hi = (float)REAL_ARG(2);
				r_ret = (double)(v < lo ? lo : (v > hi ? hi : v));
			}
		} break;
		case LOGIC_NEAREST_PO2: r_ret = (int)nearest_power_of_2((unsigned int)(int)ARG(0)); break;
		case OBJ_WEAKREF: {
			if (ARG(0).get_type() != Variant::OBJECT) {
				invalid_argument(r_error, 0, Variant::OBJECT);
				r_ret = Variant();
				return;
			}
			Object *obj = ARG(0);
			// An object value holding null is not an error; the result is nil.
			if (!obj) {
				r_ret = Variant();
				return;
			}
			Ref<WeakRef> wref = memnew(WeakRef);
			wref->set_obj(obj);
			r_ret = wref;
		} break;
		case FUNC_FUNCREF: {
			if (ARG(0).get_type() != Variant::OBJECT) {
				invalid_argument(r_error, 0, Variant::OBJECT);
				r_ret = Variant();
				return;
			}
			// A node path is accepted too and used in its text form, though the error names only
			// STRING as expected.
			if (ARG(1).get_type() != Variant::STRING && ARG(1).get_type() != Variant::NODE_PATH) {
				invalid_argument(r_error, 1, Variant::STRING);
				r_ret = Variant();
				return;
			}
			Ref<FuncRef> fr = memnew(FuncRef);
			fr->set_instance((Object *)ARG(0));
			fr->set_function(StringName(String(ARG(1))));
			r_ret = fr;
		} break;
		case TYPE_CONVERT: {
			int type = ARG(1);
			// Must come before the cast to Variant::Type below, which needs a value inside the
			// enum.
			if (type < 0 || type >= Variant::VARIANT_MAX) {
				r_ret = String("Invalid type argument to convert(), use TYPE_* constants.");
				invalid_argument(r_error, 0, Variant::INT);
				return;
			}
			// Only the value itself is passed on, as a single constructor argument. construct()
			// reports its own failure through r_error.
			r_ret = Variant::construct(Variant::Type(type), p_args, 1, r_error);
		} break;
		case TYPE_OF: r_ret = (int)ARG(0).get_type(); break;
		case TYPE_EXISTS: r_ret = ObjectTypeDB::type_exists(StringName(String(ARG(0)))); break;
		case TEXT_CHAR: r_ret = String::chr((CharType)(int)ARG(0)); break;
		case TEXT_STR: r_ret = join_args(p_args, p_arg_count, nullptr); break;
		case TEXT_PRINT: {
			print_line(join_args(p_args, p_arg_count, nullptr));
			r_ret = Variant();
		} break;
		case TEXT_PRINT_TABBED: {
			print_line(join_args(p_args, p_arg_count, "\t"));
			r_ret = Variant();
		} break;
		case TEXT_PRINT_SPACED: {
			print_line(join_args(p_args, p_arg_count, " "));
			r_ret = Variant();
		} break;
		case TEXT_PRINTERR: {
			// The text goes in as an argument to "%s", so a percent sign in a script's string is
			// not read as a format.
			OS::get_singleton()->printerr("%s\n", join_args(p_args, p_arg_count, nullptr).utf8().get_data());
			r_ret = Variant();
		} break;
		case TEXT_PRINTRAW: {
			// Adds no newline, unlike printerr.
			OS::get_singleton()->print("%s", join_args(p_args, p_arg_count, nullptr).utf8().get_data());
			r_ret = Variant();
		} break;
		case VAR_TO_BYTES: {
			Vector<uint8_t> bytes;
			if (encode_variant(ARG(0), bytes) != OK) {
				r_ret = String("Unexpected error encoding variable to bytes, likely unserializable type found (Object or RID).");
				invalid_argument(r_error, 0, Variant::NIL);
				return;
			}
			r_ret = bytes;
		} break;
		case BYTES_TO_VAR: {
			if (ARG(0).get_type() != Variant::RAW_ARRAY) {
				invalid_argument(r_error, 0, Variant::RAW_ARRAY);
				r_ret = Variant();
				return;
			}
			ByteArray raw = ARG(0);
			// Must stay in scope until decoding is done, because decode_variant reads through its
			// pointer.
			ByteArray::Read r = raw.read();
			Variant v;
			// Decodes into a local, so r_ret receives either a complete value or the message
			// below.
			if (decode_variant(v, r.ptr(), raw.size()) != OK) {
				r_ret = String("Not enough bytes for decoding bytes, or invalid format.");
				invalid_argument(r_error, 0, Variant::RAW_ARRAY);
				return;
			}
			r_ret = v;
		} break;
		case GEN_RANGE: call_range(p_args, p_arg_count, r_ret, r_error); break;
		case RESOURCE_LOAD: {
			if (ARG(0).get_type() != Variant::STRING) {
				invalid_argument(r_error, 0, Variant::STRING);
				r_ret = Variant();
				return;
			}
			r_ret = ResourceLoader::load(ARG(0));
		} break;
		case HASH: r_ret = (unsigned int)ARG(0).hash(); break;
		case COLOR8: {
			// Maps 0 to 255 onto 0 to 1, so 51 gives 0.2. Nothing is clamped here: 510 gives 2.0.
			Color c((float)(int)ARG(0) / 255.0f, (float)(int)ARG(1) / 255.0f, (float)(int)ARG(2) / 255.0f);
			// The fourth argument is optional and p_args[3] may be read only when it was given.
			if (p_arg_count == 4)
				c.a = (float)(int)ARG(3) / 255.0f;
			r_ret = c;
		} break;
		case INSTANCE_FROM_ID: {
			if (ARG(0).get_type() != Variant::INT && ARG(0).get_type() != Variant::REAL) {
				invalid_argument(r_error, 0, Variant::INT);
				r_ret = Variant();
				return;
			}
			// A double holds every 32-bit id exactly. The step through int64_t lets a negative int
			// wrap to its unsigned id, -1 to 4294967295; converting a negative double straight to
			// unsigned is undefined.
			r_ret = ObjectDB::get_instance((uint32_t)(int64_t)REAL_ARG(0));
		} break;
		case VAR_TO_STR: {
			String vars;
			VariantWriter::write_to_string(ARG(0), vars);
			r_ret = vars;
		} break;
		case STR_TO_VAR: {
			if (ARG(0).get_type() != Variant::STRING) {
				invalid_argument(r_error, 0, Variant::STRING);
				r_ret = Variant();
				return;
			}
			VariantParser::StreamString ss;
			ss.s = ARG(0);
			String errs;
			int line = 0;
			// Parses straight into r_ret, so on failure the message below replaces anything the
			// parser had already put there.
			Error err = VariantParser::parse(&ss, r_ret, errs, line);
			if (err != OK) {
				invalid_argument(r_error, 0, Variant::STRING);
				r_ret = "Parse error at line " + itos(line) + ": " + errs;
			}
		} break;
		case INST2DICT: VXFunctions::_inst2dict(ARG(0), r_ret, r_error); break;
		case DICT2INST: VXFunctions::_dict2inst(ARG(0), r_ret, r_error); break;
		case PRINT_STACK: {
			ScriptLanguage *lang = VXScriptLanguage::get_singleton();
			if (lang) {
				for (int i = 0; i < lang->debug_get_stack_level_count(); i++)
					print_line("Frame " + itos(i) + " - " + lang->debug_get_stack_level_source(i) + ":" + itos(lang->debug_get_stack_level_line(i)) + " in function '" + lang->debug_get_stack_level_function(i) + "'");
			}
			r_ret = Variant();
		} break;
		// Not reached, since the range check at the top has already refused this value.
		case FUNC_MAX: break;
	}

#undef ARG
#undef REAL_ARG
}

// Turns a script instance into a dictionary of its member values plus the keys needed to find its
// class again. Nil and a null object give nil without an error.
void VXFunctions::_inst2dict(const Variant &p_value, Variant &r_ret, Variant::CallError &r_error) {
	if (p_value.get_type() == Variant::NIL) {
		r_ret = Variant();
		return;
	}
	if (p_value.get_type() != Variant::OBJECT) {
		invalid_argument(r_error, 0, Variant::OBJECT);
		r_ret = Variant();
		return;
	}
	Object *obj = p_value;
	if (!obj) {
		r_ret = Variant();
		return;
	}
	ScriptInstance *si = obj->get_script_instance();
	// This test is what makes the static_cast below valid: only an instance of this language can
	// be a VXInstance.
	if (!si || si->get_language() != VXScriptLanguage::get_singleton()) {
		invalid_argument(r_error, 0, Variant::DICTIONARY);
		r_ret = String("Not a script with an instance");
		return;
	}
	VXInstance *ins = static_cast<VXInstance *>(si);
	Ref<VXScript> base = ins->get_script();
	if (base.is_null()) {
		invalid_argument(r_error, 0, Variant::DICTIONARY);
		r_ret = String("Not based on a script");
		return;
	}
	VXScript *p = base.ptr();
	Vector<StringName> sname;
	// Climbs from the instance's class to the outermost one, noting names innermost first. For
	// class B inside A inside a file it collects B, A, and the inversion makes that A, B. The
	// outermost class adds no name, so its own instances get an empty subpath.
	while (p->get_owner_class()) {
		sname.push_back(p->get_script_class_name());
		p = p->get_owner_class();
	}
	sname.invert();
	// _dict2inst loads the class by this path, so a script without a resource file could not be
	// found again.
	if (!p->get_path().is_resource_file()) {
		invalid_argument(r_error, 0, Variant::DICTIONARY);
		r_ret = String("Not based on a resource file");
		return;
	}
	NodePath cp(sname, Vector<StringName>(), false);
	Dictionary d(true);
	d["@subpath"] = cp;
	d["@path"] = p->get_path();
	// Walks from the instance's own class up through its bases, so inherited members are stored as
	// well.
	for (VXScript *c = base.ptr(); c; c = c->get_base().ptr()) {
		for (const Set<StringName>::Element *E = c->get_members().front(); E; E = E->next()) {
			// A name already stored by a more derived class is not read again, and the two "@"
			// keys cannot be overwritten.
			if (!d.has(E->get())) {
				Variant v;
				ins->get(E->get(), v);
				d[E->get()] = v;
			}
		}
	}
	r_ret = d;
}

// Rebuilds an object from a dictionary made by _inst2dict: loads the script, descends to the inner
// class, creates an instance, then overwrites its members.
void VXFunctions::_dict2inst(const Variant &p_value, Variant &r_ret, Variant::CallError &r_error) {
	if (p_value.get_type() != Variant::DICTIONARY) {
		invalid_argument(r_error, 0, Variant::DICTIONARY);
		r_ret = Variant();
		return;
	}
	Dictionary d = p_value;
	if (!d.has("@path")) {
		invalid_argument(r_error, 0, Variant::OBJECT);
		r_ret = String("Invalid instance dictionary format (missing @path)");
		return;
	}
	Ref<Script> scr = ResourceLoader::load(d["@path"]);
	if (scr.is_null()) {
		invalid_argument(r_error, 0, Variant::OBJECT);
		r_ret = String("Invalid instance dictionary format (can't load script at @path)");
		return;
	}
	// A second null check follows because the load may succeed and still yield a script of another
	// language.
	Ref<VXScript> gdscr = scr;
	if (gdscr.is_null()) {
		invalid_argument(r_error, 0, Variant::OBJECT);
		r_ret = String("Invalid instance dictionary format (invalid script at @path)");
		return;
	}
	// Stays empty when the key is missing; the loop then does nothing and the file's outermost
	// class is used.
	NodePath sub;
	if (d.has("@subpath"))
		sub = d["@subpath"];
	// Names run from outer to inner, so each is looked up among the subclasses of the class found
	// just before.
	for (int i = 0; i < sub.get_name_count(); i++) {
		const Ref<VXScript> *c = gdscr->get_subclasses().getptr(sub.get_name(i));
		if (!c) {
			invalid_argument(r_error, 0, Variant::OBJECT);
			r_ret = String("Invalid instance dictionary (invalid subclasses)");
			return;
		}
		gdscr = *c;
	}
	// Created with no arguments. If _new reports an error, it is passed on as it stands.
	r_ret = gdscr->_new(nullptr, 0, r_error);
	if (r_error.error != Variant::CallError::CALL_OK)
		return;
	Object *o = r_ret;
	VXInstance *ins = o ? static_cast<VXInstance *>(o->get_script_instance()) : nullptr;
	if (!ins)
		return;
	// Runs after construction so the stored values win over what construction set. Members are
	// written directly into their slots by index. A member absent from the dictionary keeps its
	// constructed value, and keys that match no member are ignored.
	for (const Map<StringName, VXScript::MemberInfo>::Element *E = gdscr->get_member_indices().front(); E; E = E->next()) {
		if (d.has(E->key()) && E->get().index < ins->get_members().size())
			ins->get_members().set(E->get().index, d[E->key()]);
	}
}
