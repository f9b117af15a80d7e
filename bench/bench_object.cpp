// Object model speed: signal emission, deferred calls, object creation and
// counted handles, and method calls by name and by pointer, each interleaved
// with a baseline (libsigc++ and std::function fan-out, std::make_shared and
// std::shared_ptr, a direct virtual call, CPython running a loop of calls).

#include <benchmark/benchmark.h>

#include "bench/bench_pair.h"

#include <functional>
#include <memory>
#include <vector>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/reference.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"

#ifdef VX_BENCH_SIGC
#include <sigc++/sigc++.h>
#endif
#ifdef VX_BENCH_PYTHON
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#endif

// --- classes ----------------------------------------------------------------

class BSource : public Object {
	OBJ_TYPE(BSource, Object);

protected:
	static void _bind_methods() { ADD_SIGNAL(MethodInfo("two", PropertyInfo(Variant::INT, "a"), PropertyInfo(Variant::INT, "b"))); }
};

// The receiver for signals, queued calls and the plain C++ baselines alike. Adding to sum gives
// each delivery a visible effect, so the work can't be optimised away; a call with (1, 2) adds 3.
class BTarget : public Object {
	OBJ_TYPE(BTarget, Object);

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("on_two", "a", "b"), &BTarget::on_two); }

public:
	int64_t sum = 0;
	void on_two(int p_a, int p_b) { sum += p_a + p_b; }
};

// A six-deep chain; the method is bound at the root and called on the leaf.
class BDepth1 : public Object {
	OBJ_TYPE(BDepth1, Object);

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("add", "a", "b"), &BDepth1::add); }

public:
	int64_t acc = 0;
	// Virtual, so a call through the pointer bound here still reaches the override on the leaf,
	// just as a direct call through a BDepth1 pointer does.
	virtual int add(int p_a, int p_b) {
		acc += p_a;
		return p_a + p_b;
	}
};
class BDepth2 : public BDepth1 {
	OBJ_TYPE(BDepth2, BDepth1);

protected:
	static void _bind_methods() {}
};
class BDepth3 : public BDepth2 {
	OBJ_TYPE(BDepth3, BDepth2);

protected:
	static void _bind_methods() {}
};
class BDepth4 : public BDepth3 {
	OBJ_TYPE(BDepth4, BDepth3);

protected:
	static void _bind_methods() {}
};
class BDepth5 : public BDepth4 {
	OBJ_TYPE(BDepth5, BDepth4);

protected:
	static void _bind_methods() {}
};
class BDepth6 : public BDepth5 {
	OBJ_TYPE(BDepth6, BDepth5);

protected:
	static void _bind_methods() {}

public:
	// Adds p_b where the root adds p_a, so the two bodies differ: with (1, 2) acc grows by 2 here
	// and by 1 in the root, while both return 3.
	int add(int p_a, int p_b) override {
		acc += p_b;
		return p_a + p_b;
	}
};

class BRef : public Reference {
	OBJ_TYPE(BRef, Reference);

protected:
	static void _bind_methods() {}
};

// Baseline object for std::make_shared: one 64-bit field and a virtual destructor, so that it is
// polymorphic like the engine objects it is compared with.
struct PlainObj {
	int64_t a = 0;
	virtual ~PlainObj() {}
};

// --- set-up -----------------------------------------------------------------

static OS_Linux *bench_os = nullptr;
// Shared by the deferred and queue benchmarks, which flush it themselves. It exists from
// bench_setup until main deletes it.
static MessageQueue *bench_mq = nullptr;

// Must run before any benchmark. It brings up the OS core, the type database and the core types,
// then registers the classes with each parent ahead of its children, and makes the queue last.
static void bench_setup() {
	bench_os = new OS_Linux;
	bench_os->initialize_core();
	ObjectTypeDB::init();
	register_core_types();
	ObjectTypeDB::register_type<BSource>();
	ObjectTypeDB::register_type<BTarget>();
	ObjectTypeDB::register_type<BDepth1>();
	ObjectTypeDB::register_type<BDepth2>();
	ObjectTypeDB::register_type<BDepth3>();
	ObjectTypeDB::register_type<BDepth4>();
	ObjectTypeDB::register_type<BDepth5>();
	ObjectTypeDB::register_type<BDepth6>();
	ObjectTypeDB::register_type<BRef>();
	ObjectTypeDB::set_current_api(ObjectTypeDB::API_NONE);
	bench_mq = new MessageQueue(8 << 20); // room for 100,000 two-argument calls
}

