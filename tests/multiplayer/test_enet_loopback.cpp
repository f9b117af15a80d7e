// A server and clients over ENet on the loopback in one process: the star,
// the relays with the true sender, every rpc and rset mode, disconnects,
// refused connections and the compression modes.
#include <algorithm>
#include <tuple>

#include "core/os/os.h"

#include "tests/harness/error_capture.h"
#include "tests/multiplayer/enet_net.h"

using namespace mp_test;

namespace {

std::vector<Call> sorted(std::vector<Call> p_calls) {
	std::sort(p_calls.begin(), p_calls.end(), [](const Call &a, const Call &b) {
		return std::tie(a.tree, a.sender, a.what, a.args) < std::tie(b.tree, b.sender, b.what, b.args);
	});
	return p_calls;
}

// Waits for p_want.size() calls, then a few frames more for any extra one.
std::vector<Call> collect(Net &p_net, size_t p_count) {
	p_net.pump([&]() { return g_calls.size() >= p_count; });
	for (int i = 0; i < 20; i++) {
		p_net.step();
		OS::get_singleton()->delay_usec(1000);
	}
	std::vector<Call> got = sorted(g_calls);
	g_calls.clear();
	return got;
}

} // namespace

TEST(ENetLoopback, TheServerIsOneAndIntroducesTheClients) {
	Net net(0);
	SignalLog server_log;
	server_log.watch(net.server.tree);
	std::vector<std::unique_ptr<SignalLog> > logs;
	for (int i = 0; i < 3; i++) {
		net.add_client();
		logs.emplace_back(new SignalLog);
		logs.back()->watch(net.clients[i]->tree);
	}
	ASSERT_TRUE(net.pump([&]() { return net.all_connected(); }));

	EXPECT_TRUE(net.server.tree->is_network_server());
	EXPECT_EQ(net.server.tree->get_network_unique_id(), 1);
	for (int i = 0; i < 3; i++) {
		SCOPED_TRACE(i);
		EXPECT_FALSE(net.clients[i]->tree->is_network_server());
		EXPECT_GE(net.id(i), 2);
		EXPECT_TRUE(server_log.has("network_peer_connected:" + std::to_string(net.id(i))));
		EXPECT_TRUE(logs[i]->has("connected_to_server"));
		EXPECT_TRUE(logs[i]->has("network_peer_connected:1"));
		for (int j = 0; j < 3; j++)
			if (j != i)
				EXPECT_TRUE(logs[i]->has("network_peer_connected:" + std::to_string(net.id(j))));
	}
	EXPECT_NE(net.id(0), net.id(1));

	// A client leaves: the server and the others are told.
	int gone = net.id(2);
	net.clients[2]->tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
	net.client_peers[2]->close_connection();
	std::string entry = "network_peer_disconnected:" + std::to_string(gone);
	ASSERT_TRUE(net.pump([&]() { return server_log.has(entry) && logs[0]->has(entry) && logs[1]->has(entry); }));

	// The server goes: the clients are told and their peers close.
	net.server.tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
	net.server_peer->close_connection();
	ASSERT_TRUE(net.pump([&]() { return logs[0]->has("server_disconnected") && logs[1]->has("server_disconnected"); }));
	EXPECT_EQ(net.client_peers[0]->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
}

TEST(ENetLoopback, CallsAndSetsInEveryModeRunWhereTheyShouldWithTheTrueSender) {
	Net net(3);
	ASSERT_TRUE(net.pump([&]() { return net.all_connected(); }));
	for (MPNode *n : net.nodes) {
		n->rpc_config("fn_a", Node::RPC_MODE_REMOTE);
		n->rpc_config("fn_b", Node::RPC_MODE_SYNC);
		n->rpc_config("fn_two", Node::RPC_MODE_MASTER);
		n->rpc_config("fn_none", Node::RPC_MODE_SLAVE);
		n->rset_config("value_a", Node::RPC_MODE_REMOTE);
		n->rset_config("value_b", Node::RPC_MODE_SYNC);
	}
	const int S = 1, A = net.id(0), B = net.id(1), C = net.id(2);
	MPNode *server = net.nodes[0];
	MPNode *a = net.node_of(0);

	struct Case {
		const char *name;
		std::function<void()> act;
		std::vector<Call> want;
	};
	const std::vector<Case> cases = {
		{ "remote from a client to all", [&]() { a->rpc("fn_a", 1); },
				{ { S, A, "fn_a", "1" }, { B, A, "fn_a", "1" }, { C, A, "fn_a", "1" } } },
		{ "a client to another, relayed", [&]() { a->rpc_id(B, "fn_a", 2); }, { { B, A, "fn_a", "2" } } },
		{ "unreliable to another client", [&]() { a->rpc_unreliable_id(C, "fn_a", 3); }, { { C, A, "fn_a", "3" } } },
		{ "all but one", [&]() { a->rpc_id(-B, "fn_a", 4); }, { { S, A, "fn_a", "4" }, { C, A, "fn_a", "4" } } },
		{ "all but the server", [&]() { a->rpc_id(-S, "fn_a", 5); }, { { B, A, "fn_a", "5" }, { C, A, "fn_a", "5" } } },
		{ "all but self", [&]() { a->rpc_id(-A, "fn_a", 6); },
				{ { S, A, "fn_a", "6" }, { B, A, "fn_a", "6" }, { C, A, "fn_a", "6" } } },
		{ "sync from the server", [&]() { server->rpc("fn_b", 7); },
				{ { S, 0, "fn_b", "7" }, { A, S, "fn_b", "7" }, { B, S, "fn_b", "7" }, { C, S, "fn_b", "7" } } },
		{ "master from a client runs on the master", [&]() { a->rpc("fn_two", 8, 9); }, { { S, A, "fn_two", "8,9" } } },
		{ "master on the master stays local", [&]() { server->rpc("fn_two", 1, 2); }, { { S, 0, "fn_two", "1,2" } } },
		{ "slave from a client runs here and on the slaves", [&]() { a->rpc_unreliable("fn_none"); },
				{ { A, 0, "fn_none", "" }, { B, A, "fn_none", "" }, { C, A, "fn_none", "" } } },
		{ "remote set from a client", [&]() { a->rset("value_a", 10); },
				{ { S, A, "set:value_a", "10" }, { B, A, "set:value_a", "10" }, { C, A, "set:value_a", "10" } } },
		{ "sync set to one client", [&]() { server->rset_id(C, "value_b", 11); }, { { C, S, "set:value_b", "11" } } },
		{ "unreliable sync set", [&]() { a->rset_unreliable("value_b", 12); },
				{ { A, 0, "set:value_b", "12" }, { S, A, "set:value_b", "12" }, { B, A, "set:value_b", "12" }, { C, A, "set:value_b", "12" } } },
		{ "unreliable set to the server", [&]() { a->rset_unreliable_id(S, "value_a", 13); }, { { S, A, "set:value_a", "13" } } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		g_calls.clear();
		c.act();
		EXPECT_EQ(collect(net, c.want.size()), sorted(c.want));
	}
	EXPECT_EQ(net.node_of(2)->get_value_b(), Variant(12));
}

TEST(ENetLoopback, ARefusingServerResetsNewClientsWithoutSignals) {
	Net net(1);
	ASSERT_TRUE(net.pump([&]() { return net.all_connected(); }));
	SignalLog server_log;
	server_log.watch(net.server.tree);
	net.server.tree->set_refuse_new_network_connections(true);
	EXPECT_TRUE(net.server_peer->is_refusing_new_connections());
	int late = net.add_client();
	// The server drops it at once: the client's link closes.
	EXPECT_TRUE(net.pump([&]() { return net.client_peers[late]->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED; }));
	EXPECT_TRUE(server_log.log.empty());
	EXPECT_EQ(net.server.tree->get_network_connected_peers().size(), 1);
}

TEST(ENetLoopback, PeerOperationsCheckTheirState) {
	Ref<NetworkedMultiplayerENet> p;
	p.instance();
	ErrorCapture ec;
	EXPECT_EQ(p->get_unique_id(), 0);
	EXPECT_EQ(ec.last(), "Condition ' !active ' is true. returned: 0");
	EXPECT_FALSE(p->is_server());
	EXPECT_EQ(ec.last(), "Condition ' !active ' is true. returned: false");
	uint8_t b[1] = { 0 };
	EXPECT_EQ(p->put_packet(b, 1), ERR_UNCONFIGURED);
	EXPECT_EQ(ec.last(), "Condition ' !active ' is true. returned: ERR_UNCONFIGURED");
	EXPECT_EQ(p->create_client(IP_Address("::1"), 4000), ERR_INVALID_PARAMETER);
	EXPECT_EQ(ec.last(), "Condition ' p_ip.type != IP_Address::TYPE_IPV4 ' is true. returned: ERR_INVALID_PARAMETER");
	p->set_bind_ip(IP_Address("::1"));
	EXPECT_EQ(ec.last(), "Condition ' p_ip.type != IP_Address::TYPE_IPV4 ' is true.");
	ASSERT_EQ(p->create_server(0), OK);
	EXPECT_EQ(p->create_server(0), ERR_ALREADY_IN_USE);
	EXPECT_EQ(ec.last(), "Condition ' active ' is true. returned: ERR_ALREADY_IN_USE");
	p->set_target_peer(77);
	EXPECT_EQ(p->put_packet(b, 1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(ec.last(), "Method/Function Failed, returning: ERR_INVALID_PARAMETER");
	const uint8_t *r;
	int len;
	EXPECT_EQ(p->get_packet(&r, len), ERR_UNAVAILABLE);
	EXPECT_EQ(ec.last(), "Condition ' incoming_packets.size()==0 ' is true. returned: ERR_UNAVAILABLE");
	p->close_connection();
	EXPECT_EQ(p->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
}

TEST(ENetLoopback, EveryCompressionModeCarriesSmallAndLargeCalls) {
	const NetworkedMultiplayerENet::CompressionMode modes[] = {
		NetworkedMultiplayerENet::COMPRESS_NONE,
		NetworkedMultiplayerENet::COMPRESS_RANGE_CODER,
		NetworkedMultiplayerENet::COMPRESS_FASTLZ,
		NetworkedMultiplayerENet::COMPRESS_ZLIB,
	};
	std::string big;
	for (int i = 0; i < 300; i++)
		big += "compressible " + std::to_string(i % 7) + ";";
	for (NetworkedMultiplayerENet::CompressionMode m : modes) {
		SCOPED_TRACE(testing::Message() << "mode " << m);
		Net net(2, m);
		EXPECT_EQ(net.server_peer->get_compression_mode(), m);
		ASSERT_TRUE(net.pump([&]() { return net.all_connected(); }));
		for (MPNode *n : net.nodes)
			n->rpc_config("fn_a", Node::RPC_MODE_REMOTE);
		const int A = net.id(0), B = net.id(1);
		g_calls.clear();
		net.node_of(0)->rpc_id(B, "fn_a", String(big.c_str()));
		net.node_of(0)->rpc_unreliable_id(1, "fn_a", 1);
		std::vector<Call> want = { { 1, A, "fn_a", "1" }, { B, A, "fn_a", big } };
		EXPECT_EQ(collect(net, 2), sorted(want));
	}
}
