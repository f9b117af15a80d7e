/*
 * Defines the vx_gl function pointers and fills them from the driver, or from opengl32.dll when
 * the driver has no answer. A context must be current when gl_loader_win_init runs, since
 * wglGetProcAddress depends on it.
 */
#if defined(_WIN32)

#include "drivers/gl_context/gl_loader_win.h"

#include "core/print_string.h"
#include "core/ustring.h"

#define VX_GL_DEFINE(m_type, m_name) m_type vx_gl##m_name = nullptr;
VX_GL_REQUIRED_FUNCS(VX_GL_DEFINE)
VX_GL_FRAMEBUFFER_FUNCS(VX_GL_DEFINE)
#undef VX_GL_DEFINE

static bool framebuffers = false;

// wglGetProcAddress answers small sentinel values instead of null on some
// drivers; the 1.1 calls are only exported by opengl32.dll itself.
static void *_lookup(const char *p_name) {
	void *p = (void *)wglGetProcAddress(p_name);
	intptr_t v = (intptr_t)p;
	if (v == 0 || v == 1 || v == 2 || v == 3 || v == -1) {
		// GetModuleHandleW adds no reference to the DLL, so there is nothing to free afterwards.
		HMODULE gl = GetModuleHandleW(L"opengl32.dll");
		p = gl ? (void *)GetProcAddress(gl, p_name) : nullptr;
	}
	return p;
}

int gl_loader_win_init() {
	int missing = 0;
// For ActiveTexture this fills vx_glActiveTexture from the name "glActiveTexture"; a miss is
// counted and printed, and the loop over the list goes on.
#define VX_GL_LOAD(m_type, m_name)                               \
	vx_gl##m_name = (m_type)_lookup("gl" #m_name);               \
	if (!vx_gl##m_name) {                                        \
		missing++;                                               \
		print_line(String("OpenGL entry point missing: gl") + #m_name); \
	}
	VX_GL_REQUIRED_FUNCS(VX_GL_LOAD)
#undef VX_GL_LOAD

	framebuffers = true;
// A miss under both names is neither counted nor printed; it only clears the flag for the whole
// set.
#define VX_GL_LOAD_FB(m_type, m_name)                        \
	vx_gl##m_name = (m_type)_lookup("gl" #m_name);           \
	if (!vx_gl##m_name)                                      \
		vx_gl##m_name = (m_type)_lookup("gl" #m_name "EXT"); \
	if (!vx_gl##m_name)                                      \
		framebuffers = false;
	VX_GL_FRAMEBUFFER_FUNCS(VX_GL_LOAD_FB)
#undef VX_GL_LOAD_FB
	return missing;
}

bool gl_loader_win_has_framebuffers() {
	return framebuffers;
}

#endif
