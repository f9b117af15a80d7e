// Engine allocation: usage accounting, resizing across block sizes, blocks
// handed between threads, and requests that cannot be met.

#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/os/memory.h"

namespace {

// Fills a block with a pattern that depends on the offset and a seed.
void fill(uint8_t *p_mem, size_t p_size, uint8_t p_seed) {
	for (size_t i = 0; i < p_size; i++)
		p_mem[i] = (uint8_t)(i * 31 + p_seed);
}

bool holds(const uint8_t *p_mem, size_t p_size, uint8_t p_seed) {
	for (size_t i = 0; i < p_size; i++) {
		if (p_mem[i] != (uint8_t)(i * 31 + p_seed))
			return false;
	}
	return true;
}

} // namespace

TEST(Memory, UsageCountsTheBytesAskedForAndReturnsToTheStart) {
	uint64_t before = Memory::get_mem_usage();
	uint64_t count_before = Memory::get_alloc_count();
	std::vector<void *> blocks;
	uint64_t asked = 0;
	for (size_t size : { 0, 1, 15, 16, 17, 100, 1000, 1008, 1009, 5000, 100000 }) {
		blocks.push_back(memalloc(size));
		ASSERT_NE(blocks.back(), nullptr) << size;
		asked += size;
	}
	EXPECT_EQ(Memory::get_mem_usage(), before + asked);
	EXPECT_EQ(Memory::get_alloc_count(), count_before + blocks.size());
	EXPECT_GE(Memory::get_mem_max_usage(), before + asked);
	for (void *b : blocks)
		memfree(b);
	EXPECT_EQ(Memory::get_mem_usage(), before);
}

TEST(Memory, BlocksAreAlignedAndDoNotOverlap) {
	std::vector<uint8_t *> blocks;
	for (int i = 0; i < 2000; i++) {
		size_t size = 1 + (size_t)(i * 37) % 1500;
		uint8_t *b = (uint8_t *)memalloc(size);
		ASSERT_NE(b, nullptr);
		EXPECT_EQ((uintptr_t)b % 16, 0u);
		fill(b, size, (uint8_t)i);
		blocks.push_back(b);
	}
	for (int i = 0; i < 2000; i++) {
		size_t size = 1 + (size_t)(i * 37) % 1500;
		EXPECT_TRUE(holds(blocks[i], size, (uint8_t)i)) << i;
		memfree(blocks[i]);
	}
}

TEST(Memory, ReallocKeepsTheContentsAcrossEverySizeChange) {
	// small to small in the same and in other size classes, small to large,
	// large to large and large back to small
	// (the multi-megabyte ones get the huge-page advice)
	const size_t sizes[] = { 8, 12, 40, 200, 990, 1010, 3000, 70000, 5u << 20, 11u << 20, 6u << 20, 2000, 9u << 20, 500, 24, 1 };
	uint64_t before = Memory::get_mem_usage();
	size_t size = 4;
	uint8_t *b = (uint8_t *)memalloc(size);
	fill(b, size, 7);
	for (size_t next : sizes) {
		uint8_t *n = (uint8_t *)memrealloc(b, next);
		ASSERT_NE(n, nullptr) << next;
		EXPECT_TRUE(holds(n, size < next ? size : next, 7)) << size << " -> " << next;
		fill(n, next, 7);
		EXPECT_EQ(Memory::get_mem_usage(), before + next);
		b = n;
		size = next;
	}
	EXPECT_EQ(memrealloc(b, 0), nullptr); // frees
	EXPECT_EQ(Memory::get_mem_usage(), before);
}

TEST(Memory, RequestsThatCannotBeMetFailCleanly) {
	uint64_t before = Memory::get_mem_usage();
	EXPECT_EQ(memalloc((size_t)-1), nullptr);
	EXPECT_EQ(memalloc((size_t)-1 - 8), nullptr);
	void *b = memalloc(64);
	ASSERT_NE(b, nullptr);
	fill((uint8_t *)b, 64, 3);
	EXPECT_EQ(memrealloc(b, (size_t)-1 - 4), nullptr);
	EXPECT_TRUE(holds((const uint8_t *)b, 64, 3)); // the old block stays valid
	memfree(b);
	memfree(nullptr);
	EXPECT_EQ(Memory::get_mem_usage(), before);
}

