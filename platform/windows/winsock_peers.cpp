/*
 * Makes the engine's generic TCP stream, TCP server and UDP types produce the Winsock classes:
 * each make_default() registers a factory, so it must run before such a peer is requested.
 */
#include "platform/windows/winsock_peers.h"

StreamPeerTCP *StreamPeerWinsock::_create() {
	return memnew(StreamPeerWinsock);
}

void StreamPeerWinsock::make_default() {
	StreamPeerTCP::set_create_func(_create);
}

TCP_Server *TCPServerWinsock::_create() {
	return memnew(TCPServerWinsock);
}

void TCPServerWinsock::make_default() {
	TCP_Server::set_create_func(_create);
}

PacketPeerUDP *PacketPeerUDPWinsock::_create() {
	return memnew(PacketPeerUDPWinsock);
}

void PacketPeerUDPWinsock::make_default() {
	PacketPeerUDP::set_create_func(_create);
}
