/*
 * Draws 2D canvas items with OpenGL 2.1 and owns the GL objects behind the RIDs it hands out. Draw
 * calls transform their vertices on the CPU and queue triangles in one batch, which _flush_batch
 * uploads and draws. State that queued triangles depend on may change only after a flush, or they
 * would be drawn with the new state. The canvas record mirrors the bound texture, blend mode, clip
 * and material, and its dirty flags delay uniform uploads until _canvas_bind_shader. init comes
 * first; a frame then runs from begin_frame through target, viewport and item calls to end_frame.
 */
#include "drivers/gles2/rasterizer_gles2.h"

#include "core/globals.h"
#include "core/math/math_funcs.h"
#include "core/os/os.h"
#include "core/print_string.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

typedef Rasterizer::CanvasItem RCanvasItem;

// --- Helpers -------------------------------------------------------------------

static void _matrix32_to_gl(const Matrix32 &p_m, float *r_m) {
	// Column-major 4x4 of the 2D affine transform.
	r_m[0] = p_m.elements[0].x;
	r_m[1] = p_m.elements[0].y;
	r_m[2] = 0;
	r_m[3] = 0;
	r_m[4] = p_m.elements[1].x;
	r_m[5] = p_m.elements[1].y;
	r_m[6] = 0;
	r_m[7] = 0;
	r_m[8] = 0;
	r_m[9] = 0;
	r_m[10] = 1;
	r_m[11] = 0;
	// The translation goes into the fourth column: a move by (10, 20) gives r_m[12] = 10 and
	// r_m[13] = 20, while z passes through unchanged.
	r_m[12] = p_m.elements[2].x;
	r_m[13] = p_m.elements[2].y;
	r_m[14] = 0;
	r_m[15] = 1;
}

// glUniform writes to the program in use, so the program that p_loc came from has to be bound. A
// negative location means that program has no such active uniform, and the call does nothing.
static void _uniform_matrix32(GLint p_loc, const Matrix32 &p_m) {
	if (p_loc < 0)
		return;
	float m[16];
	_matrix32_to_gl(p_m, m);
	glUniformMatrix4fv(p_loc, 1, GL_FALSE, m);
}

static void _uniform_camera(GLint p_loc, const CameraMatrix &p_m) {
	if (p_loc < 0)
		return;
	// The first index of p_m.matrix is taken as the column, so the values are copied in GL's own
	// order and no transpose is asked for.
	float m[16];
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			m[i * 4 + j] = p_m.matrix[i][j];
	glUniformMatrix4fv(p_loc, 1, GL_FALSE, m);
}

// The GL pixel format a stored image format uploads as; the formats GL
// lacks go through RGBA.
static Image::Format _upload_format(Image::Format p_format, GLenum *r_gl_format) {
	// Two results belong together: the returned format is what the pixels have to be converted to,
	// and r_gl_format is how GL is told to read them.
	switch (p_format) {
		case Image::FORMAT_GRAYSCALE:
			*r_gl_format = GL_LUMINANCE;
			return p_format;
		case Image::FORMAT_GRAYSCALE_ALPHA:
			*r_gl_format = GL_LUMINANCE_ALPHA;
			return p_format;
		case Image::FORMAT_RGB:
			*r_gl_format = GL_RGB;
			return p_format;
		default:
			*r_gl_format = GL_RGBA;
			return Image::FORMAT_RGBA;
	}
}

// Needs a current context, since glGetString returns null without one.
bool RasterizerGLES2::is_supported() {
	const char *version = (const char *)glGetString(GL_VERSION);
	if (!version)
		return false;
	// The version string starts with "major.minor": "2.1 Mesa" gives 2 and 1 and passes, "1.4"
	// fails, and "3.0" passes on the major number alone. A string that does not begin with a
	// number gives major 0 and is refused.
	int major = atoi(version);
	const char *dot = strchr(version, '.');
	int minor = dot ? atoi(dot + 1) : 0;
	return major > 2 || (major == 2 && minor >= 1);
}

// --- Textures -------------------------------------------------------------------

RID RasterizerGLES2::texture_create() {
	// This reserves the GL name and the RID; storage comes with texture_allocate, which sets
	// active. The upload and read-back methods refuse a texture that is not active.
	Texture *t = memnew(Texture);
	glGenTextures(1, &t->tex_id);
	return texture_owner.make_rid(t);
}

// Filter and wrap modes belong to the texture object, so this runs again whenever the flags or
// has_mipmaps change. It leaves the texture bound on unit 0 and records that in canvas, which
// keeps the comparison in _bind_canvas_texture right.
void RasterizerGLES2::_apply_texture_flags(Texture *t) {
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, t->tex_id);
	canvas.bound_texture = t->tex_id;
	canvas.bound_texture_rec = t;
	// The filter follows the levels that exist, not the flag that was requested: a mipmap filter
	// on a texture with level 0 alone makes it incomplete, and GL would not sample its image.
	bool mip = t->has_mipmaps;
	if (t->flags & VisualServer::TEXTURE_FLAG_FILTER) {
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	} else {
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mip ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	}
	// Mirroring has an effect only together with the repeat flag; without repeat the edges are
	// clamped.
	GLenum wrap = GL_CLAMP_TO_EDGE;
	if (t->flags & VisualServer::TEXTURE_FLAG_REPEAT)
		wrap = (t->flags & VisualServer::TEXTURE_FLAG_MIRRORED_REPEAT) ? GL_MIRRORED_REPEAT : GL_REPEAT;
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

void RasterizerGLES2::texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND(!t);
	ERR_FAIL_COND(t->render_target);
	ERR_FAIL_COND(p_width <= 0 || p_height <= 0);
	ERR_FAIL_COND(p_width > max_texture_size || p_height > max_texture_size);
	// Queued triangles may still sample the old storage, so they are drawn before it is replaced.
	_flush_batch();
	t->width = p_width;
	t->height = p_height;
	t->format = p_format;
	t->flags = p_flags;
	t->upload_format = _upload_format(p_format, &t->gl_format);
	t->has_mipmaps = false;
	t->active = true;

	// The old share is taken off before the new one is added. Growing a 64x64 RGBA texture to
	// 128x128 changes the total by 65536 - 16384 = 49152 bytes.
	texture_memory -= t->memory;
	t->memory = Image::get_image_data_size(p_width, p_height, t->upload_format, 0);
	texture_memory += t->memory;

	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, t->tex_id);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	// A null pointer reserves the storage but leaves its contents undefined until image data is
	// uploaded.
	glTexImage2D(GL_TEXTURE_2D, 0, t->gl_format, p_width, p_height, 0, t->gl_format, GL_UNSIGNED_BYTE, nullptr);
	_apply_texture_flags(t);
}

// Brings a copy of the image to the texture's upload format and size, then sends it. Decompression
// has to precede the conversion and the scaling. The caller has flushed the batch already.
void RasterizerGLES2::_upload_texture_image(Texture *t, const Image &p_image) {
	Image img = p_image;
	if (img.is_compressed())
		img.decompress();
	ERR_FAIL_COND(img.is_compressed());
	if (img.get_format() != t->upload_format)
		img.convert(t->upload_format);
	ERR_FAIL_COND(img.get_format() != t->upload_format);
	// The allocated size wins: an image of another size is scaled to fit, so the texture's
	// dimensions do not change here.
	if (img.get_width() != t->width || img.get_height() != t->height)
		img.resize(t->width, t->height, Image::INTERPOLATE_BILINEAR);

	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, t->tex_id);
	// Rows are packed without padding. With GL's default alignment of 4, an RGB row 3 pixels wide
	// would be read as 12 bytes instead of 9 and the image would shear.
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	bool want_mipmaps = t->flags & VisualServer::TEXTURE_FLAG_MIPMAPS;
	DVector<uint8_t> data = img.get_data();
	DVector<uint8_t>::Read r = data.read();
	// An image that brings its own mipmaps has each level uploaded: with 3 mipmaps, levels 0 to 3.
	// Without the mipmap flag only level 0 goes up.
	int levels = want_mipmaps ? img.get_mipmaps() + 1 : 1;
	for (int i = 0; i < levels; i++) {
		int ofs, size, w, h;
		img.get_mipmap_offset_size_and_dimensions(i, ofs, size, w, h);
		glTexImage2D(GL_TEXTURE_2D, i, t->gl_format, w, h, 0, t->gl_format, GL_UNSIGNED_BYTE, r.ptr() + ofs);
	}
	t->has_mipmaps = false;
	if (want_mipmaps) {
		// Levels supplied by the image are preferred. Otherwise GL builds them, which needs the
		// entry point that comes with framebuffer support; lacking that, the texture stays without
		// mipmaps and gets a plain filter.
		if (img.get_mipmaps() > 0) {
			t->has_mipmaps = true;
		} else if (use_framebuffers) {
			glGenerateMipmap(GL_TEXTURE_2D);
			t->has_mipmaps = true;
		}
	}
	_apply_texture_flags(t);
}

void RasterizerGLES2::texture_set_data(RID p_texture, const Image &p_image) {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND(!t);
	ERR_FAIL_COND(!t->active);
	ERR_FAIL_COND(t->render_target);
	ERR_FAIL_COND(p_image.empty());
	_flush_batch();
	_upload_texture_image(t, p_image);
}

void RasterizerGLES2::texture_set_data_partial(RID p_texture, const Image &p_image, int p_src_x, int p_src_y, int p_src_w, int p_src_h, int p_dst_x, int p_dst_y) {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND(!t);
	ERR_FAIL_COND(!t->active);
	ERR_FAIL_COND(t->render_target);
	// Both rectangles must lie wholly inside their image and texture. A partial update is refused
	// rather than clipped, and unlike texture_set_data it does not scale.
	ERR_FAIL_COND(p_src_w <= 0 || p_src_h <= 0 || p_src_x < 0 || p_src_y < 0 || p_src_x + p_src_w > p_image.get_width() || p_src_y + p_src_h > p_image.get_height());
	ERR_FAIL_COND(p_dst_x < 0 || p_dst_y < 0 || p_dst_x + p_src_w > t->width || p_dst_y + p_src_h > t->height);
	_flush_batch();

	Image img = p_image;
	if (img.is_compressed())
		img.decompress();
	// Only level 0 is replaced from the image, so its smaller levels are dropped before the
	// rectangle is cut out.
	img.clear_mipmaps();
	if (img.get_format() != t->upload_format)
		img.convert(t->upload_format);
	ERR_FAIL_COND(img.get_format() != t->upload_format);
	Image part = img.get_rect(Rect2(p_src_x, p_src_y, p_src_w, p_src_h));
	ERR_FAIL_COND(part.get_width() != p_src_w || part.get_height() != p_src_h);

	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, t->tex_id);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	DVector<uint8_t> data = part.get_data();
	DVector<uint8_t>::Read r = data.read();
	glTexSubImage2D(GL_TEXTURE_2D, 0, p_dst_x, p_dst_y, p_src_w, p_src_h, t->gl_format, GL_UNSIGNED_BYTE, r.ptr());
	// The smaller levels still show the old pixels, so they are rebuilt from the changed level 0.
	if (t->has_mipmaps && use_framebuffers)
		glGenerateMipmap(GL_TEXTURE_2D);
	// The bind above went straight to GL, so the canvas record is brought in line; otherwise the
	// next draw could skip a bind it needs.
	canvas.bound_texture = t->tex_id;
	canvas.bound_texture_rec = t;
}

// Reads level 0 back from GL in the upload format, which can differ from the format passed to
// texture_allocate. The size override plays no part.
Image RasterizerGLES2::texture_get_data(RID p_texture) const {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND_V(!t, Image());
	ERR_FAIL_COND_V(!t->active, Image());
	// The texture may be the current target's, with triangles still queued for it. Flushing
	// changes the batch, hence the cast in a const method.
	const_cast<RasterizerGLES2 *>(this)->_flush_batch();
	DVector<uint8_t> data;
	data.resize(Image::get_image_data_size(t->width, t->height, t->upload_format, 0));
	{
		// The inner block ends the write access before data is passed to the Image.
		DVector<uint8_t>::Write w = data.write();
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_2D, t->tex_id);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glGetTexImage(GL_TEXTURE_2D, 0, t->gl_format, GL_UNSIGNED_BYTE, w.ptr());
	}
	const_cast<RasterizerGLES2 *>(this)->canvas.bound_texture = t->tex_id;
	const_cast<RasterizerGLES2 *>(this)->canvas.bound_texture_rec = t;
	return Image(t->width, t->height, 0, t->upload_format, data);
}

