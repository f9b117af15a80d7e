/*
 * Exercises FileAccess on real files: numbers, lines, CSV, strings, seeking, digests, backup
 * saving and path checks. A typical test writes a file in the temporary directory, opens it
 * through FileAccess, compares what comes back and releases the object with memdelete, which also
 * closes the file. Some tests change process-wide state, namely the create function, the backup
 * flag or the working directory, and put it back before they end. The last test counts read system
 * calls to show that byte reads are served from a buffer.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/files/files_test_env.h"
#include "tests/harness/error_capture.h"

using namespace files_test;

namespace {

std::string path_in_temp(const std::string &p_name) {
	return temp_dir() + "/" + p_name;
}

// Each call overwrites the same text.txt, so the caller must memdelete the previous file before
// asking for another. The check is EXPECT_NE because ASSERT macros need a void function; callers
// test the pointer again with ASSERT_NE.
FileAccess *open_text(const std::string &p_content) {
	std::string p = path_in_temp("text.txt");
	write_text(p, p_content);
	FileAccess *f = FileAccess::open(S(p), FileAccess::READ);
	EXPECT_NE(f, nullptr);
	return f;
}

} // namespace

TEST(FileAccess, NumbersRoundTripInBothByteOrders) {
	std::string p = path_in_temp("numbers.bin");
	for (int swap = 0; swap < 2; swap++) {
		FileAccess *f = FileAccess::open(S(p), FileAccess::WRITE);
		ASSERT_NE(f, nullptr);
		// The byte order belongs to the object, not to the file, so the reader below has to set it
		// again.
		f->set_endian_swap(swap);
		f->store_8(0x12);
		f->store_16(0x3456);
		f->store_32(0x789ABCDE);
		f->store_64(0x0102030405060708ull);
		f->store_float(1.5f);
		f->store_double(-2.25);
		f->store_real(3.0f);
		// Deleting the object closes the file, so the bytes are on disk before read_file looks at
		// them.
		memdelete(f);

		std::vector<uint8_t> raw = read_file(p);
		// The fields start at offsets 0, 1, 3, 7, 15, 19 and 27, 31 bytes in all. The last 4 hold
		// for a real of single precision.
		ASSERT_EQ(raw.size(), 1u + 2 + 4 + 8 + 4 + 8 + 4);
		if (!swap) {
			EXPECT_EQ(raw[1], 0x56); // low byte first
			EXPECT_EQ(raw[3], 0xDE);
			EXPECT_EQ(raw[7], 0x08);
		} else {
			EXPECT_EQ(raw[1], 0x34); // high byte first
			EXPECT_EQ(raw[3], 0x78);
			EXPECT_EQ(raw[7], 0x01);
		}

		f = FileAccess::open(S(p), FileAccess::READ);
		ASSERT_NE(f, nullptr);
		f->set_endian_swap(swap);
		EXPECT_EQ(f->get_8(), 0x12);
		EXPECT_EQ(f->get_16(), 0x3456);
		EXPECT_EQ(f->get_32(), 0x789ABCDEu);
		EXPECT_EQ(f->get_64(), 0x0102030405060708ull);
		EXPECT_EQ(f->get_float(), 1.5f);
		EXPECT_EQ(f->get_double(), -2.25);
		EXPECT_EQ(f->get_real(), 3.0f);
		// Reading the last byte does not set the end flag; only a read beyond it does, and that
		// read returns 0.
		EXPECT_FALSE(f->eof_reached());
		EXPECT_EQ(f->get_8(), 0);
		EXPECT_TRUE(f->eof_reached());
		EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
		memdelete(f);
	}
}

TEST(FileAccess, GetLineSplitsAndDecodes) {
	struct Case {
		const char *name;
		std::string content;
		std::vector<std::string> lines;
	} cases[] = {
		{ "last line without newline", "one\ntwo", { "one", "two" } },
		{ "carriage returns dropped", "a\r\nb\r\n", { "a", "b" } },
		{ "zero byte ends a line", std::string("x\0y\n", 4), { "x", "y" } },
		{ "utf-8", "h\xc3\xa9llo\n", { "h\xc3\xa9llo" } },
		{ "empty lines kept", "\n\nz", { "", "", "z" } },
	};
	for (const Case &c : cases) {
		FileAccess *f = open_text(c.content);
		ASSERT_NE(f, nullptr);
		std::vector<std::string> got;
		while (true) {
			String l = f->get_line();
			// Both conditions are needed. In "one\ntwo" the line "two" arrives with the end
			// already reached and must be kept, while in "\n\nz" the empty lines arrive before the
			// end and count as lines.
			if (f->eof_reached() && l.empty())
				break;
			got.push_back(s(l));
		}
		EXPECT_EQ(got, c.lines) << c.name;
		memdelete(f);
	}
}

TEST(FileAccess, CsvLines) {
	struct Case {
		const char *name;
		std::string content;
		std::vector<std::string> fields;
	} cases[] = {
		{ "plain", "a,b,c\n", { "a", "b", "c" } },
		{ "quoted delimiter and doubled quote", "x,\"b,\"\"c\"\"\",d\n", { "x", "b,\"c\"", "d" } },
		{ "quoted field over two lines", "\"line1\nline2\",end\n", { "line1\nline2", "end" } },
		{ "empty fields", ",,\n", { "", "", "" } },
		{ "unclosed quote ends at end of file", "\"open,field\nmore", { "open,field\nmore" } },
	};
	for (const Case &c : cases) {
		FileAccess *f = open_text(c.content);
		ASSERT_NE(f, nullptr);
		// Two delimiters in ",," make three fields. Inside quotes a doubled quote stands for one:
		// "b,""c""" gives b,"c", with the last of the three closing quotes ending the field.
		Vector<String> v = f->get_csv_line(",");
		std::vector<std::string> got;
		for (int i = 0; i < v.size(); i++)
			got.push_back(s(v[i]));
		EXPECT_EQ(got, c.fields) << c.name;
		memdelete(f);
	}
	FileAccess *f = open_text("a;b\n");
	ErrorCapture ec;
	// A delimiter must be exactly one character. The whole message is compared, so rewording that
	// condition fails the test.
	EXPECT_EQ(f->get_csv_line(";;").size(), 0);
	EXPECT_EQ(ec.last(), "Condition ' p_delim.length()!=1 ' is true. returned: Vector<String>()");
	memdelete(f);
}

TEST(FileAccess, PascalStringsAndHostileLengths) {
	std::string p = path_in_temp("pascal.bin");
	FileAccess *f = FileAccess::open(S(p), FileAccess::WRITE);
	f->store_pascal_string(S("h\xc3\xa9"));
	f->store_string(S("tail"));
	f->store_line(S("!"));
	memdelete(f);
	// The Pascal string is a 32-bit length, low byte first, and then UTF-8 bytes: two characters
	// make a length of 3. store_string adds neither length nor end mark, and store_line adds a
	// newline.
	EXPECT_EQ(read_file(p), (std::vector<uint8_t>{ 3, 0, 0, 0, 'h', 0xc3, 0xa9, 't', 'a', 'i', 'l', '!', '\n' }));

	f = FileAccess::open(S(p), FileAccess::READ);
	EXPECT_EQ(s(f->get_pascal_string()), "h\xc3\xa9");
	memdelete(f);

	// a length far beyond the file is refused, not allocated
	write_file(p, { 0xFF, 0xFF, 0xFF, 0x7F, 'a' });
	// The four length bytes give 0x7FFFFFFF, about two billion, while one byte follows them. The
	// result must be empty with exactly one error reported.
	f = FileAccess::open(S(p), FileAccess::READ);
	{
		ErrorCapture ec;
		EXPECT_EQ(s(f->get_pascal_string()), "");
		EXPECT_EQ(ec.count(), 1u);
	}
	memdelete(f);
}

TEST(FileAccess, BufferedByteReadsMatchTheFileAcrossSeeks) {
	// i * 31 alone repeats every 256 bytes. Adding i >> 8 shifts each block by one against its
	// neighbour, so a read from the wrong block is noticed.
	std::vector<uint8_t> data(200000);
	for (size_t i = 0; i < data.size(); i++)
		data[i] = (uint8_t)(i * 31 + (i >> 8));
	std::string p = path_in_temp("big.bin");
	write_file(p, data);
	FileAccess *f = FileAccess::open(S(p), FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_len(), data.size());
	for (size_t i = 0; i < 70000; i++)
		ASSERT_EQ(f->get_8(), data[i]) << i;
	// The jumps go backwards and forwards after 70000 sequential reads, so data buffered for the
	// old position must not be returned at the new one.
	size_t positions[] = { 5, 199990, 65536, 0, 131071 };
	for (size_t pos : positions) {
		f->seek(pos);
		EXPECT_EQ(f->get_pos(), pos);
		uint8_t buf[8];
		int n = f->get_buffer(buf, 8);
		// The listed positions all leave at least 8 bytes (199990 leaves 10), so this is 8 for
		// each. The minimum and the 0 below matter once a position nearer the end is added.
		int expect = (int)std::min<size_t>(8, data.size() - pos);
		ASSERT_EQ(n, expect);
		EXPECT_EQ(memcmp(buf, &data[pos], n), 0) << pos;
		// get_buffer and get_8 share one position, so the byte read must start exactly after the
		// block.
		EXPECT_EQ(f->get_8(), pos + 8 < data.size() ? data[pos + 8] : 0);
	}
	f->seek_end(-2);
	EXPECT_EQ(f->get_pos(), data.size() - 2);
	uint8_t buf[10];
	EXPECT_EQ(f->get_buffer(buf, 10), 2);
	EXPECT_TRUE(f->eof_reached());
	memdelete(f);
}

TEST(FileAccess, OpenErrors) {
	Error err = OK;
	EXPECT_EQ(FileAccess::open(S(path_in_temp("missing")), FileAccess::READ, &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	// a directory is not a file
	EXPECT_EQ(FileAccess::open(S(temp_dir()), FileAccess::READ, &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	{
		ErrorCapture ec;
		EXPECT_EQ(FileAccess::create((FileAccess::AccessType)3), nullptr);
		EXPECT_EQ(ec.last(), "Index p_access out of size (ACCESS_MAX).");
	}
	{
		ErrorCapture ec;
		EXPECT_EQ(FileAccess::get_file_as_array(S(path_in_temp("missing"))).size(), 0);
		EXPECT_EQ(ec.last(), "Condition ' !f ' is true. returned: Vector<uint8_t>()");
	}
	EXPECT_FALSE(FileAccess::exists(S(path_in_temp("missing"))));
	write_text(path_in_temp("here"), "x");
	EXPECT_TRUE(FileAccess::exists(S(path_in_temp("here"))));
	EXPECT_GT(FileAccess::get_modified_time(S(path_in_temp("here"))), 0u);
}

TEST(FileAccess, Md5AndSha256OfFiles) {
	// RFC 1321 appendix A.5 and FIPS 180-2 vectors
	struct Case {
		std::string content;
		const char *md5;
		// nullptr where only the MD5 is checked.
		const char *sha256;
	} cases[] = {
		{ "", "d41d8cd98f00b204e9800998ecf8427e", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
		{ "a", "0cc175b9c0f1b6a831c399e269772661", nullptr },
		{ "abc", "900150983cd24fb0d6963f7d28e17f72", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
		{ "message digest", "f96b697d7cb7938d525a2f31aaf161d0", nullptr },
		{ "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", nullptr },
		{ "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f", nullptr },
		{ "12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a", nullptr },
	};
	std::string p = path_in_temp("digest.txt");
	for (const Case &c : cases) {
		write_text(p, c.content);
		EXPECT_EQ(s(FileAccess::get_md5(S(p))), c.md5) << c.content;
		if (c.sha256) {
			EXPECT_EQ(s(FileAccess::get_sha256(S(p))), c.sha256) << c.content;
		}
	}
	// A file that cannot be opened gives an empty string, unlike an empty file, which has a full
	// digest.
	EXPECT_EQ(s(FileAccess::get_md5(S(path_in_temp("missing")))), "");
}

namespace {

// A file that never returns more than 100 bytes per read, like a pipe or a
// network file.
class ShortReadFile : public FileAccessUnix {
public:
	// Clamps the request, not the result, so the position stays right and the next call goes on
	// where this one stopped. A caller that takes one short read for the end would stop after 100
	// bytes.
	int get_buffer(uint8_t *p_dst, int p_length) override {
		return FileAccessUnix::get_buffer(p_dst, p_length > 100 ? 100 : p_length);
	}
};

FileAccess *create_short_read() {
	return memnew(ShortReadFile);
}

} // namespace

TEST(FileAccess, Md5ReadsUntilTheEndDespiteShortReads) {
	std::string p = path_in_temp("long.txt");
	std::string content;
	for (int i = 0; i < 5000; i++)
		content += (char)('a' + i % 26);
	write_text(p, content);
	// Taken with the normal file class, before the create function is replaced.
	std::string expected = s(FileAccess::get_md5(S(p)));

	FileAccess::CreateFunc old = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
	FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, create_short_read);
	std::string got = s(FileAccess::get_md5(S(p)));
	// Put back before any check, because the create function is shared by the whole process and
	// would affect later tests.
	FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, old);
	EXPECT_EQ(got, expected);
	EXPECT_EQ(got, s(S(content).md5_text()));
}

TEST(FileAccess, SaveAndSwapReplacesTheTargetOnlyOnClose) {
	std::string p = path_in_temp("swap.txt");
	write_text(p, "old");
	FileAccess::set_backup_save(true);
	FileAccess *f = FileAccess::open(S(p), FileAccess::WRITE);
	// The flag is read when the file is opened, so it can be cleared at once, and a failing
	// assertion below cannot leave it set for other tests.
	FileAccess::set_backup_save(false);
	ASSERT_NE(f, nullptr);
	f->store_string(S("new contents"));
	EXPECT_EQ(read_file(p), bytes("old")) << "the target is untouched while writing";
	EXPECT_TRUE(path_exists(p + ".tmp"));
	// Closing moves the finished ".tmp" file over the target; until then a reader sees the old
	// contents.
	memdelete(f);
	EXPECT_EQ(read_file(p), bytes("new contents"));
	EXPECT_FALSE(path_exists(p + ".tmp"));
}

TEST(FileAccess, RootedPathsAreSimplifiedAndCannotEscape) {
	struct Case {
		const char *in;
		bool ok;
		const char *out;
	} cases[] = {
		{ "res://a/./b//c.txt", true, "res://a/b/c.txt" },
		{ "res://a/../b.txt", true, "res://b.txt" },
		{ "res://..", false, "" },
		{ "res://../x", false, "" },
		{ "res://a/../../x", false, "" },
		{ "res://a\\..\\..\\x", false, "" },
		{ "user://../../etc/passwd", false, "" },
		{ "user://save/../game.sav", true, "user://game.sav" },
		{ "/plain/../path", true, "/plain/../path" },
	};
	for (const Case &c : cases) {
		String out;
		EXPECT_EQ(FileAccess::simplify_rooted_path(c.in, &out), c.ok) << c.in;
		if (c.ok) {
			EXPECT_EQ(s(out), c.out) << c.in;
		}
	}

	struct Under {
		const char *path;
		const char *root;
		bool under;
	} unders[] = {
		{ "/a/b", "/a/b", true },
		{ "/a/b/c", "/a/b", true },
		{ "/a/b/c", "/a/b/", true },
		{ "/a/bc", "/a/b", false },
		{ "/a", "/a/b", false },
		{ "/x", "/", true },
	};
	// A common text prefix is not enough: "/a/bc" starts with "/a/b" but is its sibling. The match
	// has to end at a separator or at the end of the path.
	for (const Under &u : unders)
		EXPECT_EQ(FileAccess::is_path_under(u.path, u.root), u.under) << u.path << " under " << u.root;
}

TEST(FileAccess, EscapingPathsAreRefusedForFiles) {
	// "res://" resolves into the working directory (the test's directory)
	std::string outside = make_temp_dir();
	std::string inside = temp_dir() + "/sub";
	ASSERT_EQ(mkdir(inside.c_str(), 0700), 0);
	ASSERT_EQ(chdir(inside.c_str()), 0);
	write_text(temp_dir() + "/secret.txt", "secret");

	const char *paths[] = { "res://../secret.txt", "res://a/../../secret.txt", "res://..\\secret.txt" };
	int modes[] = { FileAccess::READ, FileAccess::WRITE };
	for (const char *p : paths) {
		for (int m : modes) {
			Error err = OK;
			EXPECT_EQ(FileAccess::open(p, m, &err), nullptr) << p;
			EXPECT_EQ(err, ERR_FILE_BAD_PATH) << p;
		}
		EXPECT_FALSE(FileAccess::exists(p)) << p;
	}
	EXPECT_EQ(read_file(temp_dir() + "/secret.txt"), bytes("secret"));

	write_text(inside + "/ok.txt", "ok");
	Error err;
	// Folder "x" does not exist, so this opens only if ".." is resolved in the text before the
	// system sees the path.
	FileAccess *f = FileAccess::open("res://x/../ok.txt", FileAccess::READ, &err);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(s(f->get_line()), "ok");
	memdelete(f);
	ASSERT_EQ(chdir(temp_dir().c_str()), 0);
	(void)outside;
}

namespace {

// Read system calls made by this process so far (Linux accounting).
long read_syscalls() {
	FILE *f = fopen("/proc/self/io", "r");
	if (!f)
		return -1;
	char line[128];
	long n = -1;
	while (fgets(line, sizeof(line), f)) {
		if (sscanf(line, "syscr: %ld", &n) == 1)
			break;
	}
	fclose(f);
	return n;
}

} // namespace

TEST(FileAccess, ByteReadsAreBuffered) {
	std::string p = path_in_temp("lines.txt");
	std::string text;
	for (int i = 0; i < 4000; i++)
		text += "line " + std::to_string(i) + "\n";
	write_text(p, text);
	FileAccess *f = FileAccess::open(S(p), FileAccess::READ);
	ASSERT_NE(f, nullptr);
	long before = read_syscalls();
	if (before < 0) {
		// GTEST_SKIP returns from the test, so the file must be released first.
		memdelete(f);
		GTEST_SKIP() << "no read accounting on this system";
	}
	std::string got;
	while (true) {
		uint8_t c = f->get_8();
		// get_8 returns 0 at the end, which could also be data, so the flag decides before the
		// byte is appended.
		if (f->eof_reached())
			break;
		got += (char)c;
	}
	long calls = read_syscalls() - before - 1; // the accounting read itself
	memdelete(f);
	EXPECT_EQ(got, text);
	// The text has 38890 bytes, which sets the limit at 151 reads; one system call per byte would
	// take tens of thousands.
	EXPECT_LT(calls, (long)text.size() / 256) << text.size() << " bytes took " << calls << " reads";
}
