#ifndef VX_AUDIO_MIXER_SW_H
#define VX_AUDIO_MIXER_SW_H

#include "servers/audio/audio_filter_sw.h"
#include "servers/audio/reverb_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "servers/audio_server.h"

// The 64-channel fixed-point software mixer: positions with 13 fraction
// bits, volumes where 4096 is unity ramped in 16.16 over one chunk, 24-bit
// accumulation (sums saturate), a biquad filter per channel and sends to
// four reverb rooms. Work is done in chunks of a power-of-two size.
class AudioMixerSW : public AudioMixer {
public:
	enum InterpolationType {
		INTERPOLATION_RAW,
		INTERPOLATION_LINEAR,
		INTERPOLATION_CUBIC
	};

	enum MixChannels {
		MIX_STEREO = 2,
		MIX_QUAD = 4
	};

	typedef void (*MixStepCallback)(void *);

	enum {
		MAX_CHANNELS = 64,
		MAX_REVERBS = 4,
		MIX_FRAC_BITS = 13,
		MIX_FRAC_LEN = (1 << MIX_FRAC_BITS),
		MIX_FRAC_MASK = MIX_FRAC_LEN - 1,
		MIX_VOL_FRAC_BITS = 12,
		MIX_VOLRAMP_FRAC_BITS = 16,
	};

	struct IMA_ADPCM_State {
		int16_t step_index;
		int32_t predictor;
		// The decoder state saved when the loop-begin code was decoded.
		int16_t loop_step_index;
		int32_t loop_predictor;
		int32_t last_nibble;
		int32_t loop_pos;
		int32_t window_ofs;
		const uint8_t *ptr;
	};

	// The state one run of the resampling loop works on.
	struct ResamplerState {
		uint32_t amount;
		int64_t increment;
		int64_t pos;
		int64_t vol[4];
		int64_t vol_inc[4];
		int64_t reverb_vol[4];
		int64_t reverb_vol_inc[4];
		// Filter coefficients (ramped per frame) and history, per side.
		float coefs[5];
		float coefs_inc[5];
		float hist_l[4]; // x1, x2, y1, y2
		float hist_r[4];
		IMA_ADPCM_State *ima;
	};


private:
	SampleManagerSW *sample_manager;

	struct Channel {
		RID sample;
		struct Mix {
			int64_t offset;
			int64_t increment;

			int32_t vol[4];
			int32_t reverb_vol[4];
			int32_t chorus_vol[4];

			int32_t old_vol[4];
			int32_t old_reverb_vol[4];
			int32_t old_chorus_vol[4];

			struct Filter {
				bool enabled;
				AudioFilterSW::Coeffs old_coefs;
				AudioFilterSW::Coeffs coefs;
				float hist_l[4];
				float hist_r[4];
			} filter;

			IMA_ADPCM_State ima_adpcm[2];
		} mix;

		float vol;
		float pan;
		float depth;
		float height;

		float chorus_send;
		ReverbRoomType reverb_room;
		float reverb_send;
		int speed;
		uint32_t check;
		bool positional;

		bool had_prev_reverb;
		bool had_prev_chorus;

		struct Filter {
			FilterType type;
			float cutoff;
			float resonance;
			float gain;
		} filter;

		bool first_mix;
		bool active;
	} channels[MAX_CHANNELS];

	uint32_t channel_id_count;
	bool inside_mix;
	MixStepCallback step_callback;
	void *step_udata;

	struct ReverbState {
		bool used_in_chunk;
		bool enabled;
		ReverbSW *reverb[2];
		int64_t bound; // the largest magnitude the send buffer can hold this chunk
		int32_t *buffer; // chunk x channels
	};

	ReverbState reverb_state[MAX_REVERBS];

	int32_t *mix_buffer;
	int32_t *zero_buffer;
	// One run's values, each side, before the gains.
	int32_t *resample_left;
	int32_t *resample_right;
	// The largest magnitude the mix buffer can hold so far this chunk.
	int64_t mix_bound;
	int mix_chunk_bits;
	int mix_chunk_size;
	int mix_chunk_left;
	int mix_rate;
	int mix_channels;
	float mixer_volume;
	bool fx_enabled;
	InterpolationType interpolation_type;

	static const ReverbSW::ReverbMode reverb_modes[MAX_REVERBS];

	template <class Depth, bool is_stereo, bool is_ima_adpcm, bool use_filter, InterpolationType type>
	void do_resample(const Depth *p_src, int32_t *r_left, int32_t *r_right, ResamplerState *p_state);

	template <class Depth, bool is_stereo, bool is_ima_adpcm, bool use_filter>
	void _resample_by_type(const Depth *p_src, ResamplerState *p_state);

