// The multiplayer fixture project (tests/fixtures/projects/multiplayer) run
// as four vexel processes on the loopback: a server and three clients. The
// server binds a free port and prints it; the clients connect to it. Every
// process prints a line for each remote call or set it ran, with the tree's
// id and the sender, and the whole exchange ends by itself. The expected
// lines of each process are built here from the ids the clients print.
// The unreliable call and set of each client may be lost on the way (ENet
// drops unreliable packets when it throttles), so they are expected at
// most once where they are sent to; where they run locally they must.
//
// With VEXEL_MP_WINE (the wine program) and VEXEL_MP_WINE_EXE (vexel.exe)
// in the environment, one of the clients is the Windows build under wine
// (scripts/test-windows.sh runs it so); without them that test skips.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/run_process.h"

namespace {

const int CLIENTS = 3;

std::string fixture_project() {
	return std::string(VEXEL_TEST_FIXTURES) + "/projects/multiplayer";
}

long long now_ms() {
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// A child process in its own process group with its standard output and
// error in files; killed with its group when still running at the end.
struct Child {
	pid_t pid = -1;
	int status = -1;
	bool exited = false;
	std::string out_path;
	std::string err_path;

	bool start(const std::vector<std::string> &p_argv, const std::string &p_dir, const std::string &p_name) {
		out_path = p_dir + "/" + p_name + ".out";
		err_path = p_dir + "/" + p_name + ".err";
		std::vector<char *> argv;
		for (const std::string &a : p_argv)
			argv.push_back(const_cast<char *>(a.c_str()));
		argv.push_back(nullptr);
		pid = fork();
		if (pid < 0)
			return false;
		if (pid == 0) {
			setpgid(0, 0);
			int in = open("/dev/null", O_RDONLY);
			int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			if (in < 0 || out < 0 || err < 0)
				_exit(126);
			dup2(in, 0);
			dup2(out, 1);
			dup2(err, 2);
			if (chdir(p_dir.c_str()) != 0)
				_exit(126);
			execv(argv[0], argv.data());
			_exit(127);
		}
		setpgid(pid, pid);
		return true;
	}
	// Whether it has ended (collected without waiting).
	bool poll() {
		if (exited || pid < 0)
			return true;
		if (waitpid(pid, &status, WNOHANG) == pid)
			exited = true;
		return exited;
	}
	void kill_group() {
		if (pid > 0 && !poll()) {
			kill(-pid, SIGKILL);
			waitpid(pid, &status, 0);
			exited = true;
		}
	}
	int exit_code() const { return exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
	std::string out() const { return strip_cr(read_file(out_path)); }
	std::string err() const { return strip_cr(read_file(err_path)); }
	static std::string strip_cr(std::string p_s) {
		p_s.erase(std::remove(p_s.begin(), p_s.end(), '\r'), p_s.end());
		return p_s;
	}
	~Child() { kill_group(); }
};

std::vector<std::string> split_lines(const std::string &p_text) {
	std::vector<std::string> lines;
	std::istringstream in(p_text);
	std::string line;
	while (std::getline(in, line))
		lines.push_back(line);
	return lines;
}

// The lines that have been ended: one still being written is not yet one.
std::vector<std::string> complete_lines(const std::string &p_text) {
	size_t end = p_text.rfind('\n');
	return end == std::string::npos ? std::vector<std::string>() : split_lines(p_text.substr(0, end + 1));
}

// p_lines without those of p_optional (lines that may or may not be
// there); each of those must be there once at most.
std::vector<std::string> without_optional(const std::vector<std::string> &p_lines, const std::vector<std::string> &p_optional, const std::string &p_report) {
	std::vector<std::string> kept;
	for (const std::string &l : p_lines)
		if (std::find(p_optional.begin(), p_optional.end(), l) == p_optional.end())
			kept.push_back(l);
	for (const std::string &o : p_optional)
		EXPECT_LE(std::count(p_lines.begin(), p_lines.end(), o), 1) << o << "\n"
																	<< p_report;
	return kept;
}

std::vector<std::string> sorted(std::vector<std::string> p_lines) {
	std::sort(p_lines.begin(), p_lines.end());
	return p_lines;
}

int index_of(const std::vector<std::string> &p_lines, const std::string &p_line) {
	auto it = std::find(p_lines.begin(), p_lines.end(), p_line);
	return it == p_lines.end() ? -1 : (int)(it - p_lines.begin());
}

std::string on(const std::string &p_what, int p_tree, int p_from) {
	return p_what + " on " + std::to_string(p_tree) + " from " + std::to_string(p_from);
}

// What the server prints, given the client ids sorted.
std::vector<std::string> expected_server(int p_port, const std::vector<int> &p_ids) {
	std::vector<std::string> want = { "server on Linux", "port " + std::to_string(p_port) };
	for (int id : p_ids) {
		std::string s = std::to_string(id);
		want.push_back("peer connected " + s + " on 1");
		// remote and master calls and sets reach the server (its own
		// node is the master); sync ones too; slave ones are refused, and
		// so is the call of a function not marked for remote calls.
		want.push_back(on("remote_hello " + s, 1, id));
		want.push_back(on("sync_hello " + s, 1, id));
		want.push_back(on("master_hello " + s, 1, id));
		want.push_back(on("remote_value " + s, 1, id));
		want.push_back(on("sync_value " + s, 1, id));
		want.push_back(on("master_value " + s, 1, id));
		want.push_back(on("client_done", 1, id));
		want.push_back("peer disconnected " + s + " on 1");
	}
	return want;
}

// The unreliable calls and sets the server may have run.
std::vector<std::string> optional_server(const std::vector<int> &p_ids) {
	std::vector<std::string> maybe;
	for (int id : p_ids) {
		maybe.push_back(on("unreliable_hello " + std::to_string(id), 1, id));
		maybe.push_back(on("unreliable_value " + std::to_string(id), 1, id));
	}
	return maybe;
}

// Those client p_rank may have run, from the other clients.
std::vector<std::string> optional_client(const std::vector<int> &p_ids, int p_rank) {
	std::vector<std::string> maybe;
	for (int r = 0; r < (int)p_ids.size(); r++) {
		if (r == p_rank)
			continue;
		std::string o = std::to_string(p_ids[r]);
		maybe.push_back(on("unreliable_hello " + o, p_ids[p_rank], p_ids[r]));
		maybe.push_back(on("unreliable_value " + o, p_ids[p_rank], p_ids[r]));
	}
	return maybe;
}

// What client p_rank (in the order of the ids) prints.
std::vector<std::string> expected_client(const std::vector<int> &p_ids, int p_rank, bool p_windows) {
	int me = p_ids[p_rank];
	std::string m = std::to_string(me);
	std::vector<std::string> want = {
		p_windows ? "client on Windows" : "client on Linux",
		"peer connected 1 on " + m,
		"connected to server as " + m,
		on("start", me, 1),
		// Its own sync and slave calls and sets run here too (this node
		// is not the master), outside any packet: no sender.
		on("sync_hello " + m, me, 0),
		on("slave_hello " + m, me, 0),
		on("sync_value " + m, me, 0),
		on("slave_value " + m, me, 0),
		on("unreliable_hello " + m, me, 0),
		on("unreliable_value " + m, me, 0),
		"heard all on " + m,
		// The server's last slave call and set run on every client.
		on("slave_hello 1", me, 1),
		on("slave_value 1", me, 1),
		on("leave", me, 1),
		"leaving " + m,
	};
	for (int r = 0; r < (int)p_ids.size(); r++) {
		if (r == p_rank)
			continue;
		int other = p_ids[r];
		std::string o = std::to_string(other);
		want.push_back("peer connected " + o + " on " + m);
		// Relayed by the server with the true sender; master calls and
		// sets are refused on a client.
		want.push_back(on("remote_hello " + o, me, other));
		want.push_back(on("sync_hello " + o, me, other));
		want.push_back(on("slave_hello " + o, me, other));
		want.push_back(on("remote_value " + o, me, other));
		want.push_back(on("sync_value " + o, me, other));
		want.push_back(on("slave_value " + o, me, other));
		// The clients with lower ids leave first.
		if (r < p_rank)
			want.push_back("peer disconnected " + o + " on " + m);
	}
	if (p_rank > 0)
		want.push_back(on("relay_ping " + std::to_string(p_ids[p_rank - 1]), me, p_ids[p_rank - 1]));
	if (p_rank < (int)p_ids.size() - 1)
		want.push_back(on("relay_pong", me, p_ids[p_rank + 1]));
	return want;
}

// One run: the server and three clients, p_wine_clients of them (the last
// ones) as vexel.exe under wine.
void run_exchange(int p_wine_clients, int p_limit_ms) {
	const char *wine = getenv("VEXEL_MP_WINE");
	const char *wine_exe = getenv("VEXEL_MP_WINE_EXE");
	std::string dir = make_temp_dir("vexel-mp");
	std::string project = fixture_project();
	std::vector<std::string> base = { "-ad", "Dummy", "-nowindow", "-path", project, "res://main.tscn" };

	Child server;
	std::vector<std::string> argv = { VEXEL_BINARY };
	argv.insert(argv.end(), base.begin(), base.end());
	argv.push_back("server");
	argv.push_back("0");
	ASSERT_TRUE(server.start(argv, dir, "server"));

	long long deadline = now_ms() + p_limit_ms;
	int port = 0;
	while (!port && now_ms() < deadline && !server.poll()) {
		for (const std::string &l : complete_lines(server.out()))
			if (l.rfind("port ", 0) == 0)
				port = atoi(l.c_str() + 5);
		if (!port)
			usleep(20000);
	}
	ASSERT_GT(port, 0) << "no port from the server: " << server.out() << server.err();

	Child clients[CLIENTS];
	bool windows[CLIENTS];
	for (int i = 0; i < CLIENTS; i++) {
		bool under_wine = i >= CLIENTS - p_wine_clients;
		windows[i] = under_wine;
		std::vector<std::string> cargv;
		if (under_wine) {
			std::string win_project = "Z:" + project;
			std::replace(win_project.begin(), win_project.end(), '/', '\\');
			cargv = { wine, wine_exe, "-ad", "Dummy", "-nowindow", "-path", win_project, "res://main.tscn" };
		} else {
			cargv = argv;
			cargv.resize(cargv.size() - 2);
		}
		cargv.push_back("client");
		cargv.push_back(std::to_string(port));
		ASSERT_TRUE(clients[i].start(cargv, dir, "client" + std::to_string(i)));
	}

	bool all_ended = false;
	while (!all_ended && now_ms() < deadline) {
		all_ended = server.poll();
		for (Child &c : clients)
			all_ended = c.poll() && all_ended;
		if (!all_ended)
			usleep(20000);
	}
	if (!all_ended) {
		server.kill_group();
		for (Child &c : clients)
			c.kill_group();
	}
	std::string report = "server:\n" + server.out() + server.err();
	for (int i = 0; i < CLIENTS; i++)
		report += "client " + std::to_string(i) + ":\n" + clients[i].out() + clients[i].err();
	ASSERT_TRUE(all_ended) << "the exchange did not end in time\n" << report;

	EXPECT_EQ(server.exit_code(), 0) << report;
	EXPECT_EQ(server.err(), "") << report;
	std::vector<int> ids;
	std::map<int, int> process_of_id;
	for (int i = 0; i < CLIENTS; i++) {
		EXPECT_EQ(clients[i].exit_code(), 0) << report;
		EXPECT_EQ(clients[i].err(), "") << report;
		std::vector<std::string> lines = split_lines(clients[i].out());
		int id = 0;
		for (const std::string &l : lines)
			if (l.rfind("connected to server as ", 0) == 0)
				id = atoi(l.c_str() + 23);
		ASSERT_GE(id, 2) << report;
		ids.push_back(id);
		process_of_id[id] = i;
	}
	std::sort(ids.begin(), ids.end());
	ASSERT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << report;

	std::vector<std::string> server_lines = split_lines(server.out());
	EXPECT_EQ(sorted(without_optional(server_lines, optional_server(ids), report)), sorted(expected_server(port, ids))) << report;
	// The port comes first.
	ASSERT_GE(server_lines.size(), 2u);
	EXPECT_EQ(server_lines[1], "port " + std::to_string(port));
	for (int r = 0; r < CLIENTS; r++) {
		SCOPED_TRACE(testing::Message() << "client " << ids[r]);
		std::vector<std::string> lines = split_lines(clients[process_of_id[ids[r]]].out());
		EXPECT_EQ(sorted(without_optional(lines, optional_client(ids, r), report)), sorted(expected_client(ids, r, windows[process_of_id[ids[r]]]))) << report;
		std::string m = std::to_string(ids[r]);
		// Order within one client: heard everything before it said so, the
		// server's last calls before it was told to leave, leaving last.
		int heard = index_of(lines, "heard all on " + m);
		int last_slave = index_of(lines, on("slave_hello 1", ids[r], 1));
		int leave = index_of(lines, on("leave", ids[r], 1));
		EXPECT_LT(index_of(lines, on("start", ids[r], 1)), heard);
		EXPECT_LT(heard, last_slave);
		EXPECT_LT(last_slave, leave);
		EXPECT_EQ(lines.empty() ? "" : lines.back(), "leaving " + m);
	}
	// Leaving, lowest id first, as the server saw it.
	int previous = -1;
	for (int id : ids) {
		int at = index_of(server_lines, "peer disconnected " + std::to_string(id) + " on 1");
		EXPECT_GT(at, previous) << report;
		previous = at;
	}
	remove_tree(dir);
}

} // namespace

TEST(MultiplayerProcesses, AServerAndThreeClientsCallAndSetInEveryMode) {
	run_exchange(0, 60000);
}

TEST(MultiplayerProcesses, AClientUnderWineTalksToLinuxProcesses) {
	if (!getenv("VEXEL_MP_WINE") || !getenv("VEXEL_MP_WINE_EXE"))
		GTEST_SKIP() << "VEXEL_MP_WINE and VEXEL_MP_WINE_EXE are not set (scripts/test-windows.sh sets them)";
	run_exchange(1, 120000);
}
