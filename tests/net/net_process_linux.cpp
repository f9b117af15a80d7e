/*
 * Starts and stops the outside server programs of the network tests on Linux, with their output
 * appended to a log file. pid names the child from start() until running() or stop() has collected
 * it and is -1 afterwards, so an id the system may have given to another process is not signalled.
 */
#include "tests/net/net_servers.h"

#include <sys/stat.h>

#include <chrono>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "tests/net/net_test.h"

extern char **environ;

namespace net_test {

bool have_program(const char *p_name) {
	std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
	// The sbin folders are added because start() looks there as well.
	path += ":/usr/sbin:/sbin";
	size_t start = 0;
	while (start <= path.size()) {
		size_t end = path.find(':', start);
		if (end == std::string::npos)
			end = path.size();
		std::string p = path.substr(start, end - start) + "/" + p_name;
		if (access(p.c_str(), X_OK) == 0)
			return true;
		start = end + 1;
	}
	return false;
}

bool ChildProcess::start(const std::vector<std::string> &p_argv, const std::string &p_log) {
	std::vector<char *> argv;
	for (const std::string &a : p_argv)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	posix_spawn_file_actions_t fa;
	posix_spawn_file_actions_init(&fa);
	posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&fa, 1, p_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
	// Must follow the opening of descriptor 1: errors then go to the same log.
	posix_spawn_file_actions_adddup2(&fa, 1, 2);
	// nginx lives in sbin, which a normal user's PATH may lack
	std::string prog = p_argv[0];
	for (const char *d : { "/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/" }) {
		if (access((d + p_argv[0]).c_str(), X_OK) == 0) {
			prog = d + p_argv[0];
			break;
		}
	}
	pid_t p;
	// posix_spawn() does not search PATH, which is why the folders are tried above. It returns an
	// error number, not -1.
	int r = posix_spawn(&p, prog.c_str(), &fa, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&fa);
	if (r != 0)
		return false;
	pid = p;
	return true;
}

bool ChildProcess::running() {
	if (pid <= 0)
		return false;
	int status;
	// Also collects a child that has ended, so it does not stay a zombie.
	if (waitpid(pid, &status, WNOHANG) == pid) {
		pid = -1;
		return false;
	}
	return true;
}

void ChildProcess::stop() {
	if (pid <= 0)
		return;
	// Asks first, and kills only when the child has not ended within 3 seconds; the last wait may
	// block, as SIGKILL cannot be ignored.
	kill(pid, SIGTERM);
	uint64_t end = now_msec() + 3000;
	int status;
	while (now_msec() < end) {
		if (waitpid(pid, &status, WNOHANG) == pid) {
			pid = -1;
			return;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	kill(pid, SIGKILL);
	waitpid(pid, &status, 0);
	pid = -1;
}

std::string host_path(const std::string &p_path) {
	// The servers run on the same system as the tests, so both see the same paths.
	return p_path;
}

void allow_reading(const std::string &p_path) {
	// the files may be read by whatever user the server runs as
	chmod(p_path.c_str(), 0755);
}

} // namespace net_test
