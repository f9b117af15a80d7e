#include "core/global_lock.h"

#include "core/error_macros.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// The waiting side of the global lock. A thread that finds the lock held by
// another spins briefly, then sleeps on a condition variable after counting
// itself among the sleepers; a releasing owner that sees sleepers wakes them.

// Constant-initialised (no guard on each use).
_GlobalLockState _global_lock_state = { 0, 0, 0 };

namespace {
struct GlobalLockSleep {
	std::mutex mutex;
	std::condition_variable cond;
};

GlobalLockSleep &sleep_state() {
	static GlobalLockSleep *s = new GlobalLockSleep; // never destroyed: threads may lock during static destruction
	return *s;
}

_FORCE_INLINE_ bool try_take(uintptr_t p_me) {
	uintptr_t expected = 0;
	return __atomic_compare_exchange_n(&_global_lock_state.owner, &expected, p_me, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED);
}
} // namespace

void _global_lock_wait(uintptr_t p_me) {
	_GlobalLockState &s = _global_lock_state;
	// spin a little: the lock is usually held for a few instructions
	bool taken = false;
	for (int i = 0; i < 200 && !taken; i++) {
		if (__atomic_load_n(&s.owner, __ATOMIC_RELAXED) == 0 && try_take(p_me))
			taken = true;
		else if (i >= 100)
			std::this_thread::yield();
	}
	if (!taken) {
		// Counted before the last tries, which run under the sleep mutex
		// until the wait releases it: a release that missed this count
		// came before those tries (which then find the lock free), and one
		// that saw it takes the mutex to wake, so no wake-up is lost.
		GlobalLockSleep &sl = sleep_state();
		__atomic_fetch_add(&s.sleepers, 1, __ATOMIC_SEQ_CST);
		{
			std::unique_lock<std::mutex> lk(sl.mutex);
			while (!try_take(p_me))
				sl.cond.wait(lk);
		}
		__atomic_fetch_sub(&s.sleepers, 1, __ATOMIC_RELAXED);
	}
	s.depth = 1;
}

void _global_unlock_wake() {
	GlobalLockSleep &sl = sleep_state();
	std::lock_guard<std::mutex> lk(sl.mutex);
	sl.cond.notify_all();
}

void _global_unlock_not_owner() {
	ERR_FAIL_COND(!_global_lock_is_held());
}

bool _global_lock_is_held() {
	return __atomic_load_n(&_global_lock_state.owner, __ATOMIC_RELAXED) == _global_lock_self();
}

int _global_lock_sleepers() {
	return (int)__atomic_load_n(&_global_lock_state.sleepers, __ATOMIC_RELAXED);
}
