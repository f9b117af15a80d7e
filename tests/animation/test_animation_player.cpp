/*
 * Checks animation resources, the player and tweens in one process, with time moved by hand in
 * exact steps. Stage builds a new tree for a test and wires the player's signals to the target's
 * logging methods. Its step function moves the player alone, while the tween and autoplay tests go
 * through the tree's idle and iteration calls. Results are read from the target's fields and from
 * the shared g_log, so a test clears the log when it wants to ignore earlier entries.
 */
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/message_queue.h"
#include "scene/2d/node_2d.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/tween.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/animation.h"
#include "tests/animation/animation_test.h"
#include "tests/harness/error_capture.h"

// A tree with a root, a target node and a player beside it.
struct Stage {
	SceneTree *tree = nullptr;
	Node *scene = nullptr;
	AnimTarget *target = nullptr;
	AnimationPlayer *player = nullptr;
	Stage() {
		// The log is shared by the whole test program, so entries from an earlier test would
		// otherwise show up here.
		g_log.clear();
		tree = memnew(SceneTree);
		tree->init();
		scene = memnew(Node);
		scene->set_name("Scene");
		target = memnew(AnimTarget);
		target->set_name("Target");
		scene->add_child(target);
		player = memnew(AnimationPlayer);
		player->set_name("Player");
		scene->add_child(player);
		// The scene joins the tree only once target and player are both in it.
		tree->get_root()->add_child(scene);
		player->connect("finished", target, "on_finished");
		player->connect("animation_changed", target, "on_changed");
		player->connect("animation_started", target, "on_started");
	}
	~Stage() {
		tree->finish();
		memdelete(tree);
		// Runs deferred calls still waiting, so that none is carried over into the next test.
		MessageQueue::get_singleton()->flush();
	}
	// Method keys are only queued during advance. The flush makes their calls happen before the
	// test looks at the log.
	void step(float p_delta) {
		player->advance(p_delta);
		MessageQueue::get_singleton()->flush();
	}
};

// Builds a straight line between a key at 0 and a key at the end: from 0 to 10 over one second, a
// quarter second in gives 2.5. The path starts at the node that holds both player and target.
static Ref<Animation> ramp(const char *p_path, float p_from, float p_to, float p_length = 1.0f) {
	Ref<Animation> a = memnew(Animation);
	a->set_length(p_length);
	int t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath(p_path));
	a->track_insert_key(t, 0, p_from);
	a->track_insert_key(t, p_length, p_to);
	return a;
}

TEST(Animation, InsertingAtAnExistingTimeReplacesTheKey) {
	Ref<Animation> a = memnew(Animation);
	int t = a->add_track(Animation::TYPE_VALUE);
	// The keys arrive out of order but are kept sorted by time: 0.2 becomes key 0 and 0.5 key 1.
	// The third insert overwrites the value 1 with 3 instead of adding a key.
	a->track_insert_key(t, 0.5, 1);
	a->track_insert_key(t, 0.2, 2);
	a->track_insert_key(t, 0.5, 3);
	ASSERT_EQ(a->track_get_key_count(t), 2);
	EXPECT_FLOAT_EQ(a->track_get_key_time(t, 0), 0.2f);
	EXPECT_EQ((int)a->track_get_key_value(t, 1), 3);
	// A plain search gives the last key at or before the time, so 0.4 finds the key at 0.2. An
	// exact search finds nothing at 0.4, and 0.1 lies before the first key, so both give -1.
	EXPECT_EQ(a->track_find_key(t, 0.4), 0);
	EXPECT_EQ(a->track_find_key(t, 0.4, true), -1);
	EXPECT_EQ(a->track_find_key(t, 0.1), -1);
}

TEST(Animation, TransformKeyWithoutScaleKeepsUnitScale) {
	Ref<Animation> a = memnew(Animation);
	int t = a->add_track(Animation::TYPE_TRANSFORM);
	Dictionary d;
	// Only the location is given. Rotation and scale must then come back as the identity, not as
	// zero.
	d["loc"] = Vector3(1, 2, 3);
	a->track_insert_key(t, 0, d);
	Vector3 loc, scale;
	Quat rot;
	ASSERT_EQ(a->transform_track_interpolate(t, 0, &loc, &rot, &scale), OK);
	EXPECT_EQ(loc, Vector3(1, 2, 3));
	EXPECT_EQ(scale, Vector3(1, 1, 1));
	EXPECT_EQ(rot, Quat());
}

