// vexel-debug: a command-line host for the remote script debugger.
//
// It listens for a game started with "-rdebug host:port", prints what the
// game prints and the errors it reports, and reads debugger commands from
// standard input, one a line ("help" lists them). Commands that look at the
// stopped game (bt, locals, print, step, next, continue) wait until the game
// is stopped, so a prepared list of commands can be piped in.

#include "core/globals.h"
#include "core/io/marshalls.h"
#include "core/io/packet_peer.h"
#include "core/io/tcp_server.h"
#include "core/object_type_db.h"
#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/register_core_types.h"

#ifdef _WIN32
#include "platform/windows/os_windows.h"
#else
#include "platform/linux/os_linux.h"
#endif

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The most items one message from the game may announce.
const int MAX_MESSAGE_ITEMS = 1 << 20;

// Copies the bytes out, because the buffer behind get_data() belongs to a temporary that is gone
// once the return is done.
std::string u8(const String &p_text) {
	return std::string(p_text.utf8().get_data());
}

// Flushes after the line, so a program reading the host through a pipe sees it at once.
void out(const String &p_text) {
	fputs(u8(p_text).c_str(), stdout);
	fputc('\n', stdout);
	fflush(stdout);
}

// Standard input, read on a thread of its own.
struct InputQueue {
	// Guards both lines and closed; main creates it before the reader thread starts.
	Mutex *mutex = nullptr;
	std::vector<std::string> lines;
	bool closed = false;
};

// The lock is held for the push and not for fgets, which may block for long, so main can look at
// the queue while nobody types. Entries keep their newline; main strips it.
void _read_input(void *p_ud) {
	InputQueue *q = static_cast<InputQueue *>(p_ud);
	char buf[4096];
	while (fgets(buf, sizeof(buf), stdin)) {
		q->mutex->lock();
		q->lines.push_back(buf);
		q->mutex->unlock();
	}
	// Set after the last push, so whoever finds closed true and lines empty under one lock knows
	// that no command is still to come.
	q->mutex->lock();
	q->closed = true;
	q->mutex->unlock();
}

// One row of the profile. Both times are kept in seconds and turned into milliseconds when
// printed.
struct FunctionCost {
	String signature;
	int calls = 0;
	double total = 0;
	double self = 0;
};

// Holds the connection and what is known of the stopped game. It has no lock: main's thread makes
// all the calls, and the reader thread touches nothing but InputQueue. Messages go through
// handle(), whether poll() reads them or a command that is waiting for its reply.
class DebugHost {
	Ref<StreamPeerTCP> peer;
	Ref<PacketPeerStream> packets;

	bool stopped = false;
	// Picks the wording when the game stops; the stepping commands do not look at it.
	bool can_continue = true;
	String reason;
	int frame = 0; // the selected stack level
	// Replaced whole by fetch_stack() and not cleared when the game runs on, so read it only while
	// stopped.
	Array stack; // of the last "stack_dump"

	Map<int, String> signatures; // profiler index -> function

public:
	bool connected() const { return peer.is_valid() && peer->is_connected() && packets->get_stream_peer().is_valid(); }
	bool is_stopped() const { return stopped; }

	void attach(const Ref<StreamPeerTCP> &p_peer) {
		peer = p_peer;
		packets = Ref<PacketPeerStream>(memnew(PacketPeerStream));
		packets->set_stream_peer(peer);
	}

	void close() {
		if (peer.is_valid())
			peer->disconnect();
	}

	// Drops the command quietly when the connection is gone; callers that wait for a reply find
	// that out in their own loops.
	void send(const Array &p_cmd) {
		if (connected())
			packets->put_var(p_cmd);
	}

	// The next Variant from the game; false when the game went away.
	bool next_var(Variant &r_var) {
		// what arrived before the game closed the connection is still read
		while (true) {
			if (packets.is_valid() && packets->get_available_packet_count() > 0)
				return packets->get_var(r_var) == OK;
			if (!connected())
				return false;
			// Sleeps 2 ms between looks, so that waiting does not keep a processor core busy.
			OS::get_singleton()->delay_usec(2000);
		}
	}

