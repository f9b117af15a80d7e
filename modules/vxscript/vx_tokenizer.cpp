/*
 * Turns VXScript source text into tokens and converts that token stream to and from a compact
 * binary form. VXTokenizerText scans the text one token at a time into a ring buffer, so a parser
 * can look a few tokens ahead or back of the current one. VXTokenizerBuffer::parse_code_string
 * drives that scanner to EOF and packs the tokens into bytes, and set_code_buffer checks and
 * unpacks such bytes for replay through the same kind of getters. Load text or a buffer first,
 * then alternate the getters with advance(). Token numbers and function indices go into the binary
 * form unchanged.
 */
#include "modules/vxscript/vx_tokenizer.h"

#include "core/io/marshalls.h"
#include "core/hash_map.h"
#include "core/map.h"
#include "core/math/math_defs.h"

#define VX_UNLIKELY(m_cond) __builtin_expect(!!(m_cond), 0)

// These asserts pin anchor points of the enum, so inserting or removing a kind before an anchor
// stops the build. Swapping two kinds between anchors still compiles, yet it changes what stored
// files mean, so add new kinds with care and raise BYTECODE_VERSION when numbers move.
static_assert(VXTokenizer::TK_OP_IN == 6, "token values are stored in compiled files");
static_assert(VXTokenizer::TK_OP_BIT_INVERT == 37, "token values are stored in compiled files");
static_assert(VXTokenizer::TK_CF_IF == 38, "token values are stored in compiled files");
static_assert(VXTokenizer::TK_PR_REMOTE == 66, "token values are stored in compiled files");
static_assert(VXTokenizer::TK_BRACKET_OPEN == 70, "token values are stored in compiled files");
static_assert(VXTokenizer::TK_NEWLINE == 81, "token values are stored in compiled files");
static_assert(VXTokenizer::TK_MAX == 86, "token values are stored in compiled files");
static_assert(VXFunctions::FUNC_MAX == 66, "function indices are stored in compiled files");

// Indexed by token value, so the order must follow the enum exactly: entry 6 is "In" because
// TK_OP_IN is 6. An extra string fails to compile, but a missing one would leave a null pointer at
// the end.
static const char *const token_names[VXTokenizer::TK_MAX] = {
	"Empty",
	"Identifier",
	"Constant",
	"Self",
	"Built-In Type",
	"Built-In Func",
	"In",
	"'=='",
	"'!='",
	"'<'",
	"'<='",
	"'>'",
	"'>='",
	"'and'",
	"'or'",
	"'not'",
	"'+'",
	"'-'",
	"'*'",
	"'/'",
	"'%'",
	"'<<'",
	"'>>'",
	"'='",
	"'+='",
	"'-='",
	"'*='",
	"'/='",
	"'%='",
	"'<<='",
	"'>>='",
	"'&='",
	"'|='",
	"'^='",
	"'&'",
	"'|'",
	"'^'",
	"'~'",
	"if",
	"elif",
	"else",
	"for",
	"do",
	"while",
	"switch (reserved)",
	"case (reserved)",
	"break",
	"continue",
	"pass",
	"return",
	"func",
	"class",
	"extends",
	"onready",
	"tool",
	"static",
	"export",
	"setget",
	"const",
	"var",
	"enum",
	"preload",
	"assert",
	"yield",
	"signal",
	"breakpoint",
	"rpc",
	"sync",
	"master",
	"slave",
	"'['",
	"']'",
	"'{'",
	"'}'",
	"'('",
	"')'",
	"','",
	"';'",
	"'.'",
	"'?'",
	"':'",
	"'\\n'",
	"PI",
	"Error",
	"EOF",
	"Cursor",
};

// Any value outside 0 to TK_MAX - 1 reports an error and gives "<error>", so the result can be
// printed without a null check.
const char *VXTokenizer::get_token_name(Token p_token) {
	ERR_FAIL_INDEX_V(p_token, TK_MAX, "<error>");
	return token_names[p_token];
}

namespace {

// ---------------------------------------------------------------------------
// Reserved words: keywords, built-in type names and built-in function names
// in one hash table (no name is in two of the lists, so one lookup gives the
// same answer as searching the lists in turn).

struct Keyword {
	// Stored as a bare pointer and later shared by the hash table, so the text must live as long
	// as the program does.
	const char *text;
	VXTokenizer::Token token;
	int value; // type id or function index
};

// The order of the rows does not matter, as they are found by hash. The words null, true and false
// are absent because _scan_word turns them into constants before it looks here.
const Keyword keyword_list[] = {
	{ "in", VXTokenizer::TK_OP_IN, 0 },
	{ "not", VXTokenizer::TK_OP_NOT, 0 },
	{ "or", VXTokenizer::TK_OP_OR, 0 },
	{ "and", VXTokenizer::TK_OP_AND, 0 },
	{ "func", VXTokenizer::TK_PR_FUNCTION, 0 },
	{ "class", VXTokenizer::TK_PR_CLASS, 0 },
	{ "extends", VXTokenizer::TK_PR_EXTENDS, 0 },
	{ "onready", VXTokenizer::TK_PR_ONREADY, 0 },
	{ "tool", VXTokenizer::TK_PR_TOOL, 0 },
	{ "static", VXTokenizer::TK_PR_STATIC, 0 },
	{ "export", VXTokenizer::TK_PR_EXPORT, 0 },
	{ "setget", VXTokenizer::TK_PR_SETGET, 0 },
	{ "var", VXTokenizer::TK_PR_VAR, 0 },
	{ "preload", VXTokenizer::TK_PR_PRELOAD, 0 },
	{ "assert", VXTokenizer::TK_PR_ASSERT, 0 },
	{ "yield", VXTokenizer::TK_PR_YIELD, 0 },
	{ "signal", VXTokenizer::TK_PR_SIGNAL, 0 },
	{ "breakpoint", VXTokenizer::TK_PR_BREAKPOINT, 0 },
	{ "remote", VXTokenizer::TK_PR_REMOTE, 0 },
	{ "master", VXTokenizer::TK_PR_MASTER, 0 },
	{ "slave", VXTokenizer::TK_PR_SLAVE, 0 },
	{ "sync", VXTokenizer::TK_PR_SYNC, 0 },
	{ "const", VXTokenizer::TK_PR_CONST, 0 },
	{ "enum", VXTokenizer::TK_PR_ENUM, 0 },
	{ "if", VXTokenizer::TK_CF_IF, 0 },
	{ "elif", VXTokenizer::TK_CF_ELIF, 0 },
	{ "else", VXTokenizer::TK_CF_ELSE, 0 },
	{ "for", VXTokenizer::TK_CF_FOR, 0 },
	{ "while", VXTokenizer::TK_CF_WHILE, 0 },
	{ "do", VXTokenizer::TK_CF_DO, 0 },
	{ "switch", VXTokenizer::TK_CF_SWITCH, 0 },
	{ "case", VXTokenizer::TK_CF_CASE, 0 },
	{ "break", VXTokenizer::TK_CF_BREAK, 0 },
	{ "continue", VXTokenizer::TK_CF_CONTINUE, 0 },
	{ "return", VXTokenizer::TK_CF_RETURN, 0 },
	{ "pass", VXTokenizer::TK_CF_PASS, 0 },
	{ "self", VXTokenizer::TK_SELF, 0 },
	{ "PI", VXTokenizer::TK_CONST_PI, 0 },
};

// "AABB" and "Rect3" are two spellings of one type and give the same type id, so nothing after the
// scanner can tell which one the script used.
const Keyword type_list[] = {
	{ "bool", VXTokenizer::TK_BUILT_IN_TYPE, Variant::BOOL },
	{ "int", VXTokenizer::TK_BUILT_IN_TYPE, Variant::INT },
	{ "float", VXTokenizer::TK_BUILT_IN_TYPE, Variant::REAL },
	{ "String", VXTokenizer::TK_BUILT_IN_TYPE, Variant::STRING },
	{ "Vector2", VXTokenizer::TK_BUILT_IN_TYPE, Variant::VECTOR2 },
	{ "Rect2", VXTokenizer::TK_BUILT_IN_TYPE, Variant::RECT2 },
	{ "Matrix32", VXTokenizer::TK_BUILT_IN_TYPE, Variant::MATRIX32 },
	{ "Vector3", VXTokenizer::TK_BUILT_IN_TYPE, Variant::VECTOR3 },
	{ "AABB", VXTokenizer::TK_BUILT_IN_TYPE, Variant::_AABB },
	{ "Rect3", VXTokenizer::TK_BUILT_IN_TYPE, Variant::_AABB },
	{ "Plane", VXTokenizer::TK_BUILT_IN_TYPE, Variant::PLANE },
	{ "Quat", VXTokenizer::TK_BUILT_IN_TYPE, Variant::QUAT },
	{ "Matrix3", VXTokenizer::TK_BUILT_IN_TYPE, Variant::MATRIX3 },
	{ "Transform", VXTokenizer::TK_BUILT_IN_TYPE, Variant::TRANSFORM },
	{ "Color", VXTokenizer::TK_BUILT_IN_TYPE, Variant::COLOR },
	{ "Image", VXTokenizer::TK_BUILT_IN_TYPE, Variant::IMAGE },
	{ "RID", VXTokenizer::TK_BUILT_IN_TYPE, Variant::_RID },
	{ "Object", VXTokenizer::TK_BUILT_IN_TYPE, Variant::OBJECT },
	{ "InputEvent", VXTokenizer::TK_BUILT_IN_TYPE, Variant::INPUT_EVENT },
	{ "NodePath", VXTokenizer::TK_BUILT_IN_TYPE, Variant::NODE_PATH },
	{ "Dictionary", VXTokenizer::TK_BUILT_IN_TYPE, Variant::DICTIONARY },
	{ "Array", VXTokenizer::TK_BUILT_IN_TYPE, Variant::ARRAY },
	{ "RawArray", VXTokenizer::TK_BUILT_IN_TYPE, Variant::RAW_ARRAY },
	{ "IntArray", VXTokenizer::TK_BUILT_IN_TYPE, Variant::INT_ARRAY },
	{ "FloatArray", VXTokenizer::TK_BUILT_IN_TYPE, Variant::REAL_ARRAY },
	{ "StringArray", VXTokenizer::TK_BUILT_IN_TYPE, Variant::STRING_ARRAY },
	{ "Vector2Array", VXTokenizer::TK_BUILT_IN_TYPE, Variant::VECTOR2_ARRAY },
	{ "Vector3Array", VXTokenizer::TK_BUILT_IN_TYPE, Variant::VECTOR3_ARRAY },
	{ "ColorArray", VXTokenizer::TK_BUILT_IN_TYPE, Variant::COLOR_ARRAY },
};

// Together with the 66 functions these counts give 38 + 29 + 66 = 133 words, the figure that
// RESERVED_TABLE_SIZE relies on. Adding a word means updating the count here and checking that the
// table stays well filled with gaps.
static_assert(sizeof(keyword_list) / sizeof(keyword_list[0]) == 38, "38 keywords");
static_assert(sizeof(type_list) / sizeof(type_list[0]) == 29, "29 built-in type names");

// The word hash used by the scanner and the tables (over UTF-16 units).
_FORCE_INLINE_ uint32_t word_hash_step(uint32_t h, uint32_t c) {
	return (h ^ c) * 16777619u;
}
const uint32_t WORD_HASH_SEED = 2166136261u;

enum {
	RESERVED_TABLE_SIZE = 512, // power of two, well above the 133 words
	// _scan_word does not look up words longer than this, so a longer reserved word added to the
	// lists would be read as a plain identifier until this limit is raised.
	MAX_RESERVED_LENGTH = 16,
};

struct ReservedWord {
	// A null text marks a free slot, and a probe stops there.
	const char *text = nullptr;
	int length = 0;
	uint32_t hash = 0;
	VXTokenizer::Token token = VXTokenizer::TK_EMPTY;
	int value = 0;
};

// Open addressing with linear probing. Nothing is ever removed, so a chain of occupied slots has
// no holes, and the many free slots guarantee that every probe ends.
struct ReservedTable {
	ReservedWord slots[RESERVED_TABLE_SIZE];

