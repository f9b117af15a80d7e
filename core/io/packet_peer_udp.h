#ifndef VX_PACKET_PEER_UDP_H
#define VX_PACKET_PEER_UDP_H

#include "core/io/ip_address.h"
#include "core/io/packet_peer.h"

// Datagrams. Received ones are queued with their sender until read; the
// platform supplies the implementation through the creation function.
//
// wait() blocks until a datagram is queued or the wait timeout passes
// (ERR_TIMEOUT; 0: no limit).
class PacketPeerUDP : public PacketPeer {
	OBJ_TYPE(PacketPeerUDP, PacketPeer);

public:
	enum {
		DEFAULT_WAIT_TIMEOUT_MSEC = 30000,
	};

protected:
	static PacketPeerUDP *(*_create)();
	static void _bind_methods();

	int wait_timeout_msec = DEFAULT_WAIT_TIMEOUT_MSEC;

	String _get_packet_ip() const { return get_packet_address(); }
	Error _set_send_address(const String &p_address, int p_port, IP_Address::AddrType p_type);

public:
	virtual Error listen(int p_port, IP_Address::AddrType p_address_type = IP_Address::TYPE_ANY, int p_recv_buffer_size = 65536) = 0;
	virtual void close() = 0;
	virtual Error wait() = 0;
	virtual bool is_listening() const = 0;
	virtual IP_Address get_packet_address() const = 0;
	virtual int get_packet_port() const = 0;
	virtual void set_send_address(const IP_Address &p_address, int p_port) = 0;
	// The local port of the socket (the one the system chose for port 0).
	virtual int get_local_port() const = 0;

	void set_wait_timeout(int p_msec) { wait_timeout_msec = p_msec < 0 ? 0 : p_msec; }
	int get_wait_timeout() const { return wait_timeout_msec; }

	static void set_create_func(PacketPeerUDP *(*p_create)()) { _create = p_create; }
	static PacketPeerUDP *create();
	static Ref<PacketPeerUDP> create_ref();

	PacketPeerUDP() {}
};

#endif
