#include "tests/audio/audio_test.h"

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/audio/sample_player.h"
#include "scene/audio/stream_player.h"
#include "scene/resources/packed_scene.h"
#include "tests/harness/run_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char **environ;

// The real vexel binary playing a project's sounds: a WAV sample (1 kHz for
// a second, from a SamplePlayer with autoplay) and an Ogg Vorbis stream
// (1.3 s of silence, then 440 Hz for a second, from a StreamPlayer with
// autoplay), through RtAudio into a private PulseAudio daemon's null sink,
// recorded from the sink's monitor with parec and checked with sox and a
// Goertzel filter. Without a sound server the engine falls back to the
// Dummy driver and says so; with "-ad WAV" it writes what it mixed.

namespace {

// A program started in the background, ended by its pid.
struct Background {
	pid_t pid = -1;

	bool start(const std::string &p_program, const std::vector<std::string> &p_args, const std::vector<std::string> &p_env, const std::string &p_log) {
		std::vector<std::string> args = { p_program };
		args.insert(args.end(), p_args.begin(), p_args.end());
		std::vector<char *> argv;
		for (std::string &a : args)
			argv.push_back((char *)a.c_str());
		argv.push_back(nullptr);
		std::vector<std::string> env;
		for (char **e = environ; *e; e++) {
			std::string kv = *e;
			bool replaced = false;
			for (const std::string &n : p_env)
				replaced = replaced || kv.compare(0, n.find('=') + 1, n, 0, n.find('=') + 1) == 0;
			if (!replaced)
				env.push_back(kv);
		}
		env.insert(env.end(), p_env.begin(), p_env.end());
		std::vector<char *> envp;
		for (std::string &e : env)
			envp.push_back((char *)e.c_str());
		envp.push_back(nullptr);

		posix_spawn_file_actions_t fa;
		posix_spawn_file_actions_init(&fa);
		posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
		posix_spawn_file_actions_addopen(&fa, 1, p_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		posix_spawn_file_actions_adddup2(&fa, 1, 2);
		int r = posix_spawn(&pid, p_program.c_str(), &fa, nullptr, argv.data(), envp.data());
		posix_spawn_file_actions_destroy(&fa);
		if (r != 0)
			pid = -1;
		return pid > 0;
	}

	// Sends p_signal and waits for the exit; the exit status.
	int stop(int p_signal = SIGTERM) {
		if (pid <= 0)
			return -1;
		kill(pid, p_signal);
		int status = 0;
		for (int i = 0; i < 100; i++) {
			if (waitpid(pid, &status, WNOHANG) == pid) {
				pid = -1;
				return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		kill(pid, SIGKILL);
		waitpid(pid, &status, 0);
		pid = -1;
		return -1;
	}

	~Background() { stop(SIGKILL); }
};

static void sleep_ms(int p_ms) {
	std::this_thread::sleep_for(std::chrono::milliseconds(p_ms));
}

// 16-bit PCM WAV data as frames of p_channels doubles (the format chunk is
// read, not assumed).
static bool read_wav(const std::string &p_path, std::vector<double> &r_left, int &r_rate) {
	std::string b = read_file(p_path);
	if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0)
		return false;
	size_t pos = 12;
	int channels = 0, bits = 0;
	r_rate = 0;
	while (pos + 8 <= b.size()) {
		uint32_t size;
		memcpy(&size, &b[pos + 4], 4);
		std::string id = b.substr(pos, 4);
		if (id == "fmt ") {
			uint16_t ch, bi;
			uint32_t rate;
			memcpy(&ch, &b[pos + 10], 2);
			memcpy(&rate, &b[pos + 12], 4);
			memcpy(&bi, &b[pos + 22], 2);
			channels = ch;
			bits = bi;
			r_rate = (int)rate;
		} else if (id == "data") {
			if (bits != 16 || channels < 1)
				return false;
			// A file still being written has its size open (0 or too
			// large): take what is there.
			size_t avail = b.size() - pos - 8;
			size_t n = (size == 0 || size > avail ? avail : size) / (2 * channels);
			r_left.resize(n);
			for (size_t i = 0; i < n; i++) {
				int16_t v;
				memcpy(&v, &b[pos + 8 + i * 2 * channels], 2);
				r_left[i] = v / 32768.0;
			}
			return true;
		}
		pos += 8 + size + (size & 1);
	}
	return false;
}

// Seconds during which p_freq is present in 20 ms windows (above a third
// of the loudest window), and where the first such window starts.
static double tone_seconds(const std::vector<double> &p_x, int p_rate, double p_freq, double *r_first = nullptr) {
	int win = p_rate / 50;
	std::vector<double> a;
	for (size_t i = 0; i + win <= p_x.size(); i += win)
		a.push_back(tone_amplitude(std::vector<double>(p_x.begin() + i, p_x.begin() + i + win), p_freq, p_rate));
	double peak = 0;
	for (double v : a)
		peak = MAX(peak, v);
	if (peak < 1e-4)
		return 0;
	int count = 0;
	int first = -1;
	for (size_t i = 0; i < a.size(); i++) {
		if (a[i] > peak / 3) {
			count++;
			if (first < 0)
				first = (int)i;
		}
	}
	if (r_first)
		*r_first = first * 0.02;
	return count * 0.02;
}

// What sox reports about one stretch of a file ("Rough   frequency", ...).
static double sox_stat(const std::string &p_file, double p_from, double p_len, const std::string &p_key) {
	ProcessResult r = run_process(find_tool("sox"), { p_file, "-n", "remix", "1", "trim", std::to_string(p_from), std::to_string(p_len), "stat" });
	size_t at = r.err.find(p_key);
	if (at == std::string::npos)
		return -1;
	size_t colon = r.err.find(':', at);
	return atof(r.err.c_str() + colon + 1);
}

} // namespace

class SoundEndToEnd : public AudioServerTest {
protected:
	std::string dir, project, run_dir;
	std::vector<std::string> env;

