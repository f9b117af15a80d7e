// VXScript front end: tokenizing and parsing a generated 10,000-line script,
// and reading its compiled token file (".vxc"), next to `luac5.4 -p` and
// `python3 -m py_compile` on programs of the same shape (the same functions,
// loops, branches, calls and literals written in each language).
//
// The interpreter: the workloads of bench/vxscript_peers/ at a smaller size
// (recursive calls, an arithmetic loop, method calls, array arithmetic,
// string building, array allocation), one script call per iteration, in ms.
//
// The Google Benchmark cases time the engine in process. After them a table
// times every front end the same way, as the median of several runs: the
// peers run as child processes (fork/exec) and their start-up, measured on
// an empty program, is subtracted.

#include <benchmark/benchmark.h>

#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "core/script_language.h"
#include "modules/vxscript/vx_parser.h"
#include "modules/vxscript/vx_script.h"
#include "modules/vxscript/vx_tokenizer.h"
#include "platform/linux/os_linux.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The generated VXScript program comes out at exactly this many lines: function_count() leaves 4
// lines for the header and fills the rest with 14-line functions.
const int TARGET_LINES = 10000;

// Brings up the engine in dependency order: the OS layer, the type database, the core types, the
// VXScript types, and last the languages those registrations provide. There is no teardown, so the
// engine stays up until the process exits.
struct Setup {
	OS_Linux *os;
	Setup() {
		os = new OS_Linux;
		os->initialize_core();
		ObjectTypeDB::init();
		register_core_types();
		register_vxscript_types();
		ScriptServer::init_languages();
	}
};

// The function-local static runs Setup on the first call only. Each benchmark and the table call
// this first, because a command-line filter may leave any of them to be the first to run.
void ensure_setup() {
	static Setup setup;
	(void)setup;
}

enum Language {
	LANG_VX,
	LANG_LUA,
	LANG_PYTHON,
};

// Counts newline characters, so a last line without one would not count. Every generated text ends
// in a newline.
int count_lines(const std::string &p_text) {
	return (int)std::count(p_text.begin(), p_text.end(), '\n');
}

// One function of the program, in each language. The shape is the same:
// a local, a counted loop holding an if/elif/else chain with arithmetic,
// a call with a formatted string, a while loop, and a return of an array
// literal holding a dictionary literal; plus a comment.
std::string function_text(Language p_lang, int p_index) {
	std::string n = std::to_string(p_index);
	// Each function calls the one before it, so the callee is already declared. Function 0 has
	// none before it and calls itself, which avoids the invalid name f_-1.
	std::string prev = std::to_string(p_index > 0 ? p_index - 1 : 0);
	switch (p_lang) {
		case LANG_VX:
			return "# step " + n + " of the generated program\n"
					"func f_" + n + "(a, b):\n"
					"\tvar total = 0\n"
					"\tfor i in range(a):\n"
					"\t\tif i % 3 == 0:\n"
					"\t\t\ttotal += i * b + " + n + "\n"
					"\t\telif i % 3 == 1:\n"
					"\t\t\ttotal -= 1.5\n"
					"\t\telse:\n"
					"\t\t\ttotal = total + f_" + prev + "(i, \"text %d\" % i)\n"
					"\twhile total > 100 and not b:\n"
					"\t\ttotal = total / 2\n"
					"\treturn [total, {\"key\": a, \"other\": b}]\n"
					"\n";
		// A Lua numeric for includes its upper bound, so the loop runs to a - 1 to match range(a).
		// The explicit end keywords make this text 18 lines long where the VXScript and Python
		// ones have 14.
		case LANG_LUA:
			return "-- step " + n + " of the generated program\n"
					"function f_" + n + "(a, b)\n"
					"  local total = 0\n"
					"  for i = 0, a - 1 do\n"
					"    if i % 3 == 0 then\n"
					"      total = total + i * b + " + n + "\n"
					"    elseif i % 3 == 1 then\n"
					"      total = total - 1.5\n"
					"    else\n"
					"      total = total + f_" + prev + "(i, string.format(\"text %d\", i))\n"
					"    end\n"
					"  end\n"
					"  while total > 100 and not b do\n"
					"    total = total / 2\n"
					"  end\n"
					"  return {total, {key = a, other = b}}\n"
					"end\n"
					"\n";
		case LANG_PYTHON:
			return "# step " + n + " of the generated program\n"
					"def f_" + n + "(a, b):\n"
					"    total = 0\n"
					"    for i in range(a):\n"
					"        if i % 3 == 0:\n"
					"            total += i * b + " + n + "\n"
					"        elif i % 3 == 1:\n"
					"            total -= 1.5\n"
					"        else:\n"
					"            total = total + f_" + prev + "(i, \"text %d\" % i)\n"
					"    while total > 100 and not b:\n"
					"        total = total / 2\n"
					"    return [total, {\"key\": a, \"other\": b}]\n"
					"\n";
	}
	// Not reached for the three enumerators; it gives the function a value on every path.
	return std::string();
}

