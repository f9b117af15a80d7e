#ifndef VX_CANVAS_ITEM_H
#define VX_CANVAS_ITEM_H

#include "core/math/math_2d.h"
#include "core/os/input_event.h"
#include "scene/main/node.h"
#include "scene/resources/font.h"
#include "scene/resources/texture.h"

class CanvasLayer;

// GLSL snippets that change how canvas items are drawn: fragment_code
// runs on each pixel of the item (reads and writes `color`, reads `uv`),
// light_code on each lit pixel (reads `color`, reads and writes `light`).
// Their "uniform TYPE NAME;" lines are the parameters a material sets.
class CanvasItemShader : public Resource {
	OBJ_TYPE(CanvasItemShader, Resource);

	RID shader;
	String fragment_code;
	String light_code;

	void _update();

protected:
	static void _bind_methods();

public:
	void set_fragment_code(const String &p_code);
	String get_fragment_code() const { return fragment_code; }
	void set_light_code(const String &p_code);
	String get_light_code() const { return light_code; }
	RID get_rid() const override { return shader; }

	CanvasItemShader();
	~CanvasItemShader();
};

// How a canvas item is shaded by the canvas lights, and the custom shader
// it is drawn with, whose parameters are the properties
// "shader_param/NAME".
class CanvasItemMaterial : public Resource {
	OBJ_TYPE(CanvasItemMaterial, Resource);

public:
	enum ShadingMode {
		SHADING_NORMAL,
		SHADING_UNSHADED,
		SHADING_ONLY_LIGHT,
	};

private:
	RID material;
	ShadingMode shading_mode = SHADING_NORMAL;
	Ref<CanvasItemShader> shader;
	Map<StringName, Variant> shader_params;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void set_shading_mode(ShadingMode p_mode);
	ShadingMode get_shading_mode() const { return shading_mode; }
	void set_shader(const Ref<CanvasItemShader> &p_shader);
	Ref<CanvasItemShader> get_shader() const { return shader; }
	// A parameter of the shader: a number, vector, colour, matrix or
	// texture; nil removes it (the shader's declared value applies).
	void set_shader_param(const StringName &p_param, const Variant &p_value);
	Variant get_shader_param(const StringName &p_param) const;
	RID get_rid() const override { return material; }

	CanvasItemMaterial();
	~CanvasItemMaterial();
};

// The base of every node that draws in 2D. Each owns one rendering-server
// canvas item, parented to the item of its parent canvas item, or, for an
// item whose parent draws nothing (or one set as top level), to the canvas
// of the nearest CanvasLayer above it or else of its viewport's 2D world.
//
// Drawing happens only while the item handles NOTIFICATION_DRAW (its
// "draw" signal and a script's "_draw" come right after): update() queues
// one redraw, which clears the recorded commands and asks for new ones.
// Drawing at any other time is refused.
//
// `modulate` tints the item and everything under it, `self_modulate` the
// item alone. Their alpha is the server's opacity (so invisible subtrees
// are skipped there); their colour is multiplied into the recorded drawing.
class CanvasItem : public Node {
	OBJ_TYPE(CanvasItem, Node);

public:
	enum {
		NOTIFICATION_TRANSFORM_CHANGED = 29,
		NOTIFICATION_DRAW = 30,
		NOTIFICATION_VISIBILITY_CHANGED = 31,
		NOTIFICATION_ENTER_CANVAS = 32,
		NOTIFICATION_EXIT_CANVAS = 33,
	};

	enum BlendMode {
		BLEND_MODE_MIX,
		BLEND_MODE_ADD,
		BLEND_MODE_SUB,
		BLEND_MODE_MUL,
		BLEND_MODE_PREMULT_ALPHA,
	};

private:
	RID canvas_item;
	StringName canvas_group;
	CanvasLayer *canvas_layer = nullptr;

	bool visible = true;
	bool toplevel = false;
	bool pending_update = false;
	bool drawing = false;
	bool notify_transform = false;
	bool block_transform_notify = false;
	mutable bool global_invalid = true;
	mutable Matrix32 global_transform;
	List<Object *>::Element *xform_change = nullptr;

	Color modulate = Color(1, 1, 1, 1);
	Color self_modulate = Color(1, 1, 1, 1);
	int z = 0;
	bool z_relative = true;
	int light_mask = 1;
	BlendMode blend_mode = BLEND_MODE_MIX;
	Ref<CanvasItemMaterial> material;
	bool use_parent_material = false;

	void _enter_canvas();
	void _exit_canvas();
	void _raise_children();
	void _toplevel_raise_self();
	void _update_callback();
	void _propagate_visibility_changed(bool p_visible);
	void _propagate_modulate_changed();
	Color _draw_tint() const;
	Color _tinted(const Color &p_color) const;
	Color _inherited_tint() const;

