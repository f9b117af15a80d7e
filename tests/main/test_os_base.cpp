/*
 * Checks the general services of the OS class: last error text, name and path cleaning, data
 * directories, version, defaults, clock and command line quoting. The pure helpers are static and
 * are run over tables of input and expected text. The rest goes through the shared test_os()
 * instance. The data directory test changes environment variables and project settings between
 * calls and expects the next call to follow them, so nothing may be cached from an earlier one.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include "core/dictionary.h"
#include "core/globals.h"
#include "core/os/dir_access.h"
#include "core/os/os.h"
#include "main/performance.h"
#include "tests/harness/error_capture.h"
#include "tests/harness/run_process.h"
#include "tests/main/test_os.h"

TEST(OSTest, LastErrorIsACopyAndNullMeansUnknown) {
	OS *os = test_os();
	char buf[16] = "disk full";
	os->set_last_error(buf);
	// Had the OS kept the caller's pointer instead of its own text, the next check would read
	// "Xisk full".
	buf[0] = 'X';
	EXPECT_TRUE(os->get_last_error() == "disk full");
	os->set_last_error(nullptr);
	EXPECT_TRUE(os->get_last_error() == "Unknown Error");
	os->clear_last_error();
	EXPECT_TRUE(os->get_last_error().empty());
}

// Each reserved character turns into one dash, so the length is kept. Blanks and dots pass
// unchanged, and "../up" becomes "..-up", which is one name and no longer a path.
TEST(OSTest, SafeApplicationNameReplacesReservedCharacters) {
	struct Case {
		const char *name;
		const char *safe;
	};
	const Case cases[] = {
		{ "My:Game?", "My-Game-" },
		{ "a\\b/c:d*e?f\"g<h>i|j", "a-b-c-d-e-f-g-h-i-j" },
		{ "Plain Name", "Plain Name" },
		{ "../up", "..-up" },
		{ "", "" },
	};
	for (const Case &c : cases)
		EXPECT_TRUE(OS::make_safe_name(c.name) == c.safe) << c.name;
}

// A shared directory puts the name under a common app_userdata folder, otherwise the name sits
// directly under the base. Backslashes come out as forward slashes, and an empty base or name
// gives an empty result rather than half a path.
TEST(OSTest, DataDirectoryNaming) {
	struct Case {
		const char *base;
		const char *name;
		bool shared;
		const char *dir;
	};
	const Case cases[] = {
		{ "/home/u/.local/share", "Game", true, "/home/u/.local/share/Vexel/app_userdata/Game" },
		{ "/home/u/.local/share", "Game", false, "/home/u/.local/share/Game" },
		{ "C:\\Users\\u\\AppData", "Game", false, "C:/Users/u/AppData/Game" },
		{ "/data", "", true, "" },
		{ "", "Game", true, "" },
	};
	for (const Case &c : cases)
		EXPECT_TRUE(OS::make_data_dir(c.base, c.name, c.shared) == c.dir) << c.base << " " << c.name;
}

TEST(OSTest, DataDirectoryFollowsXdgAndTheProjectSettings) {
	OS *os = test_os();
	std::string tmp = make_temp_dir();
	setenv("XDG_DATA_HOME", tmp.c_str(), 1);
	// The name has two reserved characters, so the paths below also show that it is cleaned before
	// it becomes a directory name.
	Globals::get_singleton()->set("application/name", "My:Game?");
	Globals::get_singleton()->set("application/use_shared_user_dir", false);
	EXPECT_EQ(std::string(os->get_data_dir().utf8().get_data()), tmp + "/My-Game-");
	Globals::get_singleton()->set("application/use_shared_user_dir", true);
	EXPECT_EQ(std::string(os->get_data_dir().utf8().get_data()), tmp + "/Vexel/app_userdata/My-Game-");

	// _ensure_data_dir creates it with its parents.
	os->_ensure_data_dir();
	EXPECT_TRUE(DirAccess::exists(os->get_data_dir()));

	// A relative XDG_DATA_HOME is ignored in favour of $HOME/.local/share.
	setenv("XDG_DATA_HOME", "relative/dir", 1);
	setenv("HOME", tmp.c_str(), 1);
	EXPECT_EQ(std::string(os->get_data_dir().utf8().get_data()), tmp + "/.local/share/Vexel/app_userdata/My-Game-");
	// Sets the name back to nil so that it does not carry over into later tests, which use the
	// same Globals.
	Globals::get_singleton()->set("application/name", Variant());
	remove_tree(tmp);
}

TEST(OSTest, EngineVersion) {
	Dictionary v = test_os()->get_engine_version();
	EXPECT_TRUE(String(v["major"]) == "2");
	EXPECT_TRUE(String(v["minor"]) == "2");
	EXPECT_TRUE(String(v["patch"]) == "");
	EXPECT_TRUE(String(v["status"]) == "alpha");
	EXPECT_TRUE(String(v["revision"]) == "custom_build");
	// The patch part is empty, so nothing comes between "2.2" and the dash; the revision follows
	// in brackets.
	EXPECT_TRUE(String(v["string"]) == "2.2-alpha (custom_build)");
}

TEST(OSTest, BaseDefaults) {
	OS *os = test_os();
	EXPECT_EQ(os->get_screen_count(), 1);
	EXPECT_EQ(os->get_screen_dpi(), 72);
	EXPECT_TRUE(os->get_model_name() == "GenericDevice");
	// The base answers (platforms with joystick drivers answer for real).
	EXPECT_TRUE(os->OS::get_joy_guid(0) == "Default Joystick");
	EXPECT_TRUE(os->OS::is_joy_known(0));
	EXPECT_TRUE(os->can_use_threads());
	EXPECT_EQ(os->native_video_play("x", 1, "", ""), FAILED);
	EXPECT_FALSE(os->native_video_is_playing());
	os->set_clipboard("copied");
	EXPECT_TRUE(os->get_clipboard() == "copied");
	EXPECT_TRUE(os->get_name() == "Linux");
	EXPECT_TRUE(os->can_draw());
	// Opened just before get_unique_ID, which reports an error as well as returning an empty
	// string.
	ErrorCapture capture;
	EXPECT_TRUE(os->get_unique_ID().empty());
	EXPECT_EQ(capture.last(), "Method/Function Failed, returning: \"\"");
}

TEST(OSTest, TicksStartNearZeroAfterCoreInit) {
	// The real clock of this OS (the test clock is bypassed): its origin is
	// taken when the core is initialised, so it reads seconds, not uptime.
	uint64_t t = test_os()->OS_Unix::get_ticks_usec();
	// The limit is ten minutes in microseconds, ample for a slow test run but soon passed by a
	// clock that counts from boot.
	EXPECT_LT(t, 600u * 1000000u);
}

TEST(OSTest, WindowsCommandLineQuoting) {
	struct Case {
		const char *arg;
		const char *quoted;
	};
	const Case cases[] = {
		{ "plain", "plain" },
		{ "", "\"\"" },
		{ "two words", "\"two words\"" },
		{ "tab\there", "\"tab\there\"" },
		{ "say \"hi\"", "\"say \\\"hi\\\"\"" },
		{ "C:\\dir\\file", "C:\\dir\\file" },
		{ "C:\\my dir\\", "\"C:\\my dir\\\\\"" },
		{ "a\\\"b", "\"a\\\\\\\"b\"" },
		{ "& del *.* | rem", "\"& del *.* | rem\"" },
	};
	for (const Case &c : cases)
		EXPECT_TRUE(OS::quote_command_line_argument(c.arg) == c.quoted) << c.arg << " -> " << OS::quote_command_line_argument(c.arg).utf8().get_data();
}
