/*
 * Runs a TCP connection over a NetSocket handle, with blocking and partial transfers built on
 * calls that may report they would block. connect or set_socket leaves status at connecting or
 * connected, and _poll_connection, reached from get_status and from the start of a transfer,
 * settles an attempt in progress. _write and _read pass through _begin_transfer, then loop over
 * the socket, handing any result but success to _transfer_failed. Blocking forms sleep in _wait,
 * which interrupt() can end.
 */
#include "drivers/unix/stream_peer_tcp_posix.h"

#include "core/error_macros.h"

// A blocking wait looks at the interruption flag this often.
static const int WAIT_SLICE_MSEC = 50;

StreamPeerTCP *StreamPeerTCPPosix::_create() {
	return memnew(StreamPeerTCPPosix);
}

// TCPServerPosix depends on this factory when it casts a newly created peer to this type.
void StreamPeerTCPPosix::make_default() {
	StreamPeerTCP::set_create_func(_create);
}

// Sleeps in slices so that an interruption is noticed within about 50 ms. With a blocking timeout
// of 120 the slices are 50, 50 and 20; a timeout of 0 or less sets no time limit.
Error StreamPeerTCPPosix::_wait(int p_events) const {
	uint64_t start = NetSocket::ticks_msec();
	while (true) {
		if (__atomic_load_n(&interrupted, __ATOMIC_ACQUIRE))
			return ERR_TIMEOUT;
		int slice = WAIT_SLICE_MSEC;
		if (blocking_timeout_msec > 0) {
			uint64_t elapsed = NetSocket::ticks_msec() - start;
			if (elapsed >= (uint64_t)blocking_timeout_msec)
				return ERR_TIMEOUT;
			slice = MIN(slice, (int)(blocking_timeout_msec - elapsed));
		}
		int r = NetSocket::wait(sock, p_events, slice);
		if (r < 0)
			return FAILED;
		if (r > 0)
			return OK;
	}
}

// OK does not have to mean connected: without p_block it is also the answer while the attempt is
// under way, so callers look at status afterwards.
Error StreamPeerTCPPosix::_poll_connection(bool p_block) const {
	ERR_FAIL_COND_V(status != STATUS_CONNECTING || sock == NetSocket::INVALID, FAILED);
	while (true) {
		NetSocket::Result r = NetSocket::connect_result(sock);
		if (r == NetSocket::RESULT_OK) {
			status = STATUS_CONNECTED;
			return OK;
		}
		if (r == NetSocket::RESULT_ERROR) {
			status = STATUS_ERROR;
			return ERR_CANT_CONNECT;
		}
		if (!p_block)
			return OK;
		// A socket turns writable when its connect attempt finishes, so the loop then asks for the
		// result again.
		Error err = _wait(NetSocket::WAIT_WRITE);
		if (err != OK)
			return err;
	}
}

Error StreamPeerTCPPosix::connect(const IP_Address &p_host, uint16_t p_port) {
	ERR_FAIL_COND_V(p_host.type == IP_Address::TYPE_NONE, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_host.type > IP_Address::TYPE_IPV6, ERR_INVALID_PARAMETER);
	if (sock != NetSocket::INVALID)
		disconnect();
	// An interrupt() made while no socket was open would otherwise cut short the first wait of the
	// new connection.
	__atomic_store_n(&interrupted, 0, __ATOMIC_RELEASE);

	sock = NetSocket::open(NetSocket::TCP, p_host.type, &family);
	if (sock == NetSocket::INVALID) {
		ERR_PRINT("Socket creation failed!");
		return FAILED;
	}
	peer_host = p_host;
	peer_port = p_port;
	NetSocket::Result r = NetSocket::connect(sock, family, p_host, p_port);
	if (r == NetSocket::RESULT_OK) {
		status = STATUS_CONNECTED;
	} else if (r == NetSocket::RESULT_WOULD_BLOCK) {
		// The call still returns OK; the outcome shows through get_status() or the first transfer.
		status = STATUS_CONNECTING;
	} else {
		ERR_PRINT("Connection to remote host failed!");
		disconnect();
		return FAILED;
	}
	return OK;
}

// The peer owns p_sock from here on and closes it in disconnect().
void StreamPeerTCPPosix::set_socket(NetSocket::Handle p_sock, const IP_Address &p_host, uint16_t p_port) {
	if (sock != NetSocket::INVALID)
		disconnect();
	sock = p_sock;
	peer_host = p_host;
	peer_port = p_port;
	family = p_host.type == IP_Address::TYPE_IPV4 ? IP_Address::TYPE_IPV4 : IP_Address::TYPE_IPV6;
	status = STATUS_CONNECTING;
}

// An attempt in progress counts as connected, which lets set_nodelay() be called right after
// connect(). Unlike get_status(), this does not poll.
bool StreamPeerTCPPosix::is_connected() const {
	return status == STATUS_CONNECTING || status == STATUS_CONNECTED;
}

