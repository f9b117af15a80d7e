/*
 * Stores an animation as a list of tracks and answers two questions about a moment in time: what
 * value a track has there, and which of its keys a time step passes over. Tracks are held as base
 * pointers owned by this object, and each access checks the stored type before casting to the
 * concrete track. Searches are binary and rely on keys being in ascending time order, which
 * insertion keeps. Sampling finds the keys on either side of the time, eases the fraction between
 * them and blends their values, while key windows return index ranges instead. Both take their end
 * and wrapping rules from the shared length and loop settings.
 */
#include "scene/resources/animation.h"

#include "core/dictionary.h"
#include "core/math/aabb.h"
#include "core/math/math_2d.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"

#include <math.h>

// ---------------------------------------------------------------------------
// Serialization

bool Animation::_set(const StringName &p_name, const Variant &p_value) {
	// Property names have the form "tracks/2/path": slice 1 is the track index and slice 2 the
	// field. Returning false for other names tells the object system that the property was not
	// handled here.
	String name = p_name;
	if (!name.begins_with("tracks/"))
		return false;

	int track = name.get_slicec('/', 1).to_int();
	String what = name.get_slicec('/', 2);

	// An index equal to the track count, together with "type", appends a new track. When loading,
	// the type of each track must therefore arrive before its other fields and in index order:
	// "tracks/0/type" on an empty animation creates track 0, whereas "tracks/0/path" would fail
	// the index check below.
	if (tracks.size() == track && what == "type") {
		String type = p_value;
		if (type == "transform")
			add_track(TYPE_TRANSFORM);
		else if (type == "value")
			add_track(TYPE_VALUE);
		else if (type == "method")
			add_track(TYPE_METHOD);
		else
			return false;
		return true;
	}

	ERR_FAIL_INDEX_V(track, tracks.size(), false);

	if (what == "type") {
		// The type of an existing track is given once, when it is made.
		return true;
	} else if (what == "path") {
		track_set_path(track, p_value);
	} else if (what == "interp") {
		// The cast accepts any integer; the range check is in track_set_interpolation_type. An
		// out-of-range value is rejected there with an error and the old mode stays, although this
		// method still returns true.
		track_set_interpolation_type(track, InterpolationType((int)p_value));
	} else if (what == "imported") {
		track_set_imported(track, p_value);
	} else if (what == "keys" || what == "key_values") {
		Track *t = tracks[track];
		if (t->type == TYPE_TRANSFORM) {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			DVector<float> values = p_value;
			int vcount = values.size();
			// Transform keys are packed as 12 floats each: time, transition, three for location,
			// four for rotation and three for scale. 24 floats make two keys, while 25 are refused
			// before the stored keys are touched.
			ERR_FAIL_COND_V(vcount%12, false);

			int kcount = vcount / 12;
			tt->transforms.resize(kcount);
			for (int i = 0; i < kcount; i++) {
				// Offset of this key's first float; key 2 starts at 24. The layout must stay the
				// same as the one _get writes, or saved animations would load with mixed-up
				// fields. Keys are stored in the order given, without sorting, so the data has to
				// be in ascending time already for _find to work.
				const int o = i * 12;
				TKey<TransformKey> &tk = tt->transforms[i];
				tk.time = values[o + 0];
				tk.transition = values[o + 1];
				tk.value.loc = Vector3(values[o + 2], values[o + 3], values[o + 4]);
				tk.value.rot = Quat(values[o + 5], values[o + 6], values[o + 7], values[o + 8]);
				tk.value.scale = Vector3(values[o + 9], values[o + 10], values[o + 11]);
			}
		} else if (t->type == TYPE_VALUE) {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			Dictionary d = p_value;
			ERR_FAIL_COND_V(!d.has("times"), false);
			ERR_FAIL_COND_V(!d.has("values"), false);
			// "cont" is a yes/no form of the update mode that _get never writes. "update" is read
			// after it, so it wins when both are present.
			if (d.has("cont")) {
				bool v = d["cont"];
				vt->update_mode = v ? UPDATE_CONTINUOUS : UPDATE_DISCRETE;
			}
			if (d.has("update")) {
				int um = d["update"];
				// Clamped to the three update modes, so the cast below cannot produce a value
				// outside the enum: 7 becomes 2 and -1 becomes 0.
				if (um < 0)
					um = 0;
				else if (um > 2)
					um = 2;
				vt->update_mode = UpdateMode(um);
			}

			DVector<float> times = d["times"];
			Array values = d["values"];
			// The size checks come before the resize, so a dictionary whose lists differ in length
			// leaves the existing keys as they were.
			ERR_FAIL_COND_V(times.size()!=values.size(), false);

			int valcount = times.size();
			DVector<float> transitions;
			if (d.has("transitions")) {
				transitions = d["transitions"];
				ERR_FAIL_COND_V(transitions.size()!=valcount, false);
			}

			vt->values.resize(valcount);
			for (int i = 0; i < valcount; i++) {
				vt->values[i].time = times[i];
				// Transitions are optional in the data. Without them each key gets 1.0, which
				// _interpolate treats as no easing.
				vt->values[i].transition = transitions.size() ? transitions[i] : 1.0f;
				vt->values[i].value = values[i];
			}
		} else {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			Dictionary d = p_value;
			ERR_FAIL_COND_V(!d.has("times"), false);
			ERR_FAIL_COND_V(!d.has("values"), false);

			DVector<float> times = d["times"];
			Array values = d["values"];
			ERR_FAIL_COND_V(times.size()!=values.size(), false);

			int valcount = times.size();
			DVector<float> transitions;
			if (d.has("transitions")) {
				transitions = d["transitions"];
				ERR_FAIL_COND_V(transitions.size()!=valcount, false);
			}

			// The old keys are dropped only after the checks above have passed. The new ones are
			// then appended in the order given, so here too the times must already ascend.
			mt->methods.clear();
			for (int i = 0; i < valcount; i++) {
				Dictionary kd = values[i];
				MethodKey mk;
				mk.time = times[i];
				mk.transition = transitions.size() ? transitions[i] : 1.0f;
				// Loading is more lenient than track_insert_key: a key without "method" gets an
				// empty name and one without "args" gets no parameters, where the insert call
				// would refuse both.
				mk.method = kd.has("method") ? StringName(String(kd["method"])) : StringName();
				if (kd.has("args")) {
					Array args = kd["args"];
					for (int j = 0; j < args.size(); j++)
						mk.params.push_back(args[j]);
				}
				mt->methods.push_back(mk);
			}
		}
		// Only the key data needs this signal here, because it is written directly into the track.
		// The path and interpolation branches go through setters that emit it themselves.
		emit_changed();
	} else {
		return false;
	}
	return true;
}

