/*
 * Checks that setting values keep their type and content when turned into text and read back
 * through Globals. The first two tests hand text straight to Globals::decode_setting_value; the
 * last one loads an engine.cfg with setup and reads the keys. The decoder has to accept both the
 * VariantWriter form, with backslash escapes, and the encode_setting_value form, with character
 * references.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/io/variant_parser.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "tests/harness/error_capture.h"
#include "tests/settings/settings_test.h"

// Values written in the value syntax (as str2var, ConfigFile and text
// resources write them) read back from a settings file as the same values.
TEST(SettingValueSyntax, ValuesWrittenByTheValueWriterReadBackTheSame) {
	Array nested;
	nested.push_back(String("back\\slash \"quoted\" ; [x]"));
	nested.push_back(Vector2(0.1f, -7));
	Dictionary dict;
	dict["k"] = nested;
	dict[2] = Color(0.25f, 0.5f, 1, 1);
	InputEvent key;
	key.type = InputEvent::KEY;
	key.key.scancode = KEY_A;
	key.key.mod.shift = true;
	DVector<String> strings;
	strings.push_back("a\tb");
	strings.push_back(String::utf8("\xE6\x97\xA5"));
	Matrix32 m(0.5f, 1, 2, 3, 4, 5);

	Variant values[] = {
		String("tab\there, newline\nthere, quote \" and \\ backslash"),
		String::utf8("\xC3\xA9t\xC3\xA9"),
		Vector2(1, 2.5),
		Vector3(-0.3f, 5e9f, 2),
		Rect2(1, 2, 3, 4.5f),
		m,
		Color(0.1f, 0.2f, 0.3f, 0.4f),
		NodePath("a/b:c"),
		key,
		nested,
		dict,
		strings,
		Variant(),
	};
	for (const Variant &v : values) {
		String text;
		ASSERT_EQ(VariantWriter::write_to_string(v, text), OK);
		SCOPED_TRACE(to_std(text));
		Variant back = Globals::decode_setting_value(text);
		ASSERT_EQ(back.get_type(), v.get_type());
		String again;
		// Writing the decoded value again gives a check that works for every entry in the table.
		// Arrays and dictionaries rely on it alone; the others are also compared with ==.
		VariantWriter::write_to_string(back, again);
		EXPECT_EQ(to_std(again), to_std(text));
		if (v.get_type() != Variant::ARRAY && v.get_type() != Variant::DICTIONARY)
			EXPECT_TRUE(back == v);
	}
}

TEST(SettingValueSyntax, TheSettingsOwnStringFormStillReadsBack) {
	// backslashes are written as a character reference, so the value syntax
	// does not take them for escapes
	String s = "C:\\dir\\new & <old> \"q\"\n";
	String text = Globals::encode_setting_value(s);
	EXPECT_EQ(to_std(text), "\"C:&#92;dir&#92;new &amp; &lt;old&gt; &quot;q&quot;&#10;\"");
	EXPECT_EQ(Globals::decode_setting_value(text), Variant(s));
}

TEST(SettingValueSyntax, FileLinesWithEscapedQuotesKeepTheirSemicolons) {
	std::string dir = make_temp_dir();
	// The file holds \" for each inner quote, so the semicolon after hi is still inside the string
	// and only the one after the closing quote starts a comment.
	write_text_file(dir + "/engine.cfg", "[a]\n"
										 "text=\"say \\\"hi\\\"; not a comment\" ; a comment\n"
										 "list=[ \"x;y\", Vector2( 1, 2 ) ] ; more\n"
										 "event=InputEvent(KEY,65,S)\n");
	Globals *g = memnew(Globals);
	ASSERT_EQ(g->setup(dir.c_str(), ""), OK);
	EXPECT_EQ(g->get("a/text"), Variant("say \"hi\"; not a comment"));
	Array list = g->get("a/list");
	ASSERT_EQ(list.size(), 2);
	EXPECT_EQ(list[0], Variant("x;y"));
	EXPECT_EQ(list[1], Variant(Vector2(1, 2)));
	// 65 comes back as the scancode KEY_A and the letter S as the shift modifier.
	InputEvent ev = g->get("a/event");
	EXPECT_EQ(ev.type, InputEvent::KEY);
	EXPECT_EQ(ev.key.scancode, (uint32_t)KEY_A);
	EXPECT_TRUE(ev.key.mod.shift);
	memdelete(g);
	remove_tree(dir);
}
