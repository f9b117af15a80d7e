#ifndef VX_IP_UNIX_H
#define VX_IP_UNIX_H

#include "core/io/ip.h"

// The system resolver (getaddrinfo) and the machine's interface addresses
// (getifaddrs, or GetAdaptersAddresses on Windows).
class IP_Unix : public IP {
	OBJ_TYPE(IP_Unix, IP);

	virtual IP_Address _resolve_hostname(const String &p_hostname, IP_Address::AddrType p_type = IP_Address::TYPE_ANY);

	static IP *_create_unix();

public:
	virtual void get_local_addresses(List<IP_Address> *r_addresses) const;

	static void make_default();
	IP_Unix() {}
};

#endif
