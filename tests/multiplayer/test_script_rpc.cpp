// Remote calls and sets on a node whose script marks its functions and
// member variables remote, sync, master or slave: what a peer may run, what
// runs locally, and the packets sent.
#include "modules/vxscript/vx_script.h"
#include "tests/harness/error_capture.h"
#include "tests/multiplayer/mp_test.h"

using namespace mp_test;

namespace {

// Functions and members pair up as x_fn and x_value, so the table tests build both names from one
// prefix. Each setter stores the value before calling note, which adds the sender's id, so a log
// entry shows that the setter ran and for whom.
const char *const GAME_SCRIPT =
		"extends Node\n"
		"var calls = []\n"
		"remote var r_value = 0 setget set_r_value\n"
		"sync var s_value = 0 setget set_s_value\n"
		"master var m_value = 0 setget set_m_value\n"
		"slave var sl_value = 0 setget set_sl_value\n"
		"var plain_value = 0 setget set_plain_value\n"
		"func note(what):\n"
		"\tcalls.append(what + \" from \" + str(get_tree().get_rpc_sender_id()))\n"
		"remote func r_fn(x):\n"
		"\tnote(\"r_fn \" + str(x))\n"
		"sync func s_fn(x):\n"
		"\tnote(\"s_fn \" + str(x))\n"
		"master func m_fn(x):\n"
		"\tnote(\"m_fn \" + str(x))\n"
		"slave func sl_fn(x):\n"
		"\tnote(\"sl_fn \" + str(x))\n"
		"func plain_fn(x):\n"
		"\tnote(\"plain_fn \" + str(x))\n"
		"func set_r_value(v):\n"
		"\tr_value = v\n"
		"\tnote(\"r_value \" + str(v))\n"
		"func set_s_value(v):\n"
		"\ts_value = v\n"
		"\tnote(\"s_value \" + str(v))\n"
		"func set_m_value(v):\n"
		"\tm_value = v\n"
		"\tnote(\"m_value \" + str(v))\n"
		"func set_sl_value(v):\n"
		"\tsl_value = v\n"
		"\tnote(\"sl_value \" + str(v))\n"
		"func set_plain_value(v):\n"
		"\tplain_value = v\n"
		"\tnote(\"plain_value \" + str(v))\n";

// An inner class extending another: Derived redefines r_fn without a
// keyword and adds its own remote function.
const char *const INHERITING_SCRIPT =
		"extends Node\n"
		"class Base extends Node:\n"
		"\tvar calls = []\n"
		"\tsync var s_value = 0\n"
		"\tfunc note(what):\n"
		"\t\tcalls.append(what + \" from \" + str(get_tree().get_rpc_sender_id()))\n"
		"\tremote func r_fn(x):\n"
		"\t\tnote(\"base r_fn \" + str(x))\n"
		"\tmaster func m_fn(x):\n"
		"\t\tnote(\"m_fn \" + str(x))\n"
		"class Derived extends Base:\n"
		"\tfunc r_fn(x):\n"
		"\t\tnote(\"derived r_fn \" + str(x))\n"
		"\tremote func d_fn(x):\n"
		"\t\tnote(\"d_fn \" + str(x))\n";

Ref<VXScript> compile(const String &p_source) {
	Ref<VXScript> s;
	s.instance();
	s->set_source_code(p_source);
	s->set_path("res://mp_game.vx");
	Error err = s->reload();
	EXPECT_EQ(err, OK);
	return s;
}

// Puts | between entries and none in front, so a call and a set read as r_fn 3 from 7|r_value 4
// from 7. A node that ran nothing gives an empty string, which the refusal checks rely on.
std::string log_of(Node *p_node) {
	Array log = p_node->get("calls");
	std::string text;
	for (int i = 0; i < log.size(); i++)
		text += (i ? "|" : "") + to_std(log[i]);
	return text;
}

// Lays out command byte 0, the path word, the name with its ending 0, one byte for the argument
// count, then the encoded arguments. The path word is a number the sender announced earlier or,
// with the top bit set, the offset at which the path itself is appended. The count is cut to eight
// bits, so pass at most 255 arguments.
std::vector<uint8_t> call_body(uint32_t p_path_word, const std::string &p_method, std::vector<Variant> p_args) {
	std::vector<uint8_t> p{ 0 };
	put_u32(p, p_path_word);
	put_cstr(p, p_method);
	p.push_back((uint8_t)p_args.size());
	for (const Variant &v : p_args)
		put_var(p, v);
	return p;
}

// Command byte 1, and no count byte before the value, because a set carries exactly one.
std::vector<uint8_t> set_body(uint32_t p_path_word, const std::string &p_prop, const Variant &p_value) {
	std::vector<uint8_t> p{ 1 };
	put_u32(p, p_path_word);
	put_cstr(p, p_prop);
	put_var(p, p_value);
	return p;
}

// This tree is peer p_id, with peers 1 and 7 connected and a scripted
// node at /root/game.
struct ScriptFixture {
	Tree t;
	Ref<RecordingPeer> peer;
	Ref<VXScript> script;
	// Added to the tree's root and never deleted by the fixture. A test that might have freed it
	// must look it up again before using this pointer.
	Node *node;
	explicit ScriptFixture(int p_id, Ref<VXScript> p_script = Ref<VXScript>()) {
		peer.instance();
		peer->id = p_id;
		t.tree->set_network_peer(peer);
		// Peer 1 cannot be its own remote peer, so a fixture with id 1 gets 5 and 7 as the others.
		peer->emit_signal("peer_connected", p_id == 1 ? 5 : 1);
		peer->emit_signal("peer_connected", 7);
		script = p_script.is_valid() ? p_script : compile(GAME_SCRIPT);
		node = memnew(Node);
		node->set_name("game");
		node->set_script(script.get_ref_ptr());
		t.root->add_child(node);
	}
	void receive(int p_from, const std::vector<uint8_t> &p_data) {
		peer->inject(p_from, p_data);
		t.step();
	}
	// Peer p_from names /root/game 12.
	void announce(int p_from) {
		// Must arrive before a packet that uses 12 as its path word, because the number is looked
		// up among those its sender has announced.
		std::vector<uint8_t> p{ 2 };
		put_u32(p, 12);
		put_cstr(p, "/root/game");
		receive(p_from, p);
	}
	// Leaves out path announcements (2) and confirmations (3), which the tree sends by itself and
	// which would otherwise look like a call that went out.
	int sent_calls() const {
		int n = 0;
		for (const RecordingPeer::Sent &s : peer->sent)
			if (s.data[0] == 0 || s.data[0] == 1)
				n++;
		return n;
	}
};

} // namespace

