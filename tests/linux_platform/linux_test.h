#ifndef VX_TEST_LINUX_TEST_H
#define VX_TEST_LINUX_TEST_H

#include <string>
#include <vector>

#include "core/os/main_loop.h"
#include "core/vector.h"

class InputDefault;
class OS_Linux;

// A main loop that keeps, in order, every event, notification and drop that
// reaches it.
class LogLoop : public MainLoop {
	OBJ_TYPE(LogLoop, MainLoop);

public:
	enum Kind {
		EVENT,
		NOTIFICATION,
		DROP,
	};
	struct Entry {
		Kind kind;
		InputEvent event;
		int what = 0;
		std::string files; // joined by '\n'
	};
	std::vector<Entry> log;

	void input_event(const InputEvent &p_event) override;
	void drop_files(const Vector<String> &p_files, int p_from_screen = 0) override;
	void _notification(int p_what);

	std::vector<InputEvent> events() const;
};

// The input singleton the test platform made (no window).
InputDefault *test_input();
// The platform, started in no-window mode.
OS_Linux *test_os();

#endif
