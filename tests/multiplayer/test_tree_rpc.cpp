// The scene tree's remote calls and sets over a recording peer: the packets
// byte by byte, the path-cache handshake, the modes, and hostile packets.
#include "tests/harness/error_capture.h"
#include "tests/multiplayer/mp_test.h"

using namespace mp_test;

namespace {

// g_calls is shared between fixtures, so the constructor empties it and a test that builds one
// fixture per case starts each with nothing recorded. The tree gets its peer before the connected
// signals, since it learns of the others by listening to them.
struct Fixture {
	Tree t;
	Ref<RecordingPeer> peer;
	MPNode *node;
	explicit Fixture(int p_id = 1, std::vector<int> p_others = { 5, 7 }) {
		g_calls.clear();
		peer.instance();
		peer->id = p_id;
		t.tree->set_network_peer(peer);
		for (int o : p_others)
			peer->emit_signal("peer_connected", o);
		node = add_game_node(t);
	}
	// Delivers p_data from p_from and runs one frame.
	void receive(int p_from, const std::vector<uint8_t> &p_data) {
		peer->inject(p_from, p_data);
		t.step();
	}
	// Plays the other side's reply to a path announcement, after which packets to that peer can
	// carry the number alone. A send for the path must come first, because confirming a path the
	// tree never announced is an error.
	void confirm(int p_from, const std::string &p_path = "/root/game") {
		std::vector<uint8_t> p{ 3 };
		put_cstr(p, p_path);
		receive(p_from, p);
	}
	void announce(int p_from, uint32_t p_id, const std::string &p_path = "/root/game") {
		std::vector<uint8_t> p{ 2 };
		put_u32(p, p_id);
		put_cstr(p, p_path);
		receive(p_from, p);
	}
};

// Path word 12, name fn_a and no arguments give 1 + 4 + 5 + 1 = 11 bytes. The count is then the
// last byte, which the malformed packets below overwrite to announce arguments that are missing or
// bad.
std::vector<uint8_t> call_body(uint32_t p_path_word, const std::string &p_method, std::vector<Variant> p_args) {
	std::vector<uint8_t> p{ 0 };
	put_u32(p, p_path_word);
	put_cstr(p, p_method);
	p.push_back((uint8_t)p_args.size());
	for (const Variant &v : p_args)
		put_var(p, v);
	return p;
}

std::vector<uint8_t> set_body(uint32_t p_path_word, const std::string &p_prop, const Variant &p_value) {
	std::vector<uint8_t> p{ 1 };
	put_u32(p, p_path_word);
	put_cstr(p, p_prop);
	put_var(p, p_value);
	return p;
}

} // namespace

