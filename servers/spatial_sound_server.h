#ifndef VX_SPATIAL_SOUND_SERVER_H
#define VX_SPATIAL_SOUND_SERVER_H

#include "core/object.h"

// The 3D spatial sound server interface. This base places no sound sources.
class SpatialSoundServer : public Object {
	OBJ_TYPE(SpatialSoundServer, Object);

	static SpatialSoundServer *singleton;

protected:
	static void _bind_methods();

public:
	static SpatialSoundServer *get_singleton();

	virtual void init() {}
	virtual void update(float p_delta) {}
	virtual void finish() {}

	SpatialSoundServer();
	virtual ~SpatialSoundServer();
};

#endif
