/*
 * Each round trip builds known data, writes it with ResourceSaver into a fresh temporary
 * directory, loads it back and compares it getter by getter. rich_tile_set and
 * expect_rich_tile_set are two halves of one contract: a value changed in the first must be
 * changed in the second. Both the resource test and the scene test use the pair, and the suite
 * parameter is the file extension, so one body covers each format. The last test instead feeds
 * hand-written scene text to the loader.
 */
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/resources/packed_scene.h"
#include "tests/harness/run_process.h"

#include "tests/tilemap/tilemap_test.h"

// A tile set and a map with values that are not the defaults survive
// saving and loading, as resources of their own and inside scenes, in the
// text and the binary formats.

static Ref<TileSet> rich_tile_set() {
	// Tiles 0 to 2 come with one box shape each; the changes below are spread over them, so a
	// value that lands on the wrong id shows up.
	Ref<TileSet> ts = strip_tile_set(3);
	ts->tile_set_texture_offset(1, Vector2(2, -3));
	ts->tile_set_modulate(1, Color(0.5, 0.25, 1, 0.75));
	ts->tile_set_shape_offset(2, Vector2(4, 5));
	Ref<CircleShape2D> circle = memnew(CircleShape2D);
	circle->set_radius(5);
	// The list is read, extended and set again, which keeps the box at index 0 and puts the circle
	// at index 1, where the check looks for it.
	Vector<Ref<Shape2D> > shapes = ts->tile_get_shapes(2);
	shapes.push_back(circle);
	ts->tile_set_shapes(2, shapes);
	Ref<OccluderPolygon2D> occ = memnew(OccluderPolygon2D);
	DVector<Vector2> poly;
	poly.push_back(Vector2(0, 0));
	poly.push_back(Vector2(16, 0));
	poly.push_back(Vector2(16, 16));
	occ->set_polygon(poly);
	ts->tile_set_light_occluder(0, occ);
	ts->tile_set_occluder_offset(0, Vector2(1, 1));
	ts->create_tile(40); // a gap in the ids, without a texture
	ts->tile_set_name(40, "empty");
	return ts;
}

// A failed ASSERT here returns from this helper only; the calling test carries on and still
// removes its directory.
static void expect_rich_tile_set(const Ref<TileSet> &ts) {
	ASSERT_TRUE(ts.is_valid());
	List<int> ids;
	ts->get_tile_list(&ids);
	// Ids 0, 1, 2 and 40: the gap must not be filled with tiles nor closed by renumbering.
	ASSERT_EQ(ids.size(), 4);
	EXPECT_EQ(ids.back()->get(), 40);
	EXPECT_EQ(to_std(ts->tile_get_name(1)), "t1");
	EXPECT_EQ(ts->find_tile_by_name("empty"), 40);
	// Tile 2 starts at x = 16 * 2 = 32 in the strip.
	EXPECT_EQ(ts->tile_get_region(2), Rect2(32, 0, 16, 16));
	EXPECT_EQ(ts->tile_get_texture_offset(1), Vector2(2, -3));
	EXPECT_EQ(ts->tile_get_modulate(1), Color(0.5, 0.25, 1, 0.75));
	EXPECT_EQ(ts->tile_get_shape_offset(2), Vector2(4, 5));
	ASSERT_EQ(ts->tile_get_shapes(2).size(), 2);
	Ref<CircleShape2D> circle = ts->tile_get_shapes(2)[1];
	ASSERT_TRUE(circle.is_valid());
	EXPECT_EQ(circle->get_radius(), 5);
	Ref<RectangleShape2D> box = ts->tile_get_shape(0);
	ASSERT_TRUE(box.is_valid());
	// Extents are half sizes, so (8, 8) is the 16 x 16 box.
	EXPECT_EQ(box->get_extents(), Vector2(8, 8));
	ASSERT_TRUE(ts->tile_get_light_occluder(0).is_valid());
	EXPECT_EQ(ts->tile_get_light_occluder(0)->get_polygon().size(), 3);
	EXPECT_EQ(ts->tile_get_occluder_offset(0), Vector2(1, 1));
	ASSERT_TRUE(ts->tile_get_texture(0).is_valid());
	// Three tiles of 16 texels make the strip 48 wide.
	EXPECT_EQ(ts->tile_get_texture(0)->get_size(), Size2(48, 16));
	EXPECT_TRUE(ts->tile_get_texture(40).is_null());
}

class TileSetSaveLoad : public ::testing::TestWithParam<const char *> {};

TEST_P(TileSetSaveLoad, EveryTilePropertySurvives) {
	std::string dir = make_temp_dir("vexel-tileset");
	String path = String::utf8((dir + "/tiles." + GetParam()).c_str());
	// Only the extension differs between the runs, for example tiles.tres and tiles.res.
	ASSERT_EQ(ResourceSaver::save(path, rich_tile_set()), OK);
	Ref<TileSet> back = ResourceLoader::load(path, "", true);
	expect_rich_tile_set(back);
	remove_tree(dir);
}

