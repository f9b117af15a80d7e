/*
 * Takes sounds from a file on disk through the resource loader to decoded or mixed output, and
 * checks the tone, length, loops and errors that result. Good files come from command-line
 * encoders or are assembled in memory, and bad ones are mostly good files with a field changed or
 * the end cut off. Samples are played by a server voice and pulled from the offline driver, while
 * streams are decoded directly through a playback object. The Vorbis and Opus tests exist only in
 * builds that have those modules.
 */
#include "tests/audio/audio_test.h"

#include "core/io/resource_loader.h"
#include "modules/opus/audio_stream_opus.h"
#include "modules/vorbis/audio_stream_ogg_vorbis.h"
#include "scene/io/resource_format_wav.h"
#include "scene/resources/sample.h"
#include "tests/harness/error_capture.h"
#include "tests/harness/run_process.h"

#include <string.h>
#include <unistd.h>

// Sound files made here with sox, oggenc and opusenc, loaded through the
// engine's loaders and played offline; and hostile files that must be
// refused.

class AudioFileTest : public AudioServerTest {
protected:
	// One test's own folder, made in SetUp and removed with its files in TearDown, so fixed names
	// such as loop.wav cannot clash between tests.
	std::string dir;

	void SetUp() override {
		AudioServerTest::SetUp();
		dir = make_temp_dir("vexel-audio-files");
		ASSERT_FALSE(dir.empty());
	}
	void TearDown() override {
		remove_tree(dir);
		AudioServerTest::TearDown();
	}

	// Hides the base helper's environment argument; the tools run with no changes to it.
	bool tool(const std::string &p_name, const std::vector<std::string> &p_args) { return run_tool(p_name, p_args); }

	// A tone file made by sox: extra arguments give the encoding.
	std::string sox_tone(const std::string &p_name, double p_freq, double p_seconds, int p_rate, int p_channels, const std::vector<std::string> &p_encoding) {
		std::string path = dir + "/" + p_name;
		// The order of arguments matters to sox: -n stands for no input file, the options before
		// the output path describe that file, and the effects come after it. A failing sox is
		// already recorded by run_tool, so the path is returned regardless.
		std::vector<std::string> args = { "-n", "-r", std::to_string(p_rate), "-c", std::to_string(p_channels) };
		args.insert(args.end(), p_encoding.begin(), p_encoding.end());
		args.push_back(path);
		std::vector<std::string> synth = { "synth", std::to_string(p_seconds), "sine", std::to_string(p_freq), "vol", "0.5" };
		args.insert(args.end(), synth.begin(), synth.end());
		tool("sox", args);
		return path;
	}

	// p_bytes written to p_name in the test's folder must be refused by
	// the loader, with an error code and a report.
	void expect_refused(const std::string &p_name, const std::string &p_bytes) {
		std::string path = dir + "/" + p_name;
		ASSERT_TRUE(write_file(path, p_bytes));
		// Capturing starts after the file is written, so only reports made during the load are
		// counted. The error code starts as OK, so a loader that fails without setting it is
		// caught too.
		ErrorCapture errors;
		Error err = OK;
		Ref<Resource> r = ResourceLoader::load(String::utf8(path.c_str()), "", true, &err);
		EXPECT_FALSE(r.is_valid());
		EXPECT_NE(err, OK);
		EXPECT_GT(errors.count(), 0u);
	}

	// Panned fully left, the voice puts its whole level in the left channel, so a tone of
	// amplitude 0.5 is measured as 0.5. Reading channel 0 of 2 relies on the fixture's default
	// stereo output. Only the voice is freed; the sample stays with its owner.
	std::vector<double> play_left(const Ref<Sample> &p_sample, int p_frames) {
		RID v = server->voice_create();
		server->voice_play(v, p_sample->get_rid());
		server->voice_set_pan(v, -1);
		std::vector<double> left = channel(driver.pull(p_frames), 2, 0);
		server->free(v);
		return left;
	}
};

static Ref<Resource> load_res(const std::string &p_path, Error *r_err) {
	return ResourceLoader::load(String::utf8(p_path.c_str()), "", true, r_err);
}

