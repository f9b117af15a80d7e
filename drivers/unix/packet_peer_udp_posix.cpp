/*
 * Sends and receives UDP datagrams through one NetSocket handle, queueing what arrives in a byte
 * ring. Incoming data moves only when a caller asks: the packet count, get_packet and wait all go
 * through _poll, which reads the socket until nothing more is there and appends a record per
 * datagram, keeping queue_count in step. get_packet takes the oldest record off and remembers its
 * sender for the address and port getters. Receiving needs listen first, while sending needs only
 * set_send_address, since put_packet opens a socket on demand.
 */
#include "drivers/unix/packet_peer_udp_posix.h"

#include <string.h>

#include "core/error_macros.h"
#include "core/io/marshalls.h"
#include "core/os/os.h"

// Upper bound on one sleep in _poll, which looks at closing between sleeps; a silent wait with a
// timeout of 70 sleeps 50 and then 20.
static const int WAIT_SLICE_MSEC = 50;

PacketPeerUDP *PacketPeerUDPPosix::_create() {
	return memnew(PacketPeerUDPPosix);
}

void PacketPeerUDPPosix::make_default() {
	PacketPeerUDP::set_create_func(_create);
}

int PacketPeerUDPPosix::get_available_packet_count() const {
	const_cast<PacketPeerUDPPosix *>(this)->_poll(false);
	return queue_count;
}

// The returned pointer leads into packet_buffer, so its bytes last only until the next successful
// call.
Error PacketPeerUDPPosix::get_packet(const uint8_t **r_buffer, int &r_buffer_size) const {
	const_cast<PacketPeerUDPPosix *>(this)->_poll(false);
	if (queue_count == 0)
		return ERR_UNAVAILABLE;
	uint8_t head[RECORD_HEAD];
	// The head is peeked first because its length field says how much follows. The ring advances
	// past both parts together: a 100-byte datagram takes 23 + 100 = 123 bytes.
	rb.peek(head, 0, RECORD_HEAD);
	packet_ip = IP_Address();
	packet_ip.type = (IP_Address::AddrType)head[0];
	memcpy(packet_ip.field8, head + 1, 16);
	packet_port = decode_uint16(head + 17);
	int size = (int)decode_uint32(head + 19);
	rb.peek(packet_buffer, RECORD_HEAD, size);
	rb.advance(RECORD_HEAD + size);
	queue_count--;
	*r_buffer = packet_buffer;
	r_buffer_size = size;
	return OK;
}

// An open socket is kept whatever p_type asks for, so put_packet has to check the destination
// against family.
Error PacketPeerUDPPosix::_ensure_socket(IP_Address::AddrType p_type) {
	if (sock != NetSocket::INVALID)
		return OK;
	sock = NetSocket::open(NetSocket::UDP, p_type, &family);
	ERR_FAIL_COND_V(sock == NetSocket::INVALID, ERR_CANT_CREATE);
	NetSocket::set_broadcast(sock, true);
	return OK;
}

Error PacketPeerUDPPosix::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	ERR_FAIL_COND_V(!peer_addr.is_valid(), ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(p_buffer_size < 0 || p_buffer_size > PACKET_BUFFER_SIZE, ERR_INVALID_PARAMETER);
	// not listening: an unbound socket of the address's own family
	Error err = _ensure_socket(peer_addr.type);
	if (err)
		return err;
	if (family == IP_Address::TYPE_IPV4 && peer_addr.unmapped().type != IP_Address::TYPE_IPV4)
		return ERR_INVALID_PARAMETER; // an IPv6 destination from an IPv4 socket
	NetSocket::Result r = NetSocket::sendto(sock, family, p_buffer, p_buffer_size, peer_addr, (uint16_t)peer_port);
	if (r == NetSocket::RESULT_WOULD_BLOCK)
		return ERR_BUSY;
	return r == NetSocket::RESULT_OK ? OK : FAILED;
}

int PacketPeerUDPPosix::get_max_packet_size() const {
	return 512; // what is safe to send as one datagram anywhere
}

// Largest power of two not above p_value, and 1 for anything below 2: 100 gives 64.
static int _highest_power_of_2(int p_value) {
	int p = 1;
	while (p * 2 <= p_value)
		p <<= 1;
	return p;
}

