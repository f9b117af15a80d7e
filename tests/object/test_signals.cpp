/*
 * Connects, emits and disconnects signals on a TBase source and reads the effects back from
 * TTarget receivers: each target logs its own calls, and call_order, shared by the targets,
 * records which object ran when. Some targets are set up to connect, disconnect or delete objects
 * from inside their handler, which tests an emission whose connections change under it.
 * ErrorCapture collects the reports that failing operations print. Each test deletes its targets,
 * while the fixture owns the source and the message queue.
 */
#include <gtest/gtest.h>

#include "tests/harness/error_capture.h"
#include "tests/object/object_test.h"

namespace {

// A source with class signals ("fired", "late_signal") and a queue for the
// deferred cases.
struct SignalFixture : public ::testing::Test {
	// A test in which the source is deleted early must set this to null, or TearDown deletes it a
	// second time.
	TBase *src = nullptr;
	MessageQueue *mq = nullptr;
	void SetUp() override {
		// The list is static, so entries from an earlier test would otherwise still be in it.
		TTarget::call_order.clear();
		// The queue is not passed to the source, yet deferred emissions land in it; it is made
		// before the source and deleted after it.
		mq = new MessageQueue(64 * 1024);
		src = memnew(TBase);
	}
	void TearDown() override {
		if (src)
			memdelete(src);
		delete mq;
	}
};

} // namespace

TEST_F(SignalFixture, CalledInInstanceIdOrder) {
	// The expected order relies on creation order: the object made first has the lower id.
	TTarget *first = memnew(TTarget);
	TTarget *second = memnew(TTarget);
	// connect the newer object first: the call order is still by id
	ASSERT_EQ(src->connect("fired", second, "on_signal"), OK);
	ASSERT_EQ(src->connect("fired", first, "on_signal"), OK);
	src->emit_signal("fired", 5);
	EXPECT_EQ(TTarget::call_order, (std::vector<ObjectID>{ first->get_instance_ID(), second->get_instance_ID() }));
	EXPECT_EQ(first->calls, (std::vector<std::string>{ "on_signal(5)" }));
	memdelete(first);
	memdelete(second);
}

namespace {
// Sees every call made on it by name before passing it on.
class TCallSpy : public TTarget {
	OBJ_TYPE(TCallSpy, TTarget);

protected:
	static void _bind_methods() {}

public:
	std::vector<std::string> seen;
	// A slot shows up in seen only if the emission goes through this virtual call; invoking the
	// bound method directly would fill calls but leave seen empty.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		seen.push_back(to_std(p_method));
		return TTarget::call(p_method, p_args, p_argcount, r_error);
	}
};
} // namespace

TEST_F(SignalFixture, SlotsGoThroughAnOverriddenCallAndTheScript) {
	TCallSpy *spy = memnew(TCallSpy);
	TTarget *scripted = memnew(TTarget);
	ASSERT_EQ(src->connect("fired", spy, "on_signal"), OK);
	// Connecting succeeds although the target has no such method, since a missing method is only
	// reported when the signal is emitted.
	ASSERT_EQ(src->connect("fired", scripted, "script_method"), OK);
	ErrorCapture ec;
	src->emit_signal("fired", 1); // TTarget has no "script_method": reported
	EXPECT_EQ(spy->seen, (std::vector<std::string>{ "on_signal" }));
	EXPECT_EQ(spy->calls, (std::vector<std::string>{ "on_signal(1)" }));
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.errors[0].error, "Error calling method from signal 'fired': 'TTarget::script_method': Method not found.");
	// a script attached after connecting answers the slot
	Ref<TScript> s = memnew(TScript);
	scripted->set_script(s.get_ref_ptr());
	ec.clear();
	Variant a = "a", b = "b";
	const Variant *args[2] = { &a, &b };
	// This form passes an array of argument pointers and a count. Both slots run again, and zero
	// errors means that the script now answers script_method.
	src->emit_signal("fired", args, 2);
	EXPECT_EQ(ec.count(), 0u);
	memdelete(spy);
	memdelete(scripted);
}

TEST_F(SignalFixture, BindsAreAppended) {
	TTarget *t = memnew(TTarget);
	// Bound values follow the emitted ones: emitting "a" with binds "x" and "y" calls
	// on_signal(a,x,y).
	ASSERT_EQ(src->connect("fired", t, "on_signal", varray("x", "y")), OK);
	src->emit_signal("fired", "a");
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "on_signal(a,x,y)" }));
	memdelete(t);
}

