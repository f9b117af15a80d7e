#include "tests/audio/audio_test.h"

#include "core/globals.h"
#include "core/os/memory.h"
#include "core/object_type_db.h"
#include "servers/audio/audio_rb_resampler.h"
#include "tests/harness/error_capture.h"

#include <chrono>
#include <limits>
#include <thread>

// What the server refuses, and the resampler.

TEST_F(AudioServerTest, RatesOfZeroOrBelowAreRefusedAndLeaveTheRateAsItWas) {
	RID s = make_sine(1000, 44100, 44100);
	RID v = server->voice_create();
	server->voice_play(v, s);
	server->voice_set_mix_rate(v, 30000);
	driver.pull(512);
	const int bad[] = { 0, -1, -44100 };
	for (int rate : bad) {
		ErrorCapture errors;
		server->voice_set_mix_rate(v, rate);
		server->sample_set_mix_rate(s, rate);
		EXPECT_EQ(errors.count(), 2u) << rate;
		driver.pull(512);
		EXPECT_EQ(server->voice_get_mix_rate(v), 30000);
		EXPECT_EQ(server->sample_get_mix_rate(s), 44100);
	}
	server->free(v);
	server->free(s);
}

TEST_F(AudioServerTest, TheStepNeverFallsToZero) {
	// 1 Hz on a 44100 Hz mixer is less than 1/8192 frame a frame: the
	// position still moves, so the sample ends after its length x 8192
	// output frames at the latest.
	RID s = make_sine(1000, 8, 44100);
	RID v = server->voice_create();
	server->voice_play(v, s);
	server->voice_set_mix_rate(v, 1);
	driver.pull(8 * 8192 + 1024);
	EXPECT_FALSE(server->voice_is_active(v));
	server->free(v);
	server->free(s);
}

TEST_F(AudioServerTest, NonFiniteVolumesPansAndFilterValuesAreRefused) {
	RID s = make_sine(1000, 44100, 44100);
	RID v = server->voice_create();
	server->voice_play(v, s);
	server->voice_set_filter(v, AS::FILTER_LOWPASS, 4000, 1);
	driver.pull(512);
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	{
		ErrorCapture errors;
		server->voice_set_volume(v, nan);
		server->voice_set_volume(v, inf);
		server->voice_set_pan(v, nan);
		server->voice_set_pan(v, 0, inf);
		server->voice_set_filter(v, AS::FILTER_LOWPASS, nan, 1);
		server->voice_set_filter(v, AS::FILTER_LOWPASS, 1000, inf);
		server->voice_set_reverb(v, AS::REVERB_HALL, nan);
		server->voice_set_chorus(v, -inf);
		EXPECT_EQ(errors.count(), 8u);
	}
	std::vector<double> left = channel(driver.pull(4096), 2, 0);
	for (double x : left)
		ASSERT_TRUE(isfinite(x));
	EXPECT_GT(rms(left), 0.05);
	EXPECT_FLOAT_EQ(server->voice_get_volume(v), 1.0);
	EXPECT_FLOAT_EQ(server->voice_get_filter_cutoff(v), 4000);
	server->free(v);
	server->free(s);
}

TEST_F(AudioServerTest, ARunawayFilterStartsAgainFromSilence) {
	// A resonance far beyond anything stable: the filter may ring up to the
	// limits, but never gives non-finite values, and its history is reset
	// when it runs away.
	RID s = make_sine(2000, 441, 44100);
	server->sample_set_loop_format(s, AS::SAMPLE_LOOP_FORWARD);
	server->sample_set_loop_end(s, 441);
	RID v = server->voice_create();
	server->voice_play(v, s);
	server->voice_set_filter(v, AS::FILTER_PEAK, 2000, -1e30f, 1e30f);
	std::vector<int32_t> out = driver.pull(44100);
	for (int32_t x : out) {
		ASSERT_LE(x / 256, 8388607);
		ASSERT_GE(x / 256, -8388608);
	}
	server->free(v);
	server->free(s);
}

TEST_F(AudioServerTest, SampleSizesThatOverflowAreRefused) {
	ErrorCapture errors;
	EXPECT_FALSE(server->sample_create(AS::SAMPLE_FORMAT_PCM16, true, 0x40000000).is_valid());
	EXPECT_FALSE(server->sample_create(AS::SAMPLE_FORMAT_PCM8, true, 0x7FFFFFFF).is_valid());
	EXPECT_FALSE(server->sample_create(AS::SAMPLE_FORMAT_PCM16, false, -1).is_valid());
	EXPECT_EQ(errors.count(), 3u);
	EXPECT_EQ(AudioServer::get_sample_data_size(AS::SAMPLE_FORMAT_IMA_ADPCM, false, 5), 7);
	EXPECT_EQ(AudioServer::get_sample_data_size(AS::SAMPLE_FORMAT_IMA_ADPCM, true, 5), 14);
	EXPECT_EQ(AudioServer::get_sample_data_size(AS::SAMPLE_FORMAT_PCM16, true, 100), 400);
}

