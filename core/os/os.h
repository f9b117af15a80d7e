/*
 * Defines the interface between the engine and the platform it runs on, as a base class for a port
 * to derive from. Pure virtual methods cover what a port has to supply, such as start-up and
 * shutdown, the clock, process control and formatted output, while much of the window, screen and
 * input side has inline defaults that do nothing or return a constant. Protected fields hold the
 * settings and frame counters behind the accessors. Code that may run before the object exists has
 * to test get_singleton() for null, as print_line does.
 */
#ifndef VX_OS_H
#define VX_OS_H

#include <stdarg.h>

#include "core/list.h"
#include "core/math/math_2d.h"
#include "core/ustring.h"
#include "core/vector.h"

class MainLoop;
class Object;
class Image;
class Dictionary;

// The engine's one platform abstraction: the clock, console output, the
// window, the main loop pointer and the platform's servers. One process-wide
// object, reached through OS::get_singleton().
class OS {
	static OS *singleton;

	String _execpath;
	List<String> _cmdline;
	String _local_clipboard;
	// Another thread can replace the buffer once the lock is released, so a raw pointer to it must
	// not be kept; get_last_error() hands out a String instead.
	char *last_error = nullptr; // heap copy, guarded by the global lock

	friend class Main;

protected:
	int _iterations_per_second = 60;
	float _target_fps = 0;
	// Starts at 1.0, so dividing by get_frames_per_second() before the first measurement does not
	// divide by zero.
	float _fps = 1.0;
	float _time_scale = 1.0;
	// delay_usec() takes microseconds, so passing this on needs a factor of 1000; the 32-bit
	// product holds delays up to 4,294,967 ms.
	uint32_t _frame_delay = 0; // milliseconds
	bool _keep_screen_on = true;
	bool low_processor_usage_mode = false;
	bool _verbose_stdout = false;
	bool _no_window = false;
	int _exit_code = 0;
	// Holds a ScreenOrientation as a plain int, because that enum is declared further down.
	// get_screen_orientation() casts it back without a check, so it must stay within 0 to 6.
	int _orientation = 0;
	int _render_thread_mode = 1;
	bool _pixel_snap = false;
	bool _allow_hidpi = true;
	// These counters have public getters but no setters, so outside code can read them while only
	// OS, its subclasses and Main can advance them.
	uint64_t frames_drawn = 0;
	uint64_t fixed_step_count = 0;
	uint64_t idle_frame_count = 0;
	bool in_fixed_step = false;
	uint64_t _splash_tick = 0; // milliseconds
	String _custom_level;

public:
	enum MouseMode {
		MOUSE_MODE_VISIBLE,
		MOUSE_MODE_HIDDEN,
		MOUSE_MODE_CAPTURED,
	};

	enum ScreenOrientation {
		SCREEN_LANDSCAPE,
		SCREEN_PORTRAIT,
		SCREEN_REVERSE_LANDSCAPE,
		SCREEN_REVERSE_PORTRAIT,
		SCREEN_SENSOR_LANDSCAPE,
		SCREEN_SENSOR_PORTRAIT,
		SCREEN_SENSOR,
	};

	enum SystemDir {
		SYSTEM_DIR_DESKTOP,
		SYSTEM_DIR_DCIM,
		SYSTEM_DIR_DOCUMENTS,
		SYSTEM_DIR_DOWNLOADS,
		SYSTEM_DIR_MOVIES,
		SYSTEM_DIR_MUSIC,
		SYSTEM_DIR_PICTURES,
		SYSTEM_DIR_RINGTONES,
	};

	enum Weekday {
		DAY_SUNDAY,
		DAY_MONDAY,
		DAY_TUESDAY,
		DAY_WEDNESDAY,
		DAY_THURSDAY,
		DAY_FRIDAY,
		DAY_SATURDAY,
	};

	enum Month {
		// Starts at 1, unlike tm_mon in the C library, which runs from 0 to 11, so converting from
		// it takes + 1. Weekday starts at 0 for Sunday just as tm_wday does and needs no shift.
		MONTH_JANUARY = 1,
		MONTH_FEBRUARY,
		MONTH_MARCH,
		MONTH_APRIL,
		MONTH_MAY,
		MONTH_JUNE,
		MONTH_JULY,
		MONTH_AUGUST,
		MONTH_SEPTEMBER,
		MONTH_OCTOBER,
		MONTH_NOVEMBER,
		MONTH_DECEMBER,
	};

	enum RenderThreadMode {
		RENDER_THREAD_UNSAFE,
		RENDER_THREAD_SAFE,
		RENDER_SEPARATE_THREAD,
	};

