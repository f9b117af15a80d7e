/*
 * Validates a player's settings and turns them into calls on its SampleVoices, with no regard to
 * where the node is. A play first claims a voice, which resets that voice's own settings, and then
 * _apply sends the combined volume, pitch and pan to the audio server. The voice setters change
 * one voice and apply it at once, while the player's setters only store a value for later use.
 */
#include "scene/audio/sample_player.h"

#include "core/object_type_db.h"

#include <math.h>

int SamplePlayer::play() {
	ERR_FAIL_COND_V(!sample.is_valid(), -1);
	// The player's pan is copied into the voice here. _apply passes NAN as pan, which makes the
	// voice's own pan count, so a later set_voice_pan is not overwritten by the player's.
	int idx = voices.play(sample, pan);
	if (idx >= 0)
		_apply(idx);
	return idx;
}

void SamplePlayer::set_voice_volume(int p_voice, float p_volume) {
	ERR_FAIL_COND(!isfinite(p_volume));
	// Voices exist only once something has played, so before the first play every index is refused
	// here. The value set lasts until the voice is played again, which puts it back to 1.
	SampleVoices::Voice *v = voices.get(p_voice);
	ERR_FAIL_COND(!v);
	v->volume = p_volume;
	_apply(p_voice);
}

void SamplePlayer::set_voice_pitch_scale(int p_voice, float p_scale) {
	ERR_FAIL_COND(!isfinite(p_scale) || p_scale <= 0);
	SampleVoices::Voice *v = voices.get(p_voice);
	ERR_FAIL_COND(!v);
	v->pitch_scale = p_scale;
	_apply(p_voice);
}

void SamplePlayer::set_voice_pan(int p_voice, float p_pan) {
	ERR_FAIL_COND(!isfinite(p_pan));
	SampleVoices::Voice *v = voices.get(p_voice);
	ERR_FAIL_COND(!v);
	v->pan = CLAMP(p_pan, -1.0f, 1.0f);
	_apply(p_voice);
}

// Read when _apply next runs for a voice, from play or from one of the voice setters.
void SamplePlayer::set_volume(float p_volume) {
	ERR_FAIL_COND(!isfinite(p_volume));
	volume = p_volume;
}

void SamplePlayer::set_pitch_scale(float p_scale) {
	ERR_FAIL_COND(!isfinite(p_scale) || p_scale <= 0);
	pitch_scale = p_scale;
}

// Reaches voices only through play, as their starting pan. Values beyond the ends are clamped, so
// 3 becomes 1, but NaN and infinity are refused.
void SamplePlayer::set_pan(float p_pan) {
	ERR_FAIL_COND(!isfinite(p_pan));
	pan = CLAMP(p_pan, -1.0f, 1.0f);
}

void SamplePlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// play reports an error when there is no sample or no audio server, so both are tested
			// first and autoplay stays quiet without them.
			if (autoplay && sample.is_valid() && AudioServer::get_singleton())
				play();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Stopping a voice goes straight through the server singleton, so it must still exist.
			if (AudioServer::get_singleton())
				stop_all();
		} break;
	}
}

void SamplePlayer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_sample", "sample:Sample"), &SamplePlayer::set_sample);
	ObjectTypeDB::bind_method(_MD("get_sample:Sample"), &SamplePlayer::get_sample);
	ObjectTypeDB::bind_method(_MD("set_polyphony", "voices"), &SamplePlayer::set_polyphony);
	ObjectTypeDB::bind_method(_MD("get_polyphony"), &SamplePlayer::get_polyphony);
	ObjectTypeDB::bind_method(_MD("set_volume", "volume"), &SamplePlayer::set_volume);
	ObjectTypeDB::bind_method(_MD("get_volume"), &SamplePlayer::get_volume);
	ObjectTypeDB::bind_method(_MD("set_pitch_scale", "scale"), &SamplePlayer::set_pitch_scale);
	ObjectTypeDB::bind_method(_MD("get_pitch_scale"), &SamplePlayer::get_pitch_scale);
	ObjectTypeDB::bind_method(_MD("set_pan", "pan"), &SamplePlayer::set_pan);
	ObjectTypeDB::bind_method(_MD("get_pan"), &SamplePlayer::get_pan);
	ObjectTypeDB::bind_method(_MD("set_autoplay", "enabled"), &SamplePlayer::set_autoplay);
	ObjectTypeDB::bind_method(_MD("has_autoplay"), &SamplePlayer::has_autoplay);

	ObjectTypeDB::bind_method(_MD("play"), &SamplePlayer::play);
	ObjectTypeDB::bind_method(_MD("stop", "voice"), &SamplePlayer::stop);
	ObjectTypeDB::bind_method(_MD("stop_all"), &SamplePlayer::stop_all);
	ObjectTypeDB::bind_method(_MD("is_voice_active", "voice"), &SamplePlayer::is_voice_active);
	ObjectTypeDB::bind_method(_MD("is_active"), &SamplePlayer::is_active);
	ObjectTypeDB::bind_method(_MD("set_voice_volume", "voice", "volume"), &SamplePlayer::set_voice_volume);
	ObjectTypeDB::bind_method(_MD("set_voice_pitch_scale", "voice", "scale"), &SamplePlayer::set_voice_pitch_scale);
	ObjectTypeDB::bind_method(_MD("set_voice_pan", "voice", "pan"), &SamplePlayer::set_voice_pan);

	// Properties name their setters and getters by string, so these must match the names bound
	// above. The ranges are hints for editing; the setters apply their own limits, and set_volume
	// accepts 5 although the hint ends at 4.
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "sample", PROPERTY_HINT_RESOURCE_TYPE, "Sample"), "set_sample", "get_sample");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "polyphony", PROPERTY_HINT_RANGE, "1,64,1"), "set_polyphony", "get_polyphony");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "volume", PROPERTY_HINT_RANGE, "0,4,0.01"), "set_volume", "get_volume");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "pitch_scale", PROPERTY_HINT_RANGE, "0.01,16,0.01"), "set_pitch_scale", "get_pitch_scale");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "pan", PROPERTY_HINT_RANGE, "-1,1,0.01"), "set_pan", "get_pan");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "autoplay"), "set_autoplay", "has_autoplay");
}

