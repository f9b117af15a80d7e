#include "core/path_remap.h"

PathRemap *PathRemap::singleton = nullptr;

void PathRemap::_bind_methods() {
}

void PathRemap::load_remaps() {
	// Path remaps are not part of the engine yet: nothing to load.
}

PathRemap::PathRemap() {
	ERR_FAIL_COND(singleton);
	singleton = this;
}

PathRemap::~PathRemap() {
	if (singleton == this)
		singleton = nullptr;
}
