#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "tests/harness/error_capture.h"
#include "tests/object/object_test.h"

// Signals, incoming connections, change receptors, the script and metadata
// are kept in a block that an object makes the first time it needs one of
// them; an object that never did answers every question as empty, with the
// same reports as one whose block is empty again.

namespace {

// TLeaf's hooks without a class-chain macro of its own.
class TLeafPlain : public TLeaf {};

// Runs the same queries on an object and collects what they answer.
struct EmptyAnswers {
	bool has_meta = true;
	int meta_keys = -1;
	bool script_null = false;
	bool has_user_signal = true;
	int signal_connections = -1;
	int all_connections = -1;
	int incoming = -1;
	bool persistent = true;
	bool connected_declared = true;
	bool connected_undeclared = true;
	std::vector<std::string> reports;

	explicit EmptyAnswers(Object *p_obj, Object *p_other) {
		ErrorCapture ec;
		has_meta = p_obj->has_meta("k");
		List<String> keys;
		p_obj->get_meta_list(&keys);
		meta_keys = keys.size();
		p_obj->get_meta("k");
		script_null = p_obj->get_script().is_null();
		has_user_signal = p_obj->has_user_signal("user");
		List<Object::Connection> conns;
		p_obj->get_signal_connection_list("fired", &conns);
		signal_connections = conns.size();
		conns.clear();
		p_obj->get_all_signal_connections(&conns);
		all_connections = conns.size();
		conns.clear();
		p_obj->get_signals_connected_to_this(&conns);
		incoming = conns.size();
		persistent = p_obj->has_persistent_signal_connections();
		connected_declared = p_obj->is_connected("fired", p_other, "on_signal");
		connected_undeclared = p_obj->is_connected("no_such_signal", p_other, "on_signal");
		p_obj->disconnect("fired", p_other, "on_signal");
		p_obj->remove_change_receptor(p_other);
		p_obj->emit_signal("fired", 1);
		for (const CapturedError &e : ec.errors)
			reports.push_back(e.error);
	}
};

} // namespace

TEST(ObjectExtras, UnusedPartsAnswerAsEmptyAndAsAnEmptiedObject) {
	TBase *fresh = memnew(TBase);
	TBase *used = memnew(TBase);
	TTarget *t = memnew(TTarget);

	// use everything once, then take it all back
	used->set_meta("k", 5);
	used->set_meta("k", Variant());
	ASSERT_EQ(used->connect("fired", t, "on_signal"), OK);
	used->disconnect("fired", t, "on_signal");
	used->add_change_receptor(t);
	used->remove_change_receptor(t);
	Ref<TScript> s = memnew(TScript);
	s->instanceable = false;
	used->set_script(s.get_ref_ptr());
	used->set_script(RefPtr());

	EmptyAnswers a(fresh, t);
	EmptyAnswers b(used, t);
	const std::vector<std::string> expected_reports = {
		"Condition ' !metadata.has(p_name) ' is true. returned: Variant()",
		"Condition ' !s ' is true. returned: false",
		"Condition ' !s ' is true.",
	};
	for (const EmptyAnswers *e : { &a, &b }) {
		EXPECT_FALSE(e->has_meta);
		EXPECT_EQ(e->meta_keys, 0);
		EXPECT_TRUE(e->script_null);
		EXPECT_FALSE(e->has_user_signal);
		EXPECT_EQ(e->signal_connections, 0);
		EXPECT_EQ(e->all_connections, 0);
		EXPECT_EQ(e->incoming, 0);
		EXPECT_FALSE(e->persistent);
		EXPECT_FALSE(e->connected_declared);
		EXPECT_FALSE(e->connected_undeclared);
		EXPECT_EQ(e->reports, expected_reports);
	}
	EXPECT_TRUE(t->calls.empty());

	// the class signals are listed either way, user signals by neither
	List<MethodInfo> fresh_signals, used_signals;
	fresh->get_signal_list(&fresh_signals);
	used->get_signal_list(&used_signals);
	EXPECT_EQ(fresh_signals.size(), used_signals.size());
	EXPECT_GE(fresh_signals.size(), 3); // "fired", "late_signal", "script_changed"

	for (Object *o : std::vector<Object *>{ fresh, used, t })
		memdelete(o);
}

