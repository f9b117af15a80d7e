/*
 * Translates between key codes and readable key names, using one static table for both directions.
 * keycode_get_string turns a code with modifier bits into text such as "Shift+A", and find_keycode
 * turns a bare name back into a code by scanning the same rows. The index functions expose the
 * table for listing, and keycode_has_unicode tells character keys from special ones by their bits.
 * The table is constant, so the functions share no changing state and need no setup call.
 */
#include "core/os/keyboard.h"

// One table row. The text is a string literal, so it lives as long as the program and nobody frees
// it.
struct _KeyCodeText {
	int code;
	const char *text;
};

// Searched in order: the first row with a matching code or name wins.
static const _KeyCodeText _keycodes[] = {
	{ KEY_ESCAPE, "Escape" },
	{ KEY_TAB, "Tab" },
	{ KEY_BACKTAB, "BackTab" },
	{ KEY_BACKSPACE, "BackSpace" },
	{ KEY_RETURN, "Return" },
	{ KEY_ENTER, "Enter" },
	{ KEY_INSERT, "Insert" },
	{ KEY_DELETE, "Delete" },
	{ KEY_PAUSE, "Pause" },
	{ KEY_PRINT, "Print" },
	{ KEY_SYSREQ, "SysReq" },
	{ KEY_CLEAR, "Clear" },
	{ KEY_HOME, "Home" },
	{ KEY_END, "End" },
	{ KEY_LEFT, "Left" },
	{ KEY_UP, "Up" },
	{ KEY_RIGHT, "Right" },
	{ KEY_DOWN, "Down" },
	{ KEY_PAGEUP, "PageUp" },
	{ KEY_PAGEDOWN, "PageDown" },
	{ KEY_SHIFT, "Shift" },
	{ KEY_CONTROL, "Control" },
	{ KEY_META, "Meta" },
	{ KEY_ALT, "Alt" },
	{ KEY_CAPSLOCK, "CapsLock" },
	{ KEY_NUMLOCK, "NumLock" },
	{ KEY_SCROLLLOCK, "ScrollLock" },
	{ KEY_F1, "F1" },
	{ KEY_F2, "F2" },
	{ KEY_F3, "F3" },
	{ KEY_F4, "F4" },
	{ KEY_F5, "F5" },
	{ KEY_F6, "F6" },
	{ KEY_F7, "F7" },
	{ KEY_F8, "F8" },
	{ KEY_F9, "F9" },
	{ KEY_F10, "F10" },
	{ KEY_F11, "F11" },
	{ KEY_F12, "F12" },
	{ KEY_F13, "F13" },
	{ KEY_F14, "F14" },
	{ KEY_F15, "F15" },
	{ KEY_F16, "F16" },
	{ KEY_KP_ENTER, "Kp Enter" },
	{ KEY_KP_MULTIPLY, "Kp Multiply" },
	{ KEY_KP_DIVIDE, "Kp Divide" },
	{ KEY_KP_SUBTRACT, "Kp Subtract" },
	{ KEY_KP_PERIOD, "Kp Period" },
	{ KEY_KP_ADD, "Kp Add" },
	{ KEY_KP_0, "Kp 0" },
	{ KEY_KP_1, "Kp 1" },
	{ KEY_KP_2, "Kp 2" },
	{ KEY_KP_3, "Kp 3" },
	{ KEY_KP_4, "Kp 4" },
	{ KEY_KP_5, "Kp 5" },
	{ KEY_KP_6, "Kp 6" },
	{ KEY_KP_7, "Kp 7" },
	{ KEY_KP_8, "Kp 8" },
	{ KEY_KP_9, "Kp 9" },
	{ KEY_SUPER_L, "Super L" },
	{ KEY_SUPER_R, "Super R" },
	{ KEY_MENU, "Menu" },
	{ KEY_HYPER_L, "Hyper L" },
	{ KEY_HYPER_R, "Hyper R" },
	{ KEY_HELP, "Help" },
	{ KEY_DIRECTION_L, "Direction L" },
	{ KEY_DIRECTION_R, "Direction R" },
	{ KEY_BACK, "Back" },
	{ KEY_FORWARD, "Forward" },
	{ KEY_STOP, "Stop" },
	{ KEY_REFRESH, "Refresh" },
	{ KEY_VOLUMEDOWN, "VolumeDown" },
	{ KEY_VOLUMEMUTE, "VolumeMute" },
	{ KEY_VOLUMEUP, "VolumeUp" },
	{ KEY_BASSBOOST, "BassBoost" },
	{ KEY_BASSUP, "BassUp" },
	{ KEY_BASSDOWN, "BassDown" },
	{ KEY_TREBLEUP, "TrebleUp" },
	{ KEY_TREBLEDOWN, "TrebleDown" },
	{ KEY_MEDIAPLAY, "MediaPlay" },
	{ KEY_MEDIASTOP, "MediaStop" },
	{ KEY_MEDIAPREVIOUS, "MediaPrevious" },
	{ KEY_MEDIANEXT, "MediaNext" },
	{ KEY_MEDIARECORD, "MediaRecord" },
	{ KEY_HOMEPAGE, "HomePage" },
	{ KEY_FAVORITES, "Favorites" },
	{ KEY_SEARCH, "Search" },
	{ KEY_STANDBY, "StandBy" },
	{ KEY_LAUNCHMAIL, "LaunchMail" },
	{ KEY_LAUNCHMEDIA, "LaunchMedia" },
	{ KEY_LAUNCH0, "Launch0" },
	{ KEY_LAUNCH1, "Launch1" },
	{ KEY_LAUNCH2, "Launch2" },
	{ KEY_LAUNCH3, "Launch3" },
	{ KEY_LAUNCH4, "Launch4" },
	{ KEY_LAUNCH5, "Launch5" },
	{ KEY_LAUNCH6, "Launch6" },
	{ KEY_LAUNCH7, "Launch7" },
	{ KEY_LAUNCH8, "Launch8" },
	{ KEY_LAUNCH9, "Launch9" },
	{ KEY_LAUNCHA, "LaunchA" },
	{ KEY_LAUNCHB, "LaunchB" },
	{ KEY_LAUNCHC, "LaunchC" },
	{ KEY_LAUNCHD, "LaunchD" },
	{ KEY_LAUNCHE, "LaunchE" },
	{ KEY_LAUNCHF, "LaunchF" },
	{ KEY_UNKNOWN, "Unknown" },
	{ KEY_SPACE, "Space" },
	{ KEY_EXCLAM, "Exclam" },
	{ KEY_QUOTEDBL, "QuoteDbl" },
	{ KEY_NUMBERSIGN, "NumberSign" },
	{ KEY_DOLLAR, "Dollar" },
	{ KEY_PERCENT, "Percent" },
	{ KEY_AMPERSAND, "Ampersand" },
	{ KEY_APOSTROPHE, "Apostrophe" },
	{ KEY_PARENLEFT, "ParenLeft" },
	{ KEY_PARENRIGHT, "ParenRight" },
	{ KEY_ASTERISK, "Asterisk" },
	{ KEY_PLUS, "Plus" },
	{ KEY_COMMA, "Comma" },
	{ KEY_MINUS, "Minus" },
	{ KEY_PERIOD, "Period" },
	{ KEY_SLASH, "Slash" },
	{ KEY_0, "0" },
	{ KEY_1, "1" },
	{ KEY_2, "2" },
	{ KEY_3, "3" },
	{ KEY_4, "4" },
	{ KEY_5, "5" },
	{ KEY_6, "6" },
	{ KEY_7, "7" },
	{ KEY_8, "8" },
	{ KEY_9, "9" },
	{ KEY_COLON, "Colon" },
	{ KEY_SEMICOLON, "Semicolon" },
	{ KEY_LESS, "Less" },
	{ KEY_EQUAL, "Equal" },
	{ KEY_GREATER, "Greater" },
	{ KEY_QUESTION, "Question" },
	{ KEY_AT, "At" },
	{ KEY_A, "A" },
	{ KEY_B, "B" },
	{ KEY_C, "C" },
	{ KEY_D, "D" },
	{ KEY_E, "E" },
	{ KEY_F, "F" },
	{ KEY_G, "G" },
	{ KEY_H, "H" },
	{ KEY_I, "I" },
	{ KEY_J, "J" },
	{ KEY_K, "K" },
	{ KEY_L, "L" },
	{ KEY_M, "M" },
	{ KEY_N, "N" },
	{ KEY_O, "O" },
	{ KEY_P, "P" },
	{ KEY_Q, "Q" },
	{ KEY_R, "R" },
	{ KEY_S, "S" },
	{ KEY_T, "T" },
	{ KEY_U, "U" },
	{ KEY_V, "V" },
	{ KEY_W, "W" },
	{ KEY_X, "X" },
	{ KEY_Y, "Y" },
	{ KEY_Z, "Z" },
	{ KEY_BRACKETLEFT, "BracketLeft" },
	{ KEY_BACKSLASH, "BackSlash" },
	{ KEY_BRACKETRIGHT, "BracketRight" },
	{ KEY_ASCIICIRCUM, "AsciiCircum" },
	{ KEY_UNDERSCORE, "UnderScore" },
	{ KEY_QUOTELEFT, "QuoteLeft" },
	{ KEY_BRACELEFT, "BraceLeft" },
	{ KEY_BAR, "Bar" },
	{ KEY_BRACERIGHT, "BraceRight" },
	{ KEY_ASCIITILDE, "AsciiTilde" },
	{ KEY_NOBREAKSPACE, "NoBreakSpace" },
	{ KEY_EXCLAMDOWN, "ExclamDown" },
	{ KEY_CENT, "Cent" },
	{ KEY_STERLING, "Sterling" },
	{ KEY_CURRENCY, "Currency" },
	{ KEY_YEN, "Yen" },
	{ KEY_BROKENBAR, "BrokenBar" },
	{ KEY_SECTION, "Section" },
	{ KEY_DIAERESIS, "Diaeresis" },
	{ KEY_COPYRIGHT, "Copyright" },
	{ KEY_ORDFEMININE, "Ordfeminine" },
	{ KEY_GUILLEMOTLEFT, "GuillemotLeft" },
	{ KEY_NOTSIGN, "NotSign" },
	{ KEY_HYPHEN, "Hyphen" },
	{ KEY_REGISTERED, "Registered" },
	{ KEY_MACRON, "Macron" },
	{ KEY_DEGREE, "Degree" },
	{ KEY_PLUSMINUS, "PlusMinus" },
	{ KEY_TWOSUPERIOR, "TwoSuperior" },
	{ KEY_THREESUPERIOR, "ThreeSuperior" },
	{ KEY_ACUTE, "Acute" },
	{ KEY_MU, "Mu" },
	{ KEY_PARAGRAPH, "Paragraph" },
	{ KEY_PERIODCENTERED, "PeriodCentered" },
	{ KEY_CEDILLA, "Cedilla" },
	{ KEY_ONESUPERIOR, "OneSuperior" },
	{ KEY_MASCULINE, "Masculine" },
	{ KEY_GUILLEMOTRIGHT, "GuillemotRight" },
	{ KEY_ONEQUARTER, "OneQuarter" },
	{ KEY_ONEHALF, "OneHalf" },
	{ KEY_THREEQUARTERS, "ThreeQuarters" },
	{ KEY_QUESTIONDOWN, "QuestionDown" },
	{ KEY_AGRAVE, "Agrave" },
	{ KEY_AACUTE, "Aacute" },
	{ KEY_ACIRCUMFLEX, "AcircumFlex" },
	{ KEY_ATILDE, "Atilde" },
	{ KEY_ADIAERESIS, "Adiaeresis" },
	{ KEY_ARING, "Aring" },
	{ KEY_AE, "Ae" },
	{ KEY_CCEDILLA, "Ccedilla" },
	{ KEY_EGRAVE, "Egrave" },
	{ KEY_EACUTE, "Eacute" },
	{ KEY_ECIRCUMFLEX, "Ecircumflex" },
	{ KEY_EDIAERESIS, "Ediaeresis" },
	{ KEY_IGRAVE, "Igrave" },
	{ KEY_IACUTE, "Iacute" },
	{ KEY_ICIRCUMFLEX, "Icircumflex" },
	{ KEY_IDIAERESIS, "Idiaeresis" },
	{ KEY_ETH, "Eth" },
	{ KEY_NTILDE, "Ntilde" },
	{ KEY_OGRAVE, "Ograve" },
	{ KEY_OACUTE, "Oacute" },
	{ KEY_OCIRCUMFLEX, "Ocircumflex" },
	{ KEY_OTILDE, "Otilde" },
	{ KEY_ODIAERESIS, "Odiaeresis" },
	{ KEY_MULTIPLY, "Multiply" },
	{ KEY_OOBLIQUE, "Ooblique" },
	{ KEY_UGRAVE, "Ugrave" },
	{ KEY_UACUTE, "Uacute" },
	{ KEY_UCIRCUMFLEX, "Ucircumflex" },
	{ KEY_UDIAERESIS, "Udiaeresis" },
	{ KEY_YACUTE, "Yacute" },
	{ KEY_THORN, "Thorn" },
	{ KEY_SSHARP, "Ssharp" },
	{ KEY_DIVISION, "Division" },
	{ KEY_YDIAERESIS, "Ydiaeresis" },
};

