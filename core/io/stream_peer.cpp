/*
 * Builds typed and script-facing reads and writes on a few virtual byte transfers, and implements
 * those transfers over memory. The numeric forms come from two macros, which convert through
 * _to_wire and _from_wire in the order set by big_endian and then call put_data or get_data.
 * Numbers carry no type mark in the stream, so a reader must repeat the writer's order, widths and
 * byte order. StreamPeerBuffer has one position for both directions, so what was just written can
 * be read back only after a seek.
 */
#include "core/io/stream_peer.h"

#include <string.h>

#include "core/io/marshalls.h"
#include "core/object_type_db.h"

Error StreamPeer::_put_data(const DVector<uint8_t> &p_data) {
	int len = p_data.size();
	if (len == 0)
		return OK;
	DVector<uint8_t>::Read r = p_data.read();
	return put_data(r.ptr(), len);
}

// The result is [error, bytes sent], since a script has no output parameter to receive the count.
Array StreamPeer::_put_partial_data(const DVector<uint8_t> &p_data) {
	Array ret;
	int len = p_data.size();
	if (len == 0) {
		ret.push_back(OK);
		ret.push_back(0);
		return ret;
	}
	DVector<uint8_t>::Read r = p_data.read();
	int sent = 0;
	Error err = put_partial_data(r.ptr(), len, sent);
	// An implementation may set the count before it fails, as StreamPeerBuffer does, so the count
	// is only passed on with OK.
	if (err != OK)
		sent = 0;
	ret.push_back(err);
	ret.push_back(sent);
	return ret;
}

// [error, bytes] for the script forms: all of them, or what has arrived.
static Array _get_bytes(StreamPeer *p_peer, int p_bytes, bool p_partial) {
	Array ret;
	DVector<uint8_t> data;
	// A negative size is tested first, so resize never sees it. Both failures still return two
	// elements, so a script can index the result without checking its length.
	if (p_bytes < 0 || data.resize(p_bytes) != OK) {
		ret.push_back(p_bytes < 0 ? ERR_INVALID_PARAMETER : ERR_OUT_OF_MEMORY);
		ret.push_back(DVector<uint8_t>());
		return ret;
	}
	// get_data reports no count, so for a full read this stays at the requested size and the array
	// is not trimmed below.
	int received = p_bytes;
	Error err = OK;
	if (p_bytes > 0) {
		// The write access ends with this block, before the array is replaced or resized.
		DVector<uint8_t>::Write w = data.write();
		err = p_partial ? p_peer->get_partial_data(w.ptr(), p_bytes, received) : p_peer->get_data(w.ptr(), p_bytes);
	}
	// A failed partial read returns an empty array. A successful one is cut to what arrived: 10
	// bytes asked and 4 received gives an array of 4.
	if (p_partial && err != OK)
		data = DVector<uint8_t>();
	else if (received != data.size())
		data.resize(received);
	ret.push_back(err);
	ret.push_back(data);
	return ret;
}

Array StreamPeer::_get_data(int p_bytes) {
	return _get_bytes(this, p_bytes, false);
}

Array StreamPeer::_get_partial_data(int p_bytes) {
	return _get_bytes(this, p_bytes, true);
}

// Affects the typed forms and the length prefixes of strings and variants, not raw transfers.
// Switching in mid-stream is possible, but the other end must switch at the same point.
void StreamPeer::set_big_endian(bool p_enable) {
	big_endian = p_enable;
}

bool StreamPeer::is_big_endian_enabled() const {
	return big_endian;
}

// The n bytes of a value in the stream's byte order.
template <class T>
static void _to_wire(T p_val, bool p_big_endian, uint8_t *r_buf) {
	uint64_t v = 0;
	memcpy(&v, &p_val, sizeof(T));
	for (int i = 0; i < (int)sizeof(T); i++) {
		// With a 2-byte 0x1234 in v, big endian shifts by 8 then 0 and gives 12 34; little endian
		// shifts by 0 then 8 and gives 34 12.
		int shift = p_big_endian ? (int)(sizeof(T) - 1 - i) * 8 : i * 8;
		r_buf[i] = (uint8_t)(v >> shift);
	}
}

