/*
 * Times copies of 3D and 2D transforms, a running 2D matrix product, and hash map inserts and
 * lookups beside std::unordered_map. The copy runs read the engine's allocation counter before and
 * after the loop and publish the difference as heap_allocs, a total for the run and not a figure
 * per copy. Both maps draw their keys from one multiplicative function, so they are given the same
 * sequence.
 */
#include <benchmark/benchmark.h>

#include "bench/bench_pair.h"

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
		// Feeds the copy back into the source so that the compiler can't hoist the copy out of the
		// loop. The value itself doesn't drift: in single precision 1 + 2e-9 rounds back to 1.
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
		// Each product is the next left operand, so the multiplications form a chain and can't
		// overlap.
		a = a * b;
		benchmark::DoNotOptimize(a);
	}
}
BENCHMARK(BM_ComposeMatrix32);

// The multiplier is odd, so different i give different keys modulo 2^32: 1 gives 2654435761 and 2
// wraps to 1013904226.
static uint32_t _key(int i) {
	return (uint32_t)i * 2654435761u;
}

// Inserting n keys into a fresh map, interleaved with std::unordered_map;
// per key.
static void BM_HashMapInsert_VsStdUnorderedMap(benchmark::State &state) {
	vx_bench_pair_n(
			state, (int)state.range(0), [](int n) {
				// The map is built and destroyed inside the lambda, so growth from empty and the
				// final release count towards the insert cost, as they do for the other map.
				HashMap<uint32_t, int> h;
				for (int i = 0; i < n; i++)
					h.set(_key(i), i);
				benchmark::DoNotOptimize(h.size()); },
			[](int n) {
				std::unordered_map<uint32_t, int> h;
				for (int i = 0; i < n; i++)
					h[_key(i)] = i;
				benchmark::DoNotOptimize(h.size()); });
}
BENCHMARK(BM_HashMapInsert_VsStdUnorderedMap)->Arg(1000)->Arg(100000);

// Lookups of present keys in turn; per lookup.
static void BM_HashMapLookup_VsStdUnorderedMap(benchmark::State &state) {
	const int n = (int)state.range(0);
	HashMap<uint32_t, int> h;
	std::unordered_map<uint32_t, int> u;
	for (int i = 0; i < n; i++) {
		h.set(_key(i), i);
		u[_key(i)] = i;
	}
	// The cursors are captured by reference and carry on from one call of the lambda to the next.
	// Each side has its own, so both walk keys 0 to n - 1 in the same order.
	int i = 0, j = 0;
	vx_bench_pair(
			state, 10000, [&]() {
				benchmark::DoNotOptimize(h.getptr(_key(i)));
				if (++i == n)
					i = 0; },
			[&]() {
				benchmark::DoNotOptimize(u.find(_key(j)));
				if (++j == n)
					j = 0; });
}
BENCHMARK(BM_HashMapLookup_VsStdUnorderedMap)->Arg(1000)->Arg(100000);

BENCHMARK_MAIN();
