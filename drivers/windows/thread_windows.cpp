/*
 * Runs engine threads on Win32; make_default registers the static functions that create, identify,
 * join and name them. _create fills in a new object and starts its thread, whose entry point calls
 * the stored callback once. _wait joins from another thread and closes the handle, but leaves the
 * object itself to be deleted separately.
 */
#include "drivers/windows/thread_windows.h"

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/ustring.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

unsigned long __stdcall ThreadWindows::_thread_callback(void *p_userdata) {
	ThreadWindows *t = static_cast<ThreadWindows *>(p_userdata);
	t->callback(t->user);
	return 0;
}

Thread *ThreadWindows::_create(ThreadCreateCallback p_callback, void *p_user, const Settings &p_settings) {
	ERR_FAIL_NULL_V(p_callback, nullptr);
	ThreadWindows *t = memnew(ThreadWindows);
	t->callback = p_callback;
	t->user = p_user;
	// Started suspended so the id and handle are stored before it runs.
	DWORD tid = 0;
	HANDLE h = CreateThread(nullptr, 0, _thread_callback, t, CREATE_SUSPENDED, &tid);
	if (!h) {
		memdelete(t);
		ERR_FAIL_V(nullptr);
	}
	t->handle = h;
	t->id = tid;
	if (p_settings.priority == PRIORITY_LOW)
		SetThreadPriority(h, THREAD_PRIORITY_BELOW_NORMAL);
	else if (p_settings.priority == PRIORITY_HIGH)
		SetThreadPriority(h, THREAD_PRIORITY_ABOVE_NORMAL);
	// Until this call the new thread has run nothing, so the priority and all fields of t are in
	// place first.
	ResumeThread(h);
	return t;
}

Thread::ID ThreadWindows::_get_caller_id() {
	return (ID)GetCurrentThreadId(); // never 0 for a running thread
}

void ThreadWindows::_wait(Thread *p_thread) {
	ThreadWindows *t = static_cast<ThreadWindows *>(p_thread);
	ERR_FAIL_COND(t->joined || !t->handle);
	ERR_FAIL_COND(t->id == _get_caller_id()); // a thread cannot wait for itself
	WaitForSingleObject((HANDLE)t->handle, INFINITE);
	CloseHandle((HANDLE)t->handle);
	// Clearing the handle keeps the destructor from closing it again, and a second _wait stops at
	// the check above.
	t->handle = nullptr;
	t->joined = true;
}

typedef HRESULT(WINAPI *SetThreadDescriptionFunc)(HANDLE, PCWSTR);

Error ThreadWindows::_set_name(const String &p_name) {
	// Looked up once, on the first call. A direct import would keep the program from loading on
	// systems whose kernel32 lacks the function.
	static SetThreadDescriptionFunc set_description = (SetThreadDescriptionFunc)(void *)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription");
	if (!set_description)
		return ERR_UNAVAILABLE;
	HRESULT hr = set_description(GetCurrentThread(), reinterpret_cast<const wchar_t *>(p_name.c_str()));
	return SUCCEEDED(hr) ? OK : ERR_INVALID_PARAMETER;
}

Thread::ID ThreadWindows::get_ID() const {
	return id;
}

void ThreadWindows::make_default() {
	set_create_funcs(_create, _get_caller_id, _wait, _set_name);
}

ThreadWindows::~ThreadWindows() {
	if (handle) {
		// never waited for: the thread runs on, its handle is let go
		ERR_PRINT("A thread was deleted without waiting for it to finish.");
		CloseHandle((HANDLE)handle);
	}
}
