/*
 * Checks typed reads and writes on an in-memory stream, and the packet framing built on top of it,
 * without any socket. StreamPeerBuffer has one position for both reading and writing, so tests
 * seek back to 0 before they read what they wrote. Framed puts a PacketPeerStream over such a
 * buffer and lets a test hand over bytes in pieces of its choice, which is how half-arrived
 * headers and payloads are produced. Refused calls are checked by their error code, by the logged
 * condition and by the state they leave behind.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/io/packet_peer.h"
#include "core/io/stream_peer.h"
#include "tests/harness/error_capture.h"
#include "tests/net/net_test.h"

using namespace net_test;

// Returns the whole content whatever the current position is, as ints so that a failed comparison
// prints numbers and not characters.
static std::vector<int> buffer_bytes(const Ref<StreamPeerBuffer> &p_buf) {
	std::vector<int> out;
	DVector<uint8_t> d = p_buf->get_data_array();
	for (int i = 0; i < d.size(); i++)
		out.push_back(d[i]);
	return out;
}

TEST(StreamPeer, TypedValuesInBothByteOrders) {
	for (bool big : { false, true }) {
		Ref<StreamPeerBuffer> b;
		b.instance();
		b->set_big_endian(big);
		b->put_u16(0x0102);
		// Two bytes written as 0x0102 come out as 1, 2 in big endian and as 2, 1 in little endian.
		EXPECT_EQ(buffer_bytes(b), big ? std::vector<int>({ 1, 2 }) : std::vector<int>({ 2, 1 }));
		b->put_8(-2);
		b->put_u8(200);
		b->put_16(-300);
		b->put_32(-70000);
		b->put_u32(0xDEADBEEF);
		b->put_64(-5000000000LL);
		b->put_u64(0x0102030405060708ULL);
		b->put_float(1.5f);
		b->put_double(-2.25);
		// The reads below must follow the order and widths of the writes, 42 bytes in all, since
		// the stream stores no type information.
		b->seek(0);
		EXPECT_EQ(b->get_u16(), 0x0102);
		EXPECT_EQ(b->get_8(), -2);
		EXPECT_EQ(b->get_u8(), 200);
		EXPECT_EQ(b->get_16(), -300);
		EXPECT_EQ(b->get_32(), -70000);
		EXPECT_EQ(b->get_u32(), 0xDEADBEEFu);
		EXPECT_EQ(b->get_64(), -5000000000LL);
		EXPECT_EQ(b->get_u64(), 0x0102030405060708ULL);
		// 1.5 and -2.25 have exact binary forms, so plain equality is right here.
		EXPECT_EQ(b->get_float(), 1.5f);
		EXPECT_EQ(b->get_double(), -2.25);
		EXPECT_EQ(b->get_available_bytes(), 0);
		// a read past the end yields 0
		EXPECT_EQ(b->get_u32(), 0u);
	}
	Ref<StreamPeerBuffer> b;
	b.instance();
	b->set_data_array(raw("\x01\x02"));
	// Little endian is the default, so the same two bytes read as 0x0201 now and as 0x0102 after
	// the switch.
	EXPECT_EQ(b->get_u16(), 0x0201);
	b->seek(0);
	b->set_big_endian(true);
	EXPECT_EQ(b->get_u16(), 0x0102);
}

TEST(StreamPeer, StringsAndValues) {
	Ref<StreamPeerBuffer> b;
	b.instance();
	b->put_utf8_string(String::utf8("\xc3\xa9")); // one two-byte character
	// The prefix is a 32-bit count of bytes, not of characters: one character gives a length of 2
	// and then its two bytes.
	EXPECT_EQ(buffer_bytes(b), std::vector<int>({ 2, 0, 0, 0, 0xc3, 0xa9 }));
	b->seek(0);
	EXPECT_EQ(b->get_u32(), 2u);
	EXPECT_EQ(s(b->get_utf8_string(2)), "\xc3\xa9");

	b->clear();
	b->put_data((const uint8_t *)"abc", 3);
	b->seek(0);
	EXPECT_EQ(s(b->get_string(3)), "abc");

	b->clear();
	Array a;
	a.push_back(5);
	a.push_back("five");
	b->put_var(a);
	b->seek(0);
	Variant back = b->get_var();
	ASSERT_EQ(back.get_type(), Variant::ARRAY);
	EXPECT_EQ(s(String(Array(back)[1])), "five");

	ErrorCapture errors;
	EXPECT_EQ(s(b->get_string(-1)), "");
	EXPECT_TRUE(errors.has("Condition ' p_bytes<0 ' is true. returned: String()"));
	b->seek(0);
	// A string that cannot be read in full comes back empty, not cut short.
	EXPECT_EQ(s(b->get_string(1000)), "");
	EXPECT_TRUE(errors.has("Condition ' err!=OK ' is true. returned: String()"));
	// a hostile length (negative on the wire) reads nothing more
	b->clear();
	b->put_32(-8);
	b->put_32(1234);
	b->seek(0);
	EXPECT_EQ(b->get_var().get_type(), Variant::NIL);
	// Of the 8 bytes written, only the length was consumed. The 1234 behind it is still there, so
	// a bad length did not drag other data along.
	EXPECT_EQ(b->get_available_bytes(), 4);
}

TEST(StreamPeerBuffer, PartialReadsSeekAndScriptForms) {
	Ref<StreamPeerBuffer> b;
	b.instance();
	b->set_data_array(raw("xyz"));
	b->seek(1);
	uint8_t buf[5];
	// Starts at -1 so that a call that never sets the count cannot look right.
	int got = -1;
	EXPECT_EQ(b->get_partial_data(buf, 5, got), OK);
	// From position 1 of "xyz" just two bytes remain, and a partial read treats that as success
	// where get_data below reports an error.
	EXPECT_EQ(got, 2);
	b->seek(1);
	EXPECT_EQ(b->get_data(buf, 5), ERR_INVALID_PARAMETER);
	EXPECT_EQ(b->get_pos(), 3); // what was there was consumed
	{
		ErrorCapture errors;
		// The size is 3, so 4 is refused while 3 itself, the end, would be allowed. Both refused
		// seeks leave the position alone.
		b->seek(4);
		EXPECT_TRUE(errors.has("Condition ' p_pos > data.size() ' is true."));
		b->seek(-1);
		EXPECT_TRUE(errors.has("Condition ' p_pos < 0 ' is true."));
		EXPECT_EQ(b->get_pos(), 3);
	}

	b->seek(0);
	// The script form cannot fill a caller's buffer, so it returns an array with the error first
	// and the data second.
	Array r = b->call("get_data", 2);
	EXPECT_EQ(int(r[0]), OK);
	EXPECT_EQ(bytes_text(r[1]), "xy");
	r = b->call("get_partial_data", 10);
	EXPECT_EQ(bytes_text(r[1]), "z");
	// The position is at the end after reading "z", so the write extends the buffer from 3 to 5
	// bytes. The second element is the number of bytes written.
	r = b->call("put_partial_data", raw("12"));
	EXPECT_EQ(int(r[1]), 2);
	EXPECT_EQ(b->get_size(), 5);

	Ref<StreamPeerBuffer> copy = b->duplicate();
	b->seek(0);
	// Overwrites the first byte of the original; the copy must keep its "x", which shows that the
	// two do not share data.
	b->put_u8('Q');
	EXPECT_EQ(bytes_text(copy->get_data_array()), "xyz12");
	b->resize(2);
	EXPECT_EQ(b->get_size(), 2);
}

// A packet stream over an in-memory stream that the test fills.
struct Framed {
	Ref<StreamPeerBuffer> wire;
	Ref<PacketPeerStream> pps;
	Framed() {
		wire.instance();
		pps.instance();
		pps->set_stream_peer(wire);
	}
	void feed(const std::string &p_bytes) {
		// The buffer's single position is also where the packet stream reads next. It is saved and
		// put back around the append, or the reader would skip the bytes just added.
		int pos = wire->get_pos();
		wire->seek(wire->get_size());
		wire->put_data((const uint8_t *)p_bytes.data(), (int)p_bytes.size());
		wire->seek(pos);
	}
	// Builds the wire form by hand, independently of the class under test: four length bytes,
	// lowest first, then the payload. Ten characters give 10, 0, 0, 0 and the text.
	static std::string frame(const std::string &p_payload) {
		uint32_t n = (uint32_t)p_payload.size();
		std::string f;
		for (int i = 0; i < 4; i++)
			f.push_back((char)((n >> (8 * i)) & 0xFF));
		return f + p_payload;
	}
};

TEST(PacketPeerStream, CountsAndReadsWholePacketsOnly) {
	Framed f;
	// One whole packet and the first three of the four length bytes of the next. The explicit size
	// is needed because the string contains zero bytes.
	f.feed(Framed::frame("0123456789") + std::string("\x05\x00\x00", 3));
	EXPECT_EQ(f.pps->get_available_packet_count(), 1);
	const uint8_t *data = nullptr;
	int size = 0;
	ASSERT_EQ(f.pps->get_packet(&data, size), OK);
	EXPECT_EQ(std::string((const char *)data, size), "0123456789");
	{
		ErrorCapture errors;
		EXPECT_EQ(f.pps->get_packet(&data, size), ERR_UNAVAILABLE);
		EXPECT_TRUE(errors.has("Condition ' remaining<4 ' is true. returned: ERR_UNAVAILABLE"));
	}
	// the rest of the second packet arrives: nothing was lost
	f.feed(std::string("\x00", 1) + "abcd");
	// The length, 5, is now complete but only four payload bytes are there, so the packet does not
	// count yet.
	EXPECT_EQ(f.pps->get_available_packet_count(), 0);
	{
		ErrorCapture errors;
		EXPECT_EQ(f.pps->get_packet(&data, size), ERR_UNAVAILABLE);
		EXPECT_TRUE(errors.has("Condition ' remaining<(int)len ' is true. returned: ERR_UNAVAILABLE"));
	}
	f.feed("e" + Framed::frame("x") + Framed::frame(""));
	// The "e" completes the waiting packet, and the empty one counts as a packet as well.
	EXPECT_EQ(f.pps->get_available_packet_count(), 3);
	ASSERT_EQ(f.pps->get_packet(&data, size), OK);
	EXPECT_EQ(std::string((const char *)data, size), "abcde");
	EXPECT_EQ(f.pps->get_available_packet_count(), 2);
	DVector<uint8_t> p = f.pps->call("get_packet");
	EXPECT_EQ(bytes_text(p), "x");
	// The script form of get_packet returns just the data, so its error has to be asked for
	// separately.
	EXPECT_EQ(int(f.pps->call("get_packet_error")), OK);
}

TEST(PacketPeerStream, OutgoingSizeLimitsAndValues) {
	Framed f;
	EXPECT_EQ(f.pps->get_max_packet_size(), 65536);
	std::vector<uint8_t> big(65533, 7);
	{
		ErrorCapture errors;
		// The limit includes the four length bytes: 65533 + 4 is 65537, one too many, while 65532
		// below fills the 65536 exactly.
		EXPECT_EQ(f.pps->put_packet(big.data(), 65533), ERR_INVALID_PARAMETER);
		EXPECT_TRUE(errors.has("Condition ' p_buffer_size+4 > temp_buffer.size() ' is true. returned: ERR_INVALID_PARAMETER"));
		EXPECT_EQ(f.pps->put_packet(big.data(), -1), ERR_INVALID_PARAMETER);
		EXPECT_TRUE(errors.has("Condition ' p_buffer_size<0 ' is true. returned: ERR_INVALID_PARAMETER"));
	}
	EXPECT_EQ(f.pps->put_packet(big.data(), 0), OK);
	// An empty packet is accepted but puts nothing on the wire, not even a length.
	EXPECT_EQ(f.wire->get_size(), 0);
	EXPECT_EQ(f.pps->put_packet(big.data(), 65532), OK);
	EXPECT_EQ(f.wire->get_size(), 65536);

	// the largest packet comes back whole through a fresh reader (its ring
	// has room for it, so the reader does not stall)
	Framed g;
	// Writing has left the position of the first buffer at its end, so the bytes go to a new one
	// that is read from the start.
	g.wire->set_data_array(f.wire->get_data_array());
	ASSERT_EQ(g.pps->get_available_packet_count(), 1);
	const uint8_t *data;
	int size;
	ASSERT_EQ(g.pps->get_packet(&data, size), OK);
	EXPECT_EQ(size, 65532);

	Framed v;
	Dictionary d;
	d["k"] = 3;
	EXPECT_EQ(v.pps->put_var(d), OK);
	Framed w;
	w.wire->set_data_array(v.wire->get_data_array());
	Variant back;
	ASSERT_EQ(w.pps->get_var(back), OK);
	EXPECT_EQ(int(Dictionary(back)["k"]), 3);
}

TEST(PacketPeerStream, InputBufferResizing) {
	Framed f;
	f.pps->set_input_buffer_max_size(1000);
	// 1000 is not kept as given: the largest packet becomes 1024, the next power of two, and the
	// input buffer twice that.
	EXPECT_EQ(f.pps->get_input_buffer_size(), 2048);
	EXPECT_EQ(f.pps->get_max_packet_size(), 1024);
	// many packets of the largest size, read while they arrive in pieces
	std::string payload(1020, 'p');
	std::string wire;
	for (int i = 0; i < 20; i++)
		wire += Framed::frame(payload);
	int got = 0;
	// A frame is 1020 + 4 = 1024 bytes, so pieces of 700 cut through frames: the first piece
	// completes none, the second makes 1400 and completes one with 376 bytes to spare. The last
	// piece is shorter, which substr handles.
	for (size_t off = 0; off < wire.size(); off += 700) {
		f.feed(wire.substr(off, 700));
		const uint8_t *data;
		int size;
		while (f.pps->get_available_packet_count() > 0) {
			ASSERT_EQ(f.pps->get_packet(&data, size), OK);
			EXPECT_EQ(size, 1020);
			got++;
		}
	}
	EXPECT_EQ(got, 20);

	f.feed(std::string("\x01\x00", 2));
	// Called for its side effect: it moves the two bytes from the stream into the ring buffer.
	// Resizing is then refused, since those bytes are still waiting to be read.
	f.pps->get_available_packet_count();
	ErrorCapture errors;
	f.pps->set_input_buffer_max_size(10);
	EXPECT_TRUE(errors.has("Condition ' ring_buffer.data_left() ' is true."));
	EXPECT_EQ(f.pps->get_input_buffer_size(), 2048);
}

TEST(PacketPeerStream, RefusesImpossibleLengths) {
	// a length above the largest packet, and one with the top bit set (a
	// negative number if read as signed)
	for (const std::string &len : { std::string("\xfd\xff\x00\x00", 4), std::string("\xff\xff\xff\xff", 4) }) {
		// The first length is 65533, one above the largest payload of 65532; the second is
		// 4294967295, or -1 as a signed number, which would slip under a plain upper limit.
		Framed f;
		f.feed(len + "junk");
		ErrorCapture errors;
		const uint8_t *data;
		int size;
		EXPECT_EQ(f.pps->get_packet(&data, size), ERR_INVALID_DATA);
		EXPECT_TRUE(f.pps->get_stream_peer().is_null()); // dropped
		EXPECT_EQ(f.pps->get_available_packet_count(), 0);
		// After an impossible length there is no way to find the next packet, so the stream is let
		// go and the error changes from invalid data to unconfigured.
		EXPECT_EQ(f.pps->get_packet(&data, size), ERR_UNCONFIGURED);
	}
	Ref<PacketPeerStream> none;
	none.instance();
	ErrorCapture errors;
	Variant v;
	EXPECT_EQ(none->get_var(v), ERR_UNCONFIGURED);
	EXPECT_TRUE(errors.has("Condition ' peer.is_null() ' is true. returned: ERR_UNCONFIGURED"));
	none->set_stream_peer(Ref<StreamPeer>());
	EXPECT_TRUE(errors.has("Condition ' p_peer.is_null() ' is true."));
}