	// One whole message: its name and its items.
	bool read_message(String &r_name, Array &r_items) {
		// Name, count and items each travel as a Variant of their own: "output", 2, "a", "b" is
		// one message read with four calls of next_var().
		Variant name, count;
		if (!next_var(name) || !next_var(count))
			return false;
		if (name.get_type() != Variant::STRING || count.get_type() != Variant::INT) {
			out("vexel-debug: malformed message from the game, disconnecting.");
			close();
			return false;
		}
		int n = count;
		// Checked before any item is read. A wrong count would leave the reader at an unknown
		// place in the stream, so the connection is given up rather than resumed.
		if (n < 0 || n > MAX_MESSAGE_ITEMS) {
			out("vexel-debug: message '" + String(name) + "' announces " + itos(n) + " items, disconnecting.");
			close();
			return false;
		}
		r_name = name;
		r_items.clear();
		for (int i = 0; i < n; i++) {
			Variant v;
			if (!next_var(v))
				return false;
			r_items.push_back(v);
		}
		return true;
	}

	// Handles every message that has arrived.
	void poll() {
		// Returns at once when nothing has arrived, but after the first packet of a message
		// read_message() blocks for the rest of it.
		while (packets.is_valid() && packets->get_available_packet_count() > 0) {
			String name;
			Array items;
			if (!read_message(name, items))
				return;
			handle(name, items);
		}
	}

	// Waits for the message named p_name, handling the others meanwhile.
	bool wait_for(const String &p_name, Array &r_items) {
		while (connected()) {
			String name;
			Array items;
			if (!read_message(name, items))
				return false;
			// Handled before the name is compared, so the state is already up to date on return:
			// after waiting for "debug_exit", stopped is false.
			handle(name, items);
			if (name == p_name) {
				r_items = items;
				return true;
			}
		}
		return false;
	}

	// Prints nothing for a level outside the stack or an entry that is not a dictionary. The star
	// marks the selected level.
	void print_frame(int p_level) {
		if (p_level < 0 || p_level >= stack.size() || stack[p_level].get_type() != Variant::DICTIONARY)
			return;
		Dictionary d = stack[p_level];
		out(String(p_level == frame ? "*" : " ") + "Frame " + itos(p_level) + " - " + String(d["file"]) + ":" + itos(d["line"]) + " in function '" + String(d["function"]) + "'");
	}

	void handle(const String &p_name, const Array &p_items) {
		if (p_name == "output") {
			for (int i = 0; i < p_items.size(); i++) {
				String s = p_items[i];
				fputs(u8(s).c_str(), stdout);
				// Text that already ends its line gets no second newline.
				if (!s.ends_with("\n"))
					fputc('\n', stdout);
			}
			fflush(stdout);
		} else if (p_name == "error") {
			if (p_items.size() < 2 || p_items[0].get_type() != Variant::ARRAY)
				return;
			Array e = p_items[0];
			if (e.size() < 10)
				return;
			// Entry 8 is the preferred text, with entry 7 used when it is empty.
			String text = String(e[8]) != "" ? String(e[8]) : String(e[7]);
			out(String(bool(e[9]) ? "WARNING: " : "ERROR: ") + String(e[4]) + ": " + text);
			out("   At: " + String(e[5]) + ":" + itos(e[6]));
			// Pairs start at item 2, and an unpaired last item is left out: with 7 items, i takes
			// 2 and 4, and item 6 is not printed.
			for (int i = 2; i + 1 < p_items.size(); i += 2)
				out("   Script: " + String(p_items[i]) + ":" + itos(p_items[i + 1]));
		} else if (p_name == "debug_enter") {
			stopped = true;
			can_continue = p_items.size() > 0 ? bool(p_items[0]) : true;
			reason = p_items.size() > 1 ? String(p_items[1]) : String();
			frame = 0;
			// Has to come before the location is built, since stack still holds the dump of the
			// previous stop. It reads on from the connection while this message is being handled,
			// so handle() can be entered again from here.
			fetch_stack();
			String where;
			if (stack.size() && stack[0].get_type() == Variant::DICTIONARY) {
				Dictionary d = stack[0];
				where = String(d["file"]) + ":" + itos(d["line"]) + " in function '" + String(d["function"]) + "'";
			}
			if (can_continue) {
				out("Stopped (" + reason + ") at " + where);
			} else {
				out("SCRIPT ERROR: " + reason);
				out("   At: " + where);
			}
		} else if (p_name == "debug_exit") {
			stopped = false;
		} else if (p_name == "profile_sig") {
			if (p_items.size() == 2 && p_items[1].get_type() == Variant::INT)
				signatures[int(p_items[1])] = p_items[0];
		} else if (p_name == "profile_total") {
			print_profile(p_items);
		} else if (p_name.begins_with("message:")) {
			// The prefix is 8 characters long, so "message:score" prints as "score" followed by
			// the items.
			out("MESSAGE: " + p_name.substr(8, p_name.length()) + " " + String(Variant(p_items)));
		}
		// "performance", "profile_frame", "stack_dump" and the rest need no words
	}

