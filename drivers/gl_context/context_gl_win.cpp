/*
 * Creates a legacy WGL context on a window handle supplied by the caller, presents its frames and
 * paces them. initialize fills the device context, the rendering context and the swap-interval
 * pointer that the other methods use, so it comes first. swap_buffers sleeps when vsync is
 * requested but the swap came back too early to have waited.
 */
#if defined(_WIN32)

#include "drivers/gl_context/context_gl_win.h"

#ifdef VEXEL_HAS_GLEW
#include <GL/glew.h>
#else
#include "drivers/gl_context/gl_loader_win.h"
#endif

#include "core/os/os.h"

static Error _fail(const wchar_t *p_text) {
	MessageBoxW(nullptr, p_text, L"ERROR", MB_OK | MB_ICONEXCLAMATION);
	return ERR_CANT_CREATE;
}

Error ContextGL_Win::initialize() {
	static const PIXELFORMATDESCRIPTOR pfd = {
		sizeof(PIXELFORMATDESCRIPTOR),
		1,
		PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,
		PFD_TYPE_RGBA,
		24, // colour bits
		0, 0, 0, 0, 0, 0,
		0, // no alpha
		0,
		0, // no accumulation
		0, 0, 0, 0,
		24, // depth bits
		0, // no stencil
		0, // no auxiliary buffer
		PFD_MAIN_PLANE,
		0,
		0, 0, 0
	};

	hDC = GetDC(hWnd);
	if (!hDC)
		return _fail(L"Can't Create A GL Device Context.");

	int pixel_format = ChoosePixelFormat(hDC, &pfd);
	if (!pixel_format)
		return _fail(L"Can't Find A Suitable pixel_format.");
	if (!SetPixelFormat(hDC, pixel_format, &pfd))
		return _fail(L"Can't Set The pixel_format.");

	hRC = wglCreateContext(hDC);
	if (!hRC)
		return _fail(L"Can't Create A Temporary GL Rendering Context.");
	if (!wglMakeCurrent(hDC, hRC)) {
		// The handle is nulled as well as deleted, so that the destructor does not delete it a
		// second time.
		wglDeleteContext(hRC);
		hRC = nullptr;
		return _fail(L"Can't Create A Temporary GL Rendering Context.");
	}

	// wglGetProcAddress answers only while a context is current. The pointer stays null when the
	// driver lacks the extension.
	wglSwapIntervalEXT = (SwapIntervalFunc)(void *)wglGetProcAddress("wglSwapIntervalEXT");
#ifdef VEXEL_HAS_GLEW
	// The entry points are loaded only once a context is current.
	glewExperimental = GL_TRUE;
	if (glewInit() != GLEW_OK) {
		wglMakeCurrent(nullptr, nullptr);
		wglDeleteContext(hRC);
		hRC = nullptr;
		return _fail(L"Can't Load The GL Entry Points.");
	}
#else
	gl_loader_win_init();
#endif
	return OK;
}

void ContextGL_Win::release_current() {
	wglMakeCurrent(hDC, nullptr);
}

void ContextGL_Win::make_current() {
	wglMakeCurrent(hDC, hRC);
}

void ContextGL_Win::swap_buffers() {
	SwapBuffers(hDC);
	if (!use_vsync)
		return;
	// A driver that ignores the swap interval returns at once; the frame is
	// then held to the display's refresh so that vsync still paces the loop.
	OS *os = OS::get_singleton();
	uint64_t now = os->get_ticks_usec();
	int refresh = GetDeviceCaps(hDC, VREFRESH);
	// Windows reports 0 or 1 for the hardware's default rate, which says nothing about its length.
	if (refresh <= 1)
		refresh = 60;
	uint64_t interval = 1000000 / refresh;
	// At 60 Hz the interval is 16666 us: a swap 3000 us after the last one sleeps 13666 us, one
	// after 9000 us is left alone.
	if (last_swap_usec && now > last_swap_usec && now - last_swap_usec < interval / 2) {
		os->delay_usec((uint32_t)(interval - (now - last_swap_usec)));
		now = os->get_ticks_usec();
	}
	last_swap_usec = now;
}

void ContextGL_Win::set_use_vsync(bool p_use) {
	if (wglSwapIntervalEXT)
		wglSwapIntervalEXT(p_use ? 1 : 0);
	use_vsync = p_use;
}

bool ContextGL_Win::is_using_vsync() const {
	return use_vsync;
}

ContextGL_Win::ContextGL_Win(HWND p_hwnd) {
	hWnd = p_hwnd;
}

ContextGL_Win::~ContextGL_Win() {
	if (hRC) {
		wglMakeCurrent(nullptr, nullptr);
		wglDeleteContext(hRC);
	}
	if (hDC)
		ReleaseDC(hWnd, hDC);
}

#endif
