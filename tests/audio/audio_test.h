#ifndef VX_TEST_AUDIO_TEST_H
#define VX_TEST_AUDIO_TEST_H

#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "core/os/mutex.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"

// An output driver the test pulls by hand, at once: offline mixing of what
// the server would give a device.
class OfflineDriver : public AudioDriverSW {
	Mutex *mutex = nullptr;

public:
	int rate = 44100;
	OutputFormat format = OUTPUT_STEREO;

	virtual const char *get_name() const override { return "Offline"; }
	virtual Error init() override {
		if (!mutex)
			mutex = Mutex::create(true);
		return OK;
	}
	virtual void start() override {}
	virtual int get_mix_rate() const override { return rate; }
	virtual OutputFormat get_output_format() const override { return format; }
	virtual void lock() override {
		if (mutex)
			mutex->lock();
	}
	virtual void unlock() override {
		if (mutex)
			mutex->unlock();
	}
	virtual void finish() override {}

	// p_frames frames of the device's channels, as the device would get them.
	std::vector<int32_t> pull(int p_frames) {
		std::vector<int32_t> out((size_t)p_frames * get_output_channels() + 16, 0x5A5A5A5A);
		lock();
		audio_server_process(p_frames, out.data());
		unlock();
		// The guard words after the buffer are untouched.
		for (int i = 0; i < 16; i++)
			EXPECT_EQ(out[(size_t)p_frames * get_output_channels() + i], 0x5A5A5A5A);
		out.resize((size_t)p_frames * get_output_channels());
		return out;
	}

	// As a device callback does: straight into the caller's buffer (with
	// the lock held by the caller).
	void process(int p_frames, int32_t *p_buffer) { audio_server_process(p_frames, p_buffer); }

	~OfflineDriver() {
		if (mutex)
			memdelete(mutex);
	}
};

// A server over an offline driver, made and ended with the test.
class AudioServerTest : public ::testing::Test {
protected:
	OfflineDriver driver;
	SampleManagerMallocSW *samples = nullptr;
	AudioServerSW *server = nullptr;

	// Override before SetUp runs the server (in the test's constructor).
	AudioDriverSW::OutputFormat format = AudioDriverSW::OUTPUT_STEREO;
	int rate = 44100;
	AudioMixerSW::InterpolationType interp = AudioMixerSW::INTERPOLATION_LINEAR;
	bool fx = true;

	void SetUp() override;
	void TearDown() override;

	// A PCM16 sample made of the given frames (interleaved when stereo).
	RID make_sample(const std::vector<int16_t> &p_frames, bool p_stereo = false, int p_mix_rate = 44100);
	RID make_sine(double p_freq, int p_frames, int p_mix_rate = 44100, double p_amp = 0.5);
	// The sample looped forward from its first frame to its end.
	RID loop_whole(RID p_sample);
	RID make_looped(const std::vector<int16_t> &p_frames) { return loop_whole(make_sample(p_frames)); }
	// Channel p_channel of an interleaved buffer, as floats in -1..1.
	static std::vector<double> channel(const std::vector<int32_t> &p_buf, int p_channels, int p_channel);
};

// Amplitude of the frequency component p_freq of p_x (sampled at p_rate),
// by the Goertzel algorithm over the whole signal.
double tone_amplitude(const std::vector<double> &p_x, double p_freq, double p_rate);
double rms(const std::vector<double> &p_x, size_t p_from = 0, size_t p_to = (size_t)-1);

std::string to_std(const String &p_str);
// The path of a program found on PATH (empty when there is none).
std::string find_tool(const std::string &p_name);
// Runs a program found on PATH with environment changes; the test fails
// when it is missing or does not succeed.
bool run_tool(const std::string &p_name, const std::vector<std::string> &p_args, const std::vector<std::string> &p_env = std::vector<std::string>());

#endif
