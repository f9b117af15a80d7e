/*
 * Plays the engine's mix through an RtAudio output stream. Initialisation tries the compiled sound
 * systems until one opens, then creates the server mutex; starting the stream is a separate, later
 * step. From then on the library's callback pulls mixed samples under that mutex, which lock and
 * unlock share with the rest of the engine. Stream problems are counted atomically in the callback
 * and printed by report_status. The stream has to be gone before the mutex is deleted.
 */
#include "drivers/rtaudio/audio_driver_rtaudio.h"

#ifdef VEXEL_HAS_RTAUDIO

#include "core/os/os.h"
#include "core/print_string.h"

#include <rtaudio_c.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef VEXEL_HAS_ALSA
#include <alsa/asoundlib.h>

static void _alsa_quiet(const char *p_file, int p_line, const char *p_function, int p_err, const char *p_fmt, ...) {
}
#endif

int AudioDriverRtAudio::_callback(void *p_out, void *p_in, unsigned int p_frames, double p_time, unsigned int p_status, void *p_userdata) {
	AudioDriverRtAudio *self = (AudioDriverRtAudio *)p_userdata;
	int32_t *buffer = (int32_t *)p_out;

	// Noted here, reported on the main thread.
	if (p_status & RTAUDIO_STATUS_INPUT_OVERFLOW)
		self->input_overflows.fetch_add(1);
	if (p_status & RTAUDIO_STATUS_OUTPUT_UNDERFLOW)
		self->output_underflows.fetch_add(1);

	// Only a try, because waiting here would stall the device's thread. The buffer holds one
	// 32-bit sample per channel and frame, so 512 stereo frames are 4096 bytes to silence.
	if (self->mutex->try_lock() != OK) {
		// Someone holds the server lock: one buffer of silence.
		memset(buffer, 0, sizeof(int32_t) * p_frames * self->channels);
		// Zero tells RtAudio to keep the stream running, even after a silent buffer.
		return 0;
	}
	self->audio_server_process(p_frames, buffer);
	self->mutex->unlock();
	return 0;
}

// Tries one sound system. Every failure destroys the handle and resets dac to null, which is what
// lets the loop in init go on to the next one.
bool AudioDriverRtAudio::_open(int p_api) {
	dac = rtaudio_create((rtaudio_api_t)p_api);
	if (!dac)
		return false;
	rtaudio_show_warnings(dac, OS::get_singleton()->is_stdout_verbose());
	if (rtaudio_error_type(dac) != RTAUDIO_NO_ERROR || rtaudio_device_count(dac) < 1) {
		rtaudio_destroy(dac);
		dac = nullptr;
		return false;
	}

	rtaudio_stream_parameters_t params;
	memset(&params, 0, sizeof(params));
	params.device_id = rtaudio_get_default_output_device(dac);
	params.num_channels = channels;
	params.first_channel = 0;

	rtaudio_stream_options_t options;
	memset(&options, 0, sizeof(options));
	// The zeroed struct and the size less one keep the name terminated.
	strncpy(options.name, "Vexel Engine", sizeof(options.name) - 1);

	// RtAudio may change the frame count it is given. The result is stored only on success, so a
	// failed attempt doesn't alter the size requested from the next system.
	unsigned int frames = buffer_frames;
	int err = rtaudio_open_stream(dac, &params, nullptr, RTAUDIO_FORMAT_SINT32, mix_rate, &frames, (rtaudio_cb_t)_callback, this, &options, nullptr);
	if (err != 0 || !rtaudio_is_stream_open(dac)) {
		if (OS::get_singleton()->is_stdout_verbose())
			print_line(String("RtAudio (") + rtaudio_api_display_name((rtaudio_api_t)p_api) + "): " + String(rtaudio_error(dac) ? rtaudio_error(dac) : ""));
		rtaudio_destroy(dac);
		dac = nullptr;
		return false;
	}
	buffer_frames = frames;
	return true;
}

