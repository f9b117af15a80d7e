#ifndef VX_WORLD_H
#define VX_WORLD_H

#include "core/resource.h"

// What the 3D nodes under a viewport share: the rendering server's
// scenario their instances are placed in. Each viewport has its own unless
// it is given one to share (two views of the same scene, say).
class World : public Resource {
	OBJ_TYPE(World, Resource);

	RID scenario;

protected:
	static void _bind_methods();

public:
	// Invalid when no rendering server runs.
	RID get_scenario() const { return scenario; }

	World();
	~World();
};

#endif
