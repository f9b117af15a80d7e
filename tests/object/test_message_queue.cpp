/*
 * Tests MessageQueue by pushing calls, property sets and notifications, flushing, and comparing
 * what the targets recorded. Nothing runs at push time; a flush runs the messages in push order,
 * including those added while it runs. Each test builds its own queue, which becomes the singleton
 * used by call_deferred and by TTarget's helpers. Only one queue can hold that place at a time, so
 * a test that needs record_size must call it before building its own queue. Capacity checks are
 * expressed in measured record sizes and so don't depend on the record layout.
 */
#include <gtest/gtest.h>

#include <thread>

#include "tests/harness/error_capture.h"
#include "tests/object/object_test.h"

namespace {

// Bytes one record takes: measured through the public usage counter.
int record_size(int p_args) {
	// Becomes the singleton until the function returns, so no other queue may be alive when this
	// is called.
	MessageQueue q(1 << 20);
	TTarget *t = memnew(TTarget);
	// A notification stands for the record without arguments.
	if (p_args == 0) {
		q.push_notification(t, 5);
	} else {
		// Sized up front, because growing the vector later would move the values and leave the
		// collected pointers dangling.
		std::vector<Variant> vals(p_args, Variant(1));
		std::vector<const Variant *> ptrs;
		for (Variant &v : vals)
			ptrs.push_back(&v);
		q.push_call(t->get_instance_ID(), "on_signal", ptrs.data(), p_args);
	}
	// Read while the record is still queued, as a flush would bring the usage back to 0.
	int used = q.get_buffer_usage();
	memdelete(t);
	return used;
}

} // namespace

TEST(MessageQueueTest, CallsSetsAndNotificationsRunInOrder) {
	MessageQueue q(4096);
	TTarget *t = memnew(TTarget);
	TBase *b = memnew(TBase);
	EXPECT_EQ(q.push_call(t, "on_signal", 1, 2), OK);
	EXPECT_EQ(q.push_set(b, "base_value", 12), OK);
	EXPECT_EQ(q.push_call(t, "on_signal", 3), OK);
	// Creating the TBase has already traced its own notification, so the trace is emptied after
	// that and before the flush.
	g_trace.clear();
	EXPECT_EQ(q.push_notification(b, 77), OK);
	EXPECT_TRUE(t->calls.empty());
	q.flush();
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "on_signal(1,2)", "on_signal(3)" }));
	EXPECT_EQ(b->base_value, 12);
	EXPECT_EQ(g_trace, (std::vector<std::string>{ "TBase:77" }));
	EXPECT_EQ(q.get_buffer_usage(), 0);
	memdelete(t);
	memdelete(b);
}

TEST(MessageQueueTest, FiveArgumentFormStopsAtFirstNil) {
	const int one_arg = record_size(1);
	MessageQueue q(4096);
	TTarget *t = memnew(TTarget);
	// The nil in second place ends the argument list, so the 2 is dropped and the record is as
	// small as one with a single argument.
	q.push_call(t, "on_signal", 1, Variant(), 2);
	EXPECT_EQ(q.get_buffer_usage(), one_arg);
	q.flush();
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "on_signal(1)" }));
	memdelete(t);
}

TEST(MessageQueueTest, ExactCapacity) {
	const int one = record_size(0);
	struct Case {
		int buffer;
		int pushes_ok;
	};
	// a push that would end exactly at the buffer size fails; one byte more room succeeds
	const Case cases[] = {
		{ 2 * one, 1 },
		{ 2 * one + 1, 2 },
		{ one, 0 },
		{ one + 1, 1 },
	};
	// If a record took 24 bytes, a 48-byte buffer would hold one: the second push gives 24 + 24 >=
	// 48 and fails. With 49 bytes both fit.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.buffer);
		MessageQueue q(c.buffer);
		TTarget *t = memnew(TTarget);
		ErrorCapture ec;
		PrintCapture pc;
		int ok = 0;
		// No case has room for three, so at least one push fails and leaves the error and the
		// printout checked below.
		for (int i = 0; i < 3; i++) {
			if (q.push_notification(t, 5) == OK)
				ok++;
		}
		EXPECT_EQ(ok, c.pushes_ok);
		EXPECT_EQ(ec.last(), "Condition ' (buffer_end+room_needed) >= buffer_size ' is true. returned: ERR_OUT_OF_MEMORY");
		EXPECT_TRUE(pc.has("failed notification: 5 target ID: " + std::to_string(t->get_instance_ID())));
		// A failed push prints the queue statistics too, and the total covers just the accepted
		// records.
		EXPECT_TRUE(pc.has("TOTAL BYTES: " + std::to_string(c.pushes_ok * one)));
		q.flush();
		memdelete(t);
	}
}

