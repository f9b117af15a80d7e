/*
 * Supplies the operating system services shared by Unix platforms: start-up registration,
 * printing, child processes, time, environment and the user's folders. initialize_core installs
 * the POSIX drivers for threads, files, directories and networking and sets the start of the tick
 * clock, so it has to run before these are used. execute records the children it does not wait
 * for; kill accepts only those, and finalize_core collects the ones that have ended. The folder
 * and locale lookups read environment variables and fall back to usual defaults.
 */
#include "drivers/unix/os_unix.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "drivers/unix/ip_unix.h"
#include "drivers/unix/packet_peer_udp_posix.h"
#include "drivers/unix/stream_peer_tcp_posix.h"
#include "drivers/unix/tcp_server_posix.h"
#include "drivers/unix/thread_posix.h"

#include "core/globals.h"

extern char **environ;

uint64_t OS_Unix::_raw_ticks_usec() const {
	struct timespec ts;
	// The monotonic clock does not jump when the system time is set. 2 s and 500000000 ns give
	// 2500000.
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (uint64_t)ts.tv_sec * 1000000ULL + (uint64_t)ts.tv_nsec / 1000ULL;
}

void OS_Unix::initialize_core() {
	ThreadPosix::make_default();

	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_USERDATA);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_USERDATA);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);

	StreamPeerTCPPosix::make_default();
	TCPServerPosix::make_default();
	PacketPeerUDPPosix::make_default();
	IP_Unix::make_default();

	// The clock starts near 0 here.
	ticks_start = _raw_ticks_usec();
}

void OS_Unix::finalize_core() {
	// Children started without waiting are not left as zombies.
	for (int i = 0; i < children.size(); i++)
		waitpid((pid_t)children[i], nullptr, WNOHANG);
	// WNOHANG above keeps shutdown from blocking: a child that is still running goes on running
	// and is only forgotten here.
	children.clear();
}

void OS_Unix::print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type) {
	// The rationale is preferred when it is there and not empty; otherwise the failed code itself
	// is shown.
	const char *details = (p_rationale && p_rationale[0]) ? p_rationale : p_code;
	const char *label = "ERROR";
	const char *at = "   At: ";
	const char *color = "\x1b[1;31m";
	if (p_type == ERR_WARNING) {
		label = "WARNING";
		at = "     At: ";
		color = "\x1b[1;33m";
	} else if (p_type == ERR_SCRIPT) {
		label = "SCRIPT ERROR";
		at = "          At: ";
		color = "\x1b[1;35m";
	}
	if (console_colors) {
		if (p_rationale && p_rationale[0])
			printerr("%s%s: \x1b[0;1m%s\n", color, label, details);
		else
			printerr("%s%s: %s: \x1b[0;1m%s\n", color, label, p_function, details);
		printerr("\x1b[0;%sm%s\x1b[0m%s:%i\n", p_type == ERR_WARNING ? "33" : (p_type == ERR_SCRIPT ? "35" : "31"), at, p_file, p_line);
	} else {
		printerr("%s: %s: %s\n", label, p_function, details);
		printerr("%s%s:%i\n", at, p_file, p_line);
	}
}

void OS_Unix::vprint(const char *p_format, va_list p_list, bool p_stderr) {
	if (p_stderr) {
		vfprintf(stderr, p_format, p_list);
	} else {
		vfprintf(stdout, p_format, p_list);
		// stdout is buffered when it goes to a pipe or file, so it is flushed to make the text
		// appear at once. stderr is not fully buffered.
		fflush(stdout);
	}
}

void OS_Unix::alert(const String &p_alert, const String &p_title) {
	// There is no window to show a box in.
	print_line("ALERT: " + p_alert);
}

String OS_Unix::get_stdin_string(bool p_block) {
	if (!p_block) {
		// Descriptor 0 is standard input, and a timeout of 0 only checks whether something is
		// there.
		struct pollfd pfd = { 0, POLLIN, 0 };
		if (poll(&pfd, 1, 0) <= 0)
			return String();
	}
	// Takes at most 1023 bytes, so a longer line arrives over several calls. The newline is kept.
	char buf[1024];
	if (!fgets(buf, sizeof(buf), stdin))
		return String();
	return String::utf8(buf);
}

