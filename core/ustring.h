/*
 * Declares two zero-terminated text classes kept in Vector buffers, CharString for 8-bit text and
 * String for 16-bit code units, along with free helpers that turn numbers into String. In both
 * classes size() counts the terminator and length() leaves it out, so code that resizes or writes
 * through ptrw() has to keep the final 0 in place itself. Text enters a String through its
 * constructors, operator= or parse_utf8(), and goes back to 8-bit form through ascii() and utf8().
 * Numbers become text through the num family and are read back through the to_int, to_double and
 * hex_to_int calls.
 */
#ifndef VX_USTRING_H
#define VX_USTRING_H

#include "core/typedefs.h"
#include "core/vector.h"

// The engine's wide character: a 16-bit code unit on every platform.
typedef char16_t CharType;

// A forward declaration is enough because sprintf() takes its Array by reference.
class Array;

// 8-bit text (UTF-8 or ASCII), zero terminated.
class CharString {
	// Holds the characters plus the closing 0, so "abc" takes 4 elements. A vector of size 0
	// stands for empty text too.
	Vector<char> _cowdata;

public:
	CharString() {}
	CharString(const char *p_text);
	CharString(const char *p_text, int p_len);
	// The temporary is complete before the old buffer is replaced, so p_text may point into this
	// same object.
	CharString &operator=(const char *p_text) {
		*this = CharString(p_text);
		return *this;
	}

	_ALWAYS_INLINE_ int size() const { return _cowdata.size(); }
	// p_size counts the terminator: n characters need resize(n + 1), and index n has to hold the
	// 0.
	Error resize(int p_size) { return _cowdata.resize(p_size); }
	_ALWAYS_INLINE_ const char *ptr() const { return _cowdata.ptr(); }
	char *ptrw() { return _cowdata.ptrw(); }
	char get(int p_index) const { return _cowdata.get(p_index); }
	void set(int p_index, char p_elem) { _cowdata.set(p_index, p_elem); }
	const char &operator[](int p_index) const { return _cowdata[p_index]; }
	char &operator[](int p_index) { return _cowdata[p_index]; }

	// Length without the terminator.
	int length() const {
		// Size 0 (no buffer) and size 1 (just the terminator) both mean length 0; without the test
		// the first would give -1.
		int s = size();
		return s ? s - 1 : 0;
	}
	bool empty() const { return length() == 0; }
	// The text; an empty text for an empty CharString.
	const char *get_data() const;

	bool operator==(const CharString &p_other) const;
	bool operator!=(const CharString &p_other) const { return !(*this == p_other); }
	bool operator<(const CharString &p_right) const;
	CharString &operator+=(char p_char);
};

// A view of len characters starting at c_str. It owns nothing, so the characters have to outlive
// it, and since the length is stored it can name a piece in the middle of a longer text.
struct StrRange {
	const CharType *c_str = nullptr;
	int len = 0;
	StrRange(const CharType *p_c_str = nullptr, int p_len = 0) : c_str(p_c_str), len(p_len) {}
};

class String {
	// Same layout as in CharString, terminator included. A 0 stored earlier in the text would make
	// length(), which goes by the vector size, disagree with code that scans for the 0, such as
	// hex_to_int().
	Vector<CharType> _cowdata;
	static const CharType _null;

	void copy_from(const char *p_cstr);
	void copy_from(const char *p_cstr, int p_len);
	void copy_from(const CharType *p_cstr, int p_len = -1);
	void copy_from(CharType p_char);
	bool _base_is_subsequence_of(const String &p_string, bool case_insensitive) const;
	// Takes what the inline operator+= turns away: a 0 character, or a buffer that could not be
	// extended in place.
	String &_append_char_slow(CharType p_char);
	static String _from_run(const CharType *p_chars, int p_len); // p_len > 0 characters, no 0 among them

public:
	enum {
		// Equals the -1 that callers such as pad_decimals() compare a find() result with.
		npos = -1
	};

	_ALWAYS_INLINE_ int size() const { return _cowdata.size(); }
	Error resize(int p_size) { return _cowdata.resize(p_size); }
	_ALWAYS_INLINE_ const CharType *ptr() const { return _cowdata.ptr(); }
	CharType *ptrw() { return _cowdata.ptrw(); }
	CharType get(int p_index) const { return _cowdata.get(p_index); }
	void set(int p_index, CharType p_elem) { _cowdata.set(p_index, p_elem); }
	const CharType &operator[](int p_index) const;
	CharType &operator[](int p_index);

	// Construction
	String() {}
	String(const String &p_str) = default;
	String(String &&p_str) = default;
	String &operator=(const String &p_str) = default;
	String &operator=(String &&p_str) = default;
	String(const char *p_str); // each byte becomes one character (ASCII / Latin-1)
	String(const char *p_str, int p_clip_to_len);
	String(const CharType *p_str, int p_clip_to_len = -1);
	String(const CharType *p_from, const CharType *p_to); // the range [from, to)
	String(const StrRange &p_range);
	static String chr(CharType p_char);

