#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "tests/harness/error_capture.h"

#include "tests/textres/textres_test.h"

#include <sys/stat.h>
#include <unistd.h>

static String res(const char *p_name) {
	return String("res://") + p_name;
}

// Writes straight to disk and so bypasses the saver; this lets a test feed the loader text that
// the saver would not produce.
static void write_res(const char *p_name, const std::string &p_text) {
	write_text(res_dir().plus_file(p_name), p_text);
}

static std::string read_res(const char *p_name) {
	return read_text(res_dir().plus_file(p_name));
}

// Loads without the cache, reporting what went wrong.
static RES load_fresh(const String &p_path, Error *r_error = nullptr) {
	// Skipping the cache holds for the file asked for, not for what it refers to: an external
	// resource that is already live is still shared, which some tests rely on when they compare
	// pointers.
	return ResourceLoader::load(p_path, "", true, r_error);
}

// Sub-resources are written before whatever refers to them, so a tag can use an id that was
// already read. Here a is reached first and gets 1, and b, which needs a, gets 2. load_steps is 3:
// two sub-resources and the main one. A count or sub that was never set is left out of the text,
// while the empty name and the null data are written.
TEST(TextResource, NewSubResourcesGetIdsInWalkingOrderAndKeepThem) {
	Ref<TxtRes> main = memnew(TxtRes);
	Ref<TxtRes> a = memnew(TxtRes);
	Ref<TxtRes> b = memnew(TxtRes);
	a->set_count(1);
	b->set_sub(a);
	main->set_sub(b);
	Array data;
	data.push_back(a);
	data.push_back("x");
	main->set_data(data);

	const char *expected = "[vx_resource type=\"TxtRes\" load_steps=3 format=1]\n"
						   "\n"
						   "[sub_resource type=\"TxtRes\" id=1]\n"
						   "\n"
						   "resource/name = \"\"\n"
						   "data = null\n"
						   "count = 1\n"
						   "\n"
						   "[sub_resource type=\"TxtRes\" id=2]\n"
						   "\n"
						   "resource/name = \"\"\n"
						   "data = null\n"
						   "sub = SubResource( 1 )\n"
						   "\n"
						   "[resource]\n"
						   "\n"
						   "resource/name = \"\"\n"
						   "data = [ SubResource( 1 ), \"x\" ]\n"
						   "sub = SubResource( 2 )\n"
						   "\n";
	ASSERT_EQ(ResourceSaver::save(res("ids.tres"), main), OK);
	EXPECT_EQ(read_res("ids.tres"), expected);
	// The save leaves the id on the object itself. That is how the second save below can give the
	// same numbers.
	EXPECT_EQ(a->get_subindex(), 1);
	EXPECT_EQ(b->get_subindex(), 2);

	// saved again: the same ids
	ASSERT_EQ(ResourceSaver::save(res("ids.tres"), main), OK);
	EXPECT_EQ(read_res("ids.tres"), expected);

	Ref<TxtRes> back = load_fresh(res("ids.tres"));
	ASSERT_TRUE(back.is_valid());
	Ref<TxtRes> bb = back->get_sub();
	ASSERT_TRUE(bb.is_valid());
	Ref<TxtRes> ba = bb->get_sub();
	ASSERT_TRUE(ba.is_valid());
	EXPECT_EQ(ba->get_count(), 1);
	Array bdata = back->get_data();
	ASSERT_EQ(bdata.size(), 2);
	// Comparing Refs compares the objects, so two separate copies with equal contents would fail
	// here.
	EXPECT_EQ(Ref<TxtRes>(bdata[0]), ba); // one object for both references
	// A sub-resource loaded from a file is addressed by the file's path, "::" and its id.
	EXPECT_EQ(to_std(ba->get_path()), "res://ids.tres::1");
}

// Whether a resource is written inside the file or referred to depends on its path: ext has one of
// its own, so main gets an ext_resource tag and no copy of the count 7.
TEST(TextResource, AResourceWithAFilePathIsExternal) {
	Ref<TxtRes> ext = memnew(TxtRes);
	ext->set_count(7);
	ASSERT_EQ(ResourceSaver::save(res("ext.tres"), ext), OK);
	// Saving does not give ext its path here, so the test sets it. It has to happen before main is
	// saved, or ext would be written as a sub-resource.
	ext->set_path(res("ext.tres"));

	Ref<TxtRes> main = memnew(TxtRes);
	main->set_sub(ext);
	ASSERT_EQ(ResourceSaver::save(res("user_of_ext.tres"), main), OK);
	EXPECT_EQ(read_res("user_of_ext.tres"),
			"[vx_resource type=\"TxtRes\" load_steps=2 format=1]\n"
			"\n"
			"[ext_resource path=\"res://ext.tres\" type=\"TxtRes\" id=1]\n"
			"\n"
			"[resource]\n"
			"\n"
			"resource/name = \"\"\n"
			"data = null\n"
			"sub = ExtResource( 1 )\n"
			"\n");

	Ref<TxtRes> back = load_fresh(res("user_of_ext.tres"));
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(Ref<TxtRes>(back->get_sub()), ext); // the live one, from the cache

	List<String> deps;
	// The last argument asks for the type as well, which is added after the path and "::".
	// RenameDependencies makes the same call without it and gets bare paths.
	ResourceLoader::get_dependencies(res("user_of_ext.tres"), &deps, true);
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(to_std(deps.front()->get()), "res://ext.tres::TxtRes");

	// bundled, it is written inside
	ASSERT_EQ(ResourceSaver::save(res("bundled.tres"), main, ResourceSaver::FLAG_BUNDLE_RESOURCES), OK);
	EXPECT_EQ(read_res("bundled.tres").find("ext_resource"), std::string::npos);
}

TEST(TextResource, OddPropertyNamesAndValuesReadBack) {
	Ref<TxtRes> main = memnew(TxtRes);
	// The name holds a space, so it must be quoted in the file. The value holds a quote, brackets,
	// an equals sign and a newline, which would break up the property line if they were not kept
	// inside an escaped string.
	main->set("odd name", "quote \" ; = [x]\n");
	// These bytes are UTF-8 for two characters outside ASCII, so the text has to keep its encoding
	// on the way out and back.
	main->set_data(String::utf8("\xE6\x97\xA5\xE6\x9C\xAC"));
	ASSERT_EQ(ResourceSaver::save(res("odd.tres"), main), OK);
	std::string text = read_res("odd.tres");
	EXPECT_NE(text.find("\"odd name\" = \"quote \\\" ; = [x]\\n\"\n"), std::string::npos) << text;

	Ref<TxtRes> back = load_fresh(res("odd.tres"));
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(back->get("odd name"), Variant("quote \" ; = [x]\n"));
	EXPECT_EQ(back->get_data(), Variant(String::utf8("\xE6\x97\xA5\xE6\x9C\xAC")));
}