// Counterpart of _set, which must be able to read whatever is produced here. Only "keys" is
// answered for key data; "key_values" is a name that _set alone accepts.
bool Animation::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (!name.begins_with("tracks/"))
		return false;

	int track = name.get_slicec('/', 1).to_int();
	String what = name.get_slicec('/', 2);
	ERR_FAIL_INDEX_V(track, tracks.size(), false);
	const Track *t = tracks[track];

	if (what == "type") {
		switch (t->type) {
			case TYPE_TRANSFORM: r_ret = "transform"; break;
			case TYPE_VALUE: r_ret = "value"; break;
			case TYPE_METHOD: r_ret = "method"; break;
		}
	} else if (what == "path") {
		r_ret = t->path;
	} else if (what == "interp") {
		r_ret = (int)t->interpolation;
	} else if (what == "imported") {
		r_ret = t->imported;
	} else if (what == "keys") {
		if (t->type == TYPE_TRANSFORM) {
			const TransformTrack *tt = static_cast<const TransformTrack *>(t);
			DVector<float> keys;
			int kcount = tt->transforms.size();
			keys.resize(kcount * 12);
			for (int i = 0; i < kcount; i++) {
				const TKey<TransformKey> &tk = tt->transforms[i];
				// The order of these 12 values is the storage format that _set unpacks by offset.
				// Adding or moving a field means changing both sides and the factor 12.
				const float v[12] = { tk.time, tk.transition, tk.value.loc.x, tk.value.loc.y, tk.value.loc.z,
					tk.value.rot.x, tk.value.rot.y, tk.value.rot.z, tk.value.rot.w,
					tk.value.scale.x, tk.value.scale.y, tk.value.scale.z };
				for (int j = 0; j < 12; j++)
					keys.set(i * 12 + j, v[j]);
			}
			r_ret = keys;
		} else if (t->type == TYPE_VALUE) {
			const ValueTrack *vt = static_cast<const ValueTrack *>(t);
			Dictionary d;
			DVector<float> times, transitions;
			Array values;
			int n = vt->values.size();
			times.resize(n);
			transitions.resize(n);
			values.resize(n);
			for (int i = 0; i < n; i++) {
				times.set(i, vt->values[i].time);
				// Transitions are written for each key even when they are all 1.0, so the three
				// lists have equal length and pass the size checks in _set.
				transitions.set(i, vt->values[i].transition);
				values[i] = vt->values[i].value;
			}
			d["times"] = times;
			d["transitions"] = transitions;
			d["values"] = values;
			d["update"] = (int)vt->update_mode;
			r_ret = d;
		} else {
			const MethodTrack *mt = static_cast<const MethodTrack *>(t);
			Dictionary d;
			DVector<float> times, transitions;
			Array values;
			int n = mt->methods.size();
			times.resize(n);
			transitions.resize(n);
			values.resize(n);
			for (int i = 0; i < n; i++) {
				const MethodKey &mk = mt->methods[i];
				times.set(i, mk.time);
				transitions.set(i, mk.transition);
				Dictionary kd;
				// The name is stored as a plain String, and _set turns it back into a StringName.
				kd["method"] = String(mk.method);
				Array args;
				for (int j = 0; j < mk.params.size(); j++)
					args.push_back(mk.params[j]);
				kd["args"] = args;
				values[i] = kd;
			}
			d["times"] = times;
			d["transitions"] = transitions;
			d["values"] = values;
			r_ret = d;
		}
	} else {
		return false;
	}
	return true;
}

// Lists five properties per track. "type" has to stay first, because _set creates the track when
// it sees that name and rejects the other fields of a track that does not exist yet.
// PROPERTY_USAGE_NOEDITOR keeps them saved with the resource but out of the inspector.
void Animation::_get_property_list(List<PropertyInfo> *p_list) const {
	for (int i = 0; i < tracks.size(); i++) {
		String base = "tracks/" + itos(i);
		p_list->push_back(PropertyInfo(Variant::STRING, base + "/type", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
		p_list->push_back(PropertyInfo(Variant::NODE_PATH, base + "/path", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
		p_list->push_back(PropertyInfo(Variant::INT, base + "/interp", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
		p_list->push_back(PropertyInfo(Variant::BOOL, base + "/imported", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
		// Must match what _get returns for "keys": a flat float array for transform tracks and a
		// dictionary for value and method tracks.
		Variant::Type kt = tracks[i]->type == TYPE_TRANSFORM ? Variant::REAL_ARRAY : Variant::DICTIONARY;
		p_list->push_back(PropertyInfo(kt, base + "/keys", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
	}
}

// ---------------------------------------------------------------------------
// Tracks

int Animation::add_track(TrackType p_type, int p_at_pos) {
	// A negative or too large position means the end of the list, so the script default of -1
	// appends. The returned index is the position really used. Inserting in the middle shifts the
	// later tracks up by one, which makes indices held by callers stale.
	if (p_at_pos < 0 || p_at_pos >= tracks.size())
		p_at_pos = tracks.size();

	Track *t = nullptr;
	switch (p_type) {
		case TYPE_TRANSFORM:
			t = memnew(TransformTrack);
			break;
		case TYPE_VALUE:
			t = memnew(ValueTrack);
			break;
		case TYPE_METHOD:
			t = memnew(MethodTrack);
			break;
		// Nothing has been inserted or signalled at this point, so the list is unchanged when -1
		// is returned.
		default:
			ERR_PRINT("Unknown track type");
			return -1;
	}
	tracks.insert(p_at_pos, t);
	emit_changed();
	return p_at_pos;
}

// The track is freed first, while its pointer can still be read from the list, and then its slot
// is removed. Later tracks move down by one index.
void Animation::remove_track(int p_track) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	memdelete(tracks[p_track]);
	tracks.remove(p_track);
	emit_changed();
}

int Animation::get_track_count() const {
	return tracks.size();
}

Animation::TrackType Animation::track_get_type(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), TYPE_TRANSFORM);
	return tracks[p_track]->type;
}

void Animation::track_set_path(int p_track, const NodePath &p_path) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	tracks[p_track]->path = p_path;
	emit_changed();
}

NodePath Animation::track_get_path(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), NodePath());
	return tracks[p_track]->path;
}

// Returns the first match. Several tracks may share one path, for instance a value and a method
// track on the same node, and the later ones are not found this way.
int Animation::find_track(const NodePath &p_path) const {
	for (int i = 0; i < tracks.size(); i++) {
		if (tracks[i]->path == p_path)
			return i;
	}
	return -1;
}

void Animation::track_move_up(int p_track) {
	// Up means later in the list (drawn above in an editor).
	if (p_track >= 0 && p_track < (tracks.size() - 1)) {
		// Only the two pointers are swapped, so the tracks and their keys stay where they are in
		// memory. The last track and invalid indices are left alone without an error, but the
		// changed signal is still sent.
		Track *t = tracks[p_track];
		tracks[p_track] = tracks[p_track + 1];
		tracks[p_track + 1] = t;
	}
	emit_changed();
}

void Animation::track_move_down(int p_track) {
	if (p_track > 0 && p_track < tracks.size()) {
		Track *t = tracks[p_track];
		tracks[p_track] = tracks[p_track - 1];
		tracks[p_track - 1] = t;
	}
	emit_changed();
}

// Sets a marker only and, unlike the path and interpolation setters, does not emit the changed
// signal.
void Animation::track_set_imported(int p_track, bool p_imported) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	tracks[p_track]->imported = p_imported;
}

bool Animation::track_is_imported(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), false);
	return tracks[p_track]->imported;
}

void Animation::track_set_interpolation_type(int p_track, InterpolationType p_interp) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	// The index check doubles as an enum range check: the three interpolation modes are 0 to 2.
	ERR_FAIL_INDEX(p_interp, 3);
	tracks[p_track]->interpolation = p_interp;
	emit_changed();
}

