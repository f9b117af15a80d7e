/*
 * Checks the Windows threads, mutexes, semaphores, child processes, locale names and joystick
 * conversions against fixed expected results. The thread and cross-thread mutex tests pass a probe
 * on their own stack to a worker function and join the thread before reading what it wrote, so the
 * probe needs no lock. The process tests run a child and compare its captured output and exit
 * code. Misuse that must be refused is checked through ErrorCapture, which has to report exactly
 * one error.
 */
#include <gtest/gtest.h>

#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "tests/harness/error_capture.h"
#include "tests/windows/windows_test.h"

#include "platform/windows/joystick_windows.h"
#include "platform/windows/locale_table_windows.h"

namespace {

// Must outlive the thread it is passed to; a null go lets the worker run without being held.
struct ThreadProbe {
	Thread::ID seen = 0;
	Semaphore *go = nullptr;
	int value = 0;
};

void _probe(void *p_ud) {
	ThreadProbe *p = static_cast<ThreadProbe *>(p_ud);
	if (p->go)
		p->go->wait();
	p->seen = Thread::get_caller_ID();
	p->value = 42;
}

struct TryLockProbe {
	Mutex *mutex;
	Error result;
};

// Releases at once on success, because the thread that took the lock has to give it back before it
// ends.
void _try_lock(void *p_ud) {
	TryLockProbe *p = static_cast<TryLockProbe *>(p_ud);
	p->result = p->mutex->try_lock();
	if (p->result == OK)
		p->mutex->unlock();
}

} // namespace

TEST(WindowsDrivers, ThreadRunsWaitsAndKnowsItsId) {
	ThreadProbe probe;
	probe.go = Semaphore::create();
	Thread *t = Thread::create(_probe, &probe);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(probe.value, 0); // held by the semaphore
	probe.go->post();
	Thread::wait_to_finish(t);
	EXPECT_EQ(probe.value, 42);
	EXPECT_EQ(probe.seen, t->get_ID());
	EXPECT_NE(probe.seen, Thread::get_caller_ID());
	EXPECT_EQ(Thread::get_caller_ID(), (Thread::ID)GetCurrentThreadId()); // system thread ids

	// Waiting again on a joined thread must return with one error instead of blocking or touching
	// the handle.
	ErrorCapture capture;
	Thread::wait_to_finish(t);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last(), "Condition ' t->joined || !t->handle ' is true.");
	memdelete(t);
	memdelete(probe.go);
}

TEST(WindowsDrivers, MutexTryLockFromAnotherThread) {
	// Recursion belongs to the owning thread, so both kinds must look busy to another one.
	for (bool recursive : { true, false }) {
		SCOPED_TRACE(recursive);
		Mutex *m = Mutex::create(recursive);
		m->lock();
		TryLockProbe probe = { m, OK };
		Thread *t = Thread::create(_try_lock, &probe);
		Thread::wait_to_finish(t);
		memdelete(t);
		EXPECT_EQ(probe.result, ERR_BUSY);
		m->unlock();

		// Reset to a value that try_lock should not give, so a worker that never ran cannot pass
		// for OK.
		probe.result = ERR_BUG;
		t = Thread::create(_try_lock, &probe);
		Thread::wait_to_finish(t);
		memdelete(t);
		EXPECT_EQ(probe.result, OK);
		memdelete(m);
	}
}

TEST(WindowsDrivers, MutexRecursionOnlyWhenAsked) {
	Mutex *rec = Mutex::create(true);
	rec->lock();
	// The owner now holds it twice, hence the two unlocks below.
	EXPECT_EQ(rec->try_lock(), OK);
	rec->unlock();
	rec->unlock();
	memdelete(rec);

	Mutex *plain = Mutex::create(false);
	plain->lock();
	EXPECT_EQ(plain->try_lock(), ERR_BUSY);
	ErrorCapture capture;
	plain->lock(); // refused instead of deadlocking
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.errors[0].explain, "A non-recursive mutex was locked twice by its owner.");
	// One unlock is enough: the refused lock added no hold, as the successful try_lock after it
	// shows.
	plain->unlock();
	EXPECT_EQ(plain->try_lock(), OK);
	plain->unlock();
	memdelete(plain);
}

TEST(WindowsDrivers, SemaphoreCounts) {
	Semaphore *s = Semaphore::create();
	EXPECT_EQ(s->get(), 0);
	EXPECT_EQ(s->post(), OK);
	EXPECT_EQ(s->post(), OK);
	EXPECT_EQ(s->get(), 2);
	EXPECT_EQ(s->wait(), OK);
	EXPECT_EQ(s->get(), 1);
	// a timed wait takes a posted count, or gives up leaving it unchanged
	EXPECT_EQ(s->wait_msec(10), OK);
	EXPECT_EQ(s->get(), 0);
	EXPECT_EQ(s->wait_msec(10), ERR_TIMEOUT);
	EXPECT_EQ(s->get(), 0);
	memdelete(s);
}

// cmd.exe takes a bare & or | as a command separator, so these arguments stay plain text only if
// execute quotes them.
TEST(WindowsProcess, ArgumentsCannotInjectCommands) {
	struct {
		const char *arg;
		const char *expect;
	} table[] = {
		{ "a&echo INJECTED", "a&echo INJECTED" },
		{ "x|echo INJECTED", "x|echo INJECTED" },
	};
	for (const auto &t : table) {
		SCOPED_TRACE(t.arg);
		List<String> args;
		args.push_back("/c");
		args.push_back("echo");
		args.push_back(t.arg);
		String out;
		int code = -1;
		ASSERT_EQ(win_os()->execute("cmd.exe", args, true, nullptr, &out, &code), OK);
		EXPECT_EQ(code, 0);
		std::string text = out.utf8().get_data();
		EXPECT_NE(text.find(t.expect), std::string::npos) << text;
		// an injected command would print the word alone on its own line
		EXPECT_EQ(text.find("\nINJECTED"), std::string::npos) << text;
		// rfind from position 0 matches at the very start only, the one place where the word has
		// no newline before it.
		EXPECT_NE(text.rfind("INJECTED\r\n", 0), 0u) << text;
	}
}

