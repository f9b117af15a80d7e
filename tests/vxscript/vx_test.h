#ifndef VX_TESTS_VX_TEST_H
#define VX_TESTS_VX_TEST_H

#include <string>

#include "modules/vxscript/vx_script.h"

// Helpers of the VXScript language tests. The environment brings up the
// core, the scene classes and the VXScript language with a project folder
// (res://) in a fresh temporary directory.

std::string to_std(const String &p_str);
String from_std(const std::string &p_str);
const std::string &res_dir();
void write_res_file(const std::string &p_name, const std::string &p_content);

// Compiles source text as the script "res://<p_name>" (not cached).
Ref<VXScript> make_script(const std::string &p_source, Error *r_error = nullptr, const std::string &p_name = "test.vx");

// Instances the script and calls its "run" function: the result as text
// (String(value)), or "<compile error>" / "<new failed>".
std::string run_text(const std::string &p_source);
Variant run_value(const std::string &p_source);

#endif
