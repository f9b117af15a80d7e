/*
 * Runs a child program to its end with fork and execve, feeding its input and collecting both
 * output streams through three pipes in one poll loop, then reaps it; one deadline covers both
 * stages. run_vexel only completes the arguments and hands over to run_process, which takes the
 * child's environment from build_env. A failed pipe or fork gives a result with started still
 * false. The remaining functions manage scratch directories and read or write whole files as bytes
 * for the tests.
 */
#include "tests/harness/run_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <ftw.h>

extern char **environ;

// Monotonic, so a change of the wall clock can't shorten or stretch a timeout.
static uint64_t now_ms() {
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (uint64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Inherited entries named in either list are dropped before env_set is appended, so a replaced
// name isn't passed twice: PATH=/a inherited and PATH=/b in env_set gives just PATH=/b. A name in
// both lists ends up set.
static std::vector<std::string> build_env(const ProcessOptions &p_options) {
	std::vector<std::string> env;
	for (char **e = environ; *e; e++) {
		std::string entry = *e;
		std::string name = entry.substr(0, entry.find('='));
		bool drop = false;
		for (const std::string &u : p_options.env_unset)
			drop = drop || u == name;
		for (const std::string &s : p_options.env_set)
			drop = drop || s.substr(0, s.find('=')) == name;
		if (!drop)
			env.push_back(entry);
	}
	for (const std::string &s : p_options.env_set)
		env.push_back(s);
	return env;
}

ProcessResult run_process(const std::string &p_program, const std::vector<std::string> &p_args, const ProcessOptions &p_options) {
	ProcessResult res;

	// argv and envp borrow the buffers of these strings, so env must live until execve. Building
	// them before the fork leaves the child no memory to allocate.
	std::vector<std::string> env = build_env(p_options);
	std::vector<char *> argv;
	argv.push_back((char *)p_program.c_str());
	for (const std::string &a : p_args)
		argv.push_back((char *)a.c_str());
	argv.push_back(nullptr);
	std::vector<char *> envp;
	for (const std::string &e : env)
		envp.push_back((char *)e.c_str());
	envp.push_back(nullptr);

	// Close-on-exec removes the child's spare pipe ends at execve, while the dup2 copies on 0, 1
	// and 2 stay open. Otherwise the child would hold the write end of its own input and never see
	// it end.
	int in_pipe[2], out_pipe[2], err_pipe[2];
	if (pipe2(in_pipe, O_CLOEXEC) != 0)
		return res;
	if (pipe2(out_pipe, O_CLOEXEC) != 0) {
		close(in_pipe[0]);
		close(in_pipe[1]);
		return res;
	}
	if (pipe2(err_pipe, O_CLOEXEC) != 0) {
		close(in_pipe[0]);
		close(in_pipe[1]);
		close(out_pipe[0]);
		close(out_pipe[1]);
		return res;
	}

	pid_t pid = fork();
	if (pid == 0) {
		// A process group of its own lets kill(-pid) reach the child's descendants too.
		setpgid(0, 0);
		dup2(in_pipe[0], 0);
		dup2(out_pipe[1], 1);
		dup2(err_pipe[1], 2);
		// A failure after the fork shows only as an exit code, 126 for the directory and 127 for
		// execve; started is true in both cases.
		if (!p_options.cwd.empty() && chdir(p_options.cwd.c_str()) != 0)
			_exit(126);
		execve(p_program.c_str(), argv.data(), envp.data());
		_exit(127);
	}
	// The parent must drop its copies of the child's ends: reading gives end of file only once the
	// last write end is closed.
	close(in_pipe[0]);
	close(out_pipe[1]);
	close(err_pipe[1]);
	if (pid < 0) {
		close(in_pipe[1]);
		close(out_pipe[0]);
		close(err_pipe[0]);
		return res;
	}
	res.started = true;
	setpgid(pid, pid); // also from this side, so the kill below never misses

	// Writing to a child that has closed its input now fails with EPIPE, handled below, instead of
	// ending the test program.
	signal(SIGPIPE, SIG_IGN);
	size_t in_pos = 0;
	int in_fd = in_pipe[1];
	if (p_options.input.empty()) {
		close(in_fd);
		in_fd = -1;
	} else {
		// A blocking write of a large input could hang against a child that is itself blocked on a
		// full output pipe.
		fcntl(in_fd, F_SETFL, O_NONBLOCK);
	}

	int out_fd = out_pipe[0], err_fd = err_pipe[0];
	bool signal_sent = false;
	uint64_t deadline = now_ms() + (uint64_t)p_options.timeout_ms;
	while (out_fd >= 0 || err_fd >= 0) {
		struct pollfd fds[3];
		int n = 0;
		// Closed streams are left out of fds, so positions shift: with only err and in open, they
		// sit at 0 and 1.
		int idx_out = -1, idx_err = -1, idx_in = -1;
		if (out_fd >= 0) {
			fds[n] = { out_fd, POLLIN, 0 };
			idx_out = n++;
		}
		if (err_fd >= 0) {
			fds[n] = { err_fd, POLLIN, 0 };
			idx_err = n++;
		}
		if (in_fd >= 0) {
			fds[n] = { in_fd, POLLOUT, 0 };
			idx_in = n++;
		}
		uint64_t t = now_ms();
		if (t >= deadline) {
			res.timed_out = true;
			break;
		}
		int r = poll(fds, n, (int)(deadline - t));
		if (r < 0 && errno == EINTR)
			continue;
		if (r < 0)
			break;
		char buf[4096];
		if (idx_out >= 0 && fds[idx_out].revents) {
			ssize_t got = read(out_fd, buf, sizeof(buf));
			if (got > 0) {
				res.out.append(buf, got);
				// The whole text so far is searched, so a match split between two reads is still
				// found.
				if (!signal_sent && !p_options.signal_on_output.empty() && res.out.find(p_options.signal_on_output) != std::string::npos) {
					::kill(pid, p_options.signal_number);
					signal_sent = true;
				}
			} else if (got == 0 || errno != EINTR) {
				close(out_fd);
				out_fd = -1;
			}
		}
		if (idx_err >= 0 && fds[idx_err].revents) {
			ssize_t got = read(err_fd, buf, sizeof(buf));
			if (got > 0)
				res.err.append(buf, got);
			else if (got == 0 || errno != EINTR) {
				close(err_fd);
				err_fd = -1;
			}
		}
		if (idx_in >= 0 && fds[idx_in].revents) {
			ssize_t put = write(in_fd, p_options.input.data() + in_pos, p_options.input.size() - in_pos);
			if (put > 0)
				in_pos += put;
			// On a lasting error such as EPIPE the rest of the input is given up, which makes the
			// next test close the pipe.
			if (put < 0 && errno != EAGAIN && errno != EINTR)
				in_pos = p_options.input.size();
			if (in_pos >= p_options.input.size()) {
				close(in_fd);
				in_fd = -1;
			}
		}
	}

	if (res.timed_out)
		::kill(-pid, SIGKILL);
	if (in_fd >= 0)
		close(in_fd);
	if (out_fd >= 0)
		close(out_fd);
	if (err_fd >= 0)
		close(err_fd);

	int status = 0;
	// The pipes may close before the process ends; wait within the limit.
	while (true) {
		pid_t w = waitpid(pid, &status, WNOHANG);
		if (w == pid)
			break;
		if (w < 0) {
			status = 0;
			break;
		}
		// Setting timed_out makes this kill happen once; the loop then goes on until the killed
		// child is reaped.
		if (now_ms() >= deadline && !res.timed_out) {
			res.timed_out = true;
			::kill(-pid, SIGKILL);
		}
		usleep(1000);
	}
	if (WIFEXITED(status))
		res.exit_code = WEXITSTATUS(status);
	else if (WIFSIGNALED(status))
		res.term_signal = WTERMSIG(status);
	return res;
}

ProcessResult run_vexel(const std::vector<std::string> &p_args, const ProcessOptions &p_options) {
	for (const std::string &a : p_args) {
		if (a == "-ad")
			return run_process(VEXEL_BINARY, p_args, p_options);
	}
	std::vector<std::string> args = { "-ad", "Dummy" };
	args.insert(args.end(), p_args.begin(), p_args.end());
	return run_process(VEXEL_BINARY, args, p_options);
}

std::string make_temp_dir(const char *p_prefix) {
	const char *tmp = getenv("TMPDIR");
	std::string templ = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/" + p_prefix + "-XXXXXX";
	// mkdtemp overwrites the six X characters in place, so it needs a writable, null-terminated
	// copy.
	std::vector<char> buf(templ.begin(), templ.end());
	buf.push_back(0);
	if (!mkdtemp(buf.data()))
		return std::string();
	return std::string(buf.data());
}

static int remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
	return remove(p_path);
}

void remove_tree(const std::string &p_path) {
	if (p_path.empty() || p_path == "/")
		return;
	// FTW_DEPTH visits contents before their directory, which is therefore empty when remove gets
	// it. FTW_PHYS removes symbolic links themselves and doesn't walk into their targets.
	nftw(p_path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

bool write_file(const std::string &p_path, const std::string &p_content) {
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f)
		return false;
	bool ok = fwrite(p_content.data(), 1, p_content.size(), f) == p_content.size();
	// fclose comes first so that it runs even after a short write; it also flushes, so a late
	// write error counts.
	return fclose(f) == 0 && ok;
}

std::string read_file(const std::string &p_path) {
	std::string s;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f)
		return s;
	char buf[4096];
	size_t got;
	while ((got = fread(buf, 1, sizeof(buf), f)) > 0)
		s.append(buf, got);
	fclose(f);
	return s;
}
