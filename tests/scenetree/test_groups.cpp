/*
 * Tests how SceneTree calls, notifies and sets properties on the members of a group, and what
 * happens when members are freed or calls are queued midway. GroupTree builds a small tree whose
 * joining order differs from its tree order, so a wrong sort shows in g_log. Immediate calls
 * appear in the log at once, deferred ones after flush_queue, and unique ones when the tree runs a
 * frame step.
 */
#include <gtest/gtest.h>

#include "tests/harness/error_capture.h"
#include "tests/scenetree/scenetree_test.h"

typedef std::vector<std::string> Log;

// Three members of group "g" under the root: a, b (with child c), in tree
// order a, b, c; they join in the order c, a, b so the group must be sorted.
struct GroupTree : TestTree {
	TNode *a, *b, *c;
	// The TestTree constructor has already run, so root is ready. The log is cleared last so that
	// it holds only what the test itself causes.
	GroupTree() {
		a = make_node("a");
		b = make_node("b");
		c = make_node("c");
		root->add_child(a);
		root->add_child(b);
		b->add_child(c);
		c->add_to_group("g");
		a->add_to_group("g");
		b->add_to_group("g");
		g_log.clear();
	}
};

TEST(SceneTreeGroups, CallFlagsDecideOrderAndTiming) {
	struct Case {
		uint32_t flags;
		// The log is not cleared between the two checks, so after_flush includes the immediate
		// entries. Equal lists in a realtime row mean that nothing was queued in addition.
		Log immediate;
		Log after_flush;
	};
	const Case cases[] = {
		{ SceneTree::GROUP_CALL_DEFAULT, {}, { "a:ping:7", "b:ping:7", "c:ping:7" } },
		{ SceneTree::GROUP_CALL_REVERSE, {}, { "c:ping:7", "b:ping:7", "a:ping:7" } },
		{ SceneTree::GROUP_CALL_REALTIME, { "a:ping:7", "b:ping:7", "c:ping:7" }, { "a:ping:7", "b:ping:7", "c:ping:7" } },
		{ SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_REVERSE, { "c:ping:7", "b:ping:7", "a:ping:7" }, { "c:ping:7", "b:ping:7", "a:ping:7" } },
		{ SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_MULTILEVEL, { "a:ping:7", "b:ping:7", "c:ping:7" }, { "a:ping:7", "b:ping:7", "c:ping:7" } },
	};
	for (const Case &k : cases) {
		// A fresh tree for each row, which also empties the log.
		GroupTree t;
		t.tree->call_group(k.flags, "g", "ping", 7);
		EXPECT_EQ(g_log, k.immediate) << "flags " << k.flags;
		flush_queue();
		EXPECT_EQ(g_log, k.after_flush) << "flags " << k.flags;
	}
}

TEST(SceneTreeGroups, UniqueCallsCollapseKeepingTheFirstArguments) {
	GroupTree t;
	t.tree->call_group(SceneTree::GROUP_CALL_UNIQUE, "g", "ping", 1);
	// The same group and method are already queued, so this call is dropped along with its
	// argument: each member gets 1 and none gets 2.
	t.tree->call_group(SceneTree::GROUP_CALL_UNIQUE, "g", "ping", 2);
	EXPECT_TRUE(g_log.empty());
	// The tree runs queued unique calls during its frame steps.
	t.tree->idle(0.016f);
	EXPECT_EQ(g_log, (Log{ "a:ping:1", "b:ping:1", "c:ping:1" }));
	g_log.clear();
	// Once run, the same call may be queued again.
	t.tree->call_group(SceneTree::GROUP_CALL_UNIQUE | SceneTree::GROUP_CALL_REVERSE, "g", "ping", 3);
	t.tree->iteration(0.016f);
	EXPECT_EQ(g_log, (Log{ "a:ping:3", "b:ping:3", "c:ping:3" }));
}

TEST(SceneTreeGroups, UniqueCallQueuedWhileUniqueCallsRunIsRefused) {
	GroupTree t;
	// Makes a queue another unique call while the tree is working through the queue. The tree
	// refuses it, so no entry with 99 appears, yet b and c are still called.
	t.a->unique_call_on_ping = true;
	t.tree->call_group(SceneTree::GROUP_CALL_UNIQUE, "g", "ping", 1);
	ErrorCapture capture;
	t.tree->idle(0.016f);
	EXPECT_EQ(capture.last(), "Condition ' ugc_locked ' is true.");
	EXPECT_EQ(g_log, (Log{ "a:ping:1", "b:ping:1", "c:ping:1" }));
}

TEST(SceneTreeGroups, NodeFreedDuringAWalkIsNotReached) {
	struct Case {
		uint32_t flags;
		Log expected;
	};
	// Three siblings a, b, c in group "g"; the first one the walk reaches
	// frees b.
	const Case cases[] = {
		{ SceneTree::GROUP_CALL_REALTIME, { "a:ping:5", "b:predelete", "c:ping:5" } },
		{ SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_REVERSE, { "c:ping:5", "b:predelete", "a:ping:5" } },
		{ SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_MULTILEVEL, { "a:ping:5", "b:predelete", "c:ping:5" } },
		{ SceneTree::GROUP_CALL_DEFAULT, { "a:ping:5", "b:predelete", "c:ping:5" } },
	};
	for (const Case &k : cases) {
		TestTree t;
		TNode *n[3] = { make_node("a"), make_node("b"), make_node("c") };
		for (TNode *x : n) {
			t.root->add_child(x);
			x->add_to_group("g");
		}
		// Freeing the middle sibling from whichever end the walk starts at makes sure that b is
		// still ahead of the walk when it disappears.
		TNode *first = (k.flags & SceneTree::GROUP_CALL_REVERSE) ? n[2] : n[0];
		first->free_when_called = n[1];
		g_log.clear();
		t.tree->call_group(k.flags, "g", "ping", 5);
		// Needed for the deferred row, where the calls themselves sit in the queue; the realtime
		// rows have finished by now.
		flush_queue();
		EXPECT_EQ(g_log, k.expected) << "flags " << k.flags;
		EXPECT_EQ(t.root->get_child_count(), 2);
	}
}

