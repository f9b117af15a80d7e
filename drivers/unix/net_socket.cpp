/*
 * Wraps the system's socket calls so that callers see one set of handles and results on Winsock
 * and POSIX. open yields a non-blocking socket and its address family, which the caller passes
 * back to bind, connect and sendto so that addresses are laid out to match. Transfers repeat when
 * a signal interrupts them and reduce the system's error to done, try again or failed. A connect
 * in progress is followed up with connect_result, which builds on wait. On Windows, initialize has
 * to succeed before sockets are used.
 */
#include "drivers/unix/net_socket.h"

#include "core/error_macros.h"

#include <chrono>
#include <string.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace NetSocket {

#ifdef _WIN32
const Handle INVALID = (Handle)INVALID_SOCKET;
typedef int socklen_t;
static int _last_error() { return WSAGetLastError(); }
static bool _would_block(int p_err) { return p_err == WSAEWOULDBLOCK || p_err == WSAEINPROGRESS; }
static bool _interrupted(int p_err) { return p_err == WSAEINTR; }
static const int SEND_FLAGS = 0;
#else
const Handle INVALID = -1;
static int _last_error() { return errno; }
// A connect under way counts as would-block, so _result reports it as something to try again
// rather than as a failure.
static bool _would_block(int p_err) { return p_err == EAGAIN || p_err == EWOULDBLOCK || p_err == EINPROGRESS; }
static bool _interrupted(int p_err) { return p_err == EINTR; }
// Without this flag, sending on a connection the other end has closed raises SIGPIPE, which ends
// the process by default.
static const int SEND_FLAGS = MSG_NOSIGNAL;
#endif

// Counts successful WSAStartup calls; it stays 0 on other systems.
static volatile int init_count = 0;

bool initialize() {
#ifdef _WIN32
	WSADATA data;
	if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
		return false;
	__atomic_add_fetch(&init_count, 1, __ATOMIC_ACQ_REL);
#endif
	return true;
}

void finalize() {
#ifdef _WIN32
	// Winsock wants one WSACleanup for each successful WSAStartup, and the count stops surplus
	// calls to finalize from adding more.
	if (__atomic_load_n(&init_count, __ATOMIC_ACQUIRE) > 0) {
		__atomic_sub_fetch(&init_count, 1, __ATOMIC_ACQ_REL);
		WSACleanup();
	}
#endif
}

static bool _set_nonblocking(Handle p_sock) {
#ifdef _WIN32
	u_long par = 1;
	return ioctlsocket((SOCKET)p_sock, FIONBIO, &par) == 0;
#else
	int flags = fcntl(p_sock, F_GETFL, 0);
	return flags >= 0 && fcntl(p_sock, F_SETFL, flags | O_NONBLOCK) == 0;
#endif
}

// The address in the socket's family (IPv4 into an IPv6 socket is mapped).
static socklen_t _to_sockaddr(IP_Address::AddrType p_family, const IP_Address &p_ip, uint16_t p_port, struct sockaddr_storage *r_addr) {
	// The zeros matter: they are the IPv6 any address, the first ten bytes of a mapped address,
	// and empty flow and scope fields.
	memset(r_addr, 0, sizeof(*r_addr));
	if (p_family == IP_Address::TYPE_IPV4) {
		struct sockaddr_in *a = (struct sockaddr_in *)r_addr;
		a->sin_family = AF_INET;
		a->sin_port = htons(p_port);
		IP_Address ip = p_ip.unmapped();
		if (ip.type == IP_Address::TYPE_IPV4)
			memcpy(&a->sin_addr, ip.field8, 4);
		else
			a->sin_addr.s_addr = htonl(INADDR_ANY);
		return sizeof(struct sockaddr_in);
	}
	struct sockaddr_in6 *a = (struct sockaddr_in6 *)r_addr;
	a->sin6_family = AF_INET6;
	a->sin6_port = htons(p_port);
	if (p_ip.type == IP_Address::TYPE_IPV6) {
		memcpy(&a->sin6_addr, p_ip.field8, 16);
	} else if (p_ip.type == IP_Address::TYPE_IPV4) {
		uint8_t *b = (uint8_t *)&a->sin6_addr;
		b[10] = b[11] = 0xFF;
		memcpy(b + 12, p_ip.field8, 4);
	} // else the any address: all zero
	return sizeof(struct sockaddr_in6);
}