// Taken from the array itself, so an added or removed row is counted without further edits.
static const int _keycode_count = (int)(sizeof(_keycodes) / sizeof(_keycodes[0]));

// Tells whether a key stands for a character. Modifier bits are masked off for the keypad test, so
// Shift with a keypad digit still matches its case.
bool keycode_has_unicode(uint32_t p_keycode) {
	switch (p_keycode & KEY_CODE_MASK) {
		// keypad keys that produce characters
		case KEY_KP_MULTIPLY:
		// The listed keypad keys are accepted before the SPKEY test below, so they count as
		// characters whether or not their codes carry that bit. Keypad Enter is not among them and
		// is left to that test.
		case KEY_KP_DIVIDE:
		case KEY_KP_SUBTRACT:
		case KEY_KP_PERIOD:
		case KEY_KP_ADD:
		case KEY_KP_0:
		case KEY_KP_1:
		case KEY_KP_2:
		case KEY_KP_3:
		case KEY_KP_4:
		case KEY_KP_5:
		case KEY_KP_6:
		case KEY_KP_7:
		case KEY_KP_8:
		case KEY_KP_9:
			return true;
		default:
			break;
	}
	// Every other key needs a clear SPKEY bit and a code that is not 0. The second condition
	// rejects a value made of modifier bits alone.
	return (p_keycode & SPKEY) == 0 && (p_keycode & KEY_CODE_MASK) != 0;
}

