/*
 * Runs the engine's platform layer on Windows: window, OpenGL context, servers, input, processes,
 * console output and clock. run() alternates process_events() with Main::iteration(). Window
 * messages arrive in WndProc(), which turns mouse messages into events at once but queues keyboard
 * messages until process_key_events() can pair a key with its character. Events leave through
 * _deliver() and window-level changes through _notify(), and both drop what they get while there
 * is no main loop. last_id numbers the events, video_mode follows the client size, and a null hWnd
 * means there is no window, which the window methods check for.
 */
#include "core/globals.h"
#include "core/image.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/keyboard.h"
#include "core/os/main_loop.h"
#include "core/print_string.h"
#include "drivers/windows/mutex_windows.h"
#include "drivers/windows/semaphore_windows.h"
#include "drivers/windows/thread_windows.h"
#include "drivers/unix/ip_unix.h"
#include "drivers/unix/net_socket.h"
#include "platform/windows/winsock_peers.h"
#include "main/input_default.h"
#include "main/main.h"
#include "platform/windows/os_windows.h"
#include "drivers/gl_context/context_gl_win.h"
#include "platform/windows/joystick_windows.h"
#include "platform/windows/key_mapping_windows.h"
#include "platform/windows/locale_table_windows.h"
#include "servers/server_lifetime.h"
#include "drivers/rtaudio/audio_driver_rtaudio.h"
#include "servers/audio/audio_platform_sw.h"
#include "servers/audio/audio_server_sw.h"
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

#include <mmsystem.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdio.h>
#include <wchar.h>
#include <windowsx.h>

#include "drivers/windows/dir_access_windows.h"
#include "drivers/windows/file_access_windows.h"

#ifndef WM_MOUSEHWHEEL
// Fallback for Windows headers that leave this message undefined for the chosen target version.
#define WM_MOUSEHWHEEL 0x020e
#endif

// Engine text is UTF-16 like the wide Win32 API.
static_assert(sizeof(wchar_t) == sizeof(CharType), "wide characters must be 16-bit");

// Borrows the string's own buffer without copying, so the result must not outlive p_str or a
// change to it. Callers here pass it straight into an API call.
static const wchar_t *_w(const String &p_str) {
	return reinterpret_cast<const wchar_t *>(p_str.c_str());
}

// The source has to be zero-terminated, since no length is passed on.
static String _s(const wchar_t *p_str) {
	return String(reinterpret_cast<const CharType *>(p_str));
}

static const UINT_PTR SIZE_MOVE_TIMER_ID = 1;

// Handles of a child started without waiting for it. execute() stores the entry in process_map,
// which then owns both handles until kill() or finalize_core() closes them.
struct OS_Windows::ProcessInfo {
	PROCESS_INFORMATION pi;
};

// Forwards to the OS object, because Windows can call back only a plain function. The null check
// covers messages that arrive while no OS object is registered.
static LRESULT CALLBACK _wnd_proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
	OS_Windows *os = static_cast<OS_Windows *>(OS::get_singleton());
	if (os)
		return os->WndProc(hWnd, uMsg, wParam, lParam);
	return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

int OS_Windows::get_video_driver_count() const {
	return 1;
}

const char *OS_Windows::get_video_driver_name(int p_driver) const {
	ERR_FAIL_INDEX_V(p_driver, 1, "");
	return "GLES2";
}

OS::VideoMode OS_Windows::get_default_video_mode() const {
	return VideoMode(1024, 600, false, true, false);
}

int OS_Windows::get_audio_driver_count() const {
	return AudioDriverManagerSW::get_driver_count();
}

const char *OS_Windows::get_audio_driver_name(int p_driver) const {
	AudioDriverSW *driver = AudioDriverManagerSW::get_driver(p_driver);
	ERR_FAIL_COND_V(!driver, "");
	return driver->get_name();
}

// Returns a count in units of ticks_per_second. The value means nothing by itself:
// get_ticks_usec() subtracts ticks_start, which initialize_core() read from this same method.
uint64_t OS_Windows::_raw_ticks() const {
	if (use_qpc) {
		LARGE_INTEGER t;
		if (QueryPerformanceCounter(&t))
			return (uint64_t)t.QuadPart;
	}
	return (uint64_t)timeGetTime();
}

// Installs the thread, file and network back ends and starts the clock. It also creates
// process_map, which execute() needs for children it does not wait for and kill() uses without a
// null check, so neither may run before this.
void OS_Windows::initialize_core() {
	last_button_state = 0;
	maximized = false;
	minimized = false;

	// Sleeps and timers at a 1 ms granularity for the whole run.
	timeBeginPeriod(1);

	ThreadWindows::make_default();
	SemaphoreWindows::make_default();
	MutexWindows::make_default();

	FileAccess::make_default<FileAccessWindows>(FileAccess::ACCESS_RESOURCES);
	FileAccess::make_default<FileAccessWindows>(FileAccess::ACCESS_USERDATA);
	FileAccess::make_default<FileAccessWindows>(FileAccess::ACCESS_FILESYSTEM);
	DirAccess::make_default<DirAccessWindows>(DirAccess::ACCESS_RESOURCES);
	DirAccess::make_default<DirAccessWindows>(DirAccess::ACCESS_USERDATA);
	DirAccess::make_default<DirAccessWindows>(DirAccess::ACCESS_FILESYSTEM);

	// Winsock for the network peers and the resolver
	if (!NetSocket::initialize())
		ERR_PRINT("Winsock could not be started: networking is unavailable.");
	StreamPeerWinsock::make_default();
	TCPServerWinsock::make_default();
	PacketPeerUDPWinsock::make_default();
	IP_Unix::make_default();

	LARGE_INTEGER freq;
	if (QueryPerformanceFrequency(&freq) && freq.QuadPart > 0) {
		ticks_per_second = (uint64_t)freq.QuadPart;
		use_qpc = true;
	} else {
		ticks_per_second = 1000;
		use_qpc = false;
	}
	// Must follow the choice of clock above, because _raw_ticks() reads use_qpc. A start value in
	// other units would make every later difference meaningless.
	ticks_start = _raw_ticks();

	process_map = memnew((Map<int64_t, ProcessInfo *>));
}

// Closes the handles of children that were started but not killed. The children themselves keep
// running, since closing a handle does not end a process. timeEndPeriod() balances the
// timeBeginPeriod() call made at start-up.
void OS_Windows::finalize_core() {
	if (process_map) {
		for (Map<int64_t, ProcessInfo *>::Element *E = process_map->front(); E; E = E->next()) {
			CloseHandle(E->get()->pi.hProcess);
			CloseHandle(E->get()->pi.hThread);
			memdelete(E->get());
		}
		memdelete(process_map);
		process_map = nullptr;
	}
	NetSocket::finalize();
	timeEndPeriod(1);
}

// Effective dpi from Shcore.dll, looked up once.
typedef HRESULT(WINAPI *GetDpiForMonitorFunc)(HMONITOR, int, UINT *, UINT *);

// Tries the per-monitor query first, then the dpi of the whole screen, then 96. The statics keep
// the lookups to one attempt each, even when they fail. Horizontal and vertical dpi are averaged,
// so 96 and 96 give 96.
static int _query_dpi(HMONITOR p_monitor) {
	static bool shcore_tried = false;
	static GetDpiForMonitorFunc get_dpi = nullptr;
	if (!shcore_tried) {
		shcore_tried = true;
		HMODULE shcore = LoadLibraryW(L"Shcore.dll");
		// The library is not unloaded, because get_dpi keeps pointing into it.
		if (shcore)
			get_dpi = (GetDpiForMonitorFunc)(void *)GetProcAddress(shcore, "GetDpiForMonitor");
	}
	if (get_dpi) {
		UINT x = 0, y = 0;
		if (get_dpi(p_monitor, 0 /* effective dpi */, &x, &y) == S_OK && x > 0 && y > 0)
			return (int)((x + y) / 2);
	}
	// -1 means not asked yet and 0 means asked without a usable answer, so a failed query is not
	// repeated for the next monitor.
	static int screen_dpi = -1;
	if (screen_dpi < 0) {
		screen_dpi = 0;
		HDC hdc = GetDC(nullptr);
		if (hdc) {
			int x = GetDeviceCaps(hdc, LOGPIXELSX);
			int y = GetDeviceCaps(hdc, LOGPIXELSY);
			if (x > 0 && y > 0)
				screen_dpi = (x + y) / 2;
			ReleaseDC(nullptr, hdc);
		}
	}
	return screen_dpi > 0 ? screen_dpi : 96;
}

// Called once per monitor, with the OS object travelling in dwData. Positions are virtual-desktop
// coordinates, so a monitor left of or above the primary one has negative values. Returning TRUE
// keeps the enumeration going.
BOOL CALLBACK OS_Windows::_monitor_enum_proc(HMONITOR hMonitor, HDC hdcMonitor, LPRECT lprcMonitor, LPARAM dwData) {
	OS_Windows *self = reinterpret_cast<OS_Windows *>(dwData);
	MonitorInfo mi;
	mi.hMonitor = hMonitor;
	mi.hdcMonitor = hdcMonitor;
	mi.pos = Vector2(lprcMonitor->left, lprcMonitor->top);
	mi.size = Vector2(lprcMonitor->right - lprcMonitor->left, lprcMonitor->bottom - lprcMonitor->top);
	mi.dpi = _query_dpi(hMonitor);
	self->monitor_info.push_back(mi);
	return TRUE;
}

void OS_Windows::_enum_monitors() {
	monitor_info.clear();
	EnumDisplayMonitors(nullptr, nullptr, _monitor_enum_proc, (LPARAM)this);
}

