#include "drivers/register_driver_types.h"

// No driver registers classes yet: image loaders and the rasterizer come
// with the rendering and media work.
void register_core_driver_types() {
}

void unregister_core_driver_types() {
}

void register_driver_types() {
}

void unregister_driver_types() {
}
