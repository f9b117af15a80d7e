/*
 * Brings up the engine services that the tile map tests run on, once for the whole test program,
 * and supplies the helpers they share. The environment's SetUp creates the physics server and
 * leaves it in a file-level pointer, which ps() hands out and MapTree::step drives. The helpers
 * may therefore be used only from running tests, between SetUp and TearDown.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "drivers/register_driver_types.h"
#include "platform/linux/os_linux.h"
#include "scene/register_scene_types.h"
#include "servers/register_server_types.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"

#include "tests/tilemap/tilemap_test.h"

static Physics2DServerSW *server = nullptr;

Physics2DServerSW *ps() {
	return server;
}

std::string to_std(const String &p_str) {
	// The CharString must be a named local, since get_data points into its buffer; a null pointer
	// becomes an empty string because std::string cannot be built from null.
	CharString cs = p_str.utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

void flush_queue() {
	MessageQueue::get_singleton()->flush();
}

MapTree::MapTree() {
	tree = memnew(SceneTree);
	tree->init();
	root = tree->get_root();
	root->set_rect(Rect2(0, 0, 320, 240));
	flush_queue();
}

// The last flush runs calls still queued after the tree is gone, so none carry over into the next
// test.
MapTree::~MapTree() {
	tree->finish();
	memdelete(tree);
	flush_queue();
}

// The tree iterates between sync and end_sync, and the server steps last, so nodes see the outcome
// of a physics step in the following pass at the earliest.
void MapTree::step(int p_count, float p_step) {
	for (int i = 0; i < p_count; i++) {
		server->sync();
		server->flush_queries();
		tree->iteration(p_step);
		flush_queue();
		server->end_sync();
		server->step(p_step);
		flush_queue();
	}
}

Ref<ImageTexture> ramp_texture(int p_w, int p_h) {
	DVector<uint8_t> data;
	data.resize(p_w * p_h * 3);
	{
		// Rows follow each other at three bytes a texel: in a 48 wide image texel (5, 1) starts at
		// byte (48 + 5) * 3 = 159 and is (55, 46, 200). Red wraps to 0 at x = 72. The inner scope
		// releases the write access before the data goes to the image.
		DVector<uint8_t>::Write w = data.write();
		for (int y = 0; y < p_h; y++) {
			for (int x = 0; x < p_w; x++) {
				w[(y * p_w + x) * 3 + 0] = uint8_t(40 + 3 * x);
				w[(y * p_w + x) * 3 + 1] = uint8_t(40 + 6 * y);
				w[(y * p_w + x) * 3 + 2] = 200;
			}
		}
	}
	Ref<ImageTexture> t = memnew(ImageTexture);
	t->create_from_image(Image(p_w, p_h, 0, Image::FORMAT_RGB, data), 0);
	return t;
}

Ref<TileSet> strip_tile_set(int p_count) {
	Ref<TileSet> ts = memnew(TileSet);
	Ref<ImageTexture> tex = ramp_texture(16 * p_count, 16);
	// All tiles hold this one box, so resizing it through one tile resizes it for the others.
	Ref<RectangleShape2D> box = memnew(RectangleShape2D);
	box->set_extents(Vector2(8, 8));
	for (int i = 0; i < p_count; i++) {
		ts->create_tile(i);
		ts->tile_set_name(i, "t" + itos(i));
		ts->tile_set_texture(i, tex);
		ts->tile_set_region(i, Rect2(16 * i, 0, 16, 16));
		ts->tile_set_shape(i, box);
		// The box is centred on its origin; moving it by (8, 8) makes it cover 0 to 16 on both
		// axes.
		ts->tile_set_shape_offset(i, Vector2(8, 8));
	}
	return ts;
}

class TileMapEnvironment : public ::testing::Environment {
	OS_Linux *os = nullptr;
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;
	VisualServerRaster *vs = nullptr;

public:
	void SetUp() override {
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		queue = memnew(MessageQueue);
		vs = memnew(VisualServerRaster(memnew(RasterizerDummy)));
		vs->init();
		server = memnew(Physics2DServerSW);
		server->init();
		register_core_driver_types();
		register_driver_types();
		register_server_types();
		register_scene_types();
		ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	}
	void TearDown() override {
		// Exactly the reverse of SetUp: types are unregistered while the servers still exist, and
		// the core goes last.
		unregister_scene_types();
		unregister_server_types();
		unregister_driver_types();
		unregister_core_driver_types();
		server->finish();
		memdelete(server);
		vs->finish();
		memdelete(vs);
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		os->finalize_core();
		delete os;
	}
};

// The initializer registers the environment before main runs; googletest owns the object and
// deletes it.
static ::testing::Environment *const tilemap_env = ::testing::AddGlobalTestEnvironment(new TileMapEnvironment);
