/*
 * Tests how Object handles properties, notifications, calls, scripts and instance ids, using the
 * fixture classes from object_test.h. A typical test creates an object, acts on it by name, and
 * compares the result with its fields, g_trace or the captured errors. Plain objects are deleted
 * by hand with memdelete, while counted ones are held in a Ref. The ObjectDB tests near the end
 * change state that belongs to the whole process, such as the id counter and the table of
 * registered objects, and this outlasts the test.
 */
#include <gtest/gtest.h>

#include "tests/harness/error_capture.h"
#include "core/resource.h"
#include "tests/object/object_test.h"

void object_test_set_verbose(bool p_verbose);

namespace {

// Picks the trace entries that contain the text anywhere, in their original order. "_set:" selects
// "TBase:_set:hooked" but not "TBase:50".
std::vector<std::string> trace_with(const std::string &p_prefix) {
	std::vector<std::string> out;
	for (const std::string &s : g_trace) {
		if (s.compare(0, p_prefix.size(), p_prefix) == 0 || s.find(p_prefix) != std::string::npos)
			out.push_back(s);
	}
	return out;
}

} // namespace

// --- property precedence ----------------------------------------------------

TEST(ObjectSet, PrecedenceTable) {
	// Each case writes value to name on a fresh object. The three expected numbers show which
	// level took it, and the levels that didn't must still hold 0.
	struct Case {
		const char *name;
		int value;
		bool valid;
		int expect_base, expect_mid, expect_script;
	};
	// With a script attached: the script first, then bound setters, then
	// the _set hooks (parent first), then nothing.
	const Case cases[] = {
		{ "script_prop", 5, true, 0, 0, 5 },
		{ "base_value", 6, true, 6, 0, 0 },
		{ "mid_value", 7, true, 0, 7, 0 },
		{ "hooked", 8, true, 8, 0, 0 }, // TBase's hook sees it before TMid's
		{ "mid_hooked", 9, true, 0, 9, 0 },
		{ "nothing_here", 1, false, 0, 0, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TLeaf *o = memnew(TLeaf);
		Ref<TScript> s = memnew(TScript);
		o->set_script(s.get_ref_ptr());
		// Starts as the opposite of the expected result, so a set() that never writes the flag
		// fails the check.
		bool valid = !c.valid;
		o->set(c.name, c.value, &valid);
		EXPECT_EQ(valid, c.valid);
		EXPECT_EQ(o->base_value, c.expect_base);
		EXPECT_EQ(o->mid_value, c.expect_mid);
		// The cast holds because the instance comes from a TScript.
		EXPECT_EQ(static_cast<TScriptInstance *>(o->get_script_instance())->script_prop, c.expect_script);
		memdelete(o);
	}
}

TEST(ObjectSet, HookOrderParentFirstOnSetDerivedFirstOnGet) {
	TLeaf *o = memnew(TLeaf);
	g_trace.clear();
	// No hook accepts this name, so the write travels through every level that has a _set.
	o->set("unknown_name", 1);
	EXPECT_EQ(trace_with("_set:"), (std::vector<std::string>{ "TBase:_set:unknown_name", "TMid:_set:unknown_name" }));
	g_trace.clear();
	bool valid = true;
	Variant v = o->get("hooked", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(to_std(v), "from TMid"); // the most derived hook that answers wins
	// TMid answers, so TBase is not asked although it lists "hooked" as well.
	EXPECT_EQ(trace_with("_get:"), (std::vector<std::string>{ "TLeaf:_get:hooked", "TMid:_get:hooked" }));
	memdelete(o);
}

TEST(ObjectSet, ReadOnlyBoundPropertyIsHandledAndInvalid) {
	TLeaf *o = memnew(TLeaf);
	g_trace.clear();
	// Starts true, so the refused write has to clear it.
	bool valid = true;
	o->set("ro_value", 99, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(o->ro_value, 7);
	EXPECT_TRUE(trace_with("_set:").empty()); // the hooks are not consulted
	EXPECT_EQ(int(o->get("ro_value")), 7);
	memdelete(o);
}

TEST(ObjectSet, IndexedPropertyAndConstants) {
	TBase *o = memnew(TBase);
	// The name selects an index: writing "slot/2" ends up in slot_values[2].
	o->set("slot/2", 11);
	EXPECT_EQ(o->slot_values[2], 11);
	EXPECT_EQ(int(o->get("slot/2")), 11);
	bool valid = false;
	EXPECT_EQ(int(o->get("CONST_ANSWER", &valid)), 42);
	EXPECT_TRUE(valid);
	o->get("missing", &valid);
	EXPECT_FALSE(valid);
	memdelete(o);
}

TEST(ObjectSet, MetadataAndMetaProperty) {
	Object *o = memnew(Object);
	ErrorCapture ec;
	// Reading a missing key returns nil but also reports an error, so callers should ask has_meta
	// first.
	EXPECT_EQ(o->get_meta("x").get_type(), Variant::NIL);
	EXPECT_EQ(ec.last(), "Condition ' !metadata.has(p_name) ' is true. returned: Variant()");
	o->set_meta("x", 3);
	EXPECT_TRUE(o->has_meta("x"));
	// The metadata can also be read and written as one dictionary through this property name.
	Dictionary d = o->get("__meta__");
	EXPECT_EQ(int(d["x"]), 3);
	// Storing nil removes the key instead of keeping a nil value.
	o->set_meta("x", Variant());
	EXPECT_FALSE(o->has_meta("x"));
	Dictionary nd;
	nd["y"] = 4;
	o->set("__meta__", nd);
	EXPECT_EQ(int(o->get_meta("y")), 4);
	memdelete(o);
}

TEST(ObjectSet, PropertyListOrderAndMetaEntry) {
	TMid *o = memnew(TMid);
	List<PropertyInfo> list;
	o->get_property_list(&list);
	std::vector<std::string> names;
	for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
		names.push_back(to_std(E->get().name));
	// parent levels first, each a category then its bound properties and hook
	// entries; Object itself contributes nothing
	std::vector<std::string> expect = { "TBase", "base_value", "ro_value", "slot/2", "hooked", "TMid", "mid_value" };
	EXPECT_EQ(names, expect);

	// The second argument turns the order of the levels round, so the most derived class leads.
	List<PropertyInfo> rev;
	o->get_property_list(&rev, true);
	EXPECT_EQ(to_std(rev.front()->get().name), "TMid");
	memdelete(o);
}

namespace {
// An object that shows the script property, like nodes and resources do.
class TScripted : public Object {
	OBJ_TYPE(TScripted, Object);

protected:
	// Returning true is what adds the "script/script" entry to the property list; the TMid list
	// above has none.
	bool _use_builtin_script() const override { return true; }
	static void _bind_methods() {}
};
} // namespace

TEST(ObjectSet, BuiltinScriptMetaAndScriptVariables) {
	TScripted *o = memnew(TScripted);
	auto names = [o](bool p_reversed) {
		List<PropertyInfo> list;
		o->get_property_list(&list, p_reversed);
		std::vector<std::string> out;
		for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
			out.push_back(to_std(E->get().name) + "/" + std::to_string(E->get().usage));
		return out;
	};
	// With neither metadata nor a script, just the category and the script entry are listed.
	EXPECT_EQ(names(false), (std::vector<std::string>{ "TScripted/256", "script/script/519" }));
	o->set_meta("k", 1);
	Ref<TScript> s = memnew(TScript);
	o->set_script(s.get_ref_ptr());
	// "__meta__" shows up once metadata exists, and the script's variables follow under a category
	// of their own.
	EXPECT_EQ(names(false), (std::vector<std::string>{ "TScripted/256", "script/script/519", "__meta__/517", "Script Variables/256", "script_prop/7" }));
	// Reversing moves the script's group to the front, but the entries within a group keep their
	// order.
	EXPECT_EQ(names(true), (std::vector<std::string>{ "Script Variables/256", "script_prop/7", "TScripted/256", "script/script/519", "__meta__/517" }));
	memdelete(o);
}

TEST(ObjectTypeDBProps, DerivedBeforeParent) {
	List<PropertyInfo> list;
	// Asks the class and not an object, so the list has no category entries and lacks "hooked",
	// which comes from a hook and isn't bound.
	ObjectTypeDB::get_property_list("TMid", &list);
	std::vector<std::string> names;
	for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
		names.push_back(to_std(E->get().name));
	EXPECT_EQ(names, (std::vector<std::string>{ "mid_value", "base_value", "ro_value", "slot/2" }));
}

// --- notifications ----------------------------------------------------------

TEST(ObjectNotification, OrderBothWaysThenScript) {
	TLeaf *o = memnew(TLeaf);
	Ref<TScript> s = memnew(TScript);
	o->set_script(s.get_ref_ptr());
	// Cleared after the setup, because creating the object has already traced a notification for
	// each level.
	g_trace.clear();
	o->notification(50);
	EXPECT_EQ(g_trace, (std::vector<std::string>{ "TBase:50", "TMid:50", "TLeaf:50", "script:50" }));
	g_trace.clear();
	// The flag reverses the class levels only; the script instance still comes last.
	o->notification(51, true);
	EXPECT_EQ(g_trace, (std::vector<std::string>{ "TLeaf:51", "TMid:51", "TBase:51", "script:51" }));
	g_trace.clear();
	memdelete(o);
	// pre-delete goes most-derived first, then the script instance
	EXPECT_EQ(g_trace, (std::vector<std::string>{ "TLeaf:1", "TMid:1", "TBase:1", "script:1" }));
	// The object owns its script instance, so deleting the object destroys it even though the test
	// still holds the script.
	EXPECT_EQ(TScriptInstance::live, 0);
}

TEST(ObjectNotification, PostInitializeBaseFirst) {
	g_trace.clear();
	// The notification arrives once the object is fully built, which is why TLeaf's hook runs too
	// and the type name is already the final one.
	TLeaf *o = memnew(TLeaf);
	EXPECT_EQ(g_trace, (std::vector<std::string>{ "TBase:0", "TMid:0", "TLeaf:0" }));
	EXPECT_EQ(String(o->get_type_name()), String("TLeaf"));
	memdelete(o);
}

// --- calls ------------------------------------------------------------------

TEST(ObjectCall, FreeDeletesAndHasMethod) {
	Object *o = memnew(TBase);
	// Saved first, as the pointer dangles after "free" and the id is then the one way left to
	// check that the object is gone.
	ObjectID id = o->get_instance_ID();
	EXPECT_TRUE(o->has_method("free"));
	EXPECT_TRUE(o->has_method("get_base_value"));
	EXPECT_FALSE(o->has_method("nope"));
	Variant::CallError ce;
	Variant r = o->call("free", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(r.get_type(), Variant::NIL);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST(ObjectCall, FreeOnReferenceIsRefused) {
	Ref<TMethods> m = memnew(TMethods);
	ErrorCapture ec;
	Variant::CallError ce;
	// A counted object may only go away through its count. Deleting it here would leave m pointing
	// at freed memory.
	m->call("free", nullptr, 0, ce);
	EXPECT_NE(ce.error, Variant::CallError::CALL_OK);
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.errors[0].explain, "Can't 'free' a reference.");
	EXPECT_EQ(m->reference_get_count(), 1); // still alive and counted
}

TEST(ObjectCall, ScriptArgumentErrorIsFinal) {
	Ref<TMethods> m = memnew(TMethods);
	Ref<TScript> s = memnew(TScript);
	m->set_script(s.get_ref_ptr());
	// One argument is too few for the script's method, which needs two.
	Variant a = "x";
	const Variant *args[1] = { &a };
	Variant::CallError ce;
	m->call("script_method", args, 1, ce);
	// the class also binds "script_method", but the script's error stands
	EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
	// Still empty, so the class's own method was not tried after the script's error.
	EXPECT_EQ(to_std(m->get_last()), "");
	Variant b = "y";
	const Variant *args2[2] = { &a, &b };
	EXPECT_EQ(to_std(m->call("script_method", args2, 2, ce)), "script:xy");
	// an unknown script method falls through to the class
	EXPECT_EQ(int(m->call("add", 2, 3)), 5);
}

TEST(ObjectCall, FiveArgumentFormStopsAtNil) {
	TTarget *t = memnew(TTarget);
	// The nil can't be told from an omitted argument here, so the 2 after it is lost.
	t->call("on_signal", 1, Variant(), 2);
	Array arr;
	arr.push_back(1);
	arr.push_back(Variant());
	arr.push_back(2);
	// The array's size gives the argument count, so a nil in the middle is passed on.
	t->callv("on_signal", arr);
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "on_signal(1)", "on_signal(1,nil,2)" }));
	memdelete(t);
}

TEST(ObjectCall, DefaultsAndCallErrors) {
	Ref<TMethods> m = memnew(TMethods);
	// The meaning of argument depends on the error: the least number required (1) for too few, the
	// most allowed (3) for too many, and the index of the bad argument (1 for the Dictionary) for
	// an invalid one.
	struct Case {
		std::vector<Variant> args;
		Variant::CallError::Error error;
		int argument;
		std::string result;
	};
	const Case cases[] = {
		{ { 1 }, Variant::CallError::CALL_OK, 0, "1,20,30" }, // both defaults, in order
		{ { 1, 2 }, Variant::CallError::CALL_OK, 0, "1,2,30" },
		{ { 1, 2, 3 }, Variant::CallError::CALL_OK, 0, "1,2,3" },
		{ { "4", 5.0 }, Variant::CallError::CALL_OK, 0, "4,5,30" }, // convertible values
		{ {}, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 1, "" },
		{ { 1, 2, 3, 4 }, Variant::CallError::CALL_TOO_MANY_ARGUMENTS, 3, "" },
		{ { 1, Dictionary() }, Variant::CallError::CALL_INVALID_ARGUMENT, 1, "" },
	};
	for (const Case &c : cases) {
		// The object is shared by all cases, so the last result is emptied to keep an earlier one
		// from passing as new.
		m->last = "";
		std::vector<const Variant *> ptrs;
		// Iterates by reference because the pointers must refer to the elements of c.args and not
		// to a loop copy.
		for (const Variant &v : c.args)
			ptrs.push_back(&v);
		Variant::CallError ce;
		Variant r = m->call("join3", ptrs.data(), (int)ptrs.size(), ce);
		EXPECT_EQ(ce.error, c.error) << c.result;
		if (c.error == Variant::CallError::CALL_OK) {
			EXPECT_EQ(to_std(r), c.result);
		} else {
			EXPECT_EQ(ce.argument, c.argument);
			EXPECT_EQ(to_std(m->last), ""); // the method did not run
		}
	}
	Variant::CallError ce;
	m->call("no_such_method", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_METHOD);
}

TEST(ObjectCall, ObjectParametersAreCheckedBeforeTheCast) {
	Ref<TMethods> m = memnew(TMethods);
	TTarget *t = memnew(TTarget);
	// TBase and TTarget are both Objects but unrelated to each other, so a cast without a check
	// would give the method a pointer of the wrong type.
	TBase *wrong = memnew(TBase);
	struct Case {
		Variant arg;
		bool ok;
		std::string result;
	};
	// Nil and a null object both reach the method as a null pointer. An object of another class
	// and a non-object value are refused before the method runs.
	const Case cases[] = {
		{ Variant(t), true, "target " + std::to_string(t->get_instance_ID()) },
		{ Variant(), true, "null" },
		{ Variant((Object *)nullptr), true, "null" },
		{ Variant(wrong), false, "" },
		{ Variant("text"), false, "" },
	};
	for (const Case &c : cases) {
		m->last = "";
		const Variant *args[1] = { &c.arg };
		Variant::CallError ce;
		m->call("take_target", args, 1, ce);
		if (c.ok) {
			EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
			EXPECT_EQ(to_std(m->last), c.result);
		} else {
			EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_ARGUMENT);
			EXPECT_EQ(ce.argument, 0);
			EXPECT_EQ(ce.expected, Variant::OBJECT);
			EXPECT_EQ(to_std(m->last), "");
		}
	}
	memdelete(t);
	memdelete(wrong);
}