TEST(Animation, MethodKeysNeedAMethodAndArguments) {
	Ref<Animation> a = memnew(Animation);
	int t = a->add_track(Animation::TYPE_METHOD);
	ErrorCapture errors;
	// The first key is not a dictionary and the second has a method but no arguments. Both are
	// refused with an error and the track stays empty.
	a->track_insert_key(t, 0, 5);
	Dictionary d;
	d["method"] = "mark";
	a->track_insert_key(t, 0, d);
	EXPECT_EQ(a->track_get_key_count(t), 0);
	EXPECT_TRUE(errors.has("Condition ' p_value.get_type() != Variant::DICTIONARY ' is true.") || errors.count() >= 2);
	// A type outside the known track types adds nothing and gives -1 in place of an index.
	EXPECT_EQ(a->add_track(Animation::TrackType(7)), -1);
}

// Saved in both formats and loaded back, every track comes back the same.
TEST(Animation, SavesAndLoadsInBothFormats) {
	Ref<Animation> a = memnew(Animation);
	a->set_length(2);
	a->set_loop(true);
	int v = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(v, NodePath("Target:offset:x"));
	a->track_set_interpolation_type(v, Animation::INTERPOLATION_CUBIC);
	a->value_track_set_update_mode(v, Animation::UPDATE_DISCRETE);
	// One track may hold values of different types, here a vector and a colour. The last argument
	// is the key's transition, which has to survive saving as well.
	a->track_insert_key(v, 0.5, Vector2(1, 2), 0.5);
	a->track_insert_key(v, 1.5, Color(1, 0, 0, 1));
	int tr = a->add_track(Animation::TYPE_TRANSFORM);
	a->transform_track_insert_key(tr, 1, Vector3(1, 2, 3), Quat(0, 0, 0, 1), Vector3(2, 2, 2));
	int m = a->add_track(Animation::TYPE_METHOD);
	Dictionary d;
	d["method"] = "mark2";
	Array args;
	args.push_back("x");
	args.push_back(4);
	d["args"] = args;
	a->track_insert_key(m, 0.25, d);

	// Tracks keep their order in the file, so the indexes v, tr and m taken from the original also
	// fit the loaded copy.
	for (const char *ext : { "tres", "res" }) {
		String path = String(res_dir().c_str()).plus_file(String("anim.") + ext);
		ASSERT_EQ(ResourceSaver::save(path, a), OK) << ext;
		Ref<Animation> b = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(b.is_valid()) << ext;
		EXPECT_FLOAT_EQ(b->get_length(), 2);
		EXPECT_TRUE(b->has_loop());
		ASSERT_EQ(b->get_track_count(), 3);
		EXPECT_EQ(String(b->track_get_path(v)), "Target:offset:x");
		EXPECT_EQ(b->track_get_interpolation_type(v), Animation::INTERPOLATION_CUBIC);
		EXPECT_EQ(b->value_track_get_update_mode(v), Animation::UPDATE_DISCRETE);
		EXPECT_EQ(b->track_get_key_value(v, 0), Variant(Vector2(1, 2)));
		EXPECT_FLOAT_EQ(b->track_get_key_transition(v, 0), 0.5f);
		EXPECT_EQ(b->track_get_type(tr), Animation::TYPE_TRANSFORM);
		Dictionary k = b->track_get_key_value(tr, 0);
		EXPECT_EQ(k["scale"], Variant(Vector3(2, 2, 2)));
		EXPECT_EQ(String(b->method_track_get_name(m, 0)), "mark2");
		EXPECT_EQ(b->method_track_get_params(m, 0).size(), 2);
	}
}

