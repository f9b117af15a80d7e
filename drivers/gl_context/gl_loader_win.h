/*
 * Lets code on Windows call OpenGL functions newer than 1.1 by their usual names. Two macro lists
 * hold the type and name of each function and are expanded with different macros: here to declare
 * the pointers, in the loader's source to define and fill them. The defines further down redirect
 * each gl name to its pointer, so glUseProgram(p) becomes a call through vx_glUseProgram. The
 * pointers are null until gl_loader_win_init has run with a current context, and one whose lookup
 * failed is null afterwards too.
 */
#ifndef VX_GL_LOADER_WIN_H
#define VX_GL_LOADER_WIN_H

#if defined(_WIN32)

// The OpenGL 2.1 entry points the engine uses beyond the 1.1 exports of
// opengl32.dll, looked up once a context is current. The framebuffer calls
// come from the core names or, on older drivers, the EXT extension.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

// Each entry gives the pointer type and the name without its gl prefix, so that F can build both
// the variable, vx_gl##m_name, and the string to look up, "gl" #m_name. With VX_GL_DECLARE the
// first entry becomes extern PFNGLACTIVETEXTUREPROC vx_glActiveTexture. A new function needs an
// entry here and a matching define below, or calls by its gl name will not reach the pointer. The
// last entry also ends in a backslash, so the line after it has to stay empty: text placed there
// would become part of the list.
#define VX_GL_REQUIRED_FUNCS(F) \
	F(PFNGLACTIVETEXTUREPROC, ActiveTexture) \
	F(PFNGLBLENDEQUATIONPROC, BlendEquation) \
	F(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate) \
	F(PFNGLBLENDCOLORPROC, BlendColor) \
	F(PFNGLBINDBUFFERPROC, BindBuffer) \
	F(PFNGLBUFFERDATAPROC, BufferData) \
	F(PFNGLBUFFERSUBDATAPROC, BufferSubData) \
	F(PFNGLDELETEBUFFERSPROC, DeleteBuffers) \
	F(PFNGLGENBUFFERSPROC, GenBuffers) \
	F(PFNGLMAPBUFFERPROC, MapBuffer) \
	F(PFNGLUNMAPBUFFERPROC, UnmapBuffer) \
	F(PFNGLATTACHSHADERPROC, AttachShader) \
	F(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation) \
	F(PFNGLCOMPILESHADERPROC, CompileShader) \
	F(PFNGLCREATEPROGRAMPROC, CreateProgram) \
	F(PFNGLCREATESHADERPROC, CreateShader) \
	F(PFNGLDELETEPROGRAMPROC, DeleteProgram) \
	F(PFNGLDELETESHADERPROC, DeleteShader) \
	F(PFNGLDETACHSHADERPROC, DetachShader) \
	F(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray) \
	F(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
	F(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation) \
	F(PFNGLGETPROGRAMIVPROC, GetProgramiv) \
	F(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) \
	F(PFNGLGETSHADERIVPROC, GetShaderiv) \
	F(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) \
	F(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) \
	F(PFNGLLINKPROGRAMPROC, LinkProgram) \
	F(PFNGLSHADERSOURCEPROC, ShaderSource) \
	F(PFNGLUSEPROGRAMPROC, UseProgram) \
	F(PFNGLVALIDATEPROGRAMPROC, ValidateProgram) \
	F(PFNGLUNIFORM1IPROC, Uniform1i) \
	F(PFNGLUNIFORM2IPROC, Uniform2i) \
	F(PFNGLUNIFORM3IPROC, Uniform3i) \
	F(PFNGLUNIFORM4IPROC, Uniform4i) \
	F(PFNGLUNIFORM1FPROC, Uniform1f) \
	F(PFNGLUNIFORM2FPROC, Uniform2f) \
	F(PFNGLUNIFORM3FPROC, Uniform3f) \
	F(PFNGLUNIFORM4FPROC, Uniform4f) \
	F(PFNGLUNIFORM1IVPROC, Uniform1iv) \
	F(PFNGLUNIFORM1FVPROC, Uniform1fv) \
	F(PFNGLUNIFORM2FVPROC, Uniform2fv) \
	F(PFNGLUNIFORM3FVPROC, Uniform3fv) \
	F(PFNGLUNIFORM4FVPROC, Uniform4fv) \
	F(PFNGLUNIFORMMATRIX2FVPROC, UniformMatrix2fv) \
	F(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv) \
	F(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv) \
	F(PFNGLUNIFORMMATRIX2X3FVPROC, UniformMatrix2x3fv) \
	F(PFNGLUNIFORMMATRIX3X2FVPROC, UniformMatrix3x2fv) \
	F(PFNGLUNIFORMMATRIX2X4FVPROC, UniformMatrix2x4fv) \
	F(PFNGLUNIFORMMATRIX4X2FVPROC, UniformMatrix4x2fv) \
	F(PFNGLUNIFORMMATRIX3X4FVPROC, UniformMatrix3x4fv) \
	F(PFNGLUNIFORMMATRIX4X3FVPROC, UniformMatrix4x3fv) \
	F(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) \
	F(PFNGLVERTEXATTRIB1FPROC, VertexAttrib1f) \
	F(PFNGLVERTEXATTRIB2FPROC, VertexAttrib2f) \
	F(PFNGLVERTEXATTRIB3FPROC, VertexAttrib3f) \
	F(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f) \
	F(PFNGLVERTEXATTRIB4FVPROC, VertexAttrib4fv) \
	F(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D) \
	F(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, CompressedTexSubImage2D) \
	F(PFNGLDRAWBUFFERSPROC, DrawBuffers) \
	F(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate) \
	F(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate) \
	F(PFNGLTEXIMAGE3DPROC, TexImage3D) \
	F(PFNGLDRAWRANGEELEMENTSPROC, DrawRangeElements) \

// Kept apart from the required list because a miss is handled differently. GenFramebuffers is
// looked up as glGenFramebuffers and, if that fails, as glGenFramebuffersEXT; either result lands
// in vx_glGenFramebuffers, so callers need not know which name answered. The set is all or
// nothing: with ten of the eleven found, gl_loader_win_has_framebuffers still returns false, and
// the number returned by gl_loader_win_init does not change. The empty line after the last entry
// ends this list too.
#define VX_GL_FRAMEBUFFER_FUNCS(F) \
	F(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) \
	F(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) \
	F(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers) \
	F(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D) \
	F(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus) \
	F(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers) \
	F(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer) \
	F(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage) \
	F(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer) \
	F(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers) \
	F(PFNGLGENERATEMIPMAPPROC, GenerateMipmap) \

// Being extern, these declarations can be included by many sources without creating storage; the
// one definition of each pointer comes from VX_GL_DEFINE in the loader's source. The macro brings
// its own semicolon, which is why none follows the expansions.
#define VX_GL_DECLARE(m_type, m_name) extern m_type vx_gl##m_name;
// The PFNGL types come from GL/glext.h, so that include has to stay above this point. The
// redirecting defines below do not disturb later expansions of the lists: the entries are bare
// names such as ActiveTexture, and the lookup names are string literals, which the preprocessor
// leaves alone.
VX_GL_REQUIRED_FUNCS(VX_GL_DECLARE)
VX_GL_FRAMEBUFFER_FUNCS(VX_GL_DECLARE)
#undef VX_GL_DECLARE

#define glActiveTexture vx_glActiveTexture
#define glBlendEquation vx_glBlendEquation
#define glBlendFuncSeparate vx_glBlendFuncSeparate
#define glBlendColor vx_glBlendColor
#define glBindBuffer vx_glBindBuffer
#define glBufferData vx_glBufferData
#define glBufferSubData vx_glBufferSubData
#define glDeleteBuffers vx_glDeleteBuffers
#define glGenBuffers vx_glGenBuffers
#define glMapBuffer vx_glMapBuffer
#define glUnmapBuffer vx_glUnmapBuffer
#define glAttachShader vx_glAttachShader
#define glBindAttribLocation vx_glBindAttribLocation
#define glCompileShader vx_glCompileShader
#define glCreateProgram vx_glCreateProgram
#define glCreateShader vx_glCreateShader
#define glDeleteProgram vx_glDeleteProgram
#define glDeleteShader vx_glDeleteShader
#define glDetachShader vx_glDetachShader
#define glDisableVertexAttribArray vx_glDisableVertexAttribArray
#define glEnableVertexAttribArray vx_glEnableVertexAttribArray
#define glGetAttribLocation vx_glGetAttribLocation
#define glGetProgramiv vx_glGetProgramiv
#define glGetProgramInfoLog vx_glGetProgramInfoLog
#define glGetShaderiv vx_glGetShaderiv
#define glGetShaderInfoLog vx_glGetShaderInfoLog
#define glGetUniformLocation vx_glGetUniformLocation
#define glLinkProgram vx_glLinkProgram
#define glShaderSource vx_glShaderSource
#define glUseProgram vx_glUseProgram
#define glValidateProgram vx_glValidateProgram
#define glUniform1i vx_glUniform1i
#define glUniform2i vx_glUniform2i
#define glUniform3i vx_glUniform3i
#define glUniform4i vx_glUniform4i
#define glUniform1f vx_glUniform1f
#define glUniform2f vx_glUniform2f
#define glUniform3f vx_glUniform3f
#define glUniform4f vx_glUniform4f
#define glUniform1iv vx_glUniform1iv
#define glUniform1fv vx_glUniform1fv
#define glUniform2fv vx_glUniform2fv
#define glUniform3fv vx_glUniform3fv
#define glUniform4fv vx_glUniform4fv
#define glUniformMatrix2fv vx_glUniformMatrix2fv
#define glUniformMatrix3fv vx_glUniformMatrix3fv
#define glUniformMatrix4fv vx_glUniformMatrix4fv
#define glUniformMatrix2x3fv vx_glUniformMatrix2x3fv
#define glUniformMatrix3x2fv vx_glUniformMatrix3x2fv
#define glUniformMatrix2x4fv vx_glUniformMatrix2x4fv
#define glUniformMatrix4x2fv vx_glUniformMatrix4x2fv
#define glUniformMatrix3x4fv vx_glUniformMatrix3x4fv
#define glUniformMatrix4x3fv vx_glUniformMatrix4x3fv
#define glVertexAttribPointer vx_glVertexAttribPointer
#define glVertexAttrib1f vx_glVertexAttrib1f
#define glVertexAttrib2f vx_glVertexAttrib2f
#define glVertexAttrib3f vx_glVertexAttrib3f
#define glVertexAttrib4f vx_glVertexAttrib4f
#define glVertexAttrib4fv vx_glVertexAttrib4fv
#define glCompressedTexImage2D vx_glCompressedTexImage2D
#define glCompressedTexSubImage2D vx_glCompressedTexSubImage2D
#define glDrawBuffers vx_glDrawBuffers
#define glStencilOpSeparate vx_glStencilOpSeparate
#define glStencilFuncSeparate vx_glStencilFuncSeparate
#define glTexImage3D vx_glTexImage3D
#define glDrawRangeElements vx_glDrawRangeElements
#define glGenFramebuffers vx_glGenFramebuffers
#define glBindFramebuffer vx_glBindFramebuffer
#define glDeleteFramebuffers vx_glDeleteFramebuffers
#define glFramebufferTexture2D vx_glFramebufferTexture2D
#define glCheckFramebufferStatus vx_glCheckFramebufferStatus
#define glGenRenderbuffers vx_glGenRenderbuffers
#define glBindRenderbuffer vx_glBindRenderbuffer
#define glRenderbufferStorage vx_glRenderbufferStorage
#define glFramebufferRenderbuffer vx_glFramebufferRenderbuffer
#define glDeleteRenderbuffers vx_glDeleteRenderbuffers
#define glGenerateMipmap vx_glGenerateMipmap

// Looks every entry point up in the current context. Returns the number of
// required entry points that are missing (0: a full OpenGL 2.1); the
// framebuffer set is reported by gl_loader_win_has_framebuffers.
int gl_loader_win_init();
// Returns false until gl_loader_win_init has run, and then describes the latest run. Ask it before
// using any function of the framebuffer list, since a pointer that was not found is null and
// calling it would crash.
bool gl_loader_win_has_framebuffers();

#endif

#endif