TEST(Memory, BlocksMoveBetweenThreads) {
	// Producers allocate, another thread frees, and the blocks come back to
	// the producers in later rounds; usage ends where it began.
	uint64_t before = Memory::get_mem_usage();
	const int N = 20000;
	for (int round = 0; round < 4; round++) {
		std::vector<uint8_t *> blocks(N);
		std::thread producer([&]() {
			for (int i = 0; i < N; i++) {
				blocks[i] = (uint8_t *)memalloc(16 + (i % 9) * 40);
				fill(blocks[i], 16 + (i % 9) * 40, (uint8_t)(i + round));
			}
		});
		producer.join();
		std::thread consumer([&]() {
			for (int i = 0; i < N; i++) {
				EXPECT_TRUE(holds(blocks[i], 16 + (i % 9) * 40, (uint8_t)(i + round)));
				memfree(blocks[i]);
			}
		});
		consumer.join();
	}
	// Both at once, each freeing what the other made.
	std::vector<uint8_t *> a(N), b(N);
	for (int i = 0; i < N; i++) {
		a[i] = (uint8_t *)memalloc(48);
		b[i] = (uint8_t *)memalloc(200);
	}
	std::thread t1([&]() {
		for (int i = 0; i < N; i++) {
			memfree(b[i]);
			b[i] = (uint8_t *)memalloc(48);
		}
	});
	std::thread t2([&]() {
		for (int i = 0; i < N; i++) {
			memfree(a[i]);
			a[i] = (uint8_t *)memalloc(200);
		}
	});
	t1.join();
	t2.join();
	for (int i = 0; i < N; i++) {
		memfree(a[i]);
		memfree(b[i]);
	}
	EXPECT_EQ(Memory::get_mem_usage(), before);
}

TEST(Memory, CountsOfLiveAndEndedThreadsAreSeenFromAnyThread) {
	const int N = 100;
	std::vector<void *> blocks(N);
	std::atomic<bool> made{ false }, may_end{ false };
	uint64_t usage0 = Memory::get_mem_usage();
	uint64_t count0 = Memory::get_alloc_count();
	std::thread worker([&]() {
		for (int i = 0; i < N; i++)
			blocks[i] = memalloc(10 + i); // small and pooled
		void *big = memalloc(100000); // and one from the system
		memfree(big);
		made = true;
		while (!may_end)
			std::this_thread::yield();
	});
	while (!made)
		std::this_thread::yield();
	const uint64_t bytes = (uint64_t)N * 10 + (uint64_t)N * (N - 1) / 2;
	// the worker is still running
	EXPECT_EQ(Memory::get_mem_usage(), usage0 + bytes);
	EXPECT_EQ(Memory::get_alloc_count(), count0 + N + 1);
	may_end = true;
	worker.join();
	// it ended: what it counted stays
	EXPECT_EQ(Memory::get_mem_usage(), usage0 + bytes);
	EXPECT_EQ(Memory::get_alloc_count(), count0 + N + 1);
	for (void *b : blocks)
		memfree(b);
	EXPECT_EQ(Memory::get_mem_usage(), usage0);
	EXPECT_EQ(Memory::get_alloc_count(), count0 + N + 1);
}

namespace {
struct Small {
	int64_t a[5] = { 1, 2, 3, 4, 5 };
};
struct Large {
	uint8_t bytes[3000] = {};
};
} // namespace