Animation::InterpolationType Animation::track_get_interpolation_type(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), INTERPOLATION_NEAREST);
	return tracks[p_track]->interpolation;
}

// ---------------------------------------------------------------------------
// Keys

template <class K>
int Animation::_insert(float p_time, Vector<K> &p_keys, const K &p_value) {
	// Walks back from the end to the place that keeps times ascending, so adding keys in time
	// order takes a single step. With keys at 0, 1 and 2, a key at 1.5 passes the one at 2, stops
	// behind the one at 1 and gets index 2. A key at exactly the same time is replaced as a whole,
	// so a track never gains a duplicate time here. The returned index is that of the new or
	// replaced key.
	int idx = p_keys.size();
	while (true) {
		if (idx == 0 || p_keys[idx - 1].time < p_time) {
			p_keys.insert(idx, p_value);
			return idx;
		} else if (p_keys[idx - 1].time == p_time) {
			p_keys[idx - 1] = p_value;
			return idx - 1;
		}
		idx--;
	}
	return -1;
}

// Binary search for the last key at or before p_time. Returns -2 for an empty list and -1 when
// p_time lies before the first key, so callers can tell the two apart. Requires ascending times.
template <class K>
int Animation::_find(const Vector<K> &p_keys, float p_time) {
	int len = p_keys.size();
	if (len == 0)
		return -2;

	const K *keys = p_keys.ptr();
	int low = 0;
	int high = len - 1;
	int middle = 0;
	while (low <= high) {
		middle = (low + high) / 2;
		if (p_time == keys[middle].time)
			return middle;
		else if (p_time < keys[middle].time)
			high = middle - 1;
		else
			low = middle + 1;
	}
	// Without an exact hit the search may stop on the key just after p_time, so it steps back one.
	// With times 0, 1 and 2 and p_time 1.5, middle ends at 2 and becomes 1; with p_time -1 it ends
	// at 0 and becomes -1.
	if (keys[middle].time > p_time)
		middle--;
	return middle;
}

int Animation::transform_track_insert_key(int p_track, float p_time, const Vector3 &p_loc, const Quat &p_rot, const Vector3 &p_scale) {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_TRANSFORM, -1);

	// The transition is not a parameter and keeps the default of the key type. Since _insert
	// replaces a key at the same time completely, a transition set on the old key is lost as well;
	// track_insert_key sets it again afterwards.
	TKey<TransformKey> tkey;
	tkey.time = p_time;
	tkey.value.loc = p_loc;
	tkey.value.rot = p_rot;
	tkey.value.scale = p_scale;
	int ret = _insert(p_time, static_cast<TransformTrack *>(t)->transforms, tkey);
	emit_changed();
	return ret;
}

// Takes the key in the same shape that track_get_key_value returns: a dictionary with "loc", "rot"
// and "scale" for transforms, the bare value for value tracks, and a dictionary with "method" and
// "args" for method tracks.
void Animation::track_insert_key(int p_track, float p_time, const Variant &p_key, float p_transition) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];

	switch (t->type) {
		case TYPE_TRANSFORM: {
			Dictionary d = p_key;
			Vector3 loc;
			if (d.has("loc"))
				loc = d["loc"];
			Quat rot;
			if (d.has("rot"))
				rot = d["rot"];
			// A key without a scale keeps the node's size.
			Vector3 scale(1, 1, 1);
			if (d.has("scale"))
				scale = d["scale"];

			int idx = transform_track_insert_key(p_track, p_time, loc, rot, scale);
			// Has to follow the insert, because only the returned index says where the key ended
			// up in time order.
			track_set_key_transition(p_track, idx, p_transition);
		} break;
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			TKey<Variant> k;
			k.time = p_time;
			k.transition = p_transition;
			k.value = p_key;
			_insert(p_time, vt->values, k);
		} break;
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			// The whole dictionary is checked before a key is built, so a bad one leaves the track
			// unchanged. The method name must be a String and both entries are required.
			ERR_FAIL_COND(p_key.get_type() != Variant::DICTIONARY);

			Dictionary d = p_key;
			ERR_FAIL_COND(!d.has("method") || d["method"].get_type()!=Variant::STRING);
			ERR_FAIL_COND(!d.has("args") || !d["args"].is_array());

			MethodKey k;
			k.time = p_time;
			k.transition = p_transition;
			k.method = String(d["method"]);
			Array args = d["args"];
			for (int i = 0; i < args.size(); i++)
				k.params.push_back(args[i]);
			_insert(p_time, mt->methods, k);
		} break;
	}
	emit_changed();
}

