/*
 * Turns each pulled buffer of 32-bit samples into 16-bit ones and appends them to a file behind a
 * 44-byte header, which is rewritten in place as the data grows. The writing happens on the base
 * driver's thread, so init opens the file before start can run and finish stops the thread before
 * closing it.
 */
#include "servers/audio/audio_driver_wav.h"

#include "core/globals.h"

void AudioDriverWAV::_write_header() {
	int channels = get_output_channels();
	// Capped so that 36 plus the data size still fits the 32-bit field.
	uint64_t data_bytes = frames_written * channels * 2;
	if (data_bytes > 0xFFFFFFFFull - 36)
		data_bytes = 0xFFFFFFFFull - 36;
	uint64_t pos = file->get_pos();
	file->seek(0);
	file->store_buffer((const uint8_t *)"RIFF", 4);
	file->store_32((uint32_t)(36 + data_bytes));
	file->store_buffer((const uint8_t *)"WAVEfmt ", 8);
	file->store_32(16);
	file->store_16(1); // PCM
	file->store_16(channels);
	file->store_32(get_mix_rate());
	file->store_32(get_mix_rate() * channels * 2);
	file->store_16(channels * 2);
	file->store_16(16);
	file->store_buffer((const uint8_t *)"data", 4);
	file->store_32((uint32_t)data_bytes);
	// The first call leaves the position at 44, where the samples begin.
	if (pos > 44)
		file->seek(pos);
	frames_at_last_header = frames_written;
}

void AudioDriverWAV::write_buffer(const int32_t *p_samples, int p_frames) {
	if (!file)
		return;
	int n = p_frames * get_output_channels();
	// The upper 16 bits are kept: 0x12345678 becomes 0x1234.
	for (int i = 0; i < n; i++)
		conv[i] = (int16_t)(p_samples[i] >> 16);
	file->store_buffer((const uint8_t *)conv, n * 2);
	frames_written += p_frames;
	if (frames_written - frames_at_last_header >= (uint64_t)get_mix_rate())
		_write_header();
}

Error AudioDriverWAV::init() {
	Error err = AudioDriverDummy::init();
	if (err != OK)
		return err;

	String path = GLOBAL_DEF("audio/wav_path", "user://audio_out.wav");
	file = FileAccess::open(path, FileAccess::WRITE, &err);
	if (!file) {
		ERR_PRINTS("Cannot write the audio output file: " + path);
		AudioDriverDummy::finish();
		return ERR_CANT_CREATE;
	}
	conv = memnew_arr(int16_t, (size_t)get_buffer_frames() * get_output_channels());
	frames_written = 0;
	_write_header();
	return OK;
}

void AudioDriverWAV::finish() {
	stop_thread();
	if (file) {
		_write_header();
		file->close();
		memdelete(file);
		file = nullptr;
	}
	if (conv) {
		memdelete_arr(conv);
		conv = nullptr;
	}
	AudioDriverDummy::finish();
}

AudioDriverWAV::~AudioDriverWAV() {
	finish();
}
