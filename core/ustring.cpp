/*
 * Implements the engine's text type: a buffer of 16-bit characters whose size counts a closing
 * zero, with empty text held as no buffer at all. CharString follows the same layout for bytes.
 * Constructors and assignments go through copy_from, while most editing methods leave the source
 * alone and assemble a new String from find and substr results. Text leaves as bytes through
 * utf8() and comes back through parse_utf8(), and the digests and URL escapes work on those bytes.
 * Code that fills a buffer directly must write the terminator itself.
 */
#include "core/ustring.h"

#include <string.h>

#include "core/print_string.h"

#ifdef VEXEL_HAS_OPENSSL
#include <openssl/evp.h>
#endif

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// c_str() and the const operator[] hand out this zero for an empty String, so scanning loops can
// read a terminator without testing for a missing buffer.
const CharType String::_null = 0;

static _ALWAYS_INLINE_ int _wcslen(const CharType *p) {
	int len = 0;
	while (p[len])
		len++;
	return len;
}

static _ALWAYS_INLINE_ bool _is_digit(CharType c) {
	return c >= '0' && c <= '9';
}

static _ALWAYS_INLINE_ bool _is_hex_digit(CharType c) {
	return _is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Returns -1 for anything else; _url_decode tests both digits with _is_hex_digit first, so that
// value never enters its arithmetic.
static _ALWAYS_INLINE_ int _hex_value(CharType c) {
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// The String form of error reports.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, ErrorHandlerType p_type) {
	// The temporary CharString lives until the end of the full expression, so the pointer stays
	// valid for the whole call.
	_err_print_error(p_function, p_file, p_line, p_error.utf8().get_data(), p_type);
}

/* CharString */

CharString::CharString(const char *p_text) {
	if (!p_text)
		return;
	int len = (int)strlen(p_text);
	// Empty input allocates nothing, which keeps size() at 0 and lets get_data() supply the empty
	// literal.
	if (!len)
		return;
	if (_cowdata.resize(len + 1) != OK)
		return;
	memcpy(_cowdata.ptrw(), p_text, len + 1);
}

// Takes exactly p_len bytes without looking for a zero, so p_text needs no terminator but must
// have that many readable bytes.
CharString::CharString(const char *p_text, int p_len) {
	if (!p_text || p_len <= 0)
		return;
	if (_cowdata.resize(p_len + 1) != OK)
		return;
	char *w = _cowdata.ptrw();
	memcpy(w, p_text, p_len);
	w[p_len] = 0;
}

const char *CharString::get_data() const {
	return size() ? ptr() : "";
}

// Comparing lengths first and then whole buffers takes zero bytes inside the data into account,
// whereas operator< stops at the first zero.
bool CharString::operator==(const CharString &p_other) const {
	if (length() != p_other.length())
		return false;
	return memcmp(get_data(), p_other.get_data(), length()) == 0;
}

bool CharString::operator<(const CharString &p_right) const {
	// Bytes compare as unsigned, so 0xC3 sorts after 'z'; as signed char it would be negative and
	// sort before it.
	const unsigned char *a = (const unsigned char *)get_data();
	const unsigned char *b = (const unsigned char *)p_right.get_data();
	// Testing only a for the end is enough: if b ends first, its zero differs from *a and stops
	// the loop. For "ab" and "abc" the last comparison is 0 against 'c', so the shorter text sorts
	// first.
	while (*a && *a == *b) {
		a++;
		b++;
	}
	return *a < *b;
}

CharString &CharString::operator+=(char p_char) {
	int len = length();
	// Room for the old text, the new character and the terminator. The old terminator at index len
	// is overwritten.
	if (_cowdata.resize(len + 2) != OK)
		return *this;
	char *w = _cowdata.ptrw();
	w[len] = p_char;
	w[len + 1] = 0;
	return *this;
}

/* String: construction */

void String::copy_from(const char *p_cstr) {
	if (!p_cstr) {
		resize(0);
		return;
	}
	copy_from(p_cstr, (int)strlen(p_cstr));
}

// Stops at p_len bytes or at an earlier zero, whichever comes first. Each byte becomes one
// character with no UTF-8 decoding, so the bytes C3 A9 give two characters; use parse_utf8 for
// encoded text.
void String::copy_from(const char *p_cstr, int p_len) {
	if (!p_cstr || p_len <= 0) {
		resize(0);
		return;
	}
	int len = 0;
	while (len < p_len && p_cstr[len])
		len++;
	if (!len) {
		resize(0);
		return;
	}
	if (resize(len + 1) != OK)
		return;
	CharType *dst = ptrw();
	// The cast prevents sign extension: where char is signed, byte 0xE9 would otherwise turn into
	// character 0xFFE9.
	for (int i = 0; i < len; i++)
		dst[i] = (uint8_t)p_cstr[i];
	dst[len] = 0;
}

// A negative p_len means read up to the terminator; otherwise p_len is an upper limit and an
// earlier zero still ends the text.
void String::copy_from(const CharType *p_cstr, int p_len) {
	if (!p_cstr) {
		resize(0);
		return;
	}
	int len = 0;
	if (p_len < 0) {
		len = _wcslen(p_cstr);
	} else {
		while (len < p_len && p_cstr[len])
			len++;
	}
	if (!len) {
		resize(0);
		return;
	}
	if (p_cstr >= ptr() && p_cstr < ptr() + size()) {
		// copying from our own buffer: keep it alive through the copy
		String keep = *this;
		_cowdata.clear();
		// This String has no buffer after the clear, so the nested call cannot enter this branch
		// again, and p_cstr still points into the buffer held by keep.
		copy_from(p_cstr, len);
		return;
	}
	_cowdata.clear();
	// Every one of the len + 1 slots has to be written below: memcpy fills the text and the last
	// line the terminator.
	if (_cowdata.resize_uninitialized(len + 1) != OK)
		return;
	CharType *dst = ptrw();
	memcpy(dst, p_cstr, len * sizeof(CharType));
	dst[len] = 0;
}

void String::copy_from(CharType p_char) {
	// A zero character gives the empty String, since a buffer holding two zeros would have a
	// length but no readable text.
	if (!p_char) {
		resize(0);
		return;
	}
	if (resize(2) != OK)
		return;
	CharType *dst = ptrw();
	dst[0] = p_char;
	dst[1] = 0;
}

String::String(const char *p_str) {
	copy_from(p_str);
}

String::String(const char *p_str, int p_clip_to_len) {
	copy_from(p_str, p_clip_to_len);
}

String::String(const CharType *p_str, int p_clip_to_len) {
	copy_from(p_str, p_clip_to_len);
}

String::String(const CharType *p_from, const CharType *p_to) {
	// p_to is exclusive. Equal or reversed pointers leave the String empty, and a zero inside the
	// range still ends the copy.
	if (!p_from || !p_to || p_to <= p_from)
		return;
	copy_from(p_from, (int)(p_to - p_from));
}

String::String(const StrRange &p_range) {
	if (!p_range.c_str)
		return;
	copy_from(p_range.c_str, p_range.len);
}

String String::chr(CharType p_char) {
	String s;
	s.copy_from(p_char);
	return s;
}

String &String::operator=(const char *p_str) {
	copy_from(p_str);
	return *this;
}

String &String::operator=(const CharType *p_str) {
	copy_from(p_str);
	return *this;
}

const CharType &String::operator[](int p_index) const {
	// Reading the terminator (index length()) is allowed.
	if (p_index == length() && p_index >= 0)
		return size() ? ptr()[p_index] : _null;
	return _cowdata[p_index];
}

CharType &String::operator[](int p_index) {
	return _cowdata[p_index];
}

const CharType *String::c_str() const {
	return size() ? ptr() : &_null;
}

CharType String::ord_at(int p_idx) const {
	// Unlike the const operator[], this treats the terminator's index as out of range and returns
	// 0 for it.
	ERR_FAIL_INDEX_V(p_idx, length(), 0);
	return ptr()[p_idx];
}

/* Concatenation */

String &String::operator+=(const String &p_str) {
	// The length is read before the buffer grows, because p_str.length() would change with it when
	// p_str is *this. Appending "ab" to itself has add 2 and len 2, resizes to 5 and copies three
	// units to index 2, the last being the terminator.
	int add = p_str.length();
	if (add == 0)
		return *this;
	if (empty()) {
		*this = p_str;
		return *this;
	}
	String keep = p_str; // p_str may be *this
	int len = length();
	if (_cowdata.resize_uninitialized(len + add + 1) != OK)
		return *this;
	CharType *dst = ptrw();
	memcpy(dst + len, keep.ptr(), (add + 1) * sizeof(CharType));
	return *this;
}

String &String::_append_char_slow(CharType p_char) {
	// A zero is ignored, because inside the text it would end every scan that runs to the
	// terminator.
	if (!p_char)
		return *this;
	int len = length();
	if (resize(len + 2) != OK)
		return *this;
	CharType *dst = ptrw();
	dst[len] = p_char;
	dst[len + 1] = 0;
	return *this;
}

String &String::operator+=(const char *p_str) {
	if (!p_str || !p_str[0])
		return *this;
	int add = (int)strlen(p_str);
	int len = length();
	if (_cowdata.resize_uninitialized(len + add + 1) != OK)
		return *this;
	CharType *dst = ptrw();
	for (int i = 0; i < add; i++)
		dst[len + i] = (uint8_t)p_str[i];
	dst[len + add] = 0;
	return *this;
}

String &String::operator+=(const CharType *p_str) {
	if (!p_str || !p_str[0])
		return *this;
	// Building a String first copies the source, so p_str may point into this String's own buffer,
	// which the append can replace.
	return *this += String(p_str);
}

String String::operator+(const String &p_str) const {
	int la = length(), lb = p_str.length();
	if (lb == 0)
		return *this;
	if (la == 0)
		return p_str;
	String res;
	// One allocation holds both parts. Both are non-empty here, so both pointers are usable, and
	// lb + 1 brings the right side's terminator along.
	if (res._cowdata.resize_uninitialized(la + lb + 1) != OK)
		return res;
	CharType *w = res._cowdata.ptrw();
	memcpy(w, ptr(), la * sizeof(CharType));
	memcpy(w + la, p_str.ptr(), (lb + 1) * sizeof(CharType));
	return res;
}

String String::operator+(CharType p_char) const {
	String res = *this;
	res += p_char;
	return res;
}

String String::operator+(const char *p_str) const {
	String res = *this;
	res += p_str;
	return res;
}

String String::operator+(const CharType *p_str) const {
	String res = *this;
	res += p_str;
	return res;
}

String operator+(const char *p_chr, const String &p_str) {
	String tmp = p_chr;
	tmp += p_str;
	return tmp;
}

String operator+(CharType p_chr, const String &p_str) {
	// chr(0) is empty, so a zero character in front yields p_str alone.
	return String::chr(p_chr) + p_str;
}

String operator+(const CharType *p_chr, const String &p_str) {
	String tmp = p_chr;
	tmp += p_str;
	return tmp;
}

// A negative position does nothing and one past the end appends. insert(2, "X") on "abcd" joins
// "ab", "X" and "cd". The result is complete before it is assigned, so p_string may be *this.
void String::insert(int p_at_pos, const String &p_string) {
	if (p_at_pos < 0)
		return;
	if (p_at_pos > length())
		p_at_pos = length();
	String pre = p_at_pos > 0 ? substr(0, p_at_pos) : String();
	String post = p_at_pos < length() ? substr(p_at_pos, length() - p_at_pos) : String();
	*this = pre + p_string + post;
}

void String::erase(int p_pos, int p_chars) {
	if (p_pos < 0 || p_chars <= 0 || p_pos >= length())
		return;
	// Written as a subtraction so that a huge p_chars cannot overflow p_pos + p_chars. erase(1, 2)
	// on "abcd" then joins "a" with the one character from index 3, giving "ad".
	if (p_chars > length() - p_pos)
		p_chars = length() - p_pos;
	*this = left(p_pos) + substr(p_pos + p_chars, length() - p_pos - p_chars);
}

/* Comparison */

bool String::operator==(const String &p_str) const {
	int len = length();
	if (len != p_str.length())
		return false;
	if (len == 0)
		return true;
	return memcmp(ptr(), p_str.ptr(), len * sizeof(CharType)) == 0;
}

// A null pointer equals the empty String. Each byte is checked for zero before moving on, so a
// shorter p_str is never read past its end, and the final test rejects a longer one.
bool String::operator==(const char *p_str) const {
	if (!p_str)
		return empty();
	int len = length();
	const CharType *s = c_str();
	for (int i = 0; i < len; i++) {
		if (!p_str[i] || s[i] != (uint8_t)p_str[i])
			return false;
	}
	return p_str[len] == 0;
}

bool String::operator==(const CharType *p_str) const {
	if (!p_str)
		return empty();
	int len = length();
	const CharType *s = c_str();
	for (int i = 0; i < len; i++) {
		if (!p_str[i] || s[i] != p_str[i])
			return false;
	}
	return p_str[len] == 0;
}

// The range's length is compared first and no terminator is read, so the range may be a slice from
// the middle of a larger text.
bool String::operator==(const StrRange &p_range) const {
	if (length() != p_range.len)
		return false;
	if (p_range.len == 0)
		return true;
	return memcmp(ptr(), p_range.c_str, p_range.len * sizeof(CharType)) == 0;
}

bool String::operator<(const CharType *p_str) const {
	// Nothing sorts below null, in line with operator== treating null as empty text.
	if (!p_str)
		return false;
	const CharType *a = c_str();
	const CharType *b = p_str;
	// Orders by 16-bit character value, not by language rules. A text that is a prefix of the
	// other sorts first.
	while (*a && *a == *b) {
		a++;
		b++;
	}
	return *a < *b;
}

bool String::operator<(const char *p_str) const {
	if (!p_str)
		return false;
	const CharType *a = c_str();
	const unsigned char *b = (const unsigned char *)p_str;
	while (*a && *a == *b) {
		a++;
		b++;
	}
	return *a < *b;
}

bool String::operator<(const String &p_str) const {
	return operator<(p_str.c_str());
}

bool String::operator<=(const String &p_str) const {
	return (*this < p_str) || (*this == p_str);
}

signed char String::casecmp_to(const String &p_str) const {
	if (empty() && p_str.empty())
		return 0;
	if (empty())
		return -1;
	if (p_str.empty())
		return 1;
	const CharType *a = c_str();
	const CharType *b = p_str.c_str();
	for (;;) {
		// End tests come before value tests, so a prefix sorts first: "ab" against "abc" gives -1.
		if (*a == 0 && *b == 0)
			return 0;
		if (*a == 0)
			return -1;
		if (*b == 0)
			return 1;
		if (*a < *b)
			return -1;
		if (*a > *b)
			return 1;
		a++;
		b++;
	}
}

signed char String::nocasecmp_to(const String &p_str) const {
	if (empty() && p_str.empty())
		return 0;
	if (empty())
		return -1;
	if (p_str.empty())
		return 1;
	const CharType *a = c_str();
	const CharType *b = p_str.c_str();
	for (;;) {
		if (*a == 0 && *b == 0)
			return 0;
		if (*a == 0)
			return -1;
		if (*b == 0)
			return 1;
		// Folding to upper case also decides where signs between the two letter ranges fall: '_'
		// (0x5F) comes after 'B' (0x42) here, but before 'b' (0x62) in casecmp_to.
		CharType ua = char_uppercase(*a);
		CharType ub = char_uppercase(*b);
		if (ua < ub)
			return -1;
		if (ua > ub)
			return 1;
		a++;
		b++;
	}
}

/* Case */

String String::to_upper() const {
	String upper = *this;
	int len = upper.length();
	if (!len)
		return upper;
	// The mapping is one character to one character, so the length and the terminator stay as they
	// are while the copy is edited in place.
	CharType *w = upper.ptrw();
	for (int i = 0; i < len; i++)
		w[i] = char_uppercase(w[i]);
	return upper;
}

String String::to_lower() const {
	String lower = *this;
	int len = lower.length();
	if (!len)
		return lower;
	CharType *w = lower.ptrw();
	for (int i = 0; i < len; i++)
		w[i] = char_lowercase(w[i]);
	return lower;
}

// True only for characters with a different lower-case form, so digits and '_' count as neither
// upper nor lower.
static _ALWAYS_INLINE_ bool _is_upper(CharType c) {
	return String::char_lowercase(c) != c;
}

static _ALWAYS_INLINE_ bool _is_lower(CharType c) {
	return String::char_uppercase(c) != c;
}

// "someVariableName" and "some_variable_name" both become
// "Some Variable Name".
String String::capitalize() const {
	String aux = camelcase_to_underscore(true).replace("_", " ").strip_edges();
	String cap;
	Vector<String> words = aux.split(" ", false);
	for (int i = 0; i < words.size(); i++) {
		String w = words[i];
		CharType *p = w.ptrw();
		// Splitting with empty pieces dropped leaves at least one character in each word, so index
		// 0 exists.
		p[0] = char_uppercase(p[0]);
		if (i > 0)
			cap += " ";
		cap += w;
	}
	return cap;
}

// "someVariableName" -> "some_Variable_Name" (lowercase: "some_variable_name");
// runs of capitals stay together ("HTTPRequest" -> "http_request").
String String::camelcase_to_underscore(bool lowercase) const {
	const CharType *s = c_str();
	int len = length();
	String out;
	for (int i = 0; i < len; i++) {
		CharType c = s[i];
		if (i > 0 && _is_upper(c)) {
			CharType prev = s[i - 1];
			// The look-ahead ends a run of capitals before its last letter: in "HTTPRequest" the
			// 'R' follows a capital and precedes 'e', so the underscore goes before it, while the
			// inner "TTP" gets none. After a digit there is no boundary, so "v2Ray" gives "v2ray".
			bool next_lower = i + 1 < len && _is_lower(s[i + 1]);
			bool boundary = _is_lower(prev) || (_is_upper(prev) && next_lower);
			if (boundary && prev != '_')
				out += '_';
		}
		out += c;
	}
	return lowercase ? out.to_lower() : out;
}

/* Hashing */

uint32_t String::hash(const char *p_cstr) {
	// Multiplies by 33 and adds each byte, modulo 2^32: "ab" gives 5381 * 33 + 97 = 177670, then
	// 177670 * 33 + 98 = 5863208. Reading bytes as unsigned makes the CharType overloads return
	// the same hash for the same text, so change all of them together.
	uint32_t hashv = 5381;
	if (!p_cstr)
		return hashv;
	uint32_t c;
	while ((c = (uint8_t)*p_cstr++))
		hashv = ((hashv << 5) + hashv) + c;
	return hashv;
}

uint32_t String::hash(const char *p_cstr, int p_len) {
	uint32_t hashv = 5381;
	if (!p_cstr)
		return hashv;
	// Runs over p_len bytes without stopping at a zero; a length of zero or less returns the
	// starting value.
	for (int i = 0; i < p_len; i++)
		hashv = ((hashv << 5) + hashv) + (uint8_t)p_cstr[i];
	return hashv;
}

uint32_t String::hash(const CharType *p_cstr) {
	uint32_t hashv = 5381;
	if (!p_cstr)
		return hashv;
	uint32_t c;
	while ((c = *p_cstr++))
		hashv = ((hashv << 5) + hashv) + c;
	return hashv;
}

uint32_t String::hash(const CharType *p_cstr, int p_len) {
	uint32_t hashv = 5381;
	if (!p_cstr)
		return hashv;
	for (int i = 0; i < p_len; i++)
		hashv = ((hashv << 5) + hashv) + p_cstr[i];
	return hashv;
}

uint32_t String::hash() const {
	return hash(c_str());
}

uint64_t String::hash64() const {
	const CharType *s = c_str();
	// The same steps as hash() in 64 bits, so the low 32 bits equal hash() for the same text.
	uint64_t hashv = 5381;
	uint64_t c;
	while ((c = *s++))
		hashv = ((hashv << 5) + hashv) + c;
	return hashv;
}

String String::hex_encode_buffer(const uint8_t *p_buffer, int p_len) {
	static const char hex[16] = { '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f' };
	if (!p_buffer || p_len <= 0)
		return String();
	String ret;
	if (ret.resize(p_len * 2 + 1) != OK)
		return String();
	CharType *w = ret.ptrw();
	for (int i = 0; i < p_len; i++) {
		// The high half of the byte goes first: 0x3F becomes "3f".
		w[i * 2] = hex[p_buffer[i] >> 4];
		w[i * 2 + 1] = hex[p_buffer[i] & 0xF];
	}
	w[p_len * 2] = 0;
	return ret;
}

// p_md5 must point to at least 16 bytes, since the length is not passed in.
String String::md5(const uint8_t *p_md5) {
	return hex_encode_buffer(p_md5, 16);
}

#ifdef VEXEL_HAS_OPENSSL
static Vector<uint8_t> _digest(const EVP_MD *p_md, const CharString &p_data) {
	Vector<uint8_t> out;
	// Sized for the largest digest the library can produce; md_len then tells how many bytes the
	// chosen one wrote.
	unsigned char md[EVP_MAX_MD_SIZE];
	unsigned int md_len = 0;
	if (!EVP_Digest(p_data.get_data(), p_data.length(), md, &md_len, p_md, nullptr)) {
		ERR_PRINT("digest computation failed");
		return out;
	}
	if (out.resize(md_len) != OK)
		return Vector<uint8_t>();
	memcpy(out.ptrw(), md, md_len);
	return out;
}
#endif

Vector<uint8_t> String::md5_buffer() const {
#ifdef VEXEL_HAS_OPENSSL
	// The digest covers the UTF-8 bytes, not the 16-bit storage, so it matches a digest of the
	// same text saved as UTF-8. An empty Vector signals failure, and md5_text turns that into an
	// empty String.
	return _digest(EVP_md5(), utf8());
#else
	ERR_PRINT("MD5 is not available in this build");
	return Vector<uint8_t>();
#endif
}

Vector<uint8_t> String::sha256_buffer() const {
#ifdef VEXEL_HAS_OPENSSL
	return _digest(EVP_sha256(), utf8());
#else
	ERR_PRINT("SHA-256 is not available in this build");
	return Vector<uint8_t>();
#endif
}

String String::md5_text() const {
	Vector<uint8_t> d = md5_buffer();
	return hex_encode_buffer(d.ptr(), d.size());
}

String String::sha256_text() const {
	Vector<uint8_t> d = sha256_buffer();
	return hex_encode_buffer(d.ptr(), d.size());
}

/* Searching */

static int _find_in(const CharType *p_src, int p_src_len, const CharType *p_what, int p_what_len, int p_from, bool p_nocase) {
	// An empty search text is never found, so find("") returns -1.
	if (p_from < 0 || p_what_len <= 0 || p_src_len <= 0)
		return -1;
	// The last index where a match can start. It is negative when the search text is longer than
	// the source, and then neither loop runs.
	int last = p_src_len - p_what_len;
	if (!p_nocase) {
		CharType first = p_what[0];
		int i = p_from;
		while (i <= last) {
#ifdef __SSE2__
			// look for the first character eight at a time
			const __m128i needle = _mm_set1_epi16((short)first);
			// All eight candidates i to i + 7 must be valid starting points, which also keeps the
			// 16-byte load inside the source.
			while (i + 8 <= last + 1) {
				__m128i block = _mm_loadu_si128((const __m128i *)(p_src + i));
				int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(block, needle));
				if (mask) {
					// The mask has two bits per character, so the count of trailing zeros is
					// halved: a hit in the fourth character sets bits 6 and 7, and 6 / 2 moves i
					// on by 3.
					i += __builtin_ctz((unsigned)mask) / 2;
					break;
				}
				i += 8;
			}
#endif
			if (i > last)
				break;
			// A hit on the first character is only a candidate. If the rest differs, i advances by
			// one and the block search resumes from there.
			if (p_src[i] == first && memcmp(p_src + i + 1, p_what + 1, (p_what_len - 1) * sizeof(CharType)) == 0)
				return i;
			i++;
		}
		return -1;
	}
	for (int i = p_from; i <= last; i++) {
		bool found = true;
		for (int j = 0; j < p_what_len; j++) {
			if (String::char_uppercase(p_src[i + j]) != String::char_uppercase(p_what[j])) {
				found = false;
				break;
			}
		}
		if (found)
			return i;
	}
	return -1;
}

