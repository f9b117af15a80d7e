#include "tests/audio/audio_test.h"

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "scene/audio/sample_player.h"
#include "scene/audio/stream_player.h"
#include "tests/harness/error_capture.h"
#include "tests/harness/run_process.h"

#include <chrono>
#include <thread>

// The player nodes, heard through the offline server.

class PlayerTest : public AudioServerTest {
protected:
	Ref<Sample> tone(double p_freq, int p_frames, int p_rate = 44100) {
		Ref<Sample> s;
		s.instance();
		s->set_mix_rate(p_rate);
		s->create(Sample::FORMAT_PCM16, false, p_frames);
		DVector<uint8_t> d;
		d.resize(p_frames * 2);
		{
			DVector<uint8_t>::Write w = d.write();
			for (int i = 0; i < p_frames; i++) {
				int16_t v = (int16_t)lrint(16384 * sin(2 * M_PI * p_freq * i / p_rate));
				w[i * 2] = v & 0xFF;
				w[i * 2 + 1] = (v >> 8) & 0xFF;
			}
		}
		s->set_data(d);
		return s;
	}
};

TEST_F(PlayerTest, SamplePlayerVoicesTakeVolumePitchAndPan) {
	Ref<Sample> s = tone(500, 44100);
	SamplePlayer *p = memnew(SamplePlayer);
	p->set_sample(s);
	p->set_polyphony(2);
	p->set_volume(0.5);
	p->set_pan(-1);
	int a = p->play();
	int b = p->play();
	EXPECT_EQ(a, 0);
	EXPECT_EQ(b, 1);
	p->set_voice_pitch_scale(b, 2.0);
	p->set_voice_pan(b, 2.0); // clamped: fully right
	std::vector<int32_t> out = driver.pull(20000);
	std::vector<double> left = channel(out, 2, 0), right = channel(out, 2, 1);
	// Voice a: 500 Hz on the left at half volume; voice b: 1 kHz, right.
	double level = 16384.0 / 32768 * 0.5;
	EXPECT_NEAR(tone_amplitude(left, 500, 44100), level, level * 0.03);
	EXPECT_LT(tone_amplitude(left, 1000, 44100), 0.002);
	EXPECT_NEAR(tone_amplitude(right, 1000, 44100), level, level * 0.03);
	EXPECT_LT(tone_amplitude(right, 500, 44100), 0.002);
	EXPECT_TRUE(p->is_voice_active(a));
	EXPECT_TRUE(p->is_voice_active(b));

	// Both busy: a third play takes the oldest voice.
	EXPECT_EQ(p->play(), 0);
	p->stop_all();
	driver.pull(512);
	EXPECT_FALSE(p->is_active());
	memdelete(p);
}

TEST_F(PlayerTest, SamplePlayerRefusesBadSettings) {
	SamplePlayer *p = memnew(SamplePlayer);
	ErrorCapture errors;
	EXPECT_EQ(p->play(), -1); // no sample
	p->set_polyphony(0);
	p->set_polyphony(65);
	p->set_pitch_scale(0);
	p->set_pitch_scale(-2);
	EXPECT_EQ(errors.count(), 5u);
	EXPECT_EQ(p->get_polyphony(), 1);
	EXPECT_FLOAT_EQ(p->get_pitch_scale(), 1.0);
	memdelete(p);
}

