/*
 * Provides the object types that the object and message queue tests act on, and the recorders they
 * read results from. Hooks of the TBase, TMid and TLeaf chain write to the shared g_trace, while a
 * TTarget keeps its own list of calls, so a test clears g_trace just before the step it checks.
 * Setting a TScript on an object gives it a TScriptInstance, which then takes part in property
 * access, calls and notifications. PrintCapture gathers printed lines while it is in scope.
 */
#ifndef VX_TESTS_OBJECT_TEST_H
#define VX_TESTS_OBJECT_TEST_H

#include <string>
#include <vector>

#include "core/func_ref.h"
#include "core/message_queue.h"
#include "core/object.h"
#include "core/print_string.h"
#include "core/reference.h"
#include "core/script_language.h"

// Classes and helpers shared by the object tests. The environment
// (object_env.cpp) starts the core and registers these classes.

std::string to_std(const String &p_str);

// Every hook appends "<class>:<event>" here.
extern std::vector<std::string> g_trace;

// A three-level chain with hooks on every level.
class TBase : public Object {
	OBJ_TYPE(TBase, Object);

protected:
	// The hooks of every level take part, not just the most derived one. A write asks TBase first,
	// a read asks the most derived level first, and a hook that returns true ends the search.
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	int base_value = 0;
	// Has a getter but no setter, so a write by name must fail and leave the 7 in place.
	int ro_value = 7;
	void set_base_value(int p_v) { base_value = p_v; }
	int get_base_value() const { return base_value; }
	int get_ro_value() const { return ro_value; }
	int slot_values[4] = { 0, 0, 0, 0 };
	// The mask keeps the index within 0 to 3 without a range check: 6 lands in slot 2.
	void set_slot(int p_idx, int p_v) { slot_values[p_idx & 3] = p_v; }
	int get_slot(int p_idx) const { return slot_values[p_idx & 3]; }
	// Tests read this by name through get(), like a property.
	enum { CONST_ANSWER = 42 };
};

class TMid : public TBase {
	OBJ_TYPE(TMid, TBase);

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	int mid_value = 0;
	void set_mid_value(int p_v) { mid_value = p_v; }
	int get_mid_value() const { return mid_value; }
};

// Has a _get but no _set, so a write passes through two hooks while a read starts here.
class TLeaf : public TMid {
	OBJ_TYPE(TLeaf, TMid);

protected:
	void _notification(int p_what);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	static void _bind_methods();
};

// A target recording every call it receives.
class TTarget : public Object {
	OBJ_TYPE(TTarget, Object);

protected:
	static void _bind_methods();

public:
	std::vector<std::string> calls; // "<method>(<args joined by ,>)"
	// Shared by all targets, since the per-object calls lists can't show the order between two
	// objects.
	static std::vector<ObjectID> call_order; // the instance ids in call order

	// Actions run inside the handlers (set by tests).
	Object *free_on_call = nullptr;
	Object *connect_source = nullptr; // connects "late" on this object when called
	bool disconnect_self = false;

	void record(const std::string &p_what);
	void on_signal(const Variant &p_a = Variant(), const Variant &p_b = Variant(), const Variant &p_c = Variant());
	void on_two(int p_a, int p_b);
	// A nil argument counts as no argument, so late() and late(nil) leave the same record.
	void late(const Variant &p_a = Variant()) { record(p_a.get_type() == Variant::NIL ? "late()" : "late(" + to_std(p_a) + ")"); }
	// Queued as a message, this prints the statistics from the middle of a flush.
	void print_stats() {
		record("print_stats()");
		MessageQueue::get_singleton()->statistics();
	}
	void flush_queue() {
		record("flush_queue()");
		MessageQueue::get_singleton()->flush();
	}
	void deferred_again();
	// How many more times deferred_again queues itself: 2 gives the calls (2), (1) and (0).
	int deferred_depth = 0;
};

