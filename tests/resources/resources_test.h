#ifndef VX_TESTS_RESOURCES_TEST_H
#define VX_TESTS_RESOURCES_TEST_H

#include <functional>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/resource.h"

// Engine types and test formats shared by the resource tests. The test
// environment brings the core up with a project folder (res://) in a fresh
// temporary directory, a PathRemap, a TranslationServer and the two test
// loaders below registered.

std::string to_std(const String &p_str);

// The project folder (absolute, no trailing "/").
const std::string &res_dir();
// Writes res://<p_name> (relative to the project folder).
void write_res_file(const std::string &p_name, const std::string &p_content);

// A resource with two stored properties ("value", "sub") and one editor-only
// property ("note", not stored).
class TestRes : public Resource {
	OBJ_TYPE(TestRes, Resource);

	int value = 0;
	Ref<Resource> sub;
	String note;

protected:
	static void _bind_methods();

public:
	static int live_count;

	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	void set_sub(const RefPtr &p_sub) { sub = p_sub; }
	RefPtr get_sub() const { return sub.get_ref_ptr(); }
	Ref<Resource> get_sub_ref() const { return sub; }
	void set_note(const String &p_note) { note = p_note; }
	String get_note() const { return note; }

	TestRes() { live_count++; }
	~TestRes() { live_count--; }
};

class TestResDerived : public TestRes {
	OBJ_TYPE(TestResDerived, TestRes);
	RES_BASE_EXTENSION("tder");
};

// A class files might name that is no resource; constructing it is visible.
class TestNotResource : public Reference {
	OBJ_TYPE(TestNotResource, Reference);

public:
	static int constructed;
	TestNotResource() { constructed++; }
};

// Test file format: the first line names the class, every further line is
// "key value": "value <int>", "sub <path>" (loaded through ResourceLoader),
// "note <text>", or "decline" (the format gives up on the file).
//
// TextLoader loads in one go (load only) for the extensions it is given;
// StepLoader loads interactively (load_interactive only), one line per poll.
class TextLoader : public ResourceFormatLoader {
public:
	std::vector<std::string> extensions;
	std::vector<std::string> types; // handled types (empty: every type)
	std::vector<std::string> calls; // the paths load() was called with
	bool refuse_all = false; // returns null for everything
	std::function<void()> during_load; // run (once) inside the next load()

	virtual Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
	virtual void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
	// The editor is the file's class line, the one source the file itself.
	virtual Error load_import_metadata(const String &p_path, Ref<ResourceImportMetadata> &r_var) const override;

	TextLoader(std::vector<std::string> p_extensions, std::vector<std::string> p_types = {}) :
			extensions(p_extensions),
			types(p_types) {}
};

class StepLoader : public ResourceFormatLoader {
public:
	virtual Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override { return true; }
	virtual String get_resource_type(const String &p_path) const override;
};

// A loader that gives neither load nor load_interactive.
class EmptyLoader : public ResourceFormatLoader {
public:
	virtual void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("empty"); }
	virtual bool handles_type(const String &p_type) const override { return true; }
	virtual String get_resource_type(const String &p_path) const override { return ""; }
};

// The loaders the environment registers (in this order): text (".tst",
// ".img"), then step (".step").
TextLoader *text_loader();
StepLoader *step_loader();

// Parses one "key value" line of the test format into p_res.
Error apply_test_line(Resource *p_res, const String &p_line);

#endif