int String::find(const String &p_str, int p_from) const {
	return _find_in(c_str(), length(), p_str.c_str(), p_str.length(), p_from, false);
}

int String::find(const char *p_str, int p_from) const {
	return find(String(p_str), p_from);
}

int String::findn(const String &p_str, int p_from) const {
	return _find_in(c_str(), length(), p_str.c_str(), p_str.length(), p_from, true);
}

static int _rfind_in(const String &p_src, const String &p_what, int p_from, bool p_nocase) {
	int limit = p_src.length() - p_what.length();
	if (p_what.empty() || limit < 0)
		return -1;
	// p_from is the highest index where a match may start. Searching "a/b/c" for "/" begins at
	// limit 4 and steps down to 3.
	if (p_from < 0 || p_from > limit)
		p_from = limit; // -1 means from the end
	const CharType *s = p_src.c_str();
	const CharType *w = p_what.c_str();
	int wl = p_what.length();
	for (int i = p_from; i >= 0; i--) {
		bool found = true;
		for (int j = 0; j < wl; j++) {
			CharType a = s[i + j], b = w[j];
			if (p_nocase) {
				a = String::char_uppercase(a);
				b = String::char_uppercase(b);
			}
			if (a != b) {
				found = false;
				break;
			}
		}
		if (found)
			return i;
	}
	return -1;
}

