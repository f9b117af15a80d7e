/*
 * Backs the engine's OS interface with SDL2. Startup tries for a window with a GL context and
 * otherwise switches to no-window mode; from then on a null window pointer marks that mode, and
 * the window methods test it to pick a stored value, a base class answer or nothing. Servers are
 * made after the window, because the rasterizer depends on whether a context exists, and are torn
 * down before it. The frame loop polls SDL, passes each event to the input translator and then
 * steps one engine iteration. The translator also holds mouse, size and minimised state that the
 * getters read back.
 */
#include "platform/linux/os_linux.h"

#include "servers/server_lifetime.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <SDL2/SDL.h>

#include "core/globals.h"
#include "core/image.h"
#include "core/os/main_loop.h"
#include "drivers/gl_context/context_gl_sdl.h"
#include "platform/linux/joystick_sdl.h"
#include "main/input_default.h"
#include "core/print_string.h"
#include "main/main.h"
#include "servers/audio/audio_platform_sw.h"
#include "servers/audio/audio_server_sw.h"
#include "drivers/rtaudio/audio_driver_rtaudio.h"
#include "servers/audio_server.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"
#include "servers/physics_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "drivers/gles2/rasterizer_gles2.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual/visual_server_wrap_mt.h"
#include "servers/visual_server.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

// Called once for each loaded shared object. RTLD_NOLOAD makes dlopen find only a library that is
// already mapped, and RTLD_NODELETE then marks it as never to be unloaded; the returned handle is
// not needed for that.
static int _pin_gl_driver(struct dl_phdr_info *p_info, size_t, void *) {
	const char *name = p_info->dlpi_name;
	if (name && (strstr(name, "_dri.so") || strstr(name, "libgallium")))
		dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
	// Zero keeps dl_iterate_phdr going; any other value would stop it at the first object.
	return 0;
}

// Keeps the GL driver mapped after the context goes, so that what it keeps
// until exit is still known to come from it.
static void _pin_gl_drivers() {
	dl_iterate_phdr(_pin_gl_driver, nullptr);
}

// Leak checking: the desktop libraries under SDL (the session-bus client,
// the GL driver's one-time set-up, which is unloaded with the context) keep
// allocations they never free, and RtAudio's C interface never frees the
// handle of a sound system it could not open, nor what its PulseAudio
// device probe leaves in the client library. They are not the engine's.
extern "C" const char *__lsan_default_suppressions() {
	// Each line is a pattern the leak checker looks for in the function and module names of an
	// allocation's stack. A function pattern such as __pthread_once_slow therefore hides every
	// leak made below that call, engine code included.
	return "leak:libdbus-1.so\n"
		   "leak:rtaudio_create\n"
		   "leak:libpulse.so\n"
		   "leak:__pthread_once_slow\n"
		   "leak:libGLX_mesa.so\n"
		   "leak:_dri.so\n"
		   "leak:libgallium\n";
}
#endif

int OS_Linux::get_video_driver_count() const {
	return 1;
}

const char *OS_Linux::get_video_driver_name(int p_driver) const {
	// The bound has to match get_video_driver_count(): index 0 is the only valid one.
	ERR_FAIL_INDEX_V(p_driver, 1, "");
	return "GLES2";
}

OS::VideoMode OS_Linux::get_default_video_mode() const {
	return VideoMode(1024, 600, false, true, false);
}

int OS_Linux::get_audio_driver_count() const {
	return AudioDriverManagerSW::get_driver_count();
}

const char *OS_Linux::get_audio_driver_name(int p_driver) const {
	AudioDriverSW *driver = AudioDriverManagerSW::get_driver(p_driver);
	ERR_FAIL_COND_V(!driver, "");
	return driver->get_name();
}