// Writes the prefixes in the fixed order Shift, Alt, Ctrl, Meta, whatever order the keys were
// pressed in. KEY_A with the control and shift bits gives "Shift+Ctrl+A". The prefix is spelled
// "Ctrl", while the key itself is listed as "Control".
String keycode_get_string(uint32_t p_code) {
	String codestr;
	if (p_code & KEY_MASK_SHIFT)
		codestr += "Shift+";
	if (p_code & KEY_MASK_ALT)
		codestr += "Alt+";
	if (p_code & KEY_MASK_CTRL)
		codestr += "Ctrl+";
	if (p_code & KEY_MASK_META)
		codestr += "Meta+";

	// The modifier bits have to go before the search, since the rows hold bare codes and would not
	// match otherwise.
	p_code &= KEY_CODE_MASK;

	for (int i = 0; i < _keycode_count; i++) {
		// The table stores int, so the cast makes both sides unsigned for the comparison.
		if ((uint32_t)_keycodes[i].code == p_code) {
			codestr += _keycodes[i].text;
			return codestr;
		}
	}

	// A code without a row is taken as a character code and appended as that one character, so the
	// caller still gets text after any prefixes.
	codestr += (CharType)p_code;
	return codestr;
}

// Names are ASCII: compared letter by letter without regard to case.
static bool _name_equals_nocase(const String &p_name, const char *p_text) {
	// The length comes from the String while p_text ends at its zero byte, so both ends must be
	// checked for a full match.
	int len = p_name.length();
	const CharType *c = p_name.ptr();
	for (int i = 0; i < len; i++) {
		CharType a = c[i];
		char b = p_text[i];
		// The table name is shorter than the input: "F10" against "F1" stops here at index 2. This
		// also keeps the loop from reading past the end of the literal.
		if (b == 0)
			return false;
		// Both characters are brought to upper case by subtracting 32, the ASCII distance between
		// the cases; 'a' (97) becomes 'A' (65). Characters outside a to z are compared unchanged.
		if (a >= 'a' && a <= 'z')
			a -= 'a' - 'A';
		if (b >= 'a' && b <= 'z')
			b -= 'a' - 'A';
		// Going through unsigned char keeps a negative char from being sign-extended when it
		// widens to CharType.
		if (a != (CharType)(unsigned char)b)
			return false;
	}
	// The input is used up, so the names match only if the table name ends here too. "F1" against
	// "F10" finds '0' at index 2 and fails, so a prefix is never taken for a key.
	return p_text[len] == 0;
}