// The inverse of _to_wire: byte i gets the same shift in both. The final memcpy moves bits without
// converting them, so float and double values survive exactly.
template <class T>
static T _from_wire(const uint8_t *p_buf, bool p_big_endian) {
	uint64_t v = 0;
	for (int i = 0; i < (int)sizeof(T); i++) {
		int shift = p_big_endian ? (int)(sizeof(T) - 1 - i) * 8 : i * 8;
		// The cast comes before the shift because a uint8_t would otherwise be promoted to int,
		// too narrow for the shifts of up to 56 that 8-byte types need.
		v |= (uint64_t)p_buf[i] << shift;
	}
	T r;
	memcpy(&r, &v, sizeof(T));
	return r;
}

// The error from put_data is dropped here, so a caller that has to know whether the bytes went out
// should use put_data itself.
#define VX_STREAM_PUT(m_name, m_type)           \
	void StreamPeer::m_name(m_type p_val) {      \
		uint8_t buf[sizeof(m_type)];             \
		_to_wire<m_type>(p_val, big_endian, buf); \
		put_data(buf, sizeof(m_type));           \
	}

// The buffer starts zeroed so that a get_data which fails without writing yields 0 and not
// leftover stack contents.
#define VX_STREAM_GET(m_name, m_type)                    \
	m_type StreamPeer::m_name() {                         \
		uint8_t buf[sizeof(m_type)] = { 0 };              \
		get_data(buf, sizeof(m_type));                    \
		return _from_wire<m_type>(buf, big_endian);       \
	}

VX_STREAM_PUT(put_8, int8_t)
VX_STREAM_PUT(put_u8, uint8_t)
VX_STREAM_PUT(put_16, int16_t)
VX_STREAM_PUT(put_u16, uint16_t)
VX_STREAM_PUT(put_32, int32_t)
VX_STREAM_PUT(put_u32, uint32_t)
VX_STREAM_PUT(put_64, int64_t)
VX_STREAM_PUT(put_u64, uint64_t)
VX_STREAM_PUT(put_float, float)
VX_STREAM_PUT(put_double, double)

VX_STREAM_GET(get_8, int8_t)
VX_STREAM_GET(get_u8, uint8_t)
VX_STREAM_GET(get_16, int16_t)
VX_STREAM_GET(get_u16, uint16_t)
VX_STREAM_GET(get_32, int32_t)
VX_STREAM_GET(get_u32, uint32_t)
VX_STREAM_GET(get_64, int64_t)
VX_STREAM_GET(get_u64, uint64_t)
VX_STREAM_GET(get_float, float)
VX_STREAM_GET(get_double, double)

#undef VX_STREAM_PUT
#undef VX_STREAM_GET

void StreamPeer::put_utf8_string(const String &p_string) {
	// The prefix counts UTF-8 bytes, not characters: "é" counts as 2. get_utf8_string does not
	// read this prefix, so the receiver calls get_u32 first and passes the result on.
	CharString cs = p_string.utf8();
	put_u32(cs.length());
	if (cs.length())
		put_data((const uint8_t *)cs.get_data(), cs.length());
}

void StreamPeer::put_var(const Variant &p_variant) {
	int len = 0;
	Vector<uint8_t> buf;
	// Encoding comes before any output, so a variant that cannot be encoded leaves the stream
	// untouched, without a stray length.
	Error err = encode_variant(p_variant, buf);
	ERR_FAIL_COND(err != OK);
	len = buf.size();
	put_32(len);
	if (len)
		put_data(buf.ptr(), len);
}

String StreamPeer::get_string(int p_bytes) {
	ERR_FAIL_COND_V(p_bytes<0, String());
	if (p_bytes == 0)
		return String();
	Vector<uint8_t> buf;
	Error err = buf.resize(p_bytes);
	ERR_FAIL_COND_V(err!=OK, String());
	err = get_data(buf.ptrw(), p_bytes);
	ERR_FAIL_COND_V(err!=OK, String());
	String s;
	// One element more than the bytes read, for the terminating zero.
	err = s.resize(p_bytes + 1);
	ERR_FAIL_COND_V(err!=OK, String());
	CharType *w = s.ptrw();
	const uint8_t *r = buf.ptr();
	// Each byte becomes one character of the same value, with no decoding, so a UTF-8 "é" comes
	// out as two characters. Use get_utf8_string for encoded text.
	for (int i = 0; i < p_bytes; i++)
		w[i] = r[i];
	w[p_bytes] = 0;
	return s;
}

// p_bytes is a count of encoded bytes, not of characters. Any failure gives an empty string, the
// same result as a size of 0.
String StreamPeer::get_utf8_string(int p_bytes) {
	ERR_FAIL_COND_V(p_bytes<0, String());
	Vector<uint8_t> buf;
	Error err = buf.resize(p_bytes);
	ERR_FAIL_COND_V(err!=OK, String());
	if (p_bytes == 0)
		return String();
	err = get_data(buf.ptrw(), p_bytes);
	ERR_FAIL_COND_V(err!=OK, String());
	return String::utf8((const char *)buf.ptr(), p_bytes);
}

