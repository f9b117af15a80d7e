/*
 * Checks Node as scripts and remote peers reach it: registered constants and properties, calls by
 * method name, tree printing, and the rules for RPC and RSET. The RPC tests share a fixture with
 * one scripted node N under the root. A mode set on the node is looked up first, and the script's
 * mode decides when there is none. No network peer is set up, so a send shows itself through the
 * error it raises, which the tests capture.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/print_string.h"
#include "tests/harness/error_capture.h"
#include "tests/node/node_test.h"

TEST(NodeBindings, ConstantsSignalsAndProperties) {
	struct Constant {
		const char *name;
		int value;
	};
	// The numbers are pinned, so reordering an enum fails here even though C++ code using the
	// names would still compile.
	const Constant constants[] = {
		{ "NOTIFICATION_ENTER_TREE", 10 }, { "NOTIFICATION_EXIT_TREE", 11 }, { "NOTIFICATION_MOVED_IN_PARENT", 12 },
		{ "NOTIFICATION_READY", 13 }, { "NOTIFICATION_PAUSED", 14 }, { "NOTIFICATION_UNPAUSED", 15 },
		{ "NOTIFICATION_FIXED_PROCESS", 16 }, { "NOTIFICATION_PROCESS", 17 }, { "NOTIFICATION_PARENTED", 18 },
		{ "NOTIFICATION_UNPARENTED", 19 }, { "NOTIFICATION_INSTANCED", 20 }, { "NOTIFICATION_DRAG_BEGIN", 21 },
		{ "NOTIFICATION_DRAG_END", 22 }, { "NOTIFICATION_PATH_CHANGED", 23 },
		{ "PAUSE_MODE_INHERIT", 0 }, { "PAUSE_MODE_STOP", 1 }, { "PAUSE_MODE_PROCESS", 2 },
		{ "NETWORK_MODE_INHERIT", 0 }, { "NETWORK_MODE_MASTER", 1 }, { "NETWORK_MODE_SLAVE", 2 },
		{ "RPC_MODE_DISABLED", 0 }, { "RPC_MODE_REMOTE", 1 }, { "RPC_MODE_SYNC", 2 }, { "RPC_MODE_MASTER", 3 }, { "RPC_MODE_SLAVE", 4 },
	};
	for (const Constant &c : constants) {
		// Tells a missing constant apart from one whose value is 0, such as PAUSE_MODE_INHERIT.
		bool ok = false;
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("Node", c.name, &ok), c.value) << c.name;
		EXPECT_TRUE(ok) << c.name;
	}
	for (const char *s : { "renamed", "enter_tree", "exit_tree" })
		EXPECT_TRUE(ObjectTypeDB::has_signal("Node", s)) << s;

	Node *n = memnew(Node);
	n->set("process/pause_mode", 2);
	EXPECT_EQ(n->get_pause_mode(), Node::PAUSE_MODE_PROCESS);
	n->set("editor/display_folded", true);
	EXPECT_TRUE(n->is_displayed_folded());

	// Without this flag the checks in the loop would be skipped, and the test would pass, if the
	// property were not listed.
	bool pause_listed = false;
	List<PropertyInfo> props;
	n->get_property_list(&props);
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == "process/pause_mode") {
			pause_listed = true;
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_ENUM);
			// The position of each label is its enum value: Inherit 0, Stop 1, Process 2.
			EXPECT_EQ(to_std(E->get().hint_string), "Inherit,Stop,Process");
			EXPECT_TRUE(E->get().usage & PROPERTY_USAGE_STORAGE);
		}
	}
	EXPECT_TRUE(pause_listed);
	memdelete(n);

	bool ok = false;
	// The returned value is not looked at; only whether the setting exists matters.
	Globals::get_singleton()->get("node/name_num_separator", &ok);
	EXPECT_TRUE(ok);
}

TEST(NodeBindings, ScriptsReachTheTreeThroughCalls) {
	TestTree t;
	Node *a = make_node("A");
	Node *b = make_node("B");
	Variant av = a, bv = b;
	Variant::CallError ce;
	// The array holds pointers, so the Variants they refer to must outlive the call.
	const Variant *args[1] = { &av };
	t.root->call("add_child", args, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(a->get_parent(), t.root);
	args[0] = &bv;
	a->call("add_child", args, 1, ce);

	Object *found = a->call("get_node", NodePath("B"));
	EXPECT_EQ(found, b);
	// The path starts with the root's own name, so A directly below it is "/root/A".
	EXPECT_EQ(String(a->call("get_path")), "/root/A");
	Array children = a->call("get_children");
	ASSERT_EQ(children.size(), 1);
	EXPECT_EQ((Object *)children[0], b);
	EXPECT_EQ((Object *)a->call("get_tree"), t.tree);
	EXPECT_EQ((Object *)a->call("get_viewport"), t.root);
	// The search goes down from B, and A is its parent, so nothing is found.
	EXPECT_EQ((Object *)b->call("find_node", "A"), nullptr);

	// Turning processing on is carried by group membership, which is why B now reports exactly one
	// group.
	b->call("set_process", true);
	Array groups = b->call("get_groups");
	ASSERT_EQ(groups.size(), 1);
	EXPECT_EQ(String(groups[0]), "idle_process");

	Node *c = make_node("C");
	Variant cv = c;
	// The sibling comes first and the new child second. B is at index 0, so C lands at 1.
	const Variant *below[2] = { &bv, &cv };
	a->call("_add_child_below_node", below, 2, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(c->get_index(), 1);

	Object *dup = b->call("duplicate");
	ASSERT_NE(dup, nullptr);
	// The duplicate has no parent that would free it.
	memdelete(dup);

	// The ID is taken while B is alive, because after the idle step the pointer must not be used.
	ObjectID id = b->get_instance_ID();
	b->call("queue_free");
	// queue_free only marks the node; the deletion happens during this step.
	t.tree->idle(0.1);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);

	// These names are only checked for being registered and are not called.
	for (const char *m : { "rpc", "rpc_id", "rpc_unreliable", "rpc_unreliable_id", "rset", "rset_id", "rset_unreliable", "rset_unreliable_id", "get_node_and_resource", "has_node_and_resource", "print_tree", "get_index", "get_position_in_parent", "is_network_master", "rpc_config", "rset_config" })
		EXPECT_TRUE(a->has_method(m)) << m;
}

TEST(NodeBindings, PrintTreeListsPathsInPreOrder) {
	// The nodes stay outside a tree, and the printed paths are relative to top, which appears as
	// ".".
	Node *top = make_node("top");
	Node *a = make_node("A");
	top->add_child(a);
	a->add_child(make_node("A1"));
	top->add_child(make_node("B"));

	// The print hook is a plain function pointer, so the collector passes itself through userdata
	// and casts it back.
	struct Lines {
		PrintHandlerList h;
		std::vector<std::string> lines;
		static void print(void *p_ud, const String &p_s) { static_cast<Lines *>(p_ud)->lines.push_back(to_std(p_s)); }
	} out;
	out.h.printfunc = Lines::print;
	out.h.userdata = &out;
	add_print_handler(&out.h);
	top->print_tree();
	// The handler lives on the stack and has to leave the global list before the function returns,
	// or later prints would reach a dead object.
	remove_print_handler(&out.h);
	EXPECT_EQ(out.lines, (std::vector<std::string>{ ".", "A", "A/A1", "B" }));
	memdelete(top);
}

class NodeRpcTest : public ::testing::Test {
protected:
	TestTree t;
	LogNode *n = nullptr;
	Ref<LogScript> script;
	void SetUp() override {
		n = make_node("N");
		script = Ref<LogScript>(memnew(LogScript));
		// The script is attached before the node enters the tree, so the instance is there for the
		// entry callbacks. The log is cleared last to drop what this setup recorded.
		n->set_script(script.get_ref_ptr());
		t.root->add_child(n);
		g_log.clear();
	}
};

// One row of the receiving rules: the node's role, the configured mode, and whether an incoming
// call is accepted.
struct RpcModeCase {
	Node::NetworkMode network;
	Node::RPCMode mode;
	bool allowed;
};

TEST_F(NodeRpcTest, ReceivingFollowsTheMode) {
	const RpcModeCase cases[] = {
		{ Node::NETWORK_MODE_MASTER, Node::RPC_MODE_REMOTE, true },
		{ Node::NETWORK_MODE_MASTER, Node::RPC_MODE_SYNC, true },
		{ Node::NETWORK_MODE_MASTER, Node::RPC_MODE_MASTER, true },
		{ Node::NETWORK_MODE_MASTER, Node::RPC_MODE_SLAVE, false },
		{ Node::NETWORK_MODE_SLAVE, Node::RPC_MODE_MASTER, false },
		{ Node::NETWORK_MODE_SLAVE, Node::RPC_MODE_SLAVE, true },
	};
	for (const RpcModeCase &c : cases) {
		// The loop covers calls and property sets together: MASTER is accepted only in the master
		// role and SLAVE only in the slave role. REMOTE and SYNC are tried in the master role
		// only.
		n->set_network_mode(c.network);
		n->rpc_config("method", c.mode);
		n->rset_config("value", c.mode);
		EXPECT_EQ(n->can_call_rpc("method"), c.allowed) << c.network << " " << c.mode;
		EXPECT_EQ(n->can_call_rset("value"), c.allowed) << c.network << " " << c.mode;
	}
	// Disabled erases the entry: the script's mode (disabled) decides, silently.
	n->rpc_config("method", Node::RPC_MODE_DISABLED);
	EXPECT_EQ(n->get_rpc_config("method"), Node::RPC_MODE_DISABLED);
	ErrorCapture ec;
	EXPECT_FALSE(n->can_call_rpc("method"));
	// A script that answers "disabled" denies the call without an error, while a node with no
	// script and no entry reports one, as WithoutAnyModeTheCallIsUnauthorized shows.
	EXPECT_EQ(ec.count(), 0u);
	// The instance reads the mode from the script on each query, so the change takes effect at
	// once.
	script->rpc_mode = ScriptInstance::RPC_MODE_REMOTE;
	EXPECT_TRUE(n->can_call_rpc("method"));
}

TEST_F(NodeRpcTest, NetworkModeIsInheritedFromTheNearestSetAncestor) {
	Node *child = make_node("child");
	Node *grandchild = make_node("grandchild");
	n->add_child(child);
	child->add_child(grandchild);
	n->set_network_mode(Node::NETWORK_MODE_MASTER);
	EXPECT_TRUE(grandchild->is_network_master());
	// The child now lies nearer to the grandchild than N does, so its slave mode wins. Setting it
	// back to INHERIT lets N's master mode through again.
	child->set_network_mode(Node::NETWORK_MODE_SLAVE);
	EXPECT_FALSE(grandchild->is_network_master());
	child->set_network_mode(Node::NETWORK_MODE_INHERIT);
	EXPECT_TRUE(grandchild->is_network_master());

	// With no mode set anywhere the tree decides: without a peer it reports it.
	n->set_network_mode(Node::NETWORK_MODE_INHERIT);
	ErrorCapture ec;
	EXPECT_FALSE(grandchild->is_network_master());
	EXPECT_EQ(ec.last(), "Condition ' !network_peer.is_valid() ' is true. returned: false");
}

TEST_F(NodeRpcTest, WithoutAnyModeTheCallIsUnauthorized) {
	Node *plain = make_node("plain");
	t.root->add_child(plain);
	ErrorCapture ec;
	EXPECT_FALSE(plain->can_call_rpc("method"));
	// rfind with position 0 can match only at the start, so this is a prefix test. The message
	// goes on with details of the base, which are left unchecked.
	EXPECT_EQ(ec.last().rfind("RPC on unauthorized method attempted: method on base: ", 0), 0u) << ec.last();
	EXPECT_FALSE(plain->can_call_rset("value"));
	EXPECT_EQ(ec.last().rfind("RSET on unauthorized property attempted: value on base: ", 0), 0u) << ec.last();
}

TEST_F(NodeRpcTest, LocalPartOfACall) {
	// All the cases below run in the master role, which decides whether the MASTER mode has a
	// local part.
	n->set_network_mode(Node::NETWORK_MODE_MASTER);
	{
		// Master mode on the master runs locally and sends nothing.
		n->rpc_config("set_value", Node::RPC_MODE_MASTER);
		// Each block has its own capture, so counts and last errors do not carry over from one
		// case to the next.
		ErrorCapture ec;
		n->rpc("set_value", 3);
		EXPECT_EQ(n->get_value(), 3);
		EXPECT_EQ(ec.count(), 0u);
	}
	{
		// Sync runs locally, then sending finds no peer.
		n->rpc_config("set_value", Node::RPC_MODE_SYNC);
		ErrorCapture ec;
		// A value different from the previous block's 3 proves that this call did the set.
		n->rpc("set_value", 4);
		EXPECT_EQ(n->get_value(), 4);
		EXPECT_EQ(ec.last(), "Method/Function Failed.");
	}
	{
		// A failing local call stops before sending.
		n->rpc_config("no_such_method", Node::RPC_MODE_SYNC);
		ErrorCapture ec;
		n->rpc("no_such_method");
		// Exactly one error means no send was tried, since without a peer that would have added
		// another.
		ASSERT_EQ(ec.count(), 1u);
		EXPECT_EQ(ec.last().rfind("rpc() aborted in local call:  - ", 0), 0u) << ec.last();
	}
	{
		n->rset_config("value", Node::RPC_MODE_MASTER);
		ErrorCapture ec;
		n->rset("value", 9);
		EXPECT_EQ(n->get_value(), 9);
		EXPECT_EQ(ec.count(), 0u);
		n->rset_config("missing", Node::RPC_MODE_MASTER);
		n->rset("missing", 1);
		// The name is configured, so the mode check passes, and the failure comes from the local
		// set finding no such property.
		EXPECT_EQ(ec.last(), "rset() aborted in local set, property not found:  - missing");
	}
	{
		// The script's mode applies when the node has no entry.
		script->rpc_mode = ScriptInstance::RPC_MODE_SYNC;
		ErrorCapture ec;
		n->rpc("script_echo");
		// The earlier calls left no trace because the script log skips names without a leading
		// underscore, so this entry stands alone.
		EXPECT_EQ(g_log, (std::vector<std::string>{ "N:script_echo" }));
		EXPECT_EQ(ec.last(), "Method/Function Failed.");
	}
	Node *loose = make_node("loose");
	ErrorCapture ec;
	// Outside a tree the call is refused before a mode is looked up, so "x" needs no
	// configuration.
	loose->rpc("x");
	EXPECT_EQ(ec.last(), "Condition ' !is_inside_tree() ' is true.");
	memdelete(loose);
}