TEST_F(PlayerTest, PlayerPropertiesAreBoundUnderTheirNames) {
	struct Case {
		const char *type;
		const char *prop;
	};
	const Case cases[] = {
		{ "SamplePlayer", "sample" }, { "SamplePlayer", "polyphony" }, { "SamplePlayer", "volume" }, { "SamplePlayer", "pitch_scale" }, { "SamplePlayer", "pan" }, { "SamplePlayer", "autoplay" },
		{ "StreamPlayer", "stream" }, { "StreamPlayer", "loop" }, { "StreamPlayer", "volume" }, { "StreamPlayer", "autoplay" }, { "StreamPlayer", "paused" }, { "StreamPlayer", "buffering_ms" },
		{ "Sample", "data" }, { "Sample", "mix_rate" }, { "Sample", "loop_format" }, { "Sample", "loop_begin" }, { "Sample", "loop_end" },
	};
	for (const Case &c : cases) {
		bool valid = false;
		ObjectTypeDB::get_property_type(c.type, c.prop, &valid);
		EXPECT_TRUE(valid) << c.type << "." << c.prop;
	}
	EXPECT_TRUE(ObjectTypeDB::has_signal("StreamPlayer", "finished"));
	EXPECT_TRUE(ObjectTypeDB::has_method("StreamPlayer", "seek_pos"));
	EXPECT_TRUE(ObjectTypeDB::has_method("SamplePlayer", "set_voice_pitch_scale"));
}

TEST_F(PlayerTest, SampleDataSurvivesItsStoredForm) {
	Ref<Sample> s = tone(500, 1000);
	s->set_loop_format(Sample::LOOP_PING_PONG);
	s->set_loop_begin(10);
	s->set_loop_end(900);
	Ref<Sample> copy;
	copy.instance();
	List<PropertyInfo> props;
	s->get_property_list(&props);
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().usage & PROPERTY_USAGE_STORAGE)
			copy->set(E->get().name, s->get(E->get().name));
	}
	EXPECT_EQ(copy->get_length(), 1000);
	EXPECT_EQ(copy->get_loop_format(), Sample::LOOP_PING_PONG);
	EXPECT_EQ(copy->get_loop_end(), 900);
	EXPECT_TRUE(copy->get_data() == s->get_data());
}

#ifdef VEXEL_HAS_VORBIS
TEST_F(PlayerTest, StreamPlayerPlaysAnOggFileLoopsStopsAndEnds) {
	std::string dir = make_temp_dir("vexel-stream");
	std::string wav = dir + "/t.wav", ogg = dir + "/t.ogg";
	ProcessResult r = run_process(find_tool("sox"), { "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "0.5", "sine", "750", "vol", "0.5" });
	ASSERT_EQ(r.exit_code, 0) << r.err;
	r = run_process(find_tool("oggenc"), { "-Q", "-o", ogg, wav });
	ASSERT_EQ(r.exit_code, 0) << r.err;
	Ref<AudioStream> stream = ResourceLoader::load(String::utf8(ogg.c_str()));
	ASSERT_TRUE(stream.is_valid());

	StreamPlayer *p = memnew(StreamPlayer);
	p->set_stream(stream);
	p->set_buffering_msec(2000); // all of it is decoded ahead at play
	p->play();
	EXPECT_TRUE(p->is_playing());
	EXPECT_NEAR(p->get_length(), 0.5, 0.01);
	// 0.5 s of 22050 Hz audio at 44100: 22050 frames, then silence.
	std::vector<int32_t> out = driver.pull(30000);
	std::vector<double> left = channel(out, 2, 0);
	// Streams mix at 0.3 of their level.
	double level = 0.5 * 0.3;
	EXPECT_NEAR(tone_amplitude(std::vector<double>(left.begin() + 1000, left.begin() + 20000), 750, 44100), level, level * 0.05);
	EXPECT_LT(rms(left, 22200), 0.001);
	p->stop();
	EXPECT_FALSE(p->is_playing());
	EXPECT_LT(rms(channel(driver.pull(4096), 2, 0)), 1e-9);

	// Looping: still sounding long after the end.
	p->set_loop(true);
	p->set_buffering_msec(200);
	p->play();
	for (int i = 0; i < 40; i++) {
		out = driver.pull(2048);
		// The stream thread refills every 5 ms; give it the time a
		// device period would.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	EXPECT_GT(rms(channel(driver.pull(2048), 2, 0)), 0.05);
	EXPECT_GE(p->get_loop_count(), 1);
	p->set_volume(0);
	driver.pull(4096);
	EXPECT_LT(rms(channel(driver.pull(2048), 2, 0)), 1e-9);
	memdelete(p);
	remove_tree(dir);
}
#endif
