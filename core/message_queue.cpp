/*
 * Queues deferred calls, property sets and notifications in a fixed byte buffer and runs them
 * later. A push writes a Message header at buffer_end, followed by its Variant arguments, under
 * the lock; flush() walks the records from the start, looks up each target by id, delivers the
 * message and destroys the record in place. The next record is found from the size of the current
 * one, so the header's type and argument count must match what was written behind it. Space is
 * given back once a flush has caught up with the pushes and buffer_end returns to 0.
 */
#include "core/message_queue.h"

#include "core/globals.h"
#include "core/map.h"
#include "core/os/mutex.h"
#include "core/print_string.h"

MessageQueue *MessageQueue::singleton = nullptr;

MessageQueue *MessageQueue::get_singleton() {
	return singleton;
}

// Without a mutex, locking does nothing. The push methods call statistics() while holding the
// lock, so the mutex must let its owner lock it again.
void MessageQueue::_lock() {
	if (mutex)
		mutex->lock();
}

void MessageQueue::_unlock() {
	if (mutex)
		mutex->unlock();
}

// Names the target for the failure messages; empty when the object no longer exists.
static _FORCE_INLINE_ String _target_class_name(ObjectID p_id) {
	Object *obj = ObjectDB::get_instance(p_id);
	return obj ? String(obj->get_type()) : String();
}

Error MessageQueue::push_call(ObjectID p_id, const StringName &p_method, const Variant **p_args, int p_argcount, bool p_show_error) {
	// the count lives in a signed 16-bit field: refuse what it cannot hold
	ERR_FAIL_COND_V(p_argcount < 0 || p_argcount > MAX_ARGS, ERR_INVALID_PARAMETER);

	_lock();
	uint32_t room_needed = sizeof(Message) + sizeof(Variant) * (uint32_t)p_argcount;

	// The sum is taken in 64 bits so that it cannot wrap. A record that would fill the buffer
	// exactly is refused as well, because the test is >=.
	if ((uint64_t)buffer_end + room_needed >= buffer_size) {
		String type = _target_class_name(p_id);
		print_line("failed method: " + type + ":" + String(p_method) + " target ID: " + itos(p_id));
		statistics();
		// The lock is released first because the error macro below returns from the function.
		_unlock();
		ERR_FAIL_COND_V((buffer_end+room_needed) >= buffer_size, ERR_OUT_OF_MEMORY);
	}

	// The buffer is raw memory, so the header and the arguments are constructed in place; flush()
	// or the destructor must later destroy them by hand.
	Message *msg = memnew_placement(&buffer[buffer_end], Message);
	msg->args = (int16_t)p_argcount;
	msg->instance_ID = p_id;
	msg->target = p_method;
	msg->type = TYPE_CALL;
	if (p_show_error)
		msg->type |= FLAG_SHOW_ERROR;

	buffer_end += sizeof(Message);
	for (int i = 0; i < p_argcount; i++) {
		Variant *v = memnew_placement(&buffer[buffer_end], Variant);
		buffer_end += sizeof(Variant);
		*v = *p_args[i];
	}

	_unlock();
	return OK;
}

// Collects the arguments up to the first NIL, so (5, NIL, 7) queues one argument. Errors of the
// call are not reported in this form.
Error MessageQueue::push_call(ObjectID p_id, const StringName &p_method, VARIANT_ARG_DECLARE) {
	VARIANT_ARGPTRS;
	int argc = 0;
	for (int i = 0; i < VARIANT_ARG_MAX; i++) {
		if (argptr[i]->get_type() == Variant::NIL)
			break; // the first NIL ends the list
		argc++;
	}
	return push_call(p_id, p_method, argptr, argc, false);
}

