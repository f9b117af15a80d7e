/*
 * Connects a running game to a debugging host over TCP and exchanges Variant packets with it.
 * Outgoing messages are a name, a count and then that many values, all sent through _put; incoming
 * commands are arrays whose first element is the command name. Prints, errors and messages are
 * queued under the mutex and sent by _get_output. While the game runs, idle_poll and line_poll
 * read commands through _poll_events; during a break, debug() runs its own loop until the host
 * resumes the script or disconnects. connect_to_host must succeed before anything is sent.
 */
#include "core/script_debugger_remote.h"

#include "core/globals.h"
#include "core/io/ip.h"
#include "core/io/marshalls.h"
#include "core/object_type_db.h"
#include "core/os/input.h"
#include "core/resource.h"

#include <algorithm>

ScriptDebuggerRemote::ResourceUsageFunc ScriptDebuggerRemote::resource_usage_func = nullptr;

// The packet stream gets its peer only at the end of connect_to_host, so this stays false until
// the connection is fully set up.
bool ScriptDebuggerRemote::_is_connected() const {
	return tcp_client.is_valid() && tcp_client->is_connected() && packet_peer_stream->get_stream_peer().is_valid();
}

// Sends exactly one packet per value while connected, because the host has been told how many
// values follow. Without a connection the value is silently dropped.
void ScriptDebuggerRemote::_put(const Variant &p_value) {
	if (!_is_connected())
		return;
	int len = 0;
	// With a null buffer encode_variant only measures the encoded length.
	Error err = encode_variant(p_value, nullptr, len);
	if (err != OK || len > packet_peer_stream->get_max_packet_size()) {
		// A short text takes the place of a value that cannot be sent, so the announced count
		// still holds and the next values are not misread.
		packet_peer_stream->put_var("<" + Variant::get_type_name(p_value.get_type()) + " too large to send: " + itos(len) + " bytes>");
		return;
	}
	packet_peer_stream->put_var(p_value);
}

// Resolves the host, starts the connection and waits for it, blocking the caller for up to about
// three seconds. Returns FAILED if there is no usable address or the connection is not up by then.
Error ScriptDebuggerRemote::connect_to_host(const String &p_host, uint16_t p_port) {
	IP_Address ip;
	// A numeric address needs no lookup. A host name does, and without the IP singleton the
	// address stays invalid and the call fails below.
	if (p_host.is_valid_ip_address())
		ip = IP_Address(p_host);
	else if (IP::get_singleton())
		ip = IP::get_singleton()->resolve_hostname(p_host);

	if (!tcp_client.is_valid() || !ip.is_valid()) {
		print_line("Remote Debugger: Unable to connect");
		return FAILED;
	}

	tcp_client->connect(ip, p_port);

	for (int i = 0; i < 3; i++) {
		if (tcp_client->get_status() == StreamPeerTCP::STATUS_CONNECTED)
			break;
		OS::get_singleton()->delay_usec(1000000);
		print_line("Remote Debugger: Connection failed with status: " + itos(tcp_client->get_status()) + "'', retrying in 1 sec.");
	}

	if (tcp_client->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
		print_line("Remote Debugger: Unable to connect");
		return FAILED;
	}

	// Attached only now, since _is_connected, and with it all sending and queueing, depends on
	// this peer.
	packet_peer_stream->set_stream_peer(tcp_client);
	return OK;
}

// Goes through int64_t so that a wide id is not cut to an int. Callers check that the value is an
// INT first.
static ObjectID _id_from(const Variant &p_value) {
	return (ObjectID)(int64_t)p_value;
}