	// Hashes the text, then takes the first free slot from its home position on. There is no test
	// for duplicates: a word added twice would sit further along the chain, and find() would keep
	// returning the first one.
	void add(const char *p_text, VXTokenizer::Token p_token, int p_value) {
		uint32_t h = WORD_HASH_SEED;
		int l = 0;
		// The cast to uint8_t keeps a signed char from being sign-extended, so each character
		// hashes to the same value as the wider source character in _scan_word.
		for (; p_text[l]; l++)
			h = word_hash_step(h, (uint8_t)p_text[l]);
		// Masking replaces a modulo because the size is a power of two: hash 1000 gives 1000 & 511
		// = 488. The same mask wraps a probe from slot 511 back to slot 0.
		uint32_t i = h & (RESERVED_TABLE_SIZE - 1);
		while (slots[i].text)
			i = (i + 1) & (RESERVED_TABLE_SIZE - 1);
		slots[i].text = p_text;
		slots[i].length = l;
		slots[i].hash = h;
		slots[i].token = p_token;
		slots[i].value = p_value;
	}

	ReservedTable() {
		for (const Keyword &k : type_list)
			add(k.text, k.token, k.value);
		// The function index is stored as the value, which get_token_built_in_func later casts
		// back to the enum. The table keeps the pointer from get_func_name without copying the
		// text.
		for (int i = 0; i < VXFunctions::FUNC_MAX; i++)
			add(VXFunctions::get_func_name(VXFunctions::Function(i)), VXTokenizer::TK_BUILT_IN_FUNC, i);
		for (const Keyword &k : keyword_list)
			add(k.text, k.token, k.value);
	}

