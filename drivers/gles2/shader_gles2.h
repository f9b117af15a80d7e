#ifndef VX_SHADER_GLES2_H
#define VX_SHADER_GLES2_H

#include "core/map.h"
#include "core/ustring.h"
#include "core/vector.h"

#include "drivers/gles2/gl_include.h"

// One GLSL program source with conditional defines, compiled on demand into
// a variant per combination of the conditionals that are on. Uniform
// locations are looked up by the index of their name in the uniform table
// (-1 when a variant does not use the uniform).
class ShaderGLES2 {
public:
	struct AttributePair {
		const char *name;
		int index;
	};

private:
	struct Version {
		GLuint program = 0;
		bool ok = false;
		GLint *uniforms = nullptr;
		// The custom code's uniforms, in declaration order: location, GL
		// type and the value the program starts with (16 floats each).
		Vector<GLint> custom_locations;
		Vector<GLenum> custom_types;
		Vector<float> custom_defaults;
	};

public:
	// Code spliced into the fragment stage at its insertion points: global
	// declarations, then the fragment and light snippets (each in a block
	// of its own, its lines counted from 1 for error messages).
	struct CustomCode {
		CharString globals;
		CharString fragment;
		CharString light;
		Vector<CharString> uniform_names;
		bool error_reported = false;
	};

private:
	Map<uint32_t, CustomCode *> custom_codes;
	uint32_t last_custom_id = 0;
	uint32_t custom_id = 0;
	uint32_t bound_custom_id = 0;

	const char *vertex_code;
	const char *fragment_code;
	const char **conditional_names;
	int conditional_count;
	const char **uniform_names;
	int uniform_count;
	const AttributePair *attributes;
	int attribute_count;

	uint32_t conditionals = 0;
	uint32_t bound_conditionals = 0xFFFFFFFF;
	Version *version = nullptr;
	Map<uint64_t, Version *> versions;

	Version *_compile(uint32_t p_conditionals, uint32_t p_custom_id);
	void _free_versions_of(uint32_t p_custom_id);

public:
	void set_conditional(int p_conditional, bool p_enable) {
		if (p_enable)
			conditionals |= (1u << p_conditional);
		else
			conditionals &= ~(1u << p_conditional);
	}
	bool get_conditional(int p_conditional) const { return conditionals & (1u << p_conditional); }
	// Whether the variant of the current conditionals differs from the
	// bound one.
	bool is_dirty() const { return conditionals != bound_conditionals || custom_id != bound_custom_id; }

	// Custom code variants: an id for a new custom code (never 0), its code
	// (replacing variants compiled from older code), and the code that
	// bind() uses (0: none).
	uint32_t create_custom_code();
	void set_custom_code(uint32_t p_id, const CustomCode &p_code);
	void free_custom_code(uint32_t p_id);
	void set_custom_code_id(uint32_t p_id) { custom_id = p_id; }
	uint32_t get_custom_code_id() const { return custom_id; }
	int get_custom_uniform_count() const { return version && version->ok ? version->custom_locations.size() : 0; }
	GLint get_custom_uniform(int p_index) const { return version->custom_locations[p_index]; }
	GLenum get_custom_uniform_type(int p_index) const { return version->custom_types[p_index]; }
	const float *get_custom_uniform_default(int p_index) const { return &version->custom_defaults[p_index * 16]; }

	// Uses the variant of the current conditionals; true when the program
	// changed (its uniforms must be sent again). A variant that failed to
	// compile leaves no program bound and reports false from is_valid.
	bool bind();
	void unbind();
	bool is_valid() const { return version && version->ok; }
	_FORCE_INLINE_ GLint get_uniform(int p_uniform) const { return version && version->ok ? version->uniforms[p_uniform] : -1; }

	void finish();

	ShaderGLES2(const char *p_vertex, const char *p_fragment, const char **p_conditionals, int p_conditional_count, const char **p_uniforms, int p_uniform_count, const AttributePair *p_attributes, int p_attribute_count);
	~ShaderGLES2();
};

// The canvas program.
class CanvasShaderGLES2 : public ShaderGLES2 {
public:
	enum Conditionals {
		USE_GLES_OVER_GL,
		USE_LIGHTING,
		USE_SHADOWS,
		USE_PIXEL_SNAP,
		MOMO,
		USE_MODULATE,
		SHADOW_ESM,
		USE_DISTANCE_FIELD,
		DEBUG_ENCODED_32,
		USE_NORMAL,
		USE_DEPTH_SHADOWS,
		SHADOW_PCF5,
		SHADOW_PCF13,
		CONDITIONAL_MAX
	};
	enum Uniforms {
		PROJECTION_MATRIX,
		MODELVIEW_MATRIX,
		EXTRA_MATRIX,
		TIME,
		LIGHT_MATRIX,
		LIGHT_LOCAL_MATRIX,
		LIGHT_POS,
		NORMAL_FLIP,
		SNAP_PIXELS,
		TEXTURE,
		SCREEN_UV_MULT,
		TEXSCREEN_SCREEN_MULT,
		TEXSCREEN_SCREEN_CLAMP,
		TEXSCREEN_TEX,
		MODULATE,
		LIGHT_TEXTURE,
		LIGHT_COLOR,
		LIGHT_SHADOW_COLOR,
		LIGHT_HEIGHT,
		LIGHT_OUTSIDE_ALPHA,
		SHADOW_TEXTURE,
		SHADOW_ATTENUATION,
		SHADOW_MATRIX,
		SHADOWPIXEL_SIZE,
		SHADOW_ESM_MULTIPLIER,
		TEXPIXEL_SIZE,
		UNIFORM_MAX
	};
	enum Attributes {
		ATTRIB_VERTEX = 0,
		ATTRIB_COLOR = 3,
		ATTRIB_UV = 4,
	};
	CanvasShaderGLES2();
};

// The program that draws occluders into a light's shadow buffer.
class CanvasShadowShaderGLES2 : public ShaderGLES2 {
public:
	enum Conditionals {
		USE_GLES_OVER_GL,
		USE_DEPTH_SHADOWS,
		CONDITIONAL_MAX
	};
	enum Uniforms {
		PROJECTION_MATRIX,
		LIGHT_MATRIX,
		WORLD_MATRIX,
		UNIFORM_MAX
	};
	CanvasShadowShaderGLES2();
};

#endif
