#ifndef VX_THREAD_WINDOWS_H
#define VX_THREAD_WINDOWS_H

#include "core/os/thread.h"

// Threads on the Win32 API: CreateThread, the system thread id, a join on
// the thread handle and thread names through SetThreadDescription (when the
// system has it). Installed by OS_Windows::initialize_core.
class ThreadWindows : public Thread {
	void *handle = nullptr;
	ID id = 0;
	bool joined = false;
	ThreadCreateCallback callback = nullptr;
	void *user = nullptr;

	static unsigned long __stdcall _thread_callback(void *p_userdata);
	static Thread *_create(ThreadCreateCallback p_callback, void *p_user, const Settings &p_settings);
	static ID _get_caller_id();
	static void _wait(Thread *p_thread);
	static Error _set_name(const String &p_name);

public:
	virtual ID get_ID() const override;
	static void make_default();
	virtual ~ThreadWindows();
};

#endif
