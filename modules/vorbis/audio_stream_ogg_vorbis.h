#ifndef VX_AUDIO_STREAM_OGG_VORBIS_H
#define VX_AUDIO_STREAM_OGG_VORBIS_H

#include "core/io/resource_loader.h"
#include "scene/resources/audio_stream.h"

#ifdef VEXEL_HAS_VORBIS

#include <vorbis/vorbisfile.h>

class FileAccess;

class AudioStreamPlaybackOGGVorbis : public AudioStreamPlayback {
	OBJ_TYPE(AudioStreamPlaybackOGGVorbis, AudioStreamPlayback);

	FileAccess *f = nullptr;
	OggVorbis_File vf;
	bool opened = false;
	bool playing = false;
	bool loops = false;
	int loop_count = 0;
	int channels = 0;
	int mix_rate = 0;
	float length = 0;
	int current_section = 0;
	String file;

	static size_t _ov_read_func(void *p_dst, size_t p_data, size_t p_count, void *p_user);
	static int _ov_seek_func(void *p_user, ogg_int64_t p_offset, int p_whence);
	static int _ov_close_func(void *p_user);
	static long _ov_tell_func(void *p_user);

	void _close();

public:
	// Opens p_path and reads its headers (what the loader checks).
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
	virtual int get_channels() const override { return channels; }
	virtual int get_mix_rate() const override { return mix_rate; }
	virtual int get_minimum_buffer_size() const override { return 1024; }
	virtual int mix(int16_t *p_buffer, int p_frames) override;

	AudioStreamPlaybackOGGVorbis() {}
	~AudioStreamPlaybackOGGVorbis();
};

// An Ogg Vorbis file, decoded while it plays (mono or stereo).
class AudioStreamOGGVorbis : public AudioStream {
	OBJ_TYPE(AudioStreamOGGVorbis, AudioStream);

	String file;
	float length = 0;

protected:
	static void _bind_methods();

public:
	// Checks the file (headers, channels, rate) and keeps its path.
	Error set_file(const String &p_file);
	String get_file() const { return file; }

	virtual Ref<AudioStreamPlayback> instance_playback() override;
	virtual String get_stream_name() const override { return file.get_file(); }
	virtual float get_length() const override { return length; }

	AudioStreamOGGVorbis() {}
};

class ResourceFormatLoaderAudioStreamOGG : public ResourceFormatLoader {
public:
	virtual Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
};

#endif

#endif