int String::rfind(const String &p_str, int p_from) const {
	return _rfind_in(*this, p_str, p_from, false);
}

int String::rfindn(const String &p_str, int p_from) const {
	return _rfind_in(*this, p_str, p_from, true);
}

int String::find_last(const String &p_str) const {
	return rfind(p_str);
}

// The earliest position wins, and at one position the first matching key wins: with keys "a" and
// "ab", the text "ab" reports "a". Put longer keys first where they share a beginning. r_key is
// left untouched when nothing is found.
int String::findmk(const Vector<String> &p_keys, int p_from, int *r_key) const {
	if (p_from < 0 || p_keys.empty())
		return -1;
	int len = length();
	const CharType *s = c_str();
	for (int i = p_from; i < len; i++) {
		for (int k = 0; k < p_keys.size(); k++) {
			const String &key = p_keys[k];
			int kl = key.length();
			// Skipping empty keys matters to _split_mk, which advances by the length of the
			// matched key and would otherwise stand still.
			if (kl == 0 || i + kl > len)
				continue;
			if (memcmp(s + i, key.c_str(), kl * sizeof(CharType)) == 0) {
				if (r_key)
					*r_key = k;
				return i;
			}
		}
	}
	return -1;
}

bool String::begins_with(const String &p_string) const {
	int l = p_string.length();
	if (l > length())
		return false;
	if (l == 0)
		return true;
	return memcmp(ptr(), p_string.ptr(), l * sizeof(CharType)) == 0;
}

