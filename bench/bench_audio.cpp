// Offline mixing: 64 looping PCM16 voices with linear interpolation at a
// non-unity rate (48 kHz data on a 44.1 kHz mix), against OpenAL Soft
// mixing the same voices through its loopback device; then the costs of
// the filter, the reverb rooms, IMA-ADPCM and cubic interpolation apart,
// and the share of a device period the mix of one device buffer takes.
//
// Counters: "voice_frames/s" (output frames x voices per second) and, for
// the period benchmark, "period_share" (mix time / buffer duration).

#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/mutex.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"

#ifdef VX_BENCH_OPENAL
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#endif

// Mixes on the calling thread, with no audio device: BenchDriver takes the place of one, and each
// pull() makes the server mix a buffer. VexelMix builds a server, one looping sample and its
// voices for a chosen variant, and run_vexel() times the pulls and derives the counters. The
// OpenAL benchmark repeats the same tone, gain and pan positions by way of its own loopback calls.
// The engine core is brought up once by env() and shared, while each VexelMix installs itself as
// the driver singleton, so only one may exist at a time.
enum {
	VOICES = 64,
	FRAMES = 4096,
	MIX_RATE = 44100,
	SAMPLE_RATE = 48000,
	SAMPLE_FRAMES = 48000, // one second, looped
};

// The driver the benchmark pulls by hand.
class BenchDriver : public AudioDriverSW {
	// Held by pull() while it mixes and handed out through lock() and unlock(). It is null until
	// init(), which must therefore run before any of them.
	Mutex *mutex = nullptr;

public:
	virtual const char *get_name() const override { return "Bench"; }
	virtual Error init() override {
		mutex = Mutex::create(true);
		return OK;
	}
	// No thread is started, so mixing happens only inside pull().
	virtual void start() override {}
	virtual int get_mix_rate() const override { return MIX_RATE; }
	virtual OutputFormat get_output_format() const override { return OUTPUT_STEREO; }
	virtual void lock() override { mutex->lock(); }
	virtual void unlock() override { mutex->unlock(); }
	virtual void finish() override {}
	// p_buffer takes interleaved stereo and needs room for 2 * p_frames values. If the mutex is
	// already held, the call returns at once and leaves the buffer as it was.
	void pull(int32_t *p_buffer, int p_frames) {
		if (mutex->try_lock() != OK)
			return;
		audio_server_process(p_frames, p_buffer);
		mutex->unlock();
	}
	~BenchDriver() {
		if (mutex)
			memdelete(mutex);
	}
};

// One second of two sines. Both frequencies are whole numbers of hertz, so each completes whole
// cycles and the loop joins without a jump. The peak is at most 8000 + 2000 = 10000, well inside
// 16 bits.
static std::vector<int16_t> tone_frames() {
	std::vector<int16_t> f(SAMPLE_FRAMES);
	for (int i = 0; i < SAMPLE_FRAMES; i++)
		f[i] = (int16_t)lrint(8000 * sin(2 * M_PI * 440.0 * i / SAMPLE_RATE) + 2000 * sin(2 * M_PI * 3111.0 * i / SAMPLE_RATE));
	return f;
}

struct EngineEnv {
	OS_Linux *os = nullptr;
	Globals *globals = nullptr;
	EngineEnv() {
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
	}
};

static EngineEnv *env() {
	// Built on the first call and kept until the process exits, so later benchmarks reuse the same
	// core instead of registering the types again.
	static EngineEnv *e = new EngineEnv;
	return e;
}

enum Variant_ {
	V_PLAIN,
	V_FILTER,
	V_REVERB,
	V_IMA,
	V_CUBIC,
};

struct VexelMix {
	BenchDriver driver;
	SampleManagerMallocSW *samples = nullptr;
	AudioServerSW *server = nullptr;
	RID sample;
	std::vector<RID> voices;