void RasterizerGLES2::texture_set_flags(RID p_texture, uint32_t p_flags) {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND(!t);
	if (t->render_target)
		p_flags &= VisualServer::TEXTURE_FLAG_FILTER; // a render target has no mipmaps and never repeats
	_flush_batch();
	bool had_mipmaps = t->flags & VisualServer::TEXTURE_FLAG_MIPMAPS;
	t->flags = p_flags;
	// Without storage the flags are just remembered. For a render target, _allocate_render_target
	// applies them later.
	if (!t->active)
		return;
	// Levels are generated only when the flag is newly set; a texture that had it already keeps
	// the levels it has.
	if ((p_flags & VisualServer::TEXTURE_FLAG_MIPMAPS) && !had_mipmaps && !t->render_target && use_framebuffers) {
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_2D, t->tex_id);
		glGenerateMipmap(GL_TEXTURE_2D);
		t->has_mipmaps = true;
	} else if (!(p_flags & VisualServer::TEXTURE_FLAG_MIPMAPS)) {
		// The smaller levels stay in GL but go unused, since _apply_texture_flags now picks a
		// filter that reads level 0 alone.
		t->has_mipmaps = false;
	}
	_apply_texture_flags(t);
}

uint32_t RasterizerGLES2::texture_get_flags(RID p_texture) const {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND_V(!t, 0);
	return t->flags;
}

Image::Format RasterizerGLES2::texture_get_format(RID p_texture) const {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND_V(!t, Image::FORMAT_GRAYSCALE);
	return t->format;
}

int RasterizerGLES2::texture_get_width(RID p_texture) const {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND_V(!t, 0);
	// An override of 0 means none. The override changes the reported size only: canvas_draw_rect
	// still computes texture coordinates from the real width and height.
	return t->size_override_w ? t->size_override_w : t->width;
}

int RasterizerGLES2::texture_get_height(RID p_texture) const {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND_V(!t, 0);
	return t->size_override_h ? t->size_override_h : t->height;
}

void RasterizerGLES2::texture_set_size_override(RID p_texture, int p_width, int p_height) {
	Texture *t = texture_owner.get(p_texture);
	ERR_FAIL_COND(!t);
	ERR_FAIL_COND(p_width < 0 || p_height < 0 || p_width > 16384 || p_height > 16384);
	t->size_override_w = p_width;
	t->size_override_h = p_height;
}

// Destroys the GL texture, the record and the RID. Queued triangles may use the texture, so they
// are drawn first.
void RasterizerGLES2::_free_texture(Texture *t, RID p_rid) {
	_flush_batch();
	// GL unbinds a deleted texture and may give its name to a new one. Clearing the record forces
	// the next draw to bind again.
	if (canvas.bound_texture == t->tex_id) {
		canvas.bound_texture = 0;
		canvas.bound_texture_rec = nullptr;
	}
	// The lookup cache holds a raw pointer, which would dangle once the record is deleted.
	canvas.lookup_rid = RID();
	canvas.lookup_texture = nullptr;
	if (t->tex_id)
		glDeleteTextures(1, &t->tex_id);
	texture_memory -= t->memory;
	texture_owner.free(p_rid);
	memdelete(t);
}

// --- Render targets --------------------------------------------------------------

RID RasterizerGLES2::render_target_create() {
	// The target owns a texture with an RID of its own, which free refuses to delete separately.
	// There is no framebuffer until render_target_set_size gives a positive size.
	RenderTarget *rt = memnew(RenderTarget);
	Texture *t = memnew(Texture);
	t->render_target = true;
	t->flags = VisualServer::TEXTURE_FLAG_FILTER;
	glGenTextures(1, &t->tex_id);
	rt->texture = texture_owner.make_rid(t);
	return render_target_owner.make_rid(rt);
}

// Without framebuffer objects the entry points are null: there is only the
// window's framebuffer, which is always bound.
void RasterizerGLES2::_bind_framebuffer(GLuint p_fbo) {
	if (use_framebuffers)
		glBindFramebuffer(GL_FRAMEBUFFER, p_fbo);
}

// Releases the framebuffer and depth buffer but keeps the texture, whose RID others may hold. That
// lets _allocate_render_target use this as its first step.
void RasterizerGLES2::_free_render_target(RenderTarget *rt) {
	if (rt->fbo) {
		glDeleteFramebuffers(1, &rt->fbo);
		rt->fbo = 0;
	}
	if (rt->depth) {
		glDeleteRenderbuffers(1, &rt->depth);
		rt->depth = 0;
	}
	rt->complete = false;
}

void RasterizerGLES2::_allocate_render_target(RenderTarget *rt) {
	_free_render_target(rt);
	Texture *t = texture_owner.getornull(rt->texture);
	// Without a positive size or framebuffer support the target simply stays incomplete, and
	// set_render_target then binds framebuffer 0 for it.
	if (!t || rt->width <= 0 || rt->height <= 0 || !use_framebuffers)
		return;
	int w = MIN(rt->width, max_texture_size);
	int h = MIN(rt->height, max_texture_size);
	t->width = w;
	t->height = h;
	t->format = Image::FORMAT_RGBA;
	t->upload_format = Image::FORMAT_RGBA;
	t->gl_format = GL_RGBA;
	t->active = true;
	texture_memory -= t->memory;
	// Four bytes per RGBA pixel: a 256x128 target counts 131072 bytes. The depth buffer is not
	// included.
	t->memory = w * h * 4;
	texture_memory += t->memory;

	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, t->tex_id);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
	_apply_texture_flags(t);

	glGenFramebuffers(1, &rt->fbo);
	_bind_framebuffer(rt->fbo);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->tex_id, 0);
	glGenRenderbuffers(1, &rt->depth);
	glBindRenderbuffer(GL_RENDERBUFFER, rt->depth);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rt->depth);
	GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	rt->complete = status == GL_FRAMEBUFFER_COMPLETE;
	// Resizing can happen while another target is being drawn, so its framebuffer is bound again.
	// complete has been set by now, so if rt is itself the current target, its new framebuffer is
	// bound.
	_bind_framebuffer(current_rt && current_rt->complete ? current_rt->fbo : 0);
	if (!rt->complete) {
		_free_render_target(rt);
		ERR_EXPLAIN(("The render target's framebuffer is incomplete (status " + itos(status) + ").").utf8().get_data());
		ERR_FAIL();
	}
}

void RasterizerGLES2::render_target_set_size(RID p_render_target, int p_width, int p_height) {
	RenderTarget *rt = render_target_owner.get(p_render_target);
	ERR_FAIL_COND(!rt);
	// An unchanged size returns early, with one exception: a positive size whose earlier
	// allocation failed is tried again.
	if (rt->width == p_width && rt->height == p_height && (rt->complete || p_width <= 0 || p_height <= 0))
		return;
	_flush_batch();
	rt->width = p_width;
	rt->height = p_height;
	_allocate_render_target(rt);
}

RID RasterizerGLES2::render_target_get_texture(RID p_render_target) const {
	RenderTarget *rt = render_target_owner.get(p_render_target);
	ERR_FAIL_COND_V(!rt, RID());
	return rt->texture;
}

bool RasterizerGLES2::render_target_renedered_in_frame(RID p_render_target) {
	RenderTarget *rt = render_target_owner.get(p_render_target);
	ERR_FAIL_COND_V(!rt, false);
	Texture *t = texture_owner.getornull(rt->texture);
	// True when _bind_canvas_texture picked the target's texture for a draw during this frame.
	// Rendering into the target does not count.
	return t && t->used_in_frame == frame;
}

// --- Canvas-item shaders ------------------------------------------------------------

RID RasterizerGLES2::canvas_item_shader_create() {
	CanvasItemShader *cs = memnew(CanvasItemShader);
	cs->code_id = canvas_shader.create_custom_code();
	return canvas_item_shader_owner.make_rid(cs);
}

// Moves the "uniform TYPE NAME...;" lines of a snippet into r_globals (the
// line stays, empty, so that the snippet's line numbers hold) and adds
// their names to r_names.
static String _hoist_uniforms(const String &p_code, String *r_globals, Vector<StringName> *r_names) {
	Vector<String> lines = p_code.split("\n");
	String out;
	for (int i = 0; i < lines.size(); i++) {
		String l = lines[i].strip_edges();
		// GLSL allows uniforms at global scope only, while the snippets go elsewhere in the
		// program. A declaration is recognised when it fills one line, from "uniform " to the
		// closing semicolon; one spread over several lines stays in the snippet.
		if (l.begins_with("uniform ") && l.ends_with(";")) {
			*r_globals += l + "\n";
			// The name: the last word before an initialiser or the end.
			String decl = l.substr(8, l.length() - 9);
			// For "uniform float speed = 2.0;" decl is "float speed = 2.0". Cutting at the equals
			// sign leaves "float speed", and the last word is the name, "speed".
			int eq = decl.find("=");
			if (eq >= 0)
				decl = decl.substr(0, eq);
			decl = decl.strip_edges();
			int sp = decl.rfind(" ");
			r_names->push_back(StringName(decl.substr(sp + 1, decl.length() - sp - 1).strip_edges()));
			lines[i] = "";
		}
		out += lines[i];
		// Newlines go between lines and not after the last, so the result has as many lines as the
		// input.
		if (i + 1 < lines.size())
			out += "\n";
	}
	return out;
}

// Splits both snippets into global declarations and code and hands them to the canvas shader under
// the code id. The batch is flushed first because queued triangles belong to the old program.
void RasterizerGLES2::canvas_item_shader_set_code(RID p_shader, const String &p_fragment, const String &p_light) {
	CanvasItemShader *cs = canvas_item_shader_owner.get(p_shader);
	ERR_FAIL_COND(!cs);
	_flush_batch();
	cs->fragment = p_fragment;
	cs->light = p_light;
	cs->params.clear();
	String globals;
	ShaderGLES2::CustomCode code;
	// Names from the fragment snippet come first, then those from the light snippet. uniform_names
	// copies that order, so index i means the same parameter in cs->params and in
	// get_custom_uniform(i).
	code.fragment = _hoist_uniforms(p_fragment, &globals, &cs->params).utf8();
	code.light = _hoist_uniforms(p_light, &globals, &cs->params).utf8();
	code.globals = globals.utf8();
	for (int i = 0; i < cs->params.size(); i++)
		code.uniform_names.push_back(String(cs->params[i]).utf8());
	canvas_shader.set_custom_code(cs->code_id, code);
	canvas.material_dirty = true;
}

// Chooses the program and remembers the material; the values are sent later by
// _canvas_bind_shader. A material without a shader, or whose shader was freed, uses code 0, the
// built-in program.
void RasterizerGLES2::_canvas_select_material(CanvasItemMaterial *p_material) {
	CanvasItemShader *cs = nullptr;
	if (p_material && p_material->shader.is_valid())
		cs = canvas_item_shader_owner.getornull(p_material->shader);
	uint32_t code = cs ? cs->code_id : 0;
	// Two materials can share one program and differ in their parameters, so a new material
	// matters as soon as custom code is in use. Materials without custom code need no flush
	// between them.
	if (code != canvas_shader.get_custom_code_id() || (code && p_material != canvas.material)) {
		_flush_batch();
		canvas_shader.set_custom_code_id(code);
		canvas.material_dirty = true;
	}
	canvas.material = p_material;
}

