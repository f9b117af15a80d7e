/*
 * Builds, parses, compares and prints IPv4 and IPv6 addresses. Text goes through one of two static
 * parsers that fill a caller's byte buffer and return false on bad input, and the string
 * constructor copies that buffer into the address only on success. The constructors zero all
 * sixteen bytes first and set the type only once the input is accepted, so a refused address stays
 * empty. Comparison, unmapping and printing then choose by type how many bytes count.
 */
#include "core/io/ip_address.h"

#include <string.h>

#include "core/error_macros.h"

IP_Address::IP_Address() {
	memset(field8, 0, sizeof(field8));
}

IP_Address::IP_Address(uint32_t p_a, uint32_t p_b, uint32_t p_c, uint32_t p_d, AddrType p_type) {
	memset(field8, 0, sizeof(field8));
	const uint32_t parts[4] = { p_a, p_b, p_c, p_d };
	if (p_type == TYPE_IPV4) {
		type = TYPE_IPV4;
		for (int i = 0; i < 4; i++)
			field8[i] = (uint8_t)(parts[i] & 0xFF);
	} else if (p_type == TYPE_IPV6) {
		type = TYPE_IPV6;
		for (int i = 0; i < 4; i++) {
			// Shifts, not a memory copy, fix the byte order on any host: 0x20010db8 is stored as
			// 20 01 0d b8.
			field8[i * 4 + 0] = (uint8_t)(parts[i] >> 24);
			field8[i * 4 + 1] = (uint8_t)(parts[i] >> 16);
			field8[i * 4 + 2] = (uint8_t)(parts[i] >> 8);
			field8[i * 4 + 3] = (uint8_t)parts[i];
		}
	} else {
		ERR_FAIL();
	}
}

// Four decimal numbers 0..255 into r_bytes; false for anything else.
static bool _parse_ipv4(const String &p_text, uint8_t *r_bytes) {
	Vector<String> parts = p_text.split(".");
	if (parts.size() != 4)
		return false;
	for (int i = 0; i < 4; i++) {
		const String &n = parts[i];
		// Three digits at most keep v at 999 or less, so it cannot overflow. Leading zeros pass
		// and stay decimal: "010" is 10.
		if (n.empty() || n.length() > 3)
			return false;
		int v = 0;
		for (int j = 0; j < n.length(); j++) {
			CharType c = n[j];
			if (c < '0' || c > '9')
				return false;
			v = v * 10 + (c - '0');
		}
		if (v > 255)
			return false;
		r_bytes[i] = (uint8_t)v;
	}
	return true;
}

static int _hex_digit(CharType c) {
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// IPv6 text: up to eight groups of one to four hex digits, "::" at most
// once for a run of zero groups, the last 32 bits optionally dotted IPv4.
static bool _parse_ipv6(const String &p_text, uint8_t *r_bytes) {
	uint16_t groups[8];
	int count = 0;
	int gap = -1; // where "::" stands, in groups
	int len = p_text.length();
	int i = 0;
	if (len >= 2 && p_text[0] == ':' && p_text[1] == ':') {
		gap = 0;
		i = 2;
	} else if (len > 0 && p_text[0] == ':') {
		return false;
	}
	while (i < len) {
		int start = i;
		int v = 0;
		while (i < len && p_text[i] != ':' && p_text[i] != '.') {
			int d = _hex_digit(p_text[i]);
			if (d < 0)
				return false;
			v = v * 16 + d;
			i++;
			// Stops at the fifth digit, so v always fits the 16-bit group.
			if (i - start > 4)
				return false;
		}
		if (i < len && p_text[i] == '.') {
			// the dotted IPv4 tail: the rest of the text
			uint8_t v4[4];
			// The tail fills two groups, hence at most six before it. It is read again from start,
			// because the digits scanned so far were taken as hex.
			if (count > 6 || !_parse_ipv4(p_text.substr(start, len - start), v4))
				return false;
			groups[count++] = (uint16_t)((v4[0] << 8) | v4[1]);
			groups[count++] = (uint16_t)((v4[2] << 8) | v4[3]);
			i = len;
			break;
		}
		if (i == start || count == 8)
			return false;
		groups[count++] = (uint16_t)v;
		if (i == len)
			break;
		i++; // the ':'
		if (i < len && p_text[i] == ':') {
			if (gap >= 0)
				return false;
			gap = count;
			i++;
		} else if (i == len) {
			return false; // a trailing single ':'
		}
	}
	// With a gap at most seven groups may be written, so "::" stands for at least one zero group.
	if (gap >= 0 ? count > 7 : count != 8)
		return false;
	uint16_t full[8] = { 0, 0, 0, 0, 0, 0, 0, 0 };
	if (gap < 0) {
		memcpy(full, groups, sizeof(full));
	} else {
		for (int g = 0; g < gap; g++)
			full[g] = groups[g];
		// Groups after the gap are right-aligned. For "1::2:3", gap is 1 and count 3, so tail is
		// 2: full[0] = 1, full[6] = 2, full[7] = 3.
		int tail = count - gap;
		for (int g = 0; g < tail; g++)
			full[8 - tail + g] = groups[gap + g];
	}
	for (int g = 0; g < 8; g++) {
		r_bytes[g * 2] = (uint8_t)(full[g] >> 8);
		r_bytes[g * 2 + 1] = (uint8_t)full[g];
	}
	return true;
}

IP_Address::IP_Address(const String &p_string) {
	memset(field8, 0, sizeof(field8));
	uint8_t bytes[16];
	// The colon is tested, not the dot, since IPv6 text may also contain dots.
	if (p_string.find(":") >= 0) {
		if (!_parse_ipv6(p_string, bytes)) {
			ERR_FAIL();
		}
		memcpy(field8, bytes, 16);
		type = TYPE_IPV6;
	} else {
		if (!_parse_ipv4(p_string, bytes)) {
			ERR_FAIL();
		}
		memcpy(field8, bytes, 4);
		type = TYPE_IPV4;
	}
}

bool IP_Address::operator==(const IP_Address &p_ip) const {
	if (type != p_ip.type)
		return false;
	// The unused twelve bytes of an IPv4 address are left out of the comparison.
	return memcmp(field8, p_ip.field8, type == TYPE_IPV4 ? 4 : 16) == 0;
}

IP_Address IP_Address::unmapped() const {
	if (type != TYPE_IPV6)
		return *this;
	static const uint8_t prefix[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF };
	if (memcmp(field8, prefix, 12) != 0)
		return *this;
	return IP_Address(field8[12], field8[13], field8[14], field8[15]);
}

IP_Address::operator String() const {
	if (type == TYPE_IPV4)
		return itos(field8[0]) + "." + itos(field8[1]) + "." + itos(field8[2]) + "." + itos(field8[3]);
	if (type != TYPE_IPV6)
		return String();
	String s;
	for (int g = 0; g < 8; g++) {
		if (g > 0)
			s += ":";
		s += String::num_int64((field8[g * 2] << 8) | field8[g * 2 + 1], 16);
	}
	return s;
}
