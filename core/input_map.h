#ifndef VX_INPUT_MAP_H
#define VX_INPUT_MAP_H

#include "core/object.h"

// The action map ("input/..." settings to actions). Only the calls that the
// start-up driver makes exist so far, and they load no actions yet.
class InputMap : public Object {
	OBJ_TYPE(InputMap, Object);

	static InputMap *singleton;

protected:
	static void _bind_methods();

public:
	static InputMap *get_singleton() { return singleton; }

	void load_from_globals();
	void load_default();

	InputMap();
	~InputMap();
};

#endif
