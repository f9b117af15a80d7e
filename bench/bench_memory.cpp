// Engine allocation next to the platform allocator: one block allocated and
// freed, a burst of blocks kept alive and then freed, and blocks handed from
// one thread to another.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <thread>
#include <vector>

#include "core/os/memory.h"

static void BM_Memory_AllocFree(benchmark::State &state) {
	size_t size = (size_t)state.range(0);
	for (auto _ : state) {
		void *p = memalloc(size);
		benchmark::DoNotOptimize(p);
		memfree(p);
	}
}
BENCHMARK(BM_Memory_AllocFree)->Arg(24)->Arg(96)->Arg(400)->Arg(4096);

static void BM_Malloc_AllocFree(benchmark::State &state) {
	size_t size = (size_t)state.range(0);
	for (auto _ : state) {
		void *p = malloc(size);
		benchmark::DoNotOptimize(p);
		free(p);
	}
}
BENCHMARK(BM_Malloc_AllocFree)->Arg(24)->Arg(96)->Arg(400)->Arg(4096);

// 1,000,000 blocks of mixed small sizes kept alive, then freed in order.
static const int BURST = 1000000;

static void BM_Memory_Burst(benchmark::State &state) {
	std::vector<void *> blocks(BURST);
	for (auto _ : state) {
		for (int i = 0; i < BURST; i++)
			blocks[i] = memalloc(16 + (i % 7) * 24);
		for (int i = 0; i < BURST; i++)
			memfree(blocks[i]);
	}
	state.SetItemsProcessed(state.iterations() * BURST);
}
BENCHMARK(BM_Memory_Burst)->Unit(benchmark::kMillisecond);

static void BM_Malloc_Burst(benchmark::State &state) {
	std::vector<void *> blocks(BURST);
	for (auto _ : state) {
		for (int i = 0; i < BURST; i++)
			blocks[i] = malloc(16 + (i % 7) * 24);
		for (int i = 0; i < BURST; i++)
			free(blocks[i]);
	}
	state.SetItemsProcessed(state.iterations() * BURST);
}
BENCHMARK(BM_Malloc_Burst)->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
