/*
 * Keeps the state of one player between frames, mostly in nested records that point at each other.
 * An AnimationData entry holds an animation together with raw pointers to the per-node and
 * per-property caches its tracks write through; the caches themselves are stored by value in
 * node_cache_map and in the property_anim map of each entry. Playback points back at AnimationData
 * entries, while the queue and the assigned animation are kept as names. Erasing a map entry
 * destroys its value, so pointers into it have to be dropped at the same time.
 */
#ifndef VX_ANIMATION_PLAYER_H
#define VX_ANIMATION_PLAYER_H

#include "core/map.h"
#include "scene/main/node.h"
#include "scene/resources/animation.h"

// Owns named animations, resolves their tracks against a root node and plays
// one current animation per frame, cross-fading from the ones played before
// it, with a queue of animations to play next.
class Spatial;

class AnimationPlayer : public Node {
	OBJ_TYPE(AnimationPlayer, Node);

public:
	enum AnimationProcessMode {
		ANIMATION_PROCESS_FIXED,
		ANIMATION_PROCESS_IDLE,
	};

private:
	enum {
		NODE_CACHE_UPDATE_MAX = 1024,
		SUBPROPERTY_MAX = 8,
	};

	// Target of tracks for one node, or one bone of it when bone_idx is not -1. It has its own
	// location, rotation and scale, plus one PropertyAnim for each animated property, so several
	// animations can meet in the same accumulator.
	struct TrackNodeCache {
		struct PropertyAnim {
			// Back pointer to the cache whose property_anim map holds this record; it is not
			// owned.
			TrackNodeCache *owner = nullptr;
			StringName property; // set on the object
			Vector<Variant> subkeys; // the keys inside its value ("x" of "position:x")
			Object *object = nullptr;
			RES resource; // keeps an animated resource alive while cached
			Variant value_accum;
			uint64_t accum_pass = 0;
		};

		Node *node = nullptr;
		Spatial *spatial = nullptr; // the node as a 3D node, for transform tracks
		ObjectID id = 0;
		int bone_idx = -1;
		Vector3 loc;
		Quat rot;
		Vector3 scale;
		// Starts at 0 while the player's own accum_pass starts at 1, so a newly made cache doesn't
		// look as if it had already been touched in the current pass. The same holds for
		// PropertyAnim.
		uint64_t accum_pass = 0;
		Map<StringName, PropertyAnim> property_anim;
	};

	struct TrackNodeCacheKey {
		uint32_t id = 0;
		int bone_idx = -1;
		// Orders by id first and bone second, so the entries of one node are neighbours in the
		// map: {5, -1}, {5, 0}, {6, -1}.
		bool operator<(const TrackNodeCacheKey &p_right) const {
			if (id != p_right.id)
				return id < p_right.id;
			return bone_idx < p_right.bone_idx;
		}
	};

	Map<TrackNodeCacheKey, TrackNodeCache> node_cache_map;

	// Plain arrays with a separate count: slots at or past the count are uninitialized, and the
	// count may not pass NODE_CACHE_UPDATE_MAX.
	TrackNodeCache *cache_update[NODE_CACHE_UPDATE_MAX];
	int cache_update_size = 0;
	TrackNodeCache::PropertyAnim *cache_update_prop[NODE_CACHE_UPDATE_MAX];
	int cache_update_prop_size = 0;
	// Keyed by address, so two names that share one Animation share one entry. The raw key holds
	// no reference to the resource.
	Map<Animation *, int> used_anims;

	uint64_t accum_pass = 1;
	float speed_scale = 1;
	float default_blend_time = 0;

	struct AnimationData {
		String name;
		StringName next;
		Vector<TrackNodeCache *> node_cache;
		Vector<TrackNodeCache::PropertyAnim *> property_cache; // per value track
		Ref<Animation> animation;
	};

	Map<StringName, AnimationData> animation_set;

	struct BlendKey {
		StringName from;
		StringName to;
		// Compares the text of the names, source first. The direction counts: ("idle", "run") and
		// ("run", "idle") are two keys and can have different times.
		bool operator<(const BlendKey &p_bk) const { return from == p_bk.from ? String(to) < String(p_bk.to) : String(from) < String(p_bk.from); }
	};

