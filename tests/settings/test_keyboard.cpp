/*
 * Checks a table that pairs key names with key codes, the text built for a code that carries
 * modifier bits, and the fixed values of the masks. Names are looked up with find_keycode and
 * codes are turned back with keycode_get_string, so a wrong row shows up in one direction or the
 * other. The last test asks which codes stand for a character.
 */
#include <gtest/gtest.h>

#include "core/os/keyboard.h"
#include "tests/settings/settings_test.h"

TEST(KeyNames, TableHasEveryRow) {
	EXPECT_EQ(keycode_get_count(), 242);
}

// Every row: its name gives its code and its code gives its name.
TEST(KeyNames, EveryRowRoundTrips) {
	for (int i = 0; i < keycode_get_count(); i++) {
		int code = keycode_get_value_by_index(i);
		String name = keycode_get_name_by_index(i);
		SCOPED_TRACE(to_std(name));
		// Together these four checks mean that no two rows share a code: keycode_get_string could
		// return just one of the two names, and the other row would fail.
		EXPECT_EQ(find_keycode(name), code);
		EXPECT_EQ(find_keycode(name.to_lower()), code);
		EXPECT_EQ(find_keycode(name.to_upper()), code);
		EXPECT_EQ(keycode_get_string(code), name);
	}
}

TEST(KeyNames, NamesAndCodes) {
	struct Case {
		const char *name;
		int code;
	} cases[] = {
		{ "Escape", SPKEY + 0x01 },
		{ "BackTab", SPKEY + 0x03 },
		{ "Return", 16777221 },
		{ "Enter", 16777222 },
		{ "ScrollLock", SPKEY + 0x1B },
		{ "F1", SPKEY + 0x1C },
		{ "F16", SPKEY + 0x2B },
		{ "Kp Enter", SPKEY + 0x80 },
		{ "Kp 0", SPKEY + 0x86 },
		{ "Kp 9", SPKEY + 0x8F },
		{ "Super L", SPKEY + 0x2C },
		{ "Direction R", SPKEY + 0x33 },
		{ "Back", SPKEY + 0x40 },
		{ "StandBy", SPKEY + 0x54 },
		{ "LaunchMail", SPKEY + 0x56 },
		{ "Launch0", SPKEY + 0x58 },
		{ "Launch9", SPKEY + 0x61 },
		{ "LaunchA", SPKEY + 0x62 },
		{ "LaunchF", SPKEY + 0x67 },
		{ "Unknown", 0x1FFFFFF },
		{ "Space", 32 },
		{ "QuoteDbl", 34 },
		{ "Slash", 47 },
		{ "0", 48 },
		{ "9", 57 },
		{ "At", 64 },
		{ "A", 65 },
		{ "Z", 90 },
		{ "QuoteLeft", 96 },
		{ "BraceLeft", 123 },
		{ "AsciiTilde", 126 },
		{ "NoBreakSpace", 160 },
		{ "AcircumFlex", 194 },
		{ "Ssharp", 223 },
		{ "Division", 247 },
		{ "Ydiaeresis", 255 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(find_keycode(c.name), c.code);
		EXPECT_EQ(keycode_get_string(c.code), String(c.name));
	}
}

TEST(KeyNames, ModifierPrefixesInFixedOrder) {
	EXPECT_EQ(keycode_get_string(KEY_MASK_SHIFT | KEY_A), String("Shift+A"));
	// The order of the OR operands has no effect on the text: META is given first here and still
	// comes last among the prefixes.
	EXPECT_EQ(keycode_get_string(KEY_MASK_META | KEY_MASK_CTRL | KEY_MASK_ALT | KEY_MASK_SHIFT | KEY_ESCAPE), String("Shift+Alt+Ctrl+Meta+Escape"));
	EXPECT_EQ(keycode_get_string(KEY_MASK_CTRL | KEY_F5), String("Ctrl+F5"));
	// bits outside the four modifiers add no prefix
	EXPECT_EQ(keycode_get_string(KEY_MASK_KPAD | KEY_KP_5), String("Kp 5"));
}

TEST(KeyNames, UnnamedCodeIsItsCharacter) {
	String s = keycode_get_string(232);
	ASSERT_EQ(s.length(), 1);
	EXPECT_EQ((int)s[0], 232);
	// the keycode without a row: lower-case letters are not key names
	EXPECT_EQ((int)keycode_get_string('a')[0], 'a');
}

TEST(KeyNames, LookupIgnoresCaseAndRejectsUnknown) {
	EXPECT_EQ(find_keycode("escape"), SPKEY + 1);
	EXPECT_EQ(find_keycode("kP eNTER"), KEY_KP_ENTER);
	EXPECT_EQ(find_keycode("NoSuchKey"), 0);
	EXPECT_EQ(find_keycode(""), 0);
	// The doubled space counts, since the name is not tidied before the comparison. A failed
	// lookup gives 0.
	EXPECT_EQ(find_keycode("Kp  Enter"), 0);
}

TEST(KeyCodes, MasksHaveTheirValues) {
	EXPECT_EQ((int)KEY_MASK_SHIFT, 0x2000000);
	EXPECT_EQ((int)KEY_MASK_ALT, 0x4000000);
	EXPECT_EQ((int)KEY_MASK_META, 0x8000000);
	EXPECT_EQ((int)KEY_MASK_CTRL, 0x10000000);
	// CMD is the same bit as CTRL here, so a build that maps it to another modifier fails on this
	// line.
	EXPECT_EQ((int)KEY_MASK_CMD, 0x10000000);
	EXPECT_EQ((int)KEY_MASK_KPAD, 0x20000000);
	EXPECT_EQ((int)KEY_MASK_GROUP_SWITCH, 0x40000000);
	EXPECT_EQ((int)KEY_CODE_MASK, 0x1FFFFFF);
	EXPECT_EQ((uint32_t)KEY_MODIFIER_MASK, 0xFF000000u);
	// Bit 31 is set, so the mask is negative as a signed int. Bit 24 lies both in this mask and in
	// KEY_CODE_MASK, so the two are not complements.
	EXPECT_LT((int)KEY_MODIFIER_MASK, 0);
	EXPECT_EQ((int)KEY_OPENURL, SPKEY + 0x55);
}

TEST(KeyCodes, UnicodeKeys) {
	EXPECT_TRUE(keycode_has_unicode(KEY_A));
	EXPECT_TRUE(keycode_has_unicode(KEY_SPACE));
	EXPECT_TRUE(keycode_has_unicode(KEY_KP_7));
	EXPECT_TRUE(keycode_has_unicode(KEY_MASK_SHIFT | KEY_A));
	EXPECT_FALSE(keycode_has_unicode(KEY_ESCAPE));
	EXPECT_FALSE(keycode_has_unicode(KEY_KP_ENTER));
	EXPECT_FALSE(keycode_has_unicode(KEY_F1));
	EXPECT_FALSE(keycode_has_unicode(0));
}
