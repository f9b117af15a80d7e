#ifndef VX_AUDIO_DRIVER_DUMMY_H
#define VX_AUDIO_DRIVER_DUMMY_H

#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "servers/audio/audio_driver_sw.h"

#include <atomic>

// Pulls mixed audio at real time, one device buffer per buffer period, on
// its own thread, with no device: the sound goes nowhere (or to
// write_buffer, for drivers that keep it). Like a device callback it only
// tries the server lock: a held lock gives a buffer of silence.
class AudioDriverDummy : public AudioDriverSW {
	Thread *thread = nullptr;
	Mutex *mutex = nullptr;
	int32_t *samples = nullptr;
	int mix_rate = 44100;
	int buffer_frames = 1024;
	OutputFormat output_format = OUTPUT_STEREO;
	std::atomic<bool> exit_thread;
	std::atomic<bool> thread_started;
	bool active = false;

	static void _thread_func(void *p_udata);

protected:
	// Called on the driver's thread with each buffer it pulled.
	virtual void write_buffer(const int32_t *p_samples, int p_frames) {}
	int get_buffer_frames() const { return buffer_frames; }
	// Stops the thread (drivers with write_buffer call it in their own
	// finish and destructor, before their part of the object goes).
	void stop_thread();

public:
	virtual const char *get_name() const override { return "Dummy"; }

	virtual Error init() override;
	virtual void start() override;
	virtual int get_mix_rate() const override { return mix_rate; }
	virtual OutputFormat get_output_format() const override { return output_format; }
	virtual void lock() override;
	virtual void unlock() override;
	virtual void finish() override;

	AudioDriverDummy();
	virtual ~AudioDriverDummy();
};

#endif
