// Object model speed: signal emission, deferred calls, object creation and
// counted handles, and method calls by name and by pointer, each next to a
// baseline (libsigc++ and std::function fan-out, std::make_shared, a direct
// virtual call, CPython's method call).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

class BTarget : public Object {
	OBJ_TYPE(BTarget, Object);

protected:
	// connect() and push_call() name this method by the string "on_two", so the bound name has to
	// match the one used in the runs below.
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("on_two", "a", "b"), &BTarget::on_two); }

public:
	int64_t sum = 0;
	// Each run passes 1 and 2, so every delivery adds 3. The runs read sum after their loops to
	// keep the work observable.
	void on_two(int p_a, int p_b) { sum += p_a + p_b; }
};

// A six-deep chain; the method is bound at the root and called on the leaf.
class BDepth1 : public Object {
	OBJ_TYPE(BDepth1, Object);

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("add", "a", "b"), &BDepth1::add); }

public:
	int64_t acc = 0;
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
	// Adds p_b where the root adds p_a, so the two bodies differ: with arguments 1 and 2, acc
	// grows by 2 here and by 1 in the root, while both return 3. The binding holds a pointer to
	// the virtual root method, which resolves to this override on a BDepth6.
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

// The std::make_shared baseline: one 64-bit field plus a virtual destructor, so it carries a
// vtable pointer as a polymorphic engine object does.
struct PlainObj {
	int64_t a = 0;
	virtual ~PlainObj() {}
};

// --- set-up -----------------------------------------------------------------

static OS_Linux *bench_os = nullptr;
static MessageQueue *bench_mq = nullptr;

// Runs before any benchmark, because they create instances of these classes and look methods up by
// name. The type database is initialised before anything is registered, and each class in the
// BDepth chain is registered after its base.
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
	// BM_MessageQueue_100k queues all its calls before a single flush, so the size has to hold
	// them together: 8 << 20 is 8,388,608, or about 83 for each of 100,000 calls. Raise it if that
	// run queues more.
	bench_mq = new MessageQueue(8 << 20); // room for 100,000 two-argument calls
}

// --- signal emission ----------------------------------------------------------

static void BM_Signal_Emit(benchmark::State &state) {
	// The number of connected targets. The reported time is per emission, not per target, so with
	// 10 it covers ten deliveries.
	const int n = (int)state.range(0);
	BSource *src = memnew(BSource);
	std::vector<BTarget *> targets;
	for (int i = 0; i < n; i++) {
		targets.push_back(memnew(BTarget));
		src->connect("two", targets.back(), "on_two");
	}
	// The name and the argument array are built once, outside the loop, so only the emission is
	// timed.
	StringName sig = "two";
	Variant a = 1, b = 2;
	const Variant *args[2] = { &a, &b };
	for (auto _ : state)
		src->emit_signal(sig, args, 2);
	// Reads the first target, so n must be at least 1.
	benchmark::DoNotOptimize(targets[0]->sum);
	for (BTarget *t : targets)
		memdelete(t);
	memdelete(src);
}
BENCHMARK(BM_Signal_Emit)->Arg(1)->Arg(10);

#ifdef VX_BENCH_SIGC
static void BM_Signal_Sigc(benchmark::State &state) {
	const int n = (int)state.range(0);
	sigc::signal<void(int, int)> sig;
	std::vector<BTarget *> targets;
	for (int i = 0; i < n; i++) {
		targets.push_back(memnew(BTarget));
		// The slot holds a plain reference to the target, so the targets are deleted only after
		// the last emit.
		sig.connect(sigc::mem_fun(*targets.back(), &BTarget::on_two));
	}
	for (auto _ : state)
		sig.emit(1, 2);
	benchmark::DoNotOptimize(targets[0]->sum);
	for (BTarget *t : targets)
		memdelete(t);
}
BENCHMARK(BM_Signal_Sigc)->Arg(1)->Arg(10);
#endif

