/*
 * Runs GoogleTest cases against a copy-on-write array, a linked list, an ordered map and set, and
 * a bucketed hash map. Most tests build their own containers, edit them and compare the outcome
 * with literal values or with std::vector, std::map and std::set. Deliberate misuse happens while
 * an ErrorCapture is alive, and the reported text is then compared. The memory pool's usage and
 * budget are static state shared by all arrays, so the tests on them measure against the starting
 * value and put the budget back.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/dvector.h"
#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/set.h"
#include "core/ustring.h"
#include "tests/harness/error_capture.h"

/* DVector */

TEST(DVector, CopiesShareUntilWritten) {
	DVector<int> a;
	for (int i = 0; i < 5; i++)
		a.push_back(i);
	DVector<int> b = a;
	EXPECT_EQ(a.get_refcount(), 2);
	EXPECT_EQ(a.read().ptr(), b.read().ptr());

	// Writing through b must first give b its own block, so the count on a's block drops from 2 to
	// 1 and a[0] stays 0.
	b.set(0, 100);
	EXPECT_EQ(a.get_refcount(), 1);
	EXPECT_EQ(a[0], 0);
	EXPECT_EQ(b[0], 100);

	DVector<int> c = a;
	{
		// Taking the write handle is what separates c from a, before any element is assigned.
		DVector<int>::Write w = c.write();
		w[4] = 44;
	}
	EXPECT_EQ(a[4], 4);
	EXPECT_EQ(c[4], 44);
}

TEST(DVector, ReadKeepsItsSnapshot) {
	DVector<int> a;
	a.push_back(1);
	DVector<int>::Read r = a.read();
	a.set(0, 2); // the reader's block is copied away from, not overwritten
	EXPECT_EQ(r[0], 1);
	EXPECT_EQ(a[0], 2);
}

TEST(DVector, WriteSurvivesTheArrayAndBlocksResizing) {
	// Declared outside the inner scope so that the handle outlives the array it came from.
	DVector<int>::Write w;
	{
		DVector<int> a;
		a.resize(3);
		w = a.write();
		ErrorCapture ec;
		// A resize could move the storage w points into, so a live writer pins the size at 3.
		EXPECT_EQ(a.resize(10), ERR_LOCKED);
		// The text quotes the guard's condition as written in the source, so rewording that
		// condition changes the expected string.
		EXPECT_EQ(ec.last(), "Condition ' _is_locked() ' is true. returned: ERR_LOCKED");
		// push_back returns true on failure.
		EXPECT_TRUE(a.push_back(5)); // refused
		EXPECT_EQ(a.size(), 3);
		w[1] = 7;
		EXPECT_EQ(a[1], 7); // the owner sees its own writer's changes
	}
	w[2] = 9; // the block is still alive after the array went away
	EXPECT_EQ(w[1], 7);
}

TEST(DVector, ResizeForOverwriteKeepsOldElementsAndSharedCopies) {
	DVector<int> a;
	a.push_back(1);
	a.push_back(2);
	DVector<int> shared = a;
	// Growing must leave shared's block alone. Slots 2 to 5 are written before the test reads
	// them, so nothing here depends on what they hold after the call.
	ASSERT_EQ(a.resize_for_overwrite(6), OK);
	ASSERT_EQ(a.size(), 6);
	{
		DVector<int>::Write w = a.write();
		for (int i = 2; i < 6; i++)
			w[i] = i * 10;
	}
	EXPECT_EQ(a[0], 1);
	EXPECT_EQ(a[1], 2);
	EXPECT_EQ(a[5], 50);
	EXPECT_EQ(shared.size(), 2); // the other handle kept its own two elements
	EXPECT_EQ(shared[1], 2);
	EXPECT_EQ(a.resize_for_overwrite(1), OK);
	EXPECT_EQ(a.size(), 1);
	EXPECT_EQ(a[0], 1);
	EXPECT_EQ(a.resize_for_overwrite(-1), ERR_INVALID_PARAMETER);

	// elements that are not plain values are still constructed
	DVector<String> s;
	ASSERT_EQ(s.resize_for_overwrite(3), OK);
	EXPECT_TRUE(s[2].empty());
}

