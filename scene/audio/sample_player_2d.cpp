/*
 * Plays a sample on voices whose loudness and pan come from the node's place relative to the view.
 * _positional works out one gain and pan, and play and _update_voices hand them to the voices,
 * where each voice's own volume and pitch are multiplied in. A successful play inside the tree
 * turns processing on, each process notification then refreshes the active voices, and processing
 * turns itself off once none is active.
 */
#include "scene/audio/sample_player_2d.h"

#include "core/object_type_db.h"
#include "scene/main/viewport.h"

#include <math.h>

void SamplePlayer2D::_positional(float &r_gain, float &r_pan) const {
	// These values stand when there is no viewport to measure against: full volume, centred.
	r_gain = volume;
	r_pan = 0;
	Viewport *vp = is_inside_tree() ? get_viewport<Viewport>() : nullptr;
	if (!vp)
		return;
	Rect2 visible = vp->get_visible_rect();
	Vector2 centre = visible.pos + visible.size * 0.5;
	Matrix32 canvas = vp->get_canvas_transform();
	Vector2 pos = get_global_position();
	// Pan: where the node is on the screen.
	Vector2 on_screen = canvas.xform(pos) - centre;
	// Avoids dividing by a zero width. With a view 1024 wide starting at 0, the centre is 512, so
	// a node drawn at x = 768 gets 256 / 512 = 0.5, and one drawn beyond an edge stays at -1 or 1.
	if (visible.size.x > 0)
		r_pan = CLAMP(on_screen.x / (visible.size.x * 0.5f), -1.0f, 1.0f);
	// Attenuation: the distance, in the scene's own units, from what the
	// view is centred on.
	Vector2 listener = canvas.affine_inverse().xform(centre);
	// Both points are in scene units, so zooming the canvas about the centre of the view changes
	// the pan but not the distance.
	float distance = (pos - listener).length();
	// MAX keeps the base of the power from going negative past max_distance. At distance 500 of
	// 2000 closeness is 0.75, and an attenuation of 2 makes the gain 0.5625 of volume. An exponent
	// of 0 gives the full volume at any distance, as powf then returns 1.
	float closeness = MAX(0.0f, 1.0f - distance / max_distance);
	r_gain = volume * powf(closeness, attenuation);
}

// Gain and pan are computed once, since all voices sound from the same node. Idle voices are
// skipped: play resets and applies a voice when it is next used.
void SamplePlayer2D::_update_voices() {
	float gain, pan;
	_positional(gain, pan);
	for (int i = 0; i < voices.size(); i++) {
		if (voices.is_voice_active(i))
			voices.apply(i, sample, gain, pitch_scale, pan);
	}
}

int SamplePlayer2D::play() {
	ERR_FAIL_COND_V(!sample.is_valid(), -1);
	float gain, pan;
	_positional(gain, pan);
	int idx = voices.play(sample, pan);
	if (idx < 0)
		return -1;
	// Has to follow voices.play, which clears the record of what was sent, so that the new play
	// gets its volume, pan and rate straight away instead of at the next process step.
	voices.apply(idx, sample, gain, pitch_scale, pan);
	if (is_inside_tree())
		set_process(true);
	return idx;
}

void SamplePlayer2D::set_voice_volume(int p_voice, float p_volume) {
	ERR_FAIL_COND(!isfinite(p_volume));
	SampleVoices::Voice *v = voices.get(p_voice);
	ERR_FAIL_COND(!v);
	v->volume = p_volume;
	// The voice's volume is only one factor, so the positional gain is worked out afresh. This
	// covers all active voices, but apply sends just the values that changed.
	_update_voices();
}

void SamplePlayer2D::set_voice_pitch_scale(int p_voice, float p_scale) {
	ERR_FAIL_COND(!isfinite(p_scale) || p_scale <= 0);
	SampleVoices::Voice *v = voices.get(p_voice);
	ERR_FAIL_COND(!v);
	v->pitch_scale = p_scale;
	_update_voices();
}

// Needs no apply of its own: while the node processes, _update_voices reads the new value at the
// next step.
void SamplePlayer2D::set_volume(float p_volume) {
	ERR_FAIL_COND(!isfinite(p_volume));
	volume = p_volume;
}

void SamplePlayer2D::set_pitch_scale(float p_scale) {
	ERR_FAIL_COND(!isfinite(p_scale) || p_scale <= 0);
	pitch_scale = p_scale;
}

