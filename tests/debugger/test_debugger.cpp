#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/io/marshalls.h"
#include "core/io/packet_peer.h"
#include "core/io/tcp_server.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "tests/harness/run_process.h"

// The script debuggers end to end: the console debugger of "vexel -d" fed
// on standard input; the remote debugger of "vexel -rdebug" driven by
// vexel-debug (itself driven through its standard input); and a hostile host
// that sends the game malformed commands.
//
// The game (tests/fixtures/debugger/game/main.vx): _init (line 13) calls
// add (lines 6-7) from line 15, prints "y is 15" on line 16, calls fail,
// whose line 11 is a script error, prints "after the error" and quits.

namespace {

// The engine's core for the hostile host: the Variant encoding and the
// sockets of the platform.
class CoreEnvironment : public ::testing::Environment {
	OS_Linux *os = nullptr;
	Globals *globals = nullptr;

public:
	void SetUp() override {
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
	}
	void TearDown() override {
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
	}
};

::testing::Environment *const core_env = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

const std::string game = std::string(VEXEL_TEST_FIXTURES) + "/debugger/game";

size_t count_of(const std::string &p_text, const std::string &p_what) {
	size_t n = 0;
	for (size_t at = p_text.find(p_what); at != std::string::npos; at = p_text.find(p_what, at + p_what.size()))
		n++;
	return n;
}

// p_first comes before p_second in p_text (both present).
bool in_order(const std::string &p_text, const std::string &p_first, const std::string &p_second) {
	size_t a = p_text.find(p_first);
	if (a == std::string::npos)
		return false;
	return p_text.find(p_second, a + p_first.size()) != std::string::npos;
}

class Debugger : public ::testing::Test {
protected:
	std::string home;
	ProcessOptions options;

	void SetUp() override {
		home = make_temp_dir("vexel-debugger");
		ASSERT_FALSE(home.empty());
		options.env_set.push_back("XDG_DATA_HOME=" + home);
		options.cwd = home;
		options.timeout_ms = 30000;
	}
	void TearDown() override {
		remove_tree(home);
	}

