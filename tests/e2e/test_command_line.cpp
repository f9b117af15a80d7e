/*
 * Runs the vexel binary as a child process with chosen arguments and checks how it ends: exit
 * code, terminating signal, stdout and stderr. A test passes its arguments and the fixture's
 * ProcessOptions to run_vexel and reads the ProcessResult that comes back. The exit codes mark how
 * far a run got: 255 goes with help, a refused command line, a project that is not found or a
 * remote file system out of reach, 1 with a failure after that, and 0 with a frame loop that was
 * ended cleanly. A project whose loop runs does not end by itself, so those tests set
 * signal_on_output before the run.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/harness/run_process.h"

// End-to-end runs of the real vexel binary.

#ifdef VEXEL_HAS_RTAUDIO
#define VX_TEST_AUDIO_DRIVERS "RtAudio, Dummy, WAV"
#else
// The list is pasted into the help text as a string literal, so names, order and separators must
// equal what the binary prints for its build.
#define VX_TEST_AUDIO_DRIVERS "Dummy, WAV"
#endif

static std::string fixture(const std::string &p_name) {
	return std::string(VEXEL_TEST_FIXTURES) + "/projects/" + p_name;
}

// Compared byte for byte with stdout, so tabs, double tabs and the missing colons after "-mx" and
// "-w" count. A new or reworded option in the binary needs the same edit here.
static const char *expected_help_after_usage =
		"Options:\n"
		"\t-path [dir] : Path to a game, containing engine.cfg\n"
		"\t-test [test] : Run a test.\n"
		"\t\t()\n"
		"\t-r WIDTHxHEIGHT\t : Request Window Resolution\n"
		"\t-p XxY\t : Request Window Position\n"
		"\t-f\t\t : Request Fullscreen\n"
		"\t-mx\t\t Request Maximized\n"
		"\t-w\t\t Request Windowed\n"
		"\t-vd DRIVER\t : Video Driver (GLES2)\n"
		"\t-ldpi\t : Force low-dpi mode (OSX Only)\n"
		"\t-ad DRIVER\t : Audio Driver (" VX_TEST_AUDIO_DRIVERS ")\n"
		"\t-rthread <mode>\t : Render Thread Mode ('unsafe', 'safe', 'separate').\n"
		"\t-s,-script [script] : Run a script.\n"
		"\t-d,-debug : Debug (local stdout debugger).\n"
		"\t-rdebug ADDRESS : Remote debug (<ip>:<port> host address).\n"
		"\t-fdelay [msec]: Simulate high CPU load (delay each frame by [msec]).\n"
		"\t-timescale [scale]: Scale the time of every step (1.0 is normal speed).\n"
		"\t-bp : breakpoint list as source::line comma separated pairs, no spaces (%20,%2C,etc instead).\n"
		"\t-v : Verbose stdout mode\n"
		"\t-lang [locale]: Use a specific locale\n"
		"\t-rfs <host/ip>[:<port>] : Remote FileSystem.\n"
		"\t-rfs_pass <password> : Password for Remote FileSystem.\n"
		"\t-export_pack <file> : Export the game (see -path) as a pack file and quit.\n"
		"\t-export_exe <file> : Export the game as an executable with its pack appended and quit.\n"
		"\t-export_template <exe> : The executable -export_exe starts from (default: this one).\n";

// The usage line holds VEXEL_BINARY itself, so the program name the binary prints has to be that
// exact path.
static std::string expected_help() {
	return std::string("Vexel Engine v2.2.alpha.custom_build\n") + "Usage: " + VEXEL_BINARY + " [options] [scene]\n" + expected_help_after_usage;
}

// GoogleTest builds a new fixture object for each test, so a change to options, such as
// signal_on_output, does not reach the next test.
class CommandLineTest : public ::testing::Test {
protected:
	std::string data_home;
	ProcessOptions options;

	void SetUp() override {
		data_home = make_temp_dir("vexel-e2e");
		// A fatal failure in SetUp keeps the test body from running, so vexel is not started with
		// an empty working directory.
		ASSERT_FALSE(data_home.empty());
		options.env_set.push_back("XDG_DATA_HOME=" + data_home);
		options.cwd = data_home; // no engine.cfg above this directory
		options.timeout_ms = 20000;
	}
	void TearDown() override {
		remove_tree(data_home);
	}
};

// An exit status keeps just the low eight bits, so 255 is also how a return value of -1 looks to
// the parent.
TEST_F(CommandLineTest, HelpPrintsTheExactTextAndExits255) {
	for (const char *opt : { "-h", "--help", "/?" }) {
		ProcessResult r = run_vexel({ opt }, options);
		ASSERT_TRUE(r.started);
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 255) << opt;
		EXPECT_EQ(r.out, expected_help()) << opt;
	}
}

// One row of the table below. The message comes directly before the help in stdout, so it must
// carry its own newline.
struct BadCommandLine {
	std::vector<std::string> args;
	std::string message; // printed before the help (empty: none)
};

TEST_F(CommandLineTest, MalformedOptionsPrintTheirMessageAndTheHelpAndExit255) {
	// "800" has no "x" to split at, while "0x600" splits into width 0 and height 600 and fails the
	// range check instead. "-h -r" expects no message although "-r" alone gives one: the help wins
	// before the missing value is noticed. "-noop -h" shows that an option in front does not hide
	// the help.
	const BadCommandLine cases[] = {
		{ { "-r" }, "Invalid -r argument, needs resolution\n" },
		{ { "-r", "800" }, "Invalid -r argument: 800\n" },
		{ { "-r", "0x600" }, "Invalid -r resolution, x and y must be >0\n" },
		{ { "-r", "800x0" }, "Invalid -r resolution, x and y must be >0\n" },
		{ { "-p" }, "Invalid -p argument, needs position\n" },
		{ { "-p", "12" }, "Invalid -p argument: 12\n" },
		{ { "-vd" }, "Invalid -vd argument, needs driver name\n" },
		{ { "-lang" }, "Invalid -lang argument, needs language code\n" },
		{ { "-rdebug", "localhost" }, "Invalid debug host string\n" },
		{ { "-path" }, "" },
		{ { "-rthread" }, "" },
		{ { "-ad" }, "" },
		{ { "-rfs" }, "" },
		{ { "-rfs_pass" }, "" },
		{ { "-bp" }, "" },
		{ { "-fdelay" }, "" },
		{ { "-timescale" }, "" },
		{ { "-pack" }, "" },
		{ { "-main_pack" }, "" },
		{ { "-editor_scene" }, "" },
		{ { "-rdebug" }, "" },
		{ { "-epid" }, "" },
		{ { "-noop", "-h" }, "" },
		{ { "-h", "-r" }, "" },
	};
	for (const BadCommandLine &c : cases) {
		// The joined arguments label a failure, since the rows share the same checks.
		std::string shown;
		for (const std::string &a : c.args)
			shown += a + " ";
		ProcessResult r = run_vexel(c.args, options);
		ASSERT_TRUE(r.started) << shown;
		EXPECT_FALSE(r.timed_out) << shown;
		// Tells a crash apart from an orderly exit.
		EXPECT_EQ(r.term_signal, 0) << shown;
		EXPECT_EQ(r.exit_code, 255) << shown;
		EXPECT_EQ(r.out, c.message + expected_help()) << shown;
	}
}

TEST_F(CommandLineTest, MissingProjectPrintsTheErrorAndExits255) {
	std::string missing = data_home + "/no-such-project";
	ProcessResult r = run_vexel({ "-path", missing }, options);
	EXPECT_EQ(r.exit_code, 255);
	EXPECT_EQ(r.out, "error: Couldn't load game path '" + missing + "'\n" + expected_help());
}

TEST_F(CommandLineTest, HostileArgumentsNeitherCrashNorHang) {
	// Most rows name a project that does not exist, so a run that survives the parsing still ends
	// quickly with 255. The two "-h" rows reach 255 by other ways, as help and as a missing
	// project in the current directory. The 100000-character argument stays below Linux's limit of
	// 128 KiB for a single argument.
	const std::vector<std::vector<std::string> > cases = {
		{ "-r", "99999999999999999999x99999999999999999999", "-path", "/nonexistent" },
		{ "-r", "-800x600", "-path", "/nonexistent" },
		{ "-p", "xx", "-path", "/nonexistent" },
		{ "-fdelay", "-5", "-path", "/nonexistent" },
		{ "-timescale", "nan", "-path", "/nonexistent" },
		{ "-bp", ",,,::,:", "-path", "/nonexistent" },
		{ "\x01\x02-h\x03" },
		{ "%20-h%20" },
		{ std::string(100000, 'a'), "-path", "/nonexistent" },
		{ "-epid", "zz", "-path", "/nonexistent" },
	};
	for (const std::vector<std::string> &args : cases) {
		ProcessResult r = run_vexel(args, options);
		ASSERT_TRUE(r.started);
		EXPECT_FALSE(r.timed_out) << args[0];
		EXPECT_EQ(r.term_signal, 0) << args[0];
		EXPECT_EQ(r.exit_code, 255) << args[0];
	}
}

TEST_F(CommandLineTest, ArgumentsAreCleanedOfControlCharactersAndEncodedSpaces) {
	// Control characters at either end go: "\t-h\n" is "-h".
	ProcessResult r = run_vexel({ "\t\x01-h\n" }, options);
	EXPECT_EQ(r.exit_code, 255);
	EXPECT_EQ(r.out, expected_help());

	// "%20" becomes a space after that: " -h " is no option, so it is kept
	// as a main argument and the missing project is what fails.
	r = run_vexel({ "%20-h%20" }, options);
	EXPECT_EQ(r.exit_code, 255);
	EXPECT_EQ(r.out, "error: Couldn't load game path '.'\n" + expected_help());

	// A project path with an encoded space.
	std::string dir = data_home + "/my project";
	ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
	// The unknown loop type makes the run end by itself, and its message proves that this
	// engine.cfg was found and read through the decoded path.
	ASSERT_TRUE(write_file(dir + "/engine.cfg", "[application]\nmain_loop_type=\"NoSuchLoop\"\n"));
	r = run_vexel({ "-path", data_home + "/my%20project" }, options);
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_NE(r.out.find("MainLoop type doesn't exist: NoSuchLoop"), std::string::npos) << r.out;
}

TEST_F(CommandLineTest, UnknownMainLoopTypeAlertsAndFails) {
	ProcessResult r = run_vexel({ "-path", fixture("missing_loop_type") }, options);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.term_signal, 0);
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_NE(r.out.find("ALERT: vexel: error: MainLoop type doesn't exist: NoSuchLoop\n"), std::string::npos) << r.out;
}

TEST_F(CommandLineTest, QuietSilencesPrintLine) {
	// The same project as in UnknownMainLoopTypeAlertsAndFails, which does print the ALERT line;
	// exit code 1 shows that the failure still happened and just its text is gone.
	ProcessResult r = run_vexel({ "-quiet", "-path", fixture("missing_loop_type") }, options);
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_EQ(r.out.find("ALERT:"), std::string::npos) << r.out;
}

TEST_F(CommandLineTest, MainLoopTypeThatIsNotAMainLoopFailsAfterCleanup) {
	ProcessResult r = run_vexel({ "-path", fixture("not_a_main_loop") }, options);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.term_signal, 0);
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_NE(r.err.find("Method/Function Failed, returning: false"), std::string::npos) << r.err;
}

TEST_F(CommandLineTest, PathToAnExistingProjectRunsTheFrameLoopUntilTerminated) {
	// "-v" prints the frame rate once a second; the first report shows the
	// loop is running, and SIGTERM then ends it through the normal clean-up.
	options.signal_on_output = "FPS: ";
	ProcessResult r = run_vexel({ "-v", "-path", fixture("main_loop") }, options);
	EXPECT_FALSE(r.timed_out);
	// A SIGTERM left to its default action would show up here as the terminating signal.
	EXPECT_EQ(r.term_signal, 0);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.out.find("FPS: "), std::string::npos);
	EXPECT_EQ(r.err, "");
}

TEST_F(CommandLineTest, ZeroFixedFpsStillSteps) {
	// 0 fixed steps per second would stop physics (and divide by zero): the
	// loop keeps at least one step per second and keeps running.
	options.signal_on_output = "FPS: ";
	ProcessResult r = run_vexel({ "-v", "-path", fixture("zero_fixed_fps") }, options);
	// A loop that stalls prints no report, so no signal is sent and the run ends in the timeout.
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(CommandLineTest, RemoteDebugHostWithPortIsAccepted) {
	// The debugger cannot run yet: the run continues without it.
	ProcessResult r = run_vexel({ "-rdebug", "127.0.0.1:1", "-path", fixture("missing_loop_type") }, options);
	// 1 and not 255: the host string passed the parser, which refuses "localhost" without a port.
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_NE(r.out.find("MainLoop type doesn't exist"), std::string::npos);
}

TEST_F(CommandLineTest, ScriptThatCannotBeLoadedEndsTheRun) {
	// The main_loop project would run on by itself, so the exit with 1 comes from the script that
	// failed to load.
	ProcessResult r = run_vexel({ "-path", fixture("main_loop"), "-s", "res://missing.vx" }, options);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.term_signal, 0);
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_NE(r.err.find("Can't load script: res://missing.vx"), std::string::npos) << r.err;
}

TEST_F(CommandLineTest, ScriptOptionWithoutValueIsIgnoredByTheSecondStage) {
	// "-s" as the last argument is skipped, so the project's main loop runs.
	options.signal_on_output = "FPS: ";
	ProcessResult r = run_vexel({ "-v", "-path", fixture("main_loop"), "-s" }, options);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.out.find("FPS: "), std::string::npos);
}

TEST_F(CommandLineTest, UnreachableRemoteFileSystemFailsWithItsMessage) {
	// Port 1 on the loopback address normally has no listener, so the connection is refused at
	// once instead of waiting on a network.
	ProcessResult r = run_vexel({ "-rfs", "127.0.0.1:1", "-rfs_pass", "secret-word", "-path", fixture("main_loop") }, options);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 255);
	EXPECT_NE(r.err.find("Could not connect to remotefs: 127.0.0.1:1\n"), std::string::npos) << r.err;
	// The password is never shown.
	EXPECT_EQ(r.out.find("secret-word"), std::string::npos);
	EXPECT_EQ(r.err.find("secret-word"), std::string::npos);
}

// As a 32-bit unsigned number, -5 is 4294967291, which in milliseconds is about 49.7 days.
TEST_F(CommandLineTest, NegativeFrameDelayIsClampedToNone) {
	// -5 ms taken as unsigned would sleep for weeks each frame; the frame
	// loop must still reach its once-per-second report.
	options.signal_on_output = "FPS: ";
	ProcessResult r = run_vexel({ "-v", "-fdelay", "-5", "-path", fixture("main_loop") }, options);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(CommandLineTest, MissingBootSplashIsReportedAndStartUpGoesOn) {
	ProcessResult r = run_vexel({ "-path", fixture("bad_splash") }, options);
	EXPECT_FALSE(r.timed_out);
	EXPECT_NE(r.out.find("Boot splash path: res://missing_splash.png\n"), std::string::npos) << r.out;
	EXPECT_NE(r.err.find("Non-existing or invalid boot splash at: res://missing_splash.png. Loading default splash."), std::string::npos) << r.err;
	// Start-up carried on to the main loop choice.
	EXPECT_NE(r.out.find("MainLoop type doesn't exist: NoSuchLoop"), std::string::npos);
}

TEST_F(CommandLineTest, ExportWithoutDestinationIsRefused) {
	for (const char *opt : { "-export", "-export_debug" }) {
		// "Linux" is taken as the value of the export option, which leaves nothing for the
		// destination.
		ProcessResult r = run_vexel({ "-path", fixture("main_loop"), opt, "Linux" }, options);
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 1) << opt;
		std::string expected = std::string("Command line param ") + opt + " passed but no destination path given.\nPlease specify the binary's file path to export to. Aborting export.";
		EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
	}
}

TEST_F(CommandLineTest, ProjectCanSilenceStdoutAndStderr) {
	// The same start-up as MissingBootSplashIsReportedAndStartUpGoesOn, with
	// "application/disable_stdout" and "application/disable_stderr" set.
	ProcessResult r = run_vexel({ "-path", fixture("silent") }, options);
	EXPECT_FALSE(r.timed_out);
	// The exit code shows that start-up still ran to its failure, so the empty streams below mean
	// silence and not a run that had nothing to report.
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "");
}