// Holds the script at a break and serves the host's commands until one of them resumes it. Both
// ways of resuming by line, and continue, work by setting the inherited depth and line count that
// the script checks after this returns.
void ScriptDebuggerRemote::debug(ScriptLanguage *p_script, bool p_can_continue) {
	if (!_is_connected()) {
		ERR_FAIL();
	}
	ERR_FAIL_COND(!p_script);

	// Lets the editor process take the window focus from the game when its process id is known.
	if (Globals::get_singleton() && Globals::get_singleton()->has("editor_pid"))
		OS::get_singleton()->enable_for_stealing_focus((int64_t)Globals::get_singleton()->get("editor_pid"));

	_put("debug_enter");
	_put(2);
	_put(p_can_continue);
	_put(p_script->debug_get_error());

	skip_profile_frame = true; // the time spent here is not the game's

	Input *input = Input::get_singleton();
	Input::MouseMode mouse_mode = Input::MOUSE_MODE_VISIBLE;
	// A game may have hidden or captured the mouse, which would leave it unusable during the
	// break. The old mode is kept and restored on the way out.
	if (input) {
		mouse_mode = input->get_mouse_mode();
		if (mouse_mode != Input::MOUSE_MODE_VISIBLE)
			input->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
	}

	broken = true;
	while (true) {
		// Flushed on every pass, so output and errors caused by commands during the break reach
		// the host while the script is still stopped.
		_get_output();

		if (!_is_connected()) {
			// The host is gone and cannot resume us: run on instead of
			// stopping the game for good.
			set_depth(-1);
			set_lines_left(-1);
			WARN_PRINT("Remote Debugger: the debugging host disconnected, continuing.");
			break;
		}

		if (packet_peer_stream->get_available_packet_count() > 0) {
			Variant var;
			Error err = packet_peer_stream->get_var(var);
			// The packet has already been taken from the stream, so a malformed one is reported
			// and dropped and the loop moves on to the next.
			ERR_CONTINUE(err != OK);
			ERR_CONTINUE(var.get_type()!=Variant::ARRAY);

			Array cmd = var;

			ERR_CONTINUE(cmd.size()==0);
			ERR_CONTINUE(cmd[0].get_type()!=Variant::STRING);

			String command = cmd[0];

			if (command == "get_stack_dump") {
				_send_stack_dump(p_script);

			} else if (command == "get_stack_frame_vars") {
				// Removes the command name, which leaves the stack level as the only element.
				cmd.remove(0);
				ERR_CONTINUE(cmd.size()!=1);
				ERR_CONTINUE(cmd[0].get_type()!=Variant::INT);
				int lv = cmd[0];
				// The level comes from the host, so it is checked against the current stack before
				// it is used as an index.
				ERR_CONTINUE(lv < 0 || lv >= p_script->debug_get_stack_level_count());
				_send_stack_frame_vars(p_script, lv);

			} else if (command == "step") {
				set_depth(-1);
				set_lines_left(1);
				break;
			} else if (command == "next") {
				set_depth(0);
				set_lines_left(1);
				break;
			} else if (command == "continue") {
				set_depth(-1);
				set_lines_left(-1);
				OS::get_singleton()->move_window_to_foreground();
				break;
			} else if (command == "break") {
				ERR_PRINT("Got break when already broke!");
				break;
			} else {
				_handle_common_command(command, cmd);
			}
		} else {
			// Sleeps 10 ms when nothing is waiting, so that a long break does not keep a processor
			// busy.
			OS::get_singleton()->delay_usec(10000);
		}
	}
	broken = false;

	// Also reached after a disconnect, where _put simply drops both values.
	_put("debug_exit");
	_put(0);

	if (input && mouse_mode != Input::MOUSE_MODE_VISIBLE)
		input->set_mouse_mode(mouse_mode);
}

// Sends the number of levels and then one dictionary per level, starting at level 0.
void ScriptDebuggerRemote::_send_stack_dump(ScriptLanguage *p_lang) {
	int slc = p_lang->debug_get_stack_level_count();
	_put("stack_dump");
	_put(slc);
	for (int i = 0; i < slc; i++) {
		Dictionary d;
		d["file"] = p_lang->debug_get_stack_level_source(i);
		d["line"] = p_lang->debug_get_stack_level_line(i);
		d["function"] = p_lang->debug_get_stack_level_function(i);
		d["id"] = 0;
		_put(d);
	}
}

// Sends the members and then the locals of one level, each group as its size followed by name and
// value pairs. Both groups are fetched and checked before the first _put, so a mismatch does not
// leave a half-sent message.
void ScriptDebuggerRemote::_send_stack_frame_vars(ScriptLanguage *p_lang, int p_level) {
	List<String> members;
	List<Variant> member_vals;
	p_lang->debug_get_stack_level_members(p_level, &members, &member_vals);
	ERR_FAIL_COND(members.size() != member_vals.size());

	List<String> locals;
	List<Variant> local_vals;
	p_lang->debug_get_stack_level_locals(p_level, &locals, &local_vals);
	ERR_FAIL_COND(locals.size() != local_vals.size());

	_put("stack_frame_vars");
	// The 2 stands for the two group sizes. One member and two locals give 2 + 4 + 2 = 8 values.
	_put(2 + locals.size() * 2 + members.size() * 2);

	for (int pass = 0; pass < 2; pass++) {
		List<String> &names = pass == 0 ? members : locals;
		List<Variant> &vals = pass == 0 ? member_vals : local_vals;
		_put(names.size());
		List<Variant>::Element *V = vals.front();
		for (List<String>::Element *E = names.front(); E; E = E->next(), V = V->next()) {
			const Variant &v = V->get();
			// An object goes out as its text, and the star before the name tells the host that the
			// value is not the object itself.
			if (v.get_type() == Variant::OBJECT) {
				_put("*" + E->get());
				_put(String(String(v).ascii().get_data()));
			} else {
				_put(E->get());
				_put(v);
			}
		}
	}
}

