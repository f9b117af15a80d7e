/*
 * Gives scripts a bound object that passes their questions and window requests on to the
 * platform's OS singleton. The forwarding methods keep no state of their own: each call fetches
 * OS::get_singleton() and uses it without a null check, so the platform object must exist before
 * they run. The only state here is the pointer to the single wrapper instance, made on demand and
 * deleted by an explicit release. _bind_methods registers the methods under the names scripts
 * call, so a new method stays out of scripts' reach until it has a line there.
 */
#include "core/bind/core_bind.h"

#include "core/object_type_db.h"
#include "core/os/os.h"

_OS *_OS::singleton = nullptr;

_OS *_OS::get_singleton() {
	// Creation waits for the first request, so a release followed by another request builds a
	// fresh object.
	if (!singleton)
		singleton = memnew(_OS);
	return singleton;
}

void _OS::release_singleton() {
	if (singleton)
		memdelete(singleton);
	// Resetting the pointer makes a second release do nothing and keeps get_singleton() from
	// returning the deleted object. Pointers handed out earlier are dead after this.
	singleton = nullptr;
}

Vector<String> _OS::get_cmdline_args() {
	Vector<String> args;
	// The list is held in a local for the whole loop, since the element pointers walk its nodes;
	// appending from the front keeps the arguments in order.
	List<String> cmdline = OS::get_singleton()->get_cmdline_args();
	for (List<String>::Element *E = cmdline.front(); E; E = E->next())
		args.push_back(E->get());
	return args;
}

String _OS::get_name() const {
	return OS::get_singleton()->get_name();
}

String _OS::get_executable_path() const {
	return OS::get_singleton()->get_executable_path();
}

int _OS::get_process_ID() const {
	return OS::get_singleton()->get_process_ID();
}

bool _OS::has_environment(const String &p_var) const {
	return OS::get_singleton()->has_environment(p_var);
}

String _OS::get_environment(const String &p_var) const {
	return OS::get_singleton()->get_environment(p_var);
}

uint64_t _OS::get_ticks_msec() const {
	return OS::get_singleton()->get_ticks_msec();
}

uint64_t _OS::get_unix_time() const {
	return OS::get_singleton()->get_unix_time();
}

void _OS::delay_msec(int p_msec) const {
	// Zero and negative delays return at once. Without the test, the unsigned cast would turn -1
	// into 4294966296 microseconds, over an hour of sleep. A normal value is only scaled: 250
	// becomes 250000.
	if (p_msec > 0)
		OS::get_singleton()->delay_usec((uint32_t)p_msec * 1000);
}

bool _OS::is_debug_build() const {
#ifdef DEBUG_ENABLED
	// The answer is fixed when this file is compiled, by whether DEBUG_ENABLED is defined; nothing
	// is asked of the platform at run time.
	return true;
#else
	return false;
#endif
}

void _OS::set_window_title(const String &p_title) {
	OS::get_singleton()->set_window_title(p_title);
}

Point2 _OS::get_window_position() const {
	return OS::get_singleton()->get_window_position();
}

void _OS::set_window_position(const Point2 &p_position) {
	OS::get_singleton()->set_window_position(p_position);
}

Size2 _OS::get_window_size() const {
	return OS::get_singleton()->get_window_size();
}

void _OS::set_window_size(const Size2 &p_size) {
	// The size goes on as given, with no clamping at this level.
	OS::get_singleton()->set_window_size(p_size);
}

void _OS::set_window_fullscreen(bool p_enabled) {
	OS::get_singleton()->set_window_fullscreen(p_enabled);
}

bool _OS::is_window_fullscreen() const {
	return OS::get_singleton()->is_window_fullscreen();
}

void _OS::set_window_resizable(bool p_enabled) {
	OS::get_singleton()->set_window_resizable(p_enabled);
}

bool _OS::is_window_resizable() const {
	return OS::get_singleton()->is_window_resizable();
}

void _OS::set_window_minimized(bool p_enabled) {
	OS::get_singleton()->set_window_minimized(p_enabled);
}

