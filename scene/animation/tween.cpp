/*
 * Moves properties and method arguments from one value to another over time and fires delayed
 * callbacks. The adding methods check their arguments and push an InterpolateData onto the
 * interpolates list, which advances only while the tween is active. Each frame _tween_process()
 * moves elapsed on, _run_equation() turns it into an eased value and _apply_value() hands that to
 * the object, looked up by id because it may have been freed. While the list is walked
 * pending_update is nonzero, which makes _push() refuse and the remove methods defer. Once every
 * entry is finished, the tween rewinds or deactivates.
 */
#include "scene/animation/tween.h"

#include "core/math/math_funcs.h"
#include "core/message_queue.h"
#include "core/method_bind.h"
#include "core/object_type_db.h"

#include <math.h>

// ---------------------------------------------------------------------------
// Easing curves, on a normalized time t in [0, 1] (start 0, change 1).

namespace {

const double TWEEN_PI = 3.14159265358979323846;

double ease_in(Tween::TransitionType p_trans, double t);
double ease_out(Tween::TransitionType p_trans, double t);

// Four parabolas, each shifted to its own center and raised so that they meet at 1. As 7.5625 is
// 2.75 squared, the first one ends at exactly 1 when t is 1 / 2.75. For t = 0.5 the second
// applies: t becomes about -0.04545 and the result is 0.765625.
double bounce_out(double t) {
	if (t < 1 / 2.75)
		return 7.5625 * t * t;
	if (t < 2 / 2.75) {
		t -= 1.5 / 2.75;
		return 7.5625 * t * t + 0.75;
	}
	if (t < 2.5 / 2.75) {
		t -= 2.25 / 2.75;
		return 7.5625 * t * t + 0.9375;
	}
	t -= 2.625 / 2.75;
	return 7.5625 * t * t + 0.984375;
}

double ease_in(Tween::TransitionType p_trans, double t) {
	switch (p_trans) {
		case Tween::TRANS_LINEAR:
			return t;
		case Tween::TRANS_SINE:
			return 1 - cos(t * (TWEEN_PI / 2));
		case Tween::TRANS_QUINT:
			return t * t * t * t * t;
		case Tween::TRANS_QUART:
			return t * t * t * t;
		case Tween::TRANS_QUAD:
			return t * t;
		case Tween::TRANS_EXPO:
			// The formula alone would give 2^-10, about 0.001, at t = 0, so the start is returned
			// as an exact 0.
			return t == 0 ? 0 : pow(2, 10 * (t - 1));
		case Tween::TRANS_ELASTIC: {
			// The end points are returned as they are, since the damped sine only comes close to 0
			// at the start.
			if (t == 0 || t == 1)
				return t;
			// p is the period of the swing and s a quarter of it. At the end the sine is thus at
			// minus a quarter turn, -1, and the negated product arrives at 1.
			double p = 0.3, s = p / 4;
			t -= 1;
			return -(pow(2, 10 * t) * sin((t - s) * (2 * TWEEN_PI) / p));
		}
		case Tween::TRANS_CUBIC:
			return t * t * t;
		case Tween::TRANS_CIRC:
			return -(sqrt(1 - t * t) - 1);
		case Tween::TRANS_BOUNCE:
			// Bounce is defined by its "out" form; the "in" form is that curve turned by half a
			// turn around the middle.
			return 1 - bounce_out(1 - t);
		case Tween::TRANS_BACK: {
			double s = 1.70158;
			// Goes below 0 before it rises: t = 0.5 gives about -0.088. Values outside [0, 1] are
			// part of this curve, as they are of the elastic one.
			return t * t * ((s + 1) * t - s);
		}
		default:
			return t;
	}
}

// The curves with a case here have a direct formula; the others are derived from ease_in(). For
// TRANS_QUAD, t = 0.5 gives 1 - 0.25 = 0.75.
double ease_out(Tween::TransitionType p_trans, double t) {
	switch (p_trans) {
		case Tween::TRANS_SINE:
			return sin(t * (TWEEN_PI / 2));
		case Tween::TRANS_EXPO:
			return t == 1 ? 1 : 1 - pow(2, -10 * t);
		case Tween::TRANS_ELASTIC: {
			if (t == 0 || t == 1)
				return t;
			double p = 0.3, s = p / 4;
			return pow(2, -10 * t) * sin((t - s) * (2 * TWEEN_PI) / p) + 1;
		}
		case Tween::TRANS_BOUNCE:
			return bounce_out(t);
		case Tween::TRANS_BACK: {
			double s = 1.70158;
			t -= 1;
			return t * t * ((s + 1) * t + s) + 1;
		}
		default:
			// The other curves are point-symmetric to their "in" forms.
			return 1 - ease_in(p_trans, 1 - t);
	}
}

// Joins an "in" half and an "out" half, each squeezed to half the time and half the height. For
// TRANS_QUAD, t = 0.25 gives 0.125 and t = 0.75 gives 0.875. Elastic and back have their own cases
// because they use other constants than their single forms.
double ease_in_out(Tween::TransitionType p_trans, double t) {
	switch (p_trans) {
		case Tween::TRANS_ELASTIC: {
			if (t == 0 || t == 1)
				return t;
			double p = 0.3 * 1.5, s = p / 4;
			// Maps t to [-1, 1], with the sign choosing the half. Both halves give 0.5 at the
			// middle, so the curve has no jump there.
			t = t * 2 - 1;
			if (t < 0)
				return -0.5 * (pow(2, 10 * t) * sin((t - s) * (2 * TWEEN_PI) / p));
			return pow(2, -10 * t) * sin((t - s) * (2 * TWEEN_PI) / p) * 0.5 + 1;
		}
		case Tween::TRANS_BACK: {
			// The larger factor deepens the overshoot, which the halving of the height would
			// otherwise shrink: t = 0.25 gives about -0.1.
			double s = 1.70158 * 1.525;
			t *= 2;
			if (t < 1)
				return 0.5 * (t * t * ((s + 1) * t - s));
			t -= 2;
			return 0.5 * (t * t * ((s + 1) * t + s) + 2);
		}
		default:
			if (t < 0.5)
				return ease_in(p_trans, t * 2) * 0.5;
			return ease_out(p_trans, t * 2 - 1) * 0.5 + 0.5;
	}
}

} // namespace