// The program: a header, then functions until about TARGET_LINES lines of
// VXScript; the other languages get the same number of functions.
int function_count() {
	int per_function = count_lines(function_text(LANG_VX, 1));
	// The 4 is the number of header lines written by generate(). With 14 lines per function this
	// is 9996 / 14 = 714 functions, and 714 * 14 + 4 gives back 10,000 lines. Changing the
	// VXScript header means changing the 4.
	return (TARGET_LINES - 4) / per_function;
}

// With 714 functions the VXScript and Python programs have 10,000 lines and the Lua one 714 * 18 +
// 4 = 12,856. Programs are therefore matched by function count, and each line count is taken from
// its own text.
std::string generate(Language p_lang, int p_functions) {
	std::string s;
	switch (p_lang) {
		case LANG_VX: s = "extends Node\n\nconst LIMIT = 100 * 2\nvar state = {\"name\": \"bench\", \"items\": [1, 2, 3]}\n"; break;
		// The trailing blank lines bring this header to the same 4 lines as the VXScript one.
		case LANG_LUA: s = "local LIMIT = 100 * 2\nlocal state = {name = \"bench\", items = {1, 2, 3}}\n\n\n"; break;
		case LANG_PYTHON: s = "LIMIT = 100 * 2\nstate = {\"name\": \"bench\", \"items\": [1, 2, 3]}\n\n\n"; break;
	}
	for (int i = 0; i < p_functions; i++)
		s += function_text(p_lang, i);
	return s;
}

const std::string &vx_source() {
	// Built once and kept, so every benchmark reads the same text and generating it does not recur
	// in timed loops.
	static std::string s = generate(LANG_VX, function_count());
	return s;
}

const String &vx_string() {
	static String s = String::utf8(vx_source().c_str(), (int)vx_source().size());
	return s;
}

const Vector<uint8_t> &vx_bytecode() {
	// Compiled from the same source as the text benchmarks, which makes the two sets of timings
	// comparable.
	static Vector<uint8_t> b = VXTokenizerBuffer::parse_code_string(vx_string());
	return b;
}

// Every token through the interface the parser uses.
int64_t walk(VXTokenizer &p_tokenizer) {
	int64_t tokens = 0;
	// An error token ends the walk just as the end of file does, and neither is counted.
	while (p_tokenizer.get_token() != VXTokenizer::TK_EOF && p_tokenizer.get_token() != VXTokenizer::TK_ERROR) {
		p_tokenizer.advance();
		tokens++;
	}
	return tokens;
}