	// Unlike wait_for(), it keeps the reply for itself and passes just the other messages to
	// handle(), which does nothing with a "stack_dump".
	void fetch_stack() {
		Array cmd;
		cmd.push_back("get_stack_dump");
		send(cmd);
		Array items;
		// the dump comes before anything else the stopped game sends
		while (connected()) {
			String name;
			if (!read_message(name, items))
				return;
			if (name == "stack_dump") {
				stack = items;
				return;
			}
			handle(name, items);
		}
	}

	void print_profile(const Array &p_items) {
		// frames, frame time, idle, fixed, fixed frame, script time, 0, count
		if (p_items.size() < 8)
			return;
		int count = p_items[7];
		std::vector<FunctionCost> costs;
		// Each function takes four items after the eight of the header, and the second test stops
		// at the last complete group. With 16 items and a count of 5, i = 0 reads 8 to 11, i = 1
		// reads 12 to 15, and i = 2 would need item 19, so the loop ends.
		for (int i = 0; i < count && 8 + i * 4 + 3 < p_items.size(); i++) {
			FunctionCost c;
			int sig = p_items[8 + i * 4];
			// An index whose "profile_sig" has not been seen is shown as "?"; asking has() first
			// keeps the lookup from needing an entry.
			c.signature = signatures.has(sig) ? signatures[sig] : String("?");
			c.calls = p_items[8 + i * 4 + 1];
			c.total = p_items[8 + i * 4 + 2];
			c.self = p_items[8 + i * 4 + 3];
			costs.push_back(c);
		}
		std::sort(costs.begin(), costs.end(), [](const FunctionCost &a, const FunctionCost &b) { return a.total > b.total; });
		out("Profile: top " + itos(costs.size()) + " functions by total time (script time " + rtos(double(p_items[5]) * 1000.0) + " ms)");
		for (size_t i = 0; i < costs.size(); i++)
			out("  " + itos(i + 1) + ". " + costs[i].signature + "  calls: " + itos(costs[i].calls) + "  total: " + rtos(costs[i].total * 1000.0) + " ms  self: " + rtos(costs[i].self * 1000.0) + " ms");
	}

