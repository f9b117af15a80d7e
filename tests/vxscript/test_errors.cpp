/*
 * Runs small VXScript sources inside the test process and checks what is reported when they fail.
 * Two tables drive parametrised tests, one for errors raised while `run` executes and one for
 * errors found by the compiler; in both, an ErrorCapture made before the script starts collects
 * the messages that are then searched. The remaining tests each build one awkward situation, such
 * as endless recursion, an instance freed or a script reloaded while a call is pending, or a
 * damaged compiled file, and check that it ends in an error or a defined result and that execution
 * can go on.
 */
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "core/io/file_access_encrypted.h"
#include "core/os/file_access.h"
#include "modules/vxscript/vx_functions.h"
#include "modules/vxscript/vx_function.h"
#include "modules/vxscript/vx_tokenizer.h"
#include "scene/main/node.h"
#include "tests/harness/error_capture.h"
#include "tests/vxscript/vx_test.h"

#include <vector>

namespace {

// Lets the snippets be indented with spaces in this file while the scripts get tabs. Only groups
// of four spaces at the start of a line are replaced; spaces after other text stay as they are.
std::string tabs(const std::string &s) {
	std::string out;
	size_t i = 0;
	bool line_start = true;
	while (i < s.size()) {
		// `continue` leaves line_start set, so the next group is examined too and eight spaces
		// become two tabs. One to three leftover spaces are copied and end the indentation.
		if (line_start && s.compare(i, 4, "    ") == 0) {
			out += '\t';
			i += 4;
			continue;
		}
		line_start = s[i] == '\n';
		out += s[i++];
	}
	return out;
}

// One runtime failure. `name` becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores. `text` is the whole message, not a part of it, and `line`
// counts from 1 in `source`.
struct ErrorSnippet {
	const char *name;
	const char *source; // `run` fails on the given line
	const char *text;
	int line;
};

const ErrorSnippet error_snippets[] = {
	{ "division_by_zero", "func run():\n    var z = 0\n    return 7 / z\n", "Division By Zero", 3 },
	{ "real_divided_by_int_zero", "func run():\n    var r = 1.5\n    var z = 0\n    return r / z\n", "Division By Zero", 4 },
	{ "int_divided_by_false", "func run():\n    var z = false\n    return 3 / z\n", "Division By False", 3 },
	{ "invalid_operands_real_array", "func run():\n    var a = 1.5\n    var b = [1]\n    return a + b\n", "Invalid operands 'float' and 'Array' in operator '+'.", 4 },
	{ "invalid_operands_nil_less", "func run():\n    var a = null\n    var b = 1\n    return a < b\n", "Invalid operands 'Nil' and 'int' in operator '<'.", 4 },
	{ "get_index_negative_out_of_range", "func run():\n    var a = [1, 2]\n    return a[-3]\n", "Invalid get index '-3' (on base: 'Array').", 3 },
	{ "set_index_out_of_range", "func run():\n    var a = [1, 2]\n    var i = 2\n    a[i] = 0\n", "Invalid set index '2' (on base: 'Array').", 4 },
	{ "modulo_by_zero", "func run():\n    var z = 0\n    return 7 % z\n", "Division By Zero", 3 },
	{ "invalid_operands", "func run():\n    var a = [1]\n    var b = 2\n    return a - b\n", "Invalid operands 'Array' and 'int' in operator '-'.", 4 },
	{ "not_iterable", "func run():\n    var n = 5\n    for x in n:\n        pass\n", "Unable to iterate on object of type  int'.", 3 },
	{ "named_get_on_array", "func run():\n    var a = [1, 2]\n    return a[\"a\"]\n", "Invalid get index 'a' (on base: 'Array').", 3 },
	{ "did_you_mean", "func run():\n    var a = [1, 2]\n    return a.size\n", "Invalid get index 'size' (on base: 'Array'). Did you mean '.size()' ?", 3 },
	{ "get_index", "func run():\n    var a = [1, 2]\n    return a[5]\n", "Invalid get index '5' (on base: 'Array').", 3 },
	{ "set_index", "func run():\n    var a = 3\n    a.x = 1\n", "Invalid set index 'x' (on base: 'int').", 3 },
	{ "call_nonexistent", "func run():\n    var o = Reference.new()\n    o.nothing()\n", "Invalid call. Nonexistent function 'nothing' in base 'Object'.", 3 },
	// The call's result goes to the slot of its base: the error still names
	// the base's type.
	{ "call_nonexistent_into_base", "func run():\n    var o = Reference.new().nothing()\n", "Invalid call. Nonexistent function 'nothing' in base 'Object'.", 2 },
	{ "call_via_call", "func run():\n    call(\"foo\", 1)\n", "Invalid call. Nonexistent function 'foo (via call)' in base 'Object'.", 2 },
	{ "too_many_arguments", "func f(a, b = 1):\n    pass\nfunc run():\n    f(1, 2, 3)\n", "Invalid call to function 'f' in base 'Object'. Expected 2 arguments.", 4 },
	{ "too_few_arguments", "func f(a, b = 1):\n    pass\nfunc run():\n    call(\"f\")\n", "Invalid call to function 'f (via call)' in base 'Object'. Expected 1 arguments.", 4 },
	{ "null_instance", "func run():\n    var o = Node.new()\n    o.free()\n    o.foo()\n", "Attempt to call function 'foo' in base 'null instance' on a null instance.", 4 },
	{ "call_on_nil", "func run():\n    var o = null\n    o.foo()\n", "Invalid call. Nonexistent function 'foo' in base 'Nil'.", 3 },
	{ "builtin_wrong_type", "func run():\n    var s = 5\n    return load(s)\n", "Invalid type in built-in function 'load'. Cannot convert argument 1 from int to String.", 3 },
	{ "builtin_message", "func run():\n    var z = 0\n    for i in range(1, 5, z):\n        pass\n", "Error calling built-in function 'range': step argument is zero!", 3 },
	{ "builtin_message_array_form", "func run():\n    var z = 0\n    var r = range(1, 5, z)\n", "Error calling built-in function 'range': step argument is zero!", 3 },
	{ "constructor", "func run():\n    var a = [1]\n    return Vector2(a, 2)\n", "Invalid type in 'Vector2' constructor. Cannot convert argument 1 from Array to float.", 3 },
	{ "yield_non_object", "func run():\n    var x = 5\n    yield(x, \"sig\")\n", "First argument of yield() not of type object.", 3 },
	{ "yield_non_string", "func run():\n    var s = 5\n    yield(self, s)\n", "Second argument of yield() not a string (for signal name).", 3 },
	{ "yield_unknown_signal", "func run():\n    yield(self, \"nope\")\n", "Error connecting to signal: nope during yield().", 2 },
	{ "extends_not_class", "func run():\n    var o = Reference.new()\n    return o extends o\n", "Right operand of 'extends' is not a class (type: 'Reference').", 3 },
	{ "free_reference", "func run():\n    free()\n", "Attempted to free a reference.", 2 },
	{ "dictionary_key_erased", "func run():\n    var d = {1: 1, 2: 2, 3: 3}\n    for k in d:\n        d.erase(k)\n", "Unable to iterate on object of type  Dictionary' (the current key was erased during iteration).", 3 },
};

class VXErrorText : public ::testing::TestWithParam<ErrorSnippet> {};

TEST_P(VXErrorText, Message) {
	const ErrorSnippet &s = GetParam();
	if (!s.line)
		return; // compile-time case, below
	ErrorCapture ec;
	Variant r = run_value(tabs(s.source));
	// The failing statement ends `run`, so its value is nil even where the source has a `return`
	// on that line.
	EXPECT_EQ(r.get_type(), Variant::NIL);
	bool found = false;
	// The whole list is searched, since one failure may report more than one error. File, line and
	// function are compared only on an entry whose text matches.
	for (const CapturedError &e : ec.errors) {
		if (e.type == ERR_HANDLER_SCRIPT && e.error == s.text) {
			found = true;
			EXPECT_EQ(e.file, "res://test.vx");
			EXPECT_EQ(e.line, s.line);
			EXPECT_EQ(e.function, "run");
		}
	}
	EXPECT_TRUE(found) << "wanted: " << s.text << "\ngot: " << (ec.errors.empty() ? std::string("(nothing)") : ec.errors[0].error);
}

INSTANTIATE_TEST_SUITE_P(Snippets, VXErrorText, ::testing::ValuesIn(error_snippets), [](const ::testing::TestParamInfo<ErrorSnippet> &p_info) { return std::string(p_info.param.name); });

// One compile failure. `text` leaves out the "Compile Error: " prefix, which the test adds, and
// `line` is the line the compiler reports.
struct CompileError {
	const char *name;
	const char *source;
	const char *text;
	int line;
};

const CompileError compile_errors[] = {
	{ "identifier", "func run():\n    return nowhere\n", "Identifier not found: nowhere", 2 },
	{ "break_outside", "func run():\n    break\n", "'break'' not within loop", 2 },
	{ "continue_outside", "func run():\n    continue\n", "'continue' not within loop", 2 },
	{ "unknown_class", "extends Nowhere\n", "Unknown class: 'Nowhere'", 1 },
	{ "global_not_class", "extends TYPE_INT\n", "Global not a class: 'TYPE_INT'", 1 },
	{ "duplicate_member", "class A:\n    var x\nclass B extends A:\n    var x\n", "Member 'x' already exists (in current or parent class)", 3 },
	{ "duplicate_signal", "class A:\n    signal s\nclass B extends A:\n    signal s\n", "Signal 's' redefined (in current or parent class)", 3 },
	{ "native_signal", "extends Node\nsignal enter_tree\n", "Signal 'enter_tree' redefined (original in native class 'Node')", 1 },
	{ "missing_subclass", "class A:\n    var z\nclass B extends A.Q:\n    var y\n", "Could not find subclass: Q", 3 },
	{ "assign_to_constant", "const K = 1\nfunc run():\n    K = 2\n", "Invalid assignment target (only variables and members can be assigned).", 3 },
};

class VXCompileError : public ::testing::TestWithParam<CompileError> {};

TEST_P(VXCompileError, Message) {
	const CompileError &c = GetParam();
	ErrorCapture ec;
	Error err;
	// make_script() hands back a script object even when compiling fails, and the checks below
	// rely on it.
	Ref<VXScript> s = make_script(tabs(c.source), &err);
	EXPECT_NE(err, OK);
	EXPECT_FALSE(s->can_instance());
	bool found = false;
	for (const CapturedError &e : ec.errors) {
		if (e.type == ERR_HANDLER_SCRIPT && e.error == std::string("Compile Error: ") + c.text) {
			found = true;
			EXPECT_EQ(e.line, c.line);
			EXPECT_EQ(e.file, "res://test.vx");
		}
	}
	EXPECT_TRUE(found) << "wanted: " << c.text << "\ngot: " << (ec.errors.empty() ? std::string("(nothing)") : ec.errors[0].error);
	// new() of an invalid script: invalid method, nil
	Variant::CallError ce;
	Variant r = s->_new(nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(r.get_type(), Variant::NIL);
}

INSTANTIATE_TEST_SUITE_P(Snippets, VXCompileError, ::testing::ValuesIn(compile_errors), [](const ::testing::TestParamInfo<CompileError> &p_info) { return std::string(p_info.param.name); });

// --- faults mended ---------------------------------------------------------

TEST(VXFaults, RunawayRecursionStopsWithStackOverflow) {
	ErrorCapture ec;
	// `f` has no end of its own. The overflow has to abort the chain of `f` calls but not their
	// caller, so `run` goes on to return "after".
	Variant r = run_value(tabs("func f(n):\n    return f(n + 1)\nfunc run():\n    f(0)\n    return \"after\"\n"));
	EXPECT_EQ(to_std(String(r)), "after");
	EXPECT_TRUE(ec.has("Stack overflow (stack size: "));
	// Every aborted call must have given its level back, or the count would stay raised for later
	// scripts in this process.
	EXPECT_EQ(VXFunction::get_call_depth(), 0);
}

TEST(VXFaults, SetterAssigningItselfThroughSelfEnds) {
	ErrorCapture ec;
	// An assignment through `self` goes through the setter even inside the setter, so `set_x`
	// calls itself until the stack limit stops it. `run` then continues after its own assignment.
	Variant r = run_value(tabs("var x = 0 setget set_x\nfunc set_x(v):\n    self.x = v\nfunc run():\n    self.x = 1\n    return \"done\"\n"));
	EXPECT_EQ(to_std(String(r)), "done");
	EXPECT_TRUE(ec.has("Stack overflow"));
	EXPECT_EQ(VXFunction::get_call_depth(), 0);
}

TEST(VXFaults, StateResumesOnlyOnce) {
	ErrorCapture ec;
	Error err;
	Ref<VXScript> s = make_script(tabs("func gen():\n    yield()\n    return 1\n"), &err);
	ASSERT_EQ(err, OK);
	Variant::CallError ce;
	Variant obj = s->_new(nullptr, 0, ce);
	Object *o = obj;
	// `gen` stops at yield(), so the call returns a state object to resume from and not the
	// function's result.
	Ref<VXFunctionState> st = o->call("gen");
	ASSERT_TRUE(st.is_valid());
	// The first resume runs `gen` to its end and uses the state up; a second one has nothing left
	// to run.
	EXPECT_EQ(int(st->resume()), 1);
	// Cleared so that the check below can only be met by an error from the second resume.
	ec.clear();
	EXPECT_EQ(st->resume().get_type(), Variant::NIL);
	EXPECT_TRUE(ec.has("!function"));
}

TEST(VXFaults, ResumingAfterTheInstanceWasFreedIsRefused) {
	ErrorCapture ec;
	Error err;
	Ref<VXScript> s = make_script(tabs("extends Node\nvar m = 5\nfunc gen():\n    yield()\n    m += 1\n    return m\n"), &err);
	ASSERT_EQ(err, OK);
	Variant::CallError ce;
	Variant obj = s->_new(nullptr, 0, ce);
	Object *o = obj;
	ASSERT_TRUE(o);
	Ref<VXFunctionState> st = o->call("gen");
	ASSERT_TRUE(st.is_valid());
	// A Node is not reference counted, so it can be deleted while the state is still held.
	// Resuming would then run `m += 1` on a member that no longer exists. From here on `obj` and
	// `o` must not be used.
	memdelete(o);
	EXPECT_EQ(st->resume().get_type(), Variant::NIL);
	EXPECT_TRUE(ec.has("instance is gone"));
	// This asks the state itself whether it can be resumed; `st.is_valid()` above only asks
	// whether the Ref holds an object.
	EXPECT_FALSE(st->is_valid());
}

TEST(VXFaults, ResumingAfterAReloadIsRefused) {
	ErrorCapture ec;
	Error err;
	Ref<VXScript> s = make_script(tabs("func gen():\n    yield()\n    return 1\n"), &err);
	ASSERT_EQ(err, OK);
	Variant::CallError ce;
	// Held for the whole test, so the refusal comes from the reload and not from a lost instance.
	Ref<Reference> keep = s->_new(nullptr, 0, ce);
	Ref<VXFunctionState> st = keep->call("gen");
	ASSERT_TRUE(st.is_valid());
	// The state was made from the code that this reload replaces, so there is no matching place to
	// continue from.
	ASSERT_EQ(s->reload(true), OK);
	EXPECT_EQ(st->resume().get_type(), Variant::NIL);
	EXPECT_TRUE(ec.has("reloaded"));
}

TEST(VXFaults, OwnerFreedDuringItsOwnCall) {
	ErrorCapture ec;
	Error err;
	// `free()` takes effect at once, so `m = 2` would write to a deleted instance. The call has to
	// end before that, which is why the result is nil and not 2. The script has deleted the node,
	// so the test does not.
	Ref<VXScript> s = make_script(tabs("extends Node\nvar m = 1\nfunc run():\n    free()\n    m = 2\n    return m\n"), &err);
	ASSERT_EQ(err, OK);
	Variant::CallError ce;
	Variant obj = s->_new(nullptr, 0, ce);
	Object *o = obj;
	Variant r = o->call("run");
	EXPECT_EQ(r.get_type(), Variant::NIL);
	EXPECT_TRUE(ec.has("Instance was freed during its own call."));
}

// The instance is the script's only holder and drops it during its own call:
// the call still runs to its end on the script's code.
TEST(VXFaults, ScriptDroppedDuringItsOwnCallOutlivesTheCall) {
	ErrorCapture ec;
	const char *src = "extends Object\nvar m = 1\nfunc _process(d):\n    set_script(null)\n    var a = [d, 2]\n    return a\nfunc run():\n    set_script(null)\n    var a = [1, 2]\n    return a\n";
	for (int pass = 0; pass < 2; pass++) {
		Object *o = memnew(Object);
		{
			// The local Ref ends with this block, which leaves the object's script instance as the
			// only holder of the script.
			Error err;
			Ref<VXScript> s = make_script(tabs(src), &err);
			ASSERT_EQ(err, OK);
			o->set_script(s.get_ref_ptr());
		}
		ASSERT_NE(o->get_script_instance(), nullptr);
		// The two passes enter the script by different routes, call_multilevel() and call(), and
		// each has to keep the code alive by itself. The first gives no result to compare, so
		// there the test relies on the call returning and the instance being gone.
		if (pass == 0) {
			Variant d = 0.5;
			const Variant *args[1] = { &d };
			o->get_script_instance()->call_multilevel("_process", args, 1);
		} else {
			Variant r = o->call("run");
			// The array is built after `set_script(null)`, so the full result shows that the rest
			// of the function ran.
			EXPECT_EQ(to_std(String(r)), "[1, 2]");
		}
		EXPECT_EQ(o->get_script_instance(), nullptr);
		memdelete(o);
	}
}

TEST(VXFaults, ReloadRemapsMembersByName) {
	ErrorCapture ec;
	Error err;
	Ref<VXScript> s = make_script(tabs("var a = 1\nvar b = 2\nfunc get_all():\n    return [a, b]\n"), &err);
	ASSERT_EQ(err, OK);
	Variant::CallError ce;
	Ref<Reference> obj = s->_new(nullptr, 0, ce);
	// Values unlike the initial ones, so that what is carried over can be told from what is set
	// afresh.
	obj->set("a", 10);
	obj->set("b", 20);
	// Without the argument that keeps state, a reload is refused while an instance exists.
	EXPECT_EQ(s->reload(false), ERR_ALREADY_IN_USE);
	// `c` takes the first position, where `a` was. Matching by position would give `c` the old 10;
	// matching by name keeps 20 for `b`, in spite of its new initial value 0, and starts `c` at 7.
	s->set_source_code(from_std(tabs("var c = 7\nvar b = 0\nfunc get_all():\n    return [b, c]\n")));
	ASSERT_EQ(s->reload(true), OK);
	EXPECT_EQ(to_std(String(obj->call("get_all"))), "[20, 7]");
	bool valid = true;
	// `a` is gone from the new source, so its old value must not be reachable any more.
	obj->get("a", &valid);
	EXPECT_FALSE(valid);
}

// One call site sees instances of two scripts in turn and one of them reloaded
// with other functions: it always runs the method the instance has now.
TEST(VXFaults, CallSiteFollowsTheClassAndReloads) {
	ErrorCapture ec;
	Error err;
	Ref<VXScript> caller = make_script(tabs("func call_on(o):\n    return o.f()\n"), &err, "caller.vx");
	ASSERT_EQ(err, OK);
	Ref<VXScript> s = make_script(tabs("func f():\n    return 1\n"), &err, "s.vx");
	ASSERT_EQ(err, OK);
	Ref<VXScript> t = make_script(tabs("func f():\n    return 3\n"), &err, "t.vx");
	ASSERT_EQ(err, OK);
	Variant::CallError ce;
	Ref<Reference> c = caller->_new(nullptr, 0, ce);
	Ref<Reference> a = s->_new(nullptr, 0, ce);
	Ref<Reference> b = t->_new(nullptr, 0, ce);
	ASSERT_TRUE(c.is_valid() && a.is_valid() && b.is_valid());
	std::string seen;
	// Each call goes through the same `o.f()` in caller.vx, so anything remembered there from the
	// previous object would show in the numbers collected.
	auto call_on = [&](const Ref<Reference> &p_obj) {
		seen += to_std(String(c->call("call_on", Variant(p_obj)))) + " ";
	};
	call_on(a);
	call_on(b);
	call_on(a);
	// `helper` is put ahead of `f`, so `f` is no longer the first function of the script. After
	// the reload it returns 5 * 2 = 10.
	s->set_source_code(from_std(tabs("func helper():\n    return 5\nfunc f():\n    return helper() * 2\n")));
	ASSERT_EQ(s->reload(true), OK);
	// `b` between the two calls on `a` checks that the reload of one script leaves the other at 3.
	call_on(a);
	call_on(b);
	call_on(a);
	EXPECT_EQ(seen, "1 3 1 10 3 10 ");
}

TEST(VXFaults, NonArrayPropertyListSkipsOnlyThatLevel) {
	ErrorCapture ec;
	// The list returned by B is not an Array and is dropped with an error, while A's variable and
	// A's own list still have to appear. The filter in the loop leaves out the properties that
	// come from Node.
	Variant r = run_value(tabs("class A extends Node:\n    var a = 1\n    func _get_property_list():\n        return [{\"name\": \"from_a\", \"type\": TYPE_INT}]\nclass B extends A:\n    func _get_property_list():\n        return 5\nfunc run():\n    var b = B.new()\n    var names = []\n    for p in b.get_property_list():\n        if p.name in [\"a\", \"from_a\"]:\n            names.append(p.name)\n    b.free()\n    return names\n"));
	EXPECT_EQ(to_std(String(r)), "[a, from_a]");
	EXPECT_TRUE(ec.has("Method/Function Failed."));
}

TEST(VXFaults, NewOfAScriptWhoseNativeBaseCannotBeInstanced) {
	ErrorCapture ec;
	Error err;
	// Compiling succeeds, since extending the class is allowed; the refusal comes only when an
	// instance is asked for.
	Ref<VXScript> s = make_script("extends Script\n", &err);
	ASSERT_EQ(err, OK);
	Variant::CallError ce;
	Variant r = s->_new(nullptr, 0, ce);
	EXPECT_EQ(r.get_type(), Variant::NIL);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_METHOD);
}

TEST(VXFaults, BuiltInIndexOutsideTheTable) {
	Variant r;
	Variant::CallError ce;
	// FUNC_MAX is the first index past the built-in functions. It has to be reported through `ce`
	// and not used to look up an entry.
	VXFunctions::call(VXFunctions::FUNC_MAX, nullptr, 0, r, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_METHOD);
}

TEST(VXFaults, RangeOfAnUnallocatableSizeIsRefused) {
	ErrorCapture ec;
	// The span from -2147483648 to 2147483647 has 4294967295 elements, more than a signed 32-bit
	// size can count. The lower bound is written as a difference because 2147483648 itself does
	// not fit in a 32-bit int.
	Variant r = run_value(tabs("func run():\n    var a = -2147483647 - 1\n    var b = 2147483647\n    return range(a, b)\n"));
	EXPECT_EQ(r.get_type(), Variant::NIL);
	EXPECT_TRUE(ec.has("Invalid call. Nonexistent built-in function 'range'."));
	// the counted loop runs over the same span without an Array
	Variant n = run_value(tabs("func run():\n    var n = 0\n    for i in range(2147483640, 2147483647):\n        n += 1\n    return n\n"));
	// The values are 2147483640 to 2147483646. The end is excluded, so the counter stops on the
	// largest int without having to pass it.
	EXPECT_EQ(int(n), 7);
}

TEST(VXFaults, HostileCompiledFilesFailCleanly) {
	ErrorCapture ec;
	// Bodies with zero bytes are given an explicit length, as a plain literal would be cut at the
	// first zero.
	std::vector<std::string> bodies = {
		"", "VXSC", std::string("VXSC\x03\0\0\0", 8), std::string("VXSC\x03\0\0\0\xff\xff\xff\x7f\xff\xff\xff\x7f\xff\xff\xff\x7f\xff\xff\xff\x7f", 24),
		"not a compiled file at all",
	};
	// a valid file truncated at every length
	Vector<uint8_t> good = VXTokenizerBuffer::parse_code_string(from_std(tabs("var a = 1\nfunc f(x):\n    return x + a\n")));
	ASSERT_GT(good.size(), 8);
	// Takes prefixes of 0, 3, 6 and so on bytes, always shorter than the whole file, which is
	// tried separately at the end.
	for (int n = 0; n < good.size(); n += 3)
		bodies.push_back(std::string((const char *)good.ptr(), n));
	int i = 0;
	for (const std::string &b : bodies) {
		// Each body gets a file name of its own, so no load can meet the result of an earlier one.
		std::string name = "hostile" + std::to_string(i++) + ".vxc";
		write_res_file(name, b);
		Error err = OK;
		Ref<Resource> r = ResourceLoader::load(from_std("res://" + name), "", true, &err);
		// A damaged file may still load, but then it must give a VXScript; otherwise an error code
		// must be set. A null result with OK fails the test.
		if (r.is_valid()) {
			Ref<VXScript> s = r;
			EXPECT_TRUE(s.is_valid());
		} else {
			EXPECT_NE(err, OK);
		}
	}
	// the whole file loads and runs
	write_res_file("good.vxc", std::string((const char *)good.ptr(), good.size()));
	Ref<VXScript> s = ResourceLoader::load("res://good.vxc");
	ASSERT_TRUE(s.is_valid());
	EXPECT_TRUE(s->can_instance());
	Variant::CallError ce;
	Ref<Reference> o = s->_new(nullptr, 0, ce);
	ASSERT_TRUE(o.is_valid());
	// 4 + 1 = 5. This shows that the uncut bytes are a working script, so the prefixes above
	// differ from it only by what was cut off.
	EXPECT_EQ(int(o->call("f", 4)), 5);
}

TEST(VXFaults, EncryptedScriptWithoutAKeyIsRefused) {
	// The refusal for want of a key can only be seen in a build that has none. GTEST_SKIP leaves
	// the test at once and marks it as skipped, not passed.
	if (FileAccessEncrypted::has_script_encryption_key())
		GTEST_SKIP() << "this build has a script key";
	ErrorCapture ec;
	write_res_file("locked.vxe", "VXEC garbage");
	Error err = OK;
	Ref<Resource> r = ResourceLoader::load("res://locked.vxe", "", true, &err);
	EXPECT_TRUE(r.is_null());
}

} // namespace
