/*
 * Builds GLSL 1.20 programs from fixed source, #define switches and optional user snippets, and
 * caches one version per combination. bind() looks up the wanted switches and custom code id and
 * compiles on a miss; failures are cached as well. Changing or freeing custom code drops the
 * versions built from it, so a later bind() compiles them again. finish() has to run while the GL
 * context exists, because the destructor releases only memory. The canvas and shadow shaders at
 * the end supply the sources and name tables, and have to agree on how depth is encoded.
 */
#include "drivers/gles2/shader_gles2.h"

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/ustring.h"

#include <string.h>

static String _info_log(GLuint p_object, bool p_program) {
	GLint len = 0;
	if (p_program)
		glGetProgramiv(p_object, GL_INFO_LOG_LENGTH, &len);
	else
		glGetShaderiv(p_object, GL_INFO_LOG_LENGTH, &len);
	// The length GL reports counts the terminating zero, so 1 means an empty log just as 0 does.
	if (len <= 1)
		return String();
	char *log = (char *)memalloc(len + 1);
	if (p_program)
		glGetProgramInfoLog(p_object, len, nullptr, log);
	else
		glGetShaderInfoLog(p_object, len, nullptr, log);
	log[len] = 0;
	String s = String::utf8(log);
	memfree(log);
	return s;
}

// The custom snippets are numbered from these lines on, so that a compiler
// message ("S:L(C): ...", "S(L) : ..." or "ERROR: S:L: ...") tells where in
// which snippet it is, whatever the driver makes of source numbers.
static const int FRAGMENT_LINE_BASE = 10000;
static const int LIGHT_LINE_BASE = 20000;

// A line of a compiler log that names a place in the custom code,
// rewritten to name the snippet and its line; empty for any other line.
static String _custom_error_line(const String &p_line) {
	int i = 0, n = p_line.length();
	if (p_line.begins_with("ERROR: "))
		i = 7;
	int s_from = i;
	while (i < n && p_line[i] >= '0' && p_line[i] <= '9')
		i++;
	if (i == s_from || i >= n || (p_line[i] != ':' && p_line[i] != '('))
		return String();
	i++;
	int l_from = i;
	while (i < n && p_line[i] >= '0' && p_line[i] <= '9')
		i++;
	if (i == l_from)
		return String();
	int line = p_line.substr(l_from, i - l_from).to_int();
	const char *snippet;
	if (line > LIGHT_LINE_BASE) {
		snippet = "light code";
		line -= LIGHT_LINE_BASE;
	} else if (line > FRAGMENT_LINE_BASE) {
		snippet = "fragment code";
		line -= FRAGMENT_LINE_BASE;
	} else {
		// Lines up to the fragment base lie outside both snippets.
		return String();
	}
	// Skips the rest of the position, such as "(5): " or ") : ", to reach the message.
	while (i < n && (p_line[i] == ')' || p_line[i] == '(' || p_line[i] == ':' || p_line[i] == ' ' || (p_line[i] >= '0' && p_line[i] <= '9')))
		i++;
	return String(snippet) + ", line " + itos(line) + ": " + p_line.substr(i, n - i);
}

// Returns the compiled shader, which the caller must delete, or 0 on failure. With p_custom set,
// the error is printed only while *r_report is true, and printing clears it, which is how _compile
// learns that the message is out.
static GLuint _compile_stage(GLenum p_type, const CharString &p_defines, const Vector<const char *> &p_code, bool p_custom, bool *r_report) {
	GLuint shader = glCreateShader(p_type);
	Vector<const char *> parts;
	// GLSL wants #version ahead of all other code, so the defines come second.
	parts.push_back("#version 120\n");
	parts.push_back(p_defines.get_data());
	for (int i = 0; i < p_code.size(); i++)
		parts.push_back(p_code[i]);
	glShaderSource(shader, parts.size(), parts.ptr(), nullptr);
	glCompileShader(shader);
	GLint status = 0;
	glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
	if (!status) {
		String log = _info_log(shader, false);
		if (p_custom) {
			// Once per custom code: the messages of the user's snippets.
			if (*r_report) {
				Vector<String> lines = log.split("\n");
				String custom;
				for (int i = 0; i < lines.size(); i++) {
					String c = _custom_error_line(lines[i]);
					if (!c.empty())
						custom += (custom.empty() ? "" : "\n") + c;
				}
				// If no log line points into a snippet, for instance when the globals are at
				// fault, the whole log is printed instead.
				ERR_PRINT(("Canvas item shader failed to compile: " + (custom.empty() ? log : custom)).utf8().get_data());
				*r_report = false;
			}
		} else {
			ERR_PRINT((String(p_type == GL_VERTEX_SHADER ? "Vertex" : "Fragment") + " shader compilation failed: " + log).utf8().get_data());
		}
		glDeleteShader(shader);
		return 0;
	}
	return shader;
}

