#ifndef VX_TOKENIZER_H
#define VX_TOKENIZER_H

#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"
#include "modules/vxscript/vx_functions.h"

// The token stream of one VXScript file, read from source text
// (VXTokenizerText, ".vx" files) or from the compiled token file
// (VXTokenizerBuffer, ".vxc" files, magic "VXSC"). The parser pulls tokens
// through this interface: offset 0 is the current token, positive offsets
// look ahead, negative ones look back; advance() moves on.
//
// Indentation is significant: every line break is a TK_NEWLINE token whose
// get_token_line_indent() is the width of the next line's leading tabs and
// spaces (each counts 1).
class VXTokenizer {
public:
	// The numeric values are stored in compiled files: never reorder.
	enum Token {
		TK_EMPTY, // 0
		TK_IDENTIFIER, // get_token_identifier()
		TK_CONSTANT, // get_token_constant(): numbers, strings, node paths, true, false, null
		TK_SELF,
		TK_BUILT_IN_TYPE, // get_token_type()
		TK_BUILT_IN_FUNC, // get_token_built_in_func()
		TK_OP_IN,
		TK_OP_EQUAL,
		TK_OP_NOT_EQUAL,
		TK_OP_LESS,
		TK_OP_LESS_EQUAL, // 10
		TK_OP_GREATER,
		TK_OP_GREATER_EQUAL,
		TK_OP_AND, // "and", "&&"
		TK_OP_OR, // "or", "||"
		TK_OP_NOT, // "not", "!"
		TK_OP_ADD,
		TK_OP_SUB,
		TK_OP_MUL,
		TK_OP_DIV,
		TK_OP_MOD, // 20
		TK_OP_SHIFT_LEFT,
		TK_OP_SHIFT_RIGHT,
		TK_OP_ASSIGN,
		TK_OP_ASSIGN_ADD,
		TK_OP_ASSIGN_SUB,
		TK_OP_ASSIGN_MUL,
		TK_OP_ASSIGN_DIV,
		TK_OP_ASSIGN_MOD,
		TK_OP_ASSIGN_SHIFT_LEFT,
		TK_OP_ASSIGN_SHIFT_RIGHT, // 30
		TK_OP_ASSIGN_BIT_AND,
		TK_OP_ASSIGN_BIT_OR,
		TK_OP_ASSIGN_BIT_XOR,
		TK_OP_BIT_AND,
		TK_OP_BIT_OR,
		TK_OP_BIT_XOR,
		TK_OP_BIT_INVERT,
		TK_CF_IF,
		TK_CF_ELIF,
		TK_CF_ELSE, // 40
		TK_CF_FOR,
		TK_CF_DO,
		TK_CF_WHILE,
		TK_CF_SWITCH, // reserved
		TK_CF_CASE, // reserved
		TK_CF_BREAK,
		TK_CF_CONTINUE,
		TK_CF_PASS,
		TK_CF_RETURN,
		TK_PR_FUNCTION, // 50
		TK_PR_CLASS,
		TK_PR_EXTENDS,
		TK_PR_ONREADY,
		TK_PR_TOOL,
		TK_PR_STATIC,
		TK_PR_EXPORT,
		TK_PR_SETGET,
		TK_PR_CONST,
		TK_PR_VAR,
		TK_PR_ENUM, // 60
		TK_PR_PRELOAD,
		TK_PR_ASSERT,
		TK_PR_YIELD,
		TK_PR_SIGNAL,
		TK_PR_BREAKPOINT,
		TK_PR_REMOTE, // "remote"
		TK_PR_SYNC,
		TK_PR_MASTER,
		TK_PR_SLAVE,
		TK_BRACKET_OPEN, // 70
		TK_BRACKET_CLOSE,
		TK_CURLY_BRACKET_OPEN,
		TK_CURLY_BRACKET_CLOSE,
		TK_PARENTHESIS_OPEN,
		TK_PARENTHESIS_CLOSE,
		TK_COMMA,
		TK_SEMICOLON,
		TK_PERIOD,
		TK_QUESTION_MARK,
		TK_COLON, // 80
		TK_NEWLINE, // get_token_line_indent()
		TK_CONST_PI,
		TK_ERROR, // get_token_error()
		TK_EOF,
		TK_CURSOR, // the completion cursor character (0xFFFF) in the text
		TK_MAX
	};

