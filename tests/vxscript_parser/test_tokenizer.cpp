/*
 * Pins down what the script tokenizer makes of source text, from two sides. Whole snippets go
 * through dump_text, which turns the token stream into text that is compared with a table or a
 * literal. The other tokenizer tests mostly step through the token window by hand with advance and
 * the getters, and read reported engine errors through ErrorCapture. Each tokenizer is local to
 * its test or helper call and gets its text from set_code before it is read, so no token state
 * passes between tests.
 */
#include <gtest/gtest.h>

#include "modules/vxscript/vx_dump.h"
#include "modules/vxscript/vx_tokenizer.h"
#include "tests/harness/error_capture.h"
#include "tests/vxscript_parser/vxscript_test.h"

namespace {

// Uses a fresh tokenizer for each call and dumps it until the stream ends. from_std decodes UTF-8
// first, so the two bytes \xc3\xa9 reach the tokenizer as one character, and to_std encodes the
// dump again. With p_flags 0 no positions are printed.
std::string dump_text(const std::string &p_source, int p_flags = 0) {
	VXTokenizerText t;
	t.set_code(from_std(p_source));
	return to_std(VXDump::tokens(&t, p_flags));
}

// A row pins exact results, edge cases included. 3000000000 does not fit a signed 32-bit integer
// and comes out as 3000000000 - 4294967296 = -1294967296. Only a lowercase x starts a hex number,
// so 0XA gives the constant 0 and then the identifier XA.
struct TokenCase {
	const char *source;
	// One token per line, closed by EOF or by the first error: "a $" gives the identifier, then
	// the error, and no EOF after it.
	const char *tokens; // the dump without positions
};

// Source snippets and the token streams they give.
const TokenCase token_cases[] = {
	// operators: longest match first
	{ "a<<=b", "Identifier a\n'<<='\nIdentifier b\nEOF\n" },
	{ "a<<b", "Identifier a\n'<<'\nIdentifier b\nEOF\n" },
	{ "! != % %= & && &= * *= + += - -= / /=", "'not'\n'!='\n'%'\n'%='\n'&'\n'and'\n'&='\n'*'\n'*='\n'+'\n'+='\n'-'\n'-='\n'/'\n'/='\nEOF\n" },
	{ "< << <<= <= = == > >> >>= >= ^ ^= | || |=", "'<'\n'<<'\n'<<='\n'<='\n'='\n'=='\n'>'\n'>>'\n'>>='\n'>='\n'^'\n'^='\n'|'\n'or'\n'|='\nEOF\n" },
	{ "()[]{},;:?~.", "'('\n')'\n'['\n']'\n'{'\n'}'\n','\n';'\n':'\n'?'\n'~'\n'.'\nEOF\n" },
	{ "a && b and c || d or e", "Identifier a\n'and'\nIdentifier b\n'and'\nIdentifier c\n'or'\nIdentifier d\n'or'\nIdentifier e\nEOF\n" },
	// numbers
	{ "0x1F 0xff 0XA", "Constant int 31\nConstant int 255\nConstant int 0\nIdentifier XA\nEOF\n" },
	{ "1e3 1.5e-3 2.5e+2 .5 7.", "Constant float 1000\nConstant float 0.0015\nConstant float 250\nConstant float 0.5\nError \"Invalid numeric constant: 7.\"\n" },
	{ "12 0 3000000000", "Constant int 12\nConstant int 0\nConstant int -1294967296\nEOF\n" },
	{ "1E5", "Constant int 1\nIdentifier E5\nEOF\n" },
	{ "1e", "Error \"Invalid numeric constant: 1e\"\n" },
	{ "0x", "Error \"Invalid numeric constant: 0x\"\n" },
	{ "1.2.3", "Error \"Invalid numeric constant at '.'\"\n" },
	{ "1e2.5", "Error \"Invalid numeric constant at '.'\"\n" },
	{ "1x", "Error \"Invalid numeric constant at 'x'\"\n" },
	{ "0x1x", "Error \"Invalid numeric constant at 'x'\"\n" },
	{ "1e5e", "Error \"Invalid numeric constant at 'e'\"\n" },
	{ "1e+-5", "Error \"Invalid numeric constant at '-'\"\n" },
	{ "a.b x.5", "Identifier a\n'.'\nIdentifier b\nIdentifier x\nConstant float 0.5\nEOF\n" },
	// indentation is carried by the newline token
	{ "x\n\ty", "Identifier x\n'\\n' indent=1\nIdentifier y\nEOF\n" },
	{ "x\n    y\n \t z", "Identifier x\n'\\n' indent=4\nIdentifier y\n'\\n' indent=3\nIdentifier z\nEOF\n" },
	{ "x\r\n\r\ny", "Identifier x\n'\\n' indent=0\n'\\n' indent=0\nIdentifier y\nEOF\n" },
	{ "x # comment\n# line\ny #", "Identifier x\n'\\n' indent=0\n'\\n' indent=0\nIdentifier y\nEOF\n" },
	{ "a \\\n   b", "Identifier a\nIdentifier b\nEOF\n" },
	{ "a \\\r\nb", "Identifier a\nIdentifier b\nEOF\n" },
	{ "a \\ b", "Identifier a\nError \"Expected newline after '\\\\'.\"\n" },
	// strings and node paths
	{ "'a\\u0041' \"x'y\" 'x\"y'", "Constant String \"aA\"\nConstant String \"x'y\"\nConstant String \"x\\\"y\"\nEOF\n" },
	{ "'\\a\\b\\f\\n\\r\\t\\v\\'\\\"\\/\\\\'", "Constant String \"\\u0007\\u0008\\u000c\\n\\r\\t\\u000b'\\\"/\\\\\"\nEOF\n" },
	{ "'\\u00e9\\u20AC'", "Constant String \"\xc3\xa9\xe2\x82\xac\"\nEOF\n" },
	{ "\"\"\"a\n\"b\"\"\n\"\"\" x", "Constant String \"a\\n\\\"b\\\"\\\"\\n\"\nIdentifier x\nEOF\n" },
	{ "@\"/root/x\" @'a:b'", "Constant NodePath \"/root/x\"\nConstant NodePath \"a:b\"\nEOF\n" },
	{ "'\\q'", "Error \"Invalid escape sequence\"\n" },
	{ "'\\u00zz'", "Error \"Malformed hex constant in string\"\n" },
	{ "'\\u00", "Error \"Unterminated String\"\n" },
	{ "'abc", "Error \"Unterminated String\"\n" },
	{ "\"\"\"abc\n\"", "Error \"Unterminated String\"\n" },
	{ "'ab\ncd'", "Error \"Unexpected EOL at String.\"\n" },
	{ "@x", "Error \"Unexpected '@'\"\n" },
	{ "a $", "Identifier a\nError \"Unknown character\"\n" },
	{ "'\xc3\xa9t\xc3\xa9'", "Constant String \"\xc3\xa9t\xc3\xa9\"\nEOF\n" },
	// words: constants, types, functions, keywords, identifiers
	{ "null true false PI self", "Constant null\nConstant bool true\nConstant bool false\nPI\nSelf\nEOF\n" },
	{ "remote sync master slave", "rpc\nsync\nmaster\nslave\nEOF\n" },
	{ "in not or and func class extends onready tool static export setget var preload assert yield signal breakpoint",
			"In\n'not'\n'or'\n'and'\nfunc\nclass\nextends\nonready\ntool\nstatic\nexport\nsetget\nvar\npreload\nassert\nyield\nsignal\nbreakpoint\nEOF\n" },
	{ "const enum if elif else for while do switch case break continue return pass",
			"const\nenum\nif\nelif\nelse\nfor\nwhile\ndo\nswitch (reserved)\ncase (reserved)\nbreak\ncontinue\nreturn\npass\nEOF\n" },
	{ "bool int float String Vector2 Rect2 Matrix32 Vector3 AABB Rect3 Plane Quat Matrix3 Transform Color",
			"Built-In Type bool\nBuilt-In Type int\nBuilt-In Type float\nBuilt-In Type String\nBuilt-In Type Vector2\nBuilt-In Type Rect2\nBuilt-In Type Matrix32\nBuilt-In Type Vector3\nBuilt-In Type AABB\nBuilt-In Type AABB\nBuilt-In Type Plane\nBuilt-In Type Quat\nBuilt-In Type Matrix3\nBuilt-In Type Transform\nBuilt-In Type Color\nEOF\n" },
	{ "Image RID Object InputEvent NodePath Dictionary Array RawArray IntArray FloatArray StringArray Vector2Array Vector3Array ColorArray",
			"Built-In Type Image\nBuilt-In Type RID\nBuilt-In Type Object\nBuilt-In Type InputEvent\nBuilt-In Type NodePath\nBuilt-In Type Dictionary\nBuilt-In Type Array\nBuilt-In Type RawArray\nBuilt-In Type IntArray\nBuilt-In Type RealArray\nBuilt-In Type StringArray\nBuilt-In Type Vector2Array\nBuilt-In Type Vector3Array\nBuilt-In Type ColorArray\nEOF\n" },
	{ "sin instance_from_id Color8 print", "Built-In Func sin\nBuilt-In Func instance_from_id\nBuilt-In Func Color8\nBuilt-In Func print\nEOF\n" },
	{ "_x x_1 Sin nulls PIE selfish color8", "Identifier _x\nIdentifier x_1\nIdentifier Sin\nIdentifier nulls\nIdentifier PIE\nIdentifier selfish\nIdentifier color8\nEOF\n" },
	// the end of the text
	{ "", "EOF\n" },
	{ "a\nb\n", "Identifier a\n'\\n' indent=0\nIdentifier b\n'\\n' indent=0\nEOF\n" },
};

// A mismatch does not stop the loop, so one run reports every row that differs, each with its
// source. For indentation, a space and a tab count one each: the line " \t z" gives indent=3.
TEST(VXTokenizerText, SnippetsGiveTheirTokenStreams) {
	for (const TokenCase &c : token_cases) {
		EXPECT_EQ(dump_text(c.source), c.tokens) << "source: " << c.source;
	}
}

TEST(VXTokenizerText, TokensCarryLineAndColumnOfTheirStart) {
	EXPECT_EQ(dump_text("a\n  b  c\n\"\"\"x\ny\"\"\" d", VXDump::DUMP_POSITIONS),
			"@1:1 Identifier a\n"
			"@1:2 '\\n' indent=2\n"
			"@2:3 Identifier b\n"
			"@2:6 Identifier c\n"
			"@2:7 '\\n' indent=0\n"
			"@3:1 Constant String \"x\\ny\"\n"
			"@4:6 Identifier d\n"
			"@4:7 EOF\n");
	// a tab counts one column; a continuation moves to the next line
	EXPECT_EQ(dump_text("\ta \\\n\t b", VXDump::DUMP_POSITIONS), "@1:2 Identifier a\n@2:3 Identifier b\n@2:4 EOF\n");
	// An error has a position too, that of the offending character: x is column 1, the space 2 and
	// $ 3.
	EXPECT_EQ(dump_text("x $", VXDump::DUMP_POSITIONS), "@1:1 Identifier x\n@1:3 Error \"Unknown character\"\n");
}

TEST(VXTokenizerText, ZeroCharacterEndsTheText) {
	String s = from_std("a b");
	// The zero replaces the space inside the String, whose length stays 3. It has to be written
	// here, since a zero inside a literal passed to dump_text would cut the source off before the
	// tokenizer saw it.
	s[1] = 0;
	VXTokenizerText t;
	t.set_code(s);
	EXPECT_EQ(to_std(VXDump::tokens(&t, 0)), "Identifier a\nEOF\n");
}

// Character 0xFFFF marks the cursor. It replaces the dot after a, and a second one stands inside
// the quoted text. There it closes the string early, giving the constant "ab" and then the cursor
// token; the quote left over opens a new string that never ends, which is the final error.
TEST(VXTokenizerText, CursorCharacterIsAToken) {
	String s = from_std("a. 'ab");
	s[1] = 0xFFFF;
	VXTokenizerText t;
	t.set_code(s + String::chr(0xFFFF) + "'");
	EXPECT_EQ(to_std(VXDump::tokens(&t, 0)), "Identifier a\nCursor\nConstant String \"ab\"\nCursor\nError \"Unterminated String\"\n");
}

TEST(VXTokenizerText, ErrorRepeatsUntilTheEnd) {
	VXTokenizerText t;
	t.set_code(from_std("a $ b c d e"));
	// Steps from a to the $, making the error the current token.
	t.advance();
	EXPECT_EQ(t.get_token(), VXTokenizer::TK_ERROR);
	// Three tokens past the $ would be d if scanning went on; the error fills the lookahead
	// instead.
	EXPECT_EQ(t.get_token(3), VXTokenizer::TK_ERROR);
	// Ten steps go well beyond the four names left in the text, yet the current token is still the
	// error and not EOF.
	t.advance(10);
	EXPECT_EQ(t.get_token(), VXTokenizer::TK_ERROR);
	EXPECT_EQ(to_std(t.get_token_error()), "Unknown character");
}

// Offsets are relative to the current token, and -3 to 3 are readable. Offset 4 already meets the
// p_offset >= MAX_LOOKAHEAD check, so code that needs to see further has to advance first.
TEST(VXTokenizerText, LookaheadAndLookbehindWindow) {
	VXTokenizerText t;
	t.set_code(from_std("a b c d e f g h"));
	// set_code alone fills the lookahead, so d can be read before the first advance.
	EXPECT_EQ(to_std(t.get_token_identifier(3)), "d");
	t.advance(3);
	EXPECT_EQ(to_std(t.get_token_identifier(-3)), "a");
	EXPECT_EQ(to_std(t.get_token_identifier(0)), "d");
	EXPECT_EQ(to_std(t.get_token_identifier(3)), "g");

	// The current token is d, so offset 4 would be h, which exists in the text. The refusal
	// therefore comes from the window size and not from the end of the source.
	ErrorCapture ec;
	EXPECT_EQ(t.get_token(4), VXTokenizer::TK_ERROR);
	EXPECT_EQ(ec.last(), "Condition ' p_offset >= MAX_LOOKAHEAD ' is true. returned: TK_ERROR");
	EXPECT_EQ(t.get_token(-4), VXTokenizer::TK_ERROR);
	EXPECT_EQ(ec.last(), "Condition ' p_offset <= -MAX_LOOKAHEAD ' is true. returned: TK_ERROR");
}

// Each getter fits one kind of token. Asked about the operator +, it reports the failed condition
// and returns a neutral value instead of stale data. ec.last() gives the latest message, so each
// check must directly follow the call it belongs to.
TEST(VXTokenizerText, GettersCheckTheKind) {
	VXTokenizerText t;
	t.set_code(from_std("+"));
	ErrorCapture ec;
	EXPECT_EQ(t.get_token_identifier(), StringName());
	EXPECT_EQ(ec.last(), "Condition ' tk_rb[ofs].type!=TK_IDENTIFIER ' is true. returned: StringName()");
	EXPECT_EQ(t.get_token_constant().get_type(), Variant::NIL);
	EXPECT_EQ(ec.last(), "Condition ' tk_rb[ofs].type!=TK_CONSTANT ' is true. returned: tk_rb[0].constant");
	EXPECT_EQ(t.get_token_built_in_func(), VXFunctions::FUNC_MAX);
	EXPECT_EQ(ec.last(), "Condition ' tk_rb[ofs].type!=TK_BUILT_IN_FUNC ' is true. returned: VXFunctions::FUNC_MAX");
	EXPECT_EQ(t.get_token_type(), Variant::NIL);
	EXPECT_EQ(ec.last(), "Condition ' tk_rb[ofs].type!=TK_BUILT_IN_TYPE ' is true. returned: Variant::NIL");
	EXPECT_EQ(t.get_token_line_indent(), 0);
	EXPECT_EQ(ec.last(), "Condition ' tk_rb[ofs].type!=TK_NEWLINE ' is true. returned: 0");
	EXPECT_EQ(t.get_token_error(), String());
	EXPECT_EQ(ec.last(), "Condition ' tk_rb[ofs].type!=TK_ERROR ' is true. returned: String()");
	// An amount of zero is refused with a message, and the + stays current, as the last check
	// shows.
	t.advance(0);
	EXPECT_EQ(ec.last(), "Condition ' p_amount <=0 ' is true.");
	EXPECT_EQ(t.get_token(), VXTokenizer::TK_OP_ADD);
}

TEST(VXTokenizer, TokenNames) {
	EXPECT_STREQ(VXTokenizer::get_token_name(VXTokenizer::TK_EMPTY), "Empty");
	EXPECT_STREQ(VXTokenizer::get_token_name(VXTokenizer::TK_OP_BIT_OR), "'|'");
	EXPECT_STREQ(VXTokenizer::get_token_name(VXTokenizer::TK_PR_REMOTE), "rpc");
	EXPECT_STREQ(VXTokenizer::get_token_name(VXTokenizer::TK_CURSOR), "Cursor");
	// Pins the numeric value of the token, so adding or removing an enum entry before it fails
	// here even if the names still match.
	EXPECT_EQ((int)VXTokenizer::TK_CURSOR, 85);
	ErrorCapture ec;
	// TK_MAX is one past the last valid index, so the lookup reports it and returns a placeholder
	// name.
	EXPECT_STREQ(VXTokenizer::get_token_name(VXTokenizer::TK_MAX), "<error>");
	EXPECT_EQ(ec.last(), "Index p_token out of size (TK_MAX).");
}

} // namespace
