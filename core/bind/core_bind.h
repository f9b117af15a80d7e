#ifndef VX_CORE_BIND_H
#define VX_CORE_BIND_H

#include "core/math/math_2d.h"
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

	// The window, as the platform has it (no-ops and false without one).
	void set_window_title(const String &p_title);
	Point2 get_window_position() const;
	void set_window_position(const Point2 &p_position);
	Size2 get_window_size() const;
	void set_window_size(const Size2 &p_size);
	void set_window_fullscreen(bool p_enabled);
	bool is_window_fullscreen() const;
	void set_window_resizable(bool p_enabled);
	bool is_window_resizable() const;
	void set_window_minimized(bool p_enabled);
	bool is_window_minimized() const;
	void set_window_maximized(bool p_enabled);
	bool is_window_maximized() const;
	void request_attention();
	int get_screen_count() const;
	Size2 get_screen_size(int p_screen) const;
	bool is_no_window_mode_enabled() const;

	_OS() {}
};

#endif