static void BM_Signal_StdFunction(benchmark::State &state) {
	const int n = (int)state.range(0);
	std::vector<std::function<void(int, int)>> slots;
	std::vector<BTarget *> targets;
	for (int i = 0; i < n; i++) {
		BTarget *t = memnew(BTarget);
		targets.push_back(t);
		// Captures the pointer by value. Capturing the loop's local t by reference would leave the
		// slot dangling once this pass ends.
		slots.push_back([t](int p_a, int p_b) { t->on_two(p_a, p_b); });
	}
	for (auto _ : state) {
		for (auto &f : slots)
			f(1, 2);
	}
	benchmark::DoNotOptimize(targets[0]->sum);
	for (BTarget *t : targets)
		memdelete(t);
}
BENCHMARK(BM_Signal_StdFunction)->Arg(1)->Arg(10);

// Deferred emission: the emit queues the call, the flush runs it.
static void BM_Signal_DeferredEmitFlush(benchmark::State &state) {
	BSource *src = memnew(BSource);
	BTarget *t = memnew(BTarget);
	// The empty vector means no extra bound arguments; it is passed only to reach the flags
	// parameter.
	src->connect("two", t, "on_two", Vector<Variant>(), Object::CONNECT_DEFERRED);
	StringName sig = "two";
	Variant a = 1, b = 2;
	const Variant *args[2] = { &a, &b };
	for (auto _ : state) {
		src->emit_signal(sig, args, 2);
		// Flushing in each pass runs the call just queued, so the time covers both halves and the
		// queue doesn't fill up over many iterations.
		bench_mq->flush();
	}
	benchmark::DoNotOptimize(t->sum);
	memdelete(t);
	memdelete(src);
}
BENCHMARK(BM_Signal_DeferredEmitFlush);

#ifdef VX_BENCH_SIGC
// The baseline for the deferred case: a sigc slot queued and then run.
static void BM_Signal_DeferredSigc(benchmark::State &state) {
	BTarget *t = memnew(BTarget);
	sigc::signal<void(int, int)> sig;
	std::vector<std::pair<int, int>> queue;
	// One entry is queued per pass and clear() keeps the capacity, so the vector doesn't
	// reallocate inside the timed loop.
	queue.reserve(16);
	sigc::signal<void(int, int)> deferred;
	deferred.connect([&queue](int p_a, int p_b) { queue.emplace_back(p_a, p_b); });
	sig.connect(sigc::mem_fun(*t, &BTarget::on_two));
	for (auto _ : state) {
		deferred.emit(1, 2);
		for (auto &p : queue)
			sig.emit(p.first, p.second);
		queue.clear();
	}
	benchmark::DoNotOptimize(t->sum);
	memdelete(t);
}
BENCHMARK(BM_Signal_DeferredSigc);
#endif

static void BM_Signal_DeferredStdFunction(benchmark::State &state) {
	BTarget *t = memnew(BTarget);
	std::vector<std::function<void()>> queue;
	queue.reserve(16);
	// The outer function stands for the connection, the inner closure for the queued call. The
	// closure copies t and both integers, since p_a and p_b are gone by the time the queue is run.
	std::function<void(int, int)> slot = [&queue, t](int p_a, int p_b) { queue.push_back([t, p_a, p_b]() { t->on_two(p_a, p_b); }); };
	for (auto _ : state) {
		slot(1, 2);
		for (auto &f : queue)
			f();
		queue.clear();
	}
	benchmark::DoNotOptimize(t->sum);
	memdelete(t);
}
BENCHMARK(BM_Signal_DeferredStdFunction);

// --- message queue ------------------------------------------------------------