// Clamps the time before anything else, so the curves can rely on [0, 1] and an interpolation past
// its end stays at the final value. An invalid transition or ease reports an error and falls back
// to the linear value.
float Tween::run_equation(TransitionType p_trans, EaseType p_ease, float p_t) {
	double t = p_t;
	if (t <= 0)
		t = 0;
	else if (t >= 1)
		t = 1;
	ERR_FAIL_INDEX_V(p_trans, TRANS_COUNT, (float)t);
	switch (p_ease) {
		case EASE_IN:
			return (float)ease_in(p_trans, t);
		case EASE_OUT:
			return (float)ease_out(p_trans, t);
		case EASE_IN_OUT:
			return (float)ease_in_out(p_trans, t);
		case EASE_OUT_IN:
			// Fast at both ends and slow in the middle: for TRANS_QUAD, t = 0.25 gives 0.375 and t
			// = 0.75 gives 0.625.
			if (t < 0.5)
				return (float)(ease_out(p_trans, t * 2) * 0.5);
			return (float)(ease_in(p_trans, t * 2 - 1) * 0.5 + 0.5);
		default:
			ERR_FAIL_V((float)t);
	}
}

// ---------------------------------------------------------------------------
// Values

void Tween::_split_path(const NodePath &p_path, StringName &r_key, Vector<Variant> &r_subkeys) {
	// "position:x" or "position" (the path has no node names here).
	Vector<StringName> chain;
	// Names, subnames and the property are gathered in path order. The first becomes the key on
	// the object and the rest the subkeys, so "position:x" gives the key "position" and the subkey
	// "x". An empty path gives an empty key.
	for (int i = 0; i < p_path.get_name_count(); i++)
		chain.push_back(p_path.get_name(i));
	for (int i = 0; i < p_path.get_subname_count(); i++)
		chain.push_back(p_path.get_subname(i));
	if (p_path.get_property() != StringName())
		chain.push_back(p_path.get_property());
	r_subkeys.clear();
	r_key = chain.size() ? chain[0] : StringName();
	for (int i = 1; i < chain.size(); i++)
		r_subkeys.push_back(String(chain[i]));
}

// Reads the property and then descends one subkey at a time, stopping at the first that fails. The
// adding methods use r_valid to refuse paths that can't be read.
Variant Tween::_get_value(Object *p_object, const StringName &p_key, const Vector<Variant> &p_subkeys, bool *r_valid) {
	bool valid = true;
	Variant v = p_object->get(p_key, &valid);
	for (int i = 0; valid && i < p_subkeys.size(); i++)
		v = v.get(p_subkeys[i], &valid);
	if (r_valid)
		*r_valid = valid;
	return v;
}

