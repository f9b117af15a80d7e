/*
 * Hands out C heap blocks whose payload bytes are charged against a shared budget. Growth is
 * charged through _reserve before the heap is called and given back if the heap fails, so usage
 * covers a block before it exists. The size in the header tells realloc and free how much to
 * credit, which is why both need a pointer that came from this pool. The counters are relaxed
 * atomics and no lock is taken.
 */
#include "core/os/memory_pool_dynamic.h"

#include <stdlib.h>

#include "core/error_macros.h"
#include "core/os/memory.h"

// Each block starts with a 16-byte header holding its size, so that the
// payload keeps the platform allocator's 16-byte alignment.
static const size_t HEADER_SIZE = 16;

static uint64_t pool_usage = 0; // atomic
static uint64_t pool_max_usage = 0; // atomic
// Raised by alloc alone; resizing an existing block leaves it unchanged.
static uint64_t pool_alloc_count = 0; // atomic
static uint64_t pool_budget = (uint64_t)4 << 30; // atomic; 4 GiB

// Subtracts from the budget instead of adding to usage, so the test cannot overflow. With a budget
// of 100 and 70 in use, 30 bytes pass (70 > 70 is false) and 31 fail (70 > 69). A failed exchange
// reloads cur, and the test runs again.
static bool _reserve(uint64_t p_bytes) {
	uint64_t budget = __atomic_load_n(&pool_budget, __ATOMIC_RELAXED);
	uint64_t cur = __atomic_load_n(&pool_usage, __ATOMIC_RELAXED);
	uint64_t next;
	do {
		if (p_bytes > budget || cur > budget - p_bytes)
			return false;
		next = cur + p_bytes;
	} while (!__atomic_compare_exchange_n(&pool_usage, &cur, next, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED));

	uint64_t max = __atomic_load_n(&pool_max_usage, __ATOMIC_RELAXED);
	// A failed exchange reloads max, so the loop ends once another thread has stored an equal or
	// higher peak.
	while (next > max && !__atomic_compare_exchange_n(&pool_max_usage, &max, next, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
	}
	return true;
}

static void _release(uint64_t p_bytes) {
	__atomic_sub_fetch(&pool_usage, p_bytes, __ATOMIC_RELAXED);
}

void *MemoryPoolDynamic::alloc(size_t p_bytes) {
	ERR_FAIL_COND_V(p_bytes > SIZE_MAX - HEADER_SIZE, nullptr);
	if (!_reserve(p_bytes)) {
		ERR_PRINT("Dynamic memory pool budget exceeded.");
		return nullptr;
	}
	uint8_t *mem = (uint8_t *)::malloc(p_bytes + HEADER_SIZE);
	if (!mem) {
		_release(p_bytes);
		ERR_FAIL_COND_V(!mem, nullptr);
	}
	*(uint64_t *)mem = p_bytes;
	Memory::advise_huge_pages(mem, p_bytes + HEADER_SIZE);
	__atomic_add_fetch(&pool_alloc_count, 1, __ATOMIC_RELAXED);
	return mem + HEADER_SIZE;
}

void *MemoryPoolDynamic::realloc(void *p_memory, size_t p_bytes) {
	if (!p_memory)
		return alloc(p_bytes);
	ERR_FAIL_COND_V(p_bytes > SIZE_MAX - HEADER_SIZE, nullptr);
	uint8_t *mem = (uint8_t *)p_memory - HEADER_SIZE;
	uint64_t old = *(uint64_t *)mem;
	// Only the difference is charged: growing from 100 to 160 bytes reserves 60.
	if (p_bytes > old) {
		if (!_reserve(p_bytes - old)) {
			ERR_PRINT("Dynamic memory pool budget exceeded.");
			return nullptr;
		}
	}
	uint8_t *nmem = (uint8_t *)::realloc(mem, p_bytes + HEADER_SIZE);
	if (!nmem) {
		if (p_bytes > old)
			_release(p_bytes - old);
		ERR_FAIL_COND_V(!nmem, nullptr);
	}
	// A shrink is credited only after the heap call succeeds; until then the old block still
	// counts in full.
	if (p_bytes < old)
		_release(old - p_bytes);
	else
		Memory::advise_huge_pages(nmem, p_bytes + HEADER_SIZE);
	*(uint64_t *)nmem = p_bytes;
	return nmem + HEADER_SIZE;
}

void MemoryPoolDynamic::free(void *p_memory) {
	if (!p_memory)
		return;
	uint8_t *mem = (uint8_t *)p_memory - HEADER_SIZE;
	_release(*(uint64_t *)mem);
	::free(mem);
}

uint64_t MemoryPoolDynamic::get_total_usage() {
	return __atomic_load_n(&pool_usage, __ATOMIC_RELAXED);
}

uint64_t MemoryPoolDynamic::get_max_usage() {
	return __atomic_load_n(&pool_max_usage, __ATOMIC_RELAXED);
}

uint64_t MemoryPoolDynamic::get_available_mem() {
	uint64_t budget = __atomic_load_n(&pool_budget, __ATOMIC_RELAXED);
	uint64_t used = get_total_usage();
	return used >= budget ? 0 : budget - used;
}

uint64_t MemoryPoolDynamic::get_budget() {
	return __atomic_load_n(&pool_budget, __ATOMIC_RELAXED);
}

// Lowering the budget below current usage frees nothing: new charges fail and get_available_mem
// returns 0 until enough is released.
void MemoryPoolDynamic::set_budget(uint64_t p_bytes) {
	__atomic_store_n(&pool_budget, p_bytes, __ATOMIC_RELAXED);
}

uint64_t MemoryPoolDynamic::get_alloc_count() {
	return __atomic_load_n(&pool_alloc_count, __ATOMIC_RELAXED);
}
