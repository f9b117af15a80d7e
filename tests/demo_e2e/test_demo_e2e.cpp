#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/harness/run_process.h"
#include "tests/harness/x_tools.h"

// The real game in demo/ (Coin Hop) played through the real vexel binary
// in a window on a private X server, its sound going to a private
// PulseAudio daemon's null sink. xdotool plays it as a person would: the
// title menu with the keyboard, then walk, jump, collect a coin, pause and
// resume. The checks read the game's printed events, screenshots (against
// the colours and places the asset generator and the scenes define) and
// the recording of the sink.

namespace {

const char *kTitle = "Coin Hop";

// The palette of demo/tools/make_assets.py and the clear colour of
// demo/engine.cfg.
struct RGB {
	int r, g, b;
};
const RGB kSky = { 104, 176, 232 };
const RGB kHud = { 24, 28, 48 };
const RGB kGold = { 255, 210, 40 };
const RGB kBody = { 226, 64, 52 };
const RGB kGrass = { 76, 176, 64 };

std::string demo_dir() {
	return std::string(VEXEL_TEST_SOURCE_DIR) + "/../demo";
}

// Counts the pixels of a colour (within a tolerance) in a rectangle of a
// PNG, with Debian's Python and Pillow (python3-pil).
int count_colour(const std::string &p_png, int x0, int y0, int x1, int y1, RGB c, int p_tol = 12) {
	std::string code = "import sys\nfrom PIL import Image\n"
					   "im = Image.open(sys.argv[1]).convert('RGB')\n"
					   "x0, y0, x1, y1, r, g, b, t = map(int, sys.argv[2:])\n"
					   "n = 0\n"
					   "for y in range(max(0, y0), min(im.height, y1)):\n"
					   "    for x in range(max(0, x0), min(im.width, x1)):\n"
					   "        p = im.getpixel((x, y))\n"
					   "        if abs(p[0] - r) <= t and abs(p[1] - g) <= t and abs(p[2] - b) <= t: n += 1\n"
					   "print(n)\n";
	ProcessResult res = run_process("/usr/bin/python3", { "-c", code, p_png, std::to_string(x0), std::to_string(y0), std::to_string(x1), std::to_string(y1),
																std::to_string(c.r), std::to_string(c.g), std::to_string(c.b), std::to_string(p_tol) });
	if (res.exit_code != 0)
		return -1;
	return atoi(res.out.c_str());
}

bool pixel_is(const std::string &p_png, int x, int y, RGB c, int p_tol = 12) {
	return count_colour(p_png, x, y, x + 1, y + 1, c, p_tol) == 1;
}

std::string hex_id(unsigned long p_id) {
	char buf[32];
	snprintf(buf, sizeof(buf), "0x%lx", p_id);
	return buf;
}

// The events the game printed ("game: ..." lines), in order.
std::vector<std::string> game_events(const std::string &p_out) {
	std::vector<std::string> events;
	size_t pos = 0;
	while ((pos = p_out.find("game: ", pos)) != std::string::npos) {
		size_t end = p_out.find('\n', pos);
		if (end == std::string::npos)
			break;
		events.push_back(p_out.substr(pos + 6, end - pos - 6));
		pos = end;
	}
	return events;
}

// Whether p_wanted appear in p_events in this order (others may come between).
bool in_order(const std::vector<std::string> &p_events, const std::vector<std::string> &p_wanted, std::string *r_missing) {
	size_t i = 0;
	for (const std::string &e : p_events)
		if (i < p_wanted.size() && e == p_wanted[i])
			i++;
	if (i < p_wanted.size())
		*r_missing = p_wanted[i];
	return i == p_wanted.size();
}

double sox_stat(const std::string &p_wav, const std::string &p_key) {
	ProcessResult r = run_process(find_program("sox"), { p_wav, "-n", "remix", "1", "stat" });
	std::string all = r.out + r.err;
	size_t at = all.find(p_key);
	if (at == std::string::npos)
		return -1;
	size_t colon = all.find(':', at);
	return atof(all.c_str() + colon + 1);
}

class DemoEndToEnd : public ::testing::Test {
protected:
	std::string dir;
	XServer x;
	BackgroundProcess pulse, recorder, game;
	unsigned long window = 0;

