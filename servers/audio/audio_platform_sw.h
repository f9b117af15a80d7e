#ifndef VX_AUDIO_PLATFORM_SW_H
#define VX_AUDIO_PLATFORM_SW_H

class AudioDriverSW;
class AudioDriverDummy;
class AudioDriverWAV;
class SampleManagerMallocSW;

// The audio pieces a platform owns: its output drivers, in their order (the
// device driver when the build has one, then "Dummy" and "WAV"), the one in
// use, and the sample storage the audio server is made over.
class AudioPlatformSW {
	AudioDriverSW *device_driver = nullptr;
	AudioDriverDummy *dummy_driver = nullptr;
	AudioDriverWAV *wav_driver = nullptr;
	SampleManagerMallocSW *sample_manager = nullptr;

public:
	// Starts driver p_driver (falling back to "Dummy" when it cannot open a
	// device) and makes the sample storage. Before the audio server is made.
	void initialize(int p_driver);
	SampleManagerMallocSW *get_sample_manager() const { return sample_manager; }
	// After the audio server was finished and deleted.
	void finalize();

	// p_device_driver (may be null: no device can be driven) is owned from
	// now on. The drivers are registered with the driver manager.
	explicit AudioPlatformSW(AudioDriverSW *p_device_driver);
	~AudioPlatformSW();
};

#endif