StreamPeerTCP::Status StreamPeerTCPPosix::get_status() const {
	if (status == STATUS_CONNECTING)
		_poll_connection(false);
	return status;
}

void StreamPeerTCPPosix::disconnect() {
	if (sock != NetSocket::INVALID)
		NetSocket::close(sock);
	sock = NetSocket::INVALID;
	status = STATUS_NONE;
	peer_host = IP_Address();
	peer_port = 0;
	__atomic_store_n(&interrupted, 0, __ATOMIC_RELEASE);
}

// Only _wait reads the flag, so a transfer that never has to sleep runs to its end. A blocked
// transfer that stops for it returns ERR_TIMEOUT and closes the connection.
void StreamPeerTCPPosix::interrupt() {
	__atomic_store_n(&interrupted, 1, __ATOMIC_RELEASE);
}

void StreamPeerTCPPosix::set_nodelay(bool p_enabled) {
	ERR_FAIL_COND(!is_connected());
	NetSocket::set_nodelay(sock, p_enabled);
}

Error StreamPeerTCPPosix::_begin_transfer(bool p_block, bool *r_ready) {
	*r_ready = false;
	if (status == STATUS_CONNECTING) {
		Error err = _poll_connection(p_block);
		if (err == ERR_TIMEOUT) {
			disconnect();
			return err;
		}
		if (status == STATUS_CONNECTING)
			return OK; // not connected yet: nothing moves
	}
	// A refused connect has set status to the error state and ends here as FAILED.
	if (status != STATUS_CONNECTED)
		return FAILED;
	*r_ready = true;
	return OK;
}

// A failed transfer ends the connection.
Error StreamPeerTCPPosix::_transfer_failed(NetSocket::Result p_result, int p_events, bool p_block, bool *r_retry) {
	*r_retry = false;
	// For the partial forms this is no failure: OK with r_retry false makes the caller stop with
	// the bytes moved so far.
	if (p_result == NetSocket::RESULT_WOULD_BLOCK) {
		if (!p_block)
			return OK;
		Error err = _wait(p_events);
		if (err == OK) {
			*r_retry = true;
			return OK;
		}
		// put_data and get_data give no count of what moved before a timeout, so their callers
		// could not resume the stream.
		disconnect();
		return err;
	}
	disconnect();
	ERR_PRINT("Server disconnected!\n");
	return FAILED;
}

Error StreamPeerTCPPosix::_write(const uint8_t *p_data, int p_bytes, int &r_sent, bool p_block) {
	r_sent = 0;
	bool ready = false;
	Error err = _begin_transfer(p_block, &ready);
	if (err != OK || !ready)
		return err;
	// A send may take less than offered: if 600 of 1000 bytes go, the next turn offers the 400
	// from offset 600.
	while (r_sent < p_bytes) {
		int n = 0;
		NetSocket::Result r = NetSocket::send(sock, p_data + r_sent, p_bytes - r_sent, &n);
		if (r == NetSocket::RESULT_OK) {
			r_sent += n;
			continue;
		}
		bool retry;
		err = _transfer_failed(r, NetSocket::WAIT_WRITE, p_block, &retry);
		if (!retry)
			return err;
	}
	return OK;
}

// r_received counts the bytes stored even when an error is returned, such as ERR_FILE_EOF partway
// through a request.
Error StreamPeerTCPPosix::_read(uint8_t *p_buffer, int p_bytes, int &r_received, bool p_block) {
	r_received = 0;
	bool ready = false;
	Error err = _begin_transfer(p_block, &ready);
	if (err != OK || !ready)
		return err;
	while (r_received < p_bytes) {
		int n = 0;
		NetSocket::Result r = NetSocket::recv(sock, p_buffer + r_received, p_bytes - r_received, &n);
		if (r == NetSocket::RESULT_OK) {
			if (n == 0) { // the other end closed the connection
				disconnect();
				return ERR_FILE_EOF;
			}
			r_received += n;
			if (!p_block)
				return OK; // what there was; the next call sees the rest
			continue;
		}
		bool retry;
		err = _transfer_failed(r, NetSocket::WAIT_READ, p_block, &retry);
		if (!retry)
			return err;
	}
	return OK;
}

Error StreamPeerTCPPosix::put_data(const uint8_t *p_data, int p_bytes) {
	int total;
	return _write(p_data, p_bytes, total, true);
}

Error StreamPeerTCPPosix::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
	return _write(p_data, p_bytes, r_sent, false);
}

Error StreamPeerTCPPosix::get_data(uint8_t *p_buffer, int p_bytes) {
	int total;
	return _read(p_buffer, p_bytes, total, true);
}

Error StreamPeerTCPPosix::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	return _read(p_buffer, p_bytes, r_received, false);
}

int StreamPeerTCPPosix::get_available_bytes() const {
	if (sock == NetSocket::INVALID)
		return 0;
	return NetSocket::available(sock);
}

StreamPeerTCPPosix::~StreamPeerTCPPosix() {
	disconnect();
}