TEST(Animation, ReadsTheOlderContinuousFlagAndClampsTheUpdateMode) {
	Ref<Animation> a = memnew(Animation);
	// Setting the type at index 0 creates the track, so it has to come before the keys.
	a->set("tracks/0/type", "value");
	Dictionary d;
	DVector<float> times;
	times.push_back(0);
	Array values;
	values.push_back(1);
	d["times"] = times;
	d["values"] = values;
	// The older flag is read as an update mode: false becomes discrete.
	d["cont"] = false;
	a->set("tracks/0/keys", d);
	EXPECT_EQ(a->value_track_get_update_mode(0), Animation::UPDATE_DISCRETE);
	// With the old flag gone, only "update" decides. The value 9 is past the last mode and is
	// clamped to trigger. No transitions are given, so the key gets 1.
	d.erase("cont");
	d["update"] = 9;
	a->set("tracks/0/keys", d);
	EXPECT_EQ(a->value_track_get_update_mode(0), Animation::UPDATE_TRIGGER);
	EXPECT_FLOAT_EQ(a->track_get_key_transition(0, 0), 1.0f);
}

TEST(AnimationPlayer, PlaysToTheEndAndEmitsFinished) {
	Stage s;
	s.player->add_animation("ramp", ramp("Target:value", 0, 10));
	s.player->play("ramp");
	// Four quarter steps add up to the full second. The last one must still write the end value 10
	// before the player stops and emits its signal.
	for (int i = 0; i < 4; i++)
		s.step(0.25);
	EXPECT_FLOAT_EQ(s.target->value, 10);
	EXPECT_FALSE(s.player->is_playing());
	EXPECT_EQ(g_log, (std::vector<std::string>{ "started:ramp", "finished" }));
}

TEST(AnimationPlayer, SubPropertiesOfVectorsAndColours) {
	Stage s;
	Ref<Animation> a = ramp("Target:offset:x", 0, 8);
	int t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath("Target:tint"));
	a->track_insert_key(t, 0, Color(0, 0, 0, 1));
	a->track_insert_key(t, 1, Color(1, 1, 1, 1));
	// The track touches x alone: after a quarter second x is 8 * 0.25 = 2, while y keeps the 7 set
	// here. The colour track blends each channel, so red is 0.25.
	s.target->offset = Vector2(3, 7);
	s.player->add_animation("a", a);
	s.player->play("a");
	s.step(0.25);
	EXPECT_FLOAT_EQ(s.target->offset.x, 2);
	EXPECT_FLOAT_EQ(s.target->offset.y, 7);
	EXPECT_NEAR(s.target->tint.r, 0.25, 1e-6);
}

TEST(AnimationPlayer, PlaysBackwardsToTheStart) {
	Stage s;
	s.player->add_animation("ramp", ramp("Target:value", 0, 10));
	// Playback begins at the end, where the value is 10, and half a second brings it down to 5.
	// Reaching the start counts as finishing.
	s.player->play_backwards("ramp");
	s.step(0.5);
	EXPECT_FLOAT_EQ(s.target->value, 5);
	s.step(0.5);
	EXPECT_FLOAT_EQ(s.target->value, 0);
	EXPECT_EQ(g_log.back(), "finished");
}

TEST(AnimationPlayer, QueuedAnimationsStartAtEachEnd) {
	Stage s;
	s.player->add_animation("a", ramp("Target:value", 0, 1, 0.5));
	s.player->add_animation("b", ramp("Target:value", 1, 2, 0.5));
	s.player->add_animation("c", ramp("Target:value", 2, 3, 0.5));
	s.player->play("a");
	s.player->queue("b");
	s.player->queue("c");
	// Six quarter steps cover three animations of half a second. At each switch the log has the
	// new animation's start before the change, and "finished" comes once, after the queue has run
	// empty.
	for (int i = 0; i < 6; i++)
		s.step(0.25);
	EXPECT_FLOAT_EQ(s.target->value, 3);
	EXPECT_EQ(g_log, (std::vector<std::string>{ "started:a", "started:b", "changed:a>b", "started:c", "changed:b>c", "finished" }));
}

TEST(AnimationPlayer, NextAnimationIsQueued) {
	Stage s;
	s.player->add_animation("a", ramp("Target:value", 0, 1, 0.5));
	s.player->add_animation("b", ramp("Target:value", 5, 6, 0.5));
	s.player->animation_set_next("a", "b");
	s.player->play("a");
	// This step lands on the end of "a" and switches to "b" at its beginning. The next quarter
	// second is half of "b", so the value lies midway between 5 and 6.
	s.step(0.5);
	EXPECT_EQ(s.player->get_current_animation(), "b");
	s.step(0.25);
	EXPECT_FLOAT_EQ(s.target->value, 5.5);
}

