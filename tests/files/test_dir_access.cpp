#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "tests/files/files_test_env.h"

using namespace files_test;

namespace {

// A project directory that "res://" resolves to, with a sibling outside it.
struct Project {
	std::string base;
	std::string root;
	std::string outside;
	Project() {
		base = make_temp_dir();
		root = base + "/project";
		outside = base + "/outside";
		mkdir(root.c_str(), 0700);
		mkdir(outside.c_str(), 0700);
		write_text(outside + "/keep.txt", "keep");
		EXPECT_EQ(chdir(root.c_str()), 0);
	}
	~Project() {
		// The process has to leave the tree before it is deleted, or it would be left in a working
		// directory that no longer exists.
		EXPECT_EQ(chdir(temp_dir().c_str()), 0);
		std::string cmd = "rm -rf '" + base + "'";
		EXPECT_EQ(system(cmd.c_str()), 0);
	}
};

// Returns the current directory's entries sorted, because the order on disk isn't fixed.
// Directories get a trailing slash, so one comparison checks both names and kinds.
std::vector<std::string> list(DirAccess *da) {
	std::vector<std::string> out;
	EXPECT_EQ(da->list_dir_begin(), OK);
	String n = da->get_next();
	while (n != String()) {
		if (n != "." && n != "..")
			out.push_back(s(n) + (da->current_is_dir() ? "/" : ""));
		// This has to follow the current_is_dir() call, which refers to the entry returned last.
		n = da->get_next();
	}
	da->list_dir_end();
	std::sort(out.begin(), out.end());
	return out;
}

} // namespace

TEST(DirAccess, ListsMakesAndRemoves) {
	Project p;
	DirAccess *da = DirAccess::open("res://");
	ASSERT_NE(da, nullptr);
	EXPECT_EQ(da->make_dir_recursive("a/b/c"), OK);
	EXPECT_EQ(da->make_dir_recursive("a/b/c"), OK) << "existing parts are fine";
	// Unlike the recursive call, plain make_dir() reports a directory that is already there.
	EXPECT_EQ(da->make_dir("a"), ERR_ALREADY_EXISTS);
	write_text(p.root + "/a/file.txt", "x");
	EXPECT_EQ(da->change_dir("a"), OK);
	EXPECT_EQ(s(da->get_current_dir()), p.root + "/a");
	EXPECT_EQ(list(da), (std::vector<std::string>{ "b/", "file.txt" }));
	EXPECT_TRUE(da->file_exists("file.txt"));
	EXPECT_FALSE(da->file_exists("b"));
	EXPECT_TRUE(da->dir_exists("b"));
	EXPECT_TRUE(da->dir_exists("res://a/b/c"));
	EXPECT_EQ(da->copy("file.txt", "copy.txt"), OK);
	EXPECT_EQ(read_file(p.root + "/a/copy.txt"), bytes("x"));
	EXPECT_EQ(da->rename("copy.txt", "moved.txt"), OK);
	EXPECT_TRUE(da->file_exists("moved.txt"));
	EXPECT_EQ(da->remove("moved.txt"), OK);
	EXPECT_FALSE(da->file_exists("moved.txt"));
	EXPECT_EQ(da->change_dir("nope"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(s(da->get_current_dir()), p.root + "/a") << "a failed change keeps the directory";
	EXPECT_GT(da->get_space_left(), 0u);
	memdelete(da);
	EXPECT_TRUE(DirAccess::exists("res://a/b"));
	EXPECT_FALSE(DirAccess::exists("res://a/zzz"));
}

TEST(DirAccess, EveryOperationStaysInsideTheRoot) {
	Project p;
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_RESOURCES);
	ASSERT_NE(da, nullptr);
	EXPECT_EQ(s(da->get_current_dir()), p.root) << "a fresh access starts at its root";

	const char *escapes[] = { "..", "../outside", "res://..", "res://../outside", "res://a/../../outside", p.outside.c_str(), "/" };
	for (const char *e : escapes) {
		EXPECT_EQ(da->change_dir(e), ERR_FILE_BAD_PATH) << e;
		EXPECT_EQ(da->make_dir(String(e) + "/new"), ERR_FILE_BAD_PATH) << e;
		// For the entries that name the outside directory, it and its keep.txt really exist, so
		// false comes from the root check and not from absence.
		EXPECT_FALSE(da->dir_exists(e)) << e;
		EXPECT_FALSE(da->file_exists(String(e) + "/keep.txt")) << e;
		EXPECT_EQ(da->remove(String(e) + "/keep.txt"), ERR_FILE_BAD_PATH) << e;
		EXPECT_EQ(da->rename(String(e) + "/keep.txt", "stolen.txt"), ERR_FILE_BAD_PATH) << e;
		EXPECT_EQ(da->copy(String(e) + "/keep.txt", "stolen.txt"), ERR_FILE_BAD_PATH) << e;
	}
	EXPECT_EQ(s(da->get_current_dir()), p.root);
	EXPECT_EQ(read_file(p.outside + "/keep.txt"), bytes("keep"));
	EXPECT_FALSE(path_exists(p.root + "/stolen.txt"));
	// a sibling that shares the root's name as a prefix is still outside
	std::string sibling = p.root + "2";
	mkdir(sibling.c_str(), 0700);
	// With a root of /x/project the sibling is /x/project2. Comparing only the leading characters
	// would accept it, so the check must also respect the path separator.
	EXPECT_EQ(da->change_dir(sibling.c_str()), ERR_FILE_BAD_PATH);
	memdelete(da);

	Error err = OK;
	EXPECT_EQ(DirAccess::open("res://../outside", &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_BAD_PATH);
}

TEST(DirAccess, EraseContentsDoesNotFollowLinks) {
	Project p;
	mkdir((p.root + "/tree").c_str(), 0700);
	mkdir((p.root + "/tree/sub").c_str(), 0700);
	write_text(p.root + "/tree/sub/f.txt", "f");
	write_text(p.root + "/tree/g.txt", "g");
	ASSERT_EQ(symlink(p.outside.c_str(), (p.root + "/tree/link").c_str()), 0);

	DirAccess *da = DirAccess::open("res://tree");
	ASSERT_NE(da, nullptr);
	// The link itself has to be removed as an entry. Following it would empty the outside
	// directory and take keep.txt along.
	EXPECT_EQ(da->erase_contents_recursive(), OK);
	EXPECT_EQ(list(da), std::vector<std::string>{});
	memdelete(da);
	EXPECT_EQ(read_file(p.outside + "/keep.txt"), bytes("keep")) << "the link's target survives";
}
