#ifndef VX_TESTS_SETTINGS_TEST_H
#define VX_TESTS_SETTINGS_TEST_H

#include <string>
#include <vector>

#include "core/ustring.h"

// "04000000 0300..." -> bytes (blanks ignored).
std::vector<uint8_t> hex_bytes(const char *p_hex);
// A fresh directory under /tmp.
std::string make_temp_dir();
void write_text_file(const std::string &p_path, const std::string &p_text);
std::string read_text_file(const std::string &p_path);
// Removes a directory made by make_temp_dir.
void remove_tree(const std::string &p_path);
std::string to_std(const String &p_string);

#include <ostream>
// Lets the test framework print engine strings.
inline void PrintTo(const String &p_string, ::std::ostream *p_os) {
	*p_os << '"' << to_std(p_string) << '"';
}

#endif
