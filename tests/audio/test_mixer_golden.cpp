/*
 * Plays short synthetic samples through the audio server, pulls the mixed output from a test
 * driver as interleaved 32-bit frames and compares it with levels, tones or exact integers worked
 * out in the test. The usual path is to make a sample, set its loop, create a voice, play the
 * sample on it, and only then set pan, volume, rate, filter or reverb, since a play puts those
 * back to defaults. Small derived fixtures select another output format or interpolation before
 * the test body runs. Two reference functions compute biquad coefficients and magnitude responses
 * independently of the mixer, for the filter tests to compare against.
 */
#include "tests/audio/audio_test.h"

#include "servers/audio/audio_filter_sw.h"
#include "tests/harness/error_capture.h"

// Offline golden tests of the mixer through the server: what a device
// would receive for known sounds.

static const double FULL = 8388607.0 * 256 / 2147483648.0; // the loudest output value, in -1..1

// The expected pitch is tone * voice_rate / sample_rate, so 1000 Hz in a 44100 Hz sample played at
// 22050 gives 500 Hz. One second of output is measured on both sides.
TEST_F(AudioServerTest, ASineComesOutAtTheRateItIsPlayedAtAndAtItsLevel) {
	struct Case {
		double tone; // Hz in the sample
		int sample_rate; // the sample's mix rate
		int voice_rate; // 0: the sample's
		double expect; // Hz out
	};
	const Case cases[] = {
		{ 1000, 44100, 0, 1000 },
		{ 1000, 44100, 22050, 500 },
		{ 441, 22050, 0, 441 }, // a 22050 Hz sample on a 44100 Hz device
		{ 1000, 44100, 66150, 1500 },
	};
	for (const Case &c : cases) {
		// Whole periods keep the loop point free of a phase jump, which would put energy at other
		// frequencies. 1000 Hz at 44100 gives 441 frames, and 441 Hz at 22050 gives 500.
		SCOPED_TRACE(c.expect);
		// Ten periods, looped.
		int frames = (int)lrint(c.sample_rate * 10 / c.tone);
		RID s = make_sine(c.tone, frames, c.sample_rate, 0.5);
		server->sample_set_loop_format(s, AS::SAMPLE_LOOP_FORWARD);
		server->sample_set_loop_begin(s, 0);
		server->sample_set_loop_end(s, frames);
		RID v = server->voice_create();
		server->voice_play(v, s);
		// The rate is set after the play because a play returns it to the sample's own rate.
		if (c.voice_rate)
			server->voice_set_mix_rate(v, c.voice_rate);

		std::vector<int32_t> out = driver.pull(44100);
		std::vector<double> left = channel(out, 2, 0), right = channel(out, 2, 1);
		// Centre pan: half of the level on each side.
		double expect = 0.5 * 0.5;
		EXPECT_NEAR(tone_amplitude(left, c.expect, 44100), expect, expect * 0.02);
		EXPECT_NEAR(tone_amplitude(right, c.expect, 44100), expect, expect * 0.02);
		// Nothing at the neighbouring frequencies.
		EXPECT_LT(tone_amplitude(left, c.expect * 1.25, 44100), expect * 0.01);
		EXPECT_LT(tone_amplitude(left, c.expect * 0.8, 44100), expect * 0.01);
		EXPECT_TRUE(server->voice_is_active(v));
		server->free(v);
		server->free(s);
	}
}

// Every frame has to match exactly, the first included, so a ramp at the start of a voice would
// fail here as well as a wrong gain.
TEST_F(AudioServerTest, PansGiveTheExpectedChannelLevels) {
	// A constant sample: every output value is its level times the gain.
	RID s = make_looped(std::vector<int16_t>(4096, 16384));

	const float pans[] = { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 7.0f /* clamped to 1 */, -3.0f };
	for (float pan : pans) {
		SCOPED_TRACE(pan);
		RID v = server->voice_create();
		server->voice_play(v, s);
		server->voice_set_pan(v, pan);
		std::vector<int32_t> out = driver.pull(2048);
		// Maps pan -1..1 to a right-hand share of 0..1, and the left side gets the rest. Pan 0.5
		// gives p = 0.75, a left gain of 1024 and a left output of (1024 * 16384 >> 4) * 256 =
		// 268435456. The product is taken in 64 bits before the shift.
		double p = CLAMP(pan, -1.0f, 1.0f) * 0.5 + 0.5;
		// (gain x 4096 x 16384) >> 4, then to 32 bits.
		int32_t left = (int32_t)((int64_t)lrint((1 - p) * 4096) * 16384 >> 4) * 256;
		int32_t right = (int32_t)((int64_t)lrint(p * 4096) * 16384 >> 4) * 256;
		for (int i = 0; i < 2048; i++) {
			ASSERT_EQ(out[i * 2], left) << i;
			ASSERT_EQ(out[i * 2 + 1], right) << i;
		}
		// The getter reports the clamped pan, so 7 reads back as 1 and -3 as -1.
		EXPECT_FLOAT_EQ(server->voice_get_pan(v), CLAMP(pan, -1.0f, 1.0f));
		server->free(v);
	}
	server->free(s);
}

