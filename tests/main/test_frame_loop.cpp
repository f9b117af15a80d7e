#include <gtest/gtest.h>

#include "core/os/memory.h"
#include "main/main.h"
#include "main/performance.h"
#include "tests/main/test_os.h"

// The frame loop of Main::iteration, driven by the test clock of TestOS.
class FrameLoopTest : public ::testing::Test {
protected:
	TestOS *os = nullptr;
	CountingMainLoop *loop = nullptr;
	int draws0 = 0, audio0 = 0, steps0 = 0, steps2d0 = 0;
	uint64_t fixed0 = 0, idle_frames0 = 0, drawn0 = 0;

	void SetUp() override {
		os = test_os();
		Main::reset_frame_timing();
		os->now = 0;
		os->sleeps.clear();
		os->set_iterations_per_second(60);
		os->set_target_fps(0);
		os->set_frame_delay(0);
		os->set_time_scale(1.0);
		os->set_low_processor(false);
		loop = memnew(CountingMainLoop);
		os->set_main_loop(loop);
		draws0 = os->vs()->draws;
		audio0 = os->as()->updates;
		steps0 = os->ps()->steps;
		steps2d0 = os->ps2d()->steps;
		fixed0 = os->get_fixed_step_count();
		idle_frames0 = os->get_idle_frame_count();
		drawn0 = os->get_frames_drawn();
	}
	void TearDown() override {
		os->delete_main_loop();
	}

	// One frame that took p_usec of wall time.
	bool frame(uint64_t p_usec) {
		os->now += p_usec;
		return Main::iteration();
	}
};

TEST_F(FrameLoopTest, OneSecondFrameRunsExactlyEightFixedSteps) {
	EXPECT_FALSE(frame(1000000));
	EXPECT_EQ(loop->iterations, 8);
	EXPECT_EQ(os->ps()->steps - steps0, 8);
	EXPECT_EQ(os->ps2d()->steps - steps2d0, 8);
	EXPECT_EQ(os->get_fixed_step_count() - fixed0, 8u);
	EXPECT_EQ(loop->idles, 1);
	float slice = (float)(1.0 / 60.0);
	EXPECT_LT(Main::time_accum, slice);
	EXPECT_GE(Main::time_accum, 0.0f);
	EXPECT_FLOAT_EQ(loop->last_iteration_time, slice);
	// The idle step gets the elapsed time capped at eight slices.
	EXPECT_FLOAT_EQ(loop->last_idle_time, slice * 8);
	EXPECT_FALSE(os->is_in_fixed_step());
}

TEST_F(FrameLoopTest, FixedStepsNeedStrictlyMoreThanOneSlice) {
	float slice = (float)(1.0 / 60.0);
	struct Case {
		float accum;
		int steps;
	};
	const Case cases[] = {
		{ slice, 0 }, // exactly one slice: the test is strictly greater
		{ slice * 0.5f, 0 },
		{ 0.0f, 0 },
		{ slice * 1.5f, 1 },
		{ slice * 3.5f, 3 },
	};
	for (const Case &c : cases) {
		loop->iterations = 0;
		Main::time_accum = c.accum;
		Main::last_ticks = os->now; // no time passes in this frame
		Main::iteration();
		EXPECT_EQ(loop->iterations, c.steps) << c.accum;
	}
}

TEST_F(FrameLoopTest, TimeScaleScalesEveryStep) {
	os->set_time_scale(0.5);
	frame(50000);
	float slice = (float)(1.0 / 60.0);
	EXPECT_FLOAT_EQ(loop->last_iteration_time, slice * 0.5f);
	EXPECT_FLOAT_EQ(os->ps()->last_step, slice * 0.5f);
	EXPECT_FLOAT_EQ(loop->last_idle_time, 0.05f * 0.5f);
}

TEST_F(FrameLoopTest, QuitDuringAFixedStepStillRunsIdleDrawAndAudio) {
	loop->quit_at_iteration = 1;
	float accum_before = Main::time_accum;
	EXPECT_TRUE(frame(1000000));
	EXPECT_EQ(loop->iterations, 1);
	EXPECT_EQ(os->ps()->steps - steps0, 0); // the loop was left at once
	EXPECT_GT(Main::time_accum, accum_before); // that step's time was not consumed
	EXPECT_EQ(loop->idles, 1);
	EXPECT_EQ(os->vs()->draws - draws0, 1);
	EXPECT_EQ(os->get_frames_drawn() - drawn0, 1u);
	EXPECT_EQ(os->as()->updates - audio0, 1);
	EXPECT_EQ(os->get_idle_frame_count() - idle_frames0, 1u);
	EXPECT_FALSE(os->is_in_fixed_step());
}

TEST_F(FrameLoopTest, HeadlessFramesAreNotSlept) {
	for (int i = 0; i < 10; i++)
		frame(1000);
	EXPECT_TRUE(os->sleeps.empty());
	EXPECT_EQ(os->vs()->draws - draws0, 10);
}

