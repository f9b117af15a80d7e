/*
 * Gives the file tests their helpers and the engine state they need. A global test environment
 * registers the core types, the Unix file and directory classes and the pack registry before the
 * first test, then moves the process into a temporary directory. That directory is made by the
 * first call of temp_dir() and kept in g_dir, so later calls return the same one.
 */
#include "tests/files/files_test_env.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/object_type_db.h"
#include "core/os/dir_access.h"
#include "core/register_core_types.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"

namespace files_test {

static std::string g_dir;

std::string make_temp_dir() {
	// An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
	char tmpl[] = "/tmp/vx_files_XXXXXX";
	char *d = mkdtemp(tmpl);
	EXPECT_NE(d, nullptr);
	return d ? std::string(d) : std::string("/tmp");
}

std::string temp_dir() {
	if (g_dir.empty()) {
		g_dir = make_temp_dir();
		// Done on the first call only; from then on relative paths in the tests refer to this
		// directory.
		EXPECT_EQ(chdir(g_dir.c_str()), 0);
	}
	return g_dir;
}

void write_file(const std::string &p_path, const std::vector<uint8_t> &p_data) {
	FILE *f = fopen(p_path.c_str(), "wb");
	// A failed ASSERT leaves only this function, so the calling test is marked as failed but
	// carries on.
	ASSERT_NE(f, nullptr) << p_path;
	if (!p_data.empty())
		fwrite(p_data.data(), 1, p_data.size(), f);
	fclose(f);
}

void write_text(const std::string &p_path, const std::string &p_text) {
	write_file(p_path, std::vector<uint8_t>(p_text.begin(), p_text.end()));
}

// A file that cannot be opened gives the same empty result as an empty file; path_exists() tells
// them apart.
std::vector<uint8_t> read_file(const std::string &p_path) {
	std::vector<uint8_t> out;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f)
		return out;
	uint8_t buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		out.insert(out.end(), buf, buf + n);
	fclose(f);
	return out;
}

bool path_exists(const std::string &p_path) {
	struct stat st;
	// Also true for directories, and a link counts only if its target exists.
	return stat(p_path.c_str(), &st) == 0;
}

std::string fixture(const std::string &p_name) {
	return std::string(VEXEL_TEST_FIXTURES) + "/files/" + p_name;
}

String S(const std::string &p_s) {
	return String::utf8(p_s.c_str(), (int)p_s.size());
}

std::string s(const String &p_s) {
	// Keeps the UTF-8 buffer alive while the string below copies from it.
	CharString cs = p_s.utf8();
	return std::string(cs.get_data(), cs.length());
}

std::vector<uint8_t> bytes(const std::string &p_s) {
	return std::vector<uint8_t>(p_s.begin(), p_s.end());
}

class FilesEnvironment : public ::testing::Environment {
	PackedData *packed = nullptr;

public:
	void SetUp() override {
		// the class database, for the script-facing PCKPacker
		ObjectTypeDB::init();
		register_core_types();
		FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
		FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_USERDATA);
		FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
		DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
		DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_USERDATA);
		DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
		packed = memnew(PackedData);
		packed->add_pack_source(memnew(ZipArchive)); // owned by the registry
		temp_dir();
	}
	void TearDown() override {
		// Undone in the reverse order of SetUp: the registry goes while the core types are still
		// registered.
		memdelete(packed);
		unregister_core_types();
		if (!g_dir.empty()) {
			std::string cmd = "rm -rf '" + g_dir + "'";
			if (system(cmd.c_str()) != 0)
				fprintf(stderr, "could not remove %s\n", g_dir.c_str());
		}
	}
};

// The variable exists to make the call run during static initialisation, before the tests start.
// gtest takes ownership of the environment and deletes it.
static ::testing::Environment *const files_env = ::testing::AddGlobalTestEnvironment(new FilesEnvironment);

} // namespace files_test
