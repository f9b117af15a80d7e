#ifndef VX_COMMAND_QUEUE_MT_H
#define VX_COMMAND_QUEUE_MT_H

#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"

#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

// A ring of queued method calls (with their arguments copied in), written
// by any thread and executed in order by one reader: the calling thread at
// flush, or a thread of its own waiting for commands. Calls that answer a
// value, or that the caller must see done, wait for their execution.
class CommandQueueMT {
public:
	enum {
		QUEUE_SIZE = 256 * 1024,
		SYNC_SEMAPHORES = 8,
	};

private:
	struct CommandBase {
		virtual void call() = 0;
		virtual ~CommandBase() {}
	};

	struct SyncSemaphore {
		Semaphore *sem = nullptr;
		bool in_use = false;
	};

	template <class T, class M, class... P>
	struct Command : public CommandBase {
		T *instance;
		M method;
		std::tuple<P...> args;
		template <class... A>
		Command(T *p_instance, M p_method, A &&...p_args) :
				instance(p_instance), method(p_method), args(std::forward<A>(p_args)...) {}
		void call() override {
			std::apply([this](auto &...a) { (instance->*method)(a...); }, args);
		}
	};

	template <class T, class M, class R, class... P>
	struct CommandRet : public CommandBase {
		T *instance;
		M method;
		std::tuple<P...> args;
		R *ret;
		SyncSemaphore *sync;
		template <class... A>
		CommandRet(T *p_instance, M p_method, R *p_ret, SyncSemaphore *p_sync, A &&...p_args) :
				instance(p_instance), method(p_method), args(std::forward<A>(p_args)...), ret(p_ret), sync(p_sync) {}
		void call() override {
			*ret = std::apply([this](auto &...a) { return (instance->*method)(a...); }, args);
			sync->sem->post();
		}
	};

	template <class T, class M, class... P>
	struct CommandSync : public CommandBase {
		T *instance;
		M method;
		std::tuple<P...> args;
		SyncSemaphore *sync;
		template <class... A>
		CommandSync(T *p_instance, M p_method, SyncSemaphore *p_sync, A &&...p_args) :
				instance(p_instance), method(p_method), args(std::forward<A>(p_args)...), sync(p_sync) {}
		void call() override {
			std::apply([this](auto &...a) { (instance->*method)(a...); }, args);
			sync->sem->post();
		}
	};

	uint8_t *buffer = nullptr;
	uint32_t read_ptr = 0;
	uint32_t write_ptr = 0;
	Mutex *mutex = nullptr;
	Semaphore *command_sem = nullptr; // one post per queued command (threaded reader)
	Semaphore *space_sem = nullptr; // posted when a writer waits for room
	int writers_waiting = 0;
	SyncSemaphore sync_sems[SYNC_SEMAPHORES];
	// Called when the ring is full and nobody else will drain it.
	void (*drain_func)(void *) = nullptr;
	void *drain_data = nullptr;

	// With the mutex held: room for p_size bytes, or null when full.
	void *_try_alloc(uint32_t p_size);
	// Room for p_size bytes; returns with the mutex held.
	void *_alloc(uint32_t p_size);
	void _committed();
	CommandBase *_next_command(uint32_t &r_size);
	void _retire(CommandBase *p_command, uint32_t p_size);
	SyncSemaphore *_get_sync();
	void _wait_sync(SyncSemaphore *p_sync);

	template <class C, class... A>
	C *_make(A &&...p_args) {
		uint32_t size = (uint32_t)((sizeof(C) + 7) & ~7);
		void *mem = _alloc(size);
		return new (mem) C(std::forward<A>(p_args)...);
	}

public:
	// Queues the call; arguments are copied.
	template <class T, class R, class... P, class... A>
	void push(T *p_instance, R (T::*p_method)(P...), A &&...p_args) {
		_make<Command<T, R (T::*)(P...), std::decay_t<P>...>>(p_instance, p_method, std::forward<A>(p_args)...);
		_committed();
	}

	// Queues the call and waits for its result.
	template <class T, class R, class... P, class... A>
	void push_and_ret(T *p_instance, R (T::*p_method)(P...), R *r_ret, A &&...p_args) {
		SyncSemaphore *ss = _get_sync();
		_make<CommandRet<T, R (T::*)(P...), R, std::decay_t<P>...>>(p_instance, p_method, r_ret, ss, std::forward<A>(p_args)...);
		_committed();
		_wait_sync(ss);
	}
	template <class T, class R, class... P, class... A>
	void push_and_ret(T *p_instance, R (T::*p_method)(P...) const, R *r_ret, A &&...p_args) {
		SyncSemaphore *ss = _get_sync();
		_make<CommandRet<T, R (T::*)(P...) const, R, std::decay_t<P>...>>(p_instance, p_method, r_ret, ss, std::forward<A>(p_args)...);
		_committed();
		_wait_sync(ss);
	}

	// Queues the call and waits until it ran.
	template <class T, class... P, class... A>
	void push_and_sync(T *p_instance, void (T::*p_method)(P...), A &&...p_args) {
		SyncSemaphore *ss = _get_sync();
		_make<CommandSync<T, void (T::*)(P...), std::decay_t<P>...>>(p_instance, p_method, ss, std::forward<A>(p_args)...);
		_committed();
		_wait_sync(ss);
	}

	// Runs one queued command; false when the queue is empty.
	bool flush_one();
	void flush_all();
	// For a reader thread: waits for one command and runs it.
	void wait_and_flush_one();
	bool is_empty();

	// Without a reader thread, a full ring is drained by this callback
	// (normally the owner's flush on the writing thread).
	void set_drain_callback(void (*p_func)(void *), void *p_data) {
		drain_func = p_func;
		drain_data = p_data;
	}

	CommandQueueMT();
	~CommandQueueMT();
};

#endif