// Handles the commands that work both during a break and while the game runs. False means the name
// is unknown; a known command with bad arguments is reported and still returns true. Arguments
// start at index 1, after the name.
bool ScriptDebuggerRemote::_handle_common_command(const String &p_name, const Array &p_cmd) {
	const Array &cmd = p_cmd;
	if (p_name == "request_scene_tree") {
		if (request_scene_tree)
			request_scene_tree(request_scene_tree_ud);
	} else if (p_name == "request_video_mem") {
		_send_video_memory();
	} else if (p_name == "inspect_object") {
		ERR_FAIL_COND_V(cmd.size() < 2 || cmd[1].get_type() != Variant::INT, true);
		_send_object(_id_from(cmd[1]));
	} else if (p_name == "set_object_property") {
		ERR_FAIL_COND_V(cmd.size() < 4 || cmd[1].get_type() != Variant::INT, true);
		ERR_FAIL_COND_V(cmd[2].get_type() != Variant::STRING, true);
		_set_object_property(_id_from(cmd[1]), cmd[2], cmd[3]);
	} else if (p_name == "reload_scripts") {
		// Only noted here; idle_poll does the reload, since this can run during a break or between
		// two lines of a script.
		reload_all_scripts = true;
	} else if (p_name == "breakpoint") {
		ERR_FAIL_COND_V(cmd.size() < 4, true);
		ERR_FAIL_COND_V(cmd[1].get_type() != Variant::STRING || cmd[2].get_type() != Variant::INT || cmd[3].get_type() != Variant::BOOL, true);
		int line = cmd[2];
		ERR_FAIL_COND_V(line < 0, true);
		bool set = cmd[3];
		if (set)
			insert_breakpoint(line, String(cmd[1]));
		else
			remove_breakpoint(line, String(cmd[1]));
	} else if (p_name.begins_with("live_")) {
		_parse_live_edit(cmd);
	} else {
		return false;
	}
	return true;
}

// Each live-edit command with the number and types of its arguments checked
// before the scene module's function sees them.
bool ScriptDebuggerRemote::_parse_live_edit(const Array &p_cmd) {
	// Without registered functions live-edit commands are ignored.
	if (!live_edit_funcs)
		return false;
	LiveEditFuncs &f = *live_edit_funcs;
	const Array &c = p_cmd;
	String cmdstr = c[0];
	// Counts the arguments without the command name, so LE_ARGS(2) guarantees that c[1] and c[2]
	// exist. Extra arguments are accepted.
	int n = c.size() - 1;

// These macros return false from the function itself, so a failed check ends the command before
// any function is called.
#define LE_ARGS(m_count) ERR_FAIL_COND_V(n < (m_count), false)
#define LE_TYPE(m_idx, m_type) ERR_FAIL_COND_V(c[m_idx].get_type() != Variant::m_type, false)
// A path may arrive as a string or as a NodePath; the calls below convert either through String.
#define LE_TEXT(m_idx) ERR_FAIL_COND_V(c[m_idx].get_type() != Variant::STRING && c[m_idx].get_type() != Variant::NODE_PATH, false)

	if (cmdstr == "live_set_root") {
		LE_ARGS(2);
		LE_TEXT(1);
		LE_TEXT(2);
		if (f.root_func)
			f.root_func(f.udata, NodePath(String(c[1])), c[2]);
	} else if (cmdstr == "live_node_path") {
		LE_ARGS(2);
		LE_TEXT(1);
		LE_TYPE(2, INT);
		if (f.node_path_func)
			f.node_path_func(f.udata, NodePath(String(c[1])), c[2]);
	} else if (cmdstr == "live_res_path") {
		LE_ARGS(2);
		LE_TEXT(1);
		LE_TYPE(2, INT);
		if (f.res_path_func)
			f.res_path_func(f.udata, c[1], c[2]);
	} else if (cmdstr == "live_node_prop_res" || cmdstr == "live_res_prop_res") {
		LE_ARGS(3);
		LE_TYPE(1, INT);
		LE_TEXT(2);
		LE_TEXT(3);
		// The node and resource forms take the same arguments, so only the function pointer
		// differs. A null pointer means the command is not supported and is skipped.
		void (*fn)(void *, int, const StringName &, const String &) = cmdstr == "live_node_prop_res" ? f.node_set_res_func : f.res_set_res_func;
		if (fn)
			fn(f.udata, c[1], String(c[2]), c[3]);
	} else if (cmdstr == "live_node_prop" || cmdstr == "live_res_prop") {
		// The value in c[3] is not checked for type, because a property can hold any Variant.
		LE_ARGS(3);
		LE_TYPE(1, INT);
		LE_TEXT(2);
		void (*fn)(void *, int, const StringName &, const Variant &) = cmdstr == "live_node_prop" ? f.node_set_func : f.res_set_func;
		if (fn)
			fn(f.udata, c[1], String(c[2]), c[3]);
	} else if (cmdstr == "live_node_call" || cmdstr == "live_res_call") {
		LE_ARGS(2);
		LE_TYPE(1, INT);
		LE_TEXT(2);
		// Arguments follow the id and the method name, so they start at c[3]; those not given stay
		// nil. A command of five elements fills args[0] and args[1]. The call passes five, so
		// VARIANT_ARG_MAX must be at least 5.
		Variant args[VARIANT_ARG_MAX];
		for (int i = 0; i < VARIANT_ARG_MAX && i + 3 < c.size(); i++)
			args[i] = c[i + 3];
		void (*fn)(void *, int, const StringName &, VARIANT_ARG_DECLARE) = cmdstr == "live_node_call" ? f.node_call_func : f.res_call_func;
		if (fn)
			fn(f.udata, c[1], String(c[2]), args[0], args[1], args[2], args[3], args[4]);
	} else if (cmdstr == "live_create_node" || cmdstr == "live_instance_node") {
		LE_ARGS(3);
		LE_TEXT(1);
		LE_TEXT(2);
		LE_TEXT(3);
		void (*fn)(void *, const NodePath &, const String &, const String &) = cmdstr == "live_create_node" ? f.tree_create_node_func : f.tree_instance_node_func;
		if (fn)
			fn(f.udata, NodePath(String(c[1])), c[2], c[3]);
	} else if (cmdstr == "live_remove_node") {
		LE_ARGS(1);
		LE_TEXT(1);
		if (f.tree_remove_node_func)
			f.tree_remove_node_func(f.udata, NodePath(String(c[1])));
	} else if (cmdstr == "live_remove_and_keep_node") {
		LE_ARGS(2);
		LE_TEXT(1);
		LE_TYPE(2, INT);
		if (f.tree_remove_and_keep_node_func)
			f.tree_remove_and_keep_node_func(f.udata, NodePath(String(c[1])), _id_from(c[2]));
	} else if (cmdstr == "live_restore_node") {
		// Here the id comes first, then the path, and then the integer passed as the last
		// argument.
		LE_ARGS(3);
		LE_TYPE(1, INT);
		LE_TEXT(2);
		LE_TYPE(3, INT);
		if (f.tree_restore_node_func)
			f.tree_restore_node_func(f.udata, _id_from(c[1]), NodePath(String(c[2])), c[3]);
	} else if (cmdstr == "live_duplicate_node") {
		LE_ARGS(2);
		LE_TEXT(1);
		LE_TEXT(2);
		if (f.tree_duplicate_node_func)
			f.tree_duplicate_node_func(f.udata, NodePath(String(c[1])), c[2]);
	} else if (cmdstr == "live_reparent_node") {
		LE_ARGS(4);
		LE_TEXT(1);
		LE_TEXT(2);
		LE_TEXT(3);
		LE_TYPE(4, INT);
		if (f.tree_reparent_node_func)
			f.tree_reparent_node_func(f.udata, NodePath(String(c[1])), NodePath(String(c[2])), c[3], c[4]);
	} else {
		return false;
	}
#undef LE_ARGS
#undef LE_TYPE
#undef LE_TEXT
	return true;
}