// Either output may be null, as in local_port. Mapped addresses are unmapped, so an IPv4 peer of
// an IPv6 socket looks the same as one of an IPv4 socket.
static void _from_sockaddr(const struct sockaddr_storage *p_addr, IP_Address *r_ip, uint16_t *r_port) {
	if (p_addr->ss_family == AF_INET) {
		const struct sockaddr_in *a = (const struct sockaddr_in *)p_addr;
		const uint8_t *b = (const uint8_t *)&a->sin_addr;
		if (r_ip)
			*r_ip = IP_Address(b[0], b[1], b[2], b[3]);
		if (r_port)
			*r_port = ntohs(a->sin_port);
	} else if (p_addr->ss_family == AF_INET6) {
		const struct sockaddr_in6 *a = (const struct sockaddr_in6 *)p_addr;
		if (r_ip) {
			IP_Address ip;
			ip.type = IP_Address::TYPE_IPV6;
			memcpy(ip.field8, &a->sin6_addr, 16);
			*r_ip = ip.unmapped();
		}
		if (r_port)
			*r_port = ntohs(a->sin6_port);
	} else {
		if (r_ip)
			*r_ip = IP_Address();
		if (r_port)
			*r_port = 0;
	}
}

Handle open(Kind p_kind, IP_Address::AddrType p_type, IP_Address::AddrType *r_family) {
	int family = p_type == IP_Address::TYPE_IPV4 ? AF_INET : AF_INET6;
	int type = p_kind == TCP ? SOCK_STREAM : SOCK_DGRAM;
	int proto = p_kind == TCP ? IPPROTO_TCP : IPPROTO_UDP;
#ifdef _WIN32
	SOCKET s = ::socket(family, type, proto);
	if (s == INVALID_SOCKET)
		return INVALID;
	Handle h = (Handle)s;
#else
	Handle h = ::socket(family, type | SOCK_CLOEXEC, proto);
	if (h < 0)
		return INVALID;
#endif
	if (!_set_nonblocking(h))
		WARN_PRINT("setting non-block mode");
	if (family == AF_INET6) {
		// Set explicitly both ways because the default differs between systems. It has to happen
		// before the socket is bound.
		int v6only = p_type == IP_Address::TYPE_ANY ? 0 : 1;
		if (setsockopt(h, IPPROTO_IPV6, IPV6_V6ONLY, (const char *)&v6only, sizeof(v6only)) != 0)
			WARN_PRINT(v6only ? "Unable to unset IPv4 address mapping over IPv6" : "Unable to set IPv4 address mapping over IPv6");
	}
#ifdef SO_NOSIGPIPE
	int one = 1;
	setsockopt(h, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof(one));
#endif
	if (r_family)
		*r_family = family == AF_INET ? IP_Address::TYPE_IPV4 : IP_Address::TYPE_IPV6;
	return h;
}

void close(Handle p_sock) {
	if (p_sock == INVALID)
		return;
#ifdef _WIN32
	::closesocket((SOCKET)p_sock);
#else
	::close(p_sock);
#endif
}

bool set_reuse_address(Handle p_sock) {
#ifdef _WIN32
	// Winsock's SO_REUSEADDR lets another program take a port in use;
	// rebinding after a closed connection needs nothing there.
	return true;
#else
	// Lets a restarted server bind its port while old connections on it are still in TIME_WAIT.
	int one = 1;
	return setsockopt(p_sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) == 0;
#endif
}

bool set_nodelay(Handle p_sock, bool p_enabled) {
	int v = p_enabled ? 1 : 0;
	return setsockopt(p_sock, IPPROTO_TCP, TCP_NODELAY, (const char *)&v, sizeof(v)) == 0;
}

bool set_broadcast(Handle p_sock, bool p_enabled) {
	int v = p_enabled ? 1 : 0;
	// Without this option the system refuses to send to a broadcast address.
	return setsockopt(p_sock, SOL_SOCKET, SO_BROADCAST, (const char *)&v, sizeof(v)) == 0;
}

// Has to follow the socket call directly, since another system call in between could change the
// last error.
static Result _result(int p_ret) {
	if (p_ret >= 0)
		return RESULT_OK;
	return _would_block(_last_error()) ? RESULT_WOULD_BLOCK : RESULT_ERROR;
}

