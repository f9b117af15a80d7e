/*
 * Connects the abstract datagram peer to the platform and to scripts. One static pointer holds the
 * function that builds the concrete peer, so it has to be set before create() or create_ref() can
 * return anything but null. The script form of set_send_address takes a host name and resolves it
 * before handing the address on.
 */
#include "core/io/packet_peer_udp.h"

#include "core/io/ip.h"
#include "core/object_type_db.h"

PacketPeerUDP *(*PacketPeerUDP::_create)() = nullptr;

PacketPeerUDP *PacketPeerUDP::create() {
	if (!_create)
		return nullptr;
	return _create();
}

Ref<PacketPeerUDP> PacketPeerUDP::create_ref() {
	if (!_create)
		return Ref<PacketPeerUDP>();
	return Ref<PacketPeerUDP>(_create());
}

Error PacketPeerUDP::_set_send_address(const String &p_address, int p_port, IP_Address::AddrType p_type) {
	// Port 0 is refused here, before any lookup. After a bad port or a failed lookup the previous
	// destination stays in place.
	ERR_FAIL_COND_V(p_port < 1 || p_port > 65535, ERR_INVALID_PARAMETER);
	IP_Address ip;
	Error err = IP::address_for_host(p_address, p_type, &ip);
	if (err != OK)
		return err;
	set_send_address(ip, p_port);
	return OK;
}

void PacketPeerUDP::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("listen", "port", "type", "recv_buf_size"), &PacketPeerUDP::listen, DEFVAL(IP_Address::TYPE_ANY), DEFVAL(65536));
	ObjectTypeDB::bind_method(_MD("close"), &PacketPeerUDP::close);
	ObjectTypeDB::bind_method(_MD("wait"), &PacketPeerUDP::wait);
	ObjectTypeDB::bind_method(_MD("is_listening"), &PacketPeerUDP::is_listening);
	ObjectTypeDB::bind_method(_MD("get_packet_ip"), &PacketPeerUDP::_get_packet_ip);
	ObjectTypeDB::bind_method(_MD("get_packet_port"), &PacketPeerUDP::get_packet_port);
	ObjectTypeDB::bind_method(_MD("set_send_address", "host", "port", "type"), &PacketPeerUDP::_set_send_address, DEFVAL(IP_Address::TYPE_ANY));
}
