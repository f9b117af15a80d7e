#ifndef VX_AUDIO_RB_RESAMPLER_H
#define VX_AUDIO_RB_RESAMPLER_H

#include "core/error_list.h"
#include "core/typedefs.h"

#include <atomic>

// The ring buffer that brings decoded audio to the output rate: one writer
// (the thread that decodes) fills it through the staging buffer and
// write(), one reader (the mixing thread) takes frames out with linear
// interpolation at the ratio of the two rates (13 fraction bits).
class AudioRBResampler {
	uint32_t rb_bits = 0;
	uint32_t rb_len = 0;
	uint32_t rb_mask = 0;
	uint32_t read_buf_len = 0;
	uint32_t channels = 0;
	int src_mix_rate = 0;
	int target_mix_rate = 0;

	std::atomic<uint32_t> rb_read_pos;
	std::atomic<uint32_t> rb_write_pos;

	uint64_t offset = 0; // fixed point, 13 fraction bits, within the ring
	int16_t *rb = nullptr;
	int16_t *read_buf = nullptr;

	enum {
		MIX_FRAC_BITS = 13,
		MIX_FRAC_LEN = (1 << MIX_FRAC_BITS),
		MIX_FRAC_MASK = MIX_FRAC_LEN - 1,
	};

	uint32_t _buffered() const {
		return (rb_write_pos.load(std::memory_order_acquire) - rb_read_pos.load(std::memory_order_acquire)) & rb_mask;
	}

public:
	// Frames the writer may add now.
	_FORCE_INLINE_ uint32_t get_todo() const {
		if (!rb_len)
			return 0;
		return rb_len - 1 - _buffered();
	}
	// Frames waiting to be mixed.
	_FORCE_INLINE_ uint32_t get_buffered() const { return rb_len ? _buffered() : 0; }

	_FORCE_INLINE_ bool is_ready() const { return rb != nullptr; }

	// The staging area: get_todo() frames of interleaved 16-bit samples.
	_FORCE_INLINE_ int16_t *get_write_buffer() { return read_buf; }

	// Copies p_frames frames from the staging area into the ring (at most
	// the free frames: a larger count is reported and clamped).
	void write(uint32_t p_frames);

	int get_channel_count() const { return channels; }

	// Channels 1, 2, 4 or 6; rates above 0.
	Error setup(int p_channels, int p_src_mix_rate, int p_target_mix_rate, int p_buffer_msec, int p_minbuff_needed = -1);
	void clear();
	// p_frames frames into p_dest, each sample shifted into the upper 16 bits;
	// false when nothing is buffered. An underrun fades out what could be
	// made and zero-fills the rest.
	bool mix(int32_t *p_dest, int p_frames);

	AudioRBResampler();
	~AudioRBResampler();
};

#endif
