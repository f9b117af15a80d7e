/*
 * Brings up enough of the engine core to run the VXScript front-end tests, and implements their
 * helpers for string conversion, project files and fixtures. A global gtest environment,
 * registered during static initialization, runs SetUp before the first test and TearDown after the
 * last. SetUp fills g_res_dir, which res_dir and write_res_file rely on, so neither is useful
 * before it has run.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/register_core_types.h"
#include "core/resource.h"
#include "platform/linux/os_linux.h"

#include "tests/vxscript_parser/vxscript_test.h"

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

std::string to_std(const String &p_str) {
	// cs has to outlive the copy, because get_data points into it. The null check matters because
	// building a std::string from a null pointer is undefined.
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

String from_std(const std::string &p_str) {
	return String::utf8(p_str.c_str(), (int)p_str.size());
}

static std::string g_res_dir;

const std::string &res_dir() {
	return g_res_dir;
}

void write_res_file(const std::string &p_name, const std::string &p_content) {
	std::ofstream f(g_res_dir + "/" + p_name, std::ios::binary);
	f << p_content;
}

std::string fixture_path(const std::string &p_relative) {
	return std::string(VEXEL_TEST_FIXTURES) + "/vxscript/" + p_relative;
}

// A file that cannot be opened gives an empty string, so callers that need the file must check for
// that.
std::string read_fixture(const std::string &p_relative) {
	std::ifstream f(fixture_path(p_relative), std::ios::binary);
	std::stringstream ss;
	ss << f.rdbuf();
	return ss.str();
}

std::vector<std::string> fixture_files(const std::string &p_folder, const std::string &p_extension) {
	std::vector<std::string> out;
	DIR *d = opendir(fixture_path(p_folder).c_str());
	if (!d)
		return out;
	// readdir returns names in no fixed order, hence the sort below. A name must be longer than
	// the extension: "a.vx" passes, a bare ".vx" does not.
	while (struct dirent *e = readdir(d)) {
		std::string n = e->d_name;
		if (n.size() > p_extension.size() && n.compare(n.size() - p_extension.size(), p_extension.size(), p_extension) == 0)
			out.push_back(n);
	}
	closedir(d);
	std::sort(out.begin(), out.end());
	return out;
}

namespace {

// Any ".vxtestres" file loads as a plain Resource.
class TestResourceLoader : public ResourceFormatLoader {
public:
	// Checks only that the path exists and never reads the content. r_error may be null.
	Ref<Resource> load(const String &p_path, const String &p_original_path, Error *r_error) override {
		if (!FileAccess::exists(p_path)) {
			if (r_error)
				*r_error = ERR_FILE_NOT_FOUND;
			return Ref<Resource>();
		}
		Ref<Resource> res = memnew(Resource);
		if (r_error)
			*r_error = OK;
		return res;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("vxtestres"); }
	bool handles_type(const String &p_type) const override { return p_type == "Resource"; }
	String get_resource_type(const String &p_path) const override { return p_path.extension() == "vxtestres" ? "Resource" : ""; }
};

TestResourceLoader *g_loader = nullptr;

class VXScriptEnvironment : public ::testing::Environment {
	OS_Linux *os = nullptr;
	Globals *globals = nullptr;

public:
	void SetUp() override {
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();

		// mkdtemp overwrites the X characters in place, so this must be a writable array, and d
		// points into it; g_res_dir keeps a copy that outlives SetUp.
		char tmpl[] = "/tmp/vx_vxscript_XXXXXX";
		char *d = mkdtemp(tmpl);
		ASSERT_NE(d, nullptr);
		g_res_dir = d;
		write_res_file("engine.cfg", "");
		globals = memnew(Globals);
		ASSERT_EQ(globals->setup(String::utf8(g_res_dir.c_str()), ""), OK);
		g_loader = new TestResourceLoader;
		ResourceLoader::add_resource_format_loader(g_loader);
	}

	// Undoes SetUp from the top down: the loader is unregistered before it is deleted, and the
	// core types go before the OS object.
	void TearDown() override {
		ResourceLoader::remove_resource_format_loader(g_loader);
		delete g_loader;
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
		std::string cmd = "rm -rf '" + g_res_dir + "'";
		(void)system(cmd.c_str());
	}
};

::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new VXScriptEnvironment);

} // namespace
