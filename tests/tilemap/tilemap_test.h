#ifndef VX_TESTS_TILEMAP_TEST_H
#define VX_TESTS_TILEMAP_TEST_H

#include <string>

#include "scene/2d/tile_map.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

std::string to_std(const String &p_str);
Physics2DServerSW *ps();
void flush_queue();

// A scene tree over the real 2D physics server, stepped the way the frame
// loop steps it.
struct MapTree {
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;
	MapTree();
	~MapTree();
	void step(int p_count = 1, float p_step = 1.0f / 60.0f);
};

// An unfiltered texture of p_w x p_h whose texel (x, y) has the colour
// (40 + 3x, 40 + 6y, 200) (mod 256); the pixel test's reference computes
// the same texels.
Ref<ImageTexture> ramp_texture(int p_w, int p_h);

// A tile set of p_count tiles over ramp_texture(16 * p_count, 16): tile i
// is the 16 x 16 region at (16 i, 0), named "t<i>", with a 16 x 16
// rectangle shape covering it.
Ref<TileSet> strip_tile_set(int p_count);

#endif