Error MessageQueue::push_set(ObjectID p_id, const StringName &p_prop, const Variant &p_value) {
	_lock();
	uint32_t room_needed = sizeof(Message) + sizeof(Variant);

	if ((uint64_t)buffer_end + room_needed >= buffer_size) {
		String type = _target_class_name(p_id);
		print_line("failed set: " + type + ":" + String(p_prop) + " target ID: " + itos(p_id));
		statistics();
		_unlock();
		ERR_FAIL_COND_V((buffer_end+room_needed) >= buffer_size, ERR_OUT_OF_MEMORY);
	}

	Message *msg = memnew_placement(&buffer[buffer_end], Message);
	// flush() knows from the type that a set has one value, but statistics() needs this count to
	// step over the record once it has run.
	msg->args = 1;
	msg->instance_ID = p_id;
	msg->target = p_prop;
	msg->type = TYPE_SET;

	buffer_end += sizeof(Message);
	Variant *v = memnew_placement(&buffer[buffer_end], Variant);
	buffer_end += sizeof(Variant);
	*v = p_value;

	_unlock();
	return OK;
}

Error MessageQueue::push_notification(ObjectID p_id, int p_notification) {
	ERR_FAIL_COND_V(p_notification<0, ERR_INVALID_PARAMETER);
	// the number lives in a signed 16-bit field: refuse what it cannot hold
	ERR_FAIL_COND_V(p_notification > MAX_ARGS, ERR_INVALID_PARAMETER);

	_lock();
	uint32_t room_needed = sizeof(Message);

	if ((uint64_t)buffer_end + room_needed >= buffer_size) {
		print_line("failed notification: " + itos(p_notification) + " target ID: " + itos(p_id));
		statistics();
		_unlock();
		ERR_FAIL_COND_V((buffer_end+room_needed) >= buffer_size, ERR_OUT_OF_MEMORY);
	}

	Message *msg = memnew_placement(&buffer[buffer_end], Message);
	msg->type = TYPE_NOTIFICATION;
	msg->instance_ID = p_id;
	msg->notification = (int16_t)p_notification;

	buffer_end += sizeof(Message);

	_unlock();
	return OK;
}

Error MessageQueue::push_call(Object *p_object, const StringName &p_method, VARIANT_ARG_DECLARE) {
	ERR_FAIL_NULL_V(p_object, ERR_INVALID_PARAMETER);
	return push_call(p_object->get_instance_ID(), p_method, VARIANT_ARG_PASS);
}

Error MessageQueue::push_notification(Object *p_object, int p_notification) {
	ERR_FAIL_NULL_V(p_object, ERR_INVALID_PARAMETER);
	return push_notification(p_object->get_instance_ID(), p_notification);
}

Error MessageQueue::push_set(Object *p_object, const StringName &p_prop, const Variant &p_value) {
	ERR_FAIL_NULL_V(p_object, ERR_INVALID_PARAMETER);
	return push_set(p_object->get_instance_ID(), p_prop, p_value);
}

// Bytes of Variants behind a header. The literals match TYPE_CALL and TYPE_SET, which are private
// to the class, and must change with them. A notification yields 0 whatever p_args holds, since
// its number shares storage with the count. A call with 3 arguments takes 3 * sizeof(Variant).
static _FORCE_INLINE_ uint32_t _message_size(int p_type, int p_args) {
	switch (p_type) {
		case 0: // call
			return sizeof(Variant) * (uint32_t)p_args;
		case 2: // set
			return sizeof(Variant);
		default:
			return 0;
	}
}

