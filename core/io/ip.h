#ifndef VX_IP_H
#define VX_IP_H

#include "core/io/ip_address.h"
#include "core/list.h"
#include "core/object.h"

struct _IP_ResolverPrivate;

// Host-name resolution with a cache, and the machine's own addresses. The
// platform supplies the lookup through the creation function.
//
// Queued requests are answered at once on the calling thread. The cache and
// the queue are guarded by the global lock, which is not held during a
// lookup itself.
class IP : public Object {
	OBJ_TYPE(IP, Object);

public:
	enum ResolverStatus {
		RESOLVER_STATUS_NONE,
		RESOLVER_STATUS_WAITING,
		RESOLVER_STATUS_DONE,
		RESOLVER_STATUS_ERROR,
	};

	enum {
		RESOLVER_MAX_QUERIES = 32,
		RESOLVER_INVALID_ID = -1,
	};

	typedef int ResolverID;

private:
	_IP_ResolverPrivate *resolver;

protected:
	static IP *singleton;
	static IP *(*_create)();
	static void _bind_methods();

	// The platform lookup: an empty address when the name is not found.
	virtual IP_Address _resolve_hostname(const String &p_hostname, IP_Address::AddrType p_type = IP_Address::TYPE_ANY) = 0;

	String _resolve_hostname_text(const String &p_hostname, IP_Address::AddrType p_type);
	String _get_resolve_item_address_text(ResolverID p_id) const;
	Array _get_local_addresses() const;

public:
	IP_Address resolve_hostname(const String &p_hostname, IP_Address::AddrType p_type = IP_Address::TYPE_ANY);
	// An address text as it is, anything else resolved (through the
	// singleton): ERR_CANT_RESOLVE when there is no address for it.
	static Error address_for_host(const String &p_host, IP_Address::AddrType p_type, IP_Address *r_ip);
	// A queue slot for the name (RESOLVER_INVALID_ID when all are taken).
	ResolverID resolve_hostname_queue_item(const String &p_hostname, IP_Address::AddrType p_type = IP_Address::TYPE_ANY);

	ResolverStatus get_resolve_item_status(ResolverID p_id) const;
	IP_Address get_resolve_item_address(ResolverID p_id) const;
	virtual void get_local_addresses(List<IP_Address> *r_addresses) const = 0;
	void erase_resolve_item(ResolverID p_id);

	void clear_cache(const String &p_hostname = "");

	static void set_create_func(IP *(*p_create)()) { _create = p_create; }
	static IP *get_singleton();
	// Makes the singleton through the platform's creation function (null
	// when the platform has none).
	static IP *create();

	IP();
	~IP();
};

#endif
