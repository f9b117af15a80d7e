/*
 * Runs the 2D nodes inside a small TestTree and compares what they do with hand-worked numbers. A
 * test builds nodes, adds them to t.root, then lets queued work run through flush_queue() or a
 * whole frame through t.frame(). Drawing then ends up as DrawCall records in the recording server,
 * which calls_of() reads by canvas item. Transform, canvas and camera tests read the nodes and the
 * server side by side, so a value that is right in the node but not passed on still fails. Nodes
 * are made with memnew and freed by the test with memdelete.
 */
#include <gtest/gtest.h>

#include "core/math/math_funcs.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/camera_2d.h"
#include "scene/2d/canvas_layer.h"
#include "scene/2d/sprite.h"
#include "tests/harness/error_capture.h"

#include "tests/nodes2d/nodes2d_test.h"

// Gives a texture of a known size whose pixels are not filled in here. The tests use its width,
// height and RID, so its content does not matter.
static Ref<ImageTexture> texture(int p_w, int p_h) {
	Ref<ImageTexture> t = memnew(ImageTexture);
	t->create(p_w, p_h, Image::FORMAT_RGBA, 0);
	return t;
}

// The result is a reference into the server's own record, not a copy. Fetch it again after a flush
// instead of keeping it across one.
static const std::vector<DrawCall> &calls_of(CanvasItem *p_item) {
	return recording_server()->calls[p_item->get_canvas_item()];
}

// --- drawing --------------------------------------------------------------

TEST(CanvasItemDrawing, UpdateQueuesOneRedrawAndDrawingOutsideItIsRefused) {
	TestTree t;
	Scribble *s = memnew(Scribble);
	// Entering the tree is enough to queue the first draw; no update() call is needed.
	t.root->add_child(s);
	flush_queue();
	EXPECT_EQ(s->draws, 1);
	ASSERT_EQ(calls_of(s).size(), 1u);

	s->update();
	s->update();
	s->update();
	flush_queue();
	EXPECT_EQ(s->draws, 2) << "three updates in a frame make one redraw";
	EXPECT_EQ(calls_of(s).size(), 1u) << "a redraw replaces the commands";

	{
		ErrorCapture errors;
		// This call comes from outside the item's draw step, so it must raise one error and leave
		// the recorded commands as they were. The inner block limits the capture to this single
		// call.
		s->draw_rect(Rect2(0, 0, 1, 1), Color());
		EXPECT_EQ(errors.count(), 1u);
	}
	EXPECT_EQ(calls_of(s).size(), 1u);

	// Hiding must also clear the commands already recorded, and the update() made while hidden
	// must not reach the draw step. show() then queues a redraw by itself, which takes the count
	// from 2 to 3.
	s->hide();
	flush_queue();
	s->update();
	flush_queue();
	EXPECT_EQ(s->draws, 2) << "a hidden item is not asked to draw";
	EXPECT_TRUE(calls_of(s).empty());
	s->show();
	flush_queue();
	EXPECT_EQ(s->draws, 3);
	memdelete(s);
}

TEST(CanvasItemDrawing, ModulateColourIsInheritedAndSelfModulateIsNot) {
	TestTree t;
	Scribble *parent = memnew(Scribble);
	Scribble *child = memnew(Scribble);
	parent->add_child(child);
	t.root->add_child(parent);
	// Modulate passes down to the child and self modulate stays on the parent. Red is 1 x 0.5 =
	// 0.5 for both. Green is 0.5 x 1 x 0.5 = 0.25 for the parent, but 0.5 x 1 = 0.5 for the child,
	// which skips the last factor.
	parent->set_modulate(Color(0.5, 1, 1, 0.5));
	parent->set_self_modulate(Color(1, 0.5, 1, 1));
	flush_queue();
	ASSERT_EQ(calls_of(parent).size(), 1u);
	ASSERT_EQ(calls_of(child).size(), 1u);
	// The drawn colour is (1, 0.5, 0.25).
	EXPECT_FLOAT_EQ(calls_of(parent)[0].color.r, 0.5f);
	EXPECT_FLOAT_EQ(calls_of(parent)[0].color.g, 0.25f);
	EXPECT_FLOAT_EQ(calls_of(child)[0].color.r, 0.5f);
	EXPECT_FLOAT_EQ(calls_of(child)[0].color.g, 0.5f);
	// Alpha is the server's opacity, which the children inherit there.
	EXPECT_FLOAT_EQ(calls_of(child)[0].color.a, 1.0f);
	EXPECT_FLOAT_EQ(recording_server()->canvas_item_get_opacity(parent->get_canvas_item(), 0), 0.5f);
	memdelete(parent);
}

