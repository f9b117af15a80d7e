#if !defined(_WIN32)

#include "drivers/gl_context/context_gl_sdl.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include "core/error_macros.h"
#include "core/os/os.h"
#include "core/ustring.h"

void ContextGL_SDL::set_window_attributes() {
	SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
	SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
	SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
	SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
	SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
	SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
	SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
	SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

Error ContextGL_SDL::initialize(SDL_Window *p_window) {
	ERR_FAIL_COND_V(!p_window, ERR_INVALID_PARAMETER);
	// One context per object: a second call is refused, so the first context is not overwritten
	// and leaked. The failure paths below leave context null, so initialize can be tried again.
	ERR_FAIL_COND_V(context, ERR_ALREADY_IN_USE);
	window = p_window;

	SDL_GLContext ctx = SDL_GL_CreateContext(window);
	if (!ctx) {
		ERR_EXPLAIN((String("Can't Create A GL Rendering Context: ") + SDL_GetError()).utf8().get_data());
		ERR_FAIL_V(ERR_CANT_CREATE);
	}
	context = ctx;
	if (SDL_GL_MakeCurrent(window, ctx) != 0) {
		SDL_GL_DeleteContext(ctx);
		context = nullptr;
		ERR_EXPLAIN((String("Can't Make The GL Rendering Context Current: ") + SDL_GetError()).utf8().get_data());
		ERR_FAIL_V(ERR_CANT_CREATE);
	}

	// The entry points are loaded only once a context is current.
	glewExperimental = GL_TRUE;
	GLenum glew = glewInit();
	// GLEW built for GLX answers "no GLX display" on other window systems
	// although the core entry points loaded; only a real failure counts.
	if (glew != GLEW_OK
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
			&& glew != GLEW_ERROR_NO_GLX_DISPLAY
#endif
	) {
		SDL_GL_DeleteContext(ctx);
		context = nullptr;
		ERR_EXPLAIN((String("Can't Load The GL Entry Points: ") + (const char *)glewGetErrorString(glew)).utf8().get_data());
		ERR_FAIL_V(ERR_CANT_CREATE);
	}

	// Until now set_use_vsync could only store the request, as there was no context to apply it
	// to.
	set_use_vsync(use_vsync);
	return OK;
}

void ContextGL_SDL::release_current() {
	if (window)
		SDL_GL_MakeCurrent(window, nullptr);
}

void ContextGL_SDL::make_current() {
	if (window && context)
		SDL_GL_MakeCurrent(window, (SDL_GLContext)context);
}

void ContextGL_SDL::swap_buffers() {
	if (!window || !context)
		return;
	SDL_GL_SwapWindow(window);
	if (!use_vsync)
		return;
	// A driver that ignores the swap interval (software GL, a virtual
	// display) returns at once; the frame is then held to the display's
	// refresh so that vsync still paces the loop.
	OS *os = OS::get_singleton();
	uint64_t now = os->get_ticks_usec();
	SDL_DisplayMode mode;
	int refresh = 60;
	if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0)
		refresh = mode.refresh_rate;
	uint64_t interval = 1000000 / refresh;
	if (last_swap_usec && now > last_swap_usec && now - last_swap_usec < interval / 2) {
		os->delay_usec((uint32_t)(interval - (now - last_swap_usec)));
		now = os->get_ticks_usec();
	}
	last_swap_usec = now;
}

void ContextGL_SDL::set_use_vsync(bool p_use) {
	use_vsync = p_use;
	// The swap interval belongs to the current context, so this one should be current on the
	// calling thread. SDL returns 0 on success.
	if (context)
		vsync_applied = SDL_GL_SetSwapInterval(p_use ? 1 : 0) == 0;
}

ContextGL_SDL::~ContextGL_SDL() {
	if (context)
		SDL_GL_DeleteContext((SDL_GLContext)context);
}

#endif
