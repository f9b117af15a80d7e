#include <gtest/gtest.h>

#include <stdlib.h>

#include "core/io/resource_saver.h"
#include "scene/resources/packed_scene.h"
#include "tests/harness/run_process.h"

#include "tests/binres/binres_test.h"

// The project in tests/fixtures/projects/binary_scenes: its main scene and
// its autoload are binary scene files made by the saver. This generator
// writes them; the test below checks that the committed files are what it
// writes (set VX_REGENERATE_FIXTURES=1 to rewrite them).
//
//   sub.scn   "Sub" with a child "SubChild"
//   main.scn  "Main" instancing res://sub.scn with its pause mode changed;
//             Main's "enter_tree" prints Main's tree
//   auto.scn  "Auto" with a child "AutoChild"; its "enter_tree" prints its tree

static std::string project_dir() {
	return std::string(VEXEL_TEST_FIXTURES) + "/projects/binary_scenes";
}

static Node *named(const char *p_name, Node *p_parent, Node *p_owner) {
	Node *n = memnew(Node);
	n->set_name(p_name);
	if (p_parent)
		p_parent->add_child(n);
	if (p_owner)
		n->set_owner(p_owner);
	return n;
}

static void generate(const String &p_dir) {
	Ref<PackedScene> sub = memnew(PackedScene);
	{
		Node *root = named("Sub", nullptr, nullptr);
		named("SubChild", root, root);
		ASSERT_EQ(sub->pack(root), OK);
		memdelete(root);
	}
	ASSERT_EQ(ResourceSaver::save(p_dir.plus_file("sub.scn"), sub), OK);
	sub->set_path("res://sub.scn"); // where the project finds it

	Ref<PackedScene> main = memnew(PackedScene);
	{
		Node *root = named("Main", nullptr, nullptr);
		Node *s = sub->instance();
		ASSERT_NE(s, nullptr);
		root->add_child(s);
		s->set_owner(root);
		s->set_pause_mode(Node::PAUSE_MODE_PROCESS);
		root->connect("enter_tree", root, "print_tree", Vector<Variant>(), Object::CONNECT_PERSIST);
		ASSERT_EQ(main->pack(root), OK);
		memdelete(root);
	}
	ASSERT_EQ(main->get_state()->get_node_count(), 2);
	ASSERT_EQ(main->get_state()->get_node_property_count(1), 1);
	ASSERT_EQ(ResourceSaver::save(p_dir.plus_file("main.scn"), main), OK);

	Ref<PackedScene> autoload = memnew(PackedScene);
	{
		Node *root = named("Auto", nullptr, nullptr);
		named("AutoChild", root, root);
		root->connect("enter_tree", root, "print_tree", Vector<Variant>(), Object::CONNECT_PERSIST);
		ASSERT_EQ(autoload->pack(root), OK);
		memdelete(root);
	}
	ASSERT_EQ(ResourceSaver::save(p_dir.plus_file("auto.scn"), autoload), OK);
	sub->set_path("");
}

TEST(FixtureProject, CommittedSceneFilesAreWhatTheGeneratorWrites) {
	const char *regen = getenv("VX_REGENERATE_FIXTURES");
	if (regen && String(regen) == "1") {
		generate(String::utf8(project_dir().c_str()));
		if (HasFatalFailure())
			return;
	}
	TempDir dir;
	generate(dir.path);
	if (HasFatalFailure())
		return;
	for (const char *name : { "sub.scn", "main.scn", "auto.scn" }) {
		SCOPED_TRACE(name);
		std::vector<uint8_t> made = read_bytes(dir.file(name));
		std::vector<uint8_t> committed = read_bytes(String::utf8((project_dir() + "/" + name).c_str()));
		ASSERT_FALSE(made.empty());
		EXPECT_EQ(made, committed);
	}
}

// The real binary, without a window: the autoload enters the tree before
// the main scene, which is instanced (with its sub-scene) and runs until the
// process is asked to stop.
TEST(FixtureProject, MainSceneAndAutoloadFromBinaryFilesRunEndToEnd) {
	ProcessOptions options;
	options.timeout_ms = 60000;
	options.signal_on_output = "Sub/SubChild";
	ProcessResult r = run_vexel({ "-nowindow", "-path", project_dir() }, options);
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.term_signal, 0);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.err, "");
	size_t auto_at = r.out.find("AutoChild\n");
	size_t sub_at = r.out.find("Sub\n");
	size_t subchild_at = r.out.find("Sub/SubChild\n");
	ASSERT_NE(auto_at, std::string::npos) << r.out;
	ASSERT_NE(sub_at, std::string::npos) << r.out;
	ASSERT_NE(subchild_at, std::string::npos) << r.out;
	EXPECT_LT(auto_at, sub_at);
	EXPECT_LT(sub_at, subchild_at);
}