bool String::begins_with(const char *p_string) const {
	if (!p_string)
		return false;
	const CharType *s = c_str();
	int i = 0;
	for (; p_string[i]; i++) {
		if (s[i] != (uint8_t)p_string[i])
			return false; // also stops at our terminator
	}
	return true;
}

bool String::ends_with(const String &p_string) const {
	int l = p_string.length();
	int len = length();
	if (l > len)
		return false;
	if (l == 0)
		return true;
	return memcmp(ptr() + len - l, p_string.ptr(), l * sizeof(CharType)) == 0;
}

bool String::_base_is_subsequence_of(const String &p_string, bool case_insensitive) const {
	int len = length();
	if (len == 0)
		return true;
	if (len > p_string.length())
		return false;
	const CharType *src = c_str();
	const CharType *tgt = p_string.c_str();
	// Takes the first possible match for each character, which is sufficient because an earlier
	// match never leaves less text for the rest. "abc" is found in "aXbXc"; "acb" is not, as no
	// 'b' follows the 'c'.
	for (; *src && *tgt; tgt++) {
		bool match = case_insensitive ? char_lowercase(*src) == char_lowercase(*tgt) : *src == *tgt;
		if (match)
			src++;
	}
	return *src == 0;
}

bool String::is_subsequence_of(const String &p_string) const {
	return _base_is_subsequence_of(p_string, false);
}

bool String::is_subsequence_ofi(const String &p_string) const {
	return _base_is_subsequence_of(p_string, true);
}

// Iterative wildcard matching with backtracking to the last '*', so that
// hostile patterns cannot blow up in time or stack.
static bool _wildcard_match(const CharType *p_pattern, const CharType *p_string, bool p_case_sensitive) {
	const CharType *star = nullptr;
	const CharType *star_str = nullptr;
	while (*p_string) {
		CharType pc = *p_pattern;
		if (pc == '*') {
			// Records where the star is and where its share of the text starts. It first tries to
			// cover nothing, and matching goes on with the pattern after it.
			star = p_pattern++;
			star_str = p_string;
			continue;
		}
		bool ok;
		if (pc == '?')
			ok = *p_string != '.';
		else if (p_case_sensitive)
			ok = pc == *p_string;
		else
			ok = pc && String::char_uppercase(pc) == String::char_uppercase(*p_string);
		// pc is 0 when the pattern ends before the text, which counts as a mismatch and sends
		// matching back to the last star.
		if (pc && ok) {
			p_pattern++;
			p_string++;
			continue;
		}
		if (!star)
			return false;
		// Lets the star cover one more character and retries. For "*.txt" on "a.b.txt" the first
		// dot fails at 'b', the star grows to "a.b", and the second dot completes the match.
		p_pattern = star + 1;
		p_string = ++star_str;
	}
	// Stars left at the end match empty text; anything else left over means no match.
	while (*p_pattern == '*')
		p_pattern++;
	return *p_pattern == 0;
}

bool String::match(const String &p_wildcard) const {
	// Empty text matches no pattern, not even "*".
	if (!p_wildcard.length() || !length())
		return false;
	return _wildcard_match(p_wildcard.c_str(), c_str(), true);
}

bool String::matchn(const String &p_wildcard) const {
	if (!p_wildcard.length() || !length())
		return false;
	return _wildcard_match(p_wildcard.c_str(), c_str(), false);
}

Vector<String> String::bigrams() const {
	int n_pairs = length() - 1;
	Vector<String> b;
	if (n_pairs <= 0)
		return b;
	// A text of n characters has n - 1 adjacent pairs: "night" gives "ni", "ig", "gh" and "ht".
	b.resize(n_pairs);
	for (int i = 0; i < n_pairs; i++)
		b[i] = substr(i, 2);
	return b;
}

// Dice coefficient of the two texts' bigrams: 1 for equal texts, 0 when
// they share no pair of adjacent characters.
float String::similarity(const String &p_string) const {
	if (operator==(p_string))
		return 1.0f;
	// Texts shorter than two characters have no pairs, and two of them would make the divisor
	// below zero.
	if (length() < 2 || p_string.length() < 2)
		return 0.0f;
	Vector<String> src = bigrams();
	Vector<String> tgt = p_string.bigrams();
	int src_size = src.size();
	int tgt_size = tgt.size();
	float sum = src_size + tgt_size;
	float inter = 0;
	Vector<bool> used;
	used.resize(tgt_size);
	for (int i = 0; i < src_size; i++) {
		for (int j = 0; j < tgt_size; j++) {
			// Marking a pair as used lets it count only once. "night" and "nacht" share just "ht",
			// so the result is 2 * 1 / (4 + 4) = 0.25.
			if (!used[j] && src[i] == tgt[j]) {
				used[j] = true;
				inter++;
				break;
			}
		}
	}
	return (2.0f * inter) / sum;
}

/* Pieces */

String String::_from_run(const CharType *p_chars, int p_len) {
	String s;
	if (s._cowdata.resize_uninitialized(p_len + 1) != OK)
		return s;
	CharType *w = s._cowdata.ptrw();
	memcpy(w, p_chars, p_len * sizeof(CharType));
	w[p_len] = 0;
	return s;
}

String String::substr(int p_from, int p_chars) const {
	int len = length();
	if (p_from < 0 || p_from >= len || p_chars <= 0)
		return String();
	// Clamping lets callers pass length() to mean the rest of the text; subtracting avoids
	// overflow in p_from + p_chars.
	if (p_chars > len - p_from)
		p_chars = len - p_from;
	if (p_from == 0 && p_chars == len)
		return *this;
	return _from_run(ptr() + p_from, p_chars);
}

String String::left(int p_pos) const {
	if (p_pos <= 0)
		return String();
	if (p_pos >= length())
		return *this;
	return substr(0, p_pos);
}

// p_pos is a starting index, not a count: "hello".right(2) is "llo". A negative index returns the
// whole text.
String String::right(int p_pos) const {
	if (p_pos >= length())
		return String();
	if (p_pos < 0)
		return *this;
	return substr(p_pos, length() - p_pos);
}

