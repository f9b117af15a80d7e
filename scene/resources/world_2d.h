#ifndef VX_WORLD_2D_H
#define VX_WORLD_2D_H

#include "core/resource.h"

class Physics2DDirectSpaceState;

// What the 2D nodes under a viewport share: the canvas they draw on, the
// 2D physics space their bodies live in and the 2D sound space their
// sources play in. Each viewport has its own unless it is given one to
// share (for a split screen, say).
class World2D : public Resource {
	OBJ_TYPE(World2D, Resource);

	RID canvas;
	RID space;
	RID sound_space;

protected:
	static void _bind_methods();

public:
	RID get_canvas() const { return canvas; }
	// The 2D physics space (active, with the project's default gravity and
	// damping); invalid when no 2D physics server runs.
	RID get_space() const { return space; }
	// Queries on the space (null while it steps).
	Physics2DDirectSpaceState *get_direct_space_state();
	RID get_sound_space() const { return sound_space; }

	World2D();
	~World2D();
};

#endif
