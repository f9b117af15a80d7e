#include "tests/audio/audio_test.h"

#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/audio/sample_player.h"
#include "scene/audio/sample_player_2d.h"
#include "scene/audio/stream_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "tests/harness/run_process.h"

// The player nodes in a scene tree: autoplay on entering it, the
// "finished" signal, and the 2D player's pan and attenuation following the
// node on the view.

namespace {

class FinishedCounter : public Object {
	OBJ_TYPE(FinishedCounter, Object);

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("on_finished"), &FinishedCounter::on_finished); }

public:
	int count = 0;
	void on_finished() { count++; }
};

} // namespace

class TreePlayerTest : public AudioServerTest {
protected:
	SceneTree *tree = nullptr;

	void SetUp() override {
		AudioServerTest::SetUp();
		ObjectTypeDB::register_type<FinishedCounter>();
		tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->set_rect(Rect2(0, 0, 800, 600));
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		AudioServerTest::TearDown();
	}

	Ref<Sample> sine(int p_frames) {
		Ref<Sample> s;
		s.instance();
		s->create(Sample::FORMAT_PCM16, false, p_frames);
		DVector<uint8_t> d;
		d.resize(p_frames * 2);
		{
			DVector<uint8_t>::Write w = d.write();
			for (int i = 0; i < p_frames; i++) {
				int16_t v = (int16_t)lrint(16384 * sin(2 * M_PI * 1000.0 * i / 44100));
				w[i * 2] = v & 0xFF;
				w[i * 2 + 1] = (v >> 8) & 0xFF;
			}
		}
		s->set_data(d);
		s->set_loop_format(Sample::LOOP_FORWARD);
		s->set_loop_end(p_frames);
		return s;
	}
};

TEST_F(TreePlayerTest, AutoplayStartsEachPlayerWhenItEntersTheTree) {
	SamplePlayer *a = memnew(SamplePlayer);
	a->set_sample(sine(441));
	a->set_autoplay(true);
	SamplePlayer *b = memnew(SamplePlayer);
	b->set_sample(sine(441)); // no autoplay
	tree->get_root()->add_child(a);
	tree->get_root()->add_child(b);
	driver.pull(512);
	EXPECT_TRUE(a->is_active());
	EXPECT_FALSE(b->is_active());
	tree->get_root()->remove_child(a);
	driver.pull(512);
	EXPECT_FALSE(a->is_active()); // leaving the tree stops it
	memdelete(a);
}

#ifdef VEXEL_HAS_VORBIS
TEST_F(TreePlayerTest, StreamPlayerSignalsFinishedWhenHeardToTheEnd) {
	std::string dir = make_temp_dir("vexel-finished");
	ASSERT_TRUE(run_tool("sox", { "-n", "-r", "44100", "-c", "1", "-b", "16", dir + "/t.wav", "synth", "0.2", "sine", "500" }));
	ASSERT_TRUE(run_tool("oggenc", { "-Q", "-o", dir + "/t.ogg", dir + "/t.wav" }));
	Ref<AudioStream> stream = ResourceLoader::load(String::utf8((dir + "/t.ogg").c_str()));
	ASSERT_TRUE(stream.is_valid());

	StreamPlayer *p = memnew(StreamPlayer);
	p->set_stream(stream);
	p->set_autoplay(true);
	FinishedCounter *counter = memnew(FinishedCounter);
	p->connect("finished", counter, "on_finished");
	tree->get_root()->add_child(p);
	EXPECT_TRUE(p->is_playing());
	tree->idle(0.016f);
	EXPECT_EQ(counter->count, 0); // nothing heard yet
	driver.pull(44100 / 2); // more than the stream holds
	tree->idle(0.016f);
	EXPECT_EQ(counter->count, 1);
	EXPECT_FALSE(p->is_playing());
	tree->idle(0.016f);
	EXPECT_EQ(counter->count, 1);
	memdelete(counter);
	remove_tree(dir);
}
#endif

TEST_F(TreePlayerTest, SamplePlayer2DIsPannedAndAttenuatedByItsPlaceOnTheView) {
	struct Case {
		Vector2 pos;
		float pan;
		float gain;
	};
	// The view is 800 x 600: its centre, (400, 300), is the listener.
	const Case cases[] = {
		{ Vector2(400, 300), 0.0f, 1.0f },
		{ Vector2(800, 300), 1.0f, 0.8f }, // 400 of 2000 away
		{ Vector2(0, 300), -1.0f, 0.8f },
		{ Vector2(600, 300), 0.5f, 0.9f },
		{ Vector2(400, 2700), 0.0f, 0.0f }, // beyond the distance
	};
	Ref<Sample> s = sine(441);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.pos.x);
		SamplePlayer2D *p = memnew(SamplePlayer2D);
		p->set_sample(s);
		p->set_position(c.pos);
		tree->get_root()->add_child(p);
		int v = p->play();
		ASSERT_EQ(v, 0);
		driver.pull(1024); // what the mixer made before the play is heard first
		std::vector<int32_t> out = driver.pull(4410);
		std::vector<double> left = channel(out, 2, 0), right = channel(out, 2, 1);
		double level = 0.5 * c.gain; // 16384 of 32768
		double lp = 1.0 - (c.pan * 0.5 + 0.5), rp = c.pan * 0.5 + 0.5;
		EXPECT_NEAR(tone_amplitude(left, 1000, 44100), level * lp, 0.005);
		EXPECT_NEAR(tone_amplitude(right, 1000, 44100), level * rp, 0.005);
		memdelete(p);
	}
}

TEST_F(TreePlayerTest, SamplePlayer2DFollowsTheNodeWhileItPlays) {
	SamplePlayer2D *p = memnew(SamplePlayer2D);
	p->set_sample(sine(441));
	p->set_position(Vector2(400, 300));
	tree->get_root()->add_child(p);
	p->play();
	driver.pull(1024);
	p->set_position(Vector2(800, 300));
	tree->idle(0.016f);
	driver.pull(1024);
	std::vector<int32_t> out = driver.pull(4410);
	EXPECT_LT(tone_amplitude(channel(out, 2, 0), 1000, 44100), 0.001);
	EXPECT_NEAR(tone_amplitude(channel(out, 2, 1), 1000, 44100), 0.4, 0.005);
	p->stop_all();
	driver.pull(512);
	tree->idle(0.016f);
	EXPECT_FALSE(p->is_active());
	memdelete(p);
}