	// vexel-debug with p_input on its standard input, and the game connected
	// to it with p_game_args.
	void run_session(const std::string &p_input, const std::vector<std::string> &p_game_args, ProcessResult &r_host, ProcessResult &r_game) {
		const std::string port_file = home + "/port";
		ProcessOptions host_options = options;
		host_options.input = p_input;
		std::thread host([&]() {
			r_host = run_process(VEXEL_DEBUG_BINARY, { "--port", "0", "--port-file", port_file, "--timeout", "20" }, host_options);
		});
		std::string port;
		for (int i = 0; i < 1000 && port.empty(); i++) {
			std::string text = read_file(port_file);
			if (!text.empty() && text.back() == '\n')
				port = text.substr(0, text.size() - 1);
			else
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		if (!port.empty()) {
			std::vector<std::string> args = { "-path", game, "-nowindow", "-rdebug", "127.0.0.1:" + port };
			args.insert(args.end(), p_game_args.begin(), p_game_args.end());
			args.push_back("-s");
			args.push_back("res://main.vx");
			r_game = run_vexel(args, options);
		}
		host.join();
		ASSERT_FALSE(port.empty()) << r_host.out << r_host.err;
	}
};

TEST_F(Debugger, LocalConsoleStopsAtTheBreakpointAndAnswersCommands) {
	options.input = "bt\nlv\nmv\np x\ns\nbt\nlv\nn\nn\np y\nbr res://main.vx:16\nbogus\nc\nc\nc\n";
	ProcessResult r = run_vexel({ "-path", game, "-nowindow", "-d", "-bp", "res://main.vx:15", "-s", "res://main.vx" }, options);
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out) << r.out;
	EXPECT_EQ(r.exit_code, 0) << r.err;
	const std::string &o = r.out;
	EXPECT_NE(o.find("Debugger Break, Reason: 'Breakpoint'\n*Frame 0 - res://main.vx:15 in function '_init'"), std::string::npos) << o;
	EXPECT_NE(o.find("x: 10"), std::string::npos) << o; // locals and print
	EXPECT_NE(o.find("counter: 7"), std::string::npos) << o; // members
	// "s" steps into add; the stack then has both frames
	EXPECT_NE(o.find("*Frame 0 - res://main.vx:6 in function 'add'\n Frame 1 - res://main.vx:15 in function '_init'"), std::string::npos) << o;
	EXPECT_NE(o.find("a: 10\n"), std::string::npos) << o;
	EXPECT_NE(o.find("b: 5\n"), std::string::npos) << o;
	// two "n" leave add for line 16 of _init, where y is set
	EXPECT_NE(o.find("*Frame 0 - res://main.vx:16 in function '_init'"), std::string::npos) << o;
	EXPECT_NE(o.find("y: 15"), std::string::npos) << o;
	EXPECT_NE(o.find("BreakPoint at res://main.vx:16"), std::string::npos) << o;
	EXPECT_NE(o.find("Error: Invalid command"), std::string::npos) << o;
	// the script error stops it too, with the error as the reason
	EXPECT_NE(o.find("Debugger Break, Reason: 'Invalid get index 'missing' (on base: 'Dictionary').'\n*Frame 0 - res://main.vx:11 in function 'fail'"), std::string::npos) << o;
	EXPECT_TRUE(in_order(o, "y is 15", "after the error")) << o;
}

TEST_F(Debugger, LocalConsoleRunsOnWhenItsInputEnds) {
	options.input = "bt\n";
	ProcessResult r = run_vexel({ "-path", game, "-nowindow", "-d", "-bp", "res://main.vx:15", "-s", "res://main.vx" }, options);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_NE(r.out.find("after the error"), std::string::npos) << r.out;
	EXPECT_EQ(count_of(r.out, "Debugger Break"), 1u) << r.out;
}

TEST_F(Debugger, RemoteSessionThroughVexelDebug) {
	ProcessResult host, g;
	run_session("bt\nprint x\nstep\nbt\nlocals\nnext\nnext\nprint y\ncontinue\nbt\ncontinue\n", { "-bp", "res://main.vx:15" }, host, g);
	EXPECT_FALSE(g.timed_out) << g.out << g.err;
	EXPECT_EQ(g.exit_code, 0) << g.err;
	EXPECT_FALSE(host.timed_out) << host.out;
	EXPECT_EQ(host.exit_code, 0) << host.err;
	const std::string &o = host.out;
	EXPECT_NE(o.find("Stopped (Breakpoint) at res://main.vx:15 in function '_init'"), std::string::npos) << o;
	EXPECT_NE(o.find("x: 10"), std::string::npos) << o;
	EXPECT_NE(o.find("Stopped (Breakpoint) at res://main.vx:6 in function 'add'"), std::string::npos) << o;
	EXPECT_NE(o.find("*Frame 0 - res://main.vx:6 in function 'add'\n Frame 1 - res://main.vx:15 in function '_init'"), std::string::npos) << o;
	EXPECT_NE(o.find("  counter: 7"), std::string::npos) << o;
	EXPECT_NE(o.find("  a: 10"), std::string::npos) << o;
	EXPECT_NE(o.find("Stopped (Breakpoint) at res://main.vx:16 in function '_init'"), std::string::npos) << o;
	EXPECT_NE(o.find("y: 15"), std::string::npos) << o;
	// the printed output and the script error reach the host, in order
	EXPECT_TRUE(in_order(o, "y is 15", "SCRIPT ERROR: Invalid get index 'missing' (on base: 'Dictionary').\n   At: res://main.vx:11 in function 'fail'")) << o;
	EXPECT_TRUE(in_order(o, "SCRIPT ERROR", "after the error")) << o;
	EXPECT_NE(o.find("the game disconnected"), std::string::npos) << o;
}

TEST_F(Debugger, BreakpointsFromTheHostAndTheProfiler) {
	ProcessResult host, g;
	// "-profile" profiles from the start; the totals reach the host at exit
	run_session("wait\nbreak main.vx:7\ncontinue\nbt\ncontinue\ncontinue\n", { "-profile", "-bp", "res://main.vx:15" }, host, g);
	EXPECT_EQ(g.exit_code, 0) << g.err;
	const std::string &o = host.out;
	EXPECT_NE(o.find("Breakpoint at res://main.vx:7"), std::string::npos) << o;
	EXPECT_NE(o.find("Stopped (Breakpoint) at res://main.vx:7 in function 'add'"), std::string::npos) << o;
	EXPECT_NE(o.find("PROFILING ALRIGHT!"), std::string::npos) << o;
	// the costliest first: _init holds the time of the calls it makes
	EXPECT_NE(o.find("  1. res://main.vx::_init:13  calls: 1"), std::string::npos) << o;
	EXPECT_NE(o.find("res://main.vx::add:5  calls: 1"), std::string::npos) << o;
	EXPECT_NE(o.find("res://main.vx::fail:9  calls: 1"), std::string::npos) << o;
}

TEST_F(Debugger, AHostThatLeavesWhileTheGameIsStoppedLetsItRunOn) {
	ProcessResult host, g;
	run_session("wait\nquit\n", { "-bp", "res://main.vx:15" }, host, g);
	EXPECT_FALSE(g.timed_out) << g.out;
	EXPECT_EQ(g.exit_code, 0) << g.err;
	EXPECT_NE(g.out.find("y is 15"), std::string::npos) << g.out;
	EXPECT_NE(g.out.find("after the error"), std::string::npos) << g.out;
	EXPECT_NE(g.err.find("the debugging host disconnected, continuing"), std::string::npos) << g.err;
	EXPECT_NE(host.out.find("Stopped (Breakpoint) at res://main.vx:15"), std::string::npos) << host.out;
}

// The hostile host: the game stops at the breakpoint and gets malformed
// commands, then a valid one that must still be answered, then a packet
// length no buffer can hold.
class HostileHost {
	Ref<TCP_Server> server;
	Ref<StreamPeerTCP> peer;
	Ref<PacketPeerStream> packets;

public:
	int port = 0;
	std::vector<std::string> names; // of the messages received
	bool answered = false; // the stack dump after the garbage came