static void BM_MessageQueue_100k(benchmark::State &state) {
	BTarget *t = memnew(BTarget);
	// Calls are queued against the instance ID rather than the pointer.
	ObjectID id = t->get_instance_ID();
	StringName method = "on_two";
	Variant a = 1, b = 2;
	const Variant *args[2] = { &a, &b };
	uint64_t allocs = 0;
	for (auto _ : state) {
		// Brackets both the pushes and the flush, so allocations made while queuing and while
		// delivering are both counted.
		uint64_t before = Memory::get_alloc_count();
		for (int i = 0; i < 100000; i++)
			bench_mq->push_call(id, method, args, 2);
		bench_mq->flush();
		allocs += Memory::get_alloc_count() - before;
	}
	state.SetItemsProcessed(state.iterations() * 100000);
	// A rate divides the count by the measured time, and the invert flag turns that into time per
	// message: 1,000,000 messages in 0.05 s are 20,000,000 per second, inverted 5e-8 s, or 50 ns.
	state.counters["ns_per_msg"] = benchmark::Counter(state.iterations() * 100000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	state.counters["allocs_per_msg"] = (double)allocs / (state.iterations() * 100000.0);
	benchmark::DoNotOptimize(t->sum);
	memdelete(t);
}
BENCHMARK(BM_MessageQueue_100k)->Unit(benchmark::kMillisecond);

// --- creation and counted handles ---------------------------------------------

static void BM_Object_NewDelete(benchmark::State &state) {
	for (auto _ : state) {
		Object *o = memnew(Object);
		benchmark::DoNotOptimize(o);
		memdelete(o);
	}
}
BENCHMARK(BM_Object_NewDelete);

static void BM_Reference_NewRelease(benchmark::State &state) {
	for (auto _ : state) {
		// The handle leaves scope at the end of the pass, so the release is timed along with the
		// creation and no memdelete is needed.
		Ref<BRef> r = memnew(BRef);
		benchmark::DoNotOptimize(r.ptr());
	}
}
BENCHMARK(BM_Reference_NewRelease);

static void BM_MakeShared_NewRelease(benchmark::State &state) {
	for (auto _ : state) {
		std::shared_ptr<PlainObj> p = std::make_shared<PlainObj>();
		benchmark::DoNotOptimize(p.get());
	}
}
BENCHMARK(BM_MakeShared_NewRelease);

// The two above, interleaved: short batches of each alternate within one
// run, so both see the same machine (this figure moves by up to 2x between
// runs on a shared host). The counters are the medians of the batch times
// and their ratio.
template <class A, class B>
static void _interleaved(benchmark::State &state, A p_a, B p_b) {
	// Spreads the cost of the clock reads over 2000 calls. One benchmark iteration therefore runs
	// 4000 operations, 2000 of each kind, so the per-operation figures are in the counters and not
	// in the reported time.
	const int batch = 2000;
	std::vector<double> ta, tb;
	for (auto _ : state) {
		auto t0 = std::chrono::steady_clock::now();
		for (int i = 0; i < batch; i++)
			p_a();
		auto t1 = std::chrono::steady_clock::now();
		for (int i = 0; i < batch; i++)
			p_b();
		auto t2 = std::chrono::steady_clock::now();
		ta.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / batch);
		tb.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / batch);
	}
	std::sort(ta.begin(), ta.end());
	std::sort(tb.begin(), tb.end());
	// Takes the middle element after sorting, the upper one for an even count: with 4 batches,
	// index 2, the third smallest. It needs at least one pass. A median keeps a few disturbed
	// batches from shifting the result.
	double ma = ta[ta.size() / 2], mb = tb[tb.size() / 2];
	state.counters["engine_ns"] = ma;
	state.counters["baseline_ns"] = mb;
	// Above 1 means the engine side is slower: 30 ns against 20 ns gives 1.5.
	state.counters["ratio"] = ma / mb;
}

static void BM_Object_NewDelete_VsMakeShared(benchmark::State &state) {
	// Argument order matters: the first callable is reported as engine_ns, the second as
	// baseline_ns.
	_interleaved(
			state, []() {
				Object *o = memnew(Object);
				benchmark::DoNotOptimize(o);
				memdelete(o); },
			[]() {
				std::shared_ptr<PlainObj> p = std::make_shared<PlainObj>();
				benchmark::DoNotOptimize(p.get()); });
}
BENCHMARK(BM_Object_NewDelete_VsMakeShared);

static void BM_Reference_NewRelease_VsMakeShared(benchmark::State &state) {
	_interleaved(
			state, []() {
				Ref<BRef> r = memnew(BRef);
				benchmark::DoNotOptimize(r.ptr()); },
			[]() {
				std::shared_ptr<PlainObj> p = std::make_shared<PlainObj>();
				benchmark::DoNotOptimize(p.get()); });
}
BENCHMARK(BM_Reference_NewRelease_VsMakeShared);

static void BM_Ref_Copy(benchmark::State &state) {
	// Holds its own count for the whole loop, so each pass only raises and lowers the count and
	// doesn't free the object.
	Ref<BRef> r = memnew(BRef);
	for (auto _ : state) {
		Ref<BRef> c = r;
		benchmark::DoNotOptimize(c.ptr());
	}
}
BENCHMARK(BM_Ref_Copy);

