/*
 * Runs file-backed audio streams: a subclass supplies the decoder, while the code here opens and
 * closes the file, keeps the play state and fills the caller's buffer from decoded pieces. The
 * stream resource keeps only a path and a length, and asks its subclass for a playback both to
 * check a file and to play it. A playback gives frames from mix only after play has succeeded. The
 * loader at the end ties one file extension to one such stream class.
 */
#include "scene/resources/audio_stream.h"

#include "core/object_type_db.h"
#include "core/os/file_access.h"

#include <stdio.h>

void AudioStreamPlayback::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("play", "from_pos_sec"), &AudioStreamPlayback::play, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("stop"), &AudioStreamPlayback::stop);
	ObjectTypeDB::bind_method(_MD("is_playing"), &AudioStreamPlayback::is_playing);
	ObjectTypeDB::bind_method(_MD("set_loop", "enabled"), &AudioStreamPlayback::set_loop);
	ObjectTypeDB::bind_method(_MD("has_loop"), &AudioStreamPlayback::has_loop);
	ObjectTypeDB::bind_method(_MD("get_loop_count"), &AudioStreamPlayback::get_loop_count);
	ObjectTypeDB::bind_method(_MD("seek_pos", "pos"), &AudioStreamPlayback::seek_pos);
	ObjectTypeDB::bind_method(_MD("get_pos"), &AudioStreamPlayback::get_pos);
	ObjectTypeDB::bind_method(_MD("get_length"), &AudioStreamPlayback::get_length);
	ObjectTypeDB::bind_method(_MD("get_channels"), &AudioStreamPlayback::get_channels);
	ObjectTypeDB::bind_method(_MD("get_mix_rate"), &AudioStreamPlayback::get_mix_rate);
	ObjectTypeDB::bind_method(_MD("get_minimum_buffer_size"), &AudioStreamPlayback::get_minimum_buffer_size);
}

void AudioStream::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_stream_name"), &AudioStream::get_stream_name);
	ObjectTypeDB::bind_method(_MD("get_length"), &AudioStream::get_length);
}

// The decoder goes first because it may still use f while closing. Clearing f and testing both
// parts lets this run on a half-opened playback or twice in a row.
void AudioStreamPlaybackFile::_close() {
	if (_is_decoder_open())
		_close_decoder();
	if (f) {
		memdelete(f);
		f = nullptr;
	}
}

Error AudioStreamPlaybackFile::open_file(const String &p_path) {
	_close();
	Error err = OK;
	f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f)
		return err != OK ? err : ERR_FILE_CANT_OPEN;
	// Set beforehand so that a decoder which refuses the file without giving a reason still yields
	// an error. The fallback below covers one that refuses but leaves OK.
	err = ERR_FILE_UNRECOGNIZED;
	if (!_open_decoder(err)) {
		_close();
		return err != OK ? err : ERR_FILE_UNRECOGNIZED;
	}
	// Stored only on success: after a failed open the earlier path remains, and the next play
	// tries that one again.
	file = p_path;
	return OK;
}

void AudioStreamPlaybackFile::play(float p_from_pos) {
	if (!_is_decoder_open() && open_file(file) != OK)
		return;
	loop_count = 0;
	playing = true;
	seek_pos(p_from_pos);
}

// Loops because one decode may give fewer frames than asked. For 1024 stereo frames, a first piece
// of 600 puts the next write at sample 1200 and asks for 424 more.
int AudioStreamPlaybackFile::mix(int16_t *p_buffer, int p_frames) {
	if (!playing || !_is_decoder_open())
		return 0;
	const int channels = get_channels();
	int done = 0;
	int restarts = 0; // an empty stream that loops does not spin
	while (done < p_frames) {
		int r = _decode(p_buffer + done * channels, p_frames - done);
		// DECODE_HOLE is negative too, so it has to be tested before the general error case, which
		// stops playback.
		if (r == DECODE_HOLE)
			continue;
		if (r < 0) {
			playing = false;
			break;
		}
		if (r == DECODE_END) {
			if (loops && restarts++ < 2 && _rewind()) {
				loop_count++;
				continue;
			}
			if (!loops)
				playing = false;
			break;
		}
		done += r;
	}
	return done;
}

// Opens a temporary playback to check the file and read its length. On failure the earlier path
// and length stay as they were.
Error AudioStreamFile::set_file(const String &p_file) {
	Error err = OK;
	Ref<AudioStreamPlayback> probe = _open(p_file, err);
	if (!probe.is_valid())
		return err != OK ? err : ERR_FILE_CANT_OPEN;
	file = p_file;
	length = probe->get_length();
	return OK;
}

// The error is dropped here, so a caller learns of a failure only from a null reference.
Ref<AudioStreamPlayback> AudioStreamFile::instance_playback() {
	Error err = OK;
	return _open(file, err);
}

bool AudioStreamFile::seek_target(FileAccess *p_file, int64_t p_offset, int p_whence, uint64_t &r_target) {
	int64_t target;
	if (p_whence == SEEK_SET)
		target = p_offset;
	else if (p_whence == SEEK_CUR)
		target = (int64_t)p_file->get_pos() + p_offset;
	else if (p_whence == SEEK_END)
		target = (int64_t)p_file->get_len() + p_offset;
	else
		return false;
	// The end itself is a valid target: in a file of 1000 bytes, SEEK_END with -100 gives 900 and
	// SEEK_SET with 1000 is accepted, but 1001 is refused. On refusal r_target is left untouched.
	if (target < 0 || (uint64_t)target > p_file->get_len())
		return false;
	r_target = (uint64_t)target;
	return true;
}

void AudioStreamFile::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_file"), &AudioStreamFile::get_file);
}

Ref<Resource> ResourceFormatLoaderAudioStreamFile::load(const String &p_path, const String &p_original_path, Error *r_error) {
	Ref<AudioStreamFile> stream = create();
	Error err = stream->set_file(p_path);
	if (r_error)
		*r_error = err;
	if (err != OK) {
		ERR_PRINTS("Cannot open '" + p_path + "' as a " + type + ".");
		return Ref<Resource>();
	}
	return stream;
}

void ResourceFormatLoaderAudioStreamFile::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back(extension);
}

bool ResourceFormatLoaderAudioStreamFile::handles_type(const String &p_type) const {
	return p_type == "AudioStream" || p_type == type;
}

String ResourceFormatLoaderAudioStreamFile::get_resource_type(const String &p_path) const {
	// Only the path's extension is lowered, so the loader has to be constructed with a lower-case
	// extension to match.
	if (p_path.extension().to_lower() == extension)
		return type;
	return "";
}
