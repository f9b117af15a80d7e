/*
 * Holds the type-independent half of a bound method: its id, argument type table, argument info
 * and default filling. A derived binder calls _generate_argument_types() once it can answer
 * _gen_argument_type(), and its call() can use _collect_args() to complete a short argument list.
 */
#include "core/method_bind.h"

static uint32_t last_method_id = 0;

MethodBind::MethodBind() {
	// Ids start at 1; the atomic add keeps them distinct when binders are made on several threads.
	method_id = (int)__atomic_add_fetch(&last_method_id, 1, __ATOMIC_RELAXED);
}

MethodBind::~MethodBind() {
	if (argument_types)
		memdelete_arr(argument_types);
}

void MethodBind::_generate_argument_types(int p_count) {
	if (argument_types) {
		memdelete_arr(argument_types);
		argument_types = nullptr;
	}
	Variant::Type *argt = memnew_arr(Variant::Type, p_count + 1);
	ERR_FAIL_COND(!argt);
	// Slot 0 is the return value, so argument i sits at i + 1.
	argt[0] = _gen_argument_type(-1);
	for (int i = 0; i < p_count; i++)
		argt[i + 1] = _gen_argument_type(i);
	argument_types = argt;
}

PropertyInfo MethodBind::get_argument_info(int p_argument) const {
	PropertyInfo pi;
	ERR_FAIL_COND_V(p_argument < -1 || p_argument >= argument_count, pi);
	pi.type = argument_types ? argument_types[p_argument + 1] : Variant::NIL;
	if (p_argument >= 0) {
		if (p_argument < arg_names.size())
			pi.name = arg_names[p_argument];
		else
			pi.name = "arg" + itos(p_argument);
	} else if (ret_type != StringName()) {
		pi.hint = PROPERTY_HINT_RESOURCE_TYPE;
		pi.hint_string = ret_type;
	}
	return pi;
}

void MethodBind::set_default_arguments(const Vector<Variant> &p_defargs) {
	default_arguments = p_defargs;
	default_argument_count = default_arguments.size();
}

bool MethodBind::_collect_args(const Variant **p_args, int p_arg_count, const Variant **r_args, Variant::CallError &r_error) const {
	if (p_arg_count > argument_count) {
		r_error.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
		r_error.argument = argument_count;
		return false;
	}
	const int required = argument_count - default_argument_count;
	if (p_arg_count < required) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = required;
		return false;
	}
	for (int i = 0; i < p_arg_count; i++)
		r_args[i] = p_args[i];
	// parameter i+1 not passed: the default at (argument count - (i+1))
	const Variant *defs = default_arguments.ptr();
	// With 3 parameters and defaults stored as {c, b}, one passed argument takes defs[1] = b for
	// index 1 and defs[0] = c for index 2. r_args borrows these pointers from default_arguments.
	for (int i = p_arg_count; i < argument_count; i++)
		r_args[i] = &defs[argument_count - i - 1];
	return true;
}