// A subkey is set on a copy of the value that holds it, so every level has to be written back up
// to the object. For "transform:origin:x", values[0] is the transform and values[1] its origin: x
// is set in the origin, the origin in the transform, and the transform on the object.
void Tween::_set_value(Object *p_object, const StringName &p_key, const Vector<Variant> &p_subkeys, const Variant &p_value) {
	if (p_subkeys.empty()) {
		p_object->set(p_key, p_value);
		return;
	}
	Vector<Variant> values;
	values.resize(p_subkeys.size());
	values.ptrw()[0] = p_object->get(p_key);
	for (int i = 1; i < p_subkeys.size(); i++)
		values.ptrw()[i] = values[i - 1].get(p_subkeys[i - 1]);
	values.ptrw()[p_subkeys.size() - 1].set(p_subkeys[p_subkeys.size() - 1], p_value);
	// Runs from the innermost level outwards, because each level must be complete before it is
	// stored in the one above.
	for (int i = p_subkeys.size() - 1; i > 0; i--)
		values.ptrw()[i - 1].set(p_subkeys[i - 1], values[i]);
	p_object->set(p_key, values[0]);
}

Variant Tween::_run_equation(InterpolateData &p_data) {
	// The delay doesn't count towards progress: with delay 1, duration 2 and elapsed 2, t is 0.5.
	// A duration of 0 goes straight to the end instead of dividing by zero.
	float t = p_data.duration > 0 ? (p_data.elapsed - p_data.delay) / p_data.duration : 1.0f;
	float c = run_equation(p_data.trans_type, p_data.ease_type, t);

	Variant final_val = p_data.final_val;
	// The target is read again on each evaluation, so the end value moves with it. The last value
	// read is stored in p_data, and it stays the end value once the target is freed or can't be
	// read.
	if (p_data.type == FOLLOW_PROPERTY) {
		Object *target = ObjectDB::get_instance(p_data.target_id);
		if (target) {
			bool valid = true;
			Variant v = _get_value(target, p_data.target_key, p_data.target_subkeys, &valid);
			if (valid)
				final_val = v;
		}
		p_data.final_val = final_val;
	}

	Variant initial = p_data.initial_val;
	// A mixed pair is brought to REAL on both sides, so that the two values have one type when
	// they are interpolated. _check_values() lets such pairs in.
	if (initial.get_type() == Variant::INT && final_val.get_type() == Variant::REAL)
		initial = (float)initial;
	else if (initial.get_type() == Variant::REAL && final_val.get_type() == Variant::INT)
		final_val = (float)final_val;

	Variant result;
	Variant::interpolate(initial, final_val, c, result);
	return result;
}

// Writes the value to a property or passes it as the single argument of a method. It does nothing
// when the object is gone. Callbacks take no value; _tween_process() calls them itself.
void Tween::_apply_value(InterpolateData &p_data, const Variant &p_value) {
	Object *object = ObjectDB::get_instance(p_data.id);
	if (!object)
		return;
	switch (p_data.type) {
		case INTER_PROPERTY:
		case FOLLOW_PROPERTY:
			_set_value(object, p_data.key, p_data.subkeys, p_value);
			break;
		case INTER_METHOD: {
			const Variant *argptr[1] = { &p_value };
			Variant::CallError ce;
			object->call(p_data.key, argptr, 1, ce);
			if (ce.error != Variant::CallError::CALL_OK)
				ERR_PRINTS("Error calling method from tween: " + Variant::get_call_error_text(object, p_data.key, argptr, 1, ce));
		} break;
		case INTER_CALLBACK:
			break;
	}
}

// ---------------------------------------------------------------------------
// Processing

