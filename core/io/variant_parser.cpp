/*
 * Turns text into Variant values and back. Characters come from a stream, _get_token groups them
 * into tokens, and _parse_value builds a value from them, recursing through arrays and
 * dictionaries; parse_tag and parse_tag_assign_eof read the bracketed headers and key assignments
 * around such values. The stream carries the shared state: one pushed-back character in saved, and
 * a cache of short names that saves building the same text again. On the way out _write appends
 * the matching text form to one string. Reader and writer must change together, since names,
 * number order and escapes on one side are what the other expects.
 */
#include "core/io/variant_parser.h"

#include "core/image.h"
#include "core/io/resource_loader.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"

#include <math.h>
#include <string.h>

// ---------------------------------------------------------------------------
// Streams

void VariantParser::StreamFile::set_file(FileAccess *p_file) {
	// What is left from an earlier file is dropped, the pushed-back character included, while the
	// read buffer is kept for the new one.
	f = p_file;
	ahead = nullptr;
	ahead_end = nullptr;
	eof = false;
	saved = 0;
}

// Serves bytes from a block read ahead of time and refills it when it runs out. A byte is returned
// as one character, undecoded; 0 marks the end, after a read that gave nothing or when no file is
// set.
CharType VariantParser::StreamFile::get_char() {
	if (ahead < ahead_end)
		return *ahead++;
	if (f && !buffer) {
		buffer = (uint8_t *)memalloc(BUFFER_SIZE);
		ERR_FAIL_COND_V(!buffer, 0);
	}
	int len = f ? f->get_buffer(buffer, BUFFER_SIZE) : 0;
	if (len <= 0) {
		ahead = ahead_end = nullptr;
		eof = true;
		return 0;
	}
	ahead = buffer;
	ahead_end = buffer + len;
	return *ahead++;
}

VariantParser::StreamFile::~StreamFile() {
	if (buffer)
		memfree(buffer);
}

bool VariantParser::StreamFile::is_eof() const {
	return eof;
}

// The file itself stands at the end of the block, so the bytes not yet handed out are subtracted:
// with the file at 4096 and 96 left in the block, the position is 4000. A character waiting in
// saved counts as read.
uint64_t VariantParser::StreamFile::get_position() const {
	if (!f)
		return 0;
	return f->get_pos() - (uint64_t)(ahead_end - ahead);
}

// Past the end this keeps returning 0, which the tokenizer relies on: it may ask again after
// having seen the end.
CharType VariantParser::StreamString::get_char() {
	if (pos >= s.length())
		return 0;
	return s[pos++];
}

// ---------------------------------------------------------------------------
// Tag fields

namespace {

// The length is compared first, so memcmp stays within both texts; two empty texts match without
// their pointers being touched.
bool _text_is(const String &p_text, const CharType *p_chars, int p_len) {
	if (p_text.length() != p_len)
		return false;
	return p_len == 0 || memcmp(p_text.ptr(), p_chars, p_len * sizeof(CharType)) == 0;
}

} // namespace

template <class K>
int VariantParser::TagFields::_find(const K &p_key) const {
	// A linear search over the slots in use. Slots at count and beyond may still carry keys of an
	// earlier tag, so the loop must stop at count and not at the size of the vector.
	const Field *f = fields.ptr();
	for (int i = 0; i < count; i++) {
		if (f[i].key == p_key)
			return i;
	}
	return -1;
}

const Variant *VariantParser::TagFields::getptr(const char *p_key) const {
	int i = _find(p_key);
	return i < 0 ? nullptr : &fields[i].value;
}

const Variant *VariantParser::TagFields::getptr(const String &p_key) const {
	int i = _find(p_key);
	return i < 0 ? nullptr : &fields[i].value;
}

// A missing key gives a shared nil, so the result can be used without a null check; use getptr to
// tell a missing field from one that holds nil.
const Variant &VariantParser::TagFields::get(const char *p_key) const {
	static const Variant nil;
	int i = _find(p_key);
	return i < 0 ? nil : fields[i].value;
}

// Finds or adds the key. A reused slot was emptied by clear, so a new field starts as nil; the
// reference is good until the next field is added, as that may move the slots.
Variant &VariantParser::TagFields::operator[](const String &p_key) {
	int i = _find(p_key);
	if (i >= 0)
		return fields.ptrw()[i].value;
	if (count == fields.size())
		fields.resize(count + 1);
	Field &f = fields.ptrw()[count++];
	f.key = p_key;
	return f.value;
}

void VariantParser::TagFields::clear() {
	if (!count)
		return;
	// The room stays for the next tag; the values go now.
	Field *f = fields.ptrw();
	for (int i = 0; i < count; i++)
		f[i].value = Variant();
	// Lowering count is what marks the slots as unused. Their keys stay in place, and _get_or_add
	// compares against them when the next tag is read.
	count = 0;
}

// ---------------------------------------------------------------------------
// Helpers

namespace {

// Collects characters (or bytes) without a String append for each one.
template <class T>
struct CharBuffer {
	enum {
		STACK_SIZE = 256
	};
	T stack[STACK_SIZE];
	Vector<T> heap;
	int len = 0;
	// Every character pushed, or-ed: tells ASCII bytes without a pass.
	uint32_t high = 0;