void OS_Linux::create_servers() {
	// The GL rasterizer with a window, the one that draws nothing without;
	// wrapped for the thread model unless it is 0.
	Rasterizer *rasterizer = nullptr;
	// context_gl is set only when _create_window() succeeded, so this must run after it.
	if (context_gl)
		rasterizer = memnew(RasterizerGLES2);
	else
		rasterizer = memnew(RasterizerDummy);
	visual_server = memnew(VisualServerRaster(rasterizer));
	// VisualServerWrapMT takes the plain server and replaces it in visual_server, so later calls
	// go through the wrapper. Its flag is true for a separate render thread and false for the
	// thread-safe model.
	int thread_model = get_render_thread_mode();
	if (thread_model == RENDER_SEPARATE_THREAD || thread_model == RENDER_THREAD_SAFE)
		visual_server = memnew(VisualServerWrapMT(visual_server, thread_model == RENDER_SEPARATE_THREAD));
	physics_server = memnew(PhysicsServer);
	physics_2d_server = Physics2DServerWrapMT::create_server();
	audio_server = memnew(AudioServerSW(audio_platform->get_sample_manager()));
	spatial_sound_server = memnew(SpatialSoundServer);
	spatial_sound_2d_server = memnew(SpatialSound2DServer);
}

// Brings up SDL, the window, the GL context and the monitor list. A false return can leave part of
// this behind, for example SDL started but no window; the caller then has to run
// _destroy_window().
bool OS_Linux::_create_window() {
	// The process keeps its own SIGINT/SIGTERM handling (see run).
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
	SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");

	// Without a display to connect to there is no window: SDL is not even
	// asked (it would fall back to an invisible off-screen "display").
	const char *requested = getenv("SDL_VIDEODRIVER");
	// A variable that is set but empty counts as unset, here and for the two display variables
	// below.
	bool driver_requested = requested && *requested;
	if (!driver_requested) {
		const char *x11 = getenv("DISPLAY");
		const char *wayland = getenv("WAYLAND_DISPLAY");
		if ((!x11 || !*x11) && (!wayland || !*wayland)) {
			if (is_stdout_verbose())
				print_line("No display: running in no-window mode.");
			return false;
		}
	}
	if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0) {
		// A display was named (or a driver asked for) and could not be
		// used: say why, the window the caller expects is not there.
		WARN_PRINTS((String("Cannot open a display (") + SDL_GetError() + "): running in no-window mode.").utf8().get_data());
		return false;
	}
	// Set as soon as SDL is up, before any later failure can return, so that _destroy_window()
	// knows to shut it down.
	sdl_started = true;
	const char *driver = SDL_GetCurrentVideoDriver();
	// SDL may have chosen an invisible driver by itself, which counts as having no display. If
	// SDL_VIDEODRIVER named that driver, the window is created on it as asked.
	if (!driver_requested && driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0)) {
		if (is_stdout_verbose())
			print_line("No display: running in no-window mode.");
		return false;
	}

	// SDL reads the GL attributes when it creates the window, so they have to be set first.
	ContextGL_SDL::set_window_attributes();
	// The window starts hidden; initialize() shows it once the servers exist.
	Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
	if (current_videomode.fullscreen)
		flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
	if (current_videomode.resizable)
		flags |= SDL_WINDOW_RESIZABLE;
	if (current_videomode.borderless_window)
		flags |= SDL_WINDOW_BORDERLESS;
	resizable = current_videomode.resizable;
	borderless = current_videomode.borderless_window;

	window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, current_videomode.width, current_videomode.height, flags);
	if (!window) {
		ERR_EXPLAIN((String("Window Creation Error: ") + SDL_GetError()).utf8().get_data());
		ERR_FAIL_V(false);
	}

	context_gl = memnew(ContextGL_SDL);
	// The context is made over the window, so on failure it is deleted first, and both pointers go
	// back to null because other methods test them.
	if (context_gl->initialize(window) != OK) {
		memdelete(context_gl);
		context_gl = nullptr;
		SDL_DestroyWindow(window);
		window = nullptr;
		return false;
	}
	// Applies a choice made through set_use_vsync() before there was a context.
	context_gl->set_use_vsync(use_vsync);
#if defined(__SANITIZE_ADDRESS__)
	// The driver is loaded by the time the context is initialised; any earlier, there would be
	// nothing to pin.
	_pin_gl_drivers();
