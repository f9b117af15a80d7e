/*
 * Checks the exact order in which nodes are notified, scripts are called and signals are sent when
 * nodes enter, leave, move, get renamed, pause, process and are freed. The logging nodes, their
 * script and the signal watcher write lines to the shared g_log, and each test compares that log
 * with a full expected sequence. Building the tree writes lines too, so the log has to be cleared
 * just before the step under test. Small helpers spell out the lines one node writes on entering,
 * getting ready and leaving.
 */
#include <gtest/gtest.h>

#include "tests/harness/error_capture.h"
#include "tests/node/node_test.h"

typedef std::vector<std::string> Log;

// A(A1, A2) and B, each with a logging script and watched signals.
class NodeSequenceTest : public ::testing::Test {
protected:
	TestTree t;
	SignalLog *signals = nullptr;
	Ref<LogScript> script;
	LogNode *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr;

	// Needs signals and script to exist, so SetUp creates those two first. Each node gets the
	// script and is watched before it has a parent, so no step of entering the tree is missed.
	LogNode *node(const char *p_name) {
		LogNode *n = make_node(p_name);
		n->set_script(script.get_ref_ptr());
		signals->watch(n);
		return n;
	}

	void SetUp() override {
		signals = memnew(SignalLog);
		script = Ref<LogScript>(memnew(LogScript));
		a = node("A");
		a1 = node("A1");
		a2 = node("A2");
		b = node("B");
		a->add_child(a1);
		a->add_child(a2);
		// Naming and parenting the nodes has already written lines.
		g_log.clear();
	}
	void TearDown() override {
		// A node that has a parent is left to that parent. B is looked at before A because a test
		// may have put B under A: freeing A first would free B, and this check would then read a
		// dead node.
		if (!b->get_parent())
			memdelete(b);
		if (!a->get_parent())
			memdelete(a);
		memdelete(signals);
		// Static, so it would otherwise carry over into the next test.
		LogNode::add_child_on_enter.clear();
	}
};

// On entering, the node's own notification comes first, then the script callback, then the signal.
static Log entered(const std::string &n) {
	return { n + ":ENTER", n + ":_enter_tree:rml", n + ":sig:enter_tree" };
}
static Log readied(const std::string &n) {
	return { n + ":_ready:rml", n + ":READY" };
}
// Leaving runs the other way round: script and signal come first, while the node's own EXIT
// notification closes the sequence.
static Log exited(const std::string &n) {
	return { n + ":_exit_tree:ml", n + ":sig:exit_tree", n + ":EXIT" };
}
// Joins the parts in the order given, so an expected log can be put together from the helpers
// above.
static Log cat(std::initializer_list<Log> p_parts) {
	Log r;
	for (const Log &l : p_parts)
		r.insert(r.end(), l.begin(), l.end());
	return r;
}

TEST_F(NodeSequenceTest, EnterInPreOrderThenReadyInPostOrder) {
	t.root->add_child(a);
	// Parents enter before their children but become ready after them, so a node can count on its
	// children being ready.
	Log expected = cat({ { "A:PARENTED" }, entered("A"), entered("A1"), entered("A2"), readied("A1"), readied("A2"), readied("A") });
	EXPECT_EQ(g_log, expected);
	EXPECT_EQ(t.tree->get_node_count(), 4); // the root, A, A1 and A2
	EXPECT_TRUE(a1->is_inside_tree());
	EXPECT_EQ(a1->get_tree(), t.tree);
}

TEST_F(NodeSequenceTest, ExitVisitsChildrenLastToFirst) {
	t.root->add_child(a);
	a->add_child(b);
	g_log.clear();

	t.root->remove_child(a);
	// B was added last and so leaves first; A goes after all its children and loses its parent
	// only once it is out of the tree.
	Log expected = cat({ exited("B"), exited("A2"), exited("A1"), exited("A"), { "A:UNPARENTED" } });
	EXPECT_EQ(g_log, expected);
	EXPECT_FALSE(a1->is_inside_tree());
	EXPECT_EQ(a1->get_tree(), nullptr);
	EXPECT_EQ(t.tree->get_node_count(), 1); // the root
}

