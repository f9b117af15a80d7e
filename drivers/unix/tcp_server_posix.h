#ifndef VX_TCP_SERVER_POSIX_H
#define VX_TCP_SERVER_POSIX_H

#include "core/io/tcp_server.h"
#include "drivers/unix/net_socket.h"

// TCP_Server over BSD sockets (POSIX, and Winsock through the Windows
// platform's class of its own name).
class TCPServerPosix : public TCP_Server {
	OBJ_TYPE(TCPServerPosix, TCP_Server);

	NetSocket::Handle listen_sock = NetSocket::INVALID;
	// An accepted connection from an accepted host, not taken yet.
	mutable NetSocket::Handle pending = NetSocket::INVALID;
	mutable IP_Address pending_ip;
	mutable uint16_t pending_port = 0;

	// Accepts what is waiting, closing connections from hosts not accepted.
	bool _accept_pending() const;

	static TCP_Server *_create();

public:
	virtual Error listen(uint16_t p_port, IP_Address::AddrType p_type = IP_Address::TYPE_ANY, const List<String> *p_accepted_hosts = nullptr);
	virtual bool is_connection_available() const;
	virtual Ref<StreamPeerTCP> take_connection();
	virtual void stop();
	virtual uint16_t get_listening_port() const;

	static void make_default();

	TCPServerPosix() {}
	~TCPServerPosix();
};

#endif
