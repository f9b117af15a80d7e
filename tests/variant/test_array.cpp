#include <gtest/gtest.h>

#include <string.h>

#include "core/dictionary.h"
#include "core/os/memory.h"
#include "core/variant_internal.h"
#include "tests/harness/error_capture.h"
#include "tests/variant/variant_test.h"

namespace {

Array make_range(int p_count, bool p_shared = false) {
	Array a(p_shared);
	for (int i = 0; i < p_count; i++)
		a.push_back(i);
	return a;
}

struct Mutation {
	const char *name;
	void (*apply)(Array &a);
	const char *after; // the text of [0, 1, 2, 3] once mutated
};

VTSorter *g_sorter = nullptr;

const Mutation mutations[] = {
	{ "push_back", [](Array &a) { a.push_back(9); }, "[0, 1, 2, 3, 9]" },
	{ "push_front", [](Array &a) { a.push_front(9); }, "[9, 0, 1, 2, 3]" },
	{ "pop_back", [](Array &a) { a.pop_back(); }, "[0, 1, 2]" },
	{ "pop_front", [](Array &a) { a.pop_front(); }, "[1, 2, 3]" },
	{ "insert", [](Array &a) { a.insert(2, 9); }, "[0, 1, 9, 2, 3]" },
	{ "remove", [](Array &a) { a.remove(1); }, "[0, 2, 3]" },
	{ "erase", [](Array &a) { a.erase(2); }, "[0, 1, 3]" },
	{ "resize up", [](Array &a) { a.resize(6); }, "[0, 1, 2, 3, , ]" },
	{ "resize down", [](Array &a) { a.resize(1); }, "[0]" },
	{ "clear", [](Array &a) { a.clear(); }, "[]" },
	{ "set", [](Array &a) { a.set(3, 9); }, "[0, 1, 2, 9]" },
	{ "operator[]", [](Array &a) { a[0] = 9; }, "[9, 1, 2, 3]" },
	{ "invert", [](Array &a) { a.invert(); }, "[3, 2, 1, 0]" },
	{ "sort", [](Array &a) { a.set(0, 7); a.sort(); }, "[1, 2, 3, 7]" },
	{ "sort_custom", [](Array &a) { a.sort_custom(g_sorter, "less"); }, "[3, 2, 1, 0]" },
	{ "assign", [](Array &a) { a = make_range(2); }, "[0, 1]" },
};

class ArrayWrites : public ::testing::Test {
protected:
	void SetUp() override { g_sorter = memnew(VTSorter); }
	void TearDown() override {
		memdelete(g_sorter);
		g_sorter = nullptr;
	}
};

} // namespace

// Every kind of write through one handle: never seen by an unshared copy
// (whichever of the two is written), always seen by a shared one.
TEST_F(ArrayWrites, UnsharedCopiesNeverSeeEachOther) {
	for (const Mutation &m : mutations) {
		SCOPED_TRACE(m.name);
		Array a = make_range(4);
		Array b = a;
		m.apply(b);
		EXPECT_EQ(text_of(b), m.after);
		EXPECT_EQ(text_of(a), "[0, 1, 2, 3]");
		EXPECT_FALSE(b.is_shared());

		Array c = make_range(4);
		Array d;
		d = c; // assigned rather than constructed
		m.apply(c);
		EXPECT_EQ(text_of(c), m.after);
		EXPECT_EQ(text_of(d), "[0, 1, 2, 3]");

		// through a Variant and back
		Array e = make_range(4);
		Variant v = e;
		Array f = v;
		m.apply(f);
		EXPECT_EQ(text_of(v), "[0, 1, 2, 3]");
		EXPECT_EQ(text_of(e), "[0, 1, 2, 3]");
	}
}

TEST_F(ArrayWrites, SharedCopiesSeeEveryWrite) {
	for (const Mutation &m : mutations) {
		if (strcmp(m.name, "assign") == 0)
			continue; // assigning an unshared array detaches the handle (below)
		SCOPED_TRACE(m.name);
		Array a = make_range(4, true);
		Array b = a;
		Array c;
		c = a;
		Variant v = a;
		m.apply(b);
		EXPECT_EQ(text_of(b), m.after);
		EXPECT_EQ(text_of(a), m.after);
		EXPECT_EQ(text_of(c), m.after);
		EXPECT_EQ(text_of(v), m.after);
		EXPECT_TRUE(a.is_shared());
		EXPECT_TRUE(c.is_same(a));
	}
}

