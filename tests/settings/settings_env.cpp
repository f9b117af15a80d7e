/*
 * Brings up the engine core once for the whole test program and supplies the file, hex and string
 * helpers that the settings tests share. The environment is registered during static
 * initialisation, so googletest runs SetUp before the first test and TearDown after the last.
 */
#include <gtest/gtest.h>

#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"

#include "tests/settings/settings_test.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Core start-up as the engine does it: the OS (files, directories, threads),
// the class database and the core types. Each test makes its own Globals.
class SettingsEnvironment : public ::testing::Environment {
	OS_Linux *os = nullptr;

public:
	void SetUp() override {
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
	}
	// Undoes SetUp in reverse: the core types go while the OS object still exists.
	void TearDown() override {
		unregister_core_types();
		os->finalize_core();
		delete os;
		os = nullptr;
	}
};

// googletest takes ownership of the environment, so it must not be deleted here. The variable
// exists to make the call run before main().
static ::testing::Environment *const settings_env = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

std::vector<uint8_t> hex_bytes(const char *p_hex) {
	std::vector<uint8_t> out;
	// Holds the first digit of a byte, or -1 when none is waiting. "04 0a" gives 4 and 10; an odd
	// digit at the end is dropped without an error.
	int nibble = -1;
	for (const char *c = p_hex; *c; c++) {
		int v;
		if (*c >= '0' && *c <= '9')
			v = *c - '0';
		else if (*c >= 'a' && *c <= 'f')
			v = *c - 'a' + 10;
		else if (*c >= 'A' && *c <= 'F')
			v = *c - 'A' + 10;
		else
			continue; // blanks group the bytes
		if (nibble < 0) {
			nibble = v;
		} else {
			out.push_back((uint8_t)(nibble * 16 + v));
			nibble = -1;
		}
	}
	return out;
}

std::string make_temp_dir() {
	// mkdtemp writes the final name over the X's, so this must be a writable array.
	char tmpl[] = "/tmp/vx_settings_XXXXXX";
	char *d = mkdtemp(tmpl);
	return d ? std::string(d) : std::string();
}

void write_text_file(const std::string &p_path, const std::string &p_text) {
	FILE *f = fopen(p_path.c_str(), "wb");
	// Leaves only this function; the calling test carries on after the failure.
	ASSERT_NE(f, nullptr) << p_path;
	fwrite(p_text.data(), 1, p_text.size(), f);
	fclose(f);
}

std::string read_text_file(const std::string &p_path) {
	std::string out;
	FILE *f = fopen(p_path.c_str(), "rb");
	// A file that cannot be opened reads the same as an empty one.
	if (!f)
		return out;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		out.append(buf, n);
	fclose(f);
	return out;
}

static int _remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
	return remove(p_path);
}

void remove_tree(const std::string &p_path) {
	// The prefix is 17 characters long. Any other path is left alone, including the empty string
	// that make_temp_dir returns on failure.
	if (p_path.compare(0, 17, "/tmp/vx_settings_") != 0)
		return;
	// FTW_DEPTH visits contents before their directory, as remove() needs an empty one, and
	// FTW_PHYS keeps the walk from following symbolic links.
	nftw(p_path.c_str(), _remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string to_std(const String &p_string) {
	CharString cs = p_string.utf8();
	return std::string(cs.get_data(), cs.length());
}
