// An animation player driving 1,000 value tracks (10 numeric properties on
// each of 100 nodes, 4 linear keys each, looping) one frame at a time. The
// "allocs/frame" counter counts heap allocations after the first frame.

#include <benchmark/benchmark.h>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "scene/animation/animation_player.h"
#include "scene/register_scene_types.h"

// Times AnimationPlayer::advance() on a scene built once, outside the timed loop. Each track path,
// such as "N57:p/3", names a child node and one of its indexed properties, so every write ends in
// set_p() and lands in that node's values array. After the loop a seek and a probe of one value
// confirm that the tracks reached the nodes. main() must register the types first, because the
// scene and the property paths depend on them.
enum {
	NODE_COUNT = 100,
	PROPS_PER_NODE = 10,
};

class BenchAnimTarget : public Node {
	OBJ_TYPE(BenchAnimTarget, Node);

	float values[PROPS_PER_NODE] = {};

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_p", "idx", "value"), &BenchAnimTarget::set_p);
		ObjectTypeDB::bind_method(_MD("get_p", "idx"), &BenchAnimTarget::get_p);
		// All ten properties share one setter and getter; the index registered here is passed as
		// their first argument, so "p/3" calls set_p(3, value).
		for (int i = 0; i < PROPS_PER_NODE; i++)
			ADD_PROPERTYI(PropertyInfo(Variant::REAL, "p/" + itos(i)), "set_p", "get_p", i);
	}

public:
	// There is no range check: p_idx must stay within 0 to PROPS_PER_NODE - 1, as the registered
	// indices do.
	void set_p(int p_idx, float p_value) { values[p_idx] = p_value; }
	float get_p(int p_idx) const { return values[p_idx]; }
};

static void BM_AnimationPlayer_1000ValueTracks(benchmark::State &state) {
	Node *scene = memnew(Node);
	for (int n = 0; n < NODE_COUNT; n++) {
		BenchAnimTarget *t = memnew(BenchAnimTarget);
		t->set_name("N" + itos(n));
		scene->add_child(t);
	}
	AnimationPlayer *player = memnew(AnimationPlayer);
	scene->add_child(player);

	Ref<Animation> a = memnew(Animation);
	a->set_length(2);
	a->set_loop(true);
	for (int n = 0; n < NODE_COUNT; n++) {
		for (int p = 0; p < PROPS_PER_NODE; p++) {
			int t = a->add_track(Animation::TYPE_VALUE);
			a->track_set_path(t, NodePath("N" + itos(n) + ":p/" + itos(p)));
			// Keys sit at 0, 0.5, 1 and 1.5 s; for p = 3 their values are 0, 4, 8 and 12.
			for (int k = 0; k < 4; k++)
				a->track_insert_key(t, k * 0.5, (float)(k * (p + 1)));
		}
	}
	player->add_animation("bench", a);
	player->play("bench");
	player->advance(1.0 / 60.0); // builds the caches

	uint64_t allocs = 0;
	int64_t frames = 0;
	for (auto _ : state) {
		uint64_t before = Memory::get_alloc_count();
		player->advance(1.0 / 60.0);
		allocs += Memory::get_alloc_count() - before;
		frames++;
	}
	// The tracks really write: at 0.25 s property p is halfway to p + 1.
	player->seek(0.25, true);
	BenchAnimTarget *probe = Object::cast_to<BenchAnimTarget>(scene->get_node(NodePath("N57")));
	// For p = 3 the value halfway between keys 0 and 4 is 2, which a float holds exactly, so a
	// direct comparison works.
	if (!probe || probe->get_p(3) != 2.0f)
		state.SkipWithError("the animated properties were not written");
	state.counters["allocs/frame"] = frames ? (double)allocs / (double)frames : 0;
	state.counters["tracks"] = a->get_track_count();
	// The player and the targets are children of the scene and go with it; the animation is
	// released by its Ref.
	memdelete(scene);
}
BENCHMARK(BM_AnimationPlayer_1000ValueTracks)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
	OS_Linux *os = new OS_Linux;
	os->initialize_core();
	ObjectTypeDB::init();
	register_core_types();
	Globals *globals = memnew(Globals);
	register_scene_types();
	// BenchAnimTarget derives from Node, so it is registered after the scene types. The teardown
	// below runs in the reverse order of the set-up.
	ObjectTypeDB::register_type<BenchAnimTarget>();

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	unregister_scene_types();
	memdelete(globals);
	unregister_core_types();
	os->finalize_core();
	delete os;
	return 0;
}
