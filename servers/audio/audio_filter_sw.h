#ifndef VX_AUDIO_FILTER_SW_H
#define VX_AUDIO_FILTER_SW_H

#include "core/typedefs.h"

// Biquad filter design: y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2.
class AudioFilterSW {
public:
	struct Coeffs {
		float a1 = 0, a2 = 0;
		float b0 = 0, b1 = 0, b2 = 0;
	};

	enum Mode {
		BANDPASS,
		HIGHPASS,
		LOWPASS,
		NOTCH,
		PEAK,
		BANDLIMIT,
		LOWSHELF,
		HIGHSHELF
	};

	// Filters one channel with the coefficients of its filter.
	class Processor {
		AudioFilterSW *filter = nullptr;
		Coeffs coeffs;
		float ha1 = 0, ha2 = 0, hb1 = 0, hb2 = 0;

	public:
		void set_filter(AudioFilterSW *p_filter);
		void process(float *p_samples, int p_amount, int p_stride = 1);
		void update_coeffs();
		float process_one(float p_sample) {
			float pre = p_sample;
			p_sample = (p_sample * coeffs.b0 + hb1 * coeffs.b1 + hb2 * coeffs.b2 + ha1 * coeffs.a1 + ha2 * coeffs.a2);
			ha2 = ha1;
			hb2 = hb1;
			hb1 = pre;
			ha1 = p_sample;
			return p_sample;
		}
	};

private:
	float cutoff = 5000;
	float resonance = 0.5;
	float gain = 1.0;
	float sampling_rate = 44100;
	int stages = 1;
	Mode mode = LOWPASS;

public:
	// Magnitude of the response at p_freq for these coefficients.
	float get_response(float p_freq, Coeffs *p_coeffs);

	void set_mode(Mode p_mode) { mode = p_mode; }
	void set_cutoff(float p_cutoff) { cutoff = p_cutoff; }
	void set_resonance(float p_resonance) { resonance = p_resonance; }
	void set_gain(float p_gain) { gain = p_gain; }
	void set_sampling_rate(float p_srate) { sampling_rate = p_srate; }
	void set_stages(int p_stages) { stages = p_stages; }

	void prepare_coefficients(Coeffs *p_coeffs);

	AudioFilterSW() {}
};

#endif
