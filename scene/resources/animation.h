/*
 * Declares a keyframe animation as an ordered array of tracks, each a derived struct that adds its
 * own key array to a shared header of type, path and interpolation. Outside callers name a track
 * by its index and a key by its index within the track, so adding, removing or moving either can
 * change what a held index refers to. Editing goes through the non-const track calls. Playback
 * uses the const interpolation and key-window calls, which take a time and, for windows, a delta.
 */
#ifndef VX_ANIMATION_H
#define VX_ANIMATION_H

#include "core/math/quat.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/resource.h"

// Keyed tracks addressed by node paths: property values, 3D transforms and
// method calls. Keys stay sorted by time; each key carries a transition (the
// easing exponent of the span that starts at it; 1 is linear, 0 holds).
class Animation : public Resource {
	OBJ_TYPE(Animation, Resource);

public:
	enum TrackType {
		TYPE_VALUE,
		TYPE_TRANSFORM,
		TYPE_METHOD,
	};

	enum InterpolationType {
		INTERPOLATION_NEAREST,
		INTERPOLATION_LINEAR,
		INTERPOLATION_CUBIC,
	};

	enum UpdateMode {
		UPDATE_CONTINUOUS,
		UPDATE_DISCRETE,
		UPDATE_TRIGGER,
	};

	// The keys of a window of time: at most two ascending index ranges
	// [from, to) (two when the window crosses the loop point).
	struct KeyWindow {
		int from[2] = { 0, 0 };
		int to[2] = { 0, 0 };
		// Counts the ranges in use, not the keys: [8, 10) together with [0, 2) gives a count of 2
		// but four keys. With a count of 0 the window is empty, and entries of from and to at or
		// past count carry no meaning.
		int count = 0;
	};

private:
	struct Track {
		// Tells which derived struct a Track pointer really points to. The derived constructors
		// set it, and it has to stay as they set it, since a cast chosen by a wrong type would
		// read the wrong key array.
		TrackType type = TYPE_VALUE;
		InterpolationType interpolation = INTERPOLATION_LINEAR;
		NodePath path;
		bool imported = false;
		// Tracks are held through base pointers, so deleting one has to reach the derived
		// destructor; otherwise its key array would not be destroyed.
		virtual ~Track() {}
	};

	struct Key {
		float transition = 1;
		float time = 0;
	};

	struct TransformKey {
		Vector3 loc;
		Quat rot;
		// Has no initialiser here, so a default-built key takes whatever Vector3's constructor
		// gives. Code that wants an unscaled key should set (1, 1, 1) itself, as the default
		// argument of transform_track_insert_key does.
		Vector3 scale;
	};

	template <class T>
	struct TKey : public Key {
		T value;
	};

	struct TransformTrack : public Track {
		Vector<TKey<TransformKey>> transforms;
		TransformTrack() { type = TYPE_TRANSFORM; }
	};

	struct ValueTrack : public Track {
		UpdateMode update_mode = UPDATE_CONTINUOUS;
		Vector<TKey<Variant>> values;
		ValueTrack() { type = TYPE_VALUE; }
	};

	// Not a TKey, because its payload has two parts, but it still derives from Key, so templates
	// over the key type can read time and transition from it in the same way.
	struct MethodKey : public Key {
		StringName method;
		Vector<Variant> params;
	};

	struct MethodTrack : public Track {
		Vector<MethodKey> methods;
		MethodTrack() { type = TYPE_METHOD; }
	};

	// Holds pointers because the derived tracks differ in size. Copying this vector would copy the
	// pointers and leave both copies naming the same tracks.
	Vector<Track *> tracks;
	float length = 1;
	float step = 0.1f;
	bool loop = false;

	template <class K>
	static int _insert(float p_time, Vector<K> &p_keys, const K &p_value);
	template <class K>
	static int _find(const Vector<K> &p_keys, float p_time);
	template <class K>
	void _key_window(const Vector<K> &p_keys, float p_time, float p_delta, bool p_method, KeyWindow &r_window) const;
	// Static, so it cannot read the animation's loop or length, and the length comes in as an
	// argument. _key_window is a const member and has both at hand.
	template <class K>
	static void _key_range(const Vector<K> &p_keys, float p_from, float p_to, float p_length, KeyWindow &r_window);

