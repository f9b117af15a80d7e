/*
 * Computes second-order filter coefficients from a mode, cutoff, resonance and gain, and runs them
 * over samples. The setters only store values: prepare_coefficients turns them into a Coeffs, and
 * a Processor hears a change only after its update_coeffs. A Processor whose coefficients were
 * never updated multiplies by zeros and gives silence. The mixer uses prepare_coefficients alone
 * and keeps its own history and ramps.
 */
#include "servers/audio/audio_filter_sw.h"

#include "core/math/math_defs.h"

#include <math.h>

void AudioFilterSW::prepare_coefficients(Coeffs *p_coeffs) {
	int sr_limit = (int)(sampling_rate * 0.5 + 512);

	double final_cutoff = (cutoff > sr_limit) ? sr_limit : cutoff;
	if (final_cutoff < 1)
		final_cutoff = 1;

	double omega = 2.0 * Math_PI * final_cutoff / sampling_rate;

	double sin_v = sin(omega);
	double cos_v = cos(omega);

	double Q = resonance;
	// alpha below divides by Q, so it must stay above zero.
	if (Q <= 0.0)
		Q = 0.0001;

	if (mode == BANDPASS)
		Q *= 2.0;
	else if (mode == PEAK)
		Q *= 3.0;

	double tmpgain = gain;
	// PEAK divides by the gain, so zero is kept out.
	if (tmpgain < 0.001)
		tmpgain = 0.001;

	// For a filter run several times in a row each pass gets a root of the Q: 4 over two stages
	// becomes 2.
	if (stages > 1) {
		if (Q > 1.0)
			Q = pow(Q, 1.0 / stages);
		tmpgain = pow(tmpgain, 1.0 / (stages + 1));
	}

	double alpha = sin_v / (2 * Q);

	double a0 = 1.0 + alpha;
	double a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;

	switch (mode) {
		case BANDPASS: {
			b0 = alpha * sqrt(Q + 1);
			b1 = 0.0;
			b2 = -alpha * sqrt(Q + 1);
			a1 = -2.0 * cos_v;
			a2 = 1.0 - alpha;
		} break;
		case HIGHPASS: {
			b0 = (1.0 + cos_v) / 2.0;
			b1 = -(1.0 + cos_v);
			b2 = (1.0 + cos_v) / 2.0;
			a1 = -2.0 * cos_v;
			a2 = 1.0 - alpha;
		} break;
		case LOWPASS: {
			b0 = (1.0 - cos_v) / 2.0;
			b1 = 1.0 - cos_v;
			b2 = (1.0 - cos_v) / 2.0;
			a1 = -2.0 * cos_v;
			a2 = 1.0 - alpha;
		} break;
		case NOTCH: {
			b0 = 1.0;
			b1 = -2.0 * cos_v;
			b2 = 1.0;
			a1 = -2.0 * cos_v;
			a2 = 1.0 - alpha;
		} break;
		case PEAK: {
			b0 = (1.0 + alpha * tmpgain);
			b1 = (-2.0 * cos_v);
			b2 = (1.0 - alpha * tmpgain);
			a0 = 1 + alpha / tmpgain;
			a1 = (-2.0 * cos_v);
			a2 = 1 - alpha / tmpgain;
		} break;
		case BANDLIMIT: {
			// The resonance is the upper cutoff; the unclamped cutoff is used.
			double hicutoff = resonance;
			double centercutoff = (cutoff + resonance) / 2.0;
			double bandwidth = (log(centercutoff) - log(hicutoff)) / log((double)2);
			omega = 2.0 * Math_PI * centercutoff / sampling_rate;
			alpha = sin(omega) * sinh(log((double)2) / 2 * bandwidth * omega / sin(omega));
			a0 = 1 + alpha;

			b0 = alpha;
			b1 = 0;
			b2 = -alpha;
			a1 = -2 * cos(omega);
			a2 = 1 - alpha;
		} break;
		// At 0 Hz the response is A times A, so a gain of 2 gives 4, while the top of the band
		// stays at 1. With A at 1 the b and a terms are equal and the sound passes unchanged.
		case LOWSHELF: {
			double tmpq = sqrt(Q);
			if (tmpq <= 0)
				tmpq = 0.001;
			double A = tmpgain;
			double beta = sqrt(A) / tmpq;

			a0 = (A + 1.0) + (A - 1.0) * cos_v + beta * sin_v;
			b0 = A * ((A + 1.0) - (A - 1.0) * cos_v + beta * sin_v);
			b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cos_v);
			b2 = A * ((A + 1.0) - (A - 1.0) * cos_v - beta * sin_v);
			a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cos_v);
			a2 = ((A + 1.0) + (A - 1.0) * cos_v - beta * sin_v);
		} break;
		case HIGHSHELF: {
			double tmpq = sqrt(Q);
			if (tmpq <= 0)
				tmpq = 0.001;
			double A = tmpgain;
			double beta = sqrt(A) / tmpq;

			a0 = (A + 1.0) - (A - 1.0) * cos_v + beta * sin_v;
			b0 = A * ((A + 1.0) + (A - 1.0) * cos_v + beta * sin_v);
			b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cos_v);
			b2 = A * ((A + 1.0) + (A - 1.0) * cos_v - beta * sin_v);
			a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cos_v);
			a2 = ((A + 1.0) - (A - 1.0) * cos_v - beta * sin_v);
		} break;
	}

	// Dividing by a0 saves a multiplication per sample; a1 and a2 change sign because the filter
	// loops add the feedback terms.
	p_coeffs->b0 = (float)(b0 / a0);
	p_coeffs->b1 = (float)(b1 / a0);
	p_coeffs->b2 = (float)(b2 / a0);
	p_coeffs->a1 = (float)(-a1 / a0);
	p_coeffs->a2 = (float)(-a2 / a0);
}

float AudioFilterSW::get_response(float p_freq, Coeffs *p_coeffs) {
	double w = 2.0 * Math_PI * p_freq / sampling_rate;
	// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 - a1 z^-1 - a2 z^-2), z = e^jw.
	double nr = p_coeffs->b0 + p_coeffs->b1 * cos(w) + p_coeffs->b2 * cos(2 * w);
	double ni = -(p_coeffs->b1 * sin(w) + p_coeffs->b2 * sin(2 * w));
	double dr = 1.0 - p_coeffs->a1 * cos(w) - p_coeffs->a2 * cos(2 * w);
	double di = p_coeffs->a1 * sin(w) + p_coeffs->a2 * sin(2 * w);
	double d = dr * dr + di * di;
	// A pole exactly at this frequency has no finite response; 0 is returned.
	if (d == 0)
		return 0;
	return (float)sqrt((nr * nr + ni * ni) / d);
}

// The old history belongs to another signal and would ring into the new one.
void AudioFilterSW::Processor::set_filter(AudioFilterSW *p_filter) {
	ha1 = ha2 = hb1 = hb2 = 0;
	filter = p_filter;
}

void AudioFilterSW::Processor::update_coeffs() {
	if (!filter)
		return;
	filter->prepare_coefficients(&coeffs);
}

// Works in place; a stride of 2 filters one side of interleaved stereo.
void AudioFilterSW::Processor::process(float *p_samples, int p_amount, int p_stride) {
	if (!filter)
		return;
	for (int i = 0; i < p_amount; i++) {
		*p_samples = process_one(*p_samples);
		p_samples += p_stride;
	}
}
