#ifndef VX_REGISTER_CORE_TYPES_H
#define VX_REGISTER_CORE_TYPES_H

// Registers (and at shutdown releases) every core class with the class
// database. Classes are registered eagerly, so the registry is complete when
// start-up ends.
void register_core_types();
void unregister_core_types();

#endif
