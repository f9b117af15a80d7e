/*
 * Drives TileMap through tables of cases and a few single tests; each builds a map, acts on it,
 * checks it through its getters and frees it. Most maps stand alone, outside a scene tree. Only
 * the quadrant test adds its map to a MapTree and flushes the queue, because it also looks at
 * canvas items and physics bodies. A table entry holds both the input and the expected result, so
 * a new case is usually one more entry.
 */
#include <gtest/gtest.h>

#include "core/object_type_db.h"
#include "servers/visual_server.h"

#include "tests/tilemap/tilemap_test.h"

// Cells set, read back and erased; the conversions between the node's
// space and the grid; the stored cell list; the quadrants a map is drawn in.

struct CellOp {
	int x, y, tile;
	// Flip in x, flip in y and transpose, in the order set_cell takes them. An empty cell is
	// expected to report false for all three.
	bool fx, fy, tr;
};

struct CellCase {
	const char *name;
	std::vector<CellOp> ops; // applied in order
	std::vector<CellOp> expect; // each cell read back afterwards (tile -1: empty)
	// The number of cells left after all operations, checked against both the list of used cells
	// and the count.
	int used;
};

class TileMapCells : public ::testing::TestWithParam<CellCase> {};

TEST_P(TileMapCells, ReadBackAfterTheOperations) {
	const CellCase &c = GetParam();
	TileMap *map = memnew(TileMap);
	for (const CellOp &op : c.ops)
		map->set_cell(op.x, op.y, op.tile, op.fx, op.fy, op.tr);
	for (const CellOp &e : c.expect) {
		EXPECT_EQ(map->get_cell(e.x, e.y), e.tile) << e.x << "," << e.y;
		// The fractions keep the point inside the cell. For cell (-1, -1) it is (-0.5, -0.75),
		// which has to be rounded down to -1; cutting off the fraction would give 0.
		EXPECT_EQ(map->get_cellv(Vector2(e.x + 0.5f, e.y + 0.25f)), e.tile) << e.x << "," << e.y;
		EXPECT_EQ(map->is_cell_x_flipped(e.x, e.y), e.fx);
		EXPECT_EQ(map->is_cell_y_flipped(e.x, e.y), e.fy);
		EXPECT_EQ(map->is_cell_transposed(e.x, e.y), e.tr);
	}
	List<Vector2> used;
	map->get_used_cells(&used);
	EXPECT_EQ((int)used.size(), c.used);
	EXPECT_EQ(map->get_used_cell_count(), c.used);
	memdelete(map);
}

// The last two cases mark the limits: coordinates run from -32768 to 32767 and tiles up to
// 536870911, which is 2^29 - 1. One step beyond, as with 32768, -32769 or 536870912, the call must
// leave the map unchanged, and so must tile -2. Only -1 erases, and erasing a cell that is not
// there adds nothing.
INSTANTIATE_TEST_SUITE_P(Table, TileMapCells,
		::testing::Values(
				CellCase{ "empty", {}, { { 0, 0, -1, false, false, false }, { -5, 7, -1, false, false, false } }, 0 },
				CellCase{ "one", { { 2, 3, 4, false, false, false } }, { { 2, 3, 4, false, false, false }, { 3, 2, -1, false, false, false } }, 1 },
				CellCase{ "flags", { { -1, -1, 7, true, false, true } }, { { -1, -1, 7, true, false, true } }, 1 },
				CellCase{ "overwrite", { { 0, 0, 1, true, true, true }, { 0, 0, 2, false, true, false } }, { { 0, 0, 2, false, true, false } }, 1 },
				CellCase{ "erase", { { 0, 0, 1, false, false, false }, { 1, 0, 1, false, false, false }, { 0, 0, -1, false, false, false } }, { { 0, 0, -1, false, false, false }, { 1, 0, 1, false, false, false } }, 1 },
				CellCase{ "erase_missing", { { 9, 9, -1, false, false, false } }, { { 9, 9, -1, false, false, false } }, 0 },
				CellCase{ "extremes", { { -32768, 32767, 536870911, false, false, false }, { 32767, -32768, 0, false, true, false } }, { { -32768, 32767, 536870911, false, false, false }, { 32767, -32768, 0, false, true, false } }, 2 },
				CellCase{ "refused", { { 32768, 0, 1, false, false, false }, { 0, -32769, 1, false, false, false }, { 0, 0, -2, false, false, false }, { 0, 0, 536870912, false, false, false } }, { { 0, 0, -1, false, false, false }, { 32768, 0, -1, false, false, false } }, 0 }),
		[](const ::testing::TestParamInfo<CellCase> &p_info) { return std::string(p_info.param.name); });

