#ifndef VX_AUDIO_STREAM_H
#define VX_AUDIO_STREAM_H

#include "core/resource.h"

// One playing instance of an audio stream: decodes frames of interleaved
// 16-bit samples on demand. Used by one thread at a time (StreamPlayer
// guards it).
class AudioStreamPlayback : public Reference {
	OBJ_TYPE(AudioStreamPlayback, Reference);

protected:
	static void _bind_methods();

public:
	virtual void play(float p_from_pos = 0) = 0;
	virtual void stop() = 0;
	virtual bool is_playing() const = 0;

	// When looping, the end of the stream goes on from its start.
	virtual void set_loop(bool p_enable) = 0;
	virtual bool has_loop() const = 0;
	virtual int get_loop_count() const = 0;

	// Seconds.
	virtual float get_pos() const = 0;
	virtual void seek_pos(float p_time) = 0;
	virtual float get_length() const = 0;

	virtual int get_channels() const = 0;
	virtual int get_mix_rate() const = 0;
	// Frames the caller should be able to take at once.
	virtual int get_minimum_buffer_size() const = 0;

	// Up to p_frames frames into p_buffer; the frames written (0 at the end
	// of a stream that does not loop, or on a decoding error).
	virtual int mix(int16_t *p_buffer, int p_frames) = 0;

	AudioStreamPlayback() {}
};

// A sound that is decoded while it plays (music, long effects): a resource
// naming the data, from which StreamPlayer makes playbacks.
class AudioStream : public Resource {
	OBJ_TYPE(AudioStream, Resource);

protected:
	static void _bind_methods();

public:
	virtual Ref<AudioStreamPlayback> instance_playback() = 0;
	virtual String get_stream_name() const { return String(); }
	// Seconds (0 when not known).
	virtual float get_length() const { return 0; }

	AudioStream() {}
};

#endif