// The fragment source split at its insertion points, with the custom code
// (if any) in between.
static const char *GLOBALS_MARK = "/* CUSTOM_GLOBALS */";
static const char *FRAGMENT_MARK = "/* CUSTOM_FRAGMENT */";
static const char *LIGHT_MARK = "/* CUSTOM_LIGHT */";

// Gives back a new version even on failure, for bind() to store. ok is set only after a successful
// link; until then the uniform locations stay at -1, which GL ignores when a value is sent.
ShaderGLES2::Version *ShaderGLES2::_compile(uint32_t p_conditionals, uint32_t p_custom_id) {
	Version *v = memnew(Version);
	v->uniforms = memnew_arr(GLint, uniform_count);
	for (int i = 0; i < uniform_count; i++)
		v->uniforms[i] = -1;

	// Stays null for id 0 and for an id with no stored code; both compile the built-in source
	// alone.
	CustomCode *custom = nullptr;
	if (p_custom_id) {
		Map<uint32_t, CustomCode *>::Element *E = custom_codes.find(p_custom_id);
		if (E)
			custom = E->get();
	}

	String defines;
	// Bit i of the mask stands for conditional_names[i], so a mask of 5 defines the first and
	// third names.
	for (int i = 0; i < conditional_count; i++) {
		if (p_conditionals & (1u << i))
			defines += String("#define ") + conditional_names[i] + "\n";
	}
	CharString d = defines.utf8();

	// Pieces of the fragment source: kept alive until compiled.
	Vector<CharString> keep;
	Vector<const char *> fragment;
	const char *marks[3] = { GLOBALS_MARK, FRAGMENT_MARK, LIGHT_MARK };
	const char *from = fragment_code;
	// The line of the built-in source reached so far, needed to restore the numbering after a
	// snippet.
	int line = 1;
	for (int m = 0; m < 3; m++) {
		const char *at = strstr(from, marks[m]);
		if (!at)
			continue;
		for (const char *c = from; c < at; c++)
			if (*c == '\n')
				line++;
		keep.push_back(CharString(from, (int)(at - from)));
		if (custom) {
			if (m == 0) {
				keep.push_back(custom->globals);
			} else {
				// In GLSL 1.20 "#line N" numbers the line after it N + 1.
				String block = String("{\n#line ") + itos(m == 1 ? FRAGMENT_LINE_BASE : LIGHT_LINE_BASE) + "\n" + String::utf8((m == 1 ? custom->fragment : custom->light).get_data()) + "\n}\n#line " + itos(line - 1) + "\n";
				keep.push_back(block.utf8());
			}
		}
		// The next search starts here, so the marks have to appear in the source in the order of
		// marks[]. A source without marks, like the shadow shader's, ends up as one piece.
		from = at;
	}
	keep.push_back(CharString(from));
	// The pointers are taken only once keep is complete, since adding to it could move its
	// elements.
	for (int i = 0; i < keep.size(); i++)
		fragment.push_back(keep[i].get_data());

	bool report = custom && !custom->error_reported;
	Vector<const char *> vertex;
	vertex.push_back(vertex_code);
	GLuint vs = _compile_stage(GL_VERTEX_SHADER, d, vertex, false, &report);
	GLuint fs = vs ? _compile_stage(GL_FRAGMENT_SHADER, d, fragment, custom != nullptr, &report) : 0;
	// Remembered on the custom code rather than the version, so other switch combinations of the
	// same broken snippet stay quiet.
	if (custom && !report && !custom->error_reported)
		custom->error_reported = true;
	if (!vs || !fs) {
		if (vs)
			glDeleteShader(vs);
		return v;
	}
	GLuint program = glCreateProgram();
	glAttachShader(program, vs);
	glAttachShader(program, fs);
	// Attribute locations take effect at link time, so they must be bound before glLinkProgram.
	for (int i = 0; i < attribute_count; i++)
		glBindAttribLocation(program, attributes[i].index, attributes[i].name);
	glLinkProgram(program);
	// Attached shaders are only marked for deletion here; GL frees them together with the program.
	glDeleteShader(vs);
	glDeleteShader(fs);
	GLint status = 0;
	glGetProgramiv(program, GL_LINK_STATUS, &status);
	if (!status) {
		ERR_PRINT(("Shader program link failed: " + _info_log(program, true)).utf8().get_data());
		glDeleteProgram(program);
		return v;
	}
	v->program = program;
	v->ok = true;
	for (int i = 0; i < uniform_count; i++)
		v->uniforms[i] = glGetUniformLocation(program, uniform_names[i]);
	if (custom) {
		int n = custom->uniform_names.size();
		v->custom_locations.resize(n);
		v->custom_types.resize(n);
		// Each uniform has 16 floats, enough for a mat4, so the default of uniform i starts at i *
		// 16.
		v->custom_defaults.resize(n * 16);
		for (int i = 0; i < n * 16; i++)
			v->custom_defaults[i] = 0;
		GLint active = 0;
		glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
		glUseProgram(program);
		for (int i = 0; i < n; i++) {
			// A uniform that the linker dropped has location -1, and keeps type 0 and zero
			// defaults.
			GLint loc = glGetUniformLocation(program, custom->uniform_names[i].get_data());
			v->custom_locations[i] = loc;
			v->custom_types[i] = 0;
			// GL lists types by active index, which need not equal the location, so the entry is
			// found by name.
			for (GLint a = 0; a < active && loc >= 0; a++) {
				char name[256];
				GLint size = 0;
				GLenum type = 0;
				glGetActiveUniform(program, a, sizeof(name), nullptr, &size, &type, name);
				if (strcmp(name, custom->uniform_names[i].get_data()) == 0) {
					v->custom_types[i] = type;
					break;
				}
			}
			// The declared initial value (GLSL initialisers) is the default.
			GLenum t = v->custom_types[i];
			if (loc >= 0 && t != GL_SAMPLER_2D && t != 0)
				glGetUniformfv(program, loc, &v->custom_defaults[i * 16]);
		}
	}
	return v;
}