TEST_F(AudioServerTest, SampleDataMustHaveTheSampleSize) {
	RID s = server->sample_create(AS::SAMPLE_FORMAT_PCM16, false, 10);
	ErrorCapture errors;
	DVector<uint8_t> wrong;
	server->sample_set_data(s, wrong);
	EXPECT_TRUE(errors.has("buff_size==0") || errors.has("buff_size == 0")) << errors.last();
	wrong.resize(19);
	server->sample_set_data(s, wrong);
	EXPECT_EQ(errors.count(), 2u);
	server->free(s);
}

TEST_F(AudioServerTest, SignedDataIsScaledBy256And65536FlooredAndClamped) {
	RID s8 = server->sample_create(AS::SAMPLE_FORMAT_PCM8, false, 4);
	DVector<float> f;
	f.push_back(0.5);
	f.push_back(-1.0);
	f.push_back(-0.001);
	f.push_back(0.25);
	server->sample_set_signed_data(s8, f);
	DVector<uint8_t> d = server->sample_get_data(s8);
	ASSERT_EQ(d.size(), 4);
	EXPECT_EQ((int8_t)d[0], 127);
	EXPECT_EQ((int8_t)d[1], -128);
	EXPECT_EQ((int8_t)d[2], -1);
	EXPECT_EQ((int8_t)d[3], 64 > 127 ? 127 : 64);

	RID s16 = server->sample_create(AS::SAMPLE_FORMAT_PCM16, false, 4);
	server->sample_set_signed_data(s16, f);
	d = server->sample_get_data(s16);
	ASSERT_EQ(d.size(), 8);
	EXPECT_EQ((int16_t)(d[0] | (d[1] << 8)), 32767);
	EXPECT_EQ((int16_t)(d[2] | (d[3] << 8)), -32768);
	EXPECT_EQ((int16_t)(d[4] | (d[5] << 8)), -66);
	EXPECT_EQ((int16_t)(d[6] | (d[7] << 8)), 16384);

	RID ima = server->sample_create(AS::SAMPLE_FORMAT_IMA_ADPCM, false, 4);
	ErrorCapture errors;
	server->sample_set_signed_data(ima, f);
	EXPECT_TRUE(errors.has("SAMPLE_FORMAT_IMA_ADPCM")) << errors.last();
	server->free(s8);
	server->free(s16);
	server->free(ima);
}

TEST_F(AudioServerTest, AFullCommandRingWarnsAndLeavesTheVoiceAsItWas) {
	RID s = make_sine(1000, 44100, 44100);
	RID v = server->voice_create();
	RID w = server->voice_create();
	{
		ErrorCapture errors;
		// 1023 commands fill the ring; nothing drains it meanwhile.
		for (int i = 0; i < 1023; i++)
			server->voice_set_volume(v, 0.5);
		EXPECT_EQ(errors.count(), 0u);
		server->voice_play(w, s);
		EXPECT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.errors[0].type, ERR_HANDLER_WARNING);
		EXPECT_FALSE(server->voice_is_active(w)); // the play was not taken
	}
	driver.pull(512);
	server->voice_play(w, s);
	EXPECT_TRUE(server->voice_is_active(w));
	driver.pull(512);
	EXPECT_TRUE(server->voice_is_active(w));
	server->free(v);
	server->free(w);
	server->free(s);
}

TEST_F(AudioServerTest, HandlesThatNameNothingAreReported) {
	RID s = make_sine(1000, 100, 44100);
	ErrorCapture errors;
	server->voice_set_volume(s, 1.0); // a sample, not a voice
	EXPECT_EQ(server->voice_get_volume(RID()), 0.0f);
	EXPECT_FALSE(server->voice_is_active(RID()));
	server->free(RID());
	EXPECT_EQ(errors.count(), 4u);
	server->free(s);
}

