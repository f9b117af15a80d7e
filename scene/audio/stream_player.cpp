/*
 * Decoded audio passes between threads through the resampler's ring buffer. play() makes a
 * playback, sets up the buffer and activates a server stream; from then on update() calls _fill()
 * to decode into the buffer while mix() takes frames out. The playback is guarded by
 * playback_mutex, but mix() takes no lock, so the stream is deactivated before the buffer is
 * cleared. The end of decoding comes back through decoder_done, which the process notification
 * checks together with the buffer level before it stops the player.
 */
#include "scene/audio/stream_player.h"

#include "core/globals.h"
#include "core/object_type_db.h"

#include <math.h>

int StreamPlayer::InternalStream::get_channel_count() const {
	return player->resampler.get_channel_count();
}

bool StreamPlayer::InternalStream::mix(int32_t *p_buffer, int p_frames) {
	// On the mixing thread: only the ring buffer is read.
	if (player->paused.load() || !player->resampler.is_ready())
		return false;
	return player->resampler.mix(p_buffer, p_frames);
}

void StreamPlayer::InternalStream::update() {
	// On the server's stream thread.
	player->_fill();
}

void StreamPlayer::_fill() {
	MutexLock lock(playback_mutex);
	if (!playback.is_valid() || !resampler.is_ready() || paused.load())
		return;
	uint32_t todo = resampler.get_todo();
	// The decoder may deliver fewer frames than asked for, so it is asked again for the rest. A
	// result of 0 or less ends the loop, which would otherwise spin while holding the lock.
	while (todo > 0) {
		int got = playback->mix(resampler.get_write_buffer(), (int)todo);
		if (got <= 0)
			break;
		if ((uint32_t)got > todo)
			got = (int)todo;
		resampler.write((uint32_t)got);
		todo -= (uint32_t)got;
	}
	// Frames still in the buffer have yet to be heard at this point, so the flag alone does not
	// mean that the sound is over.
	if (!playback->is_playing())
		decoder_done.store(true);
}

void StreamPlayer::_deactivate() {
	AudioServer *as = AudioServer::get_singleton();
	if (as && stream_rid.is_valid())
		as->stream_set_active(stream_rid, false);
}

void StreamPlayer::play(float p_from_pos) {
	ERR_FAIL_COND(!stream.is_valid());
	AudioServer *as = AudioServer::get_singleton();
	ERR_FAIL_COND(!as);
	// Drops the old playback first: if a step below fails, the player is left stopped instead of
	// half switched.
	stop();

	Ref<AudioStreamPlayback> pb = stream->instance_playback();
	ERR_FAIL_COND(!pb.is_valid());
	// The server stream is made on the first play, reused by later ones and freed in the
	// destructor.
	if (!stream_rid.is_valid())
		stream_rid = as->audio_stream_create(&internal_stream);

	{
		MutexLock lock(playback_mutex);
		playback = pb;
		playback->set_loop(loops);
		playback->play(p_from_pos);
		// Converts from the stream's own rate to the server's. buffering_ms is read only here, so
		// a change made while playing waits for the next play().
		Error err = resampler.setup(playback->get_channels(), playback->get_mix_rate(), as->get_default_mix_rate(), buffering_ms, playback->get_minimum_buffer_size());
		if (err != OK) {
			playback.unref();
			ERR_FAIL();
		}
		// Must be cleared before _fill(), which can set it again at once when the whole stream
		// fits in the buffer.
		decoder_done.store(false);
	}
	// Decoded ahead before the mixer takes any of it.
	_fill();
	// set_volume() reaches the server only once the stream exists, so a volume set earlier is sent
	// here.
	as->stream_set_volume_scale(stream_rid, volume);
	as->stream_set_active(stream_rid, true);
	playing = true;
	// Processing is what lets NOTIFICATION_PROCESS notice the end of the stream.
	set_process(true);
}

void StreamPlayer::stop() {
	if (!playing && !playback.is_valid())
		return;
	// Comes before the lock because mix() reads the resampler without the mutex, so holding it
	// would not keep the mixer away.
	_deactivate();
	{
		MutexLock lock(playback_mutex);
		if (playback.is_valid())
			playback->stop();
		playback.unref();
		resampler.clear();
	}
	playing = false;
	set_process(false);
}

bool StreamPlayer::is_playing() const {
	return playing;
}

void StreamPlayer::set_paused(bool p_paused) {
	// Both _fill() and mix() look at this flag. The playback and the buffered frames are kept, so
	// sound resumes where it was, and is_playing() stays true meanwhile.
	paused.store(p_paused);
}

void StreamPlayer::set_loop(bool p_enable) {
	// Remembered for the next play(), and passed on below to a playback that already exists.
	loops = p_enable;
	MutexLock lock(playback_mutex);
	if (playback.is_valid())
		playback->set_loop(p_enable);
}

void StreamPlayer::set_volume(float p_volume) {
	ERR_FAIL_COND(!isfinite(p_volume));
	volume = p_volume;
	AudioServer *as = AudioServer::get_singleton();
	if (as && stream_rid.is_valid())
		as->stream_set_volume_scale(stream_rid, volume);
}

void StreamPlayer::set_buffering_msec(int p_msec) {
	ERR_FAIL_COND(p_msec < 1 || p_msec > 60000);
	buffering_ms = p_msec;
}

float StreamPlayer::get_pos() const {
	MutexLock lock(playback_mutex);
	if (!playback.is_valid())
		return 0;
	float pos = playback->get_pos();
	int rate = playback->get_mix_rate();
	// The decoder runs ahead of what is heard, so the buffered time is taken off: at 10 s decoded
	// with 22050 frames waiting at 44100 Hz, the position is 9.5 s. A negative result becomes 0.
	if (rate > 0)
		pos -= resampler.get_buffered() / float(rate);
	return pos < 0 ? 0 : pos;
}

