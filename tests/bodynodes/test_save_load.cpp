/*
 * Round-trips node properties through scene files. Each row of a table gives a node type, one
 * property and a value; the main test builds a fresh node for the row, sets the value, packs and
 * saves the scene, loads it back and compares. Values are compared as text made by describe,
 * because a loaded resource is a different object from the saved one. A second test covers the
 * other side: a shape that counts on a body without appearing in its "shapes" property.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/resources/packed_scene.h"

#include "tests/bodynodes/bodynodes_test.h"

// Every stored property of the body nodes, set to a value that is not its
// default, survives saving the node in a ".scn" and a ".tscn" scene and
// loading it back.

static std::string describe(const Variant &p_value) {
	// Objects are described by their content. Comparing pointers would fail for each shape that
	// went through a file, since loading creates a new one.
	if (p_value.get_type() == Variant::OBJECT) {
		Object *o = p_value;
		if (!o)
			return "null";
		// The two shapes used in the table are told apart by size as well as type, so a circle of
		// radius 7 that came back with another radius gives a different text.
		if (RectangleShape2D *r = Object::cast_to<RectangleShape2D>(o))
			return "RectangleShape2D " + to_std(Variant(r->get_extents()).get_construct_string());
		if (CircleShape2D *c = Object::cast_to<CircleShape2D>(o))
			return "CircleShape2D " + std::to_string(c->get_radius());
		// Other objects yield only their type name, so a difference in their content would not
		// show. A new resource type in the table needs its own branch above.
		return to_std(o->get_type());
	}
	// Arrays are read as the "shapes" list: each element must be a Dictionary with "shape",
	// "transform" and "trigger". An empty list gives "[]", which differs from a list of one shape.
	if (p_value.get_type() == Variant::ARRAY) {
		Array a = p_value;
		std::string s = "[";
		for (int i = 0; i < a.size(); i++) {
			Dictionary d = a[i];
			s += describe(d["shape"]) + " " + to_std(Variant(d["transform"]).get_construct_string()) + " " + to_std(Variant(d["trigger"]).get_construct_string()) + ";";
		}
		return s + "]";
	}
	return to_std(p_value.get_construct_string());
}

// One row of the table. The type is a name for ObjectTypeDB, so rows for different node classes go
// through the same test code.
struct PropertyCase {
	const char *type;
	const char *property;
	Variant value;
};

// Builds the rows in code because several values are live objects. The circle and the shapes array
// are shared by many rows, so a test must not modify them.
static std::vector<PropertyCase> property_cases() {
	std::vector<PropertyCase> c;
	Ref<CircleShape2D> circle = memnew(CircleShape2D);
	circle->set_radius(7);
	Array shapes;
	Dictionary sd;
	sd["shape"] = circle;
	// Both the rotation and the offset are non-zero, so losing either one changes the text that is
	// compared.
	sd["transform"] = Matrix32(0.5, Vector2(3, 4));
	sd["trigger"] = true;
	shapes.push_back(sd);
	Ref<RectangleShape2D> rect = rect_shape(Vector2(3, 9));

	for (const char *t : { "StaticBody2D", "RigidBody2D", "KinematicBody2D" }) {
		c.push_back({ t, "collision/layers", 5 });
		c.push_back({ t, "collision/mask", 9 });
		c.push_back({ t, "one_way_collision/direction", Vector2(0, 1) });
		c.push_back({ t, "one_way_collision/max_depth", 2.5 });
		c.push_back({ t, "shapes", shapes });
	}
	c.push_back({ "Area2D", "shapes", shapes });
	c.push_back({ "StaticBody2D", "input/pickable", true });
	c.push_back({ "StaticBody2D", "constant_linear_velocity", Vector2(30, -2) });
	c.push_back({ "StaticBody2D", "constant_angular_velocity", 1.5 });
	c.push_back({ "StaticBody2D", "friction", 0.25 });
	c.push_back({ "StaticBody2D", "bounce", 0.75 });
	// Enum constants are cast to int so that the Variant holds an integer.
	c.push_back({ "RigidBody2D", "mode", (int)RigidBody2D::MODE_CHARACTER });
	c.push_back({ "RigidBody2D", "mass", 3.5 });
	c.push_back({ "RigidBody2D", "friction", 0.5 });
	c.push_back({ "RigidBody2D", "bounce", 0.25 });
	c.push_back({ "RigidBody2D", "gravity_scale", -2.0 });
	c.push_back({ "RigidBody2D", "custom_integrator", true });
	c.push_back({ "RigidBody2D", "continuous_cd", (int)RigidBody2D::CCD_MODE_CAST_SHAPE });
	c.push_back({ "RigidBody2D", "contacts_reported", 4 });
	c.push_back({ "RigidBody2D", "contact_monitor", true });
	c.push_back({ "RigidBody2D", "sleeping", true });
	c.push_back({ "RigidBody2D", "can_sleep", false });
	c.push_back({ "RigidBody2D", "velocity/linear", Vector2(5, -6) });
	c.push_back({ "RigidBody2D", "velocity/angular", 0.5 });
	c.push_back({ "RigidBody2D", "damp_override/linear", 2.0 });
	c.push_back({ "RigidBody2D", "damp_override/angular", 3.0 });
	c.push_back({ "KinematicBody2D", "collision/margin", 0.5 });
	c.push_back({ "Area2D", "space_override", (int)Area2D::SPACE_OVERRIDE_REPLACE });
	c.push_back({ "Area2D", "gravity_point", true });
	c.push_back({ "Area2D", "gravity_distance_scale", 0.5 });
	c.push_back({ "Area2D", "gravity_vec", Vector2(1, 0) });
	c.push_back({ "Area2D", "gravity", 10.0 });
	c.push_back({ "Area2D", "linear_damp", 0.5 });
	c.push_back({ "Area2D", "angular_damp", 0.25 });
	c.push_back({ "Area2D", "priority", 3 });
	c.push_back({ "Area2D", "monitoring", false });
	c.push_back({ "Area2D", "monitorable", false });
	c.push_back({ "Area2D", "collision/layers", 3 });
	c.push_back({ "Area2D", "collision/mask", 6 });
	c.push_back({ "CollisionShape2D", "shape", rect });
	c.push_back({ "CollisionShape2D", "trigger", true });
	DVector<Vector2> poly;
	poly.push_back(Vector2(0, 0));
	poly.push_back(Vector2(10, 0));
	poly.push_back(Vector2(5, 8));
	c.push_back({ "CollisionPolygon2D", "polygon", poly });
	c.push_back({ "CollisionPolygon2D", "build_mode", (int)CollisionPolygon2D::BUILD_SEGMENTS });
	c.push_back({ "CollisionPolygon2D", "trigger", true });
	c.push_back({ "RayCast2D", "enabled", true });
	c.push_back({ "RayCast2D", "cast_to", Vector2(10, 20) });
	c.push_back({ "RayCast2D", "layer_mask", 4 });
	c.push_back({ "RayCast2D", "type_mask", 17 });
	// The joint is packed alone, without nodes A and B, so these paths lead nowhere here; only the
	// path itself has to survive.
	for (const char *t : { "PinJoint2D", "GrooveJoint2D", "DampedSpringJoint2D" }) {
		c.push_back({ t, "node_a", NodePath("../A") });
		c.push_back({ t, "node_b", NodePath("../B") });
		c.push_back({ t, "bias/bias", 0.5 });
	}
	c.push_back({ "PinJoint2D", "softness", 2.0 });
	c.push_back({ "GrooveJoint2D", "length", 80.0 });
	c.push_back({ "GrooveJoint2D", "initial_offset", 30.0 });
	c.push_back({ "DampedSpringJoint2D", "length", 70.0 });
	c.push_back({ "DampedSpringJoint2D", "rest_length", 40.0 });
	c.push_back({ "DampedSpringJoint2D", "stiffness", 10.0 });
	c.push_back({ "DampedSpringJoint2D", "damping", 2.0 });
	return c;
}

TEST(BodyNodesSaveLoad, EveryPropertyWithANonDefaultValueComesBackInBothSceneFormats) {
	char tmpl[] = "/tmp/vx_bodynodes_XXXXXX";
	// mkdtemp replaces the X's in tmpl itself, so the buffer holds the real directory name from
	// here on and rmdir can use it at the end.
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	String dir = String::utf8(tmpl);
	// Counts over both formats, so file names do not repeat: the first row writes case0.scn and
	// case1.tscn, the second case2.scn and case3.tscn.
	int n = 0;
	for (const PropertyCase &c : property_cases()) {
		for (const char *fmt : { "scn", "tscn" }) {
			SCOPED_TRACE(std::string(c.type) + "." + c.property + " in ." + fmt);
			Node *node = Object::cast_to<Node>(ObjectTypeDB::instance(c.type));
			ASSERT_NE(node, nullptr);
			node->set_name("Saved");
			// If the value equalled the default, a property dropped on saving would still match
			// after loading and the row would prove nothing.
			ASSERT_NE(describe(node->get(c.property)), describe(c.value)) << "the case must change the value";
			List<PropertyInfo> plist;
			// The property must be listed under exactly this name with the storage flag, which
			// catches a misspelt row or a property meant only for the editor.
			node->get_property_list(&plist);
			bool stored = false;
			for (const List<PropertyInfo>::Element *e = plist.front(); e; e = e->next())
				stored = stored || (e->get().name == c.property && (e->get().usage & PROPERTY_USAGE_STORAGE));
			EXPECT_TRUE(stored);
			node->set(c.property, c.value);
			// Read back before saving, so a setter that refuses or alters the value is reported
			// here and not as a loading failure.
			ASSERT_EQ(describe(node->get(c.property)), describe(c.value)) << "the value must stick";
			Ref<PackedScene> scene = memnew(PackedScene);
			ASSERT_EQ(scene->pack(node), OK);
			// The original goes before the file is written, so the packed scene has to carry the
			// value by itself.
			memdelete(node);
			String path = dir.plus_file("case" + itos(n++) + "." + fmt);
			ASSERT_EQ(ResourceSaver::save(path, scene), OK);
			Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
			ASSERT_TRUE(loaded.is_valid());
			Node *back = loaded->instance();
			ASSERT_NE(back, nullptr);
			EXPECT_EQ(to_std(back->get_type()), c.type);
			EXPECT_EQ(describe(back->get(c.property)), describe(c.value));
			memdelete(back);
			// rmdir removes only an empty directory, so each file is deleted as soon as its row is
			// done.
			unlink(path.utf8().get_data());
		}
	}
	rmdir(tmpl);
}

TEST(BodyNodesSaveLoad, ChildShapesAreNotSavedOnTheBody) {
	BodyTree t;
	StaticBody2D *b = make_body<StaticBody2D>(rect_shape(Vector2(4, 4)), Vector2());
	t.root->add_child(b);
	// The list is empty while the total is 1: the shape takes part in the body but is not reported
	// as the body's own data, which would otherwise be saved twice.
	EXPECT_EQ(((Array)b->get("shapes")).size(), 0);
	EXPECT_EQ(b->get_total_shape_count(), 1);
}