String String::strip_edges(bool left, bool right) const {
	int len = length();
	int beg = 0, end = len;
	const CharType *s = c_str();
	if (left) {
		// Codes up to 32 count as blank, so control characters go along with spaces, tabs and line
		// breaks.
		while (beg < len && s[beg] <= 32)
			beg++;
	}
	if (right) {
		// Stopping at beg keeps the range valid when the whole text is blank; both ends then meet
		// and the result is empty.
		while (end > beg && s[end - 1] <= 32)
			end--;
	}
	if (beg == 0 && end == len)
		return *this;
	return substr(beg, end - beg);
}

// Removes control characters (codes below 32), such as escape sequences
// for terminals.
String String::strip_escapes() const {
	String new_string;
	const CharType *s = c_str();
	for (int i = 0; i < length(); i++) {
		if (s[i] < 32)
			continue;
		new_string += s[i];
	}
	return new_string;
}

Vector<String> String::split(const String &p_splitter, bool p_allow_empty) const {
	Vector<String> ret;
	int len = length();
	int slen = p_splitter.length();
	int from = 0;
	if (slen == 0) {
		// nothing to split at: the whole text is one piece
		if (len || p_allow_empty)
			ret.push_back(*this);
		return ret;
	}
	while (true) {
		int end = find(p_splitter, from);
		if (end < 0)
			end = len;
		// "a,,b" split at "," gives "a", "" and "b", or just "a" and "b" when empty pieces are
		// dropped. A splitter at the very end leaves one last empty piece under the same rule.
		if (p_allow_empty || end > from)
			ret.push_back(substr(from, end - from));
		// A real match always starts before len because the splitter has at least one character,
		// so this is true only for the last piece.
		if (end == len)
			break;
		from = end + slen;
	}
	return ret;
}

Vector<String> String::split_spaces() const {
	Vector<String> ret;
	int len = length();
	const CharType *s = c_str();
	int i = 0;
	while (i < len) {
		while (i < len && s[i] <= 32)
			i++;
		int from = i;
		while (i < len && s[i] > 32)
			i++;
		if (i > from)
			ret.push_back(substr(from, i - from));
	}
	return ret;
}

Vector<float> String::split_floats(const String &p_splitter, bool p_allow_empty) const {
	Vector<float> ret;
	Vector<String> pieces = split(p_splitter, p_allow_empty);
	for (int i = 0; i < pieces.size(); i++)
		ret.push_back((float)pieces[i].to_double());
	return ret;
}

Vector<int> String::split_ints(const String &p_splitter, bool p_allow_empty) const {
	Vector<int> ret;
	Vector<String> pieces = split(p_splitter, p_allow_empty);
	for (int i = 0; i < pieces.size(); i++)
		ret.push_back(pieces[i].to_int());
	return ret;
}

static Vector<String> _split_mk(const String &p_src, const Vector<String> &p_splitters, bool p_allow_empty) {
	Vector<String> ret;
	int from = 0;
	int len = p_src.length();
	while (true) {
		// Splitters may differ in length, so the index of the one found is needed to step over it.
		// With ";" and ", " the text "1;2, 3" continues at index 2 and then at index 5.
		int idx = 0;
		int end = p_src.findmk(p_splitters, from, &idx);
		int spl_len = 1;
		if (end < 0)
			end = len;
		else
			spl_len = p_splitters[idx].length();
		if (p_allow_empty || end > from)
			ret.push_back(p_src.substr(from, end - from));
		if (end == len)
			break;
		from = end + spl_len;
	}
	return ret;
}

Vector<float> String::split_floats_mk(const Vector<String> &p_splitters, bool p_allow_empty) const {
	Vector<float> ret;
	Vector<String> pieces = _split_mk(*this, p_splitters, p_allow_empty);
	for (int i = 0; i < pieces.size(); i++)
		ret.push_back((float)pieces[i].to_double());
	return ret;
}

Vector<int> String::split_ints_mk(const Vector<String> &p_splitters, bool p_allow_empty) const {
	Vector<int> ret;
	Vector<String> pieces = _split_mk(*this, p_splitters, p_allow_empty);
	for (int i = 0; i < pieces.size(); i++)
		ret.push_back(pieces[i].to_int());
	return ret;
}

String String::get_slice(const String &p_splitter, int p_slice) const {
	if (empty() || p_splitter.empty() || p_slice < 0)
		return String();
	int pos = 0;
	int prev_pos = 0;
	// Text without the splitter comes back whole for any slice number, whereas get_slicec returns
	// it only for slice 0.
	if (find(p_splitter) == -1)
		return *this;
	int i = 0;
	while (true) {
		pos = find(p_splitter, pos);
		if (pos == -1)
			pos = length(); // reached the end
		// For slice 1 of "a/b/c" the first round moves both positions to 2, the second finds the
		// slash at 3, and substr(2, 1) gives "b".
		if (i == p_slice)
			return substr(prev_pos, pos - prev_pos);
		if (pos == length())
			return String();
		pos += p_splitter.length();
		prev_pos = pos;
		i++;
	}
}

String String::get_slicec(CharType p_splitter, int p_slice) const {
	if (empty() || p_slice < 0)
		return String();
	const CharType *c = c_str();
	int i = 0;
	int prev = 0;
	int count = 0;
	while (true) {
		// The terminator is handled like a splitter so that the last slice is returned too; asking
		// beyond it gives an empty String.
		if (c[i] == 0 || c[i] == p_splitter) {
			if (p_slice == count)
				return substr(prev, i - prev);
			if (c[i] == 0)
				return String();
			count++;
			prev = i + 1;
		}
		i++;
	}
}

// One more than the number of splitters, so "a/b/c" at "/" gives 3 and text without a splitter
// gives 1. Empty text has no slices.
int String::get_slice_count(const String &p_splitter) const {
	if (empty() || p_splitter.empty())
		return 0;
	int pos = 0;
	int slices = 1;
	while ((pos = find(p_splitter, pos)) >= 0) {
		slices++;
		pos += p_splitter.length();
	}
	return slices;
}

static String _replace(const String &p_src, const String &p_key, const String &p_with, bool p_nocase, bool p_first_only) {
	if (p_key.empty())
		return p_src;
	String new_string;
	int search_from = 0;
	int result = 0;
	// The search goes on in the source after each match and never reads the inserted text, so
	// replacing "a" with "aa" terminates.
	while ((result = p_nocase ? p_src.findn(p_key, search_from) : p_src.find(p_key, search_from)) >= 0) {
		new_string += p_src.substr(search_from, result - search_from);
		new_string += p_with;
		search_from = result + p_key.length();
		if (p_first_only)
			break;
	}
	// The key has at least one character, so any match moves search_from above 0; still 0 means
	// nothing was found.
	if (search_from == 0)
		return p_src;
	new_string += p_src.substr(search_from, p_src.length() - search_from);
	return new_string;
}

String String::replace(const String &p_key, const String &p_with) const {
	return _replace(*this, p_key, p_with, false, false);
}

String String::replace_first(const String &p_key, const String &p_with) const {
	return _replace(*this, p_key, p_with, false, true);
}

String String::replacen(const String &p_key, const String &p_with) const {
	return _replace(*this, p_key, p_with, true, false);
}

String String::lpad(int min_length, const String &character) const {
	String s = *this;
	if (character.empty())
		return s;
	// The shortfall is the number of copies added, so the text reaches min_length exactly when the
	// padding is one character: "7" padded to 3 with "0" becomes "007". A shortfall of zero or
	// less adds nothing.
	int pad = min_length - s.length();
	String prefix;
	for (int i = 0; i < pad; i++)
		prefix += character;
	return prefix + s;
}

String String::rpad(int min_length, const String &character) const {
	String s = *this;
	if (character.empty())
		return s;
	int pad = min_length - s.length();
	for (int i = 0; i < pad; i++)
		s += character;
	return s;
}

// Breaks lines at spaces so that no line exceeds the width where possible;
// a word longer than the width is cut. Existing line breaks are kept.
String String::word_wrap(int p_chars_per_line) const {
	if (p_chars_per_line <= 0)
		return *this;
	String ret;
	int from = 0;
	int last_space = -1;
	int len = length();
	const CharType *s = c_str();
	for (int i = 0; i < len; i++) {
		if (s[i] == '\n') {
			// The + 1 keeps the line break in the copied piece, and the width count starts again
			// after it.
			ret += substr(from, i - from + 1);
			from = i + 1;
			last_space = -1;
			continue;
		}
		if (s[i] == ' ' || s[i] == '\t')
			last_space = i;
		if (i - from >= p_chars_per_line) {
			// Breaks at the last blank and drops it. With width 5, "aaa bbb" reaches index 5,
			// breaks at the blank at 3 and goes on from 4, giving "aaa" and "bbb".
			if (last_space >= from) {
				ret += substr(from, last_space - from);
				ret += "\n";
				from = last_space + 1;
			} else {
				// No blank on this line, so the word is cut at the width: "abcdef" with width 4
				// gives "abcd" and "ef".
				ret += substr(from, i - from);
				ret += "\n";
				from = i;
			}
			last_space = -1;
			for (int j = from; j <= i; j++) {
				if (s[j] == ' ' || s[j] == '\t')
					last_space = j;
			}
		}
	}
	if (from < len)
		ret += substr(from, len - from);
	return ret;
}

