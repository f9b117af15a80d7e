#ifndef VX_AUDIO_DRIVER_RTAUDIO_H
#define VX_AUDIO_DRIVER_RTAUDIO_H

#include "servers/audio/audio_driver_sw.h"

#ifdef VEXEL_HAS_RTAUDIO

#include "core/os/mutex.h"

#include <atomic>

struct rtaudio;

// Output through RtAudio: a stream of 32-bit samples on the default output
// device of the first of the library's sound systems that opens one (on
// Linux PulseAudio or ALSA). The library calls back on the device's own
// thread, which only tries the server lock.
class AudioDriverRtAudio : public AudioDriverSW {
	struct rtaudio *dac = nullptr;
	Mutex *mutex = nullptr;
	OutputFormat output_format = OUTPUT_STEREO;
	int mix_rate = 44100;
	unsigned int buffer_frames = 0;
	int channels = 2;
	bool active = false;
	std::atomic<uint32_t> input_overflows;
	std::atomic<uint32_t> output_underflows;

	static int _callback(void *p_out, void *p_in, unsigned int p_frames, double p_time, unsigned int p_status, void *p_userdata);
	bool _open(int p_api);

public:
	virtual const char *get_name() const override { return "RtAudio"; }

	virtual Error init() override;
	virtual void start() override;
	virtual int get_mix_rate() const override { return mix_rate; }
	virtual OutputFormat get_output_format() const override { return output_format; }
	virtual void lock() override;
	virtual void unlock() override;
	virtual void finish() override;
	virtual void report_status() override;

	// The name of the sound system the stream was opened on.
	String get_api_name() const;

	AudioDriverRtAudio();
	virtual ~AudioDriverRtAudio();
};

#endif

#endif
