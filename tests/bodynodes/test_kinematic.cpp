#include <gtest/gtest.h>

#include "tests/bodynodes/bodynodes_test.h"

TEST(KinematicBody2DMove, IntoAWallStopsAtTheMarginAndRevertGoesBack) {
	BodyTree t;
	StaticBody2D *wall = make_body<StaticBody2D>(rect_shape(Vector2(10, 100)), Vector2(100, 0));
	t.root->add_child(wall);
	KinematicBody2D *k = make_body<KinematicBody2D>(rect_shape(Vector2(10, 10)), Vector2(0, 0));
	t.root->add_child(k);
	t.step();
	Vector2 rem = k->move(Vector2(200, 0));
	ASSERT_TRUE(k->is_colliding());
	// Faces meet at x = 80; the motion test's safe fraction stops the body
	// short of them, by less than a pixel.
	float x = k->get_position().x;
	EXPECT_LE(x, 80.0f + 1e-3f);
	EXPECT_GE(x, 79.0f);
	EXPECT_NEAR(k->get_position().y, 0, 1e-4);
	EXPECT_NEAR(rem.x, 200 - x, 1e-3);
	EXPECT_NEAR(rem.y, 0, 1e-4);
	EXPECT_TRUE(near(k->get_travel(), Vector2(x, 0)));
	EXPECT_TRUE(near(k->get_collision_normal(), Vector2(-1, 0)));
	EXPECT_EQ(k->get_collider(), (Object *)wall);
	EXPECT_EQ(k->get_collider_shape(), 0);
	k->revert_motion();
	EXPECT_TRUE(near(k->get_position(), Vector2(0, 0)));
	EXPECT_TRUE(near(k->get_travel(), Vector2()));
	// A free move collides with nothing and reports nothing.
	EXPECT_TRUE(near(k->move(Vector2(0, -30)), Vector2()));
	EXPECT_FALSE(k->is_colliding());
	EXPECT_TRUE(near(k->get_position(), Vector2(0, -30)));
	EXPECT_EQ(k->get_collider(), nullptr);
	// The motion test alone does not move.
	EXPECT_TRUE(k->test_move(k->get_global_transform(), Vector2(200, 0)));
	EXPECT_FALSE(k->test_move(k->get_global_transform(), Vector2(-50, 0)));
	EXPECT_TRUE(near(k->get_position(), Vector2(0, -30)));
	k->move_to(Vector2(200, -30));
	EXPECT_TRUE(k->is_colliding());
	EXPECT_NEAR(k->get_position().x, x, 1e-3);
}

TEST(KinematicBody2DMove, TestMoveOutsideTheTreeIsRefused) {
	KinematicBody2D *k = memnew(KinematicBody2D);
	EXPECT_FALSE(k->test_move(Matrix32(), Vector2(10, 0)));
	memdelete(k);
}

// One move_and_slide against simple geometry. The obstacle is a static
// box (half size 500 x 10) rotated by `angle` around `at`; the body is a
// 20 x 20 box placed `gap` pixels off the obstacle's surface along its
// normal.
struct SlideCase {
	const char *name;
	float angle_deg; // 0: a floor whose top faces up
	bool ceiling; // the obstacle is above the body (its bottom face)
	Vector2 velocity;
	Vector2 floor_normal;
	bool floor, wall, on_ceiling;
	bool stays; // the body ends where it started
	bool zero_x, zero_y; // components of the returned velocity that are 0
};

