#ifndef VX_SAMPLE_PLAYER_H
#define VX_SAMPLE_PLAYER_H

#include "scene/audio/sample_voices.h"
#include "scene/main/node.h"

// Plays a Sample on up to "polyphony" voices at once (a new play takes the
// voice that started longest ago when all are busy). Each voice's volume
// and pitch scale multiply the player's; its pan starts as the player's and
// may then be set on its own. With "autoplay" the sample plays once each
// time the node enters the tree.
class SamplePlayer : public Node {
	OBJ_TYPE(SamplePlayer, Node);

	Ref<Sample> sample;
	SampleVoices voices;
	float volume = 1.0;
	float pitch_scale = 1.0;
	float pan = 0.0;
	bool autoplay = false;

	void _apply(int p_voice) { voices.apply(p_voice, sample, volume, pitch_scale, NAN); }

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
	void set_pan(float p_pan);
	float get_pan() const { return pan; }

	void set_autoplay(bool p_enable) { autoplay = p_enable; }
	bool has_autoplay() const { return autoplay; }

	// The voice that plays (0 .. polyphony - 1), or -1 when nothing can.
	int play();
	void stop(int p_voice) { voices.stop(p_voice); }
	void stop_all() { voices.stop_all(); }
	bool is_voice_active(int p_voice) const { return voices.is_voice_active(p_voice); }
	bool is_active() const { return voices.is_active(); }

	void set_voice_volume(int p_voice, float p_volume);
	void set_voice_pitch_scale(int p_voice, float p_scale);
	void set_voice_pan(int p_voice, float p_pan);

	SamplePlayer() {}
};

#endif
