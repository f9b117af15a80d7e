#ifndef VX_AUDIO_STREAM_OPUS_H
#define VX_AUDIO_STREAM_OPUS_H

#include "core/io/resource_loader.h"
#include "scene/resources/audio_stream.h"

#ifdef VEXEL_HAS_OPUS

#include <opusfile.h>

class FileAccess;

// Opus always decodes at 48 kHz; the playback gives stereo frames.
class AudioStreamPlaybackOpus : public AudioStreamPlayback {
	OBJ_TYPE(AudioStreamPlaybackOpus, AudioStreamPlayback);

	FileAccess *f = nullptr;
	OggOpusFile *of = nullptr;
	bool playing = false;
	bool loops = false;
	int loop_count = 0;
	float length = 0;
	String file;

	static int _op_read_func(void *p_user, unsigned char *p_ptr, int p_bytes);
	static int _op_seek_func(void *p_user, opus_int64 p_offset, int p_whence);
	static opus_int64 _op_tell_func(void *p_user);

	void _close();

public:
	enum {
		OPUS_RATE = 48000
	};

	Error open_file(const String &p_path);

	virtual void play(float p_from_pos = 0) override;
	virtual void stop() override;
	virtual bool is_playing() const override { return playing; }
	virtual void set_loop(bool p_enable) override { loops = p_enable; }
	virtual bool has_loop() const override { return loops; }
	virtual int get_loop_count() const override { return loop_count; }
	virtual float get_pos() const override;
	virtual void seek_pos(float p_time) override;
	virtual float get_length() const override { return length; }
	virtual int get_channels() const override { return 2; }
	virtual int get_mix_rate() const override { return OPUS_RATE; }
	virtual int get_minimum_buffer_size() const override { return 5760; }
	virtual int mix(int16_t *p_buffer, int p_frames) override;

	AudioStreamPlaybackOpus() {}
	~AudioStreamPlaybackOpus();
};

// An Opus file in an Ogg container, decoded while it plays.
class AudioStreamOpus : public AudioStream {
	OBJ_TYPE(AudioStreamOpus, AudioStream);

	String file;
	float length = 0;

protected:
	static void _bind_methods();

public:
	Error set_file(const String &p_file);
	String get_file() const { return file; }

	virtual Ref<AudioStreamPlayback> instance_playback() override;
	virtual String get_stream_name() const override { return file.get_file(); }
	virtual float get_length() const override { return length; }

	AudioStreamOpus() {}
};

class ResourceFormatLoaderAudioStreamOpus : public ResourceFormatLoader {
public:
	virtual Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
};

#endif

#endif