// The fixed-size variant leaves out the sizing border and the maximize box. Creation, leaving
// fullscreen and set_window_resizable() share this function so that they agree on the style.
static DWORD _framed_style(bool p_resizable) {
	return p_resizable ? WS_OVERLAPPEDWINDOW : (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
}

// Registers the class, then creates or adopts a window and puts a GL context on it. After a
// failure, whatever was already made stays recorded in hWnd, class_registered and user_proc, and
// finalize() undoes it from there.
bool OS_Windows::_create_window(const VideoMode &p_desired) {
	WNDCLASSEXW wc;
	ZeroMemory(&wc, sizeof(wc));
	wc.cbSize = sizeof(wc);
	wc.style = CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
	wc.lpfnWndProc = _wnd_proc;
	wc.hInstance = hInstance ? hInstance : GetModuleHandleW(nullptr);
	wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512) /* the default application icon */);
	wc.hCursor = nullptr;
	wc.hbrBackground = nullptr;
	wc.lpszClassName = L"Engine";
	if (!RegisterClassExW(&wc)) {
		MessageBoxW(nullptr, L"Failed To Register The Window Class.", L"ERROR", MB_OK | MB_ICONEXCLAMATION);
		return false;
	}
	class_registered = true;

	_enum_monitors();
	print_line("DETECTED MONITORS: " + itos(monitor_info.size()));

	RECT rect;
	rect.left = 0;
	rect.top = 0;
	rect.right = video_mode.width;
	rect.bottom = video_mode.height;
	if (video_mode.fullscreen) {
		DEVMODEW current;
		ZeroMemory(&current, sizeof(current));
		current.dmSize = sizeof(current);
		EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &current);
		rect.right = current.dmPelsWidth;
		rect.bottom = current.dmPelsHeight;
		// A window that starts fullscreen has no framed rectangle to return to.
		// set_window_fullscreen() then falls back to a rectangle built from video_mode.
		pre_fs_valid = false;
	}

	DWORD style, ex_style;
	if (video_mode.fullscreen || video_mode.borderless_window) {
		style = WS_POPUP;
		ex_style = WS_EX_APPWINDOW;
	} else {
		style = _framed_style(video_mode.resizable);
		ex_style = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
	}
	// Grows the wanted client area to the outer window size that creation expects. With a frame 16
	// wide, a 1024 client becomes 1040, which on a 1920 screen is placed at x = (1920 - 1040) / 2
	// = 440.
	AdjustWindowRectEx(&rect, style, FALSE, ex_style);

	String window_id = get_environment("VEXEL_WINDOWID");
	if (!window_id.empty()) {
		// Adopt a window made by someone else (an embedding editor).
		hWnd = (HWND)(uintptr_t)wcstoull(_w(window_id), nullptr, 0);
		// Tells finalize() to leave the window standing, since its creator owns it.
		window_adopted = true;
		// The window procedure calls report failure as 0 without clearing an older error, so the
		// error code is reset first and read back afterwards.
		SetLastError(0);
		user_proc = (WNDPROC)GetWindowLongPtrW(hWnd, GWLP_WNDPROC);
		SetWindowLongPtrW(hWnd, GWLP_WNDPROC, (LONG_PTR)_wnd_proc);
		DWORD le = GetLastError();
		if (user_proc == nullptr || le != 0)
			printf("Error setting WNDPROC: %li\n", (long)le);
		RECT r;
		if (!GetClientRect(hWnd, &r)) {
			MessageBoxW(nullptr, L"Window Creation Error.", L"ERROR", MB_OK | MB_ICONEXCLAMATION);
			hWnd = nullptr;
			return false;
		}
		// The host decides the size, so the requested one is replaced by the real client area.
		// Fullscreen is switched off here, or set_window_position() and set_window_size() would
		// decline to move the window.
		video_mode.width = r.right;
		video_mode.height = r.bottom;
		video_mode.fullscreen = false;
	} else {
		int w = rect.right - rect.left;
		int h = rect.bottom - rect.top;
		int x = video_mode.fullscreen ? 0 : (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
		int y = video_mode.fullscreen ? 0 : (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
		// Windows sends the first messages before this call returns, while hWnd is still null.
		// WndProc() therefore uses its own p_hwnd argument for default processing.
		hWnd = CreateWindowExW(ex_style, L"Engine", L"", style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, x, y, w, h, nullptr, nullptr, wc.hInstance, nullptr);
		if (!hWnd) {
			MessageBoxW(nullptr, L"Window Creation Error.", L"ERROR", MB_OK | MB_ICONEXCLAMATION);
			return false;
		}
	}

	gl_context = memnew(ContextGL_Win(hWnd));
	// On failure the window itself stays open until finalize(). The null gl_context makes
	// initialize() choose the rasterizer that draws nothing.
	if (gl_context->initialize() != OK) {
		memdelete(gl_context);
		gl_context = nullptr;
		return false;
	}
	return true;
}

// Builds everything in dependency order: window and context, visual server, physics, input,
// joystick, sound. A failed window is recorded in window_failed rather than returned, and main()
// checks it through has_initialize_failed() after setup.
void OS_Windows::initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) {
	main_loop = nullptr;
	outside = true;
	video_mode = p_desired;
	borderless = p_desired.borderless_window;
	window_failed = false;

	// A debugging aid: every input event and window notification this
	// platform delivers is printed.
	Globals *g = Globals::get_singleton();
	print_input_events = g && g->has("debug/print_input_events") && bool(g->get("debug/print_input_events"));

	if (!is_no_window_mode_enabled()) {
		if (!_create_window(p_desired)) {
			// The servers below are still made so the rest of start-up and
			// the clean-up stay sound; the process entry then ends start-up
			// with an error instead of running without a window.
			window_failed = true;
			ERR_PRINT("The window or its OpenGL context could not be created.");
		}
	}

	// The GL rasterizer on the window's context (the one that draws nothing
	// without a window), wrapped for the thread model unless it is 0. The
	// physics servers of this build simulate nothing.
	Rasterizer *rasterizer = nullptr;
	if (gl_context)
		rasterizer = memnew(RasterizerGLES2);
	else
		rasterizer = memnew(RasterizerDummy);
	visual_server = memnew(VisualServerRaster(rasterizer));
	int thread_model = get_render_thread_mode();
	if (thread_model == RENDER_SEPARATE_THREAD || thread_model == RENDER_THREAD_SAFE)
		visual_server = memnew(VisualServerWrapMT(visual_server, thread_model == RENDER_SEPARATE_THREAD));
	physics_server = memnew(PhysicsServer);
	physics_server->init();
	physics_2d_server = Physics2DServerWrapMT::create_server();
	physics_2d_server->init();

	if (hWnd && !is_no_window_mode_enabled()) {
		ShowWindow(hWnd, SW_SHOW);
		SetForegroundWindow(hWnd);
		SetFocus(hWnd);
	}

	visual_server->init();

	input = memnew(InputDefault);
	// Receives the address of hWnd, not its value, so it refers to this object's member. It also
	// holds the input pointer, which is why finalize() deletes it before input.
	joystick = memnew(JoystickWindows(input, &hWnd));

	audio_platform->initialize(p_audio_driver);
	audio_server = memnew(AudioServerSW(audio_platform->get_sample_manager()));
	audio_server->init();
	spatial_sound_server = memnew(SpatialSoundServer);
	spatial_sound_server->init();
	spatial_sound_2d_server = memnew(SpatialSound2DServer);
	spatial_sound_2d_server->init();

	// Asks for one WM_MOUSELEAVE. The request is used up when that message arrives, so
	// WM_MOUSEMOVE asks again when the pointer comes back.
	if (hWnd) {
		TRACKMOUSEEVENT tme;
		tme.cbSize = sizeof(tme);
		tme.dwFlags = TME_LEAVE;
		tme.hwndTrack = hWnd;
		tme.dwHoverTime = HOVER_DEFAULT;
		TrackMouseEvent(&tme);
	}

	_ensure_data_dir();

	if (hWnd)
		DragAcceptFiles(hWnd, TRUE);
}

void OS_Windows::set_main_loop(MainLoop *p_main_loop) {
	if (input)
		input->set_main_loop(p_main_loop);
	main_loop = p_main_loop;
}

// Input is detached before the loop is deleted, so it is not left holding a pointer to a dead
// object. Calling this with no loop set is harmless, and finalize() relies on that.
void OS_Windows::delete_main_loop() {
	if (input)
		input->set_main_loop(nullptr);
	if (main_loop)
		memdelete(main_loop);
	main_loop = nullptr;
}

// Tears down in an order set by who uses whom: the main loop first, the joystick before the input
// it feeds, and the visual server while the GL context its rasterizer draws with still exists.
// Pointers and flags are reset along the way, so parts that were not created are skipped.
void OS_Windows::finalize() {
	delete_main_loop();
	if (joystick) {
		memdelete(joystick);
		joystick = nullptr;
	}
	if (input) {
		memdelete(input);
		input = nullptr;
	}
	finish_and_delete_server(visual_server);
	// The adopted window outlives this object, so it gets its former procedure back. Otherwise its
	// messages would keep arriving here.
	if (user_proc && hWnd) {
		SetWindowLongPtrW(hWnd, GWLP_WNDPROC, (LONG_PTR)user_proc);
		user_proc = nullptr;
	}
	finish_and_delete_server(spatial_sound_server);
	finish_and_delete_server(spatial_sound_2d_server);
	// The audio server stops mixing before the samples it mixes go.
	finish_and_delete_server(audio_server);
	audio_platform->finalize();
	finish_and_delete_server(physics_server);
	finish_and_delete_server(physics_2d_server);
	if (gl_context) {
		memdelete(gl_context);
		gl_context = nullptr;
	}
	if (hWnd && !window_adopted)
		DestroyWindow(hWnd);
	hWnd = nullptr;
	// Comes after the window is destroyed, because Windows refuses to unregister a class that
	// still has windows.
	if (class_registered) {
		UnregisterClassW(L"Engine", hInstance ? hInstance : GetModuleHandleW(nullptr));
		class_registered = false;
	}
	monitor_info.clear();
}

