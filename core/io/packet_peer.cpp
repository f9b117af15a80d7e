/*
 * Turns a byte stream into packets, and packets into arrays or Variants. PacketPeerStream puts a
 * 4-byte little-endian length before each payload; incoming bytes go through temp_buffer into
 * ring_buffer, where _scan() counts the whole packets and get_packet() takes out the first.
 * PacketPeer builds its array and Variant calls on get_packet() and put_packet(). Polling, sending
 * and the packet handed out share temp_buffer, so a returned pointer holds good only until the
 * next call that polls.
 */
#include "core/io/packet_peer.h"

#include <string.h>

#include "core/globals.h"
#include "core/io/marshalls.h"
#include "core/io/stream_peer_tcp.h"
#include "core/object_type_db.h"

// --- ByteRing ----------------------------------------------------------------

Error ByteRing::resize(int p_size) {
	// Positions wrap with a mask, which works for powers of two only: 8 & 7 is 0 and passes, 12 &
	// 11 is 8 and is refused.
	ERR_FAIL_COND_V(p_size < 2 || (p_size & (p_size - 1)), ERR_INVALID_PARAMETER);
	Error err = data.resize(p_size);
	ERR_FAIL_COND_V(err != OK, err);
	mask = p_size - 1;
	read_pos = write_pos = 0;
	return OK;
}

bool ByteRing::write(const uint8_t *p_src, int p_size) {
	if (p_size > space_left())
		return false;
	uint8_t *d = data.ptrw();
	// The copy splits at the end of the storage: with size 8, write_pos 6 and 5 bytes, 2 go to the
	// end, 3 to the start, and write_pos becomes 11 & 7 = 3.
	int first = MIN(p_size, data.size() - write_pos);
	memcpy(d + write_pos, p_src, first);
	memcpy(d, p_src + first, p_size - first);
	write_pos = (write_pos + p_size) & mask;
	return true;
}

// Copies without consuming: read_pos stays, so _scan() can look at a length far behind the front
// by its p_offset.
bool ByteRing::peek(uint8_t *p_dst, int p_offset, int p_size) const {
	if (p_offset + p_size > data_left())
		return false;
	const uint8_t *d = data.ptr();
	int from = (read_pos + p_offset) & mask;
	int first = MIN(p_size, data.size() - from);
	memcpy(p_dst, d + from, first);
	memcpy(p_dst + first, d, p_size - first);
	return true;
}

// --- PacketPeer --------------------------------------------------------------

Error PacketPeer::get_packet_buffer(DVector<uint8_t> &r_buffer) const {
	const uint8_t *buffer = nullptr;
	int buffer_size = 0;
	Error err = get_packet(&buffer, buffer_size);
	if (err)
		return err;
	// Emptied before the size test, so an empty packet gives an empty array; a failed get_packet()
	// leaves the caller's array as it was.
	r_buffer = DVector<uint8_t>();
	if (buffer_size == 0)
		return OK;
	err = r_buffer.resize_for_overwrite(buffer_size);
	ERR_FAIL_COND_V(err != OK, err);
	DVector<uint8_t>::Write w = r_buffer.write();
	memcpy(w.ptr(), buffer, buffer_size);
	return OK;
}

Error PacketPeer::put_packet_buffer(const DVector<uint8_t> &p_buffer) {
	int len = p_buffer.size();
	if (len == 0)
		return OK;
	DVector<uint8_t>::Read r = p_buffer.read();
	return put_packet(r.ptr(), len);
}

Error PacketPeer::get_var(Variant &r_variant) const {
	const uint8_t *buffer = nullptr;
	int buffer_size = 0;
	Error err = get_packet(&buffer, buffer_size);
	if (err)
		return err;
	return decode_variant(r_variant, buffer, buffer_size);
}