// Hand-written files: what each header and tag gives, and every fault with
// its message and line.
TEST(TextResource, HeaderAndTagFaults) {
	struct Case {
		const char *text;
		Error error;
		const char *message; // after "path:line - Parse Error: "
		int line;
	} cases[] = {
		{ "[vx_resource format=1]\n", ERR_PARSE_ERROR, "Missing 'type' field in 'vx_resource' tag", 1 },
		{ "[vx_resource type=\"TxtRes\" format=2]\n", ERR_PARSE_ERROR, "Saved with newer format version", 1 },
		{ "[vx_thing format=1]\n", ERR_PARSE_ERROR, "Unrecognized file type: vx_thing", 1 },
		{ "\n\n[vx_resource type=\"TxtRes\" format=1]\n", ERR_FILE_CORRUPT, "Unexpected end of file", 4 },
		{ "[vx_resource type=\"TxtRes\"]\n[ext_resource type=\"TxtRes\" id=1]\n", ERR_FILE_CORRUPT, "Missing 'path' in external resource tag", 2 },
		{ "[vx_resource type=\"TxtRes\"]\n[ext_resource path=\"res://x.tres\" id=1]\n", ERR_FILE_CORRUPT, "Missing 'type' in external resource tag", 2 },
		{ "[vx_resource type=\"TxtRes\"]\n[ext_resource path=\"res://x.tres\" type=\"TxtRes\"]\n", ERR_FILE_CORRUPT, "Missing 'id' in external resource tag", 2 },
		{ "[vx_resource type=\"TxtRes\"]\n[ext_resource path=\"res://nothing_here.tres\" type=\"TxtRes\" id=1]\n", ERR_FILE_CORRUPT, "[ext_resource] referenced nonexistent resource at: res://nothing_here.tres", 2 },
		{ "[vx_resource type=\"TxtRes\"]\n[sub_resource id=1]\n", ERR_FILE_CORRUPT, "Missing 'type' in sub_resource tag", 2 },
		{ "[vx_resource type=\"TxtRes\"]\n[sub_resource type=\"TxtRes\"]\n", ERR_FILE_CORRUPT, "Missing 'id' in sub_resource tag", 2 },
		{ "[vx_resource type=\"TxtRes\"]\n[sub_resource type=\"NoSuchClass\" id=1]\n", ERR_FILE_CORRUPT, "Can't create sub resource of type: NoSuchClass", 2 },
		{ "[vx_resource type=\"TxtRes\"]\n[sub_resource type=\"TxtNode\" id=1]\n", ERR_FILE_CORRUPT, "Can't create sub resource of type, because not a resource: TxtNode", 2 },
		{ "[vx_resource type=\"TxtRes\"]\n[sub_resource type=\"TxtRes\" id=1]\ncount = 1\n", ERR_FILE_CORRUPT, "Premature end of file while parsing [sub_resource]", 4 },
		{ "[vx_resource type=\"Node\"]\n[resource]\n", ERR_FILE_CORRUPT, "Can't create sub resource of type, because not a resource: Node", 2 },
		{ "[vx_resource type=\"TxtRes\"]\n[resource]\ncount = 1\n[resource]\n", ERR_FILE_CORRUPT, "Extra tag found when parsing main resource file", 4 },
		{ "[vx_resource type=\"TxtRes\"]\n[resource]\n\ncount = 1 2\n", ERR_PARSE_ERROR, "Unexpected end of file after key: '2'", 5 },
		{ "[vx_resource type=\"TxtRes\"]\n[resource]\n\ncount = @\n", ERR_PARSE_ERROR, "Unexpected character.", 4 },
		{ "[vx_resource type=\"TxtRes\"]\n[resource]\nsub = SubResource( 4 )\n", ERR_PARSE_ERROR, "Can't load cached sub-resource: res://faults.tres::4", 3 },
		{ "[vx_resource type=\"TxtRes\"]\n[resource]\nsub = SubResource( x )\n", ERR_PARSE_ERROR, "Expected number (sub-resource index)", 3 },
		{ "[vx_resource type=\"TxtRes\"]\n[resource]\nsub = ExtResource( 2 )\n", ERR_PARSE_ERROR, "Can't load cached ext-resource #2", 3 },
		{ "[vx_resource type=\"TxtRes\"]\n[resource]\nsub = ExtResource( 2 \n", ERR_PARSE_ERROR, "Expected ')'", 4 },
		{ "[vx_resource type=\"TxtRes\"]\n[resource]\nsub = Resource( \"/etc/passwd\" )\n", ERR_PARSE_ERROR, "Resource paths must begin with 'res://' or 'user://': '/etc/passwd'.", 3 },
		{ "[vx_resource type=\"TxtRes\"]\n[node name=\"A\"]\n", ERR_FILE_CORRUPT, "found the 'node' tag on a resource file!", 2 },
		{ "[vx_resource type=\"TxtRes\"]\n[connection]\n", ERR_FILE_CORRUPT, "found the 'connection' tag on a resource file!", 2 },
		{ "[vx_resource type=\"TxtRes\"]\n[editable]\n", ERR_FILE_CORRUPT, "found the 'editable' tag on a resource file!", 2 },
		{ "[vx_resource type=\"TxtRes\"]\n[what]\n", ERR_FILE_CORRUPT, "Unknown tag in file: what", 2 },
		{ "[vx_scene format=1]\n[resource]\n", ERR_FILE_CORRUPT, "found the 'resource' tag on a scene file!", 2 },
		{ "[vx_scene format=1]\n[node name=\"A\" type=\"Node\"]\n[connection to=\".\" signal=\"s\" method=\"m\"]\n", ERR_FILE_CORRUPT, "missing 'from' field fron connection tag", 3 },
		{ "[vx_scene format=1]\n[node name=\"A\" type=\"Node\"]\n[connection from=\".\" signal=\"s\" method=\"m\"]\n", ERR_FILE_CORRUPT, "missing 'to' field fron connection tag", 3 },
		{ "[vx_scene format=1]\n[node name=\"A\" type=\"Node\"]\n[connection from=\".\" to=\".\" method=\"m\"]\n", ERR_FILE_CORRUPT, "missing 'signal' field fron connection tag", 3 },
		{ "[vx_scene format=1]\n[node name=\"A\" type=\"Node\"]\n[connection from=\".\" to=\".\" signal=\"s\"]\n", ERR_FILE_CORRUPT, "missing 'method' field fron connection tag", 3 },
		{ "[vx_scene format=1]\n[node name=\"A\" type=\"Node\"]\n[editable]\n", ERR_FILE_CORRUPT, "missing 'path' field fron editable tag", 3 },
		{ "[vx_scene format=1]\n[node name=\"A\" instance_placeholder=\"res://x.tscn\"]\n", ERR_FILE_CORRUPT, "Instance Placeholder can't be used for inheritance.", 2 },
		{ "[vx_scene format=1]\n[node name=\"A\" type=\"Node\"]\n[node name=\"B\" type=\"Node\" parent=\".\"\n", ERR_FILE_CORRUPT, "Unexpected End of File while parsing tag: node", 4 },
		{ "[vx_scene format=1]\n[node type=\"Node\"]\n", ERR_FILE_CORRUPT, "The scene's nodes refer to nodes, names or values it does not have", 3 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		// The format is chosen from the text, so a case that lacks "vx_scene", such as the one
		// with the unknown "vx_thing" header, is tried as a .tres file.
		bool scene = std::string(c.text).find("vx_scene") != std::string::npos;
		const char *name = scene ? "faults.tscn" : "faults.tres";
		write_res(name, c.text);
		// The capture has to exist before load_interactive(), so that a message given while the
		// header is being opened is caught as well.
		ErrorCapture capture;
		Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive(res(name), "", true);
		// Even a bad header yields a loader object. The error comes out of poll(), so all cases
		// can go through the same loop.
		ASSERT_TRUE(ril.is_valid());
		Error err = OK;
		// The loop stops at the first result other than OK. A file that wrongly loads ends with
		// ERR_FILE_EOF, which then fails the comparison below, and the limit of 100 ends a loader
		// that would go on returning OK.
		for (int i = 0; i < 100 && err == OK; i++)
			err = ril->poll();
		EXPECT_EQ(err, c.error);
		EXPECT_TRUE(ril->get_resource().is_null());
		std::string expected = std::string("res://") + name + ":" + std::to_string(c.line) + " - Parse Error: " + c.message;
		EXPECT_TRUE(capture.has(expected)) << "wanted: " << expected << "\ngot: " << capture.last();
		// every later poll gives the same error
		EXPECT_EQ(ril->poll(), c.error);
	}
}

TEST(TextResource, MissingExternalResourceIsNotAnErrorWithoutAbort) {
	write_res("missing_dep.tres", "[vx_resource type=\"TxtRes\" load_steps=2 format=1]\n"
								  "[ext_resource path=\"gone.tres\" type=\"TxtRes\" id=1]\n"
								  "[resource]\n"
								  "sub = ExtResource( 1 )\n"
								  "count = 3\n");
	// The loader takes a plain function and an untyped pointer, so notify() is static and gets its
	// object back from the first argument.
	struct Seen {
		std::string loading, which;
		static void notify(void *p_ud, const String &p_loading, const String &p_which, const String &p_type) {
			Seen *s = (Seen *)p_ud;
			s->loading = to_std(p_loading);
			s->which = to_std(p_which);
		}
	} seen;
	// This is a global switch. The case "referenced nonexistent resource" in HeaderAndTagFaults
	// needs it on, so it is turned on again below.
	ResourceLoader::set_abort_on_missing_resources(false);
	ResourceLoader::set_dependency_error_notify_func(&seen, &Seen::notify);
	ErrorCapture capture;
	Ref<TxtRes> r = load_fresh(res("missing_dep.tres"));
	// Both global settings are put back before the first ASSERT, because a failed ASSERT returns
	// from the test at once and would leave the loader holding a pointer to seen, which lives on
	// this stack.
	ResourceLoader::set_dependency_error_notify_func(nullptr, nullptr);
	ResourceLoader::set_abort_on_missing_resources(true);
	ASSERT_TRUE(r.is_valid());
	EXPECT_EQ(r->get_count(), 3);
	// The property that named the missing resource ends up null, and the rest of the object is
	// still filled in.
	EXPECT_TRUE(r->get_sub().is_null());
	EXPECT_EQ(seen.loading, "res://missing_dep.tres");
	EXPECT_EQ(seen.which, "res://gone.tres"); // relative to the file
	EXPECT_TRUE(capture.has("Couldn't load external resource: res://gone.tres"));
}

TEST(TextResource, InteractiveLoadingTakesOneTagPerPoll) {
	Ref<TxtRes> ext = memnew(TxtRes);
	ASSERT_EQ(ResourceSaver::save(res("step_ext.tres"), ext), OK);
	// The ids are 5 and 6 and not 1 and 2, so that the save at the end can tell ids that were kept
	// from ids that were counted anew.
	write_res("steps.tres", "[vx_resource type=\"TxtRes\" load_steps=4 format=1]\n"
							"\n"
							"[ext_resource path=\"res://step_ext.tres\" type=\"TxtRes\" id=1]\n"
							"\n"
							"[sub_resource type=\"TxtRes\" id=5]\n"
							"count = 2\n"
							"[sub_resource type=\"TxtRes\" id=6]\n"
							"sub = SubResource( 5 )\n"
							"[resource]\n"
							"sub = SubResource( 6 )\n"
							"data = ExtResource( 1 )\n");
	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive(res("steps.tres"), "", true);
	ASSERT_TRUE(ril.is_valid());
	// The stage count matches load_steps: one external resource, two sub-resources and the main
	// resource.
	EXPECT_EQ(ril->get_stage_count(), 4);
	// The first three polls take the ext_resource tag and the two sub_resource tags. The stage
	// reads 0, 1 and 2 before them and 3 after the last.
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(ril->get_stage(), i);
		ASSERT_EQ(ril->poll(), OK);
	}
	EXPECT_EQ(ril->get_stage(), 3);
	// ERR_FILE_EOF is how a finished load reports success, not a failure. The resource is ready
	// after this poll, when the stage has reached 4 of 4.
	ASSERT_EQ(ril->poll(), ERR_FILE_EOF);
	EXPECT_EQ(ril->get_stage(), 4);
	Ref<TxtRes> r = ril->get_resource();
	ASSERT_TRUE(r.is_valid());
	Ref<TxtRes> s6 = r->get_sub();
	ASSERT_TRUE(s6.is_valid());
	EXPECT_EQ(s6->get_subindex(), 6);
	EXPECT_EQ(Ref<TxtRes>(s6->get_sub())->get_count(), 2);
	EXPECT_EQ(to_std(Ref<Resource>(r->get_data())->get_path()), "res://step_ext.tres");

	// ids read from a file are kept when it is saved again
	ASSERT_EQ(ResourceSaver::save(res("steps_again.tres"), r), OK);
	std::string text = read_res("steps_again.tres");
	EXPECT_NE(text.find("[sub_resource type=\"TxtRes\" id=5]"), std::string::npos) << text;
	EXPECT_NE(text.find("[sub_resource type=\"TxtRes\" id=6]"), std::string::npos) << text;
}