// The helper must lie beside the test executable, whose own path is what a null module handle
// yields.
static String _helper_path() {
	wchar_t path[MAX_PATH * 4];
	DWORD len = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
	String self = String(reinterpret_cast<const CharType *>(path), (int)len).replace("\\", "/");
	return self.get_base_dir() + "/echo_args.exe";
}

// Covers what command line quoting gets wrong easily: an empty argument, inner quotes, and a
// backslash before the closing quote, which would escape that quote unless doubled.
TEST(WindowsProcess, EveryArgumentArrivesAsItWas) {
	const char *args[] = { "plain", "two words", "", "quote\" inside", "\" & echo INJECTED & \"", "trail\\", "trail space\\",
		"\\\\server\\share", "tab\there", "caf\xc3\xa9", "%PATH%", "a^b" };
	List<String> list;
	std::string expect;
	for (const char *a : args) {
		list.push_back(String::utf8(a));
		expect += std::string("[") + a + "]\n";
	}
	String out;
	int code = -1;
	ASSERT_EQ(win_os()->execute(_helper_path(), list, true, nullptr, &out, &code), OK);
	EXPECT_EQ(code, 7);
	// The helper's stdout is in text mode and turns \n into \r\n, so the \r is dropped before
	// comparing.
	EXPECT_EQ(std::string(out.replace("\r", "").utf8().get_data()), expect);
}

TEST(WindowsProcess, ExitCodeAndUnknownProcess) {
	List<String> args;
	args.push_back("/c");
	args.push_back("exit 3");
	int code = -1;
	String out;
	ASSERT_EQ(win_os()->execute("cmd.exe", args, true, nullptr, &out, &code), OK);
	EXPECT_EQ(code, 3);

	ErrorCapture capture;
	// kill looks the id up in process_map, so an id that execute never stored there is refused.
	EXPECT_EQ(win_os()->kill(999999), FAILED);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last(), "Condition ' !process_map->has(p_pid) ' is true. returned: FAILED");
}

TEST(WindowsLocale, LanguageIdsToLocales) {
	// MAKELANGID puts the language in the low 10 bits and the region in the 6 above, so 0x3F and
	// 0x3FE still fit their fields.
	struct {
		unsigned int langid;
		const char *locale;
	} table[] = {
		{ MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN_AUSTRIAN), "de_AT" },
		{ MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE_BRAZILIAN), "pt_BR" },
		{ MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), "en_US" },
		{ MAKELANGID(LANG_FRENCH, 0x3F), "fr" }, // unknown region: the language alone
		{ MAKELANGID(0x3FE, SUBLANG_DEFAULT), "en" }, // unknown language
	};
	for (const auto &t : table) {
		SCOPED_TRACE(t.langid);
		EXPECT_EQ(locale_from_language_id(t.langid), String(t.locale));
	}
}

TEST(WindowsJoystick, HatAnglesAxesAndGuids) {
	// Angles are hundredths of a degree clockwise from up; the mask bits are up 1, right 2, down
	// 4, left 8. So 4500 gives 1 + 2 = 3 and 31500 gives 8 + 1 = 9, while the centred value and an
	// angle off the eight directions give 0.
	struct {
		DWORD pov;
		int mask;
	} hats[] = { { 0, 1 }, { 4500, 3 }, { 9000, 2 }, { 13500, 6 }, { 18000, 4 }, { 22500, 12 }, { 27000, 8 }, { 31500, 9 }, { 0xFFFFFFFF, 0 }, { 100, 0 } };
	for (const auto &h : hats) {
		SCOPED_TRACE(h.pov);
		EXPECT_EQ(JoystickWindows::pov_to_hat_mask(h.pov), h.mask);
	}

	// Values are divided by 32767: -32768 is held at -1 rather than passing it, and a tiny reading
	// such as 9 becomes exactly 0.
	struct {
		int raw;
		bool negate;
		float value;
	} thumbs[] = { { 32767, false, 1.0f }, { -32768, false, -1.0f }, { -32768, true, 1.0f }, { 9, false, 0.0f }, { -9, true, 0.0f }, { 16384, true, -16384.0f / 32767.0f } };
	for (const auto &t : thumbs) {
		SCOPED_TRACE(t.raw);
		InputDefault::JoyAxis a = JoystickWindows::thumb_axis(t.raw, t.negate);
		EXPECT_EQ(a.min, -1);
		EXPECT_FLOAT_EQ(a.value, t.value);
	}
	EXPECT_EQ(JoystickWindows::trigger_axis(9).value, 0.0f);
	EXPECT_FLOAT_EQ(JoystickWindows::trigger_axis(255).value, 1.0f);
	EXPECT_EQ(JoystickWindows::trigger_axis(255).min, 0);

	// The first three fields print as numbers, high digits first, not in their little-endian
	// memory order; the last eight bytes follow as stored, without separators.
	GUID g = { 0x028e045e, 0x0000, 0x0000, { 0x00, 0x00, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44 } };
	EXPECT_EQ(JoystickWindows::guid_to_string(g), String("028e045e000000000000504944564944"));
}