	// Follows the chain from the home slot and returns null at the first free slot. Hash and
	// length are compared first because they are cheap; the characters still have to match, since
	// two different words can share a hash.
	const ReservedWord *find(const CharType *p_chars, int p_len, uint32_t p_hash) const {
		uint32_t i = p_hash & (RESERVED_TABLE_SIZE - 1);
		while (slots[i].text) {
			const ReservedWord &w = slots[i];
			if (w.hash == p_hash && w.length == p_len) {
				int k = 0;
				while (k < p_len && (CharType)(uint8_t)w.text[k] == p_chars[k])
					k++;
				if (k == p_len)
					return &w;
			}
			i = (i + 1) & (RESERVED_TABLE_SIZE - 1);
		}
		return nullptr;
	}
};

// The table is built on the first call rather than during static initialization, and the language
// runs that construction once even if several threads arrive together.
const ReservedTable &reserved_table() {
	static const ReservedTable table;
	return table;
}

_FORCE_INLINE_ bool is_digit(CharType c) {
	return c >= '0' && c <= '9';
}

_FORCE_INLINE_ bool is_hex_digit(CharType c) {
	return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Letters are ASCII only. Another letter outside a string or comment reaches the default case of
// _advance and becomes an "Unknown character" error.
_FORCE_INLINE_ bool is_word_start(CharType c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

_FORCE_INLINE_ bool is_word_char(CharType c) {
	return is_word_start(c) || is_digit(c);
}

// Marks the place of the completion cursor inside the source text. _advance turns it into
// TK_CURSOR, and _scan_string stops at it.
const CharType CURSOR_CHAR = 0xFFFF;

// The tokens of one character that never start a longer one.
VXTokenizer::Token single_char_token(CharType c) {
	switch (c) {
		case '(': return VXTokenizer::TK_PARENTHESIS_OPEN;
		case ')': return VXTokenizer::TK_PARENTHESIS_CLOSE;
		case '[': return VXTokenizer::TK_BRACKET_OPEN;
		case ']': return VXTokenizer::TK_BRACKET_CLOSE;
		case '{': return VXTokenizer::TK_CURLY_BRACKET_OPEN;
		case '}': return VXTokenizer::TK_CURLY_BRACKET_CLOSE;
		case ',': return VXTokenizer::TK_COMMA;
		case ';': return VXTokenizer::TK_SEMICOLON;
		case ':': return VXTokenizer::TK_COLON;
		case '?': return VXTokenizer::TK_QUESTION_MARK;
		// Every character without a case of its own would also land here, so the caller must pass
		// one of the listed ones. The case labels in _advance that lead here have to stay in step
		// with this switch.
		default: return VXTokenizer::TK_OP_BIT_INVERT; // '~'
	}
}

} // namespace

// ---------------------------------------------------------------------------
// VXTokenizerText

VXTokenizerText::TokenData &VXTokenizerText::_next_entry(int p_line, int p_column) {
	TokenData &td = tk_rb[tk_rb_pos];
	td.line = p_line;
	td.column = p_column;
	tk_rb_pos = (tk_rb_pos + 1) % TK_RB_SIZE;
	return td;
}

void VXTokenizerText::_make_token(Token p_type, int p_line, int p_column) {
	TokenData &td = _next_entry(p_line, p_column);
	td.type = p_type;
}

void VXTokenizerText::_make_identifier(int p_name, int p_line, int p_column) {
	TokenData &td = _next_entry(p_line, p_column);
	td.type = TK_IDENTIFIER;
	td.name = p_name;
}

// One integer field serves three kinds: the type id, the function index, or the indentation of a
// newline.
void VXTokenizerText::_make_value_token(Token p_type, int p_value, int p_line, int p_column) {
	TokenData &td = _next_entry(p_line, p_column);
	td.type = p_type;
	td.value = p_value;
}

void VXTokenizerText::_make_constant(const Variant &p_constant, int p_line, int p_column) {
	TokenData &td = _next_entry(p_line, p_column);
	td.type = TK_CONSTANT;
	td.constant = p_constant;
}

// Besides storing the token, this raises error_flag, after which _advance scans no more text and
// repeats the message. The text goes into the constant field, where get_token_error finds it.
void VXTokenizerText::_make_error(const String &p_error, int p_line, int p_column) {
	error_flag = true;
	last_error = p_error;
	TokenData &td = _next_entry(p_line, p_column);
	td.type = TK_ERROR;
	td.constant = p_error;
}

// Maps a word to its index in names, adding it on first sight, so a name used many times builds
// one StringName. A slot length of 0 means free, so p_len must be at least 1; _scan_word ensures
// that because it starts on a word character. p_hash must be the hash of exactly these characters.
int VXTokenizerText::_intern(const CharType *p_chars, int p_len, uint32_t p_hash) {
	int cap = name_slots.size();
	// The check comes before the lookup, so a free slot is certain to exist. An empty table has 0
	// >= 0 and starts at 256 slots; with 128 names, 256 >= 256 doubles it to 512.
	if (name_count * 2 >= cap) {
		// grow (and start) the table, keeping it at most half full
		Vector<NameSlot> old = name_slots;
		int ncap = cap ? cap * 2 : 256;
		name_slots = Vector<NameSlot>();
		name_slots.resize(ncap);
		NameSlot *w = name_slots.ptrw();
		for (int i = 0; i < cap; i++) {
			const NameSlot &s = old[i];
			if (s.length == 0)
				continue;
			// The mask grows with the table, so each entry is placed anew from its stored hash.
			// The entries are known to differ, so no text is compared.
			uint32_t j = s.hash & (ncap - 1);
			while (w[j].length)
				j = (j + 1) & (ncap - 1);
			w[j] = s;
		}
		cap = ncap;
	}
	// Fetched after the growth step, because growing replaces the storage and would leave an
	// earlier pointer dangling.
	NameSlot *slots = name_slots.ptrw();
	uint32_t i = p_hash & (cap - 1);
	while (slots[i].length) {
		NameSlot &s = slots[i];
		if (s.hash == p_hash && s.length == p_len) {
			const CharType *t = s.text.ptr();
			int k = 0;
			while (k < p_len && t[k] == p_chars[k])
				k++;
			if (k == p_len)
				return s.name;
		}
		i = (i + 1) & (cap - 1);
	}
	NameSlot &s = slots[i];
	s.hash = p_hash;
	s.length = p_len;
	// The slot keeps its own copy of the characters instead of pointing into the source.
	s.text = String(p_chars, p_chars + p_len);
	// Read before push_back, so it is the index that the new name is about to get.
	s.name = names.size();
	names.push_back(StringName(s.text));
	name_count++;
	return s.name;
}

// Reads the longest run of word characters and hashes it in the same pass, so neither lookup has
// to walk the text again. The order of the tests is: constant words, reserved words, then
// identifiers. Matching is case-sensitive, so "True" is an identifier.
void VXTokenizerText::_scan_word(int p_line, int p_column) {
	const CharType *start = _code + code_pos;
	const CharType *end = _code + len;
	const CharType *p = start;
	uint32_t h = WORD_HASH_SEED;
	while (p < end && is_word_char(*p)) {
		h = word_hash_step(h, *p);
		p++;
	}
	int l = (int)(p - start);
	// Moving past the word here covers every return below. The token still gets the starting
	// column, which was passed in.
	code_pos += l;
	column += l;

	if (l <= MAX_RESERVED_LENGTH) {
		if (l == 4 && start[0] == 'n' && start[1] == 'u' && start[2] == 'l' && start[3] == 'l') {
			_make_constant(Variant(), p_line, p_column);
			return;
		}
		if (l == 4 && start[0] == 't' && start[1] == 'r' && start[2] == 'u' && start[3] == 'e') {
			_make_constant(true, p_line, p_column);
			return;
		}
		if (l == 5 && start[0] == 'f' && start[1] == 'a' && start[2] == 'l' && start[3] == 's' && start[4] == 'e') {
			_make_constant(false, p_line, p_column);
			return;
		}
		const ReservedWord *w = reserved_table().find(start, l, h);
		if (w) {
			// Only types and functions have a value that matters; for keywords the kind says it
			// all.
			if (w->token == TK_BUILT_IN_TYPE || w->token == TK_BUILT_IN_FUNC)
				_make_value_token(w->token, w->value, p_line, p_column);
			else
				_make_token(w->token, p_line, p_column);
			return;
		}
	}
	_make_identifier(_intern(start, l, h), p_line, p_column);
}

// Works in two steps: the loop finds where the number ends and rejects bad forms without moving
// code_pos, then the text is converted. The caller must be on a digit, or on a '.' followed by a
// digit, so that at least one character is accepted and start[i - 1] exists.
void VXTokenizerText::_scan_number(int p_line, int p_column) {
	const CharType *start = _code + code_pos;
	int i = 0;
	bool period_found = false;
	bool exponent_found = false;
	bool hexa_found = false;
	bool sign_found = false;
	for (;;) {
		// Past the end of the text this reads as 0, which matches no branch and ends the loop.
		CharType c = code_pos + i < len ? start[i] : 0;
		if (c == '.') {
			// A second period or a period after the exponent is an error, so "1.2.3" does not
			// split into two numbers.
			if (period_found || exponent_found) {
				_make_error("Invalid numeric constant at '.'", p_line, p_column);
				return;
			}
			period_found = true;
		} else if (c == 'x') {
			// The 'x' is allowed only as the second character after a zero: "0x1F" passes, while
			// "1x" and "00x" are errors.
			if (hexa_found || i != 1 || start[0] != '0') {
				_make_error("Invalid numeric constant at 'x'", p_line, p_column);
				return;
			}
			hexa_found = true;
		} else if (!hexa_found && c == 'e') {
			if (exponent_found) {
				_make_error("Invalid numeric constant at 'e'", p_line, p_column);
				return;
			}
			exponent_found = true;
		} else if (is_digit(c)) {
			// fits
		} else if (hexa_found && is_hex_digit(c)) {
			// fits
		} else if ((c == '-' || c == '+') && exponent_found) {
			if (sign_found) {
				_make_error("Invalid numeric constant at '-'", p_line, p_column);
				return;
			}
			sign_found = true;
		} else {
			break;
		}
		i++;
	}

	CharType last = start[i - 1];
	// Rejects numbers that break off, such as "5.", "1e", "1e+" and "0x", whose last character is
	// not a digit.
	if (!(is_digit(last) || (hexa_found && is_hex_digit(last)))) {
		_make_error("Invalid numeric constant: " + String(start, start + i), p_line, p_column);
		return;
	}

	code_pos += i;
	column += i;

	if (hexa_found) {
		uint64_t v = 0;
		// Starts at 2 to skip the "0x". For 0x1F, v becomes 1 and then (1 << 4) | 15 = 31. Digits
		// beyond sixteen push the highest ones out of the 64 bits.
		for (int k = 2; k < i; k++) {
			CharType c = start[k];
			uint32_t d = is_digit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
			v = (v << 4) | d;
		}
		_make_constant(Variant((int64_t)v), p_line, p_column);
	} else if (period_found || exponent_found) {
		CharType buf[64];
		// to_double gets a terminated copy, so it cannot read on into the source after the number.
		// The local buffer holds up to 63 characters plus the terminator; longer numbers go
		// through a String.
		if (i < 64) {
			for (int k = 0; k < i; k++)
				buf[k] = start[k];
			buf[i] = 0;
			_make_constant(String::to_double(buf), p_line, p_column);
		} else {
			String text(start, start + i);
			_make_constant(String::to_double(text.c_str()), p_line, p_column);
		}
	} else {
		// wraps like String::to_int64, then keeps the low 32 bits
		uint64_t v = 0;
		// A leading zero has no special meaning, so 010 is ten.
		for (int k = 0; k < i; k++)
			v = v * 10 + (uint64_t)(start[k] - '0');
		_make_constant(Variant((int64_t)v), p_line, p_column);
	}
}

// Reads a quoted string, or a node path when '@' stands in front. Plain characters are gathered as
// runs and copied in one go; an escape ends a run. For ab\ncd the run "ab" is copied, a line feed
// is appended, and "cd" is copied after the loop. The token keeps the position of its opening even
// when the string spans several lines.
void VXTokenizerText::_scan_string(int p_line, int p_column) {
	bool node_path = false;
	// _advance has already checked that a quote follows the '@', so skipping one character lands
	// on it.
	if (_code[code_pos] == '@') {
		node_path = true;
		code_pos++;
		column++;
	}
	CharType quote = _code[code_pos];
	bool multiline = false;
	// Three double quotes open a multiline string; single quotes have no such form. Two double
	// quotes alone fall to the other branch, and the loop then meets the closing quote at once,
	// giving an empty string.
	if (quote == '"' && code_pos + 2 < len && _code[code_pos + 1] == '"' && _code[code_pos + 2] == '"') {
		multiline = true;
		code_pos += 3;
		column += 3;
	} else {
		code_pos++;
		column++;
	}

	String str;
	int run_start = code_pos; // characters not yet copied into str
	for (;;) {
		if (code_pos >= len) {
			_make_error("Unterminated String", p_line, p_column);
			return;
		}
		CharType c = _code[code_pos];
		// A zero character counts as the end of the source, just as it does in _advance.
		if (c == 0) {
			_make_error("Unterminated String", p_line, p_column);
			return;
		}
		if (c == CURSOR_CHAR) {
			// the completion cursor ends the string early
			break;
		}
		// Inside a multiline string one or two double quotes are ordinary text; three in a row
		// close it.
		if (c == quote && (!multiline || (code_pos + 2 < len && _code[code_pos + 1] == '"' && _code[code_pos + 2] == '"')))
			break;
		if (c == '\n') {
			if (!multiline) {
				_make_error("Unexpected EOL at String.", p_line, p_column);
				return;
			}
			// run_start is not moved, so the line feed stays in the string. Counting the line here
			// keeps the positions of later tokens right.
			code_pos++;
			line++;
			column = 1;
			continue;
		}
		if (c != '\\') {
			code_pos++;
			column++;
			continue;
		}

		// an escape: flush the plain run before it
		if (code_pos > run_start)
			str += String(_code + run_start, _code + code_pos);
		if (code_pos + 1 >= len) {
			_make_error("Unterminated String", p_line, p_column);
			return;
		}
		CharType next = _code[code_pos + 1];
		CharType res = 0;
		int consumed = 2;
		switch (next) {
			case 0:
				_make_error("Unterminated String", p_line, p_column);
				return;
			case 'a': res = 7; break;
			case 'b': res = 8; break;
			case 'f': res = 12; break;
			case 'n': res = 10; break;
			case 'r': res = 13; break;
			case 't': res = 9; break;
			case 'v': res = 11; break;
			case '\'': res = '\''; break;
			case '"': res = '"'; break;
			case '/': res = '/'; break;
			case '\\': res = '\\'; break;
			case 'u': {
				for (int k = 0; k < 4; k++) {
					int at = code_pos + 2 + k;
					if (at >= len || _code[at] == 0) {
						_make_error("Unterminated String", p_line, p_column);
						return;
					}
					CharType h = _code[at];
					if (!is_hex_digit(h)) {
						_make_error("Malformed hex constant in string", p_line, p_column);
						return;
					}
					uint32_t d = is_digit(h) ? h - '0' : (h >= 'a' ? h - 'a' + 10 : h - 'A' + 10);
					res = (CharType)((res << 4) | d);
				}
				consumed = 6;
			} break;
			default:
				_make_error("Invalid escape sequence", p_line, p_column);
				return;
		}
		str += res;
		code_pos += consumed;
		column += consumed;
		run_start = code_pos;
	}
	// Copies the run after the last escape, or the whole string when it had none.
	if (code_pos > run_start) {
		if (str.empty())
			str = String(_code + run_start, _code + code_pos);
		else
			str += String(_code + run_start, _code + code_pos);
	}
	// The loop leaves only at a closing quote or at the cursor, so this index is inside the text.
	// The cursor character is not consumed, so the next _advance still delivers TK_CURSOR.
	if (_code[code_pos] != CURSOR_CHAR) {
		int closing = multiline ? 3 : 1;
		code_pos += closing;
		column += closing;
	}
	if (node_path)
		_make_constant(NodePath(str), p_line, p_column);
	else
		_make_constant(str, p_line, p_column);
}

// c, or c followed by '=' (the assignment form, or '!=' and '==').
void VXTokenizerText::_scan_operator(Token p_single, Token p_with_equal, int p_line, int p_column) {
	if (code_pos + 1 < len && _code[code_pos + 1] == '=') {
		_make_token(p_with_equal, p_line, p_column);
		code_pos += 2;
		column += 2;
	} else {
		_make_token(p_single, p_line, p_column);
		code_pos++;
		column++;
	}
}

// Writes exactly one token into the ring per call. Blanks, comments and continued lines go round
// the loop without producing one. At the end of the text the position does not move, so further
// calls keep writing TK_EOF and lookahead past the end works.
void VXTokenizerText::_advance() {
	if (error_flag) {
		// everything after an error is the same error
		_make_error(last_error, line, column);
		return;
	}

// Reading past the end gives 0, so the cases below can test one or two characters ahead without
// checking bounds.
#define GETCHAR(m_ofs) ((code_pos + (m_ofs)) < len ? _code[code_pos + (m_ofs)] : (CharType)0)
// Moves within one line only. Whoever steps over a line feed must also raise line and reset column
// to 1.
#define INCPOS(m_amount)            \
	{                               \
		code_pos += (m_amount);     \
		column += (m_amount);       \
	}

	for (;;) {
		CharType c = GETCHAR(0);
		// Remembered before scanning, since the scan moves line and column and the token must
		// report where it starts.
		int tl = line;
		int tc = column;
		switch (c) {
			case 0:
				_make_token(TK_EOF, tl, tc);
				return;
			case '\t':
			case '\r':
			case ' ':
				INCPOS(1);
				continue;
			case '\n': {
				code_pos++;
				line++;
				column = 1;
				// Counts the blanks of the next line as this token's value, a tab and a space each
				// counting as one. They are not consumed, so the next call skips them and the
				// column stays right: after a line feed and two tabs the value is 2 and the next
				// word is at column 3.
				int i = 0;
				while (GETCHAR(i) == ' ' || GETCHAR(i) == '\t')
					i++;
				_make_value_token(TK_NEWLINE, i, tl, tc);
				return;
			}
			case '#': {
				// a comment runs to the end of the line; its line feed then
				// gives the newline token
				while (code_pos < len && _code[code_pos] != '\n' && _code[code_pos] != 0)
					INCPOS(1);
				continue;
			}
			case '\\': {
				// A backslash joins two lines: no newline token is made, and the blanks that
				// follow do not count as indentation. A carriage return before the line feed is
				// allowed; any other character after the backslash, even a space, is an error.
				int ofs = 1;
				if (GETCHAR(ofs) == '\r')
					ofs++;
				if (GETCHAR(ofs) != '\n') {
					_make_error("Expected newline after '\\'.", tl, tc);
					return;
				}
				code_pos += ofs + 1;
				line++;
				column = 1;
				while (GETCHAR(0) == ' ' || GETCHAR(0) == '\t')
					INCPOS(1);
				continue;
			}
			// "!" gives the same kind as the word "not", and "&&" and "||" likewise match "and"
			// and "or", so the parser sees one form of each.
			case '!':
				_scan_operator(TK_OP_NOT, TK_OP_NOT_EQUAL, tl, tc);
				return;
			case '%':
				_scan_operator(TK_OP_MOD, TK_OP_ASSIGN_MOD, tl, tc);
				return;
			case '&':
				if (GETCHAR(1) == '&') {
					_make_token(TK_OP_AND, tl, tc);
					INCPOS(2);
				} else if (GETCHAR(1) == '=') {
					_make_token(TK_OP_ASSIGN_BIT_AND, tl, tc);
					INCPOS(2);
				} else {
					_make_token(TK_OP_BIT_AND, tl, tc);
					INCPOS(1);
				}
				return;
			case '*':
				_scan_operator(TK_OP_MUL, TK_OP_ASSIGN_MUL, tl, tc);
				return;
			case '+':
				_scan_operator(TK_OP_ADD, TK_OP_ASSIGN_ADD, tl, tc);
				return;
			case '-':
				_scan_operator(TK_OP_SUB, TK_OP_ASSIGN_SUB, tl, tc);
				return;
			case '/':
				_scan_operator(TK_OP_DIV, TK_OP_ASSIGN_DIV, tl, tc);
				return;
			case '<':
				// The longest form has to be tested first: "<<=" would otherwise come out as "<<"
				// and "=". The '>' case works the same way.
				if (GETCHAR(1) == '<') {
					if (GETCHAR(2) == '=') {
						_make_token(TK_OP_ASSIGN_SHIFT_LEFT, tl, tc);
						INCPOS(3);
					} else {
						_make_token(TK_OP_SHIFT_LEFT, tl, tc);
						INCPOS(2);
					}
				} else if (GETCHAR(1) == '=') {
					_make_token(TK_OP_LESS_EQUAL, tl, tc);
					INCPOS(2);
				} else {
					_make_token(TK_OP_LESS, tl, tc);
					INCPOS(1);
				}
				return;
			case '=':
				_scan_operator(TK_OP_ASSIGN, TK_OP_EQUAL, tl, tc);
				return;
			case '>':
				if (GETCHAR(1) == '>') {
					if (GETCHAR(2) == '=') {
						_make_token(TK_OP_ASSIGN_SHIFT_RIGHT, tl, tc);
						INCPOS(3);
					} else {
						_make_token(TK_OP_SHIFT_RIGHT, tl, tc);
						INCPOS(2);
					}
				} else if (GETCHAR(1) == '=') {
					_make_token(TK_OP_GREATER_EQUAL, tl, tc);
					INCPOS(2);
				} else {
					_make_token(TK_OP_GREATER, tl, tc);
					INCPOS(1);
				}
				return;
			case '^':
				_scan_operator(TK_OP_BIT_XOR, TK_OP_ASSIGN_BIT_XOR, tl, tc);
				return;
			case '|':
				if (GETCHAR(1) == '|') {
					_make_token(TK_OP_OR, tl, tc);
					INCPOS(2);
				} else if (GETCHAR(1) == '=') {
					_make_token(TK_OP_ASSIGN_BIT_OR, tl, tc);
					INCPOS(2);
				} else {
					_make_token(TK_OP_BIT_OR, tl, tc);
					INCPOS(1);
				}
				return;
			case '(':
			case ')':
			case '[':
			case ']':
			case '{':
			case '}':
			case ',':
			case ';':
			case ':':
			case '?':
			case '~':
				_make_token(single_char_token(c), tl, tc);
				INCPOS(1);
				return;
			case '.':
				// Lets ".5" be a number, while a period before anything but a digit is the member
				// operator.
				if (is_digit(GETCHAR(1))) {
					_scan_number(tl, tc);
				} else {
					_make_token(TK_PERIOD, tl, tc);
					INCPOS(1);
				}
				return;
			case '@':
				if (GETCHAR(1) != '"' && GETCHAR(1) != '\'') {
					_make_error("Unexpected '@'", tl, tc);
					return;
				}
				_scan_string(tl, tc);
				return;
			case '"':
			case '\'':
				_scan_string(tl, tc);
				return;
			case CURSOR_CHAR:
				_make_token(TK_CURSOR, tl, tc);
				INCPOS(1);
				return;
			default:
				if (is_digit(c)) {
					_scan_number(tl, tc);
				} else if (is_word_start(c)) {
					_scan_word(tl, tc);
				} else {
					_make_error("Unknown character", tl, tc);
				}
				return;
		}
	}
#undef GETCHAR
#undef INCPOS
}

// Restarts the scanner on new text, dropping all tokens, names and any earlier error. The String
// is kept in code because _code points into it.
void VXTokenizerText::set_code(const String &p_code) {
	code = p_code;
	_code = code.ptr();
	len = code.length();
	// If the text has no storage, _code points at a static zero instead, so it is never null.
	if (!_code) {
		static const CharType empty = 0;
		_code = &empty;
	}
	code_pos = 0;
	line = 1;
	column = 1;
	tk_rb_pos = 0;
	error_flag = false;
	last_error = String();
	// Emptied so that a negative offset near the start cannot show tokens of the previous text.
	for (int i = 0; i < TK_RB_SIZE; i++)
		tk_rb[i] = TokenData();
	name_slots = Vector<NameSlot>();
	names = Vector<StringName>();
	name_count = 0;
	// Scans the first token and MAX_LOOKAHEAD more, so lookahead works before the first advance().
	// From then on, each advance() scans one token per step to keep that distance.
	for (int i = 0; i < MAX_LOOKAHEAD + 1; i++)
		_advance();
}

// The guards of the getters, with the checks kept off the call on the
// fast path (the messages are those of ERR_FAIL_COND_V).
#define VX_FAIL_COND_V(m_cond, m_retval) \
	if (VX_UNLIKELY(m_cond)) {           \
		ERR_FAIL_COND_V(m_cond, m_retval); \
	}

// Offset 0 is the current token. Valid offsets lie strictly between -MAX_LOOKAHEAD and
// MAX_LOOKAHEAD, for this and the getters below; others report an error and return a fallback.
VXTokenizer::Token VXTokenizerText::get_token(int p_offset) const {
	VX_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, TK_ERROR);
	VX_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, TK_ERROR);
	return _entry(p_offset)->type;
}

