/*
 * Checks the engine's type registry by name: ancestry, creation, disabling, refused registrations,
 * method metadata, lookups that climb to ancestors, and calls through an object's bindings. The
 * tests share one static registry, ObjectTypeDB, and use fixture types that are already registered
 * when a test starts, so a state change has to be undone before the test ends. Refused calls are
 * seen through an ErrorCapture, whose recorded text is compared word for word, so a changed
 * condition or return value in the registry shows up here.
 */
#include <gtest/gtest.h>

#include "tests/harness/error_capture.h"
#include "tests/object/object_test.h"

TEST(TypeDB, InheritanceQueries) {
	struct Case {
		const char *type;
		const char *ancestor;
		bool is;
	};
	// The relation is reflexive and one way: TLeaf is a TLeaf and a TBase, but TBase is not a
	// TLeaf. An unknown name must give false even against Object.
	const Case cases[] = {
		{ "TLeaf", "TLeaf", true },
		{ "TLeaf", "TBase", true },
		{ "TLeaf", "Object", true },
		{ "TBase", "TLeaf", false },
		{ "WeakRef", "Reference", true },
		{ "Reference", "WeakRef", false },
		{ "NoSuchType", "Object", false },
	};
	for (const Case &c : cases)
		EXPECT_EQ(ObjectTypeDB::is_type(c.type, c.ancestor), c.is) << c.type << " " << c.ancestor;

	EXPECT_EQ(String(ObjectTypeDB::get_parent_type("TMid")), String("TBase"));
	EXPECT_EQ(String(ObjectTypeDB::type_inherits_from("Object")), String());
	List<StringName> inh;
	ObjectTypeDB::get_inheriters_from("TBase", &inh);
	std::vector<std::string> names;
	for (List<StringName>::Element *E = inh.front(); E; E = E->next())
		names.push_back(to_std(E->get()));
	// Sorting keeps the check independent of the order in which the registry lists inheritors.
	// TBase itself must not be in the list.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{ "TLeaf", "TMid" }));

	// An unknown type gives the same empty name as the root Object does above, so only the
	// captured error tells the two cases apart.
	ErrorCapture ec;
	EXPECT_EQ(String(ObjectTypeDB::type_inherits_from("NoSuchType")), String());
	EXPECT_EQ(ec.last(), "Condition ' !ti ' is true. returned: StringName()");
}

