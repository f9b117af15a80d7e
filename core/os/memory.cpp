#include "core/os/memory.h"

#include <stdlib.h>

#include <atomic>
#include <mutex>

static std::atomic<uint64_t> mem_usage{ 0 };
static std::atomic<uint64_t> mem_max_usage{ 0 };

// The allocation count is kept per thread: each thread bumps its own
// counter with a plain store (no locked instruction on the allocation path),
// and reading the count adds all counters up. A counter is made on a
// thread's first allocation and stays in the list when the thread ends (its
// count still belongs to the total), so it never dangles; that is one small
// block per thread the process ever ran.
namespace {
struct ThreadAllocCount {
	std::atomic<uint64_t> count{ 0 };
	ThreadAllocCount *next = nullptr;
};

std::mutex &alloc_count_mutex() {
	static std::mutex *m = new std::mutex; // never destroyed: threads may allocate after static destruction
	return *m;
}

std::atomic<ThreadAllocCount *> alloc_count_head{ nullptr };
thread_local ThreadAllocCount *thread_alloc_count = nullptr; // trivially initialised: no guard on each use

ThreadAllocCount *_claim_alloc_count() {
	ThreadAllocCount *t = (ThreadAllocCount *)malloc(sizeof(ThreadAllocCount));
	if (!t)
		return nullptr;
	new (t) ThreadAllocCount;
	std::lock_guard<std::mutex> lk(alloc_count_mutex());
	t->next = alloc_count_head.load(std::memory_order_relaxed);
	alloc_count_head.store(t, std::memory_order_release);
	thread_alloc_count = t;
	return t;
}

_FORCE_INLINE_ void _bump_alloc_count() {
	ThreadAllocCount *t = thread_alloc_count;
	if (__builtin_expect(!t, 0)) {
		t = _claim_alloc_count();
		if (!t)
			return;
	}
	t->count.store(t->count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
} // namespace

static const size_t HEADER = 16;

void *Memory::alloc_static(size_t p_bytes) {
	uint8_t *mem = (uint8_t *)malloc(p_bytes + HEADER);
	if (!mem)
		return nullptr;
	*(uint64_t *)mem = p_bytes;
	uint64_t now = mem_usage.fetch_add(p_bytes, std::memory_order_relaxed) + p_bytes;
	uint64_t prev = mem_max_usage.load(std::memory_order_relaxed);
	while (now > prev && !mem_max_usage.compare_exchange_weak(prev, now, std::memory_order_relaxed)) {
	}
	_bump_alloc_count();
	return mem + HEADER;
}

void *Memory::realloc_static(void *p_memory, size_t p_bytes) {
	if (!p_memory)
		return alloc_static(p_bytes);
	if (p_bytes == 0) {
		free_static(p_memory);
		return nullptr;
	}
	uint8_t *mem = (uint8_t *)p_memory - HEADER;
	uint64_t old = *(uint64_t *)mem;
	uint8_t *nmem = (uint8_t *)realloc(mem, p_bytes + HEADER);
	if (!nmem)
		return nullptr; // the old block stays valid
	*(uint64_t *)nmem = p_bytes;
	if (p_bytes >= old) {
		uint64_t now = mem_usage.fetch_add(p_bytes - old, std::memory_order_relaxed) + (p_bytes - old);
		uint64_t prev = mem_max_usage.load(std::memory_order_relaxed);
		while (now > prev && !mem_max_usage.compare_exchange_weak(prev, now, std::memory_order_relaxed)) {
		}
	} else {
		mem_usage.fetch_sub(old - p_bytes, std::memory_order_relaxed);
	}
	_bump_alloc_count();
	return nmem + HEADER;
}

void Memory::free_static(void *p_ptr) {
	if (!p_ptr)
		return;
	uint8_t *mem = (uint8_t *)p_ptr - HEADER;
	mem_usage.fetch_sub(*(uint64_t *)mem, std::memory_order_relaxed);
	free(mem);
}

uint64_t Memory::get_mem_usage() {
	return mem_usage.load(std::memory_order_relaxed);
}

uint64_t Memory::get_mem_max_usage() {
	return mem_max_usage.load(std::memory_order_relaxed);
}

uint64_t Memory::get_alloc_count() {
	uint64_t total = 0;
	for (ThreadAllocCount *t = alloc_count_head.load(std::memory_order_acquire); t; t = t->next)
		total += t->count.load(std::memory_order_relaxed);
	return total;
}

void *operator new(size_t p_size, MemoryTag) noexcept {
	return Memory::alloc_static(p_size);
}

void operator delete(void *p_mem, MemoryTag) noexcept {
	Memory::free_static(p_mem);
}