	// Asks for the whole selected level even when one name is wanted, and picks that name out
	// here.
	void show_vars(bool p_only_one, const String &p_name) {
		Array cmd;
		cmd.push_back("get_stack_frame_vars");
		cmd.push_back(frame);
		send(cmd);
		Array items;
		if (!wait_for("stack_frame_vars", items))
			return;
		// member count, name/value pairs, local count, name/value pairs
		int at = 0;
		bool found = false;
		// The position carries over from members to locals. For 2, "a", 1, "b", 2, 1, "c", 3 the
		// first pass reads the count at 0 and pairs at 1 and 3; the second finds its count at 5
		// and its pair at 6.
		for (int pass = 0; pass < 2 && at < items.size(); pass++) {
			int n = items[at++];
			if (!p_only_one)
				out(pass == 0 ? "Members:" : "Locals:");
			for (int i = 0; i < n && at + 1 < items.size(); i++, at += 2) {
				String name = items[at];
				String value = items[at + 1].get_type() == Variant::NIL ? String("null") : String(items[at + 1]);
				if (!p_only_one)
					out("  " + name + ": " + value);
				else if (name == p_name || name == "*" + p_name) {
					// The search goes on after a match, so a member and a local of the same name
					// are both printed, the member first.
					out(p_name + ": " + value);
					found = true;
				}
			}
		}
		if (p_only_one && !found)
			out("No variable '" + p_name + "' in frame " + itos(frame) + ".");
	}

	// "file:line" (split at the last ":"), "res://" added when missing.
	static bool parse_location(const String &p_text, String &r_file, int &r_line) {
		int sp = p_text.find_last(":");
		// Refuses text with no colon (-1) and text with nothing before it (0).
		if (sp <= 0)
			return false;
		String l = p_text.substr(sp + 1, p_text.length());
		if (!l.is_valid_integer() || l.to_int() < 0)
			return false;
		r_file = p_text.substr(0, sp);
		if (!r_file.begins_with("res://"))
			r_file = "res://" + r_file;
		r_line = l.to_int();
		return true;
	}

	// run() does not check this itself; main asks before it takes a line off the queue. A new
	// command that reads the stopped game must be listed here, along with its short form, or it
	// would run while the game is going.
	static bool needs_stop(const String &p_cmd) {
		return p_cmd == "wait" || p_cmd == "bt" || p_cmd == "stack" || p_cmd == "frame" || p_cmd == "fr" || p_cmd == "locals" || p_cmd == "vars" || p_cmd == "print" || p_cmd == "p" || p_cmd == "step" || p_cmd == "s" || p_cmd == "next" || p_cmd == "n" || p_cmd == "continue" || p_cmd == "c";
	}

