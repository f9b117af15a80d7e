#ifndef VX_KEY_MAPPING_SDL_H
#define VX_KEY_MAPPING_SDL_H

#include "core/typedefs.h"

// SDL key codes to the engine's key codes. The codes are those the desktop
// virtual-key table gives, so a game sees the same scancodes on every
// desktop: the Alt keys are KEY_MENU, the logo keys KEY_MASK_META, the
// keypad Enter is KEY_RETURN; unknown keys give KEY_UNKNOWN.
class KeyMappingSDL {
public:
	static uint32_t get_keysym(int32_t p_sdl_keycode);
};

#endif
