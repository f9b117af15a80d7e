#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include "core/io/file_access_pack.h"
#include "tests/files/files_test_env.h"
#include "tests/files/pack_builder.h"
#include "tests/harness/error_capture.h"

using namespace files_test;

namespace {

// The counter keeps names apart across tests. An entry is read from its pack file when it is
// opened, so overwriting a pack mounted earlier would change what its entries return.
std::string unique_path(const std::string &p_name) {
	static int n = 0;
	return temp_dir() + "/" + std::to_string(n++) + "_" + p_name;
}

std::string write_pack(const PackBuilder &p_pack, const std::string &p_name = "pack.pck") {
	std::string p = unique_path(p_name);
	write_file(p, p_pack.build());
	return p;
}

// Reads in pieces of 64 bytes until a read returns 0. The marker text for a failed open keeps it
// distinct from an empty file.
std::string read_all(const String &p_path) {
	Error err = OK;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f)
		return "<cannot open>";
	std::string out;
	uint8_t buf[64];
	int n;
	while ((n = f->get_buffer(buf, sizeof(buf))) > 0)
		out.append((const char *)buf, n);
	memdelete(f);
	return out;
}

} // namespace

TEST(Pack, MountsAndReadsEntries) {
	PackBuilder pb;
	pb.add("res://pk1/readme.txt", "hello pack");
	pb.add("res://pk1/data/level.bin", "LEVEL");
	std::string p = write_pack(pb);
	ASSERT_EQ(PackedData::get_singleton()->add_pack(S(p)), OK);
	EXPECT_TRUE(PackedData::get_singleton()->has_path("res://pk1/readme.txt"));
	EXPECT_TRUE(FileAccess::exists("res://pk1/data/level.bin"));
	EXPECT_EQ(read_all("res://pk1/readme.txt"), "hello pack");
	EXPECT_EQ(read_all("res://pk1/data/level.bin"), "LEVEL");
	// the key is the path text exactly as given
	EXPECT_FALSE(PackedData::get_singleton()->has_path("res://./pk1/readme.txt"));
}

TEST(Pack, ReadingPastTheEndOfAnEntry) {
	PackBuilder pb;
	pb.add("res://pk2/a.txt", "0123456789");
	// With a second entry in the pack, a read limited by the pack file instead of by the entry
	// could return foreign bytes.
	pb.add("res://pk2/b.txt", "after");
	ASSERT_EQ(PackedData::get_singleton()->add_pack(S(write_pack(pb))), OK);
	FileAccess *f = FileAccess::open("res://pk2/a.txt", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_len(), 10u);
	f->seek(6);
	uint8_t buf[10];
	EXPECT_EQ(f->get_buffer(buf, 10), 4);
	EXPECT_EQ(memcmp(buf, "6789", 4), 0);
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_pos(), 10u) << "the position moves by the bytes read";
	EXPECT_EQ(f->get_buffer(buf, 10), 0);
	// A seek beyond the end sets the flag at once, and the seek back to 10 - 3 = 7 clears it.
	// Seeking to 10 is still allowed; the read there returns 0.
	f->seek(12);
	EXPECT_TRUE(f->eof_reached());
	f->seek_end(-3);
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_8(), '7');
	EXPECT_EQ(f->get_pos(), 8u);
	f->seek(10);
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_TRUE(f->eof_reached());
	{
		ErrorCapture ec;
		f->store_8(1);
		EXPECT_EQ(ec.last(), "Method/Function Failed.");
		EXPECT_EQ(f->reopen("res://pk2/a.txt", FileAccess::READ), ERR_UNAVAILABLE);
		EXPECT_EQ(ec.last(), "Method/Function Failed, returning: ERR_UNAVAILABLE");
	}
	memdelete(f);
}