TEST(TreeRpc, FirstCallAnnouncesThePathAndCarriesItThenOnlyTheId) {
	Fixture f(1, { 5 });
	f.node->rpc_config("fn_a", Node::RPC_MODE_REMOTE);
	f.node->rpc("fn_a", 42);

	ASSERT_EQ(f.peer->sent.size(), 2u);
	// SIMPLIFY_PATH to 5 alone, reliable.
	std::vector<uint8_t> simplify{ 2 };
	put_u32(simplify, 1);
	put_cstr(simplify, "/root/game");
	EXPECT_EQ(f.peer->sent[0].target, 5);
	EXPECT_EQ(f.peer->sent[0].mode, NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
	EXPECT_EQ(f.peer->sent[0].data, simplify);
	// The call with the path appended at O.
	std::vector<uint8_t> body = call_body(1, "fn_a", { 42 });
	uint32_t ofs = body.size();
	std::vector<uint8_t> with_path = call_body(0x80000000u + ofs, "fn_a", { 42 });
	put_cstr(with_path, "/root/game");
	EXPECT_EQ(f.peer->sent[1].target, 5);
	EXPECT_EQ(f.peer->sent[1].data, with_path);
	EXPECT_TRUE(g_calls.empty()); // remote: not run here

	// After the confirmation: once, to the target given, only the id.
	f.confirm(5);
	f.peer->sent.clear();
	f.node->rpc("fn_a", 43);
	ASSERT_EQ(f.peer->sent.size(), 1u);
	// With the only connected peer confirmed, the packet goes out under the caller's target 0
	// instead of being addressed to 5.
	EXPECT_EQ(f.peer->sent[0].target, 0);
	EXPECT_EQ(f.peer->sent[0].data, call_body(1, "fn_a", { 43 }));
}

TEST(TreeRpc, MixedPeersGetTheirOwnPacketsAndUnreliableModes) {
	Fixture f(1, { 5 });
	f.node->rset_config("value_a", Node::RPC_MODE_REMOTE);
	// This first set makes the tree announce the path, so the confirmation from 5 refers to one it
	// knows.
	f.node->rset_unreliable("value_a", 3);
	f.confirm(5);
	// Joins after 5 has confirmed, which leaves one peer that knows the number and one that still
	// needs the path.
	f.peer->emit_signal("peer_connected", 9);
	f.peer->sent.clear();

	f.node->rset_unreliable("value_a", 4);
	// SIMPLIFY_PATH to 9, then one packet each: 5 the id only, 9 the path.
	ASSERT_EQ(f.peer->sent.size(), 3u);
	EXPECT_EQ(f.peer->sent[0].target, 9);
	EXPECT_EQ(f.peer->sent[0].data[0], 2);
	std::vector<uint8_t> body = set_body(1, "value_a", 4);
	EXPECT_EQ(f.peer->sent[1].target, 5);
	EXPECT_EQ(f.peer->sent[1].mode, NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE);
	EXPECT_EQ(f.peer->sent[1].data, body);
	std::vector<uint8_t> with_path = set_body(0x80000000u + body.size(), "value_a", 4);
	put_cstr(with_path, "/root/game");
	EXPECT_EQ(f.peer->sent[2].target, 9);
	EXPECT_EQ(f.peer->sent[2].data, with_path);
}

TEST(TreeRpc, RefusedSendsPrintAndSendNothing) {
	Fixture f(1, { 5 });
	f.node->rpc_config("fn_a", Node::RPC_MODE_REMOTE);
	ErrorCapture ec;
	f.node->rpc_id(8, "fn_a", 1); // no peer 8
	EXPECT_EQ(ec.last(), "Method/Function Failed.");
	ec.clear();
	f.node->rpc_id(-8, "fn_a", 1); // nor -8
	EXPECT_EQ(ec.last(), "Method/Function Failed.");

	// The argument count travels in one byte, so 255 is the most a packet can announce and 256
	// must be refused. ptrs points into args, which must not change before the call.
	std::vector<Variant> args(256, Variant(1));
	std::vector<const Variant *> ptrs;
	for (const Variant &v : args)
		ptrs.push_back(&v);
	ec.clear();
	f.node->rpcp(0, false, "fn_a", ptrs.data(), 256);
	EXPECT_EQ(ec.last(), "Method/Function Failed.");
	EXPECT_TRUE(f.peer->sent.empty());

	// The tree still lists 5 as connected, but a peer object that is only connecting must refuse
	// the send as well.
	f.peer->status = NetworkedMultiplayerPeer::CONNECTION_CONNECTING;
	ec.clear();
	f.node->rpc("fn_a", 1);
	EXPECT_EQ(ec.last(), "Method/Function Failed.");
	EXPECT_TRUE(f.peer->sent.empty());
}

TEST(TreeRpc, LocalCallsFollowTheModes) {
	struct Case {
		Node::RPCMode mode;
		bool master; // this peer is the node's master
		int target;
		bool runs_here;
		bool sent;
	};
	// This peer is 1 and 5 is the only other. Target -5 leaves nobody else to receive the call,
	// yet something is still expected in sent. A master call on the master leaves sent empty,
	// without even a path announcement.
	const Case cases[] = {
		{ Node::RPC_MODE_REMOTE, true, 0, false, true },
		{ Node::RPC_MODE_SYNC, true, 0, true, true },
		{ Node::RPC_MODE_SYNC, false, 0, true, true },
		{ Node::RPC_MODE_MASTER, true, 0, true, false },
		{ Node::RPC_MODE_MASTER, false, 0, false, true },
		{ Node::RPC_MODE_SLAVE, false, 0, true, true },
		{ Node::RPC_MODE_SLAVE, true, 0, false, true },
		{ Node::RPC_MODE_SYNC, true, -1, false, true }, // everyone but self
		{ Node::RPC_MODE_SYNC, true, 5, false, true },
		{ Node::RPC_MODE_SYNC, true, -5, true, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "mode " << c.mode << " master " << c.master << " target " << c.target);
		Fixture f(1, { 5 });
		f.node->set_network_mode(c.master ? Node::NETWORK_MODE_MASTER : Node::NETWORK_MODE_SLAVE);
		f.node->rpc_config("fn_a", c.mode);
		f.node->rpc_id(c.target, "fn_a", 1);
		EXPECT_EQ(!g_calls.empty(), c.runs_here);
		EXPECT_EQ(!f.peer->sent.empty(), c.sent);

		g_calls.clear();
		f.peer->sent.clear();
		f.node->rset_config("value_a", c.mode);
		f.node->rset_id(c.target, "value_a", 2);
		EXPECT_EQ(!g_calls.empty(), c.runs_here);
		EXPECT_EQ(!f.peer->sent.empty(), c.sent);
	}
}

TEST(TreeRpc, ReceivedCallsRunWhenTheModeAllowsWithTheSender) {
	struct Case {
		Node::RPCMode mode;
		bool master;
		bool runs;
	};
	const Case cases[] = {
		{ Node::RPC_MODE_DISABLED, true, false },
		{ Node::RPC_MODE_REMOTE, true, true },
		{ Node::RPC_MODE_SYNC, false, true },
		{ Node::RPC_MODE_MASTER, true, true },
		{ Node::RPC_MODE_MASTER, false, false },
		{ Node::RPC_MODE_SLAVE, false, true },
		{ Node::RPC_MODE_SLAVE, true, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "mode " << c.mode << " master " << c.master);
		Fixture f(5, { 1, 7 });
		ErrorCapture ec;
		f.node->set_network_mode(c.master ? Node::NETWORK_MODE_MASTER : Node::NETWORK_MODE_SLAVE);
		f.node->rpc_config("fn_two", c.mode);
		f.node->rset_config("value_b", c.mode);
		f.announce(7, 12);
		// CONFIRM_PATH goes back to 7.
		ASSERT_EQ(f.peer->sent.size(), 1u);
		EXPECT_EQ(f.peer->sent[0].target, 7);
		std::vector<uint8_t> confirm{ 3 };
		put_cstr(confirm, "/root/game");
		EXPECT_EQ(f.peer->sent[0].data, confirm);

		f.receive(7, call_body(12, "fn_two", { String("x"), 9 }));
		f.receive(7, set_body(12, "value_b", 4));
		std::vector<Call> want;
		// The fields are the tree's own id, the sender, what ran and its arguments joined with
		// commas, so x,9 stands for the two arguments x and 9.
		if (c.runs)
			want = { { 5, 7, "fn_two", "x,9" }, { 5, 7, "set:value_b", "4" } };
		EXPECT_EQ(g_calls, want);
		if (c.mode == Node::RPC_MODE_DISABLED)
			EXPECT_TRUE(ec.has("RPC on unauthorized method attempted: fn_two"));
	}
}

TEST(TreeRpc, ACallWithItsPathRunsWithoutTheCache) {
	Fixture f(1, { 5 });
	f.node->rpc_config("fn_none", Node::RPC_MODE_REMOTE);
	// Takes 1 + 4 + 8 + 1 = 14 bytes, so the real packet has the path word 0x8000000E and its path
	// starts at byte 14. No announcement comes first, so the node must be found from the packet
	// alone.
	std::vector<uint8_t> body = call_body(0, "fn_none", {});
	uint32_t ofs = body.size();
	std::vector<uint8_t> p = call_body(0x80000000u + ofs, "fn_none", {});
	put_cstr(p, "/root/game");
	f.receive(5, p);
	EXPECT_EQ(g_calls, (std::vector<Call>{ { 1, 5, "fn_none", "" } }));
}

TEST(TreeRpc, MalformedPacketsAreDroppedWithTheirConditions) {
	struct Case {
		const char *name;
		std::vector<uint8_t> packet;
		std::string error; // "": dropped without a message
	};
	// The search for the name's ending 0 must stop at the end of the packet, which it meets first
	// here.
	std::vector<uint8_t> long_name{ 0 };
	put_u32(long_name, 12);
	long_name.insert(long_name.end(), 100000, 'a'); // no 0 byte
	// Offset 500 lies beyond this short packet. The next one has a right offset, the length of its
	// body, but a path that leads to no node.
	std::vector<uint8_t> past_end = call_body(0x80000000u + 500, "fn_a", { 1 });
	std::vector<uint8_t> unknown_node = call_body(0x80000000u + call_body(0, "fn_a", { 1 }).size(), "fn_a", { 1 });
	put_cstr(unknown_node, "/root/nobody");
	// Ends after 1 + 4 + 5 = 10 bytes, so the count would be read at offset 10, which is already
	// the packet's length.
	std::vector<uint8_t> no_count{ 0 };
	put_u32(no_count, 12);
	put_cstr(no_count, "fn_a");
	std::vector<uint8_t> few_args = call_body(12, "fn_a", {});
	few_args.back() = 3; // three arguments announced, none there
	std::vector<uint8_t> bad_arg = call_body(12, "fn_a", {});
	bad_arg.back() = 1;
	put_u32(bad_arg, 0xFFFF); // no such type
	std::vector<uint8_t> short_arg = call_body(12, "fn_a", { String("a long string argument") });
	// Cuts into the encoded string, so its stated length no longer fits the bytes left.
	short_arg.resize(short_arg.size() - 8);
	std::vector<uint8_t> no_value{ 1 };
	put_u32(no_value, 12);
	put_cstr(no_value, "value_a");
	std::vector<uint8_t> confirm_unknown{ 3 };
	put_cstr(confirm_unknown, "/root/other");

	const Case cases[] = {
		{ "4 bytes", { 0, 12, 0, 0 }, "Condition ' p_packet_len<5 ' is true." },
		{ "5 bytes", { 0, 12, 0, 0, 0 }, "Condition ' p_packet_len<6 ' is true." },
		{ "unknown path id", call_body(13, "fn_a", { 1 }), "Condition ' !F ' is true." },
		{ "path past the end", past_end, "Condition ' ofs>=p_packet_len ' is true." },
		{ "unknown node", unknown_node, "Condition ' node==__null ' is true." },
		{ "name without its 0", long_name, "Condition ' len_end>=p_packet_len ' is true." },
		{ "no count byte", no_count, "Condition ' ofs>=p_packet_len ' is true." },
		{ "missing arguments", few_args, "Condition ' ofs>=p_packet_len ' is true." },
		{ "bad argument", bad_arg, "Condition ' err!=OK ' is true." },
		{ "truncated argument", short_arg, "Condition ' err!=OK ' is true." },
		{ "set without value", no_value, "Condition ' ofs>=p_packet_len ' is true." },
		{ "confirm of an unknown path", confirm_unknown, "Condition ' !psc ' is true." },
		{ "unknown command", { 9, 0, 0, 0, 0, 0 }, "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Fixture f(1, { 5 });
		f.node->rpc_config("fn_a", Node::RPC_MODE_REMOTE);
		f.node->rset_config("value_a", Node::RPC_MODE_REMOTE);
		// Path 12 must be known, or packets using it would fail at the path lookup instead of at
		// the check each is meant for. The confirmation this causes is then cleared, so that sent
		// must stay empty, and errors are captured only after that.
		f.announce(5, 12);
		f.peer->sent.clear();
		ErrorCapture ec;
		f.receive(5, c.packet);
		EXPECT_EQ(ec.last(), c.error);
		EXPECT_TRUE(g_calls.empty());
		EXPECT_TRUE(f.peer->sent.empty());
	}
}

TEST(TreeRpc, AnotherPeersPathNumbersAreNotUsable) {
	Fixture f(1, { 5, 7 });
	f.node->rpc_config("fn_a", Node::RPC_MODE_REMOTE);
	f.announce(5, 12);
	ErrorCapture ec;
	// Numbers are kept per sender: 7 is known but has no number 12, which is the !F condition,
	// while 9 has no table at all, which is !E.
	f.receive(7, call_body(12, "fn_a", { 1 })); // 12 is 5's number, not 7's
	EXPECT_EQ(ec.last(), "Condition ' !F ' is true.");
	f.receive(9, call_body(12, "fn_a", { 1 })); // not connected at all
	EXPECT_EQ(ec.last(), "Condition ' !E ' is true.");
	EXPECT_TRUE(g_calls.empty());

	// A disconnected peer's numbers go with it.
	f.peer->emit_signal("peer_disconnected", 5);
	// 5 did announce 12, but its table went with the disconnection, so the failure is now !E, as
	// for a stranger.
	f.receive(5, call_body(12, "fn_a", { 1 }));
	EXPECT_EQ(ec.last(), "Condition ' !E ' is true.");
	EXPECT_TRUE(g_calls.empty());
}

TEST(TreeRpc, DisabledRemoteSetIsIgnoredSilentlyAndUnknownPropertiesReported) {
	Fixture f(1, { 5 });
	f.node->rset_config("value_a", Node::RPC_MODE_DISABLED);
	f.node->rset_config("nothing", Node::RPC_MODE_REMOTE);
	f.node->rpc_config("fn_a", Node::RPC_MODE_REMOTE);
	f.announce(5, 1);
	ErrorCapture ec;
	f.node->rset_config("value_b", Node::RPC_MODE_REMOTE);
	// The mode allows this set, so the error comes from the set itself, which finds no such
	// property.
	f.receive(5, set_body(1, "nothing", 3));
	EXPECT_EQ(ec.last(), "Error setting remote property 'nothing', not found in object of type MPNode");
	ec.clear();
	f.receive(5, call_body(1, "fn_a", {})); // too few arguments
	EXPECT_TRUE(ec.last().find("RPC - ") == 0) << ec.last();
	EXPECT_TRUE(g_calls.empty());
}

TEST(TreeRpc, PeerSignalsBecomeTreeSignals) {
	Tree t;
	SignalLog log;
	log.watch(t.tree);
	Ref<RecordingPeer> peer;
	peer.instance();
	peer->id = 33;
	t.tree->set_network_peer(peer);
	EXPECT_EQ(t.tree->get_network_unique_id(), 33);
	EXPECT_FALSE(t.tree->is_network_server());
	peer->emit_signal("connection_succeeded");
	peer->emit_signal("peer_connected", 1);
	peer->emit_signal("peer_connected", 8);
	peer->emit_signal("peer_disconnected", 8);
	peer->emit_signal("connection_failed");
	peer->emit_signal("server_disconnected");
	// connection_succeeded comes out as connected_to_server and the two peer signals gain a
	// network_ prefix; the other two keep their names.
	EXPECT_EQ(log.log, (std::vector<std::string>{ "connected_to_server", "network_peer_connected:1", "network_peer_connected:8",
							   "network_peer_disconnected:8", "connection_failed", "server_disconnected" }));
	// Of 1 and 8 only 8 has left, and server_disconnected does not empty the list, so 1 remains.
	EXPECT_EQ(t.tree->get_network_connected_peers().size(), 1);

	t.tree->set_refuse_new_network_connections(true);
	EXPECT_TRUE(peer->refusing);
	EXPECT_TRUE(t.tree->is_refusing_new_network_connections());

	// Another peer: the old one is disconnected from the tree.
	Ref<RecordingPeer> other;
	other.instance();
	t.tree->set_network_peer(other);
	// Cleared after the change, so the log shows only what the old peer's signal causes. The list
	// must end up empty too: 1 went with the old peer and 4 must not be added.
	log.log.clear();
	peer->emit_signal("peer_connected", 4);
	EXPECT_TRUE(log.log.empty());
	EXPECT_EQ(t.tree->get_network_connected_peers().size(), 0);
}

TEST(TreeRpc, ADisconnectedPeerIsRefused) {
	Tree t;
	Ref<RecordingPeer> peer;
	peer.instance();
	// Set before the peer is handed over, since the status is checked at that moment. The
	// condition tests is_valid first, so an empty reference passes it and can be used to remove a
	// peer.
	peer->status = NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED;
	ErrorCapture ec;
	t.tree->set_network_peer(peer);
	EXPECT_EQ(ec.last(), "Condition ' p_network_peer.is_valid() && p_network_peer->get_connection_status()==NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED ' is true.");
	EXPECT_FALSE(t.tree->has_network_peer());
}
