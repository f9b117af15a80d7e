/*
 * Exercises Vector as a copy-on-write container: copies share one reference-counted block until
 * one of them is written, and an empty vector holds no block. Tests build input with make and
 * compare contents through items, which copies into a std::vector without detaching the source.
 * Block addresses and reference counts show when sharing starts and ends. Further tests cover
 * reported errors, arguments that alias the vector itself, sorting, and element lifetimes.
 */
#include <gtest/gtest.h>

#include "core/ustring.h"
#include "core/vector.h"
#include "tests/harness/error_capture.h"

static Vector<int> make(std::initializer_list<int> p_values) {
	Vector<int> v;
	for (int x : p_values)
		v.push_back(x);
	return v;
}

static std::vector<int> items(const Vector<int> &p_v) {
	return std::vector<int>(p_v.ptr(), p_v.ptr() + p_v.size());
}

TEST(Vector, EmptyHoldsNoBlock) {
	Vector<int> v;
	EXPECT_EQ(v.size(), 0);
	EXPECT_TRUE(v.empty());
	EXPECT_EQ(v.ptr(), nullptr);
	EXPECT_EQ(v.resize(3), OK);
	EXPECT_EQ(items(v), std::vector<int>({ 0, 0, 0 }));
	v.clear();
	EXPECT_EQ(v.ptr(), nullptr);
	// A count of 0 means that no block is held, not that a block has no owners.
	EXPECT_EQ(v.get_refcount(), 0);
}

TEST(Vector, CopiesShareUntilWritten) {
	Vector<int> a = make({ 1, 2, 3 });
	Vector<int> b = a;
	EXPECT_EQ(a.ptr(), b.ptr());
	EXPECT_EQ(a.get_refcount(), 2);
	b.set(0, 9);
	EXPECT_NE(a.ptr(), b.ptr());
	EXPECT_EQ(items(a), std::vector<int>({ 1, 2, 3 }));
	EXPECT_EQ(items(b), std::vector<int>({ 9, 2, 3 }));

	// every kind of write detaches: operator[], ptrw, push_back, remove, sort
	struct Case {
		const char *name;
		// The lambdas below capture nothing, so they convert to a plain function pointer.
		void (*write)(Vector<int> &);
		std::vector<int> expect;
	} cases[] = {
		{ "index", [](Vector<int> &v) { v[1] = 7; }, { 1, 7, 3 } },
		{ "ptrw", [](Vector<int> &v) { v.ptrw()[2] = 8; }, { 1, 2, 8 } },
		{ "push_back", [](Vector<int> &v) { v.push_back(4); }, { 1, 2, 3, 4 } },
		{ "remove", [](Vector<int> &v) { v.remove(0); }, { 2, 3 } },
		{ "insert", [](Vector<int> &v) { v.insert(1, 5); }, { 1, 5, 2, 3 } },
		{ "invert", [](Vector<int> &v) { v.invert(); }, { 3, 2, 1 } },
		{ "resize", [](Vector<int> &v) { v.resize(1); }, { 1 } },
	};
	for (const Case &c : cases) {
		// Raises the count to 2, so the write meets a shared block; once the copy has moved to its
		// own block, the count of a is back at 1.
		Vector<int> copy = a;
		c.write(copy);
		EXPECT_EQ(items(copy), c.expect) << c.name;
		EXPECT_EQ(items(a), std::vector<int>({ 1, 2, 3 })) << c.name;
		EXPECT_EQ(a.get_refcount(), 1) << c.name;
	}
}

TEST(Vector, EditingOperations) {
	Vector<int> v = make({ 5, 6, 7 });
	EXPECT_EQ(v.insert(3, 8), OK); // at the end
	EXPECT_EQ(v.insert(0, 4), OK);
	EXPECT_EQ(items(v), std::vector<int>({ 4, 5, 6, 7, 8 }));
	v.remove(2);
	EXPECT_EQ(items(v), std::vector<int>({ 4, 5, 7, 8 }));
	// Takes a value where remove takes an index: this drops the 7 at index 2.
	v.erase(7);
	EXPECT_EQ(items(v), std::vector<int>({ 4, 5, 8 }));
	EXPECT_EQ(v.find(8), 2);
	EXPECT_EQ(v.find(4, 1), -1);
	// A negative start finds nothing; it does not count back from the end.
	EXPECT_EQ(v.find(4, -1), -1);
	EXPECT_EQ(v.find(99), -1);
	EXPECT_EQ(v.get(1), 5);
}

