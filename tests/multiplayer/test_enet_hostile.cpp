// A hostile client written with libenet directly against the engine's
// server: it claims the server's id or another client's, lies in the
// sender field and the flags, sends unknown path numbers, truncated packets
// and oversized strings. None of it may run a call, least of all with a
// wrong sender, and the server keeps serving.
#include "core/io/compression.h"
#include "core/os/os.h"
#include "tests/harness/error_capture.h"
#include "tests/multiplayer/enet_net.h"

#include <enet/enet.h> // after the engine: it brings the system's headers

using namespace mp_test;

namespace {

struct Received {
	int channel;
	uint32_t flags; // ENet's
	std::vector<uint8_t> data;
};

struct RawClient {
	ENetHost *host = nullptr;
	ENetPeer *peer = nullptr;
	bool connected = false;
	bool disconnected = false;
	std::vector<Received> received;

	RawClient(int p_port, uint32_t p_id) {
		host = enet_host_create(nullptr, 1, 3, 0, 0);
		EXPECT_NE(host, nullptr);
		ENetAddress a;
		enet_address_set_host_ip(&a, "127.0.0.1");
		a.port = p_port;
		peer = enet_host_connect(host, &a, 3, p_id);
		EXPECT_NE(peer, nullptr);
	}
	~RawClient() {
		if (peer && !disconnected)
			enet_peer_reset(peer);
		enet_host_destroy(host);
	}
	void service() {
		ENetEvent e;
		while (enet_host_service(host, &e, 0) > 0) {
			if (e.type == ENET_EVENT_TYPE_CONNECT)
				connected = true;
			else if (e.type == ENET_EVENT_TYPE_DISCONNECT)
				disconnected = true;
			else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
				received.push_back({ e.channelID, e.packet->flags, std::vector<uint8_t>(e.packet->data, e.packet->data + e.packet->dataLength) });
				enet_packet_destroy(e.packet);
			}
		}
	}
	void send(int p_channel, const std::vector<uint8_t> &p_data, uint32_t p_flags = ENET_PACKET_FLAG_RELIABLE) {
		ENetPacket *p = enet_packet_create(p_data.data(), p_data.size(), p_flags);
		enet_peer_send(peer, p_channel, p);
		enet_host_flush(host);
	}
};

std::vector<uint8_t> header(uint32_t p_source, uint32_t p_target, uint32_t p_flags) {
	std::vector<uint8_t> h;
	put_u32(h, p_source);
	put_u32(h, p_target);
	put_u32(h, p_flags);
	return h;
}

// A remote call of fn_a(p_arg) on /root/game carrying its path.
std::vector<uint8_t> call_with_path(int p_arg) {
	std::vector<uint8_t> body{ 0, 0, 0, 0, 0 };
	put_cstr(body, "fn_a");
	body.push_back(1);
	put_var(body, p_arg);
	uint32_t ofs = body.size();
	body[1] = ofs & 0xFF;
	body[2] = (ofs >> 8) & 0xFF;
	body[3] = (ofs >> 16) & 0xFF;
	body[4] = ((ofs >> 24) & 0x7F) | 0x80;
	put_cstr(body, "/root/game");
	return body;
}

std::vector<uint8_t> concat(std::vector<uint8_t> p_a, const std::vector<uint8_t> &p_b) {
	p_a.insert(p_a.end(), p_b.begin(), p_b.end());
	return p_a;
}

void settle(Net &p_net, std::vector<RawClient *> p_raw, int p_steps = 50) {
	p_net.pump([&]() {
		for (RawClient *r : p_raw)
			r->service();
		return false;
	},
			p_steps);
}

struct HostileFixture {
	Net net;
	int A = 0;
	explicit HostileFixture(NetworkedMultiplayerENet::CompressionMode p_mode = NetworkedMultiplayerENet::COMPRESS_NONE) :
			net(1, p_mode) {
		EXPECT_TRUE(net.pump([&]() { return net.all_connected(); }));
		for (MPNode *n : net.nodes)
			n->rpc_config("fn_a", Node::RPC_MODE_REMOTE);
		A = net.id(0);
		g_calls.clear();
	}
	RawClient *connect(uint32_t p_id) {
		RawClient *r = new RawClient(net.port, p_id);
		EXPECT_TRUE(net.pump([&]() { r->service(); return r->connected && net.server.tree->get_network_connected_peers().size() == 2; }));
		return r;
	}
};

