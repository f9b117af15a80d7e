#include "tests/physics2d/physics2d_test.h"

#include <map>
#include <set>

#include "core/globals.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"

// The hash grid against an O(n^2) reference. The grid never touches its
// owners, so stand-in addresses serve as owners; the subindex names the box.

namespace {

struct PairLog {
	std::set<std::pair<int, int>> live;
	int bad_pairs = 0; // reported twice
	int bad_unpairs = 0; // reported without a pair
	int order_errors = 0; // user data of another pair handed back

	static std::pair<int, int> key(int a, int b) { return a < b ? std::make_pair(a, b) : std::make_pair(b, a); }

	static void *pair(CollisionObject2DSW *A, int sa, CollisionObject2DSW *B, int sb, void *ud) {
		PairLog *log = static_cast<PairLog *>(ud);
		auto k = key(sa, sb);
		if (log->live.count(k))
			log->bad_pairs++;
		log->live.insert(k);
		return (void *)(intptr_t)(k.first * 100000 + k.second + 1);
	}
	static void unpair(CollisionObject2DSW *A, int sa, CollisionObject2DSW *B, int sb, void *data, void *ud) {
		PairLog *log = static_cast<PairLog *>(ud);
		auto k = key(sa, sb);
		if (!log->live.count(k))
			log->bad_unpairs++;
		if ((intptr_t)data != (intptr_t)(k.first * 100000 + k.second + 1))
			log->order_errors++;
		log->live.erase(k);
	}
};

struct Box {
	bool alive = false;
	BroadPhase2DSW::ID id = 0;
	int owner = 0;
	bool is_static = false;
	Rect2 rect;
};

char owner_storage[4096];

CollisionObject2DSW *owner_ptr(int p_owner) {
	return reinterpret_cast<CollisionObject2DSW *>(&owner_storage[p_owner]);
}

std::set<std::pair<int, int>> reference_pairs(const std::vector<Box> &boxes) {
	std::set<std::pair<int, int>> r;
	for (size_t i = 0; i < boxes.size(); i++) {
		const Box &a = boxes[i];
		if (!a.alive || a.rect == Rect2())
			continue;
		for (size_t j = i + 1; j < boxes.size(); j++) {
			const Box &b = boxes[j];
			if (!b.alive || b.rect == Rect2())
				continue;
			if (a.owner == b.owner || (a.is_static && b.is_static))
				continue;
			if (a.rect.intersects(b.rect))
				r.insert({ (int)i, (int)j });
		}
	}
	return r;
}

Rect2 random_box(TestRng &rng, real_t p_world) {
	real_t r = rng.unit();
	Vector2 size;
	if (r < 0.02)
		size = Vector2(rng.range(2000, 5000), rng.range(2000, 5000)); // large
	else if (r < 0.05)
		size = Vector2(rng.range(0.01, 0.5), rng.range(100, 900)); // thin
	else
		size = Vector2(rng.range(1, 80), rng.range(1, 80));
	return Rect2(rng.range(-p_world, p_world), rng.range(-p_world, p_world), size.x, size.y);
}

} // namespace