int Animation::track_get_key_count(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	const Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM:
			return static_cast<const TransformTrack *>(t)->transforms.size();
		case TYPE_VALUE:
			return static_cast<const ValueTrack *>(t)->values.size();
		case TYPE_METHOD:
			return static_cast<const MethodTrack *>(t)->methods.size();
	}
	ERR_FAIL_V(-1);
}

// Builds a new dictionary for transform and method keys, so changing the result does not alter the
// track. Writing back goes through track_set_key_value.
Variant Animation::track_get_key_value(int p_track, int p_key_idx) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), Variant());
	const Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			const TransformTrack *tt = static_cast<const TransformTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, tt->transforms.size(), Variant());
			Dictionary d;
			d["loc"] = tt->transforms[p_key_idx].value.loc;
			d["rot"] = tt->transforms[p_key_idx].value.rot;
			d["scale"] = tt->transforms[p_key_idx].value.scale;
			return d;
		}
		case TYPE_VALUE: {
			const ValueTrack *vt = static_cast<const ValueTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, vt->values.size(), Variant());
			return vt->values[p_key_idx].value;
		}
		case TYPE_METHOD: {
			const MethodTrack *mt = static_cast<const MethodTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, mt->methods.size(), Variant());
			Dictionary d;
			d["method"] = String(mt->methods[p_key_idx].method);
			Array args;
			for (int i = 0; i < mt->methods[p_key_idx].params.size(); i++)
				args.push_back(mt->methods[p_key_idx].params[i]);
			d["args"] = args;
			return d;
		}
	}
	ERR_FAIL_V(Variant());
}

// Returns -1 for an invalid track or key index, after an error has been reported.
float Animation::track_get_key_time(int p_track, int p_key_idx) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	const Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			const TransformTrack *tt = static_cast<const TransformTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, tt->transforms.size(), -1);
			return tt->transforms[p_key_idx].time;
		}
		case TYPE_VALUE: {
			const ValueTrack *vt = static_cast<const ValueTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, vt->values.size(), -1);
			return vt->values[p_key_idx].time;
		}
		case TYPE_METHOD: {
			const MethodTrack *mt = static_cast<const MethodTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, mt->methods.size(), -1);
			return mt->methods[p_key_idx].time;
		}
	}
	ERR_FAIL_V(-1);
}

float Animation::track_get_key_transition(int p_track, int p_key_idx) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	const Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			const TransformTrack *tt = static_cast<const TransformTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, tt->transforms.size(), -1);
			return tt->transforms[p_key_idx].transition;
		}
		case TYPE_VALUE: {
			const ValueTrack *vt = static_cast<const ValueTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, vt->values.size(), -1);
			return vt->values[p_key_idx].transition;
		}
		case TYPE_METHOD: {
			const MethodTrack *mt = static_cast<const MethodTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, mt->methods.size(), -1);
			return mt->methods[p_key_idx].transition;
		}
	}
	ERR_FAIL_V(0);
}

void Animation::track_set_key_transition(int p_track, int p_key_idx, float p_transition) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, tt->transforms.size());
			tt->transforms[p_key_idx].transition = p_transition;
		} break;
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, vt->values.size());
			vt->values[p_key_idx].transition = p_transition;
		} break;
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, mt->methods.size());
			mt->methods[p_key_idx].transition = p_transition;
		} break;
	}
	emit_changed();
}

// Transform and method keys are updated in part: entries absent from the dictionary keep their
// stored value, so passing only "loc" moves a key without touching its rotation. The key's time
// cannot be changed here, so the time order is not affected.
void Animation::track_set_key_value(int p_track, int p_key_idx, const Variant &p_value) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, tt->transforms.size());
			Dictionary d = p_value;
			if (d.has("loc"))
				tt->transforms[p_key_idx].value.loc = d["loc"];
			if (d.has("rot"))
				tt->transforms[p_key_idx].value.rot = d["rot"];
			if (d.has("scale"))
				tt->transforms[p_key_idx].value.scale = d["scale"];
		} break;
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, vt->values.size());
			vt->values[p_key_idx].value = p_value;
		} break;
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, mt->methods.size());
			Dictionary d = p_value;
			if (d.has("method"))
				mt->methods[p_key_idx].method = String(d["method"]);
			if (d.has("args")) {
				Array args = d["args"];
				// Cleared first because the given list replaces the old parameters; otherwise the
				// new ones would be added behind them.
				mt->methods[p_key_idx].params.clear();
				for (int i = 0; i < args.size(); i++)
					mt->methods[p_key_idx].params.push_back(args[i]);
			}
		} break;
	}
	emit_changed();
}

// Gives the last key at or before p_time, or with p_exact only a key at precisely that time. With
// keys at 0 and 1, time 0.5 gives index 0, or -1 when exact.
int Animation::track_find_key(int p_track, float p_time, bool p_exact) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	const Track *t = tracks[p_track];
	int k = -1;
	float kt = 0;
	switch (t->type) {
		case TYPE_TRANSFORM: {
			const TransformTrack *tt = static_cast<const TransformTrack *>(t);
			k = _find(tt->transforms, p_time);
			if (k >= 0)
				kt = tt->transforms[k].time;
		} break;
		case TYPE_VALUE: {
			const ValueTrack *vt = static_cast<const ValueTrack *>(t);
			k = _find(vt->values, p_time);
			if (k >= 0)
				kt = vt->values[k].time;
		} break;
		case TYPE_METHOD: {
			const MethodTrack *mt = static_cast<const MethodTrack *>(t);
			k = _find(mt->methods, p_time);
			if (k >= 0)
				kt = mt->methods[k].time;
		} break;
	}
	// Merges both negative results of _find, empty track and time before the first key, into -1.
	if (k < 0)
		return -1;
	// Times are compared as floats without tolerance, so an exact search needs the very value the
	// key was stored with.
	if (p_exact && kt != p_time)
		return -1;
	return k;
}

void Animation::track_remove_key(int p_track, int p_idx) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			ERR_FAIL_INDEX(p_idx, tt->transforms.size());
			tt->transforms.remove(p_idx);
		} break;
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			ERR_FAIL_INDEX(p_idx, vt->values.size());
			vt->values.remove(p_idx);
		} break;
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			ERR_FAIL_INDEX(p_idx, mt->methods.size());
			mt->methods.remove(p_idx);
		} break;
	}
	emit_changed();
}

// Removes a key only on an exact time match. The lookup must be exact, since otherwise the nearest
// earlier key would be deleted instead.
void Animation::track_remove_key_at_pos(int p_track, float p_pos) {
	int idx = track_find_key(p_track, p_pos, true);
	ERR_FAIL_COND(idx < 0);
	track_remove_key(p_track, idx);
}

