#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "main/main.h"
#include "platform/linux/os_linux.h"
#include "tests/harness/error_capture.h"
#include "tests/harness/rfs_test_server.h"
#include "tests/harness/run_process.h"

// The start-up driver run in-process on a fixture project: what each
// command-line option leaves on the OS and in the settings. The engine starts
// once per process (the class database is set up once), so each test needs a
// process of its own, as ctest runs them; later tests in a shared process are
// skipped.
static bool engine_started_in_this_process = false;

class StartupTest : public ::testing::Test {
protected:
	OS_Linux *os = nullptr;
	std::string data_home;
	bool started = false;
	bool quiet = true; // "-quiet" first

	void SetUp() override {
		if (engine_started_in_this_process)
			GTEST_SKIP() << "the engine starts once per process: run this test on its own (ctest does)";
		data_home = make_temp_dir("vexel-startup");
		setenv("XDG_DATA_HOME", data_home.c_str(), 1);
		os = new OS_Linux;
	}
	void TearDown() override {
		if (started)
			Main::cleanup();
		delete os;
		if (!data_home.empty())
			remove_tree(data_home);
	}

	// Runs setup (both stages) and start with the given arguments after
	// "-path <main_loop project>".
	bool run(std::vector<std::string> p_args) {
		engine_started_in_this_process = true;
		std::vector<std::string> args = { "-path", std::string(VEXEL_TEST_FIXTURES) + "/projects/main_loop" };
		if (quiet)
			args.insert(args.begin(), "-quiet");
		args.insert(args.end(), p_args.begin(), p_args.end());
		std::vector<char *> argv;
		for (std::string &a : args)
			argv.push_back((char *)a.c_str());
		argv.push_back(nullptr);
		static char exec[] = "vexel";
		if (Main::setup(exec, (int)args.size(), argv.data()) != OK)
			return false;
		started = true;
		return Main::start();
	}
};

struct RenderThreadCase {
	const char *word;
	int mode;
};

static void PrintTo(const RenderThreadCase &p_case, std::ostream *p_os) {
	*p_os << p_case.word;
}

class RenderThreadOptionTest : public StartupTest, public ::testing::WithParamInterface<RenderThreadCase> {};

