// Variant arithmetic, copies and Dictionary lookups, side by side with the
// baselines: Lua 5.4 (lua_arith, tables) and std::unordered_map.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/dictionary.h"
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

namespace {

// Ties the core type registration to an object's lifetime: the type database is initialised before
// the types are registered, and the destructor unregisters them.
struct CoreSetup {
	CoreSetup() {
		ObjectTypeDB::init();
		register_core_types();
	}
	~CoreSetup() { unregister_core_types(); }
};

// The static is built on the first call and destroyed at program exit, so repeated calls cost no
// second registration. Benchmarks that use Variant or Dictionary call this before creating any,
// because BENCHMARK_MAIN leaves no place for setup.
CoreSetup &core() {
	static CoreSetup setup;
	return setup;
}

// ------------------------------------------------------------ arithmetic

void BM_VariantAddIntInt(benchmark::State &state) {
	core();
	int acc = 1;
	Variant r;
	bool valid;
	for (auto _ : state) {
		// Both operands are rebuilt in each iteration, so their construction is timed too. The
		// result becomes the next operand (1, 4, 7, ...), which chains each addition to the one
		// before.
		Variant a = acc, b = 3;
		Variant::evaluate(Variant::OP_ADD, a, b, r, valid);
		acc = r.operator int();
		benchmark::DoNotOptimize(acc);
	}
}
BENCHMARK(BM_VariantAddIntInt);

void BM_VariantAddRealInt(benchmark::State &state) {
	core();
	double acc = 1.0;
	Variant r;
	bool valid;
	for (auto _ : state) {
		Variant a = acc, b = 3;
		Variant::evaluate(Variant::OP_ADD, a, b, r, valid);
		// Taking the 3 off again holds acc at 1.0 (1 + 3 - 3), so the operands stay the same
		// however long the run is.
		acc = r.operator double() - 3.0;
		benchmark::DoNotOptimize(acc);
	}
}
BENCHMARK(BM_VariantAddRealInt);

#ifdef VX_BENCH_LUA
void BM_LuaArithIntInt(benchmark::State &state) {
	lua_State *L = luaL_newstate();
	lua_Integer acc = 1;
	for (auto _ : state) {
		lua_pushinteger(L, acc);
		lua_pushinteger(L, 3);
		// Replaces the two pushed operands with their sum; the pop below then empties the stack
		// again, which would otherwise grow with each iteration.
		lua_arith(L, LUA_OPADD);
		acc = lua_tointeger(L, -1);
		lua_pop(L, 1);
		benchmark::DoNotOptimize(acc);
	}
	lua_close(L);
}
BENCHMARK(BM_LuaArithIntInt);

void BM_LuaArithRealInt(benchmark::State &state) {
	lua_State *L = luaL_newstate();
	lua_Number acc = 1.0;
	for (auto _ : state) {
		lua_pushnumber(L, acc);
		lua_pushinteger(L, 3);
		lua_arith(L, LUA_OPADD);
		acc = lua_tonumber(L, -1) - 3.0;
		lua_pop(L, 1);
		benchmark::DoNotOptimize(acc);
	}
	lua_close(L);
}
BENCHMARK(BM_LuaArithRealInt);
#endif

// ------------------------------------------------------------ copies

void BM_VariantCopyString(benchmark::State &state) {
	core();
	Variant src = String("a string that is shared, not copied");
	for (auto _ : state) {
		// The copy dies at the end of the iteration, so its destruction is timed along with the
		// copying.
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
	// Pads with underscores and cuts nothing at the sizes used: i = 0 gives "key_0" and 11
	// underscores, i = 99999 gives "key_791892081___". The product above fits an int up to i =
	// 271181, which limits larger sizes.
	s.resize(16, '_');
	return s;
}

std::u16string key_u16(int i) {
	std::string s = key_text(i);
	// Widens char by char, which is correct because the key text is plain ASCII.
	return std::u16string(s.begin(), s.end());
}

String key_string(int i) {
	return String(key_text(i).c_str());
}

void BM_DictLookupInt(benchmark::State &state) {
	core();
	int n = state.range(0);
	Dictionary d;
	std::vector<Variant> keys;
	for (int i = 0; i < n; i++) {
		// An int key hashes to its own value and the bucket is its low bits. With n = 8 the keys
		// 0, 3, ... 21 land in 8 different buckets; with n = 1000 the table has 128 buckets, about
		// 8 entries in each.
		d[i * 3] = i;
		keys.push_back(i * 3);
	}
	size_t k = 0;
	for (auto _ : state) {
		// d is not const, so this is the getptr overload that finds the entry, checks whether the
		// map must be copied first, and finds it again. With a single handle no copy is made.
		const Variant *v = d.getptr(keys[k]);
		benchmark::DoNotOptimize(v);
		// Wraps with a comparison, which keeps a division out of the timed loop. The keys are
		// visited in insertion order and each one is present; n must be above 0.
		if (++k == keys.size())
			k = 0;
	}
}
BENCHMARK(BM_DictLookupInt)->Arg(8)->Arg(1000)->Arg(100000);

void BM_StdMapLookupInt(benchmark::State &state) {
	int n = state.range(0);
	std::unordered_map<int, int> m;
	std::vector<int> keys;
	for (int i = 0; i < n; i++) {
		m[i * 3] = i;
		keys.push_back(i * 3);
	}
	size_t k = 0;
	for (auto _ : state) {
		auto it = m.find(keys[k]);
		benchmark::DoNotOptimize(it);
		if (++k == keys.size())
			k = 0;
	}
}
BENCHMARK(BM_StdMapLookupInt)->Arg(8)->Arg(1000)->Arg(100000);

void BM_DictLookupString(benchmark::State &state) {
	core();
	int n = state.range(0);
	Dictionary d;
	std::vector<Variant> keys;
	for (int i = 0; i < n; i++) {
		d[key_string(i)] = i;
		// Builds the text a second time, so the lookup key is a separate String from the one
		// inserted in the map.
		keys.push_back(key_string(i));
	}
	size_t k = 0;
	for (auto _ : state) {
		const Variant *v = d.getptr(keys[k]);
		benchmark::DoNotOptimize(v);
		if (++k == keys.size())
			k = 0;
	}
}
BENCHMARK(BM_DictLookupString)->Arg(8)->Arg(1000)->Arg(100000);

void BM_StdMapLookupU16String(benchmark::State &state) {
	int n = state.range(0);
	std::unordered_map<std::u16string, int> m;
	std::vector<std::u16string> keys;
	for (int i = 0; i < n; i++) {
		m[key_u16(i)] = i;
		keys.push_back(key_u16(i));
	}
	size_t k = 0;
	for (auto _ : state) {
		auto it = m.find(keys[k]);
		benchmark::DoNotOptimize(it);
		if (++k == keys.size())
			k = 0;
	}
}
BENCHMARK(BM_StdMapLookupU16String)->Arg(8)->Arg(1000)->Arg(100000);

// Inserting n keys into a fresh map, per key.
void BM_DictInsertInt(benchmark::State &state) {
	core();
	int n = state.range(0);
	for (auto _ : state) {
		// Nothing is reserved, so growth is part of the time, as is freeing the map. For n = 1000
		// that means 8 entry blocks (8, 8, 16, 32, ... 512) and four table relinks, at 65, 129,
		// 257 and 513 entries.
		Dictionary d;
		for (int i = 0; i < n; i++)
			d[i * 3] = i;
		benchmark::DoNotOptimize(d.size());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DictInsertInt)->Arg(8)->Arg(1000)->Arg(100000);

void BM_StdMapInsertInt(benchmark::State &state) {
	int n = state.range(0);
	for (auto _ : state) {
		std::unordered_map<int, int> m;
		for (int i = 0; i < n; i++)
			m[i * 3] = i;
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdMapInsertInt)->Arg(8)->Arg(1000)->Arg(100000);

void BM_DictInsertString(benchmark::State &state) {
	core();
	int n = state.range(0);
	// Made before the loop so that formatting the key text is not timed.
	std::vector<Variant> keys;
	for (int i = 0; i < n; i++)
		keys.push_back(key_string(i));
	for (auto _ : state) {
		Dictionary d;
		for (int i = 0; i < n; i++)
			d[keys[i]] = i;
		benchmark::DoNotOptimize(d.size());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DictInsertString)->Arg(8)->Arg(1000)->Arg(100000);

void BM_StdMapInsertU16String(benchmark::State &state) {
	int n = state.range(0);
	std::vector<std::u16string> keys;
	for (int i = 0; i < n; i++)
		keys.push_back(key_u16(i));
	for (auto _ : state) {
		std::unordered_map<std::u16string, int> m;
		// Indexing with an existing string copies its characters into the new node, so that copy
		// is timed as well.
		for (int i = 0; i < n; i++)
			m[keys[i]] = i;
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdMapInsertU16String)->Arg(8)->Arg(1000)->Arg(100000);

#ifdef VX_BENCH_LUA
void BM_LuaTableLookupInt(benchmark::State &state) {
	int n = state.range(0);
	lua_State *L = luaL_newstate();
	lua_createtable(L, 0, n);
	for (int i = 0; i < n; i++) {
		lua_pushinteger(L, i);
		lua_rawseti(L, -2, (lua_Integer)i * 3 + 1); // sparse: the hash part
	}
	int k = 0;
	for (auto _ : state) {
		// Pushes the value above the table; the pop brings the table back to index -1 for the next
		// round.
		lua_rawgeti(L, -1, (lua_Integer)k * 3 + 1);
		benchmark::DoNotOptimize(lua_tointeger(L, -1));
		lua_pop(L, 1);
		if (++k == n)
			k = 0;
	}
	lua_close(L);
}
BENCHMARK(BM_LuaTableLookupInt)->Arg(8)->Arg(1000)->Arg(100000);

void BM_LuaTableLookupString(benchmark::State &state) {
	int n = state.range(0);
	lua_State *L = luaL_newstate();
	lua_createtable(L, n, 0); // the keys, interned once
	for (int i = 0; i < n; i++) {
		std::string s = key_text(i);
		lua_pushlstring(L, s.data(), s.size());
		lua_rawseti(L, -2, i + 1);
	}
	lua_createtable(L, 0, n);
	for (int i = 0; i < n; i++) {
		// The key list lies below the table being filled. After the key and value are pushed the
		// table is at -3, and lua_rawset pops both.
		lua_rawgeti(L, -2, i + 1);
		lua_pushinteger(L, i);
		lua_rawset(L, -3);
	}
	int k = 0;
	for (auto _ : state) {
		// Fetches the ready-made key string from the list, and lua_rawget then replaces it with
		// its value. The time thus includes one extra array read but no creation of key text.
		lua_rawgeti(L, -2, k + 1);
		lua_rawget(L, -2);
		benchmark::DoNotOptimize(lua_tointeger(L, -1));
		lua_pop(L, 1);
		if (++k == n)
			k = 0;
	}
	lua_close(L);
}
BENCHMARK(BM_LuaTableLookupString)->Arg(8)->Arg(1000)->Arg(100000);

void BM_LuaTableInsertInt(benchmark::State &state) {
	int n = state.range(0);
	lua_State *L = luaL_newstate();
	for (auto _ : state) {
		// Starts without a size hint, so rehashing is timed. The pop only drops the reference: the
		// garbage collector frees old tables during later iterations, unlike the C++ maps, which
		// are freed in their own.
		lua_newtable(L);
		for (int i = 0; i < n; i++) {
			lua_pushinteger(L, i);
			lua_rawseti(L, -2, (lua_Integer)i * 3 + 1);
		}
		lua_pop(L, 1);
	}
	state.SetItemsProcessed(state.iterations() * n);
	lua_close(L);
}
BENCHMARK(BM_LuaTableInsertInt)->Arg(8)->Arg(1000)->Arg(100000);
#endif

} // namespace

BENCHMARK_MAIN();