#endif

	int count = SDL_GetNumVideoDisplays();
	// An entry is added even if a query fails, so that an index into monitor_info stays equal to
	// SDL's display index, which get_current_screen() relies on.
	for (int i = 0; i < count; i++) {
		MonitorInfo m;
		SDL_Rect r;
		if (SDL_GetDisplayBounds(i, &r) == 0) {
			m.position = Point2(r.x, r.y);
			m.size = Size2(r.w, r.h);
		}
		float ddpi, hdpi, vdpi;
		// The mean of both densities, rounded to the nearest integer: 96 and 97 give 96.5 + 0.5 =
		// 97. If SDL can't tell, the default of 96 stays.
		if (SDL_GetDisplayDPI(i, &ddpi, &hdpi, &vdpi) == 0 && hdpi > 0 && vdpi > 0)
			m.dpi = (int)((hdpi + vdpi) / 2.0f + 0.5f);
		monitor_info.push_back(m);
	}
	print_line("DETECTED MONITORS: " + itos(monitor_info.size()));

	// The size SDL really gave can differ from the requested one, as in desktop fullscreen, and
	// the translator needs the real one. The request is used only if SDL reports no size.
	int w = 0, h = 0;
	SDL_GetWindowSize(window, &w, &h);
	if (w > 0 && h > 0)
		translator.set_window_size(Size2(w, h));
	else
		translator.set_window_size(Size2(current_videomode.width, current_videomode.height));
	return true;
}

// Undoes _create_window() from whatever point it reached: each step checks its own pointer or flag
// and resets it, so a second call finds nothing left to free. The context goes before its window,
// and SDL itself goes last because the cursors and the window belong to it.
void OS_Linux::_destroy_window() {
	if (context_gl) {
		memdelete(context_gl);
		context_gl = nullptr;
	}
	for (int i = 0; i < CURSOR_MAX; i++) {
		if (cursors[i]) {
			SDL_FreeCursor(cursors[i]);
			cursors[i] = nullptr;
		}
	}
	if (window) {
		SDL_DestroyWindow(window);
		window = nullptr;
	}
	monitor_info.clear();
	if (sdl_started) {
		// All of SDL: its session-bus connection goes too.
		SDL_Quit();
		sdl_started = false;
	}
}

// The order matters: window, audio driver, servers, input, joysticks. Each step uses what the ones
// before it made.
void OS_Linux::initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) {
	current_videomode = p_desired;
	main_loop = nullptr;
	translator = InputTranslatorSDL();
	translator.set_window_size(Size2(p_desired.width, p_desired.height));

	if (!is_no_window_mode_enabled()) {
		// A failed window is not fatal. The partial set-up is removed and the run goes on in
		// no-window mode, which the rest of this method detects by the null window.
		if (!_create_window()) {
			_destroy_window();
			set_no_window_mode(true);
		}
	}

	// The audio driver first: the audio server is made over it.
	audio_platform->initialize(p_audio_driver);

	create_servers();

	physics_server->init();
	physics_2d_server->init();

	if (window) {
		SDL_ShowWindow(window);
		SDL_RaiseWindow(window);
		SDL_StartTextInput();
	}

	visual_server->init();
	audio_server->init();
	spatial_sound_server->init();
	spatial_sound_2d_server->init();

	input = memnew(InputDefault);
	translator.set_input(input);
	// The joystick driver gets the InputDefault pointer, so input has to exist by now. Without a
	// window SDL's joystick part isn't used and joysticks stays null.
	if (window) {
		joysticks = memnew(JoystickSDL(input));
		translator.set_joysticks(joysticks);
		// Debugging aid: every input event and window notification the
		// window delivers is printed.
		translator.set_print_events(GLOBAL_DEF("debug/print_input_events", false));
	}

	_ensure_data_dir();
}

// Three places hold this pointer: InputDefault, the translator and this object. They have to
// change together. Ownership passes to this object, since delete_main_loop() frees it.
void OS_Linux::set_main_loop(MainLoop *p_main_loop) {
	if (input)
		input->set_main_loop(p_main_loop);
	translator.set_main_loop(p_main_loop);
	main_loop = p_main_loop;
}

// Input and translator are detached first, so neither can deliver to a loop that is being
// destroyed. main_loop is cleared only afterwards, so get_main_loop() still returns the loop while
// its destructor runs.
void OS_Linux::delete_main_loop() {
	if (input)
		input->set_main_loop(nullptr);
	translator.set_main_loop(nullptr);
	if (main_loop)
		memdelete(main_loop);
	main_loop = nullptr;
}

