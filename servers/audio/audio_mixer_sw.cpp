/*
 * Mixes the playing channels into 32-bit interleaved output, one fixed-size chunk at a time. mix
 * hands out the current chunk and calls mix_chunk when it is used up; mix_chunk has mix_channel
 * add each active channel to mix_buffer and to its reverb room, then runs the rooms. A channel is
 * resampled in runs that end at loop points, and each run is then scaled into the buffers. The
 * channel setters only change targets, which the next chunk ramps to, and callers hold channels by
 * ids that go stale once the channel ends. The IMA-ADPCM encoder at the end writes the layout that
 * the decoder here reads.
 */
#include "servers/audio/audio_mixer_sw.h"

#include "core/os/os.h"
#include "core/print_string.h"

#include <math.h>
#include <string.h>

// Step sizes of IMA ADPCM. The step index that selects one has to stay within 0 to 88, which the
// encoder ensures by clamping after each code.
const int16_t _ima_adpcm_step_table[89] = {
	7, 8, 9, 10, 11, 12, 13, 14, 16, 17,
	19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
	50, 55, 60, 66, 73, 80, 88, 97, 107, 118,
	130, 143, 157, 173, 190, 209, 230, 253, 279, 307,
	337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
	876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066,
	2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358,
	5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899,
	15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767
};

// How far each 4-bit code moves the step index. Bit 3 is only the sign, so both halves are equal;
// small codes shrink the step slowly and large ones grow it fast.
const int8_t _ima_adpcm_index_table[16] = {
	-1, -1, -1, -1, 2, 4, 6, 8,
	-1, -1, -1, -1, 2, 4, 6, 8
};

// Entry i is the mode of reverb_state[i], and channels pick that state by their room type, so the
// order here has to follow the room types.
const ReverbSW::ReverbMode AudioMixerSW::reverb_modes[MAX_REVERBS] = {
	ReverbSW::REVERB_MODE_STUDIO_SMALL,
	ReverbSW::REVERB_MODE_STUDIO_MEDIUM,
	ReverbSW::REVERB_MODE_STUDIO_LARGE,
	ReverbSW::REVERB_MODE_HALL
};

// Adds at 64 bits and clamps to the 32-bit range, so a sum that is too loud flattens instead of
// wrapping to the opposite sign: 2147483000 + 1000 gives 2147483647.
static _FORCE_INLINE_ int32_t _sat_add(int32_t p_a, int64_t p_b) {
	int64_t s = (int64_t)p_a + p_b;
	return (int32_t)(s < -2147483647LL - 1 ? -2147483647LL - 1 : (s > 2147483647LL ? 2147483647LL : s));
}

// Rounds half away from zero; values beyond the 32-bit range are clamped.
static _FORCE_INLINE_ int32_t _round_vol(double p_v) {
	// Only NaN differs from itself. It is sorted out first because it would pass both range checks
	// and its conversion to an integer is undefined.
	if (!(p_v == p_v))
		return 0;
	if (p_v >= 2147483647.0)
		return 2147483647;
	if (p_v <= -2147483647.0)
		return -2147483647;
	return (int32_t)(p_v < 0 ? p_v - 0.5 : p_v + 0.5);
}

static _FORCE_INLINE_ int32_t _filter_out(float p_y) {
	// Unstable filters are caught when the history is stored; here the
	// value only has to stay in range.
	if (!(p_y == p_y))
		return 0;
	// This limit, just under 2^23, is what mix_channel counts on as the largest value of a
	// filtered channel.
	if (p_y > 8388607.0f)
		return 8388607;
	if (p_y < -8388607.0f)
		return -8388607;
	return (int32_t)(p_y < 0 ? p_y - 0.5f : p_y + 0.5f);
}

// Decodes the code of one frame and moves the predictor and step index on. Each code builds on the
// state left by the one before, so the frames must be decoded in order with none left out.
static _FORCE_INLINE_ void _ima_decode(AudioMixerSW::IMA_ADPCM_State &p_ima, int p_nibble_index, bool p_stereo, int p_channel) {
	p_ima.last_nibble = p_nibble_index;
	const uint8_t *ptr = p_ima.ptr;
	uint8_t nbyte;
	// In stereo the bytes alternate left and right, each holding two frames of its side. Frame 5
	// of the right side is byte (5 & ~1) | 1 = 5, of the left side byte 4; in mono it is byte 2.
	// Odd frames use the high half.
	if (p_stereo)
		nbyte = ptr[(p_nibble_index & ~1) | p_channel];
	else
		nbyte = ptr[p_nibble_index >> 1];
	int nibble = (p_nibble_index & 1) ? (nbyte >> 4) : (nbyte & 0xF);

	int step_index = p_ima.step_index;
	ima_adpcm_decode_code(nibble, p_ima.predictor, step_index);
	p_ima.step_index = (int16_t)step_index;

	// Saved after the loop-begin frame is decoded, so restoring it yields the value of that very
	// frame. Without a loop loop_pos is 0x7FFFFFFF.
	if (p_nibble_index == p_ima.loop_pos) {
		p_ima.loop_step_index = p_ima.step_index;
		p_ima.loop_predictor = p_ima.predictor;
	}
}

template <class Depth>
static _FORCE_INLINE_ int32_t _read(const Depth *p_src, int64_t p_index) {
	int32_t v = p_src[p_index];
	// Brings 8-bit samples to the 16-bit range: -128 becomes -32768. A multiplication, since the
	// value may be negative.
	if (sizeof(Depth) == 1)
		v *= 256;
	return v;
}