TEST(Physics2DBroadPhase, PairsMatchReferenceWhileBoxesMoveGrowAndLeave) {
	for (int config = 0; config < 3; config++) {
		const real_t cell_sizes[] = { 32, 128, 7 };
		BroadPhase2DHashGrid bp(cell_sizes[config], 97, 64);
		PairLog log;
		bp.set_pair_callback(PairLog::pair, &log);
		bp.set_unpair_callback(PairLog::unpair, &log);

		TestRng rng(100 + config);
		std::vector<Box> boxes(400);
		const real_t world = 600;

		auto add = [&](int i) {
			Box &b = boxes[i];
			b.alive = true;
			b.owner = rng.unit() < 0.2 ? rng.irange(0, 50) : 100 + i; // some share an owner
			b.id = bp.create(owner_ptr(b.owner), i);
			b.is_static = rng.unit() < 0.25;
			bp.set_static(b.id, b.is_static);
			b.rect = random_box(rng, world);
			bp.move(b.id, b.rect);
		};

		for (int i = 0; i < (int)boxes.size(); i++)
			add(i);

		for (int step = 0; step < 60; step++) {
			for (int i = 0; i < (int)boxes.size(); i++) {
				Box &b = boxes[i];
				real_t r = rng.unit();
				if (!b.alive) {
					if (r < 0.3)
						add(i);
					continue;
				}
				if (r < 0.5) {
					// A small move (often within the same cells).
					b.rect.pos += Vector2(rng.range(-3, 3), rng.range(-3, 3));
				} else if (r < 0.6) {
					b.rect = random_box(rng, world); // a jump, maybe into a large box
				} else if (r < 0.65) {
					b.rect = b.rect.grow(rng.range(0, 30)); // grows
				} else if (r < 0.68) {
					bp.remove(b.id); // leaves
					b.alive = false;
					continue;
				} else if (r < 0.70) {
					b.is_static = !b.is_static;
					bp.set_static(b.id, b.is_static);
					continue;
				} else if (r < 0.71) {
					b.rect = Rect2(); // taken out of the grid
				} else {
					continue;
				}
				bp.move(b.id, b.rect);
			}

			EXPECT_EQ(log.bad_pairs, 0);
			EXPECT_EQ(log.bad_unpairs, 0);
			EXPECT_EQ(log.order_errors, 0);
			std::set<std::pair<int, int>> ref = reference_pairs(boxes);
			if (log.live != ref) {
				std::string diff;
				for (auto &k : ref)
					if (!log.live.count(k))
						diff += " missing " + std::to_string(k.first) + "-" + std::to_string(k.second);
				for (auto &k : log.live)
					if (!ref.count(k))
						diff += " extra " + std::to_string(k.first) + "-" + std::to_string(k.second);
				FAIL() << "config " << config << " step " << step << diff;
			}
			if (step == 59)
				EXPECT_GT(ref.size(), 50u);
		}

		// Culls against the reference.
		for (int q = 0; q < 200; q++) {
			Rect2 box = random_box(rng, world);
			CollisionObject2DSW *res[2048];
			int sub[2048];
			int n = bp.cull_aabb(box, res, 2048, sub);
			std::set<int> got(sub, sub + n);
			EXPECT_EQ((int)got.size(), n); // each once
			std::set<int> expected;
			for (int i = 0; i < (int)boxes.size(); i++) {
				if (boxes[i].alive && boxes[i].rect != Rect2() && box.intersects(boxes[i].rect))
					expected.insert(i);
			}
			EXPECT_EQ(got, expected);

			Vector2 from(rng.range(-world, world), rng.range(-world, world));
			Vector2 to = rng.unit() < 0.2 ? Vector2(from.x, rng.range(-world, world)) : Vector2(rng.range(-world, world), rng.range(-world, world));
			n = bp.cull_segment(from, to, res, 2048, sub);
			got = std::set<int>(sub, sub + n);
			EXPECT_EQ((int)got.size(), n);
			expected.clear();
			for (int i = 0; i < (int)boxes.size(); i++) {
				if (boxes[i].alive && boxes[i].rect != Rect2() && boxes[i].rect.intersects_segment(from, to))
					expected.insert(i);
			}
			EXPECT_EQ(got, expected);
		}

		// A cull stops at its maximum.
		CollisionObject2DSW *res[8];
		EXPECT_EQ(bp.cull_aabb(Rect2(-1e4, -1e4, 2e4, 2e4), res, 8), 8);
		EXPECT_EQ(bp.cull_aabb(Rect2(-1e4, -1e4, 2e4, 2e4), res, 0), 0);

		for (Box &b : boxes) {
			if (b.alive)
				bp.remove(b.id);
		}
		EXPECT_TRUE(log.live.empty());
		EXPECT_EQ(bp.get_cell_count(), 0);
		EXPECT_EQ(bp.get_element_count(), 0);
	}
}

