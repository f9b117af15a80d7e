// VXScript calls from native code:
//  - an empty script method called from C++ (Object::call and the script
//    instance's call), in ns per call;
//  - an idle frame of 10,000 nodes whose script has an empty `_process`,
//    against the same frame with native handlers, timed in alternating
//    batches (the "ratio" counter: scripted frame / native frame).

#include <benchmark/benchmark.h>

#include "bench/bench_pair.h"

#include <vector>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "core/script_language.h"
#include "modules/vxscript/vx_script.h"
#include "platform/linux/os_linux.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"

class BCNode : public Node {
	OBJ_TYPE(BCNode, Node);

public:
	uint64_t processed = 0;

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
		register_vxscript_types();
		ScriptServer::init_languages();
		ObjectTypeDB::register_type<BCNode>();
	}
	~Engine() {
		unregister_vxscript_types();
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

static Ref<VXScript> compile(const char *p_source) {
	engine();
	Ref<VXScript> s = memnew(VXScript);
	s->set_source_code(String::utf8(p_source));
	if (s->reload() != OK) {
		fprintf(stderr, "bench_vxscript_calls: the script does not compile\n");
		abort();
	}
	return s;
}

// ---------------------------------------------------------------------------
// An empty method called from native code.

struct ScriptedObject {
	Ref<VXScript> script;
	Object *obj = nullptr;
	ScriptedObject() {
		script = compile("extends Object\nfunc f():\n\tpass\nfunc g(a, b):\n\tpass\n");
		obj = memnew(Object);
		obj->set_script(script.get_ref_ptr());
	}
	~ScriptedObject() {
		memdelete(obj);
	}
};

static void BM_VXEmptyMethodFromNative_ObjectCall(benchmark::State &state) {
	ScriptedObject s;
	StringName f = "f";
	Variant::CallError ce;
	for (auto _ : state) {
		Variant r = s.obj->call(f, nullptr, 0, ce);
		benchmark::DoNotOptimize(r);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VXEmptyMethodFromNative_ObjectCall);

static void BM_VXEmptyMethodFromNative_TwoArguments(benchmark::State &state) {
	ScriptedObject s;
	StringName g = "g";
	Variant a = 1, b = 2.5;
	const Variant *args[2] = { &a, &b };
	Variant::CallError ce;
	for (auto _ : state) {
		Variant r = s.obj->call(g, args, 2, ce);
		benchmark::DoNotOptimize(r);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VXEmptyMethodFromNative_TwoArguments);

static void BM_VXEmptyMethodFromNative_ScriptInstance(benchmark::State &state) {
	ScriptedObject s;
	StringName f = "f";
	ScriptInstance *si = s.obj->get_script_instance();
	Variant::CallError ce;
	for (auto _ : state) {
		Variant r = si->call(f, nullptr, 0, ce);
		benchmark::DoNotOptimize(r);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VXEmptyMethodFromNative_ScriptInstance);

// ---------------------------------------------------------------------------
// An idle frame: 100 branches of p_count / 100 processing nodes each.

struct ProcessTree {
	SceneTree *tree;
	ProcessTree(int p_count, const Ref<VXScript> &p_script) {
		engine();
		tree = memnew(SceneTree);
		tree->init();
		std::vector<Node *> nodes;
		for (int b = 0; b < 100; b++) {
			Node *branch = p_script.is_valid() ? memnew(Node) : memnew(BCNode);
			branch->set_name("b" + itos(b));
			tree->get_root()->add_child(branch);
			nodes.push_back(branch);
			for (int i = 1; i < p_count / 100; i++) {
				Node *leaf = p_script.is_valid() ? memnew(Node) : memnew(BCNode);
				leaf->set_name("n" + itos(i));
				branch->add_child(leaf);
				nodes.push_back(leaf);
			}
		}
		for (Node *n : nodes) {
			if (p_script.is_valid())
				n->set_script(p_script.get_ref_ptr());
			n->set_process(true);
		}
		// The first frame sorts the group and settles the caches.
		tree->idle(0.016f);
		MessageQueue::get_singleton()->flush();
	}
	~ProcessTree() {
		tree->finish();
		memdelete(tree);
	}
};

static void BM_VXIdleFrame_ScriptProcessVsNative(benchmark::State &state) {
	Ref<VXScript> s = compile("extends Node\nfunc _process(delta):\n\tpass\n");
	ProcessTree scripted((int)state.range(0), s);
	ProcessTree native((int)state.range(0), Ref<VXScript>());
	vx_bench_pair_n(
			state, 1, [&](int) { scripted.tree->idle(0.016f); },
			[&](int) { native.tree->idle(0.016f); });
}
BENCHMARK(BM_VXIdleFrame_ScriptProcessVsNative)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The floor of the scripted frame: the same `_process` calls made straight
// on the script instances (no tree walk, no notification), against the
// native idle frame.
static void BM_VXIdleFrame_ScriptCallsAloneVsNative(benchmark::State &state) {
	Ref<VXScript> s = compile("extends Node\nfunc _process(delta):\n\tpass\n");
	ProcessTree scripted((int)state.range(0), s);
	ProcessTree native((int)state.range(0), Ref<VXScript>());
	std::vector<ScriptInstance *> instances;
	List<Node *> members;
	scripted.tree->get_nodes_in_group("idle_process", &members);
	for (List<Node *>::Element *E = members.front(); E; E = E->next()) {
		if (E->get()->get_script_instance()) // the tree's own processing nodes have none
			instances.push_back(E->get()->get_script_instance());
	}
	StringName process = "_process";
	vx_bench_pair_n(
			state, 1, [&](int) {
				Variant time = 0.016f;
				const Variant *args[1] = { &time };
				for (ScriptInstance *si : instances)
					si->call_multilevel(process, args, 1); },
			[&](int) { native.tree->idle(0.016f); });
}
BENCHMARK(BM_VXIdleFrame_ScriptCallsAloneVsNative)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
