/*
 * Walks a table of type, property and value: for each row and format it builds a node, sets the
 * one property, packs and saves the node as a scene, loads it again and compares the result with
 * the row. Checks ahead of the save (the value differs from the default, is flagged for storage,
 * and reads back after the set) tell a failing setter from a failing save. A second test leaves
 * the saver out and loads scene text directly.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/resources/packed_scene.h"
#include "tests/nodes3d/nodes3d_test.h"

// Every stored property of the 3D nodes, set to a value that is not its
// default, survives saving the node in a scene file and loading it back,
// in each scene format the build can write.

static std::string describe(const Variant &p_value) {
	if (p_value.get_type() != Variant::OBJECT)
		return to_std(p_value.get_construct_string());
	Object *o = p_value;
	if (!o)
		return "null";
	// The loaded mesh is a different object from the saved one, so pointers can't be compared; the
	// custom AABB stands for the mesh instead, and one that lost its box gives a different text.
	if (Mesh *m = Object::cast_to<Mesh>(o))
		return "Mesh " + to_std(Variant(m->get_custom_aabb()).get_construct_string());
	return to_std(o->get_type());
}

struct PropertyCase {
	const char *type;
	const char *property;
	Variant value;
};

static std::vector<PropertyCase> property_cases() {
	std::vector<PropertyCase> c;
	// Spatial: the transform holds translation, rotation and scale.
	c.push_back({ "Spatial", "transform", Transform(Vector3(0, 2, 0), Vector3(-1, 0, 0), Vector3(0, 0, 0.5), Vector3(1, -2, 3.5)) });
	c.push_back({ "Spatial", "visible", false });
	// VisualInstance and GeometryInstance, through MeshInstance.
	Ref<Mesh> mesh = memnew(Mesh);
	mesh->set_custom_aabb(AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6.5)));
	c.push_back({ "MeshInstance", "mesh", mesh });
	// The masks use more than the lowest bit: 5 is binary 101, and the camera's 6 below is 110.
	c.push_back({ "MeshInstance", "layers", 5 });
	c.push_back({ "MeshInstance", "visibility/begin", 2.5 });
	c.push_back({ "MeshInstance", "visibility/end", 40.0 });
	c.push_back({ "MeshInstance", "cast_shadow", (int)GeometryInstance::SHADOW_CASTING_SETTING_SHADOWS_ONLY });
	c.push_back({ "MeshInstance", "transform", Transform(Matrix3(), Vector3(4, 5, 6)) });
	// Camera.
	c.push_back({ "Camera", "projection", (int)Camera::PROJECTION_ORTHOGONAL });
	c.push_back({ "Camera", "fov", 70.0 });
	c.push_back({ "Camera", "size", 4.5 });
	c.push_back({ "Camera", "near", 0.5 });
	c.push_back({ "Camera", "far", 250.0 });
	c.push_back({ "Camera", "keep_aspect", (int)Camera::KEEP_WIDTH });
	c.push_back({ "Camera", "cull_mask", 6 });
	c.push_back({ "Camera", "current", true });
	// Lights.
	c.push_back({ "OmniLight", "range", 7.5 });
	c.push_back({ "OmniLight", "energy", 2.0 });
	c.push_back({ "OmniLight", "enabled", false });
	c.push_back({ "OmniLight", "shadow", true });
	c.push_back({ "OmniLight", "layers", 2 });
	c.push_back({ "SpotLight", "range", 3.0 });
	c.push_back({ "SpotLight", "spot_angle", 30.0 });
	c.push_back({ "DirectionalLight", "energy", 0.5 });
	c.push_back({ "DirectionalLight", "shadow", true });
	// Rooms and portals.
	Array planes;
	// The normals have length 1 because a room normalizes its planes: Plane((0, 2, 0), 4) would
	// read back as Plane((0, 1, 0), 2) and fail the check that the value sticks.
	planes.push_back(Plane(Vector3(1, 0, 0), 4));
	planes.push_back(Plane(Vector3(-1, 0, 0), 2));
	planes.push_back(Plane(Vector3(0, 1, 0), 3));
	c.push_back({ "Room", "bounds", planes });
	DVector<Vector2> shape;
	shape.push_back(Vector2(-1, -1));
	shape.push_back(Vector2(1.5, -1));
	shape.push_back(Vector2(0, 2));
	c.push_back({ "Portal", "shape", shape });
	c.push_back({ "Portal", "enabled", false });
	c.push_back({ "Portal", "disable_distance", 12.0 });
	c.push_back({ "Portal", "connect_range", 1.5 });
	return c;
}

static std::vector<std::string> scene_formats() {
	std::vector<std::string> formats;
	Ref<PackedScene> probe = memnew(PackedScene);
	List<String> exts;
	ResourceSaver::get_recognized_extensions(probe, &exts);
	// Asking in a fixed order gives { scn, tscn } however the savers list their extensions; the
	// test compares the vector in order.
	for (const char *f : { "scn", "tscn" }) {
		if (exts.find(f))
			formats.push_back(f);
	}
	return formats;
}

TEST(Nodes3DSaveLoad, EveryPropertyWithANonDefaultValueComesBackInEachSceneFormat) {
	std::vector<std::string> formats = scene_formats();
	ASSERT_EQ(formats, (std::vector<std::string>{ "scn", "tscn" }));
	// mkdtemp overwrites the X's in place, so this must be a writable array; afterwards it holds
	// the directory's name.
	char tmpl[] = "/tmp/vx_nodes3d_XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	String dir = String::utf8(tmpl);

	// Counts across both loops, so the first row becomes case0.scn and case1.tscn, and no two
	// saves share a path.
	int n = 0;
	for (const PropertyCase &c : property_cases()) {
		for (const std::string &fmt : formats) {
			SCOPED_TRACE(std::string(c.type) + "." + c.property + " in ." + fmt);
			Object *obj = ObjectTypeDB::instance(c.type);
			Node *node = Object::cast_to<Node>(obj);
			ASSERT_NE(node, nullptr);
			node->set_name("Saved");
			Variant def = node->get(c.property);
			// If the default equalled the row's value, a scene that dropped the property would
			// still load with it and the test would pass.
			ASSERT_NE(describe(def), describe(c.value)) << "the case must change the value";
			List<PropertyInfo> plist;
			node->get_property_list(&plist);
			bool stored = false;
			for (const List<PropertyInfo>::Element *e = plist.front(); e; e = e->next())
				stored = stored || (e->get().name == c.property && (e->get().usage & PROPERTY_USAGE_STORAGE));
			EXPECT_TRUE(stored);

			node->set(c.property, c.value);
			ASSERT_EQ(describe(node->get(c.property)), describe(c.value)) << "the value must stick";

			Ref<PackedScene> scene = memnew(PackedScene);
			ASSERT_EQ(scene->pack(node), OK);
			// The packed scene has to stand without the node it came from, so the node goes before
			// the save.
			memdelete(node);
			String path = dir.plus_file("case" + itos(n++) + "." + String::utf8(fmt.c_str()));
			ASSERT_EQ(ResourceSaver::save(path, scene), OK);

			Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
			ASSERT_TRUE(loaded.is_valid());
			Node *back = loaded->instance();
			ASSERT_NE(back, nullptr);
			EXPECT_EQ(to_std(back->get_type()), c.type);
			EXPECT_EQ(describe(back->get(c.property)), describe(c.value));
			memdelete(back);
			unlink(path.utf8().get_data());
		}
	}
	// rmdir removes a directory only when it is empty, which is why the loop unlinks each file
	// once it is checked.
	rmdir(tmpl);
}

// The parts of the transform are not stored apart: a scene keeps the
// transform they make, and a hand-written scene may set them.
TEST(Nodes3DSaveLoad, TranslationRotationAndScaleLoadFromAHandWrittenScene) {
	char tmpl[] = "/tmp/vx_nodes3d_XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	std::string path = std::string(tmpl) + "/hand.tscn";
	// Translation, rotation and scale arrive as separate keys of one node, so setting one must
	// leave the others in place.
	ASSERT_TRUE(write_file_text(path, "[vx_scene load_steps=1 format=1]\n\n"
									  "[node name=\"Root\" type=\"Spatial\"]\n\n"
									  "[node name=\"Box\" type=\"MeshInstance\" parent=\".\"]\n\n"
									  "translation = Vector3( 1, 2, 3 )\n"
									  "rotation_deg = Vector3( 0, 90, 0 )\n"
									  "scale = Vector3( 2, 2, 2 )\n"
									  "layers = 4\n"));
	Ref<PackedScene> loaded = ResourceLoader::load(String::utf8(path.c_str()), "", true);
	ASSERT_TRUE(loaded.is_valid());
	Node *root = loaded->instance();
	ASSERT_NE(root, nullptr);
	MeshInstance *box = Object::cast_to<MeshInstance>(root->get_node(NodePath("Box")));
	ASSERT_NE(box, nullptr);
	EXPECT_TRUE(near(box->get_translation(), Vector3(1, 2, 3)));
	// Degrees magnify an error in radians about 57 times, so the angle gets its own tolerance.
	EXPECT_TRUE(near(box->get_rotation_deg(), Vector3(0, 90, 0), 1e-3));
	EXPECT_TRUE(near(box->get_scale(), Vector3(2, 2, 2)));
	// Turned 90 degrees about y, the x axis points to (0, 0, -1) and the z axis to (1, 0, 0);
	// scaled by 2, the columns are (0, 0, -2), (0, 2, 0) and (2, 0, 0).
	EXPECT_TRUE(near(box->get_transform(), Transform(Vector3(0, 0, -2), Vector3(0, 2, 0), Vector3(2, 0, 0), Vector3(1, 2, 3))));
	EXPECT_EQ(box->get_layer_mask(), 4u);
	memdelete(root);
	unlink(path.c_str());
	rmdir(tmpl);
}