String OS_Unix::get_executable_path() const {
	char buf[4096];
	// readlink does not terminate the text, so one byte is held back for the zero. Without /proc
	// the base class answers instead.
	ssize_t len = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
	if (len > 0) {
		buf[len] = 0;
		return String::utf8(buf);
	}
	return OS::get_executable_path();
}

Error OS_Unix::execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, int64_t *r_child_id, String *r_pipe, int *r_exitcode) {
	ERR_FAIL_COND_V(p_path.empty(), ERR_INVALID_PARAMETER);

	// The program and its arguments go to exec as they are: no shell ever
	// parses them, so no argument can change what is run.
	Vector<CharString> args;
	args.push_back(p_path.utf8());
	for (const List<String>::Element *E = p_arguments.front(); E; E = E->next())
		args.push_back(E->get().utf8());
	// These pointers lead into the buffers held by args, which must stay alive and unchanged until
	// exec. The list is built before fork, so the child has no memory to allocate.
	Vector<char *> argv;
	for (int i = 0; i < args.size(); i++)
		argv.push_back((char *)args[i].get_data());
	argv.push_back(nullptr);

	// Output is captured only when the caller waits, since the reading loop runs until the output
	// ends.
	bool capture = p_blocking && r_pipe;
	int out_pipe[2] = { -1, -1 };
	if (capture && pipe2(out_pipe, O_CLOEXEC) != 0)
		ERR_FAIL_V(ERR_CANT_OPEN);

	pid_t pid = fork();
	if (pid < 0) {
		if (capture) {
			close(out_pipe[0]);
			close(out_pipe[1]);
		}
		ERR_FAIL_V(ERR_CANT_FORK);
	}
	if (pid == 0) {
		// Both pipe ends close on exec, but the copy made by dup2 does not inherit that flag, so
		// the program keeps its standard output.
		if (capture)
			dup2(out_pipe[1], 1);
		execvp(argv[0], argv.ptrw());
		// _exit skips exit handlers and the stdio buffers copied from the parent, which would
		// otherwise be written twice. A blocking caller sees exit code 127; a non-blocking one has
		// already been given OK.
		_exit(127); // could not run the program
	}

	if (!p_blocking) {
		children.push_back(pid);
		if (r_child_id)
			*r_child_id = pid;
		return OK;
	}

	if (capture) {
		// While the parent still held this end open, read would never report the end of the
		// output.
		close(out_pipe[1]);
		CharString bytes;
		// Bytes are collected and decoded once at the end, because a UTF-8 character may be split
		// between two reads.
		Vector<char> collected;
		char buf[4096];
		while (true) {
			ssize_t got = read(out_pipe[0], buf, sizeof(buf));
			if (got < 0 && errno == EINTR)
				continue;
			if (got <= 0)
				break;
			for (ssize_t i = 0; i < got; i++)
				collected.push_back(buf[i]);
		}
		close(out_pipe[0]);
		(*r_pipe) += String::utf8(collected.ptr(), collected.size());
	}

	// Waiting comes after reading: a child that filled the pipe would block, and neither side
	// would go on.
	int status = 0;
	while (waitpid(pid, &status, 0) < 0) {
		if (errno != EINTR)
			ERR_FAIL_V(FAILED);
	}
	// A child ended by a signal has no exit code and gives -1.
	if (r_exitcode)
		*r_exitcode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	if (r_child_id)
		*r_child_id = pid;
	return OK;
}

Error OS_Unix::kill(const int64_t &p_pid) {
	// Only processes this OS started may be ended through it.
	int idx = children.find(p_pid);
	ERR_FAIL_COND_V(idx < 0, FAILED);
	children.remove(idx);
	if (::kill((pid_t)p_pid, SIGKILL) != 0)
		return FAILED;
	// SIGKILL cannot be caught, so the child ends, and collecting it here leaves no zombie.
	waitpid((pid_t)p_pid, nullptr, 0);
	return OK;
}

