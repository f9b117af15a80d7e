#include "core/os/semaphore.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/os/memory.h"

namespace {

class SemaphoreDefault : public Semaphore {
	mutable std::mutex mutex;
	std::condition_variable condition;
	int count = 0;

public:
	virtual Error wait() {
		std::unique_lock<std::mutex> lock(mutex);
		while (count == 0)
			condition.wait(lock);
		count--;
		return OK;
	}
	virtual Error wait_msec(uint32_t p_msec) {
		std::unique_lock<std::mutex> lock(mutex);
		if (!condition.wait_for(lock, std::chrono::milliseconds(p_msec), [this]() { return count > 0; }))
			return ERR_TIMEOUT;
		count--;
		return OK;
	}
	virtual Error post() {
		{
			std::lock_guard<std::mutex> lock(mutex);
			ERR_FAIL_COND_V(count == 0x7FFFFFFF, ERR_BUSY);
			count++;
		}
		condition.notify_one();
		return OK;
	}
	virtual int get() const {
		std::lock_guard<std::mutex> lock(mutex);
		return count;
	}
};

Semaphore *create_semaphore_default() {
	return memnew(SemaphoreDefault);
}

} // namespace

Semaphore *(*Semaphore::create_func)() = create_semaphore_default;

Semaphore *Semaphore::create() {
	return create_func ? create_func() : create_semaphore_default();
}

void Semaphore::set_create_func(Semaphore *(*p_func)()) {
	create_func = p_func ? p_func : create_semaphore_default;
}

void Semaphore::make_default() {
	create_func = create_semaphore_default;
}

Semaphore::~Semaphore() {
}