// Single exit for events to the input object. An event that arrives without a main loop or input
// is dropped, although its id has already been taken from last_id.
void OS_Windows::_deliver(const InputEvent &p_event) {
	if (!main_loop || !input)
		return;
	if (print_input_events)
		print_line("input event: " + String(p_event));
	input->parse_input_event(p_event);
}

void OS_Windows::_notify(int p_what) {
	if (!main_loop)
		return;
	if (print_input_events)
		print_line("window notification: " + itos(p_what));
	main_loop->notification(p_what);
}

// Mouse messages carry Shift and Control in wParam but not Alt, so Alt comes from the state that
// the keyboard messages maintain.
InputModifierState OS_Windows::_mouse_mod(WPARAM p_wparam) const {
	InputModifierState mod;
	mod.shift = (p_wparam & MK_SHIFT) != 0;
	mod.control = (p_wparam & MK_CONTROL) != 0;
	mod.alt = alt_mem;
	mod.meta = false;
	return mod;
}

// Builds the engine's bit mask: left 1, right 2, middle 4. Left and middle held together give 5.
static int _button_mask(WPARAM p_wparam) {
	int mask = 0;
	if (p_wparam & MK_LBUTTON)
		mask |= 1;
	if (p_wparam & MK_RBUTTON)
		mask |= 2;
	if (p_wparam & MK_MBUTTON)
		mask |= 4;
	return mask;
}

// Handles one window message. Cases that return consume it, while cases that break fall through to
// the adopted window's old procedure or, without one, to the default procedure.
LRESULT OS_Windows::WndProc(HWND p_hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
	switch (uMsg) {
		case WM_SIZE: {
			int w = LOWORD(lParam);
			int h = HIWORD(lParam);
			// Minimizing reports 0 by 0. Ignoring that keeps the last real size, from which the
			// captured pointer's centre is computed.
			if (w > 0 && h > 0) {
				video_mode.width = w;
				video_mode.height = h;
			}
		} break;
		case WM_ACTIVATE: {
			// The high word is nonzero while the window is minimized. It is stored before the main
			// loop check, because can_draw() depends on it even when nobody can be notified.
			minimized = HIWORD(wParam) != 0;
			if (!main_loop)
				return 0;
			if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) {
				_notify(MainLoop::NOTIFICATION_WM_FOCUS_IN);
				// keys released while away never sent their key-up
				alt_mem = false;
				control_mem = false;
				shift_mem = false;
				gr_mem = false;
				if (mouse_mode == MOUSE_MODE_CAPTURED && hWnd) {
					// The cursor clip and the capture do not survive a loss of focus, so captured
					// mode sets them up again. The two ClientToScreen() calls treat the corners of
					// the rectangle as points.
					RECT clip;
					GetClientRect(hWnd, &clip);
					ClientToScreen(hWnd, (POINT *)&clip.left);
					ClientToScreen(hWnd, (POINT *)&clip.right);
					ClipCursor(&clip);
					SetCapture(hWnd);
				}
			} else {
				_notify(MainLoop::NOTIFICATION_WM_FOCUS_OUT);
				alt_mem = false;
			}
			return 0;
		}
		case WM_PAINT:
			Main::force_redraw();
			// Falls through to the default procedure, which marks the area as painted. Returning
			// here instead would make Windows send WM_PAINT over and over.
			break;
		case WM_CLOSE:
			// The main loop decides; the window stays until the engine quits.
			_notify(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
			return 0;
		case WM_SETCURSOR: {
			if (LOWORD(lParam) == HTCLIENT) {
				// hCursor holds the cursor that was showing before it was hidden, and null means
				// nothing is saved. Saving happens on the first pass only, so a repeated
				// WM_SETCURSOR does not overwrite it with the empty cursor.
				if (mouse_mode == MOUSE_MODE_HIDDEN || mouse_mode == MOUSE_MODE_CAPTURED) {
					if (hCursor == nullptr)
						hCursor = SetCursor(nullptr);
					else
						SetCursor(nullptr);
				} else if (hCursor != nullptr) {
					SetCursor(hCursor);
					hCursor = nullptr;
				}
			}
		} break;
		case WM_SYSCOMMAND: {
			// Windows uses the low four bits of the command internally, so they are masked off
			// before comparing.
			switch (wParam & 0xFFF0) {
				case SC_SCREENSAVE:
				case SC_MONITORPOWER:
					return 0;
				case SC_KEYMENU:
					// Swallows the Alt key's menu command. Otherwise the default procedure would
					// enter its menu mode and hold up the main loop.
					if ((lParam >> 16) <= 0)
						return 0;
					break;
			}
		} break;
		case WM_INPUTLANGCHANGEREQUEST:
			print_line("input lang change");
			break;
		case WM_KEYDOWN:
		case WM_KEYUP:
		case WM_SYSKEYDOWN:
		case WM_SYSKEYUP:
		case WM_CHAR: {
			bool down = uMsg == WM_KEYDOWN || uMsg == WM_SYSKEYDOWN;
			if (uMsg != WM_CHAR) {
				// With Alt held, Shift and Control arrive as system keys too.
				if (wParam == VK_SHIFT)
					shift_mem = down;
				if (wParam == VK_CONTROL)
					control_mem = down;
				if (wParam == VK_MENU) {
					alt_mem = down;
					// Bit 24 marks an extended key, which for Alt is the right-hand one. gr_mem
					// lets process_key_events() treat right Alt as a character shift instead of as
					// a modifier.
					if (lParam & (1 << 24))
						gr_mem = alt_mem;
				}
			}

			// A full buffer drops the message, but the modifier flags above are already updated
			// and stay correct. process_key_events() empties the buffer.
			ERR_FAIL_COND_V(key_event_pos >= KEY_EVENT_BUFFER_SIZE, 0);
			KeyEvent ke;
			// A modifier's own key message does not list that modifier as held: pressing Shift
			// alone reports shift = false, and the next key reports true.
			ke.shift = (wParam != VK_SHIFT) ? shift_mem : false;
			ke.alt = (wParam != VK_MENU) ? alt_mem : false;
			ke.control = (wParam != VK_CONTROL) ? control_mem : false;
			ke.meta = meta_mem;
			ke.uMsg = uMsg;
			// System key messages are folded into the ordinary ones, so process_key_events() has
			// just three kinds to handle.
			if (ke.uMsg == WM_SYSKEYDOWN)
				ke.uMsg = WM_KEYDOWN;
			if (ke.uMsg == WM_SYSKEYUP)
				ke.uMsg = WM_KEYUP;
			ke.wParam = wParam;
			ke.lParam = lParam;
			key_event_buffer[key_event_pos++] = ke;
			// system keys still get default processing (Alt+F4, the menu)
			if (uMsg == WM_SYSKEYDOWN || uMsg == WM_SYSKEYUP)
				break;
			return 0;
		}
		case WM_TIMER:
			// While the user drags or resizes the window, Windows runs its own message loop and
			// run() does not advance. This timer keeps input and frames going. The test for zero
			// covers a timer that could not be created.
			if (wParam == move_timer_id && move_timer_id) {
				process_key_events();
				Main::iteration();
				return 0;
			}
			break;
		case WM_ENTERSIZEMOVE:
			move_timer_id = SetTimer(p_hwnd, SIZE_MOVE_TIMER_ID, 10, nullptr);
			break;
		case WM_EXITSIZEMOVE:
			if (move_timer_id)
				KillTimer(p_hwnd, move_timer_id);
			move_timer_id = 0;
			break;
		case WM_MOUSELEAVE: {
			// Makes the next motion start afresh. After leaving at (10, 10) and returning at (500,
			// 300), the relative motion is 0 rather than a jump of (490, 290).
			old_invalid = true;
			outside = true;
			if (main_loop && mouse_mode != MOUSE_MODE_CAPTURED)
				_notify(MainLoop::NOTIFICATION_WM_MOUSE_EXIT);
			if (input)
				input->set_mouse_in_window(false);
			return 0;
		}
		case WM_MOUSEMOVE: {
			if (outside) {
				if (main_loop && mouse_mode != MOUSE_MODE_CAPTURED)
					_notify(MainLoop::NOTIFICATION_WM_MOUSE_ENTER);
				if (input)
					input->set_mouse_in_window(true);
				// set_cursor_shape() returns early when the shape is unchanged. Setting
				// CURSOR_MAX, which equals no real shape, forces the cursor to be applied again on
				// entry.
				CursorShape c = cursor_shape;
				cursor_shape = CURSOR_MAX;
				set_cursor_shape(c);
				outside = false;

				TRACKMOUSEEVENT tme;
				tme.cbSize = sizeof(tme);
				tme.dwFlags = TME_LEAVE;
				tme.hwndTrack = p_hwnd;
				tme.dwHoverTime = HOVER_DEFAULT;
				TrackMouseEvent(&tme);
			}

			InputEvent event;
			event.type = InputEvent::MOUSE_MOTION;
			InputEventMouseMotion &mm = event.mouse_motion;
			mm.mod = _mouse_mod(wParam);
			mm.button_mask = _button_mask(wParam);
			last_button_state = mm.button_mask;
			mm.x = GET_X_LPARAM(lParam);
			mm.y = GET_Y_LPARAM(lParam);

			if (mouse_mode == MOUSE_MODE_CAPTURED) {
				// Captured mode keeps the real pointer at the window centre and adds its movement
				// to a virtual position. At 1024 by 600 the centre is (512, 300): a message at x =
				// 520 moves the virtual x by 8 and the pointer is sent back. If another message at
				// 525 arrives before the warp does, center_x is already 520, so it adds 5 and
				// nothing is counted twice.
				int cx = video_mode.width / 2, cy = video_mode.height / 2;
				if (mm.x == cx && mm.y == cy) {
					// the warp back to the centre: no motion of its own
					center_x = cx;
					center_y = cy;
					return 0;
				}
				int nx = mm.x, ny = mm.y;
				mm.x = old_x + (mm.x - center_x);
				mm.y = old_y + (mm.y - center_y);
				center_x = nx;
				center_y = ny;
				POINT pos = { cx, cy };
				ClientToScreen(p_hwnd, &pos);
				SetCursorPos(pos.x, pos.y);
			}
			mm.global_x = mm.x;
			mm.global_y = mm.y;
			// numbered only now: the dropped warp motion takes no id
			event.ID = ++last_id;

			if (input) {
				input->set_mouse_pos(Point2(mm.x, mm.y));
				Point2 speed = input->get_mouse_speed();
				mm.speed_x = speed.x;
				mm.speed_y = speed.y;
			}

			// Right after entry there is no previous position, so the current one is used and the
			// relative motion below becomes 0.
			if (old_invalid) {
				old_x = mm.x;
				old_y = mm.y;
				old_invalid = false;
			}
			mm.relative_x = mm.x - old_x;
			mm.relative_y = mm.y - old_y;
			old_x = mm.x;
			old_y = mm.y;
			_deliver(event);
			return 0;
		}
		case WM_LBUTTONDOWN:
		case WM_LBUTTONUP:
		case WM_LBUTTONDBLCLK:
		case WM_RBUTTONDOWN:
		case WM_RBUTTONUP:
		case WM_RBUTTONDBLCLK:
		case WM_MBUTTONDOWN:
		case WM_MBUTTONUP:
		case WM_MBUTTONDBLCLK:
		case WM_MOUSEWHEEL:
		case WM_MOUSEHWHEEL: {
			InputEvent event;
			event.type = InputEvent::MOUSE_BUTTON;
			InputEventMouseButton &mb = event.mouse_button;
			mb.doubleclick = false;

			switch (uMsg) {
				case WM_LBUTTONDOWN:
					mb.pressed = true;
					mb.button_index = BUTTON_LEFT;
					break;
				case WM_LBUTTONUP:
					mb.pressed = false;
					mb.button_index = BUTTON_LEFT;
					break;
				case WM_LBUTTONDBLCLK:
					mb.pressed = true;
					mb.button_index = BUTTON_LEFT;
					mb.doubleclick = true;
					break;
				case WM_RBUTTONDOWN:
					mb.pressed = true;
					mb.button_index = BUTTON_RIGHT;
					break;
				case WM_RBUTTONUP:
					mb.pressed = false;
					mb.button_index = BUTTON_RIGHT;
					break;
				case WM_RBUTTONDBLCLK:
					mb.pressed = true;
					mb.button_index = BUTTON_RIGHT;
					mb.doubleclick = true;
					break;
				case WM_MBUTTONDOWN:
					mb.pressed = true;
					mb.button_index = BUTTON_MIDDLE;
					break;
				case WM_MBUTTONUP:
					mb.pressed = false;
					mb.button_index = BUTTON_MIDDLE;
					break;
				case WM_MBUTTONDBLCLK:
					// a press like the other double clicks, so the release pairs up
					mb.pressed = true;
					mb.button_index = BUTTON_MIDDLE;
					mb.doubleclick = true;
					break;
				case WM_MOUSEWHEEL:
				case WM_MOUSEHWHEEL: {
					mb.pressed = true;
					// Just the sign of the wheel delta is used, so one message gives one notch
					// whatever its size. A delta of 0 has no direction and produces no event.
					int delta = GET_WHEEL_DELTA_WPARAM(wParam);
					if (delta == 0)
						return 0;
					if (uMsg == WM_MOUSEWHEEL)
						mb.button_index = delta > 0 ? BUTTON_WHEEL_UP : BUTTON_WHEEL_DOWN;
					else
						mb.button_index = delta > 0 ? BUTTON_WHEEL_RIGHT : BUTTON_WHEEL_LEFT;
				} break;
			}

			event.ID = ++last_id;
			mb.mod = _mouse_mod(wParam);
			mb.button_mask = _button_mask(wParam);
			last_button_state = mb.button_mask;
			mb.x = GET_X_LPARAM(lParam);
			mb.y = GET_Y_LPARAM(lParam);

			if (mouse_mode == MOUSE_MODE_CAPTURED) {
				// The real pointer sits near the centre in captured mode, so the button event
				// reports the virtual position instead.
				mb.x = old_x;
				mb.y = old_y;
			} else if (uMsg == WM_MOUSEWHEEL || uMsg == WM_MOUSEHWHEEL) {
				// wheel positions arrive in screen space
				POINT coords = { mb.x, mb.y };
				ScreenToClient(p_hwnd, &coords);
				mb.x = coords.x;
				mb.y = coords.y;
			}
			mb.global_x = mb.x;
			mb.global_y = mb.y;

			if (uMsg != WM_MOUSEWHEEL && uMsg != WM_MOUSEHWHEEL) {
				// pressrc counts held buttons so that a drag continues outside the window. With
				// two buttons down the first release leaves 1 and keeps the capture, and the
				// second reaches 0 and ends it. A release without a matching press is reset to 0,
				// not left negative.
				if (mb.pressed) {
					if (++pressrc > 0)
						SetCapture(p_hwnd);
				} else {
					if (--pressrc <= 0) {
						ReleaseCapture();
						pressrc = 0;
					}
				}
			} else if (mouse_mode != MOUSE_MODE_CAPTURED) {
				// the wheel has no motion message: keep the position current
				old_x = mb.x;
				old_y = mb.y;
			}

			if (main_loop) {
				_deliver(event);
				if (mb.pressed && mb.button_index > 3) {
					// a wheel notch is a press and a release
					mb.pressed = false;
					event.ID = ++last_id;
					_deliver(event);
				}
			}
			return 0;
		}
		case WM_DEVICECHANGE:
			if (joystick)
				joystick->probe_joysticks();
			break;
		case WM_DROPFILES: {
			HDROP hDropInfo = (HDROP)wParam;
			const int buffsize = 4096;
			wchar_t buf[buffsize];
			// The index 0xFFFFFFFF asks for the number of files instead of a name. The names are
			// read out before DragFinish() frees the drop data.
			int fcount = DragQueryFileW(hDropInfo, 0xFFFFFFFF, nullptr, 0);
			Vector<String> files;
			for (int i = 0; i < fcount; i++) {
				if (DragQueryFileW(hDropInfo, i, buf, buffsize) > 0)
					files.push_back(_s(buf));
			}
			DragFinish(hDropInfo);
			if (files.size() && main_loop)
				main_loop->drop_files(files, 0);
			return 0;
		}
		default:
			break;
	}

	if (user_proc)
		return CallWindowProcW(user_proc, p_hwnd, uMsg, wParam, lParam);
	return DefWindowProcW(p_hwnd, uMsg, wParam, lParam);
}

