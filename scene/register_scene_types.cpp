#include "scene/register_scene_types.h"

#include "core/os/os.h"

// The scene classes register here as they are added to the engine.
void register_scene_types() {
	OS::get_singleton()->yield_hook();
}

void unregister_scene_types() {
}
