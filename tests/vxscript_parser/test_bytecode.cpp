/*
 * Checks the binary token format from both sides: what the writer produces from source text, and
 * what the reader accepts or refuses. Written files are loaded again and their token dump is
 * compared with that of the text tokenizer. Files the writer would not produce are assembled with
 * VxcBuilder, mostly by damaging the small valid file in one place, and passed to load, which
 * returns the error code and the last error message. Those messages are compared in full, so
 * rewording or reordering a condition in the reader means updating the expected text here.
 */
#include <gtest/gtest.h>

#include "core/io/marshalls.h"
#include "modules/vxscript/vx_dump.h"
#include "modules/vxscript/vx_tokenizer.h"
#include "tests/harness/error_capture.h"
#include "tests/vxscript_parser/vxscript_test.h"

#include <string.h>

#include <vector>

namespace {

typedef VXTokenizerBuffer TB;

// The reference side of the round trip. The flags must be the same as those used on the loaded
// buffer, or the two dumps would differ in form.
std::string text_dump(const std::string &p_source) {
	VXTokenizerText t;
	t.set_code(from_std(p_source));
	return to_std(VXDump::tokens(&t, VXDump::DUMP_LINES | VXDump::DUMP_SINGLE_PRECISION));
}

// A ".vxc" file put together by hand, for files the writer never makes.
struct VxcBuilder {
	// The newest version the reader takes: 12 is refused below, while 3 still loads.
	uint32_t version = 11;
	// Kept apart from the body so that a test can overwrite a count and make the header disagree
	// with the data.
	uint32_t identifier_count = 0, constant_count = 0, line_count = 0, token_count = 0;
	// Everything after the header. Nothing sorts it, so calls must follow the file's order:
	// identifiers, constants, line entries, tokens.
	std::vector<uint8_t> body;