// Turns the queued messages into key events. A key press followed by WM_CHAR becomes one event:
// WM_KEYDOWN for A and then WM_CHAR with 97 gives a single press whose unicode is 97. It runs
// after the message loop in process_events() and also from the size-move timer.
void OS_Windows::process_key_events() {
	for (int i = 0; i < key_event_pos; i++) {
		KeyEvent &ke = key_event_buffer[i];
		InputEvent event;
		event.type = InputEvent::KEY;
		InputEventKey &k = event.key;
		k.mod.shift = ke.shift;
		k.mod.alt = ke.alt;
		k.mod.control = ke.control;
		k.mod.meta = ke.meta;

		switch (ke.uMsg) {
			case WM_CHAR: {
				if (i != 0 && key_event_buffer[i - 1].uMsg != WM_CHAR)
					break; // already taken by the key message before it
				// A character without a key message (typed through an input
				// method or sent directly): no key code of its own.
				event.ID = ++last_id;
				k.pressed = true;
				k.scancode = 0;
				k.unicode = (uint32_t)ke.wParam;
				// Right Alt types characters on many layouts, and Windows reports it as Control
				// plus Alt. Clearing both keeps typed text from looking like a shortcut.
				if (k.unicode && gr_mem) {
					k.mod.alt = false;
					k.mod.control = false;
				}
				// Control characters are not text. Ctrl+C, for instance, arrives as character 3
				// and is reported as 0.
				if (k.unicode < 32)
					k.unicode = 0;
				k.echo = false;
				_deliver(event);
			} break;
			case WM_KEYUP:
			case WM_KEYDOWN: {
				event.ID = ++last_id;
				k.pressed = ke.uMsg == WM_KEYDOWN;
				k.scancode = KeyMappingWindows::get_keysym((unsigned int)ke.wParam);
				k.unicode = 0;
				// Looks one message ahead for the character. The WM_CHAR case skips an entry that
				// follows a key message, so the same character is not delivered twice.
				if (i + 1 < key_event_pos && key_event_buffer[i + 1].uMsg == WM_CHAR)
					k.unicode = (uint32_t)key_event_buffer[i + 1].wParam;
				if (k.unicode && gr_mem) {
					k.mod.alt = false;
					k.mod.control = false;
				}
				if (k.unicode < 32)
					k.unicode = 0;
				// Bit 30 says the key was already down before this message, which means
				// auto-repeat. Releases carry that bit too, hence the extra test for WM_KEYDOWN.
				k.echo = ke.uMsg == WM_KEYDOWN && (ke.lParam & (1 << 30));
				_deliver(event);
			} break;
		}
	}
	key_event_pos = 0;
}