static void BM_SharedPtr_Copy(benchmark::State &state) {
	std::shared_ptr<PlainObj> p = std::make_shared<PlainObj>();
	for (auto _ : state) {
		std::shared_ptr<PlainObj> c = p;
		benchmark::DoNotOptimize(c.get());
	}
}
BENCHMARK(BM_SharedPtr_Copy);

// --- method calls ---------------------------------------------------------------

static void BM_Call_ByName(benchmark::State &state) {
	Object *o = memnew(BDepth6);
	StringName method = "add";
	Variant a = 1, b = 2;
	const Variant *args[2] = { &a, &b };
	Variant::CallError ce;
	for (auto _ : state) {
		// The full dynamic path: the method is found by name on each call, and arguments and
		// result travel as Variants.
		Variant r = o->call(method, args, 2, ce);
		benchmark::DoNotOptimize(r);
	}
	memdelete(o);
}
BENCHMARK(BM_Call_ByName);

static void BM_Call_PtrCall(benchmark::State &state) {
	Object *o = memnew(BDepth6);
	// Looked up once, outside the loop, so the name search is not timed. The leaf's type name is
	// given although the method is bound on BDepth1.
	MethodBind *mb = ObjectTypeDB::get_method(o->get_type_name(), "add");
	int a = 1, b = 2, r = 0;
	// Raw pointers to the values, with no Variant in between, so the types of a, b and r must
	// match the int parameters and result of add().
	const void *args[2] = { &a, &b };
	for (auto _ : state) {
		mb->ptrcall(o, args, &r);
		benchmark::DoNotOptimize(r);
	}
	memdelete(o);
}
BENCHMARK(BM_Call_PtrCall);

static void BM_Call_DirectVirtual(benchmark::State &state) {
	BDepth1 *o = memnew(BDepth6);
	int a = 1, b = 2;
	for (auto _ : state) {
		// Hides where the pointer came from, so the compiler can't see that it is a BDepth6 and
		// replace the virtual call with a direct or inlined one.
		benchmark::DoNotOptimize(o);
		int r = o->add(a, b);
		benchmark::DoNotOptimize(r);
	}
	memdelete(o);
}
BENCHMARK(BM_Call_DirectVirtual);

#ifdef VX_BENCH_PYTHON
static void BM_Call_CPython(benchmark::State &state) {
	// a six-deep class chain with the method on the root, called on the leaf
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
			"obj = D6()\n";
	PyObject *globals = PyDict_New();
	// The class statements in the script need the builtins. PyEval_GetBuiltins returns a borrowed
	// reference, so there is nothing to release here.
	PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
	PyObject *res = PyRun_String(code, Py_file_input, globals, globals);
	Py_XDECREF(res);
	// Borrowed from globals, so obj is not released below and globals has to stay alive until the
	// loop is done.
	PyObject *obj = PyDict_GetItemString(globals, "obj");
	PyObject *name = PyUnicode_InternFromString("add");
	PyObject *a = PyLong_FromLong(1);
	PyObject *b = PyLong_FromLong(2);
	for (auto _ : state) {
		// NULL ends the argument list. The call returns a new reference, which is dropped in each
		// pass so results don't pile up.
		PyObject *r = PyObject_CallMethodObjArgs(obj, name, a, b, NULL);
		benchmark::DoNotOptimize(r);
		Py_XDECREF(r);
	}
	Py_DECREF(a);
	Py_DECREF(b);
	Py_DECREF(name);
	Py_DECREF(globals);
}
BENCHMARK(BM_Call_CPython);
#endif

// A hand-written main instead of BENCHMARK_MAIN, because the engine, and Python when enabled, must
// be running before the benchmarks start.
int main(int argc, char **argv) {
	bench_setup();
#ifdef VX_BENCH_PYTHON
	Py_Initialize();
#endif
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
#ifdef VX_BENCH_PYTHON
	Py_Finalize();
#endif
	// Tear-down mirrors bench_setup in reverse: the queue goes first, then the core types, and the
	// OS object last.
	delete bench_mq;
	unregister_core_types();
	bench_os->finalize_core();
	delete bench_os;
	return 0;
}