int OS_Unix::get_process_ID() const {
	return getpid();
}

Error OS_Unix::shell_open(String p_uri) {
	List<String> args;
	args.push_back(p_uri);
	// OK means only that a child was started, not that the address was opened.
	return execute("xdg-open", args, false);
}

Error OS_Unix::set_cwd(const String &p_cwd) {
	if (chdir(p_cwd.utf8().get_data()) != 0)
		return ERR_CANT_OPEN;
	return OK;
}

bool OS_Unix::has_environment(const String &p_var) const {
	return getenv(p_var.utf8().get_data()) != nullptr;
}

String OS_Unix::get_environment(const String &p_var) const {
	const char *v = getenv(p_var.utf8().get_data());
	// Unset and empty variables look the same here; has_environment tells them apart.
	return v ? String::utf8(v) : String();
}

String OS_Unix::get_name() {
	return "Unix";
}

OS::Date OS_Unix::get_date(bool p_utc) const {
	time_t t = time(nullptr);
	struct tm lt;
	if (p_utc)
		gmtime_r(&t, &lt);
	else
		localtime_r(&t, &lt);
	Date ret;
	// tm_year counts from 1900 and tm_mon from 0: March 2024 is stored as 124 and 2, giving 2024
	// and 3.
	ret.year = 1900 + lt.tm_year;
	ret.month = (Month)(lt.tm_mon + 1);
	ret.day = lt.tm_mday;
	ret.weekday = (Weekday)lt.tm_wday;
	// A negative tm_isdst means unknown and counts as no daylight saving.
	ret.dst = lt.tm_isdst > 0;
	return ret;
}

OS::Time OS_Unix::get_time(bool p_utc) const {
	time_t t = time(nullptr);
	struct tm lt;
	if (p_utc)
		gmtime_r(&t, &lt);
	else
		localtime_r(&t, &lt);
	Time ret;
	ret.hour = lt.tm_hour;
	ret.min = lt.tm_min;
	ret.sec = lt.tm_sec;
	return ret;
}

OS::TimeZoneInfo OS_Unix::get_time_zone_info() const {
	time_t t = time(nullptr);
	struct tm lt;
	localtime_r(&t, &lt);
	TimeZoneInfo ret;
	// Minutes east of UTC: two hours ahead is 7200 s, or 120; three and a half hours behind is
	// -210.
	ret.bias = (int)(lt.tm_gmtoff / 60);
	ret.name = String::utf8(lt.tm_zone ? lt.tm_zone : "");
	return ret;
}

uint64_t OS_Unix::get_unix_time() const {
	return (uint64_t)time(nullptr);
}

uint64_t OS_Unix::get_system_time_secs() const {
	struct timeval tv;
	gettimeofday(&tv, nullptr);
	return (uint64_t)tv.tv_sec;
}

void OS_Unix::delay_usec(uint32_t p_usec) const {
	struct timespec req;
	req.tv_sec = p_usec / 1000000;
	req.tv_nsec = (long)(p_usec % 1000000) * 1000;
	// nanosleep stores the time left in req, so after a signal the sleep resumes instead of
	// starting over.
	while (nanosleep(&req, &req) != 0 && errno == EINTR) {
	}
}

uint64_t OS_Unix::get_ticks_usec() const {
	return _raw_ticks_usec() - ticks_start;
}

void OS_Unix::set_cursor_shape(CursorShape p_shape) {
	ERR_FAIL_INDEX(p_shape, CURSOR_MAX);
}

String OS_Unix::get_locale() const {
	// In order of precedence: the first variable that is set and not empty decides.
	const char *vars[] = { "LC_ALL", "LC_MESSAGES", "LANG" };
	for (const char *v : vars) {
		const char *val = getenv(v);
		if (!val || !val[0])
			continue;
		String locale = String::utf8(val);
		// Cuts the encoding and the modifier: "de_DE.UTF-8" becomes "de_DE" and "sr_RS@latin"
		// becomes "sr_RS".
		int cut = locale.find(".");
		if (cut >= 0)
			locale = locale.left(cut);
		cut = locale.find("@");
		if (cut >= 0)
			locale = locale.left(cut);
		if (locale == "C" || locale == "POSIX" || locale.empty())
			return "en";
		return locale;
	}
	return "en";
}

