/*
 * Implements the audio server over a software mixer that runs on the driver's thread. Voice
 * changes are queued as commands by the callers and applied by driver_process_chunk() before it
 * mixes voices, adds the active streams and converts the result to the device's channel layout.
 * Streams are refilled apart from mixing, by a thread of the server or by update(), depending on
 * can_update_mt(). The driver's lock guards what the mixing thread uses, and stream_update_mutex
 * keeps the stream list still during refills. init() needs a driver in place, and finish() undoes
 * it before the buffers go.
 */
#include "servers/audio/audio_server_sw.h"

#include "core/globals.h"
#include "core/os/os.h"
#include "core/print_string.h"

#include <math.h>
#include <string.h>

#include <chrono>
#include <thread>

// The server lock is the driver's mutex.
namespace {
// Holds the driver's mutex for the life of a scope. The driver found at construction is kept, so
// the unlock reaches the same mutex even if the singleton changes meanwhile. With no driver it
// does nothing, as there is no mixing thread to keep out.
struct AudioDriverLock {
	AudioDriverSW *driver;
	AudioDriverLock() {
		driver = AudioDriverSW::get_singleton();
		if (driver)
			driver->lock();
	}
	~AudioDriverLock() {
		if (driver)
			driver->unlock();
	}
};
} // namespace

// Declares a local variable, so the lock lasts until the enclosing block ends, early returns
// included, and can be used once per block.
#define AUDIO_LOCK AudioDriverLock _audio_lock;

// Server: lists.

void AudioServerSW::_voice_list_add(Voice *p_voice) {
	// A voice played again while still listed comes here a second time; linking it twice would
	// make the list loop on itself.
	if (p_voice->in_active_list)
		return;
	p_voice->in_active_list = true;
	p_voice->prev_active = nullptr;
	p_voice->next_active = active_voices;
	if (active_voices)
		active_voices->prev_active = p_voice;
	active_voices = p_voice;
}

void AudioServerSW::_voice_list_remove(Voice *p_voice) {
	if (!p_voice->in_active_list)
		return;
	// No previous entry means the voice is the head, so the head pointer has to move instead of a
	// neighbour's link.
	if (p_voice->prev_active)
		p_voice->prev_active->next_active = p_voice->next_active;
	else
		active_voices = p_voice->next_active;
	if (p_voice->next_active)
		p_voice->next_active->prev_active = p_voice->prev_active;
	p_voice->prev_active = p_voice->next_active = nullptr;
	p_voice->in_active_list = false;
}

void AudioServerSW::_stream_list_add(Stream *p_stream) {
	if (p_stream->in_active_list)
		return;
	p_stream->in_active_list = true;
	// The answer is stored so that _stream_list_remove() takes back exactly what was counted here,
	// even if can_update_mt() answers differently later. The count tells update() whether it has
	// any reason to try the stream lock.
	p_stream->updates_on_main_thread = p_stream->audio_stream && !p_stream->audio_stream->can_update_mt();
	if (p_stream->updates_on_main_thread)
		main_thread_streams++;
	p_stream->prev_active = nullptr;
	p_stream->next_active = active_streams;
	if (active_streams)
		active_streams->prev_active = p_stream;
	active_streams = p_stream;
}

void AudioServerSW::_stream_list_remove(Stream *p_stream) {
	if (!p_stream->in_active_list)
		return;
	if (p_stream->updates_on_main_thread)
		main_thread_streams--;
	if (p_stream->prev_active)
		p_stream->prev_active->next_active = p_stream->next_active;
	else
		active_streams = p_stream->next_active;
	if (p_stream->next_active)
		p_stream->next_active->prev_active = p_stream->prev_active;
	p_stream->prev_active = p_stream->next_active = nullptr;
	p_stream->in_active_list = false;
}

// Samples.

RID AudioServerSW::sample_create(SampleFormat p_format, bool p_stereo, int p_length) {
	// Calls that change samples take the lock because the mixer reads the same sample storage on
	// the driver's thread.
	AUDIO_LOCK
	return sample_manager->sample_create(p_format, p_stereo, p_length);
}

void AudioServerSW::sample_set_description(RID p_sample, const String &p_description) {
	AUDIO_LOCK
	sample_manager->sample_set_description(p_sample, p_description);
}

String AudioServerSW::sample_get_description(RID p_sample) const {
	AUDIO_LOCK
	return sample_manager->sample_get_description(p_sample);
}

AS::SampleFormat AudioServerSW::sample_get_format(RID p_sample) const {
	return sample_manager->sample_get_format(p_sample);
}

bool AudioServerSW::sample_is_stereo(RID p_sample) const {
	return sample_manager->sample_is_stereo(p_sample);
}

int AudioServerSW::sample_get_length(RID p_sample) const {
	return sample_manager->sample_get_length(p_sample);
}

