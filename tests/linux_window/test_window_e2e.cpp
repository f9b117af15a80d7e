#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/harness/run_process.h"
#include "tests/linux_window/window_test.h"
#include "tests/harness/x_tools.h"

// The vexel binary in a real window on the private X server: real keys,
// clicks and wheel turns sent with xdotool must reach the main loop as the
// engine's events (printed by the input debugging setting), and closing the
// window must end the game through the quit request.

static const char *project =
		"[application]\n\n"
		"name=\"Vexel E2E Window\"\n\n"
		"[display]\n\n"
		"width=640\n"
		"height=480\n\n"
		"[debug]\n\n"
		"print_input_events=true\n";

static std::vector<std::string> event_lines(const std::string &p_out) {
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < p_out.size()) {
		size_t nl = p_out.find('\n', start);
		std::string line = p_out.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
		if (line.compare(0, 13, "input event: ") == 0)
			lines.push_back(line.substr(13));
		if (nl == std::string::npos)
			break;
		start = nl + 1;
	}
	return lines;
}

static long event_id(const std::string &p_line) {
	size_t at = p_line.find(" ID: ");
	return at == std::string::npos ? -1 : atol(p_line.c_str() + at + 5);
}

// The first line at or after p_from containing every part; -1 if none.
static int find_line(const std::vector<std::string> &p_lines, size_t p_from, const std::vector<std::string> &p_parts) {
	for (size_t i = p_from; i < p_lines.size(); i++) {
		bool all = true;
		for (const std::string &part : p_parts) {
			if (p_lines[i].find(part) == std::string::npos) {
				all = false;
				break;
			}
		}
		if (all)
			return (int)i;
	}
	return -1;
}

// Starts the game on the project in p_dir (its output going to a file
// there) and waits for its window, titled p_title; 0 when none appeared.
static unsigned long start_in_window(BackgroundProcess &r_game, const std::string &p_dir, const std::string &p_title) {
	r_game.output_path = p_dir + "/output.txt";
	setenv("XDG_DATA_HOME", p_dir.c_str(), 1);
	bool started = r_game.start(VEXEL_BINARY, { "-path", p_dir }, p_dir);
	unsetenv("XDG_DATA_HOME");
	unsigned long w = 0;
	for (int i = 0; started && i < 500 && !w; i++) {
		w = find_window_by_title(p_title);
		if (!w)
			sleep_ms(20);
	}
	return w;
}

TEST(WindowEndToEnd, RealInputReachesTheMainLoopAndClosingQuits) {
	REQUIRE_X_SERVER();
	for (const char *tool : { "xdotool", "xwininfo" }) {
		ASSERT_FALSE(find_program(tool).empty()) << tool << " is not installed (x11-utils, xdotool)";
	}
	std::string dir = make_temp_dir("vexel-window-e2e");
	ASSERT_FALSE(dir.empty());
	ASSERT_TRUE(write_file(dir + "/engine.cfg", project));

	// The window appears with the project's name as its title.
	BackgroundProcess game;
	unsigned long w = start_in_window(game, dir, "Vexel E2E Window");
	ASSERT_NE(w, 0ul) << game.output();
	char id[32];
	snprintf(id, sizeof(id), "0x%lx", w);
	std::string info = x_tool("xwininfo", { "-id", id });
	EXPECT_NE(info.find("Width: 640"), std::string::npos) << info;
	EXPECT_NE(info.find("Height: 480"), std::string::npos) << info;
	ASSERT_TRUE(game.wait_output("window notification: 5", 10000)) << game.output(); // focus in

	int code = -1;
	x_tool("xdotool", { "mousemove", "--window", id, "100", "120" }, &code);
	ASSERT_EQ(code, 0);
	ASSERT_TRUE(game.wait_output("Pos: 100,120", 10000)) << game.output();
	x_tool("xdotool", { "click", "--window", id, "1", "click", "3", "click", "2", "click", "4", "click", "5", "click", "6", "click", "7" });
	x_tool("xdotool", { "key", "--window", id, "a", "shift+b", "ctrl+c", "Escape" });
	ASSERT_TRUE(game.wait_output("Scan: 16777217", 10000)) << game.output(); // the Escape release came

	std::vector<std::string> lines = event_lines(game.output());
	struct Want {
		std::vector<std::string> parts;
	};
	// In order: left, right (engine 2, SDL's 3) and middle (engine 3) with
	// their masks, the four wheel buttons each pressed then released, the
	// keys with their text and tracked modifiers.
	const Want want[] = {
		{ { "Event: Button", "Pressed: True", "Pos: 100,120", "Button: 1", "Mask: 1" } },
		{ { "Event: Button", "Pressed: False", "Button: 1", "Mask: 0" } },
		{ { "Event: Button", "Pressed: True", "Button: 2", "Mask: 2" } },
		{ { "Event: Button", "Pressed: False", "Button: 2", "Mask: 0" } },
		{ { "Event: Button", "Pressed: True", "Button: 3", "Mask: 4" } },
		{ { "Event: Button", "Pressed: False", "Button: 3", "Mask: 0" } },
		{ { "Event: Button", "Pressed: True", "Button: 4" } },
		{ { "Event: Button", "Pressed: False", "Button: 4" } },
		{ { "Event: Button", "Pressed: True", "Button: 5" } },
		{ { "Event: Button", "Pressed: False", "Button: 5" } },
		{ { "Event: Button", "Pressed: True", "Button: 6" } },
		{ { "Event: Button", "Pressed: False", "Button: 6" } },
		{ { "Event: Button", "Pressed: True", "Button: 7" } },
		{ { "Event: Button", "Pressed: False", "Button: 7" } },
		{ { "Event: Key", "Unicode: a ", "Scan: 65 ", "Pressed: True" } },
		{ { "Event: Key", "Scan: 65 ", "Pressed: False" } },
		{ { "Event: Key", "Scan: 16777237 ", "Pressed: True" } }, // Shift, without its own flag
		{ { "Event: Key", "Unicode: B ", "Scan: 66 ", "Pressed: True", "Mod: S" } },
		{ { "Event: Key", "Scan: 16777238 ", "Pressed: True" } }, // Control
		{ { "Event: Key", "Unicode:  ", "Scan: 67 ", "Pressed: True", "Mod: C" } }, // no text for Control+C
		{ { "Event: Key", "Scan: 16777217 ", "Pressed: True" } },
	};
	size_t from = 0;
	long last_id = 0;
	for (size_t i = 0; i < sizeof(want) / sizeof(want[0]); i++) {
		int at = find_line(lines, from, want[i].parts);
		ASSERT_GE(at, 0) << "expected event " << i << " not found in order:\n" << game.output();
		long eid = event_id(lines[at]);
		EXPECT_GT(eid, last_id) << lines[at];
		if (i >= 6 && i <= 13 && i % 2 == 1) {
			EXPECT_EQ(eid, last_id + 1) << "a wheel release takes the next id: " << lines[at];
		}
		last_id = eid;
		from = at + 1;
	}
	// Shift and Control alone report no modifier of their own.
	for (const std::string &l : lines) {
		if (l.find("Scan: 16777237 ") != std::string::npos || l.find("Scan: 16777238 ") != std::string::npos) {
			EXPECT_EQ(l.find("Mod:"), std::string::npos) << l;
		}
	}

	// Closing asks to quit; the scene tree accepts and the game ends well.
	ASSERT_TRUE(send_close_request(w));
	int exit_code = -1;
	ASSERT_TRUE(game.wait_exit(20000, &exit_code)) << game.output();
	EXPECT_EQ(exit_code, 0);
	EXPECT_NE(game.output().find("window notification: 7"), std::string::npos) << game.output();
	remove_tree(dir);
}