TEST(DVector, BlocksOfManyMegabytesHoldTheirContents) {
	// large enough for the huge-page advice, grown past it and shrunk back
	DVector<int> a;
	// With 4-byte ints these are 12 MiB, 20 MiB, 4000 bytes and 8 MiB. The largest value stored,
	// just under (5 << 20) * 7 or about 36.7 million, fits in an int.
	const int counts[] = { 3 << 20, 5 << 20, 1000, 2 << 20 };
	int filled = 0;
	for (int count : counts) {
		ASSERT_EQ(a.resize(count), OK) << count;
		// The handle is released at the end of each pass; if it lived on, the next resize would
		// return ERR_LOCKED.
		DVector<int>::Write w = a.write();
		// Only the overlap of old and new size must survive: nothing on the first pass, 3 << 20
		// elements on the second, and 1000 on both the third and the fourth.
		for (int i = 0; i < (filled < count ? filled : count); i++)
			ASSERT_EQ(w[i], i * 7) << count << " at " << i;
		for (int i = 0; i < count; i++)
			w[i] = i * 7;
		filled = count;
	}
}

TEST(DVector, EditingOperations) {
	struct Case {
		const char *name;
		// A plain function pointer, so the lambdas in the table can capture nothing and get the
		// array as an argument.
		void (*op)(DVector<int> &);
		std::vector<int> expected;
	};
	// Each case starts from { 1, 2, 3 }. Inserting at 3, the size, appends. In subarray(1, -1) the
	// -1 means the last index, which is included, giving { 2, 3 }. Appending v to itself must take
	// the three old elements only, although v grows meanwhile.
	const Case cases[] = {
		{ "insert front", [](DVector<int> &v) { v.insert(0, 9); }, { 9, 1, 2, 3 } },
		{ "insert end", [](DVector<int> &v) { v.insert(3, 9); }, { 1, 2, 3, 9 } },
		{ "remove middle", [](DVector<int> &v) { v.remove(1); }, { 1, 3 } },
		{ "invert", [](DVector<int> &v) { v.invert(); }, { 3, 2, 1 } },
		{ "append itself", [](DVector<int> &v) { v.append_array(v); }, { 1, 2, 3, 1, 2, 3 } },
		{ "subarray", [](DVector<int> &v) { v = v.subarray(1, -1); }, { 2, 3 } },
		{ "resize down", [](DVector<int> &v) { v.resize(1); }, { 1 } },
	};
	for (const Case &c : cases) {
		DVector<int> v;
		v.push_back(1);
		v.push_back(2);
		v.push_back(3);
		// Shares v's block, so an operation that edits in place without copying first shows up
		// here: inverting the shared block, for example, would turn keep[0] into 3.
		DVector<int> keep = v;
		c.op(v);
		std::vector<int> got;
		for (int i = 0; i < v.size(); i++)
			got.push_back(v[i]);
		EXPECT_EQ(got, c.expected) << c.name;
		EXPECT_EQ(keep.size(), 3) << c.name;
		EXPECT_EQ(keep[0], 1) << c.name;
	}
}

// Growing fills the new elements with zeros, also where the block held other
// values before (shrink, then grow in place) and when a shared block is
// copied first; the values kept are the old ones.
template <class T>
static void check_resize_zeroes(const char *p_name, T p_fill) {
	DVector<T> v;
	ASSERT_EQ(v.resize(6), OK);
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(v[i], T()) << p_name << " fresh " << i;
	{
		typename DVector<T>::Write w = v.write();
		for (int i = 0; i < 6; i++)
			w[i] = p_fill;
	}
	ASSERT_EQ(v.resize(2), OK); // the capacity stays, the old values stay in memory
	ASSERT_EQ(v.resize(5), OK);
	EXPECT_EQ(v[0], p_fill) << p_name;
	EXPECT_EQ(v[1], p_fill) << p_name;
	for (int i = 2; i < 5; i++)
		EXPECT_EQ(v[i], T()) << p_name << " regrown " << i;
	DVector<T> shared = v;
	ASSERT_EQ(v.resize(40), OK); // copied out of the shared block, then grown
	EXPECT_EQ(v[1], p_fill) << p_name;
	for (int i = 5; i < 40; i++)
		EXPECT_EQ(v[i], T()) << p_name << " copied " << i;
	EXPECT_EQ(shared.size(), 5) << p_name;
	EXPECT_EQ(shared[4], T()) << p_name;
}

TEST(DVector, GrowingZeroesNewElements) {
	// The fill values are all non-zero, so a leftover cannot pass for a cleared element.
	check_resize_zeroes<uint8_t>("bytes", 0xAB);
	check_resize_zeroes<int>("ints", -7);
	check_resize_zeroes<float>("floats", 2.5f);
	check_resize_zeroes<double>("doubles", -1.25);
}

