#ifndef VX_WINSOCK_PEERS_H
#define VX_WINSOCK_PEERS_H

#include "drivers/unix/packet_peer_udp_posix.h"
#include "drivers/unix/stream_peer_tcp_posix.h"
#include "drivers/unix/tcp_server_posix.h"

// The Windows network peers: the BSD socket implementations, built over
// Winsock 2, under the platform's own class names.
class StreamPeerWinsock : public StreamPeerTCPPosix {
	OBJ_TYPE(StreamPeerWinsock, StreamPeerTCPPosix);
	static StreamPeerTCP *_create();

public:
	static void make_default();
};

class TCPServerWinsock : public TCPServerPosix {
	OBJ_TYPE(TCPServerWinsock, TCPServerPosix);
	static TCP_Server *_create();

public:
	static void make_default();
};

class PacketPeerUDPWinsock : public PacketPeerUDPPosix {
	OBJ_TYPE(PacketPeerUDPWinsock, PacketPeerUDPPosix);
	static PacketPeerUDP *_create();

public:
	static void make_default();
};

#endif
