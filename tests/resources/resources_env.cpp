/*
 * Provides the fixture resource's bindings, two line-based test formats and the global environment
 * that starts and stops the engine core around the resource tests. A test writes a file into a
 * temporary resource directory; a loader reads its non-empty lines, creates the type named on the
 * first and applies each later line to it. TextLoader does this in one call, while StepLoader
 * hands out an object that does one line per poll, and both share the same line reader and
 * interpreter. Setup and teardown depend on their order, because loaders and types need the core
 * to be running.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/path_remap.h"
#include "core/register_core_types.h"
#include "core/translation.h"
#include "platform/linux/os_linux.h"

#include "tests/resources/resources_test.h"

#include <fstream>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int TestRes::live_count = 0;
int TestNotResource::constructed = 0;

std::string to_std(const String &p_str) {
	// The local keeps the UTF-8 buffer alive while std::string copies from it. The copy ends at
	// the first zero byte.
	CharString cs = p_str.utf8();
	return std::string(cs.get_data());
}

void TestRes::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_value", "value"), &TestRes::set_value);
	ObjectTypeDB::bind_method(_MD("get_value"), &TestRes::get_value);
	ObjectTypeDB::bind_method(_MD("set_sub", "sub"), &TestRes::set_sub);
	ObjectTypeDB::bind_method(_MD("get_sub"), &TestRes::get_sub);
	ObjectTypeDB::bind_method(_MD("set_note", "note"), &TestRes::set_note);
	ObjectTypeDB::bind_method(_MD("get_note"), &TestRes::get_note);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "value"), StringName("set_value"), StringName("get_value"));
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "sub", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), StringName("set_sub"), StringName("get_sub"));
	// note is given the editor usage alone, while the two properties above keep the default usage.
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "note", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), StringName("set_note"), StringName("get_note"));
}

// ---------------------------------------------------------------------------
// Test formats

static bool _read_lines(const String &p_path, Vector<String> *r_lines) {
	// Returns false only if the file cannot be opened. An empty file gives true and adds no lines,
	// so callers that need the first line also test the size.
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f)
		return false;
	while (true) {
		String l = f->get_line();
		// End of file alone does not end the loop: a last line without a newline may arrive with
		// the flag already set and must still be kept.
		if (f->eof_reached() && l == "")
			break;
		if (l != "")
			r_lines->push_back(l);
	}
	memdelete(f);
	return true;
}

Error apply_test_line(Resource *p_res, const String &p_line) {
	// Only the first space splits the line, so a value may contain spaces. For "value 12" the
	// space is at 5 and the value starts at 6; the length passed is larger than what is left, and
	// substr stops at the end.
	int sp = p_line.find(" ");
	String key = sp == -1 ? p_line : p_line.substr(0, sp);
	String val = sp == -1 ? String() : p_line.substr(sp + 1, p_line.length());
	if (key == "value") {
		p_res->set("value", val.to_int());
	} else if (key == "note") {
		p_res->set("note", val);
	} else if (key == "sub") {
		Error err;
		Ref<Resource> sub = ResourceLoader::load(val, "", false, &err);
		// A null result with an OK code would look like success to the caller, so it becomes a
		// missing dependency. A real error code is passed on.
		if (sub.is_null())
			return err == OK ? ERR_FILE_MISSING_DEPENDENCIES : err;
		p_res->set("sub", sub);
	} else {
		return ERR_FILE_CORRUPT;
	}
	return OK;
}

Ref<Resource> TextLoader::load(const String &p_path, const String &p_original_path, Error *r_error) {
	// Recorded before anything can fail, so refused and failed attempts are in the list too.
	calls.push_back(to_std(p_path));
	if (during_load) {
		// The hook is copied and cleared before it runs, so a load started from inside it does not
		// run it again.
		std::function<void()> f = during_load;
		during_load = nullptr;
		f();
	}
	if (refuse_all) {
		if (r_error)
			*r_error = ERR_FILE_UNRECOGNIZED;
		return Ref<Resource>();
	}
	Vector<String> lines;
	if (!_read_lines(p_path, &lines) || lines.size() == 0) {
		if (r_error)
			*r_error = ERR_FILE_CANT_OPEN;
		return Ref<Resource>();
	}
	Error err;
	Resource *r = ResourceFormatLoader::instance_resource(lines[0], &err);
	if (!r) {
		if (r_error)
			*r_error = ERR_FILE_CORRUPT;
		return Ref<Resource>();
	}
	// The Ref takes the object over at once, so each early return below releases a half-built
	// resource. The raw r stays usable while res holds it.
	Ref<Resource> res(r);
	for (int i = 1; i < lines.size(); i++) {
		if (lines[i] == "decline") {
			if (r_error)
				*r_error = ERR_FILE_UNRECOGNIZED;
			return Ref<Resource>();
		}
		err = apply_test_line(r, lines[i]);
		if (err != OK) {
			if (r_error)
				*r_error = err;
			return Ref<Resource>();
		}
	}
	if (r_error)
		*r_error = OK;
	return res;
}

void TextLoader::get_recognized_extensions(List<String> *p_extensions) const {
	for (const std::string &e : extensions)
		p_extensions->push_back(String::utf8(e.c_str()));
}

bool TextLoader::handles_type(const String &p_type) const {
	// An empty list accepts any type. Otherwise p_type must be a listed type or derive from one;
	// asking for an ancestor of a listed type gives false.
	if (types.empty())
		return true;
	for (const std::string &t : types) {
		if (ObjectTypeDB::is_type(p_type, String::utf8(t.c_str())))
			return true;
	}
	return false;
}

String TextLoader::get_resource_type(const String &p_path) const {
	if (!recognize(p_path.extension()))
		return "";
	Vector<String> lines;
	if (!_read_lines(p_path, &lines) || lines.size() == 0)
		return "";
	// The first line is returned as written, without a check that such a type is registered.
	return lines[0];
}

void TextLoader::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	Vector<String> lines;
	if (!_read_lines(p_path, &lines))
		return;
	for (int i = 1; i < lines.size(); i++) {
		if (lines[i].begins_with("sub "))
			p_dependencies->push_back(lines[i].substr(4, lines[i].length()));
	}
}

Error TextLoader::load_import_metadata(const String &p_path, Ref<ResourceImportMetadata> &r_var) const {
	Vector<String> lines;
	if (!_read_lines(p_path, &lines) || lines.size() == 0)
		return ERR_FILE_NOT_FOUND;
	r_var->set_editor(lines[0]);
	r_var->add_source(p_path);
	return OK;
}

// One stage per line: stage 0 creates the resource, each later stage
// applies one line; the poll after the last line completes the load.
class StepInteractiveLoader : public ResourceInteractiveLoader {
	OBJ_TYPE(StepInteractiveLoader, ResourceInteractiveLoader);

public:
	Vector<String> lines;
	int stage = 0;
	Error error = OK;
	String local_path;
	Ref<Resource> resource;

	virtual void set_local_path(const String &p_local_path) override { local_path = p_local_path; }
	virtual Ref<Resource> get_resource() override { return resource; }
	virtual Error poll() override {
		// A stored error is final: later polls return it again and do no work. With three lines,
		// the first three polls return OK and the fourth returns ERR_FILE_EOF, which here means a
		// completed load.
		if (error != OK)
			return error;
		if (stage >= lines.size()) {
			// The path is set only after all lines are applied, and only if the cache holds
			// nothing under it; otherwise the resource is left without it.
			if (local_path != "" && !ResourceCache::has(local_path))
				resource->set_path(local_path);
			error = ERR_FILE_EOF;
			return error;
		}
		if (stage == 0) {
			Resource *r = ResourceFormatLoader::instance_resource(lines[0]);
			if (!r) {
				error = ERR_FILE_CORRUPT;
				return error;
			}
			resource = Ref<Resource>(r);
		} else {
			error = apply_test_line(resource.ptr(), lines[stage]);
			if (error != OK)
				return error;
		}
		stage++;
		return OK;
	}
	virtual int get_stage() const override { return stage; }
	virtual int get_stage_count() const override { return lines.size(); }
};

Ref<ResourceInteractiveLoader> StepLoader::load_interactive(const String &p_path, Error *r_error) {
	Vector<String> lines;
	// An empty file has to be refused here, because a loader without lines would reach the end
	// branch of poll() with no resource created.
	if (!_read_lines(p_path, &lines) || lines.size() == 0) {
		if (r_error)
			*r_error = ERR_FILE_CANT_OPEN;
		return Ref<ResourceInteractiveLoader>();
	}
	Ref<StepInteractiveLoader> ril = Ref<StepInteractiveLoader>(memnew(StepInteractiveLoader));
	ril->lines = lines;
	if (r_error)
		*r_error = OK;
	return ril;
}

void StepLoader::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("step");
}

String StepLoader::get_resource_type(const String &p_path) const {
	if (!recognize(p_path.extension()))
		return "";
	Vector<String> lines;
	if (!_read_lines(p_path, &lines) || lines.size() == 0)
		return "";
	return lines[0];
}

// ---------------------------------------------------------------------------
// Environment

static std::string g_res_dir;
static TextLoader *g_text_loader = nullptr;
static StepLoader *g_step_loader = nullptr;

const std::string &res_dir() {
	return g_res_dir;
}

TextLoader *text_loader() {
	return g_text_loader;
}

StepLoader *step_loader() {
	return g_step_loader;
}

void write_res_file(const std::string &p_name, const std::string &p_content) {
	// Needs the directory made in SetUp. An existing file is replaced, and the stream closes on
	// return, so a loader can read the content right away.
	std::ofstream f(g_res_dir + "/" + p_name, std::ios::binary | std::ios::trunc);
	f << p_content;
}

static int _rm_entry(const char *p_path, const struct stat *, int, struct FTW *) {
	// Zero lets nftw continue; a failed remove returns nonzero and ends the walk.
	return remove(p_path);
}

class ResourcesEnvironment : public ::testing::Environment {
	OS_Linux *os = nullptr;
	Globals *globals = nullptr;
	PathRemap *remap = nullptr;
	TranslationServer *translation = nullptr;

public:
	void SetUp() override {
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		ObjectTypeDB::register_type<TestRes>();
		ObjectTypeDB::register_type<TestResDerived>();
		TestResDerived::register_custom_data_to_otdb();
		ObjectTypeDB::register_type<TestNotResource>();
		ObjectTypeDB::register_virtual_type<StepInteractiveLoader>();

		// mkdtemp overwrites the X characters in place, so this must be a writable array. The
		// result points into it, which is why it is copied to g_res_dir.
		char tmpl[] = "/tmp/vx_resources_XXXXXX";
		char *d = mkdtemp(tmpl);
		ASSERT_NE(d, nullptr);
		g_res_dir = d;
		write_res_file("engine.cfg", "");

		globals = memnew(Globals);
		ASSERT_EQ(globals->setup(String::utf8(g_res_dir.c_str()), ""), OK);
		remap = memnew(PathRemap);
		translation = memnew(TranslationServer);

		g_text_loader = new TextLoader({ "tst", "img" });
		g_step_loader = new StepLoader;
		ResourceLoader::add_resource_format_loader(g_text_loader);
		ResourceLoader::add_resource_format_loader(g_step_loader);
	}

	void TearDown() override {
		// The loaders are unregistered before they are deleted, so ResourceLoader does not keep
		// pointers to freed objects. The engine objects then go in reverse order of creation,
		// before the core types and the OS.
		ResourceLoader::remove_resource_format_loader(g_text_loader);
		ResourceLoader::remove_resource_format_loader(g_step_loader);
		delete g_text_loader;
		delete g_step_loader;
		memdelete(translation);
		memdelete(remap);
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
		os = nullptr;
		// FTW_DEPTH visits a directory after its contents, since remove fails on a directory that
		// is not empty. FTW_PHYS keeps the walk from following symbolic links out of the tree.
		nftw(g_res_dir.c_str(), _rm_entry, 16, FTW_DEPTH | FTW_PHYS);
	}
};

// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment, so it must not be deleted here.
static ::testing::Environment *const resources_env = ::testing::AddGlobalTestEnvironment(new ResourcesEnvironment);