TEST(VariantArray, AssigningSwitchesBetweenSharedAndUnshared) {
	Array s = make_range(2, true);
	Array t = s;
	Array u = make_range(3);

	// a shared handle given an unshared array leaves the block to the others
	t = u;
	EXPECT_FALSE(t.is_shared());
	EXPECT_FALSE(t.is_same(s));
	t.push_back(7);
	EXPECT_EQ(text_of(s), "[0, 1]");
	EXPECT_EQ(text_of(u), "[0, 1, 2]");

	// an unshared handle given a shared array joins its block
	u = s;
	EXPECT_TRUE(u.is_shared());
	EXPECT_TRUE(u.is_same(s));
	u.push_back(5);
	EXPECT_EQ(text_of(s), "[0, 1, 5]");
	EXPECT_EQ(text_of(t), "[0, 1, 2, 7]");
}

TEST(VariantArray, IdentityOfHandles) {
	Array a = make_range(3);
	EXPECT_TRUE(a.is_same(a));
	Array b = a;
	EXPECT_FALSE(a.is_same(b));
	// unshared copies have one id while they share their elements...
	EXPECT_EQ(a.id(), b.id());
	EXPECT_TRUE(a == b);
	// ...and part at the first write
	b.push_back(3);
	EXPECT_NE(a.id(), b.id());
	EXPECT_FALSE(a == b);

	// two shared handles of one block are the same array
	Array s = make_range(3, true);
	Array t = s;
	EXPECT_TRUE(s.is_same(t));
	EXPECT_EQ(s.id(), t.id());
	t.push_back(3);
	EXPECT_EQ(s.id(), t.id());
	// a shared and an unshared array with equal elements are still two
	Array u = make_range(4);
	EXPECT_FALSE(u.is_same(s));
	EXPECT_FALSE(s.is_same(u));
	EXPECT_TRUE(u == s);
	EXPECT_NE(u.id(), s.id());

	// the same handle compares equal to itself even where its elements do
	// not (NaN is not equal to itself)
	Array n;
	n.push_back(Math_NAN);
	EXPECT_TRUE(n == n);
	Array m = n;
	EXPECT_FALSE(m == n);
}

TEST(VariantArray, MovedThroughADictionaryAndBack) {
	// an array key is moved into the map by its bytes
	Array key = make_range(3);
	const void *id = key.id();
	Variant k = key;
	Dictionary d;
	d.take_key(k) = "value";
	EXPECT_EQ(k.get_type(), Variant::NIL);
	Array keys = d.keys();
	ASSERT_EQ(keys.size(), 1);
	Array back = keys[0];
	EXPECT_EQ(text_of(back), "[0, 1, 2]");
	EXPECT_EQ(back.id(), id); // the elements are still the ones shared with key
	EXPECT_EQ(text_of(d[back]), "value");
	back.push_back(3);
	EXPECT_EQ(text_of(key), "[0, 1, 2]");
	EXPECT_EQ(text_of(d.keys()), "[[0, 1, 2]]");

	// an array value: the map's copy and the caller's are apart
	Array val = make_range(2);
	d["list"] = val;
	Array(d["list"]).push_back(8); // a copy read out of the map
	val.push_back(9);
	EXPECT_EQ(text_of(d["list"]), "[0, 1]");
	// written in place, inside the map
	Variant &slot = d["list"];
	Array inner = slot;
	inner.push_back(2);
	slot = inner;
	EXPECT_EQ(text_of(d["list"]), "[0, 1, 2]");
	EXPECT_EQ(text_of(val), "[0, 1, 9]");

	// a copy of the map clones its values on write: the array in the copy
	// stays as it was
	Dictionary e = d;
	d["list"] = Array();
	EXPECT_EQ(text_of(e["list"]), "[0, 1, 2]");
	EXPECT_EQ(text_of(d["list"]), "[]");

	// many entries, so the table grows and relinks around the arrays
	Dictionary big;
	for (int i = 0; i < 200; i++) {
		Variant kv = make_range(i % 7 + 1);
		Array inner_key = kv;
		inner_key.push_back(i);
		kv = inner_key;
		big.take_key(kv) = make_range(i % 5, i % 2 == 0);
	}
	ASSERT_EQ(big.size(), 200);
	Array all = big.keys();
	int seen = 0;
	for (int i = 0; i < all.size(); i++) {
		Array ka = all[i];
		int n = int(ka[ka.size() - 1]);
		ASSERT_EQ(ka.size(), n % 7 + 2);
		Array va = big[ka];
		ASSERT_EQ(va.size(), n % 5);
		ASSERT_EQ(va.is_shared(), n % 2 == 0);
		seen++;
	}
	EXPECT_EQ(seen, 200);
}