// The joystick goes first and returns the advanced last_id, so its events share one numbering with
// mouse and keys. TranslateMessage() posts WM_CHAR as a separate message, so the queued keys are
// processed once the message queue is empty.
void OS_Windows::process_events() {
	MSG msg;
	if (joystick)
		last_id = joystick->process_joysticks(last_id);
	while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
		TranslateMessage(&msg);
		DispatchMessageW(&msg);
	}
	process_key_events();
}

static volatile LONG quit_requested = 0;

// Windows calls this on a thread of its own, so it does no more than set a flag atomically. run()
// picks the flag up on the main thread.
static BOOL WINAPI _console_handler(DWORD p_type) {
	if (p_type == CTRL_C_EVENT || p_type == CTRL_BREAK_EVENT || p_type == CTRL_CLOSE_EVENT) {
		InterlockedExchange(&quit_requested, 1);
		return TRUE;
	}
	return FALSE;
}

// Runs until force_quit is set or Main::iteration() returns true. Without a main loop it returns
// at once. The console handler is installed only for the duration of the loop.
void OS_Windows::run() {
	force_quit = false;
	if (!main_loop)
		return;
	quit_requested = 0;
	SetConsoleCtrlHandler(_console_handler, TRUE);

	main_loop->init();
	while (!force_quit) {
		// Ctrl+C in the console asks like closing the window, once
		if (InterlockedExchange(&quit_requested, 0))
			_notify(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
		process_events();
		if (Main::iteration())
			break;
	}
	main_loop->finish();

	SetConsoleCtrlHandler(_console_handler, FALSE);
}

// The mode is stored even without a window, so get_mouse_mode() reports what was asked for.
// Capturing confines the pointer to the client area and moves it to the centre, from which
// WM_MOUSEMOVE measures movement.
void OS_Windows::set_mouse_mode(MouseMode p_mode) {
	if (mouse_mode == p_mode)
		return;
	mouse_mode = p_mode;
	if (!hWnd)
		return;
	if (p_mode == MOUSE_MODE_CAPTURED) {
		RECT clip;
		GetClientRect(hWnd, &clip);
		ClientToScreen(hWnd, (POINT *)&clip.left);
		ClientToScreen(hWnd, (POINT *)&clip.right);
		ClipCursor(&clip);
		SetCapture(hWnd);
		// Must match the centre the pointer is warped to below, because the next motion is
		// measured as a difference from these values.
		center_x = video_mode.width / 2;
		center_y = video_mode.height / 2;
		POINT pos = { center_x, center_y };
		ClientToScreen(hWnd, &pos);
		SetCursorPos(pos.x, pos.y);
		ShowCursor(false);
	} else {
		ReleaseCapture();
		ClipCursor(nullptr);
		ShowCursor(p_mode == MOUSE_MODE_VISIBLE);
		if (p_mode == MOUSE_MODE_VISIBLE && hCursor) {
			SetCursor(hCursor);
			hCursor = nullptr;
		}
	}
}

OS::MouseMode OS_Windows::get_mouse_mode() const {
	return mouse_mode;
}

// In captured mode the real pointer has to stay near the centre, so just the virtual position
// changes. Otherwise the client coordinates are converted and the real pointer moves, and old_x
// and old_y follow with the resulting motion message.
void OS_Windows::warp_mouse_pos(const Point2 &p_to) {
	if (mouse_mode == MOUSE_MODE_CAPTURED) {
		old_x = (int)p_to.x;
		old_y = (int)p_to.y;
	} else if (hWnd) {
		POINT p = { (LONG)p_to.x, (LONG)p_to.y };
		ClientToScreen(hWnd, &p);
		SetCursorPos(p.x, p.y);
	}
}

Point2 OS_Windows::get_mouse_pos() const {
	return Point2(old_x, old_y);
}

int OS_Windows::get_mouse_button_state() const {
	return last_button_state;
}

void OS_Windows::set_window_title(const String &p_title) {
	if (hWnd)
		SetWindowTextW(hWnd, _w(p_title));
}

void OS_Windows::set_clipboard(const String &p_text) {
	if (!OpenClipboard(hWnd)) {
		ERR_FAIL();
	}
	EmptyClipboard();

	// the text as UTF-16 (CF_UNICODETEXT) ...
	size_t wbytes = (p_text.length() + 1) * sizeof(CharType);
	// The block must be movable for the clipboard to accept it. For "abc" it is (3 + 1) * 2 = 8
	// bytes: 6 of text and 2 for the terminator written separately.
	HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, wbytes);
	if (mem) {
		void *lptstrCopy = GlobalLock(mem);
		memcpy(lptstrCopy, p_text.c_str(), wbytes - sizeof(CharType));
		((CharType *)lptstrCopy)[p_text.length()] = 0;
		GlobalUnlock(mem);
		// Once accepted, the block belongs to the system and must not be freed here. It remains
		// ours only when the call fails.
		if (!SetClipboardData(CF_UNICODETEXT, mem))
			GlobalFree(mem);
	}

	// ... and as UTF-8 plain text for programs that read CF_TEXT
	CharString utf8 = p_text.utf8();
	HGLOBAL mem8 = GlobalAlloc(GMEM_MOVEABLE, utf8.length() + 1);
	if (mem8) {
		void *ptr = GlobalLock(mem8);
		memcpy(ptr, utf8.get_data(), utf8.length() + 1);
		GlobalUnlock(mem8);
		if (!SetClipboardData(CF_TEXT, mem8))
			GlobalFree(mem8);
	}
	CloseClipboard();
}

// Prefers the UTF-16 form and reads CF_TEXT, taken as UTF-8, only when the first is not offered.
// The handles belong to the clipboard, so they are unlocked but not freed. An empty string can
// mean either no text or a failure.
String OS_Windows::get_clipboard() const {
	String ret;
	if (!OpenClipboard(hWnd)) {
		ERR_FAIL_V("");
	}
	if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
		HGLOBAL mem = GetClipboardData(CF_UNICODETEXT);
		if (mem != nullptr) {
			const wchar_t *ptr = (const wchar_t *)GlobalLock(mem);
			if (ptr != nullptr) {
				// never read beyond the block, even without a terminator
				size_t max = GlobalSize(mem) / sizeof(wchar_t);
				size_t len = 0;
				while (len < max && ptr[len])
					len++;
				ret = String(reinterpret_cast<const CharType *>(ptr), (int)len);
				GlobalUnlock(mem);
			}
		}
	} else if (IsClipboardFormatAvailable(CF_TEXT)) {
		HGLOBAL mem = GetClipboardData(CF_TEXT);
		if (mem != nullptr) {
			const char *ptr = (const char *)GlobalLock(mem);
			if (ptr != nullptr) {
				size_t max = GlobalSize(mem);
				size_t len = 0;
				while (len < max && ptr[len])
					len++;
				ret = String::utf8(ptr, (int)len);
				GlobalUnlock(mem);
			}
		}
	}
	CloseClipboard();
	return ret;
}

void OS_Windows::set_video_mode(const VideoMode &p_video_mode, int p_screen) {
}

OS::VideoMode OS_Windows::get_video_mode(int p_screen) const {
	return video_mode;
}

void OS_Windows::get_fullscreen_mode_list(List<VideoMode> *p_list, int p_screen) const {
}

// Without a window (no-window mode) the screen answers are the neutral ones
// of the base platform: one screen of the window's size at 72 dpi.
int OS_Windows::get_screen_count() const {
	if (!hWnd)
		return OS::get_screen_count();
	return monitor_info.size();
}

// Matches the window's monitor against the list collected when the window was created. A monitor
// missing from that list falls back to index 0.
int OS_Windows::get_current_screen() const {
	if (!hWnd)
		return 0;
	HMONITOR monitor = MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST);
	for (int i = 0; i < monitor_info.size(); i++) {
		if (monitor_info[i].hMonitor == monitor)
			return i;
	}
	return 0;
}

void OS_Windows::set_current_screen(int p_screen) {
	if (!hWnd)
		return;
	ERR_FAIL_INDEX(p_screen, monitor_info.size());
	// Keeps the window's offset within its screen. A window at (100, 50) on a screen at (0, 0)
	// moves to (2020, 50) on a screen at (1920, 0).
	Vector2 ofs = get_window_position() - get_screen_position(get_current_screen());
	set_window_position(ofs + get_screen_position(p_screen));
}

Point2 OS_Windows::get_screen_position(int p_screen) const {
	if (!hWnd)
		return OS::get_screen_position(p_screen);
	ERR_FAIL_INDEX_V(p_screen, monitor_info.size(), Point2());
	return monitor_info[p_screen].pos;
}

Size2 OS_Windows::get_screen_size(int p_screen) const {
	if (!hWnd)
		return OS::get_screen_size(p_screen);
	ERR_FAIL_INDEX_V(p_screen, monitor_info.size(), Size2());
	return monitor_info[p_screen].size;
}

int OS_Windows::get_screen_dpi(int p_screen) const {
	if (!hWnd)
		return OS::get_screen_dpi(p_screen);
	ERR_FAIL_INDEX_V(p_screen, monitor_info.size(), 72);
	return monitor_info[p_screen].dpi;
}

