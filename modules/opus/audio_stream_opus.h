/*
 * Declares the Opus stream resource and the playback that decodes it, both present only with
 * VEXEL_HAS_OPUS. AudioStreamOpus opens a file through _open() and hands out a playback, which
 * implements the decoder hooks of AudioStreamPlaybackFile around one OggOpusFile.
 */
#ifndef VX_AUDIO_STREAM_OPUS_H
#define VX_AUDIO_STREAM_OPUS_H

#include "scene/resources/audio_stream.h"

#ifdef VEXEL_HAS_OPUS

#include <opusfile.h>

// Opus always decodes at 48 kHz; the playback gives stereo frames.
class AudioStreamPlaybackOpus : public AudioStreamPlaybackFile {
	OBJ_TYPE(AudioStreamPlaybackOpus, AudioStreamPlaybackFile);

	// Null while no decoder is open; _is_decoder_open() and the position methods rely on that.
	OggOpusFile *of = nullptr;

	static int _op_read_func(void *p_user, unsigned char *p_ptr, int p_bytes);
	static int _op_seek_func(void *p_user, opus_int64 p_offset, int p_whence);
	static opus_int64 _op_tell_func(void *p_user);

protected:
	static void _bind_methods() {}
	virtual bool _open_decoder(Error &r_error) override;
	virtual bool _is_decoder_open() const override { return of != nullptr; }
	virtual void _close_decoder() override;
	virtual int _decode(int16_t *p_buffer, int p_frames) override;
	virtual bool _rewind() override;

public:
	enum {
		OPUS_RATE = 48000
	};

	virtual float get_pos() const override;
	virtual void seek_pos(float p_time) override;
	// Holds for mono files too, since _decode() reads through op_read_stereo.
	virtual int get_channels() const override { return 2; }
	virtual int get_mix_rate() const override { return OPUS_RATE; }
	virtual int get_minimum_buffer_size() const override { return 5760; }

	AudioStreamPlaybackOpus() {}
	// Closing has to happen here: once the base destructor runs, virtual calls such as
	// _close_decoder() no longer reach this class.
	~AudioStreamPlaybackOpus() { _close(); }
};

// An Opus file in an Ogg container, decoded while it plays.
class AudioStreamOpus : public AudioStreamFile {
	OBJ_TYPE(AudioStreamOpus, AudioStreamFile);

protected:
	static void _bind_methods() {}
	virtual Ref<AudioStreamPlayback> _open(const String &p_file, Error &r_error) const override;

public:
	static AudioStreamFile *create() { return memnew(AudioStreamOpus); }
	AudioStreamOpus() {}
};

#endif

#endif
