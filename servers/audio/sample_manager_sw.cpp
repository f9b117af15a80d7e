/*
 * Stores samples on the heap behind RIDs. sample_create() fixes the format, the channels and the
 * size of a sample; after that its data can be replaced only by a buffer of the same size, while
 * rate, loop and description stay adjustable. Most look-ups report an unknown handle and return a
 * stand-by value, but sample_get_mix_info() just returns false. No locking is done here, so
 * callers must keep free() and sample_set_data() apart from readers of the same data.
 */
#include "servers/audio/sample_manager_sw.h"

#include "core/os/memory.h"

#include <string.h>

// The length is in frames. For 1000 frames of stereo PCM16 the data takes 4000 bytes and the block
// 4032, with the padding on both sides.
RID SampleManagerMallocSW::sample_create(AS::SampleFormat p_format, bool p_stereo, int p_length) {
	ERR_FAIL_INDEX_V(p_format, 3, RID());
	int datalen = AudioServer::get_sample_data_size(p_format, p_stereo, p_length);
	// A negative length, or one whose data would not fit in memory the
	// engine can address with an int, is refused.
	ERR_FAIL_COND_V(datalen < 0, RID());

	Sample *s = memnew(Sample);
	uint8_t *block = (uint8_t *)memalloc(DATA_PAD + datalen + DATA_PAD);
	if (!block) {
		// No RID refers to the record yet, so it has to be deleted here or it would leak.
		memdelete(s);
		ERR_FAIL_V(RID());
	}
	// Clears data and padding, so a PCM sample is silent until it is given data.
	memset(block, 0, DATA_PAD + datalen + DATA_PAD);
	// Points past the front padding; free() has to step back by the same amount.
	s->data = block + DATA_PAD;
	s->length = p_length;
	s->length_bytes = datalen;
	s->format = p_format;
	s->stereo = p_stereo;
	return sample_owner.make_rid(s);
}

void SampleManagerMallocSW::sample_set_description(RID p_sample, const String &p_description) {
	Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND(!s);
	s->description = p_description;
}

String SampleManagerMallocSW::sample_get_description(RID p_sample) const {
	const Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND_V(!s, String());
	return s->description;
}

// An unknown handle gives PCM8, which is also a real format, so the result cannot be used to test
// a handle; is_sample() can.
AS::SampleFormat SampleManagerMallocSW::sample_get_format(RID p_sample) const {
	const Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND_V(!s, AS::SAMPLE_FORMAT_PCM8);
	return s->format;
}

bool SampleManagerMallocSW::sample_is_stereo(RID p_sample) const {
	const Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND_V(!s, false);
	return s->stereo;
}

int SampleManagerMallocSW::sample_get_length(RID p_sample) const {
	const Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND_V(!s, -1);
	return s->length;
}

void SampleManagerMallocSW::sample_set_data(RID p_sample, const DVector<uint8_t> &p_buffer) {
	Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND(!s);

	int buff_size = p_buffer.size();
	// An empty buffer is refused even when the sample itself has no bytes.
	ERR_FAIL_COND(buff_size == 0);
	// The block never grows, so the size must match exactly. This also keeps pointers from
	// sample_get_data_ptr() valid, as the data is replaced in place.
	ERR_FAIL_COND(s->length_bytes != buff_size);

	DVector<uint8_t>::Read r = p_buffer.read();
	memcpy(s->data, r.ptr(), buff_size);

	// ADPCM is left out because its frames are not whole bytes that could be repeated.
	if (s->format != AS::SAMPLE_FORMAT_IMA_ADPCM && s->length > 0) {
		// The last frame once more, right after the data.
		int frame_bytes = (s->format == AS::SAMPLE_FORMAT_PCM16 ? 2 : 1) * (s->stereo ? 2 : 1);
		uint8_t *d = (uint8_t *)s->data;
		// With 4000 bytes of stereo PCM16, bytes 3996 to 3999 are copied to 4000 to 4003. The
		// largest frame is 4 bytes, well within the padding.
		memcpy(d + buff_size, d + buff_size - frame_bytes, frame_bytes);
	}
}

