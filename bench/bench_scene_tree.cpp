// Scene tree speed: one idle frame over 1,000 to 100,000 processing nodes
// with empty native handlers (its heap allocations reported as a counter,
// zero in the steady state), and interleaved with a raw loop of virtual
// calls over a vector of the same nodes.

#include <benchmark/benchmark.h>

#include "bench/bench_pair.h"

#include <vector>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"


class BNode : public Node {
	OBJ_TYPE(BNode, Node);

public:
	uint64_t processed = 0;
	// Kept out of line, so the baseline makes a real call per node.
	virtual void process_raw() __attribute__((noinline)) { processed++; }

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PROCESS)
			processed++;
	}
};

struct Engine {
	OS_Linux os;
	Globals *globals = nullptr;
	MessageQueue *queue = nullptr;
	Engine() {
		os.initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<BNode>();
	}
	~Engine() {
		unregister_scene_types();
		memdelete(queue);
		memdelete(globals);
		unregister_core_types();
		os.finalize_core();
	}
};

static Engine *engine() {
	static Engine e;
	return &e;
}

// 100 branches of p_count / 100 nodes each under the root, all processing.
struct BigTree {
	SceneTree *tree;
	std::vector<BNode *> nodes;
	explicit BigTree(int p_count) {
		engine();
		tree = memnew(SceneTree);
		tree->init();
		nodes.reserve(p_count);
		for (int b = 0; b < 100; b++) {
			BNode *branch = memnew(BNode);
			branch->set_name("b" + itos(b));
			tree->get_root()->add_child(branch);
			for (int i = 1; i < p_count / 100; i++) {
				BNode *leaf = memnew(BNode);
				leaf->set_name("n" + itos(i));
				branch->add_child(leaf);
				nodes.push_back(leaf);
			}
			nodes.push_back(branch);
		}
		for (BNode *n : nodes)
			n->set_process(true);
		// The first frame sorts the group and settles the caches.
		tree->idle(0.016f);
		MessageQueue::get_singleton()->flush();
	}
	~BigTree() {
		tree->finish();
		memdelete(tree);
	}
};

static void BM_SceneTreeIdleFrame(benchmark::State &state) {
	BigTree t((int)state.range(0));
	uint64_t frames = 0;
	uint64_t allocs = 0;
	for (auto _ : state) {
		uint64_t before = Memory::get_alloc_count();
		t.tree->idle(0.016f);
		allocs += Memory::get_alloc_count() - before;
		frames++;
	}
	state.counters["allocs_per_frame"] = frames ? (double)allocs / (double)frames : 0.0;
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SceneTreeIdleFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The frame interleaved with a raw loop of virtual calls over the same
// nodes; per node.
static void BM_SceneTreeIdleFrame_VsRawVirtualLoop(benchmark::State &state) {
	BigTree t((int)state.range(0));
	std::vector<BNode *> nodes = t.nodes;
	vx_bench_pair_n(
			state, (int)state.range(0), [&](int) { t.tree->idle(0.016f); },
			[&](int) {
				for (BNode *n : nodes)
					n->process_raw();
				benchmark::ClobberMemory(); });
}
BENCHMARK(BM_SceneTreeIdleFrame_VsRawVirtualLoop)->Arg(1000)->Arg(10000)->Arg(100000);

BENCHMARK_MAIN();