// A compressor for a raw client: it reads the server's deflate datagrams
// and, while armed, sends every datagram as the same deflate bomb (a
// stream that inflates far beyond anything ENet has room for).
struct BombCompressor {
	std::vector<uint8_t> bomb;
	bool armed = false;
	int fired = 0;
	ENetCompressor hooks;

	BombCompressor() {
		std::vector<uint8_t> zeros(1 << 20, 0);
		bomb.resize(Compression::get_max_compressed_buffer_size(zeros.size(), Compression::MODE_DEFLATE));
		int n = Compression::compress(bomb.data(), zeros.data(), zeros.size(), Compression::MODE_DEFLATE);
		EXPECT_GT(n, 0);
		bomb.resize(n > 0 ? n : 0);
		hooks.context = this;
		hooks.compress = compress;
		hooks.decompress = decompress;
		hooks.destroy = nullptr;
	}
	static size_t compress(void *p_context, const ENetBuffer *, size_t, size_t p_in_limit, enet_uint8 *p_out, size_t p_out_limit) {
		BombCompressor *b = (BombCompressor *)p_context;
		if (!b->armed || b->bomb.size() >= p_in_limit || b->bomb.size() > p_out_limit)
			return 0; // sent as it is
		memcpy(p_out, b->bomb.data(), b->bomb.size());
		b->fired++;
		return b->bomb.size();
	}
	static size_t decompress(void *, const enet_uint8 *p_in, size_t p_in_limit, enet_uint8 *p_out, size_t p_out_limit) {
		int n = Compression::decompress(p_out, (int)p_out_limit, p_in, (int)p_in_limit, Compression::MODE_DEFLATE);
		return n > 0 ? n : 0;
	}
};

} // namespace

TEST(ENetHostile, ADeflateBombIsDroppedAndTheServerKeepsServing) {
	HostileFixture f(NetworkedMultiplayerENet::COMPRESS_ZLIB);
	BombCompressor bomb;
	std::unique_ptr<RawClient> raw(new RawClient(f.net.port, 4321));
	enet_host_compress(raw->host, &bomb.hooks);
	ASSERT_TRUE(f.net.pump([&]() { raw->service(); return raw->connected && f.net.server.tree->get_network_connected_peers().size() == 2; }));
	settle(f.net, { raw.get() });

	// A call whose datagram is too big for the bomb to look like a gain is
	// needed: ENet only sends compressed data that is shorter.
	std::string filler;
	for (int i = 0; i < 1200; i++)
		filler += char('a' + (i * 7919) % 26);
	std::vector<uint8_t> body{ 0, 0, 0, 0, 0 };
	put_cstr(body, "fn_a");
	body.push_back(1);
	put_var(body, String(filler.c_str()));
	uint32_t ofs = body.size();
	body[1] = ofs & 0xFF;
	body[2] = (ofs >> 8) & 0xFF;
	body[3] = (ofs >> 16) & 0xFF;
	body[4] = ((ofs >> 24) & 0x7F) | 0x80;
	put_cstr(body, "/root/game");

	bomb.armed = true;
	raw->send(2, concat(header(4321, 1, ENET_PACKET_FLAG_UNSEQUENCED), body), ENET_PACKET_FLAG_UNSEQUENCED);
	bomb.armed = false;
	ASSERT_GT(bomb.fired, 0);
	settle(f.net, { raw.get() });
	EXPECT_TRUE(g_calls.empty());

	// Still connected and served: the same call, now plainly.
	raw->send(1, concat(header(4321, 1, ENET_PACKET_FLAG_RELIABLE), body));
	ASSERT_TRUE(f.net.pump([&]() { raw->service(); return !g_calls.empty(); }));
	ASSERT_EQ(g_calls.size(), 1u);
	EXPECT_EQ(g_calls[0].sender, 4321);
	EXPECT_EQ(g_calls[0].args, filler);
	EXPECT_EQ(f.net.server.tree->get_network_connected_peers().size(), 2);
}

