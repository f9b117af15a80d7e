#ifndef VX_REGISTER_DRIVER_TYPES_H
#define VX_REGISTER_DRIVER_TYPES_H

// The drivers' classes: the core ones (loaders of the core formats) are
// registered right after the core types, the others after the modules.
void register_core_driver_types();
void unregister_core_driver_types();

void register_driver_types();
void unregister_driver_types();

#endif
