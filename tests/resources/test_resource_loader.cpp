/*
 * Drives ResourceLoader from a path to a finished object: completing and remapping the path,
 * answering from the cache, and asking the registered format loaders in turn. The tests write
 * small files into the project folder, load them, and check the value, the error code, the
 * captured reports and the paths a text loader was called with. The loader table, the remap table
 * and the cache outlive a test, so temporary loaders and remaps are removed again. Whether a
 * format loads in one go or by polls, both load() and load_interactive() must work for it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/path_remap.h"
#include "tests/harness/error_capture.h"
#include "tests/resources/resources_test.h"

namespace {

// Registers a loader for the life of the scope.
struct ScopedLoader {
	// Not owned. Declare the loader before its ScopedLoader, so that it is removed from the table
	// before it is destroyed.
	ResourceFormatLoader *loader;
	ScopedLoader(ResourceFormatLoader *p_loader, bool p_front = false) :
			loader(p_loader) { ResourceLoader::add_resource_format_loader(p_loader, p_front); }
	~ScopedLoader() { ResourceLoader::remove_resource_format_loader(loader); }
};

// Reads "value" as a property, so no cast to TestRes is needed. A null resource gives -1, which no
// test file here stores, so a failed load shows up as a wrong value.
int value_of(const Ref<Resource> &p_res) {
	return p_res.is_valid() ? int(p_res->get("value")) : -1;
}

} // namespace

TEST(ResourceLoader, LoadsByExtensionIgnoringCase) {
	write_res_file("ext_a.tst", "TestRes\nvalue 11\n");
	write_res_file("ext_b.TST", "TestRes\nvalue 12\n");
	write_res_file("ext_c.img", "TestResDerived\nvalue 13\n");
	write_res_file("ext_d.step", "TestRes\nvalue 14\n");
	write_res_file("ext_e.unknown", "TestRes\nvalue 15\n");

	struct Case {
		const char *path;
		int value;
	} cases[] = {
		{ "res://ext_a.tst", 11 },
		{ "res://ext_b.TST", 12 },
		{ "res://ext_c.img", 13 },
		{ "res://ext_d.step", 14 }, // through the default load() body
		{ "ext_a.tst", 11 }, // relative: looked up under res://
	};
	// r is released at the end of each turn, so the last case, ext_a.tst by its relative name, is
	// read from the file again and not answered by the cache.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		// Starts as a failure, so the OK checked below must have been written by load().
		Error err = FAILED;
		Ref<Resource> r = ResourceLoader::load(c.path, "", false, &err);
		EXPECT_EQ(err, OK);
		EXPECT_EQ(value_of(r), c.value);
	}

	ErrorCapture ec;
	Error err = OK;
	// The file exists, but no loader takes its extension.
	EXPECT_TRUE(ResourceLoader::load("res://ext_e.unknown", "", false, &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
	EXPECT_EQ(ec.last(), "Method/Function Failed, returning: RES()");
}

TEST(ResourceLoader, OneObjectPerPathWhileReferenced) {
	write_res_file("shared_load.tst", "TestRes\nvalue 5\n");
	Ref<Resource> a = ResourceLoader::load("res://shared_load.tst");
	ASSERT_TRUE(a.is_valid());
	EXPECT_EQ(a->get_path(), "res://shared_load.tst");

	// Taken after the first load, as the base for the two counts below.
	size_t calls = text_loader()->calls.size();
	Ref<Resource> b = ResourceLoader::load("shared_load.tst");
	EXPECT_EQ(a.ptr(), b.ptr());
	EXPECT_EQ(text_loader()->calls.size(), calls); // answered by the cache

	// no_cache: a second, path-less object, and the cached one stays.
	Ref<Resource> c = ResourceLoader::load("res://shared_load.tst", "", true);
	ASSERT_TRUE(c.is_valid());
	EXPECT_NE(c.ptr(), a.ptr());
	EXPECT_EQ(c->get_path(), "");
	EXPECT_EQ(ResourceCache::get("res://shared_load.tst"), a.ptr());

	// Released: the next load reads the file again.
	a = Ref<Resource>();
	b = Ref<Resource>();
	// c is still alive at this point, but having no path it does not keep the entry.
	EXPECT_FALSE(ResourceCache::has("res://shared_load.tst"));
	Ref<Resource> d = ResourceLoader::load("res://shared_load.tst");
	// The two further calls are the no_cache load and this last one; the load into b added none.
	EXPECT_EQ(text_loader()->calls.size(), calls + 2);
	EXPECT_EQ(value_of(d), 5);
}

TEST(ResourceLoader, TypeHintSkipsLoadersThatDoNotHandleIt) {
	write_res_file("hinted.hint", "TestRes\nvalue 1\n");
	// Both loaders claim "hint", and only_derived is registered first. It would be asked first if
	// the type hint did not rule it out.
	TextLoader only_derived({ "hint" }, { "TestResDerived" });
	TextLoader any({ "hint" });
	ScopedLoader s1(&only_derived), s2(&any);

	Ref<Resource> r = ResourceLoader::load("res://hinted.hint", "TestRes", true);
	EXPECT_EQ(value_of(r), 1);
	EXPECT_EQ(only_derived.calls.size(), 0u);
	EXPECT_EQ(any.calls.size(), 1u);

	// Without no_cache in these two calls, the second could be answered by the object r still
	// holds, and only_derived would not be called.
	r = ResourceLoader::load("res://hinted.hint", "", true);
	EXPECT_EQ(only_derived.calls.size(), 1u); // no hint: the first loader is asked
}

TEST(ResourceLoader, NullResultLetsTheNextLoaderTry) {
	write_res_file("fallback.fb", "TestRes\nvalue 9\n");
	TextLoader refusing({ "fb" });
	// A null result is not final: the search goes on, and the error code is the one of the loader
	// that succeeds.
	refusing.refuse_all = true;
	TextLoader second({ "fb" });
	ScopedLoader s1(&refusing), s2(&second);

	Error err = FAILED;
	Ref<Resource> r = ResourceLoader::load("res://fallback.fb", "", false, &err);
	EXPECT_EQ(err, OK);
	EXPECT_EQ(value_of(r), 9);
	EXPECT_EQ(refusing.calls.size(), 1u);
	EXPECT_EQ(second.calls.size(), 1u);
	EXPECT_EQ(r->get_path(), "res://fallback.fb");
}

TEST(ResourceLoader, AtFrontIsAskedFirst) {
	write_res_file("front.tst", "TestRes\nvalue 2\n");
	TextLoader front({ "tst" });
	// The environment's text loader handles "tst" as well and was registered earlier, so front is
	// called only because it is put ahead of it.
	ScopedLoader s(&front, true);
	Ref<Resource> r = ResourceLoader::load("res://front.tst", "", true);
	EXPECT_EQ(value_of(r), 2);
	ASSERT_EQ(front.calls.size(), 1u);
}

TEST(ResourceLoader, LoaderTableIsBounded) {
	int before = ResourceLoader::get_resource_format_loader_count();
	std::vector<TextLoader *> extra;
	// Fills the table up to its limit of 64, however many loaders were there at the start.
	for (int i = before; i < 64; i++) {
		extra.push_back(new TextLoader({ "none" }));
		ResourceLoader::add_resource_format_loader(extra.back());
	}
	TextLoader overflow({ "none" });
	{
		ErrorCapture ec;
		// The 65th loader is refused and does not enter the table, so overflow needs no removal
		// before it goes out of scope.
		ResourceLoader::add_resource_format_loader(&overflow);
		EXPECT_EQ(ec.last(), "Condition ' loader_count >= MAX_LOADERS ' is true.");
	}
	EXPECT_EQ(ResourceLoader::get_resource_format_loader_count(), 64);
	for (TextLoader *l : extra) {
		// The table holds plain pointers, so a loader has to be taken out before it is deleted.
		ResourceLoader::remove_resource_format_loader(l);
		delete l;
	}
	EXPECT_EQ(ResourceLoader::get_resource_format_loader_count(), before);
}

TEST(ResourceLoader, RemappedPathIsReadButTheAskedPathIsKept) {
	write_res_file("remap_src.tst", "TestRes\nvalue 1\n");
	write_res_file("remap_dst.tst", "TestRes\nvalue 2\n");
	PathRemap::get_singleton()->add_remap("res://remap_src.tst", "res://remap_dst.tst");
	Ref<Resource> r = ResourceLoader::load("res://remap_src.tst");
	// Erased before the first check, so that a failing ASSERT cannot leave the remap behind for
	// other tests.
	PathRemap::get_singleton()->erase_remap("res://remap_src.tst");
	EXPECT_EQ(value_of(r), 2);
	ASSERT_TRUE(r.is_valid());
	EXPECT_EQ(r->get_path(), "res://remap_src.tst");
	// The loader is given the substitute, while the resource carries the path that was asked for.
	EXPECT_EQ(text_loader()->calls.back(), "res://remap_dst.tst");
}

TEST(ResourceLoader, FindCompletePath) {
	write_res_file("icon.img", "TestResDerived\n");
	write_res_file("both.tst", "TestRes\n");
	write_res_file("both.img", "TestResDerived\n");

	// Where several files match, the type decides: both.* gives both.img for TestResDerived and
	// both.tst for TestRes.
	struct Case {
		const char *path;
		const char *type;
		const char *expected;
	} cases[] = {
		{ "res://icon.img", "", "res://icon.img" }, // no "*": unchanged
		{ "res://icon.*", "", "res://icon.img" },
		{ "res://icon.*", "TestRes", "res://icon.img" },
		{ "res://missing.*", "", "" },
		{ "res://both.*", "", "res://both.tst" }, // no type: the first candidate
		{ "res://both.*", "TestResDerived", "res://both.img" },
		{ "res://both.*", "TestRes", "res://both.tst" },
		{ "res://both.*", "Script", "" }, // several candidates, none of the type
	};
	for (const Case &c : cases) {
		// The type is part of the trace because the same pattern appears with several types.
		SCOPED_TRACE(std::string(c.path) + " " + c.type);
		EXPECT_EQ(to_std(ResourceLoader::find_complete_path(c.path, c.type)), c.expected);
	}

	// A remapped name counts as present.
	PathRemap::get_singleton()->add_remap("res://virtual.tst", "res://both.tst");
	// No file virtual.tst is ever written; the remap entry alone makes the name count.
	EXPECT_EQ(to_std(ResourceLoader::find_complete_path("res://virtual.*", "")), "res://virtual.tst");
	PathRemap::get_singleton()->erase_remap("res://virtual.tst");
	EXPECT_EQ(to_std(ResourceLoader::guess_full_filename("icon.*", "")), "res://icon.img");

	// load() completes the pattern itself, and the resource gets the completed name as its path.
	Ref<Resource> r = ResourceLoader::load("res://icon.*");
	ASSERT_TRUE(r.is_valid());
	EXPECT_EQ(r->get_path(), "res://icon.img");

	ErrorCapture ec;
	// A pattern without a match completes to an empty path, which load() refuses.
	EXPECT_TRUE(ResourceLoader::load("res://missing.*").is_null());
	EXPECT_EQ(ec.last(), "Condition ' local_path==\"\" ' is true. returned: RES()");
}

TEST(ResourceLoader, TypesAndDependencies) {
	write_res_file("deps_leaf.tst", "TestResDerived\nvalue 1\n");
	write_res_file("deps_root.tst", "TestRes\nsub res://deps_leaf.tst\n");
	EXPECT_EQ(ResourceLoader::get_resource_type("res://deps_root.tst"), "TestRes");
	EXPECT_EQ(ResourceLoader::get_resource_type("deps_leaf.tst"), "TestResDerived");
	EXPECT_EQ(ResourceLoader::get_resource_type("res://nothing.tst"), "");

	List<String> deps;
	ResourceLoader::get_dependencies("res://deps_root.tst", &deps);
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(deps.front()->get(), "res://deps_leaf.tst");

	Ref<Resource> root = ResourceLoader::load("res://deps_root.tst");
	ASSERT_TRUE(root.is_valid());
	Ref<Resource> leaf = root->get("sub");
	ASSERT_TRUE(leaf.is_valid());
	EXPECT_EQ(leaf->get_path(), "res://deps_leaf.tst");
	// The leaf was loaded through ResourceLoader while root was being read, so it is cached under
	// its own path. Loading it again gives the same object, since root and leaf still hold it.
	EXPECT_EQ(ResourceLoader::load("res://deps_leaf.tst").ptr(), leaf.ptr());

	List<String> exts;
	ResourceLoader::get_recognized_extensions_for_type("", &exts);
	// At least tst, img and step from the environment's loaders; other registered loaders may add
	// more.
	EXPECT_GE(exts.size(), 3);
	Ref<ResourceImportMetadata> md = ResourceLoader::load_import_metadata("deps_root.tst");
	ASSERT_TRUE(md.is_valid());
	EXPECT_EQ(md->get_editor(), "TestRes");
	EXPECT_EQ(md->get_source_path(0), "res://deps_root.tst");
	EXPECT_TRUE(ResourceLoader::load_import_metadata("res://missing_md.tst").is_null());
	EXPECT_TRUE(ResourceLoader::load_import_metadata("res://deps_root.step").is_null()); // the default: unavailable
	// No loader recognizes "zzz", so the call fails before any file matters.
	EXPECT_EQ(ResourceLoader::rename_dependencies("res://deps_root.zzz", Map<String, String>()), ERR_FILE_UNRECOGNIZED);
}

TEST(ResourceLoader, DependencyCycleGivesCyclicLink) {
	struct Case {
		const char *ext;
	} cases[] = { { "tst" }, { "step" } };
	// The text format reaches the cycle inside one load() call, the step format while load() polls
	// it to the end.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.ext);
		std::string e = c.ext;
		// The chain runs from a to b to c and back to a.
		write_res_file("cyc_a." + e, "TestRes\nsub res://cyc_b." + e + "\n");
		write_res_file("cyc_b." + e, "TestRes\nsub res://cyc_c." + e + "\n");
		write_res_file("cyc_c." + e, "TestRes\nsub res://cyc_a." + e + "\n");
		int live = TestRes::live_count;
		{
			ErrorCapture ec;
			Error err = OK;
			// When c asks for a, that path is still being loaded on this thread. The inner request
			// fails, and the error passes back through c and b to this call.
			Ref<Resource> r = ResourceLoader::load(String::utf8(("res://cyc_a." + e).c_str()), "", false, &err);
			EXPECT_TRUE(r.is_null());
			EXPECT_EQ(err, ERR_CYCLIC_LINK);
			EXPECT_TRUE(ec.has("Cyclic resource dependency: res://cyc_a." + e + " depends on itself."));
		}
		// The partly built resources must be freed on the way out. r and the capture are gone by
		// now, so nothing here keeps one alive.
		EXPECT_EQ(TestRes::live_count, live);
		EXPECT_FALSE(ResourceCache::has(String::utf8(("res://cyc_a." + e).c_str())));
	}

	// Interactively: the poll that reaches the cycle fails.
	write_res_file("icyc_a.step", "TestRes\nsub res://icyc_b.step\n");
	write_res_file("icyc_b.step", "TestRes\nsub res://icyc_a.step\n");
	ErrorCapture ec;
	// Getting the interactive loader succeeds, because the "sub" line is read only by a later
	// poll.
	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("res://icyc_a.step");
	ASSERT_TRUE(ril.is_valid());
	EXPECT_EQ(ril->wait(), ERR_CYCLIC_LINK);
	EXPECT_TRUE(ec.has("Cyclic resource dependency"));
}

TEST(ResourceLoader, SamePathOnAnotherThreadIsNoCycle) {
	write_res_file("threaded.tst", "TestRes\nvalue 3\n");
	Error thread_err = FAILED;
	int thread_value = -1;
	// While this thread is inside the load of the file, another thread loads it too.
	text_loader()->during_load = [&]() {
		std::thread t([&]() {
			// during_load runs only once, so this nested load() does not start another thread.
			// no_cache gives the thread an object of its own and leaves the path to the outer
			// load.
			Ref<Resource> r = ResourceLoader::load("res://threaded.tst", "", true, &thread_err);
			thread_value = value_of(r);
		});
		// The outer load waits here, so its path is in progress for the whole of the inner one. A
		// cycle check that did not tell threads apart would report a cycle.
		t.join();
	};
	Ref<Resource> r = ResourceLoader::load("res://threaded.tst");
	EXPECT_EQ(value_of(r), 3);
	EXPECT_EQ(thread_err, OK);
	EXPECT_EQ(thread_value, 3);
}

TEST(ResourceLoader, InteractiveLoadReportsEveryPoll) {
	write_res_file("steps.step", "TestRes\nvalue 4\nnote hello\n");
	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("res://steps.step");
	ASSERT_TRUE(ril.is_valid());
	// The class line is a stage too: one for "TestRes" and two for the key lines.
	EXPECT_EQ(ril->get_stage_count(), 3);

	std::vector<std::pair<Error, int>> seen;
	// The bound keeps a loader that does not reach its end from hanging the test.
	for (int i = 0; i < 10; i++) {
		Error err = ril->poll();
		seen.push_back({ err, ril->get_stage() });
		if (err != OK)
			break;
	}
	// The end takes a poll of its own: the third returns OK at stage 3, and the fourth returns
	// ERR_FILE_EOF without moving the stage.
	std::vector<std::pair<Error, int>> expect = { { OK, 1 }, { OK, 2 }, { OK, 3 }, { ERR_FILE_EOF, 3 } };
	EXPECT_EQ(seen, expect);

	// Holding r keeps the object in the cache for the second load_interactive() below.
	Ref<Resource> r = ril->get_resource();
	EXPECT_EQ(value_of(r), 4);
	EXPECT_EQ(r->get_path(), "res://steps.step");

	// Cached now: the same object, wrapped, complete at once.
	Ref<ResourceInteractiveLoader> again = ResourceLoader::load_interactive("steps.step");
	ASSERT_TRUE(again.is_valid());
	EXPECT_EQ(again->get_type(), "ResourceInteractiveLoaderDefault");
	EXPECT_EQ(again->get_stage(), 1);
	EXPECT_EQ(again->get_stage_count(), 1);
	// The one stage is already done, so the very first poll reports the end.
	EXPECT_EQ(int(again->call("poll")), int(ERR_FILE_EOF));
	EXPECT_EQ(again->get_resource().ptr(), r.ptr());
}

TEST(ResourceLoader, InteractiveLoadOfAOneGoFormatIsCached) {
	write_res_file("onego.tst", "TestRes\nvalue 6\n");
	// TextLoader has no load_interactive() of its own, so the default one has to wrap the result
	// of load().
	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("res://onego.tst");
	ASSERT_TRUE(ril.is_valid());
	EXPECT_EQ(ril->wait(), ERR_FILE_EOF);
	Ref<Resource> r = ril->get_resource();
	ASSERT_TRUE(r.is_valid());
	EXPECT_EQ(r->get_path(), "res://onego.tst");
	// r must still be held here, or this would be a fresh load and the pointer would prove
	// nothing.
	EXPECT_EQ(ResourceLoader::load("res://onego.tst").ptr(), r.ptr());
}

TEST(ResourceLoader, FailingPollFailsTheLoad) {
	// The first two lines are applied before the third fails. The half-filled resource is not
	// handed out: load() returns null with the error of the poll.
	write_res_file("bad.step", "TestRes\nvalue 1\nbogus line\n");
	ErrorCapture ec;
	Error err = OK;
	EXPECT_TRUE(ResourceLoader::load("res://bad.step", "", false, &err).is_null());
	EXPECT_EQ(err, ERR_FILE_CORRUPT);
	EXPECT_TRUE(ec.has("Condition ' err!=OK ' is true. returned: RES()"));
}

TEST(ResourceLoader, LoaderWithNeitherBodyFailsCleanly) {
	write_res_file("x.empty", "TestRes\n");
	// The default load() works through load_interactive(), and the default load_interactive()
	// through load(). A loader that overrides neither must end with an error and not go round in
	// circles.
	EmptyLoader empty;
	ScopedLoader s(&empty);
	ErrorCapture ec;
	Error err = OK;
	EXPECT_TRUE(ResourceLoader::load("res://x.empty", "", false, &err).is_null());
	EXPECT_EQ(err, ERR_UNAVAILABLE);
	EXPECT_TRUE(ec.has("not implemented"));
}

TEST(ResourceFormatLoader, InstancesOnlyResourceClasses) {
	struct Case {
		const char *type;
		Error err;
	} cases[] = {
		{ "TestRes", OK },
		{ "TestResDerived", OK },
		{ "TestNotResource", ERR_INVALID_DATA },
		{ "Object", ERR_INVALID_DATA },
		{ "Script", ERR_CANT_CREATE }, // cannot be instanced
		{ "NoSuchClass", ERR_CANT_CREATE },
		{ "", ERR_CANT_CREATE },
	};
	// A class that is no resource has to be turned down by its name; constructing one and checking
	// it afterwards would raise this count.
	int constructed = TestNotResource::constructed;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.type);
		Error err = FAILED;
		// Returns a plain pointer that no Ref holds, so the test deletes it. On failure it is null
		// and err holds the reason.
		Resource *r = ResourceFormatLoader::instance_resource(c.type, &err);
		EXPECT_EQ(err, c.err);
		EXPECT_EQ(r != nullptr, c.err == OK);
		if (r) {
			EXPECT_EQ(r->get_type(), c.type);
			memdelete(r);
		}
	}
	EXPECT_EQ(TestNotResource::constructed, constructed); // never built to be checked

	// A file naming a class that is no resource does not load.
	write_res_file("notres.tst", "TestNotResource\n");
	ErrorCapture ec;
	Error err = OK;
	EXPECT_TRUE(ResourceLoader::load("res://notres.tst", "", false, &err).is_null());
	// The text loader reports an unusable class name as a corrupt file.
	EXPECT_EQ(err, ERR_FILE_CORRUPT);
	EXPECT_EQ(TestNotResource::constructed, constructed);
}

TEST(Resource, ReloadFromFileCopiesStoredProperties) {
	write_res_file("reload.tst", "TestRes\nvalue 1\n");
	Ref<TestRes> r = ResourceLoader::load("res://reload.tst");
	ASSERT_TRUE(r.is_valid());
	r->set_note("kept");
	// Overwrites the file while r still holds the cached resource, so an ordinary load of the path
	// would give back the old object.
	write_res_file("reload.tst", "TestRes\nvalue 2\nnote replaced\n");
	// Reads the file past the cache and copies the stored values into r itself: value goes from 1
	// to 2, and references to r stay good.
	r->reload_from_file();
	EXPECT_EQ(r->get_value(), 2);
	EXPECT_EQ(r->get_note(), "kept"); // not stored
	EXPECT_EQ(r->get_path(), "res://reload.tst");
	EXPECT_EQ(ResourceCache::get("res://reload.tst"), r.ptr());
}