	enum ErrorType {
		ERR_ERROR,
		ERR_WARNING,
		ERR_SCRIPT,
	};

	enum CursorShape {
		CURSOR_ARROW,
		CURSOR_IBEAM,
		CURSOR_POINTING_HAND,
		CURSOR_CROSS,
		CURSOR_WAIT,
		CURSOR_BUSY,
		CURSOR_DRAG,
		CURSOR_CAN_DROP,
		CURSOR_FORBIDDEN,
		CURSOR_VSIZE,
		CURSOR_HSIZE,
		CURSOR_BDIAGSIZE,
		CURSOR_FDIAGSIZE,
		CURSOR_MOVE,
		CURSOR_VSPLIT,
		CURSOR_HSPLIT,
		CURSOR_HELP,
		// Not a shape but the count of them, 17 here, for sizing and bounds-checking tables
		// indexed by CursorShape; a new shape has to go before it.
		CURSOR_MAX,
	};

	enum LatinKeyboardVariant {
		LATIN_KEYBOARD_QWERTY = 0,
		LATIN_KEYBOARD_QWERTZ = 1,
		LATIN_KEYBOARD_AZERTY = 2,
		LATIN_KEYBOARD_QZERTY = 3,
		LATIN_KEYBOARD_DVORAK = 4,
		LATIN_KEYBOARD_NEO = 5,
	};

	// A default-constructed mode is a resizable 1024 by 600 window. VideoMode(640, 480) changes
	// only the size, because the constructor's default arguments repeat the field initialisers.
	struct VideoMode {
		int width = 1024;
		int height = 600;
		bool fullscreen = false;
		bool resizable = true;
		bool borderless_window = false;
		VideoMode() {}
		VideoMode(int p_width, int p_height, bool p_fullscreen = false, bool p_resizable = true, bool p_borderless_window = false) :
				width(p_width), height(p_height), fullscreen(p_fullscreen), resizable(p_resizable), borderless_window(p_borderless_window) {}
	};

	struct Date {
		int year = 1970;
		Month month = MONTH_JANUARY;
		int day = 1;
		Weekday weekday = DAY_THURSDAY;
		bool dst = false;
	};

	struct Time {
		int hour = 0;
		int min = 0;
		int sec = 0;
	};

	struct TimeZoneInfo {
		// Whole hours would not do for every zone: an offset of five and a half hours is 330 here.
		int bias = 0; // minutes
		String name;
	};

	static OS *get_singleton();

	// 0-4
	virtual int get_video_driver_count() const = 0;
	// The numbered ranges in this class count its virtual methods from 0 in declaration order, up
	// to 129 before the destructor. Adding, removing or moving one shifts the later ranges, and
	// code built against the old order must be rebuilt, since vtable slots follow the
	// declarations.
	virtual const char *get_video_driver_name(int p_driver) const = 0;
	virtual VideoMode get_default_video_mode() const = 0;
	virtual int get_audio_driver_count() const = 0;
	virtual const char *get_audio_driver_name(int p_driver) const = 0;

