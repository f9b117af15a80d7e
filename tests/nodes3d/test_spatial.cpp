/*
 * Builds transforms from translation, rotation and scale and splits them again, then follows one
 * child through moves of its own and of its parent, and last feeds in values that must be refused.
 * Watched counts what reaches the child. Its counters, like the error count in the last test, are
 * running totals, so a call inserted among the others can shift the numbers expected after it. The
 * last test also reads values back from the server, to see that a refused one stopped at the node
 * or mesh.
 */
#include <gtest/gtest.h>

#include "tests/harness/error_capture.h"
#include "tests/nodes3d/nodes3d_test.h"

// Spatial transforms, their parts, the global transform through parents,
// the transform-changed notification, and what is refused.

namespace {

// Counts the transform notifications it receives.
class Watched : public Spatial {
	OBJ_TYPE(Watched, Spatial);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_TRANSFORM_CHANGED)
			changes++;
		if (p_what == NOTIFICATION_ENTER_WORLD)
			entered++;
		if (p_what == NOTIFICATION_EXIT_WORLD)
			exited++;
	}

public:
	// Totals rather than flags, so a notification sent twice fails a test as a missing one does;
	// nothing resets them.
	int changes = 0, entered = 0, exited = 0;
};

} // namespace

TEST(Nodes3DSpatial, PartsMakeTheTransform) {
	Spatial s;
	// The expected transforms list the x, y and z columns, then the origin, with the scale along
	// the node's own axes. In the fourth case 90 degrees about z turns x to (0, 1, 0) and y to
	// (-1, 0, 0); times 2 and 3 that makes (0, 2, 0) and (-3, 0, 0).
	struct Case {
		Vector3 translation, rotation_deg, scale;
		Transform expected;
	} cases[] = {
		{ Vector3(1, 2, 3), Vector3(), Vector3(1, 1, 1), Transform(Matrix3(), Vector3(1, 2, 3)) },
		{ Vector3(), Vector3(0, 90, 0), Vector3(1, 1, 1), Transform(Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3()) },
		{ Vector3(), Vector3(90, 0, 0), Vector3(1, 1, 1), Transform(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0), Vector3()) },
		{ Vector3(), Vector3(0, 0, 90), Vector3(2, 3, 4), Transform(Vector3(0, 2, 0), Vector3(-3, 0, 0), Vector3(0, 0, 4), Vector3()) },
		{ Vector3(0, 0, -1), Vector3(0, 90, 0), Vector3(-1, 1, 1), Transform(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, -1)) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(to_std(String(Variant(c.expected))));
		s.set_transform(Transform());
		s.set_translation(c.translation);
		s.set_rotation_deg(c.rotation_deg);
		s.set_scale(c.scale);
		EXPECT_TRUE(near(s.get_transform(), c.expected)) << to_std(String(Variant(s.get_transform())));
		// Set as a whole, the parts make it again; they are the parts it
		// was made of unless it mirrors (then the whole scale is negated).
		Spatial t;
		t.set("transform", c.expected);
		Spatial u;
		u.set_translation(t.get_translation());
		u.set_rotation(t.get_rotation());
		u.set_scale(t.get_scale());
		EXPECT_TRUE(near(u.get_transform(), c.expected));
		// A mirrored basis doesn't tell which axis was flipped, so scale (-1, 1, 1) comes back as
		// (-1, -1, -1) with a different rotation. Both make the same transform, but the
		// part-by-part checks below would fail.
		if (c.scale.x < 0) {
			EXPECT_TRUE(near(t.get_scale(), Vector3(-1, -1, -1)));
			continue;
		}
		EXPECT_TRUE(near(t.get_translation(), c.translation));
		EXPECT_TRUE(near(t.get_rotation_deg(), c.rotation_deg, 1e-3));
		EXPECT_TRUE(near(t.get_scale(), c.scale));
		EXPECT_TRUE(near(Vector3(t.get("rotation")), c.rotation_deg * (Math_PI / 180.0)));
	}
}

