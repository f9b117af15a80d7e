/*
 * Runs the Unix side of the OS against the real system: child processes, environment, working
 * directory, locale, dates, error output, console dialogs and user directories. Tests set up real
 * state, such as variables, temporary directories or a redirected stdin, then call the OS and
 * compare. Those that check output switch capture on so that vprint appends to printed instead of
 * writing to the console, clear printed before each check, and switch capture off at the end
 * because one instance serves the whole program.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/list.h"
#include "tests/harness/error_capture.h"
#include "tests/harness/run_process.h"
#include "tests/main/test_os.h"

// Decodes each literal as UTF-8. The program itself is not in the list, since execute takes its
// path separately.
static List<String> make_args(std::initializer_list<const char *> p_args) {
	List<String> l;
	for (const char *a : p_args)
		l.push_back(String::utf8(a));
	return l;
}

TEST(OSUnixTest, ExecutePassesArgumentsWithoutAShell) {
	// Shell syntax in an argument reaches the program as plain text.
	String out;
	int code = -1;
	// echo joins its arguments with one blank, so the output shows just what it received. A shell
	// would have split at the semicolon, run id and x, and expanded the star.
	Error err = test_os()->execute("/bin/echo", make_args({ "a b", "; touch /tmp/never", "$(id)", "`x`", "*" }), true, nullptr, &out, &code);
	ASSERT_EQ(err, OK);
	EXPECT_EQ(code, 0);
	EXPECT_EQ(std::string(out.utf8().get_data()), "a b ; touch /tmp/never $(id) `x` *\n");
}

// A program that cannot be started still gives OK here; the failure shows only in the exit code,
// 127, which shells also use for a command not found. A caller has to look at the code and not
// just at the returned error.
TEST(OSUnixTest, ExecuteReportsExitCodes) {
	struct Case {
		const char *program;
		int code;
	};
	const Case cases[] = {
		{ "/bin/true", 0 },
		{ "/bin/false", 1 },
		{ "/nonexistent/program", 127 },
	};
	for (const Case &c : cases) {
		// No row expects -1, so a code that was never written fails the check.
		int code = -1;
		String out;
		ASSERT_EQ(test_os()->execute(c.program, List<String>(), true, nullptr, &out, &code), OK) << c.program;
		EXPECT_EQ(code, c.code) << c.program;
	}
}

TEST(OSUnixTest, KillEndsOnlyProcessesItStarted) {
	OS *os = test_os();
	int64_t pid = 0;
	// The false means do not wait, so the call returns the pid while sleep is still running and
	// there is something left to kill.
	ASSERT_EQ(os->execute("/bin/sleep", make_args({ "30" }), false, &pid), OK);
	ASSERT_GT(pid, 0);
	EXPECT_EQ(os->kill(pid), OK);
	{
		ErrorCapture capture;
		// The system may give the pid of an ended process to a new one, so a repeated kill has to
		// be refused, not sent.
		EXPECT_EQ(os->kill(pid), FAILED); // already ended and forgotten
		// This is the test program's own pid; without the refusal the signal would hit the test
		// run.
		EXPECT_EQ(os->kill(getpid()), FAILED); // never started by this OS
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.last(), "Condition ' idx < 0 ' is true. returned: FAILED");
	}
}

TEST(OSUnixTest, EnvironmentAndWorkingDirectory) {
	OS *os = test_os();
	// The value holds an equals sign of its own, so splitting at the wrong one would show.
	setenv("VEXEL_TEST_VAR", "value=1", 1);
	EXPECT_TRUE(os->has_environment("VEXEL_TEST_VAR"));
	EXPECT_TRUE(os->get_environment("VEXEL_TEST_VAR") == "value=1");
	unsetenv("VEXEL_TEST_VAR");
	EXPECT_FALSE(os->has_environment("VEXEL_TEST_VAR"));
	EXPECT_TRUE(os->get_environment("VEXEL_TEST_VAR").empty());

	char old[4096];
	ASSERT_TRUE(getcwd(old, sizeof(old)));
	std::string tmp = make_temp_dir();
	EXPECT_EQ(os->set_cwd(String::utf8(tmp.c_str())), OK);
	char now[4096];
	ASSERT_TRUE(getcwd(now, sizeof(now)));
	// getcwd asks the system, which proves a real change and not just a remembered path. It
	// returns a resolved path, so the temporary directory's name must hold no symbolic links.
	EXPECT_EQ(std::string(now), tmp);
	EXPECT_EQ(os->set_cwd(String::utf8((tmp + "/missing").c_str())), ERR_CANT_OPEN);
	// Go back before the temporary directory is removed, or later tests would run in a directory
	// that is gone.
	ASSERT_EQ(chdir(old), 0);
	remove_tree(tmp);
}

TEST(OSUnixTest, LocaleFromTheEnvironment) {
	struct Case {
		const char *lang;
		const char *locale;
	};
	// The encoding after the dot and the modifier after the at sign are cut off. C, POSIX and an
	// empty value name no language and give "en".
	const Case cases[] = {
		{ "de_DE.UTF-8", "de_DE" },
		{ "fr_FR@euro", "fr_FR" },
		{ "C", "en" },
		{ "POSIX", "en" },
		{ "", "en" },
	};
	// By POSIX rules these two take precedence over LANG, so they must be unset for the table to
	// decide.
	unsetenv("LC_ALL");
	unsetenv("LC_MESSAGES");
	for (const Case &c : cases) {
		setenv("LANG", c.lang, 1);
		EXPECT_TRUE(test_os()->get_locale() == c.locale) << c.lang;
	}
}

TEST(OSUnixTest, DatesAreInRange) {
	OS::Date d = test_os()->get_date(true);
	EXPECT_GE(d.year, 2024);
	EXPECT_GE((int)d.month, 1);
	EXPECT_LE((int)d.month, 12);
	EXPECT_GE(d.day, 1);
	EXPECT_LE(d.day, 31);
	EXPECT_GE((int)d.weekday, 0);
	EXPECT_LE((int)d.weekday, 6);
	OS::Time t = test_os()->get_time(true);
	EXPECT_LT(t.hour, 24);
	EXPECT_LT(t.min, 60);
	// The C library lets seconds reach 60 for a leap second.
	EXPECT_LT(t.sec, 61);
	EXPECT_GT(test_os()->get_processor_count(), 0);
}

// Error reports, as the engine prints them.
TEST(OSUnixTest, ErrorReportFormats) {
	TestOS *os = test_os();
	struct Case {
		OS::ErrorType type;
		const char *rationale;
		const char *text;
	};
	// A rationale, when given, replaces the condition text. The second line is indented so that
	// the colon of "At:" stands under the colon of the prefix: three blanks for ERROR, five for
	// WARNING, ten for SCRIPT ERROR. TestOS turns console colours off, so the text can be compared
	// exactly.
	const Case cases[] = {
		{ OS::ERR_ERROR, "", "ERROR: fn: Condition ' x ' is true.\n   At: file.cpp:12\n" },
		{ OS::ERR_ERROR, "Explained", "ERROR: fn: Explained\n   At: file.cpp:12\n" },
		{ OS::ERR_WARNING, "", "WARNING: fn: Condition ' x ' is true.\n     At: file.cpp:12\n" },
		{ OS::ERR_SCRIPT, "", "SCRIPT ERROR: fn: Condition ' x ' is true.\n          At: file.cpp:12\n" },
	};
	os->capture = true;
	for (const Case &c : cases) {
		os->printed.clear();
		os->print_error("fn", "file.cpp", 12, "Condition ' x ' is true.", c.rationale, c.type);
		EXPECT_EQ(os->printed, c.text);
	}
	// The base format, kept for platforms without their own.
	os->printed.clear();
	os->OS::print_error("fn", "file.cpp", 12, "code", "why", OS::ERR_WARNING);
	EXPECT_EQ(os->printed, "**WARNING**: why\n **WARNING**: At: file.cpp:12:fn() - code\n");
	os->capture = false;
}

TEST(OSUnixTest, ErrorMacrosPrintThroughTheOS) {
	TestOS *os = test_os();
	os->capture = true;
	os->printed.clear();
	_err_print_error("some_function", "some/file.cpp", 7, "Method/Function Failed.");
	EXPECT_EQ(os->printed, "ERROR: some_function: Method/Function Failed.\n   At: some/file.cpp:7\n");
	os->capture = false;
}

TEST(OSUnixTest, DialogsReadTheConsoleAndStopAtEndOfInput) {
	TestOS *os = test_os();
	std::string tmp = make_temp_dir();
	std::string input = tmp + "/input";

	struct Case {
		const char *input;
		Error result;
	};
	// Lines are read until one holds a button number, counted from 1. "nope", 9 and 0 are passed
	// over, and blanks around a number do not matter.
	const Case cases[] = {
		{ "", ERR_FILE_EOF },
		{ "nope\n9\n0\n", ERR_FILE_EOF }, // no answer names a button
		{ "nope\n2\n", OK },
		{ " 1 \n", OK },
	};
	os->capture = true;
	for (const Case &c : cases) {
		ASSERT_TRUE(write_file(input, c.input));
		// The dialog reads the process's stdin, so it is pointed at the file anew for each case,
		// which also clears the end-of-file state left by the case before.
		ASSERT_TRUE(freopen(input.c_str(), "r", stdin));
		Vector<String> buttons;
		buttons.push_back("Yes");
		buttons.push_back("No");
		os->printed.clear();
		EXPECT_EQ(os->dialog_show("Title", "Text", buttons, nullptr, ""), c.result) << c.input;
		// The prompt appears once, even when several answers are refused.
		EXPECT_EQ(os->printed, "Title\n--------\nText\n1=Yes, 2=No\n");
	}

	// With an empty file as stdin, an attempt to read would end at once instead of waiting for a
	// person.
	ASSERT_TRUE(write_file(input, ""));
	ASSERT_TRUE(freopen(input.c_str(), "r", stdin));
	{
		ErrorCapture capture;
		EXPECT_EQ(os->dialog_input_text("T", "D", "p", nullptr, "cb"), FAILED);
		EXPECT_EQ(capture.last(), "Condition ' !p_obj ' is true. returned: FAILED");
	}
	os->capture = false;
	remove_tree(tmp);
}

TEST(OSUnixTest, SystemDirectoriesFollowUserDirsThenTheUsualNames) {
	OS *os = test_os();
	std::string home = make_temp_dir();
	ASSERT_EQ(mkdir((home + "/.config").c_str(), 0700), 0);
	ASSERT_TRUE(write_file(home + "/.config/user-dirs.dirs",
			"# written by the desktop\n"
			"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
			"XDG_MUSIC_DIR=\"/srv/music\"\n"
			"XDG_VIDEOS_DIR=\"relative/ignored\"\n"));
	setenv("HOME", home.c_str(), 1);
	// Without this variable the configuration is looked up in $HOME/.config, where the file was
	// just written.
	unsetenv("XDG_CONFIG_HOME");

	struct Case {
		OS::SystemDir dir;
		std::string path;
	};
	// Entries in the file win, with $HOME filled in. The relative videos entry is dropped, so
	// movies fall back to Videos under home. Ringtones share the music entry, and DCIM uses
	// Pictures, which has no entry here.
	const Case cases[] = {
		{ OS::SYSTEM_DIR_DOCUMENTS, home + "/Dokumente" },
		{ OS::SYSTEM_DIR_MUSIC, "/srv/music" },
		{ OS::SYSTEM_DIR_RINGTONES, "/srv/music" },
		{ OS::SYSTEM_DIR_MOVIES, home + "/Videos" },
		{ OS::SYSTEM_DIR_DESKTOP, home + "/Desktop" },
		{ OS::SYSTEM_DIR_DCIM, home + "/Pictures" },
		{ OS::SYSTEM_DIR_DOWNLOADS, home + "/Downloads" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(std::string(os->get_system_dir(c.dir).utf8().get_data()), c.path) << c.dir;
	remove_tree(home);
}
