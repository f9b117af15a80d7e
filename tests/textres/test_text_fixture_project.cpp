#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/resources/packed_scene.h"
#include "tests/harness/run_process.h"

#include "tests/textres/textres_test.h"

// The project in tests/fixtures/projects/text_scenes: every scene and
// resource is a text file written by hand.
//
//   sub.tscn   "Sub" with a child "SubChild" in the group "sub_group"
//   main.tscn  "Main" (two groups, an external and an inner resource in its
//              metadata) instancing sub.tscn with its pause mode changed,
//              opened for editing with a node "Added" put inside it, and a
//              node "Last" with a child; three "enter_tree" connections to
//              "print_tree", one of them from inside the instanced scene
//   auto.tscn  "Auto" with a child, printing its tree when it enters
//   data.tres  a plain resource

static const char *project_files[] = { "engine.cfg", "main.tscn", "sub.tscn", "auto.tscn", "data.tres" };

static std::string project_dir() {
	return std::string(VEXEL_TEST_FIXTURES) + "/projects/text_scenes";
}

// What the running project prints: the autoload first, then the main scene
// as each connected node enters the tree.
static const char *expected_output = ".\n"
									 "AutoChild\n"
									 ".\n"
									 "Sub\n"
									 "Sub/SubChild\n"
									 "Sub/SubChild/Added\n"
									 "Last\n"
									 "Last/The \"End\"\n"
									 ".\n"
									 "SubChild\n"
									 "SubChild/Added\n"
									 ".\n"
									 "The \"End\"\n";

static ProcessResult run_project(const std::string &p_dir) {
	ProcessOptions options;
	options.timeout_ms = 60000;
	options.signal_on_output = "\nThe \"End\"\n"; // the last line printed
	return run_vexel({ "-nowindow", "-path", p_dir }, options);
}

static void copy_project_into_res() {
	for (const char *name : project_files)
		write_text(res_dir().plus_file(name), read_file(project_dir() + "/" + name));
}

TEST(TextFixtureProject, RunsEndToEnd) {
	ProcessResult r = run_project(project_dir());
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.term_signal, 0);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, expected_output);
}

// The scenes as loaded: groups, metadata resources and the editable instance
// are there once the scene is instanced.
TEST(TextFixtureProject, LoadedSceneHasItsGroupsAndResources) {
	copy_project_into_res();
	Ref<PackedScene> main = ResourceLoader::load("res://main.tscn");
	ASSERT_TRUE(main.is_valid());
	Node *root = main->instance();
	ASSERT_NE(root, nullptr);
	EXPECT_TRUE(root->is_in_group("main_group"));
	EXPECT_TRUE(root->is_in_group("second group"));
	ASSERT_TRUE(root->has_node(NodePath("Sub/SubChild/Added")));
	EXPECT_TRUE(root->get_node(NodePath("Sub/SubChild"))->is_in_group("sub_group"));
	EXPECT_EQ(root->get_node(NodePath("Sub"))->get_pause_mode(), Node::PAUSE_MODE_PROCESS);
	EXPECT_TRUE(root->is_editable_instance(root->get_node(NodePath("Sub"))));
	Ref<Resource> local = root->get_meta("local");
	Ref<Resource> shared = root->get_meta("shared");
	ASSERT_TRUE(local.is_valid());
	ASSERT_TRUE(shared.is_valid());
	EXPECT_EQ(to_std(local->get_name()), "local data");
	EXPECT_EQ(to_std(shared->get_name()), "shared data");
	EXPECT_EQ(to_std(shared->get_path()), "res://data.tres");
	memdelete(root);

	// saved and loaded again it is the same scene, and saving that gives
	// the same bytes
	ASSERT_EQ(ResourceSaver::save("res://main_saved.tscn", main), OK);
	std::string saved = read_text(res_dir().plus_file("main_saved.tscn"));
	Ref<PackedScene> again = ResourceLoader::load("res://main_saved.tscn", "", true);
	ASSERT_TRUE(again.is_valid());
	ASSERT_EQ(ResourceSaver::save("res://main_saved2.tscn", again), OK);
	EXPECT_EQ(read_text(res_dir().plus_file("main_saved2.tscn")), saved);
}

// The same scenes saved in the binary format by the engine's own saver run
// with the same output.
TEST(TextFixtureProject, BinaryTwinRunsWithTheSameOutput) {
	copy_project_into_res();
	Ref<PackedScene> sub = ResourceLoader::load("res://sub.tscn");
	Ref<Resource> data = ResourceLoader::load("res://data.tres");
	Ref<PackedScene> main = ResourceLoader::load("res://main.tscn");
	Ref<PackedScene> autoload = ResourceLoader::load("res://auto.tscn");
	ASSERT_TRUE(sub.is_valid() && data.is_valid() && main.is_valid() && autoload.is_valid());

	TempDir twin;
	// the twin's files refer to each other by their binary names
	sub->set_path("res://sub.scn");
	data->set_path("res://data.res");
	main->set_path("res://main.scn");
	autoload->set_path("res://auto.scn");
	ASSERT_EQ(ResourceSaver::save(twin.file("sub.scn"), sub), OK);
	ASSERT_EQ(ResourceSaver::save(twin.file("data.res"), data), OK);
	ASSERT_EQ(ResourceSaver::save(twin.file("main.scn"), main), OK);
	ASSERT_EQ(ResourceSaver::save(twin.file("auto.scn"), autoload), OK);
	std::string cfg = read_file(project_dir() + "/engine.cfg");
	for (const char *name : { "main", "auto" }) {
		std::string from = std::string("res://") + name + ".tscn";
		size_t at = cfg.find(from);
		ASSERT_NE(at, std::string::npos);
		cfg.replace(at, from.size(), std::string("res://") + name + ".scn");
	}
	write_text(twin.file("engine.cfg"), cfg);
	ASSERT_EQ(read_text(twin.file("main.scn")).substr(0, 4), "RSRC");
	EXPECT_EQ(read_text(twin.file("main.scn")).find(".tscn"), std::string::npos);
	EXPECT_EQ(read_text(twin.file("main.scn")).find(".tres"), std::string::npos);

	ProcessResult text_run = run_project(project_dir());
	ProcessResult binary_run = run_project(to_std(twin.path));
	ASSERT_TRUE(binary_run.started);
	EXPECT_EQ(binary_run.exit_code, 0) << binary_run.err;
	EXPECT_EQ(binary_run.err, "");
	EXPECT_EQ(binary_run.out, text_run.out);
	EXPECT_EQ(binary_run.out, expected_output);
}