TEST_F(AudioFileTest, WavFilesOfEachEncodingLoadAsSamplesThatPlayTheirTone) {
	struct Case {
		const char *name;
		std::vector<std::string> encoding;
		int channels;
		Sample::Format format;
	};
	const Case cases[] = {
		{ "pcm16.wav", { "-b", "16", "-e", "signed-integer" }, 1, Sample::FORMAT_PCM16 },
		{ "pcm16s.wav", { "-b", "16", "-e", "signed-integer" }, 2, Sample::FORMAT_PCM16 },
		{ "pcm8.wav", { "-b", "8", "-e", "unsigned-integer" }, 1, Sample::FORMAT_PCM8 },
		{ "pcm8s.wav", { "-b", "8", "-e", "unsigned-integer" }, 2, Sample::FORMAT_PCM8 },
		{ "ima.wav", { "-e", "ima-adpcm" }, 1, Sample::FORMAT_IMA_ADPCM },
		{ "imas.wav", { "-e", "ima-adpcm" }, 2, Sample::FORMAT_IMA_ADPCM },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::string path = sox_tone(c.name, 1000, 0.5, 22050, c.channels, c.encoding);
		// Starts as a failure, so the check for OK also proves that the loader set it.
		Error err = FAILED;
		Ref<Sample> s = load_res(path, &err);
		ASSERT_EQ(err, OK);
		ASSERT_TRUE(s.is_valid());
		EXPECT_EQ(s->get_format(), c.format);
		EXPECT_EQ(s->is_stereo(), c.channels == 2);
		EXPECT_EQ(s->get_mix_rate(), 22050);
		// Half a second at 22050 Hz is 11025 frames.
		EXPECT_NEAR(s->get_length(), 11025, 1030); // IMA blocks may round
		EXPECT_EQ(s->get_loop_format(), Sample::LOOP_NONE);
		// Each sample frame lasts two device frames, so 11025 of them end near device frame 22050.
		// The tone is measured from 2000 to 20000, clear of both ends, and silence is expected
		// from 23200, which leaves 1150 frames for a length rounded up.
		std::vector<double> left = play_left(s, 30000);
		// 22050 Hz data on a 44100 Hz device: still 1 kHz, half a second.
		double expect = 0.5;
		EXPECT_NEAR(tone_amplitude(std::vector<double>(left.begin() + 2000, left.begin() + 20000), 1000, 44100), expect, expect * 0.06);
		EXPECT_LT(rms(left, 23200), 0.0001); // and then silence
	}
}

// A WAV file written here byte by byte: fmt, data and (optionally) a
// sampler chunk with one loop.
static std::string wav_bytes(int p_channels, int p_bits, int p_rate, const std::vector<uint8_t> &p_data, int p_loop_type = -1, uint32_t p_loop_start = 0, uint32_t p_loop_end = 0, uint32_t p_loop_count = 1) {
	// The fmt chunk is always 16 bytes long, so the sound data starts at byte 44. The test of
	// hostile files patches fields at fixed offsets and depends on this layout. A negative
	// p_loop_type leaves the sampler chunk out.
	std::string out;
	auto u32 = [&](uint32_t v) {
		for (int i = 0; i < 4; i++)
			out.push_back((char)((v >> (8 * i)) & 0xFF));
	};
	auto u16 = [&](uint16_t v) {
		out.push_back((char)(v & 0xFF));
		out.push_back((char)(v >> 8));
	};
	out += "RIFF";
	u32(0); // patched below
	out += "WAVEfmt ";
	u32(16);
	u16(1);
	u16(p_channels);
	u32(p_rate);
	// Bytes per second, then bytes per frame: 44100 Hz mono at 16 bits gives 88200 and 2.
	u32(p_rate * p_channels * p_bits / 8);
	u16(p_channels * p_bits / 8);
	u16(p_bits);
	out += "data";
	u32((uint32_t)p_data.size());
	out.append((const char *)p_data.data(), p_data.size());
	// RIFF chunks start at even offsets. The padding byte is not counted in the chunk's size.
	if (p_data.size() & 1)
		out.push_back(0);
	if (p_loop_type >= 0) {
		out += "smpl";
		// Nine 32-bit words come before the loops (36 bytes) and one loop takes six (24 bytes).
		// The size stays at one loop whatever p_loop_count claims, which lets a test write a false
		// count.
		u32(36 + 24);
		for (int i = 0; i < 7; i++)
			u32(0);
		u32(p_loop_count);
		u32(0);
		u32(0); // id
		u32(p_loop_type);
		u32(p_loop_start);
		u32(p_loop_end);
		u32(0);
		u32(0);
	}
	// The RIFF size leaves out the first 8 bytes, the magic and the size itself. It is copied in
	// the host's byte order, so this relies on a little-endian machine.
	uint32_t riff = (uint32_t)out.size() - 8;
	memcpy(&out[4], &riff, 4);
	return out;
}