	void u32(uint32_t v) {
		// Low byte first, whatever the byte order of the machine.
		for (int i = 0; i < 4; i++)
			body.push_back((uint8_t)(v >> (i * 8)));
	}
	void identifier(const std::string &p_text) {
		// Text plus its terminating zero, rounded up to a multiple of four: "x" gives (1 + 1 + 3)
		// & ~3 = 4, and "speed" gives (5 + 1 + 3) & ~3 = 8.
		uint32_t padded = (uint32_t)((p_text.size() + 1 + 3) & ~size_t(3));
		u32(padded);
		for (uint32_t i = 0; i < padded; i++)
			body.push_back((uint8_t)((i < p_text.size() ? p_text[i] : 0) ^ TB::IDENTIFIER_SCRAMBLE));
		identifier_count++;
	}
	void constant(const Variant &p_value) {
		Vector<uint8_t> b;
		encode_variant(p_value, b);
		body.insert(body.end(), b.ptr(), b.ptr() + b.size());
		constant_count++;
	}
	// The low 24 bits of p_line are the line; the top byte can carry a column, as LineOfEveryToken
	// uses it.
	void line(uint32_t p_token, uint32_t p_line) {
		u32(p_token);
		u32(p_line);
		line_count++;
	}
	void token(uint32_t p_kind, uint32_t p_operand = 0) {
		// The kind takes the low byte and the operand the 24 bits above it. Identifier 0 fits in
		// one byte, while identifier 1 reaches 256 and takes four. As the low byte comes first,
		// the 0x80 marker is in the first byte read and tells the width; kinds must therefore stay
		// below 0x80.
		uint32_t word = p_kind | (p_operand << 8);
		if (word < 256)
			body.push_back((uint8_t)word);
		else
			u32(word | 0x80);
		token_count++;
	}
	Vector<uint8_t> bytes() const {
		Vector<uint8_t> out;
		// The header is the four magic bytes and five 32-bit fields, 4 + 5 * 4 = 24.
		out.resize(24 + (int)body.size());
		uint8_t *w = out.ptrw();
		memcpy(w, "VXSC", 4);
		encode_uint32(version, w + 4);
		encode_uint32(identifier_count, w + 8);
		encode_uint32(constant_count, w + 12);
		encode_uint32(line_count, w + 16);
		encode_uint32(token_count, w + 20);
		// An empty vector may have a null data pointer, which memcpy must not be given.
		if (!body.empty())
			memcpy(w + 24, body.data(), body.size());
		return out;
	}
};

String repeat(CharType p_char, int p_count) {
	String s;
	// One more than the count, for the terminating zero.
	s.resize(p_count + 1);
	CharType *w = s.ptrw();
	for (int i = 0; i < p_count; i++)
		w[i] = p_char;
	w[p_count] = 0;
	return s;
}

// "x = 1" as a hand-made file.
VxcBuilder small_file() {
	VxcBuilder b;
	b.identifier("x");
	b.constant(1);
	b.line(0, 1);
	b.token(VXTokenizer::TK_IDENTIFIER, 0);
	b.token(VXTokenizer::TK_OP_ASSIGN);
	b.token(VXTokenizer::TK_CONSTANT, 0);
	b.token(VXTokenizer::TK_EOF);
	return b;
}

Error load(const Vector<uint8_t> &p_bytes, std::string *r_error = nullptr) {
	// A new capture and a new tokenizer for every call, so the message returned belongs to this
	// load.
	ErrorCapture ec;
	TB tb;
	Error err = tb.set_code_buffer(p_bytes);
	if (r_error)
		*r_error = ec.last();
	return err;
}

const char *const round_trip_sources[] = {
	"extends Node\n\nvar speed = 10.5 # per second\nconst NAME = \"hero\"\n",
	"func _ready():\n\tif a<<=b and c != 0x1F:\n\t\tprint(\"a\\tb\", @\"/root/x\", 'aA')\n\telse:\n\t\treturn -1e3\n",
	"var s = \"\"\"two\nlines\"\"\" + x\nvar t = a \\\n    + b\n",
	"func f(v = Vector2(1, 2), s = sin(0.5)):\n    for i in range(10): pass\n        \n    while true: break\n",
	"x = [1, 2, 3,\n  4, 5]\ny = {a = 1, \"b\": 2.0, 3: null, true: false}\n",
	"signal hit(by, amount)\nonready var l = get_node(\"L\")\nexport(int, 0, 10) var n = 1 setget set_n, get_n\n",
	"",
};

TEST(VXTokenizerBuffer, WrittenFilesReadBackAsTheSameTokensAndLines) {
	for (const char *src : round_trip_sources) {
		Vector<uint8_t> bytes = TB::parse_code_string(from_std(src));
		// Holds for the empty source as well: its file still has something after the header.
		ASSERT_GT(bytes.size(), 24) << src;
		TB tb;
		ASSERT_EQ(tb.set_code_buffer(bytes), OK) << src;
		EXPECT_EQ(to_std(VXDump::tokens(&tb, VXDump::DUMP_LINES | VXDump::DUMP_SINGLE_PRECISION)), text_dump(src)) << src;
	}
}

TEST(VXTokenizerBuffer, WriterLayout) {
	// The name appears twice in the source but must be stored once.
	Vector<uint8_t> bytes = TB::parse_code_string(from_std("speed = speed + 1\n"));
	ASSERT_GE(bytes.size(), 24);
	EXPECT_EQ(memcmp(bytes.ptr(), "VXSC", 4), 0);
	EXPECT_EQ(decode_uint32(bytes.ptr() + 4), 11u);
	EXPECT_EQ(decode_uint32(bytes.ptr() + 8), 1u); // one distinct identifier
	EXPECT_EQ(decode_uint32(bytes.ptr() + 12), 1u); // one constant
	EXPECT_EQ(decode_uint32(bytes.ptr() + 16), 2u); // lines 1 and 2
	EXPECT_EQ(decode_uint32(bytes.ptr() + 20), 7u); // 5 tokens, newline, EOF
	// the identifier is stored scrambled, padded to 8 bytes
	EXPECT_EQ(decode_uint32(bytes.ptr() + 24), 8u);
	std::string file((const char *)bytes.ptr(), bytes.size());
	EXPECT_EQ(file.find("speed"), std::string::npos);
	// 24 header bytes and the 4-byte length put the first letter at 28; the five letters end at
	// 32, so 33 is the terminator.
	EXPECT_EQ(bytes[28], (uint8_t)('s' ^ TB::IDENTIFIER_SCRAMBLE));
	EXPECT_EQ(bytes[33], (uint8_t)(0 ^ TB::IDENTIFIER_SCRAMBLE));
	// token words: below 256 in one byte, others four with the marker bit
	const uint8_t *t = bytes.ptr() + bytes.size() - 7;
	EXPECT_EQ(t[0], VXTokenizer::TK_IDENTIFIER);
	EXPECT_EQ(t[1], VXTokenizer::TK_OP_ASSIGN);
	EXPECT_EQ(t[6], VXTokenizer::TK_EOF);

	Vector<uint8_t> indented = TB::parse_code_string(from_std("a\n\tb"));
	// the newline word carries indentation 1: 0x151 = marked four-byte word
	const uint8_t *w = indented.ptr() + indented.size() - 9; // then b (identifier 1: four bytes) and EOF
	EXPECT_EQ(decode_uint32(w), (uint32_t)(VXTokenizer::TK_NEWLINE | (1 << 8) | 0x80));
}

TEST(VXTokenizerBuffer, WriterRefusesScanErrors) {
	ErrorCapture ec;
	EXPECT_EQ(TB::parse_code_string(from_std("a = 1.2.3")).size(), 0);
	EXPECT_EQ(ec.last(), "Method/Function Failed, returning: Vector<uint8_t>()");
}

// An indentation or a line number past 24 bits is refused instead of being
// cut to its low bits.
TEST(VXTokenizerBuffer, WriterRefusesOperandsPast24Bits) {
	ErrorCapture ec;
	// One space more than the largest 24-bit operand, 16777215.
	String wide_indent = "a\n" + repeat(' ', 1 << 24) + "b";
	EXPECT_EQ(TB::parse_code_string(wide_indent).size(), 0);
	EXPECT_EQ(ec.last(), "Condition ' operand > MAX_OPERAND ' is true. returned: Vector<uint8_t>()");

	String many_lines = "a = \"\"\"" + repeat('\n', (1 << 24) + 1) + "\"\"\" + b";
	EXPECT_EQ(TB::parse_code_string(many_lines).size(), 0);
	EXPECT_EQ(ec.last(), "Condition ' line < 0 || line > TOKEN_LINE_MASK ' is true. returned: Vector<uint8_t>()");

	// the largest that fits still works
	String fits = "a\n" + repeat(' ', (1 << 24) - 1) + "b";
	Vector<uint8_t> bytes = TB::parse_code_string(fits);
	TB tb;
	ASSERT_EQ(tb.set_code_buffer(bytes), OK);
	// Moves from a to the newline token, which is the one that carries the indentation of the next
	// line.
	tb.advance();
	EXPECT_EQ(tb.get_token_line_indent(), (1 << 24) - 1);
}

TEST(VXTokenizerBuffer, ReadsTheHandMadeFileAndOlderVersions) {
	VxcBuilder b = small_file();
	TB tb;
	ASSERT_EQ(tb.set_code_buffer(b.bytes()), OK);
	EXPECT_EQ(to_std(VXDump::tokens(&tb, VXDump::DUMP_LINES)), "@1 Identifier x\n@1 '='\n@1 Constant int 1\n@1 EOF\n");
	b.version = 3;
	EXPECT_EQ(load(b.bytes()), OK);
}

struct Refusal {
	const char *what;
	VxcBuilder file;
	// The refusals share one error code, so the message is what shows that the intended check
	// fired and not another one.
	const char *message;
};

TEST(VXTokenizerBuffer, RefusesCorruptFilesWhenLoading) {
	std::vector<Refusal> cases;
	{
		VxcBuilder b = small_file();
		b.version = 12;
		cases.push_back({ "version 12", b, "Condition ' version>11 ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		// the token area one byte short
		VxcBuilder b = small_file();
		b.body.pop_back();
		cases.push_back({ "token area short", b, "Condition ' total_len < 1 ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		VxcBuilder b = small_file();
		b.body.pop_back();
		b.body.push_back(0x80 | VXTokenizer::TK_EOF); // a marked word with no room for its four bytes
		cases.push_back({ "wide word short", b, "Condition ' total_len < 4 ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		VxcBuilder b;
		b.u32(1000);
		// Brings the whole body to 40 bytes, far fewer than the 1000 the length claims.
		b.body.resize(40, 0);
		b.identifier_count = 1;
		cases.push_back({ "identifier longer than the file", b, "Condition ' len>total_len ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		// the constant is longer than the least a constant takes, so only
		// the line check finds the two missing entries
		VxcBuilder b;
		b.constant(String("a longer text value"));
		b.line(0, 1);
		// Three entries need 24 bytes, but one entry of 8 bytes is there.
		b.line_count = 3;
		cases.push_back({ "line entries past the end", b, "Condition ' line_count*8>total_len ' is true. returned: ERR_INVALID_DATA" });
	}
	// counts the file cannot hold are refused before anything is allocated
	{
		VxcBuilder b = small_file();
		b.identifier_count = 0xFFFFFFFF;
		cases.push_back({ "huge identifier count", b, "Condition ' least > total_len ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		VxcBuilder b = small_file();
		b.token_count = 0xFFFFFFFF;
		cases.push_back({ "huge token count", b, "Condition ' least > total_len ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		VxcBuilder b = small_file();
		// At four bytes a constant and eight a line entry, both products are exactly 2^32 and
		// would become 0 in 32-bit arithmetic, making the counts look harmless.
		b.constant_count = 0x40000000;
		b.line_count = 0x20000000;
		cases.push_back({ "counts that wrap in 32 bits", b, "Condition ' least > total_len ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		VxcBuilder b;
		b.u32(0);
		b.identifier_count = 1;
		// Filler, so that the file is long enough to get past the size check and reach the length
		// check.
		b.body.resize(12, 0);
		cases.push_back({ "zero-length identifier", b, "Condition ' len == 0 ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		VxcBuilder b;
		b.identifier("");
		cases.push_back({ "empty identifier text", b, "Condition ' w[0] == 0 ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		VxcBuilder b;
		// These two byte values never occur in UTF-8.
		b.identifier("\xff\xfe");
		cases.push_back({ "identifier not UTF-8", b, "Condition ' s.parse_utf8(w) ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		VxcBuilder b = small_file();
		// This token and those of the next cases come after the EOF, so the file also lacks an EOF
		// at its end. The expected messages therefore require kinds and operands to be checked
		// before the end is.
		b.token(VXTokenizer::TK_BUILT_IN_TYPE, Variant::VARIANT_MAX);
		cases.push_back({ "type operand 29", b, "Condition ' operand >= Variant::VARIANT_MAX ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		VxcBuilder b = small_file();
		b.token(VXTokenizer::TK_BUILT_IN_FUNC, VXFunctions::FUNC_MAX);
		cases.push_back({ "function operand 66", b, "Condition ' operand >= VXFunctions::FUNC_MAX ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		VxcBuilder b = small_file();
		// The table holds one identifier, so index 0 is the last valid one.
		b.token(VXTokenizer::TK_IDENTIFIER, 1);
		cases.push_back({ "identifier index past the table", b, "Condition ' operand >= identifier_count ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		VxcBuilder b = small_file();
		b.token(VXTokenizer::TK_CONSTANT, 5);
		cases.push_back({ "constant index past the table", b, "Condition ' operand >= constant_count ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		VxcBuilder b = small_file();
		b.token(VXTokenizer::TK_MAX);
		cases.push_back({ "unknown kind", b, "Condition ' kind >= TK_MAX ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		VxcBuilder b = small_file();
		// Makes the word 0x37F, stored with the marker as FF 03 00 00, so the kind must be checked
		// after the marker is removed.
		b.token(0x7F, 3);
		cases.push_back({ "unknown wide kind", b, "Condition ' kind >= TK_MAX ' is true. returned: ERR_INVALID_DATA" });
	}

	{
		VxcBuilder b = small_file();
		b.token(VXTokenizer::TK_NEWLINE, 0); // after the EOF: readers would never see an end
		cases.push_back({ "no EOF at the end", b, "Condition ' token_count == 0 || (tw[token_count - 1] & TOKEN_MASK) != TK_EOF ' is true. returned: ERR_INVALID_DATA" });
	}
	{
		VxcBuilder b;
		cases.push_back({ "no tokens", b, "Condition ' token_count == 0 || (tw[token_count - 1] & TOKEN_MASK) != TK_EOF ' is true. returned: ERR_INVALID_DATA" });
	}

	for (const Refusal &r : cases) {
		std::string msg;
		EXPECT_EQ(load(r.file.bytes(), &msg), ERR_INVALID_DATA) << r.what;
		EXPECT_EQ(msg, r.message) << r.what;
	}

	std::string msg;
	Vector<uint8_t> shorter = small_file().bytes();
	// One byte less than the header.
	shorter.resize(23);
	EXPECT_EQ(load(shorter, &msg), ERR_INVALID_DATA);
	EXPECT_EQ(msg, "Condition ' p_buffer.size()<24 || p_buffer[0]!='V' || p_buffer[1]!='X' || p_buffer[2]!='S' || p_buffer[3]!='C' ' is true. returned: ERR_INVALID_DATA");
	Vector<uint8_t> magic = small_file().bytes();
	magic.set(3, 'D');
	EXPECT_EQ(load(magic), ERR_INVALID_DATA);
}

TEST(VXTokenizerBuffer, BadConstantGivesTheDecoderError) {
	VxcBuilder b;
	b.constant_count = 1;
	b.u32(200); // no such value type
	b.token(VXTokenizer::TK_EOF);
	EXPECT_EQ(load(b.bytes()), ERR_INVALID_DATA);
}

TEST(VXTokenizerBuffer, RefusedFileLeavesTheTokenizerEmpty) {
	TB tb;
	ASSERT_EQ(tb.set_code_buffer(small_file().bytes()), OK);
	EXPECT_EQ(tb.get_token_count(), 4);
	VxcBuilder bad = small_file();
	// Breaks the file in its last token, after the rest has been found valid, so nothing read up
	// to that point may remain in the tokenizer.
	bad.token(VXTokenizer::TK_MAX);
	ErrorCapture ec;
	EXPECT_EQ(tb.set_code_buffer(bad.bytes()), ERR_INVALID_DATA);
	EXPECT_EQ(tb.get_token_count(), 0);
	EXPECT_EQ(tb.get_token(), VXTokenizer::TK_EOF);
}

// Every token of a line has that line (the entry at or before the token),
// whatever order the entries are stored in; a repeated token index keeps
// the later entry.
TEST(VXTokenizerBuffer, LineOfEveryToken) {
	VxcBuilder b;
	b.identifier("a");
	b.line(3, 2);
	b.line(0, 9);
	b.line(0, 1);
	b.line(5, 4 | (7u << 24));
	for (int i = 0; i < 6; i++)
		b.token(VXTokenizer::TK_IDENTIFIER, 0);
	b.token(VXTokenizer::TK_EOF);
	TB tb;
	ASSERT_EQ(tb.set_code_buffer(b.bytes()), OK);
	const int expected[7] = { 1, 1, 1, 2, 2, 4, 4 };
	for (int i = 0; i < 7; i++) {
		EXPECT_EQ(tb.get_token_line(i), expected[i]) << i;
	}
	EXPECT_EQ(tb.get_token_column(5), 7);
	EXPECT_EQ(tb.get_token_column(0), 0);

	// A file without line entries is valid; line and column are then -1.
	VxcBuilder no_lines;
	no_lines.token(VXTokenizer::TK_EOF);
	no_lines.token(VXTokenizer::TK_EOF);
	TB empty;
	ASSERT_EQ(empty.set_code_buffer(no_lines.bytes()), OK);
	EXPECT_EQ(empty.get_token_line(), -1);
	EXPECT_EQ(empty.get_token_column(), -1);
}

TEST(VXTokenizerBuffer, GettersOutsideTheStream) {
	TB tb;
	ASSERT_EQ(tb.set_code_buffer(small_file().bytes()), OK);
	// The stream has indices 0 to 3, so -1 and 4 are the nearest positions outside it. Both read
	// as EOF.
	EXPECT_EQ(tb.get_token(-1), VXTokenizer::TK_EOF);
	EXPECT_EQ(tb.get_token(4), VXTokenizer::TK_EOF);
	EXPECT_EQ(to_std(tb.get_token_identifier(0)), "x");
	EXPECT_EQ((int)tb.get_token_constant(2), 1);

	ErrorCapture ec;
	EXPECT_EQ(tb.get_token_identifier(9), StringName());
	EXPECT_EQ(ec.last(), "Index offset out of size (tokens.size()).");
	EXPECT_EQ(tb.get_token_error(), String());
	EXPECT_EQ(ec.last(), "Method/Function Failed, returning: String()");
	tb.advance(10);
	EXPECT_EQ(ec.last(), "Index p_amount+token out of size (tokens.size()).");
	EXPECT_EQ(tb.get_token(), VXTokenizer::TK_IDENTIFIER); // did not move
	// Index 3 is the last token, the furthest that advance can go here.
	tb.advance(3);
	EXPECT_EQ(tb.get_token(), VXTokenizer::TK_EOF);
}

} // namespace