// The old animation is mixed out over the blend time, scaled by the speed.
TEST(AnimationPlayer, CrossFadesOverTheBlendTime) {
	// Both animations hold one constant key, 0 and 10, and loop so that neither ends during the
	// fade. The value therefore shows the weight of "high" directly: 2.5 means a quarter.
	Stage s;
	Ref<Animation> low = memnew(Animation);
	int t = low->add_track(Animation::TYPE_VALUE);
	low->track_set_path(t, NodePath("Target:value"));
	low->track_insert_key(t, 0, 0.0);
	low->set_loop(true);
	Ref<Animation> high = memnew(Animation);
	t = high->add_track(Animation::TYPE_VALUE);
	high->track_set_path(t, NodePath("Target:value"));
	high->track_insert_key(t, 0, 10.0);
	high->set_loop(true);
	s.player->add_animation("low", low);
	s.player->add_animation("high", high);
	s.player->set_blend_time("low", "high", 0.5);
	s.player->play("low");
	s.step(0.1);
	s.player->play("high");
	// Each step of 0.125 is a quarter of the 0.5 second blend. The first result is still 0 because
	// a step mixes with the weight left before it and only then uses up blend time.
	const float expected[] = { 0, 2.5, 5, 7.5, 10, 10 };
	for (float e : expected) {
		s.step(0.125);
		EXPECT_NEAR(s.target->value, e, 1e-5);
	}
	s.player->set_speed(2);
	// The blend time was set for low to high only, so the way back passes its own. At speed 2 each
	// step uses half the blend: the first still shows 10, the second 5.
	s.player->play("low", 0.5);
	s.step(0.125);
	s.step(0.125);
	EXPECT_NEAR(s.target->value, 5, 1e-5); // half the blend passed in a quarter second
}

TEST(AnimationPlayer, DiscreteKeysFireOncePerPass) {
	Stage s;
	Ref<Animation> a = memnew(Animation);
	int t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath("Target:count"));
	a->value_track_set_update_mode(t, Animation::UPDATE_DISCRETE);
	// No length is set, so the test relies on the default of one second, which puts the last key
	// exactly at the end. The final step has to include its end point or that key would never
	// fire.
	a->track_insert_key(t, 0.0, 1);
	a->track_insert_key(t, 0.5, 2);
	a->track_insert_key(t, 1.0, 3);
	s.player->add_animation("d", a);
	s.player->play("d");
	// Drops the "started:d" entry written by play.
	g_log.clear();
	s.step(0.25); // [0, 0.25): key 0
	s.step(0.25); // [0.25, 0.5): none, the key at 0.5 waits
	EXPECT_EQ(g_log, (std::vector<std::string>{ "count=1" }));
	s.step(0.25); // [0.5, 0.75)
	s.step(0.25); // [0.75, 1]: the key at the end
	EXPECT_EQ(g_log, (std::vector<std::string>{ "count=1", "count=2", "count=3", "finished" }));
}

TEST(AnimationPlayer, TriggerKeysIgnoreSeeksDiscreteKeysFollowThem) {
	Stage s;
	Ref<Animation> a = memnew(Animation);
	int t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath("Target:count"));
	a->value_track_set_update_mode(t, Animation::UPDATE_TRIGGER);
	a->track_insert_key(t, 0.5, 7);
	s.player->add_animation("t", a);
	s.player->set_current_animation("t");
	g_log.clear();
	// The seek jumps past the key at 0.5 and updates at once, yet a trigger key fires only when
	// playback crosses it.
	s.player->seek(0.6, true);
	EXPECT_TRUE(g_log.empty());
	// The same seek with a discrete track applies the latest key at or before 0.6, which is the
	// one at 0.5 with value 7.
	a->value_track_set_update_mode(t, Animation::UPDATE_DISCRETE);
	s.player->seek(0.6, true);
	EXPECT_EQ(g_log, (std::vector<std::string>{ "count=7" }));
}

