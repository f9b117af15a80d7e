/*
 * Calls a stored method name on an object that is looked up by id at each call, so a freed target
 * gives CALL_INSTANCE_IS_NULL and a nil result.
 */
#include "core/func_ref.h"

Variant FuncRef::call_func(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	Object *obj = ObjectDB::get_instance(id);
	if (!obj) {
		r_error.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
		return Variant();
	}
	return obj->call(function, p_args, p_argcount, r_error);
}

void FuncRef::set_instance(Object *p_obj) {
	// A null object is reported and the earlier target stays set.
	ERR_FAIL_NULL(p_obj);
	id = p_obj->get_instance_ID();
}

Object *FuncRef::get_instance() const {
	return ObjectDB::get_instance(id);
}

void FuncRef::set_function(const StringName &p_func) {
	function = p_func;
}

void FuncRef::_bind_methods() {
	{
		MethodInfo mi;
		mi.name = "call_func";
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "call_func:Variant", &FuncRef::call_func, mi);
	}
	ObjectTypeDB::bind_method(_MD("set_instance", "instance"), &FuncRef::set_instance);
	ObjectTypeDB::bind_method(_MD("set_function", "name"), &FuncRef::set_function);
}
