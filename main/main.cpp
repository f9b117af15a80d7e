/*
 * Takes the program from its command line to a running main loop and back down again. setup builds
 * the core, parses the first stage of options, loads the project and settles the display and
 * driver settings; setup2 opens the window and registers the remaining types. start then walks the
 * arguments that setup left over, picks a main loop and hands it to the OS, after which iteration
 * runs one frame per call until it returns true. cleanup undoes it all. The stages share the
 * static variables below, and _start_success, set at the end of setup2, is what start and cleanup
 * check first.
 */
#include "main/main.h"
#include "main/project_export.h"

#include "core/bind/core_bind.h"
#include "core/globals.h"
#include "core/io/ip.h"
#include "core/image.h"
#include "core/input_map.h"
#include "core/os/input.h"
#include "main/input_default.h"
#include "core/io/resource_loader.h"
#include "core/math/color.h"
#include "core/io/file_access_network.h"
#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/dir_access.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/os/thread.h"
#include "core/path_remap.h"
#include "core/print_string.h"
#include "core/register_core_types.h"
#include "core/rid.h"
#include "core/script_language.h"
#include "core/translation.h"
#include "drivers/png/image_loader_png.h"
#include "drivers/register_driver_types.h"
#include "main/boot_images.h"
#include "main/performance.h"
#include "core/script_debugger_local.h"
#include "core/script_debugger_remote.h"
#include "modules/register_module_types.h"
#include "scene/register_scene_types.h"
#include "servers/audio_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/register_server_types.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

// The scene tree main loop (stretch settings, autoloads, the main scene).
#include "core/image.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"


// Module state of the start-up driver.
static Globals *globals = nullptr;
static InputMap *input_map = nullptr;
static PathRemap *path_remap = nullptr;
static TranslationServer *translation_server = nullptr;
static Performance *performance = nullptr;
// Stays null when no debugger was asked for or the remote one could not connect, so each use
// checks it.
static ScriptDebugger *script_debugger = nullptr;
static MessageQueue *message_queue = nullptr;
static PackedData *packed_data = nullptr;
// Registered as a source of packed_data, which owns it: it is set to null when packed_data is
// deleted and never deleted on its own.
static ZipArchive *zip_packed_data = nullptr;
static FileAccessNetworkClient *file_access_network_client = nullptr;

// Filled in layers: the OS default in setup, then -r, then the project's display settings, and
// finally read by setup2 when the window is opened.
static OS::VideoMode video_mode;
// Both indices are -1 until _choose_drivers has run, so setup2 must not be called before it.
static int video_driver_idx = -1;
static int audio_driver_idx = -1;
static bool use_vsync = true;
static bool init_maximized = false;
static bool init_windowed = false;
static bool init_fullscreen = false;
static bool init_use_custom_pos = false;
static Vector2 init_custom_pos;
static String locale;
// Milliseconds slept per frame. Zero also means "not given": setup then asks the project setting.
static uint32_t frame_delay = 0;
static bool debug_collisions = false;
static bool debug_navigation = false;
static bool editor = false;
static bool force_lowdpi = false;
static bool use_debug_profiler = false;
// True only between a completed setup2 and the end of cleanup.
static bool _start_success = false;
static Color boot_splash_bg_color = Color(224 / 255.0, 224 / 255.0, 224 / 255.0, 1.0);

// -export_pack, -export_exe and -export_template, absolute or relative to
// the folder the program was started in.
static String export_pack_dest;
static String export_exe_dest;
static String export_template;
// Recorded before any option is parsed, because -path changes the current folder and relative
// export paths must still refer to the old one.
static String launch_dir;

// The longest idle part and the longest fixed step of the current measuring second, in
// microseconds; iteration hands them to performance and zeroes them.
static uint64_t idle_process_max = 0;
static uint64_t fixed_process_max = 0;

// last_ticks and target_ticks are in microseconds, while time_accum holds seconds of real time not
// yet used up by fixed steps.
uint64_t Main::last_ticks = 0;
uint64_t Main::target_ticks = 0;
float Main::time_accum = 0;
// Two counters with similar names: frames counts the frames of the current measuring second, and
// frame adds up the microseconds that have passed in it.
uint32_t Main::frames = 0;
uint32_t Main::frame = 0;
bool Main::force_redraw_requested = false;

// With last_ticks at zero, the next iteration measures its step from the start of the OS clock;
// the cap of eight fixed slices there keeps that from turning into a long run of physics steps.
void Main::reset_frame_timing() {
	last_ticks = 0;
	target_ticks = 0;
	time_accum = 0;
	frames = 0;
	frame = 0;
	force_redraw_requested = false;
	idle_process_max = 0;
	fixed_process_max = 0;
}

// Shown for -h and for every other way setup can fail, as _setup_failed calls it first. The driver
// lists come from the OS, so they match what this platform offers.
void Main::print_help(const char *p_binary) {
	OS *os = OS::get_singleton();
	os->print(VERSION_FULL_NAME "\n");
	os->print("Usage: %s [options] [scene]\n", p_binary);
	os->print("Options:\n");
	os->print("\t-path [dir] : Path to a game, containing engine.cfg\n");
	os->print("\t-test [test] : Run a test.\n");
	os->print("\t\t(");
	// This runtime has no built-in tests to list.
	os->print(")\n");
	os->print("\t-r WIDTHxHEIGHT\t : Request Window Resolution\n");
	os->print("\t-p XxY\t : Request Window Position\n");
	os->print("\t-f\t\t : Request Fullscreen\n");
	os->print("\t-mx\t\t Request Maximized\n");
	os->print("\t-w\t\t Request Windowed\n");
	os->print("\t-vd DRIVER\t : Video Driver (");
	for (int i = 0; i < os->get_video_driver_count(); i++) {
		if (i != 0)
			os->print(", ");
		// The name is passed as an argument and not as the format, so a percent sign in it would
		// print as it is.
		os->print("%s", os->get_video_driver_name(i));
	}
	os->print(")\n");
	os->print("\t-ldpi\t : Force low-dpi mode (OSX Only)\n");
	os->print("\t-ad DRIVER\t : Audio Driver (");
	for (int i = 0; i < os->get_audio_driver_count(); i++) {
		if (i != 0)
			os->print(", ");
		os->print("%s", os->get_audio_driver_name(i));
	}
	os->print(")\n");
	os->print("\t-rthread <mode>\t : Render Thread Mode ('unsafe', 'safe', 'separate').\n");
	os->print("\t-s,-script [script] : Run a script.\n");
	os->print("\t-d,-debug : Debug (local stdout debugger).\n");
	os->print("\t-rdebug ADDRESS : Remote debug (<ip>:<port> host address).\n");
	os->print("\t-fdelay [msec]: Simulate high CPU load (delay each frame by [msec]).\n");
	os->print("\t-timescale [scale]: Scale the time of every step (1.0 is normal speed).\n");
	// The doubled percent signs are printf escapes; the user sees %20 and %2C.
	os->print("\t-bp : breakpoint list as source::line comma separated pairs, no spaces (%%20,%%2C,etc instead).\n");
	os->print("\t-v : Verbose stdout mode\n");
	os->print("\t-lang [locale]: Use a specific locale\n");
	os->print("\t-rfs <host/ip>[:<port>] : Remote FileSystem.\n");
	os->print("\t-rfs_pass <password> : Password for Remote FileSystem.\n");
	os->print("\t-export_pack <file> : Export the game (see -path) as a pack file and quit.\n");
	os->print("\t-export_exe <file> : Export the game as an executable with its pack appended and quit.\n");
	os->print("\t-export_template <exe> : The executable -export_exe starts from (default: this one).\n");
}

// Leading and trailing control characters go, every "%20" becomes a space.
static String _clean_argument(const String &p_arg) {
	// Only codes below 32 are trimmed, so ordinary spaces at the ends stay. The second loop stops
	// at from, which makes an argument of nothing but control characters come out empty. For
	// example, a tab followed by "my%20game" and a newline becomes "my game".
	int from = 0;
	int to = p_arg.length();
	while (from < to && p_arg[from] < 32)
		from++;
	while (to > from && p_arg[to - 1] < 32)
		to--;
	return p_arg.substr(from, to - from).replace("%20", " ");
}

