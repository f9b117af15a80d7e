/*
 * Supplies the standard library mutex that Mutex::create returns unless another factory has been
 * installed through create_func.
 */
#include "core/os/mutex.h"

#include <mutex>

#include "core/os/memory.h"

namespace {

// The portable implementation: a std::recursive_mutex (or a plain mutex when
// asked for a non-recursive one).
class MutexDefault : public Mutex {
	std::recursive_mutex rmutex;
	std::mutex pmutex;
	// Fixed at construction, so lock and unlock reach the same one of the two mutexes. The plain
	// one must not be locked again by the thread that holds it.
	bool recursive;

public:
	virtual void lock() {
		if (recursive)
			rmutex.lock();
		else
			pmutex.lock();
	}
	virtual void unlock() {
		if (recursive)
			rmutex.unlock();
		else
			pmutex.unlock();
	}
	virtual Error try_lock() {
		bool ok = recursive ? rmutex.try_lock() : pmutex.try_lock();
		return ok ? OK : ERR_BUSY;
	}
	MutexDefault(bool p_recursive) : recursive(p_recursive) {}
};

Mutex *create_mutex_default(bool p_recursive) {
	// Made with memnew, so the owner must release it with memdelete.
	return memnew(MutexDefault(p_recursive));
}

} // namespace

Mutex *(*Mutex::create_func)(bool) = create_mutex_default;

Mutex *Mutex::create(bool p_recursive) {
	return create_func ? create_func(p_recursive) : create_mutex_default(p_recursive);
}

// Passing null brings back the default factory.
void Mutex::set_create_func(Mutex *(*p_func)(bool)) {
	create_func = p_func ? p_func : create_mutex_default;
}

void Mutex::make_default() {
	create_func = create_mutex_default;
}

Mutex::~Mutex() {
}