// The value between frames p_pos and p_pos + 1 at fraction p_frac. Linear also reads the frame
// after, and cubic reads from one frame before to two after, so the data must be readable there
// even at the ends of a sample or loop. The stride steps over the other side of interleaved
// stereo.
template <class Depth, AudioMixerSW::InterpolationType type>
static _FORCE_INLINE_ int32_t _interpolate(const Depth *p_src, int64_t p_pos, int32_t p_frac, int p_stride) {
	int32_t s1 = _read(p_src, p_pos * p_stride);
	if (type == AudioMixerSW::INTERPOLATION_RAW)
		return s1;
	int32_t s2 = _read(p_src, (p_pos + 1) * p_stride);
	if (type == AudioMixerSW::INTERPOLATION_LINEAR)
		return s1 + (((s2 - s1) * p_frac) >> AudioMixerSW::MIX_FRAC_BITS);
	// Cubic (four-point Hermite) through the frames before and after.
	int64_t s0 = _read(p_src, (p_pos - 1) * p_stride);
	int64_t s3 = _read(p_src, (p_pos + 2) * p_stride);
	int64_t f = p_frac;
	// The curve passes through s1 at fraction 0, and c1 + c2 + c3 comes to s2 - s1 (but for
	// rounding), so neighbouring pieces join.
	int64_t c1 = (s2 - s0) >> 1;
	int64_t c2 = s0 - ((5 * (int64_t)s1) >> 1) + 2 * (int64_t)s2 - (s3 >> 1);
	int64_t c3 = ((s3 - s0) >> 1) + ((3 * ((int64_t)s1 - s2)) >> 1);
	int64_t r = ((((((c3 * f) >> AudioMixerSW::MIX_FRAC_BITS) + c2) * f) >> AudioMixerSW::MIX_FRAC_BITS) + c1) * f >> AudioMixerSW::MIX_FRAC_BITS;
	int64_t v = s1 + r;
	// The curve can overshoot its points: 0, 32767, 32767, 0 gives about 36862 halfway. The clamp
	// keeps the 16-bit bound that the fast form of _mix_gains depends on.
	return (int32_t)(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// The resampling loop of one run: the source at each output frame's
// position (interpolated, or decoded for IMA-ADPCM), filtered when the
// channel has a filter, into the run's value buffers (both sides; mono
// sources fill the left one only).
template <class Depth, bool is_stereo, bool is_ima_adpcm, bool use_filter, AudioMixerSW::InterpolationType type>
void AudioMixerSW::do_resample(const Depth *p_src, int32_t *r_left, int32_t *r_right, ResamplerState *p_state) {
	const int stride = is_stereo ? 2 : 1;
	int64_t pos = p_state->pos;
	const int64_t increment = p_state->increment;
	const uint32_t amount = p_state->amount;

	float coefs[5], coefs_inc[5], hl[4], hr[4];
	if (use_filter) {
		for (int i = 0; i < 5; i++) {
			coefs[i] = p_state->coefs[i];
			coefs_inc[i] = p_state->coefs_inc[i];
		}
		for (int i = 0; i < 4; i++) {
			hl[i] = p_state->hist_l[i];
			hr[i] = p_state->hist_r[i];
		}
	}

	for (uint32_t n = 0; n < amount; n++) {
		// pos counts from the first frame of the run and goes negative when playing backwards. The
		// shift rounds down and the mask gives the distance above that lower frame, so pos = -1
		// reads as frame -1 with the largest fraction.
		int64_t frame = pos >> MIX_FRAC_BITS;
		int32_t frac = (int32_t)(pos & MIX_FRAC_MASK);
		int32_t final, final_r = 0;

		if (is_ima_adpcm) {
			IMA_ADPCM_State *ima = p_state->ima;
			int64_t sample_pos = frame + ima[0].window_ofs;
			// Codes cannot be skipped: at three source frames per output frame all three are
			// decoded and the last predictor is used. At slower speeds the loop may not run at
			// all, and the predictor is simply repeated.
			while (sample_pos > ima[0].last_nibble) {
				// Taken before the left side is decoded, because that call advances last_nibble,
				// and the right side needs the same frame.
				int next = ima[0].last_nibble + 1;
				_ima_decode(ima[0], next, is_stereo, 0);
				if (is_stereo)
					_ima_decode(ima[1], next, is_stereo, 1);
			}
			final = ima[0].predictor;
			if (is_stereo)
				final_r = ima[1].predictor;
		} else {
			final = _interpolate<Depth, type>(p_src, frame, frac, stride);
			if (is_stereo)
				final_r = _interpolate<Depth, type>(p_src + 1, frame, frac, stride);
		}

		if (use_filter) {
			// The coefficients are in the order b0, b1, b2, a1, a2, and the history holds the last
			// two inputs followed by the last two outputs.
			float y = coefs[0] * final + coefs[1] * hl[0] + coefs[2] * hl[1] + coefs[3] * hl[2] + coefs[4] * hl[3];
			hl[1] = hl[0];
			hl[0] = (float)final;
			hl[3] = hl[2];
			// The feedback keeps the unrounded, unclamped output; only the value sent on to the
			// mix is limited.
			hl[2] = y;
			final = _filter_out(y);
			if (is_stereo) {
				float yr = coefs[0] * final_r + coefs[1] * hr[0] + coefs[2] * hr[1] + coefs[3] * hr[2] + coefs[4] * hr[3];
				hr[1] = hr[0];
				hr[0] = (float)final_r;
				hr[3] = hr[2];
				hr[2] = yr;
				final_r = _filter_out(yr);
			}
			for (int i = 0; i < 5; i++)
				coefs[i] += coefs_inc[i];
		}

		r_left[n] = final;
		if (is_stereo)
			r_right[n] = final_r;
		pos += increment;
	}

	// Position, ramped coefficients and history go back to the state, so that the next run of the
	// same chunk continues without a seam.
	p_state->pos = pos;
	if (use_filter) {
		for (int i = 0; i < 5; i++)
			p_state->coefs[i] = coefs[i];
		for (int i = 0; i < 4; i++) {
			p_state->hist_l[i] = hl[i];
			p_state->hist_r[i] = hr[i];
		}
	}
}

// The values of one run into a buffer of mix_mode channels: output k +=
// (volume_k >> 16) x value >> 4, even outputs from the left side and odd
// ones from the right, each volume ramping by its step every frame. The
// fast form is for runs whose volumes, values and sums are known to fit 32
// bits (see mix_channel); the other one works at 64 bits and saturates.
template <bool is_stereo, AudioMixerSW::MixChannels mix_mode, bool fast>
static void _mix_gains(const int32_t *p_left, const int32_t *p_right, int32_t *p_dst, uint32_t p_amount, int64_t *r_vol, const int64_t *p_vol_inc) {
	// Mono sources fill only the left buffer, so the right outputs read it too.
	if (!is_stereo)
		p_right = p_left;
	if (fast) {
		int32_t vol[4], inc[4];
		// The fast form is chosen only for volumes below 32768, so the 16.16 value fits: 32767 *
		// 65536 is still under 2^31.
		for (int k = 0; k < mix_mode; k++) {
			vol[k] = (int32_t)r_vol[k];
			inc[k] = (int32_t)p_vol_inc[k];
		}
		bool ramp = false;
		for (int k = 0; k < mix_mode; k++)
			ramp = ramp || inc[k] != 0;
		// Nothing ramps here, so r_vol is already right for the next run and is not written back.
		if (!ramp) {
			// The usual case: the same gains all the run long.
			int32_t g[4];
			for (int k = 0; k < mix_mode; k++)
				g[k] = vol[k] >> AudioMixerSW::MIX_VOLRAMP_FRAC_BITS;
			for (uint32_t n = 0; n < p_amount; n++) {
				int32_t l = p_left[n], r = p_right[n];
				// A gain of 4096, which is volume 1 panned fully to one side, turns a sample of
				// 1000 into 256000: 16-bit sound ends up in the upper part of a 24-bit range, with
				// the bits above left for summing channels.
				p_dst[0] += (g[0] * l) >> 4;
				p_dst[1] += (g[1] * r) >> 4;
				if (mix_mode == AudioMixerSW::MIX_QUAD) {
					p_dst[2] += (g[2] * l) >> 4;
					p_dst[3] += (g[3] * r) >> 4;
				}
				p_dst += mix_mode;
			}
			return;
		}
		for (uint32_t n = 0; n < p_amount; n++) {
			int32_t l = p_left[n], r = p_right[n];
			p_dst[0] += ((vol[0] >> AudioMixerSW::MIX_VOLRAMP_FRAC_BITS) * l) >> 4;
			p_dst[1] += ((vol[1] >> AudioMixerSW::MIX_VOLRAMP_FRAC_BITS) * r) >> 4;
			if (mix_mode == AudioMixerSW::MIX_QUAD) {
				p_dst[2] += ((vol[2] >> AudioMixerSW::MIX_VOLRAMP_FRAC_BITS) * l) >> 4;
				p_dst[3] += ((vol[3] >> AudioMixerSW::MIX_VOLRAMP_FRAC_BITS) * r) >> 4;
			}
			for (int k = 0; k < mix_mode; k++)
				vol[k] += inc[k];
			p_dst += mix_mode;
		}
		for (int k = 0; k < mix_mode; k++)
			r_vol[k] = vol[k];
		return;
	}

	// The same mix with 64-bit products and a saturating sum, for filtered channels, large
	// volumes, or a buffer that may already be close to full.
	int64_t vol[4];
	for (int k = 0; k < mix_mode; k++)
		vol[k] = r_vol[k];
	for (uint32_t n = 0; n < p_amount; n++) {
		int64_t l = p_left[n], r = p_right[n];
		p_dst[0] = _sat_add(p_dst[0], ((vol[0] >> AudioMixerSW::MIX_VOLRAMP_FRAC_BITS) * l) >> 4);
		p_dst[1] = _sat_add(p_dst[1], ((vol[1] >> AudioMixerSW::MIX_VOLRAMP_FRAC_BITS) * r) >> 4);
		if (mix_mode == AudioMixerSW::MIX_QUAD) {
			p_dst[2] = _sat_add(p_dst[2], ((vol[2] >> AudioMixerSW::MIX_VOLRAMP_FRAC_BITS) * l) >> 4);
			p_dst[3] = _sat_add(p_dst[3], ((vol[3] >> AudioMixerSW::MIX_VOLRAMP_FRAC_BITS) * r) >> 4);
		}
		for (int k = 0; k < mix_mode; k++)
			vol[k] += p_vol_inc[k];
		p_dst += mix_mode;
	}
	for (int k = 0; k < mix_mode; k++)
		r_vol[k] = vol[k];
}

// Turns the run-time mode and speed choice into template arguments, so the sample loops do not
// test them per frame. Whatever is not MIX_QUAD is mixed as stereo; the constructor lets no other
// mode through.
template <bool is_stereo>
static void _mix_gains_by_mode(int p_mix_channels, bool p_fast, const int32_t *p_left, const int32_t *p_right, int32_t *p_dst, uint32_t p_amount, int64_t *r_vol, const int64_t *p_vol_inc) {
	if (p_mix_channels == AudioMixerSW::MIX_QUAD) {
		if (p_fast)
			_mix_gains<is_stereo, AudioMixerSW::MIX_QUAD, true>(p_left, p_right, p_dst, p_amount, r_vol, p_vol_inc);
		else
			_mix_gains<is_stereo, AudioMixerSW::MIX_QUAD, false>(p_left, p_right, p_dst, p_amount, r_vol, p_vol_inc);
	} else {
		if (p_fast)
			_mix_gains<is_stereo, AudioMixerSW::MIX_STEREO, true>(p_left, p_right, p_dst, p_amount, r_vol, p_vol_inc);
		else
			_mix_gains<is_stereo, AudioMixerSW::MIX_STEREO, false>(p_left, p_right, p_dst, p_amount, r_vol, p_vol_inc);
	}
}

// Picks the interpolation once per run. The output always goes to resample_left and
// resample_right, which hold one chunk, so a run must not be longer than that.
template <class Depth, bool is_stereo, bool is_ima_adpcm, bool use_filter>
void AudioMixerSW::_resample_by_type(const Depth *p_src, ResamplerState *p_state) {
	if (is_ima_adpcm) {
		// IMA-ADPCM is never interpolated.
		do_resample<Depth, is_stereo, is_ima_adpcm, use_filter, INTERPOLATION_RAW>(p_src, resample_left, resample_right, p_state);
		return;
	}
	switch (interpolation_type) {
		case INTERPOLATION_RAW:
			do_resample<Depth, is_stereo, is_ima_adpcm, use_filter, INTERPOLATION_RAW>(p_src, resample_left, resample_right, p_state);
			break;
		case INTERPOLATION_LINEAR:
			do_resample<Depth, is_stereo, is_ima_adpcm, use_filter, INTERPOLATION_LINEAR>(p_src, resample_left, resample_right, p_state);
			break;
		case INTERPOLATION_CUBIC:
			do_resample<Depth, is_stereo, is_ima_adpcm, use_filter, INTERPOLATION_CUBIC>(p_src, resample_left, resample_right, p_state);
			break;
	}
}

void AudioMixerSW::_resample(AS::SampleFormat p_format, bool p_stereo, bool p_filter, const void *p_src, ResamplerState *p_state) {
#define _RS_FLAGS(m_depth, m_ima)                                                                 \
	if (p_stereo) {                                                                               \
		if (p_filter)                                                                             \
			_resample_by_type<m_depth, true, m_ima, true>((const m_depth *)p_src, p_state);       \
		else                                                                                      \
			_resample_by_type<m_depth, true, m_ima, false>((const m_depth *)p_src, p_state);      \
	} else {                                                                                      \
		if (p_filter)                                                                             \
			_resample_by_type<m_depth, false, m_ima, true>((const m_depth *)p_src, p_state);      \
		else                                                                                      \
			_resample_by_type<m_depth, false, m_ima, false>((const m_depth *)p_src, p_state);     \
	}

	switch (p_format) {
		case AS::SAMPLE_FORMAT_PCM8: {
			_RS_FLAGS(int8_t, false);
		} break;
		case AS::SAMPLE_FORMAT_PCM16: {
			_RS_FLAGS(int16_t, false);
		} break;
		// int8_t only fills the template argument: the decoder reads its bytes through the state's
		// ima pointers and p_src is not used.
		case AS::SAMPLE_FORMAT_IMA_ADPCM: {
			_RS_FLAGS(int8_t, true);
		} break;
	}
#undef _RS_FLAGS
}

// Adds one chunk of a channel to mix_buffer and, if it has a send, to its room's buffer. The
// targets for volume, filter and speed are set up first; then the loop splits the chunk into runs
// that cross no loop point or sample end. The position, direction and filter history are kept in
// c.mix for the next chunk.
void AudioMixerSW::mix_channel(Channel &c) {
	SampleManagerSW::MixInfo info;
	// A sample that can no longer be mixed ends the channel.
	if (!sample_manager->sample_get_mix_info(c.sample, info)) {
		c.active = false;
		return;
	}

	int64_t length = info.length;
	int64_t loop_begin = info.loop_begin;
	int64_t loop_end = info.loop_end;
	AS::SampleLoopFormat loop_format = info.loop_format;
	bool is_stereo = info.stereo;
	AS::SampleFormat format = info.format;
	const void *data = info.data;
	bool is_ima = format == AS::SAMPLE_FORMAT_IMA_ADPCM;

	// A loop that is not inside the sample (begin < end <= length) plays
	// as no loop.
	bool looping = loop_format != AS::SAMPLE_LOOP_NONE && loop_begin >= 0 && loop_begin < loop_end && loop_end <= length;
	if (!looping)
		loop_format = AS::SAMPLE_LOOP_NONE;
	// The decoder only goes forward, so every loop of an IMA-ADPCM sample is played as a forward
	// one.
	if (is_ima && looping)
		loop_format = AS::SAMPLE_LOOP_FORWARD;

	// (Multiplications: the values may be negative before they are checked.)
	const int64_t length_fp = length * MIX_FRAC_LEN;
	const int64_t loop_begin_fp = loop_begin * MIX_FRAC_LEN;
	const int64_t loop_end_fp = loop_end * MIX_FRAC_LEN;

	// Targets for this chunk.
	double V = c.vol * mixer_volume;
	double C = c.chorus_send * mixer_volume;
	double R = c.reverb_send * mixer_volume;

	// The targets of the last chunk are where the ramps of this one start.
	for (int i = 0; i < 4; i++) {
		c.mix.old_vol[i] = c.mix.vol[i];
		c.mix.old_reverb_vol[i] = c.mix.reverb_vol[i];
		c.mix.old_chorus_vol[i] = c.mix.chorus_vol[i];
	}

	double gains[4] = { 0, 0, 0, 0 };
	if (mix_channels == MIX_STEREO) {
		// Pan -1 to 1 becomes 0 to 1 and splits 4096 between the sides: the centre gives 2048
		// each, fully right gives 0 and 4096.
		double p = c.pan * 0.5 + 0.5;
		gains[0] = (1.0 - p) * 4096.0;
		gains[1] = p * 4096.0;
	} else {
		// Depth splits the gain between the output pairs the way pan splits it within a pair. The
		// four gains add up to 4096; pan 0 and depth 0 give 1024 each.
		double px = c.pan * 0.5 + 0.5;
		double py = c.depth * 0.5 + 0.5;
		gains[0] = (1.0 - py) * (1.0 - px) * 4096.0;
		gains[1] = (1.0 - py) * px * 4096.0;
		gains[2] = py * (1.0 - px) * 4096.0;
		gains[3] = py * px * 4096.0;
	}
	for (int i = 0; i < mix_channels; i++) {
		c.mix.vol[i] = _round_vol(gains[i] * V);
		c.mix.reverb_vol[i] = _round_vol(gains[i] * R);
		c.mix.chorus_vol[i] = _round_vol(gains[i] * C);
	}

	if (c.first_mix) {
		// A new channel starts at its level; later changes ramp.
		for (int i = 0; i < 4; i++) {
			c.mix.old_vol[i] = c.mix.vol[i];
			c.mix.old_reverb_vol[i] = c.mix.reverb_vol[i];
			c.mix.old_chorus_vol[i] = c.mix.chorus_vol[i];
		}
		c.first_mix = false;
	}

	ResamplerState rstate;
	memset(&rstate, 0, sizeof(rstate));

	bool use_filter = c.filter.type != FILTER_NONE;
	if (use_filter) {
		const AudioFilterSW::Coeffs &o = c.mix.filter.old_coefs;
		const AudioFilterSW::Coeffs &n = c.mix.filter.coefs;
		float oc[5] = { o.b0, o.b1, o.b2, o.a1, o.a2 };
		float nc[5] = { n.b0, n.b1, n.b2, n.a1, n.a2 };
		for (int i = 0; i < 5; i++) {
			rstate.coefs[i] = oc[i];
			// Spread over the whole chunk, so the new coefficients are reached as it ends and a
			// filter sweep makes no clicks.
			rstate.coefs_inc[i] = (nc[i] - oc[i]) / mix_chunk_size;
		}
		for (int i = 0; i < 4; i++) {
			rstate.hist_l[i] = c.mix.filter.hist_l[i];
			rstate.hist_r[i] = c.mix.filter.hist_r[i];
		}
	}

	// The step per output frame: never zero, never backwards for
	// IMA-ADPCM.
	int64_t inc = ((int64_t)c.speed * MIX_FRAC_LEN) / mix_rate;
	if (inc < 1)
		inc = 1;
	// The sign of the stored step is the direction a ping-pong loop had when the last chunk ended;
	// only the size is computed anew.
	if (c.mix.increment < 0 && !is_ima)
		inc = -inc;
	c.mix.increment = inc;

	for (int i = 0; i < mix_channels; i++) {
		// 16.16 ramps (volumes may be negative: scaled by multiplying).
		const int64_t one = 1 << MIX_VOLRAMP_FRAC_BITS;
		rstate.vol[i] = (int64_t)c.mix.old_vol[i] * one;
		// From 100 to 200 over a chunk of 512 frames (9 bits) the step is 100 * 65536 >> 9 =
		// 12800, and 512 of them make up the difference. The next chunk starts from the target
		// itself, so rounding does not build up.
		rstate.vol_inc[i] = (((int64_t)c.mix.vol[i] - c.mix.old_vol[i]) * one) >> mix_chunk_bits;
		rstate.reverb_vol[i] = (int64_t)c.mix.old_reverb_vol[i] * one;
		rstate.reverb_vol_inc[i] = (((int64_t)c.mix.reverb_vol[i] - c.mix.old_reverb_vol[i]) * one) >> mix_chunk_bits;
	}

	bool use_fx = false;
	if (fx_enabled) {
		for (int i = 0; i < mix_channels; i++) {
			// The old volume counts too: a send that has just been turned off still needs one
			// chunk to fade out.
			if (c.mix.old_reverb_vol[i] || c.mix.reverb_vol[i])
				use_fx = true;
		}
	}
	int32_t *reverb_dst = use_fx ? reverb_state[c.reverb_room].buffer : nullptr;

	// Whether 32 bits are enough for this chunk of this channel: gains that
	// fit 15 bits, values of 16 bits (a filter may exceed them), and a sum
	// over all channels mixed so far that stays below 2^31 even if every
	// one of them were at its loudest. Otherwise the 64-bit saturating form
	// is used.
	int64_t max_vol = 0, max_rvol = 0;
	for (int i = 0; i < mix_channels; i++) {
		max_vol = MAX(max_vol, (int64_t)ABS((int64_t)c.mix.vol[i]));
		max_vol = MAX(max_vol, (int64_t)ABS((int64_t)c.mix.old_vol[i]));
		max_rvol = MAX(max_rvol, (int64_t)ABS((int64_t)c.mix.reverb_vol[i]));
		max_rvol = MAX(max_rvol, (int64_t)ABS((int64_t)c.mix.old_reverb_vol[i]));
	}
	const int64_t max_value = use_filter ? 8388608 : 32768;
	const int64_t limit = 2147483647LL;
	// A centred channel at volume 1 has max_vol 2048, so its bound is (2049 * 32768 >> 4) + 1 =
	// 4196353, and 511 of these stay under the limit. The added ones leave room for rounding.
	int64_t voice_bound = ((max_vol + 1) * max_value >> 4) + 1;
	bool fast = !use_filter && max_vol < 32768 && mix_bound + voice_bound < limit;
	// Counted for channels on the 64-bit path as well: what they leave in the buffer uses up room
	// that a later fast channel would rely on.
	mix_bound += voice_bound;
	bool fast_fx = false;
	if (use_fx) {
		// Each room sums into a buffer of its own and so has its own bound.
		int64_t &room_bound = reverb_state[c.reverb_room].bound;
		int64_t rbound = ((max_rvol + 1) * max_value >> 4) + 1;
		fast_fx = !use_filter && max_rvol < 32768 && room_bound + rbound < limit;
		room_bound += rbound;
	}

	if (is_ima) {
		for (int i = 0; i < (is_stereo ? 2 : 1); i++) {
			// Set anew each chunk, together with the loop position, because both come from the
			// sample's current info.
			c.mix.ima_adpcm[i].ptr = (const uint8_t *)data;
			c.mix.ima_adpcm[i].loop_pos = looping ? (int32_t)loop_begin : 0x7FFFFFFF;
		}
		rstate.ima = c.mix.ima_adpcm;
	}

	int64_t begin = looping ? loop_begin_fp : 0;
	int64_t end = looping ? loop_end_fp : length_fp;
	int64_t loop_len = end - begin;

	int todo = mix_chunk_size;
	int32_t *dst = mix_buffer;
	int stride = is_stereo ? 2 : 1;

	// Each pass first folds an offset that ran past a loop point back inside, then mixes up to the
	// next limit. A channel that ends breaks out, and the rest of the chunk gets nothing from it.
	// offset and increment are references, so changes land in the channel directly.
	while (todo > 0) {
		int64_t limit = 0;
		int64_t &offset = c.mix.offset;
		int64_t &increment = c.mix.increment;

		if (increment < 0) {
			// Moving backwards.
			if (looping && offset < begin) {
				if (loop_format == AS::SAMPLE_LOOP_PING_PONG) {
					// The overshoot is reduced by a full trip there and back, as a fast channel
					// may pass a short loop several times in one step. In a loop from 10 to 20,
					// offset 7 bounces to 13 and turns forwards; offset -3 bounces twice and goes
					// on backwards from 17.
					int64_t e = (begin - offset) % (2 * loop_len);
					if (e < loop_len) {
						offset = begin + e;
						increment = -increment;
						limit = end;
					} else {
						offset = end - (e - loop_len);
						limit = begin;
					}
				} else {
					// A channel can still be moving backwards here if its sample's loop format
					// changed while it played. In a loop from 10 to 20, offset 7 wraps to 17; an
					// exact multiple of the loop length lands on the begin.
					int64_t d = (begin - offset) % loop_len;
					offset = d ? end - d : begin;
					limit = begin;
				}
			} else if (offset < 0) {
				c.active = false;
				break;
			} else {
				limit = begin;
			}
		} else {
			if (looping && offset >= end) {
				if (loop_format == AS::SAMPLE_LOOP_PING_PONG) {
					// The mirror of the backwards case: in a loop from 10 to 20, offset 23 comes
					// back to 17 moving backwards, and offset 33 bounces twice to 13 moving
					// forwards.
					int64_t e = (offset - end) % (2 * loop_len);
					if (e <= loop_len) {
						offset = end - e;
						increment = -increment;
						limit = begin;
					} else {
						offset = begin + (e - loop_len);
						limit = end;
					}
				} else if (is_ima) {
					// Back to the decoder state saved at the loop begin.
					for (int i = 0; i < (is_stereo ? 2 : 1); i++) {
						c.mix.ima_adpcm[i].step_index = c.mix.ima_adpcm[i].loop_step_index;
						c.mix.ima_adpcm[i].predictor = c.mix.ima_adpcm[i].loop_predictor;
						c.mix.ima_adpcm[i].last_nibble = (int32_t)loop_begin;
					}
					// The restored predictor is the value of the loop-begin
					// frame; decoding goes on from the frame after it.
					offset = begin + (offset - end) % loop_len;
					limit = end;
				} else {
					offset = begin + (offset - end) % loop_len;
					limit = end;
				}
			} else if (offset >= length_fp) {
				c.active = false;
				break;
			} else {
				limit = end;
			}
		}

		// The output frames that fit before the limit. Forwards the limit is excluded: from 0 to
		// 10 in steps of 3 there are 4 (0, 3, 6, 9). Backwards it is included: from 10 down to 0
		// there are also 4 (10, 7, 4, 1).
		int64_t run;
		if (increment > 0)
			run = (limit - offset + increment - 1) / increment;
		else
			run = (offset - limit) / (-increment) + 1;

		// Without progress the loop would never end, so the channel is stopped instead.
		if (run <= 0) {
			c.active = false;
			break;
		}
		if (run > todo)
			run = todo;
		todo -= (int)run;

		int64_t frame = offset >> MIX_FRAC_BITS;
		int64_t frac = offset & MIX_FRAC_MASK;

		rstate.amount = (uint32_t)run;
		rstate.increment = increment;
		// Only the fraction goes in; the whole frames are in src or, for IMA-ADPCM, in window_ofs.
		// The offset is put together again after the run.
		rstate.pos = frac;

		const void *src;
		if (is_ima) {
			c.mix.ima_adpcm[0].window_ofs = (int32_t)frame;
			c.mix.ima_adpcm[1].window_ofs = (int32_t)frame;
			src = data;
		} else if (format == AS::SAMPLE_FORMAT_PCM16) {
			src = (const int16_t *)data + frame * stride;
		} else {
			src = (const int8_t *)data + frame * stride;
		}

		// The source is resampled and filtered once, and the result is scaled twice: with the
		// direct volumes and with the reverb volumes. Both sets advance in rstate, so the ramps
		// carry on across loop points.
		_resample(format, is_stereo, use_filter, src, &rstate);
		if (is_stereo) {
			_mix_gains_by_mode<true>(mix_channels, fast, resample_left, resample_right, dst, rstate.amount, rstate.vol, rstate.vol_inc);
			if (use_fx)
				_mix_gains_by_mode<true>(mix_channels, fast_fx, resample_left, resample_right, reverb_dst, rstate.amount, rstate.reverb_vol, rstate.reverb_vol_inc);
		} else {
			_mix_gains_by_mode<false>(mix_channels, fast, resample_left, resample_right, dst, rstate.amount, rstate.vol, rstate.vol_inc);
			if (use_fx)
				_mix_gains_by_mode<false>(mix_channels, fast_fx, resample_left, resample_right, reverb_dst, rstate.amount, rstate.reverb_vol, rstate.reverb_vol_inc);
		}

		offset = frame * MIX_FRAC_LEN + rstate.pos;
		dst += run * mix_channels;
		if (use_fx)
			reverb_dst += run * mix_channels;
	}

	if (use_filter) {
		// The filter feeds its output back, so one NaN or infinity in the history would spoil
		// every later chunk of the channel.
		bool finite = true;
		for (int i = 0; i < 4; i++) {
			if (!isfinite(rstate.hist_l[i]) || !isfinite(rstate.hist_r[i]) || fabsf(rstate.hist_l[i]) > 1e9f || fabsf(rstate.hist_r[i]) > 1e9f)
				finite = false;
		}
		for (int i = 0; i < 4; i++) {
			// A filter that ran away starts again from silence.
			c.mix.filter.hist_l[i] = finite ? rstate.hist_l[i] : 0;
			c.mix.filter.hist_r[i] = finite ? rstate.hist_r[i] : 0;
		}
		// The ramp to the new coefficients is done.
		c.mix.filter.old_coefs = c.mix.filter.coefs;
	}
}

// Mixes the next mix_chunk_size frames into mix_buffer: the channels first, as they fill the room
// buffers, then the rooms.
void AudioMixerSW::mix_chunk() {
	// Frames of the last chunk that were not handed out yet would be overwritten.
	ERR_FAIL_COND(mix_chunk_left);

	inside_mix = true;

	memset(mix_buffer, 0, sizeof(int32_t) * mix_chunk_size * mix_channels);

	// The bounds start at zero with the buffers; mix_channel adds to them channel by channel.
	for (int i = 0; i < MAX_REVERBS; i++) {
		reverb_state[i].used_in_chunk = false;
		reverb_state[i].bound = 0;
	}
	mix_bound = 0;

	// Comes before any channel is mixed, so a channel changed from this call is heard with the
	// change in this same chunk.
	audio_mixer_chunk_call(mix_chunk_size);

	for (int i = 0; i < MAX_CHANNELS; i++) {
		Channel &c = channels[i];
		if (!c.active)
			continue;

		bool has_reverb = c.reverb_send > 0.00001 && fx_enabled;
		bool has_chorus = c.chorus_send > 0.00001 && fx_enabled;

		// The first channel that needs a room clears its buffer, and later ones add to it. A
		// channel that had a send in the last chunk counts as well, because mix_channel still
		// fades that send out.
		if (has_reverb || c.had_prev_reverb) {
			ReverbState &r = reverb_state[c.reverb_room];
			if (!r.used_in_chunk) {
				memset(r.buffer, 0, sizeof(int32_t) * mix_chunk_size * mix_channels);
				r.used_in_chunk = true;
			}
		}

		mix_channel(c);

		c.had_prev_reverb = has_reverb;
		c.had_prev_chorus = has_chorus;
	}

	if (fx_enabled) {
		for (int i = 0; i < MAX_REVERBS; i++) {
			ReverbState &r = reverb_state[i];
			// A room that has never been sent to costs nothing.
			if (!r.enabled && !r.used_in_chunk)
				continue;
			// A running room without input this chunk is fed silence, so its tail can go on
			// sounding.
			int32_t *src = r.used_in_chunk ? r.buffer : zero_buffer;
			bool produced = false;
			// One reverb per output pair: in quad the second starts two samples further on, and
			// the stride of two pairs skips the other one.
			for (int p = 0; p < mix_channels / 2; p++) {
				if (r.reverb[p]->process(src + p * 2, mix_buffer + p * 2, mix_chunk_size, mix_channels / 2))
					produced = true;
			}
			// A room that was sent to keeps running, even when its first
			// echo comes after the sound that fed it has ended (a click
			// shorter than the room's delays still rings).
			if (produced || r.used_in_chunk)
				r.enabled = true;
		}
	}

	mix_chunk_left = mix_chunk_size;
	inside_mix = false;
}

// Serves requests of any length from whole chunks. With chunks of 512 frames a first request for
// 700 mixes two chunks, takes 188 frames of the second and leaves 324 for the next call. Returns
// the number of chunks mixed, which may be 0.
int AudioMixerSW::mix(int32_t *p_buffer, int p_frames) {
	int todo = p_frames;
	int mixes = 0;

	while (todo > 0) {
		if (!mix_chunk_left) {
			// Called before each new chunk, so its pace follows the mixed audio and not the size
			// of the requests.
			if (step_callback)
				step_callback(step_udata);
			mix_chunk();
			mixes++;
		}

		int to_mix = MIN(mix_chunk_left, todo);
		int from = mix_chunk_size - mix_chunk_left;

		memcpy(p_buffer, &mix_buffer[from * mix_channels], sizeof(int32_t) * to_mix * mix_channels);

		mix_chunk_left -= to_mix;
		todo -= to_mix;
		p_buffer += to_mix * mix_channels;
	}

	return mixes;
}

// Splits an id into slot and check, the reverse of what channel_alloc returns. With 64 channels id
// 130 is slot 2 with check 2. When the slot has ended or been given to a newer sound the check
// fails and -1 is returned, so an old id cannot touch the new sound.
int AudioMixerSW::_get_channel(ChannelID p_channel) const {
	if (p_channel == INVALID_CHANNEL)
		return -1;
	int idx = p_channel % MAX_CHANNELS;
	uint32_t check = p_channel / MAX_CHANNELS;
	const Channel &c = channels[idx];
	if (!c.active || c.check != check)
		return -1;
	return idx;
}

// Takes the first idle slot and resets what the last sound left in it. When all slots play,
// INVALID_CHANNEL is returned and no sound is cut off.
AudioMixer::ChannelID AudioMixerSW::channel_alloc(RID p_sample) {
	ERR_FAIL_COND_V(!sample_manager->is_sample(p_sample), INVALID_CHANNEL);

	int index = -1;
	for (int i = 0; i < MAX_CHANNELS; i++) {
		if (!channels[i].active) {
			index = i;
			break;
		}
	}

	if (index == -1)
		return INVALID_CHANNEL;

	Channel &c = channels[index];

	c.sample = p_sample;
	c.vol = 1;
	c.pan = 0;
	c.depth = 0;
	c.height = 0;
	c.chorus_send = 0;
	c.reverb_send = 0;
	c.reverb_room = REVERB_HALL;
	c.positional = false;
	// With the type back at none, the next filter set counts as a change of type and does not ramp
	// from the last sound's coefficients.
	c.filter.type = FILTER_NONE;
	c.speed = sample_manager->sample_get_mix_rate(p_sample);
	c.active = true;
	// The id of index 63 with the highest check would read as
	// INVALID_CHANNEL: that check is skipped.
	if ((uint64_t)index + (uint64_t)channel_id_count * MAX_CHANNELS >= INVALID_CHANNEL)
		channel_id_count = 1;
	c.check = channel_id_count++;
	// Makes the first chunk start at the volume set by then instead of ramping up from the zeros
	// below.
	c.first_mix = true;
	c.had_prev_reverb = false;
	c.had_prev_chorus = false;

	c.mix.offset = 0;
	// Only the sign matters, as mix_channel computes the size: playing starts forwards.
	c.mix.increment = 1;
	for (int i = 0; i < 4; i++) {
		c.mix.vol[i] = 0;
		c.mix.reverb_vol[i] = 0;
		c.mix.chorus_vol[i] = 0;
		c.mix.old_vol[i] = 0;
		c.mix.old_reverb_vol[i] = 0;
		c.mix.old_chorus_vol[i] = 0;
		c.mix.filter.hist_l[i] = 0;
		c.mix.filter.hist_r[i] = 0;
	}

	if (sample_manager->sample_get_format(p_sample) == AS::SAMPLE_FORMAT_IMA_ADPCM) {
		for (int i = 0; i < 2; i++) {
			c.mix.ima_adpcm[i].step_index = 0;
			c.mix.ima_adpcm[i].predictor = 0;
			c.mix.ima_adpcm[i].loop_step_index = 0;
			c.mix.ima_adpcm[i].loop_predictor = 0;
			// Before the first frame, so the catch-up loop in do_resample decodes frame 0 first.
			c.mix.ima_adpcm[i].last_nibble = -1;
			c.mix.ima_adpcm[i].loop_pos = 0x7FFFFFFF;
			c.mix.ima_adpcm[i].window_ofs = 0;
			c.mix.ima_adpcm[i].ptr = nullptr;
		}
	}

	return index + c.check * MAX_CHANNELS;
}

// Guards the setters: a NaN or an infinity would otherwise reach the gains and the filter
// coefficients.
static bool _valid_float(float p_v) {
	return isfinite(p_v);
}

// As in the other setters, an invalid value is reported while a stale id is quietly ignored,
// because a sound may end at any time before its caller knows. The value takes effect with the
// next chunk, as a ramp.
void AudioMixerSW::channel_set_volume(ChannelID p_channel, float p_gain) {
	ERR_FAIL_COND(!_valid_float(p_gain));
	int idx = _get_channel(p_channel);
	if (idx < 0)
		return;
	channels[idx].vol = p_gain;
}

void AudioMixerSW::channel_set_pan(ChannelID p_channel, float p_pan, float p_depth, float p_height) {
	ERR_FAIL_COND(!_valid_float(p_pan) || !_valid_float(p_depth) || !_valid_float(p_height));
	int idx = _get_channel(p_channel);
	if (idx < 0)
		return;
	// Within -1 to 1 none of the gains in mix_channel can turn negative or exceed 4096.
	channels[idx].pan = CLAMP(p_pan, -1.0f, 1.0f);
	channels[idx].depth = CLAMP(p_depth, -1.0f, 1.0f);
	channels[idx].height = CLAMP(p_height, -1.0f, 1.0f);
}

void AudioMixerSW::channel_set_filter(ChannelID p_channel, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) {
	ERR_FAIL_INDEX(p_type, FILTER_HIGH_SHELF + 1);
	ERR_FAIL_COND(!_valid_float(p_cutoff) || !_valid_float(p_resonance) || !_valid_float(p_gain));
	int idx = _get_channel(p_channel);
	if (idx < 0)
		return;
	Channel &c = channels[idx];

	// Setting the same values again must stop here: going on would copy coefs over old_coefs and
	// lose a ramp that has not been mixed yet.
	if (c.filter.type == p_type && c.filter.cutoff == p_cutoff && c.filter.resonance == p_resonance && c.filter.gain == p_gain)
		return;

	bool type_changed = c.filter.type != p_type;

	c.filter.type = p_type;
	c.filter.cutoff = p_cutoff;
	c.filter.resonance = p_resonance;
	c.filter.gain = p_gain;

	if (p_type == FILTER_NONE) {
		for (int i = 0; i < 4; i++) {
			c.mix.filter.hist_l[i] = 0;
			c.mix.filter.hist_r[i] = 0;
		}
		return;
	}

	// Indexed by filter type, so the order has to follow FilterType; the range check above keeps
	// the index inside.
	static const AudioFilterSW::Mode modes[] = {
		AudioFilterSW::LOWPASS, // none (unused)
		AudioFilterSW::LOWPASS,
		AudioFilterSW::BANDPASS,
		AudioFilterSW::HIGHPASS,
		AudioFilterSW::NOTCH,
		AudioFilterSW::PEAK,
		AudioFilterSW::BANDLIMIT,
		AudioFilterSW::LOWSHELF,
		AudioFilterSW::HIGHSHELF,
	};

	AudioFilterSW filter;
	filter.set_mode(modes[p_type]);
	filter.set_cutoff(p_cutoff);
	filter.set_resonance(p_resonance);
	filter.set_gain(p_gain);
	filter.set_sampling_rate(mix_rate);
	filter.set_stages(1);

	AudioFilterSW::Coeffs coefs;
	filter.prepare_coefficients(&coefs);

	// The same type with new values ramps from the old coefficients. A new type starts at once
	// from a clear history, since a blend of two kinds of filter, or the history of the other one,
	// has no useful meaning.
	if (!type_changed) {
		c.mix.filter.old_coefs = c.mix.filter.coefs;
		c.mix.filter.coefs = coefs;
	} else {
		c.mix.filter.old_coefs = coefs;
		c.mix.filter.coefs = coefs;
		for (int i = 0; i < 4; i++) {
			c.mix.filter.hist_l[i] = 0;
			c.mix.filter.hist_r[i] = 0;
		}
	}
}

void AudioMixerSW::channel_set_chorus(ChannelID p_channel, float p_chorus) {
	ERR_FAIL_COND(!_valid_float(p_chorus));
	int idx = _get_channel(p_channel);
	if (idx < 0)
		return;
	channels[idx].chorus_send = p_chorus;
}

void AudioMixerSW::channel_set_reverb(ChannelID p_channel, ReverbRoomType p_room_type, float p_reverb) {
	// The room type later indexes reverb_state, so it must be in range.
	ERR_FAIL_INDEX(p_room_type, (int)MAX_REVERBS);
	ERR_FAIL_COND(!_valid_float(p_reverb));
	int idx = _get_channel(p_channel);
	if (idx < 0)
		return;
	channels[idx].reverb_room = p_room_type;
	channels[idx].reverb_send = p_reverb;
}

void AudioMixerSW::channel_set_mix_rate(ChannelID p_channel, int p_mix_rate) {
	// A rate of zero or below would never advance the channel.
	ERR_FAIL_COND(p_mix_rate <= 0);
	int idx = _get_channel(p_channel);
	if (idx < 0)
		return;
	// The rate at which the source is read, which sets the pitch: 44100 for a sample recorded at
	// 22050 plays it an octave higher. The change applies from the next chunk, without a ramp.
	channels[idx].speed = p_mix_rate;
}

void AudioMixerSW::channel_set_positional(ChannelID p_channel, bool p_positional) {
	int idx = _get_channel(p_channel);
	if (idx < 0)
		return;
	channels[idx].positional = p_positional;
}

// This getter and those below answer for a stale id with a neutral value, which looks the same as
// a real setting of 0; channel_is_valid tells them apart.
float AudioMixerSW::channel_get_volume(ChannelID p_channel) const {
	int idx = _get_channel(p_channel);
	return idx < 0 ? 0 : channels[idx].vol;
}

float AudioMixerSW::channel_get_pan(ChannelID p_channel) const {
	int idx = _get_channel(p_channel);
	return idx < 0 ? 0 : channels[idx].pan;
}

float AudioMixerSW::channel_get_pan_depth(ChannelID p_channel) const {
	int idx = _get_channel(p_channel);
	return idx < 0 ? 0 : channels[idx].depth;
}

float AudioMixerSW::channel_get_pan_height(ChannelID p_channel) const {
	int idx = _get_channel(p_channel);
	return idx < 0 ? 0 : channels[idx].height;
}

AudioMixer::FilterType AudioMixerSW::channel_get_filter_type(ChannelID p_channel) const {
	int idx = _get_channel(p_channel);
	return idx < 0 ? FILTER_NONE : channels[idx].filter.type;
}

float AudioMixerSW::channel_get_filter_cutoff(ChannelID p_channel) const {
	int idx = _get_channel(p_channel);
	return idx < 0 ? 0 : channels[idx].filter.cutoff;
}

float AudioMixerSW::channel_get_filter_resonance(ChannelID p_channel) const {
	int idx = _get_channel(p_channel);
	return idx < 0 ? 0 : channels[idx].filter.resonance;
}

float AudioMixerSW::channel_get_filter_gain(ChannelID p_channel) const {
	int idx = _get_channel(p_channel);
	return idx < 0 ? 0 : channels[idx].filter.gain;
}

float AudioMixerSW::channel_get_chorus(ChannelID p_channel) const {
	int idx = _get_channel(p_channel);
	return idx < 0 ? 0 : channels[idx].chorus_send;
}

// A stale id reads as REVERB_SMALL, whereas a new channel starts out with REVERB_HALL.
AudioMixer::ReverbRoomType AudioMixerSW::channel_get_reverb_type(ChannelID p_channel) const {
	int idx = _get_channel(p_channel);
	return idx < 0 ? REVERB_SMALL : channels[idx].reverb_room;
}

float AudioMixerSW::channel_get_reverb(ChannelID p_channel) const {
	int idx = _get_channel(p_channel);
	return idx < 0 ? 0 : channels[idx].reverb_send;
}

int AudioMixerSW::channel_get_mix_rate(ChannelID p_channel) const {
	int idx = _get_channel(p_channel);
	return idx < 0 ? 0 : channels[idx].speed;
}

bool AudioMixerSW::channel_is_positional(ChannelID p_channel) const {
	int idx = _get_channel(p_channel);
	return idx < 0 ? false : channels[idx].positional;
}

// Also turns false by itself once mix_channel has reached the end of a sample that does not loop.
bool AudioMixerSW::channel_is_valid(ChannelID p_channel) const {
	return _get_channel(p_channel) >= 0;
}

// Takes effect at once and without a fade: the next chunk skips the channel, and its slot can be
// given out again.
void AudioMixerSW::channel_free(ChannelID p_channel) {
	int idx = _get_channel(p_channel);
	if (idx < 0)
		return;
	channels[idx].active = false;
}

// Multiplied into every channel's targets, so a change is ramped over the next chunk like a
// channel's own volume.
void AudioMixerSW::set_mixer_volume(float p_volume) {
	ERR_FAIL_COND(!_valid_float(p_volume));
	mixer_volume = p_volume;
}

// The length of one chunk: 512 frames at 44100 Hz give 11609 microseconds.
int AudioMixerSW::get_step_usecs() const {
	double mct = (1 << mix_chunk_bits) / double(mix_rate);
	return (int)(mct * 1000000.0);
}

AudioMixerSW::AudioMixerSW(SampleManagerSW *p_sample_manager, int p_desired_latency_ms, int p_mix_rate, MixChannels p_mix_channels, bool p_use_fx, InterpolationType p_interp, MixStepCallback p_step_callback, void *p_step_udata) {
	if (p_desired_latency_ms <= 0) {
		ERR_PRINT("The mixer latency must be above 0 ms: using 10 ms.");
		p_desired_latency_ms = 10;
	}
	if (p_mix_rate <= 0) {
		ERR_PRINT("The mix rate must be above 0 Hz: using 44100 Hz.");
		p_mix_rate = 44100;
	}
	if (p_mix_channels != MIX_STEREO && p_mix_channels != MIX_QUAD)
		p_mix_channels = MIX_STEREO;

	if (OS::get_singleton() && OS::get_singleton()->is_stdout_verbose()) {
		print_line("AudioServerSW Params: ");
		print_line(" -mix chans: " + itos(p_mix_channels));
		print_line(" -mix rate: " + itos(p_mix_rate));
		print_line(" -latency: " + itos(p_desired_latency_ms));
		print_line(" -fx: " + itos(p_use_fx));
		print_line(" -interp: " + itos(p_interp));
	}

	sample_manager = p_sample_manager;
	mix_channels = p_mix_channels;
	mix_rate = p_mix_rate;
	step_callback = p_step_callback;
	step_udata = p_step_udata;

	int64_t chunk_frames = (int64_t)p_desired_latency_ms * p_mix_rate / 1000;
	if (chunk_frames < 1)
		chunk_frames = 1;
	// At most 2^20 frames a chunk (over 20 seconds at 48 kHz).
	if (chunk_frames > (1 << 20) - 1)
		chunk_frames = (1 << 20) - 1;
	// Ends at the smallest power of two above the wanted frames: 10 ms at 44100 Hz is 441 frames,
	// so 9 bits and a chunk of 512. The volume ramps depend on a power of two, as they divide by
	// shifting.
	mix_chunk_bits = 0;
	while ((chunk_frames >> mix_chunk_bits) != 0)
		mix_chunk_bits++;
	mix_chunk_size = 1 << mix_chunk_bits;

	mix_buffer = memnew_arr(int32_t, mix_chunk_size * mix_channels);
	resample_left = memnew_arr(int32_t, mix_chunk_size);
	resample_right = memnew_arr(int32_t, mix_chunk_size);
	mix_bound = 0;
	zero_buffer = memnew_arr(int32_t, mix_chunk_size * mix_channels);
	memset(mix_buffer, 0, sizeof(int32_t) * mix_chunk_size * mix_channels);
	memset(zero_buffer, 0, sizeof(int32_t) * mix_chunk_size * mix_channels);
	// Nothing to hand out yet, so the first call of mix makes a chunk.
	mix_chunk_left = 0;

	for (int i = 0; i < MAX_REVERBS; i++) {
		ReverbState &r = reverb_state[i];
		r.enabled = false;
		r.used_in_chunk = false;
		r.bound = 0;
		r.buffer = memnew_arr(int32_t, mix_chunk_size * mix_channels);
		memset(r.buffer, 0, sizeof(int32_t) * mix_chunk_size * mix_channels);
		r.reverb[0] = nullptr;
		r.reverb[1] = nullptr;
		// One reverb for each output pair; in stereo the second pointer stays null, which the
		// destructor checks for.
		for (int p = 0; p < mix_channels / 2; p++) {
			r.reverb[p] = memnew(ReverbSW);
			r.reverb[p]->set_mix_rate(p_mix_rate);
			r.reverb[p]->set_mode(reverb_modes[i]);
		}
	}

	fx_enabled = p_use_fx;
	interpolation_type = p_interp;
	// Checks start at 1, so the ids below MAX_CHANNELS, 0 among them, are never given out.
	channel_id_count = 1;
	mixer_volume = 1.0;
	inside_mix = false;

	for (int i = 0; i < MAX_CHANNELS; i++) {
		Channel &c = channels[i];
		c.mix = Channel::Mix();
		c.sample = RID();
		c.vol = 1;
		c.pan = c.depth = c.height = 0;
		c.chorus_send = 0;
		c.reverb_room = REVERB_HALL;
		c.reverb_send = 0;
		c.speed = 0;
		c.positional = false;
		c.had_prev_reverb = c.had_prev_chorus = false;
		c.first_mix = false;
		c.active = false;
		c.check = (uint32_t)-1;
		c.filter.type = FILTER_NONE;
		c.filter.cutoff = 8000;
		c.filter.resonance = 0;
		c.filter.gain = 0;
	}
}

AudioMixerSW::~AudioMixerSW() {
	for (int i = 0; i < MAX_REVERBS; i++) {
		ReverbState &r = reverb_state[i];
		for (int p = 0; p < 2; p++) {
			if (r.reverb[p])
				memdelete(r.reverb[p]);
		}
		memdelete_arr(r.buffer);
	}
	memdelete_arr(mix_buffer);
	memdelete_arr(resample_left);
	memdelete_arr(resample_right);
	memdelete_arr(zero_buffer);
}

// Encoder of the engine's IMA-ADPCM layout.
static uint8_t _ima_encode_one(int32_t p_sample, int16_t &r_index, int32_t &r_pred) {
	int step = _ima_adpcm_step_table[r_index];
	int diff = p_sample - r_pred;
	int nibble = 0;
	if (diff < 0) {
		nibble = 8;
		diff = -diff;
	}
	// The decoder adds step >> 3 always, then step >> 2, >> 1 and step for
	// bits 0, 1 and 2.
	int vpdiff = step >> 3;
	// Bits 2, 1 and 0 take a whole, a half and a quarter step off the difference, each only if
	// that much is left.
	if (diff >= step) {
		nibble |= 4;
		diff -= step;
		vpdiff += step;
	}
	step >>= 1;
	if (diff >= step) {
		nibble |= 2;
		diff -= step;
		vpdiff += step;
	}
	step >>= 1;
	if (diff >= step) {
		nibble |= 1;
		vpdiff += step;
	}
	if (nibble & 8)
		r_pred -= vpdiff;
	else
		r_pred += vpdiff;
	// The prediction is held to 16 bits before the next difference is taken from it.
	if (r_pred > 32767)
		r_pred = 32767;
	if (r_pred < -32768)
		r_pred = -32768;
	r_index += _ima_adpcm_index_table[nibble];
	if (r_index < 0)
		r_index = 0;
	if (r_index > 88)
		r_index = 88;
	return (uint8_t)nibble;
}

// Encodes interleaved 16-bit frames. A size that cannot be worked out returns an empty result.
DVector<uint8_t> ima_adpcm_encode(const int16_t *p_samples, int p_frames, bool p_stereo) {
	DVector<uint8_t> out;
	int size = AudioServer::get_sample_data_size(AS::SAMPLE_FORMAT_IMA_ADPCM, p_stereo, p_frames);
	ERR_FAIL_COND_V(size < 0, out);
	out.resize(size);
	DVector<uint8_t>::Write w = out.write();
	uint8_t *dst = w.ptr();
	// The codes are merged in with OR, two to a byte, so the bytes must start at zero.
	memset(dst, 0, size);

	int channels = p_stereo ? 2 : 1;
	// Each side is encoded by itself from index 0 and prediction 0, the state in which
	// channel_alloc starts the decoder.
	for (int ch = 0; ch < channels; ch++) {
		int16_t index = 0;
		int32_t pred = 0;
		for (int n = 0; n < p_frames; n++) {
			uint8_t nibble = _ima_encode_one(p_samples[n * channels + ch], index, pred);
			// The byte order _ima_decode expects: frame 3 goes to the high half of byte 1 in mono,
			// and of byte 2 or 3 for the left or right side in stereo.
			int byte = p_stereo ? ((n & ~1) | ch) : (n >> 1);
			if (n & 1)
				dst[byte] |= nibble << 4;
			else
				dst[byte] |= nibble;
		}
	}
	return out;
}
