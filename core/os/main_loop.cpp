/*
 * Passes main-loop calls on to an attached script under underscore names, such as _iteration for
 * iteration. Without a script instance the calls do nothing, and the two that return a bool return
 * false. A subclass that overrides one of them must call the base version if scripts are still to
 * receive it.
 */
#include "core/os/main_loop.h"

#include "core/object_type_db.h"

void MainLoop::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("input_event", "ev"), &MainLoop::input_event);
	ObjectTypeDB::bind_method(_MD("input_text", "text"), &MainLoop::input_text);
	ObjectTypeDB::bind_method(_MD("init"), &MainLoop::init);
	ObjectTypeDB::bind_method(_MD("iteration", "delta"), &MainLoop::iteration);
	ObjectTypeDB::bind_method(_MD("idle", "delta"), &MainLoop::idle);
	ObjectTypeDB::bind_method(_MD("finish"), &MainLoop::finish);

	BIND_CONSTANT(NOTIFICATION_WM_MOUSE_ENTER);
	BIND_CONSTANT(NOTIFICATION_WM_MOUSE_EXIT);
	BIND_CONSTANT(NOTIFICATION_WM_FOCUS_IN);
	BIND_CONSTANT(NOTIFICATION_WM_FOCUS_OUT);
	BIND_CONSTANT(NOTIFICATION_WM_QUIT_REQUEST);
	BIND_CONSTANT(NOTIFICATION_WM_UNFOCUS_REQUEST);
	BIND_CONSTANT(NOTIFICATION_OS_MEMORY_WARNING);
}

// Only stores the script; init attaches it, so this has to be called before init to take effect.
void MainLoop::set_init_script(const Ref<Script> &p_init_script) {
	init_script = p_init_script;
}

void MainLoop::input_event(const InputEvent &p_event) {
	if (get_script_instance())
		get_script_instance()->call("_input_event", p_event);
}

void MainLoop::input_text(const String &p_text) {
	if (get_script_instance())
		get_script_instance()->call("_input_text", p_text);
}

void MainLoop::init() {
	if (init_script.is_valid())
		set_script(init_script.get_ref_ptr());

	// Tested after set_script, so a script attached just above gets its _initialize call as well.
	if (get_script_instance())
		get_script_instance()->call("_initialize");
}

bool MainLoop::iteration(float p_time) {
	// The script's return value is converted to bool and handed to the caller.
	if (get_script_instance())
		return get_script_instance()->call("_iteration", p_time);
	return false;
}

bool MainLoop::idle(float p_time) {
	if (get_script_instance())
		return get_script_instance()->call("_idle", p_time);
	return false;
}

void MainLoop::finish() {
	if (get_script_instance())
		get_script_instance()->call("_finalize");
}

void MainLoop::drop_files(const Vector<String> &p_files, int p_from_screen) {
	if (get_script_instance())
		get_script_instance()->call("_drop_files", p_files, p_from_screen);
}

MainLoop::MainLoop() {
}

MainLoop::~MainLoop() {
}
