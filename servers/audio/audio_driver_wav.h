#ifndef VX_AUDIO_DRIVER_WAV_H
#define VX_AUDIO_DRIVER_WAV_H

#include "core/os/file_access.h"
#include "servers/audio/audio_driver_dummy.h"

// Like the dummy driver, at real time with no device, but everything mixed
// goes to a 16-bit PCM WAV file named by "audio/wav_path" (the data sizes
// in its header are brought up to date once a second and at the end).
class AudioDriverWAV : public AudioDriverDummy {
	FileAccess *file = nullptr;
	uint64_t frames_written = 0;
	uint64_t frames_at_last_header = 0;
	int16_t *conv = nullptr;

	void _write_header();

protected:
	virtual void write_buffer(const int32_t *p_samples, int p_frames) override;

public:
	virtual const char *get_name() const override { return "WAV"; }

	virtual Error init() override;
	virtual void finish() override;

	AudioDriverWAV() {}
	virtual ~AudioDriverWAV();
};

#endif
