/*
 * Exercises the server mostly through a fixture that builds an engine without a window and one
 * viewport showing one canvas on screen 0. Tests add their own items, make a call or draw, and
 * read the outcome from an ErrorCapture or from the server's getters. The two steady-frame tests
 * instead compare the global allocation counter before and after a run of frames, once some
 * warm-up frames have been drawn. The last two tests skip the fixture: one needs an engine with
 * thread model 2, the other calls a static function and needs no engine at all.
 */
#include <gtest/gtest.h>

#include "core/os/memory.h"
#include "tests/canvas/canvas_env.h"
#include "tests/harness/error_capture.h"

// The rendering server's rules that need no pixels, in no-window mode (the
// renderer that draws nothing), through the public server interface: what
// it refuses, and that a steady frame allocates nothing.

struct ServerFixture : public ::testing::Test {
	// Owned by the fixture: made in SetUp and deleted in TearDown, so each test starts with a new
	// server. The vs pointer is obtained from it and must not be used after the delete.
	CanvasEngine *engine = nullptr;
	VisualServer *vs = nullptr;
	RID viewport, canvas;
	void SetUp() override {
		engine = new CanvasEngine(320, 240, 0, false);
		vs = engine->vs();
		viewport = vs->viewport_create();
		canvas = vs->canvas_create();
		vs->viewport_attach_canvas(viewport, canvas);
		vs->viewport_set_rect(viewport, VisualServer::ViewportRect(0, 0, 320, 240));
		// Puts the viewport among those that vs->draw() handles, which the tests that draw the
		// canvas depend on.
		vs->viewport_attach_to_screen(viewport, 0);
	}
	void TearDown() override { delete engine; }
};

TEST_F(ServerFixture, TriangleArraysOutsideTheirArraysAreRefused) {
	RID item = vs->canvas_item_create();
	Vector<Point2> p4, p6;
	for (int i = 0; i < 4; i++)
		p4.push_back(Vector2(i, i));
	for (int i = 0; i < 6; i++)
		p6.push_back(Vector2(i, 0));
	Vector<int> bad_index;
	bad_index.push_back(0);
	bad_index.push_back(1);
	bad_index.push_back(7); // past the points
	// Colours may be absent, a single one, or one per point; two for six points fits none of
	// these.
	Vector<Color> two_colors;
	two_colors.push_back(Color());
	two_colors.push_back(Color());
	struct Case {
		const char *what;
		Vector<int> indices;
		Vector<Point2> points;
		Vector<Color> colors;
		// Counted in triangles, with -1 meaning as many as the data holds. For six points, 1 needs
		// three points and passes, while 3 needs nine and is refused.
		int count;
		// Part of the text of the failed condition as the error macro prints it, so rewording a
		// condition in the server breaks the match.
		const char *message; // empty: accepted
	} cases[] = {
		{ "4 points, no indices", Vector<int>(), p4, Vector<Color>(), -1, "ps % 3 != 0" },
		{ "6 points, count -1", Vector<int>(), p6, Vector<Color>(), -1, "" },
		{ "6 points, count 1", Vector<int>(), p6, Vector<Color>(), 1, "" },
		{ "6 points, count 3 (past the points)", Vector<int>(), p6, Vector<Color>(), 3, "count > (indices.empty() ? ps : indices.size())" },
		{ "an index past the points", bad_index, p6, Vector<Color>(), -1, "_indices_in_range" },
		{ "two colours for six points", Vector<int>(), p6, two_colors, -1, "!p_colors.empty() && p_colors.size()!=ps && p_colors.size()!=1" },
	};
	for (const Case &c : cases) {
		// A new capture per case keeps an earlier refusal from counting against a case that must
		// be accepted.
		ErrorCapture errors;
		vs->canvas_item_add_triangle_array(item, c.indices, c.points, c.colors, Vector<Point2>(), RID(), c.count);
		if (c.message[0])
			EXPECT_TRUE(errors.has(c.message)) << c.what << ": " << errors.last();
		else
			EXPECT_EQ(errors.count(), 0u) << c.what << ": " << errors.last();
	}
	{
		ErrorCapture errors;
		// Zero count with valid points here, then a valid count with null points below, so each
		// call breaks one condition.
		vs->canvas_item_add_triangle_array_ptr(item, 0, nullptr, p6.ptr(), nullptr);
		EXPECT_TRUE(errors.has("p_count <= 0"));
		errors.clear();
		vs->canvas_item_add_triangle_array_ptr(item, 1, nullptr, nullptr, nullptr);
		// GCC and Clang expand NULL to __null, which is how it appears in the printed condition.
		EXPECT_TRUE(errors.has("p_points == __null"));
	}
	vs->free(item);
}

