#ifndef VX_CONTEXT_GL_SDL_H
#define VX_CONTEXT_GL_SDL_H

#include "core/error_list.h"
#include "core/typedefs.h"

struct SDL_Window;

// The OpenGL 2.1 compatibility context of a desktop window made with SDL:
// double-buffered RGBA, 24 colour bits (no alpha), 24 depth bits, no stencil
// or accumulation bits; the GL entry points are loaded once it is current.
class ContextGL_SDL {
	SDL_Window *window = nullptr;
	void *context = nullptr; // SDL_GLContext
	bool use_vsync = true; // the last request, remembered even when refused
	bool vsync_applied = false; // whether the driver accepted the request
	uint64_t last_swap_usec = 0;

public:
	// The pixel format and context version asked for; must be set before
	// the window is created so that the window gets a matching visual.
	static void set_window_attributes();

	Error initialize(SDL_Window *p_window);

	void release_current();
	void make_current();
	void swap_buffers();

	void set_use_vsync(bool p_use);
	bool is_using_vsync() const { return use_vsync; }
	bool is_vsync_applied() const { return vsync_applied; }

	ContextGL_SDL() {}
	~ContextGL_SDL();
};

#endif
