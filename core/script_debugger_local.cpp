/*
 * Runs an interactive debugger on the console and prints profiling reports there. debug() holds
 * the stopped script in a prompt loop, and the commands that resume it set the inherited depth and
 * line count before leaving the loop. Profiling is separate: profiling_start sizes the shared
 * buffer, profiling_set_frame_times supplies the frame time, idle_poll prints a report for roughly
 * each second of accumulated frame time, and profiling_end prints the totals. Once standard input
 * has ended, input_closed makes later breaks return at once.
 */
#include "core/script_debugger_local.h"

#include "core/os/os.h"
#include "core/print_string.h"

#include <algorithm>

// Prints one level in the form "*Frame 0 - a.gd:12 in function 'f'", with a space instead of the
// star for a frame that is not selected. The level must exist in the language's stack; debug()
// keeps it below total_frames.
void ScriptDebuggerLocal::_print_frame(ScriptLanguage *p_script, int p_level, bool p_current) const {
	print_line(String(p_current ? "*" : " ") + "Frame " + itos(p_level) + " - " + p_script->debug_get_stack_level_source(p_level) + ":" + itos(p_script->debug_get_stack_level_line(p_level)) + " in function '" + p_script->debug_get_stack_level_function(p_level) + "'");
}

// Walks both lists in step and stops at the end of the shorter one, so a name without a value is
// not printed.
void ScriptDebuggerLocal::_print_variables(const List<String> &p_names, const List<Variant> &p_values) const {
	const List<Variant>::Element *V = p_values.front();
	for (const List<String>::Element *E = p_names.front(); E && V; E = E->next(), V = V->next())
		print_line(E->get() + ": " + String(V->get()));
}

// "source:line", split at the last ":"; false when there is no line.
static bool _parse_location(const String &p_text, String &r_source, int &r_line) {
	int sp = p_text.find_last(":");
	if (sp <= 0 || sp == p_text.length() - 1)
		return false;
	r_source = p_text.substr(0, sp);
	String l = p_text.substr(sp + 1, p_text.length());
	if (!l.is_valid_integer())
		return false;
	r_line = l.to_int();
	// A negative line is refused only after both outputs were written, so a caller must not use
	// them when the result is false.
	return r_line >= 0;
}

void ScriptDebuggerLocal::debug(ScriptLanguage *p_script, bool p_can_continue) {
	ERR_FAIL_COND(!p_script);
	if (input_closed)
		return;

	print_line("Debugger Break, Reason: '" + p_script->debug_get_error() + "'");
	int current_frame = 0;
	// Read once per break; it bounds the frame commands, and with no frames print, locals and
	// members show nothing.
	int total_frames = p_script->debug_get_stack_level_count();
	if (total_frames > 0)
		_print_frame(p_script, current_frame, true);
	print_line("Enter \"help\" for assistance.");

	while (true) {
		OS::get_singleton()->print("debug> ");
		String line = OS::get_singleton()->get_stdin_string(true);
		// Tested before strip_edges, an empty string means the end of input; tested after it, a
		// blank line. The two tests must stay in this order.
		if (line == "") {
			// end of input: nobody can resume a later stop, so run on
			print_line("");
			print_line("Debugger input closed, continuing.");
			input_closed = true;
			set_depth(-1);
			set_lines_left(-1);
			break;
		}
		line = line.strip_edges();

		if (line == "") {
			print_line("Debugger Break, Reason: '" + p_script->debug_get_error() + "'");
			if (total_frames > 0)
				_print_frame(p_script, current_frame, true);
			continue;
		}

		String cmd = line;
		String arg;
		int space = line.find(" ");
		// Splits at the first space only: "br  a.gd:5" gives the command "br" and, once stripped,
		// the argument "a.gd:5".
		if (space != -1) {
			cmd = line.substr(0, space);
			arg = line.substr(space + 1, line.length()).strip_edges();
		}

		if (cmd == "c" || cmd == "continue") {
			set_depth(-1);
			set_lines_left(-1);
			break;
		} else if (cmd == "bt" || cmd == "breakpoint") {
			for (int i = 0; i < total_frames; i++)
				_print_frame(p_script, i, i == current_frame);
		} else if (cmd == "fr" || cmd == "frame") {
			if (arg == "") {
				if (total_frames > 0)
					_print_frame(p_script, current_frame, true);
			} else {
				int frame = arg.to_int();
				// The text is checked as well as the range, so that a word is not taken for a
				// frame number.
				if (!arg.is_valid_integer() || frame < 0 || frame >= total_frames) {
					print_line("Error: Invalid frame.");
				} else {
					current_frame = frame;
					_print_frame(p_script, current_frame, true);
				}
			}
		} else if (cmd == "lv" || cmd == "locals" || cmd == "mv" || cmd == "members" || cmd == "gv" || cmd == "globals") {
			// Globals need no frame, so they are fetched before the stack is tested; the other two
			// go back to the prompt when the stack is empty.
			List<String> names;
			List<Variant> values;
			if (cmd == "gv" || cmd == "globals")
				p_script->debug_get_globals(&names, &values);
			else if (total_frames <= 0)
				continue;
			else if (cmd == "lv" || cmd == "locals")
				p_script->debug_get_stack_level_locals(current_frame, &names, &values);
			else
				p_script->debug_get_stack_level_members(current_frame, &names, &values);
			_print_variables(names, values);
		} else if (cmd == "p" || cmd == "print") {
			if (arg == "")
				print_line("Usage: print <expre>");
			else if (total_frames > 0)
				print_line(arg + ": " + p_script->debug_parse_stack_level_expression(current_frame, arg));
		} else if (cmd == "s" || cmd == "step") {
			// step and next both ask for one line and differ only in the depth, -1 here and 0 for
			// next.
			set_depth(-1);
			set_lines_left(1);
			break;
		} else if (cmd == "n" || cmd == "next") {
			set_depth(0);
			set_lines_left(1);
			break;
		} else if (cmd == "br" || cmd == "break") {
			String source;
			int bline = 0;
			if (!_parse_location(arg, source, bline)) {
				print_line("Usage: break <source>:<line>");
			} else {
				insert_breakpoint(bline, source);
				print_line("BreakPoint at " + source + ":" + itos(bline));
			}
		} else if (cmd == "delete") {
			if (arg == "") {
				clear_breakpoints();
				print_line("Removed all BreakPoints");
			} else {
				String source;
				int bline = 0;
				if (!_parse_location(arg, source, bline)) {
					print_line("Usage: delete [<source>:<line>]");
				} else {
					remove_breakpoint(bline, source);
					print_line("Removed BreakPoint at " + source + ":" + itos(bline));
				}
			}
		} else if (cmd == "help") {
			print_line("Built-In Debugger command list:\n");
			print_line("\tc,continue\t\t Continue execution.");
			print_line("\tbt,backtrace\t\t Show stack trace (frames).");
			print_line("\tfr,frame <frame>:\t Change current frame.");
			print_line("\tlv,locals\t\t Show local variables for current frame.");
			print_line("\tmv,members\t\t Show member variables for \"this\" in frame.");
			print_line("\tgv,globals\t\t Show global variables.");
			print_line("\tp,print <expr>\t\t Execute and print variable in expression.");
			print_line("\ts,step\t\t\t Step to next line.");
			print_line("\tn,next\t\t\t Next line.");
			print_line("\tbr,break source:line\t Place a breakpoint.");
			print_line("\tdelete [source:line]\t Delete one/all breakpoints.");
		} else {
			print_line("Error: Invalid command, enter \"help\" for assistance.");
		}
	}
}

