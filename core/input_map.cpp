#include "core/input_map.h"

InputMap *InputMap::singleton = nullptr;

void InputMap::_bind_methods() {
}

void InputMap::load_from_globals() {
	// Actions are not part of the engine yet: nothing to load.
}

void InputMap::load_default() {
	// Actions are not part of the engine yet: nothing to load.
}

InputMap::InputMap() {
	ERR_FAIL_COND(singleton);
	singleton = this;
}

InputMap::~InputMap() {
	if (singleton == this)
		singleton = nullptr;
}
