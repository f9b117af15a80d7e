/*
 * Answers queries for engine statistics by number, pulling each value at the moment it is asked
 * for. A query enters get_monitor, whose switch reads the OS, the message queue, the object and
 * resource registries, or the visual and physics servers through small helpers that tolerate an
 * absent server. Only the two process times are pushed in from outside and kept here. A new
 * monitor needs an entry in the enum, the name table, the bindings and the switch, since nothing
 * links the four automatically.
 */
#include "main/performance.h"

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/memory_pool_dynamic.h"
#include "core/os/os.h"
#include "core/resource.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "scene/main/scene_main_loop.h"
#include "servers/visual_server.h"

// Null until an instance is constructed, and null again once the registered instance is destroyed.
Performance *Performance::singleton = nullptr;

// Indexed directly by the Monitor value, so the order must follow the enum. An entry too many
// fails to compile, but one too few compiles and leaves a null pointer in the last slot.
static const char *monitor_names[Performance::MONITOR_MAX] = {
	"time/fps",
	"time/process",
	"time/fixed_process",
	"memory/static",
	"memory/dynamic",
	"memory/static_max",
	"memory/dynamic_max",
	"memory/msg_buf_max",
	"object/objects",
	"object/resources",
	"object/nodes",
	"raster/objects_drawn",
	"raster/vertices_drawn",
	"raster/mat_changes",
	"raster/shader_changes",
	"raster/surface_changes",
	"raster/draw_calls",
	"video/video_mem",
	"video/texure_mem",
	"video/vertex_mem",
	"video/video_mem_max",
	"physics_2d/active_objects",
	"physics_2d/collision_pairs",
	"physics_2d/islands",
	"physics_3d/active_objects",
	"physics_3d/collision_pairs",
	"physics_3d/islands",
	"render_3d/instances_culled",
	"render_3d/instances_drawn",
	"render_3d/lights",
	"render_3d/lights_per_instance",
};

void Performance::_bind_methods() {
	// Scripts see the name get_monitor but reach it through _get_monitor_bind, not the enum-typed
	// method below.
	ObjectTypeDB::bind_method(_MD("get_monitor", "monitor"), &Performance::_get_monitor_bind);

	BIND_CONSTANT(TIME_FPS);
	BIND_CONSTANT(TIME_PROCESS);
	BIND_CONSTANT(TIME_FIXED_PROCESS);
	BIND_CONSTANT(MEMORY_STATIC);
	BIND_CONSTANT(MEMORY_DYNAMIC);
	BIND_CONSTANT(MEMORY_STATIC_MAX);
	BIND_CONSTANT(MEMORY_DYNAMIC_MAX);
	BIND_CONSTANT(MEMORY_MESSAGE_BUFFER_MAX);
	BIND_CONSTANT(OBJECT_COUNT);
	BIND_CONSTANT(OBJECT_RESOURCE_COUNT);
	BIND_CONSTANT(OBJECT_NODE_COUNT);
	BIND_CONSTANT(RENDER_OBJECTS_IN_FRAME);
	BIND_CONSTANT(RENDER_VERTICES_IN_FRAME);
	BIND_CONSTANT(RENDER_MATERIAL_CHANGES_IN_FRAME);
	BIND_CONSTANT(RENDER_SHADER_CHANGES_IN_FRAME);
	BIND_CONSTANT(RENDER_SURFACE_CHANGES_IN_FRAME);
	BIND_CONSTANT(RENDER_DRAW_CALLS_IN_FRAME);
	BIND_CONSTANT(RENDER_VIDEO_MEM_USED);
	BIND_CONSTANT(RENDER_TEXTURE_MEM_USED);
	BIND_CONSTANT(RENDER_VERTEX_MEM_USED);
	BIND_CONSTANT(RENDER_USAGE_VIDEO_MEM_TOTAL);
	BIND_CONSTANT(PHYSICS_2D_ACTIVE_OBJECTS);
	BIND_CONSTANT(PHYSICS_2D_COLLISION_PAIRS);
	BIND_CONSTANT(PHYSICS_2D_ISLAND_COUNT);
	BIND_CONSTANT(PHYSICS_3D_ACTIVE_OBJECTS);
	BIND_CONSTANT(PHYSICS_3D_COLLISION_PAIRS);
	BIND_CONSTANT(PHYSICS_3D_ISLAND_COUNT);
	BIND_CONSTANT(RENDER_3D_INSTANCES_CULLED_IN_FRAME);
	BIND_CONSTANT(RENDER_3D_INSTANCES_DRAWN_IN_FRAME);
	BIND_CONSTANT(RENDER_3D_LIGHTS_IN_FRAME);
	BIND_CONSTANT(RENDER_3D_LIGHTS_PER_INSTANCE);
	// Bound as well, so that scripts can use it as the exclusive upper bound when looping over the
	// monitors.
	BIND_CONSTANT(MONITOR_MAX);
}

