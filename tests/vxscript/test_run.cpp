/*
 * Runs short scripts end to end and compares the text of what their run function returns, then
 * checks the language's global table against the engine constants. A table entry passes through
 * tabs, which restores real indentation, and then through run_text, which compiles it, makes an
 * instance, calls run and turns the result into text. One parameterized test serves the whole
 * table, so a new case needs just a new row. An engine error raised on the way fails the case even
 * when the text matches. The engine and the language must be up before a test body runs, which the
 * global test environment takes care of.
 */
#include <gtest/gtest.h>

#include "core/global_constants.h"
#include "core/set.h"
#include "tests/harness/error_capture.h"
#include "tests/vxscript/vx_test.h"

#include <vector>

namespace {

// One row of the table. The pointers refer to string literals, so the copy that gtest keeps as the
// test parameter stays valid for the whole run.
struct Snippet {
	// Becomes the last part of the test's name, so it must be unique in the table and use just
	// letters, digits and underscores, as gtest demands of parameter names.
	const char *name;
	// Must define a run function that can be called without arguments. Text that does not compile
	// gives "<compile error>" as the result, which then shows up as an ordinary mismatch.
	const char *source;
	// The result after conversion to String, so some type information is lost. Strings inside
	// arrays have no quotes, null prints as nothing ("[, 5]" is null and 5), and a whole real
	// prints without a fraction: 3 / 0.5 appears as 6. A case that has to tell 2 from 2.0 or 5
	// from "5" needs typeof in its script.
	const char *expected;
};

// Script snippets written with four-space indentation; the helper turns it
// into tabs.
std::string tabs(const char *p_src) {
	std::string out;
	// A std::string copy gives the loop a known length and a compare that stops at the end of the
	// text, so looking four characters ahead near the end cannot read past it.
	std::string s = p_src;
	size_t i = 0;
	// True while nothing but whole groups of four spaces has been seen since the last line break.
	// It starts true because the first line may be indented too.
	bool line_start = true;
	while (i < s.size()) {
		// The flag stays set after a group is replaced, so deeper levels convert one by one: eight
		// spaces before a return become two tabs. Runs of spaces later in a line, such as inside a
		// script string, are left as they are.
		if (line_start && s.compare(i, 4, "    ") == 0) {
			out += '\t';
			i += 4;
			continue;
		}
		// An ordinary character ends the indentation and a newline starts it again. With six
		// leading spaces, the first four become a tab, the fifth clears the flag, and the last two
		// are copied as spaces.
		line_start = s[i] == '\n';
		out += s[i++];
	}
	return out;
}

// Values are chosen so that a wrong path gives a different answer. In setget_from_outside_only,
// self.x = 2 goes through set_x, which stores 20, and reading self.x through get_x gives 21; the
// bare x = 7 bypasses both, so calls holds one entry. In fast_int_div_mod_shift, 1 << 33 is 2
// because the count wraps at 32 (33 - 32 = 1), and -7 / 2 is -3 because division truncates toward
// zero. In fast_compare_jump_fallbacks the sum 1 + 100 + 100 + 1000 tells which branches ran.
const Snippet snippets[] = {
	{ "arithmetic", "func run():\n    return 1 + 2 * 3 - 4 / 2\n", "5" },
	{ "engine_constants", "func run():\n    return [KEY_ESCAPE, KEY_A, KEY_F1, KEY_MASK_SHIFT, BUTTON_LEFT, BUTTON_WHEEL_DOWN, BUTTON_MASK_MIDDLE, JOY_START, JOY_SONY_CIRCLE, JOY_ANALOG_1_X, JOY_AXIS_MAX]\n", "[16777217, 65, 16777244, 33554432, 1, 5, 4, 11, 1, 2, 8]" },
	{ "engine_constants_flags", "func run():\n    return [PROPERTY_HINT_RANGE, PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS, PROPERTY_USAGE_DEFAULT, PROPERTY_USAGE_SCRIPT_VARIABLE, METHOD_FLAG_CONST, METHOD_FLAGS_DEFAULT, OK, ERR_BUG, TYPE_MAX, MARGIN_BOTTOM]\n", "[1, 18, 7, 8192, 8, 1, 0, 47, 29, 3]" },
	// typed fast paths of the interpreter and their fallbacks
	{ "fast_mixed_int_real", "func run():\n    var i = 3\n    var r = 0.5\n    return [i + r, r - i, i * r, i / r, r / 4.0, i < r, r <= i, i > r, r >= 0.5, i == 3.0, r != 0.5]\n", "[3.5, -2.5, 1.5, 6, 0.125, False, True, True, True, True, False]" },
	{ "fast_int_bits", "func run():\n    var a = 6\n    var b = 3\n    return [a & b, a | b, a ^ b, -1 & 255]\n", "[2, 7, 5, 255]" },
	{ "fast_int_div_mod_shift", "func run():\n    var a = -7\n    var b = 2\n    var m = -2147483647 - 1\n    var n = -1\n    return [a / b, a % b, 7 % -3, m / n, m % n, 1 << 31, 1 << 33, a >> 1, m >> 31, 5 >> 33]\n", "[-3, -1, 1, -2147483648, 0, -2147483648, 2, -4, -1, 2]" },
	{ "reference_self_is_counted", "class R:\n    extends Reference\n    var v = 3\n    func me():\n        return self\nfunc run():\n    var a = R.new().me()\n    return a.v\n", "3" },
	{ "reference_kept_by_its_yield_state", "class G:\n    extends Reference\n    var v = 7\n    func gen():\n        yield()\n        return v\nfunc run():\n    var st = G.new().gen()\n    return st.resume()\n", "7" },
	// the caller's hold of a counted object: a member base is not one (the callee holds itself), a stack slot is until a yield
	{ "reference_on_a_member_kept_by_its_call", "class H:\n    extends Reference\n    var v = 5\n    func drop(o):\n        return inner(o)\n    func inner(o):\n        o.h = null\n        return v\nvar h\nfunc run():\n    h = H.new()\n    return [h.drop(self), h == null]\n", "[5, True]" },
	{ "reference_in_a_slot_kept_by_its_yield_state", "class G:\n    extends Reference\n    var v = 9\n    func gen():\n        yield()\n        return v\nfunc run():\n    var g = G.new()\n    var st = g.gen()\n    g = null\n    return st.resume()\n", "9" },
	{ "fast_compare_jump_fallbacks", "func run():\n    var s = \"b\"\n    var n = 0\n    if s < \"c\":\n        n += 1\n    if s == null:\n        n += 10\n    while s != \"bbb\":\n        s += \"b\"\n        n += 100\n    var r = 1.5\n    if r > 1:\n        n += 1000\n    if 2 <= r:\n        n += 10000\n    return n\n", "1201" },
	{ "fast_range_variable_reassigned", "func run():\n    var t = 0\n    for i in range(3):\n        t += i\n        i = \"x\"\n    return t\n", "3" },
	{ "compound_assign_in_place", "var m = \"m\"\nvar k = 2\nfunc run():\n    var s = \"a\"\n    var kept = [s]\n    s += \"b\"\n    var t = s\n    s += s\n    m += s\n    k *= 3\n    k -= 0.5\n    var r = 1.5\n    r += 1\n    var l = [1]\n    l += [2]\n    return [s, t, kept[0], m, k, r, l]\n", "[abab, ab, a, mabab, 5.5, 2.5, [1, 2]]" },
	{ "iterate_growing_array_and_null_tests", "func run():\n    var a = [1, null]\n    var seen = []\n    for x in a:\n        if a.size() < 4:\n            a.append(x)\n        seen.append(x == null)\n        seen.append(null != x)\n    return seen\n", "[False, True, True, False, False, True, True, False]" },
	{ "string_join_into_any_slot", "func run():\n    var a = \"x\"\n    var b = 1\n    var t = a + \"y\" + a\n    b = a + a\n    return [t, b, \"p\" + str(3) + \"q\", a + NodePath(\"n\")]\n", "[xyx, xx, p3q, xn]" },
	{ "array_literal_elements_moved_or_copied", "func pair(a):\n    return [a, [a]]\nfunc run():\n    var x = [1]\n    var y = [x, x + [2], x, pair(5)]\n    var s = \"t\"\n    var z = [s + \"u\", s, [s]]\n    return [y, x, z, s]\n", "[[[1], [1, 2], [1], [5, [5]]], [1], [tu, t, [t]], t]" },
	{ "arguments_from_temporaries_and_variables", "func grow(s, n):\n    s += \"x\"\n    n += 1\n    return [s, n]\nfunc run():\n    var t = \"a\"\n    var k = 1\n    var r = [grow(t + \"b\", k * 2), grow(t, k), grow(str(k), k)]\n    return [r, t, k]\n", "[[[abx, 3], [ax, 2], [1x, 2]], a, 1]" },
	{ "fast_int_compare", "func run():\n    var a = -2147483647 - 1\n    var b = 2147483647\n    return [a < b, a <= a, b > a, b >= b, a == b, a != b]\n", "[True, True, True, True, False, True]" },
	{ "fast_int_mul_wraps", "func run():\n    var a = 65536\n    return a * a + 1\n", "1" },
	{ "fast_real_negate", "func run():\n    var r = 2.5\n    r = -r\n    return r\n", "-2.5" },
	{ "fast_real_divide_by_zero_real", "func run():\n    var r = 1.0\n    var z = 0.0\n    return r / z > 1e300\n", "True" },
	{ "fast_result_into_operand", "func run():\n    var x = 1.5\n    x = x * x\n    var s = \"a\"\n    s = s + \"b\"\n    return [x, s]\n", "[2.25, ab]" },
	{ "fast_string_slot_takes_number", "func run():\n    var v = \"text\"\n    var i = 2\n    v = i + 1\n    return v\n", "3" },
	{ "fast_null_equality", "func run():\n    var a = []\n    var n = null\n    return [a == null, null != a, n == null, 1 == null, n != n]\n", "[False, True, True, False, False]" },
	{ "fast_freed_object_equals_null", "func run():\n    var o = Node.new()\n    o.free()\n    return [o == null, null != o]\n", "[True, False]" },
	{ "fast_array_get_set", "func run():\n    var a = [1, 2, 3]\n    a[0] = a[2] + 10\n    a[1] += 5\n    return a\n", "[13, 7, 3]" },
	{ "fast_array_negative_index_falls_back", "func run():\n    var a = [1, 2, 3]\n    a[-1] = 9\n    return [a[-1], a[-3]]\n", "[9, 1]" },
	{ "fast_array_real_index_falls_back", "func run():\n    var a = [1, 2, 3]\n    var i = 1.0\n    return a[i]\n", "2" },
	{ "fast_array_get_into_its_own_slot", "func run():\n    var a = [[1, 2], 3]\n    a = a[0]\n    return a[1]\n", "2" },
	{ "fast_array_nested_write_back", "func run():\n    var b = [[0.5, 1.0]]\n    var c = b[0]\n    c[1] -= 0.25\n    b[0][0] *= 4\n    return b\n", "[[2, 0.75]]" },
	{ "int_division_truncates", "func run():\n    var a = 7\n    var b = -2\n    return [a / b, a % b]\n", "[-3, 1]" },
	{ "real_arithmetic", "func run():\n    var a = 1.5\n    return a * 2 + 0.25\n", "3.25" },
	{ "int_wraps_32_bits", "func run():\n    var a = 2147483647\n    return a + 1\n", "-2147483648" },
	{ "int_min_div_minus_one", "func run():\n    var a = -2147483647 - 1\n    var b = -1\n    return [a / b, a % b]\n", "[-2147483648, 0]" },
	{ "string_concat", "func run():\n    var a = \"ab\"\n    return a + \"cd\"\n", "abcd" },
	{ "locals_and_while", "func run():\n    var i = 0\n    var s = 0\n    while i < 5:\n        i += 1\n        s += i\n    return s\n", "15" },
	{ "break_leaves_innermost", "func run():\n    var n = 0\n    for i in range(3):\n        for j in range(10):\n            if j == 2:\n                break\n            n += 1\n    return n\n", "6" },
	{ "continue", "func run():\n    var s = []\n    for i in range(5):\n        if i % 2 == 0:\n            continue\n        s.append(i)\n    return s\n", "[1, 3]" },
	{ "range_forms", "func run():\n    var s = []\n    for i in range(2, 5):\n        s.append(i)\n    for i in range(10, 0, -4):\n        s.append(i)\n    for i in range(0):\n        s.append(99)\n    return s\n", "[2, 3, 4, 10, 6, 2]" },
	{ "range_loop_variable_rebound", "func run():\n    var s = []\n    for i in range(3):\n        s.append(i)\n        i = 100\n    return s\n", "[0, 1, 2]" },
	{ "range_non_constant_args", "func run():\n    var n = 4\n    var s = 0\n    for i in range(n):\n        s += i\n    return s\n", "6" },
	{ "range_array_still_built", "func run():\n    var r = range(3)\n    return r\n", "[0, 1, 2]" },
	{ "for_empty_array", "func run():\n    var n = 0\n    for i in []:\n        n += 1\n    return n\n", "0" },
	{ "for_over_string", "func run():\n    var s = \"\"\n    for c in \"abc\":\n        s = c + s\n    return s\n", "cba" },
	{ "for_over_dictionary_keys", "func run():\n    var d = {\"x\": 1, \"y\": 2}\n    var n = 0\n    for k in d:\n        n += d[k]\n    return n\n", "3" },
	{ "for_over_int_array", "func run():\n    var s = 0\n    for v in IntArray([4, 5]):\n        s += v\n    return s\n", "9" },
	{ "if_elif_else", "func pick(x):\n    if x < 0:\n        return \"neg\"\n    elif x == 0:\n        return \"zero\"\n    else:\n        return \"pos\"\nfunc run():\n    return [pick(-1), pick(0), pick(3)]\n", "[neg, zero, pos]" },
	{ "and_or_give_bools", "func run():\n    return [1 and 2, 0 or \"\", 3 or 0]\n", "[True, False, True]" },
	{ "and_short_circuits", "var calls = 0\nfunc f():\n    calls += 1\n    return true\nfunc run():\n    var a = false\n    var r = a and f()\n    var b = true\n    var r2 = b or f()\n    return calls\n", "0" },
	{ "ternary", "func run():\n    var x = 3\n    return [\"a\" if x > 2 else \"b\", \"a\" if x > 5 else \"b\"]\n", "[a, b]" },
	{ "default_arguments", "func f(a, b = 1, c = 2):\n    return [a, b, c]\nfunc run():\n    return [f(0), f(0, 5), f(0, 5, 6)]\n", "[[0, 1, 2], [0, 5, 2], [0, 5, 6]]" },
	{ "recursion", "func fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\nfunc run():\n    return fib(15)\n", "610" },
	{ "members_and_initial_values", "var a = 2\nvar b = a * 3\nfunc run():\n    a += 1\n    return [a, b]\n", "[3, 6]" },
	{ "init_argument_does_not_hide_member", "var x = 5\nfunc _init(x = 7):\n    pass\nfunc run():\n    return x\n", "5" },
	{ "write_back_vector_field", "func run():\n    var v = Vector2(1, 2)\n    v.x += 3\n    return v\n", "(4, 2)" },
	{ "write_back_nested", "func run():\n    var a = [Vector2(0, 0), Vector2(1, 1)]\n    a[1].y = 9\n    var d = {\"p\": Vector2(1, 1)}\n    d[\"p\"].x = 5\n    return [a[1], d.p]\n", "[(1, 9), (5, 1)]" },
	{ "write_back_member_vector", "var pos = Vector2()\nfunc run():\n    pos.x = 3\n    self.pos.y = 4\n    return pos\n", "(3, 4)" },
	{ "constants_and_enums", "const A = 3\nenum { X, Y, Z }\nfunc run():\n    return [A, X, Z]\n", "[3, 0, 2]" },
	{ "setget_from_outside_only", "var x = 0 setget set_x, get_x\nvar calls = []\nfunc set_x(v):\n    calls.append(v)\n    x = v * 10\nfunc get_x():\n    return x + 1\nfunc run():\n    self.x = 2\n    var seen = self.x\n    x = 7\n    return [seen, x, calls]\n", "[21, 7, [2]]" },
	{ "inner_class", "class Inner:\n    var v = 4\n    func twice():\n        return v * 2\nfunc run():\n    var i = Inner.new()\n    return i.twice()\n", "8" },
	{ "inner_class_inheritance", "class A:\n    func who():\n        return \"A\"\n    func hello():\n        return \"hello \" + who()\nclass B extends A:\n    func who():\n        return \"B\"\n    func base_who():\n        return .who()\nfunc run():\n    var b = B.new()\n    return [b.hello(), b.base_who(), b extends A, A.new() extends B]\n", "[hello B, A, True, False]" },
	{ "static_function", "static func sq(x):\n    return x * x\nfunc run():\n    return sq(5)\n", "25" },
	{ "native_class_global", "func run():\n    var n = Node.new()\n    var r = [n extends Node, n extends Reference]\n    n.free()\n    return r\n", "[True, False]" },
	{ "native_constant", "extends Node\nfunc run():\n    return NOTIFICATION_READY\n", "13" },
	{ "global_constants", "func run():\n    return [TYPE_INT, ERR_BUSY, OK]\n", "[2, 44, 0]" },
	{ "typeof_and_convert", "func run():\n    var a = 3\n    return [typeof(a), typeof(str(a)), int(\"12\") + 1, float(2)]\n", "[2, 4, 13, 2]" },
	{ "in_operator", "func run():\n    var a = [1, 2]\n    return [2 in a, 5 in a]\n", "[True, False]" },
	{ "array_methods", "func run():\n    var a = [3, 1, 2]\n    a.sort()\n    a.push_back(9)\n    return [a, a.size()]\n", "[[1, 2, 3, 9], 4]" },
	{ "dictionary_literal_and_named_get", "func run():\n    var d = {\"a\": 1, 2: \"b\"}\n    d.c = 5\n    return [d.a, d[2], d[\"c\"], d.size()]\n", "[1, b, 5, 3]" },
	{ "signals", "signal changed(v)\nvar got = []\nfunc on_changed(v):\n    got.append(v)\nfunc run():\n    connect(\"changed\", self, \"on_changed\")\n    emit_signal(\"changed\", 4)\n    emit_signal(\"changed\", 5)\n    return got\n", "[4, 5]" },
	{ "yield_and_resume", "func gen():\n    var r = yield()\n    return r * 2\nfunc run():\n    var st = gen()\n    var out = st.resume(21)\n    return [out, st.is_valid()]\n", "[42, False]" },
	{ "yield_twice", "func gen():\n    var a = yield()\n    var b = yield()\n    return a + b\nfunc run():\n    var s1 = gen()\n    var s2 = s1.resume(1)\n    return s2.resume(2)\n", "3" },
	{ "yield_on_signal_one_arg", "signal s(a)\nvar result = 0\nfunc waiter():\n    result = yield(self, \"s\")\nfunc run():\n    waiter()\n    emit_signal(\"s\", 7)\n    emit_signal(\"s\", 8)\n    return result\n", "7" },
	{ "yield_on_signal_two_args", "signal s(a, b)\nvar result\nfunc waiter():\n    result = yield(self, \"s\")\nfunc run():\n    waiter()\n    emit_signal(\"s\", 1, 2)\n    return result\n", "[1, 2]" },
	{ "onready_members", "extends Node\nonready var r = 5\nfunc run():\n    var before = r\n    _ready()\n    return [before, r]\n", "[, 5]" },
	{ "seeded_random_is_repeatable", "func run():\n    seed(7)\n    var a = randi()\n    seed(7)\n    return a == randi()\n", "True" },
	{ "str_and_builtins", "func run():\n    return [str(1, \"a\", 2.5), abs(-3), max(2, 9), clamp(15, 0, 10), floor(2.7)]\n", "[1a2.5, 3, 9, 10, 2]" },
	{ "call_via_call", "func add(a, b):\n    return a + b\nfunc run():\n    return call(\"add\", 2, 3)\n", "5" },
	{ "funcref", "func dbl(x):\n    return x * 2\nfunc run():\n    var f = funcref(self, \"dbl\")\n    return f.call_func(4)\n", "8" },
	{ "property_list_root_first", "class A extends Node:\n    var a = 1\n    var b = 2\nclass B extends A:\n    var c = 3\n    func _get_property_list():\n        return [{\"name\": \"extra\", \"type\": TYPE_INT}]\nfunc run():\n    var names = []\n    var b = B.new()\n    for p in b.get_property_list():\n        if p.name in [\"a\", \"b\", \"c\", \"extra\"]:\n            names.append(p.name)\n    b.free()\n    return names\n", "[a, b, c, extra]" },
	{ "set_hook_chain", "class A:\n    var seen = []\n    func _set(n, v):\n        seen.append(\"A\" + n)\n        return true\nclass B extends A:\n    func _set(n, v):\n        seen.append(\"B\" + n)\n        return false\nfunc run():\n    var b = B.new()\n    b.set(\"q\", 1)\n    return b.seen\n", "[Bq, Aq]" },
	{ "get_hook", "class A:\n    func _get(n):\n        if n == \"magic\":\n            return 42\nfunc run():\n    var a = A.new()\n    return [a.get(\"magic\"), a.get(\"nothing\")]\n", "[42, ]" },
	{ "assert_does_nothing", "func run():\n    assert(false)\n    return 1\n", "1" },
	{ "operand_slot_shared_with_result", "func run():\n    var a = 2\n    var b = 3\n    var c = (a + b) * (a - b) + (a * b)\n    return c\n", "1" },
};

// Adds no state of its own; the parameter is the whole input of a case. The engine is shared by
// the cases, though, so what a script changes in it, such as the random seed, carries over to
// later ones. The seeded_random_is_repeatable row therefore seeds before both of its randi calls
// instead of relying on a starting state.
class VXRun : public ::testing::TestWithParam<Snippet> {};

// Two independent conditions make a row pass: the text matches and no engine error was recorded. A
// script can return the right value after an error, for instance when a failed call yields null
// where null is expected, and the second condition catches that.
TEST_P(VXRun, Result) {
	// Must be constructed before the script is compiled, so that errors from compiling, instancing
	// and running are all recorded in it.
	ErrorCapture ec;
	const Snippet &s = GetParam();
	// An EXPECT rather than an ASSERT, so the loop below still runs after a mismatch and reports
	// the engine errors that may explain it. The message prints the source with its four-space
	// indentation, just as it stands in the table.
	EXPECT_EQ(run_text(tabs(s.source).c_str()), s.expected) << s.source;
	// This is also what gives rows such as assert_does_nothing and fast_real_divide_by_zero_real
	// their full meaning: assert(false) and 1.0 / 0.0 must not report an error either, besides
	// giving the expected value.
	for (const CapturedError &e : ec.errors)
		ADD_FAILURE() << "unexpected error: " << e.error << " " << e.explain;
}

// ValuesIn makes one test of each row, and the lambda names it after the row instead of its index.
// The first one is Snippets/VXRun.Result/arithmetic, so a single case can be picked with a gtest
// filter, and inserting a row does not rename the others.
INSTANTIATE_TEST_SUITE_P(Snippets, VXRun, ::testing::ValuesIn(snippets), [](const ::testing::TestParamInfo<Snippet> &p_info) { return std::string(p_info.param.name); });

} // namespace