static Globals::Singleton _singleton(const char *p_name, Object *p_object) {
	return Globals::Singleton(p_name, p_object);
}

// What the first stage of the command line asks for, beside the module state.
struct Main::SetupOptions {
	// An empty driver name means that the option was not given, and the project setting decides.
	String video_driver;
	String audio_driver;
	String game_path = ".";
	String debug_mode;
	String debug_host;
	String main_pack;
	String remotefs;
	String remotefs_pass;
	bool quiet_stdout = false;
	int rtm = -1; // render thread mode, -1: not given
	// Cleared for an editor run, which makes _read_display_settings ignore the project's own
	// window size and flags.
	bool use_custom_res = true;
	// Set by -r. It keeps both display/width and display/test_width, with their heights, from
	// replacing the size given by the user.
	bool force_res = false;
	// The raw "source:line" items of -bp; _setup_remote splits them once a debugger exists.
	Vector<String> breakpoints;
};

// The value of an option: the next argument, which is consumed.
static bool _take_value(List<String>::Element *&N, String *r_value) {
	// N is the caller's "next element" reference, so moving it on is what makes the argument loop
	// skip the value. With no argument left, both N and r_value stay untouched. The value is not
	// inspected: "-lang -f" takes "-f" as the locale.
	if (!N)
		return false;
	*r_value = N->get();
	N = N->next();
	return true;
}

// The core, the class database and the settings-driven singletons.
void Main::_setup_core() {
	// The order matters here. initialize_core installs the platform's thread, mutex and semaphore
	// classes, so it has to come before anything that creates or asks one, such as the caller id
	// read below. The class database and the core types must exist before the engine classes are
	// registered, and those before the singletons are created.
	RID_OwnerBase::init_rid();

	OS::get_singleton()->initialize_core();
	ObjectTypeDB::init();

	register_core_types();
	// The classes of the start-up layer: the main loop interface, the
	// settings-driven singletons and the monitors.
	ObjectTypeDB::register_type<MainLoop>();
	ObjectTypeDB::register_virtual_type<InputMap>();
	ObjectTypeDB::register_virtual_type<PathRemap>();
	ObjectTypeDB::register_virtual_type<TranslationServer>();
	ObjectTypeDB::register_virtual_type<Performance>();
	register_core_driver_types();

	// Whichever thread calls setup is recorded as the main thread.
	Thread::_main_thread_id = Thread::get_caller_ID();

	globals = memnew(Globals);
	input_map = memnew(InputMap);
	path_remap = memnew(PathRemap);
	translation_server = memnew(TranslationServer);
	performance = memnew(Performance);
	globals->add_singleton(_singleton("Performance", performance));
}

// The pack registry, with the ZIP archives as a source of packs.
static void _setup_pack_sources() {
	// An existing registry is reused; whichever one is found here is later deleted by
	// _setup_failed or cleanup.
	packed_data = PackedData::get_singleton();
	if (!packed_data)
		packed_data = memnew(PackedData);
#ifdef VEXEL_HAS_MINIZIP
	zip_packed_data = ZipArchive::get_singleton();
	if (!zip_packed_data)
		zip_packed_data = memnew(ZipArchive);
	packed_data->add_pack_source(zip_packed_data);
#else
	// This build reads no ZIP archives: no ZIP source is searched for packs.
	zip_packed_data = nullptr;
#endif
}

// The window options of the first stage: -r, -p, -mx, -w, -f, -ldpi, -vd,
// -ad, -rthread, -nowindow. False on an error (a missing or malformed value);
// r_known tells whether the option was one of these.
bool Main::_parse_window_option(const String &p_arg, List<String>::Element *&N, SetupOptions &o, bool *r_known) {
	*r_known = true;
	String v;
	if (p_arg == "-r") {
		if (!_take_value(N, &v)) {
			OS::get_singleton()->print("Invalid -r argument, needs resolution\n");
			return false;
		}
		if (v.find("x") == -1) {
			OS::get_singleton()->print("Invalid -r argument: %s\n", v.utf8().get_data());
			return false;
		}
		// "1280x720" gives the slices "1280" and "720". Text that is not a number converts to 0
		// and is refused by the check below.
		int w = v.get_slice("x", 0).to_int();
		int h = v.get_slice("x", 1).to_int();
		if (w == 0 || h == 0) {
			OS::get_singleton()->print("Invalid -r resolution, x and y must be >0\n");
			return false;
		}
		video_mode.width = w;
		video_mode.height = h;
		o.force_res = true;
	} else if (p_arg == "-p") {
		if (!_take_value(N, &v)) {
			OS::get_singleton()->print("Invalid -p argument, needs position\n");
			return false;
		}
		if (v.find("x") == -1) {
			OS::get_singleton()->print("Invalid -p argument: %s\n", v.utf8().get_data());
			return false;
		}
		// The separator is the letter x here as well: "100x50" is 100 across and 50 down. The
		// separate flag is needed because (0, 0) is a position that can be asked for.
		init_custom_pos = Point2(v.get_slice("x", 0).to_int(), v.get_slice("x", 1).to_int());
		init_use_custom_pos = true;
	} else if (p_arg == "-mx") {
		init_maximized = true;
	} else if (p_arg == "-w") {
		init_windowed = true;
	} else if (p_arg == "-f") {
		init_fullscreen = true;
	} else if (p_arg == "-ldpi") {
		force_lowdpi = true;
	} else if (p_arg == "-vd") {
		if (!_take_value(N, &o.video_driver)) {
			OS::get_singleton()->print("Invalid -vd argument, needs driver name\n");
			return false;
		}
	} else if (p_arg == "-ad") {
		// A missing name returns false, which fails the whole setup with the help text.
		return _take_value(N, &o.audio_driver);
	} else if (p_arg == "-rthread") {
		if (!_take_value(N, &v))
			return false;
		// An unknown mode is not an error: rtm keeps its value, -1 unless an earlier -rthread set
		// it, and _choose_drivers then takes the project setting.
		if (v == "safe")
			o.rtm = OS::RENDER_THREAD_SAFE;
		else if (v == "unsafe")
			o.rtm = OS::RENDER_THREAD_UNSAFE;
		else if (v == "separate")
			o.rtm = OS::RENDER_SEPARATE_THREAD;
	} else if (p_arg == "-nowindow") {
		OS::get_singleton()->set_no_window_mode(true);
	} else {
		*r_known = false;
	}
	return true;
}

// The debugging and editor options of the first stage: -profile, -e,
// -editor, -debug, -d, -debugcol, -dc, -debugnav, -dn, -editor_scene,
// -rdebug, -epid, -bp. As _parse_window_option.
bool Main::_parse_debug_option(const String &p_arg, List<String>::Element *&N, SetupOptions &o, bool *r_known) {
	*r_known = true;
	String v;
	if (p_arg == "-profile") {
		use_debug_profiler = true;
	} else if (p_arg == "-e" || p_arg == "-editor") {
		editor = true;
	} else if (p_arg == "-debug" || p_arg == "-d") {
		o.debug_mode = "local";
	} else if (p_arg == "-debugcol" || p_arg == "-dc") {
		debug_collisions = true;
	} else if (p_arg == "-debugnav" || p_arg == "-dn") {
		debug_navigation = true;
	} else if (p_arg == "-editor_scene") {
		if (!N)
			return false;
		// The path stays in the list and is looked at again as an ordinary
		// argument.
		o.game_path = N->get();
		// Stored in the settings now; the project itself is only loaded later, by _load_project.
		globals->set("editor_scene", o.game_path);
	} else if (p_arg == "-rdebug") {
		if (!N)
			return false;
		o.debug_mode = "remote";
		o.debug_host = N->get();
		// The port is mandatory on the command line, so "host:7000" passes and "host" alone ends
		// the setup.
		if (o.debug_host.find(":") == -1) {
			OS::get_singleton()->print("Invalid debug host string\n");
			return false;
		}
		N = N->next();
	} else if (p_arg == "-epid") {
		if (!_take_value(N, &v))
			return false;
		globals->set("editor_pid", v.to_int());
	} else if (p_arg == "-bp") {
		if (!_take_value(N, &v))
			return false;
		// Only split at the commas here. No debugger exists yet, since a -d or -rdebug may still
		// follow in the list.
		o.breakpoints = v.split(",");
	} else {
		*r_known = false;
	}
	return true;
}

