/*
 * Listens on a TCP port and hands accepted connections over as stream peers. Both
 * is_connection_available and take_connection go through _accept_pending, which accepts at most
 * one suitable connection ahead and parks it in pending until it is taken or stop() closes it.
 */
#include "drivers/unix/tcp_server_posix.h"

#include "core/error_macros.h"
#include "drivers/unix/stream_peer_tcp_posix.h"

TCP_Server *TCPServerPosix::_create() {
	return memnew(TCPServerPosix);
}

void TCPServerPosix::make_default() {
	TCP_Server::set_create_func(_create);
}

Error TCPServerPosix::listen(uint16_t p_port, IP_Address::AddrType p_type, const List<String> *p_accepted_hosts) {
	ERR_FAIL_COND_V(p_type > IP_Address::TYPE_ANY || p_type < IP_Address::TYPE_NONE, ERR_INVALID_PARAMETER);
	stop();
	if (!_set_accepted_hosts(p_accepted_hosts)) {
		ERR_PRINT("None of the accepted hosts names an address.");
		return ERR_INVALID_PARAMETER;
	}
	IP_Address::AddrType family;
	// The handle stays in a local until it listens, so a failed attempt leaves listen_sock
	// invalid.
	NetSocket::Handle s = NetSocket::open(NetSocket::TCP, p_type == IP_Address::TYPE_NONE ? IP_Address::TYPE_ANY : p_type, &family);
	ERR_FAIL_COND_V(s == NetSocket::INVALID, ERR_CANT_CREATE);
	if (!NetSocket::set_reuse_address(s))
		WARN_PRINT("REUSEADDR failed!");
	if (NetSocket::bind(s, family, IP_Address(), p_port) != NetSocket::RESULT_OK) {
		NetSocket::close(s);
		return ERR_ALREADY_IN_USE;
	}
	if (NetSocket::listen(s) != NetSocket::RESULT_OK) {
		NetSocket::close(s);
		ERR_FAIL_V(FAILED);
	}
	listen_sock = s;
	return OK;
}

bool TCPServerPosix::_accept_pending() const {
	if (pending != NetSocket::INVALID)
		return true;
	if (listen_sock == NetSocket::INVALID)
		return false;
	// The zero timeout makes this a check without waiting; connections from unlisted hosts are
	// closed until one fits or none are left.
	while (NetSocket::wait(listen_sock, NetSocket::WAIT_READ, 0) > 0) {
		IP_Address ip;
		uint16_t port = 0;
		NetSocket::Handle s = NetSocket::accept(listen_sock, &ip, &port);
		if (s == NetSocket::INVALID)
			return false;
		if (!_is_accepted(ip)) {
			NetSocket::close(s); // not from a host on the list
			continue;
		}
		pending = s;
		pending_ip = ip;
		pending_port = port;
		return true;
	}
	return false;
}

bool TCPServerPosix::is_connection_available() const {
	return _accept_pending();
}

Ref<StreamPeerTCP> TCPServerPosix::take_connection() {
	Ref<StreamPeerTCP> conn;
	if (!_accept_pending())
		return conn;
	conn = StreamPeerTCP::create_ref();
	StreamPeerTCPPosix *posix = Object::cast_to<StreamPeerTCPPosix>(conn.ptr());
	// The factory may build another type, which cannot adopt the handle; closing it keeps pending
	// from blocking later connections.
	if (!posix) {
		NetSocket::close(pending);
		pending = NetSocket::INVALID;
		ERR_FAIL_V(Ref<StreamPeerTCP>());
	}
	posix->set_socket(pending, pending_ip, pending_port);
	// The peer owns the handle now; left in pending, it would be closed a second time by stop().
	pending = NetSocket::INVALID;
	return conn;
}

void TCPServerPosix::stop() {
	if (pending != NetSocket::INVALID)
		NetSocket::close(pending);
	pending = NetSocket::INVALID;
	if (listen_sock != NetSocket::INVALID)
		NetSocket::close(listen_sock);
	listen_sock = NetSocket::INVALID;
}

uint16_t TCPServerPosix::get_listening_port() const {
	if (listen_sock == NetSocket::INVALID)
		return 0;
	return NetSocket::local_port(listen_sock);
}

TCPServerPosix::~TCPServerPosix() {
	stop();
}