const void *AudioServerSW::sample_get_data_ptr(RID p_sample) const {
	return sample_manager->sample_get_data_ptr(p_sample);
}

void AudioServerSW::sample_set_data(RID p_sample, const DVector<uint8_t> &p_buffer) {
	AUDIO_LOCK
	sample_manager->sample_set_data(p_sample, p_buffer);
}

DVector<uint8_t> AudioServerSW::sample_get_data(RID p_sample) const {
	return sample_manager->sample_get_data(p_sample);
}

void AudioServerSW::sample_set_mix_rate(RID p_sample, int p_rate) {
	AUDIO_LOCK
	sample_manager->sample_set_mix_rate(p_sample, p_rate);
}

int AudioServerSW::sample_get_mix_rate(RID p_sample) const {
	return sample_manager->sample_get_mix_rate(p_sample);
}

void AudioServerSW::sample_set_loop_format(RID p_sample, SampleLoopFormat p_format) {
	AUDIO_LOCK
	sample_manager->sample_set_loop_format(p_sample, p_format);
}

AS::SampleLoopFormat AudioServerSW::sample_get_loop_format(RID p_sample) const {
	return sample_manager->sample_get_loop_format(p_sample);
}

void AudioServerSW::sample_set_loop_begin(RID p_sample, int p_pos) {
	AUDIO_LOCK
	sample_manager->sample_set_loop_begin(p_sample, p_pos);
}

int AudioServerSW::sample_get_loop_begin(RID p_sample) const {
	return sample_manager->sample_get_loop_begin(p_sample);
}

void AudioServerSW::sample_set_loop_end(RID p_sample, int p_pos) {
	AUDIO_LOCK
	sample_manager->sample_set_loop_end(p_sample, p_pos);
}

int AudioServerSW::sample_get_loop_end(RID p_sample) const {
	return sample_manager->sample_get_loop_end(p_sample);
}

// Voices.

RID AudioServerSW::voice_create() {
	// voice_owner is also searched by _apply_command() while mixing, so adding an entry needs the
	// lock.
	AUDIO_LOCK
	Voice *v = memnew(Voice);
	return voice_owner.make_rid(v);
}

// Shared tail of the voice setters. An unknown voice is reported here, on the caller's thread,
// since _apply_command() skips it silently. The global effect volume command names no voice and so
// passes the check by.
void AudioServerSW::_push(const VoiceRBSW::Command &p_command) {
	if (p_command.type != VoiceRBSW::Command::CMD_CHANGE_ALL_FX_VOLUMES) {
		const Voice *v = voice_owner.getornull(p_command.voice);
		ERR_FAIL_COND(!v);
	}
	// The command is refused whole: nothing about the voice changes.
	if (!voice_rb.push_command(p_command))
		WARN_PRINT("The voice command queue is full: the command is dropped.");
}

void AudioServerSW::voice_play(RID p_voice, RID p_sample) {
	Voice *v = voice_owner.getornull(p_voice);
	ERR_FAIL_COND(!v);

	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::Command::CMD_PLAY;
	cmd.voice = p_voice;
	cmd.sample = p_sample;
	// Pushed directly rather than through _push(), because the result is needed: a refused command
	// must leave the voice's active flag as it was.
	if (!voice_rb.push_command(cmd)) {
		WARN_PRINT("The voice command queue is full: the command is dropped.");
		return;
	}
	v->active.store(true);
}

void AudioServerSW::voice_set_volume(RID p_voice, float p_volume) {
	// Values are checked before they are queued, as _apply_command() hands them to the mixer
	// without looking at them again.
	ERR_FAIL_COND(!isfinite(p_volume));
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::Command::CMD_SET_VOLUME;
	cmd.voice = p_voice;
	cmd.fvalue[0] = p_volume;
	_push(cmd);
}

void AudioServerSW::voice_set_pan(RID p_voice, float p_pan, float p_depth, float p_height) {
	ERR_FAIL_COND(!isfinite(p_pan) || !isfinite(p_depth) || !isfinite(p_height));
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::Command::CMD_SET_PAN;
	cmd.voice = p_voice;
	cmd.fvalue[0] = p_pan;
	cmd.fvalue[1] = p_depth;
	cmd.fvalue[2] = p_height;
	_push(cmd);
}

void AudioServerSW::voice_set_filter(RID p_voice, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) {
	// The type travels as a plain integer and is cast back to an enum when applied, so its range
	// is checked here: FILTER_HIGH_SHELF is the highest value let through.
	ERR_FAIL_INDEX(p_type, FILTER_HIGH_SHELF + 1);
	ERR_FAIL_COND(!isfinite(p_cutoff) || !isfinite(p_resonance) || !isfinite(p_gain));
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::Command::CMD_SET_FILTER;
	cmd.voice = p_voice;
	cmd.ivalue = p_type;
	cmd.fvalue[0] = p_cutoff;
	cmd.fvalue[1] = p_resonance;
	cmd.fvalue[2] = p_gain;
	_push(cmd);
}

