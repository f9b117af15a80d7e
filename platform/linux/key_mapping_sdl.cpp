/*
 * Translates SDL key codes, and separately Unicode characters, into the engine's key codes. For
 * key codes, letters and digits are computed by offset, and the other keys are looked up in a
 * constant table. For characters, small letters are folded to their capitals and other printable
 * Latin-1 characters stand for themselves. Both functions keep no state and give KEY_UNKNOWN for
 * what they do not cover.
 */
#include "platform/linux/key_mapping_sdl.h"

#include <SDL2/SDL_keycode.h>

#include "core/os/keyboard.h"

namespace {
struct KeyPair {
	int32_t sdl;
	uint32_t key;
};
} // namespace

// Several SDL keys may share one engine key, as both Shift keys do, so the table cannot be
// reversed to tell left from right. An SDL code should appear once, since the first match wins.
// Letters and digits are absent because get_keysym handles them before the search.
static const KeyPair key_pairs[] = {
	{ SDLK_BACKSPACE, KEY_BACKSPACE },
	{ SDLK_TAB, KEY_TAB },
	{ SDLK_RETURN, KEY_RETURN },
	{ SDLK_KP_ENTER, KEY_RETURN },
	{ SDLK_LSHIFT, KEY_SHIFT },
	{ SDLK_RSHIFT, KEY_SHIFT },
	{ SDLK_LCTRL, KEY_CONTROL },
	{ SDLK_RCTRL, KEY_CONTROL },
	{ SDLK_LALT, KEY_MENU },
	{ SDLK_RALT, KEY_MENU },
	{ SDLK_MODE, KEY_MENU },
	{ SDLK_PAUSE, KEY_PAUSE },
	{ SDLK_CAPSLOCK, KEY_CAPSLOCK },
	{ SDLK_ESCAPE, KEY_ESCAPE },
	{ SDLK_SPACE, KEY_SPACE },
	{ SDLK_PAGEUP, KEY_PAGEUP },
	{ SDLK_PAGEDOWN, KEY_PAGEDOWN },
	{ SDLK_END, KEY_END },
	{ SDLK_HOME, KEY_HOME },
	{ SDLK_LEFT, KEY_LEFT },
	{ SDLK_UP, KEY_UP },
	{ SDLK_RIGHT, KEY_RIGHT },
	{ SDLK_DOWN, KEY_DOWN },
	{ SDLK_PRINTSCREEN, KEY_PRINT },
	{ SDLK_INSERT, KEY_INSERT },
	{ SDLK_DELETE, KEY_DELETE },
	{ SDLK_HELP, KEY_HELP },
	{ SDLK_LGUI, KEY_MASK_META },
	{ SDLK_RGUI, KEY_MASK_META },
	{ SDLK_SLEEP, KEY_STANDBY },
	{ SDLK_KP_0, KEY_KP_0 },
	{ SDLK_KP_1, KEY_KP_1 },
	{ SDLK_KP_2, KEY_KP_2 },
	{ SDLK_KP_3, KEY_KP_3 },
	{ SDLK_KP_4, KEY_KP_4 },
	{ SDLK_KP_5, KEY_KP_5 },
	{ SDLK_KP_6, KEY_KP_6 },
	{ SDLK_KP_7, KEY_KP_7 },
	{ SDLK_KP_8, KEY_KP_8 },
	{ SDLK_KP_9, KEY_KP_9 },
	{ SDLK_KP_MULTIPLY, KEY_KP_MULTIPLY },
	{ SDLK_KP_PLUS, KEY_KP_ADD },
	{ SDLK_KP_MINUS, KEY_KP_SUBTRACT },
	{ SDLK_KP_PERIOD, KEY_KP_PERIOD },
	{ SDLK_KP_DIVIDE, KEY_KP_DIVIDE },
	{ SDLK_F1, KEY_F1 },
	{ SDLK_F2, KEY_F2 },
	{ SDLK_F3, KEY_F3 },
	{ SDLK_F4, KEY_F4 },
	{ SDLK_F5, KEY_F5 },
	{ SDLK_F6, KEY_F6 },
	{ SDLK_F7, KEY_F7 },
	{ SDLK_F8, KEY_F8 },
	{ SDLK_F9, KEY_F9 },
	{ SDLK_F10, KEY_F10 },
	{ SDLK_F11, KEY_F11 },
	{ SDLK_F12, KEY_F12 },
	{ SDLK_F13, KEY_F13 },
	{ SDLK_F14, KEY_F14 },
	{ SDLK_F15, KEY_F15 },
	{ SDLK_F16, KEY_F16 },
	{ SDLK_NUMLOCKCLEAR, KEY_NUMLOCK },
	{ SDLK_SCROLLLOCK, KEY_SCROLLLOCK },
	{ SDLK_AC_BACK, KEY_BACK },
	{ SDLK_AC_FORWARD, KEY_FORWARD },
	{ SDLK_AC_REFRESH, KEY_REFRESH },
	{ SDLK_AC_STOP, KEY_STOP },
	{ SDLK_AC_SEARCH, KEY_SEARCH },
	{ SDLK_AC_BOOKMARKS, KEY_FAVORITES },
	{ SDLK_AC_HOME, KEY_HOMEPAGE },
	{ SDLK_MUTE, KEY_VOLUMEMUTE },
	{ SDLK_VOLUMEDOWN, KEY_VOLUMEDOWN },
	{ SDLK_VOLUMEUP, KEY_VOLUMEUP },
	{ SDLK_AUDIONEXT, KEY_MEDIANEXT },
	{ SDLK_AUDIOPREV, KEY_MEDIAPREVIOUS },
	{ SDLK_AUDIOSTOP, KEY_MEDIASTOP },
	{ SDLK_MAIL, KEY_LAUNCHMAIL },
	{ SDLK_MEDIASELECT, KEY_LAUNCHMEDIA },
	{ SDLK_APP1, KEY_LAUNCH0 },
	{ SDLK_APP2, KEY_LAUNCH1 },
	{ SDLK_SEMICOLON, KEY_SEMICOLON },
	{ SDLK_EQUALS, KEY_EQUAL },
	{ SDLK_COMMA, KEY_COMMA },
	{ SDLK_MINUS, KEY_MINUS },
	{ SDLK_PERIOD, KEY_PERIOD },
	{ SDLK_SLASH, KEY_SLASH },
	{ SDLK_BACKQUOTE, KEY_QUOTELEFT },
	{ SDLK_LEFTBRACKET, KEY_BRACELEFT },
	{ SDLK_BACKSLASH, KEY_BACKSLASH },
	{ SDLK_RIGHTBRACKET, KEY_BRACERIGHT },
	{ SDLK_QUOTE, KEY_APOSTROPHE },
};

