/*
 * Looks up host names with getaddrinfo and lists the addresses of the machine's network
 * interfaces, by separate Windows and POSIX code. Both jobs convert system addresses through one
 * helper, and entries that give no valid address are left out of the list. make_default hands IP
 * the function that creates this class.
 */
#include "drivers/unix/ip_unix.h"

#include <string.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "core/os/memory.h"

static IP_Address _sockaddr_to_ip(const struct sockaddr *p_addr) {
	IP_Address ip;
	if (p_addr->sa_family == AF_INET) {
		const uint8_t *b = (const uint8_t *)&((const struct sockaddr_in *)p_addr)->sin_addr;
		ip = IP_Address(b[0], b[1], b[2], b[3]);
	} else if (p_addr->sa_family == AF_INET6) {
		ip.type = IP_Address::TYPE_IPV6;
		memcpy(ip.field8, &((const struct sockaddr_in6 *)p_addr)->sin6_addr, 16);
	}
	return ip;
}

IP_Address IP_Unix::_resolve_hostname(const String &p_hostname, IP_Address::AddrType p_type) {
	if (p_hostname.empty())
		return IP_Address();
	struct addrinfo hints;
	memset(&hints, 0, sizeof(hints));
	hints.ai_family = p_type == IP_Address::TYPE_IPV4 ? AF_INET : (p_type == IP_Address::TYPE_IPV6 ? AF_INET6 : AF_UNSPEC);
	// Naming one socket type keeps getaddrinfo from listing the same address once per type.
	hints.ai_socktype = SOCK_STREAM;
	struct addrinfo *result = nullptr;
	if (getaddrinfo(p_hostname.utf8().get_data(), nullptr, &hints, &result) != 0 || !result)
		return IP_Address();
	// For any type the first IPv4 address is taken when there is one: what
	// listens on a name is most often there (and a dual-stack listener takes
	// it too); otherwise the first address in the system's order.
	IP_Address ip;
	for (struct addrinfo *ai = result; ai; ai = ai->ai_next) {
		if (!ai->ai_addr)
			continue;
		IP_Address a = _sockaddr_to_ip(ai->ai_addr);
		// With an IPv6 result followed by an IPv4 one, the first is kept provisionally, then
		// replaced, and the loop ends.
		if (!ip.is_valid())
			ip = a;
		if (a.type == IP_Address::TYPE_IPV4) {
			ip = a;
			break;
		}
	}
	freeaddrinfo(result);
	return ip;
}

void IP_Unix::get_local_addresses(List<IP_Address> *r_addresses) const {
#ifdef _WIN32
	ULONG buf_size = 16384;
	// On overflow the call stores the needed size in buf_size, so the next round allocates that
	// much. Interfaces can change between calls, hence several attempts.
	for (int attempt = 0; attempt < 3; attempt++) {
		IP_ADAPTER_ADDRESSES *addrs = (IP_ADAPTER_ADDRESSES *)memalloc(buf_size);
		if (!addrs)
			return;
		ULONG err = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME, nullptr, addrs, &buf_size);
		if (err == ERROR_BUFFER_OVERFLOW) {
			memfree(addrs);
			continue;
		}
		if (err == NO_ERROR) {
			for (IP_ADAPTER_ADDRESSES *a = addrs; a; a = a->Next) {
				for (IP_ADAPTER_UNICAST_ADDRESS *u = a->FirstUnicastAddress; u; u = u->Next) {
					IP_Address ip = _sockaddr_to_ip(u->Address.lpSockaddr);
					if (ip.is_valid())
						r_addresses->push_back(ip);
				}
			}
		}
		memfree(addrs);
		return;
	}
#else
	struct ifaddrs *ifaddr = nullptr;
	if (getifaddrs(&ifaddr) != 0)
		return;
	for (struct ifaddrs *ifa = ifaddr; ifa; ifa = ifa->ifa_next) {
		// An interface without an address has a null pointer here.
		if (!ifa->ifa_addr)
			continue;
		IP_Address ip = _sockaddr_to_ip(ifa->ifa_addr);
		if (ip.is_valid())
			r_addresses->push_back(ip);
	}
	freeifaddrs(ifaddr);
#endif
}

IP *IP_Unix::_create_unix() {
	return memnew(IP_Unix);
}

void IP_Unix::make_default() {
	IP::set_create_func(_create_unix);
}