	bool listen() {
		server = TCP_Server::create_ref();
		List<String> hosts;
		hosts.push_back("127.0.0.1");
		if (server->listen(0, IP_Address::TYPE_ANY, &hosts) != OK)
			return false;
		port = server->get_listening_port();
		return true;
	}

	bool next_var(Variant &r_v, uint64_t p_deadline) {
		while (OS::get_singleton()->get_ticks_msec() < p_deadline && peer->is_connected()) {
			if (packets->get_available_packet_count() > 0)
				return packets->get_var(r_v) == OK;
			OS::get_singleton()->delay_usec(2000);
		}
		return false;
	}

	// Messages until p_name arrives.
	bool wait_for(const std::string &p_name, uint64_t p_deadline) {
		while (true) {
			Variant name, count;
			if (!next_var(name, p_deadline) || !next_var(count, p_deadline))
				return false;
			int n = count;
			for (int i = 0; i < n; i++) {
				Variant v;
				if (!next_var(v, p_deadline))
					return false;
			}
			std::string s = String(name).utf8().get_data();
			names.push_back(s);
			if (s == p_name)
				return true;
		}
	}

	void send(const Variant &p_v) { packets->put_var(p_v); }
	static Array cmd(const Variant &a, const Variant &b = Variant(), const Variant &c = Variant(), const Variant &d = Variant()) {
		Array r;
		r.push_back(a);
		if (b.get_type() != Variant::NIL)
			r.push_back(b);
		if (c.get_type() != Variant::NIL)
			r.push_back(c);
		if (d.get_type() != Variant::NIL)
			r.push_back(d);
		return r;
	}

