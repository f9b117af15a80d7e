#ifndef VX_SPATIAL_SOUND_2D_SERVER_H
#define VX_SPATIAL_SOUND_2D_SERVER_H

#include "core/object.h"

// The 2D spatial sound server interface. This base places no sound sources.
class SpatialSound2DServer : public Object {
	OBJ_TYPE(SpatialSound2DServer, Object);

	static SpatialSound2DServer *singleton;

protected:
	static void _bind_methods();

public:
	static SpatialSound2DServer *get_singleton();

	virtual void init() {}
	virtual void update(float p_delta) {}
	virtual void finish() {}

	SpatialSound2DServer();
	virtual ~SpatialSound2DServer();
};

#endif
