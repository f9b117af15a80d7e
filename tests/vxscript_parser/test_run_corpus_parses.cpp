#include <gtest/gtest.h>

#include "modules/vxscript/vx_parser.h"
#include "tests/vxscript_parser/vxscript_test.h"

// The programs that tests/vxscript_run runs through the vexel binary
// (tests/fixtures/vxscript/programs, its lib/ folder, the error snippets in
// tests/fixtures/vxscript/errors and the scripts of the script_game
// project) must at least parse with today's front end, so a syntax slip in
// them shows up before there is anything to run them.

namespace {

void expect_folder_parses(const std::string &p_folder, size_t p_minimum) {
	std::vector<std::string> files = fixture_files(p_folder, ".vx");
	EXPECT_GE(files.size(), p_minimum) << p_folder;
	for (const std::string &f : files) {
		VXParser p;
		Error err = p.parse(from_std(read_fixture(p_folder + "/" + f)), "res://", false, from_std("res://" + f));
		EXPECT_EQ(err, OK) << p_folder << "/" << f << ": " << to_std(p.get_error()) << " at " << p.get_error_line() << ":" << p.get_error_column();
	}
}

TEST(RunCorpusParses, Programs) {
	expect_folder_parses("programs", 14u);
}

TEST(RunCorpusParses, ProgramLibrary) {
	expect_folder_parses("programs/lib", 2u);
}

TEST(RunCorpusParses, ErrorSnippets) {
	expect_folder_parses("errors", 30u);
}

TEST(RunCorpusParses, ScriptGameProject) {
	expect_folder_parses("../projects/script_game", 2u);
}

// Every program has its golden output and every snippet its expected error.
TEST(RunCorpusParses, EveryScriptHasItsGoldenFile) {
	for (const std::string &f : fixture_files("programs", ".vx"))
		EXPECT_FALSE(read_fixture("programs/" + f.substr(0, f.size() - 3) + ".out").empty()) << f;
	for (const std::string &f : fixture_files("errors", ".vx")) {
		std::string base = "errors/" + f.substr(0, f.size() - 3);
		EXPECT_EQ(read_fixture(base + ".err").rfind("SCRIPT ERROR: ", 0), 0u) << f;
		EXPECT_EQ(read_fixture(base + ".out"), "after\n") << f;
	}
}

} // namespace