// Method binding cases: defaults, object parameters, returns, const.
class TMethods : public Reference {
	OBJ_TYPE(TMethods, Reference);

protected:
	static void _bind_methods();

public:
	String last;
	// The result is kept in last as well as returned, so a test that empties last first can tell
	// whether the method ran at all.
	String join3(int p_a, int p_b, int p_c) { return last = itos(p_a) + "," + itos(p_b) + "," + itos(p_c); }
	String take_target(TTarget *p_target) { return last = p_target ? String("target ") + itos(p_target->get_instance_ID()) : String("null"); }
	int add(int p_a, int p_b) const { return p_a + p_b; }
	void set_last(const String &p_s) { last = p_s; }
	String get_last() const { return last; }
	Variant sum_all(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	// Each argument becomes one decimal digit, so a swapped or lost argument shows in the result.
	// 1 to 8 give 123456 * 100 + 7 * 10 + 8 = 12345678. The cast on p_1 makes the whole sum
	// 64-bit.
	int64_t eight(int p_1, int p_2, int p_3, int p_4, int p_5, int p_6, int p_7, int p_8) const {
		return ((((((int64_t)p_1 * 10 + p_2) * 10 + p_3) * 10 + p_4) * 10 + p_5) * 10 + p_6) * 100 + p_7 * 10 + p_8;
	}
};

// A virtual class (no creation function).
class TAbstract : public Object {
	OBJ_TYPE(TAbstract, Object);

protected:
	static void _bind_methods() {}
};

// A small script: answers the property "script_prop" and the method
// "script_method"; "strict" requires exactly two arguments.
class TScript : public Script {
	OBJ_TYPE(TScript, Script);

public:
	// When false, an object can still take the script but gets no script instance.
	bool instanceable = true;
	bool can_instance() const override { return instanceable; }
	Ref<Script> get_base_script() const override { return Ref<Script>(); }
	StringName get_instance_base_type() const override { return StringName("Object"); }
	ScriptInstance *instance_create(Object *p_this) override;
	bool instance_has(const Object *) const override { return false; }
	bool has_source_code() const override { return false; }
	String get_source_code() const override { return String(); }
	void set_source_code(const String &) override {}
	Error reload(bool) override { return OK; }
	bool has_method(const StringName &p_method) const override { return p_method == "script_method"; }
	MethodInfo get_method_info(const StringName &p_method) const override { return MethodInfo(p_method); }
	bool is_tool() const override { return false; }
	String get_node_type() const override { return String(); }
	ScriptLanguage *get_language() const override { return nullptr; }
	bool has_script_signal(const StringName &p_signal) const override { return p_signal == "script_signal"; }
	void get_script_signal_list(List<MethodInfo> *r_signals) const override { r_signals->push_back(MethodInfo("script_signal")); }
	bool get_property_default_value(const StringName &, Variant &) const override { return false; }
	void get_script_method_list(List<MethodInfo> *p_list) const override { p_list->push_back(MethodInfo("script_method")); }
	void get_script_property_list(List<PropertyInfo> *p_list) const override { p_list->push_back(PropertyInfo(Variant::INT, "script_prop")); }
};

class TScriptInstance : public ScriptInstance {
public:
	// A plain pointer that doesn't keep the owner alive, whereas the Ref below holds a count on
	// the script.
	Object *owner = nullptr;
	Ref<Script> script;
	int script_prop = 0;
	bool keep_alive = false; // vetoes the deletion of a counted owner
	// Counts the instances in existence through the constructor and destructor, so a test can see
	// that an object's script instance was destroyed.
	static int live;

	bool set(const StringName &p_name, const Variant &p_value) override;
	bool get(const StringName &p_name, Variant &r_ret) const override;
	void get_property_list(List<PropertyInfo> *p_properties) const override { p_properties->push_back(PropertyInfo(Variant::INT, "script_prop")); }
	Variant::Type get_property_type(const StringName &, bool *r_is_valid) const override {
		// Callers may pass null when they don't need the flag.
		if (r_is_valid)
			*r_is_valid = false;
		return Variant::NIL;
	}
	void get_method_list(List<MethodInfo> *p_list) const override { p_list->push_back(MethodInfo("script_method")); }
	bool has_method(const StringName &p_method) const override { return p_method == "script_method"; }
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void notification(int p_notification) override;
	// Returning false is the veto, hence the negation.
	bool refcount_decremented() override { return !keep_alive; }
	Ref<Script> get_script() const override { return script; }
	ScriptLanguage *get_language() override { return nullptr; }

	TScriptInstance() { live++; }
	~TScriptInstance() { live--; }
};

// Collects print_line output while it lives.
class PrintCapture {
	PrintHandlerList handler;
	static void _print(void *p_ud, const String &p_string);

public:
	std::vector<std::string> lines;
	bool has(const std::string &p_line) const;
	PrintCapture();
	~PrintCapture();
};

#endif