TEST(VariantArray, ArraysInsideArrays) {
	Array inner = make_range(2);
	Array outer;
	outer.push_back(inner);
	outer.push_back(inner);
	// each element is a copy of its own
	Array(outer[0]).push_back(5); // a copy read out: the element is untouched
	EXPECT_EQ(text_of(outer), "[[0, 1], [0, 1]]");
	Variant &first = outer[0];
	Array f = first;
	f.push_back(2);
	first = f;
	EXPECT_EQ(text_of(outer), "[[0, 1, 2], [0, 1]]");
	EXPECT_EQ(text_of(inner), "[0, 1]");

	// an unshared copy of the outer array does not see writes to the
	// elements of the original
	Array outer_copy = outer;
	Variant &second = outer[1];
	Array s = second;
	s.clear();
	second = s;
	EXPECT_EQ(text_of(outer), "[[0, 1, 2], []]");
	EXPECT_EQ(text_of(outer_copy), "[[0, 1, 2], [0, 1]]");

	// a shared array inside is the same array wherever it is held
	Array shared = make_range(1, true);
	outer.push_back(shared);
	outer_copy.push_back(shared);
	shared.push_back(1);
	EXPECT_EQ(text_of(outer[2]), "[0, 1]");
	EXPECT_EQ(text_of(outer_copy[2]), "[0, 1]");

	// an array given one of its own elements, by reference (the element is
	// released while the array is assigned)
	Array self = make_range(2);
	self.push_back(make_range(3));
	self = VariantAccess::get<Array>(self[2]);
	EXPECT_EQ(text_of(self), "[0, 1, 2]");
	Array holder = make_range(1);
	holder.push_back(make_range(2, true));
	holder = VariantAccess::get<Array>(holder[1]);
	EXPECT_EQ(text_of(holder), "[0, 1]");
	EXPECT_TRUE(holder.is_shared());
	Array outer_block(true);
	outer_block.push_back(make_range(2, true));
	outer_block.push_back(make_range(4));
	Array view = outer_block;
	outer_block = VariantAccess::get<Array>(outer_block[0]); // view still holds the block
	EXPECT_EQ(text_of(outer_block), "[0, 1]");
	EXPECT_TRUE(outer_block.is_shared());
	EXPECT_EQ(view.size(), 2);
	view = VariantAccess::get<Array>(view[1]); // the block's last handle goes
	EXPECT_EQ(text_of(view), "[0, 1, 2, 3]");
	EXPECT_FALSE(view.is_shared());

	// comparison and hashing go through the nesting
	Array x, y;
	x.push_back(make_range(3));
	y.push_back(make_range(3));
	EXPECT_TRUE(x == y);
	EXPECT_EQ(x.hash(), y.hash());
	Array(y[0]).push_back(1); // a copy: y is unchanged
	EXPECT_TRUE(x == y);
	Variant &ye = y[0];
	Array yi = ye;
	yi.push_back(1);
	ye = yi;
	EXPECT_FALSE(x == y);
	EXPECT_NE(x.hash(), y.hash());

	// a shared array that holds itself: the recursion guards end the walk
	Array loop(true);
	loop.push_back(1);
	loop.push_back(loop);
	Array loop2(true);
	loop2.push_back(1);
	loop2.push_back(loop2);
	ErrorCapture capture;
	EXPECT_FALSE(loop == loop2);
	EXPECT_TRUE(capture.has("guard.exceeded()"));
	capture.clear();
	loop.hash();
	EXPECT_TRUE(capture.has("guard.exceeded()"));
	loop.clear(); // breaks the cycle so the block is freed
	loop2.clear();
}

