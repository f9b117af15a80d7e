/*
 * Declares the object through which the rest of the engine reaches Win32: overrides of the OS
 * interface, plus a few plain methods for whoever starts the program and drives the frames. Window
 * messages come in through WndProc(), and the state they share with the getters sits in the
 * private fields. Keyboard messages take a longer path: they wait in a fixed buffer until
 * process_key_events() turns them into KEY events. Fields hold the state from before any set-up,
 * mostly null or false, so initialize_core() and initialize() have to run before the rest is of
 * use.
 */
#ifndef VX_OS_WINDOWS_H
#define VX_OS_WINDOWS_H

#include "core/map.h"
#include "core/os/input_event.h"
#include "core/os/os.h"
#include "core/vector.h"

// The Win32 headers come after the engine's: their macros would clash with
// engine names declared later.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Only pointers to these types are stored below, so a declaration is enough. Code that calls
// through such a pointer or deletes it needs the full header.
class InputDefault;
class VisualServer;
class PhysicsServer;
class Physics2DServer;
class AudioServer;
class AudioPlatformSW;
class SpatialSoundServer;
class SpatialSound2DServer;
class ContextGL_Win;
class JoystickWindows;

// The Windows platform: a Win32 window with an OpenGL context, window
// messages turned into input events and notifications, and the frame loop.
// In no-window mode no window is made: the console, the clock and child
// processes work without a display.
class OS_Windows : public OS {
public:
	enum {
		KEY_EVENT_BUFFER_SIZE = 512
	};

private:
	// One keyboard message as Win32 passed it, with the modifier state stored beside it. The event
	// is built later, when the live modifier state may already be different.
	struct KeyEvent {
		bool alt, shift, control, meta;
		UINT uMsg;
		WPARAM wParam;
		LPARAM lParam;
	};

	// One display. The position is in virtual-screen coordinates, so it can be negative for a
	// monitor placed left of or above the primary one.
	struct MonitorInfo {
		HMONITOR hMonitor;
		HDC hdcMonitor;
		Vector2 pos;
		Vector2 size;
		int dpi;
	};

	KeyEvent key_event_buffer[KEY_EVENT_BUFFER_SIZE];
	// The slots run from 0 to KEY_EVENT_BUFFER_SIZE - 1, that is 511, so a write at this position
	// is valid only while it is below 512.
	int key_event_pos = 0;

	// Raw ticks divided by this give seconds: with the starting value of 1000, 2500 ticks are 2.5
	// seconds. It must match the clock that _raw_ticks() reads.
	uint64_t ticks_per_second = 1000;
	uint64_t ticks_start = 0;
	bool use_qpc = true;

	HINSTANCE hInstance = nullptr;
	HWND hWnd = nullptr;
	// Such a procedure is to be called through CallWindowProc, because the value Win32 hands out
	// may be a handle and not a plain function address.
	WNDPROC user_proc = nullptr; // the previous procedure of an adopted window
	ContextGL_Win *gl_context = nullptr;
	// initialize() returns nothing, so a failure is kept here for has_initialize_failed() to
	// report.
	bool window_failed = false;
	bool window_adopted = false; // made by someone else: never destroyed here
	// Win32 refuses to unregister a window class while a window of that class exists, so the
	// window has to go first.
	bool class_registered = false;
	bool print_input_events = false;

	Vector<MonitorInfo> monitor_info;

	// Plain pointers, which free nothing by themselves. They start null, so a shutdown after a
	// start that stopped half-way can tell which objects exist.
	VisualServer *visual_server = nullptr;
	PhysicsServer *physics_server = nullptr;
	Physics2DServer *physics_2d_server = nullptr;
	AudioServer *audio_server = nullptr;
	// The audio drivers (RtAudio when built with it, Dummy, WAV) and the
	// sample storage.
	AudioPlatformSW *audio_platform = nullptr;
	SpatialSoundServer *spatial_sound_server = nullptr;
	SpatialSound2DServer *spatial_sound_2d_server = nullptr;

