#include "tests/net/net_servers.h"
#include "tests/net/net_test.h"

#include <chrono>
#include <thread>

#include <windows.h>

// Under wine a Windows program can start the host's own (Linux) programs:
// the servers run natively, reached over the shared loopback. Each is
// started through the host's shell, which records its process id so that
// it can be ended again.
namespace net_test {

std::string host_path(const std::string &p_path) {
	std::string p = p_path;
	if (p.size() >= 2 && (p[0] == 'Z' || p[0] == 'z') && p[1] == ':')
		p = p.substr(2);
	for (char &c : p) {
		if (c == '\\')
			c = '/';
	}
	return p;
}

void allow_reading(const std::string &p_path) {
	// the host's permissions apply; the directory is the test's own
}

// Wine fills in no handles for a host program: only real ones are closed.
static void _close_handles(PROCESS_INFORMATION &p_pi) {
	if (p_pi.hThread)
		CloseHandle(p_pi.hThread);
	if (p_pi.hProcess)
		CloseHandle(p_pi.hProcess);
}

// Starts the host shell on a command, not waiting for it.
static bool _spawn_host_shell(const std::string &p_command) {
	std::string line = "Z:\\bin\\sh -c \"" + p_command + "\"";
	STARTUPINFOA si;
	memset(&si, 0, sizeof(si));
	si.cb = sizeof(si);
	PROCESS_INFORMATION pi;
	memset(&pi, 0, sizeof(pi));
	if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
		return false;
	_close_handles(pi);
	return true;
}

bool have_program(const char *p_name) {
	for (const char *d : { "Z:\\usr\\sbin\\", "Z:\\usr\\bin\\", "Z:\\bin\\" }) {
		std::string p = std::string(d) + p_name;
		if (GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES)
			return true;
	}
	return false;
}

bool ChildProcess::start(const std::vector<std::string> &p_argv, const std::string &p_log) {
	static int count = 0;
	pid_file = host_path(temp_dir()) + "/child_" + std::to_string(++count) + ".pid";
	std::string cmd = "echo $$ > " + pid_file + "; exec";
	std::string prog = p_argv[0];
	for (const char *d : { "/usr/sbin/", "/usr/bin/", "/bin/" }) {
		if (GetFileAttributesA(("Z:" + std::string(d) + prog).c_str()) != INVALID_FILE_ATTRIBUTES) {
			prog = d + prog;
			break;
		}
	}
	cmd += " " + prog;
	for (size_t i = 1; i < p_argv.size(); i++)
		cmd += " '" + p_argv[i] + "'";
	cmd += " </dev/null >>" + host_path(p_log) + " 2>&1";
	if (!_spawn_host_shell(cmd))
		return false;
	// the shell writes the id first thing
	uint64_t end = now_msec() + 5000;
	while (now_msec() < end) {
		std::string text = read_text("Z:" + pid_file);
		if (!text.empty() && text.back() == '\n') {
			pid = atoi(text.c_str());
			break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return pid > 0;
}

bool ChildProcess::running() {
	if (pid <= 0)
		return false;
	// the host's process table, read without starting anything
	if (GetFileAttributesA(("Z:\\proc\\" + std::to_string(pid) + "\\stat").c_str()) != INVALID_FILE_ATTRIBUTES) {
		std::string stat = read_text("Z:/proc/" + std::to_string(pid) + "/stat");
		size_t close_paren = stat.rfind(')');
		if (close_paren != std::string::npos && close_paren + 2 < stat.size() && stat[close_paren + 2] != 'Z')
			return true;
	}
	pid = -1;
	return false;
}

void ChildProcess::stop() {
	if (pid <= 0)
		return;
	std::string p = std::to_string(pid);
	// asked first, forced when it has not gone within three seconds
	_spawn_host_shell("kill " + p + " 2>/dev/null; sleep 3; kill -9 " + p + " 2>/dev/null");
	uint64_t end = now_msec() + 5000;
	while (running() && now_msec() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	pid = -1;
}

} // namespace net_test