// The main loop goes first, while the servers its objects may use still exist. The joystick driver
// goes before the InputDefault it points to, and the translator drops each pointer before the
// object is deleted.
void OS_Linux::finalize() {
	delete_main_loop();
	translator.set_joysticks(nullptr);
	if (joysticks) {
		memdelete(joysticks);
		joysticks = nullptr;
	}
	translator.set_input(nullptr);
	if (input) {
		memdelete(input);
		input = nullptr;
	}

	// The servers end before _destroy_window(), because the GL rasterizer needs its context to
	// release what it holds there.
	finish_and_delete_server(visual_server);
	finish_and_delete_server(spatial_sound_server);
	finish_and_delete_server(spatial_sound_2d_server);
	// The audio server stops mixing before the samples it mixes go.
	finish_and_delete_server(audio_server);
	audio_platform->finalize();
	finish_and_delete_server(physics_server);
	finish_and_delete_server(physics_2d_server);
	_destroy_window();
}

bool OS_Linux::is_joy_known(int p_device) {
	return input ? input->is_joy_mapped(p_device) : false;
}

String OS_Linux::get_joy_guid(int p_device) const {
	return input ? input->get_joy_guid_remapped(p_device) : String();
}

MainLoop *OS_Linux::get_main_loop() const {
	return main_loop;
}

void OS_Linux::set_video_mode(const VideoMode &p_video_mode, int p_screen) {
}

OS::VideoMode OS_Linux::get_video_mode(int p_screen) const {
	return current_videomode;
}

void OS_Linux::set_mouse_mode(MouseMode p_mode) {
	// The translator's mode is the reference, so repeating the current mode makes no SDL calls.
	// Without a window the mode is still recorded and can be read back.
	if (p_mode == translator.get_mouse_mode())
		return;
	translator.set_mouse_mode(p_mode);
	if (!window)
		return;
	switch (p_mode) {
		case MOUSE_MODE_CAPTURED:
			// Relative motion moves a virtual position; the pointer stays put.
			SDL_SetRelativeMouseMode(SDL_TRUE);
			break;
		case MOUSE_MODE_HIDDEN:
			SDL_SetRelativeMouseMode(SDL_FALSE);
			SDL_ShowCursor(SDL_DISABLE);
			break;
		default:
			SDL_SetRelativeMouseMode(SDL_FALSE);
			SDL_ShowCursor(SDL_ENABLE);
			break;
	}
}

OS::MouseMode OS_Linux::get_mouse_mode() const {
	return translator.get_mouse_mode();
}

void OS_Linux::warp_mouse_pos(const Point2 &p_to) {
	// While captured, or without a window, there is no pointer to move, so only the translator's
	// position changes.
	if (translator.get_mouse_mode() == MOUSE_MODE_CAPTURED || !window) {
		translator.set_mouse_pos(p_to);
		return;
	}
	SDL_WarpMouseInWindow(window, (int)p_to.x, (int)p_to.y);
}

Point2 OS_Linux::get_mouse_pos() const {
	return translator.get_mouse_pos();
}

int OS_Linux::get_mouse_button_state() const {
	return translator.get_mouse_button_state();
}

void OS_Linux::set_window_title(const String &p_title) {
	if (window)
		SDL_SetWindowTitle(window, p_title.utf8().get_data());
}

void OS_Linux::set_clipboard(const String &p_text) {
	// The base class keeps a copy in every case; get_clipboard() reads that copy when there is no
	// window.
	OS::set_clipboard(p_text);
	if (!window)
		return;
	if (SDL_SetClipboardText(p_text.utf8().get_data()) != 0) {
		ERR_FAIL();
	}
}

String OS_Linux::get_clipboard() const {
	if (!window)
		return OS::get_clipboard();
	// SDL allocates this text for the caller, and it has to be released with SDL_free once the
	// String is built.
	char *text = SDL_GetClipboardText();
	if (!text)
		return String();
	String ret = String::utf8(text);
	SDL_free(text);
	return ret;
}

int OS_Linux::get_screen_count() const {
	return window ? monitor_info.size() : OS_Unix::get_screen_count();
}

