/*
 * Keeps a kernel semaphore and an interlocked count in step, so that get() can report a value
 * Win32 has no plain call to read.
 */
#include "drivers/windows/semaphore_windows.h"

#include "core/error_macros.h"
#include "core/os/memory.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

Error SemaphoreWindows::wait() {
	ERR_FAIL_COND_V(!handle, ERR_UNAVAILABLE);
	DWORD r = WaitForSingleObject((HANDLE)handle, INFINITE);
	ERR_FAIL_COND_V(r != WAIT_OBJECT_0, ERR_BUSY);
	InterlockedDecrement(&count);
	return OK;
}

Error SemaphoreWindows::wait_msec(uint32_t p_msec) {
	ERR_FAIL_COND_V(!handle, ERR_UNAVAILABLE);
	// INFINITE is the one value that never times out.
	DWORD r = WaitForSingleObject((HANDLE)handle, p_msec == INFINITE ? INFINITE - 1 : p_msec);
	if (r == WAIT_TIMEOUT)
		return ERR_TIMEOUT;
	ERR_FAIL_COND_V(r != WAIT_OBJECT_0, ERR_BUSY);
	InterlockedDecrement(&count);
	return OK;
}

Error SemaphoreWindows::post() {
	ERR_FAIL_COND_V(!handle, ERR_UNAVAILABLE);
	// counted first so a woken waiter never sees it negative
	InterlockedIncrement(&count);
	// The release fails once the count would pass the 0x7FFFFFFF maximum, so the early increment
	// is taken back.
	if (!ReleaseSemaphore((HANDLE)handle, 1, nullptr)) {
		InterlockedDecrement(&count);
		ERR_FAIL_V(ERR_BUSY);
	}
	return OK;
}

int SemaphoreWindows::get() const {
	// Exchanging 0 for 0 never changes the value; it is an atomic read, and the cast is needed
	// because get() is const.
	return (int)InterlockedCompareExchange(const_cast<volatile long *>(&count), 0, 0);
}

Semaphore *SemaphoreWindows::_create() {
	return memnew(SemaphoreWindows);
}

void SemaphoreWindows::make_default() {
	set_create_func(_create);
}

SemaphoreWindows::SemaphoreWindows() {
	// Starts at zero, so a wait blocks until the first post().
	handle = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
	ERR_FAIL_COND(!handle);
}

SemaphoreWindows::~SemaphoreWindows() {
	if (handle)
		CloseHandle((HANDLE)handle);
}