// Sends an object's properties for inspection. If the id no longer names a live object nothing is
// sent, so the host gets no reply.
void ScriptDebuggerRemote::_send_object(ObjectID p_id) {
	Object *obj = ObjectDB::get_instance(p_id);
	if (!obj)
		return;

	String path;
	// Only resources and nodes are asked for a path; for other objects it stays empty.
	if (obj->is_type("Resource") || obj->is_type("Node"))
		path = obj->call("get_path");

	List<PropertyInfo> pinfo;
	obj->get_property_list(&pinfo, true);

	// Counted in a first pass because the message header needs the number. The filter must stay
	// the same as in the sending loop below, or the host would read the wrong number of values.
	int props_to_send = 0;
	for (List<PropertyInfo>::Element *E = pinfo.front(); E; E = E->next()) {
		if (E->get().usage & (PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_CATEGORY))
			props_to_send++;
	}

	_put("message:inspect_object");
	// Four values describe the object and five follow for each property: three properties give 3 *
	// 5 + 4 = 19.
	_put(props_to_send * 5 + 4);
	_put((int64_t)p_id);
	_put(obj->get_type());
	_put(path);
	_put(props_to_send);

	for (List<PropertyInfo>::Element *E = pinfo.front(); E; E = E->next()) {
		const PropertyInfo &pi = E->get();
		if (!(pi.usage & (PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_CATEGORY)))
			continue;
		_put((pi.usage & PROPERTY_USAGE_CATEGORY) ? "*" + pi.name : pi.name);

		Variant var = obj->get(pi.name);
		// An object is sent as its instance id under the type INT, with 0 for null, so the host
		// can inspect it by that id. The value is tested too, as a property of another declared
		// type may hold an object.
		if (pi.type == Variant::OBJECT || var.get_type() == Variant::OBJECT) {
			_put((int)Variant::INT);
			_put(19); // the object-id hint
			_put(pi.hint_string);
			Object *o = var;
			_put(o ? (int64_t)o->get_instance_ID() : (int64_t)0);
		} else {
			_put((int)pi.type);
			_put((int)pi.hint);
			_put(pi.hint_string);
			// Images, and values whose type is DICTIONARY or later in the enum, are replaced by an
			// empty image or array, which keeps their contents off the connection.
			if (var.get_type() == Variant::IMAGE)
				var = Image();
			else if (var.get_type() >= Variant::DICTIONARY)
				var = Array();
			_put(var);
		}
	}
}