void ScriptDebuggerLocal::idle_poll() {
	if (!profiling)
		return;
	// Frame time is in seconds and the sum in microseconds: with 0.25 s frames each call adds
	// 250000, so the fourth call prints. The sum then restarts from 0 and drops any excess.
	idle_accum += (uint64_t)(frame_time * 1000000.0f);
	if (idle_accum < 1000000)
		return;
	idle_accum = 0;
	_print_profile(false);
}

// Gathers the entries of all languages into pinfo, one language after another, and prints the 16
// with the largest total time. The script time in the heading sums the self time of every gathered
// entry, not just of those printed.
void ScriptDebuggerLocal::_print_profile(bool p_total) {
	int ofs = 0;
	for (int i = 0; i < ScriptServer::get_language_count(); i++) {
		int room = pinfo.size() - ofs;
		if (room <= 0)
			break;
		ScriptLanguage *l = ScriptServer::get_language(i);
		int got = p_total ? l->profiling_get_total_data(&pinfo.ptrw()[ofs], room) : l->profiling_get_frame_data(&pinfo.ptrw()[ofs], room);
		// The clamp keeps ofs inside the buffer whatever count the language returns.
		ofs += CLAMP(got, 0, room);
	}
	ScriptLanguage::ProfilingInfo *p = pinfo.ptrw();
	std::sort(p, p + ofs, [](const ScriptLanguage::ProfilingInfo &a, const ScriptLanguage::ProfilingInfo &b) {
		return a.total_time > b.total_time;
	});
	uint64_t script_time = 0;
	for (int i = 0; i < ofs; i++)
		script_time += p[i].self_time;
	// The percentage is measured against the frame time, or for totals against the summed script
	// time. A total of 5 ms in a 0.02 s frame gives 5 / 20 * 100 = 25%; a zero frame time gives
	// 0%.
	float frame = p_total ? (float)script_time / 1000000.0f : frame_time;
	print_line(String(p_total ? "PROFILE TOTAL" : "PROFILE FRAME") + " - script time: " + rtos(script_time / 1000.0) + " ms");
	for (int i = 0; i < MIN(ofs, 16); i++) {
		double self_ms = p[i].self_time / 1000.0;
		double total_ms = p[i].total_time / 1000.0;
		double pct = frame > 0 ? (total_ms / (frame * 1000.0)) * 100.0 : 0.0;
		print_line("\t" + String(p[i].signature) + " - calls: " + itos(p[i].call_count) + ", self: " + rtos(self_ms) + " ms, total: " + rtos(total_ms) + " ms (" + rtos(pct) + "%)");
	}
}

void ScriptDebuggerLocal::send_message(const String &p_message, const Array &p_args) {
	print_line("MESSAGE: '" + p_message + "' - " + String(Variant(p_args)));
}

void ScriptDebuggerLocal::profiling_start() {
	for (int i = 0; i < ScriptServer::get_language_count(); i++)
		ScriptServer::get_language(i)->profiling_start();
	print_line("BEGIN PROFILING");
	profiling = true;
	// One buffer of this size serves all languages together; a language that finds no room left is
	// skipped in the report.
	pinfo.resize(16384);
	frame_time = 0;
	idle_time = 0;
	fixed_time = 0;
	fixed_frame_time = 0;
}

void ScriptDebuggerLocal::profiling_end() {
	if (!profiling)
		return;
	_print_profile(true);
	for (int i = 0; i < ScriptServer::get_language_count(); i++)
		ScriptServer::get_language(i)->profiling_stop();
	profiling = false;
}

void ScriptDebuggerLocal::profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_fixed_time, float p_fixed_frame_time) {
	frame_time = p_frame_time;
	idle_time = p_idle_time;
	fixed_time = p_fixed_time;
	fixed_frame_time = p_fixed_frame_time;
}

ScriptDebuggerLocal::ScriptDebuggerLocal() {
}
