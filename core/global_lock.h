#ifndef VX_GLOBAL_LOCK_H
#define VX_GLOBAL_LOCK_H

#include "core/typedefs.h"

// The process-wide recursive lock that guards the object registry, the
// StringName table and a few other shared tables.
//
// One word holds the owner's tag (derived from the address of a thread-local
// byte). Taking the lock when it is free is one compare-and-swap, giving it
// back one exchange; the recursion depth is only touched by the owner. Both
// are inline; waiting and waking are out of line. A thread that finds the
// lock held spins briefly, then sleeps until a release wakes it.
struct _GlobalLockState {
	uintptr_t owner; // 0 when free
	uint32_t depth; // the owner's recursion depth
	uint32_t sleepers; // threads asleep waiting for the lock
};

extern _GlobalLockState _global_lock_state;
inline thread_local char _global_lock_thread_tag = 0;

void _global_lock_wait(uintptr_t p_me); // the lock was held by another thread
void _global_unlock_wake(); // sleepers were seen after the release
void _global_unlock_not_owner(); // reports an unlock by a thread that does not hold it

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
	// An exchange, not a plain store: it is ordered before the read of
	// `sleepers` below, and a waiter counts itself before its last try, so
	// either the waiter takes the lock or this release sees it and wakes it.
	__atomic_exchange_n(&s.owner, (uintptr_t)0, __ATOMIC_SEQ_CST);
	if (__builtin_expect(__atomic_load_n(&s.sleepers, __ATOMIC_SEQ_CST) != 0, 0))
		_global_unlock_wake();
}

bool _global_lock_is_held(); // by the calling thread
int _global_lock_sleepers(); // threads asleep waiting for it (for tests)

struct _GlobalLock {
	_FORCE_INLINE_ _GlobalLock() { _global_lock(); }
	_FORCE_INLINE_ ~_GlobalLock() { _global_unlock(); }
};

#define _GLOBAL_LOCK_ _GlobalLock _global_lock_;

#endif
