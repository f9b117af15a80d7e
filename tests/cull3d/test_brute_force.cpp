/*
 * Checks the octree's results against plain loops over all instances or elements, on scenes made
 * from fixed seeds. The first test keeps a map of models beside the server, applies the same
 * random changes to both and compares the drawn ids. The second does so for box, segment and
 * convex queries on an unchanging scene, and the third drives the octree directly and compares its
 * live pairs. A change made on one side must be made on the other too, or the comparison fails.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/math/camera_matrix.h"
#include "tests/cull3d/cull3d_test.h"

// Random scenes culled by the octree against a test of every instance's
// world bounds with the camera's six planes and the layer masks, for random
// cameras, after random moves, resizes and removals.

namespace {

// The test's own record of one instance. The defaults for layers and visible have to match those
// of a new server instance, because some instances are added without setting them.
struct Model {
	RID instance, mesh;
	AABB aabb;
	Transform xform;
	uint32_t layers = 1;
	bool visible = true;
};

struct Rng {
	std::mt19937 gen;
	explicit Rng(uint32_t p_seed) :
			gen(p_seed) {}
	float f(float a, float b) { return std::uniform_real_distribution<float>(a, b)(gen); }
	// Both bounds are included, so i(0, 3) == 0 holds one time in four.
	int i(int a, int b) { return std::uniform_int_distribution<int>(a, b)(gen); }
	Vector3 v(float a, float b) { return Vector3(f(a, b), f(a, b), f(a, b)); }
};

struct CameraSetup {
	bool ortho;
	float fov_or_size, znear, zfar;
	bool vaspect;
	Transform xform;
	uint32_t layers;
};

// One transform in three is rotated, and one in four of those is also scaled, about one in twelve
// overall; the rest only move.
Transform random_xform(Rng &p_rng, float p_extent) {
	Transform t;
	if (p_rng.i(0, 2) == 0) {
		t.basis.rotate(p_rng.v(-1, 1).normalized(), p_rng.f(0, 6.28f));
		if (p_rng.i(0, 3) == 0)
			t.basis.scale(Vector3(p_rng.f(0.5f, 2), p_rng.f(0.5f, 2), p_rng.f(0.5f, 2)));
	}
	t.origin = p_rng.v(-p_extent, p_extent);
	return t;
}

AABB random_aabb(Rng &p_rng) {
	Vector3 size(p_rng.f(0.05f, 6), p_rng.f(0.05f, 6), p_rng.f(0.05f, 6));
	// The box is shifted back by a fraction of its size, so it holds its local origin: a size of 4
	// and a fraction of 0.25 give -1 to 3 on that axis.
	return AABB(-size * p_rng.f(0, 1), size);
}

CameraSetup random_camera(Rng &p_rng) {
	CameraSetup c;
	c.ortho = p_rng.i(0, 3) == 0;
	// One field serves both kinds of camera: a view size of 5 to 60 for orthogonal ones, or an
	// angle of 20 to 110 degrees.
	c.fov_or_size = c.ortho ? p_rng.f(5, 60) : p_rng.f(20, 110);
	c.znear = p_rng.f(0.05f, 2);
	c.zfar = c.znear + p_rng.f(5, 150);
	c.vaspect = p_rng.i(0, 1) == 1;
	Vector3 eye = p_rng.v(-70, 70);
	Vector3 target = p_rng.v(-30, 30);
	// With the eye almost on the target there is no steady view direction, so the target is set at
	// a fixed offset from the eye.
	if ((target - eye).length() < 1)
		target = eye + Vector3(1, 0.3f, 0.2f);
	// An up vector nearly parallel to the view gives no usable basis. Beyond 0.95, about 18
	// degrees from the vertical, X takes the place of Y.
	Vector3 up = Math::abs((target - eye).normalized().y) > 0.95f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
	c.xform.set_look_at(eye, target, up);
	// Instances use the bits 1, 2 and 4, so 5 sees the first and third, 6 the second and third,
	// and the full mask sees them all.
	const uint32_t layer_table[] = { 0xFFFFFFFF, 1, 2, 5, 6 };
	c.layers = layer_table[p_rng.i(0, 4)];
	return c;
}

// The reference answer: an instance counts if it is visible, shares a layer bit with the camera
// and has world bounds that meet the frustum. The width and height must be those of the viewport,
// since the aspect is worked out here and apply_camera does not pass one.
std::set<uint32_t> brute_force(const std::map<uint32_t, Model> &p_models, const CameraSetup &p_cam, int p_width, int p_height) {
	CameraMatrix cm;
	float aspect = p_width / (float)p_height;
	if (p_cam.ortho)
		cm.set_orthogonal(p_cam.fov_or_size, aspect, p_cam.znear, p_cam.zfar, p_cam.vaspect);
	else
		cm.set_perspective(p_cam.fov_or_size, aspect, p_cam.znear, p_cam.zfar, p_cam.vaspect);
	Vector<Plane> planes = cm.get_projection_planes(p_cam.xform.orthonormalized());
	std::set<uint32_t> out;
	for (const auto &kv : p_models) {
		const Model &m = kv.second;
		if (!m.visible || !(m.layers & p_cam.layers))
			continue;
		// The bounds of the transformed box are tested, not the rotated box itself; a tighter test
		// would leave out instances that the server is expected to draw.
		AABB world = m.xform.xform(m.aabb);
		if (world.intersects_convex_shape(planes.ptr(), planes.size()))
			out.insert(kv.first);
	}
	return out;
}

void apply_camera(VisualServer *p_vs, RID p_camera, const CameraSetup &p_cam) {
	if (p_cam.ortho)
		p_vs->camera_set_orthogonal(p_camera, p_cam.fov_or_size, p_cam.znear, p_cam.zfar);
	else
		p_vs->camera_set_perspective(p_camera, p_cam.fov_or_size, p_cam.znear, p_cam.zfar);
	p_vs->camera_set_use_vertical_aspect(p_camera, p_cam.vaspect);
	p_vs->camera_set_transform(p_camera, p_cam.xform);
	p_vs->camera_set_visible_layers(p_camera, p_cam.layers);
}

} // namespace

TEST(Cull3DBruteForce, RandomScenesCullExactlyTheInstancesInTheFrustumAndLayers) {
	struct Case {
		uint32_t seed;
		int instances;
		float extent; // instances are placed in a cube of this half size
		int rounds;
	};
	const Case cases[] = {
		{ 1, 300, 40, 12 },
		{ 2, 800, 60, 10 },
		{ 3, 150, 8, 12 }, // crowded: many overlaps in few octants
		{ 4, 500, 200, 10 }, // spread out: the root grows
	};
	for (const Case &c : cases) {
		SCOPED_TRACE("seed " + std::to_string(c.seed));
		Rng rng(c.seed);
		Scene3D s(160, 90);
		VisualServer *vs = s.vs;
		std::map<uint32_t, Model> models;
		for (int i = 0; i < c.instances; i++) {
			Model m;
			m.aabb = random_aabb(rng);
			m.xform = random_xform(rng, c.extent);
			m.instance = s.add_mesh_instance(m.aabb, m.xform, &m.mesh);
			m.layers = 1u << rng.i(0, 2);
			vs->instance_set_layer_mask(m.instance, m.layers);
			models[m.instance.get_id()] = m;
		}
		// Guards against empty sets agreeing with empty sets. Seed 1 makes 12 * 4 = 48
		// comparisons, so more than 12 must expect something.
		int compared = 0, nonempty = 0;
		for (int round = 0; round < c.rounds; round++) {
			for (int k = 0; k < 4; k++) {
				CameraSetup cam = random_camera(rng);
				apply_camera(vs, s.camera, cam);
				std::set<uint32_t> expected = brute_force(models, cam, 160, 90);
				std::set<uint32_t> got = s.drawn();
				// Round 0 compares the fresh scene, and later rounds compare what the changes of
				// the round before left.
				ASSERT_EQ(got, expected) << "round " << round << " camera " << k;
				compared++;
				if (!expected.empty())
					nonempty++;
			}
			// Random changes, several per instance in one frame for some.
			for (int k = 0; k < c.instances / 4; k++) {
				auto it = models.begin();
				std::advance(it, rng.i(0, (int)models.size() - 1));
				Model &m = it->second;
				// Ten equal outcomes: resize, removal, layer and visibility take one each, and
				// moves take the other six.
				switch (rng.i(0, 9)) {
					case 0: // resize through the mesh
						m.aabb = random_aabb(rng);
						vs->mesh_set_custom_aabb(m.mesh, m.aabb);
						break;
					case 1: // removal
						vs->free(m.instance);
						vs->free(m.mesh);
						// This ends the life of m, which refers into the erased entry, so the
						// handles are freed first.
						models.erase(it);
						break;
					case 2:
						m.layers = 1u << rng.i(0, 2);
						vs->instance_set_layer_mask(m.instance, m.layers);
						break;
					case 3:
						m.visible = !m.visible;
						vs->instance_geometry_set_flag(m.instance, VisualServer::INSTANCE_FLAG_VISIBLE, m.visible);
						break;
					default: // moves, the last one counts
						for (int n = rng.i(1, 3); n > 0; n--) {
							m.xform = random_xform(rng, c.extent);
							vs->instance_set_transform(m.instance, m.xform);
						}
						break;
				}
			}
			// And a few new ones.
			for (int k = 0; k < 5; k++) {
				// These keep the default layer mask and visibility, unlike the first batch, whose
				// masks are set.
				Model m;
				m.aabb = random_aabb(rng);
				m.xform = random_xform(rng, c.extent);
				m.instance = s.add_mesh_instance(m.aabb, m.xform, &m.mesh);
				models[m.instance.get_id()] = m;
			}
		}
		// The comparisons saw something: most random cameras see instances.
		EXPECT_GT(nonempty, compared / 4);
	}
}

TEST(Cull3DBruteForce, PickingQueriesMatchATestOfEveryInstance) {
	Rng rng(7);
	Scene3D s;
	VisualServer *vs = s.vs;
	std::map<uint32_t, AABB> world;
	for (int i = 0; i < 400; i++) {
		AABB aabb = random_aabb(rng);
		Transform xf = random_xform(rng, 30);
		RID ins = s.add_mesh_instance(aabb, xf);
		world[ins.get_id()] = xf.xform(aabb);
	}
	int hits = 0;
	for (int q = 0; q < 40; q++) {
		// Boxes (the query drains the queue: no frame is drawn).
		AABB box(rng.v(-35, 25), rng.v(1, 15));
		std::set<uint32_t> expected;
		// Touching counts as overlap here, hence the inclusive test.
		for (const auto &kv : world) {
			if (kv.second.intersects_inclusive(box))
				expected.insert(kv.first);
		}
		EXPECT_EQ(rid_set(vs->instances_cull_aabb(box, s.scenario)), expected) << "box " << q;
		hits += expected.size();

		// Segments.
		Vector3 from = rng.v(-40, 40), to = rng.v(-40, 40);
		expected.clear();
		for (const auto &kv : world) {
			// A segment that starts inside a box counts as a hit, whatever the segment test says
			// about it.
			if (kv.second.has_point(from) || kv.second.intersects_segment(from, to))
				expected.insert(kv.first);
		}
		EXPECT_EQ(rid_set(vs->instances_cull_ray(from, to, s.scenario)), expected) << "ray " << q;
		hits += expected.size();

		// Convex shapes: a random box as six planes.
		Vector3 c = rng.v(-30, 30), h = rng.v(2, 12);
		Vector<Plane> convex;
		// Normals point outwards and the inside is where normal · point <= d. With c.x = 10 and
		// h.x = 3 the first two planes read x <= 13 and -x <= -7, so x runs from 7 to 13.
		convex.push_back(Plane(Vector3(1, 0, 0), c.x + h.x));
		convex.push_back(Plane(Vector3(-1, 0, 0), -(c.x - h.x)));
		convex.push_back(Plane(Vector3(0, 1, 0), c.y + h.y));
		convex.push_back(Plane(Vector3(0, -1, 0), -(c.y - h.y)));
		convex.push_back(Plane(Vector3(0, 0, 1), c.z + h.z));
		convex.push_back(Plane(Vector3(0, 0, -1), -(c.z - h.z)));
		expected.clear();
		for (const auto &kv : world) {
			if (kv.second.intersects_convex_shape(convex.ptr(), convex.size()))
				expected.insert(kv.first);
		}
		EXPECT_EQ(rid_set(vs->instances_cull_convex(convex, s.scenario)), expected) << "convex " << q;
		hits += expected.size();
	}
	// Without this, queries that find nothing on both sides would pass.
	EXPECT_GT(hits, 100);
}

TEST(Cull3DBruteForce, OctreePairsAreExactlyTheOverlappingAcceptedPairs) {
	// Elements of random types and masks, moved at random: the live pairs
	// always equal the overlapping pairs one of whose masks accepts the other.
	struct El {
		SceneOctree::ID id = 0;
		AABB aabb;
		uint32_t type, mask, require;
	};
	struct Counter {
		std::set<std::pair<uintptr_t, uintptr_t>> pairs;
		static void *pair(void *p_self, void *p_a, void *p_b) {
			Counter *c = (Counter *)p_self;
			uintptr_t a = (uintptr_t)p_a, b = (uintptr_t)p_b;
			// The two elements may arrive in either order, so the smaller value goes first; the
			// set then holds a pair once.
			EXPECT_TRUE(c->pairs.insert({ std::min(a, b), std::max(a, b) }).second) << "paired twice";
			return nullptr;
		}
		static void unpair(void *p_self, void *p_a, void *p_b, void *) {
			Counter *c = (Counter *)p_self;
			uintptr_t a = (uintptr_t)p_a, b = (uintptr_t)p_b;
			EXPECT_EQ(c->pairs.erase({ std::min(a, b), std::max(a, b) }), 1u) << "unpaired what was not paired";
		}
	};
	// The columns are type, mask and required bits. A light's mask 30 contains the geometry bit 2
	// but not its own type 32, so lights do not pair with each other.
	const uint32_t kinds[][3] = {
		{ 2, 0, 0 }, // geometry
		{ 32, 30, 0 }, // a light: pairs with geometry
		{ 128, 128, 0 }, // a portal: pairs with portals
		{ 64, 30, 0x100000 }, // a room: pairs with exterior geometry
		{ 2 | 0x100000, 0, 0 }, // exterior geometry
	};
	Rng rng(11);
	Counter counter;
	SceneOctree octree;
	octree.set_pair_callback(Counter::pair, &counter);
	octree.set_unpair_callback(Counter::unpair, &counter);
	std::vector<El> els(300);
	for (size_t i = 0; i < els.size(); i++) {
		const uint32_t *k = kinds[rng.i(0, 4)];
		els[i].type = k[0];
		els[i].mask = k[1];
		els[i].require = k[2];
		els[i].aabb = AABB(rng.v(-20, 20), rng.v(0.1f, 5));
		// The user pointer is just the number i + 1, which keeps it non-null and matches the
		// numbers in the expected pairs.
		els[i].id = octree.create((void *)(uintptr_t)(i + 1), els[i].aabb, els[i].type, els[i].mask, els[i].require);
	}
	// The mask must share a bit with the other's type, and that type must hold all the required
	// bits. A room against plain geometry passes the first part (30 & 2) but fails the second, as
	// type 2 lacks 0x100000.
	auto accepts = [](const El &a, const El &b) { return (a.mask & b.type) && (b.type & a.require) == a.require; };
	for (int round = 0; round < 15; round++) {
		std::set<std::pair<uintptr_t, uintptr_t>> expected;
		for (size_t i = 0; i < els.size(); i++) {
			for (size_t j = i + 1; j < els.size(); j++) {
				if (!els[i].id || !els[j].id)
					continue;
				if (els[i].aabb.intersects_inclusive(els[j].aabb) && (accepts(els[i], els[j]) || accepts(els[j], els[i])))
					expected.insert({ i + 1, j + 1 });
			}
		}
		// No octree call comes between the changes and this check, so the callbacks must have run
		// within the changing calls themselves.
		ASSERT_EQ(counter.pairs, expected) << "round " << round;
		ASSERT_GT(expected.size(), 0u);
		for (int k = 0; k < 60; k++) {
			El &e = els[rng.i(0, (int)els.size() - 1)];
			int op = rng.i(0, 9);
			if (op == 0 && e.id) {
				octree.erase(e.id);
				// An id of 0 marks an erased element: it is left out of the expected pairs, and
				// later picks of it do nothing.
				e.id = 0;
			} else if (op == 1 && e.id) {
				const uint32_t *kk = kinds[rng.i(0, 4)];
				e.type = kk[0];
				e.mask = kk[1];
				e.require = kk[2];
				octree.set_pairable(e.id, e.type, e.mask, e.require);
			} else if (e.id) {
				e.aabb = AABB(rng.v(-20, 20), rng.v(0.1f, 5));
				octree.move(e.id, e.aabb);
			}
		}
	}
}
