#include <gtest/gtest.h>

#include "modules/vxscript/vx_dump.h"
#include "modules/vxscript/vx_parser.h"
#include "tests/harness/error_capture.h"
#include "tests/vxscript_parser/vxscript_test.h"

#include <stdint.h>

// Bounded random mutation of the corpus (fixed seed, fixed counts): mutated
// sources go through the tokenizer, the parser (plain, validating and for
// completion) and the writer and reader of compiled files; mutated compiled
// files through parse_bytecode. Nothing may crash, hang or leak (the ASan
// build checks the last two), and every result is one of the documented
// ones.

namespace {

struct Rng {
	uint64_t s;
	explicit Rng(uint64_t p_seed) : s(p_seed) {}
	uint32_t next() {
		s ^= s << 13;
		s ^= s >> 7;
		s ^= s << 17;
		return (uint32_t)(s >> 11);
	}
	int below(int p_n) { return p_n <= 0 ? 0 : (int)(next() % (uint32_t)p_n); }
};

const char *const vocabulary[] = {
	"if ", "elif ", "else", "for ", " in ", "while ", "func ", "var ", "const ", "enum ", "signal ", "class ", "extends ",
	"tool\n", "static ", "onready ", "export", "export(", "setget ", "remote ", "sync ", "master ", "slave ", "return ",
	"break", "continue", "pass", "assert ", "breakpoint", "yield(", "preload(", "self", "PI", "null", "true", "not ",
	"and", "or", "(", ")", "[", "]", "{", "}", ":", ",", ";", ".", "=", "+=", "<<=", "==", "+", "-", "*", "/", "%", "~",
	"\n", "\n\t", "\n\t\t", "\t", "    ", "\"", "'", "\"\"\"", "@\"", "\\\n", "#", "0x", "1e", "1.5", "42", "Vector2",
	"Color8", "sin", "int", "FLAGS", "EXP", "GLOBAL", "FILE", "DIR", "\"res://present.vxtestres\"", "_init", ".(",
};

const CharType palette[] = {
	'\n', '\t', ' ', '(', ')', '[', ']', '{', '}', ':', '"', '\'', '\\', '@', '#', '.', ',', '=', '-', '!', '|', '&',
	'0', '1', '9', 'x', 'e', 'a', 'Z', '_', 0xFFFF, 0, 0xE9, 0x20AC, 0xD800, 0x7F,
};

String mutate_source(const String &p_source, Rng &r) {
	String s = p_source;
	int rounds = 1 + r.below(4);
	for (int k = 0; k < rounds; k++) {
		int len = s.length();
		int at = r.below(len + 1);
		switch (r.below(5)) {
			case 0: { // replace one character
				if (len == 0)
					break;
				s[at < len ? at : len - 1] = palette[r.below(sizeof(palette) / sizeof(palette[0]))];
			} break;
			case 1: { // insert a piece of the language
				s = s.substr(0, at) + String(vocabulary[r.below(sizeof(vocabulary) / sizeof(vocabulary[0]))]) + s.substr(at, len - at);
			} break;
			case 2: { // delete a run
				int n = 1 + r.below(20);
				s = s.substr(0, at) + s.substr(at + n, len - at - n);
			} break;
			case 3: { // duplicate a run somewhere else
				int n = 1 + r.below(40);
				String piece = s.substr(at, n);
				int to = r.below(len + 1);
				s = s.substr(0, to) + piece + s.substr(to, len - to);
			} break;
			default: { // change the indentation of a line
				int nl = s.find("\n", at);
				if (nl < 0)
					break;
				s = s.substr(0, nl + 1) + (r.below(2) ? "\t" : " ") + s.substr(nl + 1, len - nl - 1);
			} break;
		}
	}
	return s;
}

Vector<uint8_t> mutate_bytes(const Vector<uint8_t> &p_bytes, Rng &r) {
	Vector<uint8_t> b = p_bytes;
	int rounds = 1 + r.below(3);
	for (int k = 0; k < rounds; k++) {
		int len = b.size();
		if (len == 0)
			break;
		int at = r.below(len);
		switch (r.below(5)) {
			case 0:
				b.set(at, (uint8_t)r.next());
				break;
			case 1: { // a word set to a telling value
				static const uint32_t values[] = { 0, 1, 0x7F, 0x80, 0xFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x01000000, 0x00FFFFFF };
				uint32_t v = r.below(2) ? values[r.below(10)] : r.next();
				int w = at & ~3;
				for (int i = 0; i < 4 && w + i < len; i++)
					b.set(w + i, (uint8_t)(v >> (8 * i)));
			} break;
			case 2:
				b.resize(at);
				break;
			case 3: { // a header count
				int w = 8 + 4 * r.below(4);
				if (w + 4 <= len) {
					uint32_t v = r.next() % 64;
					for (int i = 0; i < 4; i++)
						b.set(w + i, (uint8_t)(v >> (8 * i)));
				}
			} break;
			default: // bit 7 of a byte: one- and four-byte token words
				b.set(at, b[at] ^ 0x80);
				break;
		}
	}
	return b;
}

bool is_parse_result(Error p_err) {
	return p_err == OK || p_err == ERR_PARSE_ERROR;
}

TEST(VXFuzz, MutatedSourcesAndCompiledFiles) {
	write_res_file("present.vxtestres", "x");
	std::vector<String> sources;
	std::vector<Vector<uint8_t>> compiled;
	for (const std::string &f : fixture_files("corpus", ".vx")) {
		sources.push_back(from_std(read_fixture("corpus/" + f)));
		compiled.push_back(VXTokenizerBuffer::parse_code_string(sources.back()));
	}
	ASSERT_FALSE(sources.empty());

	ErrorCapture ec;
	Rng r(0x5EEDF00Du);
	int parsed_ok = 0, compiled_ok = 0;
	const int SOURCE_ROUNDS = 10000;
	const int BYTECODE_ROUNDS = 10000;

	for (int i = 0; i < SOURCE_ROUNDS; i++) {
		String src = mutate_source(sources[r.below((int)sources.size())], r);
		VXTokenizerText t;
		t.set_code(src);
		VXDump::tokens(&t, VXDump::DUMP_POSITIONS);

		VXParser p;
		Error err = p.parse(src, "res://", i % 3 == 1, "res://self.vx", i % 3 == 2);
		ASSERT_TRUE(is_parse_result(err)) << to_std(src);
		if (err == OK) {
			parsed_ok++;
			VXDump::tree(p.get_parse_tree());
		} else {
			EXPECT_FALSE(p.get_error().empty()) << to_std(src);
		}

		Vector<uint8_t> bytes = VXTokenizerBuffer::parse_code_string(src);
		if (bytes.size()) {
			VXParser pb;
			Error berr = pb.parse_bytecode(bytes, "res://", "res://self.vx");
			ASSERT_TRUE(is_parse_result(berr)) << to_std(src);
			// a file that compiled from text parses the same way as the text
			if (i % 3 == 0) {
				EXPECT_EQ(berr, err) << to_std(src);
			}
		}
	}

	for (int i = 0; i < BYTECODE_ROUNDS; i++) {
		Vector<uint8_t> bytes = mutate_bytes(compiled[r.below((int)compiled.size())], r);
		VXParser p;
		Error err = p.parse_bytecode(bytes, "res://");
		ASSERT_TRUE(is_parse_result(err) || err == ERR_INVALID_DATA || err == ERR_FILE_CORRUPT);
		if (err == OK) {
			compiled_ok++;
			VXDump::tree(p.get_parse_tree());
		}
	}

	// the mutations are mild enough that some inputs stay valid
	EXPECT_GT(parsed_ok, SOURCE_ROUNDS / 20);
	EXPECT_GT(compiled_ok, BYTECODE_ROUNDS / 20);
}

} // namespace
