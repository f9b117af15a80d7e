#ifndef VX_SCRIPT_LANGUAGE_H
#define VX_SCRIPT_LANGUAGE_H

#include "core/reference.h"

// The language-neutral script interfaces that Object talks to. A Script is a
// program for one language; attaching it to an Object makes it create a
// ScriptInstance that holds the per-object state and receives the object's
// property access, calls and notifications first.
//
// Only the interface lives here so far: the resource layer rebases Script on
// Resource and adds ScriptLanguage, ScriptServer and the debugger.

class ScriptLanguage;
class ScriptInstance;

class Script : public Reference {
	OBJ_TYPE(Script, Reference);

protected:
	static void _bind_methods();

public:
	virtual bool can_instance() const = 0;
	virtual Ref<Script> get_base_script() const = 0;
	virtual StringName get_instance_base_type() const = 0; // the native class an instance must be of
	virtual ScriptInstance *instance_create(Object *p_this) = 0;
	virtual bool instance_has(const Object *p_this) const = 0;

	virtual bool has_source_code() const = 0;
	virtual String get_source_code() const = 0;
	virtual void set_source_code(const String &p_code) = 0;
	virtual Error reload(bool p_keep_state = false) = 0;

	virtual bool has_method(const StringName &p_method) const = 0;
	virtual MethodInfo get_method_info(const StringName &p_method) const = 0;

	virtual bool is_tool() const = 0;
	virtual String get_node_type() const = 0;
	virtual ScriptLanguage *get_language() const = 0;

	virtual bool has_script_signal(const StringName &p_signal) const = 0;
	virtual void get_script_signal_list(List<MethodInfo> *r_signals) const = 0;
	virtual bool get_property_default_value(const StringName &p_property, Variant &r_value) const = 0;
	virtual void update_exports() {}
	virtual void get_script_method_list(List<MethodInfo> *p_list) const = 0;
	virtual void get_script_property_list(List<PropertyInfo> *p_list) const = 0;
	virtual int get_member_line(const StringName &) const { return -1; }

	Script() {}
};

class ScriptInstance {
public:
	virtual bool set(const StringName &p_name, const Variant &p_value) = 0; // true when handled
	virtual bool get(const StringName &p_name, Variant &r_ret) const = 0; // true when handled
	virtual void get_property_list(List<PropertyInfo> *p_properties) const = 0;
	virtual Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const = 0;

	virtual void get_method_list(List<MethodInfo> *p_list) const = 0;
	virtual bool has_method(const StringName &p_method) const = 0;
	// The first NIL ends the argument list.
	virtual Variant call(const StringName &p_method, VARIANT_ARG_LIST);
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) = 0;
	virtual void call_multilevel(const StringName &p_method, VARIANT_ARG_LIST);
	// Every level of the script's inheritance that defines the method runs,
	// most derived first (reversed: base first).
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void notification(int p_notification) = 0;

	virtual void refcount_incremented() {}
	virtual bool refcount_decremented() { return true; } // true: the object may die

	virtual Ref<Script> get_script() const = 0;
	virtual bool is_placeholder() const { return false; }
	virtual ScriptLanguage *get_language() = 0;

	virtual ~ScriptInstance();
};

#endif
