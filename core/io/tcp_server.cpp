/*
 * Creates listening servers through a registered function and keeps the list of peers they may
 * accept. Scripts enter through _listen, which turns the array into a list for the virtual listen.
 * _set_accepted_hosts resolves such a list into addresses, and _is_accepted tests a peer against
 * them.
 */
#include "core/io/tcp_server.h"

#include "core/object_type_db.h"

TCP_Server *(*TCP_Server::_create)() = nullptr;

TCP_Server *TCP_Server::create() {
	if (!_create)
		return nullptr;
	return _create();
}

Ref<TCP_Server> TCP_Server::create_ref() {
	if (!_create)
		return Ref<TCP_Server>();
	return Ref<TCP_Server>(_create());
}

bool TCP_Server::_set_accepted_hosts(const List<String> *p_accepted_hosts) {
	accepted.clear();
	if (!p_accepted_hosts || p_accepted_hosts->size() == 0)
		return true;
	for (const List<String>::Element *E = p_accepted_hosts->front(); E; E = E->next()) {
		String host = E->get().strip_edges();
		IP_Address ip;
		// Addresses are kept unmapped, as _is_accepted compares them, so that an IPv4 address and
		// its IPv6-mapped form count as the same host.
		if (IP::address_for_host(host, IP_Address::TYPE_ANY, &ip) == OK)
			accepted.push_back(ip.unmapped());
		else
			WARN_PRINT(("Accepted host not found: " + host).utf8().get_data());
	}
	// A caller must heed false: the list is then empty, which _is_accepted takes as everyone.
	return accepted.size() > 0;
}

bool TCP_Server::_is_accepted(const IP_Address &p_address) const {
	if (accepted.size() == 0)
		return true;
	IP_Address ip = p_address.unmapped();
	for (int i = 0; i < accepted.size(); i++) {
		if (accepted[i] == ip)
			return true;
	}
	return false;
}

Error TCP_Server::_listen(uint16_t p_port, IP_Address::AddrType p_type, const DVector<String> &p_accepted_hosts) {
	List<String> hosts;
	for (int i = 0; i < p_accepted_hosts.size(); i++)
		hosts.push_back(p_accepted_hosts.get(i));
	return listen(p_port, p_type, hosts.size() ? &hosts : nullptr);
}

void TCP_Server::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("listen", "port", "type", "accepted_hosts"), &TCP_Server::_listen, DEFVAL(IP_Address::TYPE_ANY), DEFVAL(DVector<String>()));
	ObjectTypeDB::bind_method(_MD("is_connection_available"), &TCP_Server::is_connection_available);
	ObjectTypeDB::bind_method(_MD("take_connection"), &TCP_Server::take_connection);
	ObjectTypeDB::bind_method(_MD("stop"), &TCP_Server::stop);
}