	String &operator=(const char *p_str);
	String &operator=(const CharType *p_str);

	// Concatenation
	String operator+(const String &p_str) const;
	String operator+(CharType p_char) const;
	String operator+(const char *p_str) const;
	String operator+(const CharType *p_str) const;
	String &operator+=(const String &p_str);
	// Appends in place when it can. With "ab" the size is 3 and len is 2: 'c' replaces the old 0
	// at index 2, the new 0 goes to index 3 and the size becomes 4.
	_ALWAYS_INLINE_ String &operator+=(CharType p_char) {
		// fast path: a private buffer with room for one more character
		CharType *w = p_char ? _cowdata._unique_with_room(1) : nullptr;
		if (w) {
			// For an empty vector len would be -1, so this path relies on _unique_with_room()
			// returning null when there is no terminator yet.
			int len = _cowdata.size() - 1;
			w[len] = p_char;
			w[len + 1] = 0;
			// The elements are already written, so just the count has to move.
			_cowdata._grow_size_trivial(1);
			return *this;
		}
		return _append_char_slow(p_char);
	}
	String &operator+=(const char *p_str);
	String &operator+=(const CharType *p_str);

	// Comparison
	bool operator==(const String &p_str) const;
	bool operator!=(const String &p_str) const { return !(*this == p_str); }
	bool operator==(const char *p_str) const;
	bool operator!=(const char *p_str) const { return !(*this == p_str); }
	bool operator==(const CharType *p_str) const;
	bool operator!=(const CharType *p_str) const { return !(*this == p_str); }
	bool operator==(const StrRange &p_range) const;
	bool operator<(const String &p_str) const;
	bool operator<(const char *p_str) const;
	bool operator<(const CharType *p_str) const;
	bool operator<=(const String &p_str) const;
	// Swaps the operands and reuses <, so the ordering rule lives in one place.
	bool operator>(const String &p_str) const { return p_str < *this; }
	bool operator>=(const String &p_str) const { return p_str <= *this; }

	signed char casecmp_to(const String &p_str) const;
	signed char nocasecmp_to(const String &p_str) const;

	// Access
	const CharType *c_str() const;
	int length() const {
		int s = size();
		return s ? s - 1 : 0;
	}
	bool empty() const { return length() == 0; }
	CharType ord_at(int p_idx) const;

	void insert(int p_at_pos, const String &p_string);
	void erase(int p_pos, int p_chars);

	// Case
	String to_upper() const;
	String to_lower() const;
	static CharType char_uppercase(CharType p_char);
	static CharType char_lowercase(CharType p_char);
	String capitalize() const;
	String camelcase_to_underscore(bool lowercase = true) const;

	// Hashing
	static uint32_t hash(const char *p_cstr);
	static uint32_t hash(const char *p_cstr, int p_len);
	static uint32_t hash(const CharType *p_cstr);
	static uint32_t hash(const CharType *p_cstr, int p_len);
	uint32_t hash() const;
	uint64_t hash64() const;
	String md5_text() const;
	String sha256_text() const;
	Vector<uint8_t> md5_buffer() const;
	Vector<uint8_t> sha256_buffer() const;
	static String hex_encode_buffer(const uint8_t *p_buffer, int p_len);
	static String md5(const uint8_t *p_md5); // 16 digest bytes as lower-case hex

	// Numbers
	static String num(double p_num, int p_decimals = -1);
	static String num_scientific(double p_num);
	// Keeps at least one decimal for finite values, so 5 gives "5.0" where num() gives "5".
	static String num_real(double p_num);
	// base has to lie in 2 to 36; otherwise an error is raised and the result is empty.
	static String num_int64(int64_t p_num, int base = 10, bool capitalize_hex = false);
	static String humanize_size(size_t p_size);
	int to_int() const;
	int64_t to_int64() const;
	float to_float() const;
	double to_double() const;
	int hex_to_int(bool p_with_prefix = true) const;
	// The static to_int() overloads differ in range: 8-bit text gives a 32-bit result, 16-bit text
	// a 64-bit one. A negative p_len reads up to the terminator.
	static int to_int(const char *p_str, int p_len = -1);
	static int64_t to_int(const CharType *p_str, int p_len = -1);
	static double to_double(const char *p_str);
	// r_end receives the first character not used, or p_str itself when no number was found, so a
	// caller can go on reading from there.
	static double to_double(const CharType *p_str, const CharType **r_end = nullptr);
	bool is_numeric() const;
	bool is_valid_integer() const;
	bool is_valid_float() const;
	bool is_valid_hex_number(bool p_with_prefix) const;
	bool is_valid_identifier() const;
	bool is_valid_html_color() const;
	bool is_valid_ip_address() const;
	String pad_decimals(int p_digits) const;
	String pad_zeros(int p_digits) const;