TEST(ENetHostile, ClaimedIdsOfTheServerOrAnotherClientAreRefused) {
	HostileFixture f;
	SignalLog log;
	log.watch(f.net.server.tree);
	struct Case {
		const char *name;
		uint32_t id;
	};
	const Case cases[] = {
		{ "the server's id", 1 },
		{ "no id", 0 },
		{ "a negative id", 0x80000007u },
		{ "the first client's id", (uint32_t)f.A },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RawClient raw(f.net.port, c.id);
		EXPECT_TRUE(f.net.pump([&]() { raw.service(); return raw.disconnected; }));
		// Whatever it sends on its closed link goes nowhere.
		raw.send(1, concat(header(c.id, 1, 1), call_with_path(99)));
		settle(f.net, { &raw });
		EXPECT_TRUE(log.log.empty());
		EXPECT_EQ(f.net.server.tree->get_network_connected_peers().size(), 1);
	}
	EXPECT_TRUE(g_calls.empty());

	// The first client still is who it was.
	f.net.node_of(0)->rpc_id(1, "fn_a", 5);
	ASSERT_TRUE(f.net.pump([&]() { return !g_calls.empty(); }));
	EXPECT_EQ(g_calls, (std::vector<Call>{ { 1, f.A, "fn_a", "5" } }));
}

