/*
 * Declares the two calls that register and unregister scene types.
 */
#ifndef VX_REGISTER_SCENE_TYPES_H
#define VX_REGISTER_SCENE_TYPES_H

void register_scene_types();
void unregister_scene_types();

#endif
