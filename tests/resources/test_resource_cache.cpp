/*
 * Exercises the tie between a resource's path and the global cache, then properties, change
 * notices, duplication and import metadata. Setting a path enters the resource in the cache, and
 * dropping the last reference removes it, so the tests control lifetimes with Ref and compare raw
 * pointers with what the cache returns. The cache and TestRes::live_count are shared by the whole
 * test program, which is why the lifetime checks compare with a count taken beforehand.
 */
#include <gtest/gtest.h>

#include "tests/harness/error_capture.h"
#include "tests/resources/resources_test.h"

// The returned Ref holds the only reference, and the resource has no path yet, so it is not cached
// until a test calls set_path().
static Ref<TestRes> make_res(int p_value = 0) {
	Ref<TestRes> r = Ref<TestRes>(memnew(TestRes));
	r->set_value(p_value);
	return r;
}

TEST(ResourceCache, PathEntersAndLeavesWithTheResource) {
	int before = ResourceCache::get_cached_resource_count();
	{
		Ref<TestRes> r = make_res();
		r->set_path("res://cache_a.tst");
		EXPECT_TRUE(ResourceCache::has("res://cache_a.tst"));
		EXPECT_EQ(ResourceCache::get("res://cache_a.tst"), r.ptr());
		EXPECT_EQ(ResourceCache::get_cached_resource_count(), before + 1);

		r->set_path("res://cache_b.tst"); // the old path leaves
		EXPECT_FALSE(ResourceCache::has("res://cache_a.tst"));
		EXPECT_EQ(ResourceCache::get("res://cache_b.tst"), r.ptr());

		// This list holds references too. It must end with the inner block, or the resource would
		// outlive r and the checks after the block would fail.
		List<Ref<Resource>> cached;
		ResourceCache::get_cached_resources(&cached);
		bool found = false;
		for (List<Ref<Resource>>::Element *E = cached.front(); E; E = E->next())
			found = found || E->get().ptr() == r.ptr();
		EXPECT_TRUE(found);
	}
	// The last reference went: the resource and its entry are gone.
	EXPECT_FALSE(ResourceCache::has("res://cache_b.tst"));
	EXPECT_EQ(ResourceCache::get_cached_resource_count(), before);
}

TEST(ResourceCache, PathTakenByAnotherResource) {
	Ref<TestRes> a = make_res(1);
	Ref<TestRes> b = make_res(2);
	a->set_name("first");
	a->set_path("res://shared.tst");

	{
		ErrorCapture ec;
		// Without the take-over argument a path in use is refused: b stays without a path and a
		// keeps its entry.
		b->set_path("res://shared.tst");
		ASSERT_EQ(ec.count(), 1u);
		EXPECT_EQ(ec.last(), "Condition ' ResourceCache::resources.has( p_path ) ' is true.");
	}
	EXPECT_EQ(b->get_path(), "");
	EXPECT_EQ(ResourceCache::get("res://shared.tst"), a.ptr());

	// Taking over: the old holder keeps its path text but loses the entry and its name.
	b->set_path("res://shared.tst", true);
	EXPECT_EQ(ResourceCache::get("res://shared.tst"), b.ptr());
	EXPECT_EQ(a->get_path(), "res://shared.tst");
	EXPECT_EQ(a->get_name(), "");

	// The old holder going away does not drop the entry it no longer owns.
	a = Ref<TestRes>();
	EXPECT_EQ(ResourceCache::get("res://shared.tst"), b.ptr());
}

TEST(ResourceCache, OldHolderChangingPathKeepsTakenOverEntry) {
	Ref<TestRes> a = make_res();
	Ref<TestRes> b = make_res();
	a->set_path("res://moved.tst");
	// The script-bound way to do what set_path() does with true as its second argument.
	b->call("take_over_path", String("res://moved.tst"));
	a->set_path("res://elsewhere.tst");
	EXPECT_EQ(ResourceCache::get("res://moved.tst"), b.ptr());
	EXPECT_EQ(ResourceCache::get("res://elsewhere.tst"), a.ptr());
}