TEST_F(NodeSequenceTest, RenamePropagatesPathChangeThenSignals) {
	t.root->add_child(a);
	g_log.clear();
	a->set_name("Renamed");
	// The nodes below hear of the path change before the renamed signal goes out, and the log
	// already shows the new name.
	Log expected = { "Renamed:PATH", "A1:PATH", "A2:PATH", "Renamed:sig:renamed" };
	EXPECT_EQ(g_log, expected);
	EXPECT_EQ(to_std(String(a1->get_path())), "/root/Renamed/A1");
}

TEST_F(NodeSequenceTest, RenameOutsideTheTreeEmitsNothing) {
	a->set_name("Detached");
	// Compared with the rename inside the tree, only the signal line is absent.
	Log expected = { "Detached:PATH", "A1:PATH", "A2:PATH" };
	EXPECT_EQ(g_log, expected);
}

TEST_F(NodeSequenceTest, MoveNotifiesEveryChildInNewOrder) {
	a->add_child(b);
	g_log.clear();
	a->move_child(b, 0);
	// B goes from index 2 to 0, which shifts the other two.
	Log expected = { "B:MOVED", "A1:MOVED", "A2:MOVED" };
	EXPECT_EQ(g_log, expected);
	EXPECT_EQ(b->get_index(), 0);
	EXPECT_EQ(a1->get_index(), 1);
	EXPECT_EQ(a2->get_index(), 2);
}

TEST_F(NodeSequenceTest, MovingInPlaceStillNotifies) {
	g_log.clear();
	a2->raise(); // already last
	// The indices stay as they are, yet both children are notified.
	Log expected = { "A1:MOVED", "A2:MOVED" };
	EXPECT_EQ(g_log, expected);
	EXPECT_EQ(a2->get_index(), 1);
}

TEST_F(NodeSequenceTest, DuplicateEntersLikeTheOriginal) {
	t.root->add_child(a);
	g_log.clear();
	Node *copy = a->duplicate();
	ASSERT_NE(copy, nullptr);
	// The copies are built detached: each is named, then the children are
	// parented in order.
	Log built = { "A:PATH", "A1:PATH", "A1:PARENTED", "A2:PATH", "A2:PARENTED" };
	EXPECT_EQ(g_log, built);
	g_log.clear();

	t.root->add_child(copy);
	std::string cn = name_of(copy);
	// The copy becomes a sibling of A and collides with it. Its children keep their names, because
	// they have a parent of their own.
	EXPECT_EQ(cn.rfind("@A@", 0), 0u) << cn; // the name collides with A
	Log expected = cat({ { cn + ":PARENTED" }, { cn + ":ENTER", cn + ":_enter_tree:rml" }, { "A1:ENTER", "A1:_enter_tree:rml" }, { "A2:ENTER", "A2:_enter_tree:rml" },
			readied("A1"), readied("A2"), readied(cn) });
	// Non-persistent connections (the signal log) are not copied.
	EXPECT_EQ(g_log, expected);
}

TEST_F(NodeSequenceTest, PauseReachesEveryNodeAndStopsThoseThatCannotProcess) {
	t.root->add_child(a);
	t.root->add_child(b);
	// A1 and B keep the default mode. A1 follows A, which is set to keep processing below, and B
	// has nobody to follow.
	for (Node *n : std::vector<Node *>{ a, a1, a2, b })
		n->set_process(true);
	a->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	a2->set_pause_mode(Node::PAUSE_MODE_STOP);
	g_log.clear();

	t.tree->set_pause(true);
	Log paused = { "A:PAUSED", "A1:PAUSED", "A2:PAUSED", "B:PAUSED" };
	EXPECT_EQ(g_log, paused);
	g_log.clear();

	t.tree->idle(0.5);
	// Being paused reaches all four nodes, but only A and A1 go on processing: A2 is set to stop,
	// and B stops by default.
	Log processed = { "A:_process:ml(0.5)", "A:PROCESS", "A1:_process:ml(0.5)", "A1:PROCESS" };
	EXPECT_EQ(g_log, processed);
	g_log.clear();

	// The log isn't cleared between these two calls, so the expected log holds the unpause lines
	// first and one full round of processing after them.
	t.tree->set_pause(false);
	t.tree->idle(0.25);
	Log resumed = { "A:UNPAUSED", "A1:UNPAUSED", "A2:UNPAUSED", "B:UNPAUSED",
		"A:_process:ml(0.25)", "A:PROCESS", "A1:_process:ml(0.25)", "A1:PROCESS", "A2:_process:ml(0.25)", "A2:PROCESS", "B:_process:ml(0.25)", "B:PROCESS" };
	EXPECT_EQ(g_log, resumed);
}