// Looks the object up by id again on each edit, since it may have been deleted after the host
// inspected it; the edit is then ignored.
void ScriptDebuggerRemote::_set_object_property(ObjectID p_id, const String &p_property, const Variant &p_value) {
	Object *obj = ObjectDB::get_instance(p_id);
	if (!obj)
		return;
	obj->set(p_property, p_value);
}

void ScriptDebuggerRemote::_send_video_memory() {
	List<ResourceUsage> usage;
	// Without a registered function the list stays empty and the host receives a count of 0.
	if (resource_usage_func)
		resource_usage_func(&usage);
	usage.sort();

	_put("message:video_mem");
	// Four values per resource, in the order in which the loop sends them.
	_put(usage.size() * 4);
	for (List<ResourceUsage>::Element *E = usage.front(); E; E = E->next()) {
		_put(E->get().path);
		_put(E->get().type);
		_put(E->get().format);
		_put(E->get().vram);
	}
}

// Sends everything queued: prints first, then messages, then errors. The mutex is held throughout
// because handlers add to these queues. While locking is set they discard new entries, so a print
// or error raised by the sending itself does not refill the queue being emptied.
void ScriptDebuggerRemote::_get_output() {
	mutex->lock();
	if (output_strings.size()) {
		locking = true;
		_put("output");
		_put(output_strings.size());
		while (output_strings.size()) {
			_put(output_strings.front()->get());
			output_strings.pop_front();
		}
		locking = false;
	}

	while (messages.size()) {
		locking = true;
		// A reference into the list, so the entry may be popped only after its last value has been
		// sent.
		Message &msg = messages.front()->get();
		_put("message:" + msg.message);
		_put(msg.data.size());
		for (int i = 0; i < msg.data.size(); i++)
			_put(msg.data[i]);
		messages.pop_front();
		locking = false;
	}

	// Once the queued errors are gone, a nonzero dropped_errors gives one more pass, which sends a
	// warning made up here with the number lost.
	while (errors.size() || dropped_errors) {
		locking = true;
		OutputError oe;
		if (errors.size()) {
			oe = errors.front()->get();
			errors.pop_front();
		} else {
			// the queue overflowed: say how much never reached the host
			uint64_t time = OS::get_singleton()->get_ticks_msec();
			// Splits milliseconds into clock parts: 3723004 becomes 1 h, 2 min, 3 s and 4 ms.
			oe.hr = time / 3600000;
			oe.min = (time / 60000) % 60;
			oe.sec = (time / 1000) % 60;
			oe.msec = time % 1000;
			oe.error = itos(dropped_errors) + " error messages were dropped (more than " + itos(MAX_QUEUED_ERRORS) + " waiting).";
			oe.warning = true;
			dropped_errors = 0;
		}
		_put("error");
		// The 2 covers the error array and the call stack size. The call stack holds a file and a
		// line per level, so two levels make 4 entries and 6 values.
		_put(oe.callstack.size() + 2);

		// The host reads these ten fields by position, so their order is part of the protocol.
		Array error_data;
		error_data.push_back(oe.hr);
		error_data.push_back(oe.min);
		error_data.push_back(oe.sec);
		error_data.push_back(oe.msec);
		error_data.push_back(oe.source_func);
		error_data.push_back(oe.source_file);
		error_data.push_back(oe.source_line);
		error_data.push_back(oe.error);
		error_data.push_back(oe.error_descr);
		error_data.push_back(oe.warning);
		_put(error_data);
		_put(oe.callstack.size());
		for (int i = 0; i < oe.callstack.size(); i++)
			_put(oe.callstack[i]);
		locking = false;
	}
	mutex->unlock();
}

// Lets the host reach a script that stays in a long loop, where idle_poll does not get to run.
void ScriptDebuggerRemote::line_poll() {
	// the commands are read every 2048 lines
	if (!(poll_every % 2048))
		_poll_events();
	poll_every++;
}