TEST(TextResource, ResourceTypesAndExtensions) {
	write_res("typed.tres", "[vx_resource type=\"TxtRes\" format=1]\n[resource]\n");
	write_res("typed_bad.tres", "[vx_resource format=1]\n");
	ErrorCapture capture;
	EXPECT_EQ(to_std(ResourceLoader::get_resource_type(res("typed.tres"))), "TxtRes");
	// The test writes no such file, so the answer rests on the extension alone. A .tres file has
	// to be opened, because its type stands in the header.
	EXPECT_EQ(to_std(ResourceLoader::get_resource_type(res("anything.tscn"))), "PackedScene");
	// A header without a type gives an empty string, and the reason is reported as an error.
	EXPECT_EQ(to_std(ResourceLoader::get_resource_type(res("typed_bad.tres"))), "");
	EXPECT_TRUE(capture.has("res://typed_bad.tres:1 - Parse Error: Missing 'type' field in 'vx_resource' tag"));

	// The loader is asked directly here, since ResourceLoader would mix in the answers of other
	// formats.
	ResourceFormatLoaderText loader;
	List<String> ext;
	loader.get_recognized_extensions_for_type("PackedScene", &ext);
	ASSERT_EQ(ext.size(), 1);
	EXPECT_EQ(to_std(ext.front()->get()), "tscn");
	ext.clear();
	loader.get_recognized_extensions_for_type("TxtRes", &ext);
	ASSERT_EQ(ext.size(), 1);
	EXPECT_EQ(to_std(ext.front()->get()), "tres");
	ext.clear();
	// An empty type means no filter, so both "tscn" and "tres" come back.
	loader.get_recognized_extensions_for_type("", &ext);
	EXPECT_EQ(ext.size(), 2);

	// a scene file holds a scene
	Ref<TxtRes> r = memnew(TxtRes);
	EXPECT_EQ(ResourceSaver::save(res("not_a_scene.tscn"), r), ERR_FILE_UNRECOGNIZED);
}

