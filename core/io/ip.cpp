/*
 * Resolves host names to addresses, keeping answers in a map by name and tracking queued requests
 * in a fixed array of slots. A direct lookup tries the map first, then calls the platform's
 * virtual lookup and stores what it returned. A queued request takes a slot, runs that same path
 * before returning, and leaves the outcome in the slot for the caller to poll, read and finally
 * erase. Map and slots live in one private struct owned by the singleton.
 */
#include "core/io/ip.h"

#include "core/array.h"
#include "core/global_lock.h"
#include "core/map.h"
#include "core/object_type_db.h"

// A slot's index is the request's ID. Its status goes from NONE to WAITING to DONE or ERROR, or
// straight to DONE on a cache hit, and only erasing it makes it NONE again.
struct _IP_ResolverPrivate {
	struct QueueItem {
		IP::ResolverStatus status = IP::RESOLVER_STATUS_NONE;
		IP_Address response;
		String hostname;
		IP_Address::AddrType type = IP_Address::TYPE_ANY;
	};

	QueueItem queue[IP::RESOLVER_MAX_QUERIES];
	Map<String, IP_Address> cache;

	// Only reads the array, so the caller must change the slot's status under the same lock, or a
	// second caller could be given the same index.
	IP::ResolverID find_empty_id() const {
		for (int i = 0; i < IP::RESOLVER_MAX_QUERIES; i++) {
			if (queue[i].status == IP::RESOLVER_STATUS_NONE)
				return i;
		}
		return IP::RESOLVER_INVALID_ID;
	}

	// The cached answer for the name when it is of a wanted kind (call with
	// the global lock held).
	bool cached(const String &p_hostname, IP_Address::AddrType p_type, IP_Address *r_ip) const {
		const Map<String, IP_Address>::Element *E = cache.find(p_hostname);
		// Kinds are compared as bits, so a request covering several kinds accepts an entry
		// matching any of them. A name has one entry: a mismatch counts as a miss, and the next
		// lookup replaces it.
		if (!E || !(E->get().type & p_type))
			return false;
		*r_ip = E->get();
		return true;
	}
};

IP *IP::singleton = nullptr;
IP *(*IP::_create)() = nullptr;

IP_Address IP::resolve_hostname(const String &p_hostname, IP_Address::AddrType p_type) {
	{
		// The lock lasts to the end of these braces, which is why the two map accesses sit in
		// separate blocks around the lookup.
		_GLOBAL_LOCK_
		IP_Address ip;
		if (resolver->cached(p_hostname, p_type, &ip))
			return ip;
	}
	// the lookup can take long: other threads are not held up meanwhile
	IP_Address res = _resolve_hostname(p_hostname, p_type);
	{
		_GLOBAL_LOCK_
		resolver->cache[p_hostname] = res;
	}
	return res;
}

Error IP::address_for_host(const String &p_host, IP_Address::AddrType p_type, IP_Address *r_ip) {
	// Literal addresses are handled before the singleton check, so they work even when no resolver
	// has been created.
	if (p_host.is_valid_ip_address()) {
		*r_ip = IP_Address(p_host);
		return OK;
	}
	ERR_FAIL_COND_V(!singleton, ERR_UNCONFIGURED);
	*r_ip = p_host.empty() ? IP_Address() : singleton->resolve_hostname(p_host, p_type);
	return r_ip->is_valid() ? OK : ERR_CANT_RESOLVE;
}

IP::ResolverID IP::resolve_hostname_queue_item(const String &p_hostname, IP_Address::AddrType p_type) {
	ResolverID id;
	{
		_GLOBAL_LOCK_
		id = resolver->find_empty_id();
		if (id == RESOLVER_INVALID_ID) {
			WARN_PRINT("Out of resolver queries");
			return id;
		}
		_IP_ResolverPrivate::QueueItem &q = resolver->queue[id];
		q.hostname = p_hostname;
		q.type = p_type;
		// Clears what the slot's previous user left, since erasing resets only the status and the
		// hostname.
		q.response = IP_Address();
		if (resolver->cached(p_hostname, p_type, &q.response)) {
			q.status = RESOLVER_STATUS_DONE;
			// Even a request answered from the cache occupies its slot until the caller erases it.
			return id;
		}
		q.status = RESOLVER_STATUS_WAITING;
	}
	// no resolver thread: the request is answered now
	IP_Address ip = resolve_hostname(p_hostname, p_type);
	{
		_GLOBAL_LOCK_
		_IP_ResolverPrivate::QueueItem &q = resolver->queue[id];
		if (q.status == RESOLVER_STATUS_WAITING) { // not erased meanwhile
			q.response = ip;
			q.status = ip.is_valid() ? RESOLVER_STATUS_DONE : RESOLVER_STATUS_ERROR;
		}
	}
	return id;
}