// With the default quadrant size of 16, x from 0 to 39 falls into quadrants 0, 1 and 2, while y
// stays between 0 and 2, which makes 3. Cell (5, 2) was one of those set, since 5 % 3 is 2.
TEST(TileMapCells, ClearEmptiesTheMapAndItsQuadrants) {
	TileMap *map = memnew(TileMap);
	for (int i = 0; i < 40; i++)
		map->set_cell(i, i % 3, 1);
	EXPECT_EQ(map->get_used_cell_count(), 40);
	EXPECT_EQ(map->get_quadrant_count(), 3);
	map->clear();
	EXPECT_EQ(map->get_used_cell_count(), 0);
	EXPECT_EQ(map->get_quadrant_count(), 0);
	EXPECT_EQ(map->get_cell(5, 2), TileMap::INVALID_CELL);
	memdelete(map);
}

TEST(TileMapCells, ScriptsReachTheCellsThroughTheBoundMethods) {
	TileMap *map = memnew(TileMap);
	// The call leaves out the last two arguments, so flip in y and transpose take their bound
	// defaults.
	map->call("set_cell", 3, -4, 6, true);
	EXPECT_EQ((int)map->call("get_cell", 3, -4), 6);
	EXPECT_EQ((bool)map->call("is_cell_x_flipped", 3, -4), true);
	EXPECT_EQ((bool)map->call("is_cell_y_flipped", 3, -4), false);
	map->call("set_cellv", Vector2(1, 1), 2);
	Array used = map->call("get_used_cells");
	ASSERT_EQ(used.size(), 2);
	EXPECT_EQ((Vector2)used[0], Vector2(3, -4)); // row by row
	EXPECT_EQ((Vector2)used[1], Vector2(1, 1));
	// Uses the default cell size of 64: 65 / 64 rounds down to 1 and 130 / 64 to 2.
	EXPECT_EQ((Vector2)map->call("world_to_map", Vector2(65, 130)), Vector2(1, 2));
	EXPECT_EQ((int)map->get("cell_quadrant_size"), 16);
	EXPECT_TRUE(ObjectTypeDB::type_exists("TileSet"));
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("TileMap", "INVALID_CELL"), -1);
	map->call("clear");
	EXPECT_EQ(map->get_used_cell_count(), 0);
	memdelete(map);
}

struct ConvCase {
	const char *name;
	TileMap::Mode mode;
	Size2 cell;
	Vector2 world;
	Vector2 map;
	Vector2 corner; // map_to_world(map)
};

class TileMapConversion : public ::testing::TestWithParam<ConvCase> {};

TEST_P(TileMapConversion, WorldToMapAndBack) {
	const ConvCase &c = GetParam();
	TileMap *map = memnew(TileMap);
	map->set_mode(c.mode);
	map->set_cell_size(c.cell);
	EXPECT_EQ(map->world_to_map(c.world), c.map);
	EXPECT_EQ(map->map_to_world(c.map), c.corner);
	// The corner itself must belong to its cell, so converting it back may not slip into a
	// neighbour.
	EXPECT_EQ(map->world_to_map(map->map_to_world(c.map)), c.map);
	memdelete(map);
}