TEST(AnimationPlayer, MethodKeysAreCalledDeferredAcrossTheLoopPoint) {
	Stage s;
	Ref<Animation> a = memnew(Animation);
	a->set_loop(true);
	int t = a->add_track(Animation::TYPE_METHOD);
	a->track_set_path(t, NodePath("Target"));
	const char *names[] = { "start", "end" };
	const float times[] = { 0.1f, 0.9f };
	for (int i = 0; i < 2; i++) {
		Dictionary d;
		d["method"] = "mark2";
		Array args;
		args.push_back(names[i]);
		args.push_back(i);
		d["args"] = args;
		a->track_insert_key(t, times[i], d);
	}
	s.player->add_animation("m", a);
	s.player->play("m");
	// Calls advance directly, because step would flush the queue and hide the deferral. The single
	// log entry is "started:m", since signals arrive at once.
	s.player->advance(0.75);
	EXPECT_EQ(g_log.size(), 1u); // deferred: nothing yet
	MessageQueue::get_singleton()->flush();
	s.step(0.5); // 0.75 -> 0.25 through the loop point: the end key first
	EXPECT_EQ(g_log, (std::vector<std::string>{ "started:m", "mark2:start:0", "mark2:end:1", "mark2:start:0" }));
}

TEST(AnimationPlayer, SeekAndPosition) {
	Stage s;
	s.player->add_animation("ramp", ramp("Target:value", 0, 10));
	// With no animation assigned, asking for the length reports an error and gives 0.
	ErrorCapture errors;
	EXPECT_EQ(s.player->get_current_animation_length(), 0);
	EXPECT_TRUE(errors.has("Condition ' !playback.current.from ' is true. returned: 0"));
	// Assigning an animation does not start it. The seek with update writes the value at 0.3,
	// which is 3, and the player stays stopped.
	s.player->set_current_animation("ramp");
	s.player->seek(0.3, true);
	EXPECT_FLOAT_EQ(s.target->value, 3);
	EXPECT_FLOAT_EQ(s.player->get_pos(), 0.3f);
	EXPECT_FALSE(s.player->is_playing());
	// Without a name, play takes the assigned animation and starts over, so 0.2 seconds give 2 and
	// not 5.
	s.player->play();
	s.step(0.2);
	EXPECT_FLOAT_EQ(s.target->value, 2); // play restarts from 0
	// Passing false keeps the assigned animation, while a plain stop also clears it.
	s.player->stop(false);
	EXPECT_EQ(s.player->get_current_animation(), "ramp");
	s.player->stop();
	EXPECT_EQ(s.player->get_current_animation(), "");
}

TEST(AnimationPlayer, ZeroLengthLoopEndsAtOnce) {
	Stage s;
	Ref<Animation> a = memnew(Animation);
	// A loop of no length has no time to wrap around in, so the player must end it instead of
	// going round forever. The key at 0 is still applied first.
	a->set_length(0);
	a->set_loop(true);
	int t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath("Target:value"));
	a->track_insert_key(t, 0, 4.0);
	s.player->add_animation("z", a);
	s.player->play("z");
	s.step(0.1);
	EXPECT_FLOAT_EQ(s.target->value, 4);
	EXPECT_FALSE(s.player->is_playing());
	EXPECT_EQ(g_log.back(), "finished");
}

// The cache keeps the animated resource: replacing it on the node leaves the
// old one alive and animated until the caches are rebuilt.
TEST(AnimationPlayer, CachedResourceStaysAlive) {
	Stage s;
	Ref<AnimData> data = memnew(AnimData);
	s.target->set_data(data);
	s.player->add_animation("r", ramp("Target:data:amount", 0, 10));
	s.player->play("r");
	s.step(0.25);
	EXPECT_FLOAT_EQ(data->amount, 2.5);
	// The raw pointer and the id are taken before the counted references are dropped. The id can
	// be looked up even after the object is gone, which the pointer does not allow.
	AnimData *old = data.ptr();
	ObjectID old_id = old->get_instance_ID();
	s.target->set_data(Ref<AnimData>());
	data = Ref<AnimData>();
	ASSERT_NE(ObjectDB::get_instance(old_id), nullptr);
	s.step(0.25);
	// Reading through old is valid only because the assert above found the object alive. The value
	// has moved on from 2.5 to 5 although the node no longer holds the resource.
	EXPECT_FLOAT_EQ(old->amount, 5);
	// The cache held the last reference, so clearing it frees the resource and the id no longer
	// resolves.
	s.player->clear_caches();
	EXPECT_EQ(ObjectDB::get_instance(old_id), nullptr);
	ErrorCapture errors;
	s.step(0.25); // the path resolves to no resource now: nothing is written
	EXPECT_GE(errors.count(), 1u);
}

