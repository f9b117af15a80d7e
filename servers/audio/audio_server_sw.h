/*
 * Declares the software audio server, one object that offers the whole AudioServer interface and
 * also serves the output driver through driver_process(). Samples belong to the sample manager,
 * while voices and streams are records found by RID and chained into active lists. Voice commands
 * travel in a ring from the main thread to the mixing thread, and the types shared between threads
 * are atomics or sit behind a lock. The interpolation and effects choices must be made with
 * set_mixer_params() before init().
 */
#ifndef VX_AUDIO_SERVER_SW_H
#define VX_AUDIO_SERVER_SW_H

#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "servers/audio/audio_driver_sw.h"
#include "servers/audio/audio_mixer_sw.h"
#include "servers/audio/voice_rb_sw.h"
#include "servers/audio_server.h"

#include <atomic>

// The AudioServer constructor registers the object as the singleton, so creating a second server
// redirects AudioServer::get_singleton() to the newer one.
class AudioServerSW : public AudioServer, public AudioDriverSW::Source {
	OBJ_TYPE(AudioServerSW, AudioServer);

	enum {
		// Sizes both work buffers. The stream buffer is 4096 x 4 = 16384 values of 32 bits, 64
		// KiB; the mix buffer with two channels is 8192 values, 32 KiB.
		INTERNAL_BUFFER_FRAMES = 4096,
		MAX_STREAM_CHANNELS = 4,
	};

	// The links sit inside the record, so joining or leaving the active list needs no allocation
	// and no search. A voice can therefore be in one such list at a time.
	struct Voice : public RID_Data {
		float volume = 0.0;
		std::atomic<bool> active;
		// INVALID_CHANNEL means that the voice holds no mixer channel, so this has to be tested
		// before the mixer is asked about it.
		AudioMixer::ChannelID channel = AudioMixer::INVALID_CHANNEL;
		// The list of active voices (touched under the server lock or on
		// the mixing thread only).
		bool in_active_list = false;
		Voice *prev_active = nullptr;
		Voice *next_active = nullptr;

		Voice() :
				active(false) {}
	};

	// Both source pointers start null and each create method takes one kind of source, so code
	// that uses a stream must check which pointer is set.
	struct Stream : public RID_Data {
		std::atomic<bool> active;
		float volume_scale = 1.0;
		AudioStream *audio_stream = nullptr;
		EventStream *event_stream = nullptr;
		bool in_active_list = false;
		// The count in main_thread_streams has to stay in step with this flag for the streams in
		// the active list.
		bool updates_on_main_thread = false;
		Stream *prev_active = nullptr;
		Stream *next_active = nullptr;

		Stream() :
				active(false) {}
	};

	// The one pointer here without a default value; the constructor takes it as its argument.
	SampleManagerSW *sample_manager;
	AudioMixerSW *mixer = nullptr;

	// Mutable so that the const getters can look up handles.
	mutable RID_Owner<Voice> voice_owner;
	mutable RID_Owner<Stream> stream_owner;

	// One slot stays empty to tell full from empty, so at most 1023 commands wait: with the reader
	// at 0 and the writer at 1023, the next position is 0 and the push is refused.
	VoiceRBSW voice_rb;

	// Heads of the two chains; null is an empty list. Removing the first element has to move the
	// head as well.
	Voice *active_voices = nullptr;
	Stream *active_streams = nullptr;

	int32_t *mix_buffer = nullptr; // INTERNAL_BUFFER_FRAMES x mixer channels
	int32_t *stream_buffer = nullptr; // INTERNAL_BUFFER_FRAMES x MAX_STREAM_CHANNELS
	// Kept apart from output_channels because the mixer and the driver may work with different
	// channel counts.
	int mixer_channels = 2;
	int output_channels = 2;

	float stream_volume = 0.3;
	float stream_volume_scale = 1.0;
	float fx_volume_scale = 1.0;
	float event_voice_volume_scale = 0.5;

	uint64_t step_usecs = 0;
	// Unlike the plain members around it, this atomic has no initial value here, and neither have
	// the two thread flags below. Before C++20 each must be stored to before its first load.
	std::atomic<double> output_delay;

	Thread *thread = nullptr;
	std::atomic<bool> exit_update_thread;
	std::atomic<bool> thread_started;
	// Active streams refilled on the main thread: while there are none,
	// update() leaves the stream lock to the stream thread.
	int main_thread_streams = 0;
	Mutex *stream_update_mutex = nullptr;

	AudioMixerSW::InterpolationType mixer_interp = AudioMixerSW::INTERPOLATION_LINEAR;
	bool mixer_use_fx = true;
	bool initialized = false;

	// Static functions have no object of their own, so what they need of the server must come
	// through p_udata or a singleton.
	static void _thread_func(void *p_udata);
	static void _mixer_callback(void *p_udata);

	void _update_streams(bool p_thread);
	// Returns nothing, so a caller does not learn from it whether the ring was full.
	void _push(const VoiceRBSW::Command &p_command);
	void _apply_command(const VoiceRBSW::Command &p_command);
	void _voice_list_add(Voice *p_voice);
	void _voice_list_remove(Voice *p_voice);
	void _stream_list_add(Stream *p_stream);
	void _stream_list_remove(Stream *p_stream);