void AudioServerSW::voice_set_chorus(RID p_voice, float p_chorus) {
	ERR_FAIL_COND(!isfinite(p_chorus));
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::Command::CMD_SET_CHORUS;
	cmd.voice = p_voice;
	cmd.fvalue[0] = p_chorus;
	_push(cmd);
}

void AudioServerSW::voice_set_reverb(RID p_voice, ReverbRoomType p_room_type, float p_reverb) {
	ERR_FAIL_INDEX(p_room_type, (int)AudioMixerSW::MAX_REVERBS);
	ERR_FAIL_COND(!isfinite(p_reverb));
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::Command::CMD_SET_REVERB;
	cmd.voice = p_voice;
	cmd.ivalue = p_room_type;
	cmd.fvalue[0] = p_reverb;
	_push(cmd);
}

void AudioServerSW::voice_set_mix_rate(RID p_voice, int p_mix_rate) {
	// A rate of zero or below would never advance the voice.
	ERR_FAIL_COND(p_mix_rate <= 0);
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::Command::CMD_SET_MIX_RATE;
	cmd.voice = p_voice;
	cmd.ivalue = p_mix_rate;
	_push(cmd);
}

void AudioServerSW::voice_set_positional(RID p_voice, bool p_positional) {
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::Command::CMD_SET_POSITIONAL;
	cmd.voice = p_voice;
	cmd.ivalue = p_positional;
	_push(cmd);
}

// Getters ask the mixer channel, not the queue, so a value set a moment ago shows up only after
// the next chunk has applied its command. The lock keeps the mixing thread from changing the
// channel meanwhile. Before init() and after finish() there is no mixer and the default is
// returned.
#define VOICE_GETTER(m_type, m_name, m_mixer_call, m_default) \
	m_type AudioServerSW::m_name(RID p_voice) const {         \
		AUDIO_LOCK                                            \
		const Voice *v = voice_owner.getornull(p_voice);            \
		ERR_FAIL_COND_V(!v, m_default);                       \
		if (!mixer)                                           \
			return m_default;                                 \
		return (m_type)mixer->m_mixer_call(v->channel);       \
	}

VOICE_GETTER(float, voice_get_volume, channel_get_volume, 0)
VOICE_GETTER(float, voice_get_pan, channel_get_pan, 0)
VOICE_GETTER(float, voice_get_pan_depth, channel_get_pan_depth, 0)
VOICE_GETTER(float, voice_get_pan_height, channel_get_pan_height, 0)
VOICE_GETTER(AS::FilterType, voice_get_filter_type, channel_get_filter_type, FILTER_NONE)
VOICE_GETTER(float, voice_get_filter_cutoff, channel_get_filter_cutoff, 0)
VOICE_GETTER(float, voice_get_filter_resonance, channel_get_filter_resonance, 0)
VOICE_GETTER(float, voice_get_chorus, channel_get_chorus, 0)
VOICE_GETTER(AS::ReverbRoomType, voice_get_reverb_type, channel_get_reverb_type, REVERB_SMALL)
VOICE_GETTER(float, voice_get_reverb, channel_get_reverb, 0)
VOICE_GETTER(int, voice_get_mix_rate, channel_get_mix_rate, 0)
VOICE_GETTER(bool, voice_is_positional, channel_is_positional, false)

#undef VOICE_GETTER

void AudioServerSW::voice_stop(RID p_voice) {
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::Command::CMD_STOP;
	cmd.voice = p_voice;
	_push(cmd);
}

// Reads an atomic flag without the lock, so polling it does not hold up mixing. The flag falls
// when the voice is stopped, cannot be started, or is found finished at the end of a chunk.
bool AudioServerSW::voice_is_active(RID p_voice) const {
	const Voice *v = voice_owner.getornull(p_voice);
	ERR_FAIL_COND_V(!v, false);
	return v->active.load();
}

// Streams.

RID AudioServerSW::audio_stream_create(AudioStream *p_stream) {
	ERR_FAIL_NULL_V(p_stream, RID());
	AUDIO_LOCK
	Stream *s = memnew(Stream);
	s->audio_stream = p_stream;
	s->event_stream = nullptr;
	s->active.store(false);
	s->volume_scale = 1.0;
	// The stream is told the output rate, because driver_process_chunk() adds its frames one for
	// one and does no rate conversion itself.
	p_stream->set_mix_rate(get_default_mix_rate());
	return stream_owner.make_rid(s);
}

RID AudioServerSW::event_stream_create(EventStream *p_stream) {
	ERR_FAIL_NULL_V(p_stream, RID());
	// An event stream yields no samples of its own here: it has no audio_stream, so the mixing
	// loop passes it over and _mixer_callback() drives it instead.
	AUDIO_LOCK
	Stream *s = memnew(Stream);
	s->audio_stream = nullptr;
	s->event_stream = p_stream;
	s->active.store(false);
	s->volume_scale = 1.0;
	return stream_owner.make_rid(s);
}

