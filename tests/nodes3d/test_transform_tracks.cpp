#include <gtest/gtest.h>

#include "scene/animation/animation_player.h"
#include "scene/resources/animation.h"
#include "tests/harness/run_process.h"
#include "tests/nodes3d/nodes3d_test.h"

// Transform tracks move Spatials: location, rotation (a Quat, slerped) and
// scale interpolated between keys, mixed across a cross-fade like value
// tracks. The node's basis is the rotation with the scale along its own
// axes.

namespace {

struct Stage {
	TestTree t;
	Node *main = nullptr;
	Spatial *target = nullptr;
	AnimationPlayer *player = nullptr;
	Stage() {
		main = memnew(Node);
		main->set_name("Main");
		t.root->add_child(main);
		target = memnew(Spatial);
		target->set_name("Target");
		main->add_child(target);
		player = memnew(AnimationPlayer);
		player->set_name("Player");
		main->add_child(player);
	}
};

const Quat quarter_y(Vector3(0, 1, 0), Math_PI * 0.5);

// The rotation by p_angle about y with the scale (p_sx, 1, 1) along the
// node's x axis, at p_loc.
Transform expected_xform(const Vector3 &p_loc, float p_angle, float p_sx) {
	float c = Math::cos(p_angle), s = Math::sin(p_angle);
	// Columns: x axis (c, 0, -s) scaled, y axis, z axis (s, 0, c).
	return Transform(Vector3(c * p_sx, 0, -s * p_sx), Vector3(0, 1, 0), Vector3(s, 0, c), p_loc);
}

Ref<Animation> slide() {
	Ref<Animation> a = memnew(Animation);
	a->set_length(1);
	int t = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t, NodePath("Target"));
	a->track_set_interpolation_type(t, Animation::INTERPOLATION_LINEAR);
	a->transform_track_insert_key(t, 0, Vector3(), Quat(), Vector3(1, 1, 1));
	a->transform_track_insert_key(t, 1, Vector3(10, 0, 0), quarter_y, Vector3(3, 1, 1));
	return a;
}

} // namespace

TEST(Nodes3DTransformTracks, KeysAreInterpolatedIntoTheNodesTransform) {
	Stage s;
	s.player->add_animation("slide", slide());
	s.player->play("slide");
	struct Case {
		float time;
		Vector3 loc;
		float angle, sx;
	} cases[] = {
		{ 0, Vector3(0, 0, 0), 0, 1 },
		{ 0.25, Vector3(2.5, 0, 0), Math_PI / 8, 1.5 },
		{ 0.5, Vector3(5, 0, 0), Math_PI / 4, 2 },
		{ 0.75, Vector3(7.5, 0, 0), Math_PI * 3 / 8, 2.5 },
		{ 1, Vector3(10, 0, 0), Math_PI / 2, 3 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.time);
		s.player->seek(c.time, true);
		Transform want = expected_xform(c.loc, c.angle, c.sx);
		EXPECT_TRUE(near(s.target->get_transform(), want)) << to_std(String(Variant(s.target->get_transform())));
		EXPECT_TRUE(near(s.target->get_translation(), c.loc));
		EXPECT_TRUE(near(s.target->get_scale(), Vector3(c.sx, 1, 1)));
		EXPECT_TRUE(near(s.target->get_rotation(), Vector3(0, c.angle, 0)));
	}
	// Playing moves it frame by frame.
	s.player->seek(0, true);
	s.player->advance(0.5);
	EXPECT_TRUE(near(s.target->get_transform(), expected_xform(Vector3(5, 0, 0), Math_PI / 4, 2)));
}

// A Spatial under a moved parent keeps its local animation; the global
// transform follows both.
TEST(Nodes3DTransformTracks, TracksSetTheLocalTransform) {
	Stage s;
	s.main->remove_child(s.target);
	Spatial *holder = memnew(Spatial);
	holder->set_name("Holder");
	holder->set_translation(Vector3(0, 5, 0));
	s.main->add_child(holder);
	holder->add_child(s.target);
	Ref<Animation> a = slide();
	a->track_set_path(0, NodePath("Holder/Target"));
	s.player->add_animation("slide", a);
	s.player->play("slide");
	s.player->seek(0.5, true);
	EXPECT_TRUE(near(s.target->get_translation(), Vector3(5, 0, 0)));
	EXPECT_TRUE(near(s.target->get_global_transform().origin, Vector3(5, 5, 0)));
}