TEST(TextResource, FailedSaveLeavesTheOldFile) {
	Ref<TxtRes> r = memnew(TxtRes);
	r->set_count(1);
	ASSERT_EQ(ResourceSaver::save(res("keep.tres"), r), OK);
	std::string before = read_res("keep.tres");

	// a value too deep to write
	Variant deep = Array();
	// Each round wraps the value in one more array. Counting the innermost empty one, the result
	// is MAX_NESTING_DEPTH + 3 arrays deep, which is past the limit of the parser that would have
	// to read it back.
	for (int i = 0; i < VariantParser::MAX_NESTING_DEPTH + 2; i++) {
		Array a;
		a.push_back(deep);
		deep = a;
	}
	r->set_data(deep);
	ErrorCapture capture;
	// The failure shows up only once the writing of values is under way, so the old file survives
	// only if the target is not overwritten before the text is complete.
	EXPECT_NE(ResourceSaver::save(res("keep.tres"), r), OK);
	EXPECT_EQ(read_res("keep.tres"), before);

	// a temporary file that cannot be made
	r->set_data(Variant());
	// The count differs from the one on disk, so a save that did get through would change the
	// bytes and be noticed.
	r->set_count(2);
	// A directory takes the name the saver uses for its temporary file, so the file cannot be
	// opened for writing. If the saver's naming changes, this save succeeds and the test fails.
	ASSERT_EQ(mkdir(to_std(res_dir().plus_file("keep.tres.tmp")).c_str(), 0700), 0);
	EXPECT_NE(ResourceSaver::save(res("keep.tres"), r), OK);
	EXPECT_EQ(read_res("keep.tres"), before);
	// The directory is removed again, or it would block any later save to keep.tres.
	rmdir(to_std(res_dir().plus_file("keep.tres.tmp")).c_str());
}

