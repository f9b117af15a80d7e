// Variant arithmetic, map lookups and inserts and a script-like churn of
// short-lived values, each interleaved with a baseline doing the same work:
// Lua 5.4 and CPython running source code that does it (their virtual
// machines, not their C interfaces), and std::unordered_map. The engine side
// is native code over Variants (no interpreter loop of its own), so the
// script baselines also pay their dispatch.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_pair.h"
#include "core/array.h"
#include "core/dictionary.h"
#include "core/math/math_2d.h"
#include "core/object_type_db.h"
#include "core/register_core_types.h"
#include "core/variant.h"

#ifdef VX_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif
#ifdef VX_BENCH_PYTHON
#include <Python.h>
#endif

namespace {

// Measures native loops over Variant, Dictionary and Array against equivalent script functions and
// std::unordered_map. One name ties each script comparison together: SCRIPT_PAIRS joins an engine
// function with the Lua and Python functions called m_name, and the interpreters start on first
// use. The remaining benchmarks copy Variants, or run the same keys through a Dictionary and a
// standard map. Each benchmark calls core() first, because types must be registered before any
// Variant work and BENCHMARK_MAIN does no engine setup.
struct CoreSetup {
	CoreSetup() {
		ObjectTypeDB::init();
		register_core_types();
	}
	~CoreSetup() { unregister_core_types(); }
};

// The first call registers the types and program exit unregisters them. Statics built later, such
// as the one in string_map(), are destroyed earlier, so their Variants are gone before the types
// are.
CoreSetup &core() {
	static CoreSetup setup;
	return setup;
}

// The script baselines: each script defines run(n), which does n units of
// the work and returns a number so that nothing is optimised away.
const char *LUA_SCRIPT = R"(
keys = {}
for i = 0, 999 do keys[#keys + 1] = string.format("key_%-12d", i * 7919) end
map = {}
for i = 1, #keys do map[keys[i]] = i end

function add_int(n)
  local acc = 1
  for i = 1, n do acc = acc + 3 end
  return acc
end

function add_real(n)
  local acc = 1.0
  for i = 1, n do acc = acc + 3 end
  return acc
end

function lookup_string(n)
  local s, k, m = 0, 1, #keys
  for i = 1, n do
    s = s + map[keys[k]]
    k = k + 1
    if k > m then k = 1 end
  end
  return s
end

function insert_int(n)
  local t = {}
  for i = 0, n - 1 do t[i * 3] = i end
  return #t
end

local function update(i)
  local d = {name = "enemy_" .. i, hp = i % 100, pos = i * 0.5}
  local a = {d.hp, d.name, 1.5, "tag"}
  return #a + 3
end

function churn(n)
  local s = 0
  for i = 1, n do s = s + update(i) end
  return s
end
)";

// Function names must match those in the Lua script, since both are called through the same macro
// argument. The lookup tables differ slightly: values here start at 0 and in Lua at 1, which
// changes the sum but not the amount of work.
const char *PYTHON_SCRIPT = R"(
keys = ["key_%-12d" % (i * 7919) for i in range(1000)]
map = {k: i for i, k in enumerate(keys)}

def add_int(n):
    acc = 1
    for i in range(n):
        acc = acc + 3
    return acc

def add_real(n):
    acc = 1.0
    for i in range(n):
        acc = acc + 3
    return acc

def lookup_string(n):
    s = 0
    k = 0
    m = len(keys)
    for i in range(n):
        s = s + map[keys[k]]
        k = k + 1
        if k == m:
            k = 0
    return s

def insert_int(n):
    t = {}
    for i in range(n):
        t[i * 3] = i
    return len(t)

def update(i):
    d = {"name": "enemy_" + str(i), "hp": i % 100, "pos": i * 0.5}
    a = [d["hp"], d["name"], 1.5, "tag"]
    return len(a) + len(d)

def churn(n):
    s = 0
    for i in range(n):
        s = s + update(i)
    return s
)";

#ifdef VX_BENCH_LUA
// Makes one state on the first call and keeps it for the whole run. Running the script's top level
// defines the functions and fills the keys and map tables that lookup_string reads.
lua_State *lua() {
	static lua_State *L = nullptr;
	if (!L) {
		L = luaL_newstate();
		luaL_openlibs(L);
		if (luaL_dostring(L, LUA_SCRIPT) != LUA_OK)
			fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
	}
	return L;
}

