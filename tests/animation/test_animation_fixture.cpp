// The fixture project "animation" run by the real binary without a window:
// an autoplayed animation with method keys, the animation queued after it,
// and the player's signals wired to native methods, in fixed steps.
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "scene/animation/animation_player.h"
#include "scene/resources/packed_scene.h"
#include "tests/animation/animation_test.h"
#include "tests/harness/run_process.h"

static std::string project_dir() {
	return std::string(VEXEL_TEST_FIXTURES) + "/projects/animation";
}

// Each print_tree lists Main's tree: Marker is renamed by a method key of
// "intro", Current takes the name of the animation that started last.
static const char *expected_output = ".\nPlayer\nMarker\nintro\n"
									 ".\nPlayer\nRenamed\nintro\n"
									 ".\nPlayer\nRenamed\noutro\n" // outro's method key
									 ".\nPlayer\nRenamed\noutro\n"; // "finished"

TEST(AnimationFixture, RunsEndToEnd) {
	ProcessOptions options;
	options.timeout_ms = 60000;
	options.signal_on_output = expected_output;
	ProcessResult r = run_vexel({ "-nowindow", "-path", project_dir() }, options);
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.term_signal, 0);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, expected_output);
}

// The scene as loaded: the player holds both animations with their tracks.
TEST(AnimationFixture, LoadedPlayerHoldsItsAnimations) {
	std::string scene = read_file(project_dir() + "/main.tscn");
	ASSERT_FALSE(scene.empty());
	String path = String(res_dir().c_str()).plus_file("anim_main.tscn");
	ASSERT_TRUE(write_file(to_std(path), scene));
	Ref<PackedScene> packed = ResourceLoader::load(path);
	ASSERT_TRUE(packed.is_valid());
	Node *root = packed->instance();
	ASSERT_NE(root, nullptr);
	AnimationPlayer *player = Object::cast_to<AnimationPlayer>(root->get_node(NodePath("Player")));
	ASSERT_NE(player, nullptr);
	EXPECT_EQ(player->get_autoplay(), "intro");
	EXPECT_EQ(player->get_animation_process_mode(), AnimationPlayer::ANIMATION_PROCESS_FIXED);
	EXPECT_EQ(String(player->animation_get_next("intro")), "outro");
	Ref<Animation> outro = player->get_animation("outro");
	ASSERT_TRUE(outro.is_valid());
	ASSERT_EQ(outro->get_track_count(), 2);
	EXPECT_EQ(outro->value_track_get_update_mode(1), Animation::UPDATE_DISCRETE);
	EXPECT_FLOAT_EQ(outro->track_get_key_value(1, 1), 0.5f);
	memdelete(root);
}