	void _resample(AS::SampleFormat p_format, bool p_stereo, bool p_filter, const void *p_src, ResamplerState *p_state);

	void mix_channel(Channel &p_channel);
	void mix_chunk();

	int _get_channel(ChannelID p_channel) const;

public:
	virtual ChannelID channel_alloc(RID p_sample) override;

	virtual void channel_set_volume(ChannelID p_channel, float p_gain) override;
	virtual void channel_set_pan(ChannelID p_channel, float p_pan, float p_depth = 0, float p_height = 0) override;
	virtual void channel_set_filter(ChannelID p_channel, FilterType p_type, float p_cutoff, float p_resonance, float p_gain = 1.0) override;
	virtual void channel_set_chorus(ChannelID p_channel, float p_chorus) override;
	virtual void channel_set_reverb(ChannelID p_channel, ReverbRoomType p_room_type, float p_reverb) override;
	virtual void channel_set_mix_rate(ChannelID p_channel, int p_mix_rate) override;
	virtual void channel_set_positional(ChannelID p_channel, bool p_positional) override;

	virtual float channel_get_volume(ChannelID p_channel) const override;
	virtual float channel_get_pan(ChannelID p_channel) const override;
	virtual float channel_get_pan_depth(ChannelID p_channel) const override;
	virtual float channel_get_pan_height(ChannelID p_channel) const override;
	virtual FilterType channel_get_filter_type(ChannelID p_channel) const override;
	virtual float channel_get_filter_cutoff(ChannelID p_channel) const override;
	virtual float channel_get_filter_resonance(ChannelID p_channel) const override;
	virtual float channel_get_filter_gain(ChannelID p_channel) const override;
	virtual float channel_get_chorus(ChannelID p_channel) const override;
	virtual ReverbRoomType channel_get_reverb_type(ChannelID p_channel) const override;
	virtual float channel_get_reverb(ChannelID p_channel) const override;
	virtual int channel_get_mix_rate(ChannelID p_channel) const override;
	virtual bool channel_is_positional(ChannelID p_channel) const override;
	virtual bool channel_is_valid(ChannelID p_channel) const override;

	virtual void channel_free(ChannelID p_channel) override;

	virtual void set_mixer_volume(float p_volume) override;

	// Mixes p_frames frames (interleaved, mixer channels per frame) into
	// p_buffer; returns the number of chunks mixed.
	int mix(int32_t *p_buffer, int p_frames);

	int get_step_usecs() const;
	int get_chunk_size() const { return mix_chunk_size; }
	int get_mix_channels() const { return mix_channels; }
	int get_mix_rate() const { return mix_rate; }

	// Latencies and rates of zero or below are refused (the defaults, 10
	// ms and 44100 Hz, are used).
	AudioMixerSW(SampleManagerSW *p_sample_manager, int p_desired_latency_ms, int p_mix_rate, MixChannels p_mix_channels, bool p_use_fx = true, InterpolationType p_interp = INTERPOLATION_LINEAR, MixStepCallback p_step_callback = nullptr, void *p_callback_udata = nullptr);
	~AudioMixerSW();
};

// IMA-ADPCM: the 89-entry step table, the 16-entry index table, and an
// encoder into the engine's layout (one 4-bit code per frame and channel,
// starting from step index 0 and predictor 0): mono bytes carry two
// consecutive frames, stereo bytes alternate left and right, the lower
// nibble first. The result has AudioServer::get_sample_data_size bytes.
extern const int16_t _ima_adpcm_step_table[89];
extern const int8_t _ima_adpcm_index_table[16];

// One IMA-ADPCM code applied to a decoder's predictor and step index.
static _FORCE_INLINE_ void ima_adpcm_decode_code(int p_nibble, int32_t &r_predictor, int &r_step_index) {
	int step = _ima_adpcm_step_table[r_step_index];
	r_step_index += _ima_adpcm_index_table[p_nibble];
	if (r_step_index < 0)
		r_step_index = 0;
	if (r_step_index > 88)
		r_step_index = 88;
	int diff = step >> 3;
	if (p_nibble & 1)
		diff += step >> 2;
	if (p_nibble & 2)
		diff += step >> 1;
	if (p_nibble & 4)
		diff += step;
	if (p_nibble & 8)
		diff = -diff;
	r_predictor += diff;
	if (r_predictor < -0x8000)
		r_predictor = -0x8000;
	else if (r_predictor > 0x7FFF)
		r_predictor = 0x7FFF;
}
DVector<uint8_t> ima_adpcm_encode(const int16_t *p_samples, int p_frames, bool p_stereo);

#endif
