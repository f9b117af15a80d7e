#ifndef VX_AUDIO_STREAM_H
#define VX_AUDIO_STREAM_H

#include "core/io/resource_loader.h"
#include "core/resource.h"

class FileAccess;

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

// The playback of a file-backed stream: the file, the play and loop state,
// and the mix loop (which goes on from the start at the end of a looping
// stream). A decoder supplies opening, decoding, rewinding and closing.
class AudioStreamPlaybackFile : public AudioStreamPlayback {
	OBJ_TYPE(AudioStreamPlaybackFile, AudioStreamPlayback);

protected:
	enum {
		DECODE_END = 0,
		DECODE_ERROR = -1,
		DECODE_HOLE = -2, // a gap in the data: decoding goes on after it
	};

	FileAccess *f = nullptr;
	bool playing = false;
	bool loops = false;
	int loop_count = 0;
	float length = 0;
	String file;

	static void _bind_methods() {}

	// With f open on the file: the decoder and length (false: not this
	// format, r_error tells how).
	virtual bool _open_decoder(Error &r_error) = 0;
	virtual bool _is_decoder_open() const = 0;
	virtual void _close_decoder() = 0;
	// Up to p_frames frames; the count, or one of the DECODE_ values.
	virtual int _decode(int16_t *p_buffer, int p_frames) = 0;
	virtual bool _rewind() = 0;

	// The decoder, then the file (derived destructors call it).
	void _close();

public:
	// Opens p_path and reads its headers (what the loader checks).
	Error open_file(const String &p_path);

	virtual void play(float p_from_pos = 0) override;
	virtual void stop() override { playing = false; }
	virtual bool is_playing() const override { return playing; }
	virtual void set_loop(bool p_enable) override { loops = p_enable; }
	virtual bool has_loop() const override { return loops; }
	virtual int get_loop_count() const override { return loop_count; }
	virtual float get_length() const override { return length; }
	virtual int mix(int16_t *p_buffer, int p_frames) override;

	AudioStreamPlaybackFile() {}
};

// A stream decoded from a file while it plays: keeps the file's path (its
// headers checked when it is set) and length, and opens the file again for
// every playback.
class AudioStreamFile : public AudioStream {
	OBJ_TYPE(AudioStreamFile, AudioStream);

	String file;
	float length = 0;

protected:
	static void _bind_methods();
	// A playback of this stream's kind reading p_file, or null with the
	// reason in r_error.
	virtual Ref<AudioStreamPlayback> _open(const String &p_file, Error &r_error) const = 0;

public:
	Error set_file(const String &p_file);
	String get_file() const { return file; }

	virtual Ref<AudioStreamPlayback> instance_playback() override;
	virtual String get_stream_name() const override { return file.get_file(); }
	virtual float get_length() const override { return length; }

	// The decoders' file callbacks: the position a seek from p_whence
	// (SEEK_SET, SEEK_CUR, SEEK_END) by p_offset names, when it is inside
	// the file.
	static bool seek_target(FileAccess *p_file, int64_t p_offset, int p_whence, uint64_t &r_target);

	AudioStreamFile() {}
};

// Loads the files of one extension as one AudioStreamFile class.
class ResourceFormatLoaderAudioStreamFile : public ResourceFormatLoader {
	String extension;
	String type;
	AudioStreamFile *(*create)() = nullptr;

public:
	virtual Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;

	ResourceFormatLoaderAudioStreamFile(const String &p_extension, const String &p_type, AudioStreamFile *(*p_create)()) :
			extension(p_extension), type(p_type), create(p_create) {}
};

#endif