	VexelMix(Variant_ p_variant) {
		env();
		driver.init();
		// The server is not handed a driver, so the singleton has to be in place before the server
		// is created and initialised.
		AudioDriverSW::set_singleton(&driver);
		samples = memnew(SampleManagerMallocSW);
		server = memnew(AudioServerSW(samples));
		server->set_mixer_params(p_variant == V_CUBIC ? AudioMixerSW::INTERPOLATION_CUBIC : AudioMixerSW::INTERPOLATION_LINEAR, true);
		server->init();

		std::vector<int16_t> f = tone_frames();
		// Both branches start from the same tone, so the IMA variant differs from the plain one in
		// how the sample is stored and decoded, not in what it plays.
		if (p_variant == V_IMA) {
			sample = server->sample_create(AS::SAMPLE_FORMAT_IMA_ADPCM, false, SAMPLE_FRAMES);
			server->sample_set_data(sample, ima_adpcm_encode(f.data(), SAMPLE_FRAMES, false));
		} else {
			sample = server->sample_create(AS::SAMPLE_FORMAT_PCM16, false, SAMPLE_FRAMES);
			DVector<uint8_t> d;
			d.resize(SAMPLE_FRAMES * 2);
			{
				// The inner scope ends the write access before the array is passed to the server.
				// Sizes here are in bytes, two for each 16-bit frame.
				DVector<uint8_t>::Write w = d.write();
				memcpy(w.ptr(), f.data(), SAMPLE_FRAMES * 2);
			}
			server->sample_set_data(sample, d);
		}
		// Data at 48000 on a 44100 mix advances about 1.088 source frames per output frame, so
		// voices fall between samples and really interpolate.
		server->sample_set_mix_rate(sample, SAMPLE_RATE);
		server->sample_set_loop_format(sample, AS::SAMPLE_LOOP_FORWARD);
		server->sample_set_loop_end(sample, SAMPLE_FRAMES);

		for (int i = 0; i < VOICES; i++) {
			RID v = server->voice_create();
			server->voice_play(v, sample);
			server->voice_set_volume(v, 1.0 / 16);
			// Spreads the voices over 17 positions: i = 0 gives -1, i = 8 gives 0, i = 16 gives 1,
			// and i = 17 starts again at -1.
			server->voice_set_pan(v, (i % 17) / 8.0 - 1.0);
			// The cutoff rises with the voice, from 1500 for the first to 1500 + 63 * 50 = 4650
			// for the last.
			if (p_variant == V_FILTER)
				server->voice_set_filter(v, AS::FILTER_LOWPASS, 1500 + i * 50, 1.0);
			// Cycles through four room types, which puts 16 voices in each.
			if (p_variant == V_REVERB)
				server->voice_set_reverb(v, (AS::ReverbRoomType)(i % 4), 0.4);
			voices.push_back(v);
		}
	}
	// Voices go before the sample they play, and the server before the sample manager it was built
	// on. The driver is a member, so it is destroyed after this body and is still valid during
	// finish().
	~VexelMix() {
		for (RID v : voices)
			server->free(v);
		server->free(sample);
		server->finish();
		memdelete(server);
		memdelete(samples);
		AudioDriverSW::set_singleton(nullptr);
	}
};

static void run_vexel(benchmark::State &state, Variant_ p_variant, int p_frames) {
	VexelMix mix(p_variant);
	std::vector<int32_t> out((size_t)p_frames * 2);
	// This warm-up writes 1024 stereo frames into out, so p_frames must not be smaller than that.
	mix.driver.pull(out.data(), 1024); // commands applied, rooms running
	auto t0 = std::chrono::steady_clock::now();
	for (auto _ : state) {
		mix.driver.pull(out.data(), p_frames);
		benchmark::DoNotOptimize(out.data());
	}
	// A clock of its own gives the total for all iterations, which the share below needs; 4096
	// frames at 44100 last about 92.9 ms.
	double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
	state.counters["voice_frames/s"] = benchmark::Counter((double)state.iterations() * p_frames * VOICES, benchmark::Counter::kIsRate);
	// The mix of one buffer against the time the buffer lasts.
	state.counters["period_share"] = secs / state.iterations() / ((double)p_frames / MIX_RATE);
}

static void BM_VexelMix64Linear(benchmark::State &state) {
	run_vexel(state, V_PLAIN, FRAMES);
}
BENCHMARK(BM_VexelMix64Linear)->Unit(benchmark::kMicrosecond);

#ifdef VX_BENCH_OPENAL
// Extension entry points are looked up at run time; these stay null until the benchmark below
// fills them.
static LPALCLOOPBACKOPENDEVICESOFT p_alcLoopbackOpenDeviceSOFT;
static LPALCRENDERSAMPLESSOFT p_alcRenderSamplesSOFT;
static LPALGETSTRINGISOFT p_alGetStringiSOFT;

