#ifndef VX_OS_LINUX_H
#define VX_OS_LINUX_H

#include "drivers/unix/os_unix.h"
#include "platform/linux/input_translator_sdl.h"

class InputDefault;
class VisualServer;
class PhysicsServer;
class Physics2DServer;
class AudioServer;
class AudioPlatformSW;
class SpatialSoundServer;
class SpatialSound2DServer;
class ContextGL_SDL;
class JoystickSDL;
struct SDL_Window;
struct SDL_Cursor;

// The Linux desktop platform on SDL2: a window with an OpenGL 2.1 context,
// input translated into the engine's events, joysticks, clipboard, cursor
// shapes and monitors. In no-window mode ("-nowindow", or when no display
// can be opened) nothing of that exists: frames are stepped at full speed,
// the rendering server draws nothing. Sound goes out through RtAudio, or
// nowhere (the "Dummy" driver) when no output device opens.
class OS_Linux : public OS_Unix {
	struct MonitorInfo {
		Point2 position;
		Size2 size;
		int dpi = 96;
	};

	MainLoop *main_loop = nullptr;
	InputDefault *input = nullptr;
	VideoMode current_videomode;
	bool force_quit = false;

	SDL_Window *window = nullptr;
	ContextGL_SDL *context_gl = nullptr;
	JoystickSDL *joysticks = nullptr;
	bool sdl_started = false;
	InputTranslatorSDL translator;
	Vector<MonitorInfo> monitor_info;
	SDL_Cursor *cursors[CURSOR_MAX] = {};
	CursorShape cursor_shape = CURSOR_ARROW;
	bool use_vsync = true; // remembered until a context exists
	bool resizable = true;
	bool borderless = false;

	bool _create_window();
	void _destroy_window();

protected:
	VisualServer *visual_server = nullptr;
	PhysicsServer *physics_server = nullptr;
	Physics2DServer *physics_2d_server = nullptr;
	AudioServer *audio_server = nullptr;
	// The audio drivers (RtAudio when built with it, Dummy, WAV) and the
	// sample storage.
	AudioPlatformSW *audio_platform = nullptr;
	SpatialSoundServer *spatial_sound_server = nullptr;
	SpatialSound2DServer *spatial_sound_2d_server = nullptr;

	// Creation of the servers, so that tests can put recording servers in.
	virtual void create_servers();

public:
	virtual int get_video_driver_count() const override;
	virtual const char *get_video_driver_name(int p_driver) const override;
	virtual VideoMode get_default_video_mode() const override;
	virtual int get_audio_driver_count() const override;
	virtual const char *get_audio_driver_name(int p_driver) const override;

	virtual void initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) override;
	virtual void set_main_loop(MainLoop *p_main_loop) override;
	virtual void delete_main_loop() override;
	virtual void finalize() override;
	virtual MainLoop *get_main_loop() const override;
	virtual bool is_joy_known(int p_device) override;
	virtual String get_joy_guid(int p_device) const override;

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

	virtual bool can_draw() const override;
	virtual void set_cursor_shape(CursorShape p_shape) override;
	virtual String get_name() override;

	virtual void move_window_to_foreground() override;
	virtual void release_rendering_thread() override;
	virtual void make_rendering_thread() override;
	virtual void swap_buffers() override;
	virtual void set_icon(const Image &p_icon) override;

	virtual void set_use_vsync(bool p_enable) override;
	virtual bool is_vsync_enabled() const override;

	// Whether a real window exists (false in no-window mode).
	bool has_window() const { return window != nullptr; }
	SDL_Window *get_sdl_window() const { return window; }

	// Polls the window and the joysticks and delivers what happened.
	void process_events();

	// Runs the frame loop until the main loop asks to quit, or the process
	// is asked to stop (SIGINT, SIGTERM: the main loop is sent the quit
	// request and runs one more frame), then finishes the main loop.
	void run();
	void request_quit() { force_quit = true; }

	OS_Linux();
	~OS_Linux();
};

#endif