	Map<BlendKey, float> blend_times;

	struct PlaybackData {
		// Not owned; null while there is nothing to play.
		AnimationData *from = nullptr;
		float pos = 0;
		float speed_scale = 1;
	};

	// Holds its own PlaybackData, so an animation being faded out keeps a position and speed apart
	// from those of the current one.
	struct Blend {
		PlaybackData data;
		float blend_time = 0;
		float blend_left = 0;
	};

	struct Playback {
		List<Blend> blend;
		PlaybackData current;
		// A name instead of a pointer, so it stays usable when current.from is null.
		StringName assigned;
	} playback;

	List<StringName> queued;

	bool end_notify = false;

	String autoplay;
	AnimationProcessMode animation_process_mode = ANIMATION_PROCESS_IDLE;
	bool processing = false;
	bool active = true;
	bool playing = false;

	// ".." is the parent of the node the path is resolved from.
	NodePath root = NodePath("..");

	void _set_property(TrackNodeCache::PropertyAnim *p_pa, const Variant &p_value);
	void _animation_process_animation(AnimationData *p_anim, float p_time, float p_delta, float p_interp, bool p_is_current);
	void _generate_node_caches(AnimationData *p_anim);
	void _animation_process_data(PlaybackData &cd, float p_delta, float p_blend, bool p_is_current);
	void _animation_process2(float p_delta);
	void _animation_update_transforms();
	void _animation_process(float p_delta);

	void _node_removed(Node *p_node);
	void _stop_internal(bool p_reset);

	void _set_process(bool p_process, bool p_force = false);

	void _ref_anim(const Ref<Animation> &p_anim);
	void _unref_anim(const Ref<Animation> &p_anim);
	void _animation_changed();

	DVector<String> _get_animation_list() const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);

	static void _bind_methods();

public:
	StringName find_animation(const Ref<Animation> &p_animation) const;

	Error add_animation(const StringName &p_name, const Ref<Animation> &p_animation);
	void remove_animation(const StringName &p_name);
	void rename_animation(const StringName &p_name, const StringName &p_new_name);
	bool has_animation(const StringName &p_name) const;
	Ref<Animation> get_animation(const StringName &p_name) const;
	void get_animation_list(List<StringName> *p_animations) const;

	void animation_set_next(const StringName &p_animation, const StringName &p_next);
	StringName animation_get_next(const StringName &p_animation) const;

	void set_blend_time(const StringName &p_animation1, const StringName &p_animation2, float p_time);
	float get_blend_time(const StringName &p_animation1, const StringName &p_animation2) const;

	void set_default_blend_time(float p_default);
	float get_default_blend_time() const;

	// The default blend of -1 can be told apart from an explicit 0, which is a valid time.
	void play(const StringName &p_name = StringName(), float p_custom_blend = -1, float p_custom_scale = 1.0, bool p_from_end = false);
	void play_backwards(const StringName &p_name = StringName(), float p_custom_blend = -1);
	void queue(const StringName &p_name);
	void clear_queue();
	void stop(bool p_reset = true);
	void stop_all();
	bool is_playing() const;
	String get_current_animation() const;
	void set_current_animation(const String &p_anim);

	void set_active(bool p_active);
	bool is_active() const;

	void set_speed(float p_speed);
	float get_speed() const;

	void set_autoplay(const String &p_name);
	String get_autoplay() const;

	void set_animation_process_mode(AnimationProcessMode p_mode);
	AnimationProcessMode get_animation_process_mode() const;

	void seek(float p_time, bool p_update = false);
	void seek_delta(float p_time, float p_delta);
	float get_pos() const;
	float get_current_animation_pos() const;
	float get_current_animation_length() const;

	void advance(float p_time);

	void set_root(const NodePath &p_root);
	NodePath get_root() const;

	void clear_caches();

	AnimationPlayer();
	~AnimationPlayer();
};

#endif
