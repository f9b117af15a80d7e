#ifndef VX_STYLE_BOX_H
#define VX_STYLE_BOX_H

#include "core/math/math_2d.h"
#include "core/resource.h"
#include "scene/resources/texture.h"

// How a rectangle of the GUI is painted: its background and border, and the
// content margins that keep a widget's content (text, icons, children)
// inside the painted frame.
//
// Each content margin is -1 by default, which means "the style's own": a
// texture box uses its nine-patch margins, a flat box its border width, an
// empty box nothing. A margin of 0 or more replaces that.
class StyleBox : public Resource {
	OBJ_TYPE(StyleBox, Resource);

	float margin[4];

protected:
	// The margin the style itself needs on that side.
	virtual float get_style_margin(Margin p_margin) const { return 0; }
	static void _bind_methods();

public:
	// Whether p_point, in the coordinates p_rect is drawn in, hits the box
	// (box styles with holes answer false there).
	virtual bool test_mask(const Point2 &p_point, const Rect2 &p_rect) const;

	void set_default_margin(Margin p_margin, float p_value);
	float get_default_margin(Margin p_margin) const;
	// The content margin in effect on that side.
	float get_margin(Margin p_margin) const;
	// The size of both margins on each axis: the least a widget using this
	// box can be.
	Size2 get_minimum_size() const;
	// The content's top-left offset: (left, top) margins.
	Point2 get_offset() const;
	// The room left for content inside a box of p_size (never negative).
	Size2 get_center_size(const Size2 &p_size) const;

	virtual void draw(RID p_canvas_item, const Rect2 &p_rect) const {}

	StyleBox();
};

// Draws nothing; only its content margins count.
class StyleBoxEmpty : public StyleBox {
	OBJ_TYPE(StyleBoxEmpty, StyleBox);

public:
	virtual void draw(RID p_canvas_item, const Rect2 &p_rect) const override {}
};

// A texture stretched as a nine-patch: the margins (in texture pixels) cut
// it into corners that keep their size, edges that stretch along one axis
// and a centre that stretches both ways. The expand margins draw the box
// that much larger than the rectangle it is given (for shadows and glows
// that fall outside a widget).
class StyleBoxTexture : public StyleBox {
	OBJ_TYPE(StyleBoxTexture, StyleBox);

	float expand_margin[4];
	float margin[4];
	Ref<Texture> texture;
	Rect2 region_rect; // empty: the whole texture
	bool draw_center = true;
	Color modulate = Color(1, 1, 1, 1);

protected:
	virtual float get_style_margin(Margin p_margin) const override;
	static void _bind_methods();

public:
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_margin_size(Margin p_margin, float p_size);
	float get_margin_size(Margin p_margin) const;
	void set_expand_margin_size(Margin p_margin, float p_size);
	float get_expand_margin_size(Margin p_margin) const;
	void set_region_rect(const Rect2 &p_rect);
	Rect2 get_region_rect() const { return region_rect; }
	void set_draw_center(bool p_draw);
	bool get_draw_center() const { return draw_center; }
	void set_modulate(const Color &p_modulate);
	Color get_modulate() const { return modulate; }

	virtual void draw(RID p_canvas_item, const Rect2 &p_rect) const override;

	StyleBoxTexture();
};

// A filled rectangle with a border drawn inside its edges: the top and
// left sides in `light_color`, the bottom and right sides in `dark_color`
// (give both the same colour for a plain frame). With `border_blend` the
// border fades from its colour into the background colour towards the
// inside.
class StyleBoxFlat : public StyleBox {
	OBJ_TYPE(StyleBoxFlat, StyleBox);

	Color bg_color = Color(0.6, 0.6, 0.6);
	Color light_color = Color(0.8, 0.8, 0.8);
	Color dark_color = Color(0.8, 0.8, 0.8);
	int border_size = 0;
	bool border_blend = false;
	bool draw_bg = true;

protected:
	virtual float get_style_margin(Margin p_margin) const override;
	static void _bind_methods();

public:
	void set_bg_color(const Color &p_color);
	Color get_bg_color() const { return bg_color; }
	void set_light_color(const Color &p_color);
	Color get_light_color() const { return light_color; }
	void set_dark_color(const Color &p_color);
	Color get_dark_color() const { return dark_color; }
	// Shorthand: both border colours at once.
	void set_border_color(const Color &p_color);
	void set_border_size(int p_size);
	int get_border_size() const { return border_size; }
	void set_border_blend(bool p_blend);
	bool get_border_blend() const { return border_blend; }
	void set_draw_bg(bool p_draw);
	bool get_draw_bg() const { return draw_bg; }

	virtual void draw(RID p_canvas_item, const Rect2 &p_rect) const override;
};

#endif
