#ifndef VX_CORE_BIND_H
#define VX_CORE_BIND_H

#include "core/object.h"

// The script-facing OS object (the engine singleton "OS"): the parts of the
// platform's OS that games ask about.
class _OS : public Object {
	OBJ_TYPE(_OS, Object);

	static _OS *singleton;

protected:
	static void _bind_methods();

public:
	// Created on first use; released by the core type unregistration.
	static _OS *get_singleton();
	static void release_singleton();

	// The arguments the engine did not take for itself, in order.
	Vector<String> get_cmdline_args();
	String get_name() const;
	String get_executable_path() const;
	int get_process_ID() const;
	bool has_environment(const String &p_var) const;
	String get_environment(const String &p_var) const;
	uint64_t get_ticks_msec() const;
	uint64_t get_unix_time() const;
	void delay_msec(int p_msec) const;
	bool is_debug_build() const;

	_OS() {}
};

#endif
