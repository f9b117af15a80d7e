#ifndef VX_AUDIO_DRIVER_SW_H
#define VX_AUDIO_DRIVER_SW_H

#include "core/error_macros.h"
#include "core/globals.h"
#include "core/os/os.h"
#include "core/print_string.h"

#include <string.h>

#include <atomic>

// An output device. The driver calls audio_server_process from its own
// thread with the server lock (its mutex) held; it never waits for that
// lock there: when another thread holds it, the device gets silence.
//
// Everything here is in this header, so that drivers (which sit below the
// servers) depend on no server code: what the driver feeds is a Source,
// which the audio server implements.
class AudioDriverSW {
public:
	// What the driver pulls mixed audio from (the audio server).
	class Source {
	protected:
		friend class AudioDriverSW;
		// p_frames frames of the driver's output channels into p_buffer.
		virtual void driver_process(int p_frames, int32_t *p_buffer) = 0;

	public:
		virtual ~Source() {}
	};

	enum OutputFormat {
		OUTPUT_MONO,
		OUTPUT_STEREO,
		OUTPUT_QUAD,
		OUTPUT_5_1
	};

private:
	static inline AudioDriverSW *singleton = nullptr;

	std::atomic<uint64_t> _last_mix_time;
	std::atomic<uint64_t> _mix_amount;
	Source *source = nullptr; // set and cleared with the driver locked

protected:
	// Fills p_frames frames of get_output_channels() samples each.
	void audio_server_process(int p_frames, int32_t *p_buffer, bool p_update_mix_time = true) {
		if (p_update_mix_time)
			update_mix_time(p_frames);
		if (!source) {
			memset(p_buffer, 0, sizeof(int32_t) * (size_t)p_frames * get_output_channels());
			return;
		}
		source->driver_process(p_frames, p_buffer);
	}

	void update_mix_time(int p_frames) {
		_mix_amount.fetch_add(p_frames);
		if (OS::get_singleton())
			_last_mix_time.store(OS::get_singleton()->get_ticks_usec());
	}

public:
	// Seconds of audio delivered so far, plus the time since the last delivery.
	double get_mix_time() const {
		int rate = get_mix_rate();
		if (rate <= 0)
			return 0;
		double total = _mix_amount.load() / (double)rate;
		uint64_t last = _last_mix_time.load();
		if (last && OS::get_singleton())
			total += (OS::get_singleton()->get_ticks_usec() - last) / 1000000.0;
		return total;
	}

	// Call with the driver locked.
	void set_source(Source *p_source) { source = p_source; }

	static void set_singleton(AudioDriverSW *p_driver) { singleton = p_driver; }
	static AudioDriverSW *get_singleton() { return singleton; }

	virtual const char *get_name() const = 0;

	virtual Error init() = 0;
	virtual void start() = 0;
	virtual int get_mix_rate() const = 0;
	virtual OutputFormat get_output_format() const = 0;
	virtual void lock() = 0;
	virtual void unlock() = 0;
	virtual void finish() = 0;

	virtual float get_latency() { return 0; }

	// Reports, on the main thread (from AudioServer::update), what the
	// device thread noted meanwhile (under- and overflows): the device
	// thread itself never formats a message.
	virtual void report_status() {}

	// Samples per frame of an output format: 1, 2, 4 or 6.
	static int get_output_channels(OutputFormat p_format) {
		switch (p_format) {
			case OUTPUT_MONO:
				return 1;
			case OUTPUT_STEREO:
				return 2;
			case OUTPUT_QUAD:
				return 4;
			case OUTPUT_5_1:
				return 6;
		}
		return 2;
	}
	int get_output_channels() const { return get_output_channels(get_output_format()); }

	// The device settings every driver reads: "audio/output" (the format),
	// "audio/mix_rate" and "audio/output_latency" (the buffer: the smallest
	// power of two of frames not below the latency). Rates and latencies of
	// zero or below are refused (reported; the defaults are used).
	static void read_output_settings(OutputFormat &r_format, int &r_mix_rate, int &r_buffer_frames) {
		String output = GLOBAL_DEF("audio/output", "stereo");
		if (output == "5.1")
			r_format = OUTPUT_5_1;
		else if (output == "quad")
			r_format = OUTPUT_QUAD;
		else if (output == "mono")
			r_format = OUTPUT_MONO;
		else
			r_format = OUTPUT_STEREO;

		r_mix_rate = GLOBAL_DEF("audio/mix_rate", 44100);
		if (r_mix_rate <= 0) {
			ERR_PRINT("\"audio/mix_rate\" must be above 0: using 44100 Hz.");
			r_mix_rate = 44100;
		}
		int latency = GLOBAL_DEF("audio/output_latency", 25);
		if (latency <= 0) {
			ERR_PRINT("\"audio/output_latency\" must be above 0 ms: using 25 ms.");
			latency = 25;
		}
		int64_t frames = (int64_t)latency * r_mix_rate / 1000;
		if (frames < 1)
			frames = 1;
		if (frames > (1 << 20))
			frames = 1 << 20;
		r_buffer_frames = (int)nearest_power_of_2((unsigned int)frames);
		if (OS::get_singleton() && OS::get_singleton()->is_stdout_verbose())
			print_line("audio buffer size: " + itos(r_buffer_frames));
	}

	AudioDriverSW() :
			_last_mix_time(0), _mix_amount(0) {}
	virtual ~AudioDriverSW() {}
};

// The table of output drivers a platform offers, in their order.
class AudioDriverManagerSW {
	enum {
		MAX_DRIVERS = 10
	};

	static inline AudioDriverSW *drivers[MAX_DRIVERS] = {};
	static inline int driver_count = 0;

public:
	static void add_driver(AudioDriverSW *p_driver) {
		ERR_FAIL_COND(driver_count >= MAX_DRIVERS);
		drivers[driver_count++] = p_driver;
	}
	static int get_driver_count() { return driver_count; }
	static AudioDriverSW *get_driver(int p_driver) {
		ERR_FAIL_INDEX_V(p_driver, driver_count, nullptr);
		return drivers[p_driver];
	}

	// Makes driver p_driver the active one and initialises it. When it
	// cannot start (no device opens), the error "Initializing audio
	// failed." is reported and p_fallback, if given, is started instead.
	static AudioDriverSW *initialize(int p_driver, AudioDriverSW *p_fallback) {
		AudioDriverSW *driver = (p_driver >= 0 && p_driver < driver_count) ? drivers[p_driver] : nullptr;
		if (!driver)
			driver = p_fallback;
		ERR_FAIL_COND_V(!driver, nullptr);

		AudioDriverSW::set_singleton(driver);
		if (driver->init() == OK)
			return driver;

		ERR_PRINT("Initializing audio failed.");
		if (!p_fallback || p_fallback == driver) {
			AudioDriverSW::set_singleton(nullptr);
			return nullptr;
		}
		print_line(String("Audio driver \"") + driver->get_name() + "\" could not open an output device: using the \"" + p_fallback->get_name() + "\" driver (no sound is heard).");
		AudioDriverSW::set_singleton(p_fallback);
		if (p_fallback->init() != OK) {
			ERR_PRINT("Initializing audio failed.");
			AudioDriverSW::set_singleton(nullptr);
			return nullptr;
		}
		return p_fallback;
	}

	// Forgets every driver (the platform deletes them).
	static void clear() { driver_count = 0; }
};

#endif