TEST(ENetHostile, LiesAndMalformedPacketsRunNothing) {
	HostileFixture f;
	const uint32_t R = 777;
	std::unique_ptr<RawClient> raw(f.connect(R));
	ASSERT_TRUE(raw->connected);

	std::vector<uint8_t> unknown_id{ 0 };
	put_u32(unknown_id, 55);
	put_cstr(unknown_id, "fn_a");
	unknown_id.push_back(0);
	std::vector<uint8_t> huge_name{ 0 };
	put_u32(huge_name, 5); // announced below
	huge_name.insert(huge_name.end(), 200000, 'n');
	std::vector<uint8_t> huge_path{ 2 };
	put_u32(huge_path, 3);
	huge_path.insert(huge_path.end(), 200000, 'p');
	std::vector<uint8_t> sysmsg;
	put_u32(sysmsg, 1);
	put_u32(sysmsg, f.A);

	// Path number 5 names /root/game for this client.
	std::vector<uint8_t> announce{ 2 };
	put_u32(announce, 5);
	put_cstr(announce, "/root/game");
	raw->send(1, concat(header(R, 1, 1), announce));
	EXPECT_TRUE(f.net.pump([&]() { raw->service(); return !raw->received.empty(); }));

	struct Case {
		const char *name;
		int channel;
		std::vector<uint8_t> packet;
		std::string error;
	};
	const Case cases[] = {
		{ "claims the server as sender", 1, concat(header(1, 1, 1), call_with_path(1)), "Condition ' source!=*id ' is true. Continuing..:" },
		{ "claims another client as sender", 2, concat(header(f.A, 0, 2), call_with_path(2)), "Condition ' source!=*id ' is true. Continuing..:" },
		{ "relays as another client", 1, concat(header(f.A, f.A, 1), call_with_path(3)), "Condition ' source!=*id ' is true. Continuing..:" },
		{ "shorter than the header", 1, { 9, 3, 0, 0, 1, 0, 0, 0 }, "Condition ' event.packet->dataLength<12 ' is true. Continuing..:" },
		{ "a truncated payload", 1, concat(header(R, 1, 1), { 0, 1, 0 }), "Condition ' p_packet_len<5 ' is true." },
		{ "an unknown path number", 1, concat(header(R, 1, 1), unknown_id), "Condition ' !F ' is true." },
		{ "an oversized name", 1, concat(header(R, 1, 1), huge_name), "Condition ' len_end>=p_packet_len ' is true." },
		{ "a system message to the server", 0, sysmsg, "Condition ' server ' is true. Continuing..:" },
		{ "a short system message", 0, { 1, 0 }, "Condition ' event.packet->dataLength < 8 ' is true. Continuing..:" },
		{ "to an unknown client", 1, concat(header(R, 4242, 1), call_with_path(4)), "Condition ' !peer_map.has(target) ' is true. Continuing..:" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ErrorCapture ec;
		raw->send(c.channel, c.packet);
		EXPECT_TRUE(f.net.pump([&]() { raw->service(); return ec.last() == c.error; }, 2000)) << ec.last();
		settle(f.net, { raw.get() }, 20);
		EXPECT_TRUE(g_calls.empty());
	}

	// An oversized announced path is read within the packet, then confirmed.
	raw->received.clear();
	raw->send(1, concat(header(R, 1, 1), huge_path));
	EXPECT_TRUE(f.net.pump([&]() { raw->service(); return !raw->received.empty() && raw->received.back().data.size() > 12 && raw->received.back().data[12] == 3; }, 2000));

	// The same call with the true sender runs, attributed to it.
	raw->send(1, concat(header(R, 0, 1), call_with_path(6)));
	ASSERT_TRUE(f.net.pump([&]() { raw->service(); return g_calls.size() >= 2; }));
	settle(f.net, { raw.get() }, 20);
	EXPECT_EQ(g_calls, (std::vector<Call>{ { 1, (int)R, "fn_a", "6" }, { f.A, (int)R, "fn_a", "6" } }));
	EXPECT_EQ(f.net.server.tree->get_network_connected_peers().size(), 2);
}

TEST(ENetHostile, RelaysTakeTheFlagsOfTheirChannelAndKeepTheSender) {
	HostileFixture f;
	std::unique_ptr<RawClient> r1(f.connect(777));
	std::unique_ptr<RawClient> r2(new RawClient(f.net.port, 778));
	ASSERT_TRUE(f.net.pump([&]() { r1->service(); r2->service(); return r2->connected && f.net.server.tree->get_network_connected_peers().size() == 3; }));
	settle(f.net, { r1.get(), r2.get() });
	r2->received.clear();

	struct Case {
		int channel;
		uint32_t claimed_flags;
		uint32_t send_flags;
		uint32_t want_header_flags;
		bool want_reliable;
	};
	const Case cases[] = {
		{ 2, ENET_PACKET_FLAG_RELIABLE, ENET_PACKET_FLAG_UNSEQUENCED, 0, false },
		{ 2, ENET_PACKET_FLAG_UNSEQUENCED | ENET_PACKET_FLAG_RELIABLE, 0, ENET_PACKET_FLAG_UNSEQUENCED, false },
		{ 1, ENET_PACKET_FLAG_UNSEQUENCED, ENET_PACKET_FLAG_RELIABLE, ENET_PACKET_FLAG_RELIABLE, true },
		{ 1, 0xFFFFFFFFu, ENET_PACKET_FLAG_RELIABLE, ENET_PACKET_FLAG_RELIABLE, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "channel " << c.channel << " claimed " << c.claimed_flags);
		r2->received.clear();
		r1->send(c.channel, concat(header(777, 778, c.claimed_flags), { 9, 9, 9, 9, 9 }), c.send_flags);
		ASSERT_TRUE(f.net.pump([&]() { r1->service(); r2->service(); return !r2->received.empty(); }));
		const Received &got = r2->received.front();
		EXPECT_EQ(got.channel, c.channel);
		EXPECT_EQ(get_u32(got.data, 0), 777u);
		EXPECT_EQ(get_u32(got.data, 8), c.want_header_flags);
		EXPECT_EQ((got.flags & ENET_PACKET_FLAG_RELIABLE) != 0, c.want_reliable);
	}

	// A relayed call reaches a client of the engine with the true sender.
	r1->send(1, concat(header(777, f.A, 1), call_with_path(8)));
	ASSERT_TRUE(f.net.pump([&]() { r1->service(); r2->service(); return !g_calls.empty(); }));
	EXPECT_EQ(g_calls, (std::vector<Call>{ { f.A, 777, "fn_a", "8" } }));
}