IP::ResolverStatus IP::get_resolve_item_status(ResolverID p_id) const {
	ERR_FAIL_INDEX_V(p_id, IP::RESOLVER_MAX_QUERIES, IP::RESOLVER_STATUS_NONE);
	_GLOBAL_LOCK_
	ERR_FAIL_COND_V(resolver->queue[p_id].status==IP::RESOLVER_STATUS_NONE, IP::RESOLVER_STATUS_NONE);
	return resolver->queue[p_id].status;
}

IP_Address IP::get_resolve_item_address(ResolverID p_id) const {
	ERR_FAIL_INDEX_V(p_id, IP::RESOLVER_MAX_QUERIES, IP_Address());
	_GLOBAL_LOCK_
	ERR_FAIL_COND_V(resolver->queue[p_id].status!=IP::RESOLVER_STATUS_DONE, IP_Address());
	return resolver->queue[p_id].response;
}

// Callers must do this for each ID they obtained: after 32 unerased requests, further ones get
// RESOLVER_INVALID_ID.
void IP::erase_resolve_item(ResolverID p_id) {
	ERR_FAIL_INDEX(p_id, IP::RESOLVER_MAX_QUERIES);
	_GLOBAL_LOCK_
	resolver->queue[p_id].status = RESOLVER_STATUS_NONE;
	resolver->queue[p_id].hostname = String();
}

void IP::clear_cache(const String &p_hostname) {
	_GLOBAL_LOCK_
	if (p_hostname.empty())
		resolver->cache.clear();
	else
		resolver->cache.erase(p_hostname);
}

String IP::_resolve_hostname_text(const String &p_hostname, IP_Address::AddrType p_type) {
	return resolve_hostname(p_hostname, p_type);
}

String IP::_get_resolve_item_address_text(ResolverID p_id) const {
	return get_resolve_item_address(p_id);
}

Array IP::_get_local_addresses() const {
	Array addresses;
	List<IP_Address> ip_addresses;
	get_local_addresses(&ip_addresses);
	for (List<IP_Address>::Element *E = ip_addresses.front(); E; E = E->next())
		addresses.push_back(String(E->get()));
	return addresses;
}

void IP::_bind_methods() {
	// Scripts get the text wrappers under the public names, so addresses reach them as strings.
	ObjectTypeDB::bind_method(_MD("resolve_hostname", "host", "ip_type"), &IP::_resolve_hostname_text, DEFVAL(IP_Address::TYPE_ANY));
	ObjectTypeDB::bind_method(_MD("resolve_hostname_queue_item", "host", "ip_type"), &IP::resolve_hostname_queue_item, DEFVAL(IP_Address::TYPE_ANY));
	ObjectTypeDB::bind_method(_MD("get_resolve_item_status", "id"), &IP::get_resolve_item_status);
	ObjectTypeDB::bind_method(_MD("get_resolve_item_address", "id"), &IP::_get_resolve_item_address_text);
	ObjectTypeDB::bind_method(_MD("erase_resolve_item", "id"), &IP::erase_resolve_item);
	ObjectTypeDB::bind_method(_MD("get_local_addresses"), &IP::_get_local_addresses);
	ObjectTypeDB::bind_method(_MD("clear_cache", "hostname"), &IP::clear_cache, DEFVAL(""));

	BIND_CONSTANT(RESOLVER_STATUS_NONE);
	BIND_CONSTANT(RESOLVER_STATUS_WAITING);
	BIND_CONSTANT(RESOLVER_STATUS_DONE);
	BIND_CONSTANT(RESOLVER_STATUS_ERROR);
	BIND_CONSTANT(RESOLVER_MAX_QUERIES);
	BIND_CONSTANT(RESOLVER_INVALID_ID);
}

IP *IP::get_singleton() {
	return singleton;
}

IP *IP::create() {
	// A repeated call reports an error but still returns the existing instance.
	ERR_FAIL_COND_V(singleton, singleton);
	if (!_create)
		return nullptr;
	return _create();
}

IP::IP() {
	// Registration happens here rather than in create(), so constructing any subclass instance
	// makes it the singleton.
	singleton = this;
	resolver = memnew(_IP_ResolverPrivate);
}

IP::~IP() {
	memdelete(resolver);
	// An instance that has since been replaced as singleton must not clear its successor's
	// pointer.
	if (singleton == this)
		singleton = nullptr;
}