	void serve() {
		uint64_t deadline = OS::get_singleton()->get_ticks_msec() + 20000;
		while (!server->is_connection_available() && OS::get_singleton()->get_ticks_msec() < deadline)
			OS::get_singleton()->delay_usec(5000);
		if (!server->is_connection_available())
			return;
		peer = server->take_connection();
		packets = Ref<PacketPeerStream>(memnew(PacketPeerStream));
		packets->set_stream_peer(peer);
		if (!wait_for("debug_enter", deadline))
			return;
		send(5); // not an Array
		send(Array()); // empty
		send(cmd(42)); // no command name
		send(cmd("get_stack_frame_vars")); // no level
		send(cmd("get_stack_frame_vars", "zero")); // a level of the wrong type
		send(cmd("get_stack_frame_vars", 99)); // a level that does not exist
		send(cmd("get_stack_frame_vars", -1));
		send(cmd("get_stack_frame_vars", 1 << 30, 2, 3));
		send(cmd("breakpoint", 5, "x", 1)); // wrong types
		send(cmd("breakpoint", "res://main.vx", -4, true)); // a negative line
		send(cmd("inspect_object", "abc"));
		send(cmd("inspect_object", 123456789)); // no such object
		send(cmd("set_object_property", 1));
		send(cmd("live_node_prop", 1));
		send(cmd("start_profiling", "many"));
		send(cmd("no_such_command", 1, 2));
		// a packet that is not a Variant at all
		uint8_t junk[12] = { 0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4, 5, 6, 7, 8 };
		packets->put_packet(junk, sizeof(junk));
		// a String claiming far more bytes than the packet has
		uint8_t short_string[8] = { 4, 0, 0, 0, 0xff, 0xff, 0xff, 0x0f };
		packets->put_packet(short_string, sizeof(short_string));
		send(cmd("get_stack_dump"));
		answered = wait_for("stack_dump", deadline);
		// a length no packet buffer can hold: the game drops the host
		uint8_t huge[8] = { 0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0 };
		peer->put_data(huge, sizeof(huge));
		Variant v;
		while (next_var(v, deadline)) {
		}
	}
};

TEST_F(Debugger, HostilePacketsAreRefusedAndTheGameRunsOn) {
	HostileHost h;
	ASSERT_TRUE(h.listen());
	std::thread host([&]() { h.serve(); });
	ProcessResult g = run_vexel({ "-path", game, "-nowindow", "-rdebug", "127.0.0.1:" + std::to_string(h.port), "-bp", "res://main.vx:15", "-s", "res://main.vx" }, options);
	host.join();
	EXPECT_FALSE(g.timed_out) << g.out << g.err;
	EXPECT_EQ(g.exit_code, 0) << g.err;
	EXPECT_EQ(g.term_signal, 0);
	EXPECT_TRUE(h.answered);
	EXPECT_NE(g.out.find("after the error"), std::string::npos) << g.out;
	const std::string &e = g.err;
	EXPECT_NE(e.find("Condition ' var.get_type()!=Variant::ARRAY ' is true. Continuing..:"), std::string::npos) << e;
	EXPECT_NE(e.find("Condition ' cmd.size()==0 ' is true. Continuing..:"), std::string::npos) << e;
	EXPECT_NE(e.find("Condition ' cmd[0].get_type()!=Variant::STRING ' is true. Continuing..:"), std::string::npos) << e;
	EXPECT_NE(e.find("Condition ' cmd.size()!=1 ' is true. Continuing..:"), std::string::npos) << e;
	EXPECT_NE(e.find("Condition ' err != OK ' is true. Continuing..:"), std::string::npos) << e;
	EXPECT_NE(e.find("the debugging host disconnected, continuing"), std::string::npos) << e;
}

// A host editing the running scene (tests/fixtures/debugger/live): it sets
// a property, creates a node, removes one, asks for the video memory and
// finally creates the node whose appearance makes the game quit. Hostile
// paths in between must change nothing.
class LiveHost {
	Ref<TCP_Server> server;
	Ref<StreamPeerTCP> peer;
	Ref<PacketPeerStream> packets;

public:
	int port = 0;
	bool connected = false;
	Array video_mem; // the records of "message:video_mem"

	bool listen() {
		server = TCP_Server::create_ref();
		List<String> hosts;
		hosts.push_back("127.0.0.1");
		if (server->listen(0, IP_Address::TYPE_ANY, &hosts) != OK)
			return false;
		port = server->get_listening_port();
		return true;
	}

	bool next_var(Variant &r_v, uint64_t p_deadline) {
		while (OS::get_singleton()->get_ticks_msec() < p_deadline && peer->is_connected()) {
			if (packets->get_available_packet_count() > 0)
				return packets->get_var(r_v) == OK;
			OS::get_singleton()->delay_usec(2000);
		}
		return false;
	}

	bool wait_for(const std::string &p_name, uint64_t p_deadline, Array *r_args = nullptr) {
		while (true) {
			Variant name, count;
			if (!next_var(name, p_deadline) || !next_var(count, p_deadline))
				return false;
			Array args;
			int n = count;
			for (int i = 0; i < n; i++) {
				Variant v;
				if (!next_var(v, p_deadline))
					return false;
				args.push_back(v);
			}
			if (String(name).utf8().get_data() == p_name) {
				if (r_args)
					*r_args = args;
				return true;
			}
		}
	}

