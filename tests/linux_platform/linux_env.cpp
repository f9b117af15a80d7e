/*
 * Records what reaches a main loop, and brings the engine core and the platform up and down around
 * the test run. LogLoop puts events, window notifications and drops into one log, so the order
 * between the kinds is kept. The environment owns the platform object that test_os() hands out, so
 * that pointer is null before SetUp and after TearDown.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/input.h"
#include "core/register_core_types.h"
#include "main/input_default.h"
#include "platform/linux/os_linux.h"
#include "tests/linux_platform/linux_test.h"

void LogLoop::input_event(const InputEvent &p_event) {
	Entry e;
	e.kind = EVENT;
	e.event = p_event;
	log.push_back(e);
}

void LogLoop::drop_files(const Vector<String> &p_files, int p_from_screen) {
	Entry e;
	e.kind = DROP;
	for (int i = 0; i < p_files.size(); i++) {
		// The separator goes before every file but the first: two files give "a\nb", one file
		// gives no newline.
		if (i)
			e.files += "\n";
		e.files += p_files[i].utf8().get_data();
	}
	log.push_back(e);
}

void LogLoop::_notification(int p_what) {
	if (p_what < MainLoop::NOTIFICATION_WM_MOUSE_ENTER || p_what > MainLoop::NOTIFICATION_OS_MEMORY_WARNING)
		return; // object life-cycle notifications
	Entry e;
	e.kind = NOTIFICATION;
	e.what = p_what;
	log.push_back(e);
}

std::vector<InputEvent> LogLoop::events() const {
	std::vector<InputEvent> r;
	for (const Entry &e : log) {
		if (e.kind == EVENT)
			r.push_back(e.event);
	}
	return r;
}

static OS_Linux *os_instance = nullptr;

OS_Linux *test_os() {
	return os_instance;
}

InputDefault *test_input() {
	return static_cast<InputDefault *>(Input::get_singleton());
}

// Core start-up as the engine does it, then the platform without a window.
class LinuxEnvironment : public ::testing::Environment {
	Globals *globals = nullptr;
	MessageQueue *message_queue = nullptr;
	InputMap *input_map = nullptr;

public:
	void SetUp() override {
		os_instance = new OS_Linux;
		os_instance->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		input_map = memnew(InputMap);
		message_queue = memnew(MessageQueue);
		os_instance->set_no_window_mode(true);
		os_instance->initialize(OS::VideoMode(), 0, 0);
	}
	void TearDown() override {
		// Undoes SetUp in reverse order, so the core outlives the objects made on top of it.
		os_instance->finalize();
		memdelete(message_queue);
		memdelete(input_map);
		memdelete(globals);
		unregister_core_types();
		os_instance->finalize_core();
		delete os_instance;
		os_instance = nullptr;
	}
};

// Runs during static initialization, before main. Googletest takes ownership and deletes the
// environment itself.
static ::testing::Environment *const linux_env = ::testing::AddGlobalTestEnvironment(new LinuxEnvironment);
