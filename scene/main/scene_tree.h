#ifndef VX_SCENE_TREE_H
#define VX_SCENE_TREE_H

// The scene tree main loop lives in scene_main_loop.h; this name is kept for
// code that includes the tree by its class name.
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

#endif