// The format is chosen in the constructor because googletest runs that before SetUp and the test
// body.
class QuadServerTest : public AudioServerTest {
public:
	QuadServerTest() { format = AudioDriverSW::OUTPUT_QUAD; }
};

// Pan splits the level left to right and depth splits it front to rear, and a channel's gain is
// the product of its two shares.
TEST_F(QuadServerTest, PanAndDepthSpreadOverFourChannels) {
	RID s = make_looped(std::vector<int16_t>(4096, 16384));
	RID v = server->voice_create();
	server->voice_play(v, s);
	server->voice_set_pan(v, 0.5, -1.0);
	std::vector<int32_t> out = driver.pull(1024);
	// Pan 0.5 becomes px = 0.75 and depth -1 becomes py = 0, so the gains are 0.25, 0.75, 0 and 0:
	// all of the sound is in front.
	double px = 0.75, py = 0.0;
	double g[4] = { (1 - py) * (1 - px), (1 - py) * px, py * (1 - px), py * px };
	for (int k = 0; k < 4; k++) {
		int32_t expect = (int32_t)(((int64_t)lrint(g[k] * 4096) * 16384) >> 4) * 256;
		// One frame near the end of the pull is enough, as the sample is constant and no parameter
		// changes after the first mix.
		EXPECT_EQ(out[1000 * 4 + k], expect) << k;
	}
	server->free(v);
	server->free(s);
}

class MonoServerTest : public AudioServerTest {
public:
	MonoServerTest() { format = AudioDriverSW::OUTPUT_MONO; }
};

// Panned hard left, the right side is zero, so the mean is half of the left level: 4194304 / 2 *
// 256 = 536870912. The 9000 frames span two full pieces of 4096 and a part of 808, so the step
// from one piece to the next is covered in the output buffer too.
TEST_F(MonoServerTest, AMonoDeviceGetsTheMeanOfBothSidesInItsOwnBufferSize) {
	RID s = make_looped(std::vector<int16_t>(4096, 16384));
	RID v = server->voice_create();
	server->voice_play(v, s);
	server->voice_set_pan(v, -1.0);
	// More than one internal piece of 4096 frames: the buffer is one value
	// a frame throughout (the guard words after it are checked by pull).
	std::vector<int32_t> out = driver.pull(9000);
	int32_t left = (int32_t)((4096LL * 16384) >> 4);
	for (int i = 0; i < 9000; i++)
		ASSERT_EQ(out[i], (left / 2) * 256) << i;
	server->free(v);
	server->free(s);
}

class SurroundServerTest : public AudioServerTest {
public:
	SurroundServerTest() { format = AudioDriverSW::OUTPUT_5_1; }
};

// Pan -1 and depth 1 leave a gain of 1 on the rear left and 0 on the other three corners. That
// corner is value 4 of each six-value frame.
TEST_F(SurroundServerTest, A51DeviceGetsTheQuadMixWithSilentCentreAndLowFrequency) {
	RID s = make_looped(std::vector<int16_t>(4096, 16384));
	RID v = server->voice_create();
	server->voice_play(v, s);
	server->voice_set_pan(v, -1.0, 1.0); // rear left only
	std::vector<int32_t> out = driver.pull(5000);
	int32_t full = (int32_t)((4096LL * 16384) >> 4) * 256;
	// Steps of 97 frames sample the whole pull at changing offsets within the mixer's chunks
	// without checking all 30000 values.
	for (int i = 0; i < 5000; i += 97) {
		const int32_t *f = &out[i * 6];
		EXPECT_EQ(f[0], 0);
		EXPECT_EQ(f[1], 0);
		EXPECT_EQ(f[2], 0);
		EXPECT_EQ(f[3], 0);
		EXPECT_EQ(f[4], full);
		EXPECT_EQ(f[5], 0);
	}
	server->free(v);
	server->free(s);
}

