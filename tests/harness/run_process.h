#ifndef VX_TEST_RUN_PROCESS_H
#define VX_TEST_RUN_PROCESS_H

#include <string>
#include <vector>

// Runs a program for end-to-end tests: an argument vector (no shell ever
// sees it), a working directory, environment changes, text for its standard
// input and a time limit after which the whole process group is killed.
// Standard output and standard error are captured separately.
struct ProcessResult {
	int exit_code = -1; // the exit status, or -1 when it did not exit normally
	int term_signal = 0; // the signal that ended it, if any
	bool timed_out = false;
	bool started = false;
	std::string out;
	std::string err;
};

struct ProcessOptions {
	std::string cwd; // empty: the caller's
	std::vector<std::string> env_set; // "NAME=value" entries added or replaced
	std::vector<std::string> env_unset; // names removed
	std::string input; // written to standard input, which is then closed
	int timeout_ms = 30000;
	// When standard output first contains this text, signal_number is sent
	// to the process (empty: never).
	std::string signal_on_output;
	int signal_number = 15; // SIGTERM
};

ProcessResult run_process(const std::string &p_program, const std::vector<std::string> &p_args, const ProcessOptions &p_options = ProcessOptions());

// The vexel binary of this build, run with p_args. Unless they choose an
// audio driver ("-ad"), "-ad Dummy" goes first: no test depends on a sound
// device being there (or not).
ProcessResult run_vexel(const std::vector<std::string> &p_args, const ProcessOptions &p_options = ProcessOptions());

// A fresh temporary directory (mkdtemp), removed with its contents by
// remove_tree.
std::string make_temp_dir(const char *p_prefix = "vexel-test");
void remove_tree(const std::string &p_path);
bool write_file(const std::string &p_path, const std::string &p_content);
std::string read_file(const std::string &p_path);

#endif
