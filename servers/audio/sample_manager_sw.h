#ifndef VX_SAMPLE_MANAGER_SW_H
#define VX_SAMPLE_MANAGER_SW_H

#include "servers/audio_server.h"

// Storage of sample data for the software mixer.
class SampleManagerSW {
public:
	virtual RID sample_create(AS::SampleFormat p_format, bool p_stereo, int p_length) = 0;

	virtual void sample_set_description(RID p_sample, const String &p_description) = 0;
	virtual String sample_get_description(RID p_sample) const = 0;

	virtual AS::SampleFormat sample_get_format(RID p_sample) const = 0;
	virtual bool sample_is_stereo(RID p_sample) const = 0;
	virtual int sample_get_length(RID p_sample) const = 0;

	virtual void sample_set_data(RID p_sample, const DVector<uint8_t> &p_buffer) = 0;
	virtual const DVector<uint8_t> sample_get_data(RID p_sample) const = 0;

	virtual void *sample_get_data_ptr(RID p_sample) const = 0;

	virtual void sample_set_mix_rate(RID p_sample, int p_rate) = 0;
	virtual int sample_get_mix_rate(RID p_sample) const = 0;

	virtual void sample_set_loop_format(RID p_sample, AS::SampleLoopFormat p_format) = 0;
	virtual AS::SampleLoopFormat sample_get_loop_format(RID p_sample) const = 0;

	virtual void sample_set_loop_begin(RID p_sample, int p_pos) = 0;
	virtual int sample_get_loop_begin(RID p_sample) const = 0;

	virtual void sample_set_loop_end(RID p_sample, int p_pos) = 0;
	virtual int sample_get_loop_end(RID p_sample) const = 0;

	virtual bool is_sample(RID) const = 0;
	virtual void free(RID p_sample) = 0;

	// What the mixer reads of a sample each chunk, in one look-up; false
	// when the handle names no sample.
	struct MixInfo {
		const void *data;
		int length;
		AS::SampleFormat format;
		bool stereo;
		AS::SampleLoopFormat loop_format;
		int loop_begin;
		int loop_end;
	};
	virtual bool sample_get_mix_info(RID p_sample, MixInfo &r_info) const = 0;

	virtual ~SampleManagerSW() {}
};

// Sample data on the plain heap: 16 bytes of zeros, the data, then 16 more
// bytes of zeros (for PCM the last frame is repeated at their start, so
// interpolation at the last frame reads a valid next frame, and cubic
// interpolation at the first frame a valid previous one).
class SampleManagerMallocSW : public SampleManagerSW {
	struct Sample : public RID_Data {
		void *data = nullptr;
		int length = 0;
		int length_bytes = 0;
		AS::SampleFormat format = AS::SAMPLE_FORMAT_PCM16;
		bool stereo = false;
		AS::SampleLoopFormat loop_format = AS::SAMPLE_LOOP_NONE;
		int loop_begin = 0;
		int loop_end = 0;
		int mix_rate = 44100;
		String description;
	};

	mutable RID_Owner<Sample> sample_owner;

public:
	enum {
		DATA_PAD = 16
	};

	virtual RID sample_create(AS::SampleFormat p_format, bool p_stereo, int p_length) override;

	virtual void sample_set_description(RID p_sample, const String &p_description) override;
	virtual String sample_get_description(RID p_sample) const override;

	virtual AS::SampleFormat sample_get_format(RID p_sample) const override;
	virtual bool sample_is_stereo(RID p_sample) const override;
	virtual int sample_get_length(RID p_sample) const override;

	virtual void sample_set_data(RID p_sample, const DVector<uint8_t> &p_buffer) override;
	virtual const DVector<uint8_t> sample_get_data(RID p_sample) const override;

	virtual void *sample_get_data_ptr(RID p_sample) const override;

	virtual void sample_set_mix_rate(RID p_sample, int p_rate) override;
	virtual int sample_get_mix_rate(RID p_sample) const override;

	virtual void sample_set_loop_format(RID p_sample, AS::SampleLoopFormat p_format) override;
	virtual AS::SampleLoopFormat sample_get_loop_format(RID p_sample) const override;

	virtual void sample_set_loop_begin(RID p_sample, int p_pos) override;
	virtual int sample_get_loop_begin(RID p_sample) const override;

	virtual void sample_set_loop_end(RID p_sample, int p_pos) override;
	virtual int sample_get_loop_end(RID p_sample) const override;

	virtual bool is_sample(RID) const override;
	virtual void free(RID p_sample) override;
	virtual bool sample_get_mix_info(RID p_sample, MixInfo &r_info) const override;

	SampleManagerMallocSW() {}
	virtual ~SampleManagerMallocSW();
};

#endif
