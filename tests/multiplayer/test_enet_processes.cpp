// ENet peers of the engine in separate processes (no scripts): this process
// serves, two forked children are clients. Each client calls the others,
// one of them through the server's relay, sets a property on them and tells
// the server when it has heard the other client; the server then closes.
// The children write what their node ran to a file.
#ifndef _WIN32

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/multiplayer/mp_test.h"
// After the engine's headers: ENet brings the system's.
#include "modules/enet/networked_multiplayer_enet.h"

using namespace mp_test;

namespace {

void open_node(MPNode *p_node) {
	p_node->rpc_config("fn_a", Node::RPC_MODE_REMOTE);
	p_node->rpc_config("fn_b", Node::RPC_MODE_REMOTE);
	p_node->rpc_config("fn_none", Node::RPC_MODE_MASTER);
	p_node->rset_config("value_a", Node::RPC_MODE_REMOTE);
}

std::string call_text(const Call &p_call) {
	std::ostringstream s;
	s << p_call.tree << " " << p_call.sender << " " << p_call.what << " " << p_call.args;
	return s.str();
}

// The client's life in the child; the exit code says how it went.
int run_client(int p_port, const std::string &p_out) {
	g_calls.clear();
	int result = 0;
	std::vector<std::string> lines;
	{
		Tree t;
		Ref<NetworkedMultiplayerENet> peer;
		peer.instance();
		if (peer->create_client(IP_Address("127.0.0.1"), p_port) != OK)
			return 2;
		t.tree->set_network_peer(peer);
		MPNode *node = add_game_node(t);
		open_node(node);
		SignalLog log;
		log.watch(t.tree);
		bool sent = false, done = false;
		int me = 0;
		for (int i = 0; i < 20000 && !log.has("server_disconnected"); i++) {
			t.step();
			usleep(1000);
			Vector<int> peers = t.tree->get_network_connected_peers();
			if (!sent && peers.size() == 2) {
				me = peer->get_unique_id();
				int other = peers[0] == 1 ? peers[1] : peers[0];
				node->rpc("fn_a", me);
				node->rpc_id(other, "fn_b", me);
				node->rset("value_a", me);
				sent = true;
			}
			if (sent && !done && g_calls.size() == 3) {
				node->rpc_id(1, "fn_none");
				done = true;
			}
		}
		lines.push_back("id " + std::to_string(me));
		for (const Call &c : g_calls)
			lines.push_back(call_text(c));
		if (!log.has("server_disconnected"))
			result = 3;
		t.tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
	}
	std::ofstream f(p_out);
	for (const std::string &l : lines)
		f << l << "\n";
	return result;
}

std::vector<std::string> read_lines(const std::string &p_path) {
	std::vector<std::string> lines;
	std::ifstream f(p_path);
	std::string l;
	while (std::getline(f, l))
		lines.push_back(l);
	return lines;
}

} // namespace

TEST(ENetProcesses, ClientsInOtherProcessesCallSetAndRelay) {
	Tree server;
	Ref<NetworkedMultiplayerENet> peer;
	peer.instance();
	peer->set_bind_ip(IP_Address("127.0.0.1"));
	ASSERT_EQ(peer->create_server(0, 4), OK);
	int port = peer->get_local_port();
	ASSERT_GT(port, 0);
	server.tree->set_network_peer(peer);
	MPNode *node = add_game_node(server);
	open_node(node);
	g_calls.clear();

	char dir_tmpl[] = "/tmp/vexel-mp-proc-XXXXXX";
	ASSERT_NE(mkdtemp(dir_tmpl), nullptr);
	std::string dir = dir_tmpl;
	const int CHILDREN = 2;
	pid_t pids[CHILDREN];
	std::string outs[CHILDREN];
	for (int i = 0; i < CHILDREN; i++) {
		outs[i] = dir + "/client" + std::to_string(i) + ".txt";
		fflush(nullptr);
		pids[i] = fork();
		ASSERT_GE(pids[i], 0);
		if (pids[i] == 0)
			_exit(run_client(port, outs[i]));
	}

	int done = 0;
	for (int i = 0; i < 20000 && done < CHILDREN; i++) {
		server.step();
		usleep(1000);
		done = 0;
		for (const Call &c : g_calls)
			if (c.what == "fn_none")
				done++;
	}
	EXPECT_EQ(done, CHILDREN);
	peer->close_connection();
	server.tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());

	int codes[CHILDREN];
	for (int i = 0; i < CHILDREN; i++) {
		int status = 0;
		pid_t got = 0;
		for (int w = 0; w < 1000 && got == 0; w++) {
			got = waitpid(pids[i], &status, WNOHANG);
			if (got == 0)
				usleep(10000);
		}
		if (got == 0) {
			kill(pids[i], SIGKILL);
			waitpid(pids[i], &status, 0);
		}
		codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		EXPECT_EQ(codes[i], 0) << "client " << i;
	}

	std::vector<int> ids;
	std::vector<std::vector<std::string> > calls(CHILDREN);
	for (int i = 0; i < CHILDREN; i++) {
		std::vector<std::string> lines = read_lines(outs[i]);
		ASSERT_FALSE(lines.empty()) << "client " << i;
		ASSERT_EQ(lines[0].rfind("id ", 0), 0u);
		ids.push_back(atoi(lines[0].c_str() + 3));
		calls[i].assign(lines.begin() + 1, lines.end());
		std::sort(calls[i].begin(), calls[i].end());
	}
	ASSERT_NE(ids[0], ids[1]);

	// Each client ran the other's call (reaching it as a broadcast), its
	// relayed call and its set, each with the other's id as the sender.
	for (int i = 0; i < CHILDREN; i++) {
		std::string me = std::to_string(ids[i]), other = std::to_string(ids[1 - i]);
		std::vector<std::string> want = {
			me + " " + other + " fn_a " + other,
			me + " " + other + " fn_b " + other,
			me + " " + other + " set:value_a " + other,
		};
		std::sort(want.begin(), want.end());
		EXPECT_EQ(calls[i], want) << "client " << i;
	}
	// The server ran each client's broadcast call and set and its done call;
	// fn_b was only passed on.
	std::vector<std::string> got;
	for (const Call &c : g_calls)
		got.push_back(call_text(c));
	std::sort(got.begin(), got.end());
	std::vector<std::string> want;
	for (int id : ids) {
		std::string s = std::to_string(id);
		want.push_back("1 " + s + " fn_a " + s);
		want.push_back("1 " + s + " set:value_a " + s);
		want.push_back("1 " + s + " fn_none ");
	}
	std::sort(want.begin(), want.end());
	EXPECT_EQ(got, want);

	for (int i = 0; i < CHILDREN; i++)
		unlink(outs[i].c_str());
	rmdir(dir.c_str());
}

#endif