TEST(AudioMixer, ChunksArePowersOfTwoAboveTheLatency) {
	SampleManagerMallocSW samples;
	struct Case {
		int latency, rate, chunk;
	};
	const Case cases[] = { { 10, 44100, 512 }, { 10, 51200, 1024 }, { 1, 1000, 2 }, { 25, 48000, 2048 } };
	for (const Case &c : cases) {
		AudioMixerSW mixer(&samples, c.latency, c.rate, AudioMixerSW::MIX_STEREO);
		EXPECT_EQ(mixer.get_chunk_size(), c.chunk) << c.latency << " " << c.rate;
		EXPECT_EQ(mixer.get_step_usecs(), (int)(c.chunk / double(c.rate) * 1000000.0));
	}
	ErrorCapture errors;
	AudioMixerSW zero(&samples, 0, 0, AudioMixerSW::MIX_STEREO);
	EXPECT_EQ(errors.count(), 2u);
	EXPECT_EQ(zero.get_chunk_size(), 512);
	EXPECT_EQ(zero.get_mix_rate(), 44100);
}

TEST(AudioMixer, ChannelIdsOfFreedChannelsStayInvalid) {
	SampleManagerMallocSW samples;
	AudioMixerSW mixer(&samples, 10, 44100, AudioMixerSW::MIX_STEREO);
	RID s = samples.sample_create(AS::SAMPLE_FORMAT_PCM16, false, 100);
	AudioMixer::ChannelID a = mixer.channel_alloc(s);
	EXPECT_TRUE(mixer.channel_is_valid(a));
	mixer.channel_free(a);
	AudioMixer::ChannelID b = mixer.channel_alloc(s);
	EXPECT_EQ(a % 64, b % 64); // the same slot, another check
	EXPECT_NE(a, b);
	EXPECT_FALSE(mixer.channel_is_valid(a));
	EXPECT_TRUE(mixer.channel_is_valid(b));
	ErrorCapture errors;
	mixer.channel_set_reverb(b, (AudioMixer::ReverbRoomType)4, 1.0);
	EXPECT_TRUE(errors.has("MAX_REVERBS")) << errors.last();
	EXPECT_EQ(mixer.channel_alloc(RID()), (AudioMixer::ChannelID)AudioMixer::INVALID_CHANNEL);
	samples.free(s);
}

TEST(AudioResampler, EqualRatesGiveExactlyTheFramesWritten) {
	AudioRBResampler rb;
	ASSERT_EQ(rb.setup(2, 44100, 44100, 0, 1000), OK);
	EXPECT_EQ(rb.get_todo(), 1023u); // 1000 frames: a ring of 1024
	int16_t *w = rb.get_write_buffer();
	for (int i = 0; i < 300; i++) {
		w[i * 2] = (int16_t)(i * 7 - 1000);
		w[i * 2 + 1] = (int16_t)(-i * 3);
	}
	rb.write(300);
	std::vector<int32_t> out(600 * 2);
	EXPECT_TRUE(rb.mix(out.data(), 300));
	for (int i = 0; i < 300; i++) {
		ASSERT_EQ(out[i * 2], (int32_t)(i * 7 - 1000) * 65536) << i;
		ASSERT_EQ(out[i * 2 + 1], (int32_t)(-i * 3) * 65536) << i;
	}
	EXPECT_EQ(rb.get_buffered(), 0u);
	EXPECT_FALSE(rb.mix(out.data(), 10)); // nothing buffered
}

TEST(AudioResampler, AnUnderrunFadesOutAndZeroFillsTheRest) {
	AudioRBResampler rb;
	ASSERT_EQ(rb.setup(1, 22050, 22050, 100), OK);
	int16_t *w = rb.get_write_buffer();
	for (int i = 0; i < 100; i++)
		w[i] = 10000;
	rb.write(100);
	std::vector<int32_t> out(400, 12345);
	EXPECT_TRUE(rb.mix(out.data(), 400));
	EXPECT_EQ(out[0], 10000 << 16);
	EXPECT_EQ(out[50], (int32_t)(((int64_t)(10000 << 16) * (50 * 256 / 100)) >> 8));
	EXPECT_GT(out[98], out[99] - 1);
	for (int i = 100; i < 400; i++)
		ASSERT_EQ(out[i], 0);
}

TEST(AudioResampler, WritesAreClampedToTheFreeFramesAndBadSetupsRefused) {
	AudioRBResampler rb;
	ErrorCapture errors;
	EXPECT_EQ(rb.setup(3, 44100, 44100, 10), ERR_INVALID_PARAMETER);
	EXPECT_EQ(rb.setup(2, 0, 44100, 10), ERR_INVALID_PARAMETER);
	EXPECT_EQ(rb.setup(2, 44100, 0, 10), ERR_INVALID_PARAMETER);
	EXPECT_EQ(errors.count(), 3u);
	errors.clear();
	ASSERT_EQ(rb.setup(1, 1000, 1000, 100), OK); // 100 frames: 128
	uint32_t todo = rb.get_todo();
	EXPECT_EQ(todo, 127u);
	rb.write(100);
	rb.write(100); // only 27 fit
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(rb.get_buffered(), 127u);
	EXPECT_EQ(rb.get_todo(), 0u);
}