// Each pull is exactly one chunk long, so the volume change falls on a chunk boundary: the second
// pull holds the whole ramp and the third only the new level. With other pull sizes the ramp would
// start in the middle of a buffer and the indices below would not fit.
TEST_F(AudioServerTest, AVolumeChangeRampsLinearlyOverOneChunkAndANewVoiceStartsAtItsLevel) {
	RID s = make_looped(std::vector<int16_t>(8192, 16384));
	RID v = server->voice_create();
	server->voice_play(v, s);
	server->voice_set_pan(v, -1.0);

	const int chunk = 512; // 10 ms at 44100 Hz
	std::vector<int32_t> first = driver.pull(chunk);
	int32_t unity = (int32_t)((4096LL * 16384) >> 4) * 256;
	EXPECT_EQ(first[0], unity); // no ramp up from silence
	EXPECT_EQ(first[(chunk - 1) * 2], unity);

	server->voice_set_volume(v, 0.5);
	std::vector<int32_t> ramp = driver.pull(chunk);
	std::vector<int32_t> after = driver.pull(chunk);
	// From unity towards half, the same step every frame.
	int32_t step = ramp[0] - ramp[2];
	EXPECT_EQ(ramp[0], unity);
	EXPECT_GT(step, 0);
	// The allowance is four units of the value before its final multiplication by 256, which
	// leaves room for rounding in the fixed-point gain.
	for (int i = 1; i < chunk; i++)
		EXPECT_NEAR(ramp[(i - 1) * 2] - ramp[i * 2], step, 256 * 4) << i;
	// The ramp starts at the old level, so its last frame may still be about a step above the
	// target. The exact half is required only from the next chunk on.
	EXPECT_NEAR(ramp[(chunk - 1) * 2], unity / 2, unity * 0.01);
	EXPECT_EQ(after[0], (int32_t)((2048LL * 16384) >> 4) * 256);
	EXPECT_EQ(after[(chunk - 1) * 2], after[0]);
	server->free(v);
	server->free(s);
}

// The first part compares integers at the sample's own rate, and the second bounds the step
// between neighbouring frames at a rate that needs interpolation.
TEST_F(AudioServerTest, LoopsRepeatSeamlessly) {
	// A loop of three periods of a tone inside a longer sample: at the
	// sample's own rate the output is the loop, repeated sample for sample.
	const int pre = 100, loop = 300;
	std::vector<int16_t> f(pre + loop + 200);
	for (size_t i = 0; i < f.size(); i++)
		f[i] = (int16_t)lrint(12000 * sin(2 * M_PI * (double(i) - pre) / 100.0));
	RID s = make_sample(f);
	server->sample_set_loop_format(s, AS::SAMPLE_LOOP_FORWARD);
	server->sample_set_loop_begin(s, pre);
	server->sample_set_loop_end(s, pre + loop);
	RID v = server->voice_create();
	server->voice_play(v, s);
	server->voice_set_pan(v, -1.0);
	std::vector<int32_t> out = driver.pull(5000);
	for (int i = 0; i < 5000; i++) {
		// The source runs straight through to the loop end and then wraps inside the loop: output
		// frame 399 reads sample 399, and frame 400 reads 100 + 300 % 300 = 100. The 200 frames
		// after the loop end must never be heard.
		int src = i < pre + loop ? i : pre + (i - pre) % loop;
		// 4096 * f is a multiple of 16, so the shift loses nothing for negative values either, and
		// the output is simply f * 65536.
		ASSERT_EQ(out[i * 2], (int32_t)((4096LL * f[src]) >> 4) * 256) << i;
	}

	// At another rate the signal stays smooth across the loop point: no
	// step between neighbours larger than the tone's own slope allows.
	server->voice_set_mix_rate(v, 31000);
	out = driver.pull(20000);
	std::vector<double> left = channel(out, 2, 0);
	double max_step = 0;
	for (size_t i = 1; i < left.size(); i++)
		max_step = MAX(max_step, fabs(left[i] - left[i - 1]));
	// (The rest of the chunk mixed before the change plays at the old
	// rate, so the steepest slope is the tone's at unity.)
	double slope = 2 * M_PI / 100.0 * 12000.0 / 32768.0;
	EXPECT_LT(max_step, slope * 1.02);
	EXPECT_TRUE(server->voice_is_active(v));
	server->free(v);
	server->free(s);
}

