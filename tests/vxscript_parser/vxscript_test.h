#ifndef VX_TESTS_VXSCRIPT_TEST_H
#define VX_TESTS_VXSCRIPT_TEST_H

#include <string>

#include "core/ustring.h"
#include "core/vector.h"

// Shared helpers of the VXScript front-end tests. The environment brings the
// core up with a project folder (res://) in a fresh temporary directory and
// a loader for ".vxtestres" files (any content gives a plain Resource), so
// preload can be exercised.

std::string to_std(const String &p_str);
String from_std(const std::string &p_str);

// The project folder (absolute, no trailing "/").
const std::string &res_dir();
void write_res_file(const std::string &p_name, const std::string &p_content);

// Reads a file of the golden corpus (tests/fixtures/vxscript/...).
std::string read_fixture(const std::string &p_relative);
std::string fixture_path(const std::string &p_relative);
// Every file name under a fixture folder, sorted.
std::vector<std::string> fixture_files(const std::string &p_folder, const std::string &p_extension);

#endif