	// The overloads here and in the cubic pair match the two payloads TKey is used with, Variant
	// and TransformKey, so a template can call them by one name. A new payload type would need its
	// own pair.
	static Variant _interpolate_value(const Variant &p_a, const Variant &p_b, float p_c);
	static TransformKey _interpolate_value(const TransformKey &p_a, const TransformKey &p_b, float p_c);
	static Variant _cubic_value(const Variant &p_pre, const Variant &p_a, const Variant &p_b, const Variant &p_post, float p_c);
	static TransformKey _cubic_value(const TransformKey &p_pre, const TransformKey &p_a, const TransformKey &p_b, const TransformKey &p_post, float p_c);
	template <class T>
	T _interpolate(const Vector<TKey<T>> &p_keys, float p_time, InterpolationType p_interp, bool *p_ok) const;

	Array _value_track_get_key_indices(int p_track, float p_time, float p_delta) const;
	Array _method_track_get_key_indices(int p_track, float p_time, float p_delta) const;
	Array _transform_track_interpolate(int p_track, float p_time) const;

	void _clear_tracks();

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

	static void _bind_methods();

public:
	int add_track(TrackType p_type, int p_at_pos = -1);
	void remove_track(int p_track);
	int get_track_count() const;
	TrackType track_get_type(int p_track) const;
	void track_set_path(int p_track, const NodePath &p_path);
	NodePath track_get_path(int p_track) const;
	int find_track(const NodePath &p_path) const;
	void track_move_up(int p_track);
	void track_move_down(int p_track);
	void track_set_imported(int p_track, bool p_imported);
	bool track_is_imported(int p_track) const;

	// Takes no transition, unlike track_insert_key; track_set_key_transition can change it
	// afterwards. Passing only a location gives the key the default rotation and a scale of 1 on
	// each axis.
	int transform_track_insert_key(int p_track, float p_time, const Vector3 &p_loc, const Quat &p_rot = Quat(), const Vector3 &p_scale = Vector3(1, 1, 1));
	void track_insert_key(int p_track, float p_time, const Variant &p_key, float p_transition = 1);
	void track_set_key_transition(int p_track, int p_key_idx, float p_transition);
	void track_set_key_value(int p_track, int p_key_idx, const Variant &p_value);
	int track_find_key(int p_track, float p_time, bool p_exact = false) const;
	void track_remove_key(int p_track, int p_idx);
	void track_remove_key_at_pos(int p_track, float p_pos);
	int track_get_key_count(int p_track) const;
	Variant track_get_key_value(int p_track, int p_key_idx) const;
	float track_get_key_time(int p_track, int p_key_idx) const;
	float track_get_key_transition(int p_track, int p_key_idx) const;

	void track_set_interpolation_type(int p_track, InterpolationType p_interp);
	InterpolationType track_get_interpolation_type(int p_track) const;

	Error transform_track_interpolate(int p_track, float p_time, Vector3 *r_loc, Quat *r_rot, Vector3 *r_scale) const;

	Variant value_track_interpolate(int p_track, float p_time) const;
	void value_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const;
	void value_track_set_update_mode(int p_track, UpdateMode p_mode);
	UpdateMode value_track_get_update_mode(int p_track) const;

	void method_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const;
	// Returns the arguments by value, so the result outlives later edits. The pointer from
	// method_track_get_params_ptr should be used only while the track's keys stay unchanged.
	Vector<Variant> method_track_get_params(int p_track, int p_key_idx) const;
	StringName method_track_get_name(int p_track, int p_key_idx) const;

	// The windows without building lists (the player's per-frame path).
	void value_track_get_key_window(int p_track, float p_time, float p_delta, KeyWindow &r_window) const;
	void method_track_get_key_window(int p_track, float p_time, float p_delta, KeyWindow &r_window) const;
	// The argument array of a method key, without a copy.
	const Vector<Variant> *method_track_get_params_ptr(int p_track, int p_key_idx) const;

	void set_length(float p_length);
	float get_length() const;
	void set_loop(bool p_enabled);
	bool has_loop() const;
	void set_step(float p_step);
	float get_step() const;

	void clear();

	Animation();
	~Animation();
};

#endif