int OS_Linux::get_current_screen() const {
	if (!window)
		return 0;
	int i = SDL_GetWindowDisplayIndex(window);
	// SDL returns a negative index on error, and a display added later could lie beyond the list
	// read at startup; both give screen 0.
	return (i >= 0 && i < monitor_info.size()) ? i : 0;
}

void OS_Linux::set_current_screen(int p_screen) {
	if (!window)
		return;
	ERR_FAIL_INDEX(p_screen, monitor_info.size());
	if (is_window_fullscreen())
		return;
	int current = get_current_screen();
	// Keeps the window's offset within its monitor. With monitors at (0, 0) and (1920, 0), a
	// window at (100, 50) on the first moves to (2020, 50) on the second.
	Point2 offset = get_window_position() - monitor_info[current].position;
	set_window_position(monitor_info[p_screen].position + offset);
}

Point2 OS_Linux::get_screen_position(int p_screen) const {
	if (!window)
		return OS_Unix::get_screen_position(p_screen);
	ERR_FAIL_INDEX_V(p_screen, monitor_info.size(), Point2());
	return monitor_info[p_screen].position;
}

Size2 OS_Linux::get_screen_size(int p_screen) const {
	if (!window)
		return OS_Unix::get_screen_size(p_screen);
	ERR_FAIL_INDEX_V(p_screen, monitor_info.size(), Size2());
	return monitor_info[p_screen].size;
}

int OS_Linux::get_screen_dpi(int p_screen) const {
	if (!window)
		return OS_Unix::get_screen_dpi(p_screen);
	// A bad index gives 72, whereas a valid monitor of unknown density reports 96.
	ERR_FAIL_INDEX_V(p_screen, monitor_info.size(), 72);
	return monitor_info[p_screen].dpi;
}

Point2 OS_Linux::get_window_position() const {
	if (!window)
		return Point2();
	// The top-left corner of the frame, as window managers place windows.
	int x = 0, y = 0, top = 0, left = 0;
	SDL_GetWindowPosition(window, &x, &y);
	if (SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) != 0)
		top = left = 0;
	// SDL reports the client area, so the borders are subtracted: client (110, 130) with left 10
	// and top 30 gives (100, 100). set_window_position() adds them back, so a position read here
	// can be passed to it unchanged.
	return Point2(x - left, y - top);
}

void OS_Linux::set_window_position(const Point2 &p_position) {
	if (!window || is_window_fullscreen())
		return;
	int top = 0, left = 0;
	if (SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) != 0)
		top = left = 0;
	SDL_SetWindowPosition(window, (int)p_position.x + left, (int)p_position.y + top);
}

Size2 OS_Linux::get_window_size() const {
	if (!window)
		return Size2(current_videomode.width, current_videomode.height);
	return translator.get_window_size();
}

void OS_Linux::set_window_size(const Size2 p_size) {
	if (p_size.x <= 0 || p_size.y <= 0)
		return;
	// Stored even without a window, where get_window_size() answers from it, and in fullscreen,
	// where it becomes the size restored on leaving.
	current_videomode.width = (int)p_size.x;
	current_videomode.height = (int)p_size.y;
	if (!window)
		return;
	translator.set_window_size(p_size);
	if (!is_window_fullscreen())
		SDL_SetWindowSize(window, (int)p_size.x, (int)p_size.y);
}