	void SetUp() override {
		AudioServerTest::SetUp();
		dir = make_temp_dir("vexel-sound");
		ASSERT_FALSE(dir.empty());
		project = dir + "/project";
		run_dir = dir + "/run";
		mkdir(project.c_str(), 0755);
		mkdir(run_dir.c_str(), 0700);
		mkdir((dir + "/home").c_str(), 0700);
		ASSERT_TRUE(write_file(dir + "/client.conf", "autospawn = no\n"));
		ASSERT_TRUE(write_file(dir + "/alsa.conf", "\n"));
		// Everything that finds a sound server or a device is pointed into
		// this test's own folder.
		env = {
			"XDG_RUNTIME_DIR=" + run_dir,
			"PULSE_RUNTIME_PATH=" + run_dir + "/pulse",
			"PULSE_STATE_PATH=" + dir + "/state",
			"PULSE_CLIENTCONFIG=" + dir + "/client.conf",
			"PULSE_SERVER=unix:" + run_dir + "/native",
			"HOME=" + dir + "/home",
			"XDG_DATA_HOME=" + dir + "/data",
			"ALSA_CONFIG_PATH=" + dir + "/alsa.conf",
			"JACK_NO_START_SERVER=1",
		};
		make_project();
	}
	void TearDown() override {
		remove_tree(dir);
		AudioServerTest::TearDown();
	}

	bool tool(const std::string &p_name, const std::vector<std::string> &p_args) { return run_tool(p_name, p_args, env); }

