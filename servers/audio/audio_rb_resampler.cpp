/*
 * Carries decoded 16-bit audio from one thread to another and changes its rate on the way. setup()
 * has to succeed first; after that the writer fills the staging buffer and calls write(), which
 * publishes frames by moving rb_write_pos, while mix() interpolates them and gives the room back
 * by moving rb_read_pos. During streaming each side stores only its own position, so no lock is
 * needed. setup() and clear() reset both positions, so neither side may be running then.
 */
#include "servers/audio/audio_rb_resampler.h"

#include "core/error_macros.h"
#include "core/os/memory.h"

#include <string.h>

void AudioRBResampler::write(uint32_t p_frames) {
	ERR_FAIL_COND(!rb);
	ERR_FAIL_COND(p_frames >= rb_len);
	uint32_t free_frames = get_todo();
	if (p_frames > free_frames) {
		// The ring never overwrites what the reader has not taken yet.
		ERR_PRINT("More frames written to the resampler than it has room for: the rest is dropped.");
		p_frames = free_frames;
	}

	uint32_t wp = rb_write_pos.load(std::memory_order_relaxed);
	for (uint32_t i = 0; i < p_frames; i++) {
		// The staging area is linear but the ring wraps: with 8 frames and wp at 6, four frames
		// land in slots 6, 7, 0 and 1.
		uint32_t dst = ((wp + i) & rb_mask) * channels;
		uint32_t src = i * channels;
		for (uint32_t c = 0; c < channels; c++)
			rb[dst + c] = read_buf[src + c];
	}
	// Stored after the samples, with release order, so a reader that sees the new position through
	// _buffered() also sees the samples.
	rb_write_pos.store((wp + p_frames) & rb_mask, std::memory_order_release);
}

bool AudioRBResampler::mix(int32_t *p_dest, int p_frames) {
	if (!rb || p_frames <= 0)
		return false;

	uint32_t buffered = _buffered();
	if (!buffered)
		return false;

	// Source frames per output frame in 1/8192 steps: 22050 Hz to 44100 Hz gives 4096, half a
	// frame.
	int64_t increment = ((int64_t)src_mix_rate * MIX_FRAC_LEN) / target_mix_rate;
	if (increment < 1)
		increment = 1;

	// Output frames whose position lies within the buffered frames (none
	// is read before it was written).
	uint32_t read_pos = rb_read_pos.load(std::memory_order_relaxed);
	uint64_t frac = offset & MIX_FRAC_MASK;
	int64_t span = ((int64_t)buffered << MIX_FRAC_BITS) - (int64_t)frac;
	// Division rounded up: 2 buffered frames at step 4096 and no fraction make 16384 / 4096 = 4
	// output frames.
	int64_t can = span > 0 ? (span + increment - 1) / increment : 0;
	int todo = (int)MIN((int64_t)p_frames, can);

	const uint64_t ring_fp_mask = ((uint64_t)rb_len << MIX_FRAC_BITS) - 1;
	uint64_t pos_fp = ((uint64_t)read_pos << MIX_FRAC_BITS) | frac;

	for (int i = 0; i < todo; i++) {
		uint32_t pos = (uint32_t)(pos_fp >> MIX_FRAC_BITS);
		int32_t f = (int32_t)(pos_fp & MIX_FRAC_MASK);
		ERR_FAIL_COND_V(pos >= rb_len, false);
		uint32_t next = (pos + 1) & rb_mask;
		const int16_t *a = &rb[pos * channels];
		const int16_t *b = &rb[next * channels];
		for (uint32_t c = 0; c < channels; c++) {
			int32_t v0 = a[c];
			int32_t v1 = b[c];
			p_dest[i * channels + c] = ((((v1 - v0) * f) >> MIX_FRAC_BITS) + v0) * 65536;
		}
		pos_fp = (pos_fp + increment) & ring_fp_mask;
	}

	// The whole frames passed are consumed (never more than were there).
	uint64_t advanced = ((uint64_t)frac + (uint64_t)todo * increment) >> MIX_FRAC_BITS;
	// A step above one frame can pass the end: one buffered frame at step 16384 gives 2, cut to 1.
	if (advanced > buffered)
		advanced = buffered;
	rb_read_pos.store((read_pos + (uint32_t)advanced) & rb_mask, std::memory_order_release);
	offset = pos_fp & MIX_FRAC_MASK;

	if (todo < p_frames) {
		// Underrun: what was made fades out, the rest is silence.
		for (int i = 0; i < todo; i++) {
			// Falls in a straight line from 256: for four frames made, the factors are 256, 192,
			// 128 and 64.
			int32_t mul = (int32_t)((int64_t)(todo - i) * 256 / todo);
			for (uint32_t c = 0; c < channels; c++) {
				int32_t &v = p_dest[i * channels + c];
				v = (int32_t)(((int64_t)v * mul) >> 8);
			}
		}
		memset(&p_dest[todo * channels], 0, sizeof(int32_t) * (size_t)(p_frames - todo) * channels);
	}

	return true;
}

Error AudioRBResampler::setup(int p_channels, int p_src_mix_rate, int p_target_mix_rate, int p_buffer_msec, int p_minbuff_needed) {
	ERR_FAIL_COND_V(p_channels != 1 && p_channels != 2 && p_channels != 4 && p_channels != 6, ERR_INVALID_PARAMETER);
	// Rates of zero or below would make no step or divide by zero.
	ERR_FAIL_COND_V(p_src_mix_rate <= 0 || p_target_mix_rate <= 0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_buffer_msec < 0, ERR_INVALID_PARAMETER);

	int64_t desired = (int64_t)p_buffer_msec * p_src_mix_rate / 1000;
	if (desired < p_minbuff_needed)
		desired = p_minbuff_needed;
	if (desired < 1)
		desired = 1;
	ERR_FAIL_COND_V(desired > (1 << 24), ERR_INVALID_PARAMETER);

	int bits = 0;
	// The length is strictly above the request, because one slot stays empty to tell a full ring
	// from an empty one: 1000 gives 1024, but 1024 gives 2048.
	while ((int64_t(1) << bits) <= desired)
		bits++;
	uint32_t len = 1u << bits;

	// The same length and channel count reuse the buffers, which are then just zeroed.
	if (rb_len != len || channels != (uint32_t)p_channels) {
		if (rb) {
			memdelete_arr(rb);
			memdelete_arr(read_buf);
		}
		rb_bits = bits;
		rb_len = len;
		rb_mask = len - 1;
		channels = p_channels;
		rb = memnew_arr(int16_t, (size_t)rb_len * channels);
		read_buf = memnew_arr(int16_t, (size_t)rb_len * channels);
	}
	memset(rb, 0, sizeof(int16_t) * rb_len * channels);
	memset(read_buf, 0, sizeof(int16_t) * rb_len * channels);

	src_mix_rate = p_src_mix_rate;
	target_mix_rate = p_target_mix_rate;
	offset = 0;
	rb_read_pos.store(0);
	rb_write_pos.store(0);
	return OK;
}

void AudioRBResampler::clear() {
	if (!rb)
		return;
	rb_read_pos.store(0);
	rb_write_pos.store(0);
	offset = 0;
	memset(rb, 0, sizeof(int16_t) * rb_len * channels);
}

AudioRBResampler::AudioRBResampler() :
		rb_read_pos(0), rb_write_pos(0) {
}

AudioRBResampler::~AudioRBResampler() {
	if (rb) {
		memdelete_arr(rb);
		memdelete_arr(read_buf);
	}
}