// The sample is a straight ramp, so an output value tells which sample frame is being read, and a
// change of slope shows a change of direction.
TEST_F(AudioServerTest, PingPongLoopsReflectAtBothEnds) {
	std::vector<int16_t> ramp(200);
	for (int i = 0; i < 200; i++)
		ramp[i] = (int16_t)(i * 100);
	RID s = make_sample(ramp);
	server->sample_set_loop_format(s, AS::SAMPLE_LOOP_PING_PONG);
	server->sample_set_loop_begin(s, 50);
	server->sample_set_loop_end(s, 150);
	RID v = server->voice_create();
	server->voice_play(v, s);
	server->voice_set_pan(v, -1.0);
	std::vector<double> left = channel(driver.pull(2000), 2, 0);
	double lo = 1, hi = -1;
	int turns = 0;
	// The first 200 frames are left out because the way in from frame 0 passes values below the
	// loop begin, which would spoil the minimum.
	for (size_t i = 200; i < left.size(); i++) {
		lo = MIN(lo, left[i]);
		hi = MAX(hi, left[i]);
		// Two successive differences of opposite sign mark a turn. A value repeated at the turn
		// gives a product of zero and is not counted.
		if (i >= 2 && (left[i] - left[i - 1]) * (left[i - 1] - left[i - 2]) < 0)
			turns++;
	}
	// The output distance of one sample frame: 100 in the sample becomes about 0.00305, so the
	// loop should span about 0.153 to 0.458. The tolerance is one frame at either end.
	double unit = (4096.0 * 100 / 16) * 256 / 2147483648.0;
	EXPECT_NEAR(lo, 50 * unit, unit * 1.01);
	EXPECT_NEAR(hi, 150 * unit, unit * 1.01);
	EXPECT_GE(turns, 15); // 1800 frames of 100-frame sweeps
	server->free(v);
	server->free(s);
}

// The step is 37 sample frames for each output frame and the loop is 10 long, so a single
// subtraction of the loop length could not bring the position back inside. The checks are that the
// pulls return and that the voice goes on playing.
TEST_F(AudioServerTest, OneStepPastTheWholeLoopWrapsByModulo) {
	// A rate so high that one output frame passes the whole loop many times.
	RID s = make_sine(1000, 441, 44100);
	server->sample_set_loop_format(s, AS::SAMPLE_LOOP_FORWARD);
	server->sample_set_loop_begin(s, 100);
	server->sample_set_loop_end(s, 110);
	RID v = server->voice_create();
	server->voice_play(v, s);
	server->voice_set_mix_rate(v, 44100 * 37);
	driver.pull(4096);
	EXPECT_TRUE(server->voice_is_active(v));

	// Ping-pong too.
	server->sample_set_loop_format(s, AS::SAMPLE_LOOP_PING_PONG);
	driver.pull(4096);
	EXPECT_TRUE(server->voice_is_active(v));
	server->free(v);
	server->free(s);
}

// Empty, reversed, negative and overlong loops are each treated as no loop. The sample has 1000
// frames, so an end of 1001 is one too many, while an end equal to the length is valid and is used
// by other tests here.
TEST_F(AudioServerTest, LoopPointsOutsideTheSamplePlayWithoutLoop) {
	struct Case {
		int begin, end;
	};
	const Case bad[] = { { 0, 0 }, { 300, 200 }, { 0, 1001 }, { -5, 100 }, { 100, 100 } };
	RID s = make_sine(1000, 1000, 44100);
	for (const Case &c : bad) {
		SCOPED_TRACE(c.begin);
		server->sample_set_loop_format(s, AS::SAMPLE_LOOP_FORWARD);
		server->sample_set_loop_begin(s, c.begin);
		server->sample_set_loop_end(s, c.end);
		RID v = server->voice_create();
		server->voice_play(v, s);
		std::vector<double> left = channel(driver.pull(1024), 2, 0);
		EXPECT_GT(rms(left, 0, 900), 0.1);
		// Frame 1000 is left unchecked, giving the resampler one frame after the last sample
		// value. From 1001 on the output must be exactly zero.
		EXPECT_EQ(rms(left, 1001), 0.0); // it stopped at the end
		EXPECT_FALSE(server->voice_is_active(v));
		server->free(v);
	}
	server->free(s);
}