// Reads all waiting commands. The connection is tested on every pass because a command can enter
// debug(), and the host may be gone when that returns.
void ScriptDebuggerRemote::_poll_events() {
	while (_is_connected() && packet_peer_stream->get_available_packet_count() > 0) {
		_get_output();

		Variant var;
		Error err = packet_peer_stream->get_var(var);
		ERR_CONTINUE(err != OK);
		ERR_CONTINUE(var.get_type()!=Variant::ARRAY);

		Array cmd = var;

		ERR_CONTINUE(cmd.size()==0);
		ERR_CONTINUE(cmd[0].get_type()!=Variant::STRING);

		_handle_command(cmd);
	}
}

void ScriptDebuggerRemote::_handle_command(const Array &p_cmd) {
	String command = p_cmd[0];
	if (command == "break") {
		// Enters the break loop from here and comes back only when the script is resumed. Without
		// a current break language the command does nothing.
		if (get_break_language())
			debug(get_break_language(), true);
	} else if (command == "start_profiling") {
		int max_funcs = 16;
		if (p_cmd.size() > 1) {
			// The limit is optional, but if given it must be an integer; otherwise profiling does
			// not start.
			ERR_FAIL_COND(p_cmd[1].get_type() != Variant::INT);
			max_funcs = p_cmd[1];
		}
		_profiling_start(max_funcs);
	} else if (command == "stop_profiling") {
		_profiling_stop();
	} else {
		_handle_common_command(command, p_cmd);
	}
}

void ScriptDebuggerRemote::_profiling_start(int p_max_functions) {
	for (int i = 0; i < ScriptServer::get_language_count(); i++)
		ScriptServer::get_language(i)->profiling_start();
	// Keeps the limit between 1 and the buffer size, so a request for 0 reports one function.
	max_frame_functions = CLAMP(p_max_functions, 1, profile_info.size());
	// Ids are handed out from 0 again, and each signature is sent anew the first time it is
	// reported.
	profiler_function_signature_map.clear();
	profiling = true;
	frame_time = 0;
	idle_time = 0;
	fixed_time = 0;
	fixed_frame_time = 0;
	print_line("PROFILING ALRIGHT!");
}

void ScriptDebuggerRemote::_profiling_stop() {
	for (int i = 0; i < ScriptServer::get_language_count(); i++)
		ScriptServer::get_language(i)->profiling_stop();
	profiling = false;
	// Sends the totals of the whole run rather than those of a frame.
	_send_profiling_data(false);
	print_line("PROFILING END!");
}

// Collects the languages' profiling entries, ranks them and sends the costliest, either for the
// last frame or for the whole run. Signatures not yet known to the host go out first as messages
// of their own, since nothing may come between a header and its values.
void ScriptDebuggerRemote::_send_profiling_data(bool p_for_frame) {
	int ofs = 0;
	for (int i = 0; i < ScriptServer::get_language_count(); i++) {
		ScriptLanguage *l = ScriptServer::get_language(i);
		int room = profile_info.size() - ofs;
		if (room <= 0)
			break;
		int got = p_for_frame ? l->profiling_get_frame_data(&profile_info.ptrw()[ofs], room) : l->profiling_get_total_data(&profile_info.ptrw()[ofs], room);
		// The clamp keeps the next language's entries inside the buffer whatever count is
		// returned.
		ofs += CLAMP(got, 0, room);
	}

	// Sorting pointers avoids moving the entries themselves.
	for (int i = 0; i < ofs; i++)
		profile_info_ptrs.ptrw()[i] = &profile_info.ptrw()[i];

	// the functions that cost the most come first
	ScriptLanguage::ProfilingInfo **ptrs = profile_info_ptrs.ptrw();
	std::sort(ptrs, ptrs + ofs, [](const ScriptLanguage::ProfilingInfo *a, const ScriptLanguage::ProfilingInfo *b) {
		return a->total_time > b->total_time;
	});

	int to_send = MIN(ofs, max_frame_functions);

	uint64_t total_script_time = 0;
	for (int i = 0; i < to_send; i++) {
		// The full signature is sent once with a number, and later reports refer to it by that
		// number. The map's size is the next free number.
		if (!profiler_function_signature_map.has(ptrs[i]->signature)) {
			int idx = profiler_function_signature_map.size();
			_put("profile_sig");
			_put(2);
			_put(String(ptrs[i]->signature));
			_put(idx);
			profiler_function_signature_map[ptrs[i]->signature] = idx;
		}
		// Sums only the functions being sent, so the script time reported below leaves out those
		// cut by the limit.
		total_script_time += ptrs[i]->self_time;
	}

	if (p_for_frame) {
		_put("profile_frame");
		// Eight fixed values, two per frame-data entry and four per function: two entries and
		// three functions give 8 + 4 + 12 = 24.
		_put(8 + profile_frame_data.size() * 2 + to_send * 4);
	} else {
		_put("profile_total");
		_put(8 + to_send * 4);
	}

	_put((int64_t)OS::get_singleton()->get_frames_drawn());
	_put(frame_time);
	_put(idle_time);
	_put(fixed_time);
	_put(fixed_frame_time);
	_put((double)total_script_time / 1000000.0);

	if (p_for_frame) {
		_put(profile_frame_data.size());
		_put(to_send);
		for (List<FrameData>::Element *E = profile_frame_data.front(); E; E = E->next()) {
			_put(String(E->get().name));
			_put(E->get().data);
		}
	} else {
		// A zero count of frame data gives the totals the same layout as a frame report.
		_put(0);
		_put(to_send);
	}

	for (int i = 0; i < to_send; i++) {
		int sig_id = -1;
		if (profiler_function_signature_map.has(ptrs[i]->signature))
			sig_id = profiler_function_signature_map[ptrs[i]->signature];
		_put(sig_id);
		_put((int64_t)ptrs[i]->call_count);
		// Times are collected in microseconds and sent in seconds: 2500 becomes 0.0025.
		_put((double)ptrs[i]->total_time / 1000000.0);
		_put((double)ptrs[i]->self_time / 1000000.0);
	}

	// Frame data belongs to a single frame; leaving it would send it again with the next one.
	if (p_for_frame)
		profile_frame_data.clear();
}

