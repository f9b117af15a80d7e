/*
 * Moves the contained server's work between the main thread and an optional physics thread. With a
 * thread, step() only queues the work, sync() waits for it and parks the thread, and end_sync()
 * lets it run on. Without one, step() empties the queue and steps in place. Call init() first and
 * finish() last, since they start and join the thread.
 */
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

#include "core/globals.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

// Runs as a queued command, so the commands ahead of it finish before the loop sees the flag.
void Physics2DServerWrapMT::thread_exit() {
	exit = true;
}

// Blocks inside a command, which keeps the loop from taking another until resume_sem is posted.
void Physics2DServerWrapMT::thread_pause() {
	paused_sem->post();
	resume_sem->wait();
}

void Physics2DServerWrapMT::thread_step(float p_delta) {
	physics_2d_server->step(p_delta);
	// Posted after the step, once per step, to match the count in steps_pending.
	step_sem->post();
}

void Physics2DServerWrapMT::_thread_callback(void *_instance) {
	Physics2DServerWrapMT *vsmt = reinterpret_cast<Physics2DServerWrapMT *>(_instance);
	vsmt->thread_loop();
}

void Physics2DServerWrapMT::thread_loop() {
	// Set before init(), so that calls the server makes back through the wrapper on this thread go
	// direct.
	server_thread = Thread::get_caller_ID();

	physics_2d_server->init();

	// Cleared before step_thread_up is raised. Clearing it later could erase the request of an
	// early finish().
	exit = false;
	step_thread_up = true;
	while (!exit) {
		// Sleeps until a command arrives, so only a queued thread_exit() can end the loop; setting
		// the flag alone would not wake it.
		command_queue.wait_and_flush_one();
	}

	command_queue.flush_all(); // whatever was left
	physics_2d_server->finish();
}

Physics2DDirectSpaceState *Physics2DServerWrapMT::space_get_direct_state(RID p_space) {
	// The result is a pointer for later use, so queueing the call would not help and it fails with
	// null.
	if (create_thread && !_direct()) {
		ERR_EXPLAIN("Space state is only available between sync() and end_sync() on the main thread.");
		ERR_FAIL_V(NULL);
	}
	if (!create_thread && Thread::get_caller_ID() != server_thread) {
		ERR_EXPLAIN("Space state is only available on the main thread.");
		ERR_FAIL_V(NULL);
	}
	return physics_2d_server->space_get_direct_state(p_space);
}

void Physics2DServerWrapMT::free(RID p_rid) {
	if (_direct())
		physics_2d_server->free(p_rid);
	else
		command_queue.push(physics_2d_server, &Physics2DServer::free, p_rid);
}

void Physics2DServerWrapMT::set_active(bool p_active) {
	if (_direct())
		physics_2d_server->set_active(p_active);
	else
		command_queue.push(physics_2d_server, &Physics2DServer::set_active, p_active);
}

void Physics2DServerWrapMT::step(float p_step) {
	if (create_thread) {
		// Only step() and sync() touch this count; the physics thread answers through step_sem.
		steps_pending++;
		command_queue.push(this, &Physics2DServerWrapMT::thread_step, p_step);
	} else {
		command_queue.flush_all(); // what other threads asked for, first
		physics_2d_server->step(p_step);
	}
}

void Physics2DServerWrapMT::sync() {
	if (create_thread) {
		// Wait for the step (none before the first one), then hold the
		// server until end_sync().
		while (steps_pending > 0) {
			// Two step() calls before one sync() leave the count at 2, so this waits twice and
			// uses up both posts.
			step_sem->wait();
			steps_pending--;
		}
		// Everything queued so far runs first; then the physics thread waits.
		command_queue.push(this, &Physics2DServerWrapMT::thread_pause);
		// The physics thread is known to be idle only after this wait, so main_owns must not be
		// set sooner.
		paused_sem->wait();
		main_owns = true;
	}
	physics_2d_server->sync();
}

void Physics2DServerWrapMT::flush_queries() {
	// Not queued in either mode, so with a physics thread it belongs between sync() and
	// end_sync().
	physics_2d_server->flush_queries();
}

void Physics2DServerWrapMT::end_sync() {
	physics_2d_server->end_sync();
	if (create_thread && main_owns) {
		// Cleared before the post, so the main thread stops going direct before the physics thread
		// wakes.
		main_owns = false;
		resume_sem->post();
	}
}

int Physics2DServerWrapMT::get_process_info(ProcessInfo p_info) {
	if (_direct())
		return physics_2d_server->get_process_info(p_info);
	int ret = 0;
	command_queue.push_and_ret(physics_2d_server, &Physics2DServer::get_process_info, &ret, p_info);
	return ret;
}

void Physics2DServerWrapMT::init() {
	if (create_thread) {
		// The semaphores exist before the thread does, because its commands use them.
		step_sem = Semaphore::create();
		paused_sem = Semaphore::create();
		resume_sem = Semaphore::create();
		print_line("CREATING PHYSICS 2D THREAD");
		thread = Thread::create(_thread_callback, this);
		ERR_FAIL_COND(!thread);
		print_line("STARTING PHYISICS 2D THREAD");
		// Polls every millisecond until thread_loop() has set server_thread and initialised the
		// server.
		while (!step_thread_up) {
			OS::get_singleton()->delay_usec(1000);
		}
	} else {
		physics_2d_server->init();
	}
}

void Physics2DServerWrapMT::finish() {
	if (thread) {
		// A thread still parked by sync() would never reach the exit command, and the join below
		// would hang.
		if (main_owns) {
			main_owns = false;
			resume_sem->post();
		}
		command_queue.push(this, &Physics2DServerWrapMT::thread_exit);
		Thread::wait_to_finish(thread);
		memdelete(thread);
		thread = nullptr;
		print_line("DONE PHYSICS 2D THREAD");
	} else {
		command_queue.flush_all();
		physics_2d_server->finish();
	}

	// Deleted only after the join, when no command can still use them.
	if (step_sem) {
		memdelete(step_sem);
		step_sem = nullptr;
	}
	if (paused_sem) {
		// paused_sem and resume_sem are created together, so one test covers both.
		memdelete(paused_sem);
		memdelete(resume_sem);
		paused_sem = resume_sem = nullptr;
	}
}

Physics2DServer *Physics2DServerWrapMT::create_server() {
	// Used when there are no Globals to ask.
	int tm = 1;
	if (Globals::get_singleton())
		tm = GLOBAL_DEF("physics_2d/thread_model", 1);

	// Values outside 0 to 2 fall to the nearest model: -1 gives the plain server and 3 the
	// threaded wrapper.
	if (tm <= 0)
		return memnew(Physics2DServerSW);
	return memnew(Physics2DServerWrapMT(memnew(Physics2DServerSW), tm >= 2));
}

Physics2DServerWrapMT::Physics2DServerWrapMT(Physics2DServer *p_contained, bool p_create_thread) {
	physics_2d_server = p_contained;
	// The wrapper stands for the contained server: the one before both
	// comes back after them.
	previous_singleton = p_contained->previous_singleton;
	create_thread = p_create_thread;
	main_thread = Thread::get_caller_ID();
	// With a physics thread, thread_loop() fills in the ID instead.
	if (!p_create_thread)
		server_thread = main_thread;

	Physics2DServerSW *sw = Object::cast_to<Physics2DServerSW>(p_contained);
	if (sw)
		sw->set_using_threads(p_create_thread);
}

Physics2DServerWrapMT::~Physics2DServerWrapMT() {
	// The wrapper owns the contained server. The thread is not joined here, so finish() must come
	// first.
	memdelete(physics_2d_server);
}
