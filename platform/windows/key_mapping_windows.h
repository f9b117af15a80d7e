#ifndef VX_KEY_MAPPING_WINDOWS_H
#define VX_KEY_MAPPING_WINDOWS_H

#include "core/typedefs.h"

// Windows virtual-key codes to engine key codes.
class KeyMappingWindows {
	KeyMappingWindows() {}

public:
	// The engine key for a virtual key; KEY_UNKNOWN when there is none.
	static unsigned int get_keysym(unsigned int p_code);
};

#endif