TEST_F(SignalFixture, OneshotIsRemovedEvenWhenTheCallFails) {
	TTarget *t = memnew(TTarget);
	ASSERT_EQ(src->connect("fired", t, "on_signal", Vector<Variant>(), Object::CONNECT_ONESHOT), OK);
	ASSERT_EQ(src->connect("fired", t, "on_two", Vector<Variant>(), Object::CONNECT_ONESHOT), OK);
	ErrorCapture ec;
	src->emit_signal("fired", 1); // on_two needs two arguments: fails
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "on_signal(1)" }));
	ASSERT_EQ(ec.count(), 1u);
	// rfind with position 0 can only match at the start, so this checks the prefix and leaves the
	// rest of the message open.
	EXPECT_EQ(ec.errors[0].error.rfind("Error calling method from signal 'fired': ", 0), 0u) << ec.errors[0].error;
	EXPECT_FALSE(src->is_connected("fired", t, "on_signal"));
	EXPECT_FALSE(src->is_connected("fired", t, "on_two"));
	// Both one-shot slots are gone by now, the one that failed included, so this emission adds no
	// call and the list stays at one entry.
	src->emit_signal("fired", 2);
	EXPECT_EQ(t->calls.size(), 1u);
	memdelete(t);
}

TEST_F(SignalFixture, SlotConnectedDuringEmissionWaitsForTheNextOne) {
	TTarget *t = memnew(TTarget);
	// While this is set, the on_signal handler connects the target's late method to the same
	// signal in the middle of the emission.
	t->connect_source = src;
	ASSERT_EQ(src->connect("fired", t, "on_signal"), OK);
	src->emit_signal("fired", 1);
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "on_signal(1)" }));
	// Cleared so that the second on_signal does not connect late again; a slot that is already
	// connected is refused with an error.
	t->connect_source = nullptr;
	src->emit_signal("fired", 2);
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "on_signal(1)", "on_signal(2)", "late(2)" }));
	memdelete(t);
}

TEST_F(SignalFixture, HandlerDisconnectingItself) {
	TTarget *a = memnew(TTarget);
	TTarget *b = memnew(TTarget);
	a->connect_source = src;
	// The handler drops its own connection during the call, before the emission gets to its
	// one-shot removal. A plain second disconnect would print a report, so the error count of 0
	// below shows that the emission checks first. The slot on b must still run.
	a->disconnect_self = true;
	ASSERT_EQ(src->connect("fired", a, "on_signal", Vector<Variant>(), Object::CONNECT_ONESHOT), OK);
	ASSERT_EQ(src->connect("fired", b, "on_signal"), OK);
	ErrorCapture ec;
	src->emit_signal("fired", 1);
	EXPECT_EQ(ec.count(), 0u); // the one-shot removal finds it already gone
	EXPECT_EQ(b->calls.size(), 1u);
	EXPECT_FALSE(src->is_connected("fired", a, "on_signal"));
	memdelete(a);
	memdelete(b);
}

TEST_F(SignalFixture, HandlerFreeingAnotherTargetSkipsIt) {
	// The killer has to be created first: slots run in id order, so a victim with a lower id would
	// be called before it could be freed.
	TTarget *killer = memnew(TTarget);
	TTarget *victim = memnew(TTarget);
	ObjectID victim_id = victim->get_instance_ID();
	killer->free_on_call = victim;
	ASSERT_EQ(src->connect("fired", killer, "on_signal"), OK);
	ASSERT_EQ(src->connect("fired", victim, "on_signal", Vector<Variant>(), Object::CONNECT_ONESHOT), OK);
	src->emit_signal("fired", 1);
	EXPECT_EQ(TTarget::call_order, (std::vector<ObjectID>{ killer->get_instance_ID() }));
	EXPECT_EQ(ObjectDB::get_instance(victim_id), nullptr);
	List<Object::Connection> conns;
	src->get_signal_connection_list("fired", &conns);
	// The one connection left is the killer's; the victim's went away with the victim, although
	// its one-shot slot never ran.
	EXPECT_EQ(conns.size(), 1);
	memdelete(killer);
}

TEST_F(SignalFixture, HandlerFreeingTheSourceStopsTheEmission) {
	TTarget *killer = memnew(TTarget);
	TTarget *after = memnew(TTarget);
	killer->free_on_call = src;
	// One-shot on purpose: when the handler returns, its connection would normally be removed from
	// the source, but the source no longer exists, so the emission must not touch it again.
	ASSERT_EQ(src->connect("fired", killer, "on_signal", Vector<Variant>(), Object::CONNECT_ONESHOT), OK);
	ASSERT_EQ(src->connect("fired", after, "on_signal"), OK);
	src->emit_signal("fired", 1);
	src = nullptr; // deleted by the handler
	EXPECT_EQ(TTarget::call_order, (std::vector<ObjectID>{ killer->get_instance_ID() }));
	List<Object::Connection> incoming;
	after->get_signals_connected_to_this(&incoming);
	// The slot on after was never called, and deleting the source also cleared the record of the
	// connection kept on the target's side.
	EXPECT_EQ(incoming.size(), 0);
	memdelete(killer);
	memdelete(after);
}

