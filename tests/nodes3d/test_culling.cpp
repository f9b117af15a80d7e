/*
 * Draws small scenes through TestTree and compares the object ids in the recorded render list with
 * sets worked out by hand. Node setters must reach the server before the next draw, so many checks
 * change a node, draw again and look at the result. Steps within a test build on one another and
 * cannot be freely reordered. The render info counters describe the frame drawn last, so they are
 * read after a draw.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/harness/error_capture.h"
#include "tests/nodes3d/nodes3d_test.h"

// Scenes of MeshInstances seen by a Camera under the root viewport, culled
// by the real rendering server: what each frame's render list holds and
// what the monitors count, for hand-placed boxes.
//
// The camera looks along -z with a vertical fov of 90 degrees on a 200 x
// 100 viewport: at a distance d it sees |y| <= d and |x| <= 2 d, from 0.1
// to 100.

namespace {

// The scene shared by the first two tests. The boxes are members so that a table can name them by
// member pointer, and TestTree comes first because the constructor adds the nodes to its root.
struct Boxes {
	TestTree t;
	Camera *camera = nullptr;
	MeshInstance *A, *B, *C, *D, *E, *F, *G, *H;
	Spatial *P;
	// The view widens with depth, so a box counts by its far face, which for most of these is at z
	// = -10.5. There the limits are |x| <= 21 and |y| <= 10.5: E starts at x = 24.5 and F at y =
	// 11.5, so both stay out, while D ends at x = 15.5 and is in.
	Boxes() {
		camera = memnew(Camera);
		camera->set_perspective(90, 0.1, 100);
		t.root->add_child(camera);
		A = box_at(t.root, Vector3(0, 0, -10), "A"); // ahead
		B = box_at(t.root, Vector3(0, 0, 10), "B"); // behind
		C = box_at(t.root, Vector3(0, 0, -150), "C"); // beyond far
		D = box_at(t.root, Vector3(15, 0, -10), "D"); // right, inside (x <= 20)
		E = box_at(t.root, Vector3(25, 0, -10), "E"); // right, outside
		F = box_at(t.root, Vector3(0, 12, -10), "F"); // above, outside (y <= 10)
		G = box_at(t.root, Vector3(0, 9, -10), "G"); // above, inside
		P = memnew(Spatial);
		P->set_name("P");
		P->set_translation(Vector3(0, 0, -10));
		t.root->add_child(P);
		// The position is local to P, so moving or turning P moves H without any call on H itself.
		H = box_at(P, Vector3(0, 0, -5), "H"); // under P: at z = -15
	}
};

} // namespace

TEST(Nodes3DCulling, TheCameraDrawsTheBoxesInsideItsFrustum) {
	Boxes b;
	std::set<uint32_t> expected = ids({ b.A, b.D, b.G, b.H });
	EXPECT_EQ(b.t.drawn(), expected);
	EXPECT_EQ(test_server()->get_render_info(VisualServer::INFO_INSTANCES_DRAWN_IN_FRAME), 4);
	// Only a lower bound is asked of this counter, while the drawn count above must be exact.
	EXPECT_GE(test_server()->get_render_info(VisualServer::INFO_INSTANCES_CULLED_IN_FRAME), 4);
	EXPECT_TRUE(b.camera->is_current());
	EXPECT_EQ(test_server()->viewport_get_attached_camera(b.t.root->get_viewport_rid()), b.camera->get_camera_rid());
	EXPECT_EQ(test_server()->viewport_get_scenario(b.t.root->get_viewport_rid()), b.t.root->get_world()->get_scenario());
}

TEST(Nodes3DCulling, MovingNodesAndTheCameraChangesWhatIsDrawn) {
	Boxes b;
	struct Case {
		const char *what;
		std::function<void(Boxes &)> change;
		// Member pointers rather than node pointers, so a row does not depend on a particular
		// Boxes object; the loop resolves them against b.
		std::vector<MeshInstance *Boxes::*> visible;
	};
	// The rows act on one scene, each starting from what the rows before it left. The half turn of
	// P, for example, is made while P is still at z = 10, so the local offset of -5 becomes +5 and
	// H lands at 15. The row that moves the camera to z = -140 sets a whole transform, which also
	// undoes its earlier turn. In the last row H spans z from -5.5 to -4.5, inside far 7, while A
	// starts at -9.5.
	const Case cases[] = {
		{ "the parent moves behind the camera: H at z = 5", [](Boxes &x) { x.P->set_translation(Vector3(0, 0, 10)); }, { &Boxes::A, &Boxes::D, &Boxes::G } },
		{ "the parent turns half round: H at z = 15", [](Boxes &x) { x.P->set_rotation(Vector3(0, Math_PI, 0)); }, { &Boxes::A, &Boxes::D, &Boxes::G } },
		{ "the parent at the origin, still turned: H at z = 5", [](Boxes &x) { x.P->set_translation(Vector3(0, 0, 0)); }, { &Boxes::A, &Boxes::D, &Boxes::G } },
		{ "the parent unturned: H at z = -5", [](Boxes &x) { x.P->set_rotation(Vector3(0, 0, 0)); }, { &Boxes::A, &Boxes::D, &Boxes::G, &Boxes::H } },
		{ "E moves into view", [](Boxes &x) { x.E->set_translation(Vector3(19, 0, -10)); }, { &Boxes::A, &Boxes::D, &Boxes::E, &Boxes::G, &Boxes::H } },
		{ "the camera turns round: B ahead at 10", [](Boxes &x) { x.camera->set_rotation(Vector3(0, Math_PI, 0)); }, { &Boxes::B } },
		{ "the camera back, moved to z = -140: C ahead at 10", [](Boxes &x) { x.camera->set_transform(Transform(Matrix3(), Vector3(0, 0, -140))); }, { &Boxes::C } },
		{ "the camera far away sideways", [](Boxes &x) { x.camera->set_translation(Vector3(1000, 0, 0)); }, {} },
		{ "the camera at z = 0 again, far at 7: only H (at z = -5) is near enough", [](Boxes &x) { x.camera->set_translation(Vector3()); x.camera->set_zfar(7); }, { &Boxes::H } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		c.change(b);
		std::set<uint32_t> expected;
		for (MeshInstance *Boxes::*m : c.visible)
			expected.insert((b.*m)->get_instance_ID());
		EXPECT_EQ(b.t.drawn(), expected);
		// The set merges repeated ids, so the server's own count is compared with it too.
		EXPECT_EQ(test_server()->get_render_info(VisualServer::INFO_INSTANCES_DRAWN_IN_FRAME), (int)expected.size());
	}
}

TEST(Nodes3DCulling, LayersAndTheCullMaskChooseWhatIsDrawn) {
	TestTree t;
	Camera *camera = memnew(Camera);
	t.root->add_child(camera);
	MeshInstance *l1 = box_at(t.root, Vector3(-2, 0, -10), "L1");
	MeshInstance *l2 = box_at(t.root, Vector3(0, 0, -10), "L2");
	MeshInstance *l3 = box_at(t.root, Vector3(2, 0, -10), "L3");
	l2->set_layer_mask(2);
	l3->set_layer_mask(3);
	EXPECT_EQ(t.drawn(), ids({ l1, l2, l3 })); // every layer by default
	// A box is drawn when its layer mask shares a bit with the cull mask. Mask 2 meets L2 (2) and
	// L3 (3) but not L1, which still has its default of 1.
	camera->set_cull_mask(2);
	EXPECT_EQ(t.drawn(), ids({ l2, l3 }));
	// The argument is a bit index, not a mask: bit 1 has the value 2, so L1 goes from 1 to 3.
	l1->set_layer_mask_bit(1, true);
	EXPECT_TRUE(l1->get_layer_mask_bit(0));
	EXPECT_EQ(l1->get_layer_mask(), 3u);
	EXPECT_EQ(t.drawn(), ids({ l1, l2, l3 }));
	l3->set_layer_mask_bit(1, false);
	EXPECT_EQ(l3->get_layer_mask(), 1u);
	EXPECT_EQ(t.drawn(), ids({ l1, l2 }));
	EXPECT_EQ(test_server()->instance_get_layer_mask(l3->get_instance()), 1u);
	// The layer masks are now 3, 2 and 1, and none of them contains bit 2, whose value is 4.
	camera->set_cull_mask(4);
	EXPECT_EQ(t.drawn(), ids({}));
}

TEST(Nodes3DCulling, HiddenNodesAndTheirChildrenAreNotDrawn) {
	TestTree t;
	Camera *camera = memnew(Camera);
	t.root->add_child(camera);
	Spatial *group = memnew(Spatial);
	t.root->add_child(group);
	MeshInstance *a = box_at(group, Vector3(-1, 0, -10), "A");
	MeshInstance *b = box_at(group, Vector3(1, 0, -10), "B");
	// Declared after the tree, so it is destroyed first; the disconnect at the end is there so
	// that b does not keep a connection to it.
	HitCounter counter;
	b->connect("visibility_changed", &counter, "hit");
	EXPECT_EQ(t.drawn(), ids({ a, b }));
	group->hide();
	EXPECT_FALSE(b->is_visible_in_tree());
	EXPECT_TRUE(b->is_visible());
	// The signal follows visibility in the tree, not the node's own flag. Hiding the group changes
	// it for b, so one hit is counted although b itself still says it is visible.
	EXPECT_EQ(counter.hits, 1);
	EXPECT_EQ(t.drawn(), ids({}));
	b->hide(); // under a hidden parent: nothing changes on screen
	EXPECT_EQ(counter.hits, 1);
	// The group is back, but b was hidden meanwhile, so b stays unseen and sends no signal. Only
	// setting its own flag below makes the second hit.
	group->show();
	EXPECT_EQ(counter.hits, 1);
	EXPECT_EQ(t.drawn(), ids({ a }));
	b->set("visible", true);
	EXPECT_EQ(counter.hits, 2);
	EXPECT_EQ(t.drawn(), ids({ a, b }));
	// A node hidden before it enters stays hidden.
	MeshInstance *c = memnew(MeshInstance);
	c->set_mesh(unit_box());
	c->set_translation(Vector3(0, 2, -10));
	c->hide();
	t.root->add_child(c);
	EXPECT_EQ(t.drawn(), ids({ a, b }));
	c->show();
	EXPECT_EQ(t.drawn(), ids({ a, b, c }));
	b->disconnect("visibility_changed", &counter, "hit");
}

// The draw range is measured from the camera's near plane (0.1) to the
// instance's origin: 9.9 for a box at z = -10.
TEST(Nodes3DCulling, DrawRangesAndShadowOnlyGeometry) {
	TestTree t;
	Camera *camera = memnew(Camera);
	t.root->add_child(camera);
	MeshInstance *a = box_at(t.root, Vector3(0, 0, -10), "A");
	// An end of 0 sets no far limit, as the first row shows. The rows from 10 to 20 and from 0 to
	// 10 tell the near plane from the camera's origin: 9.9 fails the first and passes the second,
	// whereas a distance of 10 would not fall short of the first.
	struct Case {
		float begin, end;
		bool drawn;
	} cases[] = {
		{ 0, 0, true }, { 0, 5, false }, { 0, 20, true }, { 9.5, 20, true }, { 10, 20, false }, { 0, 9.8f, false }, { 0, 10, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.begin) + " " + std::to_string(c.end));
		a->set("visibility/begin", c.begin);
		a->set("visibility/end", c.end);
		EXPECT_EQ(t.drawn().size(), c.drawn ? 1u : 0u);
	}
	// Takes the range away again, so that only the shadow setting decides what is drawn below.
	a->set("visibility/begin", 0);
	a->set("visibility/end", 0);
	a->set_cast_shadows_setting(GeometryInstance::SHADOW_CASTING_SETTING_SHADOWS_ONLY);
	EXPECT_EQ(test_server()->instance_geometry_get_cast_shadows_setting(a->get_instance()), VisualServer::SHADOW_CASTING_SETTING_SHADOWS_ONLY);
	// Geometry that only casts shadows stays out of the camera's list, though it is in view.
	EXPECT_EQ(t.drawn().size(), 0u);
	a->set_cast_shadows_setting(GeometryInstance::SHADOW_CASTING_SETTING_OFF);
	EXPECT_EQ(t.drawn().size(), 1u);
	// The error counts below add up over the three bad calls. A negative begin is replaced by 0,
	// while NaN and an unknown shadow setting leave the earlier value as it was.
	ErrorCapture errors;
	a->set_draw_range_begin(-3); // made 0
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(a->get_draw_range_begin(), 0);
	a->set_draw_range_end(NAN); // refused
	EXPECT_EQ(errors.count(), 2u);
	EXPECT_EQ(a->get_draw_range_end(), 0);
	a->set_cast_shadows_setting((GeometryInstance::ShadowCastingSetting)7);
	EXPECT_EQ(errors.count(), 3u);
	EXPECT_EQ(a->get_cast_shadows_setting(), GeometryInstance::SHADOW_CASTING_SETTING_OFF);
}

// Lights are instances too: an omni light lights the boxes its range
// reaches, while it is enabled and visible.
TEST(Nodes3DCulling, LightsLightTheBoxesTheyReach) {
	TestTree t;
	Camera *camera = memnew(Camera);
	t.root->add_child(camera);
	box_at(t.root, Vector3(-5, 0, -10), "A");
	box_at(t.root, Vector3(5, 0, -10), "B");
	OmniLight *omni = memnew(OmniLight);
	// The light sits at the centre of A, and with a range of 2 it cannot reach B, which starts at
	// x = 4.5, 9.5 units away.
	omni->set_range(2);
	omni->set_translation(Vector3(-5, 0, -10));
	t.root->add_child(omni);
	SpotLight *spot = memnew(SpotLight);
	// B's near face is at z = -9.5, 2.5 units ahead of the spot, so a range of 3 reaches it.
	spot->set_range(3);
	spot->set_spot_angle(30);
	spot->set_translation(Vector3(5, 0, -7)); // pointing along -z at B
	t.root->add_child(spot);
	DrawnList d = t.draw();
	EXPECT_EQ(d.geometry.size(), 2u);
	// Compared as a set because the order of the two lights is not part of the test.
	EXPECT_EQ(std::set<uint32_t>(d.lights.begin(), d.lights.end()), ids({ omni, spot }));
	EXPECT_EQ(test_server()->get_render_info(VisualServer::INFO_LIGHTS_IN_FRAME), 2);
	// Counts pairs of a light and a box: omni with A and spot with B make 2.
	EXPECT_EQ(test_server()->get_render_info(VisualServer::INFO_INSTANCE_LIGHTS_IN_FRAME), 2);
	omni->set_enabled(false);
	EXPECT_EQ(t.draw().lights, std::vector<uint32_t>{ spot->get_instance_ID() });
	omni->set_enabled(true);
	spot->hide();
	EXPECT_EQ(t.draw().lights, std::vector<uint32_t>{ omni->get_instance_ID() });
	spot->show();
	spot->set_spot_angle(30);
	// The light now stops 1.5 units short of B. A light that reaches no box is left out of the
	// list, even though it is enabled and visible.
	spot->set_range(1); // reaches z = -8 only
	EXPECT_EQ(t.draw().lights, std::vector<uint32_t>{ omni->get_instance_ID() });
	EXPECT_EQ(test_server()->light_get_param(spot->get_light_rid(), VisualServer::LIGHT_PARAM_RANGE), 1);
	EXPECT_EQ(test_server()->light_get_param(spot->get_light_rid(), VisualServer::LIGHT_PARAM_SPOT_ANGLE), 30);
	// Set on the node and read back from the server, which shows that the node passes its
	// parameters on.
	omni->set_shadow(true);
	omni->set_energy(3);
	EXPECT_TRUE(test_server()->light_has_shadow(omni->get_light_rid()));
	EXPECT_EQ(test_server()->light_get_param(omni->get_light_rid(), VisualServer::LIGHT_PARAM_ENERGY), 3);
	DirectionalLight *sun = memnew(DirectionalLight);
	t.root->add_child(sun);
	EXPECT_EQ(test_server()->light_get_type(sun->get_light_rid()), VisualServer::LIGHT_DIRECTIONAL);
	EXPECT_EQ(t.draw().lights.size(), 1u); // directional lights are listed apart
}

// A viewport with a world of its own draws none of another's nodes, and
// setting a shared world moves the nodes under the viewport into it.
TEST(Nodes3DCulling, WorldsAreSharedBySettingThem) {
	TestTree t;
	Camera *camera = memnew(Camera);
	t.root->add_child(camera);
	MeshInstance *a = box_at(t.root, Vector3(0, 0, -10), "A");
	Ref<World> old = t.root->get_world();
	ASSERT_TRUE(old.is_valid());
	EXPECT_EQ(a->get_world(), old);
	EXPECT_EQ(test_server()->instance_get_scenario(a->get_instance()), old->get_scenario());
	Ref<World> other = memnew(World);
	// The box and the camera are already in the tree here, so both must follow the viewport to the
	// new world. The draw below finds the box only if its instance and the viewport use the same
	// scenario.
	t.root->set_world(other);
	EXPECT_EQ(t.root->find_world(), other);
	EXPECT_EQ(a->get_world(), other);
	EXPECT_EQ(test_server()->instance_get_scenario(a->get_instance()), other->get_scenario());
	EXPECT_EQ(test_server()->viewport_get_scenario(t.root->get_viewport_rid()), other->get_scenario());
	EXPECT_EQ(t.drawn(), ids({ a }));
	// Leaving the tree takes the instance out of the scenario.
	t.root->remove_child(a);
	// The instance itself still exists and can be asked; only its scenario is gone.
	EXPECT_FALSE(test_server()->instance_get_scenario(a->get_instance()).is_valid());
	EXPECT_EQ(t.drawn(), ids({}));
	// A removed node no longer belongs to the tree, so the teardown of the tree would not free it.
	memdelete(a);
}