	// The display name ("Identifier", "'+'", "if", ...); "<error>" with an
	// error report outside 0..TK_MAX-1.
	static const char *get_token_name(Token p_token);

	virtual const Variant &get_token_constant(int p_offset = 0) const = 0;
	virtual Token get_token(int p_offset = 0) const = 0;
	// Valid until the next advance().
	virtual const StringName &get_token_identifier(int p_offset = 0) const = 0;
	virtual VXFunctions::Function get_token_built_in_func(int p_offset = 0) const = 0;
	virtual Variant::Type get_token_type(int p_offset = 0) const = 0;
	// Line (first is 1) and column (first is 1) where the token starts.
	virtual int get_token_line(int p_offset = 0) const = 0;
	virtual int get_token_column(int p_offset = 0) const = 0;
	virtual int get_token_line_indent(int p_offset = 0) const = 0;
	virtual String get_token_error(int p_offset = 0) const = 0;
	virtual void advance(int p_amount = 1) = 0;

	virtual ~VXTokenizer() {}
};

// Scans source text lazily: the current token and four of lookahead are
// kept ready in a ring of nine entries, which also holds the last four
// tokens for lookbehind (offsets -3..3 are valid).
class VXTokenizerText : public VXTokenizer {
public:
	enum {
		MAX_LOOKAHEAD = 4,
		TK_RB_SIZE = MAX_LOOKAHEAD * 2 + 1
	};

private:
	struct TokenData {
		Token type = TK_EMPTY;
		int name = 0; // TK_IDENTIFIER: index in names
		Variant constant; // TK_CONSTANT; the message for TK_ERROR
		int value = 0; // type id, function index or indentation width
		int line = 0;
		int column = 0;
	};

	// Interned identifiers of this text, so each distinct name is turned
	// into a StringName once.
	struct NameSlot {
		uint32_t hash = 0;
		int length = 0; // 0: a free slot
		int name = 0; // index in names
		String text;
	};

	String code;
	const CharType *_code = nullptr;
	int len = 0;
	int code_pos = 0;
	int line = 0;
	int column = 0;
	TokenData tk_rb[TK_RB_SIZE];
	int tk_rb_pos = 0;
	String last_error;
	bool error_flag = false;

	Vector<NameSlot> name_slots;
	Vector<StringName> names;
	int name_count = 0;
	StringName empty_name;

	TokenData &_next_entry(int p_line, int p_column);
	void _make_token(Token p_type, int p_line, int p_column);
	void _make_identifier(int p_name, int p_line, int p_column);
	void _make_value_token(Token p_type, int p_value, int p_line, int p_column);
	void _make_constant(const Variant &p_constant, int p_line, int p_column);
	void _make_error(const String &p_error, int p_line, int p_column);
	int _intern(const CharType *p_chars, int p_len, uint32_t p_hash);
	void _scan_operator(Token p_single, Token p_with_equal, int p_line, int p_column);
	void _scan_string(int p_line, int p_column);
	void _scan_number(int p_line, int p_column);
	void _scan_word(int p_line, int p_column);
	void _advance();

	_FORCE_INLINE_ int _ring_index(int p_offset) const {
		return (tk_rb_pos + p_offset + MAX_LOOKAHEAD) % TK_RB_SIZE;
	}
	_FORCE_INLINE_ const TokenData *_entry(int p_offset) const {
		return &tk_rb[_ring_index(p_offset)];
	}

public:
	// Starts over on p_code: position 0, line 1, column 1, no error, and the
	// first five tokens scanned.
	void set_code(const String &p_code);