// The run options of the first stage: -lang, -rfs, -rfs_pass, -quiet, -v,
// -path, -fdelay, -timescale, -pack, -main_pack. As _parse_window_option.
bool Main::_parse_run_option(const String &p_arg, List<String>::Element *&N, SetupOptions &o, bool *r_known) {
	*r_known = true;
	String v;
	if (p_arg == "-lang") {
		if (!_take_value(N, &locale)) {
			OS::get_singleton()->print("Invalid -lang argument, needs language code\n");
			return false;
		}
	} else if (p_arg == "-rfs") {
		return _take_value(N, &o.remotefs);
	} else if (p_arg == "-rfs_pass") {
		return _take_value(N, &o.remotefs_pass);
	} else if (p_arg == "-quiet") {
		o.quiet_stdout = true;
	} else if (p_arg == "-v") {
		OS::get_singleton()->_verbose_stdout = true;
	} else if (p_arg == "-path") {
		if (!_take_value(N, &v))
			return false;
		// When the folder can be entered, game_path keeps its default "." and so means the new
		// current folder. Otherwise the text is handed on as the game path, and Globals::setup has
		// the last word on it.
		if (OS::get_singleton()->set_cwd(v) != OK)
			o.game_path = v;
	} else if (p_arg == "-fdelay") {
		if (!_take_value(N, &v))
			return false;
		// A negative delay would wrap to days of sleep per frame.
		int d = v.to_int();
		frame_delay = d > 0 ? (uint32_t)d : 0;
	} else if (p_arg == "-timescale") {
		if (!_take_value(N, &v))
			return false;
		OS::get_singleton()->set_time_scale(v.to_double());
	} else if (p_arg == "-pack") {
		return _take_value(N, &v); // accepted and collected; has no further effect
	} else if (p_arg == "-main_pack") {
		return _take_value(N, &o.main_pack);
	} else if (p_arg == "-export_pack" || p_arg == "-export_exe" || p_arg == "-export_template") {
		if (!_take_value(N, &v) || v == "") {
			OS::get_singleton()->print("%s needs a file path\n", p_arg.utf8().get_data());
			return false;
		}
		// Resolved against the starting folder, so "-path game -export_pack out.pck" writes next
		// to where the program was started and not inside the game folder, whichever order the two
		// options come in.
		if (!v.is_abs_path() && launch_dir != "")
			v = launch_dir + "/" + v;
		if (p_arg == "-export_pack")
			export_pack_dest = v;
		else if (p_arg == "-export_exe")
			export_exe_dest = v;
		else
			export_template = v;
		// An export runs no game: no window is opened.
		OS::get_singleton()->set_no_window_mode(true);
	} else {
		*r_known = false;
	}
	return true;
}

// The first stage of the command line: what it does not know goes, in
// order, to the main arguments (walked again by start). False on an error.
bool Main::_parse_arguments(List<String> &p_args, List<String> &r_main_args, SetupOptions &o) {
	{
		// Must stay ahead of the loop, as a -path in it moves the current folder. Backslashes
		// become slashes so that the "/" joins used later give an even path.
		DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
		if (da) {
			launch_dir = da->get_current_dir().replace("\\", "/");
			memdelete(da);
		}
	}
	for (List<String>::Element *I = p_args.front(); I;) {
		List<String>::Element *N = I->next();
		const String &arg = I->get();
		bool known = false;

		if (arg == "-noop") {
			known = true;
		} else if (arg == "-h" || arg == "--help" || arg == "/?") {
			// Not a failure as such, but returning false is what makes setup print the help and
			// stop.
			return false;
		} else if (!_parse_window_option(arg, N, o, &known) || (!known && !_parse_debug_option(arg, N, o, &known)) || (!known && !_parse_run_option(arg, N, o, &known))) {
			return false;
		}

		if (!known) {
			bool found = false;
			if (!arg.begins_with("-") && o.game_path == "") {
				DirAccess *da = DirAccess::open(arg);
				if (da) {
					o.game_path = arg;
					found = true;
					memdelete(da);
				}
			}
			// An unknown option and its value are both kept, in order: "-s tool.vx" arrives in
			// start as the same two arguments.
			if (!found)
				r_main_args.push_back(arg);
		}
		I = N;
	}
	return true;
}

// The script debugger and the remote file system; an error when the file
// server cannot be reached.
Error Main::_setup_remote(const SetupOptions &o) {
	GLOBAL_DEF("debug/max_remote_stdout_chars_per_second", 2048);

	// Runs before _load_project, so debugging and remote files are already in place when the
	// project is read.
	if (o.debug_mode == "remote") {
		ScriptDebuggerRemote *sdr = memnew(ScriptDebuggerRemote);
		uint16_t debug_port = GLOBAL_DEF("debug/remote_port", 6007);
		String debug_host = o.debug_host;
		if (debug_host.find(":") != -1) {
			// Split at the last colon: "host:7000" gives port 7000 and the host "host". The
			// setting read above is only the fallback port.
			int sep = debug_host.find_last(":");
			debug_port = debug_host.substr(sep + 1, debug_host.length()).to_int();
			debug_host = debug_host.substr(0, sep);
		}
		Error derr = sdr->connect_to_host(debug_host, debug_port);
		if (derr != OK) {
			// the run goes on without a debugger
			memdelete(sdr);
		} else {
			script_debugger = sdr;
		}
	} else if (o.debug_mode == "local") {
		script_debugger = memnew(ScriptDebuggerLocal);
	}

	if (o.remotefs != "") {
		// The port used when -rfs names only a host.
		int port = 6010;
		String host = o.remotefs;
		if (o.remotefs.find(":") != -1) {
			port = o.remotefs.get_slice(":", 1).to_int();
			host = o.remotefs.get_slice(":", 0);
		}
		file_access_network_client = memnew(FileAccessNetworkClient);
		Error err = file_access_network_client->connect(host, port, o.remotefs_pass);
		if (err) {
			// The client is left in its static variable, from where _setup_failed deletes it.
			OS::get_singleton()->printerr("Could not connect to remotefs: %s:%i\n", host.utf8().get_data(), port);
			return err;
		}
		// From here on resource paths are served by the network client, and that includes the
		// project load that follows.
		FileAccess::make_default<FileAccessNetwork>(FileAccess::ACCESS_RESOURCES);
		DirAccess::make_default<DirAccessNetwork>(DirAccess::ACCESS_RESOURCES);
	}

	if (script_debugger) {
		// "source:line" items, split at the last ":"
		for (int i = 0; i < o.breakpoints.size(); i++) {
			String bp = o.breakpoints[i];
			int sp = bp.find_last(":");
			ERR_CONTINUE(sp==-1);
			script_debugger->insert_breakpoint(bp.substr(sp + 1, bp.length()).to_int(), bp.substr(0, sp));
		}
	}
	return OK;
}

// The project's settings, the output switches, the command line on the OS
// and the input map. False when the project cannot be loaded.
bool Main::_load_project(const char *p_execpath, List<String> &r_main_args, SetupOptions &o) {
	if (globals->setup(o.game_path, o.main_pack) != OK) {
		OS::get_singleton()->print("error: Couldn't load game path '%s'\n", o.game_path.utf8().get_data());
		return false;
	}

	if (editor) {
		// _parse_debug_option consumed the option, so it is added again for start, which finds out
		// about an editor run from the main arguments.
		r_main_args.push_back("-editor");
		init_maximized = true;
		o.use_custom_res = false;
	}

	if (bool(globals->get("application/disable_stdout")))
		o.quiet_stdout = true;
	if (bool(globals->get("application/disable_stderr")))
		_print_error_enabled = false;
	if (o.quiet_stdout)
		_print_line_enabled = false;

	// These are the arguments that start reads back through get_cmdline_args.
	OS::get_singleton()->set_cmdline(p_execpath, r_main_args);

	// Both calls come after globals->setup, since a game's actions are read from the project's
	// settings.
	if (editor)
		input_map->load_default();
	else
		input_map->load_from_globals();
	return true;
}