TEST_F(SignalFixture, DeletingEitherEndRemovesTheConnection) {
	TTarget *t = memnew(TTarget);
	ASSERT_EQ(src->connect("fired", t, "on_signal"), OK);
	// Both ends know of a connection, so each deletion has to clean up the other side: here the
	// source's list, further down the target's incoming list.
	memdelete(t);
	List<Object::Connection> conns;
	src->get_all_signal_connections(&conns);
	EXPECT_EQ(conns.size(), 0);

	TTarget *t2 = memnew(TTarget);
	ASSERT_EQ(src->connect("fired", t2, "on_signal"), OK);
	memdelete(src);
	src = nullptr;
	List<Object::Connection> incoming;
	t2->get_signals_connected_to_this(&incoming);
	EXPECT_EQ(incoming.size(), 0);
	memdelete(t2);
}

TEST_F(SignalFixture, ConnectErrors) {
	TTarget *t = memnew(TTarget);
	ErrorCapture ec;
	struct Case {
		const char *signal;
		Object *target;
		Error result;
		const char *message;
	};
	// This connection makes the third case below a duplicate.
	ASSERT_EQ(src->connect("fired", t, "on_signal"), OK);
	const Case cases[] = {
		{ "fired", nullptr, ERR_INVALID_PARAMETER, "Parameter ' p_to_object ' is null." },
		{ "undeclared", t, ERR_INVALID_PARAMETER, "Condition ' !signal_is_valid ' is true. returned: ERR_INVALID_PARAMETER" },
		{ "fired", t, ERR_INVALID_PARAMETER, "Condition ' s->slot_map.has(target) ' is true. returned: ERR_INVALID_PARAMETER" },
	};
	for (const Case &c : cases) {
		ec.clear();
		// The binds and flags differ from those of the connection made above, and the duplicate is
		// still refused: a slot is identified by its target and method alone.
		EXPECT_EQ(src->connect(c.signal, c.target, "on_signal", varray(1), Object::CONNECT_DEFERRED), c.result);
		EXPECT_EQ(ec.last(), c.message);
	}
	src->disconnect("fired", t, "on_signal");
	EXPECT_EQ(src->connect("fired", t, "on_signal"), OK); // allowed again after a disconnect
	memdelete(t);
}

TEST_F(SignalFixture, DisconnectAndIsConnectedReports) {
	TTarget *t = memnew(TTarget);
	ErrorCapture ec;
	src->disconnect("fired", t, "on_signal");
	EXPECT_EQ(ec.last(), "Condition ' !s ' is true.");
	ASSERT_EQ(src->connect("fired", t, "on_signal"), OK);
	// The signal now has an entry, but none for this method, which gives a different report from
	// the one for a signal without an entry.
	src->disconnect("fired", t, "late");
	EXPECT_EQ(ec.last(), "Method/Function Failed.");
	src->disconnect("fired", nullptr, "late");
	EXPECT_EQ(ec.last(), "Parameter ' p_to_object ' is null.");
	ec.clear();
	EXPECT_TRUE(src->is_connected("fired", t, "on_signal"));
	src->disconnect("fired", t, "on_signal");
	EXPECT_FALSE(src->is_connected("fired", t, "on_signal")); // declared: false, silently
	EXPECT_EQ(ec.count(), 0u);
	// Unlike the declared signal above, a name that was never declared is reported as well as
	// answered with false.
	EXPECT_FALSE(src->is_connected("never_declared", t, "on_signal"));
	EXPECT_EQ(ec.last(), "Condition ' !s ' is true. returned: false");
	memdelete(t);
}

TEST_F(SignalFixture, EmittingUnknownOrUnconnectedSignalsIsSilent) {
	ErrorCapture ec;
	src->emit_signal("fired", 1);
	// Emitting does not validate the name, whereas connect and is_connected report an undeclared
	// signal.
	src->emit_signal("never_declared", 1);
	EXPECT_EQ(ec.count(), 0u);
}