void Tween::_tween_process(float p_delta) {
	// A speed of 0 freezes the tween: no time passes and no signals are sent, yet it stays active.
	if (speed_scale == 0)
		return;
	p_delta *= speed_scale;

	// A counter and not a flag, because a signal handler may call seek(), which raises it again
	// inside this walk. Only when the outermost walk ends is the list open to changes.
	pending_update++;
	for (List<InterpolateData>::Element *E = interpolates.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		if (!data.active || data.finish)
			continue;

		Object *object = ObjectDB::get_instance(data.id);
		if (!object) {
			// Its object is gone: the interpolation is over, silently.
			data.finish = true;
			continue;
		}

		// With <=, an entry without delay also counts as waiting while elapsed is 0, so it gets
		// its tween_start on the first step.
		bool prev_delaying = data.elapsed <= data.delay;
		data.elapsed += p_delta;
		if (data.elapsed < data.delay)
			continue;
		if (prev_delaying)
			emit_signal("tween_start", object, String(data.key_name));

		// Elapsed is cut to the exact end, so the last step lands on the final value. With delay 1
		// and duration 2, a step from 2.9 to 3.1 becomes 3 and t is 1.
		if (data.elapsed >= data.delay + data.duration) {
			data.elapsed = data.delay + data.duration;
			data.finish = true;
		}

		if (data.type == INTER_CALLBACK) {
			// A callback waits for its whole duration and is called on the step that finishes it;
			// no tween_step is sent for it.
			if (data.finish) {
				const Variant *argptr[CALLBACK_ARGS_MAX];
				for (int i = 0; i < data.args; i++)
					argptr[i] = &data.arg[i];
				// The deferred form goes through the message queue by id, so the method runs after
				// this walk and not inside it.
				if (data.call_deferred) {
					MessageQueue::get_singleton()->push_call(data.id, data.key, argptr, data.args, true);
				} else {
					Variant::CallError ce;
					object->call(data.key, argptr, data.args, ce);
					if (ce.error != Variant::CallError::CALL_OK)
						ERR_PRINTS("Error calling method from tween: " + Variant::get_call_error_text(object, data.key, argptr, data.args, ce));
				}
			}
		} else {
			Variant result = _run_equation(data);
			_apply_value(data, result);
			emit_signal("tween_step", object, String(data.key_name), data.elapsed, result);
		}

		if (data.finish) {
			// The signal may have freed the object.
			object = ObjectDB::get_instance(data.id);
			emit_signal("tween_complete", object ? Variant(object) : Variant(), String(data.key_name));
		}
	}
	pending_update--;

	// Entries halted by stop() are not finished, so they keep the tween active. An empty list
	// counts as finished.
	bool all_finished = true;
	for (List<InterpolateData>::Element *E = interpolates.front(); E; E = E->next()) {
		if (!E->get().finish) {
			all_finished = false;
			break;
		}
	}
	if (all_finished) {
		// Repeating rewinds all entries together, once the longest is done; shorter ones wait at
		// their final values until then.
		if (repeat)
			reset_all();
		else
			set_active(false);
	}
}

// Turns on the callback of the chosen mode and turns off the other, so a frame is not processed
// twice. p_force gets past the early return; set_active() needs it because active has changed and
// is part of the condition.
void Tween::_set_process(bool p_process, bool p_force) {
	if (processing == p_process && !p_force)
		return;
	switch (tween_process_mode) {
		case TWEEN_PROCESS_FIXED:
			set_fixed_process(p_process && active);
			set_process(false);
			break;
		case TWEEN_PROCESS_IDLE:
			set_process(p_process && active);
			set_fixed_process(false);
			break;
	}
	processing = p_process;
}

void Tween::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (!processing) {
				set_fixed_process(false);
				set_process(false);
			}
		} break;
		case NOTIFICATION_PROCESS: {
			if (tween_process_mode == TWEEN_PROCESS_FIXED)
				break;
			if (processing)
				_tween_process(get_process_delta_time());
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			if (tween_process_mode == TWEEN_PROCESS_IDLE)
				break;
			if (processing)
				_tween_process(get_fixed_process_delta_time());
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Leaving the tree drops all interpolations, so they have to be added again after the
			// node returns. During a walk the removal is deferred.
			remove_all();
		} break;
	}
}

// ---------------------------------------------------------------------------
// Control

bool Tween::is_active() const {
	return active;
}

void Tween::set_active(bool p_active) {
	if (active == p_active)
		return;
	active = p_active;
	_set_process(active, true);
}

bool Tween::is_repeat() const {
	return repeat;
}

void Tween::set_repeat(bool p_repeat) {
	repeat = p_repeat;
}

void Tween::set_tween_process_mode(TweenProcessMode p_mode) {
	if (tween_process_mode == p_mode)
		return;
	// Processing is switched off under the old mode and on again under the new one. The state is
	// saved first because _set_process(false) clears it, and with it cleared the second call is
	// not skipped as redundant.
	bool pr = processing;
	if (pr)
		_set_process(false);
	tween_process_mode = p_mode;
	if (pr)
		_set_process(true);
}

Tween::TweenProcessMode Tween::get_tween_process_mode() const {
	return tween_process_mode;
}

void Tween::set_speed(float p_speed) {
	speed_scale = p_speed;
}

float Tween::get_speed() const {
	return speed_scale;
}