TEST_F(NodeSequenceTest, ProcessingFollowsTreeOrderAfterAMove) {
	t.root->add_child(a);
	t.root->add_child(b);
	// Switched on as B, A2, A1, which is neither the tree order before the move nor the one after
	// it.
	b->set_fixed_process(true);
	a2->set_fixed_process(true);
	a1->set_fixed_process(true);
	// Runs once with B last in the tree, so the move has to change an order that was already in
	// use.
	t.tree->iteration(0.125);
	t.root->move_child(b, 0);
	g_log.clear();
	t.tree->iteration(0.125);
	Log expected = { "B:_fixed_process:ml(0.125)", "B:FIXED", "A1:_fixed_process:ml(0.125)", "A1:FIXED", "A2:_fixed_process:ml(0.125)", "A2:FIXED" };
	EXPECT_EQ(g_log, expected);
	EXPECT_FLOAT_EQ(a1->get_fixed_process_delta_time(), 0.125f);
}

TEST_F(NodeSequenceTest, ChildAddedDuringEnterCallbackEntersOnce) {
	// Makes the node of this name add a child called "late" from within its own enter step, while
	// the tree is still walking down.
	LogNode::add_child_on_enter = "A1";
	t.root->add_child(a);
	int enters = 0, readies = 0;
	for (const std::string &l : g_log) {
		// A comparison adds 0 or 1, so these are plain counts of matching lines.
		enters += l == "late:ENTER";
		readies += l == "late:READY";
	}
	EXPECT_EQ(enters, 1);
	EXPECT_EQ(readies, 1); // ready when added, not again with its parent
	EXPECT_EQ(g_log.back(), "A:READY");
	// The root, A, A1, A2 and the late child, counted once.
	EXPECT_EQ(t.tree->get_node_count(), 5);
}

TEST_F(NodeSequenceTest, ReparentingExitsThenEnters) {
	t.root->add_child(a);
	t.root->add_child(b);
	g_log.clear();
	a->remove_child(a2);
	b->add_child(a2);
	// A2 becomes ready a second time: entering the tree again repeats the whole sequence.
	Log expected = cat({ exited("A2"), { "A2:UNPARENTED", "A2:PARENTED" }, entered("A2"), readied("A2") });
	EXPECT_EQ(g_log, expected);
	EXPECT_EQ(to_std(String(a2->get_path())), "/root/B/A2");
}

TEST_F(NodeSequenceTest, FreeingAParentFreesChildrenFirstToLast) {
	t.root->add_child(a);
	g_log.clear();
	memdelete(a);
	a = nullptr;
	// PREDELETE comes while A is still in the tree. The whole branch then leaves, last child
	// first, and only afterwards are the children freed, from first to last.
	Log expected = cat({ { "A:PREDELETE" }, exited("A2"), exited("A1"), exited("A"), { "A:UNPARENTED" },
			{ "A1:UNPARENTED", "A1:PREDELETE", "A2:UNPARENTED", "A2:PREDELETE" } });
	EXPECT_EQ(g_log, expected);
	EXPECT_EQ(t.root->get_child_count(), 0);
	// TearDown reads a->get_parent(), so the member must point to a live node.
	a = make_node("A"); // for TearDown
}

TEST_F(NodeSequenceTest, QueueFreeFreesAtTheNextFlush) {
	t.root->add_child(b);
	// Taken while the node is alive; afterwards the ID can be looked up without touching the dead
	// pointer.
	ObjectID id = b->get_instance_ID();
	b->queue_delete();
	EXPECT_TRUE(b->is_queued_for_deletion());
	EXPECT_NE(ObjectDB::get_instance(id), nullptr);
	// The node is still there after queue_delete(); running a frame of the tree is what frees it.
	t.tree->idle(0.1);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	b = make_node("B"); // for TearDown
}

TEST_F(NodeSequenceTest, QueueFreeOutsideTheTreeFails) {
	ErrorCapture ec;
	// Deletion is queued through the tree, so a detached node is refused and remains for TearDown
	// to free.
	b->queue_delete();
	EXPECT_EQ(ec.last(), "Condition ' !is_inside_tree() ' is true.");
	EXPECT_FALSE(b->is_queued_for_deletion());
}