// The voice counts as active from the play, before anything is mixed. After the first 256 frames
// 444 of the 700 remain, so the end falls inside the second pull and silence is checked from its
// frame 445.
TEST_F(AudioServerTest, ANonLoopingSampleStopsAtItsEndAndItsVoiceTurnsInactive) {
	RID s = make_sine(1000, 700, 44100);
	RID v = server->voice_create();
	server->voice_play(v, s);
	EXPECT_TRUE(server->voice_is_active(v)); // at once
	driver.pull(256);
	EXPECT_TRUE(server->voice_is_active(v));
	std::vector<double> left = channel(driver.pull(1024), 2, 0);
	EXPECT_FALSE(server->voice_is_active(v));
	EXPECT_GT(rms(left, 0, 440), 0.1);
	EXPECT_EQ(rms(left, 700 - 256 + 1), 0.0);
	server->free(v);
	server->free(s);
}

// All 64 voices push the same positive constant far past the range, so each value has to sit at
// the positive limit. A sum that wrapped would show up as some other, possibly negative, value.
TEST_F(AudioServerTest, SumsSaturateInsteadOfWrappingAndTheMixIsClippedBeforeTheDevice) {
	RID s = make_looped(std::vector<int16_t>(1024, 32767));
	std::vector<RID> voices;
	for (int i = 0; i < 64; i++) {
		RID v = server->voice_create();
		server->voice_play(v, s);
		server->voice_set_volume(v, 1e6);
		voices.push_back(v);
	}
	std::vector<int32_t> out = driver.pull(2048);
	// The index counts interleaved values, so checking starts at frame 512. The limit 8388607 *
	// 256 = 2147483392 still fits in 32 bits.
	for (size_t i = 1024; i < out.size(); i++)
		ASSERT_EQ(out[i], 8388607 * 256) << i;
	for (RID v : voices)
		server->free(v);
	server->free(s);
}

// The sample lasts a second and only 512 frames are pulled, so no voice ends and frees a channel
// meanwhile. The 65th voice is created normally, but its play has no effect and it stays inactive.
TEST_F(AudioServerTest, WithAll64ChannelsBusyAFurtherPlayIsIgnored) {
	RID s = make_sine(1000, 44100, 44100);
	std::vector<RID> voices;
	for (int i = 0; i < 65; i++) {
		voices.push_back(server->voice_create());
		server->voice_play(voices.back(), s);
	}
	driver.pull(512);
	for (int i = 0; i < 64; i++)
		EXPECT_TRUE(server->voice_is_active(voices[i])) << i;
	EXPECT_FALSE(server->voice_is_active(voices[64]));
	for (RID v : voices)
		server->free(v);
	server->free(s);
}

TEST_F(AudioServerTest, APlayResetsTheVoiceParameters) {
	RID s = make_sine(1000, 44100, 44100);
	RID v = server->voice_create();
	server->voice_play(v, s);
	server->voice_set_volume(v, 0.25);
	server->voice_set_pan(v, 0.5);
	server->voice_set_reverb(v, AS::REVERB_SMALL, 0.5);
	server->voice_set_filter(v, AS::FILTER_LOWPASS, 1000, 1);
	// Mixing between the two plays means the second one restarts a voice that is already sounding
	// with its changed settings.
	driver.pull(512);
	EXPECT_FLOAT_EQ(server->voice_get_volume(v), 0.25);
	EXPECT_EQ(server->voice_get_filter_type(v), AS::FILTER_LOWPASS);
	server->voice_play(v, s);
	driver.pull(512);
	EXPECT_FLOAT_EQ(server->voice_get_volume(v), 1.0);
	EXPECT_FLOAT_EQ(server->voice_get_pan(v), 0.0);
	EXPECT_EQ(server->voice_get_filter_type(v), AS::FILTER_NONE);
	// The default room type is the hall with a send level of 0, so the type alone adds no reverb.
	EXPECT_EQ(server->voice_get_reverb_type(v), AS::REVERB_HALL);
	EXPECT_FLOAT_EQ(server->voice_get_reverb(v), 0.0);
	EXPECT_EQ(server->voice_get_mix_rate(v), 44100);
	server->free(v);
	server->free(s);
}

TEST_F(AudioServerTest, TheEffectsVolumeScaleReachesPlayingAndLaterVoices) {
	RID s = make_looped(std::vector<int16_t>(1024, 16384));
	RID v = server->voice_create();
	server->voice_play(v, s);
	server->voice_set_pan(v, -1);
	driver.pull(512);
	server->set_fx_global_volume_scale(0.5);
	// These frames let the change of level finish, so that the next pull holds only the settled
	// half gain of 2048.
	driver.pull(1024);
	std::vector<int32_t> out = driver.pull(512);
	int32_t half = (int32_t)((2048LL * 16384) >> 4) * 256;
	EXPECT_EQ(out[0], half);
	RID w = server->voice_create();
	server->voice_play(w, s);
	driver.pull(512);
	// The scale is included in what the getter returns: the new voice was never given a volume,
	// yet it reads 0.5.
	EXPECT_FLOAT_EQ(server->voice_get_volume(w), 0.5);
	server->free(v);
	server->free(w);
	server->free(s);
	server->set_fx_global_volume_scale(1.0);
}

