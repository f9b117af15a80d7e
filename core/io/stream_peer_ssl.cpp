/*
 * Creates TLS stream peers through a function pointer that an implementation registers with
 * set_create_func, and binds the methods and status codes for scripts.
 */
#include "core/io/stream_peer_ssl.h"

#include "core/object_type_db.h"

StreamPeerSSL *(*StreamPeerSSL::_create)() = nullptr;

StreamPeerSSL *StreamPeerSSL::create() {
	if (!_create)
		return nullptr;
	return _create();
}

// Without a registered creator the returned reference is empty, so test it before use.
Ref<StreamPeerSSL> StreamPeerSSL::create_ref() {
	if (!_create)
		return Ref<StreamPeerSSL>();
	return Ref<StreamPeerSSL>(_create());
}

void StreamPeerSSL::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("connect", "stream", "validate_host", "for_hostname"), &StreamPeerSSL::connect, DEFVAL(true), DEFVAL(String()));
	ObjectTypeDB::bind_method(_MD("get_status"), &StreamPeerSSL::get_status);
	ObjectTypeDB::bind_method(_MD("disconnect"), &StreamPeerSSL::disconnect);

	BIND_CONSTANT(STATUS_DISCONNECTED);
	BIND_CONSTANT(STATUS_CONNECTED);
	BIND_CONSTANT(STATUS_ERROR_NO_CERTIFICATE);
	BIND_CONSTANT(STATUS_ERROR_HOSTNAME_MISMATCH);
	BIND_CONSTANT(STATUS_ERROR);
}
