/*
 * Creates and registers the output drivers, hands the requested one to the driver manager and
 * makes the sample storage, then takes it all down again from finalize() and the destructor.
 */
#include "servers/audio/audio_platform_sw.h"

#include "core/print_string.h"
#include "servers/audio/audio_driver_dummy.h"
#include "servers/audio/audio_driver_wav.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"

void AudioPlatformSW::initialize(int p_driver) {
	AudioDriverSW *driver = AudioDriverManagerSW::initialize(p_driver, dummy_driver);
	if (!device_driver && driver == dummy_driver)
		print_line("This build drives no audio device: the \"Dummy\" driver is used (no sound is heard).");
	// A repeated call keeps the storage that exists, so samples already in it are not lost.
	if (!sample_manager)
		sample_manager = memnew(SampleManagerMallocSW);
}

void AudioPlatformSW::finalize() {
	if (sample_manager) {
		memdelete(sample_manager);
		sample_manager = nullptr;
	}
	AudioDriverSW::set_singleton(nullptr);
}

AudioPlatformSW::AudioPlatformSW(AudioDriverSW *p_device_driver) {
	device_driver = p_device_driver;
	dummy_driver = memnew(AudioDriverDummy);
	wav_driver = memnew(AudioDriverWAV);
	if (device_driver)
		AudioDriverManagerSW::add_driver(device_driver);
	AudioDriverManagerSW::add_driver(dummy_driver);
	AudioDriverManagerSW::add_driver(wav_driver);
}

AudioPlatformSW::~AudioPlatformSW() {
	// Harmless after an explicit finalize(): the pointer is null by then, so the storage is not
	// deleted twice.
	finalize();
	AudioDriverManagerSW::clear();
	if (device_driver)
		memdelete(device_driver);
	memdelete(dummy_driver);
	memdelete(wav_driver);
}
