#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "core/global_lock.h"
#include "core/object.h"

// The global lock: recursive for its owner, exclusive between threads, and
// it wakes threads that went to sleep waiting for it.

TEST(GlobalLock, RecursiveForTheOwner) {
	EXPECT_FALSE(_global_lock_is_held());
	_global_lock();
	_global_lock();
	_global_lock();
	EXPECT_TRUE(_global_lock_is_held());
	_global_unlock();
	_global_unlock();
	EXPECT_TRUE(_global_lock_is_held());
	_global_unlock();
	EXPECT_FALSE(_global_lock_is_held());
}

TEST(GlobalLock, NotHeldByOtherThreads) {
	_GLOBAL_LOCK_
	bool seen = true;
	std::thread t([&]() { seen = _global_lock_is_held(); });
	t.join();
	EXPECT_FALSE(seen);
}

namespace {

struct Contention {
	int64_t counter = 0; // plain: exact only if the lock excludes
	std::atomic<int> inside{ 0 };
	std::atomic<bool> overlap{ false };

	void round() {
		_GLOBAL_LOCK_
		if (inside.fetch_add(1) != 0)
			overlap = true;
		{
			_GLOBAL_LOCK_
			counter++;
		}
		inside.fetch_sub(1);
	}
};

} // namespace

TEST(GlobalLock, TheMainThreadAndAnotherThreadExcludeEachOther) {
	// the main thread locking all the time, another one now and then
	Contention c;
	const int claims = 300;
	std::atomic<bool> done{ false };
	std::thread worker([&]() {
		for (int i = 0; i < claims; i++) {
			c.round();
			if (i % 8 == 0)
				std::this_thread::yield();
		}
		done = true;
	});
	int64_t mine = 0;
	while (!done || mine < 100000) {
		c.round();
		mine++;
	}
	worker.join();
	EXPECT_FALSE(c.overlap.load());
	EXPECT_EQ(c.counter, mine + claims);
	EXPECT_FALSE(_global_lock_is_held());
}

TEST(GlobalLock, ExcludesOtherThreads) {
	// Plain (non-atomic) increments stay exact only if the lock excludes.
	const int threads = 4;
	const int rounds = 20000;
	int64_t counter = 0;
	std::atomic<int> inside{ 0 };
	std::atomic<bool> overlap{ false };
	std::vector<std::thread> pool;
	for (int t = 0; t < threads; t++) {
		pool.emplace_back([&]() {
			for (int i = 0; i < rounds; i++) {
				_GLOBAL_LOCK_
				if (inside.fetch_add(1) != 0)
					overlap = true;
				{
					_GLOBAL_LOCK_ // nested, as ObjectDB does inside StringName creation
					counter++;
				}
				inside.fetch_sub(1);
			}
		});
	}
	for (std::thread &t : pool)
		t.join();
	EXPECT_FALSE(overlap.load());
	EXPECT_EQ(counter, (int64_t)threads * rounds);
}

TEST(GlobalLock, WaitersAreWokenAfterALongHold) {
	// Held long enough that the waiters give up spinning and sleep.
	std::atomic<int> got{ 0 };
	std::atomic<bool> held{ false };
	std::atomic<bool> release{ false };
	std::thread owner([&]() {
		_global_lock();
		held = true;
		while (!release)
			std::this_thread::yield();
		_global_unlock();
	});
	while (!held)
		std::this_thread::yield();
	std::vector<std::thread> waiters;
	for (int i = 0; i < 3; i++) {
		waiters.emplace_back([&]() {
			_GLOBAL_LOCK_
			got.fetch_add(1);
		});
	}
	// every waiter gives up spinning and goes to sleep while the lock is held
	while (_global_lock_sleepers() < 3)
		std::this_thread::yield();
	EXPECT_EQ(got.load(), 0);
	release = true;
	owner.join();
	for (std::thread &t : waiters)
		t.join();
	EXPECT_EQ(got.load(), 3);
	EXPECT_FALSE(_global_lock_is_held());
}

TEST(GlobalLock, ObjectsFromManyThreadsGetDistinctIds) {
	const int threads = 4;
	const int per_thread = 2000;
	std::vector<std::vector<ObjectID>> ids(threads);
	std::vector<std::thread> pool;
	int before = ObjectDB::get_object_count();
	for (int t = 0; t < threads; t++) {
		pool.emplace_back([&, t]() {
			std::vector<Object *> mine;
			for (int i = 0; i < per_thread; i++) {
				Object *o = memnew(Object);
				ids[t].push_back(o->get_instance_ID());
				mine.push_back(o);
				if (ObjectDB::get_instance(o->get_instance_ID()) != o)
					ids[t].push_back(0); // marks a failed lookup
			}
			for (Object *o : mine)
				memdelete(o);
		});
	}
	for (std::thread &t : pool)
		t.join();
	std::vector<ObjectID> all;
	for (auto &v : ids)
		all.insert(all.end(), v.begin(), v.end());
	std::sort(all.begin(), all.end());
	ASSERT_EQ(all.size(), (size_t)threads * per_thread);
	EXPECT_NE(all.front(), 0u);
	EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end());
	EXPECT_EQ(ObjectDB::get_object_count(), before);
}

TEST(GlobalLock, ManyThreadsClaimingOftenStillExclude) {
	Contention c;
	const int threads = 3;
	const int rounds = 2000;
	std::atomic<int> finished{ 0 };
	std::vector<std::thread> pool;
	for (int t = 0; t < threads; t++) {
		pool.emplace_back([&]() {
			for (int i = 0; i < rounds; i++)
				c.round();
			finished.fetch_add(1);
		});
	}
	int64_t mine = 0;
	while (finished.load() < threads) {
		c.round();
		mine++;
	}
	for (std::thread &t : pool)
		t.join();
	EXPECT_FALSE(c.overlap.load());
	EXPECT_EQ(c.counter, mine + (int64_t)threads * rounds);
	// still recursive for its owner
	_global_lock();
	_global_lock();
	EXPECT_TRUE(_global_lock_is_held());
	_global_unlock();
	_global_unlock();
	EXPECT_FALSE(_global_lock_is_held());
}

TEST(GlobalLock, ManyHandOffsToSleepingWaitersAllComplete) {
	// Holds now and then long enough that the waiters go to sleep, so that
	// the lock often passes to a sleeper. The wait has no timeout: a release
	// that missed a sleeper would leave it asleep and the test would not end.
	const int threads = 4;
	const int rounds = 3000;
	int64_t counter = 0;
	std::vector<std::thread> pool;
	for (int t = 0; t < threads; t++) {
		pool.emplace_back([&, t]() {
			for (int i = 0; i < rounds; i++) {
				_GLOBAL_LOCK_
				counter++;
				if ((i + t) % 64 == 0) {
					// held long enough for the others to give up spinning
					for (int k = 0; k < 300; k++)
						std::this_thread::yield();
				}
			}
		});
	}
	for (std::thread &t : pool)
		t.join();
	EXPECT_EQ(counter, (int64_t)threads * rounds);
	EXPECT_EQ(_global_lock_sleepers(), 0);
}
