#ifndef VX_SEMAPHORE_H
#define VX_SEMAPHORE_H

#include "core/error_list.h"
#include "core/typedefs.h"

// Counting semaphore, starting at 0, created through Semaphore::create.
class Semaphore {
protected:
	static Semaphore *(*create_func)();

public:
	virtual Error wait() = 0; // blocks until the count is positive, then decrements it
	// As wait, but gives up after p_msec milliseconds: ERR_TIMEOUT, the
	// count unchanged.
	virtual Error wait_msec(uint32_t p_msec) = 0;
	virtual Error post() = 0; // increments the count and wakes one waiter
	virtual int get() const = 0; // the current count

	static Semaphore *create();
	static void set_create_func(Semaphore *(*p_func)());
	static void make_default();

	virtual ~Semaphore();
};

#endif