// One sprite setup and the single draw call expected from it. dst is in the sprite's local space,
// where a negative size stands for a flip, and src is in texture pixels.
struct SpriteCase {
	const char *name;
	bool centered;
	Vector2 offset;
	bool flip_h, flip_v;
	bool region;
	Rect2 region_rect;
	int hframes, vframes, frame;
	Rect2 dst, src;
};

TEST(SpriteDrawing, RectanglesFollowCentreOffsetFlipRegionAndFrames) {
	// The texture is 32x16. Cut 4x2 it has 8x8 frames, and frame 5 is column 5 % 4 = 1, row 5 / 4
	// = 1, so src starts at (8, 8) and centring puts dst at (-4, -4). With a region the frames
	// divide the region instead: 20x10 cut 2x1 gives 10x10 frames, and frame 1 starts at x = 4 +
	// 10 = 14.
	const SpriteCase cases[] = {
		{ "plain centered", true, Vector2(), false, false, false, Rect2(), 1, 1, 0, Rect2(-16, -8, 32, 16), Rect2(0, 0, 32, 16) },
		{ "top-left with offset", false, Vector2(3, 4), false, false, false, Rect2(), 1, 1, 0, Rect2(3, 4, 32, 16), Rect2(0, 0, 32, 16) },
		{ "flipped both ways", false, Vector2(), true, true, false, Rect2(), 1, 1, 0, Rect2(0, 0, -32, -16), Rect2(0, 0, 32, 16) },
		{ "region", false, Vector2(), false, false, true, Rect2(8, 4, 10, 6), 1, 1, 0, Rect2(0, 0, 10, 6), Rect2(8, 4, 10, 6) },
		{ "frame 5 of 4x2", true, Vector2(), false, false, false, Rect2(), 4, 2, 5, Rect2(-4, -4, 8, 8), Rect2(8, 8, 8, 8) },
		{ "frame 1 of a region's 2x1", false, Vector2(), false, false, true, Rect2(4, 0, 20, 10), 2, 1, 1, Rect2(0, 0, 10, 10), Rect2(14, 0, 10, 10) },
	};
	TestTree t;
	Ref<ImageTexture> tex = texture(32, 16);
	for (const SpriteCase &c : cases) {
		SCOPED_TRACE(c.name);
		Sprite *s = memnew(Sprite);
		s->set_texture(tex);
		s->set_centered(c.centered);
		s->set_offset(c.offset);
		s->set_flip_h(c.flip_h);
		s->set_flip_v(c.flip_v);
		s->set_region(c.region);
		s->set_region_rect(c.region_rect);
		s->set_hframes(c.hframes);
		s->set_vframes(c.vframes);
		// The frame is checked against the sheet, so hframes and vframes have to be set first.
		// Frame 5 would be out of range on a sheet still smaller than 4x2.
		s->set_frame(c.frame);
		t.root->add_child(s);
		flush_queue();
		ASSERT_EQ(calls_of(s).size(), 1u);
		const DrawCall &d = calls_of(s)[0];
		EXPECT_EQ(d.kind, "texture_region");
		EXPECT_EQ(d.texture, tex->get_rid());
		EXPECT_TRUE(near(d.rect, c.dst)) << d.rect.pos.x << "," << d.rect.pos.y << " " << d.rect.size.x << "x" << d.rect.size.y;
		EXPECT_TRUE(near(d.src, c.src)) << d.src.pos.x << "," << d.src.pos.y << " " << d.src.size.x << "x" << d.src.size.y;
		memdelete(s);
	}
}

