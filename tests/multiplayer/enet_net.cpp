#include "tests/multiplayer/enet_net.h"

#include "core/os/os.h"

namespace mp_test {

Net::Net(int p_clients, NetworkedMultiplayerENet::CompressionMode p_mode) {
	g_calls.clear();
	server_peer.instance();
	server_peer->set_compression_mode(p_mode);
	server_peer->set_bind_ip(IP_Address("127.0.0.1"));
	Error err = server_peer->create_server(0, 40);
	EXPECT_EQ(err, OK);
	port = server_peer->get_local_port();
	EXPECT_GT(port, 0);
	server.tree->set_network_peer(server_peer);
	nodes.push_back(add_game_node(server));
	for (int i = 0; i < p_clients; i++)
		add_client(p_mode);
}

Net::~Net() {
	for (size_t i = 0; i < clients.size(); i++)
		clients[i]->tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
	for (size_t i = 0; i < client_peers.size(); i++)
		client_peers[i]->close_connection();
	server.tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
	server_peer->close_connection();
	clients.clear();
}

int Net::add_client(NetworkedMultiplayerENet::CompressionMode p_mode) {
	clients.emplace_back(new Tree);
	Ref<NetworkedMultiplayerENet> p;
	p.instance();
	p->set_compression_mode(p_mode);
	Error err = p->create_client(IP_Address("127.0.0.1"), port);
	EXPECT_EQ(err, OK);
	client_peers.push_back(p);
	clients.back()->tree->set_network_peer(p);
	nodes.push_back(add_game_node(*clients.back()));
	return (int)clients.size() - 1;
}

void Net::step() {
	server.step();
	for (size_t i = 0; i < clients.size(); i++)
		clients[i]->step();
}

bool Net::pump(const std::function<bool()> &p_done, int p_max_steps) {
	for (int i = 0; i < p_max_steps; i++) {
		step();
		if (p_done())
			return true;
		OS::get_singleton()->delay_usec(1000);
	}
	return p_done();
}

bool Net::all_connected() {
	int n = (int)clients.size();
	if (server.tree->get_network_connected_peers().size() != n)
		return false;
	for (int i = 0; i < n; i++) {
		if (clients[i]->tree->get_network_connected_peers().size() != n)
			return false; // the server and the n - 1 others
	}
	return true;
}

} // namespace mp_test