TEST(Pack, ShortReadsOfTheUnderlyingPackMoveByWhatWasRead) {
	PackBuilder pb;
	pb.add("res://pk3/big.bin", std::string(1000, 'x'));
	std::string p = write_pack(pb);
	ASSERT_EQ(PackedData::get_singleton()->add_pack(S(p)), OK);
	// the pack file shrinks after mounting: the entry now ends early
	std::vector<uint8_t> raw = read_file(p);
	// Removes the last 600 bytes of the entry's 1000. Opening still succeeds, because the index is
	// already in memory, and the read delivers the 400 bytes left.
	raw.resize(raw.size() - 600);
	write_file(p, raw);
	FileAccess *f = FileAccess::open("res://pk3/big.bin", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	std::vector<uint8_t> buf(1000);
	EXPECT_EQ(f->get_buffer(buf.data(), 1000), 400);
	EXPECT_EQ(f->get_pos(), 400u);
	EXPECT_TRUE(f->eof_reached());
	memdelete(f);
}

TEST(Pack, LaterPacksOverrideEarlierOnes) {
	PackBuilder a, b;
	a.add("res://pk4/shared.txt", "first");
	a.add("res://pk4/only_a.txt", "a");
	b.add("res://pk4/shared.txt", "second");
	ASSERT_EQ(PackedData::get_singleton()->add_pack(S(write_pack(a))), OK);
	ASSERT_EQ(PackedData::get_singleton()->add_pack(S(write_pack(b))), OK);
	// Only names present in both packs are replaced; the first pack keeps serving the others.
	EXPECT_EQ(read_all("res://pk4/shared.txt"), "second");
	EXPECT_EQ(read_all("res://pk4/only_a.txt"), "a");
}

TEST(Pack, AppendedToAnExecutable) {
	std::string exe(5000, '\x7f');
	PackBuilder pb;
	pb.add("res://pk5/main.txt", "from the executable");
	std::vector<uint8_t> file(exe.begin(), exe.end());
	// Offsets in the index count from the start of the whole file, so the builder is told that
	// 5000 bytes come before the pack.
	std::vector<uint8_t> pack = pb.build(file.size());
	file.insert(file.end(), pack.begin(), pack.end());
	// The trailer is the pack size in 8 bytes and then a four-byte mark. From the end of the file
	// it leads back to the start of the pack, so the size must not include the trailer.
	PackBuilder::put64(file, pack.size());
	file.insert(file.end(), { 'V', 'X', 'P', 'C' });
	std::string p = unique_path("game.exe");
	write_file(p, file);
	ASSERT_EQ(PackedData::get_singleton()->add_pack(S(p)), OK);
	EXPECT_EQ(read_all("res://pk5/main.txt"), "from the executable");

	// a plain file, and one whose trailer points nowhere, are not packs
	std::string plain = unique_path("plain.exe");
	write_file(plain, std::vector<uint8_t>(exe.begin(), exe.end()));
	EXPECT_EQ(PackedData::get_singleton()->add_pack(S(plain)), ERR_FILE_UNRECOGNIZED);
	std::vector<uint8_t> bad(exe.begin(), exe.end());
	// A size near 2^48 in a file of 5012 bytes would put the start of the pack before the file.
	PackBuilder::put64(bad, 0xFFFFFFFFFFFFull);
	bad.insert(bad.end(), { 'V', 'X', 'P', 'C' });
	std::string badp = unique_path("bad.exe");
	write_file(badp, bad);
	EXPECT_EQ(PackedData::get_singleton()->add_pack(S(badp)), ERR_FILE_UNRECOGNIZED);
}

TEST(Pack, RejectedVersionsMountNothing) {
	struct Case {
		uint32_t version, major, minor;
		const char *message;
	} cases[] = {
		{ 1, 2, 2, "Condition ' version > 0 ' is true. returned: ERR_INVALID_DATA" },
		{ 0, 3, 0, "Condition ' ver_major > 2 || (ver_major == 2 && ver_minor > 2) ' is true. returned: ERR_INVALID_DATA" },
		{ 0, 2, 3, "Condition ' ver_major > 2 || (ver_major == 2 && ver_minor > 2) ' is true. returned: ERR_INVALID_DATA" },
	};
	int n = 0;
	for (const Case &c : cases) {
		PackBuilder pb;
		pb.version = c.version;
		pb.major = c.major;
		pb.minor = c.minor;
		std::string name = "res://pk6/v" + std::to_string(n++) + ".txt";
		pb.add(name, "x");
		int before = PackedData::get_singleton()->get_file_count();
		ErrorCapture ec;
		// The reader reports ERR_INVALID_DATA in its message, but add_pack itself answers that no
		// reader recognised the file.
		EXPECT_EQ(PackedData::get_singleton()->add_pack(S(write_pack(pb))), ERR_FILE_UNRECOGNIZED);
		EXPECT_EQ(ec.last(), c.message);
		EXPECT_EQ(PackedData::get_singleton()->get_file_count(), before);
		EXPECT_FALSE(PackedData::get_singleton()->has_path(S(name)));
	}
	PackBuilder older;
	// 1.9 is accepted although 9 is above 2: the minor number counts only when the major number is
	// 2.
	older.major = 1;
	older.minor = 9;
	older.add("res://pk6/old.txt", "old");
	EXPECT_EQ(PackedData::get_singleton()->add_pack(S(write_pack(older))), OK);
}

TEST(Pack, TruncatedPacksAddNothing) {
	PackBuilder pb;
	pb.add("res://pk7/one.txt", "first file");
	pb.add("res://pk7/two.txt", "second file");
	std::vector<uint8_t> full = pb.build();
	// every cut inside the header, the index or the data
	for (size_t cut = 1; cut < full.size(); cut += 3) {
		std::vector<uint8_t> part(full.begin(), full.begin() + cut);
		std::string p = unique_path("cut.pck");
		write_file(p, part);
		ErrorCapture ec;
		EXPECT_NE(PackedData::get_singleton()->add_pack(S(p)), OK) << cut;
		EXPECT_FALSE(PackedData::get_singleton()->has_path("res://pk7/one.txt")) << cut;
	}
}

TEST(Pack, HostilePacksAddNothing) {
	struct Case {
		const char *name;
		std::string bad_path;
		// -1 leaves the builder's own value in place. In the wrapping case 100 + (2^63 - 1) does
		// not fit a signed 64-bit number, so a plain sum compared with the file length could come
		// out negative and pass.
		int64_t offset = -1, size = -1, path_len = -1, count = -1;
	} cases[] = {
		{ "parent directory", "res://../evil.txt" },
		{ "parent inside", "res://a/../../evil.txt" },
		{ "absolute", "/etc/evil.txt" },
		{ "absolute after prefix", "res:///etc/evil.txt" },
		{ "backslash", "res://a\\..\\evil.txt" },
		{ "drive letter", "C:/evil.txt" },
		{ "drive after prefix", "res://C:/evil.txt" },
		{ "other root", "user://evil.txt" },
		{ "directory only", "res://dir/" },
		{ "data beyond the file", "res://pk8/x.txt", 1000000, -1 },
		{ "size beyond the file", "res://pk8/x.txt", -1, 1000000 },
		{ "offset plus size wraps", "res://pk8/x.txt", 100, (int64_t)0x7FFFFFFFFFFFFFFFll },
		{ "path length beyond the file", "res://pk8/x.txt", -1, -1, 100000 },
		{ "huge count", "res://pk8/x.txt", -1, -1, -1, 0x7FFFFFFF },
	};
	for (const Case &c : cases) {
		PackBuilder pb;
		// A valid entry goes in front of the bad one, so a loader that adds entries as it reads
		// them would leave this one behind and fail the checks below.
		pb.add("res://pk8/good.txt", "good");
		PackBuilder::Entry e;
		e.path = c.bad_path;
		e.data = { 'e', 'v', 'i', 'l' };
		e.offset_override = c.offset;
		e.size_override = c.size;
		e.path_len_override = c.path_len;
		pb.entries.push_back(e);
		pb.count_override = c.count;
		int before = PackedData::get_singleton()->get_file_count();
		ErrorCapture ec;
		EXPECT_EQ(PackedData::get_singleton()->add_pack(S(write_pack(pb))), ERR_FILE_UNRECOGNIZED) << c.name;
		EXPECT_EQ(PackedData::get_singleton()->get_file_count(), before) << c.name;
		EXPECT_FALSE(PackedData::get_singleton()->has_path("res://pk8/good.txt")) << c.name;
	}
}

TEST(Pack, EntryNamesAreNormalised) {
	struct Case {
		const char *in;
		const char *out; // nullptr: refused
	} cases[] = {
		{ "res://a/b.txt", "res://a/b.txt" },
		{ "a/b.txt", "res://a/b.txt" },
		{ "res://a/./b//c.txt", "res://a/b/c.txt" },
		{ "res://a/../b.txt", nullptr },
		{ "res://", nullptr },
		{ "", nullptr },
		{ "\\\\server\\share", nullptr },
	};
	for (const Case &c : cases) {
		String out;
		bool ok = PackedData::normalize_entry_path(c.in, &out);
		EXPECT_EQ(ok, c.out != nullptr) << c.in;
		if (ok && c.out) {
			EXPECT_EQ(s(out), c.out) << c.in;
		}
	}
}

TEST(Pack, DirectoryAccessWalksTheMountedTree) {
	PackBuilder pb;
	pb.add("res://pk9/zeta.txt", "z");
	pb.add("res://pk9/alpha.txt", "a");
	pb.add("res://pk9/sub2/x.txt", "x");
	// No entry names "sub1" or "deep" as a folder; the tree derives them from the file paths.
	pb.add("res://pk9/sub1/deep/y.txt", "y");
	ASSERT_EQ(PackedData::get_singleton()->add_pack(S(write_pack(pb))), OK);

	DirAccessPack da;
	EXPECT_EQ(s(da.get_current_dir()), "res://");
	EXPECT_EQ(da.change_dir("res://pk9"), OK);
	EXPECT_EQ(s(da.get_current_dir()), "res://pk9");
	EXPECT_EQ(da.list_dir_begin(), OK);
	std::vector<std::pair<std::string, bool>> got;
	String n;
	// An empty string ends the listing. current_is_dir() describes the entry that get_next()
	// returned last, so it must be asked before the next step.
	while ((n = da.get_next()) != String())
		got.push_back({ s(n), da.current_is_dir() });
	std::vector<std::pair<std::string, bool>> expected = {
		{ "sub1", true }, { "sub2", true }, { "alpha.txt", false }, { "zeta.txt", false }
	};
	EXPECT_EQ(got, expected) << "directories first, then files, each sorted";

	EXPECT_TRUE(da.file_exists("alpha.txt"));
	EXPECT_FALSE(da.file_exists("sub1"));
	EXPECT_TRUE(da.dir_exists("sub1"));
	EXPECT_EQ(da.change_dir("sub1/deep"), OK);
	EXPECT_EQ(s(da.get_current_dir()), "res://pk9/sub1/deep");
	// Up from "deep" and "sub1" to "pk9", then down into "sub2".
	EXPECT_EQ(da.change_dir("../../sub2"), OK);
	EXPECT_EQ(s(da.get_current_dir()), "res://pk9/sub2");
	// A failed change must leave the current directory alone, for a missing folder as well as for
	// a path above the root.
	EXPECT_EQ(da.change_dir("missing"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(s(da.get_current_dir()), "res://pk9/sub2");
	EXPECT_EQ(da.change_dir("res://.."), ERR_FILE_BAD_PATH);
	EXPECT_EQ(da.change_dir("../../.."), ERR_FILE_BAD_PATH);
	EXPECT_EQ(s(da.get_current_dir()), "res://pk9/sub2");
	// Backslashes count as slashes, and a leading one starts from the root instead of the current
	// directory.
	EXPECT_EQ(da.change_dir("\\pk9\\sub1"), OK);
	EXPECT_EQ(s(da.get_current_dir()), "res://pk9/sub1");
	// A mounted pack is read-only, so changes are refused whether or not the names exist.
	EXPECT_EQ(da.make_dir("new"), ERR_UNAVAILABLE);
	EXPECT_EQ(da.remove("x"), ERR_UNAVAILABLE);
	EXPECT_EQ(da.rename("x", "y"), ERR_UNAVAILABLE);
	EXPECT_EQ(da.get_drive_count(), 0);
	EXPECT_EQ(da.get_space_left(), 0u);
}

TEST(Pack, APackInsideAPack) {
	PackBuilder inner;
	inner.add("res://pk10/inner.txt", "from the inner pack");
	// Built without a start offset, as the inner pack sees itself as a file that begins at 0.
	std::vector<uint8_t> inner_bytes = inner.build();
	PackBuilder outer;
	PackBuilder::Entry e;
	e.path = "res://pk10/inner.pck";
	e.data = inner_bytes;
	outer.entries.push_back(e);
	// The outer pack must be mounted first, since the inner one is found only through it.
	ASSERT_EQ(PackedData::get_singleton()->add_pack(S(write_pack(outer))), OK);
	// the inner pack is opened through the outer one; its offsets are
	// positions in the inner pack
	ASSERT_EQ(PackedData::get_singleton()->add_pack("res://pk10/inner.pck"), OK);
	// This read passes through both packs: the inner entry's offset is applied within the outer
	// entry, which adds its own place in the file on disk.
	EXPECT_EQ(read_all("res://pk10/inner.txt"), "from the inner pack");
}