TEST(ScriptRpc, TheScriptInstanceReportsTheModesOfItsFunctionsAndMembers) {
	ScriptFixture f(5);
	ScriptInstance *si = f.node->get_script_instance();
	ASSERT_NE(si, nullptr);
	EXPECT_EQ(si->get_rpc_mode("r_fn"), ScriptInstance::RPC_MODE_REMOTE);
	EXPECT_EQ(si->get_rpc_mode("s_fn"), ScriptInstance::RPC_MODE_SYNC);
	EXPECT_EQ(si->get_rpc_mode("m_fn"), ScriptInstance::RPC_MODE_MASTER);
	EXPECT_EQ(si->get_rpc_mode("sl_fn"), ScriptInstance::RPC_MODE_SLAVE);
	EXPECT_EQ(si->get_rpc_mode("plain_fn"), ScriptInstance::RPC_MODE_DISABLED);
	EXPECT_EQ(si->get_rpc_mode("no_such_fn"), ScriptInstance::RPC_MODE_DISABLED);
	EXPECT_EQ(si->get_rset_mode("r_value"), ScriptInstance::RPC_MODE_REMOTE);
	EXPECT_EQ(si->get_rset_mode("s_value"), ScriptInstance::RPC_MODE_SYNC);
	EXPECT_EQ(si->get_rset_mode("m_value"), ScriptInstance::RPC_MODE_MASTER);
	EXPECT_EQ(si->get_rset_mode("sl_value"), ScriptInstance::RPC_MODE_SLAVE);
	EXPECT_EQ(si->get_rset_mode("plain_value"), ScriptInstance::RPC_MODE_DISABLED);
	EXPECT_EQ(si->get_rset_mode("calls"), ScriptInstance::RPC_MODE_DISABLED);
}