TEST(MessageQueueTest, OverflowMessagesNameTheTarget) {
	// Ending exactly at the buffer size counts as full, so even an empty queue of this size
	// refuses both pushes.
	MessageQueue q(record_size(0));
	TTarget *t = memnew(TTarget);
	std::string id = std::to_string(t->get_instance_ID());
	ErrorCapture ec;
	PrintCapture pc;
	EXPECT_EQ(q.push_call(t, "on_signal", 1), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(q.push_set(t, "prop", 1), ERR_OUT_OF_MEMORY);
	EXPECT_TRUE(pc.has("failed method: TTarget:on_signal target ID: " + id));
	EXPECT_TRUE(pc.has("failed set: TTarget:prop target ID: " + id));
	memdelete(t);
}

TEST(MessageQueueTest, Statistics) {
	MessageQueue q(1 << 16);
	TTarget *t = memnew(TTarget);
	TTarget *gone = memnew(TTarget);
	q.push_call(t, "late");
	q.push_call(t, "late");
	q.push_set(t, "x", 1);
	q.push_notification(t, 9);
	q.push_notification(t, 3);
	q.push_notification(t, 9);
	q.push_call(gone, "late");
	// Deleted after its push, so its message stays queued but is counted under NULL: three "late"
	// calls are queued and two are listed.
	memdelete(gone);
	PrintCapture pc;
	q.statistics();
	// Notifications are listed by number and not in push order: 9, 3, 9 gives the line for 3 and
	// then the one for 9.
	EXPECT_EQ(pc.lines, (std::vector<std::string>{
								"TOTAL BYTES: " + std::to_string(q.get_buffer_usage()),
								"NULL count: 1",
								"SET x: 1",
								"CALL late: 2",
								"NOTIFY 3: 1",
								"NOTIFY 9: 2",
						}));
	q.flush();
	memdelete(t);
}

TEST(MessageQueueTest, StatisticsDuringAFlushSkipWhatAlreadyRan) {
	MessageQueue q(1 << 16);
	TTarget *t = memnew(TTarget);
	q.push_call(t, "late");
	q.push_notification(t, 4);
	// When this runs, the first "late" and the notification are done. The running call still
	// counts itself, and one "late" is left.
	q.push_call(t, "print_stats");
	q.push_call(t, "late");
	PrintCapture pc;
	q.flush();
	EXPECT_TRUE(pc.has("CALL late: 1"));
	EXPECT_TRUE(pc.has("CALL print_stats: 1"));
	EXPECT_FALSE(pc.has("NOTIFY 4: 1"));
	EXPECT_TRUE(pc.has("NULL count: 0"));
	memdelete(t);
}

TEST(MessageQueueTest, RepushDuringFlushRunsInTheSameFlushAfterTheRest) {
	MessageQueue q(4096);
	TTarget *t = memnew(TTarget);
	t->deferred_depth = 2;
	// Goes to q through the singleton. Each repeat is appended at the end of the queue, which is
	// why "late" runs before deferred_again(1).
	t->call_deferred("deferred_again");
	q.push_call(t, "late");
	q.flush();
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "deferred_again(2)", "late()", "deferred_again(1)", "deferred_again(0)" }));
	memdelete(t);
}

TEST(MessageQueueTest, NestedFlushReturnsAtOnce) {
	MessageQueue q(4096);
	TTarget *t = memnew(TTarget);
	q.push_call(t, "flush_queue"); // flushes from inside the running message
	q.push_call(t, "late");
	q.flush();
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "flush_queue()", "late()" }));
	EXPECT_EQ(q.get_buffer_usage(), 0);
	memdelete(t);
}

TEST(MessageQueueTest, MaxBufferUsageIsTheLargestAtFlushStart) {
	MessageQueue q(4096);
	TTarget *t = memnew(TTarget);
	q.push_notification(t, 1);
	q.push_notification(t, 1);
	int two = q.get_buffer_usage();
	q.flush();
	// A smaller second flush must not lower the maximum set by the first.
	q.push_notification(t, 1);
	q.flush();
	EXPECT_EQ(q.get_max_buffer_usage(), two);
	EXPECT_EQ(q.get_buffer_usage(), 0);
	memdelete(t);
}

TEST(MessageQueueTest, GoneTargetIsDroppedAndArgumentsReleased) {
	MessageQueue q(4096);
	TTarget *t = memnew(TTarget);
	Ref<TMethods> arg = memnew(TMethods);
	q.push_call(t, "on_signal", arg);
	// One count is held by arg and one by the queued copy.
	EXPECT_EQ(arg->reference_get_count(), 2);
	memdelete(t);
	ErrorCapture ec;
	q.flush();
	EXPECT_EQ(ec.count(), 0u); // dropped without a message
	EXPECT_EQ(arg->reference_get_count(), 1);
}

TEST(MessageQueueTest, DestroyingRunsNothingAndReleasesArguments) {
	Ref<TMethods> arg = memnew(TMethods);
	TTarget *t = memnew(TTarget);
	{
		// The inner scope destroys the queue with both messages pending. The count of 3 is arg
		// plus one copy for each message.
		MessageQueue q(4096);
		q.push_call(t, "on_signal", arg);
		q.push_set(t, "x", arg);
		EXPECT_EQ(arg->reference_get_count(), 3);
	}
	EXPECT_EQ(arg->reference_get_count(), 1);
	EXPECT_TRUE(t->calls.empty());
	memdelete(t);
}

