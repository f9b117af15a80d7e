#ifndef VX_PERFORMANCE_H
#define VX_PERFORMANCE_H

#include "core/object.h"

// The numeric monitors that scripts read ("Performance" singleton). The two
// process times change once per second, when the frame loop reports them.
class Performance : public Object {
	OBJ_TYPE(Performance, Object);

	// The most recently constructed instance, or null when that one has been destroyed or none was
	// made.
	static Performance *singleton;

	float _process_time = 0;
	float _fixed_process_time = 0;

	float _get_monitor_bind(int p_monitor) const { return get_monitor((Monitor)p_monitor); }

protected:
	static void _bind_methods();

public:
	enum Monitor {
		TIME_FPS,
		TIME_PROCESS,
		TIME_FIXED_PROCESS,
		MEMORY_STATIC,
		MEMORY_DYNAMIC,
		MEMORY_STATIC_MAX,
		MEMORY_DYNAMIC_MAX,
		MEMORY_MESSAGE_BUFFER_MAX,
		OBJECT_COUNT,
		OBJECT_RESOURCE_COUNT,
		OBJECT_NODE_COUNT,
		RENDER_OBJECTS_IN_FRAME,
		RENDER_VERTICES_IN_FRAME,
		RENDER_MATERIAL_CHANGES_IN_FRAME,
		RENDER_SHADER_CHANGES_IN_FRAME,
		RENDER_SURFACE_CHANGES_IN_FRAME,
		RENDER_DRAW_CALLS_IN_FRAME,
		RENDER_VIDEO_MEM_USED,
		RENDER_TEXTURE_MEM_USED,
		RENDER_VERTEX_MEM_USED,
		RENDER_USAGE_VIDEO_MEM_TOTAL,
		PHYSICS_2D_ACTIVE_OBJECTS,
		PHYSICS_2D_COLLISION_PAIRS,
		PHYSICS_2D_ISLAND_COUNT,
		PHYSICS_3D_ACTIVE_OBJECTS,
		PHYSICS_3D_COLLISION_PAIRS,
		PHYSICS_3D_ISLAND_COUNT,
		RENDER_3D_INSTANCES_CULLED_IN_FRAME, // found in the camera frusta
		RENDER_3D_INSTANCES_DRAWN_IN_FRAME, // geometry in the render lists
		RENDER_3D_LIGHTS_IN_FRAME,
		RENDER_3D_LIGHTS_PER_INSTANCE, // the mean light count of the drawn geometry
		MONITOR_MAX
	};

	static Performance *get_singleton() { return singleton; }

	float get_monitor(Monitor p_monitor) const;
	String get_monitor_name(Monitor p_monitor) const;

	void set_process_time(float p_pt);
	void set_fixed_process_time(float p_pt);

	Performance();
	~Performance();
};


#endif