Result bind(Handle p_sock, IP_Address::AddrType p_family, const IP_Address &p_ip, uint16_t p_port) {
	struct sockaddr_storage addr;
	socklen_t len = _to_sockaddr(p_family, p_ip, p_port, &addr);
	return ::bind(p_sock, (struct sockaddr *)&addr, len) == 0 ? RESULT_OK : RESULT_ERROR;
}

Result listen(Handle p_sock) {
	return ::listen(p_sock, SOMAXCONN) == 0 ? RESULT_OK : RESULT_ERROR;
}

Result connect(Handle p_sock, IP_Address::AddrType p_family, const IP_Address &p_ip, uint16_t p_port) {
	struct sockaddr_storage addr;
	socklen_t len = _to_sockaddr(p_family, p_ip, p_port, &addr);
	int r;
	do {
		r = ::connect(p_sock, (struct sockaddr *)&addr, len);
	} while (r < 0 && _interrupted(_last_error()));
	// On a non-blocking TCP socket this is usually RESULT_WOULD_BLOCK; the caller then asks
	// connect_result until it gives another answer.
	return _result(r);
}

Result connect_result(Handle p_sock) {
	// A wait of 0 ms only looks at the state, so this can be called from a polling loop.
	int w = wait(p_sock, WAIT_WRITE, 0);
	if (w < 0)
		return RESULT_ERROR;
	if (w == 0)
		return RESULT_WOULD_BLOCK;
	// Writable only means that the attempt has ended. SO_ERROR holds its outcome, 0 for success,
	// and reading it clears it.
	int so_error = 0;
	socklen_t so_len = sizeof(so_error);
	if (getsockopt(p_sock, SOL_SOCKET, SO_ERROR, (char *)&so_error, &so_len) != 0 || so_error != 0)
		return RESULT_ERROR;
	return RESULT_OK;
}

// INVALID is returned both when no connection is waiting and when the call fails.
Handle accept(Handle p_sock, IP_Address *r_ip, uint16_t *r_port) {
	struct sockaddr_storage addr;
	socklen_t len = sizeof(addr);
	memset(&addr, 0, sizeof(addr));
#ifdef _WIN32
	SOCKET s = ::accept((SOCKET)p_sock, (struct sockaddr *)&addr, &len);
	if (s == INVALID_SOCKET)
		return INVALID;
	Handle h = (Handle)s;
#else
	Handle h = ::accept4(p_sock, (struct sockaddr *)&addr, &len, SOCK_CLOEXEC);
	if (h < 0)
		return INVALID;
#endif
	// On Linux an accepted socket does not inherit the listener's non-blocking mode.
	_set_nonblocking(h);
#ifdef SO_NOSIGPIPE
	int one = 1;
	setsockopt(h, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof(one));
#endif
	_from_sockaddr(&addr, r_ip, r_port);
	return h;
}

// Tells which port the system chose after a bind to port 0. A failure also gives 0.
uint16_t local_port(Handle p_sock) {
	struct sockaddr_storage addr;
	socklen_t len = sizeof(addr);
	if (getsockname(p_sock, (struct sockaddr *)&addr, &len) != 0)
		return 0;
	uint16_t port = 0;
	_from_sockaddr(&addr, nullptr, &port);
	return port;
}

// RESULT_OK can come with a partial send: if *r_sent is 600 of 1000 bytes, the caller still has to
// send the other 400.
Result send(Handle p_sock, const uint8_t *p_data, int p_len, int *r_sent) {
	int r;
	do {
		r = (int)::send(p_sock, (const char *)p_data, p_len, SEND_FLAGS);
	} while (r < 0 && _interrupted(_last_error()));
	*r_sent = r > 0 ? r : 0;
	return _result(r);
}

// *r_received is also 0 for would-block and error, so the result has to be checked before 0 is
// taken as a closed connection.
Result recv(Handle p_sock, uint8_t *p_buf, int p_len, int *r_received) {
	int r;
	do {
		r = (int)::recv(p_sock, (char *)p_buf, p_len, 0);
	} while (r < 0 && _interrupted(_last_error()));
	*r_received = r > 0 ? r : 0;
	return _result(r);
}

