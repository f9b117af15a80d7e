#include <gtest/gtest.h>

#include "core/string_name.h"
#include "strings_env.h"
#include "tests/harness/error_capture.h"

// The table is set up by the test environment; a second set-up is refused.
TEST(StringNameSetup, SecondSetupIsRefused) {
	ErrorCapture ec;
	StringName::setup();
	EXPECT_EQ(ec.last(), "Condition ' configured ' is true.");
	StringName a("still_works");
	EXPECT_EQ(u8(String(a)), "still_works");
}

// Names still held at shutdown (static names) keep their record: reading and
// releasing them after cleanup is safe, and a later set-up starts afresh.
TEST(StringNameSetup, NamesHeldAcrossCleanup) {
	StringName *held = new StringName("held_across_cleanup");
	const void *record = held->data_unique_pointer();
	StringName::cleanup();
	EXPECT_EQ(StringName::get_name_count(), 0);
	EXPECT_EQ(u8(String(*held)), "held_across_cleanup");
	{
		ErrorCapture ec;
		StringName refused("made_after_cleanup");
		EXPECT_TRUE(refused.empty());
		EXPECT_EQ(ec.last(), "Condition ' !configured ' is true.");
	}
	StringName::setup();
	StringName fresh("held_across_cleanup");
	EXPECT_NE(fresh.data_unique_pointer(), record);
	EXPECT_TRUE(fresh != *held);
	delete held; // frees the orphaned record without touching the new table
	EXPECT_EQ(u8(String(fresh)), "held_across_cleanup");
	EXPECT_TRUE(StringName::search("held_across_cleanup") == fresh);
}

// A static name belongs to the table: clean-up releases it (nothing is left
// to report), and after the next set-up it is interned again, equal to the
// same text interned anew.
TEST(StringNameSetup, StaticNamesFollowTheTable) {
	static const StaticStringName kept("static_name_of_the_test");
	EXPECT_TRUE(kept.get() == StringName("static_name_of_the_test"));
	int before = StringName::get_name_count();
	{
		PrintCapture capture;
		StringName::cleanup();
		EXPECT_TRUE(kept.get().empty());
		for (const std::string &l : capture.lines)
			EXPECT_EQ(l.find("static_name_of_the_test"), std::string::npos) << l;
	}
	StringName::setup();
	EXPECT_TRUE(kept.get() == StringName("static_name_of_the_test"));
	EXPECT_EQ(u8(String(kept.get())), "static_name_of_the_test");
	EXPECT_LE(StringName::get_name_count(), before);
	{
		// one made while the table is up is interned at once
		StaticStringName local("made_while_configured");
		EXPECT_TRUE(local == StringName::search("made_while_configured"));
	}
	EXPECT_TRUE(StringName::search("made_while_configured").empty()) << "released with its holder";
}