TEST_F(SignalFixture, UserSignals) {
	TTarget *t = memnew(TTarget);
	ErrorCapture ec;
	src->add_user_signal(MethodInfo("custom", PropertyInfo(Variant::INT, "v")));
	EXPECT_TRUE(src->has_user_signal("custom"));
	// The name alone decides: a second signal called "custom" is refused even though its arguments
	// differ, and so is a name the class already declares.
	src->add_user_signal(MethodInfo("custom"));
	EXPECT_EQ(ec.last(), "Condition ' signal_map.has(p_signal.name) ' is true.");
	src->add_user_signal(MethodInfo("fired"));
	EXPECT_EQ(ec.last(), "Condition ' ObjectTypeDB::has_signal(get_type_name(),p_signal.name ) ' is true.");
	ASSERT_EQ(src->connect("custom", t, "on_signal"), OK);
	src->emit_signal("custom", 9);
	src->disconnect("custom", t, "on_signal");
	EXPECT_TRUE(src->has_user_signal("custom")); // a user signal keeps its entry
	List<MethodInfo> sigs;
	src->get_signal_list(&sigs);
	std::vector<std::string> names;
	for (List<MethodInfo>::Element *E = sigs.front(); E; E = E->next())
		names.push_back(to_std(E->get().name));
	// The list holds user signals and class signals together, so both names must turn up in it.
	EXPECT_NE(std::find(names.begin(), names.end(), "custom"), names.end());
	EXPECT_NE(std::find(names.begin(), names.end(), "script_changed"), names.end());
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "on_signal(9)" }));
	memdelete(t);
}

TEST_F(SignalFixture, ScriptDeclaredSignal) {
	TTarget *t = memnew(TTarget);
	Ref<TScript> s = memnew(TScript);
	// The script has to be set before connecting, because connect refuses a name that is not
	// declared at that moment.
	src->set_script(s.get_ref_ptr());
	EXPECT_EQ(src->connect("script_signal", t, "on_signal"), OK);
	src->emit_signal("script_signal", 3);
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "on_signal(3)" }));
	memdelete(t);
}

TEST_F(SignalFixture, BlockedSignalsDoNothing) {
	TTarget *t = memnew(TTarget);
	ASSERT_EQ(src->connect("fired", t, "on_signal"), OK);
	src->set_block_signals(true);
	src->emit_signal("fired", 1);
	// Unblocking does not deliver what was emitted meanwhile: the blocked emission is dropped, not
	// queued, so the target still has no calls.
	src->set_block_signals(false);
	EXPECT_TRUE(t->calls.empty());
	memdelete(t);
}

TEST_F(SignalFixture, DeferredConnectionRunsAtFlush) {
	TTarget *t = memnew(TTarget);
	ASSERT_EQ(src->connect("fired", t, "on_signal", varray("b"), Object::CONNECT_DEFERRED), OK);
	src->emit_signal("fired", "a");
	EXPECT_TRUE(t->calls.empty());
	// The queued call already carries the emitted "a" followed by the bound "b", and runs only
	// now.
	mq->flush();
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "on_signal(a,b)" }));

	// a failing deferred signal call prints the call error
	ASSERT_EQ(src->connect("fired", t, "on_two", Vector<Variant>(), Object::CONNECT_DEFERRED), OK);
	ErrorCapture ec;
	// The first deferred slot is still connected, so this queues two calls: on_signal with 1 and
	// "b", which works, and on_two with a single argument, which fails at the flush.
	src->emit_signal("fired", 1);
	mq->flush();
	bool found = false;
	// The flush may print more than one report, so it is enough that one of them starts with this
	// prefix.
	for (const CapturedError &e : ec.errors)
		found = found || e.error.rfind("Error calling deferred method: ", 0) == 0;
	EXPECT_TRUE(found);
	memdelete(t);
}

TEST_F(SignalFixture, ConnectionDictionaryForm) {
	TTarget *t = memnew(TTarget);
	ASSERT_EQ(src->connect("fired", t, "on_signal", varray(1), Object::CONNECT_PERSIST), OK);
	EXPECT_TRUE(src->has_persistent_signal_connections());
	List<Object::Connection> conns;
	src->get_signal_connection_list("fired", &conns);
	ASSERT_EQ(conns.size(), 1);
	// The connection goes through Variant into a Dictionary, and the constructor below rebuilds it
	// from there; source, target and the single bind must survive the round trip.
	Dictionary d = Variant(conns.front()->get());
	EXPECT_EQ(int(d["flags"]), (int)Object::CONNECT_PERSIST);
	EXPECT_EQ(to_std(d["method"]), "on_signal");
	Object::Connection back(d);
	EXPECT_EQ(back.source, src);
	EXPECT_EQ(back.target, t);
	EXPECT_EQ(back.binds.size(), 1);
	memdelete(t);
}