static std::vector<SlideCase> slide_cases() {
	return {
		// Flat ground: lands, floor only, no vertical velocity left.
		{ "flat floor", 0, false, Vector2(100, 600), Vector2(0, -1), true, false, false, false, false, true },
		// Standing on a 30 degree slope without horizontal input: stays.
		{ "30 degree slope stop", 30, false, Vector2(0, 100), Vector2(0, -1), true, false, false, true, true, true },
		// Walking on it: a floor, and the body moves.
		{ "30 degree slope walk", 30, false, Vector2(200, 100), Vector2(0, -1), true, false, false, false, false, false },
		// 60 degrees is steeper than 45: a wall, and the body slides.
		{ "60 degree slope", 60, false, Vector2(0, 100), Vector2(0, -1), false, true, false, false, false, false },
		// A ceiling stops the upward part.
		{ "ceiling", 0, true, Vector2(0, -600), Vector2(0, -1), false, false, true, false, true, true },
		// Without a floor normal every collision is a wall.
		{ "no floor normal", 0, false, Vector2(0, 600), Vector2(0, 0), false, true, false, false, true, true },
	};
}

TEST(KinematicBody2DSlide, FloorWallCeilingAndSlopeStopTable) {
	for (const SlideCase &c : slide_cases()) {
		SCOPED_TRACE(c.name);
		BodyTree t;
		float a = c.angle_deg * Math_PI / 180.0f;
		StaticBody2D *ground = make_body<StaticBody2D>(rect_shape(Vector2(500, 10)), Vector2(0, 0), c.ceiling ? 0 : a);
		t.root->add_child(ground);
		// The surface normal: the ground's up (down for a ceiling).
		Vector2 n = ground->get_global_transform().basis_xform(Vector2(0, c.ceiling ? 1 : -1)).normalized();
		// Distance from the box's centre to its support along -n, plus the
		// ground's half thickness and a gap of half a pixel.
		float support = 10 * (Math::abs(n.x) + Math::abs(n.y));
		Vector2 start = n * (10 + support + 0.5f);
		KinematicBody2D *k = make_body<KinematicBody2D>(rect_shape(Vector2(10, 10)), start);
		t.root->add_child(k);
		t.step();
		Vector2 lv = k->move_and_slide(c.velocity, c.floor_normal);
		EXPECT_EQ(k->is_move_and_slide_on_floor(), c.floor);
		EXPECT_EQ(k->is_move_and_slide_on_wall(), c.wall);
		EXPECT_EQ(k->is_move_and_slide_on_ceiling(), c.on_ceiling);
		EXPECT_EQ(near(k->get_position(), start, 1e-3), c.stays) << "at " << k->get_position().x << ", " << k->get_position().y;
		// The contact normal comes from the contact points: a few
		// hundredths off the face normal.
		EXPECT_EQ(Math::abs(lv.x) < 0.05, c.zero_x) << lv.x;
		EXPECT_EQ(Math::abs(lv.y) < 0.05, c.zero_y) << lv.y;
		// A slope stop returns before the collider is recorded.
		if (c.stays) {
			EXPECT_EQ(k->get_move_and_slide_colliders().size(), 0);
		} else {
			ASSERT_EQ(k->get_move_and_slide_colliders().size(), 1);
			EXPECT_EQ((Object *)k->get_move_and_slide_colliders()[0], (Object *)ground);
		}
	}
}

TEST(KinematicBody2DSlide, OnAThirtyDegreeSlopeTheBodyStaysPutStepAfterStep) {
	BodyTree t;
	float a = 30 * Math_PI / 180.0f;
	StaticBody2D *ground = make_body<StaticBody2D>(rect_shape(Vector2(500, 10)), Vector2(0, 0), a);
	t.root->add_child(ground);
	Vector2 n = ground->get_global_transform().basis_xform(Vector2(0, -1)).normalized();
	Vector2 start = n * (10 + 10 * (Math::abs(n.x) + Math::abs(n.y)) + 0.5f);
	KinematicBody2D *k = make_body<KinematicBody2D>(rect_shape(Vector2(10, 10)), start);
	t.root->add_child(k);
	t.step();
	for (int i = 0; i < 20; i++) {
		k->move_and_slide(Vector2(0, 100), Vector2(0, -1));
		t.step();
	}
	EXPECT_TRUE(near(k->get_position(), start, 1e-3));
	EXPECT_TRUE(k->is_move_and_slide_on_floor());
}
