/*
 * Keeps named lists of textures, each with a speed and a loop flag, in a resource that sprites can
 * share, and plays one of those lists in a 2D node. Every successful edit of the resource ends in
 * emit_changed(), which reaches the sprites connected by set_sprite_frames() and runs their
 * _res_changed(). While a sprite plays, the process notification hands the elapsed time to
 * _advance(), which moves the frame number and asks for a redraw. Drawing then looks the texture
 * up afresh by animation name and frame number. The sprite holds no link to the animation beyond
 * its name, so it checks that the name still exists before using it.
 */
#include "scene/2d/animated_sprite.h"

#include "core/dictionary.h"
#include "core/object_type_db.h"

// --- SpriteFrames ---------------------------------------------------------

void SpriteFrames::add_animation(const StringName &p_anim) {
	// ERR_FAIL_COND reports an error and returns when its condition is true, so an existing
	// animation is not replaced by an empty one.
	ERR_FAIL_COND(animations.has(p_anim));
	animations[p_anim] = Anim();
	emit_changed();
}

bool SpriteFrames::has_animation(const StringName &p_anim) const {
	return animations.has(p_anim);
}

// A sprite that plays the removed animation keeps its name and its playing flag. It draws nothing
// and stands still until an animation of that name exists again.
void SpriteFrames::remove_animation(const StringName &p_anim) {
	ERR_FAIL_COND(!animations.has(p_anim));
	animations.erase(p_anim);
	emit_changed();
}

void SpriteFrames::rename_animation(const StringName &p_prev, const StringName &p_next) {
	ERR_FAIL_COND(!animations.has(p_prev));
	// This also refuses a rename to the same name, since p_prev itself is then found.
	ERR_FAIL_COND(animations.has(p_next));
	// The copy must be taken before the erase, which destroys the stored animation. Sprites are
	// not given the new name: one that shows p_prev draws nothing until its own animation is set.
	Anim a = animations[p_prev];
	animations.erase(p_prev);
	animations[p_next] = a;
	emit_changed();
}

void SpriteFrames::get_animation_list(List<StringName> *r_animations) const {
	for (const Map<StringName, Anim>::Element *e = animations.front(); e; e = e->next())
		r_animations->push_back(e->key());
}

// The same names as get_animation_list(), but in an Array, which scripts can receive through the
// binding below.
Array SpriteFrames::_get_animation_names() const {
	Array names;
	for (const Map<StringName, Anim>::Element *e = animations.front(); e; e = e->next())
		names.push_back(e->key());
	return names;
}

void SpriteFrames::set_animation_speed(const StringName &p_anim, float p_fps) {
	// Zero is allowed: _advance() then leaves the sprite on its present frame.
	ERR_FAIL_COND(p_fps < 0);
	Map<StringName, Anim>::Element *e = animations.find(p_anim);
	ERR_FAIL_COND(!e);
	e->get().speed = p_fps;
	emit_changed();
}

float SpriteFrames::get_animation_speed(const StringName &p_anim) const {
	const Map<StringName, Anim>::Element *e = animations.find(p_anim);
	ERR_FAIL_COND_V(!e, 0);
	return e->get().speed;
}

void SpriteFrames::set_animation_loop(const StringName &p_anim, bool p_loop) {
	Map<StringName, Anim>::Element *e = animations.find(p_anim);
	ERR_FAIL_COND(!e);
	e->get().loop = p_loop;
	emit_changed();
}

bool SpriteFrames::get_animation_loop(const StringName &p_anim) const {
	const Map<StringName, Anim>::Element *e = animations.find(p_anim);
	ERR_FAIL_COND_V(!e, false);
	return e->get().loop;
}

void SpriteFrames::add_frame(const StringName &p_anim, const Ref<Texture> &p_frame, int p_at_pos) {
	Map<StringName, Anim>::Element *e = animations.find(p_anim);
	ERR_FAIL_COND(!e);
	Vector<Ref<Texture> > &f = e->get().frames;
	// With three frames, position 1 inserts between the first and the second, while -1, 3 or 9 all
	// append.
	if (p_at_pos >= 0 && p_at_pos < f.size())
		f.insert(p_at_pos, p_frame);
	else
		f.push_back(p_frame);
	emit_changed();
}

int SpriteFrames::get_frame_count(const StringName &p_anim) const {
	const Map<StringName, Anim>::Element *e = animations.find(p_anim);
	ERR_FAIL_COND_V(!e, 0);
	return e->get().frames.size();
}

