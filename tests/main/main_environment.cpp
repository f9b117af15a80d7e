/*
 * Sets up the core and a TestOS without a window once for the whole test program, and hands that
 * platform to the tests through test_os(). TearDown undoes the steps of SetUp in reverse order.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "main/performance.h"
#include "tests/main/test_os.h"

static TestOS *os_instance = nullptr;

TestOS *test_os() {
	return os_instance;
}

class MainEnvironment : public ::testing::Environment {
	Globals *globals = nullptr;
	MessageQueue *message_queue = nullptr;
	Performance *performance = nullptr;

public:
	void SetUp() override {
		os_instance = new TestOS;
		os_instance->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		message_queue = memnew(MessageQueue);
		performance = memnew(Performance);
		// Has to come before initialize, which is given only a default video mode.
		os_instance->set_no_window_mode(true);
		os_instance->initialize(OS::VideoMode(), 0, 0);
	}
	void TearDown() override {
		os_instance->finalize();
		memdelete(performance);
		memdelete(message_queue);
		memdelete(globals);
		unregister_core_types();
		os_instance->finalize_core();
		delete os_instance;
		// From here test_os() returns null instead of a dangling pointer.
		os_instance = nullptr;
	}
};

// Registered during static initialisation, before the tests run. googletest owns the object and
// deletes it.
static ::testing::Environment *const main_env = ::testing::AddGlobalTestEnvironment(new MainEnvironment);
