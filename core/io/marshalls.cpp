#include "core/io/marshalls.h"

#include "core/dictionary.h"
#include "core/array.h"
#include "core/dvector.h"
#include "core/image.h"
#include "core/math/aabb.h"
#include "core/math/math_2d.h"
#include "core/math/matrix3.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/transform.h"
#include "core/math/color.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/rid.h"
#include "core/variant.h"
#include "core/variant_internal.h"

#include <string.h>

#if defined(__BYTE_ORDER__) && (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
#define VX_MARSHALLS_LITTLE_ENDIAN 1
#endif

// Every failure is reported under the public entry point's name, in the
// condition shape, with the text of the check that failed.
#define DECODE_MESSAGE(m_text) "Condition ' " m_text " ' is true. returned: ERR_INVALID_DATA"
#define DECODE_FAIL_COND(m_cond, m_text)                                  \
	do {                                                                  \
		if (m_cond)                                                       \
			return _decode_fail(__LINE__, DECODE_MESSAGE(m_text)); \
	} while (0)

#define ENCODE_FAIL_COND(m_cond, m_text, m_err)                                                                                   \
	do {                                                                                                                          \
		if (m_cond) {                                                                                                             \
			_err_print_error("encode_variant", __FILE__, __LINE__, "Condition ' " m_text " ' is true. returned: " #m_err); \
			return m_err;                                                                                                         \
		}                                                                                                                         \
	} while (0)

namespace {

// Reports a payload the decoder refuses.
Error _decode_fail(int p_line, const char *p_message) {
	_err_print_error("decode_variant", __FILE__, p_line, p_message);
	return ERR_INVALID_DATA;
}

// Reports an element of a container that failed to decode, passing its
// error on.
Error _element_failed(int p_line, Error p_err) {
	_err_print_error("decode_variant", __FILE__, p_line, "Condition ' err ' is true. returned: err");
	return p_err;
}

// Largest width or height an image may have.
const int _IMAGE_MAX_SIZE = 16384;

// Short strings seen while decoding one value, so repeated texts (the keys
// of many dictionaries, say) share one String instead of each allocating.
struct _StringCache {
	enum {
		SIZE = 256,
		MAX_LEN = 24,
		WORDS = MAX_LEN / 8,
	};
	// A text is held as its length and its bytes in three 64-bit words,
	// zero past the end, so that a lookup is a few word compares.
	struct Entry {
		int len = -1;
		uint32_t hash = 0; // str.hash(), for the maps the text becomes a key of
		uint64_t words[WORDS] = {};
		String str;
		// the entry whose text came next after this one the last time
		Entry *next = nullptr;
	};
	Entry entries[SIZE];
	// The entry last handed out. Values repeat the same texts in the same
	// order (the keys of one record after another), so the entry that
	// followed it last time is tried before the hash is computed.
	Entry *last = nullptr;

	// Loads p_len (1 to MAX_LEN) bytes into zero-filled words. The bytes
	// up to the next multiple of 4 (the padding) may be read but do not
	// count.
	static _FORCE_INLINE_ void load(const uint8_t *p_bytes, int p_len, uint64_t *r_words) {
		const int readable = (p_len + 3) & ~3;
		for (int i = 0; i < WORDS; i++) {
			const int at = i * 8;
			uint64_t w = 0;
			if (at + 8 <= readable) {
#ifdef VX_MARSHALLS_LITTLE_ENDIAN
				memcpy(&w, p_bytes + at, 8);
#else
				w = decode_uint64(p_bytes + at);
#endif
			} else if (at + 4 <= readable) {
				w = decode_uint32(p_bytes + at);
			}
			const int valid = p_len - at;
			if (valid <= 0)
				w = 0;
			else if (valid < 8)
				w &= ((uint64_t)1 << (valid * 8)) - 1;
			r_words[i] = w;
		}
	}

	static _FORCE_INLINE_ uint32_t hash(const uint64_t *p_words, int p_len) {
		uint64_t h = (uint64_t)p_len * 0x9E3779B97F4A7C15ull;
		for (int i = 0; i < WORDS; i++)
			h = (h ^ p_words[i]) * 0xFF51AFD7ED558CCDull;
		return (uint32_t)(h >> 40);
	}

	static _FORCE_INLINE_ bool same(const Entry &p_entry, const uint64_t *p_words, int p_len) {
		return p_entry.len == p_len && p_entry.words[0] == p_words[0] && p_entry.words[1] == p_words[1] && p_entry.words[2] == p_words[2];
	}
};

// A read cursor over the bytes still available; every read checks the
// remaining length first, in 64-bit arithmetic.
struct _Reader {
	const uint8_t *buf;
	int64_t len;
	_StringCache *strings = nullptr; // made when a container is decoded
	// Bytes that containers may still set aside from their encoded counts
	// before any element is read. Counts are checked against the bytes left,
	// but nested containers each claiming most of them would add up; past
	// this allowance storage grows only as elements actually arrive.
	int64_t reserve_left = 0;

	// How many of p_count elements of p_size bytes to make room for now.
	_FORCE_INLINE_ int64_t affordable(int64_t p_count, int64_t p_size) {
		int64_t n = reserve_left / p_size;
		if (n > p_count)
			n = p_count;
		reserve_left -= n * p_size;
		return n;
	}

	_FORCE_INLINE_ bool has(int64_t p_bytes) const { return p_bytes >= 0 && p_bytes <= len; }
	_FORCE_INLINE_ uint32_t u32() {
		uint32_t v = decode_uint32(buf);
		buf += 4;
		len -= 4;
		return v;
	}
	_FORCE_INLINE_ float f32() {
		float v = decode_float(buf);
		buf += 4;
		len -= 4;
		return v;
	}
	_FORCE_INLINE_ void skip(int64_t p_bytes) {
		buf += p_bytes;
		len -= p_bytes;
	}
};

_FORCE_INLINE_ int64_t _pad4(int64_t p_len) {
	return (4 - (p_len & 3)) & 3;
}

// Packed arrays of 32-bit words (ints and reals, alone or in vectors and
// colours): on a little-endian host their memory already is the encoding.
template <class T>
void _read_words(T *r_dst, const uint8_t *p_src, int64_t p_count) {
	const int64_t words = p_count * (int64_t)(sizeof(T) / 4);
#ifdef VX_MARSHALLS_LITTLE_ENDIAN
	memcpy((void *)r_dst, p_src, words * 4);
#else
	uint32_t *dst = (uint32_t *)(void *)r_dst;
	for (int64_t i = 0; i < words; i++)
		dst[i] = decode_uint32(p_src + i * 4);
#endif
}

template <class T>
void _write_words(uint8_t *r_dst, const T *p_src, int64_t p_count) {
	const int64_t words = p_count * (int64_t)(sizeof(T) / 4);
#ifdef VX_MARSHALLS_LITTLE_ENDIAN
	memcpy(r_dst, (const void *)p_src, words * 4);
#else
	const uint32_t *src = (const uint32_t *)(const void *)p_src;
	for (int64_t i = 0; i < words; i++)
		encode_uint32(src[i], r_dst + i * 4);
#endif
}

// A packed array of 32-bit words: a count, then the elements. The count is
// checked against the bytes left before anything is allocated.
template <class T>
Error _decode_word_array(_Reader &r, Variant &r_variant, const char *p_count_error) {
	DECODE_FAIL_COND(!r.has(4), "len<4");
	int64_t count = (int32_t)r.u32();
	if (count < 0 || count * (int64_t)sizeof(T) > r.len)
		return _decode_fail(__LINE__, p_count_error);
	DVector<T> data;
	if (count) {
		data.resize_for_overwrite((int)count);
		typename DVector<T>::Write w = data.write();
		_read_words(w.ptr(), r.buf, count);
	}
	r.skip(count * (int64_t)sizeof(T));
	r_variant = data;
	return OK;
}

// Reads a padded string (count, UTF-8 bytes, padding). When r_hash is given
// and the text came from the cache, it receives the text's hash() and
// r_hashed is set.
Error _read_padded_string(_Reader &r, String &r_string, bool p_node_path, uint32_t *r_hash = nullptr, bool *r_hashed = nullptr) {
	if (p_node_path) {
		DECODE_FAIL_COND(!r.has(4), "(int)len<4");
	} else {
		DECODE_FAIL_COND(!r.has(4), "len<4");
	}
	int64_t strlen = (int32_t)r.u32();
	if (p_node_path) {
		DECODE_FAIL_COND(strlen < 0 || !r.has(strlen + _pad4(strlen)), "(int)strlen+pad>len");
	} else {
		DECODE_FAIL_COND(strlen < 0 || !r.has(strlen), "(int)strlen>len");
		DECODE_FAIL_COND(!r.has(strlen + _pad4(strlen)), "(int)strlen+pad>len");
	}
	if (strlen == 0) {
		r_string = String();
	} else if (r.strings && strlen <= _StringCache::MAX_LEN) {
		uint64_t words[_StringCache::WORDS];
		_StringCache::load(r.buf, (int)strlen, words);
		_StringCache &cache = *r.strings;
		_StringCache::Entry *found = cache.last ? cache.last->next : nullptr;
		bool hit = found && _StringCache::same(*found, words, (int)strlen);
		if (!hit) {
			found = &cache.entries[_StringCache::hash(words, (int)strlen) & (_StringCache::SIZE - 1)];
			hit = _StringCache::same(*found, words, (int)strlen);
		}
		if (cache.last)
			cache.last->next = found;
		cache.last = found;
		_StringCache::Entry &e = *found;
		if (!hit) {
			e.str = String();
			e.str.parse_utf8((const char *)r.buf, (int)strlen);
			for (int i = 0; i < _StringCache::WORDS; i++)
				e.words[i] = words[i];
			e.len = (int)strlen;
			e.hash = e.str.hash();
		}
		r_string = e.str;
		if (r_hash) {
			*r_hash = e.hash;
			*r_hashed = true;
		}
	} else {
		r_string = String();
		r_string.parse_utf8((const char *)r.buf, (int)strlen);
	}
	r.skip(strlen + _pad4(strlen));
	return OK;
}

Error _decode(Variant &r_variant, _Reader &r, int p_depth);

Error _decode_input_event(_Reader &r, Variant &r_variant) {
	DECODE_FAIL_COND(!r.has(12), "len<12");
	InputEvent ie;
	uint32_t ie_type = r.u32();
	uint32_t ie_device = r.u32();
	r.u32(); // the record size: ignored
	ie.type = ie_type;
	ie.device = ie_device;
	switch (ie_type) {
		case InputEvent::KEY: {
			DECODE_FAIL_COND(!r.has(8), "len<8");
			uint32_t mods = r.u32();
			ie.key.mod.shift = (mods & KEY_MASK_SHIFT) != 0;
			ie.key.mod.alt = (mods & KEY_MASK_ALT) != 0;
			ie.key.mod.control = (mods & KEY_MASK_CTRL) != 0;
			ie.key.mod.meta = (mods & KEY_MASK_META) != 0;
			ie.key.scancode = r.u32();
		} break;
		case InputEvent::MOUSE_BUTTON: {
			DECODE_FAIL_COND(!r.has(4), "len<4");
			ie.mouse_button.button_index = r.u32();
		} break;
		case InputEvent::JOYSTICK_BUTTON: {
			DECODE_FAIL_COND(!r.has(4), "len<4");
			ie.joystick_button.button_index = r.u32();
		} break;
		case InputEvent::SCREEN_TOUCH: {
			DECODE_FAIL_COND(!r.has(4), "len<4");
			ie.screen_touch.index = r.u32();
		} break;
		case InputEvent::JOYSTICK_MOTION: {
			DECODE_FAIL_COND(!r.has(8), "len<8");
			ie.joystick_motion.axis = r.u32();
			ie.joystick_motion.value = r.f32();
		} break;
		default: {
		}
	}
	r_variant = ie;
	return OK;
}

// Stores a plain value (bool, int, real) straight into r_variant: built in
// place, not assigned from a temporary whose payload would be read back
// before its bytes reach memory.
template <class T>
_FORCE_INLINE_ void _set_plain(Variant &r_variant, T p_value) {
	r_variant.clear(); // holds nothing that needs releasing afterwards
	new (&r_variant) Variant(p_value);
}

// An element of a container: the common leaf types inline when their
// payload is surely there, anything else (and every error) through the full
// decoder.
_FORCE_INLINE_ Error _decode_element(Variant &r_variant, _Reader &r, int p_depth) {
	if (r.len >= 8) {
		switch (decode_uint32(r.buf)) {
			case Variant::BOOL: {
				r.skip(4);
				_set_plain(r_variant, r.u32() != 0);
				return OK;
			}
			case Variant::INT: {
				r.skip(4);
				_set_plain(r_variant, (int)(int32_t)r.u32());
				return OK;
			}
			case Variant::REAL: {
				r.skip(4);
				_set_plain(r_variant, r.f32());
				return OK;
			}
			case Variant::STRING: {
				r.skip(4);
				return _read_padded_string(r, VariantAccess::emplace<String>(r_variant), false);
			}
			default:
				break;
		}
	}
	return _decode(r_variant, r, p_depth);
}

// A key of a dictionary: as an element, and a text key from the cache
// comes with its hash.
_FORCE_INLINE_ Error _decode_key(Variant &r_variant, _Reader &r, int p_depth, uint32_t &r_hash, bool &r_hashed) {
	if (r.len >= 8 && decode_uint32(r.buf) == Variant::STRING) {
		r.skip(4);
		return _read_padded_string(r, VariantAccess::emplace<String>(r_variant), false, &r_hash, &r_hashed);
	}
	return _decode_element(r_variant, r, p_depth);
}

// --- decoding stages ----------------------------------------------------------
// Each stage reads one kind of payload (the type word is already read) into
// r_variant; _decode below picks the stage.

// The fixed-size math values (Vector2 to Color): their 32-bit reals, in the
// order they lie in memory, are the payload. p_short is the message for a
// payload that is cut short.
template <class T>
Error _decode_reals(_Reader &r, Variant &r_variant, const char *p_short) {
	if (!r.has(sizeof(T)))
		return _decode_fail(__LINE__, p_short);
	T val;
	_read_words(&val, r.buf, 1);
	r.skip(sizeof(T));
	r_variant = val;
	return OK;
}

Error _decode_image(_Reader &r, Variant &r_variant) {
	DECODE_FAIL_COND(!r.has(5 * 4), "len<(int)5*4");
	int32_t fmt = (int32_t)r.u32();
	if (fmt < 0 || fmt >= Image::FORMAT_MAX) {
		_err_print_error("decode_variant", __FILE__, __LINE__, "Index fmt out of size (Image::FORMAT_MAX).");
		return ERR_INVALID_DATA;
	}
	int32_t mipmaps = (int32_t)r.u32();
	int32_t w = (int32_t)r.u32();
	int32_t h = (int32_t)r.u32();
	int64_t datalen = (int32_t)r.u32();
	DECODE_FAIL_COND(datalen < 0 || !r.has(datalen), "len < datalen");
	DECODE_FAIL_COND(!r.has(datalen + _pad4(datalen)), "len < datalen+pad");
	DECODE_FAIL_COND(mipmaps < 0 || w < 0 || h < 0 || w > _IMAGE_MAX_SIZE || h > _IMAGE_MAX_SIZE, "mipmaps<0 || w<0 || h<0 || w>_IMAGE_MAX_SIZE || h>_IMAGE_MAX_SIZE");
	Image img;
	if (w > 0 && h > 0) {
		// The pixel data must be exactly what the size and format need (the
		// custom format carries data of its own size).
		if (fmt != Image::FORMAT_CUSTOM) {
			DECODE_FAIL_COND(mipmaps > Image::get_image_required_mipmaps(w, h, (Image::Format)fmt), "mipmaps>Image::get_image_required_mipmaps(w,h,fmt)");
			DECODE_FAIL_COND(datalen != Image::get_image_data_size(w, h, (Image::Format)fmt, mipmaps), "datalen!=Image::get_image_data_size(w,h,fmt,mipmaps)");
		}
		DVector<uint8_t> data;
		if (datalen > 0) {
			DECODE_FAIL_COND(data.resize_for_overwrite((int)datalen) != OK, "data.resize(datalen)!=OK");
			DVector<uint8_t>::Write wr = data.write();
			memcpy(&wr[0], r.buf, datalen);
		}
		img = Image(w, h, mipmaps, (Image::Format)fmt, data);
	} else {
		// an empty image carries no pixels
		DECODE_FAIL_COND(datalen != 0, "datalen!=0");
	}
	r.skip(datalen + _pad4(datalen));
	r_variant = img;
	return OK;
}

// The current form: names, subnames and the property, each a padded string.
Error _decode_node_path_parts(_Reader &r, Variant &r_variant, uint32_t p_first_word) {
	DECODE_FAIL_COND(!r.has(8), "len<12");
	int64_t namecount = p_first_word & 0x7FFFFFFF;
	int64_t subnamecount = r.u32();
	uint32_t flags = r.u32();
	bool has_property = flags & 2;
	// each string needs at least its 4-byte count
	DECODE_FAIL_COND(subnamecount > 0x7FFFFFFF || (namecount + subnamecount + (has_property ? 1 : 0)) * 4 > r.len, "(int)len<4");
	Vector<StringName> names;
	Vector<StringName> subnames;
	StringName prop;
	int64_t total = namecount + subnamecount + (has_property ? 1 : 0);
	for (int64_t i = 0; i < total; i++) {
		String str;
		Error err = _read_padded_string(r, str, true);
		if (err)
			return err;
		if (i < namecount)
			names.push_back(str);
		else if (i < namecount + subnamecount)
			subnames.push_back(str);
		else
			prop = str;
	}
	r_variant = NodePath(names, subnames, flags & 1, prop);
	return OK;
}

Error _decode_node_path(_Reader &r, Variant &r_variant) {
	DECODE_FAIL_COND(!r.has(4), "len<4");
	uint32_t strlen = r.u32();
	if (strlen & 0x80000000)
		return _decode_node_path_parts(r, r_variant, strlen);
	// the older form: the path's text
	DECODE_FAIL_COND(!r.has(strlen), "(int)strlen>len");
	String str;
	str.parse_utf8((const char *)r.buf, (int)strlen);
	r.skip(strlen);
	r_variant = NodePath(str);
	return OK;
}

Error _decode_dictionary(_Reader &r, Variant &r_variant, int p_depth) {
	DECODE_FAIL_COND(!r.has(4), "len<4");
	uint32_t word = r.u32();
	bool shared = word & 0x80000000;
	int64_t count = word & 0x7FFFFFFF;
	// every key and every value takes at least its type word
	DECODE_FAIL_COND(count * 8 > r.len, "(int)count*8>len");
	DECODE_FAIL_COND(p_depth >= MARSHALLS_MAX_DEPTH, "depth>=MARSHALLS_MAX_DEPTH");
	// filled in place, inside the value; an entry is a key, a value, a link
	// and a hash
	const int room = (int)r.affordable(count, (int64_t)sizeof(Variant) * 2 + 16);
	Dictionary &d = VariantAccess::emplace<Dictionary>(r_variant, shared, room);
	for (int64_t i = 0; i < count; i++) {
		Variant key;
		uint32_t hash;
		bool hashed = false;
		Error err = _decode_key(key, r, p_depth + 1, hash, hashed);
		if (err)
			return _element_failed(__LINE__, err);
		// the entry takes the decoded key over, and the value is decoded in
		// place (a failure drops the whole map)
		err = _decode_element(hashed ? d.take_key(key, hash) : d.take_key(key), r, p_depth + 1);
		if (err)
			return _element_failed(__LINE__, err);
	}
	return OK;
}

Error _decode_array(_Reader &r, Variant &r_variant, int p_depth) {
	DECODE_FAIL_COND(!r.has(4), "len<4");
	uint32_t word = r.u32();
	bool shared = word & 0x80000000;
	int64_t count = word & 0x7FFFFFFF;
	DECODE_FAIL_COND(count * 4 > r.len, "(int)count*4>len");
	DECODE_FAIL_COND(p_depth >= MARSHALLS_MAX_DEPTH, "depth>=MARSHALLS_MAX_DEPTH");
	// filled in place, inside the value
	Array &varr = VariantAccess::emplace<Array>(r_variant, shared);
	int64_t ready = r.affordable(count, (int64_t)sizeof(Variant));
	if (ready && varr.resize((int)ready) != OK)
		return ERR_OUT_OF_MEMORY;
	Variant *elems = ready ? &varr[0] : nullptr; // stored one after another
	for (int64_t i = 0; i < count; i++) {
		if (i == ready) {
			// past the allowance: grow as the elements come
			if (varr.resize((int)i + 1) != OK)
				return ERR_OUT_OF_MEMORY;
			ready = i + 1;
			elems = &varr[0];
		}
		Error err = _decode_element(elems[i], r, p_depth + 1);
		if (err)
			return _element_failed(__LINE__, err);
	}
	return OK;
}

Error _decode_raw_array(_Reader &r, Variant &r_variant) {
	DECODE_FAIL_COND(!r.has(4), "len<4");
	int64_t count = (int32_t)r.u32();
	DECODE_FAIL_COND(count < 0 || count > r.len, "(int)count>len");
	DECODE_FAIL_COND(count + _pad4(count) > r.len, "(int)count+pad>len");
	// copied straight into the value's own array
	DVector<uint8_t> &data = VariantAccess::emplace<DVector<uint8_t>>(r_variant);
	if (count && data.assign_from(r.buf, (int)count) != OK)
		return ERR_OUT_OF_MEMORY;
	r.skip(count + _pad4(count));
	return OK;
}

Error _decode_string_array(_Reader &r, Variant &r_variant) {
	DECODE_FAIL_COND(!r.has(4), "len<4");
	int64_t count = (int32_t)r.u32();
	DVector<String> strings;
	// a count with bit 31 set reads as negative: an empty array
	if (count > 0) {
		DECODE_FAIL_COND(count * 4 > r.len, "(int)count*4>len");
		strings.resize((int)count);
		DVector<String>::Write w = strings.write();
		for (int64_t i = 0; i < count; i++) {
			String str;
			Error err = _read_padded_string(r, str, false);
			if (err)
				return err;
			w[(int)i] = str;
		}
	}
	r_variant = strings;
	return OK;
}

Error _decode(Variant &r_variant, _Reader &r, int p_depth) {
	DECODE_FAIL_COND(!r.has(4), "len<4");
	uint32_t type = r.u32();
	DECODE_FAIL_COND(type >= Variant::VARIANT_MAX, "type>=Variant::VARIANT_MAX");

	switch (type) {
		case Variant::NIL:
			r_variant = Variant();
			return OK;
		case Variant::BOOL:
			DECODE_FAIL_COND(!r.has(4), "len<4");
			_set_plain(r_variant, r.u32() != 0);
			return OK;
		case Variant::INT:
			DECODE_FAIL_COND(!r.has(4), "len<4");
			_set_plain(r_variant, (int)(int32_t)r.u32());
			return OK;
		case Variant::REAL:
			DECODE_FAIL_COND(!r.has(4), "len<(int)4");
			_set_plain(r_variant, r.f32());
			return OK;
		case Variant::STRING: // decoded straight into the value's own String
			return _read_padded_string(r, VariantAccess::emplace<String>(r_variant), false);
		case Variant::VECTOR2:
			return _decode_reals<Vector2>(r, r_variant, DECODE_MESSAGE("len<(int)4*2"));
		case Variant::RECT2:
			return _decode_reals<Rect2>(r, r_variant, DECODE_MESSAGE("len<(int)4*4"));
		case Variant::VECTOR3:
			return _decode_reals<Vector3>(r, r_variant, DECODE_MESSAGE("len<(int)4*3"));
		case Variant::MATRIX32:
			return _decode_reals<Matrix32>(r, r_variant, DECODE_MESSAGE("len<(int)4*6"));
		case Variant::PLANE:
			return _decode_reals<Plane>(r, r_variant, DECODE_MESSAGE("len<(int)4*4"));
		case Variant::QUAT:
			return _decode_reals<Quat>(r, r_variant, DECODE_MESSAGE("len<(int)4*4"));
		case Variant::_AABB:
			return _decode_reals<AABB>(r, r_variant, DECODE_MESSAGE("len<(int)4*6"));
		case Variant::MATRIX3:
			return _decode_reals<Matrix3>(r, r_variant, DECODE_MESSAGE("len<(int)4*9"));
		case Variant::TRANSFORM:
			return _decode_reals<Transform>(r, r_variant, DECODE_MESSAGE("len<(int)4*12"));
		case Variant::COLOR:
			return _decode_reals<Color>(r, r_variant, DECODE_MESSAGE("len<(int)4*4"));
		case Variant::IMAGE:
			return _decode_image(r, r_variant);
		case Variant::NODE_PATH:
			return _decode_node_path(r, r_variant);
		case Variant::_RID:
			r_variant = RID();
			return OK;
		case Variant::OBJECT: // objects never travel: always null
			r_variant = (Object *)nullptr;
			return OK;
		case Variant::INPUT_EVENT:
			return _decode_input_event(r, r_variant);
		case Variant::DICTIONARY:
			return _decode_dictionary(r, r_variant, p_depth);
		case Variant::ARRAY:
			return _decode_array(r, r_variant, p_depth);
		case Variant::RAW_ARRAY:
			return _decode_raw_array(r, r_variant);
		case Variant::INT_ARRAY:
			return _decode_word_array<int>(r, r_variant, DECODE_MESSAGE("(int)count*4>len"));
		case Variant::REAL_ARRAY:
			return _decode_word_array<float>(r, r_variant, DECODE_MESSAGE("(int)count*4>len"));
		case Variant::STRING_ARRAY:
			return _decode_string_array(r, r_variant);
		case Variant::VECTOR2_ARRAY:
			return _decode_word_array<Vector2>(r, r_variant, DECODE_MESSAGE("(int)count*4*2>len"));
		case Variant::VECTOR3_ARRAY:
			return _decode_word_array<Vector3>(r, r_variant, DECODE_MESSAGE("(int)count*4*3>len"));
		case Variant::COLOR_ARRAY:
			return _decode_word_array<Color>(r, r_variant, DECODE_MESSAGE("(int)count*4*4>len"));
		default:
			ERR_FAIL_V(ERR_BUG);
	}
}

static_assert(sizeof(Vector2) == 8 && sizeof(Rect2) == 16 && sizeof(Vector3) == 12 && sizeof(Matrix32) == 24 && sizeof(Plane) == 16 &&
				sizeof(Quat) == 16 && sizeof(AABB) == 24 && sizeof(Matrix3) == 36 && sizeof(Transform) == 48 && sizeof(Color) == 16,
		"math values and packed vectors and colours are plain 32-bit reals");

} // namespace

Error decode_variant(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len) {
	_Reader r;
	r.buf = p_buffer;
	r.len = p_len < 0 ? 0 : p_len;
	if (!p_buffer)
		r.len = 0;
	r.reserve_left = r.len * 8 + 65536;

	// larger containers get a cache of their short strings for this call
	_StringCache *cache = nullptr;
	if (r.len >= 1024) {
		uint32_t type = decode_uint32(p_buffer);
		if (type == Variant::ARRAY || type == Variant::DICTIONARY || type == Variant::STRING_ARRAY) {
			cache = memnew(_StringCache);
			r.strings = cache;
		}
	}

	Variant value;
	Error err = _decode(value, r, 0);
	if (cache)
		memdelete(cache);
	if (err != OK) {
		r_variant = Variant();
		return err;
	}
	r_variant = value;
	if (r_len)
		*r_len = (int)((p_len < 0 ? 0 : p_len) - r.len);
	return OK;
}

// Encoding.

namespace {

// The three ways of encoding: counting the bytes only (the sizing pass of
// the two-call form), writing into a buffer the sizing pass measured, and
// writing in one pass into a Vector that grows as it goes.
enum {
	_ENC_SIZE,
	_ENC_WRITE,
	_ENC_GROW,
};

// The byte sink of one encoding. Writes never check for room: in the growing
// mode every step first makes room for what it is about to write (room()),
// in the other two the sizing pass has measured it all.
template <int M>
struct _Writer {
	static constexpr bool W = M != _ENC_SIZE; // bytes are written
	uint8_t *buf = nullptr; // where this encoding starts; null while only sizing
	int64_t len = 0;
	// growing mode only: the Vector written into, where in it the encoding
	// starts, and how many bytes past that it holds now
	Vector<uint8_t> *vec = nullptr;
	int64_t start = 0;
	int64_t cap = 0;

	_FORCE_INLINE_ bool room(int64_t p_bytes) {
		if (M != _ENC_GROW)
			return true;
		return len + p_bytes <= cap || grow(len + p_bytes);
	}

	// At least p_needed bytes past the start, the Vector's storage growing
	// by doubling; false when that much cannot be had.
	__attribute__((noinline)) bool grow(int64_t p_needed) {
		const int64_t total = start + p_needed;
		if (total > 0x7FFFFFF0)
			return false; // past what one Vector (and one encoding) can hold
		if (vec->resize_uninitialized((int)total) != OK)
			return false;
		// take all the capacity the Vector made, so that the next steps fit
		const int64_t capacity = vec->capacity();
		if (capacity > total && vec->resize_uninitialized((int)capacity) != OK)
			return false;
		buf = vec->ptrw() + start;
		cap = vec->size() - start;
		return true;
	}

	_FORCE_INLINE_ void u32(uint32_t p_v) {
		if (W)
			encode_uint32(p_v, buf + len);
		len += 4;
	}
	_FORCE_INLINE_ void f32(float p_v) {
		if (W)
			encode_float(p_v, buf + len);
		len += 4;
	}
	_FORCE_INLINE_ void bytes(const uint8_t *p_src, int64_t p_len) {
		if (W && p_len)
			memcpy(buf + len, p_src, p_len);
		len += p_len;
	}
	_FORCE_INLINE_ void pad(int64_t p_count) {
		for (int64_t i = 0; i < p_count; i++) {
			if (W)
				buf[len] = 0;
			len++;
		}
	}
};

// UTF-8 of each 16-bit character (1 to 3 bytes), written straight into the
// buffer without an intermediate copy. The sizing pass counts the bytes; the
// writing modes encode in one go and put the count in front afterwards. A
// growing buffer first makes room for the most the text can take (3 bytes a
// character), or for its exact size when that bound is large.
template <int M>
_FORCE_INLINE_ bool _encode_string(_Writer<M> &w, const String &p_string) {
	const int l = p_string.length();
	if (M == _ENC_SIZE) {
		const int64_t bytes = l ? String::utf8_size(p_string.ptr(), l) : 0;
		w.len += 4 + bytes + _pad4(bytes);
		return true;
	}
	if (M == _ENC_GROW) {
		int64_t most = (int64_t)l * 3;
		if (most > 65536)
			most = String::utf8_size(p_string.ptr(), l);
		if (!w.room(4 + most + 3))
			return false;
	}
	// through a local cursor: the writer's fields are read once and stored
	// once, not after every byte (a byte store may alias them)
	uint8_t *const dst = w.buf + w.len;
	const int64_t bytes = l ? String::utf8_write(p_string.ptr(), l, dst + 4) : 0;
	encode_uint32((uint32_t)bytes, dst);
	const int64_t pad = _pad4(bytes);
	for (int64_t i = 0; i < pad; i++)
		dst[4 + bytes + i] = 0;
	w.len += 4 + bytes + pad;
	return true;
}

// Room for p_bytes more in a growing buffer; a caller that gets false gives
// up with this error.
#define ENCODE_ROOM(m_bytes)                 \
	do {                                     \
		if (!w.room(m_bytes))                \
			return ERR_OUT_OF_MEMORY;        \
	} while (0)

template <int M>
Error _encode(const Variant &p_variant, _Writer<M> &w, int p_depth);

// An element of a container: the common leaf types inline, anything else
// through the full encoder.
template <int M>
_FORCE_INLINE_ Error _encode_element(const Variant &p_variant, _Writer<M> &w, int p_depth) {
	if (p_depth > MARSHALLS_MAX_DEPTH)
		return _encode(p_variant, w, p_depth); // which refuses it
	ENCODE_ROOM(8); // a leaf's type word and payload, or a text's type word
	uint8_t *const dst = _Writer<M>::W ? w.buf + w.len : nullptr; // no buffer while only sizing
	switch (p_variant.get_type()) {
		case Variant::NIL: {
			if (_Writer<M>::W)
				encode_uint32(Variant::NIL, dst);
			w.len += 4;
		} break;
		case Variant::BOOL: {
			if (_Writer<M>::W) {
				encode_uint32(Variant::BOOL, dst);
				encode_uint32(VariantAccess::as_bool(p_variant) ? 1 : 0, dst + 4);
			}
			w.len += 8;
		} break;
		case Variant::INT: {
			if (_Writer<M>::W) {
				encode_uint32(Variant::INT, dst);
				encode_uint32((uint32_t)VariantAccess::as_int(p_variant), dst + 4);
			}
			w.len += 8;
		} break;
		case Variant::REAL: {
			if (_Writer<M>::W) {
				encode_uint32(Variant::REAL, dst);
				encode_float((float)VariantAccess::as_real(p_variant), dst + 4);
			}
			w.len += 8;
		} break;
		case Variant::STRING: {
			if (_Writer<M>::W)
				encode_uint32(Variant::STRING, dst);
			w.len += 4;
			if (!_encode_string(w, VariantAccess::get<String>(p_variant)))
				return ERR_OUT_OF_MEMORY;
		} break;
		default:
			return _encode(p_variant, w, p_depth);
	}
	return OK;
}

// Encodes a dictionary's pairs as the map hands them out, in its order.
template <int M>
struct _PairEncoder {
	_Writer<M> *w;
	int depth;
	Error err;

	static bool pair(void *p_self, const Variant &p_key, const Variant &p_value) {
		_PairEncoder *self = (_PairEncoder *)p_self;
		self->err = _encode_element(p_key, *self->w, self->depth);
		if (self->err == OK)
			self->err = _encode_element(p_value, *self->w, self->depth);
		return self->err == OK;
	}
};

// --- encoding stages ----------------------------------------------------------
// Each stage writes one kind of payload (the type word is already written);
// _encode below picks the stage.

// The fixed-size math values (Vector2 to Color): their 32-bit reals in the
// order they lie in memory.
template <class T, int M>
void _encode_reals(_Writer<M> &w, const T &p_value) {
	float reals[sizeof(T) / 4];
	memcpy(reals, (const void *)&p_value, sizeof(T));
	for (float f : reals)
		w.f32(f);
}

// Bytes, then padding to a multiple of 4 (raw arrays, image data).
template <int M>
Error _encode_bytes(_Writer<M> &w, const DVector<uint8_t> &p_data) {
	int64_t datalen = p_data.size();
	w.u32((uint32_t)datalen);
	ENCODE_ROOM(datalen + 3);
	if (datalen) {
		DVector<uint8_t>::Read rd = p_data.read();
		w.bytes(&rd[0], datalen);
	}
	w.pad(_pad4(datalen));
	return OK;
}

template <int M>
Error _encode_image(_Writer<M> &w, const Image &p_image) {
	w.u32((uint32_t)p_image.get_format());
	w.u32((uint32_t)p_image.get_mipmaps());
	w.u32((uint32_t)p_image.get_width());
	w.u32((uint32_t)p_image.get_height());
	return _encode_bytes(w, p_image.get_data());
}

template <int M>
Error _encode_node_path(_Writer<M> &w, const NodePath &p_path) {
	int namecount = p_path.get_name_count();
	int subnamecount = p_path.get_subname_count();
	String property = p_path.get_property();
	uint32_t flags = 0;
	if (p_path.is_absolute())
		flags |= 1;
	if (property != "")
		flags |= 2;
	w.u32((uint32_t)namecount | 0x80000000);
	w.u32((uint32_t)subnamecount);
	w.u32(flags);
	for (int i = 0; i < namecount; i++) {
		if (!_encode_string(w, p_path.get_name(i)))
			return ERR_OUT_OF_MEMORY;
	}
	for (int i = 0; i < subnamecount; i++) {
		if (!_encode_string(w, p_path.get_subname(i)))
			return ERR_OUT_OF_MEMORY;
	}
	if ((flags & 2) && !_encode_string(w, property))
		return ERR_OUT_OF_MEMORY;
	return OK;
}

template <int M>
void _encode_input_event(_Writer<M> &w, const InputEvent &ie) {
	w.u32((uint32_t)ie.type);
	w.u32((uint32_t)ie.device);
	uint32_t extra = 0;
	switch (ie.type) {
		case InputEvent::KEY:
		case InputEvent::JOYSTICK_MOTION:
			extra = 8;
			break;
		case InputEvent::MOUSE_BUTTON:
		case InputEvent::JOYSTICK_BUTTON:
		case InputEvent::SCREEN_TOUCH:
			extra = 4;
			break;
		default:
			break;
	}
	w.u32(12 + extra);
	switch (ie.type) {
		case InputEvent::KEY: {
			uint32_t mods = 0;
			if (ie.key.mod.shift)
				mods |= KEY_MASK_SHIFT;
			if (ie.key.mod.alt)
				mods |= KEY_MASK_ALT;
			if (ie.key.mod.control)
				mods |= KEY_MASK_CTRL;
			if (ie.key.mod.meta)
				mods |= KEY_MASK_META;
			w.u32(mods);
			w.u32(ie.key.scancode);
		} break;
		case InputEvent::MOUSE_BUTTON:
			w.u32((uint32_t)ie.mouse_button.button_index);
			break;
		case InputEvent::JOYSTICK_BUTTON:
			w.u32((uint32_t)ie.joystick_button.button_index);
			break;
		case InputEvent::SCREEN_TOUCH:
			w.u32((uint32_t)ie.screen_touch.index);
			break;
		case InputEvent::JOYSTICK_MOTION:
			w.u32((uint32_t)ie.joystick_motion.axis);
			w.f32(ie.joystick_motion.value);
			break;
		default:
			break;
	}
}

// Read in place: no handle copy, no key or value arrays.
template <int M>
Error _encode_dictionary(_Writer<M> &w, const Dictionary &d, int p_depth) {
	w.u32((uint32_t)d.size() | (d.is_shared() ? 0x80000000 : 0));
	_PairEncoder<M> pairs = { &w, p_depth + 1, OK };
	if (!d.visit(_PairEncoder<M>::pair, &pairs))
		return pairs.err;
	return OK;
}

template <int M>
Error _encode_array(_Writer<M> &w, const Array &v, int p_depth) {
	const int count = v.size();
	w.u32((uint32_t)count | (v.is_shared() ? 0x80000000 : 0));
	const Variant *elems = count ? &v[0] : nullptr; // stored one after another
	for (int i = 0; i < count; i++) {
		Error err = _encode_element(elems[i], w, p_depth + 1);
		if (err)
			return err;
	}
	return OK;
}

// A packed array of 32-bit words (ints, reals, vectors, colours).
template <class T, int M>
Error _encode_word_array(_Writer<M> &w, const DVector<T> &p_data) {
	int64_t count = p_data.size();
	w.u32((uint32_t)count);
	ENCODE_ROOM(count * (int64_t)sizeof(T));
	if (count) {
		typename DVector<T>::Read rd = p_data.read();
		if (_Writer<M>::W)
			_write_words(w.buf + w.len, rd.ptr(), count);
		w.len += count * (int64_t)sizeof(T);
	}
	return OK;
}

template <int M>
Error _encode_string_array(_Writer<M> &w, const DVector<String> &p_data) {
	int count = p_data.size();
	w.u32((uint32_t)count);
	if (count) {
		DVector<String>::Read rd = p_data.read();
		for (int i = 0; i < count; i++) {
			if (!_encode_string(w, rd[i]))
				return ERR_OUT_OF_MEMORY;
		}
	}
	return OK;
}

// The payload of p_variant, after its type word.
template <int M>
Error _encode_payload(const Variant &p_variant, _Writer<M> &w, int p_depth) {
	switch (p_variant.get_type()) {
		case Variant::NIL:
		case Variant::_RID:
		case Variant::OBJECT: // only the type word
			return OK;
		case Variant::BOOL:
			w.u32(p_variant.operator bool() ? 1 : 0);
			return OK;
		case Variant::INT:
			w.u32((uint32_t)(int)p_variant);
			return OK;
		case Variant::REAL:
			w.f32((float)(double)p_variant);
			return OK;
		case Variant::STRING:
			return _encode_string(w, VariantAccess::get<String>(p_variant)) ? OK : ERR_OUT_OF_MEMORY;
		case Variant::VECTOR2:
			_encode_reals(w, p_variant.operator Vector2());
			return OK;
		case Variant::RECT2:
			_encode_reals(w, p_variant.operator Rect2());
			return OK;
		case Variant::VECTOR3:
			_encode_reals(w, p_variant.operator Vector3());
			return OK;
		case Variant::MATRIX32:
			_encode_reals(w, p_variant.operator Matrix32());
			return OK;
		case Variant::PLANE:
			_encode_reals(w, p_variant.operator Plane());
			return OK;
		case Variant::QUAT:
			_encode_reals(w, p_variant.operator Quat());
			return OK;
		case Variant::_AABB:
			_encode_reals(w, p_variant.operator ::AABB());
			return OK;
		case Variant::MATRIX3:
			_encode_reals(w, p_variant.operator Matrix3());
			return OK;
		case Variant::TRANSFORM:
			_encode_reals(w, p_variant.operator Transform());
			return OK;
		case Variant::COLOR:
			_encode_reals(w, p_variant.operator Color());
			return OK;
		case Variant::IMAGE:
			return _encode_image(w, p_variant.operator Image());
		case Variant::NODE_PATH:
			return _encode_node_path(w, p_variant.operator NodePath());
		case Variant::INPUT_EVENT:
			_encode_input_event(w, p_variant.operator InputEvent());
			return OK;
		case Variant::DICTIONARY:
			return _encode_dictionary(w, VariantAccess::get<Dictionary>(p_variant), p_depth);
		case Variant::ARRAY:
			return _encode_array(w, VariantAccess::get<Array>(p_variant), p_depth);
		case Variant::RAW_ARRAY:
			return _encode_bytes(w, VariantAccess::get<DVector<uint8_t>>(p_variant));
		case Variant::INT_ARRAY:
			return _encode_word_array(w, VariantAccess::get<DVector<int>>(p_variant));
		case Variant::REAL_ARRAY:
			return _encode_word_array(w, VariantAccess::get<DVector<float>>(p_variant));
		case Variant::STRING_ARRAY:
			return _encode_string_array(w, VariantAccess::get<DVector<String>>(p_variant));
		case Variant::VECTOR2_ARRAY:
			return _encode_word_array(w, VariantAccess::get<DVector<Vector2>>(p_variant));
		case Variant::VECTOR3_ARRAY:
			return _encode_word_array(w, VariantAccess::get<DVector<Vector3>>(p_variant));
		case Variant::COLOR_ARRAY:
			return _encode_word_array(w, VariantAccess::get<DVector<Color>>(p_variant));
		default:
			_err_print_error("encode_variant", __FILE__, __LINE__, "Method/Function Failed, returning: ERR_BUG");
			return ERR_BUG;
	}
}

template <int M>
Error _encode(const Variant &p_variant, _Writer<M> &w, int p_depth) {
	ENCODE_FAIL_COND(p_depth > MARSHALLS_MAX_DEPTH, "p_depth>MARSHALLS_MAX_DEPTH", ERR_INVALID_DATA);

	Variant::Type type = p_variant.get_type();
	if ((int)type < 0 || type >= Variant::VARIANT_MAX) {
		_err_print_error("encode_variant", __FILE__, __LINE__, "Method/Function Failed, returning: ERR_BUG");
		return ERR_BUG;
	}
	// the type word and any fixed-size payload (a Transform's 48 bytes is
	// the largest); what follows a variable-sized one makes its own room
	ENCODE_ROOM(64);
	w.u32((uint32_t)type);
	Error err = _encode_payload(p_variant, w, p_depth);
	if (err != OK)
		return err;
	ENCODE_FAIL_COND(w.len > 0x7FFFFFFF, "len>0x7FFFFFFF", ERR_OUT_OF_MEMORY);
	return OK;
}

} // namespace

Error encode_variant(const Variant &p_variant, uint8_t *r_buffer, int &r_len) {
	Error err;
	int64_t len;
	if (r_buffer) {
		_Writer<_ENC_WRITE> w;
		w.buf = r_buffer;
		err = _encode(p_variant, w, 0);
		len = w.len;
	} else {
		_Writer<_ENC_SIZE> w;
		w.buf = nullptr;
		err = _encode(p_variant, w, 0);
		len = w.len;
	}
	if (err != OK)
		return err;
	r_len = (int)len;
	return OK;
}

Error encode_variant(const Variant &p_variant, Vector<uint8_t> &r_buffer) {
	const int start = r_buffer.size();
	_Writer<_ENC_GROW> w;
	w.vec = &r_buffer;
	w.start = start;
	// what the Vector can already hold past its contents is used first
	const int capacity = r_buffer.capacity();
	if (capacity > start && r_buffer.resize_uninitialized(capacity) == OK) {
		w.buf = r_buffer.ptrw() + start;
		w.cap = capacity - start;
	}
	Error err = _encode(p_variant, w, 0);
	if (err != OK) {
		if (err == ERR_OUT_OF_MEMORY)
			_err_print_error("encode_variant", __FILE__, __LINE__, "Method/Function Failed, returning: ERR_OUT_OF_MEMORY");
		r_buffer.resize(start); // as it was
		return err;
	}
	r_buffer.resize(start + (int)w.len);
	return OK;
}

// Base64.

static const char _b64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

String base64_encode(const uint8_t *p_data, int p_len) {
	if (p_len <= 0 || !p_data)
		return String();
	int64_t out_len = ((int64_t)p_len + 2) / 3 * 4;
	ERR_FAIL_COND_V(out_len > 0x7FFFFFF0, String());
	String ret;
	ret.resize((int)out_len + 1);
	CharType *w = ret.ptrw();
	int o = 0;
	int i = 0;
	for (; i + 2 < p_len; i += 3) {
		uint32_t v = ((uint32_t)p_data[i] << 16) | ((uint32_t)p_data[i + 1] << 8) | p_data[i + 2];
		w[o++] = _b64_alphabet[(v >> 18) & 63];
		w[o++] = _b64_alphabet[(v >> 12) & 63];
		w[o++] = _b64_alphabet[(v >> 6) & 63];
		w[o++] = _b64_alphabet[v & 63];
	}
	int rest = p_len - i;
	if (rest == 1) {
		uint32_t v = (uint32_t)p_data[i] << 16;
		w[o++] = _b64_alphabet[(v >> 18) & 63];
		w[o++] = _b64_alphabet[(v >> 12) & 63];
		w[o++] = '=';
		w[o++] = '=';
	} else if (rest == 2) {
		uint32_t v = ((uint32_t)p_data[i] << 16) | ((uint32_t)p_data[i + 1] << 8);
		w[o++] = _b64_alphabet[(v >> 18) & 63];
		w[o++] = _b64_alphabet[(v >> 12) & 63];
		w[o++] = _b64_alphabet[(v >> 6) & 63];
		w[o++] = '=';
	}
	w[o] = 0;
	return ret;
}

static int _b64_value(CharType c) {
	if (c >= 'A' && c <= 'Z')
		return c - 'A';
	if (c >= 'a' && c <= 'z')
		return c - 'a' + 26;
	if (c >= '0' && c <= '9')
		return c - '0' + 52;
	if (c == '+')
		return 62;
	if (c == '/')
		return 63;
	return -1;
}

Error base64_decode(const String &p_text, Vector<uint8_t> &r_data) {
	r_data.clear();
	int len = p_text.length();
	const CharType *src = p_text.ptr();

	Vector<uint8_t> out;
	out.reserve(len / 4 * 3 + 3);
	uint32_t acc = 0;
	int quad = 0; // digits in the current group
	int padding = 0;
	for (int i = 0; i < len; i++) {
		CharType c = src[i];
		if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
			continue;
		if (c == '=') {
			// padding only ends a group of two or three digits
			ERR_FAIL_COND_V(quad < 2, ERR_INVALID_DATA);
			padding++;
			ERR_FAIL_COND_V(quad + padding > 4, ERR_INVALID_DATA);
			continue;
		}
		int v = _b64_value(c);
		ERR_FAIL_COND_V(v < 0, ERR_INVALID_DATA);
		// nothing may follow the padding
		ERR_FAIL_COND_V(padding > 0, ERR_INVALID_DATA);
		acc = (acc << 6) | (uint32_t)v;
		quad++;
		if (quad == 4) {
			out.push_back((uint8_t)(acc >> 16));
			out.push_back((uint8_t)(acc >> 8));
			out.push_back((uint8_t)acc);
			acc = 0;
			quad = 0;
		}
	}
	if (padding > 0) {
		ERR_FAIL_COND_V(quad + padding != 4, ERR_INVALID_DATA);
	}
	// a lone digit cannot hold a byte
	ERR_FAIL_COND_V(quad == 1, ERR_INVALID_DATA);
	if (quad == 2) {
		out.push_back((uint8_t)(acc >> 4));
	} else if (quad == 3) {
		out.push_back((uint8_t)(acc >> 10));
		out.push_back((uint8_t)(acc >> 2));
	}
	r_data = out;
	return OK;
}

// The script-facing object.

Marshalls *Marshalls::singleton = nullptr;

Marshalls *Marshalls::get_singleton() {
	return singleton;
}

String Marshalls::variant_to_base64(const Variant &p_var) {
	Vector<uint8_t> buff;
	Error err = encode_variant(p_var, buff);
	ERR_FAIL_COND_V(err != OK, "");

	return base64_encode(buff.ptr(), buff.size());
}

Variant Marshalls::base64_to_variant(const String &p_str) {
	Vector<uint8_t> buf;
	Error err = base64_decode(p_str, buf);
	ERR_FAIL_COND_V(err != OK, Variant());

	Variant v;
	err = decode_variant(v, buf.ptr(), buf.size());
	ERR_FAIL_COND_V(err != OK, Variant());
	return v;
}

String Marshalls::raw_to_base64(const DVector<uint8_t> &p_arr) {
	int len = p_arr.size();
	if (len == 0)
		return String();
	DVector<uint8_t>::Read r = p_arr.read();
	return base64_encode(&r[0], len);
}

DVector<uint8_t> Marshalls::base64_to_raw(const String &p_str) {
	Vector<uint8_t> buf;
	Error err = base64_decode(p_str, buf);
	ERR_FAIL_COND_V(err != OK, DVector<uint8_t>());

	DVector<uint8_t> ret;
	if (buf.size()) {
		ret.resize(buf.size());
		DVector<uint8_t>::Write w = ret.write();
		memcpy(&w[0], buf.ptr(), buf.size());
	}
	return ret;
}

String Marshalls::utf8_to_base64(const String &p_str) {
	CharString cstr = p_str.utf8();
	return base64_encode((const uint8_t *)cstr.get_data(), cstr.length());
}

String Marshalls::base64_to_utf8(const String &p_str) {
	Vector<uint8_t> buf;
	Error err = base64_decode(p_str, buf);
	ERR_FAIL_COND_V(err != OK, String());
	if (buf.size() == 0)
		return String();
	return String::utf8((const char *)buf.ptr(), buf.size());
}

void Marshalls::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("variant_to_base64:String", "variant"), &Marshalls::variant_to_base64);
	ObjectTypeDB::bind_method(_MD("base64_to_variant:Variant", "base64_str"), &Marshalls::base64_to_variant);
	ObjectTypeDB::bind_method(_MD("raw_to_base64:String", "array"), &Marshalls::raw_to_base64);
	ObjectTypeDB::bind_method(_MD("base64_to_raw:RawArray", "base64_str"), &Marshalls::base64_to_raw);
	ObjectTypeDB::bind_method(_MD("utf8_to_base64:String", "utf8_str"), &Marshalls::utf8_to_base64);
	ObjectTypeDB::bind_method(_MD("base64_to_utf8:String", "base64_str"), &Marshalls::base64_to_utf8);
}

Marshalls::Marshalls() {
	singleton = this;
}

Marshalls::~Marshalls() {
	if (singleton == this)
		singleton = nullptr;
}