	// Searching
	int find(const String &p_str, int p_from = 0) const;
	int find(const char *p_str, int p_from = 0) const;
	int findn(const String &p_str, int p_from = 0) const;
	int rfind(const String &p_str, int p_from = -1) const;
	int rfindn(const String &p_str, int p_from = -1) const;
	int find_last(const String &p_str) const;
	int findmk(const Vector<String> &p_keys, int p_from = 0, int *r_key = nullptr) const;
	bool begins_with(const String &p_string) const;
	bool begins_with(const char *p_string) const;
	bool ends_with(const String &p_string) const;
	bool is_subsequence_of(const String &p_string) const;
	bool is_subsequence_ofi(const String &p_string) const;
	bool match(const String &p_wildcard) const;
	bool matchn(const String &p_wildcard) const;
	Vector<String> bigrams() const;
	float similarity(const String &p_string) const;

	// Pieces
	String substr(int p_from, int p_chars) const;
	String left(int p_pos) const;
	String right(int p_pos) const;
	String strip_edges(bool left = true, bool right = true) const;
	String strip_escapes() const;
	Vector<String> split(const String &p_splitter, bool p_allow_empty = true) const;
	Vector<String> split_spaces() const;
	Vector<float> split_floats(const String &p_splitter, bool p_allow_empty = true) const;
	Vector<float> split_floats_mk(const Vector<String> &p_splitters, bool p_allow_empty = true) const;
	Vector<int> split_ints(const String &p_splitter, bool p_allow_empty = true) const;
	Vector<int> split_ints_mk(const Vector<String> &p_splitters, bool p_allow_empty = true) const;
	String get_slice(const String &p_splitter, int p_slice) const;
	String get_slicec(CharType p_splitter, int p_slice) const;
	int get_slice_count(const String &p_splitter) const;
	String replace(const String &p_key, const String &p_with) const;
	String replace_first(const String &p_key, const String &p_with) const;
	String replacen(const String &p_key, const String &p_with) const;
	String lpad(int min_length, const String &character = " ") const;
	String rpad(int min_length, const String &character = " ") const;
	String word_wrap(int p_chars_per_line) const;

	// Paths
	bool is_abs_path() const;
	bool is_rel_path() const;
	bool is_resource_file() const;
	String get_base_dir() const;
	String get_file() const;
	String extension() const;
	String basename() const;
	String plus_file(const String &p_file) const;
	String simplify_path() const;
	String path_to(const String &p_path) const;
	String path_to_file(const String &p_path) const;

	// Escaping
	String c_escape() const;
	String c_unescape() const;
	String json_escape() const;
	String xml_escape(bool p_escape_quotes = false) const;
	String xml_unescape() const;
	String http_escape() const;
	String http_unescape() const;
	String percent_encode() const;
	String percent_decode() const;

	// Encoding
	CharString ascii(bool p_allow_extended = false) const;
	CharString utf8() const;
	bool parse_utf8(const char *p_utf8, int p_len = -1); // true on error
	// The UTF-8 form of p_len characters (1 to 3 bytes each): its size, and
	// writing it to r_dst (exactly that many bytes, no terminator; returns
	// the count). Runs of ASCII go several characters at a time.
	static int64_t utf8_size(const CharType *p_chars, int p_len);
	static int64_t utf8_write(const CharType *p_chars, int p_len, uint8_t *r_dst);
	static String utf8(const char *p_utf8, int p_len = -1);

	// Formatting (the script's % operator); on failure the result is the
	// message and r_error is set.
	String sprintf(const Array &values, bool *error) const;
};

String operator+(const char *p_chr, const String &p_str);
String operator+(CharType p_chr, const String &p_str);
String operator+(const CharType *p_chr, const String &p_str);

String itos(int64_t p_val);
// Rounds to six decimals: 0.1 + 0.2 gives "0.3" here and "0.30000000000000004" from
// rtos_shortest().
String rtos(double p_val);
String rtoss(double p_val); // scientific form
// The shortest decimal text that reads back as exactly p_val ("nan", "inf"
// and "-inf" for the values without digits); the float form reads back
// through a double to the same 32-bit value.
String rtos_shortest(double p_val);
// Widening a float and using rtos_shortest() would expose its rounding: 0.1f gives "0.1" here but
// "0.10000000149011612" there.
String rtos_shortest_float(float p_val);
// The same text into r_buf (at least 64 bytes, terminated); returns its
// length. p_single: as a 32-bit float.
int rtos_shortest_chars(double p_val, bool p_single, char *r_buf);

// Orders strings for sorting without regard to case. "Abc" and "abc" are not less than each other
// in either direction, so they count as equivalent.
struct NoCaseComparator {
	bool operator()(const String &p_a, const String &p_b) const { return p_a.nocasecmp_to(p_b) < 0; }
};

#endif