	// Runs one command line; false when the host should end.
	bool run(const String &p_line) {
		String line = p_line.strip_edges();
		if (line == "" || line.begins_with("#"))
			return true;
		String cmd = line, arg;
		int space = line.find(" ");
		if (space != -1) {
			cmd = line.substr(0, space);
			arg = line.substr(space + 1, line.length()).strip_edges();
		}
		// Echoed so that the output of a piped list shows which command each answer belongs to.
		out("(vexel-debug) " + line);

		if (cmd == "wait") {
			// only waits for the game to stop
		} else if (cmd == "quit" || cmd == "q") {
			return false;
		} else if (cmd == "help") {
			out("Commands:");
			out("  break FILE:LINE     set a breakpoint (b)");
			out("  delete FILE:LINE    remove a breakpoint");
			out("  bt                  show the stack of the stopped game (stack)");
			out("  frame N             select stack level N (fr)");
			out("  locals              members and locals of the selected level (vars)");
			out("  print NAME          one member or local of the selected level (p)");
			out("  step                run to the next line, into calls (s)");
			out("  next                run to the next line, over calls (n)");
			out("  continue            run on (c)");
			out("  pause               stop the game where it is");
			out("  wait                wait until the game stops");
			out("  profile start [N]   start the profiler (N functions a frame, 16 by default)");
			out("  profile stop        stop it and show the functions that cost the most");
			out("  quit                disconnect (a stopped game runs on) (q)");
		} else if (cmd == "break" || cmd == "b" || cmd == "delete") {
			String file;
			int l = 0;
			if (!parse_location(arg, file, l)) {
				out("Usage: " + cmd + " FILE:LINE");
				return true;
			}
			Array c;
			c.push_back("breakpoint");
			c.push_back(file);
			c.push_back(l);
			// True sets the breakpoint, false removes it.
			c.push_back(cmd != "delete");
			send(c);
			out(String(cmd == "delete" ? "Removed breakpoint at " : "Breakpoint at ") + file + ":" + itos(l));
		} else if (cmd == "bt" || cmd == "stack") {
			fetch_stack();
			for (int i = 0; i < stack.size(); i++)
				print_frame(i);
		} else if (cmd == "frame" || cmd == "fr") {
			int f = arg.to_int();
			// With three levels, 0 to 2 are accepted. The stack tested is the last one fetched.
			if (!arg.is_valid_integer() || f < 0 || f >= stack.size()) {
				out("Error: Invalid frame.");
			} else {
				frame = f;
				print_frame(frame);
			}
		} else if (cmd == "locals" || cmd == "vars") {
			show_vars(false, String());
		} else if (cmd == "print" || cmd == "p") {
			if (arg == "")
				out("Usage: print NAME");
			else
				show_vars(true, arg);
		} else if (cmd == "step" || cmd == "s" || cmd == "next" || cmd == "n" || cmd == "continue" || cmd == "c") {
			// Short forms are spelled out, as the full word is what gets sent.
			String c = cmd == "s" ? "step" : cmd == "n" ? "next" : cmd == "c" ? "continue" : cmd;
			Array a;
			a.push_back(c);
			send(a);
			Array items;
			// Waits until the game has left this stop. Otherwise stopped would still be true when
			// main looks at the next line, and a "bt" after "step" would be run against the old
			// stop.
			wait_for("debug_exit", items);
		} else if (cmd == "pause") {
			Array a;
			a.push_back("break");
			// Does not wait: stopped turns true when "debug_enter" is handled later, so a prepared
			// list can put "wait" next.
			send(a);
		} else if (cmd == "profile") {
			Array a;
			if (arg.begins_with("start")) {
				a.push_back("start_profiling");
				// "start 32" leaves 32; what is not an integer, as in "start abc", gives 16.
				String n = arg.substr(5, arg.length()).strip_edges();
				a.push_back(n.is_valid_integer() ? n.to_int() : 16);
			} else if (arg == "stop") {
				// The table is printed by handle() when "profile_total" arrives, not by this
				// command.
				a.push_back("stop_profiling");
			} else {
				out("Usage: profile start [N] | profile stop");
				return true;
			}
			send(a);
		} else {
			out("Unknown command '" + cmd + "', enter \"help\" for the list.");
		}
		return true;
	}
};

void usage() {
	fputs("Usage: vexel-debug [--port N] [--listen ADDRESS] [--port-file PATH] [--timeout SECONDS]\n"
		  "Listens for a game started with -rdebug ADDRESS:PORT (port 6007 by default;\n"
		  "0 picks a free one, written to the port file) and reads debugger commands\n"
		  "from standard input (\"help\" lists them).\n",
			stderr);
}

} // namespace

