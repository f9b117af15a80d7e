#ifndef VX_TCP_SERVER_H
#define VX_TCP_SERVER_H

#include "core/io/ip.h"
#include "core/io/stream_peer_tcp.h"

// A listening TCP socket. When a list of accepted hosts is given, only
// connections from those addresses are taken; any other is closed as soon
// as it arrives.
class TCP_Server : public Reference {
	OBJ_TYPE(TCP_Server, Reference);

protected:
	static TCP_Server *(*_create)();
	static void _bind_methods();

	Vector<IP_Address> accepted; // empty: everyone

	Error _listen(uint16_t p_port, IP_Address::AddrType p_type, const DVector<String> &p_accepted_hosts);
	// Fills `accepted` from host texts (addresses or names); false when a
	// list was given but none of it names an address.
	bool _set_accepted_hosts(const List<String> *p_accepted_hosts);
	bool _is_accepted(const IP_Address &p_address) const;

public:
	virtual Error listen(uint16_t p_port, IP_Address::AddrType p_type = IP_Address::TYPE_ANY, const List<String> *p_accepted_hosts = nullptr) = 0;
	virtual bool is_connection_available() const = 0;
	virtual Ref<StreamPeerTCP> take_connection() = 0;
	virtual void stop() = 0;
	// The port being listened on (the one the system chose for port 0).
	virtual uint16_t get_listening_port() const = 0;

	static void set_create_func(TCP_Server *(*p_create)()) { _create = p_create; }
	static TCP_Server *create();
	static Ref<TCP_Server> create_ref();

	TCP_Server() {}
};

#endif