TEST_F(ServerFixture, AnItemCannotBecomeTheChildOfItsDescendant) {
	RID a = vs->canvas_item_create(), b = vs->canvas_item_create(), c = vs->canvas_item_create();
	vs->canvas_item_set_parent(a, canvas);
	vs->canvas_item_set_parent(b, a);
	vs->canvas_item_set_parent(c, b);
	// The tree is canvas > a > b > c, so the targets are a grandchild, a child and the item
	// itself. A refused call must also leave the old parent in place; an accepted one would close
	// a loop that a walk down the tree could not leave.
	for (RID target : { c, b, a }) {
		ErrorCapture errors;
		vs->canvas_item_set_parent(a, target);
		EXPECT_TRUE(errors.has("_is_item_or_descendant")) << errors.last();
		EXPECT_EQ(vs->canvas_item_get_parent(a), canvas);
	}
	vs->draw(); // and drawing still ends
	vs->free(c);
	vs->free(b);
	vs->free(a);
}

TEST_F(ServerFixture, AViewportShownInsideItsOwnCanvasIsRefused) {
	RID item = vs->canvas_item_create();
	vs->canvas_item_set_parent(item, canvas);
	vs->canvas_item_add_rect(item, Rect2(0, 0, 50, 50), Color(1, 1, 1));
	vs->canvas_item_attach_viewport(item, viewport);
	// Created after the attach call, so the error has to come from drawing: the item sits in the
	// canvas that its own attached viewport shows.
	ErrorCapture errors;
	vs->draw();
	EXPECT_TRUE(errors.has("A viewport cannot be drawn inside its own canvas.")) << errors.last();
	vs->free(item);
}

TEST_F(ServerFixture, ZOutsideTheRangeIsRefused) {
	RID item = vs->canvas_item_create();
	// Both limits are inclusive: 4097 and -4097 are the first values refused, 4096 and -4096 the
	// last accepted.
	for (int z : { -4097, 4097 }) {
		ErrorCapture errors;
		vs->canvas_item_set_z(item, z);
		EXPECT_EQ(errors.last(), "Condition ' p_z<CANVAS_ITEM_Z_MIN || p_z>CANVAS_ITEM_Z_MAX ' is true.");
	}
	ErrorCapture none;
	vs->canvas_item_set_z(item, 4096);
	vs->canvas_item_set_z(item, -4096);
	EXPECT_EQ(none.count(), 0u);
	vs->free(item);
}

TEST_F(ServerFixture, ARenderTargetInOnceModeDrawsOneFrameThenReportsDisabled) {
	RID rt = vs->viewport_create();
	vs->viewport_set_rect(rt, VisualServer::ViewportRect(0, 0, 64, 64));
	vs->viewport_set_as_render_target(rt, true);
	vs->viewport_set_render_target_update_mode(rt, VisualServer::RENDER_TARGET_UPDATE_ONCE);
	EXPECT_EQ(vs->viewport_get_render_target_update_mode(rt), VisualServer::RENDER_TARGET_UPDATE_ONCE);
	// The texture handle exists before anything has been drawn into the target.
	EXPECT_TRUE(vs->viewport_get_render_target_texture(rt).is_valid());
	vs->draw();
	// Drawing itself switches the mode from once to disabled; the test makes no call to change it.
	EXPECT_EQ(vs->viewport_get_render_target_update_mode(rt), VisualServer::RENDER_TARGET_UPDATE_DISABLED);
	vs->free(rt);
}

