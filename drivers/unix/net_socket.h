#ifndef VX_NET_SOCKET_H
#define VX_NET_SOCKET_H

#include "core/io/ip_address.h"

// The few socket calls the network peers make, over POSIX sockets or
// Winsock 2 (the same source builds for both). Sockets are non-blocking.
namespace NetSocket {

#ifdef _WIN32
typedef uintptr_t Handle;
#else
typedef int Handle;
#endif
extern const Handle INVALID;

enum Kind {
	TCP,
	UDP,
};

enum {
	WAIT_READ = 1,
	WAIT_WRITE = 2,
};

// What a failed call meant.
enum Result {
	RESULT_OK,
	RESULT_WOULD_BLOCK, // try again later (a connect: in progress)
	RESULT_ERROR,
};

// Brings the socket library up (Winsock); counted, safe to repeat.
bool initialize();
void finalize();

// A non-blocking socket for addresses of the type; TYPE_ANY gives an IPv6
// socket that also takes IPv4 (mapped) addresses. r_family gets the socket's
// own type (IPv4 or IPv6).
Handle open(Kind p_kind, IP_Address::AddrType p_type, IP_Address::AddrType *r_family);
void close(Handle p_sock);

bool set_reuse_address(Handle p_sock);
bool set_nodelay(Handle p_sock, bool p_enabled);
bool set_broadcast(Handle p_sock, bool p_enabled);

Result bind(Handle p_sock, IP_Address::AddrType p_family, const IP_Address &p_ip, uint16_t p_port);
Result listen(Handle p_sock);
Result connect(Handle p_sock, IP_Address::AddrType p_family, const IP_Address &p_ip, uint16_t p_port);
// The outcome of a connect in progress: RESULT_OK once connected,
// RESULT_WOULD_BLOCK while still connecting.
Result connect_result(Handle p_sock);
Handle accept(Handle p_sock, IP_Address *r_ip, uint16_t *r_port);
uint16_t local_port(Handle p_sock);

Result send(Handle p_sock, const uint8_t *p_data, int p_len, int *r_sent);
// r_received 0 with RESULT_OK: the other end closed the connection.
Result recv(Handle p_sock, uint8_t *p_buf, int p_len, int *r_received);
Result sendto(Handle p_sock, IP_Address::AddrType p_family, const uint8_t *p_data, int p_len, const IP_Address &p_ip, uint16_t p_port);
Result recvfrom(Handle p_sock, uint8_t *p_buf, int p_len, int *r_received, IP_Address *r_ip, uint16_t *r_port);

// Bytes that can be read without waiting.
int available(Handle p_sock);

// Waits up to p_msec (0: not at all) for the events; the ones that came,
// 0 on time out, -1 on error. A failed connect counts as writable.
int wait(Handle p_sock, int p_events, int p_msec);

// Milliseconds of a steady clock, for deadlines.
uint64_t ticks_msec();

} // namespace NetSocket

#endif
