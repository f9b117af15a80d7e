#ifndef VX_MISC_2D_H
#define VX_MISC_2D_H

#include "scene/2d/node_2d.h"

// A marked point: a Node2D that draws nothing in a game.
class Position2D : public Node2D {
	OBJ_TYPE(Position2D, Node2D);

public:
	Rect2 get_item_rect() const override { return Rect2(Point2(-10, -10), Size2(20, 20)); }
	Position2D() {}
};

// Draws its children ordered by their y position (lower ones in front),
// for top-down scenes.
class YSort : public Node2D {
	OBJ_TYPE(YSort, Node2D);

	bool sort_enabled = true;

protected:
	static void _bind_methods();

public:
	void set_sort_enabled(bool p_enabled);
	bool is_sort_enabled() const { return sort_enabled; }
	YSort();
};

// A filled polygon, in one colour, per-vertex colours, or textured: the
// texture is placed by texture_offset, texture_scale and texture_rotation
// (radians) unless explicit uvs are given.
class Polygon2D : public Node2D {
	OBJ_TYPE(Polygon2D, Node2D);

	Vector<Point2> polygon;
	Vector<Point2> uv;
	Vector<Color> vertex_colors;
	Color color = Color(1, 1, 1, 1);
	Ref<Texture> texture;
	Vector2 tex_scale = Vector2(1, 1);
	Vector2 tex_ofs;
	float tex_rot = 0;
	bool invert = false;
	float invert_border = 100;
	Vector2 offset;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_polygon(const Vector<Point2> &p_polygon);
	Vector<Point2> get_polygon() const { return polygon; }
	void set_uv(const Vector<Point2> &p_uv);
	Vector<Point2> get_uv() const { return uv; }
	void set_vertex_colors(const Vector<Color> &p_colors);
	Vector<Color> get_vertex_colors() const { return vertex_colors; }
	void set_color(const Color &p_color);
	Color get_color() const { return color; }
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_texture_offset(const Vector2 &p_offset);
	Vector2 get_texture_offset() const { return tex_ofs; }
	void set_texture_rotation(float p_rot);
	float get_texture_rotation() const { return tex_rot; }
	void set_texture_scale(const Vector2 &p_scale);
	Vector2 get_texture_scale() const { return tex_scale; }
	void set_invert(bool p_invert);
	bool get_invert() const { return invert; }
	void set_invert_border(float p_border);
	float get_invert_border() const { return invert_border; }
	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }

	Rect2 get_item_rect() const override;
	Polygon2D() {}
};

// Tells when its rectangle enters and leaves the screen of the viewport it
// is in ("enter_screen", "exit_screen"), checked once per idle frame.
class VisibilityNotifier2D : public Node2D {
	OBJ_TYPE(VisibilityNotifier2D, Node2D);

	Rect2 rect = Rect2(-10, -10, 20, 20);
	bool on_screen = false;

	void _check();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_rect(const Rect2 &p_rect);
	Rect2 get_rect() const { return rect; }
	bool is_on_screen() const { return on_screen; }
	Rect2 get_item_rect() const override { return rect; }
	VisibilityNotifier2D() {}
};

#endif
