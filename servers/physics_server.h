#ifndef VX_PHYSICS_SERVER_H
#define VX_PHYSICS_SERVER_H

#include "core/object.h"

// The 3D physics server interface. This base simulates nothing (no bodies, no spaces), so its process infos are 0.
class PhysicsServer : public Object {
	OBJ_TYPE(PhysicsServer, Object);

	static PhysicsServer *singleton;

protected:
	static void _bind_methods();

public:
	enum ProcessInfo {
		INFO_ACTIVE_OBJECTS,
		INFO_COLLISION_PAIRS,
		INFO_ISLAND_COUNT,
	};

	static PhysicsServer *get_singleton();

	virtual void init() {}
	virtual void step(float p_step) {}
	virtual void sync() {}
	virtual void flush_queries() {}
	virtual void end_sync() {}
	virtual void set_active(bool p_active) {}
	virtual int get_process_info(ProcessInfo p_info) { return 0; }
	virtual void finish() {}

	PhysicsServer();
	virtual ~PhysicsServer();
};

#endif
