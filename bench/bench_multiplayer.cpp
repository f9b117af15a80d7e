// High-level multiplayer over ENet on the loopback, with every tree and
// peer in this process polled in turn:
// - BM_StarTraffic: a server and 32 clients; each client frame sends one
//   unreliable remote call to the server, and every tenth frame a reliable
//   one to everyone (the server relays it). Reported: calls run per second
//   of wall time and CPU time (of the whole process) per call run.
// - BM_RelayRoundTrip: a client calls another through the server, which
//   answers the same way; the time of the round trip (two relays).
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/register_core_types.h"
#include "modules/enet/networked_multiplayer_enet.h"
#include "modules/register_module_types.h"
#include "platform/linux/os_linux.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"

static int64_t g_runs = 0;
static int g_pong_at = 0; // the client index that answers pings
static std::vector<class BenchNode *> g_nodes;

class BenchNode : public Node {
	OBJ_TYPE(BenchNode, Node);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("tick", "frame"), &BenchNode::tick);
		ObjectTypeDB::bind_method(_MD("ping", "v"), &BenchNode::ping);
		ObjectTypeDB::bind_method(_MD("pong", "v"), &BenchNode::pong);
	}

public:
	int pongs = 0;
	void tick(int) { g_runs++; }
	void ping(int p_v) { rpc_id(get_tree()->get_rpc_sender_id(), "pong", p_v); }
	void pong(int) { pongs++; }
};

struct BenchNet {
	struct Member {
		SceneTree *tree;
		Ref<NetworkedMultiplayerENet> peer;
		BenchNode *node;
	};
	std::vector<Member> members; // [0] the server

	Member make() {
		Member m;
		m.tree = memnew(SceneTree);
		m.tree->init();
		m.peer.instance();
		m.node = memnew(BenchNode);
		m.node->set_name("game");
		m.tree->get_root()->add_child(m.node);
		m.node->rpc_config("tick", Node::RPC_MODE_REMOTE);
		m.node->rpc_config("ping", Node::RPC_MODE_REMOTE);
		m.node->rpc_config("pong", Node::RPC_MODE_REMOTE);
		return m;
	}

	bool open(int p_clients) {
		Member s = make();
		if (s.peer->create_server(0, p_clients + 1) != OK)
			return false;
		s.tree->set_network_peer(s.peer);
		int port = s.peer->get_local_port();
		members.push_back(s);
		for (int i = 0; i < p_clients; i++) {
			Member c = make();
			if (c.peer->create_client(IP_Address("127.0.0.1"), port) != OK)
				return false;
			c.tree->set_network_peer(c.peer);
			members.push_back(c);
		}
		for (int i = 0; i < 20000; i++) {
			step();
			bool all = members[0].tree->get_network_connected_peers().size() == p_clients;
			for (size_t j = 1; all && j < members.size(); j++)
				all = members[j].tree->get_network_connected_peers().size() == p_clients;
			if (all)
				return true;
			OS::get_singleton()->delay_usec(500);
		}
		return false;
	}
	void step() {
		for (Member &m : members)
			m.tree->idle(0.016f);
	}
	~BenchNet() {
		for (Member &m : members) {
			m.tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
			m.peer->close_connection();
			m.tree->finish();
			memdelete(m.tree);
		}
		MessageQueue::get_singleton()->flush();
	}
};

static void BM_StarTraffic(benchmark::State &state) {
	const int clients = (int)state.range(0);
	BenchNet net;
	if (!net.open(clients)) {
		state.SkipWithError("the clients did not connect");
		return;
	}
	int frame = 0;
	g_runs = 0;
	std::clock_t cpu0 = std::clock();
	for (auto _ : state) {
		for (int i = 1; i <= clients; i++) {
			BenchNode *n = net.members[i].node;
			n->rpc_unreliable_id(1, "tick", frame);
			if (frame % 10 == 0)
				n->rpc("tick", frame);
		}
		net.step();
		frame++;
	}
	// Let what is in flight arrive.
	for (int i = 0; i < 50; i++) {
		net.step();
		OS::get_singleton()->delay_usec(1000);
	}
	double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
	state.counters["calls_run"] = benchmark::Counter((double)g_runs);
	state.counters["calls_per_s"] = benchmark::Counter((double)g_runs, benchmark::Counter::kIsRate);
	state.counters["cpu_us_per_call"] = g_runs ? cpu * 1e6 / g_runs : 0;
	state.counters["frames"] = frame;
}
BENCHMARK(BM_StarTraffic)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(600)->UseRealTime();

static void BM_RelayRoundTrip(benchmark::State &state) {
	BenchNet net;
	if (!net.open(2)) {
		state.SkipWithError("the clients did not connect");
		return;
	}
	BenchNode *a = net.members[1].node;
	int b_id = net.members[2].peer->get_unique_id();
	for (auto _ : state) {
		int want = a->pongs + 1;
		a->rpc_id(b_id, "ping", 1);
		for (int i = 0; i < 1000000 && a->pongs < want; i++)
			net.step();
		if (a->pongs < want) {
			state.SkipWithError("no answer");
			return;
		}
	}
}
BENCHMARK(BM_RelayRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv) {
	OS_Linux os;
	os.initialize_core();
	ObjectTypeDB::init();
	register_core_types();
	Globals *globals = memnew(Globals);
	MessageQueue *queue = memnew(MessageQueue);
	register_scene_types();
	register_module_types();
	ObjectTypeDB::register_type<BenchNode>();

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	unregister_module_types();
	unregister_scene_types();
	memdelete(queue);
	memdelete(globals);
	unregister_core_types();
	os.finalize_core();
	return 0;
}