// Runs the script's p_function(n).
void lua_run(const char *p_function, int p_n) {
	lua_State *L = lua();
	// The function goes on the stack first and its argument second; lua_call removes both and
	// leaves one result.
	lua_getglobal(L, p_function);
	lua_pushinteger(L, p_n);
	lua_call(L, 1, 1);
	benchmark::DoNotOptimize(lua_tonumber(L, -1));
	// Without this pop each call would leave one more value on the stack of the shared state.
	lua_pop(L, 1);
}
#endif

#ifdef VX_BENCH_PYTHON
PyObject *python_globals() {
	static PyObject *globals = nullptr;
	if (!globals) {
		Py_Initialize();
		globals = PyDict_New();
		// The script calls range, len, str and enumerate, which are found through this entry of
		// its globals.
		PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
		PyObject *res = PyRun_String(PYTHON_SCRIPT, Py_file_input, globals, globals);
		if (!res)
			PyErr_Print();
		// The X form accepts null, which res is when the script failed to run.
		Py_XDECREF(res);
	}
	return globals;
}

void python_run(const char *p_function, int p_n) {
	// The dictionary lends this reference, so f is not released; the call below returns a new one,
	// which is why r is.
	PyObject *f = PyDict_GetItemString(python_globals(), p_function);
	PyObject *r = PyObject_CallFunction(f, "i", p_n);
	benchmark::DoNotOptimize(r);
	Py_XDECREF(r);
}
#endif

// The engine's side of each piece of work, n times.

int engine_add_int(int p_n) {
	// Adding 3 each time gives 1 + 3n, so a batch of 10,000 ends at 30,001.
	Variant acc = 1, three = 3;
	Variant r;
	bool valid;
	for (int i = 0; i < p_n; i++) {
		// The sum goes to r and is then copied to acc, so the output is never also an operand.
		Variant::evaluate(Variant::OP_ADD, acc, three, r, valid);
		acc = r;
	}
	return acc;
}

double engine_add_real(int p_n) {
	// Only the accumulator is real; three stays an int, as in the scripts, so each step adds two
	// different types.
	Variant acc = 1.0, three = 3;
	Variant r;
	bool valid;
	for (int i = 0; i < p_n; i++) {
		Variant::evaluate(Variant::OP_ADD, acc, three, r, valid);
		acc = r;
	}
	return acc;
}

// Declared ahead because StringMap uses it, while the definition stands with the other key helpers
// below.
String key_string(int i);

struct StringMap {
	Dictionary map;
	std::vector<Variant> keys;
	StringMap() {
		for (int i = 0; i < 1000; i++) {
			keys.push_back(key_string(i));
			// Values run from 1 to 1000, as in the Lua table.
			map[keys.back()] = i + 1;
		}
	}
};

// Built on the first call, so core() must have run by then.
StringMap &string_map() {
	static StringMap m;
	return m;
}

int engine_lookup_string(int p_n) {
	StringMap &m = string_map();
	int s = 0;
	size_t k = 0;
	for (int i = 0; i < p_n; i++) {
		// The pointer is used unchecked, which holds because every entry of keys was also inserted
		// into the map. A batch of 10,000 goes round the 1,000 keys ten times and sums to
		// 5,005,000.
		s += (int)*m.map.getptr(m.keys[k]);
		if (++k == m.keys.size())
			k = 0;
	}
	return s;
}

int engine_insert_int(int p_n) {
	Dictionary d;
	for (int i = 0; i < p_n; i++)
		d[i * 3] = i;
	return d.size();
}

// What a script's per-object update makes and drops: a map of three
// fields with a built name, an array of four values taken from it.
struct ChurnNames {
	Variant name = "name", hp = "hp", pos = "pos", tag = "tag";
	String prefix = "enemy_";
};

int engine_churn(int p_n) {
	// Built once, so the field names are not made again in each pass; only the "enemy_" text is
	// new every time.
	static ChurnNames k;
	int s = 0;
	for (int i = 0; i < p_n; i++) {
		Dictionary d;
		d[k.name] = k.prefix + itos(i);
		d[k.hp] = i % 100;
		d[k.pos] = i * 0.5;
		Array a;
		a.push_back(d[k.hp]);
		a.push_back(d[k.name]);
		a.push_back(1.5);
		a.push_back(k.tag);
		// Adds 4 + 3 = 7 per pass, the same as update() in both scripts, so 1,000 passes return
		// 7,000.
		s += a.size() + d.size();
	}
	return s;
}