	void send(const Array &p_cmd) { packets->put_var(p_cmd); }
	static Array cmd(const Variant &a, const Variant &b, const Variant &c = Variant(), const Variant &d = Variant()) {
		Array r;
		r.push_back(a);
		r.push_back(b);
		if (c.get_type() != Variant::NIL)
			r.push_back(c);
		if (d.get_type() != Variant::NIL)
			r.push_back(d);
		return r;
	}

	void serve() {
		uint64_t deadline = OS::get_singleton()->get_ticks_msec() + 20000;
		while (!server->is_connection_available() && OS::get_singleton()->get_ticks_msec() < deadline)
			OS::get_singleton()->delay_usec(5000);
		if (!server->is_connection_available())
			return;
		connected = true;
		peer = server->take_connection();
		packets = Ref<PacketPeerStream>(memnew(PacketPeerStream));
		packets->set_stream_peer(peer);
		// the game prints its state from its first frames on
		if (!wait_for("output", deadline))
			return;
		send(cmd("live_set_root", NodePath("/root/Main"), "res://main.tscn"));
		send(cmd("live_node_path", NodePath("Box"), 1));
		send(cmd("live_node_path", NodePath("../.."), 2)); // out of the scene: refused
		send(cmd("live_node_prop", 1, "position", Vector2(5, 7)));
		send(cmd("live_node_prop", 2, "name", "Hijacked"));
		send(cmd("live_create_node", NodePath("."), "Node", "Fresh"));
		send(cmd("live_create_node", NodePath("/root"), "Node", "Outside")); // absolute: refused
		send(cmd("live_create_node", NodePath("."), "File", "NotANode")); // not a node: refused
		send(cmd("live_instance_node", NodePath("."), "/etc/passwd", "Bad")); // not res://: refused
		send(cmd("live_remove_node", NodePath("Gone")));
		send(cmd("live_remove_node", NodePath("."))); // the scene itself stays
		Array req;
		req.push_back("request_video_mem");
		send(req);
		Array mem;
		if (wait_for("message:video_mem", deadline, &mem))
			video_mem = mem;
		// let a state line show the edits, then end the game
		OS::get_singleton()->delay_usec(300000);
		send(cmd("live_create_node", NodePath("."), "Node", "Quit"));
		Variant v;
		while (next_var(v, deadline)) {
		}
	}
};

TEST_F(Debugger, LiveEditsChangeTheRunningScene) {
	LiveHost h;
	ASSERT_TRUE(h.listen());
	std::thread host([&]() { h.serve(); });
	const std::string live = std::string(VEXEL_TEST_FIXTURES) + "/debugger/live";
	ProcessResult g = run_vexel({ "-path", live, "-nowindow", "-rdebug", "127.0.0.1:" + std::to_string(h.port) }, options);
	host.join();
	EXPECT_TRUE(h.connected);
	EXPECT_FALSE(g.timed_out) << g.out << g.err;
	EXPECT_EQ(g.exit_code, 0) << g.err;
	const std::string &o = g.out;
	// the first state and an edited one
	EXPECT_NE(o.find("state: box at (0, 0) children [Box, Gone]"), std::string::npos) << o;
	EXPECT_NE(o.find("state: box at (5, 7) children [Box, Fresh]"), std::string::npos) << o;
	EXPECT_EQ(o.find("Outside"), std::string::npos) << o;
	EXPECT_EQ(o.find("NotANode"), std::string::npos) << o;
	EXPECT_EQ(o.find("Hijacked"), std::string::npos) << o;
	EXPECT_NE(o.find("quitting, Quit node: True"), std::string::npos) << o; // ended by the created node
	// video memory: the loaded 2x2 RGBA texture (path, type, format, bytes)
	ASSERT_EQ(h.video_mem.size(), 4) << g.err;
	EXPECT_EQ(String(h.video_mem[0]), String("res://icon.tres"));
	EXPECT_EQ(String(h.video_mem[1]), String("ImageTexture"));
	EXPECT_EQ(String(h.video_mem[2]), String("RGBA"));
	EXPECT_EQ(int(h.video_mem[3]), 16);
}

} // namespace
