#ifndef VX_MUTEX_WINDOWS_H
#define VX_MUTEX_WINDOWS_H

#include "core/os/mutex.h"

// A Win32 critical section (recursive by nature; a non-recursive request
// refuses a second lock by the owner). Installed by OS_Windows::initialize_core.
class MutexWindows : public Mutex {
	alignas(8) unsigned char section[64]; // CRITICAL_SECTION, kept out of this header
	bool recursive = true;
	int depth = 0;

	static Mutex *_create(bool p_recursive);

public:
	virtual void lock() override;
	virtual void unlock() override;
	virtual Error try_lock() override;

	static void make_default();

	MutexWindows(bool p_recursive);
	~MutexWindows();
};

#endif
