#ifndef VX_PACKET_PEER_UDP_POSIX_H
#define VX_PACKET_PEER_UDP_POSIX_H

#include "core/io/packet_peer_udp.h"
#include "drivers/unix/net_socket.h"

// PacketPeerUDP over BSD sockets (POSIX, and Winsock through the Windows
// platform's class of its own name).
class PacketPeerUDPPosix : public PacketPeerUDP {
	OBJ_TYPE(PacketPeerUDPPosix, PacketPeerUDP);

	enum {
		PACKET_BUFFER_SIZE = 65536,
		RECORD_HEAD = 1 + 16 + 2 + 4, // type, address, port, length
	};

	mutable ByteRing rb; // queued datagrams, each a record head then the bytes
	mutable int queue_count = 0;
	mutable uint8_t recv_buffer[PACKET_BUFFER_SIZE];
	mutable uint8_t packet_buffer[PACKET_BUFFER_SIZE];
	mutable IP_Address packet_ip;
	mutable int packet_port = 0;

	NetSocket::Handle sock = NetSocket::INVALID;
	IP_Address::AddrType family = IP_Address::TYPE_NONE;
	bool listening = false;
	volatile int closing = 0; // atomic: close() was called while waiting
	IP_Address peer_addr;
	int peer_port = 0;

	Error _poll(bool p_wait);
	Error _ensure_socket(IP_Address::AddrType p_type);

	static PacketPeerUDP *_create();

public:
	virtual int get_available_packet_count() const;
	virtual Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) const;
	virtual Error put_packet(const uint8_t *p_buffer, int p_buffer_size);
	virtual int get_max_packet_size() const;

	virtual Error listen(int p_port, IP_Address::AddrType p_address_type = IP_Address::TYPE_ANY, int p_recv_buffer_size = 65536);
	virtual void close();
	virtual Error wait();
	virtual bool is_listening() const;
	virtual IP_Address get_packet_address() const;
	virtual int get_packet_port() const;
	virtual void set_send_address(const IP_Address &p_address, int p_port);
	virtual int get_local_port() const;

	static void make_default();

	PacketPeerUDPPosix();
	~PacketPeerUDPPosix();
};

#endif