// Only activates the tween. Finished entries are not rewound, so starting again after the end
// needs reset_all() or seek() first; otherwise the next processed frame deactivates the tween once
// more.
bool Tween::start() {
	set_active(true);
	return true;
}

// Rewinds the entries of this object whose key equals the full path or method name they were added
// with: "position" does not match "position:x". The tween is not activated and stopped entries
// stay stopped.
bool Tween::reset(Object *p_object, const String &p_key) {
	for (List<InterpolateData>::Element *E = interpolates.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		if (ObjectDB::get_instance(data.id) != p_object || String(data.key_name) != p_key)
			continue;
		data.elapsed = 0;
		data.finish = false;
		// The initial value is applied at once only without a delay; a delayed entry leaves the
		// object untouched until its turn comes. Callbacks have no value to apply.
		if (data.delay == 0 && data.type != INTER_CALLBACK)
			_apply_value(data, data.initial_val);
	}
	return true;
}

bool Tween::reset_all() {
	for (List<InterpolateData>::Element *E = interpolates.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		data.elapsed = 0;
		data.finish = false;
		if (data.delay == 0 && data.type != INTER_CALLBACK)
			_apply_value(data, data.initial_val);
	}
	return true;
}

// Halts the matching entries where they are, keeping elapsed, while the tween goes on with the
// others. resume() continues them from the same point.
bool Tween::stop(Object *p_object, const String &p_key) {
	for (List<InterpolateData>::Element *E = interpolates.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		if (ObjectDB::get_instance(data.id) == p_object && String(data.key_name) == p_key)
			data.active = false;
	}
	return true;
}

// Halts the tween and each entry in it. start() alone does not undo this, since it leaves the
// entries inactive; resume_all() does.
bool Tween::stop_all() {
	set_active(false);
	for (List<InterpolateData>::Element *E = interpolates.front(); E; E = E->next())
		E->get().active = false;
	return true;
}

// Also activates the tween as a whole. An entry that has finished stays finished, because only its
// active flag is set.
bool Tween::resume(Object *p_object, const String &p_key) {
	set_active(true);
	for (List<InterpolateData>::Element *E = interpolates.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		if (ObjectDB::get_instance(data.id) == p_object && String(data.key_name) == p_key)
			data.active = true;
	}
	return true;
}

bool Tween::resume_all() {
	set_active(true);
	for (List<InterpolateData>::Element *E = interpolates.front(); E; E = E->next())
		E->get().active = true;
	return true;
}

bool Tween::remove(Object *p_object, const String &p_key) {
	if (pending_update != 0) {
		// Not while the list is being walked: after this frame.
		call_deferred("remove", p_object, p_key);
		return true;
	}
	for (List<InterpolateData>::Element *E = interpolates.front(); E;) {
		// The next element is fetched before the erase, which destroys E.
		List<InterpolateData>::Element *N = E->next();
		InterpolateData &data = E->get();
		if (ObjectDB::get_instance(data.id) == p_object && String(data.key_name) == p_key)
			interpolates.erase(E);
		E = N;
	}
	return true;
}

// During a walk the whole call is put off, so the tween stays active and its list filled until the
// deferred call runs.
bool Tween::remove_all() {
	if (pending_update != 0) {
		call_deferred("remove_all");
		return true;
	}
	set_active(false);
	interpolates.clear();
	return true;
}

// Puts every entry at the same time, counted from the start and including its delay, and applies
// the values at once. Stopped entries move too. No signals are sent and the tween is not
// activated. The walk is guarded by pending_update because setters and methods run from it.
bool Tween::seek(float p_time) {
	pending_update++;
	for (List<InterpolateData>::Element *E = interpolates.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		data.elapsed = p_time;
		// Still in its delay: the object keeps the value it has, and the initial one is not
		// written.
		if (data.elapsed < data.delay) {
			data.finish = false;
			continue;
		}
		if (data.elapsed >= data.delay + data.duration) {
			// Marked finished, so processing passes over this entry from now on; a callback
			// skipped this way needs reset() or an earlier seek() before it can fire.
			data.finish = true;
			data.elapsed = data.delay + data.duration;
		} else {
			data.finish = false;
		}
		if (data.type == INTER_CALLBACK)
			continue; // seeking calls nothing
		_apply_value(data, _run_equation(data));
	}
	pending_update--;
	return true;
}

