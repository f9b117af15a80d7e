#ifndef VX_MAIN_H
#define VX_MAIN_H

#include "core/error_list.h"
#include "core/list.h"
#include "core/typedefs.h"
#include "core/ustring.h"

// The start-up driver: turns the command line into a configured engine,
// picks the main loop, steps every server once per frame and tears it all
// down in a fixed order. The platform calls setup (which calls setup2),
// start, then iteration once per loop turn until it returns true, then
// cleanup.
class Main {
public:
	// Frame-timing state, process-wide.
	static uint64_t last_ticks; // clock at the start of the previous frame (us)
	static uint64_t target_ticks; // deadline of the next frame under a frame-rate cap (us)
	static float time_accum; // unconsumed simulated time for the fixed steps (s)
	static uint32_t frames; // frames towards the next once-per-second report
	static uint32_t frame; // wall time towards the next report (us)
	static bool force_redraw_requested;

	static void print_help(const char *p_binary);
	static Error setup(const char *p_execpath, int p_argc, char *p_argv[], bool p_second_phase = true);
	static Error setup2();
	static bool start();
	// Whether the command line asked for an export instead of a game run
	// (start then exports and returns false, with the exit code set).
	static bool is_export_run();
	static bool iteration();
	static void force_redraw();
	static void cleanup();

	// Puts the frame-timing state back to its initial values (a new run).
	static void reset_frame_timing();

private:
	// The stages of setup, in their order.
	struct SetupOptions;
	static void _setup_core();
	static bool _parse_arguments(List<String> &p_args, List<String> &r_main_args, SetupOptions &o);
	static bool _parse_window_option(const String &p_arg, List<String>::Element *&N, SetupOptions &o, bool *r_known);
	static bool _parse_debug_option(const String &p_arg, List<String>::Element *&N, SetupOptions &o, bool *r_known);
	static bool _parse_run_option(const String &p_arg, List<String>::Element *&N, SetupOptions &o, bool *r_known);
	static Error _setup_remote(const SetupOptions &o);
	static bool _load_project(const char *p_execpath, List<String> &r_main_args, SetupOptions &o);
	static void _read_display_settings(SetupOptions &o);
	static void _choose_drivers(SetupOptions &o);
	static Error _setup_failed(const char *p_execpath);
};

#endif