// Hundreds of small boxes to a cell: every element has hundreds of pairs
// (more than one block of the pair check), records and slots are reused as
// boxes leave and come back, and two grids fed the same operations report
// the same pairs in the same order.
TEST(Physics2DBroadPhase, CrowdedCellsMatchReferenceAndRepeat) {
	std::vector<std::string> sequences[2];
	for (int run = 0; run < 2; run++) {
		BroadPhase2DHashGrid bp(128, 97, 64);
		PairLog log;
		struct Recorder {
			PairLog *log;
			std::vector<std::string> *seq;
			static void *pair(CollisionObject2DSW *A, int sa, CollisionObject2DSW *B, int sb, void *ud) {
				Recorder *r = static_cast<Recorder *>(ud);
				r->seq->push_back("+" + std::to_string(sa) + "-" + std::to_string(sb));
				return PairLog::pair(A, sa, B, sb, r->log);
			}
			static void unpair(CollisionObject2DSW *A, int sa, CollisionObject2DSW *B, int sb, void *data, void *ud) {
				Recorder *r = static_cast<Recorder *>(ud);
				r->seq->push_back("-" + std::to_string(sa) + "-" + std::to_string(sb));
				PairLog::unpair(A, sa, B, sb, data, r->log);
			}
		} rec = { &log, &sequences[run] };
		bp.set_pair_callback(Recorder::pair, &rec);
		bp.set_unpair_callback(Recorder::unpair, &rec);

		TestRng rng(7);
		std::vector<Box> boxes(600);
		const real_t world = 150; // a 300 px square: about 4 cells
		auto add = [&](int i) {
			Box &b = boxes[i];
			b.alive = true;
			b.owner = 100 + i;
			b.id = bp.create(owner_ptr(b.owner), i);
			b.is_static = i % 10 == 0;
			bp.set_static(b.id, b.is_static);
			b.rect = Rect2(rng.range(-world, world), rng.range(-world, world), rng.range(3, 12), rng.range(3, 12));
			bp.move(b.id, b.rect);
		};
		for (int i = 0; i < (int)boxes.size(); i++)
			add(i);

		for (int step = 0; step < 40; step++) {
			for (int i = 0; i < (int)boxes.size(); i++) {
				Box &b = boxes[i];
				real_t r = rng.unit();
				if (!b.alive) {
					if (r < 0.5)
						add(i);
					continue;
				}
				if (r < 0.7) {
					b.rect.pos += Vector2(rng.range(-8, 8), rng.range(-8, 8));
				} else if (r < 0.72) {
					bp.remove(b.id);
					b.alive = false;
					continue;
				} else if (r < 0.73) {
					b.is_static = !b.is_static;
					bp.set_static(b.id, b.is_static);
					continue;
				} else if (r < 0.735) {
					b.rect = Rect2(-3000, -3000, 6000, 6000); // large for a while
				} else {
					continue;
				}
				bp.move(b.id, b.rect);
			}
			ASSERT_EQ(log.bad_pairs, 0);
			ASSERT_EQ(log.bad_unpairs, 0);
			ASSERT_EQ(log.order_errors, 0);
			ASSERT_TRUE(log.live == reference_pairs(boxes)) << "step " << step;
		}
		EXPECT_GT(log.live.size(), 500u);

		for (Box &b : boxes) {
			if (b.alive)
				bp.remove(b.id);
		}
		EXPECT_TRUE(log.live.empty());
		EXPECT_EQ(bp.get_cell_count(), 0);
	}
	EXPECT_GT(sequences[0].size(), 1000u);
	EXPECT_TRUE(sequences[0] == sequences[1]);
}