// Registers the pairs of one piece of work: the engine against Lua and
// against CPython, where they are installed.
#define SCRIPT_PAIRS(m_name, m_engine, m_batch)                                                                      \
	void BM_##m_name##_VsLua(benchmark::State &state) {                                                              \
		core();                                                                                                      \
		vx_bench_pair_n(                                                                                             \
				state, m_batch, [](int n) { benchmark::DoNotOptimize(m_engine(n)); }, [](int n) { LUA_RUN(#m_name, n); }); \
	}                                                                                                                \
	void BM_##m_name##_VsPython(benchmark::State &state) {                                                           \
		core();                                                                                                      \
		vx_bench_pair_n(                                                                                             \
				state, m_batch, [](int n) { benchmark::DoNotOptimize(m_engine(n)); }, [](int n) { PYTHON_RUN(#m_name, n); }); \
	}

#ifdef VX_BENCH_LUA
// Defined after SCRIPT_PAIRS but before its first use, which is enough because a macro body is
// expanded only where it is used.
#define LUA_RUN(m_f, m_n) lua_run(m_f, m_n)
#define REGISTER_LUA(m_name) BENCHMARK(BM_##m_name##_VsLua)
#else
// Without Lua the benchmark functions are still compiled but not registered; the cast uses the
// parameter so that it raises no warning.
#define LUA_RUN(m_f, m_n) (void)m_n
// Expands to a harmless declaration that takes the semicolon written after each REGISTER_LUA line.
#define REGISTER_LUA(m_name) static_assert(true, "")
#endif
#ifdef VX_BENCH_PYTHON
#define PYTHON_RUN(m_f, m_n) python_run(m_f, m_n)
#define REGISTER_PYTHON(m_name) BENCHMARK(BM_##m_name##_VsPython)
#else
#define PYTHON_RUN(m_f, m_n) (void)m_n
#define REGISTER_PYTHON(m_name) static_assert(true, "")
#endif

// The first argument becomes both part of the benchmark's name and, turned into a string, the
// script function to call, so it must be spelled as in the scripts. The last is the batch handed
// to each side as n.
SCRIPT_PAIRS(add_int, engine_add_int, 10000)
SCRIPT_PAIRS(add_real, engine_add_real, 10000)
SCRIPT_PAIRS(lookup_string, engine_lookup_string, 10000)
SCRIPT_PAIRS(insert_int, engine_insert_int, 1000)
SCRIPT_PAIRS(churn, engine_churn, 1000)
REGISTER_LUA(add_int);
REGISTER_PYTHON(add_int);
REGISTER_LUA(add_real);
REGISTER_PYTHON(add_real);
REGISTER_LUA(lookup_string);
REGISTER_PYTHON(lookup_string);
REGISTER_LUA(insert_int);
REGISTER_PYTHON(insert_int);
REGISTER_LUA(churn);
REGISTER_PYTHON(churn);

// ------------------------------------------------------------ copies

void BM_VariantCopyString(benchmark::State &state) {
	core();
	Variant src = String("a string that is shared, not copied");
	for (auto _ : state) {
		// Each pass times one copy and its destruction; src stays alive throughout.
		Variant copy = src;
		benchmark::DoNotOptimize(copy);
	}
}
BENCHMARK(BM_VariantCopyString);

void BM_VariantCopyTransform(benchmark::State &state) {
	core();
	Transform t;
	t.origin = Vector3(1, 2, 3);
	Variant src = t;
	for (auto _ : state) {
		Variant copy = src;
		benchmark::DoNotOptimize(copy);
	}
}
BENCHMARK(BM_VariantCopyTransform);

// ------------------------------------------------------------ maps

std::string key_text(int i) {
	// 16 characters
	std::string s = "key_" + std::to_string(i * 7919);
	// Pads with spaces to the width of the scripts' "key_%-12d": i = 1 gives "key_7919" and eight
	// spaces. The largest index used, 99,999, gives nine digits, so nothing is cut off and the
	// keys stay distinct.
	s.resize(16, ' ');
	return s;
}

// Widens the same ASCII text unit by unit, so the standard map gets the same characters as the
// Dictionary does from key_string.
std::u16string key_u16(int i) {
	std::string s = key_text(i);
	return std::u16string(s.begin(), s.end());
}

String key_string(int i) {
	return String(key_text(i).c_str());
}

// Lookups of present keys in turn, against std::unordered_map.
template <class K>
void lookup_pair(benchmark::State &state, const std::vector<Variant> &p_keys, const std::vector<K> &p_std_keys) {
	// Both key lists must have the same length and order, and at least one key, since the bodies
	// read entry 0 before checking for the end.
	Dictionary d;
	std::unordered_map<K, int> m;
	for (size_t i = 0; i < p_keys.size(); i++) {
		d[p_keys[i]] = (int)i;
		m[p_std_keys[i]] = (int)i;
	}
	// Each side has its own position, as the two bodies run interleaved and each must carry on
	// where it last stopped.
	size_t k = 0, j = 0;
	vx_bench_pair(
			state, 10000, [&]() {
				benchmark::DoNotOptimize(d.getptr(p_keys[k]));
				if (++k == p_keys.size())
					k = 0; },
			[&]() {
				benchmark::DoNotOptimize(m.find(p_std_keys[j]));
				if (++j == p_std_keys.size())
					j = 0; });
}

void BM_DictLookupInt_VsStdMap(benchmark::State &state) {
	core();
	std::vector<Variant> keys;
	std::vector<int> std_keys;
	for (int i = 0; i < state.range(0); i++) {
		// The int becomes a Variant here, before timing, so the lookup does not pay for the
		// conversion.
		keys.push_back(i * 3);
		std_keys.push_back(i * 3);
	}
	lookup_pair(state, keys, std_keys);
}
BENCHMARK(BM_DictLookupInt_VsStdMap)->Arg(8)->Arg(1000)->Arg(100000);

void BM_DictLookupString_VsStdMap(benchmark::State &state) {
	core();
	std::vector<Variant> keys;
	std::vector<std::u16string> std_keys;
	for (int i = 0; i < state.range(0); i++) {
		keys.push_back(key_string(i));
		std_keys.push_back(key_u16(i));
	}
	lookup_pair(state, keys, std_keys);
}
BENCHMARK(BM_DictLookupString_VsStdMap)->Arg(8)->Arg(1000)->Arg(100000);

// Inserting n keys into a fresh map; the figures are per key.
void BM_DictInsertInt_VsStdMap(benchmark::State &state) {
	core();
	// The argument is both the size of the map and the batch, so one call fills one fresh map and
	// the cost is divided by its keys.
	const int n = state.range(0);
	vx_bench_pair_n(
			state, n, [](int p_n) {
				Dictionary d;
				for (int i = 0; i < p_n; i++)
					d[i * 3] = i;
				benchmark::DoNotOptimize(d.size()); },
			[](int p_n) {
				std::unordered_map<int, int> m;
				for (int i = 0; i < p_n; i++)
					m[i * 3] = i;
				benchmark::DoNotOptimize(m.size()); });
}
BENCHMARK(BM_DictInsertInt_VsStdMap)->Arg(8)->Arg(1000)->Arg(100000);

void BM_DictInsertString_VsStdMap(benchmark::State &state) {
	core();
	const int n = state.range(0);
	// Keys are made in advance so that formatting them is not timed. The bodies index these lists
	// up to p_n, which therefore must not exceed n.
	std::vector<Variant> keys;
	std::vector<std::u16string> std_keys;
	for (int i = 0; i < n; i++) {
		keys.push_back(key_string(i));
		std_keys.push_back(key_u16(i));
	}
	vx_bench_pair_n(
			state, n, [&](int p_n) {
				Dictionary d;
				for (int i = 0; i < p_n; i++)
					d[keys[i]] = i;
				benchmark::DoNotOptimize(d.size()); },
			[&](int p_n) {
				std::unordered_map<std::u16string, int> m;
				for (int i = 0; i < p_n; i++)
					m[std_keys[i]] = i;
				benchmark::DoNotOptimize(m.size()); });
}
BENCHMARK(BM_DictInsertString_VsStdMap)->Arg(8)->Arg(1000)->Arg(100000);

} // namespace

// Stands outside the unnamed namespace because it defines main, which must be global.
BENCHMARK_MAIN();
