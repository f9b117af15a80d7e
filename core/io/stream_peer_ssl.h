#ifndef VX_STREAM_PEER_SSL_H
#define VX_STREAM_PEER_SSL_H

#include "core/io/stream_peer.h"

// A TLS client stream over another stream. The certificate chain is always
// validated, against the certificates of the "ssl/certificates" setting (a
// PEM file) or, when it is empty, the system's store; the host name is
// checked unless told otherwise, and sent for name-based hosting (SNI).
// Connecting (the handshake) blocks on the base stream. A module supplies
// the implementation; without it create() gives null.
class StreamPeerSSL : public StreamPeer {
	OBJ_TYPE(StreamPeerSSL, StreamPeer);

public:
	enum Status {
		STATUS_DISCONNECTED,
		STATUS_CONNECTED,
		STATUS_ERROR_NO_CERTIFICATE, // the chain did not validate
		STATUS_ERROR_HOSTNAME_MISMATCH,
		STATUS_ERROR, // the handshake or a transfer failed
	};

protected:
	static StreamPeerSSL *(*_create)();
	static void _bind_methods();

public:
	// Runs the handshake. p_for_hostname is sent and, with p_validate_host,
	// must match the certificate (then it may not be empty).
	virtual Error connect(const Ref<StreamPeer> &p_base, bool p_validate_host = true, const String &p_for_hostname = String()) = 0;
	virtual Status get_status() const = 0;
	virtual void disconnect() = 0;

	static void set_create_func(StreamPeerSSL *(*p_create)()) { _create = p_create; }
	static StreamPeerSSL *create();
	static Ref<StreamPeerSSL> create_ref();
	static bool is_available() { return _create != nullptr; }

	StreamPeerSSL() {}
};

#endif
