#ifndef VX_PATH_REMAP_H
#define VX_PATH_REMAP_H

#include "core/object.h"

// Remapping of resource paths (per locale). Only the call that the start-up
// driver makes exists so far, and it loads no remaps yet.
class PathRemap : public Object {
	OBJ_TYPE(PathRemap, Object);

	static PathRemap *singleton;

protected:
	static void _bind_methods();

public:
	static PathRemap *get_singleton() { return singleton; }

	void load_remaps();

	PathRemap();
	~PathRemap();
};

#endif