	// The fixture project: sounds made by sox and oggenc, the scene by the
	// engine's own saver.
	void make_project() {
		ASSERT_TRUE(tool("sox", { "-n", "-r", "44100", "-c", "1", "-b", "16", project + "/beep.wav", "synth", "1.0", "sine", "1000", "vol", "0.5" }));
		ASSERT_TRUE(tool("sox", { "-n", "-r", "44100", "-c", "2", "-b", "16", dir + "/music.wav", "synth", "1.0", "sine", "440", "vol", "0.9", "pad", "1.3", "0" }));
		ASSERT_TRUE(tool("oggenc", { "-Q", "-o", project + "/music.ogg", dir + "/music.wav" }));
		ASSERT_TRUE(write_file(project + "/engine.cfg", "[application]\n\nname=\"Sound\"\nmain_scene=\"res://main.scn\"\n\n[audio]\n\nmix_rate=44100\n"));

		Ref<Sample> beep = ResourceLoader::load(String::utf8((project + "/beep.wav").c_str()));
		Ref<AudioStream> music = ResourceLoader::load(String::utf8((project + "/music.ogg").c_str()));
		ASSERT_TRUE(beep.is_valid());
		ASSERT_TRUE(music.is_valid());
		beep->set_path("res://beep.wav");
		music->set_path("res://music.ogg");

		Node *root = memnew(Node);
		root->set_name("Main");
		SamplePlayer *sp = memnew(SamplePlayer);
		sp->set_name("Beep");
		sp->set_sample(beep);
		sp->set_autoplay(true);
		root->add_child(sp);
		sp->set_owner(root);
		StreamPlayer *st = memnew(StreamPlayer);
		st->set_name("Music");
		st->set_stream(music);
		st->set_volume(2.0);
		st->set_autoplay(true);
		root->add_child(st);
		st->set_owner(root);
		Ref<PackedScene> scene;
		scene.instance();
		ASSERT_EQ(scene->pack(root), OK);
		memdelete(root);
		ASSERT_EQ(ResourceSaver::save(String::utf8((project + "/main.scn").c_str()), scene), OK);
		beep->set_path("");
		music->set_path("");
	}

	// Watches a recording (or a written mix) that is still growing until the
	// music has come and gone (at most 20 seconds).
	bool wait_for_music(const std::string &p_wav) {
		for (int i = 0; i < 80; i++) {
			sleep_ms(250);
			std::vector<double> left;
			int rate = 0;
			if (!read_wav(p_wav, left, rate) || rate <= 0)
				continue;
			double music_at = 0;
			double music = tone_seconds(left, rate, 440, &music_at);
			if (music > 0.5 && left.size() / double(rate) > music_at + music + 0.5)
				return true;
		}
		return false;
	}

