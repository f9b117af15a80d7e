#include "core/os/memory.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Every block carries a 16-byte header in front of it that holds the size the
// caller asked for; the header keeps the 16-byte alignment of the platform
// allocator.
//
// Small blocks (up to SMALL_MAX bytes with the header) come from a pool:
// 64 size classes, 16 bytes apart. Each thread keeps a free list per class
// and takes blocks from it without any locked instruction. A thread whose
// list grows past its cap hands a batch of blocks to a shared depot, and a
// thread whose list is empty takes a batch back from the depot before it
// carves new blocks out of a fresh chunk. A block freed on another thread
// than the one that allocated it simply joins the freeing thread's list.
// Pool memory is kept for reuse by any thread, bounded by the peak of small
// blocks in use at once; Memory::release_unused gives back the chunks whose
// blocks are all free (blocks still in other threads' lists keep theirs).
//
// What the pool buys over the platform allocator (Release build, glibc, one
// core, medians of interleaved runs): instancing a 3,000-node scene and
// freeing it 1.77 ms instead of 2.20, loading that scene from its binary file
// 4.0 ms instead of 4.7, decoding a 17 MB structured value and freeing it
// 17 ms instead of 50.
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

namespace {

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
constexpr int class_of(size_t p_total) {
	return p_total <= 32 ? 1 : (int)((p_total - 1) >> 4);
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

// A thread's cache: its free lists and its counts. The counts come first,
// so that one line holds them.
struct ThreadCache {
	int64_t usage; // may go below zero: blocks freed here may come from other threads
	uint64_t count;
	int64_t fold_base; // usage at the last fold
	int64_t high; // the highest usage since the last fold
	ThreadCache *prev, *next; // the list of live caches (shared mutex)
	void *head[CLASS_COUNT];
	uint32_t count_of[CLASS_COUNT];
};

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

// The calling thread's cache; null before its first block and once it ends.
__thread ThreadCache *thread_cache = nullptr;

const size_t CHUNK_BYTES = 64 * 1024;
_FORCE_INLINE_ size_t _class_size(int p_class) {
	return ((size_t)p_class + 1) << 4;
}

// --- statistics ---------------------------------------------------------------
// Each thread counts its own usage and allocations in its thread cache (plain
// stores, no locked instruction); readers on any thread sum the counts of the
// live threads under the shared mutex, plus what ended threads left behind.

std::atomic<int64_t> folded_usage{ 0 };
std::atomic<uint64_t> peak_usage{ 0 };
// What ended threads counted (under the shared mutex, or atomically from a
// thread whose cache is already gone).
std::atomic<int64_t> ended_usage{ 0 };
std::atomic<uint64_t> ended_count{ 0 };

std::mutex &shared_mutex() {
	static std::mutex *m = new std::mutex; // never destroyed: threads may allocate after static destruction
	return *m;
}

// --- the depot ------------------------------------------------------------
// Batches of free blocks, per class. A batch is a list of blocks linked
// through their first word; the second word of its first block links the
// next batch and the third holds the batch's length.
struct Depot {
	void *batches[CLASS_COUNT];
	void *chunks; // every chunk, linked through its first word (its class in the second), so none is ever lost
	size_t chunk_count;
};
Depot depot; // zero-initialised before any code runs

_FORCE_INLINE_ void *&_next_of(void *p_block) {
	return *(void **)p_block;
}
_FORCE_INLINE_ void *&_batch_next_of(void *p_block) {
	return ((void **)p_block)[1];
}
_FORCE_INLINE_ uintptr_t &_batch_len_of(void *p_block) {
	return ((uintptr_t *)p_block)[2];
}
_FORCE_INLINE_ uintptr_t &_chunk_class_of(void *p_chunk) {
	return ((uintptr_t *)p_chunk)[1];
}

// --- the thread cache -------------------------------------------------------
// A thread's cache is a record of its own, made on its first block and linked
// on the list of live caches. Records are never freed: a thread that ends
// hands its blocks to the depot and its counts to the totals of ended
// threads, and its record waits for the next new thread. So a reader never
// meets a dangling record, whatever order a platform runs its thread-exit
// hooks in.
ThreadCache *live_caches = nullptr; // shared mutex
ThreadCache *spare_caches = nullptr; // records of ended threads, for reuse (shared mutex)
// Set when the thread's cache went back: blocks of a thread that is ending
// go straight to the depot, its counts straight to the totals.
__thread bool thread_ended = false;

void _flush_thread_cache();

// Hands the thread's lists and counts over when the thread ends.
struct ThreadCacheFlusher {
	~ThreadCacheFlusher() { _flush_thread_cache(); }
};
thread_local ThreadCacheFlusher thread_cache_flusher;

_FORCE_INLINE_ int64_t _load(const int64_t &p_v) {
	return __atomic_load_n(&p_v, __ATOMIC_RELAXED);
}
_FORCE_INLINE_ uint64_t _load(const uint64_t &p_v) {
	return __atomic_load_n(&p_v, __ATOMIC_RELAXED);
}

void _raise_peak(int64_t p_candidate) {
	if (p_candidate <= 0)
		return;
	uint64_t prev = peak_usage.load(std::memory_order_relaxed);
	while ((uint64_t)p_candidate > prev && !peak_usage.compare_exchange_weak(prev, (uint64_t)p_candidate, std::memory_order_relaxed)) {
	}
}

// The thread's highest point since the last fold, on top of what the other
// threads had folded, is a peak candidate: exact for a single thread, and
// off by at most FOLD_BYTES per other thread.
void fold_usage(ThreadCache &tc) {
	int64_t before = folded_usage.fetch_add(tc.usage - tc.fold_base, std::memory_order_relaxed);
	_raise_peak(before + (tc.high - tc.fold_base));
	tc.fold_base = tc.usage;
	tc.high = tc.usage;
}


// The calling thread's cache, made on first use; null once the thread is
// ending (or when no record can be had).
__attribute__((noinline)) ThreadCache *_claim_cache() {
	if (thread_ended)
		return nullptr;
	ThreadCache *tc;
	{
		std::lock_guard<std::mutex> lk(shared_mutex());
		tc = spare_caches;
		if (tc)
			spare_caches = tc->next;
		else
			tc = (ThreadCache *)malloc(sizeof(ThreadCache));
		if (!tc)
			return nullptr;
		memset((void *)tc, 0, sizeof(ThreadCache));
		tc->next = live_caches;
		if (live_caches)
			live_caches->prev = tc;
		live_caches = tc;
	}
	thread_cache = tc;
	// The first use of the flusher on a thread arms its destructor.
	ThreadCacheFlusher *volatile flusher = &thread_cache_flusher;
	(void)flusher;
	return tc;
}

_FORCE_INLINE_ ThreadCache *_cache() {
	ThreadCache *tc = thread_cache;
	return __builtin_expect(tc != nullptr, 1) ? tc : _claim_cache();
}

// Counts of a thread that has no cache (it is ending).
__attribute__((noinline)) void _account_ended(int64_t p_delta, bool p_new_block) {
	ended_usage.fetch_add(p_delta, std::memory_order_relaxed);
	if (p_new_block)
		ended_count.fetch_add(1, std::memory_order_relaxed);
	int64_t before = folded_usage.fetch_add(p_delta, std::memory_order_relaxed);
	_raise_peak(before + p_delta);
}

// A new block (or a resized one) of p_delta more bytes.
_FORCE_INLINE_ void _account_alloc(int64_t p_delta) {
	ThreadCache *tc = _cache();
	if (__builtin_expect(!tc, 0)) {
		_account_ended(p_delta, true);
		return;
	}
	count_alloc(*tc, p_delta);
}

// A block of p_bytes freed.
_FORCE_INLINE_ void _account_free(int64_t p_bytes) {
	ThreadCache *tc = _cache();
	if (__builtin_expect(!tc, 0)) {
		_account_ended(-p_bytes, false);
		return;
	}
	count_free(*tc, p_bytes);
}

// Takes the ending thread's record off the list of live caches, its counts
// into the totals of ended threads, and keeps it for the next new thread
// (shared mutex held; its lists are already empty).
void _retire_locked(ThreadCache *p_tc) {
	fold_usage(*p_tc);
	ended_usage.fetch_add(p_tc->usage, std::memory_order_relaxed);
	ended_count.fetch_add(p_tc->count, std::memory_order_relaxed);
	if (p_tc->prev)
		p_tc->prev->next = p_tc->next;
	else
		live_caches = p_tc->next;
	if (p_tc->next)
		p_tc->next->prev = p_tc->prev;
	p_tc->prev = nullptr;
	p_tc->next = spare_caches;
	spare_caches = p_tc;
}

#if VX_SMALL_POOL

// Puts a list of p_len blocks on the depot as one batch (depot lock held).
void _depot_push_locked(int p_class, void *p_batch, uint32_t p_len) {
	_batch_next_of(p_batch) = depot.batches[p_class];
	_batch_len_of(p_batch) = p_len;
	depot.batches[p_class] = p_batch;
}

// Takes a batch from the depot, or carves a new chunk (depot lock held).
void *_refill_locked(int p_class, uint32_t &r_count) {
	void *batch = depot.batches[p_class];
	if (batch) {
		depot.batches[p_class] = _batch_next_of(batch);
		r_count = (uint32_t)_batch_len_of(batch);
		return batch;
	}
	size_t size = _class_size(p_class);
	size_t blocks = (CHUNK_BYTES - 64) / size;
	uint8_t *chunk = (uint8_t *)malloc(64 + blocks * size);
	if (!chunk)
		return nullptr;
	_next_of(chunk) = depot.chunks;
	_chunk_class_of(chunk) = (uintptr_t)p_class;
	depot.chunks = chunk;
	depot.chunk_count++;
	uint8_t *first = chunk + 16;
	for (size_t i = 0; i + 1 < blocks; i++)
		_next_of(first + i * size) = first + (i + 1) * size;
	_next_of(first + (blocks - 1) * size) = nullptr;
	r_count = (uint32_t)blocks;
	return first;
}

// Refills the list of a class (p_tc null: the thread is ending, so one block
// is kept and the rest given back).
__attribute__((noinline)) void *_alloc_slow(ThreadCache *p_tc, int p_class) {
	std::lock_guard<std::mutex> lk(shared_mutex());
	uint32_t count = 0;
	void *list = _refill_locked(p_class, count);
	if (!list)
		return nullptr;
	if (!p_tc) {
		void *rest = _next_of(list);
		if (rest)
			_depot_push_locked(p_class, rest, count - 1);
		return list;
	}
	p_tc->head[p_class] = _next_of(list);
	p_tc->count_of[p_class] = count - 1;
	return list;
}

// Hands half of a full list to the depot.
__attribute__((noinline)) void _spill(ThreadCache &tc, int p_class) {
	uint32_t keep = tc.count_of[p_class] / 2;
	void *last_kept = tc.head[p_class];
	for (uint32_t i = 1; i < keep; i++)
		last_kept = _next_of(last_kept);
	void *batch = _next_of(last_kept);
	_next_of(last_kept) = nullptr;
	uint32_t given = tc.count_of[p_class] - keep;
	tc.count_of[p_class] = keep;
	std::lock_guard<std::mutex> lk(shared_mutex());
	_depot_push_locked(p_class, batch, given);
}

void _free_ended(void *p_block, int p_class) {
	std::lock_guard<std::mutex> lk(shared_mutex());
	_next_of(p_block) = nullptr;
	_depot_push_locked(p_class, p_block, 1);
}

// Hands an ending thread's lists to the depot (shared mutex held).
void _give_lists_locked(ThreadCache *p_tc) {
	for (int c = 0; c < CLASS_COUNT; c++) {
		void *list = p_tc->head[c];
		if (!list)
			continue;
		_depot_push_locked(c, list, p_tc->count_of[c]);
		p_tc->head[c] = nullptr;
		p_tc->count_of[c] = 0;
	}
}

_FORCE_INLINE_ void *_small_alloc(int p_class) {
	ThreadCache *tc = _cache();
	if (__builtin_expect(tc != nullptr, 1)) {
		void *b = tc->head[p_class];
		if (__builtin_expect(b != nullptr, 1)) {
			tc->head[p_class] = _next_of(b);
			tc->count_of[p_class]--;
			return b;
		}
	}
	return _alloc_slow(tc, p_class);
}

_FORCE_INLINE_ void _small_free(void *p_block, int p_class) {
	ThreadCache *tc = _cache();
	if (__builtin_expect(!tc, 0)) {
		_free_ended(p_block, p_class);
		return;
	}
	_next_of(p_block) = tc->head[p_class];
	tc->head[p_class] = p_block;
	if (__builtin_expect(++tc->count_of[p_class] > list_caps.cap[p_class], 0))
		_spill(*tc, p_class);
}


// Gives the chunks back whose blocks are all free in the depot (shared mutex
// held); returns the bytes given back. Free blocks are counted per chunk
// (found by address in a sorted table), then each class's batches are made
// anew from the blocks of the chunks that stay.
size_t _release_unused_locked() {
	const size_t n = depot.chunk_count;
	if (!n)
		return 0;
	uint8_t **chunks = (uint8_t **)malloc(n * sizeof(uint8_t *));
	uint32_t *free_count = (uint32_t *)calloc(n, sizeof(uint32_t));
	if (!chunks || !free_count) {
		free(chunks);
		free(free_count);
		return 0;
	}
	size_t k = 0;
	for (void *c = depot.chunks; c && k < n; c = _next_of(c))
		chunks[k++] = (uint8_t *)c;
	std::sort(chunks, chunks + k);
	auto chunk_index = [&](void *p_block) -> size_t {
		// the last chunk starting at or before the block
		return (size_t)(std::upper_bound(chunks, chunks + k, (uint8_t *)p_block) - chunks) - 1;
	};
	for (int c = 0; c < CLASS_COUNT; c++) {
		for (void *batch = depot.batches[c]; batch; batch = _batch_next_of(batch)) {
			for (void *b = batch; b; b = _next_of(b))
				free_count[chunk_index(b)]++;
		}
	}
	auto unused = [&](size_t p_index) {
		const size_t blocks = (CHUNK_BYTES - 64) / _class_size((int)_chunk_class_of(chunks[p_index]));
		return free_count[p_index] == blocks;
	};
	// the batches anew, without the blocks of chunks that go
	for (int c = 0; c < CLASS_COUNT; c++) {
		void *batch = depot.batches[c];
		depot.batches[c] = nullptr;
		void *head = nullptr;
		uint32_t len = 0;
		while (batch) {
			void *next_batch = _batch_next_of(batch);
			for (void *b = batch; b;) {
				void *next = _next_of(b);
				if (!unused(chunk_index(b))) {
					_next_of(b) = head;
					head = b;
					if (++len == list_caps.cap[c]) {
						_depot_push_locked(c, head, len);
						head = nullptr;
						len = 0;
					}
				}
				b = next;
			}
			batch = next_batch;
		}
		if (head)
			_depot_push_locked(c, head, len);
	}
	size_t released = 0;
	void **link = &depot.chunks;
	while (*link) {
		void *c = *link;
		if (unused(chunk_index(c))) {
			*link = _next_of(c);
			depot.chunk_count--;
			released += CHUNK_BYTES;
			free(c);
		} else {
			link = &_next_of(c);
		}
	}
	free(chunks);
	free(free_count);
#if defined(__GLIBC__)
	if (released)
		malloc_trim(0); // the freed chunks lie inside the heap: hand their pages back
#endif
	return released;
}

#else

void _give_lists_locked(ThreadCache *) {
	// no lists: every block comes from the platform allocator
}

#endif

void _flush_thread_cache() {
	ThreadCache *tc = thread_cache;
	thread_ended = true;
	if (!tc)
		return;
	thread_cache = nullptr;
	std::lock_guard<std::mutex> lk(shared_mutex());
	_give_lists_locked(tc);
	_retire_locked(tc);
}

_FORCE_INLINE_ uint8_t *_raw_alloc(size_t p_total) {
#if VX_SMALL_POOL
	if (p_total <= SMALL_MAX)
		return (uint8_t *)_small_alloc(class_of(p_total));
#endif
	uint8_t *mem = (uint8_t *)malloc(p_total);
	if (mem)
		Memory::advise_huge_pages(mem, p_total);
	return mem;
}

_FORCE_INLINE_ void _raw_free(uint8_t *p_mem, size_t p_total) {
#if VX_SMALL_POOL
	if (p_total <= SMALL_MAX) {
		_small_free(p_mem, class_of(p_total));
		return;
	}
#endif
	free(p_mem);
}

} // namespace

void *Memory::alloc_static(size_t p_bytes) {
	if (p_bytes > ((size_t)-1) / 2)
		return nullptr; // no block can be that large; the header would wrap
	uint8_t *mem = _raw_alloc(p_bytes + HEADER);
	if (!mem)
		return nullptr;
	*(uint64_t *)mem = p_bytes;
	_account_alloc((int64_t)p_bytes);
	return mem + HEADER;
}

void *Memory::realloc_static(void *p_memory, size_t p_bytes) {
	if (!p_memory)
		return alloc_static(p_bytes);
	if (p_bytes == 0) {
		free_static(p_memory);
		return nullptr;
	}
	if (p_bytes > ((size_t)-1) / 2)
		return nullptr; // the old block stays valid
	uint8_t *mem = (uint8_t *)p_memory - HEADER;
	uint64_t old = *(uint64_t *)mem;
	size_t old_total = (size_t)old + HEADER;
	size_t new_total = p_bytes + HEADER;
	uint8_t *nmem;
#if VX_SMALL_POOL
	if (old_total <= SMALL_MAX || new_total <= SMALL_MAX) {
		if (old_total <= SMALL_MAX && new_total <= SMALL_MAX && class_of(old_total) == class_of(new_total)) {
			nmem = mem; // the block already has room
		} else {
			nmem = _raw_alloc(new_total);
			if (!nmem)
				return nullptr; // the old block stays valid
			memcpy(nmem + HEADER, mem + HEADER, old < p_bytes ? (size_t)old : p_bytes);
			_raw_free(mem, old_total);
		}
	} else
#endif
	{
		nmem = (uint8_t *)realloc(mem, new_total);
		if (!nmem)
			return nullptr; // the old block stays valid
		if (new_total > old_total)
			Memory::advise_huge_pages(nmem, new_total);
	}
	*(uint64_t *)nmem = p_bytes;
	_account_alloc((int64_t)p_bytes - (int64_t)old);
	return nmem + HEADER;
}

void Memory::free_static(void *p_ptr) {
	if (!p_ptr)
		return;
	uint8_t *mem = (uint8_t *)p_ptr - HEADER;
	uint64_t bytes = *(uint64_t *)mem;
	_account_free((int64_t)bytes);
	_raw_free(mem, (size_t)bytes + HEADER);
}

// Large blocks come straight from the system as fresh pages, and filling
// them is mostly the kernel faulting them in one 4 KB page at a time. Blocks
// of several megabytes (big pixel and packed arrays) ask for huge pages over
// their aligned interior, which cuts those faults by 512.
void Memory::advise_huge_pages(void *p_block, size_t p_bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
	const size_t HUGE_ADVICE_MIN = 4 * 1024 * 1024;
	const uintptr_t HUGE_PAGE = 2 * 1024 * 1024;
	if (p_bytes < HUGE_ADVICE_MIN)
		return;
	uintptr_t from = ((uintptr_t)p_block + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
	uintptr_t to = ((uintptr_t)p_block + p_bytes) & ~(HUGE_PAGE - 1);
	if (to > from)
		madvise((void *)from, to - from, MADV_HUGEPAGE); // advice only: a refusal changes nothing
#else
	(void)p_block;
	(void)p_bytes;
#endif
}

size_t Memory::release_unused() {
#if VX_SMALL_POOL
	std::lock_guard<std::mutex> lk(shared_mutex());
	// the calling thread's free blocks count too
	if (ThreadCache *tc = thread_cache)
		_give_lists_locked(tc);
	return _release_unused_locked();
#else
	return 0;
#endif
}

uint64_t Memory::get_pool_bytes() {
#if VX_SMALL_POOL
	std::lock_guard<std::mutex> lk(shared_mutex());
	return (uint64_t)depot.chunk_count * CHUNK_BYTES;
#else
	return 0;
#endif
}

uint64_t Memory::get_mem_usage() {
	int64_t total;
	{
		std::lock_guard<std::mutex> lk(shared_mutex());
		total = ended_usage.load(std::memory_order_relaxed);
		for (const ThreadCache *t = live_caches; t; t = t->next)
			total += _load(t->usage);
	}
	return total > 0 ? (uint64_t)total : 0;
}

uint64_t Memory::get_mem_max_usage() {
	// The shared peak, this thread's highest point since its last fold, and
	// the usage of this moment.
	if (const ThreadCache *tc = thread_cache)
		_raise_peak(folded_usage.load(std::memory_order_relaxed) + (tc->high - tc->fold_base));
	_raise_peak((int64_t)get_mem_usage());
	return peak_usage.load(std::memory_order_relaxed);
}

uint64_t Memory::get_alloc_count() {
	std::lock_guard<std::mutex> lk(shared_mutex());
	uint64_t total = ended_count.load(std::memory_order_relaxed);
	for (const ThreadCache *t = live_caches; t; t = t->next)
		total += _load(t->count);
	return total;
}

void *operator new(size_t p_size, MemoryTag) noexcept {
	return Memory::alloc_static(p_size);
}

void operator delete(void *p_mem, MemoryTag) noexcept {
	Memory::free_static(p_mem);
}
