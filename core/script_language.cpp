#include "core/script_language.h"

void Script::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("can_instance"), &Script::can_instance);
	ObjectTypeDB::bind_method(_MD("instance_has", "base_object"), &Script::instance_has);
	ObjectTypeDB::bind_method(_MD("has_source_code"), &Script::has_source_code);
	ObjectTypeDB::bind_method(_MD("get_source_code"), &Script::get_source_code);
	ObjectTypeDB::bind_method(_MD("set_source_code", "source"), &Script::set_source_code);
	ObjectTypeDB::bind_method(_MD("reload", "keep_state"), &Script::reload, DEFVAL(false));
}

static _FORCE_INLINE_ int _leading_args(const Variant **p_argptrs) {
	int argc = 0;
	for (int i = 0; i < VARIANT_ARG_MAX; i++) {
		if (p_argptrs[i]->get_type() == Variant::NIL)
			break;
		argc++;
	}
	return argc;
}

Variant ScriptInstance::call(const StringName &p_method, VARIANT_ARG_DECLARE) {
	VARIANT_ARGPTRS;
	int argc = _leading_args(argptr);
	Variant::CallError error;
	return call(p_method, argptr, argc, error);
}

void ScriptInstance::call_multilevel(const StringName &p_method, VARIANT_ARG_DECLARE) {
	VARIANT_ARGPTRS;
	int argc = _leading_args(argptr);
	call_multilevel(p_method, argptr, argc);
}

void ScriptInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Variant::CallError ce;
	call(p_method, p_args, p_argcount, ce); // the error is ignored
}

void ScriptInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	call_multilevel(p_method, p_args, p_argcount);
}

ScriptInstance::~ScriptInstance() {}