// The old animation is mixed out over the blend time: loc and scale by
// linear interpolation, the rotation by slerp, with the same weights as
// value tracks (0, 0.25, 0.5, 0.75, 1 each eighth of a second over a blend
// of 0.5 s).
TEST(Nodes3DTransformTracks, CrossFadesBlendLocationRotationAndScale) {
	Stage s;
	Ref<Animation> rest = memnew(Animation);
	int t = rest->add_track(Animation::TYPE_TRANSFORM);
	rest->track_set_path(t, NodePath("Target"));
	rest->transform_track_insert_key(t, 0, Vector3(), Quat(), Vector3(1, 1, 1));
	rest->set_loop(true);
	Ref<Animation> away = memnew(Animation);
	t = away->add_track(Animation::TYPE_TRANSFORM);
	away->track_set_path(t, NodePath("Target"));
	away->transform_track_insert_key(t, 0, Vector3(10, 0, 0), quarter_y, Vector3(3, 1, 1));
	away->set_loop(true);
	s.player->add_animation("rest", rest);
	s.player->add_animation("away", away);
	s.player->set_blend_time("rest", "away", 0.5);
	s.player->play("rest");
	s.player->advance(0.1);
	EXPECT_TRUE(near(s.target->get_transform(), Transform()));
	s.player->play("away");
	const float weights[] = { 0, 0.25, 0.5, 0.75, 1, 1 };
	for (float w : weights) {
		SCOPED_TRACE(w);
		s.player->advance(0.125);
		EXPECT_TRUE(near(s.target->get_transform(), expected_xform(Vector3(10 * w, 0, 0), Math_PI * 0.5f * w, 1 + 2 * w)))
				<< to_std(String(Variant(s.target->get_transform())));
	}
}

// Transform tracks on nodes that are not Spatials change nothing; a zero
// scale key is made tiny so that the node stays invertible.
TEST(Nodes3DTransformTracks, NonSpatialTargetsAndZeroScales) {
	Stage s;
	Node *plain = memnew(Node);
	plain->set_name("Plain");
	s.main->add_child(plain);
	Ref<Animation> a = memnew(Animation);
	int t0 = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t0, NodePath("Plain"));
	a->transform_track_insert_key(t0, 0, Vector3(1, 2, 3), Quat(), Vector3(1, 1, 1));
	int t1 = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t1, NodePath("Target"));
	a->transform_track_insert_key(t1, 0, Vector3(1, 2, 3), Quat(), Vector3(0, 1, 1));
	s.player->add_animation("odd", a);
	s.player->play("odd");
	s.player->advance(0.1);
	EXPECT_TRUE(near(s.target->get_translation(), Vector3(1, 2, 3)));
	EXPECT_NEAR(s.target->get_scale().x, CMP_EPSILON, 1e-9);
	EXPECT_TRUE(near(s.target->to_local(Vector3(1, 2, 3)), Vector3()));
}

// The fixture project plays its transform track in fixed steps of 0.1 s;
// its probe (after the player in the tree) prints the translation and the
// x scale (1 + 2 t) after steps 1, 3, 5 and 10.
TEST(Nodes3DTransformTracks, TheFixtureProjectPrintsTheAnimatedTranslation) {
	const char *expected = "step 1: (1, 0, 0) scale 1.2\n"
						   "step 3: (3, 0, 0) scale 1.6\n"
						   "step 5: (5, 0, 0) scale 2\n"
						   "step 10: (10, 0, 0) scale 3\n";
	ProcessOptions options;
	options.timeout_ms = 60000;
	ProcessResult r = run_vexel({ "-nowindow", "-path", std::string(VEXEL_TEST_FIXTURES) + "/projects/animation_3d" }, options);
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, expected);
}