TEST_F(FrameLoopTest, LowProcessorModeSleepsAndDrawsOnlyWhenNeeded) {
	struct Case {
		bool force;
		bool changed;
		int draws;
	};
	const Case cases[] = {
		{ false, false, 0 },
		{ false, true, 1 },
		{ true, false, 1 },
		{ true, true, 1 },
	};
	os->set_low_processor(true);
	for (const Case &c : cases) {
		int before = os->vs()->draws;
		uint64_t drawn_before = os->get_frames_drawn();
		os->sleeps.clear();
		os->vs()->changed = c.changed;
		if (c.force)
			Main::force_redraw();
		frame(1000);
		EXPECT_EQ(os->vs()->draws - before, c.draws) << c.force << c.changed;
		EXPECT_EQ(os->get_frames_drawn() - drawn_before, (uint64_t)c.draws);
		ASSERT_EQ(os->sleeps.size(), 1u);
		EXPECT_EQ(os->sleeps[0], 16600u);
		EXPECT_FALSE(Main::force_redraw_requested);
	}
	os->vs()->changed = false;
}

TEST_F(FrameLoopTest, FrameDelaySleepsEachFrame) {
	os->set_frame_delay(5);
	frame(1000);
	ASSERT_EQ(os->sleeps.size(), 1u);
	EXPECT_EQ(os->sleeps[0], 5000u);
}

TEST_F(FrameLoopTest, FrameRateCapSleepsToTheDeadlineAndClampsAfterAStall) {
	os->set_target_fps(30);
	// A 1 ms frame sleeps until the 33,333 us deadline.
	frame(1000);
	ASSERT_EQ(os->sleeps.size(), 1u);
	EXPECT_EQ(os->sleeps[0], 32333u);
	EXPECT_EQ(os->now, 33333u);
	EXPECT_EQ(Main::target_ticks, 33333u);

	// A 1 s stall: no sleep, and the deadline is pulled up to one step
	// behind the clock.
	os->sleeps.clear();
	frame(1000000);
	EXPECT_TRUE(os->sleeps.empty());
	EXPECT_EQ(Main::target_ticks, os->now - 33333);

	// So exactly one frame is hurried...
	frame(1000);
	EXPECT_TRUE(os->sleeps.empty());
	// ...and the next sleeps again to its deadline.
	frame(1000);
	ASSERT_EQ(os->sleeps.size(), 1u);
	EXPECT_EQ(os->now, Main::target_ticks);
}

TEST_F(FrameLoopTest, TargetFpsClampsNegativesToZero) {
	os->set_target_fps(-5);
	EXPECT_EQ(os->get_target_fps(), 0.0f);
	frame(1000);
	EXPECT_TRUE(os->sleeps.empty());
}

TEST_F(FrameLoopTest, OncePerSecondReportSetsFramesPerSecondAndProcessTimes) {
	for (int i = 0; i < 40; i++)
		frame(25000); // 40 frames in one second
	EXPECT_EQ(Main::frames, 40u);
	frame(25000); // the wall time passes one second in this frame
	EXPECT_FLOAT_EQ(os->get_frames_per_second(), 41.0f);
	EXPECT_EQ(Main::frames, 0u);
	EXPECT_EQ(Main::frame, 25000u);
	EXPECT_FLOAT_EQ(Performance::get_singleton()->get_monitor(Performance::TIME_FPS), 41.0f);
}

TEST_F(FrameLoopTest, FramesAllocateNothingOutsideTheReport) {
	frame(1000); // first frame: nothing warm-up related is left to allocate
	uint64_t before = Memory::get_alloc_count();
	for (int i = 0; i < 200; i++)
		frame(2000);
	EXPECT_EQ(Memory::get_alloc_count(), before);
}

TEST_F(FrameLoopTest, ZeroIterationsPerSecondIsClampedToOne) {
	os->set_iterations_per_second(0);
	EXPECT_EQ(os->get_iterations_per_second(), 1);
	os->set_iterations_per_second(-3);
	EXPECT_EQ(os->get_iterations_per_second(), 1);
	// Eight one-second slices cap the step; a 3 s frame runs two steps.
	frame(3000000);
	EXPECT_EQ(loop->iterations, 2);
}

TEST_F(FrameLoopTest, DeferredWorkQueuedByEachStepRunsWithinTheFrame) {
	loop->defer_from_steps = true;
	os->ps()->notify = loop;
	os->ps()->notification = CountingMainLoop::NOTIFICATION_TEST_DEFERRED;
	frame(60000); // three fixed steps and the idle step
	os->ps()->notify = nullptr;
	ASSERT_EQ(loop->iterations, 3);
	// What the main loop and the physics step of each fixed step queued was
	// delivered before the next fixed step began, and the idle step's before
	// the frame ended.
	EXPECT_EQ(loop->deferred_seen_at_iteration, 4);
	EXPECT_EQ(loop->deferred_seen, 7);
}