TEST(SpriteDrawing, AFrameOutsideTheSheetIsRefused) {
	Sprite *s = memnew(Sprite);
	s->set_hframes(2);
	s->set_vframes(2);
	{
		ErrorCapture errors;
		// A 2x2 sheet has frames 0 to 3, so 4 is the first value past the end. The refusal must
		// keep the old frame, not clamp to 3.
		s->set_frame(4);
		EXPECT_EQ(errors.count(), 1u);
	}
	EXPECT_EQ(s->get_frame(), 0);
	memdelete(s);
}

TEST(AtlasTextureDrawing, ARegionDrawsThatPartOfTheAtlasWithItsMargin) {
	TestTree t;
	Ref<ImageTexture> atlas = texture(64, 64);
	Ref<AtlasTexture> at = memnew(AtlasTexture);
	at->set_atlas(atlas);
	at->set_region(Rect2(16, 8, 10, 12));
	// The margin's size adds to the region's size: 10 + 4 = 14 wide and 12 + 6 = 18 high. Its
	// position shifts the drawn part to (2, 3), while that part keeps its 10x12 size and is not
	// stretched over the full 14x18.
	at->set_margin(Rect2(2, 3, 4, 6));
	EXPECT_EQ(at->get_width(), 14);
	EXPECT_EQ(at->get_height(), 18);
	Sprite *s = memnew(Sprite);
	s->set_texture(at);
	s->set_centered(false);
	t.root->add_child(s);
	flush_queue();
	ASSERT_EQ(calls_of(s).size(), 1u);
	// The server must be given the atlas's RID, since the sprite's own texture is just a view into
	// it.
	EXPECT_EQ(calls_of(s)[0].texture, atlas->get_rid());
	EXPECT_TRUE(near(calls_of(s)[0].rect, Rect2(2, 3, 10, 12)));
	EXPECT_TRUE(near(calls_of(s)[0].src, Rect2(16, 8, 10, 12)));
	memdelete(s);
}

// --- transforms -----------------------------------------------------------

TEST(Node2DTransform, ComposesLikeTheMathTypesAndConvertsPoints) {
	TestTree t;
	Node2D *a = memnew(Node2D);
	Node2D *b = memnew(Node2D);
	a->add_child(b);
	t.root->add_child(a);
	a->set_position(Vector2(100, 50));
	a->set_rotation(Math_PI / 2);
	a->set_scale(Vector2(2, 2));
	b->set_position(Vector2(10, 0));

	// The expected transform is built from Matrix32 alone, so the nodes are held to the same
	// rotation direction and the same order of scale, rotation and origin. The child's (10, 0)
	// ends up 20 units from (100, 50) because the parent doubles lengths.
	Matrix32 ma;
	ma.set_rotation_and_scale(Math_PI / 2, Vector2(2, 2));
	ma.set_origin(Vector2(100, 50));
	Matrix32 mb;
	mb.set_origin(Vector2(10, 0));
	EXPECT_TRUE(near(b->get_global_transform(), ma * mb));
	// Turns an RID comparison into a point: equal parents give (0, 0), which passes, and anything
	// else gives (1, 1), which does not.
	EXPECT_TRUE(near(recording_server()->canvas_item_get_parent(b->get_canvas_item()) == a->get_canvas_item() ? Vector2() : Vector2(1, 1), Vector2()));

	Vector2 g = b->get_global_position();
	EXPECT_TRUE(near(g, ma.xform(Vector2(10, 0))));
	EXPECT_TRUE(near(b->to_local(g), Vector2()));
	EXPECT_TRUE(near(a->to_global(Vector2(10, 0)), g));

	// Moving the parent moves the child's global transform.
	a->translate(Vector2(5, 5));
	EXPECT_TRUE(near(b->get_global_position(), g + Vector2(5, 5)));

	// look_at turns the x axis towards the point, whatever the parent does.
	Vector2 target = b->get_global_position() + Vector2(-30, 40);
	b->look_at(target);
	// Normalizing takes out the scale of 2 inherited from the parent, so just the direction is
	// compared. (-30, 40) has length 50, so the axis should be (-0.6, 0.8).
	Vector2 axis = b->get_global_transform().basis_xform(Vector2(1, 0)).normalized();
	EXPECT_TRUE(near(axis, Vector2(-30, 40).normalized()));
	EXPECT_NEAR(b->get_angle_to(target), 0, 1e-4);

	// The parent is still rotated, scaled and moved here, so the setter has to convert the point
	// into the parent's space before storing it.
	b->set_global_position(Vector2(7, 9));
	EXPECT_TRUE(near(b->get_global_position(), Vector2(7, 9)));
	// The child b goes with its parent, so it must not be deleted separately.
	memdelete(a);
}

