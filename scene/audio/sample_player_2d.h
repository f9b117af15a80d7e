#ifndef VX_SAMPLE_PLAYER_2D_H
#define VX_SAMPLE_PLAYER_2D_H

#include "scene/2d/node_2d.h"
#include "scene/audio/sample_voices.h"

// A SamplePlayer placed in 2D: its voices are panned by where the node is
// on the viewport's screen (left edge -1, right edge 1) and attenuated with
// its distance from the centre of the visible area, to silence at
// "max_distance" (the fall-off shaped by the exponent "attenuation"). Both
// follow the node and the view while the voices play.
class SamplePlayer2D : public Node2D {
	OBJ_TYPE(SamplePlayer2D, Node2D);

	Ref<Sample> sample;
	SampleVoices voices;
	float volume = 1.0;
	float pitch_scale = 1.0;
	float max_distance = 2000.0;
	float attenuation = 1.0;
	bool autoplay = false;

	// The player's gain and pan at its place now.
	void _positional(float &r_gain, float &r_pan) const;
	void _update_voices();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_sample(const Ref<Sample> &p_sample) { sample = p_sample; }
	Ref<Sample> get_sample() const { return sample; }

	void set_polyphony(int p_voices) { voices.set_polyphony(p_voices); }
	int get_polyphony() const { return voices.get_polyphony(); }

	void set_volume(float p_volume);
	float get_volume() const { return volume; }
	void set_pitch_scale(float p_scale);
	float get_pitch_scale() const { return pitch_scale; }
	void set_max_distance(float p_distance);
	float get_max_distance() const { return max_distance; }
	void set_attenuation(float p_exponent);
	float get_attenuation() const { return attenuation; }

	void set_autoplay(bool p_enable) { autoplay = p_enable; }
	bool has_autoplay() const { return autoplay; }

	int play();
	void stop(int p_voice) { voices.stop(p_voice); }
	void stop_all() { voices.stop_all(); }
	bool is_voice_active(int p_voice) const { return voices.is_voice_active(p_voice); }
	bool is_active() const { return voices.is_active(); }

	void set_voice_volume(int p_voice, float p_volume);
	void set_voice_pitch_scale(int p_voice, float p_scale);

	SamplePlayer2D() {}
};

#endif
