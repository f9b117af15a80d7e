/*
 * Paces the mixing by the steady clock where a device would ask for buffers. init sizes the sample
 * buffer from the settings and start launches the thread, which refills the buffer once a period
 * under the mutex that lock and unlock share with other threads. finish ends the thread before it
 * frees the buffer and the mutex, as the loop uses both.
 */
#include "servers/audio/audio_driver_dummy.h"


#include <string.h>

#include <chrono>
#include <thread>

void AudioDriverDummy::_thread_func(void *p_udata) {
	AudioDriverDummy *ad = (AudioDriverDummy *)p_udata;
	Thread::set_name("AudioDriverDummy");
	ad->thread_started.store(true);

	const int channels = ad->get_output_channels();
	// The wall clock itself (not the OS object's, which a test may drive).
	typedef std::chrono::steady_clock Clock;
	// 1024 frames at 44100 Hz give 23219 microseconds, rounded down.
	const std::chrono::microseconds period((int64_t)ad->buffer_frames * 1000000 / ad->mix_rate);
	Clock::time_point next = Clock::now();

	while (!ad->exit_thread.load()) {
		if (ad->mutex->try_lock() == OK) {
			ad->audio_server_process(ad->buffer_frames, ad->samples);
			ad->mutex->unlock();
		} else {
			memset(ad->samples, 0, sizeof(int32_t) * ad->buffer_frames * channels);
		}
		ad->write_buffer(ad->samples, ad->buffer_frames);

		// Each deadline follows from the last one, not from the present time, so late wake-ups do
		// not add up.
		next += period;
		Clock::time_point now = Clock::now();
		if (next > now)
			std::this_thread::sleep_for(next - now);
		else if (now - next > period * 4)
			next = now; // fell far behind (a stopped process): do not rush to catch up
	}
}

Error AudioDriverDummy::init() {
	read_output_settings(output_format, mix_rate, buffer_frames);
	samples = memnew_arr(int32_t, (size_t)buffer_frames * get_output_channels());
	memset(samples, 0, sizeof(int32_t) * buffer_frames * get_output_channels());
	mutex = Mutex::create(true);
	exit_thread.store(false);
	active = true;
	return OK;
}

void AudioDriverDummy::start() {
	ERR_FAIL_COND(!active);
	ERR_FAIL_COND(thread);
	exit_thread.store(false);
	thread_started.store(false);
	thread = Thread::create(_thread_func, this);
	// The thread names itself (which allocates) before start returns.
	while (thread && !thread_started.load())
		std::this_thread::yield();
}

void AudioDriverDummy::lock() {
	if (mutex)
		mutex->lock();
}

void AudioDriverDummy::unlock() {
	if (mutex)
		mutex->unlock();
}

// Returns only when the thread has left its loop, which may first sleep out its period.
void AudioDriverDummy::stop_thread() {
	if (thread) {
		exit_thread.store(true);
		Thread::wait_to_finish(thread);
		memdelete(thread);
		thread = nullptr;
	}
}

// A repeated call finds null pointers and frees nothing twice; the destructor relies on this.
void AudioDriverDummy::finish() {
	stop_thread();
	if (samples) {
		memdelete_arr(samples);
		samples = nullptr;
	}
	if (mutex) {
		memdelete(mutex);
		mutex = nullptr;
	}
	active = false;
}

AudioDriverDummy::AudioDriverDummy() :
		exit_thread(false), thread_started(false) {
}

AudioDriverDummy::~AudioDriverDummy() {
	finish();
}
