#ifndef VX_TESTS_WINDOWS_TEST_H
#define VX_TESTS_WINDOWS_TEST_H

#include <string>
#include <vector>

#include "core/os/input_event.h"
#include "core/os/main_loop.h"
#include "main/input_default.h"

#include "platform/windows/os_windows.h"

// Keeps every event and notification the platform delivers.
class RecordingLoop : public MainLoop {
	OBJ_TYPE(RecordingLoop, MainLoop);

protected:
	void _notification(int p_what);

public:
	std::vector<InputEvent> events;
	std::vector<int> notifications;
	// Both kinds in arrival order, with dropped files as a third kind.
	struct Entry {
		enum Kind { EVENT, NOTIFICATION, DROP } kind;
		InputEvent event;
		int what;
		std::string files; // joined with '\n'
	};
	std::vector<Entry> log;

	virtual void input_event(const InputEvent &p_event) override;
	virtual void drop_files(const Vector<String> &p_files, int p_from_screen = 0) override;

	void clear() {
		events.clear();
		notifications.clear();
		log.clear();
	}
};

OS_Windows *win_os();
RecordingLoop *win_loop();

#endif
