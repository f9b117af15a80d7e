/*
 * Registers ZIP fixtures with PackedData and reads their entries through the ordinary FileAccess
 * and DirAccessPack interfaces. The long entry is rebuilt in memory from long_line, which gives
 * both the expected text and the arithmetic for the seek test. The remaining tests check that
 * refused archives leave the file count unchanged and that both the extension and the content
 * decide what is accepted. PackedData is a singleton shared by these tests, so counts are compared
 * before and after, not with fixed numbers.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "tests/files/files_test_env.h"
#include "tests/harness/error_capture.h"

using namespace files_test;

namespace {

std::string long_line(int i) {
	char buf[64];
	snprintf(buf, sizeof(buf), "line %05d of a long compressible file\n", i);
	return buf;
}

std::string read_entry(const char *p_path) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return "<cannot open>";
	std::string out;
	uint8_t buf[1000];
	int n;
	while ((n = f->get_buffer(buf, sizeof(buf))) > 0)
		out.append((const char *)buf, n);
	memdelete(f);
	return out;
}

} // namespace

TEST(ZipPack, ReadsArchivesMadeByTheZipTool) {
	const char *archives[] = { "zip_stored.zip", "zip_deflated.zip" };
	std::string long_text;
	for (int i = 0; i < 1000; i++)
		long_text += long_line(i);
	for (const char *a : archives) {
		ASSERT_EQ(PackedData::get_singleton()->add_pack(S(fixture(a))), OK) << a;
		EXPECT_EQ(read_entry("res://top.txt"), "stored text\n") << a;
		EXPECT_EQ(read_entry("res://zdir/inner.txt"), "inside a directory\n") << a;
		EXPECT_EQ(read_entry("res://zdir/sub/long.txt"), long_text) << a;
		EXPECT_FALSE(PackedData::get_singleton()->has_path("res://zdir/")) << "directory entries are not files";

		DirAccessPack da;
		EXPECT_EQ(da.change_dir("res://zdir"), OK);
		EXPECT_TRUE(da.dir_exists("sub"));
		EXPECT_TRUE(da.file_exists("inner.txt"));
	}
}

TEST(ZipPack, SeeksInsideACompressedEntry) {
	ASSERT_EQ(PackedData::get_singleton()->add_pack(S(fixture("zip_deflated.zip"))), OK);
	FileAccess *f = FileAccess::open("res://zdir/sub/long.txt", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	const int L = (int)long_line(0).size();
	EXPECT_EQ(f->get_len(), (uint64_t)(1000 * L));
	int lines[] = { 900, 3, 500, 0, 999, 2 }; // forward and back
	for (int i : lines) {
		f->seek((uint64_t)i * L);
		EXPECT_EQ(f->get_pos(), (uint64_t)i * L);
		EXPECT_EQ(s(f->get_line()) + "\n", long_line(i)) << i;
	}
	// Asking for 10 bytes with 5 left must give a short read and set the end-of-file state.
	f->seek_end(-5);
	uint8_t buf[10];
	EXPECT_EQ(f->get_buffer(buf, 10), 5);
	EXPECT_TRUE(f->eof_reached());
	{
		ErrorCapture ec;
		f->store_8(1);
		EXPECT_EQ(ec.last(), "Method/Function Failed.");
		EXPECT_EQ(f->reopen("res://zdir/sub/long.txt", FileAccess::WRITE), FAILED);
		EXPECT_EQ(ec.last(), "Condition ' p_mode_flags & FileAccess::WRITE ' is true. returned: FAILED");
	}
	memdelete(f);
}

TEST(ZipPack, HostileArchivesAddNothing) {
	const char *archives[] = { "zip_hostile_parent.zip", "zip_hostile_inner_parent.zip", "zip_hostile_absolute.zip",
		"zip_hostile_backslash.zip", "zip_hostile_drive.zip", "zip_hostile_dir.zip" };
	for (const char *a : archives) {
		int before = PackedData::get_singleton()->get_file_count();
		ErrorCapture ec;
		// One bad entry name refuses the whole archive, so not even good.txt may become visible.
		EXPECT_EQ(PackedData::get_singleton()->add_pack(S(fixture(a))), ERR_FILE_UNRECOGNIZED) << a;
		EXPECT_EQ(PackedData::get_singleton()->get_file_count(), before) << a;
		EXPECT_FALSE(PackedData::get_singleton()->has_path("res://good.txt")) << a;
	}
}

TEST(ZipPack, OnlyZipExtensionsAndRealArchives) {
	// the same bytes under another extension are not tried as ZIP
	std::string renamed = temp_dir() + "/archive.dat";
	write_file(renamed, read_file(fixture("zip_stored.zip")));
	EXPECT_EQ(PackedData::get_singleton()->add_pack(S(renamed)), ERR_FILE_UNRECOGNIZED);
	// The extension check ignores case and accepts pcz as well as zip.
	std::string upper = temp_dir() + "/ARCHIVE.PCZ";
	write_file(upper, read_file(fixture("zip_stored.zip")));
	EXPECT_EQ(PackedData::get_singleton()->add_pack(S(upper)), OK);
	// a truncated archive and a text file named .zip are refused
	std::vector<uint8_t> zip = read_file(fixture("zip_deflated.zip"));
	// A ZIP file keeps its central directory at the end, so cutting off the second half removes
	// the list of entries.
	zip.resize(zip.size() / 2);
	std::string cut = temp_dir() + "/cut.zip";
	write_file(cut, zip);
	EXPECT_EQ(PackedData::get_singleton()->add_pack(S(cut)), ERR_FILE_UNRECOGNIZED);
	std::string text = temp_dir() + "/text.zip";
	write_text(text, "not an archive");
	EXPECT_EQ(PackedData::get_singleton()->add_pack(S(text)), ERR_FILE_UNRECOGNIZED);
}
