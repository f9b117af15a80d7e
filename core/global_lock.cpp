#include "core/global_lock.h"

#include "core/error_macros.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// The waiting side of the global lock. A thread that finds the lock held by
// another spins briefly, then sleeps on a condition variable after counting
// itself among the sleepers; a releasing owner that sees sleepers wakes them.
// The release does not fence its store against that check, so in a rare
// interleaving a sleeper can miss its wake-up: it then wakes on its own after
// a millisecond and tries again.

#if !VX_LOCK_BIAS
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
	bool taken = false;
	for (int i = 0; i < 200 && !taken; i++) {
		if (__atomic_load_n(&s.owner, __ATOMIC_RELAXED) == 0 && try_take(p_me))
			taken = true;
		else if (i >= 100)
			std::this_thread::yield();
	}
	if (!taken) {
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

bool _global_lock_bias_dropped() {
	return true;
}

bool _global_lock_is_biased_to_this_thread() {
	return false;
}

int _global_lock_sleepers() {
	return (int)__atomic_load_n(&_global_lock_state.sleepers, __ATOMIC_RELAXED);
}
#else
// Constant-initialised (no guard on each use).
_GlobalLockState _global_lock_state = { 0, 0, 0, 0, 0, 0 };

namespace {

struct GlobalLockSleep {
	std::mutex mutex;
	std::condition_variable cond;
};

GlobalLockSleep &sleep_state() {
	static GlobalLockSleep *s = new GlobalLockSleep; // never destroyed: threads may lock during static destruction
	return *s;
}

// Claims by other threads the bias survives; each costs the claiming
// thread a process-wide barrier (a few microseconds).
const uint32_t BIAS_CLAIM_BUDGET = 1024;
uint32_t bias_claims = 0; // under the word

#if defined(__linux__) && defined(__NR_membarrier)
bool process_barrier_register() {
	return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

// Every running thread of the process executes a full memory barrier before
// this returns. It cannot fail once the process is registered, and the bias
// is only ever given after a registration that succeeded.
void process_barrier() {
	syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}
#else
bool process_barrier_register() {
	return false;
}

void process_barrier() {
}
#endif

// Waits (holding the word) for the biased thread to leave.
void wait_for_biased_thread() {
	_GlobalLockState &s = _global_lock_state;
	for (int i = 0; __atomic_load_n(&s.bias_depth, __ATOMIC_ACQUIRE) != 0; i++) {
		if (i < 64)
			continue;
		if (i < 256)
			std::this_thread::yield();
		else
			std::this_thread::sleep_for(std::chrono::microseconds(50));
	}
}

_FORCE_INLINE_ bool try_take(uintptr_t p_me) {
	uintptr_t expected = 0;
	return __atomic_compare_exchange_n(&_global_lock_state.owner, &expected, p_me, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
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
		GlobalLockSleep &sl = sleep_state();
		__atomic_fetch_add(&s.sleepers, 1, __ATOMIC_SEQ_CST);
		{
			std::unique_lock<std::mutex> lk(sl.mutex);
			while (!try_take(p_me))
				sl.cond.wait_for(lk, std::chrono::milliseconds(1));
		}
		__atomic_fetch_sub(&s.sleepers, 1, __ATOMIC_RELAXED);
	}
	s.depth = 1;
	uintptr_t bias = __atomic_load_n(&s.bias_owner, __ATOMIC_RELAXED);
	if (bias != p_me && bias != _GLOBAL_LOCK_NO_BIAS)
		_global_lock_arbitrate(p_me);
}

void _global_lock_arbitrate(uintptr_t p_me) {
	_GlobalLockState &s = _global_lock_state;
	uintptr_t bias = __atomic_load_n(&s.bias_owner, __ATOMIC_RELAXED);
	if (bias == p_me || bias == _GLOBAL_LOCK_NO_BIAS)
		return;
	if (bias == 0) {
		// the first lock of the process: nobody can be inside through a bias
		__atomic_store_n(&s.bias_owner, process_barrier_register() ? p_me : (uintptr_t)_GLOBAL_LOCK_NO_BIAS, __ATOMIC_RELEASE);
		return;
	}
	__atomic_store_n(&s.revoked, (uint32_t)_GLOBAL_LOCK_REVOKED, __ATOMIC_SEQ_CST);
	process_barrier();
	wait_for_biased_thread();
	if (++bias_claims >= BIAS_CLAIM_BUDGET) {
		// Other threads lock often: every thread uses the word from now
		// on. `revoked` stays raised, so a biased thread that read the old
		// owner still backs off.
		__atomic_store_n(&s.revoked, (uint32_t)_GLOBAL_LOCK_BIAS_DROPPED, __ATOMIC_RELEASE);
		__atomic_store_n(&s.bias_owner, (uintptr_t)_GLOBAL_LOCK_NO_BIAS, __ATOMIC_RELEASE);
	}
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
	const _GlobalLockState &s = _global_lock_state;
	const uintptr_t me = _global_lock_self();
	if (__atomic_load_n(&s.bias_owner, __ATOMIC_RELAXED) == me && s.bias_depth != 0)
		return true;
	return __atomic_load_n(&s.owner, __ATOMIC_RELAXED) == me;
}

bool _global_lock_bias_dropped() {
	return __atomic_load_n(&_global_lock_state.revoked, __ATOMIC_RELAXED) == _GLOBAL_LOCK_BIAS_DROPPED;
}

bool _global_lock_is_biased_to_this_thread() {
	return __atomic_load_n(&_global_lock_state.bias_owner, __ATOMIC_RELAXED) == _global_lock_self();
}

int _global_lock_sleepers() {
	return (int)__atomic_load_n(&_global_lock_state.sleepers, __ATOMIC_RELAXED);
}
#endif
