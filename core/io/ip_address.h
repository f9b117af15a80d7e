#ifndef VX_IP_ADDRESS_H
#define VX_IP_ADDRESS_H

#include "core/ustring.h"

// A network address: its kind and 16 bytes. IPv4 uses the first four bytes
// in network order; IPv6 all sixteen. TYPE_ANY is only used when asking for
// an address (resolving, listening) and never names one.
class IP_Address {
public:
	enum AddrType {
		TYPE_NONE = 0,
		TYPE_IPV4 = 1,
		TYPE_IPV6 = 2,
		TYPE_ANY = 3,
	};

	AddrType type = TYPE_NONE;
	union {
		uint8_t field8[16];
		uint16_t field16[8];
		uint32_t field32[4];
	};

	bool operator==(const IP_Address &p_ip) const;
	bool operator!=(const IP_Address &p_ip) const { return !(*this == p_ip); }

	// Dotted decimal for IPv4; eight lower-case hexadecimal groups joined by
	// ":" for IPv6; empty for the empty address.
	operator String() const;

	bool is_valid() const { return type == TYPE_IPV4 || type == TYPE_IPV6; }
	// An IPv4 address written as IPv6 (::ffff:a.b.c.d) becomes that IPv4
	// address; anything else is returned as it is.
	IP_Address unmapped() const;

	// Parses dotted decimal IPv4 (four numbers 0..255) or IPv6 text (with
	// "::" and a dotted IPv4 tail allowed). Anything else is refused with
	// an error report and gives the empty address.
	IP_Address(const String &p_string);
	// IPv4: the four low bytes in order; IPv6: each number as four
	// big-endian bytes.
	IP_Address(uint32_t p_a, uint32_t p_b, uint32_t p_c, uint32_t p_d, AddrType p_type = TYPE_IPV4);
	IP_Address();
};

#endif