TEST(ObjectCall, EightArgumentsByNameAndByPointer) {
	Ref<TMethods> m = memnew(TMethods);
	std::vector<Variant> vals = { 1, 2, 3, 4, 5, 6, 7 };
	std::vector<const Variant *> ptrs;
	for (Variant &v : vals)
		ptrs.push_back(&v);
	Variant::CallError ce;
	Variant r = m->call("eight", ptrs.data(), 7, ce); // the eighth is the default
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	// Arguments 1 to 7 supply the first seven digits, and the default supplies the final 8.
	EXPECT_EQ(int(r), 12345678);
	int a[8] = { 8, 7, 6, 5, 4, 3, 2, 1 };
	const void *pa[8];
	for (int i = 0; i < 8; i++)
		pa[i] = &a[i];
	// ptrcall writes the result through an untyped pointer, so the variable must have the method's
	// exact return type, here 64 bits wide.
	int64_t out = 0;
	// All eight pointers are supplied, as this form is given no argument count. The digits read
	// 876543 * 100 + 2 * 10 + 1.
	ObjectTypeDB::get_method("TMethods", "eight")->ptrcall(m.ptr(), pa, &out);
	EXPECT_EQ(out, 87654321);
}

TEST(ObjectCall, PointerCall) {
	Ref<TMethods> m = memnew(TMethods);
	MethodBind *add = ObjectTypeDB::get_method("TMethods", "add");
	ASSERT_NE(add, nullptr);
	int a = 40, b = 2, r = 0;
	// Each entry points at a value of the parameter's own C++ type. No Variant is involved, so
	// nothing is converted.
	const void *args[2] = { &a, &b };
	add->ptrcall(m.ptr(), args, &r);
	EXPECT_EQ(r, 42);

	MethodBind *set_last = ObjectTypeDB::get_method("TMethods", "set_last");
	String s = "direct";
	const void *sargs[1] = { &s };
	// A method that returns nothing needs no place for a result.
	set_last->ptrcall(m.ptr(), sargs, nullptr);
	EXPECT_EQ(to_std(m->last), "direct");

	MethodBind *get_last = ObjectTypeDB::get_method("TMethods", "get_last");
	String out;
	get_last->ptrcall(m.ptr(), nullptr, &out);
	EXPECT_EQ(to_std(out), "direct");

	TTarget *t = memnew(TTarget);
	MethodBind *take = ObjectTypeDB::get_method("TMethods", "take_target");
	// The parameter is itself a pointer, so the entry is the address of that pointer.
	const void *targs[1] = { &t };
	String tr;
	take->ptrcall(m.ptr(), targs, &tr);
	EXPECT_EQ(to_std(tr), "target " + std::to_string(t->get_instance_ID()));
	memdelete(t);
}

