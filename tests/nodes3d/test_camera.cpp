#include <gtest/gtest.h>

#include "tests/harness/error_capture.h"
#include "tests/nodes3d/nodes3d_test.h"

// Which camera a viewport shows its world through, and the camera's own
// projection helpers.

namespace {

struct TwoWays {
	TestTree t;
	MeshInstance *front, *back;
	Camera *A, *B; // A looks along -z, B along +z
	TwoWays() {
		front = box_at(t.root, Vector3(0, 0, -10), "Front");
		back = box_at(t.root, Vector3(0, 0, 10), "Back");
		A = memnew(Camera);
		A->set_name("A");
		B = memnew(Camera);
		B->set_name("B");
		B->set_rotation(Vector3(0, Math_PI, 0));
	}
	RID attached() { return test_server()->viewport_get_attached_camera(t.root->get_viewport_rid()); }
};

} // namespace

TEST(Nodes3DCamera, TheCurrentCameraSwitches) {
	TwoWays w;
	EXPECT_EQ(w.t.root->get_camera(), nullptr);
	EXPECT_EQ(w.t.draw().culled, 0); // no camera: nothing is culled
	EXPECT_TRUE(w.t.drawn().empty());

	w.t.root->add_child(w.A);
	w.t.root->add_child(w.B);
	// The first camera in takes the viewport.
	EXPECT_TRUE(w.A->is_current());
	EXPECT_FALSE(w.B->is_current());
	EXPECT_EQ(w.t.root->get_camera(), w.A);
	EXPECT_EQ(w.attached(), w.A->get_camera_rid());
	EXPECT_EQ(w.t.drawn(), ids({ w.front }));

	w.B->make_current();
	EXPECT_FALSE(w.A->is_current());
	EXPECT_TRUE(w.B->is_current());
	EXPECT_EQ(w.attached(), w.B->get_camera_rid());
	EXPECT_EQ(w.t.drawn(), ids({ w.back }));

	w.B->clear_current(); // the other camera takes over
	EXPECT_TRUE(w.A->is_current());
	EXPECT_EQ(w.t.drawn(), ids({ w.front }));

	w.B->set("current", true);
	EXPECT_EQ(w.t.drawn(), ids({ w.back }));
	// Leaving gives the viewport to the other camera; coming back takes it
	// again.
	w.t.root->remove_child(w.B);
	EXPECT_TRUE(w.A->is_current());
	EXPECT_TRUE(w.B->is_current()); // as it will be when it enters
	EXPECT_EQ(w.t.drawn(), ids({ w.front }));
	w.t.root->add_child(w.B);
	EXPECT_TRUE(w.B->is_current());
	EXPECT_FALSE(w.A->is_current());
	EXPECT_EQ(w.t.drawn(), ids({ w.back }));

	// The last camera clearing itself leaves none.
	w.t.root->remove_child(w.A);
	w.B->clear_current();
	EXPECT_EQ(w.t.root->get_camera(), nullptr);
	EXPECT_FALSE(w.attached().is_valid());
	EXPECT_TRUE(w.t.drawn().empty());
	w.B->make_current();
	EXPECT_EQ(w.t.drawn(), ids({ w.back }));
	w.t.root->remove_child(w.B);
	EXPECT_EQ(w.t.root->get_camera(), nullptr);
	EXPECT_TRUE(w.t.drawn().empty());
	memdelete(w.A);
	memdelete(w.B);
}

TEST(Nodes3DCamera, ACameraMarkedCurrentTakesOverWhenItEnters) {
	TwoWays w;
	w.B->set_current(true);
	w.t.root->add_child(w.A);
	w.t.root->add_child(w.B);
	EXPECT_TRUE(w.B->is_current());
	EXPECT_FALSE(w.A->is_current());
	EXPECT_EQ(w.t.drawn(), ids({ w.back }));
}

TEST(Nodes3DCamera, OrthogonalCamerasSeeABoxOfTheirSize) {
	TestTree t;
	Camera *cam = memnew(Camera);
	cam->set_orthogonal(4, 0.5, 50); // 4 high, 8 wide on 200 x 100
	t.root->add_child(cam);
	MeshInstance *in = box_at(t.root, Vector3(3, 1, -40), "In");
	MeshInstance *out = box_at(t.root, Vector3(5, 0, -20), "Out"); // x from 4.5
	MeshInstance *close = box_at(t.root, Vector3(0, 0, 0), "Close"); // up to z = -0.5: on the near plane
	MeshInstance *behind = box_at(t.root, Vector3(0, 0, 1), "Behind");
	std::set<uint32_t> seen = t.drawn();
	EXPECT_TRUE(seen.count(in->get_instance_ID()));
	EXPECT_FALSE(seen.count(out->get_instance_ID()));
	EXPECT_FALSE(seen.count(behind->get_instance_ID()));
	(void)close;
	cam->set_keep_aspect_mode(Camera::KEEP_WIDTH); // 4 wide, 2 high
	EXPECT_FALSE(t.drawn().count(in->get_instance_ID()));
	cam->set_size(20);
	EXPECT_TRUE(t.drawn().count(out->get_instance_ID()));
	cam->set_projection(Camera::PROJECTION_PERSPECTIVE);
	EXPECT_EQ(cam->get_projection(), Camera::PROJECTION_PERSPECTIVE);
	EXPECT_TRUE(test_server()->camera_is_using_vertical_aspect(cam->get_camera_rid()) == false);
}