TEST(Node2DTransform, InputEventsBecomeLocal) {
	TestTree t;
	Node2D *n = memnew(Node2D);
	t.root->add_child(n);
	n->set_position(Vector2(40, 30));
	n->set_scale(Vector2(2, 2));
	t.root->set_canvas_transform(Matrix32(0, Vector2(-10, 0)));
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.mouse_button.x = 50;
	ev.mouse_button.y = 50;
	// Both the canvas and the node transform are undone. Screen (50, 50) is (60, 50) on the canvas
	// moved by -10, then (20, 20) from the node's position, and (10, 10) after dividing by the
	// scale of 2.
	InputEvent local = n->make_input_local(ev);
	EXPECT_FLOAT_EQ(local.mouse_button.x, 10);
	EXPECT_FLOAT_EQ(local.mouse_button.y, 10);
	memdelete(n);
}

TEST(CanvasItemTree, ItemsJoinTheirParentTheLayerOrTheWorldCanvas) {
	TestTree t;
	Node2D *a = memnew(Node2D);
	// A plain Node has no canvas item, so it breaks the chain of drawing parents between a and b.
	Node *plain = memnew(Node);
	Node2D *b = memnew(Node2D);
	CanvasLayer *layer = memnew(CanvasLayer);
	Node2D *c = memnew(Node2D);
	a->add_child(plain);
	plain->add_child(b);
	layer->add_child(c);
	t.root->add_child(a);
	t.root->add_child(layer);
	RecordingServer *vs = recording_server();
	EXPECT_EQ(vs->canvas_item_get_parent(a->get_canvas_item()), t.root->get_canvas());
	EXPECT_EQ(t.root->get_canvas(), t.root->get_world_2d()->get_canvas());
	EXPECT_EQ(vs->canvas_item_get_parent(b->get_canvas_item()), t.root->get_canvas()) << "an item under a plain node sits on the canvas";
	EXPECT_EQ(vs->canvas_item_get_parent(c->get_canvas_item()), layer->get_canvas());
	EXPECT_EQ(c->get_canvas_layer(), layer);
	layer->set_offset(Vector2(5, 6));
	EXPECT_TRUE(near(vs->viewport_get_canvas_transform(t.root->get_viewport_rid(), layer->get_canvas()), Matrix32(0, Vector2(5, 6))));
	// Leaving the tree must detach the canvas item on the server too, which shows as an empty
	// parent RID. The removed node then belongs to the test, which deletes it.
	t.root->remove_child(a);
	EXPECT_EQ(vs->canvas_item_get_parent(a->get_canvas_item()), RID());
	memdelete(a);
	memdelete(layer);
}

// --- camera ---------------------------------------------------------------

