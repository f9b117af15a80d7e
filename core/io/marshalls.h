#ifndef VX_MARSHALLS_H
#define VX_MARSHALLS_H

#include "core/typedefs.h"

// Byte helpers of the binary formats. Every number is little-endian on every
// platform; each encode_* returns the number of bytes written, each decode_*
// reads from a buffer that holds at least that many bytes.

static inline unsigned int encode_uint16(uint16_t p_uint, uint8_t *p_arr) {
	p_arr[0] = (uint8_t)(p_uint & 0xFF);
	p_arr[1] = (uint8_t)(p_uint >> 8);
	return sizeof(uint16_t);
}

static inline unsigned int encode_uint32(uint32_t p_uint, uint8_t *p_arr) {
	p_arr[0] = (uint8_t)(p_uint & 0xFF);
	p_arr[1] = (uint8_t)((p_uint >> 8) & 0xFF);
	p_arr[2] = (uint8_t)((p_uint >> 16) & 0xFF);
	p_arr[3] = (uint8_t)(p_uint >> 24);
	return sizeof(uint32_t);
}

static inline unsigned int encode_uint64(uint64_t p_uint, uint8_t *p_arr) {
	for (int i = 0; i < 8; i++) {
		p_arr[i] = (uint8_t)(p_uint & 0xFF);
		p_uint >>= 8;
	}
	return sizeof(uint64_t);
}

union MarshallFloat {
	uint32_t i;
	float f;
};

union MarshallDouble {
	uint64_t l;
	double d;
};

static inline unsigned int encode_float(float p_float, uint8_t *p_arr) {
	MarshallFloat mf;
	mf.f = p_float;
	encode_uint32(mf.i, p_arr);
	return sizeof(uint32_t);
}

static inline unsigned int encode_double(double p_double, uint8_t *p_arr) {
	MarshallDouble md;
	md.d = p_double;
	encode_uint64(md.l, p_arr);
	return sizeof(uint64_t);
}

// Writes the text and its terminating zero; with a null buffer only counts.
// Returns the bytes written, terminator included.
static inline int encode_cstring(const char *p_string, uint8_t *p_data) {
	int len = 0;
	while (p_string && *p_string) {
		if (p_data) {
			*p_data = (uint8_t)*p_string;
			p_data++;
		}
		p_string++;
		len++;
	}
	if (p_data)
		*p_data = 0;
	return len + 1;
}

static inline uint16_t decode_uint16(const uint8_t *p_arr) {
	return (uint16_t)(p_arr[0] | (p_arr[1] << 8));
}

static inline uint32_t decode_uint32(const uint8_t *p_arr) {
	return (uint32_t)p_arr[0] | ((uint32_t)p_arr[1] << 8) | ((uint32_t)p_arr[2] << 16) | ((uint32_t)p_arr[3] << 24);
}

static inline uint64_t decode_uint64(const uint8_t *p_arr) {
	uint64_t u = 0;
	for (int i = 7; i >= 0; i--) {
		u = (u << 8) | p_arr[i];
	}
	return u;
}

static inline float decode_float(const uint8_t *p_arr) {
	MarshallFloat mf;
	mf.i = decode_uint32(p_arr);
	return mf.f;
}

static inline double decode_double(const uint8_t *p_arr) {
	MarshallDouble md;
	md.l = decode_uint64(p_arr);
	return md.d;
}

class Variant;
template <class T>
class Vector;

// Encodes one value. With a null buffer only r_len is computed; with a
// buffer of at least that size the bytes are written and r_len set. The
// total is always a multiple of 4.
Error encode_variant(const Variant &p_variant, uint8_t *r_buffer, int &r_len);

// Encodes one value in one pass, appended to what r_buffer already holds:
// the Vector grows as the bytes come (by doubling) instead of the value being
// walked twice. On failure r_buffer keeps its earlier contents only.
Error encode_variant(const Variant &p_variant, Vector<uint8_t> &r_buffer);

// Decodes one value from at most p_len bytes. r_len, when given, receives
// the bytes the value occupied (type word included). Malformed or truncated
// data gives ERR_INVALID_DATA and leaves r_variant nil; Object values always
// decode as null.
Error decode_variant(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len = nullptr);

// Nesting limit of Arrays and Dictionaries inside one decoded value.
enum {
	MARSHALLS_MAX_DEPTH = 256
};

#include "core/object.h"

// Base64 (the standard alphabet of RFC 4648, with "=" padding).
String base64_encode(const uint8_t *p_data, int p_len);
// Decodes p_text; blanks and line breaks are skipped, missing final padding
// is accepted. Any other malformed text gives ERR_INVALID_DATA and an empty
// result.
Error base64_decode(const String &p_text, Vector<uint8_t> &r_data);

// The script-facing "Marshalls" singleton: values, bytes and text in Base64.
class Marshalls : public Object {
	OBJ_TYPE(Marshalls, Object);

	static Marshalls *singleton;

protected:
	static void _bind_methods();

public:
	static Marshalls *get_singleton();

	// The value in the binary encoding, as Base64 (empty on failure).
	String variant_to_base64(const Variant &p_var);
	// Nil when the text is not Base64 or the bytes are not a value.
	Variant base64_to_variant(const String &p_str);

	String raw_to_base64(const DVector<uint8_t> &p_arr);
	DVector<uint8_t> base64_to_raw(const String &p_str);

	String utf8_to_base64(const String &p_str);
	String base64_to_utf8(const String &p_str);

	Marshalls();
	~Marshalls();
};

#endif