	void _draw_set_transform(const Vector2 &p_pos, float p_rot, const Vector2 &p_scale);
	float _draw_char_bind(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_char, const String &p_next, const Color &p_modulate);

protected:
	void _notify_transform() {
		if (!is_inside_tree())
			return;
		_notify_transform(this);
	}
	void _notify_transform(CanvasItem *p_node);
	void _notification(int p_what);
	static void _bind_methods();

public:
	RID get_canvas_item() const { return canvas_item; }

	// The transform relative to the parent item (or to the canvas).
	virtual Matrix32 get_transform() const = 0;
	// The rectangle the item draws in, in its own coordinates.
	virtual Rect2 get_item_rect() const { return Rect2(); }

	void set_visible(bool p_visible);
	bool is_visible() const { return visible; }
	void show() { set_visible(true); }
	void hide() { set_visible(false); }
	// Visible itself and every canvas item above it, inside a tree.
	bool is_visible_in_tree() const;

	void set_modulate(const Color &p_modulate);
	Color get_modulate() const { return modulate; }
	void set_self_modulate(const Color &p_self_modulate);
	Color get_self_modulate() const { return self_modulate; }

	void set_z(int p_z);
	int get_z() const { return z; }
	void set_z_as_relative(bool p_enable);
	bool is_z_relative() const { return z_relative; }
	void set_light_mask(int p_mask);
	int get_light_mask() const { return light_mask; }
	void set_blend_mode(BlendMode p_mode);
	BlendMode get_blend_mode() const { return blend_mode; }
	void set_material(const Ref<CanvasItemMaterial> &p_material);
	Ref<CanvasItemMaterial> get_material() const { return material; }
	void set_use_parent_material(bool p_enable);
	bool get_use_parent_material() const { return use_parent_material; }

	// A top-level item ignores its parent item's transform, modulate and
	// draw order and sits on the canvas directly.
	void set_as_toplevel(bool p_toplevel);
	bool is_set_as_toplevel() const { return toplevel; }

	// Queues one redraw (several calls in a frame make one).
	void update();
	bool is_drawing() const { return drawing; }

	void draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width = 1.0, bool p_antialiased = false);
	void draw_rect(const Rect2 &p_rect, const Color &p_color);
	void draw_circle(const Point2 &p_pos, float p_radius, const Color &p_color);
	void draw_texture(const Ref<Texture> &p_texture, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1, 1));
	void draw_texture_rect(const Ref<Texture> &p_texture, const Rect2 &p_rect, bool p_tile = false, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false);
	void draw_texture_rect_region(const Ref<Texture> &p_texture, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false);
	void draw_style_box(const Ref<Texture> &p_texture, const Rect2 &p_rect, const Rect2 &p_source, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center = true, const Color &p_modulate = Color(1, 1, 1));
	void draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, const Ref<Texture> &p_texture = Ref<Texture>(), float p_width = 1);
	void draw_polygon(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs = Vector<Point2>(), const Ref<Texture> &p_texture = Ref<Texture>());
	void draw_colored_polygon(const Vector<Point2> &p_points, const Color &p_color, const Vector<Point2> &p_uvs = Vector<Point2>(), const Ref<Texture> &p_texture = Ref<Texture>());
	// Text with its baseline at p_pos, cut at p_pos.x + p_clip_w when
	// p_clip_w is not negative.
	void draw_string(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_text, const Color &p_modulate = Color(1, 1, 1), int p_clip_w = -1);
	// One character (p_next for kerning); returns its advance.
	float draw_char(const Ref<Font> &p_font, const Point2 &p_pos, CharType p_char, CharType p_next = 0, const Color &p_modulate = Color(1, 1, 1));
	void draw_set_transform(const Point2 &p_offset, float p_rot, const Size2 &p_scale);
	void draw_set_transform_matrix(const Matrix32 &p_matrix);

	// The item's transform to the canvas, the canvas's to the viewport's
	// visible area, and the two together.
	Matrix32 get_global_transform() const;
	Matrix32 get_canvas_transform() const;
	Matrix32 get_global_transform_with_canvas() const;
	// The canvas's and the viewport's stretch together: to window pixels.
	Matrix32 get_viewport_transform() const;
	Rect2 get_viewport_rect() const;
	RID get_canvas() const;
	CanvasItem *get_parent_item() const;
	CanvasLayer *get_canvas_layer() const { return canvas_layer; }

	// An input event of the viewport in this item's coordinates.
	InputEvent make_input_local(const InputEvent &p_event) const;

	// Whether NOTIFICATION_TRANSFORM_CHANGED is sent (once per flush).
	void set_notify_transform(bool p_enable);
	bool is_transform_notification_enabled() const { return notify_transform; }

	CanvasItem();
	~CanvasItem();
};

#endif