void MessageQueue::statistics() {
	Map<StringName, int> set_count;
	Map<int, int> notify_count;
	Map<StringName, int> call_count;
	int null_count = 0;

	_lock();
	uint32_t read_pos = 0;
	while (read_pos < buffer_end) {
		Message *message = (Message *)&buffer[read_pos];
		// flush() runs messages without the lock, so the type may change during this walk. The
		// acquire load pairs with the release store there, which makes the final argument count
		// visible once TYPE_DONE is seen.
		int kind = __atomic_load_n(&message->type, __ATOMIC_ACQUIRE) & FLAG_MASK;
		if (kind == TYPE_DONE) {
			// run by the flush in progress: only its size is still valid
			read_pos += sizeof(Message) + (uint32_t)__atomic_load_n(&message->args, __ATOMIC_RELAXED) * sizeof(Variant);
			continue;
		}
		Object *target = ObjectDB::get_instance(message->instance_ID);
		if (target) {
			switch (kind) {
				case TYPE_CALL: {
					if (!call_count.has(message->target))
						call_count[message->target] = 0;
					call_count[message->target]++;
				} break;
				case TYPE_NOTIFICATION: {
					if (!notify_count.has(message->notification))
						notify_count[message->notification] = 0;
					notify_count[message->notification]++;
				} break;
				case TYPE_SET: {
					if (!set_count.has(message->target))
						set_count[message->target] = 0;
					set_count[message->target]++;
				} break;
			}
		} else {
			null_count++;
		}
		read_pos += sizeof(Message) + _message_size(kind, message->args);
	}
	// Copied under the lock, so the printing below no longer touches the queue.
	uint32_t total = buffer_end;
	_unlock();

	print_line("TOTAL BYTES: " + itos(total));
	print_line("NULL count: " + itos(null_count));
	for (Map<StringName, int>::Element *E = set_count.front(); E; E = E->next())
		print_line("SET " + String(E->key()) + ": " + itos(E->value()));
	for (Map<StringName, int>::Element *E = call_count.front(); E; E = E->next())
		print_line("CALL " + String(E->key()) + ": " + itos(E->value()));
	for (Map<int, int>::Element *E = notify_count.front(); E; E = E->next())
		print_line("NOTIFY " + itos(E->key()) + ": " + itos(E->value()));
}

int MessageQueue::get_max_buffer_usage() const {
	return (int)buffer_max_used;
}

int MessageQueue::get_buffer_usage() const {
	return (int)buffer_end;
}

void MessageQueue::_call_function(Object *p_target, const StringName &p_func, const Variant *p_args, int p_argcount, bool p_show_error) {
	// call() takes an array of pointers, while the queue stores the values in a row. Up to 16
	// pointers fit on the stack; longer lists use the heap.
	const Variant *stack_ptrs[16];
	const Variant **argptrs = stack_ptrs;
	if (p_argcount > 16) {
		argptrs = (const Variant **)memalloc(sizeof(Variant *) * p_argcount);
		ERR_FAIL_COND(!argptrs);
	}
	for (int i = 0; i < p_argcount; i++)
		argptrs[i] = &p_args[i];

	// Taken before the call, since p_target may be dangling afterwards.
	const ObjectID id = p_target->get_instance_ID();
	Variant::CallError ce;
	p_target->call(p_func, argptrs, p_argcount, ce);
	if (p_show_error && ce.error != Variant::CallError::CALL_OK) {
		Object *still = ObjectDB::get_instance(id); // the call may have freed the target
		if (still)
			ERR_PRINTS("Error calling deferred method: " + Variant::get_call_error_text(still, p_func, argptrs, p_argcount, ce));
	}

	if (argptrs != stack_ptrs)
		memfree(argptrs);
}