TEST(ScriptRpc, APeerRunsWhatTheModesAllowWithItsId) {
	struct Case {
		const char *name;
		bool master; // this peer is the node's master
		bool runs;
	};
	// Remote and sync run whatever this peer's role is, master only when it is the node's master,
	// slave only when it is not, and unmarked ones in neither role.
	const Case cases[] = {
		{ "r", true, true },
		{ "r", false, true },
		{ "s", true, true },
		{ "s", false, true },
		{ "m", true, true },
		{ "m", false, false },
		{ "sl", true, false },
		{ "sl", false, true },
		{ "plain", true, false },
		{ "plain", false, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.name << " master " << c.master);
		ScriptFixture f(5);
		f.node->set_network_mode(c.master ? Node::NETWORK_MODE_MASTER : Node::NETWORK_MODE_SLAVE);
		ErrorCapture ec;
		f.announce(7);
		std::string fn = std::string(c.name) + "_fn";
		std::string value = std::string(c.name) + "_value";
		f.receive(7, call_body(12, fn, { 3 }));
		f.receive(7, set_body(12, value, 4));
		// For m on the master this is m_fn 3 from 7|m_value 4 from 7; for m on a slave it is
		// empty.
		std::string want = c.runs ? fn + " 3 from 7|" + value + " 4 from 7" : "";
		EXPECT_EQ(log_of(f.node), want);
		if (!c.runs) {
			// The log alone would miss a value written past the setter, so the member must still
			// hold its initial 0.
			EXPECT_EQ(f.node->get(value.c_str()), Variant(0));
		}
		// A script's own modes refuse silently.
		EXPECT_TRUE(ec.errors.empty()) << ec.last();
	}
}

TEST(ScriptRpc, NeitherTheBaseScriptsNorTheNodesOwnMethodsAreOpenToPeers) {
	ScriptFixture f(5);
	ErrorCapture ec;
	f.announce(7);
	// Native methods of the node itself: the script has no mode for them.
	f.receive(7, call_body(12, "queue_free", {}));
	f.receive(7, call_body(12, "set_name", { String("taken") }));
	f.receive(7, set_body(12, "calls", Array()));
	f.receive(7, call_body(12, "note", { String("forged") }));
	EXPECT_TRUE(ec.errors.empty()) << ec.last();
	// queue_free deletes later than the call, so one more frame runs before the check. The lookup
	// comes before f.node is used, as that pointer would dangle if the node had gone.
	f.t.step();
	ASSERT_NE(f.t.root->get_node(NodePath("game")), nullptr);
	EXPECT_EQ(String(f.node->get_name()), String("game"));
	EXPECT_EQ(log_of(f.node), "");
}

// With no script instance left, the node's own settings decide, and they hold nothing for
// queue_free or name. Such a refusal prints one error per packet, unlike a refusal by the script's
// modes.
TEST(ScriptRpc, WithoutAScriptAnUnmarkedMethodIsRefusedAndReported) {
	ScriptFixture f(5);
	f.node->set_script(RefPtr());
	ASSERT_EQ(f.node->get_script_instance(), nullptr);
	std::string base = "[Node:" + std::to_string(f.node->get_instance_ID()) + "]";
	ErrorCapture ec;
	f.announce(7);
	f.receive(7, call_body(12, "queue_free", {}));
	ASSERT_EQ(ec.errors.size(), 1u);
	EXPECT_EQ(ec.errors[0].error, "RPC on unauthorized method attempted: queue_free on base: " + base);
	ec.clear();
	f.receive(7, set_body(12, "name", String("taken")));
	ASSERT_EQ(ec.errors.size(), 1u);
	EXPECT_EQ(ec.errors[0].error, "RSET on unauthorized property attempted: name on base: " + base);
	f.t.step();
	ASSERT_NE(f.t.root->get_node(NodePath("game")), nullptr);
	EXPECT_EQ(String(f.node->get_name()), String("game"));
}

TEST(ScriptRpc, AConfiguredModeOnTheNodeComesBeforeTheScripts) {
	ScriptFixture f(5);
	f.node->rpc_config("plain_fn", Node::RPC_MODE_REMOTE);
	// Narrows r_fn: the script says remote, but the node's setting says master and this peer is a
	// slave, so only plain_fn may reach the log.
	f.node->rpc_config("r_fn", Node::RPC_MODE_MASTER);
	f.node->set_network_mode(Node::NETWORK_MODE_SLAVE);
	f.announce(7);
	f.receive(7, call_body(12, "plain_fn", { 1 }));
	f.receive(7, call_body(12, "r_fn", { 2 }));
	EXPECT_EQ(log_of(f.node), "plain_fn 1 from 7");
}