// Returns true when the program was switched, which tells the caller that uniform values sent to
// the previous program do not carry over. Nothing happens while the wanted state equals the bound
// one.
bool ShaderGLES2::bind() {
	if (version && conditionals == bound_conditionals && custom_id == bound_custom_id)
		return false;
	// The custom id fills the high half and the switches the low half: id 3 with switches 0x21
	// gives 0x300000021. _free_versions_of relies on this layout.
	uint64_t key = ((uint64_t)custom_id << 32) | conditionals;
	Map<uint64_t, Version *>::Element *E = versions.find(key);
	Version *v;
	if (E) {
		v = E->get();
	} else {
		v = _compile(conditionals, custom_id);
		// A failed version is stored too, so a broken combination is not compiled again at each
		// bind.
		versions[key] = v;
	}
	version = v;
	bound_conditionals = conditionals;
	bound_custom_id = custom_id;
	// A failed version leaves no program in use although bind() returns true, so a caller that
	// wants a fallback has to check the version.
	glUseProgram(v->ok ? v->program : 0);
	return true;
}

// Ids count upwards and a freed one is not handed out again, so an old id does not come to mean
// new code. The entry is blank until set_custom_code fills it.
uint32_t ShaderGLES2::create_custom_code() {
	uint32_t id = ++last_custom_id;
	custom_codes[id] = memnew(CustomCode);
	return id;
}

void ShaderGLES2::_free_versions_of(uint32_t p_custom_id) {
	Map<uint64_t, Version *>::Element *E = versions.front();
	while (E) {
		// Read before the erase, which destroys E.
		Map<uint64_t, Version *>::Element *next = E->next();
		if ((uint32_t)(E->key() >> 32) == p_custom_id) {
			Version *v = E->get();
			// Without this, version would point at freed memory and the next bind() could take it
			// for current.
			if (v == version)
				unbind();
			if (v->program)
				glDeleteProgram(v->program);
			memdelete_arr(v->uniforms);
			memdelete(v);
			versions.erase(E);
		}
		E = next;
	}
}

void ShaderGLES2::set_custom_code(uint32_t p_id, const CustomCode &p_code) {
	Map<uint32_t, CustomCode *>::Element *E = custom_codes.find(p_id);
	ERR_FAIL_COND(!E);
	// The old versions go first; the new code is compiled only when a bind() asks for it.
	_free_versions_of(p_id);
	*E->get() = p_code;
	// The copy brought along the caller's flag; clearing it lets the new code report its first
	// error.
	E->get()->error_reported = false;
}