// "application/auto_accept_quit" decides what closing the window does: on,
// the game ends with exit code 0; off, the scene tree hears the request and
// the game goes on (its frames keep coming) until it is ended otherwise,
// here by SIGTERM, after which it still shuts down cleanly.
TEST(WindowEndToEnd, ClosingTheWindowFollowsAutoAcceptQuit) {
	REQUIRE_X_SERVER();
	ASSERT_FALSE(find_program("xwininfo").empty()) << "xwininfo is not installed (x11-utils)";
	struct Case {
		const char *setting;
		bool quits;
	};
	const Case cases[] = { { "true", true }, { "false", false } };
	for (const Case &k : cases) {
		SCOPED_TRACE(std::string("auto_accept_quit=") + k.setting);
		std::string dir = make_temp_dir("vexel-window-quit");
		ASSERT_FALSE(dir.empty());
		std::string title = std::string("Vexel Quit ") + k.setting;
		ASSERT_TRUE(write_file(dir + "/engine.cfg",
				"[application]\n\nname=\"" + title + "\"\nauto_accept_quit=" + k.setting +
						"\n\n[display]\n\nwidth=320\nheight=240\n\n[debug]\n\nprint_input_events=true\nprint_fps=true\n"));

		BackgroundProcess game;
		unsigned long w = start_in_window(game, dir, title);
		ASSERT_NE(w, 0ul) << game.output();
		ASSERT_TRUE(game.wait_output("window notification: 5", 10000)) << game.output();

		ASSERT_TRUE(send_close_request(w));
		ASSERT_TRUE(game.wait_output("window notification: 7", 10000)) << game.output();
		int exit_code = -1;
		if (k.quits) {
			ASSERT_TRUE(game.wait_exit(20000, &exit_code)) << game.output();
			EXPECT_EQ(exit_code, 0);
		} else {
			// Frames go on after the request: a later once-a-second report.
			size_t request_at = game.output().find("window notification: 7");
			EXPECT_TRUE(game.wait_output("FPS: ", 10000, request_at)) << game.output();
			EXPECT_FALSE(game.wait_exit(0, &exit_code)) << game.output();
			EXPECT_EQ(find_window_by_title(title), w) << "the window stays open";
			ASSERT_TRUE(game.send_signal(SIGTERM));
			ASSERT_TRUE(game.wait_exit(20000, &exit_code)) << game.output();
			EXPECT_EQ(exit_code, 0);
		}
		remove_tree(dir);
	}
}
