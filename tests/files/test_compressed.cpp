/*
 * Checks the block-compressed container with round trips, raw header fields, deliberate damage and
 * a magic consumed beforehand. write_container() makes a file, the tests inspect or alter its
 * bytes, and open_raw() writes altered bytes to disk and reads them through to find the resulting
 * error. The layout relied on is four 4-byte fields (magic, mode, block size, data length), then
 * one 4-byte stored size per block, then the blocks themselves.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "core/io/file_access_compressed.h"
#include "tests/files/files_test_env.h"
#include "tests/harness/error_capture.h"

using namespace files_test;

namespace {

// The fixed seed gives the same bytes on each run, so a failure can be repeated. Text and noise
// alternate every 300 bytes, which puts both kinds inside one 4096-byte block.
std::vector<uint8_t> sample(size_t p_size) {
	std::vector<uint8_t> d(p_size);
	uint32_t r = 12345;
	for (size_t i = 0; i < p_size; i++) {
		r = r * 1103515245u + 12345u;
		// half text-like repeats, half noise
		d[i] = (i / 300) % 2 ? (uint8_t)(r >> 24) : (uint8_t)("compressible "[i % 13]);
	}
	return d;
}

std::string write_container(const std::vector<uint8_t> &p_data, Compression::Mode p_mode, int p_block = 4096) {
	static int n = 0;
	std::string p = temp_dir() + "/c" + std::to_string(n++) + ".bin";
	FileAccessCompressed fac;
	fac.configure("TEST", p_mode, p_block);
	EXPECT_EQ(fac._open(S(p), FileAccess::WRITE), OK);
	// data() of an empty vector may be null, so the call is skipped; opening and closing alone
	// must still leave a complete container.
	if (!p_data.empty())
		fac.store_buffer(p_data.data(), (int)p_data.size());
	fac.close();
	return p;
}

uint32_t le32(const std::vector<uint8_t> &p, size_t at) {
	// The top byte is cast before the shift because a value of 128 or more shifted left by 24
	// doesn't fit in an int.
	return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | ((uint32_t)p[at + 3] << 24);
}

void set32(std::vector<uint8_t> &p, size_t at, uint32_t v) {
	for (int i = 0; i < 4; i++)
		p[at + i] = (uint8_t)(v >> (8 * i));
}

Error open_raw(const std::vector<uint8_t> &p_file) {
	std::string p = temp_dir() + "/raw.bin";
	write_file(p, p_file);
	FileAccessCompressed fac;
	fac.configure("TEST");
	Error err = fac._open(S(p), FileAccess::READ);
	if (err == OK) {
		// read everything: a bad later block shows up here
		std::vector<uint8_t> buf(fac.get_len() + 1);
		// Asking for one byte more than the length drives the reader past the last block. An
		// intact file therefore ends with ERR_FILE_EOF, which counts as success here.
		fac.get_buffer(buf.data(), (int)buf.size());
		err = fac.get_error() == ERR_FILE_EOF ? OK : fac.get_error();
	}
	return err;
}

} // namespace

TEST(FileAccessCompressed, RoundTripsInBothModes) {
	// The sizes sit around the 4096-byte block: empty, partial, one byte short, exactly one,
	// exactly two, and 10000, which leaves 1808 bytes for the last block.
	size_t sizes[] = { 0, 1, 15, 4095, 4096, 8192, 10000 };
	Compression::Mode modes[] = { Compression::MODE_FASTLZ, Compression::MODE_DEFLATE };
	for (Compression::Mode m : modes) {
		for (size_t sz : sizes) {
			std::vector<uint8_t> data = sample(sz);
			std::string p = write_container(data, m);
			std::vector<uint8_t> raw = read_file(p);
			ASSERT_GE(raw.size(), 16u);
			EXPECT_EQ(memcmp(raw.data(), "TEST", 4), 0);
			EXPECT_EQ(le32(raw, 4), (uint32_t)m);
			EXPECT_EQ(le32(raw, 8), 4096u);
			EXPECT_EQ(le32(raw, 12), sz);

			FileAccessCompressed fac;
			fac.configure("TEST", m);
			ASSERT_EQ(fac._open(S(p), FileAccess::READ), OK) << "mode " << m << " size " << sz;
			EXPECT_EQ(fac.get_len(), sz);
			std::vector<uint8_t> back(sz + 10);
			EXPECT_EQ(fac.get_buffer(back.data(), (int)sz + 10), (int)sz);
			EXPECT_TRUE(fac.eof_reached());
			back.resize(sz);
			EXPECT_EQ(back, data) << "mode " << m << " size " << sz;

			// seeks and byte reads across block borders
			size_t spots[] = { 0, 4095, 4096, 4097, 8191, sz / 2 };
			for (size_t at : spots) {
				// Spots past the end of small samples are left out; for size 0 that is all of
				// them.
				if (at >= sz)
					continue;
				// The read above ran into the end, so the first seek also proves that seeking
				// clears the end flag.
				fac.seek(at);
				EXPECT_FALSE(fac.eof_reached());
				EXPECT_EQ(fac.get_pos(), at);
				EXPECT_EQ(fac.get_8(), data[at]) << at;
			}
			fac.seek(sz);
			EXPECT_EQ(fac.get_8(), 0);
			EXPECT_TRUE(fac.eof_reached());
		}
	}
}

TEST(FileAccessCompressed, TwoWholeBlocksMakeThreeBlocks) {
	std::string p = write_container(sample(8192), Compression::MODE_FASTLZ);
	std::vector<uint8_t> raw = read_file(p);
	// The number of blocks is length / block size + 1, here 8192 / 4096 + 1 = 3. The size table
	// thus fills bytes 16 to 27 and the block data starts at 28.
	uint32_t b0 = le32(raw, 16), b1 = le32(raw, 20), b2 = le32(raw, 24);
	EXPECT_GT(b2, 0u) << "the empty last block is still stored";
	EXPECT_EQ(raw.size(), 16u + 3 * 4 + b0 + b1 + b2);
}

TEST(FileAccessCompressed, RefusesCorruptContainers) {
	std::vector<uint8_t> good = read_file(write_container(sample(10000), Compression::MODE_FASTLZ));
	// The unaltered file has to pass first, otherwise the errors below would say nothing about the
	// damage.
	ASSERT_EQ(open_raw(good), OK);

	struct Case {
		const char *name;
		std::vector<uint8_t> file;
		Error expected;
	};
	std::vector<Case> cases;
	auto mod = [&](const char *name, Error e, auto fn) {
		std::vector<uint8_t> f = good;
		fn(f);
		cases.push_back({ name, f, e });
	};
	mod("wrong magic", ERR_FILE_UNRECOGNIZED, [](std::vector<uint8_t> &f) { f[0] = 'X'; });
	mod("unknown mode", ERR_FILE_CORRUPT, [](std::vector<uint8_t> &f) { set32(f, 4, 7); });
	mod("block size 0", ERR_FILE_CORRUPT, [](std::vector<uint8_t> &f) { set32(f, 8, 0); });
	// One-byte blocks with a length near 4 GiB call for over four billion table entries, about 16
	// GiB, so the table must be compared with the file size.
	mod("table larger than the file", ERR_FILE_CORRUPT, [](std::vector<uint8_t> &f) { set32(f, 8, 1); set32(f, 12, 0xFFFFFFF0u); });
	mod("block beyond the bound", ERR_FILE_CORRUPT, [](std::vector<uint8_t> &f) { set32(f, 16, 100000); });
	mod("block of size 0", ERR_FILE_CORRUPT, [](std::vector<uint8_t> &f) { set32(f, 20, 0); });
	mod("blocks beyond the file", ERR_FILE_CORRUPT, [](std::vector<uint8_t> &f) { f.resize(f.size() - 10); });
	// 10100 / 4096 + 1 is still 3, so the table keeps its size and only the last block gives the
	// mismatch away: the header implies 1908 bytes where 1808 were stored. A length of 9000 works
	// the same way with 808.
	mod("length longer than the data", ERR_FILE_CORRUPT, [](std::vector<uint8_t> &f) { set32(f, 12, 10100); });
	mod("length shorter than the data", ERR_FILE_CORRUPT, [](std::vector<uint8_t> &f) { set32(f, 12, 9000); });
	mod("damaged block data", ERR_FILE_CORRUPT, [](std::vector<uint8_t> &f) {
		size_t first = 16 + 3 * 4;
		for (size_t i = first; i < first + 40; i++)
			f[i] = 0xE0; // long matches reaching before the start
	});
	// The length is one less than the block size, so the header promises a single block of about
	// 256 MiB from a file that holds only 10000 bytes of data.
	mod("tiny block claiming a huge size", ERR_FILE_CORRUPT, [](std::vector<uint8_t> &f) { set32(f, 8, 0x10000000); set32(f, 12, 0x0FFFFFFF); });
	mod("truncated header", ERR_FILE_CORRUPT, [](std::vector<uint8_t> &f) { f.resize(10); });

	for (const Case &c : cases) {
		ErrorCapture ec;
		EXPECT_EQ(open_raw(c.file), c.expected) << c.name;
	}

	std::string p = temp_dir() + "/rw.bin";
	write_file(p, good);
	FileAccessCompressed fac;
	fac.configure("TEST");
	ErrorCapture ec;
	EXPECT_EQ(fac._open(S(p), FileAccess::READ_WRITE), ERR_UNAVAILABLE);
	EXPECT_EQ(ec.last(), "Condition ' p_mode_flags==READ_WRITE ' is true. returned: ERR_UNAVAILABLE");
}

TEST(FileAccessCompressed, MagicIsPaddedOrCut) {
	struct Case {
		const char *magic;
		const char *stored;
	} cases[] = { { "AB", "AB  " }, { "RSCC", "RSCC" }, { "LONGER", "LONG" } };
	for (const Case &c : cases) {
		std::string p = temp_dir() + "/m.bin";
		FileAccessCompressed fac;
		fac.configure(c.magic);
		ASSERT_EQ(fac._open(S(p), FileAccess::WRITE), OK);
		fac.store_8(42);
		fac.close();
		std::vector<uint8_t> raw = read_file(p);
		EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), c.stored);
		FileAccessCompressed rd;
		rd.configure(c.magic);
		ASSERT_EQ(rd._open(S(p), FileAccess::READ), OK);
		EXPECT_EQ(rd.get_8(), 42);
	}
}

TEST(FileAccessCompressed, OpenAfterMagic) {
	std::vector<uint8_t> data = sample(5000);
	std::string p = write_container(data, Compression::MODE_DEFLATE);
	FileAccess *base = FileAccess::open(S(p), FileAccess::READ);
	ASSERT_NE(base, nullptr);
	// Taking these four bytes leaves the base at the mode field, where open_after_magic() carries
	// on. The value is little-endian: 54 45 53 54 on disk reads as 0x54534554.
	EXPECT_EQ(base->get_32(), 0x54534554u); // "TEST", read by the caller
	FileAccessCompressed fac;
	// configure() isn't called on this object, so the deflate mode and the block size have to come
	// from the header.
	ASSERT_EQ(fac.open_after_magic(base), OK);
	std::vector<uint8_t> back(5000);
	EXPECT_EQ(fac.get_buffer(back.data(), 5000), 5000);
	EXPECT_EQ(back, data);
}
