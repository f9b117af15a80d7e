/*
 * Keeps process-wide settings and gives default answers for platform services, such as a clipboard
 * held in a member. Constructing the object publishes it as the singleton and installs the error
 * hook; reports then pass from _os_print_error through print_error and printerr to vprint, until
 * the destructor removes both. The last error text is guarded by the global lock. Memory figures
 * and resource dumps are forwarded to the classes that track them, while dialogs run on the
 * console and hand their answer to an object through call_deferred.
 */
#include "core/os/os.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/dictionary.h"
#include "core/global_lock.h"
#include "core/globals.h"
#include "core/math/math_funcs.h"
#include "core/object.h"
#include "core/os/dir_access.h"
#include "core/os/memory.h"
#include "core/os/memory_pool_dynamic.h"
#include "core/print_string.h"
#include "core/resource.h"
#include "core/variant.h"

OS *OS::singleton = nullptr;

OS *OS::get_singleton() {
	return singleton;
}

// Error reports of the error macros are printed by the OS in its format.
static void _os_print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorHandlerType p_type) {
	OS *os = OS::get_singleton();
	// Without a live OS there is nothing to print through, so the report is dropped.
	if (!os)
		return;
	OS::ErrorType type = OS::ERR_ERROR;
	if (p_type == ERR_HANDLER_WARNING)
		type = OS::ERR_WARNING;
	else if (p_type == ERR_HANDLER_SCRIPT)
		type = OS::ERR_SCRIPT;
	os->print_error(p_function, p_file, p_line, p_code, p_rationale, type);
}

void OS::set_cmdline(const char *p_execpath, const List<String> &p_args) {
	_execpath = p_execpath ? String::utf8(p_execpath) : String();
	_cmdline = p_args;
}

void OS::print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type) {
	const char *label = "**ERROR**";
	if (p_type == ERR_WARNING)
		label = "**WARNING**";
	else if (p_type == ERR_SCRIPT)
		label = "**SCRIPT ERROR**";

	// The rationale gets its own line first, and the space after its newline indents the location
	// line below it. Without a rationale only the location line is printed.
	if (p_rationale && p_rationale[0])
		printerr("%s: %s\n ", label, p_rationale);
	printerr("%s: At: %s:%i:%s() - %s\n", label, p_file, p_line, p_function, p_code);
}

void OS::print(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	vprint(p_format, argp, false);
	va_end(argp);
}

// Differs from print only in the flag given to vprint, which marks the text as error output.
void OS::printerr(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	vprint(p_format, argp, true);
	va_end(argp);
}

// Stores a private copy, so the caller may free its string afterwards. The old text is released
// before the copy is made, so p_error must not point into it. If the allocation fails, last_error
// stays null and get_last_error returns an empty string.
void OS::set_last_error(const char *p_error) {
	_GLOBAL_LOCK_
	if (!p_error)
		p_error = "Unknown Error";
	if (last_error)
		memfree(last_error);
	size_t len = strlen(p_error);
	last_error = (char *)memalloc(len + 1);
	if (last_error)
		memcpy(last_error, p_error, len + 1);
}

String OS::get_last_error() const {
	_GLOBAL_LOCK_
	return last_error ? String::utf8(last_error) : String();
}

void OS::clear_last_error() {
	_GLOBAL_LOCK_
	if (last_error)
		memfree(last_error);
	last_error = nullptr;
}

void OS::set_mouse_mode(MouseMode p_mode) {
}

OS::MouseMode OS::get_mouse_mode() const {
	return MOUSE_MODE_VISIBLE;
}

// The text lives in this object only, so other programs do not see it.
void OS::set_clipboard(const String &p_text) {
	_local_clipboard = p_text;
}

String OS::get_clipboard() const {
	return _local_clipboard;
}

void OS::set_iterations_per_second(int p_ips) {
	// Zero or fewer fixed steps per second would stop physics silently (and
	// divide by zero in the frame loop): keep at least one.
	_iterations_per_second = p_ips < 1 ? 1 : p_ips;
}