Point2 OS_Windows::get_window_position() const {
	RECT r;
	if (!hWnd || !GetWindowRect(hWnd, &r))
		return Point2();
	return Point2(r.left, r.top);
}

void OS_Windows::set_window_position(const Point2 &p_position) {
	if (video_mode.fullscreen || !hWnd)
		return;
	RECT r;
	GetWindowRect(hWnd, &r);
	MoveWindow(hWnd, (int)p_position.x, (int)p_position.y, r.right - r.left, r.bottom - r.top, TRUE);
}

Size2 OS_Windows::get_window_size() const {
	RECT r;
	if (!hWnd || !GetClientRect(hWnd, &r))
		return Size2(video_mode.width, video_mode.height);
	return Size2(r.right - r.left, r.bottom - r.top);
}

// Takes the size of the client area. It is recorded even without a window or in fullscreen, where
// nothing is resized.
void OS_Windows::set_window_size(const Size2 p_size) {
	video_mode.width = (int)p_size.width;
	video_mode.height = (int)p_size.height;
	if (video_mode.fullscreen || !hWnd)
		return;

	RECT crect;
	GetClientRect(hWnd, &crect);
	RECT rect;
	GetWindowRect(hWnd, &rect);
	// the frame around the client area keeps its size
	int w = (int)p_size.width + (rect.right - rect.left) - (crect.right - crect.left);
	// With an outer window of 1040 by 639 and a client area of 1024 by 600 the frame adds 16 and
	// 39, so a request for 800 by 600 becomes 816 by 639 outside.
	int h = (int)p_size.height + (rect.bottom - rect.top) - (crect.bottom - crect.top);
	MoveWindow(hWnd, rect.left, rect.top, w, h, TRUE);
}