// The reference points into the ring, so copy the value if it must outlive later calls to
// advance(). Check for TK_CONSTANT first: on failure the result is whatever slot 0 holds, which
// serves merely as something to refer to.
const Variant &VXTokenizerText::get_token_constant(int p_offset) const {
	VX_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, tk_rb[0].constant);
	VX_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, tk_rb[0].constant);
	int ofs = _ring_index(p_offset);
	const TokenData *td = &tk_rb[ofs];
	VX_FAIL_COND_V(tk_rb[ofs].type!=TK_CONSTANT, tk_rb[0].constant);
	return td->constant;
}

// The token stores an index, resolved here through names. The reference can be invalidated when
// advance() adds a new name, so copy it first. Failures refer to empty_name, since a reference to
// a temporary would dangle.
const StringName &VXTokenizerText::get_token_identifier(int p_offset) const {
	if (VX_UNLIKELY(p_offset <= -MAX_LOOKAHEAD)) {
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' p_offset <= -MAX_LOOKAHEAD ' is true. returned: StringName()");
		return empty_name;
	}
	if (VX_UNLIKELY(p_offset >= MAX_LOOKAHEAD)) {
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' p_offset >= MAX_LOOKAHEAD ' is true. returned: StringName()");
		return empty_name;
	}
	int ofs = _ring_index(p_offset);
	if (VX_UNLIKELY(tk_rb[ofs].type != TK_IDENTIFIER)) {
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' tk_rb[ofs].type!=TK_IDENTIFIER ' is true. returned: StringName()");
		return empty_name;
	}
	return names.ptr()[tk_rb[ofs].name];
}