/* Paths */

bool String::is_abs_path() const {
	int len = length();
	if (len == 0)
		return false;
	const CharType *s = c_str();
	if (s[0] == '/' || s[0] == '\\')
		return true;
	if (len == 1)
		return false;
	return find(":/") != -1 || find(":\\") != -1;
}

bool String::is_rel_path() const {
	return !is_abs_path();
}

bool String::is_resource_file() const {
	return begins_with("res://") && find("::") == -1;
}

String String::get_base_dir() const {
	int basepos = find("://");
	String rs;
	String base;
	if (basepos != -1) {
		int end = basepos + 3;
		rs = substr(end, length());
		base = substr(0, end);
	} else {
		if (begins_with("/")) {
			rs = substr(1, length());
			base = "/";
		} else {
			rs = *this;
		}
	}
	int sep = MAX(rs.rfind("/"), rs.rfind("\\"));
	if (sep == -1)
		return base;
	return base + rs.substr(0, sep);
}

String String::get_file() const {
	int sep = MAX(rfind("/"), rfind("\\"));
	if (sep == -1)
		return *this;
	return substr(sep + 1, length());
}

String String::extension() const {
	// Without a dot the whole text is returned, by basename() as well, so an empty result does not
	// signal a missing extension.
	int pos = rfind(".");
	if (pos < 0)
		return *this;
	return substr(pos + 1, length());
}

String String::basename() const {
	int pos = rfind(".");
	if (pos < 0)
		return *this;
	return substr(0, pos);
}

String String::plus_file(const String &p_file) const {
	if (empty())
		return p_file;
	if (operator[](length() - 1) == '/')
		return *this + p_file;
	return *this + "/" + p_file;
}

String String::simplify_path() const {
	String s = *this;
	// The root is cut off first and put back at the end, so that neither the slash clean-up nor
	// the handling of ".." can damage it.
	String drive;
	if (s.begins_with("local://")) {
		drive = "local://";
		s = s.substr(8, s.length());
	} else if (s.begins_with("res://")) {
		drive = "res://";
		s = s.substr(6, s.length());
	} else if (s.begins_with("user://")) {
		drive = "user://";
		s = s.substr(7, s.length());
	} else if (s.begins_with("/") || s.begins_with("\\")) {
		drive = s.substr(0, 1);
		s = s.substr(1, s.length() - 1);
	} else {
		int p = s.find(":/");
		if (p == -1)
			p = s.find(":\\");
		int first_slash = s.find("/");
		// The colon marks a drive only before the first slash: "C:/x" has it at 1 with the slash
		// at 2, while in "a/b:/c" it belongs to a directory name.
		if (p != -1 && (first_slash == -1 || p < first_slash)) {
			drive = s.substr(0, p + 2);
			s = s.substr(p + 2, s.length());
		}
	}

	s = s.replace("\\", "/");
	while (true) { // collapse repeated slashes
		String compare = s.replace("//", "/");
		if (s == compare)
			break;
		s = compare;
	}
	Vector<String> dirs = s.split("/", false);

	for (int i = 0; i < dirs.size(); i++) {
		String d = dirs[i];
		if (d == ".") {
			dirs.remove(i);
			i--;
		} else if (d == "..") {
			if (i == 0) {
				dirs.remove(i);
				i--;
			} else {
				// The higher index goes first so that i - 1 still names the parent. In "a/b/../c"
				// this removes entries 2 and 1, and setting i back to 0 lets the loop's increment
				// land on "c".
				dirs.remove(i);
				dirs.remove(i - 1);
				i -= 2;
			}
		}
	}

	s = "";
	for (int i = 0; i < dirs.size(); i++) {
		if (i > 0)
			s += "/";
		s += dirs[i];
	}
	return drive + s;
}

static int _humanize_digits(int p_num) {
	if (p_num < 100)
		return 2;
	else if (p_num < 1024)
		return 1;
	else
		return 0;
}

String String::humanize_size(size_t p_size) {
	uint64_t _div = 1;
	static const char *prefix[] = { " Bytes", " KB", " MB", " GB", "TB", " PB", " EB" };
	int prefix_idx = 0;
	// The strict comparison leaves exactly 1024 in the lower unit, and the bound of 6 keeps the
	// index on the last entry of the table.
	while (prefix_idx < 6 && p_size > (_div * 1024)) {
		_div *= 1024;
		prefix_idx++;
	}
	// The whole-number quotient only picks the number of decimals; the value itself is divided as
	// a double, so 1536 becomes 1.5 with a limit of two decimals.
	int digits = prefix_idx > 0 ? _humanize_digits(p_size / _div) : 0;
	double divisor = prefix_idx > 0 ? _div : 1;
	return String::num(p_size / divisor, digits) + prefix[prefix_idx];
}

// The relative path from this directory to p_path (both absolute, or both
// relative to the same place); ends with '/'.
String String::path_to(const String &p_path) const {
	String src = this->replace("\\", "/");
	String dst = p_path.replace("\\", "/");
	// Both sides end in a slash from here on, so they are treated as directories and their
	// beginnings can be compared alike.
	if (!src.ends_with("/"))
		src += "/";
	if (!dst.ends_with("/"))
		dst += "/";

	String base;
	if (src.begins_with("res://") && dst.begins_with("res://")) {
		base = "res:/";
		src = src.replace("res://", "/");
		dst = dst.replace("res://", "/");
	} else if (src.begins_with("user://") && dst.begins_with("user://")) {
		base = "user:/";
		src = src.replace("user://", "/");
		dst = dst.replace("user://", "/");
	} else if (src.begins_with("/") && dst.begins_with("/")) {
		// plain absolute paths
	} else {
		// different drives or schemes: no relative path exists
		String src_begin = src.get_slicec('/', 0);
		String dst_begin = dst.get_slicec('/', 0);
		// Different first parts, such as "C:" and "D:", have no common root, so p_path is returned
		// as given. path_to_file recognises that case by comparing the result with its argument.
		if (src_begin != dst_begin)
			return p_path;
		base = src_begin;
		src = src.substr(src_begin.length(), src.length());
		dst = dst.substr(dst_begin.length(), dst.length());
	}

	Vector<String> src_dirs = src.split("/", false);
	Vector<String> dst_dirs = dst.split("/", false);

	int common = 0;
	// Counts the leading directories both paths share. From "/a/b/" to "/a/c/d/" that is one, so
	// "b" turns into "../" and "c/d/" follows, giving "../c/d/". Identical directories give "./".
	while (common < src_dirs.size() && common < dst_dirs.size() && src_dirs[common] == dst_dirs[common])
		common++;

	String dir;
	for (int i = common; i < src_dirs.size(); i++)
		dir += "../";
	for (int i = common; i < dst_dirs.size(); i++)
		dir += dst_dirs[i] + "/";
	if (dir.empty())
		dir = "./";
	return dir;
}

String String::path_to_file(const String &p_path) const {
	String src = this->replace("\\", "/").get_base_dir();
	String dst = p_path.replace("\\", "/").get_base_dir();
	String rel = src.path_to(dst);
	if (rel == dst) // no relative path
		return p_path;
	return rel + p_path.get_file();
}

/* Escaping */

String String::c_escape() const {
	String escaped = *this;
	// Backslashes must go first; later they would also double the ones added by the other
	// replacements.
	escaped = escaped.replace("\\", "\\\\");
	escaped = escaped.replace("\a", "\\a");
	escaped = escaped.replace("\b", "\\b");
	escaped = escaped.replace("\f", "\\f");
	escaped = escaped.replace("\n", "\\n");
	escaped = escaped.replace("\r", "\\r");
	escaped = escaped.replace("\t", "\\t");
	escaped = escaped.replace("\v", "\\v");
	escaped = escaped.replace("\'", "\\'");
	escaped = escaped.replace("?", "\\?");
	escaped = escaped.replace("\"", "\\\"");
	return escaped;
}