void AudioServerSW::stream_set_active(RID p_stream, bool p_active) {
	Stream *s = stream_owner.getornull(p_stream);
	ERR_FAIL_COND(!s);

	// Lock order: the stream mutex first, then the driver's lock, as in free(). Taking them the
	// other way round elsewhere could deadlock. Both are needed to change the list, since refills
	// walk it under the first and mixing walks it under the second.
	MutexLock stream_lock(stream_update_mutex);
	AUDIO_LOCK
	if (s->active.load() == p_active)
		return;
	s->active.store(p_active);
	if (p_active)
		_stream_list_add(s);
	else
		_stream_list_remove(s);
}

bool AudioServerSW::stream_is_active(RID p_stream) const {
	const Stream *s = stream_owner.getornull(p_stream);
	ERR_FAIL_COND_V(!s, false);
	return s->active.load();
}

void AudioServerSW::stream_set_volume_scale(RID p_stream, float p_scale) {
	ERR_FAIL_COND(!isfinite(p_scale));
	Stream *s = stream_owner.getornull(p_stream);
	ERR_FAIL_COND(!s);
	s->volume_scale = p_scale;
}

float AudioServerSW::stream_get_volume_scale(RID p_stream) const {
	const Stream *s = stream_owner.getornull(p_stream);
	ERR_FAIL_COND_V(!s, 0);
	return s->volume_scale;
}

void AudioServerSW::free(RID p_id) {
	// The three kinds of id are tried in turn, and an id of none of them is an error. Voices and
	// streams leave their active list before they are deleted, or the next chunk would follow a
	// dangling pointer.
	if (voice_owner.owns(p_id)) {
		AUDIO_LOCK
		Voice *v = voice_owner.getornull(p_id);
		// The channel goes back to the mixer first; without a mixer there is nothing to release.
		if (mixer && v->channel != AudioMixer::INVALID_CHANNEL)
			mixer->channel_free(v->channel);
		_voice_list_remove(v);
		voice_owner.free(p_id);
		memdelete(v);
	} else if (stream_owner.owns(p_id)) {
		MutexLock stream_lock(stream_update_mutex);
		AUDIO_LOCK
		Stream *s = stream_owner.getornull(p_id);
		// Just the server's record goes: the AudioStream or EventStream it points to is not
		// deleted here.
		_stream_list_remove(s);
		stream_owner.free(p_id);
		memdelete(s);
	} else if (sample_manager->is_sample(p_id)) {
		AUDIO_LOCK
		sample_manager->free(p_id);
	} else {
		ERR_FAIL();
	}
}

// Mixing (on the driver's thread, with the lock held).

void AudioServerSW::_apply_command(const VoiceRBSW::Command &p_command) {
	typedef VoiceRBSW::Command Cmd;

	if (p_command.type == Cmd::CMD_CHANGE_ALL_FX_VOLUMES) {
		// Each listed voice gets its own volume times the current fx_volume_scale, read from the
		// member and not from the command. A voice at 0.5 under a scale of 0.4 is set to 0.2.
		for (Voice *v = active_voices; v; v = v->next_active)
			mixer->channel_set_volume(v->channel, v->volume * fx_volume_scale);
		return;
	}

	// A voice may be freed while commands for it still wait in the queue; those are dropped here
	// without an error.
	Voice *v = voice_owner.getornull(p_command.voice);
	if (!v)
		return;

	switch (p_command.type) {
		case Cmd::CMD_PLAY: {
			// Playing again releases the old channel first, so a voice holds one channel at most.
			if (v->channel != AudioMixer::INVALID_CHANNEL)
				mixer->channel_free(v->channel);
			v->channel = AudioMixer::INVALID_CHANNEL;
			if (sample_manager->is_sample(p_command.sample)) {
				v->channel = mixer->channel_alloc(p_command.sample);
				// Each play starts at full volume, scaled by the global factor. Settings made for
				// the previous sound do not carry over, so a caller sets the volume after
				// voice_play().
				v->volume = 1.0;
				mixer->channel_set_volume(v->channel, fx_volume_scale);
				if (v->channel == AudioMixer::INVALID_CHANNEL) {
					v->active.store(false);
				} else {
					v->active.store(true);
					_voice_list_add(v);
				}
			} else {
				v->active.store(false);
			}
		} break;
		case Cmd::CMD_STOP: {
			if (v->channel != AudioMixer::INVALID_CHANNEL) {
				mixer->channel_free(v->channel);
				v->channel = AudioMixer::INVALID_CHANNEL;
			}
			_voice_list_remove(v);
			v->active.store(false);
		} break;
		case Cmd::CMD_SET_VOLUME: {
			// Without a channel the value is dropped, not kept for later. The same holds for the
			// other settings below, so they must be queued after the play command they belong to.
			if (v->channel != AudioMixer::INVALID_CHANNEL) {
				v->volume = p_command.fvalue[0];
				mixer->channel_set_volume(v->channel, v->volume * fx_volume_scale);
			}
		} break;
		case Cmd::CMD_SET_PAN: {
			if (v->channel != AudioMixer::INVALID_CHANNEL)
				mixer->channel_set_pan(v->channel, p_command.fvalue[0], p_command.fvalue[1], p_command.fvalue[2]);
		} break;
		case Cmd::CMD_SET_FILTER: {
			if (v->channel != AudioMixer::INVALID_CHANNEL)
				mixer->channel_set_filter(v->channel, (AudioMixer::FilterType)p_command.ivalue, p_command.fvalue[0], p_command.fvalue[1], p_command.fvalue[2]);
		} break;
		case Cmd::CMD_SET_CHORUS: {
			if (v->channel != AudioMixer::INVALID_CHANNEL)
				mixer->channel_set_chorus(v->channel, p_command.fvalue[0]);
		} break;
		case Cmd::CMD_SET_REVERB: {
			if (v->channel != AudioMixer::INVALID_CHANNEL)
				mixer->channel_set_reverb(v->channel, (AudioMixer::ReverbRoomType)p_command.ivalue, p_command.fvalue[0]);
		} break;
		case Cmd::CMD_SET_MIX_RATE: {
			if (v->channel != AudioMixer::INVALID_CHANNEL)
				mixer->channel_set_mix_rate(v->channel, p_command.ivalue);
		} break;
		case Cmd::CMD_SET_POSITIONAL: {
			if (v->channel != AudioMixer::INVALID_CHANNEL)
				mixer->channel_set_positional(v->channel, p_command.ivalue != 0);
		} break;
		default: {
		}
	}
}