int OS::get_iterations_per_second() const {
	return _iterations_per_second;
}

// Negative values are stored as 0, so readers need not handle them.
void OS::set_target_fps(int p_fps) {
	_target_fps = p_fps > 0 ? p_fps : 0;
}

float OS::get_target_fps() const {
	return _target_fps;
}

void OS::set_keep_screen_on(bool p_enabled) {
	_keep_screen_on = p_enabled;
}

bool OS::is_keep_screen_on() const {
	return _keep_screen_on;
}

void OS::set_low_processor_usage_mode(bool p_enabled) {
	low_processor_usage_mode = p_enabled;
}

bool OS::is_in_low_processor_usage_mode() const {
	return low_processor_usage_mode;
}

String OS::get_executable_path() const {
	return _execpath;
}

int OS::get_process_ID() const {
	return -1;
}

Error OS::shell_open(String p_uri) {
	return ERR_UNAVAILABLE;
}

Error OS::set_cwd(const String &p_cwd) {
	return ERR_CANT_OPEN;
}

String OS::get_model_name() const {
	return "GenericDevice";
}

// Overwrites an existing file. The figures are read one after another, so allocations on other
// threads can make them differ slightly in time.
void OS::dump_memory_to_file(const char *p_file) {
	ERR_FAIL_NULL(p_file);
	FILE *f = fopen(p_file, "wb");
	ERR_FAIL_COND(!f);
	fprintf(f, "static memory in use: %llu bytes\n", (unsigned long long)get_static_memory_usage());
	fprintf(f, "static memory peak: %llu bytes\n", (unsigned long long)get_static_memory_peak_usage());
	fprintf(f, "dynamic memory in use: %llu bytes\n", (unsigned long long)get_dynamic_memory_usage());
	fprintf(f, "allocations so far: %llu\n", (unsigned long long)Memory::get_alloc_count());
	fclose(f);
}

void OS::dump_resources_to_file(const char *p_file) {
	ResourceCache::dump(p_file);
}

void OS::print_resources_in_use(bool p_short) {
	ResourceCache::dump(nullptr, p_short);
}

void OS::print_all_resources(String p_to_file) {
	// The temporary from utf8() lives until the end of the full statement, so its pointer stays
	// valid throughout the dump call.
	if (p_to_file.empty())
		ResourceCache::dump(nullptr);
	else
		ResourceCache::dump(p_to_file.utf8().get_data());
}

uint64_t OS::get_static_memory_usage() const {
	return Memory::get_mem_usage();
}

uint64_t OS::get_static_memory_peak_usage() const {
	return Memory::get_mem_max_usage();
}

// The pool takes its blocks straight from the C heap, so these bytes are not part of the static
// figure.
uint64_t OS::get_dynamic_memory_usage() const {
	return MemoryPoolDynamic::get_total_usage();
}

uint64_t OS::get_free_static_memory() const {
	// The static pool is the plain heap: it has no fixed size to count down.
	return UINT64_MAX;
}

String OS::get_locale() const {
	return "en";
}

String OS::get_data_dir() const {
	return ".";
}

String OS::get_resource_dir() const {
	Globals *g = Globals::get_singleton();
	if (g)
		return g->get_resource_path();
	return String(); // no project yet
}

String OS::get_system_dir(SystemDir p_dir) const {
	return ".";
}

void OS::set_no_window_mode(bool p_enable) {
	_no_window = p_enable;
}

bool OS::is_no_window_mode_enabled() const {
	return _no_window;
}

bool OS::has_touchscreen_ui_hint() const {
	// True only when the input singleton emulates touch; there is no input
	// singleton in the engine yet, so nothing emulates touch.
	return false;
}

void OS::set_screen_orientation(ScreenOrientation p_orientation) {
	_orientation = p_orientation;
}

int OS::get_exit_code() const {
	return _exit_code;
}

void OS::set_exit_code(int p_code) {
	_exit_code = p_code;
}

