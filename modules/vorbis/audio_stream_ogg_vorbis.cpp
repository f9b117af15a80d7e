#include "modules/vorbis/audio_stream_ogg_vorbis.h"

#ifdef VEXEL_HAS_VORBIS

#include "core/object_type_db.h"
#include "core/os/file_access.h"

#include <string.h>

size_t AudioStreamPlaybackOGGVorbis::_ov_read_func(void *p_dst, size_t p_data, size_t p_count, void *p_user) {
	FileAccess *fa = (FileAccess *)p_user;
	uint64_t want = (uint64_t)p_data * p_count;
	if (!p_data || want > 0x7FFFFFFF)
		return 0;
	uint64_t got = fa->get_buffer((uint8_t *)p_dst, (int)want);
	return (size_t)(got / p_data);
}

int AudioStreamPlaybackOGGVorbis::_ov_seek_func(void *p_user, ogg_int64_t p_offset, int p_whence) {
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

int AudioStreamPlaybackOGGVorbis::_ov_close_func(void *p_user) {
	// The playback closes its file itself.
	return 0;
}

long AudioStreamPlaybackOGGVorbis::_ov_tell_func(void *p_user) {
	FileAccess *fa = (FileAccess *)p_user;
	return (long)fa->get_pos();
}

void AudioStreamPlaybackOGGVorbis::_close() {
	if (opened) {
		ov_clear(&vf);
		opened = false;
	}
	if (f) {
		memdelete(f);
		f = nullptr;
	}
}

Error AudioStreamPlaybackOGGVorbis::open_file(const String &p_path) {
	_close();
	Error err;
	f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f)
		return err != OK ? err : ERR_FILE_CANT_OPEN;

	ov_callbacks callbacks = { _ov_read_func, _ov_seek_func, _ov_close_func, _ov_tell_func };
	memset(&vf, 0, sizeof(vf));
	int r = ov_open_callbacks(f, &vf, nullptr, 0, callbacks);
	if (r != 0) {
		memdelete(f);
		f = nullptr;
		return r == OV_ENOTVORBIS ? ERR_FILE_UNRECOGNIZED : ERR_FILE_CORRUPT;
	}
	opened = true;

	vorbis_info *vi = ov_info(&vf, -1);
	if (!vi || (vi->channels != 1 && vi->channels != 2) || vi->rate <= 0 || vi->rate > 384000) {
		_close();
		return ERR_FILE_UNRECOGNIZED;
	}
	channels = vi->channels;
	mix_rate = (int)vi->rate;
	double t = ov_seekable(&vf) ? ov_time_total(&vf, -1) : 0;
	length = t > 0 ? (float)t : 0;
	file = p_path;
	return OK;
}

void AudioStreamPlaybackOGGVorbis::play(float p_from_pos) {
	if (!opened && open_file(file) != OK)
		return;
	loop_count = 0;
	playing = true;
	seek_pos(p_from_pos);
}

void AudioStreamPlaybackOGGVorbis::stop() {
	playing = false;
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

int AudioStreamPlaybackOGGVorbis::mix(int16_t *p_buffer, int p_frames) {
	if (!playing || !opened)
		return 0;

	int done = 0;
	int restarts = 0;
	while (done < p_frames) {
		long r = ov_read(&vf, (char *)(p_buffer + done * channels), (p_frames - done) * channels * 2, 0, 2, 1, &current_section);
		if (r == OV_HOLE)
			continue; // a gap in the data: decoding goes on after it
		if (r < 0) {
			playing = false;
			break;
		}
		if (r == 0) {
			if (loops && restarts++ < 2 && ov_time_seek(&vf, 0) == 0) {
				loop_count++;
				continue;
			}
			if (!loops)
				playing = false;
			break;
		}
		vorbis_info *vi = ov_info(&vf, -1);
		if (!vi || vi->channels != channels) {
			// A chained stream of another layout is not played.
			playing = false;
			break;
		}
		done += (int)(r / (2 * channels));
	}
	return done;
}

AudioStreamPlaybackOGGVorbis::~AudioStreamPlaybackOGGVorbis() {
	_close();
}

Error AudioStreamOGGVorbis::set_file(const String &p_file) {
	AudioStreamPlaybackOGGVorbis probe;
	Error err = probe.open_file(p_file);
	if (err != OK)
		return err;
	file = p_file;
	length = probe.get_length();
	return OK;
}

Ref<AudioStreamPlayback> AudioStreamOGGVorbis::instance_playback() {
	Ref<AudioStreamPlaybackOGGVorbis> pb;
	pb.instance();
	if (pb->open_file(file) != OK)
		return Ref<AudioStreamPlayback>();
	return pb;
}

void AudioStreamOGGVorbis::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_file"), &AudioStreamOGGVorbis::get_file);
}

Ref<Resource> ResourceFormatLoaderAudioStreamOGG::load(const String &p_path, const String &p_original_path, Error *r_error) {
	Ref<AudioStreamOGGVorbis> stream;
	stream.instance();
	Error err = stream->set_file(p_path);
	if (r_error)
		*r_error = err;
	if (err != OK) {
		ERR_PRINTS("Cannot open '" + p_path + "' as an Ogg Vorbis stream.");
		return Ref<Resource>();
	}
	return stream;
}

void ResourceFormatLoaderAudioStreamOGG::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("ogg");
}

bool ResourceFormatLoaderAudioStreamOGG::handles_type(const String &p_type) const {
	return p_type == "AudioStream" || p_type == "AudioStreamOGGVorbis";
}

String ResourceFormatLoaderAudioStreamOGG::get_resource_type(const String &p_path) const {
	if (p_path.extension().to_lower() == "ogg")
		return "AudioStreamOGGVorbis";
	return "";
}

#endif