TEST_F(ServerFixture, TexturesKeepTheirSizeFormatFlagsAndPixels) {
	Image img(8, 4, false, Image::FORMAT_RGBA);
	img.put_pixel(3, 2, Color(1, 0, 0, 1));
	RID tex = vs->texture_create_from_image(img, VisualServer::TEXTURE_FLAG_FILTER);
	EXPECT_EQ(vs->texture_get_width(tex), 8);
	EXPECT_EQ(vs->texture_get_height(tex), 4);
	EXPECT_EQ(vs->texture_get_format(tex), Image::FORMAT_RGBA);
	EXPECT_EQ(vs->texture_get_flags(tex), (uint32_t)VisualServer::TEXTURE_FLAG_FILTER);
	Image patch(2, 2, false, Image::FORMAT_RGBA);
	patch.put_pixel(1, 1, Color(0, 1, 0, 1));
	// Copies the 2x2 patch to (6, 2), so its green pixel (1, 1) lands on (7, 3), the last pixel of
	// the 8x4 texture. The red pixel at (3, 2) lies outside the patch and must survive.
	vs->texture_set_data_partial(tex, patch, 0, 0, 2, 2, 6, 2);
	Image back = vs->texture_get_data(tex);
	EXPECT_EQ(back.get_pixel(3, 2), Color(1, 0, 0, 1));
	EXPECT_EQ(back.get_pixel(7, 3), Color(0, 1, 0, 1));
	ErrorCapture errors;
	vs->texture_set_data_partial(tex, patch, 0, 0, 2, 2, 7, 3); // past the texture
	EXPECT_EQ(errors.count(), 1u);
	vs->free(tex);
}

TEST_F(ServerFixture, ASteadyFrameAllocatesNothing) {
	const int count = 10000;
	Vector<RID> items;
	for (int i = 0; i < count; i++) {
		RID item = vs->canvas_item_create();
		vs->canvas_item_set_parent(item, canvas);
		vs->canvas_item_add_rect(item, Rect2(0, 0, 32, 32), Color(1, 1, 1));
		// Spreads the items over seven z values, -3 to 3, so the frame has to order them and not
		// just walk one layer.
		vs->canvas_item_set_z(item, i % 7 - 3);
		items.push_back(item);
	}
	// Warm-up: buffers that grow on first use get their size here, before the counter is read.
	for (int i = 0; i < 3; i++)
		vs->draw();
	uint64_t before = Memory::get_alloc_count();
	for (int i = 0; i < 10; i++) {
		// One item moves before each frame, so the setter and the update it causes must be free of
		// allocations too.
		vs->canvas_item_set_transform(items[i], Matrix32(0, Vector2(i, i)));
		vs->draw();
	}
	EXPECT_EQ(Memory::get_alloc_count() - before, 0u);
	for (int i = 0; i < count; i++)
		vs->free(items[i]);
}