// Sends the material's parameters to the bound custom program. Callers flush the batch first, and
// p_program_changed tells that a program was just bound.
void RasterizerGLES2::_canvas_material_setup(bool p_program_changed) {
	uint32_t code = canvas_shader.get_custom_code_id();
	if (!code)
		return;
	if (!canvas_shader.is_valid()) {
		// It failed to compile: the built-in program draws instead.
		canvas_shader.set_custom_code_id(0);
		canvas_shader.bind();
		// The material's id is put back after the bind, so _canvas_select_material keeps comparing
		// against it.
		canvas_shader.set_custom_code_id(code);
		canvas.uniforms_dirty = true;
		_canvas_send_uniforms();
		return;
	}
	// Uniform values live in the program object, so they last until the program or the material
	// changes.
	if (!p_program_changed && !canvas.material_dirty)
		return;
	canvas.material_dirty = false;
	CanvasItemShader *cs = canvas.material ? canvas_item_shader_owner.getornull(canvas.material->shader) : nullptr;
	if (!cs)
		return;
	// Unit 0 holds the canvas texture, so the material's samplers count up from 1.
	int unit = 1;
	int n = MIN(cs->params.size(), canvas_shader.get_custom_uniform_count());
	for (int i = 0; i < n; i++) {
		GLint loc = canvas_shader.get_custom_uniform(i);
		// The program has no active uniform of this name. Skipping here also means that no texture
		// unit is spent on it.
		if (loc < 0)
			continue;
		GLenum type = canvas_shader.get_custom_uniform_type(i);
		const Map<StringName, Variant>::Element *E = canvas.material->shader_param.find(cs->params[i]);
		const float *def = canvas_shader.get_custom_uniform_default(i);
		if (type == GL_SAMPLER_2D) {
			Texture *t = nullptr;
			if (E && E->get().get_type() == Variant::_RID)
				t = texture_owner.getornull(E->get());
			glActiveTexture(GL_TEXTURE0 + unit);
			// A parameter that is unset, freed or not yet allocated samples the white texture
			// instead. The sampler still takes a unit of its own.
			glBindTexture(GL_TEXTURE_2D, t && t->active ? t->tex_id : white_tex);
			glUniform1i(loc, unit);
			unit++;
			continue;
		}
		float v[16];
		// Starting from the default fills in what the value does not cover: a Vector2 given to a
		// vec4 sets the first two components and keeps the default's last two.
		for (int k = 0; k < 16; k++)
			v[k] = def[k];
		if (E) {
			const Variant &val = E->get();
			switch (val.get_type()) {
				case Variant::BOOL:
				case Variant::INT:
				case Variant::REAL:
					v[0] = (float)val;
					break;
				case Variant::VECTOR2: {
					Vector2 p = val;
					v[0] = p.x;
					v[1] = p.y;
				} break;
				case Variant::VECTOR3: {
					Vector3 p = val;
					v[0] = p.x;
					v[1] = p.y;
					v[2] = p.z;
				} break;
				case Variant::COLOR: {
					Color c = val;
					v[0] = c.r;
					v[1] = c.g;
					v[2] = c.b;
					v[3] = c.a;
				} break;
				case Variant::PLANE: {
					Plane p = val;
					v[0] = p.normal.x;
					v[1] = p.normal.y;
					v[2] = p.normal.z;
					v[3] = p.d;
				} break;
				case Variant::QUAT: {
					Quat q = val;
					v[0] = q.x;
					v[1] = q.y;
					v[2] = q.z;
					v[3] = q.w;
				} break;
				case Variant::MATRIX32: {
					Matrix32 m = val;
					const float mm[16] = { m.elements[0].x, m.elements[0].y, 0, 0, m.elements[1].x, m.elements[1].y, 0, 0, 0, 0, 1, 0, m.elements[2].x, m.elements[2].y, 0, 1 };
					for (int k = 0; k < 16; k++)
						v[k] = mm[k];
				} break;
				case Variant::MATRIX3: {
					Matrix3 m = val;
					// Matrix3 stores rows while GL reads columns, so the indices are swapped and
					// the 3x3 part is widened to 4x4 with an identity row and column.
					const float mm[16] = { m.elements[0][0], m.elements[1][0], m.elements[2][0], 0, m.elements[0][1], m.elements[1][1], m.elements[2][1], 0, m.elements[0][2], m.elements[1][2], m.elements[2][2], 0, 0, 0, 0, 1 };
					for (int k = 0; k < 16; k++)
						v[k] = mm[k];
				} break;
				case Variant::TRANSFORM: {
					Transform t = val;
					const Matrix3 &m = t.basis;
					// Same transposition as for Matrix3, with the origin in the fourth column.
					const float mm[16] = { m.elements[0][0], m.elements[1][0], m.elements[2][0], 0, m.elements[0][1], m.elements[1][1], m.elements[2][1], 0, m.elements[0][2], m.elements[1][2], m.elements[2][2], 0, t.origin.x, t.origin.y, t.origin.z, 1 };
					for (int k = 0; k < 16; k++)
						v[k] = mm[k];
				} break;
				default:
					break;
			}
		}
		// The type declared in the shader picks the call, since GL rejects a glUniform call of
		// another type. A Color given to a vec3 therefore sends r, g and b and drops the alpha.
		switch (type) {
			case GL_FLOAT: glUniform1f(loc, v[0]); break;
			case GL_FLOAT_VEC2: glUniform2f(loc, v[0], v[1]); break;
			case GL_FLOAT_VEC3: glUniform3f(loc, v[0], v[1], v[2]); break;
			case GL_FLOAT_VEC4: glUniform4f(loc, v[0], v[1], v[2], v[3]); break;
			case GL_FLOAT_MAT4: glUniformMatrix4fv(loc, 1, GL_FALSE, v); break;
			case GL_INT:
			case GL_BOOL: glUniform1i(loc, (int)v[0]); break;
			default: break;
		}
	}
	// Code that binds without choosing a unit, such as canvas_light_shadow_buffer_create, relies
	// on unit 0 being active.
	glActiveTexture(GL_TEXTURE0);
}

// --- Occluders and shadow buffers ------------------------------------------------------

RID RasterizerGLES2::canvas_light_occluder_create() {
	return canvas_occluder_owner.make_rid(memnew(CanvasOccluder));
}

// Points come in pairs, one pair per segment, so an odd count is refused. Each segment becomes an
// upright quad that canvas_light_shadow_buffer_update renders as seen from the light.
void RasterizerGLES2::canvas_light_occluder_set_polylines(RID p_occluder, const DVector<Vector2> &p_lines) {
	CanvasOccluder *co = canvas_occluder_owner.get(p_occluder);
	ERR_FAIL_COND(!co);
	ERR_FAIL_COND(p_lines.size() & 1);
	int segments = p_lines.size() / 2;
	// Buffers are dropped only when the point count changes; with an equal count the same GL names
	// are filled again.
	if (co->len != p_lines.size()) {
		if (co->vertex_id)
			glDeleteBuffers(1, &co->vertex_id);
		if (co->index_id)
			glDeleteBuffers(1, &co->index_id);
		co->vertex_id = 0;
		co->index_id = 0;
		co->len = 0;
		vertex_memory -= co->memory;
		co->memory = 0;
	}
	// An empty list leaves vertex_id at 0, which makes the shadow pass skip this occluder.
	if (segments == 0)
		return;

	// A quad per segment, reaching far above and below the plane; 32-bit
	// indices, so any number of segments can be drawn.
	float *vertices = (float *)memalloc(sizeof(float) * 3 * 4 * segments);
	uint32_t *indices = (uint32_t *)memalloc(sizeof(uint32_t) * 6 * segments);
	DVector<Vector2>::Read r = p_lines.read();
	// The second segment (i = 1) fills vertices[12] to vertices[23], and its base is 4, giving the
	// triangles 4, 5, 6 and 6, 7, 4.
	for (int i = 0; i < segments; i++) {
		Vector2 a = r[i * 2 + 0], b = r[i * 2 + 1];
		float *v = &vertices[i * 12];
		v[0] = a.x; v[1] = a.y; v[2] = 16384;
		v[3] = b.x; v[4] = b.y; v[5] = 16384;
		v[6] = b.x; v[7] = b.y; v[8] = -16384;
		v[9] = a.x; v[10] = a.y; v[11] = -16384;
		uint32_t *ix = &indices[i * 6];
		uint32_t base = i * 4;
		ix[0] = base + 0; ix[1] = base + 1; ix[2] = base + 2;
		ix[3] = base + 2; ix[4] = base + 3; ix[5] = base + 0;
	}
	if (!co->vertex_id)
		glGenBuffers(1, &co->vertex_id);
	if (!co->index_id)
		glGenBuffers(1, &co->index_id);
	glBindBuffer(GL_ARRAY_BUFFER, co->vertex_id);
	glBufferData(GL_ARRAY_BUFFER, sizeof(float) * 12 * segments, vertices, GL_STATIC_DRAW);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, co->index_id);
	glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(uint32_t) * 6 * segments, indices, GL_STATIC_DRAW);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	// glBufferData has copied the arrays, so the client copies can go.
	memfree(vertices);
	memfree(indices);
	co->len = p_lines.size();
	vertex_memory -= co->memory;
	// A segment takes 48 bytes of vertices and 24 of indices, so 10 segments count 720 bytes.
	co->memory = (int)(sizeof(float) * 12 + sizeof(uint32_t) * 6) * segments;
	vertex_memory += co->memory;
}

// Lowers p_size to what each reported limit allows. A size already within the limits comes back
// unchanged, even when it is not a power of two.
int RasterizerGLES2::clamp_shadow_buffer_size(int p_size, int p_max_texture, int p_max_renderbuffer, int p_max_viewport) {
	// A limit of 0 or less is one the driver did not report.
	int size = p_size;
	const int limits[3] = { p_max_texture, p_max_renderbuffer, p_max_viewport };
	for (int i = 0; i < 3; i++) {
		if (limits[i] <= 0)
			continue;
		// The largest power of two within the limit: the strips stay whole.
		int l = 1;
		// A limit of 3000 gives 2048, so a request for 4096 becomes 2048 and one for 1000 stays
		// 1000.
		while (l * 2 <= limits[i])
			l *= 2;
		size = MIN(size, l);
	}
	return size;
}

RID RasterizerGLES2::canvas_light_shadow_buffer_create(int p_size) {
	ShadowBuffer *sb = memnew(ShadowBuffer);
	GLint max_rb = 0;
	// Without framebuffer objects max_rb stays 0, which clamp_shadow_buffer_size reads as not
	// reported.
	if (use_framebuffers)
		glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_rb);
	GLint max_vp[2] = { 0, 0 };
	glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_vp);
	sb->size = clamp_shadow_buffer_size(p_size, max_texture_size, max_rb, MIN(max_vp[0], max_vp[1]));
	if (sb->size != p_size)
		WARN_PRINT(("Shadow buffer size " + itos(p_size) + " is more than the driver allows; using " + itos(sb->size) + ".").utf8().get_data());
	RID rid = shadow_buffer_owner.make_rid(sb);
	// The RID is valid but the buffer stays incomplete: updates return early and lights draw
	// without shadows.
	if (!use_framebuffers)
		return rid;

	_flush_batch();
	glGenFramebuffers(1, &sb->fbo);
	_bind_framebuffer(sb->fbo);
	// The depth buffer serves only to keep the nearest occluder during rendering. What
	// canvas_render_items samples later is the colour texture made below.
	glGenRenderbuffers(1, &sb->depth);
	glBindRenderbuffer(GL_RENDERBUFFER, sb->depth);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, sb->size, sb->size);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sb->depth);
	glGenTextures(1, &sb->rgba);
	glBindTexture(GL_TEXTURE_2D, sb->rgba);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, sb->size, sb->size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sb->rgba, 0);
	GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	sb->complete = status == GL_FRAMEBUFFER_COMPLETE;
	_bind_framebuffer(current_rt && current_rt->complete ? current_rt->fbo : 0);
	// The new texture was bound behind the canvas record's back, so the record is cleared to force
	// a bind on the next draw.
	canvas.bound_texture = 0;
	canvas.bound_texture_rec = nullptr;
	if (!sb->complete) {
		_free_shadow_buffer(sb);
		ERR_EXPLAIN(("The shadow buffer's framebuffer is incomplete (status " + itos(status) + ").").utf8().get_data());
		ERR_FAIL_V(rid);
	}
	return rid;
}

// Releases the GL objects but not the record, so the RID keeps working and the buffer reads as
// incomplete.
void RasterizerGLES2::_free_shadow_buffer(ShadowBuffer *sb) {
	if (sb->fbo)
		glDeleteFramebuffers(1, &sb->fbo);
	if (sb->depth)
		glDeleteRenderbuffers(1, &sb->depth);
	if (sb->rgba)
		glDeleteTextures(1, &sb->rgba);
	sb->fbo = sb->depth = sb->rgba = 0;
	sb->complete = false;
}