// Returns 2 for bad arguments and 1 when listening fails or no game connects in time. Once a game
// has connected, the process ends through _Exit with 0.
int main(int argc, char **argv) {
	int port = 6007;
	std::string listen_on = "127.0.0.1";
	std::string port_file;
	int timeout_s = 0; // waiting for the game: 0 waits for ever
	for (int i = 1; i < argc; i++) {
		std::string a = argv[i];
		// An option given last, without its value, falls through to the usage text.
		bool more = i + 1 < argc;
		if (a == "--port" && more)
			port = atoi(argv[++i]);
		else if (a == "--listen" && more)
			listen_on = argv[++i];
		else if (a == "--port-file" && more)
			port_file = argv[++i];
		else if (a == "--timeout" && more)
			timeout_s = atoi(argv[++i]);
		else {
			usage();
			return a == "--help" ? 0 : 2;
		}
	}
	if (port < 0 || port > 65535) {
		usage();
		return 2;
	}

#ifdef _WIN32
	OS_Windows os(nullptr);
#else
	OS_Linux os;
#endif
	os.initialize_core();
	ObjectTypeDB::init();
	register_core_types();
	Globals *globals = memnew(Globals);
	int rc = 0;
	{
		// The block around these objects releases the server reference and the list before the
		// engine's core is taken down below.
		Ref<TCP_Server> server = TCP_Server::create_ref();
		List<String> accepted;
		// With "*" the list stays empty and listen() is handed a null filter instead.
		if (listen_on != "*")
			accepted.push_back(String::utf8(listen_on.c_str()));
		if (server.is_null() || server->listen(port, IP_Address::TYPE_ANY, accepted.size() ? &accepted : nullptr) != OK) {
			fprintf(stderr, "vexel-debug: cannot listen on port %d\n", port);
			rc = 1;
		} else {
			// Asked back from the server because port 0 lets the system choose. The port file is
			// written after listening has begun, so its reader finds a port that is already open.
			int actual = server->get_listening_port();
			if (port_file != "") {
				FILE *f = fopen(port_file.c_str(), "w");
				if (f) {
					fprintf(f, "%d\n", actual);
					fclose(f);
				}
			}
			out("vexel-debug: waiting for the game on port " + itos(actual) + " (vexel -rdebug " + String::utf8(listen_on == "*" ? "127.0.0.1" : listen_on.c_str()) + ":" + itos(actual) + ")");

			// Widened before multiplying, so a timeout such as 3000000 seconds does not overflow
			// an int. For zero or less the loop below ignores the deadline.
			uint64_t deadline = os.get_ticks_msec() + (uint64_t)timeout_s * 1000;
			while (!server->is_connection_available() && (timeout_s <= 0 || os.get_ticks_msec() < deadline))
				os.delay_usec(10000);

			if (!server->is_connection_available()) {
				out("vexel-debug: no game connected.");
				rc = 1;
			} else {
				DebugHost host;
				host.attach(server->take_connection());
				// One game is served per run, so listening ends with the first connection.
				server->stop();
				out("vexel-debug: game connected.");

				// Lives on main's stack while the reader thread holds a pointer to it, so this
				// scope must not be left while that thread may run.
				InputQueue input;
				input.mutex = Mutex::create();
				Thread *reader = Thread::create(_read_input, &input);

				bool running = true;
				while (running) {
					// Comes first, so that is_stopped() reflects what has arrived before a command
					// is judged.
					host.poll();
					if (!host.connected()) {
						out("vexel-debug: the game disconnected.");
						break;
					}
					// Copies the front line but leaves it queued until its turn. The reader just
					// appends and this thread alone erases, so the front is still the same line
					// when it is removed below.
					input.mutex->lock();
					bool have = input.lines.size() > 0;
					std::string next = have ? input.lines.front() : std::string();
					bool closed = input.closed;
					input.mutex->unlock();

					if (have) {
						String line = String::utf8(next.c_str()).strip_edges();
						String cmd = line.get_slice(" ", 0);
						// A command that has to wait for a stop stays at the front and holds back
						// those behind it, which keeps a piped list in order: after "break
						// a.gd:5", "bt" waits until the game stops.
						if (!DebugHost::needs_stop(cmd) || host.is_stopped()) {
							input.mutex->lock();
							input.lines.erase(input.lines.begin());
							input.mutex->unlock();
							running = host.run(line);
							continue;
						}
					} else if (closed && host.is_stopped()) {
						// nobody is left to type: let the game run on
						host.run("continue");
						continue;
					}
					os.delay_usec(10000);
				}
				host.close();
				// The reader thread ends with standard input; the process
				// does not wait for it.
				(void)reader;
				// _Exit does not flush the stdio buffers, so it is done here. It also runs no
				// destructors, which leaves input valid for a reader still blocked in fgets.
				fflush(stdout);
				_Exit(rc);
			}
		}
	}
	// Reached when listening failed or no game connected; takes the core down in the reverse order
	// of its setup.
	memdelete(globals);
	unregister_core_types();
	os.finalize_core();
	return rc;
}
