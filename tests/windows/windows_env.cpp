#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "scene/register_scene_types.h"

#include "tests/windows/windows_test.h"

static OS_Windows *os_instance = nullptr;
static RecordingLoop *loop_instance = nullptr;

OS_Windows *win_os() {
	return os_instance;
}

RecordingLoop *win_loop() {
	return loop_instance;
}

void RecordingLoop::input_event(const InputEvent &p_event) {
	events.push_back(p_event);
	Entry e;
	e.kind = Entry::EVENT;
	e.event = p_event;
	// Entry gives this field no default, so it would otherwise be indeterminate.
	e.what = 0;
	log.push_back(e);
}

void RecordingLoop::_notification(int p_what) {
	notifications.push_back(p_what);
	Entry e;
	e.kind = Entry::NOTIFICATION;
	e.what = p_what;
	log.push_back(e);
}

void RecordingLoop::drop_files(const Vector<String> &p_files, int p_from_screen) {
	Entry e;
	e.kind = Entry::DROP;
	e.what = p_from_screen;
	for (int i = 0; i < p_files.size(); i++) {
		// Separates names without a trailing newline: "a" and "b" give "a\nb", and an empty list
		// gives "".
		if (i)
			e.files += "\n";
		e.files += p_files[i].utf8().get_data();
	}
	log.push_back(e);
}

// The engine's core, then the platform with a real window (the tests run on
// a display), and a main loop that records what reaches it.
class WindowsEnvironment : public ::testing::Environment {
	Globals *globals = nullptr;
	MessageQueue *message_queue = nullptr;
	InputMap *input_map = nullptr;

public:
	void SetUp() override {
		os_instance = new OS_Windows;
		os_instance->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		ObjectTypeDB::register_type<RecordingLoop>();
		globals = memnew(Globals);
		register_scene_types(); // nodes, scenes and the image packers
		input_map = memnew(InputMap);
		message_queue = memnew(MessageQueue);
		// No sound is made here: the Dummy audio driver, not a device.
		int audio_driver = 0;
		for (int i = 0; i < os_instance->get_audio_driver_count(); i++) {
			if (String(os_instance->get_audio_driver_name(i)) == "Dummy")
				audio_driver = i;
		}
		os_instance->initialize(OS::VideoMode(640, 480, false, true, false), 0, audio_driver);
		loop_instance = memnew(RecordingLoop);
		os_instance->set_main_loop(loop_instance);
	}
	void TearDown() override {
		os_instance->finalize(); // deletes the main loop
		loop_instance = nullptr;
		unregister_scene_types();
		memdelete(message_queue);
		memdelete(input_map);
		memdelete(globals);
		unregister_core_types();
		os_instance->finalize_core();
		delete os_instance;
		os_instance = nullptr;
	}
};

// GoogleTest takes ownership and deletes the environment; the variable exists to run the call
// before main.
static ::testing::Environment *const windows_env = ::testing::AddGlobalTestEnvironment(new WindowsEnvironment);