// Reports the entry that has advanced furthest. Elapsed stops at each entry's own end, so the
// longest ones decide the result; an empty list gives 0.
float Tween::tell() const {
	float pos = 0;
	for (const List<InterpolateData>::Element *E = interpolates.front(); E; E = E->next())
		pos = MAX(pos, E->get().elapsed);
	return pos;
}

float Tween::get_runtime() const {
	float runtime = 0;
	for (const List<InterpolateData>::Element *E = interpolates.front(); E; E = E->next())
		runtime = MAX(runtime, E->get().delay + E->get().duration);
	return runtime;
}

// ---------------------------------------------------------------------------
// Adding interpolations

bool Tween::_check_values(const Variant &p_initial, const Variant &p_final) const {
	Variant::Type a = p_initial.get_type(), b = p_final.get_type();
	if (a == b)
		return true;
	return (a == Variant::INT || a == Variant::REAL) && (b == Variant::INT || b == Variant::REAL);
}

// The single way into the list. It refuses during a walk, so a signal handler or a called method
// that adds an interpolation gets false back, and nothing is queued for later.
bool Tween::_push(const InterpolateData &p_data) {
	if (pending_update != 0) {
		ERR_EXPLAIN("Interpolations cannot be added while the tween is being processed");
		ERR_FAIL_V(false);
	}
	interpolates.push_back(p_data);
	return true;
}

bool Tween::interpolate_property(Object *p_object, const NodePath &p_property, const Variant &p_initial_val, const Variant &p_final_val, float p_duration, TransitionType p_trans_type, EaseType p_ease_type, float p_delay) {
	ERR_FAIL_COND_V(p_object == nullptr, false);
	ERR_FAIL_COND_V(!_check_values(p_initial_val, p_final_val), false);
	ERR_FAIL_COND_V(p_duration < 0 || p_delay < 0, false);
	ERR_FAIL_INDEX_V(p_trans_type, TRANS_COUNT, false);
	ERR_FAIL_INDEX_V(p_ease_type, EASE_COUNT, false);

	InterpolateData data;
	data.type = INTER_PROPERTY;
	data.id = p_object->get_instance_ID();
	_split_path(p_property, data.key, data.subkeys);
	data.key_name = String(p_property);
	bool valid = false;
	// A trial read, made only for its validity: a wrong path fails here, when it is added, and not
	// on every frame.
	_get_value(p_object, data.key, data.subkeys, &valid);
	ERR_FAIL_COND_V(!valid, false);
	data.initial_val = p_initial_val;
	data.final_val = p_final_val;
	data.duration = p_duration;
	data.trans_type = p_trans_type;
	data.ease_type = p_ease_type;
	data.delay = p_delay;
	return _push(data);
}

bool Tween::interpolate_method(Object *p_object, const StringName &p_method, const Variant &p_initial_val, const Variant &p_final_val, float p_duration, TransitionType p_trans_type, EaseType p_ease_type, float p_delay) {
	ERR_FAIL_COND_V(p_object == nullptr, false);
	ERR_FAIL_COND_V(!_check_values(p_initial_val, p_final_val), false);
	ERR_FAIL_COND_V(p_duration < 0 || p_delay < 0, false);
	ERR_FAIL_INDEX_V(p_trans_type, TRANS_COUNT, false);
	ERR_FAIL_INDEX_V(p_ease_type, EASE_COUNT, false);
	// Only the existence of the method is checked here. Wrong arguments show up as an error when
	// it is called during processing.
	ERR_FAIL_COND_V(!p_object->has_method(p_method), false);

	InterpolateData data;
	data.type = INTER_METHOD;
	data.id = p_object->get_instance_ID();
	data.key = p_method;
	data.key_name = p_method;
	data.initial_val = p_initial_val;
	data.final_val = p_final_val;
	data.duration = p_duration;
	data.trans_type = p_trans_type;
	data.ease_type = p_ease_type;
	data.delay = p_delay;
	return _push(data);
}

// Shared by the typed and the script forms. The duration is the waiting time before the call.
// Arguments are copied into the entry, since the caller's pointers need not live that long; those
// beyond CALLBACK_ARGS_MAX are dropped.
bool Tween::_add_callback(Object *p_object, float p_duration, const String &p_callback, const Variant **p_args, int p_argcount, bool p_deferred) {
	ERR_FAIL_COND_V(p_object == nullptr, false);
	ERR_FAIL_COND_V(p_duration < 0, false);
	ERR_FAIL_COND_V(!p_object->has_method(p_callback), false);

	InterpolateData data;
	data.type = INTER_CALLBACK;
	data.call_deferred = p_deferred;
	data.id = p_object->get_instance_ID();
	data.key = p_callback;
	data.key_name = p_callback;
	data.duration = p_duration;
	data.args = 0;
	for (int i = 0; i < p_argcount && i < CALLBACK_ARGS_MAX; i++) {
		data.arg[i] = *p_args[i];
		data.args++;
	}
	return _push(data);
}