Ref<Texture> SpriteFrames::get_frame(const StringName &p_anim, int p_idx) const {
	const Map<StringName, Anim>::Element *e = animations.find(p_anim);
	ERR_FAIL_COND_V(!e, Ref<Texture>());
	ERR_FAIL_INDEX_V(p_idx, e->get().frames.size(), Ref<Texture>());
	return e->get().frames[p_idx];
}

void SpriteFrames::set_frame(const StringName &p_anim, int p_idx, const Ref<Texture> &p_frame) {
	Map<StringName, Anim>::Element *e = animations.find(p_anim);
	ERR_FAIL_COND(!e);
	ERR_FAIL_INDEX(p_idx, e->get().frames.size());
	e->get().frames.set(p_idx, p_frame);
	emit_changed();
}

// Later frames move down by one, so a sprite that shows one of them changes picture without its
// frame number changing. A number that falls off the end is corrected in _res_changed().
void SpriteFrames::remove_frame(const StringName &p_anim, int p_idx) {
	Map<StringName, Anim>::Element *e = animations.find(p_anim);
	ERR_FAIL_COND(!e);
	ERR_FAIL_INDEX(p_idx, e->get().frames.size());
	e->get().frames.remove(p_idx);
	emit_changed();
}

// Empties the frame list only: the animation keeps its name, speed and loop flag.
void SpriteFrames::clear(const StringName &p_anim) {
	Map<StringName, Anim>::Element *e = animations.find(p_anim);
	ERR_FAIL_COND(!e);
	e->get().frames.clear();
	emit_changed();
}

void SpriteFrames::clear_all() {
	animations.clear();
	// Leaves the same state as the constructor: one empty animation that a sprite can refer to.
	animations["default"] = Anim();
	emit_changed();
}

// The stored form of the resource, one dictionary for each animation. The four keys must stay the
// same as those _set_animations() demands, or saved animations are skipped on loading.
Array SpriteFrames::_get_animations() const {
	Array out;
	for (const Map<StringName, Anim>::Element *e = animations.front(); e; e = e->next()) {
		Dictionary d;
		d["name"] = e->key();
		d["speed"] = e->get().speed;
		d["loop"] = e->get().loop;
		Array frames;
		for (int i = 0; i < e->get().frames.size(); i++)
			frames.push_back(e->get().frames[i]);
		d["frames"] = frames;
		out.push_back(d);
	}
	return out;
}

void SpriteFrames::_set_animations(const Array &p_animations) {
	// The old content goes first, so the array replaces and does not merge. An empty array leaves
	// no animation at all, not even "default".
	animations.clear();
	for (int i = 0; i < p_animations.size(); i++) {
		const Variant &v = p_animations[i];
		ERR_CONTINUE(v.get_type() != Variant::DICTIONARY);
		Dictionary d = v;
		// A malformed entry is reported and skipped, and the remaining ones still load.
		ERR_CONTINUE(!d.has("name") || !d.has("speed") || !d.has("loop") || !d.has("frames"));
		Anim a;
		a.speed = d["speed"];
		a.loop = d["loop"];
		Array frames = d["frames"];
		for (int j = 0; j < frames.size(); j++) {
			Ref<Texture> t = frames[j];
			// An entry that yields no texture still takes its place, so the frames after it keep
			// their numbers. Drawing skips it.
			a.frames.push_back(t);
		}
		// When two entries carry the same name, the later one wins.
		animations[StringName(String(d["name"]))] = a;
	}
	emit_changed();
}