// A datagram is sent whole or not at all, so there is no count to return.
Result sendto(Handle p_sock, IP_Address::AddrType p_family, const uint8_t *p_data, int p_len, const IP_Address &p_ip, uint16_t p_port) {
	struct sockaddr_storage addr;
	socklen_t len = _to_sockaddr(p_family, p_ip, p_port, &addr);
	int r;
	do {
		r = (int)::sendto(p_sock, (const char *)p_data, p_len, SEND_FLAGS, (struct sockaddr *)&addr, len);
	} while (r < 0 && _interrupted(_last_error()));
	return _result(r);
}

// An empty datagram gives RESULT_OK with 0 bytes and, unlike in recv, does not mean the peer has
// gone. If nothing arrives, r_ip and r_port are left untouched.
Result recvfrom(Handle p_sock, uint8_t *p_buf, int p_len, int *r_received, IP_Address *r_ip, uint16_t *r_port) {
	struct sockaddr_storage addr;
	socklen_t len = sizeof(addr);
	memset(&addr, 0, sizeof(addr));
	int r;
	do {
		r = (int)::recvfrom(p_sock, (char *)p_buf, p_len, 0, (struct sockaddr *)&addr, &len);
	} while (r < 0 && _interrupted(_last_error()));
#ifdef _WIN32
	// a datagram larger than the buffer arrives cut, as on POSIX
	if (r < 0 && _last_error() == WSAEMSGSIZE)
		r = p_len;
	// an ICMP "port unreachable" for an earlier datagram is no error here
	if (r < 0 && _last_error() == WSAECONNRESET) {
		*r_received = 0;
		return RESULT_WOULD_BLOCK;
	}
#endif
	*r_received = r > 0 ? r : 0;
	if (r >= 0)
		_from_sockaddr(&addr, r_ip, r_port);
	return _result(r);
}

// Returns 0 on failure too, so 0 does not prove that the socket is still usable.
int available(Handle p_sock) {
#ifdef _WIN32
	u_long len = 0;
	if (ioctlsocket((SOCKET)p_sock, FIONREAD, &len) != 0)
		return 0;
	return (int)len;
#else
	int len = 0;
	if (ioctl(p_sock, FIONREAD, &len) != 0)
		return 0;
	return len;
#endif
}

int wait(Handle p_sock, int p_events, int p_msec) {
#ifdef _WIN32
	fd_set rd, wr, ex;
	FD_ZERO(&rd);
	FD_ZERO(&wr);
	FD_ZERO(&ex);
	if (p_events & WAIT_READ)
		FD_SET((SOCKET)p_sock, &rd);
	if (p_events & WAIT_WRITE) {
		FD_SET((SOCKET)p_sock, &wr);
		FD_SET((SOCKET)p_sock, &ex); // where a failed connect shows
	}
	struct timeval tv;
	// 1500 ms becomes 1 s and 500000 us.
	tv.tv_sec = p_msec / 1000;
	tv.tv_usec = (p_msec % 1000) * 1000;
	// Winsock ignores the first argument, which on POSIX would be the highest descriptor plus one.
	int r = select(0, &rd, &wr, &ex, &tv);
	if (r < 0)
		return -1;
	int ret = 0;
	if (FD_ISSET((SOCKET)p_sock, &rd))
		ret |= WAIT_READ;
	if (FD_ISSET((SOCKET)p_sock, &wr) || FD_ISSET((SOCKET)p_sock, &ex))
		ret |= WAIT_WRITE;
	return ret;
#else
	struct pollfd pfd;
	pfd.fd = p_sock;
	pfd.events = ((p_events & WAIT_READ) ? POLLIN : 0) | ((p_events & WAIT_WRITE) ? POLLOUT : 0);
	pfd.revents = 0;
	int r;
	do {
		r = ::poll(&pfd, 1, p_msec);
	} while (r < 0 && errno == EINTR);
	if (r < 0)
		return -1;
	if (r == 0)
		return 0;
	int ret = 0;
	// Hang-ups and errors are reported as whichever events were asked for, so the caller goes on
	// to its read or connect_result and gets the actual error there.
	if (pfd.revents & (POLLIN | POLLHUP | POLLERR))
		ret |= (p_events & WAIT_READ);
	if (pfd.revents & (POLLOUT | POLLHUP | POLLERR))
		ret |= (p_events & WAIT_WRITE);
	// The handle is not an open descriptor; this overrides the events gathered above.
	if (pfd.revents & POLLNVAL)
		return -1;
	return ret;
#endif
}

uint64_t ticks_msec() {
	// Not affected by changes to the system time. Only differences between two values mean
	// anything.
	return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace NetSocket