bool _OS::is_window_minimized() const {
	return OS::get_singleton()->is_window_minimized();
}

void _OS::set_window_maximized(bool p_enabled) {
	OS::get_singleton()->set_window_maximized(p_enabled);
}

bool _OS::is_window_maximized() const {
	return OS::get_singleton()->is_window_maximized();
}

void _OS::request_attention() {
	OS::get_singleton()->request_attention();
}

int _OS::get_screen_count() const {
	return OS::get_singleton()->get_screen_count();
}

Size2 _OS::get_screen_size(int p_screen) const {
	// The index is not checked against get_screen_count() here. C++ callers must always pass one;
	// the default of 0 exists only in the script binding.
	return OS::get_singleton()->get_screen_size(p_screen);
}

bool _OS::is_no_window_mode_enabled() const {
	return OS::get_singleton()->is_no_window_mode_enabled();
}

void _OS::_bind_methods() {
	// In each _MD the first text is the script-side method name and the rest name its arguments in
	// order, so they must follow the C++ signature. Renaming a text here breaks scripts that call
	// it.
	ObjectTypeDB::bind_method(_MD("get_cmdline_args"), &_OS::get_cmdline_args);
	ObjectTypeDB::bind_method(_MD("get_name"), &_OS::get_name);
	ObjectTypeDB::bind_method(_MD("get_executable_path"), &_OS::get_executable_path);
	ObjectTypeDB::bind_method(_MD("get_process_ID"), &_OS::get_process_ID);
	ObjectTypeDB::bind_method(_MD("has_environment", "environment"), &_OS::has_environment);
	ObjectTypeDB::bind_method(_MD("get_environment", "environment"), &_OS::get_environment);
	ObjectTypeDB::bind_method(_MD("get_ticks_msec"), &_OS::get_ticks_msec);
	ObjectTypeDB::bind_method(_MD("get_unix_time"), &_OS::get_unix_time);
	ObjectTypeDB::bind_method(_MD("delay_msec", "msec"), &_OS::delay_msec);
	ObjectTypeDB::bind_method(_MD("is_debug_build"), &_OS::is_debug_build);
	ObjectTypeDB::bind_method(_MD("set_window_title", "title"), &_OS::set_window_title);
	ObjectTypeDB::bind_method(_MD("get_window_position"), &_OS::get_window_position);
	ObjectTypeDB::bind_method(_MD("set_window_position", "position"), &_OS::set_window_position);
	ObjectTypeDB::bind_method(_MD("get_window_size"), &_OS::get_window_size);
	ObjectTypeDB::bind_method(_MD("set_window_size", "size"), &_OS::set_window_size);
	ObjectTypeDB::bind_method(_MD("set_window_fullscreen", "enabled"), &_OS::set_window_fullscreen);
	ObjectTypeDB::bind_method(_MD("is_window_fullscreen"), &_OS::is_window_fullscreen);
	ObjectTypeDB::bind_method(_MD("set_window_resizable", "enabled"), &_OS::set_window_resizable);
	ObjectTypeDB::bind_method(_MD("is_window_resizable"), &_OS::is_window_resizable);
	ObjectTypeDB::bind_method(_MD("set_window_minimized", "enabled"), &_OS::set_window_minimized);
	ObjectTypeDB::bind_method(_MD("is_window_minimized"), &_OS::is_window_minimized);
	ObjectTypeDB::bind_method(_MD("set_window_maximized", "enabled"), &_OS::set_window_maximized);
	ObjectTypeDB::bind_method(_MD("is_window_maximized"), &_OS::is_window_maximized);
	ObjectTypeDB::bind_method(_MD("request_attention"), &_OS::request_attention);
	ObjectTypeDB::bind_method(_MD("get_screen_count"), &_OS::get_screen_count);
	// DEFVAL(0) fills in the last argument, so a script calling get_screen_size() gets the same
	// result as get_screen_size(0).
	ObjectTypeDB::bind_method(_MD("get_screen_size", "screen"), &_OS::get_screen_size, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("is_no_window_mode_enabled"), &_OS::is_no_window_mode_enabled);
}