// One period is 100 frames, which is 441 Hz at 44100 Hz, with a peak near 0.49 of full scale.
// Loops whose length is a multiple of 100 therefore join without a jump.
static std::vector<uint8_t> pcm16_tone(int p_frames) {
	std::vector<uint8_t> d(p_frames * 2);
	for (int i = 0; i < p_frames; i++) {
		int16_t v = (int16_t)lrint(16000 * sin(2 * M_PI * i / 100.0));
		d[i * 2] = v & 0xFF;
		d[i * 2 + 1] = (v >> 8) & 0xFF;
	}
	return d;
}

TEST_F(AudioFileTest, SamplerChunkLoopsBecomeSampleLoopsWhenInsideTheSound) {
	struct Case {
		int type;
		uint32_t start, end_inclusive;
		Sample::LoopFormat expect;
		int begin, end;
	};
	// The file names the last frame of the loop, the sample the frame after it: 299 becomes 300.
	// With 1000 frames, an end of 999 becomes 1000 and still fits, while 1000 would become 1001
	// and the loop is dropped. A dropped loop does not stop the file from loading.
	const Case cases[] = {
		{ 0, 100, 299, Sample::LOOP_FORWARD, 100, 300 },
		{ 1, 0, 999, Sample::LOOP_PING_PONG, 0, 1000 },
		{ 0, 500, 1000, Sample::LOOP_NONE, 0, 0 }, // past the end
		{ 0, 300, 200, Sample::LOOP_NONE, 0, 0 }, // backwards
		{ 2, 100, 200, Sample::LOOP_NONE, 0, 0 }, // reverse loops are not played
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.start);
		std::string path = dir + "/loop.wav";
		ASSERT_TRUE(write_file(path, wav_bytes(1, 16, 44100, pcm16_tone(1000), c.type, c.start, c.end_inclusive)));
		Error err = FAILED;
		Ref<Sample> s = load_res(path, &err);
		ASSERT_EQ(err, OK);
		ASSERT_TRUE(s.is_valid());
		EXPECT_EQ(s->get_loop_format(), c.expect);
		if (c.expect != Sample::LOOP_NONE) {
			EXPECT_EQ(s->get_loop_begin(), c.begin);
			EXPECT_EQ(s->get_loop_end(), c.end);
			// Without a loop the sound would be over after 1000 frames, so a level past frame 6000
			// can only come from looping.
			std::vector<double> left = play_left(s, 8000);
			EXPECT_GT(rms(left, 6000), 0.1); // still playing, long after the end
		}
	}
}

