/*
 * Declares the paired hooks that register and unregister the engine modules.
 */
#ifndef VX_REGISTER_MODULE_TYPES_H
#define VX_REGISTER_MODULE_TYPES_H

void register_module_types();
void unregister_module_types();

#endif