Variant StreamPeer::get_var() {
	// Matches the put_32 in put_var, so both ends need the same byte order for the length to make
	// sense.
	int32_t len = get_32();
	// a negative length cannot be an encoding: nothing more is read
	ERR_FAIL_COND_V(len<0, Variant());
	Vector<uint8_t> buf;
	Error err = buf.resize(len);
	ERR_FAIL_COND_V(err!=OK, Variant());
	err = len ? get_data(buf.ptrw(), len) : OK;
	ERR_FAIL_COND_V(err!=OK, Variant());
	Variant ret;
	decode_variant(ret, buf.ptr(), len);
	return ret;
}

void StreamPeer::_bind_methods() {
	// The raw transfers are bound through their underscore forms, which take and return arrays in
	// place of pointers and output parameters. The typed forms need no such wrapper.
	ObjectTypeDB::bind_method(_MD("put_data", "data"), &StreamPeer::_put_data);
	ObjectTypeDB::bind_method(_MD("put_partial_data", "data"), &StreamPeer::_put_partial_data);
	ObjectTypeDB::bind_method(_MD("get_data", "bytes"), &StreamPeer::_get_data);
	ObjectTypeDB::bind_method(_MD("get_partial_data", "bytes"), &StreamPeer::_get_partial_data);
	ObjectTypeDB::bind_method(_MD("get_available_bytes"), &StreamPeer::get_available_bytes);
	ObjectTypeDB::bind_method(_MD("set_big_endian", "enable"), &StreamPeer::set_big_endian);
	ObjectTypeDB::bind_method(_MD("is_big_endian_enabled"), &StreamPeer::is_big_endian_enabled);

	ObjectTypeDB::bind_method(_MD("put_8", "val"), &StreamPeer::put_8);
	ObjectTypeDB::bind_method(_MD("put_u8", "val"), &StreamPeer::put_u8);
	ObjectTypeDB::bind_method(_MD("put_16", "val"), &StreamPeer::put_16);
	ObjectTypeDB::bind_method(_MD("put_u16", "val"), &StreamPeer::put_u16);
	ObjectTypeDB::bind_method(_MD("put_32", "val"), &StreamPeer::put_32);
	ObjectTypeDB::bind_method(_MD("put_u32", "val"), &StreamPeer::put_u32);
	ObjectTypeDB::bind_method(_MD("put_64", "val"), &StreamPeer::put_64);
	ObjectTypeDB::bind_method(_MD("put_u64", "val"), &StreamPeer::put_u64);
	ObjectTypeDB::bind_method(_MD("put_float", "val"), &StreamPeer::put_float);
	ObjectTypeDB::bind_method(_MD("put_double", "val"), &StreamPeer::put_double);
	ObjectTypeDB::bind_method(_MD("put_utf8_string", "val"), &StreamPeer::put_utf8_string);
	ObjectTypeDB::bind_method(_MD("put_var", "val:Variant"), &StreamPeer::put_var);

	ObjectTypeDB::bind_method(_MD("get_8"), &StreamPeer::get_8);
	ObjectTypeDB::bind_method(_MD("get_u8"), &StreamPeer::get_u8);
	ObjectTypeDB::bind_method(_MD("get_16"), &StreamPeer::get_16);
	ObjectTypeDB::bind_method(_MD("get_u16"), &StreamPeer::get_u16);
	ObjectTypeDB::bind_method(_MD("get_32"), &StreamPeer::get_32);
	ObjectTypeDB::bind_method(_MD("get_u32"), &StreamPeer::get_u32);
	ObjectTypeDB::bind_method(_MD("get_64"), &StreamPeer::get_64);
	ObjectTypeDB::bind_method(_MD("get_u64"), &StreamPeer::get_u64);
	ObjectTypeDB::bind_method(_MD("get_float"), &StreamPeer::get_float);
	ObjectTypeDB::bind_method(_MD("get_double"), &StreamPeer::get_double);
	ObjectTypeDB::bind_method(_MD("get_string", "bytes"), &StreamPeer::get_string);
	ObjectTypeDB::bind_method(_MD("get_utf8_string", "bytes"), &StreamPeer::get_utf8_string);
	ObjectTypeDB::bind_method(_MD("get_var:Variant"), &StreamPeer::get_var);
}

