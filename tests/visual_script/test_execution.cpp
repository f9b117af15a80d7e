/*
 * Builds small visual script graphs in memory with GraphBuilder, executes them on a VSLog node and
 * compares what that node recorded with an exact trace. run() covers the simple path: attach,
 * call, copy the results out, free the owner. The yield and instance tests manage the owner
 * themselves, because they emit signals or read properties after the call has returned. The edit
 * tests look only at which nodes and connections the script accepts or drops, and the resource
 * tests send a script through a file or its "data" property and inspect the result.
 */
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "tests/harness/error_capture.h"
#include "tests/harness/run_process.h"
#include "tests/visual_script/vs_test.h"

namespace {

// One string for each log or log2 call, in call order. Tests compare the whole vector, so a
// missing, extra or reordered step fails.
typedef std::vector<std::string> Trace;

// Everything here is held by value, so it stays usable after run() has freed the owner.
struct RunResult {
	Trace trace;
	Variant ret;
	Variant::CallError error;
};

// Attaches the script to a fresh VSLog, calls the function and frees the
// owner again.
RunResult run(const Ref<VisualScript> &p_script, const char *p_func = "run", const std::vector<Variant> &p_args = {}) {
	RunResult r;
	VSLog *owner = memnew(VSLog);
	owner->set_script(p_script.get_ref_ptr());
	EXPECT_TRUE(owner->get_script_instance() != nullptr);
	// The pointers refer to the elements of p_args itself, so p_args must stay alive and unchanged
	// until the call returns.
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	// The expectation above does not stop the function, so the instance is tested again before it
	// is dereferenced. Without an instance, ret and error keep their default values and the trace
	// is empty.
	if (owner->get_script_instance())
		r.ret = owner->get_script_instance()->call(p_func, ptrs.empty() ? nullptr : ptrs.data(), (int)ptrs.size(), r.error);
	// Has to come before memdelete, since entries is a member of the owner.
	r.trace = owner->entries;
	memdelete(owner);
	return r;
}

// start -> While(i < 3) -repeat-> Condition(i == 1) -true-> log("one"),
// -false-> log(i); Condition -done-> i = i + 1 -> While; While -exit->
// log("end").
Ref<VisualScript> condition_in_while() {
	// Expected run: i=0 takes the false branch and logs "0", i=1 takes the true branch and logs
	// "one", i=2 logs "2", and at i=3 the test 3 < 3 fails, so the While leaves through its exit
	// and "end" is logged.
	GraphBuilder g;
	g.script->add_variable("i", 0);
	int loop = g.add(VisualScriptLanguage::singleton->create_node_from_name("flow_control/while"));
	int cond = g.add(VisualScriptLanguage::singleton->create_node_from_name("flow_control/condition"));
	int i = g.var_get("i");
	int less = g.op(Variant::OP_LESS);
	int three = g.constant(3);
	int equal = g.op(Variant::OP_EQUAL);
	int one = g.constant(1);
	int log_one = g.log_call();
	int word_one = g.constant("one");
	int log_i = g.log_call();
	int add = g.op(Variant::OP_ADD);
	int set = g.var_set("i");
	int log_end = g.log_call();
	int word_end = g.constant("end");

	// On the While, output 0 is the repeat branch and output 1 the exit. On the Condition, output
	// 0 is true, output 1 is false and output 2 is done.
	g.seq(g.start, 0, loop);
	g.data(i, 0, less, 0);
	g.data(three, 0, less, 1);
	g.data(less, 0, loop, 0);
	g.seq(loop, 0, cond);
	g.data(i, 0, equal, 0);
	g.data(one, 0, equal, 1);
	g.data(equal, 0, cond, 0);
	g.seq(cond, 0, log_one);
	g.data(word_one, 0, log_one, 0);
	g.seq(cond, 1, log_i);
	g.data(i, 0, log_i, 0);
	// Neither log node has a successor, so each branch ends there and control returns to the
	// Condition, which then follows done. The increment therefore happens once per pass, whichever
	// branch ran.
	g.seq(cond, 2, set);
	g.data(i, 0, add, 0);
	g.data(one, 0, add, 1);
	g.data(add, 0, set, 0);
	// This edge leads back to a While that is still active further up the flow. It must re-enter
	// that loop and test i again, not start a nested one.
	g.seq(set, 0, loop);
	g.seq(loop, 1, log_end);
	g.data(word_end, 0, log_end, 0);
	// The builder goes away here; the returned reference keeps the script alive.
	return g.script;
}

TEST(VisualScriptRun, ConditionInsideWhileContinuesWithDoneThenReentersTheWhile) {
	RunResult r = run(condition_in_while());
	EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(r.trace, (Trace{ "0", "one", "2", "end" }));
}

// Reading "ticks" increments a counter in VSLog, which makes the number of evaluations visible. If
// the getter ran once per connected input, the first step would log "1 2" instead of "1 1".
TEST(VisualScriptRun, DataNodeFeedingTwoInputsIsEvaluatedOncePerStep) {
	GraphBuilder g;
	Ref<VisualScriptPropertyGet> ticks;
	ticks.instance();
	ticks->set_property("ticks");
	int t = g.add(ticks);
	int first = g.log_call(2);
	int second = g.log_call(2);
	// log_call() always targets "log", so the node is fetched back by its id and pointed at
	// "log2". The argument count of 2 given above stays in place.
	Ref<VisualScriptFunctionCall>(g.script->get_node("run", first))->set_function("log2");
	Ref<VisualScriptFunctionCall>(g.script->get_node("run", second))->set_function("log2");
	g.seq(g.start, 0, first);
	g.seq(first, 0, second);
	g.data(t, 0, first, 0);
	g.data(t, 0, first, 1);
	g.data(t, 0, second, 0);
	g.data(t, 0, second, 1);
	RunResult r = run(g.script);
	// Once for each sequenced step, never twice within one.
	EXPECT_EQ(r.trace, (Trace{ "1 1", "2 2" }));
}

// The sequence node's value output 0 carries the index of the step being run, so the first two
// steps log "0" and "1". The third logs a constant, to show that an output need not use the index.
TEST(VisualScriptRun, SequenceRunsItsStepsInOrder) {
	GraphBuilder g;
	Ref<VisualScriptSequence> sequence;
	sequence.instance();
	sequence->set_steps(3);
	int s = g.add(sequence);
	int a = g.log_call();
	int b = g.log_call();
	int c = g.log_call();
	int last = g.constant("last");
	g.seq(g.start, 0, s);
	g.seq(s, 0, a);
	g.seq(s, 1, b);
	g.seq(s, 2, c);
	g.data(s, 0, a, 0);
	g.data(s, 0, b, 0);
	g.data(last, 0, c, 0);
	EXPECT_EQ(run(g.script).trace, (Trace{ "0", "1", "last" }));
}

TEST(VisualScriptRun, IteratorVisitsEveryElementThenExits) {
	GraphBuilder g;
	Array items;
	items.push_back(10);
	items.push_back(20);
	items.push_back(30);
	int list = g.constant(items);
	int it = g.add(VisualScriptLanguage::singleton->create_node_from_name("flow_control/iterator"));
	int each = g.log_call();
	int end = g.log_call();
	int word = g.constant("end");
	g.seq(g.start, 0, it);
	g.data(list, 0, it, 0);
	// Output 0 runs once per element, with the element on value port 0. Output 1 runs once, after
	// the last element.
	g.seq(it, 0, each);
	g.data(it, 0, each, 0);
	g.seq(it, 1, end);
	g.data(word, 0, end, 0);
	EXPECT_EQ(run(g.script).trace, (Trace{ "10", "20", "30", "end" }));
}

// For operators with a single input, b is an empty Variant and is never connected. expected is the
// result converted to text, which lets one table hold booleans, integers and strings.
struct OperatorCase {
	const char *name;
	Variant a, b;
	std::string expected;
};

TEST(VisualScriptRun, OperatorNodesEvaluateEveryVariantOperator) {
	Array pair;
	pair.push_back(1);
	pair.push_back(2);
	const OperatorCase cases[] = {
		{ "operators/compare/equal", 2, 2, "True" },
		{ "operators/compare/not_equal", 2, 2, "False" },
		{ "operators/compare/less", 1, 2, "True" },
		{ "operators/compare/less_equal", 3, 2, "False" },
		{ "operators/compare/greater", 3, 2, "True" },
		{ "operators/compare/greater_equal", 2, 2, "True" },
		{ "operators/math/add", 2, 3, "5" },
		{ "operators/math/subtract", 7, 2, "5" },
		{ "operators/math/multiply", 4, 3, "12" },
		{ "operators/math/divide", 7, 2, "3" },
		{ "operators/math/negate", 4, Variant(), "-4" },
		{ "operators/math/positive", 4, Variant(), "4" },
		{ "operators/math/remainder", 7, 3, "1" },
		{ "operators/math/string_concat", "a", "b", "ab" },
		{ "operators/bitwise/shift_left", 1, 4, "16" },
		{ "operators/bitwise/shift_right", 16, 2, "4" },
		{ "operators/bitwise/bit_and", 6, 3, "2" },
		{ "operators/bitwise/bit_or", 6, 3, "7" },
		{ "operators/bitwise/bit_xor", 6, 3, "5" },
		{ "operators/bitwise/bit_negate", 0, Variant(), "-1" },
		{ "operators/logic/and", true, false, "False" },
		{ "operators/logic/or", true, false, "True" },
		{ "operators/logic/xor", true, true, "False" },
		{ "operators/logic/not", false, Variant(), "True" },
		{ "operators/logic/in", 2, pair, "True" },
	};
	for (const OperatorCase &c : cases) {
		GraphBuilder g;
		// Creating the node by its path name checks the registered name together with the operator
		// behind it.
		int op = g.add(VisualScriptLanguage::singleton->create_node_from_name(c.name));
		int ret = g.add(VisualScriptLanguage::singleton->create_node_from_name("flow_control/return_with_value"));
		// The operator node has no sequence connection. It is evaluated because the return node,
		// which is on the flow, needs its value.
		g.seq(g.start, 0, ret);
		g.data(g.constant(c.a), 0, op, 0);
		// data() expects every connection to succeed, so linking a second operand to a one-input
		// operator would itself fail the test.
		if (g.script->get_node("run", op)->get_input_value_port_count() == 2)
			g.data(g.constant(c.b), 0, op, 1);
		g.data(op, 0, ret, 0);
		RunResult r = run(g.script);
		// The text also shows the result's type: 7 / 2 must give "3", an integer division, and a
		// comparison gives "True" rather than "1".
		EXPECT_EQ(to_std(String(r.ret)), c.expected) << c.name;
	}
}

TEST(VisualScriptRun, ArgumentsReachTheStartNodeOutputs) {
	// The start node gets two arguments, and each appears as one of its value outputs: port 0 is
	// the first, port 1 the second.
	GraphBuilder g("run", 2);
	int call = g.log_call(2);
	Ref<VisualScriptFunctionCall>(g.script->get_node("run", call))->set_function("log2");
	g.seq(g.start, 0, call);
	g.data(g.start, 0, call, 0);
	g.data(g.start, 1, call, 1);
	EXPECT_EQ(run(g.script, "run", { 4, "x" }).trace, (Trace{ "4 x" }));

	RunResult few = run(g.script, "run", { 4 });
	EXPECT_EQ(few.error.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
	// For this error the field holds the number of arguments expected, 2, not the index of the
	// missing one.
	EXPECT_EQ(few.error.argument, 2);
	RunResult many = run(g.script, "run", { 1, 2, 3 });
	EXPECT_EQ(many.error.error, Variant::CallError::CALL_TOO_MANY_ARGUMENTS);
	// The count is checked before any node runs, so nothing has been logged.
	EXPECT_TRUE(many.trace.empty());
}

TEST(VisualScriptRun, ACallWithOneArgumentTooFewIsReported) {
	GraphBuilder g;
	// The node passes one argument while log2 takes two. The graph itself connects without
	// complaint, so the mismatch appears only when the call is made.
	int call = g.log_call(1);
	Ref<VisualScriptFunctionCall>(g.script->get_node("run", call))->set_function("log2");
	g.seq(g.start, 0, call);
	ErrorCapture errors;
	RunResult r = run(g.script);
	EXPECT_TRUE(r.trace.empty());
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.last(), "On call to 'log2': Expected 2 arguments.");
	EXPECT_EQ(errors.errors[0].type, ERR_HANDLER_SCRIPT);
	EXPECT_EQ(errors.errors[0].function, "run");
	// Script errors reuse the usual source fields: function holds the name of the script function
	// and line holds the id of the failing node.
	EXPECT_EQ(errors.errors[0].line, call);
}

TEST(VisualScriptRun, AnInvalidSequenceOutputIsReported) {
	GraphBuilder g;
	// VSBadNode declares a single sequence output, so 0 is the only valid index, but its step
	// returns 1.
	Ref<VSBadNode> bad;
	bad.instance();
	int b = g.add(bad);
	g.seq(g.start, 0, b);
	ErrorCapture errors;
	run(g.script);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.last(), "Node returned an invalid sequence output: 1 Invalid Call.");
	EXPECT_EQ(errors.errors[0].line, b);
}

