#ifndef VX_GLES2_GL_INCLUDE_H
#define VX_GLES2_GL_INCLUDE_H

// The OpenGL 2.1 entry points: GLEW, or on a Windows build without the
// cross-built libraries the run-time loader of the WGL context.
#if defined(_WIN32) && !defined(VEXEL_HAS_GLEW)
#include "drivers/gl_context/gl_loader_win.h"
#else
#include <GL/glew.h>
#endif

#endif
