#include "core/global_lock.h"

#include <mutex>

static std::recursive_mutex &global_mutex() {
	static std::recursive_mutex m;
	return m;
}

void _global_lock() {
	global_mutex().lock();
}

void _global_unlock() {
	global_mutex().unlock();
}