	void SetUp() override {
		if (find_xvfb().empty() || find_program("xdotool").empty() || find_program("import").empty())
			GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is missing (scripts/setup-deps.sh)";
		dir = make_temp_dir("vexel-demo-e2e");
		ASSERT_FALSE(dir.empty());
		// The game's font comes from the installed fonts-dejavu-core package.
		ProcessResult font = run_process(demo_dir() + "/tools/install_font.sh", {});
		ASSERT_EQ(font.exit_code, 0) << font.out << font.err;
		ASSERT_TRUE(x.start()) << "Xvfb did not start";
		setenv("DISPLAY", x.display_name().c_str(), 1);
		setenv("SDL_VIDEODRIVER", "x11", 1);
		setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
		// Everything that looks for a sound server finds this test's own.
		std::string run = dir + "/run";
		mkdir(run.c_str(), 0700);
		mkdir((dir + "/home").c_str(), 0700);
		ASSERT_TRUE(write_file(dir + "/client.conf", "autospawn = no\n"));
		setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
		setenv("PULSE_RUNTIME_PATH", (run + "/pulse").c_str(), 1);
		setenv("PULSE_STATE_PATH", (dir + "/state").c_str(), 1);
		setenv("PULSE_CLIENTCONFIG", (dir + "/client.conf").c_str(), 1);
		setenv("PULSE_SERVER", ("unix:" + run + "/native").c_str(), 1);
		setenv("HOME", (dir + "/home").c_str(), 1);
		setenv("JACK_NO_START_SERVER", "1", 1);
	}

	void TearDown() override {
		game.kill_now();
		recorder.send_signal(SIGINT);
		sleep_ms(200);
		recorder.kill_now();
		pulse.kill_now();
		x.stop();
		if (!dir.empty() && !HasFailure() && !getenv("VEXEL_DEMO_KEEP"))
			remove_tree(dir);
		else if (!dir.empty())
			printf("demo end-to-end files in %s\n", dir.c_str());
	}

	bool start_sound_server() {
		std::string pa = find_program("pulseaudio");
		if (pa.empty() || find_program("parec").empty())
			return false;
		pulse.output_path = dir + "/pulseaudio.log";
		if (!pulse.start(pa, { "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1", "-n", "--log-target=stderr", "--load=module-null-sink sink_name=vexel_demo rate=44100 channels=2", "--load=module-native-protocol-unix socket=" + dir + "/run/native auth-anonymous=1" }, dir))
			return false;
		for (int i = 0; i < 40; i++) {
			ProcessOptions o;
			o.timeout_ms = 5000;
			if (run_process(find_program("pactl"), { "info" }, o).exit_code == 0)
				return true;
			sleep_ms(250);
		}
		return false;
	}

	void key(const std::string &p_key) {
		x_tool("xdotool", { "key", "--window", hex_id(window), p_key });
	}
	void key_down(const std::string &p_key) { x_tool("xdotool", { "keydown", "--window", hex_id(window), p_key }); }
	void key_up(const std::string &p_key) { x_tool("xdotool", { "keyup", "--window", hex_id(window), p_key }); }

	// Waits for the event line "game: <p_event>".
	bool wait_event(const std::string &p_event, int p_ms = 8000) {
		return game.wait_output("game: " + p_event + "\n", p_ms);
	}

