#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "tests/harness/error_capture.h"
#include "tests/vxscript/vx_test.h"

// Scripted nodes in a running tree: the frame callbacks (`_process`,
// `_fixed_process`, `_notification`) found along the script's class chain,
// kept up to date across reloads and script changes.

namespace {

struct ScriptTree {
	SceneTree *tree;
	Array log = Array(true); // every script appends "<node>:<what>" here

	ScriptTree() {
		tree = memnew(SceneTree);
		tree->init();
	}
	~ScriptTree() {
		tree->finish();
		memdelete(tree);
	}

	Node *add(const char *p_name, const Ref<VXScript> &p_script, Node *p_parent = nullptr) {
		Node *n = memnew(Node);
		n->set_name(p_name);
		(p_parent ? p_parent : tree->get_root())->add_child(n);
		set_script(n, p_script);
		n->set_process(true);
		n->set_fixed_process(true);
		return n;
	}
	void set_script(Node *p_node, const Ref<VXScript> &p_script) {
		p_node->set_script(p_script.is_valid() ? p_script.get_ref_ptr() : RefPtr());
		if (p_script.is_valid())
			p_node->set("calls", log);
	}

	std::vector<std::string> idle(float p_time = 0.25f) {
		log.clear();
		tree->idle(p_time);
		MessageQueue::get_singleton()->flush();
		return entries();
	}
	std::vector<std::string> fixed(float p_time = 0.125f) {
		log.clear();
		tree->iteration(p_time);
		MessageQueue::get_singleton()->flush();
		return entries();
	}
	std::vector<std::string> entries() const {
		std::vector<std::string> r;
		for (int i = 0; i < log.size(); i++)
			r.push_back(to_std(String(log[i])));
		return r;
	}
};

using Log = std::vector<std::string>;

Ref<VXScript> compile(const std::string &p_source, const std::string &p_name = "test.vx") {
	Error err;
	Ref<VXScript> s = make_script(p_source, &err, p_name);
	EXPECT_EQ(err, OK) << p_source;
	return s;
}

Ref<VXScript> inner(const Ref<VXScript> &p_script, const char *p_class) {
	const Ref<VXScript> *c = p_script->get_subclasses().getptr(p_class);
	return c ? *c : Ref<VXScript>();
}

const char *CHAIN_SOURCE =
		"extends Node\n"
		"class Base extends Node:\n"
		"\tvar calls\n"
		"\tfunc _process(d):\n"
		"\t\tcalls.append(get_name() + \":base_process \" + str(d))\n"
		"\tfunc _fixed_process(d):\n"
		"\t\tcalls.append(get_name() + \":base_fixed \" + str(d))\n"
		"\tfunc _notification(what):\n"
		"\t\tif what == NOTIFICATION_PROCESS:\n"
		"\t\t\tcalls.append(get_name() + \":base_note\")\n"
		"class Derived extends Base:\n"
		"\tfunc _process(d):\n"
		"\t\tcalls.append(get_name() + \":derived_process\")\n"
		"\tfunc _notification(what):\n"
		"\t\tif what == NOTIFICATION_PROCESS:\n"
		"\t\t\tcalls.append(get_name() + \":derived_note\")\n"
		"class Heir extends Base:\n"
		"\tvar extra = 1\n"
		"class Plain extends Node:\n"
		"\tvar calls\n"
		"\tfunc _process(d):\n"
		"\t\tcalls.append(get_name() + \":plain_process\")\n"
		"class Quiet extends Node:\n"
		"\tvar calls\n";

// Each test runs on a fresh tree, with the scripts of CHAIN_SOURCE at hand,
// and must report no error.
class VXFrameCallbacks : public ::testing::Test {
protected:
	ErrorCapture ec;
	Ref<VXScript> chain = compile(CHAIN_SOURCE);
	ScriptTree t; // freed first: its nodes hold the scripts

	void SetUp() override { ASSERT_TRUE(chain.is_valid()); }
	void TearDown() override { EXPECT_EQ(ec.count(), 0u) << ec.last(); }
};

} // namespace

// Every class of the chain that defines a callback has it called, the
// most-derived first; a class that defines none inherits its base's.
TEST_F(VXFrameCallbacks, RunAlongTheClassChainInTreeOrder) {
	const Ref<VXScript> &s = chain;
	Node *a = t.add("a", inner(s, "Derived"));
	t.add("a1", inner(s, "Plain"), a);
	t.add("b", inner(s, "Heir"));
	t.add("c", inner(s, "Quiet"));
	t.add("d", inner(s, "Plain"));
	Log idle = { "a:derived_process", "a:base_process 0.25", "a:derived_note", "a:base_note",
		"a1:plain_process", "b:base_process 0.25", "b:base_note", "d:plain_process" };
	EXPECT_EQ(t.idle(), idle);
	EXPECT_EQ(t.idle(), idle); // the second frame runs on what the first found
	EXPECT_EQ(t.fixed(), (Log{ "a:base_fixed 0.125", "b:base_fixed 0.125" }));
}