TEST(AnimationPlayer, AutoplayOnReadyAndFixedProcessing) {
	g_log.clear();
	// Builds its own tree because autoplay has to be set before the player enters one, and Stage
	// adds its player right away.
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *scene = memnew(Node);
	AnimTarget *target = memnew(AnimTarget);
	target->set_name("Target");
	scene->add_child(target);
	AnimationPlayer *player = memnew(AnimationPlayer);
	scene->add_child(player);
	player->add_animation("ramp", ramp("Target:value", 0, 10));
	player->set_autoplay("ramp");
	player->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_FIXED);
	tree->get_root()->add_child(scene);
	EXPECT_TRUE(player->is_playing());
	// In fixed mode only iteration moves the player. If idle counted too, the value would be 7.5
	// and not 5.
	tree->iteration(0.5);
	tree->idle(0.25);
	EXPECT_FLOAT_EQ(target->value, 5);
	tree->finish();
	memdelete(tree);
}

TEST(AnimationPlayer, PropertiesRoundTrip) {
	Stage s;
	s.player->add_animation("a", ramp("Target:value", 0, 1));
	s.player->add_animation("b", ramp("Target:value", 0, 1));
	s.player->set_blend_time("a", "b", 0.3);
	s.player->animation_set_next("a", "b");
	// Blend times are a flat list of from, to and time, so one pair gives three entries. The list
	// set below has a length that is not a multiple of three and is refused.
	Array bt = s.player->get("blend_times");
	ASSERT_EQ(bt.size(), 3);
	EXPECT_EQ(String(bt[0]), "a");
	EXPECT_EQ(String(s.player->get("next/a")), "b");
	ErrorCapture errors;
	Array bad;
	bad.push_back("a");
	s.player->set("blend_times", bad);
	EXPECT_TRUE(errors.has("Condition ' len%3 ' is true. returned: false"));
	EXPECT_EQ(s.player->add_animation("x", Ref<Animation>()), ERR_INVALID_PARAMETER);
	s.player->set("playback/play", "a");
	EXPECT_TRUE(s.player->is_playing());
	// This special name stops the player instead of naming an animation to play.
	s.player->set("playback/play", "[stop]");
	EXPECT_FALSE(s.player->is_playing());
}

// --- Tween ------------------------------------------------------------------

TEST(Tween, InterpolatesPropertiesMethodsAndCallbacks) {
	Stage s;
	Tween *tween = memnew(Tween);
	s.scene->add_child(tween);
	tween->connect("tween_complete", s.target, "on_tween");
	g_log.clear();
	ASSERT_TRUE(tween->interpolate_property(s.target, NodePath("offset:y"), 0.0, 8.0, 1.0, Tween::TRANS_LINEAR, Tween::EASE_IN));
	// Starts after a delay of 0.5 and eases in by the square. At one second it is halfway through,
	// so the value is 0.5 * 0.5 = 0.25.
	ASSERT_TRUE(tween->interpolate_method(s.target, "set_value", 0.0, 1.0, 1.0, Tween::TRANS_QUAD, Tween::EASE_IN, 0.5));
	ASSERT_TRUE(tween->interpolate_callback(s.target, 0.75, "mark", "cb"));
	tween->start();
	// Tweens are moved by the tree's idle call, since step reaches only the player.
	s.tree->idle(0.5);
	EXPECT_FLOAT_EQ(s.target->offset.y, 4);
	EXPECT_FLOAT_EQ(s.target->value, 0);
	s.tree->idle(0.5);
	EXPECT_FLOAT_EQ(s.target->value, 0.25);
	// Both entries fall in the same step. They follow the order in which they were added, not
	// their due times: the callback was due at 0.75, before the property ended at 1.
	EXPECT_EQ(g_log, (std::vector<std::string>{ "tween:offset:y", "mark:cb", "tween:mark" }));
	s.tree->idle(0.75);
	EXPECT_FLOAT_EQ(s.target->value, 1);
	EXPECT_FALSE(tween->is_active());
	// The runtime is that of the longest entry, 0.5 of delay plus 1 of duration.
	EXPECT_FLOAT_EQ(tween->get_runtime(), 1.5);
}