// Renders the occluders around a light into four horizontal strips, one for each quarter turn.
// Blending stays off and the viewport stays on the last strip afterwards, so set_viewport and
// canvas_begin have to run before canvas drawing goes on.
void RasterizerGLES2::canvas_light_shadow_buffer_update(RID p_buffer, const Matrix32 &p_light_xform, int p_light_mask, float p_near, float p_far, CanvasLightOccluderInstance *p_occluders, CameraMatrix *p_xform_cache) {
	ShadowBuffer *sb = shadow_buffer_owner.get(p_buffer);
	ERR_FAIL_COND(!sb);
	if (!sb->complete)
		return;
	_flush_batch();

	_bind_framebuffer(sb->fbo);
	// glClear obeys the scissor and the depth mask, so the scissor is turned off and depth writes
	// are turned on before clearing.
	glDisable(GL_BLEND);
	glDisable(GL_SCISSOR_TEST);
	glDisable(GL_DITHER);
	glEnable(GL_DEPTH_TEST);
	glDepthFunc(GL_LEQUAL);
	glDepthMask(GL_TRUE);
	glClearDepth(1.0);
	glClearColor(1, 1, 1, 1);
	glViewport(0, 0, sb->size, sb->size);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

	canvas_shader.unbind();
	canvas_shadow_shader.set_conditional(CanvasShadowShaderGLES2::USE_GLES_OVER_GL, true);
	canvas_shadow_shader.set_conditional(CanvasShadowShaderGLES2::USE_DEPTH_SHADOWS, false);
	canvas_shadow_shader.bind();
	// An attribute array left enabled would be read through an old pointer during the draws. The
	// occluders need position alone, attribute 0.
	for (int i = 0; i < 9; i++)
		glDisableVertexAttribArray(i);
	glEnableVertexAttribArray(0);

	for (int d = 0; d < 4; d++) {
		// A 90-degree frustum looking from the light, one strip per direction.
		CameraMatrix projection;
		// The tangent of 45 degrees is 1, so hw equals p_near and the frustum spans 90 degrees;
		// four of them close the circle.
		float hw = p_near * Math::tan(Math::deg2rad(45.0));
		// Mirrored across: seen from the light, a side of a polygon wound
		// clockwise on the canvas (y down) is front-facing when the light is
		// outside the polygon.
		projection.set_frustum(-hw, hw, -hw, hw, p_near, p_far);
		projection.matrix[0][0] = -projection.matrix[0][0];
		// The view direction is (0, 1, 0) turned about z by 0, 90, 180 and 270 degrees.
		Vector3 cam_target = Matrix3(Vector3(0, 0, 1), Math_PI * 2 * (d / 4.0)).xform(Vector3(0, 1, 0));
		projection = projection * CameraMatrix(Transform().looking_at(cam_target, Vector3(0, 0, -1)).affine_inverse());
		// With a size of 1024 each strip is 256 rows high, and they start at rows 0, 256, 512 and
		// 768.
		glViewport(0, (sb->size / 4) * d, sb->size, sb->size / 4);
		_uniform_camera(canvas_shadow_shader.get_uniform(CanvasShadowShaderGLES2::PROJECTION_MATRIX), projection);
		_uniform_matrix32(canvas_shadow_shader.get_uniform(CanvasShadowShaderGLES2::LIGHT_MATRIX), p_light_xform);
		// Only the first direction's matrix is handed back, through a pointer the caller has to
		// supply.
		if (d == 0)
			*p_xform_cache = projection;

		// cull mirrors the GL state to save repeated calls. It starts over with each strip,
		// together with the glDisable below it.
		VisualServer::CanvasOccluderPolygonCullMode cull = VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_DISABLED;
		glDisable(GL_CULL_FACE);
		for (CanvasLightOccluderInstance *instance = p_occluders; instance; instance = instance->next) {
			CanvasOccluder *co = canvas_occluder_owner.getornull(instance->polygon_buffer);
			// Skips occluders that were freed, have no segments or share no mask bit with the
			// light.
			if (!co || !co->vertex_id || !(p_light_mask & instance->light_mask))
				continue;
			_uniform_matrix32(canvas_shadow_shader.get_uniform(CanvasShadowShaderGLES2::WORLD_MATRIX), instance->xform_cache);
			if (cull != instance->cull_mode) {
				cull = instance->cull_mode;
				if (cull == VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_DISABLED) {
					glDisable(GL_CULL_FACE);
				} else {
					glEnable(GL_CULL_FACE);
					glCullFace(cull == VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE ? GL_FRONT : GL_BACK);
				}
			}
			glBindBuffer(GL_ARRAY_BUFFER, co->vertex_id);
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, co->index_id);
			glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
			// len counts points: 8 points are 4 segments, drawn with 24 indices.
			glDrawElements(GL_TRIANGLES, (co->len / 2) * 6, GL_UNSIGNED_INT, nullptr);
			frame_info[VisualServer::INFO_DRAW_CALLS_IN_FRAME]++;
		}
	}
	// _draw_immediate passes client memory, and GL would take those pointers as offsets if a
	// buffer stayed bound.
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	glDisable(GL_CULL_FACE);
	glDisable(GL_DEPTH_TEST);
	glDepthMask(GL_FALSE);
	canvas_shadow_shader.unbind();
	_bind_framebuffer(current_rt && current_rt->complete ? current_rt->fbo : 0);
	canvas.uniforms_dirty = true;
}

// Tries each owner in turn and destroys the matching object with its GL resources. False means the
// RID belongs to none of them.
bool RasterizerGLES2::free(RID p_rid) {
	if (Texture *t = texture_owner.getornull(p_rid)) {
		ERR_FAIL_COND_V(t->render_target, true); // goes with its render target
		_free_texture(t, p_rid);
	} else if (RenderTarget *rt = render_target_owner.getornull(p_rid)) {
		_flush_batch();
		// Freeing the target being drawn falls back to the window's framebuffer, so current_rt
		// does not dangle.
		if (current_rt == rt) {
			current_rt = nullptr;
			_bind_framebuffer(0);
		}
		_free_render_target(rt);
		// The framebuffer it was attached to is gone by now, so the target's texture can follow.
		if (Texture *tex = texture_owner.getornull(rt->texture))
			_free_texture(tex, rt->texture);
		render_target_owner.free(p_rid);
		memdelete(rt);
	} else if (CanvasOccluder *co = canvas_occluder_owner.getornull(p_rid)) {
		if (co->vertex_id)
			glDeleteBuffers(1, &co->vertex_id);
		if (co->index_id)
			glDeleteBuffers(1, &co->index_id);
		vertex_memory -= co->memory;
		canvas_occluder_owner.free(p_rid);
		memdelete(co);
	} else if (CanvasItemShader *cs = canvas_item_shader_owner.getornull(p_rid)) {
		_flush_batch();
		canvas_shader.free_custom_code(cs->code_id);
		canvas_item_shader_owner.free(p_rid);
		memdelete(cs);
		// The selected material may use the freed shader, so it is forgotten until an item selects
		// one again.
		canvas.material = nullptr;
		canvas.material_dirty = true;
	} else if (ShadowBuffer *sb = shadow_buffer_owner.getornull(p_rid)) {
		_free_shadow_buffer(sb);
		shadow_buffer_owner.free(p_rid);
		memdelete(sb);
	} else {
		return false;
	}
	return true;
}

// --- The frame ---------------------------------------------------------------------

void RasterizerGLES2::init() {
	// Needs a current context with its entry points loaded. An unsupported version ends the
	// program after the alert.
	if (!is_supported()) {
		OS::get_singleton()->alert("Your system's graphic drivers seem not to support OpenGL 2.1 / OpenGL ES 2.0, sorry :(\nTry a drivers update, buy a new GPU or move to a Linux distribution.", "Fatal error: Insufficient OpenGL / GLES drivers");
		exit(1);
	}
#if defined(_WIN32) && !defined(VEXEL_HAS_GLEW)
	use_framebuffers = gl_loader_win_has_framebuffers();
#else
	if (!glGenFramebuffers && glGenFramebuffersEXT) {
		print_line("Falling-back to GL_EXT_framebuffer_object.");
		// GLEW calls go through these pointer variables. Filling the core ones with the EXT
		// versions lets the rest of the code use the core names on either kind of driver.
		__glewGenFramebuffers = __glewGenFramebuffersEXT;
		__glewBindFramebuffer = __glewBindFramebufferEXT;
		__glewDeleteFramebuffers = __glewDeleteFramebuffersEXT;
		__glewFramebufferTexture2D = __glewFramebufferTexture2DEXT;
		__glewCheckFramebufferStatus = __glewCheckFramebufferStatusEXT;
		__glewGenRenderbuffers = __glewGenRenderbuffersEXT;
		__glewBindRenderbuffer = __glewBindRenderbufferEXT;
		__glewRenderbufferStorage = __glewRenderbufferStorageEXT;
		__glewFramebufferRenderbuffer = __glewFramebufferRenderbufferEXT;
		__glewDeleteRenderbuffers = __glewDeleteRenderbuffersEXT;
		__glewGenerateMipmap = __glewGenerateMipmapEXT;
	}
	// The flag also guards the glGenerateMipmap calls, so that entry point has to be present too.
	use_framebuffers = glGenFramebuffers != nullptr && glGenerateMipmap != nullptr;
#endif
	if (!use_framebuffers)
		print_line("Framebuffer Object is not supported by your graphics card.");

	GLint v = 0;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
	if (v > 0)
		max_texture_size = v;
	// Reset to 0 so that a failed query keeps the default rather than reusing the texture size.
	v = 0;
	// The highest units are set aside: the last for the screen copy, the one before it for the
	// light texture and the third from the end for the shadow. With 16 units these are 15, 14 and
	// 13, while material samplers grow upwards from 1.
	glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &v);
	if (v > 0)
		max_texture_units = v;

	pixel_snap = GLOBAL_DEF("display/use_2d_pixel_snap", false);
	time_rollback = GLOBAL_DEF("rasterizer/shader_time_rollback", 300);
	canvas_shader.set_conditional(CanvasShaderGLES2::USE_GLES_OVER_GL, true);
	canvas_shader.set_conditional(CanvasShaderGLES2::USE_PIXEL_SNAP, pixel_snap);

	// The white texture stands for "no texture".
	glGenTextures(1, &white_tex);
	// 64 RGB pixels, each byte 255. A sample anywhere gives (1, 1, 1, 1), so the zero texture
	// coordinates of untextured draws do as well as others.
	uint8_t white[8 * 8 * 3];
	memset(white, 255, sizeof(white));
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, white_tex);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, white);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
	canvas.bound_texture = white_tex;
	canvas.bound_texture_rec = nullptr;

	glGenBuffers(1, &batch_vertex_buffer);
	glGenBuffers(1, &batch_index_buffer);

	glDisable(GL_DEPTH_TEST);
	glDepthMask(GL_FALSE);
	// The shader's TIME counts from here.
	frame_start_usec = OS::get_singleton()->get_ticks_usec();
}

// Frees what is still owned, then the renderer's own GL objects, so the context has to be current
// still.
void RasterizerGLES2::finish() {
	List<RID> rids;
	// Render targets go first because freeing one also frees its texture. The texture list taken
	// afterwards then holds no target textures, which free would refuse.
	render_target_owner.get_owned_list(&rids);
	for (List<RID>::Element *E = rids.front(); E; E = E->next())
		free(E->get());
	rids.clear();
	texture_owner.get_owned_list(&rids);
	canvas_occluder_owner.get_owned_list(&rids);
	shadow_buffer_owner.get_owned_list(&rids);
	canvas_item_shader_owner.get_owned_list(&rids);
	for (List<RID>::Element *E = rids.front(); E; E = E->next())
		free(E->get());
	if (white_tex)
		glDeleteTextures(1, &white_tex);
	white_tex = 0;
	if (screen_copy_tex)
		glDeleteTextures(1, &screen_copy_tex);
	screen_copy_tex = 0;
	if (batch_vertex_buffer)
		glDeleteBuffers(1, &batch_vertex_buffer);
	if (batch_index_buffer)
		glDeleteBuffers(1, &batch_index_buffer);
	batch_vertex_buffer = batch_index_buffer = 0;
	// The batch buffers were counted in vertex_memory by _flush_batch.
	vertex_memory -= batch_vertex_bytes + batch_index_bytes;
	batch_vertex_bytes = batch_index_bytes = 0;
	canvas_shader.finish();
	canvas_shadow_shader.finish();
	batch_vertices.reset();
	batch_indices.reset();
}

// Starts the counters at zero and selects the window. info keeps the last finished frame's
// counters until end_frame replaces them.
void RasterizerGLES2::begin_frame() {
	frame++;
	for (int i = 0; i < VisualServer::INFO_MAX; i++)
		frame_info[i] = 0;
	screen_copied = false;
	draw_next_frame = false;
	// The size is asked for each frame, so a resized window takes effect here.
	Size2 ws = OS::get_singleton()->get_window_size();
	target_w = (int)ws.x;
	target_h = (int)ws.y;
	current_rt = nullptr;
	_bind_framebuffer(0);
	canvas.uniforms_dirty = true;
}

void RasterizerGLES2::end_frame(bool p_present) {
	// The flush comes before the copy so that the last batch is part of the frame's counters, and
	// before the swap so that it is part of the picture.
	_flush_batch();
	for (int i = 0; i < VisualServer::INFO_MAX; i++)
		info[i] = frame_info[i];
	if (p_present)
		OS::get_singleton()->swap_buffers();
}

void RasterizerGLES2::set_viewport(const VisualServer::ViewportRect &p_viewport) {
	_flush_batch();
	// In a window 600 pixels high, a viewport at y 50 that is 200 high starts at GL row 600 - (50
	// + 200) = 350.
	viewport = p_viewport;
	// Screen rows count from the bottom; render targets are stored with the
	// canvas's top row first.
	if (current_rt)
		glViewport(p_viewport.x, p_viewport.y, p_viewport.width, p_viewport.height);
	else
		glViewport(p_viewport.x, target_h - (p_viewport.y + p_viewport.height), p_viewport.width, p_viewport.height);
	canvas.uniforms_dirty = true;
	// The scissor's row depends on the target and its height, so an active clip is worked out
	// again.
	if (canvas.scissor)
		_set_scissor(true, canvas.scissor_rect);
}