// The index check covers MONITOR_MAX itself: it reports an error and yields an empty string
// instead of reading past the table.
String Performance::get_monitor_name(Monitor p_monitor) const {
	ERR_FAIL_INDEX_V(p_monitor, MONITOR_MAX, String());
	return monitor_names[p_monitor];
}

static float _dynamic_available() {
	return (float)MemoryPoolDynamic::get_available_mem();
}

// A missing server gives 0, so a result of 0 can mean either nothing counted or no server; the two
// physics helpers below behave the same way.
static float _render_info(VisualServer::RenderInfo p_info) {
	VisualServer *vs = VisualServer::get_singleton();
	return vs ? (float)vs->get_render_info(p_info) : 0;
}

static float _physics_2d_info(Physics2DServer::ProcessInfo p_info) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	return ps ? (float)ps->get_process_info(p_info) : 0;
}

static float _physics_3d_info(PhysicsServer::ProcessInfo p_info) {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	return ps ? (float)ps->get_process_info(p_info) : 0;
}

// Every value leaves as a float, whatever the source counts in. Whole numbers above 16777216 may
// be rounded: 16777217 comes back as 16777216, so large byte counts are approximate.
float Performance::get_monitor(Monitor p_monitor) const {
	OS *os = OS::get_singleton();
	switch (p_monitor) {
		case TIME_FPS:
			return os->get_frames_per_second();
		case TIME_PROCESS:
			return _process_time;
		case TIME_FIXED_PROCESS:
			return _fixed_process_time;
		case MEMORY_STATIC:
			return os->get_static_memory_usage();
		case MEMORY_DYNAMIC:
			return os->get_dynamic_memory_usage();
		case MEMORY_STATIC_MAX:
			return os->get_static_memory_peak_usage();
		case MEMORY_DYNAMIC_MAX:
			return _dynamic_available();
		case MEMORY_MESSAGE_BUFFER_MAX:
			// The queue is tested first because this monitor can be read while no queue exists; it
			// then reads 0.
			return MessageQueue::get_singleton() ? MessageQueue::get_singleton()->get_max_buffer_usage() : 0;
		case OBJECT_COUNT:
			return ObjectDB::get_object_count();
		case OBJECT_RESOURCE_COUNT:
			return ResourceCache::get_cached_resource_count();
		case OBJECT_NODE_COUNT: {
			// Nodes exist only under a SceneTree. With a main loop of another type the cast gives
			// null and the count is 0.
			SceneTree *tree = Object::cast_to<SceneTree>(os->get_main_loop());
			return tree ? tree->get_node_count() : 0;
		}
		case RENDER_OBJECTS_IN_FRAME:
			return _render_info(VisualServer::INFO_OBJECTS_IN_FRAME);
		case RENDER_VERTICES_IN_FRAME:
			return _render_info(VisualServer::INFO_VERTICES_IN_FRAME);
		case RENDER_MATERIAL_CHANGES_IN_FRAME:
			return _render_info(VisualServer::INFO_MATERIAL_CHANGES_IN_FRAME);
		case RENDER_SHADER_CHANGES_IN_FRAME:
			return _render_info(VisualServer::INFO_SHADER_CHANGES_IN_FRAME);
		case RENDER_SURFACE_CHANGES_IN_FRAME:
			return _render_info(VisualServer::INFO_SURFACE_CHANGES_IN_FRAME);
		case RENDER_DRAW_CALLS_IN_FRAME:
			return _render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME);
		case RENDER_VIDEO_MEM_USED:
			return _render_info(VisualServer::INFO_VIDEO_MEM_USED);
		case RENDER_TEXTURE_MEM_USED:
			return _render_info(VisualServer::INFO_TEXTURE_MEM_USED);
		case RENDER_VERTEX_MEM_USED:
			return _render_info(VisualServer::INFO_VERTEX_MEM_USED);
		case RENDER_USAGE_VIDEO_MEM_TOTAL:
			return _render_info(VisualServer::INFO_USAGE_VIDEO_MEM_TOTAL);
		case PHYSICS_2D_ACTIVE_OBJECTS:
			return _physics_2d_info(Physics2DServer::INFO_ACTIVE_OBJECTS);
		case PHYSICS_2D_COLLISION_PAIRS:
			return _physics_2d_info(Physics2DServer::INFO_COLLISION_PAIRS);
		case PHYSICS_2D_ISLAND_COUNT:
			return _physics_2d_info(Physics2DServer::INFO_ISLAND_COUNT);
		case PHYSICS_3D_ACTIVE_OBJECTS:
			return _physics_3d_info(PhysicsServer::INFO_ACTIVE_OBJECTS);
		case PHYSICS_3D_COLLISION_PAIRS:
			return _physics_3d_info(PhysicsServer::INFO_COLLISION_PAIRS);
		case PHYSICS_3D_ISLAND_COUNT:
			return _physics_3d_info(PhysicsServer::INFO_ISLAND_COUNT);
		case RENDER_3D_INSTANCES_CULLED_IN_FRAME:
			return _render_info(VisualServer::INFO_INSTANCES_CULLED_IN_FRAME);
		case RENDER_3D_INSTANCES_DRAWN_IN_FRAME:
			return _render_info(VisualServer::INFO_INSTANCES_DRAWN_IN_FRAME);
		case RENDER_3D_LIGHTS_IN_FRAME:
			return _render_info(VisualServer::INFO_LIGHTS_IN_FRAME);
		case RENDER_3D_LIGHTS_PER_INSTANCE: {
			// An average made from two separate queries: 10 instance lights over 4 drawn instances
			// give 2.5. With nothing drawn the result is 0, which avoids dividing by zero.
			float drawn = _render_info(VisualServer::INFO_INSTANCES_DRAWN_IN_FRAME);
			return drawn > 0 ? _render_info(VisualServer::INFO_INSTANCE_LIGHTS_IN_FRAME) / drawn : 0;
		}
		// MONITOR_MAX and values outside the enum end here and read as 0 with no error, unlike in
		// get_monitor_name.
		default:
			break;
	}
	return 0;
}

// Stored unchanged and returned by TIME_PROCESS until the next call, so the reading is only as
// fresh as the caller's last update.
void Performance::set_process_time(float p_pt) {
	_process_time = p_pt;
}

void Performance::set_fixed_process_time(float p_pt) {
	_fixed_process_time = p_pt;
}

// The newest instance takes over the singleton without checking for an earlier one.
Performance::Performance() {
	singleton = this;
}

Performance::~Performance() {
	// Destroying an older instance must not unregister a newer one that has replaced it.
	// Destroying the registered one leaves null; an earlier instance is not restored.
	if (singleton == this)
		singleton = nullptr;
}