void ShaderGLES2::free_custom_code(uint32_t p_id) {
	Map<uint32_t, CustomCode *>::Element *E = custom_codes.find(p_id);
	ERR_FAIL_COND(!E);
	_free_versions_of(p_id);
	memdelete(E->get());
	custom_codes.erase(E);
	// Otherwise the next bind() would still ask for an id that has no code behind it.
	if (custom_id == p_id)
		custom_id = 0;
}

// The null version alone makes the next bind() do a full lookup, even if the wanted state has not
// changed.
void ShaderGLES2::unbind() {
	version = nullptr;
	bound_conditionals = 0xFFFFFFFF;
	glUseProgram(0);
}

// Custom codes survive this and are freed by the destructor. Clearing the map keeps the destructor
// from freeing the versions a second time.
void ShaderGLES2::finish() {
	for (Map<uint64_t, Version *>::Element *E = versions.front(); E; E = E->next()) {
		Version *v = E->get();
		if (v->program)
			glDeleteProgram(v->program);
		memdelete_arr(v->uniforms);
		memdelete(v);
	}
	versions.clear();
	version = nullptr;
	bound_conditionals = 0xFFFFFFFF;
}

// Only the pointers are stored, so the sources and tables must outlive the shader; the ones in
// this file are static.
ShaderGLES2::ShaderGLES2(const char *p_vertex, const char *p_fragment, const char **p_conditionals, int p_conditional_count, const char **p_uniforms, int p_uniform_count, const AttributePair *p_attributes, int p_attribute_count) :
		vertex_code(p_vertex), fragment_code(p_fragment), conditional_names(p_conditionals), conditional_count(p_conditional_count), uniform_names(p_uniforms), uniform_count(p_uniform_count), attributes(p_attributes), attribute_count(p_attribute_count) {
}

ShaderGLES2::~ShaderGLES2() {
	// The programs go with the context (finish is called while it exists).
	for (Map<uint64_t, Version *>::Element *E = versions.front(); E; E = E->next()) {
		memdelete_arr(E->get()->uniforms);
		memdelete(E->get());
	}
	for (Map<uint32_t, CustomCode *>::Element *E = custom_codes.front(); E; E = E->next())
		memdelete(E->get());
}

// --- The canvas program -----------------------------------------------------

static const char *canvas_conditionals[] = {
	"USE_GLES_OVER_GL",
	"USE_LIGHTING",
	"USE_SHADOWS",
	"USE_PIXEL_SNAP",
	"MOMO",
	"USE_MODULATE",
	"SHADOW_ESM",
	"USE_DISTANCE_FIELD",
	"DEBUG_ENCODED_32",
	"USE_NORMAL",
	"USE_DEPTH_SHADOWS",
	"SHADOW_PCF5",
	"SHADOW_PCF13",
};

// The position in this table is the index into a version's uniforms array, so the order has to
// match the uniform enum.
static const char *canvas_uniforms[] = {
	"projection_matrix",
	"modelview_matrix",
	"extra_matrix",
	"time",
	"light_matrix",
	"light_local_matrix",
	"light_pos",
	"normal_flip",
	"snap_pixels",
	"texture",
	"screen_uv_mult",
	"texscreen_screen_mult",
	"texscreen_screen_clamp",
	"texscreen_tex",
	"modulate",
	"light_texture",
	"light_color",
	"light_shadow_color",
	"light_height",
	"light_outside_alpha",
	"shadow_texture",
	"shadow_attenuation",
	"shadow_matrix",
	"shadowpixel_size",
	"shadow_esm_multiplier",
	"texpixel_size",
};

static const ShaderGLES2::AttributePair canvas_attributes[] = {
	{ "vertex", CanvasShaderGLES2::ATTRIB_VERTEX },
	{ "color_attrib", CanvasShaderGLES2::ATTRIB_COLOR },
	{ "uv_attrib", CanvasShaderGLES2::ATTRIB_UV },
};

static const char *canvas_vertex = R"GLSL(
uniform mat4 projection_matrix;
uniform mat4 modelview_matrix;
uniform mat4 extra_matrix;
uniform float time;

attribute vec4 vertex;
attribute vec4 color_attrib;
attribute vec2 uv_attrib;

varying vec2 uv_interp;
varying vec4 color_interp;