TEST(Memory, MemnewAndMemdeleteCountLikeMemalloc) {
	// on this thread and on a new one, whose first allocation is a memnew
	auto check = []() {
		uint64_t usage0 = Memory::get_mem_usage();
		uint64_t count0 = Memory::get_alloc_count();
		std::vector<Small *> small;
		for (int i = 0; i < 3000; i++) // past a thread list's cap, both ways
			small.push_back(memnew(Small));
		Large *large = memnew(Large);
		EXPECT_EQ(Memory::get_mem_usage(), usage0 + 3000 * sizeof(Small) + sizeof(Large));
		EXPECT_EQ(Memory::get_alloc_count(), count0 + 3001);
		for (Small *p : small) {
			EXPECT_EQ(p->a[4], 5);
			memdelete(p);
		}
		memdelete(large);
		EXPECT_EQ(Memory::get_mem_usage(), usage0);
		EXPECT_EQ(Memory::get_alloc_count(), count0 + 3001);
	};
	check();
	std::thread t(check);
	t.join();
}

TEST(Memory, PeakFollowsALargeBurst) {
	uint64_t before = Memory::get_mem_usage();
	std::vector<void *> blocks;
	for (int i = 0; i < 10000; i++)
		blocks.push_back(memalloc(100));
	uint64_t high = Memory::get_mem_usage();
	EXPECT_EQ(high, before + 1000000);
	for (void *b : blocks)
		memfree(b);
	// freed again: the peak still holds the burst
	EXPECT_GE(Memory::get_mem_max_usage(), high);
	EXPECT_EQ(Memory::get_mem_usage(), before);
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(Memory, FreedPoolChunksGoBackToTheSystem) {
	// A burst of small blocks takes fresh chunks from the system; once they
	// are all free again the chunks go back, while chunks that still hold a
	// block in use stay, with that block intact.
	const int N = 200000;
	const size_t SIZE = 40; // 56 with the header
	const uint64_t pool0 = Memory::get_pool_bytes();
	std::vector<uint8_t *> blocks(N);
	for (int i = 0; i < N; i++)
		blocks[i] = (uint8_t *)memalloc(SIZE);
	const uint64_t burst = (uint64_t)N * 56;
	EXPECT_GE(Memory::get_pool_bytes(), pool0 + burst * 9 / 10);
	std::vector<uint8_t *> kept;
	for (int i = 0; i < N; i++) {
		if (i % 20000 == 0) {
			fill(blocks[i], SIZE, (uint8_t)i);
			kept.push_back(blocks[i]);
		} else {
			memfree(blocks[i]);
		}
	}
	const uint64_t before_release = Memory::get_pool_bytes();
	const size_t released = Memory::release_unused();
	EXPECT_GE(released, burst * 8 / 10);
	EXPECT_EQ(Memory::get_pool_bytes(), before_release - released);
	for (size_t k = 0; k < kept.size(); k++)
		EXPECT_TRUE(holds(kept[k], SIZE, (uint8_t)(k * 20000))) << k;
	// the pool still serves, from what stayed and from new chunks
	std::vector<uint8_t *> again;
	for (int i = 0; i < 50000; i++) {
		again.push_back((uint8_t *)memalloc(SIZE));
		fill(again.back(), SIZE, (uint8_t)(i + 1));
	}
	for (int i = 0; i < 50000; i++) {
		EXPECT_TRUE(holds(again[i], SIZE, (uint8_t)(i + 1))) << i;
		memfree(again[i]);
	}
	for (uint8_t *b : kept)
		memfree(b);
	Memory::release_unused();
	EXPECT_LE(Memory::get_pool_bytes(), before_release - released + 2 * 64 * 1024);
}

TEST(Memory, ReleasingLeavesOtherThreadsBlocksAlone) {
	// Blocks another thread still lists as free keep their chunks; the
	// thread takes them again afterwards.
	std::atomic<int> phase{ 0 };
	std::thread worker([&]() {
		std::vector<void *> mine;
		for (int i = 0; i < 100; i++)
			mine.push_back(memalloc(100));
		for (void *b : mine)
			memfree(b); // into this thread's list
		phase = 1;
		while (phase != 2)
			std::this_thread::yield();
		for (int i = 0; i < 100; i++) {
			uint8_t *b = (uint8_t *)memalloc(100);
			fill(b, 100, 9);
			EXPECT_TRUE(holds(b, 100, 9));
			memfree(b);
		}
	});
	while (phase != 1)
		std::this_thread::yield();
	Memory::release_unused();
	phase = 2;
	worker.join();
}
#endif