TEST(DVector, AssignFromCopiesAndLeavesOtherCopiesAlone) {
	const int src[] = { 4, 5, 6, 7 };
	DVector<int> v;
	v.push_back(1);
	DVector<int> keep = v;
	ASSERT_EQ(v.assign_from(src, 4), OK);
	ASSERT_EQ(v.size(), 4);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(v[i], src[i]);
	EXPECT_EQ(keep.size(), 1);
	EXPECT_EQ(keep[0], 1);

	DVector<String> s;
	const String texts[] = { "a", "bc" };
	ASSERT_EQ(s.assign_from(texts, 2), OK);
	EXPECT_TRUE(s[1] == "bc");
	// A null source is accepted when the count is 0 and empties the array; with a count of 3,
	// below, it is an error.
	ASSERT_EQ(s.assign_from(nullptr, 0), OK);
	EXPECT_EQ(s.size(), 0);

	{
		DVector<int>::Write w = v.write();
		ErrorCapture capture;
		EXPECT_EQ(v.assign_from(src, 2), ERR_LOCKED); // a live writer pins the size
		EXPECT_EQ(capture.last(), "Condition ' _is_locked() ' is true. returned: ERR_LOCKED");
	}
	EXPECT_EQ(v.size(), 4);
	// A fresh capture, so the count of 2 covers just the two invalid calls that follow.
	ErrorCapture capture;
	EXPECT_EQ(v.assign_from(nullptr, 3), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last(), "Condition ' p_count < 0 || (p_count && !p_src) ' is true. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(v.assign_from(src, -1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(v.size(), 4); // left as it was
}

TEST(DVector, OutOfRangeIsReported) {
	DVector<int> v;
	v.push_back(1);
	ErrorCapture ec;
	EXPECT_EQ(v.get(5), 0);
	EXPECT_EQ(ec.last(), "Index p_index out of size (size()).");
	EXPECT_EQ(v.insert(3, 1), ERR_INVALID_PARAMETER);
	v.remove(-1);
	// One report for each bad call: get(5), insert(3, 1) beyond the end of a one-element array,
	// and remove(-1).
	EXPECT_EQ(ec.count(), 3u);
	EXPECT_EQ(v.size(), 1);
}

TEST(DVector, StorageIsCountedInTheDynamicPool) {
	uint64_t before = MemoryPoolDynamic::get_total_usage();
	{
		DVector<uint8_t> v;
		v.resize(1 << 20);
		// At least, not exactly, 1 << 20 more bytes, as a block may take more than the bytes asked
		// for.
		EXPECT_GE(MemoryPoolDynamic::get_total_usage(), before + (1 << 20));
		EXPECT_GE(MemoryPoolDynamic::get_max_usage(), MemoryPoolDynamic::get_total_usage());
	}
	EXPECT_EQ(MemoryPoolDynamic::get_total_usage(), before);
}

TEST(DVector, BudgetExhaustionFailsCleanly) {
	uint64_t budget = MemoryPoolDynamic::get_budget();
	// Leaves room for 1024 more bytes: enough for the single push_back, far too little for the
	// 1048576 bytes requested later.
	MemoryPoolDynamic::set_budget(MemoryPoolDynamic::get_total_usage() + 1024);
	EXPECT_LE(MemoryPoolDynamic::get_available_mem(), 1024u);
	DVector<uint8_t> v;
	v.push_back(1);
	{
		ErrorCapture ec;
		EXPECT_EQ(v.resize(1 << 20), ERR_OUT_OF_MEMORY);
		EXPECT_TRUE(ec.has("Dynamic memory pool budget exceeded."));
	}
	// The checks above use EXPECT, which carries on after a failure, so this line is still
	// reached. Returning early would leave the tight budget in force for later tests.
	MemoryPoolDynamic::set_budget(budget);
	EXPECT_EQ(v.size(), 1); // the data is kept
	EXPECT_EQ(v[0], 1);
}

/* List */

static std::vector<int> to_vec(const List<int> &l) {
	std::vector<int> r;
	for (const List<int>::Element *E = l.front(); E; E = E->next())
		r.push_back(E->get());
	// walking back must give the same elements
	std::vector<int> back;
	// Inserting at the front undoes the reversed walk, so the two vectors match only if the prev
	// links mirror the next links.
	for (const List<int>::Element *E = l.back(); E; E = E->prev())
		back.insert(back.begin(), E->get());
	// ASSERT would not compile here, because its bare return needs a void function.
	EXPECT_EQ(r, back);
	EXPECT_EQ((int)r.size(), l.size());
	return r;
}

TEST(List, EditingOperations) {
	struct Case {
		const char *name;
		void (*op)(List<int> &);
		std::vector<int> expected;
	};
	// Each case starts from { 1, 2, 3, 4 }. Neighbours are swapped in both argument orders because
	// their links point at each other, and cases at either end also have to update front or back.
	// In move_before, 4 goes ahead of 2, giving { 1, 4, 2, 3 }.
	const Case cases[] = {
		{ "push_front", [](List<int> &l) { l.push_front(0); }, { 0, 1, 2, 3, 4 } },
		{ "pop_back", [](List<int> &l) { l.pop_back(); }, { 1, 2, 3 } },
		{ "pop_front", [](List<int> &l) { l.pop_front(); }, { 2, 3, 4 } },
		{ "insert_after last", [](List<int> &l) { l.insert_after(l.back(), 5); }, { 1, 2, 3, 4, 5 } },
		{ "insert_before first", [](List<int> &l) { l.insert_before(l.front(), 0); }, { 0, 1, 2, 3, 4 } },
		{ "erase value", [](List<int> &l) { l.erase(3); }, { 1, 2, 4 } },
		{ "invert", [](List<int> &l) { l.invert(); }, { 4, 3, 2, 1 } },
		{ "move_to_back", [](List<int> &l) { l.move_to_back(l.front()); }, { 2, 3, 4, 1 } },
		{ "move_to_front", [](List<int> &l) { l.move_to_front(l.back()); }, { 4, 1, 2, 3 } },
		{ "move_before", [](List<int> &l) { l.move_before(l.back(), l.front()->next()); }, { 1, 4, 2, 3 } },
		{ "swap adjacent", [](List<int> &l) { l.swap(l.front(), l.front()->next()); }, { 2, 1, 3, 4 } },
		{ "swap adjacent reversed", [](List<int> &l) { l.swap(l.front()->next(), l.front()); }, { 2, 1, 3, 4 } },
		{ "swap ends", [](List<int> &l) { l.swap(l.front(), l.back()); }, { 4, 2, 3, 1 } },
		{ "clear", [](List<int> &l) { l.clear(); }, {} },
	};
	for (const Case &c : cases) {
		List<int> l;
		for (int i = 1; i <= 4; i++)
			l.push_back(i);
		c.op(l);
		EXPECT_EQ(to_vec(l), c.expected) << c.name;
	}
}

TEST(List, EraseWhileIterating) {
	List<int> l;
	for (int i = 0; i < 10; i++)
		l.push_back(i);
	for (List<int>::Element *E = l.front(); E;) {
		// The successor is read first because erase destroys E and its links with it.
		List<int>::Element *N = E->next();
		if (E->get() % 3 == 0)
			l.erase(E);
		E = N;
	}
	EXPECT_EQ(to_vec(l), (std::vector<int>{ 1, 2, 4, 5, 7, 8 }));
}

TEST(List, SortIsStableAndOrdered) {
	// Comparison looks at key alone, so seq is invisible to the sort and reveals whether equal
	// keys kept their insertion order. Key 5, for example, goes in with seq 0, 4, 8 and 10 and
	// must come out in that order.
	struct Item {
		int key;
		int seq;
		bool operator<(const Item &o) const { return key < o.key; }
	};
	List<Item> l;
	const int keys[] = { 5, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4, 6 };
	int seq = 0;
	for (int k : keys)
		l.push_back({ k, seq++ });
	l.sort();
	ASSERT_EQ(l.size(), (int)(sizeof(keys) / sizeof(keys[0])));
	const List<Item>::Element *prev = nullptr;
	for (const List<Item>::Element *E = l.front(); E; E = E->next()) {
		if (prev) {
			ASSERT_LE(prev->get().key, E->get().key);
			if (prev->get().key == E->get().key)
				EXPECT_LT(prev->get().seq, E->get().seq);
			// Sorting relinks the elements, so the backward links are checked along with the
			// order.
			EXPECT_EQ(E->prev(), prev);
		}
		prev = E;
	}
	EXPECT_EQ(l.back(), prev);
}

TEST(List, ElementOfAnotherListIsRefused) {
	List<int> a, b;
	a.push_back(1);
	b.push_back(2);
	ErrorCapture ec;
	// The element records its owning list, and erase compares that with a before unlinking
	// anything.
	EXPECT_FALSE(a.erase(b.front()));
	EXPECT_EQ(ec.last(), "Condition ' p_I->data != this ' is true. returned: false");
	EXPECT_EQ(a.size(), 1);
	EXPECT_EQ(b.size(), 1);
}

TEST(List, CopyIsDeep) {
	List<int> a;
	a.push_back(1);
	List<int> b = a;
	b.front()->set(5);
	EXPECT_EQ(a.front()->get(), 1);
	a = b;
	EXPECT_EQ(to_vec(a), (std::vector<int>{ 5 }));
}

/* Map and Set */

TEST(Map, MatchesAnOrderedReferenceUnderRandomEdits) {
	Map<int, int> m;
	std::map<int, int> ref;
	uint32_t s = 12345;
	for (int i = 0; i < 4000; i++) {
		// Unsigned arithmetic wraps, and the fixed seed makes every run repeat the same edits. The
		// first step gives s = 3554416254, so k is 438 and the two bits tested below are 3, which
		// inserts; a value of 0 erases instead.
		s = s * 1103515245 + 12345;
		int k = (s >> 8) % 500;
		if ((s >> 4) & 3) {
			m.insert(k, i);
			ref[k] = i;
		} else {
			// The std::map erase returns 0 or 1, matching whether the key was present.
			EXPECT_EQ(m.erase(k), ref.erase(k) > 0);
		}
		if (i % 200 == 0)
			ASSERT_TRUE(m._is_valid_tree()) << i;
	}
	ASSERT_TRUE(m._is_valid_tree());
	// ASSERT stops the test on a size mismatch, which keeps it and rit from running past the end
	// of ref in the loops below.
	ASSERT_EQ(m.size(), (int)ref.size());
	auto it = ref.begin();
	for (Map<int, int>::Element *E = m.front(); E; E = E->next(), ++it) {
		EXPECT_EQ(E->key(), it->first);
		EXPECT_EQ(E->value(), it->second);
	}
	auto rit = ref.rbegin();
	for (Map<int, int>::Element *E = m.back(); E; E = E->prev(), ++rit)
		EXPECT_EQ(E->key(), rit->first);
}

TEST(Map, EraseWhileIterating) {
	Map<int, int> m;
	for (int i = 0; i < 100; i++)
		m[i] = i * 2;
	for (Map<int, int>::Element *E = m.front(); E;) {
		// Besides reading the successor early, this relies on erase keeping other elements where
		// they are while it rebalances; moving the successor's contents into E's node would leave
		// N dangling.
		Map<int, int>::Element *N = E->next();
		if (E->key() % 2)
			m.erase(E);
		E = N;
	}
	EXPECT_TRUE(m._is_valid_tree());
	EXPECT_EQ(m.size(), 50);
	int expect = 0;
	for (Map<int, int>::Element *E = m.front(); E; E = E->next(), expect += 2)
		EXPECT_EQ(E->key(), expect);
}

TEST(Map, LookupsAndMissingKeys) {
	Map<int, std::string> m;
	m.insert(10, "a");
	m.insert(20, "b");
	m.insert(10, "c"); // replaces
	EXPECT_EQ(m.size(), 2);
	EXPECT_EQ(m[10], "c");
	// Picks the greatest key not above the argument: 15 gives 10, 25 gives 20, and 5 has nothing
	// below it, so the result is null.
	EXPECT_EQ(m.find_closest(15)->key(), 10);
	EXPECT_EQ(m.find_closest(25)->key(), 20);
	EXPECT_EQ(m.find_closest(5), nullptr);
	EXPECT_EQ(m.getptr(30), nullptr);

	const Map<int, std::string> &cm = m;
	ErrorCapture ec;
	EXPECT_EQ(cm[30], "");
	EXPECT_EQ(ec.last(), "Condition ' !e ' is true. returned: dummy");
	EXPECT_EQ(m.size(), 2); // the const form does not insert
	// On a non-const map, merely indexing a missing key inserts it.
	m[30];
	EXPECT_EQ(m.size(), 3);
}

TEST(Set, OrderComparatorAndLowerBound) {
	struct Greater {
		bool operator()(int a, int b) const { return a > b; }
	};
	Set<int, Greater> s;
	const int vals[] = { 3, 9, 1, 7, 3, 5 };
	for (int v : vals)
		s.insert(v);
	// Six values go in, but 3 occurs twice and is kept once.
	EXPECT_EQ(s.size(), 5);
	std::vector<int> got;
	for (Set<int, Greater>::Element *E = s.front(); E; E = E->next())
		got.push_back(E->get());
	EXPECT_EQ(got, (std::vector<int>{ 9, 7, 5, 3, 1 }));
	EXPECT_EQ(s.lower_bound(6)->get(), 5); // first not before 6 in this order
	EXPECT_TRUE(s.erase(7));
	EXPECT_FALSE(s.has(7));
	EXPECT_TRUE(s._is_valid_tree());
}

/* HashMap */

TEST(HashMap, GrowsAndShrinksByPowersOfTwo) {
	// 8 buckets at first; more than 8 entries per bucket doubles the table
	struct Case {
		int count;
		int buckets;
	};
	// Full tables stay put: 64 is exactly 8 * 8, and entry 65 forces 16 buckets. Likewise 129
	// exceeds 16 * 8, and 1000 exceeds 64 * 8 = 512 but fits within 128 * 8 = 1024.
	const Case grow[] = { { 0, 0 }, { 1, 8 }, { 64, 8 }, { 65, 16 }, { 129, 32 }, { 1000, 128 } };
	HashMap<int, int> h;
	int n = 0;
	for (const Case &c : grow) {
		while (n < c.count) {
			h[n] = n;
			n++;
		}
		EXPECT_EQ(h.get_bucket_count(), c.buckets) << c.count;
	}
	for (int i = 0; i < 1000; i++)
		ASSERT_EQ(h.get(i), i);
	for (int i = 999; i >= 10; i--)
		ASSERT_TRUE(h.erase(i));
	// Ten entries bring the table back to its smallest non-empty size; removing the last of them,
	// below, drops it to 0 buckets.
	EXPECT_EQ(h.get_bucket_count(), 8);
	EXPECT_EQ(h.size(), 10u);
	for (int i = 0; i < 10; i++)
		EXPECT_EQ(h.get(i), i);
	for (int i = 0; i < 10; i++)
		h.erase(i);
	EXPECT_EQ(h.get_bucket_count(), 0);
}

// Lets std::string serve as a key by hashing its C string. The length is not passed on, so text
// after an embedded null character does not affect the hash.
struct StdStringHasher {
	static uint32_t hash(const std::string &p_s) { return HashMapHasherDefault::hash(p_s.c_str()); }
};

TEST(HashMap, IterationVisitsEveryKeyOnce) {
	HashMap<std::string, int, StdStringHasher> h;
	std::set<std::string> keys;
	for (int i = 0; i < 300; i++) {
		std::string k = "k" + std::to_string(i * 7);
		h.set(k, i);
		keys.insert(k);
	}
	std::set<std::string> seen;
	// Passing null yields the first key, and passing a returned key yields the one after it, until
	// null ends the walk. The insert fails on a repeated key, and the set comparison afterwards
	// catches a skipped one.
	for (const std::string *k = h.next(nullptr); k; k = h.next(k))
		EXPECT_TRUE(seen.insert(*k).second) << *k;
	EXPECT_EQ(seen, keys);
	List<std::string> list;
	h.get_key_list(&list);
	EXPECT_EQ(list.size(), 300);
}

TEST(HashMap, MissingKeysAndFloatKeys) {
	HashMap<float, int> h;
	h[1.5f] = 1;
	h[-0.0f] = 2;
	h[NAN] = 3;
	// The two zeros have different bit patterns, so hashing raw bits would separate them. NaN is
	// unequal to itself under ==, so plain comparison would miss it. Either miss would insert a
	// new entry and push the size above 3.
	EXPECT_EQ(h[0.0f], 2); // +0 and -0 are one key
	EXPECT_EQ(h[NAN], 3); // NaN can be found again
	EXPECT_EQ(h.size(), 3u);
	ErrorCapture ec;
	const HashMap<float, int> &ch = h;
	EXPECT_EQ(ch.get(7.0f), 0);
	EXPECT_EQ(ec.last(), "Condition ' !res ' is true. returned: _dummy()");
	EXPECT_FALSE(h.has(7.0f));
}

TEST(HashMap, CopyIsIndependent) {
	HashMap<int, int> a;
	for (int i = 0; i < 100; i++)
		a[i] = i;
	HashMap<int, int> b = a;
	// One overwrite and one erase, so sharing of either values or table structure would show in a.
	b[5] = -5;
	b.erase(6);
	EXPECT_EQ(a[5], 5);
	EXPECT_TRUE(a.has(6));
	EXPECT_EQ(b.size(), 99u);
	EXPECT_EQ(a.size(), 100u);
}