	// A chunk may not exceed INTERNAL_BUFFER_FRAMES, the capacity of the work buffers. A driver
	// request of 10000 frames needs at least three chunks, such as 4096, 4096 and 1808.
	void driver_process_chunk(int p_frames, int32_t *p_buffer);

protected:
	virtual void driver_process(int p_frames, int32_t *p_buffer) override;

private:

	// Asks for the current driver on each call instead of keeping a pointer that could go stale.
	AudioDriverSW *_driver() const { return AudioDriverSW::get_singleton(); }

protected:
	virtual AudioMixer *get_mixer() override;
	// Reached from AudioMixer::audio_mixer_chunk_call() through the singleton.
	virtual void audio_mixer_chunk_callback(int p_frames) override;

public:
	virtual RID sample_create(SampleFormat p_format, bool p_stereo, int p_length) override;

	virtual void sample_set_description(RID p_sample, const String &p_description) override;
	virtual String sample_get_description(RID p_sample) const override;

	virtual SampleFormat sample_get_format(RID p_sample) const override;
	virtual bool sample_is_stereo(RID p_sample) const override;
	virtual int sample_get_length(RID p_sample) const override;
	// Read-only here, although the sample manager hands out a writable pointer.
	virtual const void *sample_get_data_ptr(RID p_sample) const override;

	virtual void sample_set_data(RID p_sample, const DVector<uint8_t> &p_buffer) override;
	virtual DVector<uint8_t> sample_get_data(RID p_sample) const override;

	virtual void sample_set_mix_rate(RID p_sample, int p_rate) override;
	virtual int sample_get_mix_rate(RID p_sample) const override;

	virtual void sample_set_loop_format(RID p_sample, SampleLoopFormat p_format) override;
	virtual SampleLoopFormat sample_get_loop_format(RID p_sample) const override;

	virtual void sample_set_loop_begin(RID p_sample, int p_pos) override;
	virtual int sample_get_loop_begin(RID p_sample) const override;

	virtual void sample_set_loop_end(RID p_sample, int p_pos) override;
	virtual int sample_get_loop_end(RID p_sample) const override;

	virtual RID voice_create() override;

	virtual void voice_play(RID p_voice, RID p_sample) override;

	virtual void voice_set_volume(RID p_voice, float p_volume) override;
	// Default arguments of virtual methods are taken from the static type of the caller's pointer,
	// so these must match the ones in the base class.
	virtual void voice_set_pan(RID p_voice, float p_pan, float p_depth = 0, float height = 0) override;
	virtual void voice_set_filter(RID p_voice, FilterType p_type, float p_cutoff, float p_resonance, float p_gain = 0) override;
	virtual void voice_set_chorus(RID p_voice, float p_chorus) override;
	virtual void voice_set_reverb(RID p_voice, ReverbRoomType p_room_type, float p_reverb) override;
	virtual void voice_set_mix_rate(RID p_voice, int p_mix_rate) override;
	virtual void voice_set_positional(RID p_voice, bool p_positional) override;

	virtual float voice_get_volume(RID p_voice) const override;
	virtual float voice_get_pan(RID p_voice) const override;
	virtual float voice_get_pan_depth(RID p_voice) const override;
	virtual float voice_get_pan_height(RID p_voice) const override;
	virtual FilterType voice_get_filter_type(RID p_voice) const override;
	virtual float voice_get_filter_cutoff(RID p_voice) const override;
	virtual float voice_get_filter_resonance(RID p_voice) const override;
	virtual float voice_get_chorus(RID p_voice) const override;
	virtual ReverbRoomType voice_get_reverb_type(RID p_voice) const override;
	virtual float voice_get_reverb(RID p_voice) const override;

	virtual int voice_get_mix_rate(RID p_voice) const override;
	virtual bool voice_is_positional(RID p_voice) const override;

	virtual void voice_stop(RID p_voice) override;
	virtual bool voice_is_active(RID p_voice) const override;

	virtual RID audio_stream_create(AudioStream *p_stream) override;
	virtual RID event_stream_create(EventStream *p_stream) override;

	virtual void stream_set_active(RID p_stream, bool p_active) override;
	virtual bool stream_is_active(RID p_stream) const override;

	virtual void stream_set_volume_scale(RID p_stream, float p_scale) override;
	virtual float stream_get_volume_scale(RID p_stream) const override;

	// Inside this class a plain free() call names this method, not the C library function.
	virtual void free(RID p_id) override;

	virtual void init() override;
	virtual void finish() override;
	virtual void update() override;

	virtual void lock() override;
	virtual void unlock() override;
	virtual int get_default_channel_count() const override;
	virtual int get_default_mix_rate() const override;

	virtual void set_stream_global_volume_scale(float p_volume) override;
	virtual void set_fx_global_volume_scale(float p_volume) override;
	virtual void set_event_voice_global_volume_scale(float p_volume) override;

	virtual float get_stream_global_volume_scale() const override;
	virtual float get_fx_global_volume_scale() const override;
	virtual float get_event_voice_global_volume_scale() const override;

	virtual uint32_t read_output_peak() const override;

	virtual double get_mix_time() const override;
	virtual double get_output_delay() const override;

	// Only before init.
	void set_mixer_params(AudioMixerSW::InterpolationType p_interp, bool p_use_fx);

	AudioServerSW(SampleManagerSW *p_sample_manager);
	~AudioServerSW();
};

#endif