// ---------------------------------------------------------------------------
// Interpolation

Variant Animation::_interpolate_value(const Variant &p_a, const Variant &p_b, float p_c) {
	Variant dst;
	Variant::interpolate(p_a, p_b, p_c, dst);
	return dst;
}

// Rotation uses slerp, which turns at an even rate along the arc, while location and scale are
// blended in a straight line.
Animation::TransformKey Animation::_interpolate_value(const TransformKey &p_a, const TransformKey &p_b, float p_c) {
	TransformKey ret;
	ret.loc = p_a.loc.linear_interpolate(p_b.loc, p_c);
	ret.rot = p_a.rot.slerp(p_b.rot, p_c);
	ret.scale = p_a.scale.linear_interpolate(p_b.scale, p_c);
	return ret;
}

static _FORCE_INLINE_ bool _is_number(const Variant &p_v) {
	return p_v.get_type() == Variant::INT || p_v.get_type() == Variant::REAL;
}

// Blends from p_a to p_b; p_pre and p_post only shape the curve. The first branch takes four
// numbers of which at least one is a float, so a track mixing 1 and 1.5 is still smoothed. Four
// integers do not qualify and end in the linear fallback of the switch.
Variant Animation::_cubic_value(const Variant &p_pre, const Variant &p_a, const Variant &p_b, const Variant &p_post, float p_c) {
	if (_is_number(p_pre) && _is_number(p_a) && _is_number(p_b) && _is_number(p_post) &&
			(p_pre.get_type() == Variant::REAL || p_a.get_type() == Variant::REAL || p_b.get_type() == Variant::REAL || p_post.get_type() == Variant::REAL)) {
		float p0 = p_pre, p1 = p_a, p2 = p_b, p3 = p_post;
		float t = p_c;
		float t2 = t * t;
		float t3 = t2 * t;
		// Catmull-Rom spline: it gives p1 at t = 0 and p2 at t = 1, so the curve passes through
		// the keys. For the values 0, 0, 1, 0 at t = 0.5 the sum is 0 + 0.5 + 1 - 0.375 = 1.125,
		// and half of that is 0.5625, where a linear blend would give 0.5.
		return 0.5f * ((p1 * 2.0f) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 + (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
	}
	// Values of different types cannot be blended by the typed cases below, which read all four as
	// the type of p_a. The earlier key's value is held instead.
	if (p_pre.get_type() != p_a.get_type() || p_a.get_type() != p_b.get_type() || p_b.get_type() != p_post.get_type())
		return p_a;

	switch (p_a.get_type()) {
		case Variant::VECTOR2: {
			// cubic_interpolate is called on the start value and takes the end value first, then
			// the outer neighbours.
			Vector2 a = p_a, b = p_b, pa = p_pre, pb = p_post;
			return a.cubic_interpolate(b, pa, pb, p_c);
		}
		case Variant::RECT2: {
			Rect2 a = p_a, b = p_b, pa = p_pre, pb = p_post;
			return Rect2(a.pos.cubic_interpolate(b.pos, pa.pos, pb.pos, p_c), a.size.cubic_interpolate(b.size, pa.size, pb.size, p_c));
		}
		case Variant::VECTOR3: {
			Vector3 a = p_a, b = p_b, pa = p_pre, pb = p_post;
			return a.cubic_interpolate(b, pa, pb, p_c);
		}
		case Variant::QUAT: {
			Quat a = p_a, b = p_b, pa = p_pre, pb = p_post;
			return a.cubic_slerp(b, pa, pb, p_c);
		}
		case Variant::AABB: {
			::AABB a = p_a, b = p_b, pa = p_pre, pb = p_post;
			return ::AABB(a.pos.cubic_interpolate(b.pos, pa.pos, pb.pos, p_c), a.size.cubic_interpolate(b.size, pa.size, pb.size, p_c));
		}
		// Types without a cubic form here are blended linearly from p_a to p_b, and the outer keys
		// are ignored.
		default:
			return _interpolate_value(p_a, p_b, p_c);
	}
}

Animation::TransformKey Animation::_cubic_value(const TransformKey &p_pre, const TransformKey &p_a, const TransformKey &p_b, const TransformKey &p_post, float p_c) {
	TransformKey ret;
	ret.loc = p_a.loc.cubic_interpolate(p_b.loc, p_pre.loc, p_post.loc, p_c);
	ret.rot = p_a.rot.cubic_slerp(p_b.rot, p_pre.rot, p_post.rot, p_c);
	ret.scale = p_a.scale.cubic_interpolate(p_b.scale, p_pre.scale, p_post.scale, p_c);
	return ret;
}

// Fraction of a key span already covered. Two keys at practically the same time would mean
// dividing by nearly zero, so such a span yields 0 and the earlier key's value.
static _FORCE_INLINE_ float _span_fraction(float p_from, float p_delta) {
	return Math::absf(p_delta) > 0.00001f ? p_from / p_delta : 0.0f;
}

template <class T>
T Animation::_interpolate(const Vector<TKey<T>> &p_keys, float p_time, InterpolationType p_interp, bool *p_ok) const {
	// Keys after the end of the animation take no part.
	int len = _find(p_keys, length) + 1;
	// len is the number of keys at or before length. With length 1 and keys at 0, 0.5 and 1.2,
	// _find gives 1 and len is 2. An empty track gives -1 and a track whose first key lies past
	// the end gives 0; in both cases p_ok tells the caller that the default value returned is not
	// a sample.
	if (len <= 0) {
		if (p_ok)
			*p_ok = false;
		return T();
	}
	if (p_ok)
		*p_ok = true;
	// A single key holds its value for the whole animation, so no neighbour needs to be looked up.
	if (len == 1)
		return p_keys[0].value;

	int idx = _find(p_keys, p_time);
	ERR_FAIL_COND_V(idx==-2, T());
	// The search covers all keys, including those past the end, so its result is brought back to
	// the last key that counts.
	if (idx >= len)
		idx = len - 1;

	int next = 0;
	float c = 0;

	// Chooses the key pair idx and next and the fraction c between them. A looping animation
	// treats the last and first keys as neighbours, while a plain one holds the end values. p_time
	// is used as given and is not wrapped here.
	if (loop) {
		if (idx >= 0) {
			if (idx < len - 1) {
				next = idx + 1;
				c = _span_fraction(p_time - p_keys[idx].time, p_keys[next].time - p_keys[idx].time);
			} else {
				// From the last key across the loop point to the first.
				next = 0;
				// The span is the rest of the animation plus the time up to the first key. With
				// length 2, keys at 0.5 and 1.5 and p_time 1.75, c is 0.25 / (0.5 + 0.5) = 0.25.
				c = _span_fraction(p_time - p_keys[idx].time, (length - p_keys[idx].time) + p_keys[next].time);
			}
		} else {
			// Before the first key: still on the way from the last one.
			idx = len - 1;
			next = 0;
			// Time between the last key and the end, already covered before the loop restarted.
			// Continuing the same numbers, p_time 0.25 gives c = (0.25 + 0.5) / (0.5 + 0.5) =
			// 0.75, so the blend runs on smoothly over the loop point.
			float endtime = length - p_keys[idx].time;
			if (endtime < 0)
				endtime = 0;
			c = _span_fraction(p_time + endtime, p_keys[next].time + endtime);
		}
	} else {
		if (idx >= 0) {
			if (idx < len - 1) {
				next = idx + 1;
				c = _span_fraction(p_time - p_keys[idx].time, p_keys[next].time - p_keys[idx].time);
			} else {
				// Past the last key there is nothing to blend towards. Making both indices equal
				// triggers the early return below, and the same is done before the first key.
				next = idx;
			}
		} else {
			idx = next = 0;
		}
	}

	// The transition of the earlier key governs the span that follows it. 0 holds its value until
	// the next key, 1 leaves the fraction linear, and other values bend it through Math::ease.
	float tr = p_keys[idx].transition;
	if (tr == 0 || idx == next)
		return p_keys[idx].value;
	if (tr != 1.0f)
		c = Math::ease(c, tr);

	switch (p_interp) {
		case INTERPOLATION_NEAREST:
			return p_keys[idx].value;
		case INTERPOLATION_LINEAR:
			return _interpolate_value(p_keys[idx].value, p_keys[next].value, c);
		case INTERPOLATION_CUBIC: {
			// Cubic blending needs a key on each side of the pair. At the ends of the list the
			// pair's own key stands in for the one that does not exist: with idx 0, pre is 0 too.
			int pre = idx > 0 ? idx - 1 : 0;
			int post = next + 1 < len ? next + 1 : next;
			return _cubic_value(p_keys[pre].value, p_keys[idx].value, p_keys[next].value, p_keys[post].value, c);
		}
	}
	return p_keys[idx].value;
}

// Each output pointer may be null when the caller does not need that part. ERR_UNAVAILABLE means
// that no key lies within the animation's length, and the outputs are then left untouched.
Error Animation::transform_track_interpolate(int p_track, float p_time, Vector3 *r_loc, Quat *r_rot, Vector3 *r_scale) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), ERR_INVALID_PARAMETER);
	const Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type!=TYPE_TRANSFORM, ERR_INVALID_PARAMETER);

	const TransformTrack *tt = static_cast<const TransformTrack *>(t);
	bool ok = false;
	TransformKey tk = _interpolate(tt->transforms, p_time, tt->interpolation, &ok);
	if (!ok)
		return ERR_UNAVAILABLE;
	if (r_loc)
		*r_loc = tk.loc;
	if (r_rot)
		*r_rot = tk.rot;
	if (r_scale)
		*r_scale = tk.scale;
	return OK;
}

