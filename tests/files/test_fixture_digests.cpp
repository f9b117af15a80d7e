/*
 * Hashes fixture files from disk and short texts in memory with MD5 and SHA-256 and compares the
 * results with the tables in fixture_digests.h; the trace names the entry that differs.
 */
#include <gtest/gtest.h>

#include "core/os/file_access.h"
#include "tests/files/files_test_env.h"
#include "tests/harness/fixture_digests.h"

using namespace files_test;

// The same files and texts, and the same digests, as the Windows build's
// test (tests/windows/test_libraries.cpp).
TEST(FixtureDigests, FilesHashAsTheReferenceToolsHashThem) {
	for (const FixtureDigest &d : fixture_file_digests) {
		SCOPED_TRACE(d.name);
		std::string path = std::string(VEXEL_TEST_FIXTURES) + "/" + d.name;
		EXPECT_EQ(s(FileAccess::get_md5(S(path))), d.md5);
		EXPECT_EQ(s(FileAccess::get_sha256(S(path))), d.sha256);
	}
}

TEST(FixtureDigests, TextsHashAsTheReferenceToolsHashThem) {
	for (const FixtureDigest &d : fixture_text_digests) {
		SCOPED_TRACE(d.name);
		// For texts the name field is itself the input, decoded as UTF-8 before hashing.
		String text = String::utf8(d.name);
		EXPECT_EQ(s(text.md5_text()), d.md5);
		EXPECT_EQ(s(text.sha256_text()), d.sha256);
	}
}