TEST(VisualScriptRun, ExceedingTheFlowStackIsAnErrorNotAnOverrun) {
	GraphBuilder g;
	// With room for two entries, the start node and a fill the stack, and moving on to b would
	// need a third. That is why "a" is still logged and "b" is not.
	Ref<VisualScriptFunction>(g.script->get_node("run", g.start))->set_stack_size(2);
	int a = g.log_call();
	int b = g.log_call();
	g.data(g.constant("a"), 0, a, 0);
	g.data(g.constant("b"), 0, b, 0);
	g.seq(g.start, 0, a);
	g.seq(a, 0, b);
	ErrorCapture errors;
	RunResult r = run(g.script);
	EXPECT_EQ(r.trace, (Trace{ "a" }));
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.last(), "Stack overflow with stack depth: 2 Invalid Call.");

	// Without a flow stack the same chain simply runs.
	Ref<VisualScriptFunction>(g.script->get_node("run", g.start))->set_stack_less(true);
	EXPECT_EQ(run(g.script).trace, (Trace{ "a", "b" }));
}

TEST(VisualScriptRun, ANodeThatCannotBeInstancedMakesItsFunctionUnusable) {
	GraphBuilder g("broken");
	Ref<VisualScriptBuiltinFunc> unknown;
	unknown.instance();
	unknown->set_function("no_such_function");
	int u = g.add(unknown);
	g.seq(g.start, 0, u);

	// From here on add(), seq() and data() work on "fine". g.start still names the start node of
	// "broken", so the new start id is kept in a local variable.
	g.func = "fine";
	g.script->add_function("fine");
	Ref<VisualScriptFunction> f;
	f.instance();
	int start = g.add(f);
	int call = g.log_call();
	g.data(g.constant("fine"), 0, call, 0);
	g.seq(start, 0, call);

	ErrorCapture errors;
	RunResult broken = run(g.script, "broken");
	EXPECT_EQ(broken.error.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_TRUE(errors.has("cannot be instanced"));
	EXPECT_TRUE(errors.has("could not be built"));
	// A failed build is confined to its function: the same script still attaches and its other
	// function runs.
	EXPECT_EQ(run(g.script, "fine").trace, (Trace{ "fine" }));
}

// One attempted connection and the result it must give. The same row type serves sequence and data
// connections.
struct KeyCase {
	const char *what;
	int from, from_port, to, to_port; // to_port -1: a sequence connection
	Error expected;
};

TEST(VisualScriptEdit, ConnectionsThatDoNotFitTheirKeysAreRefused) {
	GraphBuilder g;
	Ref<VisualScriptSequence> wide;
	wide.instance();
	int s = g.add(wide);
	int call = g.log_call(1);
	// The oversized values are chosen so that cutting them to the key's width would give something
	// plausible: 65536 in 16 bits and 256 in 8 bits both become port 0, and (1 << 24) + call in 24
	// bits becomes call. Only a range check made before packing refuses them.
	const KeyCase cases[] = {
		{ "sequence ok", g.start, 0, s, -1, OK },
		{ "sequence output past 16 bits", s, 65536, call, -1, ERR_INVALID_PARAMETER },
		{ "sequence output the node lacks", s, 1, call, -1, ERR_INVALID_PARAMETER },
		{ "sequence from id past 24 bits", 1 << 24, 0, call, -1, ERR_INVALID_PARAMETER },
		{ "sequence to a negative id", s, 0, -1, -1, ERR_INVALID_PARAMETER },
		{ "data ok", s, 0, call, 0, OK },
		{ "data from port past 8 bits", s, 256, call, 0, ERR_INVALID_PARAMETER },
		{ "data to port past 8 bits", s, 0, call, 256, ERR_INVALID_PARAMETER },
		{ "data to id past 24 bits", s, 0, (1 << 24) + call, 0, ERR_INVALID_PARAMETER },
		{ "data port the node lacks", s, 0, call, 1, ERR_INVALID_PARAMETER },
	};
	ErrorCapture errors;
	for (const KeyCase &c : cases) {
		// A negative to_port selects sequence_connect, which has no port on the receiving side.
		Error e = c.to_port < 0 ? g.script->sequence_connect("run", c.from, c.from_port, c.to) : g.script->data_connect("run", c.from, c.from_port, c.to, c.to_port);
		EXPECT_EQ(e, c.expected) << c.what;
	}
	// Only the two rows marked OK may leave a connection behind; a refused attempt must not be
	// stored in part.
	EXPECT_EQ(g.script->get_sequence_connection_count("run"), 1);
	EXPECT_EQ(g.script->get_data_connection_count("run"), 1);
	// A node id past 24 bits is refused too.
	Ref<VisualScriptSelf> self;
	self.instance();
	// The result is observed through has_node, as the call itself gives the test nothing to check.
	g.script->add_node("run", 1 << 24, self);
	EXPECT_FALSE(g.script->has_node("run", 1 << 24));
}

TEST(VisualScriptEdit, ChangingPortsDropsConnectionsThatNoLongerFit) {
	GraphBuilder g;
	Ref<VisualScriptSequence> sequence;
	sequence.instance();
	sequence->set_steps(3);
	int s = g.add(sequence);
	int a = g.log_call();
	int b = g.log_call();
	g.seq(g.start, 0, s);
	g.seq(s, 0, a);
	g.seq(s, 2, b);
	// Leaves outputs 0 and 1. The test changes only the node, so the script has to learn of the
	// new ports through it and remove the connection from output 2, while the one from output 0
	// stays.
	sequence->set_steps(2);
	EXPECT_TRUE(g.script->has_sequence_connection("run", s, 0, a));
	EXPECT_FALSE(g.script->has_sequence_connection("run", s, 2, b));
}

// start -> log("before") -> yield on self's "go" (one argument) -> log(arg0).
Ref<VisualScript> yield_on_go() {
	GraphBuilder g;
	int before = g.log_call();
	g.data(g.constant("before"), 0, before, 0);
	Ref<VisualScriptYieldSignal> wait;
	wait.instance();
	wait->set_signal("go");
	wait->set_argument_count(1);
	int y = g.add(wait);
	int after = g.log_call();
	g.seq(g.start, 0, before);
	g.seq(before, 0, y);
	g.seq(y, 0, after);
	// After the resume, the yield node's value port 0 holds the first argument of the signal.
	g.data(y, 0, after, 0);
	return g.script;
}

TEST(VisualScriptYield, YieldOnASignalResumesOnceWithItsArguments) {
	// run() would free its owner as soon as the call returned, so this test keeps one of its own
	// to emit the signal from.
	VSLog *owner = memnew(VSLog);
	owner->set_script(yield_on_go().get_ref_ptr());
	Variant::CallError ce;
	Variant ret = owner->get_script_instance()->call("run", nullptr, 0, ce);
	// A function that yields returns its suspended state in place of a result. The state is valid
	// for as long as it can still be resumed.
	Ref<VisualScriptFunctionState> state = ret;
	ASSERT_TRUE(state.is_valid());
	EXPECT_TRUE(state->is_valid());
	EXPECT_EQ(owner->entries, (Trace{ "before" }));

	// The emission resumes the function directly, so the second half of the graph has already run
	// when emit_signal returns.
	owner->emit_signal("go", 5);
	EXPECT_EQ(owner->entries, (Trace{ "before", "5" }));
	EXPECT_FALSE(state->is_valid());

	ErrorCapture errors;
	// The first resume cleared the state's function name, and that empty name is how a second
	// resume is recognised and refused.
	Variant again = state->resume(Array());
	EXPECT_EQ(again.get_type(), Variant::NIL);
	EXPECT_EQ(errors.last(), "Condition ' function==StringName() ' is true. returned: Variant()");
	owner->emit_signal("go", 6); // the connection went with the first resume
	EXPECT_EQ(owner->entries, (Trace{ "before", "5" }));
	memdelete(owner);
}

// Each pass suspends before it logs. The first "go" must log "x 1", advance the iterator to "y"
// and suspend again; the second logs "y 2" and runs on to "end".
TEST(VisualScriptYield, YieldInsideALoopKeepsTheLoopState) {
	GraphBuilder g;
	Array items;
	items.push_back("x");
	items.push_back("y");
	int it = g.add(VisualScriptLanguage::singleton->create_node_from_name("flow_control/iterator"));
	g.data(g.constant(items), 0, it, 0);
	Ref<VisualScriptYieldSignal> wait;
	wait.instance();
	wait->set_signal("go");
	wait->set_argument_count(1);
	int y = g.add(wait);
	int each = g.log_call(2);
	Ref<VisualScriptFunctionCall>(g.script->get_node("run", each))->set_function("log2");
	int end = g.log_call();
	g.data(g.constant("end"), 0, end, 0);
	g.seq(g.start, 0, it);
	g.seq(it, 0, y);
	g.seq(y, 0, each);
	// The element is read after the resume, although the iterator produced it before the yield, so
	// the saved state must carry the loop's position and values.
	g.data(it, 0, each, 0);
	g.data(y, 0, each, 1);
	g.seq(it, 1, end);

	VSLog *owner = memnew(VSLog);
	owner->set_script(g.script.get_ref_ptr());
	Variant::CallError ce;
	Ref<VisualScriptFunctionState> first = owner->get_script_instance()->call("run", nullptr, 0, ce);
	ASSERT_TRUE(first.is_valid());
	first.unref(); // the signal connection keeps it
	EXPECT_TRUE(owner->entries.empty());
	owner->emit_signal("go", 1);
	EXPECT_EQ(owner->entries, (Trace{ "x 1" }));
	// The second pass reached the yield anew and made its own connection, which this emission
	// uses.
	owner->emit_signal("go", 2);
	EXPECT_EQ(owner->entries, (Trace{ "x 1", "y 2", "end" }));
	memdelete(owner);
}

TEST(VisualScriptYield, AStateOutlivingItsOwnerDoesNotResume) {
	VSLog *owner = memnew(VSLog);
	owner->set_script(yield_on_go().get_ref_ptr());
	Variant::CallError ce;
	Ref<VisualScriptFunctionState> state = owner->get_script_instance()->call("run", nullptr, 0, ce);
	ASSERT_TRUE(state.is_valid());
	// The local reference keeps the state alive while the instance it would return to is
	// destroyed. It must then report itself invalid and refuse to resume, without touching the
	// freed owner.
	memdelete(owner);
	EXPECT_FALSE(state->is_valid());
	ErrorCapture errors;
	EXPECT_EQ(state->resume(Array()).get_type(), Variant::NIL);
	EXPECT_TRUE(errors.has("instance or its script is gone"));
}

TEST(VisualScriptInstance, VariablesAreTheInstanceProperties) {
	GraphBuilder g;
	g.script->add_variable("speed", 3, true);
	VSLog *owner = memnew(VSLog);
	owner->set_script(g.script.get_ref_ptr());
	EXPECT_EQ(int(owner->get("speed")), 3);
	// The script variable is reached through the ordinary property calls on the owner, so no
	// separate accessor is involved.
	owner->set("speed", 7);
	EXPECT_EQ(int(owner->get("speed")), 7);
	EXPECT_TRUE(owner->has_method("run"));
	EXPECT_FALSE(owner->get_script_instance()->has_method("walk"));
	bool valid = false;
	EXPECT_EQ(owner->get_script_instance()->get_property_type("speed", &valid), Variant::INT);
	EXPECT_TRUE(valid);

	ErrorCapture errors;
	// Writing back the script's own unchanged data means that the content cannot be the cause of
	// the refusal. The owner must stay alive until after the check, since its instance is what
	// blocks the write.
	Dictionary data = g.script->get("data");
	g.script->set("data", data); // not while an instance exists
	EXPECT_EQ(errors.last(), "Condition ' instances.size() ' is true.");
	memdelete(owner);
}

TEST(VisualScriptResource, GraphsSurviveBothResourceFormats) {
	std::string dir = make_temp_dir("vexel-vs");
	ASSERT_FALSE(dir.empty());
	const char *extensions[] = { "tres", "vs" }; // text, binary
	for (const char *ext : extensions) {
		// The file extension decides which format the saver writes.
		String path = String::utf8((dir + "/graph." + ext).c_str());
		ASSERT_EQ(ResourceSaver::save(path, condition_in_while()), OK) << ext;
		Ref<VisualScript> loaded = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(loaded.is_valid()) << ext;
		EXPECT_EQ(loaded->get_instance_base_type(), StringName("Node"));
		EXPECT_EQ(int(loaded->get_variable_default_value("i")), 0);
		// Running the loaded graph checks nodes, constants and connections at once: the trace must
		// match that of the graph which never left memory.
		EXPECT_EQ(run(loaded).trace, (Trace{ "0", "one", "2", "end" })) << ext;
	}
	remove_tree(dir);
}

TEST(VisualScriptResource, SignalsAndVariablesRoundTripThroughData) {
	GraphBuilder g;
	g.script->add_variable("hp", 10, true);
	g.script->add_custom_signal("hit");
	g.script->custom_signal_add_argument("hit", Variant::INT, "damage");
	Ref<VisualScript> copy;
	copy.instance();
	// The copy has no instances yet, which setting "data" requires.
	copy->set("data", g.script->get("data"));
	EXPECT_TRUE(copy->has_custom_signal("hit"));
	EXPECT_EQ(copy->custom_signal_get_argument_name("hit", 0), "damage");
	EXPECT_EQ(copy->custom_signal_get_argument_type("hit", 0), Variant::INT);
	EXPECT_TRUE(copy->get_variable_export("hp"));
	EXPECT_EQ(int(copy->get_variable_default_value("hp")), 10);
	EXPECT_TRUE(copy->has_function("run"));
	// Node ids are part of the data and must come back unchanged, because connections refer to
	// nodes by id.
	EXPECT_EQ(copy->get_function_node_id("run"), g.start);
}

} // namespace