// The requested window: the project's display settings where the command
// line did not force them, then their defaults.
void Main::_read_display_settings(SetupOptions &o) {
	// Precedence for the window size, strongest first: -r, then display/test_width and
	// test_height, then display/width and height, then the OS default. A project with 1024x600 and
	// a test size of 1280x720 opens at 1280x720, but at 800x600 when started with "-r 800x600".
	if (o.video_driver == "")
		o.video_driver = GLOBAL_DEF("display/driver", Variant((const char *)OS::get_singleton()->get_video_driver_name(0)));

	if (!o.force_res && o.use_custom_res && globals->has("display/width"))
		video_mode.width = globals->get("display/width");
	if (!o.force_res && o.use_custom_res && globals->has("display/height"))
		video_mode.height = globals->get("display/height");

	if (!editor && (!bool(globals->get("display/allow_hidpi")) || force_lowdpi))
		OS::get_singleton()->_allow_hidpi = false;

	if (o.use_custom_res) {
		if (globals->has("display/fullscreen"))
			video_mode.fullscreen = globals->get("display/fullscreen");
		if (globals->has("display/resizable"))
			video_mode.resizable = globals->get("display/resizable");
		if (globals->has("display/borderless_window"))
			video_mode.borderless_window = globals->get("display/borderless_window");

		if (!o.force_res && globals->has("display/test_width") && globals->has("display/test_height")) {
			int tw = globals->get("display/test_width");
			int th = globals->get("display/test_height");
			// Both test values must be positive. The default of 0 registered below therefore means
			// "no test size", and setting just one of them changes nothing.
			if (tw > 0 && th > 0) {
				video_mode.width = tw;
				video_mode.height = th;
			}
		}
	}

	// Registered only now, with the values settled above as defaults. Doing it earlier would make
	// the globals->has checks find settings that the project never made.
	GLOBAL_DEF("display/width", video_mode.width);
	GLOBAL_DEF("display/height", video_mode.height);
	GLOBAL_DEF("display/allow_hidpi", false);
	GLOBAL_DEF("display/fullscreen", video_mode.fullscreen);
	GLOBAL_DEF("display/resizable", video_mode.resizable);
	GLOBAL_DEF("display/borderless_window", video_mode.borderless_window);
	use_vsync = GLOBAL_DEF("display/use_vsync", use_vsync);
	GLOBAL_DEF("display/test_width", 0);
	GLOBAL_DEF("display/test_height", 0);
	OS::get_singleton()->_pixel_snap = GLOBAL_DEF("display/use_2d_pixel_snap", false);
	OS::get_singleton()->_keep_screen_on = GLOBAL_DEF("display/keep_screen_on", true);
}

// The index of the driver with this name, or 0 after an alert naming it.
static int _find_driver(const String &p_name, int p_count, const char *(*p_name_of)(int), const char *p_what) {
	// An unknown name does not stop the start: the user gets an alert and index 0 is used. The
	// name lookup is passed in as a plain function so that the video and audio lists can share
	// this loop.
	for (int i = 0; i < p_count; i++) {
		if (p_name == p_name_of(i))
			return i;
	}
	OS::get_singleton()->alert(String(p_what) + p_name, "ALERT!");
	return 0;
}

static const char *_video_driver_name(int p_index) {
	return OS::get_singleton()->get_video_driver_name(p_index);
}

static const char *_audio_driver_name(int p_index) {
	return OS::get_singleton()->get_audio_driver_name(p_index);
}

// The render thread mode and the video and audio drivers.
void Main::_choose_drivers(SetupOptions &o) {
	// -1 means no -rthread was given, or one with an unknown mode. A setting outside 0 to 2 fails
	// the range check below and leaves the OS with the mode it already had.
	if (o.rtm == -1)
		o.rtm = GLOBAL_DEF("render/thread_model", OS::RENDER_THREAD_SAFE);
	if (o.rtm >= 0 && o.rtm < 3) {
		if (editor)
			o.rtm = OS::RENDER_THREAD_SAFE;
		OS::get_singleton()->_render_thread_mode = OS::RenderThreadMode(o.rtm);
	}

	if (o.audio_driver == "") {
		// A platform with no audio drivers gives an empty default name instead of asking for index
		// 0.
		const char *first = OS::get_singleton()->get_audio_driver_count() > 0 ? OS::get_singleton()->get_audio_driver_name(0) : "";
		o.audio_driver = GLOBAL_DEF("audio/driver", Variant(first));
	}

	video_driver_idx = _find_driver(o.video_driver, OS::get_singleton()->get_video_driver_count(), _video_driver_name, "Invalid Video Driver: ");
	audio_driver_idx = _find_driver(o.audio_driver, OS::get_singleton()->get_audio_driver_count(), _audio_driver_name, "Invalid Audio Driver: ");
}

// The screen orientation, the fixed and capped rates, verbose output and the
// frame delay.
static void _read_timing_settings() {
	// Any text not matched below leaves the orientation at landscape.
	String orientation = GLOBAL_DEF("display/orientation", "landscape");
	OS::ScreenOrientation so = OS::SCREEN_LANDSCAPE;
	if (orientation == "portrait")
		so = OS::SCREEN_PORTRAIT;
	else if (orientation == "reverse_landscape")
		so = OS::SCREEN_REVERSE_LANDSCAPE;
	else if (orientation == "reverse_portrait")
		so = OS::SCREEN_REVERSE_PORTRAIT;
	else if (orientation == "sensor_landscape")
		so = OS::SCREEN_SENSOR_LANDSCAPE;
	else if (orientation == "sensor_portrait")
		so = OS::SCREEN_SENSOR_PORTRAIT;
	else if (orientation == "sensor")
		so = OS::SCREEN_SENSOR;
	OS::get_singleton()->set_screen_orientation(so);

	// set_iterations_per_second keeps at least one fixed step per second.
	OS::get_singleton()->set_iterations_per_second(GLOBAL_DEF("physics/fixed_fps", 60));
	OS::get_singleton()->set_target_fps(GLOBAL_DEF("debug/force_fps", 0));
}

// The error path: the help, then everything made so far goes.
Error Main::_setup_failed(const char *p_execpath) {
	// Printed before the teardown, as the help still asks the OS for its driver names.
	print_help(p_execpath);

	if (performance)
		memdelete(performance);
	if (input_map)
		memdelete(input_map);
	if (translation_server)
		memdelete(translation_server);
	if (globals)
		memdelete(globals);
	if (packed_data)
		memdelete(packed_data);
	if (file_access_network_client)
		memdelete(file_access_network_client);
	file_access_network_client = nullptr;
	if (script_debugger)
		memdelete(script_debugger);
	script_debugger = nullptr;
	if (path_remap)
		memdelete(path_remap);
	performance = nullptr;
	input_map = nullptr;
	translation_server = nullptr;
	globals = nullptr;
	packed_data = nullptr;
	// PackedData owns its sources.
	zip_packed_data = nullptr;
	path_remap = nullptr;

	// The types are unregistered only after the objects above are gone, and finalize_core comes
	// after both, mirroring the order of _setup_core.
	unregister_core_driver_types();
	unregister_core_types();

	OS::get_singleton()->_cmdline.clear();

	if (message_queue)
		memdelete(message_queue);
	message_queue = nullptr;
	OS::get_singleton()->finalize_core();
	// Cleared along with the rest so that a -lang from this attempt cannot carry over into a later
	// setup.
	locale = String();

	// The same code for every cause, including -h; the caller cannot tell a request for help from
	// a failed load.
	return ERR_INVALID_PARAMETER;
}

