#ifndef VX_MAIN_H
#define VX_MAIN_H

#include "core/error_list.h"
#include "core/typedefs.h"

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
	static bool iteration();
	static void force_redraw();
	static void cleanup();

	// Puts the frame-timing state back to its initial values (a new run).
	static void reset_frame_timing();
};

#endif
