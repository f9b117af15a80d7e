#ifndef VX_STREAM_PEER_TCP_H
#define VX_STREAM_PEER_TCP_H

#include "core/io/ip_address.h"
#include "core/io/stream_peer.h"

// A TCP client connection. The platform supplies the implementation
// through the creation function.
//
// Blocking transfers (get_data, put_data) wait at most the blocking timeout
// for the next byte to move; then the connection is closed and ERR_TIMEOUT
// returned. interrupt() may be called from any thread: a blocking wait in
// progress, and every later one until the next connect or disconnect, ends
// at once the same way.
class StreamPeerTCP : public StreamPeer {
	OBJ_TYPE(StreamPeerTCP, StreamPeer);

public:
	enum Status {
		STATUS_NONE,
		STATUS_CONNECTING,
		STATUS_CONNECTED,
		STATUS_ERROR,
	};

	enum {
		DEFAULT_BLOCKING_TIMEOUT_MSEC = 30000,
	};

protected:
	static StreamPeerTCP *(*_create)();
	static void _bind_methods();

	int blocking_timeout_msec = DEFAULT_BLOCKING_TIMEOUT_MSEC;

	String _get_connected_host_text() const { return get_connected_host(); }

public:
	// The script-facing connect: a host name is resolved first. Returns the
	// error of the connect itself (ERR_CANT_RESOLVE when the name is not
	// found).
	virtual Error _connect(const String &p_address, int p_port, IP_Address::AddrType p_type = IP_Address::TYPE_ANY);
	virtual Error connect(const IP_Address &p_host, uint16_t p_port) = 0;
	// True while a connection is being made or is up.
	virtual bool is_connected() const = 0;
	virtual Status get_status() const = 0;
	virtual void disconnect() = 0;
	virtual IP_Address get_connected_host() const = 0;
	virtual uint16_t get_connected_port() const = 0;
	virtual void set_nodelay(bool p_enabled) = 0;
	virtual void interrupt() = 0;

	// Milliseconds a blocking transfer waits for progress (0: no limit).
	void set_blocking_timeout(int p_msec) { blocking_timeout_msec = p_msec < 0 ? 0 : p_msec; }
	int get_blocking_timeout() const { return blocking_timeout_msec; }

	static void set_create_func(StreamPeerTCP *(*p_create)()) { _create = p_create; }
	static StreamPeerTCP *create(); // null when the platform has no sockets
	static Ref<StreamPeerTCP> create_ref();

	StreamPeerTCP() {}
};


#endif