int OS::get_processor_count() const {
	return 1;
}

String OS::get_unique_ID() const {
	ERR_FAIL_V("");
}

Error OS::native_video_play(String p_path, float p_volume, String p_audio_track, String p_subtitle_track) {
	return FAILED;
}

bool OS::native_video_is_playing() const {
	return false;
}

void OS::native_video_pause() {
}

void OS::native_video_unpause() {
}

void OS::native_video_stop() {
}

bool OS::can_use_threads() const {
	return true;
}

// Console dialogs read their answer from standard input. At the end of the
// input they give up with ERR_FILE_EOF rather than asking forever.
static bool _read_console_line(String &r_line) {
	// Reads at most 1023 bytes; the rest of a longer line stays in the stream and is returned by
	// the next call.
	char buf[1024];
	if (!fgets(buf, sizeof(buf), stdin))
		return false;
	r_line = String::utf8(buf);
	return true;
}

// Lists the buttons as "1=Yes, 2=No" and blocks until a listed number is entered. The callback
// receives the zero-based index, so the answer 2 arrives as 1. With no buttons nothing can match,
// and the loop ends only at the end of input.
Error OS::dialog_show(String p_title, String p_description, Vector<String> p_buttons, Object *p_obj, String p_callback) {
	// Named copies keep the converted text alive for the pointers passed to print.
	CharString title = p_title.utf8();
	CharString text = p_description.utf8();
	print("%s\n--------\n%s\n", title.get_data(), text.get_data());
	for (int i = 0; i < p_buttons.size(); i++) {
		if (i > 0)
			print(", ");
		print("%i=%s", i + 1, p_buttons[i].utf8().get_data());
	}
	print("\n");

	int button = -1;
	while (true) {
		String line;
		if (!_read_console_line(line))
			return ERR_FILE_EOF;
		String answer = line.strip_edges();
		// Anything that is not a number, or is out of range, is skipped and the next line read
		// without printing the prompt again.
		if (!answer.is_valid_integer())
			continue;
		// Buttons are shown and answered from 1.
		int idx = answer.to_int() - 1;
		if (idx >= 0 && idx < p_buttons.size()) {
			button = idx;
			break;
		}
	}

	// The callback is optional here; without one the choice is discarded and OK is still returned.
	if (p_obj && !p_callback.empty()) {
		p_obj->call_deferred(p_callback, button);
	}
	return OK;
}

Error OS::dialog_input_text(String p_title, String p_description, String p_partial, Object *p_obj, String p_callback) {
	// The answer is delivered only through the callback, so both the object and the method name
	// are required.
	ERR_FAIL_COND_V(!p_obj, FAILED);
	ERR_FAIL_COND_V(p_callback.empty(), FAILED);

	print("%s\n---------\n%s\n[%s]:\n", p_title.utf8().get_data(), p_description.utf8().get_data(), p_partial.utf8().get_data());
	String line;
	// At the end of input the callback is not called; the return value is the only sign of it.
	if (!_read_console_line(line))
		return ERR_FILE_EOF;
	String answer = line.strip_edges();
	// A blank line, or one of spaces only, accepts the suggested text shown in brackets.
	if (answer.empty())
		answer = p_partial;
	p_obj->call_deferred(p_callback, true, answer);
	return OK;
}

Dictionary OS::get_engine_version() const {
	Dictionary dict;
	dict["major"] = _MKSTR(VERSION_MAJOR);
	dict["minor"] = _MKSTR(VERSION_MINOR);
	dict["patch"] = VERSION_PATCH;
	dict["status"] = VERSION_STATUS;
	dict["revision"] = VERSION_REVISION;

	// Joins the parts into one string: major 2, minor 1, patch 3, status beta and revision abc
	// give "2.1.3-beta (abc)".
	String stringver = String(dict["major"]) + "." + String(dict["minor"]);
	if (String(VERSION_PATCH) != "")
		stringver += "." + String(dict["patch"]);
	stringver += "-" + String(dict["status"]) + " (" + String(dict["revision"]) + ")";
	dict["string"] = stringver;
	return dict;
}

