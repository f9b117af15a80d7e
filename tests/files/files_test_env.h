#ifndef VX_FILES_TEST_ENV_H
#define VX_FILES_TEST_ENV_H

#include <string>
#include <vector>

#include "core/os/file_access.h"

// Shared helpers of the file tests. The environment installs the POSIX file
// and directory access for every kind and creates the pack registry; each
// test gets its own temporary directory, which is also the working directory
// (so "res://" resolves into it when no project path is set).
namespace files_test {

std::string make_temp_dir();
std::string temp_dir(); // this test's directory (made on first use)
void write_file(const std::string &p_path, const std::vector<uint8_t> &p_data);
void write_text(const std::string &p_path, const std::string &p_text);
std::vector<uint8_t> read_file(const std::string &p_path);
bool path_exists(const std::string &p_path);
std::string fixture(const std::string &p_name); // tests/fixtures/files/<name>
String S(const std::string &p_s);
std::string s(const String &p_s);
std::vector<uint8_t> bytes(const std::string &p_s);

} // namespace files_test

#endif
