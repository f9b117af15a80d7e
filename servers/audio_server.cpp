/*
 * Holds the parts of the audio server that do not depend on how it mixes: the singleton, the size
 * calculation for sample data, the conversion from floats to PCM and the table of methods for
 * scripts. The conversion works through the virtual sample methods, so the concrete server does
 * the storing. Mixer callbacks and event streams find the server through the singleton, which is
 * set while a server object exists.
 */
#include "servers/audio_server.h"

#include "core/globals.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"

#include <math.h>

// Passes the mixer's chunk notice on to the server. The singleton is not tested for null, so a
// server must exist whenever a mixer runs.
void AudioMixer::audio_mixer_chunk_call(int p_frames) {
	AudioServer::get_singleton()->audio_mixer_chunk_callback(p_frames);
}

// The mixer is asked for on each call, so the stream keeps no pointer to it. This too needs an
// existing server.
AudioMixer *AudioServer::EventStream::get_mixer() const {
	return AudioServer::get_singleton()->get_mixer();
}

AudioServer *AudioServer::singleton = nullptr;

AudioServer *AudioServer::get_singleton() {
	return singleton;
}

// Gives the size in bytes without padding, or -1 for a negative length, an unknown format or too
// much data. SampleManagerMallocSW relies on the -1 to refuse a sample.
int AudioServer::get_sample_data_size(SampleFormat p_format, bool p_stereo, int p_length) {
	if (p_length < 0)
		return -1;
	// Counted in 64 bits: the longest int length in stereo PCM16 takes nearly 8 GiB, which would
	// overflow an int before the limit below could catch it.
	int64_t frames = p_length;
	int64_t bytes = 0;
	switch (p_format) {
		case SAMPLE_FORMAT_PCM8:
			bytes = frames;
			break;
		case SAMPLE_FORMAT_PCM16:
			bytes = frames * 2;
			break;
		case SAMPLE_FORMAT_IMA_ADPCM:
			// Two frames share a byte, an odd count is rounded up, and 4 bytes are added: 1001
			// frames take 1002 / 2 + 4 = 505 bytes.
			bytes = (frames + (frames % 2)) / 2 + 4;
			break;
		default:
			return -1;
	}
	// Doubles the total, so in stereo ADPCM each channel has its own 4 extra bytes: 1001 frames
	// take 1010 bytes.
	if (p_stereo)
		bytes *= 2;
	// Room is kept for the padding that follows the data.
	if (bytes > 0x7FFFFFFF - 64)
		return -1;
	// At most 2147483583 here, so the cast loses nothing, and the 32 bytes of padding that the
	// sample manager adds still fit in an int.
	return (int)bytes;
}

// Converts one float to one PCM value, so a stereo buffer holds two floats per frame. The
// converted size must be what the sample was created with, or SampleManagerMallocSW refuses it.
void AudioServer::sample_set_signed_data(RID p_sample, const DVector<float> &p_buffer) {
	SampleFormat format = sample_get_format(p_sample);

	// There is no ADPCM encoder here, so only the two PCM formats can be filled from floats.
	ERR_FAIL_COND(format == SAMPLE_FORMAT_IMA_ADPCM);
	int len = p_buffer.size();
	ERR_FAIL_COND(len == 0);

	DVector<uint8_t> data;
	DVector<float>::Read r = p_buffer.read();

	if (format == SAMPLE_FORMAT_PCM8) {
		data.resize(len);
		// Lives only in this block, so write access has ended before the data is handed to
		// sample_set_data().
		DVector<uint8_t>::Write w = data.write();
		int8_t *dst = (int8_t *)w.ptr();
		for (int i = 0; i < len; i++) {
			float v = r[i];
			// NaN and infinities become silence. For the rest 0.25 gives 64, and floor() takes a
			// slightly negative value to -1.
			double s = isfinite(v) ? floor((double)v * 256.0) : 0.0;
			// Clamped while still a double, because casting a value outside the target's range is
			// undefined: 0.5 gives 128 and is stored as 127.
			dst[i] = (int8_t)CLAMP(s, -128.0, 127.0);
		}
	} else {
		data.resize(len * 2);
		DVector<uint8_t>::Write w = data.write();
		uint8_t *dst = w.ptr();
		for (int i = 0; i < len; i++) {
			float v = r[i];
			// The same steps on a scale of 65536: 0.25 gives 16384.
			double s = isfinite(v) ? floor((double)v * 65536.0) : 0.0;
			int16_t x = (int16_t)CLAMP(s, -32768.0, 32767.0);
			// The low byte goes first whatever the byte order of the machine, so 16384 is stored
			// as 0x00, 0x40.
			dst[i * 2 + 0] = (uint8_t)(x & 0xFF);
			dst[i * 2 + 1] = (uint8_t)((x >> 8) & 0xFF);
		}
	}

	sample_set_data(p_sample, data);
}