void BM_VXTokenizeText(benchmark::State &state) {
	ensure_setup();
	const String &src = vx_string();
	for (auto _ : state) {
		// A fresh tokenizer per iteration, so that each one starts at the first character and
		// includes the cost of set_code().
		VXTokenizerText t;
		t.set_code(src);
		benchmark::DoNotOptimize(walk(t));
	}
	// kIsRate divides the value by the measured time. For example, 10,000 lines times 50
	// iterations in 0.5 s is reported as 1,000,000 lines/s.
	state.counters["lines/s"] = benchmark::Counter((double)count_lines(vx_source()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VXTokenizeText)->Unit(benchmark::kMillisecond);

// Loading the file: after it every token is at hand.
void BM_VXReadCompiled(benchmark::State &state) {
	ensure_setup();
	const Vector<uint8_t> &bytes = vx_bytecode();
	for (auto _ : state) {
		VXTokenizerBuffer t;
		t.set_code_buffer(bytes);
		benchmark::DoNotOptimize(t.get_token_count());
	}
	state.counters["lines/s"] = benchmark::Counter((double)count_lines(vx_source()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VXReadCompiled)->Unit(benchmark::kMillisecond);

// Loading it and going through every token as the parser would.
void BM_VXReadCompiledAndWalk(benchmark::State &state) {
	ensure_setup();
	const Vector<uint8_t> &bytes = vx_bytecode();
	for (auto _ : state) {
		VXTokenizerBuffer t;
		t.set_code_buffer(bytes);
		benchmark::DoNotOptimize(walk(t));
	}
	state.counters["lines/s"] = benchmark::Counter((double)count_lines(vx_source()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VXReadCompiledAndWalk)->Unit(benchmark::kMillisecond);

void BM_VXParseText(benchmark::State &state) {
	ensure_setup();
	const String &src = vx_string();
	for (auto _ : state) {
		VXParser p;
		Error err = p.parse(src);
		if (err != OK)
			state.SkipWithError("parse failed");
		// Using the tree keeps the optimizer from treating the parse as dead work.
		benchmark::DoNotOptimize(p.get_parse_tree());
	}
	state.counters["lines/s"] = benchmark::Counter((double)count_lines(vx_source()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VXParseText)->Unit(benchmark::kMillisecond);

// The same program as in BM_VXParseText, but starting from the compiled tokens, so the gap between
// the two shows what tokenizing the text costs.
void BM_VXParseCompiled(benchmark::State &state) {
	ensure_setup();
	const Vector<uint8_t> &bytes = vx_bytecode();
	for (auto _ : state) {
		VXParser p;
		Error err = p.parse_bytecode(bytes);
		if (err != OK)
			state.SkipWithError("parse failed");
		benchmark::DoNotOptimize(p.get_parse_tree());
	}
	state.counters["lines/s"] = benchmark::Counter((double)count_lines(vx_source()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VXParseCompiled)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The comparison table

typedef std::chrono::steady_clock Clock;

template <class F>
double median_seconds(int p_runs, F p_body) {
	// Takes p_runs samples and returns the middle one after sorting, so a few slow runs do not
	// shift the result. With 31 runs that is index 15, with 15 at each side; an even count would
	// give the upper of the two middle samples. p_runs must be at least 1, as an empty vector has
	// no element to return.
	std::vector<double> t;
	for (int i = 0; i < p_runs; i++) {
		Clock::time_point a = Clock::now();
		p_body();
		t.push_back(std::chrono::duration<double>(Clock::now() - a).count());
	}
	std::sort(t.begin(), t.end());
	return t[t.size() / 2];
}

// Runs a program to its end; false when it cannot be started or fails.
bool run(const std::vector<std::string> &p_argv) {
	pid_t pid = fork();
	if (pid < 0)
		return false;
	if (pid == 0) {
		std::vector<char *> argv;
		for (const std::string &a : p_argv)
			argv.push_back(const_cast<char *>(a.c_str()));
		// execvp() finds the end of the argument list by this null. The other pointers refer to
		// the strings in p_argv, which outlive the call.
		argv.push_back(nullptr);
		// Silences the peer so that its output does not mix with the table. If the device cannot
		// be opened, the program still runs with its output visible.
		FILE *devnull = fopen("/dev/null", "w");
		if (devnull) {
			dup2(fileno(devnull), 1);
			dup2(fileno(devnull), 2);
		}
		execvp(argv[0], argv.data());
		// Reached only when execvp() fails. _exit() skips the exit handlers and stdio flushing
		// inherited from the parent, which would otherwise print buffered text twice; 127 is the
		// shell's code for a command not found.
		_exit(127);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	// A child killed by a signal has not exited normally, so it counts as a failure too.
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct PeerResult {
	// Stays false until the command has succeeded on both files; the times mean something only
	// when it is true.
	bool available = false;
	double seconds = 0; // net of start-up
	double startup = 0;
	int lines = 0;
};

PeerResult time_peer(const std::vector<std::string> &p_command, const std::string &p_dir, const std::string &p_ext, const std::string &p_program) {
	PeerResult r;
	std::string file = p_dir + "/program" + p_ext;
	std::string empty = p_dir + "/empty" + p_ext;
	// The temporary stream is destroyed at the end of the statement, which flushes and closes the
	// file before the peer reads it.
	std::ofstream(file) << p_program;
	std::ofstream(empty) << "";
	r.lines = count_lines(p_program);
	std::vector<std::string> with_file = p_command, with_empty = p_command;
	with_file.push_back(file);
	with_empty.push_back(empty);
	// A trial run of each command, outside the timing. It detects a missing peer and also warms
	// the file cache for the timed runs.
	if (!run(with_file) || !run(with_empty))
		return r;
	r.available = true;
	const int RUNS = 15;
	r.startup = median_seconds(RUNS, [&]() { run(with_empty); });
	double total = median_seconds(RUNS, [&]() { run(with_file); });
	// Subtracting two separate medians can give zero or less when the work is short, and
	// print_table() divides by this value, hence the floor. Typically a total of 30 ms with a
	// start-up of 12 ms leaves 18 ms.
	r.seconds = std::max(total - r.startup, 1e-9);
	return r;
}

void print_table() {
	ensure_setup();
	const int functions = function_count();
	const int vx_lines = count_lines(vx_source());
	const int RUNS = 31;

	// When the benchmarks were filtered out, the first run here also builds the cached string, and
	// likewise the first vx_bytecode() call below. One slow sample in 31 does not move the median.
	double vx_parse = median_seconds(RUNS, [&]() {
		VXParser p;
		p.parse(vx_string());
	});
	double vx_tokenize = median_seconds(RUNS, [&]() {
		VXTokenizerText t;
		t.set_code(vx_string());
		benchmark::DoNotOptimize(walk(t));
	});
	double vx_read = median_seconds(RUNS, [&]() {
		VXTokenizerBuffer t;
		t.set_code_buffer(vx_bytecode());
		benchmark::DoNotOptimize(t.get_token_count());
	});
	double vx_read_walk = median_seconds(RUNS, [&]() {
		VXTokenizerBuffer t;
		t.set_code_buffer(vx_bytecode());
		benchmark::DoNotOptimize(walk(t));
	});
	double vx_parse_compiled = median_seconds(RUNS, [&]() {
		VXParser p;
		p.parse_bytecode(vx_bytecode());
	});

	// mkdtemp() replaces the X characters in place, so this must be a writable array, and dir
	// points into it. On failure dir is null, both peers stay unavailable and their rows say so.
	char tmpl[] = "/tmp/vx_bench_vxscript_XXXXXX";
	char *dir = mkdtemp(tmpl);
	PeerResult lua, py;
	if (dir) {
		lua = time_peer({ "luac5.4", "-p" }, dir, ".lua", generate(LANG_LUA, functions));
		// Sends Python's compiled output into the temporary directory, where the cleanup removes
		// it. The env process that sets the variable also runs for the empty program, so its cost
		// is subtracted with the start-up.
		std::string pycache = std::string("PYTHONPYCACHEPREFIX=") + dir + "/cache";
		py = time_peer({ "env", pycache, "python3", "-m", "py_compile" }, dir, ".py", generate(LANG_PYTHON, functions));
		std::string cleanup = std::string("rm -rf '") + dir + "'";
		if (system(cleanup.c_str()) != 0)
			fprintf(stderr, "could not remove %s\n", dir);
	}

	printf("\nVXScript front end, %d functions (%d lines of VXScript); medians, peers net of start-up\n", functions, vx_lines);
	printf("%-44s %10s %8s %14s %10s\n", "front end", "ms", "lines", "lines/s", "vs parse");
	// The last column is time relative to parsing the source: 4 ms against a vx_parse of 2 ms
	// prints 2.00x, so larger is slower. The sentences under the table divide the other way, where
	// larger means VXScript is faster.
	auto row = [&](const char *name, double seconds, int lines) {
		printf("%-44s %10.3f %8d %14.0f %9.2fx\n", name, seconds * 1000.0, lines, lines / seconds, seconds / vx_parse);
	};
	row("VXScript tokenize + parse (source)", vx_parse, vx_lines);
	row("VXScript tokenize only (source)", vx_tokenize, vx_lines);
	row("VXScript read .vxc (load)", vx_read, vx_lines);
	row("VXScript read .vxc + walk every token", vx_read_walk, vx_lines);
	row("VXScript parse_bytecode (.vxc)", vx_parse_compiled, vx_lines);
	if (lua.available)
		row("luac5.4 -p (same program in Lua)", lua.seconds, lua.lines);
	else
		printf("%-44s not available\n", "luac5.4 -p");
	if (py.available)
		row("python3 -m py_compile (same program)", py.seconds, py.lines);
	else
		printf("%-44s not available\n", "python3 -m py_compile");
	printf("\nreading the .vxc is %.1fx faster than tokenizing the source (%.1fx with both walking every token)\n", vx_tokenize / vx_read, vx_tokenize / vx_read_walk);
	if (lua.available)
		printf("tokenize + parse is %.2fx the speed of luac5.4 -p (start-up %.1f ms subtracted)\n", lua.seconds / vx_parse, lua.startup * 1000.0);
	if (py.available)
		printf("tokenize + parse is %.2fx the speed of python3 -m py_compile (start-up %.1f ms subtracted)\n", py.seconds / vx_parse, py.startup * 1000.0);
}

// ---------------------------------------------------------------------------
// The interpreter.

const char *VM_FIB = "extends Reference\nfunc fib(n):\n\tif n < 2:\n\t\treturn n\n\treturn fib(n - 1) + fib(n - 2)\nfunc run():\n\treturn fib(22)\n";
// The modulo keeps s below 1,000,003, so s * 31 + i stays at about 32 million and the integers
// remain small for the whole loop.
const char *VM_LOOP = "extends Reference\nfunc run():\n\tvar s = 0\n\tvar i = 0\n\twhile i < 1000000:\n\t\ts = (s * 31 + i) % 1000003\n\t\ti += 1\n\treturn s\n";
const char *VM_CALLS = "extends Reference\nclass Acc:\n\tvar total = 0\n\tfunc add(x):\n\t\ttotal += x\nfunc run():\n\tvar acc = Acc.new()\n\tfor i in range(1000000):\n\t\tacc.add(i & 7)\n\treturn acc.total\n";
// the inner loop of n-body: arrays of reals read, computed and written back
const char *VM_ARRAYS = "extends Reference\nfunc run():\n\tvar bodies = []\n\tfor k in range(5):\n\t\tbodies.append([k * 1.5, k * 0.5 - 1.0, 0.25 * k, 0.0, 0.0, 0.0, 1.0 + k])\n\tfor step in range(20000):\n\t\tfor i in range(5):\n\t\t\tvar b = bodies[i]\n\t\t\tfor j in range(i + 1, 5):\n\t\t\t\tvar c = bodies[j]\n\t\t\t\tvar dx = b[0] - c[0]\n\t\t\t\tvar dy = b[1] - c[1]\n\t\t\t\tvar dz = b[2] - c[2]\n\t\t\t\tvar d2 = dx * dx + dy * dy + dz * dz + 0.01\n\t\t\t\tvar mag = 0.001 / (d2 * sqrt(d2))\n\t\t\t\tb[3] -= dx * c[6] * mag\n\t\t\t\tc[3] += dx * b[6] * mag\n\treturn bodies[0][3]\n";
// Emptying chunk every 100 items limits it to about 1,000 characters, so the workload measures
// many short appends and not the growth of one huge string.
const char *VM_STRINGS = "extends Reference\nfunc run():\n\tvar total = 0\n\tvar chunk = \"\"\n\tfor i in range(100000):\n\t\tchunk += \"item\" + str(i) + \",\"\n\t\tif i % 100 == 99:\n\t\t\ttotal += chunk.length()\n\t\t\tchunk = \"\"\n\treturn total\n";
// make(14) builds a full binary tree of 15 levels, 2^15 - 1 = 32,767 arrays, and check() visits
// each one, returning that count.
const char *VM_TREES = "extends Reference\nfunc make(d):\n\tif d == 0:\n\t\treturn [null, null]\n\treturn [make(d - 1), make(d - 1)]\nfunc check(t):\n\tif t[0] == null:\n\t\treturn 1\n\treturn 1 + check(t[0]) + check(t[1])\nfunc run():\n\treturn check(make(14))\n";

void BM_VXRun(benchmark::State &state, const char *p_source) {
	ensure_setup();
	Ref<VXScript> script = memnew(VXScript);
	script->set_source_code(String::utf8(p_source));
	// Compiling happens once, before the timed loop, so an iteration measures only the call to
	// run().
	if (script->reload() != OK) {
		state.SkipWithError("the script does not compile");
		return;
	}
	Reference *obj = memnew(Reference);
	// Holds a reference for the length of the benchmark, so obj stays alive through the loop and
	// is released on return.
	Ref<Reference> keep(obj);
	obj->set_script(script.get_ref_ptr());
	for (auto _ : state) {
		Variant::CallError ce;
		Variant r = obj->call("run", nullptr, 0, ce);
		if (ce.error != Variant::CallError::CALL_OK) {
			state.SkipWithError("run() failed");
			break;
		}
		benchmark::DoNotOptimize(r);
	}
}
// fib(22) returns 17,711 after 57,313 calls of fib, so call overhead dominates.
BENCHMARK_CAPTURE(BM_VXRun, fib22, VM_FIB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VXRun, loop1M, VM_LOOP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VXRun, method_calls1M, VM_CALLS)->Unit(benchmark::kMillisecond);
// Five bodies make 10 pairs, so 20,000 steps run the innermost loop 200,000 times.
BENCHMARK_CAPTURE(BM_VXRun, array_arithmetic, VM_ARRAYS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VXRun, string_building, VM_STRINGS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VXRun, binary_trees14, VM_TREES)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
	benchmark::Initialize(&argc, argv);
	// Initialize() has removed the flags it knows from argv, so whatever is left besides the
	// program name is a mistake and stops the run.
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	// Only the variable's presence matters: setting it to anything, even to an empty value, skips
	// the table and with it the child processes.
	if (!getenv("VX_BENCH_NO_TABLE"))
		print_table();
	return 0;
}