TEST(ObjectCall, BoundVarargCallChecksItsFirstArgument) {
	Object *o = memnew(TBase);
	MethodBind *call = ObjectTypeDB::get_method("Object", "call");
	ASSERT_NE(call, nullptr);
	Variant::CallError ce;
	ErrorCapture ec;
	// The bound "call" takes the method name as its first argument, so an empty list can't be run.
	// It sets the call error without printing anything.
	call->call(o, nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
	EXPECT_EQ(ec.count(), 0u);
	Variant five = 5;
	// The first argument must be a string, so the number 5 is rejected and the expected type is
	// reported.
	const Variant *a1[1] = { &five };
	call->call(o, a1, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	EXPECT_EQ(ce.expected, Variant::STRING);
	Variant name = "get_base_value";
	const Variant *a2[1] = { &name };
	o->set("base_value", 77);
	// The name is taken off the front and the rest is passed on, which here leaves no arguments
	// for the getter.
	EXPECT_EQ(int(call->call(o, a2, 1, ce)), 77);

	MethodBind *emit = ObjectTypeDB::get_method("Object", "emit_signal");
	ASSERT_NE(emit, nullptr);
	// Unlike "call" with an empty list, emit_signal also prints an error when the signal name is
	// missing or not a string.
	emit->call(o, nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
	EXPECT_EQ(ec.last(), "Condition ' p_argcount<1 ' is true. returned: Variant()");
	emit->call(o, a1, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	EXPECT_EQ(ec.last(), "Condition ' p_args[0]->get_type()!=Variant::STRING ' is true. returned: Variant()");
	memdelete(o);
}

// --- scripts ----------------------------------------------------------------

TEST(ObjectScript, SetScriptEmitsAndReplacesInstance) {
	TTarget *listener = memnew(TTarget);
	Object *o = memnew(Object);
	// Every script change that takes effect adds one entry to listener->calls, so the size of that
	// list counts the changes.
	ASSERT_EQ(o->connect("script_changed", listener, "late"), OK);
	Ref<TScript> s = memnew(TScript);
	o->set_script(s.get_ref_ptr());
	EXPECT_NE(o->get_script_instance(), nullptr);
	EXPECT_EQ(TScriptInstance::live, 1);
	o->set_script(s.get_ref_ptr()); // the same script: nothing happens
	EXPECT_EQ(listener->calls.size(), 1u);
	Ref<TScript> other = memnew(TScript);
	other->instanceable = false;
	// Setting the property goes the same way as set_script. The old instance is destroyed, and
	// none replaces it because this script can't be instanced.
	o->set("script/script", other.get_ref_ptr());
	EXPECT_EQ(o->get_script_instance(), nullptr);
	EXPECT_EQ(TScriptInstance::live, 0);
	EXPECT_EQ(listener->calls.size(), 2u);
	// The script itself stays attached even though it has no instance.
	EXPECT_TRUE(RefPtr(o->get("script/script")) == other.get_ref_ptr());
	memdelete(o);
	memdelete(listener);
}

// --- instance ids -----------------------------------------------------------

TEST(ObjectDBTest, IdsIncreaseAndAreNeverReused) {
	Object *a = memnew(Object);
	ObjectID ida = a->get_instance_ID();
	memdelete(a);
	Object *b = memnew(Object);
	// Holds only if nothing else creates an object in between, so no other allocation of an Object
	// may be added here.
	EXPECT_EQ(b->get_instance_ID(), ida + 1);
	EXPECT_EQ(ObjectDB::get_instance(ida), nullptr);
	EXPECT_EQ(ObjectDB::get_instance(b->get_instance_ID()), b);
	memdelete(b);
}

TEST(ObjectDBTest, WrappedCounterSkipsZeroAndLiveIds) {
	Object *keep = memnew(Object);
	ObjectID k = keep->get_instance_ID();
	// The counter holds the last id given out, so the next candidate is k. That one is taken by
	// keep, and the search moves on to k + 1.
	ObjectDB::_set_instance_counter(k - 1);
	Object *next = memnew(Object);
	EXPECT_EQ(next->get_instance_ID(), k + 1); // k is still alive
	// One step below the largest 32-bit id, so top receives the largest one.
	ObjectDB::_set_instance_counter(0xFFFFFFFEu);
	Object *top = memnew(Object);
	EXPECT_EQ(top->get_instance_ID(), 0xFFFFFFFFu);
	// The counter wraps to 0, which is never given out. Which low id comes next depends on the
	// objects alive, so the checks ask only that it is nonzero, findable and different from the
	// others.
	Object *wrapped = memnew(Object);
	EXPECT_NE(wrapped->get_instance_ID(), 0u);
	EXPECT_EQ(ObjectDB::get_instance(wrapped->get_instance_ID()), wrapped);
	for (Object *o : { keep, next, top })
		EXPECT_NE(wrapped->get_instance_ID(), o->get_instance_ID());
	for (Object *o : { keep, next, top, wrapped })
		memdelete(o);
}

TEST(ObjectDBTest, ManyObjectsStayFindable) {
	std::vector<Object *> objs;
	for (int i = 0; i < 5000; i++)
		objs.push_back(memnew(Object));
	// Removing every second object leaves gaps among the ids, and the survivors must still be
	// found.
	for (size_t i = 0; i < objs.size(); i += 2) {
		memdelete(objs[i]);
		objs[i] = nullptr;
	}
	for (Object *o : objs) {
		if (o) {
			EXPECT_EQ(ObjectDB::get_instance(o->get_instance_ID()), o);
		}
	}
	for (Object *o : objs)
		memdelete(o);
}

TEST(ObjectDBTest, LeakReportAtCleanup) {
	Object *leak = memnew(TBase);
	// Built before the cleanup, while the object is still registered.
	std::string expect = "Leaked Instance: TBase:" + std::to_string(leak->get_instance_ID());
	// Switched on only around the cleanup, so that the line for each leaked instance is printed.
	object_test_set_verbose(true);
	ErrorCapture ec;
	PrintCapture pc;
	// Reports and unregisters the leaked object but doesn't free it, so the test still has to
	// delete it afterwards.
	ObjectDB::cleanup();
	object_test_set_verbose(false);
	EXPECT_TRUE(ec.has("ObjectDB Instances still exist!"));
	EXPECT_EQ(ec.errors[0].type, ERR_HANDLER_WARNING);
	EXPECT_TRUE(pc.has(expect));
	EXPECT_EQ(ObjectDB::get_object_count(), 0);
	{
		// Keeps errors raised by deleting an unregistered object out of the test output.
		ErrorCapture quiet; // it is no longer registered
		memdelete(leak);
	}
}

namespace {
// Holds resources in an array property and in a dictionary property.
class THolder : public Object {
	OBJ_TYPE(THolder, Object);

protected:
	bool _get(const StringName &p_name, Variant &r_ret) const {
		if (p_name == "items") {
			r_ret = items;
			return true;
		}
		if (p_name == "table") {
			r_ret = table;
			return true;
		}
		return false;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const {
		p_list->push_back(PropertyInfo(Variant::ARRAY, "items"));
		p_list->push_back(PropertyInfo(Variant::DICTIONARY, "table"));
	}
	static void _bind_methods() {}

public:
	Array items;
	Dictionary table;
};
} // namespace

TEST(ObjectResources, ClearInternalResourcePaths) {
	Ref<Resource> internal = memnew(Resource);
	Ref<Resource> external = memnew(Resource);
	Ref<Resource> in_dict = memnew(Resource);
	// A path with "::" marks a resource stored inside another file. Those two lose their path,
	// while the one with a file of its own keeps it.
	internal->set_path("res://scene.tscn::3");
	external->set_path("res://texture.tres");
	in_dict->set_path("res://scene.tscn::4");
	THolder *h = memnew(THolder);
	h->items.push_back(internal);
	h->items.push_back(external);
	h->items.push_back(h->items); // nested arrays are walked too
	// Puts a resource among the dictionary's values, which the walk must visit as it does array
	// elements.
	h->table[String("k")] = in_dict;
	h->clear_internal_resource_paths();
	EXPECT_EQ(to_std(internal->get_path()), "");
	EXPECT_EQ(to_std(external->get_path()), "res://texture.tres");
	EXPECT_EQ(to_std(in_dict->get_path()), "");
	h->items.clear();
	memdelete(h);
}