// Reloading a script, or the base it extends from another file, changes
// what the next frame calls: callbacks replaced, removed and added.
TEST_F(VXFrameCallbacks, FollowReloadsOfTheScriptAndOfItsBase) {
	write_res_file("frame_base.vx", "extends Node\nvar calls\nfunc _process(d):\n\tcalls.append(get_name() + \":v1\")\n");
	Ref<VXScript> base = ResourceLoader::load("res://frame_base.vx");
	ASSERT_TRUE(base.is_valid());
	Ref<VXScript> derived = compile("extends \"res://frame_base.vx\"\n", "frame_derived.vx");
	Ref<VXScript> own = compile("extends Node\nvar calls\nfunc _process(d):\n\tcalls.append(get_name() + \":own1\")\n", "frame_own.vx");
	ASSERT_TRUE(derived.is_valid() && own.is_valid());
	t.add("x", derived);
	t.add("y", own);
	EXPECT_EQ(t.idle(), (Log{ "x:v1", "y:own1" }));

	struct Step {
		const char *base_source;
		const char *own_source;
		Log expected;
	};
	const Step steps[] = {
		{ "extends Node\nvar calls\nfunc _process(d):\n\tcalls.append(get_name() + \":v2\")\n",
				"extends Node\nvar calls\nfunc _process(d):\n\tcalls.append(get_name() + \":own2\")\n",
				{ "x:v2", "y:own2" } },
		{ "extends Node\nvar calls\n", "extends Node\nvar calls\nfunc _fixed_process(d):\n\tpass\n", {} },
		{ "extends Node\nvar calls\nfunc _notification(w):\n\tif w == NOTIFICATION_PROCESS:\n\t\tcalls.append(get_name() + \":note\")\n",
				"extends Node\nvar calls\nfunc _process(d):\n\tcalls.append(get_name() + \":own3\")\n",
				{ "x:note", "y:own3" } },
		{ "extends Node\nvar calls\nfunc _process(d):\n\tcalls.append(get_name() + \":v4\")\n", "extends Node\nvar calls\n", { "x:v4" } },
	};
	for (const Step &step : steps) {
		base->set_source_code(String::utf8(step.base_source));
		ASSERT_EQ(base->reload(true), OK);
		own->set_source_code(String::utf8(step.own_source));
		ASSERT_EQ(own->reload(true), OK);
		EXPECT_EQ(t.idle(), step.expected) << step.base_source << "\n"
										   << step.own_source;
	}
}

// A script given to a processing node, or taken from it, between frames.
TEST_F(VXFrameCallbacks, FollowScriptsSetAtRunTime) {
	const Ref<VXScript> &s = chain;
	Node *n = t.add("n", Ref<VXScript>());
	EXPECT_EQ(t.idle(), Log{});
	const struct {
		const char *cls;
		Log expected;
	} cases[] = {
		{ "Plain", { "n:plain_process" } },
		{ "Quiet", {} },
		{ "Heir", { "n:base_process 0.25", "n:base_note" } },
		{ "Derived", { "n:derived_process", "n:base_process 0.25", "n:derived_note", "n:base_note" } },
		{ nullptr, {} },
		{ "Plain", { "n:plain_process" } },
	};
	for (const auto &c : cases) {
		t.set_script(n, c.cls ? inner(s, c.cls) : Ref<VXScript>());
		EXPECT_EQ(t.idle(), c.expected) << (c.cls ? c.cls : "no script");
	}
}

// A script's `_process` that stops, frees and adds other nodes while the
// frame walks them: a freed node is not called later in the same frame, a
// stopped one is (the walk runs on the members the frame started with) but
// not from the next frame on, and a node added joins from the next frame.
TEST_F(VXFrameCallbacks, ScriptChangesTheTreeDuringTheWalk) {
	Ref<VXScript> actor = compile(
			"extends Node\nvar calls\nvar acted = false\n"
			"func _process(d):\n"
			"\tcalls.append(get_name() + \":process\")\n"
			"\tif acted:\n"
			"\t\treturn\n"
			"\tacted = true\n"
			"\tget_node(\"../b\").set_process(false)\n"
			"\tget_node(\"../c\").free()\n"
			"\tvar e = get_node(\"../d\").duplicate()\n"
			"\te.set_name(\"e\")\n"
			"\tget_parent().add_child(e)\n"
			"\te.set(\"calls\", calls)\n"
			"\te.set_process(true)\n",
			"frame_actor.vx");
	Ref<VXScript> plain = compile("extends Node\nvar calls\nfunc _process(d):\n\tcalls.append(get_name() + \":process\")\n", "frame_plain.vx");
	ASSERT_TRUE(actor.is_valid() && plain.is_valid());
	t.add("a", actor);
	t.add("b", plain);
	t.add("c", plain);
	t.add("d", plain);
	EXPECT_EQ(t.idle(), (Log{ "a:process", "b:process", "d:process" }));
	EXPECT_EQ(t.idle(), (Log{ "a:process", "d:process", "e:process" }));
}

