#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/harness/run_process.h"

// The export options of the real binary: a project folder written as a
// pack and as an executable with the pack appended; the exported game
// starts with no arguments, from any folder. What is left out of a pack,
// and what an export refuses to do, leaving no destination behind.

static const char *const expected_line = "export game: hello, level one";

static std::string fixture_project() {
	return std::string(VEXEL_TEST_FIXTURES) + "/projects/export_game";
}

static bool exists(const std::string &p_path) {
	struct stat st;
	return lstat(p_path.c_str(), &st) == 0;
}

static void copy_tree(const std::string &p_from, const std::string &p_to) {
	ASSERT_EQ(run_process("/bin/cp", { "-R", p_from, p_to }).exit_code, 0);
}

// A copy of the fixture project with everything an export must leave out:
// version control, build folders, import caches and side files, and links
// (one to a file outside the project, one to a folder outside it).
static std::string junk_project(const std::string &p_dir) {
	std::string game = p_dir + "/game";
	copy_tree(fixture_project(), game);
	EXPECT_EQ(mkdir((game + "/.git").c_str(), 0755), 0);
	EXPECT_TRUE(write_file(game + "/.git/HEAD", "ref: refs/heads/main\n"));
	EXPECT_EQ(mkdir((game + "/build").c_str(), 0755), 0);
	EXPECT_TRUE(write_file(game + "/build/junk.o", "junk"));
	EXPECT_EQ(mkdir((game + "/.import").c_str(), 0755), 0);
	EXPECT_TRUE(write_file(game + "/.import/cache", "cache"));
	EXPECT_TRUE(write_file(game + "/levels/one.png.import", "side file"));
	EXPECT_TRUE(write_file(p_dir + "/secret.txt", "outside the project"));
	EXPECT_EQ(symlink((p_dir + "/secret.txt").c_str(), (game + "/secret.txt").c_str()), 0);
	EXPECT_EQ(mkdir((p_dir + "/outside").c_str(), 0755), 0);
	EXPECT_TRUE(write_file(p_dir + "/outside/more.tres", "x"));
	EXPECT_EQ(symlink((p_dir + "/outside").c_str(), (game + "/linked").c_str()), 0);
	return game;
}

// The paths in a pack's index (the pack starting at p_start in the file).
static std::set<std::string> pack_paths(const std::string &p_file, long p_start = 0) {
	std::set<std::string> paths;
	FILE *f = fopen(p_file.c_str(), "rb");
	if (!f)
		return paths;
	fseek(f, p_start, SEEK_SET);
	char magic[4] = {};
	uint32_t header[21] = {};
	if (fread(magic, 1, 4, f) == 4 && std::string(magic, 4) == "VXPC" && fread(header, 4, 21, f) == 21) {
		uint32_t count = header[20];
		for (uint32_t i = 0; i < count && i < 1000; i++) {
			uint32_t len = 0;
			if (fread(&len, 4, 1, f) != 1 || len > 4096)
				break;
			std::string path(len, '\0');
			uint8_t rest[32];
			if (fread(&path[0], 1, len, f) != len || fread(rest, 1, 32, f) != 32)
				break;
			paths.insert(path);
		}
	}
	fclose(f);
	return paths;
}

// Where a pack appended to p_file starts (-1: none).
static long appended_pack_start(const std::string &p_file) {
	FILE *f = fopen(p_file.c_str(), "rb");
	if (!f)
		return -1;
	fseek(f, 0, SEEK_END);
	long len = ftell(f);
	char tail[12] = {};
	fseek(f, len - 12, SEEK_SET);
	long start = -1;
	if (fread(tail, 1, 12, f) == 12 && std::string(tail + 8, 4) == "VXPC") {
		uint64_t d;
		memcpy(&d, tail, 8);
		start = len - 12 - long(d);
	}
	fclose(f);
	return start;
}

static const std::set<std::string> expected_paths = {
	"res://engine.cfg", "res://greeting.tres", "res://levels/one.tres", "res://main.tscn", "res://main.vx"
};

TEST(Export, APackAndAnExecutableOfTheProjectHoldExactlyItsFiles) {
	std::string dir = make_temp_dir("vexel-export");
	std::string game = junk_project(dir);
	ProcessResult r = run_vexel({ "-path", game, "-export_pack", dir + "/game.pck", "-export_exe", dir + "/mygame" });
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_NE(r.out.find("Exported 5 files to " + dir + "/game.pck"), std::string::npos) << r.out;
	EXPECT_EQ(pack_paths(dir + "/game.pck"), expected_paths);
	long start = appended_pack_start(dir + "/mygame");
	ASSERT_GT(start, 0);
	EXPECT_EQ(pack_paths(dir + "/mygame", start), expected_paths);
	struct stat st;
	ASSERT_EQ(stat((dir + "/mygame").c_str(), &st), 0);
	EXPECT_TRUE(st.st_mode & S_IXUSR);
	EXPECT_FALSE(exists(dir + "/mygame.export-tmp"));
	EXPECT_FALSE(exists(dir + "/game.pck.export-tmp"));
	if (!::testing::Test::HasFailure())
		remove_tree(dir);
}