// --- StreamPeerBuffer -------------------------------------------------------

Error StreamPeerBuffer::put_data(const uint8_t *p_data, int p_bytes) {
	if (p_bytes <= 0)
		return OK;
	// Grows only when the write runs past the end. With 10 bytes and the position at 8, writing 4
	// resizes to 12, overwrites two bytes and adds two.
	if (pointer + p_bytes > data.size()) {
		Error err = data.resize(pointer + p_bytes);
		ERR_FAIL_COND_V(err != OK, err);
	}
	DVector<uint8_t>::Write w = data.write();
	memcpy(&w[pointer], p_data, p_bytes);
	pointer += p_bytes;
	return OK;
}

Error StreamPeerBuffer::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
	// Memory takes everything in one go, so there is no partial case. The count is set ahead of
	// the write and means something only with OK.
	r_sent = p_bytes;
	return put_data(p_data, p_bytes);
}

Error StreamPeerBuffer::get_data(uint8_t *p_buffer, int p_bytes) {
	int recv = 0;
	get_partial_data(p_buffer, p_bytes, recv);
	// A short read fails, yet the bytes that were left have been copied and consumed: with 2 left
	// and 4 asked, the position ends at the end of the data.
	if (recv != p_bytes)
		return ERR_INVALID_PARAMETER;
	return OK;
}

Error StreamPeerBuffer::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	if (p_bytes <= 0) {
		r_received = 0;
		return OK;
	}
	int left = data.size() - pointer;
	// At the end of the data this is 0 and the call still returns OK, so callers detect the end by
	// the count, not by the error.
	r_received = MIN(p_bytes, left);
	if (r_received > 0) {
		DVector<uint8_t>::Read r = data.read();
		memcpy(p_buffer, r.ptr() + pointer, r_received);
		pointer += r_received;
	}
	return OK;
}

int StreamPeerBuffer::get_available_bytes() const {
	return data.size() - pointer;
}

void StreamPeerBuffer::seek(int p_pos) {
	ERR_FAIL_COND(p_pos < 0);
	// A position equal to the size is allowed: it is where the next write appends. The reads rely
	// on the position staying within 0 and the size.
	ERR_FAIL_COND(p_pos > data.size());
	pointer = p_pos;
}

int StreamPeerBuffer::get_size() const {
	return data.size();
}

int StreamPeerBuffer::get_pos() const {
	return pointer;
}

void StreamPeerBuffer::resize(int p_size) {
	ERR_FAIL_COND(p_size < 0);
	data.resize(p_size);
	// Shrinking pulls the position back to the new end, so the remaining byte count cannot go
	// negative.
	if (pointer > p_size)
		pointer = p_size;
}

void StreamPeerBuffer::set_data_array(const DVector<uint8_t> &p_data) {
	data = p_data;
	// The old position could lie beyond the end of the new array, so reading restarts at the
	// beginning.
	pointer = 0;
}

DVector<uint8_t> StreamPeerBuffer::get_data_array() const {
	return data;
}

void StreamPeerBuffer::clear() {
	data = DVector<uint8_t>();
	pointer = 0;
}

// Only the bytes carry over: the new buffer starts at position 0 with the default little endian
// order.
Ref<StreamPeerBuffer> StreamPeerBuffer::duplicate() const {
	Ref<StreamPeerBuffer> spb;
	spb.instance();
	spb->data = data;
	spb->data.resize(data.size()); // a copy of its own, not the shared block
	return spb;
}

// Binds just the buffer's own controls. The transfers are bound by StreamPeer and reach this class
// through its virtual methods.
void StreamPeerBuffer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("seek", "pos"), &StreamPeerBuffer::seek);
	ObjectTypeDB::bind_method(_MD("get_size"), &StreamPeerBuffer::get_size);
	ObjectTypeDB::bind_method(_MD("get_pos"), &StreamPeerBuffer::get_pos);
	ObjectTypeDB::bind_method(_MD("resize", "size"), &StreamPeerBuffer::resize);
	ObjectTypeDB::bind_method(_MD("set_data_array", "data"), &StreamPeerBuffer::set_data_array);
	ObjectTypeDB::bind_method(_MD("get_data_array"), &StreamPeerBuffer::get_data_array);
	ObjectTypeDB::bind_method(_MD("clear"), &StreamPeerBuffer::clear);
	ObjectTypeDB::bind_method(_MD("duplicate:StreamPeerBuffer"), &StreamPeerBuffer::duplicate);
}
