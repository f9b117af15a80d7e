/*
 * Checks access by string: type, method and constant lookups in ObjectTypeDB, VisualServer methods
 * through call(), and node properties through set() and get(). The registry test needs no scene,
 * the server test works on bare RIDs that it frees itself, and the property test uses a TestTree
 * and judges some changes by what is drawn. They rely on the global environment having registered
 * the types and started the server.
 */
#include <gtest/gtest.h>

#include "core/object_type_db.h"
#include "tests/harness/error_capture.h"
#include "tests/nodes3d/nodes3d_test.h"

// What scripts reach: the 3D classes with their methods and properties,
// and the rendering server's 3D methods called by name.

TEST(Nodes3DBindings, TheClassesAreRegistered) {
	// A row gives a type, an ancestor it must have, and whether it can be created by name; base
	// types such as Light cannot.
	struct Case {
		const char *type, *inherits;
		bool instanced;
	} cases[] = {
		{ "Spatial", "Node", true },
		{ "VisualInstance", "Spatial", false },
		{ "GeometryInstance", "VisualInstance", false },
		{ "MeshInstance", "GeometryInstance", true },
		{ "Camera", "Spatial", true },
		{ "Light", "VisualInstance", false },
		{ "DirectionalLight", "Light", true },
		{ "OmniLight", "Light", true },
		{ "SpotLight", "Light", true },
		{ "Room", "VisualInstance", true },
		{ "Portal", "VisualInstance", true },
		{ "Mesh", "Resource", true },
		{ "World", "Resource", true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.type);
		EXPECT_TRUE(ObjectTypeDB::is_type(c.type, c.inherits));
		EXPECT_EQ(ObjectTypeDB::can_instance(c.type), c.instanced);
	}
	const char *methods[][2] = {
		{ "Spatial", "set_translation" }, { "Spatial", "get_global_transform" }, { "Spatial", "look_at" }, { "Spatial", "to_local" }, { "Spatial", "is_visible_in_tree" },
		{ "Camera", "make_current" }, { "Camera", "project_ray_normal" }, { "Camera", "unproject_position" }, { "Viewport", "get_world" }, { "Viewport", "find_world" },
		{ "Viewport", "get_camera" }, { "World", "get_scenario" }, { "MeshInstance", "set_mesh" }, { "VisualInstance", "set_layer_mask_bit" },
	};
	for (auto &m : methods) {
		SCOPED_TRACE(std::string(m[0]) + "." + m[1]);
		// Only the name is looked up here; arguments and results are not tested.
		EXPECT_TRUE(ObjectTypeDB::has_method(m[0], m[1]));
	}
	bool ok = false;
	// Literal numbers pin the values that scripts see, so renumbering an enum fails here. The last
	// constant is compared with the C++ enum instead, so its number may change.
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Spatial", "NOTIFICATION_TRANSFORM_CHANGED", &ok), 29);
	EXPECT_TRUE(ok);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Camera", "PROJECTION_ORTHOGONAL", &ok), 1);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("VisualServer", "INSTANCE_PORTAL", &ok), 7);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("VisualServer", "LIGHT_PARAM_SPOT_ANGLE", &ok), 1);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("VisualServer", "INFO_INSTANCES_DRAWN_IN_FRAME", &ok), (int)VisualServer::INFO_INSTANCES_DRAWN_IN_FRAME);
}