void SpriteFrames::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("add_animation", "anim"), &SpriteFrames::add_animation);
	ObjectTypeDB::bind_method(_MD("has_animation", "anim"), &SpriteFrames::has_animation);
	ObjectTypeDB::bind_method(_MD("remove_animation", "anim"), &SpriteFrames::remove_animation);
	ObjectTypeDB::bind_method(_MD("rename_animation", "anim", "newname"), &SpriteFrames::rename_animation);
	ObjectTypeDB::bind_method(_MD("get_animation_names"), &SpriteFrames::_get_animation_names);
	ObjectTypeDB::bind_method(_MD("set_animation_speed", "anim", "speed"), &SpriteFrames::set_animation_speed);
	ObjectTypeDB::bind_method(_MD("get_animation_speed", "anim"), &SpriteFrames::get_animation_speed);
	ObjectTypeDB::bind_method(_MD("set_animation_loop", "anim", "loop"), &SpriteFrames::set_animation_loop);
	ObjectTypeDB::bind_method(_MD("get_animation_loop", "anim"), &SpriteFrames::get_animation_loop);
	// A call without a position passes -1, which fails the range test in add_frame() and so
	// appends.
	ObjectTypeDB::bind_method(_MD("add_frame", "anim", "frame:Texture", "atpos"), &SpriteFrames::add_frame, DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("get_frame_count", "anim"), &SpriteFrames::get_frame_count);
	ObjectTypeDB::bind_method(_MD("get_frame:Texture", "anim", "idx"), &SpriteFrames::get_frame);
	ObjectTypeDB::bind_method(_MD("set_frame", "anim", "idx", "txt:Texture"), &SpriteFrames::set_frame);
	ObjectTypeDB::bind_method(_MD("remove_frame", "anim", "idx"), &SpriteFrames::remove_frame);
	ObjectTypeDB::bind_method(_MD("clear", "anim"), &SpriteFrames::clear);
	ObjectTypeDB::bind_method(_MD("clear_all"), &SpriteFrames::clear_all);
	ObjectTypeDB::bind_method(_MD("_set_animations", "animations"), &SpriteFrames::_set_animations);
	ObjectTypeDB::bind_method(_MD("_get_animations"), &SpriteFrames::_get_animations);

	// Saved with the resource but not shown in the inspector.
	ADD_PROPERTY(PropertyInfo(Variant::ARRAY, "animations", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_animations", "_get_animations");
}

SpriteFrames::SpriteFrames() {
	animations["default"] = Anim();
}

// --- AnimatedSprite -------------------------------------------------------

void AnimatedSprite::_reset_timeout() {
	// Despite its name this counts upward: it is the time in seconds already spent on the present
	// frame.
	timeout = 0;
}

// Frames advance at the animation's speed: the time left over from one
// frame carries into the next, so the frame rate does not drift.
void AnimatedSprite::_advance(float p_delta) {
	// Returning here leaves playing and timeout alone, so playback goes on by itself once the
	// animation is available.
	if (frames.is_null() || !frames->has_animation(animation))
		return;
	float speed = frames->get_animation_speed(animation) * speed_scale;
	int count = frames->get_frame_count(animation);
	// Guards the division below against zero, and keeps count - 1 from becoming -1 for an empty
	// animation.
	if (speed <= 0 || count == 0)
		return;
	// A speed of 10 with a scale of 2 gives 20 frames a second, so 0.05 seconds for each.
	float frame_time = 1.0f / speed;
	timeout += p_delta;
	// A tiny tolerance: n steps of 1/n seconds reach a whole second.
	const float eps = frame_time * 1e-4f;
	// A long delta passes through each frame in turn and signals each one. At 0.1 seconds a frame,
	// with 0.05 already spent and a delta of 0.27, timeout is 0.32: three steps follow and about
	// 0.02 is left for the next call.
	while (timeout + eps >= frame_time) {
		timeout -= frame_time;
		// The tolerance can let a step through slightly early, as with 0.099995 against 0.1, and
		// the small negative rest is dropped.
		if (timeout < 0)
			timeout = 0;
		if (frame >= count - 1) {
			if (frames->get_animation_loop(animation)) {
				// An animation with a single frame also comes here: the number stays 0, yet
				// frame_changed is sent once per frame time.
				frame = 0;
			} else {
				// Reached when the last frame has been shown for its full time. It stays on
				// screen, and frame_changed is sent although the number is the same.
				frame = count - 1;
				timeout = 0;
				// The stopped state is complete before the signals go out, and nothing is touched
				// after them, so a listener that calls play() on animation_finished is not undone.
				playing = false;
				set_process(false);
				update();
				emit_signal("frame_changed");
				emit_signal("animation_finished");
				return;
			}
		} else {
			frame++;
		}
		update();
		// A listener that calls stop() or switches to another animation resets timeout to 0, which
		// ends the loop, since the tolerance alone is far below one frame time.
		emit_signal("frame_changed");
	}
}

void AnimatedSprite::_notification(int p_what) {
	switch (p_what) {
		// _set_playing() only records the flag while the sprite is outside the tree, so processing
		// has to be switched on here.
		case NOTIFICATION_ENTER_TREE: {
			if (playing)
				set_process(true);
		} break;
		case NOTIFICATION_PROCESS: {
			if (playing)
				_advance(get_process_delta_time());
		} break;
		case NOTIFICATION_DRAW: {
			if (frames.is_null() || !frames->has_animation(animation))
				return;
			// set_frame() accepts numbers the animation may not have, so the range is checked
			// again at drawing time.
			if (frame < 0 || frame >= frames->get_frame_count(animation))
				return;
			Ref<Texture> t = frames->get_frame(animation, frame);
			if (t.is_null())
				return;
			Size2 s = t->get_size();
			Point2 ofs = offset;
			// A 64 by 32 texture with no offset starts at -32, -16, which puts its middle on the
			// node's origin.
			if (centered)
				ofs -= s / 2;
			Rect2 dst(ofs, s);
			// A negative size asks for a mirrored picture. The position is not moved to make up
			// for it, and get_item_rect() takes no account of flipping.
			if (hflip)
				dst.size.x = -dst.size.x;
			if (vflip)
				dst.size.y = -dst.size.y;
			draw_texture_rect_region(t, dst, Rect2(Point2(), s));
		} break;
	}
}

// Works out the same rectangle as the draw notification, so a change to centering or offset must
// be made in both places.
Rect2 AnimatedSprite::get_item_rect() const {
	Ref<Texture> t;
	if (frames.is_valid() && frames->has_animation(animation) && frame >= 0 && frame < frames->get_frame_count(animation))
		t = frames->get_frame(animation, frame);
	// With nothing to draw, the node still reports a 20 by 20 square around its origin instead of
	// an empty rectangle.
	if (t.is_null())
		return Rect2(-10, -10, 20, 20);
	Size2 s = t->get_size();
	Point2 ofs = offset;
	if (centered)
		ofs -= s / 2;
	return Rect2(ofs, s);
}

void AnimatedSprite::_res_changed() {
	// A frame list that shrank keeps the frame within it.
	if (frames.is_valid() && frames->has_animation(animation)) {
		int count = frames->get_frame_count(animation);
		// A sprite on frame 5 of six goes to frame 2 when three are left, and to 0 when none are.
		// The time spent and the playing flag are kept.
		if (frame >= count)
			frame = count > 0 ? count - 1 : 0;
	}
	update();
	emit_signal("item_rect_changed");
}

void AnimatedSprite::set_sprite_frames(const Ref<SpriteFrames> &p_frames) {
	// Setting the same resource again must not connect to its signal a second time.
	if (frames == p_frames)
		return;
	// The old resource has to be disconnected before the reference is replaced, or its later edits
	// would still call this sprite.
	if (frames.is_valid())
		frames->disconnect("changed", this, "_res_changed");
	frames = p_frames;
	if (frames.is_valid())
		frames->connect("changed", this, "_res_changed");
	_res_changed();
}

// Does not rewind: without a name, or with the present one, it goes on from the current frame. An
// animation that ran to its end therefore needs set_frame(0) first to be seen again from the
// start.
void AnimatedSprite::play(const StringName &p_animation) {
	if (p_animation != StringName())
		set_animation(p_animation);
	_set_playing(true);
}

void AnimatedSprite::stop() {
	_set_playing(false);
}

void AnimatedSprite::_set_playing(bool p_playing) {
	playing = p_playing;
	// Starting and stopping both drop the time spent on the frame, so a resumed frame is shown for
	// its full length. The frame number is kept.
	_reset_timeout();
	if (is_inside_tree())
		set_process(playing);
}

void AnimatedSprite::set_animation(const StringName &p_animation) {
	if (animation == p_animation)
		return;
	// A name the resource does not have is accepted too, so the order in which the name and the
	// frames are set is free. The frame returns to 0 without a frame_changed signal.
	animation = p_animation;
	frame = 0;
	_reset_timeout();
	update();
	emit_signal("item_rect_changed");
}

// Any frame number is kept: loading sets the frame before the frames may
// be known, and drawing skips a frame the animation does not have.
void AnimatedSprite::set_frame(int p_frame) {
	ERR_FAIL_COND(p_frame < 0);
	if (frames.is_valid() && frames->has_animation(animation)) {
		int count = frames->get_frame_count(animation);
		// With four frames, 9 becomes 3. When the animation is unknown or empty, the number is
		// stored as given.
		if (count > 0 && p_frame >= count)
			p_frame = count - 1;
	}
	if (frame == p_frame)
		return;
	frame = p_frame;
	// The chosen frame gets its full time, whatever was already spent on the one before.
	_reset_timeout();
	update();
	emit_signal("frame_changed");
}

void AnimatedSprite::set_speed_scale(float p_scale) {
	// Zero is allowed and holds the animation still while playing stays true.
	ERR_FAIL_COND(p_scale < 0);
	speed_scale = p_scale;
}

void AnimatedSprite::set_centered(bool p_center) {
	centered = p_center;
	update();
	emit_signal("item_rect_changed");
}

void AnimatedSprite::set_offset(const Point2 &p_offset) {
	offset = p_offset;
	update();
	emit_signal("item_rect_changed");
}

// Mirroring keeps the rectangle as it is, so no item_rect_changed is sent here, unlike in
// set_centered() and set_offset().
void AnimatedSprite::set_flip_h(bool p_flip) {
	hflip = p_flip;
	update();
}

void AnimatedSprite::set_flip_v(bool p_flip) {
	vflip = p_flip;
	update();
}

AnimatedSprite::~AnimatedSprite() {
	// The resource may outlive this sprite through other references, and must not go on calling
	// it.
	if (frames.is_valid())
		frames->disconnect("changed", this, "_res_changed");
}

void AnimatedSprite::_bind_methods() {
	// Has to be bound, because the connection to "changed" finds the method by this name.
	ObjectTypeDB::bind_method(_MD("_res_changed"), &AnimatedSprite::_res_changed);
	ObjectTypeDB::bind_method(_MD("_set_playing", "playing"), &AnimatedSprite::_set_playing);
	ObjectTypeDB::bind_method(_MD("_is_playing"), &AnimatedSprite::_is_playing);
	ObjectTypeDB::bind_method(_MD("set_sprite_frames", "sprite_frames:SpriteFrames"), &AnimatedSprite::set_sprite_frames);
	ObjectTypeDB::bind_method(_MD("get_sprite_frames:SpriteFrames"), &AnimatedSprite::get_sprite_frames);
	ObjectTypeDB::bind_method(_MD("play", "anim"), &AnimatedSprite::play, DEFVAL(StringName()));
	ObjectTypeDB::bind_method(_MD("stop"), &AnimatedSprite::stop);
	ObjectTypeDB::bind_method(_MD("is_playing"), &AnimatedSprite::is_playing);
	ObjectTypeDB::bind_method(_MD("set_animation", "animation"), &AnimatedSprite::set_animation);
	ObjectTypeDB::bind_method(_MD("get_animation"), &AnimatedSprite::get_animation);
	ObjectTypeDB::bind_method(_MD("set_frame", "frame"), &AnimatedSprite::set_frame);
	ObjectTypeDB::bind_method(_MD("get_frame"), &AnimatedSprite::get_frame);
	ObjectTypeDB::bind_method(_MD("set_speed_scale", "speed_scale"), &AnimatedSprite::set_speed_scale);
	ObjectTypeDB::bind_method(_MD("get_speed_scale"), &AnimatedSprite::get_speed_scale);
	ObjectTypeDB::bind_method(_MD("set_centered", "centered"), &AnimatedSprite::set_centered);
	ObjectTypeDB::bind_method(_MD("is_centered"), &AnimatedSprite::is_centered);
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &AnimatedSprite::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &AnimatedSprite::get_offset);
	ObjectTypeDB::bind_method(_MD("set_flip_h", "flip_h"), &AnimatedSprite::set_flip_h);
	ObjectTypeDB::bind_method(_MD("is_flipped_h"), &AnimatedSprite::is_flipped_h);
	ObjectTypeDB::bind_method(_MD("set_flip_v", "flip_v"), &AnimatedSprite::set_flip_v);
	ObjectTypeDB::bind_method(_MD("is_flipped_v"), &AnimatedSprite::is_flipped_v);

	ADD_SIGNAL(MethodInfo("frame_changed"));
	ADD_SIGNAL(MethodInfo("animation_finished"));

	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "frames", PROPERTY_HINT_RESOURCE_TYPE, "SpriteFrames"), "set_sprite_frames", "get_sprite_frames");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "animation"), "set_animation", "get_animation");
	// Must stay after "animation": properties are restored in this order, and set_animation()
	// would put a frame loaded earlier back to 0.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "frame", PROPERTY_HINT_SPRITE_FRAME), "set_frame", "get_frame");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "playing"), "_set_playing", "_is_playing");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "speed_scale"), "set_speed_scale", "get_speed_scale");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "centered"), "set_centered", "is_centered");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "flip_h"), "set_flip_h", "is_flipped_h");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "flip_v"), "set_flip_v", "is_flipped_v");
}