// A scene written by hand with every tag: the state it gives, and the text
// it is saved as.
TEST(TextScene, HandWrittenSceneGivesItsState) {
	Ref<TxtRes> shared = memnew(TxtRes);
	ASSERT_EQ(ResourceSaver::save(res("shared.tres"), shared), OK);
	// With its path set, shared is the live object for that file, so ext_resource 2 of the scene
	// resolves to this very object. The comparison of Refs further down depends on it.
	shared->set_path(res("shared.tres"));
	{
		Node *sub_root = memnew(Node);
		sub_root->set_name("Sub");
		Node *inner = memnew(TxtNode);
		inner->set_name("Inner");
		sub_root->add_child(inner);
		inner->set_owner(sub_root);
		Ref<PackedScene> sub = memnew(PackedScene);
		ASSERT_EQ(sub->pack(sub_root), OK);
		// The packed scene keeps its own description of the nodes, so the tree can go before the
		// scene is saved.
		memdelete(sub_root);
		ASSERT_EQ(ResourceSaver::save(res("hw_sub.tscn"), sub), OK);
	}

	// External and inner resources are numbered separately: ExtResource( 1 ) is the sub scene and
	// SubResource( 1 ) is the TxtRes with count 4. The escaped quotes in a node's name have to
	// survive both in its own tag and in the connection that refers to it.
	write_res("hw.tscn", "[vx_scene load_steps=3 format=1]\n"
						 "\n"
						 "[ext_resource path=\"res://hw_sub.tscn\" type=\"PackedScene\" id=1]\n"
						 "[ext_resource path=\"shared.tres\" type=\"TxtRes\" id=2]\n"
						 "\n"
						 "[sub_resource type=\"TxtRes\" id=1]\n"
						 "\n"
						 "count = 4\n"
						 "sub = ExtResource( 2 )\n"
						 "\n"
						 "[node name=\"Root\" type=\"TxtNode\" groups=[ \"g1\", \"g 2\" ]]\n"
						 "\n"
						 "value = 3\n"
						 "res = SubResource( 1 )\n"
						 "\n"
						 "[node name=\"Say \\\"hi\\\"\" type=\"TxtNode\" parent=\".\"]\n"
						 "\n"
						 "label = \"x\"\n"
						 "\n"
						 "[node name=\"Sub\" parent=\".\" instance=ExtResource( 1 )]\n"
						 "\n"
						 "[node name=\"Inner\" parent=\"Sub\"]\n"
						 "\n"
						 "value = 9\n"
						 "\n"
						 "[connection signal=\"pinged\" from=\"Say \\\"hi\\\"\" to=\".\" method=\"on_ping\" binds=[ 5 ]]\n"
						 "[connection signal=\"pinged\" from=\".\" to=\".\" method=\"on_ping\" flags=6]\n"
						 "\n"
						 "[editable path=\"Sub\"]\n");

	Ref<PackedScene> scene = load_fresh(res("hw.tscn"));
	ASSERT_TRUE(scene.is_valid());
	Ref<SceneState> st = scene->get_state();
	// Only node tags count, in file order: 0 is Root, 1 is Say "hi", 2 is Sub and 3 is Inner.
	ASSERT_EQ(st->get_node_count(), 4);
	EXPECT_EQ(to_std(String(st->get_node_name(1))), "Say \"hi\"");
	EXPECT_EQ(to_std(String(st->get_node_path(3))), "./Sub/Inner");
	// Sub has no type of its own in the state, since it comes from the instanced scene.
	EXPECT_EQ(to_std(String(st->get_node_type(2))), "");
	EXPECT_TRUE(st->get_node_instance(2).is_valid());
	ASSERT_EQ(st->get_node_groups(0).size(), 2);
	EXPECT_EQ(to_std(String(st->get_node_groups(0)[1])), "g 2");
	ASSERT_EQ(st->get_connection_count(), 2);
	// The first connection has no flags field and gets CONNECT_PERSIST. The second states 6, which
	// is taken as it stands.
	EXPECT_EQ(st->get_connection_flags(0), Object::CONNECT_PERSIST);
	EXPECT_EQ(st->get_connection_flags(1), 6);
	EXPECT_EQ(st->get_connection_binds(0).size(), 1);
	ASSERT_EQ(st->get_editable_instances().size(), 1);

	Node *root = scene->instance();
	ASSERT_NE(root, nullptr);
	TxtNode *troot = Object::cast_to<TxtNode>(root);
	ASSERT_NE(troot, nullptr);
	EXPECT_EQ(troot->get_value(), 3);
	EXPECT_TRUE(root->is_in_group("g 2"));
	Ref<TxtRes> sres = troot->get_res();
	ASSERT_TRUE(sres.is_valid());
	EXPECT_EQ(sres->get_count(), 4);
	EXPECT_EQ(Ref<TxtRes>(sres->get_sub()), shared);
	TxtNode *inner = Object::cast_to<TxtNode>(root->get_node(NodePath("Sub/Inner")));
	ASSERT_NE(inner, nullptr);
	// The 9 is stored in the outer scene as a change to a node that the instanced scene owns.
	EXPECT_EQ(inner->get_value(), 9);
	// Only the first connection starts at this node, so on_ping runs once and receives the bound
	// 5. The second one starts at Root, which emits nothing here.
	root->get_node(NodePath("Say \"hi\""))->emit_signal("pinged");
	EXPECT_EQ(troot->pings, 1);
	EXPECT_EQ(troot->last_bind, Variant(5));
	memdelete(root);

	// Saved again: connections with the default flags carry none, and every
	// text field is escaped; the saved text reads back to the same text.
	ASSERT_EQ(ResourceSaver::save(res("hw_saved.tscn"), scene), OK);
	std::string saved = read_res("hw_saved.tscn");
	// The saver puts a space after "binds=" where the hand-written text has none. As the method is
	// followed directly by the binds and the closing bracket, the match also shows that no flags
	// were written.
	EXPECT_NE(saved.find("[connection signal=\"pinged\" from=\"Say \\\"hi\\\"\" to=\".\" method=\"on_ping\" binds= [ 5 ]]"), std::string::npos) << saved;
	EXPECT_NE(saved.find("flags=6"), std::string::npos);
	EXPECT_NE(saved.find("[node name=\"Inner\" parent=\"Sub\"]"), std::string::npos) << saved;
	EXPECT_NE(saved.find("[editable path=\"Sub\"]"), std::string::npos);

	Ref<PackedScene> again = load_fresh(res("hw_saved.tscn"));
	ASSERT_TRUE(again.is_valid());
	// The second save is compared with the first one and not with hw.tscn, whose spacing differs
	// from the saver's.
	ASSERT_EQ(ResourceSaver::save(res("hw_saved2.tscn"), again), OK);
	EXPECT_EQ(read_res("hw_saved2.tscn"), saved);
}

// Names the node before adding it, and adds it before setting the owner, so that the owner is
// already above it in the tree. A root is made by passing null for both parent and owner. The node
// is returned to allow use inside an expression.
static Node *named(Node *p_node, const char *p_name, Node *p_parent, Node *p_owner) {
	p_node->set_name(p_name);
	if (p_parent)
		p_parent->add_child(p_node);
	if (p_owner)
		p_node->set_owner(p_owner);
	return p_node;
}

