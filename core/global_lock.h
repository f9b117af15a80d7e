#ifndef VX_GLOBAL_LOCK_H
#define VX_GLOBAL_LOCK_H

// The process-wide recursive lock that guards the object registry, the
// StringName table and a few other shared tables.
void _global_lock();
void _global_unlock();
bool _global_lock_is_held(); // by the calling thread
int _global_lock_sleepers(); // threads asleep waiting for it (for tests)

struct _GlobalLock {
	_GlobalLock() { _global_lock(); }
	~_GlobalLock() { _global_unlock(); }
};

#define _GLOBAL_LOCK_ _GlobalLock _global_lock_;

#endif
