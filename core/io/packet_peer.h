#ifndef VX_PACKET_PEER_H
#define VX_PACKET_PEER_H

#include "core/io/stream_peer.h"
#include "core/vector.h"

// A power-of-two ring of bytes; one byte always stays free, so a ring of
// size n holds at most n - 1 bytes.
class ByteRing {
	Vector<uint8_t> data;
	int mask = 0;
	int read_pos = 0;
	int write_pos = 0;

public:
	Error resize(int p_size); // p_size must be a power of two; empties the ring
	int size() const { return data.size(); }
	int data_left() const { return (write_pos - read_pos) & mask; }
	int space_left() const { return data.size() ? mask - data_left() : 0; }
	void clear() { read_pos = write_pos = 0; }

	// Appends p_size bytes (false when they do not fit; nothing is written).
	bool write(const uint8_t *p_src, int p_size);
	// Copies p_size bytes starting p_offset bytes after the read position,
	// without consuming them (false when they are not all there).
	bool peek(uint8_t *p_dst, int p_offset, int p_size) const;
	void advance(int p_size) { read_pos = (read_pos + p_size) & mask; }
};

// Whole messages.
class PacketPeer : public Reference {
	OBJ_TYPE(PacketPeer, Reference);

	Variant _bnd_get_var();
	Error _bnd_put_var(const Variant &p_var);
	DVector<uint8_t> _get_packet();
	Error _put_packet(const DVector<uint8_t> &p_buffer);
	Error _get_packet_error() const { return last_get_error; }

	mutable Error last_get_error = OK;

protected:
	static void _bind_methods();

public:
	virtual int get_available_packet_count() const = 0;
	// The bytes stay valid until the next call on this peer.
	virtual Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) const = 0;
	virtual Error put_packet(const uint8_t *p_buffer, int p_buffer_size) = 0;
	virtual int get_max_packet_size() const = 0;

	virtual Error get_packet_buffer(DVector<uint8_t> &r_buffer) const;
	virtual Error put_packet_buffer(const DVector<uint8_t> &p_buffer);

	virtual Error get_var(Variant &r_variant) const;
	virtual Error put_var(const Variant &p_packet);

	PacketPeer() {}
};

// Messages over any stream: each is a 32-bit little-endian length, then
// that many bytes.
//
// A length that cannot fit the input buffer can never be read: the stream
// is then taken as broken, the peer is dropped (a TCP peer is disconnected
// first) and ERR_INVALID_DATA is returned.
class PacketPeerStream : public PacketPeer {
	OBJ_TYPE(PacketPeerStream, PacketPeer);

	mutable Ref<StreamPeer> peer;
	mutable ByteRing ring_buffer;
	mutable Vector<uint8_t> temp_buffer; // one packet in or out, with its length
	// Complete packets found ahead of the read position, and the bytes they
	// take, so that counting does not walk the same packets again.
	mutable int scanned_packets = 0;
	mutable int scanned_bytes = 0;

	Error _poll_buffer() const;
	int _scan() const; // counts the complete packets, refusing impossible lengths
	void _drop_broken_stream() const;

protected:
	static void _bind_methods();

public:
	virtual int get_available_packet_count() const;
	virtual Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) const;
	virtual Error put_packet(const uint8_t *p_buffer, int p_buffer_size);
	virtual int get_max_packet_size() const;

	void set_stream_peer(const Ref<StreamPeer> &p_peer);
	Ref<StreamPeer> get_stream_peer() const { return peer; }
	// Room for packets of up to p_max_size bytes (only while nothing is
	// buffered).
	void set_input_buffer_max_size(int p_max_size);
	int get_input_buffer_size() const { return ring_buffer.size(); }

	PacketPeerStream();
};

#endif
