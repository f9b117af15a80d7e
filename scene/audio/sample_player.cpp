#include "scene/audio/sample_player.h"

#include "core/object_type_db.h"

#include <math.h>

void SamplePlayer::_make_voices() {
	AudioServer *as = AudioServer::get_singleton();
	if (!as || voices.size() == polyphony)
		return;
	_free_voices();
	voices.resize(polyphony);
	for (int i = 0; i < polyphony; i++)
		voices[i].voice = as->voice_create();
	next_voice = 0;
}

void SamplePlayer::_free_voices() {
	AudioServer *as = AudioServer::get_singleton();
	for (int i = 0; i < voices.size(); i++) {
		if (as && voices[i].voice.is_valid())
			as->free(voices[i].voice);
	}
	voices.clear();
}

void SamplePlayer::_apply(int p_voice) {
	AudioServer *as = AudioServer::get_singleton();
	const Voice &v = voices[p_voice];
	as->voice_set_volume(v.voice, volume * v.volume);
	as->voice_set_pan(v.voice, v.pan);
	if (sample.is_valid()) {
		double rate = (double)sample->get_mix_rate() * pitch_scale * v.pitch_scale;
		int r = (int)CLAMP(rate + 0.5, 1.0, 16777216.0);
		as->voice_set_mix_rate(v.voice, r);
	}
}

int SamplePlayer::play() {
	ERR_FAIL_COND_V(!sample.is_valid(), -1);
	AudioServer *as = AudioServer::get_singleton();
	ERR_FAIL_COND_V(!as, -1);
	_make_voices();
	ERR_FAIL_COND_V(voices.empty(), -1);

	// A free voice first; when all are busy, the oldest one.
	int idx = -1;
	for (int i = 0; i < voices.size(); i++) {
		int j = (next_voice + i) % voices.size();
		if (!as->voice_is_active(voices[j].voice)) {
			idx = j;
			break;
		}
	}
	if (idx < 0)
		idx = next_voice;
	next_voice = (idx + 1) % voices.size();

	Voice &v = voices[idx];
	v.volume = 1.0;
	v.pitch_scale = 1.0;
	v.pan = pan;
	as->voice_play(v.voice, sample->get_rid());
	_apply(idx);
	return idx;
}

void SamplePlayer::stop(int p_voice) {
	ERR_FAIL_INDEX(p_voice, voices.size());
	AudioServer::get_singleton()->voice_stop(voices[p_voice].voice);
}

void SamplePlayer::stop_all() {
	for (int i = 0; i < voices.size(); i++)
		stop(i);
}

bool SamplePlayer::is_voice_active(int p_voice) const {
	ERR_FAIL_INDEX_V(p_voice, voices.size(), false);
	return AudioServer::get_singleton()->voice_is_active(voices[p_voice].voice);
}

bool SamplePlayer::is_active() const {
	for (int i = 0; i < voices.size(); i++) {
		if (AudioServer::get_singleton()->voice_is_active(voices[i].voice))
			return true;
	}
	return false;
}

void SamplePlayer::set_voice_volume(int p_voice, float p_volume) {
	ERR_FAIL_INDEX(p_voice, voices.size());
	ERR_FAIL_COND(!isfinite(p_volume));
	voices[p_voice].volume = p_volume;
	_apply(p_voice);
}

void SamplePlayer::set_voice_pitch_scale(int p_voice, float p_scale) {
	ERR_FAIL_INDEX(p_voice, voices.size());
	ERR_FAIL_COND(!isfinite(p_scale) || p_scale <= 0);
	voices[p_voice].pitch_scale = p_scale;
	_apply(p_voice);
}

void SamplePlayer::set_voice_pan(int p_voice, float p_pan) {
	ERR_FAIL_INDEX(p_voice, voices.size());
	ERR_FAIL_COND(!isfinite(p_pan));
	voices[p_voice].pan = CLAMP(p_pan, -1.0f, 1.0f);
	_apply(p_voice);
}

void SamplePlayer::set_sample(const Ref<Sample> &p_sample) {
	sample = p_sample;
}

void SamplePlayer::set_polyphony(int p_voices) {
	ERR_FAIL_COND(p_voices < 1 || p_voices > MAX_POLYPHONY);
	if (p_voices == polyphony)
		return;
	polyphony = p_voices;
	if (!voices.empty()) {
		stop_all();
		_free_voices();
		_make_voices();
	}
}

void SamplePlayer::set_volume(float p_volume) {
	ERR_FAIL_COND(!isfinite(p_volume));
	volume = p_volume;
}

void SamplePlayer::set_pitch_scale(float p_scale) {
	ERR_FAIL_COND(!isfinite(p_scale) || p_scale <= 0);
	pitch_scale = p_scale;
}

void SamplePlayer::set_pan(float p_pan) {
	ERR_FAIL_COND(!isfinite(p_pan));
	pan = CLAMP(p_pan, -1.0f, 1.0f);
}

void SamplePlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (autoplay && sample.is_valid() && AudioServer::get_singleton())
				play();
		} break;
		case NOTIFICATION_EXIT_TREE: {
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

	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "sample", PROPERTY_HINT_RESOURCE_TYPE, "Sample"), "set_sample", "get_sample");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "polyphony", PROPERTY_HINT_RANGE, "1,64,1"), "set_polyphony", "get_polyphony");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "volume", PROPERTY_HINT_RANGE, "0,4,0.01"), "set_volume", "get_volume");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "pitch_scale", PROPERTY_HINT_RANGE, "0.01,16,0.01"), "set_pitch_scale", "get_pitch_scale");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "pan", PROPERTY_HINT_RANGE, "-1,1,0.01"), "set_pan", "get_pan");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "autoplay"), "set_autoplay", "has_autoplay");
}

SamplePlayer::~SamplePlayer() {
	_free_voices();
}
