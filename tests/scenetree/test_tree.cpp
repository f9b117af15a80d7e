/*
 * Steps a live scene tree by hand and checks what its nodes saw. A typical test builds a tree,
 * hangs recording nodes under its root, calls iteration (physics) or idle (process), then compares
 * g_log with the exact entries expected, order included. g_log is shared by the tests and set-up
 * can write to it, so it is cleared just before the part under test. Deferred work lands at two
 * points: queued calls run at flush_queue, queued deletions at the end of a step. The scene-change
 * tests depend on that difference.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/message_queue.h"
#include "scene/resources/packed_scene.h"
#include "tests/harness/error_capture.h"
#include "tests/scenetree/scenetree_test.h"

// The comparisons wrap Log{ ... } in parentheses because the preprocessor would otherwise split
// the braced list at its commas into extra macro arguments.
typedef std::vector<std::string> Log;

TEST(SceneTree, RootIsAViewportNamedRootInsideTheTree) {
	TestTree t;
	ASSERT_NE(t.root, nullptr);
	EXPECT_EQ(String(t.root->get_name()), "root");
	EXPECT_TRUE(t.root->is_inside_tree());
	EXPECT_EQ(t.tree->get_node_count(), 1);
	EXPECT_TRUE(t.root->is_in_group("_viewports"));
	// Goes through call so that the method is also checked as bound under its name, not just as a
	// C++ member.
	EXPECT_EQ((Object *)t.tree->call("get_root"), t.root);
}

TEST(SceneTree, FrameStepsNotifyProcessingNodesInTreeOrder) {
	TestTree t;
	TNode *a = make_node("a");
	TNode *b = make_node("b");
	TNode *c = make_node("c");
	// b goes in before a, so tree order is b, a, c. Processing is then switched on as c, b, a,
	// which shows that the order of those calls has no influence on the log.
	t.root->add_child(b);
	t.root->add_child(a);
	a->add_child(c);
	c->set_process(true);
	b->set_process(true);
	a->set_process(true);
	b->set_fixed_process(true);
	g_log.clear();

	// A step returns true when the loop should end, so false means keep running. The deltas 0.25
	// and 0.5 are exact in binary, which lets the times be compared with plain equality.
	EXPECT_FALSE(t.tree->iteration(0.25f));
	EXPECT_EQ(g_log, (Log{ "b:fixed" }));
	EXPECT_EQ(t.tree->get_fixed_process_time(), 0.25f);
	EXPECT_EQ(t.tree->get_frame(), 1u);
	g_log.clear();

	EXPECT_FALSE(t.tree->idle(0.5f));
	EXPECT_EQ(g_log, (Log{ "b:process", "a:process", "c:process" }));
	EXPECT_EQ(b->get_process_delta_time(), 0.5f);
	EXPECT_EQ(t.tree->get_frame(), 1u); // only physics ticks count frames
}

TEST(SceneTree, PauseStopsAllButNodesThatProcessWhilePaused) {
	TestTree t;
	TNode *a = make_node("a");
	TNode *b = make_node("b");
	t.root->add_child(a);
	t.root->add_child(b);
	a->set_process(true);
	b->set_process(true);
	b->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	g_log.clear();

	t.tree->set_pause(true);
	EXPECT_TRUE(t.tree->is_paused());
	// b hears about the pause too, although its mode keeps it processing: the mode filters the
	// process notifications, not the paused and unpaused ones.
	EXPECT_EQ(g_log, (Log{ "a:paused", "b:paused" }));
	g_log.clear();
	t.tree->set_pause(true); // unchanged: nothing sent
	EXPECT_TRUE(g_log.empty());

	t.tree->idle(0.1f);
	EXPECT_EQ(g_log, (Log{ "b:process" }));
	g_log.clear();

	t.tree->set_pause(false);
	t.tree->idle(0.1f);
	// The unpaused entries come from set_pause itself, so they stand before both entries of the
	// idle step.
	EXPECT_EQ(g_log, (Log{ "a:unpaused", "b:unpaused", "a:process", "b:process" }));
}

TEST(SceneTree, TimersFireOnceTheirTimeDropsBelowZero) {
	struct Case {
		float delay;
		std::vector<float> steps;
		int fires_after_step; // 1-based; 0: never within the steps
	};
	// With a delay of 1.0 and steps of 0.5 the time left goes 0.5, 0.0, -0.5, so the timer fires
	// on step 3. A delay of 0 still needs one step: 0 - 0.1 is below zero. The last case ends with
	// 0.5 left.
	const Case cases[] = {
		{ 0.0f, { 0.1f }, 1 },
		{ 1.0f, { 0.5f, 0.5f, 0.5f }, 3 }, // exactly 0 is not below 0
		{ 1.0f, { 0.25f, 0.25f }, 0 },
	};
	for (const Case &k : cases) {
		TestTree t;
		TNode *n = make_node("n");
		t.root->add_child(n);
		Ref<SceneTreeTimer> timer = t.tree->create_timer(k.delay);
		timer->connect("timeout", n, "on_timeout");
		g_log.clear();
		int fired_at = 0;
		for (size_t i = 0; i < k.steps.size(); i++) {
			t.tree->idle(k.steps[i]);
			// Keeps the first step that logged anything; later steps leave fired_at alone.
			if (!g_log.empty() && !fired_at)
				fired_at = (int)i + 1;
		}
		EXPECT_EQ(fired_at, k.fires_after_step) << "delay " << k.delay;
		EXPECT_LE(g_log.size(), 1u);
	}
}

TEST(SceneTree, TimersRunWhilePaused) {
	TestTree t;
	TNode *n = make_node("n");
	t.root->add_child(n);
	t.tree->set_pause(true);
	// The returned reference is dropped as soon as the signal is connected, yet the timer fires
	// later: the tree itself keeps a running timer alive.
	t.tree->create_timer(0.0f)->connect("timeout", n, "on_timeout");
	g_log.clear();
	t.tree->idle(0.1f);
	EXPECT_EQ(g_log, (Log{ "n:timeout" }));
}

// A timeout handler that starts two more timers.
class TimerChain : public Object {
	OBJ_TYPE(TimerChain, Object);

public:
	SceneTree *tree = nullptr;
	int fired = 0;
	// Only the first call starts timers. Without that guard each firing would start two more and
	// the count would never settle.
	void on_timeout() {
		fired++;
		if (fired == 1) {
			tree->create_timer(0.0f)->connect("timeout", this, "on_timeout");
			tree->create_timer(0.0f)->connect("timeout", this, "on_timeout");
		}
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("on_timeout"), &TimerChain::on_timeout); }
};

TEST(SceneTree, TimerHandlerCreatingTimersDoesNotBreakTheWalk) {
	// Registered before use so that on_timeout can be found by name when the signal is connected.
	ObjectTypeDB::register_type<TimerChain>();
	TestTree t;
	TimerChain *chain = memnew(TimerChain);
	chain->tree = t.tree;
	t.tree->create_timer(0.0f)->connect("timeout", chain, "on_timeout");
	// Created after the chain's timer, so it comes later in the walk, past the point where the
	// handler adds new timers.
	Ref<SceneTreeTimer> later = t.tree->create_timer(0.0f);
	TNode *n = make_node("n");
	t.root->add_child(n);
	later->connect("timeout", n, "on_timeout");
	g_log.clear();

	t.tree->idle(0.1f);
	// The timer after the handler's still fires; the new ones wait a frame.
	EXPECT_EQ(chain->fired, 1);
	EXPECT_EQ(g_log, (Log{ "n:timeout" }));
	// Both timers started by the handler fire in this step, taking the count from 1 to 3. They
	// start no others, so the next step leaves it at 3.
	t.tree->idle(0.1f);
	EXPECT_EQ(chain->fired, 3);
	t.tree->idle(0.1f);
	EXPECT_EQ(chain->fired, 3);
	// The chain is a plain Object outside the tree, so nothing else frees it.
	memdelete(chain);
}

TEST(SceneTree, QueuedNodesAreFreedAtTheEndOfTheStep) {
	TestTree t;
	TNode *a = make_node("a");
	t.root->add_child(a);
	// After the step the pointer dangles, so the node is looked up by id, which gives null once it
	// is gone.
	ObjectID id = a->get_instance_ID();
	a->queue_delete();
	a->queue_delete(); // twice: freed once
	EXPECT_TRUE(a->is_queued_for_deletion());
	EXPECT_NE(ObjectDB::get_instance(id), nullptr);
	g_log.clear();
	t.tree->iteration(0.1f);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	// One single entry also shows that the second queue_delete did not lead to a second deletion.
	EXPECT_EQ(g_log, (Log{ "a:predelete" }));
	EXPECT_EQ(t.tree->get_node_count(), 1);
}

TEST(SceneTree, OtherThreadsMayQueueDeletions) {
	TestTree t;
	std::vector<TNode *> nodes;
	std::vector<ObjectID> ids;
	for (int i = 0; i < 64; i++) {
		// These nodes never enter the tree; the deletion queue takes them all the same.
		TNode *n = memnew(TNode);
		nodes.push_back(n);
		ids.push_back(n->get_instance_ID());
	}
	// Each thread has its own half of the nodes, so the tree's queue is what they contend for.
	// Both are joined before idle, so all 64 deletions are queued when the step empties the queue.
	std::thread th1([&] { for (int i = 0; i < 32; i++) t.tree->queue_delete(nodes[i]); });
	std::thread th2([&] { for (int i = 32; i < 64; i++) t.tree->queue_delete(nodes[i]); });
	th1.join();
	th2.join();
	t.tree->idle(0.1f);
	for (ObjectID id : ids)
		EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST(SceneTree, QueueDeleteRefusesNullAndReferencedObjects) {
	TestTree t;
	ErrorCapture capture;
	t.tree->queue_delete(nullptr);
	EXPECT_EQ(capture.last(), "Parameter ' p_object ' is null.");

	// A timer is reference counted: deleting it through the queue would leave held pointing at
	// freed memory, so the call must report one error and leave the object unmarked.
	Ref<SceneTreeTimer> held;
	held.instance();
	capture.clear();
	t.tree->queue_delete(held.ptr());
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_TRUE(capture.has("still referenced"));
	EXPECT_FALSE(held->is_queued_for_deletion());
	t.tree->idle(0.1f);
	EXPECT_EQ(held->get_time_left(), 0.0f); // still alive and usable
}

TEST(SceneTree, QuitRequestEndsTheLoopOnlyWhenAccepted) {
	struct Case {
		bool accept;
		bool quits;
	};
	const Case cases[] = { { true, true }, { false, false } };
	for (const Case &k : cases) {
		TestTree t;
		TNode *n = make_node("n");
		t.root->add_child(n);
		t.tree->set_auto_accept_quit(k.accept);
		g_log.clear();
		t.tree->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
		// Nodes hear the request in both cases; the setting decides only whether the following
		// steps return true.
		EXPECT_EQ(g_log, (Log{ "n:quit_request" }));
		EXPECT_EQ(t.tree->iteration(0.1f), k.quits);
		EXPECT_EQ(t.tree->idle(0.1f), k.quits);
	}
}

// Start-up configures the tree before init: init keeps that choice.
TEST(SceneTree, QuitBehaviourConfiguredBeforeInitIsKept) {
	for (bool accept : { false, true }) {
		// Built by hand because TestTree has already run init by the time a test can reach its
		// tree.
		SceneTree *tree = memnew(SceneTree);
		tree->set_auto_accept_quit(accept);
		tree->init();
		EXPECT_EQ(tree->is_auto_accept_quit(), accept);
		tree->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
		EXPECT_EQ(tree->idle(0.1f), accept);
		tree->finish();
		memdelete(tree);
		// Runs whatever calls are still queued, so that none carries over into the next pass.
		flush_queue();
	}
}

TEST(SceneTree, QuitEndsTheLoopAfterTheStep) {
	TestTree t;
	EXPECT_FALSE(t.tree->idle(0.1f));
	t.tree->call("quit");
	EXPECT_TRUE(t.tree->idle(0.1f));
	// The quit state persists: a further step, of the other kind, also returns true.
	EXPECT_TRUE(t.tree->iteration(0.1f));
}

TEST(SceneTree, UnfocusRequestReachesTheInputGroup) {
	TestTree t;
	TNode *a = make_node("a");
	TNode *b = make_node("b");
	t.root->add_child(a);
	t.root->add_child(b);
	b->add_to_group("input");
	g_log.clear();
	t.tree->notification(MainLoop::NOTIFICATION_WM_UNFOCUS_REQUEST);
	EXPECT_EQ(g_log, (Log{ "b:unfocus" }));
}

TEST(SceneTree, TransformChangesAreNotifiedOnTheNextStep) {
	TestTree t;
	TNode *a = make_node("a");
	TNode *b = make_node("b");
	t.root->add_child(a);
	t.root->add_child(b);
	// The list holds b, a, a and then loses the first a through its element, leaving b, a. The
	// notifications follow this list order, not the tree order a, b.
	t.tree->xform_change_list_add(b);
	List<Object *>::Element *E = t.tree->xform_change_list_add(a);
	t.tree->xform_change_list_add(a);
	t.tree->xform_change_list_remove(E);
	g_log.clear();
	t.tree->iteration(0.1f);
	EXPECT_EQ(g_log, (Log{ "b:xform", "a:xform" }));
}

TEST(SceneTree, SceneChangeErrors) {
	TestTree t;
	ErrorCapture capture;
	EXPECT_EQ(t.tree->reload_current_scene(), ERR_UNCONFIGURED);
	EXPECT_EQ(capture.last(), "Condition ' !current_scene ' is true. returned: ERR_UNCONFIGURED");
	EXPECT_EQ(t.tree->change_scene("res://no_such_scene.tscn"), ERR_CANT_OPEN);

	TNode *a = make_node("a");
	TNode *child = make_node("child");
	t.root->add_child(a);
	a->add_child(child);
	capture.clear();
	// The current scene must be null or a direct child of the root. child sits one level deeper,
	// so the call is refused and the current scene stays null.
	t.tree->set_current_scene(child);
	EXPECT_EQ(capture.last(), "Condition ' p_scene && p_scene->get_parent()!=root ' is true.");
	EXPECT_EQ(t.tree->get_current_scene(), nullptr);
	t.tree->set_current_scene(a);
	EXPECT_EQ(t.tree->get_current_scene(), a);
	// A null packed scene changes to no scene, one flush later.
	EXPECT_EQ(t.tree->change_scene_to(Ref<PackedScene>()), OK);
	EXPECT_EQ(t.tree->get_current_scene(), a);
	flush_queue();
	EXPECT_EQ(t.tree->get_current_scene(), nullptr);
	EXPECT_EQ(t.root->get_child_count(), 0);
	// The flush took a out of the tree but only queued its deletion, so it can still be read here.
	EXPECT_TRUE(a->is_queued_for_deletion());
}

TEST(SceneTree, SceneChangedFromInsideTheSceneFreesItAfterItsCodeReturned) {
	TestTree t;
	TNode *scene = make_node("scene");
	t.tree->add_current_scene(scene);
	TNode *next = make_node("next");
	scene->change_to = next;
	scene->change_scene_on_process = true;
	scene->set_process(true);
	g_log.clear();

	t.tree->idle(0.1f);
	// The second entry is logged after the change was requested, with the scene still inside the
	// tree: its own code finishes before anything is swapped.
	EXPECT_EQ(g_log, (Log{ "scene:process", "scene:after_change:inside" }));
	EXPECT_EQ(t.tree->get_current_scene(), scene);
	g_log.clear();
	// The flush swaps the scenes but frees nothing, hence the empty log; the old scene goes at the
	// end of the next step.
	flush_queue();
	EXPECT_EQ(t.tree->get_current_scene(), next);
	EXPECT_EQ(next->get_parent(), t.root);
	EXPECT_FALSE(scene->is_inside_tree());
	EXPECT_TRUE(g_log.empty());
	t.tree->idle(0.1f);
	EXPECT_EQ(g_log, (Log{ "scene:predelete" }));
}

// Calls the tree's "_change_scene" from a deferred call into the scene.
class SceneSwitcher : public Node {
	OBJ_TYPE(SceneSwitcher, Node);

public:
	Node *next = nullptr;
	bool alive_after = false;
	void switch_now() {
		get_tree()->call("_change_scene", (Object *)next);
		// No parent means that the change has already detached this node while its own method is
		// still running.
		alive_after = get_parent() == nullptr; // still a valid object here
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("switch_now"), &SceneSwitcher::switch_now); }
};

TEST(SceneTree, SceneChangedFromADeferredCallIntoTheSceneOutlivesThatCall) {
	ObjectTypeDB::register_type<SceneSwitcher>();
	TestTree t;
	SceneSwitcher *scene = memnew(SceneSwitcher);
	scene->set_name("switcher");
	t.tree->add_current_scene(scene);
	scene->next = make_node("next");
	ObjectID id = scene->get_instance_ID();
	// Deferred, so that switch_now, and the change it asks for, run from within the flush itself
	// rather than from a step.
	scene->call_deferred("switch_now");
	flush_queue();
	// Fatal on failure, because the next line reads through scene.
	ASSERT_NE(ObjectDB::get_instance(id), nullptr);
	EXPECT_TRUE(scene->alive_after);
	EXPECT_EQ(String(t.tree->get_current_scene()->get_name()), "next");
	t.tree->iteration(0.1f);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST(SceneTree, CurrentSceneIsClearedWhenItLeavesTheTree) {
	TestTree t;
	TNode *scene = make_node("scene");
	t.tree->add_current_scene(scene);
	EXPECT_EQ((Object *)t.tree->call("get_current_scene"), scene);
	t.root->remove_child(scene);
	EXPECT_EQ(t.tree->get_current_scene(), nullptr);
	// remove_child hands the node back to the caller, so the test has to free it.
	memdelete(scene);
}

TEST(SceneTree, TreeDumpListsDepthNameClassAndIdInPreOrder) {
	TestTree t;
	TNode *a = make_node("a");
	TNode *b = make_node("b");
	TNode *c = make_node("c");
	t.root->add_child(a);
	a->add_child(b);
	t.root->add_child(c);
	Array dump = t.tree->get_tree_dump();
	const Node *order[] = { t.root, a, b, c };
	const int depth[] = { 0, 1, 2, 1 };
	// Four nodes with four values each: depth, name, class, id. Node i starts at i * 4, so c, with
	// i = 3, fills 12 to 15.
	ASSERT_EQ(dump.size(), 16);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ((int)dump[i * 4], depth[i]);
		EXPECT_EQ(String(dump[i * 4 + 1]), String(order[i]->get_name()));
		EXPECT_EQ(String(dump[i * 4 + 2]), order[i]->get_type());
		EXPECT_EQ((int64_t)dump[i * 4 + 3], (int64_t)order[i]->get_instance_ID());
	}
}

TEST(SceneTree, NetworkCallsWithoutAPeerReportIt) {
	TestTree t;
	ErrorCapture capture;
	EXPECT_FALSE(t.tree->is_network_server());
	EXPECT_EQ(capture.last(), "Condition ' !network_peer.is_valid() ' is true. returned: false");
	EXPECT_EQ(t.tree->get_network_unique_id(), 0);
	EXPECT_EQ(capture.last(), "Condition ' !network_peer.is_valid() ' is true. returned: 0");
}

TEST(SceneTree, ConstructionReadsTheDebugSettings) {
	TestTree t;
	EXPECT_EQ(t.tree->get_collision_debug_contacts(), 10000);
	EXPECT_EQ(t.tree->get_debug_collisions_color(), Color(0.0, 0.6, 0.7, 0.5));
	EXPECT_EQ(t.tree->get_debug_navigation_disabled_color(), Color(1.0, 0.7, 0.1, 0.4));
	EXPECT_TRUE(t.root->get_physics_object_picking());
	EXPECT_TRUE(t.root->is_audio_listener());
	EXPECT_TRUE(t.root->is_audio_listener_2d());
}

TEST(SceneTree, ChangeSceneToAPackedSceneReplacesTheCurrentOneAfterAFlush) {
	TestTree t;
	TNode *old_scene = make_node("old");
	t.tree->add_current_scene(old_scene);

	TNode *source = make_node("level");
	TNode *child = make_node("child");
	source->add_child(child);
	// The owner marks child as part of the scene being packed; the child count at the end checks
	// that it came back.
	child->set_owner(source);
	Ref<PackedScene> packed;
	packed.instance();
	ASSERT_EQ(packed->pack(source), OK);
	// With the source gone, the new scene can only come from the packed data.
	memdelete(source);

	g_log.clear();
	EXPECT_EQ(t.tree->change_scene_to(packed), OK);
	EXPECT_EQ(t.tree->get_current_scene(), old_scene);
	flush_queue();
	t.tree->idle(0.1f);
	EXPECT_EQ(g_log, (Log{ "old:predelete" }));
	Node *now = t.tree->get_current_scene();
	ASSERT_NE(now, nullptr);
	EXPECT_EQ(String(now->get_name()), "level");
	EXPECT_EQ(now->get_parent(), t.root);
	EXPECT_EQ(now->get_child_count(), 1);
	// The root, the new level and its child; the old scene no longer counts.
	EXPECT_EQ(t.tree->get_node_count(), 3);
}

TEST(SceneTree, ChangeSceneToAnEmptyPackedSceneFailsToCreate) {
	TestTree t;
	Ref<PackedScene> empty;
	// This creates the PackedScene object itself, with nothing packed in it.
	empty.instance();
	ErrorCapture capture;
	// The failure is returned at once, without a flush, since the new scene is created before the
	// change is queued. A null reference is different: it returns OK and changes to no scene.
	EXPECT_EQ(t.tree->change_scene_to(empty), ERR_CANT_CREATE);
	EXPECT_EQ(capture.last(), "Condition ' !new_scene ' is true. returned: ERR_CANT_CREATE");
}