// Quotes an argument so that the usual Windows command line parsing yields the original text.
// Words without blanks or quotes are returned as they are, backslashes included; an empty argument
// is quoted, since it would otherwise vanish from the command line.
String OS::quote_command_line_argument(const String &p_arg) {
	bool plain = !p_arg.empty();
	for (int i = 0; i < p_arg.length() && plain; i++) {
		CharType c = p_arg[i];
		plain = c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '"';
	}
	if (plain)
		return p_arg;

	String out = "\"";
	// Backslashes are held back until the next character is known, because they need escaping only
	// before a quote. One backslash followed by a quote becomes 1 * 2 + 1 = 3 backslashes and the
	// quote; before an ordinary letter it stays single.
	int backslashes = 0;
	for (int i = 0; i < p_arg.length(); i++) {
		CharType c = p_arg[i];
		if (c == '\\') {
			backslashes++;
			continue;
		}
		if (c == '"') {
			// Backslashes before a quote are doubled, and the quote escaped.
			for (int j = 0; j < backslashes * 2 + 1; j++)
				out += "\\";
			out += "\"";
		} else {
			for (int j = 0; j < backslashes; j++)
				out += "\\";
			out += String::chr(c);
		}
		backslashes = 0;
	}
	// Backslashes before the closing quote are doubled.
	for (int j = 0; j < backslashes * 2; j++)
		out += "\\";
	out += "\"";
	return out;
}

// Swaps each character that Windows forbids in file names for a dash. Different names can end up
// equal: "a/b" and "a:b" both become "a-b".
String OS::make_safe_name(const String &p_name) {
	static const char *invalid[] = { "\\", "/", ":", "*", "?", "\"", "<", ">", "|" };
	String safe = p_name;
	for (const char *c : invalid)
		safe = safe.replace(c, "-");
	return safe;
}

// Returns an empty path when either part is missing, so callers must check for it. Base "C:\data"
// with name "Game" gives "C:/data/Game", or "C:/data/Vexel/app_userdata/Game" when shared; the
// final replace covers the base too.
String OS::make_data_dir(const String &p_base, const String &p_safe_name, bool p_shared_user_dir) {
	if (p_safe_name.empty() || p_base.empty())
		return String();
	String dir;
	if (p_shared_user_dir)
		dir = p_base + "/Vexel/app_userdata/" + p_safe_name;
	else
		dir = p_base + "/" + p_safe_name;
	return dir.replace("\\", "/");
}

// Empty while there is no Globals object or the project sets no name.
String OS::get_safe_application_name() const {
	Globals *g = Globals::get_singleton();
	if (!g || !g->has("application/name"))
		return String();
	return make_safe_name(String(g->get("application/name")));
}

void OS::_ensure_data_dir() {
	String dd = get_data_dir();
	if (dd.empty())
		return;
	// Opening the directory serves as the existence test; the object is not used for anything else
	// and must still be deleted.
	DirAccess *da = DirAccess::open(dd);
	if (da) {
		memdelete(da);
		return;
	}
	da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	ERR_FAIL_NULL(da);
	Error err = da->make_dir_recursive(dd);
	// Deleted before the check below, which returns from the function on failure.
	memdelete(da);
	ERR_FAIL_COND(err!=OK);
}

// The singleton is set before the hook, so a report that arrives at once finds an OS to print it.
// Only one OS should exist at a time: a second would take over the pointer, and destroying either
// one clears it.
OS::OS() {
	singleton = this;
	set_error_print_func(_os_print_error);
	// A constant seed gives the generator the same starting point on every run.
	Math::seed(1234567);
}

OS::~OS() {
	clear_last_error();
	// Removed while the singleton is still set, so the hook is not left installed without an OS
	// behind it.
	set_error_print_func(nullptr);
	singleton = nullptr;
}
