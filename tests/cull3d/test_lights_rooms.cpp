/*
 * Tests which lights, layers, draw ranges, rooms and portals let an instance into the render list,
 * and the counters reported about it. The tests change the scene through the visual server, draw a
 * frame, then read the recorded lists or the scene's pairs and portal connections. The order
 * matters, as the expectations describe the state after that frame. Settings changed through
 * Globals outlive a test's scene, so they are put back before the test ends.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "servers/visual/visual_server_wrap_mt.h"
#include "tests/cull3d/cull3d_test.h"

typedef VisualServer VS;

static Transform at(float x, float y, float z) {
	Transform t;
	t.origin = Vector3(x, y, z);
	return t;
}

// Up is fixed to +Y, so the eye and target must not lie on one vertical line.
static Transform looking(const Vector3 &p_eye, const Vector3 &p_target) {
	Transform t;
	t.set_look_at(p_eye, p_target, Vector3(0, 1, 0));
	return t;
}

static const AABB unit_box(Vector3(-0.5f, -0.5f, -0.5f), Vector3(1, 1, 1));

// --- Lights ------------------------------------------------------------------

TEST(Cull3DLights, LightsPairWithTheGeometryTheyReachAndAreSortedNearestFirst) {
	Scene3D s;
	VS *vs = s.vs;
	vs->camera_set_transform(s.camera, looking(Vector3(0, 0, 10), Vector3(0, 0, 0)));
	RID a = s.add_mesh_instance(unit_box, at(-3, 0, 0));
	RID b = s.add_mesh_instance(unit_box, at(3, 0, 0));
	RID hidden = s.add_mesh_instance(unit_box, at(0, 0, 30)); // behind the camera

	RID omni = vs->light_create(VS::LIGHT_OMNI);
	vs->light_set_param(omni, VS::LIGHT_PARAM_RANGE, 2);
	// From x = -3 a range of 2 ends at x = -1, far short of b.
	RID near_light = vs->instance_create2(omni, s.scenario); // lights a, nearer
	vs->instance_set_transform(near_light, at(-3, 0, 1));
	RID far_light = vs->instance_create2(omni, s.scenario); // lights a and b, further
	vs->instance_set_transform(far_light, at(0, 0, -1));
	RID wide = vs->light_create(VS::LIGHT_OMNI);
	vs->light_set_param(wide, VS::LIGHT_PARAM_RANGE, 4);
	// The base is swapped after placing. With range 2 the light would end at x = -2 and 2, short
	// of the box faces at -2.5 and 2.5; with 4 it reaches both.
	vs->instance_set_base(far_light, wide);
	RID lone = vs->instance_create2(omni, s.scenario); // lights only the hidden box
	vs->instance_set_transform(lone, at(0, 0, 29));
	RID sun = vs->light_create(VS::LIGHT_DIRECTIONAL);
	RID sun_ins = vs->instance_create2(sun, s.scenario);

	// This refers to the rasterizer's lists, which the next frame clears, so l must not be used
	// after that; the later frames are copied into l2.
	const std::vector<RecordedList> &l = s.frame();
	ASSERT_EQ(l.size(), 1u);
	EXPECT_EQ(l[0].geometry_set(), rid_set(std::vector<RID>{ a, b }));
	// The lone light lights nothing drawn: discarded.
	ASSERT_EQ(l[0].lights.size(), 2u);
	// The camera is at z = 10: near_light is about 9.5 away and far_light is 11, which fixes the
	// order.
	EXPECT_EQ(l[0].lights[0], near_light);
	EXPECT_EQ(l[0].lights[1], far_light);
	ASSERT_EQ(l[0].directional_lights.size(), 1u);
	EXPECT_EQ(l[0].directional_lights[0], sun_ins);
	// The order of the geometry is not relied on; the expected lights are chosen by handle.
	for (size_t i = 0; i < l[0].geometry.size(); i++) {
		std::set<uint32_t> lights = rid_set(l[0].geometry_lights[i]);
		if (l[0].geometry[i] == a)
			EXPECT_EQ(lights, rid_set(std::vector<RID>{ near_light, far_light }));
		else
			EXPECT_EQ(lights, rid_set(std::vector<RID>{ far_light }));
	}
	EXPECT_EQ(vs->get_render_info(VS::INFO_INSTANCES_DRAWN_IN_FRAME), 2);
	// The three lights are near_light, far_light and the sun. The three instance lights below are
	// two on a and one on b.
	EXPECT_EQ(vs->get_render_info(VS::INFO_LIGHTS_IN_FRAME), 3);
	EXPECT_EQ(vs->get_render_info(VS::INFO_INSTANCE_LIGHTS_IN_FRAME), 3);

	struct Step {
		const char *what;
		int lights; // collected lights in the list
		int pairs_of_a;
	};
	// Disabling a light unpairs it; moving the geometry away unpairs it;
	// with the discard setting off an unlit light stays.
	vs->instance_light_set_enabled(near_light, false);
	std::vector<RecordedList> l2 = s.frame();
	EXPECT_EQ(l2[0].lights.size(), 1u);
	EXPECT_EQ(s.vs->get_scene()->instance_get_pair_count(a), 1);
	vs->instance_light_set_enabled(near_light, true);
	// At x = -8 the box ends at -7.5, while near_light reaches to -5 and far_light to -4, so both
	// pairs must go.
	vs->instance_set_transform(a, at(-8, 0, 0));
	l2 = s.frame();
	EXPECT_EQ(s.vs->get_scene()->instance_get_pair_count(a), 0);
	EXPECT_EQ(l2[0].lights.size(), 1u); // near_light lights nothing drawn now
	Globals::get_singleton()->set("render/light_discard_enabled", false);
	l2 = s.frame();
	// Now near_light is listed though it lights nothing drawn. The lone light is behind the camera
	// and stays out even so.
	EXPECT_EQ(l2[0].lights.size(), 2u);
	// The settings object is shared with the other tests, so the value has to be restored.
	Globals::get_singleton()->set("render/light_discard_enabled", true);
	vs->free(hidden);
	vs->free(lone);
}

TEST(Cull3DLights, LayersFlagsAndDrawRangesDropGeometry) {
	Scene3D s;
	VS *vs = s.vs;
	vs->camera_set_perspective(s.camera, 60, 1, 100);
	vs->camera_set_transform(s.camera, looking(Vector3(0, 0, 0), Vector3(0, 0, -1)));
	struct Case {
		const char *what;
		float z; // the box's position on the view axis
		uint32_t layer;
		bool visible;
		VS::ShadowCastingSetting shadows;
		// The start is included and the end is not. For 5 to 20, a box at z = -6 is 6 - 1 = 5 away
		// and drawn, one at -5.5 is 4.5 away and dropped, and one at -21 is exactly 20 away and
		// dropped. With 0 and 0 there is no limit.
		float range_min, range_max;
		bool drawn;
	};
	// The draw range distance is measured from the near plane (at 1).
	const Case cases[] = {
		{ "plain", -10, 1, true, VS::SHADOW_CASTING_SETTING_ON, 0, 0, true },
		{ "other layer", -10, 2, true, VS::SHADOW_CASTING_SETTING_ON, 0, 0, true },
		{ "hidden layer", -10, 8, true, VS::SHADOW_CASTING_SETTING_ON, 0, 0, false },
		{ "invisible", -10, 1, false, VS::SHADOW_CASTING_SETTING_ON, 0, 0, false },
		{ "shadows only", -10, 1, true, VS::SHADOW_CASTING_SETTING_SHADOWS_ONLY, 0, 0, false },
		{ "in range", -10, 1, true, VS::SHADOW_CASTING_SETTING_OFF, 5, 20, true },
		{ "at range begin", -6, 1, true, VS::SHADOW_CASTING_SETTING_ON, 5, 20, true },
		{ "before range", -5.5f, 1, true, VS::SHADOW_CASTING_SETTING_ON, 5, 20, false },
		{ "at range end", -21, 1, true, VS::SHADOW_CASTING_SETTING_ON, 5, 20, false },
		{ "beyond range", -30, 1, true, VS::SHADOW_CASTING_SETTING_ON, 5, 20, false },
	};
	// The mask is 7, so layers 1 and 2 match while layer 8 shares no bit with it.
	vs->camera_set_visible_layers(s.camera, 1 | 2 | 4);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		RID ins = s.add_mesh_instance(unit_box, at(0, 0, c.z));
		vs->instance_set_layer_mask(ins, c.layer);
		vs->instance_geometry_set_flag(ins, VS::INSTANCE_FLAG_VISIBLE, c.visible);
		vs->instance_geometry_set_cast_shadows_setting(ins, c.shadows);
		vs->instance_geometry_set_draw_range(ins, c.range_min, c.range_max);
		std::set<uint32_t> drawn = s.drawn();
		// Looks for this one handle, so the count is 0 or 1.
		EXPECT_EQ(drawn.count(ins.get_id()), c.drawn ? 1u : 0u);
		vs->free(ins);
	}
}

TEST(Cull3DInstances, EmptyBoundsTakeAnInstanceOutOfTheOctreeAndUnpairIt) {
	Scene3D s;
	VS *vs = s.vs;
	vs->camera_set_transform(s.camera, looking(Vector3(0, 0, 10), Vector3(0, 0, 0)));
	RID mesh;
	RID ins = s.add_mesh_instance(unit_box, at(0, 0, 0), &mesh);
	RID omni = vs->light_create(VS::LIGHT_OMNI);
	// Never given a transform, so it sits at the origin on top of the box and pairs with it.
	RID light = vs->instance_create2(omni, s.scenario);
	EXPECT_EQ(s.drawn().size(), 1u);
	EXPECT_EQ(s.vs->get_scene()->instance_get_pair_count(ins), 1);

	struct Step {
		AABB aabb;
		size_t drawn;
		int pairs;
	};
	// A box a millionth of a unit wide is expected to count as empty, just like one of size zero.
	const Step steps[] = {
		{ AABB(), 0, 0 }, // empty: gone and unpaired
		{ AABB(Vector3(), Vector3(0.000001f, 0.000001f, 0.000001f)), 0, 0 },
		{ unit_box, 1, 1 }, // back
		{ AABB(Vector3(), Vector3(0, 0, 0)), 0, 0 },
	};
	for (const Step &st : steps) {
		vs->mesh_set_custom_aabb(mesh, st.aabb);
		// The frame comes before the pair count, so that the new bounds have been applied when it
		// is read.
		EXPECT_EQ(s.drawn().size(), st.drawn);
		EXPECT_EQ(s.vs->get_scene()->instance_get_pair_count(ins), st.pairs);
		// The query also finds the light, which stays in place: 0 + 1 while the mesh is empty, 1 +
		// 1 when it is back.
		EXPECT_EQ(vs->instances_cull_aabb(AABB(Vector3(-5, -5, -5), Vector3(10, 10, 10)), s.scenario).size(), (int)st.drawn + 1);
	}
	// Freeing the base leaves the instance with no base, unplaced.
	vs->mesh_set_custom_aabb(mesh, unit_box);
	EXPECT_EQ(s.drawn().size(), 1u);
	vs->free(mesh);
	EXPECT_EQ(s.drawn().size(), 0u);
	EXPECT_FALSE(vs->instance_get_base(ins).is_valid());
	vs->free(light);
	vs->free(omni);
}

TEST(Cull3DInstances, EveryThreadModelCullsTheSame) {
	for (int model = 0; model < 3; model++) {
		SCOPED_TRACE("thread model " + std::to_string(model));
		RecordingRasterizer *rast = memnew(RecordingRasterizer);
		VisualServerRaster *raster = memnew(VisualServerRaster(rast));
		VisualServer *vs = raster;
		// Model 0 calls the raster server directly; 1 and 2 go through the wrapper, with its
		// second argument true for 2 alone.
		if (model > 0)
			vs = memnew(VisualServerWrapMT(raster, model == 2));
		vs->init();
		RID viewport = vs->viewport_create();
		vs->viewport_set_rect(viewport, VS::ViewportRect(0, 0, 100, 100));
		vs->viewport_attach_to_screen(viewport, 0);
		RID scenario = vs->scenario_create();
		RID camera = vs->camera_create();
		vs->viewport_set_scenario(viewport, scenario);
		vs->viewport_attach_camera(viewport, camera);
		vs->camera_set_transform(camera, looking(Vector3(0, 0, 10), Vector3(0, 0, 0)));
		RID mesh = vs->mesh_create();
		vs->mesh_set_custom_aabb(mesh, unit_box);
		std::vector<RID> seen;
		for (int i = 0; i < 10; i++) {
			RID ins = vs->instance_create2(mesh, scenario);
			vs->instance_set_transform(ins, at(i * 2 - 9, 0, 0)); // x -9..9
			// Instances 0, 3, 6 and 9 go to a layer the camera does not see. Of the others, those
			// at x = -5, -1, 1 and 5 are in view: at distance 10 a 60 degree view reaches about
			// 5.8 to each side, while the boxes at -7 and 7 begin at 6.5.
			if (i % 3 == 0)
				vs->instance_set_layer_mask(ins, 4);
			else if (Math::abs(i * 2 - 9) < 6)
				seen.push_back(ins);
		}
		vs->camera_set_perspective(camera, 60, 0.1f, 100);
		vs->camera_set_visible_layers(camera, 1);
		// A call that returns a value has to work under the three models too, here before the
		// first sync.
		EXPECT_EQ(vs->instance_get_layer_mask(seen[0]), 1u);
		vs->sync();
		vs->draw();
		vs->sync();
		vs->finish(); // waits for the render thread
		// Read after finish(), when no render thread can still be adding lists, and before the
		// servers are deleted.
		ASSERT_EQ(rast->lists.size(), 1u);
		EXPECT_EQ(rast->lists[0].geometry_set(), rid_set(seen));
		memdelete(vs);
		if (model > 0)
			(void)0; // the wrapper deleted the raster server
	}
}

// --- Rooms and portals -----------------------------------------------------

namespace {

// Room boxes with the planes of their faces.
Vector<Plane> box_planes(const Vector3 &p_min, const Vector3 &p_max) {
	// Normals point out of the room and the inside is normal · point <= d, hence the negated
	// minimum: for room C, -x <= 10 means x >= -10.
	Vector<Plane> p;
	p.push_back(Plane(Vector3(1, 0, 0), p_max.x));
	p.push_back(Plane(Vector3(-1, 0, 0), -p_min.x));
	p.push_back(Plane(Vector3(0, 1, 0), p_max.y));
	p.push_back(Plane(Vector3(0, -1, 0), -p_min.y));
	p.push_back(Plane(Vector3(0, 0, 1), p_max.z));
	p.push_back(Plane(Vector3(0, 0, -1), -p_min.z));
	return p;
}

// A portal in the plane x = p_x facing +x (p_dir 1) or -x (-1), its
// opening 2 x 2 around (p_y, p_z).
Transform portal_xform(float p_x, float p_y, float p_z, int p_dir) {
	Transform t;
	// A quarter turn about Y swings the shape from the XY plane into the YZ plane, so the opening
	// spans y and z. For (10, 2, 5) it covers y 1 to 3 and z 4 to 6.
	t.basis.rotate(Vector3(0, 1, 0), p_dir > 0 ? Math_PI * 0.5f : -Math_PI * 0.5f);
	t.origin = Vector3(p_x, p_y, p_z);
	return t;
}

// Three rooms in a row along x, C, A and B, with the exterior beyond B at x = 20. Doors join
// neighbours at x = 0, 10 and 20, and each door is two portal instances in one plane facing
// opposite ways. A box stands in each room and two stand outside, all on the line y = 2, z = 5, so
// a camera on that line can look through several doors at once.
struct Rooms {
	Scene3D s;
	// The portals share portal_res, so enabling, disabling or giving it a distance affects all six
	// at once. Each room gets a resource of its own, because the bounds differ.
	RID room_res, portal_res;
	RID A, B, C; // rooms: A x 0..10, B x 10..20, C x -10..0
	RID pAB, pBA, pB_out, p_out_B, pAC, pCA;
	RID gA, gB, gC, gOut, gOut2;

	RID room(const Vector3 &p_min, const Vector3 &p_max) {
		RID res = s.vs->room_create();
		s.vs->room_set_bounds(res, box_planes(p_min, p_max));
		return s.vs->instance_create2(res, s.scenario);
	}
	RID portal(RID p_room, float p_x, int p_dir) {
		RID ins = s.vs->instance_create2(portal_res, s.scenario);
		s.vs->instance_set_transform(ins, portal_xform(p_x, 2, 5, p_dir));
		// A portal without a room belongs to the exterior.
		if (p_room.is_valid())
			s.vs->instance_set_room(ins, p_room);
		return ins;
	}
	Rooms() {
		VS *vs = s.vs;
		portal_res = vs->portal_create();
		Vector<Point2> shape;
		shape.push_back(Point2(-1, -1));
		shape.push_back(Point2(1, -1));
		shape.push_back(Point2(1, 1));
		shape.push_back(Point2(-1, 1));
		vs->portal_set_shape(portal_res, shape);
		A = room(Vector3(0, 0, 0), Vector3(10, 5, 10));
		B = room(Vector3(10, 0, 0), Vector3(20, 5, 10));
		C = room(Vector3(-10, 0, 0), Vector3(0, 5, 10));
		pAB = portal(A, 10, 1);
		pBA = portal(B, 10, -1);
		pB_out = portal(B, 20, 1);
		p_out_B = portal(RID(), 20, -1); // the exterior side of B's door
		pAC = portal(A, 0, -1);
		pCA = portal(C, 0, 1);
		// The boxes are not given a room by hand; the visibility test below expects them to be
		// culled by where they stand.
		gA = s.add_mesh_instance(unit_box, at(5, 2, 5));
		gB = s.add_mesh_instance(unit_box, at(15, 2, 5));
		gC = s.add_mesh_instance(unit_box, at(-5, 2, 5));
		gOut = s.add_mesh_instance(unit_box, at(30, 2, 5));
		gOut2 = s.add_mesh_instance(unit_box, at(50, 2, 5));
		vs->camera_set_perspective(s.camera, 60, 0.1f, 200);
	}
};

} // namespace

TEST(Cull3DRooms, PortalsConnectAcrossRoomsFacingEachOther) {
	Rooms r;
	r.s.frame();
	VisualServerScene *scene = r.s.vs->get_scene();
	EXPECT_EQ(scene->portal_instance_get_connection(r.pAB), r.pBA);
	EXPECT_EQ(scene->portal_instance_get_connection(r.pBA), r.pAB);
	EXPECT_EQ(scene->portal_instance_get_connection(r.pB_out), r.p_out_B);
	EXPECT_EQ(scene->portal_instance_get_connection(r.pAC), r.pCA);
	// Moving one side away disconnects, moving it back reconnects.
	r.s.vs->instance_set_transform(r.pCA, portal_xform(-5, 2, 5, 1));
	// Connections are read after a frame, which takes in the moved portal.
	r.s.frame();
	EXPECT_FALSE(scene->portal_instance_get_connection(r.pAC).is_valid());
	r.s.vs->instance_set_transform(r.pCA, portal_xform(0, 2, 5, 1));
	r.s.frame();
	EXPECT_EQ(scene->portal_instance_get_connection(r.pAC), r.pCA);
}

TEST(Cull3DRooms, CamerasSeeTheRoomsTheirPortalsLeadTo) {
	Rooms r;
	VS *vs = r.s.vs;
	struct Case {
		const char *what;
		Vector3 eye, target;
		bool ac_enabled;
		// Pointers to members let the table name boxes before a fixture is chosen; r.*m then reads
		// the handle from this one.
		std::vector<RID Rooms::*> visible;
	};
	const Case cases[] = {
		{ "in A towards B and out", Vector3(2, 2, 5), Vector3(40, 2, 5), true, { &Rooms::gA, &Rooms::gB, &Rooms::gOut, &Rooms::gOut2 } },
		{ "in A towards a closed C", Vector3(8, 2, 5), Vector3(-20, 2, 5), false, { &Rooms::gA } },
		{ "in A towards an open C", Vector3(8, 2, 5), Vector3(-20, 2, 5), true, { &Rooms::gA, &Rooms::gC } },
		{ "in A looking at a wall", Vector3(5, 2, 8), Vector3(5, 2, 20), true, {} },
		{ "in A, B's door out of view", Vector3(2, 2, 1), Vector3(5, 2, 40), true, { &Rooms::gA } },
		// The doors line up: through B and A into C.
		{ "outside towards B's door", Vector3(40, 2, 5), Vector3(0, 2, 5), true, { &Rooms::gOut, &Rooms::gB, &Rooms::gA, &Rooms::gC } },
		{ "outside towards B's door, C closed", Vector3(40, 2, 5), Vector3(0, 2, 5), false, { &Rooms::gOut, &Rooms::gB, &Rooms::gA } },
		{ "outside, beside B's door", Vector3(40, 2, 5), Vector3(40, 2, -40), true, {} },
		{ "outside, away", Vector3(40, 2, 5), Vector3(80, 2, 5), true, { &Rooms::gOut2 } },
		{ "in B towards A and C", Vector3(18, 2, 5), Vector3(-20, 2, 5), true, { &Rooms::gB, &Rooms::gA, &Rooms::gC } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		vs->portal_set_enabled(r.portal_res, true);
		vs->camera_set_transform(r.s.camera, looking(c.eye, c.target));
		// Closing C closes both of its portals: they share the resource in
		// this fixture, so close the room's side by disconnecting it.
		vs->instance_set_transform(r.pCA, c.ac_enabled ? portal_xform(0, 2, 5, 1) : portal_xform(-5, 2, 5, 1));
		std::set<uint32_t> expected;
		for (RID Rooms::*m : c.visible)
			expected.insert((r.*m).get_id());
		EXPECT_EQ(r.s.drawn(), expected);
	}
	// Without room culling the frustum alone decides.
	Globals::get_singleton()->set("render/room_cull_enabled", false);
	vs->camera_set_transform(r.s.camera, looking(Vector3(8, 2, 5), Vector3(-20, 2, 5)));
	// C's side of the door is moved away, yet gC is expected, since the frustum holds it. With the
	// setting back on, the same scene gives gA alone.
	vs->instance_set_transform(r.pCA, portal_xform(-5, 2, 5, 1));
	EXPECT_EQ(r.s.drawn(), rid_set(std::vector<RID>{ r.gA, r.gC }));
	Globals::get_singleton()->set("render/room_cull_enabled", true);
	EXPECT_EQ(r.s.drawn(), rid_set(std::vector<RID>{ r.gA }));
	// Disabled portals and distant portals are closed.
	vs->instance_set_transform(r.pCA, portal_xform(0, 2, 5, 1));
	vs->portal_set_enabled(r.portal_res, false);
	EXPECT_EQ(r.s.drawn(), rid_set(std::vector<RID>{ r.gA }));
	vs->portal_set_enabled(r.portal_res, true);
	// The door to C is at x = 0. From x = 5 it is 5 away, past the limit of 4, and closed; from x
	// = 3 it is open.
	vs->portal_set_disable_distance(r.portal_res, 4);
	vs->camera_set_transform(r.s.camera, looking(Vector3(5, 2, 5), Vector3(-20, 2, 5)));
	EXPECT_EQ(r.s.drawn(), rid_set(std::vector<RID>{ r.gA }));
	vs->camera_set_transform(r.s.camera, looking(Vector3(3, 2, 5), Vector3(-20, 2, 5)));
	EXPECT_EQ(r.s.drawn(), rid_set(std::vector<RID>{ r.gC })); // gA is behind the camera
}

TEST(Cull3DRooms, PortalCyclesEndTheWalk) {
	// Two overlapping rooms around the camera whose portals lead from each
	// into the other, both facing the camera: A -> B -> A -> ...
	Scene3D s;
	VS *vs = s.vs;
	RID portal_res = vs->portal_create();
	Vector<Point2> shape;
	shape.push_back(Point2(-1, -1));
	shape.push_back(Point2(1, -1));
	shape.push_back(Point2(1, 1));
	shape.push_back(Point2(-1, 1));
	vs->portal_set_shape(portal_res, shape);
	RID room_a = vs->room_create(), room_b = vs->room_create();
	// The rooms overlap from x = 9 to 10.5, and the camera at 9.7 is inside both.
	vs->room_set_bounds(room_a, box_planes(Vector3(0, 0, 0), Vector3(10.5f, 5, 10)));
	vs->room_set_bounds(room_b, box_planes(Vector3(9, 0, 0), Vector3(20, 5, 10)));
	RID A = vs->instance_create2(room_a, s.scenario), B = vs->instance_create2(room_b, s.scenario);
	struct P {
		RID room;
		float x;
		int dir;
	};
	// Of opposite directions in different rooms there are just two combinations, 0 with 1 and 2
	// with 3, with gaps of 0.5 and 0.6 between their planes. Portals 0 and 2, at 10 and 9.9, lie
	// ahead of the camera, so the way from A to B leads on from B to A.
	const P ps[] = { { A, 10, 1 }, { B, 9.5f, -1 }, { B, 9.9f, 1 }, { A, 9.3f, -1 } };
	RID portals[4];
	for (int i = 0; i < 4; i++) {
		portals[i] = vs->instance_create2(portal_res, s.scenario);
		vs->instance_set_transform(portals[i], portal_xform(ps[i].x, 2, 5, ps[i].dir));
		vs->instance_set_room(portals[i], ps[i].room);
	}
	RID gA = s.add_mesh_instance(unit_box, at(5, 2, 5));
	RID gB = s.add_mesh_instance(unit_box, at(15, 2, 5));
	// Set by hand, so that freeing B can be seen to clear it again.
	vs->instance_set_room(gA, A);
	vs->instance_set_room(gB, B);
	vs->camera_set_transform(s.camera, looking(Vector3(9.7f, 2, 5), Vector3(30, 2, 5)));
	// A walk that followed the cycle without end would never return from here.
	std::set<uint32_t> d = s.drawn();
	EXPECT_EQ(s.vs->get_scene()->portal_instance_get_connection(portals[0]), portals[1]);
	EXPECT_EQ(s.vs->get_scene()->portal_instance_get_connection(portals[2]), portals[3]);
	EXPECT_EQ(d, rid_set(std::vector<RID>{ gB }));
	// Freeing a room returns its members to the exterior.
	vs->free(B);
	EXPECT_FALSE(vs->instance_get_room(gB).is_valid());
	vs->free(A);
	// With both rooms gone the frustum decides: gB is ahead of the camera and gA, at x = 5, behind
	// it.
	EXPECT_EQ(s.drawn(), rid_set(std::vector<RID>{ gB }));
}

// --- Monitors ----------------------------------------------------------------

#include "main/performance.h"

TEST(Cull3DMonitors, TheMonitorsCountTheLastFramesRenderLists) {
	Scene3D s;
	Performance *perf = memnew(Performance);
	VS *vs = s.vs;
	vs->camera_set_transform(s.camera, looking(Vector3(0, 0, 10), Vector3(0, 0, 0)));
	RID omni = vs->light_create(VS::LIGHT_OMNI);
	// The boxes are 4 apart, so the next box begins 3.5 from a light and a range of 1.5 lights
	// just the box it sits in.
	vs->light_set_param(omni, VS::LIGHT_PARAM_RANGE, 1.5f);
	struct Step {
		int boxes; // in view, in a row along x
		int behind; // behind the camera
		int lights; // at the first boxes
		// Lights count as culled instances too: 4 boxes and 2 lights make 6, and 2 lights over 4
		// drawn boxes give 0.5 each. With nothing drawn the average is expected to be 0.
		float culled, drawn, lights_in_frame, per_instance;
	};
	const Step steps[] = {
		{ 4, 2, 0, 4, 4, 0, 0 },
		{ 4, 0, 2, 6, 4, 2, 0.5f },
		{ 0, 3, 1, 1, 0, 0, 0 }, // the light lights nothing drawn
	};
	for (const Step &st : steps) {
		std::vector<RID> made;
		for (int i = 0; i < st.boxes; i++)
			made.push_back(s.add_mesh_instance(unit_box, at(i * 4 - 6, 0, 0)));
		for (int i = 0; i < st.behind; i++)
			made.push_back(s.add_mesh_instance(unit_box, at(i * 4, 0, 20)));
		for (int i = 0; i < st.lights; i++) {
			RID l = vs->instance_create2(omni, s.scenario);
			vs->instance_set_transform(l, at(i * 4 - 6, 0, 0));
			made.push_back(l);
		}
		s.frame();
		EXPECT_EQ(perf->get_monitor(Performance::RENDER_3D_INSTANCES_CULLED_IN_FRAME), st.culled);
		EXPECT_EQ(perf->get_monitor(Performance::RENDER_3D_INSTANCES_DRAWN_IN_FRAME), st.drawn);
		EXPECT_EQ(perf->get_monitor(Performance::RENDER_3D_LIGHTS_IN_FRAME), st.lights_in_frame);
		EXPECT_FLOAT_EQ(perf->get_monitor(Performance::RENDER_3D_LIGHTS_PER_INSTANCE), st.per_instance);
		// The next step's numbers assume an empty scene, so the instances and lights of this one
		// must go first.
		for (RID r : made)
			vs->free(r);
	}
	memdelete(perf);
}