TEST(MessageQueueTest, NotificationAndArgumentLimits) {
	MessageQueue q(1 << 20);
	TTarget *t = memnew(TTarget);
	ErrorCapture ec;
	EXPECT_EQ(q.push_notification(t, -1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(ec.last(), "Condition ' p_notification<0 ' is true. returned: ERR_INVALID_PARAMETER");
	// 32767 is the largest notification accepted, and a refused push takes no room in the buffer.
	EXPECT_EQ(q.push_notification(t, 32768), ERR_INVALID_PARAMETER);
	EXPECT_EQ(q.get_buffer_usage(), 0);
	EXPECT_EQ(q.push_notification(t, 32767), OK);
	g_trace.clear();

	std::vector<Variant> vals(32768, Variant(1));
	std::vector<const Variant *> ptrs;
	for (Variant &v : vals)
		ptrs.push_back(&v);
	// Not zero, since notification 32767 is still queued.
	int before = q.get_buffer_usage();
	EXPECT_EQ(q.push_call(t->get_instance_ID(), "sum", ptrs.data(), 32768), ERR_INVALID_PARAMETER);
	EXPECT_EQ(q.get_buffer_usage(), before);
	EXPECT_EQ(q.push_call(t->get_instance_ID(), "on_signal", ptrs.data(), 3), OK);
	q.flush();
	EXPECT_EQ(t->calls, (std::vector<std::string>{ "on_signal(1,1,1)" }));
	memdelete(t);
}

TEST(MessageQueueTest, CallDeferredErrorsAreSilentSignalOnesAreNot) {
	MessageQueue q(4096);
	TTarget *t = memnew(TTarget);
	ErrorCapture ec;
	t->call_deferred("on_two", 1); // too few arguments, but call_deferred stays silent
	q.flush();
	EXPECT_EQ(ec.count(), 0u);
	Variant one = 1;
	const Variant *a[1] = { &one };
	// The last argument asks for call errors to be reported, which call_deferred leaves off.
	q.push_call(t->get_instance_ID(), "on_two", a, 1, true);
	q.flush();
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.errors[0].error.rfind("Error calling deferred method: ", 0), 0u);
	memdelete(t);
}

TEST(MessageQueueTest, SecondQueueGetsNoBuffer) {
	MessageQueue q(4096);
	ErrorCapture ec;
	PrintCapture pc;
	MessageQueue *second = new MessageQueue(4096);
	EXPECT_EQ(ec.last(), "Condition ' singleton!=__null ' is true.");
	EXPECT_EQ(MessageQueue::get_singleton(), &q);
	// The id needn't name a live object, because the push fails for lack of a buffer.
	EXPECT_EQ(second->push_notification((ObjectID)1, 1), ERR_OUT_OF_MEMORY);
	// Destroying the refused queue must not clear the singleton, which still belongs to q.
	delete second;
	EXPECT_EQ(MessageQueue::get_singleton(), &q);
}

TEST(MessageQueueTest, NoAllocationPerMessage) {
	MessageQueue q(1 << 20);
	TTarget *t = memnew(TTarget);
	// The name and the argument are built before the count is read, so that their own allocations
	// stay out of it.
	StringName method = "late";
	Variant arg = 5;
	const Variant *a[1] = { &arg };
	q.push_call(t->get_instance_ID(), method, a, 1); // warm up
	q.flush();
	uint64_t before = Memory::get_alloc_count();
	for (int i = 0; i < 1000; i++)
		q.push_call(t->get_instance_ID(), method, a, 0);
	for (int i = 0; i < 1000; i++)
		q.push_notification(t, 3);
	EXPECT_EQ(Memory::get_alloc_count(), before);
	q.flush();
	EXPECT_EQ(Memory::get_alloc_count(), before);
	// The warm-up call plus the 1000 in the loop.
	EXPECT_EQ(t->calls.size(), 1001u);
	memdelete(t);
}

TEST(MessageQueueTest, PushesFromOtherThreadsWhileFlushing) {
	MessageQueue q(1 << 20);
	TBase *b = memnew(TBase);
	// Read before the threads start, so that they push by id and never touch the object.
	const ObjectID id = b->get_instance_ID();
	g_trace.clear();
	auto pusher = [&q, id]() {
		int pushed = 0;
		while (pushed < 2000) {
			// A push can fail while the buffer is full. It is then retried and not counted, so
			// each thread ends with exactly 2000 accepted messages.
			if (q.push_notification(id, 7) == OK)
				pushed++;
		}
	};
	std::thread t1(pusher), t2(pusher);
	size_t runs = 0;
	// The handlers run inside flush, which only this thread calls, so g_trace needs no lock. The
	// target is 2 * 2000 runs.
	while (runs < 4000) {
		q.flush();
		runs = g_trace.size();
	}
	t1.join();
	t2.join();
	// Would run anything left over, so the exact count below also shows that no message was
	// duplicated.
	q.flush();
	EXPECT_EQ(g_trace.size(), 4000u);
	memdelete(b);
}
