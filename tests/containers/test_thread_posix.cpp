/*
 * Checks, on Linux only, what name a thread ends up with, reading it back through pthread instead
 * of the engine. The name is set on the calling thread, so each case runs in a thread of its own.
 */
#include <gtest/gtest.h>

#ifdef __linux__
#include <pthread.h>

#include <string>

#include "core/os/memory.h"
#include "core/ustring.h"
#include "drivers/unix/thread_posix.h"

namespace {

struct NameJob {
	const char *name;
	Error result = FAILED;
	std::string seen;
};

void _name_worker(void *p_ud) {
	NameJob *job = (NameJob *)p_ud;
	job->result = Thread::set_name(String::utf8(job->name));
	char buf[32] = { 0 };
	pthread_getname_np(pthread_self(), buf, sizeof(buf));
	job->seen = buf;
}

} // namespace

TEST(ThreadPosix, NamesTheCallingThread) {
	ThreadPosix::make_default();
	struct Case {
		const char *name;
		const char *kept;
	};
	// Each é is two bytes in UTF-8, so a cut at 15 bytes would split the eighth; seven, or 14
	// bytes, are kept.
	const Case cases[] = {
		{ "AudioServerSW", "AudioServerSW" },
		{ "a-much-longer-thread-name", "a-much-longer-t" }, // 15 bytes
		{ "ééééééééé", "ééééééé" }, // never cut inside a character
	};
	for (const Case &c : cases) {
		NameJob job;
		job.name = c.name;
		Thread *t = Thread::create(_name_worker, &job);
		ASSERT_NE(t, nullptr);
		Thread::wait_to_finish(t);
		memdelete(t);
		EXPECT_EQ(job.result, OK) << c.name;
		EXPECT_EQ(job.seen, c.kept) << c.name;
	}
	Thread::make_default();
	EXPECT_EQ(Thread::set_name("x"), ERR_UNAVAILABLE); // the portable default cannot name threads
}
#endif