TEST_P(RenderThreadOptionTest, SetsTheModeOrLeavesItAndConsumesTheWord) {
	const RenderThreadCase &c = GetParam();
	ASSERT_TRUE(run({ "-rthread", c.word }));
	EXPECT_EQ(os->get_render_thread_mode(), c.mode);
	// The word was consumed: it did not become a main argument.
	EXPECT_EQ(os->get_cmdline_args().size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Words, RenderThreadOptionTest,
		::testing::Values(
				RenderThreadCase{ "unsafe", OS::RENDER_THREAD_UNSAFE },
				RenderThreadCase{ "safe", OS::RENDER_THREAD_SAFE },
				RenderThreadCase{ "separate", OS::RENDER_SEPARATE_THREAD },
				RenderThreadCase{ "bogus", OS::RENDER_THREAD_SAFE }), // left at the setting's default
		[](const ::testing::TestParamInfo<RenderThreadCase> &p_info) { return std::string(p_info.param.word); });

TEST_F(StartupTest, OptionsReachTheOS) {
	ASSERT_TRUE(run({ "-timescale", "0.5", "-fdelay", "7", "-v", "-r", "-800x600", "-level", "castle" }));
	EXPECT_FLOAT_EQ(os->get_time_scale(), 0.5f);
	EXPECT_EQ(os->get_frame_delay(), 7u);
	EXPECT_TRUE(os->is_stdout_verbose());
	EXPECT_EQ(os->get_video_mode().width, -800); // accepted as given
	EXPECT_EQ(os->get_video_mode().height, 600);
	EXPECT_TRUE(os->get_custom_level() == "castle");
	EXPECT_TRUE(os->is_no_window_mode_enabled());
	EXPECT_EQ(os->get_iterations_per_second(), 60);
	EXPECT_EQ(os->get_target_fps(), 0.0f);
	// Stage 2 saw "-level castle" in the main arguments.
	EXPECT_EQ(os->get_cmdline_args().size(), 2);
}

TEST_F(StartupTest, SettingsAreDefinedWithTheirDefaults) {
	ASSERT_TRUE(run({}));
	Globals *g = Globals::get_singleton();
	struct Case {
		const char *key;
		Variant value;
	};
	const Case cases[] = {
		{ "debug/max_remote_stdout_chars_per_second", 2048 },
		{ "display/width", 1024 },
		{ "display/height", 600 },
		{ "display/use_vsync", true },
		{ "display/keep_screen_on", true },
		{ "display/orientation", "landscape" },
		{ "render/thread_model", 1 },
		{ "physics/fixed_fps", 60 },
		{ "debug/force_fps", 0 },
		{ "application/frame_delay_msec", 0 },
		{ "application/boot_splash_fullsize", true },
		{ "display/driver", "GLES2" },
#ifdef VEXEL_HAS_RTAUDIO
		{ "audio/driver", "RtAudio" },
#else
		{ "audio/driver", "Dummy" },
#endif
	};
	for (const Case &c : cases) {
		EXPECT_TRUE(g->has(c.key)) << c.key;
		EXPECT_TRUE(g->get(c.key) == c.value) << c.key;
	}
	EXPECT_TRUE(g->has_singleton("Performance"));
	EXPECT_TRUE(g->has_singleton("VisualServer"));
	EXPECT_TRUE(g->has_singleton("PS2D"));
}

TEST_F(StartupTest, StartAndCleanupRefuseWithoutASuccessfulSetup) {
	ErrorCapture capture;
	EXPECT_FALSE(Main::start());
	EXPECT_EQ(capture.last(), "Condition ' !_start_success ' is true. returned: false");
	Main::cleanup();
	EXPECT_EQ(capture.last(), "Condition ' !_start_success ' is true.");
}

// With -v the shutdown names every StringName still held once the engine is
// gone: a real leak is reported with its text and counted, the engine's own
// static names (class names and the like, used by this run) are not.
TEST_F(StartupTest, VerboseShutdownReportsALeakedName) {
	quiet = false;
	ASSERT_TRUE(run({ "-v" }));
	StringName *leaked = new StringName("name_leaked_by_the_test");

	struct Capture {
		PrintHandlerList handler;
		std::vector<std::string> lines;
		static void print(void *p_ud, const String &p_text) {
			((Capture *)p_ud)->lines.push_back(p_text.utf8().get_data());
		}
	} capture;
	capture.handler.printfunc = Capture::print;
	capture.handler.userdata = &capture;
	add_print_handler(&capture.handler);
	Main::cleanup();
	started = false;
	remove_print_handler(&capture.handler);

	std::vector<std::string> reports;
	for (const std::string &l : capture.lines) {
		if (l.rfind("Orphan StringName: ", 0) == 0 || l.find("unclaimed string names") != std::string::npos)
			reports.push_back(l);
	}
	const std::vector<std::string> expected = {
		"Orphan StringName: name_leaked_by_the_test",
		"StringName: 1 unclaimed string names at exit.",
	};
	EXPECT_EQ(reports, expected);
	EXPECT_EQ(std::string(String(*leaked).utf8().get_data()), "name_leaked_by_the_test") << "the leaked name stays readable";
	delete leaked;
}

// A project on a remote file server: its files and its directories are the
// server's, through the engine's own file and directory access for "res://".
TEST_F(StartupTest, ARemoteProjectIsReadAndListedFromTheServer) {
	std::string served = make_temp_dir("vexel-startup-remote");
	ASSERT_TRUE(write_file(served + "/engine.cfg", "[application]\nname=\"Served\"\nmain_loop_type=\"MainLoop\"\n"));
	ASSERT_EQ(mkdir((served + "/levels").c_str(), 0700), 0);
	ASSERT_TRUE(write_file(served + "/levels/one.txt", "first level"));
	RFSTestServer server;
	ASSERT_TRUE(server.start(served, "pw"));

	ASSERT_TRUE(run({ "-rfs", "127.0.0.1:" + std::to_string(server.port), "-rfs_pass", "pw" }));
	EXPECT_TRUE(Globals::get_singleton()->get("application/name") == "Served");

	DirAccess *da = DirAccess::open("res://levels");
	ASSERT_NE(da, nullptr);
	EXPECT_TRUE(da->get_current_dir() == "res://levels");
	ASSERT_EQ(da->list_dir_begin(), OK);
	EXPECT_TRUE(da->get_next() == "one.txt");
	EXPECT_FALSE(da->current_is_dir());
	EXPECT_TRUE(da->get_next() == "");
	memdelete(da);

	FileAccess *f = FileAccess::open("res://levels/one.txt", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_TRUE(f->get_line() == "first level");
	memdelete(f);
	remove_tree(served);
}
