#include "servers/visual/command_queue_mt.h"

#include "core/error_macros.h"
#include "core/os/os.h"

#include <string.h>

// Each command is a 8-byte header holding its size, then the command. A
// header of 0 (or the end of the ring) sends the reader back to the start.

void *CommandQueueMT::_try_alloc(uint32_t p_size) {
	uint32_t total = p_size + 8;
	if (read_ptr == write_ptr)
		read_ptr = write_ptr = 0;
	if (write_ptr >= read_ptr) {
		if (write_ptr + total > QUEUE_SIZE) {
			// No room at the end: wrap, if the start has room.
			if (total >= read_ptr)
				return nullptr;
			if (QUEUE_SIZE - write_ptr >= 8)
				*(uint32_t *)&buffer[write_ptr] = 0;
			write_ptr = 0;
		}
	} else if (write_ptr + total >= read_ptr) {
		return nullptr;
	}
	*(uint32_t *)&buffer[write_ptr] = p_size;
	void *mem = &buffer[write_ptr + 8];
	write_ptr += total;
	return mem;
}

void *CommandQueueMT::_alloc(uint32_t p_size) {
	ERR_FAIL_COND_V(p_size + 8 >= QUEUE_SIZE / 2, nullptr);
	mutex->lock();
	for (;;) {
		void *mem = _try_alloc(p_size);
		if (mem)
			return mem; // the mutex stays held until the command is in place
		if (drain_func) {
			mutex->unlock();
			drain_func(drain_data);
			mutex->lock();
		} else {
			writers_waiting++;
			mutex->unlock();
			space_sem->wait();
			mutex->lock();
		}
	}
}

void CommandQueueMT::_committed() {
	mutex->unlock();
	if (!drain_func)
		command_sem->post(); // a reader thread waits for it
}

CommandQueueMT::SyncSemaphore *CommandQueueMT::_get_sync() {
	for (;;) {
		mutex->lock();
		for (int i = 0; i < SYNC_SEMAPHORES; i++) {
			if (!sync_sems[i].in_use) {
				sync_sems[i].in_use = true;
				mutex->unlock();
				return &sync_sems[i];
			}
		}
		mutex->unlock();
		// Every waiting slot is taken by other threads: let them finish.
		OS::get_singleton()->delay_usec(100);
	}
}

void CommandQueueMT::_wait_sync(SyncSemaphore *p_sync) {
	p_sync->sem->wait();
	mutex->lock();
	p_sync->in_use = false;
	mutex->unlock();
}

// With the mutex held: the next command, or null when the queue is empty.
CommandQueueMT::CommandBase *CommandQueueMT::_next_command(uint32_t &r_size) {
	if (read_ptr == write_ptr)
		return nullptr;
	if (read_ptr == QUEUE_SIZE || *(uint32_t *)&buffer[read_ptr] == 0) {
		read_ptr = 0;
		if (read_ptr == write_ptr)
			return nullptr;
	}
	r_size = *(uint32_t *)&buffer[read_ptr];
	return (CommandBase *)&buffer[read_ptr + 8];
}

// With the mutex held: the command just run leaves the ring.
void CommandQueueMT::_retire(CommandBase *p_command, uint32_t p_size) {
	p_command->~CommandBase();
	read_ptr += p_size + 8;
	if (writers_waiting > 0) {
		writers_waiting--;
		space_sem->post();
	}
}

bool CommandQueueMT::flush_one() {
	mutex->lock();
	uint32_t size = 0;
	CommandBase *cmd = _next_command(size);
	mutex->unlock();
	if (!cmd)
		return false;
	cmd->call(); // unlocked: the call may queue more commands
	mutex->lock();
	_retire(cmd, size);
	mutex->unlock();
	return true;
}

void CommandQueueMT::flush_all() {
	// The mutex is released only around each call: one lock per command.
	mutex->lock();
	for (;;) {
		uint32_t size = 0;
		CommandBase *cmd = _next_command(size);
		if (!cmd)
			break;
		mutex->unlock();
		cmd->call();
		mutex->lock();
		_retire(cmd, size);
	}
	mutex->unlock();
}

void CommandQueueMT::wait_and_flush_one() {
	command_sem->wait();
	flush_one();
}

bool CommandQueueMT::is_empty() {
	mutex->lock();
	bool empty = read_ptr == write_ptr;
	mutex->unlock();
	return empty;
}

CommandQueueMT::CommandQueueMT() {
	buffer = (uint8_t *)memalloc(QUEUE_SIZE);
	mutex = Mutex::create(false);
	command_sem = Semaphore::create();
	space_sem = Semaphore::create();
	for (int i = 0; i < SYNC_SEMAPHORES; i++)
		sync_sems[i].sem = Semaphore::create();
}

CommandQueueMT::~CommandQueueMT() {
	flush_all();
	for (int i = 0; i < SYNC_SEMAPHORES; i++)
		memdelete(sync_sems[i].sem);
	memdelete(space_sem);
	memdelete(command_sem);
	memdelete(mutex);
	memfree(buffer);
}