	MainLoop *main_loop = nullptr;
	InputDefault *input = nullptr;
	JoystickWindows *joystick = nullptr;
	VideoMode video_mode;

	// Unsigned, so after 4294967295 it wraps to 0 and ids begin to repeat.
	uint32_t last_id = 0; // the running id of every event this platform makes

	int center_x = 0, center_y = 0; // the reference position in captured mode
	bool outside = true;
	// Starts true because old_x and old_y start at 0, 0, where no mouse was seen: a first move to
	// 800, 600 measured from there would count as a motion of that size.
	bool old_invalid = true;
	int old_x = 0, old_y = 0;
	int last_button_state = 0;
	int pressrc = 0;
	MouseMode mouse_mode = MOUSE_MODE_VISIBLE;

	bool shift_mem = false;
	bool control_mem = false;
	bool alt_mem = false;
	bool gr_mem = false;
	bool meta_mem = false;

	CursorShape cursor_shape = CURSOR_ARROW;
	HCURSOR hCursor = nullptr;
	bool cursor_shape_applied = false;

	bool pre_fs_valid = false;
	// Has no initial value, so it may be read only once pre_fs_valid is true.
	RECT pre_fs_rect;
	bool maximized = false;
	bool minimized = false;
	bool borderless = false;

	// SetTimer returns 0 only when it fails, so 0 can stand for no timer.
	UINT_PTR move_timer_id = 0;

	struct ProcessInfo;
	// Keyed by the same integer type that execute() gives back in r_child_id and kill() takes. The
	// map must be allocated before use, and erasing an entry does not free the ProcessInfo it
	// points to.
	Map<int64_t, ProcessInfo *> *process_map = nullptr;

	bool force_quit = false;

	uint64_t _raw_ticks() const;
	void _update_window_style(bool p_repaint = true);
	void _enum_monitors();
	void _deliver(const InputEvent &p_event);
	void _notify(int p_what);
	// The wParam of a Win32 mouse message has flags for Ctrl and Shift but none for Alt, so Alt
	// has to come from state kept elsewhere.
	InputModifierState _mouse_mod(WPARAM p_wparam) const;
	bool _create_window(const VideoMode &p_desired);

	// Static because Win32 calls it through a plain function pointer. dwData is the only way to
	// reach the object being filled, and returning FALSE would end the enumeration early.
	static BOOL CALLBACK _monitor_enum_proc(HMONITOR hMonitor, HDC hdcMonitor, LPRECT lprcMonitor, LPARAM dwData);

public:
	// Not static, so Win32 cannot call it directly and a function with the Win32 signature has to
	// forward to it. The parameter hides the field hWnd, which matters during window creation:
	// messages arrive before CreateWindowEx has returned a handle to store.
	LRESULT WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

	virtual int get_video_driver_count() const override;
	virtual const char *get_video_driver_name(int p_driver) const override;
	virtual VideoMode get_default_video_mode() const override;
	virtual int get_audio_driver_count() const override;
	virtual const char *get_audio_driver_name(int p_driver) const override;