TEST(ResourceCache, ClearReportsResourcesInUse) {
	Ref<TestRes> r = make_res();
	r->set_path("res://at_exit.tst");
	ErrorCapture ec;
	// r still holds its resource here, which is what triggers the report; the cache is emptied all
	// the same.
	ResourceCache::clear();
	EXPECT_TRUE(ec.has("Resources Still in use at Exit!"));
	EXPECT_EQ(ResourceCache::get_cached_resource_count(), 0);
	// Forgets the report above, so that the count below covers the destruction alone.
	ec.clear();
	r = Ref<TestRes>(); // destroying it afterwards is quiet
	EXPECT_EQ(ec.count(), 0u);
}

TEST(Resource, ScriptFacingProperties) {
	Ref<TestRes> r = make_res();
	r->set("resource/name", String("hero"));
	r->call("set_path", String("res://props.tst"));
	EXPECT_EQ(String(r->get("resource/name")), "hero");
	EXPECT_EQ(String(r->call("get_path")), "res://props.tst");

	List<PropertyInfo> plist;
	r->get_property_list(&plist);
	// Starting from zero makes the checks below fail if a property is missing from the list.
	uint32_t name_usage = 0, path_usage = 0;
	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		if (E->get().name == "resource/name")
			name_usage = E->get().usage;
		if (E->get().name == "resource/path")
			path_usage = E->get().usage;
	}
	EXPECT_EQ(name_usage, 7u);
	EXPECT_EQ(path_usage, 2u); // never written into files
	EXPECT_EQ(r->get_base_extension(), "res");
	EXPECT_EQ(Ref<TestResDerived>(memnew(TestResDerived))->get_base_extension(), "tder");

	// The base extensions are known to the class database (the binary format offers them).
	List<String> exts;
	ObjectTypeDB::get_extensions_for_type("TestResDerived", &exts);
	EXPECT_NE(exts.find("tder"), nullptr);
	EXPECT_NE(exts.find("res"), nullptr); // inherited from Resource
}

TEST(Resource, ChangedSignalAndOwners) {
	// Overrides call(), so the signal and the owner notice arrive here without any method being
	// bound. Other method names go on to the base class.
	class Listener : public Object {
	public:
		int changed = 0;
		Object *last_resource = nullptr;
		Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
			if (p_method == "on_changed") {
				changed++;
				return Variant();
			}
			if (p_method == "resource_changed" && p_argcount == 1) {
				last_resource = *p_args[0];
				return Variant();
			}
			return Object::call(p_method, p_args, p_argcount, r_error);
		}
	};

	Ref<TestRes> r = make_res();
	Listener *l = memnew(Listener);
	r->connect("changed", l, "on_changed");
	r->emit_changed();
	EXPECT_EQ(l->changed, 1);

	// Owners are separate from signal connections: they get a "resource_changed" call with the
	// resource as its one argument.
	r->register_owner(l);
	r->notify_change_to_owners();
	EXPECT_EQ(l->last_resource, r.ptr());

	// An owner that no longer exists is skipped with a report.
	Listener *gone = memnew(Listener);
	r->register_owner(gone);
	// Deleted while still registered, so the next notice meets an owner that is gone and must not
	// call into it.
	memdelete(gone);
	{
		ErrorCapture ec;
		r->notify_change_to_owners();
		EXPECT_EQ(ec.last(), "Condition ' !obj ' is true. Continuing..:");
	}
	// l is taken off before it is deleted, which leaves "gone" as the only owner when the resource
	// is destroyed below.
	r->unregister_owner(l);
	memdelete(l);

	ErrorCapture ec;
	r = Ref<TestRes>(); // "gone" is still registered
	EXPECT_EQ(ec.last(), "Resource is still owned");
}