// A packed tree saved as text and loaded again has the same state as the
// tree packed directly, and the same state saved in the binary format.
TEST(TextScene, SaveLoadGivesTheSameStateAsTheBinaryFormat) {
	Ref<PackedScene> sub = memnew(PackedScene);
	{
		Node *r = named(memnew(Node), "SubRoot", nullptr, nullptr);
		named(memnew(TxtNode), "Deep", r, r);
		ASSERT_EQ(sub->pack(r), OK);
		memdelete(r);
	}
	ASSERT_EQ(ResourceSaver::save(res("state_sub.tscn"), sub), OK);
	// The path makes the instance in root a reference to state_sub.tscn, so it must be set before
	// root is packed and saved.
	sub->set_path(res("state_sub.tscn"));

	Node *root = named(memnew(TxtNode), "Root", nullptr, nullptr);
	TxtNode *a = Object::cast_to<TxtNode>(named(memnew(TxtNode), "A", root, root));
	a->set_value(12);
	a->set_label(String::utf8("l\xC3\xA9 \"q\"\n"));
	Ref<TxtRes> inner = memnew(TxtRes);
	// 0.1f has no exact binary form and 3e10f is large, so the text must carry enough digits to
	// give the same floats back.
	inner->set_data(Vector3(0.1f, -2, 3e10f));
	a->set_res(inner);
	a->add_to_group("ga", true);
	Node *s = sub->instance();
	root->add_child(s);
	s->set_owner(root);
	// The mark lets the outer scene keep changes inside the instance; it comes back as an
	// "editable" tag.
	root->set_editable_instance(s, true);
	// Its parent Deep lies inside the instance but its owner is root, which makes Added part of
	// the outer scene and not of the sub scene.
	Node *added = named(memnew(TxtNode), "Added", s->get_node(NodePath("Deep")), root);
	// The connection is marked as persistent so that it is packed with the scene.
	a->connect("pinged", added, "on_ping", varray(1.5), Object::CONNECT_PERSIST);

	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(root), OK);
	memdelete(root);

	ASSERT_EQ(ResourceSaver::save(res("state.tscn"), packed), OK);
	ASSERT_EQ(ResourceSaver::save(res("state.scn"), packed), OK);
	std::string first_text = read_res("state.tscn");

	Ref<PackedScene> from_text = load_fresh(res("state.tscn"));
	Ref<PackedScene> from_binary = load_fresh(res("state.scn"));
	ASSERT_TRUE(from_text.is_valid());
	ASSERT_TRUE(from_binary.is_valid());

	// The same scene state, seen through the state's own queries.
	auto describe = [](const Ref<SceneState> &p_state) {
		// Everything goes into one string, with a line for each node, connection and editable
		// path, so that two states can be compared at once and a failed test prints where they
		// differ.
		std::string out;
		for (int i = 0; i < p_state->get_node_count(); i++) {
			// Paths are simplified, so that "./A" and "A" count as the same path.
			out += to_std(String(p_state->get_node_path(i).simplified())) + " " + to_std(String(p_state->get_node_type(i)));
			out += " owner=" + to_std(String(p_state->get_node_owner_path(i).simplified()));
			out += " inst=" + std::string(p_state->get_node_instance(i).is_valid() ? to_std(p_state->get_node_instance(i)->get_path()) : "");
			Vector<StringName> groups = p_state->get_node_groups(i);
			for (int j = 0; j < groups.size(); j++)
				out += " g:" + to_std(String(groups[j]));
			for (int j = 0; j < p_state->get_node_property_count(i); j++) {
				Variant v = p_state->get_node_property_value(i, j);
				String text;
				// Each load makes its own resource objects, so pointers cannot be compared across
				// states. The data of the TxtRes is written out instead; its count and sub play no
				// part in the comparison.
				if (v.get_type() == Variant::OBJECT) {
					Ref<TxtRes> r = v;
					text = r.is_valid() ? "TxtRes:" + write_text_value(r->get_data()) : "null";
				} else {
					text = write_text_value(v);
				}
				out += " " + to_std(String(p_state->get_node_property_name(i, j))) + "=" + to_std(text);
			}
			out += "\n";
		}
		for (int i = 0; i < p_state->get_connection_count(); i++) {
			out += to_std(String(p_state->get_connection_source(i).simplified())) + " " + to_std(String(p_state->get_connection_signal(i))) + " " + to_std(String(p_state->get_connection_target(i).simplified())) + " " + to_std(String(p_state->get_connection_method(i))) + " " + std::to_string(p_state->get_connection_flags(i)) + " " + to_std(write_text_value(p_state->get_connection_binds(i))) + "\n";
		}
		Vector<NodePath> ei = p_state->get_editable_instances();
		for (int i = 0; i < ei.size(); i++)
			out += "editable " + to_std(String(ei[i])) + "\n";
		return out;
	};
	// The state packed straight from the tree is the reference for both formats, which tells a
	// fault in one format from a fault common to both.
	std::string direct = describe(packed->get_state());
	EXPECT_EQ(describe(from_text->get_state()), direct);
	EXPECT_EQ(describe(from_binary->get_state()), direct);

	// Instanced, the text scene builds the same tree with the same values.
	Node *t = from_text->instance();
	ASSERT_NE(t, nullptr);
	TxtNode *ta = Object::cast_to<TxtNode>(t->get_node(NodePath("A")));
	ASSERT_NE(ta, nullptr);
	EXPECT_EQ(ta->get_value(), 12);
	EXPECT_EQ(to_std(ta->get_label()), to_std(String::utf8("l\xC3\xA9 \"q\"\n")));
	ASSERT_TRUE(t->has_node(NodePath("SubRoot/Deep/Added")));
	ta->emit_signal("pinged");
	// The connection reaches a node added inside the instance, so it works only if the instance,
	// the added node and the connection were put together in the right order.
	EXPECT_EQ(Object::cast_to<TxtNode>(t->get_node(NodePath("SubRoot/Deep/Added")))->pings, 1);
	memdelete(t);

	// save -> load -> save gives the same bytes
	ASSERT_EQ(ResourceSaver::save(res("state2.tscn"), from_text), OK);
	// The text loaded from the first save must give the first save's bytes again, so neither ids
	// nor the order of properties may drift between saves.
	EXPECT_EQ(read_res("state2.tscn"), first_text);
}