	virtual void initialize_core() override;
	virtual void initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) override;
	virtual void set_main_loop(MainLoop *p_main_loop) override;
	virtual void delete_main_loop() override;
	virtual void finalize() override;
	virtual void finalize_core() override;

	virtual void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = ERR_ERROR) override;
	virtual void vprint(const char *p_format, va_list p_list, bool p_stderr = false) override;
	virtual void alert(const String &p_alert, const String &p_title = "ALERT!") override;
	virtual String get_stdin_string(bool p_block = true) override;

	virtual void set_mouse_mode(MouseMode p_mode) override;
	virtual MouseMode get_mouse_mode() const override;
	virtual void warp_mouse_pos(const Point2 &p_to) override;
	virtual Point2 get_mouse_pos() const override;
	virtual int get_mouse_button_state() const override;

	virtual void set_window_title(const String &p_title) override;
	virtual void set_clipboard(const String &p_text) override;
	virtual String get_clipboard() const override;

	virtual void set_video_mode(const VideoMode &p_video_mode, int p_screen = 0) override;
	virtual VideoMode get_video_mode(int p_screen = 0) const override;
	virtual void get_fullscreen_mode_list(List<VideoMode> *p_list, int p_screen = 0) const override;

	virtual int get_screen_count() const override;
	virtual int get_current_screen() const override;
	virtual void set_current_screen(int p_screen) override;
	virtual Point2 get_screen_position(int p_screen = 0) const override;
	virtual Size2 get_screen_size(int p_screen = 0) const override;
	virtual int get_screen_dpi(int p_screen = 0) const override;

	virtual Point2 get_window_position() const override;
	virtual void set_window_position(const Point2 &p_position) override;
	virtual Size2 get_window_size() const override;
	virtual void set_window_size(const Size2 p_size) override;
	virtual void set_window_fullscreen(bool p_enabled) override;
	virtual bool is_window_fullscreen() const override;
	virtual void set_window_resizable(bool p_enabled) override;
	virtual bool is_window_resizable() const override;
	virtual void set_window_minimized(bool p_enabled) override;
	virtual bool is_window_minimized() const override;
	virtual void set_window_maximized(bool p_enabled) override;
	virtual bool is_window_maximized() const override;
	virtual void request_attention() override;
	virtual void set_borderless_window(int p_borderless) override;
	virtual bool get_borderless_window() override;

	virtual String get_executable_path() const override;
	// The three result pointers are null by default, so each must be tested before it is written.
	virtual Error execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, int64_t *r_child_id = nullptr, String *r_pipe = nullptr, int *r_exitcode = nullptr) override;
	virtual Error kill(const int64_t &p_pid) override;
	virtual int get_process_ID() const override;
	virtual Error shell_open(String p_uri) override;
	virtual Error set_cwd(const String &p_cwd) override;
	virtual bool has_environment(const String &p_var) const override;
	virtual String get_environment(const String &p_var) const override;
	virtual String get_name() override;
	virtual MainLoop *get_main_loop() const override;

	virtual Date get_date(bool p_utc = false) const override;
	virtual Time get_time(bool p_utc = false) const override;
	virtual TimeZoneInfo get_time_zone_info() const override;
	virtual uint64_t get_unix_time() const override;
	virtual uint64_t get_system_time_secs() const override;
	virtual void delay_usec(uint32_t p_usec) const override;
	virtual uint64_t get_ticks_usec() const override;

	virtual bool can_draw() const override;
	virtual void set_cursor_shape(CursorShape p_shape) override;
	// Windows dialogs place OK to the left of Cancel.
	virtual bool get_swap_ok_cancel() override { return true; }

	virtual String get_locale() const override;
	virtual String get_data_dir() const override;
	virtual String get_system_dir(SystemDir p_dir) const override;

	virtual void enable_for_stealing_focus(int64_t p_pid) override;
	virtual void move_window_to_foreground() override;
	virtual void release_rendering_thread() override;
	virtual void make_rendering_thread() override;
	virtual void swap_buffers() override;
	virtual void set_icon(const Image &p_icon) override;

	virtual int get_processor_count() const override;

	virtual LatinKeyboardVariant get_latin_keyboard_variant() const override;
	virtual bool is_joy_known(int p_device) override;
	virtual String get_joy_guid(int p_device) const override;

	virtual void set_use_vsync(bool p_enable) override;
	virtual bool is_vsync_enabled() const override;

	// Empties the key-event buffer into KEY events.
	void process_key_events();
	// Joysticks, waiting window messages and buffered keys, without a frame.
	void process_events();
	void run();

	// True when initialisation could not make the window or its GL context:
	// the process entry then ends start-up with an error.
	bool has_initialize_failed() const { return window_failed; }
	// Null until a window exists, which in no-window mode means throughout. The handle stays in
	// this object's care.
	HWND get_window_handle() const { return hWnd; }

	OS_Windows(HINSTANCE p_hInstance = nullptr);
	~OS_Windows();
};

#endif
