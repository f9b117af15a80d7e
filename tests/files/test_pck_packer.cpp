/*
 * Packs small files with PCKPacker, checks the raw bytes of the archive, then registers it with
 * PackedData and reads the entries back through FileAccess. The failure test covers a flush before
 * any start, an output that cannot be created and a disk that runs out of space. For the last,
 * FileAccess is told to create files whose writes draw on one global budget.
 */
#include <gtest/gtest.h>

#include "core/io/file_access_pack.h"
#include "core/io/pck_packer.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/files/files_test_env.h"
#include "tests/harness/error_capture.h"

using namespace files_test;

namespace {

std::string read_all(const char *p_path) {
	// A failed open gives a marker text, so a missing entry cannot pass for the empty c.txt.
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return "<cannot open>";
	std::string out;
	uint8_t buf[256];
	int n;
	while ((n = f->get_buffer(buf, sizeof(buf))) > 0)
		out.append((const char *)buf, n);
	memdelete(f);
	return out;
}

// Little-endian, read from the highest byte down: hex bytes 10 01 and six zeros give 0x0110, which
// is 272. The index is unchecked, so at + 8 must not exceed the size of p.
uint64_t le64(const std::vector<uint8_t> &p, size_t at) {
	uint64_t v = 0;
	for (int i = 7; i >= 0; i--)
		v = (v << 8) | p[at + i];
	return v;
}

// A disk that fills up: writes succeed up to a byte budget, then fail.
int g_write_budget = 0;
class FullDiskFile : public FileAccessUnix {
	bool failed = false;

public:
	void store_8(uint8_t p_dest) override { store_buffer(&p_dest, 1); }
	void store_buffer(const uint8_t *p_src, int p_length) override {
		// A write that does not fit is dropped whole and leaves the budget alone: with 10 left, 12
		// bytes are refused but a later 4 go through. The flag stays set, so get_error still
		// reports the loss.
		if (g_write_budget < p_length) {
			failed = true;
			return;
		}
		g_write_budget -= p_length;
		FileAccessUnix::store_buffer(p_src, p_length);
	}
	Error get_error() const override { return failed ? ERR_FILE_CANT_WRITE : FileAccessUnix::get_error(); }
};

FileAccess *create_full_disk() {
	return memnew(FullDiskFile);
}

} // namespace

TEST(PCKPacker, RoundTripWithAlignment) {
	std::string d = temp_dir();
	write_text(d + "/src_a.txt", "alpha contents");
	write_text(d + "/src_b.bin", std::string(70000, 'b')); // more than one copy piece
	write_text(d + "/src_c.txt", "");
	int alignments[] = { 0, 16, 4096 };
	int n = 0;
	for (int align : alignments) {
		std::string pck = d + "/out" + std::to_string(n) + ".pck";
		// The PackedData singleton outlives a round, so each round uses its own paths to read from
		// its own pack.
		std::string prefix = "res://packed" + std::to_string(n++) + "/";
		PCKPacker *pk = memnew(PCKPacker);
		ASSERT_EQ(pk->pck_start(S(pck), align), OK);
		ASSERT_EQ(pk->add_file(S(prefix + "a.txt"), S(d + "/src_a.txt")), OK);
		ASSERT_EQ(pk->add_file(S(prefix + "sub/b.bin"), S(d + "/src_b.bin")), OK);
		ASSERT_EQ(pk->add_file(S(prefix + "c.txt"), S(d + "/src_c.txt")), OK);
		EXPECT_EQ(pk->add_file(S(prefix + "x"), S(d + "/missing")), ERR_FILE_CANT_OPEN);
		ASSERT_EQ(pk->flush(false), OK);
		memdelete(pk);

		std::vector<uint8_t> raw = read_file(pck);
		ASSERT_GT(raw.size(), 88u);
		EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), "VXPC");
		for (int i = 4; i < 84; i++)
			ASSERT_EQ(raw[i], 0) << "version, engine version and reserved words are zero";
		// The add_file that failed above must not be counted.
		EXPECT_EQ(raw[84], 3);
		// the first entry's offset is aligned
		size_t first_len = raw[88];
		// An entry is a four-byte path length, the path, then the offset. A stored length of 20
		// puts the offset at byte 112.
		uint64_t ofs = le64(raw, 88 + 4 + first_len);
		if (align) {
			EXPECT_EQ(ofs % align, 0u) << align;
		}

		ASSERT_EQ(PackedData::get_singleton()->add_pack(S(pck)), OK);
		EXPECT_EQ(read_all((prefix + "a.txt").c_str()), "alpha contents");
		EXPECT_EQ(read_all((prefix + "sub/b.bin").c_str()), std::string(70000, 'b'));
		EXPECT_EQ(read_all((prefix + "c.txt").c_str()), "");
	}
}

TEST(PCKPacker, ReportsFailures) {
	PCKPacker *pk = memnew(PCKPacker);
	{
		ErrorCapture ec;
		EXPECT_EQ(pk->flush(false), ERR_INVALID_PARAMETER);
		EXPECT_EQ(ec.last(), "Condition ' !file ' is true. returned: ERR_INVALID_PARAMETER");
	}
	EXPECT_EQ(pk->pck_start(S(temp_dir() + "/no/such/dir/x.pck"), 0), ERR_CANT_CREATE);

	// the disk fills up while the data is copied
	std::string d = temp_dir();
	write_text(d + "/big.bin", std::string(100000, 'q'));
	FileAccess::CreateFunc old = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
	FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, create_full_disk);
	// Half the size of the source, so space runs out during flush and not in pck_start.
	g_write_budget = 50000;
	ASSERT_EQ(pk->pck_start(S(d + "/full.pck"), 0), OK);
	ASSERT_EQ(pk->add_file("res://big.bin", S(d + "/big.bin")), OK);
	{
		ErrorCapture ec;
		EXPECT_EQ(pk->flush(false), ERR_FILE_CANT_WRITE);
		EXPECT_GE(ec.count(), 1u);
	}
	FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, old);
	memdelete(pk);
}