// With p_second_phase false, it stops before the window is opened, and the caller must call setup2
// itself before start will run.
Error Main::setup(const char *p_execpath, int p_argc, char *p_argv[], bool p_second_phase) {
	_setup_core();

	List<String> args;
	List<String> main_args;
	// The walk begins at index 0, so p_argv is expected without the program name; a name left in
	// it would pass as an ordinary argument and could be taken for the scene. The text is read as
	// UTF-8.
	for (int i = 0; i < p_argc; i++)
		args.push_back(_clean_argument(String::utf8(p_argv[i])));

	video_mode = OS::get_singleton()->get_default_video_mode();
	SetupOptions options;
	_setup_pack_sources();

	// The short circuit keeps the order: nothing connects if the arguments were bad, and no
	// project is loaded if the file server could not be reached. All three end in the same
	// teardown.
	if (!_parse_arguments(args, main_args, options) || _setup_remote(options) != OK || !_load_project(p_execpath, main_args, options))
		return _setup_failed(p_execpath);

	_read_display_settings(options);
	_choose_drivers(options);
	_read_timing_settings();

	// -v wins; the project setting is only asked when the option was absent.
	if (!OS::get_singleton()->_verbose_stdout)
		OS::get_singleton()->_verbose_stdout = GLOBAL_DEF("debug/verbose_stdout", false);

	// A negative setting counts as no delay, as it does for -fdelay.
	if (frame_delay == 0) {
		int d = GLOBAL_DEF("application/frame_delay_msec", 0);
		frame_delay = d > 0 ? (uint32_t)d : 0;
	}
	OS::get_singleton()->set_frame_delay(frame_delay);

	message_queue = memnew(MessageQueue);
	globals->register_global_defaults();

	if (p_second_phase)
		return setup2();
	return OK;
}

// The script-visible core singletons, in their order. Of the script-facing
// wrappers ("Geometry", "ResourceLoader", "ResourceSaver", "OS",
// "Marshalls") only "OS" is registered yet; the others follow when they are
// bound for scripts.
static void _register_core_singletons() {
	globals->add_singleton(Globals::Singleton("Globals", globals));
	if (IP::get_singleton())
		globals->add_singleton(Globals::Singleton("IP", IP::get_singleton()));
	globals->add_singleton(Globals::Singleton("PathRemap", path_remap));
	// The same object is registered under two names, the second being a short form for scripts.
	globals->add_singleton(Globals::Singleton("TranslationServer", translation_server));
	globals->add_singleton(Globals::Singleton("TS", translation_server));
	if (Input::get_singleton())
		globals->add_singleton(Globals::Singleton("Input", Input::get_singleton()));
	globals->add_singleton(Globals::Singleton("InputMap", input_map));
	globals->add_singleton(Globals::Singleton("OS", _OS::get_singleton()));
}

Error Main::setup2() {
	// Comes first because the window and the VisualServer singleton are used right after it.
	OS::get_singleton()->initialize(video_mode, video_driver_idx, audio_driver_idx);
	if (init_use_custom_pos)
		OS::get_singleton()->set_window_position(init_custom_pos);
	OS::get_singleton()->set_use_vsync(use_vsync);

	_register_core_singletons();


	// -w beats both other options, and maximized beats fullscreen. As an editor run sets
	// init_maximized, "-e -w" still stays in a plain window.
	if (!init_windowed) {
		if (init_maximized)
			OS::get_singleton()->set_window_maximized(true);
		else if (init_fullscreen)
			OS::get_singleton()->set_window_fullscreen(true);
	}

	path_remap->load_remaps();

	{
		String boot_logo_path = GLOBAL_DEF("application/boot_splash", String());
		bool boot_logo_scale = GLOBAL_DEF("application/boot_splash_fullsize", true);
		globals->set_custom_property_info("application/boot_splash", PropertyInfo(Variant::STRING, "application/boot_splash", PROPERTY_HINT_FILE, "*.png"));

		Image boot_logo;
		// Trimmed first, so a setting of only spaces counts as no splash.
		boot_logo_path = boot_logo_path.strip_edges();
		if (boot_logo_path != String()) {
			print_line("Boot splash path: " + boot_logo_path);
			// A failed load leaves boot_logo empty, and the check below then falls back to the
			// built-in splash.
			Error err = boot_logo.load(boot_logo_path);
			if (err)
				ERR_PRINT(("Non-existing or invalid boot splash at: " + boot_logo_path + ". Loading default splash.").utf8().get_data());
		}

		if (!boot_logo.empty()) {
			OS::get_singleton()->_splash_tick = OS::get_singleton()->get_ticks_msec();
			Color clear = GLOBAL_DEF("render/default_clear_color", Color(0.3, 0.3, 0.3, 1.0));
			VisualServer::get_singleton()->set_default_clear_color(clear);
			Color boot_bg = GLOBAL_DEF("application/boot_bg_color", clear);
			VisualServer::get_singleton()->set_boot_image(boot_logo, boot_bg, boot_logo_scale);
		} else {
			// The built-in splash, at its own size on its own background.
			Image splash;
			ImageLoaderPNG::load_from_buffer(boot_splash_png, boot_splash_png_size, &splash);
			// The clear colour is matched to the splash background for now; the project's own
			// colour is set again once this block is done.
			VisualServer::get_singleton()->set_default_clear_color(boot_splash_bg_color);
			VisualServer::get_singleton()->set_boot_image(splash, boot_splash_bg_color, false);
		}

		Image icon;
		// A default only: _setup_scene_tree replaces it when application/icon names an image that
		// loads.
		if (ImageLoaderPNG::load_from_buffer(app_icon_png, app_icon_png_size, &icon) == OK)
			OS::get_singleton()->set_icon(icon);
	}

	// Repeated outside the block because the built-in splash set its own clear colour, which would
	// otherwise remain behind the running game.
	Color clear = GLOBAL_DEF("render/default_clear_color", Color(0.3, 0.3, 0.3, 1.0));
	VisualServer::get_singleton()->set_default_clear_color(clear);

	GLOBAL_DEF("application/icon", String());
	globals->set_custom_property_info("application/icon", PropertyInfo(Variant::STRING, "application/icon", PROPERTY_HINT_FILE, "*.png,*.webp"));

	if (bool(GLOBAL_DEF("display/emulate_touchscreen", false))) {
		InputDefault *id = Object::cast_to<InputDefault>(Input::get_singleton());
		// Touch is emulated only where the system reports no touch screen, and never in an editor
		// run.
		if (!OS::get_singleton()->has_touchscreen_ui_hint() && id && !editor)
			id->set_emulate_touch(true);
	}


	register_scene_types();
	register_server_types();

	GLOBAL_DEF("display/custom_mouse_cursor", String());
	GLOBAL_DEF("display/custom_mouse_cursor_hotspot", Vector2());
	globals->set_custom_property_info("display/custom_mouse_cursor", PropertyInfo(Variant::STRING, "display/custom_mouse_cursor", PROPERTY_HINT_FILE, "*.png,*.webp"));
	{
		String cursor_path = globals->get("display/custom_mouse_cursor");
		if (cursor_path.strip_edges() != String())
			ERR_PRINT(("Cannot load the custom mouse cursor " + cursor_path + ": textures are not available yet.").utf8().get_data());
	}


	register_module_types();
	register_driver_types();

	// Placed after the module and driver registration, so that a script language registered by
	// either is initialised too.
	ScriptServer::init_languages();


	translation_server->setup();
	// -lang replaces the locale chosen by setup(), and does so before load_translations runs.
	if (locale != "")
		translation_server->set_locale(locale);
	translation_server->load_translations();

	if (use_debug_profiler && script_debugger)
		script_debugger->profiling_start();

	// Set last, so a setup2 that did not get this far leaves start and cleanup refusing to run.
	_start_success = true;
	locale = String();

	ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);


	return OK;
}

// An absolute path: at least one character, and "/" first or ":" second.
static bool _is_absolute(const String &p_path) {
	// "/a" and "C:/a" count as absolute. The length test before the second character keeps
	// one-letter names from being read past their end.
	return p_path.length() > 0 && (p_path[0] == '/' || (p_path.length() > 1 && p_path[1] == ':'));
}