// Form for scripts, which cannot pass output pointers: an array of location, rotation and scale,
// or an empty array on failure.
Array Animation::_transform_track_interpolate(int p_track, float p_time) const {
	Vector3 loc;
	Quat rot;
	Vector3 scale;
	Array ret;
	if (transform_track_interpolate(p_track, p_time, &loc, &rot, &scale) != OK)
		return ret;
	ret.push_back(loc);
	ret.push_back(rot);
	ret.push_back(scale);
	return ret;
}

Variant Animation::value_track_interpolate(int p_track, float p_time) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), Variant());
	const Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type!=TYPE_VALUE, Variant());
	const ValueTrack *vt = static_cast<const ValueTrack *>(t);

	bool ok = false;
	// Only continuous tracks are blended. The other update modes use the nearest mode, which
	// returns the value of the last key reached whatever interpolation the track is set to.
	InterpolationType interp = vt->update_mode == UPDATE_CONTINUOUS ? vt->interpolation : INTERPOLATION_NEAREST;
	Variant res = _interpolate(vt->values, p_time, interp, &ok);
	if (ok)
		return res;
	return Variant();
}

// ---------------------------------------------------------------------------
// Key windows

template <class K>
void Animation::_key_range(const Vector<K> &p_keys, float p_from, float p_to, float p_length, KeyWindow &r_window) {
	// A window that ends at the end of the animation takes the key there too.
	if (p_from != p_length && p_to == p_length)
		p_to = p_length * 1.01f;

	// Collects the keys with p_from <= time < p_to as one index range with an exclusive end. The
	// open upper edge leaves a key at exactly p_to to the next window, so consecutive windows do
	// not report it twice. At the animation's end there is no next window, hence the widening
	// above: for length 2 the limit becomes 2.02. A window that also starts at the end is not
	// widened and stays empty.
	const K *keys = p_keys.ptr();
	int len = p_keys.size();
	int first = 0;
	while (first < len && keys[first].time < p_from)
		first++;
	int end = first;
	while (end < len && keys[end].time < p_to)
		end++;
	// Empty ranges are not recorded, so count gives the number of ranges that hold keys. Two slots
	// are enough, since a window is split at most once, at the loop point.
	if (first < end && r_window.count < 2) {
		r_window.from[r_window.count] = first;
		r_window.to[r_window.count] = end;
		r_window.count++;
	}
}