// Clamps a sum to the 32-bit range, so that many loud streams flatten at the limit instead of
// wrapping round to the opposite sign.
static _FORCE_INLINE_ int32_t _sat(int64_t p_v) {
	return (int32_t)(p_v < -2147483647LL - 1 ? -2147483647LL - 1 : (p_v > 2147483647LL ? 2147483647LL : p_v));
}

// The mix uses a 24-bit scale with headroom above it. The value is clamped to 24 bits and
// multiplied by 256 to fill the 32-bit output: 8388607 becomes 2147483392, and anything louder
// ends there too.
static _FORCE_INLINE_ int32_t _to_output(int64_t p_v) {
	if (p_v < -8388608)
		p_v = -8388608;
	else if (p_v > 8388607)
		p_v = 8388607;
	return (int32_t)(p_v * 256);
}

// Makes at most INTERNAL_BUFFER_FRAMES frames, the size of both work buffers; driver_process()
// cuts longer requests. The order matters: commands, voices, streams, then the sweep of ended
// voices and the conversion to the device layout.
void AudioServerSW::driver_process_chunk(int p_frames, int32_t *p_buffer) {
	const int mc = mixer_channels;
	memset(mix_buffer, 0, sizeof(int32_t) * p_frames * mc);

	// Commands take effect at the start of a chunk, in the order they were queued, so a play
	// followed by a volume change works as written.
	while (voice_rb.commands_left())
		_apply_command(voice_rb.pop_command());

	mixer->mix(mix_buffer, p_frames);

	for (Stream *s = active_streams; s; s = s->next_active) {
		if (!s->active.load())
			continue;
		AudioStream *as = s->audio_stream;
		if (!as)
			continue;
		// Other channel counts are passed over before mix() is called, so nothing is taken from
		// such a stream.
		int channels = as->get_channel_count();
		if (channels != 1 && channels != 2 && channels != 4)
			continue;
		if (!as->mix(stream_buffer, p_frames))
			continue;

		// The gain has 12 fraction bits: a stream volume of 0.3 with both scales at 1.0 gives
		// 1228.8, cut to 1228.
		double g = stream_volume * stream_volume_scale * s->volume_scale * 4096.0;
		// A gain that is not finite or is far out of range mutes the stream. Converting it to an
		// integer could be undefined, and the bound keeps the products below within 64 bits.
		int64_t gain = (!isfinite(g) || fabs(g) > 1e9) ? 0 : (int64_t)g;

		int32_t *dst = mix_buffer;
		const int32_t *src = stream_buffer;
		switch (channels) {
			case 1: {
				for (int i = 0; i < p_frames; i++) {
					// Brings a full 32-bit sample to the 24-bit scale of the mix: at gain 4096
					// (1.0), 524288 << 12 is 2147483648, so a sample near that top gives 524287 *
					// 4096 >> 8 = 8388592.
					int64_t v = (gain * (src[i] >> 12)) >> 8;
					dst[0] = _sat(dst[0] + v);
					dst[1] = _sat(dst[1] + v);
					dst += mc;
				}
			} break;
			case 2: {
				for (int i = 0; i < p_frames; i++) {
					dst[0] = _sat(dst[0] + ((gain * (src[0] >> 12)) >> 8));
					dst[1] = _sat(dst[1] + ((gain * (src[1] >> 12)) >> 8));
					src += 2;
					dst += mc;
				}
			} break;
			case 4: {
				for (int i = 0; i < p_frames; i++) {
					if (mc == 4) {
						for (int k = 0; k < 4; k++)
							dst[k] = _sat(dst[k] + ((gain * (src[k] >> 12)) >> 8));
					} else {
						// Front and rear of a side are averaged for a stereo mix: the shift is 13
						// instead of 12, which halves the sum. The sum is made in 64 bits because
						// two full samples do not fit in 32.
						dst[0] = _sat(dst[0] + ((gain * (((int64_t)src[0] + src[2]) >> 13)) >> 8));
						dst[1] = _sat(dst[1] + ((gain * (((int64_t)src[1] + src[3]) >> 13)) >> 8));
					}
					src += 4;
					dst += mc;
				}
			} break;
		}
	}

	// Voices whose channel ended or was taken are done.
	Voice *v = active_voices;
	while (v) {
		// Taken before the removal, which clears the voice's links.
		Voice *next = v->next_active;
		// This is where a sound that ran out clears its active flag. It also unlists a voice whose
		// replay got no channel.
		if (v->channel == AudioMixer::INVALID_CHANNEL || !mixer->channel_is_valid(v->channel)) {
			_voice_list_remove(v);
			v->channel = AudioMixer::INVALID_CHANNEL;
			v->active.store(false);
		}
		v = next;
	}

	// To the device: the mix as it is, or folded down, or spread with
	// silence in the channels the mix does not have.
	const int oc = output_channels;
	const int32_t *src = mix_buffer;
	int32_t *out = p_buffer;
	if (oc == mc) {
		for (int i = 0; i < p_frames * mc; i++)
			out[i] = _to_output(src[i]);
	} else if (oc == 1) {
		for (int i = 0; i < p_frames; i++) {
			int64_t sum = 0;
			for (int k = 0; k < mc; k++)
				sum += src[k];
			// The average, not the sum, so a mono device is no louder: 1000 and 500 give 750.
			out[i] = _to_output(sum / mc);
			src += mc;
		}
	} else if (oc == 2) {
		// A four-channel mix: front and rear of each side together.
		for (int i = 0; i < p_frames; i++) {
			out[0] = _to_output(((int64_t)src[0] + src[2]) / 2);
			out[1] = _to_output(((int64_t)src[1] + src[3]) / 2);
			src += mc;
			out += 2;
		}
	} else if (oc == 4) {
		// A stereo mix on four speakers: the front pair only.
		for (int i = 0; i < p_frames; i++) {
			out[0] = _to_output(src[0]);
			out[1] = _to_output(src[1]);
			out[2] = 0;
			out[3] = 0;
			src += mc;
			out += 4;
		}
	} else {
		// 5.1 (front left, front right, centre, low frequency, rear left,
		// rear right): centre and low frequency stay silent.
		for (int i = 0; i < p_frames; i++) {
			out[0] = _to_output(src[0]);
			out[1] = _to_output(src[1]);
			out[2] = 0;
			out[3] = 0;
			// The four mix channels are front left, front right, rear left and rear right, so the
			// rear pair moves from places 2 and 3 to 4 and 5.
			out[4] = mc == 4 ? _to_output(src[2]) : 0;
			out[5] = mc == 4 ? _to_output(src[3]) : 0;
			src += mc;
			out += oc;
		}
	}
}