Error PacketPeer::put_var(const Variant &p_packet) {
	int len = 0;
	Error err = encode_variant(p_packet, nullptr, len); // first pass: the size
	if (err)
		return err;
	if (len == 0)
		return OK;
	Vector<uint8_t> buf;
	err = buf.resize(len);
	ERR_FAIL_COND_V(err != OK, err);
	err = encode_variant(p_packet, buf.ptrw(), len);
	ERR_FAIL_COND_V(err, err);
	return put_packet(buf.ptr(), len);
}

Variant PacketPeer::_bnd_get_var() {
	Variant var;
	// The script gets only the value, so the error is kept aside; _get_packet() writes the same
	// field, and the next get of either kind replaces it.
	last_get_error = get_var(var);
	return var;
}

Error PacketPeer::_bnd_put_var(const Variant &p_var) {
	return put_var(p_var);
}

DVector<uint8_t> PacketPeer::_get_packet() {
	DVector<uint8_t> raw;
	last_get_error = get_packet_buffer(raw);
	return raw;
}

Error PacketPeer::_put_packet(const DVector<uint8_t> &p_buffer) {
	return put_packet_buffer(p_buffer);
}

void PacketPeer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_var:Variant"), &PacketPeer::_bnd_get_var);
	ObjectTypeDB::bind_method(_MD("put_var", "var:Variant"), &PacketPeer::_bnd_put_var);
	ObjectTypeDB::bind_method(_MD("get_packet"), &PacketPeer::_get_packet);
	ObjectTypeDB::bind_method(_MD("put_packet", "buffer"), &PacketPeer::_put_packet);
	ObjectTypeDB::bind_method(_MD("get_packet_error"), &PacketPeer::_get_packet_error);
	ObjectTypeDB::bind_method(_MD("get_available_packet_count"), &PacketPeer::get_available_packet_count);
}

// --- PacketPeerStream --------------------------------------------------------

Error PacketPeerStream::_poll_buffer() const {
	ERR_FAIL_COND_V(peer.is_null(), ERR_UNCONFIGURED);
	// never more than the temporary buffer holds, whatever room the ring has
	int want = MIN(ring_buffer.space_left(), temp_buffer.size());
	if (want <= 0)
		return OK;
	int read = 0;
	uint8_t *tmp = const_cast<uint8_t *>(temp_buffer.ptr());
	Error err = peer->get_partial_data(tmp, want, read);
	if (err)
		return err;
	if (read > 0)
		ring_buffer.write(tmp, read);
	return OK;
}

// Resumes at scanned_bytes, so packets already counted are not walked again. With 20 bytes held
// and lengths 5 and 10, the first packet takes 9 bytes; of the 11 left, 7 follow the second
// length, so the count stays 1.
int PacketPeerStream::_scan() const {
	const int max_payload = temp_buffer.size() - 4;
	int left = ring_buffer.data_left();
	while (left - scanned_bytes >= 4) {
		uint8_t lbuf[4];
		ring_buffer.peek(lbuf, scanned_bytes, 4);
		uint32_t len = decode_uint32(lbuf);
		// Compared unsigned, before any cast: a length above the int range would turn negative and
		// pass as small.
		if (len > (uint32_t)max_payload)
			return -1;
		if (left - scanned_bytes - 4 < (int)len)
			break;
		scanned_bytes += 4 + (int)len;
		scanned_packets++;
	}
	return scanned_packets;
}

// Lengths are the only packet borders, so after a bad one there is no place to resume. Later calls
// find no peer and get ERR_UNCONFIGURED from _poll_buffer().
void PacketPeerStream::_drop_broken_stream() const {
	ERR_PRINT("Packet stream: a packet longer than the input buffer; the stream is dropped.");
	StreamPeerTCP *tcp = Object::cast_to<StreamPeerTCP>(peer.ptr());
	if (tcp)
		tcp->disconnect();
	peer = Ref<StreamPeer>();
	ring_buffer.clear();
	scanned_packets = scanned_bytes = 0;
}

int PacketPeerStream::get_available_packet_count() const {
	_poll_buffer();
	int count = _scan();
	if (count < 0) {
		_drop_broken_stream();
		return 0;
	}
	return count;
}

