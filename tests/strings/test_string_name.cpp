/*
 * Checks the interning of StringName: equal texts share one record in a global table, and the
 * record goes away with its last holder. Most tests watch this through data_unique_pointer(),
 * search() and get_name_count(). The table is shared by the whole process, so counts are taken
 * relative to a value read at the start of the test. The remaining tests cover the empty name,
 * comparison with plain text, and the hash and ordering helpers.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/string_name.h"
#include "strings_env.h"
#include "tests/harness/error_capture.h"

// A C string, a String and a StaticCString are three ways in, yet together they may add just one
// record to the table.
TEST(StringName, EqualTextsShareOneRecord) {
	int before = StringName::get_name_count();
	StringName a("shared_name_1");
	StringName b(String("shared_name_1"));
	StringName c(StaticCString::create("shared_name_1"));
	EXPECT_EQ(a.data_unique_pointer(), b.data_unique_pointer());
	EXPECT_EQ(a.data_unique_pointer(), c.data_unique_pointer());
	EXPECT_TRUE(a == b);
	EXPECT_FALSE(a != c);
	EXPECT_EQ(StringName::get_name_count(), before + 1);
	EXPECT_EQ(a.hash(), String("shared_name_1").hash());
	EXPECT_EQ(u8(String(a)), "shared_name_1");
	StringName other("shared_name_2");
	EXPECT_TRUE(a != other);
	// The < operator compares record addresses, so its result says nothing about the alphabet;
	// StringNameAlphCompare is there for that.
	EXPECT_EQ(a < other, a.data_unique_pointer() < other.data_unique_pointer()); // identity order
	// For two different names exactly one direction may hold, as sorted containers require.
	EXPECT_NE(!(a < other), !(other < a));
}

TEST(StringName, ReleasedNamesAreFreedAndRecreated) {
	int before = StringName::get_name_count();
	{
		// Copying and assigning share the record, so three holders still count as one name. All
		// three die at the closing brace, which must bring the count back to its start.
		StringName a("transient_name");
		StringName b = a;
		StringName c;
		c = b;
		EXPECT_EQ(StringName::get_name_count(), before + 1);
		EXPECT_FALSE(StringName::search("transient_name").empty());
	}
	EXPECT_EQ(StringName::get_name_count(), before);
	EXPECT_TRUE(StringName::search("transient_name").empty()); // search never creates
	EXPECT_EQ(StringName::get_name_count(), before);
	StringName again("transient_name");
	EXPECT_EQ(StringName::get_name_count(), before + 1);
	EXPECT_EQ(u8(String(again)), "transient_name");
}

TEST(StringName, SearchFindsLiveNames) {
	StringName a("searched_name");
	EXPECT_TRUE(StringName::search("searched_name") == a);
	EXPECT_TRUE(StringName::search(String("searched_name")) == a);
	EXPECT_TRUE(StringName::search(u"searched_name") == a);
	EXPECT_TRUE(StringName::search("") == StringName());
}

TEST(StringName, EmptyName) {
	StringName e;
	EXPECT_TRUE(e.empty());
	// The empty name hashes to 0, unlike an empty String, whose hash is the seed 5381.
	EXPECT_EQ(e.hash(), 0u);
	EXPECT_TRUE(StringName("") == e);
	EXPECT_TRUE(StringName(String()) == e);
	EXPECT_TRUE(e == "");
	EXPECT_TRUE(e == String());
	EXPECT_TRUE(String(e).empty());
}

TEST(StringName, TextComparisons) {
	StringName a("compare_me");
	EXPECT_TRUE(a == "compare_me");
	EXPECT_TRUE(a == String("compare_me"));
	EXPECT_TRUE(a != "compare_m");
	EXPECT_TRUE(a != String("compare_mee"));
	StringName s(StaticCString::create("static_compare"));
	EXPECT_TRUE(s == "static_compare");
	EXPECT_TRUE(s == String("static_compare"));
	EXPECT_FALSE(s == "static");
}

TEST(StringName, SameBucketChains) {
	// names whose hashes share the low 12 bits live in one bucket; releasing
	// any of them must keep the others reachable
	std::vector<std::string> texts;
	// The mask 4095 keeps the low 12 bits, so about one candidate in 4096 fits and four should
	// turn up after some 16000 tries. The loop limit only keeps a broken hash from running
	// forever.
	uint32_t want = String("bucket_seed").hash() & 4095;
	for (int i = 0; texts.size() < 4 && i < 2000000; i++) {
		std::string t = "b" + std::to_string(i);
		if ((String(t.c_str()).hash() & 4095) == want)
			texts.push_back(t);
	}
	ASSERT_EQ(texts.size(), 4u);
	std::vector<StringName> names;
	for (const std::string &t : texts)
		names.emplace_back(t.c_str());
	names.erase(names.begin() + 1); // a middle record of the chain
	names.erase(names.begin() + 2); // the oldest (tail)
	names.erase(names.begin() + 1); // the newest (head)
	// The erases shift later elements down, so they released texts[1], then texts[3], then
	// texts[2]. Index 0 is the one name that must still be found.
	for (size_t i = 0; i < texts.size(); i++) {
		bool kept = (i == 0);
		EXPECT_EQ(StringName::search(texts[i].c_str()).empty(), !kept) << texts[i];
	}
	EXPECT_TRUE(names[0] == StringName(texts[0].c_str()));
}

TEST(StringName, ConcurrentInterning) {
	// many threads creating and releasing the same few names
	int before = StringName::get_name_count();
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([] {
			for (int i = 0; i < 2000; i++) {
				// Odd rounds use one name and even rounds the other, while c takes mt_name_a each
				// time. A record can so lose its last holder in one thread just as another thread
				// looks it up.
				StringName a(i % 2 ? "mt_name_a" : "mt_name_b");
				StringName b = a;
				StringName c(String("mt_name_a"));
				if (!(b == a))
					ADD_FAILURE();
			}
		});
	}
	// The count is meaningful only once every thread has ended and dropped its names.
	for (std::thread &t : threads)
		t.join();
	EXPECT_EQ(StringName::get_name_count(), before);
}

TEST(StringName, Hasher) {
	StringName a("hashed");
	EXPECT_EQ(StringNameHasher::hash(a), String("hashed").hash());
	// Compares by text, so the result does not depend on where the records lie in memory.
	StringNameAlphCompare alph;
	EXPECT_TRUE(alph(StringName("apple"), StringName("banana")));
	EXPECT_FALSE(alph(StringName("banana"), StringName("apple")));
}