INSTANTIATE_TEST_SUITE_P(Formats, TileSetSaveLoad, ::testing::Values("tres", "res"));

class TileMapSaveLoad : public ::testing::TestWithParam<const char *> {};

TEST_P(TileMapSaveLoad, MapPropertiesAndCellsSurviveInAScene) {
	std::string dir = make_temp_dir("vexel-tilemap");
	String path = String::utf8((dir + "/map." + GetParam()).c_str());
	Node2D *root = memnew(Node2D);
	root->set_name("Root");
	TileMap *map = memnew(TileMap);
	map->set_name("Map");
	root->add_child(map);
	// Packing keeps only nodes owned by the packed root, so without this the map would be missing
	// from the scene. The owner has to be an ancestor, hence add_child first.
	map->set_owner(root);
	map->set_tileset(rich_tile_set());
	// Unequal sides, and below a layer value unlike the mask, reveal two values being swapped.
	map->set_cell_size(Size2(16, 24));
	map->set_quadrant_size(5);
	map->set_mode(TileMap::MODE_ISOMETRIC);
	map->set_centered_textures(true);
	map->set_collision_layers(6);
	map->set_collision_mask(9);
	map->set_collision_friction(0.25);
	map->set_collision_bounce(0.5);
	map->set_occluder_light_mask(3);
	map->set_cell(0, 0, 1);
	// The flags are flip x, flip y and transpose, in that order; flip y stays off here so that
	// mixed-up flags are noticed.
	map->set_cell(-7, 300, 2, true, false, true);
	// The corner cell uses the largest and smallest signed 16-bit values, and its tile is the one
	// without a texture.
	map->set_cell(32767, -32768, 40, false, true, false);
	Ref<PackedScene> scene = memnew(PackedScene);
	ASSERT_EQ(scene->pack(root), OK);
	// The packed scene holds its own record of the nodes, so the tree can go before the save.
	memdelete(root);
	ASSERT_EQ(ResourceSaver::save(path, scene), OK);

	Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
	ASSERT_TRUE(loaded.is_valid());
	Node *back = loaded->instance();
	ASSERT_TRUE(back);
	TileMap *m = Object::cast_to<TileMap>(back->get_node("Map"));
	ASSERT_TRUE(m);
	EXPECT_EQ(m->get_cell_size(), Size2(16, 24));
	EXPECT_EQ(m->get_quadrant_size(), 5);
	EXPECT_EQ(m->get_mode(), TileMap::MODE_ISOMETRIC);
	EXPECT_TRUE(m->is_centered_textures_enabled());
	EXPECT_EQ(m->get_collision_layers(), 6u);
	EXPECT_EQ(m->get_collision_mask(), 9u);
	EXPECT_FLOAT_EQ(m->get_collision_friction(), 0.25f);
	EXPECT_FLOAT_EQ(m->get_collision_bounce(), 0.5f);
	EXPECT_EQ(m->get_occluder_light_mask(), 3);
	EXPECT_EQ(m->get_used_cell_count(), 3);
	EXPECT_EQ(m->get_cell(0, 0), 1);
	EXPECT_EQ(m->get_cell(-7, 300), 2);
	EXPECT_TRUE(m->is_cell_x_flipped(-7, 300));
	EXPECT_FALSE(m->is_cell_y_flipped(-7, 300));
	EXPECT_TRUE(m->is_cell_transposed(-7, 300));
	EXPECT_EQ(m->get_cell(32767, -32768), 40);
	EXPECT_TRUE(m->is_cell_y_flipped(32767, -32768));
	expect_rich_tile_set(m->get_tileset());
	memdelete(back);
	remove_tree(dir);
}

INSTANTIATE_TEST_SUITE_P(Formats, TileMapSaveLoad, ::testing::Values("tscn", "scn"));

// A text scene whose tile data is broken loads, with an empty map.
TEST(TileMapSaveLoad, ATextSceneWithBrokenTileDataLoadsAnEmptyMap) {
	std::string dir = make_temp_dir("vexel-tilemap");
	std::string path = dir + "/bad.tscn";
	// The root node is the map itself here. The data holds three integers and the cell size is not
	// positive; neither may reach the map.
	ASSERT_TRUE(write_file(path, "[vx_scene load_steps=1 format=1]\n\n[node name=\"Map\" type=\"TileMap\"]\n\ntile_data = IntArray( 0, 1, 2 )\ncell_size = Vector2( -5, 0 )\n"));
	Ref<PackedScene> loaded = ResourceLoader::load(String::utf8(path.c_str()), "", true);
	ASSERT_TRUE(loaded.is_valid());
	Node *n = loaded->instance();
	ASSERT_TRUE(n);
	TileMap *m = Object::cast_to<TileMap>(n);
	ASSERT_TRUE(m);
	EXPECT_EQ(m->get_used_cell_count(), 0);
	// The text never mentions 64 x 64: it is the size a new map has, kept because (-5, 0) was not
	// taken.
	EXPECT_EQ(m->get_cell_size(), Size2(64, 64));
	memdelete(n);
	remove_tree(dir);
}