// Relies on letters and digits being consecutive in both code sets: SDLK_c is two after SDLK_a, so
// it gives KEY_A + 2.
uint32_t KeyMappingSDL::get_keysym(int32_t p_sdl_keycode) {
	if (p_sdl_keycode >= SDLK_a && p_sdl_keycode <= SDLK_z)
		return KEY_A + (p_sdl_keycode - SDLK_a);
	if (p_sdl_keycode >= SDLK_0 && p_sdl_keycode <= SDLK_9)
		return KEY_0 + (p_sdl_keycode - SDLK_0);
	for (const KeyPair &p : key_pairs) {
		if (p.sdl == p_sdl_keycode)
			return p.key;
	}
	return KEY_UNKNOWN;
}

// Capitals sit 0x20 below their small letters in ASCII and in Latin-1, so 0xE9 gives 0xC9. The
// codes 0xDF, 0xF7 and 0xFF fall through and are returned unchanged, while control characters (0
// to 31, 127 to 159) and everything above 255 give KEY_UNKNOWN.
uint32_t KeyMappingSDL::get_keysym_for_char(uint32_t p_unicode) {
	if (p_unicode >= 'a' && p_unicode <= 'z')
		return p_unicode - ('a' - 'A');
	// Latin-1 small letters (not the division sign, not y with diaeresis,
	// whose capital is outside Latin-1 and which has its own key code).
	if (p_unicode >= 0xE0 && p_unicode <= 0xFE && p_unicode != 0xF7)
		return p_unicode - 0x20;
	if ((p_unicode >= 32 && p_unicode < 127) || (p_unicode >= 160 && p_unicode <= 255))
		return p_unicode;
	return KEY_UNKNOWN;
}