// The node holds the only reference to its script, whose `_process` (or
// `_notification`) comes from the base script and drops the script while it
// runs: the call still runs to its end, and the node is left without one.
TEST_F(VXFrameCallbacks, InheritedCallbackDropsTheScriptDuringItsCall) {
	write_res_file("frame_dropper.vx",
			"extends Node\nvar calls\n"
			"func _process(d):\n\tvar c = calls\n\tset_script(null)\n\tc.append(\"dropped in process \" + str([d, 2]))\n"
			"func _notification(w):\n\tif w == NOTIFICATION_FIXED_PROCESS:\n\t\tvar c = calls\n\t\tset_script(null)\n\t\tc.append(\"dropped in notification \" + str([w, 2]))\n");
	Ref<VXScript> base = ResourceLoader::load("res://frame_dropper.vx");
	ASSERT_TRUE(base.is_valid());
	Node *n[2];
	for (int i = 0; i < 2; i++) {
		Ref<VXScript> derived = compile("extends \"res://frame_dropper.vx\"\nvar extra = [1]\n", i ? "frame_heir_fixed.vx" : "frame_heir_idle.vx");
		ASSERT_TRUE(derived.is_valid());
		n[i] = t.add(i ? "fixed" : "idle", derived);
		n[i]->set_process(i == 0);
		n[i]->set_fixed_process(i == 1);
	}
	EXPECT_EQ(t.idle(), Log{ "dropped in process [0.25, 2]" });
	EXPECT_EQ(n[0]->get_script_instance(), nullptr);
	EXPECT_EQ(t.fixed(), Log{ "dropped in notification [16, 2]" });
	EXPECT_EQ(n[1]->get_script_instance(), nullptr);
	EXPECT_EQ(t.idle(), Log{});
}

// A paused tree calls only the scripts of nodes that process while paused
// (their own mode or their parent's); unpaused, every one again.
TEST_F(VXFrameCallbacks, PausedTreeCallsOnlyNodesThatProcessWhilePaused) {
	const Ref<VXScript> &s = chain;
	Node *a = t.add("a", inner(s, "Plain"));
	t.add("a1", inner(s, "Heir"), a);
	Node *b = t.add("b", inner(s, "Plain"));
	t.add("b1", inner(s, "Plain"), b)->set_pause_mode(Node::PAUSE_MODE_STOP);
	t.add("b2", inner(s, "Plain"), b);
	a->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	t.tree->set_pause(true);
	EXPECT_EQ(t.idle(), (Log{ "a:plain_process", "a1:base_process 0.25", "a1:base_note" }));
	EXPECT_EQ(t.fixed(), (Log{ "a1:base_fixed 0.125" }));
	t.tree->set_pause(false);
	EXPECT_EQ(t.idle(), (Log{ "a:plain_process", "a1:base_process 0.25", "a1:base_note", "b:plain_process", "b1:plain_process", "b2:plain_process" }));
}

// `free()` of a node from inside one of its own notifications (here
// `_process`, `_ready` and a timer's signal sent during the timer's own
// frame) would delete it under the notification that is still running: it
// is refused with an error, the node lives on, and `queue_free()` still
// frees it at the end of the frame.
TEST_F(VXFrameCallbacks, FreeDuringItsOwnNotificationIsRefused) {
	struct Case {
		const char *what;
		const char *source;
		bool timer; // a Timer child whose "timeout" the script connects
	};
	const Case cases[] = {
		{ "self in _process", "extends Node\nvar calls\nfunc _process(d):\n\tcalls.append(get_name() + \":process\")\n\tfree()\n", false },
		{ "the parent from a child's _process", "extends Node\nvar calls\nfunc _process(d):\n\tcalls.append(get_name() + \":process\")\n\tget_parent().free()\n", false },
		{ "self in _ready", "extends Node\nvar calls\nfunc _ready():\n\tfree()\nfunc _process(d):\n\tcalls.append(get_name() + \":process\")\n", false },
		{ "self from its timer's timeout", "extends Node\nvar calls\nfunc _ready():\n\tget_node(\"timer\").connect(\"timeout\", self, \"_on_timeout\")\nfunc _on_timeout():\n\tcalls.append(get_name() + \":timeout\")\n\tfree()\n", true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		ec.clear();
		Ref<VXScript> s = compile(c.source);
		Node *holder = t.add("holder", Ref<VXScript>());
		Node *n = memnew(Node);
		n->set_name("n");
		if (c.timer) {
			Timer *timer = memnew(Timer);
			timer->set_name("timer");
			timer->set_wait_time(0.1);
			timer->set_autostart(true);
			n->add_child(timer);
		}
		if (std::string(c.what).find("parent") != std::string::npos) {
			// The scripted child frees its parent `n`.
			holder->add_child(n);
			Node *child = t.add("child", s, n);
			(void)child;
		} else {
			t.set_script(n, s);
			n->set_process(true);
			holder->add_child(n);
		}
		ObjectID id = n->get_instance_ID();
		t.idle();
		EXPECT_TRUE(ec.has("use 'queue_free()'")) << ec.last();
		EXPECT_NE(ObjectDB::get_instance(id), nullptr);
		ec.clear();
		n->queue_delete(); // queue_free() in scripts
		t.idle();
		EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
		memdelete(holder);
		ec.clear();
	}
}