// --- signal emission ----------------------------------------------------------
// Each engine emission interleaved with its baselines: a libsigc++ signal
// and a vector of std::function slots calling the same method.

struct EmitCase {
	// Owned by the case, like the targets, and freed in the destructor.
	BSource *src = memnew(BSource);
	std::vector<BTarget *> targets;
	// Built once here so that turning the text into a StringName isn't part of a timed emission.
	StringName sig = "two";
	Variant a = 1, b = 2;
	// Points at a and b of this same object. A copied EmitCase would keep pointing into the one it
	// was copied from, so cases are built in place and captured by reference.
	const Variant *args[2] = { &a, &b };
	std::vector<std::function<void(int, int)>> slots;
#ifdef VX_BENCH_SIGC
	sigc::signal<void(int, int)> sigc_signal;
#endif
	// Connects each target three ways where libsigc++ is built in: to the engine signal, as a
	// std::function slot and to the sigc signal. The flags affect only the engine connection. At
	// least one target is needed, because the destructor reads targets[0].
	explicit EmitCase(int p_targets, uint32_t p_flags = 0) {
		for (int i = 0; i < p_targets; i++) {
			BTarget *t = memnew(BTarget);
			targets.push_back(t);
			src->connect("two", t, "on_two", Vector<Variant>(), p_flags);
			// Holds a bare pointer, so the slot may be called only while this case is alive.
			slots.push_back([t](int p_a, int p_b) { t->on_two(p_a, p_b); });
#ifdef VX_BENCH_SIGC
			sigc_signal.connect(sigc::mem_fun(*t, &BTarget::on_two));
#endif
		}
	}
	~EmitCase() {
		// Makes the accumulated sum count as used, so the calls that fed it have to be carried
		// out.
		benchmark::DoNotOptimize(targets[0]->sum);
		// BTarget doesn't derive from sigc::trackable, so deleting it doesn't disconnect its sigc
		// slot. The slots still refer to the targets until the members are destroyed, and nothing
		// may emit in between.
		for (BTarget *t : targets)
			memdelete(t);
		memdelete(src);
	}
	void emit() { src->emit_signal(sig, args, 2); }
};

static void BM_Signal_Emit_VsStdFunction(benchmark::State &state) {
	EmitCase c((int)state.range(0));
	vx_bench_pair(
			state, 1000, [&]() { c.emit(); },
			[&]() {
				// Taken by reference, since copying a std::function could allocate and would be
				// timed too. With ten targets, one operation on either side means ten deliveries,
				// so the times are per emission and not per slot.
				for (auto &f : c.slots)
					f(1, 2); });
}
BENCHMARK(BM_Signal_Emit_VsStdFunction)->Arg(1)->Arg(10);

#ifdef VX_BENCH_SIGC
static void BM_Signal_Emit_VsSigc(benchmark::State &state) {
	EmitCase c((int)state.range(0));
	vx_bench_pair(
			state, 1000, [&]() { c.emit(); }, [&]() { c.sigc_signal.emit(1, 2); });
}
BENCHMARK(BM_Signal_Emit_VsSigc)->Arg(1)->Arg(10);
#endif

// Deferred emission: the emit queues the call, the flush runs it; the
// baselines queue the arguments and run the slot afterwards.
static void BM_Signal_DeferredEmitFlush_VsStdFunction(benchmark::State &state) {
	EmitCase c(1, Object::CONNECT_DEFERRED);
	BTarget *t = c.targets[0];
	std::vector<std::function<void()>> queue;
	queue.reserve(16);
	// Stands in for a deferred connection: it stores the call with its arguments copied by value,
	// because p_a and p_b are gone by the time the queue is run.
	std::function<void(int, int)> slot = [&queue, t](int p_a, int p_b) { queue.push_back([t, p_a, p_b]() { t->on_two(p_a, p_b); }); };
	vx_bench_pair(
			state, 1000, [&]() {
				c.emit();
				// Flushing after each emission means the queue carries one call at a time, so this
				// measures the full trip and not the gain from batching.
				bench_mq->flush(); },
			[&]() {
				slot(1, 2);
				for (auto &f : queue)
					f();
				// clear() keeps the reserved capacity, so the vector doesn't allocate again on the
				// next round.
				queue.clear(); });
}
BENCHMARK(BM_Signal_DeferredEmitFlush_VsStdFunction);

