#ifndef VX_TESTS_MULTIPLAYER_ENET_NET_H
#define VX_TESTS_MULTIPLAYER_ENET_NET_H

#include <functional>
#include <memory>

#include "tests/multiplayer/mp_test.h"
// After the engine's headers: ENet brings the system's.
#include "modules/enet/networked_multiplayer_enet.h"

namespace mp_test {

// A server and clients over ENet on the loopback, each with its own tree
// holding /root/game, polled in turn within this process.
struct Net {
	Tree server;
	std::vector<std::unique_ptr<Tree> > clients;
	Ref<NetworkedMultiplayerENet> server_peer;
	std::vector<Ref<NetworkedMultiplayerENet> > client_peers;
	std::vector<MPNode *> nodes; // [0] the server's, then each client's
	int port = 0;

	explicit Net(int p_clients, NetworkedMultiplayerENet::CompressionMode p_mode = NetworkedMultiplayerENet::COMPRESS_NONE);
	~Net();

	// Adds a client (not waited for); returns its index among the clients.
	int add_client(NetworkedMultiplayerENet::CompressionMode p_mode = NetworkedMultiplayerENet::COMPRESS_NONE);
	// One frame of every tree.
	void step();
	// Steps until p_done or p_max_steps frames (1 ms apart) have passed.
	bool pump(const std::function<bool()> &p_done, int p_max_steps = 5000);
	// Every client sees every other peer, the server sees every client.
	bool all_connected();
	int id(int p_client) const { return client_peers[p_client]->get_unique_id(); }
	MPNode *node_of(int p_client) { return nodes[p_client + 1]; }
};

} // namespace mp_test

#endif
