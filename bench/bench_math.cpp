/*
 * Times copying and composing the transform types, then filling and querying the engine's hash map
 * next to std::unordered_map. Both map types get the same keys from _key and the same sizes, 1000
 * and 100000, so their figures can be set side by side. The two copy runs also read the allocation
 * count before and after their loops, so the heap_allocs counter is a total for the whole run, not
 * a figure per copy.
 */
#include <benchmark/benchmark.h>

#include <unordered_map>

#include "core/hash_map.h"
#include "core/math/math_2d.h"
#include "core/math/transform.h"
#include "core/os/memory.h"

// Copies of the transform types must never touch the heap.
static void BM_CopyTransform(benchmark::State &state) {
	Transform src(Matrix3(Vector3(0, 1, 0), 0.5f), Vector3(1, 2, 3));
	uint64_t allocs = Memory::get_alloc_count();
	for (auto _ : state) {
		Transform t = src;
		benchmark::DoNotOptimize(t);
		// Feeds the copy back into its source, so each pass depends on the one before and the copy
		// can't be moved out of the loop. The first step adds only 2 * 1e-9 to x.
		src.origin.x += t.origin.y * 1e-9f;
	}
	state.counters["heap_allocs"] = (double)(Memory::get_alloc_count() - allocs);
}
BENCHMARK(BM_CopyTransform);

static void BM_CopyMatrix32(benchmark::State &state) {
	Matrix32 src(0.5f, Vector2(1, 2));
	uint64_t allocs = Memory::get_alloc_count();
	for (auto _ : state) {
		Matrix32 m = src;
		benchmark::DoNotOptimize(m);
		src.elements[2].x += m.elements[2].y * 1e-9f;
	}
	state.counters["heap_allocs"] = (double)(Memory::get_alloc_count() - allocs);
}
BENCHMARK(BM_CopyMatrix32);

static void BM_ComposeMatrix32(benchmark::State &state) {
	Matrix32 a(0.5f, Vector2(1, 2)), b(0.25f, Vector2(-1, 3));
	for (auto _ : state) {
		a = a * b;
		benchmark::DoNotOptimize(a);
	}
}
BENCHMARK(BM_ComposeMatrix32);

static uint32_t _key(int i) {
	// Unsigned arithmetic wraps modulo 2^32, and the odd multiplier keeps different i values from
	// sharing a key: 1 gives 2654435761, 2 gives 1013904226.
	return (uint32_t)i * 2654435761u;
}

static void BM_HashMapInsert(benchmark::State &state) {
	int n = (int)state.range(0);
	for (auto _ : state) {
		// Built and destroyed inside the timed loop, so growth and freeing count towards the
		// insert cost.
		HashMap<uint32_t, int> h;
		for (int i = 0; i < n; i++)
			h.set(_key(i), i);
		benchmark::DoNotOptimize(h.size());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HashMapInsert)->Arg(1000)->Arg(100000);

static void BM_StdUnorderedMapInsert(benchmark::State &state) {
	int n = (int)state.range(0);
	for (auto _ : state) {
		std::unordered_map<uint32_t, int> h;
		for (int i = 0; i < n; i++)
			h[_key(i)] = i;
		benchmark::DoNotOptimize(h.size());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdUnorderedMapInsert)->Arg(1000)->Arg(100000);

static void BM_HashMapLookup(benchmark::State &state) {
	int n = (int)state.range(0);
	HashMap<uint32_t, int> h;
	for (int i = 0; i < n; i++)
		h.set(_key(i), i);
	int i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(h.getptr(_key(i)));
		// Cycles through the inserted keys, so every lookup is a hit.
		if (++i == n)
			i = 0;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashMapLookup)->Arg(1000)->Arg(100000);

static void BM_StdUnorderedMapLookup(benchmark::State &state) {
	int n = (int)state.range(0);
	std::unordered_map<uint32_t, int> h;
	for (int i = 0; i < n; i++)
		h[_key(i)] = i;
	int i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(h.find(_key(i)));
		if (++i == n)
			i = 0;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdUnorderedMapLookup)->Arg(1000)->Arg(100000);

BENCHMARK_MAIN();
