#ifndef VX_MUTEX_H
#define VX_MUTEX_H

#include "core/error_list.h"
#include "core/typedefs.h"

// Recursive mutex. Implementations are created through Mutex::create, so a
// platform can install its own (OS::initialize_core); the default one works
// everywhere.
class Mutex {
protected:
	static Mutex *(*create_func)(bool);

public:
	virtual void lock() = 0;
	virtual void unlock() = 0;
	// OK when the lock was taken, ERR_BUSY when another thread holds it.
	virtual Error try_lock() = 0;

	// Recursive by default (the same thread may lock it again).
	static Mutex *create(bool p_recursive = true);
	static void set_create_func(Mutex *(*p_func)(bool));
	static void make_default();

	virtual ~Mutex();
};

// Locks for the lifetime of the object (nothing for a null mutex).
class MutexLock {
	Mutex *mutex;

public:
	MutexLock(Mutex *p_mutex) {
		mutex = p_mutex;
		if (mutex)
			mutex->lock();
	}
	~MutexLock() {
		if (mutex)
			mutex->unlock();
	}
};

#endif