TEST(VariantArray, WritesOnStorageSharedWithAnotherHandle) {
	Array a = make_range(6);
	const void *storage = a.id();
	Array b = a;

	b.resize(3);
	EXPECT_EQ(text_of(a), "[0, 1, 2, 3, 4, 5]");
	EXPECT_EQ(a.id(), storage); // the original keeps its storage
	EXPECT_EQ(text_of(b), "[0, 1, 2]");

	Array c = a;
	c.insert(0, "x");
	c.insert(c.size(), "y");
	EXPECT_EQ(text_of(c), "[x, 0, 1, 2, 3, 4, 5, y]");
	EXPECT_EQ(text_of(a), "[0, 1, 2, 3, 4, 5]");

	Array d = a;
	d.remove(0);
	d.remove(d.size() - 1);
	EXPECT_EQ(text_of(d), "[1, 2, 3, 4]");
	EXPECT_EQ(text_of(a), "[0, 1, 2, 3, 4, 5]");

	// the original written while copies still share its storage
	Array e = a;
	Array f = a;
	a.resize(8);
	a.insert(1, 7);
	a.remove(0);
	EXPECT_EQ(text_of(a), "[7, 1, 2, 3, 4, 5, , ]");
	EXPECT_EQ(text_of(e), "[0, 1, 2, 3, 4, 5]");
	EXPECT_EQ(text_of(f), "[0, 1, 2, 3, 4, 5]");
	EXPECT_EQ(e.id(), f.id());
	EXPECT_EQ(e.id(), storage);

	// bad positions are refused without touching either handle
	Array g = e;
	ErrorCapture capture;
	g.insert(9, 1);
	g.remove(-1);
	g.set(6, 1);
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_EQ(g.resize(-1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(g.id(), storage);
	EXPECT_EQ(text_of(e), "[0, 1, 2, 3, 4, 5]");
	EXPECT_EQ(text_of(g), "[0, 1, 2, 3, 4, 5]");

	// reads never copy the shared storage
	const Array &cg = g;
	EXPECT_EQ(int(cg[2]), 2);
	EXPECT_EQ(int(cg.get(5)), 5);
	EXPECT_EQ(int(g.front()), 0);
	EXPECT_EQ(int(g.back()), 5);
	EXPECT_EQ(g.find(4), 4);
	EXPECT_EQ(g.count(4), 1);
	EXPECT_EQ(g.id(), storage);
}

TEST(VariantArray, EmptyArraysAllocateNothing) {
	uint64_t before = Memory::get_alloc_count();
	{
		Array a;
		Array b(false);
		Array c = a;
		Array d;
		d = b;
		Variant v = a;
		Array e = v;
		Variant w;
		w = Array();
		EXPECT_TRUE(a.empty() && b.empty() && c.empty() && d.empty() && e.empty());
		EXPECT_EQ(w.get_type(), Variant::ARRAY);
		EXPECT_TRUE(w.is_zero());
		EXPECT_EQ(a.id(), nullptr);
		EXPECT_EQ(a.pop_back().get_type(), Variant::NIL);
		EXPECT_EQ(a.find(1), -1);
		a.sort();
		a.invert();
		a.clear();
		EXPECT_EQ(a.resize(0), OK);
	}
	EXPECT_EQ(Memory::get_alloc_count(), before);

	// the first element allocates its storage; removing the last frees it
	uint64_t usage = Memory::get_mem_usage();
	{
		Array a;
		a.push_back(1);
		EXPECT_GT(Memory::get_alloc_count(), before);
		EXPECT_NE(a.id(), nullptr);
		a.pop_back();
		EXPECT_EQ(a.id(), nullptr);
		EXPECT_EQ(Memory::get_mem_usage(), usage);
	}

	// a shared array needs its block from the start, so copies can share it
	before = Memory::get_alloc_count();
	{
		Array s(true);
		EXPECT_EQ(Memory::get_alloc_count(), before + 1);
		Array t = s;
		EXPECT_EQ(Memory::get_alloc_count(), before + 1);
		EXPECT_TRUE(t.is_same(s));
	}
	EXPECT_EQ(Memory::get_mem_usage(), usage);
}