	std::string shot(const std::string &p_name) {
		std::string png = dir + "/" + p_name + ".png";
		sleep_ms(250); // a few frames drawn after the last event
		int code = -1;
		x_tool("import", { "-window", hex_id(window), png }, &code);
		return code == 0 ? png : std::string();
	}
};

TEST_F(DemoEndToEnd, TheGameIsPlayedFromTheTitleScreenThroughALevelWithSound) {
	ASSERT_TRUE(start_sound_server()) << "pulseaudio or parec is missing, or the daemon did not start: " << read_file(dir + "/pulseaudio.log");
	recorder.output_path = dir + "/parec.log";
	ASSERT_TRUE(recorder.start(find_program("parec"), { "-d", "vexel_demo.monitor", "--rate=44100", "--channels=2", "--format=s16le", "--file-format=wav", dir + "/rec.wav" }, dir));

	game.output_path = dir + "/game.log";
	ASSERT_TRUE(game.start(VEXEL_BINARY, { "-path", demo_dir() }, dir));
	ASSERT_TRUE(wait_event("title screen", 20000)) << game.output();
	for (int i = 0; i < 200 && !window; i++) {
		window = find_window_by_title(kTitle);
		if (!window)
			sleep_ms(50);
	}
	ASSERT_NE(window, 0ul) << "no window titled " << kTitle;
	// The sound goes to the private daemon, not to the Dummy driver.
	EXPECT_EQ(game.output().find("could not open an output device"), std::string::npos) << game.output();

	// The title screen: sky over the mountains, the gold name, the menu.
	std::string title = shot("title");
	ASSERT_FALSE(title.empty());
	EXPECT_TRUE(pixel_is(title, 20, 20, kSky)) << title;
	EXPECT_TRUE(pixel_is(title, 780, 140, kSky)) << title;
	EXPECT_GT(count_colour(title, 200, 40, 600, 110, kGold, 20), 1500) << "the game's name in gold: " << title;
	EXPECT_LT(count_colour(title, 0, 0, 800, 36, kGold, 20), 10) << title;
	EXPECT_GT(count_colour(title, 160, 346, 208, 410, kBody), 100) << "the hero beside the menu: " << title;

	// Options with the keyboard: down to Options, open it, the volume up a
	// step, Tab to Back (past the fullscreen box), back to the menu.
	key("Down");
	key("Return");
	ASSERT_TRUE(wait_event("options")) << game.output();
	key("Right");
	EXPECT_TRUE(wait_event("volume 90")) << game.output();
	key("Tab");
	key("Tab");
	key("Return");
	sleep_ms(300);
	key("Up");
	key("Return");
	ASSERT_TRUE(wait_event("level")) << game.output();

	// Walk right to the first coin, jump.
	sleep_ms(500);
	key_down("Right");
	bool coin = wait_event("coin 1 score 10", 6000);
	key_up("Right");
	ASSERT_TRUE(coin) << game.output();
	key("space");
	ASSERT_TRUE(wait_event("jump")) << game.output();
	sleep_ms(800); // landed again

	std::string play = shot("play");
	ASSERT_FALSE(play.empty());
	// The HUD in its corner: the gold frame, the dark inside.
	EXPECT_TRUE(pixel_is(play, 11, 30, kGold, 20)) << play;
	EXPECT_TRUE(pixel_is(play, 95, 45, kHud)) << play;
	EXPECT_TRUE(pixel_is(play, 400, 60, kSky)) << play;
	// The grass of the ground along the bottom, the player on it.
	EXPECT_GT(count_colour(play, 0, 386, 800, 394, kGrass), 3000) << play;
	EXPECT_GT(count_colour(play, 0, 300, 800, 390, kBody), 60) << "the player: " << play;

	// Pause: the menu shows; while paused the player stays put.
	key("Escape");
	ASSERT_TRUE(wait_event("paused")) << game.output();
	std::string paused = shot("paused");
	ASSERT_FALSE(paused.empty());
	EXPECT_GT(count_colour(paused, 240, 140, 560, 200, kGold, 20), 800) << "PAUSED in gold: " << paused;
	EXPECT_TRUE(pixel_is(paused, 250, 300, kHud, 16)) << paused;
	key_down("Right");
	sleep_ms(600);
	key_up("Right");
	std::string still = shot("still");
	EXPECT_EQ(count_colour(still, 0, 300, 800, 390, kBody), count_colour(paused, 0, 300, 800, 390, kBody)) << still;
	key("Escape");
	ASSERT_TRUE(wait_event("resumed")) << game.output();
	std::string resumed = shot("resumed");
	EXPECT_LT(count_colour(resumed, 240, 140, 560, 200, kGold, 20), 50) << "the pause menu is gone: " << resumed;

	// On along the ground of tiles (across their seams and the map's
	// quadrants) past two more coins, under the first platform, into the
	// spikes: the game is over.
	key_down("Right");
	bool spikes = wait_event("hit spikes", 15000);
	key_up("Right");
	EXPECT_TRUE(spikes) << game.output();
	EXPECT_TRUE(wait_event("over score 30")) << game.output();

	sleep_ms(500);
	ASSERT_TRUE(game.send_signal(SIGTERM));
	int code = -1;
	EXPECT_TRUE(game.wait_exit(10000, &code));
	EXPECT_EQ(code, 0);
	recorder.send_signal(SIGINT);
	recorder.wait_exit(5000, &code);

	std::string missing;
	std::vector<std::string> events = game_events(game.output());
	EXPECT_TRUE(in_order(events, { "boot Linux", "title screen", "options", "volume 90", "start", "level", "coin 1 score 10", "jump", "paused", "resumed", "coin 2 score 20", "coin 3 score 30", "hit spikes", "over score 30" }, &missing))
			<< "missing or out of order: " << missing << "\n"
			<< game.output();
	EXPECT_EQ(game.output().find("SCRIPT ERROR"), std::string::npos) << game.output();

	// The music and the effects were heard on the sink.
	double rms = sox_stat(dir + "/rec.wav", "RMS     amplitude");
	double peak = sox_stat(dir + "/rec.wav", "Maximum amplitude");
	EXPECT_GT(rms, 0.01) << read_file(dir + "/parec.log");
	EXPECT_GT(peak, 0.1);
}

// scripts/export-demo.sh (without the Windows part, which
// scripts/test-windows.sh plays under wine) writes the pack and the Linux
// executable; started with no arguments in a folder without the project,
// the executable finds the pack appended to it and plays the game from its
// title screen into the level; the pack alone runs with -main_pack.
TEST_F(DemoEndToEnd, TheExportedGameRunsWithNoArguments) {
	std::string build = std::string(VEXEL_BINARY);
	build = build.substr(0, build.rfind('/'));
	build = build.substr(0, build.rfind('/'));
	std::string out = dir + "/export";
	ProcessOptions eo;
	eo.env_set = { "VEXEL_BUILD_DIR=" + build, "VEXEL_EXPORT_WINDOWS=0", "VEXEL_EXPORT_NO_BUILD=1" };
	eo.timeout_ms = 60000;
	ProcessResult exported = run_process(std::string(VEXEL_TEST_SOURCE_DIR) + "/../scripts/export-demo.sh", { out }, eo);
	ASSERT_EQ(exported.exit_code, 0) << exported.out << exported.err;
	struct stat st;
	ASSERT_EQ(stat((out + "/coin_hop.pck").c_str(), &st), 0) << exported.out;
	ASSERT_EQ(stat((out + "/coin_hop").c_str(), &st), 0) << exported.out;
	EXPECT_NE(st.st_mode & S_IXUSR, 0u);
	EXPECT_NE(stat((out + "/coin_hop.exe").c_str(), &st), 0) << "VEXEL_EXPORT_WINDOWS=0 leaves out the Windows executable";

	// A folder of its own, with nothing of the project in it; the sound
	// server of this test.
	ASSERT_TRUE(start_sound_server()) << read_file(dir + "/pulseaudio.log");
	std::string play_dir = dir + "/player";
	mkdir(play_dir.c_str(), 0700);
	game.output_path = dir + "/exported.log";
	ASSERT_TRUE(game.start(out + "/coin_hop", {}, play_dir));
	ASSERT_TRUE(wait_event("title screen", 20000)) << game.output();
	for (int i = 0; i < 200 && !window; i++) {
		window = find_window_by_title(kTitle);
		if (!window)
			sleep_ms(50);
	}
	ASSERT_NE(window, 0ul) << "no window titled " << kTitle << "\n"
						   << game.output();
	std::string title = shot("exported-title");
	ASSERT_FALSE(title.empty());
	EXPECT_GT(count_colour(title, 200, 40, 600, 110, kGold, 20), 1500) << "the game's name in gold (its font from the pack): " << title;
	key("Return");
	ASSERT_TRUE(wait_event("level")) << game.output();
	sleep_ms(500); // the player has landed
	std::string level = shot("exported-level");
	ASSERT_FALSE(level.empty());
	EXPECT_GT(count_colour(level, 0, 386, 800, 394, kGrass), 3000) << "the tiles of the ground: " << level;
	EXPECT_GT(count_colour(level, 0, 300, 800, 390, kBody), 60) << "the player on the ground: " << level;
	ASSERT_TRUE(game.send_signal(SIGTERM));
	int code = -1;
	EXPECT_TRUE(game.wait_exit(10000, &code));
	EXPECT_EQ(code, 0);
	std::string missing;
	EXPECT_TRUE(in_order(game_events(game.output()), { "boot Linux", "title screen", "start", "level" }, &missing)) << "missing: " << missing << "\n"
																												   << game.output();
	EXPECT_EQ(game.output().find("SCRIPT ERROR"), std::string::npos) << game.output();
	EXPECT_EQ(game.output().find("ERROR"), std::string::npos) << game.output();

	// The pack on its own, without a window.
	ProcessOptions po;
	po.cwd = play_dir;
	po.timeout_ms = 30000;
	po.signal_on_output = "game: title screen\n";
	ProcessResult pack = run_process(VEXEL_BINARY, { "-nowindow", "-ad", "Dummy", "-main_pack", out + "/coin_hop.pck" }, po);
	EXPECT_NE(pack.out.find("game: title screen\n"), std::string::npos) << pack.out << pack.err;
	EXPECT_EQ(pack.exit_code, 0) << pack.out << pack.err;
}

} // namespace