TEST(TypeDB, InstancingByName) {
	ErrorCapture ec;
	struct Case {
		const char *name;
		bool instanced;
		const char *type;
		const char *error;
	};
	const Case cases[] = {
		{ "TLeaf", true, "TLeaf", "" },
		{ "TOldLeaf", true, "TLeaf", "" }, // compatibility name
		{ "WeakRef", true, "WeakRef", "" },
		{ "TAbstract", false, "", "Condition ' !ti->creation_func ' is true. returned: __null" },
		{ "NoSuchType", false, "", "Condition ' !ti ' is true. returned: __null" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Clearing for each row makes errors[0] below the first error of this row, which comes
		// from instance() because it runs before can_instance().
		ec.clear();
		Object *o = ObjectTypeDB::instance(c.name);
		EXPECT_EQ(o != nullptr, c.instanced);
		EXPECT_EQ(ObjectTypeDB::can_instance(c.name), c.instanced);
		if (o) {
			EXPECT_EQ(to_std(o->get_type()), c.type);
			// The two kinds of object are freed differently. WeakRef takes the first branch, where
			// hold drops the last reference at the end of its block and frees the object, so a
			// memdelete there would free it twice.
			Reference *r = Object::cast_to<Reference>(o);
			if (r) {
				REF hold = r; // counted objects are owned by their Ref
			} else {
				memdelete(o);
			}
		} else {
			// The assertion stops the test before errors[0] could read an empty list. More than
			// one error is allowed, since can_instance() has also run by now.
			ASSERT_GE(ec.count(), 1u);
			EXPECT_EQ(ec.errors[0].error, c.error);
		}
	}
	EXPECT_TRUE(ObjectTypeDB::type_exists("TAbstract"));
	EXPECT_FALSE(ObjectTypeDB::type_exists("NoSuchType"));
}

TEST(TypeDB, DisabledTypeIsNotInstanced) {
	ObjectTypeDB::set_type_enabled("TLeaf", false);
	ErrorCapture ec;
	EXPECT_EQ(ObjectTypeDB::instance("TLeaf"), nullptr);
	EXPECT_EQ(ec.last(), "Condition ' ti->disabled ' is true. returned: __null");
	EXPECT_FALSE(ObjectTypeDB::is_type_enabled("TLeaf"));
	List<MethodInfo> methods;
	ObjectTypeDB::get_method_list("TLeaf", &methods, true);
	EXPECT_EQ(methods.size(), 0);
	// The flag lives in the shared registry, so it is restored before the assertion that could
	// leave the test early. The creation that follows shows that disabling can be reversed.
	ObjectTypeDB::set_type_enabled("TLeaf", true);
	Object *o = ObjectTypeDB::instance("TLeaf");
	ASSERT_NE(o, nullptr);
	memdelete(o);
}

TEST(TypeDB, RegistrationErrors) {
	ErrorCapture ec;
	// a second binder with the same name fails and is deleted; the first stays
	MethodBind *first = ObjectTypeDB::get_method("TMethods", "add");
	EXPECT_EQ(ObjectTypeDB::bind_method(_MD("add", "a", "b"), &TMethods::add), nullptr);
	EXPECT_EQ(ec.last(), "Method/Function Failed, returning: __null");
	EXPECT_EQ(ObjectTypeDB::get_method("TMethods", "add"), first);

	// a class registered twice
	ec.clear();
	ObjectTypeDB::_add_type<TLeaf>();
	EXPECT_EQ(ec.last(), "Condition ' types.has(name) ' is true.");

	ec.clear();
	ObjectTypeDB::bind_integer_constant("NoSuchType", "X", 1);
	EXPECT_EQ(ec.last(), "Condition ' !type ' is true.");
	ObjectTypeDB::add_signal("NoSuchType", MethodInfo("s"));
	EXPECT_EQ(ec.last(), "Condition ' !type ' is true.");
	ObjectTypeDB::add_property("NoSuchType", PropertyInfo(Variant::INT, "p"), "", "");
	EXPECT_EQ(ec.last(), "Condition ' !type ' is true.");
	ObjectTypeDB::add_virtual_method("NoSuchType", MethodInfo("v"));
	EXPECT_EQ(ec.last(), "Condition ' !types.has(p_type) ' is true.");
	// TMethods exists, so this call gets past the type and is refused for the method name instead.
	ObjectTypeDB::set_method_flags("TMethods", "no_method", METHOD_FLAG_EDITOR);
	EXPECT_EQ(ec.last(), "Condition ' !check->method_map.has(p_method) ' is true.");
}

TEST(TypeDB, ReturnHintAndArgumentNames) {
	MethodBind *m = ObjectTypeDB::get_method("TMethods", "get_last");
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(to_std(m->get_name()), "get_last");
	EXPECT_EQ(to_std(m->get_return_type()), "String");
	// The return type is kept apart from the name, so a lookup with the hint still attached finds
	// nothing.
	EXPECT_EQ(ObjectTypeDB::get_method("TMethods", "get_last:String"), nullptr);

	MethodBind *j = ObjectTypeDB::get_method("TMethods", "join3");
	ASSERT_NE(j, nullptr);
	// Index -1 asks for the return type, while arguments count from 0. Defaults belong to the last
	// arguments: two values for three arguments put 20 on index 1 and 30 on index 2, leaving index
	// 0 without one.
	EXPECT_EQ(j->get_argument_count(), 3);
	EXPECT_EQ(j->get_argument_type(-1), Variant::STRING);
	EXPECT_EQ(j->get_argument_type(0), Variant::INT);
	EXPECT_FALSE(j->has_default_argument(0));
	EXPECT_EQ(int(j->get_default_argument(1)), 20);
	EXPECT_EQ(int(j->get_default_argument(2)), 30);
	EXPECT_EQ(to_std(j->get_argument_info(2).name), "c");
	MethodBind *take = ObjectTypeDB::get_method("TMethods", "take_target");
	EXPECT_EQ(to_std(take->get_argument_info(0).name), "target");
	EXPECT_EQ(take->get_argument_type(0), Variant::OBJECT);

	MethodBind *add = ObjectTypeDB::get_method("TMethods", "add");
	EXPECT_TRUE(add->is_const());
	EXPECT_NE(add->get_hint_flags() & METHOD_FLAG_CONST, 0u);
}

TEST(TypeDB, LookupsWalkTheAncestors) {
	EXPECT_TRUE(ObjectTypeDB::has_method("TLeaf", "get_base_value"));
	// The extra true limits the search to TLeaf's own methods, so the inherited one is no longer
	// found.
	EXPECT_FALSE(ObjectTypeDB::has_method("TLeaf", "get_base_value", true));
	EXPECT_TRUE(ObjectTypeDB::has_signal("TLeaf", "fired"));
	EXPECT_TRUE(ObjectTypeDB::has_signal("TLeaf", "script_changed"));
	bool valid = false;
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("TLeaf", "CONST_ANSWER", &valid), 42);
	EXPECT_TRUE(valid);
	// valid is still true from the lookup before, so reading false afterwards proves that a failed
	// lookup writes it.
	ObjectTypeDB::get_integer_constant("TLeaf", "NOPE", &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Object", "CONNECT_ONESHOT"), 4);
	EXPECT_EQ(ObjectTypeDB::get_property_type("TLeaf", "base_value", &valid), Variant::INT);
	EXPECT_TRUE(valid);

	List<MethodInfo> methods;
	ObjectTypeDB::get_method_list("TMethods", &methods, true);
	std::vector<std::string> names;
	for (List<MethodInfo>::Element *E = methods.front(); E; E = E->next())
		names.push_back(to_std(E->get().name));
	// Unlike the inheritors, this list is compared unsorted, so the listing order is part of the
	// expectation. join3 comes first, which is why the front entry must carry two defaults.
	EXPECT_EQ(names, (std::vector<std::string>{ "join3", "take_target", "add", "set_last", "get_last", "sum_all", "script_method", "eight" }));
	EXPECT_EQ(methods.front()->get().default_arguments.size(), 2);
}

TEST(TypeDB, ObjectBindingsAreReachableByName) {
	TBase *o = memnew(TBase);
	EXPECT_EQ(to_std(o->call("get_type")), "TBase");
	EXPECT_TRUE(bool(o->call("is_type", "Object")));
	EXPECT_EQ(int(o->call("get_instance_ID")), (int)o->get_instance_ID());
	o->call("set_meta", "k", 5);
	EXPECT_EQ(int(o->call("get_meta", "k")), 5);
	TTarget *t = memnew(TTarget);
	EXPECT_EQ(int(o->call("connect", "fired", t, "on_signal")), (int)OK);
	// The slot's record is read straight after the emit, so the signal must be delivered during
	// the call and not queued.
	o->call("emit_signal", "fired", 8);
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "on_signal(8)" }));
	EXPECT_TRUE(bool(o->call("is_connected", "fired", t, "on_signal")));
	Array conns = o->call("get_signal_connection_list", "fired");
	EXPECT_EQ(conns.size(), 1);
	memdelete(t);
	memdelete(o);
}