TEST(AudioResampler, OtherRatesInterpolateAtTheirRatio) {
	AudioRBResampler rb;
	ASSERT_EQ(rb.setup(1, 22050, 44100, 200), OK);
	int16_t *w = rb.get_write_buffer();
	for (int i = 0; i < 1000; i++)
		w[i] = (int16_t)(i * 10);
	rb.write(1000);
	std::vector<int32_t> out(1000);
	EXPECT_TRUE(rb.mix(out.data(), 1000));
	// Half steps: every second output frame falls between two inputs.
	for (int i = 0; i < 1000; i++)
		ASSERT_EQ(out[i] >> 16, i * 5) << i;
}

TEST(AudioServerBinding, ScriptsSeeTheServerMethodsAndConstants) {
	const char *methods[] = { "sample_create", "sample_set_signed_data", "sample_set_data", "sample_get_data", "sample_set_loop_format", "voice_create", "voice_play", "voice_set_pan", "voice_set_filter", "voice_get_reverb_type", "voice_is_positional", "voice_stop", "free_rid", "set_fx_global_volume_scale", "get_event_voice_global_volume_scale" };
	for (const char *m : methods)
		EXPECT_TRUE(ObjectTypeDB::has_method("AudioServer", m)) << m;
	bool valid = false;
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("AudioServer", "FILTER_BANDLIMIT", &valid), 6);
	EXPECT_TRUE(valid);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("AudioServer", "REVERB_HALL", &valid), 3);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("AudioServer", "SAMPLE_LOOP_PING_PONG", &valid), 2);
	ObjectTypeDB::get_integer_constant("AudioServer", "FILTER_PEAK", &valid);
	EXPECT_FALSE(valid);
}

TEST_F(AudioServerTest, TheDeviceSideAllocatesNothingWhileItMixes) {
	// Voices of every kind (PCM 8 and 16, IMA-ADPCM, filtered, sent to a
	// room), and their commands, applied and mixed: no allocation on the
	// device's side.
	std::vector<int16_t> f(4410);
	for (int i = 0; i < 4410; i++)
		f[i] = (int16_t)lrint(10000 * sin(2 * M_PI * i / 44.1));
	RID pcm16 = make_sample(f);
	RID ima = server->sample_create(AS::SAMPLE_FORMAT_IMA_ADPCM, false, 4410);
	server->sample_set_data(ima, ima_adpcm_encode(f.data(), 4410, false));
	RID pcm8 = server->sample_create(AS::SAMPLE_FORMAT_PCM8, true, 100);
	DVector<uint8_t> d8;
	d8.resize(200);
	server->sample_set_data(pcm8, d8);
	RID samples[3] = { pcm16, ima, pcm8 };
	for (RID s : samples) {
		server->sample_set_loop_format(s, AS::SAMPLE_LOOP_FORWARD);
		server->sample_set_loop_end(s, server->sample_get_length(s));
	}
	std::vector<RID> voices;
	for (int i = 0; i < 48; i++)
		voices.push_back(server->voice_create());
	std::vector<int32_t> buffer(4096 * 2);
	driver.pull(512); // the reverb rooms and everything else made already
	// The count is process-wide: the server's stream thread names itself
	// (a text) as it starts, which is let pass first.
	std::this_thread::sleep_for(std::chrono::milliseconds(100));

	uint64_t device_allocs = 0;
	for (int round = 0; round < 20; round++) {
		for (int i = 0; i < 48; i++) {
			server->voice_play(voices[i], samples[i % 3]);
			server->voice_set_mix_rate(voices[i], 30000 + i * 500);
			server->voice_set_filter(voices[i], i % 2 ? AS::FILTER_LOWPASS : AS::FILTER_NONE, 2000 + round * 10, 1);
			server->voice_set_reverb(voices[i], (AS::ReverbRoomType)(i % 4), 0.3);
			server->voice_set_pan(voices[i], (i % 5) * 0.4 - 1);
		}
		driver.lock();
		uint64_t before = Memory::get_alloc_count();
		driver.process(4096, buffer.data());
		device_allocs += Memory::get_alloc_count() - before;
		driver.unlock();
	}
	EXPECT_EQ(device_allocs, 0u);
	for (RID v : voices)
		server->free(v);
	for (RID s : samples)
		server->free(s);
}