// Returns a copy without the padding; a sample without bytes gives an empty vector.
const DVector<uint8_t> SampleManagerMallocSW::sample_get_data(RID p_sample) const {
	const Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND_V(!s, DVector<uint8_t>());

	DVector<uint8_t> ret;
	ret.resize(s->length_bytes);
	if (s->length_bytes > 0) {
		DVector<uint8_t>::Write w = ret.write();
		memcpy(w.ptr(), s->data, s->length_bytes);
	}
	return ret;
}

// The pointer lasts until the sample is freed. Writing the last PCM frame through it does not
// update the repeated frame behind the data; sample_set_data() does.
void *SampleManagerMallocSW::sample_get_data_ptr(RID p_sample) const {
	const Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND_V(!s, nullptr);
	return s->data;
}

void SampleManagerMallocSW::sample_set_mix_rate(RID p_sample, int p_rate) {
	// A rate of zero or below would never advance the sample.
	ERR_FAIL_COND(p_rate <= 0);
	Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND(!s);
	s->mix_rate = p_rate;
}

int SampleManagerMallocSW::sample_get_mix_rate(RID p_sample) const {
	const Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND_V(!s, -1);
	return s->mix_rate;
}

void SampleManagerMallocSW::sample_set_loop_format(RID p_sample, AS::SampleLoopFormat p_format) {
	ERR_FAIL_INDEX(p_format, 3);
	Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND(!s);
	s->loop_format = p_format;
}

AS::SampleLoopFormat SampleManagerMallocSW::sample_get_loop_format(RID p_sample) const {
	const Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND_V(!s, AS::SAMPLE_LOOP_NONE);
	return s->loop_format;
}

// Kept as given, like the loop end, so whoever reads the positions must hold them against the
// length.
void SampleManagerMallocSW::sample_set_loop_begin(RID p_sample, int p_pos) {
	Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND(!s);
	s->loop_begin = p_pos;
}

int SampleManagerMallocSW::sample_get_loop_begin(RID p_sample) const {
	const Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND_V(!s, -1);
	return s->loop_begin;
}

void SampleManagerMallocSW::sample_set_loop_end(RID p_sample, int p_pos) {
	Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND(!s);
	s->loop_end = p_pos;
}

int SampleManagerMallocSW::sample_get_loop_end(RID p_sample) const {
	const Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND_V(!s, -1);
	return s->loop_end;
}

// On false r_info is left untouched, so the caller must not read it then.
bool SampleManagerMallocSW::sample_get_mix_info(RID p_sample, MixInfo &r_info) const {
	const Sample *s = sample_owner.getornull(p_sample);
	if (!s)
		return false;
	r_info.data = s->data;
	r_info.length = s->length;
	r_info.format = s->format;
	r_info.stereo = s->stereo;
	r_info.loop_format = s->loop_format;
	r_info.loop_begin = s->loop_begin;
	r_info.loop_end = s->loop_end;
	return true;
}

bool SampleManagerMallocSW::is_sample(RID p_sample) const {
	return sample_owner.owns(p_sample);
}

void SampleManagerMallocSW::free(RID p_sample) {
	Sample *s = sample_owner.getornull(p_sample);
	ERR_FAIL_COND(!s);
	// The handle goes first, so no later look-up can reach the record while its memory is
	// released.
	sample_owner.free(p_sample);
	memfree((uint8_t *)s->data - DATA_PAD);
	memdelete(s);
}

SampleManagerMallocSW::~SampleManagerMallocSW() {
	// The handles are collected beforehand because free() changes the owner that is being listed.
	List<RID> owned;
	sample_owner.get_owned_list(&owned);
	for (List<RID>::Element *E = owned.front(); E; E = E->next())
		free(E->get());
}