TEST(Nodes3DSpatial, GlobalTransformsAndConversions) {
	TestTree t;
	Spatial *parent = memnew(Spatial);
	t.root->add_child(parent);
	Watched *child = memnew(Watched);
	// Set before the child joins the tree; the count of 1 after the parent's move shows that
	// entering added nothing to changes.
	child->set_notify_transform(true);
	parent->add_child(child);
	EXPECT_EQ(child->entered, 1);
	parent->set_transform(Transform(Matrix3(Vector3(0, 1, 0), Math_PI * 0.5), Vector3(10, 0, 0)));
	EXPECT_EQ(child->changes, 1);
	child->set_translation(Vector3(0, 0, 1));
	EXPECT_EQ(child->changes, 2);
	// The parent turns +z to +x.
	EXPECT_TRUE(near(child->get_global_transform().origin, Vector3(11, 0, 0)));
	// The parent's 10, the child's offset of 1 and the point's 1 add up along x, since both
	// offsets are turned from z: 12.
	EXPECT_TRUE(near(child->to_global(Vector3(0, 0, 1)), Vector3(12, 0, 0)));
	EXPECT_TRUE(near(child->to_local(Vector3(12, 0, 0)), Vector3(0, 0, 1)));
	// The local transform has to undo the parent's: (10, 5, 0) less the parent's origin is (0, 5,
	// 0), which a turn about y leaves alone.
	child->set_global_transform(Transform(Matrix3(), Vector3(10, 5, 0)));
	EXPECT_TRUE(near(child->get_translation(), Vector3(0, 5, 0)));
	EXPECT_TRUE(near(child->get_global_transform(), Transform(Matrix3(), Vector3(10, 5, 0))));
	child->translate(Vector3(0, 0, 2)); // along its own z, the global z: its basis undoes the parent's turn
	EXPECT_TRUE(near(child->get_global_transform().origin, Vector3(10, 5, 2)));
	child->global_translate(Vector3(1, 0, 0));
	EXPECT_TRUE(near(child->get_global_transform().origin, Vector3(11, 5, 2)));
	child->rotate_y(Math_PI * 0.5);
	child->rotate(Vector3(0, 1, 0), -Math_PI * 0.5);
	EXPECT_TRUE(near(child->get_global_transform().basis.get_axis(0), Vector3(1, 0, 0)));
	// look_at keeps the position and the scale.
	child->set_scale(Vector3(2, 2, 2));
	child->look_at(Vector3(11, 5, -10), Vector3(0, 1, 0));
	Transform g = child->get_global_transform();
	EXPECT_TRUE(near(g.origin, Vector3(11, 5, 2)));
	EXPECT_TRUE(near(g.basis.get_axis(2), Vector3(0, 0, 2))); // -z looks at the target
	EXPECT_TRUE(near(g.basis.get_scale(), Vector3(2, 2, 2)));
	// Leaving and entering the world.
	parent->remove_child(child);
	EXPECT_EQ(child->exited, 1);
	int changes = child->changes;
	child->set_translation(Vector3(1, 1, 1)); // outside the tree: no notification
	EXPECT_EQ(child->changes, changes);
	EXPECT_FALSE(child->get_world().is_valid());
	// It now hangs under the root, not the turned parent, so its global origin is the local
	// translation set while it was outside the tree.
	t.root->add_child(child);
	EXPECT_EQ(child->entered, 2);
	EXPECT_EQ(child->get_world(), t.root->get_world());
	EXPECT_TRUE(near(child->get_global_transform().origin, Vector3(1, 1, 1)));
}

