#include "tests/net/net_servers.h"

#include <windows.h>

#include <chrono>
#include <thread>

#include "tests/net/net_test.h"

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

// Runs the host shell with a command; its exit code (-1 when it did not
// start or end in time).
static int _host_shell(const std::string &p_command, int p_timeout_ms) {
	std::string cmd = "Z:\\bin\\sh -c \"" + p_command + "\"";
	STARTUPINFOA si;
	memset(&si, 0, sizeof(si));
	si.cb = sizeof(si);
	PROCESS_INFORMATION pi;
	std::string buf = cmd;
	if (!CreateProcessA(nullptr, &buf[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
		return -1;
	DWORD code = (DWORD)-1;
	if (p_timeout_ms < 0 || WaitForSingleObject(pi.hProcess, p_timeout_ms) == WAIT_OBJECT_0)
		GetExitCodeProcess(pi.hProcess, &code);
	CloseHandle(pi.hThread);
	CloseHandle(pi.hProcess);
	return (int)code;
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
	std::string line = "Z:\\bin\\sh -c \"" + cmd + "\"";
	STARTUPINFOA si;
	memset(&si, 0, sizeof(si));
	si.cb = sizeof(si);
	PROCESS_INFORMATION pi;
	if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
		return false;
	CloseHandle(pi.hThread);
	CloseHandle(pi.hProcess);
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
	if (_host_shell("kill -0 " + std::to_string(pid) + " 2>/dev/null", 5000) == 0)
		return true;
	pid = -1;
	return false;
}

void ChildProcess::stop() {
	if (pid <= 0)
		return;
	std::string p = std::to_string(pid);
	// asked first, then forced when it does not go within three seconds
	_host_shell("kill " + p + " 2>/dev/null; i=0; while kill -0 " + p + " 2>/dev/null && [ $i -lt 60 ]; do sleep 0.05; i=$((i+1)); done; kill -9 " + p + " 2>/dev/null; true", 10000);
	pid = -1;
}

} // namespace net_test