// Turns the step that ends at p_time and is p_delta long into at most two key ranges. A negative
// delta, as in backward playback, gives the same kind of window with its ends swapped into order.
// A step longer than the animation is not repeated per lap, because only the wrapped end points
// are looked at.
template <class K>
void Animation::_key_window(const Vector<K> &p_keys, float p_time, float p_delta, bool p_method, KeyWindow &r_window) const {
	r_window.count = 0;
	float from_time = p_time - p_delta;
	float to_time = p_time;
	if (from_time > to_time)
		SWAP(from_time, to_time);

	// A looping animation without length has no loop point to wrap at.
	if (loop && length > 0) {
		// For method tracks a time equal to length is kept, because fposmod would turn it into 0.
		// With length 2, a step from 0 to 2 thus still covers the whole animation and its calls.
		if (p_method) {
			if (from_time > length || from_time < 0)
				from_time = Math::fposmod(from_time, length);
			if (to_time > length || to_time < 0)
				to_time = Math::fposmod(to_time, length);
		} else {
			from_time = Math::fposmod(from_time, length);
			to_time = Math::fposmod(to_time, length);
		}
		// After wrapping, a start later than the end means that the step crossed the loop point.
		// With length 2, p_time 0.25 and p_delta 0.5, the start -0.25 wraps to 1.75, and the
		// window becomes 1.75 to the end followed by 0 to 0.25.
		if (from_time > to_time) {
			_key_range(p_keys, from_time, length, length, r_window);
			_key_range(p_keys, 0, to_time, length, r_window);
			return;
		}
	} else {
		// Without wrapping, the parts of the step outside the animation are cut off, so a step
		// lying wholly before the start or past the end selects no keys.
		from_time = CLAMP(from_time, 0.0f, length);
		to_time = CLAMP(to_time, 0.0f, length);
	}
	_key_range(p_keys, from_time, to_time, length, r_window);
}

void Animation::value_track_get_key_window(int p_track, float p_time, float p_delta, KeyWindow &r_window) const {
	// Reset before the checks, so that a caller passing a bad track sees an empty window and not
	// leftovers from an earlier call.
	r_window.count = 0;
	ERR_FAIL_INDEX(p_track, tracks.size());
	const Track *t = tracks[p_track];
	ERR_FAIL_COND(t->type != TYPE_VALUE);
	_key_window(static_cast<const ValueTrack *>(t)->values, p_time, p_delta, false, r_window);
}

void Animation::method_track_get_key_window(int p_track, float p_time, float p_delta, KeyWindow &r_window) const {
	r_window.count = 0;
	ERR_FAIL_INDEX(p_track, tracks.size());
	const Track *t = tracks[p_track];
	ERR_FAIL_COND(t->type != TYPE_METHOD);
	_key_window(static_cast<const MethodTrack *>(t)->methods, p_time, p_delta, true, r_window);
}

// Writes the ranges out in stored order, so after a loop the keys at the end of the animation come
// before those at its start: ranges 3 to 5 and 0 to 1 give 3, 4, 0.
static void _window_to_list(const Animation::KeyWindow &p_window, List<int> *p_indices) {
	for (int i = 0; i < p_window.count; i++) {
		for (int k = p_window.from[i]; k < p_window.to[i]; k++)
			p_indices->push_back(k);
	}
}

// Appends to p_indices without clearing it, so a caller can gather several steps in one list. On a
// bad track the window is empty and nothing is added.
void Animation::value_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const {
	KeyWindow w;
	value_track_get_key_window(p_track, p_time, p_delta, w);
	_window_to_list(w, p_indices);
}

void Animation::method_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const {
	KeyWindow w;
	method_track_get_key_window(p_track, p_time, p_delta, w);
	_window_to_list(w, p_indices);
}

// Copies the indices into an Array, the form in which the script versions of the index queries
// return them.
static Array _list_to_array(const List<int> &p_list) {
	Array ret;
	for (const List<int>::Element *E = p_list.front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

Array Animation::_value_track_get_key_indices(int p_track, float p_time, float p_delta) const {
	List<int> idxs;
	value_track_get_key_indices(p_track, p_time, p_delta, &idxs);
	return _list_to_array(idxs);
}

Array Animation::_method_track_get_key_indices(int p_track, float p_time, float p_delta) const {
	List<int> idxs;
	method_track_get_key_indices(p_track, p_time, p_delta, &idxs);
	return _list_to_array(idxs);
}

void Animation::value_track_set_update_mode(int p_track, UpdateMode p_mode) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	ERR_FAIL_COND(tracks[p_track]->type != TYPE_VALUE);
	ERR_FAIL_INDEX(p_mode, 3);
	static_cast<ValueTrack *>(tracks[p_track])->update_mode = p_mode;
	emit_changed();
}

Animation::UpdateMode Animation::value_track_get_update_mode(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), UPDATE_CONTINUOUS);
	ERR_FAIL_COND_V(tracks[p_track]->type != TYPE_VALUE, UPDATE_CONTINUOUS);
	return static_cast<const ValueTrack *>(tracks[p_track])->update_mode;
}

// Returns a copy. An invalid track or key gives an empty vector, which looks the same as a call
// without parameters; the pointer version tells them apart by returning null.
Vector<Variant> Animation::method_track_get_params(int p_track, int p_key_idx) const {
	const Vector<Variant> *p = method_track_get_params_ptr(p_track, p_key_idx);
	return p ? *p : Vector<Variant>();
}

// The pointer leads into the track's own key storage, so it spares a copy but must not be kept
// across changes to the track or its keys.
const Vector<Variant> *Animation::method_track_get_params_ptr(int p_track, int p_key_idx) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), nullptr);
	const Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_METHOD, nullptr);
	const MethodTrack *mt = static_cast<const MethodTrack *>(t);
	ERR_FAIL_INDEX_V(p_key_idx, mt->methods.size(), nullptr);
	return &mt->methods[p_key_idx].params;
}

StringName Animation::method_track_get_name(int p_track, int p_key_idx) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), StringName());
	const Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_METHOD, StringName());
	const MethodTrack *mt = static_cast<const MethodTrack *>(t);
	ERR_FAIL_INDEX_V(p_key_idx, mt->methods.size(), StringName());
	return mt->methods[p_key_idx].method;
}

// ---------------------------------------------------------------------------
// Length, loop, step

void Animation::set_length(float p_length) {
	float length = p_length;
	// Zero is allowed, which is why _key_window tests for a positive length before wrapping. Keys
	// past a shortened end are not deleted: _interpolate skips them, and they count again once the
	// length grows.
	ERR_FAIL_COND(length<0);
	this->length = length;
	emit_changed();
}

float Animation::get_length() const {
	return length;
}

// Affects both kinds of query: sampling then blends from the last key back to the first, and key
// windows wrap at the end instead of being cut off there.
void Animation::set_loop(bool p_enabled) {
	loop = p_enabled;
	emit_changed();
}

bool Animation::has_loop() const {
	return loop;
}

void Animation::set_step(float p_step) {
	step = p_step;
	emit_changed();
}

float Animation::get_step() const {
	return step;
}

