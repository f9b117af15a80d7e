/*
 * These tests check RID handles, threads with their mutexes and semaphores, and the sharing of
 * DVector blocks between threads. The RID tests keep stale and foreign handles and watch both the
 * returned pointer and the count of reported errors. The threaded tests pass a struct on the
 * test's stack to their workers, so the test must join them before it reads the results or
 * returns.
 */
#include <gtest/gtest.h>

#include "core/dvector.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "core/rid.h"
#include "tests/harness/error_capture.h"

namespace {

struct Thing : public RID_Data {
	int value = 0;
};

} // namespace

TEST(RID, OwnerValidatesHandles) {
	RID_Owner<Thing> owner;
	RID_Owner<Thing> other;
	Thing *a = memnew(Thing);
	Thing *b = memnew(Thing);
	a->value = 1;
	RID ra = owner.make_rid(a);
	RID rb = other.make_rid(b);

	EXPECT_TRUE(ra.is_valid());
	EXPECT_NE(ra.get_id(), 0u);
	EXPECT_NE(ra, rb);
	EXPECT_EQ(ra < rb, ra.get_id() < rb.get_id());
	EXPECT_EQ(owner.get(ra), a);
	EXPECT_TRUE(owner.owns(ra));
	EXPECT_EQ(owner.get_rid_count(), 1);

	struct Case {
		const char *name;
		RID rid;
	};
	// This copy keeps the old handle value, to be tried again after the free below.
	RID freed = ra;
	const Case bad[] = { { "empty", RID() }, { "other owner's", rb } };
	for (const Case &c : bad) {
		ErrorCapture ec;
		EXPECT_EQ(owner.get(c.rid), nullptr) << c.name;
		EXPECT_EQ(ec.last(), "Condition ' !d ' is true. returned: nullptr") << c.name;
		EXPECT_FALSE(owner.owns(c.rid)) << c.name;
	}

	owner.free(ra);
	memdelete(a);
	{
		ErrorCapture ec;
		EXPECT_EQ(owner.get(freed), nullptr);
		EXPECT_EQ(ec.count(), 1u);
		owner.free(freed); // twice
		EXPECT_EQ(ec.count(), 2u);
	}

	// an object deleted without freeing its handle is forgotten too
	memdelete(b);
	EXPECT_EQ(other.getornull(rb), nullptr);
	EXPECT_EQ(other.get_rid_count(), 0);
}

TEST(RID, IdsAreNeverReused) {
	RID_Owner<Thing> owner;
	uint32_t last = 0;
	for (int i = 0; i < 5; i++) {
		Thing *t = memnew(Thing);
		RID r = owner.make_rid(t);
		// As last starts at 0, the first id must already be non-zero, and later ids must keep
		// growing although the handle before was freed.
		EXPECT_GT(r.get_id(), last);
		last = r.get_id();
		List<RID> owned;
		owner.get_owned_list(&owned);
		ASSERT_EQ(owned.size(), 1);
		EXPECT_EQ(owned.front()->get(), r);
		owner.free(r);
		memdelete(t);
	}
}

/* threads */

namespace {

struct Shared {
	Mutex *mutex = nullptr;
	Semaphore *go = nullptr;
	Semaphore *done = nullptr;
	int counter = 0;
	Thread::ID seen_id = 0;
	Error try_result = OK;
};

void _worker(void *p_ud) {
	Shared *s = (Shared *)p_ud;
	s->seen_id = Thread::get_caller_ID();
	// Waits until the main thread, which locked the mutex before creating this thread, posts go.
	s->go->wait();
	s->try_result = s->mutex->try_lock(); // the main thread holds it
	// Posted before the loop, since the main thread waits for this before it unlocks; the first
	// lock() below blocks until then.
	s->done->post();
	for (int i = 0; i < 1000; i++) {
		s->mutex->lock();
		s->counter++;
		s->mutex->unlock();
	}
}

} // namespace

