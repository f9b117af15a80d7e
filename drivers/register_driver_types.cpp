#include "drivers/register_driver_types.h"

#include "drivers/png/image_loader_png.h"

// The PNG loader is there before the project loads: the boot splash is
// read before the scene types are registered.
void register_core_driver_types() {
	ImageLoaderPNG::install();
}

void unregister_core_driver_types() {
	ImageLoaderPNG::uninstall();
}

void register_driver_types() {
}

void unregister_driver_types() {
}
