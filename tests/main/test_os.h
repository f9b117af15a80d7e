#ifndef VX_TEST_MAIN_TEST_OS_H
#define VX_TEST_MAIN_TEST_OS_H

#include <string>
#include <vector>

#include "core/os/main_loop.h"
#include "platform/linux/os_linux.h"
#include "servers/audio/audio_platform_sw.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_server.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"

// The platform OS with a clock the test drives: get_ticks_usec answers
// `now`, and delay_usec records each sleep and moves `now` on by it. Its
// servers count the calls the frame loop makes.
struct CountingVisualServer : public VisualServerRaster {
	int draws = 0;
	int syncs = 0;
	bool changed = false;
	void draw() override { draws++; }
	void sync() override { syncs++; }
	bool has_changed() const override { return changed; }
	CountingVisualServer() :
			VisualServerRaster(memnew(RasterizerDummy)) {}
};

struct CountingPhysicsServer : public PhysicsServer {
	int steps = 0;
	float last_step = 0;
	Object *notify = nullptr; // queued a notification by each step, when set
	int notification = 0;
	void step(float p_step) override;
};

struct CountingPhysics2DServer : public Physics2DServerSW {
	int steps = 0;
	int end_syncs = 0;
	void step(float p_step) override {
		steps++;
		Physics2DServerSW::step(p_step);
	}
	void end_sync() override {
		end_syncs++;
		Physics2DServerSW::end_sync();
	}
};

struct CountingAudioServer : public AudioServerSW {
	int updates = 0;
	void update() override {
		updates++;
		AudioServerSW::update();
	}
	CountingAudioServer(SampleManagerSW *p_samples) :
			AudioServerSW(p_samples) {}
};

class TestOS : public OS_Linux {
public:
	uint64_t now = 0;
	mutable std::vector<uint32_t> sleeps;
	std::string printed; // everything printed, when capturing
	bool capture = false;

	CountingVisualServer *vs() { return static_cast<CountingVisualServer *>(visual_server); }
	CountingPhysicsServer *ps() { return static_cast<CountingPhysicsServer *>(physics_server); }
	CountingPhysics2DServer *ps2d() { return static_cast<CountingPhysics2DServer *>(physics_2d_server); }
	CountingAudioServer *as() { return static_cast<CountingAudioServer *>(audio_server); }

	uint64_t get_ticks_usec() const override { return now; }
	void delay_usec(uint32_t p_usec) const override {
		sleeps.push_back(p_usec);
		const_cast<TestOS *>(this)->now += p_usec;
	}
	void vprint(const char *p_format, va_list p_list, bool p_stderr) override {
		if (!capture) {
			OS_Linux::vprint(p_format, p_list, p_stderr);
			return;
		}
		char buf[4096];
		vsnprintf(buf, sizeof(buf), p_format, p_list);
		printed += buf;
	}

	void set_low_processor(bool p_enable) { set_low_processor_usage_mode(p_enable); }

	TestOS() { console_colors = false; }

protected:
	void create_servers() override {
		OS_Linux::create_servers();
		// Replace the plain servers by counting ones.
		memdelete(visual_server);
		memdelete(physics_server);
		memdelete(physics_2d_server);
		memdelete(audio_server);
		visual_server = memnew(CountingVisualServer);
		physics_server = memnew(CountingPhysicsServer);
		physics_2d_server = memnew(CountingPhysics2DServer);
		audio_server = memnew(CountingAudioServer(audio_platform->get_sample_manager()));
	}
};

// A main loop that counts its steps and can ask to quit at a chosen step.
class CountingMainLoop : public MainLoop {
	OBJ_TYPE(CountingMainLoop, MainLoop);

public:
	int iterations = 0;
	int idles = 0;
	int quit_at_iteration = -1; // 1-based
	float last_iteration_time = 0;
	float last_idle_time = 0;

	// Deferred work: each step may queue a notification, which the frame
	// loop's message-queue flushes deliver.
	bool defer_from_steps = false;
	int deferred_seen = 0;
	int deferred_seen_at_iteration = -1; // deliveries seen when the last fixed step began
	enum { NOTIFICATION_TEST_DEFERRED = 9001 };

	void _notification(int p_what) {
		if (p_what == NOTIFICATION_TEST_DEFERRED)
			deferred_seen++;
	}

	bool iteration(float p_time) override;
	bool idle(float p_time) override;
};

#include "core/message_queue.h"

inline void CountingPhysicsServer::step(float p_step) {
	steps++;
	last_step = p_step;
	if (notify)
		MessageQueue::get_singleton()->push_notification(notify, notification);
}

inline bool CountingMainLoop::iteration(float p_time) {
	iterations++;
	last_iteration_time = p_time;
	deferred_seen_at_iteration = deferred_seen;
	if (defer_from_steps)
		MessageQueue::get_singleton()->push_notification(this, NOTIFICATION_TEST_DEFERRED);
	return iterations == quit_at_iteration;
}

inline bool CountingMainLoop::idle(float p_time) {
	idles++;
	last_idle_time = p_time;
	if (defer_from_steps)
		MessageQueue::get_singleton()->push_notification(this, NOTIFICATION_TEST_DEFERRED);
	return false;
}

// The engine pieces the frame loop talks to, made once per test program.
TestOS *test_os();

#endif