TEST(Physics2DBroadPhase, EdgeCases) {
	BroadPhase2DHashGrid bp(128, 4096, 512);
	PairLog log;
	bp.set_pair_callback(PairLog::pair, &log);
	bp.set_unpair_callback(PairLog::unpair, &log);

	BroadPhase2DSW::ID a = bp.create(owner_ptr(1), 0);
	BroadPhase2DSW::ID b = bp.create(owner_ptr(2), 1);
	BroadPhase2DSW::ID c = bp.create(owner_ptr(2), 2);
	EXPECT_EQ(a, 1u); // ids start at 1

	// Sharing an edge exactly is not overlapping; any overlap is.
	bp.move(a, Rect2(0, 0, 10, 10));
	bp.move(b, Rect2(10, 0, 10, 10));
	EXPECT_TRUE(log.live.empty());
	bp.move(b, Rect2(9.999, 0, 10, 10));
	EXPECT_EQ(log.live.size(), 1u);

	// Two shapes of the same object never pair.
	bp.move(c, Rect2(9.999, 0, 10, 10));
	EXPECT_EQ(log.live.size(), 2u);
	EXPECT_FALSE(log.live.count({ 1, 2 }));

	// A box of more than 512 cells in surface is large: it covers no cells.
	int cells = bp.get_cell_count();
	BroadPhase2DSW::ID big = bp.create(owner_ptr(3), 3);
	bp.move(big, Rect2(-1000, -1000, 2900, 2900)); // 22.7 cells a side
	EXPECT_EQ(bp.get_large_element_count(), 1);
	EXPECT_EQ(bp.get_cell_count(), cells);
	EXPECT_EQ(log.live.size(), 5u);

	// Huge and far-away boxes neither stall nor break the pairs.
	BroadPhase2DSW::ID huge = bp.create(owner_ptr(4), 4);
	bp.move(huge, Rect2(-1e9, -1e9, 2e9, 2e9));
	BroadPhase2DSW::ID far = bp.create(owner_ptr(5), 5);
	bp.move(far, Rect2(1e12, 1e12, 1e6, 1e6));
	BroadPhase2DSW::ID thin = bp.create(owner_ptr(6), 6);
	bp.move(thin, Rect2(0, -1e8, 0.01, 2e8)); // a small surface over millions of cells
	EXPECT_EQ(bp.get_large_element_count(), 4);
	EXPECT_FALSE(log.live.count({ 4, 5 }));
	EXPECT_TRUE(log.live.count({ 0, 6 }));
	CollisionObject2DSW *res[64];
	int sub[64];
	EXPECT_EQ(bp.cull_segment(Vector2(-1e15, -1e15), Vector2(1e15, 1e15), res, 64, sub), 7);
	EXPECT_EQ(bp.cull_aabb(Rect2(-1e20, -1e20, 2e20, 2e20), res, 64, sub), 7);

	// Culls: nothing for a zero-length segment, a vertical one still walks.
	EXPECT_EQ(bp.cull_segment(Vector2(5, 5), Vector2(5, 5), res, 64), 0);
	bp.remove(big);
	bp.remove(huge);
	bp.remove(thin);
	EXPECT_EQ(bp.cull_segment(Vector2(5, -500), Vector2(5, 500), res, 64, sub), 1);
	EXPECT_EQ(sub[0], 0);

	// Non-finite boxes and unknown ids are refused.
	{
		ErrorCapture ec;
		bp.move(a, Rect2(NAN, 0, 1, 1));
		EXPECT_EQ(ec.count(), 1u);
		bp.move(9999, Rect2(0, 0, 1, 1));
		EXPECT_TRUE(ec.has("Condition ' !E ' is true."));
		bp.remove(9999);
		bp.set_static(9999, true);
		EXPECT_EQ(ec.count(), 4u);
		EXPECT_EQ(bp.cull_aabb(Rect2(NAN, 0, 1, 1), res, 64), 0);
	}

	// Static elements never pair with each other.
	bp.set_static(a, true);
	bp.set_static(b, true);
	bp.set_static(c, true);
	EXPECT_TRUE(log.live.empty());
	bp.set_static(b, false);
	EXPECT_EQ(log.live.size(), 1u);

	bp.remove(a);
	bp.remove(b);
	bp.remove(c);
	bp.remove(far);
	EXPECT_TRUE(log.live.empty());
	EXPECT_EQ(bp.get_large_element_count(), 0);
}

TEST(Physics2DBroadPhase, SettingsAreClamped) {
	BroadPhase2DHashGrid zero(0, 0, 0);
	EXPECT_GE(zero.get_cell_size(), 1);
	EXPECT_GE(zero.get_hash_table_size(), 16u);
	BroadPhase2DHashGrid nan(NAN, -5, -5);
	EXPECT_GE(nan.get_cell_size(), 1);

	// Boxes in a grid of unit cells still pair, through large elements.
	PairLog log;
	zero.set_pair_callback(PairLog::pair, &log);
	zero.set_unpair_callback(PairLog::unpair, &log);
	BroadPhase2DSW::ID a = zero.create(owner_ptr(1), 0);
	BroadPhase2DSW::ID b = zero.create(owner_ptr(2), 1);
	zero.move(a, Rect2(0, 0, 500, 500));
	zero.move(b, Rect2(400, 400, 500, 500));
	EXPECT_EQ(log.live.size(), 1u);
	zero.remove(a);
	zero.remove(b);

	// The default grid reads the settings, with the documented defaults.
	BroadPhase2DHashGrid def;
	EXPECT_EQ(def.get_cell_size(), 128);
	EXPECT_EQ(def.get_hash_table_size(), Math::larger_prime(4096));
	EXPECT_EQ((int)Globals::get_singleton()->get("physics_2d/cell_size"), 128);
	EXPECT_EQ((int)Globals::get_singleton()->get("physics_2d/large_object_surface_treshold_in_cells"), 512);
}
