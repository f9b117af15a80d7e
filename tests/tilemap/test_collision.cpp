/*
 * Checks tile collisions by letting a box fall for a fixed number of physics steps and reading its
 * height afterwards. Map and box are both added to the MapTree and the queue is flushed before the
 * stepping starts. The table varies the map's position, its layers and where the box falls; the
 * second test removes the tiles between two runs of steps.
 */
#include <gtest/gtest.h>

#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"

#include "tests/tilemap/tilemap_test.h"

// A rigid box dropped above a row of tiles lands on it through the 2D
// physics server, or falls through when the layers do not meet.

struct FallCase {
	const char *name;
	Vector2 map_pos; // where the TileMap node is
	uint32_t layers, mask;
	float box_x;
	bool lands;
	// The row's top at 160 minus the box's half height of 6 gives 154; a map moved down by 30
	// gives 184. Not read when lands is false.
	float rest_y; // the box's centre at rest
};

class TileMapCollision : public ::testing::TestWithParam<FallCase> {};

TEST_P(TileMapCollision, ABoxFallsOntoATileRow) {
	const FallCase &c = GetParam();
	MapTree t;
	TileMap *map = memnew(TileMap);
	map->set_tileset(strip_tile_set(2));
	map->set_cell_size(Size2(16, 16));
	map->set_position(c.map_pos);
	map->set_collision_layers(c.layers);
	map->set_collision_mask(c.mask);
	// a row of 20 tiles at cell y 10: its top is 160 below the map
	for (int x = 0; x < 20; x++)
		map->set_cell(x, 10, x % 2);
	t.root->add_child(map);

	RigidBody2D *box = memnew(RigidBody2D);
	Ref<RectangleShape2D> shape = memnew(RectangleShape2D);
	shape->set_extents(Vector2(6, 6));
	CollisionShape2D *cs = memnew(CollisionShape2D);
	cs->set_shape(shape);
	box->add_child(cs);
	box->set_position(Vector2(c.box_x, c.map_pos.y + 100));
	t.root->add_child(box);
	flush_queue();

	t.step(240);
	float y = box->get_position().y;
	if (c.lands) {
		EXPECT_NEAR(y, c.rest_y, 1.5f);
		EXPECT_NEAR(box->get_linear_velocity().y, 0, 2.0f);
	} else {
		// The row ends at 176 below the map, so 200 is clearly past it.
		EXPECT_GT(y, c.map_pos.y + 200);
	}
	memdelete(box);
	memdelete(map);
}

// Twenty tiles of 16 span 320, so a box at x 400 misses them.
INSTANTIATE_TEST_SUITE_P(Table, TileMapCollision,
		::testing::Values(
				FallCase{ "lands", Vector2(0, 0), 1, 1, 100, true, 154 },
				FallCase{ "moved_map", Vector2(-50, 30), 1, 1, 100, true, 184 },
				FallCase{ "off_the_row", Vector2(0, 0), 1, 1, 400, false, 0 },
				FallCase{ "no_layers", Vector2(0, 0), 0, 0, 100, false, 0 }),
		[](const ::testing::TestParamInfo<FallCase> &p_info) { return std::string(p_info.param.name); });

TEST(TileMapCollision, ErasingTheRowLetsTheBoxFall) {
	MapTree t;
	TileMap *map = memnew(TileMap);
	map->set_tileset(strip_tile_set(1));
	map->set_cell_size(Size2(16, 16));
	for (int x = 0; x < 10; x++)
		map->set_cell(x, 10, 0);
	t.root->add_child(map);
	RigidBody2D *box = memnew(RigidBody2D);
	Ref<RectangleShape2D> shape = memnew(RectangleShape2D);
	shape->set_extents(Vector2(6, 6));
	CollisionShape2D *cs = memnew(CollisionShape2D);
	cs->set_shape(shape);
	box->add_child(cs);
	box->set_position(Vector2(80, 120));
	t.root->add_child(box);
	flush_queue();
	t.step(120);
	EXPECT_NEAR(box->get_position().y, 154, 1.5f);
	for (int x = 0; x < 10; x++)
		map->set_cell(x, 10, TileMap::INVALID_CELL);
	EXPECT_EQ(map->get_quadrant_count(), 0);
	// A body at rest may have fallen asleep, and a sleeping one would stay in the air.
	box->set_sleeping(false);
	t.step(120);
	EXPECT_GT(box->get_position().y, 250);
	memdelete(box);
	memdelete(map);
}