#ifdef USE_LIGHTING
uniform mat4 light_matrix;
uniform mat4 light_local_matrix;
uniform vec2 light_pos;
varying vec4 light_uv_interp;
#ifdef USE_NORMAL
uniform vec2 normal_flip;
varying vec4 local_rot;
#endif
#ifdef USE_SHADOWS
varying vec2 pos;
#endif
#endif

void main() {
	color_interp = color_attrib;
	uv_interp = uv_attrib;
	vec4 outvec = vec4(vertex.xy, 0.0, 1.0);
	outvec = extra_matrix * outvec;
	outvec = modelview_matrix * outvec;
#ifdef USE_PIXEL_SNAP
	outvec.xy = floor(outvec.xy + 0.5);
#endif
	gl_Position = projection_matrix * outvec;
#ifdef USE_LIGHTING
	light_uv_interp.xy = (light_matrix * outvec).xy;
	light_uv_interp.zw = (light_local_matrix * outvec).xy;
#ifdef USE_NORMAL
	local_rot.xy = normalize((modelview_matrix * (extra_matrix * vec4(1.0, 0.0, 0.0, 0.0))).xy) * normal_flip.x;
	local_rot.zw = normalize((modelview_matrix * (extra_matrix * vec4(0.0, 1.0, 0.0, 0.0))).xy) * normal_flip.y;
#endif
#ifdef USE_SHADOWS
	pos = outvec.xy;
#endif
#endif
}
)GLSL";

// The vertex colour is combined with the texture, then changed by the fragment snippet, modulate
// and the light. Shadowing follows the light snippet, so a shadowed pixel gets light_shadow_color
// whatever the snippet left in light. The shadow texture holds four rows, one per quarter turn,
// and sh is the middle of a row. Each branch turns light_vec towards +y so that one shadow_matrix
// serves all four: (-1, 0) has angle +PI/2, reads row 0.375 and becomes (0, 1). A pixel is lit if
// its depth is no greater than the stored one.
static const char *canvas_fragment = R"GLSL(
uniform sampler2D texture;
uniform float time;
uniform vec2 texpixel_size;
uniform vec2 screen_uv_mult;
uniform vec2 texscreen_screen_mult;
uniform vec4 texscreen_screen_clamp;
uniform sampler2D texscreen_tex;

varying vec2 uv_interp;
varying vec4 color_interp;

#ifdef USE_MODULATE
uniform vec4 modulate;
#endif

/* CUSTOM_GLOBALS */

#ifdef USE_LIGHTING
uniform sampler2D light_texture;
uniform vec4 light_color;
uniform vec4 light_shadow_color;
uniform float light_height;
uniform float light_outside_alpha;
uniform float shadow_attenuation;
varying vec4 light_uv_interp;
#ifdef USE_NORMAL
varying vec4 local_rot;
#endif
#ifdef USE_SHADOWS
uniform sampler2D shadow_texture;
uniform mat4 shadow_matrix;
uniform float shadowpixel_size;
uniform float shadow_esm_multiplier;
varying vec2 pos;

float shadow_depth(vec2 p_uv) {
#ifdef USE_DEPTH_SHADOWS
	return texture2D(shadow_texture, p_uv).z;
#else
	return dot(texture2D(shadow_texture, p_uv), vec4(1.0 / (256.0 * 256.0 * 256.0), 1.0 / (256.0 * 256.0), 1.0 / 256.0, 1.0));
#endif
}
#endif
#endif