VXFunctions::Function VXTokenizerText::get_token_built_in_func(int p_offset) const {
	VX_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, VXFunctions::FUNC_MAX);
	VX_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, VXFunctions::FUNC_MAX);
	int ofs = _ring_index(p_offset);
	const TokenData *td = &tk_rb[ofs];
	VX_FAIL_COND_V(tk_rb[ofs].type!=TK_BUILT_IN_FUNC, VXFunctions::FUNC_MAX);
	// The cast reverses the index that ReservedTable stored for this function.
	return VXFunctions::Function(td->value);
}

Variant::Type VXTokenizerText::get_token_type(int p_offset) const {
	VX_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, Variant::NIL);
	VX_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, Variant::NIL);
	int ofs = _ring_index(p_offset);
	const TokenData *td = &tk_rb[ofs];
	VX_FAIL_COND_V(tk_rb[ofs].type!=TK_BUILT_IN_TYPE, Variant::NIL);
	return Variant::Type(td->value);
}

int VXTokenizerText::get_token_line(int p_offset) const {
	VX_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, -1);
	VX_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, -1);
	// No check of the kind is needed, since _next_entry gives every token a position.
	return _entry(p_offset)->line;
}

int VXTokenizerText::get_token_column(int p_offset) const {
	VX_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, -1);
	VX_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, -1);
	return _entry(p_offset)->column;
}

