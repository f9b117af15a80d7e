/*
 * Manages a pool of audio server voices for the sample players. The pool is created at the first
 * play and rebuilt when the polyphony changes. play picks a voice and starts it but sends no
 * volume, pan or rate; the caller must follow it with apply, which sends only what differs from
 * the last values sent.
 */
#include "scene/audio/sample_voices.h"

#include "servers/audio_server.h"

#include <math.h>

void SampleVoices::_make() {
	AudioServer *as = AudioServer::get_singleton();
	// Without a server the pool stays as it is, and play then fails on an empty one.
	if (!as || voices.size() == polyphony)
		return;
	free_all();
	voices.resize(polyphony);
	for (int i = 0; i < polyphony; i++)
		voices[i].voice = as->voice_create();
	next_voice = 0;
}

void SampleVoices::free_all() {
	AudioServer *as = AudioServer::get_singleton();
	for (int i = 0; i < voices.size(); i++) {
		if (as && voices[i].voice.is_valid())
			as->free(voices[i].voice);
	}
	voices.clear();
}

void SampleVoices::set_polyphony(int p_voices) {
	ERR_FAIL_COND(p_voices < 1 || p_voices > MAX_POLYPHONY);
	if (p_voices == polyphony)
		return;
	polyphony = p_voices;
	// An unused pool is left for the first play to create. Rebuilding ends all sounds and makes
	// earlier Voice pointers invalid.
	if (!voices.empty()) {
		stop_all();
		free_all();
		_make();
	}
}

int SampleVoices::play(const Ref<Sample> &p_sample, float p_pan) {
	ERR_FAIL_COND_V(!p_sample.is_valid(), -1);
	AudioServer *as = AudioServer::get_singleton();
	ERR_FAIL_COND_V(!as, -1);
	_make();
	ERR_FAIL_COND_V(voices.empty(), -1);

	int idx = -1;
	for (int i = 0; i < voices.size(); i++) {
		// The search starts at next_voice and wraps round. With 4 voices, next_voice 2 and voices
		// 2 and 3 busy, j runs 2, 3, 0; if 0 is idle it is taken and next_voice becomes 1. If all
		// are busy, the voice at next_voice is cut off and reused.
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
	v.pan = CLAMP(p_pan, -1.0f, 1.0f);
	// A play starts from the mixer's defaults: everything is sent again.
	v.sent_volume = -1;
	// Outside the clamped range of -1 to 1, as 0 is below the lowest rate of 1, so apply is sure
	// to send both.
	v.sent_pan = -2;
	v.sent_rate = 0;
	as->voice_play(v.voice, p_sample->get_rid());
	return idx;
}

void SampleVoices::stop(int p_voice) {
	ERR_FAIL_INDEX(p_voice, voices.size());
	AudioServer::get_singleton()->voice_stop(voices[p_voice].voice);
}

void SampleVoices::stop_all() {
	for (int i = 0; i < voices.size(); i++)
		stop(i);
}

bool SampleVoices::is_voice_active(int p_voice) const {
	ERR_FAIL_INDEX_V(p_voice, voices.size(), false);
	return AudioServer::get_singleton()->voice_is_active(voices[p_voice].voice);
}

bool SampleVoices::is_active() const {
	for (int i = 0; i < voices.size(); i++) {
		if (AudioServer::get_singleton()->voice_is_active(voices[i].voice))
			return true;
	}
	return false;
}

SampleVoices::Voice *SampleVoices::get(int p_voice) {
	ERR_FAIL_INDEX_V(p_voice, voices.size(), nullptr);
	return &voices[p_voice];
}

void SampleVoices::apply(int p_voice, const Ref<Sample> &p_sample, float p_gain, float p_pitch_scale, float p_pan) {
	ERR_FAIL_INDEX(p_voice, voices.size());
	AudioServer *as = AudioServer::get_singleton();
	Voice &v = voices[p_voice];
	float volume = p_gain * v.volume;
	// NAN means that the caller has no pan to impose and the voice keeps its own.
	float pan = isnan(p_pan) ? v.pan : CLAMP(p_pan, -1.0f, 1.0f);
	if (volume != v.sent_volume) {
		as->voice_set_volume(v.voice, volume);
		v.sent_volume = volume;
	}
	if (pan != v.sent_pan) {
		as->voice_set_pan(v.voice, pan);
		v.sent_pan = pan;
	}
	if (p_sample.is_valid()) {
		double rate = (double)p_sample->get_mix_rate() * p_pitch_scale * v.pitch_scale;
		// Adding 0.5 before the cast rounds to the nearest integer, and clamping while still a
		// double keeps a huge product from overflowing int. A 22050 sample at scales 1.5 and 2
		// gives 66150.
		int r = (int)CLAMP(rate + 0.5, 1.0, 16777216.0);
		if (r != v.sent_rate) {
			as->voice_set_mix_rate(v.voice, r);
			v.sent_rate = r;
		}
	}
}