void main() {
	vec4 color = color_interp;
#ifdef USE_DISTANCE_FIELD
	const float smoothing = 1.0 / 32.0;
	float distance = texture2D(texture, uv_interp).a;
	color.a = smoothstep(0.5 - smoothing, 0.5 + smoothing, distance) * color.a;
#else
	color *= texture2D(texture, uv_interp);
#endif
	vec2 uv = uv_interp;
/* CUSTOM_FRAGMENT */

#ifdef USE_MODULATE
	color *= modulate;
#endif

#ifdef USE_LIGHTING
	vec2 light_vec = light_uv_interp.zw;
	if (any(lessThan(light_uv_interp.xy, vec2(0.0, 0.0))) || any(greaterThanEqual(light_uv_interp.xy, vec2(1.0, 1.0)))) {
		color.a *= light_outside_alpha;
	} else {
		vec4 light = texture2D(light_texture, light_uv_interp.xy) * light_color;
		vec2 light_uv = light_uv_interp.xy;
/* CUSTOM_LIGHT */
#ifdef USE_SHADOWS
		vec2 lpos = pos - light_vec;
		float angle_to_light = -atan(light_vec.x, light_vec.y);
		float PI = 3.14159265358979323846264;
		vec4 point;
		float sh;
		if (abs(angle_to_light) < PI * 0.25) {
			sh = 0.0 + (1.0 / 8.0);
			point = shadow_matrix * vec4(light_vec, 0.0, 1.0);
		} else if (abs(angle_to_light) > PI * 0.75) {
			sh = 0.5 + (1.0 / 8.0);
			point = shadow_matrix * vec4(-light_vec, 0.0, 1.0);
		} else if (angle_to_light > 0.0) {
			// Left of the light: the strip of the view turned by 90 degrees,
			// so the point turned back by 90 degrees meets the first view.
			sh = 0.25 + (1.0 / 8.0);
			point = shadow_matrix * vec4(light_vec.y, -light_vec.x, 0.0, 1.0);
		} else {
			sh = 0.75 + (1.0 / 8.0);
			point = shadow_matrix * vec4(-light_vec.y, light_vec.x, 0.0, 1.0);
		}
		point.xyz /= point.w;
		point.xyz = point.xyz * 0.5 + vec3(0.5);
		float shadow = point.z <= shadow_depth(vec2(point.x + shadowpixel_size, sh)) ? 1.0 : 0.0;
		light = mix(light_shadow_color, light, shadow);
#endif
		color *= light;
	}
#endif
	gl_FragColor = color;
}
)GLSL";

CanvasShaderGLES2::CanvasShaderGLES2() :
		ShaderGLES2(canvas_vertex, canvas_fragment, canvas_conditionals, CONDITIONAL_MAX, canvas_uniforms, UNIFORM_MAX, canvas_attributes, 3) {
	// The asserts catch a missing or extra name but not a wrong order. The attribute count of 3 is
	// passed by hand and has to follow canvas_attributes.
	static_assert(sizeof(canvas_conditionals) / sizeof(canvas_conditionals[0]) == CONDITIONAL_MAX, "one name per conditional");
	static_assert(sizeof(canvas_uniforms) / sizeof(canvas_uniforms[0]) == UNIFORM_MAX, "one name per uniform");
}

// --- The shadow program -------------------------------------------------------

static const char *shadow_conditionals[] = {
	"USE_GLES_OVER_GL",
	"USE_DEPTH_SHADOWS",
};

static const char *shadow_uniforms[] = {
	"projection_matrix",
	"light_matrix",
	"world_matrix",
};

// Slot 0 is where the occluder positions have to be supplied when this program draws.
static const ShaderGLES2::AttributePair shadow_attributes[] = {
	{ "vertex", 0 },
};

// The clip position is also passed on as a varying, so that the fragment stage can compute the
// depth itself.
static const char *shadow_vertex = R"GLSL(
uniform mat4 projection_matrix;
uniform mat4 light_matrix;
uniform mat4 world_matrix;
attribute vec3 vertex;
varying vec4 position_interp;
void main() {
	gl_Position = projection_matrix * (light_matrix * (world_matrix * vec4(vertex, 1.0)));
	position_interp = gl_Position;
}
)GLSL";

// Maps depth from -1..1 to 0..1, as the canvas shader does before comparing. Without
// USE_DEPTH_SHADOWS it is split over four channels, coarsest in alpha, and each channel drops the
// part that the next finer one holds. A depth of 64.5/256 gives alpha 0.25 and blue 0.5, and
// shadow_depth adds them back as 0.25 + 0.5/256. Both sides must change together.
static const char *shadow_fragment = R"GLSL(
varying vec4 position_interp;
void main() {
	float depth = ((position_interp.z / position_interp.w) + 1.0) * 0.5;
#ifdef USE_DEPTH_SHADOWS
	gl_FragColor = vec4(depth);
#else
	vec4 enc = fract(depth * vec4(256.0 * 256.0 * 256.0, 256.0 * 256.0, 256.0, 1.0));
	enc -= enc.xxyz * vec4(0.0, 1.0 / 256.0, 1.0 / 256.0, 1.0 / 256.0);
	gl_FragColor = enc;
#endif
}
)GLSL";

CanvasShadowShaderGLES2::CanvasShadowShaderGLES2() :
		ShaderGLES2(shadow_vertex, shadow_fragment, shadow_conditionals, CONDITIONAL_MAX, shadow_uniforms, UNIFORM_MAX, shadow_attributes, 1) {
}
