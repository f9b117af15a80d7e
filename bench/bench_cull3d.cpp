// Camera culling of 10,000 instances and moving 1,000 of them per frame, each
// against a brute-force frustum test of the same instances in the same run.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/bench_pair.h"
#include "core/math/camera_matrix.h"
#include "servers/visual/scene_octree.h"

namespace {

// Holds one random scene twice, as boxes in a plain array and as entries in an octree, together
// with the frustum planes of a fixed camera. cull() asks the octree and brute_force() tests each
// box against the same planes, and both write to the shared result array. The benchmarks time one
// against the other, at rest and with a tenth of the boxes moving. Whoever moves a box must update
// both boxes and the octree, or the two answers drift apart.
struct World {
	SceneOctree octree;
	std::vector<AABB> boxes;
	std::vector<SceneOctree::ID> ids;
	std::vector<void *> result;
	std::vector<Plane> planes;
	// The fixed seed gives every World the same boxes on each run of one build.
	std::mt19937 gen{ 42 };

	float f(float a, float b) { return std::uniform_real_distribution<float>(a, b)(gen); }
	AABB random_box() {
		Vector3 size(f(0.2f, 3), f(0.2f, 3), f(0.2f, 3));
		return AABB(Vector3(f(-250, 250), f(-20, 20), f(-250, 250)), size);
	}

	explicit World(int p_count) {
		// Sized for all instances, so neither test can run out of room even if everything is
		// visible.
		result.resize(p_count);
		for (int i = 0; i < p_count; i++) {
			boxes.push_back(random_box());
			// The stored pointer is the index plus one, which keeps instance 0 from being null;
			// brute_force() writes the same values.
			ids.push_back(octree.create((void *)(uintptr_t)(i + 1), boxes[i], 2, 0));
		}
		// A camera over the scene: 65 degrees, 0.1 to 100, 16:9.
		CameraMatrix cm;
		cm.set_perspective(65, 16.0f / 9.0f, 0.1f, 100, true);
		Transform t;
		t.set_look_at(Vector3(0, 10, 0), Vector3(60, 0, 40), Vector3(0, 1, 0));
		Vector<Plane> p = cm.get_projection_planes(t);
		for (int i = 0; i < p.size(); i++)
			planes.push_back(p[i]);
	}

	int cull() { return octree.cull_convex(planes.data(), (int)planes.size(), result.data(), (int)result.size()); }
	int brute_force() { return brute_force(boxes); }
	// Takes the boxes as a parameter so that BM_Move1000 can test its own moved copy.
	int brute_force(const std::vector<AABB> &p_boxes) {
		int n = 0;
		for (size_t i = 0; i < p_boxes.size(); i++) {
			if (p_boxes[i].intersects_convex_shape(planes.data(), (int)planes.size()))
				result[n++] = (void *)(uintptr_t)(i + 1);
		}
		return n;
	}
};

void BM_Cull10000(benchmark::State &state) {
	World w(10000);
	// Compares the number of visible instances once, before any timing.
	int a = w.cull(), b = w.brute_force();
	if (a != b)
		state.SkipWithError("the octree and the brute force disagree");
	state.counters["visible"] = a;
	vx_bench_pair(
			state, 50, [&] { benchmark::DoNotOptimize(w.cull()); }, [&] { benchmark::DoNotOptimize(w.brute_force()); });
}
BENCHMARK(BM_Cull10000)->Unit(benchmark::kMicrosecond);

// 1,000 of 10,000 instances moved a little (as moving objects do each
// frame), then the camera culled; the baseline moves the same boxes in a
// plain array and tests all of them.
void BM_Move1000(benchmark::State &state) {
	World w(10000);
	std::vector<Vector3> step(1000);
	for (int i = 0; i < 1000; i++)
		step[i] = Vector3(w.f(-0.5f, 0.5f), w.f(-0.2f, 0.2f), w.f(-0.5f, 0.5f));
	// Each side counts its own frames, so its direction alternates however the two are
	// interleaved.
	int frame = 0, plain_frame = 0;
	// A separate copy, so the baseline's moves do not disturb the boxes that mirror the octree.
	std::vector<AABB> plain = w.boxes;
	vx_bench_pair_n(
			state, 1,
			[&](int) {
				// Even frames add the step and odd ones take it back: a box at 10 with a step of
				// 0.5 goes to 10.5, then back to 10. The scene stays much the same however many
				// iterations run.
				float sign = (frame++ & 1) ? -1.0f : 1.0f;
				for (int i = 0; i < 1000; i++) {
					// Picks every tenth instance, 0 to 9990, so the moves are spread over the
					// whole scene.
					AABB &b = w.boxes[i * 10];
					b.pos += step[i] * sign;
					w.octree.move(w.ids[i * 10], b);
				}
				benchmark::DoNotOptimize(w.cull());
			},
			[&](int) {
				float sign = (plain_frame++ & 1) ? -1.0f : 1.0f;
				for (int i = 0; i < 1000; i++)
					plain[i * 10].pos += step[i] * sign;
				benchmark::DoNotOptimize(w.brute_force(plain));
			});
}
BENCHMARK(BM_Move1000)->Unit(benchmark::kMicrosecond);

// The moves alone (the per-frame re-insertion cost).
void BM_MoveOnly1000(benchmark::State &state) {
	World w(10000);
	std::vector<Vector3> step(1000);
	for (int i = 0; i < 1000; i++)
		step[i] = Vector3(w.f(-0.5f, 0.5f), w.f(-0.2f, 0.2f), w.f(-0.5f, 0.5f));
	int frame = 0, plain_frame = 0;
	std::vector<AABB> plain = w.boxes;
	vx_bench_pair_n(
			state, 1,
			[&](int) {
				float sign = (frame++ & 1) ? -1.0f : 1.0f;
				for (int i = 0; i < 1000; i++) {
					AABB &b = w.boxes[i * 10];
					b.pos += step[i] * sign;
					w.octree.move(w.ids[i * 10], b);
				}
			},
			[&](int) {
				float sign = (plain_frame++ & 1) ? -1.0f : 1.0f;
				for (int i = 0; i < 1000; i++)
					plain[i * 10].pos += step[i] * sign;
				// The baseline is just 1,000 additions, so the comparison shows what keeping the
				// octree current costs.
				benchmark::DoNotOptimize(plain.data());
			});
}
BENCHMARK(BM_MoveOnly1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