TEST(Tween, SeekStopResumeRepeatAndRemove) {
	Stage s;
	Tween *tween = memnew(Tween);
	s.scene->add_child(tween);
	tween->interpolate_property(s.target, NodePath("value"), 0.0, 10.0, 1.0, Tween::TRANS_LINEAR, Tween::EASE_IN);
	tween->set_repeat(true);
	tween->start();
	tween->seek(0.5);
	EXPECT_FLOAT_EQ(s.target->value, 5);
	// A stopped entry keeps its place: the idle time that follows is not counted, and after the
	// resume it goes on from 0.5.
	tween->stop(s.target, "value");
	s.tree->idle(0.25);
	EXPECT_FLOAT_EQ(s.target->value, 5);
	tween->resume(s.target, "value");
	s.tree->idle(0.5);
	EXPECT_FLOAT_EQ(s.target->value, 0); // done, and repeating: reset to the start
	EXPECT_TRUE(tween->is_active());
	s.tree->idle(0.25);
	EXPECT_FLOAT_EQ(s.target->value, 2.5);
	tween->set_speed(2);
	// At speed 2 a quarter second counts as half, which takes the value from 2.5 to 7.5.
	s.tree->idle(0.25);
	EXPECT_FLOAT_EQ(s.target->value, 7.5);
	// Removing the entry leaves the property at its last value. With no entries left the runtime
	// is 0.
	tween->remove(s.target, "value");
	s.tree->idle(0.25);
	EXPECT_FLOAT_EQ(s.target->value, 7.5);
	EXPECT_FLOAT_EQ(tween->get_runtime(), 0);
}

TEST(Tween, FollowsAMovingTarget) {
	Stage s;
	Tween *tween = memnew(Tween);
	s.scene->add_child(tween);
	AnimTarget *other = memnew(AnimTarget);
	s.scene->add_child(other);
	other->value = 10;
	tween->follow_property(s.target, NodePath("value"), 0.0, other, NodePath("value"), 1.0, Tween::TRANS_LINEAR, Tween::EASE_IN);
	tween->start();
	s.tree->idle(0.5);
	EXPECT_FLOAT_EQ(s.target->value, 5);
	// The end value is read from the other node at every step. At 0.75 the result is 20 * 0.75 =
	// 15, where an end fixed at the start would give 7.5.
	other->value = 20;
	s.tree->idle(0.25);
	EXPECT_FLOAT_EQ(s.target->value, 15);
}

// --- 2D nodes -----------------------------------------------------------------

TEST(AnimationPlayer, DrivesNode2DPositionXAndCanvasItemModulate) {
	Stage s;
	Node2D *sprite = memnew(Node2D);
	sprite->set_name("Sprite");
	// The y value of 9 shows that the x track leaves the other half of the position alone.
	sprite->set_position(Vector2(5, 9));
	s.scene->add_child(sprite);
	Ref<Animation> a = ramp("Sprite:position:x", 0, 100);
	int t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath("Sprite:modulate"));
	a->track_insert_key(t, 0, Color(1, 1, 1, 1));
	a->track_insert_key(t, 1, Color(1, 0, 0, 0));
	s.player->add_animation("move", a);
	s.player->play("move");
	s.step(0.25);
	EXPECT_FLOAT_EQ(sprite->get_position().x, 25);
	EXPECT_FLOAT_EQ(sprite->get_position().y, 9);
	EXPECT_NEAR(sprite->get_modulate().g, 0.75, 1e-6);
	EXPECT_NEAR(sprite->get_modulate().a, 0.75, 1e-6);

	Tween *tween = memnew(Tween);
	s.scene->add_child(tween);
	// Stops the player so that the idle call below moves only the tween.
	s.player->stop();
	tween->interpolate_property(sprite, NodePath("position:y"), 0.0, 10.0, 1.0, Tween::TRANS_SINE, Tween::EASE_IN_OUT);
	tween->start();
	s.tree->idle(0.5);
	// Easing in and out is symmetric, so half the time gives half the way.
	EXPECT_NEAR(sprite->get_position().y, 5, 1e-5);
}
