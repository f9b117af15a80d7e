/*
 * Exercises the loader and saver singletons by calling their methods by name, the way a script
 * reaches them, and then the guard that finds cycles in resource walks. The loader test writes its
 * own input files and depends on the order of its steps, as it checks the cache before and after
 * loading. Expected failures are read back through ErrorCapture.
 */
#include <gtest/gtest.h>

#include "tests/harness/error_capture.h"
#include "tests/resources/resources_test.h"

TEST(ScriptFacingLoader, LoadsThroughTheEngine) {
	write_res_file("facing.tst", "TestRes\nvalue 8\n");
	write_res_file("facing_root.tst", "TestRes\nsub res://facing.tst\n");
	Object *rl = _ResourceLoader::get_singleton();
	ASSERT_NE(rl, nullptr);

	EXPECT_FALSE(bool(rl->call("has", String("res://facing.tst"))));
	Ref<Resource> r = rl->call("load", String("facing.tst"));
	ASSERT_TRUE(r.is_valid());
	EXPECT_EQ(int(r->get("value")), 8);
	EXPECT_TRUE(bool(rl->call("has", String("facing.tst"))));

	DVector<String> deps = rl->call("get_dependencies", String("res://facing_root.tst"));
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(deps[0], "res://facing.tst");

	Ref<ResourceInteractiveLoader> ril = rl->call("load_interactive", String("res://facing.tst"));
	ASSERT_TRUE(ril.is_valid());
	// The end of the file is the successful result of waiting, not a failure.
	EXPECT_EQ(int(ril->call("wait")), int(ERR_FILE_EOF));
	// The same pointer as before: the interactive load hands out the cached resource instead of a
	// second copy.
	EXPECT_EQ(Ref<Resource>(ril->call("get_resource")).ptr(), r.ptr());

	rl->call("set_abort_on_missing_resources", false);
	EXPECT_FALSE(ResourceLoader::get_abort_on_missing_resources());
	// Restores the process-wide setting for later tests.
	rl->call("set_abort_on_missing_resources", true);
}

TEST(ScriptFacingSaver, PublishesFlagsAndSaves) {
	struct Case {
		const char *name;
		int value;
	} cases[] = {
		{ "FLAG_RELATIVE_PATHS", 1 },
		{ "FLAG_BUNDLE_RESOURCES", 2 },
		{ "FLAG_CHANGE_PATH", 4 },
		{ "FLAG_OMIT_EDITOR_PROPERTIES", 8 },
		{ "FLAG_SAVE_BIG_ENDIAN", 16 },
		{ "FLAG_COMPRESS", 32 },
	};
	Object *rs = _ResourceSaver::get_singleton();
	for (const Case &c : cases) {
		// Tells a missing constant from one whose value happens to be zero.
		bool ok = false;
		EXPECT_EQ(ObjectTypeDB::get_integer_constant(rs->get_type_name(), c.name, &ok), c.value) << c.name;
		EXPECT_TRUE(ok) << c.name;
	}

	// No saver for the engine's test type is registered here.
	Ref<TestRes> r = Ref<TestRes>(memnew(TestRes));
	EXPECT_EQ(int(rs->call("save", String("res://nosaver.tst"), r)), int(ERR_FILE_UNRECOGNIZED));
	ErrorCapture ec;
	// Not a Resource, so it arrives at save as a null reference and is rejected.
	Ref<TestNotResource> other = Ref<TestNotResource>(memnew(TestNotResource));
	EXPECT_EQ(int(rs->call("save", String("res://nothing.tst"), other)), int(ERR_INVALID_PARAMETER));
	EXPECT_EQ(ec.last(), "Condition ' res.is_null() ' is true. returned: ERR_INVALID_PARAMETER");
}

TEST(ResourceWalkGuard, ReentryIsACycle) {
	Ref<TestRes> a = Ref<TestRes>(memnew(TestRes));
	Ref<TestRes> b = Ref<TestRes>(memnew(TestRes));
	ResourceWalkGuard g;
	EXPECT_TRUE(g.enter(a.ptr()));
	EXPECT_TRUE(g.enter(b.ptr()));
	// A refused entry adds nothing, so the depth stays 2 and no leave may follow for it.
	EXPECT_FALSE(g.enter(a.ptr())); // a is still being walked
	EXPECT_EQ(g.depth(), 2);
	g.leave(b.ptr());
	EXPECT_TRUE(g.enter(b.ptr())); // walked again after it was left: no cycle
	g.leave(b.ptr());
	{
		ErrorCapture ec;
		// Only a is left at this point. The wrong leave reports an error and removes nothing, so
		// leaving a below still brings the depth to 0.
		g.leave(b.ptr()); // not the innermost
		EXPECT_EQ(ec.count(), 1u);
	}
	g.leave(a.ptr());
	EXPECT_EQ(g.depth(), 0);
}
