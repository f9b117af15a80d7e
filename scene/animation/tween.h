/*
 * Declares a node that runs a list of timed interpolations, each described by one InterpolateData
 * record. The interpolate and follow calls take an object, what to drive on it and a duration, and
 * private helpers work out a record's value and write it to its object. The playback calls address
 * either the records of one object and key or the whole list. Speed, repeat and process mode
 * belong to the node, so its records share them.
 */
#ifndef VX_TWEEN_H
#define VX_TWEEN_H

#include "scene/main/node.h"

// Interpolates properties and method arguments of objects over time with
// the usual easing curves, and calls methods after a delay.
class Tween : public Node {
	OBJ_TYPE(Tween, Node);

public:
	enum TweenProcessMode {
		TWEEN_PROCESS_FIXED,
		TWEEN_PROCESS_IDLE,
	};

	enum TransitionType {
		TRANS_LINEAR,
		TRANS_SINE,
		TRANS_QUINT,
		TRANS_QUART,
		TRANS_QUAD,
		TRANS_EXPO,
		TRANS_ELASTIC,
		TRANS_CUBIC,
		TRANS_CIRC,
		TRANS_BOUNCE,
		TRANS_BACK,
		// Must stay last: its value, 11, is the number of curves before it, so a new curve goes
		// above this entry.
		TRANS_COUNT,
	};

	enum EaseType {
		EASE_IN,
		EASE_OUT,
		EASE_IN_OUT,
		EASE_OUT_IN,
		EASE_COUNT,
	};

private:
	enum InterpolateType {
		INTER_PROPERTY,
		INTER_METHOD,
		FOLLOW_PROPERTY,
		INTER_CALLBACK,
	};

	enum {
		CALLBACK_ARGS_MAX = 5,
	};

	// One record type serves all the kinds in InterpolateType, so some fields matter only to some
	// kinds. Objects are held by ObjectID instead of by pointer: a record does not keep its object
	// alive, and the id has to be resolved to an object before use.
	struct InterpolateData {
		bool active = true;
		InterpolateType type = INTER_PROPERTY;
		bool finish = false;
		bool call_deferred = false;
		float elapsed = 0;
		ObjectID id = 0;
		StringName key; // the property (first name) or method
		// For a path such as position:x the key is position and x is kept here; a path to a whole
		// property needs no subkeys.
		Vector<Variant> subkeys; // keys inside the property's value
		StringName key_name; // the name given, reported by the signals
		Variant initial_val;
		Variant final_val;
		// The target fields serve following, where the end value comes from another object's
		// property instead of a fixed final_val.
		ObjectID target_id = 0;
		StringName target_key;
		Vector<Variant> target_subkeys;
		float duration = 0;
		TransitionType trans_type = TRANS_LINEAR;
		EaseType ease_type = EASE_IN;
		float delay = 0;
		int args = 0;
		// The array has room for five arguments, so args must stay within 0 and CALLBACK_ARGS_MAX.
		Variant arg[CALLBACK_ARGS_MAX];
	};

	TweenProcessMode tween_process_mode = TWEEN_PROCESS_IDLE;
	bool processing = false;
	bool active = false;
	bool repeat = false;
	float speed_scale = 1;
	int pending_update = 0;

	List<InterpolateData> interpolates;

	static void _split_path(const NodePath &p_path, StringName &r_key, Vector<Variant> &r_subkeys);
	static Variant _get_value(Object *p_object, const StringName &p_key, const Vector<Variant> &p_subkeys, bool *r_valid);
	static void _set_value(Object *p_object, const StringName &p_key, const Vector<Variant> &p_subkeys, const Variant &p_value);

	Variant _run_equation(InterpolateData &p_data);
	void _apply_value(InterpolateData &p_data, const Variant &p_value);
	void _tween_process(float p_delta);
	void _set_process(bool p_process, bool p_force = false);
	bool _push(const InterpolateData &p_data);
	bool _check_values(const Variant &p_initial, const Variant &p_final) const;

	Variant _interpolate_callback_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _interpolate_deferred_callback_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	// Takes both kinds of callback; p_deferred is what tells them apart.
	bool _add_callback(Object *p_object, float p_duration, const String &p_callback, const Variant **p_args, int p_argcount, bool p_deferred);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// The eased fraction of time p_t (0..1) on a curve.
	static float run_equation(TransitionType p_trans, EaseType p_ease, float p_t);

	bool is_active() const;
	void set_active(bool p_active);

	bool is_repeat() const;
	void set_repeat(bool p_repeat);

	void set_tween_process_mode(TweenProcessMode p_mode);
	TweenProcessMode get_tween_process_mode() const;

	void set_speed(float p_speed);
	float get_speed() const;

	bool start();
	bool reset(Object *p_object, const String &p_key);
	bool reset_all();
	bool stop(Object *p_object, const String &p_key);
	bool stop_all();
	bool resume(Object *p_object, const String &p_key);
	bool resume_all();
	bool remove(Object *p_object, const String &p_key);
	bool remove_all();

	bool seek(float p_time);
	float tell() const;
	float get_runtime() const;

	bool interpolate_property(Object *p_object, const NodePath &p_property, const Variant &p_initial_val, const Variant &p_final_val, float p_duration, TransitionType p_trans_type, EaseType p_ease_type, float p_delay = 0);
	bool interpolate_method(Object *p_object, const StringName &p_method, const Variant &p_initial_val, const Variant &p_final_val, float p_duration, TransitionType p_trans_type, EaseType p_ease_type, float p_delay = 0);
	// A callback has no values to blend, so it takes no curve and no separate delay: p_duration is
	// the wait before the call.
	bool interpolate_callback(Object *p_object, float p_duration, const String &p_callback, VARIANT_ARG_LIST);
	bool interpolate_deferred_callback(Object *p_object, float p_duration, const String &p_callback, VARIANT_ARG_LIST);
	bool follow_property(Object *p_object, const NodePath &p_property, const Variant &p_initial_val, Object *p_target, const NodePath &p_target_property, float p_duration, TransitionType p_trans_type, EaseType p_ease_type, float p_delay = 0);

	Tween();
	~Tween();
};

#endif
