/*
 * Covers ConfigFile first in memory, then through save and load on files in a temporary directory.
 * The tests fix the exact text that save writes, what load does with values already held, and
 * which error each kind of failure returns. Expected engine errors are caught by an ErrorCapture
 * and matched by their message.
 */
#include <gtest/gtest.h>

#include "core/io/config_file.h"
#include "tests/harness/error_capture.h"

#include "tests/textres/textres_test.h"

TEST(ConfigFile, SetGetAndErase) {
	Ref<ConfigFile> cf = memnew(ConfigFile);
	cf->set_value("s", "a", 1);
	cf->set_value("s", "b", "x");
	EXPECT_TRUE(cf->has_section("s"));
	EXPECT_TRUE(cf->has_section_key("s", "a"));
	EXPECT_EQ(cf->get_value("s", "b"), Variant("x"));

	// Storing a null Variant erases the key instead of keeping a null value.
	cf->set_value("s", "a", Variant());
	EXPECT_FALSE(cf->has_section_key("s", "a"));
	cf->set_value("s", "b", Variant());
	EXPECT_FALSE(cf->has_section("s")); // left empty, the section goes too

	ErrorCapture capture;
	EXPECT_EQ(cf->get_value("nope", "k", 5), Variant(5));
	EXPECT_TRUE(capture.has("Condition ' !values.has(p_section) ' is true. returned: p_default"));
	// Section s was erased above, so it has to exist again before a lookup can get as far as the
	// missing-key error.
	cf->set_value("s", "a", 1);
	EXPECT_EQ(cf->get_value("s", "k", 6), Variant(6));
	EXPECT_TRUE(capture.has("Condition ' !values[p_section].has(p_key) ' is true. returned: p_default"));

	List<String> keys;
	cf->get_section_keys("unknown", &keys);
	EXPECT_EQ(keys.size(), 0);
}

TEST(ConfigFile, SavesSectionsInOrderAndReadsThemBack) {
	TempDir dir;
	String path = dir.file("settings.cfg");
	Ref<ConfigFile> cf = memnew(ConfigFile);
	// Sections and keys go in out of order on purpose: the saved text has a before b, and ;semi
	// before n before the quoted key.
	cf->set_value("b", "z", Vector2(1, 0.5));
	cf->set_value("b", "key with blanks", "v;w");
	cf->set_value("a", "n", 3);
	cf->set_value("a", "quote\"d=", Array());
	cf->set_value("a", ";semi", true);
	ASSERT_EQ(cf->save(path), OK);
	EXPECT_EQ(read_text(path), "[a]\n"
							   "\n"
							   "\";semi\"=true\n"
							   "n=3\n"
							   "\"quote\\\"d=\"=[  ]\n"
							   "\n"
							   "[b]\n"
							   "\n"
							   "\"key with blanks\"=\"v;w\"\n"
							   "z=Vector2( 1, 0.5 )\n");

	Ref<ConfigFile> back = memnew(ConfigFile);
	ASSERT_EQ(back->load(path), OK);
	List<String> sections;
	back->get_sections(&sections);
	ASSERT_EQ(sections.size(), 2);
	EXPECT_EQ(back->get_value("a", "n"), Variant(3));
	EXPECT_EQ(back->get_value("a", "quote\"d=").get_type(), Variant::ARRAY);
	EXPECT_EQ(back->get_value("a", ";semi"), Variant(true));
	EXPECT_EQ(back->get_value("b", "key with blanks"), Variant("v;w"));
	EXPECT_EQ(back->get_value("b", "z"), Variant(Vector2(1, 0.5)));
}

TEST(ConfigFile, LoadMergesCommentsAndReportsLines) {
	TempDir dir;
	String path = dir.file("c.cfg");
	write_text(path, "top=0\n[s]\na=1\n; a comment line\nb=2\n");
	Ref<ConfigFile> cf = memnew(ConfigFile);
	// Set before the load to show that load adds to the values already held and does not clear
	// them.
	cf->set_value("s", "kept", 9);
	ASSERT_EQ(cf->load(path), OK);
	EXPECT_EQ(cf->get_value("", "top"), Variant(0));
	EXPECT_EQ(cf->get_value("s", "a"), Variant(1));
	EXPECT_EQ(cf->get_value("s", "b"), Variant(2));
	EXPECT_EQ(cf->get_value("s", "kept"), Variant(9));

	write_text(path, "[s]\na=1\n; comment\nb=@\n");
	ErrorCapture capture;
	Ref<ConfigFile> bad = memnew(ConfigFile);
	EXPECT_EQ(bad->load(path), ERR_PARSE_ERROR);
	EXPECT_TRUE(capture.has("ConfgFile::load - " + to_std(path) + ":4 error: Unexpected character.")) << capture.last();
	EXPECT_EQ(bad->get_value("s", "a"), Variant(1)); // read before the fault

	EXPECT_EQ(bad->load(dir.file("missing.cfg")), ERR_CANT_OPEN);
}

TEST(ConfigFile, UnwritableSectionNamesAndFailedSavesKeepTheOldFile) {
	TempDir dir;
	String path = dir.file("keep.cfg");
	Ref<ConfigFile> cf = memnew(ConfigFile);
	cf->set_value("ok", "a", 1);
	ASSERT_EQ(cf->save(path), OK);
	// The failing saves below all target this same path, so a truncated or half-written file would
	// differ from this text.
	std::string before = read_text(path);

	// A ] would close the section header early and a line break would split it over two lines.
	for (const char *section : { "a]b", "two\nlines" }) {
		SCOPED_TRACE(section);
		Ref<ConfigFile> bad = memnew(ConfigFile);
		bad->set_value(section, "a", 2);
		ErrorCapture capture;
		EXPECT_EQ(bad->save(path), ERR_INVALID_DATA);
		EXPECT_EQ(read_text(path), before);
	}

	// a value too deep to write
	Variant deep = Array();
	// Each pass wraps the previous value in a new array. With a limit of 3 there would be 4 passes
	// and, with the innermost empty array, 5 levels.
	for (int i = 0; i < VariantParser::MAX_NESTING_DEPTH + 1; i++) {
		Array a;
		a.push_back(deep);
		deep = a;
	}
	Ref<ConfigFile> bad = memnew(ConfigFile);
	bad->set_value("s", "deep", deep);
	ErrorCapture capture;
	EXPECT_EQ(bad->save(path), ERR_INVALID_DATA);
	EXPECT_EQ(read_text(path), before);
}
