#ifndef VX_TEST_X_TOOLS_H
#define VX_TEST_X_TOOLS_H

#include <string>
#include <vector>

// A private X server (Xvfb on a display number it picks itself) and the X
// command-line tools the window tests drive it with.

// The full path of a program found on PATH (empty: not found).
std::string find_program(const std::string &p_name);
// The Xvfb program, or empty when it is not installed.
std::string find_xvfb();

class XServer {
	int pid = -1;
	int display = -1;

public:
	// Starts Xvfb with one 1280 x 1024 screen; false when it did not come up.
	bool start();
	void stop();
	std::string display_name() const { return ":" + std::to_string(display); }
	~XServer() { stop(); }
};

// A program running in the background, its output going to a file.
class BackgroundProcess {
	int pid = -1;
	int status = 0;
	bool exited = false;

public:
	std::string output_path;

	bool start(const std::string &p_program, const std::vector<std::string> &p_args, const std::string &p_cwd);
	// Waits up to p_ms for the exit; true when it exited (exit code in r_code, -1 for a signal).
	bool wait_exit(int p_ms, int *r_code);
	void kill_now();
	int get_pid() const { return pid; }
	std::string output() const;
	// Waits up to p_ms until the output contains p_text at or after the
	// byte offset p_from.
	bool wait_output(const std::string &p_text, int p_ms, size_t p_from = 0) const;
	// Sends a signal to the running program; false when it is not running.
	bool send_signal(int p_signal);
	~BackgroundProcess() { kill_now(); }
};

// Runs an X tool to completion (on the current DISPLAY); its standard output.
std::string x_tool(const std::string &p_program, const std::vector<std::string> &p_args, int *r_exit_code = nullptr);

// The id of the top-level window with exactly this title (0: none), from
// the window tree.
unsigned long find_window_by_title(const std::string &p_title);

// Asks the window to close the way a window manager does (WM_DELETE_WINDOW).
bool send_close_request(unsigned long p_window);

void sleep_ms(int p_ms);

#endif
