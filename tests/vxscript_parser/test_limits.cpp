/*
 * Generates scripts that nest far beyond, or just below, the parser's two limits and checks how
 * parsing ends. One limit counts blocks, brackets and sub-expressions, the other counts levels of
 * operators in an expression tree. The sources are built by repeating a short piece, and the too
 * deep ones on a single line are parsed twice, from text and from their compiled form, with the
 * same message expected. The last tests show that long but shallow input is not mistaken for deep
 * input.
 */
#include <gtest/gtest.h>

#include "modules/vxscript/vx_parser.h"
#include "tests/harness/error_capture.h"
#include "tests/vxscript_parser/vxscript_test.h"

#include <string>

// Deep nesting fails with a parse error instead of exhausting the native
// stack, in source and in compiled files alike; nesting below the limits
// parses.

namespace {

std::string repeat(const std::string &p_piece, int p_count) {
	std::string s;
	s.reserve(p_piece.size() * p_count);
	for (int i = 0; i < p_count; i++)
		s += p_piece;
	return s;
}

// The tests compare the full text, so changing a limit in the parser means changing the number in
// these messages too.
const std::string nesting_error = "Too many nested blocks, brackets or sub-expressions (the limit is 256).";
const std::string depth_error = "Expression too deeply nested (the limit is 1024 levels of operators).";

struct DeepCase {
	// Labels a failure, as the source itself is far too long to print.
	const char *what;
	std::string source;
	std::string message;
};

std::vector<DeepCase> deep_cases() {
	// Far above both limits. Most bracket cases are never closed, because the limit must stop the
	// parser before it can notice the missing end. Calls nested as f(f( count as brackets, while
	// .c().c() closes each pair and only deepens the operator tree.
	const int N = 100000;
	return {
		{ "parentheses", "var a = " + repeat("(", N) + "1" + repeat(")", N) + "\n", nesting_error },
		{ "unclosed parentheses", "var a = " + repeat("(", N) + "\n", nesting_error },
		{ "arrays", "var a = " + repeat("[", N) + "\n", nesting_error },
		{ "dictionaries", "var a = " + repeat("{1: ", N) + "\n", nesting_error },
		{ "calls", "var a = " + repeat("f(", N) + "\n", nesting_error },
		{ "indices", "var a = b" + repeat("[c", N) + "\n", nesting_error },
		{ "blocks on one line", "func f(): " + repeat("if a: ", N) + "pass\n", nesting_error },
		{ "inner classes on one line", repeat("class A: ", N) + "var x\n", nesting_error },
		{ "operator chain", "var a = b" + repeat(" + b", N) + "\n", depth_error },
		{ "constant chain", "const A = 1" + repeat(" + 1", N) + "\n", depth_error },
		{ "prefix operators", "var a = " + repeat("-", N) + "b\n", depth_error },
		{ "member chain", "var a = b" + repeat(".c", N) + "\n", depth_error },
		{ "method chain", "var a = b" + repeat(".c()", N) + "\n", depth_error },
	};
}

TEST(VXParserLimits, DeepNestingIsAParseError) {
	for (const DeepCase &c : deep_cases()) {
		VXParser p;
		EXPECT_EQ(p.parse(from_std(c.source)), ERR_PARSE_ERROR) << c.what;
		EXPECT_EQ(to_std(p.get_error()), c.message) << c.what;
		EXPECT_EQ(p.get_error_line(), 1) << c.what;

		// the same from a compiled file
		Vector<uint8_t> bytes = VXTokenizerBuffer::parse_code_string(from_std(c.source));
		// Turning text into tokens does not apply the limits, so a compiled file is still produced
		// and parse_bytecode has to refuse it.
		ASSERT_GT(bytes.size(), 24) << c.what;
		VXParser pb;
		EXPECT_EQ(pb.parse_bytecode(bytes), ERR_PARSE_ERROR) << c.what;
		EXPECT_EQ(to_std(pb.get_error()), c.message) << c.what;
	}
}

// Nests through indentation instead of brackets: line i of the loop has i tabs, giving 300 open
// blocks against a limit of 256.
TEST(VXParserLimits, DeepIndentationIsAParseError) {
	std::string src = "func f():\n";
	for (int i = 1; i <= 300; i++)
		src += std::string(i, '\t') + "if a:\n";
	src += std::string(301, '\t') + "pass\n";
	VXParser p;
	EXPECT_EQ(p.parse(from_std(src)), ERR_PARSE_ERROR);
	EXPECT_EQ(to_std(p.get_error()), nesting_error);
}

// Stays under each limit: 200 brackets and 100 blocks against 256, and 1000 operators against
// 1024.
TEST(VXParserLimits, NestingBelowTheLimitsParses) {
	std::string parens = "var a = " + repeat("(", 200) + "1" + repeat(")", 200) + "\n";
	std::string chain = "var a = b" + repeat(" + b", 1000) + "\n";
	std::string folded = "const A = 1" + repeat(" + 1", 1000) + "\n";
	std::string blocks = "func f():\n";
	for (int i = 1; i <= 100; i++)
		blocks += std::string(i, '\t') + "if a:\n";
	blocks += std::string(101, '\t') + "pass\n";
	for (const std::string &s : { parens, chain, folded, blocks }) {
		VXParser p;
		EXPECT_EQ(p.parse(from_std(s)), OK) << to_std(p.get_error()) << " in " << s.substr(0, 40);
	}
	VXParser p;
	ASSERT_EQ(p.parse(from_std(folded)), OK);
	const VXParser::ClassNode *c = static_cast<const VXParser::ClassNode *>(p.get_parse_tree());
	// 1 plus a thousand ones is 1001, which shows that the whole chain was folded into one
	// constant.
	EXPECT_EQ((int)static_cast<const VXParser::ConstantNode *>(c->constant_expressions[0].expression)->value, 1001);
}

// A long flat list of operators that does not nest deeply is reduced in
// linear time (each entry is visited once per priority level).
TEST(VXParserLimits, WideExpressionsParse) {
	// 50000 small products sit side by side in one bracket, so the depth stays tiny. The trailing
	// comma before the closing bracket is accepted.
	std::string wide = "var a = [" + repeat("b * c, ", 50000) + "]\n";
	VXParser p;
	EXPECT_EQ(p.parse(from_std(wide)), OK) << to_std(p.get_error());
	// The products bind first, which leaves a chain of 500 sums, below the limit of 1024 levels.
	std::string products = "var a = b" + repeat(" * c + d", 500) + "\n";
	EXPECT_EQ(p.parse(from_std(products)), OK) << to_std(p.get_error());
}

} // namespace
