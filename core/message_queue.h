#ifndef VX_MESSAGE_QUEUE_H
#define VX_MESSAGE_QUEUE_H

#include "core/object.h"

class Mutex;

// The process-wide queue of deferred calls, property sets and notifications.
// Messages are stored by value in one buffer allocated at construction and
// never grown, addressed by instance id, and run in order of arrival by
// flush(); a target deleted in the meantime is skipped. Any thread may push;
// the main thread flushes, and the lock is released while each message runs.
class MessageQueue {
	enum {
		TYPE_CALL,
		TYPE_NOTIFICATION,
		TYPE_SET,
		TYPE_DONE, // already run in the current flush (its contents are released)
		FLAG_SHOW_ERROR = 1 << 14,
		FLAG_MASK = FLAG_SHOW_ERROR - 1,
	};

	enum {
		MAX_ARGS = 32767, // the argument count and the notification share a signed 16-bit field
	};

	struct Message {
		ObjectID instance_ID;
		StringName target;
		int16_t type;
		union {
			int16_t notification;
			int16_t args;
		};
	};

	uint8_t *buffer = nullptr;
	uint32_t buffer_end = 0;
	uint32_t buffer_max_used = 0;
	uint32_t buffer_size = 0;
	bool flushing = false;

	Mutex *mutex = nullptr;

	static MessageQueue *singleton;

	void _call_function(Object *p_target, const StringName &p_func, const Variant *p_args, int p_argcount, bool p_show_error);
	void _lock();
	void _unlock();

public:
	static MessageQueue *get_singleton();

	Error push_call(ObjectID p_id, const StringName &p_method, const Variant **p_args, int p_argcount, bool p_show_error = false);
	Error push_call(ObjectID p_id, const StringName &p_method, VARIANT_ARG_LIST);
	Error push_notification(ObjectID p_id, int p_notification);
	Error push_set(ObjectID p_id, const StringName &p_prop, const Variant &p_value);

	Error push_call(Object *p_object, const StringName &p_method, VARIANT_ARG_LIST);
	Error push_notification(Object *p_object, int p_notification);
	Error push_set(Object *p_object, const StringName &p_prop, const Variant &p_value);

	// Prints a summary of what is queued.
	void statistics();
	// Runs every queued message, including those pushed while it runs.
	// A flush started from inside a running message returns at once.
	void flush();

	// The largest amount in use at the start of any flush so far (bytes).
	int get_max_buffer_usage() const;
	// Bytes in use now.
	int get_buffer_usage() const;
	int get_buffer_size() const { return (int)buffer_size; }

	// The size comes from "core/message_queue_size_kb" (default 1024) unless
	// p_buffer_size (bytes) is given.
	MessageQueue(int p_buffer_size = -1);
	~MessageQueue();
};

#endif
