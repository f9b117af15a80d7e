/*
 * Decodes Ogg Opus through opusfile, which reads the playback's open file by way of three
 * callbacks. _open_decoder() makes the decoder and works out the length, _decode() turns
 * opusfile's results into the base class's codes, and positions are converted between seconds and
 * 48 kHz samples.
 */
#include "modules/opus/audio_stream_opus.h"

#ifdef VEXEL_HAS_OPUS

#include "core/object_type_db.h"
#include "core/os/file_access.h"

#include <stdio.h>

int AudioStreamPlaybackOpus::_op_read_func(void *p_user, unsigned char *p_ptr, int p_bytes) {
	FileAccess *fa = (FileAccess *)p_user;
	if (p_bytes <= 0)
		return 0;
	return (int)fa->get_buffer(p_ptr, p_bytes);
}

int AudioStreamPlaybackOpus::_op_seek_func(void *p_user, opus_int64 p_offset, int p_whence) {
	FileAccess *fa = (FileAccess *)p_user;
	uint64_t target;
	if (!AudioStreamFile::seek_target(fa, p_offset, p_whence, target))
		return -1;
	fa->seek(target);
	return 0;
}

opus_int64 AudioStreamPlaybackOpus::_op_tell_func(void *p_user) {
	FileAccess *fa = (FileAccess *)p_user;
	return (opus_int64)fa->get_pos();
}

void AudioStreamPlaybackOpus::_close_decoder() {
	op_free(of);
	of = nullptr;
}

bool AudioStreamPlaybackOpus::_open_decoder(Error &r_error) {
	// With no close callback, op_free leaves the file open, so f stays with the playback.
	OpusFileCallbacks callbacks = { _op_read_func, _op_seek_func, _op_tell_func, nullptr };
	int oerr = 0;
	of = op_open_callbacks(f, &callbacks, nullptr, 0, &oerr);
	if (!of) {
		r_error = oerr == OP_ENOTFORMAT ? ERR_FILE_UNRECOGNIZED : ERR_FILE_CORRUPT;
		return false;
	}
	// A stream that cannot seek has no known total, so its length is 0. 480000 samples give 10
	// seconds.
	ogg_int64_t total = op_seekable(of) ? op_pcm_total(of, -1) : 0;
	length = total > 0 ? (float)(total / double(OPUS_RATE)) : 0;
	return true;
}

float AudioStreamPlaybackOpus::get_pos() const {
	if (!of)
		return 0;
	ogg_int64_t p = op_pcm_tell(of);
	return p > 0 ? (float)(p / double(OPUS_RATE)) : 0;
}

void AudioStreamPlaybackOpus::seek_pos(float p_time) {
	if (!of || !op_seekable(of))
		return;
	if (p_time < 0)
		p_time = 0;
	// A length of 0 means unknown, so it sets no upper limit.
	if (length > 0 && p_time > length)
		p_time = length;
	op_pcm_seek(of, (ogg_int64_t)(p_time * (double)OPUS_RATE));
}

int AudioStreamPlaybackOpus::_decode(int16_t *p_buffer, int p_frames) {
	// The size is counted in single values, two per frame, while the result is in frames: room for
	// 1024 frames is passed as 2048, and a full read returns 1024.
	int r = op_read_stereo(of, (opus_int16 *)p_buffer, p_frames * 2);
	if (r == OP_HOLE)
		return DECODE_HOLE;
	if (r < 0)
		return DECODE_ERROR;
	return r == 0 ? DECODE_END : r;
}

bool AudioStreamPlaybackOpus::_rewind() {
	return op_seekable(of) && op_pcm_seek(of, 0) == 0;
}

Ref<AudioStreamPlayback> AudioStreamOpus::_open(const String &p_file, Error &r_error) const {
	Ref<AudioStreamPlaybackOpus> pb;
	pb.instance();
	r_error = pb->open_file(p_file);
	if (r_error != OK)
		return Ref<AudioStreamPlayback>();
	return pb;
}

#endif
