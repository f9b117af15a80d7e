#include "core/os/memory.h"

#include <stdlib.h>

#include <atomic>

static std::atomic<uint64_t> mem_usage{ 0 };
static std::atomic<uint64_t> mem_max_usage{ 0 };
static std::atomic<uint64_t> alloc_count{ 0 };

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
	alloc_count.fetch_add(1, std::memory_order_relaxed);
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
	alloc_count.fetch_add(1, std::memory_order_relaxed);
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
	return alloc_count.load(std::memory_order_relaxed);
}

void *operator new(size_t p_size, MemoryTag) noexcept {
	return Memory::alloc_static(p_size);
}

void operator delete(void *p_mem, MemoryTag) noexcept {
	Memory::free_static(p_mem);
}