// The scene path as given on the command line, made a "res://" path.
static String _localize_scene_path(const String &p_path) {
	String local = p_path.replace("\\", "/");
	if (!local.begins_with("res://") && !_is_absolute(local)) {
		if (globals->is_using_datapack()) {
			// A pack has no folder on disk to resolve against, so "levels/a.scn" is simply taken
			// from the root of the pack.
			local = "res://" + local;
		} else {
			// Without a pack, the folder part is opened so that the file system gives its full
			// path. Started in "/home/game", "levels/a.scn" becomes "/home/game/levels/a.scn",
			// which localize_path then turns into a project path. A folder that cannot be opened
			// leaves the path as typed. sep cannot be 0 here, since a leading slash was caught as
			// absolute.
			int sep = local.rfind("/");
			if (sep == -1) {
				DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
				if (da) {
					local = da->get_current_dir() + "/" + local;
					memdelete(da);
				}
			} else {
				DirAccess *da = DirAccess::open(local.substr(0, sep));
				if (da) {
					local = da->get_current_dir() + "/" + local.substr(sep + 1, local.length());
					memdelete(da);
				}
			}
		}
	}
	return globals->localize_path(local);
}

// Loads the "autoload/" entries as children of the tree's root: first every
// "*" name is declared to the script languages (so that scripts compiled
// while loading may refer to any of them), then each entry is loaded; a
// failing entry is reported and skipped.
static void _load_autoloads(SceneTree *p_tree) {
	List<PropertyInfo> props;
	globals->get_property_list(&props);

	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		String key = E->get().name;
		if (!key.begins_with("autoload/"))
			continue;
		// "autoload/Music" gives the name "Music", used both for the node and for the script
		// constant.
		String name = key.get_slicec('/', 1);
		String path = globals->get(key);
		if (path.begins_with("*")) {
			// Only a placeholder with no value. The second pass sets the same name to the real
			// node; for an entry that fails to load, the empty value remains.
			for (int i = 0; i < ScriptServer::get_language_count(); i++)
				ScriptServer::get_language(i)->add_global_constant(name, Variant());
		}
	}

	List<Node *> to_add;
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		String key = E->get().name;
		if (!key.begins_with("autoload/"))
			continue;
		String name = key.get_slicec('/', 1);
		String path = globals->get(key);
		bool global_var = false;
		if (path.begins_with("*")) {
			global_var = true;
			path = path.substr(1, path.length() - 1);
		}

		RES res = ResourceLoader::load(path);
		ERR_EXPLAIN(("Can't autoload: " + path).utf8().get_data());
		ERR_CONTINUE(res.is_null());

		Node *n = nullptr;
		// An entry may be a scene, which is instanced, or a script, for which a node of its base
		// type is created and given the script. Anything else leaves n null and is reported below.
		if (Object::cast_to<PackedScene>(res.ptr())) {
			Ref<PackedScene> ps = res;
			n = ps->instance();
		} else if (Object::cast_to<Script>(res.ptr())) {
			Ref<Script> s = res;
			StringName ibt = s->get_instance_base_type();
			// Tested before an object is made, so the cast to Node further down works on an object
			// known to be one.
			bool valid_type = ObjectTypeDB::is_type(ibt, "Node");
			ERR_EXPLAIN(("Script does not inherit a Node: " + path).utf8().get_data());
			ERR_CONTINUE(!valid_type);

			Object *obj = ObjectTypeDB::instance(ibt);
			ERR_EXPLAIN(("Cannot instance script for autoload, expected 'Node' inheritance, got: " + String(ibt)).utf8().get_data());
			ERR_CONTINUE(obj==__null);

			n = Object::cast_to<Node>(obj);
			n->set_script(s.get_ref_ptr());
		}

		ERR_EXPLAIN(("Path in autoload not a node or script: " + path).utf8().get_data());
		ERR_CONTINUE(!n);
		n->set_name(name);

		to_add.push_back(n);

		if (global_var) {
			for (int i = 0; i < ScriptServer::get_language_count(); i++)
				ScriptServer::get_language(i)->add_global_constant(name, n);
		}
	}

	// Added only after every entry has been loaded and its constant bound, so a node entering the
	// tree can already refer to an autoload listed after it.
	for (List<Node *>::Element *E = to_add.front(); E; E = E->next())
		p_tree->get_root()->add_child(E->get());
}

// scene_path is changed in place to its localized form. A false return means that the scene could
// not be made, and the caller then has to delete the main loop.
static bool _setup_scene_tree(SceneTree *sml, String &scene_path, const String &script, bool editor_run, bool project_manager_request) {
	if (debug_collisions)
		sml->set_debug_collisions_hint(true);
	if (debug_navigation)
		sml->set_debug_navigation_hint(true);

	if (editor_run) {
		// An editor run only registers the stretch settings and their hints; the values are not
		// applied to the tree.
		GLOBAL_DEF("display/stretch_mode", "disabled");
		globals->set_custom_property_info("display/stretch_mode", PropertyInfo(Variant::STRING, "display/stretch_mode", PROPERTY_HINT_ENUM, "disabled,2d,viewport"));
		GLOBAL_DEF("display/stretch_aspect", "ignore");
		globals->set_custom_property_info("display/stretch_aspect", PropertyInfo(Variant::STRING, "display/stretch_aspect", PROPERTY_HINT_ENUM, "ignore,keep,keep_width,keep_height"));
		sml->set_auto_accept_quit(GLOBAL_DEF("application/auto_accept_quit", true));
	} else {
		String stretch_mode = GLOBAL_DEF("display/stretch_mode", "disabled");
		String stretch_aspect = GLOBAL_DEF("display/stretch_aspect", "ignore");
		Vector2 stretch_size = Vector2(GLOBAL_DEF("display/width", 0), GLOBAL_DEF("display/height", 0));

		// The numbers are cast to the SceneTree enums below and so depend on their order. Unknown
		// text stays at 0, the same as "disabled" and "ignore".
		int sml_sm = 0;
		if (stretch_mode == "2d")
			sml_sm = 1;
		else if (stretch_mode == "viewport")
			sml_sm = 2;

		int sml_aspect = 0;
		if (stretch_aspect == "keep")
			sml_aspect = 1;
		else if (stretch_aspect == "keep_width")
			sml_aspect = 2;
		else if (stretch_aspect == "keep_height")
			sml_aspect = 3;

		sml->set_screen_stretch(SceneTree::StretchMode(sml_sm), SceneTree::StretchAspect(sml_aspect), stretch_size);
		sml->set_auto_accept_quit(GLOBAL_DEF("application/auto_accept_quit", true));
		String appname = globals->get("application/name");
		// Relies on setup2 having loaded the translations, so that the title can appear in the
		// user's language.
		appname = TranslationServer::get_singleton()->translate(appname);
		OS::get_singleton()->set_window_title(appname);
	}

	if (!project_manager_request && scene_path != "")
		scene_path = _localize_scene_path(scene_path);

	if (!project_manager_request && !editor_run && (scene_path != "" || script != "")) {
		// Autoloads go in before the scene, so the scene's nodes can find them. They are loaded
		// for a -script run as well, provided its main loop is a SceneTree.
		_load_autoloads(sml);

		if (scene_path != "") {
			Node *scene = nullptr;
			Ref<PackedScene> scenedata = ResourceLoader::load(scene_path);
			if (scenedata.is_valid())
				scene = scenedata->instance();

			ERR_EXPLAIN(("Failed loading scene: " + scene_path).utf8().get_data());
			// Stricter than the autoloads: a scene that cannot be loaded ends the start instead of
			// being skipped.
			ERR_FAIL_COND_V(!scene, false);
			sml->add_current_scene(scene);

			String iconpath = GLOBAL_DEF("application/icon", String());
			if (iconpath != "") {
				Image icon;
				if (icon.load(iconpath) == OK)
					OS::get_singleton()->set_icon(icon);
			}
		}
	}
	return true;
}