void StreamPlayer::seek_pos(float p_time) {
	ERR_FAIL_COND(!isfinite(p_time));
	if (!playing)
		return;
	AudioServer *as = AudioServer::get_singleton();
	// The mixer lets go of the ring buffer while it is emptied.
	_deactivate();
	{
		MutexLock lock(playback_mutex);
		if (playback.is_valid())
			playback->seek_pos(p_time);
		resampler.clear();
		// Decoding may have ended while the last frames were still waiting. Left set, the flag
		// could end playback as soon as the buffer is next empty.
		decoder_done.store(false);
	}
	_fill();
	if (as && stream_rid.is_valid())
		as->stream_set_active(stream_rid, true);
}

float StreamPlayer::get_length() const {
	return stream.is_valid() ? stream->get_length() : 0;
}

int StreamPlayer::get_loop_count() const {
	MutexLock lock(playback_mutex);
	return playback.is_valid() ? playback->get_loop_count() : 0;
}

String StreamPlayer::get_stream_name() const {
	return stream.is_valid() ? stream->get_stream_name() : String();
}

void StreamPlayer::set_stream(const Ref<AudioStream> &p_stream) {
	// Noted before stop() clears it. A player that was running starts the new stream from its
	// beginning; a null stream leaves it stopped.
	bool was_playing = playing;
	stop();
	stream = p_stream;
	if (was_playing && stream.is_valid() && is_inside_tree())
		play();
}

void StreamPlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (autoplay && stream.is_valid() && AudioServer::get_singleton())
				play();
		} break;
		case NOTIFICATION_PROCESS: {
			// Heard to the end: nothing more decoded and nothing buffered.
			if (playing && decoder_done.load() && resampler.get_buffered() == 0) {
				// Stopped before the signal, so that a handler may call play() again without the
				// new playback being stopped here.
				stop();
				emit_signal("finished");
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			stop();
		} break;
	}
}

void StreamPlayer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_stream", "stream:AudioStream"), &StreamPlayer::set_stream);
	ObjectTypeDB::bind_method(_MD("get_stream:AudioStream"), &StreamPlayer::get_stream);
	ObjectTypeDB::bind_method(_MD("play", "offset"), &StreamPlayer::play, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("stop"), &StreamPlayer::stop);
	ObjectTypeDB::bind_method(_MD("is_playing"), &StreamPlayer::is_playing);
	ObjectTypeDB::bind_method(_MD("set_paused", "paused"), &StreamPlayer::set_paused);
	ObjectTypeDB::bind_method(_MD("is_paused"), &StreamPlayer::is_paused);
	ObjectTypeDB::bind_method(_MD("set_loop", "enabled"), &StreamPlayer::set_loop);
	ObjectTypeDB::bind_method(_MD("has_loop"), &StreamPlayer::has_loop);
	ObjectTypeDB::bind_method(_MD("set_volume", "volume"), &StreamPlayer::set_volume);
	ObjectTypeDB::bind_method(_MD("get_volume"), &StreamPlayer::get_volume);
	ObjectTypeDB::bind_method(_MD("set_autoplay", "enabled"), &StreamPlayer::set_autoplay);
	ObjectTypeDB::bind_method(_MD("has_autoplay"), &StreamPlayer::has_autoplay);
	ObjectTypeDB::bind_method(_MD("set_buffering_msec", "msec"), &StreamPlayer::set_buffering_msec);
	ObjectTypeDB::bind_method(_MD("get_buffering_msec"), &StreamPlayer::get_buffering_msec);
	ObjectTypeDB::bind_method(_MD("get_pos"), &StreamPlayer::get_pos);
	ObjectTypeDB::bind_method(_MD("seek_pos", "time"), &StreamPlayer::seek_pos);
	ObjectTypeDB::bind_method(_MD("get_length"), &StreamPlayer::get_length);
	ObjectTypeDB::bind_method(_MD("get_loop_count"), &StreamPlayer::get_loop_count);
	ObjectTypeDB::bind_method(_MD("get_stream_name"), &StreamPlayer::get_stream_name);

	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "stream", PROPERTY_HINT_RESOURCE_TYPE, "AudioStream"), "set_stream", "get_stream");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "paused"), "set_paused", "is_paused");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "loop"), "set_loop", "has_loop");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "volume", PROPERTY_HINT_RANGE, "0,4,0.01"), "set_volume", "get_volume");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "autoplay"), "set_autoplay", "has_autoplay");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "buffering_ms", PROPERTY_HINT_RANGE, "10,10000,1"), "set_buffering_msec", "get_buffering_msec");

	ADD_SIGNAL(MethodInfo("finished"));
}

StreamPlayer::StreamPlayer() :
		paused(false), decoder_done(false) {
	internal_stream.player = this;
	playback_mutex = Mutex::create(true);
	buffering_ms = GLOBAL_DEF("audio/stream_buffering_ms", 500);
	// A project setting below 1 ms falls back to the default.
	if (buffering_ms < 1)
		buffering_ms = 500;
}

StreamPlayer::~StreamPlayer() {
	// The order matters: stop() locks the mutex, so that is deleted last, and the server stream is
	// freed while the internal_stream it was given still exists.
	stop();
	AudioServer *as = AudioServer::get_singleton();
	if (as && stream_rid.is_valid())
		as->free(stream_rid);
	memdelete(playback_mutex);
}
