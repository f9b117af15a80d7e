/*
 * Runs a callback on a std::thread and routes creation, joining, naming and id lookup through four
 * replaceable function pointers, which start out as the defaults defined here. A new thread
 * publishes its id before its callback runs, and get_ID spins until that store becomes visible.
 * Joining leaves the Thread object in place for its owner to delete.
 */
#include "core/os/thread.h"

#include <thread>

#include "core/error_macros.h"
#include "core/os/memory.h"

Thread::ID Thread::_main_thread_id = 0;

namespace {

Thread::ID _default_caller_id() {
	// one small number per thread, handed out on first use; never 0
	static uint64_t next = 1;
	static thread_local Thread::ID id = 0;
	// The first thread to ask gets 1, the next 2. Relaxed order is enough, because the ids need
	// only be distinct and order no other data.
	if (id == 0)
		id = __atomic_fetch_add(&next, 1, __ATOMIC_RELAXED);
	return id;
}

class ThreadDefault : public Thread {
	std::thread thread;
	ID id = 0; // atomic: set by the new thread before its callback runs
	bool joined = false;

	struct Start {
		ThreadDefault *self;
		ThreadCreateCallback callback;
		void *user;
	};

	static void _run(Start p_start) {
		__atomic_store_n(&p_start.self->id, _default_caller_id(), __ATOMIC_RELEASE);
		p_start.callback(p_start.user);
	}

public:
	virtual ID get_ID() const {
		// wait for the new thread to publish its id (it does so first thing)
		ID i;
		// The acquire load pairs with the release store in _run; 0 can mean "not yet published"
		// because no thread is given that id.
		while ((i = __atomic_load_n(&id, __ATOMIC_ACQUIRE)) == 0)
			std::this_thread::yield();
		return i;
	}

	static Thread *create(ThreadCreateCallback p_callback, void *p_user, const Settings &) {
		ERR_FAIL_NULL_V(p_callback, nullptr);
		ThreadDefault *t = memnew(ThreadDefault);
		ERR_FAIL_COND_V(!t, nullptr);
		Start s = { t, p_callback, p_user };
		// std::thread copies s for the new thread, so the local may go out of scope as soon as
		// create returns.
		t->thread = std::thread(_run, s);
		return t;
	}

	static void wait(Thread *p_thread) {
		ThreadDefault *t = static_cast<ThreadDefault *>(p_thread);
		ERR_FAIL_COND(t->joined || !t->thread.joinable());
		ERR_FAIL_COND(t->get_ID() == _default_caller_id()); // a thread cannot wait for itself
		t->thread.join();
		t->joined = true;
	}

	virtual ~ThreadDefault() {
		if (thread.joinable()) {
			// never waited for: let it finish on its own instead of aborting
			ERR_PRINT("A thread was deleted without waiting for it to finish.");
			thread.detach();
		}
	}
};

Error _default_set_name(const String &) {
	return ERR_UNAVAILABLE;
}

} // namespace

Thread *(*Thread::create_func)(ThreadCreateCallback, void *, const Settings &) = ThreadDefault::create;
Thread::ID (*Thread::get_thread_ID_func)() = _default_caller_id;
void (*Thread::wait_to_finish_func)(Thread *) = ThreadDefault::wait;
Error (*Thread::set_name_func)(const String &) = _default_set_name;

Error Thread::set_name(const String &p_name) {
	if (set_name_func)
		return set_name_func(p_name);
	return ERR_UNAVAILABLE;
}

Thread::ID Thread::get_caller_ID() {
	return get_thread_ID_func ? get_thread_ID_func() : _default_caller_id();
}

void Thread::wait_to_finish(Thread *p_thread) {
	ERR_FAIL_NULL(p_thread);
	if (wait_to_finish_func)
		wait_to_finish_func(p_thread);
}

Thread *Thread::create(ThreadCreateCallback p_callback, void *p_user, const Settings &p_settings) {
	if (create_func)
		return create_func(p_callback, p_user, p_settings);
	return nullptr;
}

// The functions have to match each other, because the default wait casts its argument to
// ThreadDefault. Null is accepted: create then returns null, waiting does nothing, naming gives
// ERR_UNAVAILABLE and the caller's id comes from the default.
void Thread::set_create_funcs(Thread *(*p_create)(ThreadCreateCallback, void *, const Settings &), ID (*p_get_id)(), void (*p_wait)(Thread *), Error (*p_set_name)(const String &)) {
	create_func = p_create;
	get_thread_ID_func = p_get_id;
	wait_to_finish_func = p_wait;
	set_name_func = p_set_name;
}

void Thread::make_default() {
	create_func = ThreadDefault::create;
	get_thread_ID_func = _default_caller_id;
	wait_to_finish_func = ThreadDefault::wait;
	set_name_func = _default_set_name;
}

Thread::~Thread() {
}