// The count of blanks that begin the line after this newline token; asking for it on another kind
// is an error and gives 0.
int VXTokenizerText::get_token_line_indent(int p_offset) const {
	VX_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, 0);
	VX_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, 0);
	int ofs = _ring_index(p_offset);
	const TokenData *td = &tk_rb[ofs];
	VX_FAIL_COND_V(tk_rb[ofs].type!=TK_NEWLINE, 0);
	return td->value;
}

String VXTokenizerText::get_token_error(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, String());
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, String());
	int ofs = _ring_index(p_offset);
	const TokenData *td = &tk_rb[ofs];
	ERR_FAIL_COND_V(tk_rb[ofs].type!=TK_ERROR, String());
	return td->constant;
}

// Steps forward only, by scanning new tokens at the far end of the window, which moves every
// offset along. Zero or a negative amount reports an error and changes nothing.
void VXTokenizerText::advance(int p_amount) {
	if (VX_UNLIKELY(p_amount <= 0)) {
		ERR_FAIL_COND(p_amount <=0);
	}
	for (int i = 0; i < p_amount; i++)
		_advance();
}

// ---------------------------------------------------------------------------
// VXTokenizerBuffer

namespace {

// Which operand a kind carries in a token word.
enum OperandKind {
	OPERAND_NONE,
	OPERAND_IDENTIFIER,
	OPERAND_CONSTANT,
	OPERAND_TYPE,
	OPERAND_FUNCTION,
	OPERAND_INDENT,
};

// Both the limit table and the error report in set_code_buffer rely on this mapping, so a new kind
// with an operand has to be added here as well as in parse_code_string.
_FORCE_INLINE_ OperandKind operand_kind(int p_token) {
	switch (p_token) {
		case VXTokenizer::TK_IDENTIFIER: return OPERAND_IDENTIFIER;
		case VXTokenizer::TK_CONSTANT: return OPERAND_CONSTANT;
		case VXTokenizer::TK_BUILT_IN_TYPE: return OPERAND_TYPE;
		case VXTokenizer::TK_BUILT_IN_FUNC: return OPERAND_FUNCTION;
		case VXTokenizer::TK_NEWLINE: return OPERAND_INDENT;
		default: return OPERAND_NONE;
	}
}

// Sorting key for line tables that arrive out of order. Including order makes every pair of
// entries comparable, so the result does not depend on the sort being stable.
struct LineSortEntry {
	uint32_t token;
	uint32_t line_word;
	uint32_t order; // position in the file: the later of two equal tokens wins
	bool operator<(const LineSortEntry &p_other) const {
		return token != p_other.token ? token < p_other.token : order < p_other.order;
	}
};

} // namespace