#ifdef VX_BENCH_SIGC
static void BM_Signal_DeferredEmitFlush_VsSigc(benchmark::State &state) {
	EmitCase c(1, Object::CONNECT_DEFERRED);
	std::vector<std::pair<int, int>> queue;
	queue.reserve(16);
	sigc::signal<void(int, int)> deferred;
	// This signal only records the arguments. The real delivery happens in the drain loop, through
	// the case's own sigc signal with its single target.
	deferred.connect([&queue](int p_a, int p_b) { queue.emplace_back(p_a, p_b); });
	vx_bench_pair(
			state, 1000, [&]() {
				c.emit();
				bench_mq->flush(); },
			[&]() {
				deferred.emit(1, 2);
				for (auto &p : queue)
					c.sigc_signal.emit(p.first, p.second);
				queue.clear(); });
}
BENCHMARK(BM_Signal_DeferredEmitFlush_VsSigc);
#endif

// --- message queue ------------------------------------------------------------

static void BM_MessageQueue_100k(benchmark::State &state) {
	BTarget *t = memnew(BTarget);
	// Messages are addressed by instance ID and not by pointer, so the target must live until the
	// flush has run.
	ObjectID id = t->get_instance_ID();
	StringName method = "on_two";
	Variant a = 1, b = 2;
	const Variant *args[2] = { &a, &b };
	uint64_t allocs = 0;
	for (auto _ : state) {
		// Sampled around both the pushes and the flush, so allocations made while queueing and
		// while delivering are counted together.
		uint64_t before = Memory::get_alloc_count();
		for (int i = 0; i < 100000; i++)
			bench_mq->push_call(id, method, args, 2);
		bench_mq->flush();
		allocs += Memory::get_alloc_count() - before;
	}
	state.SetItemsProcessed(state.iterations() * 100000);
	// The library divides the messages by the measured time and inverts the result, giving seconds
	// per message: 10,000,000 messages in 0.5 s come out as 5e-8, which is 50 ns.
	state.counters["ns_per_msg"] = benchmark::Counter(state.iterations() * 100000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	state.counters["allocs_per_msg"] = (double)allocs / (state.iterations() * 100000.0);
	benchmark::DoNotOptimize(t->sum);
	memdelete(t);
}
BENCHMARK(BM_MessageQueue_100k)->Unit(benchmark::kMillisecond);

// --- creation and counted handles ---------------------------------------------

static void BM_Object_NewDelete_VsMakeShared(benchmark::State &state) {
	vx_bench_pair(
			state, 2000, []() {
				Object *o = memnew(Object);
				benchmark::DoNotOptimize(o);
				memdelete(o); },
			[]() {
				std::shared_ptr<PlainObj> p = std::make_shared<PlainObj>();
				benchmark::DoNotOptimize(p.get()); });
}
BENCHMARK(BM_Object_NewDelete_VsMakeShared);

static void BM_Reference_NewRelease_VsMakeShared(benchmark::State &state) {
	vx_bench_pair(
			state, 2000, []() {
				// The handle is the only owner, so leaving the lambda drops the last reference and
				// frees the object within the timed part.
				Ref<BRef> r = memnew(BRef);
				benchmark::DoNotOptimize(r.ptr()); },
			[]() {
				std::shared_ptr<PlainObj> p = std::make_shared<PlainObj>();
				benchmark::DoNotOptimize(p.get()); });
}
BENCHMARK(BM_Reference_NewRelease_VsMakeShared);

static void BM_Ref_Copy_VsSharedPtr(benchmark::State &state) {
	Ref<BRef> r = memnew(BRef);
	std::shared_ptr<PlainObj> p = std::make_shared<PlainObj>();
	vx_bench_pair(
			state, 10000, [&]() {
				// The outer handle keeps the object alive, so a copy costs one count up and one
				// down and never a destruction. The shared_ptr side is arranged the same way.
				Ref<BRef> c = r;
				benchmark::DoNotOptimize(c.ptr()); },
			[&]() {
				std::shared_ptr<PlainObj> c = p;
				benchmark::DoNotOptimize(c.get()); });
}
BENCHMARK(BM_Ref_Copy_VsSharedPtr);

// --- method calls ---------------------------------------------------------------
// A two-argument method bound at the root of a six-deep chain and called on
// the leaf: by name with Variants, and through its pointer call with plain
// values, each against a direct virtual call.

static void BM_Call_ByName_VsDirectVirtual(benchmark::State &state) {
	// Held through the root type so that the baseline call below goes through virtual dispatch.
	BDepth1 *o = memnew(BDepth6);
	StringName method = "add";
	Variant a = 1, b = 2;
	const Variant *args[2] = { &a, &b };
	Variant::CallError ce;
	int x = 1, y = 2;
	vx_bench_pair(
			state, 10000, [&]() {
				Variant r = o->call(method, args, 2, ce);
				benchmark::DoNotOptimize(r); },
			[&]() {
				// Makes the compiler forget which object o points to. Otherwise it could see that
				// it is a BDepth6 and replace the virtual call with a direct or inlined one.
				benchmark::DoNotOptimize(o);
				int r = o->add(x, y);
				benchmark::DoNotOptimize(r); });
	memdelete(o);
}
BENCHMARK(BM_Call_ByName_VsDirectVirtual);

static void BM_Call_PtrCall_VsDirectVirtual(benchmark::State &state) {
	BDepth1 *o = memnew(BDepth6);
	// Looked up once, outside the timing, so only the call itself is measured. The search starts
	// from the leaf's type name although the method is bound at the root.
	MethodBind *mb = ObjectTypeDB::get_method(o->get_type_name(), "add");
	int a = 1, b = 2, r = 0;
	// Addresses of plain ints, with no Variant involved, so their types have to match the
	// parameters of add, and r its return type.
	const void *args[2] = { &a, &b };
	vx_bench_pair(
			state, 10000, [&]() {
				mb->ptrcall(o, args, &r);
				benchmark::DoNotOptimize(r); },
			[&]() {
				benchmark::DoNotOptimize(o);
				int v = o->add(a, b);
				benchmark::DoNotOptimize(v); });
	memdelete(o);
}
BENCHMARK(BM_Call_PtrCall_VsDirectVirtual);

#ifdef VX_BENCH_PYTHON
// The same call made by CPython running source that makes it: a loop of
// calls on the leaf of a six-deep class chain with the method on the root.
static void BM_Call_ByName_VsCPython(benchmark::State &state) {
	const char *code =
			"class D1:\n"
			"    def __init__(self):\n"
			"        self.acc = 0\n"
			"    def add(self, a, b):\n"
			"        self.acc += a\n"
			"        return a + b\n"
			"class D2(D1): pass\n"
			"class D3(D2): pass\n"
			"class D4(D3): pass\n"
			"class D5(D4): pass\n"
			"class D6(D5): pass\n"
			"obj = D6()\n"
			"def calls(n):\n"
			"    s = 0\n"
			"    for i in range(n):\n"
			"        s = obj.add(1, 2)\n"
			"    return s\n";
	PyObject *globals = PyDict_New();
	// A new dictionary has no builtins, and the source needs them for its class statements and
	// range. PyEval_GetBuiltins returns a borrowed reference, so there is nothing to release here.
	PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
	PyObject *res = PyRun_String(code, Py_file_input, globals, globals);
	Py_XDECREF(res);
	// Also a borrowed reference: calls stays valid only as long as globals holds it, which is why
	// globals is released after the last run.
	PyObject *calls = PyDict_GetItemString(globals, "calls");
	Object *o = memnew(BDepth6);
	StringName method = "add";
	Variant a = 1, b = 2;
	const Variant *args[2] = { &a, &b };
	Variant::CallError ce;
	// The two loops sit on their own sides of the language border: C++ loops over o->call, while
	// Python runs its n calls inside one PyObject_CallFunction. Entering the interpreter is
	// therefore paid once per batch and not once per call.
	vx_bench_pair_n(
			state, 10000, [&](int n) {
				for (int i = 0; i < n; i++) {
					Variant r = o->call(method, args, 2, ce);
					benchmark::DoNotOptimize(r);
				} },
			[&](int n) {
				PyObject *r = PyObject_CallFunction(calls, "i", n);
				benchmark::DoNotOptimize(r);
				Py_XDECREF(r); });
	memdelete(o);
	Py_DECREF(globals);
}
BENCHMARK(BM_Call_ByName_VsCPython);
#endif

int main(int argc, char **argv) {
	bench_setup();
#ifdef VX_BENCH_PYTHON
	// The interpreter has to be running before the CPython benchmark builds its classes, and it is
	// shut down only after the last run.
	Py_Initialize();
#endif
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
#ifdef VX_BENCH_PYTHON
	Py_Finalize();
#endif
	// The queue and the OS were made with plain new, so they are released with delete and not
	// memdelete. The queue goes first, while the core types are still registered.
	delete bench_mq;
	unregister_core_types();
	bench_os->finalize_core();
	delete bench_os;
	return 0;
}