TEST(ObjectExtras, FirstUseOfEachPartWorksOnAFreshObject) {
	TTarget *t = memnew(TTarget);

	TBase *meta = memnew(TBase);
	meta->set_meta("k", 5);
	EXPECT_EQ(int(meta->get_meta("k")), 5);
	bool valid = false;
	meta->set("__meta__", Dictionary(), &valid); // an empty dictionary drops the metadata
	EXPECT_TRUE(valid);
	EXPECT_FALSE(meta->has_meta("k"));

	TBase *user = memnew(TBase);
	user->add_user_signal(MethodInfo("user"));
	EXPECT_TRUE(user->has_user_signal("user"));
	ASSERT_EQ(user->connect("user", t, "on_signal"), OK);
	user->emit_signal("user", 7);
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "on_signal(7)" }));

	// an object that is only ever a target keeps its incoming list, and
	// deleting it leaves its source without the connection
	TBase *src = memnew(TBase);
	TTarget *only_target = memnew(TTarget);
	ASSERT_EQ(src->connect("fired", only_target, "on_signal", Vector<Variant>(), Object::CONNECT_PERSIST), OK);
	EXPECT_TRUE(src->has_persistent_signal_connections());
	List<Object::Connection> incoming;
	only_target->get_signals_connected_to_this(&incoming);
	ASSERT_EQ(incoming.size(), 1);
	EXPECT_EQ(incoming.front()->get().source, src);
	memdelete(only_target);
	EXPECT_FALSE(src->has_persistent_signal_connections());

	// a script set on a fresh object
	TBase *scripted = memnew(TBase);
	Ref<TScript> s = memnew(TScript);
	scripted->set_script(s.get_ref_ptr());
	EXPECT_TRUE(scripted->get_script() == s.get_ref_ptr());
	ASSERT_NE(scripted->get_script_instance(), nullptr);
	EXPECT_EQ(TScriptInstance::live, 1);

	// and a script instance set directly, then removed again
	Object *direct = memnew(Object);
	TScriptInstance *si = memnew(TScriptInstance);
	si->script = s;
	direct->set_script_instance(si);
	EXPECT_TRUE(direct->get_script() == s.get_ref_ptr());
	direct->set_script_instance(nullptr);
	EXPECT_TRUE(direct->get_script().is_null());
	EXPECT_EQ(TScriptInstance::live, 1);

	for (Object *o : std::vector<Object *>{ meta, user, src, scripted, direct, t })
		memdelete(o);
	EXPECT_EQ(TScriptInstance::live, 0);
}

// --- post-initialisation and pre-delete -------------------------------------------

TEST(ObjectExtras, ClassWithoutItsOwnMacroBehavesAsItsBase) {
	g_trace.clear();
	TLeafPlain *o = memnew(TLeafPlain);
	EXPECT_EQ(g_trace, (std::vector<std::string>{ "TBase:0", "TMid:0", "TLeaf:0" }));
	EXPECT_EQ(String(o->get_type_name()), String("TLeaf"));
	EXPECT_TRUE(o->is_type("TLeaf"));
	g_trace.clear();
	memdelete(o);
	EXPECT_EQ(g_trace, (std::vector<std::string>{ "TLeaf:1", "TMid:1", "TBase:1" }));
}

TEST(ObjectExtras, PreDeleteReachesTheScriptOfAClassWithoutHooks) {
	// neither Object nor TTarget handles notifications: the script still
	// gets both ends of the object's life
	Ref<TScript> s = memnew(TScript);
	for (int kind = 0; kind < 2; kind++) {
		Object *o = kind == 0 ? memnew(Object) : memnew(TTarget);
		o->set_script(s.get_ref_ptr());
		g_trace.clear();
		memdelete(o);
		EXPECT_EQ(g_trace, (std::vector<std::string>{ "script:1" })) << "kind " << kind;
	}
	EXPECT_EQ(TScriptInstance::live, 0);
}

// --- the registry -----------------------------------------------------------------

TEST(ObjectExtras, RegistryAfterShuffledRemovals) {
	// removals in random order, new objects in between: every live object is
	// found under its id, every removed id answers null
	std::mt19937 rng(12345);
	std::vector<Object *> live;
	std::vector<ObjectID> gone;
	for (int round = 0; round < 6; round++) {
		for (int i = 0; i < 3000; i++)
			live.push_back(memnew(Object));
		std::shuffle(live.begin(), live.end(), rng);
		size_t keep = live.size() / 3;
		for (size_t i = keep; i < live.size(); i++) {
			gone.push_back(live[i]->get_instance_ID());
			memdelete(live[i]);
		}
		live.resize(keep);
		for (Object *o : live)
			ASSERT_EQ(ObjectDB::get_instance(o->get_instance_ID()), o);
		for (ObjectID id : gone)
			ASSERT_EQ(ObjectDB::get_instance(id), nullptr);
	}
	for (Object *o : live)
		memdelete(o);
}

TEST(ObjectExtras, LookupsFromAnotherThreadWhileObjectsComeAndGo) {
	// a reader on another thread always finds the long-lived objects, while
	// this thread makes and deletes others (the table grows and entries move)
	std::vector<Object *> kept;
	for (int i = 0; i < 200; i++)
		kept.push_back(memnew(Object));
	std::vector<ObjectID> ids;
	for (Object *o : kept)
		ids.push_back(o->get_instance_ID());

	std::atomic<bool> done{ false };
	std::atomic<int> misses{ 0 };
	std::atomic<int> rounds{ 0 };
	std::thread reader([&]() {
		while (!done.load() || rounds.load() < 10) {
			for (size_t i = 0; i < ids.size(); i++) {
				if (ObjectDB::get_instance(ids[i]) != kept[i])
					misses.fetch_add(1);
			}
			rounds.fetch_add(1);
		}
	});
	std::vector<Object *> churn;
	for (int round = 0; round < 20; round++) {
		for (int i = 0; i < 2000; i++)
			churn.push_back(memnew(Object));
		for (size_t i = 0; i < churn.size(); i += 2)
			memdelete(churn[i]);
		std::vector<Object *> rest;
		for (size_t i = 1; i < churn.size(); i += 2)
			rest.push_back(churn[i]);
		churn.swap(rest);
	}
	done = true;
	reader.join();
	EXPECT_EQ(misses.load(), 0);
	for (Object *o : churn)
		memdelete(o);
	for (Object *o : kept)
		memdelete(o);
}