// Reads header, identifiers, constants, line entries and token words, in that order, with b as the
// read position and total_len as the bytes left. Everything is built in local vectors and handed
// to the members at the very end. A failed load therefore leaves the tokenizer empty, and
// get_token then gives TK_EOF.
Error VXTokenizerBuffer::set_code_buffer(const Vector<uint8_t> &p_buffer) {
	identifiers.clear();
	constants.clear();
	lines.clear();
	tokens.clear();
	token = 0;
	line_cursor = 0;

	const uint8_t *buf = p_buffer.ptr();
	// The header takes 24 bytes: four letters, then the version and four counts at 4 bytes each.
	ERR_FAIL_COND_V(p_buffer.size()<24 || p_buffer[0]!='V' || p_buffer[1]!='X' || p_buffer[2]!='S' || p_buffer[3]!='C', ERR_INVALID_DATA);

	uint32_t version = decode_uint32(&buf[4]);
	static_assert(BYTECODE_VERSION == 11, "the check below names the version");
	ERR_FAIL_COND_V(version>11, ERR_INVALID_DATA);

	// 64-bit, so that no count times a size can wrap
	uint64_t identifier_count = decode_uint32(&buf[8]);
	uint64_t constant_count = decode_uint32(&buf[12]);
	uint64_t line_count = decode_uint32(&buf[16]);
	uint64_t token_count = decode_uint32(&buf[20]);

	const uint8_t *b = &buf[24];
	uint64_t total_len = (uint64_t)p_buffer.size() - 24;

	// Nothing is allocated for counts the file cannot hold: an identifier
	// takes at least 8 bytes, a constant 4, a line entry 8 and a token 1.
	uint64_t least = identifier_count * 8 + constant_count * 4 + line_count * 8 + token_count;
	ERR_FAIL_COND_V(least > total_len, ERR_INVALID_DATA);

	Vector<StringName> new_identifiers;
	Vector<Variant> new_constants;
	Vector<LineEntry> new_lines;
	Vector<uint32_t> new_tokens;

	// After the check above no count exceeds the buffer size, which is an int, so these casts keep
	// their values. The token storage may start uninitialized because the loop below writes each
	// word before the vector is used.
	if (new_identifiers.resize((int)identifier_count) != OK || new_constants.resize((int)constant_count) != OK || new_tokens.resize_uninitialized((int)token_count) != OK)
		return ERR_OUT_OF_MEMORY;

	{
		CharString cs;
		for (uint32_t i = 0; i < identifier_count; i++) {
			ERR_FAIL_COND_V(total_len < 4, ERR_INVALID_DATA);
			uint32_t len = decode_uint32(b);
			b += 4;
			total_len -= 4;
			// Checked before any byte of the name is read or memory is reserved for it.
			ERR_FAIL_COND_V(len>total_len, ERR_INVALID_DATA);
			// an identifier has at least one character
			ERR_FAIL_COND_V(len == 0, ERR_INVALID_DATA);
			if (cs.resize((int)len + 1) != OK)
				return ERR_OUT_OF_MEMORY;
			char *w = cs.ptrw();
			for (uint32_t j = 0; j < len; j++)
				w[j] = (char)(b[j] ^ IDENTIFIER_SCRAMBLE);
			// The stored length covers the terminator and padding, so the last byte is forced to
			// zero whatever the file holds, and the text is sure to end.
			w[len - 1] = 0;
			w[len] = 0;
			bool ascii = true;
			for (uint32_t j = 0; j < len && w[j]; j++) {
				if ((uint8_t)w[j] >= 0x80) {
					ascii = false;
					break;
				}
			}
			if (ascii) {
				// the common case needs no decoding (and no String of its own
				// when the name exists already)
				ERR_FAIL_COND_V(w[0] == 0, ERR_INVALID_DATA);
				new_identifiers.set(i, StringName((const char *)w));
				b += len;
				total_len -= len;
				continue;
			}
			String s;
			// parse_utf8 returns true on failure, so bytes that are not valid UTF-8 reject the
			// whole buffer.
			ERR_FAIL_COND_V(s.parse_utf8(w), ERR_INVALID_DATA);
			ERR_FAIL_COND_V(s.empty(), ERR_INVALID_DATA);
			new_identifiers.set(i, StringName(s));
			b += len;
			total_len -= len;
		}
	}

	for (uint32_t i = 0; i < constant_count; i++) {
		Variant v;
		int used = 0;
		// decode_variant takes its length as an int, so the 64-bit count is capped to the largest
		// one.
		int avail = total_len > 0x7FFFFFFF ? 0x7FFFFFFF : (int)total_len;
		Error err = decode_variant(v, b, avail, &used);
		if (err != OK)
			return err;
		// The reported size is checked too, since b and total_len move by it and total_len must
		// not wrap below zero.
		ERR_FAIL_COND_V(used <= 0 || (uint64_t)used > total_len, ERR_INVALID_DATA);
		new_constants.set(i, v);
		b += used;
		total_len -= used;
	}

	// Needed again because identifiers and constants may have used more than the minimum assumed
	// in the first check.
	ERR_FAIL_COND_V(line_count*8>total_len, ERR_INVALID_DATA);
	if (line_count) {
		if (new_lines.resize((int)line_count) != OK)
			return ERR_OUT_OF_MEMORY;
		LineEntry *lw = new_lines.ptrw();
		bool ascending = true;
		for (uint32_t i = 0; i < line_count; i++) {
			lw[i].token = decode_uint32(b + i * 8);
			lw[i].line_word = decode_uint32(b + i * 8 + 4);
			// Equal token numbers count as out of order as well. _line_entry and advance() depend
			// on strictly rising token numbers.
			if (i > 0 && lw[i].token <= lw[i - 1].token)
				ascending = false;
		}
		if (!ascending) {
			// sorted by token; of entries for the same token the later one
			// in the file wins
			Vector<LineSortEntry> raw;
			if (raw.resize((int)line_count) != OK)
				return ERR_OUT_OF_MEMORY;
			LineSortEntry *rw = raw.ptrw();
			for (uint32_t i = 0; i < line_count; i++) {
				rw[i].token = lw[i].token;
				rw[i].line_word = lw[i].line_word;
				rw[i].order = i;
			}
			raw.sort();
			int n = 0;
			for (uint32_t i = 0; i < line_count; i++) {
				// Keeps the last of each group of equal tokens. Entries for tokens 5, 2, 5 sort to
				// 2, 5, 5, and the 5 that came last in the file remains.
				if (i + 1 < line_count && rw[i + 1].token == rw[i].token)
					continue;
				lw[n].token = rw[i].token;
				lw[n].line_word = rw[i].line_word;
				n++;
			}
			new_lines.resize(n);
		}
		b += line_count * 8;
		total_len -= line_count * 8;
	}

	// The largest operand + 1 that each kind accepts (0: no such kind), so
	// the hot loop checks a word with one comparison.
	uint32_t operand_limit[256];
	for (int k = 0; k < 256; k++) {
		switch (k < TK_MAX ? operand_kind(k) : -1) {
			case OPERAND_IDENTIFIER: operand_limit[k] = (uint32_t)identifier_count; break;
			case OPERAND_CONSTANT: operand_limit[k] = (uint32_t)constant_count; break;
			case OPERAND_TYPE: operand_limit[k] = Variant::VARIANT_MAX; break;
			case OPERAND_FUNCTION: operand_limit[k] = VXFunctions::FUNC_MAX; break;
			case -1: operand_limit[k] = 0; break;
			default: operand_limit[k] = 1 << 24; break; // no operand, or an indentation
		}
	}

	uint32_t *tw = new_tokens.ptrw();
	const uint8_t *end = b + total_len;
	for (uint32_t i = 0; i < token_count; i++) {
		if (VX_UNLIKELY(b >= end)) {
			// From here on the end pointer does the bounds checks. total_len is set just so that
			// the macro's condition holds and its message names the shortage.
			total_len = 0;
			ERR_FAIL_COND_V(total_len < 1, ERR_INVALID_DATA);
		}
		uint32_t word;
		// The flag bit in the first byte tells a four-byte word from a single byte, and it is
		// masked off since it is no part of the kind. A newline without indentation is the single
		// byte 81.
		if (*b & TOKEN_BYTE_MASK) {
			if (VX_UNLIKELY(end - b < 4)) {
				total_len = end - b;
				ERR_FAIL_COND_V(total_len < 4, ERR_INVALID_DATA);
			}
			word = decode_uint32(b) & ~(uint32_t)TOKEN_BYTE_MASK;
			b += 4;
		} else {
			word = *b;
			b += 1;
		}
		uint32_t kind = word & TOKEN_MASK;
		uint32_t operand = word >> TOKEN_BITS;
		if (VX_UNLIKELY(operand >= operand_limit[kind])) {
			// name what is wrong
			ERR_FAIL_COND_V(kind >= TK_MAX, ERR_INVALID_DATA);
			switch (operand_kind(kind)) {
				case OPERAND_IDENTIFIER:
					ERR_FAIL_COND_V(operand >= identifier_count, ERR_INVALID_DATA);
					break;
				case OPERAND_CONSTANT:
					ERR_FAIL_COND_V(operand >= constant_count, ERR_INVALID_DATA);
					break;
				case OPERAND_TYPE:
					ERR_FAIL_COND_V(operand >= Variant::VARIANT_MAX, ERR_INVALID_DATA);
					break;
				case OPERAND_FUNCTION:
					ERR_FAIL_COND_V(operand >= VXFunctions::FUNC_MAX, ERR_INVALID_DATA);
					break;
				default:
					break;
			}
			ERR_FAIL_V(ERR_INVALID_DATA);
		}
		tw[i] = word;
	}
	// the stream ends with EOF (as the writer makes it), so a reader that
	// stops at EOF always stops
	ERR_FAIL_COND_V(token_count == 0 || (tw[token_count - 1] & TOKEN_MASK) != TK_EOF, ERR_INVALID_DATA);

	// Reached only when the whole buffer has passed, so the getters work on checked operands.
	identifiers = new_identifiers;
	constants = new_constants;
	lines = new_lines;
	tokens = new_tokens;
	token = 0;
	line_cursor = 0;
	return OK;
}

// Tokenizes the text and writes the sections in the order set_code_buffer reads them; the two must
// change together. Repeated identifiers and constants are stored once and referred to by index. An
// error in the text or in the encoding gives an empty vector.
Vector<uint8_t> VXTokenizerBuffer::parse_code_string(const String &p_code) {
	Vector<uint8_t> buf;

	Map<StringName, int> identifier_map;
	HashMap<Variant, int> constant_map;
	Vector<LineEntry> line_entries;
	Vector<uint32_t> token_words;
	Vector<StringName> identifier_list;
	Vector<Variant> constant_list;

	VXTokenizerText tt;
	tt.set_code(p_code);
	// No token has line -1, so the first token always opens a line entry.
	int line = -1;

	for (;;) {
		Token tk = tt.get_token();
		int index = token_words.size();
		if (tt.get_token_line() != line) {
			line = tt.get_token_line();
			ERR_FAIL_COND_V(line < 0 || line > TOKEN_LINE_MASK, Vector<uint8_t>());
			LineEntry le;
			le.token = (uint32_t)index;
			// Only the line is stored, leaving the column bits zero, so get_token_column gives 0
			// for buffers made here.
			le.line_word = (uint32_t)line & TOKEN_LINE_MASK;
			line_entries.push_back(le);
		}

		uint32_t operand = 0;
		switch (tk) {
			case TK_IDENTIFIER: {
				StringName id = tt.get_token_identifier();
				Map<StringName, int>::Element *E = identifier_map.find(id);
				if (E) {
					operand = E->get();
				} else {
					operand = identifier_list.size();
					identifier_map[id] = operand;
					identifier_list.push_back(id);
				}
			} break;
			case TK_CONSTANT: {
				// This reference into the scanner's ring is used up before tt.advance() can
				// overwrite the slot.
				const Variant &c = tt.get_token_constant();
				const int *found = constant_map.getptr(c);
				if (found) {
					operand = *found;
				} else {
					operand = constant_list.size();
					constant_map[c] = operand;
					constant_list.push_back(c);
				}
			} break;
			case TK_BUILT_IN_TYPE:
				operand = tt.get_token_type();
				break;
			case TK_BUILT_IN_FUNC:
				operand = tt.get_token_built_in_func();
				break;
			case TK_NEWLINE:
				operand = tt.get_token_line_indent();
				break;
			case TK_ERROR:
				ERR_FAIL_V(Vector<uint8_t>());
			default:
				break;
		}
		// identifiers, constants and indentation are counted in 24 bits
		ERR_FAIL_COND_V(operand > MAX_OPERAND, Vector<uint8_t>());
		token_words.push_back((uint32_t)tk | (operand << TOKEN_BITS));
		// The EOF word is stored before leaving, because set_code_buffer refuses a stream that
		// does not end with it.
		if (tk == TK_EOF)
			break;
		tt.advance();
	}

	// header
	buf.resize(24);
	uint8_t *w = buf.ptrw();
	w[0] = 'V';
	w[1] = 'X';
	w[2] = 'S';
	w[3] = 'C';
	encode_uint32(BYTECODE_VERSION, &w[4]);
	encode_uint32(identifier_list.size(), &w[8]);
	encode_uint32(constant_list.size(), &w[12]);
	encode_uint32(line_entries.size(), &w[16]);
	encode_uint32(token_words.size(), &w[20]);

	// identifiers
	for (int i = 0; i < identifier_list.size(); i++) {
		CharString cs = String(identifier_list[i]).utf8();
		int len = cs.length() + 1;
		// Rounds up to a multiple of 4, terminator included: "abc" takes 4 bytes and "abcd" takes
		// 8. The rounded length is what gets written, so the reader skips the padding along with
		// the name.
		int padded = (len + 3) & ~3;
		int at = buf.size();
		buf.resize(at + 4 + padded);
		// Fetched again after each resize, which may move the storage.
		w = buf.ptrw();
		encode_uint32(padded, &w[at]);
		const char *text = cs.get_data();
		for (int j = 0; j < padded; j++) {
			// Terminator and padding are zeros before the XOR, so they turn back into zeros when
			// the reader applies the same XOR.
			uint8_t c = j < len - 1 ? (uint8_t)text[j] : 0;
			w[at + 4 + j] = c ^ IDENTIFIER_SCRAMBLE;
		}
	}

	// constants
	for (int i = 0; i < constant_list.size(); i++) {
		Error err = encode_variant(constant_list[i], buf);
		ERR_FAIL_COND_V(err!=OK, Vector<uint8_t>());
	}

	// line entries
	{
		int at = buf.size();
		buf.resize(at + line_entries.size() * 8);
		w = buf.ptrw();
		for (int i = 0; i < line_entries.size(); i++) {
			encode_uint32(line_entries[i].token, &w[at + i * 8]);
			encode_uint32(line_entries[i].line_word, &w[at + i * 8 + 4]);
		}
	}

	// token words
	{
		// Counting the four-byte words first lets the buffer grow once: 10 words with 4 wide ones
		// need 10 + 4 * 3 = 22 bytes.
		int wide = 0;
		for (int i = 0; i < token_words.size(); i++) {
			if (token_words[i] >= 256)
				wide++;
		}
		int at = buf.size();
		buf.resize(at + token_words.size() + wide * 3);
		w = buf.ptrw();
		for (int i = 0; i < token_words.size(); i++) {
			uint32_t word = token_words[i];
			if (word < 256) {
				w[at++] = (uint8_t)word;
			} else {
				// The flag ends up in the first byte written, where the reader tests it.
				encode_uint32(word | TOKEN_BYTE_MASK, &w[at]);
				at += 4;
			}
		}
	}

	return buf;
}