void MessageQueue::flush() {
	_lock();
	// Recorded before the early return, so a nested flush also updates the peak.
	if (buffer_end > buffer_max_used)
		buffer_max_used = buffer_end;

	if (flushing || buffer_end == 0) {
		// empty, or a message that is running asked for a nested flush
		_unlock();
		return;
	}
	flushing = true;

	uint32_t read_pos = 0;
	uint32_t end = buffer_end;
	while (true) {
		// Records never move (the buffer is fixed) and are complete once
		// their push returned, so everything below the write position seen
		// under the lock runs without it; pushes meanwhile (from the running
		// messages or other threads) go behind it and run in this flush.
		_unlock();

		while (read_pos < end) {
			Message *message = (Message *)&buffer[read_pos];
			const int kind = message->type & FLAG_MASK;
			read_pos += sizeof(Message) + _message_size(kind, message->args);

			// Looked up at run time, so a target freed by an earlier message in this flush is
			// skipped.
			Object *target = ObjectDB::get_instance(message->instance_ID);
			if (target) {
				switch (kind) {
					case TYPE_CALL: {
						Variant *args = (Variant *)(message + 1);
						_call_function(target, message->target, args, message->args, message->type & FLAG_SHOW_ERROR);
					} break;
					case TYPE_NOTIFICATION: {
						target->notification(message->notification);
					} break;
					case TYPE_SET: {
						Variant *arg = (Variant *)(message + 1);
						target->set(message->target, *arg);
					} break;
				}
			}

			// release the arguments and the name whether or not the target existed
			if (kind == TYPE_CALL || kind == TYPE_SET) {
				Variant *args = (Variant *)(message + 1);
				int n = kind == TYPE_CALL ? message->args : 1;
				for (int i = 0; i < n; i++)
					args[i].~Variant();
			}
			message->~Message();
			// statistics() may walk the queue meanwhile: it skips this one now
			// and finds its size in the argument count
			if (kind == TYPE_NOTIFICATION)
				__atomic_store_n(&message->args, (int16_t)0, __ATOMIC_RELAXED);
			__atomic_store_n(&message->type, (int16_t)TYPE_DONE, __ATOMIC_RELEASE);
		}

		_lock();
		// Compared under the lock, which is then kept through the reset below; a push in between
		// would otherwise be wiped by buffer_end = 0. Messages that keep pushing use up the same
		// buffer, because nothing is reclaimed until this point.
		if (buffer_end == end)
			break; // nothing was pushed meanwhile
		end = buffer_end;
	}

	buffer_end = 0;
	flushing = false;
	_unlock();
}

MessageQueue::MessageQueue(int p_buffer_size) {
	// A second instance stops here with no buffer and size 0, so its pushes fail and the first
	// stays the singleton.
	ERR_FAIL_COND(singleton!=__null);
	singleton = this;

	mutex = Mutex::create(true);
	if (!mutex)
		WARN_PRINT("THREAD_SAFE defined, but no default mutex type");

	// A negative size selects the project setting, in kilobytes and at least 1: the default 1024
	// gives 1048576 bytes. A size of 0 leaves the buffer null.
	if (p_buffer_size < 0) {
		int kb = GLOBAL_DEF("core/message_queue_size_kb", 1024);
		if (kb < 1)
			kb = 1;
		buffer_size = (uint32_t)kb * 1024;
	} else {
		buffer_size = (uint32_t)p_buffer_size;
	}
	buffer = buffer_size ? (uint8_t *)memalloc(buffer_size) : nullptr;
	if (!buffer)
		buffer_size = 0; // every push then fails cleanly
}

MessageQueue::~MessageQueue() {
	_lock();
	// release what is still queued without running any of it
	uint32_t read_pos = 0;
	while (read_pos < buffer_end) {
		Message *message = (Message *)&buffer[read_pos];
		const int kind = message->type & FLAG_MASK;
		if (kind == TYPE_CALL || kind == TYPE_SET) {
			Variant *args = (Variant *)(message + 1);
			int n = kind == TYPE_CALL ? message->args : 1;
			for (int i = 0; i < n; i++)
				args[i].~Variant();
		}
		read_pos += sizeof(Message) + _message_size(kind, message->args);
		message->~Message();
	}
	buffer_end = 0;
	_unlock();

	if (buffer)
		memfree(buffer);
	buffer = nullptr;
	if (mutex)
		memdelete(mutex);
	mutex = nullptr;
	// An instance that was refused in the constructor must not clear the real singleton.
	if (singleton == this)
		singleton = nullptr;
}