void AudioServerSW::driver_process(int p_frames, int32_t *p_buffer) {
	AudioDriverSW *driver = _driver();
	int rate = driver ? driver->get_mix_rate() : 0;
	// The length of this request in seconds: 441 frames at 44100 Hz are 0.01. get_output_delay()
	// adds the driver's latency to it.
	if (rate > 0)
		output_delay.store(p_frames / double(rate));

	int todo = p_frames;
	while (todo > 0) {
		int n = MIN(todo, (int)INTERNAL_BUFFER_FRAMES);
		driver_process_chunk(n, p_buffer);
		// The pointer advances in device samples, n frames of output_channels each, which can
		// differ from the mixer's channel count.
		p_buffer += (size_t)n * output_channels;
		todo -= n;
	}
}

AudioMixer *AudioServerSW::get_mixer() {
	return mixer;
}

void AudioServerSW::audio_mixer_chunk_callback(int p_frames) {
}

// Given to the mixer by init() with the server as its user data. It moves the active event streams
// on by step_usecs, the step length the mixer reported.
void AudioServerSW::_mixer_callback(void *p_udata) {
	AudioServerSW *self = (AudioServerSW *)p_udata;
	for (Stream *s = self->active_streams; s; s = s->next_active) {
		if (s->active.load() && s->event_stream)
			s->event_stream->update(self->step_usecs);
	}
}