struct CameraCase {
	const char *name;
	Vector2 position;
	Vector2 zoom;
	Vector2 offset;
	// Indexed by Margin: left, top, right, bottom, in world units.
	int limits[4];
	Camera2D::AnchorMode anchor;
	// Where the world origin lands on the 320x240 screen, and the scale.
	Vector2 origin;
	float scale;
};

TEST(Camera2DView, TheCurrentCameraSetsTheCanvasTransform) {
	const int none[4] = { -10000000, -10000000, 10000000, 10000000 };
	(void)none;
	// A centred camera puts its position at (160, 120), so the origin lands at (160 - 500, 120 -
	// 300); zoom 2 halves the position first. At (10, 10) the view would begin at (-150, -110),
	// and the limits push it back to (0, 0). At (990, 990) its right edge would be 1150, so it is
	// moved to end at 1000. The shake offset comes after the limits, so (-4, 3) may carry the view
	// past them.
	const CameraCase cases[] = {
		{ "centred", Vector2(500, 300), Vector2(1, 1), Vector2(), { -10000000, -10000000, 10000000, 10000000 }, Camera2D::ANCHOR_MODE_DRAG_CENTER, Vector2(160 - 500, 120 - 300), 1 },
		{ "top-left anchor", Vector2(500, 300), Vector2(1, 1), Vector2(), { -10000000, -10000000, 10000000, 10000000 }, Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT, Vector2(-500, -300), 1 },
		{ "zoomed out twice", Vector2(500, 300), Vector2(2, 2), Vector2(), { -10000000, -10000000, 10000000, 10000000 }, Camera2D::ANCHOR_MODE_DRAG_CENTER, Vector2(160 - 250, 120 - 150), 0.5 },
		{ "limited left and top", Vector2(10, 10), Vector2(1, 1), Vector2(), { 0, 0, 1000, 1000 }, Camera2D::ANCHOR_MODE_DRAG_CENTER, Vector2(0, 0), 1 },
		{ "limited right and bottom", Vector2(990, 990), Vector2(1, 1), Vector2(), { 0, 0, 1000, 1000 }, Camera2D::ANCHOR_MODE_DRAG_CENTER, Vector2(320 - 1000, 240 - 1000), 1 },
		{ "shake offset beyond a limit", Vector2(10, 10), Vector2(1, 1), Vector2(-4, 3), { 0, 0, 1000, 1000 }, Camera2D::ANCHOR_MODE_DRAG_CENTER, Vector2(4, -3), 1 },
	};
	for (const CameraCase &c : cases) {
		SCOPED_TRACE(c.name);
		TestTree t(Size2(320, 240));
		Camera2D *cam = memnew(Camera2D);
		cam->set_position(c.position);
		cam->set_zoom(c.zoom);
		cam->set_offset(c.offset);
		cam->set_anchor_mode(c.anchor);
		for (int i = 0; i < 4; i++)
			cam->set_limit((Margin)i, c.limits[i]);
		// The camera is marked current before it is in a tree, so the choice has to take effect on
		// entering.
		cam->set_current(true);
		t.root->add_child(cam);
		t.frame();
		Matrix32 xf = t.root->get_canvas_transform();
		// The viewport's own transform and the one sent to the server must agree, as the server's
		// is the one used to draw.
		EXPECT_TRUE(near(recording_server()->viewport_get_canvas_transform(t.root->get_viewport_rid(), t.root->get_canvas()), xf));
		EXPECT_TRUE(near(xf.get_origin(), c.origin)) << xf.get_origin().x << "," << xf.get_origin().y;
		EXPECT_NEAR(xf.get_scale().x, c.scale, 1e-4);
		memdelete(cam);
	}
}