// Selects where drawing goes; an invalid RID means the window. Call set_viewport afterwards,
// because the GL viewport depends on the target.
void RasterizerGLES2::set_render_target(RID p_render_target, bool p_transparent_bg, bool p_vflip) {
	_flush_batch();
	if (!p_render_target.is_valid()) {
		current_rt = nullptr;
		_bind_framebuffer(0);
		Size2 ws = OS::get_singleton()->get_window_size();
		target_w = (int)ws.x;
		target_h = (int)ws.y;
		current_rt_transparent = false;
		current_rt_vflip = false;
		return;
	}
	RenderTarget *rt = render_target_owner.get(p_render_target);
	ERR_FAIL_COND(!rt);
	current_rt = rt;
	current_rt_transparent = p_transparent_bg;
	current_rt_vflip = p_vflip;
	target_w = rt->width;
	target_h = rt->height;
	// An incomplete target draws nowhere: its draws go to a framebuffer
	// that exists (the screen's is overdrawn by the screen viewports).
	_bind_framebuffer(rt->complete ? rt->fbo : 0);
	canvas.uniforms_dirty = true;
}

void RasterizerGLES2::clear_viewport(const Color &p_color) {
	_flush_batch();
	int y = current_rt ? viewport.y : target_h - (viewport.y + viewport.height);
	// glClear ignores the viewport, so the scissor confines it to the rectangle. The canvas clip,
	// if there is one, is put back afterwards.
	glEnable(GL_SCISSOR_TEST);
	glScissor(viewport.x, y, viewport.width, viewport.height);
	glClearColor(p_color.r, p_color.g, p_color.b, p_color.a);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	if (canvas.scissor)
		_set_scissor(true, canvas.scissor_rect);
	else
		glDisable(GL_SCISSOR_TEST);
}

void RasterizerGLES2::capture_viewport(Image *r_capture) {
	// Pixels are read from the framebuffer, so queued triangles have to reach it first.
	_flush_batch();
	int w = viewport.width, h = viewport.height;
	ERR_FAIL_COND(w <= 0 || h <= 0);
	int y = current_rt ? viewport.y : target_h - (viewport.y + viewport.height);
	DVector<uint8_t> pixels;
	pixels.resize(w * h * 4);
	{
		DVector<uint8_t>::Write wr = pixels.write();
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glReadPixels(viewport.x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, wr.ptr());
		if (!current_rt) {
			// The screen's rows come bottom first.
			uint8_t *p = wr.ptr();
			int stride = w * 4;
			// Row i changes places with row h - 1 - i. With 5 rows, 0 swaps with 4 and 1 with 3,
			// and the middle row stays.
			for (int i = 0; i < h / 2; i++) {
				uint8_t *a = p + i * stride;
				uint8_t *b = p + (h - 1 - i) * stride;
				for (int j = 0; j < stride; j++)
					SWAP(a[j], b[j]);
			}
		}
	}
	*r_capture = Image(w, h, 0, Image::FORMAT_RGBA, pixels);
}

int RasterizerGLES2::get_render_info(VisualServer::RenderInfo p_info) {
	switch (p_info) {
		case VisualServer::INFO_TEXTURE_MEM_USED:
			return texture_memory;
		case VisualServer::INFO_VIDEO_MEM_USED:
			return texture_memory + vertex_memory;
		case VisualServer::INFO_USAGE_VIDEO_MEM_TOTAL:
			return 0;
		case VisualServer::INFO_VERTEX_MEM_USED:
			return vertex_memory;
		default:
			// The other values are counters of the last finished frame, as copied by end_frame.
			ERR_FAIL_INDEX_V(p_info, VisualServer::INFO_MAX, 0);
			return info[p_info];
	}
}

// --- Canvas state ---------------------------------------------------------------------

void RasterizerGLES2::_set_projection() {
	GLint loc = canvas_shader.get_uniform(CanvasShaderGLES2::PROJECTION_MATRIX);
	if (loc < 0)
		return;
	float w = viewport.width, h = viewport.height;
	// An empty viewport would divide by zero below, so the projection is left as it was.
	if (w <= 0 || h <= 0)
		return;
	// Canvas pixel (0, 0) is the top-left corner. Render targets keep the
	// canvas's top row first in memory, unless flipped.
	float sy = -2.0f / h;
	if (current_rt)
		sy = current_rt_vflip ? -2.0f / h : 2.0f / h;
	// For an 800x600 screen viewport, pixel (0, 0) maps to (-1, 1) and pixel (800, 600) to (1,
	// -1). In an unflipped render target sy is positive and the offset is -1, so canvas row 0
	// lands on -1, the first row in memory.
	float m[16] = {
		2.0f / w, 0, 0, 0,
		0, sy, 0, 0,
		0, 0, 1, 0,
		-1, sy > 0 ? -1.0f : 1.0f, 0, 1
	};
	glUniformMatrix4fv(loc, 1, GL_FALSE, m);
}

void RasterizerGLES2::_canvas_send_uniforms() {
	_set_projection();
	// Queued vertices were already multiplied by canvas.xform in _put_vertex, so both matrices are
	// the identity. Sending the item's transform here would apply it twice.
	_uniform_matrix32(canvas_shader.get_uniform(CanvasShaderGLES2::MODELVIEW_MATRIX), Matrix32());
	_uniform_matrix32(canvas_shader.get_uniform(CanvasShaderGLES2::EXTRA_MATRIX), Matrix32());
	GLint loc = canvas_shader.get_uniform(CanvasShaderGLES2::TEXTURE);
	if (loc >= 0)
		glUniform1i(loc, 0);
	loc = canvas_shader.get_uniform(CanvasShaderGLES2::MODULATE);
	if (loc >= 0)
		glUniform4f(loc, canvas.modulate.r, canvas.modulate.g, canvas.modulate.b, canvas.modulate.a);
	loc = canvas_shader.get_uniform(CanvasShaderGLES2::TIME);
	if (loc >= 0) {
		// Seconds since init, wrapped at time_rollback so that a float can still hold fine steps.
		// With a rollback of 300, second 310 is sent as 10.
		double t = (OS::get_singleton()->get_ticks_usec() - frame_start_usec) / 1000000.0;
		glUniform1f(loc, (float)Math::fmod(t, (double)time_rollback));
	}
	canvas.uniforms_dirty = false;
}

// Makes the program, its uniforms and the material's parameters current, in that order, because
// the later steps write to the program the first one binds. Draw calls run it before they queue
// vertices.
void RasterizerGLES2::_canvas_bind_shader() {
	bool changed = false;
	if (canvas_shader.is_dirty()) {
		// Changed conditionals take effect at the bind, so triangles queued before it are still
		// drawn with their own program.
		_flush_batch();
		canvas_shader.bind();
		frame_info[VisualServer::INFO_SHADER_CHANGES_IN_FRAME]++;
		canvas.uniforms_dirty = true;
		changed = true;
	}
	if (canvas.uniforms_dirty) {
		_flush_batch();
		_canvas_send_uniforms();
	}
	// A newly bound program holds uniform values of its own, so the material is sent again even
	// when it has not changed.
	if ((canvas.material_dirty || changed) && canvas_shader.get_custom_code_id()) {
		_flush_batch();
		_canvas_material_setup(changed);
	}
}

void RasterizerGLES2::_canvas_apply_blend(VisualServer::MaterialBlendMode p_mode) {
	switch (p_mode) {
		case VisualServer::MATERIAL_BLEND_MODE_MIX:
			glBlendEquation(GL_FUNC_ADD);
			// A transparent target needs its coverage to add up. Alpha 0.5 over 0.5 gives 0.5 +
			// 0.5 * 0.5 = 0.75 here, while the plain function would give 0.25 + 0.25 = 0.5.
			if (current_rt && current_rt_transparent)
				glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
			else
				glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
			break;
		case VisualServer::MATERIAL_BLEND_MODE_ADD:
			glBlendEquation(GL_FUNC_ADD);
			glBlendFunc(GL_SRC_ALPHA, GL_ONE);
			break;
		case VisualServer::MATERIAL_BLEND_MODE_SUB:
			// Reverse subtraction takes the source from what is already there: destination minus
			// source times its alpha.
			glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
			glBlendFunc(GL_SRC_ALPHA, GL_ONE);
			break;
		case VisualServer::MATERIAL_BLEND_MODE_MUL:
			glBlendEquation(GL_FUNC_ADD);
			// The source is multiplied by the destination colour and the old destination is
			// dropped, which leaves their product.
			glBlendFunc(GL_DST_COLOR, GL_ZERO);
			break;
		case VisualServer::MATERIAL_BLEND_MODE_PREMULT_ALPHA:
			glBlendEquation(GL_FUNC_ADD);
			// The colour already carries its alpha, so the source is added without another
			// multiplication.
			glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
			break;
	}
}

void RasterizerGLES2::canvas_set_blend_mode(VisualServer::MaterialBlendMode p_mode) {
	if (canvas.blend_mode == p_mode)
		return;
	// The batch still belongs to the old mode, so it goes out before GL and the record change.
	_flush_batch();
	canvas.blend_mode = p_mode;
	_canvas_apply_blend(p_mode);
}

void RasterizerGLES2::_set_scissor(bool p_enable, const Rect2 &p_rect) {
	if (!p_enable) {
		glDisable(GL_SCISSOR_TEST);
		return;
	}
	// The clip rectangle is in pixels of the framebuffer (window pixels for
	// the screen, counted from the top).
	int x = (int)p_rect.pos.x;
	int w = (int)p_rect.size.x;
	int h = (int)p_rect.size.y;
	int y = current_rt ? (int)p_rect.pos.y : target_h - ((int)p_rect.pos.y + h);
	if (current_rt && current_rt_vflip)
		y = target_h - ((int)p_rect.pos.y + h);
	glEnable(GL_SCISSOR_TEST);
	// GL rejects a negative size and would keep the old scissor. A size of 0 clips everything
	// instead.
	glScissor(x, y, MAX(w, 0), MAX(h, 0));
}

void RasterizerGLES2::begin_canvas_bg() {
	// No 3D pass yet: the canvas draws straight into the target.
}

// Puts GL and the canvas record into a known state, whatever ran before. canvas_render_items calls
// it again after an embedded viewport has drawn.
void RasterizerGLES2::canvas_begin() {
	_flush_batch();
	glDisable(GL_CULL_FACE);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_SCISSOR_TEST);
	glDisable(GL_LINE_SMOOTH);
	glDisable(GL_POINT_SPRITE);
	glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
	glEnable(GL_BLEND);
	glBlendEquation(GL_FUNC_ADD);
	if (current_rt && current_rt_transparent)
		glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
	else
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glLineWidth(1.0);
	// Client-memory draws need both buffer bindings empty, and disabled arrays keep old pointers
	// from being read.
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	for (int i = 0; i < 9; i++)
		glDisableVertexAttribArray(i);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, white_tex);
	canvas.bound_texture = white_tex;
	canvas.bound_texture_rec = nullptr;

	// The shader variant starts plain; canvas_render_items turns on what its items need.
	canvas_shader.set_conditional(CanvasShaderGLES2::USE_MODULATE, false);
	canvas_shader.set_conditional(CanvasShaderGLES2::USE_DISTANCE_FIELD, false);
	canvas_shader.set_conditional(CanvasShaderGLES2::USE_LIGHTING, false);
	canvas_shader.set_conditional(CanvasShaderGLES2::USE_SHADOWS, false);
	canvas_shader.set_conditional(CanvasShaderGLES2::USE_NORMAL, false);
	canvas.modulate = Color(1, 1, 1, 1);
	canvas.uniforms_dirty = true;
	canvas_shader.set_custom_code_id(0);
	canvas.material = nullptr;
	canvas.material_dirty = true;
	_canvas_bind_shader();
	glVertexAttrib4f(CanvasShaderGLES2::ATTRIB_COLOR, 1, 1, 1, 1);

	canvas.modelview = Matrix32();
	canvas.extra = Matrix32();
	canvas.xform = Matrix32();
	canvas.opacity = 1;
	canvas.blend_mode = VisualServer::MATERIAL_BLEND_MODE_MIX;
	canvas.blend_enabled = true;
	canvas.scissor = false;
	canvas.light_pass = false;
}

void RasterizerGLES2::canvas_disable_blending() {
	_flush_batch();
	glDisable(GL_BLEND);
	canvas.blend_enabled = false;
}

// No flush is needed, because the opacity is multiplied into the vertex colours as they are
// queued.
void RasterizerGLES2::canvas_set_opacity(float p_opacity) {
	canvas.opacity = p_opacity;
}

// Starts an item with a fresh extra transform. Queued vertices are already transformed, so the
// batch can go on across items.
void RasterizerGLES2::canvas_begin_rect(const Matrix32 &p_transform) {
	canvas.modelview = p_transform;
	canvas.extra = Matrix32();
	canvas.xform = p_transform;
}

void RasterizerGLES2::canvas_set_clip(bool p_clip, const Rect2 &p_rect) {
	_flush_batch();
	canvas.scissor = p_clip;
	// The rectangle is remembered so that set_viewport and clear_viewport can set the scissor
	// again.
	canvas.scissor_rect = p_rect;
	_set_scissor(p_clip, p_rect);
}

void RasterizerGLES2::canvas_end_rect() {
	_flush_batch();
}

// The transform is relative to the item and replaces the previous extra one; two calls in a row do
// not add up.
void RasterizerGLES2::canvas_set_transform(const Matrix32 &p_transform) {
	canvas.extra = p_transform;
	canvas.xform = canvas.modelview * p_transform;
}