// Stream refills.

void AudioServerSW::_update_streams(bool p_thread) {
	// Held for the whole walk so no stream is unlisted or freed in the middle of its update(). The
	// driver's lock is not taken, so a slow decode does not hold up mixing, though it does delay
	// stream_set_active() and free().
	MutexLock stream_lock(stream_update_mutex);
	for (Stream *s = active_streams; s; s = s->next_active) {
		if (s->active.load() && s->audio_stream && s->audio_stream->can_update_mt() == p_thread)
			s->audio_stream->update();
	}
}

// Refills the streams that allow it about every 5 ms. The exit flag is looked at once per pass, so
// finish() waits for the current refill and sleep to end.
void AudioServerSW::_thread_func(void *p_udata) {
	AudioServerSW *self = (AudioServerSW *)p_udata;
	Thread::set_name("AudioServerSW");
	self->thread_started.store(true);
	while (!self->exit_update_thread.load()) {
		self->_update_streams(true);
		// The wall clock itself (not the OS object's, which a test may drive).
		std::this_thread::sleep_for(std::chrono::microseconds(5000));
	}
}

void AudioServerSW::update() {
	if (!initialized)
		return;
	// The frame loop may run thousands of times a second: it takes the
	// stream lock only when it has streams to refill, and never waits for
	// it (the stream thread would starve).
	if (main_thread_streams > 0 && stream_update_mutex->try_lock() == OK) {
		for (Stream *s = active_streams; s; s = s->next_active) {
			if (s->active.load() && s->audio_stream && !s->audio_stream->can_update_mt())
				s->audio_stream->update();
		}
		stream_update_mutex->unlock();
	}
	AudioDriverSW *driver = _driver();
	if (driver)
		driver->report_status();
}

// Life.

void AudioServerSW::init() {
	ERR_FAIL_COND(initialized);
	AudioDriverSW *driver = _driver();
	ERR_FAIL_COND(!driver);

	int latency = GLOBAL_DEF("audio/mixer_latency", 10);
	if (latency <= 0) {
		ERR_PRINT("\"audio/mixer_latency\" must be above 0 ms: using 10 ms.");
		latency = 10;
	}

	output_channels = driver->get_output_channels();
	AudioDriverSW::OutputFormat format = driver->get_output_format();
	AudioMixerSW::MixChannels mix_chans = (format == AudioDriverSW::OUTPUT_QUAD || format == AudioDriverSW::OUTPUT_5_1) ? AudioMixerSW::MIX_QUAD : AudioMixerSW::MIX_STEREO;
	// The enum value doubles as the number of channels in a mix frame. Quad and 5.1 outputs get
	// the four-channel mix, the others the stereo one.
	mixer_channels = mix_chans;

	mix_buffer = memnew_arr(int32_t, INTERNAL_BUFFER_FRAMES * mixer_channels);
	stream_buffer = memnew_arr(int32_t, INTERNAL_BUFFER_FRAMES * MAX_STREAM_CHANNELS);
	memset(mix_buffer, 0, sizeof(int32_t) * INTERNAL_BUFFER_FRAMES * mixer_channels);
	memset(stream_buffer, 0, sizeof(int32_t) * INTERNAL_BUFFER_FRAMES * MAX_STREAM_CHANNELS);

	mixer = memnew(AudioMixerSW(sample_manager, latency, driver->get_mix_rate(), mix_chans, mixer_use_fx, mixer_interp, _mixer_callback, this));
	step_usecs = mixer->get_step_usecs();
	output_delay.store(0);
	stream_volume = 0.3;

	// The source is set last, under the lock, when buffers and mixer exist: from here on the
	// driver may ask for audio.
	driver->lock();
	driver->set_source(this);
	initialized = true;
	driver->unlock();

	driver->start();

	exit_update_thread.store(false);
	thread_started.store(false);
	thread = Thread::create(_thread_func, this);
	// What the thread allocates as it starts (its name) is done before init
	// returns: afterwards the audio threads allocate nothing.
	while (thread && !thread_started.load())
		std::this_thread::yield();
}

void AudioServerSW::finish() {
	// Makes a second call harmless, such as the destructor's after an explicit finish().
	if (!initialized)
		return;

	// The refill thread is stopped and joined first, then the driver is detached and finished.
	// After that neither thread can touch the buffers and the mixer deleted below.
	exit_update_thread.store(true);
	if (thread) {
		Thread::wait_to_finish(thread);
		memdelete(thread);
		thread = nullptr;
	}

	AudioDriverSW *driver = _driver();
	if (driver) {
		driver->lock();
		driver->set_source(nullptr);
		driver->unlock();
		driver->finish();
	}

	initialized = false;
	memdelete_arr(mix_buffer);
	memdelete_arr(stream_buffer);
	mix_buffer = nullptr;
	stream_buffer = nullptr;
	memdelete(mixer);
	mixer = nullptr;
}

