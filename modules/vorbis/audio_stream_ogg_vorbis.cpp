/*
 * Plays Ogg Vorbis files through libvorbisfile, which does its file access through four callbacks
 * on a FileAccess. AudioStreamOGGVorbis::_open() creates a playback and calls open_file() on it.
 * _open_decoder() fills vf and the format fields, and decoding, seeking and rewinding then all
 * work on that vf until _close_decoder() clears it.
 */
#include "modules/vorbis/audio_stream_ogg_vorbis.h"

#ifdef VEXEL_HAS_VORBIS

#include "core/object_type_db.h"
#include "core/os/file_access.h"

#include <string.h>

size_t AudioStreamPlaybackOGGVorbis::_ov_read_func(void *p_dst, size_t p_data, size_t p_count, void *p_user) {
	FileAccess *fa = (FileAccess *)p_user;
	uint64_t want = (uint64_t)p_data * p_count;
	// A zero item size would divide by zero below, and get_buffer() is given an int length, so
	// larger requests return 0 items.
	if (!p_data || want > 0x7FFFFFFF)
		return 0;
	uint64_t got = fa->get_buffer((uint8_t *)p_dst, (int)want);
	// The result counts whole items, as fread does: 10 bytes read with an item size of 4 give 2.
	return (size_t)(got / p_data);
}

int AudioStreamPlaybackOGGVorbis::_ov_seek_func(void *p_user, ogg_int64_t p_offset, int p_whence) {
	FileAccess *fa = (FileAccess *)p_user;
	uint64_t target;
	if (!AudioStreamFile::seek_target(fa, p_offset, p_whence, target))
		return -1;
	fa->seek(target);
	return 0;
}

int AudioStreamPlaybackOGGVorbis::_ov_close_func(void *p_user) {
	// The playback closes its file itself.
	return 0;
}

long AudioStreamPlaybackOGGVorbis::_ov_tell_func(void *p_user) {
	FileAccess *fa = (FileAccess *)p_user;
	return (long)fa->get_pos();
}

void AudioStreamPlaybackOGGVorbis::_close_decoder() {
	ov_clear(&vf);
	opened = false;
}

bool AudioStreamPlaybackOGGVorbis::_open_decoder(Error &r_error) {
	ov_callbacks callbacks = { _ov_read_func, _ov_seek_func, _ov_close_func, _ov_tell_func };
	memset(&vf, 0, sizeof(vf));
	int r = ov_open_callbacks(f, &vf, nullptr, 0, callbacks);
	if (r != 0) {
		r_error = r == OV_ENOTVORBIS ? ERR_FILE_UNRECOGNIZED : ERR_FILE_CORRUPT;
		return false;
	}
	// Set before the format checks, since vf now holds decoder resources that need ov_clear() even
	// if the stream is refused below.
	opened = true;

	vorbis_info *vi = ov_info(&vf, -1);
	if (!vi || (vi->channels != 1 && vi->channels != 2) || vi->rate <= 0 || vi->rate > 384000) {
		r_error = ERR_FILE_UNRECOGNIZED;
		return false;
	}
	channels = vi->channels;
	mix_rate = (int)vi->rate;
	// An unseekable stream gets length 0, which also switches off the upper clamp in seek_pos().
	double t = ov_seekable(&vf) ? ov_time_total(&vf, -1) : 0;
	length = t > 0 ? (float)t : 0;
	return true;
}

float AudioStreamPlaybackOGGVorbis::get_pos() const {
	if (!opened)
		return 0;
	return (float)ov_time_tell(const_cast<OggVorbis_File *>(&vf));
}

void AudioStreamPlaybackOGGVorbis::seek_pos(float p_time) {
	if (!opened)
		return;
	if (p_time < 0)
		p_time = 0;
	if (length > 0 && p_time > length)
		p_time = length;
	ov_time_seek(&vf, p_time);
}

int AudioStreamPlaybackOGGVorbis::_decode(int16_t *p_buffer, int p_frames) {
	// The size is in bytes: 256 stereo frames ask for 1024. ov_read() may return fewer, and 512
	// bytes become 128 frames below.
	long r = ov_read(&vf, (char *)p_buffer, p_frames * channels * 2, 0, 2, 1, &current_section);
	if (r == OV_HOLE)
		return DECODE_HOLE;
	if (r < 0)
		return DECODE_ERROR;
	if (r == 0)
		return DECODE_END;
	vorbis_info *vi = ov_info(&vf, -1);
	if (!vi || vi->channels != channels)
		return DECODE_ERROR; // a chained stream of another layout is not played
	return (int)(r / (2 * channels));
}

bool AudioStreamPlaybackOGGVorbis::_rewind() {
	return ov_time_seek(&vf, 0) == 0;
}

Ref<AudioStreamPlayback> AudioStreamOGGVorbis::_open(const String &p_file, Error &r_error) const {
	Ref<AudioStreamPlaybackOGGVorbis> pb;
	pb.instance();
	r_error = pb->open_file(p_file);
	if (r_error != OK)
		return Ref<AudioStreamPlayback>();
	return pb;
}

#endif