// Counts up to the first null, as omitted arguments arrive as null: (1, null, 3) counts as 1. The
// limit is the five arguments that VARIANT_ARG_DECLARE declares.
static int _count_args(const Variant **p_args) {
	int n = 0;
	while (n < 5 && p_args[n]->get_type() != Variant::NIL)
		n++;
	return n;
}

bool Tween::interpolate_callback(Object *p_object, float p_duration, const String &p_callback, VARIANT_ARG_DECLARE) {
	VARIANT_ARGPTRS;
	return _add_callback(p_object, p_duration, p_callback, argptr, _count_args(argptr), false);
}

bool Tween::interpolate_deferred_callback(Object *p_object, float p_duration, const String &p_callback, VARIANT_ARG_DECLARE) {
	VARIANT_ARGPTRS;
	return _add_callback(p_object, p_duration, p_callback, argptr, _count_args(argptr), true);
}

// Script form with a free number of arguments: object, duration and method name, then those for
// the callback. The real count is passed on, so a null argument is kept here, unlike in the typed
// form. A refusal by _add_callback() is told by the returned false, while r_error stays at
// CALL_OK.
Variant Tween::_interpolate_callback_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_argcount < 3) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = 3;
		return false;
	}
	r_error.error = Variant::CallError::CALL_OK;
	Object *obj = *p_args[0];
	return _add_callback(obj, *p_args[1], *p_args[2], p_args + 3, p_argcount - 3, false);
}

Variant Tween::_interpolate_deferred_callback_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_argcount < 3) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = 3;
		return false;
	}
	r_error.error = Variant::CallError::CALL_OK;
	Object *obj = *p_args[0];
	return _add_callback(obj, *p_args[1], *p_args[2], p_args + 3, p_argcount - 3, true);
}

bool Tween::follow_property(Object *p_object, const NodePath &p_property, const Variant &p_initial_val, Object *p_target, const NodePath &p_target_property, float p_duration, TransitionType p_trans_type, EaseType p_ease_type, float p_delay) {
	ERR_FAIL_COND_V(p_object == nullptr || p_target == nullptr, false);
	ERR_FAIL_COND_V(p_duration < 0 || p_delay < 0, false);
	ERR_FAIL_INDEX_V(p_trans_type, TRANS_COUNT, false);
	ERR_FAIL_INDEX_V(p_ease_type, EASE_COUNT, false);

	InterpolateData data;
	data.type = FOLLOW_PROPERTY;
	data.id = p_object->get_instance_ID();
	_split_path(p_property, data.key, data.subkeys);
	data.key_name = String(p_property);
	bool valid = false;
	_get_value(p_object, data.key, data.subkeys, &valid);
	ERR_FAIL_COND_V(!valid, false);
	data.target_id = p_target->get_instance_ID();
	_split_path(p_target_property, data.target_key, data.target_subkeys);
	// The target's present value stands in for the final value: it serves the type check and is
	// the end value until _run_equation() reads the target again.
	Variant target_val = _get_value(p_target, data.target_key, data.target_subkeys, &valid);
	ERR_FAIL_COND_V(!valid, false);
	ERR_FAIL_COND_V(!_check_values(p_initial_val, target_val), false);
	data.initial_val = p_initial_val;
	data.final_val = target_val;
	data.duration = p_duration;
	data.trans_type = p_trans_type;
	data.ease_type = p_ease_type;
	data.delay = p_delay;
	return _push(data);
}