// Looks up a single key name, ignoring case: "kp enter" finds KEY_KP_ENTER. Modifier prefixes are
// not parsed, so "Ctrl+A" matches no row and gives 0. Text from keycode_get_string can be read
// back only when it has no prefix and names a table row.
int find_keycode(const String &p_code) {
	// No row has an empty name, so this only saves the scan.
	if (p_code.empty())
		return 0;
	for (int i = 0; i < _keycode_count; i++) {
		if (_name_equals_nocase(p_code, _keycodes[i].text))
			return _keycodes[i].code;
	}
	// 0 is the answer for an unknown name; callers must test for it before using the result as a
	// key.
	return 0;
}

// Valid indexes for the two functions below run from 0 to this count minus 1.
int keycode_get_count() {
	return _keycode_count;
}

int keycode_get_value_by_index(int p_index) {
	// An index out of range reports an error and returns 0 instead of reading beyond the table.
	ERR_FAIL_INDEX_V(p_index, _keycode_count, 0);
	return _keycodes[p_index].code;
}

// The pointer refers to the static table and must not be freed. A bad index gives an empty string,
// not null, so the result can be used as text directly.
const char *keycode_get_name_by_index(int p_index) {
	ERR_FAIL_INDEX_V(p_index, _keycode_count, "");
	return _keycodes[p_index].text;
}