TEST(TextScene, InheritingScene) {
	Ref<PackedScene> base = memnew(PackedScene);
	{
		Node *r = named(memnew(TxtNode), "Base", nullptr, nullptr);
		named(memnew(TxtNode), "Kid", r, r);
		ASSERT_EQ(base->pack(r), OK);
		memdelete(r);
	}
	ASSERT_EQ(ResourceSaver::save(res("base.tscn"), base), OK);

	// A root node with an instance and no type makes the scene inherit from that instance. The Kid
	// tag adds no node; it changes the one that came with the base.
	write_res("inherits.tscn", "[vx_scene load_steps=2 format=1]\n"
							   "[ext_resource path=\"res://base.tscn\" type=\"PackedScene\" id=1]\n"
							   "[node name=\"Base\" instance=ExtResource( 1 )]\n"
							   "value = 5\n"
							   "[node name=\"Kid\" parent=\".\"]\n"
							   "value = 6\n");
	Ref<PackedScene> scene = load_fresh(res("inherits.tscn"));
	ASSERT_TRUE(scene.is_valid());
	Ref<SceneState> st = scene->get_state();
	// An index of 0 or more marks a scene that has a base.
	EXPECT_GE(st->get_base_scene_idx(), 0);
	EXPECT_TRUE(st->get_node_instance(0).is_valid()); // the base scene
	Node *n = scene->instance();
	ASSERT_NE(n, nullptr);
	EXPECT_EQ(Object::cast_to<TxtNode>(n)->get_value(), 5);
	EXPECT_EQ(Object::cast_to<TxtNode>(n->get_node(NodePath("Kid")))->get_value(), 6);
	memdelete(n);

	ASSERT_EQ(ResourceSaver::save(res("inherits_saved.tscn"), scene), OK);
	// The root is written again as an instance without a type, so the saved scene still inherits
	// and is not flattened into a copy of the base.
	EXPECT_NE(read_res("inherits_saved.tscn").find("[node name=\"Base\" instance=ExtResource( 1 )]"), std::string::npos) << read_res("inherits_saved.tscn");
}

TEST(TextScene, PlaceholderIsWrittenAsItsPath) {
	// The test never creates later.tscn, and the load must still succeed, because a placeholder
	// keeps the path as text and does not load it.
	write_res("ph.tscn", "[vx_scene format=1]\n"
						 "[node name=\"R\" type=\"Node\"]\n"
						 "[node name=\"P\" parent=\".\" instance_placeholder=\"res://later.tscn\"]\n");
	Ref<PackedScene> scene = load_fresh(res("ph.tscn"));
	ASSERT_TRUE(scene.is_valid());
	// Node 0 is R, so index 1 is the placeholder P.
	EXPECT_TRUE(scene->get_state()->is_node_instance_placeholder(1));
	EXPECT_EQ(to_std(scene->get_state()->get_node_instance_placeholder(1)), "res://later.tscn");
	ASSERT_EQ(ResourceSaver::save(res("ph_saved.tscn"), scene), OK);
	EXPECT_NE(read_res("ph_saved.tscn").find("[node name=\"P\" parent=\".\" instance_placeholder=\"res://later.tscn\"]"), std::string::npos);
}

TEST(TextScene, RenameDependencies) {
	Ref<TxtRes> ext = memnew(TxtRes);
	ASSERT_EQ(ResourceSaver::save(res("dep_a.tres"), ext), OK);
	ASSERT_EQ(ResourceSaver::save(res("dep_b.tres"), ext), OK);
	// One path is absolute and the other relative to the scene's folder. The files other.tres and
	// sub/moved.tres are never made, as renaming works on the text of the tags and does not load
	// what they name.
	write_res("renamed.tscn", "[vx_scene load_steps=3 format=1]\n"
							  "\n"
							  "[ext_resource path=\"res://dep_a.tres\" type=\"TxtRes\" id=1]\n"
							  "[ext_resource path=\"other.tres\" type=\"TxtRes\" id=2]\n"
							  "\n"
							  "[node name=\"R\" type=\"TxtNode\"]\n"
							  "\n"
							  "res = ExtResource( 1 )\n");
	Map<String, String> map;
	map["res://dep_a.tres"] = "res://dep_b.tres";
	map["res://other.tres"] = "res://sub/moved.tres";
	ASSERT_EQ(ResourceLoader::rename_dependencies(res("renamed.tscn"), map), OK);
	EXPECT_EQ(read_res("renamed.tscn"), "[vx_scene load_steps=3 format=1]\n"
										"\n"
										"[ext_resource path=\"res://dep_b.tres\" type=\"TxtRes\" id=1]\n"
										"[ext_resource path=\"sub/moved.tres\" type=\"TxtRes\" id=2]\n"
										"\n"
										"[node name=\"R\" type=\"TxtNode\"]\n"
										"\n"
										"res = ExtResource( 1 )\n");
	List<String> deps;
	ResourceLoader::get_dependencies(res("renamed.tscn"), &deps);
	ASSERT_EQ(deps.size(), 2);
	EXPECT_EQ(to_std(deps.front()->get()), "res://dep_b.tres");
	EXPECT_EQ(to_std(deps.back()->get()), "res://sub/moved.tres");

	// nothing to rename: the file is left alone
	write_res("no_deps.tres", "[vx_resource type=\"TxtRes\" format=1]\n[resource]\ncount = 1\n");
	ASSERT_EQ(ResourceLoader::rename_dependencies(res("no_deps.tres"), map), OK);
	EXPECT_EQ(read_res("no_deps.tres"), "[vx_resource type=\"TxtRes\" format=1]\n[resource]\ncount = 1\n");
}

