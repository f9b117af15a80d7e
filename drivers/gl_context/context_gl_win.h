#ifndef VX_CONTEXT_GL_WIN_H
#define VX_CONTEXT_GL_WIN_H

#if defined(_WIN32)

#include "core/error_list.h"
#include "core/typedefs.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// The OpenGL context of a window through WGL: a double-buffered RGBA pixel
// format with 24 colour and 24 depth bits, a legacy context made current,
// the swap interval when the driver offers it.
class ContextGL_Win {
	typedef BOOL(APIENTRY *SwapIntervalFunc)(int);

	HDC hDC = nullptr;
	HGLRC hRC = nullptr;
	HWND hWnd = nullptr;
	bool use_vsync = true;
	uint64_t last_swap_usec = 0;
	bool vsync_via_compositor = false;
	SwapIntervalFunc wglSwapIntervalEXT = nullptr;

public:
	// Shows a message box titled "ERROR" and returns ERR_CANT_CREATE on
	// every failure.
	Error initialize();

	void release_current();
	void make_current();
	void swap_buffers();

	void set_use_vsync(bool p_use);
	bool is_using_vsync() const;

	ContextGL_Win(HWND p_hwnd);
	~ContextGL_Win();
};

#endif

#endif
