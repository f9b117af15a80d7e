#ifndef VX_MEMORY_CACHE_H
#define VX_MEMORY_CACHE_H

#include "core/typedefs.h"

// The per-thread cache of small blocks behind Memory (see memory.cpp), shared
// with memory.h so that memnew takes a block from it inline.
//
// Sanitizer builds use the platform allocator for every block, so that
// overruns and uses after free of engine blocks are still caught.

#if defined(__SANITIZE_ADDRESS__)
#define VX_SMALL_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_SMALL_POOL 0
#endif
#endif
#ifndef VX_SMALL_POOL
#define VX_SMALL_POOL 1
#endif

namespace _mem {

const size_t HEADER = 16;
const size_t SMALL_MAX = 1024; // largest pooled block, header included
const int CLASS_COUNT = SMALL_MAX / 16;
// A thread's list of one class holds at most this many bytes of blocks
// before it hands a batch to the depot.
const size_t THREAD_LIST_BYTES = 32 * 1024;
// Usage is counted per thread; a thread folds its count into the shared
// peak whenever it has moved this far since the last fold.
const int64_t FOLD_BYTES = 64 * 1024;

// Class 0 is never used: a free block needs room for three words (the
// list and batch links and the batch length), so the smallest class is 32.
// Above 256 bytes the classes are 64 bytes apart, and their blocks are laid
// out so that the caller's part starts on a cache line: a large object's
// first 64 bytes then share one line. Power-of-two sizes are left out: blocks
// that far apart on line boundaries would crowd the same cache sets.
constexpr bool is_lined(size_t p_size) {
	return p_size > 256 && (p_size & 63) == 0 && (p_size & (p_size - 1)) != 0;
}

constexpr int class_of(size_t p_total) {
	return p_total <= 32 ? 1 : (int)((((p_total > 256 && is_lined((p_total + 63) & ~(size_t)63)) ? ((p_total + 63) & ~(size_t)63) : p_total) - 1) >> 4);
}

// The longest list a thread keeps per class.
struct ListCaps {
	uint32_t cap[CLASS_COUNT];
	constexpr ListCaps() :
			cap() {
		for (int c = 0; c < CLASS_COUNT; c++) {
			size_t n = THREAD_LIST_BYTES / (((size_t)c + 1) << 4);
			cap[c] = n < 16 ? 16 : (uint32_t)n;
		}
	}
};
inline constexpr ListCaps list_caps;

// A thread's cache: its free lists and its counts (see memory.cpp). The
// counts come first, so that one line holds them.
struct ThreadCache {
	int64_t usage; // may go below zero: blocks freed here may come from other threads
	uint64_t count;
	int64_t fold_base; // usage at the last fold
	int64_t high; // the highest usage since the last fold
	ThreadCache *prev, *next; // the list of live caches (shared mutex)
	void *head[CLASS_COUNT];
	uint32_t count_of[CLASS_COUNT];
};

// The calling thread's cache; null before its first block and once it ends.
extern __thread ThreadCache *thread_cache;

void fold_usage(ThreadCache &tc);

// Counts a new block of p_bytes (or a resize by p_bytes).
_FORCE_INLINE_ void count_alloc(ThreadCache &tc, int64_t p_bytes) {
	int64_t u = tc.usage + p_bytes;
	__atomic_store_n(&tc.usage, u, __ATOMIC_RELAXED);
	__atomic_store_n(&tc.count, tc.count + 1, __ATOMIC_RELAXED);
	if (u > tc.high) {
		tc.high = u;
		if (__builtin_expect(u - tc.fold_base > FOLD_BYTES, 0))
			fold_usage(tc);
	} else if (__builtin_expect(u - tc.fold_base < -FOLD_BYTES, 0)) {
		fold_usage(tc); // a resize that shrank
	}
}

// Counts a freed block of p_bytes.
_FORCE_INLINE_ void count_free(ThreadCache &tc, int64_t p_bytes) {
	int64_t u = tc.usage - p_bytes;
	__atomic_store_n(&tc.usage, u, __ATOMIC_RELAXED);
	if (__builtin_expect(u - tc.fold_base < -FOLD_BYTES, 0))
		fold_usage(tc);
}

// A pooled block of p_bytes (a constant at most call sites), or null when the
// inline path cannot serve it and the caller should go through Memory.
_FORCE_INLINE_ void *try_alloc_inline(size_t p_bytes) {
#if VX_SMALL_POOL
	if (p_bytes > SMALL_MAX - HEADER)
		return nullptr;
	ThreadCache *tc = thread_cache;
	if (__builtin_expect(!tc, 0))
		return nullptr;
	const int c = class_of(p_bytes + HEADER);
	void *b = tc->head[c];
	if (__builtin_expect(!b, 0))
		return nullptr;
	tc->head[c] = *(void **)b;
	tc->count_of[c]--;
	count_alloc(*tc, (int64_t)p_bytes);
	*(uint64_t *)b = p_bytes;
	return (uint8_t *)b + HEADER;
#else
	(void)p_bytes;
	return nullptr;
#endif
}

// Gives back a block from Memory when the inline path can take it (a pooled
// block whose list has room, on a thread that has its cache); false
// otherwise, and the caller goes through Memory.
_FORCE_INLINE_ bool try_free_inline(void *p_ptr) {
#if VX_SMALL_POOL
	uint8_t *mem = (uint8_t *)p_ptr - HEADER;
	const uint64_t bytes = *(const uint64_t *)mem;
	if (bytes > SMALL_MAX - HEADER)
		return false;
	ThreadCache *tc = thread_cache;
	const int c = class_of((size_t)bytes + HEADER);
	if (__builtin_expect(!tc || tc->count_of[c] >= list_caps.cap[c], 0))
		return false;
	*(void **)mem = tc->head[c];
	tc->head[c] = mem;
	tc->count_of[c]++;
	count_free(*tc, (int64_t)bytes);
	return true;
#else
	(void)p_ptr;
	return false;
#endif
}

} // namespace _mem

#endif