// Binds the texture for the next draws, or the white texture when there is none to use. A null
// result tells the caller that it has no size or coordinates to work with.
RasterizerGLES2::Texture *RasterizerGLES2::_bind_canvas_texture(const RID &p_texture) {
	Texture *t;
	// Runs of draws with one texture skip the owner lookup. _free_texture clears this entry, since
	// it is a raw pointer.
	if (p_texture == canvas.lookup_rid) {
		t = canvas.lookup_texture;
	} else {
		t = p_texture.is_valid() ? texture_owner.getornull(p_texture) : nullptr;
		canvas.lookup_rid = p_texture;
		canvas.lookup_texture = t;
	}
	if (t && !t->active)
		t = nullptr;
	if (t && t->render_target && current_rt && texture_owner.getornull(current_rt->texture) == t)
		t = nullptr; // a target cannot sample itself
	GLuint id = t ? t->tex_id : white_tex;
	// render_target_renedered_in_frame reads this mark.
	if (t)
		t->used_in_frame = frame;
	// The batch breaks only on a real change of texture, so draws that share one join a single
	// draw call.
	if (canvas.bound_texture != id) {
		_flush_batch();
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_2D, id);
		canvas.bound_texture = id;
		frame_info[VisualServer::INFO_MATERIAL_CHANGES_IN_FRAME]++;
	}
	canvas.bound_texture_rec = t;
	return t;
}

// Changes the GL wrap mode but not t->flags, so the caller has to set it back. The flush matters
// because GL reads the mode at draw time, not when vertices are queued.
void RasterizerGLES2::_set_texture_wrap(Texture *t, bool p_repeat) {
	_flush_batch();
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, t->tex_id);
	GLenum wrap = p_repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
	canvas.bound_texture = t->tex_id;
}

// --- Batching ---------------------------------------------------------------------------

_FORCE_INLINE_ RasterizerGLES2::BatchVertex *RasterizerGLES2::_batch_alloc(int p_vertices, int p_indices, uint32_t &r_base) {
	// The new vertices start at this index, and callers add it to their own indices. The index
	// space is appended too but not returned, so callers find it at the tail of batch_indices.
	r_base = (uint32_t)batch_vertices.size();
	BatchVertex *v = batch_vertices.append(p_vertices);
	uint32_t *ix = batch_indices.append(p_indices);
	if (!v || !ix) {
		// A failed allocation empties both arrays, since vertices and indices that do not match
		// could not be drawn. The triangles queued so far are lost with them.
		batch_vertices.clear();
		batch_indices.clear();
		return nullptr;
	}
	return v;
}

void RasterizerGLES2::_flush_batch() {
	int idx = batch_indices.size();
	// Without indices there is nothing to draw, so stray vertices are just dropped. This makes a
	// repeated flush cheap.
	if (idx == 0) {
		batch_vertices.clear();
		return;
	}
	// One upload per batch: each glBufferData hands the driver a fresh
	// store (the previous one may still be read by the last draw), and the
	// vertex range is known, so the driver need not scan the indices.
	int nv = batch_vertices.size();
	int vbytes = (int)sizeof(BatchVertex) * nv, ibytes = (int)sizeof(uint32_t) * idx;
	glBindBuffer(GL_ARRAY_BUFFER, batch_vertex_buffer);
	glBufferData(GL_ARRAY_BUFFER, vbytes, batch_vertices.ptr(), GL_STREAM_DRAW);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batch_index_buffer);
	glBufferData(GL_ELEMENT_ARRAY_BUFFER, ibytes, batch_indices.ptr(), GL_STREAM_DRAW);
	// The new stores replace the last batch's, so its sizes are taken off the total.
	vertex_memory += vbytes + ibytes - batch_vertex_bytes - batch_index_bytes;
	batch_vertex_bytes = vbytes;
	batch_index_bytes = ibytes;
	glEnableVertexAttribArray(CanvasShaderGLES2::ATTRIB_VERTEX);
	glEnableVertexAttribArray(CanvasShaderGLES2::ATTRIB_UV);
	glEnableVertexAttribArray(CanvasShaderGLES2::ATTRIB_COLOR);
	// With a buffer bound, GL takes these pointers as byte offsets into it.
	glVertexAttribPointer(CanvasShaderGLES2::ATTRIB_VERTEX, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), (const void *)offsetof(BatchVertex, x));
	glVertexAttribPointer(CanvasShaderGLES2::ATTRIB_UV, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), (const void *)offsetof(BatchVertex, u));
	glVertexAttribPointer(CanvasShaderGLES2::ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), (const void *)offsetof(BatchVertex, r));
	glDrawRangeElements(GL_TRIANGLES, 0, nv - 1, idx, GL_UNSIGNED_INT, nullptr);
	glDisableVertexAttribArray(CanvasShaderGLES2::ATTRIB_VERTEX);
	glDisableVertexAttribArray(CanvasShaderGLES2::ATTRIB_UV);
	glDisableVertexAttribArray(CanvasShaderGLES2::ATTRIB_COLOR);
	// The other draws use client memory.
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	frame_info[VisualServer::INFO_DRAW_CALLS_IN_FRAME]++;
	frame_info[VisualServer::INFO_VERTICES_IN_FRAME] += batch_vertices.size();
	batch_vertices.clear();
	batch_indices.clear();
}

// Writes eight floats in a row, so the vertex layout has to stay position, texture coordinates,
// colour without gaps.
static _FORCE_INLINE_ void _put_vertex(void *p_vertex, const Matrix32 &p_xf, const Point2 &p_point, float p_u, float p_v, const Color &p_color) {
	float *f = (float *)p_vertex;
	// With a scale of 2 and a translation of (10, 5), the point (3, 4) becomes (16, 13).
	f[0] = p_xf.elements[0].x * p_point.x + p_xf.elements[1].x * p_point.y + p_xf.elements[2].x;
	f[1] = p_xf.elements[0].y * p_point.x + p_xf.elements[1].y * p_point.y + p_xf.elements[2].y;
	f[2] = p_u;
	f[3] = p_v;
	f[4] = p_color.r;
	f[5] = p_color.g;
	f[6] = p_color.b;
	f[7] = p_color.a;
}

// The four points go round the outline, because the quad is split along the diagonal from point 0
// to point 2. Opacity has to be in p_color already.
void RasterizerGLES2::_batch_quad(const Point2 *p_points, const Point2 *p_uvs, const Color &p_color) {
	uint32_t base;
	BatchVertex *v = _batch_alloc(4, 6, base);
	if (!v)
		return;
	const Matrix32 &xf = canvas.xform;
	for (int i = 0; i < 4; i++)
		_put_vertex(&v[i], xf, p_points[i], p_uvs ? p_uvs[i].x : 0, p_uvs ? p_uvs[i].y : 0, p_color);
	// The six indices just appended are the last ones. With base 8 the triangles are 8, 9, 10 and
	// 8, 10, 11.
	uint32_t *ix = batch_indices.ptr() + batch_indices.size() - 6;
	ix[0] = base;
	ix[1] = base + 1;
	ix[2] = base + 2;
	ix[3] = base;
	ix[4] = base + 2;
	ix[5] = base + 3;
}

void RasterizerGLES2::_batch_rect(const Rect2 &p_rect, const Rect2 &p_uv, const Color &p_color) {
	// The corners start at the top left and go round, in the same order for points and
	// coordinates, as _batch_quad expects.
	Point2 points[4] = {
		p_rect.pos,
		p_rect.pos + Vector2(p_rect.size.x, 0),
		p_rect.pos + p_rect.size,
		p_rect.pos + Vector2(0, p_rect.size.y),
	};
	Point2 uvs[4] = {
		p_uv.pos,
		p_uv.pos + Vector2(p_uv.size.x, 0),
		p_uv.pos + p_uv.size,
		p_uv.pos + Vector2(0, p_uv.size.y),
	};
	_batch_quad(points, uvs, p_color);
}

// Draws lines and points at once, since the batch holds triangles alone. The vertex array serves
// as scratch space and is emptied again at the end.
void RasterizerGLES2::_draw_immediate(GLenum p_primitive, int p_count, const Point2 *p_points, const Point2 *p_uvs, const Color *p_colors, const Color &p_color) {
	// Flushing keeps the draw order and empties the arrays before they are reused.
	_flush_batch();
	uint32_t base;
	BatchVertex *v = _batch_alloc(p_count, 0, base);
	if (!v)
		return;
	for (int i = 0; i < p_count; i++) {
		Color c = p_colors ? p_colors[i] : p_color;
		// Opacity is applied here to the colours of single vertices; p_color arrives with it
		// already included.
		if (p_colors)
			c.a *= canvas.opacity;
		_put_vertex(&v[i], canvas.xform, p_points[i], p_uvs ? p_uvs[i].x : 0, p_uvs ? p_uvs[i].y : 0, c);
	}
	glEnableVertexAttribArray(CanvasShaderGLES2::ATTRIB_VERTEX);
	glEnableVertexAttribArray(CanvasShaderGLES2::ATTRIB_UV);
	glEnableVertexAttribArray(CanvasShaderGLES2::ATTRIB_COLOR);
	// These are client-memory pointers, which work because _flush_batch and canvas_begin leave no
	// buffer bound.
	glVertexAttribPointer(CanvasShaderGLES2::ATTRIB_VERTEX, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), &v->x);
	glVertexAttribPointer(CanvasShaderGLES2::ATTRIB_UV, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), &v->u);
	glVertexAttribPointer(CanvasShaderGLES2::ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), &v->r);
	glDrawArrays(p_primitive, 0, p_count);
	glDisableVertexAttribArray(CanvasShaderGLES2::ATTRIB_VERTEX);
	glDisableVertexAttribArray(CanvasShaderGLES2::ATTRIB_UV);
	glDisableVertexAttribArray(CanvasShaderGLES2::ATTRIB_COLOR);
	frame_info[VisualServer::INFO_DRAW_CALLS_IN_FRAME]++;
	frame_info[VisualServer::INFO_VERTICES_IN_FRAME] += p_count;
	// Left in place, these vertices would be uploaded with the next batch.
	batch_vertices.clear();
}

// --- Canvas drawing ---------------------------------------------------------------------

void RasterizerGLES2::canvas_draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width, bool p_antialiased) {
	// An invalid RID selects the white texture, so the line shows its plain colour.
	_bind_canvas_texture(RID());
	_canvas_bind_shader();
	Color c = p_color;
	c.a *= canvas.opacity;
	// Queued triangles go out before the line state changes. Width and smoothing go back to their
	// defaults below, because other draws count on them.
	_flush_batch();
	glLineWidth(p_width);
	if (p_antialiased)
		glEnable(GL_LINE_SMOOTH);
	Point2 points[2] = { p_from, p_to };
	_draw_immediate(GL_LINES, 2, points, nullptr, nullptr, c);
	if (p_antialiased)
		glDisable(GL_LINE_SMOOTH);
	glLineWidth(1.0);
}

void RasterizerGLES2::canvas_draw_rect(const Rect2 &p_rect, int p_flags, const Rect2 &p_source, RID p_texture, const Color &p_modulate) {
	Color c = p_modulate;
	c.a *= canvas.opacity;
	// Texture and shader are settled before vertices are queued, as both steps may flush the
	// batch.
	Texture *t = _bind_canvas_texture(p_texture);
	_canvas_bind_shader();
	if (!t) {
		_batch_rect(p_rect, Rect2(), c);
		return;
	}

	bool untiled = false;
	// A tiled rectangle needs a repeating texture, so the wrap mode is switched for this one quad.
	if ((p_flags & RCanvasItem::CommandRect::FLAG_TILE) && !(t->flags & VisualServer::TEXTURE_FLAG_REPEAT)) {
		_set_texture_wrap(t, true);
		untiled = true;
	}

	Rect2 src = (p_flags & RCanvasItem::CommandRect::FLAG_REGION) ? p_source : Rect2(0, 0, t->width, t->height);
	float tw = t->width, th = t->height;
	// Pixels become fractions of the real texture size: a region at (16, 0) of 16x16 in a 64x32
	// texture gives u from 0.25 to 0.5 and v from 0 to 0.5.
	Point2 uvs[4] = {
		Point2(src.pos.x / tw, src.pos.y / th),
		Point2((src.pos.x + src.size.x) / tw, src.pos.y / th),
		Point2((src.pos.x + src.size.x) / tw, (src.pos.y + src.size.y) / th),
		Point2(src.pos.x / tw, (src.pos.y + src.size.y) / th),
	};
	// Swapping the top-right and bottom-left corners exchanges the axes. It precedes the flips, so
	// those still mirror left to right and top to bottom on the canvas.
	if (p_flags & RCanvasItem::CommandRect::FLAG_TRANSPOSE)
		SWAP(uvs[1], uvs[3]);
	if (p_flags & RCanvasItem::CommandRect::FLAG_FLIP_H) {
		SWAP(uvs[0], uvs[1]);
		SWAP(uvs[2], uvs[3]);
	}
	if (p_flags & RCanvasItem::CommandRect::FLAG_FLIP_V) {
		SWAP(uvs[0], uvs[3]);
		SWAP(uvs[1], uvs[2]);
	}
	Point2 points[4] = {
		p_rect.pos,
		p_rect.pos + Vector2(p_rect.size.x, 0),
		p_rect.pos + p_rect.size,
		p_rect.pos + Vector2(0, p_rect.size.y),
	};
	_batch_quad(points, uvs, c);

	// The quad has to be drawn while the texture still repeats, so the batch goes out before the
	// clamp returns.
	if (untiled) {
		_flush_batch();
		_set_texture_wrap(t, false);
	}
}

