#ifndef VX_SAMPLE_VOICES_H
#define VX_SAMPLE_VOICES_H

#include "core/vector.h"
#include "scene/resources/sample.h"

// The voices of a sample player: up to a polyphony of them (a new play
// takes a free voice, else the one that started longest ago), each with its
// own volume and pitch scale (multiplying the player's) and pan. Only what
// changed is sent to the audio server.
class SampleVoices {
public:
	enum {
		MAX_POLYPHONY = 64
	};

	struct Voice {
		RID voice;
		float volume = 1.0;
		float pitch_scale = 1.0;
		float pan = 0.0;
		// What the server was last told.
		float sent_volume = -1;
		float sent_pan = -2;
		int sent_rate = 0;
	};

private:
	Vector<Voice> voices;
	int polyphony = 1;
	int next_voice = 0;

	void _make();

public:
	int get_polyphony() const { return polyphony; }
	// Stops and remakes the voices when they exist already.
	void set_polyphony(int p_voices);
	int size() const { return voices.size(); }

	// The voice that plays p_sample with pan p_pan, or -1.
	int play(const Ref<Sample> &p_sample, float p_pan);
	void stop(int p_voice);
	void stop_all();
	bool is_voice_active(int p_voice) const;
	bool is_active() const;

	Voice *get(int p_voice);

	// Sends a voice's volume (x p_gain), pan (p_pan unless it is NAN: then
	// the voice's own) and rate (the sample's x p_pitch_scale x the voice's)
	// where they changed.
	void apply(int p_voice, const Ref<Sample> &p_sample, float p_gain, float p_pitch_scale, float p_pan);

	void free_all();

	~SampleVoices() { free_all(); }
};

#endif