// The filters: a tone through each comes out scaled by the magnitude of
// the biquad's response, which is computed here from the textbook formulas.
static void _reference_coefs(AudioFilterSW::Mode p_mode, double p_cutoff, double p_q, double p_sr, double r_c[5]) {
	double w = 2 * M_PI * p_cutoff / p_sr;
	double q = p_q;
	// The bandpass uses twice the given Q, and its gain at the centre is sqrt(q + 1) with the
	// doubled value rather than 1. For 0.7 that is sqrt(2.4), about 1.55.
	if (p_mode == AudioFilterSW::BANDPASS)
		q *= 2;
	double alpha = sin(w) / (2 * q);
	double b0 = 0, b1 = 0, b2 = 0, a0 = 1 + alpha, a1 = -2 * cos(w), a2 = 1 - alpha;
	switch (p_mode) {
		case AudioFilterSW::LOWPASS:
			b0 = b2 = (1 - cos(w)) / 2;
			b1 = 1 - cos(w);
			break;
		case AudioFilterSW::HIGHPASS:
			b0 = b2 = (1 + cos(w)) / 2;
			b1 = -(1 + cos(w));
			break;
		case AudioFilterSW::BANDPASS:
			b0 = alpha * sqrt(q + 1);
			b2 = -b0;
			break;
		case AudioFilterSW::NOTCH:
			b0 = b2 = 1;
			b1 = -2 * cos(w);
			break;
		default:
			break;
	}
	r_c[0] = b0 / a0;
	r_c[1] = b1 / a0;
	r_c[2] = b2 / a0;
	r_c[3] = -a1 / a0;
	r_c[4] = -a2 / a0;
}