// In "negative", -0.5 / 64 rounds down to -1 and -64.5 / 64 to -2, which puts the corner at (-64,
// -128). The isometric corners follow ((x - y) * 32, (x + y) * 16) for a 64 x 32 cell, so (1, 1)
// gives (0, 32). Most isometric points lie one unit below the corner, just inside the diamond.
INSTANTIATE_TEST_SUITE_P(Table, TileMapConversion,
		::testing::Values(
				ConvCase{ "origin", TileMap::MODE_SQUARE, Size2(64, 64), Vector2(0, 0), Vector2(0, 0), Vector2(0, 0) },
				ConvCase{ "inside", TileMap::MODE_SQUARE, Size2(64, 64), Vector2(63.9f, 1), Vector2(0, 0), Vector2(0, 0) },
				ConvCase{ "next", TileMap::MODE_SQUARE, Size2(64, 64), Vector2(64, 128), Vector2(1, 2), Vector2(64, 128) },
				ConvCase{ "negative", TileMap::MODE_SQUARE, Size2(64, 64), Vector2(-0.5f, -64.5f), Vector2(-1, -2), Vector2(-64, -128) },
				ConvCase{ "rectangular", TileMap::MODE_SQUARE, Size2(16, 8), Vector2(40, 20), Vector2(2, 2), Vector2(32, 16) },
				ConvCase{ "iso_origin", TileMap::MODE_ISOMETRIC, Size2(64, 32), Vector2(0, 1), Vector2(0, 0), Vector2(0, 0) },
				ConvCase{ "iso_right", TileMap::MODE_ISOMETRIC, Size2(64, 32), Vector2(32, 17), Vector2(1, 0), Vector2(32, 16) },
				ConvCase{ "iso_left", TileMap::MODE_ISOMETRIC, Size2(64, 32), Vector2(-32, 17), Vector2(0, 1), Vector2(-32, 16) },
				ConvCase{ "iso_down", TileMap::MODE_ISOMETRIC, Size2(64, 32), Vector2(0, 33), Vector2(1, 1), Vector2(0, 32) },
				ConvCase{ "iso_up", TileMap::MODE_ISOMETRIC, Size2(64, 32), Vector2(0, -1), Vector2(-1, -1), Vector2(0, -32) }),
		[](const ::testing::TestParamInfo<ConvCase> &p_info) { return std::string(p_info.param.name); });

// The first int of a pair holds x in its low 16 bits and y in the high 16: (-1, -2) becomes 0xFFFF
// and 0xFFFE, so 0xFFFEFFFF. The second holds the tile in the low 29 bits and the three flags
// above it, so all flags set add 7 << 29. The casts to unsigned are needed because the top bit
// makes the stored int negative.
TEST(TileMapStorage, TileDataPacksTwoIntsPerCellAndRoundTrips) {
	TileMap *map = memnew(TileMap);
	map->set_cell(1, 2, 3);
	map->set_cell(-1, -2, 5, true, true, true);
	DVector<int> data = map->get("tile_data");
	ASSERT_EQ(data.size(), 4);
	// row by row: (-1, -2) first
	EXPECT_EQ(uint32_t(data[0]), 0xFFFEFFFFu);
	EXPECT_EQ(uint32_t(data[1]), 5u | (7u << 29));
	EXPECT_EQ(uint32_t(data[2]), 0x00020001u);
	EXPECT_EQ(data[3], 3);
	TileMap *back = memnew(TileMap);
	back->set("tile_data", data);
	EXPECT_EQ(back->get_cell(1, 2), 3);
	EXPECT_EQ(back->get_cell(-1, -2), 5);
	EXPECT_TRUE(back->is_cell_transposed(-1, -2));
	EXPECT_EQ(back->get_used_cell_count(), 2);
	memdelete(back);
	memdelete(map);
}