// One pass, so that an escaped backslash followed by a letter ("\\\\n")
// stays a backslash and a letter.
String String::c_unescape() const {
	String out;
	int len = length();
	const CharType *s = c_str();
	for (int i = 0; i < len; i++) {
		CharType c = s[i];
		// A backslash at the very end has nothing to escape and is copied as it is.
		if (c != '\\' || i + 1 >= len) {
			out += c;
			continue;
		}
		CharType n = s[i + 1];
		// Zero means the letter is not a known escape. The backslash is then kept and the letter
		// copied in the next round, so an unknown escape passes through unchanged.
		CharType r = 0;
		switch (n) {
			case 'a': r = '\a'; break;
			case 'b': r = '\b'; break;
			case 'f': r = '\f'; break;
			case 'n': r = '\n'; break;
			case 'r': r = '\r'; break;
			case 't': r = '\t'; break;
			case 'v': r = '\v'; break;
			case '\'': r = '\''; break;
			case '"': r = '"'; break;
			case '?': r = '?'; break;
			case '\\': r = '\\'; break;
			default: break;
		}
		if (r) {
			out += r;
			i++;
		} else {
			out += c;
		}
	}
	return out;
}

String String::json_escape() const {
	String escaped = *this;
	// Backslashes go first here for the same reason as in c_escape. Apostrophes and question marks
	// are left alone.
	escaped = escaped.replace("\\", "\\\\");
	escaped = escaped.replace("\b", "\\b");
	escaped = escaped.replace("\f", "\\f");
	escaped = escaped.replace("\n", "\\n");
	escaped = escaped.replace("\r", "\\r");
	escaped = escaped.replace("\t", "\\t");
	escaped = escaped.replace("\v", "\\v");
	escaped = escaped.replace("\"", "\\\"");
	return escaped;
}

String String::xml_escape(bool p_escape_quotes) const {
	String str = *this;
	// The ampersand must go first, or the "&" of a fresh "&lt;" would be escaped again into
	// "&amp;lt;".
	str = str.replace("&", "&amp;");
	str = str.replace("<", "&lt;");
	str = str.replace(">", "&gt;");
	if (p_escape_quotes) {
		str = str.replace("'", "&apos;");
		str = str.replace("\"", "&quot;");
	}
	return str;
}

// One pass: "&amp;lt;" becomes "&lt;", not "<".
String String::xml_unescape() const {
	static const struct {
		const char *entity;
		CharType ch;
	} entities[] = { { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&apos;", '\'' }, { "&quot;", '"' } };
	String out;
	int len = length();
	const CharType *s = c_str();
	int from = 0;
	for (int i = 0; i < len; i++) {
		if (s[i] != '&')
			continue;
		for (size_t e = 0; e < sizeof(entities) / sizeof(entities[0]); e++) {
			const char *ent = entities[e].entity;
			int el = (int)strlen(ent);
			if (i + el > len)
				continue;
			bool ok = true;
			for (int k = 0; k < el; k++) {
				if (s[i + k] != (uint8_t)ent[k]) {
					ok = false;
					break;
				}
			}
			if (ok) {
				// Copies the plain text before the entity in one piece. In "a&lt;b" the entity
				// starts at 1, so "a" and "<" are added, i moves to 4 and from to 5. An ampersand
				// that starts no listed entity stays in the plain text.
				out += substr(from, i - from);
				out += entities[e].ch;
				i += el - 1;
				from = i + 1;
				break;
			}
		}
	}
	if (from == 0)
		return *this;
	out += substr(from, len - from);
	return out;
}

static String _url_encode(const String &p_src, bool p_upper) {
	const char *hex = p_upper ? "0123456789ABCDEF" : "0123456789abcdef";
	CharString cs = p_src.utf8();
	String res;
	int len = cs.length();
	const char *d = cs.get_data();
	for (int i = 0; i < len; i++) {
		uint8_t ord = (uint8_t)d[i];
		// These characters stand for themselves in a URL; every other byte of the UTF-8 form is
		// written as a percent sign and two digits, so a space becomes %20 and U+00E9 becomes
		// %C3%A9 with upper-case digits.
		if ((ord >= 'A' && ord <= 'Z') || (ord >= 'a' && ord <= 'z') || (ord >= '0' && ord <= '9') || ord == '-' || ord == '.' || ord == '_' || ord == '~') {
			res += (CharType)ord;
		} else {
			res += '%';
			res += (CharType)hex[ord >> 4];
			res += (CharType)hex[ord & 0xF];
		}
	}
	return res;
}

// Turns %XX sequences back into bytes and decodes the bytes as UTF-8; a '%'
// not followed by two hex digits stays as it is.
static String _url_decode(const String &p_src) {
	CharString pe;
	int len = p_src.length();
	const CharType *s = p_src.c_str();
	for (int i = 0; i < len; i++) {
		CharType c = s[i];
		// The bound requires two characters after the percent sign. A plus sign is not treated as
		// a space.
		if (c == '%' && i + 2 < len && _is_hex_digit(s[i + 1]) && _is_hex_digit(s[i + 2])) {
			pe += (char)(_hex_value(s[i + 1]) * 16 + _hex_value(s[i + 2]));
			i += 2;
		} else if (c < 0x80) {
			pe += (char)c;
		} else {
			// Unescaped characters above ASCII are encoded too, so that pe holds nothing but bytes
			// for the single UTF-8 decoding at the end.
			CharString enc = String::chr(c).utf8();
			for (int k = 0; k < enc.length(); k++)
				pe += enc.get_data()[k];
		}
	}
	String ret;
	ret.parse_utf8(pe.get_data(), pe.length());
	return ret;
}

String String::http_escape() const {
	return _url_encode(*this, true);
}

String String::http_unescape() const {
	return _url_decode(*this);
}

String String::percent_encode() const {
	return _url_encode(*this, false);
}

String String::percent_decode() const {
	return _url_decode(*this);
}

/* Encoding */

// Characters that do not fit are written as '?'.
CharString String::ascii(bool p_allow_extended) const {
	if (!length())
		return CharString();
	CharString cs;
	// size() already counts the terminator, and each character yields one byte, so this is the
	// exact length needed.
	if (cs.resize(size()) != OK)
		return CharString();
	char *w = cs.ptrw();
	const CharType *s = c_str();
	int len = length();
	for (int i = 0; i < len; i++) {
		CharType c = s[i];
		if (c < 0x80 || (p_allow_extended && c <= 0xFF))
			w[i] = (char)c;
		else
			w[i] = '?';
	}
	w[len] = 0;
	return cs;
}

// The block loops below read four characters as 8 bytes, so another character width must stop the
// build.
static_assert(sizeof(CharType) == 2, "16-bit characters");

// Four characters read as one 64-bit word: all ASCII when no bit above the
// low seven of any of them is set.
static const uint64_t _NON_ASCII_4 = 0xFF80FF80FF80FF80ULL;

// Must agree with utf8_write, which relies on this count for the space it needs. The first loop
// merely skips leading ASCII quickly.
int64_t String::utf8_size(const CharType *p_chars, int p_len) {
	int i = 0;
	while (i + 4 <= p_len) {
		uint64_t word;
		memcpy(&word, p_chars + i, 8);
		if (word & _NON_ASCII_4)
			break;
		i += 4;
	}
	// Starts with one byte per character and adds the extra ones: U+00E9 adds one for two bytes,
	// U+20AC adds two for three.
	int64_t bytes = p_len;
	for (; i < p_len; i++) {
		CharType c = p_chars[i];
		if (c >= 0x80)
			bytes += c < 0x800 ? 1 : 2;
	}
	return bytes;
}

// Writes no terminator and checks no bounds: r_dst needs room for utf8_size() bytes. The return
// value is the number written.
int64_t String::utf8_write(const CharType *p_chars, int p_len, uint8_t *r_dst) {
	uint8_t *dst = r_dst;
	int i = 0;
	while (i < p_len) {
#ifdef __SSE2__
		// eight ASCII characters at a time, narrowed in registers
		{
			const __m128i high = _mm_set1_epi16((short)0xFF80);
			const __m128i zero = _mm_setzero_si128();
			while (i + 8 <= p_len) {
				__m128i chars = _mm_loadu_si128((const __m128i *)(const void *)(p_chars + i));
				// The comparison sets both mask bits of each character without high bits, so
				// 0xFFFF means that all eight are ASCII.
				if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(chars, high), zero)) != 0xFFFF)
					break; // a character above U+007F
				// Packing limits values to 255, which changes nothing below 0x80. Only the low
				// eight bytes are stored, so the write never goes past what these characters need.
				_mm_storel_epi64((__m128i *)(void *)dst, _mm_packus_epi16(chars, chars));
				dst += 8;
				i += 8;
			}
		}
#endif
		while (i + 4 <= p_len) {
			uint64_t word;
			memcpy(&word, p_chars + i, 8);
			if (word & _NON_ASCII_4)
				break;
			// Takes the low 16 bits of the word as the first character, which is its position on
			// little-endian machines.
			dst[0] = (uint8_t)word;
			dst[1] = (uint8_t)(word >> 16);
			dst[2] = (uint8_t)(word >> 32);
			dst[3] = (uint8_t)(word >> 48);
			dst += 4;
			i += 4;
		}
		// one character, then back to the runs
		if (i >= p_len)
			break;
		// Handles a single character the block loops could not take. U+20AC gives 0xE0 | 2, 0x80 |
		// 0x02 and 0x80 | 0x2C, which are the bytes E2 82 AC.
		uint32_t c = p_chars[i++];
		if (c < 0x80) {
			*dst++ = (uint8_t)c;
		} else if (c < 0x800) {
			*dst++ = (uint8_t)(0xC0 | (c >> 6));
			*dst++ = (uint8_t)(0x80 | (c & 0x3F));
		} else {
			*dst++ = (uint8_t)(0xE0 | (c >> 12));
			*dst++ = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
			*dst++ = (uint8_t)(0x80 | (c & 0x3F));
		}
	}
	return dst - r_dst;
}