// Draws a nine-patch: corners keep their size, edges stretch along one axis and the centre along
// both. Without a texture nothing is drawn.
void RasterizerGLES2::canvas_draw_style_box(const Rect2 &p_rect, const Rect2 &p_src_region, RID p_texture, const float *p_margin, bool p_draw_center, const Color &p_modulate) {
	Texture *t = _bind_canvas_texture(p_texture);
	if (!t)
		return;
	_canvas_bind_shader();
	Color c = p_modulate;
	c.a *= canvas.opacity;

	Rect2 region = p_src_region;
	// An empty region side stands for the whole texture along that axis.
	if (region.size.x <= 0)
		region.size.x = t->width;
	if (region.size.y <= 0)
		region.size.y = t->height;
	float tw = t->width, th = t->height;

	// Three columns and rows, on the screen and in the texture.
	float sx[4] = { p_rect.pos.x, p_rect.pos.x + p_margin[MARGIN_LEFT], p_rect.pos.x + p_rect.size.x - p_margin[MARGIN_RIGHT], p_rect.pos.x + p_rect.size.x };
	// Margins count as canvas units and as texels alike. A box 100 wide with margins of 10 has
	// columns at 0, 10, 90 and 100; a 30-texel region is cut at 0, 10, 20 and 30, so 10 texels
	// stretch over the middle 80.
	float sy[4] = { p_rect.pos.y, p_rect.pos.y + p_margin[MARGIN_TOP], p_rect.pos.y + p_rect.size.y - p_margin[MARGIN_BOTTOM], p_rect.pos.y + p_rect.size.y };
	float ux[4] = { region.pos.x, region.pos.x + p_margin[MARGIN_LEFT], region.pos.x + region.size.x - p_margin[MARGIN_RIGHT], region.pos.x + region.size.x };
	float uy[4] = { region.pos.y, region.pos.y + p_margin[MARGIN_TOP], region.pos.y + region.size.y - p_margin[MARGIN_BOTTOM], region.pos.y + region.size.y };
	for (int j = 0; j < 3; j++) {
		for (int i = 0; i < 3; i++) {
			if (i == 1 && j == 1 && !p_draw_center)
				continue;
			Rect2 r(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]);
			Rect2 uv(ux[i] / tw, uy[j] / th, (ux[i + 1] - ux[i]) / tw, (uy[j + 1] - uy[j]) / th);
			_batch_rect(r, uv, c);
		}
	}
}

void RasterizerGLES2::canvas_draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, float p_width) {
	int n = p_points.size();
	if (n == 0)
		return;
	_bind_canvas_texture(p_texture);
	_canvas_bind_shader();
	// Colours and coordinates count only when there is one per point. An array of another length
	// is ignored as a whole, and the points are white with the item's opacity.
	const Color *colors = p_colors.size() == n ? p_colors.ptr() : nullptr;
	const Point2 *uvs = p_uvs.size() == n ? p_uvs.ptr() : nullptr;
	Color c(1, 1, 1, canvas.opacity);

	// One point draws as a point and two as a line; neither fits the triangle batch.
	if (n < 3) {
		glLineWidth(p_width);
		_draw_immediate(n == 1 ? GL_POINTS : GL_LINES, n, p_points.ptr(), uvs, colors, c);
		glLineWidth(1.0);
		return;
	}
	// A fan of triangles.
	uint32_t base;
	BatchVertex *v = _batch_alloc(n, (n - 2) * 3, base);
	if (!v)
		return;
	const Point2 *pts = p_points.ptr();
	for (int i = 0; i < n; i++) {
		Color vc = c;
		if (colors) {
			vc = colors[i];
			vc.a *= canvas.opacity;
		}
		_put_vertex(&v[i], canvas.xform, pts[i], uvs ? uvs[i].x : 0, uvs ? uvs[i].y : 0, vc);
	}
	uint32_t *ix = batch_indices.ptr() + batch_indices.size() - (n - 2) * 3;
	// Four points with base 0 give the triangles 0, 1, 2 and 0, 2, 3. The outline therefore has to
	// be convex to be filled correctly.
	for (int i = 0; i < n - 2; i++) {
		ix[i * 3 + 0] = base;
		ix[i * 3 + 1] = base + i + 1;
		ix[i * 3 + 2] = base + i + 2;
	}
}

void RasterizerGLES2::canvas_draw_polygon(int p_vertex_count, const int *p_indices, const Vector2 *p_vertices, const Vector2 *p_uvs, const Color *p_colors, const RID &p_texture, bool p_singlecolor) {
	Texture *t = _bind_canvas_texture(p_texture);
	_canvas_bind_shader();
	if (p_vertex_count <= 0)
		return;

	// With indices every point is a vertex; without, the first count.
	int nv = p_vertex_count;
	int ni = p_indices ? p_vertex_count : p_vertex_count;
	VX_UNUSED(ni);
	// Coordinates mean nothing on the white texture, so they are left at 0.
	const Vector2 *uvs = t ? p_uvs : nullptr;
	uint32_t base;
	BatchVertex *v = nullptr;
	// With indices p_vertex_count is the number of indices, and the number of vertices follows
	// from the highest one. Indices 0, 1, 2, 2, 3, 0 need 4 vertices, so the point array must hold
	// that many, and so must coordinates and per-vertex colours when given.
	if (p_indices) {
		int max_index = 0;
		for (int i = 0; i < p_vertex_count; i++)
			max_index = MAX(max_index, p_indices[i]);
		nv = max_index + 1;
	}
	v = _batch_alloc(nv, p_vertex_count, base);
	if (!v)
		return;
	Color single(1, 1, 1, canvas.opacity);
	// A single colour is read from the first entry alone, so the array may hold just one.
	if (p_singlecolor && p_colors) {
		single = p_colors[0];
		single.a *= canvas.opacity;
	}
	for (int i = 0; i < nv; i++) {
		Color c = single;
		if (p_colors && !p_singlecolor) {
			c = p_colors[i];
			c.a *= canvas.opacity;
		}
		_put_vertex(&v[i], canvas.xform, p_vertices[i], uvs ? uvs[i].x : 0, uvs ? uvs[i].y : 0, c);
	}
	uint32_t *ix = batch_indices.ptr() + batch_indices.size() - p_vertex_count;
	// Indices are relative to this polygon and are shifted by base to its place in the batch.
	for (int i = 0; i < p_vertex_count; i++)
		ix[i] = base + (p_indices ? (uint32_t)p_indices[i] : (uint32_t)i);
}

void RasterizerGLES2::_copy_screen(const Rect2 &p_rect) {
	if (!use_framebuffers)
		return;
	// The copy reads the framebuffer, so items queued before it have to be drawn first.
	_flush_batch();
	// The texture is as large as the target and is made again when that size changes.
	if (!screen_copy_tex || screen_copy_w != target_w || screen_copy_h != target_h) {
		if (!screen_copy_tex)
			glGenTextures(1, &screen_copy_tex);
		screen_copy_w = target_w;
		screen_copy_h = target_h;
		glActiveTexture(GL_TEXTURE0 + max_texture_units - 1);
		glBindTexture(GL_TEXTURE_2D, screen_copy_tex);
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, target_w, target_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	}
	// The last unit is used so that the canvas texture on unit 0 and its record stay untouched.
	glActiveTexture(GL_TEXTURE0 + max_texture_units - 1);
	glBindTexture(GL_TEXTURE_2D, screen_copy_tex);
	int x = (int)p_rect.pos.x, w = (int)p_rect.size.x, h = (int)p_rect.size.y;
	int y = current_rt ? (int)p_rect.pos.y : target_h - ((int)p_rect.pos.y + h);
	x = CLAMP(x, 0, target_w);
	y = CLAMP(y, 0, target_h);
	// The part beyond the target is cut off, since GL rejects a copy that leaves the texture: at x
	// 700 in a target 800 wide, a width of 200 becomes 100.
	w = CLAMP(w, 0, target_w - x);
	h = CLAMP(h, 0, target_h - y);
	if (w > 0 && h > 0)
		glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x, y, x, y, w, h);
	glActiveTexture(GL_TEXTURE0);
	screen_copied = true;
}

// Replays an item's commands in order. Transform, blend and clip-ignore commands act on the
// commands after them. r_reclip is true while a clip-ignore command has the scissor off, and the
// caller turns it on again after the item.
void RasterizerGLES2::_canvas_item_render_commands(CanvasItem *p_item, CanvasItem *p_current_clip, bool &r_reclip) {
	int cc = p_item->commands.size();
	RCanvasItem::Command *const *commands = p_item->commands.ptr();
	for (int i = 0; i < cc; i++) {
		RCanvasItem::Command *c = commands[i];
		switch (c->type) {
			case RCanvasItem::Command::TYPE_LINE: {
				RCanvasItem::CommandLine *line = static_cast<RCanvasItem::CommandLine *>(c);
				canvas_draw_line(line->from, line->to, line->color, line->width, line->antialiased);
			} break;
			case RCanvasItem::Command::TYPE_RECT: {
				RCanvasItem::CommandRect *rect = static_cast<RCanvasItem::CommandRect *>(c);
				canvas_draw_rect(rect->rect, rect->flags, rect->source, rect->texture, rect->modulate);
			} break;
			case RCanvasItem::Command::TYPE_STYLE: {
				RCanvasItem::CommandStyle *style = static_cast<RCanvasItem::CommandStyle *>(c);
				canvas_draw_style_box(style->rect, style->source, style->texture, style->margin, style->draw_center, style->color);
			} break;
			case RCanvasItem::Command::TYPE_PRIMITIVE: {
				RCanvasItem::CommandPrimitive *prim = static_cast<RCanvasItem::CommandPrimitive *>(c);
				canvas_draw_primitive(prim->points, prim->colors, prim->uvs, prim->texture, prim->width);
			} break;
			case RCanvasItem::Command::TYPE_POLYGON:
			case RCanvasItem::Command::TYPE_POLYGON_PTR: {
				RCanvasItem::CommandPolygon *polygon = static_cast<RCanvasItem::CommandPolygon *>(c);
				// One colour fills the whole polygon; otherwise the colours go with the vertices.
				bool single = polygon->colors.size() == 1;
				canvas_draw_polygon(polygon->count, polygon->indices.size() ? polygon->indices.ptr() : nullptr, polygon->points.ptr(), polygon->uvs.size() ? polygon->uvs.ptr() : nullptr, polygon->colors.size() ? polygon->colors.ptr() : nullptr, polygon->texture, single);
			} break;
			case RCanvasItem::Command::TYPE_CIRCLE: {
				RCanvasItem::CommandCircle *circle = static_cast<RCanvasItem::CommandCircle *>(c);
				static const int numpoints = 32;
				// 32 rim points, with the centre stored after them at index 32.
				Vector2 points[numpoints + 1];
				points[numpoints] = circle->pos;
				int indices[numpoints * 3];
				for (int j = 0; j < numpoints; j++) {
					points[j] = circle->pos + Vector2(Math::sin(j * Math_PI * 2.0 / numpoints), Math::cos(j * Math_PI * 2.0 / numpoints)) * circle->radius;
					indices[j * 3 + 0] = j;
					// The modulo closes the circle: the last triangle is 31, 0, 32.
					indices[j * 3 + 1] = (j + 1) % numpoints;
					indices[j * 3 + 2] = numpoints;
				}
				canvas_draw_polygon(numpoints * 3, indices, points, nullptr, &circle->color, RID(), true);
			} break;
			case RCanvasItem::Command::TYPE_TRANSFORM: {
				RCanvasItem::CommandTransform *tr = static_cast<RCanvasItem::CommandTransform *>(c);
				canvas_set_transform(tr->xform);
			} break;
			case RCanvasItem::Command::TYPE_BLEND_MODE: {
				RCanvasItem::CommandBlendMode *bm = static_cast<RCanvasItem::CommandBlendMode *>(c);
				canvas_set_blend_mode(bm->blend_mode);
			} break;
			case RCanvasItem::Command::TYPE_CLIP_IGNORE: {
				RCanvasItem::CommandClipIgnore *ci = static_cast<RCanvasItem::CommandClipIgnore *>(c);
				// Without a clip owner there is no scissor to switch, so the command has no
				// effect.
				if (p_current_clip) {
					if (ci->ignore != r_reclip) {
						_flush_batch();
						if (ci->ignore) {
							glDisable(GL_SCISSOR_TEST);
							r_reclip = true;
						} else {
							_set_scissor(true, p_current_clip->final_clip_rect);
							r_reclip = false;
						}
					}
				}
			} break;
		}
	}
}

