/*
 * Keeps one X server for the test program in a file-level pointer, which is set only between a
 * successful SetUp and TearDown and answers both queries. SetUp also changes the process
 * environment, so programs started afterwards inherit the private display. Screenshots are judged
 * by the tool's exit code alone.
 */
#include "tests/harness/x_environment.h"

#include <stdio.h>
#include <stdlib.h>

#include "tests/harness/x_tools.h"

static XServer *x_server = nullptr;

void PrivateXEnvironment::SetUp() {
	if (find_xvfb().empty())
		return;
	x_server = new XServer;
	if (!x_server->start()) {
		delete x_server;
		x_server = nullptr;
		FAIL() << "Xvfb is installed but did not start";
	}
	setenv("DISPLAY", x_server->display_name().c_str(), 1);
	setenv("SDL_VIDEODRIVER", "x11", 1);
	setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
}

void PrivateXEnvironment::TearDown() {
	delete x_server;
	x_server = nullptr;
}

bool private_x_running() {
	return x_server != nullptr;
}

std::string private_x_display() {
	return x_server ? x_server->display_name() : std::string();
}

bool capture_window_id(unsigned long p_window, const std::string &p_png) {
	char id[32];
	snprintf(id, sizeof(id), "0x%lx", p_window);
	int code = -1;
	x_tool("import", { "-window", id, p_png }, &code);
	return code == 0;
}
