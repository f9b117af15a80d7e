/*
 * Creates TCP peers through the function the platform registers, and gives scripts a connect that
 * accepts a host name: _connect checks the port, resolves the name and hands the address to the
 * virtual connect.
 */
#include "core/io/stream_peer_tcp.h"

#include "core/io/ip.h"
#include "core/object_type_db.h"

// Stays null until set_create_func runs.
StreamPeerTCP *(*StreamPeerTCP::_create)() = nullptr;

Error StreamPeerTCP::_connect(const String &p_address, int p_port, IP_Address::AddrType p_type) {
	// The port arrives as an int and is checked before the cast to 16 bits below; 65537 would
	// otherwise wrap to port 1.
	ERR_FAIL_COND_V(p_port < 1 || p_port > 65535, ERR_INVALID_PARAMETER);
	IP_Address ip;
	Error err = IP::address_for_host(p_address, p_type, &ip);
	if (err != OK)
		return err;
	return connect(ip, (uint16_t)p_port);
}

StreamPeerTCP *StreamPeerTCP::create() {
	if (!_create)
		return nullptr;
	return _create();
}

Ref<StreamPeerTCP> StreamPeerTCP::create_ref() {
	if (!_create)
		return Ref<StreamPeerTCP>();
	return Ref<StreamPeerTCP>(_create());
}

void StreamPeerTCP::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("connect", "host", "port", "type"), &StreamPeerTCP::_connect, DEFVAL(IP_Address::TYPE_ANY));
	ObjectTypeDB::bind_method(_MD("is_connected"), &StreamPeerTCP::is_connected);
	ObjectTypeDB::bind_method(_MD("get_status"), &StreamPeerTCP::get_status);
	ObjectTypeDB::bind_method(_MD("get_connected_host"), &StreamPeerTCP::_get_connected_host_text);
	ObjectTypeDB::bind_method(_MD("get_connected_port"), &StreamPeerTCP::get_connected_port);
	ObjectTypeDB::bind_method(_MD("disconnect"), &StreamPeerTCP::disconnect);

	BIND_CONSTANT(STATUS_NONE);
	BIND_CONSTANT(STATUS_CONNECTING);
	BIND_CONSTANT(STATUS_CONNECTED);
	BIND_CONSTANT(STATUS_ERROR);
}