TEST(TileMapStorage, BrokenOrOversizedTileDataIsRefusedWhole) {
	TileMap *map = memnew(TileMap);
	map->set_cell(4, 4, 1);
	// Three ints cannot be split into pairs, so not even the complete first pair may be applied.
	DVector<int> odd;
	odd.push_back(0);
	odd.push_back(1);
	odd.push_back(2);
	map->set("tile_data", odd);
	EXPECT_EQ(map->get_used_cell_count(), 1);
	EXPECT_EQ(map->get_cell(4, 4), 1);
	DVector<int> huge;
	// Two ints per cell make this exactly one cell more than the limit.
	huge.resize((TileMap::MAX_CELLS + 1) * 2);
	map->set("tile_data", huge);
	EXPECT_EQ(map->get_used_cell_count(), 1);
	// Duplicate keys collapse into one cell, the last one winning.
	DVector<int> dup;
	// Two pairs with key 0, which is cell (0, 0): first tile 1, then tile 2. The count of 1 also
	// shows that an accepted list replaces the old contents, since (4, 4) is gone.
	for (int v : { 0, 1, 0, 2 })
		dup.push_back(v);
	map->set("tile_data", dup);
	EXPECT_EQ(map->get_used_cell_count(), 1);
	EXPECT_EQ(map->get_cell(0, 0), 2);
	memdelete(map);
}

TEST(TileMapStorage, BadSizesAreRefused) {
	TileMap *map = memnew(TileMap);
	map->set_cell_size(Size2(0, 10));
	// NaN needs its own case because it compares false with everything, so a test for "zero or
	// less" would let it through.
	map->set_cell_size(Size2(NAN, 10));
	map->set_quadrant_size(0);
	map->set_quadrant_size(1000);
	EXPECT_EQ(map->get_cell_size(), Size2(64, 64));
	EXPECT_EQ(map->get_quadrant_size(), 16);
	memdelete(map);
}

// --- quadrants ------------------------------------------------------------

struct QuadCase {
	int w, h, quadrant;
	// Width and height are each divided by the quadrant size and rounded up, then multiplied.
	int quadrants;
};

class TileMapQuadrants : public ::testing::TestWithParam<QuadCase> {};

TEST_P(TileMapQuadrants, AMapOfOneTextureDrawsOneItemPerQuadrant) {
	const QuadCase &c = GetParam();
	MapTree t;
	TileMap *map = memnew(TileMap);
	map->set_tileset(strip_tile_set(4));
	map->set_cell_size(Size2(16, 16));
	map->set_quadrant_size(c.quadrant);
	t.root->add_child(map);
	for (int y = 0; y < c.h; y++)
		for (int x = 0; x < c.w; x++)
			map->set_cell(x, y, (x + y) % 4);
	flush_queue();
	EXPECT_EQ(map->get_quadrant_count(), c.quadrants);
	List<RID> items;
	map->get_quadrant_canvas_items(&items);
	EXPECT_EQ((int)items.size(), c.quadrants);
	List<RID> bodies;
	map->get_quadrant_bodies(&bodies);
	EXPECT_EQ((int)bodies.size(), c.quadrants);
	// The bodies must be in the physics space of the world the map's tree belongs to, or nothing
	// there could collide with them.
	for (List<RID>::Element *E = bodies.front(); E; E = E->next())
		EXPECT_EQ(ps()->body_get_space(E->get()), t.root->get_world_2d()->get_space());
	int shapes = 0;
	for (List<RID>::Element *E = bodies.front(); E; E = E->next())
		shapes += ps()->body_get_shape_count(E->get());
	// Each cell contributes one shape to the body of its quadrant.
	EXPECT_EQ(shapes, c.w * c.h);
	memdelete(map);
}

// 100 / 16 rounds up to 7, and 7 * 7 is 49; a size of 64 gives 2 * 2. The 17 x 1 map spills a
// single column into a second quadrant.
INSTANTIATE_TEST_SUITE_P(Table, TileMapQuadrants,
		::testing::Values(
				QuadCase{ 100, 100, 16, 49 },
				QuadCase{ 100, 100, 64, 4 },
				QuadCase{ 100, 100, 128, 1 },
				QuadCase{ 10, 10, 1, 100 },
				QuadCase{ 17, 1, 16, 2 }));
