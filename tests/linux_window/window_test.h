#ifndef VX_TEST_WINDOW_TEST_H
#define VX_TEST_WINDOW_TEST_H

#include <string>

class OS_Linux;

// The platform with a real window on a private X server, or null when Xvfb
// is not installed (the tests then skip).
OS_Linux *window_os();
// The X display the server runs on (":N").
std::string window_display();

#define REQUIRE_X_SERVER()                                                    \
	do {                                                                      \
		if (!window_os())                                                     \
			GTEST_SKIP() << "Xvfb is not installed: the window tests need it"; \
	} while (0)

#endif