TEST(Camera2DView, FollowsItsParentAndSmoothsPerIdleFrame) {
	TestTree t(Size2(320, 240));
	Node2D *player = memnew(Node2D);
	Camera2D *cam = memnew(Camera2D);
	player->add_child(cam);
	cam->set_current(true);
	t.root->add_child(player);
	t.frame();
	player->set_position(Vector2(100, 0));
	t.frame();
	// Without smoothing the camera is on its parent after one frame: 160 - 100 = 60 across, and
	// 120 down as y is 0.
	EXPECT_TRUE(near(t.root->get_canvas_transform().get_origin(), Vector2(60, 120)));

	// Smoothing is turned on after the camera has settled at (100, 0), so the steps below start
	// from a known point.
	cam->set_enable_follow_smoothing(true);
	cam->set_follow_smoothing(5);
	player->set_position(Vector2(200, 0));
	t.frame(0.1f); // half of the way: 5 x 0.1
	EXPECT_TRUE(near(cam->get_camera_position(), Vector2(150, 0)));
	EXPECT_TRUE(near(t.root->get_canvas_transform().get_origin(), Vector2(10, 120)));
	// Each step covers a share of what is left, not of the whole way: from 150 the remaining 50 is
	// halved again, giving 175.
	t.frame(0.1f);
	EXPECT_TRUE(near(cam->get_camera_position(), Vector2(175, 0)));

	// Only one camera is current.
	Camera2D *other = memnew(Camera2D);
	t.root->add_child(other);
	// Making one camera current has to switch the earlier one off, though nothing is called on it.
	other->make_current();
	EXPECT_TRUE(other->is_current());
	EXPECT_FALSE(cam->is_current());
	memdelete(player);
	memdelete(other);
}

// --- animation ------------------------------------------------------------

TEST(AnimatedSpriteFrames, FramesAdvanceAtTheAnimationSpeed) {
	TestTree t;
	Ref<SpriteFrames> f = memnew(SpriteFrames);
	std::vector<Ref<ImageTexture> > textures;
	for (int i = 0; i < 4; i++) {
		// Each frame gets a texture of its own, so the RID in the draw call tells which frame was
		// really drawn.
		textures.push_back(texture(4 + i, 4));
		f->add_frame("default", textures.back());
	}
	f->set_animation_speed("default", 10);
	// "default" takes frames without being added first, but any other animation has to be created
	// before it is filled.
	f->add_animation("once");
	f->set_animation_loop("once", false);
	f->set_animation_speed("once", 20);
	f->add_frame("once", textures[0]);
	f->add_frame("once", textures[1]);

	AnimatedSprite *s = memnew(AnimatedSprite);
	s->set_sprite_frames(f);
	s->play();
	t.root->add_child(s);
	flush_queue();
	// 60 idle frames a second, 10 animation frames a second: one every
	// 6 idle frames, wrapping after 4.
	std::vector<int> seen;
	for (int i = 0; i < 30; i++) {
		t.frame(1.0f / 60.0f);
		seen.push_back(s->get_frame());
		ASSERT_EQ(calls_of(s).size(), 1u);
		EXPECT_EQ(calls_of(s)[0].texture, textures[s->get_frame()]->get_rid());
	}
	// Idle frame 6 (i = 5) gives 6 / 6 = 1, and idle frame 24 gives 24 / 6 = 4, which wraps to 0.
	for (int i = 0; i < 30; i++)
		EXPECT_EQ(seen[i], ((i + 1) / 6) % 4) << "idle frame " << i + 1;

	// Twice the speed makes 20 animation frames a second, so 3 idle frames of 1/60 s are just
	// enough for one step.
	s->set_speed_scale(2);
	s->set_frame(0);
	for (int i = 0; i < 3; i++)
		t.frame(1.0f / 60.0f);
	EXPECT_EQ(s->get_frame(), 1);

	// The speed scale of 2 still applies, so this runs at 40 frames a second. Ten idle frames are
	// far more than its two frames need, and a loop would show up as still playing.
	s->play("once");
	for (int i = 0; i < 10; i++)
		t.frame(1.0f / 60.0f);
	EXPECT_EQ(s->get_frame(), 1) << "a non-looping animation stops on its last frame";
	EXPECT_FALSE(s->is_playing());
	memdelete(s);
}