// Runs the export the command line asked for; the process then quits with
// 0 on success and 1 on failure.
static void _run_export() {
	OS *os = OS::get_singleton();
	String project = globals->get_resource_path();
	// The export reads a folder of files, so a game that is itself running from a pack is refused.
	if (globals->is_using_datapack() || project == "") {
		os->printerr("Export failed: the game must be a project folder, not a pack.\n");
		os->set_exit_code(1);
		return;
	}
	struct Job {
		const String *dest;
		// Selects which of the two exporters handles the job.
		bool executable;
	} jobs[2] = { { &export_pack_dest, false }, { &export_exe_dest, true } };
	for (const Job &j : jobs) {
		// Each destination is optional and both may be given in one run; the pack is then written
		// first. The first failure stops the rest and leaves the exit code at 1, so 0 means that
		// every requested export succeeded.
		if (*j.dest == "")
			continue;
		String error;
		int count = 0;
		Error err = j.executable ? ProjectExport::export_executable(project, export_template, *j.dest, error, &count) : ProjectExport::export_pack(project, *j.dest, error, &count);
		if (err != OK) {
			os->printerr("Export failed: %s\n", error.utf8().get_data());
			os->set_exit_code(1);
			return;
		}
		os->print("Exported %i files to %s\n", count, j.dest->utf8().get_data());
	}
	os->set_exit_code(0);
}

bool Main::is_export_run() {
	// -export_template on its own does not count, since it names no destination.
	return export_pack_dest != "" || export_exe_dest != "";
}

bool Main::start() {
	ERR_FAIL_COND_V(!_start_success, false);

	if (export_pack_dest != "" || export_exe_dest != "") {
		_run_export();
		// No main loop is set; false tells the caller not to enter the frame loop, and the result
		// is in the exit code.
		return false;
	}

	bool editor_run = false;
	String doc_tool;
	bool doc_base = true;
	String scene_path;
	String script;
	String test;
	String main_loop_type;
	String optimize;
	String optimize_preset;
	String _export_platform;
	String _import;
	String _import_script;
	bool noquit = false;
	bool export_debug = false;
	bool project_manager_request = false;
	List<String> args = OS::get_singleton()->get_cmdline_args();

	for (List<String>::Element *E = args.front(); E; E = E->next()) {
		const String &a = E->get();
		bool has_value = E->next() != nullptr;
		if (a == "-nodocbase") {
			doc_base = false;
		} else if (a == "-noquit") {
			noquit = true;
		} else if (a == "-editor" || a == "-e") {
			editor_run = true;
		} else if (a == "-pm" || a == "-project_manager") {
			project_manager_request = true;
		} else if (!a.begins_with("-") && scene_path == "") {
			scene_path = a;
		} else if (has_value) {
			String v = E->next()->get();
			bool parsed = true;
			if (a == "-doctool") {
				doc_tool = v;
			} else if (a == "-script" || a == "-s") {
				script = v;
			} else if (a == "-level" || a == "-l") {
				OS::get_singleton()->_custom_level = v;
			} else if (a == "-test") {
				test = v;
			} else if (a == "-optimize") {
				optimize = v;
			} else if (a == "-optimize_preset") {
				optimize_preset = v;
			} else if (a == "-export") {
				editor_run = true;
				_export_platform = v;
			} else if (a == "-export_debug") {
				editor_run = true;
				_export_platform = v;
				export_debug = true;
			} else if (a == "-import") {
				editor_run = true;
				_import = v;
			} else if (a == "-import_script") {
				editor_run = true;
				_import_script = v;
			} else if (a == "-dumpstrings") {
				editor_run = true;
			} else {
				// An unknown option does not swallow what follows: the next argument is looked at
				// on its own and may still become the scene.
				parsed = false;
			}
			// Skips the value, which would otherwise be taken for the scene: in "-s tool.vx a.scn"
			// the script is "tool.vx" and the scene "a.scn".
			if (parsed)
				E = E->next();
		}
	}
	VX_UNUSED(doc_base);
	VX_UNUSED(noquit);

	if (editor_run)
		globals->set("editor_active", true);

	// For an export the first free argument doubles as the destination path, which is why an empty
	// scene_path is an error here.
	if (_export_platform != "" && scene_path == "") {
		ERR_EXPLAIN(("Command line param " + String(export_debug ? "-export_debug" : "-export") + " passed but no destination path given.\nPlease specify the binary's file path to export to. Aborting export.").utf8().get_data());
		ERR_FAIL_V(false);
	}

	// The project's main scene is only a fallback. A -script run does not load it.
	if (script == "" && scene_path == "") {
		String main_scene = GLOBAL_DEF("application/main_scene", "");
		if (main_scene != "")
			scene_path = main_scene;
	}

	MainLoop *main_loop = nullptr;

	if (editor_run) {
		// The editor is not part of this runtime; an editor run gets the
		// scene tree as its main loop, when there is one.
		if (ObjectTypeDB::type_exists("SceneTree")) {
			Object *ml = ObjectTypeDB::instance("SceneTree");
			main_loop = Object::cast_to<MainLoop>(ml);
			// The object was created but is no main loop; nothing else holds it, so it is deleted
			// here, and the general fallback below gets its turn.
			if (!main_loop && ml)
				memdelete(ml);
		}
	}

	if (test == "" && !main_loop) {
		if (script != "") {
			Ref<Script> script_res = ResourceLoader::load(script);
			ERR_EXPLAIN(("Can't load script: " + script).utf8().get_data());
			ERR_FAIL_COND_V(script_res.is_null(), false);

			if (!script_res->can_instance())
				return false;

			// The object is made from the script's native base type, and that type must be a
			// MainLoop. The script itself is attached through set_init_script.
			StringName instance_type = script_res->get_instance_base_type();
			Object *obj = ObjectTypeDB::instance(instance_type);
			MainLoop *script_loop = Object::cast_to<MainLoop>(obj);
			if (!script_loop) {
				if (obj)
					memdelete(obj);
				ERR_EXPLAIN(("Can't load script '" + script + "', it does not inherit from a MainLoop type").utf8().get_data());
				ERR_FAIL_COND_V(!script_loop, false);
			}

			script_loop->set_init_script(script_res);
			main_loop = script_loop;
		} else {
			main_loop_type = GLOBAL_DEF("application/main_loop_type", "");
		}
	}

	if (!main_loop) {
		String type = main_loop_type;
		// Reached with an empty type when the project names none.
		if (type == "")
			type = "SceneTree";

		if (!ObjectTypeDB::type_exists(type)) {
			OS::get_singleton()->alert("vexel: error: MainLoop type doesn't exist: " + type, "ALERT!");
			return false;
		}
		Object *ml = ObjectTypeDB::instance(type);
		if (!ml)
			ERR_FAIL_V(false);
		main_loop = Object::cast_to<MainLoop>(ml);
		if (!main_loop) {
			memdelete(ml);
			ERR_FAIL_V(false);
		}
	}

	SceneTree *sml = Object::cast_to<SceneTree>(main_loop);
	// A main loop that is not a SceneTree skips this step, so it gets no autoloads, scene, stretch
	// settings or window title from here.
	if (sml && !_setup_scene_tree(sml, scene_path, script, editor_run, project_manager_request)) {
		memdelete(main_loop);
		return false;
	}

	// Passes the loop to the OS, which deletes it through delete_main_loop in cleanup. Until this
	// line, each failing path has to delete it itself.
	OS::get_singleton()->set_main_loop(main_loop);
	return true;
}