	virtual const Variant &get_token_constant(int p_offset = 0) const override;
	virtual Token get_token(int p_offset = 0) const override;
	virtual const StringName &get_token_identifier(int p_offset = 0) const override;
	virtual VXFunctions::Function get_token_built_in_func(int p_offset = 0) const override;
	virtual Variant::Type get_token_type(int p_offset = 0) const override;
	virtual int get_token_line(int p_offset = 0) const override;
	virtual int get_token_column(int p_offset = 0) const override;
	virtual int get_token_line_indent(int p_offset = 0) const override;
	virtual String get_token_error(int p_offset = 0) const override;
	virtual void advance(int p_amount = 1) override;
};

// Reads the compiled token file. Layout (all integers unsigned 32-bit
// little-endian):
//   "VXSC", version (11; files of 11 and below are read), identifier count,
//   constant count, line entry count, token count;
//   identifiers: per identifier a length L (a multiple of 4) and L bytes of
//     UTF-8 text, zero terminated and zero padded, each byte XORed with
//     IDENTIFIER_SCRAMBLE;
//   constants in the binary value encoding, back to back;
//   line entries: token index, then the line word (line in the low 24 bits,
//     column in the high 8 bits), ascending by token index;
//   token words: kind in bits 0..7, operand in bits 8..31 (identifier
//     index, constant index, type id, function index or indentation width).
//     A word below 256 is one byte; any other is four bytes with bit 7 of
//     the first byte set as a marker.
// A file is checked whole when it is read: every count against the bytes
// left, every kind, type, function, identifier and constant operand, and
// that the last token is EOF; a corrupt file is refused with
// ERR_INVALID_DATA and nothing of it is kept.
class VXTokenizerBuffer : public VXTokenizer {
public:
	enum {
		BYTECODE_VERSION = 11,
		IDENTIFIER_SCRAMBLE = 0xB6,
		TOKEN_BYTE_MASK = 0x80,
		TOKEN_BITS = 8,
		TOKEN_MASK = (1 << TOKEN_BITS) - 1,
		TOKEN_LINE_BITS = 24,
		TOKEN_LINE_MASK = (1 << TOKEN_LINE_BITS) - 1,
		// Operands above this do not fit a token word.
		MAX_OPERAND = (1 << 24) - 1,
	};

private:
	struct LineEntry {
		uint32_t token;
		uint32_t line_word;
	};

	Vector<StringName> identifiers;
	Vector<Variant> constants;
	Vector<LineEntry> lines; // ascending by token
	Vector<uint32_t> tokens;
	Variant nil;
	StringName empty_name;
	int token = 0;
	int line_cursor = 0; // the line entry of the current token

	const LineEntry *_line_entry(int p_token) const;

public:
	// Reads a whole ".vxc" file. On failure (ERR_INVALID_DATA, or the value
	// decoder's error for a bad constant) the tokenizer is left empty.
	Error set_code_buffer(const Vector<uint8_t> &p_buffer);

	// Scans p_code and writes its ".vxc" bytes. Empty with an error report
	// when the text has a scan error or an index, line or indentation does
	// not fit its 24-bit field.
	static Vector<uint8_t> parse_code_string(const String &p_code);

	virtual const Variant &get_token_constant(int p_offset = 0) const override;
	virtual Token get_token(int p_offset = 0) const override;
	virtual const StringName &get_token_identifier(int p_offset = 0) const override;
	virtual VXFunctions::Function get_token_built_in_func(int p_offset = 0) const override;
	virtual Variant::Type get_token_type(int p_offset = 0) const override;
	virtual int get_token_line(int p_offset = 0) const override;
	virtual int get_token_column(int p_offset = 0) const override;
	virtual int get_token_line_indent(int p_offset = 0) const override;
	virtual String get_token_error(int p_offset = 0) const override;
	virtual void advance(int p_amount = 1) override;

	// Number of tokens in the stream (for tools and tests).
	int get_token_count() const { return tokens.size(); }
};

#endif
