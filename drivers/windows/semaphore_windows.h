#ifndef VX_SEMAPHORE_WINDOWS_H
#define VX_SEMAPHORE_WINDOWS_H

#include "core/os/semaphore.h"

// A Win32 semaphore with its count mirrored for get(). Installed by
// OS_Windows::initialize_core.
class SemaphoreWindows : public Semaphore {
	void *handle = nullptr;
	volatile long count = 0;

	static Semaphore *_create();

public:
	virtual Error wait() override;
	virtual Error wait_msec(uint32_t p_msec) override;
	virtual Error post() override;
	virtual int get() const override;

	static void make_default();

	SemaphoreWindows();
	~SemaphoreWindows();
};

#endif
