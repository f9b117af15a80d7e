#ifndef VX_GLES2_GL_INCLUDE_H
#define VX_GLES2_GL_INCLUDE_H

// The OpenGL 2.1 entry points: GLEW on Linux, the run-time loader of the
// WGL context on Windows.
#if defined(_WIN32)
#include "drivers/gl_context/gl_loader_win.h"
#else
#include <GL/glew.h>
#endif

#endif