// Every prefix of a saved scene and resource is loaded or refused with a
// message that names the file and a line; none crashes or hangs.
TEST(TextScene, TruncatedFilesFailWithLineNumbers) {
	Ref<TxtRes> ext = memnew(TxtRes);
	ASSERT_EQ(ResourceSaver::save(res("cut_ext.tres"), ext), OK);
	// With a path set, ext is referred to from outside, which puts an ext_resource tag into both
	// files to be cut.
	ext->set_path(res("cut_ext.tres"));

	Node *root = named(memnew(TxtNode), "Root", nullptr, nullptr);
	TxtNode *a = Object::cast_to<TxtNode>(named(memnew(TxtNode), "A \"x\"", root, root));
	Ref<TxtRes> inner = memnew(TxtRes);
	inner->set_sub(ext);
	// String and number keys, a vector and a string with a semicolon give the cuts many kinds of
	// value to fall into.
	Dictionary d;
	d["k"] = Vector2(1, 2);
	d[3] = "s;t";
	inner->set_data(d);
	a->set_res(inner);
	a->add_to_group("g", true);
	a->connect("pinged", root, "on_ping", varray(1), Object::CONNECT_PERSIST);
	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(root), OK);
	memdelete(root);
	ASSERT_EQ(ResourceSaver::save(res("cut_full.tscn"), packed), OK);
	ASSERT_EQ(ResourceSaver::save(res("cut_full.tres"), inner), OK);

	for (const char *kind : { "tscn", "tres" }) {
		std::string full = read_res((std::string("cut_full.") + kind).c_str());
		std::string name = std::string("cut.") + kind;
		int loaded = 0;
		// The length runs up to and including the full size, so the last round loads the whole
		// file and loaded is at least 1 in a sound run.
		for (size_t len = 0; len <= full.size(); len++) {
			SCOPED_TRACE(full.substr(0, len));
			write_res(name.c_str(), full.substr(0, len));
			// A new capture in each round keeps the message of a shorter prefix from passing for
			// this one's.
			ErrorCapture capture;
			Error err;
			RES r = load_fresh(res(name.c_str()), &err);
			if (r.is_valid()) {
				loaded++;
				continue;
			}
			// One message that begins with the path and a colon is enough. Others may come along
			// with it, and their order does not matter.
			bool named_line = false;
			for (const CapturedError &e : capture.errors)
				named_line = named_line || e.error.find("res://" + name + ":") == 0;
			EXPECT_TRUE(named_line) << capture.last();
		}
		// whole lines of properties may be cut off a file that stays valid,
		// but most cuts are errors
		EXPECT_GE(loaded, 1);
		// Fewer than a quarter of the cuts may load. For a file of 400 bytes, 99 loads pass and
		// 100 do not, since 100 * 4 is not below 400.
		EXPECT_LT(loaded * 4, (int)full.size());
	}
}

TEST(TextScene, SubResourcePathsTakenOverOnlyWithTheFlag) {
	Ref<TxtRes> main = memnew(TxtRes);
	Ref<TxtRes> sub = memnew(TxtRes);
	main->set_sub(sub);
	ASSERT_EQ(ResourceSaver::save(res("take.tres"), main), OK);
	// A plain save gives the sub-resource an id but leaves its path empty.
	EXPECT_EQ(to_std(sub->get_path()), "");
	ASSERT_EQ(ResourceSaver::save(res("take.tres"), main, ResourceSaver::FLAG_REPLACE_SUBRESOURCE_PATHS), OK);
	// With the flag the live object takes the address it has in the file: the path, "::" and the
	// id 1.
	EXPECT_EQ(to_std(sub->get_path()), "res://take.tres::1");
}

// Scene text scrambled at random places (a bounded run): each load ends in
// a scene or an error naming the file and a line, never a crash or a hang.
TEST(TextScene, BoundedFuzzOfSceneFiles) {
	write_res("fuzz_seed.tscn", "[vx_scene load_steps=2 format=1]\n"
								"\n"
								"[sub_resource type=\"TxtRes\" id=1]\n"
								"\n"
								"count = 4\n"
								"data = { \"k\":[ 1, 2.5, \"s\" ], 3:Vector2( 1, 2 ) }\n"
								"\n"
								"[node name=\"Root\" type=\"TxtNode\" groups=[ \"g\" ]]\n"
								"\n"
								"res = SubResource( 1 )\n"
								"\n"
								"[node name=\"A\" type=\"TxtNode\" parent=\".\"]\n"
								"\n"
								"label = \"x\\ny\"\n"
								"\n"
								"[node name=\"B\" type=\"TxtNode\" parent=\"A\" instance_placeholder=\"res://nowhere.tscn\"]\n"
								"\n"
								"[connection signal=\"pinged\" from=\"A\" to=\".\" method=\"on_ping\" binds=[ 1 ]]\n"
								"\n"
								"[editable path=\"A\"]\n");
	std::string seed = read_res("fuzz_seed.tscn");
	{
		// The unchanged text must load, or the rounds below would only repeat the same early
		// error. The block drops the scene before they begin.
		Ref<PackedScene> whole = load_fresh(res("fuzz_seed.tscn"));
		ASSERT_TRUE(whole.is_valid());
	}
	// The start value is fixed, so each run makes the same 300 files and a failure can be
	// repeated.
	uint32_t state = 2024;
	auto next = [&]() {
		// The product wraps at 32 bits, which unsigned arithmetic allows. The low eight bits are
		// dropped because they repeat after short periods in a generator of this kind, and the
		// small remainders taken below would show it.
		state = state * 1664525u + 1013904223u;
		return state >> 8;
	};
	// These are mostly characters with a meaning in the format, so that an edit is likely to hit
	// the structure and not only a word. The "- 1" at each use leaves out the closing zero of the
	// array.
	static const char pieces[] = "[]{}()\",:=;#-.e0\n \\xu";
	for (int round = 0; round < 300; round++) {
		std::string t = seed;
		// Gives one to four edits, each working on the result of the one before.
		int edits = 1 + next() % 4;
		for (int k = 0; k < edits; k++) {
			size_t at = next() % t.size();
			switch (next() % 3) {
				case 0:
					t[at] = pieces[next() % (sizeof(pieces) - 1)];
					break;
				case 1:
					// Removes one to eight characters; erase() stops at the end of the string if
					// fewer are left.
					t.erase(at, 1 + next() % 8);
					break;
				default:
					t.insert(at, 1, pieces[next() % (sizeof(pieces) - 1)]);
					break;
			}
			// The remainder by t.size() in the next edit needs a text that is not empty.
			if (t.empty())
				t = "[";
		}
		SCOPED_TRACE(t);
		write_res("fuzz.tscn", t);
		ErrorCapture capture;
		RES r = load_fresh(res("fuzz.tscn"));
		// Either outcome is accepted, since an edit may fall where it does no harm. What matters
		// is that a refusal comes with a message.
		if (r.is_valid()) {
			// what loads also instances (or refuses) without a crash
			Ref<PackedScene> ps = r;
			if (ps.is_valid()) {
				Node *n = ps->instance();
				// A scene may load and still refuse to be instanced, so null is allowed here. A
				// tree that was made belongs to the test and is freed.
				if (n)
					memdelete(n);
			}
			continue;
		}
		bool named_line = false;
		for (const CapturedError &e : capture.errors)
			named_line = named_line || e.error.find("res://fuzz.tscn:") == 0;
		EXPECT_TRUE(named_line) << capture.last();
	}
}