Error PacketPeerStream::get_packet(const uint8_t **r_buffer, int &r_buffer_size) const {
	// a failed poll still leaves the packets that arrived before it
	Error err = _poll_buffer();
	if (peer.is_null())
		return err;
	int count = _scan();
	if (count < 0) {
		_drop_broken_stream();
		return ERR_INVALID_DATA;
	}
	if (count == 0 && err)
		return err;

	int remaining = ring_buffer.data_left();
	ERR_FAIL_COND_V(remaining<4, ERR_UNAVAILABLE);
	uint8_t lbuf[4];
	ring_buffer.peek(lbuf, 0, 4);
	remaining -= 4;
	uint32_t len = decode_uint32(lbuf);
	ERR_FAIL_COND_V(remaining<(int)len, ERR_UNAVAILABLE);

	uint8_t *tmp = const_cast<uint8_t *>(temp_buffer.ptr());
	ring_buffer.peek(tmp, 4, (int)len);
	ring_buffer.advance(4 + (int)len);
	// Both counters are relative to the front of the ring, so they must shrink together with
	// advance().
	scanned_packets--;
	scanned_bytes -= 4 + (int)len;
	*r_buffer = tmp;
	r_buffer_size = (int)len;
	return OK;
}

Error PacketPeerStream::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	// Polling comes first because it writes into temp_buffer, where the outgoing packet is built
	// below.
	Error err = _poll_buffer();
	if (err)
		return err;
	if (p_buffer_size == 0)
		return OK;
	ERR_FAIL_COND_V(p_buffer_size<0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_buffer_size+4 > temp_buffer.size(), ERR_INVALID_PARAMETER);
	uint8_t *tmp = temp_buffer.ptrw();
	encode_uint32((uint32_t)p_buffer_size, tmp);
	memcpy(tmp + 4, p_buffer, p_buffer_size);
	return peer->put_data(tmp, p_buffer_size + 4);
}

int PacketPeerStream::get_max_packet_size() const {
	return temp_buffer.size();
}

void PacketPeerStream::set_stream_peer(const Ref<StreamPeer> &p_peer) {
	ERR_FAIL_COND(p_peer.is_null());
	// Setting the same peer again keeps the bytes and counts already gathered.
	if (p_peer.ptr() != peer.ptr()) {
		ring_buffer.clear(); // the bytes of another stream are not this one's
		scanned_packets = scanned_bytes = 0;
	}
	peer = p_peer;
}

static int _next_power_of_2(int p_value) {
	int p = 1;
	while (p < p_value)
		p <<= 1;
	return p;
}

void PacketPeerStream::set_input_buffer_max_size(int p_max_size) {
	// Resizing the ring resets its positions, which would lose unread bytes.
	ERR_FAIL_COND(ring_buffer.data_left());
	// At the limit, temp becomes 1 << 29 and the ring 1 << 30, which still fit an int. A size of
	// 1000 gives 1024 and 2048.
	ERR_FAIL_COND(p_max_size < 0 || p_max_size > (1 << 28));
	// the temporary buffer holds one packet with its length; the ring holds
	// twice that, so that a whole packet always fits behind a partial one
	int temp = _next_power_of_2(p_max_size + 4);
	if (ring_buffer.resize(temp * 2) != OK || temp_buffer.resize(temp) != OK)
		ERR_PRINT("Packet stream: could not allocate the buffers.");
	scanned_packets = scanned_bytes = 0;
}

void PacketPeerStream::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_stream_peer", "peer"), &PacketPeerStream::set_stream_peer);
}

PacketPeerStream::PacketPeerStream() {
	// The setting is an exponent: 16 gives a 65536-byte temporary buffer and a ring of 131072;
	// values outside 8 to 28 fall back to 16.
	int rbsize = GLOBAL_DEF("core/packet_stream_peer_max_buffer_po2", 16);
	if (rbsize < 8 || rbsize > 28)
		rbsize = 16;
	ring_buffer.resize(1 << (rbsize + 1));
	temp_buffer.resize(1 << rbsize);
}
