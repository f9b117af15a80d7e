/*
 * Brings up a private X server, the engine core and a window once for the whole test program, and
 * takes them down after the last test. SetUp fills the two file-level pointers that window_os and
 * window_display read, and TearDown clears them.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include "core/globals.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "platform/linux/os_linux.h"
#include "tests/linux_window/window_test.h"
#include "tests/harness/x_tools.h"

static OS_Linux *os_instance = nullptr;
static XServer *x_server = nullptr;

// An OS whose window failed to open also gives null, so callers never get one without a window.
OS_Linux *window_os() {
	return os_instance && os_instance->has_window() ? os_instance : nullptr;
}

std::string window_display() {
	return x_server ? x_server->display_name() : std::string();
}

// A private X server with software GL, then core start-up and the platform
// with a 320 x 240 window on it.
class WindowEnvironment : public ::testing::Environment {
	Globals *globals = nullptr;
	MessageQueue *message_queue = nullptr;
	InputMap *input_map = nullptr;

public:
	void SetUp() override {
		// Both pointers stay null here, which makes TearDown a no-op and window_os answer null.
		if (find_xvfb().empty())
			return;
		x_server = new XServer;
		ASSERT_TRUE(x_server->start()) << "Xvfb is installed but did not start";
		// Set before the platform initializes, so that SDL opens its window on the private
		// display.
		setenv("DISPLAY", x_server->display_name().c_str(), 1);
		setenv("SDL_VIDEODRIVER", "x11", 1);
		setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
		setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);

		os_instance = new OS_Linux;
		os_instance->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		globals = memnew(Globals);
		input_map = memnew(InputMap);
		message_queue = memnew(MessageQueue);
		os_instance->initialize(OS::VideoMode(320, 240, false, true, false), 0, 0);
		ASSERT_TRUE(os_instance->has_window()) << "no window on the private X server";
	}
	void TearDown() override {
		// The engine goes before the X server, because its window lives on that server.
		if (os_instance) {
			os_instance->finalize();
			memdelete(message_queue);
			memdelete(input_map);
			memdelete(globals);
			unregister_core_types();
			os_instance->finalize_core();
			delete os_instance;
			os_instance = nullptr;
		}
		delete x_server;
		x_server = nullptr;
	}
};

// Registered during static initialization, ahead of RUN_ALL_TESTS; googletest owns and deletes the
// object.
static ::testing::Environment *const window_env = ::testing::AddGlobalTestEnvironment(new WindowEnvironment);
