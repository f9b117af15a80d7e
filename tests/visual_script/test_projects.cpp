/*
 * Describes the graphs of two small projects in code, saves them as text resources and runs the
 * projects in a child process. The build functions return finished scripts, the generated table
 * pairs each with its file, and one test compares the saved bytes with the committed ones. The
 * project tests meet the builders only through those files: they run the committed graphs, so a
 * changed builder affects them only after the files are rewritten. Node ids follow the order of
 * the add calls and are saved with the graph, so even reordering calls in a builder changes the
 * expected file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/io/resource_saver.h"
#include "tests/harness/run_process.h"
#include "tests/visual_script/vs_test.h"

// The fixture projects under tests/fixtures/projects/visual_script_*: their
// ".tres" graphs are built here through the editing operations. The
// committed files must be what this generator writes (run with
// VEXEL_WRITE_VS_FIXTURES=1 to rewrite them), and the projects run in the
// real vexel binary must print their trace.out exactly.

namespace {

std::string fixtures(const std::string &p_relative) {
	return std::string(VEXEL_TEST_FIXTURES) + "/" + p_relative;
}

// Reads in binary so that the comparisons are byte for byte. A file that cannot be opened gives an
// empty string.
std::string read_file(const std::string &p_path) {
	std::ifstream f(p_path, std::ios::binary);
	std::stringstream ss;
	ss << f.rdbuf();
	return ss.str();
}

VisualScriptLanguage *lang() {
	return VisualScriptLanguage::singleton;
}

int add_named(GraphBuilder &g, const char *p_name) {
	return g.add(lang()->create_node_from_name(p_name));
}

// print(text) or print(text, value): the print node's ports are its
// arguments.
int print_node(GraphBuilder &g, const char *p_text, int p_value_node = -1, int p_value_port = 0) {
	// A negative p_value_node means there is no value to print. Builder ids start at 1, so -1
	// cannot clash with a real node. The argument count has to be set first, because it decides
	// whether port 1 exists.
	int p = g.builtin("print", p_value_node < 0 ? 1 : 2);
	g.data(g.constant(p_text), 0, p, 0);
	if (p_value_node >= 0)
		g.data(p_value_node, p_value_port, p, 1);
	return p;
}

// p_path matters for calls by node path; quit_after() passes an empty one, since it supplies the
// object through a connection instead.
int call_node(GraphBuilder &g, int p_mode, const char *p_path, const char *p_function, int p_argc) {
	Ref<VisualScriptFunctionCall> c;
	c.instance();
	c->set_call_mode(p_mode);
	c->set_base_path(NodePath(p_path));
	c->set_function(p_function);
	c->set_argument_count(p_argc);
	return g.add(c);
}

// Moves the builder on to another function: later nodes and connections go there. g.start is not
// updated, so callers must use the returned id as the start of the new function.
int new_function(GraphBuilder &g, const char *p_name, int p_args = 0) {
	g.func = p_name;
	g.script->add_function(p_name);
	Ref<VisualScriptFunction> f;
	f.instance();
	for (int i = 0; i < p_args; i++)
		f->add_argument(Variant::NIL, "a" + itos(i));
	return g.add(f);
}

// get_tree().quit() after p_after.
void quit_after(GraphBuilder &g, int p_after) {
	int tree = add_named(g, "data/scene_tree");
	int quit = call_node(g, VISUAL_SCRIPT_CALL_MODE_INSTANCE, "", "quit", 0);
	// In instance mode, input 0 is the object to call on. In node path mode there is no such
	// input, and port 0 is already the first argument.
	g.data(tree, 0, quit, 0);
	g.seq(p_after, 0, quit);
}

// Main: _ready runs a Condition inside a While, a Sequence whose second step
// iterates over an array, waits on a timer, reads what _process stored
// meanwhile, calls the Worker's visual script and quits.
Ref<VisualScript> game_main() {
	GraphBuilder g("_ready");
	// i drives the loop in _ready. processed is the link between the two functions: _process sets
	// it and _ready prints it.
	g.script->add_variable("i", 0);
	g.script->add_variable("processed", false);

	int hello = print_node(g, "main ready");
	g.seq(g.start, 0, hello);

	int loop = add_named(g, "flow_control/while");
	int cond = add_named(g, "flow_control/condition");
	int i = g.var_get("i");
	int less = g.op(Variant::OP_LESS);
	int equal = g.op(Variant::OP_EQUAL);
	int one = g.constant(1);
	int add = g.op(Variant::OP_ADD);
	int set = g.var_set("i");
	g.seq(hello, 0, loop);
	g.data(i, 0, less, 0);
	g.data(g.constant(3), 0, less, 1);
	g.data(less, 0, loop, 0);
	g.seq(loop, 0, cond);
	g.data(i, 0, equal, 0);
	g.data(one, 0, equal, 1);
	g.data(equal, 0, cond, 0);
	g.seq(cond, 0, print_node(g, "one"));
	g.seq(cond, 1, print_node(g, "i=", i));
	g.seq(cond, 2, set);
	g.data(i, 0, add, 0);
	g.data(one, 0, add, 1);
	g.data(add, 0, set, 0);
	g.seq(set, 0, loop);

	Ref<VisualScriptSequence> steps;
	steps.instance();
	steps->set_steps(2);
	int sequence = g.add(steps);
	// Everything that follows hangs from the loop's exit, so it starts once i has reached 3.
	g.seq(loop, 1, sequence);
	// The sequence node is also the value source here: its value output gives the index of the
	// current step, 0 for this one.
	g.seq(sequence, 0, print_node(g, "step ", sequence));

	Array items;
	items.push_back(10);
	items.push_back(20);
	items.push_back(30);
	int it = add_named(g, "flow_control/iterator");
	g.data(g.constant(items), 0, it, 0);
	g.seq(sequence, 1, it);
	g.seq(it, 0, print_node(g, "item ", it));

	int waiting = print_node(g, "waiting");
	// The wait and all later steps follow the iterator's exit and run after the third item. They
	// are still inside the sequence's second step, so the yield has to preserve that nesting as
	// well.
	g.seq(it, 1, waiting);
	int wait = add_named(g, "functions/wait/wait_time");
	// add_named() returns only an id, so the node is fetched back under the function it was added
	// to. The pause lets frames pass, in which _process can run and set the variable.
	Ref<VisualScriptYield>(g.script->get_node("_ready", wait))->set_wait_time(0.1);
	g.seq(waiting, 0, wait);
	// The variable is read when this print executes, after the timer, and not when _ready begins.
	int after = print_node(g, "after timer, processed: ", g.var_get("processed"));
	g.seq(wait, 0, after);

	int compute = call_node(g, VISUAL_SCRIPT_CALL_MODE_NODE_PATH, "Worker", "compute", 1);
	g.data(g.constant(5), 0, compute, 0);
	g.seq(after, 0, compute);
	// Prints the value output of the call, 5 * 5 = 25 from the worker's compute.
	int says = print_node(g, "worker says ", compute);
	g.seq(compute, 0, says);
	// Must stay at the end of the chain: quitting is what ends the child process before its time
	// limit.
	quit_after(g, says);

	// _process(delta): the first frame prints once.
	int start = new_function(g, "_process", 1);
	int first = add_named(g, "flow_control/condition");
	int not_yet = g.op(Variant::OP_NOT);
	g.data(g.var_get("processed"), 0, not_yet, 0);
	g.data(not_yet, 0, first, 0);
	// Only the true output is connected. Once processed is set, the condition is false and later
	// frames do nothing, which keeps the output independent of the frame count.
	g.seq(start, 0, first);
	int process = print_node(g, "process");
	g.seq(first, 0, process);
	int mark = g.var_set("processed");
	g.data(g.constant(true), 0, mark, 0);
	g.seq(process, 0, mark);
	return g.script;
}

// Worker: prints when ready; compute(n) returns n * n.
Ref<VisualScript> game_worker() {
	GraphBuilder g("_ready");
	g.seq(g.start, 0, print_node(g, "worker ready"));

	int start = new_function(g, "compute", 1);
	int square = g.op(Variant::OP_MULTIPLY);
	// One output may feed several inputs: the argument goes to both operands, so compute(5)
	// returns 25.
	g.data(start, 0, square, 0);
	g.data(start, 0, square, 1);
	int ret = add_named(g, "flow_control/return_with_value");
	g.data(square, 0, ret, 0);
	g.seq(start, 0, ret);
	return g.script;
}

// A visual script calling a VXScript-scripted node: print(Helper.twice(21)).
Ref<VisualScript> vx_main() {
	GraphBuilder g("_ready");
	int twice = call_node(g, VISUAL_SCRIPT_CALL_MODE_NODE_PATH, "Helper", "twice", 1);
	g.data(g.constant(21), 0, twice, 0);
	g.seq(g.start, 0, twice);
	int says = print_node(g, "vx says ", twice);
	g.seq(twice, 0, says);
	quit_after(g, says);
	return g.script;
}

// Pairs an output path, relative to the fixture directory, with the function that builds its
// graph.
struct Fixture {
	const char *file;
	Ref<VisualScript> (*build)();
};

// The table holds functions and not finished scripts. It is set up before the test environment has
// started the engine, when no script could be created yet.
const Fixture generated[] = {
	{ "projects/visual_script_game/main.tres", game_main },
	{ "projects/visual_script_game/worker.tres", game_worker },
	{ "projects/visual_script_vx/main.tres", vx_main },
};

TEST(VisualScriptFixtures, CommittedGraphsAreWhatTheGeneratorWrites) {
	std::string dir = make_temp_dir("vexel-vsgen");
	ASSERT_FALSE(dir.empty());
	// Only the presence of the variable counts; any value, even an empty one, turns on writing.
	const bool write = getenv("VEXEL_WRITE_VS_FIXTURES") != nullptr;
	for (const Fixture &f : generated) {
		// Normally each graph goes to the same scratch file, overwritten on every pass, and is
		// compared with the committed one. In write mode the committed file is itself the target.
		std::string out = write ? fixtures(f.file) : dir + "/graph.tres";
		ASSERT_EQ(ResourceSaver::save(String::utf8(out.c_str()), f.build()), OK) << f.file;
		EXPECT_EQ(read_file(out), read_file(fixtures(f.file))) << f.file;
	}
	remove_tree(dir);
}

// Gives each test a new temporary directory, used as both the data home and the working directory
// of the child process, so runs share no saved state and leave the user's own data directory
// alone.
class VisualScriptProject : public ::testing::Test {
protected:
	std::string data_home;
	ProcessOptions options;

	void SetUp() override {
		data_home = make_temp_dir("vexel-vsrun");
		ASSERT_FALSE(data_home.empty());
		options.env_set.push_back("XDG_DATA_HOME=" + data_home);
		options.cwd = data_home;
		// Half a minute, so that a graph which never reaches its quit call fails the test instead
		// of hanging it.
		options.timeout_ms = 30000;
	}
	void TearDown() override {
		remove_tree(data_home);
	}
	void expect_trace(const char *p_project) {
		ProcessResult r = run_vexel({ "-path", fixtures(std::string("projects/") + p_project), "-nowindow" }, options);
		// Stops here if the process did not start, since its exit code and output would mean
		// nothing.
		ASSERT_TRUE(r.started);
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 0) << r.err;
		EXPECT_EQ(r.out, read_file(fixtures(std::string("projects/") + p_project + "/trace.out"))) << r.err;
		// An engine error need not change the exit code or the standard output, so the error
		// stream is searched separately.
		EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
	}
};

TEST_F(VisualScriptProject, GameRunsItsGraphsThroughVexel) {
	expect_trace("visual_script_game");
}

// The call goes through Object::call into the VXScript instance of the
// Helper node.
TEST_F(VisualScriptProject, CallIntoAVXScriptNode) {
	expect_trace("visual_script_vx");
}

} // namespace
