/*
 * Starts helper programs and drives X windows from outside the process under test. Tools that
 * finish by themselves go through x_tool, which finds them on PATH and leaves the run to
 * run_process. XServer and BackgroundProcess instead keep the pid of a child that outlives the
 * call, and their destructors end and reap it. Window lookup parses the text of xwininfo, while
 * the close request speaks to the X server through Xlib.
 */
#include "tests/harness/x_tools.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

#include "tests/harness/run_process.h"

extern char **environ;

void sleep_ms(int p_ms) {
	// tv_nsec must stay below one second, hence the split: 1500 ms becomes 1 s and 500000000 ns.
	struct timespec ts = { p_ms / 1000, (long)(p_ms % 1000) * 1000000L };
	nanosleep(&ts, nullptr);
}

std::string find_program(const std::string &p_name) {
	const char *path = getenv("PATH");
	std::string dirs = path ? path : "/usr/bin:/bin";
	size_t start = 0;
	// The test is <= so that an empty last element still gets its turn. An empty element means the
	// current directory: "/a:" tries /a and then "." for the program.
	while (start <= dirs.size()) {
		size_t end = dirs.find(':', start);
		std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
		std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + p_name;
		if (access(candidate.c_str(), X_OK) == 0)
			return candidate;
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	return std::string();
}

std::string find_xvfb() {
	return find_program("Xvfb");
}

bool XServer::start() {
	std::string xvfb = find_xvfb();
	if (xvfb.empty())
		return false;
	int fds[2];
	// Plain pipe, without close-on-exec: Xvfb must inherit the write end, whose number it gets
	// through -displayfd.
	if (pipe(fds) != 0)
		return false;
	std::string fd = std::to_string(fds[1]);
	pid = fork();
	if (pid == 0) {
		close(fds[0]);
		int devnull = open("/dev/null", O_RDWR);
		dup2(devnull, 0);
		dup2(devnull, 1);
		dup2(devnull, 2);
		setpgid(0, 0);
		// -noreset: by default the server resets itself whenever its last
		// client disconnects, and a client connecting during that reset is
		// refused. Tests open and close one engine after another on this
		// server (each thread model, each case of a table), so the next
		// engine's display would now and then fail to open (SDL: "x11 not
		// available") and it would run without a window.
		execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset", (char *)nullptr);
		_exit(127);
	}
	// With the parent's copy closed, an Xvfb that exits early makes read return 0 and ends the
	// wait at once.
	close(fds[1]);
	if (pid < 0) {
		close(fds[0]);
		return false;
	}
	// Xvfb writes the display number it took once it accepts clients.
	std::string number;
	struct pollfd pfd = { fds[0], POLLIN, 0 };
	// A silent server is given 100 polls of 100 ms, about 10 s. The number may arrive in pieces,
	// so only the newline marks it as complete.
	for (int tries = 0; tries < 100 && number.find('\n') == std::string::npos; tries++) {
		if (poll(&pfd, 1, 100) <= 0)
			continue;
		char buf[32];
		ssize_t n = read(fds[0], buf, sizeof(buf));
		if (n <= 0)
			break;
		number.append(buf, n);
	}
	close(fds[0]);
	if (number.empty() || number.find('\n') == std::string::npos) {
		stop();
		return false;
	}
	display = atoi(number.c_str());
	return true;
}

void XServer::stop() {
	// The guard matters because kill(-1) would signal every process the user may signal. Resetting
	// pid lets the destructor call stop again after an explicit one.
	if (pid > 0) {
		::kill(pid, SIGTERM);
		int st;
		waitpid(pid, &st, 0);
	}
	pid = -1;
}

// Set output_path before calling this. The file is opened before the chdir, so a relative
// output_path counts from the caller's directory, but a relative p_program from p_cwd.
bool BackgroundProcess::start(const std::string &p_program, const std::vector<std::string> &p_args, const std::string &p_cwd) {
	pid = fork();
	if (pid == 0) {
		int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		dup2(out, 1);
		dup2(out, 2);
		if (!p_cwd.empty() && chdir(p_cwd.c_str()) != 0)
			_exit(126);
		std::vector<char *> argv;
		argv.push_back((char *)p_program.c_str());
		for (const std::string &a : p_args)
			argv.push_back((char *)a.c_str());
		argv.push_back(nullptr);
		execv(p_program.c_str(), argv.data());
		_exit(127);
	}
	exited = false;
	return pid > 0;
}

// The child is checked before the time limit, so p_ms of 0 looks once without sleeping. After the
// exit is seen, later calls answer from the stored status; on a timeout r_code is left untouched.
bool BackgroundProcess::wait_exit(int p_ms, int *r_code) {
	for (int waited = 0; pid > 0 && !exited; waited += 20) {
		if (waitpid(pid, &status, WNOHANG) == pid) {
			exited = true;
			break;
		}
		if (waited >= p_ms)
			return false;
		sleep_ms(20);
	}
	if (r_code)
		*r_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return exited;
}

void BackgroundProcess::kill_now() {
	// Once reaped, the pid may belong to another process, so exited must block any further signal.
	if (pid > 0 && !exited) {
		::kill(pid, SIGKILL);
		waitpid(pid, &status, 0);
		exited = true;
	}
}

std::string BackgroundProcess::output() const {
	return read_file(output_path);
}

bool BackgroundProcess::send_signal(int p_signal) {
	return pid > 0 && !exited && ::kill(pid, p_signal) == 0;
}

bool BackgroundProcess::wait_output(const std::string &p_text, int p_ms, size_t p_from) const {
	for (int waited = 0;; waited += 20) {
		if (output().find(p_text, p_from) != std::string::npos)
			return true;
		if (waited >= p_ms)
			return false;
		sleep_ms(20);
	}
}

// r_exit_code is -1 both for a program not found and for one that didn't exit normally, for
// example after the 10 s limit. Its standard error is dropped.
std::string x_tool(const std::string &p_program, const std::vector<std::string> &p_args, int *r_exit_code) {
	ProcessOptions options;
	options.timeout_ms = 10000;
	std::string path = find_program(p_program);
	if (path.empty()) {
		if (r_exit_code)
			*r_exit_code = -1;
		return std::string();
	}
	ProcessResult r = run_process(path, p_args, options);
	if (r_exit_code)
		*r_exit_code = r.exit_code;
	return r.out;
}

unsigned long find_window_by_title(const std::string &p_title) {
	std::string tree = x_tool("xwininfo", { "-root", "-tree" });
	// The quotes and colon that xwininfo puts around a title make the match exact: "Main" doesn't
	// find "Main Menu".
	std::string quoted = "\"" + p_title + "\":";
	size_t at = tree.find(quoted);
	if (at == std::string::npos)
		return 0;
	// The id opens the line that holds the title. strtoul skips the indentation and stops at the
	// space after the number, so a line starting with 0x1400003 gives that id.
	size_t line = tree.rfind('\n', at);
	line = line == std::string::npos ? 0 : line + 1;
	return strtoul(tree.c_str() + line, nullptr, 16);
}

bool send_close_request(unsigned long p_window) {
	// Xlib is opened at run time: the tests link no X library.
	void *lib = dlopen("libX11.so.6", RTLD_NOW);
	if (!lib)
		return false;
	typedef Display *(*OpenFn)(const char *);
	typedef Atom (*AtomFn)(Display *, const char *, Bool);
	typedef Status (*SendFn)(Display *, Window, Bool, long, XEvent *);
	typedef int (*DisplayFn)(Display *);
	OpenFn open_display = (OpenFn)dlsym(lib, "XOpenDisplay");
	AtomFn intern = (AtomFn)dlsym(lib, "XInternAtom");
	SendFn send = (SendFn)dlsym(lib, "XSendEvent");
	DisplayFn flush = (DisplayFn)dlsym(lib, "XFlush");
	DisplayFn close_display = (DisplayFn)dlsym(lib, "XCloseDisplay");
	bool ok = false;
	if (open_display && intern && send && flush && close_display) {
		Display *d = open_display(nullptr);
		if (d) {
			XEvent ev;
			memset(&ev, 0, sizeof(ev));
			// A WM_PROTOCOLS message carries the protocol's atom in the first long and a timestamp
			// in the second, as 32-bit items.
			ev.xclient.type = ClientMessage;
			ev.xclient.window = p_window;
			ev.xclient.message_type = intern(d, "WM_PROTOCOLS", False);
			ev.xclient.format = 32;
			ev.xclient.data.l[0] = (long)intern(d, "WM_DELETE_WINDOW", False);
			ev.xclient.data.l[1] = CurrentTime;
			// With an empty event mask the X server delivers the event to the client that created
			// the window. Success means that the request was sent, not that the window has closed.
			ok = send(d, p_window, False, NoEventMask, &ev) != 0;
			flush(d);
			close_display(d);
		}
	}
	dlclose(lib);
	return ok;
}
