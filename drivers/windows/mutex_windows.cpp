/*
 * Adapts a Win32 critical section, built inside the object's own byte array, to the Mutex
 * interface; depth counts the holds not yet released.
 */
#include "drivers/windows/mutex_windows.h"

#include "core/error_macros.h"
#include "core/os/memory.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static_assert(sizeof(CRITICAL_SECTION) <= 64, "the critical section must fit its storage");

#define SECTION reinterpret_cast<CRITICAL_SECTION *>(section)

void MutexWindows::lock() {
	EnterCriticalSection(SECTION);
	if (!recursive && depth > 0) {
		// the owner locking again would deadlock a plain mutex
		LeaveCriticalSection(SECTION);
		ERR_EXPLAIN("A non-recursive mutex was locked twice by its owner.");
		ERR_FAIL();
	}
	depth++;
}

void MutexWindows::unlock() {
	// The count drops before the section is left, because another thread may own both right after.
	ERR_FAIL_COND(depth <= 0);
	depth--;
	LeaveCriticalSection(SECTION);
}

Error MutexWindows::try_lock() {
	if (!TryEnterCriticalSection(SECTION))
		return ERR_BUSY;
	// TryEnterCriticalSection also succeeds for the thread that already owns the section, so depth
	// tells the two cases apart and the extra entry is undone.
	if (!recursive && depth > 0) {
		LeaveCriticalSection(SECTION);
		return ERR_BUSY;
	}
	depth++;
	return OK;
}

Mutex *MutexWindows::_create(bool p_recursive) {
	return memnew(MutexWindows(p_recursive));
}

void MutexWindows::make_default() {
	set_create_func(_create);
}

MutexWindows::MutexWindows(bool p_recursive) {
	recursive = p_recursive;
	InitializeCriticalSection(SECTION);
}

MutexWindows::~MutexWindows() {
	DeleteCriticalSection(SECTION);
}