TEST(Thread, RunsWaitsAndSynchronises) {
	Shared s;
	s.mutex = Mutex::create();
	s.go = Semaphore::create();
	s.done = Semaphore::create();

	s.mutex->lock();
	// Two locks need the two unlocks further down; after just one the worker would still be shut
	// out.
	s.mutex->lock(); // recursive
	Thread *t = Thread::create(_worker, &s);
	ASSERT_NE(t, nullptr);
	s.go->post();
	s.done->wait();
	EXPECT_EQ(s.try_result, ERR_BUSY);
	s.mutex->unlock();
	s.mutex->unlock();

	Thread::wait_to_finish(t);
	EXPECT_EQ(s.counter, 1000);
	EXPECT_EQ(s.seen_id, t->get_ID());
	EXPECT_NE(t->get_ID(), Thread::get_caller_ID());
	EXPECT_NE(Thread::get_caller_ID(), 0u);
	EXPECT_EQ(s.go->get(), 0);

	ErrorCapture ec;
	Thread::wait_to_finish(t); // already joined
	EXPECT_EQ(ec.count(), 1u);

	memdelete(t);
	memdelete(s.mutex);
	memdelete(s.go);
	memdelete(s.done);
}

TEST(Mutex, TryLockAndNonRecursive) {
	Mutex *m = Mutex::create(false);
	EXPECT_EQ(m->try_lock(), OK);
	EXPECT_EQ(m->try_lock(), ERR_BUSY); // not recursive
	m->unlock();
	{
		MutexLock lock(m);
		EXPECT_EQ(m->try_lock(), ERR_BUSY);
	}
	// The MutexLock released the mutex at the end of its scope, so trying succeeds again.
	EXPECT_EQ(m->try_lock(), OK);
	m->unlock();
	memdelete(m);
}

/* shared arrays across threads */

namespace {

struct CopyJob {
	const DVector<int> *source;
	int sum = 0;
};

void _copy_worker(void *p_ud) {
	CopyJob *job = (CopyJob *)p_ud;
	for (int i = 0; i < 20000; i++) {
		DVector<int> local = *job->source; // shares the block: refcount traffic
		DVector<int>::Read r = local.read();
		// The elements are all 1, so 20000 passes add up to 20000.
		job->sum += r[i % local.size()];
		// True for i = 0, 1024, ... 19456, which is 20 times. One failed check takes off 1000000,
		// more than all the passes can add, so the final sum shows it.
		if ((i & 1023) == 0) {
			local.set(0, -1); // a private copy: the shared block is untouched
			if (local[0] != -1 || (*job->source)[0] != 1)
				job->sum -= 1000000;
		}
	}
}

} // namespace

TEST(DVector, ReferenceCountsAreThreadSafe) {
	DVector<int> shared;
	for (int i = 0; i < 8; i++)
		shared.push_back(1);
	CopyJob jobs[4];
	Thread *threads[4];
	for (int i = 0; i < 4; i++) {
		jobs[i].source = &shared;
		threads[i] = Thread::create(_copy_worker, &jobs[i]);
		ASSERT_NE(threads[i], nullptr);
	}
	for (int i = 0; i < 4; i++) {
		Thread::wait_to_finish(threads[i]);
		memdelete(threads[i]);
		EXPECT_EQ(jobs[i].sum, 20000) << i;
	}
	EXPECT_EQ(shared.get_refcount(), 1); // every copy let go of the block
	EXPECT_EQ(shared[0], 1);
}

// A timed wait takes a posted count, or gives up leaving the count as it was;
// a post from another thread ends a wait that is still running.
TEST(SemaphoreTest, TimedWait) {
	Semaphore *s = Semaphore::create();
	EXPECT_EQ(s->wait_msec(1), ERR_TIMEOUT);
	EXPECT_EQ(s->get(), 0);
	s->post();
	EXPECT_EQ(s->wait_msec(1), OK);
	EXPECT_EQ(s->get(), 0);
	Thread *t = Thread::create([](void *p_s) { ((Semaphore *)p_s)->post(); }, s);
	// The post may land before or during this wait and both give OK; the minute is an upper limit,
	// not a delay.
	EXPECT_EQ(s->wait_msec(60000), OK);
	Thread::wait_to_finish(t);
	memdelete(t);
	memdelete(s);
}