TEST(ScriptRpc, LocalCallsAndSetsFollowTheScriptsModes) {
	struct Case {
		const char *name;
		bool master;
		int target;
		bool runs_here;
		bool sent;
	};
	// Target 0 means everyone, a positive id one peer, a negative id everyone but that peer. This
	// peer is 5, so -7 still includes it and the function runs here, while 7 and -5 leave it out.
	// A master function called on the master is not sent.
	const Case cases[] = {
		{ "r", true, 0, false, true },
		{ "s", true, 0, true, true },
		{ "s", false, 0, true, true },
		{ "m", true, 0, true, false },
		{ "m", false, 0, false, true },
		{ "sl", false, 0, true, true },
		{ "sl", true, 0, false, true },
		{ "s", true, 7, false, true }, // another peer only
		{ "s", true, -5, false, true }, // everyone but this peer
		{ "s", true, -7, true, true },
		{ "plain", true, 0, false, true }, // sent; the peers refuse it
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.name << " master " << c.master << " target " << c.target);
		ScriptFixture f(5);
		f.node->set_network_mode(c.master ? Node::NETWORK_MODE_MASTER : Node::NETWORK_MODE_SLAVE);
		std::string fn = std::string(c.name) + "_fn";
		std::string value = std::string(c.name) + "_value";
		f.node->rpc_id(c.target, fn.c_str(), 8);
		EXPECT_EQ(log_of(f.node), c.runs_here ? fn + " 8 from 0" : "");
		// Tests whether a call went out, not how many, since peers that have not confirmed the
		// path get a packet each.
		EXPECT_EQ(f.sent_calls() > 0, c.sent);

		f.peer->sent.clear();
		// calls has no setter, so emptying it adds no entry and the set below is judged alone.
		f.node->set("calls", Array());
		f.node->rset_id(c.target, value.c_str(), 9);
		EXPECT_EQ(log_of(f.node), c.runs_here ? value + " 9 from 0" : "");
		EXPECT_EQ(f.node->get(value.c_str()), Variant(c.runs_here ? 9 : 0));
		EXPECT_EQ(f.sent_calls() > 0, c.sent);
	}
}

TEST(ScriptRpc, TheSentCallCarriesTheScriptFunctionsNameAndArguments) {
	ScriptFixture f(1);
	f.node->rpc_id(5, "r_fn", String("x"));
	ASSERT_EQ(f.peer->sent.size(), 2u); // SIMPLIFY_PATH, then the call
	// Needed for its length only: the path word takes four bytes whatever it holds, so this size
	// is also the offset of the path in the packet really sent.
	std::vector<uint8_t> body = call_body(1, "r_fn", { String("x") });
	std::vector<uint8_t> with_path = call_body(0x80000000u + body.size(), "r_fn", { String("x") });
	put_cstr(with_path, "/root/game");
	EXPECT_EQ(f.peer->sent[1].target, 5);
	EXPECT_EQ(f.peer->sent[1].data, with_path);
	EXPECT_EQ(log_of(f.node), "");
}

// Derived's r_fn has no keyword, so its remote mode comes from Base, yet the body that runs is
// Derived's. m_fn and s_value are found through Base without being redeclared.
TEST(ScriptRpc, AnInheritedModeHoldsUnlessTheRedefinitionHasItsOwn) {
	Ref<VXScript> outer = compile(INHERITING_SCRIPT);
	ASSERT_TRUE(outer->get_subclasses().has("Derived"));
	Ref<VXScript> derived = outer->get_subclasses()["Derived"];
	ASSERT_TRUE(derived.is_valid());
	ScriptFixture f(5, derived);
	ScriptInstance *si = f.node->get_script_instance();
	ASSERT_NE(si, nullptr);
	EXPECT_EQ(si->get_rpc_mode("r_fn"), ScriptInstance::RPC_MODE_REMOTE);
	EXPECT_EQ(si->get_rpc_mode("d_fn"), ScriptInstance::RPC_MODE_REMOTE);
	EXPECT_EQ(si->get_rpc_mode("m_fn"), ScriptInstance::RPC_MODE_MASTER);
	EXPECT_EQ(si->get_rset_mode("s_value"), ScriptInstance::RPC_MODE_SYNC);
	f.announce(7);
	f.receive(7, call_body(12, "r_fn", { 1 }));
	f.receive(7, call_body(12, "d_fn", { 2 }));
	EXPECT_EQ(log_of(f.node), "derived r_fn 1 from 7|d_fn 2 from 7");
}
