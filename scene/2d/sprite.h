#ifndef VX_SPRITE_H
#define VX_SPRITE_H

#include "scene/2d/node_2d.h"

// A texture drawn at the node: centered on it or from its top-left corner,
// moved by `offset`, flipped, showing a region of the texture or one frame
// of a sheet of hframes x vframes equal frames (numbered row by row).
class Sprite : public Node2D {
	OBJ_TYPE(Sprite, Node2D);

	Ref<Texture> texture;
	bool centered = true;
	Point2 offset;
	bool hflip = false;
	bool vflip = false;
	bool region = false;
	Rect2 region_rect;
	int frame = 0;
	int vframes = 1;
	int hframes = 1;

	void _texture_changed();
	// The source rectangle on the texture and where it is drawn.
	bool _get_rects(Rect2 &r_src, Rect2 &r_dst) const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_centered(bool p_center);
	bool is_centered() const { return centered; }
	void set_offset(const Point2 &p_offset);
	Point2 get_offset() const { return offset; }
	void set_flip_h(bool p_flip);
	bool is_flipped_h() const { return hflip; }
	void set_flip_v(bool p_flip);
	bool is_flipped_v() const { return vflip; }
	void set_region(bool p_region);
	bool is_region() const { return region; }
	void set_region_rect(const Rect2 &p_rect);
	Rect2 get_region_rect() const { return region_rect; }
	void set_frame(int p_frame);
	int get_frame() const { return frame; }
	void set_vframes(int p_amount);
	int get_vframes() const { return vframes; }
	void set_hframes(int p_amount);
	int get_hframes() const { return hframes; }

	Rect2 get_item_rect() const override;

	Sprite() {}
	~Sprite();
};

#endif