// Does the regular work between frames: sends the queues, a pending quit request, performance
// values and profiling data, then reloads scripts and reads commands. Commands come last, so a
// reload asked for here happens in the next call.
void ScriptDebuggerRemote::idle_poll() {
	_get_output();

	if (requested_quit) {
		_put("kill_me");
		_put(0);
		requested_quit = false;
	}

	if (performance) {
		uint64_t pt = OS::get_singleton()->get_ticks_msec();
		// Sends at most one set of monitor values for each second or so.
		if (pt - last_perf_time > 1000) {
			last_perf_time = pt;
			// The number of monitors is looked up by name, so this code needs no direct knowledge
			// of the class.
			int max = ObjectTypeDB::get_integer_constant(performance->get_type(), "MONITOR_MAX");
			Array arr;
			arr.resize(max);
			for (int i = 0; i < max; i++)
				arr[i] = performance->call("get_monitor", i);
			_put("performance");
			_put(1);
			_put(arr);
		}
	}

	if (profiling) {
		// A break sets this flag so that the time spent stopped is not reported as a frame's cost.
		if (skip_profile_frame)
			skip_profile_frame = false;
		else
			_send_profiling_data(true);
	}

	if (reload_all_scripts) {
		for (int i = 0; i < ScriptServer::get_language_count(); i++)
			ScriptServer::get_language(i)->reload_all_scripts();
		reload_all_scripts = false;
	}

	_poll_events();
}

// Only queues the message; _get_output sends it later. It is dropped when there is no connection
// or while the queues are being sent.
void ScriptDebuggerRemote::send_message(const String &p_message, const Array &p_args) {
	mutex->lock();
	if (!locking && _is_connected()) {
		Message msg;
		msg.message = p_message;
		msg.data = p_args;
		messages.push_back(msg);
	}
	mutex->unlock();
}

// Queues printed text for the host, limited to max_cps characters per window of about a second.
// The window is measured from one print to the next and restarts at the first print after more
// than 1000 ms.
void ScriptDebuggerRemote::_print_handler(void *p_this, const String &p_string) {
	ScriptDebuggerRemote *sdr = static_cast<ScriptDebuggerRemote *>(p_this);

	uint64_t ticks = OS::get_singleton()->get_ticks_msec();
	sdr->msec_count += ticks - sdr->last_msec;
	sdr->last_msec = ticks;

	if (sdr->msec_count > 1000) {
		sdr->char_count = 0;
		sdr->msec_count = 0;
	}

	String s = p_string;
	// With a limit of 2048 and 2000 characters used, a text of 100 is cut to 48. That reaches the
	// limit, so the notice is added, and later prints return early until the window restarts. The
	// notice itself is not counted.
	int allowed_chars = MIN(MAX(sdr->max_cps - sdr->char_count, 0), s.length());

	if (allowed_chars == 0)
		return;

	if (allowed_chars < s.length())
		s = s.substr(0, allowed_chars);

	sdr->char_count += allowed_chars;

	if (sdr->char_count >= sdr->max_cps)
		s += "\n[output overflow, print less text!]\n";

	sdr->mutex->lock();
	if (!sdr->locking && sdr->_is_connected())
		sdr->output_strings.push_back(s);
	sdr->mutex->unlock();
}

