/*
 * Plays named animations onto nodes found from a root node, fading from one to the next and
 * following a queue. A frame notification, seek() or advance() enters _animation_process(), which
 * moves the playback positions, lets tracks mix their values in per-node and per-property
 * accumulators, and then writes the results. Method calls, and value tracks that are not
 * continuous, instead act on the keys passed during the step. Tracks reach their targets through
 * caches of raw pointers, built on first use and dropped when a cached node leaves the tree, an
 * animation changes or the root is set.
 */
#include "scene/animation/animation_player.h"

#include "scene/3d/spatial.h"

#include "core/math/math_funcs.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"

// ---------------------------------------------------------------------------
// Serialization

bool AnimationPlayer::_set(const StringName &p_name, const Variant &p_value) {
	// Animations are not fixed properties, so they are stored under made-up names: "anims/walk"
	// holds the animation walk and "next/walk" the name that follows it. The part after the first
	// slash is the animation's name, which is why a name must not contain a slash itself.
	String name = p_name;

	if (name == "playback/play") {
		String which = p_value;
		if (which == "[stop]")
			stop();
		else
			play(which);
	} else if (name.begins_with("anims/")) {
		String which = name.get_slicec('/', 1);
		add_animation(which, p_value);
	} else if (name.begins_with("next/")) {
		String which = name.get_slicec('/', 1);
		// The animation must already be there, or the call is refused; _get_property_list() lists
		// "anims/x" before "next/x", so that loading in that order works.
		animation_set_next(which, p_value);
	} else if (name == "blend_times") {
		Array array = p_value;
		int len = array.size();
		// The array is flat, three entries for each pair: from, to, seconds. Two pairs make 6
		// entries; a length such as 7 is refused before anything is stored.
		ERR_FAIL_COND_V(len%3, false);
		for (int i = 0; i < len / 3; i++) {
			StringName from = array[i * 3 + 0];
			StringName to = array[i * 3 + 1];
			float time = array[i * 3 + 2];
			set_blend_time(from, to, time);
		}
	} else if (name == "autoplay") {
		autoplay = p_value;
	} else {
		return false;
	}
	return true;
}

bool AnimationPlayer::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;

	if (name == "playback/play") {
		if (is_playing())
			r_ret = String(playback.assigned);
		else
			r_ret = "[stop]";
	} else if (name.begins_with("anims/")) {
		String which = name.get_slicec('/', 1);
		r_ret = get_animation(which).get_ref_ptr();
	} else if (name.begins_with("next/")) {
		String which = name.get_slicec('/', 1);
		r_ret = String(animation_get_next(which));
	} else if (name == "blend_times") {
		Array array;
		for (const Map<BlendKey, float>::Element *E = blend_times.front(); E; E = E->next()) {
			array.push_back(String(E->key().from));
			array.push_back(String(E->key().to));
			array.push_back(E->get());
		}
		r_ret = array;
	} else if (name == "autoplay") {
		r_ret = autoplay;
	} else {
		return false;
	}
	return true;
}

