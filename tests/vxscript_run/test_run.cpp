#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/run_process.h"

// Runs VXScript programs through the real vexel binary:
//   - every tests/fixtures/vxscript/programs/<name>.vx with
//     "-path <programs> -nowindow -s res://<name>.vx"; standard output must
//     be <name>.out exactly and no script error may be reported;
//   - every run-time error snippet tests/fixtures/vxscript/errors/<name>.vx:
//     standard error must hold the two lines of <name>.err (the message, then
//     "At: file:line") exactly once, and standard output is <name>.out;
//   - the script_game project (tests/fixtures/projects/script_game) runs
//     and prints trace.out.

namespace {

std::string fixtures(const std::string &p_relative) {
	return std::string(VEXEL_TEST_FIXTURES) + "/" + p_relative;
}

std::vector<std::string> scripts_in(const std::string &p_folder) {
	std::vector<std::string> out;
	DIR *d = opendir(fixtures(p_folder).c_str());
	if (!d)
		return out;
	while (struct dirent *e = readdir(d)) {
		std::string n = e->d_name;
		if (n.size() > 3 && n.compare(n.size() - 3, 3, ".vx") == 0)
			out.push_back(n.substr(0, n.size() - 3));
	}
	closedir(d);
	std::sort(out.begin(), out.end());
	return out;
}

size_t count_of(const std::string &p_text, const std::string &p_what) {
	size_t n = 0;
	for (size_t at = p_text.find(p_what); at != std::string::npos; at = p_text.find(p_what, at + p_what.size()))
		n++;
	return n;
}

class ScriptRun : public ::testing::TestWithParam<std::string> {
protected:
	std::string data_home;
	ProcessOptions options;

	void SetUp() override {
		data_home = make_temp_dir("vexel-vxrun");
		ASSERT_FALSE(data_home.empty());
		options.env_set.push_back("XDG_DATA_HOME=" + data_home);
		options.cwd = data_home;
		options.timeout_ms = 30000;
	}
	void TearDown() override {
		remove_tree(data_home);
	}
	ProcessResult run_script(const std::string &p_project, const std::string &p_name) {
		return run_vexel({ "-path", p_project, "-nowindow", "-s", "res://" + p_name + ".vx" }, options);
	}
};

std::string test_name(const ::testing::TestParamInfo<std::string> &p_info) {
	return p_info.param;
}

class ProgramRun : public ScriptRun {};

TEST_P(ProgramRun, PrintsItsGoldenOutput) {
	const std::string name = GetParam();
	ProcessResult r = run_script(fixtures("vxscript/programs"), name);
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out) << name;
	EXPECT_EQ(r.exit_code, 0) << name << "\n" << r.err;
	EXPECT_EQ(r.out, read_file(fixtures("vxscript/programs/" + name + ".out"))) << name << "\n" << r.err;
	EXPECT_EQ(r.err.find("SCRIPT ERROR"), std::string::npos) << name << "\n" << r.err;
}

INSTANTIATE_TEST_SUITE_P(Corpus, ProgramRun, ::testing::ValuesIn(scripts_in("vxscript/programs")), test_name);

class ErrorRun : public ScriptRun {};

TEST_P(ErrorRun, ReportsTheErrorWhereItHappens) {
	const std::string name = GetParam();
	ProcessResult r = run_script(fixtures("vxscript/errors"), name);
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out) << name;
	EXPECT_EQ(r.exit_code, 0) << name << "\n" << r.err;
	const std::string expected = read_file(fixtures("vxscript/errors/" + name + ".err"));
	ASSERT_FALSE(expected.empty()) << name;
	EXPECT_EQ(count_of(r.err, "SCRIPT ERROR: "), 1u) << name << "\n" << r.err;
	EXPECT_NE(r.err.find(expected), std::string::npos) << name << "\nexpected:\n" << expected << "got:\n" << r.err;
	// The failing call returns nil and its caller goes on.
	EXPECT_EQ(r.out, read_file(fixtures("vxscript/errors/" + name + ".out"))) << name;
}

INSTANTIATE_TEST_SUITE_P(Snippets, ErrorRun, ::testing::ValuesIn(scripts_in("vxscript/errors")), test_name);

class ScriptGame : public ScriptRun {};

TEST_F(ScriptGame, NodesScriptsSignalsAndTimersTrace) {
	ProcessResult r = run_vexel({ "-path", fixtures("projects/script_game"), "-nowindow" }, options);
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.out, read_file(fixtures("projects/script_game/trace.out"))) << r.err;
	EXPECT_EQ(r.err.find("SCRIPT ERROR"), std::string::npos) << r.err;
}

} // namespace