// Evaluates the transfer function on the unit circle at p_freq and returns its magnitude. The
// denominator is 1 - c[3]z^-1 - c[4]z^-2, so the stored negated signs turn its imaginary part
// positive.
static double _reference_response(const double c[5], double p_freq, double p_sr) {
	double w = 2 * M_PI * p_freq / p_sr;
	double nr = c[0] + c[1] * cos(w) + c[2] * cos(2 * w), ni = -(c[1] * sin(w) + c[2] * sin(2 * w));
	double dr = 1 - c[3] * cos(w) - c[4] * cos(2 * w), di = c[3] * sin(w) + c[4] * sin(2 * w);
	return sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

TEST_F(AudioServerTest, FilterResponsesMatchTheirFormulas) {
	struct Case {
		AS::FilterType type;
		AudioFilterSW::Mode mode;
	};
	const Case cases[] = {
		{ AS::FILTER_LOWPASS, AudioFilterSW::LOWPASS },
		{ AS::FILTER_HIPASS, AudioFilterSW::HIGHPASS },
		{ AS::FILTER_BANDPASS, AudioFilterSW::BANDPASS },
		{ AS::FILTER_NOTCH, AudioFilterSW::NOTCH },
	};
	const double tones[] = { 250, 1000, 2000, 4410, 8820 };
	for (const Case &c : cases) {
		double ref[5];
		_reference_coefs(c.mode, 2000, 0.7, 44100, ref);
		for (double tone : tones) {
			SCOPED_TRACE(testing::Message() << c.type << " " << tone);
			// Twenty periods come to a whole number of frames for every tone in the list, from
			// 3528 at 250 Hz to 100 at 8820 Hz, so the loop adds no seam to the measurement.
			int frames = (int)lrint(44100 * 20 / tone);
			RID s = loop_whole(make_sine(tone, frames, 44100, 0.5));
			RID v = server->voice_create();
			server->voice_play(v, s);
			// Hard left gives that side the full gain, so the level to expect is 0.5 and not the
			// 0.25 of a centred voice.
			server->voice_set_pan(v, -1);
			server->voice_set_filter(v, c.type, 2000, 0.7);
			driver.pull(4096); // the filter settles
			std::vector<double> left = channel(driver.pull(44100), 2, 0);
			double expect = 0.5 * _reference_response(ref, tone, 44100);
			// The fixed part of the tolerance is needed where the expected level is near zero, as
			// for the notch at its own 2000 Hz.
			EXPECT_NEAR(tone_amplitude(left, tone, 44100), expect, 0.003 + expect * 0.01);
			server->free(v);
			server->free(s);
		}
	}
}

// Tests the filter class without a server: first the coefficients and response in each mode, then
// the upper limit of the cutoff.
TEST(AudioFilter, CoefficientsAreTheBiquadFormulas) {
	const AudioFilterSW::Mode modes[] = { AudioFilterSW::LOWPASS, AudioFilterSW::HIGHPASS, AudioFilterSW::BANDPASS, AudioFilterSW::NOTCH };
	for (AudioFilterSW::Mode m : modes) {
		AudioFilterSW f;
		f.set_mode(m);
		f.set_cutoff(3000);
		f.set_resonance(1.5);
		f.set_sampling_rate(48000);
		AudioFilterSW::Coeffs co;
		f.prepare_coefficients(&co);
		double ref[5];
		_reference_coefs(m, 3000, 1.5, 48000, ref);
		EXPECT_NEAR(co.b0, ref[0], 1e-6);
		EXPECT_NEAR(co.b1, ref[1], 1e-6);
		EXPECT_NEAR(co.b2, ref[2], 1e-6);
		EXPECT_NEAR(co.a1, ref[3], 1e-6);
		EXPECT_NEAR(co.a2, ref[4], 1e-6);
		EXPECT_NEAR(f.get_response(700, &co), _reference_response(ref, 700, 48000), 1e-4);
	}
	// The cutoff is kept below half the rate plus 512.
	AudioFilterSW f;
	f.set_mode(AudioFilterSW::LOWPASS);
	f.set_cutoff(1e9);
	f.set_resonance(1);
	f.set_sampling_rate(44100);
	AudioFilterSW::Coeffs hi, lim;
	f.prepare_coefficients(&hi);
	// At 44100 the limit is 22562 Hz. A cutoff of 1e9 must give exactly the coefficients of the
	// limit itself, hence the comparison for equality.
	f.set_cutoff(44100 * 0.5 + 512);
	f.prepare_coefficients(&lim);
	EXPECT_EQ(hi.b0, lim.b0);
	EXPECT_EQ(hi.a1, lim.a1);
}

// A single nonzero value excites each room, so what is heard is the room's impulse response. The
// click has no loop and its voice ends while the tail goes on.
TEST_F(AudioServerTest, ReverbImpulseResponsesAreStableAndRingOut) {
	const AS::ReverbRoomType rooms[] = { AS::REVERB_SMALL, AS::REVERB_MEDIUM, AS::REVERB_LARGE, AS::REVERB_HALL };
	std::vector<int16_t> click(64, 0);
	click[0] = 30000;
	RID s = make_sample(click);
	for (AS::ReverbRoomType room : rooms) {
		SCOPED_TRACE(room);
		RID v = server->voice_create();
		server->voice_play(v, s);
		server->voice_set_volume(v, 0); // only the reverb send is heard
		server->voice_set_reverb(v, room, 1.0);
		std::vector<double> left = channel(driver.pull(44100 * 6), 2, 0);
		EXPECT_FALSE(server->voice_is_active(v));
		// Collected in a flag so that a bad response is reported once, not for each of the 264600
		// frames.
		bool finite = true;
		double peak = 0;
		for (double x : left) {
			finite = finite && isfinite(x);
			peak = MAX(peak, fabs(x));
		}
		EXPECT_TRUE(finite);
		EXPECT_LT(peak, FULL); // never driven to clipping
		// A tail after the click, decaying second by second.
		double first = rms(left, 0, 44100), second = rms(left, 44100, 88200), last = rms(left, 44100 * 5);
		EXPECT_GT(first, 1e-5);
		EXPECT_LT(second, first);
		EXPECT_LT(last, first * 0.05);
		server->free(v);
		// The room rings out to silence, whatever is played later.
		driver.pull(44100 * 10);
	}
	server->free(s);
}

// IMA ADPCM stores each value as a difference from the decoded one before it, so it can't be read
// backwards. The ping-pong request therefore has to end up as a forward loop.
TEST_F(AudioServerTest, ImaAdpcmPlaysItsToneAndLoopsForwardEvenWhenAskedForPingPong) {
	const int frames = 4410; // 100 periods of 1 kHz
	std::vector<int16_t> pcm(frames);
	for (int i = 0; i < frames; i++)
		pcm[i] = (int16_t)lrint(16000 * sin(2 * M_PI * 1000.0 * i / 44100));
	DVector<uint8_t> data = ima_adpcm_encode(pcm.data(), frames, false);
	RID s = server->sample_create(AS::SAMPLE_FORMAT_IMA_ADPCM, false, frames);
	server->sample_set_data(s, data);
	server->sample_set_loop_format(s, AS::SAMPLE_LOOP_PING_PONG);
	// The loop runs from 441 to 4410, which is 90 whole periods, so the tone stays continuous
	// across the wrap.
	server->sample_set_loop_begin(s, 441);
	server->sample_set_loop_end(s, frames);
	RID v = server->voice_create();
	server->voice_play(v, s);
	server->voice_set_pan(v, -1);
	std::vector<double> left = channel(driver.pull(44100), 2, 0);
	EXPECT_TRUE(server->voice_is_active(v));
	double level = 16000.0 * 4096 / 16 * 256 / 2147483648.0;
	// The codec is lossy, so the level gets 5% where the tests with plain samples allow 2%.
	EXPECT_NEAR(tone_amplitude(left, 1000, 44100), level, level * 0.05);
	// Forward looping restores the decoder state of the loop begin: every
	// pass through the loop is the same.
	for (int i = 0; i < 2000; i++)
		ASSERT_EQ(left[4410 + i], left[4410 + (frames - 441) + i]) << i;
	server->free(v);
	server->free(s);
}

// Each side carries its own tone, 500 Hz left and 1500 Hz right, so leakage or swapped sides show
// up as the wrong frequency.
TEST_F(AudioServerTest, StereoSamplesKeepTheirSides) {
	std::vector<int16_t> f(2 * 4410);
	for (int i = 0; i < 4410; i++) {
		f[i * 2] = (int16_t)lrint(16000 * sin(2 * M_PI * 500.0 * i / 44100));
		f[i * 2 + 1] = (int16_t)lrint(16000 * sin(2 * M_PI * 1500.0 * i / 44100));
	}
	RID s = make_sample(f, true);
	server->sample_set_loop_format(s, AS::SAMPLE_LOOP_FORWARD);
	// Loop points count frames, not interleaved values: 4410 covers the whole array of 8820.
	server->sample_set_loop_end(s, 4410);
	RID v = server->voice_create();
	server->voice_play(v, s);
	std::vector<int32_t> out = driver.pull(44100);
	std::vector<double> left = channel(out, 2, 0), right = channel(out, 2, 1);
	EXPECT_GT(tone_amplitude(left, 500, 44100), 0.1);
	EXPECT_LT(tone_amplitude(left, 1500, 44100), 0.001);
	EXPECT_GT(tone_amplitude(right, 1500, 44100), 0.1);
	EXPECT_LT(tone_amplitude(right, 500, 44100), 0.001);
	server->free(v);
	server->free(s);
}

// googletest sets the parameter before it constructs the fixture, so GetParam can be used in the
// constructor.
class InterpolationTest : public AudioServerTest, public ::testing::WithParamInterface<AudioMixerSW::InterpolationType> {
public:
	InterpolationTest() { interp = GetParam(); }
};

TEST_P(InterpolationTest, EachInterpolationPlaysTheToneAndBetterOnesLeaveLessOfTheImage) {
	// A 3 kHz tone at 1.37x: the raw resampler leaves the most distortion.
	RID s = loop_whole(make_sine(3000, 14700, 44100, 0.5));
	RID v = server->voice_create();
	server->voice_play(v, s);
	server->voice_set_mix_rate(v, 60417);
	std::vector<double> left = channel(driver.pull(44100), 2, 0);
	// The step is a whole number of 1/8192 frames.
	double tone = 3000.0 * floor(60417.0 * 8192 / 44100) / 8192;
	double a = tone_amplitude(left, tone, 44100);
	EXPECT_NEAR(a, 0.25, 0.25 * 0.05);
	// Everything that is not the tone.
	double total = rms(left) * sqrt(2.0);
	double rest = sqrt(MAX(0.0, total * total - a * a));
	// Indexed by the enum value, so the limits must stay in the enum's order: raw, linear, cubic.
	const double limits[] = { 0.05, 0.004, 0.0005 };
	EXPECT_LT(rest, limits[GetParam()]) << rest;
	server->free(v);
	server->free(s);
}

// Another interpolation type needs an entry both here and in the limits of the test.
INSTANTIATE_TEST_SUITE_P(Interpolations, InterpolationTest, ::testing::Values(AudioMixerSW::INTERPOLATION_RAW, AudioMixerSW::INTERPOLATION_LINEAR, AudioMixerSW::INTERPOLATION_CUBIC));
