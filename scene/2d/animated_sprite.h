#ifndef VX_ANIMATED_SPRITE_H
#define VX_ANIMATED_SPRITE_H

#include "core/array.h"
#include "core/map.h"
#include "scene/2d/node_2d.h"

// Named animations, each a list of textures played at `speed` frames per
// second, looping or not. A new SpriteFrames has one empty animation,
// "default". Saved as "animations": an array of dictionaries with the keys
// "name", "speed", "loop" and "frames".
class SpriteFrames : public Resource {
	OBJ_TYPE(SpriteFrames, Resource);

	struct Anim {
		float speed = 5.0;
		bool loop = true;
		Vector<Ref<Texture> > frames;
	};
	Map<StringName, Anim> animations;

	Array _get_animations() const;
	void _set_animations(const Array &p_animations);
	Array _get_animation_names() const;

protected:
	static void _bind_methods();

public:
	void add_animation(const StringName &p_anim);
	bool has_animation(const StringName &p_anim) const;
	void remove_animation(const StringName &p_anim);
	void rename_animation(const StringName &p_prev, const StringName &p_next);
	void get_animation_list(List<StringName> *r_animations) const;

	void set_animation_speed(const StringName &p_anim, float p_fps);
	float get_animation_speed(const StringName &p_anim) const;
	void set_animation_loop(const StringName &p_anim, bool p_loop);
	bool get_animation_loop(const StringName &p_anim) const;

	void add_frame(const StringName &p_anim, const Ref<Texture> &p_frame, int p_at_pos = -1);
	int get_frame_count(const StringName &p_anim) const;
	Ref<Texture> get_frame(const StringName &p_anim, int p_idx) const;
	void set_frame(const StringName &p_anim, int p_idx, const Ref<Texture> &p_frame);
	void remove_frame(const StringName &p_anim, int p_idx);
	void clear(const StringName &p_anim);
	void clear_all();

	SpriteFrames();
};

// Shows the frames of one animation of a SpriteFrames, advancing each idle
// frame by delta x speed_scale while playing. A looping animation wraps
// around; another stops on its last frame and emits "animation_finished".
// Drawn like a Sprite (centered, offset, flip_h, flip_v).
class AnimatedSprite : public Node2D {
	OBJ_TYPE(AnimatedSprite, Node2D);

	Ref<SpriteFrames> frames;
	StringName animation = "default";
	int frame = 0;
	bool playing = false;
	float speed_scale = 1.0;
	bool centered = true;
	Point2 offset;
	bool hflip = false;
	bool vflip = false;
	float timeout = 0;

	void _res_changed();
	void _set_playing(bool p_playing);
	bool _is_playing() const { return playing; }
	void _advance(float p_delta);
	void _reset_timeout();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_sprite_frames(const Ref<SpriteFrames> &p_frames);
	Ref<SpriteFrames> get_sprite_frames() const { return frames; }
	void play(const StringName &p_animation = StringName());
	void stop();
	bool is_playing() const { return playing; }
	void set_animation(const StringName &p_animation);
	StringName get_animation() const { return animation; }
	void set_frame(int p_frame);
	int get_frame() const { return frame; }
	void set_speed_scale(float p_scale);
	float get_speed_scale() const { return speed_scale; }
	void set_centered(bool p_center);
	bool is_centered() const { return centered; }
	void set_offset(const Point2 &p_offset);
	Point2 get_offset() const { return offset; }
	void set_flip_h(bool p_flip);
	bool is_flipped_h() const { return hflip; }
	void set_flip_v(bool p_flip);
	bool is_flipped_v() const { return vflip; }

	Rect2 get_item_rect() const override;

	AnimatedSprite() {}
	~AnimatedSprite();
};

#endif
