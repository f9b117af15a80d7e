/*
 * Checks what the Performance singleton reports for its monitors: their names, its answers to
 * indices outside the enum, and a sample of values. The tests take the singleton as already made
 * and share it, so the times one of them sets stay set afterwards.
 */
#include <gtest/gtest.h>

#include "core/os/memory.h"
#include "main/performance.h"
#include "tests/harness/error_capture.h"
#include "tests/main/test_os.h"

TEST(PerformanceTest, MonitorNames) {
	// Indexed by the Monitor enum value: a monitor added or moved needs its name at the same
	// position here, spelled exactly as reported.
	const char *names[Performance::MONITOR_MAX] = {
		"time/fps", "time/process", "time/fixed_process", "memory/static", "memory/dynamic",
		"memory/static_max", "memory/dynamic_max", "memory/msg_buf_max", "object/objects",
		"object/resources", "object/nodes", "raster/objects_drawn", "raster/vertices_drawn",
		"raster/mat_changes", "raster/shader_changes", "raster/surface_changes", "raster/draw_calls",
		"video/video_mem", "video/texure_mem", "video/vertex_mem", "video/video_mem_max",
		"physics_2d/active_objects", "physics_2d/collision_pairs", "physics_2d/islands",
		"physics_3d/active_objects", "physics_3d/collision_pairs", "physics_3d/islands",
		"render_3d/instances_culled", "render_3d/instances_drawn", "render_3d/lights",
		"render_3d/lights_per_instance"
	};
	Performance *p = Performance::get_singleton();
	for (int i = 0; i < Performance::MONITOR_MAX; i++)
		EXPECT_TRUE(p->get_monitor_name((Performance::Monitor)i) == names[i]) << i;
}

TEST(PerformanceTest, OutOfRangeMonitors) {
	Performance *p = Performance::get_singleton();
	// Must exist before the first bad call so that the error it raises is caught.
	ErrorCapture capture;
	EXPECT_TRUE(p->get_monitor_name(Performance::MONITOR_MAX).empty());
	// Read before the get_monitor calls below, which may report errors of their own.
	EXPECT_EQ(capture.last(), "Index p_monitor out of size (MONITOR_MAX).");
	EXPECT_EQ(p->get_monitor(Performance::MONITOR_MAX), 0.0f);
	// The other end of the range: -1 lies just below the first index, as MONITOR_MAX lies just
	// past the last.
	EXPECT_EQ(p->get_monitor((Performance::Monitor)-1), 0.0f);
}

TEST(PerformanceTest, MonitorValues) {
	Performance *p = Performance::get_singleton();
	// Two different values, so that swapping the two times would fail the test.
	p->set_process_time(0.25f);
	p->set_fixed_process_time(0.125f);
	EXPECT_FLOAT_EQ(p->get_monitor(Performance::TIME_PROCESS), 0.25f);
	EXPECT_FLOAT_EQ(p->get_monitor(Performance::TIME_FIXED_PROCESS), 0.125f);
	EXPECT_GT(p->get_monitor(Performance::MEMORY_STATIC), 0.0f);
	// The peak may equal the current figure but never be below it.
	EXPECT_GE(p->get_monitor(Performance::MEMORY_STATIC_MAX), p->get_monitor(Performance::MEMORY_STATIC));
	EXPECT_GT(p->get_monitor(Performance::OBJECT_COUNT), 0.0f); // at least the servers and Globals
	// Nothing is drawn or simulated by the no-window servers.
	for (int m = Performance::RENDER_OBJECTS_IN_FRAME; m <= Performance::PHYSICS_3D_ISLAND_COUNT; m++)
		EXPECT_EQ(p->get_monitor((Performance::Monitor)m), 0.0f) << m;
}