TEST(Nodes3DSpatial, NonFiniteAndSingularValuesAreRefused) {
	TestTree t;
	MeshInstance *m = box_at(t.root, Vector3(1, 2, 3), "M");
	Transform before = m->get_transform();
	ErrorCapture errors;
	m->set_transform(Transform(Matrix3(), Vector3(NAN, 0, 0)));
	m->set_transform(Transform(Matrix3(Vector3(1, 0, 0), Vector3(0, INFINITY, 0), Vector3(0, 0, 1)), Vector3()));
	m->set_transform(Transform(Matrix3(Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 1)), Vector3())); // singular
	m->set_translation(Vector3(0, NAN, 0));
	m->set_rotation(Vector3(INFINITY, 0, 0));
	m->set_scale(Vector3(1, NAN, 1));
	m->set_global_transform(Transform(Matrix3(), Vector3(0, 0, NAN)));
	// A zero axis gives no direction to turn about; the two look_at calls after it likewise leave
	// no basis to build.
	m->rotate(Vector3(), 1);
	m->look_at(Vector3(1, 2, 3), Vector3(0, 1, 0)); // at itself
	m->look_at(Vector3(1, 5, 3), Vector3(0, 1, 0)); // up along the view
	EXPECT_EQ(errors.count(), 10u);
	EXPECT_TRUE(near(m->get_transform(), before));
	EXPECT_TRUE(near(test_server()->instance_get_transform(m->get_instance()), before));
	// A zero scale is made tiny, not refused.
	m->set_scale(Vector3(0, 1, 1));
	EXPECT_EQ(errors.count(), 10u);
	EXPECT_NEAR(m->get_scale().x, CMP_EPSILON, 1e-9);
	// Tiny but not zero, the scale can still be inverted; dividing by it magnifies rounding, hence
	// the tolerance of 1e-3.
	EXPECT_TRUE(near(m->to_local(m->to_global(Vector3(1, 1, 1))), Vector3(1, 1, 1), 1e-3));
	// Meshes refuse bounds that are not finite or have a negative size.
	Ref<Mesh> mesh = m->get_mesh();
	AABB keep = mesh->get_custom_aabb();
	mesh->set_custom_aabb(AABB(Vector3(NAN, 0, 0), Vector3(1, 1, 1)));
	mesh->set_custom_aabb(AABB(Vector3(), Vector3(1, -1, 1)));
	EXPECT_EQ(errors.count(), 12u);
	EXPECT_EQ(mesh->get_custom_aabb(), keep);
	EXPECT_EQ(test_server()->mesh_get_custom_aabb(mesh->get_rid()), keep);
	// Lights, rooms and portals.
	OmniLight *omni = memnew(OmniLight);
	// Eight bad values from here to the next count take it from 12 to 20, but they end in two
	// ways: a value that isn't finite, or a plane with a zero normal, leaves the old state, while
	// a number out of range is clamped, as 120 degrees to 90.
	omni->set_range(NAN);
	omni->set_range(-1); // 0
	omni->set_energy(INFINITY);
	SpotLight *spot = memnew(SpotLight);
	spot->set_spot_angle(120); // 90
	Room *room = memnew(Room);
	Vector<Plane> bad;
	bad.push_back(Plane(Vector3(0, 0, 0), 1));
	room->set_bounds(bad);
	Portal *portal = memnew(Portal);
	Vector<Point2> shape;
	shape.push_back(Point2(NAN, 0));
	portal->set_shape(shape);
	portal->set_disable_distance(-4); // 0
	portal->set_connect_range(-1); // 0
	EXPECT_EQ(errors.count(), 20u);
	EXPECT_EQ(omni->get_range(), 0);
	EXPECT_EQ(omni->get_energy(), 1);
	EXPECT_EQ(spot->get_spot_angle(), 90);
	EXPECT_TRUE(room->get_bounds().empty());
	EXPECT_TRUE(portal->get_shape().empty());
	EXPECT_EQ(portal->get_disable_distance(), 0);
	EXPECT_EQ(portal->get_connect_range(), 0);
	// Room normals are normalized.
	Vector<Plane> scaled;
	scaled.push_back(Plane(Vector3(0, 2, 0), 4));
	// Dividing by the normal's length of 2 also halves d from 4 to 2, so the plane stays at y = 2.
	room->set_bounds(scaled);
	EXPECT_EQ(room->get_bounds()[0], Plane(Vector3(0, 1, 0), 2));
	memdelete(omni);
	memdelete(spot);
	memdelete(room);
	memdelete(portal);
}
