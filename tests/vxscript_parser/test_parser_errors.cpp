/*
 * Checks the parser's error reports: the exact message and where it points. Most of the work is
 * done by a table of small snippets, each parsed by a new VXParser and compared with its message,
 * line and column. The remaining tests cover errors that need more than a source text, namely a
 * script path, the validating mode, a patched compiled file or a lookup function for global
 * constants. That lookup is shared by the parsers, so the test that installs it also has to remove
 * it.
 */
#include <gtest/gtest.h>

#include "core/io/marshalls.h"
#include "core/reference.h"
#include "modules/vxscript/vx_parser.h"
#include "tests/harness/error_capture.h"
#include "tests/vxscript_parser/vxscript_test.h"

namespace {

// One snippet that must fail, with the report it must give. A snippet should hold a single
// mistake, or at least have the wanted one come first, since the parser keeps only its first
// error.
struct ErrorCase {
	// Also serves as the label when a check fails, so rows need no name of their own.
	const char *source;
	// Compared in full, including the spelling and punctuation, so a reworded message in the
	// parser must be changed here as well.
	const char *message;
	int line;
	// Counts from 1, and a tab is one column: a "pass" behind two tabs starts at column 3. It does
	// not always mark the wrong token. "remote const A = 1" is reported at column 1, on the
	// keyword that needed something else after it, and "func f()" without its colon at column 8,
	// on the closing bracket. When adding a row, take the column from the parser's rule for that
	// error and not from where a reader would look.
	int column;
};

// Every parse error, each made by a snippet, with where it is reported.
const ErrorCase error_cases[] = {
	// the scanner's errors
	{ "var a = 1.2.3\n", "Parse Error: Invalid numeric constant at '.'", 1, 9 },
	{ "func f():\n\tvar s = \"ab\n", "Parse Error: Unexpected EOL at String.", 2, 10 },

	// indentation
	{ "func f()\n\tpass\n", "':' expected at end of line.", 1, 8 },
	{ "func f():\n\tpass\n\t\tpass\n", "Unexpected indent.", 3, 3 },
	{ "func f():\n\tif a:\n    \tpass\n  pass\n", "Unindent does not match any outer indentation level.", 4, 3 },
	{ "func f():\n    if a:\n        pass\n  pass\n", "Unindent does not match any outer indentation level.", 4, 3 },

	// class body
	{ "5\n", "Unexpected constant of type: int", 1, 1 },
	{ "extends Node\nextends Node\n", "'extends' already used for this class.", 2, 1 },
	{ "var a\nextends Node\n", "'extends' must be used before anything else.", 2, 1 },
	{ "extends 5\n", "'extends' constant must be a string.", 1, 9 },
	{ "extends \"res://a.vx\".(\n", "Invalid 'extends' syntax, expected string constant (path) and/or identifier (parent class).", 1, 22 },
	{ "extends \"res://a.vx\".5\n", "Expected end of statement after extends", 1, 21 }, // ".5" is a number
	{ "extends Node Node\n", "Expected end of statement after extends", 1, 14 },
	{ "tool\ntool\n", "tool used more than once", 2, 1 },
	{ "class 5:\n\tpass\n", "'class' syntax: 'class <Name>:' or 'class <Name> extends <BaseClass>:'", 1, 7 },
	{ "class A:\nvar b\n", "Indented block expected.", 1, 9 },
	{ "const A = b\n", "Expected constant expression", 1, 12 },
	{ "const A 5\n", "Constant expects assignment.", 1, 9 },
	{ "const 5 = 1\n", "Expected name (identifier) for constant.", 1, 7 },
	{ "const A = 1 2\n", "Expected end of statement (constant)", 1, 13 },
	{ "enum {A = \"x\"}\n", "Expected an int value for enum", 1, 14 },
	{ "enum {A = b}\n", "Expected constant expression", 1, 12 },
	{ "enum E A\n", "Expected '{' in enum declaration", 1, 8 },
	{ "enum {A,\n", "Unexpected end of file.", 2, 1 },
	{ "enum {5}\n", "Unexpected Constant, expected identifier", 1, 7 },
	{ "enum {A} B\n", "Expected end of statement (enum)", 1, 10 },
	{ "signal 5\n", "Expected identifier after 'signal'.", 1, 8 },
	{ "signal s(a, 5)\n", "Expected identifier in signal argument.", 1, 13 },
	{ "signal s(a b)\n", "Expected ',' or ')' after signal parameter identifier.", 1, 12 },
	{ "signal s(a) b\n", "Expected end of statement (signal)", 1, 13 },
	{ "onready func f():\n\tpass\n", "Expected 'var'.", 1, 9 },
	{ "export(int) remote func f():\n\tpass\n", "Expected 'var'.", 1, 13 },
	{ "remote const A = 1\n", "Expected 'var' or 'func'.", 1, 1 },
	{ "static var a\n", "Expected 'func'.", 1, 8 },
	{ "export func f():\n\tpass\n", "Expected 'var', 'onready', 'remote', 'master', 'slave' or 'sync'.", 1, 8 },
	{ "foo\n", "Unexpected token: Identifier:foo", 1, 1 },
	{ "pass\n", "Unexpected token: pass:", 1, 1 },

	// export hints
	{ "export(Node2DThatIsNot) var a\n", "Export hint not a type or resource.", 1, 8 },
	{ "export(Vector2, 1) var a\n", "Type 'Vector2' can't take hints.", 1, 17 },
	{ "export(int, FLAGS 1) var a\n", "Expected ')' or ',' in bit flags hint.", 1, 19 },
	{ "export(int, FLAGS, 1) var a\n", "Expected a string constant in named bit flags hint.", 1, 20 },
	{ "export(int, FLAGS, \"a\" \"b\") var a\n", "Expected ')' or ',' in named bit flags hint.", 1, 24 },
	{ "export(int, \"a\", 1) var a\n", "Expected a string constant in enumeration hint.", 1, 18 },
	{ "export(String, \"a\" 1) var a\n", "Expected ')' or ',' in enumeration hint.", 1, 20 },
	{ "export(float, EASE, 1) var a\n", "Expected ')' in hint.", 1, 19 },
	{ "export(float, EXP 1) var a\n", "Expected ')' or ',' in exponential range hint.", 1, 19 },
	{ "export(int, x) var a\n", "Expected a range in numeric hint.", 1, 13 },
	{ "export(int, 1 2) var a\n", "Expected ',' or ')' in numeric range hint.", 1, 15 },
	{ "export(int, 1, x) var a\n", "Expected a number as upper bound in numeric range hint.", 1, 16 },
	{ "export(int, 1, 2, x) var a\n", "Expected a number as step in numeric range hint.", 1, 19 },
	{ "export(int, 1, 2, 3, 4) var a\n", "Expected ')' or ',' after export hint.", 1, 20 },
	{ "tool\nexport(String, DIR, x) var a\n", "Expected 'GLOBAL' after comma in directory hint.", 2, 21 },
	{ "export(String, DIR, GLOBAL) var a\n", "Global filesystem hints may only be used in tool scripts.", 1, 21 },
	{ "export(String, FILE, GLOBAL) var a\n", "Global filesystem hints may only be used in tool scripts.", 1, 22 },
	{ "tool\nexport(String, DIR, GLOBAL, 1) var a\n", "Expected ')' in hint.", 2, 27 },
	{ "export(String, DIR 1) var a\n", "Expected ')' or ',' in hint.", 1, 20 },
	{ "tool\nexport(String, FILE, GLOBAL 1) var a\n", "Expected ')' or ',' in hint.", 2, 29 },
	{ "tool\nexport(String, FILE, GLOBAL, 1) var a\n", "Expected string constant with filter", 2, 30 },
	{ "export(String, FILE, 1) var a\n", "Expected 'GLOBAL' or string constant with filter", 1, 22 },
	{ "export(String, FILE, \"*.png\" 1) var a\n", "Expected ')' in hint.", 1, 30 },
	{ "export(String, MULTILINE, 1) var a\n", "Expected ')' in hint.", 1, 25 },
	{ "export(String, FOO) var a\n", "Expected ')' or ',' after export hint.", 1, 16 },
	{ "export(Color, RGBX) var a\n", "Color type hint expects RGB or RGBA as hints", 1, 15 },
	{ "export(int 5) var a\n", "Expected ')' or ',' after export hint.", 1, 12 },

	// members
	{ "var 5\n", "Expected identifier for member variable name.", 1, 5 },
	{ "export var a = b\n", "Type-less export needs a constant expression assigned to infer type.", 1, 17 },
	{ "export var a\n", "Type-less export needs a constant expression assigned to infer type.", 1, 13 },
	{ "export var a = null\n", "Can't accept a null constant expression for infering export type.", 1, 20 },
	{ "var a = get_node(\"x\")\n", "Use 'onready var a = get_node(..)' instead", 1, 22 },
	{ "var a setget 5\n", "Expected identifier for setter function after 'notify'.", 1, 14 },
	{ "var a setget s, 5\n", "Expected identifier for getter function after ','.", 1, 17 },
	{ "var a = 1 2\n", "Expected end of statement (var)", 1, 11 },

	// functions
	{ "func 5():\n\tpass\n", "Expected identifier after 'func' (syntax: 'func <identifier>([arguments]):' ).", 1, 6 },
	{ "func f():\n\tpass\nstatic func f():\n\tpass\n", "Function 'f' already exists in this class (at line: 1).", 3, 14 },
	{ "func f:\n\tpass\n", "Expected '(' after identifier (syntax: 'func <identifier>([arguments]):' ).", 1, 7 },
	{ "func f(5):\n\tpass\n", "Expected identifier for argument.", 1, 8 },
	{ "func f(a = 1, b):\n\tpass\n", "Default parameter expected.", 1, 16 },
	{ "func f(a b):\n\tpass\n", "Expected ',' or ')'.", 1, 10 },
	{ "extends Node\nfunc _init().x:\n\tpass\n", "expected '(' for parent constructor arguments.", 2, 14 },
	{ "extends Node\nfunc _init().(1 2):\n\tpass\n", "Expected ',' or ')'.", 2, 17 },
	{ "func _init().(1):\n\tpass\n", "Parent constructor call found for a class without inheritance.", 1, 13 },
	{ "func f():\npass\n", "Indented block expected.", 1, 10 },

	// statements
	{ "func f():\n\tif a:\n\tpass\n", "Expected intended block after 'if'", 2, 7 },
	{ "func f():\n\tif a:\n\t\tpass\n\telif b:\n\tpass\n", "Expected indented block after 'elif'", 4, 9 },
	{ "func f():\n\tif a:\n\t\tpass\n\telse:\n\tpass\n", "Expected indented block after 'else'", 4, 7 },
	{ "func f():\n\tfor 5 in a:\n\t\tpass\n", "identifier expected after 'for'", 2, 6 },
	{ "func f():\n\tfor i of a:\n\t\tpass\n", "'in' expected after identifier", 2, 8 },
	{ "func f():\n\tfor i in a:\n\tpass\n", "Expected indented block after 'for'", 2, 13 },
	{ "func f():\n\twhile a:\n\tpass\n", "Expected indented block after 'while'", 2, 10 },
	{ "func f():\n\tbreak 1\n", "Expected end of statement (break)", 2, 8 },
	{ "func f():\n\tcontinue 1\n", "Expected end of statement (continue)", 2, 11 },
	{ "func f():\n\tpass 1\n", "Expected ';' or <NewLine>.", 2, 7 },
	{ "func f():\n\treturn 1 2\n", "Expected end of statement after return expression.", 2, 11 },
	{ "func f():\n\tvar 5\n", "Expected identifier for local variable name.", 2, 6 },
	{ "func f():\n\tvar a = 1 2\n", "Expected end of statement (var)", 2, 12 },
	{ "func f():\n\tassert a b\n", "Expected end of statement after assert.", 2, 11 },
	{ "func f():\n\tbreakpoint 1\n", "Expected end of statement after breakpoint.", 2, 13 },
	{ "func f():\n\ta b\n", "Expected end of statement after expression.", 2, 4 },

	// expressions
	{ "func f():\n\ta = - not b\n", "Misplaced 'not'.", 2, 8 },
	{ "func f():\n\ta = not not b\n", "Misplaced 'not'.", 2, 10 },
	{ "func f():\n\ta = (1 + 2\n", "Expected ')' in expression", 3, 1 }, // newlines do not end a bracket
	{ "func f():\n\ta = preload \"x\"\n", "Expected '(' after 'preload'", 2, 14 },
	{ "func f():\n\ta = preload(x)\n", "expected string constant as 'preload' argument.", 2, 14 },
	{ "func f():\n\ta = preload(\"res://missing.vxtestres\")\n", "Can't preload resource at path: res://missing.vxtestres", 2, 14 },
	{ "func f():\n\ta = preload(\"res://present.vxtestres\" x)\n", "Expected ')' after 'preload' path", 2, 40 },
	{ "func f():\n\ta = yield\n", "Expected '(' after 'yield'", 2, 11 },
	{ "func f():\n\ta = yield(b c)\n", "Expected ',' after first argument of 'yield'", 2, 14 },
	{ "func f():\n\ta = yield(b, c d)\n", "Expected ')' after second argument of 'yield'", 2, 17 },
	{ "static func f():\n\treturn self\n", "'self'' not allowed in static function or constant expression", 2, 9 },
	{ "const A = self\n", "'self'' not allowed in static function or constant expression", 1, 11 },
	{ "func f():\n\ta = Vector2.5\n", "Error parsing expression, misplaced: Built-In Type", 2, 6 },
	{ "func f():\n\ta = Vector2.(1)\n", "Built-in type constant expected after '.'", 2, 14 },
	{ "func f():\n\ta = Color.NOPE\n", "Static constant  'NOPE' not present in built-in type Color.", 2, 16 },
	{ "func f():\n\ta = [1, 2\n", "Unterminated array", 3, 1 },
	{ "func f():\n\ta = [1 2]\n", "',' or ']' expected", 2, 9 },
	{ "func f():\n\ta = [1, , 2]\n", "expression or ']' expected", 2, 10 },
	{ "func f():\n\ta = {1: 2\n", "Unterminated dictionary", 3, 1 },
	{ "func f():\n\ta = {1 2}\n", "':' expected", 2, 9 },
	{ "func f():\n\ta = {1:}\n", "value expected", 2, 9 },
	{ "func f():\n\ta = {, }\n", "key or '}' expected", 2, 7 },
	{ "func f():\n\ta = {1: 2 3: 4}\n", "',' or '}' expected", 2, 12 },
	{ "func f():\n\ta = {1: 2 : 3}\n", "',' or '}' expected", 2, 12 },
	{ "func f():\n\ta = {: 3}\n", "key or '}' expected", 2, 7 },
	{ "func f():\n\ta = {1, 2}\n", "':' expected", 2, 8 },
	{ "func f():\n\ta = {1: , 2}\n", "value expected", 2, 10 },
	{ "func f():\n\ta = )\n", "Error parsing expression, misplaced: ')'", 2, 6 },
	{ "func f():\n\ta = b[1\n", "Expected ']'", 3, 1 },
	{ "func f():\n\ta = b.(1)\n", "Expected identifier as member", 2, 7 },
	{ "func f():\n\ta = b(1 2)\n", "Expected ',' or ')'", 2, 10 },
	{ "func f():\n\ta = b(1,)\n", "Expression expected", 2, 9 },
	{ "func f():\n\ta = b = c\n", "Unexpected assign.", 2, 8 },
	{ "func f():\n\tif a = b:\n\t\tpass\n", "Unexpected assign.", 2, 7 },
	{ "func f():\n\ta = b if c\n", "Expected else after ternary if.", 2, 12 },
	{ "func f():\n\ta = b if c else\n", "Error parsing expression, misplaced: '\\n'", 2, 17 },
	{ "func f():\n\ta = b if c + else d\n", "Error parsing expression, misplaced: else", 2, 15 },
	{ "func f():\n\ta = b else c\n", "Unexpected operator", 2, 14 }, // reduction errors are reported where the expression ends
	{ "func f():\n\ta = b == not c\n", "Unexpected two consecutive operators.", 2, 16 },
	{ "func f():\n\ta = b * not c\n", "Unexpected two consecutive operators.", 2, 15 },

	// folding
	{ "const A = Vector2(1, 2, 3, 4, 5)\n", "Invalid arguments for 'Vector2' constructor.", 1, 11 },
	{ "const A = sin(1, 2)\n", "Too many arguments for 'sin' intrinsic function.", 1, 11 },
	{ "const A = atan2(1)\n", "Too few arguments for 'atan2' intrinsic function.", 1, 11 },
	{ "const A = abs(\"x\")\n", "Invalid argument (#1) for 'abs' intrinsic function.", 1, 11 },
	{ "const A = Color8(1, 2)\n", "Too few arguments for 'Color8' intrinsic function.", 1, 11 },
	{ "const A = [1, 2][5]\n", "invalid index in constant expression", 1, 17 },
	{ "const A = Vector2(1, 2).z\n", "invalid index 'z' in constant expression", 1, 24 },
	{ "const A = -\"x\"\n", "Invalid operand for unary operator", 1, 11 },
	{ "const A = 1 + \"x\"\n", "Invalid operands for operator", 1, 13 },
	{ "func f():\n\tvar a = 1 / 0\n", "Invalid operands for operator", 2, 12 },
	{ "func f():\n\t1 = 2\n", "Can't assign to constant", 2, 4 },
	{ "func f():\n\t\"a\" += b\n", "Can't assign to constant", 2, 6 },
};

// Runs the whole table from text. The folding rows show that constant parts are evaluated while
// parsing, even outside a const: "var a = 1 / 0" inside a function fails at the operator, in
// column 12. The rows on indentation mix tabs and spaces on purpose, to reach the case where a
// line returns to a width that no open block has.
TEST(VXParser, EveryErrorMessageWithItsPosition) {
	// One row preloads this file and then has a stray name before the closing bracket. The file
	// must exist, or that row would stop earlier with the message about a resource that can't be
	// preloaded.
	write_res_file("present.vxtestres", "x");
	for (const ErrorCase &c : error_cases) {
		// A new parser for each row keeps one snippet's state from reaching the next.
		VXParser p;
		// These are not ASSERTs, so a failing row still shows its other differences and the rest
		// of the table runs.
		EXPECT_EQ(p.parse(from_std(c.source), "res://"), ERR_PARSE_ERROR) << c.source;
		EXPECT_EQ(to_std(p.get_error()), c.message) << c.source;
		EXPECT_EQ(p.get_error_line(), c.line) << c.source;
		EXPECT_EQ(p.get_error_column(), c.column) << c.source;
	}
}

// Covers the two extra arguments that the table does not use: the path of the script itself and
// the flag for validating.
TEST(VXParser, PreloadOfItselfAndWhileValidating) {
	write_res_file("present.vxtestres", "x");
	VXParser p;
	EXPECT_EQ(p.parse(from_std("const A = preload(\"me.vx\")\n"), "res://dir", false, "res://dir/me.vx"), ERR_PARSE_ERROR);
	EXPECT_EQ(to_std(p.get_error()), "Can't preload itself (use 'get_script()').");

	// validating only checks that the file exists
	EXPECT_EQ(p.parse(from_std("const A = preload(\"present.vxtestres\")\n"), "res://", true), OK);
	// The same call with a name that was not written: validating skips the loading but still
	// refuses a missing file.
	EXPECT_EQ(p.parse(from_std("const A = preload(\"absent.vxtestres\")\n"), "res://", true), ERR_PARSE_ERROR);
	// The message shows the full path after joining, not the name as written in the script.
	EXPECT_EQ(to_std(p.get_error()), "Can't preload resource at path: res://absent.vxtestres");
}

// The ones a compiled token file can reach: a type operand of 0 (nil).
TEST(VXParser, ExportOfNullTypeFromACompiledFile) {
	// Starts from a valid file, so that the type operand is the only thing wrong after patching.
	Vector<uint8_t> bytes = VXTokenizerBuffer::parse_code_string(from_std("export(bool) var a\n"));
	// The header alone takes 24 bytes, and the token count changed below lies at offset 20, so a
	// shorter result could not be patched.
	ASSERT_GT(bytes.size(), 24);
	// the type word of "bool" is (BOOL << 8) | TK_BUILT_IN_TYPE, four bytes;
	// make it nil
	bool patched = false;
	// Stops three bytes early, because each try looks at a whole four-byte word.
	for (int i = 0; i + 3 < bytes.size(); i++) {
		// The low byte comes first and its top bit, 0x80, marks a token of four bytes. The operand
		// sits in the bytes above it, so BOOL is in the second byte and the other two are zero.
		if (bytes[i] == (0x80 | VXTokenizer::TK_BUILT_IN_TYPE) && bytes[i + 1] == Variant::BOOL && bytes[i + 2] == 0 && bytes[i + 3] == 0) {
			// Without the top bit this is a token of one byte, which has no operand, so its type
			// reads as 0, nil. One word of four bytes thereby turns into four tokens, which is why
			// the count in the header grows by 3.
			bytes.set(i, VXTokenizer::TK_BUILT_IN_TYPE);
			// Only the second byte needs clearing, as the match has already shown that the last
			// two are zero.
			bytes.set(i + 1, 0); // and the three bytes after become tokens of kind 0
			patched = true;
			// The snippet names one type, and a second patch would put the token count out of
			// step.
			break;
		}
	}
	// Without a match the file would still be the valid one, and the checks below would fail for a
	// misleading reason.
	ASSERT_TRUE(patched);
	// the three zero bytes are now Empty tokens: keep the count in step
	encode_uint32(decode_uint32(bytes.ptr() + 20) + 3, bytes.ptrw() + 20);
	VXParser p;
	EXPECT_EQ(p.parse_bytecode(bytes), ERR_PARSE_ERROR);
	// The file itself is accepted as well formed; it is the export hint that is refused, with a
	// parse error.
	EXPECT_EQ(to_std(p.get_error()), "Can't export null type.");
}

// A constant Object that is not a Resource, from a language global.
Ref<Reference> *g_not_a_resource = nullptr;

// Lookup function given to the parser for names it may treat as global constants. It returns true
// after filling r_value, and false for an unknown name, leaving r_value alone. It is a plain
// function without a context argument, so the object it hands out has to come from a global
// pointer.
bool object_global(const StringName &p_name, Variant &r_value) {
	if (p_name == StringName("NOT_A_RESOURCE")) {
		// Reads through the pointer without a check, so the test must set it before parsing a
		// source that uses this name.
		r_value = *g_not_a_resource;
		return true;
	}
	// A plain number, used to show that a global can take part in constant arithmetic.
	if (p_name == StringName("ANSWER")) {
		r_value = 42;
		return true;
	}
	return false;
}

// Installs the lookup, uses it for a refused export and for folding, then removes it and checks
// that the names are gone.
TEST(VXParser, GlobalsInConstantExpressions) {
	// A bare Reference is an Object but not a Resource, which is exactly what an export can't
	// accept as a type.
	Ref<Reference> ref = Ref<Reference>(memnew(Reference));
	// Points at a local variable, so it has to be cleared before this test returns.
	g_not_a_resource = &ref;
	// Set on the class and not on one parser, so it stays in force for later tests until it is
	// reset.
	VXParser::set_global_constant_lookup(object_global);
	VXParser p;
	// An export without a type takes it from the assigned constant. The name does resolve here, so
	// the complaint is about the kind of object and not about a missing constant.
	EXPECT_EQ(p.parse(from_std("export var a = NOT_A_RESOURCE\n")), ERR_PARSE_ERROR);
	EXPECT_EQ(to_std(p.get_error()), "Exported constant not a type or resource.");
	// B uses A, so a constant must be known to the ones declared after it: 42 + 1 is 43, and 43 *
	// 2 is 86.
	EXPECT_EQ(p.parse(from_std("const A = ANSWER + 1\nconst B = A * 2\n")), OK);
	// The root of the tree is the script's class. It is read here before the same parser is used
	// again below.
	const VXParser::ClassNode *c = static_cast<const VXParser::ClassNode *>(p.get_parse_tree());
	// An ASSERT, because the next line indexes the second entry.
	ASSERT_EQ(c->constant_expressions.size(), 2);
	// Entries follow the order of declaration, so index 1 is B. The cast to ConstantNode relies on
	// the expression having been folded to a single value.
	EXPECT_EQ((int)static_cast<const VXParser::ConstantNode *>(c->constant_expressions[1].expression)->value, 86);
	// Removes the lookup for the whole process, before the pointer it reads is cleared.
	VXParser::set_global_constant_lookup(nullptr);
	g_not_a_resource = nullptr;
	// The same name is now unknown and is no longer constant, which proves that the reset took
	// effect.
	EXPECT_EQ(p.parse(from_std("const A = ANSWER\n")), ERR_PARSE_ERROR);
	EXPECT_EQ(to_std(p.get_error()), "Expected constant expression");
}

// Uses one parser for both sources on purpose: a new object could not show that the old error is
// cleared.
TEST(VXParser, OnlyTheFirstErrorIsKept) {
	VXParser p;
	// This source breaks two rules, since without the colon there is also no block for the
	// function.
	EXPECT_EQ(p.parse(from_std("func f()\n\tpass\n")), ERR_PARSE_ERROR);
	// the missing ':' is reported, not the "Indented block expected." that follows
	EXPECT_EQ(to_std(p.get_error()), "':' expected at end of line.");
	// a later parse starts clean
	EXPECT_EQ(p.parse(from_std("var a = 1\n")), OK);
	// An empty message is the state without an error, so text left over from the first parse would
	// look like a failure to callers that test the message.
	EXPECT_EQ(to_std(p.get_error()), "");
}

} // namespace
