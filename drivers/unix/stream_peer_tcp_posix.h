#ifndef VX_STREAM_PEER_TCP_POSIX_H
#define VX_STREAM_PEER_TCP_POSIX_H

#include "core/io/stream_peer_tcp.h"
#include "drivers/unix/net_socket.h"

// StreamPeerTCP over BSD sockets (POSIX, and Winsock through the Windows
// platform's class of its own name).
class StreamPeerTCPPosix : public StreamPeerTCP {
	OBJ_TYPE(StreamPeerTCPPosix, StreamPeerTCP);

	mutable Status status = STATUS_NONE;
	NetSocket::Handle sock = NetSocket::INVALID;
	IP_Address::AddrType family = IP_Address::TYPE_NONE;
	IP_Address peer_host;
	uint16_t peer_port = 0;
	volatile int interrupted = 0; // atomic

	// Moves a connect in progress on; with p_block waits for it (bounded).
	Error _poll_connection(bool p_block) const;
	// Waits for the socket within the blocking timeout (ERR_TIMEOUT on time
	// out or interruption).
	Error _wait(int p_events) const;
	// Moves a connect in progress on; r_ready when bytes can move now.
	Error _begin_transfer(bool p_block, bool *r_ready);
	// After a send or receive that did not go: wait and retry (r_retry), end
	// quietly (partial forms), or end the connection.
	Error _transfer_failed(NetSocket::Result p_result, int p_events, bool p_block, bool *r_retry);
	Error _write(const uint8_t *p_data, int p_bytes, int &r_sent, bool p_block);
	Error _read(uint8_t *p_buffer, int p_bytes, int &r_received, bool p_block);

	static StreamPeerTCP *_create();

public:
	virtual Error connect(const IP_Address &p_host, uint16_t p_port);
	virtual bool is_connected() const;
	virtual Status get_status() const;
	virtual void disconnect();
	virtual IP_Address get_connected_host() const { return peer_host; }
	virtual uint16_t get_connected_port() const { return peer_port; }
	virtual void set_nodelay(bool p_enabled);
	virtual void interrupt();

	virtual Error put_data(const uint8_t *p_data, int p_bytes);
	virtual Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent);
	virtual Error get_data(uint8_t *p_buffer, int p_bytes);
	virtual Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received);
	virtual int get_available_bytes() const;

	// Takes over an accepted connection (it turns connected at its first
	// poll).
	void set_socket(NetSocket::Handle p_sock, const IP_Address &p_host, uint16_t p_port);

	static void make_default();

	StreamPeerTCPPosix() {}
	~StreamPeerTCPPosix();
};

#endif
