#include <gtest/gtest.h>

#include "tests/nodes3d/nodes3d_test.h"

// Rooms and portals built from nodes. Room A is the box x 0..10, B the
// box x 10..20 (y 0..5, z 0..10); each has a 2 x 2 portal in the wall
// x = 10 they share (A's facing +x, B's facing -x), so the two connect.
// Nothing leads from either room to the exterior. One box in each room,
// one outside at x = 30.

namespace {

Array box_planes(const Vector3 &p_min, const Vector3 &p_max) {
	Array p;
	p.push_back(Plane(Vector3(1, 0, 0), p_max.x));
	p.push_back(Plane(Vector3(-1, 0, 0), -p_min.x));
	p.push_back(Plane(Vector3(0, 1, 0), p_max.y));
	p.push_back(Plane(Vector3(0, -1, 0), -p_min.y));
	p.push_back(Plane(Vector3(0, 0, 1), p_max.z));
	p.push_back(Plane(Vector3(0, 0, -1), -p_min.z));
	return p;
}

struct House {
	TestTree t;
	Room *A, *B;
	Portal *pA, *pB;
	MeshInstance *gA, *gB, *gOut;
	Camera *camera;

	Room *room(const char *p_name, const Vector3 &p_min, const Vector3 &p_max) {
		Room *r = memnew(Room);
		r->set_name(p_name);
		r->set("bounds", box_planes(p_min, p_max));
		t.root->add_child(r);
		return r;
	}
	Portal *portal(Room *p_room, float p_x, int p_dir) {
		Portal *p = memnew(Portal);
		Vector<Point2> shape;
		shape.push_back(Point2(-1, -1));
		shape.push_back(Point2(1, -1));
		shape.push_back(Point2(1, 1));
		shape.push_back(Point2(-1, 1));
		p->set_shape(shape);
		p->set_translation(Vector3(p_x, 2, 5));
		p->set_rotation(Vector3(0, p_dir > 0 ? Math_PI * 0.5 : -Math_PI * 0.5, 0)); // +z to +x or -x
		p_room->add_child(p);
		return p;
	}
	House() {
		A = room("A", Vector3(0, 0, 0), Vector3(10, 5, 10));
		B = room("B", Vector3(10, 0, 0), Vector3(20, 5, 10));
		pA = portal(A, 10, 1);
		pB = portal(B, 10, -1);
		gA = box_at(t.root, Vector3(5, 2, 5), "gA");
		gB = box_at(t.root, Vector3(15, 2, 5), "gB");
		gOut = box_at(t.root, Vector3(30, 2, 5), "gOut");
		camera = memnew(Camera);
		camera->set_perspective(60, 0.1, 200);
		t.root->add_child(camera);
	}
	void look(const Vector3 &p_eye, const Vector3 &p_target) {
		camera->set_translation(p_eye);
		camera->look_at(p_target, Vector3(0, 1, 0));
	}
};

} // namespace

TEST(Nodes3DRooms, PortalsBelongToTheirParentRoom) {
	House h;
	h.t.draw();
	VisualServer *vs = test_server();
	EXPECT_EQ(vs->instance_get_room(h.pA->get_instance()), h.A->get_instance());
	EXPECT_EQ(vs->instance_get_room(h.pB->get_instance()), h.B->get_instance());
	EXPECT_FALSE(vs->instance_get_room(h.gOut->get_instance()).is_valid());
	EXPECT_EQ(test_server()->get_scene()->portal_instance_get_connection(h.pA->get_instance()), h.pB->get_instance());
	EXPECT_TRUE(h.A->has_point(Vector3(5, 2, 5)));
	EXPECT_FALSE(h.A->has_point(Vector3(15, 2, 5)));
}

TEST(Nodes3DRooms, CamerasSeeTheRoomsTheirPortalsLeadTo) {
	House h;
	struct Case {
		const char *what;
		Vector3 eye, target;
		bool a_open;
		float disable_distance; // of both portals
		std::vector<MeshInstance *House::*> visible;
	};
	const Case cases[] = {
		{ "in A towards B", Vector3(2, 2, 5), Vector3(40, 2, 5), true, 0, { &House::gA, &House::gB } },
		{ "in A towards B, A's portal closed", Vector3(2, 2, 5), Vector3(40, 2, 5), false, 0, { &House::gA } },
		{ "in A away from B", Vector3(8, 2, 5), Vector3(-40, 2, 5), true, 0, { &House::gA } },
		{ "in B towards A", Vector3(18, 2, 5), Vector3(-40, 2, 5), true, 0, { &House::gB, &House::gA } },
		{ "in B towards A, 8 from a portal closed beyond 4", Vector3(18, 2, 5), Vector3(-40, 2, 5), true, 4, { &House::gB } },
		{ "in B towards A, 8 from a portal closed beyond 9", Vector3(18, 2, 5), Vector3(-40, 2, 5), true, 9, { &House::gB, &House::gA } },
		{ "in B towards the exterior", Vector3(12, 2, 5), Vector3(40, 2, 5), true, 0, { &House::gB } },
		{ "outside towards the house", Vector3(40, 2, 5), Vector3(0, 2, 5), true, 0, { &House::gOut } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		h.pA->set_enabled(c.a_open);
		h.pA->set_disable_distance(c.disable_distance);
		h.pB->set_disable_distance(c.disable_distance);
		h.look(c.eye, c.target);
		std::set<uint32_t> expected;
		for (MeshInstance *House::*m : c.visible)
			expected.insert((h.*m)->get_instance_ID());
		EXPECT_EQ(h.t.drawn(), expected);
	}
	// A room moved with its node carries its volume: B slid away leaves
	// gB outside every room, seen from outside.
	h.B->set_translation(Vector3(100, 0, 0));
	h.look(Vector3(40, 2, 5), Vector3(0, 2, 5));
	EXPECT_EQ(h.t.drawn(), ids({ h.gOut, h.gB }));
}
