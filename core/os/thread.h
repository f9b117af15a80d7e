#ifndef VX_THREAD_H
#define VX_THREAD_H

#include "core/typedefs.h"

class String;

typedef void (*ThreadCreateCallback)(void *p_userdata);

// A thread running one function with user data. Create it with
// Thread::create, join it with Thread::wait_to_finish and then memdelete it.
// Implementations are installed by the platform; the default one works
// everywhere.
class Thread {
public:
	enum Priority {
		PRIORITY_LOW,
		PRIORITY_NORMAL,
		PRIORITY_HIGH
	};

	struct Settings {
		Priority priority;
		Settings() { priority = PRIORITY_NORMAL; }
	};

	typedef uint64_t ID;

protected:
	static Thread *(*create_func)(ThreadCreateCallback p_callback, void *, const Settings &);
	static ID (*get_thread_ID_func)();
	static void (*wait_to_finish_func)(Thread *);
	static Error (*set_name_func)(const String &);

	friend class Main;

public:
	// The thread that runs start-up and the frame loop (recorded by setup).
	static ID _main_thread_id;

	virtual ID get_ID() const = 0;

	static Error set_name(const String &p_name);
	_FORCE_INLINE_ static ID get_main_ID() { return _main_thread_id; }
	// The id of the calling thread (never 0).
	static ID get_caller_ID();
	// Joins the thread (the object stays valid; memdelete it afterwards).
	// Waiting twice, or on the calling thread itself, is refused.
	static void wait_to_finish(Thread *p_thread);
	// Null when the thread cannot be started.
	static Thread *create(ThreadCreateCallback p_callback, void *p_user, const Settings &p_settings = Settings());

	static void set_create_funcs(Thread *(*p_create)(ThreadCreateCallback, void *, const Settings &), ID (*p_get_id)(), void (*p_wait)(Thread *), Error (*p_set_name)(const String &));
	static void make_default();

	virtual ~Thread();
};

#endif
