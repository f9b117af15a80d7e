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
	int64_t target;
	if (p_whence == SEEK_SET)
		target = p_offset;
	else if (p_whence == SEEK_CUR)
		target = (int64_t)fa->get_pos() + p_offset;
	else if (p_whence == SEEK_END)
		target = (int64_t)fa->get_len() + p_offset;
	else
		return -1;
	if (target < 0 || (uint64_t)target > fa->get_len())
		return -1;
	fa->seek((uint64_t)target);
	return 0;
}

opus_int64 AudioStreamPlaybackOpus::_op_tell_func(void *p_user) {
	FileAccess *fa = (FileAccess *)p_user;
	return (opus_int64)fa->get_pos();
}

void AudioStreamPlaybackOpus::_close() {
	if (of) {
		op_free(of);
		of = nullptr;
	}
	if (f) {
		memdelete(f);
		f = nullptr;
	}
}

Error AudioStreamPlaybackOpus::open_file(const String &p_path) {
	_close();
	Error err;
	f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f)
		return err != OK ? err : ERR_FILE_CANT_OPEN;

	OpusFileCallbacks callbacks = { _op_read_func, _op_seek_func, _op_tell_func, nullptr };
	int oerr = 0;
	of = op_open_callbacks(f, &callbacks, nullptr, 0, &oerr);
	if (!of) {
		memdelete(f);
		f = nullptr;
		return oerr == OP_ENOTFORMAT ? ERR_FILE_UNRECOGNIZED : ERR_FILE_CORRUPT;
	}
	ogg_int64_t total = op_seekable(of) ? op_pcm_total(of, -1) : 0;
	length = total > 0 ? (float)(total / double(OPUS_RATE)) : 0;
	file = p_path;
	return OK;
}

void AudioStreamPlaybackOpus::play(float p_from_pos) {
	if (!of && open_file(file) != OK)
		return;
	loop_count = 0;
	playing = true;
	seek_pos(p_from_pos);
}

void AudioStreamPlaybackOpus::stop() {
	playing = false;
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
	if (length > 0 && p_time > length)
		p_time = length;
	op_pcm_seek(of, (ogg_int64_t)(p_time * (double)OPUS_RATE));
}

int AudioStreamPlaybackOpus::mix(int16_t *p_buffer, int p_frames) {
	if (!playing || !of)
		return 0;
	int done = 0;
	int restarts = 0;
	while (done < p_frames) {
		int r = op_read_stereo(of, (opus_int16 *)(p_buffer + done * 2), (p_frames - done) * 2);
		if (r == OP_HOLE)
			continue;
		if (r < 0) {
			playing = false;
			break;
		}
		if (r == 0) {
			if (loops && restarts++ < 2 && op_seekable(of) && op_pcm_seek(of, 0) == 0) {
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

AudioStreamPlaybackOpus::~AudioStreamPlaybackOpus() {
	_close();
}

Error AudioStreamOpus::set_file(const String &p_file) {
	AudioStreamPlaybackOpus probe;
	Error err = probe.open_file(p_file);
	if (err != OK)
		return err;
	file = p_file;
	length = probe.get_length();
	return OK;
}

Ref<AudioStreamPlayback> AudioStreamOpus::instance_playback() {
	Ref<AudioStreamPlaybackOpus> pb;
	pb.instance();
	if (pb->open_file(file) != OK)
		return Ref<AudioStreamPlayback>();
	return pb;
}

void AudioStreamOpus::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_file"), &AudioStreamOpus::get_file);
}

Ref<Resource> ResourceFormatLoaderAudioStreamOpus::load(const String &p_path, const String &p_original_path, Error *r_error) {
	Ref<AudioStreamOpus> stream;
	stream.instance();
	Error err = stream->set_file(p_path);
	if (r_error)
		*r_error = err;
	if (err != OK) {
		ERR_PRINTS("Cannot open '" + p_path + "' as an Opus stream.");
		return Ref<Resource>();
	}
	return stream;
}

void ResourceFormatLoaderAudioStreamOpus::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("opus");
}

bool ResourceFormatLoaderAudioStreamOpus::handles_type(const String &p_type) const {
	return p_type == "AudioStream" || p_type == "AudioStreamOpus";
}

String ResourceFormatLoaderAudioStreamOpus::get_resource_type(const String &p_path) const {
	if (p_path.extension().to_lower() == "opus")
		return "AudioStreamOpus";
	return "";
}

#endif