void SamplePlayer2D::set_max_distance(float p_distance) {
	// Zero is refused because _positional divides by this distance.
	ERR_FAIL_COND(!isfinite(p_distance) || p_distance <= 0);
	max_distance = p_distance;
}

void SamplePlayer2D::set_attenuation(float p_exponent) {
	// A negative exponent would make the gain infinite at max_distance, where closeness is 0.
	ERR_FAIL_COND(!isfinite(p_exponent) || p_exponent < 0);
	attenuation = p_exponent;
}

void SamplePlayer2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (autoplay && sample.is_valid() && AudioServer::get_singleton())
				play();
		} break;
		case NOTIFICATION_PROCESS: {
			// The voices follow the node and the view; with none playing
			// there is nothing to follow.
			if (!voices.is_active()) {
				// Stops the per-frame work after the last voice ends; the next play turns it on
				// again.
				set_process(false);
				break;
			}
			_update_voices();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (AudioServer::get_singleton())
				stop_all();
		} break;
	}
}

void SamplePlayer2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_sample", "sample:Sample"), &SamplePlayer2D::set_sample);
	ObjectTypeDB::bind_method(_MD("get_sample:Sample"), &SamplePlayer2D::get_sample);
	ObjectTypeDB::bind_method(_MD("set_polyphony", "voices"), &SamplePlayer2D::set_polyphony);
	ObjectTypeDB::bind_method(_MD("get_polyphony"), &SamplePlayer2D::get_polyphony);
	ObjectTypeDB::bind_method(_MD("set_volume", "volume"), &SamplePlayer2D::set_volume);
	ObjectTypeDB::bind_method(_MD("get_volume"), &SamplePlayer2D::get_volume);
	ObjectTypeDB::bind_method(_MD("set_pitch_scale", "scale"), &SamplePlayer2D::set_pitch_scale);
	ObjectTypeDB::bind_method(_MD("get_pitch_scale"), &SamplePlayer2D::get_pitch_scale);
	ObjectTypeDB::bind_method(_MD("set_max_distance", "distance"), &SamplePlayer2D::set_max_distance);
	ObjectTypeDB::bind_method(_MD("get_max_distance"), &SamplePlayer2D::get_max_distance);
	ObjectTypeDB::bind_method(_MD("set_attenuation", "exponent"), &SamplePlayer2D::set_attenuation);
	ObjectTypeDB::bind_method(_MD("get_attenuation"), &SamplePlayer2D::get_attenuation);
	ObjectTypeDB::bind_method(_MD("set_autoplay", "enabled"), &SamplePlayer2D::set_autoplay);
	ObjectTypeDB::bind_method(_MD("has_autoplay"), &SamplePlayer2D::has_autoplay);

	ObjectTypeDB::bind_method(_MD("play"), &SamplePlayer2D::play);
	ObjectTypeDB::bind_method(_MD("stop", "voice"), &SamplePlayer2D::stop);
	ObjectTypeDB::bind_method(_MD("stop_all"), &SamplePlayer2D::stop_all);
	ObjectTypeDB::bind_method(_MD("is_voice_active", "voice"), &SamplePlayer2D::is_voice_active);
	ObjectTypeDB::bind_method(_MD("is_active"), &SamplePlayer2D::is_active);
	ObjectTypeDB::bind_method(_MD("set_voice_volume", "voice", "volume"), &SamplePlayer2D::set_voice_volume);
	ObjectTypeDB::bind_method(_MD("set_voice_pitch_scale", "voice", "scale"), &SamplePlayer2D::set_voice_pitch_scale);

	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "sample", PROPERTY_HINT_RESOURCE_TYPE, "Sample"), "set_sample", "get_sample");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "polyphony", PROPERTY_HINT_RANGE, "1,64,1"), "set_polyphony", "get_polyphony");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "volume", PROPERTY_HINT_RANGE, "0,4,0.01"), "set_volume", "get_volume");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "pitch_scale", PROPERTY_HINT_RANGE, "0.01,16,0.01"), "set_pitch_scale", "get_pitch_scale");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "max_distance", PROPERTY_HINT_RANGE, "1,100000,1"), "set_max_distance", "get_max_distance");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "attenuation", PROPERTY_HINT_EXP_EASING), "set_attenuation", "get_attenuation");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "autoplay"), "set_autoplay", "has_autoplay");
}