Error AudioDriverRtAudio::init() {
	int requested_frames = 0;
	read_output_settings(output_format, mix_rate, requested_frames);
	buffer_frames = requested_frames;
	channels = get_output_channels(output_format);

#ifdef VEXEL_HAS_ALSA
	// What ALSA finds missing while it looks for a device is shown only in
	// verbose runs.
	if (!OS::get_singleton()->is_stdout_verbose())
		snd_lib_error_set_handler(_alsa_quiet);
#endif

	// The library opens PulseAudio streams without a buffer size of its
	// own, which leaves about two seconds queued in the server: the sound
	// server is asked for two device buffers instead, unless the user set
	// the latency already.
#ifndef _WIN32
	if (!getenv("PULSE_LATENCY_MSEC")) {
		char ms[32];
		// Two buffers in milliseconds, rounded up by one: 1024 frames at 44100 Hz give 2048000 /
		// 44100 = 46, so "47". It must be set before a stream is opened.
		snprintf(ms, sizeof(ms), "%d", (int)((int64_t)buffer_frames * 2 * 1000 / mix_rate) + 1);
		setenv("PULSE_LATENCY_MSEC", ms, 0);
	}
#endif

	// The library's sound systems in its own order, each on its default
	// output device, until one opens (DirectSound on Windows).
	unsigned int api_count = rtaudio_get_num_compiled_apis();
	const rtaudio_api_t *apis = rtaudio_compiled_api();
	// Counts the sound systems tried, not output devices; zero means that the library has nothing
	// but its dummy.
	int devices = 0;
	for (unsigned int i = 0; i < api_count && !dac; i++) {
		if (apis[i] == RTAUDIO_API_DUMMY)
			continue;
		devices++;
		_open(apis[i]);
	}
	ERR_FAIL_COND_V(devices < 1, ERR_UNAVAILABLE);
	if (!dac)
		return ERR_UNAVAILABLE;

	if (OS::get_singleton()->is_stdout_verbose())
		print_line("RtAudio: output through " + get_api_name() + ", " + itos(mix_rate) + " Hz, " + itos(channels) + " channels, " + itos(buffer_frames) + " frames a buffer.");

	// Created after opening but before start, so the callback finds it once the stream runs.
	mutex = Mutex::create(true);
	active = true;
	return OK;
}

String AudioDriverRtAudio::get_api_name() const {
	if (!dac)
		return String();
	return String(rtaudio_api_display_name(rtaudio_current_api(dac)));
}

void AudioDriverRtAudio::start() {
	ERR_FAIL_COND(!active);
	if (rtaudio_start_stream(dac) != 0)
		ERR_PRINTS(String("Cannot start the audio stream: ") + (rtaudio_error(dac) ? rtaudio_error(dac) : ""));
}

void AudioDriverRtAudio::lock() {
	if (mutex)
		mutex->lock();
}

void AudioDriverRtAudio::unlock() {
	if (mutex)
		mutex->unlock();
}

void AudioDriverRtAudio::report_status() {
	// The exchange reads and clears in one step, so an event counted meanwhile is kept for the
	// next report. Several underflows since the last call print one message.
	uint32_t in = input_overflows.exchange(0);
	uint32_t out = output_underflows.exchange(0);
	if (in)
		ERR_PRINT("RtAudio input overflow!");
	if (out)
		ERR_PRINT("RtAudio output underflow!");
}

// Stopping and closing the stream comes first because the callback uses the mutex. Pointers are
// nulled on the way, so the destructor can call this again after an explicit finish.
void AudioDriverRtAudio::finish() {
	if (dac) {
		if (rtaudio_is_stream_running(dac))
			rtaudio_stop_stream(dac);
		if (rtaudio_is_stream_open(dac))
			rtaudio_close_stream(dac);
		rtaudio_destroy(dac);
		dac = nullptr;
	}
	if (mutex) {
		memdelete(mutex);
		mutex = nullptr;
	}
	active = false;
}

AudioDriverRtAudio::AudioDriverRtAudio() :
		input_overflows(0), output_underflows(0) {
}

AudioDriverRtAudio::~AudioDriverRtAudio() {
	finish();
}

#endif