TEST(Export, TheExportedExecutableRunsItsGameWithNoArguments) {
	std::string dir = make_temp_dir("vexel-export");
	std::string elsewhere = dir + "/elsewhere";
	ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
	// A relative destination is taken from the folder vexel starts in, not
	// from the project folder -path changes to.
	ProcessOptions in_dir;
	in_dir.cwd = dir;
	ProcessResult r = run_vexel({ "-path", fixture_project(), "-export_exe", "mygame" }, in_dir);
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	ASSERT_TRUE(exists(dir + "/mygame"));
	// Double-click style: no arguments, another folder, no display.
	ProcessOptions o;
	o.cwd = elsewhere;
	o.env_unset = { "DISPLAY", "WAYLAND_DISPLAY" };
	o.env_set = { "XDG_DATA_HOME=" + dir };
	r = run_process(dir + "/mygame", {}, o);
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_NE(r.out.find(expected_line), std::string::npos) << r.out << r.err;
	if (!::testing::Test::HasFailure())
		remove_tree(dir);
}

TEST(Export, ThePackRunsAsTheMainPackAndBesideTheExecutable) {
	std::string dir = make_temp_dir("vexel-export");
	ProcessResult r = run_vexel({ "-path", fixture_project(), "-export_pack", dir + "/game.pck" });
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	ProcessOptions o;
	o.cwd = dir;
	o.env_set = { "XDG_DATA_HOME=" + dir };
	r = run_vexel({ "-nowindow", "-main_pack", dir + "/game.pck" }, o);
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_NE(r.out.find(expected_line), std::string::npos) << r.out << r.err;
	// An exported executable used as the template gets its own pack cut off
	// first: the result holds one pack, of the new project.
	r = run_vexel({ "-path", fixture_project(), "-export_exe", dir + "/first" });
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	r = run_vexel({ "-path", fixture_project(), "-export_exe", dir + "/second", "-export_template", dir + "/first" });
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	struct stat a, b;
	ASSERT_EQ(stat((dir + "/first").c_str(), &a), 0);
	ASSERT_EQ(stat((dir + "/second").c_str(), &b), 0);
	EXPECT_EQ(a.st_size, b.st_size);
	if (!::testing::Test::HasFailure())
		remove_tree(dir);
}

struct RefusalCase {
	const char *name;
	// Arguments after "-path <project>"; "@" stands for the temp folder,
	// "%" for the project.
	std::vector<std::string> args;
	const char *message;
	const char *untouched; // a file that must be as it was ("@/old")
};

static std::string expand(const std::string &p_arg, const std::string &p_dir, const std::string &p_game) {
	std::string s = p_arg;
	for (size_t at; (at = s.find('@')) != std::string::npos;)
		s.replace(at, 1, p_dir);
	for (size_t at; (at = s.find('%')) != std::string::npos;)
		s.replace(at, 1, p_game);
	return s;
}

class ExportRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ExportRefusal, FailsWithAMessageAndWritesNothing) {
	const RefusalCase &c = GetParam();
	std::string dir = make_temp_dir("vexel-export");
	std::string game = dir + "/game";
	copy_tree(fixture_project(), game);
	ASSERT_TRUE(write_file(dir + "/old", "previous export"));
	ASSERT_EQ(mkdir((dir + "/adir").c_str(), 0755), 0);
	std::vector<std::string> args = { "-path", game };
	for (const std::string &a : c.args)
		args.push_back(expand(a, dir, game));
	ProcessResult r = run_vexel(args);
	EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
	EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
	if (c.untouched)
		EXPECT_EQ(read_file(expand(c.untouched, dir, game)), "previous export");
	EXPECT_FALSE(exists(dir + "/new"));
	EXPECT_FALSE(exists(game + "/x.pck"));
	EXPECT_FALSE(exists(dir + "/old.export-tmp"));
	EXPECT_FALSE(exists(dir + "/new.export-tmp"));
	EXPECT_FALSE(exists(dir + "/nope/new"));
	if (!::testing::Test::HasFailure())
		remove_tree(dir);
}

INSTANTIATE_TEST_SUITE_P(Table, ExportRefusal,
		::testing::Values(
				RefusalCase{ "inside_the_project", { "-export_pack", "%/x.pck" }, "the destination must lie outside the project folder", nullptr },
				RefusalCase{ "the_template_itself", { "-export_exe", "@/old", "-export_template", "@/old" }, "the destination is the template itself", "@/old" },
				RefusalCase{ "missing_template", { "-export_exe", "@/new", "-export_template", "@/none" }, "no such export template", nullptr },
				RefusalCase{ "bad_template_keeps_old", { "-export_exe", "@/old", "-export_template", "@/none" }, "no such export template", "@/old" },
				RefusalCase{ "a_folder", { "-export_pack", "@/adir" }, "the destination exists and is not a plain file", nullptr },
				RefusalCase{ "no_such_folder", { "-export_pack", "@/nope/new" }, "bad destination", nullptr }),
		[](const ::testing::TestParamInfo<RefusalCase> &p_info) { return std::string(p_info.param.name); });

TEST(Export, AFolderWithoutAProjectIsRefused) {
	std::string dir = make_temp_dir("vexel-export");
	ASSERT_EQ(mkdir((dir + "/empty").c_str(), 0755), 0);
	ProcessOptions o;
	o.cwd = dir + "/empty";
	ProcessResult r = run_vexel({ "-export_pack", dir + "/new.pck" }, o);
	EXPECT_NE(r.exit_code, 0) << r.out << r.err;
	EXPECT_FALSE(exists(dir + "/new.pck"));
	remove_tree(dir);
}

TEST(Export, TheHelpListsTheExportOptions) {
	ProcessResult r = run_vexel({ "-h" });
	for (const char *opt : { "-export_pack <file>", "-export_exe <file>", "-export_template <exe>" })
		EXPECT_NE(r.out.find(opt), std::string::npos) << opt << "\n"
													   << r.out;
}