CharString String::utf8() const {
	int l = length();
	if (!l)
		return CharString();
	const CharType *d = ptr();
	int64_t fl = utf8_size(d, l);
	CharString utf8s;
	// The count is 64-bit because three bytes per character can exceed an int; the limit leaves
	// room for the terminator after the cast.
	if (fl > 0x7FFFFFF0 || utf8s.resize((int)fl + 1) != OK)
		return CharString();
	uint8_t *cdst = (uint8_t *)utf8s.ptrw();
	cdst[utf8_write(d, l, cdst)] = 0;
	return utf8s;
}

String String::utf8(const char *p_utf8, int p_len) {
	String ret;
	ret.parse_utf8(p_utf8, p_len);
	return ret;
}

static void _unicode_error(const char *p_reason) {
	print_line(String("unicode error: ") + p_reason);
}

// Decodes UTF-8 into the String. p_len -1 reads up to the first 0 byte;
// otherwise exactly p_len bytes are read (never past them). On an error the
// reason is printed, true is returned and the String holds the characters
// decoded before the faulty sequence (never text left from before).
bool String::parse_utf8(const char *p_utf8, int p_len) {
	const uint8_t *src = (const uint8_t *)p_utf8;
	// Missing or zero-length input is a success that empties the String, not an error.
	if (!src || p_len == 0 || p_len < -1) {
		_cowdata.clear();
		return false;
	}
	if (p_len == -1)
		p_len = (int)strlen(p_utf8);

	// A leading byte order mark (EF BB BF) is skipped and does not become a character. Input made
	// up of the mark alone gives an empty String.
	if (p_len >= 3 && src[0] == 0xEF && src[1] == 0xBB && src[2] == 0xBF) {
		src += 3;
		p_len -= 3;
	}

	// Decoded straight into this String's own (fresh) storage: output never
	// has more characters than input bytes, so ASCII text fills it exactly.
	_cowdata.clear();
	if (p_len <= 0)
		return false;
	if (_cowdata.resize_uninitialized(p_len + 1) != OK) {
		_cowdata.clear();
		return true;
	}
	Vector<CharType> &out = _cowdata;
	CharType *dst = out.ptrw();
	int count = 0;
	const char *error = nullptr;
	int i = 0;
	const uint8_t *end = src + p_len;

	while (src + i < end) {
		if (src[i] < 0x80) {
#ifdef __SSE2__
			// fast path: sixteen ASCII bytes at a time, widened in registers
			{
				const __m128i zero = _mm_setzero_si128();
				while (end - (src + i) >= 16) {
					__m128i bytes = _mm_loadu_si128((const __m128i *)(src + i));
					if (_mm_movemask_epi8(bytes))
						break; // a byte with its high bit set
					// Pairing each byte with a zero widens it to 16 bits, so 0x41 becomes 0x0041.
					// The store fits because count never exceeds i.
					_mm_storeu_si128((__m128i *)(dst + count), _mm_unpacklo_epi8(bytes, zero));
					_mm_storeu_si128((__m128i *)(dst + count + 8), _mm_unpackhi_epi8(bytes, zero));
					count += 16;
					i += 16;
				}
			}
#endif
			// then runs of ASCII bytes eight at a time, widened in one simple
			// (vectorisable) loop
			int run = i;
			while (end - (src + run) >= 8) {
				uint64_t word;
				memcpy(&word, src + run, 8);
				if (word & 0x8080808080808080ULL)
					break;
				run += 8;
			}
			if (run > i) {
				const uint8_t *from = src + i;
				CharType *to = dst + count;
				int n = run - i;
				for (int k = 0; k < n; k++)
					to[k] = from[k];
				count += n;
				i = run;
			}
			// The block loops may have used up the input, and src[i] would then lie past the end.
			if (src + i >= end)
				break;
		}
		uint8_t c = src[i];
		if (c < 0x80) {
			dst[count++] = c;
			i++;
			continue;
		}
		int skip;
		uint32_t value;
		uint32_t min_value;
		if ((c & 0xE0) == 0xC0) {
			// C0 and C1 could only begin two-byte forms of values below 0x80, which must be
			// written as one byte.
			if (c < 0xC2) {
				error = "overlong rejected";
				break;
			}
			skip = 2;
			value = c & 0x1F;
			// The smallest value that needs this many bytes; the check after the loop uses it to
			// reject longer forms of smaller values.
			min_value = 0x80;
		} else if ((c & 0xF0) == 0xE0) {
			skip = 3;
			value = c & 0x0F;
			min_value = 0x800;
		} else if ((c & 0xF8) == 0xF0) {
			skip = 4;
			value = c & 0x07;
			min_value = 0x10000;
		} else if ((c & 0xFC) == 0xF8) {
			skip = 5;
			value = c & 0x03;
			min_value = 0x200000;
		} else if ((c & 0xFE) == 0xFC) {
			skip = 6;
			value = c & 0x01;
			min_value = 0x4000000;
		} else {
			// Reached by a continuation byte without a lead byte (0x80 to 0xBF) and by 0xFE and
			// 0xFF.
			error = "invalid skip";
			break;
		}
		// Checked before the continuation bytes are read, so a sequence cut off by the end of the
		// input is never read past it.
		if (end - (src + i) < skip) {
			error = "no space left";
			break;
		}
		bool bad = false;
		for (int k = 1; k < skip; k++) {
			uint8_t cc = src[i + k];
			if ((cc & 0xC0) != 0x80) {
				bad = true;
				break;
			}
			// Each continuation byte adds six bits: E2 82 AC starts at 2, becomes 0x82 and then
			// 0x20AC.
			value = (value << 6) | (cc & 0x3F);
		}
		if (bad) {
			error = "invalid utf8";
			break;
		}
		// E0 80 80, for example, decodes to 0, below the 0x800 a three-byte form must reach.
		if (value < min_value) {
			error = "invalid utf8 overlong";
			break;
		}
		// A value above 0xFFFF does not fit one 16-bit character and is stored as a single space,
		// so one sequence never yields more than one character.
		dst[count++] = value > 0xFFFF ? (CharType)0x20 : (CharType)value;
		i += skip;
	}

	// Errors leave the loop by break and arrive here as well, so the characters decoded so far are
	// finished like a complete text.
	if (count == 0) {
		_cowdata.clear();
	} else if (count + 1 < out.size() - out.size() / 4) {
		// much shorter than the bytes (non-ASCII text): keep an exact copy
		*this = _from_run(dst, count);
	} else {
		// The terminator must be set by hand, as the buffer was not initialised. Pure ASCII fills
		// it exactly and needs no resize.
		dst[count] = 0;
		if (count + 1 != out.size())
			out.resize(count + 1);
	}
	if (error) {
		_unicode_error(error);
		return true;
	}
	return false;
}
