// Engine allocation next to the platform allocator, interleaved: one block
// allocated and freed, a burst of blocks kept alive and then freed; blocks
// handed from one thread to another; and how much of a burst's memory the
// process still holds once it is freed, before and after
// Memory::release_unused.

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "bench/bench_pair.h"
#include "core/os/memory.h"

static void BM_AllocFree_VsMalloc(benchmark::State &state) {
	const size_t size = (size_t)state.range(0);
	vx_bench_pair(
			state, 10000, [&]() {
				void *p = memalloc(size);
				benchmark::DoNotOptimize(p);
				memfree(p); },
			[&]() {
				void *p = malloc(size);
				benchmark::DoNotOptimize(p);
				free(p); });
}
BENCHMARK(BM_AllocFree_VsMalloc)->Arg(24)->Arg(96)->Arg(400)->Arg(4096);

// 1,000,000 blocks of mixed small sizes kept alive, then freed in order;
// per block.
static const int BURST = 1000000;

static void BM_Burst_VsMalloc(benchmark::State &state) {
	std::vector<void *> blocks(BURST);
	vx_bench_pair_n(
			state, BURST, [&](int n) {
				for (int i = 0; i < n; i++)
					blocks[i] = memalloc(16 + (i % 7) * 24);
				for (int i = 0; i < n; i++)
					memfree(blocks[i]); },
			[&](int n) {
				for (int i = 0; i < n; i++)
					blocks[i] = malloc(16 + (i % 7) * 24);
				for (int i = 0; i < n; i++)
					free(blocks[i]); });
}
BENCHMARK(BM_Burst_VsMalloc)->Unit(benchmark::kMillisecond);

// Blocks allocated on this thread and freed on another one.
static void BM_Memory_CrossThread(benchmark::State &state) {
	const int N = 100000;
	std::vector<void *> blocks(N);
	for (auto _ : state) {
		for (int i = 0; i < N; i++)
			blocks[i] = memalloc(64);
		std::thread t([&]() {
			for (int i = 0; i < N; i++)
				memfree(blocks[i]);
		});
		t.join();
	}
	state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_Memory_CrossThread)->Unit(benchmark::kMillisecond);

#if defined(__linux__)
static double _resident_mb() {
	long pages = 0, resident = 0;
	FILE *f = fopen("/proc/self/statm", "r");
	if (f) {
		if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
			resident = 0;
		fclose(f);
	}
	return resident * (double)sysconf(_SC_PAGESIZE) / 1e6;
}

// 200 MB of small blocks (a large decoded value, say) made and freed: what
// the process holds before, at the peak, after the free and after
// Memory::release_unused (one round; the counters are megabytes).
static void BM_BurstMemoryReturned(benchmark::State &state) {
	const int N = 4000000;
	std::vector<void *> blocks(N);
	for (auto _ : state) {
		const double before = _resident_mb();
		for (int i = 0; i < N; i++) {
			blocks[i] = memalloc(24 + (i % 5) * 8);
			memset(blocks[i], 1, 24);
		}
		const double peak = _resident_mb();
		for (int i = 0; i < N; i++)
			memfree(blocks[i]);
		const double freed = _resident_mb();
		Memory::release_unused();
		const double released = _resident_mb();
		state.counters["rss_before_MB"] = before;
		state.counters["rss_peak_MB"] = peak;
		state.counters["rss_freed_MB"] = freed;
		state.counters["rss_released_MB"] = released;
	}
}
BENCHMARK(BM_BurstMemoryReturned)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();
