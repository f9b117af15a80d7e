#include "core/bind/core_bind.h"

#include "core/object_type_db.h"
#include "core/os/os.h"

_OS *_OS::singleton = nullptr;

_OS *_OS::get_singleton() {
	if (!singleton)
		singleton = memnew(_OS);
	return singleton;
}

void _OS::release_singleton() {
	if (singleton)
		memdelete(singleton);
	singleton = nullptr;
}

Vector<String> _OS::get_cmdline_args() {
	Vector<String> args;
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
	if (p_msec > 0)
		OS::get_singleton()->delay_usec((uint32_t)p_msec * 1000);
}

bool _OS::is_debug_build() const {
#ifdef DEBUG_ENABLED
	return true;
#else
	return false;
#endif
}

void _OS::_bind_methods() {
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
}
