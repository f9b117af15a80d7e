#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "scene/resources/packed_scene.h"

#include "tests/bodynodes/bodynodes_test.h"

// The physics_scene fixture, loaded and stepped the way the frame loop
// steps it: the free faller follows the closed form, the lifted body rises,
// the pinned one stays at its distance from the anchor, and two runs give
// the same positions to the bit.

struct FixtureRun {
	Vector2 faller, floater, swing;
};

static FixtureRun run_fixture(int p_steps) {
	FixtureRun r;
	BodyTree t;
	Ref<PackedScene> scene = ResourceLoader::load(String(VEXEL_TEST_FIXTURES) + "/projects/physics_scene/main.tscn", "", true);
	EXPECT_TRUE(scene.is_valid());
	if (scene.is_null())
		return r;
	Node *main = scene->instance();
	t.root->add_child(main);
	t.step(p_steps);
	t.report();
	r.faller = Object::cast_to<Node2D>(main->get_node(NodePath("Faller")))->get_position();
	r.floater = Object::cast_to<Node2D>(main->get_node(NodePath("Floater")))->get_position();
	r.swing = Object::cast_to<Node2D>(main->get_node(NodePath("Swing")))->get_position();
	return r;
}

TEST(PhysicsFixtureScene, PositionsAfterFixedStepsAreTheExpectedOnesOnEveryRun) {
	const int N = 60;
	FixtureRun a = run_fixture(N);
	FixtureRun b = run_fixture(N);
	const float dt = 1.0f / 60.0f;
	EXPECT_NEAR(a.faller.y, 98.0f * dt * dt * N * (N + 1) / 2.0f, 0.01);
	EXPECT_NEAR(a.faller.x, -100, 1e-4);
	EXPECT_LT(a.floater.y, 200);
	EXPECT_NEAR(a.floater.x, 100, 1e-3);
	EXPECT_NEAR((a.swing - Vector2(250, 50)).length(), 50, 1.0);
	EXPECT_GT(a.swing.y, 50);
	EXPECT_EQ(a.faller, b.faller);
	EXPECT_EQ(a.floater, b.floater);
	EXPECT_EQ(a.swing, b.swing);
}
