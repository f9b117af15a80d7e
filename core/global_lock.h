#ifndef VX_GLOBAL_LOCK_H
#define VX_GLOBAL_LOCK_H

#include "core/typedefs.h"

// The process-wide recursive lock that guards the object registry, the
// StringName table and a few other shared tables.
//
// One word holds the owner's tag (derived from the address of a thread-local
// byte). Taking the lock when it is free is one compare-and-swap, giving it
// back a plain store; the recursion depth is only touched by the owner. Both
// are inline; waiting and waking are out of line.
//
// The lock is biased to the first thread that takes it (the main thread).
// That thread takes and gives it back with plain stores and no locked
// instruction: it marks itself inside, then checks that no other thread has
// claimed the lock. Another thread first takes the word above, then raises
// `revoked` and forces a memory barrier on every thread of the process, so
// that it either sees the biased thread inside (and waits for it to leave)
// or the biased thread sees `revoked` (and queues for the word like anyone
// else). Those barriers are costly, so after many claims by other threads
// the bias is dropped for good. Where the platform has no such barrier the
// lock is never biased.
#ifndef VX_LOCK_BIAS
#define VX_LOCK_BIAS 1
#endif

#if !VX_LOCK_BIAS
struct _GlobalLockState {
	uintptr_t owner; // 0 when free
	uint32_t depth; // the owner's recursion depth
	uint32_t sleepers; // threads asleep waiting for the lock
};

extern _GlobalLockState _global_lock_state;
inline thread_local char _global_lock_thread_tag = 0;

void _global_lock_wait(uintptr_t p_me);
void _global_unlock_wake();
void _global_unlock_not_owner();

_FORCE_INLINE_ uintptr_t _global_lock_self() {
	return (uintptr_t)&_global_lock_thread_tag + 1; // never 0
}

_FORCE_INLINE_ void _global_lock() {
	_GlobalLockState &s = _global_lock_state;
	const uintptr_t me = _global_lock_self();
	uintptr_t seen = 0;
	if (__builtin_expect(__atomic_compare_exchange_n(&s.owner, &seen, me, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED), 1)) {
		s.depth = 1;
		return;
	}
	if (seen == me) {
		s.depth++;
		return;
	}
	_global_lock_wait(me);
}

_FORCE_INLINE_ void _global_unlock() {
	_GlobalLockState &s = _global_lock_state;
	if (__builtin_expect(__atomic_load_n(&s.owner, __ATOMIC_RELAXED) != _global_lock_self(), 0)) {
		_global_unlock_not_owner();
		return;
	}
	if (--s.depth)
		return;
	__atomic_exchange_n(&s.owner, (uintptr_t)0, __ATOMIC_SEQ_CST);
	if (__builtin_expect(__atomic_load_n(&s.sleepers, __ATOMIC_SEQ_CST) != 0, 0))
		_global_unlock_wake();
}
#else
struct alignas(64) _GlobalLockState {
	uintptr_t owner; // 0 when free
	uint32_t depth; // the owner's recursion depth
	uint32_t sleepers; // threads asleep waiting for the lock
	uintptr_t bias_owner; // the thread the lock is biased to; 0 before the first lock, 1 for none
	uint32_t bias_depth; // written by the biased thread only: its depth while inside through the bias
	uint32_t revoked; // 1 while another thread holds the word, 2 once the bias is dropped
};

enum {
	_GLOBAL_LOCK_NO_BIAS = 1,
	_GLOBAL_LOCK_REVOKED = 1,
	_GLOBAL_LOCK_BIAS_DROPPED = 2,
};

extern _GlobalLockState _global_lock_state;
inline thread_local char _global_lock_thread_tag = 0;

void _global_lock_wait(uintptr_t p_me); // the lock was held by another thread
void _global_lock_arbitrate(uintptr_t p_me); // took the word: claim the bias or wait out its holder
void _global_unlock_wake(); // sleepers were seen after the release
void _global_unlock_not_owner(); // reports an unlock by a thread that does not hold it

_FORCE_INLINE_ uintptr_t _global_lock_self() {
	return (uintptr_t)&_global_lock_thread_tag + 2; // never 0 or 1
}

_FORCE_INLINE_ void _global_lock() {
	_GlobalLockState &s = _global_lock_state;
	const uintptr_t me = _global_lock_self();
	const uintptr_t bias = __atomic_load_n(&s.bias_owner, __ATOMIC_RELAXED);
	if (bias == me) {
		uint32_t d = s.bias_depth;
		if (d) {
			__atomic_store_n(&s.bias_depth, d + 1, __ATOMIC_RELAXED);
			return;
		}
		__atomic_store_n(&s.bias_depth, 1, __ATOMIC_RELAXED);
		// No fence: a claiming thread's process-wide barrier orders the
		// store above before the load below.
		__atomic_signal_fence(__ATOMIC_SEQ_CST);
		if (__builtin_expect(__atomic_load_n(&s.revoked, __ATOMIC_ACQUIRE) == 0, 1))
			return;
		__atomic_store_n(&s.bias_depth, 0, __ATOMIC_RELEASE);
		// claimed by another thread: queue for the word
	}
	uintptr_t seen = 0;
	if (__builtin_expect(__atomic_compare_exchange_n(&s.owner, &seen, me, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED), 1)) {
		s.depth = 1;
		if (__builtin_expect(bias != me && bias != _GLOBAL_LOCK_NO_BIAS, 0))
			_global_lock_arbitrate(me);
		return;
	}
	if (seen == me) {
		s.depth++;
		return;
	}
	_global_lock_wait(me);
}

_FORCE_INLINE_ void _global_unlock() {
	_GlobalLockState &s = _global_lock_state;
	const uintptr_t me = _global_lock_self();
	if (__atomic_load_n(&s.bias_owner, __ATOMIC_RELAXED) == me) {
		uint32_t d = s.bias_depth;
		if (d) {
			__atomic_store_n(&s.bias_depth, d - 1, __ATOMIC_RELEASE);
			return;
		}
	}
	if (__builtin_expect(__atomic_load_n(&s.owner, __ATOMIC_RELAXED) != me, 0)) {
		_global_unlock_not_owner();
		return;
	}
	if (--s.depth)
		return;
	if (__builtin_expect(__atomic_load_n(&s.revoked, __ATOMIC_RELAXED) == _GLOBAL_LOCK_REVOKED, 0))
		__atomic_store_n(&s.revoked, 0, __ATOMIC_RELEASE); // the biased thread may come in again
	__atomic_store_n(&s.owner, 0, __ATOMIC_RELEASE);
	// Not fenced against the store above: in a rare interleaving a sleeper
	// misses this check, and then wakes on its own a millisecond later.
	if (__builtin_expect(__atomic_load_n(&s.sleepers, __ATOMIC_RELAXED) != 0, 0))
		_global_unlock_wake();
}

#endif

bool _global_lock_is_held(); // by the calling thread
int _global_lock_sleepers(); // threads asleep waiting for it (for tests)
bool _global_lock_is_biased_to_this_thread(); // the calling thread takes it without locked instructions
bool _global_lock_bias_dropped(); // other threads claimed it often enough that no thread has the bias

struct _GlobalLock {
	_FORCE_INLINE_ _GlobalLock() { _global_lock(); }
	_FORCE_INLINE_ ~_GlobalLock() { _global_unlock(); }
};

#define _GLOBAL_LOCK_ _GlobalLock _global_lock_;

#endif
