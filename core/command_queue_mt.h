#ifndef VX_COMMAND_QUEUE_MT_H
#define VX_COMMAND_QUEUE_MT_H

#include <new>
#include <utility>

#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/os/semaphore.h"
#include "core/typedefs.h"

// A queue of calls made on one thread and run on another, in order, kept in
// a fixed ring buffer. push() records a call and returns; push_and_sync()
// records one and waits until the reading thread has run it (for calls
// that return something). A writer that finds the buffer full waits for
// the reader to make room. Only one thread reads (flushes).
class CommandQueueMT {
	struct CommandBase {
		virtual void call() = 0;
		virtual ~CommandBase() {}
	};

	template <class F>
	struct Command : public CommandBase {
		F func;
		void call() override { func(); }
		explicit Command(F &&p_func) : func(std::move(p_func)) {}
	};

	struct Header {
		uint32_t size; // the whole entry, header included
		uint32_t skip; // 1: the rest of the buffer is unused, go on at its start
		uint32_t pad[2];
	};

	enum {
		COMMAND_MEM_SIZE_KB = 256,
		COMMAND_MEM_SIZE = COMMAND_MEM_SIZE_KB * 1024,
		ALIGN = 16,
		SYNC_SEMAPHORES = 8,
	};

	static_assert(sizeof(Header) == ALIGN, "entry headers keep entries aligned");

	uint8_t *command_mem = nullptr;
	uint32_t read_pos = 0;
	uint32_t write_pos = 0;
	uint32_t used = 0;
	Mutex *mutex = nullptr;
	Semaphore *commands = nullptr; // one post per queued call, when the reader waits

	struct SyncSemaphore {
		Semaphore *sem;
		bool in_use;
	};
	SyncSemaphore sync_sems[SYNC_SEMAPHORES];

	static _FORCE_INLINE_ uint32_t _aligned(uint32_t p_size) { return (p_size + ALIGN - 1) & ~(uint32_t)(ALIGN - 1); }

	// Room for one entry of p_size bytes; called with the lock held, it may
	// release it while waiting for the reader.
	uint8_t *_allocate(uint32_t p_size) {
		while (true) {
			if (write_pos == COMMAND_MEM_SIZE)
				write_pos = 0;
			uint32_t tail_room = COMMAND_MEM_SIZE - write_pos;
			uint32_t free_room = COMMAND_MEM_SIZE - used;
			if (p_size <= tail_room) {
				if (p_size <= free_room) {
					uint8_t *ptr = command_mem + write_pos;
					write_pos += p_size;
					used += p_size;
					return ptr;
				}
			} else if (tail_room + p_size <= free_room) {
				// The entry does not fit before the end: the tail is skipped.
				Header *h = reinterpret_cast<Header *>(command_mem + write_pos);
				h->size = tail_room;
				h->skip = 1;
				used += tail_room;
				write_pos = 0;
				continue;
			}

			// Full: let the reader run.
			mutex->unlock();
			if (OS::get_singleton())
				OS::get_singleton()->delay_usec(1000);
			mutex->lock();
		}
	}

	template <class F>
	void _push(F &&p_func) {
		typedef Command<typename std::decay<F>::type> C;
		static_assert(sizeof(C) + sizeof(Header) <= COMMAND_MEM_SIZE / 4, "a command must fit the queue");
		uint32_t size = _aligned(sizeof(Header) + sizeof(C));

		mutex->lock();
		uint8_t *ptr = _allocate(size);
		Header *h = reinterpret_cast<Header *>(ptr);
		h->size = size;
		h->skip = 0;
		new (ptr + sizeof(Header)) C(std::forward<F>(p_func));
		mutex->unlock();

		if (commands)
			commands->post();
	}

	SyncSemaphore *_alloc_sync_sem() {
		while (true) {
			mutex->lock();
			for (int i = 0; i < SYNC_SEMAPHORES; i++) {
				if (!sync_sems[i].in_use) {
					sync_sems[i].in_use = true;
					mutex->unlock();
					return &sync_sems[i];
				}
			}
			mutex->unlock();
			if (OS::get_singleton())
				OS::get_singleton()->delay_usec(1000);
		}
	}

public:
	template <class F>
	void push(F &&p_func) {
		_push(std::forward<F>(p_func));
	}

	// Records the call and waits until it has run.
	template <class F>
	void push_and_sync(F &&p_func) {
		SyncSemaphore *ss = _alloc_sync_sem();
		Semaphore *sem = ss->sem;
		F func = std::forward<F>(p_func);
		_push([&func, sem]() {
			func();
			sem->post();
		});
		sem->wait();
		mutex->lock();
		ss->in_use = false;
		mutex->unlock();
	}

	// Runs the oldest call; false when there was none.
	bool flush_one() {
		mutex->lock();
		while (true) {
			if (used == 0) {
				mutex->unlock();
				return false;
			}
			if (read_pos == COMMAND_MEM_SIZE)
				read_pos = 0;
			Header *h = reinterpret_cast<Header *>(command_mem + read_pos);
			if (h->skip) {
				used -= h->size;
				read_pos = 0;
				continue;
			}
			break;
		}

		Header *h = reinterpret_cast<Header *>(command_mem + read_pos);
		uint32_t size = h->size;
		CommandBase *cmd = reinterpret_cast<CommandBase *>(command_mem + read_pos + sizeof(Header));
		mutex->unlock();

		// Run without the lock, so that the call may queue more calls.
		cmd->call();

		mutex->lock();
		cmd->~CommandBase();
		used -= size;
		read_pos += size;
		mutex->unlock();
		return true;
	}

	void flush_all() {
		while (flush_one()) {
		}
	}

	// For a reader thread: waits for a call, then runs it.
	void wait_and_flush_one() {
		ERR_FAIL_COND(!commands);
		commands->wait();
		flush_one();
	}

	// The same, running the call with p_lock held.
	void wait_and_flush_one_locked(Mutex *p_lock) {
		ERR_FAIL_COND(!commands);
		commands->wait();
		if (p_lock)
			p_lock->lock();
		flush_one();
		if (p_lock)
			p_lock->unlock();
	}

	// p_reader_waits: a reading thread sleeps in wait_and_flush_one.
	explicit CommandQueueMT(bool p_reader_waits) {
		command_mem = (uint8_t *)memalloc(COMMAND_MEM_SIZE);
		mutex = Mutex::create(false);
		if (p_reader_waits)
			commands = Semaphore::create();
		for (int i = 0; i < SYNC_SEMAPHORES; i++) {
			sync_sems[i].sem = Semaphore::create();
			sync_sems[i].in_use = false;
		}
	}

	~CommandQueueMT() {
		flush_all();
		memdelete(mutex);
		if (commands)
			memdelete(commands);
		for (int i = 0; i < SYNC_SEMAPHORES; i++)
			memdelete(sync_sems[i].sem);
		memfree(command_mem);
	}
};

#endif