// One frame: zero or more fixed steps, one idle step, drawing, audio, statistics and finally the
// sleep. True asks the caller to stop.
bool Main::iteration() {
	OS *os = OS::get_singleton();

	uint64_t ticks = os->get_ticks_usec();
	uint64_t ticks_elapsed = ticks - last_ticks;
	frame += (uint32_t)ticks_elapsed;
	last_ticks = ticks;

	float frame_slice = (float)(1.0 / (double)os->get_iterations_per_second());
	double step = (double)ticks_elapsed / 1000000.0;
	// After a stall, no more than eight fixed slices of time are taken in. At 60 steps per second
	// a half-second pause counts as 0.133 s; the rest is dropped, since catching up on it could
	// make this frame just as late as the last.
	if (step > frame_slice * 8)
		step = frame_slice * 8;

	time_accum += step;
	float time_scale = os->get_time_scale();

	os->in_fixed_step = true;

	uint64_t fixed_frame_max = 0;
	bool exit = false;

	PhysicsServer *ps = PhysicsServer::get_singleton();
	Physics2DServer *ps2d = Physics2DServer::get_singleton();
	MessageQueue *mq = MessageQueue::get_singleton();
	MainLoop *ml = os->get_main_loop();

	// Runs as many fixed steps as the collected time holds and leaves the remainder for the next
	// frame. With a slice of 0.0167 s, 0.040 s gives two steps and carries about 0.0067 s over.
	while (time_accum > frame_slice) {
		uint64_t fixed_begin = os->get_ticks_usec();

		if (ps) {
			ps->sync();
			ps->flush_queries();
		}
		if (ps2d) {
			ps2d->sync();
			ps2d->flush_queries();
		}

		// The time scale stretches each step but not their number: at scale 2 and 60 steps per
		// second there are still 60, each told that 0.033 s passed. A true result leaves the loop
		// before physics is stepped, yet the idle part of the frame still runs.
		if (ml && ml->iteration(frame_slice * time_scale)) {
			exit = true;
			break;
		}

		// Flushed before the physics step, so calls the game code deferred take effect in the same
		// step; the flush after it handles those queued while stepping.
		if (mq)
			mq->flush();

		if (ps)
			ps->step(frame_slice * time_scale);
		if (ps2d) {
			ps2d->end_sync();
			ps2d->step(frame_slice * time_scale);
		}

		time_accum -= frame_slice;
		if (mq)
			mq->flush();

		uint64_t fixed_time = os->get_ticks_usec() - fixed_begin;
		fixed_frame_max = MAX(fixed_frame_max, fixed_time);
		fixed_process_max = MAX(fixed_process_max, fixed_time);
		os->fixed_step_count++;
	}

	os->in_fixed_step = false;

	uint64_t idle_begin = os->get_ticks_usec();

	// Uses the real, capped frame time and not the fixed slice.
	if (ml && ml->idle(step * time_scale))
		exit = true;
	if (mq)
		mq->flush();

	if (SpatialSoundServer::get_singleton())
		SpatialSoundServer::get_singleton()->update(step * time_scale);
	if (SpatialSound2DServer::get_singleton())
		SpatialSound2DServer::get_singleton()->update(step * time_scale);

	VisualServer *vs = VisualServer::get_singleton();
	if (vs) {
		vs->sync();
		if (os->can_draw()) {
			// In low processor mode a frame is drawn only if something changed or a redraw was
			// forced. The forced flag is cleared only by drawing, so a request made while the
			// window cannot draw stays pending.
			if (force_redraw_requested || !os->is_in_low_processor_usage_mode()) {
				vs->draw();
				os->frames_drawn++;
				force_redraw_requested = false;
			} else if (vs->has_changed()) {
				vs->draw();
				os->frames_drawn++;
			}
		}
	}

	if (AudioServer::get_singleton())
		AudioServer::get_singleton()->update();

	uint64_t idle_time = os->get_ticks_usec() - idle_begin;
	idle_process_max = MAX(idle_process_max, idle_time);

	// Taken before any of the sleeps below, so the profiler sees the work of the frame and not the
	// waiting.
	uint64_t frame_time = os->get_ticks_usec() - ticks;

	for (int i = 0; i < ScriptServer::get_language_count(); i++)
		ScriptServer::get_language(i)->frame();

	if (script_debugger) {
		if (script_debugger->is_profiling())
			script_debugger->profiling_set_frame_times(frame_time / 1000000.0, idle_time / 1000000.0, fixed_frame_max / 1000000.0, frame_slice);
		script_debugger->idle_poll();
	}

	frames++;
	os->idle_frame_count++;

	// Fires on the first frame that passes one second. The surplus is kept by the remainder
	// further down: 1016000 leaves 16000, which counts towards the next second.
	if (frame > 1000000) {
		if (bool(GLOBAL_DEF("debug/print_fps", os->is_stdout_verbose())))
			print_line("FPS: " + itos(frames));

		os->_fps = frames;
		if (performance) {
			performance->set_process_time(idle_process_max / 1000000.0);
			performance->set_fixed_process_time(fixed_process_max / 1000000.0);
		}
		idle_process_max = 0;
		fixed_process_max = 0;

		GLOBAL_DEF("debug/print_metrics", false);

		frames = 0;
		frame %= 1000000;
	}

	// A window that cannot draw, or low processor mode, sleeps about one 60 Hz frame, and this
	// takes the place of the configured frame delay.
	if (os->is_in_low_processor_usage_mode() || !os->can_draw())
		os->delay_usec(16600);
	else if (os->get_frame_delay())
		os->delay_usec(os->get_frame_delay() * 1000);

	int target_fps = (int)os->get_target_fps();
	if (target_fps > 0) {
		// At a target of 60 this is 16666 microseconds. The deadline moves on by one step per
		// frame, and only the time left until then is slept, so work and the delay above are
		// already accounted for.
		uint64_t time_step = 1000000 / target_fps;
		target_ticks += time_step;
		uint64_t current_ticks = os->get_ticks_usec();
		if (current_ticks < target_ticks)
			os->delay_usec((uint32_t)(target_ticks - current_ticks));
		current_ticks = os->get_ticks_usec();
		// At most one frame is hurried after a stall, and none is slept
		// for more than one step.
		uint64_t lowest = current_ticks > time_step ? current_ticks - time_step : 0;
		// For example, with a step of 16666, a deadline of 100000 and a clock at 500000, the
		// deadline is raised to 483334. The next frame adds one step, reaches 500000 and does not
		// sleep, and after that the normal pace is back.
		if (target_ticks < lowest)
			target_ticks = lowest;
		if (target_ticks > current_ticks + time_step)
			target_ticks = current_ticks + time_step;
	}

	return exit;
}

void Main::force_redraw() {
	force_redraw_requested = true;
}

void Main::cleanup() {
	// Also makes a second call harmless to the objects below, as the flag is cleared at the end.
	ERR_FAIL_COND(!_start_success);

	if (script_debugger) {
		if (use_debug_profiler)
			script_debugger->profiling_end();
		memdelete(script_debugger);
		script_debugger = nullptr;
	}

	// Deleted while the scene, module and server types are still registered, since the loop and
	// its nodes are made of them.
	OS::get_singleton()->delete_main_loop();

	OS::get_singleton()->_cmdline.clear();
	OS::get_singleton()->_execpath = "";
	OS::get_singleton()->_local_clipboard = "";

	unregister_driver_types();
	unregister_module_types();
	unregister_scene_types();
	unregister_server_types();

	OS::get_singleton()->finalize();

	if (packed_data)
		memdelete(packed_data);
	// Pointers are cleared after deletion so that a later setup starts from null, as it did the
	// first time.
	packed_data = nullptr;
	zip_packed_data = nullptr;
	if (file_access_network_client)
		memdelete(file_access_network_client);
	file_access_network_client = nullptr;

	if (performance)
		memdelete(performance);
	if (input_map)
		memdelete(input_map);
	if (translation_server)
		memdelete(translation_server);
	if (path_remap)
		memdelete(path_remap);
	if (globals)
		memdelete(globals);
	performance = nullptr;
	input_map = nullptr;
	translation_server = nullptr;
	path_remap = nullptr;
	globals = nullptr;

	if (message_queue)
		memdelete(message_queue);
	message_queue = nullptr;

	// The core types go last, after the singletons made in _setup_core and the message queue, and
	// finalize_core follows because those deletions may still use the OS layer.
	unregister_core_driver_types();
	unregister_core_types();

	OS::get_singleton()->clear_last_error();
	OS::get_singleton()->finalize_core();

	_start_success = false;
}