void AudioServerSW::lock() {
	AudioDriverSW *driver = _driver();
	if (driver)
		driver->lock();
}

void AudioServerSW::unlock() {
	AudioDriverSW *driver = _driver();
	if (driver)
		driver->unlock();
}

int AudioServerSW::get_default_channel_count() const {
	return 2;
}

int AudioServerSW::get_default_mix_rate() const {
	AudioDriverSW *driver = _driver();
	return driver ? driver->get_mix_rate() : 44100;
}

void AudioServerSW::set_stream_global_volume_scale(float p_volume) {
	ERR_FAIL_COND(!isfinite(p_volume));
	stream_volume_scale = p_volume;
}

void AudioServerSW::set_fx_global_volume_scale(float p_volume) {
	ERR_FAIL_COND(!isfinite(p_volume));
	// Stored before the command is queued, so voices started from now on use the new scale while
	// the command updates those already listed.
	fx_volume_scale = p_volume;
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::Command::CMD_CHANGE_ALL_FX_VOLUMES;
	cmd.fvalue[0] = p_volume;
	_push(cmd);
}

void AudioServerSW::set_event_voice_global_volume_scale(float p_volume) {
	ERR_FAIL_COND(!isfinite(p_volume));
	event_voice_volume_scale = p_volume;
}

float AudioServerSW::get_stream_global_volume_scale() const {
	return stream_volume_scale;
}

float AudioServerSW::get_fx_global_volume_scale() const {
	return fx_volume_scale;
}

float AudioServerSW::get_event_voice_global_volume_scale() const {
	return event_voice_volume_scale;
}

uint32_t AudioServerSW::read_output_peak() const {
	return 0;
}

double AudioServerSW::get_mix_time() const {
	AudioDriverSW *driver = _driver();
	return driver ? driver->get_mix_time() : 0;
}

double AudioServerSW::get_output_delay() const {
	AudioDriverSW *driver = _driver();
	return output_delay.load() + (driver ? driver->get_latency() : 0);
}

void AudioServerSW::set_mixer_params(AudioMixerSW::InterpolationType p_interp, bool p_use_fx) {
	// These values are read when init() builds the mixer, so a later change would have no effect
	// on it.
	ERR_FAIL_COND(initialized);
	mixer_interp = p_interp;
	mixer_use_fx = p_use_fx;
}

AudioServerSW::AudioServerSW(SampleManagerSW *p_sample_manager) :
		output_delay(0), exit_update_thread(false), thread_started(false) {
	sample_manager = p_sample_manager;
	stream_update_mutex = Mutex::create(true);

	String interp = GLOBAL_DEF("audio/mixer_interp", "linear");
	Globals::get_singleton()->set_custom_property_info("audio/mixer_interp", PropertyInfo(Variant::STRING, "audio/mixer_interp", PROPERTY_HINT_ENUM, "raw,linear,cubic"));
	// Text that matches neither name falls back to linear.
	if (interp == "raw")
		mixer_interp = AudioMixerSW::INTERPOLATION_RAW;
	else if (interp == "cubic")
		mixer_interp = AudioMixerSW::INTERPOLATION_CUBIC;
	else
		mixer_interp = AudioMixerSW::INTERPOLATION_LINEAR;
	mixer_use_fx = GLOBAL_DEF("audio/use_chorus_reverb", true);
	stream_volume_scale = GLOBAL_DEF("audio/stream_volume_scale", 1.0);
	fx_volume_scale = GLOBAL_DEF("audio/fx_volume_scale", 1.0);
	event_voice_volume_scale = GLOBAL_DEF("audio/event_voice_volume_scale", 0.5);
}

AudioServerSW::~AudioServerSW() {
	// Comes first because it stops the threads that walk the lists; the records can then be
	// deleted without taking a lock.
	finish();

	List<RID> owned;
	// The ids are copied to a separate list, so freeing entries in the owner does not disturb the
	// loop.
	voice_owner.get_owned_list(&owned);
	for (List<RID>::Element *E = owned.front(); E; E = E->next()) {
		Voice *v = voice_owner.get(E->get());
		voice_owner.free(E->get());
		memdelete(v);
	}
	owned.clear();
	stream_owner.get_owned_list(&owned);
	for (List<RID>::Element *E = owned.front(); E; E = E->next()) {
		Stream *s = stream_owner.get(E->get());
		stream_owner.free(E->get());
		memdelete(s);
	}
	active_voices = nullptr;
	active_streams = nullptr;

	if (stream_update_mutex)
		memdelete(stream_update_mutex);
}