// Frees the tracks and then empties the list, so no dangling pointers stay behind. It sends no
// signal, which lets the destructor share it with clear.
void Animation::_clear_tracks() {
	for (int i = 0; i < tracks.size(); i++)
		memdelete(tracks[i]);
	tracks.clear();
}

// Back to an empty, non-looping animation of length 1. The step setting is kept.
void Animation::clear() {
	_clear_tracks();
	loop = false;
	length = 1;
	emit_changed();
}

void Animation::_bind_methods() {
	// The names given here are what scripts call, so renaming one breaks them. Defaults apply to
	// the last arguments: -1 makes add_track append.
	ObjectTypeDB::bind_method(_MD("add_track", "type", "at_position"), &Animation::add_track, DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("remove_track", "idx"), &Animation::remove_track);
	ObjectTypeDB::bind_method(_MD("get_track_count"), &Animation::get_track_count);
	ObjectTypeDB::bind_method(_MD("track_get_type", "idx"), &Animation::track_get_type);
	ObjectTypeDB::bind_method(_MD("track_get_path", "idx"), &Animation::track_get_path);
	ObjectTypeDB::bind_method(_MD("track_set_path", "idx", "path"), &Animation::track_set_path);
	ObjectTypeDB::bind_method(_MD("find_track", "path"), &Animation::find_track);
	ObjectTypeDB::bind_method(_MD("track_move_up", "idx"), &Animation::track_move_up);
	ObjectTypeDB::bind_method(_MD("track_move_down", "idx"), &Animation::track_move_down);
	ObjectTypeDB::bind_method(_MD("track_set_imported", "idx", "imported"), &Animation::track_set_imported);
	ObjectTypeDB::bind_method(_MD("track_is_imported", "idx"), &Animation::track_is_imported);

	ObjectTypeDB::bind_method(_MD("transform_track_insert_key", "idx", "time", "loc", "rot", "scale"), &Animation::transform_track_insert_key);
	ObjectTypeDB::bind_method(_MD("track_insert_key", "idx", "time", "key", "transition"), &Animation::track_insert_key, DEFVAL(1));
	ObjectTypeDB::bind_method(_MD("track_remove_key", "idx", "key_idx"), &Animation::track_remove_key);
	ObjectTypeDB::bind_method(_MD("track_remove_key_at_pos", "idx", "pos"), &Animation::track_remove_key_at_pos);
	ObjectTypeDB::bind_method(_MD("track_set_key_value", "idx", "key", "value"), &Animation::track_set_key_value);
	ObjectTypeDB::bind_method(_MD("track_set_key_transition", "idx", "key_idx", "transition"), &Animation::track_set_key_transition);
	ObjectTypeDB::bind_method(_MD("track_get_key_transition", "idx", "key_idx"), &Animation::track_get_key_transition);
	ObjectTypeDB::bind_method(_MD("track_get_key_count", "idx"), &Animation::track_get_key_count);
	ObjectTypeDB::bind_method(_MD("track_get_key_value", "idx", "key_idx"), &Animation::track_get_key_value);
	ObjectTypeDB::bind_method(_MD("track_get_key_time", "idx", "key_idx"), &Animation::track_get_key_time);
	ObjectTypeDB::bind_method(_MD("track_find_key", "idx", "time", "exact"), &Animation::track_find_key, DEFVAL(false));

	ObjectTypeDB::bind_method(_MD("track_set_interpolation_type", "idx", "interpolation"), &Animation::track_set_interpolation_type);
	ObjectTypeDB::bind_method(_MD("track_get_interpolation_type", "idx"), &Animation::track_get_interpolation_type);

	// Bound to the version that returns an array under the public name, since the C++ one writes
	// through pointers. The two key index queries below are bound in the same way.
	ObjectTypeDB::bind_method(_MD("transform_track_interpolate", "idx", "time_sec"), &Animation::_transform_track_interpolate);
	ObjectTypeDB::bind_method(_MD("value_track_set_update_mode", "idx", "mode"), &Animation::value_track_set_update_mode);
	ObjectTypeDB::bind_method(_MD("value_track_get_update_mode", "idx"), &Animation::value_track_get_update_mode);

	ObjectTypeDB::bind_method(_MD("value_track_get_key_indices", "idx", "time_sec", "delta"), &Animation::_value_track_get_key_indices);
	ObjectTypeDB::bind_method(_MD("method_track_get_key_indices", "idx", "time_sec", "delta"), &Animation::_method_track_get_key_indices);
	ObjectTypeDB::bind_method(_MD("method_track_get_name", "idx", "key_idx"), &Animation::method_track_get_name);
	ObjectTypeDB::bind_method(_MD("method_track_get_params", "idx", "key_idx"), &Animation::method_track_get_params);

	ObjectTypeDB::bind_method(_MD("set_length", "time_sec"), &Animation::set_length);
	ObjectTypeDB::bind_method(_MD("get_length"), &Animation::get_length);
	ObjectTypeDB::bind_method(_MD("set_loop", "enabled"), &Animation::set_loop);
	ObjectTypeDB::bind_method(_MD("has_loop"), &Animation::has_loop);
	ObjectTypeDB::bind_method(_MD("set_step", "size_sec"), &Animation::set_step);
	ObjectTypeDB::bind_method(_MD("get_step"), &Animation::get_step);
	ObjectTypeDB::bind_method(_MD("clear"), &Animation::clear);

	// The setter and getter strings refer to methods bound above and must match those names. The
	// range hint guides the inspector only; set_length applies its own check.
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_RANGE, "0.001,99999,0.001"), "set_length", "get_length");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "loop"), "set_loop", "has_loop");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "step", PROPERTY_HINT_RANGE, "0,4096,0.001"), "set_step", "get_step");

	BIND_CONSTANT(TYPE_VALUE);
	BIND_CONSTANT(TYPE_TRANSFORM);
	BIND_CONSTANT(TYPE_METHOD);
	BIND_CONSTANT(INTERPOLATION_NEAREST);
	BIND_CONSTANT(INTERPOLATION_LINEAR);
	BIND_CONSTANT(INTERPOLATION_CUBIC);
	BIND_CONSTANT(UPDATE_CONTINUOUS);
	BIND_CONSTANT(UPDATE_DISCRETE);
	BIND_CONSTANT(UPDATE_TRIGGER);
}

Animation::Animation() {
}

// The list holds plain pointers, which would not free the tracks by themselves.
Animation::~Animation() {
	_clear_tracks();
}