static void BM_OpenALSoftMix64Linear(benchmark::State &state) {
	p_alcLoopbackOpenDeviceSOFT = (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
	p_alcRenderSamplesSOFT = (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
	if (!p_alcLoopbackOpenDeviceSOFT || !p_alcRenderSamplesSOFT) {
		state.SkipWithError("no ALC_SOFT_loopback");
		return;
	}
	ALCdevice *dev = p_alcLoopbackOpenDeviceSOFT(nullptr);
	// Name and value pairs ended by a zero. Stereo 32-bit integers at MIX_RATE match the layout
	// that BenchDriver's buffers use, and HRTF is turned off so that its filtering does not add to
	// the cost.
	ALCint attrs[] = { ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_INT_SOFT, ALC_FREQUENCY, MIX_RATE, ALC_MONO_SOURCES, VOICES, ALC_HRTF_SOFT, ALC_FALSE, 0 };
	ALCcontext *ctx = alcCreateContext(dev, attrs);
	alcMakeContextCurrent(ctx);

	// The linear resampler.
	ALint resampler = 0;
	p_alGetStringiSOFT = (LPALGETSTRINGISOFT)alGetProcAddress("alGetStringiSOFT");
	if (p_alGetStringiSOFT) {
		ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
		// If no resampler is called "Linear", the index stays 0; the label set after the loop
		// shows which one was used.
		for (ALint i = 0; i < count; i++) {
			if (strcmp(p_alGetStringiSOFT(AL_RESAMPLER_NAME_SOFT, i), "Linear") == 0)
				resampler = i;
		}
	}

	std::vector<int16_t> f = tone_frames();
	ALuint buffer;
	alGenBuffers(1, &buffer);
	alBufferData(buffer, AL_FORMAT_MONO16, f.data(), SAMPLE_FRAMES * 2, SAMPLE_RATE);
	ALuint sources[VOICES];
	alGenSources(VOICES, sources);
	for (int i = 0; i < VOICES; i++) {
		alSourcei(sources[i], AL_BUFFER, buffer);
		alSourcei(sources[i], AL_LOOPING, AL_TRUE);
		alSourcef(sources[i], AL_GAIN, 1.0f / 16);
		alSourcei(sources[i], AL_SOURCE_RELATIVE, AL_TRUE);
		float pan = (i % 17) / 8.0f - 1.0f;
		// Places the source on a unit circle in front of the listener, so distance is the same for
		// every pan: 0.5 gives z = -0.866. MAX keeps rounding from passing a negative number to
		// the root.
		alSource3f(sources[i], AL_POSITION, pan, 0, -sqrtf(MAX(0.0f, 1 - pan * pan)));
		alSourcei(sources[i], AL_SOURCE_RESAMPLER_SOFT, resampler);
		alSourcePlay(sources[i]);
	}
	std::vector<int32_t> out(FRAMES * 2);
	p_alcRenderSamplesSOFT(dev, out.data(), 1024);
	for (auto _ : state) {
		p_alcRenderSamplesSOFT(dev, out.data(), FRAMES);
		benchmark::DoNotOptimize(out.data());
	}
	state.counters["voice_frames/s"] = benchmark::Counter((double)state.iterations() * FRAMES * VOICES, benchmark::Counter::kIsRate);
	state.SetLabel(p_alGetStringiSOFT ? p_alGetStringiSOFT(AL_RESAMPLER_NAME_SOFT, resampler) : "default resampler");

	// Sources are deleted first because a buffer still attached to a source cannot be deleted. The
	// context is released before it is destroyed, and the device is closed last.
	alDeleteSources(VOICES, sources);
	alDeleteBuffers(1, &buffer);
	alcMakeContextCurrent(nullptr);
	alcDestroyContext(ctx);
	alcCloseDevice(dev);
}
BENCHMARK(BM_OpenALSoftMix64Linear)->Unit(benchmark::kMicrosecond);
#endif

static void BM_VexelMix64Filter(benchmark::State &state) {
	run_vexel(state, V_FILTER, FRAMES);
}
BENCHMARK(BM_VexelMix64Filter)->Unit(benchmark::kMicrosecond);

static void BM_VexelMix64Reverb(benchmark::State &state) {
	run_vexel(state, V_REVERB, FRAMES);
}
BENCHMARK(BM_VexelMix64Reverb)->Unit(benchmark::kMicrosecond);

static void BM_VexelMix64ImaAdpcm(benchmark::State &state) {
	run_vexel(state, V_IMA, FRAMES);
}
BENCHMARK(BM_VexelMix64ImaAdpcm)->Unit(benchmark::kMicrosecond);

static void BM_VexelMix64Cubic(benchmark::State &state) {
	run_vexel(state, V_CUBIC, FRAMES);
}
BENCHMARK(BM_VexelMix64Cubic)->Unit(benchmark::kMicrosecond);

// One device buffer of the default settings (2048 frames, 25 ms asked at
// 44.1 kHz) with every voice filtered and sent to a room: the worst case
// of the callback.
static void BM_VexelDeviceBuffer2048FilterReverb(benchmark::State &state) {
	VexelMix mix(V_FILTER);
	// The V_FILTER variant sets only the filters, so the reverb sends are added here, with the
	// same rooms and level as V_REVERB.
	for (int i = 0; i < VOICES; i++)
		mix.server->voice_set_reverb(mix.voices[i], (AS::ReverbRoomType)(i % 4), 0.4);
	std::vector<int32_t> out(2048 * 2);
	mix.driver.pull(out.data(), 1024);
	auto t0 = std::chrono::steady_clock::now();
	for (auto _ : state) {
		mix.driver.pull(out.data(), 2048);
		benchmark::DoNotOptimize(out.data());
	}
	double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
	// 2048 frames at 44100 last about 46.4 ms, so a mix taking 4.64 ms gives a share of 0.1.
	state.counters["period_share"] = secs / state.iterations() / (2048.0 / MIX_RATE);
}
BENCHMARK(BM_VexelDeviceBuffer2048FilterReverb)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