TEST(Vector, BadIndexesAreReported) {
	Vector<int> v = make({ 1, 2 });
	ErrorCapture ec;
	EXPECT_EQ(v.insert(5, 1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(ec.last(), "Index p_pos out of size (size() + 1).");
	v.remove(2);
	EXPECT_EQ(ec.last(), "Index p_index out of size (size()).");
	EXPECT_EQ(v.get(-1), 0);
	v.set(2, 5);
	EXPECT_EQ(v.resize(-1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(ec.last(), "Condition ' p_size < 0 ' is true. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(v[7], 0);
	// One error per bad call: insert, remove, get, set, resize and operator[].
	EXPECT_EQ(ec.count(), 6u);
	EXPECT_EQ(items(v), std::vector<int>({ 1, 2 }));
}

TEST(Vector, PushBackOfOwnElementWhileGrowing) {
	Vector<String> v;
	v.push_back("first");
	for (int i = 0; i < 100; i++)
		v.push_back(v[0]); // the argument lives in the block being grown
	EXPECT_EQ(v.size(), 101);
	for (int i = 0; i < v.size(); i++)
		ASSERT_TRUE(v[i] == "first") << i;
}

TEST(Vector, AppendArrayToItself) {
	Vector<int> v = make({ 1, 2 });
	// The source grows along with the target, so a loop bounded by its current size would never
	// end.
	v.append_array(v);
	EXPECT_EQ(items(v), std::vector<int>({ 1, 2, 1, 2 }));
}

struct Greater {
	bool operator()(int a, int b) const { return a > b; }
};

TEST(Vector, Sorting) {
	// sizes around the insertion-sort cut-off and with many duplicates
	for (int n : { 0, 1, 2, 15, 16, 17, 100, 1000 }) {
		Vector<int> v;
		std::vector<int> ref;
		uint32_t seed = 12345 + n;
		for (int i = 0; i < n; i++) {
			seed = seed * 1664525u + 1013904223u;
			// The top eight bits, 0 to 255, are reduced to 0 to 49, so 100 or more elements must
			// contain duplicates.
			int x = (int)(seed >> 24) % 50;
			v.push_back(x);
			ref.push_back(x);
		}
		Vector<int> down = v;
		v.sort();
		std::sort(ref.begin(), ref.end());
		EXPECT_EQ(items(v), ref) << n;
		down.sort_custom<Greater>();
		std::reverse(ref.begin(), ref.end());
		EXPECT_EQ(items(down), ref) << n;
	}
	// already sorted and reversed input (the classic quicksort worst cases)
	Vector<int> asc, desc;
	for (int i = 0; i < 5000; i++) {
		asc.push_back(i);
		desc.push_back(5000 - i);
	}
	asc.sort();
	desc.sort();
	for (int i = 1; i < 5000; i++) {
		ASSERT_LE(asc[i - 1], asc[i]);
		ASSERT_LE(desc[i - 1], desc[i]);
	}
}

// Both constructors count up and the destructor counts down, while assignment leaves the count
// alone because it creates no object.
struct Counted {
	static int alive;
	Counted() { alive++; }
	Counted(const Counted &) { alive++; }
	Counted &operator=(const Counted &) = default;
	~Counted() { alive--; }
	bool operator==(const Counted &) const { return true; }
};
int Counted::alive = 0;

TEST(Vector, ElementsAreConstructedAndDestroyedOnce) {
	{
		Vector<Counted> v;
		v.resize(10);
		EXPECT_EQ(Counted::alive, 10);
		Vector<Counted> w = v; // shared: no copies
		EXPECT_EQ(Counted::alive, 10);
		w.resize(3); // detaches: 3 copies, the shared 10 stay
		EXPECT_EQ(Counted::alive, 13);
		// The block of v has a single owner since w detached, so one element goes: 9 here plus 3
		// in w.
		v.remove(0);
		EXPECT_EQ(Counted::alive, 12);
		// The temporary dies at the end of the statement, leaving a net gain of one.
		v.push_back(Counted());
		EXPECT_EQ(Counted::alive, 13);
	}
	// Both vectors have gone out of scope by now, so a leftover means a missed destructor and a
	// negative count a repeated one.
	EXPECT_EQ(Counted::alive, 0);
}
