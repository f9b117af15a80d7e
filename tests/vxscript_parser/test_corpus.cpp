#include <gtest/gtest.h>

#include "modules/vxscript/vx_dump.h"
#include "modules/vxscript/vx_parser.h"
#include "tests/harness/error_capture.h"
#include "tests/vxscript_parser/vxscript_test.h"

#include <stdlib.h>

#include <fstream>

// The corpus: one script per language feature (tests/fixtures/vxscript/
// corpus/*.vx), each with its tree (<name>.tree) as written by VXDump and
// reviewed by hand. VX_WRITE_GOLDEN=1 writes the .tree files of the current
// parser instead of comparing, for reviewing a change line by line.

namespace {

std::vector<std::string> corpus() {
	return fixture_files("corpus", ".vx");
}

std::string tree_of(VXParser &p_parser, int p_flags) {
	return to_std(VXDump::tree(p_parser.get_parse_tree(), p_flags));
}

class CorpusTest : public ::testing::Test {
protected:
	void SetUp() override {
		write_res_file("present.vxtestres", "x");
	}
};

TEST_F(CorpusTest, ScriptsParseToTheirGoldenTrees) {
	std::vector<std::string> files = corpus();
	ASSERT_GE(files.size(), 10u);
	bool write = getenv("VX_WRITE_GOLDEN") != nullptr;
	for (const std::string &f : files) {
		VXParser p;
		Error err = p.parse(from_std(read_fixture("corpus/" + f)), "res://", false, from_std("res://corpus/" + f));
		ASSERT_EQ(err, OK) << f << ": " << to_std(p.get_error()) << " at " << p.get_error_line() << ":" << p.get_error_column();
		std::string tree = tree_of(p, VXDump::DUMP_POSITIONS);
		std::string golden_name = "corpus/" + f.substr(0, f.size() - 3) + ".tree";
		if (write) {
			std::ofstream(fixture_path(golden_name), std::ios::binary) << tree;
			continue;
		}
		EXPECT_EQ(tree, read_fixture(golden_name)) << f;
	}
}

// Source, then ".vxc", then parse_bytecode: the same tree. Columns are not
// stored in compiled files, and constants keep the binary value encoding's
// single-precision reals.
TEST_F(CorpusTest, CompiledFilesParseToTheSameTrees) {
	for (const std::string &f : corpus()) {
		String source = from_std(read_fixture("corpus/" + f));
		VXParser from_text;
		ASSERT_EQ(from_text.parse(source, "res://"), OK) << f;
		Vector<uint8_t> bytes = VXTokenizerBuffer::parse_code_string(source);
		ASSERT_GT(bytes.size(), 24) << f;
		VXParser from_bytes;
		ASSERT_EQ(from_bytes.parse_bytecode(bytes, "res://"), OK) << f << ": " << to_std(from_bytes.get_error());
		const int flags = VXDump::DUMP_LINES | VXDump::DUMP_SINGLE_PRECISION;
		EXPECT_EQ(tree_of(from_bytes, flags), tree_of(from_text, flags)) << f;
		EXPECT_EQ(from_bytes.is_tool_script(), from_text.is_tool_script()) << f;
	}
}

// Errors in compiled files carry the line of the token at fault.
TEST_F(CorpusTest, CompiledFilesReportErrorLines) {
	Vector<uint8_t> bytes = VXTokenizerBuffer::parse_code_string(from_std("var a = 1\n\nfunc f():\n\tvar b = a +\n"));
	VXParser p;
	EXPECT_EQ(p.parse_bytecode(bytes), ERR_PARSE_ERROR);
	EXPECT_EQ(to_std(p.get_error()), "Error parsing expression, misplaced: '\\n'");
	EXPECT_EQ(p.get_error_line(), 4);
	EXPECT_EQ(p.get_error_column(), 0);
}

Error parse_quietly(VXParser &p_parser, const Vector<uint8_t> &p_bytes) {
	ErrorCapture ec;
	return p_parser.parse_bytecode(p_bytes, "res://");
}

// Every prefix of every compiled corpus file, and every byte inverted: the
// file is refused or it parses (to a tree or a parse error); never more.
TEST_F(CorpusTest, TruncatedAndFlippedCompiledFiles) {
	int refused = 0, parsed = 0;
	for (const std::string &f : corpus()) {
		Vector<uint8_t> bytes = VXTokenizerBuffer::parse_code_string(from_std(read_fixture("corpus/" + f)));
		ASSERT_GT(bytes.size(), 24) << f;
		for (int len = 0; len < bytes.size(); len++) {
			Vector<uint8_t> cut = bytes;
			cut.resize(len);
			VXParser p;
			Error err = parse_quietly(p, cut);
			ASSERT_TRUE(err == ERR_INVALID_DATA || err == ERR_PARSE_ERROR || err == OK) << f << " cut at " << len;
			// a file cut short always loses its last token words
			EXPECT_EQ(err, ERR_INVALID_DATA) << f << " cut at " << len;
			refused++;
		}
		for (int i = 0; i < bytes.size(); i++) {
			for (uint8_t mask : { (uint8_t)0xFF, (uint8_t)0x01, (uint8_t)0x80 }) {
				Vector<uint8_t> flipped = bytes;
				flipped.set(i, flipped[i] ^ mask);
				VXParser p;
				Error err = parse_quietly(p, flipped);
				ASSERT_TRUE(err == ERR_INVALID_DATA || err == ERR_PARSE_ERROR || err == OK) << f << " flipped at " << i;
				if (err == ERR_INVALID_DATA)
					refused++;
				else
					parsed++;
			}
		}
	}
	EXPECT_GT(refused, 0);
	EXPECT_GT(parsed, 0);
}

} // namespace