// Every engine constant is a global of the language with its value, and the
// engine constants take the first global indices, in the table's order.
TEST(VXGlobals, EngineConstantsComeFirstWithTheirValues) {
	VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
	// Fatal, because the rest of the test reads through this pointer.
	ASSERT_NE(lang, nullptr);
	int n = GlobalConstants::get_global_constant_count();
	// A lower bound rather than the exact count, so adding a constant does not break the test.
	// Without it, an empty table would skip the loop and almost nothing would be checked.
	ASSERT_GT(n, 400);
	// Names met so far. The global map holds one index per name, so a name listed twice could
	// match its index at one of its two positions at most; checking for repeats names the cause
	// directly.
	Set<String> seen;
	for (int i = 0; i < n; i++) {
		String name = GlobalConstants::get_global_constant_name(i);
		// Not fatal, so one repeated name does not hide problems with the constants after it.
		EXPECT_FALSE(seen.has(name)) << to_std(name) << " is listed twice";
		seen.insert(name);
		// getptr looks the name up without adding it, and gives null when the language has no such
		// global.
		const int *idx = lang->get_global_map().getptr(StringName(name));
		// Has to stop the test here, since the next two checks dereference idx.
		ASSERT_NE(idx, nullptr) << to_std(name);
		// Position in the engine's table and global index must be equal. One global registered
		// ahead of the constants would shift the indices and fail this for the constants behind
		// it.
		EXPECT_EQ(*idx, i) << to_std(name);
		// Reads the slot through the index the map gave rather than through i. Scripts find a
		// global by name and then by index, so this checks that the two structures agree with each
		// other, separately from the order checked above.
		EXPECT_EQ(lang->get_global_array()[*idx], Variant(GlobalConstants::get_global_constant_value(i))) << to_std(name);
	}
	// The constants fill indices 0 to n - 1, so finding PI at exactly n shows that nothing sits
	// between them and the language's own globals, and that no slot was skipped.
	const int *pi = lang->get_global_map().getptr(StringName("PI"));
	ASSERT_NE(pi, nullptr);
	EXPECT_EQ(*pi, n);
}
