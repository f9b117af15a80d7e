#include "core/global_lock.h"

#include "core/error_macros.h"
#include "core/typedefs.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// A recursive lock built on one atomic word holding the owner's tag (derived
// from the address of a thread-local byte). Taking it when free is one
// compare-and-swap, giving it back a plain store; the recursion depth is only
// touched by the owner. A thread that finds the lock held spins briefly, then
// sleeps on a condition variable after counting itself among the sleepers;
// a releasing owner that sees sleepers wakes them. The release does not fence
// its store against that check, so in a rare interleaving a sleeper can miss
// its wake-up: it then wakes on its own after a millisecond and tries again.

namespace {

// The hot words are constant-initialised at namespace scope (no guard on
// each use); the sleeping machinery is made on first contention.
struct GlobalLockState {
	std::atomic<uintptr_t> owner{ 0 };
	uint32_t depth = 0; // owner only
	std::atomic<uint32_t> sleepers{ 0 };
};

GlobalLockState lock_state;

struct GlobalLockSleep {
	std::mutex mutex;
	std::condition_variable cond;
};

GlobalLockSleep &sleep_state() {
	static GlobalLockSleep *s = new GlobalLockSleep; // never destroyed: threads may lock during static destruction
	return *s;
}

_FORCE_INLINE_ GlobalLockState &state() {
	return lock_state;
}

thread_local char thread_tag;

_FORCE_INLINE_ uintptr_t self_tag() {
	return (uintptr_t)&thread_tag + 1; // never 0
}

_FORCE_INLINE_ bool try_take(GlobalLockState &s, uintptr_t p_me) {
	uintptr_t expected = 0;
	return s.owner.compare_exchange_strong(expected, p_me, std::memory_order_acquire, std::memory_order_relaxed);
}

void lock_slow(GlobalLockState &s, uintptr_t p_me) {
	// spin a little: the lock is usually held for a few instructions
	for (int i = 0; i < 200; i++) {
		if (s.owner.load(std::memory_order_relaxed) == 0 && try_take(s, p_me))
			return;
		if (i >= 100)
			std::this_thread::yield();
	}
	GlobalLockSleep &sl = sleep_state();
	s.sleepers.fetch_add(1, std::memory_order_seq_cst);
	{
		std::unique_lock<std::mutex> lk(sl.mutex);
		while (!try_take(s, p_me))
			sl.cond.wait_for(lk, std::chrono::milliseconds(1));
	}
	s.sleepers.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace

void _global_lock() {
	GlobalLockState &s = state();
	const uintptr_t me = self_tag();
	if (s.owner.load(std::memory_order_relaxed) == me) {
		s.depth++;
		return;
	}
	if (!try_take(s, me))
		lock_slow(s, me);
	s.depth = 1;
}

void _global_unlock() {
	GlobalLockState &s = state();
	ERR_FAIL_COND(s.owner.load(std::memory_order_relaxed) != self_tag());
	if (--s.depth)
		return;
	s.owner.store(0, std::memory_order_release);
	if (s.sleepers.load(std::memory_order_relaxed) != 0) {
		GlobalLockSleep &sl = sleep_state();
		std::lock_guard<std::mutex> lk(sl.mutex);
		sl.cond.notify_all();
	}
}

bool _global_lock_is_held() {
	return state().owner.load(std::memory_order_relaxed) == self_tag();
}

int _global_lock_sleepers() {
	return (int)state().sleepers.load(std::memory_order_relaxed);
}