// The same with a scenario shown through a camera: culling, the lights and
// the render list reuse the server's preallocated buffers.
TEST_F(ServerFixture, ASteadyFrameWithACameraAllocatesNothing) {
	RID scenario = vs->scenario_create();
	RID camera = vs->camera_create();
	vs->camera_set_transform(camera, Transform(Matrix3(), Vector3(0, 0, 10)));
	vs->viewport_set_scenario(viewport, scenario);
	vs->viewport_attach_camera(viewport, camera);
	RID mesh = vs->mesh_create();
	// No surface is added to the mesh, so this box, from -1 to 1 on each axis, gives culling an
	// extent to work with.
	vs->mesh_set_custom_aabb(mesh, AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	RID light = vs->light_create(VisualServer::LIGHT_OMNI);
	vs->light_set_param(light, VisualServer::LIGHT_PARAM_RANGE, 4);
	Vector<RID> instances;
	for (int i = 0; i < 200; i++) {
		// Indices 0, 10, 20 and so on become lights: 20 lights and 180 meshes.
		RID inst = vs->instance_create2(i % 10 == 0 ? light : mesh, scenario);
		// Lays out 20 columns and 10 rows, with depth running from 0 to -6 because the remainder
		// keeps the sign of -i. For i = 57 this gives (7, -3, -1).
		vs->instance_set_transform(inst, Transform(Matrix3(), Vector3(i % 20 - 10, i / 20 - 5, -i % 7)));
		instances.push_back(inst);
	}
	for (int i = 0; i < 3; i++)
		vs->draw();
	// If culling dropped everything, the allocation check below would pass without testing
	// anything.
	ASSERT_GT(vs->get_render_info(VisualServer::INFO_INSTANCES_DRAWN_IN_FRAME), 0);
	uint64_t before = Memory::get_alloc_count();
	for (int i = 0; i < 10; i++) {
		vs->camera_set_transform(camera, Transform(Matrix3(), Vector3(i * 0.1f, 0, 10)));
		// Instance 1 is a mesh that started at (-9, -5, -1); it drifts by at most 0.009 in depth,
		// so it moves each frame but hardly leaves its place.
		vs->instance_set_transform(instances[1], Transform(Matrix3(), Vector3(-9, -5, -1 + i * 0.001f)));
		vs->draw();
	}
	EXPECT_EQ(Memory::get_alloc_count() - before, 0u);
	EXPECT_GT(vs->get_render_info(VisualServer::INFO_INSTANCES_DRAWN_IN_FRAME), 0);
	// Instances go before the mesh and the light they were created from.
	for (int i = 0; i < instances.size(); i++)
		vs->free(instances[i]);
	vs->free(mesh);
	vs->free(light);
	vs->free(camera);
	vs->free(scenario);
}

// Thread model 2 hands out pre-made handles; when they run out, more are
// made on the render thread while the caller waits.
TEST(ServerThreads, HandlesStayValidWhenThePoolRunsDry) {
	CanvasEngine engine(64, 64, 2, false);
	VisualServer *vs = engine.vs();
	Vector<RID> items;
	for (int i = 0; i < 200; i++)
		items.push_back(vs->canvas_item_create());
	for (int i = 0; i < items.size(); i++) {
		EXPECT_TRUE(items[i].is_valid());
		// Compares each handle with all earlier ones, so a handle given out twice is found
		// wherever it recurs.
		for (int j = 0; j < i; j++)
			ASSERT_NE(items[i], items[j]);
	}
	RID c = vs->canvas_create();
	for (int i = 0; i < items.size(); i++)
		vs->canvas_item_set_parent(items[i], c);
	ErrorCapture errors;
	// Waits until the queued parent calls have run on the render thread; the capture spans the
	// wait so that errors raised there are counted.
	vs->sync();
	for (int i = 0; i < items.size(); i++)
		EXPECT_EQ(vs->canvas_item_get_parent(items[i]), c);
	EXPECT_EQ(errors.count(), 0u) << errors.last();
	for (int i = 0; i < items.size(); i++)
		vs->free(items[i]);
	vs->free(c);
	vs->sync();
}

#include "drivers/gles2/rasterizer_gles2.h"

// A shadow buffer never exceeds what the driver can make: the texture,
// renderbuffer and viewport limits, each taken as its largest power of two.
TEST(ShadowBufferSize, IsClampedToTheDriverLimits) {
	struct Case {
		int size, max_texture, max_renderbuffer, max_viewport, expected;
	};
	// A limit of zero or below is ignored, so 1024 with no usable limit stays 1024. Otherwise the
	// smallest rounded limit wins: 3000 rounds down to 2048 and 6000 to 4096. The last case shows
	// there is no lower bound at 32, as a limit of 16 gives 16.
	const Case cases[] = {
		{ 2048, 16384, 16384, 16384, 2048 },
		{ 16384, 8192, 16384, 16384, 8192 },
		{ 16384, 16384, 4096, 16384, 4096 },
		{ 16384, 16384, 16384, 3000, 2048 },
		{ 1024, 0, 0, 0, 1024 },
		{ 8192, 0, 6000, -1, 4096 },
		{ 32, 16, 16384, 16384, 16 },
	};
	for (const Case &c : cases)
		EXPECT_EQ(RasterizerGLES2::clamp_shadow_buffer_size(c.size, c.max_texture, c.max_renderbuffer, c.max_viewport), c.expected)
				<< c.size << " within " << c.max_texture << ", " << c.max_renderbuffer << ", " << c.max_viewport;
}