const VXTokenizerBuffer::LineEntry *VXTokenizerBuffer::_line_entry(int p_token) const {
	// the last entry at or before the token: entries mark the first token of
	// each line, so every later token of that line shares it
	int n = lines.size();
	if (n == 0)
		return nullptr;
	const LineEntry *l = lines.ptr();
	int lo = 0, hi = n; // first entry with token > p_token
	// Binary search. With entries at tokens 0, 2 and 7, looking for token 5 ends at lo = 2, the
	// entry for 7, so the one before it is the answer.
	while (lo < hi) {
		int mid = (lo + hi) / 2;
		// Compared as 64-bit signed values, since a negative p_token would turn into a huge number
		// if compared as unsigned.
		if ((int64_t)l[mid].token <= (int64_t)p_token)
			lo = mid + 1;
		else
			hi = mid;
	}
	// A token before the first entry takes the position of the first one.
	return lo == 0 ? &l[0] : &l[lo - 1];
}

// Offsets outside the stream quietly give TK_EOF, whereas most other getters report an error. The
// sum is made in 64 bits so that it cannot overflow.
VXTokenizer::Token VXTokenizerBuffer::get_token(int p_offset) const {
	int64_t offset = (int64_t)token + p_offset;
	if (offset < 0 || offset >= tokens.size())
		return TK_EOF;
	return Token(tokens.ptr()[offset] & TOKEN_MASK);
}

#define VX_FAIL_INDEX_V(m_index, m_size, m_retval) \
	if (VX_UNLIKELY((m_index) < 0 || (m_index) >= (m_size))) { \
		ERR_FAIL_INDEX_V(m_index, m_size, m_retval); \
	}

// The operand is used as an index without looking at the kind, so callers must first see
// TK_CONSTANT from get_token. The same holds for identifiers, types, functions and indentation
// below.
const Variant &VXTokenizerBuffer::get_token_constant(int p_offset) const {
	int64_t offset = (int64_t)token + p_offset;
	VX_FAIL_INDEX_V(offset, tokens.size(), nil);
	int64_t constant = tokens.ptr()[offset] >> TOKEN_BITS;
	VX_FAIL_INDEX_V(constant, (uint32_t)constants.size(), nil);
	return constants.ptr()[constant];
}

const StringName &VXTokenizerBuffer::get_token_identifier(int p_offset) const {
	int64_t offset = (int64_t)token + p_offset;
	if (VX_UNLIKELY(offset < 0 || offset >= tokens.size())) {
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Index offset out of size (tokens.size()).");
		return empty_name;
	}
	int64_t identifier = tokens.ptr()[offset] >> TOKEN_BITS;
	if (VX_UNLIKELY(identifier < 0 || identifier >= (uint32_t)identifiers.size())) {
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Index identifier out of size ((uint32_t)identifiers.size()).");
		return empty_name;
	}
	return identifiers.ptr()[identifier];
}

VXFunctions::Function VXTokenizerBuffer::get_token_built_in_func(int p_offset) const {
	int64_t offset = (int64_t)token + p_offset;
	VX_FAIL_INDEX_V(offset, tokens.size(), VXFunctions::FUNC_MAX);
	return VXFunctions::Function(tokens.ptr()[offset] >> TOKEN_BITS);
}

Variant::Type VXTokenizerBuffer::get_token_type(int p_offset) const {
	int64_t offset = (int64_t)token + p_offset;
	VX_FAIL_INDEX_V(offset, tokens.size(), Variant::NIL);
	return Variant::Type(tokens.ptr()[offset] >> TOKEN_BITS);
}

int VXTokenizerBuffer::get_token_line(int p_offset) const {
	// The current token uses the entry that advance() keeps in line_cursor; any other offset costs
	// a binary search. Without line entries the result is -1.
	const LineEntry *le = p_offset == 0 && lines.size() ? &lines.ptr()[line_cursor] : _line_entry(token + p_offset);
	return le ? (int)(le->line_word & TOKEN_LINE_MASK) : -1;
}

int VXTokenizerBuffer::get_token_column(int p_offset) const {
	const LineEntry *le = p_offset == 0 && lines.size() ? &lines.ptr()[line_cursor] : _line_entry(token + p_offset);
	return le ? (int)(le->line_word >> TOKEN_LINE_BITS) : -1;
}

int VXTokenizerBuffer::get_token_line_indent(int p_offset) const {
	int64_t offset = (int64_t)token + p_offset;
	VX_FAIL_INDEX_V(offset, tokens.size(), 0);
	return tokens.ptr()[offset] >> TOKEN_BITS;
}

String VXTokenizerBuffer::get_token_error(int p_offset) const {
	// parse_code_string gives up on TK_ERROR and stores no message, so there is nothing to return
	// here but an error report and an empty text.
	ERR_FAIL_V(String());
}

// Unlike the text tokenizer, this one can also move backwards. The target must be an existing
// token; otherwise an error is reported and the position stays as it was.
void VXTokenizerBuffer::advance(int p_amount) {
	if (VX_UNLIKELY(p_amount + token < 0 || p_amount + token >= tokens.size())) {
		ERR_FAIL_INDEX(p_amount+token, tokens.size());
	}
	token += p_amount;
	// keep the entry of the current token at hand (the parser asks for the
	// current line at every node)
	int n = lines.size();
	if (n == 0)
		return;
	const LineEntry *l = lines.ptr();
	if (p_amount > 0) {
		// A forward step usually passes few entries, so walking on from the old cursor is cheap.
		// Zero or backward moves search again, which cannot return null because n is not 0 here.
		while (line_cursor + 1 < n && (int64_t)l[line_cursor + 1].token <= (int64_t)token)
			line_cursor++;
	} else {
		line_cursor = (int)(_line_entry(token) - l);
	}
}