TEST(SceneTreeGroups, NodeFreedDuringProcessingIsNotNotified) {
	GroupTree t;
	t.a->set_process(true);
	t.b->set_process(true);
	t.c->set_process(true);
	// c is a child of b and is freed with it, so neither may log "process" although both had
	// processing turned on.
	t.a->free_when_called = t.b;
	t.tree->idle(0.016f);
	EXPECT_EQ(g_log, (Log{ "a:process", "b:predelete", "c:predelete" }));
	EXPECT_EQ(t.tree->get_node_count(), 2); // root and a
}

TEST(SceneTreeGroups, NotifyAndSetReachEveryMember) {
	GroupTree t;
	t.tree->set_group(SceneTree::GROUP_CALL_REALTIME, "g", "value", 4);
	// Three members with 4 each give 12. The deferred set below leaves a at 4 until the flush,
	// after which the sum is 3.
	EXPECT_EQ(t.a->value + t.b->value + t.c->value, 12);
	t.tree->set_group(SceneTree::GROUP_CALL_DEFAULT, "g", "value", 1);
	EXPECT_EQ(t.a->value, 4);
	flush_queue();
	EXPECT_EQ(t.a->value + t.b->value + t.c->value, 3);

	t.tree->notify_group(SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_REVERSE, "g", Node::NOTIFICATION_PAUSED);
	EXPECT_EQ(g_log, (Log{ "c:paused", "b:paused", "a:paused" }));
	g_log.clear();
	t.tree->notify_group(SceneTree::GROUP_CALL_DEFAULT, "g", Node::NOTIFICATION_UNPAUSED);
	EXPECT_TRUE(g_log.empty());
	flush_queue();
	EXPECT_EQ(g_log, (Log{ "a:unpaused", "b:unpaused", "c:unpaused" }));
}

TEST(SceneTreeGroups, MembersAreListedInTreeOrder) {
	GroupTree t;
	List<Node *> nodes;
	t.tree->get_nodes_in_group("g", &nodes);
	ASSERT_EQ(nodes.size(), 3);
	EXPECT_EQ(nodes.front()->get(), t.a);
	EXPECT_EQ(nodes.back()->get(), t.c);
	EXPECT_TRUE(t.tree->has_group("g"));
	EXPECT_FALSE(t.tree->has_group("none"));

	// Moving a member among its siblings re-sorts the group.
	t.root->move_child(t.b, 0);
	Array arr = t.tree->call("get_nodes_in_group", "g");
	ASSERT_EQ(arr.size(), 3);
	EXPECT_EQ((Object *)arr[0], t.b);
	EXPECT_EQ((Object *)arr[1], t.c);
	EXPECT_EQ((Object *)arr[2], t.a);

	// The last member leaving erases the group.
	t.a->remove_from_group("g");
	t.b->remove_from_group("g");
	t.c->remove_from_group("g");
	EXPECT_FALSE(t.tree->has_group("g"));
}

TEST(SceneTreeGroups, MembershipErrors) {
	GroupTree t;
	ErrorCapture capture;
	// Adding a member twice reports an error but still returns the existing group, whose size
	// stays 3.
	SceneTree::Group *g = t.tree->add_to_group("g", t.a);
	EXPECT_EQ(capture.last(), "Method/Function Failed, returning: &E->get()");
	ASSERT_NE(g, nullptr);
	EXPECT_EQ(g->nodes.size(), 3);
	t.tree->remove_from_group("missing", t.a);
	EXPECT_EQ(capture.last(), "Condition ' !E ' is true.");
}

TEST(SceneTreeGroups, ScriptFormOfCallGroupChecksItsArguments) {
	struct Case {
		std::vector<Variant> args;
		std::string error;
	};
	// The checks run in order: count, flags, group, method. Each failing row breaks just one of
	// them, and the last row passes 8 on to "ping".
	const Case cases[] = {
		{ { 2, "g" }, "Condition ' p_argcount<3 ' is true. returned: Variant()" },
		{ { "x", "g", "ping" }, "Condition ' !p_args[0]->is_num() ' is true. returned: Variant()" },
		{ { 2, 5, "ping" }, "Condition ' p_args[1]->get_type()!=Variant::STRING ' is true. returned: Variant()" },
		{ { 2, "g", 5 }, "Condition ' p_args[2]->get_type()!=Variant::STRING ' is true. returned: Variant()" },
		{ { 2, "g", "ping", 8 }, "" },
	};
	for (const Case &k : cases) {
		GroupTree t;
		std::vector<const Variant *> ptrs;
		// Must be a reference: the pointers have to lead to the elements of k.args, which outlive
		// the call, and not to a loop copy.
		for (const Variant &v : k.args)
			ptrs.push_back(&v);
		ErrorCapture capture;
		Variant::CallError ce;
		t.tree->call("call_group", ptrs.data(), (int)ptrs.size(), ce);
		if (k.error.empty()) {
			EXPECT_EQ(capture.count(), 0u) << capture.last();
			// Reached without a flush, so these flags made the calls immediately, one per member.
			EXPECT_EQ(g_log.size(), 3u);
		} else {
			EXPECT_EQ(capture.last(), k.error);
			EXPECT_TRUE(g_log.empty());
		}
	}
}
