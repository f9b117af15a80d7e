#ifndef VX_STREAM_PLAYER_H
#define VX_STREAM_PLAYER_H

#include "core/os/mutex.h"
#include "scene/main/node.h"
#include "scene/resources/audio_stream.h"
#include "servers/audio/audio_rb_resampler.h"
#include "servers/audio_server.h"

#include <atomic>

// Plays an AudioStream (Ogg Vorbis, Opus): the server's stream thread
// decodes ahead into a ring buffer ("buffering_ms" of it), the mixing
// thread brings it to the output rate. "finished" is emitted on the main
// thread when a stream that does not loop has been heard to its end. With
// "autoplay" it starts each time the node enters the tree.
class StreamPlayer : public Node {
	OBJ_TYPE(StreamPlayer, Node);

	class InternalStream : public AudioServer::AudioStream {
	public:
		StreamPlayer *player = nullptr;
		virtual int get_channel_count() const override;
		virtual void set_mix_rate(int p_rate) override {}
		virtual bool mix(int32_t *p_buffer, int p_frames) override;
		virtual void update() override;
	};

	InternalStream internal_stream;
	AudioRBResampler resampler;
	Mutex *playback_mutex = nullptr; // the playback, between the main and the stream thread
	Ref<AudioStreamPlayback> playback;
	Ref<AudioStream> stream;
	RID stream_rid;

	std::atomic<bool> paused;
	std::atomic<bool> decoder_done;
	bool playing = false;
	bool loops = false;
	bool autoplay = false;
	float volume = 1.0;
	int buffering_ms = 500;

	void _fill();
	void _deactivate();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_stream(const Ref<AudioStream> &p_stream);
	Ref<AudioStream> get_stream() const { return stream; }

	// From p_from_pos seconds.
	void play(float p_from_pos = 0);
	void stop();
	bool is_playing() const;

	void set_paused(bool p_paused);
	bool is_paused() const { return paused.load(); }

	void set_loop(bool p_enable);
	bool has_loop() const { return loops; }

	void set_volume(float p_volume);
	float get_volume() const { return volume; }

	void set_autoplay(bool p_enable) { autoplay = p_enable; }
	bool has_autoplay() const { return autoplay; }

	void set_buffering_msec(int p_msec);
	int get_buffering_msec() const { return buffering_ms; }

	// Seconds heard so far (what is decoded ahead is not counted).
	float get_pos() const;
	void seek_pos(float p_time);
	float get_length() const;
	int get_loop_count() const;
	String get_stream_name() const;

	StreamPlayer();
	~StreamPlayer();
};

#endif