// The strings are the names that scripts use, so renaming one breaks scripts even if the C++
// method keeps its name. Streams, locking and the raw data pointer are not bound and stay
// reachable from C++ only.
void AudioServer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("sample_create", "format", "stereo", "length"), &AudioServer::sample_create);
	ObjectTypeDB::bind_method(_MD("sample_set_description", "sample", "description"), &AudioServer::sample_set_description);
	ObjectTypeDB::bind_method(_MD("sample_get_description", "sample"), &AudioServer::sample_get_description);

	ObjectTypeDB::bind_method(_MD("sample_get_format", "sample"), &AudioServer::sample_get_format);
	ObjectTypeDB::bind_method(_MD("sample_is_stereo", "sample"), &AudioServer::sample_is_stereo);
	ObjectTypeDB::bind_method(_MD("sample_get_length", "sample"), &AudioServer::sample_get_length);

	ObjectTypeDB::bind_method(_MD("sample_set_signed_data", "sample", "data"), &AudioServer::sample_set_signed_data);
	ObjectTypeDB::bind_method(_MD("sample_set_data", "sample", "data"), &AudioServer::sample_set_data);
	ObjectTypeDB::bind_method(_MD("sample_get_data", "sample"), &AudioServer::sample_get_data);

	ObjectTypeDB::bind_method(_MD("sample_set_mix_rate", "sample", "mix_rate"), &AudioServer::sample_set_mix_rate);
	ObjectTypeDB::bind_method(_MD("sample_get_mix_rate", "sample"), &AudioServer::sample_get_mix_rate);

	ObjectTypeDB::bind_method(_MD("sample_set_loop_format", "sample", "loop_format"), &AudioServer::sample_set_loop_format);
	ObjectTypeDB::bind_method(_MD("sample_get_loop_format", "sample"), &AudioServer::sample_get_loop_format);

	ObjectTypeDB::bind_method(_MD("sample_set_loop_begin", "sample", "pos"), &AudioServer::sample_set_loop_begin);
	ObjectTypeDB::bind_method(_MD("sample_get_loop_begin", "sample"), &AudioServer::sample_get_loop_begin);

	ObjectTypeDB::bind_method(_MD("sample_set_loop_end", "sample", "pos"), &AudioServer::sample_set_loop_end);
	ObjectTypeDB::bind_method(_MD("sample_get_loop_end", "sample"), &AudioServer::sample_get_loop_end);

	ObjectTypeDB::bind_method(_MD("voice_create"), &AudioServer::voice_create);
	ObjectTypeDB::bind_method(_MD("voice_play", "voice", "sample"), &AudioServer::voice_play);
	ObjectTypeDB::bind_method(_MD("voice_set_volume", "voice", "volume"), &AudioServer::voice_set_volume);
	// Default values fill the parameters from the right, so these two belong to depth and height.
	// They should equal the C++ defaults, or scripts and engine code would get different results
	// from the same short call.
	ObjectTypeDB::bind_method(_MD("voice_set_pan", "voice", "pan", "depth", "height"), &AudioServer::voice_set_pan, DEFVAL(0), DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("voice_set_filter", "voice", "type", "cutoff", "resonance", "gain"), &AudioServer::voice_set_filter, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("voice_set_chorus", "voice", "chorus"), &AudioServer::voice_set_chorus);
	ObjectTypeDB::bind_method(_MD("voice_set_reverb", "voice", "room", "reverb"), &AudioServer::voice_set_reverb);
	ObjectTypeDB::bind_method(_MD("voice_set_mix_rate", "voice", "rate"), &AudioServer::voice_set_mix_rate);
	ObjectTypeDB::bind_method(_MD("voice_set_positional", "voice", "enabled"), &AudioServer::voice_set_positional);

	ObjectTypeDB::bind_method(_MD("voice_get_volume", "voice"), &AudioServer::voice_get_volume);
	ObjectTypeDB::bind_method(_MD("voice_get_pan", "voice"), &AudioServer::voice_get_pan);
	ObjectTypeDB::bind_method(_MD("voice_get_pan_height", "voice"), &AudioServer::voice_get_pan_height);
	ObjectTypeDB::bind_method(_MD("voice_get_pan_depth", "voice"), &AudioServer::voice_get_pan_depth);
	ObjectTypeDB::bind_method(_MD("voice_get_filter_type", "voice"), &AudioServer::voice_get_filter_type);
	ObjectTypeDB::bind_method(_MD("voice_get_filter_cutoff", "voice"), &AudioServer::voice_get_filter_cutoff);
	ObjectTypeDB::bind_method(_MD("voice_get_filter_resonance", "voice"), &AudioServer::voice_get_filter_resonance);
	ObjectTypeDB::bind_method(_MD("voice_get_chorus", "voice"), &AudioServer::voice_get_chorus);
	ObjectTypeDB::bind_method(_MD("voice_get_reverb_type", "voice"), &AudioServer::voice_get_reverb_type);
	ObjectTypeDB::bind_method(_MD("voice_get_reverb", "voice"), &AudioServer::voice_get_reverb);
	ObjectTypeDB::bind_method(_MD("voice_get_mix_rate", "voice"), &AudioServer::voice_get_mix_rate);
	ObjectTypeDB::bind_method(_MD("voice_is_positional", "voice"), &AudioServer::voice_is_positional);

	ObjectTypeDB::bind_method(_MD("voice_stop", "voice"), &AudioServer::voice_stop);

	// Scripts see this method as free_rid, not under its C++ name.
	ObjectTypeDB::bind_method(_MD("free_rid", "rid"), &AudioServer::free);

	ObjectTypeDB::bind_method(_MD("set_stream_global_volume_scale", "scale"), &AudioServer::set_stream_global_volume_scale);
	ObjectTypeDB::bind_method(_MD("get_stream_global_volume_scale"), &AudioServer::get_stream_global_volume_scale);

	ObjectTypeDB::bind_method(_MD("set_fx_global_volume_scale", "scale"), &AudioServer::set_fx_global_volume_scale);
	ObjectTypeDB::bind_method(_MD("get_fx_global_volume_scale"), &AudioServer::get_fx_global_volume_scale);

	ObjectTypeDB::bind_method(_MD("set_event_voice_global_volume_scale", "scale"), &AudioServer::set_event_voice_global_volume_scale);
	ObjectTypeDB::bind_method(_MD("get_event_voice_global_volume_scale"), &AudioServer::get_event_voice_global_volume_scale);

	// SampleManagerMallocSW accepts format values below 3. A fourth format needs that limit
	// raised, and a case in get_sample_data_size().
	BIND_CONSTANT(SAMPLE_FORMAT_PCM8);
	BIND_CONSTANT(SAMPLE_FORMAT_PCM16);
	BIND_CONSTANT(SAMPLE_FORMAT_IMA_ADPCM);

	// The loop formats are checked against a limit of 3 in the sample manager as well.
	BIND_CONSTANT(SAMPLE_LOOP_NONE);
	BIND_CONSTANT(SAMPLE_LOOP_FORWARD);
	BIND_CONSTANT(SAMPLE_LOOP_PING_PONG);

	BIND_CONSTANT(FILTER_NONE);
	BIND_CONSTANT(FILTER_LOWPASS);
	BIND_CONSTANT(FILTER_BANDPASS);
	BIND_CONSTANT(FILTER_HIPASS);
	BIND_CONSTANT(FILTER_NOTCH);
	BIND_CONSTANT(FILTER_BANDLIMIT);

	BIND_CONSTANT(REVERB_SMALL);
	BIND_CONSTANT(REVERB_MEDIUM);
	BIND_CONSTANT(REVERB_LARGE);
	BIND_CONSTANT(REVERB_HALL);
}

AudioServer::AudioServer() {
	// Replaces an earlier server without a check, so the newest one is found by get_singleton().
	singleton = this;
	// Defined in the constructor, so both settings are known as soon as a server exists.
	GLOBAL_DEF("audio/stream_buffering_ms", 500);
	GLOBAL_DEF("audio/video_delay_compensation_ms", 300);
}

AudioServer::~AudioServer() {
	// Clears the pointer only if it still names this object: when server B was created after A,
	// deleting A leaves B registered.
	if (singleton == this)
		singleton = nullptr;
}