void AnimationPlayer::_get_property_list(List<PropertyInfo> *p_list) const {
	String hint;
	for (const Map<StringName, AnimationData>::Element *E = animation_set.front(); E; E = E->next()) {
		if (hint != "")
			hint += ",";
		hint += String(E->key());
	}

	p_list->push_back(PropertyInfo(Variant::STRING, "playback/play", PROPERTY_HINT_ENUM, "[stop]," + hint, PROPERTY_USAGE_EDITOR));
	for (const Map<StringName, AnimationData>::Element *E = animation_set.front(); E; E = E->next()) {
		p_list->push_back(PropertyInfo(Variant::OBJECT, "anims/" + String(E->key()), PROPERTY_HINT_RESOURCE_TYPE, "Animation", PROPERTY_USAGE_NOEDITOR));
		// Listed only when a successor is set, so animations without one add no entry to what is
		// saved.
		if (E->get().next != StringName())
			p_list->push_back(PropertyInfo(Variant::STRING, "next/" + String(E->key()), PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
	}
	p_list->push_back(PropertyInfo(Variant::ARRAY, "blend_times", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
	p_list->push_back(PropertyInfo(Variant::STRING, "autoplay", PROPERTY_HINT_ENUM, hint));
}

// ---------------------------------------------------------------------------
// Notifications

void AnimationPlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// A player that was told to play before it entered the tree has `processing` set and
			// must keep its process flag.
			if (!processing) {
				// Nothing plays yet: keep the node out of the process lists.
				set_fixed_process(false);
				set_process(false);
			}
			// Nodes found earlier may not be the ones the track paths lead to now, so they are
			// looked up again on the next step.
			clear_caches();
		} break;
		case NOTIFICATION_READY: {
			// Waits for ready, when the children are in the tree and the track paths can be
			// resolved. The name is cleared afterwards, so a later ready notification does not
			// start it again.
			if (animation_set.has(autoplay)) {
				play(autoplay);
				autoplay = "";
			}
		} break;
		case NOTIFICATION_PROCESS: {
			// The node can receive both kinds of frame notification, for example when a script
			// turns one on, so each case checks the mode; otherwise the animation would advance
			// twice.
			if (animation_process_mode == ANIMATION_PROCESS_FIXED)
				break;
			if (processing)
				_animation_process(get_process_delta_time());
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			if (animation_process_mode == ANIMATION_PROCESS_IDLE)
				break;
			if (processing)
				_animation_process(get_fixed_process_delta_time());
		} break;
		case NOTIFICATION_EXIT_TREE: {
			clear_caches();
		} break;
	}
}

// ---------------------------------------------------------------------------
// Caches

void AnimationPlayer::_generate_node_caches(AnimationData *p_anim) {
	// Fills one cache slot per track, in track order. When the root is not found the arrays keep
	// their old size, and the caller notices that by comparing it with the track count.
	Node *parent = get_node(root);
	ERR_FAIL_COND(!parent);

	Animation *a = p_anim->animation.operator->();
	int count = a->get_track_count();
	p_anim->node_cache.resize(count);
	p_anim->property_cache.resize(count);

	for (int i = 0; i < count; i++) {
		// Cleared first, because the `continue`s below leave a track without a target; null is
		// what tells the processing loop to pass over it.
		p_anim->node_cache[i] = nullptr;
		p_anim->property_cache[i] = nullptr;

		NodePath path = a->track_get_path(i);
		Node *child = parent->get_node(path);
		ERR_CONTINUE(!child);

		// The sub-names and the property: resources are walked into while
		// they are found, the rest names a property and keys inside its value.
		Vector<StringName> chain = path.get_subnames();
		if (path.get_property() != StringName())
			chain.push_back(path.get_property());

		Object *object = child;
		RES resource;
		int ci = 0;
		// Stops one name short of the end, so there is always a property left to set. With the
		// chain p, q, x, where p holds a resource and q a vector in it, `object` ends as that
		// resource, the property is q and the only subkey is x. If p is itself a plain value,
		// `object` stays the node and q and x are both subkeys.
		while (ci < chain.size() - 1) {
			Variant v = object->get(chain[ci]);
			if (v.get_type() != Variant::OBJECT)
				break;
			RES r = v;
			if (r.is_null())
				break;
			// The reference is stored in the cache entry too, so the resource lives as long as the
			// raw `object` pointer beside it.
			resource = r;
			object = resource.operator->();
			ci++;
		}

		TrackNodeCacheKey key;
		key.id = child->get_instance_ID();
		key.bone_idx = -1;

		// Keyed by the node's instance ID and shared by the animations of this player. Two
		// animations that move the same node get the same entry, and that is what lets their
		// values mix during a fade.
		Map<TrackNodeCacheKey, TrackNodeCache>::Element *E = node_cache_map.find(key);
		if (!E) {
			TrackNodeCache nc;
			nc.node = child;
			nc.spatial = Object::cast_to<Spatial>(child);
			nc.id = key.id;
			nc.bone_idx = -1;
			E = node_cache_map.insert(key, nc);
			// The connection outlives clear_caches(), so a rebuilt cache finds it already made and
			// must not connect a second time.
			if (!child->is_connected("exit_tree", this, "_node_removed")) {
				Vector<Variant> binds;
				binds.push_back(child);
				child->connect("exit_tree", this, "_node_removed", binds);
			}
		}
		TrackNodeCache *nc = &E->get();
		p_anim->node_cache[i] = nc;

		if (a->track_get_type(i) == Animation::TYPE_VALUE) {
			// True only for an empty chain: the walk above never passes the last name.
			if (ci >= chain.size())
				continue; // a node path without a property animates nothing
			String full;
			for (int j = 0; j < chain.size(); j++)
				full += (j ? ":" : "") + String(chain[j]);
			// The whole chain is the key, so "translation:x" and "translation:y" accumulate apart
			// although they set the same property.
			StringName pkey = full;

			Map<StringName, TrackNodeCache::PropertyAnim>::Element *P = nc->property_anim.find(pkey);
			if (!P) {
				TrackNodeCache::PropertyAnim pa;
				pa.owner = nc;
				pa.property = chain[ci];
				// Names beyond SUBPROPERTY_MAX are left off, which keeps the depth within the
				// array _set_property() uses.
				for (int j = ci + 1; j < chain.size() && pa.subkeys.size() < SUBPROPERTY_MAX; j++)
					pa.subkeys.push_back(String(chain[j]));
				pa.object = object;
				pa.resource = resource;
				P = nc->property_anim.insert(pkey, pa);
			}
			p_anim->property_cache[i] = &P->get();
		}
	}
}

// The three kinds of cache go together, because the per-animation arrays hold pointers into
// node_cache_map. An emptied array no longer matches its track count, so the next step rebuilds
// it. The update lists point there as well; setting their sizes to 0 also ends the loops of
// _animation_update_transforms() if this is reached from a setter they call.
void AnimationPlayer::clear_caches() {
	node_cache_map.clear();
	for (Map<StringName, AnimationData>::Element *E = animation_set.front(); E; E = E->next()) {
		E->get().node_cache.clear();
		E->get().property_cache.clear();
	}
	cache_update_size = 0;
	cache_update_prop_size = 0;
}

// Drops everything rather than one node's entries, since arrays of several animations may point to
// them.
void AnimationPlayer::_node_removed(Node *p_node) {
	clear_caches();
}

// Track count alone would not show an edit that keeps the number of tracks but changes a path, so
// the "changed" signal forces the rebuild.
void AnimationPlayer::_animation_changed() {
	clear_caches();
}

// Counts how many names use an animation, so that one added under two names is connected once, and
// is disconnected only when the second name goes.
void AnimationPlayer::_ref_anim(const Ref<Animation> &p_anim) {
	Animation *a = const_cast<Animation *>(p_anim.operator->());
	Map<Animation *, int>::Element *E = used_anims.find(a);
	if (E) {
		E->get()++;
	} else {
		used_anims[a] = 1;
		a->connect("changed", this, "_animation_changed");
	}
}

// Must be called while a reference to the animation is still held, because it works on the raw
// pointer and disconnects from it.
void AnimationPlayer::_unref_anim(const Ref<Animation> &p_anim) {
	Animation *a = const_cast<Animation *>(p_anim.operator->());
	Map<Animation *, int>::Element *E = used_anims.find(a);
	ERR_FAIL_COND(!E);
	E->get()--;
	if (E->get() == 0) {
		a->disconnect("changed", this, "_animation_changed");
		used_anims.erase(E);
	}
}

// ---------------------------------------------------------------------------
// Processing

void AnimationPlayer::_set_property(TrackNodeCache::PropertyAnim *p_pa, const Variant &p_value) {
	Object *obj = p_pa->object;
	int depth = p_pa->subkeys.size();
	if (depth == 0) {
		obj->set(p_pa->property, p_value);
		return;
	}

	// A key inside the property's value: read the chain of values, set the
	// innermost one and write them back outwards.
	Variant values[SUBPROPERTY_MAX];
	bool valid = true;
	// Each get() yields a copy, so changing the innermost value alone would not reach the object.
	// For property transform with subkeys origin, x: values[0] is the transform and values[1] its
	// origin; x is set in values[1], that is put back under origin in values[0], and values[0] is
	// written. A bad key returns before that last write, leaving the property as it was.
	values[0] = obj->get(p_pa->property, &valid);
	ERR_FAIL_COND(!valid);
	for (int i = 1; i < depth; i++) {
		values[i] = values[i - 1].get(p_pa->subkeys[i - 1], &valid);
		ERR_FAIL_COND(!valid);
	}
	values[depth - 1].set(p_pa->subkeys[depth - 1], p_value, &valid);
	ERR_FAIL_COND(!valid);
	for (int i = depth - 1; i > 0; i--) {
		values[i - 1].set(p_pa->subkeys[i - 1], values[i], &valid);
		ERR_FAIL_COND(!valid);
	}
	obj->set(p_pa->property, values[0]);
}

void AnimationPlayer::_animation_process_animation(AnimationData *p_anim, float p_time, float p_delta, float p_interp, bool p_is_current) {
	Animation *a = p_anim->animation.operator->();
	// Sizes differ after clear_caches() or before the first use. The second check catches a failed
	// build, so the loop below never indexes past the arrays.
	if (p_anim->node_cache.size() != a->get_track_count())
		_generate_node_caches(p_anim);
	ERR_FAIL_COND(p_anim->node_cache.size() != p_anim->animation->get_track_count());

	const bool inside = is_inside_tree();
	int count = a->get_track_count();
	for (int i = 0; i < count; i++) {
		// Null when the track's path led to no node.
		TrackNodeCache *nc = p_anim->node_cache[i];
		if (!nc)
			continue;
		if (a->track_get_key_count(i) == 0)
			continue;

		switch (a->track_get_type(i)) {
			case Animation::TYPE_TRANSFORM: {
				if (!nc->spatial)
					break;
				Vector3 loc, scale;
				Quat rot;
				if (a->transform_track_interpolate(i, p_time, &loc, &rot, &scale) != OK)
					break;
				// Equal pass numbers mean that another animation, or an earlier track, already
				// wrote this node in this step. The first writer stores its value whole and
				// ignores its weight, so a node moved only by the animation fading out keeps that
				// animation's full pose until the fade ends.
				if (nc->accum_pass == accum_pass) {
					// A later writer in this pass mixes in with its weight.
					nc->loc = nc->loc.linear_interpolate(loc, p_interp);
					nc->rot = nc->rot.slerp(rot, p_interp);
					nc->scale = nc->scale.linear_interpolate(scale, p_interp);
				} else {
					// The list has a fixed size; when it is full, this track is skipped for the
					// step and the pass number stays old, so a later track does not mix into stale
					// values.
					ERR_CONTINUE(cache_update_size >= NODE_CACHE_UPDATE_MAX);
					nc->accum_pass = accum_pass;
					nc->loc = loc;
					nc->rot = rot;
					nc->scale = scale;
					cache_update[cache_update_size++] = nc;
				}
			} break;
			case Animation::TYPE_VALUE: {
				TrackNodeCache::PropertyAnim *pa = p_anim->property_cache[i];
				ERR_CONTINUE(!pa);

				Animation::UpdateMode update_mode = a->value_track_get_update_mode(i);
				// Tracks that are not continuous write each key the step passed, directly and
				// without mixing. Only the current animation does so; one that is fading out fires
				// no keys. With a step of 0 no key is passed, and a discrete track goes on below
				// to take its value at the position.
				if (update_mode != Animation::UPDATE_CONTINUOUS && p_delta != 0) {
					if (!p_is_current)
						break;
					Animation::KeyWindow w;
					a->value_track_get_key_window(i, p_time, p_delta, w);
					// One step can cover several key ranges; each is half open, so the key at `to`
					// is not included.
					for (int r = 0; r < w.count; r++) {
						for (int k = w.from[r]; k < w.to[r]; k++)
							_set_property(pa, a->track_get_key_value(i, k));
					}
					break;
				}
				if (update_mode == Animation::UPDATE_TRIGGER)
					break; // seeking fires nothing

				Variant value = a->value_track_interpolate(i, p_time);
				if (value.get_type() == Variant::NIL)
					break; // no key inside the animation's length

				if (pa->accum_pass == accum_pass) {
					Variant::interpolate(pa->value_accum, value, p_interp, pa->value_accum);
				} else {
					ERR_CONTINUE(cache_update_prop_size >= NODE_CACHE_UPDATE_MAX);
					pa->accum_pass = accum_pass;
					pa->value_accum = value;
					cache_update_prop[cache_update_prop_size++] = pa;
				}
			} break;
			case Animation::TYPE_METHOD: {
				// A seek, a fading animation or a player outside the tree calls nothing.
				if (!inside || p_delta == 0 || !p_is_current)
					break;
				Animation::KeyWindow w;
				a->method_track_get_key_window(i, p_time, p_delta, w);
				for (int r = 0; r < w.count; r++) {
					for (int k = w.from[r]; k < w.to[r]; k++) {
						const Vector<Variant> *params = a->method_track_get_params_ptr(i, k);
						if (!params)
							continue;
						int s = params->size();
						// Matches the size of `argptrs`; a key with more arguments is reported and
						// its call dropped.
						ERR_CONTINUE(s > 5);
						const Variant *argptrs[5];
						for (int j = 0; j < s; j++)
							argptrs[j] = &(*params)[j];
						// Deferred and addressed by ID, so the called method cannot clear the
						// caches or change the playback while this loop is using them.
						MessageQueue::get_singleton()->push_call(nc->id, a->method_track_get_name(i, k), argptrs, s);
					}
				}
			} break;
		}
	}
}

// Moves one playback and applies it. The step is scaled by the player's speed and by the speed
// given to play(), so either can reverse it; two negatives run forwards.
void AnimationPlayer::_animation_process_data(PlaybackData &cd, float p_delta, float p_blend, bool p_is_current) {
	float delta = p_delta * speed_scale * cd.speed_scale;
	float next_pos = cd.pos + delta;

	float len = cd.from->animation->get_length();
	bool loop = cd.from->animation->has_loop();

	if (len <= 0) {
		// Without length there is nothing to loop over (or wait for): the
		// animation ends in the frame it is processed.
		next_pos = 0;
		delta = next_pos - cd.pos;
		if (p_is_current)
			end_notify = true;
	} else if (loop) {
		// `delta` keeps the distance travelled although the position wraps. With length 2,
		// position 1.75 and a step of 0.5, the position becomes 0.25 and delta stays 0.5, from
		// which the key window can tell that the end was crossed. A loop never sets end_notify.
		next_pos = Math::fposmod(next_pos, len);
	} else {
		if (next_pos < 0)
			next_pos = 0;
		else if (next_pos > len)
			next_pos = len;

		// The direction is taken before delta is cut to what was really travelled. With length 2,
		// position 1.75 and a step of 0.5, the position stops at 2 and delta becomes 0.25.
		bool backwards = delta < 0;
		delta = next_pos - cd.pos;

		if (p_is_current) {
			// Both tests need the end to be reached in this very step, so an animation resting
			// there does not report its end again on each later step.
			if (!backwards && cd.pos < len && next_pos == len)
				end_notify = true;
			else if (backwards && cd.pos > 0 && next_pos == 0)
				end_notify = true;
		}
	}

	cd.pos = next_pos;
	_animation_process_animation(cd.from, cd.pos, delta, p_blend, p_is_current);
}

void AnimationPlayer::_animation_process2(float p_delta) {
	Playback &c = playback;
	// A new number makes every accumulator stale at once, without having to walk and reset them.
	accum_pass++;

	float weight = 1.0;
	int pop_count = 0;
	for (List<Blend>::Element *E = c.blend.back(); E; E = E->prev()) {
		Blend &b = E->get();
		_animation_process_data(b.data, p_delta, weight, false);
		// With one fade, the old animation is applied first and the current one mixes over it with
		// this weight. For a blend_time of 1 and steps of 0.25 at speed 1, the weights are 0,
		// 0.25, 0.5, 0.75 and 1. It is computed before blend_left shrinks, so the first step still
		// shows the old pose.
		weight = 1.0f - b.blend_left / b.blend_time;
		// The absolute value lets a fade run out when the player runs backwards too. The speed
		// given to play() does not count here.
		b.blend_left -= Math::absf(speed_scale * p_delta);
		if (b.blend_left < 0)
			pop_count++;
	}
	while (pop_count-- > 0)
		c.blend.pop_back();

	_animation_process_data(c.current, p_delta, weight, true);
}

// Writes what the pass collected, after all animations have mixed, so intermediate values never
// reach the nodes. Transforms go first; a value track on the same node's translation therefore has
// the last word.
void AnimationPlayer::_animation_update_transforms() {
	for (int i = 0; i < cache_update_size; i++) {
		TrackNodeCache *nc = cache_update[i];
		ERR_CONTINUE(nc->accum_pass!=accum_pass);
		if (!nc->spatial)
			continue;
		// The rotation, then the scale along the node's own axes (as Spatial
		// composes them); a zero rotation is none and a zero scale
		// component is made tiny so that the transform stays invertible.
		Quat q = nc->rot;
		// Divided by its length because a basis built from a quaternion is a pure rotation only
		// when that has length 1.
		real_t ql = q.length();
		Transform t;
		t.basis = ql > 0 ? Matrix3(q / ql) : Matrix3();
		for (int k = 0; k < 3; k++) {
			real_t s = nc->scale[k];
			if (s == 0)
				s = CMP_EPSILON;
			t.basis.set_axis(k, t.basis.get_axis(k) * s);
		}
		t.origin = nc->loc;
		nc->spatial->set_transform(t);
	}
	cache_update_size = 0;

	for (int i = 0; i < cache_update_prop_size; i++) {
		TrackNodeCache::PropertyAnim *pa = cache_update_prop[i];
		ERR_CONTINUE(pa->accum_pass!=accum_pass);
		_set_property(pa, pa->value_accum);
	}
	cache_update_prop_size = 0;
}

// Runs one step and then handles the end. It does not check `active` or `playing`: those affect
// frame processing, while seek() and advance() come here directly.
void AnimationPlayer::_animation_process(float p_delta) {
	if (!playback.current.from) {
		_set_process(false);
		return;
	}

	end_notify = false;
	_animation_process2(p_delta);
	_animation_update_transforms();
	if (end_notify) {
		if (queued.size()) {
			String old = playback.assigned;
			// end_notify is still true here, which stops play() from clearing the queue whose
			// front it is reading. The entry is popped only afterwards; a successor that play()
			// queues goes to the back and survives.
			play(queued.front()->get());
			String new_name = playback.assigned;
			queued.pop_front();
			end_notify = false;
			emit_signal("animation_changed", old, new_name);
		} else {
			// State is settled before the signal, so a handler of "finished" can call play()
			// without it being undone here. current.from stays set, so the position can still be
			// read and the next play() can fade from this pose.
			playing = false;
			_set_process(false);
			end_notify = false;
			emit_signal("finished");
		}
	}
}

void AnimationPlayer::_set_process(bool p_process, bool p_force) {
	// `processing` records what is wanted and the node's flag is that combined with `active`.
	// set_active() changes only the second, so it has to force its way past this test.
	if (processing == p_process && !p_force)
		return;

	switch (animation_process_mode) {
		case ANIMATION_PROCESS_FIXED:
			set_fixed_process(p_process && active);
			break;
		case ANIMATION_PROCESS_IDLE:
			set_process(p_process && active);
			break;
	}
	processing = p_process;
}

// ---------------------------------------------------------------------------
// Animations

Error AnimationPlayer::add_animation(const StringName &p_name, const Ref<Animation> &p_animation) {
	ERR_FAIL_COND_V(p_animation.is_null(), ERR_INVALID_PARAMETER);

	Map<StringName, AnimationData>::Element *E = animation_set.find(p_name);
	// The entry is kept and only its animation replaced, because the playback may point to this
	// AnimationData. The old tracks' caches must go with it.
	if (E) {
		_unref_anim(E->get().animation);
		E->get().animation = p_animation;
		clear_caches();
	} else {
		AnimationData ad;
		ad.animation = p_animation;
		ad.name = p_name;
		animation_set[p_name] = ad;
	}
	_ref_anim(p_animation);
	return OK;
}

void AnimationPlayer::remove_animation(const StringName &p_name) {
	ERR_FAIL_COND(!animation_set.has(p_name));
	// Fades and the current playback point into animation_set, so they are dropped before the
	// entry is erased.
	stop();
	_unref_anim(animation_set[p_name].animation);
	animation_set.erase(p_name);
	clear_caches();
}

void AnimationPlayer::rename_animation(const StringName &p_name, const StringName &p_new_name) {
	ERR_FAIL_COND(!animation_set.has(p_name));
	// A slash would cut the name short when "anims/" and "next/" properties are read back.
	ERR_FAIL_COND(String(p_new_name).find("/") != -1 || String(p_new_name).find(":") != -1);
	ERR_FAIL_COND(animation_set.has(p_new_name));

	stop();
	// The entry moves with its animation reference, so the use count in used_anims does not
	// change.
	AnimationData ad = animation_set[p_name];
	ad.name = p_new_name;
	animation_set.erase(p_name);
	animation_set[p_new_name] = ad;

	// Changes are gathered first, since the keys cannot be altered in place and the map must not
	// change while it is walked. A fade from walk to walk has both ends renamed in one new key.
	List<BlendKey> to_erase;
	Map<BlendKey, float> to_insert;
	for (Map<BlendKey, float>::Element *E = blend_times.front(); E; E = E->next()) {
		BlendKey bk = E->key();
		BlendKey new_bk = bk;
		bool erase = false;
		if (bk.from == p_name) {
			new_bk.from = p_new_name;
			erase = true;
		}
		if (bk.to == p_name) {
			new_bk.to = p_new_name;
			erase = true;
		}
		if (erase) {
			to_erase.push_back(bk);
			to_insert[new_bk] = E->get();
		}
	}
	while (to_erase.size()) {
		blend_times.erase(to_erase.front()->get());
		to_erase.pop_front();
	}
	for (Map<BlendKey, float>::Element *E = to_insert.front(); E; E = E->next())
		blend_times[E->key()] = E->get();

	for (Map<StringName, AnimationData>::Element *E = animation_set.front(); E; E = E->next()) {
		if (E->get().next == p_name)
			E->get().next = p_new_name;
	}
	if (autoplay == String(p_name))
		autoplay = p_new_name;
	if (playback.assigned == p_name)
		playback.assigned = p_new_name;
	clear_caches();
}

bool AnimationPlayer::has_animation(const StringName &p_name) const {
	return animation_set.has(p_name);
}

Ref<Animation> AnimationPlayer::get_animation(const StringName &p_name) const {
	ERR_FAIL_COND_V(!animation_set.has(p_name), Ref<Animation>());
	return animation_set[p_name].animation;
}

void AnimationPlayer::get_animation_list(List<StringName> *p_animations) const {
	for (const Map<StringName, AnimationData>::Element *E = animation_set.front(); E; E = E->next())
		p_animations->push_back(E->key());
}

DVector<String> AnimationPlayer::_get_animation_list() const {
	List<StringName> animations;
	get_animation_list(&animations);
	DVector<String> ret;
	while (animations.size()) {
		ret.push_back(animations.front()->get());
		animations.pop_front();
	}
	return ret;
}

StringName AnimationPlayer::find_animation(const Ref<Animation> &p_animation) const {
	for (const Map<StringName, AnimationData>::Element *E = animation_set.front(); E; E = E->next()) {
		// An animation stored under several names gives the first one in map order; an unknown one
		// gives an empty name.
		if (E->get().animation == p_animation)
			return E->key();
	}
	return "";
}

void AnimationPlayer::animation_set_next(const StringName &p_animation, const StringName &p_next) {
	ERR_FAIL_COND(!animation_set.has(p_animation));
	animation_set[p_animation].next = p_next;
}

StringName AnimationPlayer::animation_get_next(const StringName &p_animation) const {
	// Quiet, unlike get_animation(), because a name without a successor is an ordinary answer.
	if (!animation_set.has(p_animation))
		return StringName();
	return animation_set[p_animation].next;
}

void AnimationPlayer::set_blend_time(const StringName &p_animation1, const StringName &p_animation2, float p_time) {
	ERR_FAIL_COND(p_time<0);
	BlendKey bk;
	bk.from = p_animation1;
	bk.to = p_animation2;
	// Zero is stored as no entry, so play() goes on to the "*" pairs and the default time. Neither
	// name has to exist, which is what allows "*" here.
	if (p_time == 0)
		blend_times.erase(bk);
	else
		blend_times[bk] = p_time;
}

float AnimationPlayer::get_blend_time(const StringName &p_animation1, const StringName &p_animation2) const {
	BlendKey bk;
	bk.from = p_animation1;
	bk.to = p_animation2;
	if (blend_times.has(bk))
		return blend_times[bk];
	return 0;
}

void AnimationPlayer::set_default_blend_time(float p_default) {
	default_blend_time = p_default;
}

float AnimationPlayer::get_default_blend_time() const {
	return default_blend_time;
}

// ---------------------------------------------------------------------------
// Playback

void AnimationPlayer::queue(const StringName &p_name) {
	if (!is_playing())
		play(p_name);
	else
		queued.push_back(p_name);
}

void AnimationPlayer::clear_queue() {
	queued.clear();
}

void AnimationPlayer::play_backwards(const StringName &p_name, float p_custom_blend) {
	// The speed of -1 and the start at the end belong together: from position 0 a backward
	// animation that does not loop would have nowhere to go.
	play(p_name, p_custom_blend, -1, true);
}

void AnimationPlayer::play(const StringName &p_name, float p_custom_blend, float p_custom_scale, bool p_from_end) {
	StringName name = p_name;
	// An empty name replays the last assigned animation, which stop() leaves in place.
	if (String(name) == "")
		name = playback.assigned;

	if (!animation_set.has(name)) {
		ERR_EXPLAIN(("Animation not found: " + String(name)).utf8().get_data());
		ERR_FAIL();
	}

	Playback &c = playback;
	// Also true after an animation has finished, so a fade can start from its last pose.
	if (c.current.from) {
		float blend_time = 0;
		if (p_custom_blend >= 0) {
			blend_time = p_custom_blend;
		} else {
			// The pair itself wins, then any animation to this one, then this one to any. The
			// default applies when these give nothing. A custom time of 0 or more skips the whole
			// search, so 0 asks for a hard cut.
			BlendKey bk;
			bk.from = c.current.from->name;
			bk.to = name;
			if (blend_times.has(bk)) {
				blend_time = blend_times[bk];
			} else {
				bk.from = "*";
				if (blend_times.has(bk)) {
					blend_time = blend_times[bk];
				} else {
					bk.from = c.current.from->name;
					bk.to = "*";
					if (blend_times.has(bk))
						blend_time = blend_times[bk];
				}
			}
			if (blend_time == 0 && default_blend_time != 0)
				blend_time = default_blend_time;
		}

		if (blend_time > 0) {
			Blend b;
			// A copy with its own position and speed, so the old animation keeps moving while it
			// fades out.
			b.data = c.current;
			b.blend_time = b.blend_left = blend_time;
			c.blend.push_back(b);
		}
	}

	c.current.from = &animation_set[name];
	c.current.pos = p_from_end ? c.current.from->animation->get_length() : 0;
	c.current.speed_scale = p_custom_scale;
	c.assigned = name;

	// A call from outside replaces what was waiting; when the step advances the queue itself, the
	// rest must stay.
	if (!end_notify)
		queued.clear();
	_set_process(true);
	playing = true;

	emit_signal("animation_started", String(c.assigned));

	StringName next = animation_get_next(name);
	// `playing` is already set, so queue() appends the successor instead of starting it at once.
	if (next != StringName() && animation_set.has(next))
		queue(next);
}

bool AnimationPlayer::is_playing() const {
	return playing && playback.current.from;
}

void AnimationPlayer::set_current_animation(const String &p_anim) {
	if (is_playing()) {
		play(p_anim);
	} else {
		// Without playback the animation is only made ready at position 0: no processing starts
		// and no signal is sent, but seek() can then show poses from it.
		ERR_FAIL_COND(!animation_set.has(p_anim));
		playback.current.pos = 0;
		playback.current.from = &animation_set[p_anim];
		playback.assigned = p_anim;
	}
}

String AnimationPlayer::get_current_animation() const {
	return playback.current.from ? String(playback.assigned) : String();
}

void AnimationPlayer::_stop_internal(bool p_reset) {
	// Fades and queue are dropped either way; p_reset decides only whether the current animation
	// and its position are forgotten. `assigned` is kept in both cases.
	playback.blend.clear();
	if (p_reset)
		playback.current.from = nullptr;
	_set_process(false);
	queued.clear();
	playing = false;
}

void AnimationPlayer::stop(bool p_reset) {
	_stop_internal(p_reset);
}

void AnimationPlayer::stop_all() {
	stop();
	_set_process(false);
}

void AnimationPlayer::set_speed(float p_speed) {
	speed_scale = p_speed;
}

float AnimationPlayer::get_speed() const {
	return speed_scale;
}

void AnimationPlayer::seek(float p_time, bool p_update) {
	if (!playback.current.from) {
		// After a stop that reset the playback, the last assigned animation is taken up again so
		// that it can still be scrubbed.
		if (playback.assigned != StringName() && animation_set.has(playback.assigned))
			set_current_animation(playback.assigned);
		ERR_FAIL_COND(!playback.current.from);
	}

	// Not clamped here: the next step wraps or clamps it. With p_update that step runs now with a
	// delta of 0, which applies poses but calls no methods.
	playback.current.pos = p_time;
	if (p_update)
		_animation_process(0);
}

void AnimationPlayer::seek_delta(float p_time, float p_delta) {
	if (!playback.current.from) {
		if (playback.assigned != StringName() && animation_set.has(playback.assigned))
			set_current_animation(playback.assigned);
		ERR_FAIL_COND(!playback.current.from);
	}

	// Starts one step early and plays up to p_time, so the keys in between fire. The division
	// undoes the scaling in _animation_process_data(): for p_time 3, p_delta 0.5, speed 2 and a
	// play() speed of 1, the position is 2.5, 0.25 is passed on, and the step is 0.5 again.
	playback.current.pos = p_time - p_delta;
	if (speed_scale != 0.0f)
		p_delta /= speed_scale;
	_animation_process(p_delta);
}

float AnimationPlayer::get_pos() const {
	ERR_FAIL_COND_V(!playback.current.from, 0);
	return playback.current.pos;
}

float AnimationPlayer::get_current_animation_pos() const {
	ERR_FAIL_COND_V(!playback.current.from, 0);
	return playback.current.pos;
}

float AnimationPlayer::get_current_animation_length() const {
	ERR_FAIL_COND_V(!playback.current.from, 0);
	return playback.current.from->animation->get_length();
}

void AnimationPlayer::advance(float p_time) {
	_animation_process(p_time);
}

void AnimationPlayer::set_active(bool p_active) {
	if (active == p_active)
		return;
	active = p_active;
	// `processing` is unchanged by a pause, so activating again resumes at the same position.
	_set_process(processing, true);
}

bool AnimationPlayer::is_active() const {
	return active;
}

void AnimationPlayer::set_autoplay(const String &p_name) {
	autoplay = p_name;
}

String AnimationPlayer::get_autoplay() const {
	return autoplay;
}

void AnimationPlayer::set_animation_process_mode(AnimationProcessMode p_mode) {
	if (animation_process_mode == p_mode)
		return;
	// _set_process() touches only the flag of the mode in force, so it is turned off under the old
	// mode and on under the new one; otherwise the old flag would stay on.
	bool pr = processing;
	if (pr)
		_set_process(false);
	animation_process_mode = p_mode;
	if (pr)
		_set_process(true);
}

AnimationPlayer::AnimationProcessMode AnimationPlayer::get_animation_process_mode() const {
	return animation_process_mode;
}

void AnimationPlayer::set_root(const NodePath &p_root) {
	root = p_root;
	// Track paths are resolved from the root, so the nodes found so far no longer apply.
	clear_caches();
}

NodePath AnimationPlayer::get_root() const {
	return root;
}

void AnimationPlayer::_bind_methods() {
	// Bound because the signals connect to these two by name.
	ObjectTypeDB::bind_method(_MD("_node_removed", "node"), &AnimationPlayer::_node_removed);
	ObjectTypeDB::bind_method(_MD("_animation_changed"), &AnimationPlayer::_animation_changed);

	ObjectTypeDB::bind_method(_MD("add_animation", "name", "animation"), &AnimationPlayer::add_animation);
	ObjectTypeDB::bind_method(_MD("remove_animation", "name"), &AnimationPlayer::remove_animation);
	ObjectTypeDB::bind_method(_MD("rename_animation", "name", "newname"), &AnimationPlayer::rename_animation);
	ObjectTypeDB::bind_method(_MD("has_animation", "name"), &AnimationPlayer::has_animation);
	ObjectTypeDB::bind_method(_MD("get_animation", "name"), &AnimationPlayer::get_animation);
	// Scripts get the variant that returns an array, as the other fills a List through a pointer.
	ObjectTypeDB::bind_method(_MD("get_animation_list"), &AnimationPlayer::_get_animation_list);

	ObjectTypeDB::bind_method(_MD("animation_set_next", "anim_from", "anim_to"), &AnimationPlayer::animation_set_next);
	ObjectTypeDB::bind_method(_MD("animation_get_next", "anim_from"), &AnimationPlayer::animation_get_next);

	ObjectTypeDB::bind_method(_MD("set_blend_time", "anim_from", "anim_to", "sec"), &AnimationPlayer::set_blend_time);
	ObjectTypeDB::bind_method(_MD("get_blend_time", "anim_from", "anim_to"), &AnimationPlayer::get_blend_time);

	ObjectTypeDB::bind_method(_MD("set_default_blend_time", "sec"), &AnimationPlayer::set_default_blend_time);
	ObjectTypeDB::bind_method(_MD("get_default_blend_time"), &AnimationPlayer::get_default_blend_time);

	// The custom blend of -1 means that the blend table and the default time decide.
	ObjectTypeDB::bind_method(_MD("play", "name", "custom_blend", "custom_speed", "from_end"), &AnimationPlayer::play, DEFVAL(""), DEFVAL(-1), DEFVAL(1.0), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("play_backwards", "name", "custom_blend"), &AnimationPlayer::play_backwards, DEFVAL(""), DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("stop", "reset"), &AnimationPlayer::stop, DEFVAL(true));
	ObjectTypeDB::bind_method(_MD("stop_all"), &AnimationPlayer::stop_all);
	ObjectTypeDB::bind_method(_MD("is_playing"), &AnimationPlayer::is_playing);
	ObjectTypeDB::bind_method(_MD("set_current_animation", "anim"), &AnimationPlayer::set_current_animation);
	ObjectTypeDB::bind_method(_MD("get_current_animation"), &AnimationPlayer::get_current_animation);
	ObjectTypeDB::bind_method(_MD("queue", "name"), &AnimationPlayer::queue);
	ObjectTypeDB::bind_method(_MD("clear_queue"), &AnimationPlayer::clear_queue);

	ObjectTypeDB::bind_method(_MD("set_active", "active"), &AnimationPlayer::set_active);
	ObjectTypeDB::bind_method(_MD("is_active"), &AnimationPlayer::is_active);

	ObjectTypeDB::bind_method(_MD("set_speed", "speed"), &AnimationPlayer::set_speed);
	ObjectTypeDB::bind_method(_MD("get_speed"), &AnimationPlayer::get_speed);

	ObjectTypeDB::bind_method(_MD("set_autoplay", "name"), &AnimationPlayer::set_autoplay);
	ObjectTypeDB::bind_method(_MD("get_autoplay"), &AnimationPlayer::get_autoplay);

	ObjectTypeDB::bind_method(_MD("set_root", "path"), &AnimationPlayer::set_root);
	ObjectTypeDB::bind_method(_MD("get_root"), &AnimationPlayer::get_root);

	ObjectTypeDB::bind_method(_MD("seek", "pos_sec", "update"), &AnimationPlayer::seek, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_pos"), &AnimationPlayer::get_pos);

	ObjectTypeDB::bind_method(_MD("find_animation", "animation"), &AnimationPlayer::find_animation);
	ObjectTypeDB::bind_method(_MD("clear_caches"), &AnimationPlayer::clear_caches);

	ObjectTypeDB::bind_method(_MD("set_animation_process_mode", "mode"), &AnimationPlayer::set_animation_process_mode);
	ObjectTypeDB::bind_method(_MD("get_animation_process_mode"), &AnimationPlayer::get_animation_process_mode);

	ObjectTypeDB::bind_method(_MD("get_current_animation_pos"), &AnimationPlayer::get_current_animation_pos);
	ObjectTypeDB::bind_method(_MD("get_current_animation_length"), &AnimationPlayer::get_current_animation_length);

	ObjectTypeDB::bind_method(_MD("advance", "delta"), &AnimationPlayer::advance);

	ADD_PROPERTY(PropertyInfo(Variant::INT, "playback/process_mode", PROPERTY_HINT_ENUM, "Fixed,Idle"), "set_animation_process_mode", "get_animation_process_mode");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "playback/default_blend_time", PROPERTY_HINT_RANGE, "0,4096,0.01"), "set_default_blend_time", "get_default_blend_time");
	ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "root/root"), "set_root", "get_root");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "playback/active"), "set_active", "is_active");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "playback/speed", PROPERTY_HINT_RANGE, "-64,64,0.01"), "set_speed", "get_speed");

	ADD_SIGNAL(MethodInfo("finished"));
	ADD_SIGNAL(MethodInfo("animation_changed", PropertyInfo(Variant::STRING, "old_name"), PropertyInfo(Variant::STRING, "new_name")));
	ADD_SIGNAL(MethodInfo("animation_started", PropertyInfo(Variant::STRING, "name")));

	BIND_CONSTANT(ANIMATION_PROCESS_FIXED);
	BIND_CONSTANT(ANIMATION_PROCESS_IDLE);
}

AnimationPlayer::AnimationPlayer() {
}

AnimationPlayer::~AnimationPlayer() {
}
