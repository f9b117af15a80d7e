/*
 * Checks how ResourceSaver picks a saver and what surrounds the write. Savers that accept both the
 * resource and the extension are tried in order of registration until one returns OK. The test
 * savers write no file: they note the path, the resource's path at that moment and the flags, and
 * return a preset result. Savers and the save callback are registered globally, so a scope object
 * removes the former and the test resets the latter.
 */
#include <gtest/gtest.h>

#include "tests/harness/error_capture.h"
#include "tests/resources/resources_test.h"

namespace {

// Accepts TestRes resources for its extensions and records what it saw.
class TestSaver : public ResourceFormatSaver {
public:
	std::vector<std::string> extensions;
	Error result = OK;
	std::vector<std::string> saved; // "path|resource path during the save|flags"

	// The resource's path is read during the call because ResourceSaver may change it just for the
	// time of the save.
	virtual Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) override {
		saved.push_back(to_std(p_path) + "|" + to_std(p_resource->get_path()) + "|" + std::to_string(p_flags));
		return result;
	}
	virtual bool recognize(const Ref<Resource> &p_resource) const override {
		return p_resource.is_valid() && p_resource->is_type("TestRes");
	}
	virtual void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override {
		for (const std::string &e : extensions)
			p_extensions->push_back(String::utf8(e.c_str()));
	}
	TestSaver(std::vector<std::string> p_ext, Error p_result = OK) :
			extensions(p_ext),
			result(p_result) {}
};

// Does not own the saver, so declare the saver first: it then outlives its registration.
struct ScopedSaver {
	ResourceFormatSaver *saver;
	ScopedSaver(ResourceFormatSaver *p_saver, bool p_front = false) :
			saver(p_saver) { ResourceSaver::add_resource_format_saver(p_saver, p_front); }
	~ScopedSaver() { ResourceSaver::remove_resource_format_saver(saver); }
};

// The callback is a plain function without a context argument, so what it receives is collected in
// a global list.
std::vector<std::string> g_callback_paths;
void on_saved(const String &p_path) {
	g_callback_paths.push_back(to_std(p_path));
}

} // namespace

TEST(ResourceSaver, FirstAcceptingSaverWrites) {
	// The engine's own savers (registered at start-up) take part as well:
	// count what they accept before adding the test savers.
	Ref<TestRes> r = Ref<TestRes>(memnew(TestRes));
	Ref<Resource> plain = Ref<Resource>(memnew(Resource));
	const bool engine_saves_plain = ResourceSaver::can_save(plain);
	List<String> engine_exts;
	ResourceSaver::get_recognized_extensions(r, &engine_exts);

	TestSaver other_ext({ "zzz" });
	TestSaver failing({ "tst" }, ERR_FILE_CANT_WRITE);
	TestSaver good({ "tst", "TST2" });
	// This order is the order of trying: other_ext, failing, good.
	ScopedSaver s1(&other_ext), s2(&failing), s3(&good);

	// For out.tst the failing saver returns an error and good then saves. For out.tst2 only good
	// has the extension, so its count goes to 2, and out.png reaches no test saver.
	struct Case {
		const char *path;
		Error result;
		size_t good_saves;
	} cases[] = {
		{ "res://out.tst", OK, 1 }, // the failing saver is tried first
		{ "res://out.tst2", OK, 2 }, // letter case ignored
		{ "res://out.png", ERR_FILE_UNRECOGNIZED, 2 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		EXPECT_EQ(ResourceSaver::save(c.path, r), c.result);
		EXPECT_EQ(good.saved.size(), c.good_saves);
	}
	EXPECT_EQ(other_ext.saved.size(), 0u);
	// Only out.tst reached it.
	EXPECT_EQ(failing.saved.size(), 1u);

	// A resource no test saver accepts, under an extension no engine saver has.
	EXPECT_EQ(ResourceSaver::save("res://plain.tst", plain), ERR_FILE_UNRECOGNIZED);
	EXPECT_EQ(ResourceSaver::can_save(plain), engine_saves_plain);
	EXPECT_TRUE(ResourceSaver::can_save(r));

	List<String> exts;
	ResourceSaver::get_recognized_extensions(r, &exts);
	// Extensions are not merged: "tst" counts once for failing and once for good.
	EXPECT_EQ(exts.size(), engine_exts.size() + 4); // zzz, tst (failing), tst and TST2 (good)

	ErrorCapture ec;
	EXPECT_EQ(ResourceSaver::save("res://null.tst", Ref<Resource>()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(ec.last(), "Condition ' p_resource.is_null() ' is true. returned: ERR_INVALID_PARAMETER");
}

TEST(ResourceSaver, OnlyFailureResultWhenEverySaverFails) {
	TestSaver failing({ "tst" }, ERR_FILE_CANT_WRITE);
	ScopedSaver s(&failing);
	Ref<TestRes> r = Ref<TestRes>(memnew(TestRes));
	// With no success, the saver's own error comes back and not ERR_FILE_UNRECOGNIZED.
	EXPECT_EQ(ResourceSaver::save("res://fail.tst", r), ERR_FILE_CANT_WRITE);
}

TEST(ResourceSaver, ChangePathFlagAndCallback) {
	// Must outlive the table below, which keeps its c_str() pointer.
	const std::string abs_path = res_dir() + "/abs.tst";
	struct Case {
		Error result;
		const char *path;
		uint32_t flags;
		const char *path_during;
		bool callback;
	} cases[] = {
		{ OK, "res://cp.tst", ResourceSaver::FLAG_CHANGE_PATH, "res://cp.tst", true },
		{ OK, "res://cp.tst", 0, "res://orig.tst", true },
		{ OK, abs_path.c_str(), ResourceSaver::FLAG_CHANGE_PATH, "res://abs.tst", false },
		{ ERR_FILE_CANT_WRITE, "res://cp.tst", ResourceSaver::FLAG_CHANGE_PATH, "res://cp.tst", false },
	};
	ResourceSaver::set_save_callback(on_saved);
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.flags) + " " + std::to_string(c.result));
		TestSaver saver({ "tst" }, c.result);
		ScopedSaver s(&saver);
		Ref<TestRes> r = Ref<TestRes>(memnew(TestRes));
		// The resource of the previous turn is gone by now, so this path is free to be taken
		// again.
		r->set_path("res://orig.tst");
		g_callback_paths.clear();

		EXPECT_EQ(ResourceSaver::save(String::utf8(c.path), r, c.flags), c.result);
		ASSERT_EQ(saver.saved.size(), 1u);
		// The saver gets the target as the caller wrote it, so the absolute path stays absolute in
		// the first field.
		EXPECT_EQ(saver.saved[0], std::string(c.path) + "|" + c.path_during + "|" + std::to_string(c.flags));
		// Its own path back afterwards, after a failure too.
		EXPECT_EQ(r->get_path(), "res://orig.tst");
		EXPECT_EQ(ResourceCache::get("res://orig.tst"), r.ptr());
		EXPECT_EQ(g_callback_paths.size(), c.callback ? 1u : 0u);
	}
	// The callback would otherwise stay set for later tests.
	ResourceSaver::set_save_callback(nullptr);
}