	// 5-10
	virtual void initialize_core() = 0;
	virtual void initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) = 0;
	virtual void set_main_loop(MainLoop *p_main_loop) = 0;
	virtual void delete_main_loop() = 0;
	virtual void finalize() = 0;
	virtual void finalize_core() = 0;

	// 11-17
	virtual void set_cmdline(const char *p_execpath, const List<String> &p_args);
	virtual void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = ERR_ERROR);
	// In the attribute, argument 1 is the hidden this pointer, so 2 is the format and 3 the first
	// value checked against it. Arbitrary text goes in as a value for %s, as print_line does,
	// since a percent sign in the format itself would be read as a conversion.
	virtual void print(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	virtual void printerr(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	// Needed beside the variadic forms because a ... argument list cannot be passed on as such.
	// One pass uses up p_list, so an implementation that formats twice needs va_copy.
	virtual void vprint(const char *p_format, va_list p_list, bool p_stderr = false) = 0;
	virtual void alert(const String &p_alert, const String &p_title = "ALERT!") = 0;
	virtual String get_stdin_string(bool p_block = true) = 0;

	// 18-20
	virtual void set_last_error(const char *p_error);
	virtual String get_last_error() const;
	virtual void clear_last_error();

	// 21-25
	virtual void set_mouse_mode(MouseMode p_mode);
	virtual MouseMode get_mouse_mode() const;
	virtual void warp_mouse_pos(const Point2 &p_to) {}
	virtual Point2 get_mouse_pos() const { return Point2(); }
	virtual int get_mouse_button_state() const { return 0; }

	// 26-28
	virtual void set_window_title(const String &p_title) {}
	virtual void set_clipboard(const String &p_text);
	virtual String get_clipboard() const;

	// 29-31
	virtual void set_video_mode(const VideoMode &p_video_mode, int p_screen = 0) {}
	// Without an override this reports the VideoMode defaults, 1024 by 600 and windowed, whatever
	// the real window is.
	virtual VideoMode get_video_mode(int p_screen = 0) const { return VideoMode(); }
	virtual void get_fullscreen_mode_list(List<VideoMode> *p_list, int p_screen = 0) const {}

	// 32-37
	virtual int get_screen_count() const { return 1; }
	virtual int get_current_screen() const { return 0; }
	virtual void set_current_screen(int p_screen) {}
	virtual Point2 get_screen_position(int p_screen = 0) const { return Point2(); }
	virtual Size2 get_screen_size(int p_screen = 0) const { return get_window_size(); }
	virtual int get_screen_dpi(int p_screen = 0) const { return 72; }

	// 38-52
	virtual Point2 get_window_position() const { return Point2(); }
	virtual void set_window_position(const Point2 &p_position) {}
	virtual Size2 get_window_size() const { return Size2(); }
	// Takes its argument by value, unlike the position setter. An override has to repeat that,
	// since one taking const Size2 & would be a separate method and leave this stub in use.
	virtual void set_window_size(const Size2 p_size) {}
	virtual void set_window_fullscreen(bool p_enabled) {}
	// The default setters in this group discard their argument and the getters return constants,
	// so a value does not read back until a port overrides both halves of a pair.
	virtual bool is_window_fullscreen() const { return false; }
	virtual void set_window_resizable(bool p_enabled) {}
	virtual bool is_window_resizable() const { return false; }
	virtual void set_window_minimized(bool p_enabled) {}
	virtual bool is_window_minimized() const { return false; }
	virtual void set_window_maximized(bool p_enabled) {}
	virtual bool is_window_maximized() const { return false; }
	virtual void request_attention() {}
	virtual void set_borderless_window(int p_borderless) {}
	virtual bool get_borderless_window() { return false; }

	// 53-61
	virtual void set_iterations_per_second(int p_ips);
	virtual int get_iterations_per_second() const;
	virtual void set_target_fps(int p_fps);
	virtual float get_target_fps() const;
	virtual float get_frames_per_second() const { return _fps; }
	virtual void set_keep_screen_on(bool p_enabled);
	virtual bool is_keep_screen_on() const;
	virtual void set_low_processor_usage_mode(bool p_enabled);
	virtual bool is_in_low_processor_usage_mode() const;

	// 62-71
	virtual String get_installed_templates_path() const { return ""; }
	virtual String get_executable_path() const;
	// The three result pointers default to null, so an implementation has to test each one before
	// writing through it.
	virtual Error execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, int64_t *r_child_id = nullptr, String *r_pipe = nullptr, int *r_exitcode = nullptr) = 0;
	virtual Error kill(const int64_t &p_pid) = 0;
	virtual int get_process_ID() const;
	virtual Error shell_open(String p_uri);
	virtual Error set_cwd(const String &p_cwd);
	virtual bool has_environment(const String &p_var) const = 0;
	virtual String get_environment(const String &p_var) const = 0;
	// PathRemap::load_remaps appends this to "remap/" to find the platform's own entries, so a
	// changed name selects different settings.
	virtual String get_name() = 0;

	// 72-75
	virtual List<String> get_cmdline_args() const { return _cmdline; }
	virtual String get_model_name() const;
	virtual MainLoop *get_main_loop() const = 0;
	virtual void yield_hook() {}

	// 76-82
	virtual Date get_date(bool p_utc = false) const = 0;
	virtual Time get_time(bool p_utc = false) const = 0;
	virtual TimeZoneInfo get_time_zone_info() const = 0;
	virtual uint64_t get_unix_time() const = 0;
	virtual uint64_t get_system_time_secs() const = 0;
	virtual void delay_usec(uint32_t p_usec) const = 0;
	// get_ticks_msec() divides this by 1000 and drops the remainder, so 1,999 reads as 1 and 2,000
	// as 2. Subtract short intervals in microseconds before converting them.
	virtual uint64_t get_ticks_usec() const = 0;

	// 83-88
	virtual bool can_draw() const = 0;
	virtual bool has_virtual_keyboard() const { return false; }
	virtual void show_virtual_keyboard(const String &p_existing_text, const Rect2 &p_screen_rect = Rect2()) {}
	virtual void hide_virtual_keyboard() {}
	virtual void set_cursor_shape(CursorShape p_shape) = 0;
	virtual bool get_swap_ok_cancel() { return false; }

	// 89-96
	virtual void dump_memory_to_file(const char *p_file);
	virtual void dump_resources_to_file(const char *p_file);
	virtual void print_resources_in_use(bool p_short = false);
	virtual void print_all_resources(String p_to_file = "");
	virtual uint64_t get_static_memory_usage() const;
	virtual uint64_t get_static_memory_peak_usage() const;
	virtual uint64_t get_dynamic_memory_usage() const;
	virtual uint64_t get_free_static_memory() const;

	// 97-100
	virtual String get_locale() const;
	virtual String get_data_dir() const;
	virtual String get_resource_dir() const;
	virtual String get_system_dir(SystemDir p_dir) const;

	// 101-104
	virtual void set_no_window_mode(bool p_enable);
	virtual bool is_no_window_mode_enabled() const;
	virtual bool has_touchscreen_ui_hint() const;
	virtual void set_screen_orientation(ScreenOrientation p_orientation);

	// 105-111
	virtual void enable_for_stealing_focus(int64_t p_pid) {}
	virtual void move_window_to_foreground() {}
	virtual void _empty_hook() {}
	virtual void release_rendering_thread() {}
	virtual void make_rendering_thread() {}
	virtual void swap_buffers() {}
	virtual void set_icon(const Image &p_icon) {}

	// 112-115
	virtual int get_exit_code() const;
	virtual void set_exit_code(int p_code);
	virtual int get_processor_count() const;
	virtual String get_unique_ID() const;

	// 116-120
	virtual Error native_video_play(String p_path, float p_volume, String p_audio_track, String p_subtitle_track);
	virtual bool native_video_is_playing() const;
	virtual void native_video_pause();
	virtual void native_video_unpause();
	virtual void native_video_stop();

	// 121-123
	virtual bool can_use_threads() const;
	virtual Error dialog_show(String p_title, String p_description, Vector<String> p_buttons, Object *p_obj, String p_callback);
	virtual Error dialog_input_text(String p_title, String p_description, String p_partial, Object *p_obj, String p_callback);

	// 124-127
	virtual LatinKeyboardVariant get_latin_keyboard_variant() const { return LATIN_KEYBOARD_QWERTY; }
	virtual bool is_joy_known(int p_device) { return true; }
	virtual String get_joy_guid(int p_device) const { return "Default Joystick"; }
	virtual void set_context(int p_context) {}

	// 128-129
	virtual void set_use_vsync(bool p_enable) {}
	// The default answers true whatever set_use_vsync() was given, so a port that implements one
	// needs to implement the other.
	virtual bool is_vsync_enabled() const { return true; }

	// Non-virtual members.
	uint64_t get_ticks_msec() const { return get_ticks_usec() / 1000; }
	uint64_t get_splash_tick_msec() const { return _splash_tick; }
	uint64_t get_frames_drawn() const { return frames_drawn; }
	uint64_t get_fixed_step_count() const { return fixed_step_count; }
	uint64_t get_idle_frame_count() const { return idle_frame_count; }
	bool is_in_fixed_step() const { return in_fixed_step; }
	bool is_stdout_verbose() const { return _verbose_stdout; }
	void set_frame_delay(uint32_t p_msec) { _frame_delay = p_msec; }
	uint32_t get_frame_delay() const { return _frame_delay; }
	ScreenOrientation get_screen_orientation() const { return (ScreenOrientation)_orientation; }
	void set_time_scale(float p_scale) { _time_scale = p_scale; }
	float get_time_scale() const { return _time_scale; }
	String get_custom_level() const { return _custom_level; }
	int get_render_thread_mode() const { return _render_thread_mode; }
	bool get_use_pixel_snap() const { return _pixel_snap; }
	bool is_hidpi_allowed() const { return _allow_hidpi; }
	Dictionary get_engine_version() const;
	String get_safe_application_name() const;
	void _ensure_data_dir();

	// The application data directory for a given base folder, following the
	// naming rules shared by every desktop platform: the safe application
	// name under the base, or under base + "/Vexel/app_userdata/" when the
	// shared user directory is in use. Empty when there is no name or base.
	static String make_data_dir(const String &p_base, const String &p_safe_name, bool p_shared_user_dir);
	// One argument of a Windows command line, quoted so that the C runtime's
	// parser (CommandLineToArgvW rules) gives back exactly p_arg.
	static String quote_command_line_argument(const String &p_arg);
	// The application name with \ / : * ? " < > | replaced by "-".
	static String make_safe_name(const String &p_name);

	OS();
	// Virtual, so that deleting a port's object through an OS pointer runs the port's own
	// destructor first.
	virtual ~OS();
};

#endif