// fov 90 on 200 x 100, near 1: the near plane spans x in [-2, 2], y in
// [-1, 1].
TEST(Nodes3DCamera, RaysThroughTheViewportAndBack) {
	TestTree t;
	Camera *cam = memnew(Camera);
	cam->set_perspective(90, 1, 100);
	t.root->add_child(cam);
	struct Case {
		Point2 screen;
		Vector3 normal;
	} cases[] = {
		{ Point2(100, 50), Vector3(0, 0, -1) },
		{ Point2(0, 0), Vector3(-2, 1, -1).normalized() },
		{ Point2(200, 100), Vector3(2, -1, -1).normalized() },
		{ Point2(150, 50), Vector3(1, 0, -1).normalized() },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(to_std(String(Variant(c.screen))));
		EXPECT_TRUE(near(cam->project_ray_origin(c.screen), Vector3()));
		EXPECT_TRUE(near(cam->project_ray_normal(c.screen), c.normal));
		Point2 back = cam->unproject_position(c.normal * 10);
		EXPECT_NEAR(back.x, c.screen.x, 1e-3);
		EXPECT_NEAR(back.y, c.screen.y, 1e-3);
	}
	EXPECT_FALSE(cam->is_position_behind(Vector3(0, 0, -2)));
	EXPECT_TRUE(cam->is_position_behind(Vector3(0, 0, -0.5)));
	// Moved and turned a quarter round (looking along -x).
	cam->set_transform(Transform(Matrix3(Vector3(0, 1, 0), Math_PI * 0.5), Vector3(1, 2, 3)));
	EXPECT_TRUE(near(cam->project_ray_origin(Point2(100, 50)), Vector3(1, 2, 3)));
	EXPECT_TRUE(near(cam->project_ray_normal(Point2(100, 50)), Vector3(-1, 0, 0)));
	Point2 p = cam->unproject_position(Vector3(-9, 2, 3));
	EXPECT_NEAR(p.x, 100, 1e-3);
	EXPECT_NEAR(p.y, 50, 1e-3);
	// Orthogonal: parallel rays from the near plane.
	cam->set_transform(Transform());
	cam->set_orthogonal(4, 1, 100);
	EXPECT_TRUE(near(cam->project_ray_origin(Point2(0, 0)), Vector3(-4, 2, -1)));
	EXPECT_TRUE(near(cam->project_ray_normal(Point2(0, 0)), Vector3(0, 0, -1)));
}

TEST(Nodes3DCamera, DegenerateSettingsAreClampedOrRefused) {
	TestTree t;
	Camera *cam = memnew(Camera);
	t.root->add_child(cam);
	box_at(t.root, Vector3(0, 0, -10), "A");
	ErrorCapture errors;
	cam->set_fov(0);
	EXPECT_EQ(cam->get_fov(), 1);
	cam->set_fov(400);
	EXPECT_EQ(cam->get_fov(), 179);
	cam->set_fov(NAN);
	EXPECT_EQ(cam->get_fov(), 179);
	cam->set_size(-2);
	EXPECT_EQ(cam->get_size(), 0.001f);
	EXPECT_EQ(errors.count(), 4u);
	cam->set_fov(90);
	// near >= far: kept as set, the server gets a valid range.
	size_t before = errors.count();
	cam->set_perspective(90, 20, 5);
	EXPECT_EQ(errors.count(), before + 1);
	EXPECT_EQ(cam->get_znear(), 20);
	EXPECT_EQ(cam->get_zfar(), 5);
	EXPECT_TRUE(t.drawn().empty()); // [20, 20.001] sees no box
	cam->set_perspective(90, 0, 100); // near 0: 0.001 is used
	EXPECT_EQ(t.drawn().size(), 1u);
	Vector3 n = cam->project_ray_normal(Point2(100, 50));
	EXPECT_TRUE(near(n, Vector3(0, 0, -1)));
	cam->set_zfar(INFINITY);
	EXPECT_EQ(cam->get_zfar(), 100);
	cam->set_transform(Transform(Matrix3(), Vector3(NAN, 0, 0)));
	EXPECT_TRUE(near(cam->get_translation(), Vector3()));
	EXPECT_EQ(t.drawn().size(), 1u);
}