TEST(Nodes3DBindings, TheServersThreeDMethodsAnswerByName) {
	VisualServer *vs = test_server();
	RID scenario = vs->call("scenario_create");
	RID mesh = vs->call("mesh_create");
	ASSERT_TRUE(scenario.is_valid());
	ASSERT_TRUE(mesh.is_valid());
	// Gives the mesh bounds without any surface. Instance a then spans x from 4 to 6 and b from -6
	// to -4, which the three culling queries below rely on.
	vs->call("mesh_set_custom_aabb", mesh, AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	EXPECT_EQ(AABB(vs->call("mesh_get_custom_aabb", mesh)), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	RID a = vs->call("instance_create2", mesh, scenario);
	RID b = vs->call("instance_create2", mesh, scenario);
	vs->call("instance_set_transform", a, Transform(Matrix3(), Vector3(5, 0, 0)));
	vs->call("instance_set_transform", b, Transform(Matrix3(), Vector3(-5, 0, 0)));
	vs->call("instance_set_layer_mask", a, 6);
	EXPECT_EQ(int(vs->call("instance_get_layer_mask", a)), 6);
	// The query box spans x from 4 to 6, exactly the bounds of a; b ends at -4 and is missed.
	Array hits = vs->call("instances_cull_aabb", AABB(Vector3(4, -1, -1), Vector3(2, 2, 2)), scenario);
	ASSERT_EQ(hits.size(), 1);
	EXPECT_EQ(RID(hits[0]), a);
	// The segment runs along the x axis from -10 to 10 and so passes through both boxes.
	hits = vs->call("instances_cull_ray", Vector3(-10, 0, 0), Vector3(10, 0, 0), scenario);
	EXPECT_EQ(hits.size(), 2);
	Array planes;
	// A plane's inner side is the one its normal points away from, so b lies wholly inside and a
	// wholly outside.
	planes.push_back(Plane(Vector3(1, 0, 0), 0)); // x <= 0
	hits = vs->call("instances_cull_convex", planes, scenario);
	ASSERT_EQ(hits.size(), 1);
	EXPECT_EQ(RID(hits[0]), b);

	RID omni = vs->call("light_create", (int)VisualServer::LIGHT_OMNI);
	EXPECT_EQ(int(vs->call("light_get_type", omni)), (int)VisualServer::LIGHT_OMNI);
	// 7.5 has an exact float form, so the exact comparison after the round trip holds.
	vs->call("light_set_param", omni, (int)VisualServer::LIGHT_PARAM_RANGE, 7.5);
	EXPECT_EQ(float(vs->call("light_get_param", omni, (int)VisualServer::LIGHT_PARAM_RANGE)), 7.5f);
	RID room = vs->call("room_create");
	vs->call("room_set_bounds", room, planes);
	Array back = vs->call("room_get_bounds", room);
	ASSERT_EQ(back.size(), 1);
	EXPECT_EQ(Plane(back[0]), Plane(Vector3(1, 0, 0), 0));
	RID camera = vs->call("camera_create");
	vs->call("camera_set_visible_layers", camera, 3);
	EXPECT_EQ(int(vs->call("camera_get_visible_layers", camera)), 3);
	vs->call("camera_set_use_vertical_aspect", camera, true);
	EXPECT_TRUE(bool(vs->call("camera_is_using_vertical_aspect", camera)));

	// Two bad calls follow, with one error expected from each: a light type out of range and a
	// bounds array holding an integer.
	ErrorCapture errors;
	RID bad = vs->call("light_create", 9);
	EXPECT_FALSE(bad.is_valid());
	Array not_planes;
	not_planes.push_back(5);
	vs->call("room_set_bounds", room, not_planes);
	EXPECT_EQ(errors.count(), 2u);
	// The refused array leaves the single plane set earlier in place.
	EXPECT_EQ(Array(vs->call("room_get_bounds", room)).size(), 1);

	// The instances go before the mesh and scenario they refer to. The RID named bad is left out
	// because it is not valid.
	for (RID r : { a, b, omni, room, camera, mesh, scenario })
		vs->free(r);
}

// A script reads and writes the nodes' properties by name.
TEST(Nodes3DBindings, PropertiesByName) {
	TestTree t;
	Camera *cam = memnew(Camera);
	t.root->add_child(cam);
	MeshInstance *m = box_at(t.root, Vector3(0, 0, -10), "M");
	m->set("translation", Vector3(1, 0, -10));
	EXPECT_TRUE(near(m->get_translation(), Vector3(1, 0, -10)));
	m->set("scale", Vector3(2, 2, 2));
	m->set("rotation_deg", Vector3(0, 0, 90));
	// Turning by 90 degrees about z takes the x axis to (0, 1, 0), and the scale of 2 makes it (0,
	// 2, 0).
	EXPECT_TRUE(near(m->get_transform().basis.get_axis(0), Vector3(0, 2, 0)));
	// There is no Spatial above m, so its global and local transforms agree. The identity basis
	// also undoes the scale and rotation set above.
	m->set("global_transform", Transform(Matrix3(), Vector3(0, 0, -5)));
	EXPECT_TRUE(near(Transform(m->get("transform")).origin, Vector3(0, 0, -5)));
	cam->set("fov", 30);
	// The box now starts at z = -4.5, just beyond a far plane at 4, so nothing is drawn until far
	// is raised.
	cam->set("far", 4);
	EXPECT_TRUE(t.drawn().empty());
	cam->set("far", 100);
	EXPECT_EQ(t.drawn(), ids({ m }));
	EXPECT_EQ(Object::cast_to<Camera>((Object *)t.root->call("get_camera")), cam);
}
