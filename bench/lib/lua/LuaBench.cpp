// Hot paths of the Lua interpreter's foundation: hashing and interning,
// table access, number text, compiling and the engine allocator.
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaMemPool.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"
#include "lib/lua/src/LuaNumText.h"
#include "lib/lua/src/LuaState.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTable.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// A bare state without any libraries, closed at the end of the scope.
struct SState {
	SState() : L(luaL_newstate()) {}
	~SState() { lua_close(L); }
	lua_State* L;
};

void BM_CalcHash(benchmark::State& state)
{
	const std::string text(static_cast<size_t>(state.range(0)), 'k');
	for (auto _ : state)
		benchmark::DoNotOptimize(lua_calchash(text.data(), text.size()));
}
BENCHMARK(BM_CalcHash)->Arg(8)->Arg(32)->Arg(1024);

void BM_PushPlainString(benchmark::State& state)
{
	SState s;
	const char* field = "aircraftState";
	for (auto _ : state) {
		// 13 is the length of "aircraftState". The string is hashed and interned on every push;
		// clearing the stack afterwards keeps it from growing.
		lua_pushlstring(s.L, field, 13);
		lua_settop(s.L, 0);
	}
}
BENCHMARK(BM_PushPlainString);

void BM_PushPreHashedString(benchmark::State& state)
{
	SState s;
	const char* field = "aircraftState";
	// Computed once outside the loop, so compared with the plain push the loop saves the hashing.
	// It must be lua_calchash of the same bytes, since strings are interned by that hash.
	const unsigned int hash = lua_calchash(field, 13);
	for (auto _ : state) {
		lua_pushhstring(s.L, hash, field, 13);
		lua_settop(s.L, 0);
	}
}
BENCHMARK(BM_PushPreHashedString);

void BM_TableArrayFillAndRead(benchmark::State& state)
{
	SState s;
	for (auto _ : state) {
		// Starts with no room at all, so the growth of the array while filling is part of the
		// time.
		Table* t = luaH_new(s.L, 0, 0);
		for (int i = 1; i <= 1000; i++)
			setnvalue(luaH_setnum(s.L, t, i), static_cast<float>(i));
		float sum = 0;
		for (int i = 1; i <= 1000; i++)
			sum += nvalue(luaH_getnum(t, i));
		benchmark::DoNotOptimize(sum);
		// Nothing refers to the table, so a full collection frees it and memory does not pile up
		// between iterations. The collection is timed as well.
		lua_gc(s.L, LUA_GCCOLLECT, 0);
	}
}
BENCHMARK(BM_TableArrayFillAndRead);

void BM_TableStringKeys(benchmark::State& state)
{
	SState s;
	Table* t = luaH_new(s.L, 0, 64);
	// Puts the table on the stack by hand, where the collector can see it. The table in turn keeps
	// its keys alive, and so the pointers in `keys` stay valid.
	sethvalue(s.L, s.L->top, t);
	s.L->top++;
	TString* keys[64];
	for (int i = 0; i < 64; i++) {
		const std::string k = "field" + std::to_string(i);
		keys[i] = luaS_new(s.L, k.c_str());
		setnvalue(luaH_setstr(s.L, t, keys[i]), static_cast<float>(i));
	}
	for (auto _ : state) {
		float sum = 0;
		for (TString* k : keys)
			sum += nvalue(luaH_getstr(t, k));
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_TableStringKeys);

void BM_NumberToText(benchmark::State& state)
{
	const float values[] = {0.1f, 123.456f, 1e10f, 42.0f, -3.14159f, 1.5e-9f};
	char buf[64];
	for (auto _ : state) {
		for (float v : values) {
			tarnel_lua_ftoa(v, buf, -1);
			benchmark::DoNotOptimize(buf);
		}
	}
	// 6 is the number of entries in `values`; change the two together.
	state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_NumberToText);

struct SReadOnce {
	const std::string* text;
	bool done;
};

// Follows Lua's reader protocol: the first call hands over the whole text, and the next returns
// null for its end. The text must outlive the lua_load that reads it.
const char* ReadOnce(lua_State*, void* ud, size_t* size)
{
	SReadOnce* r = static_cast<SReadOnce*>(ud);
	if (r->done)
		return nullptr;
	r->done = true;
	*size = r->text->size();
	return r->text->data();
}

void BM_CompileChunk(benchmark::State& state)
{
	std::string source;
	// Each round adds one local function of five lines, 250 lines in all. The 50 locals stay below
	// Lua's limit of 200 in one function.
	for (int i = 0; i < 50; i++) {
		source += "local function f" + std::to_string(i) + "(a, b)\n  local t = {a, b, x = a + b * 2}\n";
		source += "  for i = 1, 10 do if t[i] then t.x = t.x .. i end end\n  return t\nend\n";
	}
	SState s;
	for (auto _ : state) {
		// A new reader for each load, since `done` stays set once the text has been handed over.
		SReadOnce r{&source, false};
		if (lua_load(s.L, ReadOnce, &r, "=bench") != 0)
			state.SkipWithError("compile failed");
		lua_settop(s.L, 0);
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_CompileChunk);

void BM_EngineAllocSmallBlock(benchmark::State& state)
{
	LuaMemPool pool(0);
	luaContextData context;
	context.memPool = &pool;
	for (auto _ : state) {
		// Lua's allocator protocol: a null block with a new size of 48 allocates, and a new size
		// of 0 frees. The free passes the old size, which must match the one allocated.
		void* p = tarnel_lua_alloc(&context, nullptr, 0, 48);
		benchmark::DoNotOptimize(p);
		tarnel_lua_alloc(&context, p, 48, 0);
	}
}
BENCHMARK(BM_EngineAllocSmallBlock);
} // namespace
