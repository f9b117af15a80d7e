/*
 * Runs the engine binary as a child process and checks its exit code, standard output and error
 * output, first on single scripts written to a temporary folder, then on the vx_game fixture
 * project. The project's main scene is a stored binary file. One test rebuilds that scene in this
 * process and compares it with the stored copy, and another plays the stored copy, so a change to
 * the scene or its format has to reach the fixture before both can pass.
 */
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/main/timer.h"
#include "scene/resources/packed_scene.h"
#include "tests/harness/error_capture.h"
#include "tests/harness/run_process.h"
#include "tests/vxscript/vx_test.h"

#include <stdlib.h>

namespace {

std::string fixture_project() {
	return std::string(VEXEL_TEST_FIXTURES) + "/projects/vx_game";
}

// Runs `vexel -s` on one script in a fresh project folder.
ProcessResult run_script(const std::string &p_source) {
	std::string dir = make_temp_dir("vx-script");
	write_file(dir + "/engine.cfg", "");
	write_file(dir + "/main.vx", p_source);
	ProcessOptions o;
	o.timeout_ms = 20000;
	ProcessResult r = run_vexel({ "-path", dir, "-nowindow", "-s", "main.vx" }, o);
	remove_tree(dir);
	return r;
}

TEST(VXScriptCommandLine, SceneTreeScript) {
	ProcessResult r = run_script("extends SceneTree\n\nfunc _init():\n\tvar s = 0\n\tfor i in range(5):\n\t\ts += i\n\tprint(\"sum \", s)\n\tquit()\n");
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.out, "sum 10\n");
}

TEST(VXScriptCommandLine, MainLoopScript) {
	// `_idle` ends the loop by returning true, here on the third call when n is 3, and only then
	// does `_finalize` print "bye".
	ProcessResult r = run_script("extends MainLoop\n\nvar n = 0\n\nfunc _initialize():\n\tprint(\"init\")\n\nfunc _idle(delta):\n\tn += 1\n\tprint(\"idle \", n)\n\treturn n == 3\n\nfunc _finalize():\n\tprint(\"bye\")\n");
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.out, "init\nidle 1\nidle 2\nidle 3\nbye\n");
}

TEST(VXScriptCommandLine, RuntimeErrorNamesFileAndLine) {
	// the failing call stops and returns nil, which does not end the loop;
	// the next idle step quits
	ProcessResult r2 = run_script("extends MainLoop\n\nvar n = 0\n\nfunc _idle(d):\n\tn += 1\n\tif n == 2:\n\t\treturn true\n\tvar a = [1]\n\tprint(a[3])\n\treturn true\n\nfunc _iteration(d):\n\treturn false\n\nfunc _finalize():\n\tprint(\"end\")\n");
	ASSERT_TRUE(r2.started);
	EXPECT_NE(r2.err.find("SCRIPT ERROR: _idle: Invalid get index '3' (on base: 'Array')."), std::string::npos) << r2.err;
	EXPECT_NE(r2.err.find("At: res://main.vx:10"), std::string::npos) << r2.err;
}

TEST(VXScriptCommandLine, ScriptThatIsNotAMainLoop) {
	ProcessResult r = run_script("extends Node\n");
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out);
	EXPECT_NE(r.exit_code, 0);
	EXPECT_NE(r.err.find("it does not inherit from a MainLoop type"), std::string::npos) << r.err;
}

// Writes the main scene of the vx_game fixture project from its scripts:
//   Main (main.vx)
//     Mover (mover.vx, speed 2); its "arrived" is connected to Main._on_arrived
//     Timer (one shot, 0.04 s, fixed steps)
void generate_game_scene(const std::string &p_dir) {
	(void)system(("mkdir -p '" + res_dir() + "/vx_game'").c_str());
	for (const char *f : { "engine.cfg", "main.vx", "mover.vx" })
		write_res_file(std::string("vx_game/") + f, read_file(fixture_project() + "/" + f));
	Ref<Script> main_script = ResourceLoader::load("res://vx_game/main.vx");
	Ref<Script> mover_script = ResourceLoader::load("res://vx_game/mover.vx");
	ASSERT_TRUE(main_script.is_valid());
	ASSERT_TRUE(mover_script.is_valid());
	// saved with the paths the project sees
	main_script->set_path("res://main.vx", true);
	mover_script->set_path("res://mover.vx", true);

	Node *root = memnew(Node);
	root->set_name("Main");
	root->set_script(main_script.get_ref_ptr());
	Node *mover = memnew(Node);
	mover->set_name("Mover");
	root->add_child(mover);
	// An owner has to be an ancestor, so this follows add_child(). pack() stores the nodes owned
	// by the root and would leave out one without an owner.
	mover->set_owner(root);
	mover->set_script(mover_script.get_ref_ptr());
	// `speed` is a variable of mover.vx, so the script has to be attached first.
	mover->set("speed", 2);
	Timer *timer = memnew(Timer);
	timer->set_name("Timer");
	timer->set_wait_time(0.04f);
	timer->set_one_shot(true);
	timer->set_timer_process_mode(Timer::TIMER_PROCESS_FIXED);
	root->add_child(timer);
	timer->set_owner(root);
	// CONNECT_PERSIST is what gets the connection saved with the scene.
	mover->connect("arrived", root, "_on_arrived", Vector<Variant>(), Object::CONNECT_PERSIST);

	Ref<PackedScene> scene = memnew(PackedScene);
	ASSERT_EQ(scene->pack(root), OK);
	memdelete(root);
	ASSERT_EQ(ResourceSaver::save(from_std(p_dir + "/main.scn"), scene), OK);
	// The project paths are given up once the scene is saved, so these two scripts no longer claim
	// them in the test process.
	main_script->set_path("", true);
	mover_script->set_path("", true);
}

TEST(VXGameProject, SceneFileIsWhatTheGeneratorWrites) {
	std::string out = res_dir() + "/vx_game_out";
	(void)system(("mkdir -p '" + out + "'").c_str());
	generate_game_scene(out);
	std::string made = read_file(out + "/main.scn");
	// A failed ASSERT inside generate_game_scene() returns only from that helper and this test
	// goes on, so it needs its own stop before an empty result could replace the fixture.
	ASSERT_FALSE(made.empty());
	if (getenv("VX_REGENERATE_FIXTURES"))
		write_file(fixture_project() + "/main.scn", made);
	// Compared byte for byte. After a regenerating run the fixture has just been rewritten, so
	// this then compares the scene with itself.
	EXPECT_EQ(made, read_file(fixture_project() + "/main.scn")) << "run with VX_REGENERATE_FIXTURES=1 to rewrite it";
}

TEST(VXGameProject, RunsEndToEnd) {
	ProcessOptions o;
	o.timeout_ms = 30000;
	ProcessResult r = run_vexel({ "-path", fixture_project(), "-nowindow" }, o);
	ASSERT_TRUE(r.started);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	// children are ready before their parent; the timer fires in the 3rd
	// fixed step (0.04 s), the mover arrives in the 5th (speed 2, at x 10)
	EXPECT_EQ(r.out,
			"mover entered the tree\n"
			"mover ready\n"
			"main ready, children: 2\n"
			"waiting for done\n"
			"timeout 1 mover at 6\n"
			"arrived at (10, 0)\n"
			"resumed: True after 1 timeouts\n")
			<< r.err;
	// A script error does not by itself stop a run, so the error output is checked apart from the
	// exit code.
	EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
}

} // namespace