	// The first 256 elements live on the stack. The next one moves them to a heap buffer of 512,
	// which then doubles when full: element 513 makes it 1024.
	_FORCE_INLINE_ void push(T p_c) {
		high |= (uint32_t)p_c;
		if (len < STACK_SIZE) {
			stack[len++] = p_c;
			return;
		}
		if (heap.size() == 0) {
			heap.resize(STACK_SIZE * 2);
			memcpy(heap.ptrw(), stack, sizeof(stack));
		} else if (len >= heap.size()) {
			heap.resize(heap.size() * 2);
		}
		heap.ptrw()[len++] = p_c;
	}
	const T *ptr() const { return heap.size() ? heap.ptr() : stack; }
	bool empty() const { return len == 0; }
	// (The heap part goes too: ptr() reads it whenever it is there.)
	void clear() {
		len = 0;
		high = 0;
		if (heap.size())
			heap.clear();
	}
};

String _chars_to_string(const CharBuffer<CharType> &p_buf) {
	if (p_buf.len == 0)
		return String();
	return String(p_buf.ptr(), p_buf.len);
}

String _bytes_to_string(const CharBuffer<char> &p_buf) {
	if (p_buf.len == 0)
		return String();
	const char *c = p_buf.ptr();
	if (p_buf.high & 0x80)
		return String::utf8(c, p_buf.len);
	return String(c, p_buf.len); // ASCII: each byte is its character
}

// The slot of the stream's name cache that holds the p_len characters at
// p_chars (each below 128 when C is char), filled now when it held another
// text; -1 for a text the cache does not keep. The slot comes from the
// length and three of the characters (cheap, and enough to keep a scene's
// few names apart); a hit is checked in full.
template <class C>
int _cache_slot(VariantParser::Stream *p_stream, const C *p_chars, int p_len) {
	if (p_len == 0 || p_len > VariantParser::Stream::NAME_CACHE_MAX_LENGTH)
		return -1;
	// For "type" this is 4 * 31 + 116 * 7 + 112 * 3 + 101 = 1373, whose low bits pick the slot.
	// The mask works as a remainder only while NAME_CACHE_SIZE is a power of two.
	uint32_t h = (uint32_t)p_len * 31u + (uint32_t)p_chars[0] * 7u + (uint32_t)p_chars[p_len >> 1] * 3u + (uint32_t)p_chars[p_len - 1];
	int slot = h & (VariantParser::Stream::NAME_CACHE_SIZE - 1);
	String &entry = p_stream->name_cache[slot];
	if (entry.length() == p_len) {
		const CharType *e = entry.ptr();
		int i = 0;
		while (i < p_len && e[i] == (CharType)p_chars[i])
			i++;
		if (i == p_len)
			return slot;
	}
	// Two names that share a slot evict each other; that costs a rebuild, not a wrong text.
	// name_values holds the same text as a Variant and must be refreshed together with name_cache,
	// since callers use either one with the slot.
	entry = String(p_chars, p_len);
	p_stream->name_values[slot] = entry;
	return slot;
}

// As _cache_slot for bytes: -1 as well for a text that is not ASCII.
int _cache_slot_bytes(VariantParser::Stream *p_stream, const CharBuffer<char> &p_buf) {
	if (p_buf.len == 0 || p_buf.len > VariantParser::Stream::NAME_CACHE_MAX_LENGTH)
		return -1;
	// Bytes above 127 are parts of characters, so widening them one by one as _cache_slot does
	// would give the wrong text.
	if (p_buf.high & 0x80)
		return -1;
	return _cache_slot(p_stream, p_buf.ptr(), p_buf.len);
}

// The text of p_len characters, short ones through the name cache.
template <class C>
String _cached_text(VariantParser::Stream *p_stream, const C *p_chars, int p_len) {
	int slot = _cache_slot(p_stream, p_chars, p_len);
	if (slot < 0)
		return p_len ? String(p_chars, p_len) : String();
	return p_stream->name_cache[slot];
}

// As _bytes_to_string, short ASCII texts through the name cache.
String _cached_bytes(VariantParser::Stream *p_stream, const CharBuffer<char> &p_buf) {
	int slot = _cache_slot_bytes(p_stream, p_buf);
	if (slot < 0)
		return _bytes_to_string(p_buf);
	return p_stream->name_cache[slot];
}

// Sets r_value to the text of the bytes in p_buf (decoded as UTF-8 when
// p_utf8), a cached one as the cache's own value: a hit costs one
// reference and builds nothing.
void _set_text_bytes(Variant &r_value, VariantParser::Stream *p_stream, const CharBuffer<char> &p_buf) {
	int slot = _cache_slot_bytes(p_stream, p_buf);
	if (slot < 0)
		r_value = _bytes_to_string(p_buf);
	else
		r_value = p_stream->name_values[slot];
}

// Encodes one character of at most 16 bits, which is what four hex digits give. 0xE9 becomes C3
// A9, and 0x20AC becomes E2 82 AC.
void _push_utf8(CharBuffer<char> &r_buf, uint32_t p_code) {
	if (p_code < 0x80) {
		r_buf.push((char)p_code);
	} else if (p_code < 0x800) {
		r_buf.push((char)(0xC0 | (p_code >> 6)));
		r_buf.push((char)(0x80 | (p_code & 0x3F)));
	} else {
		r_buf.push((char)(0xE0 | (p_code >> 12)));
		r_buf.push((char)(0x80 | ((p_code >> 6) & 0x3F)));
		r_buf.push((char)(0x80 | (p_code & 0x3F)));
	}
}

_FORCE_INLINE_ bool _is_digit(CharType c) {
	return c >= '0' && c <= '9';
}

_FORCE_INLINE_ bool _is_letter(CharType c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Gives 0 to 15, or -1 for anything else. The end character 0 falls under -1, so loops over hex
// digits stop at the end of the input.
_FORCE_INLINE_ int _hex_value(CharType c) {
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// For the loops that read raw characters: a character pushed back by the tokenizer must be seen
// before the stream moves on. Calling next_char directly is right only where saved is known to be
// empty.
_FORCE_INLINE_ CharType _next_char(VariantParser::Stream *p_stream) {
	if (p_stream->saved) {
		CharType c = p_stream->saved;
		p_stream->saved = 0;
		return c;
	}
	return p_stream->next_char();
}

// The value of a number token in its common short forms ("12", "-0.25",
// "1.5e-3"): at most 15 significant digits and a small power of ten, where
// one exact multiplication or division by the power is already the
// correctly rounded result, so it equals what the general conversion
// gives. Saves that conversion's text handling on every number of a scene.
// False for anything else (the caller converts the text as before).
bool _fast_number(const char *p_num, int p_len, bool p_real, double &r_value) {
	// Powers up to 1e22 are exact as doubles; that is what limits the exponents accepted below.
	static const double pow10[] = {
		1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
		1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22
	};
	// "-0.25" gives neg, mantissa 25 and exp10 -2, then 25 / 100 = 0.25 and -0.25. "1.5e-3" gives
	// mantissa 15 and exp10 -1 - 3 = -4, then 15 / 10000 = 0.0015.
	const char *c = p_num;
	const char *end = p_num + p_len;
	bool neg = false;
	if (c < end && *c == '-') {
		neg = true;
		c++;
	}
	int64_t mantissa = 0;
	int digits = 0; // significant ones (leading zeros do not count)
	int any = 0;
	int exp10 = 0;
	bool point = false;
	for (; c < end; c++) {
		if (*c >= '0' && *c <= '9') {
			any++;
			// A leading zero adds nothing to the mantissa, but after the point it still shifts the
			// value: "0.05" gets -1 for the zero and -1 for the 5, which is 5 / 100.
			if (mantissa == 0 && *c == '0') {
				if (point)
					exp10--;
				continue;
			}
			// Fifteen digits stay below 2^53, so the mantissa converts to double without rounding.
			if (++digits > 15)
				return false;
			mantissa = mantissa * 10 + (*c - '0');
			if (point)
				exp10--;
		} else if (*c == '.' && !point) {
			point = true;
		} else {
			break;
		}
	}
	if (!any)
		return false;
	if (c < end) {
		if (*c != 'e')
			return false;
		c++;
		bool eneg = false;
		if (c < end && (*c == '-' || *c == '+')) {
			eneg = *c == '-';
			c++;
		}
		if (c == end)
			return false; // "1e": left to the general conversion
		int e = 0;
		for (; c < end; c++) {
			// The bound on e keeps the sum from overflowing on a long exponent; such values go to
			// the general conversion.
			if (*c < '0' || *c > '9' || e > 1000)
				return false;
			e = e * 10 + (*c - '0');
		}
		exp10 += eneg ? -e : e;
	}
	if (!p_real) {
		// Only what an int holds for sure; longer ones wrap as before.
		if (digits > 9)
			return false;
		r_value = (double)(neg ? -mantissa : mantissa);
		return true;
	}
	double v = (double)mantissa;
	// Zero is settled before the range checks, so "0e99" is accepted; the sign is put back below,
	// and "-0.0" keeps it.
	if (mantissa == 0) {
		v = 0.0;
	} else if (exp10 < 0) {
		// Just one division or multiplication is made, so there is one rounding. Chaining two
		// powers to reach further would round twice.
		if (exp10 < -22)
			return false;
		v /= pow10[-exp10];
	} else if (exp10 > 0) {
		if (exp10 > 22)
			return false;
		v *= pow10[exp10];
	}
	r_value = neg ? -v : v;
	return true;
}

// A number token as an int: reals are truncated and clamped to the range.
int _number_to_int(const Variant &p_number) {
	if (p_number.get_type() == Variant::INT)
		return p_number;
	double d = p_number;
	// NaN is the one value unequal to itself; casting it to int is undefined, so it becomes 0.
	if (!(d == d))
		return 0;
	// The limits are tested before the cast, as casting a double outside the int range is
	// undefined: 3e9 gives 2147483647.
	if (d >= 2147483647.0)
		return 2147483647;
	if (d <= -2147483648.0)
		return (-2147483647 - 1);
	return (int)d;
}

// Image format names of the text form, by format code.
const char *_image_format_names[Image::FORMAT_MAX] = {
	"GRAYSCALE",
	"INTENSITY",
	"GRAYSCALE_ALPHA",
	"RGB",
	"RGBA",
	"INDEXED",
	"INDEXED_ALPHA",
	"YUV_422",
	"YUV_444",
	"BC1",
	"BC2",
	"BC3",
	"BC4",
	"BC5",
	"PVRTC2",
	"PVRTC2_ALPHA",
	"PVRTC4",
	"PVRTC4_ALPHA",
	"ETC",
	"ATC",
	"ATC_ALPHA_EXPLICIT",
	"ATC_ALPHA_INTERPOLATED",
	"CUSTOM",
};

// The token of a character that is one by itself; TK_MAX for the others.
VariantParser::TokenType _punctuation(CharType c) {
	// Asked before the larger switch in _get_token, so these characters cannot start a longer
	// token; a number therefore cannot begin with its point, and ".5" reads as a period followed
	// by 5.
	switch (c) {
		case '{':
			return VariantParser::TK_CURLY_BRACKET_OPEN;
		case '}':
			return VariantParser::TK_CURLY_BRACKET_CLOSE;
		case '[':
			return VariantParser::TK_BRACKET_OPEN;
		case ']':
			return VariantParser::TK_BRACKET_CLOSE;
		case '(':
			return VariantParser::TK_PARENTHESIS_OPEN;
		case ')':
			return VariantParser::TK_PARENTHESIS_CLOSE;
		case ':':
			return VariantParser::TK_COLON;
		case ',':
			return VariantParser::TK_COMMA;
		case '.':
			return VariantParser::TK_PERIOD;
		case '=':
			return VariantParser::TK_EQUAL;
		default:
			return VariantParser::TK_MAX;
	}
}

// The numbers of a typed array form, p_per at a time, as T (left-over
// numbers are dropped).
template <class T, class F>
DVector<T> _to_dvector(const Vector<F> &p_args, int p_per, T (*p_make)(const F *)) {
	DVector<T> arr;
	int n = p_args.size() / p_per;
	arr.resize(n);
	typename DVector<T>::Write w = arr.write();
	for (int i = 0; i < n; i++)
		w[i] = p_make(p_args.ptr() + i * p_per);
	return arr;
}

// The whole event is cleared, so the parsers below need to set just the fields their event uses;
// modifiers not named in the text stay off.
InputEvent _zeroed_event() {
	InputEvent ie;
	memset((void *)&ie, 0, sizeof(ie));
	return ie;
}

// Reads "(" number, number, ... ")" (or "()") into r_args, each number
// converted to T.
// The arguments of a fixed-size math form (at most 12 reals, as Transform
// has) kept on the stack: reading "Vector2( 1, 2 )" allocates nothing.
// Arguments past the room are counted, not kept (the count is then wrong
// and the form is refused).
struct RealArgs {
	enum {
		MAX = 12
	};
	float v[MAX];
	int n = 0;
	_FORCE_INLINE_ void push_back(float p_value) {
		if (n < MAX)
			v[n] = p_value;
		n++;
	}
	_FORCE_INLINE_ int size() const { return n; }
	_FORCE_INLINE_ float operator[](int p_index) const { return v[p_index]; }
};

// Appends the numbers of a parenthesised list to r_args, converted from double to T. A comma must
// be followed by a number, so "( 1, )" is refused, while "()" is accepted and leaves r_args as it
// was.
template <class T, class C = Vector<T>>
Error _parse_construct(VariantParser::Stream *p_stream, C &r_args, int &line, String &r_err_str) {
	VariantParser::Token token;
	Error err = VariantParser::get_token(p_stream, token, line, r_err_str);
	if (err)
		return err;
	if (token.type != VariantParser::TK_PARENTHESIS_OPEN) {
		r_err_str = "Expected '(' in constructor";
		return ERR_PARSE_ERROR;
	}

	bool first = true;
	while (true) {
		if (!first) {
			err = VariantParser::get_token(p_stream, token, line, r_err_str);
			if (err)
				return err;
			if (token.type == VariantParser::TK_PARENTHESIS_CLOSE)
				break;
			if (token.type != VariantParser::TK_COMMA) {
				r_err_str = "Expected ',' or ')' in constructor";
				return ERR_PARSE_ERROR;
			}
		}
		err = VariantParser::get_token(p_stream, token, line, r_err_str);
		if (err)
			return err;
		if (first && token.type == VariantParser::TK_PARENTHESIS_CLOSE)
			break;
		if (token.type != VariantParser::TK_NUMBER) {
			r_err_str = "Expected float in constructor";
			return ERR_PARSE_ERROR;
		}
		r_args.push_back(T(token.value.operator double()));
		first = false;
	}
	return OK;
}

// Integers are read as doubles and converted at the end by _number_to_int, so reals in the list
// are clamped as well: "IntArray( 3e9, 2.7 )" gives 2147483647 and 2. A plain cast to int would be
// undefined for the first.
template <>
Error _parse_construct<int>(VariantParser::Stream *p_stream, Vector<int> &r_args, int &line, String &r_err_str) {
	Vector<double> reals;
	Error err = _parse_construct<double>(p_stream, reals, line, r_err_str);
	if (err)
		return err;
	r_args.resize(reals.size());
	for (int i = 0; i < reals.size(); i++)
		r_args.ptrw()[i] = _number_to_int(reals[i]);
	return OK;
}

// Fixed-size forms demand the exact count: "Vector2( 1 )" and "Vector2( 1, 2, 3 )" both fail here,
// before the caller indexes the arguments.
Error _parse_fixed(VariantParser::Stream *p_stream, RealArgs &r_args, int p_count, int &line, String &r_err_str) {
	Error err = _parse_construct<float, RealArgs>(p_stream, r_args, line, r_err_str);
	if (err)
		return err;
	if (r_args.size() != p_count) {
		r_err_str = "Expected " + itos(p_count) + " arguments for constructor";
		return ERR_PARSE_ERROR;
	}
	return OK;
}

// Reads one token and fails with p_message when it is not of the wanted type. A tokenizer error
// keeps its own text instead, and r_token is written on success alone.
Error _expect(VariantParser::Stream *p_stream, VariantParser::TokenType p_type, const char *p_message, int &line, String &r_err_str, VariantParser::Token *r_token = nullptr) {
	VariantParser::Token token;
	Error err = VariantParser::get_token(p_stream, token, line, r_err_str);
	if (err)
		return err;
	if (token.type != p_type) {
		r_err_str = p_message;
		return ERR_PARSE_ERROR;
	}
	if (r_token)
		*r_token = token;
	return OK;
}

} // namespace

// Like operator[], but takes the raw characters, so a key already present or left in the slot
// needs no String. A field listed twice in a tag gets the same slot, and its later value replaces
// the earlier one.
Variant &VariantParser::TagFields::_get_or_add(Stream *p_stream, const CharType *p_key, int p_len) {
	Field *f = fields.ptrw();
	for (int i = 0; i < count; i++) {
		if (_text_is(f[i].key, p_key, p_len))
			return f[i].value;
	}
	if (count == fields.size()) {
		fields.resize(count + 1);
		f = fields.ptrw();
	}
	// Tags of one kind list the same fields in the same order: the slot
	// often has the key already from the tag before.
	Field &slot = f[count++];
	// The key in the slot may come from another kind of tag, so it is compared and replaced when
	// it differs.
	if (!_text_is(slot.key, p_key, p_len))
		slot.key = _cached_text(p_stream, p_key, p_len);
	return slot.value;
}

// Indexed by TokenType in error messages, so the order must follow that enum; a type added there
// needs its text here.
const char *VariantParser::tk_name[TK_MAX] = {
	"'{'",
	"'}'",
	"'['",
	"']'",
	"'('",
	"')'",
	"identifier",
	"string",
	"number",
	"color",
	"':'",
	"','",
	"'.'",
	"'='",
	"EOF",
	"ERROR"
};

// ---------------------------------------------------------------------------
// Tokenizer

struct VariantParser::IdentBuffer {
	// Filled with a name's characters in place of a token value. The next name read with this
	// buffer overwrites them, so use them before that.
	CharBuffer<CharType> chars;
	// Where a string token's text goes instead of the token's value (the
	// value it is read for), when set.
	Variant *string_value = nullptr;
};

Error VariantParser::get_token(Stream *p_stream, Token &r_token, int &line, String &r_err_str) {
	return _get_token(p_stream, r_token, line, r_err_str, nullptr);
}

// Skips blanks and comments, then reads one token, counting the newlines it passes in line.
// Numbers, names and colors end at the first character that is not theirs, which goes into saved
// for the next call. The end of the input is TK_EOF with OK, not an error; the caller decides
// whether it may come here.
Error VariantParser::_get_token(Stream *p_stream, Token &r_token, int &line, String &r_err_str, IdentBuffer *r_ident) {
	while (true) {
		CharType cchar;
		if (p_stream->saved) {
			cchar = p_stream->saved;
			p_stream->saved = 0;
		} else {
			// Character 0 is the end on every stream: no need to ask.
			cchar = p_stream->next_char();
			if (cchar == 0) {
				r_token.type = TK_EOF;
				return OK;
			}
		}

		TokenType single = _punctuation(cchar);
		if (single != TK_MAX) {
			r_token.type = single;
			return OK;
		}

		switch (cchar) {
			case 0: {
				r_token.type = TK_EOF;
				return OK;
			}
			case '\n': {
				line++;
				continue;
			}
			case ';': {
				// A comment up to the end of the line.
				while (true) {
					CharType ch = p_stream->next_char();
					if (ch == 0) {
						r_token.type = TK_EOF;
						return OK;
					}
					if (ch == '\n') {
						line++;
						break;
					}
				}
				continue;
			}
			case '#': {
				CharBuffer<CharType> color;
				color.push('#');
				while (true) {
					CharType ch = p_stream->next_char();
					if (_hex_value(ch) < 0) {
						// The end of the input ends the digits as well.
						p_stream->saved = ch;
						break;
					}
					color.push(ch);
				}
				r_token.value = Color::html(_chars_to_string(color));
				r_token.type = TK_COLOR;
				return OK;
			}
			case '"': {
				// A UTF-8 stream hands out bytes, which are collected as bytes and decoded once
				// the whole text is there; other streams hand out whole characters. Just one of
				// the two buffers is filled.
				bool utf8 = p_stream->is_utf8();
				CharBuffer<char> bytes;
				CharBuffer<CharType> chars;
				while (true) {
					CharType ch = p_stream->next_char();
					if (ch == 0) {
						r_err_str = "Unterminated String";
						r_token.type = TK_ERROR;
						return ERR_PARSE_ERROR;
					}
					if (ch == '"')
						break;
					// The character after the backslash is consumed here, so an escaped quote does
					// not end the string.
					if (ch == '\\') {
						CharType next = p_stream->next_char();
						if (next == 0) {
							r_err_str = "Unterminated String";
							r_token.type = TK_ERROR;
							return ERR_PARSE_ERROR;
						}
						// An escape that is not listed stands for its own character; this is how
						// the quotes, the backslash and the question mark written by
						// _append_escaped come back.
						CharType res = next;
						switch (next) {
							case 'a':
								res = 7;
								break;
							case 'b':
								res = 8;
								break;
							case 't':
								res = 9;
								break;
							case 'n':
								res = 10;
								break;
							case 'v':
								res = 11;
								break;
							case 'f':
								res = 12;
								break;
							case 'r':
								res = 13;
								break;
							case 'u': {
								uint32_t code = 0;
								for (int j = 0; j < 4; j++) {
									CharType c = p_stream->next_char();
									int v = _hex_value(c);
									if (v < 0) {
										if (c == 0)
											r_err_str = "Unterminated String";
										else
											r_err_str = "Malformed hex constant in string";
										r_token.type = TK_ERROR;
										return ERR_PARSE_ERROR;
									}
									code = (code << 4) | v;
								}
								// Character 0 means the end on these streams, so it is refused as
								// content.
								if (code == 0) {
									r_err_str = "Malformed hex constant in string";
									r_token.type = TK_ERROR;
									return ERR_PARSE_ERROR;
								}
								// The character itself: in a file it is kept
								// as its UTF-8 bytes, decoded with the rest.
								if (utf8)
									_push_utf8(bytes, code);
								else
									chars.push((CharType)code);
								// The character is stored already, so the push at the end of the
								// loop is skipped.
								continue;
							}
							// A backslash before a line break keeps the break in the text; it is
							// counted here because the branch for a plain newline is not reached.
							case '\n':
								line++;
								break;
							default:
								break;
						}
						ch = res;
					} else if (ch == '\n') {
						line++;
					}
					if (utf8)
						bytes.push((char)ch);
					else
						chars.push(ch);
				}
				r_token.type = TK_STRING;
				// Short texts (node types, parent paths, labels) repeat.
				Variant &dest = r_ident && r_ident->string_value ? *r_ident->string_value : r_token.value;
				// When the text goes to the caller's own Variant, r_token.value is not set; the
				// caller must look at the token type and not at the value.
				if (utf8)
					_set_text_bytes(dest, p_stream, bytes);
				else
					dest = _chars_to_string(chars);
				return OK;
			}
			default: {
				if (cchar <= 32)
					break;

				if (cchar == '-' || _is_digit(cchar)) {
					char num[128];
					int len = 0;
					bool truncated = false;
					// The last place stays free for the terminating 0, so 127 characters fit. A
					// longer number is refused instead of being cut, as a cut one would have
					// another value.
					auto push = [&](CharType c) {
						if (len < (int)sizeof(num) - 1)
							num[len++] = (char)c;
						else
							truncated = true;
					};

					bool is_real = false;

					CharType c = cchar;
					if (c == '-') {
						push('-');
						c = p_stream->next_char();
						if (c == 'i') {
							// "-inf"
							CharBuffer<CharType> id;
							while (_is_letter(c) || _is_digit(c)) {
								id.push(c);
								c = p_stream->next_char();
							}
							p_stream->saved = c;
							if (_chars_to_string(id) == "inf") {
								r_token.type = TK_NUMBER;
								r_token.value = -INFINITY;
								return OK;
							}
							r_err_str = "Unexpected character.";
							r_token.type = TK_ERROR;
							return ERR_PARSE_ERROR;
						}
					}

					// Digits, then a fraction, then an exponent with at most
					// one sign right after the "e". (Written out: a shared
					// step function keeps c out of a register and costs a
					// sixth of the reading time.)
					while (_is_digit(c)) {
						push(c);
						c = p_stream->next_char();
					}
					if (c == '.') {
						is_real = true;
						push(c);
						c = p_stream->next_char();
						while (_is_digit(c)) {
							push(c);
							c = p_stream->next_char();
						}
					}
					// The lower-case e opens an exponent and makes the number a real even without
					// a point: "1e3" gives the real 1000.
					if (c == 'e') {
						is_real = true;
						push(c);
						c = p_stream->next_char();
						if (c == '-' || c == '+') {
							push(c);
							c = p_stream->next_char();
						}
						while (_is_digit(c)) {
							push(c);
							c = p_stream->next_char();
						}
					}
					// The character that ended the number belongs to the next token: in "1," the
					// comma is saved. At the end of the input this stores 0, which means nothing
					// is saved, and the next read meets the end again.
					p_stream->saved = c;
					num[len] = 0;

					if (truncated) {
						r_err_str = "Number too long";
						r_token.type = TK_ERROR;
						return ERR_PARSE_ERROR;
					}

					r_token.type = TK_NUMBER;
					double fast;
					// The type follows from the spelling and not from the value: "2" gives an int,
					// "2.0" a real.
					if (_fast_number(num, len, is_real, fast)) {
						if (is_real)
							r_token.value = fast;
						else
							r_token.value = (int)fast;
					} else if (is_real) {
						r_token.value = String::to_double(num);
					} else {
						r_token.value = String::to_int(num, len);
					}
					return OK;
				}

				if (_is_letter(cchar)) {
					CharBuffer<CharType> local;
					CharBuffer<CharType> &id = r_ident ? r_ident->chars : local;
					id.clear();
					CharType c = cchar;
					while (_is_letter(c) || _is_digit(c)) {
						id.push(c);
						c = p_stream->next_char();
					}
					p_stream->saved = c;
					// The reals without digits.
					if (id.len == 3) {
						// Checked before the return for r_ident, so these come back as TK_NUMBER
						// to callers with a buffer as well, and none of them can serve as a name.
						const CharType *t = id.ptr();
						if (t[0] == 'n' && t[1] == 'a' && t[2] == 'n') {
							r_token.type = TK_NUMBER;
							r_token.value = NAN;
							return OK;
						}
						if (t[0] == 'i' && t[1] == 'n' && t[2] == 'f') {
							r_token.type = TK_NUMBER;
							r_token.value = INFINITY;
							return OK;
						}
					}
					r_token.type = TK_IDENTIFIER;
					if (r_ident)
						return OK; // the caller reads the characters; no text is made
					int slot = _cache_slot(p_stream, id.ptr(), id.len);
					if (slot < 0)
						r_token.value = String(id.ptr(), id.len);
					else
						r_token.value = p_stream->name_values[slot];
					return OK;
				}

				r_err_str = "Unexpected character.";
				r_token.type = TK_ERROR;
				return ERR_PARSE_ERROR;
			}
		}
	}
}

// ---------------------------------------------------------------------------
// Values

Error VariantParser::_parse_enginecfg(Stream *p_stream, Vector<String> &strings, int &line, String &r_err_str) {
	// Reads a parenthesised list as raw text: quotes and brackets mean nothing, and the entries
	// are trimmed. "( A, CS )" gives "A" and "CS", and "()" gives one empty entry, so the count
	// checks in _parse_old_style see 1 and not 0.
	Token token;
	Error err = get_token(p_stream, token, line, r_err_str);
	if (err)
		return err;
	if (token.type != TK_PARENTHESIS_OPEN) {
		r_err_str = "Expected '(' in old-style engine.cfg construct";
		return ERR_PARSE_ERROR;
	}

	CharBuffer<CharType> accum;
	while (true) {
		CharType c = _next_char(p_stream);
		if (c == 0) {
			r_err_str = "Unexpected EOF while parsing old-style engine.cfg construct";
			return ERR_PARSE_ERROR;
		}
		if (c == ',' || c == ')') {
			strings.push_back(_chars_to_string(accum).strip_edges());
			accum.clear();
			if (c == ')')
				break;
			continue;
		}
		if (c == '\n')
			line++;
		accum.push(c);
	}
	return OK;
}

Error VariantParser::_parse_old_style(const String &p_id, Variant &r_value, Stream *p_stream, int &line, String &r_err_str) {
	if (p_id == "img") {
		Token token;
		Error err = get_token(p_stream, token, line, r_err_str);
		if (err)
			return err;
		if (token.type != TK_PARENTHESIS_OPEN) {
			r_err_str = "Expected '(' in old-style engine.cfg construct";
			return ERR_PARSE_ERROR;
		}
		// The argument is skipped up to the first ')' and an empty image is given in its place;
		// the line count is kept for later messages.
		while (true) {
			CharType c = _next_char(p_stream);
			if (c == 0) {
				r_err_str = "Unexpected EOF in old style engine.cfg img()";
				return ERR_PARSE_ERROR;
			}
			if (c == ')')
				break;
			if (c == '\n')
				line++;
		}
		r_value = Image();
		return OK;
	}

	Vector<String> params;
	Error err = _parse_enginecfg(p_stream, params, line, r_err_str);
	if (err)
		return err;

	InputEvent ie = _zeroed_event();

	if (p_id == "key") {
		if (params.size() != 1 && params.size() != 2)
			r_err_str = "Expected one or two parameters for key()";
		ERR_FAIL_COND_V(params.size()!=1 && params.size()!=2, ERR_PARSE_ERROR);
		ie.type = InputEvent::KEY;
		String name = params[0];
		if (name.is_valid_integer()) {
			int n = name.to_int();
			// A single digit names the key of that digit, "5" giving KEY_0 + 5; other integers are
			// taken as the code itself, and anything else is looked up by name.
			ie.key.scancode = (uint32_t)((n >= 0 && n < 10) ? (KEY_0 + n) : n);
		} else {
			ie.key.scancode = (uint32_t)find_keycode(name);
		}
		if (params.size() == 2) {
			String mods = params[1];
			// findn ignores case, and the letters may come in any order: "sc" means shift and
			// control.
			ie.key.mod.control = mods.findn("C") != -1;
			ie.key.mod.alt = mods.findn("A") != -1;
			ie.key.mod.shift = mods.findn("S") != -1;
			ie.key.mod.meta = mods.findn("M") != -1;
		}
	} else {
		if (params.size() != 2)
			r_err_str = "Expected two parameters for " + p_id + "()";
		ERR_FAIL_COND_V(params.size()!=2, ERR_PARSE_ERROR);
		ie.device = params[0].to_int();
		if (p_id == "mbutton") {
			ie.type = InputEvent::MOUSE_BUTTON;
			ie.mouse_button.button_index = params[1].to_int();
		} else if (p_id == "jbutton") {
			ie.type = InputEvent::JOYSTICK_BUTTON;
			ie.joystick_button.button_index = params[1].to_int();
		} else {
			ie.type = InputEvent::JOYSTICK_MOTION;
			int n = params[1].to_int();
			// Axis and direction share one number: 5 is axis 2 with value 1, and 4 is axis 2 with
			// value -1.
			ie.joystick_motion.axis = n >> 1;
			ie.joystick_motion.value = (n & 1) ? 1.0f : -1.0f;
		}
	}
	r_value = ie;
	return OK;
}

// Reads width, height, mipmaps, format name and then the bytes, as _write lays them out. r_value
// is set just before a successful return, so a failure leaves it untouched.
Error VariantParser::_parse_image(Variant &r_value, Stream *p_stream, int &line, String &r_err_str) {
	Error err = _expect(p_stream, TK_PARENTHESIS_OPEN, "Expected '('", line, r_err_str);
	if (err)
		return err;

	Token token;
	err = get_token(p_stream, token, line, r_err_str);
	if (err)
		return err;
	if (token.type == TK_PARENTHESIS_CLOSE) {
		r_value = Image();
		return OK;
	}
	if (token.type != TK_NUMBER) {
		r_err_str = "Expected number (width)";
		return ERR_PARSE_ERROR;
	}
	int width = _number_to_int(token.value);

	err = _expect(p_stream, TK_COMMA, "Expected ','", line, r_err_str);
	if (err)
		return err;
	err = _expect(p_stream, TK_NUMBER, "Expected number (height)", line, r_err_str, &token);
	if (err)
		return err;
	int height = _number_to_int(token.value);

	err = _expect(p_stream, TK_COMMA, "Expected ','", line, r_err_str);
	if (err)
		return err;
	err = _expect(p_stream, TK_NUMBER, "Expected number (mipmaps)", line, r_err_str, &token);
	if (err)
		return err;
	int mipmaps = _number_to_int(token.value);

	err = _expect(p_stream, TK_COMMA, "Expected ','", line, r_err_str);
	if (err)
		return err;
	err = _expect(p_stream, TK_IDENTIFIER, "Expected identifier (format)", line, r_err_str, &token);
	if (err)
		return err;
	String sformat = token.value;

	int format = -1;
	// The index of the name is the format code, so _image_format_names must follow the order of
	// Image::Format.
	for (int i = 0; i < Image::FORMAT_MAX; i++) {
		if (sformat == _image_format_names[i]) {
			format = i;
			break;
		}
	}
	if (format == -1) {
		r_err_str = "Invalid image format: '" + sformat + "'";
		return ERR_PARSE_ERROR;
	}

	// The size comes from the text: it is checked before anything is
	// allocated, and the buffer grows only with the numbers actually read.
	bool custom = format == Image::FORMAT_CUSTOM;
	// Stays 0 for the custom format, whose size is not worked out from the dimensions; its bytes
	// run up to the ')'.
	int datasize = 0;
	if (custom) {
		if (width <= 0 || height <= 0 || mipmaps < 0) {
			r_err_str = "Invalid image size: " + itos(width) + "x" + itos(height) + ", " + itos(mipmaps) + " mipmaps";
			return ERR_PARSE_ERROR;
		}
	} else {
		datasize = Image::get_image_data_size(width, height, (Image::Format)format, mipmaps);
		if (datasize <= 0) {
			r_err_str = "Invalid image size: " + itos(width) + "x" + itos(height) + ", " + itos(mipmaps) + " mipmaps";
			return ERR_PARSE_ERROR;
		}
	}

	Vector<uint8_t> bytes;
	// The first reservation is at most 64 KiB, whatever size the text claims; a large size with no
	// numbers behind it then fails at the missing comma.
	if (bytes.reserve(custom ? 1024 : MIN(datasize, 65536)) != OK) {
		r_err_str = "Couldn't allocate image buffer of size: " + itos(datasize);
		return ERR_PARSE_ERROR;
	}

	// For a known format the loop ends at exactly datasize bytes, with the ')' still to be read;
	// for the custom one the loop itself takes the ')', once at least one byte has been read.
	while (custom || bytes.size() < datasize) {
		err = get_token(p_stream, token, line, r_err_str);
		if (err)
			return err;
		if (custom && token.type == TK_PARENTHESIS_CLOSE && bytes.size() > 0)
			break;
		if (token.type != TK_COMMA) {
			r_err_str = "Expected ','";
			return ERR_PARSE_ERROR;
		}
		err = _expect(p_stream, TK_NUMBER, "Expected number", line, r_err_str, &token);
		if (err)
			return err;
		if (bytes.push_back((uint8_t)_number_to_int(token.value))) {
			r_err_str = "Couldn't allocate image buffer of size: " + itos(datasize);
			return ERR_PARSE_ERROR;
		}
	}

	if (!custom) {
		err = _expect(p_stream, TK_PARENTHESIS_CLOSE, "Expected ')'", line, r_err_str);
		if (err)
			return err;
	}

	DVector<uint8_t> data;
	if (data.resize(bytes.size()) != OK) {
		r_err_str = "Couldn't allocate image buffer of size: " + itos(bytes.size());
		return ERR_PARSE_ERROR;
	}
	{
		DVector<uint8_t>::Write w = data.write();
		memcpy(w.ptr(), bytes.ptr(), bytes.size());
	}

	r_value = Image(width, height, mipmaps, (Image::Format)format, data);
	return OK;
}

// NONE closes right after its name; the others need a comma and their own arguments: "KEY,65,SC",
// "MBUTTON,1", "JBUTTON,0" or "JAXIS,2,-1". r_value is set on success alone.
Error VariantParser::_parse_input_event(Variant &r_value, Stream *p_stream, int &line, String &r_err_str) {
	Error err = _expect(p_stream, TK_PARENTHESIS_OPEN, "Expected '('", line, r_err_str);
	if (err)
		return err;

	Token token;
	err = _expect(p_stream, TK_IDENTIFIER, "Expected identifier", line, r_err_str, &token);
	if (err)
		return err;
	String id = token.value;

	InputEvent ie = _zeroed_event();

	if (id == "NONE") {
		ie.type = InputEvent::NONE;
		err = _expect(p_stream, TK_PARENTHESIS_CLOSE, "Expected ')'", line, r_err_str);
		if (err)
			return err;
		r_value = ie;
		return OK;
	}

	err = _expect(p_stream, TK_COMMA, "Expected ','", line, r_err_str);
	if (err)
		return err;

	if (id == "KEY") {
		err = get_token(p_stream, token, line, r_err_str);
		if (err)
			return err;
		ie.type = InputEvent::KEY;
		if (token.type == TK_IDENTIFIER) {
			ie.key.scancode = (uint32_t)find_keycode(token.value);
		} else if (token.type == TK_NUMBER) {
			ie.key.scancode = (uint32_t)_number_to_int(token.value);
		} else {
			r_err_str = "Expected string or integer for keycode";
			return ERR_PARSE_ERROR;
		}

		err = get_token(p_stream, token, line, r_err_str);
		if (err)
			return err;
		if (token.type == TK_COMMA) {
			err = _expect(p_stream, TK_IDENTIFIER, "Expected identifier with modifier flas", line, r_err_str, &token);
			if (err)
				return err;
			String mods = token.value;
			// The modifiers form one identifier, with the letters in any order but in upper case,
			// since find minds case: "SC" means shift and control.
			ie.key.mod.shift = mods.find("S") != -1;
			ie.key.mod.alt = mods.find("A") != -1;
			ie.key.mod.control = mods.find("C") != -1;
			ie.key.mod.meta = mods.find("M") != -1;
			err = _expect(p_stream, TK_PARENTHESIS_CLOSE, "Expected ')'", line, r_err_str);
			if (err)
				return err;
		} else if (token.type != TK_PARENTHESIS_CLOSE) {
			r_err_str = "Expected ')' or modifier flags.";
			return ERR_PARSE_ERROR;
		}
	} else if (id == "MBUTTON" || id == "JBUTTON") {
		err = _expect(p_stream, TK_NUMBER, "Expected button index", line, r_err_str, &token);
		if (err)
			return err;
		if (id == "MBUTTON") {
			ie.type = InputEvent::MOUSE_BUTTON;
			ie.mouse_button.button_index = _number_to_int(token.value);
		} else {
			ie.type = InputEvent::JOYSTICK_BUTTON;
			ie.joystick_button.button_index = _number_to_int(token.value);
		}
		err = _expect(p_stream, TK_PARENTHESIS_CLOSE, "Expected ')'", line, r_err_str);
		if (err)
			return err;
	} else if (id == "JAXIS") {
		ie.type = InputEvent::JOYSTICK_MOTION;
		err = _expect(p_stream, TK_NUMBER, "Expected axis index", line, r_err_str, &token);
		if (err)
			return err;
		ie.joystick_motion.axis = _number_to_int(token.value);
		err = _expect(p_stream, TK_COMMA, "Expected ',' after axis index", line, r_err_str);
		if (err)
			return err;
		err = _expect(p_stream, TK_NUMBER, "Expected axis sign", line, r_err_str, &token);
		if (err)
			return err;
		ie.joystick_motion.value = token.value;
		err = _expect(p_stream, TK_PARENTHESIS_CLOSE, "Expected ')' for jaxis", line, r_err_str);
		if (err)
			return err;
	} else {
		r_err_str = "Invalid input event type.";
		return ERR_PARSE_ERROR;
	}

	r_value = ie;
	return OK;
}

bool VariantParser::is_loadable_resource_path(const String &p_path) {
	return p_path.begins_with("res://") || p_path.begins_with("user://");
}

// Reads the three resource forms after their name. With a matching callback in p_res_parser the
// callback reads the arguments; otherwise the form takes a path string, which is loaded.
Error VariantParser::_parse_resource(const String &p_id, Variant &r_value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser) {
	Error err = _expect(p_stream, TK_PARENTHESIS_OPEN, "Expected '('", line, r_err_str);
	if (err)
		return err;

	ParseResourceFunc func = nullptr;
	if (p_res_parser) {
		if (p_id == "Resource")
			func = p_res_parser->func;
		else if (p_id == "SubResource")
			func = p_res_parser->sub_func;
		else
			func = p_res_parser->ext_func;
	}

	if (func) {
		RES res;
		// The callback starts right after the '(' and must consume the ')' itself, as nothing here
		// reads it afterwards.
		err = func(p_res_parser->userdata, p_stream, res, line, r_err_str);
		if (err)
			return err;
		// A callback may succeed without a resource; the value is then nil and not an empty
		// reference.
		if (res.is_null())
			r_value = Variant();
		else
			r_value = res;
		return OK;
	}

	Token token;
	err = _expect(p_stream, TK_STRING, "Expected string as argument for Resource().", line, r_err_str, &token);
	if (err)
		return err;
	String path = token.value;
	// A value read from text loads only what belongs to the project or
	// to the user.
	if (!is_loadable_resource_path(path)) {
		r_err_str = "Resource paths must begin with 'res://' or 'user://': '" + path + "'.";
		return ERR_PARSE_ERROR;
	}
	RES res = ResourceLoader::load(path);
	if (res.is_null()) {
		r_err_str = "Can't load resource at path: '" + path + "'.";
		return ERR_PARSE_ERROR;
	}
	err = _expect(p_stream, TK_PARENTHESIS_CLOSE, "Expected ')'", line, r_err_str);
	if (err)
		return err;
	r_value = res;
	return OK;
}

// The name has been read; this reads its arguments, if the form has them. value is assigned once a
// form is complete, so a failure here leaves it alone. That lets parse_tag pass a field and
// _parse_next_value its result directly.
Error VariantParser::_parse_identifier(const String &id, Variant &value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser) {
	Error err = OK;

	if (id == "true") {
		value = true;
	} else if (id == "false") {
		value = false;
	} else if (id == "null" || id == "nil") {
		value = Variant();
	} else if (id == "Vector2") {
		RealArgs args;
		err = _parse_fixed(p_stream, args, 2, line, r_err_str);
		if (!err)
			value = Vector2(args[0], args[1]);
	} else if (id == "Rect2") {
		RealArgs args;
		err = _parse_fixed(p_stream, args, 4, line, r_err_str);
		if (!err)
			value = Rect2(args[0], args[1], args[2], args[3]);
	} else if (id == "Vector3") {
		RealArgs args;
		err = _parse_fixed(p_stream, args, 3, line, r_err_str);
		if (!err)
			value = Vector3(args[0], args[1], args[2]);
	} else if (id == "Matrix32") {
		RealArgs args;
		err = _parse_fixed(p_stream, args, 6, line, r_err_str);
		if (!err) {
			Matrix32 m;
			// The six numbers are the three elements in turn, x before y, the order get_reals
			// gives them.
			m.elements[0] = Vector2(args[0], args[1]);
			m.elements[1] = Vector2(args[2], args[3]);
			m.elements[2] = Vector2(args[4], args[5]);
			value = m;
		}
	} else if (id == "Plane") {
		RealArgs args;
		err = _parse_fixed(p_stream, args, 4, line, r_err_str);
		if (!err)
			value = Plane(args[0], args[1], args[2], args[3]);
	} else if (id == "Quat") {
		RealArgs args;
		err = _parse_fixed(p_stream, args, 4, line, r_err_str);
		if (!err)
			value = Quat(args[0], args[1], args[2], args[3]);
	} else if (id == "AABB") {
		RealArgs args;
		err = _parse_fixed(p_stream, args, 6, line, r_err_str);
		if (!err)
			value = AABB(Vector3(args[0], args[1], args[2]), Vector3(args[3], args[4], args[5]));
	} else if (id == "Matrix3") {
		RealArgs args;
		err = _parse_fixed(p_stream, args, 9, line, r_err_str);
		if (!err) {
			Matrix3 m;
			for (int i = 0; i < 9; i++)
				m.elements[i / 3][i % 3] = args[i];
			value = m;
		}
	} else if (id == "Transform") {
		RealArgs args;
		err = _parse_fixed(p_stream, args, 12, line, r_err_str);
		if (!err) {
			Transform t;
			for (int i = 0; i < 9; i++)
				t.basis.elements[i / 3][i % 3] = args[i];
			t.origin = Vector3(args[9], args[10], args[11]);
			value = t;
		}
	} else if (id == "Color") {
		RealArgs args;
		err = _parse_fixed(p_stream, args, 4, line, r_err_str);
		if (!err)
			value = Color(args[0], args[1], args[2], args[3]);
	} else if (id == "Image") {
		err = _parse_image(value, p_stream, line, r_err_str);
	} else if (id == "NodePath") {
		err = _expect(p_stream, TK_PARENTHESIS_OPEN, "Expected '('", line, r_err_str);
		Token token;
		if (!err)
			err = _expect(p_stream, TK_STRING, "Expected string as argument for NodePath()", line, r_err_str, &token);
		if (!err)
			err = _expect(p_stream, TK_PARENTHESIS_CLOSE, "Expected ')'", line, r_err_str);
		if (!err)
			value = NodePath(String(token.value));
	} else if (id == "RID") {
		err = _expect(p_stream, TK_PARENTHESIS_OPEN, "Expected '('", line, r_err_str);
		Token token;
		if (!err)
			err = _expect(p_stream, TK_NUMBER, "Expected number as argument", line, r_err_str, &token);
		if (!err)
			err = _expect(p_stream, TK_PARENTHESIS_CLOSE, "Expected ')'", line, r_err_str);
		if (!err)
			value = token.value;
	} else if (id == "Resource" || id == "SubResource" || id == "ExtResource") {
		err = _parse_resource(id, value, p_stream, line, r_err_str, p_res_parser);
	} else if (id == "InputEvent") {
		err = _parse_input_event(value, p_stream, line, r_err_str);
	} else if (id == "ByteArray") {
		Vector<int> args;
		err = _parse_construct<int>(p_stream, args, line, r_err_str);
		if (!err)
			value = _to_dvector<uint8_t, int>(args, 1, [](const int *a) { return (uint8_t)a[0]; });
	} else if (id == "IntArray") {
		Vector<int> args;
		err = _parse_construct<int>(p_stream, args, line, r_err_str);
		if (!err)
			value = _to_dvector<int, int>(args, 1, [](const int *a) { return a[0]; });
	} else if (id == "FloatArray") {
		Vector<float> args;
		err = _parse_construct<float>(p_stream, args, line, r_err_str);
		if (!err)
			value = _to_dvector<float, float>(args, 1, [](const float *a) { return a[0]; });
	} else if (id == "StringArray") {
		err = _expect(p_stream, TK_PARENTHESIS_OPEN, "Expected '('", line, r_err_str);
		if (err)
			return err;
		Vector<String> cs;
		// The same list rules as in _parse_construct: an empty list is allowed, a trailing comma
		// is not.
		bool first = true;
		Token token;
		while (true) {
			if (!first) {
				err = get_token(p_stream, token, line, r_err_str);
				if (err)
					return err;
				if (token.type == TK_PARENTHESIS_CLOSE)
					break;
				if (token.type != TK_COMMA) {
					r_err_str = "Expected ',' or ')'";
					return ERR_PARSE_ERROR;
				}
			}
			err = get_token(p_stream, token, line, r_err_str);
			if (err)
				return err;
			if (first && token.type == TK_PARENTHESIS_CLOSE)
				break;
			if (token.type != TK_STRING) {
				r_err_str = "Expected string";
				return ERR_PARSE_ERROR;
			}
			first = false;
			cs.push_back(token.value);
		}
		DVector<String> arr;
		arr.resize(cs.size());
		{
			DVector<String>::Write w = arr.write();
			for (int i = 0; i < cs.size(); i++)
				w[i] = cs[i];
		}
		value = arr;
	} else if (id == "Vector2Array" || id == "Vector3Array" || id == "ColorArray") {
		// The elements lie flat in the text: "Vector2Array( 1, 2, 3, 4 )" is two vectors.
		Vector<float> args;
		err = _parse_construct<float>(p_stream, args, line, r_err_str);
		if (!err && id == "Vector2Array")
			value = _to_dvector<Vector2, float>(args, 2, [](const float *a) { return Vector2(a[0], a[1]); });
		else if (!err && id == "Vector3Array")
			value = _to_dvector<Vector3, float>(args, 3, [](const float *a) { return Vector3(a[0], a[1], a[2]); });
		else if (!err)
			value = _to_dvector<Color, float>(args, 4, [](const float *a) { return Color(a[0], a[1], a[2], a[3]); });
	} else if (id == "key" || id == "mbutton" || id == "jbutton" || id == "jaxis" || id == "img") {
		err = _parse_old_style(id, value, p_stream, line, r_err_str);
	} else {
		r_err_str = "Unexpected identifier: '" + id + "'.";
		return ERR_PARSE_ERROR;
	}

	return err;
}

// Alternates between a key round and a value round. For { "a":1, } the key round reads "a" and the
// colon, the value round stores 1 and asks for a comma, the next key round takes the comma, and
// the one after meets the closing bracket, so a trailing comma is accepted. A key that comes twice
// keeps its last value.
Error VariantParser::_parse_dictionary(Dictionary &object, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser, int p_depth) {
	bool at_key = true;
	Variant key;
	Token token;
	bool need_comma = false;

	while (true) {
		if (p_stream->is_eof()) {
			r_err_str = "Unexpected End of File while parsing dictionary";
			return ERR_FILE_CORRUPT;
		}

		if (at_key) {
			Error err = get_token(p_stream, token, line, r_err_str);
			if (err != OK)
				return err;

			if (token.type == TK_CURLY_BRACKET_CLOSE)
				return OK;

			if (token.type == TK_EOF) {
				r_err_str = "Unexpected End of File while parsing dictionary";
				return ERR_FILE_CORRUPT;
			}

			if (need_comma) {
				if (token.type != TK_COMMA) {
					r_err_str = "Expected '}' or ','";
					return ERR_PARSE_ERROR;
				}
				need_comma = false;
				continue;
			}

			// A key can be any kind of value, so it goes through _parse_value too and counts
			// toward the nesting limit.
			err = _parse_value(token, key, p_stream, line, r_err_str, p_res_parser, p_depth);
			if (err)
				return err;

			err = get_token(p_stream, token, line, r_err_str);
			if (err != OK)
				return err;
			if (token.type != TK_COLON) {
				r_err_str = "Expected ':'";
				return ERR_PARSE_ERROR;
			}
			at_key = false;
		} else {
			Error err = get_token(p_stream, token, line, r_err_str);
			if (err != OK)
				return err;
			if (token.type == TK_EOF) {
				r_err_str = "Unexpected End of File while parsing dictionary";
				return ERR_FILE_CORRUPT;
			}

			Variant v;
			err = _parse_value(token, v, p_stream, line, r_err_str, p_res_parser, p_depth);
			if (err)
				return err;
			object[key] = v;
			need_comma = true;
			at_key = true;
		}
	}
}

// The '[' has been read. need_comma tells where a comma is due; it is off at the start and after a
// comma. "[1, 2, ]" gives two elements, "[1 2]" fails for want of a comma, and "[, 1]" fails in
// _parse_value.
Error VariantParser::_parse_array(Array &array, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser, int p_depth) {
	Token token;
	bool need_comma = false;

	while (true) {
		if (p_stream->is_eof()) {
			r_err_str = "Unexpected End of File while parsing array";
			return ERR_FILE_CORRUPT;
		}

		Error err = get_token(p_stream, token, line, r_err_str);
		if (err != OK)
			return err;

		if (token.type == TK_BRACKET_CLOSE)
			return OK;

		if (token.type == TK_EOF) {
			r_err_str = "Unexpected End of File while parsing array";
			return ERR_FILE_CORRUPT;
		}

		if (need_comma) {
			if (token.type != TK_COMMA) {
				r_err_str = "Expected ','";
				return ERR_PARSE_ERROR;
			}
			need_comma = false;
			continue;
		}

		Variant v;
		err = _parse_value(token, v, p_stream, line, r_err_str, p_res_parser, p_depth);
		if (err)
			return err;

		array.push_back(v);
		need_comma = true;
	}
}

// Takes the first token of a value as already read and reads the rest. p_depth counts the
// containers around the value.
Error VariantParser::_parse_value(Token &token, Variant &value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser, int p_depth) {
	switch (token.type) {
		case TK_CURLY_BRACKET_OPEN: {
			// A nested container adds stack frames, so the limit keeps a long run of brackets from
			// exhausting the stack. _write has the same limit, so its output does not nest deeper
			// than this accepts.
			if (p_depth >= MAX_NESTING_DEPTH) {
				r_err_str = "Values nest too deeply";
				return ERR_PARSE_ERROR;
			}
			Dictionary d;
			Error err = _parse_dictionary(d, p_stream, line, r_err_str, p_res_parser, p_depth + 1);
			if (err)
				return err;
			value = d;
			return OK;
		}
		case TK_BRACKET_OPEN: {
			if (p_depth >= MAX_NESTING_DEPTH) {
				r_err_str = "Values nest too deeply";
				return ERR_PARSE_ERROR;
			}
			Array a;
			Error err = _parse_array(a, p_stream, line, r_err_str, p_res_parser, p_depth + 1);
			if (err)
				return err;
			value = a;
			return OK;
		}
		case TK_IDENTIFIER: {
			String id = token.value;
			return _parse_identifier(id, value, p_stream, line, r_err_str, p_res_parser);
		}
		case TK_NUMBER:
		case TK_STRING:
		case TK_COLOR: {
			value = token.value;
			return OK;
		}
		default: {
			r_err_str = "Expected value, got " + String(tk_name[token.type]) + ".";
			return ERR_PARSE_ERROR;
		}
	}
}

Error VariantParser::_parse_next_value(Stream *p_stream, Variant &r_value, int &line, String &r_err_str, ResourceParser *p_res_parser) {
	// A value that starts with a name ("Vector2( ...", "true") takes the
	// name's text from the cache instead of through the token's value.
	Token token;
	IdentBuffer ident;
	ident.string_value = &r_value;
	Error err = _get_token(p_stream, token, line, r_err_str, &ident);
	if (err)
		return err;
	if (token.type == TK_STRING)
		return OK; // read into r_value already
	if (token.type == TK_IDENTIFIER)
		return _parse_identifier(_cached_text(p_stream, ident.chars.ptr(), ident.chars.len), r_value, p_stream, line, r_err_str, p_res_parser);
	// Whatever is left is handled from the token, a missing value included, which gives "Expected
	// value, got EOF."
	return parse_value(token, r_value, p_stream, line, r_err_str, p_res_parser);
}

// The entry for callers that have read the first token themselves; nesting counts from 0 here.
Error VariantParser::parse_value(Token &token, Variant &value, Stream *p_stream, int &line, String &r_err_str, ResourceParser *p_res_parser) {
	return _parse_value(token, value, p_stream, line, r_err_str, p_res_parser, 0);
}

// Reads a single value and leaves what follows it in the stream. Nothing but blanks or comments
// gives ERR_FILE_EOF without a message, so a caller can read values until that comes. r_err_line
// is a running count and must be set before the first call.
Error VariantParser::parse(Stream *p_stream, Variant &r_ret, String &r_err_str, int &r_err_line, ResourceParser *p_res_parser) {
	Token token;
	Error err = get_token(p_stream, token, r_err_line, r_err_str);
	if (err)
		return err;
	if (token.type == TK_EOF)
		return ERR_FILE_EOF;
	return parse_value(token, r_ret, p_stream, r_err_line, r_err_str, p_res_parser);
}

Error VariantParser::parse_string(const String &p_text, Variant &r_value, String &r_err_str, int &r_err_line) {
	StreamString ss(p_text);
	r_err_line = 1;
	// The result is built in a local, so r_value keeps its old content on any error. An empty text
	// is an error here, since a value is expected.
	Variant value;
	Error err = parse(&ss, value, r_err_str, r_err_line);
	if (err == ERR_FILE_EOF) {
		r_err_str = "Expected value, got EOF.";
		return ERR_PARSE_ERROR;
	}
	if (err)
		return err;
	r_value = value;
	return OK;
}

// ---------------------------------------------------------------------------
// Tags and assignments

Error VariantParser::parse_tag(Stream *p_stream, int &line, String &r_err_str, Tag &r_tag, ResourceParser *p_res_parser, bool p_simple_tag) {
	// Cleared before anything is read, so a failure leaves no fields of an earlier tag; the slots
	// and their keys stay for reuse.
	r_tag.fields.clear();
	r_tag.name = String();

	Token token;
	Error err = get_token(p_stream, token, line, r_err_str);
	if (err)
		return err;
	// No tag at all is the plain end; an end inside a tag is reported as an error below.
	if (token.type == TK_EOF)
		return ERR_FILE_EOF;
	if (token.type != TK_BRACKET_OPEN) {
		r_err_str = "Expected '['";
		return ERR_PARSE_ERROR;
	}

	// A simple tag is raw text up to the first ']', trimmed: "[ my section ]" gives "my section",
	// with no fields. Quotes do not protect a ']'.
	if (p_simple_tag) {
		CharBuffer<CharType> chars;
		CharBuffer<char> bytes;
		bool utf8 = p_stream->is_utf8();
		while (true) {
			CharType c = _next_char(p_stream);
			if (c == 0) {
				r_err_str = "Unexpected EOF while parsing simple tag";
				return ERR_PARSE_ERROR;
			}
			if (c == ']')
				break;
			if (c == '\n')
				line++;
			if (utf8)
				bytes.push((char)c);
			else
				chars.push(c);
		}
		r_tag.name = (utf8 ? _bytes_to_string(bytes) : _chars_to_string(chars)).strip_edges();
		return OK;
	}

	IdentBuffer ident;
	err = _get_token(p_stream, token, line, r_err_str, &ident);
	if (err)
		return err;
	if (token.type != TK_IDENTIFIER) {
		r_err_str = "Expected identifier (tag name)";
		return ERR_PARSE_ERROR;
	}
	r_tag.name = _cached_text(p_stream, ident.chars.ptr(), ident.chars.len);

	// While this holds, a period or colon extends the name, so "[a.b:c]" is named "a.b:c". The
	// first other token ends the name for good, and a separator in place of a field name is then
	// an error.
	bool parsing_tag = true;
	while (true) {
		err = _get_token(p_stream, token, line, r_err_str, &ident);
		if (err)
			return err;
		if (token.type == TK_EOF) {
			r_err_str = "Unexpected End of File while parsing tag: " + r_tag.name;
			return ERR_FILE_CORRUPT;
		}

		if (parsing_tag && (token.type == TK_PERIOD || token.type == TK_COLON)) {
			String sep = token.type == TK_PERIOD ? "." : ":";
			err = get_token(p_stream, token, line, r_err_str);
			if (err)
				return err;
			if (token.type != TK_IDENTIFIER) {
				r_err_str = "Expected identifier (tag name)";
				return ERR_PARSE_ERROR;
			}
			r_tag.name += sep + String(token.value);
			continue;
		}
		parsing_tag = false;

		if (token.type == TK_BRACKET_CLOSE)
			break;

		if (token.type != TK_IDENTIFIER) {
			r_err_str = "Expected Identifier";
			return ERR_PARSE_ERROR;
		}
		// The reference stays good through the value below, as no field is added to this tag
		// before the next round.
		Variant &field = r_tag.fields._get_or_add(p_stream, ident.chars.ptr(), ident.chars.len);

		err = get_token(p_stream, token, line, r_err_str);
		if (err)
			return err;
		if (token.type == TK_EOF) {
			r_err_str = "Unexpected End of File while parsing tag: " + r_tag.name;
			return ERR_FILE_CORRUPT;
		}
		if (token.type != TK_EQUAL)
			return ERR_PARSE_ERROR;

		ident.string_value = &field;
		err = _get_token(p_stream, token, line, r_err_str, &ident);
		// The pointer must be taken back after this one read; otherwise a string standing in a
		// field name's place would be written into this field.
		ident.string_value = nullptr;
		if (err)
			return err;
		if (token.type == TK_EOF) {
			r_err_str = "Unexpected End of File while parsing tag: " + r_tag.name;
			return ERR_FILE_CORRUPT;
		}
		// The value is read straight into its field.
		if (token.type == TK_STRING)
			continue;
		if (token.type == TK_IDENTIFIER)
			err = _parse_identifier(_cached_text(p_stream, ident.chars.ptr(), ident.chars.len), field, p_stream, line, r_err_str, p_res_parser);
		else
			err = parse_value(token, field, p_stream, line, r_err_str, p_res_parser);
		if (err)
			return err;
	}

	return OK;
}

// Reads the next item of the stream. A tag fills r_tag and leaves r_assign empty; an assignment
// puts its key in r_assign and its value in r_value; the end gives ERR_FILE_EOF.
Error VariantParser::parse_tag_assign_eof(Stream *p_stream, int &line, String &r_err_str, Tag &r_tag, String &r_assign, Variant &r_value, ResourceParser *p_res_parser, bool p_simple_tag) {
	r_assign = String();
	String quoted;
	bool has_quoted = false;
	bool utf8 = p_stream->is_utf8();
	CharBuffer<char> bytes;
	CharBuffer<CharType> chars;

	auto key_so_far = [&]() {
		String rest = utf8 ? _cached_bytes(p_stream, bytes) : _chars_to_string(chars);
		return has_quoted ? quoted + rest : rest;
	};
	// A quoted empty key counts as a key here, so has_quoted is tested and not the text.
	auto key_empty = [&]() {
		return !has_quoted && bytes.empty() && chars.empty();
	};

	while (true) {
		CharType c = _next_char(p_stream);
		if (c == 0) {
			if (!key_empty()) {
				// A key without its value: the text was cut short.
				r_err_str = "Unexpected end of file after key: '" + key_so_far() + "'";
				return ERR_PARSE_ERROR;
			}
			return ERR_FILE_EOF;
		}

		if (c == ';') {
			while (true) {
				CharType ch = p_stream->next_char();
				if (ch == 0) {
					if (!key_empty()) {
						r_err_str = "Unexpected end of file after key: '" + key_so_far() + "'";
						return ERR_PARSE_ERROR;
					}
					return ERR_FILE_EOF;
				}
				if (ch == '\n') {
					line++;
					break;
				}
			}
			continue;
		}

		// A bracket opens a tag just where no key has begun; after that it is a character of the
		// key. It is pushed back because parse_tag expects to read it itself.
		if (c == '[' && key_empty()) {
			p_stream->saved = '[';
			return parse_tag(p_stream, line, r_err_str, r_tag, p_res_parser, p_simple_tag);
		}

		if (c == '\n') {
			line++;
			continue;
		}
		// Blanks are dropped wherever they stand, so "a b = 1" has the key "ab"; key_text
		// therefore has to quote keys with blanks.
		if (c <= 32)
			continue;

		if (c == '"') {
			// get_token reads the opening quote again, so escapes work as in other strings. ab"c
			// d"e gives the key "abc de": the plain part is joined to the string, and collecting
			// starts anew.
			p_stream->saved = '"';
			Token tk;
			Error err = get_token(p_stream, tk, line, r_err_str);
			if (err || tk.type != TK_STRING) {
				r_err_str = "Error reading quoted string";
				return ERR_PARSE_ERROR;
			}
			quoted = key_so_far() + String(tk.value);
			has_quoted = true;
			bytes.clear();
			chars.clear();
			continue;
		}

		if (c == '=') {
			r_assign = key_so_far();
			return _parse_next_value(p_stream, r_value, line, r_err_str, p_res_parser);
		}

		if (utf8)
			bytes.push((char)c);
		else
			chars.push(c);
	}
}

// ---------------------------------------------------------------------------
// Writing

namespace {

struct WriteState {
	// The text under construction and the resource hook, handed down through the recursion in
	// _write. too_deep is set once and not cleared, so the caller learns of it after the whole
	// value is written.
	String &out;
	VariantWriter::EncodeResourceFunc encode_func;
	void *encode_ud;
	bool too_deep = false;

	WriteState(String &r_out, VariantWriter::EncodeResourceFunc p_func, void *p_ud) :
			out(r_out), encode_func(p_func), encode_ud(p_ud) {}
};

// A real inside a compound value (a 32-bit float): "0" for zero, otherwise
// the shortest text that reads back as the same float. Negative zero keeps
// its sign ("-0" would read back as the integer 0).
void _append_float(String &r_out, float p_value) {
	if (p_value == 0.0f) {
		r_out += signbit(p_value) ? "-0.0" : "0";
		return;
	}
	char buf[64];
	rtos_shortest_chars(p_value, true, buf);
	r_out += buf;
}

// A lone real must read back as a real, and the tokenizer goes by a '.' or an 'e'; 3.0 without
// them would return as the integer 3, hence the added ".0".
void _append_real(String &r_out, double p_value) {
	if (p_value == 0.0) {
		r_out += signbit(p_value) ? "-0.0" : "0.0";
		return;
	}
	String s = rtos_shortest(p_value);
	if (s.find(".") == -1 && s.find("e") == -1 && s != "nan" && s != "inf" && s != "-inf")
		s += ".0";
	r_out += s;
}

void _append_floats(String &r_out, const float *p_values, int p_count) {
	for (int i = 0; i < p_count; i++) {
		if (i)
			r_out += ", ";
		_append_float(r_out, p_values[i]);
	}
}

// The C-escaped text (backslash, bell, backspace, form feed, newline,
// carriage return, tab, vertical tab, single and double quote, question
// mark), in one pass.
void _append_escaped(String &r_out, const String &p_text) {
	// Runs without escapes are copied in one piece; from marks where the current run begins. For
	// a"b the loop adds a, then the escape, and sets from to 2; the end adds b.
	int len = p_text.length();
	const CharType *s = p_text.c_str();
	int from = 0;
	for (int i = 0; i < len; i++) {
		const char *esc = nullptr;
		switch (s[i]) {
			case '\\':
				esc = "\\\\";
				break;
			case '\a':
				esc = "\\a";
				break;
			case '\b':
				esc = "\\b";
				break;
			case '\f':
				esc = "\\f";
				break;
			case '\n':
				esc = "\\n";
				break;
			case '\r':
				esc = "\\r";
				break;
			case '\t':
				esc = "\\t";
				break;
			case '\v':
				esc = "\\v";
				break;
			case '\'':
				esc = "\\'";
				break;
			case '?':
				esc = "\\?";
				break;
			case '"':
				esc = "\\\"";
				break;
			default:
				break;
		}
		if (!esc)
			continue;
		if (i > from)
			r_out += String(s + from, i - from);
		r_out += esc;
		from = i + 1;
	}
	// from is still 0 only when nothing was escaped, since an escape at index i sets it to i + 1;
	// the text is then added whole.
	if (from == 0)
		r_out += p_text;
	else if (from < len)
		r_out += String(s + from, len - from);
}

void _append_quoted(String &r_out, const String &p_text) {
	r_out += "\"";
	_append_escaped(r_out, p_text);
	r_out += "\"";
}

// Digits come out lowest first and are turned round at the end: 305 is collected as 5, 0, 3. The
// longest result has 20 characters, so 24 is enough.
void _append_int(String &r_out, int64_t p_value) {
	char buf[24];
	int len = 0;
	// Negated as unsigned, since the lowest int64 has no positive counterpart and -p_value would
	// overflow.
	uint64_t v = p_value < 0 ? (uint64_t)0 - (uint64_t)p_value : (uint64_t)p_value;
	// The test stands at the end so that 0 still yields a digit.
	do {
		buf[len++] = (char)('0' + v % 10);
		v /= 10;
	} while (v);
	if (p_value < 0)
		buf[len++] = '-';
	CharType out[24];
	for (int i = 0; i < len; i++)
		out[i] = buf[len - 1 - i];
	r_out += String(out, len);
}

// Orders dictionary keys for output, so the text does not depend on the order of insertion as long
// as the keys compare. The remembered position settles the ties.
struct KeyLess {
	struct Entry {
		Variant key;
		int order;
	};
	// Different types by type number, equal types by "<"; keys that do
	// not order keep the dictionary's order.
	bool operator()(const Entry &p_a, const Entry &p_b) const {
		if (p_a.key < p_b.key)
			return true;
		if (p_b.key < p_a.key)
			return false;
		return p_a.order < p_b.order;
	}
};

// Appends the text form of one value and calls itself for container elements. The forms are the
// ones _parse_identifier and _parse_value read.
void _write(const Variant &p_variant, WriteState &s, int p_depth) {
	String &out = s.out;
	switch (p_variant.get_type()) {
		case Variant::NIL: {
			out += "null";
		} break;
		case Variant::BOOL: {
			out += p_variant.operator bool() ? "true" : "false";
		} break;
		case Variant::INT: {
			_append_int(out, p_variant.operator int());
		} break;
		case Variant::REAL: {
			_append_real(out, p_variant.operator double());
		} break;
		case Variant::STRING: {
			_append_quoted(out, p_variant.operator String());
		} break;
		case Variant::VECTOR2:
		case Variant::RECT2:
		case Variant::VECTOR3:
		case Variant::MATRIX32:
		case Variant::PLANE:
		case Variant::QUAT:
		case Variant::_AABB:
		case Variant::MATRIX3:
		case Variant::TRANSFORM:
		case Variant::COLOR: {
			// Twelve is the most get_reals fills, for a Transform. The type name has to match the
			// one tested in _parse_identifier.
			float f[12];
			int n = VariantWriter::get_reals(p_variant, f);
			out += Variant::get_type_name(p_variant.get_type());
			out += "( ";
			_append_floats(out, f, n);
			out += " )";
		} break;
		case Variant::IMAGE: {
			Image img = p_variant;
			if (img.empty()) {
				out += "Image()";
				break;
			}
			out += "Image( ";
			_append_int(out, img.get_width());
			out += ", ";
			_append_int(out, img.get_height());
			out += ", ";
			_append_int(out, img.get_mipmaps());
			out += ", ";
			int fmt = img.get_format();
			out += (fmt >= 0 && fmt < Image::FORMAT_MAX) ? _image_format_names[fmt] : "CUSTOM";
			DVector<uint8_t> data = img.get_data();
			DVector<uint8_t>::Read r = data.read();
			int len = data.size();
			// Bytes as text: at most ", 255" per byte.
			Vector<CharType> text;
			text.resize(len * 5);
			CharType *w = text.ptrw();
			int n = 0;
			for (int i = 0; i < len; i++) {
				uint8_t b = r[i];
				// The separator comes first because the format name stands before the bytes; 7
				// gives ", 7" and 105 gives ", 105".
				w[n++] = ',';
				w[n++] = ' ';
				if (b >= 100)
					w[n++] = '0' + b / 100;
				if (b >= 10)
					w[n++] = '0' + (b / 10) % 10;
				w[n++] = '0' + b % 10;
			}
			if (n)
				out += String(w, n);
			out += " )";
		} break;
		case Variant::NODE_PATH: {
			out += "NodePath(";
			_append_quoted(out, String(p_variant.operator NodePath()));
			out += ")";
		} break;
		case Variant::_RID: {
			// A handle means nothing outside the running program.
			out += "null";
		} break;
		case Variant::OBJECT: {
			Object *obj = p_variant;
			Resource *res_ptr = Object::cast_to<Resource>(obj);
			if (!res_ptr) {
				out += "null";
				break;
			}
			RES res = Ref<Resource>(res_ptr);
			String text;
			if (s.encode_func)
				text = s.encode_func(s.encode_ud, res);
			// An empty text from the callback means it has no form for this resource: the path is
			// written then, if it is one of a file, and null otherwise.
			if (text != String()) {
				out += text;
			} else if (res->get_path().is_resource_file()) {
				out += "Resource( ";
				_append_quoted(out, res->get_path());
				out += " )";
			} else {
				out += "null";
			}
		} break;
		case Variant::INPUT_EVENT: {
			InputEvent ev = p_variant;
			out += "InputEvent(";
			switch (ev.type) {
				case InputEvent::KEY: {
					out += "KEY,";
					_append_int(out, ev.key.scancode);
					if (ev.key.mod.alt || ev.key.mod.shift || ev.key.mod.control || ev.key.mod.meta) {
						// Written with the modifiers alone, because the reader demands flags after
						// a second comma.
						out += ",";
						if (ev.key.mod.alt)
							out += "A";
						if (ev.key.mod.shift)
							out += "S";
						if (ev.key.mod.control)
							out += "C";
						if (ev.key.mod.meta)
							out += "M";
					}
				} break;
				case InputEvent::MOUSE_BUTTON: {
					out += "MBUTTON,";
					_append_int(out, ev.mouse_button.button_index);
				} break;
				case InputEvent::JOYSTICK_BUTTON: {
					out += "JBUTTON,";
					_append_int(out, ev.joystick_button.button_index);
				} break;
				case InputEvent::JOYSTICK_MOTION: {
					out += "JAXIS,";
					_append_int(out, ev.joystick_motion.axis);
					out += ",";
					_append_int(out, _number_to_int(ev.joystick_motion.value));
				} break;
				default: {
					// The text form carries only the events that bind
					// actions; any other reads back as an empty event.
					out += "NONE";
				} break;
			}
			out += ")";
		} break;
		case Variant::DICTIONARY: {
			if (p_depth >= VariantParser::MAX_NESTING_DEPTH) {
				// null takes the container's place and the writing goes on; append_to_string
				// reports the failure afterwards.
				s.too_deep = true;
				out += "null";
				break;
			}
			Dictionary dict = p_variant;
			List<Variant> keys;
			dict.get_key_list(&keys);
			Vector<KeyLess::Entry> sorted;
			sorted.resize(keys.size());
			int i = 0;
			for (List<Variant>::Element *E = keys.front(); E; E = E->next(), i++) {
				sorted.ptrw()[i].key = E->get();
				sorted.ptrw()[i].order = i;
			}
			sorted.sort_custom<KeyLess>();

			out += "{ ";
			for (i = 0; i < sorted.size(); i++) {
				if (i)
					out += ", ";
				// Keys are written at the same depth as values, matching how _parse_dictionary
				// counts them.
				_write(sorted[i].key, s, p_depth + 1);
				out += ":";
				_write(dict[sorted[i].key], s, p_depth + 1);
			}
			out += " }";
		} break;
		case Variant::ARRAY: {
			if (p_depth >= VariantParser::MAX_NESTING_DEPTH) {
				s.too_deep = true;
				out += "null";
				break;
			}
			Array array = p_variant;
			out += "[ ";
			int len = array.size();
			for (int i = 0; i < len; i++) {
				if (i)
					out += ", ";
				_write(array[i], s, p_depth + 1);
			}
			out += " ]";
		} break;
		case Variant::RAW_ARRAY: {
			// The typed arrays are written under their own names and not in square brackets, so
			// that they read back with the same type.
			out += "ByteArray( ";
			DVector<uint8_t> data = p_variant;
			int len = data.size();
			DVector<uint8_t>::Read r = data.read();
			for (int i = 0; i < len; i++) {
				if (i)
					out += ", ";
				_append_int(out, r[i]);
			}
			out += " )";
		} break;
		case Variant::INT_ARRAY: {
			out += "IntArray( ";
			DVector<int> data = p_variant;
			int len = data.size();
			DVector<int>::Read r = data.read();
			for (int i = 0; i < len; i++) {
				if (i)
					out += ", ";
				_append_int(out, r[i]);
			}
			out += " )";
		} break;
		case Variant::REAL_ARRAY: {
			out += "FloatArray( ";
			DVector<float> data = p_variant;
			DVector<float>::Read r = data.read();
			_append_floats(out, r.ptr(), data.size());
			out += " )";
		} break;
		case Variant::STRING_ARRAY: {
			out += "StringArray( ";
			DVector<String> data = p_variant;
			int len = data.size();
			DVector<String>::Read r = data.read();
			for (int i = 0; i < len; i++) {
				if (i)
					out += ", ";
				_append_quoted(out, r[i]);
			}
			out += " )";
		} break;
		case Variant::VECTOR2_ARRAY: {
			out += "Vector2Array( ";
			DVector<Vector2> data = p_variant;
			int len = data.size();
			DVector<Vector2>::Read r = data.read();
			for (int i = 0; i < len; i++) {
				if (i)
					out += ", ";
				// The components go out flat; the reader groups them again by two.
				float f[2] = { r[i].x, r[i].y };
				_append_floats(out, f, 2);
			}
			out += " )";
		} break;
		case Variant::VECTOR3_ARRAY: {
			out += "Vector3Array( ";
			DVector<Vector3> data = p_variant;
			int len = data.size();
			DVector<Vector3>::Read r = data.read();
			for (int i = 0; i < len; i++) {
				if (i)
					out += ", ";
				float f[3] = { r[i].x, r[i].y, r[i].z };
				_append_floats(out, f, 3);
			}
			out += " )";
		} break;
		case Variant::COLOR_ARRAY: {
			out += "ColorArray( ";
			DVector<Color> data = p_variant;
			int len = data.size();
			DVector<Color>::Read r = data.read();
			for (int i = 0; i < len; i++) {
				if (i)
					out += ", ";
				float f[4] = { r[i].r, r[i].g, r[i].b, r[i].a };
				_append_floats(out, f, 4);
			}
			out += " )";
		} break;
		default: {
			out += "null";
		} break;
	}
}

} // namespace

// Splits a math value into its reals and returns how many there are; other types return 0 and
// leave r_reals alone. The array needs room for 12. The order is the argument order in
// _parse_identifier, and a change in one breaks reading what was written.
int VariantWriter::get_reals(const Variant &p_value, float *r_reals) {
	float *f = r_reals;
	switch (p_value.get_type()) {
		case Variant::VECTOR2: {
			Vector2 v = p_value;
			f[0] = v.x;
			f[1] = v.y;
			return 2;
		}
		case Variant::RECT2: {
			Rect2 r = p_value;
			f[0] = r.pos.x;
			f[1] = r.pos.y;
			f[2] = r.size.x;
			f[3] = r.size.y;
			return 4;
		}
		case Variant::VECTOR3: {
			Vector3 v = p_value;
			f[0] = v.x;
			f[1] = v.y;
			f[2] = v.z;
			return 3;
		}
		case Variant::MATRIX32: {
			Matrix32 m = p_value;
			for (int i = 0; i < 3; i++) {
				f[i * 2 + 0] = m.elements[i].x;
				f[i * 2 + 1] = m.elements[i].y;
			}
			return 6;
		}
		case Variant::PLANE: {
			Plane p = p_value;
			f[0] = p.normal.x;
			f[1] = p.normal.y;
			f[2] = p.normal.z;
			f[3] = p.d;
			return 4;
		}
		case Variant::QUAT: {
			Quat q = p_value;
			f[0] = q.x;
			f[1] = q.y;
			f[2] = q.z;
			f[3] = q.w;
			return 4;
		}
		case Variant::_AABB: {
			AABB a = p_value;
			f[0] = a.pos.x;
			f[1] = a.pos.y;
			f[2] = a.pos.z;
			f[3] = a.size.x;
			f[4] = a.size.y;
			f[5] = a.size.z;
			return 6;
		}
		case Variant::MATRIX3:
		case Variant::TRANSFORM: {
			// A Matrix3 borrows the Transform path; the origin made up for it is left out by the
			// return of 9.
			Transform t = p_value.get_type() == Variant::TRANSFORM ? p_value.operator Transform() : Transform(p_value.operator Matrix3(), Vector3());
			for (int i = 0; i < 9; i++)
				f[i] = t.basis.elements[i / 3][i % 3];
			if (p_value.get_type() == Variant::MATRIX3)
				return 9;
			f[9] = t.origin.x;
			f[10] = t.origin.y;
			f[11] = t.origin.z;
			return 12;
		}
		case Variant::COLOR: {
			Color c = p_value;
			f[0] = c.r;
			f[1] = c.g;
			f[2] = c.b;
			f[3] = c.a;
			return 4;
		}
		default:
			return 0;
	}
}

void VariantWriter::append_quoted(String &r_string, const String &p_text) {
	_append_quoted(r_string, p_text);
}

String VariantWriter::key_text(const String &p_key) {
	// A key goes unquoted only if parse_tag_assign_eof reads it back unchanged: blanks would be
	// dropped, '=' would end it, ';' would start a comment, a quote would open a string and a
	// leading '[' a tag. "display/width" stays plain; "my key" and the empty key get quotes.
	bool plain = !p_key.empty() && p_key[0] != '[';
	for (int i = 0; plain && i < p_key.length(); i++) {
		CharType c = p_key[i];
		if (c <= 32 || c == '"' || c == '=' || c == ';')
			plain = false;
	}
	if (plain)
		return p_key;
	String out;
	_append_quoted(out, p_key);
	return out;
}

// Adds to what r_string holds. For values nested too deeply it fails, with the text added all the
// same and null in place of the deep parts.
Error VariantWriter::append_to_string(const Variant &p_variant, String &r_string, EncodeResourceFunc p_encode_res_func, void *p_encode_res_ud) {
	WriteState s(r_string, p_encode_res_func, p_encode_res_ud);
	_write(p_variant, s, 0);
	if (s.too_deep) {
		ERR_EXPLAIN("Values nest too deeply to be written as text");
		ERR_FAIL_V(ERR_INVALID_DATA);
	}
	return OK;
}

Error VariantWriter::write_to_string(const Variant &p_variant, String &r_string, EncodeResourceFunc p_encode_res_func, void *p_encode_res_ud) {
	r_string = String();
	return append_to_string(p_variant, r_string, p_encode_res_func, p_encode_res_ud);
}

Error VariantWriter::write(const Variant &p_variant, StoreStringFunc p_store_string_func, void *p_store_string_ud, EncodeResourceFunc p_encode_res_func, void *p_encode_res_ud) {
	String text;
	// The whole text is built before the store function gets it in a single call. That call is
	// made even after an encoding error, which then takes precedence in the result.
	Error err = append_to_string(p_variant, text, p_encode_res_func, p_encode_res_ud);
	Error store_err = p_store_string_func(p_store_string_ud, text);
	return err != OK ? err : store_err;
}
