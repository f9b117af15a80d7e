// Node tree costs: adding and removing many same-named children under one
// parent, and propagating a notification through a large tree compared with
// a plain loop of virtual calls over the same nodes.

#include <benchmark/benchmark.h>

#include "bench/bench_pair.h"

#include <vector>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "scene/main/node.h"
#include "scene/register_scene_types.h"

// A node whose notification handler and whose plain virtual method do the
// same small amount of work.
class BenchNode : public Node {
	OBJ_TYPE(BenchNode, Node);

protected:
	void _notification(int p_what) {
		if (p_what == 9000)
			hits++;
	}
	static void _bind_methods() {}

public:
	int64_t hits = 0;
	virtual void bench_hit(int p_what) {
		if (p_what == 9000)
			hits++;
	}
};

enum {
	CHILD_COUNT = 10000,
	TREE_SIZE = 100000,
	TREE_FANOUT = 10,
};

// --- adding and removing ----------------------------------------------------

static void _add_children(Node *p_parent, std::vector<Node *> &r_children, bool p_legible) {
	for (int i = 0; i < CHILD_COUNT; i++) {
		Node *n = r_children[i];
		p_parent->add_child(n, p_legible);
	}
}

static std::vector<Node *> _make_bullets() {
	std::vector<Node *> children(CHILD_COUNT);
	for (int i = 0; i < CHILD_COUNT; i++) {
		children[i] = memnew(Node);
		children[i]->set_name("Bullet");
	}
	return children;
}

// Times the adds only (the children are removed, from the last, untimed).
static void BM_AddChildren(benchmark::State &state) {
	bool legible = state.range(0) != 0;
	Node *parent = memnew(Node);
	std::vector<Node *> children = _make_bullets();
	for (auto _ : state) {
		_add_children(parent, children, legible);
		state.PauseTiming();
		for (int i = CHILD_COUNT - 1; i >= 0; i--) {
			parent->remove_child(children[i]);
			children[i]->set_name("Bullet");
		}
		state.ResumeTiming();
	}
	for (Node *n : children)
		memdelete(n);
	memdelete(parent);
	state.SetItemsProcessed(state.iterations() * CHILD_COUNT);
	state.SetLabel(legible ? "legible names" : "generated names");
}
BENCHMARK(BM_AddChildren)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Times the removals only; range(0): 0 removes from the last child, 1 from
// the first (every later child is renumbered).
static void BM_RemoveChildren(benchmark::State &state) {
	bool from_front = state.range(0) != 0;
	Node *parent = memnew(Node);
	std::vector<Node *> children = _make_bullets();
	for (auto _ : state) {
		state.PauseTiming();
		_add_children(parent, children, false);
		state.ResumeTiming();
		if (from_front) {
			for (int i = 0; i < CHILD_COUNT; i++)
				parent->remove_child(children[i]);
		} else {
			for (int i = CHILD_COUNT - 1; i >= 0; i--)
				parent->remove_child(children[i]);
		}
		state.PauseTiming();
		for (Node *n : children)
			n->set_name("Bullet");
		state.ResumeTiming();
	}
	for (Node *n : children)
		memdelete(n);
	memdelete(parent);
	state.SetItemsProcessed(state.iterations() * CHILD_COUNT);
	state.SetLabel(from_front ? "first to last" : "last to first");
}
BENCHMARK(BM_RemoveChildren)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// --- propagation ------------------------------------------------------------

struct BenchTree {
	BenchNode *root = nullptr;
	std::vector<BenchNode *> preorder;

	BenchTree() {
		// Breadth-first fill with a fixed fan-out.
		std::vector<BenchNode *> all;
		all.reserve(TREE_SIZE);
		root = memnew(BenchNode);
		root->set_name("root");
		all.push_back(root);
		for (int i = 1; i < TREE_SIZE; i++) {
			BenchNode *n = memnew(BenchNode);
			n->set_name("n" + itos(i));
			all[(i - 1) / TREE_FANOUT]->add_child(n);
			all.push_back(n);
		}
		preorder.reserve(TREE_SIZE);
		_collect(root);
	}
	void _collect(BenchNode *p_node) {
		preorder.push_back(p_node);
		for (int i = 0; i < p_node->get_child_count(); i++)
			_collect(static_cast<BenchNode *>(p_node->get_child(i)));
	}
	~BenchTree() { memdelete(root); }
};

// Made on first use, after the add/remove runs: its 100,000 names would
// otherwise crowd the name table those runs intern into.
static BenchTree *bench_tree = nullptr;

static void _ensure_tree() {
	if (!bench_tree)
		bench_tree = new BenchTree;
}

static void BM_PropagateNotification(benchmark::State &state) {
	_ensure_tree();
	for (auto _ : state)
		bench_tree->root->propagate_notification(9000);
	benchmark::DoNotOptimize(bench_tree->root->hits);
	state.SetItemsProcessed(state.iterations() * TREE_SIZE);
}
BENCHMARK(BM_PropagateNotification)->Unit(benchmark::kMicrosecond);

// The same delivery (Object::notification, which dispatches through the
// class chain) over a flat list of the nodes, interleaved with the walk: the
// cost of the walk itself is the difference. Per node.
static void BM_PropagateNotification_VsPlainNotificationLoop(benchmark::State &state) {
	_ensure_tree();
	BenchNode *const *nodes = bench_tree->preorder.data();
	const int count = (int)bench_tree->preorder.size();
	vx_bench_pair_n(
			state, count, [&](int) { bench_tree->root->propagate_notification(9000); },
			[&](int n) {
				for (int i = 0; i < n; i++)
					nodes[i]->notification(9000);
				benchmark::ClobberMemory(); });
}
BENCHMARK(BM_PropagateNotification_VsPlainNotificationLoop);

// The floor: one bare virtual call per node.
static void BM_PropagateNotification_VsPlainVirtualLoop(benchmark::State &state) {
	_ensure_tree();
	BenchNode *const *nodes = bench_tree->preorder.data();
	const int count = (int)bench_tree->preorder.size();
	vx_bench_pair_n(
			state, count, [&](int) { bench_tree->root->propagate_notification(9000); },
			[&](int n) {
				for (int i = 0; i < n; i++)
					nodes[i]->bench_hit(9000);
				benchmark::ClobberMemory(); });
}
BENCHMARK(BM_PropagateNotification_VsPlainVirtualLoop);

// --- set-up -----------------------------------------------------------------

int main(int argc, char **argv) {
	OS_Linux *os = new OS_Linux;
	os->initialize_core();
	ObjectTypeDB::init();
	register_core_types();
	Globals *globals = memnew(Globals);
	register_scene_types();
	ObjectTypeDB::register_type<BenchNode>();

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	delete bench_tree;
	unregister_scene_types();
	memdelete(globals);
	unregister_core_types();
	os->finalize_core();
	delete os;
	return 0;
}