void ScriptDebuggerRemote::_err_handler(void *p_this, const char *p_func, const char *p_file, int p_line, const char *p_err, const char *p_descr, ErrorHandlerType p_type) {
	if (p_type == ERR_HANDLER_SCRIPT)
		return; // it reaches the host through the break loop

	ScriptDebuggerRemote *sdr = static_cast<ScriptDebuggerRemote *>(p_this);

	OutputError oe;
	// The texts may be null, and an empty string is stored instead.
	oe.error = p_err ? p_err : "";
	oe.error_descr = p_descr ? p_descr : "";
	oe.source_file = p_file ? p_file : "";
	oe.source_line = p_line;
	oe.source_func = p_func ? p_func : "";
	oe.warning = p_type == ERR_HANDLER_WARNING;
	uint64_t time = OS::get_singleton()->get_ticks_msec();
	oe.hr = time / 3600000;
	oe.min = (time / 60000) % 60;
	oe.sec = (time / 1000) % 60;
	oe.msec = time % 1000;

	// Takes the stack of the first language that has one, stored flat as file, line, file, line.
	for (int i = 0; i < ScriptServer::get_language_count(); i++) {
		Vector<ScriptLanguage::StackInfo> si = ScriptServer::get_language(i)->debug_get_current_stack_info();
		if (si.size()) {
			for (int j = 0; j < si.size(); j++) {
				oe.callstack.push_back(si[j].file);
				oe.callstack.push_back(si[j].line);
			}
			break;
		}
	}

	sdr->mutex->lock();
	if (!sdr->locking && sdr->_is_connected()) {
		// The queue is bounded, so a flood of errors is counted rather than stored; _get_output
		// reports the count.
		if (sdr->errors.size() >= MAX_QUEUED_ERRORS)
			sdr->dropped_errors++;
		else
			sdr->errors.push_back(oe);
	}
	sdr->mutex->unlock();
}

// Only sets a flag; idle_poll sends the request once and clears it.
void ScriptDebuggerRemote::request_quit() {
	requested_quit = true;
}

// The user data is passed back unchanged on each scene tree request. Until a function is set, such
// requests do nothing.
void ScriptDebuggerRemote::set_request_scene_tree_message_func(RequestSceneTreeMessageFunc p_func, void *p_udata) {
	request_scene_tree = p_func;
	request_scene_tree_ud = p_udata;
}

// Only the pointer is kept, so the structure must stay alive while commands can arrive.
void ScriptDebuggerRemote::set_live_edit_funcs(LiveEditFuncs *p_funcs) {
	live_edit_funcs = p_funcs;
}

bool ScriptDebuggerRemote::is_profiling() const {
	return profiling;
}

// Keeps one entry per name: a second call with the same name before the frame is sent replaces the
// earlier data.
void ScriptDebuggerRemote::add_profiling_frame_data(const StringName &p_name, const Array &p_data) {
	for (List<FrameData>::Element *E = profile_frame_data.front(); E; E = E->next()) {
		if (E->get().name == p_name) {
			E->get().data = p_data;
			return;
		}
	}
	FrameData fd;
	fd.name = p_name;
	fd.data = p_data;
	profile_frame_data.push_back(fd);
}

void ScriptDebuggerRemote::profiling_start() {
	// started from the command line ("-profile"): report every frame
	_profiling_start(max_frame_functions);
}

void ScriptDebuggerRemote::profiling_end() {
	if (profiling)
		_profiling_stop();
}

void ScriptDebuggerRemote::profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_fixed_time, float p_fixed_frame_time) {
	frame_time = p_frame_time;
	idle_time = p_idle_time;
	fixed_time = p_fixed_time;
	fixed_frame_time = p_fixed_frame_time;
}

ScriptDebuggerRemote::ScriptDebuggerRemote() {
	tcp_client = StreamPeerTCP::create_ref();
	packet_peer_stream = Ref<PacketPeerStream>(memnew(PacketPeerStream));
	mutex = Mutex::create();

	max_cps = GLOBAL_DEF("debug/max_remote_stdout_chars_per_second", 2048);
	// Starts the print window now, so that the first print does not count the time since start-up.
	last_msec = OS::get_singleton()->get_ticks_msec();

	int max_funcs = GLOBAL_DEF("debug/profiler_max_functions", 16384);
	// Bounds the configured value: 100 becomes 128. Both arrays get the same size because the
	// report fills them index by index.
	max_funcs = CLAMP(max_funcs, 128, 65535);
	profile_info.resize(max_funcs);
	profile_info_ptrs.resize(max_funcs);

	if (Globals::get_singleton())
		performance = Globals::get_singleton()->get_singleton_object("Performance");

	// The handlers are registered last because they use the mutex and the character limit set
	// above, and a print may arrive as soon as they are in place.
	phl.printfunc = _print_handler;
	phl.userdata = this;
	add_print_handler(&phl);

	eh.errfunc = _err_handler;
	eh.userdata = this;
	add_error_handler(&eh);
}

ScriptDebuggerRemote::~ScriptDebuggerRemote() {
	// what is still queued goes out before the connection closes
	_get_output();
	// Both handlers point into this object and lock its mutex, so they must be removed before the
	// mutex is deleted.
	remove_print_handler(&phl);
	remove_error_handler(&eh);
	if (tcp_client.is_valid())
		tcp_client->disconnect();
	memdelete(mutex);
}