// Switches by changing the style and rectangle of the same window, so the GL context stays valid.
// The display resolution is not changed: the window simply covers the screen it is on.
void OS_Windows::set_window_fullscreen(bool p_enabled) {
	if (video_mode.fullscreen == p_enabled || !hWnd)
		return;

	if (p_enabled) {
		// Saves the outer rectangle, in screen coordinates, before the style and size change.
		// Reading it later would give the fullscreen one.
		if (pre_fs_valid)
			GetWindowRect(hWnd, &pre_fs_rect);
		int cs = get_current_screen();
		Point2 pos = get_screen_position(cs);
		Size2 size = get_screen_size(cs);
		video_mode.fullscreen = true;
		SetWindowLongPtrW(hWnd, GWL_STYLE, WS_SYSMENU | WS_POPUP | WS_VISIBLE);
		MoveWindow(hWnd, (int)pos.x, (int)pos.y, (int)size.width, (int)size.height, TRUE);
	} else {
		RECT rect;
		video_mode.fullscreen = false;
		if (pre_fs_valid) {
			rect = pre_fs_rect;
		} else {
			rect.left = 0;
			rect.top = 0;
			rect.right = video_mode.width;
			rect.bottom = video_mode.height;
		}
		SetWindowLongPtrW(hWnd, GWL_STYLE, _framed_style(video_mode.resizable) | WS_VISIBLE);
		MoveWindow(hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
		// The window is framed from here on, so the next switch to fullscreen may save its
		// rectangle.
		pre_fs_valid = true;
	}
}

bool OS_Windows::is_window_fullscreen() const {
	return video_mode.fullscreen;
}

// In fullscreen just the flag changes, and set_window_fullscreen() builds the matching frame from
// it on the way back.
void OS_Windows::set_window_resizable(bool p_enabled) {
	if (video_mode.resizable == p_enabled)
		return;
	if (hWnd && !video_mode.fullscreen) {
		SetWindowLongPtrW(hWnd, GWL_STYLE, _framed_style(p_enabled) | WS_VISIBLE);
		// Windows caches the frame, so a new style shows up only after SWP_FRAMECHANGED. The other
		// flags leave position, size and stacking alone, which is why the zeros have no effect.
		SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
	}
	video_mode.resizable = p_enabled;
}

bool OS_Windows::is_window_resizable() const {
	return video_mode.resizable;
}

// Sets the flags itself instead of asking the window, so they also change when there is none.
// can_draw() returns false for as long as minimized is set.
void OS_Windows::set_window_minimized(bool p_enabled) {
	if (p_enabled) {
		maximized = false;
		minimized = true;
		if (hWnd)
			ShowWindow(hWnd, SW_MINIMIZE);
	} else {
		if (hWnd)
			ShowWindow(hWnd, SW_RESTORE);
		maximized = false;
		minimized = false;
	}
}

bool OS_Windows::is_window_minimized() const {
	return minimized;
}

void OS_Windows::set_window_maximized(bool p_enabled) {
	if (p_enabled) {
		maximized = true;
		minimized = false;
		if (hWnd)
			ShowWindow(hWnd, SW_MAXIMIZE);
	} else {
		if (hWnd)
			ShowWindow(hWnd, SW_RESTORE);
		maximized = false;
		minimized = false;
	}
}

bool OS_Windows::is_window_maximized() const {
	return maximized;
}

void OS_Windows::request_attention() {
	if (!hWnd)
		return;
	FLASHWINFO info;
	info.cbSize = sizeof(FLASHWINFO);
	info.hwnd = hWnd;
	info.dwFlags = FLASHW_TRAY;
	info.dwTimeout = 0;
	info.uCount = 2;
	FlashWindowEx(&info);
}

void OS_Windows::set_borderless_window(int p_borderless) {
	borderless = p_borderless != 0;
}

bool OS_Windows::get_borderless_window() {
	return borderless;
}

// In no-window mode the text is printed, because a message box would block until someone closed
// it.
void OS_Windows::alert(const String &p_alert, const String &p_title) {
	if (is_no_window_mode_enabled()) {
		print_line("ALERT: " + p_alert);
		return;
	}
	MessageBoxW(nullptr, _w(p_alert), _w(p_title), MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

// Returns an empty string without reading unless blocking is allowed, since fgets() would wait for
// input. At most 1023 bytes are read, and the rest of a longer line stays for the next call. A
// newline that was read is kept.
String OS_Windows::get_stdin_string(bool p_block) {
	char buf[1024];
	if (p_block && fgets(buf, sizeof(buf), stdin))
		return String::utf8(buf);
	return String();
}

bool OS_Windows::can_draw() const {
	return !minimized;
}

void OS_Windows::set_cursor_shape(CursorShape p_shape) {
	ERR_FAIL_INDEX(p_shape, CURSOR_MAX);
	if (cursor_shape == p_shape)
		return;

	// Indexed directly by CursorShape, so the entries must stay in the order of that enum. Shapes
	// without a system cursor of their own reuse another entry.
	static const LPCWSTR win_cursors[CURSOR_MAX] = {
		MAKEINTRESOURCEW(32512) /* arrow */,
		MAKEINTRESOURCEW(32513) /* ibeam */,
		MAKEINTRESOURCEW(32649) /* hand */, // pointing hand
		MAKEINTRESOURCEW(32515) /* cross */,
		MAKEINTRESOURCEW(32514) /* wait */,
		MAKEINTRESOURCEW(32650) /* appstarting */,
		MAKEINTRESOURCEW(32512) /* arrow */,
		MAKEINTRESOURCEW(32512) /* arrow */,
		MAKEINTRESOURCEW(32648) /* no */,
		MAKEINTRESOURCEW(32645) /* sizens */,
		MAKEINTRESOURCEW(32644) /* sizewe */,
		MAKEINTRESOURCEW(32643) /* sizenesw */,
		MAKEINTRESOURCEW(32642) /* sizenwse */,
		MAKEINTRESOURCEW(32646) /* sizeall */,
		MAKEINTRESOURCEW(32645) /* sizens */,
		MAKEINTRESOURCEW(32644) /* sizewe */,
		MAKEINTRESOURCEW(32651) /* help */
	};
	SetCursor(LoadCursorW(nullptr, win_cursors[p_shape]));
	cursor_shape = p_shape;
}

String OS_Windows::get_locale() const {
	LANGID langid = GetUserDefaultUILanguage();
	return locale_from_language_id(langid);
}

// Compares the active layout's identifier with three zero-terminated lists. Anything not listed
// counts as QWERTY.
OS::LatinKeyboardVariant OS_Windows::get_latin_keyboard_variant() const {
	unsigned long azerty[] = { 0x00020401, 0x0001080c, 0x0000080c, 0x0000040c, 0 };
	unsigned long qwertz[] = { 0x00000405, 0x00000807, 0x00000407, 0x0000040e, 0x00000418, 0x0000041a, 0x0000041b, 0x00000424, 0x0000042e, 0x0000046e, 0x0000081a, 0x0000100c, 0x00010407, 0x00010415, 0x0001042e, 0x0002042e, 0 };
	unsigned long dvorak[] = { 0x00010409, 0x00030409, 0 };

	wchar_t name[KL_NAMELENGTH + 1];
	name[0] = 0;
	GetKeyboardLayoutNameW(name);
	// The layout name is a string of hexadecimal digits: "0000040c" becomes 0x40c, which is in the
	// first list and gives AZERTY. If the name could not be read the string stays empty, the
	// number is 0 and no list matches.
	unsigned long hex = wcstoul(name, nullptr, 16);

	for (int i = 0; azerty[i]; i++)
		if (azerty[i] == hex)
			return LATIN_KEYBOARD_AZERTY;
	for (int i = 0; qwertz[i]; i++)
		if (qwertz[i] == hex)
			return LATIN_KEYBOARD_QWERTZ;
	for (int i = 0; dvorak[i]; i++)
		if (dvorak[i] == hex)
			return LATIN_KEYBOARD_DVORAK;
	return LATIN_KEYBOARD_QWERTY;
}

// Tries a directory based on APPDATA, then the resource directory, then the current directory, so
// the result is not empty. Directories are shared between projects' layouts as the setting says,
// with shared as the default.
String OS_Windows::get_data_dir() const {
	String name = get_safe_application_name();
	bool shared = true;
	Globals *g = Globals::get_singleton();
	if (g && g->has("application/use_shared_user_dir"))
		shared = bool(g->get("application/use_shared_user_dir"));
	String dir = make_data_dir(has_environment("APPDATA") ? get_environment("APPDATA") : String(), name, shared);
	if (!dir.empty())
		return dir;
	String res = get_resource_dir();
	return res.empty() ? String(".") : res;
}

String OS_Windows::get_system_dir(SystemDir p_dir) const {
	int id;
	switch (p_dir) {
		case SYSTEM_DIR_DESKTOP:
			id = CSIDL_DESKTOPDIRECTORY;
			break;
		case SYSTEM_DIR_DCIM:
		case SYSTEM_DIR_PICTURES:
			id = CSIDL_MYPICTURES;
			break;
		case SYSTEM_DIR_DOCUMENTS:
			id = CSIDL_PERSONAL;
			break;
		case SYSTEM_DIR_DOWNLOADS:
			id = 12; // the downloads shell folder has no named constant here
			break;
		case SYSTEM_DIR_MOVIES:
			id = CSIDL_MYVIDEO;
			break;
		case SYSTEM_DIR_MUSIC:
		default:
			id = CSIDL_MYMUSIC;
			break;
	}
	WCHAR szPath[MAX_PATH];
	HRESULT res = SHGetFolderPathW(nullptr, id, nullptr, 0, szPath);
	ERR_FAIL_COND_V(res != S_OK, String());
	return _s(szPath).replace("\\", "/");
}

void OS_Windows::enable_for_stealing_focus(int64_t p_pid) {
	AllowSetForegroundWindow((DWORD)p_pid);
}

void OS_Windows::move_window_to_foreground() {
	if (hWnd)
		SetForegroundWindow(hWnd);
}

// An OpenGL context can be current on one thread at a time. The thread holding it must release it
// here before another one calls make_rendering_thread().
void OS_Windows::release_rendering_thread() {
	if (gl_context)
		gl_context->release_current();
}

void OS_Windows::make_rendering_thread() {
	if (gl_context)
		gl_context->make_current();
}

void OS_Windows::swap_buffers() {
	if (gl_context)
		gl_context->swap_buffers();
}

// Converts the image to RGBA, builds an icon resource in memory and sets it as both the small and
// the big icon. The 4096 limit keeps the size computation in range: 4096 * 4096 * 4 is 67108864
// bytes, well within an int.
void OS_Windows::set_icon(const Image &p_icon) {
	ERR_FAIL_COND(p_icon.empty());
	if (!hWnd)
		return;
	Image icon = p_icon;
	if (icon.get_format() != Image::FORMAT_RGBA)
		icon.convert(Image::FORMAT_RGBA);
	int w = icon.get_width();
	int h = icon.get_height();
	ERR_FAIL_COND(w <= 0 || h <= 0 || w > 4096 || h > 4096);

	// An icon resource: the 40-byte bitmap header, the BGRA pixels bottom-up,
	// then the (empty) AND mask.
	int pixel_bytes = w * h * 4;
	// The mask has one bit per pixel, with rows padded to 4 bytes. A 48-pixel row needs (48 + 31)
	// / 32 = 2 words, which is 8 bytes. The buffer is zeroed, so the mask hides nothing and the
	// alpha channel decides.
	int mask_bytes = ((w + 31) / 32) * 4 * h;
	Vector<uint8_t> res;
	res.resize(40 + pixel_bytes + mask_bytes);
	uint8_t *data = res.ptrw();
	memset(data, 0, res.size());
	BITMAPINFOHEADER *bi = (BITMAPINFOHEADER *)data;
	bi->biSize = 40;
	bi->biWidth = w;
	bi->biHeight = h * 2; // colour and mask
	bi->biPlanes = 1;
	bi->biBitCount = 32;
	bi->biCompression = BI_RGB;
	bi->biSizeImage = pixel_bytes;

	DVector<uint8_t> pixels = icon.get_data();
	ERR_FAIL_COND(pixels.size() < pixel_bytes);
	DVector<uint8_t>::Read r = pixels.read();
	const uint8_t *src = r.ptr();
	uint8_t *dst = data + 40;
	for (int y = 0; y < h; y++) {
		// Bitmap rows run from the bottom up, so output row 0 reads image row h - 1.
		const uint8_t *row = src + (h - 1 - y) * w * 4;
		for (int x = 0; x < w; x++) {
			// Swaps red and blue: the source is RGBA and the bitmap stores BGRA.
			dst[0] = row[x * 4 + 2];
			dst[1] = row[x * 4 + 1];
			dst[2] = row[x * 4 + 0];
			dst[3] = row[x * 4 + 3];
			dst += 4;
		}
	}

	// 0x00030000 is the icon format version that this call requires.
	HICON hicon = CreateIconFromResource(data, res.size(), TRUE, 0x00030000);
	ERR_FAIL_COND(!hicon);
	SendMessageW(hWnd, WM_SETICON, ICON_SMALL, (LPARAM)hicon);
	SendMessageW(hWnd, WM_SETICON, ICON_BIG, (LPARAM)hicon);
}

int OS_Windows::get_processor_count() const {
	SYSTEM_INFO info;
	GetSystemInfo(&info);
	return info.dwNumberOfProcessors > 0 ? (int)info.dwNumberOfProcessors : 1;
}

bool OS_Windows::is_joy_known(int p_device) {
	return input ? input->is_joy_mapped(p_device) : false;
}

String OS_Windows::get_joy_guid(int p_device) const {
	return input ? input->get_joy_guid_remapped(p_device) : String();
}

void OS_Windows::set_use_vsync(bool p_enable) {
	if (gl_context)
		gl_context->set_use_vsync(p_enable);
}

bool OS_Windows::is_vsync_enabled() const {
	// Reports true when there is no GL context to ask.
	return gl_context ? gl_context->is_using_vsync() : true;
}

String OS_Windows::get_name() {
	return "Windows";
}

MainLoop *OS_Windows::get_main_loop() const {
	return main_loop;
}

Error OS_Windows::shell_open(String p_uri) {
	ShellExecuteW(nullptr, L"open", _w(p_uri), nullptr, nullptr, SW_SHOWNORMAL);
	return OK;
}

// Creates the audio platform for the whole life of this object. initialize() and finalize() start
// and stop it, and the destructor deletes it.
OS_Windows::OS_Windows(HINSTANCE p_hInstance) {
	hInstance = p_hInstance;
	ZeroMemory(&pre_fs_rect, sizeof(pre_fs_rect));
	pre_fs_valid = true; // a window that starts framed has a rectangle to go back to
	// Sound goes out through RtAudio's DirectSound backend; a build without
	// the cross-built libraries mixes for the Dummy (or WAV) driver only.
#ifdef VEXEL_HAS_RTAUDIO
	audio_platform = memnew(AudioPlatformSW(memnew(AudioDriverRtAudio)));
#else
	audio_platform = memnew(AudioPlatformSW(nullptr));
#endif
}

OS_Windows::~OS_Windows() {
	memdelete(audio_platform);
}
// GetConsoleMode() fails for pipes and files, which is how redirected output is told apart from a
// real console.
static bool _is_console(HANDLE h) {
	DWORD mode;
	return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// Formats into a fixed buffer, then picks the route by destination. A console gets UTF-16, so the
// text does not depend on its code page.
void OS_Windows::vprint(const char *p_format, va_list p_list, bool p_stderr) {
	// Longer output is cut at the buffer size.
	char buf[16384 + 1];
	int len = vsnprintf(buf, 16384, p_format, p_list);
	if (len < 0)
		return;
	// vsnprintf() returns the length the full text would have had. A 20000-byte message is
	// therefore clamped to 16384, or the terminator below would be written past the buffer.
	if (len > 16384)
		len = 16384;
	buf[len] = 0;

	HANDLE h = GetStdHandle(p_stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
	if (_is_console(h)) {
		String wide = String::utf8(buf, len);
		DWORD written;
		WriteConsoleW(h, _w(wide), wide.length(), &written, nullptr);
	} else {
		// Pipes and files get the UTF-8 bytes as they are.
		fwrite(buf, 1, len, p_stderr ? stderr : stdout);
	}
	fflush(stdout);
}

// Prints the explanation if there is one, otherwise the failed condition. Colours are used only
// when standard output is a console. When redirected, the same details are printed as plain lines.
void OS_Windows::print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type) {
	const char *details = (p_rationale && p_rationale[0]) ? p_rationale : p_code;
	const char *label = "ERROR: ";
	const char *at = "   At: ";
	WORD color = FOREGROUND_RED;
	if (p_type == ERR_WARNING) {
		label = "WARNING: ";
		at = "     At: ";
		color = FOREGROUND_RED | FOREGROUND_GREEN;
	} else if (p_type == ERR_SCRIPT) {
		label = "SCRIPT ERROR: ";
		at = "          At: ";
		color = FOREGROUND_RED | FOREGROUND_BLUE;
	}

	HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
	CONSOLE_SCREEN_BUFFER_INFO info;
	if (!_is_console(h) || !GetConsoleScreenBufferInfo(h, &info)) {
		print("%s%s: %s\n", label, p_function, details);
		print("%s%s:%i\n", at, p_file, p_line);
		return;
	}

	WORD current = info.wAttributes;
	// Keeps the console's background and replaces the text colour. Attributes of 0x07 have
	// background 0, so an error label is drawn with 0x0C, bright red.
	WORD background = current & 0xF0;
	SetConsoleTextAttribute(h, background | color | FOREGROUND_INTENSITY);
	if (p_rationale && p_rationale[0])
		print("%s", label);
	else
		print("%s%s: ", label, p_function);
	SetConsoleTextAttribute(h, current | FOREGROUND_INTENSITY);
	print("%s\n", details);
	SetConsoleTextAttribute(h, background | color);
	print("%s", at);
	SetConsoleTextAttribute(h, current);
	print("%s:%i\n", p_file, p_line);
	// Puts back the attributes found on entry, so later output keeps the user's colours.
	SetConsoleTextAttribute(h, current);
}

String OS_Windows::get_executable_path() const {
	wchar_t path[MAX_PATH * 4];
	DWORD len = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
	// A length equal to the buffer size means the path was cut off, so it is treated like a
	// failure.
	if (len == 0 || len >= MAX_PATH * 4)
		return OS::get_executable_path();
	return _s(path).replace("\\", "/");
}

// Starts a program and either waits for it or registers it in process_map. When waiting, output is
// appended to r_pipe and the exit code is stored. Otherwise r_pipe and r_exitcode are left
// untouched and only the process id is reported.
Error OS_Windows::execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, int64_t *r_child_id, String *r_pipe, int *r_exitcode) {
	ERR_FAIL_COND_V(p_path.empty(), ERR_INVALID_PARAMETER);

	// The program is started directly (never through cmd.exe), with every
	// argument quoted for the C runtime's parser, so no argument can change
	// what is run.
	String cmdline = quote_command_line_argument(p_path);
	for (const List<String>::Element *E = p_arguments.front(); E; E = E->next())
		cmdline += " " + quote_command_line_argument(E->get());
	if (is_stdout_verbose())
		print_line("running cmdline: " + cmdline);

	bool capture = p_blocking && r_pipe;
	HANDLE read_end = nullptr, write_end = nullptr;
	if (capture) {
		SECURITY_ATTRIBUTES sa;
		sa.nLength = sizeof(sa);
		sa.bInheritHandle = TRUE;
		sa.lpSecurityDescriptor = nullptr;
		bool ok = CreatePipe(&read_end, &write_end, &sa, 0);
		ERR_FAIL_COND_V(!ok, ERR_CANT_OPEN);
		// Only the write end is meant for the child. The read end stays private to this process.
		SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
	}

	STARTUPINFOW si;
	ZeroMemory(&si, sizeof(si));
	si.cb = sizeof(si);
	if (capture) {
		// This flag replaces the child's three standard streams together, so error output and
		// input are passed on explicitly. Just standard output is collected.
		si.dwFlags = STARTF_USESTDHANDLES;
		si.hStdOutput = write_end;
		si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
		si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
	}
	PROCESS_INFORMATION pi;
	ZeroMemory(&pi, sizeof(pi));

	// CreateProcessW() may write into its command line, so it gets a private, zero-terminated
	// copy.
	Vector<CharType> buffer;
	buffer.resize(cmdline.length() + 1);
	for (int i = 0; i < cmdline.length(); i++)
		buffer.set(i, cmdline[i]);
	buffer.set(cmdline.length(), 0);

	int ret = CreateProcessW(nullptr, reinterpret_cast<wchar_t *>(buffer.ptrw()), nullptr, nullptr, capture ? TRUE : FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si, &pi);
	// The parent must give up its write end before reading. While it stays open the pipe never
	// reports its end, and the loop below would wait forever.
	if (capture)
		CloseHandle(write_end);
	// The read end is closed before the error macro returns, so a failed start leaks no handle.
	if (ret == 0) {
		if (capture)
			CloseHandle(read_end);
		ERR_FAIL_COND_V(ret == 0, ERR_CANT_FORK);
	}

	if (capture) {
		// Reading comes before waiting for the process: a child that fills the pipe blocks until
		// someone reads, and waiting first would lock both up. The bytes are decoded together at
		// the end, so a UTF-8 character split between two 4096-byte reads stays intact.
		Vector<char> collected;
		char buf[4096];
		DWORD got = 0;
		while (ReadFile(read_end, buf, sizeof(buf), &got, nullptr) && got > 0) {
			for (DWORD i = 0; i < got; i++)
				collected.push_back(buf[i]);
		}
		CloseHandle(read_end);
		(*r_pipe) += String::utf8(collected.ptr(), collected.size());
	}

	if (p_blocking) {
		WaitForSingleObject(pi.hProcess, INFINITE);
		DWORD code = 0;
		GetExitCodeProcess(pi.hProcess, &code);
		if (r_exitcode)
			*r_exitcode = (int)code;
		if (r_child_id)
			*r_child_id = pi.dwProcessId;
		// A child that was waited for does not enter process_map, so its handles are closed here
		// and kill() does not know its id.
		CloseHandle(pi.hProcess);
		CloseHandle(pi.hThread);
		return OK;
	}

	ProcessInfo *info = memnew(ProcessInfo);
	info->pi = pi;
	(*process_map)[pi.dwProcessId] = info;
	if (r_child_id)
		*r_child_id = pi.dwProcessId;
	return OK;
}

// Works only for children that execute() started without waiting. The entry is removed whether or
// not termination succeeds, so a second call with the same id fails. The stored open handle
// ensures that the id still refers to that child and has not been reused.
Error OS_Windows::kill(const int64_t &p_pid) {
	ERR_FAIL_COND_V(!process_map->has(p_pid), FAILED);
	ProcessInfo *info = (*process_map)[p_pid];
	process_map->erase(p_pid);
	bool ok = TerminateProcess(info->pi.hProcess, 0);
	CloseHandle(info->pi.hProcess);
	CloseHandle(info->pi.hThread);
	memdelete(info);
	return ok ? OK : FAILED;
}

int OS_Windows::get_process_ID() const {
	return (int)GetCurrentProcessId();
}

Error OS_Windows::set_cwd(const String &p_cwd) {
	if (_wchdir(_w(p_cwd)) != 0)
		return ERR_CANT_OPEN;
	return OK;
}

bool OS_Windows::has_environment(const String &p_var) const {
	return GetEnvironmentVariableW(_w(p_var), nullptr, 0) > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

// Returns an empty string for a missing variable as well as for an empty one. has_environment() is
// what tells them apart.
String OS_Windows::get_environment(const String &p_var) const {
	Vector<CharType> value;
	// 32767 characters is the longest value Windows allows, so one call is enough and no size
	// query is needed first.
	value.resize(32767);
	DWORD len = GetEnvironmentVariableW(_w(p_var), reinterpret_cast<wchar_t *>(value.ptrw()), 32767);
	if (len == 0 || len >= 32767)
		return String();
	return String(value.ptr(), (int)len);
}

OS::Date OS_Windows::get_date(bool p_utc) const {
	SYSTEMTIME st;
	if (p_utc)
		GetSystemTime(&st);
	else
		GetLocalTime(&st);
	Date d;
	d.year = st.wYear;
	d.month = (Month)st.wMonth;
	d.day = st.wDay;
	d.weekday = (Weekday)st.wDayOfWeek;
	d.dst = false;
	return d;
}

OS::Time OS_Windows::get_time(bool p_utc) const {
	SYSTEMTIME st;
	if (p_utc)
		GetSystemTime(&st);
	else
		GetLocalTime(&st);
	Time t;
	t.hour = st.wHour;
	t.min = st.wMinute;
	t.sec = st.wSecond;
	return t;
}

OS::TimeZoneInfo OS_Windows::get_time_zone_info() const {
	TIME_ZONE_INFORMATION info;
	bool daylight = GetTimeZoneInformation(&info) == TIME_ZONE_ID_DAYLIGHT;
	TimeZoneInfo ret;
	ret.name = _s(daylight ? info.DaylightName : info.StandardName);
	ret.bias = info.Bias;
	return ret;
}

// Joins the two 32-bit halves into one count of 100-nanosecond steps since the start of 1601, in
// UTC.
static uint64_t _filetime_100ns() {
	FILETIME ft;
	GetSystemTimeAsFileTime(&ft);
	return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
}

uint64_t OS_Windows::get_unix_time() const {
	// Ten million steps make a second, and 11644473600 seconds lie between 1601 and 1970. A count
	// of 116444736000000000 therefore gives 0. Fractions of a second are cut off.
	return _filetime_100ns() / 10000000ULL - 11644473600ULL;
}

uint64_t OS_Windows::get_system_time_secs() const {
	return _filetime_100ns() / 10000000ULL - 11644473600ULL;
}

// Sleep() works in whole milliseconds. 2500 microseconds becomes 2 ms, while anything below 1000,
// including 0, is raised to 1 ms because Sleep(0) would merely yield.
void OS_Windows::delay_usec(uint32_t p_usec) const {
	if (p_usec < 1000)
		Sleep(1);
	else
		Sleep(p_usec / 1000);
}

// Microseconds since initialize_core(), which must have set ticks_per_second to avoid a division
// by zero.
uint64_t OS_Windows::get_ticks_usec() const {
	uint64_t ticks = _raw_ticks() - ticks_start;
	// Whole seconds and the remainder apart, so the product cannot overflow.
	uint64_t seconds = ticks / ticks_per_second;
	uint64_t rest = ticks % ticks_per_second;
	// At 10000000 ticks per second, 25000000 ticks split into 2 seconds and a rest of 5000000.
	// That gives 2000000 + 500000 = 2500000 microseconds.
	return seconds * 1000000ULL + rest * 1000000ULL / ticks_per_second;
}