Error PacketPeerUDPPosix::listen(int p_port, IP_Address::AddrType p_address_type, int p_recv_buffer_size) {
	ERR_FAIL_COND_V(p_address_type > IP_Address::TYPE_ANY || p_address_type < IP_Address::TYPE_NONE, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_recv_buffer_size < 0 || p_recv_buffer_size > (1 << 26), ERR_INVALID_PARAMETER);
	// Without this, _ensure_socket would keep an earlier socket and bind would be tried on that
	// one.
	close();
	Error err = _ensure_socket(p_address_type == IP_Address::TYPE_NONE ? IP_Address::TYPE_ANY : p_address_type);
	if (err)
		return err;
	if (NetSocket::bind(sock, family, IP_Address(), (uint16_t)p_port) != NetSocket::RESULT_OK) {
		close();
		return ERR_UNAVAILABLE;
	}
	OS::get_singleton()->print("UDP Connection listening on port %i\n", (int)NetSocket::local_port(sock));
	// room for at least one datagram of the largest size with its record
	int size = _highest_power_of_2(MAX(p_recv_buffer_size, 1)) * 2;
	// The default 65536 has become 131072, enough for 65536 + 23 + 1 = 65560; a request of 1
	// starts at 2 and doubles up to the same 131072.
	while (size < PACKET_BUFFER_SIZE + RECORD_HEAD + 1)
		size <<= 1;
	err = rb.resize(size);
	ERR_FAIL_COND_V(err != OK, err);
	queue_count = 0;
	listening = true;
	return OK;
}

void PacketPeerUDPPosix::close() {
	__atomic_store_n(&closing, 1, __ATOMIC_RELEASE);
	if (sock != NetSocket::INVALID)
		NetSocket::close(sock);
	sock = NetSocket::INVALID;
	listening = false;
	rb.clear();
	queue_count = 0;
}

// OK without p_wait says only that the socket was drained; with p_wait it also means that a
// datagram is queued.
Error PacketPeerUDPPosix::_poll(bool p_wait) {
	if (!listening || sock == NetSocket::INVALID)
		return FAILED;
	uint64_t start = NetSocket::ticks_msec();
	while (true) {
		int received = 0;
		IP_Address ip;
		uint16_t port = 0;
		NetSocket::Result r = NetSocket::recvfrom(sock, recv_buffer, sizeof(recv_buffer), &received, &ip, &port);
		if (r == NetSocket::RESULT_OK) {
			// A record goes in whole or not at all, since get_packet expects the full length after
			// each head.
			if (rb.space_left() < RECORD_HEAD + received)
				continue; // the queue is full: the datagram is dropped
			uint8_t head[RECORD_HEAD];
			head[0] = (uint8_t)ip.type;
			memcpy(head + 1, ip.field8, 16);
			encode_uint16(port, head + 17);
			encode_uint32((uint32_t)received, head + 19);
			rb.write(head, RECORD_HEAD);
			rb.write(recv_buffer, received);
			queue_count++;
			continue;
		}
		if (r == NetSocket::RESULT_ERROR)
			return FAILED;
		// nothing more has arrived
		if (!p_wait || queue_count > 0)
			return OK;
		if (__atomic_load_n(&closing, __ATOMIC_ACQUIRE))
			return ERR_UNAVAILABLE;
		int slice = WAIT_SLICE_MSEC;
		if (wait_timeout_msec > 0) {
			uint64_t elapsed = NetSocket::ticks_msec() - start;
			if (elapsed >= (uint64_t)wait_timeout_msec)
				return ERR_TIMEOUT;
			slice = MIN(slice, (int)(wait_timeout_msec - elapsed));
		}
		if (NetSocket::wait(sock, NetSocket::WAIT_READ, slice) < 0)
			return FAILED;
	}
}

Error PacketPeerUDPPosix::wait() {
	// listen() goes through close(), which leaves closing at 1; unless cleared here, a wait on an
	// empty queue would end at once with ERR_UNAVAILABLE.
	__atomic_store_n(&closing, 0, __ATOMIC_RELEASE);
	return _poll(true);
}

bool PacketPeerUDPPosix::is_listening() const {
	return listening;
}

IP_Address PacketPeerUDPPosix::get_packet_address() const {
	return packet_ip;
}

int PacketPeerUDPPosix::get_packet_port() const {
	return packet_port;
}

void PacketPeerUDPPosix::set_send_address(const IP_Address &p_address, int p_port) {
	peer_addr = p_address;
	peer_port = p_port;
}

// Asks the socket, so after listening on port 0 this gives the port the system chose.
int PacketPeerUDPPosix::get_local_port() const {
	if (sock == NetSocket::INVALID)
		return 0;
	return NetSocket::local_port(sock);
}

PacketPeerUDPPosix::PacketPeerUDPPosix() {
}

PacketPeerUDPPosix::~PacketPeerUDPPosix() {
	close();
}