String OS_Unix::get_data_home() const {
	String xdg = get_environment("XDG_DATA_HOME");
	// Relative values are to be ignored.
	if (!xdg.empty() && xdg.begins_with("/"))
		return xdg;
	String home = get_environment("HOME");
	if (!home.empty())
		return home + "/.local/share";
	return String();
}

String OS_Unix::get_data_dir() const {
	String name = get_safe_application_name();
	// Stays true when there are no Globals yet or the setting is absent.
	bool shared = true;
	Globals *g = Globals::get_singleton();
	if (g && g->has("application/use_shared_user_dir"))
		shared = bool(g->get("application/use_shared_user_dir"));
	String dir = make_data_dir(get_data_home(), name, shared);
	if (!dir.empty())
		return dir;
	// Without a usable data directory, user files go beside the resources, or into the current
	// directory as a last resort.
	String res = get_resource_dir();
	return res.empty() ? String(".") : res;
}

// The user's folders as the desktop names them in user-dirs.dirs (lines like
// XDG_MUSIC_DIR="$HOME/Music"), else the usual folder under $HOME.
String OS_Unix::get_system_dir(SystemDir p_dir) const {
	// Music is the starting choice, so values without a case of their own use it.
	const char *key = "XDG_MUSIC_DIR";
	const char *fallback = "Music";
	switch (p_dir) {
		case SYSTEM_DIR_DESKTOP:
			key = "XDG_DESKTOP_DIR";
			fallback = "Desktop";
			break;
		case SYSTEM_DIR_DCIM:
		case SYSTEM_DIR_PICTURES:
			key = "XDG_PICTURES_DIR";
			fallback = "Pictures";
			break;
		case SYSTEM_DIR_DOCUMENTS:
			key = "XDG_DOCUMENTS_DIR";
			fallback = "Documents";
			break;
		case SYSTEM_DIR_DOWNLOADS:
			key = "XDG_DOWNLOAD_DIR";
			fallback = "Downloads";
			break;
		case SYSTEM_DIR_MOVIES:
			key = "XDG_VIDEOS_DIR";
			fallback = "Videos";
			break;
		default:
			break;
	}

	String home = get_environment("HOME");
	if (home.empty())
		return ".";

	String config = get_environment("XDG_CONFIG_HOME");
	if (config.empty() || !config.begins_with("/"))
		config = home + "/.config";

	FILE *f = fopen((config + "/user-dirs.dirs").utf8().get_data(), "r");
	if (f) {
		char line[4096];
		String prefix = String(key) + "=";
		String found;
		while (fgets(line, sizeof(line), f)) {
			String l = String::utf8(line).strip_edges();
			if (!l.begins_with(prefix))
				continue;
			// With HOME as /home/me, XDG_MUSIC_DIR="$HOME/Music" loses its key, then its quotes,
			// and becomes /home/me/Music.
			String value = l.substr(prefix.length(), l.length() - prefix.length());
			if (value.length() >= 2 && value.begins_with("\"") && value.ends_with("\""))
				value = value.substr(1, value.length() - 2);
			if (value.begins_with("$HOME"))
				value = home + value.substr(5, value.length() - 5);
			// Relative values are skipped. A later matching line replaces an earlier one, as it
			// would if a shell read the file.
			if (value.begins_with("/"))
				found = value;
		}
		fclose(f);
		if (!found.empty())
			return found;
	}
	return home + "/" + fallback;
}

int OS_Unix::get_processor_count() const {
	// Counts the processors now online; sysconf gives -1 when it cannot tell, and 1 is returned
	// instead.
	long n = sysconf(_SC_NPROCESSORS_ONLN);
	return n > 0 ? (int)n : 1;
}

OS_Unix::OS_Unix() {
	// Colours need a terminal on stderr and a TERM other than "dumb", so redirected logs get no
	// escape codes.
	console_colors = isatty(2) && getenv("TERM") && strcmp(getenv("TERM"), "dumb") != 0;
}
