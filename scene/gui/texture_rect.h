#ifndef VX_TEXTURE_RECT_H
#define VX_TEXTURE_RECT_H

#include "scene/gui/control.h"

// A rectangle filled with one colour.
class ColorRect : public Control {
	OBJ_TYPE(ColorRect, Control);

	Color color = Color(1, 1, 1);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_frame_color(const Color &p_color);
	Color get_frame_color() const { return color; }
};

// A texture shown in the rectangle. Without expand the texture's size is
// the minimum size.
class TextureRect : public Control {
	OBJ_TYPE(TextureRect, Control);

public:
	enum StretchMode {
		STRETCH_SCALE_ON_EXPAND, // scale when expand is set, else keep
		STRETCH_SCALE,
		STRETCH_TILE,
		STRETCH_KEEP,
		STRETCH_KEEP_CENTERED,
		STRETCH_KEEP_ASPECT,
		STRETCH_KEEP_ASPECT_CENTERED,
	};

private:
	Ref<Texture> texture;
	bool expand = false;
	StretchMode stretch_mode = STRETCH_SCALE_ON_EXPAND;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	virtual Size2 get_minimum_size() const override;
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_expand(bool p_expand);
	bool has_expand() const { return expand; }
	void set_stretch_mode(StretchMode p_mode);
	StretchMode get_stretch_mode() const { return stretch_mode; }

	TextureRect();
};

// A texture drawn as nine patches: the corners keep their size, the edges
// stretch along one axis and the centre along both.
class NinePatchRect : public Control {
	OBJ_TYPE(NinePatchRect, Control);

	Ref<Texture> texture;
	float margin[4] = { 0, 0, 0, 0 };
	Rect2 region_rect;
	bool draw_center = true;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	virtual Size2 get_minimum_size() const override;
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_patch_margin(Margin p_margin, int p_size);
	int get_patch_margin(Margin p_margin) const;
	void set_region_rect(const Rect2 &p_rect);
	Rect2 get_region_rect() const { return region_rect; }
	void set_draw_center(bool p_draw);
	bool get_draw_center() const { return draw_center; }

	NinePatchRect();
};

#endif