void Tween::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("is_active"), &Tween::is_active);
	ObjectTypeDB::bind_method(_MD("set_active", "active"), &Tween::set_active);
	ObjectTypeDB::bind_method(_MD("is_repeat"), &Tween::is_repeat);
	ObjectTypeDB::bind_method(_MD("set_repeat", "repeat"), &Tween::set_repeat);
	ObjectTypeDB::bind_method(_MD("set_speed", "speed"), &Tween::set_speed);
	ObjectTypeDB::bind_method(_MD("get_speed"), &Tween::get_speed);
	ObjectTypeDB::bind_method(_MD("set_tween_process_mode", "mode"), &Tween::set_tween_process_mode);
	ObjectTypeDB::bind_method(_MD("get_tween_process_mode"), &Tween::get_tween_process_mode);

	ObjectTypeDB::bind_method(_MD("start"), &Tween::start);
	ObjectTypeDB::bind_method(_MD("reset", "object", "key"), &Tween::reset);
	ObjectTypeDB::bind_method(_MD("reset_all"), &Tween::reset_all);
	ObjectTypeDB::bind_method(_MD("stop", "object", "key"), &Tween::stop);
	ObjectTypeDB::bind_method(_MD("stop_all"), &Tween::stop_all);
	ObjectTypeDB::bind_method(_MD("resume", "object", "key"), &Tween::resume);
	ObjectTypeDB::bind_method(_MD("resume_all"), &Tween::resume_all);
	// The bound names "remove" and "remove_all" are also those used by call_deferred() in the
	// methods themselves, so renaming them here would break removal during a walk.
	ObjectTypeDB::bind_method(_MD("remove", "object", "key"), &Tween::remove);
	ObjectTypeDB::bind_method(_MD("remove_all"), &Tween::remove_all);
	ObjectTypeDB::bind_method(_MD("seek", "time"), &Tween::seek);
	ObjectTypeDB::bind_method(_MD("tell"), &Tween::tell);
	ObjectTypeDB::bind_method(_MD("get_runtime"), &Tween::get_runtime);

	ObjectTypeDB::bind_method(_MD("interpolate_property", "object", "property", "initial_val", "final_val", "duration", "trans_type", "ease_type", "delay"), &Tween::interpolate_property, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("interpolate_method", "object", "method", "initial_val", "final_val", "duration", "trans_type", "ease_type", "delay"), &Tween::interpolate_method, DEFVAL(0));
	{
		MethodInfo mi;
		mi.name = "interpolate_callback";
		// Bound as native methods because the number of arguments varies; the bound function
		// receives them as an array and checks the count itself.
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "interpolate_callback:bool", &Tween::_interpolate_callback_bind, mi);
	}
	{
		MethodInfo mi;
		mi.name = "interpolate_deferred_callback";
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "interpolate_deferred_callback:bool", &Tween::_interpolate_deferred_callback_bind, mi);
	}
	ObjectTypeDB::bind_method(_MD("follow_property", "object", "property", "initial_val", "target", "target_property", "duration", "trans_type", "ease_type", "delay"), &Tween::follow_property, DEFVAL(0));

	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "playback/repeat"), "set_repeat", "is_repeat");
	// The hint names stand for enum values by position, so their order must follow
	// TweenProcessMode.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "playback/process_mode", PROPERTY_HINT_ENUM, "Fixed,Idle"), "set_tween_process_mode", "get_tween_process_mode");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "playback/speed", PROPERTY_HINT_RANGE, "-64,64,0.01"), "set_speed", "get_speed");

	ADD_SIGNAL(MethodInfo("tween_start", PropertyInfo(Variant::OBJECT, "object"), PropertyInfo(Variant::STRING, "key")));
	ADD_SIGNAL(MethodInfo("tween_step", PropertyInfo(Variant::OBJECT, "object"), PropertyInfo(Variant::STRING, "key"), PropertyInfo(Variant::REAL, "elapsed"), PropertyInfo(Variant::OBJECT, "value")));
	ADD_SIGNAL(MethodInfo("tween_complete", PropertyInfo(Variant::OBJECT, "object"), PropertyInfo(Variant::STRING, "key")));

	BIND_CONSTANT(TWEEN_PROCESS_FIXED);
	BIND_CONSTANT(TWEEN_PROCESS_IDLE);
	BIND_CONSTANT(TRANS_LINEAR);
	BIND_CONSTANT(TRANS_SINE);
	BIND_CONSTANT(TRANS_QUINT);
	BIND_CONSTANT(TRANS_QUART);
	BIND_CONSTANT(TRANS_QUAD);
	BIND_CONSTANT(TRANS_EXPO);
	BIND_CONSTANT(TRANS_ELASTIC);
	BIND_CONSTANT(TRANS_CUBIC);
	BIND_CONSTANT(TRANS_CIRC);
	BIND_CONSTANT(TRANS_BOUNCE);
	BIND_CONSTANT(TRANS_BACK);
	BIND_CONSTANT(EASE_IN);
	BIND_CONSTANT(EASE_OUT);
	BIND_CONSTANT(EASE_IN_OUT);
	BIND_CONSTANT(EASE_OUT_IN);
}

Tween::Tween() {
}

Tween::~Tween() {
}
