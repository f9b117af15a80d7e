/*
 * Keeps a sound in an audio server sample and mirrors its format, length, rate and loop in fields.
 * create allocates the server sample and set_data fills it, so create has to come first. The rate
 * and loop setters store their value and forward it only when a sample exists, so they may run
 * before or after create. Scene storage goes through _get_data and _set_data, which pack the sound
 * into one dictionary and rebuild it from there.
 */
#include "scene/resources/sample.h"

#include "core/object_type_db.h"

void Sample::create(Format p_format, bool p_stereo, int p_length) {
	ERR_FAIL_INDEX(p_format, 3);
	ERR_FAIL_COND(p_length < 1);
	AudioServer *as = AudioServer::get_singleton();
	ERR_FAIL_COND(!as);
	// The format is cast straight to the server's enum, so both enums must keep the same order.
	RID s = as->sample_create((AS::SampleFormat)p_format, p_stereo, p_length);
	ERR_FAIL_COND(!s.is_valid());

	// The old sample is freed only once the new one exists, so a failed creation leaves this
	// resource as it was. The RID changes here: one obtained earlier from get_rid no longer names
	// a live sample.
	if (sample.is_valid())
		as->free(sample);
	sample = s;
	format = p_format;
	stereo = p_stereo;
	length = p_length;
	// The rate and loop set so far went to the old sample or to none, so they are sent again to
	// the new one.
	as->sample_set_mix_rate(sample, mix_rate);
	as->sample_set_loop_format(sample, (AS::SampleLoopFormat)loop_format);
	as->sample_set_loop_begin(sample, loop_begin);
	as->sample_set_loop_end(sample, loop_end);
}

void Sample::set_data(const DVector<uint8_t> &p_buffer) {
	ERR_FAIL_COND(!sample.is_valid());
	AudioServer::get_singleton()->sample_set_data(sample, p_buffer);
}

DVector<uint8_t> Sample::get_data() const {
	if (!sample.is_valid())
		return DVector<uint8_t>();
	return AudioServer::get_singleton()->sample_get_data(sample);
}

void Sample::set_mix_rate(int p_rate) {
	ERR_FAIL_COND(p_rate <= 0);
	mix_rate = p_rate;
	if (sample.is_valid())
		AudioServer::get_singleton()->sample_set_mix_rate(sample, mix_rate);
}

void Sample::set_loop_format(LoopFormat p_format) {
	ERR_FAIL_INDEX(p_format, 3);
	loop_format = p_format;
	if (sample.is_valid())
		AudioServer::get_singleton()->sample_set_loop_format(sample, (AS::SampleLoopFormat)loop_format);
}

void Sample::set_loop_begin(int p_pos) {
	loop_begin = p_pos;
	if (sample.is_valid())
		AudioServer::get_singleton()->sample_set_loop_begin(sample, loop_begin);
}

void Sample::set_loop_end(int p_pos) {
	loop_end = p_pos;
	if (sample.is_valid())
		AudioServer::get_singleton()->sample_set_loop_end(sample, loop_end);
}

float Sample::get_length_seconds() const {
	// The cast keeps the fraction: 66150 frames at 44100 Hz give 1.5, where integer division would
	// give 1. Before create the length is 0, and so is the result.
	return mix_rate > 0 ? length / float(mix_rate) : 0;
}

void Sample::_set_data(const Dictionary &p_data) {
	ERR_FAIL_COND(!p_data.has("format") || !p_data.has("stereo") || !p_data.has("length") || !p_data.has("data"));
	int fmt = p_data["format"];
	bool st = p_data["stereo"];
	int len = p_data["length"];
	DVector<uint8_t> bytes = p_data["data"];
	ERR_FAIL_INDEX(fmt, 3);
	ERR_FAIL_COND(len < 1);
	// This check and those above run before create, so a malformed dictionary leaves the current
	// sound untouched.
	ERR_FAIL_COND(bytes.size() != AudioServer::get_sample_data_size((AS::SampleFormat)fmt, st, len));
	create((Format)fmt, st, len);
	set_data(bytes);
}

Dictionary Sample::_get_data() const {
	Dictionary d;
	if (!sample.is_valid())
		return d;
	d["format"] = (int)format;
	d["stereo"] = stereo;
	d["length"] = length;
	d["data"] = get_data();
	return d;
}

void Sample::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("create", "format", "stereo", "length"), &Sample::create);
	ObjectTypeDB::bind_method(_MD("get_format"), &Sample::get_format);
	ObjectTypeDB::bind_method(_MD("is_stereo"), &Sample::is_stereo);
	ObjectTypeDB::bind_method(_MD("get_length"), &Sample::get_length);
	ObjectTypeDB::bind_method(_MD("set_data", "data"), &Sample::set_data);
	ObjectTypeDB::bind_method(_MD("get_data"), &Sample::get_data);
	ObjectTypeDB::bind_method(_MD("set_mix_rate", "hz"), &Sample::set_mix_rate);
	ObjectTypeDB::bind_method(_MD("get_mix_rate"), &Sample::get_mix_rate);
	ObjectTypeDB::bind_method(_MD("set_loop_format", "format"), &Sample::set_loop_format);
	ObjectTypeDB::bind_method(_MD("get_loop_format"), &Sample::get_loop_format);
	ObjectTypeDB::bind_method(_MD("set_loop_begin", "pos"), &Sample::set_loop_begin);
	ObjectTypeDB::bind_method(_MD("get_loop_begin"), &Sample::get_loop_begin);
	ObjectTypeDB::bind_method(_MD("set_loop_end", "pos"), &Sample::set_loop_end);
	ObjectTypeDB::bind_method(_MD("get_loop_end"), &Sample::get_loop_end);
	ObjectTypeDB::bind_method(_MD("get_length_seconds"), &Sample::get_length_seconds);
	ObjectTypeDB::bind_method(_MD("_set_data", "data"), &Sample::_set_data);
	ObjectTypeDB::bind_method(_MD("_get_data"), &Sample::_get_data);

	// Stored with the scene but hidden in the editor, as it holds the raw bytes.
	ADD_PROPERTY(PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_data", "_get_data");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "mix_rate", PROPERTY_HINT_RANGE, "1,192000,1"), "set_mix_rate", "get_mix_rate");
	// The names follow the order of LoopFormat, since the editor stores the position of the chosen
	// one.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "loop_format", PROPERTY_HINT_ENUM, "None,Forward,PingPong"), "set_loop_format", "get_loop_format");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "loop_begin"), "set_loop_begin", "get_loop_begin");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "loop_end"), "set_loop_end", "get_loop_end");

	BIND_CONSTANT(FORMAT_PCM8);
	BIND_CONSTANT(FORMAT_PCM16);
	BIND_CONSTANT(FORMAT_IMA_ADPCM);
	BIND_CONSTANT(LOOP_NONE);
	BIND_CONSTANT(LOOP_FORWARD);
	BIND_CONSTANT(LOOP_PING_PONG);
}

Sample::~Sample() {
	if (sample.is_valid() && AudioServer::get_singleton())
		AudioServer::get_singleton()->free(sample);
}