void OS_Linux::set_window_fullscreen(bool p_enabled) {
	current_videomode.fullscreen = p_enabled;
	if (!window)
		return;
	SDL_SetWindowFullscreen(window, p_enabled ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
	// Without a window manager to remember it, the window would keep the
	// screen's size: back to the windowed size it had.
	if (!p_enabled)
		SDL_SetWindowSize(window, current_videomode.width, current_videomode.height);
}

bool OS_Linux::is_window_fullscreen() const {
	if (!window)
		return false;
	// SDL's desktop fullscreen value includes the SDL_WINDOW_FULLSCREEN bit, so this test catches
	// both kinds of fullscreen.
	return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void OS_Linux::set_window_resizable(bool p_enabled) {
	resizable = p_enabled;
	current_videomode.resizable = p_enabled;
	if (window && !is_window_fullscreen())
		SDL_SetWindowResizable(window, p_enabled ? SDL_TRUE : SDL_FALSE);
}

bool OS_Linux::is_window_resizable() const {
	return window ? resizable : false;
}

void OS_Linux::set_window_minimized(bool p_enabled) {
	if (!window)
		return;
	// The translator's flags are set at once, so is_window_minimized() and can_draw() answer
	// correctly before any window event has been polled. set_window_maximized() does the same.
	if (p_enabled) {
		translator.set_minimized(true);
		translator.set_maximized(false);
		SDL_MinimizeWindow(window);
	} else {
		translator.set_minimized(false);
		SDL_RestoreWindow(window);
	}
}

bool OS_Linux::is_window_minimized() const {
	return window ? translator.is_minimized() : false;
}

void OS_Linux::set_window_maximized(bool p_enabled) {
	if (!window)
		return;
	if (p_enabled) {
		translator.set_maximized(true);
		translator.set_minimized(false);
		SDL_MaximizeWindow(window);
	} else {
		translator.set_maximized(false);
		SDL_RestoreWindow(window);
	}
}

bool OS_Linux::is_window_maximized() const {
	return window ? translator.is_maximized() : false;
}

void OS_Linux::request_attention() {
	if (window)
		SDL_FlashWindow(window, SDL_FLASH_UNTIL_FOCUSED);
}

void OS_Linux::set_borderless_window(int p_borderless) {
	borderless = p_borderless != 0;
	current_videomode.borderless_window = borderless;
	if (window && !is_window_fullscreen())
		SDL_SetWindowBordered(window, borderless ? SDL_FALSE : SDL_TRUE);
}

bool OS_Linux::get_borderless_window() {
	return window ? borderless : false;
}

bool OS_Linux::can_draw() const {
	// Without a window nothing is ever minimised: frames are not slept.
	return !window || !translator.is_minimized();
}

void OS_Linux::set_cursor_shape(CursorShape p_shape) {
	ERR_FAIL_INDEX(p_shape, CURSOR_MAX);
	if (!window) {
		cursor_shape = p_shape;
		return;
	}
	// Indexed by CursorShape, so the entries have to keep the order of that enum.
	static const SDL_SystemCursor shapes[CURSOR_MAX] = {
		SDL_SYSTEM_CURSOR_ARROW, // arrow
		SDL_SYSTEM_CURSOR_IBEAM, // I-beam
		SDL_SYSTEM_CURSOR_HAND, // pointing hand
		SDL_SYSTEM_CURSOR_CROSSHAIR, // cross
		SDL_SYSTEM_CURSOR_WAIT, // wait
		SDL_SYSTEM_CURSOR_WAITARROW, // busy
		SDL_SYSTEM_CURSOR_ARROW, // drag
		SDL_SYSTEM_CURSOR_ARROW, // can drop
		SDL_SYSTEM_CURSOR_NO, // forbidden
		SDL_SYSTEM_CURSOR_SIZENS, // vertical size
		SDL_SYSTEM_CURSOR_SIZEWE, // horizontal size
		SDL_SYSTEM_CURSOR_SIZENESW, // diagonal size, rising
		SDL_SYSTEM_CURSOR_SIZENWSE, // diagonal size, falling
		SDL_SYSTEM_CURSOR_SIZEALL, // move
		SDL_SYSTEM_CURSOR_SIZENS, // vertical split
		SDL_SYSTEM_CURSOR_SIZEWE, // horizontal split
		SDL_SYSTEM_CURSOR_ARROW, // help (no system help cursor)
	};
	// System cursors are created on first use and kept until _destroy_window(). If creation fails,
	// the previous cursor stays on screen and the next call for this shape tries again.
	if (!cursors[p_shape])
		cursors[p_shape] = SDL_CreateSystemCursor(shapes[p_shape]);
	if (cursors[p_shape])
		SDL_SetCursor(cursors[p_shape]);
	cursor_shape = p_shape;
}

void OS_Linux::move_window_to_foreground() {
	if (window)
		SDL_RaiseWindow(window);
}

// A GL context can be current in only one thread at a time, so the thread that holds it must
// release it here before another calls make_rendering_thread().
void OS_Linux::release_rendering_thread() {
	if (context_gl)
		context_gl->release_current();
}

void OS_Linux::make_rendering_thread() {
	if (context_gl)
		context_gl->make_current();
}

void OS_Linux::swap_buffers() {
	if (context_gl)
		context_gl->swap_buffers();
}

void OS_Linux::set_icon(const Image &p_icon) {
	if (!window || p_icon.get_width() <= 0 || p_icon.get_height() <= 0)
		return;
	// Works on a copy, since the conversion to four bytes per pixel changes the image.
	Image img = p_icon;
	img.convert(Image::FORMAT_RGBA);
	int w = img.get_width(), h = img.get_height();
	DVector<uint8_t> data = img.get_data();
	// The surface will read w * h * 4 bytes, for example 4096 for a 32 by 32 icon, so shorter data
	// is refused. Longer data is accepted and the rest ignored.
	ERR_FAIL_COND(data.size() < w * h * 4);
	DVector<uint8_t>::Read r = data.read();
	// SDL doesn't copy these pixels: the surface points into the data, so the read lock r has to
	// outlive it. The row length is w * 4 bytes, 128 for a width of 32.
	SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom((void *)r.ptr(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
	ERR_FAIL_COND(!surface);
	SDL_SetWindowIcon(window, surface);
	SDL_FreeSurface(surface);
}

void OS_Linux::set_use_vsync(bool p_enable) {
	use_vsync = p_enable;
	if (context_gl)
		context_gl->set_use_vsync(p_enable);
}

bool OS_Linux::is_vsync_enabled() const {
	// With a context the answer is what the context reports; without one it is the stored wish.
	return context_gl ? context_gl->is_using_vsync() : use_vsync;
}

void OS_Linux::process_events() {
	if (!window)
		return;
	SDL_Event ev;
	// The queue is emptied first; keys and dropped files that the translator has gathered are
	// delivered only after that, in one go.
	while (SDL_PollEvent(&ev))
		translator.process_event(ev);
	translator.process_key_events();
	translator.flush_drops();
	if (joysticks)
		joysticks->process_vibration();
	if (translator.take_redraw_request())
		Main::force_redraw();
}

String OS_Linux::get_name() {
	return "Linux";
}

// The handler may interrupt any instruction, so it only sets this flag, of the one type C
// guarantees for that use; run() does the real work between frames.
static volatile sig_atomic_t quit_signal = 0;

static void _quit_signal_handler(int) {
	quit_signal = 1;
}

void OS_Linux::run() {
	// Clears an earlier request, so request_quit() counts only from here on. A request made during
	// the main loop's init() ends the run before its first frame.
	force_quit = false;
	if (!main_loop)
		return;

	quit_signal = 0;
	struct sigaction sa, old_int, old_term;
	sa.sa_handler = _quit_signal_handler;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = 0;
	// Installed before init(), so a signal that arrives during it is seen at the first check of
	// the loop. The previous handlers are saved and put back after finish(), so a signal during
	// finish() doesn't cut it short.
	sigaction(SIGINT, &sa, &old_int);
	sigaction(SIGTERM, &sa, &old_term);

	main_loop->init();

	while (!force_quit) {
		if (quit_signal) {
			// SIGINT and SIGTERM stand for closing the window: the
			// main loop hears the quit request and gets one more frame to act
			// on it (the scene tree ends itself there when it accepts quits).
			// The process stops after that frame either way.
			main_loop->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
			Main::iteration();
			break;
		}
		process_events();
		// A true result from the iteration ends the loop normally, and finish() still runs.
		if (Main::iteration())
			break;
	}

	main_loop->finish();

	sigaction(SIGINT, &old_int, nullptr);
	sigaction(SIGTERM, &old_term, nullptr);
}

// The audio platform lives as long as this object: initialize() starts it, finalize() stops it and
// only the destructor frees it. Without RtAudio it is given no hardware driver.
OS_Linux::OS_Linux() {
#ifdef VEXEL_HAS_RTAUDIO
	audio_platform = memnew(AudioPlatformSW(memnew(AudioDriverRtAudio)));
#else
	audio_platform = memnew(AudioPlatformSW(nullptr));
#endif
}

OS_Linux::~OS_Linux() {
	memdelete(audio_platform);
}

