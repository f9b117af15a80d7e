/*
 * Declares an Ogg Vorbis stream resource and the playback object that decodes it through
 * libvorbisfile, built only when VEXEL_HAS_VORBIS is defined. The playback plugs open, decode,
 * rewind and close hooks into its file-based base class, and vorbisfile reaches the data through
 * the four static callbacks.
 */
#ifndef VX_AUDIO_STREAM_OGG_VORBIS_H
#define VX_AUDIO_STREAM_OGG_VORBIS_H

#include "scene/resources/audio_stream.h"

#ifdef VEXEL_HAS_VORBIS

#include <vorbis/vorbisfile.h>

class AudioStreamPlaybackOGGVorbis : public AudioStreamPlaybackFile {
	OBJ_TYPE(AudioStreamPlaybackOGGVorbis, AudioStreamPlaybackFile);

	OggVorbis_File vf;
	bool opened = false;
	int channels = 0;
	int mix_rate = 0;
	int current_section = 0;

	// These match the members of vorbisfile's ov_callbacks; p_user is the datasource pointer given
	// when the file is opened.
	static size_t _ov_read_func(void *p_dst, size_t p_data, size_t p_count, void *p_user);
	static int _ov_seek_func(void *p_user, ogg_int64_t p_offset, int p_whence);
	static int _ov_close_func(void *p_user);
	static long _ov_tell_func(void *p_user);

protected:
	static void _bind_methods() {}
	virtual bool _open_decoder(Error &r_error) override;
	virtual bool _is_decoder_open() const override { return opened; }
	virtual void _close_decoder() override;
	virtual int _decode(int16_t *p_buffer, int p_frames) override;
	virtual bool _rewind() override;

public:
	virtual float get_pos() const override;
	virtual void seek_pos(float p_time) override;
	virtual int get_channels() const override { return channels; }
	virtual int get_mix_rate() const override { return mix_rate; }
	virtual int get_minimum_buffer_size() const override { return 1024; }

	AudioStreamPlaybackOGGVorbis() {}
	// Closing happens here because a base destructor could no longer reach this class's
	// _close_decoder() override.
	~AudioStreamPlaybackOGGVorbis() { _close(); }
};

// An Ogg Vorbis file, decoded while it plays (mono or stereo).
class AudioStreamOGGVorbis : public AudioStreamFile {
	OBJ_TYPE(AudioStreamOGGVorbis, AudioStreamFile);

protected:
	static void _bind_methods() {}
	virtual Ref<AudioStreamPlayback> _open(const String &p_file, Error &r_error) const override;

public:
	static AudioStreamFile *create() { return memnew(AudioStreamOGGVorbis); }
	AudioStreamOGGVorbis() {}
};

#endif

#endif