	// Checks a recording (or a written mix) of the project: the beep, then
	// the music, at their frequencies and for their durations.
	void check_recording(const std::string &p_wav) {
		std::vector<double> left;
		int rate = 0;
		ASSERT_TRUE(read_wav(p_wav, left, rate)) << p_wav;
		ASSERT_GT(rate, 0);
		double beep_at = 0, music_at = 0;
		double beep = tone_seconds(left, rate, 1000, &beep_at);
		double music = tone_seconds(left, rate, 440, &music_at);
		EXPECT_NEAR(beep, 1.0, 0.1);
		EXPECT_NEAR(music, 1.0, 0.1);
		EXPECT_NEAR(music_at - beep_at, 1.3, 0.15);

		// sox's own view of the two stretches.
		double f1 = sox_stat(p_wav, beep_at + 0.2, 0.6, "Rough   frequency");
		double f2 = sox_stat(p_wav, music_at + 0.2, 0.6, "Rough   frequency");
		EXPECT_NEAR(f1, 1000, 30);
		EXPECT_NEAR(f2, 440, 20);
		double rms1 = sox_stat(p_wav, beep_at + 0.2, 0.6, "RMS     amplitude");
		double rms2 = sox_stat(p_wav, music_at + 0.2, 0.6, "RMS     amplitude");
		// The beep at half volume, centre: 0.25 a side; the music at 0.9,
		// x 0.3 for streams, x 2 for the player: 0.54.
		EXPECT_NEAR(rms1, 0.25 / sqrt(2.0), 0.02);
		EXPECT_NEAR(rms2, 0.54 / sqrt(2.0), 0.04);
		double silent = sox_stat(p_wav, beep_at + 1.1, 0.15, "RMS     amplitude");
		EXPECT_LT(silent, 0.01);
	}
};

TEST_F(SoundEndToEnd, TheProjectIsHeardThroughPulseAudioWithItsTonesAndDurations) {
	std::string pulseaudio = find_tool("pulseaudio"), parec = find_tool("parec");
	ASSERT_FALSE(pulseaudio.empty()) << "pulseaudio is not installed (scripts/setup-deps.sh)";
	ASSERT_FALSE(parec.empty()) << "parec is not installed (scripts/setup-deps.sh)";

	Background daemon;
	ASSERT_TRUE(daemon.start(pulseaudio, { "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1", "-n", "--log-target=stderr", "--load=module-null-sink sink_name=vexel_test rate=44100 channels=2", "--load=module-native-protocol-unix socket=" + run_dir + "/native auth-anonymous=1" }, env, dir + "/pulseaudio.log"));
	// Up when it answers (bounded: 20 tries).
	bool up = false;
	for (int i = 0; i < 40 && !up; i++) {
		ProcessOptions o;
		o.env_set = env;
		up = run_process(find_tool("pactl"), { "info" }, o).exit_code == 0;
		if (!up)
			sleep_ms(250);
	}
	ASSERT_TRUE(up) << read_file(dir + "/pulseaudio.log");

	Background recorder;
	ASSERT_TRUE(recorder.start(parec, { "-d", "vexel_test.monitor", "--rate=44100", "--channels=2", "--format=s16le", "--latency-msec=20", "--file-format=wav", dir + "/rec.wav" }, env, dir + "/parec.log"));
	sleep_ms(300);

	Background engine;
	ASSERT_TRUE(engine.start(VEXEL_BINARY, { "-v", "-path", project }, env, dir + "/vexel.log"));
	// The sound server may take a moment before a new stream is heard: the
	// recording is watched until the music has come and gone.
	bool heard = wait_for_music(dir + "/rec.wav");
	EXPECT_TRUE(heard);
	EXPECT_EQ(engine.stop(SIGTERM), 0);
	sleep_ms(300);
	recorder.stop(SIGINT);
	daemon.stop(SIGTERM);

	std::string log = read_file(dir + "/vexel.log");
	EXPECT_NE(log.find("RtAudio: output through Pulse"), std::string::npos) << log;
	EXPECT_EQ(log.find("Initializing audio failed."), std::string::npos) << log;
	check_recording(dir + "/rec.wav");
}

TEST_F(SoundEndToEnd, WithoutASoundServerTheEngineFallsBackToTheDummyDriverAndSaysSo) {
	ProcessOptions o;
	o.env_set = env; // PULSE_SERVER names a socket nobody listens on
	o.timeout_ms = 30000;
	o.signal_on_output = "FPS: ";
	ProcessResult r = run_vexel({ "-v", "-ad", "RtAudio", "-path", project }, o);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.out.find("Audio driver \"RtAudio\" could not open an output device: using the \"Dummy\" driver (no sound is heard)."), std::string::npos) << r.out;
	EXPECT_NE(r.err.find("ERROR: initialize: Initializing audio failed."), std::string::npos) << r.err;

	// Chosen by name, the Dummy driver needs no device and says nothing.
	o.signal_on_output = "FPS: ";
	r = run_vexel({ "-v", "-ad", "Dummy", "-path", project }, o);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out.find("could not open"), std::string::npos);
}

TEST_F(SoundEndToEnd, TheWavDriverWritesWhatTheProjectPlays) {
	ASSERT_TRUE(write_file(project + "/override.cfg", "[audio]\n\nwav_path=\"" + dir + "/mix.wav\"\n"));
	Background engine;
	ASSERT_TRUE(engine.start(VEXEL_BINARY, { "-ad", "WAV", "-path", project }, env, dir + "/vexel.log"));
	EXPECT_TRUE(wait_for_music(dir + "/mix.wav"));
	EXPECT_EQ(engine.stop(SIGTERM), 0) << read_file(dir + "/vexel.log");
	check_recording(dir + "/mix.wav");
}