TEST_F(AudioFileTest, HostileWavFilesAreRefusedWithErrors) {
	std::string good = wav_bytes(1, 16, 44100, pcm16_tone(1000), 0, 0, 999);
	// Overwrites one 32-bit field in a copy of the good file. In this layout the fmt size is at
	// 16, the rate at 24 and the data size at 40.
	auto patched = [&](size_t p_at, uint32_t p_value) {
		std::string s = good;
		memcpy(&s[p_at], &p_value, 4);
		return s;
	};
	// The same for 16-bit fields: format at 20, channels at 22, block align at 32, bits per sample
	// at 34.
	auto patched16 = [&](size_t p_at, uint16_t p_value) {
		std::string s = good;
		memcpy(&s[p_at], &p_value, 2);
		return s;
	};
	struct Case {
		const char *what;
		std::string bytes;
	};
	// The data cut keeps 500 of the 2000 bytes that the chunk still announces. The WAVX case
	// passes its length of 12 because the literal contains zero bytes and would otherwise end at
	// the first of them.
	const Case cases[] = {
		{ "empty", "" },
		{ "only the magic", "RIFF" },
		{ "truncated in the header", good.substr(0, 30) },
		{ "truncated in the data", good.substr(0, 44 + 500) },
		{ "data size past the end", patched(40, 0xFFFFFFF0) },
		{ "fmt size past the end", patched(16, 0x7FFFFFFF) },
		{ "fmt too small", patched(16, 4) },
		{ "no channels", patched16(22, 0) },
		{ "seven channels", patched16(22, 7) },
		{ "rate zero", patched(24, 0) },
		{ "huge rate", patched(24, 0xFFFFFFFF) },
		{ "block align wrong", patched16(32, 7) },
		{ "24 bits", patched16(34, 24) },
		{ "float format", patched16(20, 3) },
		{ "not a wave", std::string("RIFF\x04\x00\x00\x00WAVX", 12) },
		{ "text", "hello, this is not a sound file at all, but it is long enough" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		expect_refused("bad.wav", c.bytes);
	}

	// A sampler chunk claiming four billion loops in 60 bytes: the loop it
	// holds is read, nothing more.
	std::string many = wav_bytes(1, 16, 44100, pcm16_tone(1000), 0, 10, 99, 0xFFFFFFFF);
	ASSERT_TRUE(write_file(dir + "/many.wav", many));
	Error err = FAILED;
	Ref<Sample> s = load_res(dir + "/many.wav", &err);
	ASSERT_EQ(err, OK);
	EXPECT_EQ(s->get_loop_end(), 100);

	// IMA-ADPCM with a block that does not hold whole groups, or a step
	// index beyond the table.
	std::string ima = sox_tone("ima.wav", 1000, 0.1, 22050, 1, { "-e", "ima-adpcm" });
	std::string bytes = read_file(ima);
	// The chunks are found by name, as a file written by sox need not have the fixed layout of
	// wav_bytes.
	size_t fmt = bytes.find("fmt ");
	ASSERT_NE(fmt, std::string::npos);
	std::string bad_align = bytes;
	uint16_t align = 5;
	// A chunk's content starts 8 bytes after its name, and the block align is 12 bytes into the
	// fmt content.
	memcpy(&bad_align[fmt + 8 + 12], &align, 2);
	expect_refused("bad_ima.wav", bad_align);
	size_t data = bytes.find("data");
	ASSERT_NE(data, std::string::npos);
	std::string bad_index = bytes;
	// An IMA block opens with a 16-bit starting value, followed by the step index in its third
	// byte. The step table has 89 entries, so 88 is the highest valid index and 200 is out of
	// range.
	bad_index[data + 8 + 2] = (char)200;
	expect_refused("bad_index.wav", bad_index);
}

#ifdef VEXEL_HAS_VORBIS
TEST_F(AudioFileTest, OggVorbisFilesDecodeToTheirToneAndLength) {
	std::string wav = sox_tone("tone.wav", 880, 1.0, 44100, 2, { "-b", "16" });
	std::string ogg = dir + "/tone.ogg";
	ASSERT_TRUE(tool("oggenc", { "-Q", "-q", "4", "-o", ogg, wav }));
	Error err = FAILED;
	Ref<AudioStream> s = load_res(ogg, &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(s.is_valid());
	EXPECT_EQ(s->get_type(), String("AudioStreamOGGVorbis"));
	EXPECT_NEAR(s->get_length(), 1.0, 0.01);
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	ASSERT_TRUE(pb.is_valid());
	EXPECT_EQ(pb->get_channels(), 2);
	EXPECT_EQ(pb->get_mix_rate(), 44100);
	pb->play();
	std::vector<int16_t> pcm(44100 * 2 + 1000);
	int got = 0;
	while (got < 50000) {
		int n = pb->mix(pcm.data() + got * 2, MIN(4096, 50000 - got));
		if (n <= 0)
			break;
		got += n;
	}
	EXPECT_NEAR(got, 44100, 10);
	EXPECT_FALSE(pb->is_playing());
	std::vector<double> left;
	// The first 2000 frames and the last few thousand are left out, so the start and end of the
	// encoded sound do not disturb the measurement.
	for (int i = 2000; i < 40000; i++)
		left.push_back(pcm[i * 2] / 32768.0);
	EXPECT_NEAR(tone_amplitude(left, 880, 44100), 0.5, 0.03);

	// Looping goes on past the end.
	pb->set_loop(true);
	pb->play(0.5);
	got = 0;
	for (int i = 0; i < 30; i++)
		got += pb->mix(pcm.data(), 4096);
	// The sum is exact only if every call fills its whole request, even when the end falls inside
	// it. 122880 frames are more than two lengths of 44100, hence at least two loops.
	EXPECT_EQ(got, 30 * 4096);
	EXPECT_GE(pb->get_loop_count(), 2);
}
#endif

#ifdef VEXEL_HAS_OPUS
TEST_F(AudioFileTest, OpusFilesDecodeToTheirToneAndLength) {
	std::string wav = sox_tone("tone.wav", 660, 1.0, 48000, 1, { "-b", "16" });
	std::string opus = dir + "/tone.opus";
	ASSERT_TRUE(tool("opusenc", { "--quiet", "--bitrate", "96", wav, opus }));
	Error err = FAILED;
	Ref<AudioStream> s = load_res(opus, &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(s.is_valid());
	EXPECT_EQ(s->get_type(), String("AudioStreamOpus"));
	EXPECT_NEAR(s->get_length(), 1.0, 0.02);
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	ASSERT_TRUE(pb.is_valid());
	pb->play();
	std::vector<int16_t> pcm(60000 * 2);
	int got = 0;
	while (got < 60000) {
		// mix counts frames while the buffer counts values, two for each frame even though the
		// file was made mono. Hence the offset of got * 2, and a limit of 60000 frames for 120000
		// values.
		int n = pb->mix(pcm.data() + got * 2, MIN(5760, 60000 - got));
		if (n <= 0)
			break;
		got += n;
	}
	// One second at Opus's decoding rate of 48 kHz.
	EXPECT_NEAR(got, 48000, 100);
	std::vector<double> left;
	for (int i = 2000; i < 40000; i++)
		left.push_back(pcm[i * 2] / 32768.0);
	EXPECT_NEAR(tone_amplitude(left, 660, 48000), 0.5, 0.05);
}
#endif

TEST_F(AudioFileTest, HostileOggAndOpusFilesAreRefusedWithErrors) {
	std::string wav = sox_tone("tone.wav", 440, 0.5, 44100, 1, { "-b", "16" });
	// Pairs of file extension and valid content. The extension is reused for the damaged copies,
	// so each one goes to the loader of its own format.
	std::vector<std::pair<std::string, std::string>> files;
#ifdef VEXEL_HAS_VORBIS
	ASSERT_TRUE(tool("oggenc", { "-Q", "-o", dir + "/t.ogg", wav }));
	files.push_back({ "ogg", read_file(dir + "/t.ogg") });
#endif
#ifdef VEXEL_HAS_OPUS
	ASSERT_TRUE(tool("opusenc", { "--quiet", wav, dir + "/t.opus" }));
	files.push_back({ "opus", read_file(dir + "/t.opus") });
#endif
	for (auto &f : files) {
		const std::string &good = f.second;
		ASSERT_GT(good.size(), 200u);
		// An Ogg page header is 27 bytes plus one byte for each segment, so with a single segment
		// the content starts at byte 28. XOR with a non-zero value is certain to change each byte
		// it touches.
		std::string flipped = good;
		// Damage the identification header's content.
		for (size_t i = 28; i < 60 && i < flipped.size(); i++)
			flipped[i] = (char)(flipped[i] ^ 0x5A);
		std::string huge_page = good;
		huge_page[26] = (char)255; // 255 segments in the first page
		const std::pair<const char *, std::string> cases[] = {
			{ "empty", "" },
			{ "a few bytes", good.substr(0, 20) },
			{ "the first page only", good.substr(0, 60) },
			{ "headers damaged", flipped },
			{ "page segment count too large", huge_page },
			{ "garbage", std::string(5000, 'x') },
		};
		for (const auto &c : cases) {
			SCOPED_TRACE(f.first + ": " + c.first);
			expect_refused("bad." + f.first, c.second);
		}
		// Cut in the middle of the audio: it loads (the headers are whole)
		// and plays what is there, then ends.
		std::string path = dir + "/half." + f.first;
		ASSERT_TRUE(write_file(path, good.substr(0, good.size() / 2)));
		ErrorCapture errors;
		Error err = FAILED;
		Ref<AudioStream> s = load_res(path, &err);
		// Either outcome is accepted for half a file, but a refusal must come with an error code.
		if (s.is_valid()) {
			Ref<AudioStreamPlayback> pb = s->instance_playback();
			ASSERT_TRUE(pb.is_valid());
			pb->play();
			std::vector<int16_t> pcm(8192 * 2);
			int total = 0;
			// The calls ask for 409600 frames in all. The whole sound lasts only half a second, at
			// most 24000 frames at 48 kHz, so a total under 48000 shows that playback stopped and
			// did not run on.
			for (int i = 0; i < 100; i++)
				total += pb->mix(pcm.data(), 4096);
			EXPECT_LT(total, 48000);
		} else {
			EXPECT_NE(err, OK);
		}
	}
}
