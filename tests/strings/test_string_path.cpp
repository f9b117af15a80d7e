#include <gtest/gtest.h>

#include "core/ustring.h"
#include "strings_env.h"

TEST(StringPath, AbsoluteAndResource) {
	struct Case {
		const char *path;
		bool abs, res;
	} cases[] = {
		{ "", false, false },
		{ "/", true, false },
		{ "\\", true, false },
		{ "a", false, false },
		{ "/usr/lib", true, false },
		{ "\\share\\x", true, false },
		{ "C:/Games", true, false },
		{ "c:\\Games", true, false },
		{ "res://icon.png", true, true },
		{ "res://scene.tscn::3", true, false }, // a sub-resource is not a file
		{ "user://save.dat", true, false },
		{ "dir/file.txt", false, false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.path).is_abs_path(), c.abs) << c.path;
		EXPECT_EQ(String(c.path).is_rel_path(), !c.abs) << c.path;
		EXPECT_EQ(String(c.path).is_resource_file(), c.res) << c.path;
	}
}

TEST(StringPath, Pieces) {
	struct Case {
		const char *path, *base_dir, *file, *ext, *base;
	} cases[] = {
		{ "res://a/b.png", "res://a", "b.png", "png", "res://a/b" },
		{ "/x", "/", "x", "/x", "/x" },
		{ "res://icon.png", "res://", "icon.png", "png", "res://icon" },
		{ "a.b.c", "", "a.b.c", "c", "a.b" },
		{ "abc", "", "abc", "abc", "abc" },
		{ "/usr/lib/x.so", "/usr/lib", "x.so", "so", "/usr/lib/x" },
		{ "dir\\sub\\f.txt", "dir\\sub", "f.txt", "txt", "dir\\sub\\f" },
		{ "user://saves/", "user://saves", "", "user://saves/", "" }, // no '.': the whole text
		{ "C:/Games/x.exe", "C:/Games", "x.exe", "exe", "C:/Games/x" },
	};
	for (const Case &c : cases) {
		String p = c.path;
		EXPECT_EQ(u8(p.get_base_dir()), c.base_dir) << c.path;
		EXPECT_EQ(u8(p.get_file()), c.file) << c.path;
		EXPECT_EQ(u8(p.extension()), c.ext) << c.path;
		// An empty base in the table means that basename() is not checked for that row.
		if (*c.base) {
			EXPECT_EQ(u8(p.basename()), c.base) << c.path;
		}
	}
}

// One '/' is put between the parts, but not when the left side already ends in one.
TEST(StringPath, PlusFile) {
	EXPECT_EQ(u8(String("res://a").plus_file("b.png")), "res://a/b.png");
	EXPECT_EQ(u8(String("res://").plus_file("b.png")), "res://b.png");
	EXPECT_EQ(u8(String("/").plus_file("etc")), "/etc");
	EXPECT_EQ(u8(String("dir").plus_file("sub/f")), "dir/sub/f");
}

// The prefix is set aside and keeps its own slashes, while the rest is joined again with '/'. That
// is why \a\b\..\c becomes \a/c. A ".." removes the part before it and is dropped when there is
// none, so a/b/../../.. ends up empty.
TEST(StringPath, SimplifyPath) {
	struct Case {
		const char *path, *expect;
	} cases[] = {
		{ "res://a/./b/../c", "res://a/c" },
		{ "res://../a", "res://a" }, // a leading ".." is dropped: never above the root
		{ "user://x//y///z", "user://x/y/z" },
		{ "local://a/b/..", "local://a" },
		{ "/usr/../etc/./passwd", "/etc/passwd" },
		{ "\\a\\b\\..\\c", "\\a/c" },
		{ "C:\\Games\\..\\Tools\\x", "C:\\Tools/x" },
		{ "C:/a/./b", "C:/a/b" },
		{ "a/b/../../..", "" },
		{ "./a/./", "a" },
		{ "", "" },
		{ "dir/with:colon/x", "dir/with:colon/x" }, // a ':' after the first '/' is no drive
	};
	for (const Case &c : cases)
		EXPECT_EQ(u8(String(c.path).simplify_path()), c.expect) << c.path;
}

// Both sides of path_to() are directories and the result ends in '/'. From /usr/lib to
// /usr/share/doc the shared part is /usr, so one ".." leaves lib and share/doc/ is added.
TEST(StringPath, RelativePaths) {
	struct Case {
		const char *from, *to, *expect;
	} cases[] = {
		{ "res://a/b", "res://a/c", "../c/" },
		{ "res://a", "res://a/b/c", "b/c/" },
		{ "res://a/b", "res://a/b", "./" },
		{ "/usr/lib", "/usr/share/doc", "../share/doc/" },
		{ "C:/x/y", "C:/x/z", "../z/" },
		{ "C:/x", "D:/x", "D:/x" }, // other drive: no relative path
	};
	for (const Case &c : cases)
		EXPECT_EQ(u8(String(c.from).path_to(c.to)), c.expect) << c.from << " -> " << c.to;
	EXPECT_EQ(u8(String("res://scenes/main.tscn").path_to_file("res://art/icon.png")), "../art/icon.png");
	EXPECT_EQ(u8(String("res://main.tscn").path_to_file("res://icon.png")), "./icon.png");
}

TEST(StringPath, PlusFileKeepsRelativePathsRelative) {
	EXPECT_EQ(u8(String().plus_file("a.txt")), "a.txt"); // not "/a.txt"
}