// Draws a linked list of items in order. Each item may get a normal pass and then one more pass
// for each light that reaches it. The GL state is tracked across items, so neighbours with equal
// state share a batch.
void RasterizerGLES2::canvas_render_items(CanvasItem *p_item_list, int p_z, const Color &p_modulate, CanvasLight *p_light) {
	CanvasItem *current_clip = nullptr;
	bool reclip = false;
	bool use_modulate = p_modulate != Color(1, 1, 1, 1);
	bool first = true;
	canvas.opacity = 1;

	// The canvas modulate, sent to the shader when the variant uses it.
	auto set_modulate = [&](bool p_on, const Color &p_color) {
		// Returns early when nothing would change, so items with the same modulate do not break
		// the batch.
		if (canvas_shader.get_conditional(CanvasShaderGLES2::USE_MODULATE) == p_on && (!p_on || canvas.modulate == p_color))
			return;
		_flush_batch();
		canvas_shader.set_conditional(CanvasShaderGLES2::USE_MODULATE, p_on);
		canvas.modulate = p_on ? p_color : Color(1, 1, 1, 1);
		canvas.uniforms_dirty = true;
	};
	set_modulate(use_modulate, p_modulate);
	canvas_shader.set_conditional(CanvasShaderGLES2::USE_DISTANCE_FIELD, false);

	for (CanvasItem *ci = p_item_list; ci; ci = ci->next) {
		if (ci->has_pending_viewport_draw) {
			_flush_batch();
			// Cleared before drawing so that the embedded viewport is drawn once per request.
			ci->has_pending_viewport_draw = false;
			RCanvasItem::ViewportRender vr = ci->pending_viewport_draw;
			bool was_scissor = current_clip != nullptr;
			vr.drawer->draw_embedded_viewport(vr.viewport, vr.rect);
			// The embedded drawing may leave other GL state behind, so the canvas state is built
			// up again. That also turns the scissor off and calls for the modulate, the blend mode
			// and the clip to be set anew.
			canvas_begin();
			set_modulate(use_modulate, p_modulate);
			first = true;
			if (was_scissor)
				_set_scissor(true, current_clip->final_clip_rect);
		}

		if (ci->distance_field != canvas_shader.get_conditional(CanvasShaderGLES2::USE_DISTANCE_FIELD)) {
			_flush_batch();
			canvas_shader.set_conditional(CanvasShaderGLES2::USE_DISTANCE_FIELD, ci->distance_field);
		}

		// Items under the same clip owner share the scissor. A null owner turns it off.
		if (current_clip != ci->final_clip_owner) {
			_flush_batch();
			current_clip = ci->final_clip_owner;
			_set_scissor(current_clip != nullptr, current_clip ? current_clip->final_clip_rect : Rect2());
		}

		// The copy is taken before this item draws, so it shows the items beneath it.
		if (ci->copy_back_buffer) {
			if (ci->copy_back_buffer->full)
				_copy_screen(Rect2(viewport.x, viewport.y, viewport.width, viewport.height));
			else
				_copy_screen(ci->copy_back_buffer->screen_rect);
		}

		// An item can borrow its material from another item.
		CanvasItem *material_owner = ci->material_owner ? ci->material_owner : ci;
		CanvasItemMaterial *material = material_owner->material;
		// A blend mode other than mix counts as unshaded too: such an item gets neither the
		// modulate nor light passes.
		bool unshaded = (material && material->shading_mode == VisualServer::CANVAS_ITEM_SHADING_UNSHADED) || ci->blend_mode != VisualServer::MATERIAL_BLEND_MODE_MIX;
		bool light_only = material && material->shading_mode == VisualServer::CANVAS_ITEM_SHADING_ONLY_LIGHT;

		if (unshaded)
			set_modulate(false, Color(1, 1, 1, 1));
		else
			set_modulate(use_modulate, p_modulate);

		canvas_begin_rect(ci->final_transform);

		// first forces the mode to be set once, since GL's mode may not match the record at the
		// start or after an embedded viewport.
		if (first || ci->blend_mode != canvas.blend_mode) {
			_flush_batch();
			canvas.blend_mode = ci->blend_mode;
			_canvas_apply_blend(ci->blend_mode);
			first = false;
		}

		canvas.opacity = ci->final_opacity;
		_canvas_select_material(material);
		_canvas_bind_shader();

		// The normal pass is skipped for items that show under light alone and when the modulate
		// is practically transparent. Unshaded items are drawn regardless.
		if (unshaded || (p_modulate.a > 0.001 && !light_only && !ci->light_masked)) {
			frame_info[VisualServer::INFO_OBJECTS_IN_FRAME]++;
			_canvas_item_render_commands(ci, current_clip, reclip);
		}

		if (canvas.blend_mode == VisualServer::MATERIAL_BLEND_MODE_MIX && p_light && !unshaded) {
			bool light_used = false;
			VisualServer::CanvasLightMode mode = VisualServer::CANVAS_LIGHT_MODE_ADD;
			for (CanvasLight *light = p_light; light; light = light->next_ptr) {
				// A light counts when it shares a mask bit with the item, p_z lies within its
				// range, both ends included, and its rectangle touches the item's.
				if (!(ci->light_mask & light->item_mask) || p_z < light->z_min || p_z > light->z_max || !ci->global_rect_cache.intersects_transformed(light->xform_cache, light->rect_cache))
					continue;
				_flush_batch();
				// The blend function is set for the first light that counts and then only when the
				// mode differs from the previous one's.
				if (!light_used || mode != light->mode) {
					mode = light->mode;
					switch (mode) {
						case VisualServer::CANVAS_LIGHT_MODE_ADD:
							glBlendEquation(GL_FUNC_ADD);
							glBlendFunc(GL_SRC_ALPHA, GL_ONE);
							break;
						case VisualServer::CANVAS_LIGHT_MODE_SUB:
							glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
							glBlendFunc(GL_SRC_ALPHA, GL_ONE);
							break;
						case VisualServer::CANVAS_LIGHT_MODE_MIX:
						case VisualServer::CANVAS_LIGHT_MODE_MASK:
							glBlendEquation(GL_FUNC_ADD);
							glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
							break;
					}
				}
				if (!light_used) {
					canvas_shader.set_conditional(CanvasShaderGLES2::USE_LIGHTING, true);
					// Light passes run without the canvas modulate; it comes back once the lights
					// are done.
					canvas_shader.set_conditional(CanvasShaderGLES2::USE_MODULATE, false);
					light_used = true;
				}
				ShadowBuffer *sb = light->shadow_buffer.is_valid() ? shadow_buffer_owner.getornull(light->shadow_buffer) : nullptr;
				// Shadows need a usable buffer and an item that is in the light's shadow mask.
				bool has_shadow = sb && sb->complete && (ci->light_mask & light->item_shadow_mask);
				canvas_shader.set_conditional(CanvasShaderGLES2::USE_SHADOWS, has_shadow);
				bool changed = false;
				if (canvas_shader.is_dirty()) {
					canvas_shader.bind();
					frame_info[VisualServer::INFO_SHADER_CHANGES_IN_FRAME]++;
					changed = true;
				}
				// Uniforms are sent for each light even when the program stays the same. The batch
				// was flushed above, so no queued vertices are affected.
				_canvas_send_uniforms();
				_canvas_material_setup(changed);
				_uniform_matrix32(canvas_shader.get_uniform(CanvasShaderGLES2::LIGHT_MATRIX), light->light_shader_xform);
				GLint loc = canvas_shader.get_uniform(CanvasShaderGLES2::LIGHT_POS);
				if (loc >= 0)
					glUniform2f(loc, light->light_shader_pos.x, light->light_shader_pos.y);
				loc = canvas_shader.get_uniform(CanvasShaderGLES2::NORMAL_FLIP);
				if (loc >= 0)
					glUniform2f(loc, 1, 1);
				loc = canvas_shader.get_uniform(CanvasShaderGLES2::LIGHT_COLOR);
				if (loc >= 0)
					glUniform4f(loc, light->color.r * light->energy, light->color.g * light->energy, light->color.b * light->energy, light->color.a);
				loc = canvas_shader.get_uniform(CanvasShaderGLES2::LIGHT_HEIGHT);
				if (loc >= 0)
					glUniform1f(loc, light->height);
				// The inverse takes canvas positions into the light's own space.
				_uniform_matrix32(canvas_shader.get_uniform(CanvasShaderGLES2::LIGHT_LOCAL_MATRIX), light->xform_cache.affine_inverse());
				loc = canvas_shader.get_uniform(CanvasShaderGLES2::LIGHT_OUTSIDE_ALPHA);
				if (loc >= 0)
					glUniform1f(loc, light->mode == VisualServer::CANVAS_LIGHT_MODE_MASK ? 1.0 : 0.0);
				// The size of one shadow texel: 1/1024 for a buffer of 1024. The buffer's real
				// size is used when there is one, as it may have been clamped.
				loc = canvas_shader.get_uniform(CanvasShaderGLES2::SHADOWPIXEL_SIZE);
				if (loc >= 0)
					glUniform1f(loc, 1.0 / (sb ? sb->size : light->shadow_buffer_size));
				if (has_shadow) {
					glActiveTexture(GL_TEXTURE0 + max_texture_units - 3);
					glBindTexture(GL_TEXTURE_2D, sb->rgba);
					loc = canvas_shader.get_uniform(CanvasShaderGLES2::SHADOW_TEXTURE);
					if (loc >= 0)
						glUniform1i(loc, max_texture_units - 3);
					_uniform_camera(canvas_shader.get_uniform(CanvasShaderGLES2::SHADOW_MATRIX), light->shadow_matrix_cache);
					loc = canvas_shader.get_uniform(CanvasShaderGLES2::SHADOW_ESM_MULTIPLIER);
					if (loc >= 0)
						glUniform1f(loc, light->shadow_esm_mult);
					loc = canvas_shader.get_uniform(CanvasShaderGLES2::LIGHT_SHADOW_COLOR);
					if (loc >= 0)
						glUniform4f(loc, light->shadow_color.r, light->shadow_color.g, light->shadow_color.b, light->shadow_color.a);
				}
				// A light without a usable texture samples white.
				Texture *lt = light->texture.is_valid() ? texture_owner.getornull(light->texture) : nullptr;
				glActiveTexture(GL_TEXTURE0 + max_texture_units - 2);
				glBindTexture(GL_TEXTURE_2D, lt && lt->active ? lt->tex_id : white_tex);
				loc = canvas_shader.get_uniform(CanvasShaderGLES2::LIGHT_TEXTURE);
				if (loc >= 0)
					glUniform1i(loc, max_texture_units - 2);
				glActiveTexture(GL_TEXTURE0);
				// Left false so that the draw commands below find the uniforms up to date and do
				// not send them again.
				canvas.uniforms_dirty = false;

				// Transform commands of the previous pass changed canvas.xform, so the item starts
				// again from its own transform.
				canvas_begin_rect(ci->final_transform);
				_canvas_item_render_commands(ci, current_clip, reclip);
				// The next light changes uniforms and blending, so this light's triangles go out
				// now.
				_flush_batch();
			}
			// Back to the plain program for the next item, with the modulate as this item had it.
			if (light_used) {
				canvas_shader.set_conditional(CanvasShaderGLES2::USE_LIGHTING, false);
				canvas_shader.set_conditional(CanvasShaderGLES2::USE_SHADOWS, false);
				canvas_shader.set_conditional(CanvasShaderGLES2::USE_MODULATE, use_modulate && !unshaded);
				canvas.uniforms_dirty = true;
				_canvas_bind_shader();
				// The light passes changed GL's blending without touching canvas.blend_mode, so GL
				// is brought back to what the record says.
				_canvas_apply_blend(VisualServer::MATERIAL_BLEND_MODE_MIX);
			}
		}

		// Ignoring the clip ends with the item, so the next one under the same owner is clipped
		// again.
		if (reclip && current_clip) {
			_flush_batch();
			_set_scissor(true, current_clip->final_clip_rect);
			reclip = false;
		}
	}

	// The last batch is drawn inside its clip before the scissor goes off.
	if (current_clip) {
		_flush_batch();
		glDisable(GL_SCISSOR_TEST);
	}
	// Item transforms do not outlive the list; the batch carries its
	// vertices already transformed.
}

// GL objects are made in init, because they need a current context.
RasterizerGLES2::RasterizerGLES2() {
}

// GL objects are released by finish, which has to run earlier, while the context is current.
RasterizerGLES2::~RasterizerGLES2() {
}