TEST(Resource, DuplicateCopiesStoredPropertiesOnly) {
	Ref<TestRes> child = make_res(7);
	Ref<TestRes> r = make_res(3);
	r->set_name("orig");
	r->set_note("editor only");
	r->set_sub(child.get_ref_ptr());
	r->set_path("res://dup.tst");

	// A shallow copy points to the same child, while a deep one gets a child of its own. The value
	// 7 is found in both cases, so only the pointer tells them apart.
	struct Case {
		bool subresources;
		bool shares_child;
	} cases[] = { { false, true }, { true, false } };

	for (const Case &c : cases) {
		SCOPED_TRACE(c.subresources);
		Ref<TestRes> d = r->duplicate(c.subresources);
		ASSERT_TRUE(d.is_valid());
		EXPECT_NE(d.ptr(), r.ptr());
		EXPECT_EQ(d->get_type(), "TestRes");
		EXPECT_EQ(d->get_value(), 3);
		EXPECT_EQ(d->get_name(), "orig");
		EXPECT_EQ(d->get_note(), ""); // not a stored property
		// The path is not copied, since the original still holds the cache entry for it.
		EXPECT_EQ(d->get_path(), "");
		Ref<TestRes> dsub = d->get_sub_ref();
		ASSERT_TRUE(dsub.is_valid());
		EXPECT_EQ(dsub.ptr() == child.ptr(), c.shares_child);
		EXPECT_EQ(dsub->get_value(), 7);
	}
	// The script method duplicates too.
	Ref<TestRes> bound = r->call("duplicate", true);
	ASSERT_TRUE(bound.is_valid());
	EXPECT_NE(Ref<TestRes>(bound->get_sub_ref()).ptr(), child.ptr());
}

TEST(Resource, DuplicatingACycleReportsCyclicLink) {
	int live = TestRes::live_count;
	{
		Ref<TestRes> a = make_res(1);
		Ref<TestRes> b = make_res(2);
		// The two now hold references to each other, so dropping a and b alone would not free
		// them.
		a->set_sub(b.get_ref_ptr());
		b->set_sub(a.get_ref_ptr());

		// A shallow copy does not walk: it just shares b.
		EXPECT_TRUE(a->duplicate(false).is_valid());

		ErrorCapture ec;
		Error err = OK;
		// The deep copy goes from a to its sub-resource b and from there back to a, which is still
		// being copied. It gives up with an error and a null result instead of recursing without
		// end.
		Ref<Resource> d = a->duplicate(true, &err);
		EXPECT_TRUE(d.is_null());
		EXPECT_EQ(err, ERR_CYCLIC_LINK);
		EXPECT_TRUE(ec.has("holds itself through its sub-resources"));

		b->set_sub(RefPtr()); // break the cycle so both can go
	}
	EXPECT_EQ(TestRes::live_count, live); // the partial copies were freed
}

TEST(Resource, ImportMetadata) {
	Ref<ResourceImportMetadata> md = Ref<ResourceImportMetadata>(memnew(ResourceImportMetadata));
	md->set_editor("texture");
	md->add_source("res://a.png", "abc");
	md->add_source("res://b.png");
	// Source 1 was added without a checksum and gets it afterwards, by index.
	md->set_source_md5(1, "def");
	md->set_option("filter", true);
	EXPECT_EQ(md->get_source_count(), 2);
	EXPECT_EQ(md->get_source_path(1), "res://b.png");
	EXPECT_EQ(md->get_source_md5(1), "def");
	// Later sources move down: b.png goes from index 1 to index 0.
	md->remove_source(0);
	EXPECT_EQ(md->get_source_path(0), "res://b.png");
	EXPECT_EQ(bool(md->get_option("filter")), true);
	{
		ErrorCapture ec;
		// One source is left, so index 5 is out of range: the call reports it and returns an empty
		// string.
		EXPECT_EQ(md->get_source_path(5), "");
		EXPECT_EQ(ec.last(), "Index p_idx out of size (sources.size()).");
	}

	Ref<TestRes> r = make_res();
	r->call("set_import_metadata", md);
	Ref<ResourceImportMetadata> back = r->call("get_import_metadata");
	// The metadata passes through two script calls and is still the same object, not a copy.
	EXPECT_EQ(back.ptr(), md.ptr());
	EXPECT_EQ(String(back->call("get_editor")), "texture");
}
